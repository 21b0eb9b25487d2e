#include "db_hep/hep_mac_unified_util.h"

#include "db_krb_atom/krb_atom_node.h"
#include "koj_lof/lof_interface.h"

namespace {

int mac_attribute(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute, int absent)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    int value = absent;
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
    return mac_attribute(atom, LOF_INT_MAC_MODE_SUB_LOCATION, -1);
}
