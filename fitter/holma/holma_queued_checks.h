#pragma once
// Checks of the final fit that may run beside the caller's own: each is a
// function of the hub, queued and then run as one job of the parallel
// processing library; the caller waits for all of them.
#include "fitter/holma/holma_export.h"

#include <vector>

class GANDE_ENV;

struct HOLMA_QUEUED_CHECK {
    void (*check)(GANDE_ENV* env);
    GANDE_ENV* env;
};

// Runs every check on the job's threads (at most four) and returns when all
// have run. An internal error of a check reaches the caller here.
HOLMA_EXPORT void holma_run_queued_checks(std::vector<HOLMA_QUEUED_CHECK>& checks);
