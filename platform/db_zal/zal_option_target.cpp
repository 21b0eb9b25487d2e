/*
 * Keeps the two option lists of a target, those applied to it and those starting from it, in step
 * with the assignments that made the options. Creating and freeing an option goes through its
 * assignment; the target itself only checks, links and unlinks. A dying target has its options
 * destroyed from both lists.
 */
#include "db_zal/zal_option_target.h"

#include "db_zal/zal_assignment.h"
#include "db_zal/zal_option.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {

const char* const SOURCE = "platform/db_zal/zal_option_target";

// Keeps the order of the rest; an option that is not in the list is ignored.
void erase_one(std::vector<ZAL_OPTION*>& list, ZAL_OPTION* option)
{
    auto it = std::find(list.begin(), list.end(), option);
    if (it != list.end()) list.erase(it);
}

} // namespace

ZAL_OPTION_TARGET::~ZAL_OPTION_TARGET()
{
    release_options();
}

void ZAL_OPTION_TARGET::release_options()
{
    // An option cannot outlive its target: take it back from its assignment.
    while (!m_options.empty()) destroy_option(m_options.back());
    // destroy_option accepts only an option's own target, so the call goes to the other end. Both
    // loops end only because destroying an option also takes it off the list being emptied.
    while (!m_source_options.empty()) {
        ZAL_OPTION* o = m_source_options.back();
        if (o->get_target()) {
            static_cast<ZAL_OPTION_TARGET*>(o->get_target())->destroy_option(o);
        } else {
            m_source_options.pop_back();
        }
    }
}

void ZAL_OPTION_TARGET::get_own_options(int variable, std::vector<ZAL_OPTION*>& out) const
{
    for (ZAL_OPTION* o : m_options)
        if (o->get_variable() == variable) out.push_back(o);
}

void ZAL_OPTION_TARGET::detach_option(ZAL_OPTION* option) { erase_one(m_options, option); }

void ZAL_OPTION_TARGET::detach_source_option(ZAL_OPTION* option) { erase_one(m_source_options, option); }

void ZAL_OPTION_TARGET::adopt_option(ZAL_OPTION* option)
{
    if (!option) MSG_INTERNAL_ERROR::report("option != nullptr", "ZAL", SOURCE, __LINE__);
    if (option->get_target() == this) return;
    // Must come before set_target, which overwrites the old target needed here. The from-end stays
    // as it was.
    if (option->get_target()) option->get_target()->detach_option(option);
    option->set_target(this);
    attach_option(option);
}

ZAL_OPTION* ZAL_OPTION_TARGET::duplicate_option(const ZAL_OPTION* option)
{
    if (!option || !option->get_assignment())
        MSG_INTERNAL_ERROR::report("option && option->get_assignment()", "ZAL", SOURCE, __LINE__);
    // The assignment makes the copy, so both share its serial and visited mark.
    return option->get_assignment()->create_option(this, this, option->get_from_target());
}

ZAL_OPTION* ZAL_OPTION_TARGET::duplicate_source_option(const ZAL_OPTION* option)
{
    if (!option || !option->get_assignment())
        MSG_INTERNAL_ERROR::report("option && option->get_assignment()", "ZAL", SOURCE, __LINE__);
    return option->get_assignment()->create_option(option->get_target(), this, this);
}

void ZAL_OPTION_TARGET::destroy_option(ZAL_OPTION* option)
{
    if (!option || option->get_target() != this)
        MSG_INTERNAL_ERROR::report("option && option->get_target() == this", "ZAL", SOURCE, __LINE__);
    option->get_assignment()->destroy_option(option);
}
