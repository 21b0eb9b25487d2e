/*
 * Reports whether a pad is a transceiver pin and, if asked, its differential polarity. The
 * polarity is false for other pads, without a current interface, or when the lookup fails.
 */
#include "db_hep/hep_cdr_util.h"

#include "db_krb_atom/krb_atom_node.h"
#include "koj_lof/lof_interface.h"

bool HEP_CDR_UTIL::is_hssi_differential_pin(const KRB_ATOM_NODE* pad, bool* is_positive)
{
    bool hssi = pad != nullptr && pad->is_pin() && pad->is_hssi();
    if (is_positive != nullptr) {
        bool positive = false;
        const LOF_INTERFACE* lof = lof_current_interface();
        *is_positive =
            hssi && lof != nullptr && lof->get_bool_data(pad, LOF_BOOL_IO_DIFFERENTIAL_POSITIVE, &positive) && positive;
    }
    return hssi;
}
