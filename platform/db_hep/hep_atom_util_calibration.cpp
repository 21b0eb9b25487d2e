// Whether a design needs the calibration clock.
#include "db_hep/hep_atom_util.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"

#include <memory>

bool HEP_ATOM_UTIL::design_has_hssi_or_IOs_that_require_calibration(const KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) return false;
    // Created at the first I/O pad and reused for later ones, so a design without pads never
    // builds it. The unique_ptr frees it on each return path.
    std::unique_ptr<HEP_ATOM_IO> hep_io;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom->is_hssi()) return true;
        if (!atom->is_io_pad()) continue;
        if (hep_io == nullptr) hep_io.reset(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
        if (hep_io == nullptr) return false;
        // One calibrated value among the input, output and general impedances is enough, and the
        // walk stops at the first such pad.
        if (HEP_ATOM_IO::is_calibrated_oct(hep_io->get_input_oct_impedance(atom)) ||
            HEP_ATOM_IO::is_calibrated_oct(hep_io->get_output_oct_impedance(atom)) ||
            HEP_ATOM_IO::is_calibrated_oct(hep_io->get_oct_impedance(atom)))
            return true;
    }
    return false;
}
