#pragma once
// Streaming JSON scanner over a read-only file mapping. Snapshot files are
// large, so nothing is copied: the scanner walks the mapped bytes and the
// caller drives it key by key. Every syntax fault is an internal error that
// names the line; number conversions raise boost::bad_lexical_cast. A string
// longer than VELTRIM_MAX_NAME_BYTES as written is a fault, whether it is
// read or skipped, found without looking further than the bound.
#include "h/veltrim_name_limit.h"
#include "vrl/dax/dax_export.h"

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace json {
class UnknownElement;
}

// The whole file mapped read-only. A file that cannot be opened or mapped
// (missing, unreadable, empty) leaves the region empty: size 0.
class DAX_EXPORT JSON_MAPPED_FILE {
public:
    explicit JSON_MAPPED_FILE(const std::string& path);
    ~JSON_MAPPED_FILE();
    JSON_MAPPED_FILE(const JSON_MAPPED_FILE&) = delete;
    JSON_MAPPED_FILE& operator=(const JSON_MAPPED_FILE&) = delete;

    std::size_t get_size() const { return m_mapped_region.get_size(); }
    const char* begin() const { return static_cast<const char*>(m_mapped_region.get_address()); }
    const char* end() const { return begin() + get_size(); }

private:
    boost::interprocess::file_mapping m_file_mapping;
    boost::interprocess::mapped_region m_mapped_region;
};

class DAX_EXPORT JSON_PARSER {
public:
    JSON_PARSER(const char* begin, const char* end) : m_pos(begin), m_end(end), m_line(1) {}

    // The next byte, -1 at the end; nothing is taken.
    int peek() const { return m_pos < m_end ? static_cast<unsigned char>(*m_pos) : -1; }
    // Takes the next byte; there must be one.
    char get()
    {
        if (m_pos >= m_end) past_end_error();
        return *m_pos++;
    }

    void skip_whitespace() { m_pos = pass_whitespace(m_pos, m_end, m_line); }
    void expect(char expected)
    {
        if (m_pos < m_end && *m_pos == expected) {
            ++m_pos;
            return;
        }
        expect_failed(expected);
    }
    void expect_word(const char* word);

    void read_string(std::string& value);
    void skip_string();
    std::string read_number_text();
    std::uint16_t read_uint16();
    std::uint32_t read_uint32();
    std::int32_t read_int();
    bool read_bool();

    void skip_value();
    void skip_array();
    void skip_object();

    // Parses the next value into a document element (json::Reader faults
    // propagate as json::Exception).
    void read_document_value(json::UnknownElement& value);

    std::int32_t get_line() const { return m_line; }
    const char* get_position() const { return m_pos; }

private:
    friend class JSON_OBJECT_READER;
    friend class JSON_ARRAY_READER;

    // The first byte at or after p that is not whitespace (blank, tab,
    // newline, vertical tab, form feed, return), or end; every newline passed
    // is added to line.
    static const char* pass_whitespace(const char* p, const char* end, std::int32_t& line)
    {
        while (p < end) {
            unsigned char byte = static_cast<unsigned char>(*p);
            if (byte != ' ') {
                if (byte < 9 || byte > 13) break;
                line += byte == '\n';
            }
            ++p;
        }
        return p;
    }
    [[noreturn]] static void past_end_error();
    // Raises the fault of expect(): the byte at the position is not the
    // expected one, or there is none.
    [[noreturn]] void expect_failed(char expected);
    // Skips a value, or the rest of an array or object whose opening bracket
    // ('[' or '{') has just been taken, in one loop over the bytes.
    void skip_nested(char opened);
    void skip_number();
    void skip_digits();
    char read_escape();
    // Where the scan of a string whose first byte is at start stops: one
    // byte past the longest string allowed, or the end.
    const char* string_bound(const char* start) const
    {
        return static_cast<std::size_t>(m_end - start) > VELTRIM_MAX_NAME_BYTES ? start + VELTRIM_MAX_NAME_BYTES + 1
                                                                                : m_end;
    }
    // Raises the fault of a string, begun at start, that passes the bound
    // at the position.
    [[noreturn]] void too_long_error(const char* start) const;
    // Raises "line <current line>: <what>".
    [[noreturn]] void line_error(const char* what) const;

    const char* m_pos;
    const char* m_end;
    std::int32_t m_line;
    int m_outer_levels = 0;  // scopes held open by the outer calls of skip_nested
};

// Walks the members of one object. Construction takes the opening brace and
// the first keyword; after the caller has read or skipped the member's value,
// next() moves to the following member or takes the closing brace.
class DAX_EXPORT JSON_OBJECT_READER {
public:
    explicit JSON_OBJECT_READER(JSON_PARSER& parser);

    const std::string& keyword() const { return m_keyword; }
    void next();
    bool done() const { return m_done; }

private:
    void read_keyword();

    JSON_PARSER* m_parser;
    std::string m_keyword;
    bool m_done;
};

// Walks the elements of one array. The caller takes the opening bracket (and
// an immediate closing one for an empty array); after each element next()
// takes the comma or the closing bracket.
class DAX_EXPORT JSON_ARRAY_READER {
public:
    explicit JSON_ARRAY_READER(JSON_PARSER& parser) : m_parser(&parser), m_done(false) {}

    void next();
    bool done() const { return m_done; }

private:
    JSON_PARSER* m_parser;
    bool m_done;
};
