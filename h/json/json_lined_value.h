#pragma once
// A JSON value tree that remembers the line each value starts on, read with
// the line-tracking reader of json_events.h. The elements of chosen arrays
// can be handed to a callback as soon as each is complete instead of being
// kept, so that a file of a million records never sits in memory as a tree.
#include "h/json/json_events.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class LinedValue {
public:
    enum KIND { NUL, BOOLEAN, INTEGER, FLOAT, STRING, ARRAY, OBJECT };

    KIND kind = NUL;
    int line = 0;
    bool boolean = false;
    std::int64_t integer = 0;  // also set for FLOAT values that are whole
    double number = 0.0;       // set for INTEGER and FLOAT
    std::string text;
    std::vector<LinedValue> elements;
    std::vector<std::pair<std::string, LinedValue>> members;

    // Defined below, where the type is complete.
    LinedValue();
    ~LinedValue();
    LinedValue(const LinedValue&);
    LinedValue(LinedValue&&) noexcept;
    LinedValue& operator=(const LinedValue&);
    LinedValue& operator=(LinedValue&&) noexcept;

    bool is_object() const { return kind == OBJECT; }
    bool is_array() const { return kind == ARRAY; }
    bool is_string() const { return kind == STRING; }
    bool is_bool() const { return kind == BOOLEAN; }
    bool is_integer() const { return kind == INTEGER; }
    bool is_number() const { return kind == INTEGER || kind == FLOAT; }
    // The member of that key; null when absent (or not an object).
    const LinedValue* find(std::string_view key) const
    {
        for (const auto& member : members)
            if (member.first == key) return &member.second;
        return nullptr;
    }
    // "an object", "an array", "a string", "a number", "true or false", "null".
    static const char* kind_name(KIND kind)
    {
        switch (kind) {
        case NUL: return "null";
        case BOOLEAN: return "true or false";
        case INTEGER:
        case FLOAT: return "a number";
        case STRING: return "a string";
        case ARRAY: return "an array";
        case OBJECT: return "an object";
        }
        return "a value";
    }
};

inline LinedValue::LinedValue() = default;
inline LinedValue::~LinedValue() = default;
inline LinedValue::LinedValue(const LinedValue&) = default;
inline LinedValue::LinedValue(LinedValue&&) noexcept = default;
inline LinedValue& LinedValue::operator=(const LinedValue&) = default;
inline LinedValue& LinedValue::operator=(LinedValue&&) noexcept = default;

// A fault of the text or of its content, with the line it was found on.
class JSON_PUBLIC_TYPE LineError : public std::runtime_error {
public:
    LineError(int line, const std::string& what) : std::runtime_error(what), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

class LinedReader {
public:
    // One step of the way from the root to a value: a member key, or an
    // array index.
    struct STEP {
        std::string key;
        std::size_t index = 0;
        bool is_index = false;
    };
    using PATH = std::vector<STEP>;
    // Decides, for the path of an array, whether its elements are streamed.
    using SELECT = std::function<bool(const PATH& array_path)>;
    // Receives a streamed element and the path of that element.
    using TAKE = std::function<void(const PATH& element_path, LinedValue&& element)>;

    // Reads one JSON value from the stream (nothing but white space may
    // follow). Throws LineError for a fault of the text and passes on what
    // the callback throws. A repeated member key is a fault. A value's line
    // is the line of its last byte that is not white space; a fault of the
    // text names the line of the byte after the last one read.
    static LinedValue read(std::istream& in, const SELECT& select = nullptr, const TAKE& take = nullptr);
    // The same for a whole text in memory, read in place (TextEventReader):
    // the same value, callbacks and faults. RELEASE, when given, is told
    // now and then how many bytes of the text have been read.
    static LinedValue read_text(std::string_view text, const SELECT& select = nullptr, const TAKE& take = nullptr,
                                const std::function<void(std::size_t)>& release = nullptr);

private:
    class BUILDER;
};

class LinedReader::BUILDER {
public:
    BUILDER(const ReadProgress& progress, const SELECT& select, const TAKE& take)
        : m_progress(progress), m_select(select), m_take(take)
    {
    }

    LinedValue result;

    void null() { add(make(LinedValue::NUL)); }
    void boolean(bool value)
    {
        LinedValue v = make(LinedValue::BOOLEAN);
        v.boolean = value;
        add(std::move(v));
    }
    void integer(std::int64_t value)
    {
        LinedValue v = make(LinedValue::INTEGER);
        v.integer = value;
        v.number = static_cast<double>(value);
        add(std::move(v));
    }
    void unsigned_integer(std::uint64_t value)
    {
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            throw LineError(m_progress.token_line, "number " + std::to_string(value) + " is too large");
        integer(static_cast<std::int64_t>(value));
    }
    void floating(double value)
    {
        LinedValue v = make(LinedValue::FLOAT);
        v.number = value;
        // Only a whole number that an integer can hold has an integer form.
        if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            v.integer = static_cast<std::int64_t>(value);
        add(std::move(v));
    }
    void string(std::string& value)
    {
        LinedValue v = make(LinedValue::STRING);
        v.text = std::move(value);
        add(std::move(v));
    }
    void start_object() { open(LinedValue::OBJECT); }
    void key(std::string& value) { m_stack.back().key = std::move(value); }
    void end_object() { close(); }
    void start_array() { open(LinedValue::ARRAY); }
    void end_array() { close(); }

    [[noreturn]] void too_deep() { throw LineError(m_progress.token_line, too_deep_message()); }
    [[noreturn]] void duplicate_key(const std::string& name)
    {
        throw LineError(m_progress.token_line, "member \"" + veltrim_cut_text(name) + "\" is given twice");
    }
    [[noreturn]] void syntax_error(const SyntaxError& error) { throw LineError(m_progress.next_line(), error.message); }

private:
    struct FRAME {
        LinedValue value;
        std::string key;  // of the member being read, in an object
        bool streamed = false;
        std::size_t count = 0;  // elements seen, in an array
    };

    LinedValue make(LinedValue::KIND kind) const
    {
        LinedValue v;
        v.kind = kind;
        v.line = m_progress.token_line;
        return v;
    }

    PATH path() const
    {
        PATH p;
        p.reserve(m_stack.size());
        for (const FRAME& f : m_stack) {
            STEP step;
            if (f.value.kind == LinedValue::OBJECT) {
                step.key = f.key;
            } else {
                step.index = f.count;
                step.is_index = true;
            }
            p.push_back(std::move(step));
        }
        return p;
    }

    void open(LinedValue::KIND kind)
    {
        FRAME frame;
        frame.value = make(kind);
        // Room for the few members most objects have, so that they are not
        // moved as the list grows.
        if (kind == LinedValue::OBJECT) frame.value.members.reserve(4);
        if (kind == LinedValue::ARRAY && m_select) frame.streamed = m_select(path());
        m_stack.push_back(std::move(frame));
    }

    void close()
    {
        LinedValue done = std::move(m_stack.back().value);
        m_stack.pop_back();
        add(std::move(done));
    }

    void add(LinedValue&& v)
    {
        if (m_stack.empty()) {
            result = std::move(v);
            return;
        }
        FRAME& top = m_stack.back();
        if (top.value.kind == LinedValue::OBJECT) {
            top.value.members.emplace_back(std::move(top.key), std::move(v));
            top.key.clear();
        } else if (top.streamed) {
            m_take(path(), std::move(v));
            ++top.count;
        } else {
            top.value.elements.push_back(std::move(v));
            ++top.count;
        }
    }

    const ReadProgress& m_progress;
    const SELECT& m_select;
    const TAKE& m_take;
    std::vector<FRAME> m_stack;
};

inline LinedValue LinedReader::read(std::istream& in, const SELECT& select, const TAKE& take)
{
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) throw LineError(1, "the file cannot be read");
    EventReader reader(*buffer);
    BUILDER builder(reader.progress(), select, take);
    reader.read(builder);
    return std::move(builder.result);
}

inline LinedValue LinedReader::read_text(std::string_view text, const SELECT& select, const TAKE& take,
                                        const std::function<void(std::size_t)>& release)
{
    TextEventReader reader(text);
    reader.release = release;
    BUILDER builder(reader.progress(), select, take);
    reader.read(builder);
    return std::move(builder.result);
}

} // namespace json
