// Routing elements timed by the liberty models of the device's routing
// blocks: the block instance and ports of a routing step, its RPI polarity
// in the evaluation's chip, the arc of a liberty driver (with its RC loads
// by the interconnect engine), and the arcs of BLC roots.
#include "db_j4h4_routing/j4h4_irouting.h"
#include "bey_clk/clk_block_db.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_wapl/wapl_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_blont/blont_circuit.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"
#include "vrl_vune/vune_types.h"
#include "vrl_vune/vune_waveform.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace {

// Source name passed to both the internal-error macro and the hack warning, so messages raised
// here carry the same origin.
constexpr const char* DAX_RE_LIBERTY_SOURCE = "vrl/dax/dax_re_tree_annotator_liberty";

// Ends the process on a broken precondition. The abort keeps the [[noreturn]] promise even if the
// macro comes back, which is why callers use a pointer right after checking it, with no else
// branch.
[[noreturn]] void dax_re_liberty_error(const std::string& condition)
{
    DAX_INTERNAL_ERROR(condition.c_str(), DAX_RE_LIBERTY_SOURCE);
    std::abort();
}

bool dax_re_liberty_debug() { return dax_re_switch_on(dax_re_key::j4h4_routing_debug); }

// Spreads of an arc's delays under the block's scale factors, from the
// group starting at `first` (s0-s3 or s4-s7); the max-fall term divides by
// the group's first factor like the max-rise term.
ROZ_RE_MIN_MAX_SPREAD dax_re_liberty_spread(const DAX_RE_DELAYS& d, const DAX_BLOCK_SCALE_FACTORS& f, int first)
{
    // Each term x - x / s is the part of a delay that its scale factor added. With a max rise of
    // 1.2 at factor 1.2 that part is 0.2, with a min rise of 0.9 at factor 0.9 it is -0.1, and the
    // rise spread becomes 0.3. The factors used as divisors must be non-zero.
    const float* s = f.m_values + first;
    ROZ_RE_MIN_MAX_SPREAD spread;
    spread.m_first = (d.m_max_rise - d.m_max_rise / s[0]) - (d.m_min_rise - d.m_min_rise / s[2]);
    spread.m_second = (d.m_max_fall - d.m_max_fall / s[0]) - (d.m_min_fall - d.m_min_fall / s[3]);
    return spread;
}

// One lock shared by the two places that write spreads into a sink, the driver arcs and the BLC
// arcs. Being a function-local static, it is built on first use, and that construction is itself
// thread safe.
std::mutex& dax_re_sparse_re_spread_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Compares the recorded delay graph with the arc made from the final numbers, to a tolerance of
// 1e-14. A mismatch is only printed, line by line, and evaluation goes on. Delays that are not
// recording have no graph to check and return at once.
void dax_re_liberty_verify(const DAX_RE_DELAYS& d, const char* label)
{
    if (!d.is_recording()) return;
    std::ostringstream report;
    if (!d.m_graph.verify_delays(report, label, "re", d.make_arc("re"), 1e-14)) {
        std::istringstream lines(report.str());
        for (std::string line; std::getline(lines, line);) dax_debug_printf("%s", line.c_str());
    }
}

// A sink that keeps nothing, for evaluations whose spreads are not stored.
class DAX_RE_LIBERTY_DUMMY_SINK final : public DAX_RE_DELAY_SINK {
public:
    // Callers that pass this sink also turn spread recording off, so it mainly satisfies the
    // reference parameter.
    void store_hop_delays(int, const ROZ_RE_HOP&, KRB_UNATENESS_ENUM, const KEVO_DETAILED_TIMING_GRAPH&) override {}
};

// Exact comparison on purpose: it catches delays still at the zeros they were created with, while
// a tiny but computed delay passes.
bool dax_re_liberty_all_zero(const DAX_RE_DELAYS& d)
{
    return d.m_max_rise == 0.0f && d.m_max_fall == 0.0f && d.m_min_rise == 0.0f && d.m_min_fall == 0.0f;
}

} // namespace

// ---- instances, ports and RPI ------------------------------------------------------

bool DAX_RE_TREE_ANNOTATOR::gid_has_rpi_port(unsigned gid) const
{
    // A port id of -1 stands for no port. Without the utility object the answer is also no, so the
    // walk in set_rpi_attribute moves on to fan-outs instead of failing.
    return m_hep_molp_wapl_util != nullptr && m_hep_molp_wapl_util->get_top_level_ihc_port_id(gid) != -1;
}

bool DAX_RE_TREE_ANNOTATOR::is_rpi_port(long long port_id) const
{
    return m_hep_molp_wapl_util != nullptr && m_hep_molp_wapl_util->is_rpi_port(port_id);
}

// Writes into the chip that is passed in, which for an evaluation is its own sparse chip and not
// m_wapl_chip.
void DAX_RE_TREE_ANNOTATOR::set_rpi_bcm_setting(bool setting, long long port_id, int instance_id,
                                                WAPL_CHIP& chip) const
{
    // Port ids are 64 bits wide but RPI bits are indexed by int. The range test must come before
    // the cast below, or a large id would wrap onto some other port's bit.
    if (port_id < 0 || port_id > 0x7FFFFFFF) dax_re_liberty_error("port_id fits an RPI bit");
    chip.get_rpi(instance_id).set_rpi_bit(static_cast<int>(port_id), setting, false);
}

// Gives an RPI its polarity in the evaluation's chip in one of two ways. When a port with an RPI
// is found, the setting of the shared chip is copied to the same port and the method returns.
// Otherwise, where the device allows it, the rpi_sel attribute is set to NON_INV on the routing
// instance or its children. Ending with neither done is fatal.
void DAX_RE_TREE_ANNOTATOR::set_rpi_attribute(const DAX_RE_TREE_NODE* node, WAPL_CHIP& chip)
{
    if (node == nullptr) dax_re_liberty_error("node != nullptr");
    const bool debug = dax_re_switch_on(dax_re_key::debug_liberty_re_annotation);
    // The placer with a delay estimator skips the port search altogether and goes straight to the
    // rpi_sel attribute.
    if (!(m_for_placer && m_re_delay_estimator != nullptr)) {
        // The RPI port: the element's own, or that of the first element down
        // its first fan-outs that has one.
        unsigned port_gid = node->get_gid();
        // Bounds the walk by the node count plus one, so a loop in the routing graph ends as "no
        // port" instead of running forever. Without route info the first lookup already yields
        // null and ends the walk.
        const std::uint32_t max_steps = m_route_info != nullptr ? m_route_info->get_node_count() + 1 : 1;
        for (std::uint32_t step = 0; port_gid != 0xFFFFFFFFu && !gid_has_rpi_port(port_gid); ++step) {
            const MOLP_ROUTE_ELEMENT* e =
                m_route_info != nullptr && step < max_steps ? m_route_info->get_route_element(port_gid) : nullptr;
            if (e == nullptr || e->get_fanout_size_incl_purely_redundant_edges() == 0) {
                if (debug)
                    dax_debug_printf("Tried to set RPI by iterating through children of %s, but it has no children",
                                     get_re_name(node).c_str());
                port_gid = 0xFFFFFFFFu;
                break;
            }
            // Fan-outs are stored without the top bit that gids carry here, so it is put back
            // before the next lookup: 0x00000123 becomes 0x80000123. Fan-out 0 alone is followed;
            // other branches are not tried.
            port_gid = e->get_fanout_incl_purely_redundant_edges(0) | 0x80000000u;
        }
        long long port_id = -1;
        int instance_id = -1;
        bool setting = false;
        // From here port_gid is either an element with a port or 0xFFFFFFFF. In the first case a
        // missing instance or port id contradicts the search above and is fatal.
        if (port_gid != 0xFFFFFFFFu) {
            if (m_hep_molp_wapl_util == nullptr || m_wapl_chip == nullptr) dax_re_liberty_error("m_hep_molp_wapl_util");
            instance_id = m_hep_molp_wapl_util->get_top_level_wapl_instance_id(m_route_info->get_blc_place_block_gid(port_gid));
            if (instance_id == -1) dax_re_liberty_error("rpi_inst_id != -1");
            port_id = m_hep_molp_wapl_util->get_top_level_ihc_port_id(port_gid);
            if (port_id == -1) dax_re_liberty_error("port_id != IHC_ILLEGAL_PORT_ID");
            // Read without adding a record to the shared chip.
            const WAPL_RPI* rpi = static_cast<const WAPL_CHIP*>(m_wapl_chip)->find_rpi(instance_id);
            // No RPI record for the instance reads as a setting of false. The range test guards
            // the narrowing of the port id, as in set_rpi_bcm_setting.
            setting = rpi != nullptr && port_id <= 0x7FFFFFFF && rpi->has_rpi_setting(static_cast<int>(port_id));
        }
        // Having a top-level port is not enough: the port must also be an RPI port. One that is
        // not falls through to the trait test and the attribute below.
        if (port_gid != 0xFFFFFFFFu && is_rpi_port(port_id)) {
            set_rpi_bcm_setting(setting, port_id, instance_id, chip);
            return;
        }
        if (debug) {
            const std::string port_name = port_gid != 0xFFFFFFFFu ? std::to_string(port_id) : std::string("<none>");
            const std::string port_gid_name =
                port_gid != 0xFFFFFFFFu && m_route_info != nullptr ? m_route_info->get_name(port_gid) : std::string("<none>");
            dax_debug_printf("Trying to enable RPI for port %s (GID: %s, RPI GID: %s), but this port doesn't have an RPI!",
                             port_name.c_str(), port_gid_name.c_str(), get_re_name(node).c_str());
        }
        // Only devices with trait 27 may go on to the attribute after a failed port search; on
        // others the missing port is an error.
        if (!has_device_trait(27))
            dax_re_liberty_error("Found RPI with missing RPI port in WAPL. Devices with IOs should have valid ports "
                                 "for all RPI REs!");
    }
    if (m_j4h4_routing == nullptr) dax_re_liberty_error("m_j4h4_routing");
    const int instance_id = m_j4h4_routing->get_instance_index(node->get_gid());
    if (instance_id == -1) dax_re_liberty_error("instance_id != WAPL_TREE::INVALID");
    // The instance comes from the passed chip, so the attribute lands in this evaluation's copy of
    // the block.
    const WAPL_INSTANCE instance = chip.get_instance(instance_id);
    const BLIX attribute = wapl_symbol("rpi_sel");
    const BLIX value = wapl_symbol("NON_INV");
    // The instance itself is tried first, and its children only when it does not take the symbol.
    // The loop over the children does not stop at the first success, so each child that accepts
    // the attribute receives it.
    if (instance.set_symbol_if_valid_and_missing(attribute, value)) return;
    bool set = false;
    for (const WAPL_INSTANCE& child : instance.get_children())
        if (child.set_symbol_if_valid_and_missing(attribute, value)) set = true;
    if (!set) dax_re_liberty_error("Couldn't find valid RPI attribute to set");
}

// Finds which block instance times the step upstream -> node and the names of its two ports. It
// first records the connections in the chip, then looks the step up directly, and failing that
// through a multiplexing element. RPI polarity and procedural attributes are applied before the
// instance is handed out. A step with no model gives a default, invalid instance, which callers
// must test.
void DAX_RE_TREE_ANNOTATOR::get_bcm_instance_and_ports_for_liberty_delay(const DAX_RE_TREE_NODE* node,
                                                                         const DAX_RE_TREE_NODE* upstream,
                                                                         WAPL_CHIP& chip, WAPL_INSTANCE& instance,
                                                                         std::string& source_port,
                                                                         std::string& destination_port)
{
    if (m_j4h4_routing == nullptr) dax_re_liberty_error("m_j4h4_routing");
    const J4H4_IROUTING& routing = *m_j4h4_routing;
    const unsigned x = node->get_gid();
    const unsigned y = upstream->get_gid();
    const int x_element = static_cast<int>(node->get_dev_element());
    // The step is connected in the chip before any lookup, so the instance returned at the end
    // belongs to a block configured for this route.
    routing.set_connection(chip, y, x);
    int index = routing.get_instance_and_ports(y, x, source_port, destination_port);
    const DAX_RE_TREE_NODE* first_child = node->get_first_child();
    // An index of -1 means that no single instance spans the two elements directly. The cases
    // below are tried in order, upstream element first, and a step matching none of them keeps -1.
    if (index == -1) {
        char text[512];
        // A multiplexing element must lead to exactly one child of the kind
        // that completes it.
        const auto require_one_child_of = [&](const char* kind, int child_element, const char* child_kind) {
            // The first child is read only after the count is known to be one, so the null pointer
            // of a childless node is never followed.
            const std::size_t children = node->get_num_children();
            if (children != 1) {
                std::snprintf(text, sizeof text, "Expected only one child for %s REs, but found %d", kind,
                              static_cast<int>(children));
                dax_re_liberty_error(text);
            }
            if (static_cast<int>(first_child->get_dev_element()) != child_element) {
                std::snprintf(text, sizeof text, "Expected child of %s to be %s, but instead found %s", kind,
                              child_kind, get_re_name(first_child).c_str());
                dax_re_liberty_error(text);
            }
        };
        // Here the upstream element sits inside the block, so the arc runs from the fan-in
        // remembered in the node's transient data, through upstream, to node. The fan-in and all
        // of upstream's children are connected, not just this node, before the lookup through y.
        if (static_cast<int>(upstream->get_dev_element()) == 280) {
            const unsigned fanin = node->get_transient_data().get_wm_fanin_gid();
            routing.set_connection(chip, fanin, y);
            for (const DAX_RE_TREE_NODE* c = upstream->get_first_child(); c != nullptr; c = c->get_next_sibling())
                routing.set_connection(chip, y, c->get_gid());
            // The source port now belongs to the fan-in, not to upstream: the arc is fanin -> y ->
            // x.
            index = routing.get_instance_and_ports_through(fanin, y, x, source_port, destination_port);
        } else if (x_element == 290) {
            // For this element the arc starts at the node itself and ends at its single child, so
            // upstream plays no part in the port names.
            require_one_child_of("MPFE_H_IN", 291, "MPFE_H_OUT");
            index = routing.get_mpfe_instance_and_ports(x, first_child->get_gid(), source_port, destination_port);
        } else if (x_element == 911) {
            // The node is the middle of the arc y -> x -> child, so both halves are connected
            // before the lookup.
            require_one_child_of("GLOBAL_LOCAL_SEL", 266, "RPI");
            routing.set_connection(chip, y, x);
            routing.set_connection(chip, x, first_child->get_gid());
            index = routing.get_instance_and_ports_through(y, x, first_child->get_gid(), source_port,
                                                           destination_port);
        }
    }
    // Polarity is set whether or not an instance was found. For element 911 the RPI is the first
    // child, so that child's polarity has to be in place before this step is timed as well.
    if (x_element == 266) set_rpi_attribute(node, chip);
    if (x_element == 911 && first_child != nullptr && static_cast<int>(first_child->get_dev_element()) == 266)
        set_rpi_attribute(first_child, chip);
    // Runs after the connections and the RPI setting, so that propagation starts from the block's
    // final configuration. The direct children are covered too, but nothing deeper is visited
    // here.
    if (x_element == 911 && m_hep_molp_wapl_util != nullptr && m_route_info != nullptr) {
        const int id = m_hep_molp_wapl_util->get_top_level_wapl_instance_id(m_route_info->get_blc_place_block_gid(x));
        if (id != -1) {
            const WAPL_INSTANCE block = chip.get_instance(id);
            block.propagate_procedural_attributes();
            for (const WAPL_INSTANCE& child : block.get_children()) child.propagate_procedural_attributes();
        }
    }
    instance = index == -1 ? WAPL_INSTANCE() : chip.get_instance(index);
}

void DAX_RE_TREE_ANNOTATOR::find_liberty_instance_and_ports(const DAX_RE_TREE_NODE* node,
                                                            const DAX_RE_TREE_NODE* upstream,
                                                            std::unique_ptr<WAPL_CHIP>& sparse,
                                                            WAPL_INSTANCE& instance, std::string& source_port,
                                                            std::string& destination_port)
{
    // Without the block models of the routing (no configuration-bit chip)
    // no element has a liberty model: the element is one whose model is
    // missing, whatever routing the design happens to use.
    instance = WAPL_INSTANCE();
    // `sparse` stays null on this path while the instance is invalid. Callers therefore have to
    // test instance.is_valid() before they dereference the chip.
    if (!has_liberty_models()) return;
    // Each evaluation gets a chip of its own, so the connections and polarities of one step do not
    // mix with those of another or change m_wapl_chip. The caller owns it and must keep it for as
    // long as it works with the instance.
    sparse = WAPL_CHIP::create_sparse_chip(m_wapl_chip->get_device(), 0);
    get_bcm_instance_and_ports_for_liberty_delay(node, upstream, *sparse, instance, source_port, destination_port);
}

// ---- liberty arcs ---------------------------------------------------------------------

bool DAX_RE_TREE_ANNOTATOR::evaluate_liberty_driver_delay(const DAX_RE_TREE_NODE* node, const ROZ_SLEW& input_slew,
                                                          ROZ_SLEW& output_slew, WAPL_CHIP& chip,
                                                          const WAPL_INSTANCE& instance, unsigned source_gid,
                                                          unsigned destination_gid, const std::string& source_port,
                                                          const std::string& destination_port, DAX_RE_DELAYS& delays,
                                                          const VUNE_PI_MODEL_PAIR* pi_models, DAX_RE_DELAY_SINK& sink,
                                                          bool record_spreads, bool load_flag)
{
    // This overload is the common core of the driver-only and the driver-with-net evaluations. It
    // gathers the load, asks the timing object for the arc, optionally stores spreads, and leaves
    // the distribution of delays and slews to its callers. The result says whether a netlist was
    // loaded, not whether the arc could be timed.
    if (m_liberty_timing == nullptr) dax_re_liberty_error("m_timing_api");
    // The timing call takes both the instance that holds the ports and the top instance above it,
    // found through the device's index.
    const WAPL_INSTANCE parent = chip.get_instance(chip.get_device()->get_top_instance_index(instance.get_id()));
    DAX_BLOCK_SCALE_FACTORS factors;
    ROZ_CAP load;
    // Cleared by hand because without the capacitance lookup nothing else writes the load, and the
    // model is then given zero capacitance. With the lookup, all the children are collected into
    // this one load.
    for (float& v : load.m_values) v = 0.0f;
    if (m_capacitance_lookup) {
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            if (m_cap_annotation_debug)
                dax_debug_printf("CAP SEARCH FOR RT LIBERTY ANNOTATION: NODE: %s, GID: %u", get_re_name(c).c_str(),
                                 c->get_gid());
            collect_downstream_capacitance(c, node, load);
        }
    }
    bool netlist_loaded = false;
    m_liberty_timing->annotate_bcm_re_timing(instance, parent, source_gid, destination_gid, source_port,
                                             destination_port, delays, input_slew, load, pi_models, output_slew,
                                             factors, netlist_loaded, false, load_flag);
    if (record_spreads) {
        // The lock is held over the whole loop, since sinks may be written from several
        // evaluations at once. Spreads are filed under the child's hop index because the driver
        // delay is charged to the hop that leaves this node.
        std::lock_guard<std::mutex> lock(dax_re_sparse_re_spread_mutex());
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            sink.set_min_max_spread(c->get_re_hop_index(), 0, dax_re_liberty_spread(delays, factors, 0));
            // Slot 1 takes the spread from factors 4 to 7, and is left alone for clock edges that
            // is_clock_edge_pr_able accepts.
            if (!is_clock_edge_pr_able(node, c))
                sink.set_min_max_spread(c->get_re_hop_index(), 1, dax_re_liberty_spread(delays, factors, 4));
        }
    }
    dax_re_liberty_verify(delays, "liberty_re_delay");
    // Marks the node's driver as accounted for; it is set even when no netlist was loaded.
    node->get_transient_data().set_includes_driver_delay();
    return netlist_loaded;
}

void DAX_RE_TREE_ANNOTATOR::set_child_waveforms_from_slew(const DAX_RE_TREE_NODE* child, const ROZ_SLEW& slew)
{
    DAX_RE_PROPAGATED_DATA& data = child->get_transient_data();
    // A complete slew becomes two linear ramps built from the max values; the min values are not
    // used. The factor 1e-9 converts for the waveform, so a slew of 0.05 gives a ramp of 5e-11. An
    // incomplete slew falls back to DMF waveforms if they are enabled, and otherwise leaves the
    // child's waveforms as they were.
    if (slew.all_set()) {
        data.get_fall_waveform()->set_linear_waveform(m_vdd, slew.get_max_fall() * 1e-9, VUNE_TRANSITION_FALLING);
        data.get_rise_waveform()->set_linear_waveform(m_vdd, slew.get_max_rise() * 1e-9, VUNE_TRANSITION_RISING);
    } else if (m_enable_dmf_waveforms) {
        set_dmf_waveforms(child);
    }
}

// Times the driver alone: all children receive the same delay and output slew, with no wire
// contribution. The false returned for a missing model is also what a timed arc yields when no
// netlist was loaded, so the result cannot tell these apart. A non-zero `argument` turns spread
// recording on.
bool DAX_RE_TREE_ANNOTATOR::evaluate_liberty_driver_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                          DAX_RE_DELAY_SINK& sink, int argument)
{
    if (node == nullptr || parent == nullptr) dax_re_liberty_error("node != nullptr && parent != nullptr");
    const bool debug = dax_re_liberty_debug();
    if (debug)
        dax_debug_printf("Evaluating liberty delay for %s -> %s", get_re_name(parent).c_str(), get_re_name(node).c_str());
    WAPL_INSTANCE instance;
    std::string source_port, destination_port;
    std::unique_ptr<WAPL_CHIP> sparse;
    find_liberty_instance_and_ports(node, parent, sparse, instance, source_port, destination_port);
    if (!instance.is_valid()) {
        // With an estimator present a missing model is not reported.
        if (m_re_delay_estimator == nullptr)
            dax_debug_printf("Warning: No Liberty found for %s -> %s", get_re_name(parent).c_str(),
                             get_re_name(node).c_str());
        return false;
    }
    if (debug)
        dax_debug_printf("Got instance %s (%s %s)", instance.get_path_str("/").c_str(), source_port.c_str(),
                         destination_port.c_str());
    // The input slew is read back from the waveforms on the node, so whoever calls this must have
    // set them first. The output starts as a copy, so a slew the timing call leaves untouched is
    // passed on unchanged.
    const ROZ_SLEW input = node->get_transient_data().derive_slew(m_vdd, m_mz_family);
    ROZ_SLEW output = input;
    DAX_RE_DELAYS delays(0.0f, 0.0f, 0.0f, 0.0f);
    const bool result =
        evaluate_liberty_driver_delay(node, input, output, *sparse, instance, parent->get_gid(), node->get_gid(),
                                      source_port, destination_port, delays, nullptr, sink, argument != 0, false);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        c->get_transient_data().append_delays(delays);
        set_child_waveforms_from_slew(c, output);
    }
    return result;
}

// Reduces the net to one pi model per transition, as the effective load for the liberty driver.
// The circuit is altered on the way: the driver type is restored at the end, but the supply and
// the falling measuring points are not undone here.
void DAX_RE_TREE_ANNOTATOR::calculate_vune_pi_model_for_both_transitions(const DAX_RE_TREE_NODE* node,
                                                                          VUNE_CIRCUIT& circuit,
                                                                          VUNE_PI_MODEL_PAIR& pi_models)
{
    const short saved = circuit.get_driver_type();
    // Driver type -1 must be positive unate, so that input and output move the same way and the
    // rising pass really describes a rising output. The check stops the run if the engine reports
    // otherwise.
    circuit.set_driver_type(-1);
    if (m_vune_engine->get_driver_unateness(circuit.get_driver_type()) != KRB_POS_UNATE)
        dax_re_liberty_error("m_vune_engine->get_driver_unateness(vune_circuit.get_driver_type()) == KRB_POS_UNATE");
    circuit.set_supply(m_vdd);
    DAX_RE_PROPAGATED_DATA scratch;
    add_measuring_points_to_vune_circuit(node, VUNE_TRANSITION_RISING, circuit, scratch);
    m_vune_engine->build_circuit_netlist(circuit, VUNE_TRANSITION_RISING);
    m_vune_engine->calculate_pi_model(circuit, pi_models.rise);
    // Without this the falling netlist would be built with the rising measuring points still in
    // the circuit.
    circuit.clear_measuring_points();
    add_measuring_points_to_vune_circuit(node, VUNE_TRANSITION_FALLING, circuit, scratch);
    m_vune_engine->build_circuit_netlist(circuit, VUNE_TRANSITION_FALLING);
    m_vune_engine->calculate_pi_model(circuit, pi_models.fall);
    circuit.set_driver_type(saved);
}

// Times one element outside any real tree by building a three-node chain and running the driver
// evaluation on it. A fan-in of 0xFFFFFFFF asks for the element's first fan-in. The load is its
// first fan-out, needed because the evaluation writes its results to children; an element with no
// fan-out is therefore an error.
void DAX_RE_TREE_ANNOTATOR::get_liberty_driver_delay(DAX_RE_DELAYS& delays, ROZ_SLEW& output_slew,
                                                     const ROZ_SLEW& input_slew, unsigned gid, unsigned fanin_gid)
{
    if (m_route_info == nullptr) dax_re_liberty_error("m_molp_route_info");
    if (fanin_gid == 0xFFFFFFFFu) {
        auto it = m_route_info->begin_fanin_gids(gid);
        if (it == m_route_info->end_fanin_gids(gid))
            dax_re_liberty_error("fanin_iter != m_molp_route_info->end_fanin_gids(gid)");
        fanin_gid = *it | 0x80000000u;
    }
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(gid);
    if (element == nullptr || element->get_fanout_size_incl_purely_redundant_edges() == 0)
        dax_re_liberty_error("fanout_iter != m_molp_route_info->end_fanout_gids(gid)");
    const unsigned load_gid = element->get_fanout_incl_purely_redundant_edges(0) | 0x80000000u;
    auto element_of = [&](unsigned g) { return static_cast<DEV_ELEMENT_ENUM>(m_route_info->get_dev_element_from_gid(g)); };
    // The chain fan-in -> gid -> load; the fan-in node owns the others.
    DAX_RE_TREE_NODE fanin(fanin_gid, element_of(fanin_gid));
    auto* node = new DAX_RE_TREE_NODE(gid, element_of(gid));
    auto* load = new DAX_RE_TREE_NODE(load_gid, element_of(load_gid));
    fanin.push_child(node);
    node->push_child(load);
    // The evaluation derives its input slew from the node's waveforms, so the given slew has to be
    // turned into waveforms before the call.
    set_child_waveforms_from_slew(node, input_slew);
    DAX_RE_LIBERTY_DUMMY_SINK discard;
    evaluate_liberty_driver_delay(node, &fanin, discard, 0);
    // Both results are read from the load node, where the evaluation appended the delay and set
    // the output waveforms. They must be taken before `fanin` goes out of scope.
    delays = load->get_transient_data().get_delays();
    output_slew = load->get_transient_data().derive_slew(m_vdd, m_mz_family);
}

// Unlike the routing steps, this uses the shared m_wapl_chip directly, with no sparse chip and no
// connections set. The instance is its own parent, and no pi models are given, so the load is the
// capacitance passed in.
void DAX_RE_TREE_ANNOTATOR::get_blc_liberty_re_delay(unsigned source_gid, unsigned destination_gid,
                                                     DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew,
                                                     const ROZ_CAP& load, ROZ_SLEW& output_slew,
                                                     DAX_BLOCK_SCALE_FACTORS& factors, bool& netlist_loaded)
{
    if (m_liberty_timing == nullptr) dax_re_liberty_error("m_timing_api");
    if (m_wapl_chip == nullptr) dax_re_liberty_error("m_wapl_chip");
    const WAPL_INSTANCE instance = m_liberty_timing->get_instance_given_blc_re_gid(*m_wapl_chip, source_gid);
    // The block's ports are the elements' port names ("SCLK_IN[2]").
    const std::string source_name = dax_get_route_element_name(m_route_info, source_gid);
    const std::string destination_name = dax_get_route_element_name(m_route_info, destination_gid);
    m_liberty_timing->annotate_bcm_re_timing(instance, instance, source_gid, destination_gid, source_name,
                                             destination_name, delays, input_slew, load, nullptr, output_slew, factors,
                                             netlist_loaded, m_for_placer, true);
}

// Adds the delay of each hop leaving the node. A child of the same element kind under a BLC root
// gets a liberty arc; any other child gets a zero delay, and the node's slew passes through
// unchanged.
void DAX_RE_TREE_ANNOTATOR::add_blc_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE*, bool record_spreads,
                                          DAX_RE_ANNOTATION_PROFILER_STATS& record, DAX_RE_DELAY_SINK& sink)
{
    // Taken once before the loop, so each child starts from the same slew whatever its siblings'
    // arcs produced.
    const ROZ_SLEW node_slew = node->get_transient_data().derive_slew(m_vdd, m_mz_family);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_DELAYS delays(0.0f, 0.0f, 0.0f, 0.0f);
        ROZ_SLEW output = node_slew;
        if (c->get_dev_element() == node->get_dev_element() && m_re_manager != nullptr &&
            m_re_manager->is_blc_root_node(node->get_re_hop_index())) {
            DAX_BLOCK_SCALE_FACTORS factors;
            ROZ_CAP load;
            for (float& v : load.m_values) v = 0.0f;
            if (m_capacitance_lookup) {
                if (m_cap_annotation_debug)
                    dax_debug_printf("CAP SEARCH FOR BLC LIBERTY ANNOTATION: NODE: %s, GID: %u",
                                     get_re_name(c).c_str(), c->get_gid());
                collect_downstream_capacitance(c, node, load);
            }
            bool netlist_loaded = false;
            get_blc_liberty_re_delay(node->get_gid(), c->get_gid(), delays, node_slew, load, output, factors,
                                     netlist_loaded);
            // One child with a loaded netlist is enough to mark the profiler record for the whole
            // node.
            if (netlist_loaded) record.m_elem = 3489;
            if (record_spreads) {
                std::lock_guard<std::mutex> lock(dax_re_sparse_re_spread_mutex());
                // Both slots are written here, without the clock-edge test used for routing
                // drivers.
                sink.set_min_max_spread(c->get_re_hop_index(), 0, dax_re_liberty_spread(delays, factors, 0));
                sink.set_min_max_spread(c->get_re_hop_index(), 1, dax_re_liberty_spread(delays, factors, 4));
                // A global clock's location: its spine clock region and
                // its clock plane.
                const MOLP_ROUTE_ELEMENT* element =
                    static_cast<int>(c->get_dev_element()) == 318 && m_block_db != nullptr && m_route_info != nullptr &&
                            molp_is_router_id(c->get_gid())
                        ? m_route_info->get_route_element(c->get_gid())
                        : nullptr;
                if (element != nullptr) {
                    const float region =
                        static_cast<float>(m_block_db->get_sclk_region_for_xy(element->get_x(), element->get_y()));
                    const float plane = static_cast<float>(m_block_db->get_node_plane(m_block_db->get_node_id(c->get_gid())));
                    // Region and plane are packed into one float: region 3 and plane 12 give
                    // 300012. The plane must stay below 100000 to remain separable. A float holds
                    // whole numbers exactly up to 16777216, so region 167 still fits with planes
                    // up to 77216.
                    sink.set_min_max_spread(c->get_re_hop_index(), 6,
                                            ROZ_RE_MIN_MAX_SPREAD{3.0f, region * 100000.0f + plane});
                }
            }
            dax_re_liberty_verify(delays, "blc_liberty_re_delay");
        }
        c->get_transient_data().append_delays(delays);
        set_child_waveforms_from_slew(c, output);
    }
}

// Times the driver and its net together. The net is first reduced to a load for the driver arc.
// Then either the arc's delay alone goes to all children, or the BLONT circuit is driven with the
// arc's output slew and each load gets its own wire delay on top. False is returned for skipped
// steps, for missing models, and when no netlist was loaded.
bool DAX_RE_TREE_ANNOTATOR::evaluate_liberty_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                   VUNE_CIRCUIT& circuit, DAX_RE_ANNOTATION_PROFILER_STATS&)
{
    const bool debug = dax_re_liberty_debug();
    // A liberty arc needs a routing element at both ends, so a step that leaves a place block has
    // nothing to look up.
    if (parent == nullptr || parent->get_gid() == 0xFFFFFFFFu || !molp_is_router_id(parent->get_gid())) {
        if (debug) dax_debug_printf("Skipping liberty routing for <place block> -> %s", get_re_name(node).c_str());
        return false;
    }
    if (static_cast<int>(node->get_dev_element()) == 270) {
        gen_hack_warning(DAX_RE_LIBERTY_SOURCE, __LINE__, "the timing team", -1,
                         "Skipping liberty routing for HIO_BUFFER due to missing virsk logical ports");
        if (debug)
            dax_debug_printf("Skipping liberty routing for HIO_BUFFER %s -> %s", get_re_name(parent).c_str(),
                             get_re_name(node).c_str());
        return false;
    }
    if (debug)
        dax_debug_printf("Evaluating liberty delay for %s -> %s", get_re_name(parent).c_str(), get_re_name(node).c_str());
    WAPL_INSTANCE instance;
    std::string source_port, destination_port;
    std::unique_ptr<WAPL_CHIP> sparse;
    find_liberty_instance_and_ports(node, parent, sparse, instance, source_port, destination_port);
    if (!instance.is_valid()) {
        dax_debug_printf("Warning: No Liberty found for %s -> %s", get_re_name(parent).c_str(), get_re_name(node).c_str());
        return false;
    }
    if (debug)
        dax_debug_printf("Got instance %s (%s %s)", instance.get_path_str("/").c_str(), source_port.c_str(),
                         destination_port.c_str());

    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    const ROZ_SLEW input = data.derive_slew(m_vdd, m_mz_family);
    ROZ_SLEW output = input;
    VUNE_PI_MODEL_PAIR pi_models{};
    const bool use_ceff = dax_re_switch_on(dax_re_key::liberty_use_ceff);
    if (!use_ceff) {
        // The net's whole capacitance as a lumped load at the driver; a node
        // without a parasitic net has none.
        const float total = get_total_cap_for_dspf_circuit(node->get_gid());
        // Only the near capacitance is filled in, equally for both transitions; the resistance and
        // the far capacitance keep their initial values. This makes the pi model a plain lumped
        // load.
        if (total > 0.0f) {
            pi_models.rise.c_near = total;
            pi_models.fall.c_near = total;
        }
    }
    DAX_RE_LIBERTY_DUMMY_SINK discard;
    DAX_RE_DELAYS delays(0.0f, 0.0f, 0.0f, 0.0f);
    bool result = false;
    if (!dax_re_switch_on(dax_re_key::use_blont_for_routing)) {
        // The engine's pi models have to be ready before the driver arc, which takes them as its
        // load.
        if (use_ceff) calculate_vune_pi_model_for_both_transitions(node, circuit, pi_models);
        result = evaluate_liberty_driver_delay(node, input, output, *sparse, instance, parent->get_gid(),
                                               node->get_gid(), source_port, destination_port, delays, &pi_models,
                                               discard, false, true);
        // The output slew goes onto the node's own waveforms here, and the children get the delay
        // but no waveforms from this method.
        set_waveforms_with_slew_rate(node, output, false);
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
            c->get_transient_data().append_delays(delays);
        data.set_includes_load_delay();
        return result;
    }

    BLONT_CIRCUIT blont;
    std::vector<BLONT_ELEMENT*> capacitors;
    std::vector<double> rise_caps, fall_caps;
    double total_rise = 0.0, total_fall = 0.0;
    dax_build_blont_circuit(blont, capacitors, rise_caps, fall_caps, total_rise, total_fall, node, circuit,
                            m_route_info);
    // Builds the pi models from the BLONT circuit in two passes, rising then falling, by adding
    // each transition's extra capacitance to the net's own.
    if (use_ceff) {
        std::vector<double> net_caps(capacitors.size(), 0.0);
        // The net's own values are saved before either pass changes them, so the extras do not
        // pile up. With a net value of 2 and extras of 3 and 4, the passes set 5 and then 6, not
        // 9. Null entries are skipped but keep their index, so the three lists stay aligned.
        for (std::size_t i = 0; i < capacitors.size(); ++i)
            if (capacitors[i] != nullptr) net_caps[i] = blont.get_value(capacitors[i]);
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<double>& caps = pass == 0 ? rise_caps : fall_caps;
            for (std::size_t i = 0; i < capacitors.size(); ++i)
                if (capacitors[i] != nullptr) blont.change_value(capacitors[i], net_caps[i] + caps[i]);
            VUNE_PI_MODEL& pi = pass == 0 ? pi_models.rise : pi_models.fall;
            blont.get_pi_model(pi.c_near, pi.r, pi.c_far);
        }
    }
    result = evaluate_liberty_driver_delay(node, input, output, *sparse, instance, parent->get_gid(), node->get_gid(),
                                           source_port, destination_port, delays, &pi_models, discard, false, true);
    std::vector<DAX_RE_DELAYS> loads(static_cast<std::size_t>(circuit.get_num_loads()), DAX_RE_DELAYS(0, 0, 0, 0));
    for (const VUNE_TRANSITION transition : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
        const bool rising = transition == VUNE_TRANSITION_RISING;
        // The driver's max slew becomes a straight ramp between 0 and the supply, scaled by 1e-9
        // as for child waveforms. It must be on the node before the propagation below, which is
        // given that node; clearing it first drops points from an earlier waveform.
        const double slew = (rising ? output.get_max_rise() : output.get_max_fall()) * 1e-9;
        VUNE_WAVEFORM& ramp = data.get_waveform(transition);
        ramp.clear();
        ramp.add_point(0.0f, rising ? 0.0f : static_cast<float>(m_vdd));
        ramp.add_point(static_cast<float>(slew), rising ? static_cast<float>(m_vdd) : 0.0f);
        dax_propagate_blont_transition(transition, blont, capacitors, node, circuit, m_vdd, loads);
    }
    const bool correlation = !dax_re_switch_on(dax_re_key::disable_correlation_scaling);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const int index = c->get_transient_data().get_load_idx();
        // A child without a load index is not a load of this circuit and receives nothing here,
        // not even the driver delay.
        if (index < 0) continue;
        // A reference, so the scaling below changes the entry in place. Two children sharing an
        // index would have it scaled twice.
        DAX_RE_DELAYS& l = loads[static_cast<std::size_t>(index)];
        l.m_unateness = KRB_POS_UNATE;
        // Recorded before the scaling steps, so that they act on delays whose arc is already in
        // place.
        if (m_detailed_timing)
            l.set_detailed_arc("BLONT", "", output, c->get_transient_data().derive_slew(m_vdd, m_mz_family), 0, 0);
        // Four exact zeros mean the propagation produced nothing for this load. The test comes
        // before scaling and is fatal, so a silent zero wire delay cannot reach the tree.
        if (dax_re_liberty_all_zero(l)) {
            char text[512];
            std::snprintf(text, sizeof text, "Found zero load delay for node %s feeding child %s",
                          get_re_name(node).c_str(), get_re_name(c).c_str());
            dax_re_liberty_error(text);
        }
        // These corrections touch the wire delay only. The driver delay comes from the liberty arc
        // and is appended as it is, ahead of the wire delay.
        if (correlation) apply_vune_correlation_scaling(l, circuit.get_driver_type());
        scale_min_delays(node->get_dev_element(), l);
        scale_delay_by_wire_type(l, node->get_dev_element());
        c->get_transient_data().append_delays(delays);
        c->get_transient_data().append_delays(l);
    }
    // Tells later users of the node that its children already carry the net's delay, so that it is
    // not added again.
    data.set_includes_load_delay();
    return result;
}
