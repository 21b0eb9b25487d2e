// Interconnect evaluation of a routing element's wire: the parasitic net is
// reduced to a pi model, the driving switch is evaluated on it, and the
// driver's output waveform is propagated through the RC network to every
// load by a piecewise-linear response.
#include "vlg_dspf/dspf_net.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_json_writer.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_blont/blont_circuit.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"
#include "vrl_vune/vune_nldm_table.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* DAX_RE_BLONT_SOURCE = "vrl/dax/dax_re_tree_annotator_blont";

// Stops the process when a condition the code depends on does not hold. The abort keeps the
// [[noreturn]] promise even if the macro comes back, since returning from such a function is
// undefined behaviour.
[[noreturn]] void dax_re_blont_error(const char* text)
{
    DAX_INTERNAL_ERROR(text, DAX_RE_BLONT_SOURCE);
    std::abort();
}

// The name as a file-name part: letters, digits, '_', '-' and '.' kept,
// others '_'.
std::string dax_re_blont_file_part(const std::string& name)
{
    // The first character of the suffix is dropped. The empty test has to come first, because
    // substr(1) on an empty string throws; an empty suffix becomes "_".
    const std::string suffix = dax_re_wedge_label_suffix(name);
    return suffix.empty() ? std::string("_") : suffix.substr(1);
}

} // namespace

// Fills a circuit that the caller has already cleared with the net's resistors and capacitors.
// capacitors[i] receives the element that stands for node i. Load capacitances are returned per
// node and per transition instead of being put into the elements, because rise and fall differ and
// the caller sets the element values before each transition. The totals cover wire plus loads.
void dax_build_blont_circuit(BLONT_CIRCUIT& blont, std::vector<BLONT_ELEMENT*>& capacitors,
                             std::vector<double>& rise_load_caps, std::vector<double>& fall_load_caps,
                             double& total_rise, double& total_fall, const DAX_RE_TREE_NODE* node,
                             const VUNE_CIRCUIT& circuit, const MOLP_ROUTE_INFO* route_info)
{
    const VUNE_PARASITIC_NET& net = circuit.get_dspf_net();
    // Clamped at zero because a negative count would turn into a huge size in the cast.
    const std::size_t nodes = static_cast<std::size_t>(std::max(net.get_num_nodes(), 0));
    capacitors.assign(nodes, nullptr);
    rise_load_caps.assign(nodes, 0.0);
    fall_load_caps.assign(nodes, 0.0);
    blont.set_input_node(circuit.get_driver_circuit_node());
    for (const VUNE_RC_RECORD& r : net.get_resistors())
        blont.create_resistor(r.node1, r.node2, net.get_resistance(r, circuit.get_temperature()));
    total_rise = 0.0;
    for (const VUNE_RC_RECORD& c : net.get_capacitors()) {
        // Node 0 is the reference side, so exactly one end must be 0. Ends (0, 5) give a capacitor
        // at node 5, while (3, 5) and (0, 0) both stop here.
        if ((c.node1 == 0) == (c.node2 == 0)) dax_re_blont_error("(capacitor.node1 == 0) ^ (capacitor.node2 == 0)");
        const int at = c.node1 == 0 ? c.node2 : c.node1;
        // The cast turns a negative node into a very large number, so this one test rejects both
        // ends of the range.
        if (static_cast<std::size_t>(at) >= nodes) dax_re_blont_error("capacitor node < num_nodes");
        BLONT_ELEMENT* e = blont.create_capacitor(at, c.value);
        // With several records at one node, the first element stays the node's handle, yet each
        // record counts in the total. Records of 2 and 3 at node 4 leave the handle on the 2 and
        // add 5 to the total.
        if (capacitors[static_cast<std::size_t>(at)] == nullptr) capacitors[static_cast<std::size_t>(at)] = e;
        total_rise += c.value;
    }
    // Both transitions start from the same wire capacitance; only the loads below make the two
    // totals differ.
    total_fall = total_rise;
    const VUNE_ENGINE* engine = circuit.get_engine();
    for (const VUNE_LOAD& load : circuit.get_loads()) {
        const int at = load.get_circuit_node();
        if (at < 0 || static_cast<std::size_t>(at) >= nodes) continue;
        const std::size_t i = static_cast<std::size_t>(at);
        // A load on a node without wire capacitance still needs an element, both to carry its
        // input capacitance later and to be measured. It is made with value 0 now, while elements
        // can still be added ahead of finalize_topology.
        if (capacitors[i] == nullptr) capacitors[i] = blont.create_capacitor(at, 0.0);
        double rise = 0.0, fall = 0.0;
        engine->get_input_capacitance_for_vune_driver(load.get_switch_model(), load.get_mode(), rise, fall);
        rise_load_caps[i] += rise;
        fall_load_caps[i] += fall;
        total_rise += rise;
        total_fall += fall;
    }
    // Only loads that belong to children of the node are measured. Several children may share a
    // circuit node, and std::unique drops only adjacent repeats, hence the sort: 7, 3, 7 becomes
    // 3, 7.
    std::vector<int> measured;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const int index = c->get_transient_data().get_load_idx();
        if (index < 0) continue;
        measured.push_back(circuit.get_load(index).get_circuit_node());
    }
    std::sort(measured.begin(), measured.end());
    measured.erase(std::unique(measured.begin(), measured.end()), measured.end());
    for (int at : measured) {
        // dax_propagate_blont_transition later takes these same pointers without a null test, so a
        // child's load without an element has to stop the run here.
        if (at < 0 || static_cast<std::size_t>(at) >= nodes || capacitors[static_cast<std::size_t>(at)] == nullptr)
            dax_re_blont_error("capacitors[load_pos]");
        blont.enable_measurement(capacitors[static_cast<std::size_t>(at)]);
    }
    // Elements and measurements are complete at this point. After it the evaluation changes only
    // capacitor values, which lets one topology serve both transitions.
    blont.finalize_topology();
    if (dax_re_switch_on(dax_re_key::dump_blont_circuits)) dax_dump_blont_circuit_json(node, circuit, route_info);
    if (dax_re_switch_on(dax_re_key::dump_loading_stats)) {
        int on = 0, para = 0;
        for (const VUNE_LOAD& load : circuit.get_loads()) {
            // Each comparison adds 1 when true and 0 when false, so loads in mode OFF are counted
            // in neither number.
            on += load.get_mode() == VUNE_DRIVER_MODE_ON;
            para += load.get_mode() == VUNE_DRIVER_MODE_PARA;
        }
        dax_re_record_loading_pattern(on, para);
        // A net that is a DSPF_NET gives its own index; another kind gives the index of its
        // network, or -1 when it has no network.
        if (const auto* dspf = dynamic_cast<const DSPF_NET*>(&net)) dax_re_record_rc_index(dspf->get_rc_data_index());
        else dax_re_record_rc_index(net.get_network() ? net.get_network()->rc_data_index : -1);
    }
}

// Carries the driver's output from the node to each child for one transition. The node's waveform
// is the input, the circuit gives the response at the child's circuit node, and the delay is the
// time between the two half-level crossings. The capacitor values must already be those of this
// transition, and `loads` must have an entry for each load index.
void dax_propagate_blont_transition(VUNE_TRANSITION transition, BLONT_CIRCUIT& blont,
                                    const std::vector<BLONT_ELEMENT*>& capacitors, const DAX_RE_TREE_NODE* node,
                                    VUNE_CIRCUIT& circuit, double supply, std::vector<DAX_RE_DELAYS>& loads)
{
    if (transition != VUNE_TRANSITION_RISING && transition != VUNE_TRANSITION_FALLING)
        dax_re_blont_error("transition must be either VUNE_TRANSITION_RISING or VUNE_TRANSITION_FALLING");
    // This is a copy, so the conversion leaves the waveform stored in the node as it was.
    VUNE_WAVEFORM input = node->get_transient_data().get_waveform(transition);
    input.convert_waveform_to_blont_pwl(supply);
    const double input_time = input.interpolate_time(0.5, true);
    const int order = dax_re_switch_int(dax_re_key::blont_order);
    // The response is requested up to this level; a fraction of 0.02 gives 0.98.
    const double end = 1.0 - dax_re_switch_float(dax_re_key::end_sim_voltage_frac);
    // Children that leave the net at one circuit node see one response:
    // it is computed for the first of them and copied to the others.
    struct DONE {
        int at;
        const DAX_RE_TREE_NODE* child;
        float delay;
    };
    thread_local std::vector<DONE> done;
    // The list keeps its storage per thread, but entries of an earlier call name nodes and
    // children of another transition or net and would match wrongly.
    done.clear();
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const int index = c->get_transient_data().get_load_idx();
        if (index < 0) continue;
        const int at = circuit.get_load(index).get_circuit_node();
        if (at < 0) continue;
        // A reference into the child's data, so the response is written in place and becomes the
        // child's own waveform.
        VUNE_WAVEFORM& output = c->get_transient_data().get_waveform(transition);
        const auto same = std::find_if(done.begin(), done.end(), [at](const DONE& d) { return d.at == at; });
        if (same != done.end()) {
            output = same->child->get_transient_data().get_waveform(transition);
            // Delays are stored by load index and not by circuit node, so a child that shares a
            // node still needs its own entry filled.
            dax_re_set_transition_delay(loads[static_cast<std::size_t>(index)], transition, same->delay);
            continue;
        }
        blont.get_pwl_response(capacitors[static_cast<std::size_t>(at)], order, input, output, end);
        // An empty response has no crossing from which a delay could be taken.
        if (output.empty()) dax_re_blont_error("!output->empty()");
        // Taken before the output is converted back, while input and output are both in
        // piecewise-linear form. An input crossing at 20 ps and an output crossing at 32 ps give
        // 12 ps.
        const float delay = static_cast<float>(output.interpolate_time(0.5, true) - input_time);
        dax_re_set_transition_delay(loads[static_cast<std::size_t>(index)], transition, delay);
        output.convert_blont_pwl_to_waveform(transition, supply);
        // Recorded only after the conversion, because later children at this node copy the
        // finished waveform from this child.
        done.push_back({at, c, delay});
    }
}

// Writes the net, its input node and the loads as one JSON object to a file of its own. The file
// is named after the routing element, or after its gid number when there is no route info.
void dax_dump_blont_circuit_json(const DAX_RE_TREE_NODE* node, const VUNE_CIRCUIT& circuit,
                                 const MOLP_ROUTE_INFO* route_info)
{
    if (!molp_is_router_id(node->get_gid())) dax_re_blont_error("molp_is_router_id(node->get_gid())");
    const std::string name = route_info != nullptr ? route_info->get_name(node->get_gid()) : std::to_string(node->get_gid());
    json::Object object;
    object["input_node"] = json::Number(circuit.get_driver_circuit_node());
    circuit.get_dspf_net().dump_json(object);
    json::Array loads;
    const VUNE_ENGINE* engine = circuit.get_engine();
    for (const VUNE_LOAD& load : circuit.get_loads()) {
        json::Object entry;
        entry["node"] = json::Number(load.get_circuit_node());
        const std::pair<const char*, VUNE_DRIVER_MODE> modes[] = {
            {"OFF", VUNE_DRIVER_MODE_OFF}, {"PARA", VUNE_DRIVER_MODE_PARA}, {"ON", VUNE_DRIVER_MODE_ON}};
        // The input capacitance is written for all three modes, each as a rise and fall pair, and
        // not just for the mode the load is in.
        for (const auto& [key, mode] : modes) {
            double a = 0.0, b = 0.0;
            engine->get_input_capacitance_for_vune_driver(load.get_switch_model(), mode, a, b);
            json::Array pair;
            pair.Insert(json::Number(a));
            pair.Insert(json::Number(b));
            entry[key] = pair;
        }
        loads.Insert(entry);
    }
    object["loads"] = loads;

    std::ostringstream text;
    // Seventeen significant digits are enough for a double to be read back unchanged.
    text.precision(17);
    {
        // The inner block ends the writer's life before the newline is added and the text is
        // taken.
        JSON_WRITER writer(text);
        writer.write_vover(json::UnknownElement(object));
    }
    text << '\n';
    std::FILE* file = dax_re_open_dump_file("dspf_circuit_" + dax_re_blont_file_part(name) + ".json", false);
    // A dump that cannot be opened is reported and dropped; the timing evaluation goes on.
    if (file == nullptr) {
        dax_debug_printf("Could not write the circuit of %s", name.c_str());
        return;
    }
    const std::string s = text.str();
    std::fwrite(s.data(), 1, s.size(), file);
    std::fclose(file);
}

// Times one routing element from its input to its children. For each transition the load
// capacitances go into the circuit, the circuit is reduced to a pi model, the driver is evaluated
// on that, and its waveform is propagated to the loads. After both transitions the delays are
// scaled and appended to the children. The circuit is built once and shared by the two passes.
void DAX_RE_TREE_ANNOTATOR::evaluate_blont_delay(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit,
                                                 DAX_RE_ANNOTATION_PROFILER_STATS& record, bool skip_driver)
{
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    // Read ahead of the loop, which writes the driver's output into the waveforms of this same
    // data.
    const ROZ_SLEW input_slew = data.derive_exponential_slew(m_vdd, m_mz_family);
    // The circuit and the per-node lists keep their storage from one
    // element to the next.
    thread_local BLONT_CIRCUIT blont;
    blont.clear();
    // Wires of one shape with the same loads and input repeat their
    // responses; the circuit of the thread keeps them.
    blont.set_response_reuse(dax_re_switch_on(dax_re_key::reuse_blont_responses));
    thread_local std::vector<BLONT_ELEMENT*> capacitors;
    thread_local std::vector<double> rise_caps, fall_caps, net_caps;
    double total_rise = 0.0, total_fall = 0.0;
    dax_build_blont_circuit(blont, capacitors, rise_caps, fall_caps, total_rise, total_fall, node, circuit,
                            m_route_info);
    circuit.set_supply(m_vdd);
    DAX_RE_DELAYS driver(0, 0, 0, 0, KRB_POS_UNATE);
    ROZ_SLEW driver_slew;
    thread_local std::vector<DAX_RE_DELAYS> loads;
    // One zeroed entry per load, indexed by load index; loads that belong to no child stay at
    // zero.
    loads.assign(static_cast<std::size_t>(circuit.get_num_loads()), DAX_RE_DELAYS(0, 0, 0, 0));
    const bool use_cache = dax_re_switch_on(dax_re_key::use_vune_driver_model_cache);
    const bool quantized = dax_re_switch_on(dax_re_key::use_quantized_table);
    const bool linearize = dax_re_switch_on(dax_re_key::linearize_vune_driver_waveforms);
    const bool exponential = dax_re_switch_on(dax_re_key::exponential_waveforms);

    // A node's element carries the net's capacitance there plus its loads'
    // input capacitance of the transition.
    net_caps.assign(capacitors.size(), 0.0);
    // Saved before either pass changes an element. With 5 from the net, 2 for rise and 3 for fall,
    // the element is set to 7 and then to 8, not 10.
    for (std::size_t i = 0; i < capacitors.size(); ++i)
        if (capacitors[i] != nullptr) net_caps[i] = blont.get_value(capacitors[i]);
    for (const VUNE_TRANSITION transition : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
        const bool rising = transition == VUNE_TRANSITION_RISING;
        const std::vector<double>& caps = rising ? rise_caps : fall_caps;
        for (std::size_t i = 0; i < capacitors.size(); ++i)
            if (capacitors[i] != nullptr && caps[i] != 0.0) blont.change_value(capacitors[i], net_caps[i] + caps[i]);
        VUNE_PI_MODEL pi;
        // The reduction reads the element values, so it has to follow the changes made for this
        // transition.
        blont.get_pi_model(pi.c_near, pi.r, pi.c_far);
        // Slews are kept in nanoseconds and the engine works in seconds: 0.05 becomes 5e-11. The
        // result is multiplied by 1e9 on the way back.
        const double slew = (rising ? input_slew.get_max_rise() : input_slew.get_max_fall()) * 1e-9;
        VUNE_WAVEFORM& waveform = data.get_waveform(transition);
        VUNE_DELAY_SLEW result;
        if (!use_cache) {
            m_vune_engine->evaluate_driver_delay(circuit, pi, transition, slew, result, &waveform);
        } else {
            short model = circuit.get_driver_type();
            bool built_now = false;
            // The table belongs to a switch model, transition and supply; the slew and the pi
            // model of this net enter only at the interpolation below.
            const VUNE_NLDM_TABLE* table = m_vune_engine->get_cached_driver_model(model, transition, m_vdd, built_now);
            if (built_now) record.m_elem = 3490;
            VUNE_NLDM_DRIVER_INFO info;
            info.engine = m_vune_engine;
            info.switch_model = model;
            info.transition = transition;
            info.supply = m_vdd;
            info.routing_corner_index = circuit.get_routing_corner_index();
            result = quantized ? table->interpolate_quantized(slew, pi, info, waveform)
                               : table->interpolate(slew, pi, info, waveform);
        }
        const float delay = static_cast<float>(result.delay);
        const float out_slew = static_cast<float>(result.slew * 1e9);
        // One evaluation serves both max and min. Slots 0 and 2 hold rise, slots 1 and 3 hold
        // fall.
        if (rising) {
            driver.m_max_rise = driver.m_min_rise = delay;
            driver_slew.m_values[0] = driver_slew.m_values[2] = out_slew;
        } else {
            driver.m_max_fall = driver.m_min_fall = delay;
            driver_slew.m_values[1] = driver_slew.m_values[3] = out_slew;
        }
        // Done before propagation, so the loads respond to the linearized shape, while the
        // driver's delay and slew were already taken from the evaluated one.
        if (linearize)
            waveform.linearize_waveform(m_vdd, exponential, VUNE_WAVEFORM::s_default_low_limit,
                                        VUNE_WAVEFORM::s_default_high_limit);
        dax_propagate_blont_transition(transition, blont, capacitors, node, circuit, m_vdd, loads);
    }
    dump_gnuplot_waveforms(m_route_info, *node, "driver", node->get_re_hop_index());
    if (m_detailed_timing) driver.set_detailed_arc("VUNED", "", input_slew, driver_slew, 0, 0);
    scale_driver_delay(driver, node, circuit.get_driver_type());

    const bool exclude_driver = dax_re_switch_on(dax_re_key::exclude_driver_delay) || skip_driver;
    const bool exclude_load = dax_re_switch_on(dax_re_key::exclude_load_delay);
    const bool correlation = !dax_re_switch_on(dax_re_key::disable_correlation_scaling);
    double largest = 0.0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const int index = c->get_transient_data().get_load_idx();
        if (index < 0) continue;
        VUNE_LOAD& load = circuit.get_load(index);
        if (load.get_circuit_node() < 0) continue;
        DAX_RE_DELAYS& l = loads[static_cast<std::size_t>(index)];
        if (m_detailed_timing)
            l.set_detailed_arc("BLONT", "", driver_slew, c->get_transient_data().derive_slew(m_vdd, m_mz_family), 0, 0);
        // These steps change the wire delay in place, so they come before it is appended to the
        // child and before the totals are formed.
        if (correlation) apply_vune_correlation_scaling(l, circuit.get_driver_type());
        scale_min_delays(node->get_dev_element(), l);
        scale_delay_by_wire_type(l, node->get_dev_element());
        if (!exclude_driver) c->get_transient_data().append_delays(driver);
        if (!exclude_load) c->get_transient_data().append_delays(l);
        // The totals take driver and wire together even when a switch keeps one of them out of the
        // child's delays.
        const double total_max_rise = static_cast<double>(driver.m_max_rise) + l.m_max_rise;
        const double total_max_fall = static_cast<double>(driver.m_max_fall) + l.m_max_fall;
        load.set_rise_delay(total_max_rise);
        load.set_fall_delay(total_max_fall);
        largest = std::max({largest, total_max_rise, total_max_fall});
    }
    data.set_output_rise_capacitance(static_cast<float>(total_rise));
    data.set_output_fall_capacitance(static_cast<float>(total_fall));
    // The largest delay builds up over calls that share a record, whereas the slope, fan-out and
    // load count are overwritten.
    record.m_max_delay = std::max(record.m_max_delay, static_cast<float>(largest));
    record.m_input_slope = std::max(input_slew.get_max_rise(), input_slew.get_max_fall());
    record.m_fanout = std::max(1, static_cast<int>(node->get_num_children()));
    record.m_num_para_loads = static_cast<int>(std::count_if(
        circuit.get_loads().begin(), circuit.get_loads().end(),
        [](const VUNE_LOAD& load) { return load.get_mode() == VUNE_DRIVER_MODE_PARA; }));
    data.set_includes_driver_delay();
    data.set_includes_load_delay();
}
