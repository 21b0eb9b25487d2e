#pragma once
// The buffer netlist builder of the Korvel family: the 3-V buffer (cells
// IO_3VIO_DED_X17, IO_3VIO_BUFFER), the LVDS-tile buffer (IO_48_LVDS_TILE:
// single-ended, pseudo-differential as two single-ended halves, or a true
// LVDS output), and the configuration cells. Loads its libraries and its
// micro-tnode DAG from the family's device-database folder on first use
// (once), answers pre-driver, input and output-enable timing from the DAG,
// and instantiates and drives the buffer sub-circuits.
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_korvel_buffer_ops.h"

#include <memory>
#include <utility>
#include <vector>

class ZEB_EXPORT ZEB_KORVEL_BUFFER_NETLIST_BUILDER : public ZEB_BUFFER_NETLIST_BUILDER {
public:
    explicit ZEB_KORVEL_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model);
    ~ZEB_KORVEL_BUFFER_NETLIST_BUILDER() override;

    void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              WERBO_NODE* pad, WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE* vccpd,
                              std::string instance_name, double t0) override;
    void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                WERBO_NODE* pad_complement, WERBO_NODE* reference, WERBO_NODE* vccio,
                                                WERBO_NODE* vccpd, std::string instance_name, double t0) override;
    double get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    double get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override;
    ZEB_MICRO_TNODES_ENUM get_io_decoder_type(const PAK_PIN* pin) override;
    double get_supply_voltage(const PAK_PIN* pin, int level, DEV_POWER_SUPPLY_ENUM supply) override;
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
    virtual void generate_single_ended_aiot_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         WERBO_WAVSIM_NETLIST* netlist,
                                                         WERBO_MEASUREMENT_SET* measurements);
    virtual void generate_differential_aiot_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         WERBO_WAVSIM_NETLIST* netlist,
                                                         WERBO_MEASUREMENT_SET* measurements);
    virtual ZEB_MICRO_TNODES_ENUM get_input_buffer_type(const PAK_PIN* pin);

    // The device-database base names this builder loads (circuits, netlist
    // keys, models, DAG).
    std::string get_file_base_name(const char* what) const;

protected:
    ZEB_MICRO_TNODES_ENUM get_vccn_node(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply);
    ZEB_MICRO_TNODES_ENUM get_core_voltage_node() const;
    ZEB_MICRO_TNODES_ENUM get_input_standard_class(const PAK_PIN* pin);
    std::pair<int, int> get_drive_strength_bits(const PAK_PIN* pin);

private:
    void load_models_once() override;
    // The 3-V buffer's bit words: the pin's stored ones for a calibrated OCT,
    // a parallel-OCT set-up or (HONOUR_OVERWRITE) overwritten bits, else
    // those of its drive strength.
    std::pair<int, int> get_3v_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, bool honour_overwrite);
    ZEB_BUFFER_DAG::NODE lvds_out_node(const PAK_PIN* pin);
    double get_lvds_tile_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    void build_lvds_tile_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                        WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad, WERBO_NODE* reference,
                                        WERBO_NODE* vccio, WERBO_NODE* vccpd, const std::string& instance_name,
                                        double t0);

    ZEB_KORVEL_BUFFER_OPS m_ops;
    bool m_overwrite_bit_settings = false;
    bool m_use_eol_scaling;
    bool m_refclk_input_buffer_fix;
};
