// KORVEL tile control: the clock phase alignment between the I/O tile's
// PHY clock and the core clock it sends out and gets back, with the routing
// trunk and common-clock pessimism helpers the IOPLL compensation shares.
#include "vrl/dax/dax_roz_builder_korvel.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_hep/hep_atom_io.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_yust/yust_utility.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_trace_edge_path.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_RBKC_SOURCE = "vrl/dax/dax_roz_builder_korvel";

// Each member reads its setting from the configuration while the struct is being constructed, so
// an instance is a snapshot. A later configuration change shows up only once a new instance is
// built, which is how the reload function at the end of the code works.
struct DAX_RBKC_SWITCHES {
    // Returns from the update routine before anything is touched, so not even the loop-breaking
    // flags on the phase detector and divider edges get set.
    bool off_completely = cfg_is_on("a2t_disable_korvel_cpa_compensation_completely", false);
    // Milder than the switch above: the delay compensation is skipped, but the update routine
    // still flags the edges to break and still writes the dumps if asked.
    bool off = cfg_is_on("a2t_disable_korvel_cpa_compensation", false);
    bool dump = cfg_is_on("a2t_output_roz_netlist_cpa_compensation", false);
    bool verbose = cfg_is_on("a2t_cpa_debug_msg_verbose", false);
    // When this is off, the compensation is written exactly as computed from the two path sums.
    // The common portions are still worked out and printed, but they change nothing.
    bool remove_common = cfg_is_on("a2t_remove_common_clock_min_max_for_cpa", true);
    // When on, the spreads of the common route count as zero in the pessimism removal, so the
    // whole gap between common maximum and minimum is treated as removable.
    bool eol_psij = cfg_is_on("a2t_remove_common_clock_min_max_for_cpa_with_eol_psij", false);
    // Enables the check that the clock input's routing element has a valid id and is not a router
    // element.
    bool strict_ic = cfg_is_on("a2t_strict_ic_edge_check", true);
};

// Built on first use, so the configuration is read at that moment and not at program start. It
// returns a reference to the one shared instance, so callers that keep the reference see a reload
// at once.
DAX_RBKC_SWITCHES& dax_rbkc_switches()
{
    static DAX_RBKC_SWITCHES switches;
    return switches;
}

// Used for debug messages only; the sums themselves stay in floating-point seconds, so rounding to
// whole picoseconds does not reach the result.
int dax_rbkc_ps(float seconds) { return dax_delays_to_int_ps(seconds); }

// The fan-in edges of one group: `type` at a register-like node, every one
// at another node.
std::vector<ROZ_EDGE*> dax_rbkc_fanin(const ROZ_NODE* node, int type)
{
    // The edge groups matter only at registers and latches. At any other node the type argument is
    // ignored, so a caller asking for one group there gets the whole fan-in.
    if (!node->is_register_like()) return node->get_fanin_edges();
    std::vector<ROZ_EDGE*> edges;
    for (ROZ_EDGE* edge : node->get_fanin_edges())
        if (edge->get_fanin_type() == type) edges.push_back(edge);
    return edges;
}

// Bit 0 of the edge flags marks a break. The other bits are kept, so setting or clearing it
// repeatedly does no harm.
void dax_rbkc_set_break(ROZ_EDGE* edge, bool on)
{
    edge->set_flags(on ? edge->get_flags() | 1u : edge->get_flags() & ~1u);
}

// Breaks (or clears) the fan-in edges of the clock and asynchronous groups.
void dax_rbkc_mark_pd(ROZ_NODE* pd, bool on)
{
    // The second phase detector may be missing from the netlist, so a null node is accepted and
    // ignored; callers can pass both array entries without a test.
    if (pd == nullptr) return;
    for (const int type : {1, 0})
        for (ROZ_EDGE* edge : dax_rbkc_fanin(pd, type)) dax_rbkc_set_break(edge, on);
}

// A path's sum with its spread taken off the maxima.
DAX_TRANSITION_DELAYS dax_rbkc_sum_less_spread(const std::vector<ROZ_EDGE*>& path, int corner)
{
    // Four spread values come back, but only entries 0 and 3 are used: 0 for the maxima that end
    // in a rising edge, 3 for those that end in a falling edge. The minima are left as summed, and
    // illegal entries are skipped so that they stay illegal.
    float spread[4];
    DAX_TRANSITION_DELAYS d = dax_korvel_sum_delays_on_path(path, corner, spread);
    const auto less = [&](int k, float s) {
        if (DAX_TRANSITION_DELAYS::is_legal(d[k])) d[k] -= s;
    };
    less(4, spread[0]); // max R->R
    less(6, spread[0]); // max F->R
    less(5, spread[3]); // max R->F
    less(7, spread[3]); // max F->F
    return d;
}

// Upper-case labels are the maxima (entries 4 and 7), lower-case ones the minima (entries 0 and
// 3). The mixed entries R->F and F->R are not printed.
void dax_rbkc_print(const char* label, const DAX_TRANSITION_DELAYS& d)
{
    dax_debug_printf("CPA compensation algorithm : %s: RR %e FF %e rr %e ff %e", label, static_cast<double>(d[4]),
                     static_cast<double>(d[7]), static_cast<double>(d[0]), static_cast<double>(d[3]));
}

// Passes a null terminal through as a null node, so callers need one null check for both a missing
// terminal and a terminal without a node.
ROZ_NODE* dax_rbkc_oterm_node(const ROZ_NETLIST* netlist, const KRB_ATOM_OTERM* oterm)
{
    return oterm != nullptr ? netlist->get_node_for_oterm(oterm) : nullptr;
}

ROZ_NODE* dax_rbkc_iterm_node(const ROZ_NETLIST* netlist, const KRB_ATOM_ITERM* iterm)
{
    return iterm != nullptr ? netlist->get_node_for_iterm(iterm) : nullptr;
}

// Adds one hop's delays (max rise, max fall, min rise, min fall) and its
// spreads to the running sums, its sense first.
void dax_rbkc_add_hop(const ROZ_RE_HOP_DELAYS& table, int hop, float sum[4], float a[2], float b[2])
{
    // The sense decides which running sum feeds which output edge, so a hop that is neither
    // positive nor negative unate cannot be summed and is reported as an error.
    const int unateness = table.get_partial_sum_unateness(hop);
    if (unateness != ROZ_UNATENESS_POSITIVE && unateness != ROZ_UNATENESS_NEGATIVE)
        DAX_INTERNAL_ERROR("Unsupported unateness in routing", DAX_RBKC_SOURCE);
    // An inverting hop turns a falling input into a rising output, so the sums trade places before
    // its own delay is added. With maxima of rise 10 and fall 20 and an inverting hop of rise 3
    // and fall 5, the result is rise 23 and fall 15. The spreads must be swapped along with the
    // delays, or they would be charged to the wrong edge.
    if (unateness == ROZ_UNATENESS_NEGATIVE) {
        std::swap(sum[0], sum[1]);
        std::swap(sum[2], sum[3]);
        std::swap(a[0], a[1]);
        std::swap(b[0], b[1]);
    }
    const ROZ_RE_HOP& value = table.get_partial_sum(hop);
    for (int k = 0; k < 4; ++k) sum[k] += value.m_delays[k];
    for (int type = 0; type < 2; ++type) {
        // Spread type 0 goes into a and type 1 into b, each as a rise and fall pair. A hop without
        // a spread of a given type adds nothing. All the totals are added to, not reset, so the
        // caller has to start them at zero.
        ROZ_RE_MIN_MAX_SPREAD spread;
        if (!table.get_min_max_spread_for_type(hop, type, spread)) continue;
        float* into = type == 0 ? a : b;
        into[0] += spread.m_first;
        into[1] += spread.m_second;
    }
}

} // namespace

// ---- routing trunk and spreads -----------------------------------------------------------------

void dax_korvel_cpa_trunk_delays(DAX_ROZ_BUILDER_KORVEL* builder, const KRB_ATOM_OTERM* oterm,
                                 DAX_TRANSITION_DELAYS& delays, float a[2], float b[2], int corner)
{
    // Walks the oterm's route downwards from its root for as long as there is a single way on, so
    // the result covers the trunk up to and including the hop where it forks or ends. Delays are
    // overwritten, while a and b are added to and must be initialised by the caller.
    ROZ_NETLIST* netlist = builder->get_netlist();
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const std::vector<int>& roots = hops->get_re_hops_for_oterm(oterm);
    // The walk has one starting point, so a terminal with no route root or with several is an
    // error.
    if (roots.size() != 1) DAX_INTERNAL_ERROR("oterm_re_hop_ids.size() == 1", DAX_RBKC_SOURCE);
    const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));
    const ROZ_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(internal);
    float sum[4] = {0, 0, 0, 0}; // max rise, max fall, min rise, min fall
    for (int hop = roots[0]; hop >= 0;) {
        dax_rbkc_add_hop(table, hop, sum, a, b);
        if (dax_rbkc_switches().verbose) {
            const ROZ_RE_HOP& value = table.get_partial_sum(hop);
            dax_debug_printf("CPA compensation algorithm : DCM GID = %u(%d %d %d %d)--> (%d %d %d %d)", hops->get_gid(hop),
                             dax_rbkc_ps(value.m_delays[0]), dax_rbkc_ps(value.m_delays[1]),
                             dax_rbkc_ps(value.m_delays[2]), dax_rbkc_ps(value.m_delays[3]), dax_rbkc_ps(sum[0]),
                             dax_rbkc_ps(sum[1]), dax_rbkc_ps(sum[2]), dax_rbkc_ps(sum[3]));
        }
        // The hop's own delay is already in the sum here, so the forking hop counts as trunk and
        // its branches do not.
        if (hops->get_num_children(hop) != 1) break;
        // The first child in the list may be a deleted hop, so the sibling chain is followed to
        // the first live one. If none is left, hop turns negative and the walk ends.
        hop = hops->get_hop(hop).m_first_child;
        while (hop >= 0 && hops->get_hop(hop).m_deleted) hop = hops->get_hop(hop).m_next_sibling;
    }
    // The route gives one value per output edge, whatever the input edge. Each value therefore
    // fills two entries: rise goes to R->R and F->R, fall to R->F and F->F, minima first and
    // maxima after.
    delays = DAX_TRANSITION_DELAYS::make(sum[2], sum[3], sum[2], sum[3], sum[0], sum[1], sum[0], sum[1]);
}

// Climbs from the input terminal's hop to the root of its route and totals both spread types. The
// pair holds the rise value first and the fall value second. An unrouted terminal with a negative
// hop id gives zero for both, so subtracting the result changes nothing.
std::pair<float, float> dax_korvel_route_spread_to_iterm(DAX_ROZ_BUILDER_KORVEL* builder, const KRB_ATOM_ITERM* iterm,
                                                         int corner)
{
    ROZ_NETLIST* netlist = builder->get_netlist();
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const ROZ_RE_HOP_DELAYS& table =
        netlist->get_re_hop_delays(builder->get_internal_corner(static_cast<std::size_t>(corner)));
    float one[2] = {0, 0};
    float zero[2] = {0, 0};
    for (int hop = hops->get_re_hop_for_iterm(iterm); hop >= 0; hop = hops->get_parent(hop)) {
        if (table.get_partial_sum_unateness(hop) == ROZ_UNATENESS_NEGATIVE) {
            std::swap(one[0], one[1]);
            std::swap(zero[0], zero[1]);
        }
        ROZ_RE_MIN_MAX_SPREAD spread;
        if (table.get_min_max_spread_for_type(hop, 1, spread)) one[0] += spread.m_first, one[1] += spread.m_second;
        // Cleared before the second lookup so that nothing is carried over from the type 1 spread.
        spread = {};
        if (table.get_min_max_spread_for_type(hop, 0, spread)) zero[0] += spread.m_first, zero[1] += spread.m_second;
    }
    return {one[0] + zero[0], one[1] + zero[1]};
}

// Narrows the window in d by the min-to-max gap that the common part t contributes, since one
// shared piece of clock path cannot be both early and late. Entries k and k + 4 are the minimum
// and maximum of the same transition pair and are treated together; if one of the four values
// involved is illegal, that pair is left alone.
void dax_korvel_remove_common_clock_pessimism(DAX_TRANSITION_DELAYS& d, const DAX_TRANSITION_DELAYS& t,
                                              const float a[2], const float b[2], bool full)
{
    const bool eol_psij = dax_rbkc_switches().eol_psij;
    for (int k = 0; k < 4; ++k) {
        // Entries R->R and F->R end rising (rise values), R->F and F->F falling.
        const int edge = (k == 0 || k == 2) ? 0 : 1;
        const float s = eol_psij ? 0.0f : a[edge] + b[edge];
        if (!DAX_TRANSITION_DELAYS::is_legal(t[k]) || !DAX_TRANSITION_DELAYS::is_legal(t[4 + k])) continue;
        // The removable gap excludes the spread. With a common maximum of 100, a minimum of 80 and
        // a spread of 4, x is 16; with the eol_psij switch on, the spread counts as 0 and x is 20.
        const float x = t[4 + k] - t[k] - s;
        if (!DAX_TRANSITION_DELAYS::is_legal(d[k]) || !DAX_TRANSITION_DELAYS::is_legal(d[4 + k])) continue;
        // Both forms raise the minimum and lower the maximum. For x = 16 and s = 4, the full form
        // adds 24 to the minimum and takes 8 off the maximum, closing the window by 2x = 32. The
        // other form moves each side by x + s/2 = 18, closing it by 36.
        if (full) {
            d[k] += 1.5f * x;
            d[4 + k] -= 0.5f * x;
        } else {
            d[k] += x + s / 2;
            d[4 + k] -= x + s / 2;
        }
    }
}

// ---- register path and common portion ---------------------------------------------------------------

std::vector<std::pair<KRB_ATOM_ITERM*, KRB_ATOM_OTERM*>> dax_korvel_core_to_cpa_register_path(KRB_ATOM_ITERM* cpa_in,
                                                                                         KRB_ATOM_OTERM* core_out,
                                                                                         int stages)
{
    // Lists the way back from the CPA input to the core clock output, one pair per net. The second
    // member is the driver found at the top of that net; the first is the input terminal from
    // which the next net is climbed. With no register stages there is a single net and a single
    // pair.
    std::vector<std::pair<KRB_ATOM_ITERM*, KRB_ATOM_OTERM*>> path;
    if (stages <= 0) {
        path.emplace_back(cpa_in, core_out);
        return path;
    }
    static const char* const DIV = "core|arch_inst|cpa_inst.cpa_div.core_div|";
    static const char* const OUTCLK = "core|arch_inst|cpa_inst.cpa_div.core_div|outclk_reg";
    // Ordered from the CPA backwards, because the loop below follows each input to its driver. One
    // stage expects just the output register; two stages expect that register, then a type 462
    // atom, then another register. Type and hierarchical name must both match.
    std::vector<std::pair<int, const char*>> expected;
    if (stages == 1) expected = {{463, OUTCLK}};
    else if (stages == 2) expected = {{463, OUTCLK}, {462, DIV}, {463, DIV}};
    else DAX_INTERNAL_ERROR("Unexpected number of register hops from core to CPA", DAX_RBKC_SOURCE);
    KRB_ATOM_ITERM* iterm = cpa_in;
    for (const auto& [type, text] : expected) {
        KRB_ATOM_OTERM* driver = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        KRB_ATOM_NODE* atom = driver != nullptr ? driver->get_node() : nullptr;
        if (atom == nullptr || static_cast<int>(atom->get_atom_type()) != type)
            DAX_INTERNAL_ERROR("atom_type == expected_atom.first", DAX_RBKC_SOURCE);
        dax_korvel_check_hpath_contains(atom, text);
        KRB_ATOM_ITERM* next = nullptr;
        if (type == 463) {
            // A register is crossed through its clock input, as its output edge is launched by
            // that clock. The type 462 atom has no such terminal, so its first connected input is
            // taken instead.
            next = atom->get_input_term_by_type(DB_CLK, 0);
        } else {
            for (KRB_ATOM_ITERM* candidate : atom->iterms())
                if (candidate->is_connected()) {
                    next = candidate;
                    break;
                }
            if (next == nullptr) DAX_INTERNAL_ERROR("it != atom->end_iterm()", DAX_RBKC_SOURCE);
        }
        if (next == nullptr || !krb_is_connected(next)) DAX_INTERNAL_ERROR("iterm && krb_is_connected(iterm)", DAX_RBKC_SOURCE);
        path.emplace_back(next, driver);
        iterm = next;
    }
    // After the last expected atom the chain must arrive at the core clock output; otherwise the
    // pairs would describe some other clock.
    if (iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) != core_out)
        DAX_INTERNAL_ERROR("iterm->get_source() == core_clk_out_oterm", DAX_RBKC_SOURCE);
    // Closes the list with the net driven by the core clock output. Only the second member of this
    // pair is used by the common-portion walk, which ends before it would continue from the first.
    path.emplace_back(cpa_in, core_out);
    return path;
}

namespace {

// The larger (smaller) of two legal values; the other when one is illegal.
float dax_rbkc_max(float x, float y)
{
    if (!DAX_TRANSITION_DELAYS::is_legal(x)) return y;
    if (!DAX_TRANSITION_DELAYS::is_legal(y)) return x;
    return std::max(x, y);
}

float dax_rbkc_min(float x, float y)
{
    if (!DAX_TRANSITION_DELAYS::is_legal(x)) return y;
    if (!DAX_TRANSITION_DELAYS::is_legal(y)) return x;
    return std::min(x, y);
}

} // namespace

// Sums the delay that the clock returning to the CPA shares with the core registers' own clock. It
// finds the point where the two separate, adds the hops from there up to the source, then the
// divider registers crossed on the way, and then the trunk between tile_out and core_out if they
// differ. The result goes into common, and the route spreads are added to a and b, which the
// caller must have zeroed.
void compute_cpa_common_portion(DAX_ROZ_BUILDER_KORVEL* builder, const std::set<KRB_ATOM_NODE*>& core_atoms,
                                KRB_ATOM_OTERM* tile_out, KRB_ATOM_OTERM* core_out, KRB_ATOM_ITERM* core_in,
                                DAX_TRANSITION_DELAYS& common, float a[2], float b[2], int corner, int stages)
{
    ROZ_NETLIST* netlist = builder->get_netlist();
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));
    const ROZ_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(internal);
    const bool verbose = dax_rbkc_switches().verbose;

    // Maps each hop on the CPA input's route to its distance from that input, 0 at the input and
    // growing towards the root. This lets a climb from a register's clock recognise the first hop
    // both routes share.
    std::map<int, int> depth_of;
    const int in_hop = hops->get_re_hop_for_iterm(core_in);
    int depth = 0;
    for (int hop = in_hop; hop >= 0; hop = hops->get_parent(hop)) depth_of[hop] = depth++;
    const auto path = dax_korvel_core_to_cpa_register_path(core_in, core_out, stages);

    // Where the core registers' clocks leave the core clock's route.
    const KRB_ATOM_OTERM* clock_source = stages >= 1 ? path.front().second : core_out;
    int n = -1;
    for (KRB_ATOM_NODE* atom : core_atoms) {
        const int type = static_cast<int>(atom->get_atom_type());
        KRB_ATOM_ITERM* clock = nullptr;
        if (type == 463 || type == 464 || type == 469) {
            clock = atom->get_input_term_by_type(DB_CLK, 0);
        } else if (type == 465 || type == 466) {
            KRB_ATOM_ITERM* first = atom->get_input_term_by_type(DB_CLOCK0, 0);
            KRB_ATOM_ITERM* second = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(36), 0);
            const bool first_on = first != nullptr && first->is_connected();
            const bool second_on = second != nullptr && second->is_connected();
            clock = first;
            // These atoms have two clock inputs. The first is preferred; the second replaces it
            // when the first is unconnected, or when only the second is driven by the core clock
            // output.
            if (!first_on ||
                (second_on && krb_hier_get_source_oterm(first) != core_out && krb_hier_get_source_oterm(second) == core_out))
                clock = second;
        }
        if (clock == nullptr) DAX_INTERNAL_ERROR("core_clk_iterm != nullptr", DAX_RBKC_SOURCE);
        // Registers on some other clock share no route with the CPA input and must not affect the
        // branching point.
        if (!clock->is_connected() || krb_hier_get_source_oterm(clock) != clock_source) continue;
        for (int hop = hops->get_re_hop_for_iterm(clock); hop >= 0; hop = hops->get_parent(hop)) {
            const auto found = depth_of.find(hop);
            if (found == depth_of.end()) continue;
            // The greatest depth wins, which is the branching point nearest the source. If one
            // register leaves the route at depth 2 and another at depth 4, n becomes 4, and only
            // the hops from depth 4 upwards, shared by both, count as common.
            n = std::max(n, found->second);
            break;
        }
    }

    // Before routing, without a register to tell: the route's third clock
    // element of type 315 above the core clock input.
    if (n == -1 && hops->is_pre_route()) {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        int seen = 0;
        int level = 0;
        for (int hop = in_hop; hop >= 0; hop = hops->get_parent(hop), ++level) {
            const DEV_ELEMENT_DESC* desc =
                device != nullptr && device->get_die_info() != nullptr ? device->get_die_info()->get_element_desc(hops->get_gid(hop))
                                                                       : nullptr;
            if (desc == nullptr) DAX_INTERNAL_ERROR("elem_desc != 0", DAX_RBKC_SOURCE);
            if (static_cast<int>(desc->get_element_enum()) == 315 && ++seen == 3) {
                n = level;
                break;
            }
        }
    }

    int start = in_hop;
    // Climbs n hops from the CPA input but stops at the root. If no branching point was found, n
    // is still -1, so the walk starts at the input itself and its whole route is counted.
    for (int up = 0; up < n && start >= 0 && hops->get_parent(start) >= 0; ++up) start = hops->get_parent(start);
    float sum[4] = {0, 0, 0, 0};
    int hop = start;
    // The first net is summed from the branching point, the later ones from the register inputs,
    // since everything before the divider's output register is shared in full. The sums and
    // spreads run on from net to net.
    for (std::size_t p = 0; p < path.size() && hop >= 0; ++p) {
        int root = hop;
        for (; hop >= 0; hop = hops->get_parent(hop)) {
            dax_rbkc_add_hop(table, hop, sum, a, b);
            if (verbose) {
                const ROZ_RE_HOP& value = table.get_partial_sum(hop);
                dax_debug_printf("CPA compensation algorithm : DCM GID = %u ( %d %d %d %d ) --> ( %d %d %d %d ) ( %d %d %d %d )",
                                 hops->get_gid(hop), dax_rbkc_ps(value.m_delays[0]), dax_rbkc_ps(value.m_delays[1]),
                                 dax_rbkc_ps(value.m_delays[2]), dax_rbkc_ps(value.m_delays[3]), dax_rbkc_ps(sum[0]),
                                 dax_rbkc_ps(sum[1]), dax_rbkc_ps(sum[2]), dax_rbkc_ps(sum[3]), dax_rbkc_ps(a[0]),
                                 dax_rbkc_ps(a[1]), dax_rbkc_ps(b[0]), dax_rbkc_ps(b[1]));
            }
            root = hop;
        }
        // Before routing only the first net is summed, and the check of its root against the
        // expected driver is not made.
        if (hops->is_pre_route()) break;
        // The climb must end at the driver recorded for this net; otherwise the route and the
        // register path disagree and the sum would mix unrelated nets.
        if (hops->get_oterm_for_re_hop(root) != path[p].second) DAX_INTERNAL_ERROR("oterm == feedback_oterm", DAX_RBKC_SOURCE);
        hop = hops->get_re_hop_for_iterm(path[p].first);
    }

    // The core divider registers on the way.
    std::vector<ROZ_EDGE*> flop_edges;
    // The last pair is left out because its driver is the core clock output itself, not a divider
    // atom.
    for (std::size_t p = 0; p + 1 < path.size(); ++p) {
        const ROZ_NODE* node = netlist->get_node_for_oterm(path[p].second);
        if (node == nullptr) continue;
        const std::vector<ROZ_EDGE*> fanin = dax_rbkc_fanin(node, 2);
        // A register must have exactly one edge of this group, or it would be unclear which delay
        // to use. For other atoms the first fan-in edge is taken.
        if (static_cast<int>(path[p].second->get_node()->get_atom_type()) == 463 && fanin.size() != 1)
            DAX_INTERNAL_ERROR("roz_node->fanin_edges_size(m_netlist) == 1", DAX_RBKC_SOURCE);
        if (!fanin.empty()) flop_edges.push_back(fanin.front());
    }
    DAX_TRANSITION_DELAYS f = DAX_TRANSITION_DELAYS::all(0.0f);
    for (const ROZ_EDGE* edge : flop_edges) f = dax_delays_add(f, dax_roz_edge_delays(edge, internal));
    if (verbose) {
        dax_debug_printf("CPA compensation algorithm : core divider flop delay");
        dax_korvel_dump_delays_on_path(flop_edges, internal);
    }

    DAX_TRANSITION_DELAYS trunk = DAX_TRANSITION_DELAYS::all(0.0f);
    // The two terminals differ only when the core clock comes from another atom, such as one
    // behind an ESRAM or UIB. The stretch from the tile's output to that atom's output is then
    // taken from the timing netlist, with its spread already off the maxima.
    if (core_out != tile_out) {
        ROZ_NODE* from = netlist->get_node_for_oterm(core_out);
        ROZ_NODE* to = netlist->get_node_for_oterm(tile_out);
        const std::vector<ROZ_EDGE*> edges =
            from != nullptr && to != nullptr ? roz_trace_edge_path_b(1000, netlist, from, to, true, true)
                                             : std::vector<ROZ_EDGE*>{};
        trunk = dax_rbkc_sum_less_spread(edges, internal);
        dax_debug_printf("CPA compensation algorithm : core clock trunk portion: RR %e FF %e rr %e ff %e",
                         static_cast<double>(trunk[4]), static_cast<double>(trunk[7]), static_cast<double>(trunk[0]),
                         static_cast<double>(trunk[3]));
    }

    // Rising-output entries (R->R, F->R) take the rise sums, falling ones the fall sums.
    const float min_rise = dax_rbkc_max(f[0], f[2]) + sum[2] + dax_rbkc_max(trunk[0], trunk[2]);
    const float min_fall = dax_rbkc_max(f[1], f[3]) + sum[3] + dax_rbkc_max(trunk[1], trunk[3]);
    const float max_rise = dax_rbkc_min(f[4], f[6]) + sum[0] + dax_rbkc_min(trunk[4], trunk[6]);
    const float max_fall = dax_rbkc_min(f[5], f[7]) + sum[1] + dax_rbkc_min(trunk[5], trunk[7]);
    common = DAX_TRANSITION_DELAYS::make(min_rise, min_fall, min_rise, min_fall, max_rise, max_fall, max_rise, max_fall);
}

// ---- the tile-control routine ---------------------------------------------------------------------

void update_korvel_tile_ctrl_timing_for_atom(DAX_ROZ_BUILDER_KORVEL* builder, KRB_ATOM_NODE* tc, int corner)
{
    // Sets the delay of the edge that drives each core clock output so that the core clock, back
    // at the phase detector, lines up with the PHY clock. It locates the PLL and tile nodes,
    // collects the atoms on the core clock, and clears the breaks at the phase detectors. For each
    // used output it then zeroes the adjustable edges, measures both paths, and writes the
    // difference, less common pessimism, to the last edge. Finally the phase detector and divider
    // edges are flagged as breaks, with or without compensation.
    const DAX_RBKC_SWITCHES& sw = dax_rbkc_switches();
    if (sw.off_completely) {
        dax_debug_printf("update_korvel_tile_ctrl_timing_for_atom bypassed");
        return;
    }
    if (tc == nullptr) DAX_INTERNAL_ERROR("tc_atom != 0", DAX_RBKC_SOURCE);
    if (sw.dump) builder->dump_netlist("tc_before_compensation.koj%i.", tc->get_id(), corner);
    ROZ_NETLIST* netlist = builder->get_netlist();
    DAX_ROZ_NETLIST_WRITER& writer = builder->get_writer();
    const int type = static_cast<int>(tc->get_atom_type());
    const int internal = builder->get_internal_corner(static_cast<std::size_t>(corner));

    KRB_ATOM_OTERM* out[2];
    KRB_ATOM_ITERM* in[2];
    bool used[2];
    for (unsigned j = 0; j < 2; ++j) {
        out[j] = tc->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12696), j);
        in[j] = tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10664), j);
        // Index j ties together an output, the input its clock returns on and a phase detector. An
        // output counts as used only if both terminals are connected, because without the return
        // path there is nothing to align.
        used[j] = dax_oterm_is_connected(out[j]) && in[j] != nullptr && in[j]->is_connected();
    }
    const bool cpa = !sw.off && (used[0] || used[1]);
    const bool io48 = cpa && builder->is_io48_related(tc);
    ROZ_NODE* pd[2] = {writer.find_cell_node(tc, "pa_pd", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr),
                       writer.find_cell_node(tc, "pa_pd2", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr)};

    ROZ_NODE* vcoph = nullptr;
    ROZ_NODE* pll_vco_out = nullptr;
    ROZ_NODE* fblvds = nullptr;
    ROZ_NODE* loaden = nullptr;
    ROZ_NODE* tc_vco_in = nullptr;
    ROZ_NODE* phy_clk = nullptr;
    if (cpa) {
        const KRB_ATOM_ITERM* loaden_in = tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10677), 0);
        // The PLL is found through the driver of the tile's input 10677, and the nodes taken from
        // the PLL below depend on it.
        const KRB_ATOM_OTERM* loaden_src = loaden_in != nullptr ? krb_hier_get_source_oterm(loaden_in) : nullptr;
        const KRB_ATOM_NODE* pll = loaden_src != nullptr ? loaden_src->get_node() : nullptr;
        if (pll == nullptr) DAX_INTERNAL_ERROR("pll_atom", DAX_RBKC_SOURCE);
        const KRB_ATOM_OTERM* fb_oterm = nullptr;
        if (type == 825) {
            const KRB_ATOM_ITERM* fb_in = tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10672), 0);
            fb_oterm = fb_in != nullptr ? krb_hier_get_source_oterm(fb_in) : nullptr;
        } else {
            fb_oterm = pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(12631), 0);
        }
        vcoph = writer.find_cell_node(pll, "vcoph[0]", DAX_ROZ_NETLIST_WRITER::NODE_BURIED, nullptr);
        if (vcoph == nullptr) DAX_INTERNAL_ERROR("pll_vco_ph_output_node", DAX_RBKC_SOURCE);
        pll_vco_out = dax_rbkc_oterm_node(netlist, pll->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4350), 0));
        if (pll_vco_out == nullptr) DAX_INTERNAL_ERROR("pll_vco_output_node", DAX_RBKC_SOURCE);
        fblvds = dax_rbkc_oterm_node(netlist, fb_oterm);
        // This node is required only for type 825, where it marks the end of the common PHY path;
        // the other types end that path elsewhere, so a null is accepted for them.
        if (type == 825 && fblvds == nullptr) DAX_INTERNAL_ERROR("pll_fblvds_out_node", DAX_RBKC_SOURCE);
        loaden = dax_rbkc_oterm_node(netlist, loaden_src);
        if (loaden == nullptr) DAX_INTERNAL_ERROR("pll_loaden_node", DAX_RBKC_SOURCE);
        tc_vco_in = dax_rbkc_iterm_node(netlist, tc->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(10680), 0));
        if (tc_vco_in == nullptr) DAX_INTERNAL_ERROR("tc_vco_in", DAX_RBKC_SOURCE);
        if (io48) {
            phy_clk = writer.find_cell_node(tc, "io48tilelvds_0/x9/u1_0/x0/phy_clk_phs[0]",
                                            DAX_ROZ_NETLIST_WRITER::NODE_BURIED, nullptr);
            if (phy_clk == nullptr) DAX_INTERNAL_ERROR("phy_clk_phs_node", DAX_RBKC_SOURCE);
        }
        // The first phase detector must exist even if only the second output is in use. The second
        // is optional, and the loop skips an output whose detector is missing.
        if (pd[0] == nullptr) DAX_INTERNAL_ERROR("tc_pd_node[0]", DAX_RBKC_SOURCE);
        if (!pd[0]->is_register_like()) DAX_INTERNAL_ERROR("tc_pd_node[0]->is_reg_or_latch()", DAX_RBKC_SOURCE);
    }

    // The atoms whose clocks share the core clock, and the register stages
    // the clock takes back to the CPA.
    std::vector<KRB_ATOM_NODE*> analysis;
    std::set<KRB_ATOM_NODE*> core_atoms;
    int stages = 0;
    bool skip_common = false;
    bool core_interface = false;
    KRB_ATOM_ITERM* esram_phy_in = nullptr;
    KRB_ATOM_ITERM* esram_clock_in = nullptr;
    KRB_ATOM_ITERM* core_clock_in = nullptr;
    KRB_ATOM_OTERM* core_clock_out = nullptr;
    KRB_ATOM_ITERM* divider_clock = nullptr;
    if (cpa) {
        if (type == 825) {
            HEP_ATOM_IO::add_periphery_lane_tc_atoms_for_cpa_analysis(tc, analysis);
        } else if (io48) {
            HEP_ATOM_IO::add_periphery_serdes_atoms_for_cpa_analysis(tc, analysis);
            int factor = 0;
            LOF_INTERFACE* lof = lof_current_interface();
            if (analysis.empty() || lof == nullptr ||
                !lof->get_int_data(analysis.front(), static_cast<LOF_INT_DATA_ENUM>(38), &factor))
                DAX_INTERNAL_ERROR("lof_result", DAX_RBKC_SOURCE);
            // Only this branch sets a non-zero stage count. In the other branches it stays 0 and
            // the return path is treated as one net without divider registers.
            stages = dax_korvel_serdes_factor_class(factor);
        } else {
            // A core interface: an ESRAM, or a 4-high UIB behind a UIB.
            const KRB_ATOM_OTERM* driver = in[0] != nullptr ? krb_hier_get_source_oterm(in[0]) : nullptr;
            if (driver == nullptr) DAX_INTERNAL_ERROR("ufi_f2u_clk_oterm", DAX_RBKC_SOURCE);
            KRB_ATOM_NODE* d = driver->get_node();
            if (d == nullptr) DAX_INTERNAL_ERROR("src_atom", DAX_RBKC_SOURCE);
            core_interface = true;
            if (HEP_ATOM_IO::is_esram(d)) {
                esram_phy_in = d->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(15915), 0);
                esram_clock_in = d->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(15874), 0);
                const KRB_ATOM_OTERM* x_out = esram_clock_in != nullptr ? krb_hier_get_source_oterm(esram_clock_in) : nullptr;
                KRB_ATOM_NODE* x = x_out != nullptr ? x_out->get_node() : nullptr;
                if (x == nullptr) DAX_INTERNAL_ERROR("src_atom", DAX_RBKC_SOURCE);
                core_clock_in = x->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(18794), 0);
                core_clock_out = x->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(18228), 0);
                analysis.push_back(x);
            } else {
                if (!HEP_ATOM_IO::is_uib(d)) DAX_INTERNAL_ERROR("is_esram || is_uib", DAX_RBKC_SOURCE);
                const KRB_ATOM_ITERM* uib_in = d->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(7508), 0);
                if (uib_in == nullptr) DAX_INTERNAL_ERROR("iterm", DAX_RBKC_SOURCE);
                const KRB_ATOM_OTERM* uib_driver = krb_hier_get_source_oterm(uib_in);
                if (uib_driver == nullptr) DAX_INTERNAL_ERROR("oterm", DAX_RBKC_SOURCE);
                KRB_ATOM_NODE* u = uib_driver->get_node();
                if (u == nullptr) DAX_INTERNAL_ERROR("ufi_atom", DAX_RBKC_SOURCE);
                if (!HEP_ATOM_IO::is_ufikz4h_uib(u)) DAX_INTERNAL_ERROR("ufi_atom->is_ufikz4h_uib()", DAX_RBKC_SOURCE);
                core_clock_in = u->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(21606), 0);
                core_clock_out = u->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(22193), 1);
                // If the UIB's clock input is not driven by its own clock output, there is no
                // return route to compare with. The common portion is then left out rather than
                // treated as an error.
                if (core_clock_in == nullptr || core_clock_out == nullptr ||
                    krb_hier_get_source_oterm(core_clock_in) != core_clock_out)
                    skip_common = true;
                else analysis.push_back(u);
            }
            if (!skip_common && (core_clock_in == nullptr || core_clock_out == nullptr))
                DAX_INTERNAL_ERROR("core_clk_iterm != nullptr", DAX_RBKC_SOURCE);
        }
        HEP_ATOM_IO::add_core_atoms_for_cpa_analysis(analysis, core_atoms);
        // With a divider in the core, the clock reaches the tile through the divider's output
        // register. That register's clock input is kept because the spread of the route leading to
        // it has to come off the core path as well.
        if (type == 660 && stages > 0) {
            const KRB_ATOM_OTERM* source = in[0] != nullptr ? krb_hier_get_source_oterm(in[0]) : nullptr;
            KRB_ATOM_NODE* divider = source != nullptr ? source->get_node() : nullptr;
            if (divider == nullptr || static_cast<int>(divider->get_atom_type()) != 463)
                DAX_INTERNAL_ERROR("core_divider_reg->get_atom_type() == KRB_ATOM_KORVEL_FF_ENUM", DAX_RBKC_SOURCE);
            dax_korvel_check_hpath_contains(divider, "core|arch_inst|cpa_inst.cpa_div.core_div|outclk_reg");
            divider_clock = divider->get_input_term_by_type(DB_CLK, 0);
        }
    }

    // The feedback dividers and their inverted copies.
    std::vector<ROZ_NODE*> dividers;
    for (const char* name : {"pa_feedback_div_periph0_reg", "pa_feedback_div_periph1_reg", "pa_feedback_div_core0_reg",
                             "pa_feedback_div_core1_reg"}) {
        ROZ_NODE* node = writer.find_cell_node(tc, name, DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
        if (node != nullptr) dividers.push_back(node);
    }
    // The inverted copies are cut on both sides: their clock edges and all their fan-out edges.
    // This is done whether or not the compensation runs.
    for (const char* name : {"pa_feedback_div_periph0_reg__nff", "pa_feedback_div_periph1_reg__nff"}) {
        ROZ_NODE* copy = writer.find_cell_node(tc, name, DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
        if (copy == nullptr) continue;
        for (ROZ_EDGE* edge : dax_rbkc_fanin(copy, 0)) dax_rbkc_set_break(edge, true);
        for (ROZ_EDGE* edge : copy->get_fanout_edges()) dax_rbkc_set_break(edge, true);
    }

    if (cpa) {
        // The phase detector edges are part of the paths traced below, so breaks left on them by
        // an earlier call are lifted first. They are set again at the end of the routine.
        dax_rbkc_mark_pd(pd[0], false);
        dax_rbkc_mark_pd(pd[1], false);
        const DAX_TRANSITION_DELAYS zero = DAX_TRANSITION_DELAYS::all(0.0f);
        for (unsigned j = 0; j < 2; ++j) {
            if (!used[j] || pd[j] == nullptr) continue;
            ROZ_NODE* out_node = dax_rbkc_oterm_node(netlist, out[j]);
            ROZ_NODE* in_node = dax_rbkc_iterm_node(netlist, in[j]);
            if (out_node == nullptr || in_node == nullptr) DAX_INTERNAL_ERROR("tc_out_node", DAX_RBKC_SOURCE);
            out_node->set_flags(out_node->get_flags() | 0x40000u);
            if (core_interface) {
                for (const KRB_ATOM_ITERM* reader : out[j]->fanout(KRB_TRAVERSE::HIERARCHICAL))
                    if (ROZ_NODE* node = netlist->get_node_for_iterm(reader)) node->set_flags(node->get_flags() | 0x40000u);
            }
            const std::vector<ROZ_EDGE*> clocks = dax_rbkc_fanin(pd[j], 0);
            // The PHY path is traced through the source of the detector's clock edge, so there
            // must be exactly one.
            if (clocks.size() != 1) DAX_INTERNAL_ERROR("num_clock_edges == 1", DAX_RBKC_SOURCE);
            ROZ_NODE* pd_source = clocks.front()->get_src_node();
            // Zeroes the edges from the VCO to the core clock output before measuring. The core
            // path runs through them, so a compensation value left from an earlier call would
            // otherwise be measured as path delay and corrupt the new one.
            builder->set_edge_delays(vcoph, pll_vco_out, zero, corner);
            builder->set_edge_delays(pll_vco_out, tc_vco_in, zero, corner);
            ROZ_NODE* last = tc_vco_in;
            if (io48) {
                builder->set_edge_delays(tc_vco_in, phy_clk, zero, corner);
                last = phy_clk;
            }
            builder->set_edge_delays(last, out_node, zero, corner);

            const std::vector<ROZ_EDGE*> phy_path = roz_trace_edge_path_a(1000, netlist, pd[j], pd_source, vcoph, true, true);
            if (phy_path.empty()) DAX_INTERNAL_ERROR("!phyclk_path.empty()", DAX_RBKC_SOURCE);
            const DAX_TRANSITION_DELAYS phy = dax_rbkc_sum_less_spread(phy_path, internal);
            if (sw.verbose) dax_korvel_dump_delays_on_path(phy_path, internal);
            dax_rbkc_print("PHYCLK", phy);

            std::vector<ROZ_EDGE*> core_path;
            // For type 825 one trace reaches from the detector through the core clock output back
            // to the VCO. For the others the path is built in two pieces joined at the clock
            // input; if either is missing, the whole path is emptied so that the single check
            // below catches both cases.
            if (type == 825) {
                core_path = roz_trace_edge_path_a(1000, netlist, pd[j], out_node, vcoph, true, false);
            } else {
                core_path = roz_trace_edge_path_a(1000, netlist, in_node, out_node, vcoph, true, true);
                const std::vector<ROZ_EDGE*> tail = roz_trace_edge_path_b(1000, netlist, pd[j], in_node, true, false);
                if (core_path.empty() || tail.empty()) core_path.clear();
                else core_path.insert(core_path.end(), tail.begin(), tail.end());
            }
            if (core_path.empty()) DAX_INTERNAL_ERROR("!coreclk_path.empty()", DAX_RBKC_SOURCE);
            DAX_TRANSITION_DELAYS core = dax_rbkc_sum_less_spread(core_path, internal);
            // The route back to the tile has spreads of its own, which come off the maxima only:
            // the first value from the entries that end rising (4 and 6), the second from those
            // that end falling (5 and 7).
            const std::pair<float, float> route = dax_korvel_route_spread_to_iterm(builder, in[j], corner);
            for (const int k : {4, 6})
                if (DAX_TRANSITION_DELAYS::is_legal(core[k])) core[k] -= route.first;
            for (const int k : {5, 7})
                if (DAX_TRANSITION_DELAYS::is_legal(core[k])) core[k] -= route.second;
            if (divider_clock != nullptr) {
                const std::pair<float, float> more = dax_korvel_route_spread_to_iterm(builder, divider_clock, corner);
                for (const int k : {4, 6})
                    if (DAX_TRANSITION_DELAYS::is_legal(core[k])) core[k] -= more.first;
                for (const int k : {5, 7})
                    if (DAX_TRANSITION_DELAYS::is_legal(core[k])) core[k] -= more.second;
            }
            dax_rbkc_print("CORECLK", core);

            const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
            // For an ESRAM the element to check is at the ESRAM's clock input, not at the tile's
            // input.
            const int hop = hops->get_re_hop_for_iterm(esram_clock_in != nullptr ? esram_clock_in : in[j]);
            // Type 825 is checked before routing as well; the other types only once routing
            // exists.
            if (sw.strict_ic && (type == 825 || !hops->is_pre_route())) {
                if (hop < 0) DAX_INTERNAL_ERROR("iterm_re_hop != FOM::INVALID_ID", DAX_RBKC_SOURCE);
                const std::uint32_t gid = hops->get_gid(hop);
                if (gid == 0xffffffffu) DAX_INTERNAL_ERROR("iterm_re_gid != DEV_ILLEGAL_GLOBAL_ID", DAX_RBKC_SOURCE);
                if ((gid & 0x80000000u) != 0) DAX_INTERNAL_ERROR("!molp_is_router_id(iterm_re_gid)", DAX_RBKC_SOURCE);
            }

            // The part shared with the core's own clock network; left out,
            // it stays illegal and its pessimism removal does nothing.
            DAX_TRANSITION_DELAYS common;
            float a[2] = {0, 0};
            float b[2] = {0, 0};
            if (!skip_common)
                compute_cpa_common_portion(builder, core_atoms, out[j], io48 || !core_interface ? out[j] : core_clock_out,
                                           io48 || !core_interface ? in[j] : core_clock_in, common, a, b, corner, stages);
            dax_rbkc_print("common portion ", common);

            // The PHY side's shared stretch starts at the VCO, but where it stops depends on the
            // interface: at the feedback node for type 825, at the ESRAM's PHY input, or at the
            // node driving input 10677 otherwise.
            ROZ_NODE* common_start = type == 825               ? fblvds
                                     : esram_phy_in != nullptr ? dax_rbkc_iterm_node(netlist, esram_phy_in)
                                                               : loaden;
            const std::vector<ROZ_EDGE*> phyc_path = roz_trace_edge_path_b(1000, netlist, common_start, vcoph, true, true);
            if (phyc_path.empty()) DAX_INTERNAL_ERROR("!phyclk_path_common.empty()", DAX_RBKC_SOURCE);
            const DAX_TRANSITION_DELAYS phyc = dax_rbkc_sum_less_spread(phyc_path, internal);
            dax_rbkc_print("common PHY portion", phyc);

            // Aligns the middles of the two windows, for rising and falling edges separately. With
            // a PHY path of 80 to 100 and a core path of 40 to 60, the middles are 90 and 50, so r
            // is 40.
            const float r = (phy[0] + phy[4]) / 2 - (core[0] + core[4]) / 2;
            const float f = (phy[3] + phy[7]) / 2 - (core[3] + core[7]) / 2;
            DAX_TRANSITION_DELAYS comp;
            comp[4] = comp[6] = r;
            comp[5] = comp[7] = f;
            // The maxima take the difference itself, while the minima are lowered by the width of
            // both windows, so the uncertainty of both paths is carried by this one edge. In the
            // example above the minimum is 40 - 20 - 20 = 0 against a maximum of 40.
            comp[0] = comp[2] = r - (phy[4] - phy[0]) - (core[4] - core[0]);
            comp[1] = comp[3] = f - (phy[7] - phy[3]) - (core[7] - core[3]);
            dax_debug_printf("CPA compensation algorithm : COMP: RR %e FF %e rr %e ff %e", static_cast<double>(r),
                             static_cast<double>(f), static_cast<double>(comp[0]), static_cast<double>(comp[3]));
            if (sw.remove_common) {
                // Takes out the core side's common part, with the spreads found along its route.
                // Continuing the example, a common window of 20 to 30 with a spread of 2 gives x =
                // 8, so the minimum goes from 0 to 12 and the maximum from 40 to 36.
                dax_korvel_remove_common_clock_pessimism(comp, common, a, b, true);
                const float none[2] = {0, 0};
                // The spread of the PHY portion was already taken off its maxima when the path was
                // summed, so zeros are passed here; passing it again would subtract it twice.
                dax_korvel_remove_common_clock_pessimism(comp, phyc, none, none, true);
                dax_rbkc_print("COMP (after pessimism removal)", comp);
            }
            // This is the last of the edges zeroed above, so the whole compensation sits on one
            // edge and the others stay at zero. Each output has its own such edge, so the second
            // pass does not overwrite the first one's result.
            builder->set_edge_delays(io48 ? phy_clk : tc_vco_in, out_node, comp, corner);
        }
    }

    // Done after all tracing and outside the compensation branch, so the edges end up broken even
    // when no output is used or compensation is switched off.
    dax_rbkc_mark_pd(pd[0], true);
    dax_rbkc_mark_pd(pd[1], true);
    for (ROZ_NODE* divider : dividers)
        for (ROZ_EDGE* edge : dax_rbkc_fanin(divider, 0)) dax_rbkc_set_break(edge, true);
    if (sw.dump) builder->dump_netlist("tc_after_compensation.koj%i.", tc->get_id(), corner);
}

// Builds a fresh snapshot and assigns it to the shared instance, so the configuration is read
// again. Without this call, changes made after the first use have no effect here.
void dax_korvel_reload_cpa_switches() { dax_rbkc_switches() = DAX_RBKC_SWITCHES{}; }
