#pragma once
// One device of a sub-circuit, built device by device: a type, terminals
// (nodes of its sub-circuit) and parameters. A parameter is a constant or a
// reference by name to an instance parameter of the sub-circuit or to a
// parameter of the library entry an instance is made with.
//
// Terminals and parameters by type (see WERBO_DEVICE_TYPE_ENUM):
//   resistor, capacitor, inductor   terminals a, b          parameter 0 = value
//   voltage / current source        terminals +, -          parameters by wave shape,
//                                                           or a table name (PWL)
//   VCVS, VCCS, product VCCS        terminals o+, o-, c+, c- parameter 0 = gain
//   tanh VCCS                       terminals o+, o-, c+, c- parameters a, b, c, d
//   switch                          terminals d, s, g, ref  parameters gon, goff, vth, vw
//   transmission line               terminals in, out, ref  parameters C per metre,
//                                   L per metre, length, steps per delay (default 5)
//   sub-circuit instance            one terminal per port   one parameter per value
#include "vrl_werbo/werbo_types.h"

#include <memory_resource>
#include <string>
#include <vector>

class WERBO_NODE;
class WERBO_WAVSIM_SUB_CIRCUIT;

struct WERBO_DEVICE_PARAMETER {
    bool is_reference = false;
    double value = 0.0;
    std::string reference;
};

class WERBO_WAVSIM_DEVICE {
public:
    // MEMORY holds the terminal and parameter lists (the sub-circuit's arena).
    WERBO_WAVSIM_DEVICE(WERBO_WAVSIM_SUB_CIRCUIT* owner, std::string name,
                        std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    WERBO_WAVSIM_DEVICE(const WERBO_WAVSIM_DEVICE&) = delete;
    WERBO_WAVSIM_DEVICE& operator=(const WERBO_WAVSIM_DEVICE&) = delete;

    const std::string& get_name() const { return m_name; }
    WERBO_WAVSIM_SUB_CIRCUIT* get_sub_circuit() const { return m_owner; }

    // Setting the type sizes the terminal and parameter lists for it (a
    // sub-circuit instance grows them on demand). False for an unknown type.
    bool set_device_type(int type);
    int get_device_type() const { return m_type; }

    // The node must belong to the device's sub-circuit; null disconnects.
    bool set_terminal(int index, WERBO_NODE* node);
    WERBO_NODE* get_terminal(int index) const;
    int get_number_of_terminals() const { return static_cast<int>(m_terminals.size()); }
    bool is_connected() const;

    bool set_constant_parameter(int index, double value);
    // A reference name starts with a letter or "_".
    bool set_parameter_reference(int index, const std::string& name);
    const WERBO_DEVICE_PARAMETER* get_parameter(int index) const;
    double get_constant_parameter(int index) const;
    int get_number_of_parameters() const { return static_cast<int>(m_parameters.size()); }

    // Sources: the time shape (sizes the parameters) and, for PWL, the name of
    // the table that the instance's library entry supplies.
    bool set_wave_shape(int shape);
    int get_wave_shape() const { return m_shape; }
    void set_table_name(const std::string& name) { m_table_name = name; }
    const std::string& get_table_name() const { return m_table_name; }

    // Sub-circuit instances: the instantiated sub-circuit's name, looked up in
    // the same library when the enclosing sub-circuit is instantiated.
    void set_sub_circuit_name(const std::string& name) { m_sub_circuit_name = name; }
    const std::string& get_sub_circuit_name() const { return m_sub_circuit_name; }

private:
    bool growable() const { return m_type == WERBO_DEVICE_SUBCIRCUIT; }

    WERBO_WAVSIM_SUB_CIRCUIT* m_owner;
    std::string m_name;
    int m_type = WERBO_DEVICE_INVALID;
    int m_shape = WERBO_WAVE_DC;
    std::pmr::vector<WERBO_NODE*> m_terminals;
    std::pmr::vector<WERBO_DEVICE_PARAMETER> m_parameters;
    std::string m_table_name;
    std::string m_sub_circuit_name;
};

// Parameter count of a source wave shape (PWL takes a table, no parameter).
int werbo_wave_parameter_count(int shape);
