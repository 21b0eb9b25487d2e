/*
 * Repeats a setting made on one I/O instance onto related instances, driven by a table of path
 * suffixes that is built on first use and then only read. A query scans the whole table, swaps the
 * matched suffix of the path for the mirror's suffix, picks the mirrored setting name and converts
 * the value where the mirror needs another form. The scan is a single pass: mirrors found are not
 * looked up again for mirrors of their own.
 */
#include "vrl/dax/dax_mz_setting_mirror.h"

#include "vrl/dax/dax_miradonte_config.h"

#include "vrl/dax/dax_debug.h"

namespace {

// Instance suffix, setting filter (empty: any setting), mirror suffix,
// mirrored setting name (empty: the same setting).
struct DAX_MZ_SETTING_MIRROR {
    std::string instance_suffix;
    std::string setting_filter;
    std::string mirror_suffix;
    std::string mirrored_setting;
};

std::vector<DAX_MZ_SETTING_MIRROR> dax_mz_build_mirrors()
{
    std::vector<DAX_MZ_SETTING_MIRROR> rows;
    // Two levels of hierarchy are matched and replaced together, so a mirror of these rows lands
    // beside ioereg_pnr_x2, or on it, and not beneath it.
    const std::string x2 = "ioereg_pnr_x2/ioereg_pnr_";
    for (int i = 0; i < 2; ++i) rows.push_back({x2 + std::to_string(i), "", "ioereg_struct_" + std::to_string(i), ""});
    for (const char* mirror : {"min_inter", "interpolator_a", "interpolator_b"})
        rows.push_back({"dqs_lgc_pnr", "a_filter_code", mirror, "a_filter_code"});
    // Each select goes to the register of its own letter under both setting names. pstamble_reg_a
    // thus gets the value of a_dqs_select_a twice and never that of a_dqs_select_b.
    rows.push_back({"dqs_lgc_pnr", "a_dqs_select_a", "pstamble_reg_a", "a_dqs_select_a"});
    rows.push_back({"dqs_lgc_pnr", "a_dqs_select_a", "pstamble_reg_a", "a_dqs_select_b"});
    rows.push_back({"dqs_lgc_pnr", "a_dqs_select_b", "pstamble_reg_b", "a_dqs_select_b"});
    rows.push_back({"dqs_lgc_pnr", "a_dqs_select_b", "pstamble_reg_b", "a_dqs_select_a"});
    for (const char* mirror : {"slave_interpolator_1", "master_interpolator_1", "slave_interpolator_0", "master_interpolator_0"})
        rows.push_back({"xio_phase_alignment", "a_rbpa_filter_code", std::string("xio_phase_alignment/") + mirror, "a_filter_code"});
    for (const char* leaf : {"interpolator_0", "interpolator_1", "min_inter"})
        for (int k = 0; k < 6; ++k)
            rows.push_back({"xio_12_lane", "a_filter_code",
                            "xio_12_lane/ioereg_top_" + std::to_string(k) + "_/" + leaf, "a_filter_code"});
    for (int i = 0; i < 2; ++i)
        rows.push_back({x2 + std::to_string(i), "a_dqs_select", "ioereg_pnr_x2", "a_dqs_select_" + std::to_string(i)});
    for (int i = 0; i < 2; ++i)
        rows.push_back({x2 + std::to_string(i), "a_gpio_differential", "ioereg_pnr_x2",
                        "a_gpio_differential_" + std::to_string(i)});
    for (int k = 0; k < 6; ++k)
        rows.push_back({"xio_dqs_lgc_top/dqs_lgc_pnr", "a_phy_clk_mode",
                        "ioereg_top_" + std::to_string(k) + "_/ioereg_pnr_x2", "a_phy_clk_mode"});
    rows.push_back({"xio_dqs_lgc_top/dqs_lgc_pnr", "a_phy_clk_mode", "data_buffer", "a_phy_clk_mode"});
    for (const char* chain : {"a", "b"})
        rows.push_back({"xio_dqs_lgc_top", std::string("non_pvt_dqs_dly_chn_") + chain,
                        std::string("xio_dqs_lgc_top/xdqs_dly_chn_") + chain, "non_pvt_dqs_dly_chn"});
    // The mirror suffix repeats the instance suffix, so the mirror lies below the instance: with k
    // = 2 and line = 1, non_pvt_dq_dly_chn_1 on "ioereg_top_2_" becomes non_pvt_dq_dly_chn on
    // "ioereg_top_2_/nand_x64_delay_line_1".
    for (int k = 0; k < 6; ++k)
        for (int line = 0; line < 2; ++line)
            rows.push_back({"ioereg_top_" + std::to_string(k) + "_", "non_pvt_dq_dly_chn_" + std::to_string(line),
                            "ioereg_top_" + std::to_string(k) + "_/nand_x64_delay_line_" + std::to_string(line),
                            "non_pvt_dq_dly_chn"});
    for (int i = 0; i < 2; ++i)
        rows.push_back({"gpio_wrapper_" + std::to_string(i) + "/gpio_reg", "a_rb_gpio_or_ddr_sel",
                        "ioereg_struct_" + std::to_string(i), "a_rb_gpio_or_ddr_sel"});
    for (int i = 0; i < 2; ++i)
        rows.push_back({"gpio_wrapper_" + std::to_string(i) + "/gpio_reg", "a_rb_gpio_or_ddr_sel", "ioereg_pnr_x2",
                        "a_rb_gpio_or_ddr_sel_" + std::to_string(i)});
    rows.push_back({"xio_phase_align_pnr", "", "phase_adjust", ""});
    return rows;
}

const std::vector<DAX_MZ_SETTING_MIRROR>& dax_mz_mirrors()
{
    static const std::vector<DAX_MZ_SETTING_MIRROR> rows = dax_mz_build_mirrors();
    return rows;
}

// The conversion is chosen from the source path and setting, not from the table row, so every
// mirror of one setting gets the same value. The helpers rewrite the copy in place; other settings
// pass through unchanged.
std::string dax_mz_mirror_value(const std::string& path, const std::string& setting, const std::string& value)
{
    std::string mirrored = value;
    if (path.find("xio_phase_alignment") != std::string::npos && setting.find("a_rbpa_filter_code") != std::string::npos)
        dax_mz_convert_phase_alignment_frequency(mirrored);
    else if (path.find("gpio_reg") != std::string::npos && setting.find("a_rb_gpio_or_ddr_sel") != std::string::npos)
        dax_mz_add_jtag_prefix(mirrored);
    return mirrored;
}

} // namespace

std::vector<DAX_MZ_MIRRORED_SETTING> dax_mz_get_setting_mirrors(const std::string& path, const std::string& setting,
                                                                 const std::string& value)
{
    std::vector<DAX_MZ_MIRRORED_SETTING> mirrors;
    for (const DAX_MZ_SETTING_MIRROR& row : dax_mz_mirrors()) {
        // A row applies when its suffix ends the path; what precedes it is kept. For
        // "t/ioereg_pnr_x2/ioereg_pnr_1" the prefix is "t/", and a_dqs_select gives two mirrors:
        // a_dqs_select on "t/ioereg_struct_1", then a_dqs_select_1 on "t/ioereg_pnr_x2".
        const std::size_t at = path.find(row.instance_suffix);
        if (at == std::string::npos || at + row.instance_suffix.size() != path.size()) continue;
        if (!row.setting_filter.empty() && setting != row.setting_filter) continue;
        // The value is converted only once a row has matched, so a filter code on an instance
        // without mirrors is never checked.
        mirrors.push_back({path.substr(0, at) + row.mirror_suffix,
                           row.mirrored_setting.empty() ? setting : row.mirrored_setting,
                           dax_mz_mirror_value(path, setting, value)});
    }
    return mirrors;
}

int dax_mz_setting_mirror_row_count() { return static_cast<int>(dax_mz_mirrors().size()); }
