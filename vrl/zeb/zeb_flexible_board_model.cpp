/*
 * Describes the board behind a pin by three strings read from the pin, and turns them into circuit
 * elements on request. The constructor copies the strings, so later calls no longer need the pin.
 * The signal name then selects the sub-circuit in the library passed to instantiate, while the
 * file name serves the text key and the error message.
 */
#include "vrl/zeb/zeb_flexible_board_model.h"

#include "db_wob/wob_variable.h"
#include "kfm_err/err_msg_exception.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <vector>

namespace {

const char* const ZEB_FLEXIBLE_BOARD_MODEL_SOURCE = "vrl/zeb/zeb_flexible_board_model";
const int EBD_FILE_NAME_VARIABLE = 1745;
const int EBD_SIGNAL_NAME_VARIABLE = 1746;
const int EBD_FAR_END_VARIABLE = 1747;
const double LEAK_OHMS = 1e12;

std::string read(const PAK_PIN* pin, int variable)
{
    return pin->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(variable), true);
}

} // namespace

ZEB_FLEXIBLE_BOARD_MODEL::ZEB_FLEXIBLE_BOARD_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* /*setup*/)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", "vrl/zeb/zeb_board_model");
    m_ebd_file_name = read(pin, EBD_FILE_NAME_VARIABLE);
    m_ebd_signal_name = read(pin, EBD_SIGNAL_NAME_VARIABLE);
    m_ebd_far_end = read(pin, EBD_FAR_END_VARIABLE);
}

std::string ZEB_FLEXIBLE_BOARD_MODEL::stringify() const { return "4_" + m_ebd_file_name + "_" + m_ebd_signal_name; }

void ZEB_FLEXIBLE_BOARD_MODEL::print_spice_netlist(std::ostream&, const std::string[], std::string) const
{
    ZEB_INTERNAL_ERROR("Not implemented", ZEB_FLEXIBLE_BOARD_MODEL_SOURCE);
}

double ZEB_FLEXIBLE_BOARD_MODEL::get_expected_simulation_end_time(double, double, double) const { return 1e-8; }

void ZEB_FLEXIBLE_BOARD_MODEL::instantiate(WERBO_WAVSIM_NETLIST* netlist, unsigned num_ports, WERBO_NODE*[],
                                           WERBO_WAVSIM_LIBRARY* library) const
{
    if (num_ports != 3) ZEB_INTERNAL_ERROR("num_ports == 3", ZEB_FLEXIBLE_BOARD_MODEL_SOURCE);
    const WERBO_WAVSIM_SUB_CIRCUIT* sub = werbo_wavsim_get_sub_circuit(library, m_ebd_signal_name);
    if (sub == nullptr)
        throw ERR_MSG_EXCEPTION(0, "Board description file \"" + m_ebd_file_name + "\" describes no signal \"" +
                                       m_ebd_signal_name + "\"");
    netlist->print_debug("\n// BEGIN FLEXIBLE BOARD MODEL");
    const int count = sub->get_number_of_circuit_port();
    WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
    // At least three slots, so the fixed entries 0 to 2 can be filled even for a sub-circuit with
    // two ports.
    std::vector<WERBO_NODE*> nodes(static_cast<size_t>(count > 3 ? count : 3), nullptr);
    nodes[0] = netlist->get_node_by_name("pin", true);
    // Order matters: entry i is wired to port i, and parse_path_description adds the signal's port
    // first and "gnd" second.
    nodes[1] = gnd;
    nodes[2] = netlist->get_node_by_name("far_end", true);
    for (int i = 3; i < count; ++i) {
        nodes[static_cast<size_t>(i)] = netlist->get_node_by_name(sub->get_port_name_by_index(i), true);
        // The leak gives the node a DC path to ground, which it would lack behind a capacitor. At
        // 1 V it draws only 1 pA.
        netlist->create_resistor(nodes[static_cast<size_t>(i)], gnd, LEAK_OHMS, "", 0);
    }
    netlist->create_resistor(nodes[0], gnd, LEAK_OHMS, "", 0);
    netlist->create_resistor(nodes[2], gnd, LEAK_OHMS, "", 0);
    // Drops the spare slots again, so the list has one node for each port.
    nodes.resize(static_cast<size_t>(count));
    netlist->create_subcircuit_instance(sub, nullptr, nodes, "mboard", false, false, nullptr, 1);
    netlist->print_debug("// END FLEXIBLE BOARD MODEL\n");
}
