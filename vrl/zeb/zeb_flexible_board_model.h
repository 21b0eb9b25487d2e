#pragma once
// The board of a pin whose assignments name a signal of a board-description
// (EBD) file: the signal's path, read into a sub-circuit of the file's
// netlist library, placed between the nodes "pin", "gnd" and "far_end".
#include "vrl/h/zeb_board_model_export.h"

class ZEB_SIMULATION_SETUP;

class ZEB_EXPORT ZEB_FLEXIBLE_BOARD_MODEL : public ZEB_BOARD_MODEL {
public:
    // Reads the file, signal and far-end assignments; the set-up is not used.
    ZEB_FLEXIBLE_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);

    // "4_", the file name, "_" and the signal name.
    std::string stringify() const override;
    // The internal error "Not implemented": the board has no text form here.
    void print_spice_netlist(std::ostream& out, const std::string port_names[], std::string suffix) const override;

    bool can_cast_to_flexible() const override { return true; }
    ZEB_FLEXIBLE_BOARD_MODEL* cast_to_flexible() override { return this; }
    const ZEB_FLEXIBLE_BOARD_MODEL* cast_to_flexible() const override { return this; }

    // Places one instance "mboard" of the signal's sub-circuit of LIBRARY
    // (the library of the file) on the netlist nodes "pin", "gnd",
    // "far_end" and, for further ports, nodes named like them. The port
    // array is not used; NUM_PORTS must be 3. A signal the library does not
    // hold is the user's error (ERR_MSG_EXCEPTION) naming signal and file.
    using ZEB_BOARD_MODEL::instantiate;
    void instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE* ports[],
                     WERBO_WAVSIM_LIBRARY* library) const override;

    // 1e-8 s.
    double get_expected_simulation_end_time(double r_s, double c_s, double third) const override;
    // -1: no value.
    int get_effective_cap_load() const override { return -1; }
    int get_effective_cap_load_for_fmax_derating() const override { return -1; }

    const std::string& get_ebd_file_name() const { return m_ebd_file_name; }
    const std::string& get_ebd_signal_name() const { return m_ebd_signal_name; }
    const std::string& get_ebd_far_end() const { return m_ebd_far_end; }

private:
    std::string m_ebd_file_name;
    std::string m_ebd_signal_name;
    std::string m_ebd_far_end;
};
