#pragma once
// The tb2 table of PLL usage: the user messages that the fitter hands over
// while the tables are collected, kept as they read when handed over.
#include "kfm_msg/msg_sink.h"

#include <mutex>
#include <vector>

class MSG_POST;

class LUMO_PLL_USAGE {
public:
    // The process-wide table, made on first use.
    static LUMO_PLL_USAGE* get_instance();
    // Forgets the table; the next get_instance makes a new one. For tests only.
    static void reset_for_test();

    // Records MSG (id, kind, text, locations and sub-messages as they are
    // now); the caller keeps the message. A do-nothing message is not
    // recorded, nor is a null one.
    void collect_msg(const MSG_POST* msg);

    // The recorded messages in the order handed over.
    std::vector<MSG_RECORD> get_msgs() const;

private:
    LUMO_PLL_USAGE() = default;

    mutable std::mutex m_mutex;
    std::vector<MSG_RECORD> m_msgs;
};
