#pragma once
// The incremental-compile facade of a compile: preservation of earlier
// placement and routing. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class JEX_EMPTY_FILTER;

class GANDE_EXPORT GANDE_INCREMENTAL_UTILITY {
public:
    explicit GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env);
    virtual ~GANDE_INCREMENTAL_UTILITY();
    GANDE_INCREMENTAL_UTILITY(const GANDE_INCREMENTAL_UTILITY&) = delete;
    GANDE_INCREMENTAL_UTILITY& operator=(const GANDE_INCREMENTAL_UTILITY&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    // Chooses the atoms the empty flow hides. No empty-flow utility is held
    // yet, so there is nothing to choose: true, no effect.
    bool determine_hide_set(const JEX_EMPTY_FILTER* /*filter*/) { return true; }

private:
    GANDE_ENV* m_env;
};
