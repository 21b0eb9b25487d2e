/*
 * Translates between the delay settings stored as time parameters on an atom and the delay in
 * picoseconds they give at a timing corner. A chain knows its step, its largest count and its
 * increment per corner; a group adds up its chains or spreads a wanted delay over them, coarsest
 * first; the model picks the group and supplies the corner. Input and feedback groups work against
 * each other, so the net delay is input minus feedback, while output and LVDS groups stand alone
 * and are reached by index. Chains go into a group first, the group must be finalized before the
 * model takes it, and finalizing the model closes it to further groups.
 */
#include "fitter/gande/gande_pll_configurable_delay_model.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"

#include "koj_lof/lof_interface.h"
#include "vrl_roz/roz_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr const char* gpcdm_SOURCE = "fitter/gande/gande_pll_configurable_delay_model";

BIG_TIME gpcdm_zero_ps() { return BIG_TIME("0 ps"); }

// A parameter read as a time; zero when the atom holds none.
BIG_TIME gpcdm_read_time(const KRB_ATOM_NODE* atom, GANDE_LOF_PARAM_SYMBOL param)
{
    BIG_TIME value("0 ps");
    if (LOF_INTERFACE* lof = lof_current_interface()) lof->get_time_param(atom, param, &value);
    return value;
}

// The result tells callers whether the setting really went in. They subtract a chain's share from
// the remaining delay only on true.
bool gpcdm_write_time(KRB_ATOM_NODE* atom, GANDE_LOF_PARAM_SYMBOL param, const BIG_TIME& value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    return lof != nullptr && lof->set_time_param(atom, param, value);
}

// A null key means the group has no enable and nothing is written. The parameter is only set to
// true here, so setting a chain back to 0 does not switch it off again.
void gpcdm_write_enable(KRB_ATOM_NODE* atom, GANDE_LOF_PARAM_SYMBOL key)
{
    if (key.is_null()) return;
    if (LOF_INTERFACE* lof = lof_current_interface()) lof->set_bool_param(atom, key, true);
}

// Sums are built in 64 bits and cut to int here: 3000000000 becomes 2147483647. The lower bound
// lies two above INT_MIN, so a saturated result can be negated without overflow.
int gpcdm_saturate(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, INT_MIN + 2LL, INT_MAX));
}

} // namespace

// ---- one chain --------------------------------------------------------------------------------

GANDE_DELAY_CHAIN_INFO::GANDE_DELAY_CHAIN_INFO(GANDE_LOF_PARAM_SYMBOL setting_name, const BIG_TIME& step,
                                               std::uint32_t max_setting, int default_increment,
                                               float gou_cell_delay_fast, float gou_cell_delay_other,
                                               VEK_HASH_LITE<std::string, int> corner_increments)
    : m_setting_name(setting_name), m_step(step), m_max_setting(max_setting),
      m_corner_increments(std::move(corner_increments)), m_default_increment(default_increment),
      m_gou_fast(gou_cell_delay_fast), m_gou_other(gou_cell_delay_other)
{
}

// The corner name must match an entry exactly; otherwise the default increment applies, which may
// itself be the undefined marker.
int GANDE_DELAY_CHAIN_INFO::get_delay_increment(const std::string& corner) const
{
    const auto it = m_corner_increments.find(corner);
    return it != m_corner_increments.end() ? it->second : m_default_increment;
}

// Uses the GOU cell delay for the corner if it passes the plausibility test below, and otherwise
// falls back to the plain increment. The GOU values are held in seconds, the increments in
// picoseconds.
int GANDE_DELAY_CHAIN_INFO::get_gou_cell_delay_increment(const std::string& corner) const
{
    const bool debug = GANDE_CONFIG::gou_cell_delay_debug_msg();
    // An undefined default becomes a huge negative number. The deviation then comes out at about
    // 100 percent, above the limit of 80, so the GOU delay is not used.
    const float default_seconds = m_default_increment == GANDE_UNDEFINED_DELAY_INCREMENT
                                      ? -3e38f
                                      : static_cast<float>(m_default_increment) * 1e-12f;
    // Any corner name that contains "fast" in lower case takes the fast value; the rest share the
    // other one.
    const float gou = corner.find("fast") != std::string::npos ? m_gou_fast : m_gou_other;
    // Percentage by which the GOU delay lies below the default. With a default of 50 ps, 20 ps
    // gives 60 and passes, while 5 ps gives 90 and is refused. A larger GOU delay gives a negative
    // number and passes. With a default of 0 the division gives minus infinity, which passes too.
    // The reference is the default increment, not the corner's own entry.
    const double deviation =
        (static_cast<double>(default_seconds) - static_cast<double>(gou)) / static_cast<double>(default_seconds) * 100.0;
    const bool use_gou = gou > 0.0f && gou < 1e30f && std::round(static_cast<double>(gou)) != 123.0 &&
                         !(deviation > 80.0);
    if (debug) {
        gande_debug_printf("GANDE_GOU_CELL_DELAY_DEBUG: The operating conditions are %s.", corner.c_str());
        gande_debug_printf(use_gou ? "GANDE_GOU_CELL_DELAY_DEBUG: Will be using GOU delays."
                                   : "GANDE_GOU_CELL_DELAY_DEBUG: Will not be using GOU cell delays.");
    }
    if (!use_gou) return get_delay_increment(corner);
    // Seconds to picoseconds, then rounded to the nearest integer by adding a half before the cast
    // cuts the fraction: 2.36e-11 s is 23.6 ps, becomes 24.1 and yields 24.
    float ps = gou * 1e12f;
    ps += ps < 0.0f ? -0.5f : 0.5f;
    // A cell delay beyond the integer range is taken as the largest one.
    if (!(ps < 2147483520.0f)) return INT_MAX;
    // The cast is within range because of the test above: 2147483520 is the largest float below
    // 2^31.
    return static_cast<int>(ps);
}

// The maximum setting is a count of steps, not a time: a step of 25 ps and a maximum of 15 give
// 375 ps.
BIG_TIME GANDE_DELAY_CHAIN_INFO::max_legal_setting() const { return m_step * static_cast<long long>(m_max_setting); }

// ---- a group of chains -------------------------------------------------------------------------

void GANDE_DELAY_CHAIN_GROUP::add_delay_chain_info(const GANDE_DELAY_CHAIN_INFO& info)
{
    if (m_finalized) GANDE_INTERNAL_ERROR("Cannot add delay chains to finalized delay chain group.", gpcdm_SOURCE);
    // Comparing with the last chain is enough, as the earlier ones passed the same test. Equal
    // steps are allowed. The order matters because the setters below walk the chains once from
    // front to back and leave the remainder to the later ones; with a fine chain in front, it
    // would be used up before the coarse one.
    if (!m_chains.empty() && m_chains.back().get_step() < info.get_step())
        GANDE_INTERNAL_ERROR("Must add delay chains in order of decreasing granularity", gpcdm_SOURCE);
    m_chains.push_back(info);
}

void GANDE_DELAY_CHAIN_GROUP::set_enable_key(GANDE_LOF_PARAM_SYMBOL key)
{
    if (m_finalized) GANDE_INTERNAL_ERROR("Cannot modify settings to finalized delay chain group.", gpcdm_SOURCE);
    m_enable_key = key;
}

// Each setting is turned back into a number of steps and multiplied by the increment for the
// corner. A setting of 75 ps with a step of 25 ps is 3 steps, and at an increment of 30 ps it
// counts as 90 ps. The stored time is thus a nominal value and can differ from the delay returned.
// A parameter the atom does not hold reads as zero and adds nothing.
int GANDE_DELAY_CHAIN_GROUP::delay_from_settings(const KRB_ATOM_NODE* atom, const std::string& corner, bool gou) const
{
    long long sum = 0;
    for (const GANDE_DELAY_CHAIN_INFO& chain : m_chains) {
        const long long count = gpcdm_read_time(atom, chain.get_setting_name()) / chain.get_step();
        const int increment = gou ? chain.get_gou_cell_delay_increment(corner) : chain.get_delay_increment(corner);
        if (gou && GANDE_CONFIG::gou_cell_delay_debug_msg())
            gande_debug_printf("GANDE_GOU_CELL_DELAY_DEBUG: The GOU cell delay increment is %f ps.",
                               static_cast<double>(increment));
        sum += count * increment;
    }
    return gpcdm_saturate(sum);
}

int GANDE_DELAY_CHAIN_GROUP::get_delay_from_current_settings(const KRB_ATOM_NODE* atom, const std::string& corner) const
{
    return delay_from_settings(atom, corner, false);
}

int GANDE_DELAY_CHAIN_GROUP::get_gou_cell_delay_from_current_settings(const KRB_ATOM_NODE* atom,
                                                                      const std::string& corner) const
{
    return delay_from_settings(atom, corner, true);
}

// Adds up the chains at their largest count, without looking at an atom. Chains with 15 steps of
// 30 ps and 7 steps of 5 ps give 450 + 35 = 485.
int GANDE_DELAY_CHAIN_GROUP::maximum(const std::string& corner, bool gou) const
{
    long long sum = 0;
    // The cast has to come before the multiplication: the maximum is unsigned, and multiplying it
    // directly by an int would be done in unsigned arithmetic, where a negative increment wraps
    // around.
    for (const GANDE_DELAY_CHAIN_INFO& chain : m_chains)
        sum += static_cast<long long>(chain.get_max_setting()) *
               (gou ? chain.get_gou_cell_delay_increment(corner) : chain.get_delay_increment(corner));
    return gpcdm_saturate(sum);
}

int GANDE_DELAY_CHAIN_GROUP::get_maximum_possible_delay(const std::string& corner) const { return maximum(corner, false); }

int GANDE_DELAY_CHAIN_GROUP::get_maximum_possible_gou_cell_delay(const std::string& corner) const
{
    return maximum(corner, true);
}

// Spreads a nominal time over the chains and returns whether it was met exactly. With steps of 100
// ps (at most 3) and 25 ps (at most 7), 375 ps becomes 3 and 3 and gives true; 370 ps becomes 3
// and 2, leaves 20 ps and gives false. Settings written before a false result are not undone.
bool GANDE_DELAY_CHAIN_GROUP::set_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom,
                                                                    BIG_TIME engineering_delay) const
{
    // A group can only add delay. Callers with a signed value must choose the side first, as the
    // model does for input and feedback.
    if (engineering_delay < gpcdm_zero_ps()) GANDE_INTERNAL_ERROR("engineering_delay >= BIG_TIME(\"0 ps\")", gpcdm_SOURCE);
    for (const GANDE_DELAY_CHAIN_INFO& chain : m_chains) {
        const long long count =
            std::min<long long>(engineering_delay / chain.get_step(), static_cast<long long>(chain.get_max_setting()));
        const BIG_TIME value = chain.get_step() * count;
        gpcdm_write_enable(atom, m_enable_key);
        // If a write fails, its share stays in the remainder, so the finer chains that follow may
        // still take it up.
        if (gpcdm_write_time(atom, chain.get_setting_name(), value)) engineering_delay -= value;
    }
    return engineering_delay == gpcdm_zero_ps();
}

// Like the engineering setter, but the target is a delay at the corner and is divided by the
// corner's increments. With increments of 90 and 20 and a target of 250, the chains get 2 and 3
// steps and the result is 240. Division cuts off, so with positive increments the chosen steps do
// not exceed the target.
int GANDE_DELAY_CHAIN_GROUP::mimic(KRB_ATOM_NODE* atom, int delay, const std::string& corner, bool gou) const
{
    long long remaining = delay;
    for (const GANDE_DELAY_CHAIN_INFO& chain : m_chains) {
        const int increment = gou ? chain.get_gou_cell_delay_increment(corner) : chain.get_delay_increment(corner);
        // A chain without a usable increment (0 or not known), or a
        // remainder that asks for a negative count, is set to 0.
        long long count = 0;
        if (increment != 0 && increment != GANDE_UNDEFINED_DELAY_INCREMENT) count = remaining / increment;
        count = std::clamp<long long>(count, 0, static_cast<long long>(chain.get_max_setting()));
        // The count was found from the corner's increment, but the parameter stores nominal time,
        // so it is multiplied by the step here.
        const BIG_TIME value = chain.get_step() * count;
        gpcdm_write_enable(atom, m_enable_key);
        if (gpcdm_write_time(atom, chain.get_setting_name(), value)) remaining -= count * increment;
    }
    // Reads the settings back instead of returning delay minus remaining. A chain whose write
    // failed then counts with the setting it still has.
    return delay_from_settings(atom, corner, gou);
}

int GANDE_DELAY_CHAIN_GROUP::set_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay,
                                                             const std::string& corner) const
{
    return mimic(atom, delay, corner, false);
}

int GANDE_DELAY_CHAIN_GROUP::set_gou_cell_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay,
                                                                      const std::string& corner) const
{
    return mimic(atom, delay, corner, true);
}

// ---- the model -----------------------------------------------------------------------------------

void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::check_can_take(const GANDE_DELAY_CHAIN_GROUP& group,
                                                        const char* finalized_text) const
{
    if (m_finalized) GANDE_INTERNAL_ERROR(finalized_text, gpcdm_SOURCE);
    if (!group.is_finalized()) GANDE_INTERNAL_ERROR("Please finalize delay chain group before adding to the model.", gpcdm_SOURCE);
}

// A second call before finalize() replaces the earlier group, and the same holds for the feedback
// group. Output and LVDS groups are collected instead.
void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_input_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group)
{
    check_can_take(group, "Cannot set delay chain group to finalized delay chain model.");
    m_input = group;
}

void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_feedback_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group)
{
    check_can_take(group, "Cannot set delay chain group to finalized delay chain model.");
    m_feedback = group;
}

// The order of the calls fixes the index by which a group is reached later, starting at 0. LVDS
// groups are numbered separately in the same way.
void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::add_output_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group)
{
    check_can_take(group, "Cannot add delay chain group to finalized delay chain model.");
    m_output_delay_chains_vec.push_back(group);
}

void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::add_lvds_delay_chains(const GANDE_DELAY_CHAIN_GROUP& group)
{
    check_can_take(group, "Cannot add delay chain group to finalized delay chain model.");
    m_lvds_delay_chains_vec.push_back(group);
}

void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::finalize()
{
    // Picks up the corner so that queries can be made right after finalizing, provided the timing
    // netlist exists by then.
    on_timing_corner_change();
    m_finalized = true;
}

// Works on a finalized model too, since the corner may change during its life. Without an
// initialized netlist the previous corner stays, so it has to be called again once there is one.
// Settings on atoms are not touched, but the delays computed from them follow the new corner.
void GANDE_PLL_CONFIGURABLE_DELAY_MODEL::on_timing_corner_change()
{
    if (const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist_if_initialized())
        m_timing_corner = netlist->get_timing_model();
}

// Common range check for the output methods. The index is unsigned, so a negative value passed in
// turns into a very large one and is caught by the same test.
const GANDE_DELAY_CHAIN_GROUP& GANDE_PLL_CONFIGURABLE_DELAY_MODEL::output(std::size_t index) const
{
    if (!(index < m_output_delay_chains_vec.size()))
        GANDE_INTERNAL_ERROR("0 <= index && index < m_output_delay_chains_vec.size()", gpcdm_SOURCE);
    return m_output_delay_chains_vec[index];
}

const GANDE_DELAY_CHAIN_GROUP& GANDE_PLL_CONFIGURABLE_DELAY_MODEL::lvds(std::size_t index) const
{
    if (!(index < m_lvds_delay_chains_vec.size()))
        GANDE_INTERNAL_ERROR("0 <= index && index < m_lvds_delay_chains_vec.size()", gpcdm_SOURCE);
    return m_lvds_delay_chains_vec[index];
}

const GANDE_DELAY_CHAIN_GROUP& GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_output_delay_chains(std::size_t index) const
{
    return output(index);
}

const GANDE_DELAY_CHAIN_GROUP& GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_lvds_delay_chains(std::size_t index) const
{
    return lvds(index);
}

// The corner is not a parameter here or in the queries below; they answer for the one stored last,
// and results from before and after a corner change should not be mixed.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_input_delay_from_current_settings(const KRB_ATOM_NODE* atom) const
{
    return m_input.get_delay_from_current_settings(atom, m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_input_gou_cell_delay_from_current_settings(const KRB_ATOM_NODE* atom) const
{
    return m_input.get_gou_cell_delay_from_current_settings(atom, m_timing_corner);
}

// Returned as a plain amount without a sign. Whoever wants the net delay has to subtract it from
// the input delay.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_feedback_delay_from_current_settings(const KRB_ATOM_NODE* atom) const
{
    return m_feedback.get_delay_from_current_settings(atom, m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_feedback_gou_cell_delay_from_current_settings(
    const KRB_ATOM_NODE* atom) const
{
    return m_feedback.get_gou_cell_delay_from_current_settings(atom, m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_output_delay_from_current_settings(const KRB_ATOM_NODE* atom,
                                                                               std::size_t index) const
{
    return output(index).get_delay_from_current_settings(atom, m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_lvds_delay_from_current_settings(const KRB_ATOM_NODE* atom,
                                                                             std::size_t index) const
{
    return lvds(index).get_delay_from_current_settings(atom, m_timing_corner);
}

// With feedback at 0 this is also the upper limit of the net delay that
// set_delay_chains_to_mimic_delay() can reach.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_input_delay() const
{
    return m_input.get_maximum_possible_delay(m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_input_gou_cell_delay() const
{
    return m_input.get_maximum_possible_gou_cell_delay(m_timing_corner);
}

// Its negative is the lower limit of the net delay, reached with the input chains at 0.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_feedback_delay() const
{
    return m_feedback.get_maximum_possible_delay(m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_feedback_gou_cell_delay() const
{
    return m_feedback.get_maximum_possible_gou_cell_delay(m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_output_delay(std::size_t index) const
{
    return output(index).get_maximum_possible_delay(m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::get_maximum_possible_lvds_delay(std::size_t index) const
{
    return lvds(index).get_maximum_possible_delay(m_timing_corner);
}

// The sign picks the side: +300 ps goes to the input chains with feedback at 0, and -300 ps
// becomes 300 ps of feedback with input at 0. Zero takes the second path and clears both.
bool GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom,
                                                                               const BIG_TIME& delay) const
{
    if (gpcdm_zero_ps() < delay) {
        // If the delay cannot be met exactly, the method stops here and the opposite side keeps
        // its old setting. After false, the atom's net delay must therefore be read again and not
        // assumed.
        if (!m_input.set_delay_chains_to_engineering_value(atom, delay)) return false;
        return m_feedback.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
    }
    if (!m_feedback.set_delay_chains_to_engineering_value(atom, -delay)) return false;
    return m_input.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
}

// There is no opposing group to take a negative delay, so one ends in the group's internal error.
// The same goes for the LVDS version.
bool GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_output_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom,
                                                                                      std::size_t index,
                                                                                      const BIG_TIME& delay) const
{
    return output(index).set_delay_chains_to_engineering_value(atom, delay);
}

bool GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_lvds_delay_chains_to_engineering_value(KRB_ATOM_NODE* atom,
                                                                                    std::size_t index,
                                                                                    const BIG_TIME& delay) const
{
    return lvds(index).set_delay_chains_to_engineering_value(atom, delay);
}

// Sets a signed net delay for the stored corner and returns the one reached, with the same sign
// convention. Only one side carries delay afterwards, so that the two do not cancel each other out
// and use up range.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay) const
{
    if (static_cast<double>(delay) > 0.0) {
        // The engineering setter is used to clear the unused side because zero needs no corner
        // increment.
        m_feedback.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
        return m_input.set_delay_chains_to_mimic_delay(atom, delay, m_timing_corner);
    }
    m_input.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
    // The feedback group works with positive amounts, so the sign is turned on the way in and
    // again on the way out: -250 asks for 250, and if 240 is reached the result is -240. The
    // 64-bit negation is needed for INT_MIN, whose positive value does not fit an int and is cut
    // to 2147483647.
    return -m_feedback.set_delay_chains_to_mimic_delay(atom, gpcdm_saturate(-static_cast<long long>(delay)), m_timing_corner);
}

// Same split by sign, with the GOU increments. Both versions write the same parameters on the
// atom, so the later call replaces the settings of the earlier one.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_gou_cell_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, int delay) const
{
    if (static_cast<double>(delay) > 0.0) {
        m_feedback.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
        return m_input.set_gou_cell_delay_chains_to_mimic_delay(atom, delay, m_timing_corner);
    }
    m_input.set_delay_chains_to_engineering_value(atom, gpcdm_zero_ps());
    return -m_feedback.set_gou_cell_delay_chains_to_mimic_delay(atom, gpcdm_saturate(-static_cast<long long>(delay)),
                                                                 m_timing_corner);
}

// A negative delay raises no error here, unlike in the engineering version: with positive
// increments the counts are held at 0 and the chains are cleared.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_output_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, std::size_t index,
                                                                               int delay) const
{
    return output(index).set_delay_chains_to_mimic_delay(atom, delay, m_timing_corner);
}

int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::set_lvds_delay_chains_to_mimic_delay(KRB_ATOM_NODE* atom, std::size_t index,
                                                                             int delay) const
{
    return lvds(index).set_delay_chains_to_mimic_delay(atom, delay, m_timing_corner);
}

// Changes the net delay relative to what the atom has now and returns the change reached, not the
// new total. With input at 90, feedback at 0 and an amount of -200, the target is -110; if
// feedback reaches 110, the result is -110 - 90 = -200. The side in use can change on the way.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::adjust_delay_chains_by_amount(KRB_ATOM_NODE* atom, int amount) const
{
    const long long current = static_cast<long long>(get_input_delay_from_current_settings(atom)) -
                              get_feedback_delay_from_current_settings(atom);
    // The sum is 64 bits wide because current and amount may each be near the int limits.
    const int achieved = set_delay_chains_to_mimic_delay(atom, gpcdm_saturate(current + amount));
    return gpcdm_saturate(achieved - current);
}

// Reading and setting both use the GOU increments here. With plain increments on one side, the
// difference would compare two different scales.
int GANDE_PLL_CONFIGURABLE_DELAY_MODEL::adjust_gou_cell_delay_chains_by_amount(KRB_ATOM_NODE* atom, int amount) const
{
    const long long current = static_cast<long long>(get_input_gou_cell_delay_from_current_settings(atom)) -
                              get_feedback_gou_cell_delay_from_current_settings(atom);
    const int achieved = set_gou_cell_delay_chains_to_mimic_delay(atom, gpcdm_saturate(current + amount));
    return gpcdm_saturate(achieved - current);
}
