// The core/periphery routing solver on small hand-made graphs and a grid,
// with a solver interface whose answers the test sets; and the default
// solver's delay, sub-location and lookup rules.
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter/gande/gande_periph_to_core_routing_solver.h"
#include "fitter/gande/test/gande_c2p_grid.h"
#include "kfm_msg/msg_internal_error.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_enums.h"

#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A graph given by its edges; fan-ins are the sources of the edges into a
// node, in edge order.
class C2P_TEST_EDGE_GRAPH : public GANDE_C2P_ROUTE_GRAPH_VIEW {
public:
    // Both tables are filled in one call, so a forward and a backward search see the same edges.
    // An edge added twice is listed twice in each.
    void add(int from, int to)
    {
        m_out[from].push_back(to);
        m_in[to].push_back(from);
    }
    // The output is replaced, not appended to, so a caller can pass one vector for node after
    // node. A node with no edges in the asked direction gives an empty list.
    void neighbours(int node, bool forward, std::vector<int>& out) const override
    {
        const auto& table = forward ? m_out : m_in;
        const auto found = table.find(node);
        out = found != table.end() ? found->second : std::vector<int>();
    }
    // Describes any number as a node, even one without edges: the type is 0 and the index is the
    // node number. The other fields keep what the caller had in them.
    bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const override
    {
        desc.element_type = 0;
        desc.index = node;
        return true;
    }

private:
    std::map<int, std::vector<int>> m_out;
    std::map<int, std::vector<int>> m_in;
};

struct C2P_TEST_RESULT {
    std::vector<std::vector<int>> chains; // each tree from its root down
    // Given to the solver's constructor, which reports here the sources left without a path.
    std::vector<int> unsolved;
};

// Runs one solve and flattens the forest: the outer loop goes from root to root as siblings, the
// inner one from each root down through first children. The graph and the interface go in by
// address, so marks left in iface.used can be read by the caller afterwards.
C2P_TEST_RESULT C2P_TEST_solve(const GANDE_C2P_ROUTE_GRAPH_VIEW& graph, GANDE_C2P_TEST_IFACE& iface, const std::vector<int>& sources)
{
    C2P_TEST_RESULT result;
    GANDE_C2P_ROUTING_SOLVER run(&graph, &iface, sources, result.unsolved);
    const GANDE_C2P_FOREST forest = run.solve();
    for (int root = forest.first_root(); root != FOM::INVALID_ID; root = forest.next_sibling(root)) {
        std::vector<int> chain;
        for (int n = root; n != FOM::INVALID_ID; n = forest.first_child(n)) {
            // The walk follows first children only and would silently miss a branch; equal first
            // and last children show there is none. At the end of a path both are INVALID_ID, so
            // the check holds there too.
            EXPECT_EQ(forest.first_child(n), forest.last_child(n)) << "a path is a chain";
            chain.push_back(forest.data(n));
        }
        result.chains.push_back(chain);
    }
    return result;
}

TEST(GandeC2pRoutingSolver, NoSourcesGiveAnEmptyForest)
{
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 2);
    GANDE_C2P_TEST_IFACE iface;
    iface.targets = {2};
    // Node 1 could reach target 2, so the empty result comes from the empty source list and not
    // from the graph.
    const C2P_TEST_RESULT r = C2P_TEST_solve(graph, iface, {});
    EXPECT_TRUE(r.chains.empty());
    EXPECT_TRUE(r.unsolved.empty());
    EXPECT_TRUE(iface.used.empty());
}

TEST(GandeC2pRoutingSolver, BadSourcesAreInternalErrors)
{
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 2);
    GANDE_C2P_TEST_IFACE iface;
    iface.unusable = {1};
    // The error text is the failed condition itself, so rewording that condition in the solver
    // means changing it here. Each fault is undone before the next is set, so that one condition
    // is broken at a time.
    EXPECT_EQ(internal_error_of([&] { C2P_TEST_solve(graph, iface, {1}); }), "m_solver_iface->is_usable(molp_id)");
    iface.unusable.clear();
    iface.used[1] = true;
    EXPECT_EQ(internal_error_of([&] { C2P_TEST_solve(graph, iface, {1}); }), "!m_solver_iface->is_used(molp_id)");
    iface.used.clear();
    // A source that is itself a target is refused, not answered with a path of one node.
    iface.targets = {1};
    EXPECT_EQ(internal_error_of([&] { C2P_TEST_solve(graph, iface, {1}); }), "!m_solver_iface->is_suitable_target(molp_id)");
}

TEST(GandeC2pRoutingSolver, SourcesSharingTheirOnlyNodeGetOnePath)
{
    // 1 -> 5 <- 2, 5 -> 8 and 5 -> 9: both sources need node 5.
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 5);
    graph.add(2, 5);
    graph.add(5, 8);
    graph.add(5, 9);
    for (const bool commit : {false, true}) {
        GANDE_C2P_TEST_IFACE iface;
        iface.targets = {8, 9};
        iface.commit_partial = commit;
        const C2P_TEST_RESULT r = C2P_TEST_solve(graph, iface, {1, 2});
        // The winner is left open: 1-5-8, 1-5-9, 2-5-8 and 2-5-9 all have three nodes and leave
        // one source unsolved.
        ASSERT_EQ(r.chains.size(), 1u);
        EXPECT_EQ(r.chains[0].size(), 3u);
        EXPECT_EQ(r.unsolved.size(), 1u);
        // With commit_partial on, the shared node 5 ends up marked in the interface; with it off
        // the path is still returned but iface.used stays empty. The switch changes the marks, not
        // the result checked above.
        if (commit) {
            EXPECT_TRUE(iface.is_used(5));
            EXPECT_FALSE(iface.is_used(r.chains[0][0])) << "a p2c source is never marked";
        } else {
            EXPECT_TRUE(iface.used.empty());
        }
    }
}

// The step from 1 straight into 9 is slow; every other step costs 2.
class C2P_TEST_DIRECT_SLOW : public GANDE_C2P_TEST_IFACE {
public:
    // Both halves of the pair are equal, so the two ends of the window are tested against one path
    // delay: 10 for 1 -> 9, and 2 + 2 = 4 for 1 -> 2 -> 9.
    GANDE_C2P_DELAY get_delay_into(int from, int to) override
    {
        return from == 1 && to == 9 ? GANDE_C2P_DELAY{10.0f, 10.0f} : GANDE_C2P_DELAY{2.0f, 2.0f};
    }
};

TEST(GandeC2pRoutingSolver, DelayWindowBoundsTargetsNotFirstArrivals)
{
    // 9 is first reached straight from 1, over the maximum; 1 -> 2 -> 9
    // arrives later inside the window.
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 9);
    graph.add(1, 2);
    graph.add(2, 9);
    C2P_TEST_DIRECT_SLOW iface;
    iface.targets = {9};
    // The delay 4 lies within 3 to 5 and 10 does not. If the first arrival closed node 9 for good,
    // the second route would be lost and source 1 would come back unsolved.
    iface.max_delay = 5.0;
    iface.min_delay = 3.0;
    const C2P_TEST_RESULT r = C2P_TEST_solve(graph, iface, {1});
    ASSERT_EQ(r.chains.size(), 1u);
    EXPECT_EQ(r.chains[0], (std::vector<int>{1, 2, 9}));
    // Below the window's minimum nothing is taken.
    iface.min_delay = 4.5;
    // Now 4 is below 4.5 and 10 is still above 5, so neither route fits and the source is listed
    // as unsolved.
    EXPECT_EQ(C2P_TEST_solve(graph, iface, {1}).unsolved, std::vector<int>{1});
}

TEST(GandeC2pRoutingSolver, WeightWindowIncludesBothEnds)
{
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 2);
    graph.add(2, 9);
    struct CASE {
        int min, max;
        bool solved;
    };
    // The only path weighs 0 + 1 + 1 = 2. The window 2..2 holds it only if both ends count, 1..2
    // only if the upper end does; 3..5 starts above it and 0..1 stops below it.
    for (const CASE c : {CASE{2, 2, true}, CASE{3, 5, false}, CASE{0, 1, false}, CASE{1, 2, true}}) {
        // A new interface for each case keeps marks of an earlier solve from blocking nodes 2 or
        // 9.
        GANDE_C2P_TEST_IFACE iface;
        iface.weight_mode = true;
        iface.weights = {{1, 0}, {2, 1}, {9, 1}};
        iface.targets = {9};
        iface.min_weight = c.min;
        iface.max_weight = c.max;
        EXPECT_EQ(C2P_TEST_solve(graph, iface, {1}).chains.size(), c.solved ? 1u : 0u) << c.min << ".." << c.max;
    }
}

TEST(GandeC2pRoutingSolver, NoPathCrossesAnotherSource)
{
    // 1 reaches the target only through source 2.
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(1, 2);
    graph.add(2, 9);
    GANDE_C2P_TEST_IFACE iface;
    iface.targets = {9};
    // Source 1 is listed first and still loses, because node 2 is closed to it for being a source
    // itself.
    const C2P_TEST_RESULT r = C2P_TEST_solve(graph, iface, {1, 2});
    ASSERT_EQ(r.chains.size(), 1u);
    EXPECT_EQ(r.chains[0], (std::vector<int>{2, 9}));
    EXPECT_EQ(r.unsolved, std::vector<int>{1});
}

TEST(GandeC2pRoutingSolver, ChainsStartAtTheDriver)
{
    // Signal: 9 (core register output) -> 4 -> 1 (periphery input).
    C2P_TEST_EDGE_GRAPH graph;
    graph.add(9, 4);
    graph.add(4, 1);
    // A c2p search starts at the periphery end and runs against the edges, 1 to 4 to 9. The chain
    // is still returned in signal direction, so its root is the target found and its leaf is the
    // source.
    GANDE_C2P_TEST_IFACE c2p;
    c2p.p2c = false;
    c2p.targets = {9};
    c2p.commit_partial = false;
    const C2P_TEST_RESULT back = C2P_TEST_solve(graph, c2p, {1});
    ASSERT_EQ(back.chains.size(), 1u);
    EXPECT_EQ(back.chains[0], (std::vector<int>{9, 4, 1}));
    // The target and the middle node are marked although commit_partial is off, unlike in the p2c
    // runs above.
    EXPECT_TRUE(c2p.is_used(9) && c2p.is_used(4));
    EXPECT_FALSE(c2p.is_used(1));

    // The same edges with the roles swapped: the source 9 is now the driver, the search runs
    // forward, and the chain must come out the same.
    GANDE_C2P_TEST_IFACE p2c;
    p2c.targets = {1};
    const C2P_TEST_RESULT forward = C2P_TEST_solve(graph, p2c, {9});
    ASSERT_EQ(forward.chains.size(), 1u);
    EXPECT_EQ(forward.chains[0], (std::vector<int>{9, 4, 1}));
}

TEST(GandeC2pRoutingSolver, GridPathsAreNodeDisjoint)
{
    const int w = 12, h = 12;
    GANDE_C2P_TEST_GRID grid(w, h);
    GANDE_C2P_TEST_IFACE iface;
    iface.max_delay = 40.0;
    std::vector<int> sources;
    // Node numbers are y * w + x. The sources take column 0 on every second row, six in all (0,
    // 24, up to 120); the targets fill column 11 on all twelve rows (11, 23, up to 143), so
    // targets are not scarce.
    for (int y = 0; y < h; y += 2) sources.push_back(y * w);
    for (int y = 0; y < h; ++y) iface.targets.insert(y * w + w - 1);
    const C2P_TEST_RESULT r = C2P_TEST_solve(grid, iface, sources);
    EXPECT_EQ(r.chains.size(), sources.size());
    EXPECT_TRUE(r.unsolved.empty());
    std::set<int> seen;
    for (const auto& chain : r.chains) {
        EXPECT_TRUE(iface.targets.count(chain.back()));
        // insert reports false for a node already seen. One set shared by all chains therefore
        // catches a crossing of two paths as well as a loop within one.
        for (int n : chain) EXPECT_TRUE(seen.insert(n).second) << "node " << n << " on two paths";
    }
}

// The default solver with the timing data and the element fan-outs of the
// test.
class C2P_TEST_DEFAULT_SOLVER : public GANDE_DEFAULT_C2P_SOLVER {
public:
    // The base gets null for its pointer arguments; the lookups overridden below answer from this
    // class's maps instead. The four tables come in by reference, so the caller has to keep them
    // alive and can change or inspect them between calls.
    C2P_TEST_DEFAULT_SOLVER(int family, bool p2c, VEK_HASH_LITE<int, bool>& used, GANDE_C2P_LAB_ATOMS& labs,
                   GANDE_C2P_METADATA_CACHE& metadata, std::unordered_map<int, int>& weights)
        : GANDE_DEFAULT_C2P_SOLVER(nullptr, nullptr, nullptr, nullptr, 1.0f, 0, 10, 0.0f, 10.0f,
                                   std::make_tuple(-1, -1, -1), nullptr, p2c, false, false, used, labs, metadata, weights)
    {
        // The family is not among the base's constructor arguments, so it is set here, before the
        // first lookup that depends on it.
        m_family = family;
    }
    std::map<unsigned, std::array<float, 4>> cells;
    // The position in the list is the fan-out index, so the order matters: {2u} under key 1 makes
    // element 2 fan-out 0 of element 1.
    std::map<unsigned, std::vector<unsigned>> fanouts;
    std::map<int, GANDE_C2P_ELEMENT_DESC> elements;
    std::map<int, std::pair<int, std::string>> ports; // LAB index -> type, name
    // Keyed by the atom's address, so an entry holds for that very object and not for an equal
    // one.
    std::map<const KRB_ATOM_NODE*, int> placed_subs;

protected:
    // A node not in the table gives false and leaves desc untouched.
    bool describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const override
    {
        const auto found = elements.find(node);
        if (found == elements.end()) return false;
        desc = found->second;
        return true;
    }
    // Packs the place into one number: x 12, y 1, sub 55 gives 12155. Numbers stay distinct while
    // y is below 10 and sub below 100. A negative sub gives 0xFFFFFFFF.
    unsigned register_gid(int x, int y, int sub) const override
    {
        return sub >= 0 ? unsigned(x * 1000 + y * 100 + sub) : 0xFFFFFFFFu;
    }
    bool lab_port(int index, int* type, std::string* name) const override
    {
        const auto found = ports.find(index);
        if (found == ports.end()) return false;
        *type = found->second.first;
        *name = found->second.second;
        return true;
    }
    int placed_sub_location(const KRB_ATOM_NODE* atom) const override
    {
        const auto found = placed_subs.find(atom);
        return found != placed_subs.end() ? found->second : -1;
    }
    // An element without a record has zero delays, so a case fills in only the elements it
    // measures.
    std::array<float, 4> cell_delay_record(unsigned element) const override
    {
        const auto found = cells.find(element);
        return found != cells.end() ? found->second : std::array<float, 4>{0, 0, 0, 0};
    }
    // A negative i turns into a huge size_t and fails the size test just like an index past the
    // end. Both give 0xFFFFFFFF, as does an element with no list.
    unsigned fanout_element(unsigned element, int i) const override
    {
        const auto found = fanouts.find(element);
        return found != fanouts.end() && std::size_t(i) < found->second.size() ? found->second[std::size_t(i)]
                                                                              : 0xFFFFFFFFu;
    }
};

// Cases declare their tables before the solver, so that these outlive the solver that refers to
// them and can be checked after its lookups.
struct C2P_TEST_SOLVER_TABLES {
    VEK_HASH_LITE<int, bool> used;
    GANDE_C2P_LAB_ATOMS labs;
    GANDE_C2P_METADATA_CACHE metadata;
    std::unordered_map<int, int> weights;
};

TEST(GandeDefaultC2pSolver, DelaysCarryTheGuardBands)
{
    C2P_TEST_SOLVER_TABLES t;
    t.metadata.set(1, 1u, 0, {{0.1f, 0.3f}});
    t.metadata.set(2, 2u, 0, {});
    C2P_TEST_DEFAULT_SOLVER solver(DEV_FAMILY_MIRADONTE, true, t.used, t.labs, t.metadata, t.weights);
    solver.cells[2] = {1.0f, 2.0f, 0.5f, 0.4f};
    // Makes element 2 the first fan-out of element 1, so that the first switch delay pair of node
    // 1 belongs to the step into node 2.
    solver.fanouts[1] = {2u};
    // The maximum takes the larger cell and switch delays, each raised by 5 percent: 2.0 * 1.05 +
    // 0.3 * 1.05 = 2.415. The minimum takes the smaller ones, each lowered by 5 percent: 0.4 *
    // 0.95 + 0.1 * 0.95 = 0.475.
    const GANDE_C2P_DELAY into = solver.get_delay_into(1, 2);
    EXPECT_NEAR(into.first, 2.415f, 1e-5);
    EXPECT_NEAR(into.second, 0.475f, 1e-5);
    // With -1 there is no node before, so the switch part drops out: 2.0 * 1.05 = 2.1 and 0.4 *
    // 0.95 = 0.38.
    const GANDE_C2P_DELAY alone = solver.get_delay_into(-1, 2);
    EXPECT_NEAR(alone.first, 2.1f, 1e-5);
    EXPECT_NEAR(alone.second, 0.38f, 1e-5);
}

TEST(GandeDefaultC2pSolver, SubLocationsOfLabPorts)
{
    C2P_TEST_SOLVER_TABLES t;
    C2P_TEST_DEFAULT_SOLVER f47(DEV_FAMILY_MIRADONTE, true, t.used, t.labs, t.metadata, t.weights);
    C2P_TEST_DEFAULT_SOLVER f45(DEV_FAMILY_KORVEL, true, t.used, t.labs, t.metadata, t.weights);
    const auto at = [](int index) {
        GANDE_C2P_ELEMENT_DESC d;
        d.index = index;
        return d;
    };
    // LAB outputs: 90 to 129 off family 45, 94 to 133 on it.
    EXPECT_EQ(f47.get_c2p_sub_location(at(90)), 1);
    EXPECT_EQ(f47.get_c2p_sub_location(at(91)), 2);
    EXPECT_EQ(f47.get_c2p_sub_location(at(92)), 4);
    EXPECT_EQ(f47.get_c2p_sub_location(at(126)), 55);
    EXPECT_EQ(f47.get_c2p_sub_location(at(129)), 59);
    EXPECT_EQ(f45.get_c2p_sub_location(at(94)), 1);
    EXPECT_EQ(f45.get_c2p_sub_location(at(133)), 59);
    EXPECT_EQ(internal_error_of([&] { f47.get_c2p_sub_location(at(130)); }), "index >= 90 && index <= 129");
    EXPECT_EQ(internal_error_of([&] { f47.get_c2p_sub_location(at(89)); }), "index >= 90 && index <= 129");
    // The families differ past the last output: here the answer is -1, above it is an internal
    // error. Below the first output both raise the error.
    EXPECT_EQ(f45.get_c2p_sub_location(at(134)), -1);
    EXPECT_EQ(internal_error_of([&] { f45.get_c2p_sub_location(at(93)); }), "index >= 94");
    EXPECT_EQ(f47.get_p2c_sub_location(at(72)), 55);
    EXPECT_EQ(f47.get_p2c_sub_location(at(73)), 56);
    // An input without a sub-location gives -1 and no error.
    EXPECT_EQ(f47.get_p2c_sub_location(at(80)), -1);
    EXPECT_EQ(f45.get_p2c_sub_location(at(3)), 1);
    EXPECT_EQ(f45.get_p2c_sub_location(at(8)), 8);
    C2P_TEST_DEFAULT_SOLVER other(DEV_FAMILY_KORVELA, true, t.used, t.labs, t.metadata, t.weights);
    // Index 8 is fine for f45 above, so the error comes from the family alone.
    EXPECT_EQ(internal_error_of([&] { other.get_p2c_sub_location(at(8)); }), "Unsupported p2c/c2p family");
}

// y is fixed at 1, so a LAB at x 12 is found under the key (12, 1) in the table of placed atoms.
GANDE_C2P_ELEMENT_DESC c2p_test_lab(int x, int index)
{
    GANDE_C2P_ELEMENT_DESC d;
    d.element_type = GANDE_DEFAULT_C2P_SOLVER::LAB_ELEMENT;
    d.x = x;
    d.y = 1;
    d.index = index;
    return d;
}

TEST(GandeDefaultC2pSolver, SuitableTargets)
{
    // Node 1: LAB input 72 (a LEIMF0 port, sub-location 55) at x 5; node 2
    // the same at x 12; node 3: LAB output 94 at x 5; node 4: another kind.
    cfg_reset_for_test();
    // Set after the cfg reset, which would wipe it, and before the switch reset, so that the
    // solvers made below work with the limit 10.
    cfg_set_value("emif_p2c_core_ff_placement_no_less_than", "10");
    GANDE_DEFAULT_C2P_SOLVER::reset_switches_for_test();
    for (const bool p2c : {true, false}) {
        C2P_TEST_SOLVER_TABLES t;
        C2P_TEST_DEFAULT_SOLVER solver(DEV_FAMILY_MIRADONTE, p2c, t.used, t.labs, t.metadata, t.weights);
        solver.elements = {{1, c2p_test_lab(5, 72)}, {2, c2p_test_lab(12, 72)}, {3, c2p_test_lab(5, 94)}, {4, {}}};
        solver.ports = {{72, {1, "LEIMF0[0]"}}, {94, {2, "LABOUTT[0]"}}};
        EXPECT_FALSE(solver.is_suitable_target(4));
        if (p2c) {
            EXPECT_FALSE(solver.is_suitable_target(1)) << "x below the limit";
            EXPECT_TRUE(solver.is_suitable_target(2));
        } else {
            EXPECT_TRUE(solver.is_suitable_target(3)) << "the limit is for p2c targets only";
        }
    }
    // The backward c2p search meets the LAB's ordinary outputs too (below
    // 90, or 94 on family 45) and the indices past the outputs: no target
    // there, and the search goes on.
    for (const int family : {int(DEV_FAMILY_MIRADONTE), int(DEV_FAMILY_KORVEL)}) {
        C2P_TEST_SOLVER_TABLES t;
        C2P_TEST_DEFAULT_SOLVER solver(family, false, t.used, t.labs, t.metadata, t.weights);
        // Index 93 is an output where the range is 90 to 129 but falls just short of 94; index 130
        // is past 129 but inside 94 to 133. Nodes 6 and 7 therefore swap their answers between the
        // families.
        solver.elements = {{5, c2p_test_lab(5, 5)}, {6, c2p_test_lab(5, 93)}, {7, c2p_test_lab(5, 130)},
                           {8, c2p_test_lab(5, 134)}};
        // All three ports have type 2, so the index must decide. Node 8 has no port entry.
        solver.ports = {{5, {2, "LAB_OUT[4]"}}, {93, {2, "LABOUTT[3]"}}, {130, {2, "LABOUTB[16]"}}};
        EXPECT_FALSE(solver.is_suitable_target(5)) << family;
        EXPECT_EQ(solver.is_suitable_target(6), family == DEV_FAMILY_MIRADONTE) << family;
        // The sub-location lookup raises an internal error for 130 on the first family and for 93
        // on the second, so the target check has to rule such indices out without running into it.
        EXPECT_EQ(solver.is_suitable_target(7), family == DEV_FAMILY_KORVEL) << family;
        EXPECT_FALSE(solver.is_suitable_target(8)) << family;
    }
    // An atom already on the target's sub-location refuses it, checker on
    // or off; with the checker off any occupied LAB is refused.
    for (const bool checker : {false, true}) {
        // Nothing turns this switch off again before the final reset, so the round without the
        // checker has to come first.
        if (checker) cfg_set_on("gande_p2c_use_lab_legality_checker");
        C2P_TEST_SOLVER_TABLES t;
        KRB_ATOM_NODE placed(KRB_ATOM_KORVEL_FF_ENUM);
        placed.set_location(1, 0);
        t.labs[std::make_pair(12, 1)] = {&placed};
        C2P_TEST_DEFAULT_SOLVER solver(DEV_FAMILY_MIRADONTE, true, t.used, t.labs, t.metadata, t.weights);
        solver.elements = {{2, c2p_test_lab(12, 72)}};
        solver.ports = {{72, {1, "LEIMF0[0]"}}};
        // The target's input 72 means sub-location 55, so with 54 the LAB is occupied but the
        // wanted place is free.
        solver.placed_subs[&placed] = 54;
        EXPECT_EQ(solver.is_suitable_target(2), checker) << "another sub-location, checker " << checker;
        solver.placed_subs[&placed] = 55;
        EXPECT_FALSE(solver.is_suitable_target(2));
        EXPECT_EQ(t.labs.size(), 1u);
        // A LAB entry without atoms still counts as an occupied LAB.
        t.labs[std::make_pair(12, 1)].clear();
        EXPECT_EQ(solver.is_suitable_target(2), checker) << "an empty entry, checker " << checker;
    }
    // Keeps the limit and the checker switch from leaking into later cases. The body uses EXPECT,
    // which carries on after a failure; an ASSERT would return before this reset.
    cfg_reset_for_test();
    GANDE_DEFAULT_C2P_SOLVER::reset_switches_for_test();
}

TEST(GandeDefaultC2pSolver, LookupsLeaveTheCallersTablesAlone)
{
    for (const int family : {int(DEV_FAMILY_MIRADONTE), int(DEV_FAMILY_KORVEL)}) {
        C2P_TEST_SOLVER_TABLES t;
        // The two weights differ, 3 in the record and 4 in the table, so the answer shows which
        // one a family reads.
        t.metadata.set(1, 1u, 3, {});
        t.weights[1] = 4;
        C2P_TEST_DEFAULT_SOLVER solver(family, true, t.used, t.labs, t.metadata, t.weights);
        EXPECT_TRUE(solver.is_usable(1));
        EXPECT_EQ(solver.get_weight(1), family == DEV_FAMILY_MIRADONTE ? 3 : 4);
        EXPECT_FALSE(solver.is_usable(7));
        EXPECT_EQ(solver.get_weight(7), 0);
        EXPECT_FALSE(solver.is_used(7));
        EXPECT_FALSE(solver.is_usable(7)) << "a lookup made the node usable";
        // Unchanged sizes show that asking for node 7 added nothing; a lookup through operator[]
        // would have.
        EXPECT_EQ(t.metadata.size(), 1u);
        EXPECT_EQ(t.weights.size(), 1u);
        EXPECT_TRUE(t.used.empty());
    }
}

// The per-element record table: records set one by one or placed chunk by
// chunk from the writers' stores are found by element, across chunk ends,
// and iterate in ascending element order; setting a record again replaces
// it, and a chunk placed again replaces its records.
TEST(GandeC2pMetadataCache, RecordsByElementAcrossChunks)
{
    constexpr int chunk = static_cast<int>(GANDE_C2P_METADATA_CACHE::CHUNK);
    GANDE_C2P_METADATA_CACHE cache;
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.find(3), cache.end());
    // The upper chunk is filled first, and 3 before 2 in the lower one, so the ascending order
    // below cannot come from the order of setting. chunk - 1 is the last place of the first chunk.
    cache.set(chunk + 5, 7u, 1, {{0.1f, 0.2f}});
    cache.set(3, 3u, 0, {{0.5f, 0.6f}, {0.7f, 0.8f}});
    cache.set(chunk - 1, 9u, 0, {});
    cache.set(2, 2u, 0, {});
    EXPECT_EQ(cache.size(), 4u);
    std::vector<int> order;
    for (const auto& [element, record] : cache) order.push_back(element);
    EXPECT_EQ(order, (std::vector<int>{2, 3, chunk - 1, chunk + 5}));
    auto found = cache.find(chunk + 5);
    ASSERT_NE(found, cache.end());
    EXPECT_EQ(found->second.element_id, 7u);
    EXPECT_EQ(found->second.weight, 1);
    ASSERT_EQ(found->second.switch_delays.size(), 1u);
    EXPECT_EQ(found->second.switch_delays[0], std::make_pair(0.1f, 0.2f));
    // Records set later in the same chunk keep the delays of the earlier.
    found = cache.find(3);
    ASSERT_NE(found, cache.end());
    EXPECT_EQ(std::vector<GANDE_C2P_METADATA_CACHE::delay_pair>(found->second.switch_delays.begin(),
                                                                found->second.switch_delays.end()),
              (std::vector<GANDE_C2P_METADATA_CACHE::delay_pair>{{0.5f, 0.6f}, {0.7f, 0.8f}}));
    // The record is replaced as a whole: the id changes from 3 to 4, the two old delays go instead
    // of being merged, and the count stays 4.
    cache.set(3, 4u, 2, {});
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache.find(3)->second.element_id, 4u);
    EXPECT_TRUE(cache.find(3)->second.switch_delays.empty());
    // chunk + 4 lies beside a set record in the same chunk, -1 before the first chunk and 100 *
    // chunk far past the last. Each is answered with false.
    EXPECT_FALSE(cache.contains(chunk + 4));
    EXPECT_FALSE(cache.contains(-1));
    EXPECT_FALSE(cache.contains(100 * chunk));

    // Sized once, written by two writers into their own stores and placed
    // by chunk (in any order), then sealed.
    cache.reset(2 * chunk + 1);
    // The reset drops the old records and makes room for elements 0 to 2 * chunk, one more than
    // two chunks hold, hence three chunks.
    EXPECT_TRUE(cache.empty());
    EXPECT_FALSE(cache.contains(3));
    ASSERT_EQ(cache.chunk_count(), 3u);
    GANDE_C2P_METADATA_CACHE::STORE one, two;
    // The returned start has to be kept until place_chunk, which uses it to find the chunk's
    // records within the store.
    std::uint32_t first = two.begin_chunk();
    // The last argument is the number of switches of this record; that many add_switch calls
    // follow before another record is added.
    two.add(2 * chunk, 1u, 1, 1);
    two.add_switch(two.number_of({0.25f, 0.5f}));
    // Ties chunk 2 to store number 1, so adopt must later use 1 for this same store. Placing comes
    // before the std::move that empties it.
    cache.place_chunk(2, 1, two, first);
    first = one.begin_chunk();
    one.add(0, 4u, 0, 0);
    one.add(chunk - 1, 5u, 1, 3);
    // Equal pairs share their number.
    for (const auto& pair : {std::make_pair(0.125f, 0.375f), std::make_pair(0.5f, 0.75f), std::make_pair(0.125f, 0.375f)})
        one.add_switch(one.number_of(pair));
    // The second distinct pair has number 1, and asking again finds it instead of adding another.
    EXPECT_EQ(one.number_of({0.5f, 0.75f}), 1u);
    cache.place_chunk(0, 0, one, first);
    cache.adopt(1, std::move(two));
    cache.adopt(0, std::move(one));
    cache.seal();
    EXPECT_EQ(cache.size(), 3u);
    order.clear();
    for (const auto& [element, record] : cache) order.push_back(element);
    EXPECT_EQ(order, (std::vector<int>{0, chunk - 1, 2 * chunk}));
    const auto delays = cache.find(chunk - 1)->second.switch_delays;
    EXPECT_EQ(std::vector<GANDE_C2P_METADATA_CACHE::delay_pair>(delays.begin(), delays.end()),
              (std::vector<GANDE_C2P_METADATA_CACHE::delay_pair>{{0.125f, 0.375f}, {0.5f, 0.75f}, {0.125f, 0.375f}}));
    EXPECT_EQ(cache.find(2 * chunk)->second.switch_delays[0], std::make_pair(0.25f, 0.5f));
    GANDE_C2P_METADATA_CACHE::STORE again;
    first = again.begin_chunk();
    again.add(1, 6u, 0, 0);
    // Placing chunk 0 anew drops all its old records, elements 0 and chunk - 1, though the new
    // store holds only element 1. Chunk 2 keeps its record, so the count ends at 2.
    cache.place_chunk(0, 2, again, first);
    cache.adopt(2, std::move(again));
    cache.seal();
    EXPECT_FALSE(cache.contains(0));
    EXPECT_FALSE(cache.contains(chunk - 1));
    ASSERT_TRUE(cache.contains(1));
    EXPECT_EQ(cache.find(1)->second.element_id, 6u);
    EXPECT_EQ(cache.size(), 2u);
}

} // namespace
