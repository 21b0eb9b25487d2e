// Crosstalk pushout of a victim's routing children: the routing graph's
// scale factors, or the TRD tables' impacts scaled by the coupling ratio.
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_xtalk.h"
#include "vrl/dax/test/dax_re_family_test_support.h"

#include <gtest/gtest.h>

namespace {

// Routing elements have the top bit of their gid set. The small numbers added to it below only
// need to differ from each other.
constexpr unsigned DAX_XT_R = 0x80000000u;

// The gid is stored twice, in the capacitance record and in the aggressor itself. A capacitive
// aggressor built here must agree on both.
DAX_RE_XTALK_AGGRESSOR dax_xt_cap(unsigned gid, float coupling)
{
    DAX_RE_XTALK_AGGRESSOR a;
    a.m_has_cap = true;
    a.m_cap.gid = gid;
    a.m_cap.coupling_cap = coupling;
    a.m_gid = gid;
    return a;
}

// A victim (element 278) with one routing child and one placement-site
// child, each with delays of 100 ps.
struct DAX_XT_TREE {
    // Parent and victim are plain members, while the two children are allocated and handed to the
    // victim. A test that needs unscaled delays again has to build a new tree, since the pushout
    // changes the child in place.
    DAX_RE_TREE_NODE parent{DAX_XT_R + 1, dax_re_el(278)};
    DAX_RE_TREE_NODE victim{DAX_XT_R + 2, dax_re_el(278)};
    DAX_RE_TREE_NODE* site;
    DAX_RE_TREE_NODE* wire;
    // Min rise can be chosen so that a test can start close enough to zero for a pull-in to exceed
    // it.
    explicit DAX_XT_TREE(float min_rise = 100e-12f)
    {
        site = new DAX_RE_TREE_NODE(7, dax_re_el(557));
        wire = new DAX_RE_TREE_NODE(DAX_XT_R + 3, dax_re_el(278));
        site->get_transient_data().set_delays(DAX_RE_DELAYS(100e-12f, 100e-12f, 100e-12f, 100e-12f));
        wire->get_transient_data().set_delays(DAX_RE_DELAYS(100e-12f, 100e-12f, min_rise, 100e-12f));
        victim.push_child(site);
        victim.push_child(wire);
    }
    const DAX_RE_DELAYS& delays() const { return wire->get_transient_data().get_delays(); }
};

} // namespace

// Each aggressor contributes the part of its factor above 1. The sums slow the max delays and
// speed up the min delays.
TEST(DaxReXtalk, GraphScalingSumsTheAggressorsTerms)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    DAX_PARASITIC_INFO info(nullptr, nullptr);
    DAX_RE_SPREAD_SINK sink;
    sink.parasitic = &info;
    // The factors are 1.1 and 1.2 for max and 1.05 twice for min. In mode 0 they give 1 + 0.1 +
    // 0.2 = 1.3 and 1 - 0.05 - 0.05 = 0.9, and the scaling factor has no effect. In mode 1 the
    // sums are multiplied by it first: 0.5 gives 1.15 and 0.95, and 1 gives the values of mode 0
    // again.
    struct CASE {
        const char* mode;
        const char* factor;
        float max_scale, min_scale;
    } cases[] = {{"0", "0.5", 1.3f, 0.9f}, {"1", "0.5", 1.15f, 0.95f}, {"1", "1", 1.3f, 0.9f}};
    for (const auto& c : cases) {
        x.f.set("dax_advanced_timing_mode", c.mode);
        x.f.set("_dax_advanced_timing_scaling_factor", c.factor);
        auto kz = x.kz();
        kz->aggressors = {dax_xt_cap(DAX_XT_R + 10, 1.0f), dax_xt_cap(DAX_XT_R + 11, 2.0f)};
        kz->xtalk_factors = {{DAX_XT_R + 10, {1.1f, 1.05f}}, {DAX_XT_R + 11, {1.2f, 1.05f}}};
        DAX_XT_TREE t;
        kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
        EXPECT_NEAR(t.delays().m_max_rise, 100e-12 * c.max_scale, 1e-16) << c.mode << " " << c.factor;
        EXPECT_NEAR(t.delays().m_min_fall, 100e-12 * c.min_scale, 1e-16) << c.mode << " " << c.factor;
        // A placement-site child is left alone.
        EXPECT_FLOAT_EQ(t.site->get_transient_data().get_max_rise_delay(), 100e-12f);
        // One victim is counted as checked, however many children it has, and each of its two
        // aggressors as stitched.
        EXPECT_EQ(kz->get_xtalk_nets_checked(), 1u);
        EXPECT_EQ(kz->get_xtalk_nets_stitched(), 2u);
    }
    // An arc aggressor's factor serves as both its terms.
    auto kz = x.kz();
    x.f.set("dax_advanced_timing_mode", "0");
    DAX_RE_XTALK_AGGRESSOR arc;
    arc.m_has_arc = true;
    arc.m_gid = DAX_XT_R + 12;
    kz->aggressors = {arc};
    // The second number is deliberately far off. With 1.1 used for both terms the results are 110
    // ps and 90 ps, and the 9.0 must not show up anywhere.
    kz->xtalk_factors = {{DAX_XT_R + 12, {1.1f, 9.0f}}};
    DAX_XT_TREE t;
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    EXPECT_NEAR(t.delays().m_max_fall, 110e-12, 1e-16);
    EXPECT_NEAR(t.delays().m_min_rise, 90e-12, 1e-16);
}

TEST(DaxReXtalk, NothingWithoutAggressorsDataOrParasitics)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    DAX_PARASITIC_INFO info(nullptr, nullptr);
    DAX_RE_SPREAD_SINK sink;
    auto kz = x.kz();
    // Recording is switched on so that the later check for no recorded arc says something about
    // the pushout and not about a disabled recorder.
    kz->set_detailed_timing_for_test(true);
    DAX_XT_TREE t;
    // No parasitic information: not even counted.
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    EXPECT_EQ(kz->get_xtalk_nets_checked(), 0u);
    sink.parasitic = &info;
    // No aggressors: M = L = 1, nothing changes and no arc is recorded.
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    EXPECT_EQ(kz->get_xtalk_nets_checked(), 1u);
    EXPECT_FLOAT_EQ(t.delays().m_max_rise, 100e-12f);
    EXPECT_FALSE(t.delays().is_recording());
    // No crosstalk data of the die, or the switch off.
    kz->aggressors = {dax_xt_cap(DAX_XT_R + 10, 1.0f)};
    // A factor of 2 would double the delays if it were applied, so an unchanged 100 ps shows that
    // both calls returned early. They return before the victim is counted, and the counter stays
    // at 1.
    kz->xtalk_factors = {{DAX_XT_R + 10, {2.0f, 2.0f}}};
    kz->xtalk_data = false;
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    kz->xtalk_data = true;
    x.f.set("dax_model_xtalk", "off");
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    EXPECT_FLOAT_EQ(t.delays().m_max_rise, 100e-12f);
    EXPECT_EQ(kz->get_xtalk_nets_checked(), 1u);
}

// When the tables have an impact for the connection from victim to child, it is added to the delay
// after scaling, and the graph's factors are not used.
TEST(DaxReXtalk, TrdImpactsScaledByTheClippedCouplingRatio)
{
    DAX_RE_FAMILY_FIXTURE x("KVS10");
    DAX_PARASITIC_INFO info(nullptr, nullptr);
    DAX_RE_SPREAD_SINK sink;
    sink.parasitic = &info;
    DSPF_DELAY trd = dax_re_test_arc(0, 0, 0, 0);
    // Coupling caps 2 fF against 3 fF of aggressors: ratio 1.5.
    trd.set_xtalk({2.0f, 2.0f, 2.0f, 2.0f}, {10.0f, 20.0f, -4.0f, -6.0f});
    for (const char* clip : {"on", "off"}) {
        x.f.set("dax_clip_coupling_cap", clip);
        auto kz = x.kz();
        kz->aggressors = {dax_xt_cap(DAX_XT_R + 10, 1.0f), dax_xt_cap(DAX_XT_R + 11, 2.0f)};
        // These factors would give a max rise of 130 ps, so the expected values also show that the
        // table entry takes precedence.
        kz->xtalk_factors = {{DAX_XT_R + 10, {1.1f, 1.05f}}, {DAX_XT_R + 11, {1.2f, 1.05f}}};
        // The key is the pair of victim and child, the connection whose delay is changed.
        kz->trd_xtalk[{DAX_XT_R + 2, DAX_XT_R + 3}] = trd;
        DAX_XT_TREE t;
        kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
        const double ratio = std::string(clip) == "on" ? 1.0 : 1.5;
        EXPECT_NEAR(t.delays().m_max_rise, 100e-12 + 10e-12 * ratio, 1e-16) << clip;
        EXPECT_NEAR(t.delays().m_max_fall, 100e-12 + 20e-12 * ratio, 1e-16) << clip;
        EXPECT_NEAR(t.delays().m_min_rise, 100e-12 - 4e-12 * ratio, 1e-16) << clip;
        EXPECT_NEAR(t.delays().m_min_fall, 100e-12 - 6e-12 * ratio, 1e-16) << clip;
    }
    // A pull-in of -15 ps on a min rise of 10 ps leaves exactly 0.
    x.f.set("dax_clip_coupling_cap", "on");
    auto kz = x.kz();
    // 2 fF of aggressor against 2 fF in the table is a ratio of exactly 1, so the impact of -15 ps
    // applies in full. 10 - 15 would be -5 ps, and the delay stops at 0 instead of going negative.
    kz->aggressors = {dax_xt_cap(DAX_XT_R + 10, 2.0f)};
    kz->xtalk_factors = {{DAX_XT_R + 10, {1.0f, 1.0f}}};
    trd.set_xtalk({2.0f, 2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, -15.0f, 0.0f});
    kz->trd_xtalk[{DAX_XT_R + 2, DAX_XT_R + 3}] = trd;
    DAX_XT_TREE t(10e-12f);
    kz->add_xtalk_delay_pushout(&t.victim, &t.parent, sink);
    EXPECT_EQ(t.delays().m_min_rise, 0.0f);
    EXPECT_NEAR(t.delays().m_max_rise, 100e-12, 1e-16);
    // With the TRD data switched off the graph scaling applies.
    x.f.set("dax_use_trd_xtalk_data", "off");
    DAX_XT_TREE g;
    kz->aggressors = {dax_xt_cap(DAX_XT_R + 10, 2.0f)};
    kz->xtalk_factors = {{DAX_XT_R + 10, {1.5f, 1.0f}}};
    kz->add_xtalk_delay_pushout(&g.victim, &g.parent, sink);
    EXPECT_NEAR(g.delays().m_max_rise, 150e-12, 1e-16);
}
