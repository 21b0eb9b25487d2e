/*
 * Builds the two-legged board network between a differential pin and its far end, once as elements
 * of a simulation netlist and once as SPICE text, and makes a key string from the same parameters.
 * Both builders walk one path: near line, near series resistor, far line, far series resistor,
 * each optional. They keep a current pair of nodes, hang the shunt parts on whichever pair the
 * walk has reached, and move on to a new pair or, after the last series element, to the far end.
 * The topology is written out twice, so a change to its order or conditions belongs in both
 * builders. Only the simulation netlist gets bleeder resistors.
 */
#include "vrl/zeb/zeb_differential_board_model.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl_werbo/werbo_netlist.h"

#include <utility>

namespace {

const char* const ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE = "vrl/zeb/zeb_differential_board_model";
// Ten megohms gives a node a DC path while drawing almost no current: 1 V across it is 0.1 uA.
const double ZEB_DIFFERENTIAL_BOARD_MODEL_BLEEDER_OHMS = 1e7;
// Joins pin and far end when no series element does. It is small but not zero, so the two stay
// separate nodes with a finite conductance between them.
const double ZEB_DIFFERENTIAL_BOARD_MODEL_SHORT_OHMS = 1e-5;

// One node per leg. Both members may hold the same node, as the ground and termination pairs do,
// so that one helper serves leg-to-leg and leg-to-rail elements.
struct DIFFERENTIAL_LEGS {
    WERBO_NODE* p;
    WERBO_NODE* n;
};

} // namespace

using zeb_board_text::line;

ZEB_DIFFERENTIAL_BOARD_MODEL::ZEB_DIFFERENTIAL_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup)
    : ZEB_BOARD_TRACE_MODEL(pin, setup, true, ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE)
{
}

// The key is the digit 2 followed by the 18 listed parameters in table order. Reordering, adding
// or dropping an entry changes the key of every model, so keys made before and after such a change
// do not match.
std::string ZEB_DIFFERENTIAL_BOARD_MODEL::stringify() const
{
    static const int ORDER[] = {
        ZEB_BOARD_MODEL_PARAMETER_NEAR_C,              ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R,
        ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R,       ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R,
        ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH,        ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH,
        ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH,  ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R,
        ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R,        ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R,
        ZEB_BOARD_MODEL_PARAMETER_FAR_C,               ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V,
        ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C,       ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R,
        ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R,  ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH,
        ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH,
    };
    return "2" + key_fields(ORDER, static_cast<int>(sizeof ORDER / sizeof ORDER[0]));
}

// Ports are pin p, pin n, far p, far n, reference and an optional sixth node that takes the
// bleeders. The SPICE printer orders its ports differently, so the two arrays are not
// interchangeable. The nodes belong to the caller; this method adds only inner nodes and elements.
void ZEB_DIFFERENTIAL_BOARD_MODEL::instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                                               double vccio) const
{
    if (!(num_ports == 6 || num_ports == 5)) ZEB_INTERNAL_ERROR("(num_ports == 6) || (num_ports == 5)", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
    const DIFFERENTIAL_LEGS pin{ports[0], ports[1]};
    const DIFFERENTIAL_LEGS far_end{ports[2], ports[3]};
    WERBO_NODE* const reference = ports[4];
    // With five ports the bleeders return to the reference node instead.
    WERBO_NODE* const bleed_to = num_ports == 6 ? ports[5] : ports[4];
    auto bleeder = [&](WERBO_NODE* node) { netlist->create_resistor(node, bleed_to, ZEB_DIFFERENTIAL_BOARD_MODEL_BLEEDER_OHMS, "", 1); };
    auto new_pair = [&](bool with_bleeders) {
        DIFFERENTIAL_LEGS legs{netlist->create_anonymous_node(), netlist->create_anonymous_node()};
        if (with_bleeders) {
            bleeder(legs.p);
            bleeder(legs.n);
        }
        return legs;
    };
    auto number = [&](ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) { return static_cast<double>(p(parameter)); };
    // The value goes unchanged into each leg: a 50 ohm pull-down becomes two 50 ohm resistors, one
    // from p and one from n, not one shared resistor.
    auto each_leg = [&](const DIFFERENTIAL_LEGS& from, const DIFFERENTIAL_LEGS& to, double value, bool capacitor) {
        for (auto [a, b] : {std::pair(from.p, to.p), std::pair(from.n, to.n)}) {
            if (capacitor)
                netlist->create_capacitor(a, b, value, "", 1);
            else
                netlist->create_resistor(a, b, value, "", 1);
        }
    };
    // The parameters are passed as capacitance, inductance, length, while the printer's tlines
    // takes length, inductance, capacitance. All share one enum type, so a swapped pair would
    // still compile.
    auto lines = [&](const DIFFERENTIAL_LEGS& from, const DIFFERENTIAL_LEGS& to, ZEB_BOARD_MODEL_PARAMETER_ENUM c, ZEB_BOARD_MODEL_PARAMETER_ENUM l,
                     ZEB_BOARD_MODEL_PARAMETER_ENUM length) {
        netlist->create_nonlumped_tline(from.p, to.p, reference, number(c), number(l), number(length), "", 1);
        netlist->create_nonlumped_tline(from.n, to.n, reference, number(c), number(l), number(length), "", 1);
    };
    // A series element that starts at the far end would have nowhere to go, so the walk must not
    // have arrived there yet. The conditions that choose each next pair keep this true by looking
    // ahead for later series elements.
    auto check_not_at_far_end = [&](const DIFFERENTIAL_LEGS& cur) {
        if (cur.p == far_end.p) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        if (cur.n == far_end.n) ZEB_INTERNAL_ERROR("current_nodeb != far_endb", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
    };
    const DIFFERENTIAL_LEGS ground{reference, reference};

    netlist->print_debug("\n// BEGIN DIFFERENTIAL BOARD MODEL");
    // The pin's own bleeders go to the reference even when a sixth port is given, and they do not
    // count as the shunt that is tracked below.
    netlist->create_resistor(pin.p, reference, ZEB_DIFFERENTIAL_BOARD_MODEL_BLEEDER_OHMS, "", 1);
    netlist->create_resistor(pin.n, reference, ZEB_DIFFERENTIAL_BOARD_MODEL_BLEEDER_OHMS, "", 1);
    DIFFERENTIAL_LEGS cur = pin;
    // Set once any series element is placed. While it is false the current pair is still the pin
    // pair, and the far end is not yet connected.
    bool series = false;
    // Records that bleeders or a pull-down were placed along the way. Pull-ups, capacitors and
    // differential resistors leave it false, so the closing bleeders are still added after them.
    bool shunt = false;
    // Stays null until a pull-up needs the termination node, so a board without pull-ups creates
    // none.
    WERBO_NODE* vtt = nullptr;

    if (has_near_line()) {
        // A line's impedance is sqrt(L/C) and its delay grows with sqrt(L*C), so both values have
        // to be above zero.
        if (!(number(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH) > 0 &&
              number(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH) > 0))
            ZEB_INTERNAL_ERROR("(m_near_tline_l_per_length > 0) && (m_near_tline_c_per_length > 0)", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        series = true;
        DIFFERENTIAL_LEGS next = far_end;
        // The near line ends on a new pair only if another series element follows. With a near
        // line and a far series resistor, say, it stops at an inner pair, and the resistor covers
        // the rest of the way.
        if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R) || has_far_line() ||
            is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
            next = new_pair(true);
            shunt = true;
        }
        lines(cur, next, ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH,
              ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH);
        cur = next;
    }
    // Sits after the near line but before the near series resistor, whereas the near differential,
    // pull-up and pull-down resistors below attach after that resistor.
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_C)) each_leg(cur, ground, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_C), true);
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R)) {
        series = true;
        // A new pair whenever the far line or the far series resistor follows.
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) || has_far_line();
        // These nodes need no bleeders of their own, because the series resistor already ties them
        // to the previous pair.
        const DIFFERENTIAL_LEGS next = more ? new_pair(false) : far_end;
        each_leg(cur, next, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R), false);
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R))
        netlist->create_resistor(cur.p, cur.n, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R), "", 1);
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R)) {
        vtt = create_termination(netlist, reference, vccio);
        each_leg(DIFFERENTIAL_LEGS{vtt, vtt}, cur, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R), false);
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R)) {
        each_leg(cur, ground, number(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R), false);
        shunt = true;
    }
    if (has_far_line()) {
        if (!(number(ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH) > 0 &&
              number(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH) > 0))
            ZEB_INTERNAL_ERROR("(m_tline_l_per_length > 0) && (m_tline_c_per_length > 0)", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        check_not_at_far_end(cur);
        series = true;
        DIFFERENTIAL_LEGS next = far_end;
        // The pair between the far line and the far series resistor gets bleeders, and the far end
        // then has its DC path through that resistor. Without the resistor the line runs straight
        // to the far end.
        if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
            next = new_pair(true);
            shunt = true;
        }
        lines(cur, next, ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH,
              ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH);
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
        check_not_at_far_end(cur);
        series = true;
        each_leg(cur, far_end, number(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R), false);
        cur = far_end;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R)) {
        // Reuses the node made for the near pull-up, so both ends share one termination source.
        if (vtt == nullptr) vtt = create_termination(netlist, reference, vccio);
        each_leg(DIFFERENTIAL_LEGS{vtt, vtt}, cur, number(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R), false);
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R)) {
        each_leg(cur, ground, number(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R), false);
        shunt = true;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_C)) each_leg(cur, ground, number(ZEB_BOARD_MODEL_PARAMETER_FAR_C), true);
    // Attached to the far end rather than to the current pair. The two are the same after any
    // series element; without one they differ, and the resistor is then reached through the short
    // below.
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R))
        netlist->create_resistor(far_end.p, far_end.n, number(ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R), "", 1);
    // The current pair moves only in blocks that also set series, so here it must still be the pin
    // pair. Without this short the far end would be cut off from the pin.
    if (!series) {
        if (cur.p != pin.p) ZEB_INTERNAL_ERROR("current_node == pin", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        if (cur.n != pin.n) ZEB_INTERNAL_ERROR("current_nodeb == pinb", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        each_leg(pin, far_end, ZEB_DIFFERENTIAL_BOARD_MODEL_SHORT_OHMS, false);
    }
    // Example: with only a near series resistor, the walk ends at the far end with no shunt, so
    // both far nodes get bleeders. With no series element they go on the pin pair.
    if (!shunt) {
        bleeder(cur.p);
        bleeder(cur.n);
    }
    netlist->print_debug("// END DIFFERENTIAL BOARD MODEL\n");
}

// Ports here are near p, far p, near n, far n. The walk matches instantiate, but values are
// printed as the parameters' own text, and no bleeders are written.
void ZEB_DIFFERENTIAL_BOARD_MODEL::print_spice_netlist(std::ostream& out, const std::string port_names[],
                                                       std::string suffix) const
{
    if (port_names == nullptr) ZEB_INTERNAL_ERROR("ports!=NULL", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
    out << "* Board termination network as specified in Veltrim\n";
    check_line_values_are_numbers();

    struct NAMES {
        std::string p;
        std::string n;
    };
    const std::string& s = suffix;
    const std::string t = zeb_board_text::node_tail(port_names[0]);
    const NAMES far{port_names[1], port_names[3]};
    // Carries no suffix, unlike the termination and inner nodes, so networks printed with
    // different suffixes but the same tail share this ground.
    const std::string vssn = "vssn" + t;
    const std::string vtt = "vtt" + s + t;
    NAMES cur{port_names[0], port_names[2]};
    int count = 0;
    // Numbers follow the walk, starting at 1, with a b marking the n leg: board_1 and board_1b,
    // before suffix and tail. With both lines and both series resistors set, the count reaches 3.
    auto new_pair = [&] {
        ++count;
        return NAMES{"board_" + std::to_string(count) + s + t, "board_" + std::to_string(count) + "b" + s + t};
    };
    auto text = [&](ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) { return p(parameter).stringify(); };
    // An element in each leg: BASE + S + T for p, BASE + "b" + S + T for n.
    auto both = [&](const std::string& base, const NAMES& a, const NAMES& b, const std::string& value) {
        out << line({base + s + t, a.p, b.p, value});
        out << line({base + "b" + s + t, a.n, b.n, value});
    };
    auto check_not_at_far_end = [&] {
        if (cur.p == far.p) ZEB_INTERNAL_ERROR("current_node != far_end", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        if (cur.n == far.n) ZEB_INTERNAL_ERROR("current_nodeb != far_endb", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
    };
    auto tlines = [&](const std::string& base, const std::string& model, const NAMES& next,
                      ZEB_BOARD_MODEL_PARAMETER_ENUM length, ZEB_BOARD_MODEL_PARAMETER_ENUM l,
                      ZEB_BOARD_MODEL_PARAMETER_ENUM c) {
        out << line({base + s + t, cur.p, vssn, next.p, vssn, "N=1 L=" + text(length), "RLGCMODEL=" + model + s + t});
        // Cutting the first six characters, the length of wtline, puts the b right after that
        // word: wtline_near_ gives wtlineb_near_, and plain wtline gives wtlineb. A base shorter
        // than six characters would make substr throw.
        out << line({"wtlineb" + base.substr(6) + s + t, cur.n, vssn, next.n, vssn, "N=1 L=" + text(length),
                     "RLGCMODEL=" + model + s + t});
        // Both legs refer to this one model. The near and far lines pass different model names, so
        // their cards do not clash when both are printed.
        out << line({".MODEL " + model + s + t, "w", "MODELTYPE=RLGC", "N=1", "Lo=" + text(l), "Co=" + text(c)});
    };
    const NAMES ground{vssn, vssn};
    const NAMES termination{vtt, vtt};
    bool series = false;

    if (has_near_line()) {
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R) || has_far_line() ||
                          is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R);
        // The same look-ahead as in instantiate; if the two differed, the printed network would no
        // longer match the simulated one.
        const NAMES next = more ? new_pair() : far;
        tlines("wtline_near_", "tlinemodel_near_", next, ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH,
               ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH);
        cur = next;
        series = true;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_C)) both("Cnear", cur, ground, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_C));
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R)) {
        series = true;
        const bool more = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) || has_far_line();
        const NAMES next = more ? new_pair() : far;
        both("Rnear_series", cur, next, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R));
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R))
        out << line({"Rnear_differential" + s + t, cur.p, cur.n, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R)});
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R))
        both("Rnear_pullup", cur, termination, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R));
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R))
        both("Rnear_pulldown", cur, ground, text(ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R));
    if (has_far_line()) {
        check_not_at_far_end();
        series = true;
        const NAMES next = is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R) ? new_pair() : far;
        tlines("wtline", "tlinemodel", next, ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH,
               ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH, ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH);
        cur = next;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R)) {
        check_not_at_far_end();
        series = true;
        both("Rfar_series", cur, far, text(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R));
        cur = far;
    }
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R))
        both("Rfar_pullup", cur, termination, text(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R));
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R))
        both("Rfar_pulldown", cur, ground, text(ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R));
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_C)) both("Cfar", cur, ground, text(ZEB_BOARD_MODEL_PARAMETER_FAR_C));
    if (is_set(ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R))
        out << line({"Rfar_differential" + s + t, far.p, far.n, text(ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R)});
    // As in instantiate, no series element means the current names are still the near ports, and a
    // tiny resistor in each leg connects them to the far ones.
    if (!series) {
        if (cur.p != port_names[0]) ZEB_INTERNAL_ERROR("current_node == ports[0]", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        if (cur.n != port_names[2]) ZEB_INTERNAL_ERROR("current_nodeb == ports[2]", ZEB_DIFFERENTIAL_BOARD_MODEL_SOURCE);
        out << " * Short between " + cur.p + " and " + far.p + "\n";
        both("Rsmall", cur, far, ZEB_VALUE(ZEB_DIFFERENTIAL_BOARD_MODEL_SHORT_OHMS).stringify());
    }
}
