// The crosstalk model over the example parts.
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_molp/molp_route_element.h"

#include <gtest/gtest.h>

namespace {

// Dies from get_instance are shared by part name, so both calls for one part would see the same
// die. Routing data is loaded only if it is not there yet, while the crosstalk rules are read
// again on each call.
const MOLP_DIE_INFO* molp_xtalk_die(const char* part)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    die->get_crosstalk_info()->load_data_from_yem(die, "");
    return die;
}

TEST(MolpCrosstalk, FactorsOfBothAggressorForms)
{
    const MOLP_DIE_INFO* die = molp_xtalk_die("KVS10");
    const MOLP_CROSSTALK_INFO* xtalk = die->get_crosstalk_info();
    ASSERT_TRUE(xtalk->has_data());
    const MOLP_ROUTE_INFO* route = die->get_route_info();

    // An H12 (one every four columns) has the H12s of the rows above and
    // below as arc aggressors and the H3 of its index at its tile as a
    // capacitive one.
    const MOLP_GID victim = route->get_gid_by_name("H12_X0_Y1_I0");
    ASSERT_NE(victim, MOLP_ILLEGAL_GID);
    // The order counts: the wire of the row below comes first, then that of the row above.
    const auto arcs = xtalk->get_aggressor_info_vector(victim);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].gid, route->get_gid_by_name("H12_X0_Y0_I0"));
    EXPECT_EQ(arcs[1].gid, route->get_gid_by_name("H12_X0_Y2_I0"));
    for (const MOLP_AGGRESSOR_INFO& arc : arcs) EXPECT_FLOAT_EQ(xtalk->get_scale_factor_for_aggressor(die, arc), 1.12f);

    const MOLP_VICTIM_INFO info = xtalk->get_victim_cap_info(victim);
    // Rule capacitances are per tile, so the victim's total grows with its length: 12 tiles would
    // give 4.2 * 12 = 50.4.
    const float length = static_cast<float>(route->get_route_element(victim)->get_length());
    EXPECT_FLOAT_EQ(info.get_victim_cap(), 4.2f * length);
    ASSERT_EQ(info.get_aggressors().size(), 1u);
    const MOLP_AGGRESSOR_CAP_INFO& cap = info.get_aggressors()[0];
    EXPECT_EQ(cap.gid, route->get_gid_by_name("H3_X0_Y1_I0"));
    EXPECT_FLOAT_EQ(cap.overlap, 3.0f) << "the H3 is the shorter";
    EXPECT_FLOAT_EQ(cap.coupling_cap, 0.35f * 3.0f);
    EXPECT_FLOAT_EQ(info.get_total_coupling_cap(), cap.coupling_cap);
    // The capacitive factor is 1 plus the rule's excess over 1 times this ratio. For a 12-tile
    // victim the ratio is 1.05 / 50.4, about 0.0208, which gives a maximum factor of about 1.0017.
    const float ratio = cap.coupling_cap / info.get_victim_cap();
    EXPECT_FLOAT_EQ(xtalk->get_scale_factor_for_aggressor(die, victim, info, cap, MOLP_XTALK_MAX), 1.0f + 0.08f * ratio);
    EXPECT_FLOAT_EQ(xtalk->get_scale_factor_for_aggressor(die, victim, info, cap, MOLP_XTALK_MIN), 1.0f + 0.03f * ratio);
    // Without a victim capacitance the factor is not scaled; an element the
    // model does not pair with the victim has none.
    const MOLP_VICTIM_INFO empty(0.0f, 0.0f);
    // A zero victim capacitance cannot be a divisor, so the full rule factor 1 + 0.08 applies.
    EXPECT_FLOAT_EQ(xtalk->get_scale_factor_for_aggressor(die, victim, empty, cap, MOLP_XTALK_MAX), 1.08f);
    // Only the gid changes and the capacitances stay, so a factor of 1 can come only from the
    // missing pairing.
    MOLP_AGGRESSOR_CAP_INFO stranger = cap;
    stranger.gid = route->get_gid_by_name("V3_X0_Y1_I0");
    EXPECT_FLOAT_EQ(xtalk->get_scale_factor_for_aggressor(die, victim, info, stranger, MOLP_XTALK_MAX), 1.0f);

    // A kind without rules has no aggressors.
    const MOLP_GID clock = *route->gids(318).begin();
    EXPECT_TRUE(xtalk->get_aggressor_info_vector(clock).empty());
    EXPECT_TRUE(xtalk->get_victim_cap_info(clock).get_aggressors().empty());

    const MOLP_DIE_INFO* mds20 = molp_xtalk_die("MDS20");
    EXPECT_TRUE(mds20->get_crosstalk_info()->has_data());
    EXPECT_FALSE(mds20->get_crosstalk_info()->get_aggressor_info_vector(
                                                mds20->get_route_info()->get_gid_by_name("H16_X0_Y0_I0")).empty());
}

TEST(MolpCrosstalk, FaultsNameTheFileAndLine)
{
    const std::string base = R"({"format": 1, "part": "KVS10", "victims": [
 {"element": 278, "cap_per_tile": 4,
  "aggressors": [{"element": 278, "coupling_per_tile": 0.5, "max_factor": 1.1, "min_factor": 1.05}]}]})";
    struct CASE {
        std::string from, to;
        int line;
        const char* reason;
    };
    // Replacements add no line break. The last case includes the start of cap_per_tile in its
    // search text to hit the victim's element rather than the aggressor's; 70000 does not fit the
    // 16-bit element code.
    const CASE cases[] = {
        {"\"max_factor\": 1.1", "\"max_factor\": 0.9", 3, "a value from"},
        {"\"cap_per_tile\": 4", "\"cap_per_tile\": 0", 2, "a value from"},
        {"\"aggressors\": [{", "\"aggressors\": [{\"element\": 278, \"coupling_per_tile\": 1, \"max_factor\": 1, \"min_factor\": 1}, {", 3,
         "appears twice"},
        {"\"min_factor\": 1.05}", "\"min_factor\": 1.05, \"arc\": 3}", 3, "arc"},
        {"\"element\": 278, \"cap", "\"element\": 70000, \"cap", 2, "element"},
    };
    for (const CASE& c : cases) {
        std::string text = base;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, c.from.size(), c.to);
        try {
            // read_rules has to throw for each edited text; the line after it runs only if the
            // fault was accepted.
            MOLP_CROSSTALK_INFO::read_rules(DEV_JSON_DOCUMENT::parse_text(text, "broken.xtalk.json"));
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            EXPECT_EQ(error.line(), c.line) << c.reason << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }

    MOLP_DIE_INFO die("KVS10");
    // The capture must exist before the load, so that the one message about the unreadable file
    // lands in it.
    MSG_CAPTURE capture;
    EXPECT_FALSE(die.get_crosstalk_info()->load_data_from_yem(&die, "/nonexistent/x.xtalk.json"));
    EXPECT_FALSE(die.get_crosstalk_info()->has_data());
    ASSERT_EQ(capture.messages.size(), 1u);
}

} // namespace
