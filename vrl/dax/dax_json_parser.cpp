#include "vrl/dax/dax_json_parser.h"

#include "kfm_fio/fio_atomic_file.h"
#include "h/json/json_reader.h"
#include "vrl/dax/dax_debug.h"

#include <boost/lexical_cast.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <type_traits>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char* const SOURCE = "vrl/dax/dax_json_parser";
const std::size_t MESSAGE_SIZE = 4096;

bool is_digit(int byte)
{
    return byte >= '0' && byte <= '9';
}

// The first double quote or backslash at or after p, or end. Sixteen bytes at
// a time while that many remain; no byte at or past end is read.
inline const char* find_quote_or_backslash(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
        if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\') ++p;
    return p;
}

// Past the closing quote of the string whose opening quote is at p; nullptr
// when the string holds an escape, is not closed or is too long (the slow
// path handles all three).
inline const char* pass_plain_string(const char* p, const char* end)
{
    if (static_cast<std::size_t>(end - p) > VELTRIM_MAX_NAME_BYTES + 1) end = p + 1 + VELTRIM_MAX_NAME_BYTES + 1;
    const char* stop = find_quote_or_backslash(p + 1, end);
    return stop < end && *stop == '"' ? stop + 1 : nullptr;
}

// Past the integer at p (a minus or a digit); nullptr when the number has a
// fraction or an exponent or is malformed (the slow path handles those).
inline const char* pass_plain_integer(const char* p, const char* end)
{
    if (*p == '-' && (++p == end || !is_digit(*p))) return nullptr;
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && is_digit(*p)) ++p;
    }
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return nullptr;
    return p;
}

inline bool starts_with(const char* p, const char* end, const char* word, std::size_t size)
{
    return static_cast<std::size_t>(end - p) >= size && std::memcmp(p, word, size) == 0;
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
    // A folder or a FIFO (whose open would wait for a writer) is no file to
    // map: the region stays empty.
    if (!fio_not_a_regular_file(path).empty()) return;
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

void JSON_PARSER::line_error(const char* what) const
{
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof(message), "line %d: %s", static_cast<int>(m_line), what);
    DAX_INTERNAL_ERROR(message, SOURCE);
}

void JSON_PARSER::expect_failed(char expected)
{
    char found = get();
    char message[MESSAGE_SIZE];
    std::snprintf(message, sizeof(message), "line %d: Expected '%c', got '%c'", static_cast<int>(m_line), expected, found);
    DAX_INTERNAL_ERROR(message, SOURCE);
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
        line_error("parse error, unicode characters unsupported");
    default:
        line_error("parse error, unsupported escape sequence");
    }
}

void JSON_PARSER::too_long_error(const char* start) const
{
    char line[32];
    std::snprintf(line, sizeof(line), "line %d: ", static_cast<int>(m_line));
    DAX_INTERNAL_ERROR(line + veltrim_name_too_long_message(std::string_view(start, m_pos - start)), SOURCE);
}

void JSON_PARSER::read_string(std::string& value)
{
    value.clear();
    expect('"');
    const char* const start = m_pos;
    for (;;) {
        const char* run = m_pos;
        m_pos = find_quote_or_backslash(m_pos, string_bound(start));
        if (static_cast<std::size_t>(m_pos - start) > VELTRIM_MAX_NAME_BYTES) too_long_error(start);
        value.append(run, m_pos);
        if (get() == '"') return;
        value.push_back(read_escape());
    }
}

void JSON_PARSER::skip_string()
{
    expect('"');
    const char* const start = m_pos;
    for (;;) {
        m_pos = find_quote_or_backslash(m_pos, string_bound(start));
        if (static_cast<std::size_t>(m_pos - start) > VELTRIM_MAX_NAME_BYTES) too_long_error(start);
        if (get() == '"') return;
        read_escape();
    }
}

void JSON_PARSER::skip_digits()
{
    if (!is_digit(peek())) line_error("parse error, expected digit");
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
    skip_nested(0);
}

// A comma right before the closing bracket is taken.
void JSON_PARSER::skip_array()
{
    skip_whitespace();
    expect('[');
    skip_nested('[');
}

// A comma right before the closing brace is taken.
void JSON_PARSER::skip_object()
{
    skip_whitespace();
    expect('{');
    skip_nested('{');
}

// The open scopes are kept as bits, the innermost lowest (set for an object),
// so skipping allocates nothing; scopes nested deeper than the bits hold are
// skipped by a nested call. Plain strings and integers are passed inline; an
// escape, a fraction, an exponent and every fault go to the member functions,
// which also raise the faults with the position and line in place.
void JSON_PARSER::skip_nested(char opened)
{
    const int MAX_DEPTH = 64;
    const char* p = m_pos;
    const char* const end = m_end;
    std::int32_t line = m_line;
    std::uint64_t scopes = 0;
    int depth = 0;
    const char* next = nullptr;

    if (opened == '[') {
        depth = 1;
        goto array_element;
    }
    if (opened == '{') {
        scopes = 1;
        depth = 1;
        goto object_member;
    }

value:
    if (p == end) {
        m_pos = p;
        m_line = line;
        DAX_INTERNAL_ERROR("parse error, expecting value", SOURCE);
    }
    switch (*p) {
    case '"':
        next = pass_plain_string(p, end);
        if (next) {
            p = next;
        } else {
            m_pos = p;
            m_line = line;
            skip_string();
            p = m_pos;
        }
        goto after_value;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        next = pass_plain_integer(p, end);
        if (next) {
            p = next;
        } else {
            m_pos = p;
            m_line = line;
            skip_number();
            p = m_pos;
        }
        goto after_value;
    case '[':
    case '{':
        if (depth == MAX_DEPTH) {
            m_pos = p;
            m_line = line;
            if (m_outer_levels + depth >= static_cast<int>(json::MAX_NESTING))
                line_error("arrays and objects nest too deeply");
            m_outer_levels += depth;
            skip_nested(0);
            m_outer_levels -= depth;
            p = m_pos;
            line = m_line;
            goto after_value;
        }
        scopes = scopes << 1 | (*p == '{');
        ++depth;
        ++p;
        if (scopes & 1) goto object_member;
        goto array_element;
    case 'f':
        if (starts_with(p, end, "false", 5)) {
            p += 5;
            goto after_value;
        }
        m_pos = p;
        m_line = line;
        expect_word("false");
        p = m_pos;
        goto after_value;
    case 'n':
        if (starts_with(p, end, "null", 4)) {
            p += 4;
            goto after_value;
        }
        m_pos = p;
        m_line = line;
        expect_word("null");
        p = m_pos;
        goto after_value;
    case 't':
        if (starts_with(p, end, "true", 4)) {
            p += 4;
            goto after_value;
        }
        m_pos = p;
        m_line = line;
        expect_word("true");
        p = m_pos;
        goto after_value;
    default:
        m_pos = p;
        m_line = line;
        DAX_INTERNAL_ERROR("parse error, expecting value", SOURCE);
    }

// After "[" or ",": a "]" closes the array, anything else is an element.
array_element:
    p = pass_whitespace(p, end, line);
    if (p < end && *p == ']') {
        ++p;
        goto close_scope;
    }
    goto value;

// After "{" or ",": a "}" closes the object, a string starts a member.
object_member:
    p = pass_whitespace(p, end, line);
    if (p < end && *p == '}') {
        ++p;
        goto close_scope;
    }
    m_pos = p;
    m_line = line;
    if (p == end || *p != '"') DAX_INTERNAL_ERROR("parse error, expecting '\"' or '}'", SOURCE);
    next = pass_plain_string(p, end);
    if (next) {
        p = next;
    } else {
        skip_string();
        p = m_pos;
    }
    p = pass_whitespace(p, end, line);
    if (p == end || *p != ':') {
        m_pos = p;
        m_line = line;
        expect_failed(':');
    }
    p = pass_whitespace(p + 1, end, line);
    goto value;

close_scope:
    scopes >>= 1;
    --depth;

after_value:
    if (depth == 0) {
        m_pos = p;
        m_line = line;
        return;
    }
    p = pass_whitespace(p, end, line);
    if (p < end && *p == ',') {
        ++p;
        if (scopes & 1) goto object_member;
        goto array_element;
    }
    if (p < end && *p == ((scopes & 1) ? '}' : ']')) {
        ++p;
        goto close_scope;
    }
    m_pos = p;
    m_line = line;
    expect_failed((scopes & 1) ? '}' : ']');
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
        m_parser->line_error("parse error, expecting ',' or '}'");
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
        m_parser->line_error("parse error, expecting ',' or ']'");
    }
}
