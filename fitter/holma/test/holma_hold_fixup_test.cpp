/*
 * Tests the hold fix-up stage by stage: choosing timing corners, searching a timing netlist for
 * negative slacks, hanging wires on the routing, and repeating passes over the corners. CHAIN
 * builds matching atom and timing netlists from a list of slacks, and two_wires derives its
 * proposals from the sink atom alone. The search has to run before the apply step, because the
 * failures it records, keyed by edge id, are what apply works on. The pass tests need no netlist:
 * scripted callbacks tell the loop how many wires a visit added.
 */
#include "fitter/holma/holma_hold_fixup.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "kfm_msg/msg_sink.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

ROZ_TIMING_MODEL corner(dat_timing_models id, int mv, int c)
{
    ROZ_TIMING_MODEL m(id, "KVS10P");
    m.set_voltage(mv);
    m.set_temperature(c);
    return m;
}

// Packs each model into one integer so that whole lists compare at once, order and repeats
// included. A model at 850 mV and 100 C becomes 851000 plus its id.
std::vector<int> ids_of(const std::vector<ROZ_TIMING_MODEL>& list)
{
    std::vector<int> out;
    for (const ROZ_TIMING_MODEL& m : list) out.push_back(m.get_voltage() * 1000 + m.get_temperature() * 10 + m.get_id());
    return out;
}

// A chain of registers a0 -> a1 -> ... with one timing edge per connection,
// the edge of connection i carrying SLACKS[i] (ps).
struct CHAIN {
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST timing;
    std::vector<ROZ_EDGE*> edges;

    explicit CHAIN(const std::vector<int>& slacks)
    {
        std::vector<KRB_ATOM_NODE*> regs;
        // N slacks need N + 1 registers, since connection i runs from register i to register i +
        // 1.
        for (std::size_t i = 0; i <= slacks.size(); ++i) {
            KRB_ATOM_NODE* ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, true);
            atoms.add_node(ff, true);
            ff->set_instance_name("r" + std::to_string(i));
            regs.push_back(ff);
        }
        std::vector<ROZ_NODE*> nodes;
        for (std::size_t i = 0; i <= slacks.size(); ++i) nodes.push_back(timing.create_node("n" + std::to_string(i)));
        for (std::size_t i = 0; i < slacks.size(); ++i) {
            // This data input is both the fan-out of register i and the terminal stored on the
            // timing edge, which is how the tests get from an edge to its sink atom.
            KRB_ATOM_ITERM* d = regs[i + 1]->create_iterm_by_type(DB_DATA_IN);
            regs[i]->create_oterm_by_type(DB_REG_OUT)->insert_fanout(d);
            ROZ_EDGE* edge = timing.create_edge(nodes[i], nodes[i + 1], d);
            edge->set_wc_slack(slacks[i]);
            edges.push_back(edge);
        }
    }
};

// Proposals that depend only on the terminal: two wires per violation.
void two_wires(int, KRB_ATOM_ITERM* iterm, HOLMA_HOLD_FIX_PROPOSALS& out)
{
    // Ten numbers per atom keep the ids apart: atom 3 gets hop 30 with wires 31 and 32, atom 4
    // starts at 40. The slot is ignored, so proposals cannot vary with the way the search divides
    // its work.
    const int base = iterm->get_node()->get_id() * 10;
    DAX_DANGLING_RE_DELAY a;
    a.hop = base;
    a.gid = static_cast<std::uint32_t>(base + 1);
    a.increase.m_delays[2] = a.increase.m_delays[3] = 20e-12f;
    DAX_DANGLING_RE_DELAY b = a;
    b.gid = static_cast<std::uint32_t>(base + 2);
    b.increase.m_delays[2] = b.increase.m_delays[3] = 60e-12f;
    // The shorter delay comes first; the apply test counts on this order when it stops at the
    // first sufficient wire.
    out = {a, b};
}

std::size_t lines_with(const MSG_CAPTURE& capture, const std::string& fragment)
{
    std::size_t n = 0;
    for (const std::string& line : capture.debug_lines) n += line.find(fragment) != std::string::npos;
    return n;
}

struct SEARCH_RESULT {
    std::map<std::size_t, std::size_t> failures; // edge id -> proposals
    bool all_fixed;
    bool stop;
    std::vector<std::size_t> nodes_per_slot;
};

SEARCH_RESULT search(const CHAIN& chain, int slots, int max_failures = 400, int worst = -200)
{
    HOLMA_HOLD_FIX_SEARCH s;
    s.netlist = &chain.timing;
    s.num_slots = slots;
    s.max_failures = max_failures;
    s.worst_case_slack_ps = worst;
    s.propose = two_wires;
    holma_hold_fix_search(s);
    SEARCH_RESULT r{{}, s.all_fixed.load(), s.stop.load(), s.nodes_per_slot};
    for (const auto& [edge, proposals] : s.failures) r.failures[edge] = proposals.size();
    return r;
}

} // namespace

TEST(HolmaHoldFixup, CornerSelectionFiltersByVoltageTemperatureAndVidSwitches)
{
    const ROZ_TIMING_MODEL slow = corner(DAT_SLOW_MODEL, 850, 100);
    const ROZ_TIMING_MODEL fast = corner(DAT_FAST_MODEL, 850, 0);
    // Models 0 to 3 are at 850 mV, the voltage of both defaults, and 4 to 6 at 800 mV. Model 3,
    // the typical one, is in no expected list, so a matching voltage alone does not get a corner
    // picked.
    const std::vector<ROZ_TIMING_MODEL> models = {slow, fast, corner(DAT_FASTEST_SLOW_MODEL, 850, 0),
                                                  corner(DAT_TYPICAL_MODEL, 850, 25), corner(DAT_SLOW_MODEL, 800, 100),
                                                  corner(DAT_FAST_MODEL, 800, 100), corner(DAT_FAST_MODEL, 800, 0)};
    // The first switch chooses the voltage: -1 for those of the defaults, -2 for any, a positive
    // value for that many mV. With the flag after it set, a 0 in the third field takes models 4
    // and 6 off the any-voltage list, and a 0 in the fourth takes off model 5.
    struct CASE {
        const char* name;
        HOLMA_HOLD_FIX_CORNER_SWITCHES switches;
        std::vector<int> picked; // indices into MODELS
    } cases[] = {
        {"default voltages only", {-1, false, 1, 1}, {0, 1, 2}},
        {"any voltage", {-2, false, 1, 1}, {0, 1, 2, 4, 5, 6}},
        {"one voltage", {800, false, 1, 1}, {4, 5, 6}},
        {"vid corners of a part: slow-cold switch off", {-2, true, 0, 1}, {0, 1, 2, 5}},
        {"vid corners of a part: slow-hot switch off", {-2, true, 1, 0}, {0, 1, 2, 4, 6}},
        {"slow-cold switch 2 drops default-voltage slow corners that are not the defaults", {-2, true, 2, 1}, {0, 1, 2, 4, 5, 6}},
    };
    for (const CASE& c : cases) {
        std::vector<ROZ_TIMING_MODEL> expected;
        for (int i : c.picked) expected.push_back(models[std::size_t(i)]);
        // The selection holds the whole set twice, one round after the other: picks 0, 1, 2 give
        // 0, 1, 2, 0, 1, 2 and not 0, 0, 1, 1, 2, 2.
        for (int i : c.picked) expected.push_back(models[std::size_t(i)]);
        EXPECT_EQ(ids_of(holma_select_hold_fix_corners(models, slow, fast, c.switches)), ids_of(expected)) << c.name;
    }
    // A slow corner at a default voltage off the defaults' temperatures is
    // never picked; one at 0 C is dropped only by the slow-cold switch 2.
    const std::vector<ROZ_TIMING_MODEL> cold_slow = {corner(DAT_SLOW_MODEL, 850, 0)};
    EXPECT_EQ(holma_select_hold_fix_corners(cold_slow, slow, fast, {-1, true, 1, 1}).size(), 2u);
    EXPECT_TRUE(holma_select_hold_fix_corners(cold_slow, slow, fast, {-1, true, 2, 1}).empty());
}

TEST(HolmaHoldFixup, SearchRecordsViolationsByEdgeAndAgreesForAnyNumberOfSlots)
{
    MSG_CAPTURE capture;
    // No violation: nothing recorded, everything fixed.
    const CHAIN clean({10, 0, 300});
    const SEARCH_RESULT none = search(clean, 4);
    EXPECT_TRUE(none.failures.empty());
    EXPECT_TRUE(none.all_fixed);

    // Violations of -30 and -150 are recorded; -500 is past the worst-case
    // limit and stays unfixed.
    const CHAIN chain({5, -30, 40, -150, -500, 0, -1, 7});
    const SEARCH_RESULT one = search(chain, 1);
    // Keys are positions in the slack list: 1 (-30), 3 (-150) and 6 (-1), each with two proposals.
    // Edge 4 (-500) gets no entry at all and shows only in all_fixed being false.
    EXPECT_EQ(one.failures, (std::map<std::size_t, std::size_t>{{1, 2}, {3, 2}, {6, 2}}));
    EXPECT_FALSE(one.all_fixed);
    for (int slots : {2, 8, 64}) {
        const SEARCH_RESULT many = search(chain, slots);
        EXPECT_EQ(many.failures, one.failures) << slots;
        EXPECT_EQ(many.all_fixed, one.all_fixed) << slots;
        ASSERT_EQ(many.nodes_per_slot.size(), std::size_t(slots));
        std::size_t visited = 0;
        for (std::size_t n : many.nodes_per_slot) visited += n;
        // Eight slacks make nine nodes, so the slot counts must add up to 9; overlapping slices
        // would raise the sum and a gap would lower it.
        EXPECT_EQ(visited, chain.timing.get_num_nodes()) << slots;
    }
    // More slots than nodes: every slot but the last has an empty slice.
    const SEARCH_RESULT wide = search(chain, 64);
    EXPECT_EQ(wide.nodes_per_slot.back(), chain.timing.get_num_nodes());

    // More failures than the limit stop the search, whatever the slots.
    for (int slots : {1, 3, 8}) {
        const SEARCH_RESULT limited = search(chain, slots, 2);
        EXPECT_TRUE(limited.stop) << slots;
        EXPECT_FALSE(limited.all_fixed) << slots;
    }
    // Reaching the limit is allowed: three failures stop the search at a limit of 2 but not at 3.
    EXPECT_FALSE(search(chain, 3, 3).stop);
}

TEST(HolmaHoldFixup, ApplyingHangsWiresBelowTheRouteInEdgeOrderUpToTheFirstSufficientOne)
{
    MSG_CAPTURE capture;
    const CHAIN chain({-30, -50, -100});
    KRB_RE_ROUTING routing;
    KRB_RE_ROUTING_MODIFIER editor(&routing, "test");
    // One route per connection: a root element with one child, the hop the
    // proposals hang on.
    std::vector<int> sinks;
    for (const ROZ_EDGE* edge : chain.edges) sinks.push_back(edge->get_iterm()->get_node()->get_id());
    // The child's number, ten times the atom id, has to equal the hop that two_wires puts in its
    // proposals, or the wires would have no element to hang on.
    for (int atom : sinks) editor.append_child(editor.append_root(100000 + atom), atom * 10);
    const int limited = sinks.back() * 10;
    HOLMA_HOLD_FIX_APPLY apply;
    apply.routing = &routing;
    apply.editor = &editor;
    apply.hop_gid = [](int hop) { return KRB_RE_ROUTING_NODE(0, hop).get_global_id(); };
    apply.route_graph_node = [](std::uint32_t gid) { return static_cast<int>(gid & 0x7FFFFFFFu); };
    // The mask drops the top bit of the global id and leaves the plain hop number. The result -1
    // means no limit, so the other two hops take two wires each.
    apply.fanout_limit = [limited](std::uint32_t gid, bool) { return int(gid & 0x7FFFFFFFu) == limited ? 1 : -1; };
    apply.build_id_map();
    ASSERT_EQ(apply.id_map.size(), 6u);

    HOLMA_HOLD_FIX_SEARCH s;
    s.netlist = &chain.timing;
    s.num_slots = 2;
    s.propose = [](int slot, KRB_ATOM_ITERM* iterm, HOLMA_HOLD_FIX_PROPOSALS& out) {
        two_wires(slot, iterm, out);
        // two_wires leaves plain numbers in gid, but routing elements are known by global id, so
        // the wires are converted here. The hop stays plain because hop_gid converts it.
        for (DAX_DANGLING_RE_DELAY& p : out) p.gid = KRB_RE_ROUTING_NODE(0, static_cast<int>(p.gid)).get_global_id();
    };
    holma_hold_fix_search(s);
    ASSERT_EQ(s.failures.size(), 3u);
    // -30 ps: the first wire (20 ps) is not enough, the second (60) is: both.
    // -50 ps: likewise. -100 ps: no wire suffices, so all are tried, but the
    // parent's fan-out limit of one child admits only the first.
    EXPECT_EQ(apply.apply(chain.timing, s.failures), 5);
    EXPECT_FALSE(apply.all_fixed);
    EXPECT_EQ(apply.added_per_owner.at(0).size(), 5u);
    EXPECT_EQ(apply.touched_sources.size(), 3u);
    // Six elements were routed before; the five wires are two for -30 ps, two for -50 ps and one
    // for -100 ps.
    EXPECT_EQ(routing.size(), 11u);
    EXPECT_EQ(lines_with(capture, "Suggested dangling wires are not sufficient fix hold. Trying anyway."), 1u);
    EXPECT_EQ(lines_with(capture, "Seeing fanout limit of 1 for node id"), 1u);
    // The same failures again add nothing: their wires are routed already.
    HOLMA_HOLD_FIX_APPLY again = apply;
    EXPECT_EQ(again.apply(chain.timing, s.failures), 0);
    // A violation whose partitions may not change is skipped.
    HOLMA_HOLD_FIX_APPLY preserved;
    preserved.routing = &routing;
    preserved.editor = &editor;
    preserved.hop_gid = apply.hop_gid;
    preserved.route_graph_node = apply.route_graph_node;
    preserved.owner = [](const KRB_ATOM_NODE*, const KRB_ATOM_NODE*) { return -1; };
    // A fresh object starts without a map, so this has to come after the routing is set and before
    // apply.
    preserved.build_id_map();
    EXPECT_EQ(preserved.apply(chain.timing, s.failures), 0);
    EXPECT_FALSE(preserved.all_fixed);
}

TEST(HolmaHoldFixup, PassesRevisitCornersAfterAddingWires)
{
    MSG_CAPTURE capture;
    // The list holds two rounds of corners. A call that is not serialized covers a full round; a
    // serialized one ends at the first corner that adds wires, and the next call takes one full
    // round from the following index. With three corners and wires at index 1, the calls visit 0,
    // 1 and then 2, 3, 4.
    struct CASE {
        const char* name;
        bool serialized;
        std::size_t corners;            // selected corners (the list holds each twice)
        std::vector<int> wires;         // wires the k-th visit adds
        std::vector<std::size_t> visits; // corner indices visited, in order
        int calls;
        // A serialized run writes a corner when its visit added nothing, and the first write of a
        // call covers the whole netlist. With three corners, 0 is written whole (-1), 1 adds wires
        // and is not written, 2 is written whole (-3), then 3 and 4 follow.
        std::vector<int> written; // serialized: index written, negative (-1 - index) for the whole netlist
    } cases[] = {
        {"nothing added: one pass", false, 2, {0, 0}, {0, 1}, 1, {}},
        {"a pass that adds wires is followed by exactly one more", false, 2, {0, 3, 1, 1}, {0, 1, 2, 3}, 2, {}},
        {"serialized: a corner that adds wires ends its pass", true, 2, {2, 0, 0}, {0, 1, 2}, 2, {-2, 2}},
        {"serialized: nothing added", true, 2, {0, 0}, {0, 1}, 1, {-1, 1}},
        {"serialized, three corners: the second adds", true, 3, {0, 4, 0, 0, 0}, {0, 1, 2, 3, 4}, 2, {-1, -3, 3, 4}},
    };
    for (const CASE& c : cases) {
        std::vector<std::size_t> visits;
        int calls = 0;
        HOLMA_HOLD_FIX_PASSES passes;
        passes.serialized = c.serialized;
        passes.corner = [&](std::size_t index, bool, bool&) {
            // Taken before the push, so it counts from 0. Past the end of the script a visit adds
            // no wires, and a surplus visit fails the comparison of visits instead of reading
            // beyond the vector.
            const std::size_t k = visits.size();
            visits.push_back(index);
            return k < c.wires.size() ? c.wires[k] : 0;
        };
        passes.end_of_call = [&](int, bool) { ++calls; };
        std::vector<int> written;
        passes.write_corner = [&](std::size_t index, bool whole) {
            written.push_back(whole ? -1 - static_cast<int>(index) : static_cast<int>(index));
        };
        passes.run(2 * c.corners, 0);
        EXPECT_EQ(visits, c.visits) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
    }
    // Each call's window is announced before its corners (the timing is
    // made again for it); corner by corner there is none.
    for (const bool serialized : {false, true}) {
        std::vector<std::pair<std::size_t, std::size_t>> windows;
        std::vector<std::size_t> order;
        HOLMA_HOLD_FIX_PASSES passes;
        passes.serialized = serialized;
        int k = 0;
        passes.corner = [&](std::size_t index, bool, bool&) {
            order.push_back(index);
            return k++ == 0 ? 2 : 0;
        };
        passes.window = [&](std::size_t from, std::size_t to) {
            windows.emplace_back(from, to);
            // Windows go into the same list as corners, offset by 100, so that their relative
            // order is checked too: 102 is the window that starts at corner 2.
            order.push_back(100 + from);
        };
        passes.run(4, 0);
        if (serialized) {
            EXPECT_TRUE(windows.empty());
        } else {
            EXPECT_EQ(windows, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {2, 4}}));
            EXPECT_EQ(order, (std::vector<std::size_t>{100, 0, 1, 102, 2, 3}));
        }
    }
    // A stop ends the passes at once.
    std::vector<std::size_t> visits;
    HOLMA_HOLD_FIX_PASSES passes;
    passes.corner = [&](std::size_t index, bool, bool& stop) {
        visits.push_back(index);
        // No wires are reported and five entries are left, so the flag alone has to end the loop.
        stop = true;
        return 0;
    };
    passes.run(6, 0);
    EXPECT_EQ(visits, (std::vector<std::size_t>{0}));
}
