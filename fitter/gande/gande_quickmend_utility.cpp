/*
 * Measures how much of the previous fit a recompile has kept, and holds the answers in class-wide
 * statics that later steps read. Routing counts come from one of two routines: one checks each
 * connection against the set of changed routing resources, the other compares whole routing
 * networks. Placement counts come from comparing each atom's location with its hint from the
 * previous compile. The report step turns the counts into a summary table, guided by two flags
 * that tell whether each group of counts has been filled. A saved clock-skew snapshot follows the
 * same pattern: it must be created before it can be applied or queried.
 */
#include "fitter/gande/gande_quickmend_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_utility.h"
#include "fitter/gande/gande_qm_preserved_clock_skew_info.h"
#include "fitter/gande/gande_qm_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_jex/jex_stitched_network.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_instance_name.h"
#include "h/fom_forest.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace {

constexpr const char* QMU_SOURCE = "fitter/gande/gande_qm_utility";

// An empty whole gives 0 instead of a division by zero. Both counts become doubles before the
// division, so 150 of 200 gives 75.0 and no fraction is lost.
double qmu_percent(std::uint64_t part, std::uint64_t whole)
{
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Key of an atom input port in the stitched network.
std::uint64_t qmu_input_port_key(const KRB_ATOM_ITERM* iterm)
{
    // The terminal is identified by its node id, port type and literal index, so the key can be
    // built from the netlist alone, without a search of the stitched network.
    const KRB_RE_STITCHED_NETWORK_NODE node = KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(
        iterm->get_node()->get_id(), iterm->get_port_type(), iterm->get_literal_index());
    // The port index is mixed in from bit 20 upwards; index 3, for example, flips the bits of
    // 0x300000. identify_changed_nets builds its map with the same expression, and the two must
    // change together or the lookups there find nothing.
    return node.key ^ (static_cast<std::uint64_t>(node.get_port_index()) << 20);
}

} // namespace

VEK_HASH_SET_LITE<int> GANDE_QUICKMEND_UTILITY::s_placement_preserved_atoms;
VEK_HASH_SET_LITE<int> GANDE_QUICKMEND_UTILITY::s_pfit_netlist_atoms;
// Holds raw pointers to the netlist's output terminals, compared by address, so the entries mean
// something only while those terminals exist. The same goes for the set of changed connections
// below.
VEK_HASH_SET_LITE<const KRB_ATOM_OTERM*> GANDE_QUICKMEND_UTILITY::s_changed_nets;
VEK_HASH_SET_LITE<const KRB_ATOM_ITERM*> GANDE_QUICKMEND_UTILITY::s_changed_connections;
// True once the two routing counters below hold a result. Their unit depends on who filled them:
// connections after identify_changed_nets, or the items of the network comparison after
// cache_routing_preservation.
bool GANDE_QUICKMEND_UTILITY::s_routing_preservation_cached = false;
std::uint64_t GANDE_QUICKMEND_UTILITY::s_num_total_routing_items = 0;
std::uint64_t GANDE_QUICKMEND_UTILITY::s_num_preserved_routing_items = 0;
// True once the three placement counters below hold a result. While it is false the report counts
// placement itself instead of reading them.
bool GANDE_QUICKMEND_UTILITY::s_placement_preservation_cached = false;
// The three counters are nested: a fully preserved atom is also LAB preserved, and a LAB preserved
// atom is also placed, so full <= lab <= placed.
std::uint64_t GANDE_QUICKMEND_UTILITY::s_num_placed_atoms = 0;
std::uint64_t GANDE_QUICKMEND_UTILITY::s_num_lab_preserved_atoms = 0;
std::uint64_t GANDE_QUICKMEND_UTILITY::s_num_full_preserved_atoms = 0;
VEK_HASH_SET_LITE<VEK::POINT_2D<int>> GANDE_QUICKMEND_UTILITY::s_congested_labs;
// Owned here and null until create_clk_skew_data runs. The readers take null to mean that no clock
// settings were saved.
std::unique_ptr<GANDE_QM_PRESERVED_CLOCK_SKEW_INFO> GANDE_QUICKMEND_UTILITY::s_qm_clk_skew_data;

// The statics outlive any single compile, so each one defined above has to be cleared here; a new
// static needs a line too. The flags must fall together with their counters, or a report would
// print the zeros as a measured result. Emptying the clock-skew slot is also what allows
// create_clk_skew_data to run again.
void GANDE_QUICKMEND_UTILITY::reset_for_test()
{
    s_placement_preserved_atoms.clear();
    s_pfit_netlist_atoms.clear();
    s_changed_nets.clear();
    s_changed_connections.clear();
    s_routing_preservation_cached = false;
    s_num_total_routing_items = 0;
    s_num_preserved_routing_items = 0;
    s_placement_preservation_cached = false;
    s_num_placed_atoms = 0;
    s_num_lab_preserved_atoms = 0;
    s_num_full_preserved_atoms = 0;
    s_congested_labs.clear();
    s_qm_clk_skew_data.reset();
}

// ---- clock settings of the previous fit ------------------------------------------------

void GANDE_QUICKMEND_UTILITY::create_clk_skew_data()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);
    // The slot must still be empty: a second creation without a reset is an internal error and
    // does not silently replace the first snapshot.
    if (s_qm_clk_skew_data.get() != nullptr) GANDE_INTERNAL_ERROR("s_qm_clk_skew_data.get() == nullptr", QMU_SOURCE);
    s_qm_clk_skew_data = std::make_unique<GANDE_QM_PRESERVED_CLOCK_SKEW_INFO>(netlist);
    if (s_qm_clk_skew_data.get() == nullptr) GANDE_INTERNAL_ERROR("s_qm_clk_skew_data.get() != nullptr", QMU_SOURCE);
}

bool GANDE_QUICKMEND_UTILITY::apply_previous_clk_skew_settings(GANDE_QM_TBORROW_HELPER* tborrow)
{
    // Having no snapshot is an ordinary outcome, answered with false before the environment is
    // even looked at. A missing environment or netlist, by contrast, is an internal error.
    if (s_qm_clk_skew_data == nullptr) {
        gande_debug_printf("QM: no saved clk skew data!");
        return false;
    }
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);
    return s_qm_clk_skew_data->apply(netlist, tborrow);
}

bool GANDE_QUICKMEND_UTILITY::node_should_preserve_clk_skew_settings(const KRB_ATOM_NODE* node)
{
    // The null test has to come first because the other two use the pointer. The answer is true
    // only for nodes that the snapshot was really applied to, so it stays false between creating
    // the snapshot and applying it.
    return s_qm_clk_skew_data != nullptr && s_qm_clk_skew_data->has_applied_nodes() &&
           s_qm_clk_skew_data->was_applied_to(node);
}

// ---- flow questions ----------------------------------------------------------------------

bool GANDE_QUICKMEND_UTILITY::all_partitions_can_skip_fitter()
{
    return QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions();
}

// One partition with a request is enough here, whereas the skip question above needs the consent
// of all partitions.
bool GANDE_QUICKMEND_UTILITY::is_tov_quickmend_flow() { return QUICKMEND_OP::is_recompile_requested_for_any_partition(); }

bool GANDE_QUICKMEND_UTILITY::atom_from_pfit_netlist(int atom_id) { return s_pfit_netlist_atoms.contains(atom_id); }

bool GANDE_QUICKMEND_UTILITY::atom_has_placement_preservation(int atom_id)
{
    return s_placement_preserved_atoms.contains(atom_id);
}

const VEK_HASH_SET_LITE<VEK::POINT_2D<int>>& GANDE_QUICKMEND_UTILITY::get_congested_labs() { return s_congested_labs; }

int GANDE_QUICKMEND_UTILITY::get_current_snapshot_stage() { return GANDE_ENV::get_current_snapshot(); }

// Gives the path under which an atom's placement hint is looked up. An atom without a partition of
// its own falls back to the top partition. A missing design, atom, partition or name gives an
// empty string and not an error.
std::string GANDE_QUICKMEND_UTILITY::partition_path_of(const KRB_ATOM_NODE* atom)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr || atom == nullptr) return std::string();
    const TOV_PARTITION* partition = design->get_partition(atom->get_instance_name());
    if (partition == nullptr) partition = design->get_top_partition();
    const ZAL_INSTANCE_NAME* name = partition != nullptr ? partition->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// Raises an internal error when the device or its die information is missing, so callers use the
// result without testing it.
const DEV_DIE_INFO* GANDE_QUICKMEND_UTILITY::current_die_info()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("dev_device", QMU_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", QMU_SOURCE);
    return die;
}

// Which coordinate refines a position beyond x and y depends on the device. Without an environment
// or a device the sub-location is used.
DEV_LOCATION_ENUM GANDE_QUICKMEND_UTILITY::third_coordinate_kind(const GANDE_ENV* env)
{
    const GANDE_DEVICE* device = env != nullptr ? env->get_device() : nullptr;
    return device != nullptr ? static_cast<DEV_LOCATION_ENUM>(device->get_third_coordinate_enum())
                             : DEV_LOCATION_SUB_LOC;
}

// ---- preservation counts ---------------------------------------------------------------------

void GANDE_QUICKMEND_UTILITY::count_placement_preservation(const KRB_ATOM_NETLIST* netlist, std::uint64_t& num_placed,
                                                           std::uint64_t& num_lab_preserved,
                                                           std::uint64_t& num_full_preserved)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);
    // The outputs are overwritten, not added to, so a caller may pass counters that still hold an
    // earlier result.
    num_placed = num_lab_preserved = num_full_preserved = 0;
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    const DEV_DIE_INFO* die = current_die_info();
    const DEV_LOCATION_ENUM third = third_coordinate_kind(env);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QMU_SOURCE);
        const std::uint32_t gid = atom->get_location_index();
        // Unplaced atoms stay out of the total as well, so they do not lower the percentages.
        if (gid == KRB_ATOM_NO_LOCATION) continue;
        ++num_placed;
        const QUICKMEND_PLACER_HINT* hint = QUICKMEND_OP::get_original_placement(atom, partition_path_of(atom));
        // A missing hint is mapped to the same value as a hint without a location, so the single
        // test below covers both.
        const std::uint32_t previous = hint != nullptr ? hint->get_gid() : KRB_ATOM_NO_LOCATION;
        // The atom has already been counted as placed, so logic that had no earlier location
        // lowers the preserved share.
        if (previous == KRB_ATOM_NO_LOCATION) continue;
        DEV_LOCATION now;
        DEV_LOCATION before;
        die->get_location(gid, now);
        die->get_location(previous, before);
        // LAB preservation asks for equal x and y only. An atom that moved from (10, 4)
        // sub-location 7 to (10, 4) sub-location 2 counts as LAB preserved but not as fully
        // preserved; one that came from (11, 4) counts as neither.
        if (now.get_x() != before.get_x() || now.get_y() != before.get_y()) continue;
        ++num_lab_preserved;
        if (now.get_coordinate(third) == before.get_coordinate(third)) ++num_full_preserved;
    }
}

void GANDE_QUICKMEND_UTILITY::count_routing_preservation(const KRB_ATOM_NETLIST* netlist, std::uint64_t& num_total,
                                                         std::uint64_t& num_preserved)
{
    // Cleared ahead of the early return below, so a chip without routing reports 0 of 0 and not
    // stale numbers.
    num_total = num_preserved = 0;
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    const KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (chip == nullptr) GANDE_INTERNAL_ERROR("chip_db", QMU_SOURCE);
    // Without routing there is nothing to count.
    const std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched = jex_create_stitched_network(chip);
    if (stitched == nullptr) return;
    const QUICKMEND_ROUTING_PRESERVATION_STATS stats =
        QUICKMEND_OP::compute_routing_preservation_stats(netlist, stitched.get());
    num_total = stats.total();
    num_preserved = stats.preserved();
}

// Finds the connections whose first routing resource is in the changed set and records them with
// their driving nets. It works in two passes: the stitched network is indexed by input port, then
// each netlist terminal is looked up in that index and followed back towards its driver. It also
// fills the routing counters, so the report can show them without another count.
void GANDE_QUICKMEND_UTILITY::identify_changed_nets()
{
    const bool debug = cfg_is_on("gande_qm_preserved_nets_debug", true);
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    const std::unordered_set<int>* changed = QUICKMEND_OP::get_changed_routing_resources();
    // The set of changed resources is a precondition, so this may be called only when the
    // recompile request supplies one.
    if (changed == nullptr) GANDE_INTERNAL_ERROR("changed_routing_resources", QMU_SOURCE);
    const KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    if (chip == nullptr) GANDE_INTERNAL_ERROR("chip_entry", QMU_SOURCE);
    // The chip's routing names each tree's driver and sinks itself, so no
    // port map is needed to join it to the netlist; a chip without routing
    // has no stitched network.
    const std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched = jex_create_stitched_network(chip);
    // Stricter than count_routing_preservation, which accepts a chip without routing: here the
    // changed resources can only be judged against existing routes.
    if (stitched == nullptr) GANDE_INTERNAL_ERROR("stitched_network", QMU_SOURCE);
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);

    // Input terminal -> its leaf in the stitched network.
    std::unordered_map<std::uint64_t, int> leaf_of;
    for (int id = 0; id < static_cast<int>(stitched->num_node_ids()); ++id) {
        // Node ids can have gaps, so unused ones are skipped before their data is read.
        if (stitched->is_free(id)) continue;
        const KRB_RE_STITCHED_NETWORK_NODE& node = stitched->data(id);
        // Must match the expression in qmu_input_port_key, which produces the keys looked up
        // below.
        if (node.is_atom_input_port()) leaf_of[node.key ^ (static_cast<std::uint64_t>(node.get_port_index()) << 20)] = id;
    }

    std::uint64_t num_connections = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", QMU_SOURCE);
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const auto leaf = leaf_of.find(qmu_input_port_key(iterm));
            // Terminals with no leaf in the routing are left out of the total too, so they count
            // neither as preserved nor as changed.
            if (leaf == leaf_of.end() || leaf->second < 0) continue;
            ++num_connections;
            // The tree's first routing element: the resource the connection
            // leaves its driver by.
            int root = -1;
            // The climb runs from the sink towards the driver and overwrites root at each routing
            // element, so the last one written is the nearest to the driver. For a path sink, R7,
            // R3, driver, root is first R7 and ends as R3.
            for (int id = stitched->parent(leaf->second); id != KRB_RE_STITCHED_NETWORK::NONE; id = stitched->parent(id))
                if (stitched->data(id).is_routing_element()) root = id;
            // A leaf that reaches the top of its tree without meeting a routing element has no
            // resource to compare, which is treated as an internal error.
            if (root < 0) GANDE_INTERNAL_ERROR("Encountered unexpected connection with no routing?", QMU_SOURCE);
            // Only the element nearest the driver decides. The other elements on the path are not
            // compared with the set.
            if (changed->count(static_cast<int>(stitched->data(root).low())) == 0) continue;
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr) GANDE_INTERNAL_ERROR("src_oterm", QMU_SOURCE);
            // Both are sets, so a net with three changed sinks adds one net but three connections.
            // That is why the final message can show fewer nets than connections.
            s_changed_nets.insert(source);
            s_changed_connections.insert(iterm);
            if (debug) {
                const ZAL_INSTANCE_NAME* source_name = source->get_node()->get_instance_name();
                const ZAL_INSTANCE_NAME* sink_name = atom->get_instance_name();
                gande_debug_printf("QUICKMEND_OP says connection %d -> %d is routed differently (%s -> %s)",
                                   source->get_node()->get_id(), atom->get_id(),
                                   source_name != nullptr ? source_name->get_short_hpath().c_str() : "",
                                   sink_name != nullptr ? sink_name->get_short_hpath().c_str() : "");
            }
        }
    }
    s_routing_preservation_cached = true;
    s_num_total_routing_items = num_connections;
    // With 200 connections of which 5 changed, 195 are preserved. The sets are not emptied on
    // entry, so the subtraction relies on their holding nothing but connections counted in the
    // loop above.
    s_num_preserved_routing_items = num_connections - s_changed_connections.size();
    gande_debug_printf("QUICKMEND: identified %u changed nets (%u changed connections of %u total)",
                       s_changed_nets.size(), s_changed_connections.size(), static_cast<unsigned>(num_connections));
}

// Stores the placement and routing counts for the report. The two halves are independent:
// placement is counted at the routed snapshot, routing whenever the previous compile left routing
// networks. The argument is ignored.
void GANDE_QUICKMEND_UTILITY::cache_routing_preservation(bool)
{
    GEN_PROFILER bin("GANDE", "GANDE_QUICKMEND_UTILITY::cache_routing_preservation", "Quickmend");
    // Without a request, or in either fix-up flow, nothing is cached and the flags keep the values
    // they had.
    if (!QUICKMEND_OP::is_recompile_requested_for_any_partition() || QUICKMEND_OP::is_recompile_place_fixup_flow() ||
        QUICKMEND_OP::is_recompile_hold_fixup_flow())
        return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    if (env->get_design() == nullptr) GANDE_INTERNAL_ERROR("design", QMU_SOURCE);
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);
    if (get_current_snapshot_stage() == TOV_STATE::ROUTED) {
        s_num_placed_atoms = s_num_lab_preserved_atoms = s_num_full_preserved_atoms = 0;
        // The statics are passed as the output arguments, so the count lands directly in the cache
        // and the flag can be set right after it.
        count_placement_preservation(netlist, s_num_placed_atoms, s_num_lab_preserved_atoms, s_num_full_preserved_atoms);
        s_placement_preservation_cached = true;
        gande_debug_printf("QUICKMEND_REPORT: Cached LAB placement preserved for %d of %d nodes (%.2f percent)",
                           static_cast<int>(s_num_lab_preserved_atoms), static_cast<int>(s_num_placed_atoms),
                           qmu_percent(s_num_lab_preserved_atoms, s_num_placed_atoms));
        gande_debug_printf("QUICKMEND_REPORT: Cached FULL placement preserved for %d of %d nodes (%.2f percent)",
                           static_cast<int>(s_num_full_preserved_atoms), static_cast<int>(s_num_placed_atoms),
                           qmu_percent(s_num_full_preserved_atoms, s_num_placed_atoms));
    }
    const auto* previous = QUICKMEND_OP::get_previous_routing_networks();
    // Leaving before the flag is set keeps the routing row out of the report, unless
    // identify_changed_nets has already supplied counts.
    if (previous == nullptr || previous->empty()) return;
    // From here on the counters are replaced, including any that identify_changed_nets left. If
    // the chip has no stitched network they become 0 of 0, and the report still shows a routing
    // row with 0.00 %.
    s_routing_preservation_cached = true;
    count_routing_preservation(netlist, s_num_total_routing_items, s_num_preserved_routing_items);
    gande_debug_printf("QUICKMEND_REPORT: Routing element usage preserved for %d of %d nodes (%.2f percent)",
                       static_cast<int>(s_num_preserved_routing_items), static_cast<int>(s_num_total_routing_items),
                       qmu_percent(s_num_preserved_routing_items, s_num_total_routing_items));
}

// ---- report ----------------------------------------------------------------------------

float GANDE_QUICKMEND_UTILITY::percent_of(std::uint64_t part, std::uint64_t whole)
{
    // Returns a float for the table cells. An empty whole gives 0, as in the helper for the debug
    // messages.
    return whole == 0 ? 0.0f : static_cast<float>(part) * 100.0f / static_cast<float>(whole);
}

// Each object on the way from the environment to the results folder must exist. The result of the
// final lookup is handed back untested, so callers that need a folder check it themselves.
KUB_FOLDER_OBJECT* GANDE_QUICKMEND_UTILITY::get_quickmend_report_folder(bool create)
{
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    const CMP_FACADE* facade = env->get_cmp();
    if (facade == nullptr) GANDE_INTERNAL_ERROR("facade", QMU_SOURCE);
    KUB_REPORT* report = facade->get_report();
    if (report == nullptr) GANDE_INTERNAL_ERROR("kub_report", QMU_SOURCE);
    KUB_FOLDER_OBJECT* results = report->get_current_folder();
    if (results == nullptr) GANDE_INTERNAL_ERROR("results_folder", QMU_SOURCE);
    return kub_get_folder_by_name(results, "Quickmend Section", create);
}

namespace {

std::string qmu_percent_cell(float value, std::uint64_t part, std::uint64_t whole)
{
    // A value of 87.5 with counts 7 and 8 becomes "87.50 % ( 7 / 8 )". The buffer is ample for
    // that, and snprintf cuts the text off if it ever were not. The counts are narrowed to int to
    // match the format.
    char text[128];
    std::snprintf(text, sizeof text, "%3.2f %% ( %d / %d )", static_cast<double>(value), static_cast<int>(part),
                  static_cast<int>(whole));
    return text;
}

} // namespace

void GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(bool tap_flag, bool)
{
    GEN_PROFILER bin("GANDE", "GANDE_QUICKMEND_UTILITY::generate_quickmend_reports", "Quickmend");
    // This and the folder setup below come before the early return, so they happen even when no
    // preservation counts exist.
    GANDE_GLOR_UTILITY::generate_glor_reports(tap_flag);
    if (QUICKMEND_OP::is_user_quickmend_flow()) QUICKMEND_REPORT::set_folder(get_quickmend_report_folder(true));
    if (!s_placement_preservation_cached && !s_routing_preservation_cached) return;
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", QMU_SOURCE);
    if (env->get_design() == nullptr) GANDE_INTERNAL_ERROR("design", QMU_SOURCE);
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", QMU_SOURCE);

    // Works on local copies, so a count made just for this report leaves the cached values and
    // their flag alone.
    std::uint64_t placed = s_num_placed_atoms;
    std::uint64_t lab = s_num_lab_preserved_atoms;
    std::uint64_t full = s_num_full_preserved_atoms;
    // Reached when only routing was cached, for example after identify_changed_nets, which fills
    // no placement counters.
    if (!s_placement_preservation_cached) count_placement_preservation(netlist, placed, lab, full);
    gande_debug_printf("QUICKMEND_REPORT: LAB placement preserved for %d of %d nodes (%.2f percent)",
                       static_cast<int>(lab), static_cast<int>(placed), qmu_percent(lab, placed));
    gande_debug_printf("QUICKMEND_REPORT: FULL placement preserved for %d of %d nodes (%.2f percent)",
                       static_cast<int>(full), static_cast<int>(placed), qmu_percent(full, placed));

    KUB_TABLE_OBJECT* table = kub_create_table("Quickmend Preservation Summary");
    if (table == nullptr) GANDE_INTERNAL_ERROR("table_object", QMU_SOURCE);
    table->add_row(std::vector<KUB_TABLE_ELEMENT*>{new KUB_TABLE_STRING_ELEMENT("Type"),
                                                  new KUB_TABLE_STRING_ELEMENT("Achieved")});
    // The table shows the LAB figure alone; the stricter full figure goes only to the debug output
    // above.
    table->add_row(std::vector<KUB_TABLE_ELEMENT*>{
        new KUB_TABLE_STRING_ELEMENT("Placement (by node)"),
        new KUB_TABLE_STRING_ELEMENT(qmu_percent_cell(percent_of(lab, placed), lab, placed))});
    if (s_routing_preservation_cached) {
        // The label names the unit counted. When changed resources are known,
        // identify_changed_nets counts connections; otherwise the figures come from comparing the
        // networks' resources.
        const char* label = QUICKMEND_OP::get_changed_routing_resources() != nullptr ? "Routing (by connection)"
                                                                                    : "Routing (by resource)";
        table->add_row(std::vector<KUB_TABLE_ELEMENT*>{
            new KUB_TABLE_STRING_ELEMENT(label),
            new KUB_TABLE_STRING_ELEMENT(qmu_percent_cell(percent_of(s_num_preserved_routing_items, s_num_total_routing_items),
                                                      s_num_preserved_routing_items, s_num_total_routing_items))});
    }
    // Fetched with creation allowed whatever the flow, because the earlier call runs only in the
    // user quickmend flow.
    KUB_FOLDER_OBJECT* folder = get_quickmend_report_folder(true);
    if (folder == nullptr) GANDE_INTERNAL_ERROR("target_folder", QMU_SOURCE);
    // An earlier table of the same name is taken out first, so generating the report again
    // replaces the summary and does not add a second one.
    if (kub_object_exists_in_folder(folder, table->get_name())) folder->remove_object_from_list(table->get_name());
    folder->add_object_to_list(table);
}
