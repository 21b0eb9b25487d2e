#pragma once
// An instance of the configuration tree on one chip: a handle (chip, id)
// copied by value. Reads and writes go to the chip's settings of the
// instance. A default or out-of-tree handle is invalid and has no device.
#include "h/vek_bool_vector.h"
#include "vlg_wapl/wapl_types.h"

#include <string>
#include <vector>

class WAPL_BLOCK_TYPE;
class WAPL_CHIP;
class WAPL_DEVICE;

class WAPL_INSTANCE {
public:
    WAPL_INSTANCE() = default;
    WAPL_INSTANCE(WAPL_CHIP* chip, int id);

    bool is_valid() const { return m_chip != nullptr; }
    WAPL_CHIP* get_chip() const { return m_chip; }
    const WAPL_DEVICE* get_device() const;
    int get_id() const { return m_id; }
    BLIX get_name() const;
    BLIX get_type() const;
    // The names from a top-level instance down, joined by separator,
    // starting at depth first_level + 1 and ending with the instance itself
    // (include_self 1) or its parent (0).
    std::string get_path_str(const std::string& separator = "/", int first_level = 0, int include_self = 1) const;

    WAPL_INSTANCE get_parent() const;
    std::vector<WAPL_INSTANCE> get_children() const;
    bool has_child_instance(BLIX name) const;
    WAPL_INSTANCE get_child_instance(BLIX name) const;

    // Custom attributes: a symbol out of the type's values. set_symbol stores
    // any pair (validate tells whether it is legal); get_symbol is null when
    // unset.
    void set_symbol(BLIX attribute, BLIX value) const;
    BLIX get_symbol(BLIX attribute) const;
    bool custom_attr_exists_and_set(BLIX attribute) const;
    // Stores the value only when the type defines the attribute, the value
    // is legal and nothing is set yet; true when it stored it.
    bool set_symbol_if_valid_and_missing(BLIX attribute, BLIX value) const;

    // Direct attributes: a bit vector of the attribute's width.
    void set_bitvec(BLIX attribute, const VEK_BOOL_VECTOR& bits) const;
    // Null when unset.
    const VEK_BOOL_VECTOR* get_bitvec(BLIX attribute) const;
    bool direct_attr_exists_and_set(BLIX attribute) const;

    // Sets every procedural attribute that is unset to its default.
    void propagate_procedural_attributes() const;
    // True when every setting is one the type defines with a legal value or
    // width, and every RPI bit is one of the type's.
    bool validate() const;

    friend bool operator==(const WAPL_INSTANCE& a, const WAPL_INSTANCE& b)
    {
        return a.m_chip == b.m_chip && a.m_id == b.m_id;
    }

private:
    const WAPL_BLOCK_TYPE* type() const;

    WAPL_CHIP* m_chip = nullptr;
    int m_id = -1;
};
