/*
 * Builds a tree of messages and turns it into an MSG_RECORD when posted. Locations are cloned as
 * they are attached, while sub-messages are taken over as they are. post() snapshots the tree
 * through make_record() and sends it either to the sink, which counts it, or line by line to a
 * debug channel.
 */
#include "kfm_msg/msg_post.h"

#include "kfm_msg/msg_debug.h"
#include "kfm_msg/msg_internal_error.h"

namespace {
const char* const SOURCE = "platform/kfm_msg/msg_post";
}

MSG_POST::MSG_POST(MSG_POST_TYPE type, bool is_null, MSG_REPORT* report)
    : MSG_BASE(report), m_type(type), m_null(is_null)
{
}

MSG_POST::MSG_POST(const MSG_POST& other, bool with_sub_messages)
    : MSG_BASE(other), m_type(other.m_type), m_null(other.m_null), m_debug_module(other.m_debug_module),
      m_debug_level(other.m_debug_level)
{
    for (const LOCATION& loc : other.m_locations)
        m_locations.push_back({loc.key, std::unique_ptr<MSG_LOCATION_SCHEMA>(loc.schema->clone()), loc.text1, loc.text2});
    // The flag applies to this level; once taken, each sub-message is copied with its own whole
    // subtree. The copies are plain MSG_POST objects, whose kind and null state travel in m_type
    // and m_null.
    if (with_sub_messages)
        for (const auto& sub : other.m_sub_msgs) m_sub_msgs.push_back(std::make_unique<MSG_POST>(*sub, true));
}

MSG_POST::~MSG_POST() = default;

void MSG_POST::add_msg(MSG_POST* sub)
{
    if (sub == nullptr) MSG_INTERNAL_ERROR::report("sub_msg != NULL", "MSG", SOURCE, __LINE__);
    // A message that owned itself would be destroyed again from its own destructor, and
    // make_record() would recurse without end.
    if (sub == this) MSG_INTERNAL_ERROR::report("sub_msg != this", "MSG", SOURCE, __LINE__);
    m_sub_msgs.emplace_back(sub);
}

void MSG_POST::add_location(const std::string& key, const MSG_LOCATION_SCHEMA* schema, const std::string& text1,
                            const std::string& text2)
{
    if (schema == nullptr) MSG_INTERNAL_ERROR::report("schema != NULL", "MSG", SOURCE, __LINE__);
    m_locations.push_back({key, std::unique_ptr<MSG_LOCATION_SCHEMA>(schema->clone()), text1, text2});
}

void MSG_POST::add_location(const MSG_LOCATION& location)
{
    add_location(location.get_source().get_string(), &location.get_schema(), "", "");
}

MSG_LOCATION_SCHEMA* MSG_POST::find_last_location_schema(int location_type)
{
    // Searches from the back, so the newest match wins. The message keeps ownership of the
    // returned schema.
    for (auto it = m_locations.rbegin(); it != m_locations.rend(); ++it)
        if (it->schema->get_location_type() == location_type) return it->schema.get();
    return nullptr;
}

void MSG_POST::set_debug_channel(const char* module, int level)
{
    // A std::string must not be built from a null pointer, so null becomes an empty module name.
    m_debug_module = module ? module : "";
    m_debug_level = level;
}

MSG_RECORD MSG_POST::make_record() const
{
    MSG_RECORD record;
    record.severity = msg_post_type_letter(m_type);
    record.id = static_cast<int>(get_id());
    record.text = get_text();
    record.mnemonic = get_mnemonic();
    record.severity_level = get_severity_level();
    for (const LOCATION& loc : m_locations) {
        std::string line = loc.schema->describe();
        if (!loc.text1.empty()) line += " " + loc.text1;
        if (!loc.text2.empty()) line += " " + loc.text2;
        record.locations.push_back(line);
    }
    // Null sub-messages stay attached and count in get_sub_msg_count(), but are left out of the
    // record together with anything below them.
    for (const auto& sub : m_sub_msgs)
        if (!sub->is_null()) record.sub_messages.push_back(sub->make_record());
    return record;
}

namespace {

void debug_lines(const MSG_RECORD& record, const std::string& module, int level, const std::string& indent)
{
    // The text goes in as an argument, not as the format, so a percent sign in a user's name is
    // printed as it stands.
    msg_local_debug(module.c_str(), level, "%s%s", indent.c_str(), record.text.c_str());
    for (const std::string& loc : record.locations)
        msg_local_debug(module.c_str(), level, "%s    Location: %s", indent.c_str(), loc.c_str());
    for (const MSG_RECORD& sub : record.sub_messages) debug_lines(sub, module, level, indent + "    ");
}

} // namespace

bool MSG_POST::post()
{
    // Must come before the next test: a null variant is usually neither filled nor given an id,
    // and would otherwise return false.
    if (m_null) return true;
    if (!is_filled() && get_id() == 0) return false;
    MSG_RECORD record = make_record();
    if (m_type == MSG_POST_DEBUG) {
        // Debug messages share the debug channel of their module: shown when
        // the channel is on (a capturing sink sees them all).
        debug_lines(record, m_debug_module, m_debug_level, "");
        return true;
    }
    msg_deliver(record);
    return true;
}
