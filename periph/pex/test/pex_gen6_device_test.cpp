// The generation-6 module's factory and device model on the example parts.
#include "kfm_msg/msg_test_support.h"
#include "periph_bosk/bosk.h"
#include "pex_gen6_test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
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

