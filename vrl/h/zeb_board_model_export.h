#pragma once
// The board a pin drives or receives from during an I/O simulation: the
// trace from the pin (near end) to the far end with its terminations, or a
// board sub-circuit of a board-description file. ZEB_FACTORY makes the kind
// that fits the pin and set-up (single-ended, differential or flexible) and
// destroys it through the virtual destructor.
//
// Parameters are held as ZEB_VALUE in SI units (ohm, farad, volt, metre,
// henry and farad per metre). Only a DOUBLE places an element: a shunt
// element of another kind is absent, a series element of another kind joins
// its two sides directly.
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"

#include <ostream>
#include <string>

class PAK_PIN;
class ZEB_VALUE;
class ZEB_SINGLE_ENDED_BOARD_MODEL;
class ZEB_DIFFERENTIAL_BOARD_MODEL;
class ZEB_FLEXIBLE_BOARD_MODEL;
class WERBO_WAVSIM_NETLIST;
class WERBO_NODE;
class WERBO_WAVSIM_LIBRARY;

class ZEB_EXPORT ZEB_BOARD_MODEL {
public:
    ZEB_BOARD_MODEL() = default;
    virtual ~ZEB_BOARD_MODEL();
    ZEB_BOARD_MODEL(const ZEB_BOARD_MODEL&) = delete;
    ZEB_BOARD_MODEL& operator=(const ZEB_BOARD_MODEL&) = delete;

    // The key string that identifies the board inside netlist keys.
    virtual std::string stringify() const = 0;
    // The board network as SPICE text lines.
    virtual void print_spice_netlist(std::ostream& out, const std::string port_names[],
                                     std::string suffix) const = 0;

    virtual bool can_cast_to_single_ended() const { return false; }
    virtual bool can_cast_to_differential() const { return false; }
    virtual bool can_cast_to_flexible() const { return false; }
    // Each kind returns itself from its own cast; any other cast is the
    // internal error "Unsupported".
    virtual ZEB_SINGLE_ENDED_BOARD_MODEL* cast_to_single_ended();
    virtual const ZEB_SINGLE_ENDED_BOARD_MODEL* cast_to_single_ended() const;
    virtual ZEB_DIFFERENTIAL_BOARD_MODEL* cast_to_differential();
    virtual const ZEB_DIFFERENTIAL_BOARD_MODEL* cast_to_differential() const;
    virtual ZEB_FLEXIBLE_BOARD_MODEL* cast_to_flexible();
    virtual const ZEB_FLEXIBLE_BOARD_MODEL* cast_to_flexible() const;

    // Places the board into a netlist, the ports in the kind's order. The
    // flexible kind takes the board-description library, the trace kinds
    // the pin's I/O supply voltage; the other overload is the internal error
    // "Not implemented".
    virtual void instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                             WERBO_WAVSIM_LIBRARY* library) const;
    virtual void instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                             double vccio) const;

    // Seconds a simulation of this board should run; the third value is
    // not used.
    virtual double get_expected_simulation_end_time(double r_s, double c_s, double third) const = 0;
    // Capacitive load seen by the buffer, in picofarads (rounded); -1 for
    // none.
    virtual int get_effective_cap_load() const = 0;
    virtual int get_effective_cap_load_for_fmax_derating() const = 0;

    // Whether the pin's assignments of all board-model parameters are
    // admissible. At the first one that is not, the pin is warned about
    // (329005) once per process and the answer is false.
    bool is_valid(const PAK_PIN* pin) const;
    std::string get_custom_board_trace_model() const { return m_custom_board_trace_model; }
    std::string board_model_parameter_enum_to_string(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const;

    // Forgets which pins were warned about. For tests.
    static void reset_warned_pins_for_test();

protected:
    // The end-time estimate from the board's series and shunt elements.
    virtual double get_expected_simulation_end_time_helper(const ZEB_VALUE& far_len, const ZEB_VALUE& far_l_per_len,
                                                           const ZEB_VALUE& far_c_per_len, const ZEB_VALUE& near_len,
                                                           const ZEB_VALUE& near_l_per_len,
                                                           const ZEB_VALUE& near_c_per_len,
                                                           const ZEB_VALUE& near_series_r, const ZEB_VALUE& near_c,
                                                           const ZEB_VALUE& far_series_r, const ZEB_VALUE& far_c,
                                                           double r_s, double c_s, double third) const;
    // The shunt capacitance of the board in picofarads, rounded.
    virtual int get_effective_cap_load_helper(const ZEB_VALUE& near_c, const ZEB_VALUE& far_c,
                                              const ZEB_VALUE& near_len, const ZEB_VALUE& near_c_per_len,
                                              const ZEB_VALUE& far_len, const ZEB_VALUE& far_c_per_len) const;

    std::string m_custom_board_trace_model;
};
