#pragma once
// What the slack estimation of periphery/core transfers records: per
// transfer (keyed by its pair of atom ids) the setup slack and the required
// minimum (hold) delay, in ps, and the general window over all transfers of
// a direction (its smallest setup slack and largest required minimum
// delay). Slacks of 100000 ps or more in magnitude (a connection without a
// timing edge has 2147483647) are out of range: they erase the transfer.
#include "fitter/holma/holma_export.h"
#include "fitter/holma/holma_periphery_to_core_placement_windows.h"

#include <climits>

// The timing analyses: setup (maximum delays) and hold (minimum delays).
enum class HOLMA_P2C_ANALYSIS { SETUP = 0, HOLD = 1 };

struct HOLMA_EXPORT HOLMA_P2C_TRANSFER_SLACKS {
    static constexpr int OUT_OF_RANGE = 100000;

    HOLMA_P2C_TRANSFER_INT_MAP m_nodes_repuired_p2c_min_delay_map;
    HOLMA_P2C_TRANSFER_INT_MAP m_nodes_p2c_setup_slack_map;
    HOLMA_P2C_TRANSFER_INT_MAP m_nodes_repuired_c2p_min_delay_map;
    HOLMA_P2C_TRANSFER_INT_MAP m_nodes_c2p_setup_slack_map;
    int m_p2c_general_max_slack = INT_MAX;
    int m_p2c_general_min_delay = 0;
    int m_c2p_general_max_slack = INT_MAX;
    int m_c2p_general_min_delay = 0;

    static bool in_range(int slack) { return slack > -OUT_OF_RANGE && slack < OUT_OF_RANGE; }
    // Records the slack of the transfer KEY from one analysis; an
    // out-of-range slack erases the transfer from both maps of its
    // direction instead. False for an out-of-range slack.
    bool record(HOLMA_P2C_DIRECTION direction, HOLMA_P2C_ANALYSIS analysis, const HOLMA_P2C_TRANSFER_KEY& key,
                int slack);
    // The general windows as the verbose output prints them.
    void print_general_windows() const;
};

// A core register's clock delay for the hold analysis with two timing
// corners: the average times the hold scaling factor, in single precision,
// truncated toward zero.
HOLMA_EXPORT int holma_p2c_scaled_hold_delay(int average_delay, float scaling_factor);

// Picoseconds to seconds in single precision; -2147483647 (no delay) gives
// -3e38.
HOLMA_EXPORT float holma_p2c_delay_ps_to_seconds(int delay);

class GANDE_ENV;

// Whether the transfers' slacks are estimated before their registers are
// placed: only on base family 47, when "holma_p2c_perform_slack_estimation"
// is on or transfer optimisation (variable 787) is 2 or 52 on the top-level
// instance or on any atom's instance (blackbox netlists included).
HOLMA_EXPORT bool holma_p2c_should_perform_slack_estimation(const GANDE_ENV* env);

// Whether a transfer group is placed only when all its registers can be
// ("holma_disallow_partial_p2c_placement", by default whether slacks are
// estimated).
HOLMA_EXPORT bool holma_p2c_disallows_partial_placement(bool perform_slack_estimation);

class GOU_TIMING_MODEL;

// The hold scaling factors of the fast-delay model against the default
// slow-corner one: the local factor stays 1.0; the global minimum factor is
// the smaller of the global minimum rise and fall factors, the global
// maximum factor the larger of the maximum rise and fall factors. VERBOSE
// prints the local and global answers.
struct HOLMA_EXPORT HOLMA_P2C_HOLD_FACTORS {
    float local = 1.0f;
    float global_min = 1.0f;
    float global_max = 1.0f;

    static HOLMA_P2C_HOLD_FACTORS compute(const GOU_TIMING_MODEL& default_model, const GOU_TIMING_MODEL& fast_model,
                                          bool verbose);
};
