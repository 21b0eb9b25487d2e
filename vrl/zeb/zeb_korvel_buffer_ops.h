#pragma once
// What the two Korvel buffer netlist builders (the Korvel one and its
// revision-A sister) do alike: supplies and voltage nodes, input standard
// classes, drive-strength bits, the 3-V buffer (pre-driver delay and
// netlist), the LVDS output (pre-driver delay and netlist around the DAG
// node each builder picks), output-enable results, the input wire adders,
// gate sources, sub-circuit instances and the measurements of
// internal buffer nodes. What every family shares (loading, supply rows,
// slew fits, result objects) lives in zeb_buffer_builder_support. Each
// builder owns one, made with itself and the source path its internal
// errors name.
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"

#include <string>
#include <utility>
#include <vector>

class DEV_IO_STANDARD_DESC;
class WERBO_NODE;
class ZEB_BUFFER_NETLIST_BUILDER;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_SETUP;

class ZEB_KORVEL_BUFFER_OPS {
public:
    ZEB_KORVEL_BUFFER_OPS(ZEB_BUFFER_NETLIST_BUILDER& builder, const char* source);

    const char* source() const { return m_source; }

    // ---- supplies ----
    double supply_voltage(const PAK_PIN* pin, int level, DEV_POWER_SUPPLY_ENUM supply) const;
    double supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) const;
    // The nominal voltage node of SUPPLY.
    ZEB_MICRO_TNODES_ENUM vccn_node(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply) const;
    ZEB_MICRO_TNODES_ENUM core_voltage_node() const;
    double termination_voltage(const PAK_PIN* pin) const;

    // ---- kinds ----
    ZEB_MICRO_TNODES_ENUM io_cell_type(const PAK_PIN* pin) const;
    // The input standard classes of the LVDS-tile and the 3-V buffer.
    ZEB_MICRO_TNODES_ENUM lvds_tile_standard_class(const PAK_PIN* pin) const;
    ZEB_MICRO_TNODES_ENUM three_volt_standard_class(const PAK_PIN* pin) const;
    // Debug line and internal error "Unknown cell name.".
    ZEB_MICRO_TNODES_ENUM unknown_cell(ZEB_MICRO_TNODES_ENUM cell) const;
    // {PU, PD} of the DAG node (CELL, STANDARD, STRENGTH).
    std::pair<int, int> strength_bits(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM cell,
                                      ZEB_MICRO_TNODES_ENUM standard, ZEB_MICRO_TNODES_ENUM strength) const;
    // The strength node of the pin's resolved drive strength: its
    // non-calibrated OCT impedance, else its current strength.
    static ZEB_MICRO_TNODES_ENUM drive_strength_node(const PAK_PIN* pin);

    // ---- 3-V buffer ----
    // Whether the 3-V buffer takes the pin's stored bit words (a calibrated
    // OCT, a parallel-OCT set-up, or OVERWRITE) instead of those of its
    // drive strength.
    static bool three_volt_uses_stored_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, bool overwrite);
    // BITS are the words before bit 4 is copied to bit 5.
    double three_volt_predriver_delay(const ZEB_BUFFER_DAG* dag, const ZEB_SIMULATION_SETUP* setup,
                                      const PAK_PIN* pin, std::pair<int, int> bits) const;
    struct NODES {
        WERBO_WAVSIM_NETLIST* netlist;
        WERBO_NODE* pad;
        WERBO_NODE* reference;
        WERBO_NODE* vccio;
        WERBO_NODE* vccpd;
        std::string instance;
        double t0;
    };
    void build_three_volt_netlist(const ZEB_BUFFER_DAG* dag, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                  std::pair<int, int> bits, ZEB_MICRO_TNODES_ENUM decoder, const NODES& nodes) const;

    // ---- LVDS output ----
    // The gates the VOD and pre-emphasis selects use.
    static std::vector<ZEB_MICRO_TNODES_ENUM> lvds_out_gates(ZEB_MICRO_TNODES_ENUM vod,
                                                             ZEB_MICRO_TNODES_ENUM preemphasis, const char* source);
    // The DAG node (cell of get_cell_name, KIND, pre-emphasis, VOD).
    ZEB_BUFFER_DAG::NODE lvds_out_node(const ZEB_BUFFER_DAG* dag, const PAK_PIN* pin, ZEB_MICRO_TNODES_ENUM kind) const;
    double lvds_out_predriver_delay(const ZEB_BUFFER_DAG* dag, ZEB_BUFFER_DAG::NODE node,
                                    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) const;
    // The LVDS output at NODE as sub-circuit CIRCUIT with ENTRY and
    // PARAMETERS (null for none), instance "mbuf".
    void build_lvds_out_netlist(const ZEB_BUFFER_DAG* dag, ZEB_BUFFER_DAG::NODE node, const ZEB_SIMULATION_SETUP* setup,
                                const PAK_PIN* pin, const NODES& nodes, WERBO_NODE* pad_complement,
                                const std::string& circuit, const std::string& entry,
                                const std::vector<double>* parameters) const;

    // ---- DAG-only results ----
    ZEB_SIMULATION_RESULTS* output_enable_results(const ZEB_BUFFER_DAG* dag, const PAK_PIN* pin) const;
    // Adds the RISE and FALL data of the node at PATH (CONDITION when
    // missing) to the wire sums.
    void add_wire(const ZEB_BUFFER_DAG* dag, const std::vector<ZEB_MICRO_TNODES_ENUM>& path, const char* condition,
                  double& rise, double& fall) const;

    // ---- sources and instances ----
    void instantiate(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist, const std::string& circuit,
                     const std::string& entry, const std::vector<WERBO_NODE*>& ports, const std::string& instance,
                     const std::vector<double>* parameters) const;
    // -1, 0, 1 -> 0.0; 2 -> 1.0; 3 -> 2.0; 4 -> 3.0; others an internal error.
    double preemphasis_level(int strength) const;
    // WORD's low COUNT bits, most significant first.
    static std::string bits_text(int word, int count);

    // ---- measurements ----
    void differential_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                   WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements) const;
    // The RT/RS gates and kicker nodes after the leg nodes; RT_FIRST of the
    // 19 legs of each side are RT gates, the rest RS gates.
    void gate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                           WERBO_MEASUREMENT_SET* measurements, int rt_first) const;
    // Checks the arguments of generate_measurements; true when the set-up
    // asks for internal-node measurements (AIOT) of a pin that has them.
    bool wants_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                            WERBO_MEASUREMENT_SET* measurements) const;

    // The LVDS-tile netlists' bit words: a word of 0 or less is an internal
    // error unless the output OCT is calibrated or the set-up is parallel
    // OCT; an input IBIS sweep turns every leg off, and a slow/medium
    // resistance calculation at slew 2 or 3 drops the extended legs.
    void adjust_lvds_tile_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, int slew,
                               std::pair<int, int>& bits) const;
    // The reference delay of SIDE (1P, 1N) of CELL: its DIN datum at the
    // set-up's edge (through POD12 for a pseudo-open-drain standard).
    double lvds_tile_reference_delay(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM cell,
                                     ZEB_MICRO_TNODES_ENUM side, bool pseudo_open_drain,
                                     ZEB_MICRO_TNODES_ENUM edge) const;
    // The debug lines of the LVDS-tile netlist builders: the pin and edge
    // (or the key), and the bit words and model.
    static void lvds_tile_debug(const ZEB_SIMULATION_SETUP* setup, const std::string& pin_name);
    static void lvds_tile_bits_debug(int up, int down, double model);

private:
    ZEB_BUFFER_NETLIST_BUILDER& m_builder;
    const char* m_source;
};

// The revision-A LVDS-tile legs, grouped by powers of two: bits 0-3 of a
// word select legs 0-3, bit 4 leg 4, bit 5 legs 5A-5B, bit 6 legs 6A-6D,
// bit 7 legs 7A-7H. A word of 0 or less selects none.
bool lvds_tile_leg_grouped(int word, int position);
// The gate pair of leg POSITION of SIDE ('P' or 'N'): the plain pair
// (P4P, P4N) or the S pair (P4SP, P4SN).
std::vector<ZEB_MICRO_TNODES_ENUM> lvds_tile_gate_pair(char side, int position, bool s_pair);

// Drives gate nodes with the sources a set-up asks for: a tanh edge whose
// delay and rise time the DAG node gives, or a DC level.
struct ZEB_KORVEL_GATE_DRIVER {
    WERBO_WAVSIM_NETLIST* netlist;
    WERBO_NODE* reference;
    const ZEB_BUFFER_DAG* dag;
    ZEB_BUFFER_DAG::NODE node;
    ZEB_MICRO_TNODES_ENUM slew;
    ZEB_MICRO_TNODES_ENUM edge;
    double half_swing;
    double t0;
    const char* source;

    WERBO_NODE* gate_node(const std::string& instance, ZEB_MICRO_TNODES_ENUM gate) const;
    void switching(WERBO_NODE* at, ZEB_MICRO_TNODES_ENUM dag_gate, double reference_delay) const;
    void level(WERBO_NODE* at, double volts) const;
};
