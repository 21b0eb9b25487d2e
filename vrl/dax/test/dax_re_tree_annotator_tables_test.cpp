// Zero, fixed and unit routing delays of the routing-element annotator.
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using DAX_RE_TABLES_ANNOTATOR = DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>;

DEV_ELEMENT_ENUM dax_re_tables_el(int element) { return static_cast<DEV_ELEMENT_ENUM>(element); }

// A node of `element` with children of `child_element`, each holding a
// non-zero negative piece the steps must replace.
void dax_re_tables_add_children(DAX_RE_TREE_NODE& node, int count, int child_element)
{
    for (int i = 0; i < count; ++i) {
        auto* child = new DAX_RE_TREE_NODE(0x80000100u + static_cast<unsigned>(i), dax_re_tables_el(child_element));
        child->get_transient_data().set_delays(DAX_RE_DELAYS(7e-12f, 7e-12f, 7e-12f, 7e-12f, KRB_NEG_UNATE));
        node.push_child(child);
    }
}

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
    const CASE cases[] = {
        {267, 12, 1.15e-10f, 4e-11f},   // the given min is not scaled
        {267, 6, 1.07e-10f, 4e-11f},
        {290, 3, 5e-10f, 2.5e-10f},
        {46, 12, 1.38e-10f, 1.38e-10f}, // min follows the scaled max
        {305, 1, 1e-10f, 1e-10f},
        {2924, 6, 1.07e-12f, 1.07e-12f},
    };
    for (const CASE& c : cases) {
        float max_delay = 0.0f;
        float min_delay = 0.0f;
        ASSERT_TRUE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(c.element, c.speed_grade, max_delay, min_delay))
            << c.element;
        EXPECT_FLOAT_EQ(max_delay, c.max_delay) << c.element << " grade " << c.speed_grade;
        EXPECT_FLOAT_EQ(min_delay, c.min_delay) << c.element << " grade " << c.speed_grade;
    }
    float max_delay = 0.0f;
    float min_delay = 0.0f;
    for (int element : {301, 308, 0})
        EXPECT_FALSE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(element, 1, max_delay, min_delay)) << element;
}

TEST(DaxReTableDelays, FixedDelaysReplaceChildDelaysWithMinScalingAndWaveforms)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TABLES_ANNOTATOR a(x.args());
    a.m_min_delay_scale = 0.5f;
    const int grade = std::get<0>(a.get_model_key());
    float max_delay = 0.0f;
    float min_delay = 0.0f;
    ASSERT_TRUE(DAX_RE_TREE_ANNOTATOR::get_fixed_delay_values(267, grade, max_delay, min_delay));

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
    EXPECT_EQ(wire.get_first_child()->get_transient_data().get_rise_waveform()->size(), 0u);

    DAX_RE_TREE_NODE bad(0x80000003u, dax_re_tables_el(301));
    dax_re_tables_add_children(bad, 1, 282);
    EXPECT_EQ(dax_test_internal_error([&] { a.set_fixed_delay(&bad); }).rfind("Invalid dev element ", 0), 0u);
}

TEST(DaxReTableDelays, NoDelayZeroesEveryChild)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TABLES_ANNOTATOR a(x.args());
    DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(271));
    dax_re_tables_add_children(node, 3, 282);
    a.set_no_delay(&node);
    for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
        dax_re_tables_expect(c, 0, 0, 0, 0);
}

TEST(DaxReTableDelays, UnitDelaysAnnounceEachElementOnceAcrossAnnotatorsAndThreads)
{
    DAX_RE_ANNOTATOR_FIXTURE x;
    DAX_RE_TREE_ANNOTATOR::reset_unit_delay_marks_for_test();
    DAX_RE_TABLES_ANNOTATOR first(x.args());
    DAX_RE_TABLES_ANNOTATOR second(x.args());
    first.m_min_delay_scale = 0.8f;
    second.m_min_delay_scale = 0.8f;

    MSG_CAPTURE capture;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            DAX_RE_TABLES_ANNOTATOR& a = t % 2 == 0 ? first : second;
            for (int element : {271, 273}) {
                DAX_RE_TREE_NODE node(0x80000001u, dax_re_tables_el(element));
                dax_re_tables_add_children(node, 2, 282);
                a.set_unit_delay_for_prototyping(&node);
                for (const DAX_RE_TREE_NODE* c = node.get_first_child(); c != nullptr; c = c->get_next_sibling())
                    dax_re_tables_expect(c, 1e-9f, 1e-9f, 0.8e-9f, 0.8e-9f);
            }
        });
    for (std::thread& w : workers) w.join();
    // Two element codes, one banner each (eight lines, two of them the
    // warning text).
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(),
                         "DAX: === Critical Warning:  This code MUST NOT ==="),
              2);
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(),
                         "DAX: ============================================="),
              8);
    DAX_RE_TREE_ANNOTATOR::reset_unit_delay_marks_for_test();
}
