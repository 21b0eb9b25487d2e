#pragma once
// The signal-probe facade of a compile; the periphery flow reaches it
// through its flow environment. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"
#include "periph_marku/marku_env.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_NETSOUNDER : public MARKU_NETSOUNDER {
public:
    explicit GANDE_NETSOUNDER(GANDE_ENV* env);
    ~GANDE_NETSOUNDER() override;
    GANDE_NETSOUNDER(const GANDE_NETSOUNDER&) = delete;
    GANDE_NETSOUNDER& operator=(const GANDE_NETSOUNDER&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

private:
    GANDE_ENV* m_env;
};
