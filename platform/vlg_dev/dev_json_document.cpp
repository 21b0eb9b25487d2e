#include "vlg_dev/dev_json_document.h"

#include "h/json/json_events.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <sstream>

// Builds the document from the reader's events and notes each value's line:
// the line of the last byte the reader took for it (a value the lexer
// recognised by reading one byte past it ends with that byte; a newline
// there belongs to the value's line).
class DEV_JSON_LINE_RECORDER {
public:
    using json = nlohmann::json;

    DEV_JSON_LINE_RECORDER(DEV_JSON_DOCUMENT& document, const std::string& text, const ::json::ReadProgress& progress)
        : m_document(document), m_text(text), m_progress(progress)
    {
    }

    void null() { put(json(nullptr)); }
    void boolean(bool value) { put(json(value)); }
    void integer(std::int64_t value) { put(json(value)); }
    void unsigned_integer(std::uint64_t value) { put(json(value)); }
    void floating(double value) { put(json(value)); }
    void string(std::string& value) { put(json(std::move(value))); }

    void start_object() { open(put(json::object())); }
    void end_object() { m_stack.pop_back(); }
    void start_array() { open(put(json::array())); }
    void end_array() { m_stack.pop_back(); }
    void key(std::string& name) { m_stack.back().key = std::move(name); }

    [[noreturn]] void too_deep()
    {
        throw DEV_DESCRIPTION_ERROR(m_document.m_file, m_progress.last_line(), ::json::too_deep_message());
    }
    [[noreturn]] void duplicate_key(const std::string& name)
    {
        throw DEV_DESCRIPTION_ERROR(m_document.m_file, m_progress.last_line(),
                                     "member \"" + name + "\" appears twice in one object");
    }
    [[noreturn]] void syntax_error(const ::json::SyntaxError& error)
    {
        // The position counts the bytes read, the offending one included.
        throw DEV_DESCRIPTION_ERROR(m_document.m_file,
                                     ::json::line_at(m_text, error.position == 0 ? 0 : error.position - 1),
                                     error.message);
    }

private:
    struct FRAME {
        json* value;
        std::string path;
        std::string key;
    };

    json* put(json&& value)
    {
        std::string path;
        json* slot = nullptr;
        if (m_stack.empty()) {
            m_document.m_root = std::move(value);
            slot = &m_document.m_root;
        } else {
            FRAME& frame = m_stack.back();
            if (frame.value->is_object()) {
                path = frame.path + "/" + DEV_JSON_DOCUMENT::escape_step(frame.key);
                slot = &(*frame.value)[frame.key];
                *slot = std::move(value);
            } else {
                path = frame.path + "/" + std::to_string(frame.value->size());
                frame.value->push_back(std::move(value));
                slot = &frame.value->back();
            }
        }
        m_last_path = path;
        m_document.m_lines[path] = m_progress.last_line();
        return slot;
    }

    // Every value keeps the pointer text of its place; the reader's nesting
    // bound keeps that text short.
    void open(json* container) { m_stack.push_back(FRAME{container, m_last_path, {}}); }

    DEV_JSON_DOCUMENT& m_document;
    const std::string& m_text;
    const ::json::ReadProgress& m_progress;
    std::vector<FRAME> m_stack;
    std::string m_last_path;
};

DEV_JSON_DOCUMENT DEV_JSON_DOCUMENT::read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DEV_DESCRIPTION_ERROR(path, 0, "the file cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw DEV_DESCRIPTION_ERROR(path, 0, "the file cannot be read");
    return parse_text(text.str(), path);
}

DEV_JSON_DOCUMENT DEV_JSON_DOCUMENT::parse_text(const std::string& text, const std::string& name)
{
    DEV_JSON_DOCUMENT document;
    document.m_file = name;
    ::json::EventReader reader(text);
    DEV_JSON_LINE_RECORDER recorder(document, text, reader.progress());
    reader.read(recorder);
    return document;
}

int DEV_JSON_DOCUMENT::line_of(const pointer& where) const { return line_of(where.to_string()); }

int DEV_JSON_DOCUMENT::line_of(const std::string& where) const
{
    std::string at = where;
    while (true) {
        const auto found = m_lines.find(at);
        if (found != m_lines.end()) return found->second;
        if (at.empty()) return 0;
        const std::size_t slash = at.rfind('/');
        at.erase(slash == std::string::npos ? 0 : slash);
    }
}

std::string DEV_JSON_DOCUMENT::escape_step(const std::string& step)
{
    std::string out;
    out.reserve(step.size());
    for (char c : step) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

void DEV_JSON_DOCUMENT::fail(const pointer& where, const std::string& reason) const
{
    const std::string place = where.empty() ? std::string("the document") : where.to_string();
    throw DEV_DESCRIPTION_ERROR(m_file, line_of(where), place + ": " + reason);
}

const nlohmann::json& DEV_JSON_DOCUMENT::value_at(const pointer& at) const
{
    if (!m_root.contains(at)) fail(at, "missing");
    return m_root.at(at);
}

bool DEV_JSON_DOCUMENT::has_member(const pointer& at, const char* name) const
{
    const json& object = value_at(at);
    return object.is_object() && object.contains(name);
}

const nlohmann::json& DEV_JSON_DOCUMENT::member(const pointer& at, const char* name) const
{
    const json& object = value_at(at);
    if (!object.is_object()) fail(at, "an object is expected");
    const auto found = object.find(name);
    if (found == object.end()) fail(at, std::string("the member \"") + name + "\" is missing");
    return *found;
}

const nlohmann::json& DEV_JSON_DOCUMENT::get_object(const pointer& at, const char* name) const
{
    const json& value = member(at, name);
    if (!value.is_object()) fail(at / name, "an object is expected");
    return value;
}

const nlohmann::json& DEV_JSON_DOCUMENT::get_array(const pointer& at, const char* name) const
{
    const json& value = member(at, name);
    if (!value.is_array()) fail(at / name, "an array is expected");
    return value;
}

long long DEV_JSON_DOCUMENT::as_int(const pointer& at, long long min, long long max) const
{
    const json& value = value_at(at);
    if (!value.is_number_integer()) fail(at, "an integer is expected");
    const long long number = value.is_number_unsigned() && value.get<unsigned long long>() > 0x7FFFFFFFFFFFFFFFull
                                 ? max + 1
                                 : value.get<long long>();
    if (number < min || number > max) {
        fail(at, "the value " + value.dump() + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    }
    return number;
}

double DEV_JSON_DOCUMENT::as_number(const pointer& at) const
{
    const json& value = value_at(at);
    if (!value.is_number()) fail(at, "a number is expected");
    return value.get<double>();
}

std::string DEV_JSON_DOCUMENT::as_string(const pointer& at) const
{
    const json& value = value_at(at);
    if (!value.is_string()) fail(at, "a string is expected");
    return value.get<std::string>();
}

long long DEV_JSON_DOCUMENT::get_int(const pointer& at, const char* name, long long min, long long max) const
{
    member(at, name);
    return as_int(at / name, min, max);
}

long long DEV_JSON_DOCUMENT::get_int(const pointer& at, const char* name, long long min, long long max,
                                      long long fallback) const
{
    return has_member(at, name) ? as_int(at / name, min, max) : fallback;
}

double DEV_JSON_DOCUMENT::get_number(const pointer& at, const char* name) const
{
    member(at, name);
    return as_number(at / name);
}

double DEV_JSON_DOCUMENT::get_number(const pointer& at, const char* name, double fallback) const
{
    return has_member(at, name) ? as_number(at / name) : fallback;
}

std::string DEV_JSON_DOCUMENT::get_string(const pointer& at, const char* name) const
{
    member(at, name);
    return as_string(at / name);
}

std::string DEV_JSON_DOCUMENT::get_string(const pointer& at, const char* name, const std::string& fallback) const
{
    return has_member(at, name) ? as_string(at / name) : fallback;
}

bool DEV_JSON_DOCUMENT::get_bool(const pointer& at, const char* name, bool fallback) const
{
    if (!has_member(at, name)) return fallback;
    const json& value = member(at, name);
    if (!value.is_boolean()) fail(at / name, "true or false is expected");
    return value.get<bool>();
}

void DEV_JSON_DOCUMENT::check_members(const pointer& at, const std::vector<const char*>& known) const
{
    const json& object = value_at(at);
    if (!object.is_object()) fail(at, "an object is expected");
    for (const auto& item : object.items()) {
        bool ok = false;
        for (const char* name : known) ok = ok || item.key() == name;
        if (!ok) fail(at / item.key(), "unknown member \"" + item.key() + "\"");
    }
}
