#pragma once
// Partition black-boxing ("BBIC"): the chosen preserved partitions are
// emptied before the fit down to their keep sets (the atoms the rest of the
// design needs) and restored afterwards. This header holds the module's
// containers, the keep-set computation and its helpers.
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_export.h"

#include "comp_tov/tov_state.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_wif/wif_state.h"
#include "h/fom_forest.h"
#include "h/vek_hash_set_lite.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class J4H4_PORT_MAP_INTERFACE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class MOLP_ROUTE_INFO;
class R9W_DIRECTIVES;
class TOV_PARTITION;

inline constexpr const char* HOLMA_BBIC_SOURCE = "fitter/holma/holma_bbic";

// The atoms of one chosen partition that stay when it is emptied.
using BBIC_KEEP_SET = VEK_HASH_SET_LITE<KRB_ATOM_NODE*>;
// One keep set per partition id; null for a partition that is not chosen.
using BBIC_KEEP_SET_TABLE = std::vector<BBIC_KEEP_SET*>;
// The partitions chosen for black-boxing.
using BBIC_PARTITION_SET = VEK_HASH_SET_LITE<TOV_PARTITION*>;
using BBIC_ID_SET = VEK_HASH_SET_LITE<std::uint32_t>;
using BBIC_PORT_COUNTS = std::vector<std::pair<KRB_ATOM_NODE*, int>>;

// ---- module state and shared routines --------------------------------------

// The name of the empty state of a black-boxed partition ("bbic_empty").
HOLMA_EXPORT const std::string& bbic_empty_state_name();

// Sets STATE from a snapshot name ("none" ... "invalid", values 0 to 15).
// An empty name is an internal error; an unknown name sets *ok to false when
// OK is given and is an internal error otherwise.
HOLMA_EXPORT void holma_tov_state_enum_from_string(TOV_STATE_ENUM& state, const std::string& str,
                                                   bool* ok = nullptr);

// The model of a name in a state; null when there is none. A model of
// another type than MODEL's is an internal error.
HOLMA_EXPORT void bbic_report_model_type_error(const std::string& name, const char* type);
template <typename MODEL>
MODEL* get_typed_model(const WIF_STATE* state, const std::string& name)
{
    WIF_MODEL* model = state->find_model(name);
    if (model == nullptr) return nullptr;
    if (model->get_type() != MODEL::s_model_type_string) bbic_report_model_type_error(name, MODEL::s_model_type_string);
    return static_cast<MODEL*>(model);
}

// The atom netlist of the state's "netlist" model; internal error "nm"
// when it has none.
HOLMA_EXPORT KRB_ATOM_NETLIST* get_state_netlist(const WIF_STATE* state);

// Sets the atom library's next atom id, lifting the id lock for the change
// when it is in force; the lock is back as it was afterwards, also when the
// change raises an internal error.
HOLMA_EXPORT void reset_next_atom_id(unsigned id);

// Walk over the atoms of a netlist and, in place of every blackbox with a
// non-empty child netlist, the atoms of that child netlist; boundary ports
// (basic type 371) are visited in the top netlist only.
struct HOLMA_HIER_ATOM_ITERATOR {
    struct LEVEL {
        const KRB_ATOM_NETLIST* netlist;
        std::size_t index;
    };
    std::vector<LEVEL> stack;
    std::vector<std::vector<KRB_ATOM_NODE*>> atoms; // snapshot of each open level's node list
    KRB_ATOM_NODE* current = nullptr;
};
HOLMA_EXPORT void holma_hier_atom_iterator_start(HOLMA_HIER_ATOM_ITERATOR& it, const KRB_ATOM_NETLIST* top);
// Moves to the next atom to visit from the current position (descending
// into blackboxes, leaving finished child netlists); null at the end.
HOLMA_EXPORT void holma_hier_atom_iterator_settle(HOLMA_HIER_ATOM_ITERATOR& it);
HOLMA_EXPORT void holma_hier_atom_iterator_descend(HOLMA_HIER_ATOM_ITERATOR& it);
HOLMA_EXPORT void holma_hier_atom_iterator_pop(HOLMA_HIER_ATOM_ITERATOR& it);
HOLMA_EXPORT bool holma_hier_atom_iterator_is_leaf(const HOLMA_HIER_ATOM_ITERATOR& it);
HOLMA_EXPORT void holma_hier_atom_iterator_next(HOLMA_HIER_ATOM_ITERATOR& it);
// The atoms such a walk visits, in order.
HOLMA_EXPORT std::vector<KRB_ATOM_NODE*> holma_hier_atoms(const KRB_ATOM_NETLIST* top);

// The current device's route info; internal errors "dev_device", "di", "dy"
// and "route_info" for what is missing on the way.
HOLMA_EXPORT const MOLP_ROUTE_INFO* bbic_route_info();
// The port-map interface over the configuration-bit bundle's port-map
// database; internal errors "bundle", "port_map_db", "port_map_interface".
HOLMA_EXPORT J4H4_PORT_MAP_INTERFACE* bbic_port_map_interface();
// The same interface where the bundle has a port-map database; null where
// the family builds none (routing is then stitched without one).
HOLMA_EXPORT J4H4_PORT_MAP_INTERFACE* bbic_port_map_interface_if_any();

// ---- keep-set and routing-forest helpers ------------------------------------

HOLMA_EXPORT void add_non_global_fanouts_to_keep_set(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse,
                                                     BBIC_KEEP_SET& keep);
HOLMA_EXPORT bool no_fanout_is_modifiable(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse);
HOLMA_EXPORT void print_port_keep_counts(const BBIC_PORT_COUNTS& counts, bool show_all);
struct BBIC_FOREST_SELECTION {
    const BBIC_ID_SET* ids = nullptr;
    const MOLP_ROUTE_INFO* route_info = nullptr;
};
HOLMA_EXPORT void copy_forest_to_kept_nodes(FOM::FOREST<int>& to_forest, const FOM::FOREST<int>& from_forest,
                                            const BBIC_FOREST_SELECTION& selection);
HOLMA_EXPORT bool forests_equal(const FOM::FOREST<int>& a, const FOM::FOREST<int>& b);
HOLMA_EXPORT unsigned count_missing_gids(const BBIC_ID_SET& ids, const FOM::FOREST<int>& forest);
// A test of route ids: true when the route info has an element for the id
// and its kind is 659 or 318.
HOLMA_EXPORT std::function<bool(unsigned)> route_element_kind_filter(const MOLP_ROUTE_INFO* route_info);
// The border of a keep set as input terminals: kept atoms' inputs driven
// from outside it and outside atoms' inputs driven from inside it (LOCAL).
using BBIC_ITERM_SET = VEK_HASH_SET_LITE<KRB_ATOM_ITERM*>;
HOLMA_EXPORT void collect_keep_set_boundary_iterms(BBIC_ITERM_SET& out, const BBIC_KEEP_SET& keep);

// ---- statistics, dumps and banners -------------------------------------------

HOLMA_EXPORT std::int32_t count_atoms(const KRB_ATOM_NETLIST* netlist, KRB_TRAVERSE traverse);
HOLMA_EXPORT std::int32_t count_keep_set_atoms(const BBIC_KEEP_SET& keep);
HOLMA_EXPORT void print_bbic_stats(const KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep, std::string label);
HOLMA_EXPORT void dump_bbic_directives(const KRB_ATOM_NETLIST* netlist, const R9W_DIRECTIVES* directives,
                                      const std::string& label);
HOLMA_EXPORT void dump_bbic_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& label);
// With no NETWORK given, dumps the chip's three networks and their stitched
// network over the chip's atom netlist.
HOLMA_EXPORT void dump_bbic_routing(const std::string& label, const KRB_RE_STITCHED_NETWORK* network,
                                    const KRB_ATOM_NETLIST* netlist);
// The file numbers the next dump of each kind takes (0 directives, 1
// netlist, 2 routing).
HOLMA_EXPORT unsigned bbic_dump_counter(int kind);
HOLMA_EXPORT void print_bbic_activation_banner();
HOLMA_EXPORT void print_bbic_result_banner(std::int32_t before, std::int32_t after);
HOLMA_EXPORT void print_bbic_shutdown_banner();
HOLMA_EXPORT void test_blackboxify_all_partitions();

// ---- strategies and predicates -----------------------------------------------

HOLMA_EXPORT void blackboxify(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET* keep);
HOLMA_EXPORT void keep_only_boundary_ports(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void holma_get_all_nodes_to_boundary_nodes(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void holma_get_all_nodes_to_boundary_registers(const KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT std::int32_t keep_forward_cone_to_registers(KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep);
HOLMA_EXPORT std::int32_t keep_backward_cone_to_registers(KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep);
HOLMA_EXPORT bool stops_keep_cone(const KRB_ATOM_NODE* atom);
HOLMA_EXPORT bool input_logic_is_preserved(const KRB_ATOM_NODE* port);
HOLMA_EXPORT bool output_logic_is_preserved(const KRB_ATOM_NODE* port);
HOLMA_EXPORT bool keep_one_fanout(const KRB_ATOM_OTERM* oterm, BBIC_KEEP_SET& keep);
HOLMA_EXPORT bool skip_global_signals_for_partition(const TOV_PARTITION* partition);
HOLMA_EXPORT bool is_clock_skew_ff(const KRB_ATOM_NODE* atom);

// ---- expansion rules -----------------------------------------------------------

HOLMA_EXPORT void expand_nodes_to_keep(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_peripheral(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_chains(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_seven_luts(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_lutram_fanout(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_lutram_slices(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_ram_slices(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_qfbk(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_ffs(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_bypassed_ffs(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void expand_hierarchical(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void bbic_expand_global_fanout(KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);
HOLMA_EXPORT void keep_immediate_neighbours(const KRB_ATOM_NODE* atom, BBIC_KEEP_SET& keep, bool skip_global);

// ---- keep-set computation --------------------------------------------------------

HOLMA_EXPORT bool can_bbic_partition(TOV_PARTITION* partition);
HOLMA_EXPORT void determine_nodes_to_keep(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table);
// Runs keep_atoms_the_restore_needs over every chosen partition; a keep
// set that grows from empty keeps its box in its chosen ancestors, and the
// expansion passes run again over whatever grew.
HOLMA_EXPORT void bbic_keep_what_the_restore_needs(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table);
HOLMA_EXPORT void bbic_add_required_nodes_to_keep_set(const BBIC_PARTITION_SET& chosen, BBIC_KEEP_SET_TABLE& table);
HOLMA_EXPORT void add_required_nodes_for_partition(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist,
                                                   BBIC_KEEP_SET& keep);
// Keeps every atom of the netlist that emptying would remove although the
// partition's full state could not give it back: an atom without a location,
// or one with a (non-global) connection the state's routing does not reach.
// A debug line counts them.
HOLMA_EXPORT void keep_atoms_the_restore_needs(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist,
                                               BBIC_KEEP_SET& keep);
HOLMA_EXPORT void add_ports_to_keep_set(TOV_PARTITION* partition, KRB_ATOM_NETLIST* netlist, BBIC_KEEP_SET& keep);

// ---- partition choice and activation ----------------------------------------------

// Whether the partition's FAST_PRESERVE assignment (its own, else the
// project's) is AUTO in any letter case.
HOLMA_EXPORT bool is_fast_preserve_auto(const TOV_PARTITION* partition);
// Posts the information 19492 with one sub-message 19493 per chosen
// partition, in design order; nothing for an empty set.
HOLMA_EXPORT void report_bbic_partitions(const BBIC_PARTITION_SET& chosen);
// Chooses the eligible partitions (all of them with "tov_enable_bbic", else
// those with FAST_PRESERVE AUTO) and reports them.
HOLMA_EXPORT void collect_bbic_partitions(BBIC_PARTITION_SET& chosen);
// Whether black-boxing can run for a fit starting from STATE.
HOLMA_EXPORT bool is_bbic_supported_for_state(const TOV_STATE_ENUM& state);

// ---- active flag, state switching, shutdown, partition links --------------------

HOLMA_EXPORT bool holma_bbic_is_active();
// Sets the module's active flag (the set-up and the full restore do).
HOLMA_EXPORT void bbic_set_active(bool active);
// While active, makes every black-boxed partition show its empty state.
HOLMA_EXPORT void holma_bbic_empty_state();
// Makes the state of NAME active in every partition that has an empty
// state. Without RESTORE it points the configuration-bit bundle at the top
// netlist; with it (the full restore) it relinks the partition netlists,
// rebuilds the directives and the chip routing, reruns the port-map builder
// and ends black-boxing.
HOLMA_EXPORT void set_active_state_for_all_bbic_partitions(const std::string& name, bool restore);
// Gives the atoms of FULL's netlist the locations of their counterparts
// (same id) in EMPTY's netlist where those are placed; the others keep
// theirs.
HOLMA_EXPORT void copy_kept_atom_locations(const WIF_STATE* full, const WIF_STATE* empty);
// Makes a new design-wide directives interface from the partitions' active
// states (and, WITH_PORT_MAPS, their mapping models) and marks the
// partitions that hold directives read-only.
HOLMA_EXPORT void rebuild_top_r9w_and_port_map(bool with_port_maps);
// Rebuilds the chip's three routing networks from the "routing" models of
// the partitions' active states.
HOLMA_EXPORT void merge_partition_routing_into_chip();
// Makes the chip's three routing networks again from the chip's own routing
// (the whole trees in CRF, the block-local edges in BLC, FCD empty);
// nothing without routing.
HOLMA_EXPORT void chip_networks_from_chip_routing(KRB_CHIP_DB_ENTRY* chip);
// Splits the chip's routing, as the fitter has just made it, among the
// partitions: every partition compiled again (its netlist modifiable), and
// a preserved parent that receives routing too, gets a new "routing" model,
// and all but that parent a new directives model, in its "current" state.
HOLMA_EXPORT void bbic_push_routing_to_partitions();
// At the full restore: gives the full state of every partition still
// showing its empty state the routing trees the fit found for its kept
// atoms (those of the chip driven from the partition), merged with the
// routing that state kept.
HOLMA_EXPORT void bbic_return_kept_routing();
// After the full restore: the chip's routing, when it is made from the
// networks, is made again over the full contents' atoms.
HOLMA_EXPORT void bbic_remake_chip_routing_over_full_contents();
// Gives each of CHOSEN whose full state came without routing its share of
// the routing the previous fit saved in the database folder (the trees it
// drives whose ends the design still has), so that black-boxing can empty
// what that routing gives back.
HOLMA_EXPORT void bbic_take_previous_routing(const BBIC_PARTITION_SET& chosen);
// Puts the siblings at every level of FOREST in ascending element order.
HOLMA_EXPORT void sort_bbic_network(FOM::FOREST<int, int>& forest);
// Removes from the preserved parent of a recompiled child the routing
// between the two (inherited preservation only).
HOLMA_EXPORT void remove_cross_partition_routing();
// Cuts the chip's routing down to what survives black-boxing and records
// the roots of the routing trees left.
HOLMA_EXPORT void determine_routing_to_keep(BBIC_ID_SET& roots, const BBIC_PARTITION_SET& chosen,
                                           const BBIC_KEEP_SET_TABLE& table);
// Removes every partition's empty state and prints the shutdown banner.
HOLMA_EXPORT void holma_bbic_shutdown();
// Detaches every child netlist from the blackboxes below the top partition.
HOLMA_EXPORT void unlink_partitions();
// Hangs every partition's netlist below the blackbox of its instance name
// again, and makes the top netlist the chip's.
HOLMA_EXPORT void relink_partitions_to_boxes();

// ---- models of a partition's empty state -----------------------------------------

// Reads the full state's netlist model again from its database path into
// EMPTY's "netlist", with every atom renumbered to its full counterpart's
// id; the atom id counter is as before afterwards.
HOLMA_EXPORT void reload_empty_netlist_model(WIF_STATE* empty, const WIF_STATE* full);
// A copy of the full state's "routing" model (three network entries, absent
// ones included) over EMPTY's netlist.
HOLMA_EXPORT void create_empty_routing_model(WIF_STATE* empty, const WIF_STATE* full);
// A copy of the full state's directives model over EMPTY's netlist; nothing
// when the full state has none.
HOLMA_EXPORT void create_empty_r9w_model(WIF_STATE* empty, const WIF_STATE* full);
// Every atom of LOADED must have an id of FULL with the same instance name.
HOLMA_EXPORT void check_reloaded_atom_ids(const KRB_ATOM_NETLIST* full, const KRB_ATOM_NETLIST* loaded);

// ---- filtering an emptied partition ------------------------------------------------

// Reduces the empty state STATE of PARTITION to the kept atoms KEEP (atoms of
// the state's netlist) and to the routing trees that lead to ROOTS.
HOLMA_EXPORT void bbic_filter_partition_state(TOV_PARTITION* partition, WIF_STATE* state, const BBIC_KEEP_SET& keep,
                                              const BBIC_ID_SET& roots);
HOLMA_EXPORT void bbic_filter_routing(TOV_PARTITION* partition, WIF_STATE* state, KRB_ATOM_NETLIST* netlist,
                                      const BBIC_KEEP_SET& keep, const BBIC_ID_SET& roots);
HOLMA_EXPORT void bbic_filter_r9w_directives(WIF_STATE* state, KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep,
                                             const BBIC_ITERM_SET& border);
// Deletes the unkept atoms (boxes and ports stay, without connections) and
// disconnects the border terminals, which it extends.
HOLMA_EXPORT void bbic_filter_netlist(KRB_ATOM_NETLIST* netlist, const BBIC_KEEP_SET& keep, BBIC_ITERM_SET& border);
// How a border terminal is left: undriven (1) for LUT data inputs and port
// type 33 (port types 12 to 18 and 33), tied to ground (2) otherwise.
HOLMA_EXPORT KRB_NET_ITERM::CONNECT_STATE disconnect_state_for_iterm(const KRB_ATOM_ITERM* iterm);
// Same x, y and sub-location group (sub-locations 0-5, 6-11, ...); false for
// an unplaced atom.
HOLMA_EXPORT bool share_location_group(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b);
// The atoms of NETLIST whose ids are those of KEEP's atoms.
HOLMA_EXPORT void map_keep_set_to_netlist(BBIC_KEEP_SET& result, const BBIC_KEEP_SET& keep,
                                          const KRB_ATOM_NETLIST* netlist);

// ---- life cycle ---------------------------------------------------------------------

// Decides whether black-boxing runs for a fit starting from STATE and, when
// it does, empties the chosen partitions.
HOLMA_EXPORT void holma_bbic_initialize(const TOV_STATE_ENUM& state);
// Makes PARTITION's empty state: its full models copied, reduced to KEEP
// and ROOTS, made active and read-only.
HOLMA_EXPORT void create_bbic_states_for_partition(TOV_PARTITION* partition, const BBIC_KEEP_SET* keep,
                                                   const BBIC_ID_SET& roots);
// While active, gives the black-boxed partitions their full contents back;
// at the "final" snapshot this is the full restore that ends black-boxing.
HOLMA_EXPORT void holma_bbic_restore_state();
// The flow driver's final restore: the full restore, then the fitter's atom
// information and partial-reconfiguration utility renewed.
HOLMA_EXPORT void bbic_restore_full_contents();

// ---- placement dead zones --------------------------------------------------------

// Fan-outs of a routing gid that are neither of kind 279 nor used.
HOLMA_EXPORT unsigned count_free_re_fanouts(std::uint32_t gid, const MOLP_ROUTE_INFO* route_info,
                                            const BBIC_ID_SET& used);
// Reports (debug lines only) the free placement locations whose output
// routing elements the chip's CRF routing has nearly cut off.
HOLMA_EXPORT void detect_placement_dead_zones();

// Forgets the once-only banners and the cached switches (tests only).
HOLMA_EXPORT void holma_bbic_reset_for_test();
