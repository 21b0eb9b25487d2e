// The capacitance below a routing element, for the liberty steps: per node
// the best source the device offers (parasitic nets, routing-delay records,
// a simulated driver's input capacitance, block liberty models, atom input
// capacitances), summed down the tree.
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_term.h"
#include "db_j4h4_routing/j4h4_irouting.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_vune/vune_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* DAX_RE_CAPACITANCE_SOURCE = "vrl/dax/dax_re_tree_annotator_capacitance";

// Takes a std::string because some callers compose the message at run time; it stays alive until
// the abort.
[[noreturn]] void dax_re_capacitance_error(const std::string& condition)
{
    DAX_INTERNAL_ERROR(condition.c_str(), DAX_RE_CAPACITANCE_SOURCE);
    std::abort();
}

// The parameters follow the slot order used throughout: max rise, max fall, min rise, min fall.
ROZ_CAP dax_re_capacitance_make(float max_rise, float max_fall, float min_rise, float min_fall)
{
    ROZ_CAP c;
    c.m_values[0] = max_rise;
    c.m_values[1] = max_fall;
    c.m_values[2] = min_rise;
    c.m_values[3] = min_fall;
    return c;
}

ROZ_CAP dax_re_capacitance_zero() { return dax_re_capacitance_make(0.0f, 0.0f, 0.0f, 0.0f); }

std::string dax_re_capacitance_text(const ROZ_CAP& c)
{
    // Four values in %e form with their labels take well under 128 characters. Capital letters
    // mark the max slots, small letters the min slots.
    char text[128];
    std::snprintf(text, sizeof text, "R:%e, F:%e, r:%e, f:%e", static_cast<double>(c.m_values[0]),
                  static_cast<double>(c.m_values[1]), static_cast<double>(c.m_values[2]),
                  static_cast<double>(c.m_values[3]));
    return text;
}

// Two capacitances match when each slot differs by at most 1e-5 times 2^e,
// e the binary exponent of the larger magnitude of the pair.
bool dax_re_capacitance_equal(const ROZ_CAP& a, const ROZ_CAP& b)
{
    for (int i = 0; i < 4; ++i) {
        const float x = a.m_values[i], y = b.m_values[i];
        int e = 0;
        // For 3.0 and 3.00002 the larger is about 0.75 * 2^2, so e is 2, the tolerance is 4e-5 and
        // the two match; 3.0 and 3.0001 do not. The tolerance scales down with the values: for 0
        // and 1e-15, e is -49 and the limit is near 1.8e-20, so they differ. Two zeros match, as
        // their difference is 0.
        std::frexp(std::fabs(x) > std::fabs(y) ? x : y, &e);
        if (std::fabs(x - y) > std::ldexp(1e-5, e)) return false;
    }
    return true;
}

// Callers test the mode first and do not look up a delay record for these.
bool dax_re_capacitance_mode_skipped(int mode) { return mode == 1 || mode == 7 || mode == 8; }

// The max rise delay decides for the whole record; either marker value there means its
// capacitances are not used.
bool dax_re_capacitance_has_data(const DSPF_DELAY& d)
{
    return d.get_max_rise() != DSPF_DELAY_NO_ARC && d.get_max_rise() != DSPF_DELAY_NO_DATA;
}

// Records hold femtofarads and the totals are in farads, so 12 becomes 1.2e-14.
ROZ_CAP dax_re_capacitance_of_record(const DSPF_DELAY& d)
{
    return dax_re_capacitance_make(d.get_max_rise_cap() * 1e-15f, d.get_max_fall_cap() * 1e-15f, d.get_min_rise_cap() * 1e-15f,
                      d.get_min_fall_cap() * 1e-15f);
}

const char* dax_re_capacitance_element_name(DEV_ELEMENT_ENUM element)
{
    const char* name = kolv_get_debug_string(element);
    // A null pointer must not reach the %s conversions that print this name.
    return name != nullptr ? name : "";
}

} // namespace

// Two separate ways to qualify: a marked register with a negative location index, or an atom whose
// device element is one of the four listed.
bool DAX_RE_TREE_ANNOTATOR::uses_liberty_driver_model(const KRB_ATOM_NODE* atom) const
{
    const int location = static_cast<int>(atom->get_location_index());
    if (location < 0 && HEP_ATOM_UTIL::is_utpl_marked_reg(atom)) return true;
    const int element = static_cast<int>(get_family_info_manager().get_dev_elem_for_atom(atom));
    return element == 25 || element == 264 || element == 1329 || element == 1336;
}

// Returns -1 when there is no wrapper or the net is empty, which keeps that case apart from a real
// total of 0. A caller has to test for it before summing.
float DAX_RE_TREE_ANNOTATOR::get_total_cap_for_dspf_circuit(unsigned gid) const
{
    if (m_dspf_wrapper == nullptr) return -1.0f;
    const DSPF_NET net = m_dspf_wrapper->get_non_mcf_dspf_net(gid);
    return net.empty() ? -1.0f : net.get_total_cap();
}

// A `to` of 0xFFFFFFFF selects the lookup by fan-out index; with a real gid the pair is looked up
// and `index` is ignored.
int DAX_RE_TREE_ANNOTATOR::get_trd_data_mode(unsigned from, unsigned to, int index) const
{
    return to == 0xFFFFFFFFu ? m_dspf_corner.get_data_mode_by_molp_index(from, index)
                             : m_dspf_corner.get_data_mode_by_gid(from, to);
}

// Follows the same rule for `to` as get_trd_data_mode, and the callers pass the mode that it
// returned for the same arguments.
DSPF_DELAY DAX_RE_TREE_ANNOTATOR::get_trd_routing_delay(unsigned from, unsigned to, int index, int mode) const
{
    return to == 0xFFFFFFFFu ? m_dspf_corner.get_routing_delay_by_molp_index(from, index, m_trd_lookup_flag, mode)
                             : m_dspf_corner.get_routing_delay_by_gid(from, to, m_trd_lookup_flag, mode);
}

// Adds the capacitance seen at `node` to `total`. The sources are tried in a fixed order, and the
// earlier ones return once they have supplied a value, so a load is not counted again from a less
// direct source. Without such a value the function adds a destination's input and goes down into
// the children with the same total. `parent` may be null, which rules out the steps that depend on
// it.
void DAX_RE_TREE_ANNOTATOR::collect_downstream_capacitance(const DAX_RE_TREE_NODE* node,
                                                           const DAX_RE_TREE_NODE* parent, ROZ_CAP& total)
{
    const bool debug = m_cap_annotation_debug;
    // Adds c to the total; the debug line joins its words with `gap`.
    auto add = [&](const ROZ_CAP& c, char gap = ' ') {
        // An unset slot counts as 0 on either side, so a caller may pass a total that is still
        // unset. Unset plus 2 gives 2, and adding an unset slot leaves it at 2. After the first
        // addition no slot of the total is left unset.
        for (int i = 0; i < 4; ++i) {
            const float have = total.m_values[i] == ROZ_UNSET_FLOAT ? 0.0f : total.m_values[i];
            total.m_values[i] = have + (c.m_values[i] == ROZ_UNSET_FLOAT ? 0.0f : c.m_values[i]);
        }
        if (debug)
            dax_debug_printf("\tCURRENT%cCAP: %s, TOTAL%cCAP: %s", gap, dax_re_capacitance_text(c).c_str(), gap,
                             dax_re_capacitance_text(total).c_str());
    };
    // Requires the liberty timing object and stops the process without it. The value starts at
    // zero and not unset, so the lookup has defined numbers to work on.
    auto atom_cap = [&](KRB_ATOM_ITERM* iterm) {
        if (m_liberty_timing == nullptr) dax_re_capacitance_error("m_timing_api");
        ROZ_CAP c = dax_re_capacitance_zero();
        m_liberty_timing->get_input_cap_for_atom(iterm, c);
        add(c);
    };
    // The current node becomes the parent of the step below, and the total is shared by reference.
    auto explore = [&](const DAX_RE_TREE_NODE* child) {
        if (debug) dax_debug_printf("EXPLORING DOWNSTREAM TO FIND CAPACITANCE");
        collect_downstream_capacitance(child, node, total);
    };

    // The total is left untouched here, so one that came in unset remains unset.
    if (!m_capacitance_lookup) {
        if (debug) dax_debug_printf("CAPACITANCE LOOKUP IS CURRENTLY UNSUPPORTED ON THIS DEVICE. RETURNING.");
        return;
    }
    const unsigned gid = node->get_gid();
    // This gid marks a node without a routing element, for which there is nothing to look up.
    if (gid == 0xFFFFFFFFu) return;
    if (debug)
        dax_debug_printf("FINDING CAPACITANCE FOR: %s, GID: %u", dax_re_capacitance_element_name(node->get_dev_element()),
                         gid);
    // Visiting the element sets the classifier's flags, which decide below which sources apply to
    // it.
    DAX_RE_TREE_VISITOR_CLASSIFIER classifier;
    accept(gid, node->get_dev_element(), classifier);
    const bool has_net = has_dspf_data() && classifier.m_simulated;
    DSPF_NET net;
    // Without simulation data the net stays default-made, so each later use tests has_net as well
    // as empty().
    if (has_net) net = get_dspf_net_of_gid(gid);

    // The root under an atom that drives through a liberty model.
    if (parent != nullptr && parent->is_source() && parent->get_oterm() != nullptr) {
        const KRB_ATOM_NODE* atom = parent->get_oterm()->get_node();
        if (atom == nullptr) dax_re_capacitance_error("atom != nullptr");
        if (uses_liberty_driver_model(atom)) {
            if (has_net && !net.empty()) {
                if (debug) dax_debug_printf("\tLIBERTY DRIVER FLOW");
                const float c = net.get_total_cap();
                const float s = static_cast<float>(dax_re_switch_float(dax_re_key::scale_min_caps));
                // The scale touches the min slots only: a net total of 10 with a scale of 0.9 adds
                // 10, 10, 9, 9.
                add(dax_re_capacitance_make(c, c, c * s, c * s));
            }
            // The wire was counted from the net, and here each destination adds its own input as
            // well; other children are explored for theirs. For the placer, a destination may
            // still lack an input terminal and is then passed over.
            for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr;
                 child = child->get_next_sibling()) {
                if (!child->is_destination()) {
                    explore(child);
                } else if (!m_for_placer || child->get_iterm() != nullptr) {
                    if (debug) dax_debug_printf("\tCELL LIBERTY FLOW");
                    atom_cap(child->get_iterm());
                }
            }
            // Returns even if the net was empty, so the sources below are not tried for such a
            // root.
            return;
        }
    }

    // Records of the routing-delay tables.
    if (classifier.m_dspf_delay && m_use_trd_corner) {
        // The record of each step from the node to a child states the capacitance of the node
        // itself, so the records are compared and one is added, not their sum. Three children that
        // each report 5e-15 add 5e-15 in all.
        bool found = false;
        ROZ_CAP c;
        for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr;
             child = child->get_next_sibling()) {
            if (child->is_destination() || child->get_gid() == 0xFFFFFFFFu) continue;
            const int mode = get_trd_data_mode(gid, child->get_gid(), -1);
            if (dax_re_capacitance_mode_skipped(mode)) continue;
            const DSPF_DELAY d = get_trd_routing_delay(gid, child->get_gid(), -1, mode);
            // With this setting on, a filled-in record is fatal, even where it would agree with
            // the others.
            if (m_assert_no_trd_autofill && d.is_autofilled()) {
                char text[1024];
                std::snprintf(text, sizeof text,
                              "TRD delay for %u(%s)->%u(%s) is autofilled when this device is set to assert no "
                              "autofilled TRD",
                              gid, get_re_name(node).c_str(), child->get_gid(), get_re_name(child).c_str());
                dax_re_capacitance_error(text);
            }
            if (!dax_re_capacitance_has_data(d)) continue;
            const ROZ_CAP k = dax_re_capacitance_of_record(d);
            if (!found) {
                if (debug) dax_debug_printf("\tDSPF DELAY FLOW");
                c = k;
                found = true;
            } else if (!dax_re_capacitance_equal(c, k)) {
                // For this family and element the records may differ, and the range is widened to
                // cover them: (5, 5, 4, 4) with (6, 5, 3, 4) gives (6, 5, 3, 4). The next child is
                // then compared with the widened value. In other cases a difference stops the
                // process.
                if (static_cast<int>(m_family) == 45 && static_cast<int>(node->get_dev_element()) == 318) {
                    c.m_values[0] = std::max(c.m_values[0], k.m_values[0]);
                    c.m_values[1] = std::max(c.m_values[1], k.m_values[1]);
                    c.m_values[2] = std::min(c.m_values[2], k.m_values[2]);
                    c.m_values[3] = std::min(c.m_values[3], k.m_values[3]);
                } else {
                    // The text grows one bounded piece per child; names go
                    // in as arguments.
                    char piece[512];
                    std::snprintf(piece, sizeof piece,
                                  "DSPF CAPACITANCES %s AND %s ARE NOT THE SAME FOR THE FOLLOWING PAIRS: SRC NODE: "
                                  "%s, GID: %u",
                                  dax_re_capacitance_text(c).c_str(), dax_re_capacitance_text(k).c_str(),
                                  dax_re_capacitance_element_name(node->get_dev_element()), gid);
                    std::string text = piece;
                    for (const DAX_RE_TREE_NODE* o = node->get_first_child(); o != nullptr; o = o->get_next_sibling()) {
                        std::snprintf(piece, sizeof piece, " | DST NODE: %s, GID: %u",
                                      dax_re_capacitance_element_name(o->get_dev_element()), o->get_gid());
                        text += piece;
                    }
                    dax_re_capacitance_error(text);
                }
            }
        }
        // A usable record ends the search at this node. If no child had one, control goes on to
        // the simulated driver below; the single fan-out case is not tried, as it belongs to the
        // else branch.
        if (found) {
            add(c);
            return;
        }
    } else if (m_route_info != nullptr && molp_is_router_id(gid)) {
        // A single routing fan-out with a usable record.
        int fanouts = 0;
        // Fan-outs are counted from the route info and not from the tree. Just one is accepted,
        // because the lookup below uses index 0 and would otherwise describe only one of several
        // branches.
        for (auto it = m_route_info->begin_fanout_gids(gid); it != m_route_info->end_fanout_gids(gid); ++it) ++fanouts;
        if (fanouts == 1) {
            const int mode = get_trd_data_mode(gid, 0xFFFFFFFFu, 0);
            if (!dax_re_capacitance_mode_skipped(mode)) {
                const DSPF_DELAY d = get_trd_routing_delay(gid, 0xFFFFFFFFu, 0, mode);
                if (m_assert_no_trd_autofill && d.is_autofilled()) {
                    char text[512];
                    std::snprintf(text, sizeof text,
                                  "TRD delay for %u(%s), fanout 0 is autofilled when this device is set to assert no "
                                  "autofilled TRD",
                                  gid, get_re_name(node).c_str());
                    dax_re_capacitance_error(text);
                }
                // A record without data does not return, so the sources further down still get
                // their turn.
                if (dax_re_capacitance_has_data(d)) {
                    if (debug) dax_debug_printf("\tDSPF DELAY (MOLP FANOUT) FLOW");
                    add(dax_re_capacitance_of_record(d));
                    return;
                }
            }
        }
    }

    // The input capacitance of a simulated driver.
    if (has_net && !net.empty() && m_vune_engine != nullptr) {
        if (debug) dax_debug_printf("\tVUNE FLOW");
        // The net's driver at index 0 supplies the switch model. Its ON capacitances fill the max
        // slots and its OFF capacitances the min slots, each pair as rise, then fall.
        const short model = net.get_driver_circuit_node_and_switch_model(0).second;
        double a = 0, b = 0, c = 0, d = 0;
        m_vune_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_ON, a, b);
        m_vune_engine->get_input_capacitance_for_vune_driver(model, VUNE_DRIVER_MODE_OFF, c, d);
        add(dax_re_capacitance_make(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d)));
        return;
    }

    // A block's liberty model of the step parent -> node.
    if (classifier.m_liberty_driver && parent != nullptr && m_wapl_chip != nullptr && m_j4h4_routing != nullptr &&
        m_liberty_timing != nullptr) {
        // The chip is made for this one lookup and freed at the end of the block, so both
        // instances are used only inside it.
        std::unique_ptr<WAPL_CHIP> sparse = WAPL_CHIP::create_sparse_chip(m_wapl_chip->get_device(), 0);
        WAPL_INSTANCE instance;
        std::string source_port, destination_port;
        get_bcm_instance_and_ports_for_liberty_delay(node, parent, *sparse, instance, source_port, destination_port);
        // An invalid instance means that no block model was found for this step, and the search
        // continues below.
        if (instance.is_valid()) {
            if (debug) dax_debug_printf("\tRT LIBERTY FLOW");
            const WAPL_INSTANCE top = sparse->get_instance(sparse->get_device()->get_top_instance_index(instance.get_id()));
            ROZ_CAP c = dax_re_capacitance_zero();
            // The port is the source port of the step from parent to node.
            m_liberty_timing->get_input_cap_for_re(instance, top, source_port, c);
            add(c, '_');
            return;
        }
    }

    // The first destination's atom input.
    bool cell_done = false;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr && !cell_done;
         child = child->get_next_sibling()) {
        if (child->get_gid() == 0xFFFFFFFFu || !child->is_destination()) continue;
        if (m_for_placer && child->get_iterm() == nullptr) continue;
        if (debug) dax_debug_printf("\tCELL LIBERTY FLOW");
        atom_cap(child->get_iterm());
        cell_done = true;
    }

    // Below the node: a BLC root's liberty port, or the child's own load.
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        // Destinations were dealt with in the loop above, and a child without a gid has nothing to
        // look up.
        if (child->is_destination() || child->get_gid() == 0xFFFFFFFFu) continue;
        if (debug)
            dax_debug_printf("\tCHILD: %s, GID: %u", dax_re_capacitance_element_name(child->get_dev_element()),
                             child->get_gid());
        // For a child of the same element type under a BLC root, the liberty port of the node
        // replaces the walk into that child. Doing both would count the load below the port as
        // well.
        if (classifier.m_blc_delay && child->get_dev_element() == node->get_dev_element() && m_re_manager != nullptr &&
            m_re_manager->is_blc_root_node(node->get_re_hop_index())) {
            if (debug) dax_debug_printf("\tBLC LIBERTY FLOW");
            if (m_liberty_timing == nullptr || m_wapl_chip == nullptr) dax_re_capacitance_error("m_timing_api");
            const WAPL_INSTANCE instance = m_liberty_timing->get_instance_given_blc_re_gid(*m_wapl_chip, gid);
            ROZ_CAP c = dax_re_capacitance_zero();
            // The instance found from the gid serves as its own top instance, and the port is
            // named after the route element.
            m_liberty_timing->get_input_cap_for_re(instance, instance,
                                                   dax_get_route_element_name(m_route_info, gid), c);
            add(c);
        } else {
            // Reached only when no source above returned for this node, so the total gathers the
            // first usable source on each branch below.
            explore(child);
        }
    }
}
