/*
 * Builds a JSON description of the interfaces of one instance and keeps the finished text in a
 * process-wide store keyed by name id. Call init() first to load what is stored, then add_type()
 * as often as needed, then apply() to write it back. Without init(), apply() replaces the earlier
 * text with only what was added since. Changes stay in the object's own document until apply().
 */
#include "db_zal/zal_if_json.h"

#include "db_zal/zal_instance_name.h"
#include "h/json/json_elements.h"
#include "h/json/json_reader.h"
#include "h/json/json_writer.h"

#include <map>
#include <mutex>
#include <sstream>

namespace {

// Stored descriptions by name id (ids are never handed out twice).
struct STORE {
    // Guards texts; the functions below hold it for each read or write of the map.
    std::mutex mutex;
    std::map<std::uint32_t, std::string> texts;
};

STORE& store()
{
    static STORE s;
    return s;
}

json::Array& member_array(json::Object& object, const std::string& name)
{
    // Indexing makes a missing member, so the first add_type() on an empty document starts with an
    // empty list.
    return object[name];
}

bool has_named(const json::Array& array, const std::string& name)
{
    for (const json::UnknownElement& element : array) {
        const json::Object& object = element;
        auto it = object.Find("name");
        if (it != object.End() && static_cast<const json::String&>(it->element).Value() == name) return true;
    }
    return false;
}

} // namespace

struct ZAL_IF_JSON::DOCUMENT {
    json::Object root;
};

ZAL_IF_JSON::ZAL_IF_JSON(const ZAL_INSTANCE_NAME* instance) : m_instance(instance), m_document(new DOCUMENT) {}

ZAL_IF_JSON::~ZAL_IF_JSON() = default;

bool ZAL_IF_JSON::init()
{
    // Clears earlier additions, so a false return leaves an empty document ready for use.
    m_document->root = json::Object();
    const std::string text = get_stored_text(m_instance);
    if (text.empty()) return false;
    // Stored texts are written by apply() only, so they always read back.
    std::istringstream in(text);
    json::Reader::Read(m_document->root, in);
    return true;
}

void ZAL_IF_JSON::add_type(const std::string& type, const std::vector<PORT_PROPERTIES>& ports,
                           const std::vector<PARAMETER_PROPERTIES>& parameters)
{
    json::Array& interfaces = member_array(m_document->root, "interfaces");
    json::Object* entry = nullptr;
    for (json::UnknownElement& element : interfaces) {
        json::Object& object = element;
        auto it = object.Find("type");
        if (it != object.End() && static_cast<const json::String&>(it->element).Value() == type) entry = &object;
    }
    if (entry == nullptr) {
        json::Object fresh;
        fresh["type"] = json::String(type);
        fresh["ports"] = json::Array();
        fresh["parameters"] = json::Array();
        interfaces.Insert(fresh);
        // Points at the element inside the list, not at the local object, so the ports and
        // parameters added below end up in the document.
        entry = &static_cast<json::Object&>(interfaces[interfaces.Size() - 1]);
    }
    json::Array& port_list = (*entry)["ports"];
    for (const PORT_PROPERTIES& port : ports) {
        // The first record of a name wins: a second port "clk" with another role is dropped, even
        // within the same call, because the list grows as the loop runs.
        if (has_named(port_list, port.name)) continue;
        json::Object record;
        record["name"] = json::String(port.name);
        record["role"] = json::String(port.role);
        record["signal"] = json::String(port.signal);
        port_list.Insert(record);
    }
    json::Array& parameter_list = (*entry)["parameters"];
    for (const PARAMETER_PROPERTIES& parameter : parameters) {
        if (has_named(parameter_list, parameter.name)) continue;
        json::Object record;
        record["name"] = json::String(parameter.name);
        record["value"] = json::String(parameter.value);
        parameter_list.Insert(record);
    }
}

std::string ZAL_IF_JSON::get_text() const
{
    std::ostringstream out;
    json::Writer::Write(m_document->root, out);
    return out.str();
}

bool ZAL_IF_JSON::apply() const
{
    if (m_instance == nullptr) return false;
    // The text is made before the lock is taken, so other threads wait only for the map update.
    const std::string text = get_text();
    std::lock_guard<std::mutex> lock(store().mutex);
    store().texts[m_instance->get_id()] = text;
    return true;
}

std::string ZAL_IF_JSON::get_stored_text(const ZAL_INSTANCE_NAME* instance)
{
    if (instance == nullptr) return "";
    std::lock_guard<std::mutex> lock(store().mutex);
    auto it = store().texts.find(instance->get_id());
    // No stored text and a null instance both give an empty string, which init() reports as false.
    return it == store().texts.end() ? std::string() : it->second;
}

void ZAL_IF_JSON::reset()
{
    std::lock_guard<std::mutex> lock(store().mutex);
    // Drops the texts of all instances; documents already loaded keep their content and can be
    // applied again.
    store().texts.clear();
}
