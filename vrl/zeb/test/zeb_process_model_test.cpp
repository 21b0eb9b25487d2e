/*
 * Checks how a process model is put together from process, voltage, temperature and corner, and
 * how the part and its speed grade pick those values. Some tests build Korvel and Miradonte models
 * directly and ask for strings, comparisons and conversions; others make a part current and let
 * ZEB_FACTORY choose family and values. The current part is shared state, so zeb_make_current has
 * to come before the allocation or query that depends on it. Chosen values are mostly compared
 * through get_yem_string, which shows all four at once, and refused input through the text of the
 * internal error. The last test writes models and values to archives and reads them back.
 */
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_miradonte_process_model.h"
#include "zeb_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>

namespace {

using MODEL = std::unique_ptr<ZEB_PROCESS_MODEL, void (*)(const ZEB_PROCESS_MODEL*)>;

// The returned owner frees through ZEB_FACTORY::destroy, so a test may drop the model unused.
// SPEED is a plain int so that the case tables can hold bare grade codes, including one the part
// does not support.
MODEL allocate(dat_timing_models kind, DEV_TIMING_MODEL_ENUM corner, int speed)
{
    return MODEL(ZEB_FACTORY::allocate_process_model(kind, corner, static_cast<DEV_SPEED_ENUM>(speed)),
                 &ZEB_FACTORY::destroy);
}

} // namespace

TEST(ZebProcessModel, StringsOfAModel)
{
    const ZEB_KORVEL_PROCESS_MODEL model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    EXPECT_EQ(model.get_yem_string(), "900mv_tt_85c_slow");
    // The two strings agree here because no micro-tnode process has been set.
    EXPECT_EQ(model.get_micro_tnodes_yem_string(), "900mv_tt_85c_slow");
    EXPECT_EQ(model.get_process_temperature_string(), "tt_85c");
    EXPECT_EQ(model.get_report_panel_string(), "Signal Integrity Metrics (Slow 900mv 85c Model)");
    EXPECT_EQ(model.get_report_panel_string_without_temperature(), "Slow Corner Signal Integrity Metrics");
    EXPECT_EQ(model.get_pitch(), ZEB_PITCH_INVALID);
    EXPECT_EQ(model.get_micro_tnodes_process(), ZEB_PROCESS_INVALID);

    // The nominal corner has a short form for the yem string but none for the report panel, where
    // asking for it is an internal error.
    const ZEB_MIRADONTE_PROCESS_MODEL nominal(ZEB_PROCESS_FF, ZEB_VOLTAGE_VID3, ZEB_TEMPERATURE_0C, ZEB_CORNER_NOMINAL);
    EXPECT_EQ(nominal.get_yem_string(), "VID3_ff_0c_nom");
    EXPECT_EQ(zeb_internal_error_of([&] { nominal.get_report_panel_string(); }), "Unknown timing corner: NOMINAL");
}

// Two equalities are told apart. operator== looks at the micro-tnode process and ignores the
// pitch; ZEB_PROCESS_MODEL_OPS::equal looks at the pitch and ignores the micro-tnode process. Each
// copy below changes one of these fields, so the two comparisons must give opposite answers for
// it.
TEST(ZebProcessModel, ComparisonAndHash)
{
    ZEB_KORVEL_PROCESS_MODEL a(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    a.set_pitch(ZEB_PITCH_31UM);
    EXPECT_EQ(ZEB_PROCESS_MODEL_OPS::hash(&a), 1057u);

    ZEB_KORVEL_PROCESS_MODEL other_tables(&a);
    other_tables.set_micro_tnodes_process(ZEB_PROCESS_FF);
    EXPECT_TRUE(ZEB_PROCESS_MODEL_OPS::equal(&a, &other_tables));
    EXPECT_FALSE(a == other_tables);

    ZEB_KORVEL_PROCESS_MODEL other_pitch(&a);
    other_pitch.set_pitch(ZEB_PITCH_45UM);
    EXPECT_TRUE(a == other_pitch);
    EXPECT_FALSE(ZEB_PROCESS_MODEL_OPS::equal(&a, &other_pitch));
    // 31 um sorts before 45 um, and the call operator gives the same order, so the class can serve
    // as a comparator object.
    EXPECT_TRUE(ZEB_PROCESS_MODEL_OPS::less(&a, &other_pitch));
    EXPECT_TRUE(ZEB_PROCESS_MODEL_OPS()(&a, &other_pitch));

    // An unset field takes part with all bits set.
    const ZEB_KORVEL_PROCESS_MODEL unset(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    // This model differs from the first one in its pitch alone, which was never set: -1 in the
    // upper 16 bits adds 0xFFFF0000 to the 1057 seen above.
    EXPECT_EQ(ZEB_PROCESS_MODEL_OPS::hash(&unset), 0xFFFF0000u + 1057u);

    // The Korvel model simulates VID3A as VID2, and the SoC, configuration
    // and 3VIO cells at its default voltage.
    ZEB_KORVEL_PROCESS_MODEL vid(ZEB_PROCESS_TT, ZEB_VOLTAGE_VID3A, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    EXPECT_EQ(vid.get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE), ZEB_VOLTAGE_VID2);
    EXPECT_EQ(vid.get_voltage(ZEB_MICRO_TNODES_IO_CONFIG), ZEB_VOLTAGE_900MV);
    // Miradonte makes no such replacement for this cell type: VID3A comes back as it was given.
    const ZEB_MIRADONTE_PROCESS_MODEL mvid(ZEB_PROCESS_TT, ZEB_VOLTAGE_VID3A, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    EXPECT_EQ(mvid.get_voltage(ZEB_MICRO_TNODES_IO_CONFIG), ZEB_VOLTAGE_VID3A);
}

TEST_F(ZebTest, KorvelModelFromTimingCornerAndSpeed)
{
    zeb_make_current("KVS10"); // family 45, device trait 38, extended grade
    // Speed selects the process. Leaving fast models and forced rows aside, codes 1 and 63 give
    // TT, 2, 3 and 12 give SS, 6 gives II and 55 gives FF. The corner supplies voltage and
    // temperature, with two changes on the way: 110C is modelled at 125C, and VID3A becomes VID2.
    struct CASE {
        dat_timing_models kind;
        DEV_TIMING_MODEL_ENUM corner;
        int speed;
        const char* forced;
        const char* yem;
    } cases[] = {
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 1, "", "900mv_tt_85c_slow"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_850MV_100C, 12, "", "850mv_ss_100c_slow"},
        {DAT_FASTEST_SLOW_MODEL, DEV_TIMING_MODEL_900MV_110C, 6, "", "900mv_ii_125c_slow"},
        {DAT_TYPICAL_MODEL, DEV_TIMING_MODEL_900MV_25C, 63, "", "900mv_tt_25c_nom"},
        // FF forces the fast corner, a fast corner forces FF.
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_0C, 55, "", "900mv_ff_0c_fast"},
        {DAT_FAST_MODEL, DEV_TIMING_MODEL_900MV_0C, 1, "", "900mv_ff_0c_fast"},
        // The forced process wins over the grade, but only written exactly.
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 12, "tt", "900mv_tt_85c_slow"},
        {DAT_FAST_MODEL, DEV_TIMING_MODEL_900MV_85C, 12, "tt", "900mv_ff_85c_fast"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 12, "TT", "900mv_ss_85c_slow"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_VID3A_100C, 1, "", "VID2_tt_100c_slow"},
        // The grades the parts are sold in: KVS10 is grade 2.
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_100C, 2, "", "900mv_ss_100c_slow"},
        {DAT_TYPICAL_MODEL, DEV_TIMING_MODEL_900MV_100C, 3, "", "900mv_ss_100c_nom"},
        {DAT_FAST_MODEL, DEV_TIMING_MODEL_900MV_0C, 2, "", "900mv_ff_0c_fast"},
    };
    for (const CASE& c : cases) {
        // Written for each row before its model is made, also when empty, so that a process forced
        // by one row does not reach the next.
        cfg_set_value("zeb_force_process_model", c.forced);
        MODEL model = allocate(c.kind, c.corner, c.speed);
        // The yem string does not name the family, so the type is checked separately.
        ASSERT_NE(dynamic_cast<ZEB_KORVEL_PROCESS_MODEL*>(model.get()), nullptr);
        EXPECT_EQ(model->get_yem_string(), c.yem) << c.speed << " " << c.forced;
    }
    cfg_reset_for_test();

    // No timing model: an empty model; no speed needs no timing model either.
    MODEL empty = allocate(DAT_INVALID_MODEL, DEV_TIMING_MODEL_INVALID, 0);
    EXPECT_EQ(empty->get_process(), ZEB_PROCESS_INVALID);
    // Speed 0 is DEV_SPEED_INVALID. It is accepted while model and corner are both invalid, as
    // just above, and refused as soon as a real timing model comes with it.
    EXPECT_EQ(zeb_internal_error_of([] { allocate(DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 0); }),
              "speed != DEV_SPEED_INVALID || timing_model == DAT_INVALID_MODEL && timing_corner == DEV_TIMING_MODEL_INVALID");
    // Grade 4 gets past the check for an invalid speed but has no process on this extended-grade
    // part, so the message lists the inputs of the failed choice.
    EXPECT_EQ(zeb_internal_error_of([] { allocate(DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 4); }),
              "Unsupported timing model (0), timing corner (900MV_85C), speed grade (4) & temperature grade (EXTENDED) case");
    EXPECT_EQ(zeb_internal_error_of([] {
                  ZEB_KORVEL_PROCESS_MODEL m(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
                  // Korvel needs the speed to find the process, so the overload without one is an
                  // internal error instead of falling back to a default.
                  m.translate_dat_to_zeb(DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C);
              }),
              "Tried to use 'translate_dat_to_zeb' without passing in the desired speed. This will break engineering "
              "corner support.");
}

// The corner asks for 1100 mV and the model still comes out at 900 mV, while the process and
// temperature follow speed 1 and the 85C corner as on KVS10.
TEST_F(ZebTest, KorvelWithoutTrait38AlwaysUsesDefaultVoltage)
{
    zeb_make_current(zeb_register_variant("KVR10F39I1.json"));
    MODEL model = allocate(DAT_SLOW_MODEL, DEV_TIMING_MODEL_1100MV_85C, 1);
    EXPECT_EQ(model->get_yem_string(), "900mv_tt_85c_slow");
}

// VID3A and VID3B both come out as VID3 here, where Korvel turns VID3A into VID2. Code 63, passed
// for each row, gives TT on Korvel; the first row still yields FF from the part's own grade 1, and
// FF then turns the requested slow corner into fast.
TEST_F(ZebTest, MiradonteModelFromTimingCorner)
{
    zeb_make_current("MDS20"); // family 47, speed grade 1
    struct CASE {
        dat_timing_models kind;
        DEV_TIMING_MODEL_ENUM corner;
        const char* forced;
        const char* yem;
    } cases[] = {
        // Speed code 1 is FF on Miradonte (TT on Korvel).
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_850MV_100C, "", "850mv_ff_100c_fast"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_VID3A_100C, "ss", "VID3_ss_100c_slow"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_VID3B_100C, "ii", "VID3_ii_100c_slow"},
        {DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_110C, "tt", "900mv_tt_125c_slow"},
    };
    for (const CASE& c : cases) {
        cfg_set_value("zeb_force_process_model", c.forced);
        // The speed grade is not passed on to the Miradonte model.
        MODEL model = allocate(c.kind, c.corner, 63);
        ASSERT_NE(dynamic_cast<ZEB_MIRADONTE_PROCESS_MODEL*>(model.get()), nullptr);
        EXPECT_EQ(model->get_yem_string(), c.yem) << c.forced;
    }
}

TEST_F(ZebTest, ForcedProcessDebugLineNeverPrintsNull)
{
    zeb_make_current("KVS10");
    cfg_set_on("zeb_verbose_debug_msgs");
    // The capture has to exist before the allocation, which is what writes the line. The double
    // space in the expected text is the place of the process name, as this test forces none.
    MSG_CAPTURE capture;
    allocate(DAT_SLOW_MODEL, DEV_TIMING_MODEL_900MV_85C, 1);
    EXPECT_TRUE(capture.has_debug("ZEB: ZEB_PROCESS_MODEL_BODY: Overriding process model to  process"));
}

TEST_F(ZebTest, ConversionsAndPartQueries)
{
    zeb_make_current("KVS10");
    const ZEB_KORVEL_PROCESS_MODEL model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    EXPECT_EQ(model.convert_int_voltage(1200), ZEB_VOLTAGE_1200MV);
    // Voltages are matched, not rounded: a value without its own enumerator is refused even when
    // others lie near it. Temperatures behave alike, as 70 shows.
    for (int mv : {1075, 1125, 800})
        EXPECT_EQ(zeb_internal_error_of([&] { model.convert_int_voltage(mv); }), "Voltage is not defined") << mv;
    EXPECT_EQ(model.convert_int_temperature(-55), ZEB_TEMPERATURE_N55C);
    EXPECT_EQ(zeb_internal_error_of([&] { model.convert_int_temperature(70); }), "Temperature is not defined");
    EXPECT_EQ(ZEB_PROCESS_MODEL_BODY::convert_dat_corner(DAT_FASTEST_SLOW_MODEL), ZEB_CORNER_SLOW);
    // The invalid model is stopped by an assertion up front, while 7, which is not a known model,
    // gets past it and fails later with another message.
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_PROCESS_MODEL_BODY::convert_dat_corner(DAT_INVALID_MODEL); }),
              "timing_model != DAT_INVALID_MODEL");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_PROCESS_MODEL_BODY::convert_dat_corner(static_cast<dat_timing_models>(7)); }),
              "Timing model is not defined");
    // The conversion keeps VID3A as it is; Korvel's replacement by VID2 belongs to get_voltage.
    EXPECT_EQ(ZEB_PROCESS_MODEL_BODY::convert_dat_voltage(DEV_TIMING_MODEL_VID3A_0C), ZEB_VOLTAGE_VID3A);
    EXPECT_EQ(ZEB_PROCESS_MODEL_BODY::convert_dat_temperature(DEV_TIMING_MODEL_900MV_N40C), ZEB_TEMPERATURE_N40C);
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_PROCESS_MODEL_BODY::convert_dat_voltage(DEV_TIMING_MODEL_INVALID); }),
              "kolv_is_valid_dev_timing_model_enum(timing_corner)");

    // Without a facade the part's temperature grade decides: extended -> 125C.
    EXPECT_EQ(model.get_max_junction_temperature(), ZEB_TEMPERATURE_125C);
    EXPECT_EQ(model.get_temperature_grade(), DEV_TEMPERATURE_EXTENDED);
    EXPECT_EQ(model.get_grade_revision(), ZEB_GRADE_REVISION_GENERIC);
    EXPECT_EQ(model.get_part_grade_revision(), DEV_GRADE_REVISION_GENERIC);
    ZEB_KORVEL_PROCESS_MODEL pitched(&model);
    // Without an argument the pitch setter picks a value, 45 um for this part, whereas the
    // micro-tnode setter below clears its field back to invalid.
    pitched.set_pitch();
    EXPECT_EQ(pitched.get_pitch(), ZEB_PITCH_45UM);
    pitched.set_micro_tnodes_process(ZEB_PROCESS_SS);
    pitched.set_micro_tnodes_process();
    EXPECT_EQ(pitched.get_micro_tnodes_process(), ZEB_PROCESS_INVALID);

    zeb_make_current(zeb_register_variant("KVR10F39I1.json"));
    // MODEL was not rebuilt. Making another part current is enough to move its limit from 125C to
    // 100C, so these queries look at the part when they are called.
    EXPECT_EQ(model.get_max_junction_temperature(), ZEB_TEMPERATURE_100C);
    EXPECT_EQ(model.get_part_grade_revision(), DEV_GRADE_REVISION_PMODEL);
}

TEST(ZebProcessModel, ModelsAndValuesRoundTripThroughArchives)
{
    std::string folder = (std::filesystem::temp_directory_path() / "zeb_model_test_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so FOLDER names a real directory only after this call
    // and the archive path must be built later.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const YEM_ARCHIVE archive(folder + "/models");

    ZEB_KORVEL_PROCESS_MODEL korvel(ZEB_PROCESS_TT, ZEB_VOLTAGE_VID3A, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    korvel.set_pitch(ZEB_PITCH_99UM);
    korvel.set_micro_tnodes_process(ZEB_PROCESS_II);
    const ZEB_MIRADONTE_PROCESS_MODEL miradonte(ZEB_PROCESS_FF, ZEB_VOLTAGE_850MV, ZEB_TEMPERATURE_N40C,
                                                ZEB_CORNER_FAST);
    // The list needs one element type, hence the casts. Writing through base pointers also makes
    // the test cover the restoring of the derived type, checked with typeid below.
    for (const ZEB_PROCESS_MODEL* model : {static_cast<const ZEB_PROCESS_MODEL*>(&korvel),
                                           static_cast<const ZEB_PROCESS_MODEL*>(&miradonte)}) {
        ASSERT_TRUE(yem_write_ptr(archive, "", model->get_yem_string(), const_cast<ZEB_PROCESS_MODEL*>(model), 6,
                                  CLW_COMPRESSION_LZMA));
        // Starts out null so that a successful read must have supplied an object, which the test
        // then owns and returns to the factory.
        ZEB_PROCESS_MODEL* read = nullptr;
        ASSERT_TRUE(yem_read_ptr(archive, "", model->get_yem_string(), read));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(typeid(*read), typeid(*model));
        EXPECT_TRUE(*read == *model);
        // operator== ignores the pitch, so a pitch lost in the archive would go unnoticed without
        // this line.
        EXPECT_EQ(read->get_pitch(), model->get_pitch());
        EXPECT_EQ(read->get_yem_string(), model->get_yem_string());
        ZEB_FACTORY::destroy(read);
    }

    YEM_SEGMENT out;
    ZEB_VALUE written(4.7e-9);
    written.serialize(out);
    ZEB_VALUE(ZEB_VALUE::TRACK_HALF_VCCIO).serialize(out);
    // Both values sit in one segment and are taken back by position: the number first, then the
    // keyword, in the order they were written.
    YEM_SEGMENT in(out.get_bytes());
    ZEB_VALUE number, keyword;
    number.serialize(in);
    keyword.serialize(in);
    in.finish();
    EXPECT_EQ(number, written);
    EXPECT_TRUE(keyword.is_track_half_vccio());
    std::filesystem::remove_all(folder);
}
