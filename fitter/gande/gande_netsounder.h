#pragma once
// The signal-probe facade of a compile; the periphery flow reaches it
// through its flow environment. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"
#include "periph_marku/marku_env.h"

#include <memory>
#include <string>
#include <vector>

class GANDE_ENV;
class GANDE_NETSOUNDER_IMPL;

class GANDE_EXPORT GANDE_NETSOUNDER : public MARKU_NETSOUNDER {
public:
    explicit GANDE_NETSOUNDER(GANDE_ENV* env);
    ~GANDE_NETSOUNDER() override;
    GANDE_NETSOUNDER(const GANDE_NETSOUNDER&) = delete;
    GANDE_NETSOUNDER& operator=(const GANDE_NETSOUNDER&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    GANDE_NETSOUNDER_IMPL* get_impl() const { return m_impl.get(); }

    // The family supports signal probing (or reserves probe pins, or the
    // switch "wfit_force_netsounder" says so).
    bool is_device_family_supported() const override;
    // False for the I/O standards an incremental debug pin cannot use.
    bool io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM io_standard) const override;

    bool is_debug_msg() const;
    bool is_verbose_debug_msg() const;
    // A full fit that saves what later probing compiles need.
    bool is_save_to_database() const;
    void turn_netsounder_info_saving_off();

    void add_to_unconnected_design_pins_list(std::string first, std::string second);
    void build_unused_pin_list(bool post_fitting);
    std::vector<std::string>* get_io_manager_refused_pin_list();
    // After a full fit (is_save_to_database): the usable probe-sink pins,
    // the flow status and the part go into the chip entry.
    bool save_netsounder_required_info();

    // Marks the hierarchy names of the output terminals a debug tool can
    // still tap after this fit (the marks of an earlier fit are cleared).
    void update_oterm_zal_instance_tappable_flags();

private:
    GANDE_ENV* m_env;
    std::unique_ptr<GANDE_NETSOUNDER_IMPL> m_impl;
};
