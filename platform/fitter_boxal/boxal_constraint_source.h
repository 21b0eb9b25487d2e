#pragma once
// The set of constraint sources (BOXAL_CONSTRAINT_SOURCE_ENUM values) that
// contributed to a location constraint. A clear set names none. Sources
// outside the enumeration's first 32 values are not recorded.
#include <cstdint>
#include <string>

class BOXAL_CONSTRAINT_SOURCE {
public:
    BOXAL_CONSTRAINT_SOURCE() = default;
    explicit BOXAL_CONSTRAINT_SOURCE(int source) : m_sources(bit(source)) {}
    static BOXAL_CONSTRAINT_SOURCE from_mask(std::uint32_t mask)
    {
        BOXAL_CONSTRAINT_SOURCE s;
        s.m_sources = mask;
        return s;
    }

    void add_sources(const BOXAL_CONSTRAINT_SOURCE& other) { m_sources |= other.m_sources; }
    void clear() { m_sources = 0; }
    bool is_clear() const { return m_sources == 0; }
    bool is_source(int source) const { return (m_sources & bit(source)) != 0; }
    // The lowest source of the set; 0 (none) for a clear set.
    int get_source() const;
    std::uint32_t get_mask() const { return m_sources; }

    // The descriptions of the sources in ascending order, joined by ", ";
    // "None" for a clear set.
    std::string get_descriptive_source_string() const;

    bool operator==(const BOXAL_CONSTRAINT_SOURCE& other) const = default;

private:
    static std::uint32_t bit(int source) { return source > 0 && source < 32 ? (1u << source) : 0u; }

    std::uint32_t m_sources = 0;
};
