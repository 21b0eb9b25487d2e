// Secure masks over small routing graphs: the region clock masks from spine
// taps, the two passes over the routing elements, chains and the
// register-pipelining exemptions.
#include "gande_fake_route_info.h"

#include "fitter/gande/gande_pr_secure_mask_generator.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

namespace {

using GEN = GANDE_PR_SECURE_MASK_GENERATOR;
using NODE = KRB_RE_STITCHED_NETWORK_NODE;

constexpr std::uint16_t SPINE = 310, ROW = 311, TAP = 318, LEIM = 281, LAB_RE = 282, CHAIN = 287,
                        PIPE_REG = 1931, WIRE = 271, LINE = 279;
constexpr int ROOT = 0, A = 1, B = 2;

// Element gid -> region (ROOT when absent).
std::vector<int> regions(std::size_t size, std::initializer_list<std::pair<std::uint32_t, int>> owned)
{
    std::vector<int> table(size, -1);
    for (const auto& [gid, region] : owned) table[gid] = region;
    return table;
}

GEN::SECURE_MASKS run(const GANDE_FAKE_ROUTE_INFO& g, const std::vector<int>& table,
                      const GEN::REGION_CLOCK_MASKS& clock = {})
{
    GEN::SECURE_MASKS masks;
    GEN::compute_secure_masks(masks, table, ROOT, clock, g);
    return masks;
}

} // namespace

TEST(GandePrSecureMasks, FirstPassRecordsTwoLevelsBelowARowClockUnlessInTheClockMask)
{
    GANDE_FAKE_ROUTE_INFO g;
    const auto row = g.add(ROW), mid = g.add(LINE), far = g.add(LINE), lab = g.add(LAB_RE);
    g.connect(row, mid);
    g.connect(mid, far);
    g.connect(mid, lab); // kind 282 is never recorded
    // mid lies in B itself, so only the first pass sees the crossing.
    const auto table = regions(g.size(), {{row, A}, {mid, B}, {far, B}, {lab, B}});
    GEN::SECURE_MASKS masks = run(g, table);
    ASSERT_EQ(masks.count(mid), 1u);
    EXPECT_EQ(masks[mid], (std::unordered_set<std::uint32_t>{far}));
    // The row clock lies in B's clock mask: exempt.
    masks = run(g, table, {{B, {row}}});
    EXPECT_EQ(masks.count(mid), 0u);
}

TEST(GandePrSecureMasks, SecondPassOwnershipAndPipeliningExemptions)
{
    GANDE_FAKE_ROUTE_INFO g;
    const auto leim = g.add(LEIM), reg = g.add(PIPE_REG), wire = g.add(WIRE), free1 = g.add(WIRE),
               free2 = g.add(LINE), other = g.add(LEIM), row = g.add(ROW), mid = g.add(LINE);
    g.add_utpl_pair(leim, reg);
    g.connect(wire, reg);   // reg is the pipelining partner of a kind-281 element: exempt here
    g.connect(wire, other); // kind 281 fan-outs are never recorded in the second pass
    g.connect(free1, free2); // both unowned (the static region): never recorded
    g.connect(row, mid);
    g.connect(mid, reg); // reached two levels below a row clock: recorded
    const auto table = regions(g.size(), {{wire, A}, {reg, B}, {other, B}, {row, A}, {mid, A}});
    GEN::SECURE_MASKS masks = run(g, table);
    EXPECT_EQ(masks.count(wire), 0u);
    EXPECT_EQ(masks.count(free1), 0u);
    EXPECT_EQ(masks[mid], (std::unordered_set<std::uint32_t>{reg}));
    (void)leim;
    (void)free2;
}

TEST(GandePrSecureMasks, ChainEndHoldsTheLatestStartsConnections)
{
    GANDE_FAKE_ROUTE_INFO g;
    // Two chain starts (kind 287) lead through single fan-outs to one end,
    // which fans out to a wire of region A and one of region B.
    const auto first = g.add(CHAIN), second = g.add(CHAIN), link = g.add(WIRE), end = g.add(WIRE),
               to_a = g.add(LINE), to_b = g.add(LINE), dead = g.add(CHAIN), dead_end = g.add(WIRE);
    g.connect(first, link);
    g.connect(second, link);
    g.connect(link, end);
    g.connect(end, to_a);
    g.connect(end, to_b);
    g.connect(dead, dead_end); // a chain ending in no fan-out
    const auto table = regions(g.size(), {{first, B}, {second, A}, {to_a, A}, {to_b, B}});
    GEN::SECURE_MASKS masks = run(g, table);
    // The later start (region A) decides: only the wire of region B stays.
    EXPECT_EQ(masks[end], (std::unordered_set<std::uint32_t>{to_b}));
    ASSERT_EQ(masks.count(dead_end), 1u);
    EXPECT_TRUE(masks[dead_end].empty());
    EXPECT_EQ(GEN::follow_single_fanout_chain(g, CHAIN, first), end);
    EXPECT_EQ(GEN::follow_single_fanout_chain(g, WIRE, first), first);
}

TEST(GandePrSecureMasks, ClockMasksFromSpineTaps)
{
    GANDE_FAKE_ROUTE_INFO g;
    // Two spine taps under one clock root: each feeds a row clock; a tap
    // shared by both regions counts against neither.
    const auto src = g.add(SPINE), tap1 = g.add(TAP), tap2 = g.add(TAP), row1 = g.add(ROW), row2 = g.add(ROW),
               sp = g.add(SPINE), lab = g.add(LAB_RE), leaf = g.add(LINE);
    g.connect(tap1, row1);
    g.connect(tap2, row2);
    g.connect(row2, sp);
    g.connect(sp, leaf);
    g.connect(sp, lab);
    KRB_RE_STITCHED_NETWORK net;
    const int root = net.append_root(NODE::routing_element(static_cast<int>(src)));
    const int n1 = net.append_child(root, NODE::routing_element(static_cast<int>(tap1)));
    const int n2 = net.append_child(root, NODE::routing_element(static_cast<int>(tap2)));
    net.append_child(n1, NODE::routing_element(static_cast<int>(row1)));
    const int r2 = net.append_child(n2, NODE::routing_element(static_cast<int>(row2)));
    net.append_child(r2, NODE::routing_element(static_cast<int>(sp)));

    GEN::NODE_SET taps;
    GEN::collect_spine_taps(g, net, root, taps);
    EXPECT_EQ(taps, (GEN::NODE_SET{n1, n2}));
    const std::map<int, GEN::NODE_SET> by_root{{root, taps}};

    // A owns tap 1, B tap 2: A's mask is tap 1's reach, B's is tap 2's reach
    // (282 never collected).
    GEN::REGION_CLOCK_MASKS masks = GEN::compute_masks_from_taps(g, net, by_root, {{A, {n1}}, {B, {n2}}});
    EXPECT_EQ(masks[A], (GEN::GID_SET{tap1, row1}));
    EXPECT_EQ(masks[B], (GEN::GID_SET{tap2, row2, sp, leaf}));
    // Tap 2 shared by both: in A's mask too, and B's mask keeps it.
    masks = GEN::compute_masks_from_taps(g, net, by_root, {{A, {n1, n2}}, {B, {n2}}});
    EXPECT_EQ(masks[A], (GEN::GID_SET{tap1, row1, tap2, row2, sp, leaf}));
    EXPECT_EQ(masks[B], (GEN::GID_SET{tap2, row2, sp, leaf}));
    // Without global inputs a region has no taps and an empty mask.
    masks = GEN::compute_masks_from_taps(g, net, by_root, {{A, {}}, {B, {}}});
    EXPECT_TRUE(masks[A].empty());
    EXPECT_TRUE(masks[B].empty());

    // A row clock under anything but a spine tap is an internal error.
    KRB_RE_STITCHED_NETWORK bad;
    const int bad_root = bad.append_root(NODE::routing_element(static_cast<int>(src)));
    bad.append_child(bad_root, NODE::routing_element(static_cast<int>(row1)));
    GEN::NODE_SET none;
    try {
        GEN::collect_spine_taps(g, bad, bad_root, none);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "rt_info->get_type(sclk_node.get_global_id()) == DEV_ELEMENT_SPINE_TAP_RE");
    }
}

TEST(GandePrSecureMasks, MemoWalksAReconvergentClockGraphOnceWithTheSameResult)
{
    // A ladder of spine segments: every rung doubles the paths to the end.
    GANDE_FAKE_ROUTE_INFO g;
    const std::uint32_t tap = g.add(TAP);
    std::uint32_t last = tap;
    for (int rung = 0; rung < 14; ++rung) {
        const auto left = g.add(SPINE), right = g.add(SPINE), join = g.add(SPINE);
        g.connect(last, left);
        g.connect(last, right);
        g.connect(left, join);
        g.connect(right, join);
        last = join;
    }
    g.connect(last, g.add(LINE));
    GEN::GID_SET plain, memo;
    const long before = g.lookups();
    GEN::collect_reachable_clock_routing(g, tap, plain, nullptr);
    const long without = g.lookups() - before;
    std::unordered_set<std::uint32_t> visited;
    GEN::collect_reachable_clock_routing(g, tap, memo, &visited);
    const long with = g.lookups() - before - without;
    EXPECT_EQ(plain, memo);
    EXPECT_EQ(memo.size(), g.size());
    EXPECT_LT(with * 100, without);
}
