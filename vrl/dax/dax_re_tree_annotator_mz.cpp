// The MZ families' routing-element annotator: the element's steps, wire and
// clock element sets, wire-mux and power-state switch models, RPI
// inversion, FCD/CRF liberty delays and the IO clock crossing.
#include "vrl/dax/dax_re_tree_annotator_family.h"

#include "db_krb_mgr/krb_mgr_tile_settings.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_post.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_msg.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

constexpr const char* DAX_RE_MZ_SOURCE = "vrl/dax/dax_re_tree_annotator_mz";

// Once-per-process flags of the three hack banners.
std::atomic<bool> dax_re_mz_banner_done[3];

// The index which must be 0, 1 or 2, the size of the flag array. Element 270 uses 0, 341 uses 1
// and 659 uses 2, so each of the three texts has its own flag.
void dax_re_mz_banner(int which, int line, int case_number, const char* description)
{
    // Reading and setting the flag in one atomic step lets a single caller through when several
    // threads reach the same element together. A separate load and store could print the banner
    // twice.
    if (dax_re_mz_banner_done[which].exchange(true)) return;
    gen_hack_warning(DAX_RE_MZ_SOURCE, line, "the timing team", case_number, description);
}

bool dax_re_mz_in(int element, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), element) != set.end();
}

// Falls back to a fixed text for an element without a debug name, so the result can go straight to
// a %s.
const char* dax_re_mz_debug_name(DEV_ELEMENT_ENUM element)
{
    const char* name = kolv_get_debug_string(element);
    return name != nullptr ? name : "DEV_ELEMENT_INVALID";
}

// The abort keeps the noreturn promise even if the error macro comes back. Callers depend on that:
// they use the model id or name right after the check, with no else branch.
[[noreturn]] void dax_re_mz_error(const std::string& text)
{
    DAX_INTERNAL_ERROR(text.c_str(), DAX_RE_MZ_SOURCE);
    std::abort();
}

// The two ranges leave out 1819, which is not in the list either, so accept gives 1819 its default
// treatment.
bool dax_re_mz_group_a(int e)
{
    if ((e >= 1814 && e <= 1818) || (e >= 1820 && e <= 1825)) return true;
    return dax_re_mz_in(e, {1335, 1341, 1343, 1345, 1347, 1349, 1351, 1353, 1355, 1358, 1362, 1366, 1425, 1433,
                            1437, 1465, 1469, 1481, 1485, 1493, 1497, 1505, 1517, 1525, 1563, 1567, 1575, 1579,
                            1622, 1624, 1626, 1628, 1630, 1632, 1634, 1636, 1645, 1649, 1653, 1655, 1657, 1702,
                            1706, 1716, 1718, 1720, 1722, 1724, 1775, 1783, 1801, 1835, 1857});
}

// Both ends of a hop must be in this set before evaluate_fcd_crf_crossing_delay looks at it. A 314
// is not a member, although evaluate_fcd_crf_delay handles hops between 314 and 1839.
bool dax_re_mz_is_crossing(int e) { return dax_re_mz_in(e, {313, 1395, 1839, 1841}); }

// The piece's own check of its detailed graph, reported as debug lines.
void dax_re_mz_verify(const DAX_RE_DELAYS& delays, const char* label)
{
    // Delays that are not recording are not checked at all, so ordinary runs skip the cost of the
    // check.
    if (!delays.is_recording()) return;
    std::ostringstream report;
    if (!delays.m_graph.verify_delays(report, label, "re", delays.make_arc("re"), 1e-14)) {
        // A failed check does not stop the annotation. The report is split so that each of its
        // lines becomes one debug line.
        std::istringstream lines(report.str());
        for (std::string line; std::getline(lines, line);) dax_debug_printf("%s", line.c_str());
    }
}

} // namespace

std::string dax_re_lower(std::string text)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The device and the switches are read once, here. Changing a switch later has no effect on an
// annotator that already exists.
DAX_RE_TREE_ANNOTATOR_MZ::DAX_RE_TREE_ANNOTATOR_MZ(const CONSTRUCTOR_ARGS& args) : DAX_RE_TREE_ANNOTATOR(args)
{
    m_crossing_message_posted = false;
    m_crossing_device = get_device_enum();
    m_allow_full_clock_fcd = dax_re_switch_on(dax_re_key::allow_full_clock_fcd_annotation);
    m_annotate_io48_crossing = dax_re_switch_on(dax_re_key::annotate_io48_dr_crossing_on_mz4_prod_for_pe);
    m_default_flow_warning = dax_re_switch_on(dax_re_key::enable_default_re_flow_vector_debug_warning);
    m_debug_wm_internal_fanout = dax_re_switch_on(dax_re_key::debug_wm_internal_fanout);
    m_disable_hslp_routing = dax_re_switch_on(dax_re_key::disable_hslp_routing);
}

// The flags last for the whole process, so a test that expects a banner must clear them first if
// an earlier test already reached the same element.
void DAX_RE_TREE_ANNOTATOR_MZ::reset_banners_for_test()
{
    for (auto& flag : dax_re_mz_banner_done) flag = false;
}

// ---- neighbour queries ------------------------------------------------------------

std::string DAX_RE_TREE_ANNOTATOR_MZ::get_route_element_name(unsigned gid) const
{
    // An empty string stands for no route info, a gid that is not a router id, or no element
    // behind the gid. In choose_group_g_flow an empty name matches none of the name parts, and the
    // crossing evaluation skips the hop.
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    if (info == nullptr || !molp_is_router_id(gid)) return std::string();
    const MOLP_ROUTE_ELEMENT* element = info->get_route_element(gid);
    return element == nullptr ? std::string() : info->get_name(element->get_element_enum(), element->get_index());
}

// An unknown gid also yields false, so choose_group_g_flow treats it like an element that really
// has no fan-ins.
bool DAX_RE_TREE_ANNOTATOR_MZ::gid_has_fanins(unsigned gid) const
{
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    if (info == nullptr || !molp_is_router_id(gid) || info->get_route_element(gid) == nullptr) return false;
    return info->begin_fanin_gids(gid) != info->end_fanin_gids(gid);
}

// This is an all-or-none test: true if all fan-ins are of the element, false if none is or there
// are no fan-ins. A mixture ends in an internal error and an abort, not in false.
bool DAX_RE_TREE_ANNOTATOR_MZ::fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    return fanin_dev_elem_equals(gid, element);
}

// The value ~0u takes the place of the second gid, so the state is asked for this gid alone.
// get_mixed_power_state asks for a pair instead, with the parent first.
int DAX_RE_TREE_ANNOTATOR_MZ::get_power_state(unsigned gid) const
{
    return static_cast<int>(get_family_info_manager().get_vbb_speed_of_gid(gid, ~0u));
}

int DAX_RE_TREE_ANNOTATOR_MZ::get_mixed_power_state(unsigned parent_gid, unsigned gid) const
{
    return static_cast<int>(get_family_info_manager().get_vbb_speed_of_gid(parent_gid, gid));
}

// The result is -1 when the element can't be found. That is neither 87 nor 114, so the crossing
// evaluation drops such a hop without a test of its own.
int DAX_RE_TREE_ANNOTATOR_MZ::get_route_element_y(unsigned gid) const
{
    const MOLP_ROUTE_INFO* info = get_molp_route_info();
    if (info == nullptr || !molp_is_router_id(gid)) return -1;
    const MOLP_ROUTE_ELEMENT* element = info->get_route_element(gid);
    return element == nullptr ? -1 : element->get_y();
}

// ---- element sets -----------------------------------------------------------------

bool DAX_RE_TREE_ANNOTATOR_MZ::is_wire_re(unsigned gid) const
{
    // With gid ~0u the element stays 0, which is not in the wire set, so the answer is false and
    // the family info manager is not asked.
    DEV_ELEMENT_ENUM element = static_cast<DEV_ELEMENT_ENUM>(0);
    if (gid != ~0u) {
        element = get_family_info_manager().get_dev_elem_for_gid(gid);
        if (element == DEV_ELEMENT_INVALID) DAX_INTERNAL_ERROR("elem_desc", DAX_RE_MZ_SOURCE);
    }
    // In accept all of these elements get simulate_delay(0), and 274, 294, 1637 and 1638 get the
    // crosstalk pushout too. An element added here does not get those steps by itself; accept
    // keeps its own lists.
    return dax_re_mz_in(element, {272, 273, 274, 277, 278, 279, 292, 294, 298, 299, 1637, 1638});
}

bool DAX_RE_TREE_ANNOTATOR_MZ::re_uses_clock_min_scaling(DEV_ELEMENT_ENUM element) const
{
    // This set shares no element with the one in is_wire_re, so an element is never both a wire
    // and subject to clock min scaling.
    return dax_re_mz_in(element, {311, 341, 607, 659, 704, 910, 911, 1198, 1810});
}

// ---- the element's steps ------------------------------------------------------------

int DAX_RE_TREE_ANNOTATOR_MZ::choose_group_g_flow(unsigned gid, DEV_ELEMENT_ENUM element) const
{
    // The name is lowered first because the parts searched for below are in lower case. A name
    // holding CIN therefore matches "cin".
    const std::string name = dax_re_lower(get_route_element_name(gid));
    const auto contains = [&name](const char* part) { return name.find(part) != std::string::npos; };
    // Element 1530 goes past this block even without fan-ins. Its fan-in test below is then false,
    // so it gets flow 4, 9 or 5 from its name and never one of the flows 0 to 2.
    if (!gid_has_fanins(gid) && element != 1530) {
        if (element == 282) return contains("cin") || contains("cout") ? 8 : 0;
        if (element == 283 || element == 1531) return contains("cascade") || contains("chain") ? 9 : 1;
        return 2;
    }
    // This test comes before the name tests, so an element fed by 910 gets flow 14, which runs no
    // step, even if its name speaks of a carry or a chain.
    if (fanin_equals(gid, static_cast<DEV_ELEMENT_ENUM>(910))) return 14;
    // The order matters here too: a 282 whose name holds both "qoth" and "cin" gets flow 4 and is
    // simulated, not flow 8 with its liberty delay.
    if (contains("qoth")) return 4;
    if (element == 282) return contains("cin") || contains("cout") ? 8 : 5;
    if (element == 283 || element == 1530) return contains("cascade") || contains("chain") ? 9 : 5;
    if (element == 284) return 6;
    return 5;
}

// Turns a flow number from choose_group_g_flow into visitor steps. Flows 4, 5 and 6 run the same
// step, as do 1 and 2, and 8 and 9. A number without a case, such as 3 or 10, is an internal
// error, so a new flow needs a case here.
void DAX_RE_TREE_ANNOTATOR_MZ::run_flow(int flow, DAX_RE_TREE_VISITOR& visitor)
{
    switch (flow) {
    case 0:
        // The driver type has to be in place before simulate_delay uses it. Flows 0 to 2 set it
        // because they are chosen for elements without fan-ins; flows 4 to 6 simulate with what is
        // already there.
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        return;
    case 1:
    case 2:
        visitor.set_fixed_slew_waveform();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        return;
    case 4:
    case 5:
    case 6: visitor.simulate_delay(0); return;
    case 7:
    case 14: return;
    case 8:
    case 9: visitor.evaluate_fcd_crf_delay(); return;
    default: DAX_INTERNAL_ERROR("Shouldn't fall thru", DAX_RE_MZ_SOURCE);
    }
}

// Picks the steps by element number; the first matching branch wins, and the order of the calls
// within a branch is the order in which the steps run. For example, 294 is simulated and then gets
// the crosstalk pushout, while 264 is given no delay.
void DAX_RE_TREE_ANNOTATOR_MZ::accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor)
{
    const int e = static_cast<int>(element);
    // This is the same condition that evaluate_fcd_crf_crossing_delay insists on. Testing it here
    // keeps that method from raising its internal error on other devices or with the switch off.
    const bool crossing_on = m_annotate_io48_crossing && m_crossing_device == 561;
    if (dax_re_mz_group_a(e)) {
        // The switch governs the liberty delay alone; the BLC delay and the RPI inversion follow
        // in either case.
        if (m_allow_full_clock_fcd) visitor.evaluate_fcd_crf_delay();
        visitor.add_blc_delay(false);
        visitor.apply_rpi_inversion();
    } else if (dax_re_mz_in(e, {264, 280, 647, 649, 651, 652, 913, 1337, 1381, 1532, 1549, 1710, 1767, 3315, 3317})) {
        visitor.set_no_delay();
    } else if (dax_re_mz_in(e, {272, 273, 277, 278, 279, 292, 298, 299, 311, 607, 910, 1059, 1198})) {
        visitor.simulate_delay(0);
    } else if (dax_re_mz_in(e, {656, 1062, 1541, 1542, 1543, 1808, 1809, 1811})) {
        visitor.set_fixed_slew_waveform();
        if (m_allow_full_clock_fcd) visitor.evaluate_fcd_crf_delay();
    } else if (dax_re_mz_in(e, {667, 914, 960, 962, 964, 1071, 1085, 1197})) {
        // Nothing to do.
    } else if (dax_re_mz_in(e, {557, 559, 643, 646, 648, 650})) {
        visitor.set_fixed_slew_waveform();
    } else if (dax_re_mz_in(e, {282, 283, 284, 1530, 1531})) {
        run_flow(choose_group_g_flow(gid, element), visitor);
    } else if (dax_re_mz_in(e, {274, 294, 1637, 1638})) {
        visitor.simulate_delay(0);
        visitor.add_xtalk_delay_pushout();
    } else if (dax_re_mz_in(e, {313, 1395, 1841})) {
        // The inversion comes before the crossing step, so it works on the unateness the children
        // have before the crossing delay is appended.
        visitor.apply_rpi_inversion();
        if (crossing_on) visitor.evaluate_fcd_crf_crossing_delay();
    } else if (e == 281 || e == 911) {
        // Liberty delay and simulation both apply to these two, the liberty part first. They are
        // also the parents below which apply_rpi_inversion does nothing.
        visitor.evaluate_fcd_crf_delay();
        visitor.simulate_delay(0);
    } else if (e == 25) {
        visitor.set_fixed_slew_waveform();
        visitor.set_no_delay();
    } else if (e == 270) {
        visitor.set_fixed_slew_waveform();
        visitor.evaluate_fcd_crf_delay();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
        dax_re_mz_banner(0, __LINE__, 111864,
                         "HIO interface is non-inverting, and until we get Liberty modelling another inversion "
                         "(hopefully), force");
        // The unateness of the children is set after the simulation, because the step acts on
        // delays that must already be there.
        visitor.invert_children_unateness(0);
    } else if (e == 341) {
        visitor.simulate_delay(0);
        dax_re_mz_banner(1, __LINE__, 193246,
                         "LAB_CLK consists of two switches - the first is neg_unate and the second is pos_unate - "
                         "for now forcing the whole thing neg_unate - need a more data driven way of choosing "
                         "unateness");
        // The argument is 1 where the banner speaks of forcing negative unate, and 0 for element
        // 659, where it speaks of positive unate.
        visitor.invert_children_unateness(1);
    } else if (e == 659) {
        visitor.simulate_delay(0);
        dax_re_mz_banner(2, __LINE__, 193246,
                         "the SPINE_CLOCK actually starts one inverter in from and the path to the output of the "
                         "inverter has to be positive unate.  Forcing positive unate on this inverter to preserve "
                         "overall unateness");
        visitor.invert_children_unateness(0);
    } else if (e == 704) {
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
    } else if (e == 916) {
        visitor.set_fixed_slew_waveform();
        visitor.simulate_delay(0);
    } else if (e == 1810) {
        visitor.set_fixed_slew_waveform();
        visitor.setup_initial_driver_type();
        visitor.simulate_delay(0);
    } else if (e == 1812) {
        visitor.set_fixed_slew_waveform();
        visitor.evaluate_fcd_crf_delay();
        visitor.simulate_delay(0);
    } else if (e == 1839) {
        // An 1839 has two liberty steps. The crossing step covers a hop to another crossing
        // element and depends on device and switch; the ordinary one covers the hops between 314
        // and 1839 and always runs.
        visitor.apply_rpi_inversion();
        if (crossing_on) visitor.evaluate_fcd_crf_crossing_delay();
        visitor.evaluate_fcd_crf_delay();
    } else {
        // An element in none of the lists gets no delay, and the warning shows up only with the
        // debug switch on. A new element number therefore passes silently by default.
        visitor.set_no_delay();
        if (m_default_flow_warning)
            dax_debug_printf("WARNING!!!  Default case was used in get_flow_vector on DEV_ELEMENT_ENUM  %s",
                             dax_re_mz_debug_name(element));
    }
}

// ---- polarity and switch models -------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_MZ::apply_rpi_inversion(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent)
{
    // Below a 281 or 911 the node is left alone whatever its RPI bit says.
    if (parent != nullptr && (parent->get_dev_element() == 281 || parent->get_dev_element() == 911)) return;
    // Without a configuration-bit chip (or an interface to ask) no bit is set.
    if (get_wapl_chip() == nullptr || m_services == nullptr) return;
    if (!m_services->get_re_rpi_setting(*get_wapl_chip(), node->get_gid())) return;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        DAX_RE_DELAYS& delays = child->get_transient_data().get_delays();
        // A set bit makes the children negative unate; it does not toggle them. A child that is
        // already negative unate stays so, where a plain inversion would turn it back to positive.
        if (delays.m_unateness != KRB_NEG_UNATE) delays.invert_unateness_at_src();
    }
}

// Finds the variant of a switch model for power state 162 or 163. A model named "m" becomes "m_lp"
// for 162; for 163 it becomes "m_mixed", or "m_lp" if there is no mixed one. The result is never
// -1, since a failed lookup aborts.
short DAX_RE_TREE_ANNOTATOR_MZ::get_low_power_switch_model(short model, int power_state,
                                                          const VUNE_ENGINE& engine) const
{
    if (model < 0 || model >= engine.get_num_switch_models()) dax_re_mz_error("Invalid switch name");
    const std::string name = engine.get_switch_model_name(model);
    if (name.empty()) dax_re_mz_error("Invalid switch name");
    // These two buffers keep their model in either power state. The test must come before the
    // lookup, which would abort if no variant of them exists.
    if (name.find("sw_h32_buffer") != std::string::npos || name.find("sw_v27_buffer") != std::string::npos)
        return model;
    std::string tried;
    short result = -1;
    if (power_state == 162) {
        tried = name + "_lp";
        result = engine.get_switch_model_id(tried);
    } else if (power_state == 163) {
        tried = name + "_mixed";
        result = engine.get_switch_model_id(tried);
        if (result == -1) {
            // A missing mixed model is just reported, because the low-power model can take its
            // place. The search fails for good only when that one is missing as well.
            dax_debug_printf("Missing mixed mode routing model: %s", tried.c_str());
            tried = name + "_lp";
            result = engine.get_switch_model_id(tried);
        }
    } else {
        dax_re_mz_error("Unknown power state " + std::to_string(power_state));
    }
    // The variable tried holds the last name looked up, so for state 163 the message names the _lp
    // model and the debug line above names the mixed one.
    if (result == -1) dax_re_mz_error("Missing _lp switch model.  switch_name=" + tried);
    return result;
}

// Builds the driver model in two stages, internal fanout first and power state second. With fanout
// 3 and state 162, "m_dspf" becomes "m_3_dspf" and then "m_3_dspf_lp". The engine must know the
// name after each stage, so the intermediate model has to exist too.
void DAX_RE_TREE_ANNOTATOR_MZ::modify_switch_driver_model(const DAX_RE_TREE_NODE* node,
                                                          const DAX_RE_TREE_NODE* parent, VUNE_CIRCUIT& circuit)
{
    const VUNE_ENGINE& engine = *get_vune_engine();
    const int fanout = node->get_transient_data().get_wm_internal_fanout();
    // State 161 leads to no power suffix below. It stays in force when HSLP routing is disabled,
    // and the power state is then not looked up.
    int state = 161;
    if (!m_disable_hslp_routing) {
        state = get_power_state(node->get_gid());
        // A root has no hop into the tile: it takes the low-power model.
        if (state == 163) state = parent != nullptr ? get_mixed_power_state(parent->get_gid(), node->get_gid()) : 162;
    }
    short model = circuit.get_driver_type();
    // A fanout of 0 or 1 keeps the base model. Fanouts 2 to 4 select a variant, and more than 4
    // aborts.
    if (fanout > 1) {
        if (model < 0 || model >= engine.get_num_switch_models()) dax_re_mz_error("Invalid switch name");
        std::string name = engine.get_switch_model_name(model);
        if (name.empty()) dax_re_mz_error("Invalid switch name");
        if (fanout > 4) dax_re_mz_error("Internal fanout on  node " + std::to_string(node->get_gid()) + " exceeds 4");
        const std::string suffix = "_" + std::to_string(fanout);
        static const std::string dspf = "_dspf";
        // The fanout goes in front of a trailing "_dspf", so that the ending stays last in the
        // name; other names get it at the end. The size test keeps the subtraction from wrapping
        // around on names shorter than the ending.
        if (name.size() >= dspf.size() && name.compare(name.size() - dspf.size(), dspf.size(), dspf) == 0)
            name.insert(name.size() - dspf.size(), suffix);
        else
            name += suffix;
        if (m_debug_wm_internal_fanout)
            dax_debug_printf("   WIRE_MUX Internal Fanout Debug: For gid=%u New switch name should be %s",
                             node->get_gid(), name.c_str());
        model = engine.get_switch_model_id(name);
        if (model == -1) dax_re_mz_error("Invalid valid switch for WIRE_MUX internal fanout.  switch_name=" + name);
    }
    if (state == 162 || state == 163) model = get_low_power_switch_model(model, state, engine);
    // The current and the initial driver type are set together, so that both name the same
    // variant.
    circuit.set_driver_type(model);
    circuit.set_initial_driver_type(model);
}

// Swaps load models for state 162 only; loads in the mixed state 163 keep theirs, unlike drivers.
void DAX_RE_TREE_ANNOTATOR_MZ::modify_switch_load_models(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit)
{
    if (m_disable_hslp_routing) return;
    const VUNE_ENGINE& engine = *get_vune_engine();
    for (int i = 0; i < circuit.get_num_loads(); ++i) {
        VUNE_LOAD& load = circuit.get_load(i);
        // A model of -1 means the load has no switch. Passing it on would abort in
        // get_low_power_switch_model.
        if (load.get_switch_model() == -1) continue;
        // The power state is that of the load's own gid where it is a router id. A load without
        // one takes the state of the node that drives it.
        const unsigned gid = load.get_gid() != ~0u && molp_is_router_id(load.get_gid()) ? load.get_gid()
                                                                                         : node->get_gid();
        if (get_power_state(gid) == 162)
            load.set_switch_model(get_low_power_switch_model(load.get_switch_model(), 162, engine));
    }
}

// ---- FCD/CRF liberty delays -----------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR_MZ::evaluate_fcd_crf_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                      DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    const DEV_ELEMENT_ENUM a = node->get_dev_element();
    // The slew is derived once from the node and serves as the input slew for all of its children.
    const ROZ_SLEW slew = node->get_transient_data().derive_slew(get_vdd(), m_mz_family);
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        const DEV_ELEMENT_ENUM b = child->get_dev_element();
        DAX_RE_DELAYS piece;
        // Starting from the input slew means that a hop which is not evaluated passes the slew on
        // to the child's waveforms unchanged.
        ROZ_SLEW out = slew;
        // A hop into a 270 is left out here because the 270 covers it on its own turn, with its
        // parent as the source. Hops between equal elements are skipped except for 282 and 1839.
        const bool evaluated = b != 270 && (a != b || a == 282 || a == 1839);
        if (evaluated) {
            unsigned source = node->get_gid(), destination = child->get_gid();
            DEV_ELEMENT_ENUM source_element = a, destination_element = b;
            bool call = true;
            const DEV_ELEMENT_ENUM p = parent != nullptr ? parent->get_dev_element() : DEV_ELEMENT_INVALID;
            // This test precedes those for 270 and 1839, so below a 1542 or 1543 the arc starts at
            // the parent whatever the node is. The element passed for the source remains the
            // node's.
            if (parent != nullptr && (p == 1542 || p == 1543)) {
                source = parent->get_gid();
            } else if (a == 270) {
                // The arc starts at the parent routing element; a root has
                // none, and neither has an element whose parent hop is the
                // driving block itself (a pad or buffer's own output).
                call = parent != nullptr && molp_is_router_id(parent->get_gid());
                if (call) {
                    source = parent->get_gid();
                    destination = node->get_gid();
                    source_element = p;
                    destination_element = static_cast<DEV_ELEMENT_ENUM>(270);
                }
            } else if (a == 1839) {
                // In a chain 314, 1839, 1839, 314 the first 1839 evaluates the hop from its
                // parent, 314 to 1839, and the second evaluates the hop to its child, 1839 to 314.
                // The hop between the two 1839s is left to the crossing step, and other
                // combinations get no call.
                if (parent != nullptr && p == 1839 && b == 314) {
                    source_element = static_cast<DEV_ELEMENT_ENUM>(1839);
                    destination_element = static_cast<DEV_ELEMENT_ENUM>(314);
                } else if (parent != nullptr && p == 314 && b == 1839) {
                    source = parent->get_gid();
                    destination = node->get_gid();
                    source_element = static_cast<DEV_ELEMENT_ENUM>(314);
                    destination_element = static_cast<DEV_ELEMENT_ENUM>(1839);
                } else {
                    call = false;
                }
            }
            // Without a configuration-bit chip there is no block to evaluate.
            if (call && get_wapl_chip() != nullptr && m_services != nullptr) {
                bool loaded = false;
                m_services->annotate_fcd_crf_re_timing(*get_wapl_chip(), source, destination, piece, slew, out, loaded,
                                                       is_for_placer(), source_element, destination_element);
                if (loaded) record.m_elem = 3489;
                dax_re_mz_verify(piece, "fcd_crf_liberty_re_delay");
            }
        }
        DAX_RE_PROPAGATED_DATA& data = child->get_transient_data();
        // The piece is appended even when nothing was evaluated, in which case it is still as
        // constructed.
        data.append_delays(piece);
        // The slews are in nanoseconds and the waveforms take seconds: a fall slew of 0.05 becomes
        // 5e-11. Without both slews the child gets DMF waveforms if the annotator uses them, and
        // otherwise keeps the waveforms it has.
        if (out.all_set()) {
            data.get_fall_waveform()->set_linear_waveform(get_vdd(), out.F() * 1e-9, VUNE_TRANSITION_FALLING);
            data.get_rise_waveform()->set_linear_waveform(get_vdd(), out.R() * 1e-9, VUNE_TRANSITION_RISING);
        } else if (uses_dmf_waveforms()) {
            set_dmf_waveforms(child);
        }
    }
}

void DAX_RE_TREE_ANNOTATOR_MZ::post_crossing_message_once()
{
    // The lock covers the test, the post and the flag, so two threads can't both find the flag
    // clear. The flag belongs to this annotator, so a second annotator posts its own message,
    // unlike the process-wide banners.
    std::lock_guard<std::mutex> lock(m_crossing_mutex);
    if (m_crossing_message_posted) return;
    std::unique_ptr<MSG_POST> message(dax_msg_crossing_io_dr());
    if (message != nullptr) message->post();
    m_crossing_message_posted = true;
}

void DAX_RE_TREE_ANNOTATOR_MZ::evaluate_fcd_crf_crossing_delay(const DAX_RE_TREE_NODE* node,
                                                               const DAX_RE_TREE_NODE* /*parent*/,
                                                               DAX_RE_ANNOTATION_PROFILER_STATS& record)
{
    // Each pair is an output and the input it drives on the opposite half, in that direction. The
    // names are compared exactly, without dax_re_lower, so a difference in case is enough to miss.
    static const char* const pairs[][2] = {
        {"ref_clk0_out_btm", "ref_clk0_in_tp"},       {"ref_clk0_out_tp", "ref_clk0_in_btm"},
        {"phy_txloadeno_btm", "phy_txloadenin_tp"}, {"phy_txloadeno_tp", "phy_txloadenin_btm"},
        {"phy_txclko_btm", "phy_txclkin_tp"},         {"phy_txclko_tp", "phy_txclkin_btm"},
    };
    const ROZ_SLEW slew = node->get_transient_data().derive_slew(get_vdd(), m_mz_family);
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        DAX_RE_DELAYS piece;
        ROZ_SLEW out = slew;
        // Other children of the node are passed over before the device check, so the internal
        // error can arise only on a hop between two crossing elements.
        if (!dax_re_mz_is_crossing(node->get_dev_element()) || !dax_re_mz_is_crossing(child->get_dev_element()))
            continue;
        if (!m_annotate_io48_crossing || m_crossing_device != 561)
            DAX_INTERNAL_ERROR("s_annotate_io48_dr_crossing_on_mz4_prod_for_pe && m_device_enum == DEV_DEVICE_MIRADONTE4",
                               DAX_RE_MZ_SOURCE);
        const int y1 = get_route_element_y(node->get_gid()), y2 = get_route_element_y(child->get_gid());
        // One end must be at y 87 and the other at 114, in either order. From 87 to 114 goes on;
        // 87 to 87, or 87 to 90, is skipped.
        if (y1 == y2 || (y1 != 87 && y1 != 114) || (y2 != 87 && y2 != 114)) continue;
        const std::string from = get_route_element_name(node->get_gid());
        const std::string to = get_route_element_name(child->get_gid());
        if (from.empty() || to.empty()) continue;
        bool listed = false;
        for (const auto& pair : pairs) listed = listed || (from == pair[0] && to == pair[1]);
        if (!listed) continue;
        if (get_wapl_chip() != nullptr && m_services != nullptr) {
            bool loaded = false;
            m_services->annotate_fcd_crf_re_timing(*get_wapl_chip(), node->get_gid(), child->get_gid(), piece, slew,
                                                   out, loaded, is_for_placer(), node->get_dev_element(),
                                                   child->get_dev_element());
            if (loaded) record.m_elem = 3489;
            dax_re_mz_verify(piece, "fcd_crf_liberty_re_delay");
        }
        // The message tells that a listed crossing is in use, not that a delay was loaded: without
        // a chip it is posted all the same, and the piece is appended as constructed.
        post_crossing_message_once();
        child->get_transient_data().append_delays(piece);
    }
}
