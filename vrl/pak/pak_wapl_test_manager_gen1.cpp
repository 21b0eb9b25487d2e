/*
 * Makes a pin's atoms, wires their terminals, writes the pin's settings as attributes and installs
 * the netlist, in that order, since the later steps find by role what the first one filed. Inputs
 * run from pad to buffer and outputs from buffer to pad; calibrated termination adds two atoms
 * whose control lines reach the buffers. The termination block's values come from small decision
 * tables, joined by pak_termination_block_settings, which works on plain codes and touches no
 * atom. An atom that the pin's kind calls for but that is missing ends in an internal error.
 */
#include "vrl/pak/pak_wapl_test_manager_gen1.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_test_factory.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_valid_pin.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

const char* const PAK_WAPL_TEST_MANAGER_GEN1_SOURCE = "vrl/pak/pak_wapl_test_manager_gen1";

// Attribute ids of the generic atom-attribute interface.
const int ATTR_IO_STANDARD = LOF_ENUM_IO_BUFFER_STANDARD;
const int ATTR_CURRENT_STRENGTH = LOF_ENUM_IO_BUFFER_CURRENT_STRENGTH;
const int ATTR_OCT_IMPEDANCE = LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE;
// The ids from here on are of the integer kind and belong with set_int, those above with set_enum.
// All are plain ints that get cast later, so the compiler won't notice a mix-up.
const int ATTR_PRE_EMPHASIS = LOF_INT_IO_BUFFER_PRE_EMPHASIS;
const int ATTR_VOD = LOF_INT_IO_BUFFER_VOD;
const int ATTR_SLEW_RATE = LOF_INT_IO_BUFFER_SLEW_RATE;

const int TERMINATION_CONTROL_BITS = 16;

// ---- termination decision tables ----------------------------------------------------------

enum STD_GROUP { GROUP_NONE, GROUP_A, GROUP_B, GROUP_C, GROUP_D, GROUP_E, GROUP_F, GROUP_G, GROUP_H, GROUP_I, GROUP_J };

// Sorts a standard code into the group that the tables below share. No code stands in two lists,
// so their order doesn't matter: 88 gives GROUP_E, while 46 is in no list and gives GROUP_NONE.
STD_GROUP group_of(int std_code)
{
    struct GROUP_CODES {
        STD_GROUP group;
        std::initializer_list<int> codes;
    };
    // Being static, the table keeps the arrays behind its initializer lists alive for the whole
    // run.
    static const GROUP_CODES GROUPS[] = {
        {GROUP_A, {51, 52, 74, 75}},         {GROUP_B, {44, 45, 69, 70}},         {GROUP_C, {48, 49, 71, 72}},
        {GROUP_D, {40, 41, 42, 91, 92, 93}}, {GROUP_E, {37, 38, 39, 88, 89, 90}}, {GROUP_F, {34, 35, 36, 85, 86, 87}},
        {GROUP_G, {31, 32, 33, 82, 83, 84}}, {GROUP_H, {29, 30, 80, 81}},         {GROUP_I, {53, 76}},
        {GROUP_J, {108, 110}},
    };
    for (const GROUP_CODES& g : GROUPS)
        if (std::find(g.codes.begin(), g.codes.end(), std_code) != g.codes.end()) return g.group;
    return GROUP_NONE;
}

struct CODE_VALUE {
    int code;
    int value;
};

// An empty result means that the code has no row, which differs from a row holding 0. In f_of, 20
// has a row and gives 0, while 23 has none and falls back to 8.
std::optional<int> lookup(std::initializer_list<CODE_VALUE> table, int code)
{
    for (const CODE_VALUE& row : table)
        if (row.code == code) return row.value;
    return std::nullopt;
}

int f_of(int out)
{
    return lookup({{14, 6}, {15, 5}, {16, 4}, {17, 3}, {18, 2}, {19, 1}, {20, 0}, {21, 3}, {22, 1}}, out).value_or(8);
}

// Leaves a missing row visible, because the caller must know whether either side is listed. The
// rows differ from those of f_of: 19 gives 1 there and nothing here.
std::optional<int> g_of(int out)
{
    return lookup({{14, 5}, {15, 6}, {16, 8}, {17, 7}, {18, 9}, {20, 1}, {21, 4}, {22, 3}}, out);
}

// Codes 38 and 39 have no row here, although m_of gives them values of their own.
std::optional<int> h_of(int in)
{
    return lookup({{23, 1}, {37, 6}, {40, 9}, {41, 4}, {42, 2}, {43, 5}, {44, 3}, {45, 8}}, in);
}

// The pod flag outranks the standard, and the three single codes come before the groups because
// they belong to none. Standard 37 is in GROUP_E and gives 9, or 13 with pod set; a code in no
// table gives 0.
int k_of(int std_code, bool pod)
{
    if (pod) return 13;
    if (auto v = lookup({{12, 1}, {13, 2}, {14, 3}}, std_code)) return *v;
    switch (group_of(std_code)) {
    case GROUP_A: return 10;
    case GROUP_B: return 7;
    case GROUP_C: return 6;
    case GROUP_D: return 11;
    case GROUP_E: return 9;
    case GROUP_F: return 8;
    case GROUP_G: return 5;
    case GROUP_H: return 4;
    case GROUP_I: return 12;
    case GROUP_J: return 13;
    default: return 0;
    }
}

bool is_efg(int std_code)
{
    STD_GROUP g = group_of(std_code);
    return g == GROUP_E || g == GROUP_F || g == GROUP_G;
}

// The standard matters for inputs 39 and 41 only: 39 gives 7 with standard 37 (GROUP_E) but 4 with
// standard 40 (GROUP_D). The default 6 is more than a value, as pak_termination_block_settings
// then writes 0 in place of c.
int m_of(int in, int std_code)
{
    switch (in) {
    case 23: return 1;
    case 37: return 1;
    case 38: return 7;
    case 39: return is_efg(std_code) ? 7 : 4;
    case 41: return is_efg(std_code) ? 4 : 3;
    case 43: return 2;
    default: return 6;
    }
}

// With pod set a separate table applies and the standard is ignored. Input 23 gives 1 without pod
// and 6 with it; 6 again stands for an input without a row.
int n_of(int in, bool pod, int std_code)
{
    if (!pod) return m_of(in, std_code);
    return lookup({{37, 1}, {40, 7}, {41, 5}, {42, 4}, {43, 3}, {44, 2}, {45, 0}}, in).value_or(6);
}

// Takes the code of the voltage enum, not volts. Codes not named here give 0.
int voltage_base(int volt)
{
    if (volt == 24 || volt == 25 || volt == 27 || volt == 29) return 1;
    if (volt == 30) return 2;
    return 0;
}

// A row for the group and input wins; otherwise the voltage decides. Standard 44 (GROUP_B) with
// input 23 gives 13 at any voltage, but with input 37 and voltage code 30 it gives 2.
int c_of(int std_code, int in, int volt)
{
    std::optional<int> value;
    switch (group_of(std_code)) {
    case GROUP_A: value = lookup({{23, 4}}, in); break;
    case GROUP_B: value = lookup({{23, 13}}, in); break;
    case GROUP_C: value = lookup({{23, 12}}, in); break;
    case GROUP_D: value = lookup({{43, 13}, {37, 3}}, in); break;
    case GROUP_E: value = lookup({{43, 13}, {37, 3}, {39, 10}, {41, 10}}, in); break;
    case GROUP_F: value = lookup({{37, 4}, {39, 10}, {41, 10}}, in); break;
    case GROUP_G: value = lookup({{23, 4}, {37, 4}, {39, 10}, {41, 10}}, in); break;
    case GROUP_H: value = lookup({{23, 6}}, in); break;
    // The remaining groups, and codes in no group, have no table and go by voltage alone.
    default: break;
    }
    return value.value_or(voltage_base(volt));
}

// Both conditions must hold for a non-zero result: output code 14 or 15, and a standard in
// GROUP_E, F or G. Output 14 with standard 85 gives 7, and output 16 with the same standard 0.
int q_of(int std_code, int out)
{
    if (out != 14 && out != 15) return 0;
    switch (group_of(std_code)) {
    case GROUP_E: return 5;
    case GROUP_F: return 7;
    case GROUP_G: return 5;
    default: return 0;
    }
}

// The object looked up or made; null is the internal error `text`.
template <typename T>
T* checked(T* object, const char* text)
{
    if (object == nullptr) PAK_INTERNAL_ERROR(text, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    return object;
}

} // namespace

PAK_WAPL_TEST_MANAGER_GEN1::PAK_WAPL_TEST_MANAGER_GEN1(DEV_DEVICE* device, DEV_FAMILY_ENUM family)
    : PAK_WAPL_TEST_MANAGER(device, family)
{
}

PAK_WAPL_TEST_MANAGER_GEN1::~PAK_WAPL_TEST_MANAGER_GEN1() = default;

// The lookup goes through atom_slot, so a missing role gets an empty entry before the error is
// raised. The reference holds until the next reset deletes the atom.
KRB_ATOM_NODE& PAK_WAPL_TEST_MANAGER_GEN1::required(PAK_IO_ATOM_TYPE_ENUM role, const char* text)
{
    KRB_ATOM_NODE* atom = atom_slot(role);
    if (atom == nullptr) PAK_INTERNAL_ERROR(text, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    return *atom;
}

// Takes a plain int so that ids known only by number, such as those of the termination block, go
// the same way as the named ones.
void PAK_WAPL_TEST_MANAGER_GEN1::set_enum(KRB_ATOM_NODE& atom, int attribute, int value)
{
    get_lof_interface()->set_enum_data(&atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), value);
}

void PAK_WAPL_TEST_MANAGER_GEN1::set_int(KRB_ATOM_NODE& atom, int attribute, int value)
{
    get_lof_interface()->set_int_data(&atom, static_cast<LOF_INT_DATA_ENUM>(attribute), value);
}

// A pseudo-differential pin has two separate output buffers, so the value goes to OBUF_B too and
// the halves stay alike. A true differential pin drives both pads from the one OBUF and needs a
// single write.
void PAK_WAPL_TEST_MANAGER_GEN1::set_on_buffers(const PAK_PIN& pin, KRB_ATOM_NODE& atom, int attribute, int value,
                                                bool enumeration)
{
    auto set = [&](KRB_ATOM_NODE& target) {
        if (enumeration) set_enum(target, attribute, value);
        else set_int(target, attribute, value);
    };
    set(atom);
    if (pin.is_pseudo_differential()) set(required(PAK_IO_ATOM_TYPE_OBUF_B, "m_atoms[PAK_IO_ATOM_TYPE_OBUF_B]"));
}

// Counts on the empty netlist and empty roles that update_test_wapl_chip leaves by resetting
// first. Installing comes last, so until all atoms are wired and set the netlist still belongs to
// the manager.
void PAK_WAPL_TEST_MANAGER_GEN1::create_io_atom_netlist(const PAK_PIN& pin)
{
    create_atoms(pin);
    setup_connectivities(pin);
    setup_io_atoms_properties(pin);
    setup_oct_atoms_properties(pin);
    install_atom_netlist();
}

// Both atoms take the pin's own location, on differential pins as well; no complement is made.
void PAK_WAPL_TEST_MANAGER_GEN1::create_termination_atoms(const PAK_PIN& pin)
{
    if (!has_calibrated_termination(pin)) return;
    store_and_add(PAK_IO_ATOM_TYPE_TERMINATION, PAK_TEST_FACTORY::allocate_termination_atom(m_family), pin, false);
    store_and_add(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC, PAK_TEST_FACTORY::allocate_termination_logic_atom(m_family), pin,
                  false);
}

// The pad's output drives the buffer's data input. On a differential pin the complement pad drives
// a second data port of the same IBUF, selected by the true flag, and not the IBUF_B atom.
void PAK_WAPL_TEST_MANAGER_GEN1::setup_ibuf_connectivities(const PAK_PIN& pin)
{
    KRB_ATOM_NODE* buf_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_IBUF), "buf_atom != nullptr");
    KRB_ATOM_NODE* pad_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_PAD), "pad_atom != nullptr");
    KRB_ATOM_OTERM* pad_term =
        checked(PAK_TEST_FACTORY::create_pad_out_port(m_family, pad_atom), "pad_term != nullptr");
    KRB_ATOM_ITERM* ibuf_iterm =
        checked(PAK_TEST_FACTORY::create_ibuf_data_port(m_family, buf_atom, false), "ibuf_iterm != nullptr");
    // Made for the terminal itself; the result is only checked, and no load is attached to it
    // here.
    checked(PAK_TEST_FACTORY::create_ibuf_out_port(m_family, buf_atom), "ibuf_oterm != nullptr");
    pad_term->insert_fanout(ibuf_iterm);
    if (pin.is_differential()) {
        KRB_ATOM_NODE* npad_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_PAD_B), "npad_atom != nullptr");
        KRB_ATOM_OTERM* npad_term =
            checked(PAK_TEST_FACTORY::create_pad_out_port(m_family, npad_atom), "npad_term != nullptr");
        KRB_ATOM_ITERM* ibuf_niterm =
            checked(PAK_TEST_FACTORY::create_ibuf_data_port(m_family, buf_atom, true), "ibuf_niterm != nullptr");
        npad_term->insert_fanout(ibuf_niterm);
    }
}

void PAK_WAPL_TEST_MANAGER_GEN1::setup_obuf_connectivities(const PAK_PIN& pin)
{
    KRB_ATOM_NODE* buf_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_OBUF), "buf_atom != nullptr");
    KRB_ATOM_NODE* pad_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_PAD), "pad_atom != nullptr");
    // The pad's input is made afresh, without looking for one.
    KRB_ATOM_ITERM* pad_iterm =
        checked(PAK_TEST_FACTORY::create_iterm_by_type(pad_atom, static_cast<DB_INPUT_PORT_TYPE>(25), 0),
                "pad_iterm != nullptr");
    // The pad gets its output terminal on a pure output pin too, where nothing is attached to it.
    checked(PAK_TEST_FACTORY::create_pad_out_port(m_family, pad_atom), "pad_term != nullptr");
    KRB_ATOM_OTERM* obuf_oterm =
        checked(PAK_TEST_FACTORY::create_obuf_out_port(m_family, buf_atom, false), "obuf_oterm != nullptr");
    checked(PAK_TEST_FACTORY::create_obuf_in_port(m_family, buf_atom), "obuf_iterm != nullptr");
    obuf_oterm->insert_fanout(pad_iterm);
    if (pin.is_differential()) {
        KRB_ATOM_NODE* npad_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_PAD_B), "npad_atom != nullptr");
        KRB_ATOM_NODE* nbuf_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_OBUF_B), "nbuf_atom != nullptr");
        KRB_ATOM_ITERM* npad_iterm =
            checked(PAK_TEST_FACTORY::create_pad_in_port(m_family, npad_atom), "npad_iterm != nullptr");
        checked(PAK_TEST_FACTORY::create_pad_out_port(m_family, npad_atom), "npad_term != nullptr");
        // A true differential pin takes the complement signal from the second output of OBUF, a
        // pseudo-differential one from the first output of OBUF_B. The check above wants OBUF_B in
        // both cases, so it must be created even where it drives nothing.
        KRB_ATOM_OTERM* obuf_noterm =
            checked(pin.is_true_differential() ? PAK_TEST_FACTORY::create_obuf_out_port(m_family, buf_atom, true)
                                               : PAK_TEST_FACTORY::create_obuf_out_port(m_family, nbuf_atom, false),
                    "obuf_noterm != nullptr");
        obuf_noterm->insert_fanout(npad_iterm);
    }
    if (pin.is_pseudo_differential()) setup_pdiff_out_connectivities(pin);
}

// Puts the driver in front of the two output buffers: its first output feeds OBUF and its
// complement output OBUF_B, which in turn drive PAD and PAD_B. Both buffers and the driver must
// have been created.
void PAK_WAPL_TEST_MANAGER_GEN1::setup_pdiff_out_connectivities(const PAK_PIN& pin)
{
    if (!pin.is_pseudo_differential()) return;
    KRB_ATOM_NODE* buf_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_OBUF), "buf_atom != nullptr");
    KRB_ATOM_NODE* nbuf_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_OBUF_B), "nbuf_atom != nullptr");
    KRB_ATOM_NODE* pdiff_out_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_PSEUDO_DIFF_OUT), "pdiff_out_atom != nullptr");
    KRB_ATOM_ITERM* buf_iterm =
        checked(PAK_TEST_FACTORY::create_obuf_in_port(m_family, buf_atom), "buf_iterm != nullptr");
    KRB_ATOM_ITERM* nbuf_iterm =
        checked(PAK_TEST_FACTORY::create_obuf_in_port(m_family, nbuf_atom), "nbuf_iterm != nullptr");
    KRB_ATOM_OTERM* pdiff_out_oterm = checked(
        PAK_TEST_FACTORY::create_pdiffout_out_port(m_family, pdiff_out_atom, false), "pdiff_out_oterm != nullptr");
    KRB_ATOM_OTERM* pdiff_nout_oterm = checked(
        PAK_TEST_FACTORY::create_pdiffout_out_port(m_family, pdiff_out_atom, true), "pdiff_nout_oterm != nullptr");
    pdiff_out_oterm->insert_fanout(buf_iterm);
    pdiff_nout_oterm->insert_fanout(nbuf_iterm);
    // The driver's own input must exist, but nothing in this netlist drives it.
    checked(PAK_TEST_FACTORY::create_pdiffout_in_port(m_family, pdiff_out_atom), "pdiff_in_iterm != nullptr");
}

// Data runs from the termination atom to the logic atom and from there over the control lines to
// the buffers.
void PAK_WAPL_TEST_MANAGER_GEN1::setup_termination_connectivities(const PAK_PIN& pin)
{
    if (!has_calibrated_termination(pin)) return;
    // A pin without an output leaves this slot null, which the loop below skips; the assert
    // insists on the atom only when the direction needs it. The input buffer is treated alike.
    KRB_ATOM_NODE* obuf_atom = atom_slot(PAK_IO_ATOM_TYPE_OBUF);
    if (pin.is_output()) PAK_ASSERT(obuf_atom != nullptr, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    KRB_ATOM_NODE* ibuf_atom = atom_slot(PAK_IO_ATOM_TYPE_IBUF);
    if (pin.is_input()) PAK_ASSERT(ibuf_atom != nullptr, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    KRB_ATOM_NODE* term_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_TERMINATION), "term_atom != nullptr");
    KRB_ATOM_NODE* term_logic_atom =
        checked(atom_slot(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC), "term_logic_atom != nullptr");
    // Each control line gets a new load on each buffer present: 16 loads for a pin with one
    // buffer, 32 when it has both OBUF and IBUF.
    for (int index = 0; index < TERMINATION_CONTROL_BITS; ++index) {
        KRB_ATOM_OTERM* control = PAK_TEST_FACTORY::create_term_logic_term_control_port(
            m_family, term_logic_atom, static_cast<std::uint16_t>(index), false);
        if (control == nullptr) PAK_INTERNAL_ERROR("sterm_oterm", PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
        for (KRB_ATOM_NODE* buffer : {obuf_atom, ibuf_atom}) {
            if (buffer == nullptr) continue;
            KRB_ATOM_ITERM* load = PAK_TEST_FACTORY::create_buf_term_control_port(m_family, buffer);
            if (load == nullptr) PAK_INTERNAL_ERROR("sterm_iterm", PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
            control->insert_fanout(load);
        }
    }
    KRB_ATOM_ITERM* serdata_iterm = PAK_TEST_FACTORY::create_term_logic_serdata_port(m_family, term_logic_atom);
    KRB_ATOM_OTERM* serdata_oterm =
        checked(PAK_TEST_FACTORY::create_term_atom_serdata_port(m_family, term_atom), "serdata_oterm != nullptr");
    serdata_oterm->insert_fanout(serdata_iterm);
}

// Direction, standard and current strength are written on the pads, the remaining settings on the
// buffers. A pin that is both input and output goes through both branches, so each buffer gets its
// own termination value.
void PAK_WAPL_TEST_MANAGER_GEN1::setup_io_atoms_properties(const PAK_PIN& pin)
{
    std::vector<KRB_ATOM_NODE*> pads{&required(PAK_IO_ATOM_TYPE_PAD, "m_atoms[PAK_IO_ATOM_TYPE_PAD]")};
    if (pin.is_differential()) pads.push_back(&required(PAK_IO_ATOM_TYPE_PAD_B, "m_atoms[PAK_IO_ATOM_TYPE_PAD_B]"));
    for (KRB_ATOM_NODE* pad : pads) {
        set_direction(pin, *pad);
        set_io_std(pin, *pad);
    }
    if (pin.is_output()) {
        KRB_ATOM_NODE& obuf = required(PAK_IO_ATOM_TYPE_OBUF, "m_atoms[PAK_IO_ATOM_TYPE_OBUF]");
        // Goes to both pads of a differential pin, whereas the settings below start from OBUF and
        // are copied to OBUF_B where their setters do so.
        for (KRB_ATOM_NODE* pad : pads) set_current_strength(pin, *pad);
        set_oct_impedance(pin, obuf);
        set_slew_rate(pin, obuf);
        set_vod(pin, obuf);
        set_preemphasis(pin, obuf);
    }
    if (pin.is_input()) set_oct_impedance(pin, required(PAK_IO_ATOM_TYPE_IBUF, "m_atoms[PAK_IO_ATOM_TYPE_IBUF]"));
}

void PAK_WAPL_TEST_MANAGER_GEN1::setup_oct_atoms_properties(const PAK_PIN& pin)
{
    if (!has_calibrated_termination(pin)) return;
    setup_oct_logic_block_properties(pin);
    setup_oct_block_properties(pin);
}

// Sets one bit and clears none, so it relies on a fresh atom: a second call with another direction
// would leave two bits set.
void PAK_WAPL_TEST_MANAGER_GEN1::set_direction(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    const PAK_IO_DIRECTION_ENUM direction = pin.get_io_direction();
    PAK_ASSERT(direction != PAK_IO_DIRECTION_INVALID, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    switch (direction) {
    case PAK_IO_DIRECTION_INPUT: atom.set_bit(KRB_IO_TYPE_INPUT); break;
    case PAK_IO_DIRECTION_OUTPUT: atom.set_bit(KRB_IO_TYPE_OUTPUT); break;
    case PAK_IO_DIRECTION_BIDIR: atom.set_bit(KRB_IO_TYPE_BIDIR); break;
    default: PAK_INTERNAL_ERROR("Unknown IO direction", PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    }
}

void PAK_WAPL_TEST_MANAGER_GEN1::set_io_std(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    DEV_IO_STANDARD_ENUM io_standard = pin.get_io_standard();
    // A pin that names no standard gets the one PAK_VALID_PIN picks for it.
    if (io_standard == DEV_IO_STANDARD_INVALID) io_standard = PAK_VALID_PIN::get_io_standard(&pin);
    set_enum(atom, ATTR_IO_STANDARD, io_standard);
}

// Three sources in order: a true differential pin gets DEFAULT whatever the pin says, otherwise
// the resolved strength counts, and if resolving leaves INVALID the user's strength is taken.
void PAK_WAPL_TEST_MANAGER_GEN1::set_current_strength(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    const DEV_IO_STANDARD_DESC* iostd_desc = pin.get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    // A copy, so resolving leaves the pin's own setting as it was.
    PAK_DRIVE_STRENGTH drive_strength = pin.get_drive_strength();
    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    DEV_CURRENT_STRENGTH_ENUM value = drive_strength.m_current_strength;
    if (pin.is_true_differential()) value = DEV_CURRENT_STRENGTH_DEFAULT;
    else if (value == DEV_CURRENT_STRENGTH_INVALID) value = PAK_VALID_PIN::get_user_current_strength(&pin);
    set_enum(atom, ATTR_CURRENT_STRENGTH, value);
}

// Written on the given buffer alone, unlike slew rate and pre-emphasis, which go through
// set_on_buffers.
void PAK_WAPL_TEST_MANAGER_GEN1::set_vod(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    if (!pin.has_vod_support()) return;
    set_int(atom, ATTR_VOD, pin.get_vod_select_int(pin.get_vod()));
}

void PAK_WAPL_TEST_MANAGER_GEN1::set_preemphasis(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    if (!pin.has_preemphasis_support()) return;
    const int pre_emphasis = pin.is_true_differential()
                                 ? pin.get_preemphasis_select_int(pin.get_preemphasis())
                                 : pin.get_preemphasis_strength_int(pin.get_preemphasis_strength());
    // -1 means that the pin's setting has no integer form, and must not reach the attribute.
    PAK_ASSERT(pre_emphasis != -1, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    set_on_buffers(pin, atom, ATTR_PRE_EMPHASIS, pre_emphasis, false);
}

void PAK_WAPL_TEST_MANAGER_GEN1::set_slew_rate(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    set_on_buffers(pin, atom, ATTR_SLEW_RATE, pin.get_slew_control_int(pin.get_slew_rate()), false);
}

// The kind of atom decides which of the pin's two terminations is written. An input buffer takes
// the input value as it stands; an output buffer takes the value from the same resolution that
// set_current_strength uses, so strength and termination fit together. Other atoms are left alone.
void PAK_WAPL_TEST_MANAGER_GEN1::set_oct_impedance(const PAK_PIN& pin, KRB_ATOM_NODE& atom)
{
    if (atom.is_io_ibuf()) {
        set_enum(atom, ATTR_OCT_IMPEDANCE, pin.get_input_oct_impedance());
        return;
    }
    if (!atom.is_io_obuf()) return;
    const DEV_IO_STANDARD_DESC* iostd_desc = pin.get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    PAK_DRIVE_STRENGTH drive_strength = pin.get_drive_strength();
    PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
    set_on_buffers(pin, atom, ATTR_OCT_IMPEDANCE, drive_strength.m_oct_impedance, true);
}

void PAK_WAPL_TEST_MANAGER_GEN1::setup_oct_logic_block_properties(const PAK_PIN& pin)
{
    if (!has_calibrated_termination(pin)) return;
    KRB_ATOM_NODE* term_logic_atom =
        checked(atom_slot(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC), "term_logic_atom != nullptr");
    set_enum(*term_logic_atom, 20255, 1);
    // Follows the same pin test that is passed as `pod` to the termination block settings, so the
    // two termination atoms agree.
    set_enum(*term_logic_atom, 20256, pin.is_pseudo_open_drain_io_std() ? 1 : 0);
}

void PAK_WAPL_TEST_MANAGER_GEN1::setup_oct_block_properties(const PAK_PIN& pin)
{
    if (!has_calibrated_termination(pin)) return;
    KRB_ATOM_NODE* oct_atom = checked(atom_slot(PAK_IO_ATOM_TYPE_TERMINATION), "oct_atom != nullptr");
    const DEV_IO_STANDARD_DESC* iostd_desc = pin.get_io_standard_desc();
    PAK_ASSERT(iostd_desc != nullptr, PAK_WAPL_TEST_MANAGER_GEN1_SOURCE);
    // The pin is reduced to plain codes here, so the decision itself can be called without a pin
    // or a netlist. No attribute id occurs twice in the list, so the order of writing doesn't
    // matter.
    for (const auto& [attribute, value] : pak_termination_block_settings(
             pin.get_output_oct_impedance(), pin.get_input_oct_impedance(), pin.get_io_standard(),
             pin.is_pseudo_open_drain_io_std(), iostd_desc->get_voltage_enum(), m_family))
        set_enum(*oct_atom, attribute, value);
}

// Gives 11 settings, or 16 for KORVEL. With output 14, input 39, standard 88, no pod, voltage code
// 24 and another family, 20235 is 1, the four f attributes are 6, a and b are 7, c is 10 for both
// 20245 and 20246, and q is 5.
PAK_TERMINATION_SETTINGS pak_termination_block_settings(int out, int in, int std_code, bool pod, int volt,
                                                        DEV_FAMILY_ENUM family)
{
    PAK_TERMINATION_SETTINGS settings;
    settings.emplace_back(20235, pod ? 2 : 1);
    const int f = f_of(out);
    for (int attribute : {20237, 20239, 20238, 20240}) settings.emplace_back(attribute, f);
    if (family == DEV_FAMILY_KORVEL) {
        const std::optional<int> g = g_of(out);
        const std::optional<int> h = h_of(in);
        // No row of g_of or h_of holds 0, so a 0 in these four attributes means that the code
        // isn't listed.
        settings.emplace_back(20250, g.value_or(0));
        settings.emplace_back(20251, h.value_or(0));
        settings.emplace_back(20252, g.value_or(0));
        settings.emplace_back(20253, h.value_or(0));
        // One listed side is enough for k. With standard 88 and no pod, output 14 gives 9 whatever
        // the input, while output 19 with input 39 has no row on either side and gives 0.
        settings.emplace_back(20247, !g && !h ? 0 : k_of(std_code, pod));
    }
    const int a = m_of(in, std_code);
    settings.emplace_back(20243, a);
    const int b = n_of(in, pod, std_code);
    settings.emplace_back(20244, b);
    const int c = c_of(std_code, in, volt);
    // Without this test an input that has no row in m_of would still get the voltage fallback:
    // input 40 at voltage code 30 has c 2, yet 0 is written.
    settings.emplace_back(20245, a == 6 ? 0 : c);
    // With pod set this is 0 even for a listed input: input 41 with standard 88 has b 5 and c 10,
    // and 10 goes to 20245 only.
    settings.emplace_back(20246, b == 6 || pod ? 0 : c);
    const int q = q_of(std_code, out);
    settings.emplace_back(20241, q);
    settings.emplace_back(20242, q);
    return settings;
}
