#pragma once
// The buffer netlist builder of the Miradonte family: the 3-V buffer (cells
// IO_3VIO_DED_X17, IO_3VIO_BUFFER), the LVDS I/O buffer used single-ended
// (any other cell; a pseudo-differential pin as two single-ended halves) and
// the true-differential LVDS output. Loads its libraries and its micro-tnode
// DAG from the family's device-database folder on first use (once), answers
// pre-driver, input, output-enable and IBIS supply-drop questions from the
// DAG, and instantiates and drives the buffer sub-circuits.
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class ZEB_EXPORT ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER : public ZEB_BUFFER_NETLIST_BUILDER {
public:
    explicit ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model);
    ~ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER() override;

    // The slew setting the buffer runs at: the pin's, or for a standard
    // without slew control (SSTL, for one) the fastest, which is how the
    // buffer drives such a standard.
    static int get_effective_slew_rate(const PAK_PIN* pin);

    void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              WERBO_NODE* pad, WERBO_NODE* gnd, WERBO_NODE* vccn, WERBO_NODE* vccpd,
                              std::string instance_name, double t0) override;
    // Always the instance "mbuf", whatever INSTANCE_NAME says.
    void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* padb,
                                                WERBO_NODE* gnd, WERBO_NODE* vccn, WERBO_NODE* vccpd,
                                                std::string instance_name, double t0) override;
    double get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    double get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    // "1" for an odd I/O decoder number, else "0".
    ZEB_MICRO_TNODES_ENUM get_io_decoder_type(const PAK_PIN* pin) override;
    // CORNER is a ZEB_CORNER_ENUM value: the nominal corner reads the
    // standard's nominal supply row, the others the row of the process.
    double get_supply_voltage(const PAK_PIN* pin, int corner, DEV_POWER_SUPPLY_ENUM supply) override;
    double get_supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) override;
    ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port) override;
    ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin) override;
    float get_input_cap(const PAK_PIN* pin) override;
    double get_termination_voltage(const PAK_PIN* pin) override;
    void generate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                               WERBO_MEASUREMENT_SET* measurements) override;
    ZEB_MICRO_TNODES_ENUM get_io_cell_type(const PAK_PIN* pin) override;
    void overwrite_bit_settings(bool overwrite) override { m_overwrite_bit_settings = overwrite; }
    // Volts by which an IBIS parallel-termination simulation lowers SUPPLY.
    double get_ibis_voltage_drop(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                 DEV_POWER_SUPPLY_ENUM supply) override;
    virtual void generate_single_ended_node_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         WERBO_WAVSIM_NETLIST* netlist,
                                                         WERBO_MEASUREMENT_SET* measurements);
    virtual void generate_differential_node_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         WERBO_WAVSIM_NETLIST* netlist,
                                                         WERBO_MEASUREMENT_SET* measurements);

    // The device-database base names this builder loads: "circuits",
    // "netlist_key", "models", else the DAG's.
    std::string get_file_base_name(const char* what) const;

private:
    void load_models_once() override;
    ZEB_MICRO_TNODES_ENUM get_vccn_node(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply);
    ZEB_MICRO_TNODES_ENUM get_core_voltage_node() const;
    ZEB_MICRO_TNODES_ENUM get_input_standard_class(const PAK_PIN* pin);
    // The 3-V buffer's masks of the pin's drive strength in the DAG.
    std::pair<int, int> get_drive_strength_bits(const PAK_PIN* pin);
    // The pre-emphasis and VOD keys of a true-differential pin and the node
    // under them; the VOD legs it drives go to LEGS.
    ZEB_BUFFER_DAG::NODE lvds_node(const PAK_PIN* pin, std::vector<ZEB_MICRO_TNODES_ENUM>& legs);
    double get_3vio_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    double get_lvdsio_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    void build_3vio_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                   WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* gnd, WERBO_NODE* vccn,
                                   WERBO_NODE* vccpd, const std::string& instance_name, double t0);
    void build_lvdsio_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                     WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* gnd,
                                     WERBO_NODE* vccn, WERBO_NODE* vccpd, const std::string& instance_name, double t0);
    // Instantiates sub-circuit CIRCUIT of the set-up's library with model
    // entry ENTRY.
    void instantiate(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist, const std::string& circuit,
                     const std::string& entry, const std::vector<WERBO_NODE*>& ports, const std::string& instance,
                     const std::vector<double>& parameters);

    bool m_overwrite_bit_settings = false;
};
