#pragma once
// The fitter's stage entry points after initialisation, in the order the
// compiler calls them, with what the compiler does around each: the snapshot
// the stage produces, whether it runs only on parts with pipelining
// registers or only in a block-resynthesis recompile, and what it says it
// did. The host's fit runs this list, and the tests run its stages through
// routing.
#include "comp_tov/tov_state.h"
#include "fitter/holma/holma_export.h"

#include <functional>
#include <string>
#include <vector>

struct HOLMA_FIT_STAGE {
    const char* name;
    std::function<bool()> run;
    // The first stage past planning: the stages before it make up the fit's
    // plan stage.
    bool ends_planning = false;
    // The snapshot the stage produces: the design's current snapshot while
    // it runs (NONE: left as it is).
    TOV_STATE::TYPE_BASE snapshot = TOV_STATE::NONE;
    // Run only on parts with pipelining registers, as the compiler does for
    // retiming and the Leapahead analysis.
    bool needs_pipelining = false;
    // What the stage did, printed in place of "ok" when it says something
    // (a stage that is only partly built says how far it went).
    std::function<std::string()> summary = nullptr;
    // Run only in a block-resynthesis recompile: the compiler drives the
    // placer's steps after routing and re-routes what they changed.
    bool needs_block_resynthesis = false;
};

HOLMA_EXPORT const std::vector<HOLMA_FIT_STAGE>& holma_fit_stages();
