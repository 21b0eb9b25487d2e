#pragma once
// Kinds of posted messages. The numeric codes are the ones the libraries'
// registration tables use: 0 error, 1 information, 2 warning.

enum MSG_POST_TYPE : int {
    MSG_POST_ERROR = 0,
    MSG_POST_INFO = 1,
    MSG_POST_WARNING = 2,
    MSG_POST_DEBUG = 3,
};

// 'E', 'I', 'W' or 'D'.
char msg_post_type_letter(MSG_POST_TYPE type);

// The word a user reads: "error", "information", "warning", "debug".
const char* msg_post_type_name(MSG_POST_TYPE type);

// True for the three kinds a library may register (error, info, warning).
bool msg_post_type_is_registrable(int type);
