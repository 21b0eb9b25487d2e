#pragma once
// A small JSON document model that remembers the line each value starts on,
// and a reader that can hand the elements of chosen arrays to a callback as
// soon as each is complete instead of keeping them (so that a design of a
// million atoms never sits in memory as text). Used by the design loader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KRB_JSON_VALUE {
public:
    enum KIND { NUL, BOOLEAN, INTEGER, FLOAT, STRING, ARRAY, OBJECT };

    KIND kind = NUL;
    int line = 0;
    bool boolean = false;
    std::int64_t integer = 0;   // also set for FLOAT values that are whole
    double number = 0.0;        // set for INTEGER and FLOAT
    std::string text;
    std::vector<KRB_JSON_VALUE> elements;
    std::vector<std::pair<std::string, KRB_JSON_VALUE>> members;

    // Out of line: the members hold the type itself, which some compilers
    // want complete where these are first needed.
    KRB_JSON_VALUE();
    ~KRB_JSON_VALUE();
    KRB_JSON_VALUE(const KRB_JSON_VALUE&);
    KRB_JSON_VALUE(KRB_JSON_VALUE&&) noexcept;
    KRB_JSON_VALUE& operator=(const KRB_JSON_VALUE&);
    KRB_JSON_VALUE& operator=(KRB_JSON_VALUE&&) noexcept;

    bool is_object() const { return kind == OBJECT; }
    bool is_array() const { return kind == ARRAY; }
    bool is_string() const { return kind == STRING; }
    bool is_bool() const { return kind == BOOLEAN; }
    bool is_integer() const { return kind == INTEGER; }
    bool is_number() const { return kind == INTEGER || kind == FLOAT; }
    // The member of that key; null when absent (or not an object).
    const KRB_JSON_VALUE* find(std::string_view key) const;
    // "an object", "an array", "a string", "a number", "true or false", "null".
    static const char* kind_name(KIND kind);
};

// A fault of the text or of its content, with the line it was found on.
class KRB_JSON_ERROR : public std::runtime_error {
public:
    KRB_JSON_ERROR(int line, const std::string& what) : std::runtime_error(what), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};

class KRB_JSON_READER {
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
    using TAKE = std::function<void(const PATH& element_path, KRB_JSON_VALUE&& element)>;

    // Reads one JSON value from the stream (nothing but white space may
    // follow). Throws KRB_JSON_ERROR for a fault of the text and passes on
    // what the callback throws. A repeated member key is a fault.
    static KRB_JSON_VALUE read(std::istream& in, const SELECT& select = nullptr, const TAKE& take = nullptr);
};
