// The optimiser's delay tables (the delay each setting of a kind adds per
// orientation, edge and corner, from the chain's cell delay or a per-step
// delay, and the clock-delay-control table from the device timing model),
// and reading and writing chain settings on atoms.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_gen/gen_profile_bins.h"
#include "koj_lof/lof_interface.h"
#include "vlg_biq/biq_node.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"

#include <climits>
#include <cmath>
#include <iostream>

namespace {

// Builds, for each supported delay-chain kind, a list of settings with the delay each one adds,
// then reads those lists to answer delay queries and writes chosen settings back to atoms. Cell
// delays are fetched per timing corner first, because building a setting's value looks them up and
// falls back to a scaled step delay where none is defined. Each value holds a grid of four rows by
// corner: rise and fall for a non-horizontal pad, then rise and fall for a horizontal one. Queries
// find a value by its setting number and pick the row pair from the atom's orientation. Writing
// goes through either the delay-chain operation or the utility, depending on the kind.
constexpr const char* ADT_SOURCE = "fitter/holma/holma_auto_delay_chain_op";
constexpr int ADC_KORVEL_FAMILY = 45;
// Marks the bypassed state as a setting number. It lies outside the real settings 0 to 63, so a
// search by setting cannot confuse the two.
constexpr unsigned ADC_CLOCK_DELAY_CONTROL_BYPASS = 9999;
constexpr int ADC_CLOCK_DELAY_CONTROL_BYPASS_DELAY = -28;
constexpr int ADC_CLOCK_DELAY_CONTROL_SETTINGS = 64;
// The clock-delay-control element of the device timing model, under the
// delay-chain node, and the code of its delay.
constexpr int ADC_BIQ_DELAY_CHAIN_NODE = 8;
constexpr int ADC_BIQ_CLOCK_DELAY_CONTROL = 562;
constexpr int ADC_BIQ_CLOCK_DELAY_CONTROL_DELAY = 137;
// The atom datum of a clock-delay-control atom's setting.
constexpr LOF_INT_DATA_ENUM ADC_LOF_INT_CLOCK_DELAY_CONTROL_SETTING = static_cast<LOF_INT_DATA_ENUM>(183);
// The cell-delay codes of the whole chains; GOU_CELL_DELAY_MAX says "no
// cell" (the kinds without a cell delay of their own).
int adc_cell_delay_code(int kind)
{
    switch (kind) {
    case 430: return 191;
    case 431: return 193;
    case 446: return 189;
    case 448: return 195;
    case 449: return 197;
    default: return GOU_CELL_DELAY_MAX;
    }
}

} // namespace

// Converts seconds to whole picoseconds, rounding halves away from zero: 1.6e-12 gives 2 and
// -1.6e-12 gives -2. The undefined marker and results that do not fit the int range come back as
// HOLMA_UNSET_SLACK.
int HOLMA_AUTO_DELAY_CHAIN_OP::round_delay_to_ps(double seconds)
{
    // Narrowing to float comes first so that the exact comparison with the float marker -3e38f can
    // match a value that was widened to double on the way in.
    const float value = static_cast<float>(seconds);
    if (value == -3e38f) return HOLMA_UNSET_SLACK;
    const double ps = static_cast<double>(value) * 1e12;
    // The cast below truncates toward zero, so the half is added in the direction of the sign.
    const double rounded = ps < 0 ? ps - 0.5 : ps + 0.5;
    // The range is checked while the value is still a double, since casting an out-of-range double
    // to int is undefined.
    if (rounded >= static_cast<double>(INT_MAX) || rounded <= static_cast<double>(HOLMA_UNSET_SLACK))
        return HOLMA_UNSET_SLACK;
    return static_cast<int>(rounded);
}

// Fills m_gou_cell_delays, one delay per kind and corner, for build_delay_value to use. It has to
// run before the tables are built; without an entry there, the values are computed from the scaled
// step instead.
void HOLMA_AUTO_DELAY_CHAIN_OP::init_gou_cell_delays()
{
    // Both a fast and a slow model must be loaded, even if the corners in use need just one of
    // them.
    const DEV_TIMING_MODEL_ENUM fast = YUST_UTILITY::get_loaded_timing_model_enum(1);
    if (fast == DEV_TIMING_MODEL_INVALID) HOLMA_INTERNAL_ERROR("dev_fast_timing_model_enum != DEV_TIMING_MODEL_INVALID", ADT_SOURCE);
    const DEV_TIMING_MODEL_ENUM slow = YUST_UTILITY::get_loaded_timing_model_enum(0);
    if (slow == DEV_TIMING_MODEL_INVALID) HOLMA_INTERNAL_ERROR("dev_slow_timing_model_enum != DEV_TIMING_MODEL_INVALID", ADT_SOURCE);
    const int device = static_cast<int>(m_dev_basic_info->get_device_enum());
    const auto fast_model = GOU_TIMING_MODEL::get_timing_model(device, 1, fast, nullptr, nullptr, false, false);
    const auto slow_model = GOU_TIMING_MODEL::get_timing_model(device, 0, slow, nullptr, nullptr, false, false);
    for (LOF_UINT_DATA_ENUM kind : m_supported_chain_types) {
        // The subscript creates the entry even for a kind without a cell, so readers must test
        // is_defined() and not rely on the entry's presence.
        auto& delays = m_gou_cell_delays[static_cast<int>(kind)];
        for (int c = 0; c < m_num_timing_corners; ++c) {
            const int corner_kind = m_timing_corners[c];
            if (corner_kind < 0 || corner_kind > 2) continue;
            // Corner kinds other than the fast one share the slow model here.
            const auto& model = corner_kind == HEP_TIMING_MODEL_FAST ? fast_model : slow_model;
            const int code = adc_cell_delay_code(static_cast<int>(kind));
            // A kind without a cell of its own keeps the undefined delay.
            if (model != nullptr && code < GOU_CELL_DELAY_MAX) delays[c] = model->get_cell_delay(code, 0);
            if (m_verbose)
                std::cout << "init_gou_cell_delay: " << static_cast<int>(kind) << '\t' << c << '\t'
                          << delays[c].to_string() << '\n';
        }
    }
}

// Appends one table per supported kind to m_auto_delay_chain_infos, which takes ownership of the
// raw pointer each builder returns. A skipped kind has no table, so get_delay_chain_info returns
// null for it and its delays read as 0.
void HOLMA_AUTO_DELAY_CHAIN_OP::build_auto_delay_chain_vec_new()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "build_auto_delay_chain_vec", 2147483647, nullptr);
    for (LOF_UINT_DATA_ENUM kind : m_supported_auto_chain_types) {
        // Kind 418 is left out in every case if it counts as a PLL kind; the other PLL kinds are
        // built only when m_set_pll_delay_chains is on.
        if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind) && (kind == 418 || !m_set_pll_delay_chains)) continue;
        AUTO_DELAY_CHAIN_INFO* info = kind == 19 && m_clk_delay_ctrl ? build_delay_chain_info_vec_for_clk_delay_ctrl(kind)
                                                                     : build_delay_chain_info_vec_new(kind);
        m_auto_delay_chain_infos.emplace_back(info);
    }
    GEN_PROFILE_BINS::close("build_auto_delay_chain_vec");
}

HOLMA_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* HOLMA_AUTO_DELAY_CHAIN_OP::build_delay_chain_info_vec_new(
    LOF_UINT_DATA_ENUM kind)
{
    const unsigned max_setting = get_max_delay_chain_setting(kind);
    // The loop below runs up to and including the maximum, so a maximum of UINT_MAX would make the
    // unsigned counter wrap and never end.
    if (max_setting >= static_cast<unsigned>(INT_MAX)) HOLMA_INTERNAL_ERROR("max_delay_setting < INT_MAX", ADT_SOURCE);
    auto info = std::make_unique<AUTO_DELAY_CHAIN_INFO>();
    info->kind = static_cast<int>(kind);
    // Settings run from 0 to the maximum inclusive, so a maximum of 15 gives 16 values.
    for (unsigned s = 0; s <= max_setting; ++s) info->values.emplace_back(build_delay_value(kind, s));
    return info.release();
}

// Builds the clock-delay-control table: the bypass value first, then settings 0 to 63 with delays
// read from the device timing model. All four rows get the same number, as the model is asked for
// one delay per setting and corner. The caller owns the result.
HOLMA_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* HOLMA_AUTO_DELAY_CHAIN_OP::build_delay_chain_info_vec_for_clk_delay_ctrl(
    LOF_UINT_DATA_ENUM kind)
{
    auto info = std::make_unique<AUTO_DELAY_CHAIN_INFO>();
    info->kind = static_cast<int>(kind);
    auto bypass = std::make_unique<AUTO_DELAY_CHAIN_VALUE>();
    bypass->setting = ADC_CLOCK_DELAY_CONTROL_BYPASS;
    for (int c = 0; c < m_num_timing_corners; ++c)
        for (auto& row : bypass->delay) row[c] = ADC_CLOCK_DELAY_CONTROL_BYPASS_DELAY;
    // With the bypass at index 0, setting s sits at index s + 1, so a value must be looked up by
    // its setting field and not by position.
    info->values.push_back(std::move(bypass));
    const BIQ_NODE* roots[HOLMA_ADC_MAX_CORNERS] = {};
    for (int c = 0; c < m_num_timing_corners; ++c) {
        const int model_kind = HEP_DELAY_CHAIN_UTIL::get_dat_timing_model(m_timing_corners[c]);
        // The loaded corner and speed grade of the model kind.
        roots[c] = YUST_UTILITY::retrieve_biq_root_node_for_loaded_model(model_kind);
    }
    for (int s = 0; s < ADC_CLOCK_DELAY_CONTROL_SETTINGS; ++s) {
        auto value = std::make_unique<AUTO_DELAY_CHAIN_VALUE>();
        value->setting = static_cast<unsigned>(s);
        for (int c = 0; c < m_num_timing_corners; ++c) {
            // A missing root or node yields the illegal value, so it ends in the same internal
            // error as a missing delay.
            const BIQ_NODE* node = roots[c] != nullptr ? roots[c]->get_node({ADC_BIQ_DELAY_CHAIN_NODE}) : nullptr;
            const int delay = node != nullptr
                                  ? node->get_value(ADC_BIQ_CLOCK_DELAY_CONTROL, s / 10,
                                                    BIQ_NODE::get_biq_point_enum_for_index(s % 10),
                                                    ADC_BIQ_CLOCK_DELAY_CONTROL_DELAY)
                                  : BIQ_ILLEGAL_VALUE;
            if (delay == BIQ_ILLEGAL_VALUE) HOLMA_INTERNAL_ERROR("delay != BIQ_ILLEGAL_DELAY", ADT_SOURCE);
            for (auto& row : value->delay) row[c] = delay;
        }
        info->values.push_back(std::move(value));
    }
    return info.release();
}

// Computes the delays of one setting in each corner. Kinds 430, 431 and 446 add a scaled base and
// a share of the cell delay; kind 448 uses the scaled step alone. Other kinds get no delay
// assigned here. The caller owns the result.
HOLMA_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_VALUE* HOLMA_AUTO_DELAY_CHAIN_OP::build_delay_value(LOF_UINT_DATA_ENUM kind,
                                                                                               unsigned setting)
{
    auto value = std::make_unique<AUTO_DELAY_CHAIN_VALUE>();
    value->setting = setting;
    const bool korvel = m_family == ADC_KORVEL_FAMILY;
    const double step = korvel ? 3.298 : 4.471;
    const bool use_cell_delay = korvel && kind != 448;
    const int k = static_cast<int>(kind);
    for (int c = 0; c < m_num_timing_corners; ++c) {
        double scaler = 1.0;
        double rise = 0.0;
        double fall = 0.0;
        const int corner_kind = m_timing_corners[c];
        const bool slow = corner_kind == HEP_TIMING_MODEL_SLOW || corner_kind == HEP_TIMING_MODEL_SLOW_COLD;
        // A corner that is neither slow nor fast keeps scaler 1.0 and no cell delay.
        if (slow || corner_kind == HEP_TIMING_MODEL_FAST) {
            if (slow) {
                // Speed grades other than 6 and 12 keep scaler 1.0.
                if (m_speed_grade == 6) scaler = korvel ? 1.14 : 1.125;
                else if (m_speed_grade == 12) scaler = korvel ? 1.23 : 1.342;
            } else {
                scaler = korvel ? 0.76 : 0.5;
            }
            const auto found = m_gou_cell_delays.find(k);
            // Kind 448 never takes this path, because its branch below ignores rise and fall and
            // would be left with a zero scaler.
            if (use_cell_delay && found != m_gou_cell_delays.end() && found->second[c].is_defined()) {
                rise = found->second[c].get_delay(0, 0, 0) / 2.0;
                fall = found->second[c].get_delay(3, 0, 0) / 2.0;
                // A zero scaler cancels the base below, so the cell delay replaces the estimate
                // and is not added on top of it.
                scaler = 0.0;
            }
        }
        if (k == 430 || k == 431 || k == 446) {
            // The cast drops the fraction: setting 3 with scaler 1.14 gives 246.24, stored as 246.
            const int base = static_cast<int>(setting * 72.0 * scaler);
            const unsigned m = get_max_delay_chain_setting(kind);
            // A kind without settings (largest 0) adds no chain share.
            const int rise_share = m == 0 ? 0 : round_delay_to_ps(setting * rise / m);
            const int fall_share = m == 0 ? 0 : round_delay_to_ps(setting * fall / m);
            // Rows 0 and 2 are rise and rows 1 and 3 fall, so both orientations get equal delays
            // here.
            value->delay[0][c] = value->delay[2][c] = base + rise_share;
            value->delay[1][c] = value->delay[3][c] = base + fall_share;
            if (m_verbose)
                holma_debug_printf("delay db: delay = %d, speed grade scaler = %g, setting = %d, gou_rise = %f, gou_fall = %f",
                                   base, scaler, static_cast<int>(setting), rise, fall);
        } else if (k == 448) {
            // Truncated as well: setting 10 with step 4.471 and scaler 0.5 gives 22.355, stored as
            // 22.
            const int delay = static_cast<int>(setting * step * scaler);
            for (auto& row : value->delay) row[c] = delay;
            if (m_verbose)
                holma_debug_printf("delay db: %d, speed grade scaler = %g, setting = %d", delay, scaler,
                                   static_cast<int>(setting));
        }
    }
    return value.release();
}

// Adds b's delays into a in place, over the full corner capacity and not just the corners in use.
// The setting of a is left alone, and neither pointer may be null.
void HOLMA_AUTO_DELAY_CHAIN_OP::add_delays(AUTO_DELAY_CHAIN_VALUE* a, const AUTO_DELAY_CHAIN_VALUE* b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < HOLMA_ADC_MAX_CORNERS; ++c) a->delay[r][c] += b->delay[r][c];
}

// Returns a pointer into the owned tables, so the caller must not delete it. Null means no table
// was built for the kind.
const HOLMA_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_INFO* HOLMA_AUTO_DELAY_CHAIN_OP::get_delay_chain_info(int kind) const
{
    for (const auto& info : m_auto_delay_chain_infos)
        if (info->kind == kind) return info.get();
    return nullptr;
}

unsigned HOLMA_AUTO_DELAY_CHAIN_OP::get_max_delay_chain_setting(LOF_UINT_DATA_ENUM kind) const
{
    // These families get a fixed maximum for kind 144 without asking the utility. The result sets
    // the table size and also how set_best_delay_chain_setting splits a paired value.
    if (kind == 144 && (m_family == 8 || m_family == 12 || m_family == 19)) return 16;
    return m_vosk_delay_chain_util->get_max_delay_chain_setting(kind);
}

const HOLMA_AUTO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN_VALUE* HOLMA_AUTO_DELAY_CHAIN_OP::find_value(int kind,
                                                                                             int setting) const
{
    const AUTO_DELAY_CHAIN_INFO* info = get_delay_chain_info(kind);
    // A negative setting is refused before the cast, which would otherwise turn it into a huge
    // unsigned number.
    if (info == nullptr || setting < 0) return nullptr;
    for (const auto& value : info->values)
        if (value->setting == static_cast<unsigned>(setting)) return value.get();
    return nullptr;
}

// Returns the smaller or larger of the rise and fall delays of a setting for the atom's
// orientation. An unknown setting or a corner outside the array gives 0, which a caller cannot
// tell from a real zero delay; a null atom is an internal error.
int HOLMA_AUTO_DELAY_CHAIN_OP::get_dmf_value(LOF_UINT_DATA_ENUM kind, int setting, const KRB_ATOM_NODE* atom,
                                             bool smaller, int corner)
{
    if (atom == nullptr) HOLMA_INTERNAL_ERROR("atom is NULL!", ADT_SOURCE);
    const AUTO_DELAY_CHAIN_VALUE* value = find_value(static_cast<int>(kind), setting);
    if (value == nullptr || corner < 0 || corner >= HOLMA_ADC_MAX_CORNERS) return 0;
    const int h = is_horizontal_pad(atom) ? 1 : 0;
    // The row pair starts at 0 or 2, so a horizontal pad reads rows 2 and 3. Atoms that are not
    // pins read rows 0 and 1.
    const int r = value->delay[2 * h][corner];
    const int f = value->delay[2 * h + 1][corner];
    return smaller ? std::min(r, f) : std::max(r, f);
}

int HOLMA_AUTO_DELAY_CHAIN_OP::rf_delay(const OPTIMIZATION_ELEMENT* element, int setting, int corner, bool smaller)
{
    return get_dmf_value(element->kind, setting, element->atom, smaller, corner);
}

// Reads the atom's present setting in the numbering the tables use, so the result can be passed to
// find_value.
unsigned HOLMA_AUTO_DELAY_CHAIN_OP::get_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind)
{
    // The atom netlist marks a clock-delay-control atom by the setting
    // datum it carries (atoms of other kinds never have it).
    int clock_delay_control = 0;
    if (m_lof_interface != nullptr &&
        m_lof_interface->get_int_data(atom, ADC_LOF_INT_CLOCK_DELAY_CONTROL_SETTING, &clock_delay_control))
        return clock_delay_control < 0 ? ADC_CLOCK_DELAY_CONTROL_BYPASS : static_cast<unsigned>(clock_delay_control);
    // PLL kinds, the cascaded pad-to-register chain and plain chains read
    // as the delay-chain operation reads them.
    return m_delay_chain_op->get_delay_chain_setting(atom, kind);
}

// Writes one setting to one chain of the atom, without splitting it over a paired chain.
bool HOLMA_AUTO_DELAY_CHAIN_OP::set_delay_chain(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value)
{
    // PLL kinds and the cascaded pad-to-register chain are written as the
    // delay-chain operation writes them.
    if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind) ||
        (kind == LOF_UINT_PAD_TO_INPUT_REGISTER_DELAY && m_pad_to_reg_util != nullptr))
        return m_delay_chain_op->set_delay_chain(atom, kind, static_cast<int>(value));
    std::uint32_t current = 0;
    // An unchanged value returns early, which keeps the netlist from being marked as modified for
    // nothing.
    if (m_lof_interface != nullptr && m_lof_interface->get_uint_data(atom, kind, &current) && current == value) return true;
    const bool result = m_vosk_delay_chain_util->set_delay_chain_uint_value_on_atom(atom, kind, value);
    m_env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
    return result;
}

// Splits a combined value over a chain and its paired chain, with the partner as the low digit in
// base m + 1. With a partner maximum of 7, value 29 becomes 29 / 8 = 3 for this kind and 29 % 8 =
// 5 for the partner.
bool HOLMA_AUTO_DELAY_CHAIN_OP::set_best_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind,
                                                             unsigned value)
{
    const LOF_UINT_DATA_ENUM partner = m_hep_delay_chain_util->get_paired_delay_chain_type(kind);
    // With no partner, or a partner whose maximum is 0, m is 0 and the whole value goes to this
    // kind.
    const unsigned m = partner != LOF_UINT_DATA_INVALID ? get_max_delay_chain_setting(partner) : 0;
    const unsigned first = m != 0 ? value / (m + 1) : value;
    const unsigned rest = m != 0 ? value % (m + 1) : 0;
    // Kinds 12 and 13 are written straight to the atom data; their partner is not written and the
    // netlist is not marked as modified here.
    if (kind == 12 || kind == 13) {
        if (m_lof_interface != nullptr) m_lof_interface->set_uint_data(atom, kind, first);
        return true;
    }
    // If the first write fails the partner is not touched, but a failure on the partner leaves the
    // first write in place.
    if (!set_delay_chain(atom, kind, first)) return false;
    return m != 0 ? set_delay_chain(atom, partner, rest) : true;
}

// Takes the value as the setting of this kind alone, so a combined value must go through
// set_best_delay_chain_setting instead.
bool HOLMA_AUTO_DELAY_CHAIN_OP::set_best_delay_chain_setting_new(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind,
                                                                 unsigned value)
{
    if (kind == 12 || kind == 13) {
        if (m_lof_interface != nullptr) m_lof_interface->set_uint_data(atom, kind, value);
        return true;
    }
    return set_delay_chain(atom, kind, value);
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::has_user_option(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const
{
    // PLL kinds always report no user setting, without consulting the utility.
    if (VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind)) return false;
    return m_vosk_delay_chain_util->has_user_uint_setting(atom, kind);
}

// Kind 15 (the cascaded pad-to-register chain) is used when the pin's I/O
// utility says so, like the kinds of the I/O utility's own list.
bool HOLMA_AUTO_DELAY_CHAIN_OP::is_delay_chain_used(LOF_UINT_DATA_ENUM kind, const KRB_ATOM_NODE* atom, bool) const
{
    const int k = static_cast<int>(kind);
    // Kinds 414 to 417 need both a fractional PLL atom and the support flag.
    if (k >= 414 && k <= 417) return HOLMA_DELAY_CHAIN_OP::is_fractional_pll(atom) && m_pll_auto_delay_chain_support;
    if (k == 430 || k == 431 || k == 446 || k == 448 || k == 15)
        return m_hep_atom_io_util != nullptr && m_hep_atom_io_util->is_delay_chain_used(atom, kind);
    // Any other kind is an internal error and not a plain false, so a newly supported kind must be
    // added above before it is asked about here.
    HOLMA_INTERNAL_ERROR("Unknown Delay Chain", ADT_SOURCE);
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::is_horizontal_pad(const KRB_ATOM_NODE* atom) const
{
    // The null and pin tests come first, so the delay-chain operation is asked only about real
    // pins; everything else counts as not horizontal.
    return atom != nullptr && atom->is_pin() && m_delay_chain_op->is_horizontal_pad(atom);
}

int HOLMA_AUTO_DELAY_CHAIN_OP::translate_delay_type(LOF_UINT_DATA_ENUM kind)
{
    return VOSK_DELAY_CHAIN_UTIL_BODY::translate_delay_chain_from_lof_to_biq(kind);
}

int HOLMA_AUTO_DELAY_CHAIN_OP::translate_delay_value(LOF_UINT_DATA_ENUM kind, unsigned value)
{
    return VOSK_DELAY_CHAIN_UTIL_BODY::translate_delay_value(kind, value);
}
