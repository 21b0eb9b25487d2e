#pragma once
// The shared base of the region bit-attribution utilities (partial
// reconfiguration and error detection): the device graph views of the
// current device, the chip database entry of the design, the scribe that
// collects region ownership records, the step counter behind the debug
// trace, and helpers for placement blocks and routing drivers.
//
// Three vocabularies of ids meet here: the caller's region ids (-1 none),
// scribe region ids (0 the static region, 1, 2, ... in registration order,
// -1 none) and block record kinds (0 region membership, 3 initialised
// block RAM).
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <string>

class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class KRB_RE_PR_NODE_QUERIES;
class MOLP_DIE_INFO;
class MOLP_PLACE_BLOCK_HIERARCHY_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_BASIC_INFO_WRAPPER;
class MOLP_ROUTE_INFO;
class MOLP_ROUTE_WIRE_DRIVER_PROPERTIES;
class ZIJ_SCRIBE_INTERFACE;

class GANDE_EXPORT GANDE_BITS_UTILITY {
public:
    // Block element kinds that region masks cover.
    static constexpr int MASKABLE_BLOCK_KINDS[] = {226, 262, 264, 642, 1336};
    static constexpr int POWER_TILE_FAMILY_TRAIT = 144;

    // Takes the scribe (owned from here on; the subclass's commit_masks
    // destroys it, or the destructor when masks were never committed). Needs the current design's chip entry and the current
    // device with its routing graph, which it loads when needed.
    explicit GANDE_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe);
    virtual ~GANDE_BITS_UTILITY();
    GANDE_BITS_UTILITY(const GANDE_BITS_UTILITY&) = delete;
    GANDE_BITS_UTILITY& operator=(const GANDE_BITS_UTILITY&) = delete;

    // Writes the recorded masks into the configuration bits and releases
    // the scribe.
    virtual void commit_masks() = 0;
    // Attributes every resource of the design to its region.
    virtual void work() = 0;

    // The top-level placement block of the atom's location; -1 unplaced.
    int get_top_level_block_gid(const KRB_ATOM_NODE* atom);
    bool is_maskable_block(int block_gid) const;
    // Records the block for the scribe region under the kind unless the
    // scribe holds that record already; each new record counts once.
    void set_block_gid_if_unset(int block_gid, int zij_id, int kind);
    // Prints "Number of gids set in algorithm <step> is <n>" and restarts
    // the count.
    void report_gid_count(const std::string& step);
    bool family_has_power_tiles() const;
    // The place-grid tile that drives the routing wire.
    void get_driver_location(std::uint32_t gid, int* x, int* y) const;

    int get_gid_count() const { return m_gid_count; }
    void add_to_gid_count(int n = 1) { m_gid_count += n; }
    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    ZIJ_SCRIBE_INTERFACE* get_scribe() const { return m_scribe; }
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route_info; }
    const MOLP_PLACE_INFO* get_place_info() const { return m_place_info; }
    const MOLP_DIE_INFO* get_molp_die_info() const { return m_molp_die_info; }
    KRB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip_db_entry; }
    int get_max_zij_id() const { return m_max_zij_id; }

protected:
    // Writes the scribe's records into the chip's mask store of KIND (0 PR,
    // 1 error detection) of the installed configuration-bit bundle, then
    // destroys the scribe. SOURCE names the caller in internal errors.
    void write_scribe_to_mask_store(int kind, const char* source);
    // Destroys the scribe (none: nothing), after taking it back from the
    // power-tile registry when the registry holds it.
    void release_scribe();

    MOLP_DIE_INFO* m_molp_die_info = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    int m_gid_count = 0;
    int m_nx = 0;
    int m_ny = 0;
    ZIJ_SCRIBE_INTERFACE* m_scribe = nullptr;
    int m_max_zij_id = 0;
    KRB_RE_PR_NODE_QUERIES* m_node_queries = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* m_hierarchy_info = nullptr;
    MOLP_ROUTE_BASIC_INFO_WRAPPER* m_category_getter = nullptr;
    MOLP_ROUTE_WIRE_DRIVER_PROPERTIES* m_wire_driver_properties = nullptr;
};
