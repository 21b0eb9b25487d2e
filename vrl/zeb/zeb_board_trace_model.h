#pragma once
// What the single-ended and the differential board share: the trace
// parameters, read from the pin or set by the set-up's board type, the
// termination voltage, and the load and end-time estimates over one leg.
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/zeb/zeb_value.h"

#include <initializer_list>
#include <string>

class ZEB_SIMULATION_SETUP;
class WERBO_WAVSIM_NETLIST;
class WERBO_NODE;

class ZEB_EXPORT ZEB_BOARD_TRACE_MODEL : public ZEB_BOARD_MODEL {
public:
    static const int PARAMETER_COUNT = ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R + 1;

    // Over parameters 0 to 14 (one leg).
    double get_expected_simulation_end_time(double r_s, double c_s, double third) const override;
    int get_effective_cap_load() const override;
    // Near C plus far C.
    int get_effective_cap_load_for_fmax_derating() const override;

protected:
    // READ lists the parameters the kind keeps; DIFFERENTIAL adds the two
    // differential resistors (OPEN) to the no-board presets, which the
    // single-ended kind also takes for the two ramp types.
    ZEB_BOARD_TRACE_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup, bool differential,
                          const char* source);

    const ZEB_VALUE& p(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const { return m_parameters[parameter]; }
    bool has_near_line() const { return static_cast<double>(p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH)) > 0; }
    bool has_far_line() const { return static_cast<double>(p(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH)) > 0; }
    bool is_set(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const { return m_parameters[parameter].is_double(); }
    // The termination voltage for a pin supplied with VCCIO.
    double termination_voltage(double vccio) const;
    // A termination source at a new node against REFERENCE.
    WERBO_NODE* create_termination(WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* reference, double vccio) const;
    // The key fields of PARAMETERS, each after a "_".
    std::string key_fields(const int parameters[], int count) const;
    // The two checks of the text form, for both lines.
    void check_line_values_are_numbers() const;

    ZEB_VALUE m_parameters[PARAMETER_COUNT];

private:
    const char* m_source;
};

// Text-form helpers of the two trace kinds.
namespace zeb_board_text {
// The near-end port name from its last "_" on; empty without one.
std::string node_tail(const std::string& near_name);
// FIELDS joined by single blanks, and a line end.
std::string line(std::initializer_list<std::string> fields);
} // namespace zeb_board_text
