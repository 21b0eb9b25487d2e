#pragma once
// Fixtures of the board and package model tests: free-standing pins on the
// current part with board settings of the test's choosing, netlists listed
// element by element, and simulated node voltages.
#include "db_wob/wob_variable.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_test_support.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using ZEB_BOARD_SETTINGS = std::map<ZEB_BOARD_MODEL_PARAMETER_ENUM, std::string>;

// A board without elements: every parameter set, nothing placed.
inline ZEB_BOARD_SETTINGS zeb_no_board_settings()
{
    return {{ZEB_BOARD_MODEL_PARAMETER_NEAR_C, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R, "short"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH, "0"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH, "3.3465e-7"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH, "1.3386e-10"},
            {ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH, "0"},
            {ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH, "3.3465e-7"},
            {ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH, "1.3386e-10"},
            {ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R, "short"},
            {ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_FAR_C, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V, "0"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C, "short"},
            {ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R, "open"},
            {ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R, "open"}};
}

// Free-standing pins on the catalog part MDS20 (family 47), released with
// the fixture.
class ZebBoardTest : public ZebTest {
protected:
    void SetUp() override
    {
        zeb_make_current("MDS20");
        m_oracle = std::make_unique<PAK_ORACLE>();
        ZEB_BOARD_MODEL::reset_warned_pins_for_test();
    }
    void TearDown() override
    {
        for (const PAK_PIN* pin : m_pins) m_oracle->destroy_pak_pin(pin);
        m_pins.clear();
        m_oracle.reset();
        ZEB_BOARD_MODEL::reset_warned_pins_for_test();
        ZebTest::TearDown();
    }

    // A pin of STANDARD named NAME; SETTINGS are its user board assignments.
    PAK_PIN* pin(const ZEB_BOARD_SETTINGS& settings, DEV_IO_STANDARD_ENUM standard = DEV_IO_STANDARD_LVCMOS_1_8V,
                 const std::string& name = "pin_a")
    {
        KRB_ATOM_NODE* none = nullptr;
        PAK_PIN* made = m_oracle->create_pak_pin(none);
        m_pins.push_back(made);
        made->set_io_standard(standard);
        made->set_pin_name(name);
        for (const auto& [parameter, value] : settings)
            made->set_board_model_parameter(PAK_UTILS::translate_to_wob_enum(parameter), value);
        return made;
    }
    // The no-board settings with CHANGES on top.
    PAK_PIN* board_pin(const ZEB_BOARD_SETTINGS& changes,
                       DEV_IO_STANDARD_ENUM standard = DEV_IO_STANDARD_LVCMOS_1_8V)
    {
        ZEB_BOARD_SETTINGS settings = zeb_no_board_settings();
        for (const auto& [parameter, value] : changes) settings[parameter] = value;
        return pin(settings, standard);
    }

    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::vector<const PAK_PIN*> m_pins;
};

// A set-up whose only concern is the board type.
inline ZEB_SIMULATION_SETUP zeb_board_setup(ZEB_BOARD_MODEL_TYPE_ENUM type)
{
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    setup.set_board_type(type);
    return setup;
}

// The elements of NETLIST, one line each: kind, nodes, values (%g). Named
// nodes show their names, the reference "gnd", unnamed ones x1, x2, ... in
// the order they were made.
inline std::vector<std::string> zeb_list_elements(const WERBO_WAVSIM_NETLIST& netlist)
{
    std::map<int, std::string> labels;
    int unnamed = 0;
    for (int i = 0; i < netlist.get_number_of_nodes(); ++i) {
        const WERBO_NODE* node = netlist.get_node_by_index(i);
        labels[i] = node->is_ground() ? "gnd" : !node->get_name().empty() ? node->get_name() : "x" + std::to_string(++unnamed);
    }
    std::vector<std::string> out;
    for (int e = 0; e < netlist.get_number_of_elements(); ++e) {
        const WERBO_ELEMENT& element = netlist.get_element(e);
        std::string text;
        int values = werbo_element_value_count(element.type);
        switch (element.type) {
        case WERBO_DEVICE_RESISTOR: text = "R"; break;
        case WERBO_DEVICE_CAPACITOR: text = "C"; break;
        case WERBO_DEVICE_INDUCTOR: text = "L"; break;
        case WERBO_DEVICE_VOLTAGE_SOURCE: text = "V"; values = 0; break;
        case WERBO_DEVICE_TRANSMISSION_LINE: text = "T"; values = 3; break;
        default: text = werbo_device_type_name(element.type); break;
        }
        for (int t = 0; t < werbo_element_terminal_count(element.type); ++t) text += " " + labels[element.node[t]];
        char number[32];
        for (int v = 0; v < values; ++v) {
            std::snprintf(number, sizeof number, " %g", element.value[v]);
            text += number;
        }
        if (element.type == WERBO_DEVICE_VOLTAGE_SOURCE) {
            std::snprintf(number, sizeof number, " %g", element.wave.value_at(0.0));
            text += number;
        }
        out.push_back(text);
    }
    return out;
}

// Named port nodes "p0", "p1", ... of NETLIST; "gnd" (the reference) where
// REFERENCE says.
inline std::vector<WERBO_NODE*> zeb_ports(WERBO_WAVSIM_NETLIST& netlist, unsigned count, unsigned reference)
{
    std::vector<WERBO_NODE*> ports;
    for (unsigned i = 0; i < count; ++i)
        ports.push_back(i == reference ? netlist.get_node_by_name("gnd", true)
                                       : netlist.get_node_by_name("p" + std::to_string(i), true));
    return ports;
}

// Voltages of traced nodes after a transient run.
class ZEB_TRACED_RUN {
public:
    ZEB_TRACED_RUN(WERBO_WAVSIM_NETLIST& netlist, const std::vector<std::string>& nodes, double end_time)
    {
        for (const std::string& name : nodes) m_ids[name] = m_waveforms.add_node_to_trace(netlist.get_node_by_name(name, false), name);
        WERBO_WAVSIM_SIMULATOR simulator;
        m_code = simulator.simulate(&netlist, &m_waveforms, nullptr, end_time, true, 0.001, 2.0, 0, false);
        m_error = simulator.get_werbo_error_message();
    }
    int code() const { return m_code; }
    const std::string& error() const { return m_error; }
    double at(const std::string& node, double time) const { return m_waveforms.get_waveform_value_by_id(m_ids.at(node), time); }
    // The first time NODE rises through LEVEL, searched in 1 ps steps; -1
    // when it never does.
    double crossing(const std::string& node, double level, double end_time) const
    {
        for (double t = 0; t <= end_time; t += 1e-12)
            if (at(node, t) >= level) return t;
        return -1;
    }

private:
    WERBO_WAVSIM_WAVEFORM_SET m_waveforms;
    std::map<std::string, int> m_ids;
    int m_code = -1;
    std::string m_error;
};
