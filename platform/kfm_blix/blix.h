#pragma once
// Interned symbols. A symbol is a 32-bit number standing for a name inside a
// namespace; the same name in the same namespace is always the same number,
// so symbols compare and hash as plain integers. Namespaces are symbols of
// their own kind. The table is process-wide, never shrinks and may be used
// from any number of threads at once.
//
// Fixed namespaces, present from the start under these numbers:
//   1 "BCM"  2 "KEVO"  3 "VIRSK"  4 "METADATA"  5 "REGISTER"
//   6 "Properties"  7 "LOF_PARAM"  8 "DB_INPUT_PORT_TYPE"
//   9 "DB_OUTPUT_PORT_TYPE"
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class BLIX {
public:
    using VALUE = std::uint32_t;

    constexpr BLIX() noexcept = default;
    // The symbol with this number, e.g. a fixed namespace.
    constexpr explicit BLIX(VALUE value) noexcept : m_value(value) {}

    constexpr VALUE value() const noexcept { return m_value; }
    constexpr bool is_null() const noexcept { return m_value == 0; }

    // The name; "" for the null symbol.
    const char* cname() const;
    // "NAMESPACE::name"; a namespace's full name is its name.
    std::string get_full_name() const;
    // The namespace the symbol lives in; null for a namespace or the null
    // symbol.
    BLIX get_namespace() const;
    bool is_namespace() const;

    // Namespaces: `use_namespace` creates one when missing, `get_namespace`
    // only looks it up (null when there is none).
    static BLIX use_namespace(std::string_view name);
    static BLIX get_namespace(std::string_view name);

    // Symbols in a namespace: `use` and `add` create the symbol when missing;
    // `get` and `has` only look it up. The empty name is the null symbol.
    // Creating a symbol in something that is not a namespace is an internal
    // error; looking one up there finds nothing.
    static BLIX use(BLIX name_space, std::string_view name);
    static BLIX use(VALUE name_space, std::string_view name) { return use(BLIX(name_space), name); }
    static BLIX add(BLIX name_space, std::string_view name) { return use(name_space, name); }
    static BLIX get(BLIX name_space, std::string_view name);
    static BLIX get(VALUE name_space, std::string_view name) { return get(BLIX(name_space), name); }
    static bool has(BLIX name_space, std::string_view name) { return !get(name_space, name).is_null(); }

    static const BLIX NULL_VALUE;

    // Serial mode: true while only one thread uses the table. Callers clear
    // it around parallel loops; the table is locked in either mode.
    static std::atomic<bool> s_serial;

    friend constexpr bool operator==(BLIX, BLIX) noexcept = default;
    friend constexpr auto operator<=>(BLIX, BLIX) noexcept = default;

private:
    VALUE m_value = 0;
};

inline constexpr BLIX BLIX::NULL_VALUE{};
inline constexpr BLIX BLIX_NULL{};

// The name of a symbol or namespace, for debug output; "" for null.
const char* blix_get_debug_string(BLIX symbol);
const char* blix_get_debug_string(BLIX::VALUE symbol);

// The number of symbols and namespaces in the table, fixed ones included.
std::size_t blix_get_symbol_count();

// Reports a symbol given where one of `name_space` is required.
[[noreturn]] void blix_report_foreign_symbol(BLIX symbol, BLIX name_space);

template <>
struct std::hash<BLIX> {
    std::size_t operator()(BLIX b) const noexcept { return std::hash<BLIX::VALUE>()(b.value()); }
};
