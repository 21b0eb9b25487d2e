/*
 * Gathers messages as self-contained records in a lazily made shared table, with one lock for the
 * table's lifetime and another for its contents.
 */
#include "fitter_lumo/lumo_pll_usage.h"

#include "kfm_msg/msg_post.h"

#include <memory>

namespace {

std::mutex s_instance_mutex;
std::unique_ptr<LUMO_PLL_USAGE> s_instance;

} // namespace

LUMO_PLL_USAGE* LUMO_PLL_USAGE::get_instance()
{
    std::lock_guard<std::mutex> lock(s_instance_mutex);
    if (!s_instance) s_instance.reset(new LUMO_PLL_USAGE());
    return s_instance.get();
}

void LUMO_PLL_USAGE::reset_for_test()
{
    std::lock_guard<std::mutex> lock(s_instance_mutex);
    // Pointers from earlier get_instance calls dangle after this.
    s_instance.reset();
}

void LUMO_PLL_USAGE::collect_msg(const MSG_POST* msg)
{
    if (msg == nullptr || msg->is_null()) return;
    // Built before locking, so the lock covers only the append.
    MSG_RECORD record = msg->make_record();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_msgs.push_back(std::move(record));
}

std::vector<MSG_RECORD> LUMO_PLL_USAGE::get_msgs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_msgs;
}
