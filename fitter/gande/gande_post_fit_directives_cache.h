#pragma once
// Post-fit directives of a compile, cached for the write-back after the fit.
// The hub makes one, empty, and deletes it with itself.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_POST_FIT_DIRECTIVES_CACHE {
public:
    explicit GANDE_POST_FIT_DIRECTIVES_CACHE(GANDE_ENV* env) : m_env(env) {}
    virtual ~GANDE_POST_FIT_DIRECTIVES_CACHE();
    GANDE_POST_FIT_DIRECTIVES_CACHE(const GANDE_POST_FIT_DIRECTIVES_CACHE&) = delete;
    GANDE_POST_FIT_DIRECTIVES_CACHE& operator=(const GANDE_POST_FIT_DIRECTIVES_CACHE&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

private:
    GANDE_ENV* m_env;
};
