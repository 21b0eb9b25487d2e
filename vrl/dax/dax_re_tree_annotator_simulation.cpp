// Delays of routing elements by circuit simulation: the element's
// parasitic net becomes a circuit (its driver, the wire, a load per
// possible fan-out in the mode the route and the configuration bits give),
// both input transitions are simulated, and the measured delays become the
// driver and wire delays of every child, scaled for the corner. The
// waveform measured at a load is the child's input waveform.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_RE_SIM_SOURCE = "vrl/dax/dax_re_tree_annotator_simulation";

// The abort after the error macro keeps the noreturn promise even if the macro returns. Callers
// rely on it: many use a pointer or an index right after the check that ends here.
[[noreturn]] void dax_re_sim_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_SIM_SOURCE);
    std::abort();
}

std::string dax_re_sim_element_name(int element)
{
    // An element without a debug name is printed as its number, so an error text can be built for
    // any value, for example "279".
    const char* name = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(element);
    return name != nullptr ? name : std::to_string(element);
}

bool dax_re_sim_is_kz_hack_family(DEV_FAMILY_ENUM family)
{
    // These two families get extra leniency in two places: load_basic_dspf_loading_info may fall
    // back to driver 0, and back_annotate_re_children_with_dspf_loads may warn about a missing
    // load instead of stopping.
    return static_cast<int>(family) == 45 || static_cast<int>(family) == 25;
}

std::mutex& dax_re_sim_loading_dump_mutex()
{
    // One mutex for the whole process, since annotators in several threads may dump into the same
    // stream. A function-local static is initialized once, even when threads race to the first
    // call.
    static std::mutex m;
    return m;
}

// The once-read switch that lets a MZ net fall back to its first driver.
bool dax_re_sim_allow_default_driver()
{
    // Being static, the value stays fixed for the life of the process. Unlike a direct
    // dax_re_switch_on call, it does not follow a later change of the configuration.
    static const bool allow = dax_re_switch_on(dax_re_key::allow_default_driver_selection);
    return allow;
}

const char* dax_re_sim_mode_name(VUNE_DRIVER_MODE mode)
{
    switch (mode) {
    case VUNE_DRIVER_MODE_DRIVER: return "DRIVER";
    case VUNE_DRIVER_MODE_OFF: return "OFF";
    case VUNE_DRIVER_MODE_ON: return "ON";
    case VUNE_DRIVER_MODE_PARA: return "PARA";
    default: return "UNKNOWN";
    }
}

// Rounds to whole picoseconds, halves away from zero: 1.2345e-10 s is 123.45 ps and gives 123.
long dax_re_sim_ps(double seconds) { return std::lround(seconds * 1e12); }

} // namespace

bool DAX_RE_TREE_ANNOTATOR::has_dspf_data() const { return m_dspf_wrapper != nullptr; }

bool DAX_RE_TREE_ANNOTATOR::has_device_trait(int trait) const
{
    return DEV_PART_MANAGER().test_device_trait_of(m_device, static_cast<DEV_DEVICE_TRAIT_ENUM>(trait));
}

DSPF_NET DAX_RE_TREE_ANNOTATOR::get_dspf_net_for_node(const DAX_RE_TREE_NODE* node) const
{
    const int element = static_cast<int>(node->get_dev_element());
    // For this family, elements 281 and 911 must have children in the tree. A childless one stops
    // the run here, before its net is looked up.
    if (m_mz_family && (element == 281 || element == 911) && node->get_first_child() == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "Expected children for %s(%u)", get_re_name(node).c_str(), node->get_gid());
        dax_re_sim_error(text);
    }
    return get_dspf_net_of_gid(node->get_gid());
}

void DAX_RE_TREE_ANNOTATOR::simulate_vune_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                VUNE_CIRCUIT& circuit, DAX_RE_ANNOTATION_PROFILER_STATS& record,
                                                DAX_RE_DELAY_SINK& sink, int argument)
{
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    // Both input waveforms must be there before the call. They are normally left by the simulation
    // of the parent, which measures into its children's waveforms, so parents have to be handled
    // before children. An empty one is an error, while a missing wrapper or an empty net below
    // makes the method return without adding delays.
    if (data.get_rise_waveform()->empty() || data.get_fall_waveform()->empty()) {
        std::string from = "(none)";
        // A parent that is not a routing element is named by its element type instead of by a
        // route name.
        if (parent != nullptr)
            from = molp_is_router_id(parent->get_gid()) ? get_re_name(parent)
                                                        : dax_re_sim_element_name(static_cast<int>(parent->get_dev_element()));
        dax_re_sim_error(get_re_name(node) + " has no input waveform from " + from);
    }
    if (!has_dspf_data()) return;
    DSPF_NET net = get_dspf_net_for_node(node);
    if (net.empty()) {
        dax_debug_printf("No DSPF_NET for %s", get_re_name(node).c_str());
        return;
    }
    dump_gnuplot_waveforms(m_route_info, *node, "input", node->get_re_hop_index());

    // Applies to the first piece of the wire. It is cleared further down before the piece behind a
    // buffer is simulated.
    bool utpl = argument != 0;
    std::uint32_t driver_gid = node->get_gid();
    // A wire with an internal buffer is simulated piecewise: up to the
    // buffer, then from the buffer with the waveform measured there.
    for (;;) {
        simulate_vune_delay(node, parent, circuit, record, net, sink, driver_gid, utpl);
        if (net.get_num_internal_loads() == 0) break;
        // A child still without the internal-buffer flag was measured at the buffer's load, not at
        // its own. Its waveform is thus the one at the buffer and becomes the node's input for the
        // next piece. Children reached directly carry the flag, set in
        // back_annotate_re_children_with_dspf_loads. The first unflagged child is enough, as all
        // of them were measured at the same buffer load.
        bool need = false;
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
            if (c->get_transient_data().internal_buffer_delay_exists()) continue;
            data.copy_rise_fall_waveforms(c->get_transient_data());
            need = true;
            break;
        }
        // Every child has been reached, so nothing in the tree waits behind the internal load and
        // the loop can end.
        if (!need) break;
        // The next piece takes its driver from unmatched load 0, so the choice has to be
        // unambiguous. A piece with two internal loads is an error.
        if (net.get_num_internal_loads() != 1) dax_re_sim_error("dspf_net.get_num_internal_loads() == 1");
        driver_gid = net.get_unmatched_load(0).gid;
        // The net and the driver gid move on to the buffer while the node stays the same. The next
        // pass therefore adds its delays to the same children, on top of those up to the buffer.
        net = get_dspf_net_of_gid(driver_gid);
        if (net.empty()) dax_re_sim_error("!need_to_simulate");
        utpl = false;
    }

    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
        dump_gnuplot_waveforms(m_route_info, *c, "output", c->get_re_hop_index());

    // Replaces the measured child waveforms by ones of a fixed slew, so the next hop does not
    // depend on this one's output shape. This comes after the "output" dumps, which still show
    // what was measured. The factor 0.001 turns a slew of 50 into 0.05.
    if (dax_re_switch_on(dax_re_key::disable_re_slew_propagation)) {
        const float slew = static_cast<float>(get_fixed_slew_ps(std::get<0>(m_model_key)) * 0.001);
        const bool exponential = dax_re_switch_on(dax_re_key::exponential_waveforms);
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling())
            set_waveforms_with_slew_rate(c, ROZ_SLEW(slew, slew, slew, slew), exponential);
    }
}

void DAX_RE_TREE_ANNOTATOR::simulate_vune_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                VUNE_CIRCUIT& circuit, DAX_RE_ANNOTATION_PROFILER_STATS& record,
                                                const DSPF_NET& net, DAX_RE_DELAY_SINK& sink, unsigned driver_gid,
                                                bool utpl)
{
    // Has to come first: it starts by resetting the circuit, then sets the driver and the loads.
    // The net, the temperature and the driver model change are applied to the result.
    build_loading_info(node, parent, net, sink, driver_gid, circuit);
    modify_switch_driver_model(node, parent, circuit);
    circuit.set_dspf_net(net);
    circuit.set_temperature(m_vune_engine->get_temperature());
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();

    if (!m_mz_family) {
        // A source parent of element 643 with the node's own gid marks the first hop, and it has
        // the same effect as a nonzero argument from the caller.
        if (parent != nullptr && parent->is_source() && parent->get_gid() == node->get_gid() &&
            molp_is_router_id(parent->get_gid()) && static_cast<int>(parent->get_dev_element()) == 643)
            utpl = true;
        if (dax_re_switch_on(dax_re_key::use_liberty_for_routing) && evaluate_liberty_delay(node, parent, circuit, record))
            record.m_elem = 3489;
        // Skipped when the node already includes its driver delay, which would otherwise be
        // counted a second time. The test follows the Liberty step, so it sees whatever that step
        // recorded in the node.
        if ((dax_re_switch_on(dax_re_key::use_blont_for_routing) || utpl) && !data.includes_driver_delay())
            evaluate_blont_delay(node, circuit, record, utpl);
    }

    double rise = 0.0, fall = 0.0;
    // When the load delay is already included, nothing is simulated. Rise and fall then stay 0,
    // and a loading dump shows {0, 0} for the driver.
    if (!data.includes_load_delay()) {
        // Works on the node's own waveforms, so the measured input shape is replaced for whatever
        // reads it later, such as the slew in the profiler record.
        if (dax_re_switch_on(dax_re_key::linearize_vune_input_waveforms)) {
            const bool exponential = dax_re_switch_on(dax_re_key::exponential_waveforms);
            data.get_rise_waveform()->linearize_waveform(m_vdd, exponential, VUNE_WAVEFORM::s_default_low_limit,
                                                         VUNE_WAVEFORM::s_default_high_limit);
            data.get_fall_waveform()->linearize_waveform(m_vdd, exponential, VUNE_WAVEFORM::s_default_low_limit,
                                                         VUNE_WAVEFORM::s_default_high_limit);
            dump_gnuplot_waveforms(m_route_info, *node, "input.lin", node->get_re_hop_index());
        }
        simulate_both_transitions_and_record_delays(node, circuit, rise, fall, record);
        // For a node without a driver delay, the first run adds just the driver delay and leaves
        // the driver's output waveform as the node's input. Setting the flag makes the second run
        // go without the driver: it starts from that waveform and adds the wire delay. Setting it
        // before the first run would lose the driver part.
        if (dax_re_switch_on(dax_re_key::split_driver_load_simulations)) {
            data.set_includes_driver_delay();
            simulate_both_transitions_and_record_delays(node, circuit, rise, fall, record);
        }
    }
    if (m_dump_loading && m_loading_stream != nullptr)
        dump_loading_info(*m_loading_stream, rise, fall, circuit, m_dspf_wrapper, m_route_info, m_die_info);
}

void DAX_RE_TREE_ANNOTATOR::build_loading_info(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                               const DSPF_NET& net, DAX_RE_DELAY_SINK& sink, unsigned driver_gid,
                                               VUNE_CIRCUIT& circuit)
{
    // The order matters. The driver must be known before add_loads_to_dspf_loading_info, which
    // leaves out its circuit node. The loads must exist before children are matched to them.
    // Parasitic loading comes last because it tests which loads the matching has switched on.
    circuit.reset();
    load_basic_dspf_loading_info(node, parent, net, driver_gid, circuit);
    add_loads_to_dspf_loading_info(node, net, circuit);
    back_annotate_re_children_with_dspf_loads(node, net, circuit);
    // Outside the m_mz_family case the load models are modified without further conditions. Within
    // it, the switch must be on or the driver must come from the mcf data.
    if (!m_mz_family || dax_re_switch_on(dax_re_key::use_lp_dspf_load_models) ||
        (m_dspf_wrapper != nullptr && m_dspf_wrapper->is_from_mcf(circuit.get_driver_gid())))
        modify_switch_load_models(node, circuit);
    if (m_mz_family || has_device_trait(46)) enable_parasitic_loading(node, circuit, net, sink);
}

void DAX_RE_TREE_ANNOTATOR::load_basic_dspf_loading_info(const DAX_RE_TREE_NODE* node,
                                                         const DAX_RE_TREE_NODE* parent, const DSPF_NET& net,
                                                         unsigned driver_gid, VUNE_CIRCUIT& circuit)
{
    circuit.set_driver_gid(driver_gid);
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    // The driver is matched by switch model, not by position, and the first match wins. This model
    // was stored in the node when its parent's wire was handled, from the load that the parent's
    // wire ended in. If nothing matches, the fallbacks below are tried in turn, each one just
    // while found is still negative.
    const short wanted = data.get_driver_switch_model_id();
    int found = -1;
    for (int i = 0; i < net.get_num_drivers() && found < 0; ++i)
        if (net.get_driver_circuit_node_and_switch_model(i).second == wanted) found = i;
    // Behind an internal buffer the buffer drives the rest of the wire.
    if (found < 0 && driver_gid != node->get_gid() && net.get_num_drivers() > 0) found = 0;
    // With a single driver on the net there is nothing to choose between, so a model mismatch is
    // accepted in this family. With several drivers, driver 0 is taken only if the switch allows
    // it.
    if (found < 0 && m_mz_family && net.get_num_drivers() == 1) found = 0;
    if (found < 0 && m_mz_family && net.get_num_drivers() > 1 && dax_re_sim_allow_default_driver()) {
        found = 0;
        dax_debug_printf("Driver type propagation algorithm failed. Choosing driver 0: %s",
                         m_vune_engine->get_switch_model_name(net.get_driver_circuit_node_and_switch_model(0).second)
                             .c_str());
    }
    if (found < 0 && dax_re_sim_is_kz_hack_family(m_family) && parent != nullptr &&
        parent->get_gid() == node->get_gid() && static_cast<int>(parent->get_dev_element()) == 643 &&
        net.get_num_drivers() > 0) {
        found = 0;
        // Of the fallbacks, this one alone writes the chosen driver's model back to the node. The
        // circuit's driver type further down then comes from the real driver, unless a separate
        // simulation model is set.
        data.set_driver_switch_model_id(net.get_driver_circuit_node_and_switch_model(0).second);
        gen_hack_warning(DAX_RE_SIM_SOURCE, __LINE__, "the timing team", 365036,
                         "Choose driver 0 for first RE hop after a UTPL register");
    }
    if (found < 0)
        dax_re_sim_error("Unable to find a driver on the DSPF wire that matches the driver expected by the transient "
                         "node.  Node " +
                         get_re_name(node) + " is fed by parent node " + get_re_name(parent) + ".");
    circuit.set_driver_circuit_node(net.get_driver_circuit_node_and_switch_model(found).first);
    // A simulation model, if the node has one, takes precedence over the model used for matching;
    // -1 means there is none.
    short model = data.get_driver_switch_simulation_model_id();
    if (model == -1) model = data.get_driver_switch_model_id();
    circuit.set_driver_type(model);
    // The initial type is kept apart because a simulation without the driver sets the type to -1.
    // It is needed afterwards to restore the type and to look up the correlation factors.
    circuit.set_initial_driver_type(model);
}

void DAX_RE_TREE_ANNOTATOR::add_loads_to_dspf_loading_info(const DAX_RE_TREE_NODE* node, const DSPF_NET& net,
                                                           VUNE_CIRCUIT& circuit)
{
    // Loads start as OFF, and matching them with the tree's children later changes the mode of
    // those that are used. With the switch on, the loads of a piece behind an internal buffer
    // start as ON, unless the node comes from the mcf data.
    VUNE_DRIVER_MODE mode = VUNE_DRIVER_MODE_OFF;
    if (dax_re_switch_on(dax_re_key::internal_buffers_use_on_loads) && node->get_gid() != circuit.get_driver_gid() &&
        !(m_dspf_wrapper != nullptr && m_dspf_wrapper->is_from_mcf(node->get_gid())))
        mode = VUNE_DRIVER_MODE_ON;
    const MOLP_ROUTE_ELEMENT* element = m_route_info != nullptr ? m_route_info->get_route_element(node->get_gid()) : nullptr;
    if (element == nullptr) dax_re_sim_error("molp_route_element != nullptr");
    // The i-th matched load of the net takes the gid of the i-th fan-out of the route, so the two
    // lists have to run in step. Equal counts are the check for that; with a mismatch, loads would
    // get the wrong gids.
    const int fanouts = net.get_num_matched_loads();
    if (fanouts != element->get_fanout_size_incl_purely_redundant_edges())
        dax_re_sim_error("num_fanouts == route_element->get_fanout_size_incl_purely_redundant_edges()");
    for (int i = 0; i < fanouts; ++i) {
        const auto [circuit_node, model] = net.get_load_circuit_node_and_switch_model(i);
        // A load without a switch model is left out. Positions in the circuit's load list can
        // therefore differ from i, which is why i is stored in the load as its DSPF index.
        if (model == -1) continue;
        circuit.add_load(VUNE_LOAD(element->get_fanout_incl_purely_redundant_edges(i), i, circuit_node, model, mode));
    }
    for (int j = 0; j < net.get_num_unmatched_loads(); ++j) {
        // The index -1 marks a load without a matching fan-out. The search for an internal buffer
        // in back_annotate_re_children_with_dspf_loads looks at just these loads.
        const DSPF_NET::LOAD& load = net.get_unmatched_load(j);
        circuit.add_load(VUNE_LOAD(load.gid, -1, load.circuit_node, load.switch_model, mode));
    }
    // The other possible drivers of the wire load it as switches that are off.
    const int driver_node = circuit.get_driver_circuit_node();
    // A wire has few drivers: the nodes seen are kept in a list of the thread.
    thread_local std::vector<int> nodes;
    // The list keeps its memory from one wire to the next but must start empty. A node number left
    // from an earlier wire would suppress a load on this one.
    nodes.clear();
    // Here -2 means not looked up yet and -1 looked up but missing. The model is thus required
    // only for a wire that has a second driver node.
    short other_model = -2;
    for (int i = 0; i < net.get_num_drivers(); ++i) {
        const int n = net.get_driver_circuit_node_and_switch_model(i).first;
        // Several drivers can share a circuit node, and one load per node is enough. With drivers
        // at nodes 3, 5, 5 and 7 and the chosen one at 3, loads are added at 5 and 7.
        if (n == driver_node || std::find(nodes.begin(), nodes.end(), n) != nodes.end()) continue;
        nodes.push_back(n);
        if (other_model == -2) other_model = m_vune_engine->get_switch_model_id("sw_v27_mux_drv_15_6_load_dspf");
        if (other_model == -1) dax_re_sim_error("The switch model sw_v27_mux_drv_15_6_load_dspf is missing");
        // The gid ~0u stands for no routing element. Parasitic loading skips such a load, and the
        // dump prints it as "n/a".
        circuit.add_load(VUNE_LOAD(~0u, -1, n, other_model, mode));
    }
}

void DAX_RE_TREE_ANNOTATOR::back_annotate_re_children_with_dspf_loads(const DAX_RE_TREE_NODE* node,
                                                                      const DSPF_NET& net, VUNE_CIRCUIT& circuit)
{
    const int element = static_cast<int>(node->get_dev_element());
    const bool para_for_dangling = dax_re_switch_on(dax_re_key::use_para_mode_for_dangling_routes);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        const int child_element = static_cast<int>(c->get_dev_element());
        // A child is tied to its load by gid. The rest of the loop handles children for which that
        // fails and those already reached in an earlier piece of the wire.
        VUNE_LOAD* load = circuit.find_load_with_gid(c->get_gid());
        if (load == nullptr) {
            const bool routing_child =
                m_route_info != nullptr && m_route_info->get_element_count(static_cast<MOLP_ELEMENT>(child_element)) > 0;
            // Some loads carry gid 0 instead of the child's own gid. That load is accepted for
            // elements 282, 283, 284 and 1530 with a child that is no routing element, for 285
            // with any child, and for 282 feeding 282.
            if (((element == 282 || element == 283 || element == 284 || element == 1530) && !routing_child) ||
                element == 285 || (element == 282 && child_element == 282))
                load = circuit.find_load_with_gid(0);
        }
        // This child got its delay in an earlier piece, so it must not turn up on this one. Load
        // index -1 keeps it out of the measurement, and its waveform and delays stay as they were.
        if (data.internal_buffer_delay_exists()) {
            if (load != nullptr) dax_re_sim_error("load_to_use == nullptr");
            data.set_load_idx(-1);
            continue;
        }
        // The child's own load lies on this piece, so the child is finished with this simulation.
        // simulate_vune_delay reads the flag to decide whether to go on behind a buffer.
        if (load != nullptr) {
            data.set_internal_buffer_delay_exists();
        } else if (net.get_num_internal_loads() == 0) {
            // A child without a routing gid cannot be matched to a load, so it is left unmeasured
            // instead of being reported as a mismatch.
            if (c->get_gid() == ~0u) {
                data.set_load_idx(-1);
                continue;
            }
            // For these element pairs a missing load is expected in the two families and gives a
            // warning. Any other child without a load is an error. The 1 or 2 passed in place of a
            // line number tells the two pairs apart.
            if (dax_re_sim_is_kz_hack_family(m_family) &&
                ((element == 310 && child_element != 279) || (element == 281 && child_element == 285))) {
                gen_hack_warning(DAX_RE_SIM_SOURCE, element == 310 ? 1 : 2, "the timing team", 368262,
                                 "Need mechanism to track expectation that an RE delay tree child does not have a "
                                 "MOLP-matched DSPF load");
                continue;
            }
            dax_debug_printf("Error while processing wire %s (%u)", get_re_name(node).c_str(), node->get_gid());
            dax_re_sim_error("Mismatch between RE delay tree and loading info. Couldn't find load " + get_re_name(c) +
                             " on " + get_re_name(node));
        } else {
            if (circuit.get_num_loads() == 0) dax_re_sim_error("load_to_use");
            // The child lies behind an internal buffer, so the buffer's load stands in for it. Its
            // flag stays unset on purpose: that tells simulate_vune_delay to continue from the
            // waveform measured here. Several children can share this load.
            for (VUNE_LOAD& l : circuit.get_loads()) {
                if (l.get_dspf_load_index() != -1) continue;
                // Without a wrapper to ask, any unmatched load with a real gid counts as a buffer.
                // That rules out the loads added for other drivers, whose gid is ~0u.
                const bool buffer = m_dspf_wrapper != nullptr ? m_dspf_wrapper->is_internal_buffer_gid(l.get_gid())
                                                              : l.get_gid() != ~0u;
                if (buffer) {
                    load = &l;
                    break;
                }
            }
            if (load == nullptr) dax_re_sim_error("load_to_use");
        }
        // A load used by the tree is ON. With the switch for dangling routes, a child that is no
        // destination and has no children gets PARA instead.
        load->set_mode(para_for_dangling && !c->is_destination() && c->get_first_child() == nullptr
                           ? VUNE_DRIVER_MODE_PARA
                           : VUNE_DRIVER_MODE_ON);
        // The index is the distance from the start of the load list, so a pointer to the third
        // load gives 2. It stays right only while loads are neither added nor reordered before the
        // delays are recorded.
        data.set_load_idx(static_cast<std::int32_t>(load - circuit.get_loads().data()));
        // Hands the driver type on to the next hop: when the child is simulated as a node,
        // load_basic_dspf_loading_info looks for a driver with this model on its net.
        data.set_driver_switch_model_id(load->get_switch_model());
        // Element 280 needs its type worked out from both the child and the node. Outside the
        // m_mz_family case the result replaces the load's model in this circuit, so it affects
        // this simulation as well.
        if (child_element == 280) {
            if (!m_mz_family)
                load->set_switch_model(propagate_korvel_wm_driver_type(c, node));
            else if (c->get_first_child() != nullptr)
                propagate_wm_driver_type(c, node);
        }
    }
}

void DAX_RE_TREE_ANNOTATOR::enable_parasitic_loading(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit,
                                                     const DSPF_NET& net, DAX_RE_DELAY_SINK& sink)
{
    // The sink may have no configuration data for the node. The load modes are then left as the
    // matching set them.
    DAX_PARASITIC_INFO* info = sink.get_parasitic_info(node, &circuit, &net);
    if (info == nullptr) return;
    if (node == nullptr) dax_re_sim_error("node != 0");
    const bool disabled = dax_re_switch_on(dax_re_key::disable_parasitic_loading);
    const int element = static_cast<int>(node->get_dev_element());
    for (VUNE_LOAD& load : circuit.get_loads()) {
        // Loads without a gid have no bit to look up, and get_load_sram_indices is given an index
        // into the matched loads, which unmatched ones lack.
        if (load.get_gid() == ~0u || load.get_dspf_load_index() < 0) continue;
        auto [first, second] = net.get_load_sram_indices(load.get_dspf_load_index());
        // After this, 0 means there is no such bit, and negative indices count as 0 too.
        first = std::max(first, 0);
        second = std::max(second, 0);
        const bool bit1 = first > 0 && info->test_sram_bit(load.get_gid(), first);
        const bool bit2 = second > 0 && info->test_sram_bit(load.get_gid(), second);
        // If a first bit exists and is not set, the load keeps its mode whatever the second bit
        // says. With bits 12 and 40, both set means the load is driven, while 12 alone makes it
        // PARA. Without a first bit, the second decides alone.
        if (first != 0 && !bit1) continue;
        if (bit2) {
            // The configuration says that this wire drives the load, so the tree should have
            // switched it ON already. Otherwise tree and configuration disagree, which is an error
            // unless the check is disabled or the node is element 279 or 43.
            if (disabled || load.get_mode() == VUNE_DRIVER_MODE_ON || element == 279 || element == 43) continue;
            // A copy of part of a net lacks the design's other fan-outs of
            // the wire: a load the chip's configuration drives from it is
            // driven, and loads the wire as in the design.
            if (sink.is_partial_tree()) {
                load.set_mode(VUNE_DRIVER_MODE_ON);
                continue;
            }
            int x1 = -1, y1 = -1, z1 = -1, i1 = -1, x2 = -1, y2 = -1, z2 = -1, i2 = -1;
            dax_get_gid_location(m_die_info, node->get_gid(), x1, y1, z1, i1);
            dax_get_gid_location(m_die_info, load.get_gid(), x2, y2, z2, i2);
            const int load_element =
                m_route_info != nullptr && molp_is_router_id(load.get_gid())
                    ? static_cast<int>(m_route_info->get_dev_element_from_gid(load.get_gid()))
                    : -1;
            char text[768];
            std::snprintf(text, sizeof text,
                          "CRAM bit setting discrepancy for %s:X%dY%dZ%dI%d --> %s:X%dY%dZ%dI%d (1st CRAM bits: %d, "
                          "2nd CRAM bits: %d)\n",
                          dax_re_sim_element_name(element).c_str(), x1, y1, z1, i1,
                          dax_re_sim_element_name(load_element).c_str(), x2, y2, z2, i2, first, second);
            dax_re_sim_error(text);
        } else if (bit1 && !disabled) {
            // The first switch is on and the second is not, so the load is attached without being
            // driven through. This replaces the earlier mode, even ON.
            load.set_mode(VUNE_DRIVER_MODE_PARA);
        }
    }
}

void DAX_RE_TREE_ANNOTATOR::add_measuring_points_to_vune_circuit(const DAX_RE_TREE_NODE* node,
                                                                 VUNE_TRANSITION transition, VUNE_CIRCUIT& circuit,
                                                                 DAX_RE_PROPAGATED_DATA& driver_data)
{
    // The transition is that of the output, so it selects which waveform of a child receives the
    // result. Old points have to go first, since the indices given out below count from 0.
    circuit.clear_measuring_points();
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        // The value -2 means left out on purpose, and later loops skip it. It differs from -1,
        // which is reported as an error.
        if (data.get_load_idx() == -1) {
            data.set_measurement_idx(-2);
            continue;
        }
        if (transition != VUNE_TRANSITION_RISING && transition != VUNE_TRANSITION_FALLING)
            dax_re_sim_error("transition must be either VUNE_TRANSITION_RISING or VUNE_TRANSITION_FALLING");
        // The circuit gets a pointer to the child's own waveform, so the simulation writes
        // straight into the child's data. Clearing it first drops the samples of an earlier run.
        VUNE_WAVEFORM& waveform = data.get_waveform(transition);
        waveform.clear();
        // The index is the position the next point will take. With three children of which the
        // second has no load, they get 0, -2 and 1, and the driver gets 2.
        data.set_measurement_idx(circuit.get_num_measuring_points());
        circuit.add_measuring_point(circuit.get_load(data.get_load_idx()).get_circuit_node(), &waveform, true);
    }
    // Type -1 means a simulation without a driver, which has no driver output to measure. The
    // driver's point comes after those of the children.
    if (circuit.get_driver_type() != -1) {
        driver_data.set_measurement_idx(circuit.get_num_measuring_points());
        circuit.add_measuring_point(circuit.get_driver_circuit_node(), &driver_data.get_waveform(transition), false);
    }
}

namespace {

// The measured delay of a point, checked.
double dax_re_sim_measured(const VUNE_CIRCUIT& circuit, int index)
{
    // An index of -1 means that no measuring point was assigned. The marker -2 must be filtered
    // out by the caller, as it would fail the range check below.
    if (index == -1) dax_re_sim_error("measure_idx != DAX_ILLEGAL_MEASUREMENT_INDEX");
    if (index < 0 || index >= circuit.get_num_measuring_points())
        dax_re_sim_error("measure_idx < vune_circuit.get_num_measuring_points()");
    return circuit.get_measure_delay(index);
}


void dax_re_sim_check_input_transition(const VUNE_WAVEFORM& waveform, VUNE_TRANSITION transition)
{
    // The engine is told the transition separately from the waveform. A rising waveform in a
    // falling run would give delays for the wrong edge, so the two are compared first.
    if (waveform.get_transition() != transition)
        dax_re_sim_error(std::string("Wrong input transition: ") +
                         (waveform.get_transition() == VUNE_TRANSITION_RISING    ? "VUNE_TRANSITION_RISING"
                          : waveform.get_transition() == VUNE_TRANSITION_FALLING ? "VUNE_TRANSITION_FALLING"
                                                                                 : "VUNE_TRANSITION_NONE"));
}

} // namespace

void dax_re_set_transition_delay(DAX_RE_DELAYS& delays, VUNE_TRANSITION transition, double delay)
{
    const float d = static_cast<float>(delay);
    // A simulation gives one delay per transition, so max and min start out equal; the corner
    // scaling separates them later. Any transition other than rising is stored as fall.
    if (transition == VUNE_TRANSITION_RISING) {
        delays.m_max_rise = d;
        delays.m_min_rise = d;
    } else {
        delays.m_max_fall = d;
        delays.m_min_fall = d;
    }
}

double DAX_RE_TREE_ANNOTATOR::simulate_vune_circuit_and_record_delays(
    const DAX_RE_TREE_NODE* node, VUNE_TRANSITION transition, KRB_UNATENESS_ENUM, VUNE_CIRCUIT& circuit,
    const VUNE_WAVEFORM& waveform, DAX_RE_PROPAGATED_DATA& driver_data, std::vector<DAX_RE_DELAYS>& delays,
    DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    // Runs a single transition. The measuring points must already be in the circuit for the
    // matching output transition, because this method does not place them.
    circuit.set_supply(m_vdd);
    dax_re_sim_check_input_transition(waveform, transition);
    m_vune_engine->build_circuit_netlist(circuit, transition);
    m_vune_engine->simulate(dax_re_switch_float(dax_re_key::end_sim_voltage_frac), circuit, waveform,
                            &record.m_vune_stats, -1.0);
    return record_vune_delays(node, transition, circuit, driver_data, delays);
}

double DAX_RE_TREE_ANNOTATOR::record_vune_delays(const DAX_RE_TREE_NODE* node, VUNE_TRANSITION transition,
                                                 VUNE_CIRCUIT& circuit, DAX_RE_PROPAGATED_DATA& driver_data,
                                                 std::vector<DAX_RE_DELAYS>& delays)
{
    double result = 0.0;
    if (node->get_first_child() != nullptr) {
        std::size_t i = 0;
        for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling(), ++i) {
            // The vector is indexed by child position, and skipped children keep a zero entry, so
            // its size ends up as the number of children. The falling run finds the entries of the
            // rising run and fills in their other half.
            if (delays.size() <= i) delays.resize(i + 1, DAX_RE_DELAYS(0, 0, 0, 0));
            DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
            const int index = data.get_measurement_idx();
            if (index == -1) dax_re_sim_error("measure_idx != DAX_ILLEGAL_MEASUREMENT_INDEX");
            if (index == -2) continue;
            const double delay = dax_re_sim_measured(circuit, index);
            dax_re_set_transition_delay(delays[i], transition, delay);
            // The delay is also kept in the load, where dump_loading_info reads it. Children that
            // share a load overwrite each other's value with the same measurement.
            VUNE_LOAD& load = circuit.get_load(data.get_load_idx());
            if (transition == VUNE_TRANSITION_RISING)
                load.set_rise_delay(delay);
            else
                load.set_fall_delay(delay);
            // The result starts at 0, so the returned maximum is not negative even if all measured
            // delays are.
            result = std::max(result, delay);
        }
    } else {
        // A node without children has one measuring point, that of the driver, so point 0 is its
        // delay.
        if (delays.empty()) delays.resize(1, DAX_RE_DELAYS(0, 0, 0, 0));
        const double delay = dax_re_sim_measured(circuit, 0);
        dax_re_set_transition_delay(delays[0], transition, delay);
        result = std::max(0.0, delay);
    }
    if (circuit.get_driver_type() != -1)
        dax_re_set_transition_delay(driver_data.get_delays(), transition,
                             dax_re_sim_measured(circuit, driver_data.get_measurement_idx()));
    // The capacitance is stored under the transition of the input, and
    // send_vune_delay_to_transient_node later reads it for the detailed timing arcs.
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    if (transition == VUNE_TRANSITION_RISING)
        data.set_output_rise_capacitance(static_cast<float>(circuit.get_output_capacitance()));
    else
        data.set_output_fall_capacitance(static_cast<float>(circuit.get_output_capacitance()));
    return result;
}

void DAX_RE_TREE_ANNOTATOR::simulate_both_transitions_and_record_delays(const DAX_RE_TREE_NODE* node,
                                                                        VUNE_CIRCUIT& circuit, double& rise,
                                                                        double& fall,
                                                                        DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    // If the driver delay is already accounted for, the wire is driven directly by the node's
    // waveform. The unateness is read after this, so that it belongs to the driver type actually
    // simulated.
    if (dax_re_switch_on(dax_re_key::exclude_vune_dspf_driver) || data.includes_driver_delay()) circuit.set_driver_type(-1);
    const bool inverting = m_vune_engine->get_driver_unateness(circuit.get_driver_type()) != 0;
    DAX_RE_PROPAGATED_DATA driver_data;
    std::vector<DAX_RE_DELAYS> delays;

    // The rising input runs on a copy of the circuit, the falling one on the
    // circuit itself: the engine steps the two together. Neither run reads
    // what the other writes (each records into the waveforms of its own
    // output transition), so both measure what they would one after the
    // other, and the circuit is left as the falling run leaves it, with the
    // loads' rising delays as well.
    const VUNE_WAVEFORM& rise_input = *data.get_rise_waveform();
    const VUNE_WAVEFORM& fall_input = *data.get_fall_waveform();
    dax_re_sim_check_input_transition(rise_input, VUNE_TRANSITION_RISING);
    dax_re_sim_check_input_transition(fall_input, VUNE_TRANSITION_FALLING);
    circuit.set_supply(m_vdd);
    // An inverting driver turns the rising input into a falling output, so the rising run then
    // measures into the children's fall waveforms, and the falling run into the rise ones. The
    // points for the rising run are placed first and go along with the copy; the second call
    // replaces them in the circuit itself. Both calls give the children the same indices, so one
    // index per child serves both runs.
    add_measuring_points_to_vune_circuit(node, inverting ? VUNE_TRANSITION_FALLING : VUNE_TRANSITION_RISING, circuit,
                                         driver_data);
    // Thread-local, so that its storage is reused from node to node. The assignment replaces the
    // contents of the previous node.
    thread_local VUNE_CIRCUIT rising(nullptr);
    rising = circuit;
    add_measuring_points_to_vune_circuit(node, inverting ? VUNE_TRANSITION_RISING : VUNE_TRANSITION_FALLING, circuit,
                                         driver_data);
    m_vune_engine->build_circuit_netlist(rising, VUNE_TRANSITION_RISING);
    m_vune_engine->build_circuit_netlist(circuit, VUNE_TRANSITION_FALLING);
    bool finished[2];
    m_vune_engine->simulate_pair(dax_re_switch_float(dax_re_key::end_sim_voltage_frac), rising, rise_input, circuit,
                                 fall_input, &record.m_vune_stats, -1.0, finished);
    // Recording the rising run sets the delays in the loads of the copy, which is why they are
    // carried over to the circuit afterwards.
    rise = record_vune_delays(node, VUNE_TRANSITION_RISING, rising, driver_data, delays);
    for (int i = 0; i < circuit.get_num_loads(); ++i)
        circuit.get_load(i).set_rise_delay(rising.get_load(i).get_rise_delay());
    fall = record_vune_delays(node, VUNE_TRANSITION_FALLING, circuit, driver_data, delays);
    // The delays were filed under the transition of the input, but an inverting driver ends in the
    // opposite one. Driver and load delays are inverted alike, because
    // send_vune_delay_to_transient_node compares their unateness before it subtracts one from the
    // other.
    if (inverting) {
        driver_data.invert_unateness_at_dst();
        for (DAX_RE_DELAYS& d : delays) d.invert_unateness_at_dst();
    }

    // Counts skipped children too, in step with the positions record_vune_delays used. Advancing
    // it just for measured children would hand a child the delay of another.
    int child_index = 0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling(), ++child_index) {
        if (c->get_transient_data().get_measurement_idx() == -2) continue;
        if (static_cast<int>(delays.size()) <= child_index) dax_re_sim_error("(int)delay_vec.size() > child_index");
        send_vune_delay_to_transient_node(circuit, c, node, driver_data, delays[static_cast<std::size_t>(child_index)]);
    }
    if (node->get_first_child() != nullptr) {
        if (static_cast<int>(delays.size()) != child_index) dax_re_sim_error("(int)delay_vec.size() == child_index");
    } else {
        if (delays.size() != 1) dax_re_sim_error("delay_vec.size() == 1");
        // Without children the delay goes to the node itself. The null parent tells the called
        // method to apply fewer scaling steps to the driver part.
        send_vune_delay_to_transient_node(circuit, node, nullptr, driver_data, delays[0]);
    }

    // By now the loop above has changed the entries: the driver's share has been subtracted, so
    // the maximum recorded is that of the wire part.
    for (const DAX_RE_DELAYS& d : delays)
        record.m_max_delay = std::max({record.m_max_delay, d.m_max_rise, d.m_max_fall});
    // Must come before the split step below, which overwrites the node's waveforms with the
    // driver's output. The record is meant to hold the slew of the input.
    const ROZ_SLEW slew = data.derive_slew(m_vdd, m_mz_family);
    record.m_input_slope = std::max(slew.get_max_rise(), slew.get_max_fall());
    // A node without children is recorded with a fan-out of 1.
    record.m_fanout = std::max(1, static_cast<int>(node->get_num_children()));
    record.m_num_para_loads = static_cast<int>(std::count_if(
        circuit.get_loads().begin(), circuit.get_loads().end(),
        [](const VUNE_LOAD& l) { return l.get_mode() == VUNE_DRIVER_MODE_PARA; }));

    // Prepares the second of the split runs: what was measured at the driver's output becomes the
    // node's input, so the next run covers the wire alone.
    if (dax_re_switch_on(dax_re_key::split_driver_load_simulations) && !data.includes_driver_delay()) {
        data.copy_rise_fall_waveforms(driver_data);
        dump_gnuplot_waveforms(m_route_info, *node, "driver", node->get_re_hop_index());
        if (dax_re_switch_on(dax_re_key::linearize_vune_driver_waveforms)) {
            const bool exponential = dax_re_switch_on(dax_re_key::exponential_waveforms);
            data.get_rise_waveform()->linearize_waveform(m_vdd, exponential, VUNE_WAVEFORM::s_default_low_limit,
                                                         VUNE_WAVEFORM::s_default_high_limit);
            data.get_fall_waveform()->linearize_waveform(m_vdd, exponential, VUNE_WAVEFORM::s_default_low_limit,
                                                         VUNE_WAVEFORM::s_default_high_limit);
            dump_gnuplot_waveforms(m_route_info, *node, "driver.lin", node->get_re_hop_index());
        }
    }
    // Undoes the -1 set for a run without the driver. The next run and the loading dump then see
    // the real driver type again.
    circuit.set_driver_type(circuit.get_initial_driver_type());
}

void DAX_RE_TREE_ANNOTATOR::send_vune_delay_to_transient_node(const VUNE_CIRCUIT& circuit,
                                                              const DAX_RE_TREE_NODE* child,
                                                              const DAX_RE_TREE_NODE* parent,
                                                              const DAX_RE_PROPAGATED_DATA& driver_data,
                                                              DAX_RE_DELAYS& load_delays)
{
    // A copy, because it is scaled below and the same driver data is used again for the node's
    // other children.
    DAX_RE_DELAYS driver = driver_data.get_delays();
    const bool equal = load_delays.m_unateness == driver.m_unateness;
    // The measured delay runs from the input to the load, so taking off the driver's delay leaves
    // the wire. With 120 ps at the load and 80 ps at the driver, both rising, 40 ps remain.
    if (equal) {
        load_delays.m_max_rise = dax_re_add(load_delays.m_max_rise, -driver.m_max_rise);
        load_delays.m_max_fall = dax_re_add(load_delays.m_max_fall, -driver.m_max_fall);
        load_delays.m_min_rise = dax_re_add(load_delays.m_min_rise, -driver.m_min_rise);
        load_delays.m_min_fall = dax_re_add(load_delays.m_min_fall, -driver.m_min_fall);
    } else {
        // With different unateness, a rise at the load belongs to a fall at the driver, so
        // opposite edges are paired. A load max rise of 120 ps and a driver max fall of 70 ps
        // leave 50 ps.
        const DAX_RE_DELAYS l = load_delays;
        load_delays.m_max_rise = dax_re_add(l.m_max_rise, -driver.m_max_fall);
        load_delays.m_max_fall = dax_re_add(l.m_max_fall, -driver.m_max_rise);
        load_delays.m_min_rise = dax_re_add(l.m_min_rise, -driver.m_min_fall);
        load_delays.m_min_fall = dax_re_add(l.m_min_fall, -driver.m_min_rise);
    }
    // What is left describes the wire relative to the driver's output: 0 if the edge keeps its
    // direction between the two, 1 if it turns.
    load_delays.m_unateness = equal ? 0 : 1;

    DAX_RE_PROPAGATED_DATA& child_data = child->get_transient_data();
    const short initial = circuit.get_initial_driver_type();
    if (m_detailed_timing) {
        // Without a parent the child is itself the simulated node, so the input slew and the
        // capacitances come from it.
        const DAX_RE_TREE_NODE* owner = parent != nullptr ? parent : child;
        const ROZ_SLEW source = owner->get_transient_data().derive_slew(m_vdd, m_mz_family);
        const ROZ_SLEW driver_out = driver_data.derive_slew(m_vdd, m_mz_family);
        const float rise_cap = owner->get_transient_data().get_output_rise_capacitance() * 1e12f;
        const float fall_cap = owner->get_transient_data().get_output_fall_capacitance() * 1e12f;
        // The driver's output slew counts as known only if all its values are set. If not, no
        // driver arc is written and the wire arc starts from the input slew instead.
        bool driver_out_set = true;
        for (float v : driver_out.m_values) driver_out_set = driver_out_set && v != ROZ_UNSET_FLOAT;
        if (driver_out_set && circuit.get_driver_type() != -1)
            driver.set_detailed_arc("VUNED", m_vune_engine->get_switch_model_name(circuit.get_driver_type()).c_str(),
                                    source, driver_out, rise_cap, fall_cap);
        const int load_index = child_data.get_load_idx();
        const std::string load_name =
            load_index >= 0 && load_index < circuit.get_num_loads()
                ? m_vune_engine->get_switch_model_name(circuit.get_load(load_index).get_switch_model())
                : std::string("none");
        load_delays.set_detailed_arc("VUNEL", load_name.c_str(), driver_out_set ? driver_out : source,
                                     child_data.derive_slew(m_vdd, m_mz_family), rise_cap, fall_cap);
    }
    if (parent != nullptr) {
        scale_driver_delay(driver, parent, initial);
        // The first of the split runs adds just the driver part. The wire part worked out above is
        // dropped here, as the second run measures it from the driver's real output.
        if (dax_re_switch_on(dax_re_key::split_driver_load_simulations) &&
            !parent->get_transient_data().includes_driver_delay()) {
            child_data.append_delays(driver);
            return;
        }
    } else {
        // Without a parent the driver part gets correlation and min scaling but no end-of-line,
        // DIR or wire-type factor.
        apply_vune_correlation_scaling(driver, initial);
        scale_min_delays(child->get_dev_element(), driver);
    }
    // The factors depend on the wire being simulated, which is the parent, and not on the child
    // that receives the delay.
    const DEV_ELEMENT_ENUM element = parent != nullptr ? parent->get_dev_element() : child->get_dev_element();
    apply_vune_correlation_scaling(load_delays, initial);
    scale_min_delays(element, load_delays);
    scale_delay_by_wire_type(load_delays, element);
    // The driver part is appended before the wire part, in the order the signal passes them.
    child_data.append_delays(driver);
    child_data.append_delays(load_delays);
}

void DAX_RE_TREE_ANNOTATOR::dump_loading_info(std::ostream& out, double rise, double fall, const VUNE_CIRCUIT& circuit,
                                              const std::shared_ptr<DSPF_WRAPPER>& wrapper,
                                              const MOLP_ROUTE_INFO* route_info, const MOLP_DIE_INFO* die_info)
{
    const VUNE_ENGINE* engine = circuit.get_engine();
    // Internal buffers are tested first, since their names come from the wrapper and not from the
    // route information. A gid that neither knows is printed as a number.
    const auto name_of = [&](std::uint32_t gid) -> std::string {
        if (wrapper != nullptr && wrapper->is_internal_buffer_gid(gid))
            return wrapper->get_internal_buffer_string_representation(gid);
        return route_info != nullptr && molp_is_router_id(gid) ? route_info->get_name(gid) : std::to_string(gid);
    };
    const auto position = [&](std::uint32_t gid) {
        int x = -1, y = -1, z = -1, index = -1;
        dax_get_gid_location(die_info, gid, x, y, z, index);
        return "\t(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ", " +
               std::to_string(index) + ")";
    };
    const auto model_name = [&](short model) {
        return engine != nullptr && model >= 0 ? engine->get_switch_model_name(model) : std::string("none");
    };
    // Held until the end, so that the driver line, its load lines and the closing blank line of
    // one wire stay together when several threads write.
    std::lock_guard<std::mutex> lock(dax_re_sim_loading_dump_mutex());
    const std::uint32_t driver = circuit.get_driver_gid();
    out << "D\t" << driver << " (" << name_of(driver) << ")\t" << model_name(circuit.get_driver_type()) << '\t'
        << circuit.get_driver_circuit_node();
    if (molp_is_router_id(driver) && !(wrapper != nullptr && wrapper->is_internal_buffer_gid(driver)))
        out << position(driver);
    out << "\t{" << dax_re_sim_ps(rise) << ", " << dax_re_sim_ps(fall) << "}\n";
    for (const VUNE_LOAD& load : circuit.get_loads()) {
        // A load without a switch model has no effect to report and is left out.
        if (load.get_switch_model() < 0) continue;
        const std::uint32_t gid = load.get_gid();
        out << "L\t";
        // ~0u marks the loads that stand for other possible drivers of the wire, and 0 a load
        // whose fan-out has no gid of its own. Any other gid has to be a routing element or an
        // internal buffer.
        if (gid == ~0u)
            out << "n/a ";
        else if (gid == 0)
            out << gid << " (ambiguous)";
        else if (!molp_is_router_id(gid) && !(wrapper != nullptr && wrapper->is_internal_buffer_gid(gid)))
            dax_re_sim_error("Should not be dumping loading information for placer gids");
        else
            out << gid << " (" << name_of(gid) << ")";
        out << '\t' << model_name(load.get_switch_model()) << '\t' << dax_re_sim_mode_name(load.get_mode()) << '\t'
            << load.get_circuit_node();
        if (molp_is_router_id(gid) && gid != ~0u && !(wrapper != nullptr && wrapper->is_internal_buffer_gid(gid)))
            out << position(gid);
        // Delays are printed for loads that are ON. The others take part as capacitance and are
        // not the end of a path through the tree.
        if (load.get_mode() == VUNE_DRIVER_MODE_ON)
            out << "\t{" << dax_re_sim_ps(load.get_rise_delay()) << ", " << dax_re_sim_ps(load.get_fall_delay()) << "}";
        out << '\n';
    }
    out << '\n';
}

// ---- switches read per routing element ---------------------------------------------

namespace {

// One struct holds all three kinds as a double, which represents a 32-bit integer exactly. The key
// is kept as a bare pointer, so the name must outlive the thread's copies.
struct DAX_RE_SWITCH_COPY {
    const char* key;
    int kind; // 0 on/off, 1 integer, 2 floating point
    double default_value;
    double value;
};

// Set when this thread's copies are gone (at thread or process exit); a
// switch read after that, by a destructor, is read from the configuration.
thread_local bool dax_re_switch_copies_gone = false;

struct DAX_RE_SWITCH_COPIES {
    std::vector<DAX_RE_SWITCH_COPY> copies;
    // Starts at a value that a real generation is not expected to have, so the first use fills in
    // the current one.
    unsigned long long generation = ~0ull;
    ~DAX_RE_SWITCH_COPIES() { dax_re_switch_copies_gone = true; }
};

// The calling thread's copies; dropped when the configuration's generation
// moves on.
std::vector<DAX_RE_SWITCH_COPY>& dax_re_switch_copies()
{
    thread_local DAX_RE_SWITCH_COPIES mine;
    const unsigned long long now = cfg_generation();
    // Checked on every read. After a configuration change all copies are dropped together, and
    // each switch is read again when next asked for.
    if (now != mine.generation) {
        mine.copies.clear();
        mine.generation = now;
    }
    return mine.copies;
}

template <class READ>
double dax_re_switch_copy(const char* key, int kind, double default_value, READ read)
{
    // The flag is a plain bool without a destructor, so it can still be read after the vector has
    // been destroyed at thread exit.
    if (dax_re_switch_copies_gone) return read();
    std::vector<DAX_RE_SWITCH_COPY>& copies = dax_re_switch_copies();
    // Keys are compared by address, not by text; the same name at another address merely gets its
    // own entry. The default is part of the match, because a switch that is not configured takes
    // its value from it.
    for (const DAX_RE_SWITCH_COPY& c : copies)
        if (c.key == key && c.kind == kind && c.default_value == default_value) return c.value;
    const double value = read();
    copies.push_back({key, kind, default_value, value});
    return value;
}

} // namespace

bool dax_re_switch_on(const dax_re_key::BOOL_KEY& key)
{
    // A switch can take its default from another switch, which is resolved first and may itself
    // have one, so these links must not form a circle. The inner call is finished before the list
    // of copies is searched, so its push_back cannot disturb that search.
    const bool default_value = key.default_from != nullptr ? dax_re_switch_on(*key.default_from) : key.default_value;
    return dax_re_switch_copy(key.name, 0, default_value ? 1.0 : 0.0,
                              [&] { return cfg_is_on(key.name, default_value) ? 1.0 : 0.0; }) != 0.0;
}

int dax_re_switch_int(const dax_re_key::INT_KEY& key)
{
    // The value passes through a double on its way into and out of the copy, which loses nothing
    // for a 32-bit int.
    return static_cast<int>(dax_re_switch_copy(key.name, 1, key.default_value, [&] {
        return static_cast<double>(cfg_get_int_value(key.name, key.default_value));
    }));
}

double dax_re_switch_float(const dax_re_key::FLOAT_KEY& key)
{
    return dax_re_switch_copy(key.name, 2, key.default_value,
                              [&] { return cfg_get_float_value(key.name, key.default_value); });
}

std::string dax_re_switch_value(const dax_re_key::STRING_KEY& key)
{
    // Strings do not fit the numeric copies, so each call goes to the configuration.
    return cfg_get_value(key.name, key.default_value);
}
