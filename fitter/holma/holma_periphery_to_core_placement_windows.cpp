/*
 * Turns per-transfer setup slacks and minimum delays into one shared delay window per band of
 * similar slack. The grouping runs in passes over the same slack map: the first finds the slack
 * range and checks the inputs, the second sorts transfers into bands, and the last hands each
 * transfer the window of its band. Band width and guard bands come from a cached settings object
 * that is refreshed when the configuration generation changes.
 */
#include "fitter/holma/holma_periphery_to_core_placement_windows.h"

#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* HPW_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
// Above this smallest slack (ps) the bands are the large granularity wide.
constexpr int HPW_LARGE_GRANULARITY_ABOVE = 2000;

HOLMA_P2C_WINDOW_SETTINGS HPW_read_settings()
{
    HOLMA_P2C_WINDOW_SETTINGS s;
    // The fallback values here repeat the member initializers of the struct, so a changed default
    // has to be changed in both places.
    s.c2p_absolute_guardband_max = cfg_get_int_value("c2p_window_absolute_guardband_max", 150);
    s.c2p_absolute_guardband_min = cfg_get_int_value("c2p_window_absolute_guardband_min", 150);
    s.p2c_absolute_guardband_max = cfg_get_int_value("p2c_window_absolute_guardband_max", 150);
    s.p2c_absolute_guardband_min = cfg_get_int_value("p2c_window_absolute_guardband_min", 150);
    // Percentages are read as whole numbers and stored as fractions, so 10 becomes 0.1. Despite
    // the p2c prefix of the key, the relative guard bands apply to both directions.
    s.relative_guardband_max =
        static_cast<float>(cfg_get_int_value("p2c_windows_relative_guardband_max_percentage", 10) / 100.0);
    s.relative_guardband_min =
        static_cast<float>(cfg_get_int_value("p2c_windows_relative_guardband_min_percentage", 10) / 100.0);
    s.grouping_granularity_large = cfg_get_int_value("p2c_grouping_granularity_large", 500);
    s.grouping_granularity_small = cfg_get_int_value("p2c_grouping_granularity_small", 150);
    s.effort_level = cfg_get_int_value("p2c_effort_level", 5);
    return s;
}

} // namespace

const HOLMA_P2C_WINDOW_SETTINGS& HOLMA_P2C_WINDOW_SETTINGS::get()
{
    static HOLMA_P2C_WINDOW_SETTINGS settings;
    static unsigned long long generation = 0;
    static bool read = false;
    // The static object is overwritten in place, so a reference kept by a caller shows the new
    // values once a later call has read the settings again.
    if (!read || generation != cfg_generation()) {
        generation = cfg_generation();
        settings = HPW_read_settings();
        read = true;
    }
    return settings;
}

void holma_group_slack_windows(HOLMA_P2C_DIRECTION direction, const HOLMA_P2C_TRANSFER_INT_MAP& setup_slack,
                               const HOLMA_P2C_TRANSFER_INT_MAP& min_delay, bool verbose,
                               HOLMA_P2C_SLACK_WINDOW_MAP& windows)
{
    windows.clear();
    if (setup_slack.empty()) return;
    const bool p2c = direction == HOLMA_P2C_DIRECTION::P2C;
    const char* name = p2c ? "p2c" : "c2p";
    const HOLMA_P2C_WINDOW_SETTINGS& settings = HOLMA_P2C_WINDOW_SETTINGS::get();
    if (verbose) holma_debug_printf("%s slack window before grouping:", name);

    // The slack range.
    int max_slack_upper_bound = setup_slack.begin()->second;
    int max_slack_lower_bound = max_slack_upper_bound;
    for (const auto& [key, slack] : setup_slack) {
        // Checking every key here, before any band is built, lets the second pass use the result
        // of its own lookup in min_delay without a test.
        const auto required = min_delay.find(key);
        if (required == min_delay.end())
            HOLMA_INTERNAL_ERROR(p2c ? "m_nodes_repuired_p2c_min_delay_map.exists(cit->first)"
                                     : "m_nodes_repuired_c2p_min_delay_map.exists(cit->first)",
                                 HPW_SOURCE);
        if (verbose) holma_debug_printf("    %d  %d  %d", required->second, slack, (required->second + slack) / 2);
        max_slack_upper_bound = std::max(max_slack_upper_bound, slack);
        max_slack_lower_bound = std::min(max_slack_lower_bound, slack);
    }

    // Band width: the range cut into whole bands of about the granularity.
    // The range is at most 2^32 - 1 wide: held in 64 bits.
    const long long range = static_cast<long long>(max_slack_upper_bound) - max_slack_lower_bound;
    // The smallest slack alone decides: 2001 selects the large granularity, 2000 the small one,
    // however large the other slacks are.
    long long granularity = max_slack_lower_bound > HPW_LARGE_GRANULARITY_ABOVE ? settings.grouping_granularity_large
                                                                               : settings.grouping_granularity_small;
    // A configured width of zero or less would break the divisions below.
    if (granularity <= 0) granularity = 1;
    // Widening the bands spreads the remainder of the division. With a range of 1000 and a
    // granularity of 150 there are 6 groups and the width becomes 166; the largest slack then has
    // index 1000 / 166 = 6, so a seventh band can occur. A range below the granularity gives 0
    // groups, keeps the width and puts every transfer in band 0.
    const long long groups = range / granularity;
    if (groups != 0) granularity = range / groups;
    if (verbose)
        holma_debug_printf("max slack range: %d->%d, group size is %lld with granularity %lld", max_slack_lower_bound,
                           max_slack_upper_bound, groups, granularity);

    // Bands, each with the (required minimum delay, slack) of its transfers.
    std::vector<std::pair<long long, std::vector<std::pair<int, int>>>> bands;
    VEK_HASH_LITE<long long, std::size_t> band_index;
    const auto band_of = [&](int slack) {
        // The smallest slack is subtracted first, so the quotient is never negative and the
        // division rounds down for negative slacks too.
        return (static_cast<long long>(slack) - max_slack_lower_bound) / granularity;
    };
    for (const auto& [key, slack] : setup_slack) {
        const long long band = band_of(slack);
        auto at = band_index.find(band);
        // A band is created together with its first pair, so no band is empty and front() can be
        // used on it below. The vector keeps the bands in order of first appearance, while
        // band_index maps a band number to its position there.
        if (at == band_index.end()) {
            band_index.insert(band, bands.size());
            bands.emplace_back(band, std::vector<std::pair<int, int>>());
            at = band_index.find(band);
        }
        bands[at->second].second.emplace_back(min_delay.find(key)->second, slack);
    }

    // The window of each band, narrowed by the guard bands.
    const int absolute_min = p2c ? settings.p2c_absolute_guardband_min : settings.c2p_absolute_guardband_min;
    const int absolute_max = p2c ? settings.p2c_absolute_guardband_max : settings.c2p_absolute_guardband_max;
    VEK_HASH_LITE<long long, HOLMA_P2C_SLACK_WINDOW> slack_window_group;
    if (verbose) holma_debug_printf("slack window grid:");
    for (const auto& [band, pairs] : bands) {
        if (verbose) holma_debug_printf("    %lld", band);
        int lower_end = pairs.front().first;
        int upper_end = pairs.front().second;
        // The strictest values of the band win. Pairs (300, 1200) and (450, 1100) give 450 and
        // 1100; with the default guard bands the lower end becomes 1.1 * 450 + 150 = 645 and the
        // upper end 0.9 * 1100 - 150 = 840.
        for (const auto& [required, slack] : pairs) {
            if (verbose) holma_debug_printf("        %d %d", required, slack);
            lower_end = std::max(lower_end, required);
            upper_end = std::min(upper_end, slack);
        }
        if (verbose) holma_debug_printf("            final min before guardband :%d max:%d", lower_end, upper_end);
        const int lower = static_cast<int>((1.0f + settings.relative_guardband_min) * static_cast<float>(lower_end) +
                                           static_cast<float>(absolute_min));
        const int upper = static_cast<int>((1.0f - settings.relative_guardband_max) * static_cast<float>(upper_end) -
                                           static_cast<float>(absolute_max));
        if (verbose) holma_debug_printf("            final min after guardband :%d max:%d", lower, upper);
        slack_window_group.insert(band, HOLMA_P2C_SLACK_WINDOW(lower, upper));
    }

    // The band number is computed again with the same lower bound and granularity as before, so it
    // must match a band stored above. Changing either value between the two loops would break the
    // lookup.
    for (const auto& [key, slack] : setup_slack) {
        const auto window = slack_window_group.find(band_of(slack));
        if (window == slack_window_group.end())
            HOLMA_INTERNAL_ERROR("slack_window_group.count((cit->second - max_slack_lower_bound) / granularity) != 0",
                                 HPW_SOURCE);
        windows.insert(key, window->second);
    }
    if (verbose) {
        holma_debug_printf("%s slack window after grouping:", name);
        for (const auto& [key, window] : windows)
            holma_debug_printf("   (%d, %d) ->  %d  %d", key.first, key.second, window.first, window.second);
    }
}
