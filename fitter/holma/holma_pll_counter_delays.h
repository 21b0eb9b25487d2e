#pragma once
// The PLL counter delay table: for each part (a device enumerator), counter
// chain ("m_coarse", "m_fine", "m_buf", "n_coarse", "n_fine", "n_buf") and
// timing corner (matched exactly against the timing model's name), the
// delay in ps that one setting step of the chain adds. Built when the
// library is loaded, never changed; a reader walks it in order and lets a
// later record of the same key win.
#include "fitter/holma/holma_export.h"

#include <string>
#include <vector>

struct HOLMA_PLL_COUNTER_DELAY {
    int part;
    std::string parameter;
    std::string corner;
    int value;
};

HOLMA_EXPORT extern const std::vector<HOLMA_PLL_COUNTER_DELAY> holma_pll_counter_delays;
