/*
 * Checks how timing family information picks its timing model and answers questions about routing
 * elements. Expected values are compared with the device, die and model data that the shared
 * fixture has loaded, so the tests need a current device with route data. Model choice, tile
 * speeds and waveforms are tested in turn, each on objects built from the same chip and a named
 * model. Loaded models and switches are state outside those objects, so tests that change them put
 * them back or rely on the teardown.
 */
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// All bits set, the unsigned form of gid -1. It serves both as the search's answer for nothing
// found and as the invalid gid passed to the lookups on purpose.
constexpr unsigned int NO_GID = ~0u;

} // namespace

class DaxFamilyInfoManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The member f is constructed before this runs, so the device should be there by now. A
        // failed assertion here keeps the test body from running on missing data.
        ASSERT_NE(YUST_UTILITY::get_current_device(), nullptr);
        m_part = YUST_UTILITY::get_current_device()->get_part_name();
        m_corner = YUST_UTILITY::get_loaded_timing_model_enum(DAT_SLOW_MODEL);
        MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
        // Route data is loaded only if it is not there yet; route_gid_of_index() and the tile
        // lookup read it.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    }
    // The part's model file is read again by the next test.
    void TearDown() override { biq_reset_for_test(); }

    // A routing gid whose route element has this index, of an element other
    // than 43 that the device describes.
    unsigned int route_gid_of_index(const DAX_FAMILY_INFO_MANAGER& info, int index) const
    {
        // Scans the route nodes from 0 upwards, turns each node number into a global id and
        // returns the first that fits. Elements that are null or have no description on the device
        // are passed over.
        const MOLP_ROUTE_INFO* route = info.get_molp_route_info();
        for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
            const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
            const MOLP_ROUTE_ELEMENT* element = route->get_route_element(gid);
            if (element != nullptr && element->get_index() == index && element->get_element_enum() != 43 &&
                YUST_UTILITY::get_current_device()->get_die_info()->get_element_desc(gid) != nullptr)
                return gid;
        }
        // Callers must compare with NO_GID before using the result.
        return NO_GID;
    }

    int info_tile(unsigned int gid) const
    {
        return YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_tile_id(gid);
    }

    DAX_FIXTURE f;
    std::string m_part;
    DEV_TIMING_MODEL_ENUM m_corner = DEV_TIMING_MODEL_INVALID;
};

TEST_F(DaxFamilyInfoManager, TheDevicesOwnSpeedGradeUsesTheModelOfGradeZero)
{
    const DAX_FAMILY_INFO_MANAGER info(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(DAT_SLOW_MODEL));
    const DEV_SPEED_ENUM own = YUST_UTILITY::get_speed_enum_for_model(DAT_SLOW_MODEL);
    ASSERT_EQ(own, info.get_basic_info()->get_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE));
    // If the device's own grade were 0, finding the model of grade 0 would not show that the own
    // grade is mapped to it.
    ASSERT_NE(own, 0);
    EXPECT_EQ(info.get_biq_root(), biq_find_model(m_part, DAT_SLOW_MODEL, m_corner, 0));
    EXPECT_NE(info.get_molp_route_info(), nullptr);

    // Another speed grade (the part's model file describes grade 3 too) is
    // loaded and its own model used.
    const DEV_SPEED_ENUM other = DEV_SPEED_ENUM(3);
    ASSERT_NE(own, other);
    // The model is chosen at construction, so the change shows in an object built after this load
    // and not in info.
    ASSERT_TRUE(YUST_UTILITY::load_timing_info_for_model(DAT_SLOW_MODEL, m_corner, other));
    ASSERT_NE(biq_find_model(m_part, DAT_SLOW_MODEL, m_corner, other), nullptr);
    EXPECT_EQ(DAX_FAMILY_INFO_MANAGER(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(DAT_SLOW_MODEL)).get_biq_root(),
              biq_find_model(m_part, DAT_SLOW_MODEL, m_corner, other));
    // Makes the own grade current again, so that the next construction looks for the model of
    // grade 0.
    ASSERT_TRUE(YUST_UTILITY::load_timing_info_for_model(DAT_SLOW_MODEL, m_corner, own));

    // Empties the slot of grade 0, which leaves the constructor without a model: it reports
    // message 18293 and raises the internal error. The teardown clears the installed entry.
    biq_install_model(m_part, DAT_SLOW_MODEL, m_corner, 0, nullptr);
    EXPECT_EQ(internal_error_of([&] { DAX_FAMILY_INFO_MANAGER(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(DAT_SLOW_MODEL)); }),
              "Unknown timing model");
    EXPECT_TRUE(f.capture.has_message(18293));
}

TEST_F(DaxFamilyInfoManager, TileSettingsAndBodyBiasSpeeds)
{
    const struct {
        KRB_PWR_TILE_SETTING_ENUM setting;
        BIQ_NODE_ENUM kind;
    } cases[] = {{KRB_PWR_TILE_SETTING_HIGH_SPEED, 161},
                 {KRB_PWR_TILE_SETTING_MEDIUM, 162},
                 {KRB_PWR_TILE_SETTING_LOW_POWER, 163},
                 {KRB_PWR_TILE_SETTING_INVALID, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DAX_FAMILY_INFO_MANAGER::convert_tile_setting_to_biq_node_enum(c.setting), c.kind) << c.setting;
    // An undefined setting such as 3 is an error, unlike the invalid setting, which has its own
    // result of 0.
    EXPECT_EQ(internal_error_of([] {
                  DAX_FAMILY_INFO_MANAGER::convert_tile_setting_to_biq_node_enum(static_cast<KRB_PWR_TILE_SETTING_ENUM>(3));
              }),
              "Unexpected tile setting");

    // Both objects share chip and model and differ in family number alone, so the different speeds
    // below come from the family.
    const DAX_FAMILY_INFO_MANAGER other(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(DAT_SLOW_MODEL));
    const DAX_FAMILY_INFO_MANAGER mz(static_cast<DEV_FAMILY_ENUM>(15), f.chip, f.model(DAT_SLOW_MODEL));
    const unsigned int gid = route_gid_of_index(other, 3);
    ASSERT_NE(gid, NO_GID);
    const int tile = info_tile(gid);
    ASSERT_GE(tile, 0);
    // Asks for tile + 1 entries because tile is used as an index: tile 5 needs six. The tile under
    // test then differs from the high speed given for the rest.
    f.chip->init_pwr_tile_setting_info_if_needed(tile + 1, KRB_PWR_TILE_SETTING_HIGH_SPEED)
        ->set_tile_setting(tile, KRB_PWR_TILE_SETTING_LOW_POWER);
    // Family 30 answers 161, the high speed kind, even for the gid whose tile was just set to low
    // power, and for arbitrary gids as well.
    for (const unsigned int g : {gid, 0u, 12345u}) EXPECT_EQ(other.get_vbb_speed_of_gid(g, ~0u), 161) << g;
    // Family 15 follows the tile: low power gives 163, whichever of the two second arguments is
    // passed.
    EXPECT_EQ(mz.get_vbb_speed_of_gid(gid, ~0u), 163);
    EXPECT_EQ(mz.get_vbb_speed_of_gid(gid, 0), 163);
    // With the switch on the answer returns to 161 although the tile is still set to low power.
    // The object was built earlier, so the reload reaches existing objects too.
    f.set("dax_disable_hslp_routing", "on");
    DAX_FAMILY_INFO_MANAGER::reload_switches();
    EXPECT_EQ(mz.get_vbb_speed_of_gid(gid, ~0u), 161);
    // The switches belong to the class and not to an object, so they would otherwise stay on for
    // later tests.
    f.set("dax_disable_hslp_routing", "off");
    DAX_FAMILY_INFO_MANAGER::reload_switches();
}

TEST_F(DaxFamilyInfoManager, ElementsEdgeRatesAndWaveforms)
{
    const DAX_FAMILY_INFO_MANAGER info(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(DAT_SLOW_MODEL));
    EXPECT_EQ(info.get_dev_elem_for_gid(NO_GID), DEV_ELEMENT_INVALID);
    // Different elements may share a kind: 557 and 648 both give 96, while 643 gives 97. An
    // element without a mapping is an error that prints its number.
    EXPECT_EQ(info.get_biq_node_enum_from_dev_element_enum(static_cast<DEV_ELEMENT_ENUM>(557)), 96);
    EXPECT_EQ(info.get_biq_node_enum_from_dev_element_enum(static_cast<DEV_ELEMENT_ENUM>(648)), 96);
    EXPECT_EQ(info.get_biq_node_enum_from_dev_element_enum(static_cast<DEV_ELEMENT_ENUM>(643)), 97);
    EXPECT_EQ(internal_error_of([&] { info.get_biq_node_enum_from_dev_element_enum(static_cast<DEV_ELEMENT_ENUM>(5)); }),
              "The DEV_ELEMENT, 5, is not supported.");

    // Gid -1 is the invalid element: the driver node of the root, ten points
    // from picoseconds and per-mille of the supply.
    VUNE_WAVEFORM waveform;
    info.get_waveform_points(NO_GID, -1, VUNE_TRANSITION_RISING, DEV_ELEMENT_INVALID, waveform);
    ASSERT_EQ(waveform.size(), 10u);
    EXPECT_EQ(waveform.get_transition(), VUNE_TRANSITION_RISING);
    // The model holds 35 picoseconds and 300 per mille for this point, which come out as 35e-12
    // and 0.3.
    EXPECT_FLOAT_EQ(waveform.get_point(3).first, 35e-12f) << "buffer kind 531 at a negative index";
    EXPECT_FLOAT_EQ(waveform.get_point(3).second, 0.3f);
    // A transition that is neither rising nor falling stops with the failed condition as its text.
    EXPECT_EQ(internal_error_of([&] { info.get_waveform_points(NO_GID, -1, VUNE_TRANSITION_NONE, DEV_ELEMENT_INVALID, waveform); }),
              "transition == VUNE_TRANSITION_FALLING");

    // Route elements of odd index drive with buffer kind 527, even with 526.
    for (const int index : {3, 4}) {
        const unsigned int gid = route_gid_of_index(info, index);
        ASSERT_NE(gid, NO_GID) << index;
        info.get_waveform_points(gid, 0, VUNE_TRANSITION_FALLING, DEV_ELEMENT_INVALID, waveform);
        // The second point tells the two buffer kinds apart: 11 picoseconds at index 3 and 10 at
        // index 4. The edge rate below is 45 for both.
        EXPECT_FLOAT_EQ(waveform.get_point(1).first, (index == 3 ? 11 : 10) * 1e-12f) << index;
        EXPECT_EQ(info.get_fanout_independent_edge_rate(gid, VUNE_TRANSITION_FALLING, DEV_ELEMENT_INVALID), 45);
    }
    // Needs no check of its own, because the loop above has already asserted that index 3 is
    // found.
    const unsigned int gid = route_gid_of_index(info, 3);
    // A falling waveform falls and a rising one rises, at the root's driver
    // and at a route element, in every model of the part.
    for (const dat_timing_models kind : {DAT_SLOW_MODEL, DAT_FAST_MODEL}) {
        const DAX_FAMILY_INFO_MANAGER model_info(static_cast<DEV_FAMILY_ENUM>(30), f.chip, f.model(kind));
        for (const unsigned int g : {NO_GID, gid})
            for (const VUNE_TRANSITION t : {VUNE_TRANSITION_RISING, VUNE_TRANSITION_FALLING}) {
                // The invalid gid goes with index -1 and the real route element with index 0, as
                // in the calls above.
                model_info.get_waveform_points(g, g == NO_GID ? -1 : 0, t, DEV_ELEMENT_INVALID, waveform);
                const float first = waveform.get_point(0).second;
                const float last = waveform.get_point(9).second;
                // One comparison covers both directions: a falling waveform must start higher than
                // it ends, and for a rising one that must be false. Point 9 is the last of the
                // ten.
                EXPECT_EQ(t == VUNE_TRANSITION_FALLING, first > last) << m_part << " model " << kind << " gid " << g;
            }
    }
    // An index that the model has no times for is an error naming the route element, shown here
    // with index 7.
    EXPECT_EQ(internal_error_of([&] { info.get_waveform_points(gid, 7, VUNE_TRANSITION_RISING, DEV_ELEMENT_INVALID, waveform); }),
              "Invalid time for " + info.get_molp_route_info()->get_name(gid));
}
