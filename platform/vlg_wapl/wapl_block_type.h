#pragma once
// The definition of an instance type of the configuration-bit model: its
// attributes (custom ones hold a symbol out of a list of values, direct ones
// a bit vector of fixed width), its RPI bits and its child instances.
#include "vlg_wapl/wapl_types.h"

#include <string>
#include <vector>

struct WAPL_ATTRIBUTE_DEF {
    BLIX name;
    bool custom = true;           // false: a direct (bit vector) attribute
    std::vector<BLIX> values;     // custom: the legal values
    BLIX default_value;           // custom: null when there is none
    bool procedural = false;      // set to its default when propagated
    int width = 0;                // direct: number of bits
    bool timing = false;          // a setting of it changes the block's delays
};

struct WAPL_CHILD_DEF {
    BLIX name;                    // the child's name; "<name>_<i>" when count > 1
    BLIX type;
    int count = 1;
};

class WAPL_BLOCK_TYPE {
public:
    explicit WAPL_BLOCK_TYPE(BLIX name) : m_name(name) {}

    BLIX get_name() const { return m_name; }
    const std::vector<WAPL_ATTRIBUTE_DEF>& get_attributes() const { return m_attributes; }
    // Null when the type has no attribute of that name.
    const WAPL_ATTRIBUTE_DEF* find_attribute(BLIX name) const;
    // Whether `value` is legal for the custom attribute `name`.
    bool is_legal_value(BLIX name, BLIX value) const;

    const std::vector<BLIX>& get_rpi_bits() const { return m_rpi_bits; }
    // The number of an RPI bit; -1 when the type has none of that name.
    int find_rpi_bit(BLIX name) const;

    const std::vector<WAPL_CHILD_DEF>& get_children() const { return m_children; }

    void add_attribute(WAPL_ATTRIBUTE_DEF attribute) { m_attributes.push_back(std::move(attribute)); }
    void add_rpi_bit(BLIX name) { m_rpi_bits.push_back(name); }
    void add_child(WAPL_CHILD_DEF child) { m_children.push_back(child); }

private:
    BLIX m_name;
    std::vector<WAPL_ATTRIBUTE_DEF> m_attributes;
    std::vector<BLIX> m_rpi_bits;
    std::vector<WAPL_CHILD_DEF> m_children;
};
