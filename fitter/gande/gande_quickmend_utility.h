#pragma once
// What a quickmend kept of the previous compile: the atoms whose placement a
// hint preserved, the atoms of the previous post-fit netlist, the nets whose
// routing changed, the preservation statistics, the congested LABs, and the
// preservation report. Lives for the library's life (one compile per load).
#include "fitter/gande/gande_export.h"

#include "h/vek_hash_set_lite.h"
#include "h/vek_point_2d.h"

#include "vlg_dev/dev_enums.h"

#include <cstdint>
#include <memory>
#include <string>

class DEV_DIE_INFO;
class GANDE_ENV;
class GANDE_QM_PRESERVED_CLOCK_SKEW_INFO;
class GANDE_QM_TBORROW_HELPER;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_OTERM;
class KUB_FOLDER_OBJECT;

class GANDE_EXPORT GANDE_QUICKMEND_UTILITY {
public:
    // The current fitter stage has nothing to do in any partition.
    static bool all_partitions_can_skip_fitter();
    // A recompile is requested for some partition.
    static bool is_tov_quickmend_flow();
    static bool atom_from_pfit_netlist(int atom_id);
    static bool atom_has_placement_preservation(int atom_id);
    // Placement and routing statistics after routing (the flag is unused).
    static void cache_routing_preservation(bool flag);
    // The tap reports, then the "Quickmend Preservation Summary" table in
    // the "Quickmend Section" folder (the second flag is unused).
    static void generate_quickmend_reports(bool tap_flag, bool flag);
    // LABs that new tap registers crowd (filled by the timing-optimisation
    // decision).
    static const VEK_HASH_SET_LITE<VEK::POINT_2D<int>>& get_congested_labs();

    // Snapshot stage code of the current design (6 "planned", 9 "routed").
    static int get_current_snapshot_stage();
    // Placed atoms, and those whose previous location has the same X and Y
    // (LAB) and also the same third coordinate (full).
    static void count_placement_preservation(const KRB_ATOM_NETLIST* netlist, std::uint64_t& num_placed,
                                             std::uint64_t& num_lab_preserved, std::uint64_t& num_full_preserved);
    // Routing elements of the current routing and those a previous tree used;
    // both 0 without routing.
    static void count_routing_preservation(const KRB_ATOM_NETLIST* netlist, std::uint64_t& num_total,
                                           std::uint64_t& num_preserved);
    // The drivers and sinks of connections whose routing tree starts at a
    // changed routing resource.
    static void identify_changed_nets();

    // ---- clock settings of the previous fit ----
    // Writes the saved clock settings back (revising the pulse widths of
    // changed LABs first); false without a snapshot or when no atom took
    // any.
    static bool apply_previous_clk_skew_settings(GANDE_QM_TBORROW_HELPER* tborrow);
    // Whether the atom got its saved clock settings back.
    static bool node_should_preserve_clk_skew_settings(const KRB_ATOM_NODE* node);
    // The snapshot; null until the previous compile's gids were loaded with
    // its routing present.
    static GANDE_QM_PRESERVED_CLOCK_SKEW_INFO* get_clk_skew_data() { return s_qm_clk_skew_data.get(); }

    // Forgets every cached fact and the clock-settings snapshot (tests
    // only; the product never calls it).
    static void reset_for_test();

private:
    friend class GANDE_QM_UTILITY;
    friend class GANDE_QM_PRESERVED_CLOCK_SKEW_INFO;
    // Takes the snapshot from the current netlist; once per library load.
    static void create_clk_skew_data();
    static KUB_FOLDER_OBJECT* get_quickmend_report_folder(bool create);
    static float percent_of(std::uint64_t part, std::uint64_t whole);
    // Short path of the instance of the partition that holds the atom (the
    // top partition when none holds it).
    static std::string partition_path_of(const KRB_ATOM_NODE* atom);
    // The current device's die information (internal errors "dev_device",
    // "die_info").
    static const DEV_DIE_INFO* current_die_info();
    static DEV_LOCATION_ENUM third_coordinate_kind(const GANDE_ENV* env);

    static VEK_HASH_SET_LITE<int> s_placement_preserved_atoms;
    static VEK_HASH_SET_LITE<int> s_pfit_netlist_atoms;
    static VEK_HASH_SET_LITE<const KRB_ATOM_OTERM*> s_changed_nets;
    static VEK_HASH_SET_LITE<const KRB_ATOM_ITERM*> s_changed_connections;
    static bool s_routing_preservation_cached;
    static std::uint64_t s_num_total_routing_items;
    static std::uint64_t s_num_preserved_routing_items;
    static bool s_placement_preservation_cached;
    static std::uint64_t s_num_placed_atoms;
    static std::uint64_t s_num_lab_preserved_atoms;
    static std::uint64_t s_num_full_preserved_atoms;
    static VEK_HASH_SET_LITE<VEK::POINT_2D<int>> s_congested_labs;
    static std::unique_ptr<GANDE_QM_PRESERVED_CLOCK_SKEW_INFO> s_qm_clk_skew_data;
};
