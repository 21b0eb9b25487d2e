// Routing delays from the delay estimator: the annotator's queries over an
// estimator of hand-made wire classes, and the tree step of the estimating
// visitor.
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl/dax/test/dax_re_annotator_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Wire classes from tables: per class its element, driver model, liberty
// flag, average driver delay, one hop (wire, driver, model, next) and its
// fan-out classes by column.
struct DAX_RE_TABLE_ESTIMATOR final : DAX_RE_DELAY_ESTIMATOR {
    // The defaults describe a class that leads nowhere: no models, no liberty driver, no next
    // class and no fan-out data. A test fills in just the parts it needs, so a field left alone
    // keeps that part of the annotator's logic out of the result.
    struct CLASS {
        int element = 282;
        short driver_model = -1;
        bool liberty = false;
        DAX_RE_DELAYS average;
        DAX_RE_DELAYS wire;
        DAX_RE_DELAYS driver;
        short hop_model = -1;
        // The next class is what makes a chain. A class left at the illegal value ends the walk,
        // so classes 0, 1 and 2 form three hops when 0 names 1 and 1 names 2.
        int next = DAX_ILLEGAL_WIRE_CLASS;
        short load_model = -1;
        DAX_RE_DELAYS fanout_effect;
        bool fanout_data = false;
        std::vector<int> fanout_classes;
        // Offsets into fanout_classes, one per column; a column ends where the next one starts and
        // the last runs to the end of the list. Starts {0, 2, 3} over five classes give columns of
        // two, one and two entries.
        std::vector<int> column_starts;
    };
    // A wire class number is an index into this vector, so the order of the add_class calls fixes
    // the numbers the tests pass to the annotator.
    std::vector<CLASS> classes;
    std::map<unsigned, int> class_of_gid;
    // Mutable because the fan-out query is const but must record its argument. A test reads it to
    // see which load models the annotator chose before it asked for the effect.
    mutable std::vector<std::vector<DAX_FANOUT_LOAD>> seen_loads;

    void build_estimates(DAX_RE_TREE_ANNOTATOR*, bool) override {}
    int get_wire_class(unsigned gid, unsigned) const override
    {
        auto it = class_of_gid.find(gid);
        // A gid outside the table has no class and is not an error, which lets a test ask about a
        // destination such as 0x80000033 that was left out on purpose.
        return it == class_of_gid.end() ? DAX_ILLEGAL_WIRE_CLASS : it->second;
    }
    // The cast turns a negative class into a huge index, and the checked at() throws on it. An
    // illegal class that slips past the annotator's own guards therefore fails loudly.
    const CLASS& at(int wc) const { return classes.at(static_cast<std::size_t>(wc)); }
    int get_dev_elem(int wc) const override { return at(wc).element; }
    short get_driver_model(int wc) const override { return at(wc).driver_model; }
    bool has_liberty_driver(int wc) const override { return at(wc).liberty; }
    DAX_RE_DELAYS get_driver_delay(int wc) const override { return at(wc).average; }
    short get_load_model(int wc, int) const override { return at(wc).load_model; }
    // The two references carry the hop's delays, the last one the class to go on with, and the
    // return value the hop's driver model. The column argument is ignored, so a class gives the
    // same hop for any column.
    short get_fanout_wire_and_driver_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, int wc, int,
                                           int& next) const override
    {
        wire = at(wc).wire;
        driver = at(wc).driver;
        next = at(wc).next;
        return at(wc).hop_model;
    }
    bool has_fanout_data(int wc) const override { return at(wc).fanout_data; }
    DAX_RE_DELAYS get_fanout_effect_on_wire_delay(int wc, int, const std::vector<DAX_FANOUT_LOAD>& loads) const override
    {
        seen_loads.push_back(loads);
        return at(wc).fanout_effect;
    }
    void get_fanout_wire_classes(int wc, std::vector<int>& out, std::vector<int>& starts) const override
    {
        out = at(wc).fanout_classes;
        starts = at(wc).column_starts;
    }
};

// This graph holds no classes at all. The wire classes the tests see come from the estimator's
// class_of_gid, and the graph is there because the factories supply both objects.
struct DAX_RE_TABLE_GRAPH final : DAX_RE_REDUCED_GRAPH {
    void build_reduced_graph(DAX_RE_TREE_ANNOTATOR*, const std::vector<unsigned>*) override {}
    int get_wire_class(unsigned, unsigned) const override { return DAX_ILLEGAL_WIRE_CLASS; }
};

// An annotator whose scale factors are all one but the min-delay scale
// (0.5), with the table estimator attached; its dispatcher records the
// element it is given.
struct DAX_RE_ESTIMATES_ANNOTATOR : DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ> {
    using DAX_RE_SCALES_VIEW<DAX_RE_TREE_ANNOTATOR_KZ>::DAX_RE_SCALES_VIEW;
    // Replaces the family's choice of steps. Whatever the element, the visitor gets a single
    // simulate_delay(0), so a classifier run through it must end up simulated.
    void accept(unsigned, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) override
    {
        accepted.push_back(static_cast<int>(element));
        visitor.simulate_delay(0);
    }
    std::vector<int> accepted;
};

class DaxReEstimates : public ::testing::Test {
protected:
    // The order matters: the settings come before the annotator is built, and the factories are
    // installed before create_delay_estimator, which calls them. The final assertion shows that
    // the estimator factory really ran.
    void SetUp() override
    {
        // The estimates alone: no correlation, wire-type or binning factors.
        x.f.set("vune_disable_correlation_scaling", "on");
        x.f.set("dax_enable_wire_type_scaling", "off");
        DAX_RE_ESTIMATION_FACTORIES factories;
        factories.m_reduced_graph = [](const MOLP_ROUTE_INFO*, VUNE_ENGINE*, std::shared_ptr<DSPF_WRAPPER>) {
            return std::unique_ptr<DAX_RE_REDUCED_GRAPH>(new DAX_RE_TABLE_GRAPH);
        };
        factories.m_estimator = [this](const MOLP_ROUTE_INFO*, VUNE_ENGINE*, std::shared_ptr<DSPF_WRAPPER>,
                                       DAX_RE_REDUCED_GRAPH*, int) {
            auto e = std::make_unique<DAX_RE_TABLE_ESTIMATOR>();
            // The annotator owns the estimator. The fixture keeps a plain pointer so that tests
            // can add classes later, and it is good only until TearDown resets the annotator.
            estimator = e.get();
            return std::unique_ptr<DAX_RE_DELAY_ESTIMATOR>(std::move(e));
        };
        dax_set_re_estimation_factories(factories);
        a = std::make_unique<DAX_RE_ESTIMATES_ANNOTATOR>(x.args());
        // With 0.5 here and ones elsewhere, a scaled delay keeps its max values and halves its min
        // values. A min value that is not halved thus shows a path that skipped scaling.
        a->m_min_delay_scale = 0.5f;
        a->m_clock_min_delay_scale = 0.5f;
        a->m_eol_scale = 1.0f;
        for (float& f : a->m_dir_derate_defaults) f = 1.0f;
        a->create_delay_estimator();
        ASSERT_NE(estimator, nullptr);
    }
    void TearDown() override { a.reset(); }

    // Class `wc` with a hop of wire (w, 2w) and driver (d, 2d) picoseconds.
    DAX_RE_TABLE_ESTIMATOR::CLASS& add_class(float w, float d, int next = DAX_ILLEGAL_WIRE_CLASS)
    {
        // Fall is twice rise, so a mix-up of the two edges changes the numbers. The average of 50
        // and 60 is far from the hop values used here, which makes it easy to spot in a sum.
        DAX_RE_TABLE_ESTIMATOR::CLASS c;
        c.wire = ps(w, 2 * w);
        c.driver = ps(d, 2 * d);
        c.next = next;
        c.average = ps(50, 60);
        c.driver_model = 1;
        c.hop_model = 1;
        estimator->classes.push_back(c);
        // The reference lasts until the next add_class, since growing the vector can move its
        // elements. Tests that add more classes go back through estimator->classes by index.
        return estimator->classes.back();
    }
    // Min and max get the same values on purpose: any difference between them in a result was made
    // by the annotator's min scale and not by the table.
    static DAX_RE_DELAYS ps(float rise, float fall) { return DAX_RE_DELAYS(rise * 1e-12f, fall * 1e-12f, rise * 1e-12f, fall * 1e-12f); }
    // Max values as given, min values at the 0.5 min scale.
    static void expect_ps(const DAX_RE_DELAYS& d, float rise, float fall, const char* what)
    {
        // Delays are in seconds, so the tolerance of 1e-16 is a ten-thousandth of a picosecond,
        // enough for float rounding over a few additions.
        EXPECT_NEAR(d.m_max_rise, rise * 1e-12f, 1e-16f) << what;
        EXPECT_NEAR(d.m_max_fall, fall * 1e-12f, 1e-16f) << what;
        EXPECT_NEAR(d.m_min_rise, 0.5f * rise * 1e-12f, 1e-16f) << what;
        EXPECT_NEAR(d.m_min_fall, 0.5f * fall * 1e-12f, 1e-16f) << what;
    }

    DAX_RE_ANNOTATOR_FIXTURE x;
    std::unique_ptr<DAX_RE_ESTIMATES_ANNOTATOR> a;
    DAX_RE_TABLE_ESTIMATOR* estimator = nullptr;
};

TEST_F(DaxReEstimates, ChainOfHopsAppendsWirePartsAndIntermediateDrivers)
{
    add_class(1, 10, 1);
    add_class(2, 20, 2);
    add_class(3, 30);
    DAX_RE_DELAYS wire(0, 0, 0, 0), driver(0, 0, 0, 0);
    // The illegal destination means the walk goes on until a class has no next. For rise the wire
    // result is 1 + 10 + 2 + 20 + 3 = 36 ps, with 30 ps left as the driver.
    a->get_wire_class_fanout_delay(wire, driver, 0, 0, DAX_ILLEGAL_WIRE_CLASS);
    // Three wire parts and the two drivers between them; the last hop's
    // driver is the driver result.
    expect_ps(wire, 1 + 10 + 2 + 20 + 3, 2 + 20 + 4 + 40 + 6, "wire");
    expect_ps(driver, 30, 60, "driver");

    // A destination whose driver comes out zero takes its class's average.
    add_class(4, 0);
    DAX_RE_DELAYS wire2(0, 0, 0, 0), driver2(0, 0, 0, 0);
    // Class 3 has no next class, so this is one hop. Its zero driver delay triggers the fallback
    // to destination class 2, whose average is 50 and 60.
    a->get_wire_class_fanout_delay(wire2, driver2, 3, 0, 2);
    expect_ps(wire2, 4, 8, "one hop");
    expect_ps(driver2, 50, 60, "average of the destination");

    // A walk cannot start from the illegal class: the annotator stops with an internal error
    // instead of returning zero delays.
    EXPECT_EQ(dax_test_internal_error([&] { a->get_wire_class_fanout_delay(wire, driver, -1, 0, -1); }),
              "wc != DAX_ILLEGAL_WIRE_CLASS");
}

TEST_F(DaxReEstimates, AverageDriverDelayAndGidQueries)
{
    add_class(1, 10);
    DAX_RE_TABLE_ESTIMATOR::CLASS& liberty = add_class(1, 0);
    liberty.liberty = true;
    estimator->class_of_gid = {{0x80000011u, 0}, {0x80000022u, 1}};

    DAX_RE_DELAYS avg(0, 0, 0, 0);
    a->get_avg_driver_delay(avg, 0);
    expect_ps(avg, 50, 60, "average");
    // The output starts at 7 ps so that an untouched value can be told from a zeroed one. The
    // liberty class has an average of 50 in the table, yet it must not be written.
    DAX_RE_DELAYS kept = ps(7, 7);
    a->get_avg_driver_delay(kept, 1);
    EXPECT_FLOAT_EQ(kept.m_min_rise, 7e-12f) << "a liberty driver has no average driver delay";
    EXPECT_EQ(dax_test_internal_error([&] { a->get_avg_driver_delay(avg, -1); }), "wc != DAX_ILLEGAL_WIRE_CLASS");
    // The missing driver model leaves the min rise at 50 ps, where the scaled average would give
    // 25. The model is put back afterwards because the gid queries below expect scaled values.
    estimator->classes[0].driver_model = -1;
    a->get_avg_driver_delay(avg, 0);
    EXPECT_FLOAT_EQ(avg.m_min_rise, 50e-12f) << "without a driver model the average is not scaled";
    estimator->classes[0].driver_model = 1;

    // From gid -1: no wire delay, the destination's average as driver.
    DAX_RE_DELAYS wire(0, 0, 0, 0), driver(0, 0, 0, 0);
    a->get_gid_to_gid_delay(wire, driver, 0xFFFFFFFFu, 0x80000011u, 0xFFFFFFFFu);
    EXPECT_EQ(wire.m_max_rise, 0.0f);
    EXPECT_EQ(wire.m_min_fall, 0.0f);
    expect_ps(driver, 50, 60, "driver from gid -1");
    // ... and nothing when the destination has no class either.
    DAX_RE_DELAYS wire2(0, 0, 0, 0), driver2(0, 0, 0, 0);
    // The destination gid is not in the table, so there is no average to take and the zeros passed
    // in remain.
    a->get_gid_to_gid_delay(wire2, driver2, 0xFFFFFFFFu, 0x80000033u, 0xFFFFFFFFu);
    EXPECT_EQ(driver2.m_max_rise, 0.0f);
    // Between classes: the hop's wire and driver.
    DAX_RE_DELAYS wire3(0, 0, 0, 0), driver3(0, 0, 0, 0);
    // The source has a class and the destination has none, which is enough: the hop is read from
    // class 0 and gives wire 1 and 2, driver 10 and 20.
    a->get_gid_to_gid_delay(wire3, driver3, 0x80000011u, 0x80000033u, 0xFFFFFFFFu);
    expect_ps(wire3, 1, 2, "wire between gids");
    expect_ps(driver3, 10, 20, "driver between gids");
}

TEST_F(DaxReEstimates, TreeStepHandsWirePartsToChildrenAndDriversPastAWireMultiplexer)
{
    // The element code of the multiplexer's children belongs to the part's engine, so it is read
    // from the model map. A value of zero or less would make the tree below meaningless, hence the
    // assertion.
    const int v = a->get_wm_model_map().get_vyy_element();
    ASSERT_GT(v, 0) << "the part's engine has wire-multiplexer models";
    add_class(1, 10);
    add_class(2, 20);
    estimator->class_of_gid = {{0x80000001u, 0}, {0x80000002u, 1}};

    DAX_RE_TREE_NODE node(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    auto* plain = new DAX_RE_TREE_NODE(0x80000002u, static_cast<DEV_ELEMENT_ENUM>(282));
    auto* wm = new DAX_RE_TREE_NODE(0x80000003u, static_cast<DEV_ELEMENT_ENUM>(DAX_RE_WIRE_MODEL_ELEMENT));
    auto* below1 = new DAX_RE_TREE_NODE(0x80000004u, static_cast<DEV_ELEMENT_ENUM>(v));
    auto* below2 = new DAX_RE_TREE_NODE(0x80000005u, static_cast<DEV_ELEMENT_ENUM>(v));
    auto* dangling = new DAX_RE_TREE_NODE(0x80000006u, static_cast<DEV_ELEMENT_ENUM>(282));
    // A dangling child is passed over completely: it gets neither the average nor the wire part,
    // and its delay stays zero.
    dangling->set_dangling(true);
    node.push_child(plain);
    node.push_child(wm);
    node.push_child(dangling);
    wm->push_child(below1);
    wm->push_child(below2);
    DAX_RE_ANNOTATION_PROFILER_STATS record{};
    // A null parent makes the node a root, so its average counts. The plain child's rise is 50 + 1
    // + 10 = 61 ps, and the multiplexer's is 50 + 1 = 51.
    a->annotate_delay_estimates_to_tree(&node, nullptr, record);

    // Children with no delays yet first take the node's average driver
    // delay (50, 60); then the wire part; the driver goes to the child, or
    // past a wire multiplexer to its children.
    expect_ps(plain->get_transient_data().get_delays(), 50 + 1 + 10, 60 + 2 + 20, "plain child");
    expect_ps(wm->get_transient_data().get_delays(), 50 + 1, 60 + 2, "multiplexer keeps the wire part");
    // The two nodes below the multiplexer get the bare driver delay. The average and the wire part
    // already sit on the multiplexer itself, so adding them here would count them twice along the
    // path.
    expect_ps(below1->get_transient_data().get_delays(), 10, 20, "first multiplexer child");
    expect_ps(below2->get_transient_data().get_delays(), 10, 20, "second multiplexer child");
    EXPECT_EQ(dangling->get_transient_data().get_delays().m_max_rise, 0.0f);

    // Under a wire multiplexer the average is left out.
    DAX_RE_TREE_NODE parent(0x80000009u, static_cast<DEV_ELEMENT_ENUM>(DAX_RE_WIRE_MODEL_ELEMENT));
    DAX_RE_TREE_NODE node2(0x80000001u, static_cast<DEV_ELEMENT_ENUM>(282));
    auto* child = new DAX_RE_TREE_NODE(0x80000002u, static_cast<DEV_ELEMENT_ENUM>(282));
    node2.push_child(child);
    // The node and child gids are those of the first call, and the parent alone differs. The
    // child's rise falls from 61 to 11 ps, which is exactly the average of 50.
    a->annotate_delay_estimates_to_tree(&node2, &parent, record);
    expect_ps(child->get_transient_data().get_delays(), 1 + 10, 2 + 20, "no average under a multiplexer");
}

TEST_F(DaxReEstimates, FanoutEffectUsesMultiplexerVariantsAndRefusesThreeFanouts)
{
    DAX_RE_TABLE_ESTIMATOR::CLASS& c = add_class(1, 10);
    c.fanout_data = true;
    c.fanout_effect = ps(4, 4);
    DAX_RE_DELAYS out(0, 0, 0, 0);
    // Without a class the call returns before it asks the estimator. The recorded list has one
    // entry after the next call, which confirms this.
    a->get_fanout_delay_increase(out, {{0, 0, 0}, {1, 0, 0}}, -1, 0);
    EXPECT_EQ(out.m_max_rise, 0.0f) << "no class";
    a->get_fanout_delay_increase(out, {{0, 0, 0}, {1, 0, 0}}, 0, 0);
    expect_ps(out, 4, 4, "fan-out effect");
    ASSERT_EQ(estimator->seen_loads.size(), 1u);
    EXPECT_EQ(estimator->seen_loads[0][1].m_index, 1);
    // The class names no load model here, so the load is passed on with model -1 and its fan-out
    // counts play no part.
    EXPECT_EQ(estimator->seen_loads[0][1].m_model, -1);

    // A multiplexer load takes the variant of its fan-out counts; a load
    // model without a row has none.
    DAX_WM_MODEL_MAP& map = const_cast<DAX_WM_MODEL_MAP&>(a->get_wm_model_map());
    // The map is changed in place through a const accessor, so a copy is kept and put back at the
    // end of the test.
    const DAX_WM_MODEL_MAP saved = map;
    map.reset(8, 1, 2, false);
    const int row = map.add_row(3, -1);
    // The row belongs to load model 3 and the entry to one fan-out of each kind. A load with
    // counts 1 and 1 therefore looks up (1, 1) and is handed on as model 6.
    map.row_entry(row, 1, 1).m_model = 6;
    c.load_model = 3;
    a->get_fanout_delay_increase(out, {{0, 1, 1}}, 0, 0);
    EXPECT_EQ(estimator->seen_loads.back()[0].m_model, 6);
    // The text "(returned)" is what the helper gives when the call comes back normally, so being
    // unequal to it means that some internal error was raised.
    EXPECT_NE(dax_test_internal_error([&] { a->get_fanout_delay_increase(out, {{0, 3, 0}}, 0, 0); }), "(returned)")
        << "three V fan-outs have no variant";
    c.load_model = 4;
    EXPECT_EQ(dax_test_internal_error([&] { a->get_fanout_delay_increase(out, {{0, 1, 0}}, 0, 0); }), "wm_models");
    map = saved;
}

TEST_F(DaxReEstimates, FanoutClassesByColumnAndClassification)
{
    DAX_RE_TABLE_ESTIMATOR::CLASS& c = add_class(1, 1);
    c.fanout_classes = {4, 5, 6, 7, 8};
    c.column_starts = {0, 2, 3};
    struct CASE {
        int column;
        std::vector<int> expected;
    };
    // Column -1 asks for the whole list, and a column past the last start gives nothing instead of
    // an error. Column 1 runs from offset 2 to 3 and so holds just class 6.
    for (const CASE& k : {CASE{-1, {4, 5, 6, 7, 8}}, CASE{0, {4, 5}}, CASE{1, {6}}, CASE{2, {7, 8}}, CASE{3, {}}}) {
        // The 99 already in the vector must survive, because the query appends to its output and
        // does not clear it.
        std::vector<int> out = {99};
        a->get_wire_class_fanout_classes(0, out, k.column);
        std::vector<int> expected = {99};
        expected.insert(expected.end(), k.expected.begin(), k.expected.end());
        EXPECT_EQ(out, expected) << "column " << k.column;
    }

    DAX_RE_TREE_VISITOR_CLASSIFIER classifier;
    // A gid of -1 has no element to look up, so the dispatcher is called with element 0. A real
    // gid is sent with the element that the route info reports.
    a->classify_re(classifier, 0xFFFFFFFFu);
    EXPECT_TRUE(classifier.m_simulated);
    const MOLP_ROUTE_INFO* info = a->get_molp_route_info();
    const MOLP_GID g = info->get_global_id(0);
    a->classify_re(classifier, g);
    EXPECT_EQ(a->accepted, (std::vector<int>{0, static_cast<int>(info->get_dev_element_from_gid(g))}));
}
