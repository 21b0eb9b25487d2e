/*
 * Checks that the factory takes its process-model class, device number and I/O pitch from
 * whichever part is current. Each step makes a part current and then queries the factory, so a
 * query placed before its zeb_make_current would answer for the preceding part. Failures are
 * compared as message text obtained through zeb_internal_error_of.
 */
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_miradonte_process_model.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "zeb_test_support.h"

#include <memory>

TEST_F(ZebTest, FamilyChoosesTheProcessModelClass)
{
    struct CASE {
        const char* family;
        int family_code;
        bool korvel;
    } cases[] = {{"KORVELA", 25, true}, {"KORVEL", 45, true}, {"MIRADONTEA", 15, false}, {"MIRADONTE", 47, false}};
    int number = 9000;
    for (const CASE& c : cases) {
        // Incremented before use, so the four parts get distinct numbers, 9001 to 9004.
        ++number;
        zeb_make_current(zeb_register_part(std::string("P") + c.family, number, c.family, number, {}));
        EXPECT_EQ(ZEB_FACTORY::get_effective_family(), c.family_code);
        // The source is a Korvel model even in the Miradonte rows, so a copy that merely kept its
        // source's class would fail there.
        const ZEB_KORVEL_PROCESS_MODEL source(ZEB_PROCESS_SS, ZEB_VOLTAGE_850MV, ZEB_TEMPERATURE_0C, ZEB_CORNER_FAST);
        // The deleter's type selects the destroy overload for process models; the factory's
        // objects go back through the factory.
        std::unique_ptr<ZEB_PROCESS_MODEL, void (*)(const ZEB_PROCESS_MODEL*)> copy(
            ZEB_FACTORY::allocate_process_model(&source), &ZEB_FACTORY::destroy);
        std::unique_ptr<ZEB_PROCESS_MODEL, void (*)(const ZEB_PROCESS_MODEL*)> made(
            ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_SS, ZEB_VOLTAGE_850MV, ZEB_TEMPERATURE_0C,
                                                ZEB_CORNER_FAST),
            &ZEB_FACTORY::destroy);
        for (const ZEB_PROCESS_MODEL* m : {copy.get(), made.get()}) {
            EXPECT_EQ(dynamic_cast<const ZEB_KORVEL_PROCESS_MODEL*>(m) != nullptr, c.korvel) << c.family;
            EXPECT_EQ(dynamic_cast<const ZEB_MIRADONTE_PROCESS_MODEL*>(m) != nullptr, !c.korvel) << c.family;
            // In the Miradonte rows this compares objects of two different classes, so equality
            // must rest on the model's values and not on its class.
            EXPECT_TRUE(*m == source);
        }
    }
    // The cast names the overload, which a bare nullptr would not; destroying null must be
    // harmless.
    ZEB_FACTORY::destroy(static_cast<const ZEB_PROCESS_MODEL*>(nullptr));

    zeb_make_current(zeb_register_part("PRMQ", 9100, "RMQ", 9100, {}));
    MSG_CAPTURE capture;
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_FACTORY::allocate_process_model(DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_0C,
                                                                             static_cast<DEV_SPEED_ENUM>(1)); }),
              "Family unsupported by ZEB_FACTORY");
    // ASSERT rather than EXPECT, because indexing an empty vector below would be undefined.
    ASSERT_EQ(capture.debug_lines.size(), 1u);
    // The message quotes the family, RMQ, and not the part name, PRMQ.
    EXPECT_EQ(capture.debug_lines[0], "ZEB: ZEB_FACTORY::allocate_process_model unsupported for 'RMQ'");
    EXPECT_EQ(zeb_internal_error_of([] { zeb_allocate_process_model(DAT_INVALID_MODEL, DEV_TIMING_MODEL_INVALID,
                                                                    DEV_SPEED_INVALID); }),
              "Family unsupported by ZEB_FACTORY");
}

TEST_F(ZebTest, FactoryDeviceQueries)
{
    zeb_make_current("KVS10");
    EXPECT_EQ(ZEB_FACTORY::get_device(), 460);
    EXPECT_EQ(ZEB_FACTORY::get_pitch(), ZEB_PITCH_45UM);
    zeb_make_current("MDS20");
    // This part yields the invalid pitch quietly, whereas the unlisted pitch 60 below raises an
    // error.
    EXPECT_EQ(ZEB_FACTORY::get_pitch(), ZEB_PITCH_INVALID);
    zeb_make_current(zeb_register_variant("KVX435F39C1.json"));
    EXPECT_EQ(ZEB_FACTORY::get_device(), 435);

    struct CASE {
        int pitch;
        ZEB_PITCH_ENUM expected;
    } cases[] = {{31, ZEB_PITCH_31UM}, {99, ZEB_PITCH_99UM}};
    int number = 9200;
    for (const CASE& c : cases) {
        ++number;
        zeb_make_current(zeb_register_part("PITCH" + std::to_string(c.pitch), number, "KORVEL", number, {}, c.pitch));
        EXPECT_EQ(ZEB_FACTORY::get_pitch(), c.expected);
    }
    zeb_make_current(zeb_register_part("PITCH60", 9300, "KORVEL", 9300, {}, 60));
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_FACTORY::get_pitch(); }), "Unknown I/O pitch: 60");

    // The generic part is device 852 without asking the catalog.
    YUST_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(
        "GENERIC",
        std::make_unique<DEV_BASIC_INFO>(DEV_FAMILY_KORVEL, DEV_DEVICE_INVALID, DEV_PART_GENERIC),
        std::make_unique<DEV_PAD_INFO>(), std::make_unique<DEV_PKG_INFO>("")));
    EXPECT_EQ(ZEB_FACTORY::get_device(), 852);

    // With no current device, the query must stop with the failed condition as its message.
    YUST_UTILITY::reset_for_test();
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_FACTORY::get_device(); }), "current_device != nullptr");
}
