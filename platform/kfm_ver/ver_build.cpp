/*
 * Turns a compile-time macro into an answer fixed for the whole build.
 */
#include "kfm_ver/ver_build.h"

bool ver_is_release_branch()
{
#ifdef VELTRIM_RELEASE_BRANCH
    return true;
#else
    return false;
#endif
}
