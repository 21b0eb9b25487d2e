// The KZ families' routing-element annotator: the element's steps and the
// port-name flows of the block elements, wire and liberty REs, RPI
// inversion and PR-able clock edges. The TRD look-ups live beside it
// (dax_re_tree_annotator_kz_trd.cpp).
#include "vrl/dax/dax_re_tree_annotator_family.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_term.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dspf/dspf_net.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>

namespace {

// A fixed tag handed to the warnings and internal errors raised here, so the reported source does
// not vary with the build directory.
constexpr const char* DAX_RE_KZ_SOURCE = "vrl/dax/dax_re_tree_annotator_kz";

// One flag for each banner that accept can raise: 0 for element 266, 1 for 267 and 2 for 911. They
// have static storage and start false, and all annotators in the process share them. A further
// banner needs a larger array as well as a new index.
std::atomic<bool> dax_re_kz_banner_done[3];

void dax_re_kz_banner(int which, int line, const char* description)
{
    // exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together just one sees false and prints. A separate test and set would let both print.
    if (dax_re_kz_banner_done[which].exchange(true)) return;
    gen_hack_warning(DAX_RE_KZ_SOURCE, line, "the timing team", 531546, description);
}

bool dax_re_kz_in(int element, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), element) != set.end();
}

// The result is appended to a std::string and passed to a %s format, and a null pointer is
// undefined behaviour in the first and at best unreliable in the second. The fallback text keeps
// both usable.
const char* dax_re_kz_debug_name(DEV_ELEMENT_ENUM element)
{
    const char* name = kolv_get_debug_string(element);
    return name != nullptr ? name : "DEV_ELEMENT_INVALID";
}

std::vector<DEV_ELEMENT_ENUM> dax_re_kz_elements(std::initializer_list<int> codes)
{
    std::vector<DEV_ELEMENT_ENUM> out;
    for (int code : codes) out.push_back(static_cast<DEV_ELEMENT_ENUM>(code));
    return out;
}

// The abort makes the noreturn promise hold even if the error macro comes back.
// choose_block_port_flow depends on it, since its last statement is a call to this function and
// not a return.
[[noreturn]] void dax_re_kz_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_KZ_SOURCE);
    std::abort();
}

} // namespace

// The switches are copied into members once, so an annotator keeps the same behaviour for its
// whole life. A configuration change reaches only annotators built afterwards.
DAX_RE_TREE_ANNOTATOR_KZ::DAX_RE_TREE_ANNOTATOR_KZ(const CONSTRUCTOR_ARGS& args) : DAX_RE_TREE_ANNOTATOR(args)
{
    // False leaves the crosstalk step in pushout switched on.
    m_kz_netlist_flag = false;
    m_enable_rpi_annotation = dax_re_switch_on(dax_re_key::enable_rpi_annotation);
    m_enable_leimbuf_annotation = dax_re_switch_on(dax_re_key::enable_leimbuf_annotation);
    m_enable_mpfe_annotation = dax_re_switch_on(dax_re_key::enable_mpfe_annotation);
    m_enable_global_local_sel_annotation = dax_re_switch_on(dax_re_key::enable_global_local_sel_annotation);
    m_force_rw_liberty = dax_re_switch_on(dax_re_key::force_rw_liberty_re_annotation);
    m_expose_liberty_to_gou = dax_re_switch_on(dax_re_key::expose_liberty_res_to_gou);
    m_default_flow_warning = dax_re_switch_on(dax_re_key::enable_default_re_flow_vector_debug_warning);
    // Slot n holds the scale whose key is numbered n + 2, so by default the slots hold 1.05, 1.085
    // and 1.129. Readers of the array rely on this order.
    m_sclk_fo_scale[0] = dax_re_switch_float(dax_re_key::sclk_fo2_delay_scale);
    m_sclk_fo_scale[1] = dax_re_switch_float(dax_re_key::sclk_fo3_delay_scale);
    m_sclk_fo_scale[2] = dax_re_switch_float(dax_re_key::sclk_fo4_delay_scale);
    m_propagate_chainct_min_transitions = dax_re_switch_on(dax_re_key::propagate_chainct_min_transitions);
}

void DAX_RE_TREE_ANNOTATOR_KZ::reset_banners_for_test()
{
    // Clears the flags for the whole process, not for one annotator, so the next refused element
    // of each kind prints its banner again.
    for (auto& flag : dax_re_kz_banner_done) flag = false;
}

// ---- neighbour queries ------------------------------------------------------------

std::string DAX_RE_TREE_ANNOTATOR_KZ::get_route_element_name(unsigned gid) const
{
    // Missing route information, a gid that is not a router id and an unknown element all give an
    // empty name. In choose_block_port_flow an empty name matches no port word and ends in the
    // unsupported-port error.
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    if (info == nullptr || !molp_is_router_id(gid)) return std::string();
    const MOLP_ROUTE_ELEMENT* element = info->get_route_element(gid);
    return element == nullptr ? std::string() : info->get_name(element->get_element_enum(), element->get_index());
}

std::vector<unsigned> DAX_RE_TREE_ANNOTATOR_KZ::get_fanins(unsigned gid) const
{
    std::vector<unsigned> out;
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    // These tests must come before the iterators are requested, and the null test must come first
    // because the last one dereferences info. An empty result therefore means either no fanins or
    // a gid the route information does not know.
    if (info == nullptr || !molp_is_router_id(gid) || info->get_route_element(gid) == nullptr) return out;
    for (auto it = info->begin_fanin_gids(gid); it != info->end_fanin_gids(gid); ++it) out.push_back(*it);
    return out;
}

std::vector<unsigned> DAX_RE_TREE_ANNOTATOR_KZ::get_fanouts(unsigned gid) const
{
    std::vector<unsigned> out;
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    if (info == nullptr || !molp_is_router_id(gid) || info->get_route_element(gid) == nullptr) return out;
    // The order is that of the route information. is_liberty_re looks at the front entry, so
    // sorting or filtering here could change its answer.
    for (auto it = info->begin_fanout_gids(gid); it != info->end_fanout_gids(gid); ++it) out.push_back(*it);
    return out;
}

bool DAX_RE_TREE_ANNOTATOR_KZ::gid_has_fanins(unsigned gid) const { return !get_fanins(gid).empty(); }
bool DAX_RE_TREE_ANNOTATOR_KZ::gid_has_fanouts(unsigned gid) const { return !get_fanouts(gid).empty(); }

bool DAX_RE_TREE_ANNOTATOR_KZ::fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    return fanin_dev_elem_equals(gid, element);
}

bool DAX_RE_TREE_ANNOTATOR_KZ::fanin_is_any_of(unsigned gid, const std::vector<DEV_ELEMENT_ENUM>& elements) const
{
    return fanin_dev_elem_is_any_of(gid, elements);
}

bool DAX_RE_TREE_ANNOTATOR_KZ::fanout_equals(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    return fanout_dev_elem_equals(gid, element);
}

bool DAX_RE_TREE_ANNOTATOR_KZ::has_dspf_net_with_data(unsigned gid) const
{
    // Without a wrapper the answer is false, not an error. For element 285 that can move the
    // choice from flow 5, which simulates, to flow 17, which takes the GOU delay only.
    return get_dspf_wrapper() != nullptr && get_dspf_wrapper()->get_dspf_net(gid).has_data();
}

DEV_ELEMENT_ENUM DAX_RE_TREE_ANNOTATOR_KZ::get_element_of_gid(unsigned gid) const
{
    // ~0u stands for "no gid" and is an accepted input. The 0 returned is in neither element set
    // below, so is_wire_re and is_liberty_re both answer false for it.
    if (gid == ~0u) return static_cast<DEV_ELEMENT_ENUM>(0);
    const DEV_ELEMENT_ENUM element = get_family_info_manager().get_dev_elem_for_gid(gid);
    if (element == DEV_ELEMENT_INVALID) DAX_INTERNAL_ERROR("elem_desc", DAX_RE_KZ_SOURCE);
    return element;
}

bool DAX_RE_TREE_ANNOTATOR_KZ::is_iterm_in_pr_able_partition(const DAX_RE_TREE_NODE* node) const
{
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    // A null root leaves design null, so the first test also protects the call on root.
    if (design == nullptr || !root->has_partitions()) return false;
    const KRB_ATOM_ITERM* iterm = node->get_iterm();
    const KRB_ATOM_NODE* atom = iterm != nullptr ? iterm->get_node() : nullptr;
    const KRB_ATOM_NETLIST* netlist = atom != nullptr ? atom->get_parent_netlist() : nullptr;
    // Any gap between the terminal and a partition answers false. get_subtree_pr_able then marks
    // that destination as not PR-able, and with it every ancestor whose answer is worked out
    // through it.
    if (netlist == nullptr) return false;
    const TOV_PARTITION* partition = design->get_partition(netlist->get_instance_name());
    return partition != nullptr && partition->is_pr_partition();
}

// ---- element sets -----------------------------------------------------------------

bool DAX_RE_TREE_ANNOTATOR_KZ::is_wire_re(unsigned gid) const
{
    // Not the same set as the simulated elements in accept: 280 is here although accept only
    // propagates the tax for it, while 274, 281, 2923 and 2924 are simulated there but absent
    // here.
    return dax_re_kz_in(get_element_of_gid(gid), {271, 273, 276, 278, 279, 280, 286, 287, 288, 289, 292, 293, 294, 300});
}

bool DAX_RE_TREE_ANNOTATOR_KZ::is_liberty_re(unsigned gid) const
{
    const DEV_ELEMENT_ENUM e = get_element_of_gid(gid);
    // These are the four codes for which accept can call evaluate_liberty_driver_delay. Only the
    // expose switch counts here; the enable switches and the family test are applied in accept.
    if (!m_expose_liberty_to_gou || !dax_re_kz_in(e, {266, 267, 290, 911})) return false;
    const std::vector<unsigned> fanins = get_fanins(gid), fanouts = get_fanouts(gid);
    if (fanins.empty() || fanouts.empty()) return false;
    // The other three codes need only a fanin and a fanout. A 290 must also be followed through
    // its 291 to see whether the path leads anywhere.
    if (e != 290) return true;
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    const auto name = [info](unsigned g) { return info != nullptr ? info->get_name(g) : std::to_string(g); };
    if (fanouts.size() != 1)
        dax_re_kz_error("Expected only 1 fanout for MPFE_H_IN REs, but found multiple for " + name(gid));
    const unsigned out = fanouts.front();
    const DEV_ELEMENT_ENUM out_element = get_element_of_gid(out);
    if (out_element != 291)
        dax_re_kz_error(std::string("Found RE type ") + dax_re_kz_debug_name(out_element) +
                        " after MPFE_H_IN, but only expect to find MPFE_H_OUT");
    const std::vector<unsigned> out_fanouts = get_fanouts(out);
    // From here to the end, only the first fanin and the first fanout of the 291 are followed. If
    // that fanout has fanouts of its own the answer is true, whatever other fanouts exist. If it
    // is a dead end, a single fanout means a dangling path and gives false, while two or more stop
    // with an error.
    if (out_fanouts.empty() || !gid_has_fanins(fanins.front())) return false;
    if (gid_has_fanouts(out_fanouts.front())) return true;
    if (out_fanouts.size() != 1)
        dax_re_kz_error("Expected only 1 fanout from MPFE_H_OUT GIDs that lead to dangling REs, but found multiple for " +
                        name(out));
    return false;
}

// ---- the element's steps ------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::pushout(DAX_RE_TREE_VISITOR& visitor) const
{
    // Called after the delay has been evaluated wherever it is used, because it adds to that
    // delay.
    if (!m_kz_netlist_flag) visitor.add_xtalk_delay_pushout();
}

// Only picks a number; run_flow turns it into visitor calls. The two must change together, since a
// number run_flow does not know ends in its internal error. Numbers 8 and 9 are neither returned
// here nor handled there.
int DAX_RE_TREE_ANNOTATOR_KZ::choose_block_port_flow(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    // Tested before anything else, so a port fed by a 310 gets no delay whatever its element or
    // name.
    if (fanin_equals(gid, static_cast<DEV_ELEMENT_ENUM>(310))) return 14;
    if (element == 285) {
        // With nothing in front of it, or with one of the listed elements feeding it, a 285 starts
        // from a fixed slew through flow 3.
        if (!gid_has_fanins(gid) || fanin_is_any_of(gid, dax_re_kz_elements({3441, 1905, 3439, 1907, 3440, 1909, 3444, 1915, 3445, 1917})))
            return 3;
        if (fanin_equals(gid, static_cast<DEV_ELEMENT_ENUM>(281))) return 15;
        return has_dspf_net_with_data(gid) ? 5 : 17;
    }
    // The name is lower-cased, so the words searched for below must be lower case too or they
    // would never match.
    const std::string name = dax_re_lower(get_route_element_name(gid));
    const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    const auto fed_by_281 = [this, gid] { return fanin_equals(gid, static_cast<DEV_ELEMENT_ENUM>(281)); };
    if (element == 282) {
        if (has("leim")) return fed_by_281() ? 15 : 5;
        if (has("labout") || has("lut5out") || has("lut6out")) return 0;
        if (has("qoth")) return fed_by_281() ? 15 : 4;
        // Both spellings are needed: "b_mlabncc" does not contain "b_labncc", because the m stands
        // in between. The b_ ports evaluate the chain delay in flow 10, and the t_ ports go to
        // flow 12, which does nothing.
        if (has("b_labncc") || has("b_mlabncc")) return 10;
        if (has("t_labncc") || has("t_mlabncc")) return 12;
        if (has("rowclk_buf")) return 15;
        // Must come before the shorter word, since a name with "utplclkout_ale" also contains
        // "utplclk" and would otherwise return 18 in place of 16.
        if (has("utplclkout_ale")) return 16;
        if (has("utplclk")) return 18;
        dax_re_kz_error("Korvel core flow does not support LAB port: " + name);
    }
    if (element == 283) {
        if (has("leim")) return fed_by_281() ? 15 : 5;
        if (has("macout")) return 1;
        if (has("b_cascade") || has("b_chain")) return 11;
        if (has("t_cascade") || has("t_chain")) return 13;
        if (has("clkmx")) return 15;
        dax_re_kz_error("Korvel core flow does not support DSP port: " + name);
    }
    // accept sends only 282 to 285, so what remains here is 284. Its "clkmx" port takes flow 7,
    // which can invert polarity, whereas the same word on a 283 takes flow 15, which cannot.
    if (has("leim")) return fed_by_281() ? 15 : 6;
    if (has("clkmx")) return 7;
    if (has("dout")) return 2;
    dax_re_kz_error("Korvel core flow does not support ZELT port: " + name);
}

// Several numbers share one body, so a number records which kind of port was found and not a
// distinct behaviour. Splitting a shared case later needs no change in choose_block_port_flow.
void DAX_RE_TREE_ANNOTATOR_KZ::run_flow(int flow, DAX_RE_TREE_VISITOR& visitor)
{
    switch (flow) {
    case 0:
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        pushout(visitor);
        return;
    case 1:
    case 2:
        // The waveform and the driver are set up before the simulation that follows them. Flow 0
        // leaves out the fixed slew, and flow 3 differs from this one only in passing 0 to
        // simulate_delay.
        visitor.set_fixed_slew_waveform();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(1);
        pushout(visitor);
        return;
    case 3:
        visitor.set_fixed_slew_waveform();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        pushout(visitor);
        return;
    case 4:
    case 5:
    case 6: visitor.simulate_delay(0); return;
    case 7:
        visitor.set_no_delay();
        visitor.apply_rpi_inversion();
        return;
    case 10:
    case 11: visitor.evaluate_redundancy_chain_delay(); return;
    case 12:
    // The visitor is left untouched, which is not the same as the flows below that call
    // set_no_delay.
    case 13: return;
    case 14:
    case 15:
    case 16:
    case 18: visitor.set_no_delay(); return;
    case 17: visitor.set_gou_delay_only(); return;
    default: DAX_INTERNAL_ERROR("Shouldn't fall thru", DAX_RE_KZ_SOURCE);
    }
}

// The first matching branch wins, so a code added to a later set has no effect if an earlier one
// already takes it. The annotator settles which steps run and in what order, and the visitor
// carries them out.
void DAX_RE_TREE_ANNOTATOR_KZ::accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor)
{
    const int e = static_cast<int>(element);
    if (e >= 3489) DAX_INTERNAL_ERROR("there shouldn't be any enum added after DEV_ELEMENT_MAX", DAX_RE_KZ_SOURCE);
    // Family 45 passes by itself; any other family needs the force switch. The branches for 266,
    // 267 and 911 use the result.
    const bool liberty_allowed = get_family_enum() == 45 || m_force_rw_liberty;
    if (dax_re_kz_in(e, {46, 270, 291})) {
        visitor.setup_initial_driver_type();
        // Sets the fixed slew only when no waveform is present, unlike flows 1 to 3, which set it
        // unconditionally.
        visitor.set_fixed_slew_waveform_if_unset();
        visitor.simulate_delay(0);
        pushout(visitor);
        visitor.propagate_vertical_redundancy_tax();
    } else if (dax_re_kz_in(e, {271, 273, 274, 276, 278, 279, 281, 286, 287, 288, 289, 292, 293, 294, 300, 2923,
                                2924})) {
        visitor.simulate_delay(0);
        pushout(visitor);
        // These four elements apply their own tax before the shared propagate step, so it is
        // already in place when that step runs. The other elements in this branch only propagate.
        if (dax_re_kz_in(e, {292, 293, 294, 300}))
            visitor.apply_vertical_redundancy_tax(static_cast<unsigned>(get_redtax_scheme()));
        visitor.propagate_vertical_redundancy_tax();
    } else if (e == 280) {
        visitor.propagate_vertical_redundancy_tax();
    } else if (e >= 282 && e <= 285) {
        run_flow(choose_block_port_flow(gid, element), visitor);
    } else if (e == 266) {
        // The tests run from quiet to specific: switch off gives no delay without a message, a
        // refused family gives no delay and a one-time banner, and a 266 directly behind a 911
        // gives no delay even when the switch for 911 is off. Only what is left is evaluated.
        if (!m_enable_rpi_annotation) {
            visitor.set_no_delay();
        } else if (!liberty_allowed) {
            dax_re_kz_banner(0, __LINE__, "Disable Drumwellis RPI annotation");
            visitor.set_no_delay();
        } else if (fanin_equals(gid, static_cast<DEV_ELEMENT_ENUM>(911))) {
            visitor.set_no_delay();
        } else {
            visitor.evaluate_liberty_driver_delay(0);
        }
    } else if (e == 267) {
        if (!m_enable_leimbuf_annotation) {
            visitor.set_no_delay();
        } else if (!liberty_allowed) {
            dax_re_kz_banner(1, __LINE__, "Disable Drumwellis LEIMBUF annotation");
            visitor.set_no_delay();
        } else {
            visitor.evaluate_liberty_driver_delay(0);
        }
    } else if (e == 290) {
        // No family test and no banner here, unlike the other three liberty elements. The tax is
        // propagated only when the delay is evaluated.
        if (m_enable_mpfe_annotation) {
            visitor.evaluate_liberty_driver_delay(0);
            visitor.propagate_vertical_redundancy_tax();
        } else {
            visitor.set_no_delay();
        }
    } else if (e == 911) {
        if (!m_enable_global_local_sel_annotation) {
            visitor.set_no_delay();
        } else if (!liberty_allowed) {
            dax_re_kz_banner(2, __LINE__, "Disable Drumwellis GLOBAL_LOCAL_SEL annotation");
            visitor.set_no_delay();
        } else {
            // Passes 1, where the other liberty elements pass 0.
            visitor.evaluate_liberty_driver_delay(1);
        }
    } else if ((e >= 302 && e <= 307) || dax_re_kz_in(e, {2888, 2889, 2907, 2908})) {
        visitor.dispatch_by_child_element();
    } else if (dax_re_kz_in(e, {310, 311, 312, 315, 316, 317, 323})) {
        visitor.evaluate_clock_tree_delay();
        // Of the seven codes in this branch only 310 gets the crosstalk step.
        if (e == 310) pushout(visitor);
    } else if (e == 318 || e == 319 || e == 320) {
        visitor.evaluate_clock_tree_delay();
    } else if (e == 301 || e == 322) {
        if (fanout_equals(gid, static_cast<DEV_ELEMENT_ENUM>(312)))
            visitor.evaluate_clock_tree_delay();
        else
            visitor.add_blc_delay(false);
    } else if (e == 314 || e == 321) {
        // There is no else: unless the fanout is a 315, no visitor step runs for these elements.
        // The branch for 3003, 3005, 3006 and 3010 works the same way with 312.
        if (fanout_equals(gid, static_cast<DEV_ELEMENT_ENUM>(315))) visitor.evaluate_clock_tree_delay();
    } else if (e == 313) {
        // The condition covers the clock tree step only; the inversion runs for each 313.
        if (fanout_equals(gid, static_cast<DEV_ELEMENT_ENUM>(312))) visitor.evaluate_clock_tree_delay();
        visitor.apply_rpi_inversion();
    } else if (dax_re_kz_in(e, {3003, 3005, 3006, 3010})) {
        if (fanout_equals(gid, static_cast<DEV_ELEMENT_ENUM>(312))) visitor.evaluate_clock_tree_delay();
    } else if (e == 2465 || is_plova_re(element)) {
        // is_plova_re is asked only after the codes above have failed to match, so an element
        // listed earlier keeps its own branch even if the predicate would accept it.
        visitor.evaluate_timing_routing_delay();
    } else if (e == 2509) {
        visitor.evaluate_redundancy_chain_delay();
    } else if (dax_re_kz_in(e, {25, 264, 557, 643, 644, 645, 646, 648, 650, 1381, 2925, 3455})) {
        visitor.set_fixed_slew_waveform();
    } else if (e == 268 || e == 1929) {
        // Same action as the final branch, but listing these codes keeps them out of the
        // default-case warning.
        visitor.set_no_delay();
    } else {
        visitor.set_no_delay();
        if (m_default_flow_warning)
            dax_debug_printf("WARNING!!!  Default case was used in get_flow_vector on DEV_ELEMENT_ENUM  %s",
                             dax_re_kz_debug_name(element));
    }
}

// The first child alone decides, and its siblings are not looked at. A node without children uses
// code 0, which is in none of the sets and so reaches the last branch.
void DAX_RE_TREE_ANNOTATOR_KZ::dispatch_by_child_element(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                         DAX_RE_TREE_VISITOR& visitor)
{
    if (parent == nullptr) DAX_INTERNAL_ERROR("parent_node != NULL", DAX_RE_KZ_SOURCE);
    const DAX_RE_TREE_NODE* first = node->get_first_child();
    const int c = first != nullptr ? static_cast<int>(first->get_dev_element()) : 0;
    if (dax_re_kz_in(c, {271, 273, 276, 278, 279, 280, 292, 293, 294, 300, 643})) {
        visitor.set_fixed_slew_waveform();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        const int scheme = get_redtax_scheme();
        // Schemes 3 and 4 are applied as 2 here and other values pass unchanged: scheme 4 gives 2,
        // scheme 1 gives 1. accept passes the scheme as it is for 292, 293, 294 and 300.
        visitor.apply_vertical_redundancy_tax(static_cast<unsigned>(scheme == 3 || scheme == 4 ? 2 : scheme));
        pushout(visitor);
    } else if (c == 315) {
        visitor.evaluate_clock_tree_delay();
    } else if (dax_re_kz_in(c, {308, 309, 2856, 2879, 2884, 2885, 2891})) {
        visitor.set_no_delay();
    } else {
        visitor.set_no_delay();
        // An unlisted child means no delay is computed, so parasitic data on this node would go
        // unused. That is reported as an internal error instead of being dropped silently.
        if (has_dspf_net_with_data(node->get_gid()))
            DAX_INTERNAL_ERROR("!m_dspf_wrapper->get_dspf_net(node->get_gid())", DAX_RE_KZ_SOURCE);
    }
}

// ---- polarity and partitions ---------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_KZ::apply_rpi_inversion(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent)
{
    const bool liberty_allowed = get_family_enum() == 45 || m_force_rw_liberty;
    // When this is false the two early returns below are skipped, and the configuration bit alone
    // decides the inversion. When it is true, inversion happens only before routing and not behind
    // a 266, 268 or 2509.
    const bool active = m_enable_rpi_annotation && liberty_allowed && !uses_fixed_routing_delays();
    if (active) {
        const ROZ_RE_HOP_MANAGER* manager = get_re_manager();
        if (manager == nullptr || !manager->is_pre_route()) return;
        if (parent != nullptr && dax_re_kz_in(parent->get_dev_element(), {266, 268, 2509})) return;
    }
    // Without a configuration-bit chip (or an interface to ask) no bit is set.
    if (get_wapl_chip() == nullptr || m_services == nullptr) return;
    if (!m_services->get_kz_re_rpi_setting(*get_wapl_chip(), node->get_gid())) return;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        DAX_RE_DELAYS& delays = child->get_transient_data().get_delays();
        // The inversion is recorded on each child's delays, not on the node. Edges that are
        // already negative unate are skipped, so repeating the call does not flip them back.
        if (delays.m_unateness != KRB_NEG_UNATE) delays.invert_unateness_at_src();
    }
}

bool DAX_RE_TREE_ANNOTATOR_KZ::is_clock_edge_pr_able(const DAX_RE_TREE_NODE* node,
                                                     const DAX_RE_TREE_NODE* child) const
{
    const int e = static_cast<int>(node->get_dev_element());
    // The element test comes first, so the subtree is walked only for the three clock codes.
    return (e == 310 || e == 311 || e == 911) && get_subtree_pr_able(child) == DAX_RE_PR_ABLE_YES;
}

DAX_RE_PR_ABLE DAX_RE_TREE_ANNOTATOR_KZ::get_subtree_pr_able(const DAX_RE_TREE_NODE* node) const
{
    if (node == nullptr) DAX_INTERNAL_ERROR("node != nullptr", DAX_RE_KZ_SOURCE);
    DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    // UNKNOWN means not worked out yet. A stored answer is returned without another walk, so it
    // goes stale if the tree or the partitions change before the transient data is reset.
    if (data.get_pr_able() != DAX_RE_PR_ABLE_UNKNOWN) return data.get_pr_able();
    // Starting from YES means a node with no children and no destination terminal counts as
    // PR-able, as nothing below it objects.
    DAX_RE_PR_ABLE answer = DAX_RE_PR_ABLE_YES;
    if (node->is_destination() && node->get_iterm() != nullptr) {
        answer = is_iterm_in_pr_able_partition(node) ? DAX_RE_PR_ABLE_YES : DAX_RE_PR_ABLE_NO;
    } else {
        for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr;
             child = child->get_next_sibling()) {
            // One child that is not PR-able settles the answer. With children YES, NO and a third,
            // the walk stops at the second and the third may stay UNKNOWN until it is asked for
            // itself.
            if (get_subtree_pr_able(child) != DAX_RE_PR_ABLE_YES) {
                answer = DAX_RE_PR_ABLE_NO;
                break;
            }
        }
    }
    // Stored for inner nodes as well as leaves, so asking about several edges of one tree computes
    // each node's answer at most once while the data is kept.
    data.set_pr_able(answer);
    return answer;
}
