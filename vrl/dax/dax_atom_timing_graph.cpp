/*
 * Works out rise and fall delays of timing arcs through atoms, corner by corner, and updates or
 * drops the detailed path graph that goes with each corner's numbers. A delay record has eight
 * slots: min values in 0 to 3, max values in 4 to 7, each half ordered RR, RF, FR, FF by input and
 * output transition. An illegal slot stands for a transition that does not occur and is skipped,
 * not used as a number. The free functions combine, merge and convert such records; the arc
 * methods apply them to the corners, so two arcs being joined need equal corner counts.
 */
#include "vrl/dax/dax_atom_timing_graph.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace {

constexpr const char* DAX_ATG_SOURCE = "vrl/dax/dax_atom_timing_graph";
using DAX_ATG_D = DAX_TRANSITION_DELAYS;

// An illegal operand counts as absent, so the other one wins whatever its size; the result is
// illegal only if both are. This lets a search start from DAX_ILLEGAL_DELAY without a special
// first step.
float dax_atg_lmin(float a, float b)
{
    if (!DAX_ATG_D::is_legal(a)) return b;
    if (!DAX_ATG_D::is_legal(b)) return a;
    return std::min(a, b);
}

float dax_atg_lmax(float a, float b)
{
    if (!DAX_ATG_D::is_legal(a)) return b;
    if (!DAX_ATG_D::is_legal(b)) return a;
    return std::max(a, b);
}

bool dax_atg_any_legal(const DAX_ATG_D& d, std::initializer_list<int> slots)
{
    for (int s : slots)
        if (DAX_ATG_D::is_legal(d[s])) return true;
    return false;
}

// Slot of side (0 min, 1 max), input and output transition (0 rise, 1 fall).
constexpr int dax_atg_slot(int side, int in, int out) { return side * 4 + in * 2 + out; }

// "virsk_detailed_timing_all_paths", read once.
bool dax_atg_keep_all_paths()
{
    static const bool on = cfg_is_on("virsk_detailed_timing_all_paths", false);
    return on;
}

// A zero-delay inverting detailed arc (R->F and F->R 0).
KEVO_DETAILED_TIMING_ARC dax_atg_inverting_arc(const char* label)
{
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = label;
    for (int side = 0; side < 2; ++side) {
        arc.m_delays[dax_atg_slot(side, 0, 1)] = 0.0f;
        arc.m_delays[dax_atg_slot(side, 1, 0)] = 0.0f;
    }
    return arc;
}

KEVO_DETAILED_TIMING_NODE dax_atg_named_node(const std::string& name)
{
    KEVO_DETAILED_TIMING_NODE node;
    node.m_name = name;
    return node;
}

} // namespace

// ----- arc types -----

bool kevo_edge_type_is_clock_related(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_TCO || type == KEVO_PHYSICAL_EDGE_ASYNC ||
           type == KEVO_PHYSICAL_EDGE_RECOVERY || type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH ||
           type == KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD || type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH;
}

bool kevo_edge_type_is_constraint(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY ||
           kevo_edge_type_is_self_feeding_constraint(type);
}

bool kevo_edge_type_is_self_feeding_constraint(int type)
{
    return type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH || type == KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD ||
           type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH;
}

// ----- delay records -----

DAX_TRANSITION_DELAYS DAX_TRANSITION_DELAYS::make(float min_rr, float min_rf, float min_fr, float min_ff,
                                                  float max_rr, float max_rf, float max_fr, float max_ff)
{
    DAX_TRANSITION_DELAYS d;
    const float values[8] = {min_rr, min_rf, min_fr, min_ff, max_rr, max_rf, max_fr, max_ff};
    std::copy(values, values + 8, d.m_delays);
    return d;
}

DAX_TRANSITION_DELAYS DAX_TRANSITION_DELAYS::all(float value)
{
    DAX_TRANSITION_DELAYS d;
    std::fill(d.m_delays, d.m_delays + 8, value);
    return d;
}

bool DAX_TRANSITION_DELAYS::operator==(const DAX_TRANSITION_DELAYS& other) const
{
    return std::equal(m_delays, m_delays + 8, other.m_delays);
}

bool DAX_TRANSITION_DELAYS::has_rx_transfer() const { return dax_atg_any_legal(*this, {MIN_RR, MIN_RF, MAX_RR, MAX_RF}); }
bool DAX_TRANSITION_DELAYS::has_fx_transfer() const { return dax_atg_any_legal(*this, {MIN_FR, MIN_FF, MAX_FR, MAX_FF}); }
bool DAX_TRANSITION_DELAYS::has_legal_value() const { return has_rx_transfer() || has_fx_transfer(); }

// The trigger edge is read off the input transitions that have a legal value: RR or RF alone means
// rising, FR or FF alone falling.
int DAX_TRANSITION_DELAYS::get_trigger_edge() const
{
    const bool rx = has_rx_transfer(), fx = has_fx_transfer();
    if (rx && fx) return TRIGGER_BOTH;
    if (rx) return TRIGGER_RISING;
    if (fx) return TRIGGER_FALLING;
    return TRIGGER_NONE;
}

// Returns 0 when only RR or FF slots are legal, 1 when only RF or FR slots are, and 2 for a
// mixture. The codes 0 and 1 are also what build_detailed_graphs passes to constrain_unateness.
int DAX_TRANSITION_DELAYS::get_unateness() const
{
    const bool pos = dax_atg_any_legal(*this, {MIN_RR, MIN_FF, MAX_RR, MAX_FF});
    const bool neg = dax_atg_any_legal(*this, {MIN_RF, MIN_FR, MAX_RF, MAX_FR});
    if (pos && neg) return 2;
    if (pos) return 0;
    if (neg) return 1;
    return UNATENESS_NONE;
}

// Positive and negative delays are treated differently, so that a factor above 1 makes both later:
// with 1.1, 100 becomes 110 and -100 becomes -90, where plain multiplication would give -110.
void DAX_TRANSITION_DELAYS::derate(float factor)
{
    for (float& v : m_delays) {
        if (!is_legal(v)) continue;
        v = v >= 0.0f ? v * factor : v + std::fabs(v * (factor - 1.0f));
    }
}

// Joins a and b where a's output transition is b's input transition, trying both middle
// transitions and keeping the worse: the larger sum on the max side, the smaller on the min side.
// With a RR 10 and RF 12 and b RR 5 and FR 4, RR is 15 through a rise and 16 through a fall, so
// max RR is 16 and min RR 15. A middle transition missing on either side is passed over, and with
// none left the slot is illegal. The order of the arguments matters.
DAX_TRANSITION_DELAYS dax_combine_arc_delays_in_series(const DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b)
{
    DAX_TRANSITION_DELAYS r;
    for (int side = 0; side < 2; ++side)
        for (int in = 0; in < 2; ++in)
            for (int out = 0; out < 2; ++out) {
                float best = DAX_ILLEGAL_DELAY;
                for (int mid = 0; mid < 2; ++mid) {
                    const float x = a[dax_atg_slot(side, in, mid)], y = b[dax_atg_slot(side, mid, out)];
                    if (!DAX_ATG_D::is_legal(x) || !DAX_ATG_D::is_legal(y)) continue;
                    best = side == 1 ? dax_atg_lmax(best, x + y) : dax_atg_lmin(best, x + y);
                }
                r[dax_atg_slot(side, in, out)] = best;
            }
    return r;
}

DAX_TRANSITION_DELAYS dax_delays_negated(const DAX_TRANSITION_DELAYS& d)
{
    DAX_TRANSITION_DELAYS r = d;
    for (float& v : r.m_delays)
        if (DAX_ATG_D::is_legal(v)) v = -v;
    return r;
}

float dax_delays_min_of_early(const DAX_TRANSITION_DELAYS& d)
{
    float r = DAX_ILLEGAL_DELAY;
    for (int i = 0; i < 4; ++i) r = dax_atg_lmin(r, d[i]);
    return r;
}

float dax_delays_max_of_late(const DAX_TRANSITION_DELAYS& d)
{
    float r = DAX_ILLEGAL_DELAY;
    for (int i = 4; i < 8; ++i) r = dax_atg_lmax(r, d[i]);
    return r;
}

int dax_delays_valid_transitions(const DAX_TRANSITION_DELAYS& d) { return d.get_unateness(); }

// Works slot by slot, min against min and max against max. A slot that is illegal in either
// operand keeps the value of a default record.
DAX_TRANSITION_DELAYS dax_delays_subtract(const DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b)
{
    DAX_TRANSITION_DELAYS r;
    for (int i = 0; i < 8; ++i)
        if (DAX_ATG_D::is_legal(a[i]) && DAX_ATG_D::is_legal(b[i])) r[i] = a[i] - b[i];
    return r;
}

DAX_TRANSITION_DELAYS dax_delays_add(const DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b)
{
    DAX_TRANSITION_DELAYS r;
    for (int i = 0; i < 8; ++i)
        if (DAX_ATG_D::is_legal(a[i]) && DAX_ATG_D::is_legal(b[i])) r[i] = a[i] + b[i];
    return r;
}

// Converts seconds to whole picoseconds, so 1.6e-12 becomes 2. An illegal delay becomes
// DAX_ILLEGAL_INT_DELAY, which dax_delays_from_int_ps turns back into an illegal one.
int dax_delays_to_int_ps(float seconds)
{
    if (!DAX_ATG_D::is_legal(seconds)) return DAX_ILLEGAL_INT_DELAY;
    const float ps = seconds * 1e12f;
    // Converting a NaN to int is undefined and the clamp would not stop it, so it is caught first.
    if (std::isnan(ps)) return DAX_ILLEGAL_INT_DELAY;
    const double rounded = std::round(static_cast<double>(ps));
    constexpr double hi = std::numeric_limits<int>::max();
    // The lower bound stays one above the illegal marker, so that a very negative legal delay is
    // not taken for a missing one.
    constexpr double lo = DAX_ILLEGAL_INT_DELAY + 1.0;
    return static_cast<int>(std::clamp(rounded, lo, hi));
}

float dax_delays_from_int_ps(int ps)
{
    if (ps == DAX_ILLEGAL_INT_DELAY) return DAX_ILLEGAL_DELAY;
    return static_cast<float>(ps) * 1e-12f;
}

void dax_delays_to_int_ps(const DAX_TRANSITION_DELAYS& d, int out[8])
{
    for (int i = 0; i < 8; ++i) out[i] = dax_delays_to_int_ps(d[i]);
}

DAX_TRANSITION_DELAYS dax_delays_from_int_ps(const int ps[8])
{
    DAX_TRANSITION_DELAYS d;
    for (int i = 0; i < 8; ++i) d[i] = dax_delays_from_int_ps(ps[i]);
    return d;
}

void dax_set_roz_edge_delays(const int r[4], ROZ_EDGE& edge, int corner)
{
    // Read at the first call and kept for the process, so a later change of the setting has no
    // effect here. The overload with hold_reduction takes the value from its caller.
    static const int hold_reduction = cfg_get_int_value("roz_global_hold_reduction", 0);
    dax_set_roz_edge_delays(r, edge, corner, hold_reduction);
}

// Takes r[0] and r[1] as early delays and r[2] and r[3] as late ones and hands the edge late and
// early values in turn. Late values pass unchanged. Early ones are negated and raised by
// hold_reduction: 30 with a reduction of 5 becomes -25.
void dax_set_roz_edge_delays(const int r[4], ROZ_EDGE& edge, int corner, int hold_reduction)
{
    const auto late = [](int v) { return v; };
    const auto early = [hold_reduction](int v) {
        if (v == DAX_ILLEGAL_INT_DELAY) return v;
        // The difference is taken in 64 bits and then clamped, as it could overflow an int or land
        // on the illegal marker.
        const long long x = static_cast<long long>(hold_reduction) - v;
        return static_cast<int>(std::clamp<long long>(x, DAX_ILLEGAL_INT_DELAY + 1LL, std::numeric_limits<int>::max()));
    };
    int values[4];
    // For a positive-unate edge the pairs go out as (r[2], r[0]) then (r[3], r[1]); for any other
    // unateness the two pairs change places.
    if (edge.get_unateness() == ROZ_POS_UNATE) {
        values[0] = late(r[2]), values[1] = early(r[0]), values[2] = late(r[3]), values[3] = early(r[1]);
    } else {
        values[0] = late(r[3]), values[1] = early(r[1]), values[2] = late(r[2]), values[3] = early(r[0]);
    }
    edge.set_4_delays_for_corner(corner, values);
}

// Widens a to cover both records: the smaller of the min values and the larger of the max values.
// A transition that only one of them has is taken over from that one.
void dax_min_max_delays_merge(DAX_TRANSITION_DELAYS& a, const DAX_TRANSITION_DELAYS& b)
{
    for (int i = 0; i < 4; ++i) a[i] = dax_atg_lmin(a[i], b[i]);
    for (int i = 4; i < 8; ++i) a[i] = dax_atg_lmax(a[i], b[i]);
}

// Lists max slots first in capitals, then min slots in small letters, in picoseconds, leaving out
// illegal ones: max RR of 12.34 ps and min RR of 0 give "RR:12.3,rr:0". Sizes up to 0.1 ps switch
// to exponent form, since one decimal would lose them.
std::string dax_transition_delays_to_string(const DAX_TRANSITION_DELAYS& d)
{
    static const char* const labels[8] = {"RR", "RF", "FR", "FF", "rr", "rf", "fr", "ff"};
    static const int slots[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    std::string text;
    for (int i = 0; i < 8; ++i) {
        const float v = d[slots[i]];
        if (!DAX_ATG_D::is_legal(v)) continue;
        if (!text.empty()) text += ',';
        text += labels[i];
        text += ':';
        const double ps = static_cast<double>(v) * 1e12;
        char buffer[64];
        if (v == 0.0f)
            std::snprintf(buffer, sizeof buffer, "0");
        else if (std::fabs(ps) > 0.1)
            std::snprintf(buffer, sizeof buffer, "%.1f", ps);
        else
            std::snprintf(buffer, sizeof buffer, "%.3e", ps);
        text += buffer;
    }
    return text.empty() ? std::string("no valid delays") : text;
}

// ----- arcs -----

DAX_ATOM_TIMING_ARC::DAX_ATOM_TIMING_ARC(const std::vector<DAX_TRANSITION_DELAYS>& delays, int type)
    : m_flags(FLAG_NO_REGISTER_NAME)
{
    m_corners.reserve(delays.size());
    for (const DAX_TRANSITION_DELAYS& d : delays) m_corners.push_back(CORNER{d, {}});
    set_type(type);
}

// The one bounds check behind the four corner accessors. The non-const ones cast the const away
// from its result, which is sound because they are called on a non-const arc.
const DAX_ATOM_TIMING_ARC::CORNER& DAX_ATOM_TIMING_ARC::corner_entry(std::size_t i) const
{
    if (!(i < m_corners.size())) DAX_INTERNAL_ERROR("i < m_corners.size()", DAX_ATG_SOURCE);
    return m_corners[i];
}

DAX_TRANSITION_DELAYS& DAX_ATOM_TIMING_ARC::corner(std::size_t i)
{
    return const_cast<CORNER&>(corner_entry(i)).m_delays;
}

const DAX_TRANSITION_DELAYS& DAX_ATOM_TIMING_ARC::corner(std::size_t i) const { return corner_entry(i).m_delays; }

KEVO_DETAILED_TIMING_GRAPH& DAX_ATOM_TIMING_ARC::corner_detailed_graph(std::size_t i)
{
    return const_cast<CORNER&>(corner_entry(i)).m_detailed;
}

const KEVO_DETAILED_TIMING_GRAPH& DAX_ATOM_TIMING_ARC::corner_detailed_graph(std::size_t i) const
{
    return corner_entry(i).m_detailed;
}

void DAX_ATOM_TIMING_ARC::resize_corners(std::size_t count) { m_corners.resize(count); }

// Keeps the pointer and not a copy, so the name must live as long as the arc may be asked for it.
void DAX_ATOM_TIMING_ARC::set_register(const ZAL_INSTANCE_NAME* name, BLIX symbol)
{
    m_instance_name = name;
    m_symbol = symbol;
}

// The instance name takes precedence over the symbol. Calling this without either is an internal
// error, so has_reg_name must be tested first.
std::string DAX_ATOM_TIMING_ARC::get_name() const
{
    if (m_instance_name) return m_instance_name->get_short_hpath(0);
    if (!has_reg_name()) DAX_INTERNAL_ERROR("has_reg_name()", DAX_ATG_SOURCE);
    return m_symbol.cname();
}

// Returns an empty name while FLAG_NO_REGISTER_NAME is set, as the constructor leaves it.
// Otherwise a stored name wins, and a clock-related arc without one gets a made-up name: source
// port "clk" gives "clk.reg", and a source without a port name uses the destination's port id,
// such as "7.reg". hierarchical becomes true only for an instance name.
std::string DAX_ATOM_TIMING_ARC::get_register_name(const DAX_ATOM_TIMING_NODE& src, const DAX_ATOM_TIMING_NODE& dst,
                                                   bool& hierarchical) const
{
    hierarchical = false;
    if (m_flags & FLAG_NO_REGISTER_NAME) return {};
    if (has_reg_name()) {
        hierarchical = m_instance_name != nullptr;
        return get_name();
    }
    if (!kevo_edge_type_is_clock_related(get_type())) return {};
    if (!src.m_port_name.empty()) return src.m_port_name + ".reg";
    return std::to_string(dst.m_bcm_port_id) + ".reg";
}

// Looks at corner 0 alone, so the corners are taken to agree on the edge. An arc without corners
// fails the check in corner_entry.
int DAX_ATOM_TIMING_ARC::get_trigger_edge() const
{
    const int type = get_type();
    if (type == KEVO_PHYSICAL_EDGE_TDQ || type == KEVO_PHYSICAL_EDGE_SYNC)
        DAX_INTERNAL_ERROR("Edge type does not have a trigger edge!", DAX_ATG_SOURCE);
    return corner(0).get_trigger_edge();
}

const char* DAX_ATOM_TIMING_ARC::type_name(int type)
{
    // Indexed by the edge type, so the order must follow the enum; PULSE_WIDTH is the last entry
    // allowed.
    static const char* const names[] = {"TSU",   "TCO",      "TDQ",          "SYNC",       "ASYNC",
                                        "RECOVERY", "MIN_PULSE_WIDTH", "MINIMUM_PERIOD", "PULSE_WIDTH"};
    if (type < 0 || type > KEVO_PHYSICAL_EDGE_PULSE_WIDTH) return "INVALID";
    return names[type];
}

// Maps the model's timing type, 0 to 11, to an arc type and copies the corners in a form that
// suits it. A number outside that range is an internal error.
void DAX_ATOM_TIMING_ARC::set_type_from_timing(const DAX_TIMING_MODEL_ENTRY& entry)
{
    const int timing = entry.m_timing_type;
    if (timing < 0 || timing > 11) {
        char buffer[4096];
        std::snprintf(buffer, sizeof buffer, "Error: Unhandled timing type %d", timing);
        DAX_INTERNAL_ERROR(buffer, DAX_ATG_SOURCE);
    }
    // These two change the type and leave the arc's corners as they were; the entry's delays are
    // not read.
    if (timing == 6 || timing == 7) {
        set_type(KEVO_PHYSICAL_EDGE_ASYNC);
        return;
    }
    static const int types[12] = {KEVO_PHYSICAL_EDGE_SYNC,           KEVO_PHYSICAL_EDGE_SYNC,
                                  KEVO_PHYSICAL_EDGE_TCO,            KEVO_PHYSICAL_EDGE_TDQ,
                                  KEVO_PHYSICAL_EDGE_TSU,            KEVO_PHYSICAL_EDGE_RECOVERY,
                                  KEVO_PHYSICAL_EDGE_ASYNC,          KEVO_PHYSICAL_EDGE_ASYNC,
                                  KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH,
                                  KEVO_PHYSICAL_EDGE_PULSE_WIDTH,    KEVO_PHYSICAL_EDGE_PULSE_WIDTH};
    set_type(types[timing]);
    resize_corners(entry.m_corners.size());
    for (std::size_t i = 0; i < entry.m_corners.size(); ++i) {
        const DAX_TRANSITION_DELAYS& from = entry.m_corners[i].m_delays;
        DAX_TRANSITION_DELAYS& to = m_corners[i].m_delays;
        m_corners[i].m_detailed = entry.m_corners[i].m_detailed;
        if (timing <= 5) {
            to = from;
        } else if (timing <= 9) {
            to = DAX_TRANSITION_DELAYS{};
            to[DAX_ATG_D::MAX_RR] = from[DAX_ATG_D::MAX_RR];
            to[DAX_ATG_D::MAX_RF] = from[DAX_ATG_D::MAX_RF];
        } else {
            to = DAX_TRANSITION_DELAYS{};
            // Types 10 and 11 collapse to one early and one late figure, stored under the rising
            // input for both outputs: min values 3, 4, 2 and 5 put 2 into MIN_RR and MIN_RF.
            to[DAX_ATG_D::MIN_RR] = to[DAX_ATG_D::MIN_RF] = dax_delays_min_of_early(from);
            to[DAX_ATG_D::MAX_RR] = to[DAX_ATG_D::MAX_RF] = dax_delays_max_of_late(from);
        }
    }
}

// Merges a parallel arc into this one by widening each corner's delays. A path graph survives only
// if both arcs have one, because the paths of one arc alone would not account for the merged
// delays.
void DAX_ATOM_TIMING_ARC::merge_corners(const DAX_ATOM_TIMING_ARC& src)
{
    if (!(size() == src.size())) DAX_INTERNAL_ERROR("size() == src.size()", DAX_ATG_SOURCE);
    for (std::size_t i = 0; i < size(); ++i) {
        dax_min_max_delays_merge(m_corners[i].m_delays, src.m_corners[i].m_delays);
        KEVO_DETAILED_TIMING_GRAPH& mine = m_corners[i].m_detailed;
        if (!mine.exists()) continue;
        if (src.m_corners[i].m_detailed.exists()) {
            mine.merge_paths(src.m_corners[i].m_detailed);
            // The merged graph holds the paths of both arcs; it is cut down to the critical ones
            // unless the switch asks for all paths.
            if (!dax_atg_keep_all_paths()) mine.isolate_critical_paths();
        } else {
            mine.clear();
        }
    }
}

// Puts other in front of this arc, so other's output transitions meet this arc's inputs. Delays
// and path graph are extended at the same end; append does the same at the far end.
void DAX_ATOM_TIMING_ARC::prepend(const DAX_ATOM_TIMING_ARC& other)
{
    if (!(size() == other.size())) DAX_INTERNAL_ERROR("size() == src.size()", DAX_ATG_SOURCE);
    for (std::size_t i = 0; i < size(); ++i) {
        m_corners[i].m_delays = dax_combine_arc_delays_in_series(other.m_corners[i].m_delays, m_corners[i].m_delays);
        m_corners[i].m_detailed.prepend_paths(other.m_corners[i].m_detailed);
    }
}

void DAX_ATOM_TIMING_ARC::append(const DAX_ATOM_TIMING_ARC& other)
{
    if (!(size() == other.size())) DAX_INTERNAL_ERROR("size() == src.size()", DAX_ATG_SOURCE);
    for (std::size_t i = 0; i < size(); ++i) {
        m_corners[i].m_delays = dax_combine_arc_delays_in_series(m_corners[i].m_delays, other.m_corners[i].m_delays);
        m_corners[i].m_detailed.append_paths(other.m_corners[i].m_detailed);
    }
}

// Exchanges the output transitions: RR with RF and FR with FF. The graph follows by an inverting
// arc at its end, so that its paths still finish on the transition the delays name.
void DAX_ATOM_TIMING_ARC::swap_rise_fall()
{
    for (CORNER& c : m_corners) {
        for (int side = 0; side < 2; ++side)
            for (int in = 0; in < 2; ++in)
                std::swap(c.m_delays[dax_atg_slot(side, in, 0)], c.m_delays[dax_atg_slot(side, in, 1)]);
        if (c.m_detailed.exists()) c.m_detailed.append_arc(dax_atg_inverting_arc("HACKD"));
    }
}

// The counterpart for input transitions, RR with FR and RF with FF, so the inverting arc goes to
// the front of the graph.
void DAX_ATOM_TIMING_ARC::swap_transitions()
{
    for (CORNER& c : m_corners) {
        for (int side = 0; side < 2; ++side)
            for (int out = 0; out < 2; ++out)
                std::swap(c.m_delays[dax_atg_slot(side, 0, out)], c.m_delays[dax_atg_slot(side, 1, out)]);
        if (c.m_detailed.exists()) c.m_detailed.prepend_arc(dax_atg_inverting_arc("HACKS"));
    }
}

// Turns the arc round so that it runs from its destination to its source. Delays change sign,
// input and output transitions change places, and min and max change places because negation
// reverses their order: a MAX_FR of 30 becomes a MIN_RF of -30.
void DAX_ATOM_TIMING_ARC::reverse()
{
    for (CORNER& c : m_corners) {
        // A negated copy is read while the slots are written; working in place would read slots
        // already replaced.
        const DAX_TRANSITION_DELAYS d = dax_delays_negated(c.m_delays);
        for (int side = 0; side < 2; ++side)
            for (int in = 0; in < 2; ++in)
                for (int out = 0; out < 2; ++out)
                    c.m_delays[dax_atg_slot(side, in, out)] = d[dax_atg_slot(1 - side, out, in)];
        if (c.m_detailed.exists()) {
            c.m_detailed.transpose();
            c.m_detailed.transpose_delays();
        }
    }
}

// Gives both output transitions to each input transition that has at least one. The series step
// with an all-zero record takes the worse of the two: max RR 10 and RF 12 both become 12, and on
// the min side both take the smaller. An input transition without any legal value stays illegal.
void DAX_ATOM_TIMING_ARC::legalize(const std::string& node_name)
{
    const DAX_TRANSITION_DELAYS zero = DAX_TRANSITION_DELAYS::all(0.0f);
    for (CORNER& c : m_corners) {
        c.m_delays = dax_combine_arc_delays_in_series(c.m_delays, zero);
        if (c.m_detailed.exists()) {
            KEVO_DETAILED_TIMING_ARC arc;
            arc.m_label = "LEGALIZE";
            // All eight slots are zero, which gives the graph the same crossing between rise and
            // fall as the delays.
            std::fill(arc.m_delays, arc.m_delays + 8, 0.0f);
            c.m_detailed.append_arc(dax_atg_named_node(node_name), arc);
        }
    }
}

// Adds a zero-delay, non-inverting step at both ends of each existing graph, with a node of the
// given name. The corner delays need no change, as the steps add nothing.
void DAX_ATOM_TIMING_ARC::add_change_node_arcs(const std::string& node_name)
{
    KEVO_DETAILED_TIMING_ARC arc;
    arc.m_label = "CHGNODE";
    for (int side = 0; side < 2; ++side) {
        arc.m_delays[dax_atg_slot(side, 0, 0)] = 0.0f;
        arc.m_delays[dax_atg_slot(side, 1, 1)] = 0.0f;
    }
    for (CORNER& c : m_corners) {
        if (!c.m_detailed.exists()) continue;
        c.m_detailed.append_arc(dax_atg_named_node(node_name), arc);
        c.m_detailed.prepend_arc(dax_atg_named_node(node_name), arc);
    }
}

// Makes the arc a clock-to-output arc of zero delay. Just the slots of the active clock edge are
// filled, RR and RF for rising or FR and FF for falling, so that get_trigger_edge reports that
// edge. Existing path graphs are not touched.
void DAX_ATOM_TIMING_ARC::set_clock_to_output_register(bool falling, const ZAL_INSTANCE_NAME* name, BLIX symbol)
{
    set_type(KEVO_PHYSICAL_EDGE_TCO);
    set_register(name, symbol);
    const int in = falling ? 1 : 0;
    for (CORNER& c : m_corners) {
        c.m_delays = DAX_TRANSITION_DELAYS{};
        for (int side = 0; side < 2; ++side)
            for (int out = 0; out < 2; ++out) c.m_delays[dax_atg_slot(side, in, out)] = 0.0f;
    }
}

// Folds the input transitions away, leaving the worst delay per output transition: max rise is the
// larger of MAX_RR and MAX_FR, min rise the smaller of the two min values.
DAX_ATOM_TIMING_ARC::SUMMARY DAX_ATOM_TIMING_ARC::summarize(const CORNER& corner)
{
    const DAX_TRANSITION_DELAYS& d = corner.m_delays;
    SUMMARY s;
    s.m_max_rise = dax_atg_lmax(d[DAX_ATG_D::MAX_RR], d[DAX_ATG_D::MAX_FR]);
    s.m_max_fall = dax_atg_lmax(d[DAX_ATG_D::MAX_RF], d[DAX_ATG_D::MAX_FF]);
    s.m_min_rise = dax_atg_lmin(d[DAX_ATG_D::MIN_RR], d[DAX_ATG_D::MIN_FR]);
    s.m_min_fall = dax_atg_lmin(d[DAX_ATG_D::MIN_RF], d[DAX_ATG_D::MIN_FF]);
    const int unateness = d.get_unateness();
    // A mixed arc, code 2, is reported as positive unate; 0, 1 and UNATENESS_NONE pass through.
    s.m_unateness = unateness == 2 ? 0 : unateness;
    s.m_detailed = corner.m_detailed;
    return s;
}

// Moves a constraint's clock reference from the start of comb_arc to its end. The clock now
// arrives there later by the comb delay, so that delay is taken off: a max RR constraint of 100
// with a comb max RR of 30 becomes 70. Setup and recovery arcs are changed, minimum period and
// pulse width stay as they are, and a minimum pulse width is refused.
void DAX_ATOM_TIMING_ARC::add_comb_arc_to_constraint(const DAX_ATOM_TIMING_ARC& comb_arc)
{
    if (!(size() == comb_arc.size())) DAX_INTERNAL_ERROR("size() == comb_arc.size()", DAX_ATG_SOURCE);
    if (!is_constraint()) DAX_INTERNAL_ERROR("is_constraint()", DAX_ATG_SOURCE);
    if (!m_corners.empty()) {
        // An edge the constraint uses must also pass through comb_arc, or its values would vanish
        // in the series step below. Just corner 0 is tested.
        if (corner(0).has_rx_transfer() && !comb_arc.get_delays(0).has_rx_transfer())
            DAX_INTERNAL_ERROR("comb_arc.get_delays(0).has_rx_transfer()", DAX_ATG_SOURCE);
        if (corner(0).has_fx_transfer() && !comb_arc.get_delays(0).has_fx_transfer())
            DAX_INTERNAL_ERROR("comb_arc.get_delays(0).has_fx_transfer()", DAX_ATG_SOURCE);
    }
    const int type = get_type();
    if (type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH)
        DAX_INTERNAL_ERROR("Cannot absorb clock fanout for MIN_PULSE_WIDTH arc", DAX_ATG_SOURCE);
    if (type == KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD || type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH) return;
    for (std::size_t i = 0; i < size(); ++i) {
        DAX_TRANSITION_DELAYS back = dax_delays_negated(comb_arc.m_corners[i].m_delays);
        // Running comb_arc backwards makes its output the input, so RF and FR trade places. Unlike
        // in reverse(), min and max stay on their own sides.
        std::swap(back[DAX_ATG_D::MIN_RF], back[DAX_ATG_D::MIN_FR]);
        std::swap(back[DAX_ATG_D::MAX_RF], back[DAX_ATG_D::MAX_FR]);
        m_corners[i].m_delays = dax_combine_arc_delays_in_series(back, m_corners[i].m_delays);
        KEVO_DETAILED_TIMING_GRAPH g = comb_arc.m_corners[i].m_detailed;
        g.transpose();
        g.transpose_delays();
        g.swap_min_max_delays();
        m_corners[i].m_detailed.prepend_paths(g);
    }
}

// Moves the clock reference the other way, from the end of comb_arc back to its start. Setup and
// recovery arcs get the comb delay added in front. A minimum pulse width grows by the spread of
// the comb delay unless the caller keeps it.
void DAX_ATOM_TIMING_ARC::absorb_clock_fanout(const DAX_ATOM_TIMING_ARC& comb_arc, bool keep_min_pulse_width)
{
    if (!(size() == comb_arc.size())) DAX_INTERNAL_ERROR("size() == comb_arc.size()", DAX_ATG_SOURCE);
    if (!is_constraint()) DAX_INTERNAL_ERROR("is_constraint()", DAX_ATG_SOURCE);
    const int type = get_type();
    for (std::size_t i = 0; i < size(); ++i) {
        CORNER& c = m_corners[i];
        const DAX_TRANSITION_DELAYS& comb = comb_arc.m_corners[i].m_delays;
        if (type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY) {
            c.m_delays = dax_combine_arc_delays_in_series(comb, c.m_delays);
            c.m_detailed.prepend_paths(comb_arc.m_corners[i].m_detailed);
        } else if (type == KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH && !keep_min_pulse_width) {
            // Each slot holds the largest gap between the latest arrival of transition a and the
            // earliest of transition b from one input transition. A comb arc with max RR 12 and
            // min RR 9, and no falling input, gives 3 for RR, so an RR width of 50 grows to 53.
            // The gap is the same for both sides.
            DAX_TRANSITION_DELAYS s;
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) {
                    float best = DAX_ILLEGAL_DELAY;
                    for (int x = 0; x < 2; ++x) {
                        const float hi = comb[dax_atg_slot(1, x, a)], lo = comb[dax_atg_slot(0, x, b)];
                        if (DAX_ATG_D::is_legal(hi) && DAX_ATG_D::is_legal(lo)) best = dax_atg_lmax(best, hi - lo);
                    }
                    s[dax_atg_slot(0, a, b)] = s[dax_atg_slot(1, a, b)] = best;
                }
            c.m_delays = dax_combine_arc_delays_in_series(c.m_delays, s);
            // The spread is a difference of two paths and not a path itself, so no graph can show
            // it.
            c.m_detailed.clear();
        } else {
            // The delays stay unchanged in these cases; only the path graph is given up.
            c.m_detailed.clear();
        }
    }
}

// Brings each corner to RR and FF slots alone, so that the result is read by output transition,
// and reshapes the path graph to match: RR 10 with RF 12 becomes RR 10 with FF 12.
void DAX_ATOM_TIMING_ARC::build_detailed_graphs()
{
    for (CORNER& c : m_corners) {
        DAX_TRANSITION_DELAYS& d = c.m_delays;
        KEVO_DETAILED_TIMING_GRAPH g = c.m_detailed;
        // Trigger and unateness are read before the slots are folded below. Afterwards a
        // rising-edge arc with an RF value would look as if both edges triggered it.
        const int b = d.get_trigger_edge();
        const bool inverting = dax_atg_any_legal(d, {DAX_ATG_D::MIN_RF, DAX_ATG_D::MIN_FR, DAX_ATG_D::MAX_RF, DAX_ATG_D::MAX_FR});
        const bool direct = dax_atg_any_legal(d, {DAX_ATG_D::MIN_RR, DAX_ATG_D::MIN_FF, DAX_ATG_D::MAX_RR, DAX_ATG_D::MAX_FF});
        if (b != DAX_TRANSITION_DELAYS::TRIGGER_BOTH && g.exists() && inverting) {
            KEVO_DETAILED_TIMING_GRAPH g2 = g;
            g2.constrain_unateness(1);
            KEVO_DETAILED_TIMING_ARC comb;
            comb.m_label = "COMB";
            const bool falling = b == DAX_TRANSITION_DELAYS::TRIGGER_FALLING;
            // The extra arc turns the inverting paths into direct ones. For a rising trigger it
            // goes from fall to rise, so an RF path becomes FF; for a falling trigger it goes from
            // rise to fall, so an FR path becomes RR.
            for (int side = 0; side < 2; ++side) comb.m_delays[falling ? dax_atg_slot(side, 0, 1) : dax_atg_slot(side, 1, 0)] = 0.0f;
            g2.prepend_arc(comb);
            // Where direct paths exist too, they are filtered out of the original graph and joined
            // with the converted ones. Otherwise the converted graph replaces it.
            if (direct) {
                g.constrain_unateness(0);
                g.merge_paths(g2);
            } else {
                g = g2;
            }
        }
        d[DAX_ATG_D::MAX_RR] = dax_atg_lmax(d[DAX_ATG_D::MAX_RR], d[DAX_ATG_D::MAX_FR]);
        d[DAX_ATG_D::MAX_FF] = dax_atg_lmax(d[DAX_ATG_D::MAX_FF], d[DAX_ATG_D::MAX_RF]);
        d[DAX_ATG_D::MIN_RR] = dax_atg_lmin(d[DAX_ATG_D::MIN_RR], d[DAX_ATG_D::MIN_FR]);
        d[DAX_ATG_D::MIN_FF] = dax_atg_lmin(d[DAX_ATG_D::MIN_FF], d[DAX_ATG_D::MIN_RF]);
        // Cleared last, because the four folds above still read these slots.
        for (int s : {DAX_ATG_D::MIN_RF, DAX_ATG_D::MIN_FR, DAX_ATG_D::MAX_RF, DAX_ATG_D::MAX_FR}) d[s] = DAX_ILLEGAL_DELAY;
        c.m_detailed = g;
    }
}
