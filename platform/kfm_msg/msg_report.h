#pragma once
// The report that posted messages go to. It counts what it received by kind;
// the fitter compares error counts before and after a stage.
#include "kfm_msg/msg_types.h"

class MSG_REPORT {
public:
    virtual ~MSG_REPORT();
    // Number of posted messages of the given kind since start or the last
    // msg_reset_counts.
    virtual void get_count(MSG_POST_TYPE type, int& count) const;
    int get_count(MSG_POST_TYPE type) const;

private:
    MSG_REPORT() = default;
    friend MSG_REPORT* msg_get_default_report();
};

MSG_REPORT* msg_get_default_report();
