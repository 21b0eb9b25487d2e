/*
 * Keeps each setting in its own private field behind inline accessors; most flags use one
 * overloaded name, which reads without an argument and writes with a bool. Setters neither check a
 * value nor adjust another field, so they can be called in any order. The type predicates are
 * worked out from the stored type at each call, so a later set_type changes their answers at once.
 * get_waveform_enum combines that type with the edge, enable and eye-diagram flags.
 */
#pragma once
// What one simulation is and how it runs: its type, the board and package
// model kinds, the timing corner, the edge, output enable or disable, the
// eye-diagram settings and a few switches for the netlist builders and the
// simulation interfaces. A plain value, copied whole.
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

class ZEB_EXPORT ZEB_SIMULATION_SETUP {
public:
    // Doubles as the default constructor, which leaves the type invalid until set_type. Being
    // explicit, it keeps a bare type from turning silently into a set-up.
    explicit ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_ENUM type = ZEB_SIMULATION_TYPE_INVALID) : m_type(type) {}

    double get_eye_diagram_period() const { return m_eye_diagram_period; }
    void set_eye_diagram_period(double period) { m_eye_diagram_period = period; }
    ZEB_SIMULATION_TYPE_ENUM get_type() const { return m_type; }
    void set_type(ZEB_SIMULATION_TYPE_ENUM type) { m_type = type; }
    ZEB_BOARD_MODEL_TYPE_ENUM get_board_type() const { return m_board_type; }
    void set_board_type(ZEB_BOARD_MODEL_TYPE_ENUM type) { m_board_type = type; }
    ZEB_PACKAGE_MODEL_TYPE_ENUM get_package_type() const { return m_package_type; }
    void set_package_type(ZEB_PACKAGE_MODEL_TYPE_ENUM type) { m_package_type = type; }
    ZEB_CORNER_ENUM get_corner() const { return m_corner; }
    void set_corner(ZEB_CORNER_ENUM corner) { m_corner = corner; }

    // DEFAULT board model; setting false chooses the USER one.
    bool use_default_board() const { return m_board_type == ZEB_BOARD_MODEL_TYPE_DEFAULT; }
    // Passing false overwrites any other kind: after set_board_type with a ramp-voltage kind the
    // getter already answers false, yet use_default_board(false) still replaces that kind with
    // USER.
    void use_default_board(bool b) { m_board_type = b ? ZEB_BOARD_MODEL_TYPE_DEFAULT : ZEB_BOARD_MODEL_TYPE_USER; }
    // Depends on the board kind alone, so changing the edge with is_rise or is_fall does not
    // change this answer.
    bool is_rise_ramp_voltage_sweep_initialize() const
    {
        return m_board_type == ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT;
    }
    bool is_fall_ramp_voltage_sweep_initialize() const
    {
        return m_board_type == ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT;
    }

    // Rise and fall are one flag, as are enable and disable.
    bool is_rise() const { return m_rise; }
    void is_rise(bool b) { m_rise = b; }
    bool is_fall() const { return !m_rise; }
    // Stores the inverse, so is_fall(false) makes the edge rising. The last call of is_rise or
    // is_fall wins.
    void is_fall(bool b) { m_rise = !b; }
    bool is_enable() const { return m_enable; }
    void is_enable(bool b) { m_enable = b; }
    bool is_disable() const { return !m_enable; }
    void is_disable(bool b) { m_enable = !b; }
    bool is_for_slow_med_res_calc() const { return m_for_slow_med_res_calc; }
    void is_for_slow_med_res_calc(bool b) { m_for_slow_med_res_calc = b; }
    bool is_switching() const { return m_switching; }
    void is_switching(bool b) { m_switching = b; }
    bool save_waveforms() const { return m_save_waveforms; }
    void save_waveforms(bool b) { m_save_waveforms = b; }
    bool is_negative_terminal() const { return m_negative_terminal; }
    void is_negative_terminal(bool b) { m_negative_terminal = b; }
    bool is_for_eye_diagram_waveform() const { return m_for_eye_diagram_waveform; }
    void is_for_eye_diagram_waveform(bool b) { m_for_eye_diagram_waveform = b; }
    bool eye_diagram_far_end() const { return m_eye_diagram_far_end; }
    void eye_diagram_far_end(bool b) { m_eye_diagram_far_end = b; }
    bool enable_netlist_serialization() const { return m_netlist_serialization; }
    void enable_netlist_serialization(bool b) { m_netlist_serialization = b; }
    bool track_measurements() const { return m_track_measurements; }
    void track_measurements(bool b) { m_track_measurements = b; }
    bool is_for_netlist_key() const { return m_for_netlist_key; }
    void is_for_netlist_key(bool b) { m_for_netlist_key = b; }

    bool is_aiot() const { return m_type == ZEB_SIMULATION_TYPE_AIOT; }
    bool is_aiop() const { return m_type == ZEB_SIMULATION_TYPE_AIOP; }
    bool is_ssn() const { return m_type == ZEB_SIMULATION_TYPE_SSN; }
    bool is_oe() const { return m_type == ZEB_SIMULATION_TYPE_OUTPUT_ENABLE; }
    bool is_output_ibis() const { return m_type == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP; }
    bool is_input_ibis() const { return m_type == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP; }
    bool is_eye_diagram() const { return m_type == ZEB_SIMULATION_TYPE_EYE_DIAGRAM; }
    // Counts the calibration too, which is_ibis leaves out; a calibration set-up is true here,
    // false there, and has no stored waveform key.
    bool is_parallel_oct() const
    {
        return m_type == ZEB_SIMULATION_TYPE_PARALLEL_OCT || m_type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION;
    }
    // The IBIS sweeps and parallel OCT; not its calibration.
    bool is_ibis() const { return is_output_ibis() || is_input_ibis() || m_type == ZEB_SIMULATION_TYPE_PARALLEL_OCT; }

    // The stored waveform a simulation of this set-up produces; -1 for none.
    ZEB_WAVEFORM_DATA_ENUM get_waveform_enum() const;

private:
    // Stays negative until a period is set. Nothing here rejects that value, so set a real period
    // before code uses it as a time.
    double m_eye_diagram_period = -1.0;
    // Has no initializer of its own because the constructor sets it.
    ZEB_SIMULATION_TYPE_ENUM m_type;
    ZEB_BOARD_MODEL_TYPE_ENUM m_board_type = ZEB_BOARD_MODEL_TYPE_DEFAULT;
    ZEB_PACKAGE_MODEL_TYPE_ENUM m_package_type = ZEB_PACKAGE_MODEL_TYPE_5SEG;
    ZEB_CORNER_ENUM m_corner = ZEB_CORNER_NOMINAL;
    // The defaults from here on describe a rising, enabled, switching pin.
    bool m_rise = true;
    bool m_enable = true;
    bool m_for_slow_med_res_calc = false;
    bool m_switching = true;
    bool m_save_waveforms = false;
    bool m_negative_terminal = false;
    bool m_for_eye_diagram_waveform = false;
    // Affects the waveform key only for the eye-diagram type with m_for_eye_diagram_waveform set.
    bool m_eye_diagram_far_end = true;
    bool m_netlist_serialization = false;
    bool m_track_measurements = true;
    bool m_for_netlist_key = false;
};
