#pragma once
// The configuration-bit model of a part: instance types read from
// <PART>.wapl.json and the configuration tree built over the part's
// placement (one top-level instance per block of a listed kind).
//
// One device per part for the process (get_device); immutable once built,
// so any number of threads may read it.
//
// Members of the file: "format" (1), "part", "blocks" [{"element",
// "implementation", "type", "names"}] (which top-level blocks get an
// instance of which type, and optionally the instances' names in block
// order, one per block), "types" [{"name", "attributes": [{"name", "values" | "width",
// "default", "procedural", "timing"}], "rpi_bits": [name], "children": [{"name",
// "type", "count", "timing_name", "element"}], "kind"}]. Top-level
// instances without given names are named "<type>_x<X>_y<Y>", with "_z<Z>"
// when the block has a third coordinate; children "<name>" or "<name>_<i>".
// A listed I/O bank block gets an instance at the origin of its first I/O
// block, with the third coordinate -1.
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_intent_instance.h"
#include "vlg_wapl/wapl_tree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class MOLP_DIE_INFO;
class DEV_JSON_DOCUMENT;

class WAPL_DEVICE {
public:
    // The process's device of a part, loading it (and the placement data of
    // the part's die) on first request; null after posting the fault.
    static const WAPL_DEVICE* get_device(const std::string& part_name);
    static void reset_for_test();
    // Makes the device (which may be null: load on the next request) the
    // process's device of the part and hands back the one it replaces, for
    // tests that describe a part of their own and put the old one back.
    static std::unique_ptr<WAPL_DEVICE> install_for_test(const std::string& part_name,
                                                         std::unique_ptr<WAPL_DEVICE> device);
    // A device from a description file over a die whose placement data is
    // loaded; throws DEV_DESCRIPTION_ERROR.
    static std::unique_ptr<WAPL_DEVICE> read(const DEV_JSON_DOCUMENT& document, const MOLP_DIE_INFO& die);

    const std::string& get_part_name() const { return m_part; }
    const WAPL_TREE& get_tree() const { return m_tree; }

    WAPL_INTENT_INSTANCE get_intent_instance(int id) const;
    // The top-level instance above an instance; WAPL_TREE::INVALID for the
    // root or an unknown id.
    int get_top_instance_index(int id) const { return m_tree.get_top_level_id(id); }
    std::vector<int> get_top_level_instance_ids() const { return m_tree.get_children(WAPL_TREE::ROOT); }

    // The top-level instance of the block at (x, y, z); the layer is not
    // looked at. With an element, the block of that element there (an I/O
    // bank's among them); without (-1), the grid's own block there, never a
    // bank. WAPL_TREE::INVALID when no such block has an instance.
    int get_instance_id(const WAPL_COORDINATE& coordinate) const;
    bool accepts_coordinate(const WAPL_COORDINATE& coordinate) const
    {
        return get_instance_id(coordinate) != WAPL_TREE::INVALID;
    }
    // The coordinate of an instance's top-level block, with its element.
    WAPL_COORDINATE get_coordinate(int id) const;

    const WAPL_BLOCK_TYPE* get_block_type(BLIX type) const;
    const WAPL_BLOCK_TYPE* get_block_type_of(int id) const { return get_block_type(m_tree.get_type(id)); }

    // RPI bits of an instance by name and back; -1 / null when none.
    int get_rpi_bit(int id, BLIX name) const;
    BLIX get_rpi_bit_name(int id, int bit) const;

    // Physical ports: a port name (namespace "WAPL_PORT", such as
    // "xale4/xlut:ncout") below an instance. The 64-bit key holds the
    // instance id in its high half and the name's symbol in its low half;
    // WAPL_ILLEGAL_PORT_KEY (all ones) is no port.
    static constexpr std::uint64_t WAPL_ILLEGAL_PORT_KEY = ~std::uint64_t(0);
    static std::uint64_t make_port_key(int instance_id, const std::string& port_name);
    // The 32-bit key of a port: with relative_to_top 1 the same for the same
    // port of every instance of a block type (instance counted from its
    // top-level instance). A key that does not fit is an internal error.
    std::uint32_t get_port_key32(std::uint64_t port_key, int relative_to_top) const;
    // "top/child/port name"; empty for a key of no instance of the device.
    std::string get_port_name(std::uint64_t port_key) const;
    // The key of a port by its full name (the longest instance path that
    // exists, then the port name); WAPL_ILLEGAL_PORT_KEY when none.
    std::uint64_t find_port_key(const std::string& name) const;
    // The name, or "<invalid port 0x...>" for a key of no instance.
    std::string get_printable_port_name(std::uint64_t port_key) const;
    // The key of an instance within its parent or its top-level instance (a
    // top-level instance within itself): unique below one top-level
    // instance. Any other parent is an internal error.
    std::uint32_t get_instance_key(int instance_id, int parent_id) const;

private:
    static std::uint64_t key(int x, int y, int z);
    static std::uint64_t key(int x, int y, int z, int element);
    void add_children(int parent, const WAPL_BLOCK_TYPE& type);

    std::string m_part;
    std::map<BLIX, std::unique_ptr<WAPL_BLOCK_TYPE>> m_types;
    WAPL_TREE m_tree;
    std::unordered_map<std::uint64_t, int> m_by_coordinate; // the grid's blocks, no bank
    std::unordered_map<std::uint64_t, int> m_by_element;    // every top-level block, by element too
    std::unordered_map<int, WAPL_COORDINATE> m_coordinates; // top-level ids
};
