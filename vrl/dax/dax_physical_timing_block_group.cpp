// The cell annotation of one block group by the block annotator's base: the
// group's I/O buffers are timed when the pass left them to the group, the
// routing's slews and loads go into the block's timing netlist, the block's
// arcs are collected and filtered to the device's own instance, the physical
// timing graph is built from them and handed to the builder, and the cells'
// output slews may go back into the routing.
#include "vrl/dax/dax_physical_timing_annotator.h"

#include "db_hep/hep_atom_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_miradonte_atom_calculator.h"
#include "vrl/dax/dax_mz_generic_names.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_physical_timing_exchange.h"
#include "vrl/dax/dax_physical_timing_graph.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_routing_annotator.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* DAX_BLOCK_GROUP_SOURCE = "vrl/dax/dax_physical_timing_api";

// "dax_enable_dag_slew_propagation": the cells' output slews go back into
// the routing (else they may only be compared).
bool dax_bg_dag_slew_propagation() { return dax_re_switch_on(dax_re_key::enable_dag_slew_propagation); }

bool dax_bg_is_miradonte(int family) { return family == 15 || family == 47; }

// Reports a top-level port the block's timing modules lack: a debug line
// on the KORVEL families (25, and 45 of the parts with pipelining, whose
// I/O banks' timing data is the same), with the banner once per process for
// each lookup (the caller's flag; the port is then skipped), an internal
// error elsewhere.
void dax_bg_missing_port(int family, const std::string& name, std::atomic<bool>& banner_done)
{
    char text[4096];
    std::snprintf(text, sizeof text, "No virsk port found for %s", name.c_str());
    if (family != 25 && family != 45) DAX_INTERNAL_ERROR(text, DAX_BLOCK_GROUP_SOURCE);
    dax_debug_printf("%s", text);
    if (!banner_done.exchange(true))
        gen_hack_warning(DAX_BLOCK_GROUP_SOURCE, 0, "the timing team", 477234, "No virsk port found for IHC port");
}

// Calls visit(atom, logical port, port key) for each port of the group's
// atoms in the namespace (input or output port types) that a top-level port
// of the block holds.
template <class VISIT>
void dax_bg_for_each_atom_port(const DAX_BLOCK_PORT_MAP_DATA& port_map, const std::map<int, KRB_ATOM_NODE*>& atoms,
                               const char* port_namespace, const VISIT& visit)
{
    const BLIX space = BLIX::use_namespace(port_namespace);
    for (const auto& [key, net] : port_map.get_nets())
        for (const KRB_ATOM_LOGICAL_PORT& port : net.logical_ports) {
            if (port.port.is_null() || port.port.get_namespace() != space) continue;
            const auto found = atoms.find(static_cast<int>(port.atom_id));
            if (found != atoms.end()) visit(*found->second, port, key);
        }
}

// Visits each top-level port of the block whose net holds a port of the
// group's atoms in the namespace (input or output port types) and that
// find_hop (atom, logical port, port key) meets with a routing hop: the
// port's delay-calculation id, the hop and the port's name.
template <class FIND_HOP, class VISIT>
void dax_bg_for_each_port_hop(const DAX_PHYSICAL_TIMING_API& api, int family, DAX_BLOCK_PORT_MAP_DATA& port_map,
                              const std::map<int, KRB_ATOM_NODE*>& atoms, const char* port_namespace,
                              std::atomic<bool>& banner_done, const FIND_HOP& find_hop, const VISIT& visit)
{
    const WAPL_DEVICE* device = api.get_wapl_device();
    dax_bg_for_each_atom_port(port_map, atoms, port_namespace, [&](const KRB_ATOM_NODE& atom,
                                                                    const KRB_ATOM_LOGICAL_PORT& port,
                                                                    std::uint64_t key) {
        const int hop = find_hop(atom, port, key);
        if (hop < 0) return;
        const std::string name = device != nullptr ? device->get_port_name(key) : std::string();
        const VIRSK_PORT_ID id = port_map.get_virsk_port_id(key);
        if (id == VIRSK_ILLEGAL_PORT_ID) {
            dax_bg_missing_port(family, name, banner_done);
            return;
        }
        visit(id, hop, name);
    });
}

// One corner's loads of the block's output ports: the routing annotator's
// capacitance below each first element of every output terminal the block's
// top-level ports name, keyed by that element's hop.
void dax_bg_collect_output_caps(const DAX_ROUTING_ANNOTATOR& routing, const DAX_BLOCK_PORT_MAP_DATA& port_map,
                                const std::map<int, KRB_ATOM_NODE*>& atoms, std::size_t corner, DAX_CAP_TABLE& caps)
{
    std::unordered_set<const KRB_ATOM_OTERM*> asked;
    dax_bg_for_each_atom_port(port_map, atoms, "DB_OUTPUT_PORT_TYPE", [&](const KRB_ATOM_NODE& atom,
                                                                           const KRB_ATOM_LOGICAL_PORT& port,
                                                                           std::uint64_t) {
        const KRB_ATOM_OTERM* oterm = atom.get_output_term_by_type(
            KIP_TRANSLATOR::get_output_port_type_by_symbol(port.port), port.literal_index);
        if (oterm != nullptr && asked.insert(oterm).second) routing.collect_downstream_capacitance(oterm, caps, corner);
    });
}

} // namespace

template <class VISIT>
void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_input_port_hop(DAX_BLOCK_PORT_MAP_DATA& port_map,
                                                            const std::map<int, KRB_ATOM_NODE*>& atoms,
                                                            const VISIT& visit) const
{
    static std::atomic<bool> banner_done{false};
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    const ROZ_RE_HOP_MANAGER* hops = api != nullptr ? api->get_re_hop_manager() : nullptr;
    if (hops == nullptr) return;
    const auto find_hop = [&](const KRB_ATOM_NODE& atom, const KRB_ATOM_LOGICAL_PORT& port, auto) {
        const KRB_ATOM_ITERM* iterm =
            atom.get_input_term_by_type(KIP_TRANSLATOR::get_input_port_type_by_symbol(port.port), port.literal_index);
        return iterm != nullptr ? hops->get_re_hop_for_iterm(iterm) : -1;
    };
    dax_bg_for_each_port_hop(*api, get_block_type().m_family, port_map, atoms, "DB_INPUT_PORT_TYPE", banner_done,
                             find_hop, visit);
}

template <class VISIT>
void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_output_port_hop(DAX_BLOCK_PORT_MAP_DATA& port_map,
                                                             const std::map<int, KRB_ATOM_NODE*>& atoms,
                                                             const VISIT& visit) const
{
    static std::atomic<bool> banner_done{false};
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    const ROZ_RE_HOP_MANAGER* hops = api != nullptr ? api->get_re_hop_manager() : nullptr;
    if (hops == nullptr) return;
    const std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util =
        hep_dev_obtain_molp_wapl_util(api->get_molp_die_info(), api->get_wapl_device());
    const auto find_hop = [&](const KRB_ATOM_NODE& atom, const KRB_ATOM_LOGICAL_PORT& port, auto key) {
        const KRB_ATOM_OTERM* oterm = atom.get_output_term_by_type(
            KIP_TRANSLATOR::get_output_port_type_by_symbol(port.port), port.literal_index);
        if (oterm == nullptr) return -1;
        // A register-pipelining register in a pipelining location is met
        // by the hop of its location; any other port by the first hop that
        // leaves the block by a port of the top-level block that holds the
        // physical port.
        const std::uint32_t location = atom.get_location_index();
        const bool pipelining = location != 0xFFFFFFFFu && (location & 0x80000000u) != 0 &&
                                HEP_ATOM_UTIL::is_utpl_marked_reg(&atom);
        for (const int h : hops->get_re_hops_for_oterm(oterm)) {
            if (h < 0) continue;
            const std::uint32_t gid = hops->get_gid(h);
            const bool match = pipelining ? gid == location
                                          : util != nullptr && util->is_top_level_port_element(key, gid);
            if (match) return h;
        }
        return -1;
    };
    dax_bg_for_each_port_hop(*api, get_block_type().m_family, port_map, atoms, "DB_OUTPUT_PORT_TYPE", banner_done,
                             find_hop, visit);
}

bool dax_annotator_translate_arc_names(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator,
                                       const VIRSK_TIMING_NETLIST& netlist, std::vector<VIRSK_TIMING_ARC>& arcs)
{
    if (!annotator.get_block_type().m_generic) return true;
    // The instance uid: the name the block's configuration gave the
    // netlist's top-level instance (its block instance's), else the
    // netlist's own name.
    const std::string& uid = netlist.get_top_level_instance_name().empty() ? netlist.get_name()
                                                                           : netlist.get_top_level_instance_name();
    std::string instance;
    if (!dax_mz_translate_generic_name(uid, instance)) {
        char text[4096];
        std::snprintf(text, sizeof text, "Translation does not exists for instance uid %s\n", uid.c_str());
        DAX_INTERNAL_ERROR(text, DAX_BLOCK_GROUP_SOURCE);
    }
    std::vector<VIRSK_TIMING_ARC> kept;
    kept.reserve(arcs.size());
    for (VIRSK_TIMING_ARC& arc : arcs)
        if (dax_port_instance_prefix(netlist.get_port_name(arc.m_src)) == instance &&
            dax_port_instance_prefix(netlist.get_port_name(arc.m_dst)) == instance)
            kept.push_back(std::move(arc));
    arcs = std::move(kept);
    return true;
}

bool dax_annotator_extract_arc_delays(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator, const VIRSK_TIMING_NETLIST* netlist,
                                      const VIRSK_TIMING_NETLIST* pulse_netlist,
                                      const std::map<int, KRB_ATOM_NODE*>& atoms,
                                      const DAX_BLOCK_PORT_MAP_DATA* port_map, const std::vector<VIRSK_TIMING_ARC>& arcs,
                                      const J4H4_PORT_MAP_DB* port_map_db, DAX_ROZ_BUILDER_CONTEXT* sink,
                                      const std::vector<VIRSK_TIMING_ARC>* pulse_arcs,
                                      DAX_ATOM_TIMING_ARC::SUMMARY* re_result, VIRSK_PORT_ID re_source,
                                      VIRSK_PORT_ID re_sink, bool tolerant)
{
    return annotator.build_cell_timing_graph(netlist, pulse_netlist, atoms, port_map, arcs, port_map_db, sink,
                                             pulse_arcs, re_result, re_source, re_sink, tolerant,
                                             annotator.is_block_verbose() || annotator.is_prototype_flow_dump());
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR::collect_netlist_arcs(const VIRSK_TIMING_NETLIST& netlist,
                                                         std::vector<VIRSK_TIMING_ARC>& arcs, bool detailed) const
{
    // The arcs under the loads and slews set on the block's ports.
    std::vector<VIRSK_TIMING_ARC> own;
    netlist.compute_timing_arcs(own, detailed);
    dax_annotator_translate_arc_names(*this, netlist, own);
    for (VIRSK_TIMING_ARC& arc : own) arcs.push_back(std::move(arc));
    return true;
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR::annotate_block_group(DAX_ROZ_BUILDER_CONTEXT* sink,
                                                         const std::map<int, KRB_ATOM_NODE*>& atoms,
                                                         VIRSK_TIMING_NETLIST& netlist,
                                                         const VIRSK_TIMING_NETLIST* pulse_netlist,
                                                         DAX_BLOCK_PORT_MAP_DATA& port_map, const DAX_SLEW_TABLE* slews,
                                                         const std::vector<VIRSK_TIMING_ARC>* pulse_arcs,
                                                         const J4H4_PORT_MAP_DB* port_map_db, bool block_dump) const
{
    const DAX_PHYSICAL_TIMING_SWITCHES& switches = dax_physical_timing_switches();
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    const int family = get_block_type().m_family;
    const std::size_t corners = api != nullptr ? api->get_num_corners() : 0;
    const ROZ_RE_HOP_MANAGER* hops = api != nullptr ? api->get_re_hop_manager() : nullptr;
    VIRSK_PORT_CONDITIONS& conditions = netlist.get_port_conditions();

    // With "enable_bcm_aiot" the group's I/O buffers are timed here, before
    // the builder takes their cells, rather than when the pass began.
    if (api != nullptr) dax_mz_compute_bcm_aiot_delays(*api, atoms);

    const bool slew_exchange =
        switches.rc_to_cell_slew_propagation && (!dax_bg_is_miradonte(family) || netlist.has_bcm_trait(14));
    if (slew_exchange)
        for (std::size_t c = 0; c < corners; ++c) {
            const DAX_INPUT_SLEW_VISITOR visitor{hops, api->get_corner(c).m_re_hop_delays, slews, &conditions, c,
                                                 &get_block_type()};
            for_each_input_port_hop(port_map, atoms, [&](VIRSK_PORT_ID id, int hop, const std::string& name) {
                visitor.apply(id, hop, name);
            });
        }

    // The routing's loads on the output ports (families whose block
    // netlists take them).
    const DAX_ROUTING_ANNOTATOR* routing = api != nullptr ? api->get_routing_annotator() : nullptr;
    if (routing != nullptr && api->cap_annotation_supported() && switches.cap_annotation)
        for (std::size_t c = 0; c < corners; ++c) {
            DAX_CAP_TABLE caps(61);
            dax_bg_collect_output_caps(*routing, port_map, atoms, c, caps);
            const DAX_OUTPUT_CAP_VISITOR visitor{&caps, &conditions, c, &get_block_type()};
            for_each_output_port_hop(port_map, atoms, [&](VIRSK_PORT_ID id, int hop, const std::string& name) {
                visitor.apply(id, hop, name);
            });
        }

    const bool detailed = api != nullptr && api->is_detailed_timing_enabled() && switches.detailed_timing_cell;
    std::vector<VIRSK_TIMING_ARC> arcs;
    collect_netlist_arcs(netlist, arcs, detailed);
    if (switches.dump_debug_info) dax_dump_virsk_netlist_info(netlist);

    const bool propagate = dax_bg_dag_slew_propagation();
    if (slew_exchange && (propagate || switches.compare_rc_input_slews))
        for (std::size_t c = 0; c < corners; ++c) {
            const DAX_OUTPUT_SLEW_VISITOR visitor{hops, api->get_corner(c).m_re_hop_delays, &conditions, c,
                                                  &get_block_type(), &netlist};
            if (propagate)
                for_each_output_port_hop(port_map, atoms, [&](VIRSK_PORT_ID id, int hop, const std::string& name) {
                    visitor.propagate(id, hop, name);
                });
            else
                for_each_output_port_hop(port_map, atoms, [&](VIRSK_PORT_ID id, int hop, const std::string& name) {
                    visitor.compare(id, hop, name);
                });
        }

    if (port_map_db == nullptr) DAX_INTERNAL_ERROR("j4h4_port_map_db", DAX_BLOCK_GROUP_SOURCE);
    build_cell_timing_graph(&netlist, pulse_netlist, atoms, &port_map, arcs, port_map_db, sink, pulse_arcs, nullptr,
                            VIRSK_ILLEGAL_PORT_ID, VIRSK_ILLEGAL_PORT_ID, false,
                            block_dump || is_block_verbose() || is_prototype_flow_dump());
    return true;
}

template DAX_EXPORT void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_input_port_hop<DAX_PORT_HOP_VISIT>(
    DAX_BLOCK_PORT_MAP_DATA&, const std::map<int, KRB_ATOM_NODE*>&, const DAX_PORT_HOP_VISIT&) const;
template DAX_EXPORT void DAX_PHYSICAL_TIMING_ANNOTATOR::for_each_output_port_hop<DAX_PORT_HOP_VISIT>(
    DAX_BLOCK_PORT_MAP_DATA&, const std::map<int, KRB_ATOM_NODE*>&, const DAX_PORT_HOP_VISIT&) const;
