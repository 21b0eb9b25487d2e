#pragma once
// Slack windows of periphery-to-core ("p2c") and core-to-periphery ("c2p")
// transfers. Each transfer, keyed by its pair of atom ids, has a setup slack
// and a required minimum (hold) delay, in picoseconds. The transfers are
// sorted into bands of similar slack; every transfer of a band gets the
// band's window: from the largest required minimum delay to the smallest
// slack of the band, narrowed by relative and absolute guard bands. A
// window may come out empty (its lower end above its upper end).
#include "fitter/holma/holma_export.h"
#include "h/vek_hash_lite.h"

#include <utility>

using HOLMA_P2C_TRANSFER_KEY = std::pair<int, int>;
using HOLMA_P2C_TRANSFER_INT_MAP = VEK_HASH_LITE<HOLMA_P2C_TRANSFER_KEY, int>;
// Lower end, upper end.
using HOLMA_P2C_SLACK_WINDOW = std::pair<int, int>;
using HOLMA_P2C_SLACK_WINDOW_MAP = VEK_HASH_LITE<HOLMA_P2C_TRANSFER_KEY, HOLMA_P2C_SLACK_WINDOW>;

// The settings that shape the windows (veltrim.ini), read on first use and
// again only after the settings were read anew.
struct HOLMA_EXPORT HOLMA_P2C_WINDOW_SETTINGS {
    int c2p_absolute_guardband_max = 150;
    int c2p_absolute_guardband_min = 150;
    int p2c_absolute_guardband_max = 150;
    int p2c_absolute_guardband_min = 150;
    // Fractions (percentage / 100), shared by both directions.
    float relative_guardband_max = 0.1f;
    float relative_guardband_min = 0.1f;
    // Band widths: the large one when the smallest slack is above 2000 ps.
    int grouping_granularity_large = 500;
    int grouping_granularity_small = 150;
    // The most retry levels of one group solve.
    int effort_level = 5;

    static const HOLMA_P2C_WINDOW_SETTINGS& get();
};

enum class HOLMA_P2C_DIRECTION { P2C, C2P };

// Fills WINDOWS (emptied first) with the window of every transfer of
// SETUP_SLACK; nothing when it is empty. Every transfer must have a
// required minimum delay in MIN_DELAY (else an internal error). VERBOSE
// writes the grouping to the debug output.
HOLMA_EXPORT void holma_group_slack_windows(HOLMA_P2C_DIRECTION direction, const HOLMA_P2C_TRANSFER_INT_MAP& setup_slack,
                                            const HOLMA_P2C_TRANSFER_INT_MAP& min_delay, bool verbose,
                                            HOLMA_P2C_SLACK_WINDOW_MAP& windows);
