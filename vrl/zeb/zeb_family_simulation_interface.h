#pragma once
// What the three device-family simulation interfaces share: the builder made
// once per interface, the netlists of single-ended, pseudo- and
// true-differential pins, the end-time and operating-point estimates, the
// transient runs with their measurement harvest, the differential per-pin
// flow and the wire-delay adders of handed-out results. A family names its
// builder's device, its profiler regions, whether its netlists subtract the
// IBIS supply drop, and the DAG path of its differential output wire.
#include "vrl/h/zeb_enums.h"
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_simulation_interface.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PAK_ORACLE;
class WERBO_NODE;

class ZEB_EXPORT ZEB_FAMILY_SIMULATION_INTERFACE : public ZEB_SIMULATION_INTERFACE {
public:
    ~ZEB_FAMILY_SIMULATION_INTERFACE() override;
    // A KORVEL pin outside the 3-V I/O cells is simulated through the circuit
    // model of its configuration-bit I/O cell; the LVDS tiles' io48tile has
    // none.
    std::string why_buffer_is_not_simulated(const PAK_PIN* pin) const override;

    void finalize_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                          ZEB_SIMULATION_RESULTS* results) override;
    ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin) override;
    float get_input_cap(const PAK_PIN* pin) override;
    ZEB_BUFFER_NETLIST_BUILDER* get_netlist_builder() override;
    void load_simulation_models() override;
    ZEB_SIMULATION_RESULTS* simulate_differential(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    bool run_single_ended_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                    WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results) override;
    bool run_differential_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                    WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results) override;
    WERBO_WAVSIM_NETLIST* build_single_ended_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    WERBO_WAVSIM_NETLIST* build_true_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                          const PAK_PIN* pin) override;
    WERBO_WAVSIM_NETLIST* build_pseudo_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                            const PAK_PIN* pin) override;
    double get_simulation_end_time(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                   WERBO_WAVSIM_NETLIST* netlist) override;
    // 3.3 V for a 3-V cell above 2 V VCCIO, else 0.8 VCCPD + 0.2 VCCIO;
    // without VCCPD, VCCIO stands in for it, so the engine never gets a
    // negative supply scale.
    double get_op_point_voltage(const PAK_PIN* pin) override;
    double get_vccio_voltage(const PAK_PIN* pin, bool flag) override;

    // Gives the interface BUILDER (which it then owns) in place of the
    // family's; only before the builder was first needed. For tests.
    void set_netlist_builder_for_test(ZEB_BUFFER_NETLIST_BUILDER* builder);

protected:
    struct FAMILY {
        const char* source;                  // internal errors name it
        DEV_DEVICE_ENUM builder_device;      // 0: the current device
        const char* single_ended_region;     // profiler regions of the runs
        const char* differential_region;
        bool ibis_drop;                      // single-ended and pseudo-differential VCCIO less the IBIS drop
        bool eol_scaling;                    // end-of-life factor on the LVDS tile
        bool builder_follows_ibis_flow;      // the builder takes the interface's IBIS flag
    };
    ZEB_FAMILY_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache, const FAMILY& family);

    // The wire path of an AIOT true-differential pin below the root (CELL
    // and VOLTAGE resolved); PICOSECONDS receives a correction added to both
    // edges.
    virtual std::vector<ZEB_MICRO_TNODES_ENUM> differential_wire_path(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell,
                                                                      ZEB_MICRO_TNODES_ENUM voltage,
                                                                      double& picoseconds) const = 0;
    const FAMILY& family() const { return m_family; }

    // A pin copy made through the pin's oracle, handed back when done.
    struct PIN_COPY_DELETER {
        PAK_ORACLE* oracle;
        void operator()(PAK_PIN* pin) const;
    };
    using PIN_COPY = std::unique_ptr<PAK_PIN, PIN_COPY_DELETER>;
    // Internal errors ORACLE_TEXT and COPY_TEXT when the pin has no oracle or
    // the copy fails.
    PIN_COPY copy_pin(const PAK_PIN* pin, const char* oracle_text, const char* copy_text) const;

    // What a family's calibration search varies. Levels are fractions of
    // the copy's VCCIO.
    struct CALIBRATION_SEARCH {
        ZEB_SIMULATION_TYPE_ENUM type;   // of the reference set-up
        double first_load, second_load;  // ohms, "pin" to "gnd" and "pin" to "vccn"
        int first_width, second_width;   // bits searched (none for 0 or less)
        bool second_code;                // the second code is searched at all
        bool vbias_setter;               // codes go in through set_vbias_bit_settings
        double middle, high, low;        // upper bits; bit 0 of the first and of the second code
        const char* simulator_message;   // the internal error without a simulator
        bool pseudo_open_drain;          // the pin's standard
        bool parallel;                   // a parallel-OCT set-up
        double target;                   // ohms of the calibrated termination
    };
    // The start the configuration-bit families share: PIN must be a
    // configuration-bit pin without a 3-V cell; gives its copy with the
    // output termination off, and SEARCH with the set-up type, levels, code
    // widths (pad properties 30 and 31) and target ohms, the second code
    // skipped for a pseudo-open-drain standard on a parallel-OCT set-up.
    PIN_COPY start_configuration_bit_calibration(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                 CALIBRATION_SEARCH& search);
    // The levels of the search for a pseudo-open-drain standard or another.
    static CALIBRATION_SEARCH calibration_levels(bool pseudo_open_drain, double high_pseudo_open_drain);
    // The successive approximation of both codes on COPY, each bit one
    // netlist and one operating point: the first code against FIRST_LOAD to
    // ground with the rise flag cleared (bit dropped above the level), the
    // second against SECOND_LOAD to VCCIO with it set (dropped below),
    // while the other code of the pair is 1. Takes the calibration lock
    // and puts the copy's stored bits in force for the search.
    PAK_INT_PAIR search_calibration_codes(PAK_PIN* copy, const CALIBRATION_SEARCH& search);
    // FACTOR (a DAG value) as a right shift: trunc(log2 FACTOR) from 1 up,
    // 0 below; 0 or less is an internal error naming ENTRY.
    int calibration_shift(double factor, const char* entry) const;
    // The raw codes scaled by the DAG's adjustment for the pin's standard
    // and output termination (RSADJUST, or RTADJUST for parallel-OCT
    // set-ups): multiplied by the ratio (the standard's own, or the factor
    // itself when RATIO_OF_STANDARD is false), shifted right by the
    // factor's shift, then at most LIMIT when LIMIT is not negative.
    PAK_INT_PAIR scale_codes(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, PAK_INT_PAIR codes,
                             bool ratio_of_standard, int limit);
    // The "HACK WARNING" banner once per process per FLAG, when verbose.
    void hack_banner(std::atomic<bool>& flag, const char* reason) const;

private:
    // VCCIO of the pin, less the IBIS drop where the family says so.
    double netlist_vccio(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, bool differential_buffer);
    WERBO_WAVSIM_NETLIST* new_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    void add_supplies(WERBO_WAVSIM_NETLIST* netlist, const PAK_PIN* pin, double vccio, WERBO_NODE* gnd,
                      WERBO_NODE* vccn, WERBO_NODE* vccpd);
    WERBO_WAVSIM_NETLIST* build_differential_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                     bool true_differential);
    void add_package(WERBO_WAVSIM_NETLIST* netlist, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                     std::initializer_list<std::pair<WERBO_NODE*, WERBO_NODE*>> pads, WERBO_NODE* gnd);
    void add_board(WERBO_WAVSIM_NETLIST* netlist, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                   std::vector<WERBO_NODE*> nodes, double vccio);
    bool run_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                       ZEB_SIMULATION_RESULTS* results, bool differential);

    FAMILY m_family;
    std::once_flag m_builder_once;
};
