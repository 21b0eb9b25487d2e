// Driver types of routing elements (set at the root of a tree, carried
// through wire multiplexers) and the input waveforms they are simulated
// with; the cache handing RC slews at a tree's destinations to cell timing.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl_vune/vune_engine.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Chooses the driver switch model and the input waveforms that routing tree nodes are simulated
// with, and keeps RC slews in the delay sinks. The root takes its model from the one driver of its
// parasitic net; a wire multiplexer then hands models to its children by fan-out position, and the
// korvel variant replaces those by models that depend on the fan-out mix. Waveforms come from a
// given slew, from the family's waveform data or from a fixed slew. Results are written to a
// node's transient data even though nodes are passed as const, so a parent has to be handled
// before its children. Broken preconditions end in dax_re_driver_error, which does not return.
constexpr const char* DAX_RE_DRIVER_SOURCE = "vrl/dax/dax_re_tree_annotator_driver";

// Device element codes used below.
constexpr int DAX_RE_DRIVER_LAB_OUT = 282;
// This code and the next are compared with get_port_type(), not with the device element of a node.
constexpr int DAX_RE_DRIVER_COMB_OUT_PORT = 9;
constexpr int DAX_RE_DRIVER_REG_OUT_PORT = 10;

[[noreturn]] void dax_re_driver_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_DRIVER_SOURCE);
    // Keeps the [[noreturn]] promise should the error macro come back; callers go on to use
    // pointers and indices that were checked just before.
    std::abort();
}

// The capitals R and F are the max rise and fall (values 0 and 1), the small letters the min ones
// (values 2 and 3).
std::string dax_re_driver_slew_text(const ROZ_SLEW& s)
{
    char text[160];
    std::snprintf(text, sizeof text, "R:%e, F:%e, r:%e, f:%e", s.m_values[0], s.m_values[1], s.m_values[2],
                  s.m_values[3]);
    return text;
}

// One unset value out of four is enough to make the whole slew count as not set.
bool dax_re_driver_slew_set(const ROZ_SLEW& s)
{
    for (float v : s.m_values)
        if (v == ROZ_UNSET_FLOAT) return false;
    return true;
}

// Elements without a debug string are shown by their number, so the result can always be printed.
std::string dax_re_driver_element_name(int element)
{
    const char* name = dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(element);
    return name != nullptr ? name : std::to_string(element);
}

bool dax_re_driver_element_in(int element, std::initializer_list<int> set)
{
    for (int e : set)
        if (e == element) return true;
    return false;
}

} // namespace

// Compares with a tolerance that grows with the values: 1e-5 times the power of two just above the
// larger magnitude, so between 1e-5 and 2e-5 of it. For 100 and 100.001 the exponent is 7 and the
// tolerance 0.00128, so they count as equal; 100 and 100.002 differ. Two zeros give exponent 0 and
// a difference of 0, hence equal, while zero against any nonzero value differs.
bool dax_re_slew_values_differ(float a, float b)
{
    const double larger = std::fmax(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
    int exponent = 0;
    std::frexp(larger, &exponent);
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > std::ldexp(1e-5, exponent);
}

double DAX_RE_TREE_ANNOTATOR::get_fixed_slew_speed_grade_factor(int speed_grade)
{
    if (speed_grade == 6) return 1.07;
    if (speed_grade == 12) return 1.15;
    return 1.0;
}

// The switch holds whole picoseconds; callers multiply by 1e-12 to get seconds. With the
// adjustment on, a value of 100 becomes 107 for speed grade 6 and 115 for grade 12, and stays 100
// for other grades.
double DAX_RE_TREE_ANNOTATOR::get_fixed_slew_ps(int speed_grade)
{
    double slew = dax_re_switch_int(dax_re_key::fixed_slew_value);
    if (dax_re_switch_on(dax_re_key::adjust_fixed_slew_for_speed_grade))
        slew *= get_fixed_slew_speed_grade_factor(speed_grade);
    return slew;
}

// Without a parasitics wrapper the result is a default net; the callers here test empty() and stop
// with an error.
DSPF_NET DAX_RE_TREE_ANNOTATOR::get_dspf_net_of_gid(std::uint32_t gid) const
{
    return m_dspf_wrapper != nullptr ? m_dspf_wrapper->get_dspf_net(gid) : DSPF_NET();
}

// Gids with the top bit set get their name from the route info, if there is one. Anything else is
// written as element and gid, so element 282 with gid 5 reads "282(5)". Null is accepted, which
// lets error texts call this freely.
std::string DAX_RE_TREE_ANNOTATOR::get_re_name(const DAX_RE_TREE_NODE* node) const
{
    if (node == nullptr) return "(null)";
    if ((node->get_gid() & 0x80000000u) != 0 && m_route_info != nullptr) return m_route_info->get_name(node->get_gid());
    return std::to_string(static_cast<int>(node->get_dev_element())) + "(" + std::to_string(node->get_gid()) + ")";
}

void DAX_RE_TREE_ANNOTATOR::setup_initial_driver_type(const DAX_RE_TREE_NODE* node)
{
    const DSPF_NET net = get_dspf_net_of_gid(node->get_gid());
    if (net.empty()) dax_re_driver_error("dspf_net");
    // The root has no parent to choose among drivers, so the net must offer exactly one; zero
    // drivers fail here as well.
    if (net.get_num_drivers() != 1) dax_re_driver_error("Expecting a single possible driver type but found more.");
    node->get_transient_data().set_driver_switch_model_id(net.get_driver_circuit_node_and_switch_model(0).second);
}

// Finds each child's position in the element's fan-out list and uses the same position to pick the
// matched load in the parasitic net, whose switch model becomes the child's driver model. The two
// lists must therefore share one order. The fan-in gid and the number of children are stored with
// it.
void DAX_RE_TREE_ANNOTATOR::propagate_wm_driver_type(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent)
{
    const MOLP_ROUTE_ELEMENT* element = m_route_info != nullptr ? m_route_info->get_route_element(node->get_gid()) : nullptr;
    if (element == nullptr) dax_re_driver_error("molp_route_element != nullptr");
    const DSPF_NET net = get_dspf_net_of_gid(node->get_gid());
    if (net.empty()) dax_re_driver_error("dspf_net");
    const int children = static_cast<int>(node->get_num_children());
    const bool debug = dax_re_switch_on(dax_re_key::debug_wm_internal_fanout);
    // All ones stands for a missing parent, as it does in the korvel variant.
    const std::uint32_t fanin = parent != nullptr ? parent->get_gid() : ~0u;
    // Purely redundant edges are counted too, because the position found here also indexes the
    // net's loads; leaving them out would shift the later positions.
    const int fanouts = element->get_fanout_size_incl_purely_redundant_edges();
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        int index = -1;
        for (int i = 0; i < fanouts && index < 0; ++i)
            if (element->get_fanout_incl_purely_redundant_edges(i) == c->get_gid()) index = i;
        // Catches both a child that is no fan-out of the element and a position for which the net
        // has no matched load; either would lead to a wrong model or a read out of range.
        if (index < 0 || index >= net.get_num_matched_loads())
            dax_re_driver_error("Unable to properly propagate driver switch model to use to child node.");
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        data.set_driver_switch_model_id(net.get_load_circuit_node_and_switch_model(index).second);
        data.set_wire_mux(fanin, children);
        if (debug)
            dax_debug_printf("WIRE_MUX Internal Fanout Debug: Set internal fanout for node=%u->fanout_gid=%u to %d",
                             node->get_gid(), c->get_gid(), children);
    }
}

// Both counters are reset first, so a node without children yields 0 and 0. A child of any other
// element is an error, which lets callers treat each child as one kind or the other afterwards.
void DAX_RE_TREE_ANNOTATOR::count_wm_fanouts(const DAX_RE_TREE_NODE* node, int& v, int& h) const
{
    v = 0;
    h = 0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        const int element = static_cast<int>(c->get_dev_element());
        if (element == m_wm_model_map.get_hxx_element())
            ++h;
        else if (element == m_wm_model_map.get_vyy_element())
            ++v;
        else {
            char text[512];
            std::snprintf(text, sizeof text, "WM fanout is not a v16 or h24: %s", get_re_name(c).c_str());
            dax_re_driver_error(text);
        }
    }
}

// Runs the generic step first, then overwrites the children's models with variants chosen by the
// node's own model and its fan-out mix. With one V and two H children the row for (base, 1, 2) is
// used: the H children get its H variant, the V child its V variant, and each stores a fan-out of
// 3. Returns the row's model for the multiplexer itself.
short DAX_RE_TREE_ANNOTATOR::propagate_korvel_wm_driver_type(const DAX_RE_TREE_NODE* node,
                                                             const DAX_RE_TREE_NODE* parent)
{
    propagate_wm_driver_type(node, parent);
    // The node's own model must have been set by an earlier step, at the root or from its parent;
    // the generic step above writes to the children alone. A value of -1 means it was not set.
    const short base = node->get_transient_data().get_driver_switch_model_id();
    if (base == -1) dax_re_driver_error("base_model != -1");
    int v = 0, h = 0;
    count_wm_fanouts(node, v, h);
    if (!m_wm_model_map.is_base_model(base))
        dax_re_driver_error("Could not find WM switch model for " + m_vune_engine->get_switch_model_name(base));
    // The model rows cover up to two fan-outs of each kind.
    if (v > 2 || h > 2) {
        char text[512];
        std::snprintf(text, sizeof text, "Wire multiplexer %s (%u) has %d V and %d H fan-outs; at most 2 of each are modelled",
                      get_re_name(node).c_str(), node->get_gid(), v, h);
        dax_re_driver_error(text);
    }
    const DAX_WM_MODEL_MAP::FANOUT_MODELS* models = m_wm_model_map.get_fanout_models(base, v, h);
    if (models == nullptr)
        dax_re_driver_error("Could not find WM switch model for " + m_vune_engine->get_switch_model_name(base));
    const bool debug = dax_re_switch_on(dax_re_key::debug_wm_internal_fanout);
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        // count_wm_fanouts has already refused other elements, so a child that is not H must be V.
        const bool hxx = static_cast<int>(c->get_dev_element()) == m_wm_model_map.get_hxx_element();
        const short model = hxx ? models->m_hxx_variant : models->m_vyy_variant;
        // A row may lack a variant for one kind; that matters only when a child of this kind
        // exists, so it is tested per child.
        if (model == -1) dax_re_driver_error("modified_model_id != -1");
        if (debug)
            dax_debug_printf("WM switch name %s for GID %s", m_vune_engine->get_switch_model_name(model).c_str(),
                             get_re_name(c).c_str());
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        data.set_driver_switch_model_id(model);
        data.set_wire_mux(parent != nullptr ? parent->get_gid() : ~0u, v + h);
    }
    return models->m_model;
}

// Fills both waveforms of the node from family data. Lab outputs get waveform points, looked up
// without a fan-out count; other elements get a linear ramp from an edge rate that does not depend
// on fan-out.
void DAX_RE_TREE_ANNOTATOR::set_dmf_waveforms(const DAX_RE_TREE_NODE* node)
{
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    const DEV_ELEMENT_ENUM element = node->get_dev_element();
    if (static_cast<int>(element) == DAX_RE_DRIVER_LAB_OUT) {
        m_family_info->get_waveform_points(node->get_gid(), -1, VUNE_TRANSITION_FALLING, element,
                                           *data.get_fall_waveform());
        m_family_info->get_waveform_points(node->get_gid(), -1, VUNE_TRANSITION_RISING, element,
                                           *data.get_rise_waveform());
        return;
    }
    // An edge rate is looked up by gid, so a node without a valid one cannot be served. Lab
    // outputs have returned before this test.
    if (node->get_gid() == ~0u) {
        char text[256];
        std::snprintf(text, sizeof text, "Invalid GID for %d %u", static_cast<int>(element), node->get_gid());
        dax_re_driver_error(text);
    }
    const int fall = m_family_info->get_fanout_independent_edge_rate(node->get_gid(), VUNE_TRANSITION_FALLING, element);
    const int rise = m_family_info->get_fanout_independent_edge_rate(node->get_gid(), VUNE_TRANSITION_RISING, element);
    // Edge rates are whole picoseconds and the waveform takes seconds: 40 becomes 4e-11.
    data.get_fall_waveform()->set_linear_waveform(m_vdd, fall * 1e-12, VUNE_TRANSITION_FALLING);
    data.get_rise_waveform()->set_linear_waveform(m_vdd, rise * 1e-12, VUNE_TRANSITION_RISING);
}

void DAX_RE_TREE_ANNOTATOR::set_dmf_pwl_waveform(const DAX_RE_TREE_NODE* node, VUNE_WAVEFORM* waveform,
                                                 VUNE_TRANSITION transition, DEV_ELEMENT_ENUM element, int index)
{
    m_family_info->get_waveform_points(node->get_gid(), index, transition, element, *waveform);
}

// Uses the max slews alone, given in nanoseconds: 0.05 becomes 5e-11 seconds. If the slew is not
// fully set, family waveforms are used when enabled; otherwise the node's waveforms stay as they
// were, which set_fixed_slew_waveform_if_unset can then fill.
void DAX_RE_TREE_ANNOTATOR::set_waveforms_with_slew_rate(const DAX_RE_TREE_NODE* node, const ROZ_SLEW& slew,
                                                         bool exponential)
{
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    if (dax_re_driver_slew_set(slew)) {
        const double fall = slew.get_max_fall() * 1e-9;
        const double rise = slew.get_max_rise() * 1e-9;
        if (exponential) {
            data.get_fall_waveform()->set_exponential_waveform(m_vdd, fall, VUNE_TRANSITION_FALLING, 0.3, 0.7);
            data.get_rise_waveform()->set_exponential_waveform(m_vdd, rise, VUNE_TRANSITION_RISING, 0.3, 0.7);
        } else {
            data.get_fall_waveform()->set_linear_waveform(m_vdd, fall, VUNE_TRANSITION_FALLING);
            data.get_rise_waveform()->set_linear_waveform(m_vdd, rise, VUNE_TRANSITION_RISING);
        }
    } else if (m_enable_dmf_waveforms) {
        set_dmf_waveforms(node);
    }
}

// With family waveforms enabled, the element decides between a waveform on the node itself and the
// fan-out dependent routine, which writes to the node's children and leaves the node's own
// waveforms alone. Without them, both edges get the same fixed linear ramp.
void DAX_RE_TREE_ANNOTATOR::set_fixed_slew_waveform(const DAX_RE_TREE_NODE* node)
{
    if (m_enable_dmf_waveforms) {
        const int element = static_cast<int>(node->get_dev_element());
        if (dax_re_driver_element_in(element, {25, 264, 646, 650, 1381, 3455})) {
            if (m_mz_family)
                set_dmf_waveforms(node);
            else
                set_dmf_fanout_dependent_waveform_top(node);
        } else if (dax_re_driver_element_in(element, {557, 643, 648})) {
            set_dmf_fanout_dependent_waveform_top(node);
        } else {
            set_dmf_waveforms(node);
        }
        return;
    }
    // The first part of the model key is the speed grade, which may stretch the configured slew.
    const double slew = get_fixed_slew_ps(std::get<0>(m_model_key)) * 1e-12;
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    data.get_fall_waveform()->set_linear_waveform(m_vdd, slew, VUNE_TRANSITION_FALLING);
    data.get_rise_waveform()->set_linear_waveform(m_vdd, slew, VUNE_TRANSITION_RISING);
}

// One waveform that is already present is enough to keep both; the fixed slew never completes a
// half-filled pair.
void DAX_RE_TREE_ANNOTATOR::set_fixed_slew_waveform_if_unset(const DAX_RE_TREE_NODE* node)
{
    const DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    if (data.get_rise_waveform()->empty() && data.get_fall_waveform()->empty()) set_fixed_slew_waveform(node);
}

// Counts the lab outputs driven by this node and uses the count as index into the waveform data of
// those children. Children of other elements get the waveforms that do not depend on fan-out.
void DAX_RE_TREE_ANNOTATOR::set_dmf_fanout_dependent_waveform_top(const DAX_RE_TREE_NODE* node)
{
    const int port = node->get_port_type();
    int reg_out = 0, comb_out = 0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        // The port type belongs to the node, so at most one of the two counters can grow.
        // Destination children are counted here although they get no waveform below.
        if (static_cast<int>(c->get_dev_element()) != DAX_RE_DRIVER_LAB_OUT) continue;
        if (port == DAX_RE_DRIVER_REG_OUT_PORT) ++reg_out;
        if (port == DAX_RE_DRIVER_COMB_OUT_PORT) ++comb_out;
    }
    if (!m_enable_dmf_waveforms) dax_re_driver_error("m_enable_dmf_waveforms");
    if (comb_out > 2) dax_re_driver_error("Fanout on DB_COMB_OUT has exceeded physical maximum number");
    const int family = static_cast<int>(m_family);
    const bool two_reg_outs = family == 45 || family == 25;
    if (reg_out > (two_reg_outs ? 2 : 1)) dax_re_driver_error("Fanout on DB_REG_OUT has exceeded physical maximum number");
    if (two_reg_outs) {
        // These families may drive two lab outputs from a register port, but the lookup uses the
        // data for one: a count of 2 passes the limit above and then becomes index 1.
        if (reg_out > 1) reg_out = 1;
        gen_hack_warning(DAX_RE_DRIVER_SOURCE, __LINE__, "the timing team", 365048,
                         "For REG_OUT, use fanout-dependent waveform for one fanout");
    }
    // Two lab outputs on a combinational port give index 2; a port of neither type gives 1. A
    // count of 0 is never looked up, since then no lab output child exists.
    const int index = port == DAX_RE_DRIVER_COMB_OUT_PORT ? comb_out : port == DAX_RE_DRIVER_REG_OUT_PORT ? reg_out : 1;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        if (c->is_destination()) continue;
        if (static_cast<int>(c->get_dev_element()) == DAX_RE_DRIVER_LAB_OUT) {
            DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
            // The gid is the child's but the element is the driving node's; mixing them up would
            // select other waveform data.
            m_family_info->get_waveform_points(c->get_gid(), index, VUNE_TRANSITION_FALLING, node->get_dev_element(),
                                               *data.get_fall_waveform());
            m_family_info->get_waveform_points(c->get_gid(), index, VUNE_TRANSITION_RISING, node->get_dev_element(),
                                               *data.get_rise_waveform());
        } else {
            set_dmf_waveforms(c);
        }
    }
}

// Derives the slew from the propagated data and leaves storing and checking to the overload below.
void DAX_RE_TREE_ANNOTATOR::insert_node_slew_to_rc_slew_cache(const DAX_RE_TREE_NODE* parent,
                                                              const DAX_RE_TREE_NODE* node,
                                                              const DAX_RE_TREE_NODE* child, DAX_RE_DELAY_SINK& sink,
                                                              const DAX_RE_PROPAGATED_DATA& data)
{
    insert_node_slew_to_rc_slew_cache(parent, node, child, sink, data.derive_slew(m_vdd, m_mz_family));
}

// Stores the slew at the child's hop in the sink, or checks it against the one already there.
// Parent and node serve only to find the data mode of the parasitics. Does nothing while the
// propagation of RC slews to cells is off.
void DAX_RE_TREE_ANNOTATOR::insert_node_slew_to_rc_slew_cache(const DAX_RE_TREE_NODE* parent,
                                                              const DAX_RE_TREE_NODE* node,
                                                              const DAX_RE_TREE_NODE* child, DAX_RE_DELAY_SINK& sink,
                                                              const ROZ_SLEW& slew)
{
    if (!m_rc_to_cell_slew_propagation) return;
    if (child == nullptr) dax_re_driver_error("node != nullptr");
    const int hop = child->get_re_hop_index();
    // A hop index of -1 has no place in the sink, and a zero max slew is neither stored nor
    // compared.
    if (hop != -1 && slew.get_max_rise() != 0.0f && slew.get_max_fall() != 0.0f) {
        // The first slew to arrive is stored. Later ones overwrite it when checking is off; when
        // it is on, they must agree and the old value stays. An entry with even one unset value
        // counts as empty.
        const ROZ_SLEW old = sink.get_slew(hop);
        if (old.get_max_rise() == ROZ_UNSET_FLOAT || old.get_max_fall() == ROZ_UNSET_FLOAT ||
            old.get_min_rise() == ROZ_UNSET_FLOAT || old.get_min_fall() == ROZ_UNSET_FLOAT || !m_check_rc_slews) {
            sink.set_slew(hop, slew);
        } else {
            // Parasitics of data mode 4 carry only max slews; a root
            // fan-out (no parent) compares all four.
            const bool max_only = parent != nullptr && m_dspf_corner.has_data() &&
                                  m_dspf_corner.get_data_mode_by_gid(parent->get_gid(), node->get_gid()) == 4;
            const int count = max_only ? 2 : 4;
            // Values 0 and 1 are the max slews, so a count of 2 leaves out the min ones. An old
            // 0.1 and a new 0.100001 agree, as the tolerance there is 1.25e-6; a new 0.10001 is a
            // mismatch.
            for (int i = 0; i < count; ++i) {
                if (!dax_re_slew_values_differ(old.m_values[i], slew.m_values[i])) continue;
                const std::string text = "Slew mismatch for RE hop " + std::to_string(hop) + ": old " +
                                         dax_re_driver_slew_text(old) + " new " + dax_re_driver_slew_text(slew);
                dax_re_driver_error(text);
            }
        }
    }
    if (m_rc_to_cell_slew_propagation_debug) {
        dax_debug_printf("SLEW RATES FOR ROUTING NODE: GID=%u DEV_ELEM=%s", child->get_gid(),
                         dax_re_driver_element_name(static_cast<int>(child->get_dev_element())).c_str());
        dax_debug_printf("\tR:%e, F:%e, r:%e, f:%e", slew.m_values[0], slew.m_values[1], slew.m_values[2],
                         slew.m_values[3]);
    }
}
