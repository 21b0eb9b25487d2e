/*
 * Creates and frees the options of an assignment and keeps both sides of the link in step. The
 * assignment owns each option, while the target and the from-end hold it without owning it. New
 * options go through adopt_new_option and leave through release_option, so list and targets change
 * together.
 */
#include "db_zal/zal_assignment.h"

#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <atomic>

namespace {

const char* const ZAL_ASSIGNMENT_SOURCE = "platform/db_zal/zal_assignment";
// One counter serves the whole process, so serials give the order of creation across sections and
// namespaces too.
std::atomic<unsigned long long> s_next_serial{1};

} // namespace

ZAL_ASSIGNMENT::ZAL_ASSIGNMENT(ZAL_SECTION* section, const ZAL_CREATE_ASGN_INFO& info)
    : m_section(section), m_variable(info.variable), m_value(info.value), m_target_text(info.target_text),
      m_from_text(info.from_text), m_source_text(info.source_text), m_origin_text(info.origin_text),
      m_entity(info.entity), m_parameter(info.parameter), m_arguments(info.arguments), m_flags(info.flags),
      m_serial(s_next_serial++)
{
}

// Each pass shortens m_options through release_option, so targets drop their pointers before the
// option is freed.
ZAL_ASSIGNMENT::~ZAL_ASSIGNMENT()
{
    while (!m_options.empty()) destroy_option(m_options.back().get());
}

ZAL_OPTION* ZAL_ASSIGNMENT::create_option(ZAL_OPTION_TARGET* target, const ZAL_OPTION_INTERFACE* scope,
                                          ZAL_OPTION_TARGET* from)
{
    if (!target) {
        // A project-wide option belongs to the namespace of the scope (or of
        // this assignment's section).
        ZAL_NAMESPACE* ns = scope ? scope->get_option_namespace() : nullptr;
        if (!ns && m_section) ns = m_section->get_owner_namespace();
        if (!ns) MSG_INTERNAL_ERROR::report("ns != nullptr", "ZAL", ZAL_ASSIGNMENT_SOURCE, __LINE__);
        target = ns;
    }
    return adopt_new_option(std::unique_ptr<ZAL_OPTION>(ZAL_OPTION::create(this, target, from)));
}

ZAL_OPTION* ZAL_ASSIGNMENT::adopt_new_option(std::unique_ptr<ZAL_OPTION> option)
{
    ZAL_OPTION* o = option.get();
    // Ownership is settled before the targets are told, so they are handed an option its
    // assignment already holds.
    m_options.push_back(std::move(option));
    if (o->get_target()) o->get_target()->attach_option(o);
    if (o->get_from_target()) o->get_from_target()->attach_source_option(o);
    return o;
}

std::unique_ptr<ZAL_OPTION> ZAL_ASSIGNMENT::release_option(ZAL_OPTION* option)
{
    auto it = std::find_if(m_options.begin(), m_options.end(),
                           [&](const std::unique_ptr<ZAL_OPTION>& o) { return o.get() == option; });
    if (it == m_options.end()) MSG_INTERNAL_ERROR::report("option of this assignment", "ZAL", ZAL_ASSIGNMENT_SOURCE, __LINE__);
    // Taken out before the erase, which would otherwise free the option while its targets still
    // have to be read and detached.
    std::unique_ptr<ZAL_OPTION> owned = std::move(*it);
    m_options.erase(it);
    if (owned->get_target()) owned->get_target()->detach_option(option);
    if (owned->get_from_target()) owned->get_from_target()->detach_source_option(option);
    return owned;
}

// The returned owner is dropped at once, and that frees the option.
void ZAL_ASSIGNMENT::destroy_option(ZAL_OPTION* option) { release_option(option); }
