#pragma once
// The physical timing graph of one block: an atom timing graph filled with
// one edge per delay-calculation arc of the block's timing netlist, whose
// nodes start as the netlist's physical ports. A fixed sequence of passes
// (run by DAX_PHYSICAL_TIMING_ANNOTATOR::build_cell_timing_graph) maps the
// ports onto atom terminals, reduces the internal ports away and hands the
// result to the timing-netlist builder.
//
// Node bits: top-level port (DAX_ATOM_TIMING_NODE::is_top_level; in
// routing-element mode the two end points) and the visit mark of the atom
// search (m_visited).
//
// Sources: this file (members, edge helpers, queries),
// dax_physical_timing_graph_load.cpp (loading the arcs, register names),
// dax_physical_timing_graph_reduce.cpp (node elimination, pulse nodes,
// cascaded registers, finalisation), dax_physical_timing_graph_cleanup.cpp
// (clean-up passes), dax_physical_timing_graph_mapping.cpp (logical mapping),
// dax_physical_timing_graph_carry.cpp (carry chains, internal registers),
// dax_physical_timing_graph_dump.cpp (dot dump).
//
// One graph is used by one thread; many graphs of different blocks are built
// at once.
#include "h/vek_hash_lite.h"
#include "h/vek_hash_set_lite.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vlg_virsk/virsk_ids.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DAX_BLOCK_PORT_MAP_DATA;
class DAX_PHYSICAL_TIMING_API;
class J4H4_PORT_MAP_DB;
class KRB_ATOM_NODE;
class VIRSK_TIMING_MODULES_INTERFACE;
class VIRSK_TIMING_NETLIST;
struct KRB_ATOM_LOGICAL_PORT;
struct VIRSK_TIMING_ARC;

// What a block build hands the timing-netlist builder besides the graph.
using DAX_PHYSICAL_BLOCK_CONTEXT = DAX_BLOCK_CONTEXT;

class DAX_EXPORT DAX_PHYSICAL_TIMING_GRAPH : public DAX_ATOM_TIMING_GRAPH {
public:
    // Atom id to atom, the atoms the block implements (empty in
    // routing-element mode).
    using ATOM_LOOKUP = std::map<int, KRB_ATOM_NODE*>;
    // Port name to node (ports without BCM port id) and BCM port id to node;
    // made by the caller for one build.
    using NAME_TABLE = std::unordered_map<std::string, std::int32_t>;
    using ID_TABLE = std::unordered_map<std::int64_t, std::int32_t>;
    // Atom id to node, entries of one atom in insertion order.
    using SPLIT_TABLE = std::multimap<std::uint32_t, std::int32_t>;

    // Family codes the passes tell apart.
    static bool is_miradonte_family(int family) { return family == 15 || family == 47; }

    // The netlist, family code, port maps and atom lookup belong to the
    // caller and outlive the graph. A null port map or database reads as
    // empty.
    DAX_PHYSICAL_TIMING_GRAPH(const VIRSK_TIMING_NETLIST* netlist, const int* family_code,
                              const DAX_BLOCK_PORT_MAP_DATA* port_map, const J4H4_PORT_MAP_DB* port_map_db,
                              const ATOM_LOOKUP* atom_lookup, bool routing_element_mode, bool retimer_mode,
                              bool naming);
    ~DAX_PHYSICAL_TIMING_GRAPH();
    DAX_PHYSICAL_TIMING_GRAPH(const DAX_PHYSICAL_TIMING_GRAPH&) = delete;
    DAX_PHYSICAL_TIMING_GRAPH& operator=(const DAX_PHYSICAL_TIMING_GRAPH&) = delete;

    // ---- members, edge helpers and queries ----
    int get_family() const { return m_family_code != nullptr ? *m_family_code : 0; }
    bool is_miradonte() const { return is_miradonte_family(get_family()); }
    const VIRSK_TIMING_NETLIST* get_netlist() const { return m_netlist; }
    const VIRSK_TIMING_MODULES_INTERFACE* get_modules() const;
    const DAX_BLOCK_PORT_MAP_DATA* get_port_map() const { return m_port_map; }
    const J4H4_PORT_MAP_DB* get_port_map_db() const { return m_port_map_db; }
    const ATOM_LOOKUP& get_atom_lookup() const;
    const std::string& get_carry_in_path() const { return m_carry_in_path; }
    VIRSK_PORT_ID get_carry_in_port_id() const { return m_carry_in_port_id; }
    bool is_routing_element_mode() const { return m_routing_element_mode; }
    bool is_retimer_mode() const { return m_retimer_mode; }
    bool is_naming() const { return m_naming; }
    VEK_HASH_LITE<std::int32_t, DAX_ATOM_TIMING_ARC>& get_pulses() { return m_pulses; }
    const VEK_HASH_LITE<std::int32_t, DAX_ATOM_TIMING_ARC>& get_pulses() const { return m_pulses; }
    const VEK_HASH_SET_LITE<std::int32_t>& get_pulse_nodes() const { return m_pulse_nodes; }
    const VEK_HASH_SET_LITE<std::int32_t>& get_pseudo_register_nodes() const { return m_pseudo_register_nodes; }

    // First edge on the source's fan-out chain to the destination with the
    // type; -1 when none.
    std::int32_t find_edge(std::int32_t src, std::int32_t dst, int type) const;
    // Merges the arc into the first same-destination, same-type edge of the
    // source's fan-out chain, else adds it (add_arc).
    void add_or_merge_arc(std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& arc);
    // The same, matching the trigger edges of the two arcs first.
    void add_or_merge_triggered_arc(std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& arc);
    // Whether the node must survive the reductions.
    bool is_node_kept(std::int32_t node) const;
    // 0 input-terminal port, 1 output-terminal port, 2 other.
    int get_port_class(std::int32_t node) const;
    // In routing-element mode the node's top-level bit; otherwise how many
    // logical ports the port map gives its BCM port id.
    std::size_t get_mapping_count(std::int32_t node) const;
    // The logical ports of the node's BCM port id (empty in routing-element
    // mode or without any).
    const std::vector<KRB_ATOM_LOGICAL_PORT>& get_logical_ports(std::int32_t node) const;
    // The top-level entry of a BCM port id; null when none.
    const KRB_ATOM_LOGICAL_PORT* get_port_info(std::int64_t bcm_port_id) const;
    bool is_register_map_port(std::int64_t bcm_port_id) const;
    // The node's BCM port id of a VIRSK port id; -1 when the port is no
    // block port (or without a port map).
    std::int64_t get_bcm_port_id(VIRSK_PORT_ID id) const;
    bool is_dont_touch_or_preserve(VIRSK_PORT_ID id) const;
    bool is_retimer_port(VIRSK_PORT_ID id) const;
    // Clean-up of every live edge's detailed graphs before the hand-over.
    void finalize_arcs();

    // ---- loading the delay-calculation arcs, register names
    //      (dax_physical_timing_graph_load.cpp) ----
    // Adds, merges or stores one arc. The pulse netlist is given for the
    // arcs of the external pulse flow. The routing element's end points are
    // written to src_node/dst_node when met.
    void add_virsk_arc(const VIRSK_TIMING_NETLIST* pulse_netlist, const VIRSK_TIMING_ARC& arc, NAME_TABLE& names,
                       ID_TABLE& ids, VIRSK_PORT_ID re_src_port, VIRSK_PORT_ID re_dst_port, std::int32_t& src_node,
                       std::int32_t& dst_node, bool pulse);
    std::int32_t get_or_create_port_node(const VIRSK_TIMING_NETLIST* netlist, VIRSK_PORT_ID id,
                                         std::int64_t bcm_port_id, bool no_bcm_port_id, const std::string& port_name,
                                         NAME_TABLE& names, ID_TABLE& ids);
    // A new internal node holding the atom.
    std::int32_t add_named_node(const std::string& name, KRB_ATOM_NODE* atom);
    // Adds the edge; a self-loop that is no self-feeding constraint is
    // dropped (-1).
    std::int32_t add_arc(std::int32_t src, std::int32_t dst, const DAX_ATOM_TIMING_ARC& arc);
    void assign_register_names();
    void remove_unregistered_register_pairs();
    // The routing element's arc, after the reductions of a routing-element
    // build.
    void get_routing_element_arc(const VIRSK_TIMING_NETLIST* netlist, DAX_ATOM_TIMING_ARC::SUMMARY& result,
                                 std::int32_t src_node, std::int32_t dst_node, bool tolerant);

    // ---- logical mapping of physical ports
    //      (dax_physical_timing_graph_mapping.cpp) ----
    KRB_ATOM_NODE* find_node_atom(std::int32_t node, KRB_ATOM_NODE* atom, bool start, bool forward);
    void assign_node_atoms();
    bool get_logical_mapping(std::int32_t node, std::int32_t& output_node, std::int64_t& output_atom,
                             SPLIT_TABLE& split_table);
    std::int32_t create_split_node(std::int32_t node, const KRB_ATOM_LOGICAL_PORT& record);
    void split_multiply_mapped_nodes();
    void fan_out_arc(std::int32_t edge, const std::vector<std::int32_t>& sources,
                     const std::vector<std::int32_t>& destinations);
    void copy_self_feeding_arc(std::int32_t edge, const std::vector<std::int32_t>& nodes);
    void push_back_input_ports();
    bool is_top_level_data_arc(const DAX_ATOM_TIMING_ARC& arc, std::int32_t dst) const;
    void merge_top_level_output_nodes();

    // ---- clean-up passes (dax_physical_timing_graph_cleanup.cpp) ----
    void remove_antiparallel_net_arcs();
    void propagate_pulses();
    void compress_internal_nodes();
    void move_constraints_to_mapped_ports();
    void check_trigger_edges();
    void remove_stray_self_feeding_arcs();
    bool touches_constraint_arc(std::int32_t node) const;

    // ---- carry chains and internal registers
    //      (dax_physical_timing_graph_carry.cpp) ----
    void skip_carry_chain();
    bool find_carry_chain_ends(std::int32_t& carry_in, std::int32_t& carry_out, bool& utpl, bool& low_half,
                               bool& high_half);
    bool is_carry_in_node(std::int32_t node) const;
    std::int32_t find_bottom_carry_in(std::int32_t node) const;
    void remove_carry_chain_arcs(std::int32_t carry_in, std::int32_t carry_out, std::int32_t bottom_carry_in);
    void skip_carry_arcs_at(std::int32_t node, int type);
    void walk_carry_arc(std::int32_t node, std::int32_t start, const DAX_ATOM_TIMING_ARC& arc, int type);
    bool is_carry_walk_node(std::int32_t node, bool default_value) const;
    bool is_carry_walk_stop(std::int32_t node) const;
    void extend_carry_walk(std::int32_t node, std::int32_t start, const DAX_ATOM_TIMING_ARC& arc, int type);
    void add_oriented_arc(std::int32_t node, std::int32_t start, const DAX_ATOM_TIMING_ARC& arc);
    void push_back_carry_utpl_clocks();
    void swap_utpl_clock_unateness();
    void expand_internal_registers();

    // ---- reduction and finalisation (dax_physical_timing_graph_reduce.cpp) ----
    void merge_parallel_arcs();
    void eliminate_node(std::int32_t node);
    void reduce_pulse_nodes();
    void remove_dangling_nodes();
    void restore_cascaded_registers();
    // Names, edge filter and checks, then the hand-over to the builder
    // (sink may be null: nothing is handed over).
    void finalize(DAX_ROZ_BUILDER_CONTEXT* sink, const DAX_PHYSICAL_TIMING_API* api,
                  const DAX_PHYSICAL_BLOCK_CONTEXT& context);

    // ---- dot dump (dax_physical_timing_graph_dump.cpp) ----
    void port_name(std::int32_t node, std::string& name) const;
    std::string port_name(std::int32_t node) const;
    void node_label(std::int32_t node, std::string& label) const;
    std::string node_label(std::int32_t node) const;
    void write_dot(std::FILE* file, std::size_t corner) const;
    std::string dot_text(std::size_t corner) const;

    // Forgets which one-time banners of the graph were printed. Tests only.
    static void reset_banners_for_test();

private:
    // 1. pulse-width arc ending at each node
    VEK_HASH_LITE<std::int32_t, DAX_ATOM_TIMING_ARC> m_pulses;
    // 2. ports met while the pulse netlist's arcs were added
    VEK_HASH_SET_LITE<std::int32_t> m_pulse_nodes;
    // 3. the block annotator's family code
    const int* m_family_code;
    // 4. the block netlist with its timing modules
    const VIRSK_TIMING_NETLIST* m_netlist;
    // 5. logical ports of BCM port ids, top-level entries, register-map
    //    ports, VIRSK port id to BCM port id
    const DAX_BLOCK_PORT_MAP_DATA* m_port_map;
    // 6. register and unregister maps (none in routing-element mode)
    const J4H4_PORT_MAP_DB* m_port_map_db;
    // 7. atoms of the block
    const ATOM_LOOKUP* m_atom_lookup;
    // 8. pseudo-register nodes of the internal registers
    VEK_HASH_SET_LITE<std::int32_t> m_pseudo_register_nodes;
    // 9./10. the block's bottom carry input
    std::string m_carry_in_path;
    VIRSK_PORT_ID m_carry_in_port_id = VIRSK_ILLEGAL_PORT_ID;
    // 11.-13.
    bool m_routing_element_mode;
    bool m_retimer_mode;
    bool m_naming;

};

// The direction (0 input, 1 output, 2 other) and port type (-1 for other)
// of a logical port record.
DAX_EXPORT std::pair<int, int> dax_classify_port_symbol(const KRB_ATOM_LOGICAL_PORT& record);
// Checks each corner's delays against its detailed graph, from corner 0 up
// to the first corner without one; differences go to standard output.
DAX_EXPORT void dax_verify_detailed_delays(const DAX_ATOM_TIMING_ARC& arc, const char* label);
// The graph's dot files of one stage, one per timing corner:
// "dax_phys_graph_<corner description>_netlist_<netlist name>_<stage>.dot" in
// the working folder, characters that can't stand in a file name replaced
// by '_', each written to a temporary file renamed into place (so never
// through a symbolic link). False when a file could not be written (the
// reason goes to the debug output).
DAX_EXPORT bool dax_write_physical_timing_graph_dots(const DAX_PHYSICAL_TIMING_GRAPH& graph,
                                                     const std::vector<std::string>& corner_descriptions,
                                                     const std::string& netlist_name, const char* stage);
