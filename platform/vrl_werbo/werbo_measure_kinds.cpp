/*
 * Evaluates timing, extreme, ringback and monotonicity measurements on recorded waveforms. The
 * kinds share one pattern: fetch the signal from the context, resolve named levels against it,
 * search the samples, and call set_result on success. An early return leaves the previous value
 * and completion flag as they were, so reset has to run before a measurement is evaluated again.
 * The serialize methods append the configuration in a fixed token order, and collect_nodes reports
 * the nodes that were set.
 */
#include "vrl_werbo/werbo_measure_kinds.h"

#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_text.h"
#include "vrl_werbo/werbo_types.h"

#include <algorithm>
#include <cmath>

namespace {

// " " and the node's token.
void add_node_token(std::string& tokens, const WERBO_NODE* node)
{
    tokens += ' ';
    // An unset node still takes up a token, so the tokens after it keep their positions.
    if (node != nullptr)
        tokens += node->get_token();
    else
        tokens += '-';
}

void add_level_token(std::string& tokens, const WERBO_LEVEL& level)
{
    tokens += ' ';
    level.append_token(tokens);
}

// Leaves out unset nodes but keeps duplicates: a trigger and a target on the same node add it
// twice.
void add_node(std::vector<const WERBO_NODE*>& nodes, const WERBO_NODE* node)
{
    if (node != nullptr) nodes.push_back(node);
}

}  // namespace

// Walks neighbouring sample pairs and counts the crossings that match edge and delay. An edge code
// other than rise or fall accepts both directions. When false is returned, at is left untouched.
bool werbo_find_crossing(const std::vector<double>& t, const std::vector<double>& v, double level, int occurrence,
                         int edge, double delay, double& at)
{
    const size_t n = std::min(t.size(), v.size());
    // An occurrence below 1 is treated as the first crossing.
    const int wanted = std::max(occurrence, 1);
    int count = 0;
    for (size_t i = 1; i < n; ++i) {
        const double a = v[i - 1] - level;
        const double b = v[i] - level;
        // The earlier sample must lie strictly off the level, while the later one may land on it.
        // With level 0, the samples -1, 0, 1 therefore count as one rise, not two.
        const bool rise = a < 0.0 && b >= 0.0;
        const bool fall = a > 0.0 && b <= 0.0;
        if ((edge == WERBO_EDGE_RISE && !rise) || (edge == WERBO_EDGE_FALL && !fall) || (!rise && !fall)) continue;
        // Linear interpolation between the samples: level 0.5, values 0.2 and 1.0 at times 1 and 2
        // give a = -0.3, b = 0.5 and tc = 1.375. A crossing was found, so a and b differ and the
        // division is defined.
        const double tc = t[i - 1] + (t[i] - t[i - 1]) * (a / (a - b));
        // The interpolated time is compared, so a crossing in the interval that contains delay is
        // judged by its own time. Skipped crossings do not use up an occurrence.
        if (tc < delay) continue;
        if (++count == wanted) {
            at = tc;
            return true;
        }
    }
    return false;
}

// --- time ------------------------------------------------------------------

void WERBO_MEASURE_TIME::set_trigger(const WERBO_NODE* node, double level, int crossing, int edge, double delay)
{
    // The null second node makes this a single-node point. The whole point is replaced, so nothing
    // from an earlier call remains.
    m_trigger = {node, nullptr, WERBO_LEVEL::number(level), crossing, edge, delay};
}

void WERBO_MEASURE_TIME::set_trigger(const WERBO_NODE* node, const std::string& level, int crossing, int edge,
                                     double delay)
{
    m_trigger = {node, nullptr, WERBO_LEVEL::called(level), crossing, edge, delay};
}

void WERBO_MEASURE_TIME::set_target(const WERBO_NODE* node, double level, int crossing, int edge, double delay)
{
    m_target = {node, nullptr, WERBO_LEVEL::number(level), crossing, edge, delay};
}

void WERBO_MEASURE_TIME::set_target(const WERBO_NODE* node, const std::string& level, int crossing, int edge,
                                    double delay)
{
    m_target = {node, nullptr, WERBO_LEVEL::called(level), crossing, edge, delay};
}

void WERBO_MEASURE_TIME::collect_nodes(std::vector<const WERBO_NODE*>& nodes) const
{
    add_node(nodes, m_trigger.p);
    add_node(nodes, m_trigger.n);
    add_node(nodes, m_target.p);
    add_node(nodes, m_target.n);
}

bool WERBO_MEASURE_TIME::find(const WERBO_MEASUREMENT_CONTEXT& context, const POINT& point, double& time) const
{
    std::vector<double> sig;
    double level = 0.0;
    if (!context.signal(point.p, point.n, sig)) return false;
    // Resolved after the signal is fetched, because "hss" is derived from the signal itself. A
    // second node selects the differential form of the named levels.
    if (!context.resolve(point.level, sig, point.n != nullptr, level)) return false;
    return werbo_find_crossing(context.times(), sig, level, point.crossing, point.edge, point.delay, time);
}

// Without a trigger node, trigger stays 0 and the result is the target's time. A trigger that is
// set but not found gives no result. Target at 3 ns and trigger at 1 ns give 2 ns; the result is
// negative when the target crosses first.
void WERBO_MEASURE_TIME::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    double target = 0.0, trigger = 0.0;
    if (m_target.p == nullptr || !find(context, m_target, target)) return;
    if (m_trigger.p != nullptr && !find(context, m_trigger, trigger)) return;
    set_result(target - trigger);
}

void WERBO_MEASURE_TIME::serialize_point(std::string& tokens, const char* label, const POINT& point) const
{
    tokens += ' ';
    tokens += label;
    add_node_token(tokens, point.p);
    add_node_token(tokens, point.n);
    // An unset point ends here, for example " trig - -", with no level, crossing, edge or delay.
    if (point.p == nullptr) return;
    add_level_token(tokens, point.level);
    tokens += ' ';
    werbo_append_int(tokens, point.crossing);
    tokens += ' ';
    werbo_append_int(tokens, point.edge);
    tokens += ' ';
    werbo_append_value(tokens, point.delay);
}

void WERBO_MEASURE_TIME::serialize(std::string& tokens) const
{
    serialize_point(tokens, "trig", m_trigger);
    serialize_point(tokens, "targ", m_target);
}

// These setters differ from the base ones in storing a second node; the inherited find, evaluate
// and serialize then work on the difference. They also hide the base overloads of the same name
// for calls made through this class.
void WERBO_MEASURE_DIFFERENTIAL_TIME::set_trigger(const WERBO_NODE* p, const WERBO_NODE* n, double level,
                                                  int crossing, int edge, double delay)
{
    m_trigger = {p, n, WERBO_LEVEL::number(level), crossing, edge, delay};
}

void WERBO_MEASURE_DIFFERENTIAL_TIME::set_trigger(const WERBO_NODE* p, const WERBO_NODE* n, const std::string& level,
                                                  int crossing, int edge, double delay)
{
    m_trigger = {p, n, WERBO_LEVEL::called(level), crossing, edge, delay};
}

void WERBO_MEASURE_DIFFERENTIAL_TIME::set_target(const WERBO_NODE* p, const WERBO_NODE* n, double level,
                                                 int crossing, int edge, double delay)
{
    m_target = {p, n, WERBO_LEVEL::number(level), crossing, edge, delay};
}

void WERBO_MEASURE_DIFFERENTIAL_TIME::set_target(const WERBO_NODE* p, const WERBO_NODE* n, const std::string& level,
                                                 int crossing, int edge, double delay)
{
    m_target = {p, n, WERBO_LEVEL::called(level), crossing, edge, delay};
}

// --- extremes --------------------------------------------------------------

void WERBO_MEASURE_EXTREME_VOLTAGE::collect_nodes(std::vector<const WERBO_NODE*>& nodes) const
{
    add_node(nodes, m_node);
}

void WERBO_MEASURE_EXTREME_VOLTAGE::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    std::vector<double> sig;
    if (!context.signal(m_node, nullptr, sig)) return;
    // signal returns false for an empty record, so the iterators dereferenced here point to a
    // sample.
    set_result(m_maximum ? *std::max_element(sig.begin(), sig.end()) : *std::min_element(sig.begin(), sig.end()));
}

void WERBO_MEASURE_EXTREME_VOLTAGE::serialize(std::string& tokens) const
{
    add_node_token(tokens, m_node);
}

// --- ringback --------------------------------------------------------------

void WERBO_MEASURE_RINGBACK_VOLTAGE::collect_nodes(std::vector<const WERBO_NODE*>& nodes) const
{
    add_node(nodes, m_node);
}

// Finds the threshold crossing, climbs to the first local peak and takes the lowest value from
// there to the end. Samples 0, 0.6, 1.2, 0.9, 1.0 with level 0.5 give k = 1, peak = 2 and the
// result 0.9. Falling signals are multiplied by -1 so that the same search serves both directions.
void WERBO_MEASURE_RINGBACK_VOLTAGE::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    std::vector<double> sig;
    double level = 0.0;
    if (!context.signal(m_node, nullptr, sig) || !context.resolve(m_threshold, sig, false, level)) return;
    const bool rising = sig.front() < level;
    const double sign = rising ? 1.0 : -1.0;  // work on a rising copy
    size_t k = 0;
    while (k < sig.size() && sign * (sig[k] - level) < 0.0) ++k;
    // The threshold was not reached, so there is no result.
    if (k == sig.size()) return;
    // Equal neighbours continue the climb, so a flat top is followed to its last sample.
    size_t peak = k;
    while (peak + 1 < sig.size() && sign * sig[peak + 1] >= sign * sig[peak]) ++peak;
    double back = sign * sig[peak];
    // Starts at the peak itself, so a signal that does not drop afterwards returns its peak value.
    for (size_t i = peak; i < sig.size(); ++i) back = std::min(back, sign * sig[i]);
    // The second multiplication by sign undoes the mirroring and gives real volts.
    set_result(sign * back);
}

void WERBO_MEASURE_RINGBACK_VOLTAGE::serialize(std::string& tokens) const
{
    add_node_token(tokens, m_node);
    add_level_token(tokens, m_threshold);
}

// --- monotonic -------------------------------------------------------------

void WERBO_MEASURE_MONOTONIC::set_voltage_range(double low, double high)
{
    m_low = WERBO_LEVEL::number(low);
    m_high = WERBO_LEVEL::number(high);
}

// The order of the two names does not matter, since evaluate sorts the resolved levels.
void WERBO_MEASURE_MONOTONIC::set_voltage_range(const std::string& low, const std::string& high)
{
    m_low = WERBO_LEVEL::called(low);
    m_high = WERBO_LEVEL::called(high);
}

void WERBO_MEASURE_MONOTONIC::collect_nodes(std::vector<const WERBO_NODE*>& nodes) const
{
    add_node(nodes, m_p);
    add_node(nodes, m_n);
}

void WERBO_MEASURE_MONOTONIC::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    std::vector<double> sig;
    double a = 0.0, b = 0.0;
    const bool differential = m_n != nullptr;
    if (!context.signal(m_p, m_n, sig) || !context.resolve(m_low, sig, differential, a) ||
        !context.resolve(m_high, sig, differential, b))
        return;
    const double lo = std::min(a, b), hi = std::max(a, b);
    const double sign = sig.back() >= sig.front() ? 1.0 : -1.0;  // work on a rising copy
    // Mirroring swaps the ends of the range: for 0.2 to 0.8, a falling signal enters at -0.8 and
    // leaves at -0.2.
    const double enter = sign > 0 ? lo : -hi;
    const double leave = sign > 0 ? hi : -lo;
    size_t k1 = 0;
    while (k1 < sig.size() && sign * sig[k1] < enter) ++k1;
    size_t k2 = k1;
    while (k2 < sig.size() && sign * sig[k2] < leave) ++k2;
    // The far side was not reached, so no value is set, which differs from a result of 0.0.
    if (k2 >= sig.size()) return;
    // For a range of 0.2 to 0.8 this is about 0.0006 V. The fixed part keeps the tolerance above
    // zero when both levels are equal.
    const double tolerance = 1e-3 * (hi - lo) + 1e-9;
    // Starts one past k1 because each sample is compared with the one before it. A signal that
    // jumps the range in one step has k1 equal to k2, skips the loop and counts as monotonic.
    for (size_t i = k1 + 1; i <= k2; ++i) {
        if (sign * sig[i] < sign * sig[i - 1] - tolerance) {
            set_result(0.0);
            return;
        }
    }
    set_result(1.0);
}

// A single-node measurement writes "-" for the second node, so both monotonic kinds share one
// token layout.
void WERBO_MEASURE_MONOTONIC::serialize(std::string& tokens) const
{
    add_node_token(tokens, m_p);
    add_node_token(tokens, m_n);
    add_level_token(tokens, m_low);
    add_level_token(tokens, m_high);
}
