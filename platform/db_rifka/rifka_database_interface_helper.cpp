/*
 * Answers an atom's integer setting from whichever attribute interface is current at the call.
 */
#include "db_rifka/rifka_database_interface_helper.h"

#include "koj_lof/lof_interface.h"

bool RIFKA_DATABASE_INTERFACE_HELPER::get_int_setting(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM setting,
                                                      int* value) const
{
    const LOF_INTERFACE* lof = lof_current_interface();
    // The null checks come first, so get_int_data is not reached with a null atom or value.
    return lof != nullptr && atom != nullptr && value != nullptr && lof->get_int_data(atom, setting, value);
}
