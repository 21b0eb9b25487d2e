#pragma once
// The RPI settings of one instance: a value per RPI bit that has one.
#include <map>

class WAPL_RPI {
public:
    // Sets a bit; with keep_existing a bit that already has a value keeps it.
    void set_rpi_bit(int bit, bool value, bool keep_existing);
    // The bit's value; false when it has none.
    bool get_rpi_bit(int bit) const;
    bool has_rpi_setting(int bit) const { return m_bits.count(bit) != 0; }
    bool empty() const { return m_bits.empty(); }
    void clear() { m_bits.clear(); }
    // The set bits by bit number.
    const std::map<int, bool>& get_settings() const { return m_bits; }

private:
    std::map<int, bool> m_bits;
};
