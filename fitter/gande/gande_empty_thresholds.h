#pragma once
// The thresholds that decide whether the empty flow is worth running: the
// share of atoms that must stay (before and after the toolkit chose what to
// hide), the share of the keep box that hidden atoms occupy, and the
// fullness of what is left. A negative threshold switches its test off.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <vector>

class GANDE_ENV;
class JEX_EMPTY_FILTER;
class KRB_ATOM_NODE;

struct GANDE_EXPORT GANDE_EMPTY_THRESHOLDS {
    enum INDEX : int { INITIAL_KEEP_SET = 0, FINAL_KEEP_SET = 1, UNFLOORPLANNED = 2, FULLNESS = 3, NUM = 4 };

    // Reads the four thresholds from the configuration.
    explicit GANDE_EMPTY_THRESHOLDS(GANDE_ENV* env);

    GANDE_ENV* env = nullptr;
    int initial_keep_percentage = 0;
    int thresholds[NUM] = {};
};

// Passes when the threshold of INDEX is negative or VALUE does not exceed
// it; prints the threshold line.
GANDE_EXPORT bool gande_empty_threshold_test(const GANDE_EMPTY_THRESHOLDS& record, int value, int index);
// The share of atoms FILTER keeps, stored in the record, against the
// initial threshold.
GANDE_EXPORT bool gande_empty_initial_keep_test(GANDE_EMPTY_THRESHOLDS& record, const JEX_EMPTY_FILTER* filter);
// The final, unfloorplanned and fullness tests for the hide list HIDE.
GANDE_EXPORT bool gande_empty_final_keep_test(GANDE_EMPTY_THRESHOLDS& record, const std::vector<KRB_ATOM_NODE*>* hide);

// The cells of a W x H grid that hidden atoms take, each counted once.
class GANDE_EXPORT GANDE_EMPTY_CELL_MAP {
public:
    GANDE_EMPTY_CELL_MAP(int width, int height);
    // Marks the cells of (x0, y0)-(x1, y1) (corners included; clipped to
    // the grid) and answers how many were not marked before.
    std::int64_t mark(int x0, int y0, int x1, int y1);
    std::int64_t get_num_marked() const { return m_marked; }

private:
    int m_width;
    int m_height;
    std::vector<bool> m_cells;
    std::int64_t m_marked = 0;
};

// The atom flag that marks hidden atoms during the final test.
constexpr unsigned GANDE_EMPTY_HIDDEN_FLAG = 16u;
