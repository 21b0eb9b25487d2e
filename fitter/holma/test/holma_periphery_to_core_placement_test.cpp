// Periphery/core transfers: slack windows (bands of similar slack share one
// window, narrowed by the guard bands) and the LAB ports of transfers.
#include "fitter/holma/holma_periphery_to_core_placement_ports.h"
#include "fitter/holma/holma_periphery_to_core_placement_slack.h"
#include "fitter/holma/holma_periphery_to_core_placement_windows.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

namespace {

// Runs the helpers behind periphery/core transfers on small hand-worked inputs and compares exact
// numbers, port names and error texts. Window cases go through hp2c_test_group, which turns slack
// and delay pairs into keyed maps, runs the grouping under a message capture and hands the windows
// back in input order. The port tests use hp2c_test_internal_error to turn a thrown internal error
// into text they can compare. The later tests feed one slack recorder step by step, so the order
// of its calls matters, or build a design fixture or timing models. Configuration switches are
// shared state, so the code that sets them also resets them.
struct HP2C_TEST_TRANSFER {
    int slack;
    int min_delay;
};

// Groups the transfers (keys (1, 2), (3, 4), ...) with the given switches
// and returns their windows in order; the band width from the debug line.
struct HP2C_TEST_RESULT {
    std::vector<HOLMA_P2C_SLACK_WINDOW> windows;
    // Stays empty when no captured line matches, so a case that expects range text then fails.
    std::string range_line;
};

// Both maps get the same keys, so each transfer has the minimum delay the grouping requires. The
// reset at the start keeps leftover switches out of the default guard bands, and the one at the
// end keeps this case's switches from reaching the next test.
HP2C_TEST_RESULT hp2c_test_group(const std::vector<HP2C_TEST_TRANSFER>& transfers,
                                 const std::vector<std::pair<const char*, const char*>>& switches = {},
                                 HOLMA_P2C_DIRECTION direction = HOLMA_P2C_DIRECTION::P2C)
{
    cfg_reset_for_test();
    for (const auto& [key, value] : switches) cfg_set_value(key, value);
    HOLMA_P2C_TRANSFER_INT_MAP slack, min_delay;
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        // Index 0 gives (1, 2) and index 1 gives (3, 4), so no two transfers share a key and the
        // windows can be looked up again by position below.
        const HOLMA_P2C_TRANSFER_KEY key(int(2 * i + 1), int(2 * i + 2));
        slack.insert(key, transfers[i].slack);
        min_delay.insert(key, transfers[i].min_delay);
    }
    HP2C_TEST_RESULT result;
    HOLMA_P2C_SLACK_WINDOW_MAP windows;
    {
        // The capture lives only in this block, around the one call whose debug output matters. If
        // several lines match, the last one is kept.
        MSG_CAPTURE capture;
        holma_group_slack_windows(direction, slack, min_delay, true, windows);
        for (const std::string& line : capture.debug_lines)
            if (line.find("max slack range:") != std::string::npos) result.range_line = line;
    }
    // Reads the windows back by key rather than by walking the map, so results line up with the
    // input whatever order the map keeps.
    for (std::size_t i = 0; i < transfers.size(); ++i)
        result.windows.push_back(windows.find(HOLMA_P2C_TRANSFER_KEY(int(2 * i + 1), int(2 * i + 2)))->second);
    // The grouping must add no windows beyond those of the given transfers.
    EXPECT_EQ(windows.size(), transfers.size());
    cfg_reset_for_test();
    return result;
}

TEST(HolmaP2cSlackWindows, BandsAndGuardBands)
{
    const struct {
        const char* what;
        std::vector<HP2C_TEST_TRANSFER> transfers;
        std::vector<std::pair<const char*, const char*>> switches;
        // The expected pairs fit minimum delay * 1.1 + 150 and slack * 0.9 - 150. For slack 1000
        // and delay 200 that is 220 + 150 = 370 and 900 - 150 = 750. A negative slack is scaled
        // the same way: -500 gives -450 - 150 = -600. A window whose minimum exceeds its maximum,
        // such as {260, -60}, is still returned as it is.
        std::vector<HOLMA_P2C_SLACK_WINDOW> windows;
        // Matched as a substring, and null skips the check. In the negative slack row the range of
        // 1000 holds six whole bands of 150; that row leaves the adjusted band width out of its
        // text.
        const char* range_line;
    } cases[] = {
        {"one transfer", {{1000, 200}}, {}, {{370, 750}}, "1000->1000, group size is 0 with granularity 150"},
        // Above 2000 ps the bands are 500 wide: bands 0 and 3 apart.
        {"large slacks", {{2100, 100}, {3600, 300}}, {}, {{260, 1740}, {480, 3090}},
         "2100->3600, group size is 3 with granularity 500"},
        // 400 ps in bands of 150 make two bands of 200: bands 0 and 2.
        {"small slacks", {{0, 100}, {400, 300}}, {}, {{260, -150}, {480, 210}},
         "0->400, group size is 2 with granularity 200"},
        // Less than one band wide: one band, the larger minimum delay and the
        // smaller slack.
        {"one band", {{0, 100}, {100, 300}}, {}, {{480, -150}, {480, -150}},
         "0->100, group size is 0 with granularity 150"},
        {"empty window", {{100, 100}}, {}, {{260, -60}}, nullptr},
        {"negative slack", {{-500, 0}, {500, 0}}, {}, {{150, -600}, {150, 300}}, "-500->500, group size is 6"},
        {"relative guard band", {{1000, 400}}, {{"p2c_windows_relative_guardband_min_percentage", "25"}},
         {{650, 750}}, nullptr},
        {"absolute guard bands", {{1000, 200}},
         {{"p2c_window_absolute_guardband_min", "0"}, {"p2c_window_absolute_guardband_max", "0"}}, {{220, 900}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HP2C_TEST_RESULT r = hp2c_test_group(c.transfers, c.switches);
        EXPECT_EQ(r.windows, c.windows);
        if (c.range_line != nullptr) {
            EXPECT_NE(r.range_line.find(c.range_line), std::string::npos) << r.range_line;
        }
    }
    // The c2p windows take the c2p absolute guard bands.
    const HP2C_TEST_RESULT c2p =
        hp2c_test_group({{1000, 200}}, {{"c2p_window_absolute_guardband_max", "0"}}, HOLMA_P2C_DIRECTION::C2P);
    // Only the c2p maximum guard band is zeroed, so the upper bound rises from 750 to 900 while
    // the lower bound stays at 370.
    EXPECT_EQ(c2p.windows, (std::vector<HOLMA_P2C_SLACK_WINDOW>{{370, 900}}));
}

TEST(HolmaP2cSlackWindows, NoTransfersAndMissingDelays)
{
    HOLMA_P2C_TRANSFER_INT_MAP slack, min_delay;
    HOLMA_P2C_SLACK_WINDOW_MAP windows;
    // Seeds an entry that belongs to no transfer. The grouping must clear its output map even when
    // there is nothing to group, or stale windows would survive from an earlier call.
    windows.insert({7, 8}, {1, 2});
    holma_group_slack_windows(HOLMA_P2C_DIRECTION::P2C, slack, min_delay, false, windows);
    EXPECT_TRUE(windows.empty());
    // This slack has no entry in min_delay, which breaks the grouping's precondition in either
    // direction.
    slack.insert({1, 2}, 1000);
    for (const auto direction : {HOLMA_P2C_DIRECTION::P2C, HOLMA_P2C_DIRECTION::C2P}) {
        try {
            holma_group_slack_windows(direction, slack, min_delay, false, windows);
            // Reached only if the call returns, so a missing check cannot pass silently.
            ADD_FAILURE() << "no internal error";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // The two directions must name different maps in the condition text, which shows that
            // each direction has a check of its own.
            EXPECT_NE(std::string(e.what()).find(direction == HOLMA_P2C_DIRECTION::P2C
                                                     ? "m_nodes_repuired_p2c_min_delay_map.exists(cit->first)"
                                                     : "m_nodes_repuired_c2p_min_delay_map.exists(cit->first)"),
                      std::string::npos)
                << e.what();
        }
    }
}

// The internal error's condition text of F, "" when it returns.
template <typename F>
std::string hp2c_test_internal_error(F f)
{
    // Only internal errors are turned into text. Any other exception leaves the helper and fails
    // the calling test.
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

TEST(HolmaP2cLabPorts, LabCellOutputsOfLabOutputElements)
{
    // With n = index - 94, the valid rows fit sub-location 6 * (n / 4) + n % 4. Index 98 gives n =
    // 4 and so 6; index 133 gives n = 39 and so 54 + 3 = 57. The port repeats every four elements,
    // which is why 94 and 98 share one. Indexes 93 and 134 lie just outside the range and must
    // give -1 and an empty port.
    const struct {
        int index;
        int sub_location;
        const char* port;
    } cases[] = {{94, 0, "b0leout[0]"}, {97, 3, "b1leout[1]"}, {98, 6, "b0leout[0]"}, {133, 57, "b1leout[1]"},
                 {93, -1, ""}, {134, -1, ""}};
    for (const auto& c : cases) {
        const HOLMA_P2C_LAB_CELL_OUTPUT out = HOLMA_P2C_LAB_CELL_OUTPUT::of_element_index(c.index);
        EXPECT_EQ(out.sub_location, c.sub_location) << c.index;
        EXPECT_EQ(out.port, c.port) << c.index;
    }
}

TEST(HolmaP2cLabPorts, PortNamesOfRoutingElements)
{
    // The T or B of the name picks b0 or b1, and the rows fit the number's parity as the port
    // index: 5 and 19 give 1, 0 gives 0.
    EXPECT_EQ(holma_p2c_labout_to_leout_port_name("LABOUTT[5]"), "b0leout[1]");
    EXPECT_EQ(holma_p2c_labout_to_leout_port_name("LABOUTB[19]"), "b1leout[1]");
    EXPECT_EQ(holma_p2c_labout_to_leout_port_name("LABOUTT[0]"), "b0leout[0]");
    // 20 is the first number refused; 19 above is the last one accepted.
    EXPECT_EQ(hp2c_test_internal_error([] { holma_p2c_labout_to_leout_port_name("LABOUTT[20]"); }), "num < 20");
    // This number does not fit in 64 bits. It must end in the same range check, not wrap to a
    // small valid number or escape as a conversion exception.
    EXPECT_EQ(hp2c_test_internal_error([] { holma_p2c_labout_to_leout_port_name("LABOUTT[99999999999999999999]"); }),
              "num < 20");
    EXPECT_EQ(hp2c_test_internal_error([] { holma_p2c_labout_to_leout_port_name("LEIMA[1]"); }),
              "labout.find(\"LABOUT\") != std::string::npos");

    // The bracketed index is dropped and the rest becomes lower case. Family 47 also needs the
    // digit and adds a trailing underscore, so LEIME is valid in family 45 but an error in family
    // 47.
    const struct {
        int family;
        const char* name;
        const char* port; // null: an internal error
    } cases[] = {{45, "LEIMA[2]", "leima"}, {45, "LEIMB", "leimb"}, {45, "LEIME", "leime"}, {45, "LEIMF[0]", "leimf"},
                 {47, "LEIME0[1]", "leime0_"}, {47, "LEIME1", "leime1_"}, {47, "LEIMF0", "leimf0_"},
                 {47, "LEIMF1", "leimf1_"}, {47, "LEIME", nullptr}, {47, "LEIMA", nullptr}, {45, "LABOUTT[0]", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " " + c.name);
        if (c.port != nullptr) {
            EXPECT_EQ(holma_p2c_leim_to_lab_input_port_name(c.family, c.name), c.port);
        } else {
            // Both families share one message, which lists the names of both, so it does not tell
            // which names the given family takes.
            EXPECT_EQ(hp2c_test_internal_error([&] { holma_p2c_leim_to_lab_input_port_name(c.family, c.name); }),
                      "The given leim is not supported in P2C, only leim{a, b, e, f, e0, e1, f0, f1} are supported");
        }
    }
    // LEIMA is a valid name in family 45, so the error here can only come from the family number.
    EXPECT_EQ(hp2c_test_internal_error([] { holma_p2c_leim_to_lab_input_port_name(15, "LEIMA"); }),
              "P2C/C2P Unsupported families");
}

TEST(HolmaP2cTransferSlacks, RangeHoldDelaysAndGeneralWindows)
{
    HOLMA_P2C_TRANSFER_SLACKS slacks;
    {
        // A recorder that has seen no slack must report a fully open window, from 0 to the largest
        // int, in both directions.
        MSG_CAPTURE capture;
        slacks.print_general_windows();
        EXPECT_TRUE(capture.has_debug("P2C: GENERAL WINDOW (0 -> 2147483647)"));
        EXPECT_TRUE(capture.has_debug("C2P: GENERAL WINDOW (0 -> 2147483647)"));
    }
    const auto setup = HOLMA_P2C_ANALYSIS::SETUP;
    const auto hold = HOLMA_P2C_ANALYSIS::HOLD;
    const auto p2c = HOLMA_P2C_DIRECTION::P2C;
    const auto c2p = HOLMA_P2C_DIRECTION::C2P;
    // The limits are exclusive: 100000 and -100000 are already refused, and so is the largest int.
    // A refused slack must leave no entry behind, which the next check confirms.
    for (const int slack : {100000, -100000, 2147483647}) EXPECT_FALSE(slacks.record(p2c, setup, {1, 2}, slack)) << slack;
    EXPECT_TRUE(slacks.m_nodes_p2c_setup_slack_map.empty());
    // The largest slack that is still accepted.
    EXPECT_TRUE(slacks.record(p2c, setup, {1, 2}, 99999));
    EXPECT_TRUE(slacks.record(p2c, setup, {3, 4}, 800));
    // The general maximum is the smallest setup slack seen, here min(99999, 800) = 800.
    EXPECT_EQ(slacks.m_p2c_general_max_slack, 800);
    // Hold: a positive slack needs no minimum delay, a negative one its size.
    EXPECT_TRUE(slacks.record(p2c, hold, {1, 2}, 35));
    EXPECT_EQ(slacks.m_p2c_general_min_delay, 0);
    EXPECT_TRUE(slacks.record(p2c, hold, {3, 4}, -35));
    EXPECT_EQ(slacks.m_nodes_repuired_p2c_min_delay_map.find({1, 2})->second, 0);
    EXPECT_EQ(slacks.m_nodes_repuired_p2c_min_delay_map.find({3, 4})->second, 35);
    // The general minimum is the largest required delay seen, here max(0, 35) = 35, so one window
    // satisfies all the recorded transfers.
    EXPECT_EQ(slacks.m_p2c_general_min_delay, 35);
    // A later out-of-range slack erases the transfer from both maps; the
    // general window keeps what it saw.
    EXPECT_FALSE(slacks.record(p2c, hold, {3, 4}, -100000));
    EXPECT_EQ(slacks.m_nodes_p2c_setup_slack_map.find({3, 4}), slacks.m_nodes_p2c_setup_slack_map.end());
    EXPECT_EQ(slacks.m_nodes_repuired_p2c_min_delay_map.find({3, 4}), slacks.m_nodes_repuired_p2c_min_delay_map.end());
    EXPECT_EQ(slacks.m_p2c_general_min_delay, 35);
    // The directions keep apart.
    EXPECT_TRUE(slacks.record(c2p, setup, {2, 9}, 400));
    EXPECT_EQ(slacks.m_c2p_general_max_slack, 400);
    EXPECT_EQ(slacks.m_nodes_c2p_setup_slack_map.size(), 1u);
    // Only (1, 2) is left on the p2c side, because (3, 4) was erased above and the c2p record went
    // to its own map.
    EXPECT_EQ(slacks.m_nodes_p2c_setup_slack_map.size(), 1u);
}

TEST(HolmaP2cTransferSlacks, ConversionsOfDelays)
{
    // As a float, 0.95 is slightly below 0.95, so the exact product is just under 95. The result
    // must still be 95 and not a truncated 94, and the negative delay must mirror it.
    EXPECT_EQ(holma_p2c_scaled_hold_delay(100, 0.95f), 95);
    EXPECT_EQ(holma_p2c_scaled_hold_delay(-100, 0.95f), -95);
    EXPECT_FLOAT_EQ(holma_p2c_delay_ps_to_seconds(1500), 1.5e-9f);
    // The most negative delay acts as a marker for an unbounded value and maps to -3e38. Plain
    // scaling by 1e-12 would turn it into about -0.002 seconds, an ordinary finite delay.
    EXPECT_FLOAT_EQ(holma_p2c_delay_ps_to_seconds(-2147483647), -3e38f);
}

// Transfer optimisation 2 or 52 on the top-level instance or on an atom
// turns the slack estimation on, on base family 47 only; the estimation
// disallows partial placement unless switched off.
TEST(HolmaP2cTransferSlacks, SlackEstimationGate)
{
    const struct {
        const char* part;
        const char* design;
        const char* target; // null: the top-level instance
        const char* value;  // null: no assignment
        bool estimate;
    } cases[] = {{"MDS20", "io_heavy", nullptr, "52", true}, {"MDS20", "io_heavy", nullptr, "2", true},
                 {"MDS20", "io_heavy", nullptr, "3", false}, {"MDS20", "io_heavy", "lvds_rx", "52", true},
                 {"MDS20", "io_heavy", nullptr, nullptr, false}, {"KVS10", "counter", nullptr, "52", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + (c.target ? c.target : "top") + " " + (c.value ? c.value : "-"));
        HUB_SETUP setup;
        setup.design = c.design;
        setup.part = c.part;
        HUB_FIXTURE fixture(setup);
        GANDE_ENV env(fixture.cmp, 0, nullptr);
        if (c.value != nullptr) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, 787, c.value);
            // Without a named atom, the assignment goes on the top-level instance by its own name,
            // which differs from design to design.
            info.target_text = c.target != nullptr ? c.target : fixture.cmp->get_cap_inst()->get_name();
            fixture.cmp->get_cap_inst()->create_assignment(info);
            fixture.cmp->get_cap_inst()->post_process_wildcard(true);
        }
        const bool estimate = holma_p2c_should_perform_slack_estimation(&env);
        EXPECT_EQ(estimate, c.estimate);
        // Without any switch set, the partial placement rule simply follows the estimation result.
        EXPECT_EQ(holma_p2c_disallows_partial_placement(estimate), c.estimate);
        // The override can only be seen where the rule was on, so rows without estimation skip it.
        if (estimate) {
            cfg_set_off("holma_disallow_partial_p2c_placement");
            EXPECT_FALSE(holma_p2c_disallows_partial_placement(estimate));
        }
        // The switch forces it on the family that estimates only.
        cfg_set_on("holma_p2c_perform_slack_estimation");
        // MDS20 rows must now estimate even with value 3 or no assignment at all, while the KVS10
        // row must stay off in spite of the switch.
        EXPECT_EQ(holma_p2c_should_perform_slack_estimation(&env), std::string(c.part) == "MDS20");
        // Drops the switches set in this pass, so the next row is judged by its assignment alone.
        cfg_reset_for_test();
    }
}

// The fast corner's hold factors against the slow corner: the smaller of
// the minimum factors and the larger of the maximum factors, the local
// answer printed only. The fixture's fast corner scales the four values
// apart (maximum rise 0.5, maximum fall 0.6, minimum rise 0.7, minimum
// fall 0.8), so a swapped minimum and maximum or a wrong index shows.
TEST(HolmaP2cTransferSlacks, HoldScalingFactors)
{
    std::ifstream in(molp_description_path("KVS10", ".gou.json"));
    nlohmann::json data = nlohmann::json::parse(in);
    for (nlohmann::json& corner : data["corners"]) {
        // Only the corner loaded as the fast model below is changed; the slow one keeps its own
        // data as the reference.
        if (corner["timing_model"] != 3) continue;
        // A neutral overall scale leaves the four value scales as the only difference set here.
        corner["scale"] = 1.0;
        corner["value_scales"] = {0.5, 0.6, 0.7, 0.8};
    }
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("hp2c_hold_" + std::to_string(::getpid()) + ".gou.json");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the models read the file.
    std::ofstream(file) << data.dump(1);
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_NE(die, nullptr);
    // The die instance may already hold its routing data from an earlier test, so it is loaded
    // only when missing.
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    const auto slow = GOU_TIMING_MODEL::load(file.string(), die, 0, 1, nullptr, nullptr);
    const auto fast = GOU_TIMING_MODEL::load(file.string(), die, 1, 3, nullptr, nullptr);
    // Both loads are done by now. Removing the file before the next assertion means a failed load
    // does not leave it behind.
    std::filesystem::remove(file);
    ASSERT_TRUE(slow && fast);
    // The result lists the minimum factors first, while value_scales in the file lists the maximum
    // ones first, so 0.7 and 0.8 move to the front.
    const std::array<float, 4> global = slow->get_hold_scaling_factors(*fast, 1, 1, 0);
    EXPECT_NEAR(global[0], 0.7f, 1e-5f) << "minimum rise";
    EXPECT_NEAR(global[1], 0.8f, 1e-5f) << "minimum fall";
    EXPECT_NEAR(global[2], 0.5f, 1e-5f) << "maximum rise";
    EXPECT_NEAR(global[3], 0.6f, 1e-5f) << "maximum fall";
    MSG_CAPTURE capture;
    const HOLMA_P2C_HOLD_FACTORS factors = HOLMA_P2C_HOLD_FACTORS::compute(*slow, *fast, true);
    EXPECT_EQ(factors.local, 1.0f);
    // min(0.7, 0.8) = 0.7 here and max(0.5, 0.6) = 0.6 below. With these scales the global minimum
    // is larger than the global maximum, so code using the pair must not assume they are ordered.
    EXPECT_NEAR(factors.global_min, 0.7f, 1e-5f);
    EXPECT_NEAR(factors.global_max, 0.6f, 1e-5f);
    EXPECT_TRUE(capture.has_debug("p2c hold local scaling factor: "));
    EXPECT_TRUE(capture.has_debug("p2c hold global scaling factor: "));
    // A model against itself scales by 1.
    EXPECT_EQ(slow->get_hold_scaling_factors(*slow, 1, 0, 0), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
}

} // namespace
