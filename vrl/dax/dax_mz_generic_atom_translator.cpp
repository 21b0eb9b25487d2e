/*
 * Maps the type of a block instance to the name of the delay-calculation netlist that times it,
 * and block-level clock tile names to column-level ones. The translator fills two exact-match
 * tables when constructed; a lookup tries those first and then falls back to rules on the type's
 * name, some of which also ask for the family, the device, a configuration switch or the
 * instance's own settings. Clock-column types go through a numeric value, whose ranges pick the
 * column netlist for the die. Combinations the rules do not allow are internal errors, while a
 * type that no rule matches yields an empty string.
 */
#include "vrl/dax/dax_mz_generic_atom_translator.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_name_table.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {

constexpr const char* DAX_MZ_TRANSLATOR_SOURCE = "vrl/dax/dax_mz_generic_atom_translator";

// The position of a name is its DAX_MZ_CC_DCM_ENUM value, and the numeric ranges in
// dax_mz_get_cc_dcm_netlist_type rely on it: "cc_dcm_h_b_0" is 14 and "cc_dcm_io_b_0" is 27.
// Inserting or moving a name shifts those ranges. The array size is fixed by the enum, so too few
// names would still compile and leave null pointers at the end.
constexpr const char* DAX_MZ_CC_DCM_NAMES[DAX_MZ_CC_DCM_INVALID] = {
    "cc_dcm_h", "cc_dcm_h_mz1", "cc_dcm_h_mz2", "cc_dcm_h_mz3", "cc_dcm_h_mz4",
    "cc_dcm_io", "cc_dcm_io_mz1", "cc_dcm_io_mz2", "cc_dcm_io_mz3", "cc_dcm_io_mz4",
    "cc_dcm_io_v0_mz1", "cc_dcm_io_v0_mz2", "cc_dcm_io_v0_mz3", "cc_dcm_io_v0_mz4",
    "cc_dcm_h_b_0", "cc_dcm_h_b_1", "cc_dcm_h_b_hip_0", "cc_dcm_h_b_hip_1", "cc_dcm_h_b_hip_2", "cc_dcm_h_b_lpmux",
    "cc_dcm_h_m_1", "cc_dcm_h_m_2", "cc_dcm_h_m_hip", "cc_dcm_h_t", "cc_dcm_h_t_hip", "cc_dcm_h_t_lpmux",
    "cc_dcm_h_t_lpmux_hip",
    "cc_dcm_io_b_0", "cc_dcm_io_b_1", "cc_dcm_io_b_2", "cc_dcm_io_b_lpmux", "cc_dcm_io_b_lpmux_1", "cc_dcm_io_m_1",
    "cc_dcm_io_m_2", "cc_dcm_io_t", "cc_dcm_io_t_lpmux",
    "cc_dcm_h_filler_dr", "cc_dcm_io_filler_1lab", "cc_dcm_h_filler_1lab",
    "cc_dcm_io_b_0_nomz5", "cc_dcm_io_b_1_nomz5", "cc_dcm_io_b_2_nomz5", "cc_dcm_io_b_lpmux_nomz5",
    "cc_dcm_io_b_lpmux_1_nomz5", "cc_dcm_io_m_1_nomz5", "cc_dcm_io_m_2_nomz5", "cc_dcm_io_t_nomz5",
    "cc_dcm_io_t_lpmux_nomz5",
    "cc_dcm_io_filler_dl", "cc_dcm_h_filler_dl", "cc_dcm_io_filler_dl_edge",
    "dr_dist_clk_mux", "dr_dist_clk_mux_nomz5", "dr_dist_clk_mux_nomz5_edge", "cc_dcm_io_filler_1lab_nomz5",
};

const std::unordered_map<std::string_view, DAX_MZ_CC_DCM_ENUM>& dax_mz_cc_dcm_values()
{
    // Built once, on the first call, and only read afterwards. The string_view keys can refer to
    // the name table without copying because its string literals live as long as the program.
    static const auto values = [] {
        std::unordered_map<std::string_view, DAX_MZ_CC_DCM_ENUM> map;
        for (int i = 0; i < DAX_MZ_CC_DCM_INVALID; ++i)
            map.emplace(DAX_MZ_CC_DCM_NAMES[i], static_cast<DAX_MZ_CC_DCM_ENUM>(i));
        return map;
    }();
    return values;
}

// Both ends of a range are included, so {51, 51} matches the single value 51.
bool dax_mz_in(int value, std::initializer_list<std::pair<int, int>> ranges)
{
    for (const auto& [low, high] : ranges)
        if (value >= low && value <= high) return true;
    return false;
}

// Names interned when the library loads: the periphery-to-core bridge
// blocks' physical names (both spellings of the two seam bridges in use)
// and the setting that names them.
const bool dax_mz_bridge_symbols_interned = [] {
    // The initializer runs while static objects are constructed. Its order relative to those of
    // other source files is unspecified, so static initializers elsewhere must not count on these
    // names being present.
    static constexpr const char* names[] = {
        "crseam_dcmvseamaib0_cc_dcm_hssi_p2c_bf_0", "crseam_jl_cc_dcm_io_p2c_bf_0", "crseam_kl_cc_dcm_io_p2c_bf_0",
        "crseam_dcmvseamaib0uib_cc_dcm_hssi_p2c_bf_0", "crseam_jluib_cc_dcm_io_p2c_bf_0",
        "crseam_sdmjlmdnd4_cc_dcm_io_p2c_bf_0", "crseam_sdmjlmdnd2_cc_dcm_io_p2c_bf_0",
        "dcm_sdmjl_cc_dcm_io_p2c_bf_0", "dcm_aibcnoc_cc_dcm_hssi_p2c_bf_0", "dcm_aibf_cc_dcm_hssi_p2c_bf_0",
        "dcm_hpsio_cc_dcm_io_p2c_bf_0", "dcm_iof_cc_dcm_io_p2c_bf_0", "dcm_mpfeio_cc_dcm_io_p2c_bf_0",
        "crseam_sdmjlmdkz4_cc_dcm_io_p2c_bf_0", "crseam_sdmjlmdkz2_cc_dcm_io_p2c_bf_0", "phys_name",
    };
    for (const char* name : names) BLIX::use(BLIX::VALUE{1}, name);
    return true;
}();

// The translator's switches, read once on first use.
struct DAX_MZ_TRANSLATOR_SWITCHES {
    bool dump_c2p_info_for_gou = cfg_is_on("b2t_dump_c2p_info_for_gou", false);
    bool core_clock_mz4 = cfg_is_on("enable_core_clock_mz4", true);
    bool io48_dr_crossing_on_mz4 = dax_re_switch_on(dax_re_key::annotate_io48_dr_crossing_on_mz4_prod_for_pe);
    // When on, an "io48tilelvds_" block gets "io_48_lvds_tile" even if the device reports the DQS
    // in-buffer reduction; see get_netlist_type.
    bool kz_revb_io48_as_reva = cfg_is_on("dax_annotate_kz_revb_io48_as_reva", false);
};

const DAX_MZ_TRANSLATOR_SWITCHES& dax_mz_translator_switches()
{
    // The first caller fixes the values for the rest of the process; a configuration change after
    // that has no effect here.
    static const DAX_MZ_TRANSLATOR_SWITCHES switches;
    return switches;
}

} // namespace

DAX_MZ_CC_DCM_ENUM dax_mz_cc_dcm_type_of(const std::string& name)
{
    const auto& values = dax_mz_cc_dcm_values();
    const auto found = values.find(name);
    return found != values.end() ? found->second : DAX_MZ_CC_DCM_INVALID;
}

const char* dax_mz_cc_dcm_name(int value)
{
    return value >= 0 && value < DAX_MZ_CC_DCM_INVALID ? DAX_MZ_CC_DCM_NAMES[value] : "INVALID";
}

const char* dax_mz_die_of(int device_code)
{
    switch (device_code) {
    case 602: return "mz1";
    case 593: return "mz2";
    case 590: return "mz3";
    case 561: return "mz4";
    case 575: return "mz5";
    // Unlike dax_mz_die_suffix, an unknown device is not an error here; the empty die then makes
    // dax_mz_translate_generic_name_on_die return false.
    default: return "";
    }
}

const char* dax_mz_die_suffix(int device_code)
{
    switch (device_code) {
    case 602: return "_mz1";
    case 593: return "_mz2";
    case 590: return "_mz3";
    case 561: return "_mz4";
    // This includes 575, although dax_mz_die_of knows it as "mz5": its column netlists have no die
    // suffix, so callers must handle that device before asking.
    default: DAX_INTERNAL_ERROR("Unhandled device", DAX_MZ_TRANSLATOR_SOURCE);
    }
}

// The device picks the set of ranges and the type value picks the column within it. Type 27 gives
// "cc_dcm_io" on device 575 but "cc_dcm_io_v0_mz1" on device 602. The instance name matters only
// for type 37 on device 575.
std::string dax_mz_get_cc_dcm_netlist_type(int device_code, int cc_dcm_type, const std::string& instance_name)
{
    if (device_code == 0) DAX_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", DAX_MZ_TRANSLATOR_SOURCE);
    if (cc_dcm_type < 0 || cc_dcm_type >= DAX_MZ_CC_DCM_INVALID)
        DAX_INTERNAL_ERROR("cc_dcm_type != DAX_MZ_CC_DCM_INVALID", DAX_MZ_TRANSLATOR_SOURCE);
    std::string ip_type;
    if (device_code == 575) {
        // The plain io blocks, 27 to 35, and "dr_dist_clk_mux", 51. The "_nomz5" names, 39 to 47,
        // 52, 53 and 54, match no range for this device and end in the internal error below.
        if (dax_mz_in(cc_dcm_type, {{27, 35}, {51, 51}})) {
            ip_type = "cc_dcm_io";
        } else if (cc_dcm_type == DAX_MZ_CC_DCM_IO_FILLER_1LAB) {
            // Only the part before the first slash counts; without a slash, find returns npos and
            // the whole name is compared. An instance under "cc_dcm_io_filler_1lab_r223_c78" is
            // thus left without a type and reaches the internal error below, while a filler at a
            // position not listed here gets "cc_dcm_io".
            const std::string first = instance_name.substr(0, instance_name.find('/'));
            if (first != "cc_dcm_io_filler_1lab_r222_c78i" && first != "cc_dcm_io_filler_1lab_r223_c78" &&
                first != "cc_dcm_io_filler_1lab_r224_c78")
                ip_type = "cc_dcm_io";
        } else if (dax_mz_in(cc_dcm_type, {{14, 16}, {18, 26}, {36, 36}, {38, 38}})) {
            ip_type = "cc_dcm_h";
        }
    } else {
        const char* suffix = dax_mz_die_suffix(device_code);
        // The three tests share no value, so their order does not matter. Values 0 to 13 and 51
        // are in none of them and fail below. For example, on device 561 type 50 gives
        // "cc_dcm_io_v0_mz4", type 48 "cc_dcm_io_mz4" and type 49 "cc_dcm_h_mz4".
        if (dax_mz_in(cc_dcm_type, {{27, 35}, {37, 37}, {50, 50}, {53, 53}}))
            ip_type = std::string("cc_dcm_io_v0") + suffix;
        else if (dax_mz_in(cc_dcm_type, {{39, 48}, {52, 52}, {54, 54}}))
            ip_type = std::string("cc_dcm_io") + suffix;
        else if (dax_mz_in(cc_dcm_type, {{14, 26}, {36, 36}, {38, 38}, {49, 49}}))
            ip_type = std::string("cc_dcm_h") + suffix;
    }
    if (ip_type.empty()) DAX_INTERNAL_ERROR("!ip_type.empty()", DAX_MZ_TRANSLATOR_SOURCE);
    return ip_type;
}

// Scans the table in row order and takes the first row where both block name and die match. On
// false, column_name keeps its previous value, so callers must test the result before using it.
bool dax_mz_translate_generic_name_on_die(const std::string& die, const std::string& block_name,
                                          std::string& column_name)
{
    if (die.empty()) return false;
    for (const DAX_MZ_GENERIC_NAME& row : DAX_MZ_GENERIC_NAMES) {
        if (block_name == row.block_name && die == row.die) {
            column_name = row.column_name;
            return true;
        }
    }
    return false;
}

int dax_mz_generic_name_row_count(const std::string& die)
{
    int count = 0;
    // An empty die counts every row here, but matches none in
    // dax_mz_translate_generic_name_on_die.
    for (const DAX_MZ_GENERIC_NAME& row : DAX_MZ_GENERIC_NAMES)
        if (die.empty() || die == row.die) ++count;
    return count;
}

namespace {

bool dax_mz_is_korvel(int family) { return family == 25 || family == 45; }
bool dax_mz_is_miradonte(int family) { return family == 15 || family == 47; }
bool dax_mz_contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The "phys_name" setting of a bridge instance, which must be one of the
// allowed names.
std::string dax_mz_bridge_phys_name(const WAPL_INSTANCE& instance, std::initializer_list<const char*> allowed,
                                    const char* what)
{
    if (instance.get_device() == nullptr) DAX_INTERNAL_ERROR("bcm_device", DAX_MZ_TRANSLATOR_SOURCE);
    // Uses the symbol that the load-time block above interned.
    const BLIX value = instance.get_symbol(BLIX::get(BLIX::VALUE{1}, "phys_name"));
    const std::string name = value.cname();
    // The comparison is exact, so a new bridge variant has to be added to the caller's list before
    // it is accepted; until then it ends in the internal error, where `what` tells the two bridge
    // kinds apart.
    for (const char* candidate : allowed)
        if (name == candidate) return name;
    DAX_INTERNAL_ERROR(std::string("Unexpected ") + what + " phys_name " + name + " ", DAX_MZ_TRANSLATOR_SOURCE);
}

} // namespace

// Fills both tables, keyed by the value of the type's symbol, so that lookups compare values
// instead of strings. m_test holds only the types that have a test model; the others are found in
// m_production even for a test atom.
DAX_MZ_GENERIC_ATOM_TRANSLATOR::DAX_MZ_GENERIC_ATOM_TRANSLATOR(int family, int device_code)
    : m_production(60), m_test(60), m_family(family), m_device_code(device_code)
{
    if (device_code == 0) DAX_INTERNAL_ERROR("m_device_enum != DEV_DEVICE_INVALID", DAX_MZ_TRANSLATOR_SOURCE);
    const BLIX bcm(BLIX::VALUE{1});
    static constexpr const char* same_name[] = {
        "la_lab", "la_mlab", "mm_z20o", "ds_dsp", "dspsub", "mmdigi_z20o", "cw_la_lab", "cw_ml_mlab",
        "cw_cc_dcm_hssi_p2c_bf", "cw_cc_dcm_io_p2c_bf", "cw_cc_tap_cs_bf", "cw_mm_z20o", "cw_ds", "uib", "ufirw8",
        "cw_rt_dspl_base", "cw_rt_hiol_base", "cw_rt_hior_base", "cw_rt_lab_base", "cw_rt_z20o_dspr_base",
        "cw_rt_mptol_crc_base", "cw_rt_mptor_base", "cw_rt_vio_mlab_base", "cw_rt_vio_z20o_base", "cw_rt_vio_dsp_base",
        "io_48_3v_tile", "io_48_lvds_tile_hps", "io_48_lvds_tile_edge", "io_48_lvds_tile", "sn_adc_ts", "sn_adc_vs",
        "hssi_tile", "hd_bztpe3_hip", "hssi_aux_top", "hssi_aux_bot", "hssi_filler_dl", "hssi_filler_1lab",
        "hssi_mid_cap", "io_aux_bot", "cs_css", "soc_top", "soc_mpfe", "hbmc", "hbmc_kz2h", "ufikz4h_uibb",
        "ufikz4h_uibt", "ufikz2h_uibb", "esramspwrapper", "ufikz4h_esramt", "ufikz4h_esramb", "rwio96fs_wr",
        "rwio96fs_lt_wr", "rwio96fs_rt_wr", "rwio96pls_wr", "rwesram_bf", "dibss", "cw_lsm_pnr_w",
    };
    for (const char* name : same_name) m_production.insert(BLIX::use(bcm, name).value(), name);
    static constexpr std::pair<const char*, const char*> renamed[] = {
        {"rt_dspl_base", "rt_dspl"}, {"rt_hiol_base", "rt_hiol"}, {"rt_hior_base", "rt_hior"},
        {"rt_lab_base", "rt_lab"}, {"rt_z20o_dspr_base", "rt_z20o_dspr"}, {"rt_mpt_sdm_base", "rt_mpt_sdm"},
        {"rt_mptol_base", "rt_mptol"}, {"rt_mptol_crc_base", "rt_mptol_crc"}, {"rt_mptor_base", "rt_mptor"},
        {"rt_mptpr_base", "rt_mptpr"}, {"io_aux_lvds_top", "test_block"}, {"uib_topkz4_sub", "uib_topkz4h_sub"},
        {"soc_pss", "soc_hps"}, {"m20k", "mm_z20o"}, {"dsp", "ds_dsp"},
    };
    for (const auto& [type, netlist] : renamed) m_production.insert(BLIX::use(bcm, type).value(), netlist);
    // Family 25 only. The key has no trailing underscore, so it stays apart from the
    // "io48tilelvds_" types, which get_netlist_type resolves by rule.
    if (family == 25) m_production.insert(BLIX::use(bcm, "io48tilelvds").value(), "logical_io");
    static constexpr std::pair<const char*, const char*> test_models[] = {
        {"io_48_3v_tile", "io_48_3v_tile_test"}, {"io_48_lvds_tile_hps", "io_48_lvds_tile_hps_test"},
        {"io_48_lvds_tile_edge", "io_48_lvds_tile_edge_test"}, {"io_48_lvds_tile", "io_48_lvds_tile_test"},
        {"uib_topkz4_sub", "uib_topkz4h_sub_test"}, {"hssi_tile", "hssi_tile_test"},
        {"hd_bztpe3_hip", "hd_bztpe3_hip_test"}, {"hbmc", "hbmc_test"}, {"ufikz4h_uibb", "ufikz4h_uibb_test"},
        {"ufikz4h_uibt", "ufikz4h_uibt_test"},
    };
    for (const auto& [type, netlist] : test_models) m_test.insert(BLIX::use(bcm, type).value(), netlist);
}

// Goes from the most specific source to the least: test table, production table, then rules on the
// type name. The exact tables must come before the substring rules: "cw_cc_dcm_io_p2c_bf" is in
// the production table under its own name, yet it also contains "cc_dcm_io_p2c_bf" and would
// otherwise be taken for a bridge.
std::string DAX_MZ_GENERIC_ATOM_TRANSLATOR::get_netlist_type(const WAPL_INSTANCE& instance,
                                                             const KRB_ATOM_NODE* atom) const
{
    if (!instance.is_valid()) DAX_INTERNAL_ERROR("bcm.is_valid()", DAX_MZ_TRANSLATOR_SOURCE);
    // A null atom is allowed and selects the production models.
    const bool test_models = atom != nullptr && static_cast<int>(atom->get_atom_type()) == 822;
    const BLIX type = instance.get_type();
    if (test_models) {
        const auto found = m_test.find(type.value());
        if (found != m_test.end()) return found->second;
    }
    // Also reached by a test atom whose type has no test model: "la_lab" gives "la_lab" for both
    // kinds of atom.
    if (const auto found = m_production.find(type.value()); found != m_production.end()) return found->second;

    const std::string name = type.cname();
    if (dax_mz_contains(name, "io48tilelvds_")) {
        if (!dax_mz_is_korvel(m_family)) DAX_INTERNAL_ERROR("dax_is_korvel(m_family)", DAX_MZ_TRANSLATOR_SOURCE);
        const DEV_PART_MANAGER parts;
        // Family 25 without this trait gets "io48tilelvds_0" even for a test atom, because this
        // return precedes the test model check. Family 45 skips the question, as the && stops at
        // the family comparison.
        if (m_family == 25 && !parts.test_device_trait_of(static_cast<DEV_DEVICE_ENUM>(m_device_code),
                                                          static_cast<DEV_DEVICE_TRAIT_ENUM>(41)))
            return "io48tilelvds_0";
        if (test_models) return "io_48_lvds_tile_test";
        // The helper exists only to answer the device question; the unique_ptr deletes it on
        // either return.
        const std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(
            MEM_MANAGER::get_default_segment(), static_cast<DEV_FAMILY_ENUM>(m_family), false));
        if (!io->device_has_dqs_in_buffer_reduction() || dax_mz_translator_switches().kz_revb_io48_as_reva)
            return "io_48_lvds_tile";
        return "io48tilelvds_0";
    }
    // Matches whole names only, so a bridge type such as one containing "cc_dcm_io_p2c_bf" is not
    // caught here and goes on to the rules below.
    if (const DAX_MZ_CC_DCM_ENUM cc_dcm = dax_mz_cc_dcm_type_of(name); cc_dcm != DAX_MZ_CC_DCM_INVALID) {
        if (!dax_mz_is_miradonte(m_family))
            DAX_INTERNAL_ERROR("dax_is_miradonte(m_family)", DAX_MZ_TRANSLATOR_SOURCE);
        return dax_mz_get_cc_dcm_netlist_type(m_device_code, cc_dcm, instance.get_path_str());
    }
    if (dax_mz_contains(name, "cc_dcm_io_p2c_bf")) {
        // For these devices the name is fixed and the instance's phys_name is not read; all others
        // must carry one of the listed names.
        if (m_device_code == 435 || m_family == 25) return "dcm_iof_cc_dcm_io_p2c_bf_0";
        return dax_mz_bridge_phys_name(
            instance,
            {"dcm_iof_cc_dcm_io_p2c_bf_0", "dcm_hpsio_cc_dcm_io_p2c_bf_0", "dcm_mpfeio_cc_dcm_io_p2c_bf_0",
             "crseam_jl_cc_dcm_io_p2c_bf_0", "crseam_sdmjlmdkz4_cc_dcm_io_p2c_bf_0", "crseam_jluib_cc_dcm_io_p2c_bf_0",
             "dcm_sdmjl_cc_dcm_io_p2c_bf_0", "crseam_sdmjlmdkz2_cc_dcm_io_p2c_bf_0", "crseam_kl_cc_dcm_io_p2c_bf_0"},
            "IO_P2C");
    }
    if (dax_mz_contains(name, "cc_dcm_hssi_p2c_bf")) {
        // Same split as for the IO bridges above.
        if (m_device_code == 435 || m_family == 25) return "dcm_aibf_cc_dcm_hssi_p2c_bf_0";
        return dax_mz_bridge_phys_name(instance,
                                       {"dcm_aibf_cc_dcm_hssi_p2c_bf_0", "dcm_aibcnoc_cc_dcm_hssi_p2c_bf_0",
                                        "crseam_dcmvseamaib0_cc_dcm_hssi_p2c_bf_0",
                                        "crseam_dcmvseamaib0uib_cc_dcm_hssi_p2c_bf_0"},
                                       "HSSI_P2C");
    }
    if (dax_mz_contains(name, "cc_tap_cs")) {
        if (!dax_mz_is_korvel(m_family)) DAX_INTERNAL_ERROR("dax_is_korvel(m_family)", DAX_MZ_TRANSLATOR_SOURCE);
        return "spine_top_cc_tap_cs_bf_0";
    }
    if (dax_mz_contains(name, "maib_ss_lib")) {
        if (!dax_mz_is_korvel(m_family)) DAX_INTERNAL_ERROR("dax_is_korvel(m_family)", DAX_MZ_TRANSLATOR_SOURCE);
        const char* netlist = test_models ? "maib_ss_lib_test" : "maib_ss_lib";
        dax_debug_printf("Loading XXXXXXXXXXXXXXX %s", netlist);
        return netlist;
    }
    static constexpr std::pair<const char*, const char*> plain[] = {{"soc_sdm", "soc_sdm"}, {"lsm_top_bf", "lsm_top_bf"}};
    for (const auto& [type_name, netlist] : plain) {
        if (name == type_name) {
            dax_debug_printf("TIM: Loading %s ", netlist);
            return netlist;
        }
    }
    // Exact names were already answered by m_test, so this catches longer type names that contain
    // one of the parts. A type with its own production entry never gets here: "hbmc_kz2h" contains
    // "hbmc" but keeps its production netlist for a test atom as well.
    if (test_models) {
        static constexpr std::pair<const char*, const char*> tests[] = {{"uib_topkz4_sub", "uib_topkz4h_sub_test"},
                                                                          {"hbmc", "hbmc_test"},
                                                                          {"ufikz4h_uibb", "ufikz4h_uibb_test"},
                                                                          {"ufikz4h_uibt", "ufikz4h_uibt_test"}};
        for (const auto& [part, netlist] : tests) {
            if (dax_mz_contains(name, part)) {
                dax_debug_printf("TIM: Loading %s ", netlist);
                return netlist;
            }
        }
    }
    // Not an error: the caller has to handle an empty name as a block without a netlist.
    return "";
}
