/*
 * Answers count queries from the sink's global counters; the report object holds no numbers
 * itself.
 */
#include "kfm_msg/msg_report.h"

#include "kfm_msg/msg_sink.h"

MSG_REPORT::~MSG_REPORT() = default;

void MSG_REPORT::get_count(MSG_POST_TYPE type, int& count) const
{
    switch (type) {
    case MSG_POST_ERROR: count = msg_get_error_count(); break;
    case MSG_POST_WARNING: count = msg_get_warning_count(); break;
    case MSG_POST_INFO: count = msg_get_info_count(); break;
    // Debug messages have no counter, so their count reads 0.
    default: count = 0; break;
    }
}

int MSG_REPORT::get_count(MSG_POST_TYPE type) const
{
    int count = 0;
    get_count(type, count);
    return count;
}

MSG_REPORT* msg_get_default_report()
{
    // Built on the first call and never to be deleted by callers.
    static MSG_REPORT report;
    return &report;
}
