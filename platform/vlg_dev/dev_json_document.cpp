/*
 * Parses description texts into JSON values and gives each fault a file, a line and a reason. A
 * text runs through the event reader once to build the values; their lines are worked out only
 * when line_of() is first asked, by a second run over the kept text with the same recorder class.
 * read_file() goes by content: a text already in the process-wide store shares its values and
 * lines instead of being parsed again. The typed accessors find a value through value_at() or
 * member() and report one that does not fit through fail().
 */
#include "vlg_dev/dev_json_document.h"

#include "h/json/json_events.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

// Takes the reader's events, either to build the document's values or, in a
// second pass over the same text, to note each value's line: the line of the
// last byte the reader took for it (a value the lexer recognised by reading
// one byte past it ends with that byte; a newline there belongs to the
// value's line).
class DEV_JSON_LINE_RECORDER {
public:
    using json = nlohmann::json;

    // Builds the document's values into `root`.
    DEV_JSON_LINE_RECORDER(const DEV_JSON_DOCUMENT& document, json& root, const std::string& text,
                           const ::json::ReadProgress& progress)
        : m_document(document), m_root(&root), m_text(text), m_progress(progress)
    {
    }
    // Notes the lines of the values into `lines`.
    DEV_JSON_LINE_RECORDER(const DEV_JSON_DOCUMENT& document, const std::string& text,
                           const ::json::ReadProgress& progress, std::unordered_map<std::string, int>& lines)
        : m_document(document), m_text(text), m_progress(progress), m_lines(&lines)
    {
    }

    void null() { put(json(nullptr)); }
    void boolean(bool value) { put(json(value)); }
    void integer(std::int64_t value) { put(json(value)); }
    void unsigned_integer(std::uint64_t value) { put(json(value)); }
    void floating(double value) { put(json(value)); }
    void string(std::string& value) { put(json(std::move(value))); }

    // put() runs before open(): it hangs the empty container into its parent, or notes the
    // container's path, and open() then builds the frame on that result. Children are written
    // straight into the container's final place.
    void start_object() { open(put(json::object()), true); }
    void end_object() { m_stack.pop_back(); }
    void start_array() { open(put(json::array()), false); }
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
        json* value = nullptr; // building
        bool object = false;
        std::string key;
        std::string path;      // noting lines
        std::size_t count = 0; // noting lines: the array's values so far
    };

    // Places one value and returns where it now lives, so that a container can be filled there. In
    // the line pass no value is stored and the result is null.
    json* put(json&& value)
    {
        if (m_lines != nullptr) {
            note();
            return nullptr;
        }
        if (m_stack.empty()) {
            *m_root = std::move(value);
            return m_root;
        }
        FRAME& frame = m_stack.back();
        if (frame.object) {
            json* slot = &(*frame.value)[frame.key];
            *slot = std::move(value);
            return slot;
        }
        // Growing the array may move its earlier elements, but the frames that pointed to them are
        // closed by now: only the last element can still be open.
        frame.value->push_back(std::move(value));
        return &frame.value->back();
    }

    // Builds the value's pointer text from the innermost open container. For {"a":[5,6]} the paths
    // are "", "/a", "/a/0" and "/a/1"; the array's count supplies the 0 and the 1 and grows with
    // each value.
    void note()
    {
        std::string path;
        if (!m_stack.empty()) {
            FRAME& frame = m_stack.back();
            path = frame.path + "/" +
                   (frame.object ? DEV_JSON_DOCUMENT::escape_step(frame.key) : std::to_string(frame.count++));
        }
        (*m_lines)[path] = m_progress.last_line();
        // For a container, open() is called right after this and takes the path as the prefix for
        // its children.
        m_last_path = std::move(path);
    }

    // Every value keeps the pointer text of its place; the reader's nesting
    // bound keeps that text short.
    void open(json* container, bool object)
    {
        FRAME frame;
        frame.value = container;
        frame.object = object;
        if (m_lines != nullptr) frame.path = m_last_path;
        m_stack.push_back(std::move(frame));
    }

    const DEV_JSON_DOCUMENT& m_document;
    json* m_root = nullptr;
    const std::string& m_text;
    const ::json::ReadProgress& m_progress;
    std::unordered_map<std::string, int>* m_lines = nullptr;
    std::vector<FRAME> m_stack;
    std::string m_last_path;
};

namespace {

// Texts parsed by read_file, with their values and lines. Small texts only,
// and a bounded sum of them: past the bound the store is emptied (documents
// keep what they share).
class DEV_PARSED_TEXTS {
public:
    struct ENTRY {
        std::shared_ptr<const nlohmann::json> root;
        std::shared_ptr<void> lines; // DEV_JSON_DOCUMENT::LINES
        // Points into the LINES object that the lines member keeps alive, so the store needs no
        // second copy of the text.
        const std::string* text = nullptr;
    };

    bool find(const std::string& text, ENTRY& found) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The hash only narrows the search. Two texts with equal hashes are told apart by the full
        // comparison below.
        const auto range = m_entries.equal_range(std::hash<std::string>()(text));
        for (auto it = range.first; it != range.second; ++it) {
            if (*it->second.text == text) {
                found = it->second;
                return true;
            }
        }
        return false;
    }
    void insert(const ENTRY& entry)
    {
        const std::size_t bytes = entry.text->size();
        if (bytes > s_max_text_bytes) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        // With 14 MiB held, a text of 3 MiB would make 17 and pass the 16 MiB bound, so the store
        // is emptied and then holds just the 3. Two threads that parse the same text at once may
        // both insert it; the multimap keeps both.
        if (m_bytes + bytes > s_max_bytes) {
            m_entries.clear();
            m_bytes = 0;
        }
        m_entries.emplace(std::hash<std::string>()(*entry.text), entry);
        m_bytes += bytes;
    }

private:
    static constexpr std::size_t s_max_text_bytes = std::size_t{4} << 20;
    static constexpr std::size_t s_max_bytes = std::size_t{16} << 20;
    mutable std::mutex m_mutex;
    std::unordered_multimap<std::size_t, ENTRY> m_entries;
    std::size_t m_bytes = 0;
};

// Never destroyed: a load still running on another thread at exit may ask.
DEV_PARSED_TEXTS& dev_parsed_texts()
{
    static DEV_PARSED_TEXTS* const texts = new DEV_PARSED_TEXTS;
    return *texts;
}

} // namespace

std::string DEV_JSON_DOCUMENT::read_text(const std::string& path)
{
    // Binary mode keeps the bytes as they are in the file, so the comparison with stored texts and
    // the line count work on the real content.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DEV_DESCRIPTION_ERROR(path, 0, "the file cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw DEV_DESCRIPTION_ERROR(path, 0, "the file cannot be read");
    return std::move(text).str();
}

DEV_JSON_DOCUMENT DEV_JSON_DOCUMENT::read_file(const std::string& path)
{
    const std::string text = read_text(path);
    DEV_PARSED_TEXTS::ENTRY entry;
    if (dev_parsed_texts().find(text, entry)) {
        DEV_JSON_DOCUMENT document;
        // Only the values and lines are shared; the file name is this caller's, so a fault names
        // the path that was asked for.
        document.m_file = path;
        document.m_root = entry.root;
        document.m_lines = std::static_pointer_cast<LINES>(entry.lines);
        return document;
    }
    DEV_JSON_DOCUMENT document = parse_text(text, path);
    entry.root = document.m_root;
    entry.lines = document.m_lines;
    // This must be the copy inside LINES and not the local text, which is gone once this function
    // returns.
    entry.text = &document.m_lines->text;
    dev_parsed_texts().insert(entry);
    return document;
}

DEV_JSON_DOCUMENT DEV_JSON_DOCUMENT::parse_text(const std::string& text, const std::string& name)
{
    DEV_JSON_DOCUMENT document;
    // Set before reading, because the recorder takes the file name from the document when it
    // throws.
    document.m_file = name;
    auto root = std::make_shared<json>();
    ::json::EventReader reader(text);
    DEV_JSON_LINE_RECORDER recorder(document, *root, text, reader.progress());
    reader.read(recorder);
    document.m_root = std::move(root);
    document.m_lines = std::make_shared<LINES>(text);
    return document;
}

const nlohmann::json& DEV_JSON_DOCUMENT::root() const
{
    static const json empty;
    return m_root != nullptr ? *m_root : empty;
}

int DEV_JSON_DOCUMENT::line_of(const pointer& where) const { return line_of(where.to_string()); }

int DEV_JSON_DOCUMENT::line_of(const std::string& where) const
{
    if (m_lines == nullptr) return 0;
    LINES& lines = *m_lines;
    // Documents that share LINES may ask from several threads; call_once lets one of them build
    // the map while the others wait.
    std::call_once(lines.indexed, [&] {
        // The text parsed once already, so this pass finds no fault.
        ::json::EventReader reader(lines.text);
        DEV_JSON_LINE_RECORDER recorder(*this, lines.text, reader.progress(), lines.of);
        reader.read(recorder);
    });
    std::string at = where;
    // Goes up one step at a time until a known pointer is found. For a missing
    // "/families/3/family" the next try is "/families/3", which gives the line noted for that
    // entry.
    while (true) {
        const auto found = lines.of.find(at);
        if (found != lines.of.end()) return found->second;
        if (at.empty()) return 0;
        const std::size_t slash = at.rfind('/');
        at.erase(slash == std::string::npos ? 0 : slash);
    }
}

// Escapes in one pass, so the ~ written for a slash is not escaped again: "a~/b" becomes "a~0~1b".
// The result has to match the text that json_pointer::to_string() gives, since line_of() looks
// values up by it.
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
    const json& top = root();
    // Tested first because json::at() would throw the library's own exception, which is not a
    // DEV_DESCRIPTION_ERROR and names no file.
    if (!top.contains(at)) fail(at, "missing");
    return top.at(at);
}

// A value at `at` that is not an object counts as having no members, so the optional getters
// return their fallback for it. A missing `at` is a fault.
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
    // A number written as 5.0 is stored as floating point and is refused here.
    if (!value.is_number_integer()) fail(at, "an integer is expected");
    // An unsigned value above the largest long long cannot be represented in the result, so max +
    // 1 is used to make the range check fail: with a range of 0..255 it becomes 256. This needs a
    // max below the largest long long.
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
    // Called for its checks alone: a missing member is then reported at the object, with the
    // member's name in the reason.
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
    // A member that is present but null does not get the fallback; it fails the type check.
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
        // Stops at the first unknown member and points to that member itself, so the reported line
        // is its own and not the object's.
        if (!ok) fail(at / item.key(), "unknown member \"" + item.key() + "\"");
    }
}
