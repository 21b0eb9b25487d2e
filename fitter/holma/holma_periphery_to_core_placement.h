#pragma once
// The periphery-to-core transfer optimiser: everything one run of the
// fitter's periphery-to-core stage needs. A transfer joins a placed
// periphery atom (I/O, UIB or ESRAM block port) and a core register without
// a location: periphery-to-core ("p2c") when the periphery atom drives the
// register's data input, core-to-periphery ("c2p") when the register drives
// the periphery atom.
//
// Set-up reads the switches, decides whether slacks are estimated, loads
// the default slow-corner timing model, computes the hold scaling factors
// and collects the routing that already exists: the route nodes of the
// chip's routing-constraint network and the locations of pipelining
// registers, which no later search may use.
//
// Location ids are the routing view's (MOLP_ROUTE_INFO::get_location_id):
// the sites of placed atoms (block gids, bit 31 clear) and the wires of
// routes made here (routing gids, bit 31 set) share one set without a
// clash, so a search routes around both.
#include "fitter/gande/gande_periph_to_core_routing_solver.h"
#include "fitter/holma/holma_export.h"
#include "fitter/holma/holma_periphery_to_core_transfers.h"
#include "fitter/holma/holma_periphery_to_core_placement_ports.h"
#include "fitter/holma/holma_periphery_to_core_placement_slack.h"
#include "fitter/holma/holma_periphery_to_core_placement_windows.h"
#include "fitter/holma/holma_p2c_route_search.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "h/vek_hash_lite.h"
#include "vlg_molp/molp_types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class MSG_E;

class GANDE_ENV;
class GANDE_MUV_UTILITY;
class GOU_TIMING_MODEL;
class J4H4_PORT_MAP_DB;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MARKU_ENV;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_GRAPH;
class MOLP_ROUTE_INFO;
class R9W_INTERFACE;
class DEV_BASIC_INFO;
class DEV_DEVICE;
class HOLMA_PORT_TRANSLATION_UTIL;
class KRB_ATOM_ITERM;
struct KRB_ATOM_LOGICAL_PORT;
class KRB_ATOM_OTERM;
class WAPL_BUNDLE;
class WAPL_DEVICE;

// What became of a transfer's core register.
enum HOLMA_P2C_RESULT_STATUS { HOLMA_P2C_NOT_OPTIMIZED = 0, HOLMA_P2C_PLACED_NOT_ROUTED = 1, HOLMA_P2C_PLACED_AND_ROUTED = 2 };

// Average clock-network delays (ps) from the clock source to a periphery
// and to a core destination.
struct HOLMA_P2C_CLOCK_AVERAGE_DELAY {
    int periphery = 0;
    int core = 0;
};

// ---- transfer tests and lookups (no optimiser needed) ----------------------

// A register whose data input is driven by a placed atom, or by a LUT
// (default device element 557 or 644) one of whose driven inputs comes from
// a placed atom.
HOLMA_EXPORT bool holma_p2c_is_p2c_core_register(const KRB_ATOM_NODE* reg);
// A register whose output (port type 10) drives at least one placed atom.
HOLMA_EXPORT bool holma_p2c_is_c2p_core_register(const KRB_ATOM_NODE* reg);
// The transfer option (derived option 787) of the first atom's instance
// when it is 2 or 52, else of the second's, else 3.
HOLMA_EXPORT int holma_p2c_transfer_option_value(const KRB_ATOM_NODE* first, const KRB_ATOM_NODE* second);

// What makes a routing element usable for a transfer's route: an element
// of GRAPH (not kind 287, not at a blocked location) whose kind's class
// (CLASS_OF_KIND, by element kind; 0 beyond it) is 1, 4, 5, 6, 7 or 11.
struct HOLMA_P2C_USABLE_ELEMENTS {
    const MOLP_ROUTE_GRAPH* graph = nullptr;
    const MOLP_ROUTE_INFO* route_info = nullptr;
    const std::unordered_set<MOLP_GID>* blocked_locations = nullptr;
    std::vector<int> class_of_kind;
};
// The class (integer datum 20) of every element kind BASIC describes.
HOLMA_EXPORT std::vector<int> holma_p2c_element_classes(const DEV_BASIC_INFO* basic);
// Whether NODE is usable: its wire weight (1 for classes 4 and 5) and
// location id.
HOLMA_EXPORT bool holma_p2c_is_usable_route_element(const HOLMA_P2C_USABLE_ELEMENTS& usable, int node, int& weight,
                                                    MOLP_GID& location);
// Fills CACHE (emptied first) with, per usable element of a kind other
// than 0, its location, weight and, WITH_DELAYS, the (minimum, maximum)
// delay of each switch it drives in MODEL. Built in parallel on the
// caller's task arena, chunk by chunk straight into the cache's table
// (there is no merge step); the same cache as a serial build.
HOLMA_EXPORT void holma_p2c_build_switch_delay_cache(const HOLMA_P2C_USABLE_ELEMENTS& usable,
                                                     const GOU_TIMING_MODEL* model, bool with_delays,
                                                     GANDE_C2P_METADATA_CACHE& cache);

class HOLMA_EXPORT HOLMA_PERIPHERY_TO_CORE_PLACEMENT {
public:
    // Needs a loaded configuration-bit bundle and chip entry (internal
    // errors otherwise).
    explicit HOLMA_PERIPHERY_TO_CORE_PLACEMENT(GANDE_ENV* env);
    ~HOLMA_PERIPHERY_TO_CORE_PLACEMENT();
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT&) = delete;
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT& operator=(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT&) = delete;

    bool is_p2c_core_register(const KRB_ATOM_NODE* reg) const { return holma_p2c_is_p2c_core_register(reg); }
    bool is_c2p_core_register(const KRB_ATOM_NODE* reg) const { return holma_p2c_is_c2p_core_register(reg); }
    int get_transfer_option_value(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const
    {
        return holma_p2c_transfer_option_value(a, b);
    }
    // The routing element (gid) of the block port behind an atom terminal:
    // the terminal must map to exactly one block port (else -1, with a debug
    // line); the port is looked up as an output (OUTPUT_PORT) or input, and
    // failing that as either. A mapping without an instance, or a port
    // without a routing element, is an internal error.
    int get_iterm_port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm, bool output_port);
    int get_oterm_port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_OTERM* oterm, bool output_port);

    // The stitched network of the chip's BLC and FCD networks, built on the
    // first request and kept.
    void build_stitched_network();
    const KRB_RE_STITCHED_NETWORK* get_stitched_network() const { return m_stitched_network.get(); }
    // The stitched-network node that carries a routing element (route node
    // id); -1 when none.
    int get_stitched_network_node(int route_node) const;
    // A route between two route nodes that avoids the pipelining-register
    // locations (and the routes added to them).
    bool find_route_path(int source, int destination, std::vector<int>& path);
    // Adds the location ids of a route's elements to the blocked locations:
    // a later search uses none of its elements (nor other ports of a block
    // whose port it took).
    void block_route(const std::vector<int>& path);

    // ---- slack estimation ----
    // The timing facade the estimation asks; set by the estimation driver.
    void set_muv_utility(GANDE_MUV_UTILITY* muv) { m_muv_utility = muv; }
    // Average clock-network delays per global clock type (5, 6, 11) from
    // the default slow-corner model: maximum and minimum, periphery and core
    // side, in ps; overwrites earlier entries.
    void compute_clock_average_delays();
    // Writes the averages onto every global clock input of the netlist: the
    // core side for unplaced registers, the periphery side for the rest;
    // for hold with two corners scaled by the global hold factors. Clock
    // types without averages are left alone.
    void annotate_core_clock_delay_on_roz_netlist(HOLMA_P2C_ANALYSIS analysis);
    // Runs one timing analysis and records the slack of every transfer of
    // an unplaced core register on a global clock.
    void compute_slack_window(HOLMA_P2C_ANALYSIS analysis);
    const std::unordered_map<int, HOLMA_P2C_CLOCK_AVERAGE_DELAY>& get_clock_max_average_delays() const
    {
        return m_clock_max_average_delays;
    }
    const std::unordered_map<int, HOLMA_P2C_CLOCK_AVERAGE_DELAY>& get_clock_min_average_delays() const
    {
        return m_clock_min_average_delays;
    }

    // ---- transfer placement ----
    // The main operation: collects the transfer groups, solves, places,
    // publishes and reports them. False when a group's constraint is
    // inconsistent (an error message is posted).
    bool optimize_periphery_core_transfers();
    // Places and routes the core registers that drive UIB/ESRAM inputs,
    // clock domain by clock domain; true when there are none.
    bool optimize_uib_esram_c2p();
    // Slack estimation for automatic transfers; false when it cannot run.
    bool estimate_transfer_slacks();
    // Every unplaced core register of a constrained (or slack-windowed)
    // transfer: its port route node, grouped by equal constraint records and
    // control signals (groups with a location first).
    bool collect_transfer_targets(std::vector<std::vector<int>>& p2c_dests, std::vector<std::vector<int>>& c2p_dests,
                                  std::vector<HOLMA_P2C_MATRIX>& p2c_matrix_vec,
                                  std::vector<HOLMA_P2C_MATRIX>& c2p_matrix_vec);
    // UIB/ESRAM transfers by clock domain (the clock source's atom id).
    bool collect_uib_esram_targets(std::map<unsigned, std::vector<int>>& targets);
    bool is_uib_esram_transfer_atom(const KRB_ATOM_NODE* atom) const;
    // The solver caches: per usable routing element its switch delays (on
    // base family 47, built once, in parallel) and its wire weight.
    void build_switch_delay_cache();
    void build_usable_wire_weight_cache();
    // A usable routing element of graph 0: its wire weight and location id.
    bool is_usable_route_element(int node, int& weight, MOLP_GID& location) const;
    // Places the register of each tree at the tree's LAB element; removes
    // the trees whose register cannot be locked there. The count placed.
    int place_p2c_core_registers(HOLMA_P2C_FOREST& forest, bool routed);
    int place_c2p_core_registers(HOLMA_P2C_FOREST& forest, bool routed);
    // The register site behind a LAB input (with the wire-LUT disable flag)
    // or LAB output routing element.
    std::pair<bool, MOLP_GID> get_p2c_register_location(int route_node) const;
    MOLP_GID get_c2p_register_location(int route_node) const;
    // Merges FOREST into the routing-constraint network, hard unless
    // "holma_p2c_mark_routing_hard" says otherwise.
    void publish_routing(HOLMA_P2C_FOREST& forest, bool hard_default);
    void show_p2c_report();
    // One routing-solver request as the main operation makes it.
    HOLMA_P2C_FOREST solve_transfers(const std::vector<int>& destinations, const HOLMA_P2C_MATRIX& matrix, bool p2c,
                                     bool last_try, std::vector<int>& leftovers);
    int get_most_top_level_port_gid(int port, bool p2c);
    int get_port_route_node(int port, bool p2c);
    // The transfer's route node at PORT: get_port_route_node, else, for a
    // port with no single-fan-out chain, the port's own element when it is
    // usable; -1 for none. Both target collections take this rule.
    int get_transfer_route_node(int port, bool p2c);
    int get_partition_id(const KRB_ATOM_NODE* atom) const;
    bool have_same_control_signals(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const;
    bool read_p2c_delay_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* matrix) const;
    bool read_p2c_wire_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* matrix) const;
    bool read_c2p_delay_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* matrix) const;
    bool read_c2p_wire_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* matrix) const;
    bool have_c2p_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* matrix) const;

    const GANDE_C2P_METADATA_CACHE& get_switch_delay_cache() const { return m_switch_delay_cache; }
    const std::unordered_map<int, int>& get_usable_wire_weights() const { return m_usable_wire_weights; }
    const GANDE_C2P_LAB_ATOMS& get_placed_registers_by_lab() const { return m_placed_registers_by_lab; }
    std::unordered_map<std::string, int>& p2c_register_status() { return m_p2c_register_status; }
    std::unordered_map<std::string, int>& c2p_register_status() { return m_c2p_register_status; }
    std::vector<std::pair<std::string, std::string>>& p2c_report_rows() { return m_p2c_report_rows; }
    std::vector<std::pair<std::string, std::string>>& c2p_report_rows() { return m_c2p_report_rows; }
    VEK_HASH_LITE<int, KRB_ATOM_NODE*>& route_node_to_atom() { return m_route_node_to_atom; }
    bool r9w_mapping_was_set() const { return m_r9w_mapping_was_set; }
    // Switch-delay cache builds that did the work (a second request does none).
    int switch_delay_cache_builds() const { return m_switch_delay_cache_builds; }

    bool is_verbose() const { return m_verbose; }
    bool performs_slack_estimation() const { return m_perform_slack_estimation; }
    bool disallows_partial_placement() const { return m_disallow_partial_placement; }
    bool publishes_routing() const { return m_publish_routing; }
    bool publishes_routing_for_wire_based() const { return m_publish_routing_for_wire_based; }
    bool checks_core_ff_constrained_on_both_sides() const { return m_check_core_ff_constrained_on_both_sides; }
    bool uses_two_corners() const { return m_use_two_corners; }
    const HOLMA_P2C_HOLD_FACTORS& get_hold_factors() const { return m_hold_factors; }
    const HOLMA_P2C_TRANSFER_SLACKS& get_slacks() const { return m_slacks; }
    const GOU_TIMING_MODEL* get_default_timing_model() const { return m_default_timing_model.get(); }
    const std::unordered_set<MOLP_GID>& get_pipelining_register_locations() const
    {
        return m_pipelining_register_locations;
    }
    bool is_used_route_node(int node) const { return m_used_route_nodes.find(node) != m_used_route_nodes.end(); }
    std::size_t get_used_route_node_count() const { return m_used_route_nodes.size(); }

    // ---- LCELL periphery router ----
    // Places every unplaced wire LUT marked "LCELL_PERIPHERY_ROUTER"
    // (assignment 795) that drives a periphery input alone into the LAB
    // cell of the nearest LAB output element (searching back from the
    // input) that can take it, and routes it there. A marked LUT that no
    // reachable LAB can take stops the run (internal error).
    void run_lcell_periphery_router();
    // Places WIRELUT at the LAB cell behind the LAB output element
    // LAB_RE_GID, maps its output to the cell's output port, locks it, routes
    // it to DESTINATION_GID and keeps the route (routing-constraint network,
    // used nodes, and the route's routing gids in the blocked locations);
    // false when the element or LAB cannot take it.
    bool place_and_route_wire_lut(KRB_ATOM_NODE* wirelut, int lab_re_gid, int destination_gid);
    // The wire LUTs the router placed and routed.
    int get_lcell_router_placed() const { return m_lcell_router_placed; }
    std::string labout_to_leout_port_name(std::string name) const { return holma_p2c_labout_to_leout_port_name(name); }
    std::string leim_to_lab_input_port_name(std::string name) const;

private:
    std::shared_ptr<const GOU_TIMING_MODEL> load_default_slow_corner_timing_model() const;
    void compute_hold_scaling_factors();
    void collect_used_route_nodes();
    void dump_re_network(const char* file_name) const;
    int port_re_gid(const KRB_ATOM_NODE* atom, const KRB_ATOM_LOGICAL_PORT& port, const std::string& usage,
                    bool output_port);

    MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    J4H4_PORT_MAP_DB* m_port_map_db = nullptr;
    DEV_DEVICE* m_device = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    const MOLP_ROUTE_GRAPH* m_route_graph = nullptr;
    bool m_verbose = false;
    bool m_publish_routing = true;
    bool m_publish_routing_for_wire_based = false;
    bool m_disallow_partial_placement = false;
    bool m_perform_slack_estimation = false;
    bool m_r9w_mapping_was_set = false;
    int m_lcell_router_placed = 0;
    bool m_use_two_corners = false;
    bool m_check_core_ff_constrained_on_both_sides = true;
    VEK_HASH_LITE<int, KRB_ATOM_NODE*> m_route_node_to_atom;
    GANDE_ENV* m_env = nullptr;
    MARKU_ENV* m_marku_env = nullptr;
    R9W_INTERFACE* m_r9w = nullptr;
    std::unordered_map<int, int> m_stitched_network_root_index;
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> m_stitched_network;
    GANDE_MUV_UTILITY* m_muv_utility = nullptr;
    std::shared_ptr<const GOU_TIMING_MODEL> m_default_timing_model;
    HOLMA_P2C_HOLD_FACTORS m_hold_factors;
    std::unordered_map<int, HOLMA_P2C_CLOCK_AVERAGE_DELAY> m_clock_min_average_delays;
    std::unordered_map<int, HOLMA_P2C_CLOCK_AVERAGE_DELAY> m_clock_max_average_delays;
    // Slack maps and general windows (2147483647 and 0 at set-up).
    HOLMA_P2C_TRANSFER_SLACKS m_slacks;
    HOLMA_P2C_SLACK_WINDOW_MAP m_p2c_slack_windows;
    HOLMA_P2C_SLACK_WINDOW_MAP m_c2p_slack_windows;
    std::unordered_map<std::string, int> m_p2c_register_status;
    std::unordered_map<std::string, int> m_c2p_register_status;
    std::vector<std::pair<std::string, std::string>> m_p2c_report_rows;
    std::vector<std::pair<std::string, std::string>> m_c2p_report_rows;
    bool m_switch_delay_cache_built = false;
    int m_switch_delay_cache_builds = 0;
    GANDE_C2P_METADATA_CACHE m_switch_delay_cache;
    std::unordered_map<int, int> m_usable_wire_weights;
    GANDE_C2P_LAB_ATOMS m_placed_registers_by_lab;
    std::unordered_set<MOLP_GID> m_pipelining_register_locations;
    VEK_HASH_LITE<int, bool> m_used_route_nodes;
    std::unique_ptr<HOLMA_P2C_ROUTE_SEARCH> m_search;
    const WAPL_DEVICE* m_wapl_device = nullptr;
    std::unique_ptr<HOLMA_PORT_TRANSLATION_UTIL> m_port_translation;

    // The usable-element test's data, made on first use.
    const HOLMA_P2C_USABLE_ELEMENTS& usable_elements() const;
    mutable std::once_flag m_usable_once;
    mutable HOLMA_P2C_USABLE_ELEMENTS m_usable;
    // Transfer assignments the readers refused (error 20296 posted for
    // each); the main operation stops when there is one.
    mutable int m_refused_transfer_values = 0;
    // Whether this family's transfer search times delay windows.
    bool transfer_delays_timed() const;
};

// Error 20296: a transfer assignment value the search cannot take.
HOLMA_EXPORT MSG_E* holma_msg_p2c_transfer_value_out_of_range(const std::string& assignment, const std::string& value,
                                                              const std::string& reg, const std::string& reason);

// What became of one transfer group: its status (HOLMA_P2C_RESULT_STATUS),
// its registers and how many of them were placed.
struct HOLMA_P2C_GROUP_RESULT {
    int group_index = 0;
    int status = 0;
    int num_registers = 0;
    int num_placed = 0;
};
class MSG_POST;
// The finishing message's sub-messages: with slack estimation the totals
// placed only, placed and routed, or that nothing was; else one line per
// group (by index into MATRICES) with its constraint.
HOLMA_EXPORT void holma_p2c_attach_result_summary(MSG_POST* finish,
                                                  const std::unordered_map<int, HOLMA_P2C_GROUP_RESULT>& results,
                                                  const std::vector<HOLMA_P2C_MATRIX>& matrices, bool slack_estimation);

// What the fitter's periphery-to-core stage did in its last run ("" before
// any run): why it was skipped, or the counts of what it found.
HOLMA_EXPORT const std::string& holma_p2c_stage_summary();

struct HOLMA_P2C_STAGE_COUNTS {
    int used_route_nodes = 0;
    int pipelining_locations = 0;
    int p2c_registers = 0;
    int c2p_registers = 0;
};
// While it lives, the periphery atoms that the periphery placement locked
// to one location stand there (the core placer, which places them there
// too, has not run yet); at its end they are unplaced again, as the core
// placer expects to find them.
class HOLMA_EXPORT HOLMA_P2C_LOCKED_PERIPHERY {
public:
    explicit HOLMA_P2C_LOCKED_PERIPHERY(GANDE_ENV* env);
    ~HOLMA_P2C_LOCKED_PERIPHERY();
    HOLMA_P2C_LOCKED_PERIPHERY(const HOLMA_P2C_LOCKED_PERIPHERY&) = delete;
    HOLMA_P2C_LOCKED_PERIPHERY& operator=(const HOLMA_P2C_LOCKED_PERIPHERY&) = delete;
    // The atom ids placed.
    const std::vector<int>& placed() const { return m_placed; }

private:
    GANDE_ENV* m_env;
    std::vector<int> m_placed;
};
// The block ports of the placed periphery atoms that have none, for as long
// as a stage that starts or ends routing at them runs (the periphery-core
// transfers, port translation). A family with the port-map director keeps
// the maps; for one without, the maps made here are taken out again at the
// end of the scope and the bundle gets back the database it had, so that
// later stages find what they found before.
class HOLMA_EXPORT HOLMA_PERIPHERY_PORT_MAPS {
public:
    HOLMA_PERIPHERY_PORT_MAPS(GANDE_ENV* env, WAPL_BUNDLE* bundle);
    ~HOLMA_PERIPHERY_PORT_MAPS();
    HOLMA_PERIPHERY_PORT_MAPS(const HOLMA_PERIPHERY_PORT_MAPS&) = delete;
    HOLMA_PERIPHERY_PORT_MAPS& operator=(const HOLMA_PERIPHERY_PORT_MAPS&) = delete;

private:
    bool has_top_level_ports(const KRB_ATOM_NODE* atom) const;

    WAPL_BUNDLE* m_bundle;
    J4H4_PORT_MAP_DB* m_database = nullptr;
    const KRB_ATOM_NETLIST* m_netlist = nullptr;
    std::set<int> m_atoms;
};
// Whether NETLIST's periphery is placed: some atom that must stand in the
// periphery has a location, or none must (a design without periphery atoms).
HOLMA_EXPORT bool holma_p2c_periphery_is_placed(const KRB_ATOM_NETLIST* netlist);
// The optimiser's set-up counts and the core registers (registers outside
// the periphery) of p2c and c2p transfers in NETLIST.
HOLMA_EXPORT HOLMA_P2C_STAGE_COUNTS holma_p2c_count_core_registers(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT& optimiser,
                                                                   const KRB_ATOM_NETLIST* netlist);
