#pragma once
// The process model of the Korvel families (25 and 45).
#include "vrl/zeb/zeb_process_model.h"

class ZEB_EXPORT ZEB_KORVEL_PROCESS_MODEL : public ZEB_PROCESS_MODEL_BODY {
public:
    // Fields unset, for reading back from an archive.
    ZEB_KORVEL_PROCESS_MODEL() = default;
    explicit ZEB_KORVEL_PROCESS_MODEL(const ZEB_PROCESS_MODEL* other) : ZEB_PROCESS_MODEL_BODY(other) {}
    ZEB_KORVEL_PROCESS_MODEL(ZEB_PROCESS_ENUM process, ZEB_VOLTAGE_ENUM voltage, ZEB_TEMPERATURE_ENUM temperature,
                             ZEB_CORNER_ENUM corner)
        : ZEB_PROCESS_MODEL_BODY(process, voltage, temperature, corner)
    {
    }
    // The model of a timing model, timing corner and speed grade; stays
    // empty for no timing model.
    ZEB_KORVEL_PROCESS_MODEL(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                             DEV_SPEED_ENUM speed);
    ~ZEB_KORVEL_PROCESS_MODEL() override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // The default voltage for the 3VIO buffer, the SoC and configuration
    // cells; VID3A is simulated as VID2.
    ZEB_VOLTAGE_ENUM get_voltage(ZEB_MICRO_TNODES_ENUM node) const override;
    std::string get_yem_string() const override { return make_yem_string(); }
    std::string get_process_temperature_string() const override { return make_process_temperature_string(); }
    std::string get_report_panel_string() const override { return make_report_panel_string(); }
    ZEB_VOLTAGE_ENUM get_default_voltage() const override { return ZEB_VOLTAGE_900MV; }
    // Needs the speed grade: an internal error here.
    void translate_dat_to_zeb(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner) override;
};
