#pragma once
// A description file read into a JSON document that remembers the line of
// every value, so that a fault found while reading it can name the file, the
// line and the reason.
//
// Readers of a description walk the document with the typed accessors below;
// any fault throws DEV_DESCRIPTION_ERROR. The loader that catches it posts
// the user error and keeps nothing of the load.
#include "vlg_dev/dev_description_error.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class DEV_JSON_DOCUMENT {
public:
    using json = nlohmann::json;
    using pointer = nlohmann::json::json_pointer;

    // Reads and parses the file; throws DEV_DESCRIPTION_ERROR when it cannot
    // be read (line 0) or is not JSON (the line of the offending byte). A
    // member given twice in one object is a fault too. A text read before
    // (from this path or another) is not parsed again: the values parsed
    // then are shared, for they are never changed.
    static DEV_JSON_DOCUMENT read_file(const std::string& path);
    // The whole text of a file; DEV_DESCRIPTION_ERROR when it cannot be read.
    static std::string read_text(const std::string& path);
    // Parses text as if it were the file `name`.
    static DEV_JSON_DOCUMENT parse_text(const std::string& text, const std::string& name);

    const std::string& get_file() const { return m_file; }
    const json& root() const;

    // The line of the value at `where`, or of its nearest ancestor the
    // document knows; 0 when the document was not read from text.
    int line_of(const pointer& where) const;
    int line_of(const std::string& where) const;

    // "a~1b" for the member "a/b": one step of a JSON pointer.
    static std::string escape_step(const std::string& step);

    [[noreturn]] void fail(const pointer& where, const std::string& reason) const;

    // Typed access to the member `name` of the object at `at`. The required
    // forms fail when the member is missing or of another type; the optional
    // forms give the fallback when it is missing and fail when it has another
    // type. Integers are checked against [min, max].
    const json& get_object(const pointer& at, const char* name) const;
    const json& get_array(const pointer& at, const char* name) const;
    bool has_member(const pointer& at, const char* name) const;
    long long get_int(const pointer& at, const char* name, long long min, long long max) const;
    long long get_int(const pointer& at, const char* name, long long min, long long max, long long fallback) const;
    double get_number(const pointer& at, const char* name) const;
    double get_number(const pointer& at, const char* name, double fallback) const;
    std::string get_string(const pointer& at, const char* name) const;
    std::string get_string(const pointer& at, const char* name, const std::string& fallback) const;
    bool get_bool(const pointer& at, const char* name, bool fallback) const;

    // The value at `at` itself as an integer in [min, max] (array entries).
    long long as_int(const pointer& at, long long min, long long max) const;
    double as_number(const pointer& at) const;
    std::string as_string(const pointer& at) const;

    // Fails when the object at `at` has a member not in `known`: a misspelt
    // member would otherwise be ignored without a word.
    void check_members(const pointer& at, const std::vector<const char*>& known) const;

private:
    friend class DEV_JSON_LINE_RECORDER;

    // The lines of the values, found from the text when a line is first
    // asked for (a fault, mostly): most documents are read without one.
    struct LINES {
        explicit LINES(std::string t) : text(std::move(t)) {}
        const std::string text;
        std::once_flag indexed;
        std::unordered_map<std::string, int> of; // JSON pointer text -> line
    };

    const json& value_at(const pointer& at) const;
    const json& member(const pointer& at, const char* name) const;

    std::string m_file;
    std::shared_ptr<const json> m_root;
    std::shared_ptr<LINES> m_lines;
};
