#pragma once
// The configuration-bit model of a part: instance types read from
// <PART>.wapl.json and the configuration tree built over the part's
// placement (one top-level instance per block of a listed kind).
//
// One device per part for the process (get_device); immutable once built,
// so any number of threads may read it.
//
// Members of the file: "format" (1), "part", "blocks" [{"element",
// "implementation", "type"}] (which top-level blocks get an instance of
// which type), "types" [{"name", "attributes": [{"name", "values" | "width",
// "default", "procedural"}], "rpi_bits": [name], "children": [{"name",
// "type", "count"}]}]. Top-level instances are named "<type>_x<X>_y<Y>",
// with "_z<Z>" when the block has a third coordinate; children "<name>" or
// "<name>_<i>".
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
    // looked at. WAPL_TREE::INVALID when no block there has an instance.
    int get_instance_id(const WAPL_COORDINATE& coordinate) const;
    bool accepts_coordinate(const WAPL_COORDINATE& coordinate) const
    {
        return get_instance_id(coordinate) != WAPL_TREE::INVALID;
    }
    WAPL_COORDINATE get_coordinate(int id) const;

    const WAPL_BLOCK_TYPE* get_block_type(BLIX type) const;
    const WAPL_BLOCK_TYPE* get_block_type_of(int id) const { return get_block_type(m_tree.get_type(id)); }

    // RPI bits of an instance by name and back; -1 / null when none.
    int get_rpi_bit(int id, BLIX name) const;
    BLIX get_rpi_bit_name(int id, int bit) const;

private:
    static std::uint64_t key(int x, int y, int z);
    void add_children(int parent, const WAPL_BLOCK_TYPE& type);

    std::string m_part;
    std::map<BLIX, std::unique_ptr<WAPL_BLOCK_TYPE>> m_types;
    WAPL_TREE m_tree;
    std::unordered_map<std::uint64_t, int> m_by_coordinate;
    std::unordered_map<int, WAPL_COORDINATE> m_coordinates; // top-level ids
};
