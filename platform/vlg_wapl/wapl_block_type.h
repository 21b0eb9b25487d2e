#pragma once
// The definition of an instance type of the configuration-bit model: its
// attributes (custom ones hold a symbol out of a list of values, direct ones
// a bit vector of fixed width), its RPI bits and its child instances.
#include "vlg_wapl/wapl_types.h"

#include <optional>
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
    // The name the delay-calculation netlist gives the child's instance;
    // absent: the child's own name; null: none.
    std::optional<BLIX> timing_name;
    // The element of the placement sub-blocks the child implements; -1:
    // not said (a placement inside the block names a child by position).
    int element = -1;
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

    // The kind of block the type is (a "BCM" symbol such as
    // "TIMING_MOLECULE"); null when the description gives none.
    BLIX get_block_kind() const { return m_block_kind; }
    void set_block_kind(BLIX kind) { m_block_kind = kind; }
    // The names of the child instances ("<name>_<i>" for a counted child),
    // in definition order.
    std::vector<BLIX> get_child_instance_names() const;
    // A child instance's timing name ("<timing name>_<i>" for a counted
    // child) and back; null when there is none.
    BLIX get_child_timing_name(BLIX child_name) const;
    BLIX get_child_name_of_timing_name(BLIX timing_name) const;

    void add_attribute(WAPL_ATTRIBUTE_DEF attribute) { m_attributes.push_back(std::move(attribute)); }
    void add_rpi_bit(BLIX name) { m_rpi_bits.push_back(name); }
    void add_child(WAPL_CHILD_DEF child) { m_children.push_back(child); }

private:
    BLIX m_name;
    std::vector<WAPL_ATTRIBUTE_DEF> m_attributes;
    std::vector<BLIX> m_rpi_bits;
    std::vector<WAPL_CHILD_DEF> m_children;
    BLIX m_block_kind;
};
