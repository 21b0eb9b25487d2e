/*
 * Maps message kinds to letters and words, with unknown values read as information, and tells
 * which kinds can be registered.
 */
#include "kfm_msg/msg_types.h"

char msg_post_type_letter(MSG_POST_TYPE type)
{
    switch (type) {
    case MSG_POST_ERROR: return 'E';
    case MSG_POST_WARNING: return 'W';
    case MSG_POST_DEBUG: return 'D';
    default: return 'I';
    }
}

const char* msg_post_type_name(MSG_POST_TYPE type)
{
    switch (type) {
    case MSG_POST_ERROR: return "error";
    case MSG_POST_WARNING: return "warning";
    case MSG_POST_DEBUG: return "debug";
    default: return "information";
    }
}

bool msg_post_type_is_registrable(int type)
{
    // Takes a plain int so a raw table value can be tested before conversion; 3 (debug) gives
    // false.
    return type == MSG_POST_ERROR || type == MSG_POST_INFO || type == MSG_POST_WARNING;
}
