/*
 * Builds one board network in two forms: instantiate creates simulator elements between given
 * nodes, print_spice_netlist writes the same parts as SPICE text. Both walk from the pin to the
 * far end with a current node that moves on after each series part, while shunt parts hang on the
 * node reached so far. The order of the blocks is therefore the circuit, and moving one changes
 * what it connects to. A change to one walk needs the same change in the other, or the text no
 * longer matches the simulated board. Only the simulated form has bleeders.
 */
#include "vrl/zeb/zeb_single_ended_board_model.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_netlist.h"

namespace {

const char* const ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE = "vrl/zeb/zeb_single_ended_board_model";
// Gives a node a DC path while drawing almost nothing: 1 V across it drives 0.1 uA.
const double BLEEDER_OHMS = 1e7;
// Acts as a wire when no series part joins pin and far end: 10 mA drops only 0.1 uV.
const double SHORT_OHMS = 1e-5;

} // namespace

using zeb_board_text::line;

ZEB_SINGLE_ENDED_BOARD_MODEL::ZEB_SINGLE_ENDED_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup)
    : ZEB_BOARD_TRACE_MODEL(pin, setup, false, ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE)
{
}

std::string ZEB_SINGLE_ENDED_BOARD_MODEL::stringify() const
{
    // An identity order, with one entry more than the last enumerator's value because that one is
    // included. The key thus follows the enum's numbering, and renumbering the parameters changes
    // it.
    int order[ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V + 1];
    for (int i = 0; i <= ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V; ++i) order[i] = i;
    return "1" + key_fields(order, ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V + 1);
}

void ZEB_SINGLE_ENDED_BOARD_MODEL::instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                                               double vccio) const
{
    if (!(num_ports == 4 || num_ports == 3)) ZEB_INTERNAL_ERROR("(num_ports == 4) || (num_ports == 3)", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
    WERBO_NODE* const pin = ports[0];
    WERBO_NODE* const far_end = ports[1];
    WERBO_NODE* const reference = ports[2];
    // ports[3] may be read only when the count is 4, so the count is tested first.
    WERBO_NODE* const bleed_to = num_ports == 4 ? ports[3] : ports[2];
    auto bleeder = [&](WERBO_NODE* node) { netlist->create_resistor(node, bleed_to, BLEEDER_OHMS, "", 1); };
    auto new_node = [&](bool with_bleeder) {
        WERBO_NODE* node = netlist->create_anonymous_node();
        if (with_bleeder) bleeder(node);
        return node;
    };
    auto number = [&](ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) { return static_cast<double>(p(parameter)); };

    netlist->print_debug("\n// BEGIN SINGLE ENDED BOARD MODEL");
    bleeder(pin);
    // State of the walk: cur is the node reached so far, series records whether any series part
    // was placed, and vtt stays null until the first pull-up needs it.
    WERBO_NODE* cur = pin;
    bool series = false;
    WERBO_NODE* vtt = nullptr;

    if (has_near_line()) {
        // The line may end on the far end only if no series part follows. With a near line and
        // just a far series resistor, it ends on a new node and the resistor leads on to the far
        // end. Leaving out one of these tests would reach the far end too early and trip a check
        // below.
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R) || has_far_line() ||
                          is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R);
        WERBO_NODE* next = more ? new_node(true) : far_end;
        netlist->create_nonlumped_tline(cur, next, reference, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH),
                                        number(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH),
                                        number(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH), "", 1);
        cur = next;
        series = true;
    }
    // Placed before the near series resistor, so the capacitor sits on its pin side, whereas the
    // near pull-up and pull-down sit behind it.
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_C))
        netlist->create_capacitor(cur, reference, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_C), "", 1);
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R)) {
        series = true;
        // A new node whenever the far line or the far series resistor follows.
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) || has_far_line();
        // Needs no bleeder: the resistor ties it to cur, which has one already, being either the
        // pin or the new node after the near line.
        WERBO_NODE* next = more ? new_node(false) : far_end;
        netlist->create_resistor(cur, next, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R), "", 1);
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R)) {
        vtt = create_termination(netlist, reference, vccio);
        netlist->create_resistor(vtt, cur, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R), "", 1);
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R))
        netlist->create_resistor(cur, reference, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R), "", 1);
    if (has_far_line()) {
        // Holds because the near parts above take a new node whenever a far line follows;
        // otherwise both ends of this line would be the same node.
        if (cur == far_end) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
        series = true;
        WERBO_NODE* next = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) ? new_node(true) : far_end;
        netlist->create_nonlumped_tline(cur, next, reference, number(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH),
                                        number(ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH),
                                        number(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH), "", 1);
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
        if (cur == far_end) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
        series = true;
        netlist->create_resistor(cur, far_end, number(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R), "", 1);
        cur = far_end;
    }
    // If any series part was placed, cur is the far end by now; if none was, it is still the pin,
    // and the short at the end joins the two.
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R)) {
        // Reuses the near pull-up's termination, so a board with both pull-ups gets one.
        if (vtt == nullptr) vtt = create_termination(netlist, reference, vccio);
        netlist->create_resistor(vtt, cur, number(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R), "", 1);
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R))
        netlist->create_resistor(cur, reference, number(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R), "", 1);
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_C))
        netlist->create_capacitor(cur, reference, number(ZEB_BOARD_MODEL_PARAMETER_FAR_C), "", 1);
    // With shunt parts only, nothing above touches the far end. A lone far pull-up, for example,
    // hangs on the pin and reaches the far end through this short.
    if (!series) {
        if (cur != pin) ZEB_INTERNAL_ERROR("current_node == pin", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
        netlist->create_resistor(pin, far_end, SHORT_OHMS, "", 1);
    }
    netlist->print_debug("// END SINGLE ENDED BOARD MODEL\n");
}

void ZEB_SINGLE_ENDED_BOARD_MODEL::print_spice_netlist(std::ostream& out, const std::string port_names[],
                                                       std::string suffix) const
{
    if (port_names == nullptr) ZEB_INTERNAL_ERROR("ports!=NULL", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
    out << "* Board termination network as specified in Veltrim\n";
    check_line_values_are_numbers();

    const std::string& s = suffix;
    const std::string t = zeb_board_text::node_tail(port_names[0]);
    const std::string far = port_names[1];
    // Carries the tail but not the suffix, unlike vtt and the other names made here, so boards
    // that differ only in suffix share this reference node. Both nodes are only named in this
    // method; it writes no source for them.
    const std::string vssn = "vssn" + t;
    const std::string vtt = "vtt" + s + t;
    std::string cur = port_names[0];
    int count = 0;
    // Numbers nodes from 1 in creation order: suffix _a and tail _3 would give board_1_a_3, then
    // board_2_a_3.
    auto new_node = [&] { return "board_" + std::to_string(++count) + s + t; };
    auto text = [&](ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) { return p(parameter).stringify(); };
    bool series = false;

    if (has_near_line()) {
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R) || has_far_line() ||
                          is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R);
        const std::string next = more ? new_node() : far;
        // A W-element names the input node and its reference, then the output node and its
        // reference. The model name here must match the .MODEL line that follows, which holds the
        // inductance and capacitance per length.
        out << line({"wtline_near_" + s + t, cur, vssn, next, vssn,
                     "N=1 L=" + text(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH), "RLGCMODEL=tlinemodel_near_" + s + t});
        out << line({".MODEL tlinemodel_near_" + s + t, "w", "MODELTYPE=RLGC", "N=1",
                     "Lo=" + text(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH),
                     "Co=" + text(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH)});
        cur = next;
        series = true;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_C))
        out << line({"Cnear" + s + t, cur, vssn, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_C)});
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R)) {
        series = true;
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) || has_far_line();
        const std::string next = more ? new_node() : far;
        out << line({"Rnear_series" + s + t, cur, next, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R)});
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R))
        out << line({"Rnear_pullup" + s + t, cur, vtt, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R)});
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R))
        out << line({"Rnear_pulldown" + s + t, cur, vssn, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R)});
    if (has_far_line()) {
        // Nodes are compared by name here, so the two port names must differ: with equal names a
        // far line would fail this check even with no near part.
        if (cur == far) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
        series = true;
        const std::string next = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) ? new_node() : far;
        out << line({"wtline" + s + t, cur, vssn, next, vssn, "N=1 L=" + text(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH),
                     "RLGCMODEL=tlinemodel" + s + t});
        out << line({".MODEL tlinemodel" + s + t, "w", "MODELTYPE=RLGC", "N=1",
                     "Lo=" + text(ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH),
                     "Co=" + text(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH)});
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
        if (cur == far) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_SINGLE_ENDED_BOARD_MODEL_SOURCE);
        series = true;
        out << line({"Rfar_series" + s + t, cur, far, text(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)});
        cur = far;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R))
        out << line({"Rfar_pullup" + s + t, cur, vtt, text(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R)});
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R))
        out << line({"Rfar_pulldown" + s + t, cur, vssn, text(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R)});
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_C))
        out << line({"Cfar" + s + t, cur, vssn, text(ZEB_BOARD_MODEL_PARAMETER_FAR_C)});
    // Without a series part the far port appears in no line above, so this resistor is what
    // connects it.
    if (!series)
        out << line({"Rsmall" + s + t, cur, far, ZEB_VALUE(SHORT_OHMS).stringify(),
                     "* Short between " + cur + " and " + far});
}
