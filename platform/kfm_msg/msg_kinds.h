#pragma once
// The message kinds the libraries build. Each is an MSG_POST of one kind;
// the _NULL variants have the same interface and post nothing (what a
// factory returns for a suppressed warning or information id).
#include "kfm_msg/msg_post.h"

class MSG_E : public MSG_POST {
public:
    explicit MSG_E(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_ERROR, false, report) {}
};

class MSG_W : public MSG_POST {
public:
    explicit MSG_W(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_WARNING, false, report) {}
};

class MSG_I : public MSG_POST {
public:
    explicit MSG_I(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_INFO, false, report) {}
};

class MSG_W_NULL : public MSG_POST {
public:
    explicit MSG_W_NULL(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_WARNING, true, report) {}
};

class MSG_I_NULL : public MSG_POST {
public:
    explicit MSG_I_NULL(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_INFO, true, report) {}
};

// A debug message: shown on the debug channel of the module and level given
// to set_enabled, under the same rule as msg_local_debug.
class MSG_D : public MSG_POST {
public:
    explicit MSG_D(MSG_REPORT* report = nullptr) : MSG_POST(MSG_POST_DEBUG, false, report) {}
    void set_enabled(const char* module, int level) { set_debug_channel(module, level); }
};
