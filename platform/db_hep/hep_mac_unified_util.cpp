/*
 * Gives access to the settings of MAC atoms and keeps a shared set of observable output terminals.
 * The two mode queries read fixed integer attributes and insist on a MAC atom. Port widths,
 * signedness, clocks and clock enables are instead integer parameters whose names are built from a
 * prefix and the port number, and they pass through set_param and get_param. The observable set is
 * separate from both: terminals are added per atom, looked up by address and removed all at once.
 */
#include "db_hep/hep_mac_unified_util.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "koj_lof/lof_interface.h"

#include <set>
#include <string>

namespace {

int mac_attribute(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute, int absent)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = absent;
    // The absent value is returned explicitly on failure, so the result does not depend on what a
    // failed read leaves in `value`.
    if (atom == nullptr || !atom->is_mac() || lof == nullptr || !lof->get_int_data(atom, attribute, &value))
        return absent;
    return value;
}

} // namespace

int HEP_MAC_UNIFIED_UTIL::get_basic_mode(const KRB_ATOM_NODE* atom)
{
    return mac_attribute(atom, LOF_INT_MAC_BASIC_MODE, 0);
}

int HEP_MAC_UNIFIED_UTIL::get_mode_sub_location(const KRB_ATOM_NODE* atom)
{
    // Absence is -1 here, which keeps it distinct from sub-location 0.
    return mac_attribute(atom, LOF_INT_MAC_MODE_SUB_LOCATION, -1);
}

namespace {

std::set<const KRB_ATOM_OTERM*>& observable_oterms()
{
    // The set is shared by the whole program and holds plain pointers it does not own. An entry
    // stays until hep_clear_observable_oterms runs, even if its terminal is deleted before then.
    static std::set<const KRB_ATOM_OTERM*> oterms;
    return oterms;
}

std::string port_name(const char* prefix, int port)
{
    // Port 3 with prefix "in_width_" gives "in_width_3". The names depend on the numeric port
    // values, so renumbering the port enum would make existing parameters unreachable under their
    // old ports.
    return std::string(prefix) + std::to_string(port);
}

} // namespace

bool HEP_MAC_UNIFIED_UTIL::set_param(const KRB_ATOM_NODE* atom, const std::string& name, int value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    // Unlike the mode queries, this does not check that the atom is a MAC.
    return lof != nullptr && atom != nullptr && lof->set_int_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, name), value);
}

int HEP_MAC_UNIFIED_UTIL::get_param(const KRB_ATOM_NODE* atom, const std::string& name)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    // A parameter that was never set reads as 0, so callers cannot tell it from a stored 0.
    if (lof == nullptr || atom == nullptr || !lof->get_int_param(atom, BLIX::use(LOF_PARAM_NAMESPACE, name), &value))
        return 0;
    return value;
}

int HEP_MAC_UNIFIED_UTIL::get_input_port_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    return get_param(atom, port_name("in_width_", port));
}

bool HEP_MAC_UNIFIED_UTIL::set_input_port_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, int width) const
{
    return set_param(atom, port_name("in_width_", port), width);
}

int HEP_MAC_UNIFIED_UTIL::get_input_port_natural_width(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    return get_param(atom, port_name("in_natural_width_", port));
}

bool HEP_MAC_UNIFIED_UTIL::is_signed_input_port(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    // Any non-zero value means signed, and a port with no parameter counts as unsigned.
    return get_param(atom, port_name("in_signed_", port)) != 0;
}

int HEP_MAC_UNIFIED_UTIL::get_output_port_width(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) const
{
    return get_param(atom, port_name("out_width_", port));
}

bool HEP_MAC_UNIFIED_UTIL::set_output_port_width(const KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, int width) const
{
    return set_param(atom, port_name("out_width_", port), width);
}

int HEP_MAC_UNIFIED_UTIL::get_mac_clk_param_type(const KRB_ATOM_NODE* atom) const
{
    return get_param(atom, "clk_param_type");
}

int HEP_MAC_UNIFIED_UTIL::get_input_port_clock(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const
{
    return get_param(atom, port_name("in_clock_", port));
}

bool HEP_MAC_UNIFIED_UTIL::set_input_port_clock(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, int clock) const
{
    return set_param(atom, port_name("in_clock_", port), clock);
}

int HEP_MAC_UNIFIED_UTIL::get_input_port_clock_enable(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                                      const KRB_ATOM_NODE*, int) const
{
    // Only the atom and the port select the value; the second atom and the integer are ignored.
    return get_param(atom, port_name("in_clock_enable_", port));
}

bool HEP_MAC_UNIFIED_UTIL::set_input_port_clock_enable(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port,
                                                       int enable) const
{
    return set_param(atom, port_name("in_clock_enable_", port), enable);
}

void hep_add_observable_oterms(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return;
    // Fanout is judged at the time of this call, so later connections are not picked up until it
    // is called again. Adding a terminal twice has no effect.
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        if (oterm->has_fanout()) observable_oterms().insert(oterm);
}

bool hep_is_observable_oterm(const KRB_ATOM_OTERM* oterm)
{
    // The pointer is only compared, not followed, so null simply gives false.
    return observable_oterms().count(oterm) != 0;
}

void hep_clear_observable_oterms()
{
    observable_oterms().clear();
}
