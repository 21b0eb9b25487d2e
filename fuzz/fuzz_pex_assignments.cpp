// The readers of the user's I/O assignments over any assignment texts: each
// line of the input is the value of one assignment (I/O standard, current
// strength, terminations, drive-strength bits, location) on one of three
// names of a pad, alternately user and default ones, and every reader runs
// on the pad. A value is the user's text; it may reach messages only as an
// argument.
#include "fuzz_support.h"

#include "comp_zof_facade/zof_name_binder.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_zal/zal.h"
#include "periph/pex/pex_wob.h"

#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    ZOF_NAME_BINDER::install();
    static const int VARIABLES[] = {839, 814, 985, 986, 967, 968, 189};
    auto ns = std::make_unique<ZAL_NAMESPACE>("top");
    ZAL_INSTANCE_NAME* names[] = {ns->create_instance_name_from_path("pin"), ns->create_instance_name_from_path("a"),
                                  ns->create_instance_name_from_path("b")};
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    netlist.set_namespace(ns.get());
    KRB_ATOM_NODE* pad = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false);
    pad->set_instance_name("pin");
    netlist.add_node(pad);

    std::istringstream lines(fuzz_text(data, size));
    std::string line;
    for (int i = 0; i < 64 && std::getline(lines, line); ++i) {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, VARIABLES[i % 7], line);
        if (i % 2) info.flags = 1u << ZAL_ASSIGNMENT::FLAG_DEFAULT;
        ns->create_assignment(info)->create_option(names[(i / 7) % 3], ns.get());
    }
    const PEX_INAME_LIST inames(std::begin(names), std::end(names));
    HEP_MSGR msgr(0);
    DEV_IO_STANDARD_ENUM standard;
    DEV_CURRENT_STRENGTH_ENUM strength;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    int bits = 0;
    bool user = false;
    std::string bank;
    PEX_WOB::get_io_standard_assignment_for_atom(pad, standard, &msgr);
    PEX_WOB::get_current_strength_assignment_for_atom(pad, inames, strength, &msgr, &user);
    PEX_WOB::get_oct_assignment_for_atom(pad, inames, true, oct, &msgr, &user);
    PEX_WOB::get_oct_assignment_for_atom(pad, inames, false, oct, &msgr, &user);
    PEX_WOB::get_drive_strength_bits_assignment_for_atom(pad, inames, true, 4, bits, &msgr, &user);
    PEX_WOB::get_drive_strength_bits_assignment_for_atom(pad, inames, false, 30, bits, &msgr, &user);
    PEX_WOB::get_iobank_location_assignment_for_atom(pad, bank, nullptr);
    msgr.post();
    return 0;
}
