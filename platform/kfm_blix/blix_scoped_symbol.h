#pragma once
// A symbol whose namespace is part of its type. The namespace tags name the
// fixed namespaces; turning a plain symbol of another namespace into a
// scoped one is an internal error, the null symbol converts to null.
#include "kfm_blix/blix.h"

struct BCM_NAMESPACE {
    static constexpr BLIX::VALUE value = 1;
};
struct LOF_PARAM_NAMESPACE {
    static constexpr BLIX::VALUE value = 7;
};
struct DB_INPUT_PORT_TYPE_NAMESPACE {
    static constexpr BLIX::VALUE value = 8;
};
struct DB_OUTPUT_PORT_TYPE_NAMESPACE {
    static constexpr BLIX::VALUE value = 9;
};

template <class NAMESPACE>
class BLIX_SCOPED_SYMBOL {
public:
    constexpr BLIX_SCOPED_SYMBOL() noexcept = default;
    explicit BLIX_SCOPED_SYMBOL(BLIX symbol) : m_symbol(symbol)
    {
        if (!symbol.is_null() && symbol.get_namespace() != name_space())
            blix_report_foreign_symbol(symbol, name_space());
    }

    static constexpr BLIX name_space() noexcept { return BLIX(NAMESPACE::value); }
    // Interns `name` in the namespace.
    static BLIX_SCOPED_SYMBOL use(std::string_view name) { return from_checked(BLIX::use(name_space(), name)); }
    // Looks `name` up; null when it is not interned.
    static BLIX_SCOPED_SYMBOL get(std::string_view name) { return from_checked(BLIX::get(name_space(), name)); }

    constexpr BLIX symbol() const noexcept { return m_symbol; }
    constexpr operator BLIX() const noexcept { return m_symbol; }
    constexpr BLIX::VALUE value() const noexcept { return m_symbol.value(); }
    constexpr bool is_null() const noexcept { return m_symbol.is_null(); }
    const char* cname() const { return m_symbol.cname(); }
    std::string get_full_name() const { return m_symbol.get_full_name(); }

    friend constexpr bool operator==(BLIX_SCOPED_SYMBOL, BLIX_SCOPED_SYMBOL) noexcept = default;
    friend constexpr auto operator<=>(BLIX_SCOPED_SYMBOL, BLIX_SCOPED_SYMBOL) noexcept = default;

private:
    static BLIX_SCOPED_SYMBOL from_checked(BLIX symbol)
    {
        BLIX_SCOPED_SYMBOL s;
        s.m_symbol = symbol;
        return s;
    }

    BLIX m_symbol;
};

template <class NAMESPACE>
struct std::hash<BLIX_SCOPED_SYMBOL<NAMESPACE>> {
    std::size_t operator()(BLIX_SCOPED_SYMBOL<NAMESPACE> s) const noexcept { return std::hash<BLIX>()(s.symbol()); }
};
