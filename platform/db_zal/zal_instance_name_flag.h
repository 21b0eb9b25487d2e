#pragma once
// The flag word of a hierarchy name: what kind of name it is (pin
// directions, synthesized, absolute, ...). Bits other than the named ones
// are kept as given.

class ZAL_INSTANCE_NAME_FLAG {
public:
    enum : unsigned {
        INPUT_PIN = 0x4,
        OUTPUT_PIN = 0x8,
        BIDIR_PIN = 0x10,
        ABSOLUTE = 0x40,
        GROUP = 0x100,
        SYNTHESIZED = 0x800,
        EXPORTED_PARTITION = 0x1000,
        REPORT_LINK = 0x2000,
        BOUNDARY_PORT = 0x4000,
    };

    ZAL_INSTANCE_NAME_FLAG() = default;
    explicit ZAL_INSTANCE_NAME_FLAG(unsigned value) : m_value(value) {}

    void set_flag(unsigned bits) { m_value |= bits; }
    void clear_flag(unsigned bits) { m_value &= ~bits; }
    // True when every bit of `bits` is set.
    bool test_flag(unsigned bits) const { return (m_value & bits) == bits && bits != 0; }
    // Marks an input pin (clearing the other directions) or clears it.
    void set_input_pin(bool on)
    {
        m_value &= ~(INPUT_PIN | OUTPUT_PIN | BIDIR_PIN);
        if (on) m_value |= INPUT_PIN;
    }
    // Likewise for an output and a bidirectional pin.
    void set_output_pin(bool on)
    {
        m_value &= ~(INPUT_PIN | OUTPUT_PIN | BIDIR_PIN);
        if (on) m_value |= OUTPUT_PIN;
    }
    void set_bidir_pin(bool on)
    {
        m_value &= ~(INPUT_PIN | OUTPUT_PIN | BIDIR_PIN);
        if (on) m_value |= BIDIR_PIN;
    }
    unsigned get_value() const { return m_value; }
    bool operator==(const ZAL_INSTANCE_NAME_FLAG&) const = default;

private:
    unsigned m_value = 0;
};
