// The build of one block's physical timing graph: the delay-calculation arcs
// go in, the passes run in their fixed order, and the result goes to the
// timing-netlist builder (block mode) or into the routing element's record
// (routing-element mode). Optional dot dumps before and after.
#include "vrl/dax/dax_physical_timing_annotator.h"

#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_design_snapshot.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_physical_timing_graph.h"

#include <atomic>
#include <sstream>
#include <string>

namespace {

// Turns the arcs of one block into a finished timing graph by running the graph's passes in a
// sequence where later steps rely on earlier ones. Loading and the first clean-up are common to
// both modes; a non-null re_result then selects the routing-element branch, which reads a single
// result out of the graph. The other branch maps nodes to atoms, names registers, gathers corner
// and snapshot data into a context and hands everything over in finalize. Switches and netlist
// traits decide which optional passes run.
constexpr const char* DAX_PTG_DRIVER_SOURCE = "vrl/dax/dax_physical_timing_api";

// One flag per banner, zero-initialised to false and shared by every build in the process.
std::atomic<bool> dax_ptg_driver_banner_done[3];

void dax_ptg_driver_cascaded_banners()
{
    static const struct {
        int line;
        int case_number;
        const char* description;
    } banners[3] = {{1219, 335243, "Resolve missing reg to reg within same lib issue"},
                    {1220, 174109, "Resolve CCPP removal issue"},
                    {1221, 355388, "restore_cascaded_registers is still required for korvel dsp"}};
    for (int i = 0; i < 3; ++i)
        if (!dax_ptg_driver_banner_done[i].exchange(true))
            gen_hack_warning(DAX_PTG_DRIVER_SOURCE, banners[i].line, "the timing team", banners[i].case_number,
                             banners[i].description);
}

// A null netlist has no traits, so a true result also proves that the pointer can be dereferenced.
bool dax_ptg_driver_has_trait(const VIRSK_TIMING_NETLIST* netlist, int trait)
{
    return netlist != nullptr && netlist->has_bcm_trait(trait);
}

} // namespace

// re_source, re_sink and tolerant matter for routing-element mode, while sink is used only in
// block mode. The function returns true whenever it returns; inconsistencies are reported inside
// the passes.
bool DAX_PHYSICAL_TIMING_ANNOTATOR::build_cell_timing_graph(
    const VIRSK_TIMING_NETLIST* netlist, const VIRSK_TIMING_NETLIST* pulse_netlist,
    const std::map<int, KRB_ATOM_NODE*>& atoms, const DAX_BLOCK_PORT_MAP_DATA* port_map,
    const std::vector<VIRSK_TIMING_ARC>& arcs, const J4H4_PORT_MAP_DB* port_map_db, DAX_ROZ_BUILDER_CONTEXT* sink,
    const std::vector<VIRSK_TIMING_ARC>* pulse_arcs, DAX_ATOM_TIMING_ARC::SUMMARY* re_result, VIRSK_PORT_ID re_source,
    VIRSK_PORT_ID re_sink, bool tolerant, bool block_verbose) const
{
    const DAX_PHYSICAL_TIMING_SWITCHES& switches = dax_physical_timing_switches();
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    const bool dump = switches.mz_prototype_flow_dump || block_verbose;
    const bool retimer = api != nullptr && api->is_retimer_mode();
    const bool re_mode = re_result != nullptr;
    const int family = get_block_type().m_family;

    DAX_PHYSICAL_TIMING_GRAPH graph(netlist, &family, port_map, port_map_db, &atoms, re_mode, retimer, dump);
    // -1 stands for a node not yet known. Both indices go through the loading calls and are used
    // again when the routing-element arc is read.
    std::int32_t re_src_node = -1;
    std::int32_t re_dst_node = -1;
    {
        // Both loading loops share these lookup tables, so pulse arcs are entered against the
        // names and ids of the ordinary arcs. The scope ends before the passes start to remove
        // nodes.
        DAX_PHYSICAL_TIMING_GRAPH::NAME_TABLE names;
        DAX_PHYSICAL_TIMING_GRAPH::ID_TABLE ids;
        for (const VIRSK_TIMING_ARC& arc : arcs)
            graph.add_virsk_arc(nullptr, arc, names, ids, re_source, re_sink, re_src_node, re_dst_node, false);
        if (switches.use_external_pulse_flow && pulse_arcs != nullptr)
            for (const VIRSK_TIMING_ARC& arc : *pulse_arcs)
                graph.add_virsk_arc(pulse_netlist, arc, names, ids, re_source, re_sink, re_src_node, re_dst_node,
                                    true);
    }
    // The dump takes the netlist by reference, hence the null test here and at the end.
    if (dump && netlist != nullptr) dump_physical_timing_graph(graph, *netlist, "initial");

    graph.remove_antiparallel_net_arcs();
    graph.remove_dangling_nodes();
    // Must precede compress_internal_nodes, since pulses travel along SYNC arcs through nodes that
    // compression may eliminate. It follows the dangling-node removal and skips pulse entries
    // whose node is gone.
    if (switches.miradonte_tborrow) graph.propagate_pulses();
    if (switches.use_external_pulse_flow) graph.reduce_pulse_nodes();
    graph.compress_internal_nodes();
    if (switches.carry_skip != nullptr && switches.carry_skip->is_on() && dax_ptg_driver_has_trait(netlist, 0))
        graph.skip_carry_chain();
    graph.move_constraints_to_mapped_ports();
    // Moving constraints takes arcs away from unmapped nodes and can leave them without a purpose,
    // so dangling nodes are removed a second time.
    graph.remove_dangling_nodes();
    // Runs after the move so that it sees the self loops and constraints where they finally sit.
    graph.check_trigger_edges();

    if (re_mode) {
        // No register-naming pass runs in this mode, so a loop can only borrow a name its
        // neighbouring constraint arcs were loaded with.
        graph.remove_stray_self_feeding_arcs();
        graph.finalize_arcs();
        graph.get_routing_element_arc(netlist, *re_result, re_src_node, re_dst_node, tolerant);
    } else {
        graph.remove_unregistered_register_pairs();
        graph.assign_node_atoms();
        if (!switches.mz_prototype_disable_node_splitting) {
            graph.split_multiply_mapped_nodes();
            if (!switches.mz_prototype_disable_push_back_iterms) graph.push_back_input_ports();
            if (!switches.disable_merging_of_multiple_top_level_output_nodes) graph.merge_top_level_output_nodes();
        }
        graph.assign_register_names();
        // Placed after assign_register_names because unnamed self loops copy the register of a
        // named constraint arc on the same node.
        graph.remove_stray_self_feeding_arcs();
        // The first switch applies to any netlist, even a null one; the second also needs trait 7.
        if (switches.restore_cascaded_registers_for_all_atoms ||
            (switches.restore_cascaded_registers && dax_ptg_driver_has_trait(netlist, 7))) {
            dax_ptg_driver_cascaded_banners();
            graph.restore_cascaded_registers();
        }
        if (!switches.use_external_pulse_flow && dax_ptg_driver_has_trait(netlist, 8)) graph.swap_utpl_clock_unateness();
        if (dax_ptg_driver_has_trait(netlist, 22) && switches.compress_internal_edges) {
            graph.expand_internal_registers();
            // The node order is computed afresh, so internal nodes that exist or lost their kept
            // status since the first compression are considered now.
            graph.compress_internal_nodes();
            graph.merge_parallel_arcs();
            graph.remove_dangling_nodes();
        }
        graph.finalize_arcs();

        DAX_PHYSICAL_BLOCK_CONTEXT context;
        // The context has to be complete before finalize, which passes it on to the builder.
        if (dax_ptg_driver_has_trait(netlist, 6)) {
            for (const VIRSK_CORNER_RECORD& record : netlist->get_corner_records()) {
                DAX_BLOCK_CORNER_RECORD corner;
                corner.m_has_spread = record.m_has_spread;
                // The spread table is copied value by value, 2 times 4, so 8 numbers per corner
                // record.
                for (int s = 0; s < 2; ++s)
                    for (int k = 0; k < 4; ++k) corner.m_spread[s][k] = record.m_spread[s][k];
                context.m_corners.push_back(corner);
            }
        }
        // Needs the switch, a miradonte family and trait 10 or 11 together. The trait test also
        // guarantees the netlist whose name is read below.
        if (switches.roz_design_snapshot_comparison != nullptr && switches.roz_design_snapshot_comparison->is_on() &&
            DAX_PHYSICAL_TIMING_GRAPH::is_miradonte_family(family) &&
            (dax_ptg_driver_has_trait(netlist, 10) || dax_ptg_driver_has_trait(netlist, 11))) {
            DAX_DESIGN_SNAPSHOT snapshot;
            snapshot.initialize_from_veltrim_design(api != nullptr ? api->get_facade() : nullptr, {},
                                                    DAX_DELAY_ANNOTATOR::POST_FITTING, false, retimer);
            DAX_DESIGN_SNAPSHOT::FILTER filter;
            // The snapshot is initialised from the design, and the filter then limits the saved
            // text to the atoms of this block.
            for (const auto& entry : atoms) filter.atoms.insert(entry.second);
            std::ostringstream text;
            snapshot.save_filtered(text, filter);
            context.m_snapshot_name = netlist->get_name();
            context.m_snapshot = text.str();
        }
        // A null sink skips only the hand-over; final names and the edge filter are still applied
        // to the graph.
        graph.finalize(sink, api, context);
    }
    if (dump && netlist != nullptr) dump_physical_timing_graph(graph, *netlist, "final");
    return true;
}
