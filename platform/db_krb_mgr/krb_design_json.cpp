/*
 * Parses JSON text into a tree of values that carry their line numbers, using the SAX interface of
 * nlohmann::json. The iterators handed to the parser share one SOURCE, which is how BUILDER learns
 * the line of the token it is told about. BUILDER keeps a stack with one frame for each open array
 * or object. A finished value goes into the frame on top, or to the caller's callback when that
 * frame is a streamed array; a value finished with the stack empty is the result. Faults leave as
 * KRB_JSON_ERROR exceptions.
 */
#include "db_krb_mgr/krb_design_json.h"

#include "h/json/json_elements.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <iterator>
#include <unordered_set>

namespace {

// Reads the stream byte by byte for the parser and counts lines: `line` is
// the line of the next byte, `token_line` the line of the last byte that was
// not white space.
struct SOURCE {
    std::streambuf* buffer = nullptr;
    int current = std::char_traits<char>::eof();
    int line = 1;
    int token_line = 1;
};

class COUNTING_ITERATOR {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    COUNTING_ITERATOR() = default;
    explicit COUNTING_ITERATOR(SOURCE* source) : m_source(source) {}

    char operator*() const
    {
        int c = m_source->current;
        // A number ends when the parser has seen the byte after it. If that byte is a line break,
        // token_line still stays on the number's own line.
        if (!std::isspace(c)) m_source->token_line = m_source->line;
        return static_cast<char>(c);
    }
    COUNTING_ITERATOR& operator++()
    {
        // The byte being left decides, so a line break itself still belongs to the line it ends.
        if (m_source->current == '\n') ++m_source->line;
        m_source->current = m_source->buffer->snextc();
        return *this;
    }
    COUNTING_ITERATOR operator++(int)
    {
        COUNTING_ITERATOR old = *this;
        ++*this;
        return old;
    }
    bool at_end() const { return m_source == nullptr || m_source->current == std::char_traits<char>::eof(); }
    // Equal means that both or neither are at the end, which is enough for the parser's test
    // against the default-built end iterator.
    friend bool operator==(const COUNTING_ITERATOR& a, const COUNTING_ITERATOR& b) { return a.at_end() == b.at_end(); }
    friend bool operator!=(const COUNTING_ITERATOR& a, const COUNTING_ITERATOR& b) { return !(a == b); }

private:
    SOURCE* m_source = nullptr;
};

// "[json.exception.parse_error.101] parse error at line 2, column 3: syntax
// error ..." -> "syntax error ...".
std::string plain_message(const std::string& what)
{
    auto column = what.find("column ");
    // Starting at the column part skips any earlier colon. A message without a colon loses just
    // its bracketed prefix.
    auto colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) return what.substr(colon + 2);
    auto bracket = what.find("] ");
    return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

class BUILDER : public nlohmann::json_sax<nlohmann::json> {
public:
    BUILDER(SOURCE& source, const KRB_JSON_READER::SELECT& select, const KRB_JSON_READER::TAKE& take)
        : m_source(source), m_select(select), m_take(take)
    {
    }

    KRB_JSON_VALUE result;

    bool null() override { return scalar(KRB_JSON_VALUE::NUL); }
    bool boolean(bool value) override
    {
        KRB_JSON_VALUE v = make(KRB_JSON_VALUE::BOOLEAN);
        v.boolean = value;
        return add(std::move(v));
    }
    bool number_integer(number_integer_t value) override
    {
        KRB_JSON_VALUE v = make(KRB_JSON_VALUE::INTEGER);
        v.integer = value;
        v.number = static_cast<double>(value);
        return add(std::move(v));
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        // The parser reports integers without a minus sign as unsigned: 9223372036854775807
        // passes, and 9223372036854775808 is refused here, where the cast would turn it negative.
        if (value > static_cast<number_unsigned_t>(INT64_MAX))
            throw KRB_JSON_ERROR(m_source.token_line, "number " + std::to_string(value) + " is too large");
        return number_integer(static_cast<number_integer_t>(value));
    }
    // 1e3 gets integer 1000 as well as number 1000.0, while 1.5 leaves integer at 0. The upper
    // bound is excluded because 2 to the power of 63 is one more than the largest int64.
    bool number_float(number_float_t value, const string_t&) override
    {
        KRB_JSON_VALUE v = make(KRB_JSON_VALUE::FLOAT);
        v.number = value;
        // Only a whole number that an integer can hold has an integer form.
        if (std::trunc(value) == value && value >= -9223372036854775808.0 && value < 9223372036854775808.0)
            v.integer = static_cast<std::int64_t>(value);
        return add(std::move(v));
    }
    bool string(string_t& value) override
    {
        KRB_JSON_VALUE v = make(KRB_JSON_VALUE::STRING);
        v.text = std::move(value);
        return add(std::move(v));
    }
    bool binary(binary_t&) override { throw KRB_JSON_ERROR(m_source.token_line, "binary values are not JSON text"); }
    bool start_object(std::size_t) override { return open(KRB_JSON_VALUE::OBJECT); }
    bool key(string_t& value) override
    {
        FRAME& top = m_stack.back();
        // The set takes a copy, so the key can still be moved into the frame below.
        if (!top.names.insert(value).second)
            throw KRB_JSON_ERROR(m_source.token_line, "member \"" + value + "\" is given twice");
        top.key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(KRB_JSON_VALUE::ARRAY); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override
    {
        throw KRB_JSON_ERROR(m_source.line, plain_message(ex.what()));
    }

private:
    struct FRAME {
        KRB_JSON_VALUE value;
        std::string key;      // of the member being read, in an object
        std::unordered_set<std::string> names;  // of the members so far, in an object
        // Set by the select callback; the take callback must then be callable.
        bool streamed = false;
        std::size_t count = 0;  // elements seen, in an array
    };

    KRB_JSON_VALUE make(KRB_JSON_VALUE::KIND kind) const
    {
        KRB_JSON_VALUE v;
        v.kind = kind;
        v.line = m_source.token_line;
        return v;
    }
    bool scalar(KRB_JSON_VALUE::KIND kind) { return add(make(kind)); }

    // Each open container gives one step, its current key or its current index. When the atoms
    // array of the second netlist opens, the path is key "netlists", index 1, key "atoms".
    KRB_JSON_READER::PATH path() const
    {
        KRB_JSON_READER::PATH p;
        for (const FRAME& f : m_stack) {
            KRB_JSON_READER::STEP step;
            if (f.value.kind == KRB_JSON_VALUE::OBJECT) step.key = f.key;
            else {
                step.index = f.count;
                step.is_index = true;
            }
            p.push_back(std::move(step));
        }
        return p;
    }

    bool open(KRB_JSON_VALUE::KIND kind)
    {
        // Bounds the stack, and with it the depth that copying and destroying the tree recurse to.
        if (m_stack.size() >= json::MAX_NESTING)
            throw KRB_JSON_ERROR(m_source.token_line, "arrays and objects nest deeper than " +
                                                          std::to_string(json::MAX_NESTING) + " levels");
        FRAME frame;
        frame.value = make(kind);
        // The path is taken before the frame is pushed, so it ends at the array itself and not at
        // one of its elements.
        if (kind == KRB_JSON_VALUE::ARRAY && m_select) frame.streamed = m_select(path());
        m_stack.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        // The frame must be gone before add() runs, so that the value lands in its parent.
        KRB_JSON_VALUE done = std::move(m_stack.back().value);
        m_stack.pop_back();
        return add(std::move(done));
    }

    bool add(KRB_JSON_VALUE&& v)
    {
        if (m_stack.empty()) {
            result = std::move(v);
            return true;
        }
        FRAME& top = m_stack.back();
        if (top.value.kind == KRB_JSON_VALUE::OBJECT) {
            top.value.members.emplace_back(std::move(top.key), std::move(v));
            top.key.clear();
        } else if (top.streamed) {
            // The path is built before the count goes up, so its last index is this element's own.
            // A streamed array ends up with no elements in the tree.
            m_take(path(), std::move(v));
            ++top.count;
        } else {
            top.value.elements.push_back(std::move(v));
            ++top.count;
        }
        return true;
    }

    SOURCE& m_source;
    const KRB_JSON_READER::SELECT& m_select;
    const KRB_JSON_READER::TAKE& m_take;
    std::vector<FRAME> m_stack;
};

} // namespace

KRB_JSON_VALUE::KRB_JSON_VALUE() = default;
KRB_JSON_VALUE::~KRB_JSON_VALUE() = default;
KRB_JSON_VALUE::KRB_JSON_VALUE(const KRB_JSON_VALUE&) = default;
// Being noexcept, this lets a growing std::vector move its elements instead of copying whole
// subtrees.
KRB_JSON_VALUE::KRB_JSON_VALUE(KRB_JSON_VALUE&&) noexcept = default;
KRB_JSON_VALUE& KRB_JSON_VALUE::operator=(const KRB_JSON_VALUE&) = default;
KRB_JSON_VALUE& KRB_JSON_VALUE::operator=(KRB_JSON_VALUE&&) noexcept = default;

const KRB_JSON_VALUE* KRB_JSON_VALUE::find(std::string_view key) const
{
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

const char* KRB_JSON_VALUE::kind_name(KIND kind)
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

KRB_JSON_VALUE KRB_JSON_READER::read(std::istream& in, const SELECT& select, const TAKE& take)
{
    SOURCE source;
    source.buffer = in.rdbuf();
    if (source.buffer == nullptr) throw KRB_JSON_ERROR(1, "the file cannot be read");
    // Peeks at the first byte without consuming it, so an empty stream starts at its end.
    source.current = source.buffer->sgetc();
    BUILDER builder(source, select, take);
    // Text after the value is a parse error too. Faults throw, so the returned flag is not needed.
    nlohmann::json::sax_parse(COUNTING_ITERATOR(&source), COUNTING_ITERATOR(), &builder);
    return std::move(builder.result);
}
