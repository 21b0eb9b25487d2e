// The timing-routing-delay tables: lookups at a corner, the example part's
// data over its routing graph, and faults in the file.
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Fixture over KVS10's routing graph. SetUp makes sure the graph is loaded and takes the shared
// corner manager, corner() turns a timing model and speed grade into a table corner, and edge()
// and gid_named() find the gids to look up, so the tests need no hard-coded gids.
class DspfTrd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The die data outlives a single test, so the routing graph is loaded only when an earlier
        // test in the process has not done so. A fatal assertion here keeps the test body from
        // running with a null route.
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        ASSERT_NE(die, nullptr);
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
        route = die->get_route_info();
        manager = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
    }
    // The manager is shared by the whole process, so corners loaded by one test are dropped here
    // and the next one starts by reading them again.
    void TearDown() override { manager->clear_loaded_corners(false); }

    // KVS10's corner of a timing model and speed grade.
    DSPF_DELAY_CORNER corner(DEV_TIMING_MODEL_ENUM model, DEV_SPEED_ENUM speed)
    {
        // Both values are outputs of the timing-model lookup. The check on it is not fatal, so
        // after a failure the corner is still asked for, with the invalid voltage and 0 degrees
        // given here.
        DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
        int temperature = 0;
        EXPECT_TRUE(DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(model, &voltage, &temperature));
        return manager->get_corner(kvs10_device(), speed, voltage, temperature, DEV_GRADE_REVISION_GENERIC);
    }
    static DEV_DEVICE_ENUM kvs10_device()
    {
        // The device is found through the part's name, so the tests depend on the part list and
        // not on a device enumerator.
        const DEV_PART_MANAGER parts;
        return parts.get_device_of(parts.find_part("KVS10"));
    }
    // The first edge from a kind into a kind.
    std::pair<std::uint32_t, std::uint32_t> edge(MOLP_ELEMENT from, MOLP_ELEMENT to) const
    {
        // Scans the sources in gid order and their fan-outs in position order, so repeated calls
        // give the same edge. Without a match the test is marked failed but goes on, with a pair
        // of illegal gids.
        for (std::uint32_t gid : route->gids(from)) {
            const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
            for (int i = 0; i < e->get_fanout_size(); ++i) {
                if (route->get_dev_element_from_gid(e->get_fanout(i)) == to) return {gid, e->get_fanout(i)};
            }
        }
        ADD_FAILURE() << "no edge " << from << " -> " << to;
        return {MOLP_ILLEGAL_GID, MOLP_ILLEGAL_GID};
    }
    std::uint32_t gid_named(const std::string& name) const
    {
        // A linear search over the elements of each kind, which is good enough for the handful of
        // names the tests ask for. An unknown name is a failure and gives the illegal gid, as in
        // edge().
        for (MOLP_ELEMENT kind : route->get_element_kinds()) {
            for (std::uint32_t gid : route->gids(kind)) {
                if (route->get_name(gid) == name) return gid;
            }
        }
        ADD_FAILURE() << "no element " << name;
        return MOLP_ILLEGAL_GID;
    }

    const MOLP_ROUTE_INFO* route = nullptr;
    DSPF_DELAY_CORNER_MANAGER* manager = nullptr;
};

TEST_F(DspfTrd, LooksUpArcsAtACorner)
{
    const DSPF_DELAY_CORNER slow = corner(DEV_TIMING_MODEL_900MV_100C, DEV_SPEED_1);
    ASSERT_TRUE(slow.has_data());
    const auto [gclk, spine] = edge(318, 311);

    // The kind pair's record (global clock into a row clock) scaled
    // by the corner (grade 1 at 100C: 1.12 on the max delays, 1.0864 on the
    // min delays); the unscaled record is the table's.
    const DSPF_DELAY unscaled = slow.get_unscaled_routing_delay_by_gid(gclk, spine, true, 0);
    // The table's own number. With the corner's factor, the scaled lookup below must give 148 *
    // 1.12 = 165.76, and the min fall 96 * 1.0864 = 104.29.
    EXPECT_FLOAT_EQ(unscaled.get_max_rise(), 148.0f);
    const DSPF_DELAY scaled = slow.get_routing_delay_by_gid(gclk, spine, true, 0);
    EXPECT_FLOAT_EQ(scaled.get_max_rise(), 148.0f * 1.12f);
    EXPECT_FLOAT_EQ(scaled.get_min_fall(), 96.0f * 1.0864f);
    EXPECT_FLOAT_EQ(scaled.get_max_fall_transition(), 39.0f) << "transitions are not scaled";
    EXPECT_FLOAT_EQ(scaled.get_max_rise_cap(), 9.5f);
    EXPECT_EQ(scaled.get_unateness(), 0);
    EXPECT_FALSE(scaled.is_autofilled());
    EXPECT_FALSE(scaled.has_xtalk_data());
    // Grade 3 at 0C has factors of its own. Just the order of the two corners is checked, so
    // retuning the fast corner's factors doesn't break the test as long as it stays faster.
    const DSPF_DELAY fast = corner(DEV_TIMING_MODEL_900MV_0C, DEV_SPEED_3).get_routing_delay_by_gid(gclk, spine, true, 0);
    EXPECT_LT(fast.get_max_rise(), scaled.get_max_rise());

    // One lookup at the slow corner. With pair_data set, data for the exact pair of elements comes
    // before the record of their kinds; without it the kind record answers, which is what the last
    // two rows tell apart.
    struct CASE {
        const char* what;
        std::uint32_t from, to;
        bool pair_data;
        int mode;
        float max_rise;
    };
    const auto [h12, h3] = edge(278, 271);
    const CASE cases[] = {
        {"another mode's pair is no arc", gclk, spine, true, 4, DSPF_DELAY_NO_ARC},
        {"an edge the other way is no arc", spine, gclk, true, 0, DSPF_DELAY_NO_ARC},
        {"a gid that is no routing element", 5u, spine, true, 0, DSPF_DELAY_NO_ARC},
        {"a kind pair without tables", h3, edge(271, 279).second, true, 0, DSPF_DELAY_NO_ARC},
        {"the pair without data", gid_named("GCLK_X0_Y0_I1"), gid_named("SCLK_X0_Y4_I3"), true, 0, DSPF_DELAY_NO_DATA},
        {"the pair without data, kind record asked", gid_named("GCLK_X0_Y0_I1"), gid_named("SCLK_X0_Y4_I3"), false, 0,
         148.0f * 1.12f},
    };
    for (const CASE& c : cases) {
        // The comparison is exact on purpose: the no-arc and no-data marks must come back as they
        // are, not multiplied by the corner's factor. The last row therefore also needs the very
        // float product 148.0f * 1.12f.
        EXPECT_EQ(slow.get_routing_delay_by_gid(c.from, c.to, c.pair_data, c.mode).get_max_rise(), c.max_rise) << c.what;
    }

    // An autofilled record still carries usable delays; the flag only marks where they came from.
    // It is read unscaled, so 101 is the plain table value.
    const DSPF_DELAY autofilled =
        slow.get_unscaled_routing_delay_by_gid(gid_named("SPINE_X0_Y0_I0"), gid_named("LAB_LINE_X1_Y0_I2"), true, 0);
    EXPECT_TRUE(autofilled.is_autofilled());
    EXPECT_FLOAT_EQ(autofilled.get_max_rise(), 101.0f);

    // Crosstalk data is looked up here in mode 1, on the kind record. The assertion comes first
    // because the coupling and impact values mean something only when the record has them. An
    // impact can be negative, as for the min fall.
    const DSPF_DELAY xtalk = slow.get_routing_delay_by_gid(h12, h3, false, 1);
    ASSERT_TRUE(xtalk.has_xtalk_data());
    EXPECT_FLOAT_EQ(xtalk.get_max_rise_coupling_cap(), 2.4f);
    EXPECT_FLOAT_EQ(xtalk.get_min_fall_xtalk_impact(), -4.0f);

    // Modes by gid pair and by fan-out position; a corner without data
    // supports none.
    EXPECT_EQ(slow.get_data_mode_by_gid(gclk, spine), 0);
    EXPECT_EQ(slow.get_data_mode_by_gid(h12, h3), 1);
    EXPECT_EQ(slow.get_data_mode_by_gid(spine, gclk), DSPF_DATA_MODE_NONE);
    const MOLP_ROUTE_ELEMENT* gclk_element = route->get_route_element(gclk);
    EXPECT_EQ(slow.get_data_mode_by_molp_index(gclk, gclk_element->find_fanout_edge(spine)), 0);
    // The fan-out count is one past the last valid position. Such an index must give no mode, just
    // as a gid pair without an edge does.
    EXPECT_EQ(slow.get_data_mode_by_molp_index(gclk, gclk_element->get_fanout_size()), DSPF_DATA_MODE_NONE);
    // Looking up by fan-out position must lead to the same scaled record as looking up by gid
    // pair.
    EXPECT_FLOAT_EQ(slow.get_routing_delay_by_molp_index(gclk, gclk_element->find_fanout_edge(spine), true, 0).get_max_rise(),
                    scaled.get_max_rise());
    for (int mode : {0, 1, 7}) EXPECT_TRUE(slow.is_data_mode_supported(mode)) << mode;
    EXPECT_FALSE(slow.is_data_mode_supported(2));
    // A default-constructed corner has no tables behind it. Its lookups must still be callable and
    // answer with no mode and no arc.
    const DSPF_DELAY_CORNER none;
    EXPECT_FALSE(none.is_data_mode_supported(0));
    EXPECT_EQ(none.get_routing_delay_by_gid(gclk, spine, true, 0).get_max_rise(), DSPF_DELAY_NO_ARC);

    // Factor lists per mode and class.
    const std::pair<int, int> lists[] = {{0, 0}, {0, 1}, {0, 2}, {4, 0}};
    const float values[] = {0.035f, 0.02f, 0.05f, 0.03f};
    for (std::size_t i = 0; i < 4; ++i) {
        // The list is bound by reference, and its size is asserted before the first element is
        // read. A mode and class without factors give an empty list, as class 3 shows below.
        const auto& list = slow.get_scaling_factor_by_data_mode_and_class(lists[i].first, lists[i].second);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(list[0], values[i]);
    }
    EXPECT_TRUE(slow.get_scaling_factor_by_data_mode_and_class(0, 3).empty());
}

TEST(DspfDelay, ScalingTouchesOnlyTheDelaysAndSpreadsFollowTheirFormulas)
{
    DSPF_DELAY d;
    // The order is max rise, max fall, min rise, min fall, for delays, transitions and caps alike.
    // The expected values further down rely on it: the last delay, 50, is the min fall, and 50 *
    // 1.085 = 54.25.
    d.set_delays({100.0f, 80.0f, 60.0f, 50.0f});
    d.set_transitions({30.0f, 31.0f, 20.0f, 21.0f});
    d.set_caps({5.0f, 5.0f, 4.0f, 4.0f});
    // Copied before d is scaled, so the negative-unate half of the test starts from the unscaled
    // delays.
    DSPF_DELAY negative = d;
    negative.set_unateness(1);

    d.scale_delays_by_scale_factor(DSPF_DELAY_SCALE_FACTOR::for_delays(1.085f));
    EXPECT_FLOAT_EQ(d.get_max_rise(), 108.5f);
    EXPECT_FLOAT_EQ(d.get_min_fall(), 54.25f);
    EXPECT_FLOAT_EQ(d.get_max_rise_transition(), 30.0f);
    EXPECT_FLOAT_EQ(d.get_min_fall_transition(), 21.0f);
    EXPECT_FLOAT_EQ(d.get_max_fall_cap(), 5.0f);

    // Slot order min rr, rf, fr, ff, max rr, rf, fr, ff: a negative arc's
    // max rise takes max fall-to-rise.
    DSPF_DELAY_SCALE_FACTOR slots;
    // Each slot gets a factor of its own, 1.0, 1.1, 1.2 and so on, so a wrong slot shows in the
    // result. Max fall-to-rise is slot 6, hence 100 * 1.6; max rise-to-fall is slot 5, hence 80 *
    // 1.5; the min delays take slots 2 and 1. Slots 8 to 15 are filled too, yet the transition
    // must stay 30.
    for (std::size_t i = 0; i < 16; ++i) slots.values[i] = 1.0f + 0.1f * static_cast<float>(i);
    negative.scale_delays_by_scale_factor(slots);
    EXPECT_FLOAT_EQ(negative.get_max_rise(), 100.0f * 1.6f);
    EXPECT_FLOAT_EQ(negative.get_max_fall(), 80.0f * 1.5f);
    EXPECT_FLOAT_EQ(negative.get_min_rise(), 60.0f * 1.2f);
    EXPECT_FLOAT_EQ(negative.get_min_fall(), 50.0f * 1.1f);
    EXPECT_FLOAT_EQ(negative.get_max_rise_transition(), 30.0f);

    // A missing delay is a mark stored in the delay itself, so scaling has to leave it alone.
    // Multiplied by 2 it would no longer be recognized as missing.
    DSPF_DELAY missing = DSPF_DELAY::no_data();
    missing.scale_delays_by_scale_factor(DSPF_DELAY_SCALE_FACTOR::for_delays(2.0f));
    EXPECT_EQ(missing.get_max_rise(), DSPF_DELAY_NO_DATA);

    // Delays are in picoseconds and spreads in seconds. With the factor 0.5 the plain spread takes
    // the max delays (30 gives 15 ps, 40 gives 20 ps), the wire spread takes max minus min (30 -
    // 10 gives 10 ps, 40 - 25 gives 7.5 ps), and the cell spread takes the min delays (10 gives 5
    // ps, 25 gives 12.5 ps).
    DSPF_DELAY s;
    s.set_delays({30.0f, 40.0f, 10.0f, 25.0f});
    const std::vector<float> f{0.5f};
    EXPECT_FLOAT_EQ(s.convert_to_re_spread(f).first, 15e-12f);
    EXPECT_FLOAT_EQ(s.convert_to_re_spread(f).second, 20e-12f);
    EXPECT_FLOAT_EQ(s.convert_to_re_spread_wire(f).first, 10e-12f);
    EXPECT_FLOAT_EQ(s.convert_to_re_spread_wire(f).second, 7.5e-12f);
    EXPECT_FLOAT_EQ(s.convert_to_re_spread_cell(f).first, 5e-12f);
    EXPECT_FLOAT_EQ(s.convert_to_re_spread_cell(f).second, 12.5e-12f);
    // An arc that doesn't exist adds no spread, so its mark must not be multiplied into the
    // result.
    EXPECT_EQ(DSPF_DELAY::no_arc().convert_to_re_spread(f), DSPF_SPREAD(0.0f, 0.0f));
}

// Every edge of the example part that a delay step reads from the tables
// has data: the clock network (global clocks into switch boxes, switch
// boxes into spines, spines into LAB lines), the vertical long wires' tax,
// the carry chains.
TEST_F(DspfTrd, ExamplePartCoversItsRoutingEdges)
{
    // A source kind and the data mode its outgoing edges are read in; the kind at the other end is
    // left open, so each fan-out has to have data.
    struct RULE {
        MOLP_ELEMENT from;
        int mode;
    };
    const RULE rules[] = {{318, 0}, {315, 0}, {310, 0}, {300, 7}};
    for (const DEV_TIMING_MODEL_ENUM model : {DEV_TIMING_MODEL_900MV_100C, DEV_TIMING_MODEL_900MV_0C}) {
        for (const DEV_SPEED_ENUM speed : {DEV_SPEED_1, DEV_SPEED_2, DEV_SPEED_3}) {
            const DSPF_DELAY_CORNER c = corner(model, speed);
            ASSERT_TRUE(c.has_data()) << model << " " << speed;
            for (const RULE& rule : rules) {
                std::size_t edges = 0;
                for (std::uint32_t gid : route->gids(rule.from)) {
                    const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
                    for (int i = 0; i < e->get_fanout_size(); ++i) {
                        // Asks for the kind record, not the pair's. A pair marked as having no
                        // data, like the one in LooksUpArcsAtACorner, therefore doesn't fail the
                        // sweep.
                        const DSPF_DELAY d = c.get_routing_delay_by_gid(gid, e->get_fanout(i), false, rule.mode);
                        ASSERT_TRUE(d.has_data()) << route->get_name(gid) << " -> " << route->get_name(e->get_fanout(i));
                        ASSERT_GT(d.get_max_rise(), 0.0f);
                        ++edges;
                    }
                }
                // Without this count a kind with no elements or no fan-outs would pass without a
                // single lookup.
                EXPECT_GT(edges, 0u) << rule.from;
            }
            // Every carry-out into the next LAB's carry-in: chain data.
            std::size_t chains = 0;
            for (std::uint32_t gid : route->gids(282)) {
                const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
                for (int i = 0; i < e->get_fanout_size(); ++i) {
                    // Elements of this kind also drive other kinds; only an edge that stays within
                    // kind 282 is a chain link.
                    if (route->get_dev_element_from_gid(e->get_fanout(i)) != 282) continue;
                    const std::string name = route->get_name(282, e->get_index());
                    // rfind with position 0 tests for a prefix. The name after the two-character
                    // prefix must match on both sides: an element "B_" plus some rest drives "T_"
                    // plus the same rest.
                    EXPECT_EQ(name.rfind("B_", 0), 0u) << name;
                    EXPECT_EQ(route->get_name(282, route->get_route_element(e->get_fanout(i))->get_index()),
                              "T_" + name.substr(2));
                    EXPECT_EQ(c.get_data_mode_by_gid(gid, e->get_fanout(i)), 4) << name;
                    const DSPF_DELAY d = c.get_routing_delay_by_gid(gid, e->get_fanout(i), false, 4);
                    ASSERT_TRUE(d.has_data()) << name << " -> " << route->get_name(e->get_fanout(i));
                    EXPECT_GT(d.get_max_rise(), 0.0f);
                    EXPECT_GT(d.get_max_rise_cap(), 0.0f);
                    ++chains;
                }
            }
            EXPECT_GT(chains, 0u);
        }
    }
    // The manager must not claim corners the tables lack. The second check differs from a corner
    // read in the loop only in its grade revision, so it shows that the revision is part of the
    // key.
    EXPECT_FALSE(manager->has_corner(kvs10_device(), DEV_SPEED_4, DEV_VOLTAGE_900MV, 100, DEV_GRADE_REVISION_GENERIC));
    EXPECT_FALSE(manager->has_corner(kvs10_device(), DEV_SPEED_2, DEV_VOLTAGE_900MV, 100, DEV_GRADE_REVISION_PMODEL));
}

TEST(DspfTrdData, FaultsNameTheFileAndLine)
{
    // The expected line numbers count from this literal's first line: 2 is the corner, 3 its
    // factors, 5 the table entry, 6 the closing brackets. Adding or joining lines here shifts the
    // numbers in the cases.
    const std::string base = R"({"format": 1, "part": "KVS10",
 "corners": [{"timing_model": "900MV_100C", "speed_grades": ["2"],
   "factors": [{"mode": 0, "class": 0, "values": [0.1]}]}],
 "tables": [
  {"mode": 0, "from": 318, "to": 310, "delay": [1, 2, 3, 4]}
 ]})";
    // A single text replacement in the base, with the line and a piece of the message it must lead
    // to.
    struct CASE {
        std::string from, to;
        int line;
        const char* reason;
    };
    const CASE cases[] = {
        {"\"900MV_100C\"", "\"NOPE\"", 2, "\"NOPE\" is no timing corner"},
        {"[\"2\"]", "[\"2\", \"2\"]", 2, "appears twice"},
        {"[\"2\"]", "[]", 2, "1 to 64 speed grades"},
        {"[0.1]", "[]", 3, "1 to 16 factors"},
        {"\"mode\": 0, \"class\"", "\"mode\": 0, \"class\": 0, \"x\": 1, \"y\"", 3, "\"x\""},
        {"[1, 2, 3, 4]", "[1, 2, 3]", 5, "four values"},
        {"[1, 2, 3, 4]", "[1, 2, 3, 1e300]", 5, "a value from"},
        {"\"to\": 310,", "\"to\": 310, \"no_data\": true,", 5, "an arc without data has no \"delay\""},
        {"\"mode\": 0, \"from\"", "\"mode\": 9, \"from\"", 5, "mode"},
        {"\"from\": 318", "\"from\": 0", 5, "from"},
        {"\n ]}", "\n ], \"pairs\": [{\"mode\": 0, \"from\": \"A\", \"to\": \"B\"}]}", 6, "delay"},
    };
    for (const CASE& c : cases) {
        std::string text = base;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        try {
            DSPF_TRD_DATA::read(DEV_JSON_DOCUMENT::parse_text(text, "broken.trd.json"));
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            // The file name is just the label given to the parser; nothing is read from disk. It
            // has to travel through the document into the error.
            EXPECT_EQ(error.file(), "broken.trd.json");
            EXPECT_EQ(error.line(), c.line) << c.reason << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // Shows that the unchanged base is accepted, so each failure above comes from its replacement.
    EXPECT_NO_THROW(DSPF_TRD_DATA::read(DEV_JSON_DOCUMENT::parse_text(base, "good.trd.json")));
}

// Pairs are laid over the routing graph when the tables are made: a name
// the graph lacks, or two elements without an edge, is the user error of
// the pair's line.
TEST_F(DspfTrd, PairsOffTheGraphAreUserErrors)
{
    const std::string head = R"({"format": 1, "part": "KVS10",
 "corners": [{"timing_model": "900MV_100C", "speed_grades": ["2"]}],
 "tables": [],
 "pairs": [
  {"mode": 0, "from": ")";
    struct CASE {
        std::string from, to, reason;
    };
    // The first row has a name the graph lacks. In the second both elements exist, but the source
    // has no edge to the target.
    const CASE cases[] = {
        {"GCLK_X0_Y0_I0", "SPINE_X99_Y0_I0", "no element \"SPINE_X99_Y0_I0\""},
        {"SPINE_X0_Y0_I0", "GCLK_X0_Y0_I0", "does not drive"},
    };
    const std::string file = ::testing::TempDir() + "dspf_trd_pairs.trd.json";
    for (const CASE& c : cases) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before load_tables opens the file. Opening it truncates, so the second case replaces the
        // first one's text.
        std::ofstream(file) << head << c.from << "\", \"to\": \"" << c.to << "\", \"no_data\": true}]}";
        // A fresh capture for each case, so the count of one message below is that case's own.
        MSG_CAPTURE capture;
        // Here the fault arrives as a null result and a reported message, not as an exception as
        // from DSPF_TRD_DATA::read.
        EXPECT_EQ(DSPF_DELAY_CORNER_MANAGER::load_tables(file, route), nullptr) << c.reason;
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].id, static_cast<int>(MOLP_MSG_BAD_DESCRIPTION));
        EXPECT_NE(capture.messages[0].text.find("line 5"), std::string::npos) << capture.messages[0].text;
        EXPECT_NE(capture.messages[0].text.find(c.reason), std::string::npos) << capture.messages[0].text;
    }
    std::remove(file.c_str());
}

} // namespace
