/*
 * Reads two recorded pad attributes, the I/O standard and the input termination, as plain
 * integers, with 0 for a null pad, a missing interface or an unset attribute.
 */
#include "db_hep/hep_atom_io.h"
#include "koj_lof/lof_interface.h"

namespace {

int hep_pad_code(const KRB_ATOM_NODE* pad, LOF_ENUM_DATA_ENUM attribute)
{
    LOF_INTERFACE* lof = lof_current_interface();
    int value = 0;
    if (pad == nullptr || lof == nullptr || !lof->get_enum_data(pad, attribute, &value)) return 0;
    return value;
}

} // namespace

int HEP_ATOM_IO::get_pad_group_code(const KRB_ATOM_NODE* pad) const { return hep_pad_code(pad, LOF_ENUM_IO_STANDARD); }

int HEP_ATOM_IO::get_pad_setting_code(const KRB_ATOM_NODE* pad) const
{
    return hep_pad_code(pad, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE);
}
