/*
 * Checks the tables that turn MZ block names, clock column types and settings into the names used
 * by the timing netlists. The free lookup functions are tested on their own; the last test passes
 * block instances of a small device description through the translator, where the same clock
 * column rules show up again. Rows that expect a failure hold the internal error's condition in
 * place of a name. Lookups without a die argument depend on the device of the fixture then alive.
 */
#include "db_krb_atom/krb_atom_factory.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_mz_generic_names.h"
#include "vrl/dax/dax_mz_setting_mirror.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

TEST(DaxMzNames, ClockColumnTypesAndDies)
{
    // Names outside the table, the empty one included, give 55, and 55 reads back as "INVALID".
    const std::pair<const char*, int> types[] = {{"cc_dcm_h", 0},        {"cc_dcm_io_v0_mz2", 11},
                                                 {"cc_dcm_io_v0_mz4", 13}, {"cc_dcm_h_b_0", 14},
                                                 {"dr_dist_clk_mux", 51},  {"cc_dcm_io_filler_1lab_nomz5", 54},
                                                 {"la_lab", 55},           {"", 55}};
    for (const auto& [name, value] : types) EXPECT_EQ(dax_mz_cc_dcm_type_of(name), value) << name;
    EXPECT_STREQ(dax_mz_cc_dcm_name(17), "cc_dcm_h_b_hip_1");
    EXPECT_STREQ(dax_mz_cc_dcm_name(55), "INVALID");

    EXPECT_STREQ(dax_mz_die_suffix(593), "_mz2");
    EXPECT_STREQ(dax_mz_die_of(575), "mz5");
    EXPECT_STREQ(dax_mz_die_of(460), "");
    // 575 has a die name, mz5, but no suffix: the suffix lookup fails for it just as for 460,
    // which has no die name at all.
    EXPECT_EQ(internal_error_of([] { dax_mz_die_suffix(575); }), "Unhandled device");
    EXPECT_EQ(internal_error_of([] { dax_mz_die_suffix(460); }), "Unhandled device");

    struct CASE {
        int device;
        int type;
        const char* instance;
        const char* netlist; // or the internal error
    };
    // Type 17 resolves on 593 to the mz2 netlist but finds no name on 575. For type 37 on 575 the
    // row in the instance name decides: r4 gives cc_dcm_io, r223 gives nothing and ends in the
    // internal error.
    const CASE cases[] = {
        {593, 17, "", "cc_dcm_h_mz2"},
        {575, 17, "", "!ip_type.empty()"},
        {575, 14, "", "cc_dcm_h"},
        {561, 39, "", "cc_dcm_io_mz4"},
        {561, 27, "", "cc_dcm_io_v0_mz4"},
        {602, 37, "", "cc_dcm_io_v0_mz1"},
        {575, 37, "cc_dcm_io_filler_1lab_r4_c78/xfill", "cc_dcm_io"},
        {575, 37, "cc_dcm_io_filler_1lab_r223_c78/xfill", "!ip_type.empty()"},
        {593, 5, "", "!ip_type.empty()"},
        {0, 17, "", "device_enum != DEV_DEVICE_INVALID"},
        {593, 55, "", "cc_dcm_type != DAX_MZ_CC_DCM_INVALID"},
    };
    for (const CASE& k : cases) {
        std::string got;
        // When the call throws, `got` stays empty and `error` holds the condition; the next line
        // compares whichever applies.
        const std::string error = internal_error_of([&] { got = dax_mz_get_cc_dcm_netlist_type(k.device, k.type, k.instance); });
        EXPECT_EQ(error.empty() ? got : error, k.netlist) << k.device << " " << k.type << " " << k.instance;
    }
}

TEST(DaxMzNames, BlockNamesTranslateToTheColumnOfTheDie)
{
    // An empty die counts the rows of all dies: 112 + 90 + 72 + 68 + 67 = 409.
    EXPECT_EQ(dax_mz_generic_name_row_count(""), 409);
    const std::pair<const char*, int> counts[] = {{"mz5", 112}, {"mz4", 90}, {"mz3", 72}, {"mz2", 68}, {"mz1", 67}};
    for (const auto& [die, count] : counts) EXPECT_EQ(dax_mz_generic_name_row_count(die), count) << die;

    struct CASE {
        const char* die;
        const char* block;
        const char* column; // "" when there is no row
    };
    // Two block names may share one column (dcm_b_1_7 and dcm_b_0_7 on mz5), and row numbers may
    // change on the way (r112 becomes 119), so a column cannot be worked out from the block name
    // alone.
    const CASE cases[] = {
        {"mz5", "dcm_b_1_7", "cc_dcm_h/xcc_dcm_h_b_0_7"},
        {"mz5", "dcm_b_0_7", "cc_dcm_h/xcc_dcm_h_b_0_7"},
        {"mz5", "dcm_b_0_5", "cc_dcm_h/xcc_dcm_h_b_1_5"},
        {"mz3", "dcm_b_1_7", ""},
        {"mz3", "cc_dcm_io_b_0_r141_c148", "cc_dcm_io_v0_mz3/xcc_dcm_io_b_0_141_0"},
        {"mz2", "xhip_block_3_0", "cc_dcm_h_mz2/xhip_block_3"},
        {"mz2", "dl_end_dist_hssi_clk_mux_r112_c0", "xcore_subsystem_0_mz2_0_1/xdl_end_dist_hssi_clk_mux_119_0"},
        {"mz1", "hssi_mid_cap_r58_c0", "cc_dcm_h_mz1/xhssi_mid_cap"},
        {"", "dcm_b_1_7", ""},
    };
    for (const CASE& k : cases) {
        // A name without a row must return false and leave the output string as it was.
        std::string column = "unchanged";
        EXPECT_EQ(dax_mz_translate_generic_name_on_die(k.die, k.block, column), *k.column != '\0') << k.die << k.block;
        EXPECT_EQ(column, *k.column ? k.column : "unchanged") << k.die << " " << k.block;
    }

    std::string column;
    {
        DAX_FIXTURE mds20("MDS20"); // device 602: die mz1
        EXPECT_TRUE(dax_mz_translate_generic_name("hssi_0_3", column));
        EXPECT_EQ(column, "cc_dcm_h_mz1/xhssi_tile_3");
        EXPECT_FALSE(dax_mz_translate_generic_name("dcm_b_0_7", column)) << "an mz5 name";
    }
    // The MDS20 fixture has ended with its block, so the lookup now sees KVS10.
    DAX_FIXTURE kvs10("KVS10");
    EXPECT_FALSE(dax_mz_translate_generic_name("hssi_0_3", column)) << "no die of the family";
}

TEST(DaxMzNames, SettingsAreMirroredRowByRow)
{
    EXPECT_EQ(dax_mz_setting_mirror_row_count(), 61);
    using MIRRORS = std::vector<std::tuple<std::string, std::string, std::string>>;
    // Flattens the mirrors to tuples so that whole lists compare with ==, the order of the rows
    // included.
    const auto mirrors = [](const std::string& path, const std::string& setting, const std::string& value) {
        MIRRORS out;
        for (const DAX_MZ_MIRRORED_SETTING& m : dax_mz_get_setting_mirrors(path, setting, value))
            out.emplace_back(m.m_instance_path, m.m_setting, m.m_value);
        return out;
    };
    const std::string tile = "io_tile/xio_phase_alignment";
    // One setting of the tile fans out to four child instances, under the name a_filter_code and
    // with FREQ_1200 rewritten as FREQ_12GHZ.
    EXPECT_EQ(mirrors(tile, "a_rbpa_filter_code", "FREQ_1200"),
              (MIRRORS{{tile + "/slave_interpolator_1", "a_filter_code", "FREQ_12GHZ"},
                       {tile + "/master_interpolator_1", "a_filter_code", "FREQ_12GHZ"},
                       {tile + "/slave_interpolator_0", "a_filter_code", "FREQ_12GHZ"},
                       {tile + "/master_interpolator_0", "a_filter_code", "FREQ_12GHZ"}}));
    // NULL passes through this value translation unchanged; a value it does not know, such as
    // FREQ_900, is an internal error and is not copied.
    EXPECT_EQ(std::get<2>(mirrors(tile, "a_rbpa_filter_code", "NULL").at(0)), "NULL");
    EXPECT_EQ(internal_error_of([&] { mirrors(tile, "a_rbpa_filter_code", "FREQ_900"); }),
              "Unexpected attribute value: FREQ_900");
    EXPECT_TRUE(mirrors(tile, "a_filter_code", "FREQ_1200").empty()) << "the filter names the setting exactly";

    // Here the last path part is replaced instead of extended: t/dqs_lgc_pnr leads to siblings
    // under t/, and the value is kept.
    EXPECT_EQ(mirrors("t/dqs_lgc_pnr", "a_filter_code", "F3"),
              (MIRRORS{{"t/min_inter", "a_filter_code", "F3"},
                       {"t/interpolator_a", "a_filter_code", "F3"},
                       {"t/interpolator_b", "a_filter_code", "F3"}}));
    EXPECT_EQ(mirrors("t/xio_phase_align_pnr", "anything", "V"), (MIRRORS{{"t/phase_adjust", "anything", "V"}}));
    EXPECT_TRUE(mirrors("t/xio_phase_align_pnr/child", "anything", "V").empty()) << "the suffix must end the path";
    // Both trailing path parts give way, GPIO becomes JTAG_GPIO, and the second mirror also gets a
    // setting name ending in _1.
    EXPECT_EQ(mirrors("t/gpio_wrapper_1/gpio_reg", "a_rb_gpio_or_ddr_sel", "GPIO"),
              (MIRRORS{{"t/ioereg_struct_1", "a_rb_gpio_or_ddr_sel", "JTAG_GPIO"},
                       {"t/ioereg_pnr_x2", "a_rb_gpio_or_ddr_sel_1", "JTAG_GPIO"}}));
    // The _1 at the end of the setting moves to the delay line's instance name.
    EXPECT_EQ(mirrors("t/ioereg_top_3_", "non_pvt_dq_dly_chn_1", "7"),
              (MIRRORS{{"t/ioereg_top_3_/nand_x64_delay_line_1", "non_pvt_dq_dly_chn", "7"}}));
}

namespace {

// A configuration-bit device whose one block type holds an instance of each
// block type the translator is asked about.
const char* const DAX_MZ_TYPES_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "top"}],
  "types": [{"name": "top", "children": [{"name": "xhssi", "type": "hssi_tile"}, {"name": "xhip", "type": "cc_dcm_h_b_hip_1"},
                                          {"name": "xlvds", "type": "io48tilelvds"}, {"name": "xrt", "type": "rt_lab_base"},
                                          {"name": "xsoc", "type": "soc_sdm"}, {"name": "xother", "type": "mystery"}]},
            {"name": "hssi_tile"}, {"name": "cc_dcm_h_b_hip_1"}, {"name": "io48tilelvds"}, {"name": "rt_lab_base"},
            {"name": "soc_sdm"}, {"name": "mystery"}]})json";

} // namespace

TEST(DaxMzNames, TheTranslatorNamesTheNetlistTypeOfABlockInstance)
{
    // The die info is a shared instance that an earlier test may have loaded, hence the check
    // before the load. The device below is read against it.
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
    const std::unique_ptr<WAPL_DEVICE> device =
        WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DAX_MZ_TYPES_DEVICE, "types.wapl.json"), *die);
    // The chip gets a plain pointer to the device, so the device is declared first and destroyed
    // later.
    WAPL_CHIP chip(device.get(), 0, true);
    const int top = device->get_top_level_instance_ids().at(0);
    const auto instance = [&](const char* name) {
        return chip.get_instance(top).get_child_instance(BLIX::use(BLIX::VALUE{1}, name));
    };
    // An atom of another type keeps the production models; the transceiver
    // test block (822) selects the test models where a type has them.
    std::unique_ptr<KRB_ATOM_NODE> atom(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    std::unique_ptr<KRB_ATOM_NODE> test_atom(KRB_ATOM_FACTORY::create_node(822, false));
    ASSERT_NE(test_atom, nullptr) << "type 822 is in the atom library";
    ASSERT_EQ(static_cast<int>(test_atom->get_atom_type()), 822);

    struct CASE {
        int family;
        int device;
        const char* instance;
        int with_atom; // 0: none, 1: a register, 2: the test block
        const char* netlist; // or the internal error
    };
    // An empty expectation means neither a name nor an error, as for the type mystery. xlvds shows
    // the part of the family: logical_io in 25, nothing in 45. With the test block, hssi_tile
    // gains _test while rt_lab_base still gives rt_lab. xhip is clock column type 17 and fails on
    // 575 as it does in the first test's table.
    const CASE cases[] = {
        {47, 593, "xhssi", 0, "hssi_tile"},
        {47, 593, "xhssi", 1, "hssi_tile"},
        {47, 593, "xhssi", 2, "hssi_tile_test"},
        {47, 593, "xrt", 2, "rt_lab"},
        {47, 593, "xhip", 0, "cc_dcm_h_mz2"},
        {47, 575, "xhip", 0, "!ip_type.empty()"},
        {45, 460, "xhip", 0, "dax_is_miradonte(m_family)"},
        {47, 593, "xrt", 0, "rt_lab"},
        {25, 460, "xlvds", 0, "logical_io"},
        {45, 460, "xlvds", 0, ""},
        {47, 593, "xsoc", 0, "soc_sdm"},
        {47, 593, "xother", 0, ""},
    };
    for (const CASE& k : cases) {
        const DAX_MZ_GENERIC_ATOM_TRANSLATOR translator(k.family, k.device);
        const WAPL_INSTANCE block = instance(k.instance);
        ASSERT_TRUE(block.is_valid()) << k.instance;
        std::string got;
        const std::string error = internal_error_of(
            [&] { got = translator.get_netlist_type(block, k.with_atom == 2 ? test_atom.get()
                                                              : k.with_atom == 1 ? atom.get()
                                                                                 : nullptr);
            });
        EXPECT_EQ(error.empty() ? got : error, k.netlist) << k.family << " " << k.device << " " << k.instance;
    }
    // A device of 0 is refused by the constructor, before a block is asked about; an invalid
    // instance is refused by the lookup itself.
    EXPECT_EQ(internal_error_of([] { DAX_MZ_GENERIC_ATOM_TRANSLATOR(47, 0); }), "m_device_enum != DEV_DEVICE_INVALID");
    EXPECT_EQ(internal_error_of([] { DAX_MZ_GENERIC_ATOM_TRANSLATOR(47, 593).get_netlist_type(WAPL_INSTANCE(), nullptr); }),
              "bcm.is_valid()");
}
