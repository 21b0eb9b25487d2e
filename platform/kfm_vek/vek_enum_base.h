#pragma once
// Holder of a signed 32-bit enum value. The atom netlist fills it through a
// pointer to this base; typed wrappers (VEK_ENUM_TYPE) add no data.
class VEK_ENUM_BASE {
public:
    explicit VEK_ENUM_BASE(int value = 0) : m_value(value) {}
    virtual ~VEK_ENUM_BASE();
    VEK_ENUM_BASE(const VEK_ENUM_BASE&) = default;
    VEK_ENUM_BASE& operator=(const VEK_ENUM_BASE&) = default;

    int get_value() const { return m_value; }
    void set_value(int value) { m_value = value; }

    bool operator==(int value) const { return m_value == value; }

protected:
    int m_value;
};
