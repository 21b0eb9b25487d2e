// Zero, fixed and unit routing delays of the routing-element annotator.
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_vune/vune_waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace {

using DAX_RE_TABLES_ANNOTATOR = DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>;

// A plain cast with no range check, so a test can also pass codes such as 301 or 9999 that the
// call under test is expected to refuse or not match.
DEV_ELEMENT_ENUM dax_re_tables_el(int element) { return static_cast<DEV_ELEMENT_ENUM>(element); }

// A node of `element` with children of `child_element`, each holding a
// non-zero negative piece the steps must replace.
void dax_re_tables_add_children(DAX_RE_TREE_NODE& node, int count, int child_element)
{
    for (int i = 0; i < count; ++i) {
        // Child gids start at 0x80000100, clear of the small numbers after 0x80000000 that the
        // tests use for the nodes themselves.
        auto* child = new DAX_RE_TREE_NODE(0x80000100u + static_cast<unsigned>(i), dax_re_tables_el(child_element));
        // 7 ps is a figure no test expects, and the negative unateness matters as much:
        // dax_re_tables_expect asks for KRB_POS_UNATE, so a step that writes the four numbers but
        // keeps the old unateness still fails.
        child->get_transient_data().set_delays(DAX_RE_DELAYS(7e-12f, 7e-12f, 7e-12f, 7e-12f, KRB_NEG_UNATE));
        node.push_child(child);
    }
}

// The expected values come in the order max rise, max fall, min rise, min fall. EXPECT_FLOAT_EQ
// compares relative to the size of the numbers, which picosecond values near 1e-12 need; a fixed
// tolerance would have to be chosen for each magnitude.
void dax_re_tables_expect(const DAX_RE_TREE_NODE* c, float mr, float mf, float nr, float nf)
{
    const DAX_RE_DELAYS& d = c->get_transient_data().get_delays();
    EXPECT_FLOAT_EQ(d.m_max_rise, mr);
    EXPECT_FLOAT_EQ(d.m_max_fall, mf);
    EXPECT_FLOAT_EQ(d.m_min_rise, nr);
    EXPECT_FLOAT_EQ(d.m_min_fall, nf);
    EXPECT_EQ(d.get_unateness(), KRB_POS_UNATE);
}

} // namespace

TEST(DaxReTableDelays, FixedDelayTableAndSpeedGrades)
{
    struct CASE {
        int element;
        int speed_grade;
        float max_delay;
        float min_delay;
    };
    // The figures fit a speed-grade factor of 1.15 at grade 12 and 1.07 at grade 6: 267 reads 100
    // ps times each, 46 reads 120 ps * 1.15 = 138 ps, and 2924 reads 1 ps * 1.07. Two rows for 267
    // show that the grade moves the max while the min stays at 40 ps.
    const CASE cases[] = {
        {267, 12, 1.15e-10f, 4e-11f},   // the given min is not scaled
        {267, 6, 1.07e-10f, 4e-11f},
        {290, 3, 5e-10f, 2.5e-10f},
        {46, 12, 1.38e-10f, 1.38e-10f}, // min follows the scaled max
        {305, 1, 1e-10f, 1e-10f},
        {2924, 6, 1.07e-12f, 1.07e-12f},
    };
    for (const CASE& c : cases) {
        // Fresh zeroes for each row, so that a lookup which returns true without writing cannot
        // pass on the figures of the row before.
        float max_delay = 0.0f;
        float min_delay = 0.0f;
        ASSERT_TRUE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(c.element, c.speed_grade, max_delay, min_delay))
            << c.element;
        EXPECT_FLOAT_EQ(max_delay, c.max_delay) << c.element << " grade " << c.speed_grade;
        EXPECT_FLOAT_EQ(min_delay, c.min_delay) << c.element << " grade " << c.speed_grade;
    }
    float max_delay = 0.0f;
    float min_delay = 0.0f;
    // Elements without a fixed delay are reported by the return value, not by an error.
    // set_fixed_delay is what turns the refusal into an internal error, as the next test shows
    // with 301.
    for (int element : {301, 308, 0})
        EXPECT_FALSE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(element, 1, max_delay, min_delay)) << element;
}

TEST(DaxReTableDelays, FixedDelaysReplaceChildDelaysWithMinScalingAndWaveforms)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TABLES_ANNOTATOR a(x.args());
    // The static lookup knows nothing of this scale; set_fixed_delay applies it, and to the min
    // delays only. With a table min of 40 ps the children of 267 come out at 20 ps.
    a.m_min_delay_scale = 0.5f;
    // The expected delays are looked up at the annotator's own speed grade, the first entry of its
    // model key, so the test holds whichever grade the fixture's device has.
    const int grade = std::get<0>(a.get_model_key());
    float max_delay = 0.0f;
    float min_delay = 0.0f;
    ASSERT_TRUE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(267, grade, max_delay, min_delay));

    // Linear ramps, whose measured slew is the 0.1 ns given (exponential
    // ones, the default, measure a little longer).
    x.f.set("dax_exponential_waveforms", "off");
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(267));
    dax_re_tables_add_children(node, 2, 282);
    a.set_fixed_delay(&node);
    for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        dax_re_tables_expect(c, max_delay, max_delay, 0.5f * min_delay, 0.5f * min_delay);
        // 267 gives its children ramps of 0.1 ns.
        const ROZ_SLEW slew = c->get_transient_data().derive_slew(a.get_vdd(), false);
        EXPECT_NEAR(slew.get_max_rise(), 0.1, 1e-3);
        EXPECT_NEAR(slew.get_max_fall(), 0.1, 1e-3);
    }

    // Other elements leave the waveforms alone.
    DAX_RE_TREE_NODE wire(0x80000002u, dax_re_tables_el(271));
    dax_re_tables_add_children(wire, 1, 282);
    a.set_fixed_delay(&wire);
    // The child was made without a waveform, so a size of zero means that set_fixed_delay wrote
    // none for element 271.
    EXPECT_EQ(wire.get_first_child()->get_transient_data().get_rise_waveform()->size(), 0u);

    DAX_RE_TREE_NODE bad(0x80000003u, dax_re_tables_el(301));
    dax_re_tables_add_children(bad, 1, 282);
    // rfind with start position 0 can match only at the beginning of the string, which makes this
    // a prefix test; the rest of the message is left open.
    EXPECT_EQ(dax_test_internal_error([&] { a.set_fixed_delay(&bad); }).rfind("Invalid dev element ", 0), 0u);
}

TEST(DaxReTableDelays, NoDelayZeroesEveryChild)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TABLES_ANNOTATOR a(x.args());
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(271));
    dax_re_tables_add_children(node, 3, 282);
    // The children start with delays of their own, so zeroes are the call's work.
    ASSERT_NE(node.get_first_child()->get_transient_data().get_delays().m_max_rise, 0.0f);
    a.set_no_delay(&node);
    for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
        dax_re_tables_expect(c, 0, 0, 0, 0);
}

TEST(DaxReTableDelays, PlacerOnlyElementsTakeOneNanosecondOnlyForThePlacer)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    auto args = x.args();
    // The flag has to be in the arguments before the annotator is built from them. The design
    // annotator below takes a new set from x.args(), without the flag.
    args.m_for_placer = true;
    DAX_RE_TABLES_ANNOTATOR placer(args);
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(271));
    dax_re_tables_add_children(node, 2, 282);
    placer.set_gou_delay_only(&node);
    for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
        dax_re_tables_expect(c, 1e-9f, 1e-9f, 1e-9f, 1e-9f);
    DAX_RE_TABLES_ANNOTATOR design(x.args());
    // The same node that the placer accepted is refused here, so the outcome hangs on the
    // annotator's mode and not on the element or its children.
    EXPECT_EQ(dax_test_internal_error([&] { design.set_gou_delay_only(&node); }),
              "Node " + design.get_re_name(&node) + " must not be used in a design.");
}

TEST(DaxReTableDelays, UnitDelaysAnnounceEachElementOnceAcrossAnnotatorsAndThreads)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // The marks that remember which elements were announced are static and shared by all
    // annotators. Without this reset, an element announced by an earlier test in the same process
    // would print no banner here and the count would fall short.
    DAX_RE_TREE_ANNOTATOR::reset_unit_delay_marks_for_test();
    DAX_RE_TABLES_ANNOTATOR first(x.args());
    DAX_RE_TABLES_ANNOTATOR second(x.args());
    first.m_min_delay_scale = 0.8f;
    second.m_min_delay_scale = 0.8f;

    // The capture is set up before the first thread starts, as the first call for an element may
    // print its banner at once.
    MSG_CAPTURE capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            // Threads 0 and 2 share one annotator and threads 1 and 3 the other, so the marks are
            // contended both within an annotator and between two. Four threads with two elements
            // make eight calls, of which only two may print.
            DAX_RE_TABLES_ANNOTATOR& a = t % 2 == 0 ? first : second;
            for (int element : {271, 273}) {
                // Each thread builds its own tree, which leaves the annotators and the static
                // marks as the only things the threads share.
                DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(element));
                dax_re_tables_add_children(node, 2, 282);
                a.set_unit_delay_for_prototyping(&node);
                // The delays are written on each call, whether or not that call printed the
                // banner: 1 ns max, and 1 ns * 0.8 min.
                for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
                    dax_re_tables_expect(c, 1e-9f, 1e-9f, 0.8e-9f, 0.8e-9f);
            }
        });
    // The joins must come before the captured lines are counted, and before the annotators that
    // the threads use by reference go out of scope.
    for (std::thread& w : workers) w.join();
    // Two element codes, one banner each (eight lines, two of them the
    // warning text).
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(),
                         "DAX: === Critical Warning:  This code MUST NOT ==="),
              2);
    // Four ruler lines to a banner, so two banners give eight.
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(),
                         "DAX: ============================================="),
              8);
    // Clears the marks for 271 and 273 again, so later tests start as if nothing had been
    // announced.
    DAX_RE_TREE_ANNOTATOR::reset_unit_delay_marks_for_test();
}

// ---- the placer's fast delay model ----

#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

// The using declarations make the model, its factors and the factor computation public, so a test
// can install a small model by hand instead of loading the part's data.
struct DAX_RE_GOU_ANNOTATOR : DAX_RE_TREE_ANNOTATOR_KZ {
    using DAX_RE_TREE_ANNOTATOR_KZ::DAX_RE_TREE_ANNOTATOR_KZ;
    using DAX_RE_TREE_ANNOTATOR_KZ::m_gou_timing_model;
    using DAX_RE_TREE_ANNOTATOR_KZ::m_gou_transformation_factors;
    using DAX_RE_TREE_ANNOTATOR_KZ::compute_gou_transformation_factors;
};

// A routing gid of the die with at least three routing fan-outs, none of
// them a wire multiplexer.
MOLP_GID dax_re_gou_wide_gid(const MOLP_ROUTE_INFO* info)
{
    // The first gid that fits is returned, so the choice follows the order of the route info's
    // tables. The tests read the elements from the gid they get and do not assume a particular
    // one.
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID g : info->gids(kind)) {
            const MOLP_ROUTE_ELEMENT* e = info->get_route_element(g);
            if (e == nullptr || e->get_fanout_size() < 3 || kind == 280 || kind == 310) continue;
            bool fits = true;
            for (int i = 0; i < 3; ++i) {
                // Fan-outs past the third are not looked at, as the helpers below use only the
                // first three. Each of those must be a routing gid with a route element, or the
                // annotator would treat it as unknown to the die and drop the fan-out effect.
                const MOLP_GID f = e->get_fanout(i);
                fits = fits && molp_is_router_id(f) && info->get_route_element(f) != nullptr &&
                       info->get_dev_element_from_gid(f) != 280;
            }
            if (fits) return g;
        }
    return MOLP_ILLEGAL_GID;
}

// Data in picoseconds: the source's wire class (10, 10, 5, 5), the
// children's (1, 1, 1, 1), switches (2, 2, 1, 1), fan-outs (3, 3, 3, 3).
std::shared_ptr<const GOU_TIMING_MODEL> dax_re_gou_model(const MOLP_ROUTE_INFO* info, MOLP_ELEMENT source,
                                                         const std::vector<MOLP_ELEMENT>& children)
{
    // An element missing from this data has no delay of that sort, and the tests use that: an
    // empty children list leaves the source without switches and fan-outs, and a source of 9999
    // leaves the real source without a wire class.
    auto data = std::make_shared<GOU_MODEL_DATA>();
    data->part = "KVS10";
    GOU_WIRE_DELAY wire;
    wire.element = source;
    wire.base = {10, 10, 5, 5};
    data->wires.push_back(wire);
    for (MOLP_ELEMENT c : children) {
        // A child of the source's own element keeps the source's wire class. A second entry for
        // the same element would give it two conflicting base delays.
        if (c != source) {
            GOU_WIRE_DELAY w;
            w.element = c;
            w.base = {1, 1, 1, 1};
            data->wires.push_back(w);
        }
        data->switches[{source, c}] = {2, 2, 1, 1};
        data->fanouts[{source, c}] = {3, 3, 3, 3};
    }
    GOU_CORNER corner;
    corner.name = "TEST";
    data->corners.push_back(corner);
    return std::make_shared<GOU_TIMING_MODEL>(data, corner, info);
}

// Gives A a model in which GID (dax_re_gou_wide_gid) drives its first three
// fan-outs, 3 ps each.
void dax_re_gou_model_three_fanouts(DAX_RE_GOU_ANNOTATOR& a, const MOLP_ROUTE_INFO* info, MOLP_GID gid)
{
    // The gid must come from dax_re_gou_wide_gid; nothing here checks that it has a route element
    // or three fan-outs.
    const MOLP_ROUTE_ELEMENT* e = info->get_route_element(gid);
    std::vector<MOLP_ELEMENT> kinds;
    for (int i = 0; i < 3; ++i) kinds.push_back(info->get_dev_element_from_gid(e->get_fanout(i)));
    // Replaces whatever model the annotator held, so load_gou_model need not run first.
    a.m_gou_timing_model = dax_re_gou_model(info, info->get_dev_element_from_gid(gid), kinds);
}

// The element of a gid, as the tree nodes take it.
DEV_ELEMENT_ENUM dax_re_gou_element(const MOLP_ROUTE_INFO* info, MOLP_GID gid)
{
    return static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(gid));
}

// NODE (of GID) gets GID's first three fan-outs as children.
void dax_re_gou_add_three_fanouts(DAX_RE_TREE_NODE& node, const MOLP_ROUTE_INFO* info, MOLP_GID gid)
{
    const MOLP_ROUTE_ELEMENT* e = info->get_route_element(gid);
    // push_child puts the newest child at the front, so the sibling list runs from the third
    // fan-out back to the first.
    for (int i = 0; i < 3; ++i)
        node.push_child(new DAX_RE_TREE_NODE(e->get_fanout(i), dax_re_gou_element(info, e->get_fanout(i))));
}

} // namespace

TEST(DaxReGouDelays, ChildrenTakeSwitchDriverAndFanoutEffectTimesTheFactors)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    // Set explicitly so that this test does not rest on the key's default; DaxReKeyDefaults covers
    // the default.
    x.f.set("dax_delay_estimator_fanout_effect", "on");
    DAX_RE_GOU_ANNOTATOR a(x.args());
    const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
    ASSERT_NE(info, nullptr);
    const MOLP_GID gid = dax_re_gou_wide_gid(info);
    ASSERT_NE(gid, MOLP_ILLEGAL_GID);
    const MOLP_ROUTE_ELEMENT* e = info->get_route_element(gid);
    const auto el = [&](MOLP_GID g) { return dax_re_gou_element(info, g); };
    dax_re_gou_model_three_fanouts(a, info, gid);
    DAX_RE_ANNOTATION_PROFILER_STATS record;
    DAX_RE_TREE_NODE parent(0x00000001u, DEV_ELEMENT_LAB);
    const float ps = 1e-12f;

    // Three known fan-outs of 3 ps each: an effect of 6 ps on every child.
    {
        DAX_RE_TREE_NODE node(gid, el(gid));
        dax_re_gou_add_three_fanouts(node, info, gid);
        // Each child gets the source's wire class, the switch and the fan-out effect: 10 + 2 + 6 =
        // 18 ps max and 5 + 1 + 6 = 12 ps min. The children's own 1 ps wire class does not enter
        // the sum.
        a.evaluate_gou_delay(&node, &parent, record, false);
        for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
            dax_re_tables_expect(c, 18 * ps, 18 * ps, 12 * ps, 12 * ps);
    }
    // One of two children unknown to the die: no effect; the unknown one
    // has no wire class, so no switch either. Set 0's factors apply.
    a.m_gou_transformation_factors[0][0] = 2.0f;
    a.m_gou_transformation_factors[0][3] = 0.5f;
    {
        DAX_RE_TREE_NODE node(gid, el(gid));
        node.push_child(new DAX_RE_TREE_NODE(0x00000005u, DEV_ELEMENT_LAB));
        node.push_child(new DAX_RE_TREE_NODE(e->get_fanout(0), el(e->get_fanout(0))));
        a.evaluate_gou_delay(&node, &parent, record, false);
        // The newest child comes first, so this is the known fan-out: (10 + 2, 10 + 2, 5 + 1, 5 +
        // 1) times the factors gives 24, 12, 6, 3.
        dax_re_tables_expect(node.get_first_child(), 24 * ps, 12 * ps, 6 * ps, 3 * ps);
        // This is the unknown child, pushed first and therefore last in the list. It gets the
        // source's wire class alone: (10, 10, 5, 5) times the factors gives 20, 10, 5, 2.5.
        dax_re_tables_expect(node.get_first_child()->get_next_sibling(), 20 * ps, 10 * ps, 5 * ps, 2.5f * ps);
    }
    a.m_gou_transformation_factors[0][0] = 1.0f;
    a.m_gou_transformation_factors[0][3] = 1.0f;

    // A source the die does not know: zero delays, unless it was the parent.
    {
        DAX_RE_TREE_NODE node(0x00000007u, DEV_ELEMENT_LAB);
        // The child starts at 7 ps with negative unateness, so the zeroes expected below must have
        // been written by the call.
        dax_re_tables_add_children(node, 1, 282);
        a.evaluate_gou_delay(&node, &parent, record, false);
        dax_re_tables_expect(node.get_first_child(), 0, 0, 0, 0);
        // The last argument tells the annotator that the source was taken from the parent. An
        // unknown source is then an internal error instead of a zero delay.
        EXPECT_EQ(dax_test_internal_error([&] { a.evaluate_gou_delay(&node, &parent, record, true); }),
                  "use_parent_as_source == false");
        // The parent is required even when the last argument is false and the parent does not
        // serve as the source.
        EXPECT_EQ(dax_test_internal_error([&] { a.evaluate_gou_delay(&node, nullptr, record, false); }),
                  "node && parent_node");
    }
    // A routing source without a wire class in the data.
    {
        const MOLP_GID child = e->get_fanout(0);
        DAX_RE_TREE_NODE node(child, el(child));
        dax_re_tables_add_children(node, 1, 282);
        // The only wire class in this model belongs to 9999, so the lookup for the source's real
        // element finds none and the message shows -1.
        a.m_gou_timing_model = dax_re_gou_model(info, static_cast<MOLP_ELEMENT>(9999), {});
        EXPECT_EQ(dax_test_internal_error([&] { a.evaluate_gou_delay(&node, &parent, record, false); }),
                  "Invalid wireclass -1 encountered for GID " + std::to_string(child));
    }
    // With the incomplete-data check a missing fan-out delay stops.
    {
        // The key is switched on after the annotator was built and must still take effect, so it
        // has to be read during evaluation and not only in the constructor. It stays on, which is
        // why this block comes last.
        x.f.set("dax_gou_debug_incomplete_data", "on");
        a.m_gou_timing_model = dax_re_gou_model(info, info->get_dev_element_from_gid(gid), {});
        DAX_RE_TREE_NODE node(gid, el(gid));
        // Both children are known to the die. With an unknown one among them the fan-out effect
        // would be dropped, as shown above, and the missing fan-out delay would not be met.
        for (int i = 0; i < 2; ++i) node.push_child(new DAX_RE_TREE_NODE(e->get_fanout(i), el(e->get_fanout(i))));
        EXPECT_EQ(dax_test_internal_error([&] { a.evaluate_gou_delay(&node, &parent, record, false); })
                      .rfind("Illegal fanout delay encountered from ", 0),
                  0u);
    }
}

TEST(DaxReGouDelays, LoadingKeepsAFullySampledCornerAndScalesAPartlySampledOne)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    x.f.set("dax_use_gou_routing_delays", "on");
    {
        DAX_RE_GOU_ANNOTATOR a(x.args(DAT_SLOW_MODEL));
        a.load_gou_model();
        ASSERT_NE(a.m_gou_timing_model, nullptr);
        EXPECT_EQ(a.m_gou_timing_model->get_corner().timing_model, std::get<1>(a.get_model_key()));
        // Exact comparison is right here: a fully sampled corner leaves the factors at 1 and does
        // no arithmetic on them.
        for (const auto& set : a.m_gou_transformation_factors)
            for (float f : set) EXPECT_EQ(f, 1.0f);
    }
    {
        auto args = x.args(DAT_SLOW_MODEL);
        args.m_for_placer = true;
        DAX_RE_GOU_ANNOTATOR placer(args);
        placer.load_gou_model();
        // Loading for the placer leaves the model null without an error, even though
        // dax_use_gou_routing_delays is on.
        EXPECT_EQ(placer.m_gou_timing_model, nullptr);
    }
    // The fast corner at 100C is only partly sampled: its references are
    // 0.61 of the slow corner's.
    DAX_RE_GOU_ANNOTATOR a(x.args(DAT_SLOW_MODEL));
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    ASSERT_NE(die, nullptr);
    bool real = false;
    // Starts as true, the opposite of what is expected, so the check below proves that the load
    // wrote it.
    bool sampled = true;
    auto partial = GOU_TIMING_MODEL::load(molp_description_path("KVS10", ".gou.json"), die, 1, 4, &real, &sampled);
    auto slow = GOU_TIMING_MODEL::load(molp_description_path("KVS10", ".gou.json"), die, 0, 1, nullptr, nullptr);
    ASSERT_TRUE(partial != nullptr && slow != nullptr);
    EXPECT_FALSE(sampled);
    // The capture starts after both loads, so the lines counted below come from the factor
    // computation alone.
    MSG_CAPTURE capture;
    // The sampled corner comes first and the partly sampled one second. The factors are second
    // over first, so swapping them would give about 1.64 in place of 0.61.
    a.compute_gou_transformation_factors(*slow, *partial);
    for (const auto& set : a.m_gou_transformation_factors)
        for (float f : set) EXPECT_NEAR(f, 0.61f, 1e-5f);
    EXPECT_EQ(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                            [](const std::string& l) { return l.rfind("DAX: Computed GOU ", 0) == 0; }),
              6);
    EXPECT_TRUE(capture.has_debug("Computed GOU transformation factors: Max Rise 0.610000"));
}

// ---- the vertical redundancy tax ----

namespace {

// An annotator whose directions and hop taxes the test gives.
struct DAX_RE_REDTAX_ANNOTATOR : DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ> {
    using DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>::DAX_RE_SCALES_VIEW;
    using DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>::get_delay_offsets_for_vertical_redundancy_tax;
    // A gid missing from the map has direction 0, which stands for no tax direction. Tests may
    // change the map between calls to turn a child into a taxed node.
    int get_redtax_direction(unsigned gid) const override
    {
        auto it = directions.find(gid);
        return it == directions.end() ? 0 : it->second;
    }
    // The hop tax is looked up by the child's gid alone, so a child has the same tax whichever
    // node drives it. A child without an entry pays nothing.
    DAX_RE_DELAYS get_redtax_for_node_and_child(const DAX_RE_TREE_NODE*, const DAX_RE_TREE_NODE* child,
                                                bool* negative) const override
    {
        *negative = false;
        auto it = taxes.find(child->get_gid());
        return it == taxes.end() ? DAX_RE_DELAYS() : it->second;
    }
    std::map<unsigned, int> directions;
    std::map<unsigned, DAX_RE_DELAYS> taxes;
};

// Returns the child because push_child puts new children at the front; tests keep these pointers
// instead of counting along the sibling list.
DAX_RE_TREE_NODE* dax_re_redtax_child(DAX_RE_TREE_NODE& node, unsigned gid, int element, float delay)
{
    auto* c = new DAX_RE_TREE_NODE(gid, dax_re_tables_el(element));
    c->get_transient_data().set_delays(DAX_RE_DELAYS(delay, delay, delay, delay));
    node.push_child(c);
    return c;
}

} // namespace

TEST(DaxReRedundancyTax, PaidTaxSchemeAddsOnlyWhatThePathHasNotPaid)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_REDTAX_ANNOTATOR a(x.args());
    const float ps = 1e-12f;
    a.directions = {{0x80000001u, 3}};
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(292));
    // Direction and paid tax are set by hand, as if the path had already paid 20 ps max and 2 ps
    // min before it reached this node.
    node.get_transient_data().set_redtax_dir(3);
    node.get_transient_data().set_redtax_paid(DAX_RE_DELAYS(20 * ps, 20 * ps, 2 * ps, 2 * ps));
    DAX_RE_TREE_NODE* more = dax_re_redtax_child(node, 0x80000010u, 282, 100 * ps);
    DAX_RE_TREE_NODE* less = dax_re_redtax_child(node, 0x80000011u, 282, 100 * ps);
    DAX_RE_TREE_NODE* small = dax_re_redtax_child(node, 0x80000012u, 282, 5 * ps);
    a.taxes[more->get_gid()] = DAX_RE_DELAYS(30 * ps, 30 * ps, 3 * ps, 3 * ps);
    a.taxes[less->get_gid()] = DAX_RE_DELAYS(25 * ps, 15 * ps, 1 * ps, 1 * ps);
    a.taxes[small->get_gid()] = DAX_RE_DELAYS(0, 0, 8 * ps, 8 * ps);
    // Scheme 5 charges only the part of a hop's tax above what the path has paid, and stores on
    // each child the new paid amount for the next hop to compare with.
    a.apply_vertical_redundancy_tax(&node, nullptr, 5);

    // 30 after 20: +10 on the max delays, the min delays lowered by the
    // 1 ps the min tax grew.
    dax_re_tables_expect(more, 110 * ps, 110 * ps, 99 * ps, 99 * ps);
    // The child records the full 30 ps and not the 10 ps just added. Storing the increment would
    // make the next hop charge the same tax again.
    EXPECT_FLOAT_EQ(more->get_transient_data().get_redtax_paid().m_max_rise, 30 * ps);
    // The child has no direction of its own in the map, so the 3 it carries came from the node.
    EXPECT_EQ(more->get_transient_data().get_redtax_dir(), 3);
    // 25 after 20 on the max rise only; min taxes below what was paid.
    dax_re_tables_expect(less, 105 * ps, 100 * ps, 100 * ps, 100 * ps);
    // A min tax above the child's own 5 ps min counts as 4 ps.
    dax_re_tables_expect(small, 5 * ps, 5 * ps, 3 * ps, 3 * ps);
    // The 4 ps come from a subtraction in the annotator, so a small absolute tolerance takes the
    // place of a float comparison.
    EXPECT_NEAR(small->get_transient_data().get_redtax_paid().m_min_rise, 4 * ps, 1e-16);

    // A second hop of 25 ps after the 30 ps paid adds nothing.
    a.directions[more->get_gid()] = 3;
    DAX_RE_TREE_NODE* next = dax_re_redtax_child(*more, 0x80000020u, 282, 50 * ps);
    a.taxes[next->get_gid()] = DAX_RE_DELAYS(25 * ps, 25 * ps, 3 * ps, 3 * ps);
    // The node has paid 30 ps max and 3 ps min by now, so a hop of 25 and 3 exceeds neither and
    // all four delays stay at 50 ps.
    a.apply_vertical_redundancy_tax(more, &node, 5);
    dax_re_tables_expect(next, 50 * ps, 50 * ps, 50 * ps, 50 * ps);

    // Children without a tax direction inherit the node's.
    DAX_RE_TREE_NODE* plain = dax_re_redtax_child(*more, 0x80000021u, 282, 1 * ps);
    a.propagate_vertical_redundancy_tax(more);
    EXPECT_EQ(plain->get_transient_data().get_redtax_dir(), 3);
    EXPECT_FLOAT_EQ(plain->get_transient_data().get_redtax_paid().m_max_fall, 30 * ps);

    // The placer skips scheme 5; unknown schemes stop.
    EXPECT_EQ(dax_test_internal_error([&] { a.apply_vertical_redundancy_tax(&node, nullptr, 1); }),
              "Vertical redundancy tax scheme 1 is not supported");
}

TEST(DaxReRedundancyTax, OffsetSchemesAndFactors)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_REDTAX_ANNOTATOR a(x.args());
    const float ps = 1e-12f;
    // The offsets are held in picoseconds and turned into seconds when they are applied, which is
    // why 10.0f is checked as 10 * ps below.
    a.m_redtax_offsets[0][0] = 10.0f; // element 292, max
    a.m_redtax_offsets[0][1] = 4.0f;  // min
    // The parent, the node and child 0x80000010 form a run in direction 4. Gids 0x80000003 and
    // 0x80000011 are left out, so those nodes count as outside it.
    a.directions = {{0x80000001u, 4}, {0x80000002u, 4}, {0x80000010u, 4}};

    // Scheme 3: nothing inside a vertical run, the offsets at its start.
    DAX_RE_TREE_NODE parent(0x80000002u, dax_re_tables_el(292));
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(292));
    DAX_RE_TREE_NODE* c = dax_re_redtax_child(node, 0x80000010u, 292, 50 * ps);
    // The parent has the same direction as the node, so the node lies inside the run and its child
    // stays at 50 ps.
    a.apply_vertical_redundancy_tax(&node, &parent, 3);
    dax_re_tables_expect(c, 50 * ps, 50 * ps, 50 * ps, 50 * ps);
    DAX_RE_TREE_NODE other(0x80000003u, dax_re_tables_el(271));
    // With a parent outside the run the node is its start, and the offsets are paid: 50 + 10 = 60
    // max and 50 + 4 = 54 min. Here they are added to the min delays too, unlike scheme 5, which
    // lowers them.
    a.apply_vertical_redundancy_tax(&node, &other, 3);
    dax_re_tables_expect(c, 60 * ps, 60 * ps, 54 * ps, 54 * ps);

    // Scheme 4: every child but one continuing the run.
    DAX_RE_TREE_NODE* off = dax_re_redtax_child(node, 0x80000011u, 282, 0);
    // The child still holds the 60 and 54 ps of scheme 3; clearing it lets the zeroes below show
    // that scheme 4 added nothing.
    c->get_transient_data().set_delays(DAX_RE_DELAYS());
    // Scheme 4 looks at the child instead of the parent: `c` continues in direction 4 and is
    // spared, while `off` leaves the run and pays 10 and 4 ps.
    a.apply_vertical_redundancy_tax(&node, &parent, 4);
    dax_re_tables_expect(c, 0, 0, 0, 0);
    dax_re_tables_expect(off, 10 * ps, 10 * ps, 4 * ps, 4 * ps);

    // Advanced timing mode 1 scales the offsets, mode 2 does not.
    for (const auto& [mode, scale] : {std::pair<const char*, float>{"1", 0.8f}, {"2", 1.0f}}) {
        // In mode 1 the offsets become 10 * 0.8 = 8 ps and 4 * 0.8 = 3.2 ps. The same annotator
        // serves both modes, so the key has to be read on each call.
        x.f.set("dax_advanced_timing_mode", mode);
        DAX_RE_DELAYS offsets;
        ASSERT_TRUE(a.get_delay_offsets_for_vertical_redundancy_tax(&node, &offsets));
        EXPECT_FLOAT_EQ(offsets.m_max_rise, 10 * ps * scale) << mode;
        EXPECT_FLOAT_EQ(offsets.m_min_fall, 4 * ps * scale) << mode;
    }
    // A node of element 271 without a direction has no offsets, and the caller learns this from
    // the false return.
    EXPECT_FALSE(a.get_delay_offsets_for_vertical_redundancy_tax(&other, &c->get_transient_data().get_delays()));

    // Scheme 2: max and min factors.
    a.m_redtax_max_scale = 2.0f;
    a.m_redtax_min_scale = 0.5f;
    off->get_transient_data().set_delays(DAX_RE_DELAYS(10 * ps, 10 * ps, 10 * ps, 10 * ps));
    // Scheme 2 multiplies and does not add: 10 * 2 = 20 ps max and 10 * 0.5 = 5 ps min.
    a.apply_vertical_redundancy_tax(&node, nullptr, 2);
    dax_re_tables_expect(off, 20 * ps, 20 * ps, 5 * ps, 5 * ps);
}

// The part's tax tables give picoseconds: a V12 wire into an H3 wire
// (14 / 13 ps max, 5 ps min in the tables, then the corner's scale) pays
// a few picoseconds, never seconds.
TEST(DaxReRedundancyTax, TableTaxIsInSeconds)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    struct TABLE_TAX : DAX_RE_TABLES_ANNOTATOR {
        using DAX_RE_TABLES_ANNOTATOR::DAX_RE_TABLES_ANNOTATOR;
        using DAX_RE_TABLES_ANNOTATOR::get_redtax_for_node_and_child;
    } a(x.args());
    // Unlike the tests above, this one takes the tax from the part's own tables, so it needs a
    // real pair of connected wires from the die.
    const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
    ASSERT_NE(info, nullptr);
    MOLP_GID v12 = MOLP_ILLEGAL_GID;
    MOLP_GID h3 = MOLP_ILLEGAL_GID;
    for (MOLP_GID g : info->gids(static_cast<MOLP_ELEMENT>(300))) {
        const MOLP_ROUTE_ELEMENT* re = info->get_route_element(g);
        // The test on h3 in the loop condition stops at the first fan-out of element 271, and a
        // gid without a route element is passed over.
        for (int i = 0; re != nullptr && i < re->get_fanout_size() && h3 == MOLP_ILLEGAL_GID; ++i)
            if (info->get_dev_element_from_gid(re->get_fanout(i)) == 271) h3 = re->get_fanout(i);
        if (h3 != MOLP_ILLEGAL_GID) {
            v12 = g;
            break;
        }
    }
    // Checking one gid is enough, as v12 is set only once h3 has been found.
    ASSERT_NE(v12, MOLP_ILLEGAL_GID);
    DAX_RE_TREE_NODE node(v12 | 0x80000000u, dax_re_tables_el(300));
    auto* child = new DAX_RE_TREE_NODE(h3 | 0x80000000u, dax_re_tables_el(271));
    node.push_child(child);
    // Starts as true, so the check below proves that the call wrote the flag.
    bool negative = true;
    const DAX_RE_DELAYS tax = a.get_redtax_for_node_and_child(&node, child, &negative);
    EXPECT_FALSE(negative);
    const float ps = 1e-12f;
    // The corner's scale is not pinned, so each value gets a band of 20 % around its table figure:
    // 14 ps may read from 11.2 to 16.8 ps. A tax left in picoseconds would be larger by a factor
    // of 1e12 and fail the upper bound.
    for (const auto& [value, table] : {std::pair{tax.m_max_rise, 14.0f}, {tax.m_max_fall, 13.0f},
                                       {tax.m_min_rise, 5.0f}, {tax.m_min_fall, 5.0f}}) {
        EXPECT_GT(value, table * 0.8f * ps);
        EXPECT_LT(value, table * 1.2f * ps);
    }
}

// ---- fan-in and fan-out element tests ----

TEST(DaxReNeighbourTests, AllNoneOrAMixNamingTheNeighbours)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TABLES_ANNOTATOR a(x.args());
    const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
    ASSERT_NE(info, nullptr);
    // Gids of the die: one whose fan-ins are all one element, one whose
    // fan-ins mix elements, one without fan-ins.
    MOLP_GID uniform = MOLP_ILLEGAL_GID;
    MOLP_GID mixed = MOLP_ILLEGAL_GID;
    MOLP_GID lonely = MOLP_ILLEGAL_GID;
    std::vector<DEV_ELEMENT_ENUM> mixed_elements;
    for (MOLP_ELEMENT kind : info->get_element_kinds())
        for (MOLP_GID g : info->gids(kind)) {
            // Collected in fan-in order and with repeats, because the error message checked below
            // lists the neighbours in just that way.
            std::vector<DEV_ELEMENT_ENUM> els;
            for (auto it = info->begin_fanin_gids(g); it != info->end_fanin_gids(g); ++it)
                els.push_back(static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(*it)));
            // The empty case has to be tested first: all_of is true for an empty list and would
            // file a gid without fan-ins as uniform.
            if (els.empty()) {
                if (lonely == MOLP_ILLEGAL_GID) lonely = g;
            } else if (std::all_of(els.begin(), els.end(), [&](DEV_ELEMENT_ENUM e) { return e == els[0]; })) {
                if (uniform == MOLP_ILLEGAL_GID) uniform = g;
            } else if (mixed == MOLP_ILLEGAL_GID) {
                mixed = g;
                mixed_elements = els;
            }
        }
    ASSERT_NE(uniform, MOLP_ILLEGAL_GID);
    // Reading the first fan-in needs no end check, as a gid is filed as uniform only when it has
    // at least one.
    const DEV_ELEMENT_ENUM first = static_cast<DEV_ELEMENT_ENUM>(info->get_dev_element_from_gid(*info->begin_fanin_gids(uniform)));
    EXPECT_TRUE(a.fanin_dev_elem_equals(uniform, first));
    EXPECT_TRUE(a.fanin_dev_elem_is_any_of(uniform, {dax_re_tables_el(9999), first}));
    EXPECT_FALSE(a.fanin_dev_elem_equals(uniform, dax_re_tables_el(9999)));
    // An empty list of wanted elements matches nothing, even when the fan-ins all agree.
    EXPECT_FALSE(a.fanin_dev_elem_is_any_of(uniform, {}));
    // A die may have no gid without fan-ins, so this part is optional, while a uniform and a mixed
    // gid are required.
    if (lonely != MOLP_ILLEGAL_GID) {
        EXPECT_FALSE(a.fanin_dev_elem_is_any_of(lonely, {first}));
    }
    EXPECT_FALSE(a.fanin_dev_elem_equals(0xFFFFFFFFu, first)) << "no fan-ins";

    ASSERT_NE(mixed, MOLP_ILLEGAL_GID);
    {
        // The question allows only all or none. Asking for the first neighbour's element matches
        // at least one fan-in and misses at least one other, so the call stops with an error and
        // does not pick an answer.
        EXPECT_EQ(dax_test_internal_error([&] { a.fanin_dev_elem_equals(mixed, mixed_elements[0]); }),
                  "Expected all fanins of GID " + info->get_name(mixed) + " to be of type " +
                      dax_join_element_names({mixed_elements[0]}) + " or not that type, but found " +
                      dax_join_element_names(mixed_elements));
    }
    const std::string joined = dax_join_element_names({dax_re_tables_el(266), dax_re_tables_el(267)});
    // Names are joined by a bare comma, in the order given.
    EXPECT_EQ(joined, std::string(dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(266)) + "," +
                          dev_enum_table(DEV_ENUM_ELEMENT).get_debug_string(267));
}

// The annotator's switches that are on unless set off: with nothing set each
// case shows its "on" figure, and switching its key off gives the other.
TEST(DaxReKeyDefaults, OnWithNothingSet)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    const float ps = 1e-12f;
    // The fan-out effect: a driver of three known fan-outs of 3 ps.
    const auto fanout = [&x, ps]() {
        // Each measurement builds a new annotator, so it sees the current setting whether a key is
        // read at construction or during the call.
        DAX_RE_GOU_ANNOTATOR a(x.args());
        const MOLP_ROUTE_INFO* info = a.get_molp_route_info();
        const MOLP_GID gid = dax_re_gou_wide_gid(info);
        dax_re_gou_model_three_fanouts(a, info, gid);
        DAX_RE_ANNOTATION_PROFILER_STATS record;
        DAX_RE_TREE_NODE parent(0x00000001u, DEV_ELEMENT_LAB);
        DAX_RE_TREE_NODE node(gid, dax_re_gou_element(info, gid));
        dax_re_gou_add_three_fanouts(node, info, gid);
        a.evaluate_gou_delay(&node, &parent, record, false);
        // In picoseconds: 10 + 2 + 6 = 18 with the fan-out effect, and 10 + 2 = 12 without it.
        return node.get_first_child()->get_transient_data().get_delays().m_max_rise / ps;
    };
    // 20 ps times the grade 6 factor of 1.07 gives the 21.4 expected with the key on.
    const auto fixed_slew = [] { return static_cast<float>(DAX_RE_TREE_ANNOTATOR::get_fixed_slew_ps(6)); };
    // Row 279 (serving 282) scales max rise by 1.1 for its wire type and 1.2
    // for its bin.
    const auto scaled = [&x]() {
        DAX_RE_TABLES_ANNOTATOR a(x.args());
        // The first eight entries are all different, so using a wrong column would change the
        // result. Columns 1 and 3 are the ones that max rise takes.
        const float row279[10] = {0.9f, 1.1f, 0.8f, 1.2f, 0.7f, 1.3f, 1, 1, 1, 1};
        for (int c = 0; c < 10; ++c) a.m_wire_type_scales[8][c] = row279[c];
        // Delays of 1 make the result equal to the combined factor: 1.1 * 1.2 = 1.32.
        DAX_RE_DELAYS d(1.0f, 1.0f, 1.0f, 1.0f);
        a.scale_delay_by_wire_type(d, dax_re_tables_el(282));
        return d.m_max_rise;
    };
    // 1 when the fixed delays of 267 and of 290 give their children
    // exponential ramps, 0 when both give linear ones.
    const auto exponential = [&x]() {
        DAX_RE_TABLES_ANNOTATOR a(x.args());
        VUNE_WAVEFORM linear;
        linear.set_linear_waveform(a.get_vdd(), 0.1e-9, VUNE_TRANSITION_RISING);
        int count = 0;
        for (int element : {267, 290}) {
            DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(element));
            dax_re_tables_add_children(node, 1, 282);
            a.set_fixed_delay(&node);
            // A linear ramp has a fixed number of points, so a different size marks an exponential
            // one; the reference's 0.1 ns slew plays no part. If only one of the two elements
            // followed the key the result would be 0.5, which matches neither expected figure.
            count += node.get_first_child()->get_transient_data().get_rise_waveform()->size() != linear.size() ? 1 : 0;
        }
        return static_cast<float>(count) / 2.0f;
    };
    struct CASE {
        const char* key;
        std::function<float()> measure;
        float on;
        float off;
    };
    // The two scaling keys are not independent. Without binning the wire-type factor of 1.1
    // remains, but without wire-type scaling the bin factor goes as well and the result is 1.0,
    // not 1.2.
    const CASE cases[] = {
        {"dax_delay_estimator_fanout_effect", fanout, 18.0f, 12.0f},
        {"dax_adjust_fixed_slew_for_speed_grade", fixed_slew, 21.4f, 20.0f},
        {"dax_enable_binning_scaling", scaled, 1.32f, 1.1f},
        {"dax_enable_wire_type_scaling", scaled, 1.32f, 1.0f},
        {"dax_exponential_waveforms", exponential, 1.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        // Clears the key that the case before switched off, so that no more than one key is off at
        // a time and the first measurement runs on the defaults alone.
        cfg_reset_for_test();
        EXPECT_NEAR(c.measure(), c.on, 1e-4) << c.key << " with nothing set";
        x.f.set(c.key, "off");
        EXPECT_NEAR(c.measure(), c.off, 1e-4) << c.key << " off";
    }
    // Leaves no key set for the tests that run after this one.
    cfg_reset_for_test();
}
