// Slack bookkeeping of the optimiser: a trial setting change moves the
// measured slacks of the element's edges by the change of the chain's delay
// instead of a timing analysis, and the optimistic bound of the
// branch-and-bound search.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "fitter/holma/holma_debug.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* ADS_SOURCE = "fitter/holma/holma_auto_delay_chain_op";

void adc_move_if_set(int& slack, int delta)
{
    if (slack != HOLMA_UNSET_SLACK) slack += delta;
}

} // namespace

int HOLMA_AUTO_DELAY_CHAIN_OP::get_penalty_for_opt_element_setting(int kind, int setting)
{
    if (kind == 414 || kind == 415) return 40 * setting;
    if (kind == 416 || kind == 417) return 2 * setting;
    return 0;
}

void HOLMA_AUTO_DELAY_CHAIN_OP::load_worse_case_slack_for_optimization_element(OPTIMIZATION_ELEMENT* element)
{
    element->wc_slack[0] = element->wc_slack[1] = HOLMA_UNSET_SLACK;
    for (const auto* list : {&element->pos_edges, &element->neg_edges})
        for (const ROZ_EDGE_SLACK_INFO* record : *list)
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < m_num_timing_corners; ++c) {
                    const int v = record->slack[k][c];
                    if (v == HOLMA_UNSET_SLACK) continue;
                    if (element->wc_slack[k] == HOLMA_UNSET_SLACK || element->wc_slack[k] > v) element->wc_slack[k] = v;
                }
}

void HOLMA_AUTO_DELAY_CHAIN_OP::update_slack_info_for_optimization_group(OPTIMIZATION_ELEMENT* element,
                                                                         int old_setting, int new_setting)
{
    int dmax[HOLMA_ADC_MAX_CORNERS] = {};
    int dmin[HOLMA_ADC_MAX_CORNERS] = {};
    for (int c = 0; c < m_num_timing_corners; ++c) {
        dmax[c] = rf_delay(element, new_setting, c, false) - rf_delay(element, old_setting, c, false);
        dmin[c] = rf_delay(element, new_setting, c, true) - rf_delay(element, old_setting, c, true);
    }
    // Every element that touches a moved edge is reloaded once, after all
    // edges moved: a reload reads only the final slacks, so reloading once
    // gives what reloading after every edge gives.
    std::vector<OPTIMIZATION_ELEMENT*> touched;
    auto note = [&touched](const ROZ_EDGE_SLACK_INFO* record) {
        for (const auto& link : record->opt_elements)
            if (std::find(touched.begin(), touched.end(), link.first) == touched.end()) touched.push_back(link.first);
    };
    for (ROZ_EDGE_SLACK_INFO* record : element->pos_edges) {
        for (int c = 0; c < m_num_timing_corners; ++c) {
            adc_move_if_set(record->slack[0][c], -dmax[c]);
            adc_move_if_set(record->slack[1][c], dmin[c]);
        }
        note(record);
    }
    for (ROZ_EDGE_SLACK_INFO* record : element->neg_edges) {
        for (int c = 0; c < m_num_timing_corners; ++c) {
            adc_move_if_set(record->slack[0][c], dmax[c]);
            adc_move_if_set(record->slack[1][c], -dmin[c]);
        }
        note(record);
    }
    if (element->edge_type == HOLMA_ROZ_EDGE_DQS && std::find(touched.begin(), touched.end(), element) == touched.end())
        touched.push_back(element);
    for (OPTIMIZATION_ELEMENT* e : touched) load_worse_case_slack_for_optimization_element(e);
}

// The slacks of an edge under trial settings. The deltas move the slacks
// the way update_slack_info_for_optimization_group moves them (a longer
// data-side chain lowers setup slack), and an element without a trial
// setting takes, per corner and slack kind, the most favourable delta over
// its range: the result never lies below the edge's true slack under any
// completion of the settings, so the search never prunes the best
// combination. Penalties are left to compute_best_case_bound.
int HOLMA_AUTO_DELAY_CHAIN_OP::get_worst_slack_for_edge(const ROZ_EDGE_SLACK_INFO* record, SETTINGS_MAP& settings)
{
    int setup[HOLMA_ADC_MAX_CORNERS];
    int hold[HOLMA_ADC_MAX_CORNERS];
    for (int c = 0; c < m_num_timing_corners; ++c) {
        setup[c] = record->slack[0][c];
        hold[c] = record->slack[1][c];
    }
    for (const auto& link : record->opt_elements) {
        OPTIMIZATION_ELEMENT* element = link.first;
        const bool pos = is_edge_in_vec_list(record, element->pos_edges);
        const bool neg = is_edge_in_vec_list(record, element->neg_edges);
        if (pos && neg) HOLMA_INTERNAL_ERROR("No edge should be affected in both directions by the same delay chain", ADS_SOURCE);
        if (!pos && !neg) continue;
        const auto found = settings.emplace(element, -1).first;
        const int s = found->second;
        const int t = element->tmp_setting;
        for (int c = 0; c < m_num_timing_corners; ++c) {
            const int tmax = rf_delay(element, t, c, false);
            const int tmin = rf_delay(element, t, c, true);
            int dmax_lo = 0;
            int dmax_hi = 0;
            int dmin_lo = 0;
            int dmin_hi = 0;
            const int lo = s != -1 ? s : element->min_setting;
            const int hi = s != -1 ? s : element->max_setting;
            for (int u = lo; u <= hi; ++u) {
                const int dmax = rf_delay(element, u, c, false) - tmax;
                const int dmin = rf_delay(element, u, c, true) - tmin;
                if (u == lo) {
                    dmax_lo = dmax_hi = dmax;
                    dmin_lo = dmin_hi = dmin;
                } else {
                    dmax_lo = std::min(dmax_lo, dmax);
                    dmax_hi = std::max(dmax_hi, dmax);
                    dmin_lo = std::min(dmin_lo, dmin);
                    dmin_hi = std::max(dmin_hi, dmin);
                }
            }
            if (pos) {
                adc_move_if_set(setup[c], -dmax_lo);
                adc_move_if_set(hold[c], dmin_hi);
            } else {
                adc_move_if_set(setup[c], dmax_hi);
                adc_move_if_set(hold[c], -dmin_lo);
            }
        }
    }
    int worst = HOLMA_UNSET_SLACK;
    for (int c = 0; c < m_num_timing_corners; ++c)
        for (int v : {setup[c], hold[c]})
            if (v != HOLMA_UNSET_SLACK && (worst == HOLMA_UNSET_SLACK || v < worst)) worst = v;
    return worst;
}

// The bound of a node: the least optimistic edge slack less the penalties
// the node's settings already carry (an element without a setting carries
// at least the penalty of its smallest setting).
int HOLMA_AUTO_DELAY_CHAIN_OP::compute_best_case_bound(const OPTIMIZATION_ELEMENT_SETTING_NODE* node,
                                                       const std::vector<ROZ_EDGE_SLACK_INFO*>& records,
                                                       SETTINGS_MAP& settings)
{
    for (auto& entry : settings) entry.second = -1;
    for (const OPTIMIZATION_ELEMENT_SETTING_NODE* n = node; n != nullptr; n = n->parent)
        if (n->opt_element != nullptr) settings[n->opt_element] = n->setting;
    int bound = HOLMA_UNSET_SLACK;
    for (const ROZ_EDGE_SLACK_INFO* record : records) {
        const int w = get_worst_slack_for_edge(record, settings);
        if (w != HOLMA_UNSET_SLACK && (bound == HOLMA_UNSET_SLACK || w < bound)) bound = w;
    }
    if (bound == HOLMA_UNSET_SLACK) return bound;
    long long penalty = 0;
    for (const auto& [element, setting] : settings)
        penalty += get_penalty_for_opt_element_setting(element->kind, setting != -1 ? setting : element->min_setting);
    const long long b = static_cast<long long>(bound) - penalty;
    return b <= HOLMA_UNSET_SLACK ? HOLMA_UNSET_SLACK + 1 : static_cast<int>(b);
}

void HOLMA_AUTO_DELAY_CHAIN_OP::get_edge_vec_for_opt_group(const OPTIMIZATION_GROUP* group,
                                                           std::vector<ROZ_EDGE_SLACK_INFO*>& out)
{
    out.clear();
    for (const OPTIMIZATION_ELEMENT* element : group->optimization_elements)
        for (const auto* list : {&element->pos_edges, &element->neg_edges})
            for (ROZ_EDGE_SLACK_INFO* record : *list)
                if (!is_edge_in_vec_list(record, out)) out.push_back(record);
}

void HOLMA_AUTO_DELAY_CHAIN_OP::get_empty_opt_elems_settings_hash(const OPTIMIZATION_GROUP* group,
                                                                  SETTINGS_MAP& settings)
{
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) settings[element] = -1;
}
