#pragma once
// Snapshot states of a compile, in flow order, and the typed enum wrapper
// the partition library hands them out in.
#include <string>

struct TOV_STATE {
    enum TYPE_BASE : int {
        NONE = 0,
        SOURCE = 1,
        ELABORATED = 2,
        PARTITIONED = 3,
        WYSIWYG = 4,
        SYNTHESIZED = 5,
        PLANNED = 6,
        EARLY_PLACED = 7,
        PLACED = 8,
        ROUTED = 9,
        RETIMED = 10,
        LEAPAHEAD = 11,
        FINAL = 12,
        ALL = 13,
        LEGACY = 14,
        INVALID = 15,
        NUM_TYPES = 16,
    };
    // "none", "source", ..., "final", "_all", "legacy", "invalid"; "" for a
    // value out of range.
    static const char* to_string(int state);
    // The state of a name; false (and INVALID) for an unknown name.
    static bool from_string(const std::string& name, int* state);
};

template <typename T>
class TOV_ENUM_IMPL {
public:
    TOV_ENUM_IMPL() = default;
    TOV_ENUM_IMPL(T value) : m_value(value) {}
    T get_value() const { return m_value; }
    void set_value(T value) { m_value = value; }
    operator T() const { return m_value; }
    std::string to_string() const { return TOV_STATE::to_string(m_value); }
    // Sets the value from its name; false (value unchanged) when unknown.
    bool from_string(const std::string& name)
    {
        int v = 0;
        if (!TOV_STATE::from_string(name, &v)) return false;
        m_value = static_cast<T>(v);
        return true;
    }

private:
    T m_value = static_cast<T>(TOV_STATE::NONE);
};

using TOV_STATE_ENUM = TOV_ENUM_IMPL<TOV_STATE::TYPE_BASE>;
