// Clock uncertainty of the MIRADONTE periphery: PLL reference and output
// jitter through the four PLL experts, clock-buffer jitter and the
// setup/hold uncertainty of general-purpose I/O registers, all read from the
// family's clock-uncertainty DAG for the first corner's conditions.
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_operating_conditions.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_wapl/wapl_instance.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include <algorithm>
#include <string>

namespace {

// Turns the settings of PLL, clock buffer and I/O register atoms into picosecond jitter records on
// timing nodes, or into extra delay on timing edges. The figures come from a DAG that is loaded on
// first use and narrowed to one node by temperature, voltage and speed key; the three add
// functions call ensure_micro_tnodes_dag before they touch that node. For a PLL, add_pll_jitter
// takes the counters, the bandwidth mode and the choice of terminals from an expert object, and
// forms its lookup keys from them. Atom settings are read through small helpers that raise an
// internal error when a read fails, so code after them works with a value that was really read.
constexpr const char* DAX_RBMJ_SOURCE = "vrl/dax/dax_roz_builder_miradonte";
constexpr int DAX_RBMJ_NUM_IOPLL_C_COUNTERS = 9;
constexpr int DAX_RBMJ_NUM_FPLL_C_COUNTERS = 4;

// Returns a reference so that callers need no null check of their own. The interface is fetched
// anew at each call and not kept.
LOF_INTERFACE& dax_rbmj_lof()
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) DAX_INTERNAL_ERROR("lof_result", DAX_RBMJ_SOURCE);
    return *lof;
}

// The attribute is a plain int so that callers can pass bare numbers as well as named enumerators.
// The error text can be replaced, which lets a caller name the exact read that failed.
int dax_rbmj_int(const KRB_ATOM_NODE* atom, int attribute, const char* error = "lof_result")
{
    int value = 0;
    if (!dax_rbmj_lof().get_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(attribute), &value))
        DAX_INTERNAL_ERROR(error, DAX_RBMJ_SOURCE);
    return value;
}

// Returns the raw enumerator as an int; callers compare it with numbers or, for some settings,
// calculate with it directly.
int dax_rbmj_enum(const KRB_ATOM_NODE* atom, int attribute, const char* error = "lof_result")
{
    int value = 0;
    if (!dax_rbmj_lof().get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), &value))
        DAX_INTERNAL_ERROR(error, DAX_RBMJ_SOURCE);
    return value;
}

bool dax_rbmj_bool(const KRB_ATOM_NODE* atom, int attribute)
{
    bool value = false;
    if (!dax_rbmj_lof().get_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), &value))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBMJ_SOURCE);
    return value;
}

// A micro-tnode key by name; unknown names are an internal error.
ZEB_MICRO_TNODES_ENUM dax_rbmj_key(const std::string& name)
{
    const ZEB_MICRO_TNODES_ENUM key = zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
    if (key == ZEB_MICRO_TNODES_INVALID) DAX_INTERNAL_ERROR("Invalid micro-tnode enum: " + name, DAX_RBMJ_SOURCE);
    return key;
}

// "OFFSET<n>", or -1 when no such key exists.
ZEB_MICRO_TNODES_ENUM dax_rbmj_offset_key(int counter)
{
    // Counter 12 gives "OFFSET12". Unlike dax_rbmj_key, a miss goes back to the caller without an
    // error, because add_pll_jitter then falls back to OFFSET8.
    const std::string name = "OFFSET" + std::to_string(counter);
    return zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
}

// Seconds to whole picoseconds, truncated toward zero.
int dax_rbmj_ps(float seconds) { return static_cast<int>(static_cast<double>(seconds) * 1e12); }

// Accepts null, so the result of a terminal lookup can be passed in directly; a missing terminal
// is treated like an unconnected one.
bool dax_rbmj_counts(const KRB_ATOM_ITERM* iterm) { return iterm != nullptr && iterm->is_connected(); }

// Division of IOPLL C counter i: 1 when bypassed, else high + low.
int dax_rbmj_iopll_counter(const KRB_ATOM_NODE* atom, int i)
{
    // The attributes are evenly spaced: bypass flags lie 2 apart from 1182, count pairs 4 apart
    // from 549. Counter 2 therefore reads its bypass at 1186 and its counts at 557 and 558; counts
    // of 3 and 2 divide by 5. The counts are not read when the counter is bypassed.
    if (dax_rbmj_bool(atom, 1182 + 2 * i)) return 1;
    return dax_rbmj_int(atom, 549 + 4 * i) + dax_rbmj_int(atom, 550 + 4 * i);
}

// The banner of a counter forced to 8, printed once per process and site.
void dax_rbmj_force_banner(int line, int case_number, const char* text)
{
    // The line comes from the caller, so the warning points at the place that forced the value and
    // not at this helper.
    gen_hack_warning(DAX_RBMJ_SOURCE, line, "timing team", case_number, text);
}

} // namespace

// ---- the clock-uncertainty DAG ----------------------------------------------------

std::string DAX_ROZ_BUILDER_MIRADONTE::temperature_key(int celsius)
{
    // -40 gives "MINUS_40" and 85 gives "85". The spelling has to match a micro-tnode name
    // exactly, since load_clock_uncertainty_dag passes the text to dax_rbmj_key, which rejects
    // unknown names.
    return celsius < 0 ? "MINUS_" + std::to_string(-celsius) : std::to_string(celsius);
}

std::string DAX_ROZ_BUILDER_MIRADONTE::voltage_key(int voltage_enum, int millivolts)
{
    // The enumerator is tested before the millivolts are used: 39 gives "VID2" and 40 to 42 give
    // "VID3" whatever the voltage is. Another enumerator with 900 mV gives "900MV".
    if (voltage_enum == 39) return "VID2";
    if (voltage_enum >= 40 && voltage_enum <= 42) return "VID3";
    return std::to_string(millivolts) + "MV";
}

// Maps a speed grade to the name of its DAG key. The first three grades build the name from the
// user string, while the others are folded onto fixed keys, so several grades read the same data.
std::string DAX_ROZ_BUILDER_MIRADONTE::speed_key(int speed_grade)
{
    switch (speed_grade) {
    case DEV_SPEED_1:
    case DEV_SPEED_2:
    case DEV_SPEED_3: {
        // A null user string is replaced by an empty one, because appending a null pointer to a
        // std::string is undefined.
        const char* user = kolv_get_user_string(static_cast<DEV_SPEED_ENUM>(speed_grade));
        return std::string("I") + (user != nullptr ? user : "");
    }
    case DEV_SPEED_5:
    case DEV_SPEED_II:
    case DEV_SPEED_IISCALED: return "I2";
    case DEV_SPEED_6:
    case DEV_SPEED_FF:
    case DEV_SPEED_FFSCALED: return "I3";
    case DEV_SPEED_TT:
    case DEV_SPEED_TTSCALED: return "I1";
    case DEV_SPEED_MIN:
    case DEV_SPEED_SS:
    case DEV_SPEED_SSSCALED: return "FF";
    default: break;
    }
    DAX_INTERNAL_ERROR("speed_grade == DEV_SPEED_1 || speed_grade == DEV_SPEED_2 || speed_grade == DEV_SPEED_3 || "
                       "speed_grade == DEV_SPEED_5 || speed_grade == DEV_SPEED_6 || speed_grade == DEV_SPEED_MIN || "
                       "speed_grade == DEV_SPEED_TT || speed_grade == DEV_SPEED_II || speed_grade == DEV_SPEED_FF || "
                       "speed_grade == DEV_SPEED_SS || speed_grade == DEV_SPEED_TTSCALED || speed_grade == "
                       "DEV_SPEED_IISCALED || speed_grade == DEV_SPEED_FFSCALED || speed_grade == DEV_SPEED_SSSCALED",
                       DAX_RBMJ_SOURCE);
    return "";
}

// Returns the DAG together with the node for the first corner's conditions. The caller takes
// ownership of the DAG; the node lies inside it, so it must not be deleted separately or used
// after the DAG is gone.
std::pair<ZEB_MICRO_TNODES_DAG*, ZEB_DAG_NODE*> DAX_ROZ_BUILDER_MIRADONTE::load_clock_uncertainty_dag()
{
    ZEB_MICRO_TNODES_DAG* dag = read_dag_from_yem("vlg_miradonte_clock_uncertainty",
                                                  static_cast<DEV_FAMILY_ENUM>(get_family_code()));
    if (dag == nullptr) DAX_INTERNAL_ERROR("dag != NULL", DAX_RBMJ_SOURCE);
    ZEB_DAG_NODE* root = dag->get_root();
    // This check stands before the try block, so it has to delete the DAG itself before raising
    // the error.
    if (root == nullptr) {
        delete dag;
        DAX_INTERNAL_ERROR("result != NULL", DAX_RBMJ_SOURCE);
    }
    // The DAG is held by a raw pointer until it is returned, so an exception from the steps below
    // must delete it on the way out.
    try {
        // The first corner's timing model: its part and its corner's supply
        // and temperature.
        const std::vector<ROZ_TIMING_MODEL> models = get_netlist()->get_corner_manager()->get_loaded_timing_models();
        // With no corners the index becomes -1, which the next test reports before it can be used
        // to index the models.
        const int internal = num_corners() > 0 ? get_internal_corner(0) : -1;
        if (internal < 0 || static_cast<std::size_t>(internal) >= models.size())
            DAX_INTERNAL_ERROR("corner < models.size()", DAX_RBMJ_SOURCE);
        const ROZ_TIMING_MODEL& model = models[static_cast<std::size_t>(internal)];
        DEV_PART_MANAGER parts;
        const DEV_PART_ENUM part = parts.find_part(model.get_part());
        if (part == DEV_PART_INVALID) DAX_INTERNAL_ERROR("part != DEV_PART_INVALID", DAX_RBMJ_SOURCE);
        // The model only decides between fast and slow: DAT_FAST_MODEL takes the part's default
        // fast corner, and other ids take its default slow corner. Voltage and temperature then
        // come from that default corner.
        const DEV_TIMING_MODEL_ENUM corner = model.get_id() == DAT_FAST_MODEL
                                                 ? DEV_OPERATING_CONDITIONS::get_default_fast_timing_corner(part)
                                                 : DEV_OPERATING_CONDITIONS::get_default_slow_timing_corner(part);
        DEV_VOLTAGE_ENUM voltage = DEV_VOLTAGE_INVALID;
        int temperature = 0;
        if (!DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(corner, &voltage, &temperature))
            DAX_INTERNAL_ERROR("DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(tm, &voltage, &temperature)",
                               DAX_RBMJ_SOURCE);
        const int mv = DEV_OPERATING_CONDITIONS::voltage_enum_to_mv(voltage);
        const DEV_SPEED_ENUM speed = parts.get_marketing_speed_of(part, false);
        gen_hack_warning(DAX_RBMJ_SOURCE, __LINE__, "timing team", 177120, "Fix speed grade numbering scheme");
        const std::string speed_text = speed_key(speed);
        const std::string temperature_text = temperature_key(temperature);
        const std::string voltage_text = voltage_key(voltage, mv);
        // The names are turned into keys before the walk, so an unknown name is reported by its
        // own text and not as a failed move.
        const ZEB_MICRO_TNODES_ENUM speed_enum = dax_rbmj_key(speed_text);
        const ZEB_MICRO_TNODES_ENUM temperature_enum = dax_rbmj_key(temperature_text);
        const ZEB_MICRO_TNODES_ENUM voltage_enum = dax_rbmj_key(voltage_text);
        dax_debug_printf("Using micro-tnode CU data for %s|%s|%s", temperature_text.c_str(), voltage_text.c_str(),
                         speed_text.c_str());
        // The first argument is the number of keys that follow. Their order, temperature then
        // voltage then speed, is the order of the DAG's levels and must be kept.
        ZEB_DAG_NODE* node = root->move_to_node(3, temperature_enum, voltage_enum, speed_enum);
        if (node == nullptr) DAX_INTERNAL_ERROR("result != NULL", DAX_RBMJ_SOURCE);
        return {dag, node};
    } catch (...) {
        delete dag;
        throw;
    }
}

void DAX_ROZ_BUILDER_MIRADONTE::ensure_micro_tnodes_dag()
{
    // The DAG is loaded once per builder and both members are set together. The conditions found
    // at the first call stay in use for later calls, so the corners must be in place before that
    // call.
    if (m_zeb_micro_tnodes_dag == nullptr) {
        const auto [dag, node] = load_clock_uncertainty_dag();
        m_zeb_micro_tnodes_dag = dag;
        m_micro_tnodes_dag = node;
    }
    // Both pointers are checked here because the callers go on to use the node without a test of
    // their own.
    if (m_zeb_micro_tnodes_dag == nullptr) DAX_INTERNAL_ERROR("m_zeb_micro_tnodes_dag != NULL", DAX_RBMJ_SOURCE);
    if (m_micro_tnodes_dag == nullptr) DAX_INTERNAL_ERROR("m_micro_tnodes_dag != NULL", DAX_RBMJ_SOURCE);
}

// ---- PLL experts -------------------------------------------------------------------

DAX_MIRADONTE_PLL_EXPERT::~DAX_MIRADONTE_PLL_EXPERT() = default;

// The block key picks the subtree below the conditions node in which add_pll_jitter makes its
// lookups, so each kind of PLL reads its own figures.
ZEB_MICRO_TNODES_ENUM DAX_MIRADONTE_IOPLL_EXPERT::get_micro_tnode_block() const { return dax_rbmj_key("PLL"); }
ZEB_MICRO_TNODES_ENUM DAX_MIRADONTE_FPLL_EXPERT::get_micro_tnode_block() const { return dax_rbmj_key("FPLL"); }
ZEB_MICRO_TNODES_ENUM DAX_MIRADONTE_LCPLL_EXPERT::get_micro_tnode_block() const { return dax_rbmj_key("LCPLL"); }
ZEB_MICRO_TNODES_ENUM DAX_MIRADONTE_CMU_CDR_EXPERT::get_micro_tnode_block() const
{
    return dax_rbmj_key("CMU_CDR");
}

// The M value is 1 when bypassed, else the sum of two counts. If setting 20167 reads 1, it is also
// multiplied by the division of C counter 2: counts of 4 and 4 with a C counter of 3 give 24.
int DAX_MIRADONTE_IOPLL_EXPERT::get_m_counter() const
{
    int m = dax_rbmj_bool(m_atom, 1162) ? 1 : dax_rbmj_int(m_atom, 543) + dax_rbmj_int(m_atom, 542);
    if (dax_rbmj_enum(m_atom, 20167) == 1) m *= dax_rbmj_iopll_counter(m_atom, 2);
    if (m < 1) DAX_INTERNAL_ERROR("m_cnt == 1 || m_cnt >= 2", DAX_RBMJ_SOURCE);
    return m;
}

int DAX_MIRADONTE_FPLL_EXPERT::get_m_counter() const
{
    VEK_BOOL_VECTOR bits;
    if (!dax_rbmj_lof().get_bitvec_data(m_atom, static_cast<LOF_BITVEC_DATA_ENUM>(4658), &bits))
        DAX_INTERNAL_ERROR("lof_result", DAX_RBMJ_SOURCE);
    std::uint64_t value = 0;
    // Bit i has the weight 2 to the power i, so bits 3 and 5 give 40. Stopping after 31 bits keeps
    // the result within a non-negative int. With no bits set the result is 0, and add_pll_jitter
    // then adds no reference records.
    for (std::uint32_t i = 0; i < bits.size() && i < 31; ++i)
        if (bits.get(i)) value |= std::uint64_t{1} << i;
    return static_cast<int>(value);
}

int DAX_MIRADONTE_LCPLL_EXPERT::get_m_counter() const
{
    // The feedback selection decides where M comes from: 1 reads the PLL's own counter, 0 derives
    // it from the clock generation block that drives the selected input. Other values are an
    // internal error.
    const int fb_select = dax_rbmj_enum(
        m_atom, LOF_ENUM_LC_CMU_FB_SELECT,
        "::lof_current_interface()->get_enum_data(m_atom, LOF_ENUM_LC_CMU_FB_SELECT, &fb_select)");
    int m = 0;
    if (fb_select == 1) {
        m = dax_rbmj_int(m_atom, LOF_INT_LC_CMU_M_COUNTER,
                         "::lof_current_interface()->get_int_data(m_atom, LOF_INT_LC_CMU_M_COUNTER, &mcounter)");
    } else if (fb_select == 0) {
        // The setting serves directly as the index among the inputs of port type 3034, so a
        // negative value has to be refused before the lookup.
        const int index = dax_rbmj_enum(
            m_atom, LOF_ENUM_LC_CMU_IQCLK_SEL,
            "::lof_current_interface()->get_enum_data(m_atom, LOF_ENUM_LC_CMU_IQCLK_SEL, &iqclk_mux_sel)");
        if (index < 0) DAX_INTERNAL_ERROR("iqclk_mux_index >= 0", DAX_RBMJ_SOURCE);
        const KRB_ATOM_ITERM* input =
            m_atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(3034), static_cast<unsigned>(index));
        // An unconnected input, or one without a source, leaves this null. M then stays 0 and is
        // raised to 8 at the end.
        const KRB_ATOM_OTERM* cgb_oterm = dax_rbmj_counts(input) ? krb_hier_get_source_oterm(input) : nullptr;
        if (cgb_oterm != nullptr) {
            if (!cgb_oterm->is_used_as(DB_OPORT_TX_IQTXRXCLK_OUT))
                DAX_INTERNAL_ERROR("cgb_oterm->is_used_as(DB_OPORT_TX_IQTXRXCLK_OUT)", DAX_RBMJ_SOURCE);
            const KRB_ATOM_NODE* cgb = cgb_oterm->get_node();
            // The type is checked first because the two settings read next belong to this kind of
            // atom.
            if (static_cast<int>(cgb->get_atom_type()) != KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM)
                DAX_INTERNAL_ERROR("cgb_atom->get_atom_type() == KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM",
                                   DAX_RBMJ_SOURCE);
            // The divider setting is the factor itself; the serialiser
            // mode is its width in bits.
            const int div = dax_rbmj_enum(cgb, LOF_ENUM_PM_CGB_MASTER_X1_DIV_M_SEL,
                                          "::lof_current_interface()->get_enum_data(cgb_atom, "
                                          "LOF_ENUM_PM_CGB_MASTER_X1_DIV_M_SEL, &x1_div_m_sel)");
            const int width = dax_rbmj_enum(
                cgb, LOF_ENUM_PM_CGB_MASTER_SER_MODE,
                "::lof_current_interface()->get_enum_data(cgb_atom, LOF_ENUM_PM_CGB_MASTER_SER_MODE, &ser_mode)");
            // The divider is multiplied by half the width: a divider of 2 with a width of 40 gives
            // 2 * 20 = 40. The halving is an integer division, so an odd width rounds down.
            m = static_cast<int>(static_cast<unsigned>(div) * (static_cast<unsigned>(width) / 2u));
        }
    } else {
        DAX_INTERNAL_ERROR("Unsupported LC PLL fb_select setting " + std::to_string(fb_select), DAX_RBMJ_SOURCE);
    }
    // Also catches the 0 left when no source was found, so this function returns at least 8.
    if (m < 8) {
        dax_rbmj_force_banner(__LINE__, 182784, "Forcing M-counter setting to 8 for LCPLL clock uncertainty");
        m = 8;
    }
    return m;
}

int DAX_MIRADONTE_CMU_CDR_EXPERT::get_m_counter() const
{
    int m = dax_rbmj_int(m_atom, 626);
    // A setting of 5 is reported and becomes 8, while 20 is returned unchanged.
    if (m < 8) {
        dax_rbmj_force_banner(__LINE__, 182784, "Forcing M-counter setting to 8 for CDR clock uncertainty");
        m = 8;
    }
    return m;
}

// Finds the C counter behind an output from its port usage and literal index, then returns that
// counter's division.
int DAX_MIRADONTE_IOPLL_EXPERT::get_output_c_counter(const KRB_ATOM_OTERM* output) const
{
    const int n = static_cast<int>(output->get_literal_index());
    int index = -1;
    // Two of the usages share the counters between them: 4379 takes the odd ones and 12640 the
    // even ones, while 4541 uses the index directly. Index 1 thus means counter 3, 2 or 1
    // respectively.
    switch (static_cast<int>(output->get_any_usage_as())) {
    case 4379: index = 2 * n + 1; break;
    case 4541: index = n; break;
    case 12640: index = 2 * n; break;
    case 12629: DAX_INTERNAL_ERROR("Need to support IOPLL C-counter EXTCLK", DAX_RBMJ_SOURCE); break;
    default: DAX_INTERNAL_ERROR("Unhandled output port type", DAX_RBMJ_SOURCE); break;
    }
    // The bound matters for the doubled indices: with literal index 4, usage 12640 gives 8, the
    // last counter, but usage 4379 gives 9 and is refused.
    if (index < 0 || index >= DAX_RBMJ_NUM_IOPLL_C_COUNTERS)
        DAX_INTERNAL_ERROR("c_counter_idx >= 0 && c_counter_idx < NUM_C_COUNTERS", DAX_RBMJ_SOURCE);
    return dax_rbmj_iopll_counter(m_atom, index);
}

int DAX_MIRADONTE_FPLL_EXPERT::get_output_c_counter(const KRB_ATOM_OTERM* output) const
{
    if (static_cast<int>(output->get_any_usage_as()) != 4541)
        DAX_INTERNAL_ERROR("Unhandled output port type", DAX_RBMJ_SOURCE);
    const int index = static_cast<int>(output->get_literal_index());
    // Checked before the index is used on the four-entry attribute table below.
    if (index < 0 || index >= DAX_RBMJ_NUM_FPLL_C_COUNTERS)
        DAX_INTERNAL_ERROR("c_counter_idx >= 0 && c_counter_idx < NUM_C_COUNTERS", DAX_RBMJ_SOURCE);
    static constexpr int attributes[DAX_RBMJ_NUM_FPLL_C_COUNTERS] = {605, 608, 611, 614};
    const int c = dax_rbmj_int(m_atom, attributes[index]);
    // A stored 0 stands for division by 1. Without this, add_pll_jitter would take the 0 as a
    // reason to skip the output.
    if (c == 0) return 1;
    // Settings 3 to 7 are reported and looked up as 8; 1, 2 and values from 8 upwards pass through
    // unchanged.
    if (c >= 3 && c <= 7) {
        dax_rbmj_force_banner(__LINE__, 176558, "Forcing C-counter setting to 8 for FPLL clock uncertainty");
        return 8;
    }
    return c;
}

// The output is ignored and the M value stands in for the C counter, so the output lookup uses the
// same offset as the reference lookup. The value is already at least 8 here.
int DAX_MIRADONTE_LCPLL_EXPERT::get_output_c_counter(const KRB_ATOM_OTERM*) const { return get_m_counter(); }
int DAX_MIRADONTE_CMU_CDR_EXPERT::get_output_c_counter(const KRB_ATOM_OTERM*) const { return get_m_counter(); }

// The setting is passed on unshifted, so its raw values must match what add_pll_jitter expects: 3
// for HIGH, 2 for MEDIUM, others for LOW.
int DAX_MIRADONTE_IOPLL_EXPERT::get_bandwidth_mode() const { return dax_rbmj_enum(m_atom, 8907); }
int DAX_MIRADONTE_CMU_CDR_EXPERT::get_bandwidth_mode() const { return dax_rbmj_enum(m_atom, 8907); }

int DAX_MIRADONTE_FPLL_EXPERT::get_bandwidth_mode() const
{
    // The value is read but not used; the read still raises an error if the setting is
    // unavailable. The mode is 1 in each case, so FPLL lookups use the LOW column.
    dax_rbmj_enum(m_atom, 20293);
    return 1;
}

int DAX_MIRADONTE_LCPLL_EXPERT::get_bandwidth_mode() const
{
    // This setting counts from 0 while the modes count from 1, so each value is moved up by one.
    // An unknown value is an error and does not silently become LOW.
    switch (dax_rbmj_enum(m_atom, 20768)) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: break;
    }
    DAX_INTERNAL_ERROR("Unexpected LCPLL bandwidth type", DAX_RBMJ_SOURCE);
    return 1;
}

namespace {

// Compares the single usage that the terminal reports with the list, so the lists below decide
// which terminals receive jitter.
bool dax_rbmj_used_as_any(const KRB_ATOM_OTERM* output, std::initializer_list<int> types)
{
    const int usage = static_cast<int>(output->get_any_usage_as());
    return std::find(types.begin(), types.end(), usage) != types.end();
}

bool dax_rbmj_input_used_as_any(const KRB_ATOM_ITERM* input, std::initializer_list<int> types)
{
    const int usage = static_cast<int>(input->get_any_usage_as());
    return std::find(types.begin(), types.end(), usage) != types.end();
}

} // namespace

bool DAX_MIRADONTE_IOPLL_EXPERT::is_pll_clock_output(const KRB_ATOM_OTERM* o) const
{
    // These are the usages that get_output_c_counter can map to a counter. A usage added here
    // needs a case there too, or add_pll_jitter runs into its error.
    return dax_rbmj_used_as_any(o, {4379, 4541, 12640});
}
bool DAX_MIRADONTE_FPLL_EXPERT::is_pll_clock_output(const KRB_ATOM_OTERM* o) const
{
    // Has to agree with the one usage accepted by this expert's get_output_c_counter.
    return dax_rbmj_used_as_any(o, {4541});
}
bool DAX_MIRADONTE_LCPLL_EXPERT::is_pll_clock_output(const KRB_ATOM_OTERM* o) const
{
    // No counter mapping depends on this list, as this expert's get_output_c_counter ignores the
    // output.
    return dax_rbmj_used_as_any(o, {16225, 16226, 17790, 17791});
}
bool DAX_MIRADONTE_CMU_CDR_EXPERT::is_pll_clock_output(const KRB_ATOM_OTERM* o) const
{
    return dax_rbmj_used_as_any(o, {17758, 17764, 17766});
}

bool DAX_MIRADONTE_IOPLL_EXPERT::is_pll_refclk_input(const KRB_ATOM_ITERM* i) const
{
    // The IOPLL accepts three reference usages where the other experts accept one; inputs with
    // other usages get no jitter record.
    return dax_rbmj_input_used_as_any(i, {3156, 10594, 10605});
}
bool DAX_MIRADONTE_FPLL_EXPERT::is_pll_refclk_input(const KRB_ATOM_ITERM* i) const
{
    return dax_rbmj_input_used_as_any(i, {3156});
}
bool DAX_MIRADONTE_LCPLL_EXPERT::is_pll_refclk_input(const KRB_ATOM_ITERM* i) const
{
    return dax_rbmj_input_used_as_any(i, {3156});
}
bool DAX_MIRADONTE_CMU_CDR_EXPERT::is_pll_refclk_input(const KRB_ATOM_ITERM* i) const
{
    return dax_rbmj_input_used_as_any(i, {3156});
}

// A false here makes add_pll_jitter look up LFD for the reference, where a fractional PLL takes
// TIE_FRAC.
bool DAX_MIRADONTE_IOPLL_EXPERT::is_fractional() const { return false; }
bool DAX_MIRADONTE_CMU_CDR_EXPERT::is_fractional() const { return false; }
bool DAX_MIRADONTE_FPLL_EXPERT::is_fractional() const
{
    return dax_rbmj_enum(m_atom, LOF_ENUM_CMU_FPLL_DSM_MODE,
                         "::lof_current_interface()->get_enum_data(m_atom, LOF_ENUM_CMU_FPLL_DSM_MODE , &dsm_mode)") ==
           1;
}
bool DAX_MIRADONTE_LCPLL_EXPERT::is_fractional() const
{
    return dax_rbmj_enum(m_atom, LOF_ENUM_LC_CMU_DSM_MODE,
                         "::lof_current_interface()->get_enum_data(m_atom, LOF_ENUM_LC_CMU_DSM_MODE , &dsm_mode)") == 1;
}

// ---- jitter ------------------------------------------------------------------------

void add_pll_jitter(DAX_ROZ_BUILDER_MIRADONTE& builder, KRB_ATOM_NODE* pll, const DAX_MIRADONTE_PLL_EXPERT& expert)
{
    // The work is done in two passes, inputs before outputs, because the input pass finds out
    // whether the reference is dedicated and the output pass needs that answer.
    const bool cascading = builder.get_family_switches().m_cascading_pll_jitter;
    // Must come before get_micro_tnodes_node is used below, since this call fills in that node.
    builder.ensure_micro_tnodes_dag();
    ROZ_NETLIST* netlist = builder.get_netlist();
    const int m = expert.get_m_counter();
    const int mode = expert.get_bandwidth_mode();
    const ZEB_MICRO_TNODES_ENUM bandwidth = dax_rbmj_key(mode == 3 ? "HIGH" : mode == 2 ? "MEDIUM" : "LOW");
    ZEB_DAG_NODE* block = builder.get_micro_tnodes_node()->move_to_node(1, expert.get_micro_tnode_block());
    // Resolved once as the fallback for both passes; it is used without another existence test, so
    // the block needs OFFSET8 data for each quantity looked up.
    const ZEB_MICRO_TNODES_ENUM offset8 = dax_rbmj_key("OFFSET8");

    // Found before the input pass because the extra 200 ps on the reference applies only if some
    // clock output is in use.
    bool outputs_used = false;
    for (const KRB_ATOM_OTERM* output : pll->oterms())
        if (dax_oterm_is_connected(output) && expert.is_pll_clock_output(output)) outputs_used = true;

    // Starts as true so that a PLL without a timed reference input, or with the cascading switch
    // off, gets no extra output jitter.
    bool dedicated = true;
    for (const KRB_ATOM_ITERM* input : pll->iterms()) {
        if (!dax_rbmj_counts(input) || !expert.is_pll_refclk_input(input)) continue;
        ROZ_NODE* node = netlist->get_node_for_iterm(input);
        if (node == nullptr) {
            dax_debug_printf("Warning: Skipping jitter for PLL output that is connected in atom netlist, but has no "
                             "ROZ node!");
            continue;
        }
        if (m == 0) continue;
        ZEB_MICRO_TNODES_ENUM key = dax_rbmj_offset_key(m);
        ZEB_MICRO_TNODES_ENUM quantity;
        if (expert.is_fractional()) {
            dax_debug_printf("Fractional jitter look-up");
            quantity = dax_rbmj_key("TIE_FRAC");
        } else {
            dax_debug_printf("Integer jitter look-up");
            quantity = dax_rbmj_key("LFD");
        }
        // The key is tested first, so an invalid one is not handed to the DAG. If there is no
        // OFFSET200 entry, for example, an M of 200 uses the figures for 8.
        if (key == ZEB_MICRO_TNODES_INVALID || !block->data_exists(3, key, quantity, bandwidth)) {
            dax_debug_printf("Warning: Invalid M-counter value.  Using M=8 for PLL jitter calculation");
            key = offset8;
        }
        const int v = dax_rbmj_ps(block->get_data(3, key, quantity, bandwidth));
        // This figure and the SPE figure below are added as two separate records with the same
        // codes, not as one sum.
        builder.add_jitter_record(node, 2, 4, v);
        // Uses the key chosen above, so after a fallback both figures belong to M=8.
        int s = dax_rbmj_ps(block->get_data(3, key, dax_rbmj_key("SPE"), bandwidth));
        if (cascading) {
            dedicated = ROZ_UTILITY::check_dedicated_pll_refclk(netlist, input);
            // A reference that is not dedicated costs 200 ps more: an SPE figure of 30 ps is
            // recorded as 230.
            if (!dedicated && outputs_used) {
                dax_debug_printf("PLL Atom %s is not using a dedicated reference clock",
                                 pll->get_string_hpath().c_str());
                s += 200;
            }
        }
        builder.add_jitter_record(node, 2, 4, s);
    }

    const ZEB_MICRO_TNODES_ENUM hfr = dax_rbmj_key("HFR");
    for (const KRB_ATOM_OTERM* output : pll->oterms()) {
        // The connection test also accepts an output whose fanout is known only through a boundary
        // port, so such an output receives jitter as well.
        if (!dax_oterm_is_connected(output) || !expert.is_pll_clock_output(output)) continue;
        ROZ_NODE* node = netlist->get_node_for_oterm(output);
        if (node == nullptr) {
            dax_debug_printf("Warning: Skipping jitter for PLL output that is connected in atom netlist, but has no "
                             "ROZ node!");
            continue;
        }
        const int c = expert.get_output_c_counter(output);
        if (c == 0) continue;
        ZEB_MICRO_TNODES_ENUM key = dax_rbmj_offset_key(c);
        // The fallback is decided for each output separately; one output with an unlisted C value
        // does not change the key used for the others.
        if (key == ZEB_MICRO_TNODES_INVALID || !block->data_exists(3, key, hfr, bandwidth)) {
            dax_debug_printf("Warning: Invalid C-counter value.  Using C=8 for PLL jitter calculation");
            key = offset8;
        }
        int h = dax_rbmj_ps(block->get_data(3, key, hfr, bandwidth));
        // With a reference that is not dedicated, each output gets 100 ps more, so 25 ps becomes
        // 125.
        if (cascading && !dedicated) h += 100;
        builder.add_jitter_record(node, 1, 3, h);
    }
}

bool DAX_ROZ_BUILDER_MIRADONTE::clock_buffer_type_is_hssi(const std::string& type_name)
{
    static const std::string hssi_prefix = "cc_dcm_h_";
    static const std::string io_prefix = "cc_dcm_io_";
    // The HSSI prefix is tried first, then the I/O prefix has to match. A name starting with
    // "cc_dcm_h_" gives true and one starting with "cc_dcm_io_" gives false; an empty or other
    // name is an internal error, not a silent false.
    if (type_name.compare(0, hssi_prefix.size(), hssi_prefix) == 0) return true;
    if (type_name.compare(0, io_prefix.size(), io_prefix) != 0)
        DAX_INTERNAL_ERROR("bcm_intent_name_str.compare(0, io_prefix.size(), io_prefix) == 0", DAX_RBMJ_SOURCE);
    return false;
}

bool DAX_ROZ_BUILDER_MIRADONTE::is_hssi_clock_buffer(const KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != NULL", DAX_RBMJ_SOURCE);
    // Needed as an argument of the instance lookup; its value is not used afterwards.
    int chip = 0;
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
    if (!instance) DAX_INTERNAL_ERROR("instance", DAX_RBMJ_SOURCE);
    const char* type = instance->get_type().cname();
    // A null type name is passed as an empty string, which the prefix check then reports as an
    // error.
    return clock_buffer_type_is_hssi(type != nullptr ? type : "");
}

void DAX_ROZ_BUILDER_MIRADONTE::add_clkbuf_jitter(KRB_ATOM_NODE* atom)
{
    // Tested first so that a family without this jitter does not load the DAG at all.
    if (!m_family_switches.m_dcm_jitter) return;
    ensure_micro_tnodes_dag();
    if (static_cast<int>(atom->get_atom_type()) != KRB_ATOM_MIRADONTE_CLKBUF_ENUM)
        DAX_INTERNAL_ERROR("atom_type == KRB_ATOM_MIRADONTE_CLKBUF_ENUM", DAX_RBMJ_SOURCE);
    ZEB_DAG_NODE* block = m_micro_tnodes_dag->move_to_node(1, dax_rbmj_key("CLKBUF"));
    // One figure is chosen by tile kind and used for all inputs of the buffer.
    const float x = block->get_data(1, dax_rbmj_key(is_hssi_clock_buffer(atom) ? "HSSI_TILE" : "IO_48_LVDS_TILE"));
    const int xi = dax_rbmj_ps(x);
    for (const KRB_ATOM_ITERM* input : atom->iterms()) {
        if (!dax_rbmj_counts(input)) continue;
        ROZ_NODE* node = get_netlist()->get_node_for_iterm(input);
        // A connected input without a timing node is passed over without a message, unlike in
        // add_pll_jitter.
        if (node != nullptr) add_jitter_record(node, 1, 12, xi);
    }
}

// Reduces the setup and hold figures of both directions to one worst value and adds it to the
// delays of the edges that leave selected register inputs.
void DAX_ROZ_BUILDER_MIRADONTE::add_gpio_register_uncertainty(KRB_ATOM_NODE* atom)
{
    if (!m_family_switches.m_gpio_jitter) return;
    ensure_micro_tnodes_dag();
    ZEB_DAG_NODE* gpio = m_micro_tnodes_dag->move_to_node(1, dax_rbmj_key("GPIO"));
    const ZEB_MICRO_TNODES_ENUM c2p = dax_rbmj_key("C2P");
    const ZEB_MICRO_TNODES_ENUM p2c = dax_rbmj_key("P2C");
    // Starting from 0 means that negative table entries cannot shorten a delay.
    float u = 0.0f;
    // SETUP may be absent and is then left out, whereas HOLD below is fetched with the asserting
    // move. Setup figures of 40 and 50 ps with hold figures of 60 and 30 ps give 60 ps.
    if (ZEB_DAG_NODE* setup = gpio->move_to_node_without_assert(1, dax_rbmj_key("SETUP")))
        u = std::max({u, setup->get_data(1, c2p), setup->get_data(1, p2c)});
    ZEB_DAG_NODE* hold = gpio->move_to_node(1, dax_rbmj_key("HOLD"));
    u = std::max({u, hold->get_data(1, c2p), hold->get_data(1, p2c)});
    // Once per atom and builder, in every corner: a second call would widen
    // the delays again.
    if (!m_gpio_done.insert(atom->get_id()).second) return;
    for (const KRB_ATOM_ITERM* input : atom->iterms()) {
        if (!dax_rbmj_counts(input)) continue;
        const int usage = static_cast<int>(input->get_any_usage_as());
        // Only inputs with these two usages are widened; the register's other inputs keep their
        // delays.
        if (usage != 7 && usage != 3051) continue;
        ROZ_NODE* node = get_netlist()->get_node_for_iterm(input);
        if (node == nullptr) continue;
        for (ROZ_EDGE* edge : node->get_fanout_edges()) {
            if (edge == nullptr) DAX_INTERNAL_ERROR("edge != NULL", "vrl/dax/dax_roz_builder");
            if (!update_roz_only()) edge->set_unateness(edge->get_unateness());
            // The same amount goes into each corner, although it was read for the first corner's
            // conditions.
            for (std::size_t c = 0; c < num_corners(); ++c) {
                const int corner = get_internal_corner(c);
                int ps[8];
                // The uncertainty is put in series with the delay the edge already has, the same
                // amount for each transition. Conversion to whole picoseconds comes after the
                // addition, so the two parts are not rounded separately.
                const DAX_TRANSITION_DELAYS d =
                    dax_combine_arc_delays_in_series(dax_roz_edge_delays(edge, corner), DAX_TRANSITION_DELAYS::all(u));
                dax_delays_to_int_ps(d, ps);
                edge->set_or_add_all_delays(ps, corner, false);
            }
        }
    }
}
