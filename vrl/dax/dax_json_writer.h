#pragma once
// Writes JSON text straight to a stream while the caller walks its own data.
// A stack of open scopes places commas, line breaks and tab indentation and
// catches misuse (a value without a keyword in an object, a keyword in an
// array, scopes left open), each an internal error after the stream has been
// flushed; scopes left open are found by the destructor, which posts the
// error instead of throwing it.
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace json {
class UnknownElement;
}

class DAX_EXPORT JSON_WRITER {
public:
    // Scope styles: ONE_LINE puts members on one line separated by ", ";
    // every other style puts each on its own line, indented by depth.
    static constexpr int MULTI_LINE = 0;
    static constexpr int ONE_LINE = 1;

    explicit JSON_WRITER(std::ostream& stream) : m_stream(&stream) {}
    // Flushes; scopes still open are the internal error
    // "Stack has %d remaining entries", posted (not while an exception
    // unwinds: then the open scopes are that error's consequence).
    ~JSON_WRITER();
    JSON_WRITER(const JSON_WRITER&) = delete;
    JSON_WRITER& operator=(const JSON_WRITER&) = delete;

    void begin_object(int style);
    void begin_array(int style);
    void keyword(std::string_view name);
    // Writes what must precede a value; a caller that writes a number writes
    // it to get_stream() right after.
    void prepare_value();
    // A string value; double quotes and backslashes are escaped, every other
    // byte is written as it is.
    void value(std::string_view text);
    void end_scope();
    // Writes a document element through the scopes: containers multi-line,
    // members in their order, numbers in the stream's current formatting.
    void write_vover(const json::UnknownElement& element);

    std::ostream& get_stream() const { return *m_stream; }
    int get_depth() const { return static_cast<int>(m_scopes.size()); }

private:
    struct SCOPE {
        std::int32_t style;
        bool is_array;
        bool first;            // no member or element yet
        bool keyword_pending;  // a keyword whose value has not started
    };
    static_assert(sizeof(SCOPE) == 8);

    void begin_scope(int style, bool is_array);
    void line_break(std::size_t depth);
    void write_escaped(std::string_view text);
    [[noreturn]] void fail(const char* condition, int source_line);

    std::ostream* m_stream;
    std::vector<SCOPE> m_scopes;
};
