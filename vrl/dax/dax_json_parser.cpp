#include "vrl/dax/dax_json_parser.h"

#include "h/json/json_reader.h"
#include "vrl/dax/dax_debug.h"

#include <boost/lexical_cast.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <typeinfo>

namespace {

const char* const SOURCE = "vrl/dax/dax_json_parser";
const std::size_t MESSAGE_SIZE = 4096;

bool is_digit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// Blank and tab, newline, vertical tab, form feed, return.
bool is_whitespace(unsigned char byte)
{
    return byte == ' ' || (byte >= 9 && byte <= 13);
}

// Conversion of a number text to an integer type. A leading minus is refused
// for unsigned targets, which the conversion itself would wrap around.
template <typename TARGET>
TARGET convert_number(const std::string& text)
{
    if constexpr (std::is_unsigned_v<TARGET>) {
        if (!text.empty() && text[0] == '-') throw boost::bad_lexical_cast(typeid(std::string), typeid(TARGET));
    }
    return boost::lexical_cast<TARGET>(text);
}

} // namespace

// ---- JSON_MAPPED_FILE ----

JSON_MAPPED_FILE::JSON_MAPPED_FILE(const std::string& path)
{
    using namespace boost::interprocess;
    try {
        file_mapping mapping(path.c_str(), read_only);
        mapped_region region(mapping, read_only);
        m_file_mapping.swap(mapping);
        m_mapped_region.swap(region);
    } catch (const std::exception&) {
        // Missing, unreadable or empty: the region stays empty.
    }
}

JSON_MAPPED_FILE::~JSON_MAPPED_FILE() = default;

// ---- JSON_PARSER ----

void JSON_PARSER::past_end_error()
{
    DAX_INTERNAL_ERROR("m_pos <= m_end", SOURCE);
}

void JSON_PARSER::line_error(const char* format) const
{
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof(message), format, static_cast<int>(m_line));
    DAX_INTERNAL_ERROR(message, SOURCE);
}

void JSON_PARSER::skip_whitespace()
{
    while (m_pos < m_end && is_whitespace(static_cast<unsigned char>(*m_pos))) {
        if (*m_pos == '\n') ++m_line;
        ++m_pos;
    }
}

void JSON_PARSER::expect(char expected)
{
    char found = get();
    if (found != expected) {
        char message[MESSAGE_SIZE];
        std::snprintf(message, sizeof(message), "line %d: Expected '%c', got '%c'", static_cast<int>(m_line), expected,
                      found);
        DAX_INTERNAL_ERROR(message, SOURCE);
    }
}

void JSON_PARSER::expect_word(const char* word)
{
    for (; *word; ++word) expect(*word);
}

char JSON_PARSER::read_escape()
{
    char code = get();
    switch (code) {
    case '"':
    case '/':
    case '\\':
        return code;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'u':
        line_error("line %d: parse error, unicode characters unsupported");
    default:
        line_error("line %d: parse error, unsupported escape sequence");
    }
}

void JSON_PARSER::read_string(std::string& value)
{
    value.clear();
    expect('"');
    for (;;) {
        const char* run = m_pos;
        while (m_pos < m_end && *m_pos != '"' && *m_pos != '\\') ++m_pos;
        value.append(run, m_pos);
        if (get() == '"') return;
        value.push_back(read_escape());
    }
}

void JSON_PARSER::skip_string()
{
    expect('"');
    for (;;) {
        while (m_pos < m_end && *m_pos != '"' && *m_pos != '\\') ++m_pos;
        if (get() == '"') return;
        read_escape();
    }
}

void JSON_PARSER::skip_digits()
{
    if (!is_digit(peek())) line_error("line %d: parse error, expected digit");
    while (is_digit(peek())) ++m_pos;
}

// Optional minus, then a single 0 or digits, then an optional fraction and an
// optional exponent.
void JSON_PARSER::skip_number()
{
    if (peek() == '-') ++m_pos;
    if (peek() == '0') {
        ++m_pos;
    } else {
        skip_digits();
    }
    if (peek() == '.') {
        ++m_pos;
        skip_digits();
    }
    if (peek() == 'e' || peek() == 'E') {
        ++m_pos;
        if (peek() == '+' || peek() == '-') ++m_pos;
        skip_digits();
    }
}

std::string JSON_PARSER::read_number_text()
{
    const char* start = m_pos;
    skip_number();
    return std::string(start, m_pos);
}

std::uint16_t JSON_PARSER::read_uint16()
{
    return convert_number<std::uint16_t>(read_number_text());
}

std::uint32_t JSON_PARSER::read_uint32()
{
    return convert_number<std::uint32_t>(read_number_text());
}

std::int32_t JSON_PARSER::read_int()
{
    return convert_number<std::int32_t>(read_number_text());
}

bool JSON_PARSER::read_bool()
{
    switch (peek()) {
    case 'f':
        expect_word("false");
        return false;
    case 't':
        expect_word("true");
        return true;
    default:
        DAX_INTERNAL_ERROR("parse error, expecting 'true' or 'false'", SOURCE);
    }
}

void JSON_PARSER::skip_value()
{
    int next = peek();
    if (next == '"') {
        skip_string();
    } else if (next == '-' || is_digit(next)) {
        skip_number();
    } else if (next == '[') {
        skip_array();
    } else if (next == '{') {
        skip_object();
    } else if (next == 'f') {
        expect_word("false");
    } else if (next == 'n') {
        expect_word("null");
    } else if (next == 't') {
        expect_word("true");
    } else {
        DAX_INTERNAL_ERROR("parse error, expecting value", SOURCE);
    }
}

// A comma right before the closing bracket is taken.
void JSON_PARSER::skip_array()
{
    skip_whitespace();
    expect('[');
    skip_whitespace();
    if (peek() == ']') {
        ++m_pos;
        return;
    }
    for (;;) {
        skip_value();
        skip_whitespace();
        if (peek() != ',') break;
        ++m_pos;
        skip_whitespace();
        if (peek() == ']') {
            ++m_pos;
            return;
        }
    }
    expect(']');
}

// A comma right before the closing brace is taken.
void JSON_PARSER::skip_object()
{
    skip_whitespace();
    expect('{');
    for (;;) {
        skip_whitespace();
        int next = peek();
        if (next == '}') {
            ++m_pos;
            return;
        }
        if (next != '"') DAX_INTERNAL_ERROR("parse error, expecting '\"' or '}'", SOURCE);
        skip_string();
        skip_whitespace();
        expect(':');
        skip_whitespace();
        skip_value();
        skip_whitespace();
        if (peek() != ',') break;
        ++m_pos;
    }
    expect('}');
}

void JSON_PARSER::read_document_value(json::UnknownElement& value)
{
    const char* start = m_pos;
    skip_value();
    std::istringstream text(std::string(start, m_pos));
    value = json::Null();
    json::Reader::Read(value, text);
}

// ---- JSON_OBJECT_READER ----

JSON_OBJECT_READER::JSON_OBJECT_READER(JSON_PARSER& parser) : m_parser(&parser), m_done(false)
{
    m_parser->skip_whitespace();
    m_parser->expect('{');
    m_parser->skip_whitespace();
    if (m_parser->peek() == '}') {
        m_parser->get();
        m_done = true;
    } else {
        read_keyword();
    }
}

void JSON_OBJECT_READER::read_keyword()
{
    m_parser->read_string(m_keyword);
    m_parser->skip_whitespace();
    m_parser->expect(':');
    m_parser->skip_whitespace();
}

void JSON_OBJECT_READER::next()
{
    m_parser->skip_whitespace();
    int found = m_parser->peek();
    if (found == ',') {
        m_parser->get();
        m_parser->skip_whitespace();
        read_keyword();
    } else if (found == '}') {
        m_parser->get();
        m_done = true;
    } else {
        m_parser->line_error("line %d: parse error, expecting ',' or '}'");
    }
}

// ---- JSON_ARRAY_READER ----

void JSON_ARRAY_READER::next()
{
    m_parser->skip_whitespace();
    int found = m_parser->peek();
    if (found == ',') {
        m_parser->get();
        m_parser->skip_whitespace();
    } else if (found == ']') {
        m_parser->get();
        m_done = true;
    } else {
        m_parser->line_error("line %d: parse error, expecting ',' or ']'");
    }
}
