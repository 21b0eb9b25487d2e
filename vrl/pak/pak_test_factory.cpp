/*
 * Builds the pieces of a small test netlist for three device families: atoms, their terminals, a
 * test manager and a tile translator. Atom types and port types are plain numbers held in the
 * constants at the top, and the atom allocators pick the number that fits the family. A port
 * function first runs check_port_atom, then either answers a terminal the atom already has or
 * makes one through the create functions at the end. An atom must therefore exist, and be of the
 * right kind, before its ports are asked for. Nothing is remembered here between calls; what is
 * already there is read from the atom.
 */
#include "vrl/pak/pak_test_factory.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_core/j4h4_io48tile_translator_utils.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_wapl_test_manager_gen1.h"

#include <cstdio>
#include <string>

namespace {

const char* const PAK_TEST_FACTORY_SOURCE = "vrl/pak/pak_test_factory";

// Atom types of the test atoms: families 15 and 47, family 45.
struct ATOM_TYPES {
    // Also what allocate() picks for any family other than DEV_FAMILY_KORVEL, so both remaining
    // supported families share it.
    int miradonte;
    int korvel;
};
const ATOM_TYPES IO_PAD{426, 459};
const ATOM_TYPES IBUF{427, 460};
const ATOM_TYPES OBUF{428, 461};
const ATOM_TYPES PDIFF_OUT{444, 473};
const ATOM_TYPES TERMINATION{918, 823};
const ATOM_TYPES TERMINATION_LOGIC{919, 824};

// Input and output port types are separate enums, so a number means something only together with
// its direction. IBUF_DATA and PDIFF_IN are both input 10, on different atom kinds. BUF_OUT serves
// input buffers, output buffers and pseudo-differential outputs alike, so changing it changes
// three port functions.
const auto PAD_IN = static_cast<DB_INPUT_PORT_TYPE>(25);
const auto PAD_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(116);
const auto IBUF_DATA = static_cast<DB_INPUT_PORT_TYPE>(10);
const auto IBUF_NDATA = static_cast<DB_INPUT_PORT_TYPE>(11);
const auto BUF_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(114);
const auto BUF_NOUT = static_cast<DB_OUTPUT_PORT_TYPE>(115);
const auto OBUF_IN = static_cast<DB_INPUT_PORT_TYPE>(9);
const auto PDIFF_IN = static_cast<DB_INPUT_PORT_TYPE>(10);
const auto TERM_SERDATA_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(8139);
const auto LOGIC_SERDATA_IN = static_cast<DB_INPUT_PORT_TYPE>(7246);
const auto LOGIC_CONTROL_OUT_FLAGGED = static_cast<DB_OUTPUT_PORT_TYPE>(8141);
const auto LOGIC_CONTROL_OUT = static_cast<DB_OUTPUT_PORT_TYPE>(8142);
const auto BUF_CONTROL_IN = static_cast<DB_INPUT_PORT_TYPE>(392);

void check_family(DEV_FAMILY_ENUM family)
{
    if (PAK_TEST_FACTORY::is_supported_family(family)) return;
    // The lookup may give null, and null for %s is undefined behaviour, hence the empty string in
    // the message.
    const char* name = kolv_get_debug_string(family);
    char text[4096];
    std::snprintf(text, sizeof(text), "Family %s not supported by PAK_TEST_FACTORY", name != nullptr ? name : "");
    PAK_INTERNAL_ERROR(text, PAK_TEST_FACTORY_SOURCE);
}

// The family has to be checked before the type is chosen: the choice tests for DEV_FAMILY_KORVEL
// alone, so an unsupported family would otherwise quietly get the first type of the pair.
KRB_ATOM_NODE* allocate(DEV_FAMILY_ENUM family, const ATOM_TYPES& types)
{
    check_family(family);
    KRB_ATOM_NODE* atom =
        KRB_ATOM_FACTORY::create_node(family == DEV_FAMILY_KORVEL ? types.korvel : types.miradonte, false);
    PAK_ASSERT(atom != nullptr, PAK_TEST_FACTORY_SOURCE);
    return atom;
}

// The atom's connected terminal of the type at index 0, else a new one.
KRB_ATOM_ITERM* reused_iterm(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    // Only index 0 is looked at. A terminal that is present but unconnected is not answered;
    // create_iterm_by_type puts a fresh one in its place. Two calls with no connection made in
    // between therefore give two different terminals, and just the second is filed under the port
    // type.
    KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(type, 0);
    if (iterm != nullptr && iterm->is_connected()) return iterm;
    return PAK_TEST_FACTORY::create_iterm_by_type(atom, type, 0);
}

// Output counterpart of reused_iterm, with connection judged across the hierarchy. When the old
// terminal is unconnected and has no fan-out, create_oterm_by_type deletes it, so a pointer from
// an earlier call must not be used after asking again for the same port.
KRB_ATOM_OTERM* reused_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type)
{
    KRB_ATOM_OTERM* oterm = atom->get_output_term_by_type(type, 0);
    if (oterm != nullptr && krb_is_connected(oterm, KRB_TRAVERSE::HIERARCHICAL)) return oterm;
    return PAK_TEST_FACTORY::create_oterm_by_type(atom, type, 0);
}

// The atom kinds the port functions require, with the test each quotes.
enum PORT_ATOM_KIND {
    KIND_PAD,
    KIND_IBUF,
    KIND_OBUF,
    KIND_PDIFF_OUT,
    KIND_TERMINATION,
    KIND_TERMINATION_LOGIC,
    // Either buffer direction, for create_buf_term_control_port.
    KIND_BUFFER
};

// The checks of every port function, in order: a null atom, the atom's
// kind, the family.
void check_port_atom(DEV_FAMILY_ENUM family, const KRB_ATOM_NODE* atom, PORT_ATOM_KIND kind)
{
    // Must come first, since every kind test below calls a method on the atom.
    if (atom == nullptr) PAK_INTERNAL_ERROR("atom", PAK_TEST_FACTORY_SOURCE);
    // There is no default case: a new kind without a case of its own would pass with only the null
    // and family checks.
    switch (kind) {
    case KIND_PAD: PAK_ASSERT(atom->is_io_pad(), PAK_TEST_FACTORY_SOURCE); break;
    case KIND_IBUF: PAK_ASSERT(atom->is_io_ibuf(), PAK_TEST_FACTORY_SOURCE); break;
    case KIND_OBUF: PAK_ASSERT(atom->is_io_obuf(), PAK_TEST_FACTORY_SOURCE); break;
    case KIND_PDIFF_OUT: PAK_ASSERT(atom->is_pseudo_diff_out(), PAK_TEST_FACTORY_SOURCE); break;
    case KIND_TERMINATION: PAK_ASSERT(atom->is_termination(), PAK_TEST_FACTORY_SOURCE); break;
    case KIND_TERMINATION_LOGIC:
        PAK_ASSERT(atom->is_termination_logic() || atom->is_termination_s2p_logic(), PAK_TEST_FACTORY_SOURCE);
        break;
    case KIND_BUFFER: PAK_ASSERT(atom->is_io_obuf() || atom->is_io_ibuf(), PAK_TEST_FACTORY_SOURCE); break;
    }
    // Comes last, so a wrong atom combined with an unsupported family is reported as a wrong atom.
    check_family(family);
}

// The terminal made; null is the internal error `text`.
template <typename TERM>
TERM* non_null(TERM* term, const char* text)
{
    // The text is chosen by each port function, so a failure names the terminal concerned. TERM is
    // deduced, which lets one helper serve inputs and outputs.
    if (term == nullptr) PAK_INTERNAL_ERROR(text, PAK_TEST_FACTORY_SOURCE);
    return term;
}

} // namespace

// The one list of families that check_family consults. Adding a family here is not enough:
// allocate() would give it the first atom type of each pair unless it is taught another.
bool PAK_TEST_FACTORY::is_supported_family(DEV_FAMILY_ENUM family)
{
    return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_KORVEL || family == DEV_FAMILY_MIRADONTE;
}

PAK_WAPL_TEST_MANAGER* PAK_TEST_FACTORY::allocate_wapl_test_manager(DEV_FAMILY_ENUM family, DEV_DEVICE* device)
{
    PAK_ASSERT(device != nullptr, PAK_TEST_FACTORY_SOURCE);
    check_family(family);
    // The same manager class serves all supported families; the family is handed to its
    // constructor.
    PAK_WAPL_TEST_MANAGER* mgr = new PAK_WAPL_TEST_MANAGER_GEN1(device, family);
    PAK_ASSERT(mgr != nullptr, PAK_TEST_FACTORY_SOURCE);
    return mgr;
}

// The six atom functions differ only in the pair they pass. For DEV_FAMILY_KORVEL this one creates
// type 459, for the other two families type 426.
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_io_pad_atom(DEV_FAMILY_ENUM family) { return allocate(family, IO_PAD); }
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_ibuf_atom(DEV_FAMILY_ENUM family) { return allocate(family, IBUF); }
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_obuf_atom(DEV_FAMILY_ENUM family) { return allocate(family, OBUF); }
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_pdiff_out_atom(DEV_FAMILY_ENUM family) { return allocate(family, PDIFF_OUT); }
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_termination_atom(DEV_FAMILY_ENUM family)
{
    return allocate(family, TERMINATION);
}
KRB_ATOM_NODE* PAK_TEST_FACTORY::allocate_termination_logic_atom(DEV_FAMILY_ENUM family)
{
    return allocate(family, TERMINATION_LOGIC);
}

J4H4_IO48TILE_TRANSLATOR_UTILS* PAK_TEST_FACTORY::allocate_j4h4_io48tile_translator(DEV_FAMILY_ENUM family,
                                                                                   DEV_DEVICE& device)
{
    // The family comes first: an unsupported family must not leave a fake
    // environment behind.
    check_family(family);
    const DEV_BASIC_INFO* basic_info = device.get_basic_info();
    PAK_ASSERT(basic_info != nullptr, PAK_TEST_FACTORY_SOURCE);
    // The translator works on an environment made for this device's part, so the part's user name
    // is fetched first. A null name is passed on as an empty string.
    const char* part_name = kolv_get_user_string(basic_info->get_part_enum());
    CMP_FACADE* facade = zof_create_fake_fitter_environment(part_name != nullptr ? part_name : "", nullptr);
    PAK_ASSERT(facade != nullptr, PAK_TEST_FACTORY_SOURCE);
    // The facade comes from the fake environment, so the environment has to be made before the
    // translator.
    J4H4_IO48TILE_TRANSLATOR_UTILS* util = new J4H4_IO48TILE_TRANSLATOR_UTILS(facade, family);
    PAK_ASSERT(util != nullptr, PAK_TEST_FACTORY_SOURCE);
    return util;
}

// Input and output ports of a pad are filed separately, so one pad atom can carry both this port
// and that of create_pad_out_port.
KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_pad_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_PAD);
    return non_null(reused_iterm(atom, PAD_IN), "pad_iterm != nullptr");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_PAD);
    return non_null(reused_oterm(atom, PAD_OUT), "pad_term != nullptr");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_ibuf_data_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom, bool complement)
{
    check_port_atom(family, atom, KIND_IBUF);
    // The true and the complement input are different port types, each at index 0. Asking once
    // with false and once with true gives terminals 10 and 11 side by side, and neither call
    // disturbs the other.
    return non_null(reused_iterm(atom, complement ? IBUF_NDATA : IBUF_DATA), "ibuf_iterm != nullptr");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_ibuf_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_IBUF);
    return non_null(reused_oterm(atom, BUF_OUT), "ibuf_oterm != nullptr");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_obuf_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_OBUF);
    return non_null(reused_iterm(atom, OBUF_IN), "in_iterm");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_obuf_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom, bool complement)
{
    check_port_atom(family, atom, KIND_OBUF);
    // As with the input buffer's data ports, the two polarities occupy separate slots: 114 for the
    // plain output, 115 for the complement.
    return non_null(reused_oterm(atom, complement ? BUF_NOUT : BUF_OUT), "obuf_oterm != nullptr");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_pdiffout_in_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_PDIFF_OUT);
    return non_null(reused_iterm(atom, PDIFF_IN), "in_iterm");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_pdiffout_out_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                           bool complement)
{
    // An output buffer is refused here although the port numbers are the same as in
    // create_obuf_out_port; only the atom kind tells the two functions apart.
    check_port_atom(family, atom, KIND_PDIFF_OUT);
    return non_null(reused_oterm(atom, complement ? BUF_NOUT : BUF_OUT), "out_oterm");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_term_atom_serdata_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_TERMINATION);
    return non_null(reused_oterm(atom, TERM_SERDATA_OUT), "sterm_oterm");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_term_logic_serdata_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    // Two atom kinds pass this check, the termination logic and its s2p variant.
    check_port_atom(family, atom, KIND_TERMINATION_LOGIC);
    return non_null(reused_iterm(atom, LOGIC_SERDATA_IN), "iterm != nullptr");
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_term_logic_term_control_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom,
                                                                      std::uint16_t index, bool flag)
{
    check_port_atom(family, atom, KIND_TERMINATION_LOGIC);
    // No existing terminal is looked for, so repeated calls with the same index add further
    // terminals. Index 2 with the flag set gives a terminal of type 8141 whose literal index is 2;
    // without the flag it is type 8142.
    return non_null(create_unordered_oterm(atom, flag ? LOGIC_CONTROL_OUT_FLAGGED : LOGIC_CONTROL_OUT, index),
                    "sterm_oterm");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_buf_term_control_port(DEV_FAMILY_ENUM family, KRB_ATOM_NODE* atom)
{
    check_port_atom(family, atom, KIND_BUFFER);
    // Takes no index, and each call adds one more input to the buffer.
    return non_null(create_unordered_iterm(atom, BUF_CONTROL_IN), "sterm_iterm");
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_iterm_by_type(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type,
                                                        std::uint16_t index)
{
    PAK_ASSERT(atom, PAK_TEST_FACTORY_SOURCE);
    KRB_ATOM_ITERM* iterm = atom->create_input_term(type);
    PAK_ASSERT(iterm != nullptr, PAK_TEST_FACTORY_SOURCE);
    // Index and port type go onto the terminal before it is filed, because the replace call below
    // receives the terminal alone and no separate key.
    iterm->set_literal_index(index);
    iterm->set_port_type(type);
    iterm->set_usage_as(type);
    // A terminal left unconnected under the same port and index gives way to
    // the new one.
    if (atom->get_input_term_by_type(type, index) != nullptr) atom->replace_input_term_by_type(iterm);
    else atom->set_input_term_by_type(iterm, type, index);
    return iterm;
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_oterm_by_type(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type,
                                                        std::uint16_t index)
{
    PAK_ASSERT(atom, PAK_TEST_FACTORY_SOURCE);
    KRB_ATOM_OTERM* oterm = atom->create_output_term(type);
    PAK_ASSERT(oterm != nullptr, PAK_TEST_FACTORY_SOURCE);
    // A terminal left without fan-out under the same port and index gives
    // way to the new one.
    if (KRB_ATOM_OTERM* old = atom->get_output_term_by_type(type, index); old != nullptr && !old->has_fanout()) {
        atom->remove_oterm(old);
        delete old;
    }
    atom->set_output_term_by_type(oterm, type, index);
    oterm->set_port_type(type);
    oterm->set_usage_as(type);
    // An atom without a hierarchical path leaves the terminal's instance name untouched.
    if (!atom->get_string_hpath().empty()) oterm->set_instance_name(atom->get_string_hpath());
    return oterm;
}

KRB_ATOM_ITERM* PAK_TEST_FACTORY::create_unordered_iterm(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type)
{
    PAK_ASSERT(atom, PAK_TEST_FACTORY_SOURCE);
    KRB_ATOM_ITERM* iterm = atom->create_input_term(type);
    PAK_ASSERT(iterm != nullptr, PAK_TEST_FACTORY_SOURCE);
    iterm->set_usage_as(type);
    iterm->set_port_type(type);
    // Filed without an index, so get_input_term_by_type is not consulted and nothing is replaced.
    atom->insert_unordered_fanin_term(iterm);
    return iterm;
}

KRB_ATOM_OTERM* PAK_TEST_FACTORY::create_unordered_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type,
                                                          std::uint16_t index)
{
    PAK_ASSERT(atom, PAK_TEST_FACTORY_SOURCE);
    KRB_ATOM_OTERM* oterm = atom->create_output_term(type);
    if (oterm == nullptr) PAK_INTERNAL_ERROR("oterm", PAK_TEST_FACTORY_SOURCE);
    // The index is recorded on the terminal itself, since the unordered insertion takes no
    // position.
    oterm->set_literal_index(index);
    atom->insert_unordered_fanout_term(oterm);
    return oterm;
}
