#pragma once
// The signal-probe facade of a compile; the periphery flow reaches it
// through its flow environment. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"
#include "periph_marku/marku_env.h"

#include <memory>

class GANDE_ENV;
class GANDE_NETSOUNDER_IMPL;

class GANDE_EXPORT GANDE_NETSOUNDER : public MARKU_NETSOUNDER {
public:
    explicit GANDE_NETSOUNDER(GANDE_ENV* env);
    ~GANDE_NETSOUNDER() override;
    GANDE_NETSOUNDER(const GANDE_NETSOUNDER&) = delete;
    GANDE_NETSOUNDER& operator=(const GANDE_NETSOUNDER&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

    // Marks the hierarchy names of the output terminals a debug tool can
    // still tap after this fit (the marks of an earlier fit are cleared).
    void update_oterm_zal_instance_tappable_flags();
    // Whether this fit saves what a later signal-probe compile needs. The
    // signal-probe compile set-up that turns it on is not here yet: false.
    bool is_save_to_database() const { return m_save_to_database; }
    // Outside a saving fit the internal error "m_save_to_database".
    bool save_netsounder_required_info();

private:
    GANDE_ENV* m_env;
    std::unique_ptr<GANDE_NETSOUNDER_IMPL> m_impl;
    bool m_save_to_database = false;
};
