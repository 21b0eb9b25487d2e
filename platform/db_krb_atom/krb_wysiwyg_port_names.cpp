/*
 * Finds the port name of a terminal in two steps: a few fixed port types answer at once, and other
 * types must appear in the port list of the atom's type before their table name is converted. Null
 * terminals give the empty string.
 */
#include "db_krb_atom/krb_wysiwyg_port_names.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"

#include <algorithm>
#include <cctype>

// A name without "DB_" is only lower-cased.
std::string krb_primitive_port_name(const std::string& type_name)
{
    std::string name = type_name.rfind("DB_", 0) == 0 ? type_name.substr(3) : type_name;
    // The cast to unsigned char is needed because tolower is undefined for negative char values
    // other than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

namespace {

template <typename PORT>
bool primitive_has(const std::vector<PORT>& ports, int type)
{
    return std::any_of(ports.begin(), ports.end(), [type](PORT p) { return static_cast<int>(p) == type; });
}

} // namespace

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return {};
    // Compared as int because these constants are not enumerators of the port type. They are
    // answered before the node is read, so a terminal without an atom still gets its name.
    switch (static_cast<int>(iterm->get_port_type())) {
    case KRB_IPORT_REFCLKIND: return "REFCLKIND";
    case KRB_IPORT_REFCLK_INP: return "REFCLK_INP";
    case KRB_IPORT_CORE_REFCLK: return "CORE_REFCLK";
    case KRB_IPORT_INT_PLLCOUT: return "INT_PLLCOUT";
    case KRB_IPORT_INT_REFCLK_C: return "INT_REFCLK_C";
    default: break;
    }
    const KRB_ATOM_NODE* node = iterm->get_node();
    const int type = static_cast<int>(iterm->get_port_type());
    if (node == nullptr || !primitive_has(node->get_type_info().ordered_inputs, type)) return {};
    return krb_primitive_port_name(krb_input_port_type_name(type));
}

std::string krb_get_wysiwyg_port_name(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return {};
    const int type = static_cast<int>(oterm->get_port_type());
    if (type == KRB_OPORT_PLLCOUT) return "PLLCOUT";
    const KRB_ATOM_NODE* node = oterm->get_node();
    if (node == nullptr || !primitive_has(node->get_type_info().outputs, type)) return {};
    return krb_primitive_port_name(krb_output_port_type_name(type));
}
