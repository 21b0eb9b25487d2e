#pragma once
// What the three device-family simulation interfaces share: the builder made
// once per interface, the netlists of single-ended, pseudo- and
// true-differential pins, the end-time and operating-point estimates, the
// transient runs with their measurement harvest, the differential per-pin
// flow and the wire-delay adders of handed-out results. A family names its
// builder's device, its profiler regions, whether its netlists subtract the
// IBIS supply drop, and the DAG path of its differential output wire.
#include "vrl/h/zeb_micro_tnodes_enum.h"
#include "vrl/zeb/zeb_simulation_interface.h"

#include <atomic>
#include <mutex>
#include <vector>

class WERBO_NODE;

class ZEB_EXPORT ZEB_FAMILY_SIMULATION_INTERFACE : public ZEB_SIMULATION_INTERFACE {
public:
    ~ZEB_FAMILY_SIMULATION_INTERFACE() override;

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
