#include "vlg_dev/dev_json_document.h"

#include "h/json/json_elements.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Walks the text for the parser and counts what it has consumed, so that
// every value the parser reports can be given the line it was read on.
class COUNTING_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    struct PROGRESS {
        std::size_t consumed = 0;
        int newlines = 0;
        char last = 0;
    };

    COUNTING_ITERATOR() = default;
    COUNTING_ITERATOR(const char* at, PROGRESS* progress) : m_at(at), m_progress(progress) {}

    reference operator*() const { return *m_at; }
    COUNTING_ITERATOR& operator++()
    {
        if (m_progress != nullptr) {
            ++m_progress->consumed;
            m_progress->last = *m_at;
            if (*m_at == '\n') ++m_progress->newlines;
        }
        ++m_at;
        return *this;
    }
    COUNTING_ITERATOR operator++(int)
    {
        COUNTING_ITERATOR before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const COUNTING_ITERATOR& a, const COUNTING_ITERATOR& b) { return a.m_at == b.m_at; }
    friend bool operator!=(const COUNTING_ITERATOR& a, const COUNTING_ITERATOR& b) { return a.m_at != b.m_at; }

private:
    const char* m_at = nullptr;
    PROGRESS* m_progress = nullptr;
};

// The reason part of a parser message, without its "[json.exception...]"
// prefix and its own position text.
std::string parse_reason(const std::string& what)
{
    std::string text = what;
    const std::size_t bracket = text.find("] ");
    if (text.rfind("[json.exception", 0) == 0 && bracket != std::string::npos) text = text.substr(bracket + 2);
    const std::size_t column = text.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = text.find(": ", column);
        if (colon != std::string::npos) text = text.substr(colon + 2);
    }
    return text;
}

} // namespace

// Builds the document from the parser's events and notes each value's line.
class DEV_JSON_LINE_RECORDER {
public:
    using json = nlohmann::json;

    DEV_JSON_LINE_RECORDER(DEV_JSON_DOCUMENT& document, const std::string& text,
                            COUNTING_ITERATOR::PROGRESS& progress)
        : m_document(document), m_text(text), m_progress(progress)
    {
    }

    bool null() { return put(json(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(json(value)) != nullptr; }
    bool number_integer(json::number_integer_t value) { return put(json(value)) != nullptr; }
    bool number_unsigned(json::number_unsigned_t value) { return put(json(value)) != nullptr; }
    bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value)) != nullptr; }
    bool string(json::string_t& value) { return put(json(std::move(value))) != nullptr; }
    bool binary(json::binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        check_nesting();
        open(put(json::object()));
        return true;
    }
    bool end_object()
    {
        close();
        return true;
    }
    bool start_array(std::size_t)
    {
        check_nesting();
        open(put(json::array()));
        return true;
    }
    bool end_array()
    {
        close();
        return true;
    }
    bool key(json::string_t& name)
    {
        FRAME& frame = m_stack.back();
        if (frame.value->contains(name)) {
            throw DEV_DESCRIPTION_ERROR(m_document.m_file, current_line(),
                                         "member \"" + name + "\" appears twice in one object");
        }
        frame.key = name;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error)
    {
        // position counts the bytes read, the offending one included.
        int line = 1;
        const std::size_t end = position == 0 ? 0 : std::min(position - 1, m_text.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (m_text[i] == '\n') ++line;
        }
        throw DEV_DESCRIPTION_ERROR(m_document.m_file, line, parse_reason(error.what()));
    }

private:
    struct FRAME {
        json* value;
        std::string path;
        std::string key;
    };

    // The line the last value was read on. A value the lexer recognised by
    // reading one byte past it ends with that byte; a newline there belongs
    // to the value's line.
    int current_line() const
    {
        return m_progress.last == '\n' ? m_progress.newlines : m_progress.newlines + 1;
    }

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
        m_document.m_lines[path] = current_line();
        return slot;
    }

    // Every value keeps the pointer text of its place, so the depth bounds
    // the memory each value costs as well as the stack of its destruction.
    void check_nesting() const
    {
        if (m_stack.size() >= ::json::MAX_NESTING)
            throw DEV_DESCRIPTION_ERROR(m_document.m_file, current_line(),
                                         "arrays and objects nest deeper than " + std::to_string(::json::MAX_NESTING) +
                                             " levels");
    }

    void open(json* container) { m_stack.push_back(FRAME{container, m_last_path, {}}); }
    void close() { m_stack.pop_back(); }

    DEV_JSON_DOCUMENT& m_document;
    const std::string& m_text;
    COUNTING_ITERATOR::PROGRESS& m_progress;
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
    COUNTING_ITERATOR::PROGRESS progress;
    DEV_JSON_LINE_RECORDER recorder(document, text, progress);
    const char* begin = text.data();
    const char* end = begin + text.size();
    json::sax_parse(COUNTING_ITERATOR(begin, &progress), COUNTING_ITERATOR(end, nullptr), &recorder);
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
