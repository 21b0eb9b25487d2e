/*
 * Maps executable codes to file names; an unlisted value leaves the switch and gets the empty
 * string.
 */
#include "kfm_fstr/fstr_executable.h"

const char* fstr_get_exe_name(FSTR_EXECUTABLE_ENUM executable)
{
    switch (executable) {
    case FSTR_EXECUTABLE_COMPILER: return "veltrim";
    case FSTR_EXECUTABLE_FITTER: return "veltrim_fit";
    case FSTR_EXECUTABLE_TIMING_ANALYZER: return "veltrim_sta";
    }
    return "";
}
