#pragma once
// The preservation utility of an incremental compile: per partition, what
// the previous compile's placement, routing and tile settings may still be
// used for; clears placements that are not kept; tells the user how much of
// the design is preserved; lowers the atoms' preservation levels to what
// their partitions allow.
//
// The incremental utility holds one in its preservation slot and asks it
// the routing questions below; their answers default to "nothing kept" and
// test doubles answer their own (they use the protected constructor).
#include "fitter/gande/gande_export.h"

#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "fitter/gande/gande_wud_placement_monitor.h"

#include <cstdint>
#include <string>
#include <vector>

class CMP_FACADE;
class GANDE_ENV;
class JEX_EMPTY_FILTER;
class JEX_KWF_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KSH_BOUNDARY_PORT_MANAGER;
class KWF_FILTER;
class KWF_INTERFACE_WRAPPER;
class KRB_DFP_RESULT_XR;
class GANDE_WUD_KWF_FILTER;

// One record per partition, indexed by partition id.
struct GANDE_WUD_PARTITION_INFO {
    std::uint32_t num_placed_atoms = 0;
    std::uint32_t num_atoms = 0;
    bool preserve_placement = true;
    bool preserve_routing = false;
    bool strong_preservation = false;
    bool preserve_tiles = false;
    bool invalid_placement = false;
    bool invalid_routing = false;
    bool invalid_tiles = false;
    bool in_auto_size_region = false;
    bool in_floating_region = false;
    bool fully_floorplanned = true;
    bool regions_unmoved = true;
    bool is_imported = false;
};

// Node kinds of the preservation statistics.
enum GANDE_COUNTED_NODE_TYPE_ENUM : int {
    IO_NODE = 1,
    MAC_NODE = 2,
    PLL_NODE = 3,
    RAM_NODE = 4,
    LCELL_NODE = 5,
    WIRE_LUT_NODE = 6,
    REGISTER_NODE = 7,
    OTHER_NODE = 8,
};

class GANDE_EXPORT GANDE_WUD_UTILITY {
public:
    explicit GANDE_WUD_UTILITY(GANDE_ENV* env);
    virtual ~GANDE_WUD_UTILITY();
    GANDE_WUD_UTILITY(const GANDE_WUD_UTILITY&) = delete;
    GANDE_WUD_UTILITY& operator=(const GANDE_WUD_UTILITY&) = delete;

    // ---- partitions and placement ----
    // False for a structured-ASIC compile on the post-fit netlist and for
    // an ECO-style compile (fast fit, or the post-fit-netlist mode).
    bool need_to_process_partitions() const;
    // Records, placed atoms, levels and the placement filter; true.
    bool process_partitions();
    // The records, one per partition; null before process_partitions or
    // without a boundary-port manager.
    const GANDE_WUD_PARTITION_INFO* get_partition_info() const { return m_partition_info.empty() ? nullptr : m_partition_info.data(); }
    int get_num_partition_records() const { return static_cast<int>(m_partition_info.size()); }
    // Node-kind statistics on the debug channel ("wik_stats_ini").
    void debug_print_partition_info() const;
    // Lowers each atom's preservation level to what its partition allows.
    void update_luz_preserve_info();
    // Puts moved regions holding only preserved logic back, turns the kept
    // placements into location constraints weighed against the user's, and
    // lowers the atoms' preservation levels; false on a blocking conflict.
    bool process_postfit_locations(int constraint_source);
    // Empties the chip's floorplan results of the previous compile.
    void clear_dfp_results();
    // Clears what post-fit atoms bring along that no longer holds, then the
    // previous routing network; nothing in fast-fit and post-fit-netlist
    // compiles. True.
    bool cleanup_postfit_properties();
    // Whether the fit has run the clean-up for this compile already (it
    // runs once, after the preserved routing constraints are built).
    bool postfit_properties_cleaned() const { return m_postfit_properties_cleaned; }
    void set_postfit_properties_cleaned() { m_postfit_properties_cleaned = true; }
    // Deletes post-fit clock buffers without loads (a paired one only with
    // its partner).
    void sweep_unused_postfit_clkbufs();

    // Outcomes of weighing a preserved placement against the user's.
    enum CONSTRAINT_CHECK : int {
        INCOMPATIBLE = 0,
        COMPATIBLE = 1,
        OVERRIDE_WITHOUT_WARNING = 2,
        OVERRIDE_WITH_WARNING = 3,
    };

    // ---- routing questions of the incremental utility ----
    // True without map routing constraints; else the map set's name test
    // (INDEX unused).
    virtual bool node_can_preserve_routing(const std::string& name, unsigned index);
    // True without map routing constraints; else the map set's location
    // test for the atom at global location id INDEX.
    virtual bool node_can_preserve_routing(const KRB_ATOM_NODE* node, unsigned index);
    // The name the map routing constraints place at GID (the first in
    // name order when several); false, NAME untouched, without them or
    // without a name there.
    virtual bool get_name_at_gid(unsigned gid, std::string& name);
    // A tile a preserving partition ran at low power and that was left free.
    virtual bool get_previous_compile_tile_setting_was_low_power(int tile) const;
    // The map routing constraints; null after create_postfit_kwf handed
    // them on.
    virtual const KWF_INTERFACE_WRAPPER* get_map_kwf() const { return m_map_kwf; }
    // Row-clock resources that preserved routing takes beyond the first in
    // the tile at (x, y); 0 for a tile never seen.
    virtual int get_kwf_row_clock_capacity_reduction(int x, int y) const;
    // The terminals the installed routing constraints route, made once a set
    // is installed on a family whose constraints name destinations (RECREATE
    // makes it anew); null before.
    virtual JEX_KWF_UTIL* get_kwf_util(bool recreate);
    // The terminal is one whose routing should be preserved.
    virtual bool should_preserve_routing(const KRB_ATOM_OTERM* oterm) const;
    virtual bool has_routing_constraints(const KRB_ATOM_ITERM* iterm);
    virtual void update_iterm_routing_preservation_info(KRB_ATOM_ITERM* from, KRB_ATOM_ITERM* to);
    // The partition's preserve_routing; false for -1 or without records.
    virtual bool partition_preserves_routing(int partition) const;
    // Builds the preserved routing constraints once and installs them for
    // the router. True.
    virtual bool create_postfit_kwf();

    // ---- preserved routing ----
    // Loads the map routing constraints once (OUT_MAP, OUT_RE may be null).
    bool load_map_kwf(KWF_INTERFACE_WRAPPER** out_map, KWF_INTERFACE_WRAPPER** out_re);
    // The user's routing-constraint file merged with CONSTRAINTS, or
    // CONSTRAINTS alone.
    KWF_INTERFACE_WRAPPER* load_user_kwf(KWF_INTERFACE_WRAPPER* constraints);
    bool filter_routing(KWF_INTERFACE_WRAPPER* constraints, GANDE_WUD_KWF_FILTER* filter);
    bool mark_strictly_preserved_paths_hard();
    // No partition comes from a previous fit (and no quickmend runs).
    bool has_postfit_partition() const { return !no_postfit_partition(); }
    // Merges the preserving partitions' previous power-tile settings into
    // the chip's tile settings.
    void constrain_tiles();
    // Demotes the routing of atoms in floating or moved regions.
    void demote_routing(KWF_INTERFACE_WRAPPER* constraints);
    // Drops the clock or clock-enable connection of registers whose other
    // one is not preserved.
    static void clear_dependent_routing(GANDE_WUD_KWF_FILTER* filter, bool use_wildcards);
    // Counts row-clock resources per tile beyond one per net.
    void load_kwf_cr_info(const KWF_INTERFACE_WRAPPER* constraints);
    // Per-atom selection of preserved routing.
    void add_all_locked_nodes_for_routing(const KWF_INTERFACE_WRAPPER* constraints, GANDE_WUD_KWF_FILTER* filter,
                                          bool collect_statistics);
    void add_names_for_routing(KRB_ATOM_NODE* node, GANDE_WUD_KWF_FILTER* filter, bool remove);
    void remove_imported_partition_names(GANDE_WUD_KWF_FILTER* filter);
    void remove_connections_in_congested_labs(GANDE_WUD_KWF_FILTER* filter);
    void cache_oterms_that_should_preserve_routing();

protected:
    // For answering doubles of the incremental utility's tests: no
    // environment, no records.
    GANDE_WUD_UTILITY() = default;

private:
    int alloc_and_load_partition_info();
    void count_placed_atoms();
    void process_preservation_levels(int num_records);
    void post_quickmend_summary() const;
    void filter_placement();
    void filter_placement_for_partitions();
    void filter_placement_for_split_io();
    bool no_postfit_partition() const;
    GANDE_COUNTED_NODE_TYPE_ENUM determine_node_type(const KRB_ATOM_NODE* atom) const;
    bool is_wire_lut(const KRB_ATOM_NODE* atom) const;
    bool is_eco_style_compile() const;
    // Placement preservation.
    bool make_constraints(GANDE_WUD_CONSTRAINT_MAP& constraints, int source, bool make_region_relative);
    void make_absolute_constraint(const KRB_ATOM_NODE* atom, int x, int y, int third, int source,
                                  BOXAL_LOCATION_CONSTRAINT& constraint) const;
    bool make_rlock_constraint(KRB_ATOM_NODE* atom, int x, int y, int third, int region_id,
                               const KRB_DFP_RESULT_XR& previous, int source, BOXAL_LOCATION_CONSTRAINT& constraint,
                               bool& region_unmoved, GANDE_WUD_PLACEMENT_MONITOR* monitor) const;
    // The previous placement of the region (as "X0_Y0 to X1_Y1") when the
    // member's previous location (x, y) lies outside it, else empty: the
    // design lists a member its previous compile did not place there.
    std::string member_outside_previous_region(const KRB_ATOM_NODE* atom, int x, int y,
                                               const KRB_DFP_RESULT_XR& previous) const;
    // Drops the constraints of global and regional clock buffers that feed
    // a partition whose regions moved: they follow their loads.
    void filter_constraints_for_rlock_clkbufs(GANDE_WUD_CONSTRAINT_MAP* constraints) const;
    bool apply_constraints(GANDE_WUD_CONSTRAINT_MAP& constraints, int source);
    int check_user_versus_previous_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT& user,
                                              const BOXAL_LOCATION_CONSTRAINT& previous, int source) const;
    int atom_source(const KRB_ATOM_NODE* atom, int source) const;
    void mark_partition_moved(std::uint32_t pid);
    void clear_invalid_atom_properties();
    // The boundary ports a global crosses on its way to the loading atom
    // lead through a partition that keeps no placement.
    bool global_reaches_partition_without_placement(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm) const;
    // Takes an unplaced clock buffer out: its loads read its source, and
    // the boundary ports move with them.
    void bypass_clkbuf(KRB_ATOM_NODE* buffer);
    // Regions.
    void check_recommendations_for_atom(const KRB_ATOM_NODE* atom, bool placement_kept);
    void issue_messages_for_recommendations() const;
    bool process_postfit_corral_regions() const;
    void report_corral_regions() const;
    void issue_message_for_moved_rlocked_regions() const;

    GANDE_ENV* m_env = nullptr;
    CMP_FACADE* m_facade = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    KSH_BOUNDARY_PORT_MANAGER* m_bp_manager = nullptr;
    std::vector<GANDE_WUD_PARTITION_INFO> m_partition_info;
    int m_family = 0;
    bool m_qm_supports_floating_zrg = true;
    // Preserved routing.
    KWF_INTERFACE_WRAPPER* m_map_kwf = nullptr;
    KWF_INTERFACE_WRAPPER* m_re_kwf = nullptr;
    bool m_map_kwf_loaded = false;
    bool m_postfit_kwf_created = false;
    bool m_postfit_properties_cleaned = false;
    // Owned.
    JEX_KWF_UTIL* m_kwf_util = nullptr;
    VEK_HASH_LITE<std::string, int> m_kwf_cr_info;
    VEK_HASH_SET_LITE<int> m_low_power_tiles;
    VEK_HASH_SET_LITE<const KRB_ATOM_OTERM*> m_routing_oterms;

};

// Where the compile keeps the map routing constraints: the database folder,
// the revision name and ".map", then ".kwf" unless the project keeps its
// databases as archives (JEX_DB_UTIL::use_yem_databases, or the switch
// "wud_use_yem_kwf"): a text file, or an archive. Saved and loaded there.
GANDE_EXPORT std::string gande_wud_map_kwf_path();
class GANDE_INCREMENTAL_UTILITY;
// Before placement: when the incremental utility holds no preservation
// utility, no quickmend runs and a partition comes from a previous fit,
// gives it one that has processed the partitions, so that the compile's
// preserved routing constraints are built. False when none was given.
GANDE_EXPORT bool gande_wud_install_preservation_utility(GANDE_ENV* env, GANDE_INCREMENTAL_UTILITY* incremental);
// After routing: saves the chip's routing as the map routing constraints
// of the compile (the next compile's preserved routing), creating the
// database folder when needed. False when there is no routing, the design
// has fewer than two partitions, or it can't be written (error 171192 names
// the file and the reason, and fails the command).
GANDE_EXPORT bool gande_wud_save_map_kwf(GANDE_ENV* env);

// Sets a message's report, posts it and deletes it; answers what posting
// answered.
class MSG_POST;
class MSG_REPORT;
GANDE_EXPORT bool gande_issue_msg_and_delete(MSG_POST* message, MSG_REPORT* report);
