#include "gou_test_support.h"

#include "kfm_msg/msg.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"

#include <gtest/gtest.h>

#include <thread>

class GouModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_part = gou_test_load("KVS10");
        ASSERT_NE(m_part.model, nullptr);
        m_model = m_part.model.get();
        m_route = m_part.die->get_route_info();
    }

    // The first routing element of a kind with the given length.
    MOLP_GID wire(MOLP_ELEMENT kind, int length) const
    {
        for (const MOLP_ROUTE_ELEMENT* e : m_route->route_element_ptrs(kind)) {
            if (e->get_length() == length) return e->get_global_id();
        }
        return MOLP_ILLEGAL_GID;
    }

    GOU_TEST_PART m_part;
    const GOU_TIMING_MODEL* m_model = nullptr;
    const MOLP_ROUTE_INFO* m_route = nullptr;
};

namespace {

TEST_F(GouModel, ElementAndSwitchDelaysAreScaledRecordsOrIllegal)
{
    struct CASE {
        MOLP_ELEMENT from, to; // to 0: the element delay of `from`
        float max_rise_ps, min_fall_ps;
    };
    const CASE legal[] = {{271, 0, 182, 117}, {318, 0, 520, 343}, {282, 273, 57, 37}, {273, 300, 74, 48},
                          {310, 279, 52, 34}};
    for (const CASE& c : legal) {
        const GOU_DELAY d = c.to == 0 ? m_model->get_element_delay(c.from)
                                      : m_model->get_element_to_element_delay(c.from, c.to);
        ASSERT_TRUE(d.is_legal()) << c.from << "->" << c.to;
        EXPECT_FLOAT_EQ(d.get_max_rise(), gou_test_seconds(c.max_rise_ps)) << c.from << "->" << c.to;
        EXPECT_FLOAT_EQ(d.get_min_fall(), gou_test_seconds(c.min_fall_ps)) << c.from << "->" << c.to;
        EXPECT_EQ(d[4], d[0]) << "the second half repeats the first";
    }
    // No such element or switch: every value, the third among them, is 1e30.
    for (const auto& [from, to] : std::vector<std::pair<MOLP_ELEMENT, MOLP_ELEMENT>>{{279, 282}, {271, 300}, {9999, 0}}) {
        const GOU_DELAY d = to == 0 ? m_model->get_element_delay(from) : m_model->get_element_to_element_delay(from, to);
        EXPECT_FALSE(d.is_legal()) << from << "->" << to;
        EXPECT_EQ(d[2], GOU_ILLEGAL_DELAY);
    }
    EXPECT_FALSE((GOU_DELAY::make(1, 1, 1, 1) + GOU_DELAY::illegal()).is_legal());
}

TEST_F(GouModel, WireClassesFollowKindAndLength)
{
    // H3 wires of length 3 and of length 2 (cut at the grid's edge) are
    // different classes; delay = base + per tile x length.
    const MOLP_GID full = wire(271, 3);
    const MOLP_GID cut = wire(271, 2);
    ASSERT_NE(full, MOLP_ILLEGAL_GID);
    ASSERT_NE(cut, MOLP_ILLEGAL_GID);
    const int a = m_model->get_wire_class(full);
    const int b = m_model->get_wire_class(cut);
    ASSERT_NE(a, GOU_INVALID_WIRE_CLASS_ID);
    ASSERT_NE(b, GOU_INVALID_WIRE_CLASS_ID);
    EXPECT_NE(a, b);
    EXPECT_EQ(m_model->get_wire_class_element(a), 271);
    EXPECT_EQ(m_model->get_wire_class_length(b), 2);
    EXPECT_FLOAT_EQ(m_model->get_wire_class_delay(a).get_max_rise(), gou_test_seconds(38 + 48 * 3));
    EXPECT_FLOAT_EQ(m_model->get_wire_class_delay(b).get_min_rise(), gou_test_seconds(25 + 32 * 2));

    EXPECT_EQ(m_model->get_wire_class(MOLP_ILLEGAL_GID), GOU_INVALID_WIRE_CLASS_ID);
    EXPECT_EQ(m_model->get_wire_class(0), GOU_INVALID_WIRE_CLASS_ID) << "a block gid";
    EXPECT_EQ(m_model->get_wire_class(molp_router_gid(m_route->get_node_count())), GOU_INVALID_WIRE_CLASS_ID);
    EXPECT_FALSE(m_model->get_wire_class_delay(GOU_INVALID_WIRE_CLASS_ID).is_legal());
    EXPECT_FALSE(m_model->get_wire_class_delay(m_model->get_num_wire_classes()).is_legal());
}

// The delay data covers the whole routing graph: every element has a wire
// class and every edge a legal hop delay, in both parts.
TEST(GouCoverage, EveryEdgeOfEveryPartHasALegalHopDelay)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        const GOU_TEST_PART loaded = gou_test_load(part);
        ASSERT_NE(loaded.model, nullptr) << part;
        const MOLP_ROUTE_INFO* route = loaded.die->get_route_info();
        for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
            const MOLP_GID gid = molp_router_gid(node);
            ASSERT_NE(loaded.model->get_wire_class(gid), GOU_INVALID_WIRE_CLASS_ID) << part << " " << route->get_name(gid);
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
                const GOU_DELAY hop = loaded.model->get_wire_to_wire_delay(gid, *it);
                ASSERT_TRUE(hop.is_legal()) << part << " " << route->get_name(gid) << " -> " << route->get_name(*it);
                EXPECT_GT(hop.get_max_rise(), loaded.model->get_wire_class_delay(loaded.model->get_wire_class(gid)).get_max_rise());
            }
        }
    }
}

TEST_F(GouModel, HopGidAndPathDelaysAddWiresAndSwitches)
{
    // The first LAB output that drives something (a carry-out at the
    // bottom row drives nothing).
    MOLP_GID lab_re = MOLP_ILLEGAL_GID;
    for (MOLP_GID gid : m_route->gids(282)) {
        if (m_route->get_route_element(gid)->get_fanout_size() > 0) {
            lab_re = gid;
            break;
        }
    }
    ASSERT_NE(lab_re, MOLP_ILLEGAL_GID);
    const MOLP_GID target = m_route->get_route_element(lab_re)->get_fanout(0);
    const MOLP_ELEMENT target_kind = m_route->get_dev_element_from_gid(target);
    const GOU_DELAY wire = m_model->get_wire_class_delay(m_model->get_wire_class(lab_re));
    const GOU_DELAY sw = m_model->get_element_to_element_delay(282, target_kind);
    const GOU_DELAY hop = m_model->get_wire_to_wire_delay(lab_re, target);
    EXPECT_NEAR(hop.get_max_rise(), wire.get_max_rise() + sw.get_max_rise(), 1e-16);
    EXPECT_FALSE(m_model->get_wire_to_wire_delay(target, lab_re).is_legal()) << "not an edge";
    EXPECT_EQ(m_model->get_gid_delay(lab_re, MOLP_ILLEGAL_GID).values, wire.values);
    const GOU_DELAY into = m_model->get_gid_delay(target, lab_re);
    EXPECT_NEAR(into.get_max_fall(),
                m_model->get_wire_class_delay(m_model->get_wire_class(target)).get_max_fall() + sw.get_max_fall(), 1e-16);

    // Paths of gids and of element kinds.
    GOU_PATH path;
    EXPECT_EQ(m_model->get_path_delay(path).get_max_rise(), 0.0f);
    path.append(lab_re);
    path.append(target);
    EXPECT_NEAR(m_model->get_path_delay(path).get_min_rise(), m_model->get_gid_delay(lab_re, MOLP_ILLEGAL_GID).get_min_rise() +
                                                                  into.get_min_rise(), 1e-16);
    GOU_PATH kinds;
    for (MOLP_ELEMENT e : {282, 271, 279}) kinds.append(e);
    EXPECT_NEAR(m_model->get_path_delay(kinds).get_max_rise(), gou_test_seconds(64 + 57 + 182 + 47 + 88), 1e-15);
    kinds.append(282); // LAB_LINE drives nothing
    EXPECT_FALSE(m_model->get_path_delay(kinds).is_legal());
}

TEST_F(GouModel, CellDelaysByEdgePointAndPowerTileSetting)
{
    const GOU_CELL_DELAY tco = m_model->get_cell_delay(64, 0);
    ASSERT_TRUE(tco.is_defined());
    struct CASE {
        int edge, point, setting;
        float ps;
    };
    const CASE cases[] = {{0, 0, 0, 140}, {3, 0, 0, 139}, {1, 1, 0, 208}, {2, 1, 1, 214 * 0.9f}};
    for (const CASE& c : cases) {
        EXPECT_NEAR(tco.get_delay(c.edge, c.point, c.setting), gou_test_seconds(c.ps), 1e-16)
            << c.edge << " " << c.point << " " << c.setting;
    }
    EXPECT_NE(m_model->get_cell_delay(187, 1).get_delay(0, 0, 0), m_model->get_cell_delay(187, 0).get_delay(0, 0, 0));
    const GOU_CELL_DELAY none = m_model->get_cell_delay(8, 0);
    EXPECT_FALSE(none.is_defined());
    EXPECT_EQ(none.get_delay(0, 0, 0), GOU_ILLEGAL_DELAY);
    EXPECT_EQ(none.to_string(), "undefined");
    EXPECT_THROW(m_model->get_cell_delay(GOU_CELL_DELAY_MAX, 0), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(tco.get_delay(4, 0, 0), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(tco.get_delay(0, 0, 2), MSG_INTERNAL_ERROR_EXCEPTION);

    EXPECT_FLOAT_EQ(m_model->get_crossing_delay(2, 1).get_max_fall(), gou_test_seconds(131));
    EXPECT_FLOAT_EQ(m_model->get_crossing_extra_delay(1, 1, true).get_max_rise(), gou_test_seconds(15));
    EXPECT_EQ(m_model->get_crossing_extra_delay(1, 1, false).get_max_rise(), 0.0f);
    EXPECT_FALSE(m_model->get_crossing_delay(9, 1).is_legal());
}

// Concurrent readers see what a lone reader sees.
TEST_F(GouModel, ConcurrentQueriesAgreeWithSerialOnes)
{
    std::vector<MOLP_GID> gids(m_route->gids(271).begin(), m_route->gids(271).end());
    auto sum = [&]() {
        double total = 0.0;
        for (MOLP_GID g : gids) {
            const MOLP_ROUTE_ELEMENT* e = m_route->get_route_element(g);
            for (int i = 0; i < e->get_fanout_size(); ++i) total += m_model->get_wire_to_wire_delay(g, e->get_fanout(i)).get_max_rise();
        }
        return total;
    };
    const double expected = sum();
    std::vector<double> results(4, 0.0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) threads.emplace_back([&, t] { results[t] = sum(); });
    for (std::thread& t : threads) t.join();
    for (double r : results) EXPECT_EQ(r, expected);
}

} // namespace

namespace {

// The queries of the routing-delay annotation: driver, switch, fan-out and
// reference delays and the wire classes' unateness and illegal value.
TEST_F(GouModel, AnnotationQueriesOfWireClassesSwitchesAndFanouts)
{
    const MOLP_GID lab_re = *m_route->gids(282).begin();
    const MOLP_GID target = m_route->get_route_element(lab_re)->get_fanout(0);
    const int cls = m_model->get_wire_class(lab_re);
    EXPECT_EQ(m_model->get_wire_class_driver_delay(cls).values, m_model->get_wire_class_delay(cls).values);
    EXPECT_EQ(m_model->get_wire_class_unateness(cls), 0);
    EXPECT_EQ(m_model->get_illegal_wire_class_id(), m_model->get_num_wire_classes());
    EXPECT_FALSE(m_model->get_wire_class_driver_delay(m_model->get_illegal_wire_class_id()).is_legal());

    EXPECT_EQ(m_model->get_switch_delay(lab_re, target).values,
              m_model->get_element_to_element_delay(282, m_route->get_dev_element_from_gid(target)).values);
    EXPECT_FALSE(m_model->get_switch_delay(target, lab_re).is_legal()) << "not an edge";

    struct CASE {
        MOLP_ELEMENT from, to;
        float max_rise_ps; // 0: illegal
    };
    const CASE fanouts[] = {{271, 273, 9}, {273, 1312, 6}, {310, 279, 4}, {279, 271, 0}};
    for (const CASE& c : fanouts) {
        const GOU_DELAY d = m_model->get_fanout_delay(c.from, c.to);
        if (c.max_rise_ps == 0) {
            EXPECT_FALSE(d.is_legal()) << c.from << "->" << c.to;
        } else {
            EXPECT_FLOAT_EQ(d.get_max_rise(), gou_test_seconds(c.max_rise_ps)) << c.from << "->" << c.to;
        }
    }

    // Reference delays follow the corner: their ratio between two corners
    // is the ratio of the corners' scales.
    const GOU_TEST_PART other = gou_test_load("KVS10", 0, 2);
    ASSERT_NE(other.model, nullptr);
    for (int kind : {0, 1}) {
        const GOU_DELAY a = m_model->get_reference_delay(2, kind, 0);
        const GOU_DELAY b = other.model->get_reference_delay(2, kind, 0);
        ASSERT_TRUE(a.is_legal() && b.is_legal()) << kind;
        EXPECT_FLOAT_EQ(b.get_max_rise() / a.get_max_rise(), other.model->get_corner().scale / m_model->get_corner().scale);
    }
    EXPECT_FALSE(m_model->get_reference_delay(3, 0, 0).is_legal());
}

TEST(GouData, WireClassUnatenessIsReadAndChecked)
{
    const std::string text = R"({"format": 1, "part": "KVS10",
 "corners": [{"timing_model": 1, "kind": 0, "name": "S"}],
 "elements": [],
 "wire_classes": [{"element": 271, "base": [1, 1, 1, 1], "unateness": "negative"}]})";
    const GOU_MODEL_DATA data = GOU_MODEL_DATA::read(DEV_JSON_DOCUMENT::parse_text(text, "u.gou.json"));
    EXPECT_EQ(data.wires.at(0).unateness, 1);
    std::string bad = text;
    bad.replace(bad.find("negative"), 8, "sideways");
    EXPECT_THROW(GOU_MODEL_DATA::read(DEV_JSON_DOCUMENT::parse_text(bad, "u.gou.json")), DEV_DESCRIPTION_ERROR);
}

} // namespace
