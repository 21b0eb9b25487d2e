#pragma once
// The buffer netlist builder of the revision-A Korvel devices. Built like
// the Korvel builder (and sharing its pieces through ZEB_KORVEL_BUFFER_OPS),
// with its own libraries and DAG ("vlg_<family>_reva_..."), the LVDS-tile
// cell NEW_MOD_IO_48_LVDS_TILE, configuration cells (IO_CONFIG, SOC_PSS)
// and configuration pins on the LVDS-tile path, legs grouped by powers of
// two, and its own single-ended and LVDS output sub-circuits
// (reva_single_ended, reva_single_ended_rt, reva_lvds_out).
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_korvel_buffer_ops.h"

#include <memory>
#include <utility>
#include <vector>

class ZEB_EXPORT ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER : public ZEB_BUFFER_NETLIST_BUILDER {
public:
    explicit ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model);
    ~ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER() override;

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

    // The device-database base names this builder loads ("circuits",
    // "netlist_key", "models", "dag").
    std::string get_file_base_name(const char* what) const;
    // Pins on the configuration cell: IC I/O cell IO_CONFIG, or pad boolean
    // 158 set.
    static bool is_configuration_pin(const PAK_PIN* pin);

protected:
    ZEB_MICRO_TNODES_ENUM get_input_standard_class(const PAK_PIN* pin);
    std::pair<int, int> get_drive_strength_bits(const PAK_PIN* pin);

private:
    void load_models_once() override;
    std::pair<int, int> get_3v_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, bool honour_overwrite);
    ZEB_BUFFER_DAG::NODE lvds_out_node(const PAK_PIN* pin);
    // The LVDS-tile buffer's node of gate data: (cell, OUTPUT, VCCIO node).
    ZEB_BUFFER_DAG::NODE lvds_tile_output_node(const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM cell);
    double get_lvds_tile_predriver_delay(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    void build_lvds_tile_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                        const ZEB_KORVEL_BUFFER_OPS::NODES& nodes);

    ZEB_KORVEL_BUFFER_OPS m_ops;
    bool m_overwrite_bit_settings = false;
};
