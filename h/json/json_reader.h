#pragma once
// Reads a JSON text from a stream into the document model. The whole rest of
// the stream must be one JSON value. Lexical faults raise ScanException,
// grammar faults (and a member name repeated in one object) ParseException;
// both carry the 1-based line and column of the byte where the fault was seen,
// counted in the text as given.
//
// Besides standard JSON the reader takes raw control characters inside
// strings (a newline, a tab), which some of our writers emit unescaped.
// Arrays and objects nested deeper than MAX_NESTING are a ParseException.
#include "h/json/json_elements.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <istream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace json {

class Reader {
public:
    struct Location {
        int line = 1;            // from 1
        int column = 1;          // from 1, in bytes
        std::size_t offset = 0;  // byte offset from the start of the text
    };

    class JSON_PUBLIC_TYPE ScanException : public Exception {
    public:
        ScanException(const std::string& message, const Location& where) : Exception(message), m_location(where) {}
        const Location& location() const { return m_location; }

    private:
        Location m_location;
    };

    class JSON_PUBLIC_TYPE ParseException : public Exception {
    public:
        ParseException(const std::string& message, const Location& where) : Exception(message), m_location(where) {}
        const Location& location() const { return m_location; }

    private:
        Location m_location;
    };

    // Reading into a typed element when the text holds another kind is
    // "Bad cast". The target is changed only when the read succeeds.
    static void Read(UnknownElement& element, std::istream& in) { element = read_element(in); }
    static void Read(Object& object, std::istream& in) { read_typed(object, in); }
    static void Read(Array& array, std::istream& in) { read_typed(array, in); }
    static void Read(Number& number, std::istream& in) { read_typed(number, in); }
    static void Read(String& string, std::istream& in) { read_typed(string, in); }
    static void Read(Boolean& boolean, std::istream& in) { read_typed(boolean, in); }
    static void Read(Null& null, std::istream& in) { read_typed(null, in); }

private:
    template <typename KIND>
    static void read_typed(KIND& target, std::istream& in)
    {
        UnknownElement element = read_element(in);
        static_cast<void>(static_cast<const KIND&>(std::as_const(element)));  // "Bad cast" on another kind
        target = std::move(static_cast<KIND&>(element));
    }

    // The text handed to the parser: raw control bytes inside strings become
    // \u00XX escapes, whose offsets map positions back to the given text.
    struct PREPARED_TEXT {
        std::string text;
        std::vector<std::size_t> escape_starts;
    };

    // Walks the prepared text for the parser and remembers how far it got, so
    // that faults found by the builder can name their place.
    class TRACKING_ITERATOR {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        TRACKING_ITERATOR(const char* at, const char** furthest) : m_at(at), m_furthest(furthest) {}
        reference operator*() const { return *m_at; }
        TRACKING_ITERATOR& operator++()
        {
            ++m_at;
            if (m_at > *m_furthest) *m_furthest = m_at;
            return *this;
        }
        TRACKING_ITERATOR operator++(int)
        {
            TRACKING_ITERATOR before = *this;
            ++*this;
            return before;
        }
        bool operator==(const TRACKING_ITERATOR& other) const { return m_at == other.m_at; }
        bool operator!=(const TRACKING_ITERATOR& other) const { return m_at != other.m_at; }

    private:
        const char* m_at;
        const char** m_furthest;
    };

    class BUILDER;

    static PREPARED_TEXT prepare(const std::string& given);
    static Location locate(const std::string& given, const PREPARED_TEXT& prepared, std::size_t position);
    static UnknownElement read_element(std::istream& in);
};

// Builds the element tree from the events of the nlohmann parser.
class Reader::BUILDER : public nlohmann::json_sax<nlohmann::ordered_json> {
public:
    BUILDER(const std::string& given, const PREPARED_TEXT& prepared, const char* const* furthest)
        : m_given(given), m_prepared(prepared), m_furthest(furthest)
    {
    }

    bool null() override { return add(Null()); }
    bool boolean(bool value) override { return add(Boolean(value)); }
    bool number_integer(number_integer_t value) override { return add(Number(static_cast<double>(value))); }
    bool number_unsigned(number_unsigned_t value) override { return add(Number(static_cast<double>(value))); }
    bool number_float(number_float_t value, const string_t&) override { return add(Number(value)); }
    bool string(string_t& value) override { return add(String(std::move(value))); }
    bool binary(binary_t&) override { return false; }  // the text parser never reports binary values

    bool start_object(std::size_t) override
    {
        check_nesting();
        Object& object = place(Object());
        m_open.push_back({&object, nullptr, {}});
        return true;
    }
    bool key(string_t& name) override
    {
        OPEN& open = m_open.back();
        if (!open.names.insert(name).second)
            throw ParseException("duplicate member name: " + name, last_read());
        m_key = std::move(name);
        return true;
    }
    bool end_object() override
    {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override
    {
        check_nesting();
        Array& array = place(Array());
        m_open.push_back({nullptr, &array, {}});
        return true;
    }
    bool end_array() override
    {
        m_open.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        // Drop nlohmann's "[json.exception.parse_error.101] parse error at
        // line 1, column 2: " prefix; the location is reported on its own.
        std::string message = error.what();
        std::size_t text_start = message.find("syntax error");
        if (text_start == std::string::npos && message.rfind("[json.exception.", 0) == 0) {
            text_start = message.find("] ");
            if (text_start != std::string::npos) text_start += 2;
        }
        if (text_start != std::string::npos) message.erase(0, text_start);
        Location where = locate(m_given, m_prepared, position > 0 ? position - 1 : 0);
        // The lexer's own faults (bad literal, string or number) are scan
        // errors; a token the grammar does not allow is a parse error.
        if (message.find(" - unexpected ") != std::string::npos) throw ParseException(message, where);
        throw ScanException(message, where);
    }

    UnknownElement take_root() { return std::move(m_root); }

private:
    struct OPEN {
        Object* object;  // exactly one of the two is set
        Array* array;
        std::unordered_set<std::string> names;  // of the object's members so far
    };

    // Where the byte read last stands in the given text.
    Location last_read() const
    {
        std::size_t read = static_cast<std::size_t>(*m_furthest - m_prepared.text.data());
        return locate(m_given, m_prepared, read > 0 ? read - 1 : 0);
    }
    void check_nesting() const
    {
        if (m_open.size() >= MAX_NESTING)
            throw ParseException("arrays and objects nest deeper than " + std::to_string(MAX_NESTING) + " levels",
                                 last_read());
    }

    // Puts a new element into the innermost open container, or makes it the
    // root, and returns it as the kind it holds.
    template <typename KIND>
    KIND& place(KIND&& value)
    {
        UnknownElement* slot = &m_root;
        if (!m_open.empty()) {
            OPEN& open = m_open.back();
            if (open.object) {
                open.object->m_members.emplace_back(std::move(m_key));
                slot = &open.object->m_members.back().element;
            } else {
                open.array->m_elements.emplace_back();
                slot = &open.array->m_elements.back();
            }
        }
        *slot = UnknownElement(std::move(value));
        return static_cast<KIND&>(*slot);
    }
    template <typename KIND>
    bool add(KIND&& value)
    {
        place(std::move(value));
        return true;
    }

    const std::string& m_given;
    const PREPARED_TEXT& m_prepared;
    const char* const* m_furthest;
    UnknownElement m_root;
    std::vector<OPEN> m_open;  // open containers, innermost last
    std::string m_key;
};

inline Reader::PREPARED_TEXT Reader::prepare(const std::string& given)
{
    static const char hex[] = "0123456789abcdef";
    PREPARED_TEXT prepared;
    bool in_string = false;
    bool escaped = false;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(given[i]);
        if (!in_string) {
            in_string = byte == '"';
        } else if (escaped) {
            escaped = false;
        } else if (byte == '\\') {
            escaped = true;
        } else if (byte == '"') {
            in_string = false;
        } else if (byte < 0x20) {
            prepared.text.append(given, copied, i - copied);
            prepared.escape_starts.push_back(prepared.text.size());
            prepared.text += "\\u00";
            prepared.text += hex[byte >> 4];
            prepared.text += hex[byte & 15];
            copied = i + 1;
        }
    }
    if (prepared.escape_starts.empty()) {
        prepared.text = given;
    } else {
        prepared.text.append(given, copied, std::string::npos);
    }
    return prepared;
}

inline Reader::Location Reader::locate(const std::string& given, const PREPARED_TEXT& prepared, std::size_t position)
{
    // Every inserted escape is six bytes in place of one given byte.
    std::size_t offset = position;
    for (std::size_t start : prepared.escape_starts) {
        if (start > position) break;
        if (position < start + 6) {
            offset = start - (position - offset);
            break;
        }
        offset -= 5;
    }
    if (offset > given.size()) offset = given.size();
    Location where;
    where.offset = offset;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (given[i] == '\n') {
            ++where.line;
            line_start = i + 1;
        }
    }
    where.column = static_cast<int>(offset - line_start) + 1;
    return where;
}

inline UnknownElement Reader::read_element(std::istream& in)
{
    std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PREPARED_TEXT prepared = prepare(given);
    const char* begin = prepared.text.data();
    const char* furthest = begin;
    BUILDER builder(given, prepared, &furthest);
    nlohmann::ordered_json::sax_parse(TRACKING_ITERATOR(begin, &furthest),
                                      TRACKING_ITERATOR(begin + prepared.text.size(), &furthest), &builder);
    return builder.take_root();
}

} // namespace json
