#pragma once
// The one line-tracking JSON reader under every JSON file we read. It runs
// the nlohmann parser over a text in memory or over a stream (read in blocks,
// so that a large file never sits in memory as a whole) and hands each value
// to a handler as an event, together with where the reader stands: how many
// bytes it has consumed and on which line the last byte and the last byte
// that is not white space stood. Handlers build what they need (the document
// model, a device description, a design's value tree) and pick the line
// their messages name.
//
// The reader bounds the nesting of arrays and objects (MAX_NESTING) and
// notices a member name given twice in one object; it asks the handler for
// the exception to throw in both cases, so that each format keeps its texts.
// A string or member name longer than VELTRIM_MAX_NAME_BYTES (as written,
// between its quotes) is cut off where it passes the bound, before the parser
// holds more of it, and reported as a syntax error whose message quotes its
// start.
//
// A HANDLER has these members (each may throw; the text of a string or key
// may be moved from):
//   void null(); void boolean(bool); void integer(std::int64_t);
//   void unsigned_integer(std::uint64_t); void floating(double);
//   void string(std::string&); void key(std::string&);
//   void start_object(); void end_object(); void start_array(); void end_array();
//   [[noreturn]] void too_deep();
//   [[noreturn]] void duplicate_key(const std::string& name);
//   [[noreturn]] void syntax_error(const json::SyntaxError& error);
#include "h/json/json_elements.h"
#include "h/veltrim_name_limit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace json {

// How far the reader has come.
struct ReadProgress {
    std::size_t consumed = 0;  // bytes handed to the parser
    int newlines = 0;          // '\n' among them
    char last = 0;             // the last of them
    int token_line = 1;        // line of the last byte looked at that is not white space

    // The line of the next byte.
    int next_line() const { return newlines + 1; }
    // The line of the last byte consumed; a newline belongs to the line it ends.
    int last_line() const { return last == '\n' ? newlines : newlines + 1; }
};

// A fault of the text: the parser's reason without its own prefix and
// position ("syntax error while parsing value - ..."), and the number of
// bytes read when it was found (the offending byte included).
struct SyntaxError {
    std::string message;
    std::size_t position = 0;
    // A token the grammar does not allow here, rather than a malformed token.
    bool unexpected_token() const { return message.find(" - unexpected ") != std::string::npos; }
};

namespace detail {

// The bytes of the text, in one block (a text in memory) or in blocks read
// from a stream, counting what has been consumed.
class ByteSource {
public:
    explicit ByteSource(std::string_view text) : m_at(text.data()), m_end(text.data() + text.size()) {}
    explicit ByteSource(std::streambuf& stream) : m_stream(&stream), m_block(BLOCK)
    {
        refill();
    }

    bool at_end() const { return m_at == m_end; }
    char peek()
    {
        const char c = *m_at;
        if (!is_space(c)) progress.token_line = progress.newlines + 1;
        return c;
    }
    void advance()
    {
        const char c = *m_at++;
        ++progress.consumed;
        progress.last = c;
        if (c == '\n') ++progress.newlines;
        follow_strings(c);
        if (m_at == m_end && m_stream != nullptr) refill();
    }

    // A string has passed VELTRIM_MAX_NAME_BYTES; the source has ended there.
    bool string_too_long() const { return m_too_long; }

    ReadProgress progress;

private:
    static constexpr std::size_t BLOCK = 1 << 16;
    static bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    // Counts the bytes of the string being read; past the bound the source
    // ends at once, so that the parser stops with the string unclosed. Out
    // of strings a quote opens one; the parser refuses the text at the first
    // byte where this would go wrong.
    void follow_strings(char c)
    {
        if (!m_in_string) {
            if (c == '"') {
                m_in_string = true;
                m_string_bytes = 0;
            }
            return;
        }
        if (m_escaped) {
            m_escaped = false;
        } else if (c == '\\') {
            m_escaped = true;
        } else if (c == '"') {
            m_in_string = false;
            return;
        }
        if (++m_string_bytes > VELTRIM_MAX_NAME_BYTES) {
            m_too_long = true;
            m_end = m_at;
            m_stream = nullptr;
        }
    }
    void refill()
    {
        const std::streamsize got = m_stream->sgetn(m_block.data(), static_cast<std::streamsize>(m_block.size()));
        m_at = m_block.data();
        m_end = m_at + (got > 0 ? got : 0);
    }

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::streambuf* m_stream = nullptr;
    std::vector<char> m_block;
    std::size_t m_string_bytes = 0;
    bool m_in_string = false;
    bool m_escaped = false;
    bool m_too_long = false;
};

class SourceIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    SourceIterator() = default;
    explicit SourceIterator(ByteSource* source) : m_source(source) {}
    char operator*() const { return m_source->peek(); }
    SourceIterator& operator++()
    {
        m_source->advance();
        return *this;
    }
    SourceIterator operator++(int)
    {
        SourceIterator before = *this;
        ++*this;
        return before;
    }
    bool at_end() const { return m_source == nullptr || m_source->at_end(); }
    friend bool operator==(const SourceIterator& a, const SourceIterator& b) { return a.at_end() == b.at_end(); }
    friend bool operator!=(const SourceIterator& a, const SourceIterator& b) { return !(a == b); }

private:
    ByteSource* m_source = nullptr;
};

// "[json.exception.parse_error.101] parse error at line 2, column 3: syntax
// error ..." -> "syntax error ...".
inline std::string plain_parse_message(const std::string& what)
{
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    const std::size_t bracket = what.find("] ");
    if (what.rfind("[json.exception.", 0) == 0 && bracket != std::string::npos) return what.substr(bracket + 2);
    return what;
}

// Names the duplicate check below has compared or looked up on this
// thread: tests read it to see how the check's cost grows.
inline thread_local std::uint64_t t_member_name_checks = 0;

// The names of one open object's members so far: a short list, then a set.
class MemberNames {
public:
    // False when the name is there already.
    bool insert(const std::string& name)
    {
        if (!m_set.empty()) {
            ++t_member_name_checks;
            return m_set.insert(name).second;
        }
        t_member_name_checks += m_list.size() + 1;
        if (std::find(m_list.begin(), m_list.end(), name) != m_list.end()) return false;
        if (m_list.size() < SHORT) {
            m_list.push_back(name);
        } else {
            m_set.insert(m_list.begin(), m_list.end());
            m_set.insert(name);
            m_list.clear();
        }
        return true;
    }

    void clear()
    {
        m_list.clear();
        if (!m_set.empty()) m_set.clear();
    }

private:
    static constexpr std::size_t SHORT = 16;
    std::vector<std::string> m_list;
    std::unordered_set<std::string> m_set;
};

template <typename HANDLER>
class SaxAdapter {
public:
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using string_t = std::string;
    using binary_t = nlohmann::json::binary_t;

    SaxAdapter(HANDLER& handler, const ByteSource& source) : m_handler(handler), m_source(source) {}

    bool null() { return m_handler.null(), true; }
    bool boolean(bool value) { return m_handler.boolean(value), true; }
    bool number_integer(number_integer_t value) { return m_handler.integer(value), true; }
    bool number_unsigned(number_unsigned_t value) { return m_handler.unsigned_integer(value), true; }
    bool number_float(number_float_t value, const string_t&) { return m_handler.floating(value), true; }
    bool string(string_t& value) { return m_handler.string(value), true; }
    bool binary(binary_t&) { return false; }  // the text parser never reports binary values

    bool start_object(std::size_t)
    {
        open();
        if (m_names.size() < m_depth) m_names.resize(m_depth);
        m_names[m_depth - 1].clear();
        m_handler.start_object();
        return true;
    }
    bool key(string_t& name)
    {
        if (!m_names[m_depth - 1].insert(name)) m_handler.duplicate_key(name);
        m_handler.key(name);
        return true;
    }
    bool end_object()
    {
        --m_depth;
        m_handler.end_object();
        return true;
    }
    bool start_array(std::size_t)
    {
        open();
        m_handler.start_array();
        return true;
    }
    bool end_array()
    {
        --m_depth;
        m_handler.end_array();
        return true;
    }

    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& error)
    {
        if (m_source.string_too_long()) {
            // The token read so far: the string from its opening quote.
            std::string_view start(last_token);
            if (!start.empty() && start.front() == '"') start.remove_prefix(1);
            m_handler.syntax_error(SyntaxError{veltrim_name_too_long_message(start), position});
        }
        m_handler.syntax_error(SyntaxError{plain_parse_message(error.what()), position});
        return false;
    }

private:
    void open()
    {
        if (m_depth >= MAX_NESTING) m_handler.too_deep();
        ++m_depth;
    }

    HANDLER& m_handler;
    const ByteSource& m_source;
    std::size_t m_depth = 0;
    std::vector<MemberNames> m_names;  // by depth; valid for open objects
};

template <typename HANDLER>
void run(ByteSource& source, HANDLER& handler)
{
    SaxAdapter<HANDLER> adapter(handler, source);
    nlohmann::json::sax_parse(SourceIterator(&source), SourceIterator(), &adapter);
}

// Passes a handler the events of a second read of a text, but only from
// the one after the first SKIP on, each with the progress of that read.
template <typename HANDLER>
class ResumingHandler {
public:
    ResumingHandler(HANDLER& handler, ReadProgress& shown, const ByteSource& source, std::size_t skip)
        : m_handler(handler), m_shown(shown), m_source(source), m_skip(skip)
    {
    }

    void null()
    {
        if (pass()) m_handler.null();
    }
    void boolean(bool value)
    {
        if (pass()) m_handler.boolean(value);
    }
    void integer(std::int64_t value)
    {
        if (pass()) m_handler.integer(value);
    }
    void unsigned_integer(std::uint64_t value)
    {
        if (pass()) m_handler.unsigned_integer(value);
    }
    void floating(double value)
    {
        if (pass()) m_handler.floating(value);
    }
    void string(std::string& value)
    {
        if (pass()) m_handler.string(value);
    }
    void key(std::string& value)
    {
        if (pass()) m_handler.key(value);
    }
    void start_object()
    {
        if (pass()) m_handler.start_object();
    }
    void end_object()
    {
        if (pass()) m_handler.end_object();
    }
    void start_array()
    {
        if (pass()) m_handler.start_array();
    }
    void end_array()
    {
        if (pass()) m_handler.end_array();
    }
    [[noreturn]] void too_deep()
    {
        m_shown = m_source.progress;
        m_handler.too_deep();
    }
    [[noreturn]] void duplicate_key(const std::string& name)
    {
        m_shown = m_source.progress;
        m_handler.duplicate_key(name);
    }
    [[noreturn]] void syntax_error(const SyntaxError& error)
    {
        m_shown = m_source.progress;
        m_handler.syntax_error(error);
    }

private:
    bool pass()
    {
        if (m_skip > 0) {
            --m_skip;
            return false;
        }
        m_shown = m_source.progress;
        return true;
    }

    HANDLER& m_handler;
    ReadProgress& m_shown;
    const ByteSource& m_source;
    std::size_t m_skip;
};

// Counts the events an adapter passes on, so that a second read can resume
// after them.
template <typename HANDLER>
class CountingHandler {
public:
    explicit CountingHandler(HANDLER& handler) : m_handler(handler) {}

    std::size_t count = 0;

    void null() { ++count, m_handler.null(); }
    void boolean(bool value) { ++count, m_handler.boolean(value); }
    void integer(std::int64_t value) { ++count, m_handler.integer(value); }
    void unsigned_integer(std::uint64_t value) { ++count, m_handler.unsigned_integer(value); }
    void floating(double value) { ++count, m_handler.floating(value); }
    void string(std::string& value) { ++count, m_handler.string(value); }
    void key(std::string& value) { ++count, m_handler.key(value); }
    void start_object() { ++count, m_handler.start_object(); }
    void end_object() { ++count, m_handler.end_object(); }
    void start_array() { ++count, m_handler.start_array(); }
    void end_array() { ++count, m_handler.end_array(); }
    [[noreturn]] void too_deep() { m_handler.too_deep(); }
    [[noreturn]] void duplicate_key(const std::string& name) { m_handler.duplicate_key(name); }
    [[noreturn]] void syntax_error(const SyntaxError& error) { m_handler.syntax_error(error); }

private:
    HANDLER& m_handler;
};

// A pull parser over a whole text in memory, for the plain texts that make
// up nearly every file: strings of printable ASCII without escapes, integers
// of up to 18 digits and numbers std::from_chars reads. It hands an adapter
// the events nlohmann's parser would, in the same order and with the same
// progress, and stops (false) at the first byte it does not take on: a fault
// of the text, or something it leaves to nlohmann's parser (an escape, a
// byte outside printable ASCII, a longer number, a byte order mark), which
// then reads the text again and resumes after the events already given.
template <typename ADAPTER>
class TextParser {
public:
    TextParser(std::string_view text, ReadProgress& progress, ADAPTER& adapter)
        : m_begin(text.data()), m_at(text.data()), m_end(text.data() + text.size()), m_progress(progress),
          m_adapter(adapter)
    {
    }

    // Called with the bytes read so far, about every RELEASE_STEP bytes, so
    // that the owner of a mapped text can let go of what lies behind.
    std::function<void(std::size_t)> release;
    static constexpr std::size_t RELEASE_STEP = std::size_t(1) << 20;

    bool run()
    {
        if (m_at != m_end && static_cast<unsigned char>(*m_at) == 0xEF) return false;
        std::vector<bool> arrays;  // the open containers, innermost last: true for an array
        skip_space();
        for (;;) {
            if (!value(arrays)) return false;
            // After a value: a separator, a closing bracket or the end.
            for (;;) {
                skip_space();
                if (arrays.empty()) return m_at == m_end;
                if (m_at == m_end) return false;
                const char c = *m_at;
                if (c == ',') {
                    ++m_at;
                    skip_space();
                    if (!arrays.back() && !key()) return false;
                    break;
                }
                if (c != (arrays.back() ? ']' : '}')) return false;
                ++m_at;
                mark(m_at, false);
                if (arrays.back()) m_adapter.end_array();
                else m_adapter.end_object();
                arrays.pop_back();
            }
        }
    }

private:
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_space()
    {
        for (; m_at != m_end; ++m_at) {
            const char c = *m_at;
            if (c == ' ' || c == '\t' || c == '\r') continue;
            if (c != '\n') break;
            ++m_newlines;
        }
        if (release && std::size_t(m_at - m_begin) >= m_released + RELEASE_STEP) {
            m_released = std::size_t(m_at - m_begin);
            release(m_released);
        }
    }

    // The progress as the other parser shows it once a token ending before
    // END has been read: the byte after a number (LOOKAHEAD) is read too.
    void mark(const char* end, bool lookahead)
    {
        lookahead = lookahead && end != m_end;
        m_progress.consumed = std::size_t(end - m_begin) + (lookahead ? 1 : 0);
        m_progress.newlines = m_newlines + (lookahead && *end == '\n' ? 1 : 0);
        m_progress.last = m_begin[m_progress.consumed - 1];
        m_progress.token_line = m_newlines + 1;
    }

    // A string at m_at into m_text; false unless it is plain.
    bool text()
    {
        if (m_at == m_end || *m_at != '"') return false;
        const char* start = m_at + 1;
        const char* p = start;
        while (p != m_end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
            ++p;
        }
        if (p == m_end || *p != '"' || std::size_t(p - start) > VELTRIM_MAX_NAME_BYTES) return false;
        m_text.assign(start, std::size_t(p - start));
        m_at = p + 1;
        mark(m_at, false);
        return true;
    }

    // A member name and its colon; the name is passed on before the colon
    // is looked for.
    bool key()
    {
        if (!text()) return false;
        m_adapter.key(m_text);
        skip_space();
        if (m_at == m_end || *m_at != ':') return false;
        ++m_at;
        skip_space();
        return true;
    }

    bool literal(std::string_view word)
    {
        if (std::size_t(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) return false;
        m_at += word.size();
        mark(m_at, false);
        return true;
    }

    bool number()
    {
        const char* p = m_at;
        const bool negative = *p == '-';
        if (negative) ++p;
        if (p == m_end || !is_digit(*p)) return false;
        const char* digits = p;
        if (*p == '0') ++p;
        else
            while (p != m_end && is_digit(*p)) ++p;
        const std::size_t whole = std::size_t(p - digits);
        bool integral = true;
        if (p != m_end && *p == '.') {
            integral = false;
            ++p;
            if (p == m_end || !is_digit(*p)) return false;
            while (p != m_end && is_digit(*p)) ++p;
        }
        if (p != m_end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p != m_end && (*p == '+' || *p == '-')) ++p;
            if (p == m_end || !is_digit(*p)) return false;
            while (p != m_end && is_digit(*p)) ++p;
        }
        if (integral) {
            if (whole > 18) return false;
            std::int64_t value = 0;
            for (const char* d = digits; d != p; ++d) value = value * 10 + (*d - '0');
            m_at = p;
            mark(p, true);
            if (negative) m_adapter.number_integer(-value);
            else m_adapter.number_unsigned(static_cast<std::uint64_t>(value));
            return true;
        }
        double value = 0.0;
        const std::from_chars_result r = std::from_chars(m_at, p, value);
        if (r.ec != std::errc() || r.ptr != p || !std::isfinite(value)) return false;
        m_at = p;
        mark(p, true);
        m_adapter.number_float(value, m_empty);
        return true;
    }

    // Opens the object or array at m_at; true when it is closed at once.
    bool open(bool array)
    {
        ++m_at;
        mark(m_at, false);
        if (array) m_adapter.start_array(std::size_t(-1));
        else m_adapter.start_object(std::size_t(-1));
        skip_space();
        if (m_at == m_end || *m_at != (array ? ']' : '}')) return false;
        ++m_at;
        mark(m_at, false);
        if (array) m_adapter.end_array();
        else m_adapter.end_object();
        return true;
    }

    // One value at m_at: a scalar is passed on whole, a container is opened
    // (and closed at once when empty).
    bool value(std::vector<bool>& arrays)
    {
        for (;;) {
            if (m_at == m_end) return false;
            switch (*m_at) {
            case '{':
                if (open(false)) return true;
                if (!key()) return false;
                arrays.push_back(false);
                continue;
            case '[':
                if (open(true)) return true;
                arrays.push_back(true);
                continue;
            case '"':
                if (!text()) return false;
                m_adapter.string(m_text);
                return true;
            case 't':
                if (!literal("true")) return false;
                m_adapter.boolean(true);
                return true;
            case 'f':
                if (!literal("false")) return false;
                m_adapter.boolean(false);
                return true;
            case 'n':
                if (!literal("null")) return false;
                m_adapter.null();
                return true;
            default:
                return number();
            }
        }
    }

    const char* m_begin;
    const char* m_at;
    const char* m_end;
    int m_newlines = 0;
    std::size_t m_released = 0;
    ReadProgress& m_progress;
    ADAPTER& m_adapter;
    std::string m_text;
    const std::string m_empty;
};

} // namespace detail

// The text of "arrays and objects nest deeper than 256 levels".
inline std::string too_deep_message()
{
    return "arrays and objects nest deeper than " + std::to_string(MAX_NESTING) + " levels";
}

// Reads one JSON value (nothing but white space may follow) from a text or
// a stream, and hands its events to a handler. The handler may follow
// progress() while it is told of each value, to name the value's place.
class EventReader {
public:
    explicit EventReader(std::string_view text) : m_source(text) {}
    // The stream is read in blocks from where it stands.
    explicit EventReader(std::streambuf& stream) : m_source(stream) {}
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    const ReadProgress& progress() const { return m_source.progress; }

    template <typename HANDLER>
    void read(HANDLER& handler)
    {
        detail::run(m_source, handler);
    }

private:
    detail::ByteSource m_source;
};

// Reads one JSON value (nothing but white space may follow) from a whole
// text in memory, as EventReader does, with the same events, progress,
// bounds and faults, but pulled from the bytes in place by a parser of our
// own; nlohmann's reads only a text that leaves ours (see TextParser).
class TextEventReader {
public:
    explicit TextEventReader(std::string_view text) : m_text(text) {}
    TextEventReader(const TextEventReader&) = delete;
    TextEventReader& operator=(const TextEventReader&) = delete;

    const ReadProgress& progress() const { return m_progress; }

    // Told the bytes read so far, now and then (see TextParser::release).
    std::function<void(std::size_t)> release;

    template <typename HANDLER>
    void read(HANDLER& handler)
    {
        detail::CountingHandler<HANDLER> counting(handler);
        {
            detail::ByteSource unused(std::string_view{});
            detail::SaxAdapter<detail::CountingHandler<HANDLER>> adapter(counting, unused);
            detail::TextParser<detail::SaxAdapter<detail::CountingHandler<HANDLER>>> parser(m_text, m_progress,
                                                                                             adapter);
            parser.release = release;
            if (parser.run()) return;
        }
        detail::ByteSource source(m_text);
        detail::ResumingHandler<HANDLER> resuming(handler, m_progress, source, counting.count);
        detail::run(source, resuming);
    }

private:
    std::string_view m_text;
    ReadProgress m_progress;
};

// The 1-based line of a byte offset in a text.
inline int line_at(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

} // namespace json
