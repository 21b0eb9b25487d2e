// The generation-6 module's factory and device model on the example parts.
#include "kfm_msg/msg_test_support.h"
#include "periph_bosk/bosk.h"
#include "pex_gen6_generated_part.h"
#include "pex_gen6_test_world.h"
#include "vlg_molp/molp_place_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

const char* const PEX_GEN6_PARTS[] = {"KVS10", "MDS20"};

} // namespace

TEST(PexGen6, RegisteredForTheGeneration6Families)
{
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_MIRADONTEA, DEV_FAMILY_KORVELA, DEV_FAMILY_KORVEL, DEV_FAMILY_MIRADONTE}) {
        const std::vector<std::string> names = BOSK::get_factory_names(family);
        EXPECT_EQ(std::count(names.begin(), names.end(), "PEX_GEN6"), 1) << family;
    }
    EXPECT_TRUE(BOSK::get_factory_names(DEV_FAMILY_LORMA).empty());
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.make();
    EXPECT_EQ(m.module_name(), "PEX_GEN6");
    EXPECT_TRUE(m.is_required());  // the part has I/O elements
}

// Every bank sits under the one VCCPD group and exactly one VCCIO group;
// each pad has a single-ended cluster named after it, and the positive pad
// of each pair a differential one; the VCCPD count is the pads per two
// banks.
TEST(PexGen6, DeviceModelOnTheExampleParts)
{
    for (const char* part : PEX_GEN6_PARTS) {
        SCOPED_TRACE(part);
        PEX_GEN6_TEST_WORLD w(part);
        PEX_GEN6& m = w.build();
        const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
        ASSERT_EQ(m.get_io_bank_locations().size(), static_cast<size_t>(pads->get_number_of_io_banks()));
        ASSERT_EQ(m.get_vccpd_group_locs().size(), 1u);
        for (ZUD_LOCATION* bank : m.get_io_bank_locations()) {
            std::vector<ZUD_LOCATION*> groups;
            bank->get_ancestors_with_type(groups, m.VCCIO_GROUP);
            EXPECT_EQ(groups.size(), 1u) << bank->name();
            EXPECT_EQ(bank->ancestor(m.VCCPD_GROUP), m.get_vccpd_group_locs().front());
            EXPECT_TRUE(bank->has_resource(m.IO_BANK_IP)) << bank->name();
        }
        std::set<std::string> se, diff;
        for (ZUD_LOCATION* c : w.device.get_locations(m.IO_CLUSTER)) {
            if (c->has_resource(m.UIB_MSTACK)) continue;  // the UIB's memory stacks are no pads
            if (c->has_resource(m.SE_IO)) se.insert(c->name());
            else diff.insert(c->name());
        }
        for (unsigned i = 0; i < pads->get_number_of_pads(); ++i)
            EXPECT_EQ(se.count(pads->get_pad(i)->get_name()), 1u) << pads->get_pad(i)->get_name();
        EXPECT_FALSE(diff.empty());
        for (const std::string& name : diff)
            EXPECT_TRUE(name.ends_with("~DIFF") || name.ends_with("~PSEUDO_DIFF")) << name;
        const ZUD_LOCATION* vccpd = m.get_vccpd_group_locs().front();
        const ZUD_RESOURCE* r = vccpd->resource(m.VCCPD);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->capacity(), static_cast<int>(vccpd->descendants(m.IO_PAD).size() /
                                                  (2 * m.get_io_bank_locations().size())));
    }
}

namespace {

DEV_DATA* pex_gen6_pin(unsigned pin)
{
    return const_cast<DEV_DATA*>(YUST_UTILITY::get_current_device()->get_pkg_info()->get_pin_data(pin));
}

// The module with its base's bank list in reach.
class PEX_GEN6_PROBE : public PEX_GEN6 {
public:
    using PEX_BASE::m_io_bank_locations;
};

} // namespace

// Cluster names and kinds on KVS10: a pad without a name is named by its
// index; a positive pad that can only do pseudo-differential output gets a
// "~PSEUDO_DIFF" cluster with that resource alone; an ordinary pair a
// "~DIFF" one over both pads and the negative output buffer.
TEST(PexGen6, ClusterNamesAndDifferentialKinds)
{
    PEX_GEN6_TEST_WORLD w;
    DEV_PAD* pad0 = PEX_GEN6_TEST_WORLD::edit_pad(0);
    pad0->set_string_data(DEV_PAD_STRING_NAME, "");
    pad0->set_bool_data(DEV_PAD_BOOL_SPLIT_LVDS_INPUT, false);
    pad0->set_bool_data(DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT, false);
    PEX_GEN6& m = w.build();

    ZUD_LOCATION* se = w.location("UNNAMED_IO_CLUSTER_0");
    ASSERT_NE(se, nullptr);
    EXPECT_TRUE(se->has_resource(m.SE_IO));
    EXPECT_TRUE(se->has_resource(m.BONDED_IO_PAD));  // through the summary over its pad
    ZUD_LOCATION* pseudo = w.location("UNNAMED_IO_CLUSTER_0~PSEUDO_DIFF");
    ASSERT_NE(pseudo, nullptr);
    EXPECT_TRUE(pseudo->has_resource(m.PSEUDO_DIFF_IO_OUT));
    EXPECT_FALSE(pseudo->has_resource(m.DIFF_IO_IN));
    EXPECT_FALSE(pseudo->has_resource(m.DIFF_IO_OUT));
    EXPECT_EQ(m.get_pad_to_io_loc_map().at(0), pseudo);

    ZUD_LOCATION* diff = w.location("IO_2A_2~DIFF");
    ASSERT_NE(diff, nullptr);
    EXPECT_TRUE(diff->has_resource(m.DIFF_IO_IN) && diff->has_resource(m.DIFF_IO_OUT));
    std::vector<ZUD_LOCATION*> pads = diff->descendants(m.IO_PAD);
    ASSERT_EQ(pads.size(), 2u);
    EXPECT_FALSE(pads[0]->has_resource(m.NEGATIVE_PAD));
    EXPECT_TRUE(pads[1]->has_resource(m.NEGATIVE_PAD));
    EXPECT_EQ(pads[1]->parent(m.IO_CLUSTER), w.location("IO_2A_3"));
    std::vector<ZUD_LOCATION*> obufs = diff->descendants(m.IO_OUTPUT_BUFFER);
    ASSERT_EQ(obufs.size(), 2u);
    EXPECT_EQ(std::count_if(obufs.begin(), obufs.end(), [&](auto* o) { return o->has_resource(m.POSITIVE_OBUF); }), 1);
    EXPECT_EQ(std::count_if(obufs.begin(), obufs.end(), [&](auto* o) { return o->has_resource(m.NEGATIVE_OBUF); }), 1);
    EXPECT_EQ(w.location("IO_2A_3~DIFF"), nullptr);  // a negative pad leads no pair
    EXPECT_EQ(w.location("IO_3B_0~DIFF"), nullptr);  // 3V pads state no positive-pad fact
}

// Broken device data stops the build with the failed condition.
TEST(PexGen6, InconsistentDeviceDataStopsTheBuild)
{
    struct CASE {
        const char* what;
        void (*edit)();
        const char* error_start;
    };
    const CASE cases[] = {
        {"two positive pads name one negative pad",
         [] { PEX_GEN6_TEST_WORLD::edit_pad(2)->set_int_data(DEV_PAD_INT_DIFF_PARTNER_PAD_ID, 1); },
         "Error: trying to make IO_PAD"},
        {"a bank meets two top-level blocks",
         [] { PEX_GEN6_TEST_WORLD::edit_pad(0)->set_int_data(DEV_PAD_INT_IO_BANK_ID, 1); }, "Inconsistent bank info"},
        {"a VREF pad", [] { PEX_GEN6_TEST_WORLD::edit_pad(5)->set_bool_data(DEV_PAD_BOOL_VREF, true); },
         "Miradonte does not have any VREF pads."},
        {"a supply pin names a bank of another group",
         [] {
             const DEV_PKG_INFO* pkg = YUST_UTILITY::get_current_device()->get_pkg_info();
             for (unsigned p = 0; p < pkg->get_number_of_pins(); ++p)
                 if (pkg->get_pin_string_data(p, DEV_PIN_STRING_TYPE_NAME) == "VCCIO2B")
                     pex_gen6_pin(p)->set_vec_int_data(DEV_PIN_VEC_INT_IO_BANK_IDS, {0});
         },
         "!io_bank_loc->has_ancestor(VCCIO_GROUP)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        PEX_GEN6_TEST_WORLD w;
        c.edit();
        PEX_GEN6& m = w.make();
        const std::string error = internal_error_of([&] { m.create_device(); });
        EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
}

// With pex_disable_3v_ios the pads of the 3V bank are not offered as bonded.
TEST(PexGen6, Disabled3vIosOfferNoBondedPads)
{
    for (bool disabled : {false, true}) {
        PEX_GEN6_TEST_WORLD w;
        if (disabled) cfg_set_on("pex_disable_3v_ios");
        PEX_GEN6& m = w.build();
        ZUD_LOCATION* bank_3b = w.location("3B", "IO_BANK");
        ASSERT_NE(bank_3b, nullptr);
        EXPECT_TRUE(bank_3b->has_resource(m.IO_BANK_TYPE_3V));
        for (ZUD_LOCATION* pad : bank_3b->descendants(m.IO_PAD)) EXPECT_EQ(pad->has_resource(m.BONDED_IO_PAD), !disabled);
        // Bank 3C, behind the AIB, is of a kind without a bank type: the
        // switch leaves its 3V pads bonded.
        ZUD_LOCATION* bank_3c = w.location("3C", "IO_BANK");
        ASSERT_NE(bank_3c, nullptr);
        for (ZUD_SYMBOL type : {m.IO_BANK_TYPE_3V, m.IO_BANK_TYPE_LVDS, m.IO_BANK_TYPE_HSSI})
            EXPECT_FALSE(bank_3c->has_resource(type));
        ASSERT_GE(bank_3c->payload(), 0);
        EXPECT_EQ(w.die->get_place_info()->get_place_block(static_cast<MOLP_GID>(bank_3c->payload()))->get_element_enum(),
                  2018u);
        for (ZUD_LOCATION* pad : bank_3c->descendants(m.IO_PAD))
            EXPECT_EQ(pad->has_resource(m.BONDED_IO_PAD), pad->parent(m.IO_CLUSTER)->name() != "IO_3C_3") << pad->name();
        EXPECT_TRUE(m.has_aib_3vio());
        for (ZUD_LOCATION* pad : w.location("2A", "IO_BANK")->descendants(m.IO_PAD))
        {
            std::vector<ZUD_LOCATION*> stacks;  // the UIB's memory stacks are no pads
            pad->get_ancestors_with_resource(stacks, m.UIB_MSTACK);
            EXPECT_EQ(pad->has_resource(m.BONDED_IO_PAD), stacks.empty()) << pad->name();
        }
    }
}

// Supply groups: supply pins of one type name make one group (MDS20's 4A
// and 4B); without supply pins each bank gets a group of its own; banks
// without a VREF pin are in no VREF group, and without VREF pins no
// cluster offers VREF or VREF modes.
TEST(PexGen6, SupplyGroups)
{
    {
        PEX_GEN6_TEST_WORLD w("MDS20");
        PEX_GEN6& m = w.build();
        EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(m.get_vccio_group_locs()),
                  (std::vector<std::string>{"VCCIO1A", "VCCIO1B", "VCCIO4AB", "VCCIOHPS", "VCCIO9A", "VCCIO_1C_FAKE"}));
        EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(m.get_vccio_group_locs()[2]->descendants(m.IO_BANK)),
                  (std::vector<std::string>{"4A", "4B"}));
        ASSERT_EQ(m.get_vref_group_locs().size(), 3u);
        const ZUD_RESOURCE* vccio = m.get_vccio_group_locs()[2]->resource(m.VCCIO);
        ASSERT_NE(vccio, nullptr);
        for (ZUD_LOCATION* c : m.get_vccio_group_locs()[2]->descendants(m.IO_CLUSTER)) {
            EXPECT_EQ(c->resource(m.VCCIO), vccio);  // one shared object
            EXPECT_TRUE(c->has_resource(m.IOSTD));
        }
        EXPECT_FALSE(w.location("HPS", "IO_BANK")->has_ancestor(m.VREF_GROUP));
    }
    {
        PEX_GEN6_TEST_WORLD w;
        const DEV_PKG_INFO* pkg = YUST_UTILITY::get_current_device()->get_pkg_info();
        for (unsigned p = 0; p < pkg->get_number_of_pins(); ++p) {
            pex_gen6_pin(p)->set_bool_data(DEV_PIN_BOOL_IS_VCCIO, false);
            pex_gen6_pin(p)->set_bool_data(DEV_PIN_BOOL_IS_VREF, false);
        }
        PEX_GEN6& m = w.build();
        std::vector<std::string> expected;
        for (ZUD_LOCATION* bank : m.get_io_bank_locations()) expected.push_back("VCCIO_" + bank->name() + "_FAKE");
        EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(m.get_vccio_group_locs()), expected);
        EXPECT_TRUE(m.get_vref_group_locs().empty());
        for (ZUD_LOCATION* c : w.device.get_locations(m.IO_CLUSTER)) {
            EXPECT_FALSE(c->has_resource(m.VREF)) << c->name();
            EXPECT_FALSE(c->has_resource(m.VREF_MODE)) << c->name();
        }
    }
}

// Each build with pex_dump on writes the resource dump, not only the
// first of the process.
TEST(PexGen6, EveryBuildWritesTheVoltageDump)
{
    PEX_TEST_FOLDER folder;
    for (int build = 0; build < 2; ++build) {
        PEX_GEN6_TEST_WORLD w;
        cfg_set_on("pex_dump");
        std::filesystem::remove("pex_bank_voltages.txt");
        w.build();
        std::ifstream in("pex_bank_voltages.txt");
        std::string first;
        ASSERT_TRUE(std::getline(in, first)) << build;
        EXPECT_EQ(first, "\tadding vccpd_rsc(4) to vccpd_group VCCPD_GROUP_0");
    }
}

// Function options: the clusters of a bank whose output buffers reach no
// lane share one "GPIO" option; transceiver banks get none; banks without
// a global id are told apart by name.
TEST(PexGen6, IoFunctionOptions)
{
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.build();
    std::vector<ZUD_LOCATION*> clusters = w.location("2A", "IO_BANK")->descendants(m.IO_CLUSTER);
    // The UIB's memory stacks, added after the options, have none.
    std::erase_if(clusters, [&m](const ZUD_LOCATION* c) { return c->has_resource(m.UIB_MSTACK); });
    ASSERT_FALSE(clusters.empty());
    const ZUD_RESOURCE* option = clusters.front()->resource(m.IO_FUNCTION);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->values(), std::vector<ZUD_VAL>{ZUD_VAL(m.GPIO)});
    for (ZUD_LOCATION* c : clusters) EXPECT_EQ(c->resource(m.IO_FUNCTION), option);
    for (ZUD_LOCATION* c : w.location("1C", "IO_BANK")->descendants(m.IO_CLUSTER))
        EXPECT_FALSE(c->has_resource(m.IO_FUNCTION));

    struct CASE {
        const char* bank;
        bool loan;
        const char* error;
        bool option;
    };
    const CASE cases[] = {{"CSS", false, "", false}, {"HPS", false, "", true}, {"SDM_U1", false, "", false},
                          {"SDM_U1", true, "", true}, {"SDMX", false, "Unexpected bank SDMX", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.bank) + (c.loan ? " loan" : ""));
        PEX_GEN6_TEST_WORLD v;
        if (c.loan) cfg_set_on("use_sdm_io_as_loanio");
        PEX_GEN6_PROBE probe;
        probe.set_framework_data(v.data);
        probe.set_device(&v.device);
        ZUD_LOCATION* bank = probe.create_location(probe.IO_BANK, c.bank);
        ZUD_LOCATION* cluster = probe.create_location(probe.IO_CLUSTER, std::string(c.bank) + "_io");
        bank->add_child(cluster);
        cluster->add_resource(ZUD_RESOURCE::create_constant(std::string(c.bank) == "HPS" ? probe.HPS_IO : probe.GPIO,
                                                            ZUD_VAL(), 1),
                              true);
        probe.m_io_bank_locations = {bank};
        EXPECT_EQ(internal_error_of([&] { probe.add_io_function_options(); }), c.error);
        const ZUD_RESOURCE* r = cluster->resource(probe.IO_FUNCTION);
        EXPECT_EQ(r != nullptr, c.option);
        if (r != nullptr) {
            EXPECT_EQ(r->values(), std::vector<ZUD_VAL>{ZUD_VAL(std::string(c.bank) == "HPS" ? probe.HPS_IO : probe.GPIO)});
        }
    }
}

// On a generated part of 4 banks and 192 pads the VCCPD group offers 24
// units; every bank has its own VCCIO and VREF group.
TEST(PexGen6, GeneratedPartSupplyCounts)
{
    PEX_GEN6_TEST_WORLD w;
    MOLP_DIE_INFO* die = nullptr;
    try {
        die = pex_gen6_generated_part(24, 12);
    } catch (...) {
        for (const MSG_RECORD& r : w.capture.messages) ADD_FAILURE() << r.text;
        throw;
    }
    const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
    w.data.die_info = die;
    w.data.dev_die_info = dev->get_die_info();
    w.data.basic_info = dev->get_basic_info();
    w.data.pad_info = dev->get_pad_info();
    PEX_GEN6& m = w.build();
    ASSERT_EQ(m.get_io_bank_locations().size(), 4u);
    const ZUD_LOCATION* vccpd = m.get_vccpd_group_locs().front();
    EXPECT_EQ(vccpd->descendants(m.IO_PAD).size(), 192u);
    EXPECT_EQ(vccpd->resource(m.VCCPD)->capacity(), 24);
    EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(m.get_vccio_group_locs()),
              (std::vector<std::string>{"VCCIOB0", "VCCIOB1", "VCCIOB2", "VCCIOB3"}));
    EXPECT_EQ(m.get_vref_group_locs().size(), 4u);
    EXPECT_EQ(m.get_vccio_group_locs()[1]->resource(m.VCCIO)->capacity(), 48);
    EXPECT_EQ(w.device.get_locations(m.IO_CLUSTER).size(), 192u + 96u);
    m.cleanup_device();
    EXPECT_TRUE(m.get_io_bank_locations().empty());
    w.module.reset();
}

namespace {

// Lanes for bank 2A of KVS10, whose place graph has none: the clusters of
// four pads (two pad numbers) share a lane.
class PEX_GEN6_LANE_PROBE : public PEX_GEN6 {
public:
    long long find_lane_of_cluster(ZUD_LOCATION* cluster, bool require_obuf) override
    {
        const ZUD_LOCATION* bank = cluster->ancestor(IO_BANK);
        if (bank == nullptr || bank->name() != "2A") return PEX_GEN6::find_lane_of_cluster(cluster, require_obuf);
        return 1000 + get_pad_of_location(cluster)->get_int_data(DEV_PAD_INT_IO_DECODER_NUMBER) / 2;
    }
    std::vector<unsigned> get_lane_blocks(unsigned) const override { return {1000, 1001, 1002}; }
};

} // namespace

// The clusters a lane drives share one "IO_FUNCTION" option (with both
// functions when any of them offers each) and one "VREF_MODE" option of 54
// values and count 12.
TEST(PexGen6, LaneOptions)
{
    PEX_GEN6_TEST_WORLD w;
    for (unsigned p = 0; p < 8; ++p) PEX_GEN6_TEST_WORLD::edit_pad(p)->set_bool_data(DEV_PAD_BOOL_GPIO, true);
    PEX_GEN6_TEST_WORLD::edit_pad(4)->set_bool_data(DEV_PAD_BOOL_HPS, true);
    PEX_GEN6_LANE_PROBE m;
    m.set_framework_data(w.data);
    m.set_device(&w.device);
    ASSERT_TRUE(m.create_device());

    std::map<long long, std::vector<ZUD_LOCATION*>> lanes;
    for (ZUD_LOCATION* c : w.location("2A", "IO_BANK")->descendants(m.IO_CLUSTER))
        if (!c->has_resource(m.UIB_MSTACK)) lanes[m.find_lane_of_cluster(c, true)].push_back(c);
    ASSERT_EQ(lanes.size(), 2u);
    const ZUD_RESOURCE* modes[2] = {};
    int i = 0;
    for (const auto& [lane, clusters] : lanes) {
        SCOPED_TRACE(lane);
        const ZUD_RESOURCE* function = clusters.front()->resource(m.IO_FUNCTION);
        const ZUD_RESOURCE* mode = clusters.front()->resource(m.VREF_MODE);
        ASSERT_TRUE(function != nullptr && mode != nullptr);
        for (ZUD_LOCATION* c : clusters) {
            EXPECT_EQ(c->resource(m.IO_FUNCTION), function);
            EXPECT_EQ(c->resource(m.VREF_MODE), mode);
        }
        const std::vector<ZUD_VAL> expected =
            lane == 1001 ? std::vector<ZUD_VAL>{ZUD_VAL(m.GPIO), ZUD_VAL(m.HPS_IO)} : std::vector<ZUD_VAL>{ZUD_VAL(m.GPIO)};
        EXPECT_EQ(function->values(), expected);
        ASSERT_EQ(mode->values().size(), 54u);
        EXPECT_EQ(mode->values()[2], ZUD_VAL(m.VREF_CALIBRATED_SSTL));
        EXPECT_EQ(mode->values()[53], ZUD_VAL(50));
        EXPECT_EQ(mode->capacity(), 12);
        modes[i++] = mode;
    }
    EXPECT_NE(modes[0], modes[1]);
}

// A lane whose clusters offer neither function stops the build.
TEST(PexGen6, LaneWithoutFunctionStopsTheBuild)
{
    PEX_GEN6_TEST_WORLD w;
    for (unsigned p = 0; p < 8; ++p) PEX_GEN6_TEST_WORLD::edit_pad(p)->set_bool_data(DEV_PAD_BOOL_GPIO, false);
    PEX_GEN6_LANE_PROBE m;
    m.set_framework_data(w.data);
    m.set_device(&w.device);
    EXPECT_EQ(internal_error_of([&] { m.create_device(); }), "!functions.empty()");
}
