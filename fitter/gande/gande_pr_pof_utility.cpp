/*
 * Marks the netlists that host PR partitions with an identifier, or checks one already there. The
 * 32-bit form is kept as constants on the data inputs of 32 marked registers, if the design has
 * them, and as PRPOF_ID_VALUE text on the netlist's root. process_prpof_id drives it: it finds the
 * hosts, has prpof_id_fault refuse unusable ones with a message, then marks a modifiable netlist
 * from its cookie or compares a locked one. The second form stores a 32-byte digest as 64
 * hexadecimal digits in the same assignment and uses no registers.
 */
#include "fitter/gande/gande_pr_pof_utility.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_hep/hep_lcell_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_post.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr const char* POF_SOURCE = "fitter/gande/gande_pr_pof_utility";
constexpr int VAR_ID_REGISTER = 570;
// This scheme and the static one below exclude each other; process_prpof_id stops when both are
// on.
constexpr int VAR_HIERARCHICAL_SCHEME = 571;
constexpr int VAR_STATIC_SCHEME = 572;
constexpr int VAR_ID_CHECK = 1052;
constexpr int VAR_PRPOF_ID_VALUE = 1106;
constexpr int SECTION_PARTITION = 37;
constexpr int FLAG_PRPOF_ID = 14;
constexpr int ALGORITHM_PRPOF_ID = 9;
constexpr int DIGEST_FAMILY = 45;

// The test for an empty list is needed because all_of is true on no elements: a variable without
// options counts as off. A single option set to false also turns it off.
bool all_generated_options_on(const ZAL_NAMESPACE* ns, int variable)
{
    if (ns == nullptr) return false;
    const std::vector<ZAL_OPTION*> options = ns->get_all_generated_options(variable);
    return !options.empty() && std::all_of(options.begin(), options.end(),
                                           [](const ZAL_OPTION* o) { return o->get_bool_value(); });
}

// Collects the registers that carry identifier bits. Callers accept a result of none or 32, so
// each filter below affects whether a design is accepted.
std::vector<const ZAL_INSTANCE_NAME*> get_prpof_reg_inames(const KRB_ATOM_NETLIST* netlist)
{
    std::vector<const ZAL_INSTANCE_NAME*> names;
    gen_hack_warning(POF_SOURCE, __LINE__, "fitter team", 445008, "The option may get copied to the LUT that drives it");
    gen_hack_warning(POF_SOURCE, __LINE__, "fitter team", 434160, "ZALX duplicates options and targets a section.");
    const ZAL_NAMESPACE* ns = netlist->get_namespace();
    if (ns != nullptr) {
        for (const ZAL_OPTION* option : ns->get_all_generated_options(VAR_ID_REGISTER)) {
            if (!option->get_bool_value() || option->get_target() == nullptr) continue;
            const ZAL_INSTANCE_NAME* name = option->cast_target_to_iname();
            if (name == nullptr) continue;
            const KRB_ATOM_NODE* atom = netlist->get_atom(name->get_short_hpath(), KRB_TRAVERSE::HIERARCHICAL);
            // Drops a target that is not a flip-flop, such as a LUT that received a copy of the
            // option.
            if (atom == nullptr || !atom->is_ff()) continue;
            names.push_back(name);
            // The register holds a bit of the id: the assignment is used.
            if (ZAL_ASSIGNMENT* assignment = option->get_assignment()) assignment->set_visited(true);
        }
    }
    gande_debug_printf("get_prpof_reg_inames found %d inames", static_cast<int>(names.size()));
    return names;
}

// Returns the input whose constant is the register's bit: the plain data input if there is one,
// else the synchronous data input the router may have moved it to. An inverted input would turn
// the bit round, so it is refused.
KRB_ATOM_ITERM* get_prpof_reg_data_iterm(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom", POF_SOURCE);
    if (!atom->is_ff()) GANDE_INTERNAL_ERROR("atom->is_ff()", POF_SOURCE);
    gen_hack_warning(POF_SOURCE, __LINE__, "fitter team", 430674,
                     "Registers marked as DONT_TOUCH are transformed by the router to use SDATA/SLOAD");
    KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_DATA_IN);
    if (iterm == nullptr) iterm = atom->get_input_term_by_type(DB_SYNCH_DATA);
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("iterm", POF_SOURCE);
    if (iterm->is_inverted()) GANDE_INTERNAL_ERROR("!iterm->is_inverted()", POF_SOURCE);
    return iterm;
}

// Climbs from the name's partition towards the top, so an ordinary partition nested inside a PR
// partition counts as well. The top is not tested, and a name without a partition gives false.
bool is_in_pr_partition(const ZAL_INSTANCE_NAME* name)
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // The partitions share one namespace here, so the partition is the one
    // that holds the name itself.
    const TOV_PARTITION* p = design != nullptr ? design->get_partition(name) : nullptr;
    for (; p != nullptr && !p->is_top(); p = p->get_parent())
        if (p->is_pr_partition()) return true;
    return false;
}

// The bus index of the register is the bit it holds. The range check also keeps the shifts by this
// number within 32 bits.
int register_bit(const ZAL_INSTANCE_NAME* name)
{
    const int index = name->get_bus_index();
    if (!(index >= 0 && index <= 31))
        GANDE_INTERNAL_ERROR("(prpof_id_index >= 0) && (prpof_id_index <= 31)", POF_SOURCE);
    return index;
}

KRB_ATOM_ITERM* register_input(const KRB_ATOM_NETLIST* netlist, const ZAL_INSTANCE_NAME* name)
{
    return get_prpof_reg_data_iterm(netlist->get_atom(name->get_short_hpath(), KRB_TRAVERSE::HIERARCHICAL));
}

bool is_reserved(std::uint32_t id)
{
    const std::vector<std::uint32_t>& reserved = GANDE_CONFIG::illegal_pr_pof_ids();
    return std::find(reserved.begin(), reserved.end(), id) != reserved.end();
}

std::string hex8(std::uint32_t value)
{
    // Ten characters and the terminator fit. The fixed width matters: 31 becomes 0x0000001f, and
    // parse_prpof_id_text accepts only 8 digits.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Why the identifier registers of a host netlist cannot carry an identifier,
// in words a user can act on; "" when they can. A netlist that may not be
// modified must also hold, in its registers, the identifier stored in its
// PRPOF_ID_VALUE. These are the faults set_prpof_id and check_prpof_id treat
// as internal errors; the fit refuses the design before it gets there.
std::string prpof_id_fault(const KRB_ATOM_NETLIST* netlist)
{
    const std::vector<const ZAL_INSTANCE_NAME*> regs = get_prpof_reg_inames(netlist);
    if (!(regs.empty() || regs.size() == 32))
        return "it has " + std::to_string(regs.size()) + " identifier registers (PR_POF_ID_REGISTER), and an identifier takes none or 32";
    std::uint32_t value = 0;
    for (const ZAL_INSTANCE_NAME* name : regs) {
        const std::string reg = "register \"" + name->get_short_hpath() + "\"";
        // Asked only of a modifiable netlist, because set_prpof_id insists on it and
        // check_prpof_id does not.
        if (netlist->is_modifiable() && is_in_pr_partition(name))
            return reg + " lies in a reconfigurable partition, not in the static region";
        const int bit = name->get_bus_index();
        if (bit < 0 || bit > 31) return reg + " has no bit number from 0 to 31";
        // Needs no null check: the list holds only names that resolved to a flip-flop.
        const KRB_ATOM_NODE* atom = netlist->get_atom(name->get_short_hpath(), KRB_TRAVERSE::HIERARCHICAL);
        // The same order of ports as in get_prpof_reg_data_iterm, but a problem is returned as
        // text and not raised.
        const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(DB_DATA_IN);
        if (iterm == nullptr) iterm = atom->get_input_term_by_type(DB_SYNCH_DATA);
        if (iterm == nullptr) return reg + " has no data input";
        if (iterm->is_inverted()) return reg + " has an inverted data input";
        if (iterm->is_gnd()) return reg + " has its data input tied to GND; a clear bit takes a ground logic cell";
        // The inputs of a modifiable netlist are about to be set, so their present values do not
        // matter.
        if (netlist->is_modifiable()) continue;
        const KRB_ATOM_OTERM* oterm = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // Builds the number the registers hold: VCC on bits 0 and 4 alone gives 0x00000011.
        // Exclusive-or equals or here as long as each bit index occurs once.
        if (iterm->is_vcc() || HEP_LCELL_UTIL::oterm_is_comb_vcc(oterm)) value ^= 1u << bit;
        else if (oterm == nullptr || !HEP_LCELL_UTIL::oterm_is_comb_gnd(oterm))
            return reg + " has a data input that is neither VCC nor a constant logic cell";
    }
    // Marking creates the stored value, so a modifiable netlist need not have one yet.
    if (netlist->is_modifiable()) return "";
    const auto* option =
        ZAL_DERIVED_OPTION<2, 0>::get_single_option(netlist->get_instance_name(), VAR_PRPOF_ID_VALUE, true);
    if (option == nullptr) return "it may not be modified and carries no stored identifier (PRPOF_ID_VALUE)";
    std::uint32_t stored = 0;
    if (GANDE_PR_POF_UTILITY::parse_prpof_id_text(option->get_string_value(), &stored) != nullptr)
        return "its stored identifier (PRPOF_ID_VALUE) \"" + option->get_string_value() +
               "\" is not \"0x\" followed by 8 hexadecimal digits";
    // Without registers there is nothing to compare, and a readable stored value is enough.
    if (regs.size() == 32 && value != stored)
        return "its identifier registers hold " + hex8(value) + ", but its stored identifier (PRPOF_ID_VALUE) is \"" +
               option->get_string_value() + "\"";
    if (regs.size() == 32 && is_reserved(value))
        return "its identifier registers hold " + hex8(value) + ", a value an identifier never takes";
    return "";
}

// Stores the text as PRPOF_ID_VALUE on the root instance of the netlist. Both forms of the
// identifier end here, with 8 digits after 0x or with 64 digits.
void create_prpof_id_value_assignment(KRB_ATOM_NETLIST* netlist, const std::string& text)
{
    ZAL_INSTANCE_NAME* root = netlist->get_instance_name();
    ZAL_NAMESPACE* ns = root != nullptr ? root->get_namespace() : nullptr;
    if (ns == nullptr) GANDE_INTERNAL_ERROR("pr_partition_iname", POF_SOURCE);
    ZAL_CREATE_ASGN_INFO info(SECTION_PARTITION, VAR_PRPOF_ID_VALUE, text);
    info.target_text = root->get_short_hpath(0);
    ZAL_ASSIGNMENT* assignment = ns->create_assignment(info);
    if (assignment == nullptr) GANDE_INTERNAL_ERROR("assignment", POF_SOURCE);
    // A value stored before gives way to this one.
    if (const ZAL_OPTION* old = ZAL_OPTION::get_option(root, VAR_PRPOF_ID_VALUE, false))
        if (old->get_assignment() != nullptr && old->get_assignment() != assignment)
            old->get_assignment()->destroy_option(const_cast<ZAL_OPTION*>(old));
    assignment->create_option(root, ns);
    assignment->set_flag(FLAG_PRPOF_ID);
}

void store_prpof_id_value(KRB_ATOM_NETLIST* netlist, std::uint32_t id)
{
    create_prpof_id_value_assignment(netlist, hex8(id));
}

// A new one-input logic cell whose output is constant 0 drives the input;
// the utility reports the cell to the design.
void tie_to_new_comb_gnd(LUZ_ATOM_MOD_UTILITY* amu, KRB_ATOM_ITERM* iterm)
{
    // The cell type has to match the device family of the register, so it is derived from the
    // register's own type; other register types get the general cell. The caller has already
    // disconnected the input.
    KRB_ATOM_NODE* reg = iterm->get_node();
    int cell_type = KRB_ATOM_LCELL_COMB_ENUM;
    if (reg->get_atom_type() == KRB_ATOM_KORVEL_FF_ENUM) cell_type = KRB_ATOM_KORVEL_LCELL_COMB_ENUM;
    else if (reg->get_atom_type() == KRB_ATOM_MIRADONTE_FF_ENUM) cell_type = KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM;
    KRB_ATOM_NODE* cell = amu->create_atom_from_node(cell_type, DB_COMB_OUT, reg, "pof_id_gnd");
    if (cell == nullptr) GANDE_INTERNAL_ERROR("gnd_cell", POF_SOURCE);
    cell->set_sum_lutmask(KRB_LUTMASK::get_gnd_mask(1), false);
    // Uses the port type of the given input, because it may be the synchronous data port and not
    // the plain one.
    if (!amu->connect_ports(cell, DB_COMB_OUT, reg, iterm->get_port_type()))
        GANDE_INTERNAL_ERROR("connect_ports", POF_SOURCE);
}

// The cast is needed: isxdigit is undefined for a negative char.
bool is_hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Valid only for characters that passed is_hex_digit; there is no error result. For b or B it
// gives 1 + 10 = 11.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

} // namespace

// Returns null on success, else the text of the condition that failed, which read_prpof_id_value
// reports as its error. On failure the caller's id is left untouched.
const char* GANDE_PR_POF_UTILITY::parse_prpof_id_text(const std::string& text, std::uint32_t* id)
{
    std::string hex_string = text;
    // The prefix is optional and removed before the length is counted, so 0x0000001F and 0000001f
    // both give 31.
    if (hex_string.size() >= 2 && hex_string[0] == '0' && (hex_string[1] == 'x' || hex_string[1] == 'X'))
        hex_string.erase(0, 2);
    if (hex_string.length() != 8) return "hex_string.length() == 8";
    if (!std::all_of(hex_string.begin(), hex_string.end(), is_hex_digit))
        return "std::all_of(hex_string.begin(), hex_string.end(), ::isxdigit)";
    std::uint32_t value = 0;
    // Each digit moves the value up by 4 bits; 8 digits fill the 32 bits exactly, so none is lost.
    // For the last two digits a5, 0xa becomes 0xa0 and then 0xa5.
    for (char c : hex_string) value = (value << 4) | static_cast<std::uint32_t>(hex_value(c));
    *id = value;
    return nullptr;
}

// Turns 64 digits into 32 bytes. An empty text is also accepted and gives no bytes, so a caller
// that needs a digest must look at the result too. After a failure the output is empty.
bool GANDE_PR_POF_UTILITY::parse_digest_text(const std::string& text, std::string* bytes)
{
    // Read strictly: every character a hexadecimal digit, two per byte.
    bytes->clear();
    if (!(text.empty() || (text.length() == 64 && std::all_of(text.begin(), text.end(), is_hex_digit)))) return false;
    // The high digit comes first: a5 becomes 10 * 16 + 5 = 165. The even length checked above
    // keeps i + 1 in range.
    for (std::size_t i = 0; i < text.length(); i += 2)
        bytes->push_back(static_cast<char>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
    return true;
}

// Treats a missing or malformed stored value as an internal error. process_prpof_id first runs
// prpof_id_fault, which reports the same conditions as a message.
std::uint32_t GANDE_PR_POF_UTILITY::read_prpof_id_value(const ZAL_INSTANCE_NAME* instance)
{
    if (instance == nullptr) GANDE_INTERNAL_ERROR("pr_partition_iname", POF_SOURCE);
    const auto* option = ZAL_DERIVED_OPTION<2, 0>::get_single_option(instance, VAR_PRPOF_ID_VALUE, true);
    if (option == nullptr) GANDE_INTERNAL_ERROR("The PRPOF_ID_VALUE assignment could not be recovered from ZAL ", POF_SOURCE);
    std::uint32_t value = 0;
    if (const char* fault = parse_prpof_id_text(option->get_string_value(), &value))
        GANDE_INTERNAL_ERROR(fault, POF_SOURCE);
    return value;
}

// The raising counterpart of parse_digest_text: a text with neither 0 nor 64 hexadecimal digits is
// an internal error.
std::string GANDE_PR_POF_UTILITY::hex_string_to_bytes(const std::string& text)
{
    std::string bytes;
    if (!parse_digest_text(text, &bytes))
        MSG_INTERNAL_ERROR::report("bytes.empty() || bytes.length() == 32", "GANDE", "tov_utils_sys", __LINE__);
    return bytes;
}

// Writes the identifier into the registers and then stores it as text. Without registers only the
// text is written.
void GANDE_PR_POF_UTILITY::set_prpof_id(LUZ_ATOM_MOD_UTILITY* amu, KRB_ATOM_NETLIST* netlist, std::uint32_t id)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("top_netlist", POF_SOURCE);
    if (amu == nullptr) GANDE_INTERNAL_ERROR("amu", POF_SOURCE);
    const std::vector<const ZAL_INSTANCE_NAME*> regs = get_prpof_reg_inames(netlist);
    // The place and the number of the registers are checked before the first input is changed, so
    // these two errors leave the netlist as it was.
    for (const ZAL_INSTANCE_NAME* name : regs)
        if (is_in_pr_partition(name))
            GANDE_INTERNAL_ERROR("The PR POF ID registers are not in the static block.", POF_SOURCE);
    if (!(regs.empty() || regs.size() == 32)) GANDE_INTERNAL_ERROR("reg_count == 0 || reg_count == 32", POF_SOURCE);
    while (is_reserved(id)) ++id;
    // The number used from here on has been stepped past reserved values: with 5 and 6 reserved, 5
    // becomes 7. The parameter is a copy, so the caller does not see the step.
    for (const ZAL_INSTANCE_NAME* name : regs) {
        const int bit = register_bit(name);
        KRB_ATOM_ITERM* iterm = register_input(netlist, name);
        // A direct tie to GND is not an accepted form of a clear bit; check_prpof_id expects a
        // constant-0 logic cell there.
        if (iterm->is_gnd()) GANDE_INTERNAL_ERROR("!iterm->is_gnd()", POF_SOURCE);
        // For id 5, bits 0 and 2 are tied to VCC and the other 30 registers need a ground cell.
        if ((id >> bit) & 1u) {
            iterm->disconnect_from_source(KRB_NET_ITERM::CONNECT_STATE(2));
            iterm->set_vcc();
        } else if (!HEP_LCELL_UTIL::oterm_is_comb_gnd(iterm->get_source(KRB_TRAVERSE::HIERARCHICAL))) {
            // Reached only when the source is not yet a constant-0 cell. An input that already has
            // one keeps it, so marking again adds no further cells for clear bits.
            iterm->disconnect_from_source(KRB_NET_ITERM::CONNECT_STATE(2));
            tie_to_new_comb_gnd(amu, iterm);
        }
    }
    // Stored after the step past reserved values, so the text and the registers hold the same
    // number, as check_prpof_id requires.
    store_prpof_id_value(netlist, id);
}

// Changes nothing in the netlist's logic: it reads the identifier back from the registers and
// compares it with the stored one. The id parameter is output only and receives the stored value.
void GANDE_PR_POF_UTILITY::check_prpof_id(const KRB_ATOM_NETLIST* netlist, std::uint32_t& id)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("top_netlist", POF_SOURCE);
    const std::vector<const ZAL_INSTANCE_NAME*> regs = get_prpof_reg_inames(netlist);
    if (!(regs.empty() || regs.size() == 32)) GANDE_INTERNAL_ERROR("reg_count == 0 || reg_count == 32", POF_SOURCE);
    const std::uint32_t stored = read_prpof_id_value(netlist->get_instance_name());
    gande_debug_printf("ZAL PRPOF_ID setting %lx", static_cast<unsigned long>(stored));
    std::uint32_t value = 0;
    for (const ZAL_INSTANCE_NAME* name : regs) {
        const int bit = register_bit(name);
        const KRB_ATOM_ITERM* iterm = register_input(netlist, name);
        const KRB_ATOM_OTERM* oterm = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        // A set bit may come from a VCC tie or a constant-1 cell. A clear bit must come from a
        // constant-0 cell; any other source is an error and is not read as 0.
        if (iterm->is_vcc() || HEP_LCELL_UTIL::oterm_is_comb_vcc(oterm)) value ^= 1u << bit;
        else if (!(!iterm->is_gnd() && oterm && HEP_LCELL_UTIL::oterm_is_comb_gnd(oterm)))
            GANDE_INTERNAL_ERROR("!iterm->is_gnd() && oterm && HEP_LCELL_UTIL::oterm_is_comb_gnd(iterm->get_source())",
                                 POF_SOURCE);
    }
    // With no registers the comparison is skipped and the stored value is returned as it stands.
    if (regs.size() == 32) {
        gande_debug_printf("Current PRPOF_ID setting %lx", static_cast<unsigned long>(value));
        if (value != stored) {
            char text[4096];
            std::snprintf(text, sizeof text,
                          "The PRPOF_ID setting in the PR block (0x%08x) does not match the stored PRPOF_ID_VALUE (0x%08x).",
                          value, stored);
            GANDE_INTERNAL_ERROR(text, POF_SOURCE);
        }
        // Tested after the comparison, so at this point it covers the stored value as well.
        if (is_reserved(value)) GANDE_INTERNAL_ERROR("The PR POF ID is set to an illegal value in the netlist.", POF_SOURCE);
    }
    id = stored;
}

// Stores a digest given as 32 raw bytes. In contrast to the 32-bit overload it touches no
// registers and needs no modification utility.
void GANDE_PR_POF_UTILITY::set_prpof_id(KRB_ATOM_NETLIST* netlist, const std::string& digest)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("top_netlist", POF_SOURCE);
    if (digest.size() != 32) GANDE_INTERNAL_ERROR("prpof_id.size() == 32", POF_SOURCE);
    std::string text;
    for (char byte : digest) {
        // Without this conversion a byte of 0x80 or more could be negative as a char and would
        // print as ffffff80 instead of 80.
        const auto b = static_cast<unsigned char>(byte);
        // A zero byte is legal, because the string carries its own length; it is only noted in the
        // debug output and printed as 00.
        gande_debug_printf_if(b == 0, "A null character was detected in the bitstream hash.");
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    gande_debug_printf("PRPOF_ID_VALUE as hex characters: %s", text.c_str());
    if (text.size() != 64) GANDE_INTERNAL_ERROR("ss.str().size() == 64", POF_SOURCE);
    create_prpof_id_value_assignment(netlist, text);
}

// Reads the stored digest back as bytes. When the value is absent or empty, a warning is posted
// and the caller's digest keeps its old contents, so it has to be set beforehand.
void GANDE_PR_POF_UTILITY::check_prpof_id(const KRB_ATOM_NETLIST* netlist, std::string& digest)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("top_netlist", POF_SOURCE);
    const auto* option =
        ZAL_DERIVED_OPTION<2, 0>::get_single_option(netlist->get_instance_name(), VAR_PRPOF_ID_VALUE, true);
    if (option != nullptr && !option->get_string_value().empty()) {
        // A text that is not 64 hexadecimal digits ends in an internal error here;
        // check_stored_digests reports the same condition as a message.
        digest = hex_string_to_bytes(option->get_string_value());
        return;
    }
    MSG_POST* warning = msg_WGANDE_GANDE_PR_POF_ID_NOT_RECOVERED();
    warning->post();
    delete warning;
}

// Writes one line for each PR partition with its name, index and value. A revision name that
// cannot serve as a file name is a posted error and returns false, whereas a failed write is an
// internal error.
bool GANDE_PR_POF_UTILITY::write_hpr_pof_id_file(const TOV_DESIGN* design)
{
    const std::string& revision = design->get_revision();
    // The name becomes a file name in the output folder: no folder part, and
    // never the parent folder itself ("rev..2" is a plain name).
    if (revision.empty() || revision == ".." || revision.find('/') != std::string::npos) {
        MSG_POST* error = msg_EGANDE_GANDE_PR_POF_ID_BAD_REVISION(revision);
        error->post();
        delete error;
        return false;
    }
    // The parts are simply joined, so the output directory has to end with its separator.
    const std::string path = gen_get_project_output_directory() + revision + ".hpr_pof_id.txt";
    // Passing an error code keeps exists from throwing. The answer only serves the debug line, so
    // a failure there does not matter.
    std::error_code ignored;
    gande_debug_printf_if(std::filesystem::exists(path, ignored),
                          "Overwriting the text file used to generate HPR POF ID mif contents: %s", path.c_str());
    std::string text;
    for (const TOV_PARTITION* p : design->get_pr_partitions()) {
        char numbers[32];
        // Both numbers are padded to 8 hexadecimal digits: index 2 and value 31 give 00000002 and
        // 0000001f.
        std::snprintf(numbers, sizeof numbers, " : %08lx : %08lx\n",
                      static_cast<unsigned long>(TOV_UTILS::get_pr_pof_index(p)),
                      static_cast<unsigned long>(TOV_UTILS::get_pr_pof_value(p)));
        // The name is added outside the fixed buffer, so its length has no limit here.
        text += p->get_name() + numbers;
    }
    std::string error;
    // The whole text is ready before the single write, so an error while collecting the partitions
    // leaves an earlier file as it was.
    if (!fio_write_file_atomically(path, text, &error))
        GANDE_INTERNAL_ERROR("Failed to open the HPR POF ID output file.", POF_SOURCE);
    return true;
}

// True only when the switch is on and the design has a chip of the digest family. A null design or
// chip entry gives false, so callers need not check first.
bool GANDE_PR_POF_UTILITY::digests_apply(const TOV_DESIGN* design)
{
    const KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    return cfg_is_on("gande_kz_prpof_enabled", true) && chip != nullptr &&
           chip->get_base_family_enum() == DIGEST_FAMILY;
}

// Looks for a stored digest that cannot be read, posts an error for the first one found and
// returns false. It changes nothing.
bool GANDE_PR_POF_UTILITY::check_stored_digests()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (!digests_apply(design) || !TOV_UTILS::has_any_non_cots_pr_partitions(design)) return true;
    for (const TOV_PARTITION* p : design->get_partitions()) {
        const KRB_ATOM_NETLIST* netlist = p->get_netlist();
        // Only a locked netlist whose partition has PR partitions below it is examined.
        if (!p->has_pr_sub_partitions() || netlist == nullptr || netlist->is_modifiable()) continue;
        const auto* option =
            ZAL_DERIVED_OPTION<2, 0>::get_single_option(netlist->get_instance_name(), VAR_PRPOF_ID_VALUE, true);
        std::string bytes;
        // A missing option passes, as check_prpof_id only warns about it. An empty text passes
        // too, because parse_digest_text accepts it.
        if (option == nullptr || parse_digest_text(option->get_string_value(), &bytes)) continue;
        MSG_POST* error = msg_EGANDE_GANDE_PR_POF_ID_UNUSABLE(
            p->get_name(), "its stored identifier (PRPOF_ID_VALUE) \"" + option->get_string_value() +
                               "\" is not the 64 hexadecimal digits of the digest its compile stored");
        error->post();
        delete error;
        return false;
    }
    return true;
}

// Returns false only after an error was posted; having nothing to do counts as success.
bool GANDE_PR_POF_UTILITY::process_prpof_id()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    if (design == nullptr || design->get_top_partition() == nullptr) return true;
    KRB_ATOM_NETLIST* top_netlist = design->get_top_partition()->get_netlist();
    const ZAL_NAMESPACE* top_ns = top_netlist != nullptr ? top_netlist->get_namespace() : nullptr;
    // The two schemes are read from the top netlist's namespace, the check option from the
    // design's. Any one of the three is enough to go on.
    const bool a = all_generated_options_on(top_ns, VAR_STATIC_SCHEME);
    const bool b = all_generated_options_on(top_ns, VAR_HIERARCHICAL_SCHEME);
    const bool c = all_generated_options_on(design->get_namespace(), VAR_ID_CHECK);
    gen_hack_warning(POF_SOURCE, __LINE__, "fitter team", 482673, "Change the assert below to an error message.");
    if (a && b)
        GANDE_INTERNAL_ERROR("This design is attempting to use both a hierarchical and non-hierarchical bitstream "
                             "verification schemes simultaneouly.",
                             POF_SOURCE);
    if (!a && !b && !c) return true;
    // The vector keeps the order in which the hosts were found, and the set keeps each from being
    // entered twice.
    std::vector<const TOV_PARTITION*> hosts;
    std::set<const TOV_PARTITION*> seen;
    for (const TOV_PARTITION* p : design->get_pr_partitions()) {
        // The host is the nearest PR partition above, or the top. If the top holds PR partitions P
        // and Q, and P holds R, the hosts are the top, entered once, and P.
        const TOV_PARTITION* host = p->get_parent();
        while (host != nullptr && !host->is_top() && !host->is_pr_partition()) host = host->get_parent();
        if (host != nullptr && seen.insert(host).second) hosts.push_back(host);
    }
    for (const TOV_PARTITION* host : hosts) {
        // The static scheme takes the top netlist for every host; otherwise each host uses its
        // own.
        KRB_ATOM_NETLIST* netlist = a ? top_netlist : host->get_netlist();
        if (netlist == nullptr) continue;
        // Runs before this host's netlist is changed. Hosts earlier in the list may already be
        // marked when a later one is refused.
        const std::string fault = prpof_id_fault(netlist);
        if (!fault.empty()) {
            MSG_POST* error = msg_EGANDE_GANDE_PR_POF_ID_UNUSABLE(host->get_name(), fault);
            error->post();
            delete error;
            return false;
        }
        // Taken before set_prpof_id, whose changes to inputs and cells are therefore not part of
        // the number.
        const std::uint64_t cookie = krb_get_atom_netlist_cookie(netlist, KRB_TRAVERSE::HIERARCHICAL);
        std::uint32_t value = 0;
        if (netlist->is_modifiable()) {
            gande_debug_printf("netlist cookie: %llx", static_cast<unsigned long long>(cookie));
            // Owned here: set_prpof_id throws on a netlist it cannot mark.
            const std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu(
                GANDE_ENV::get_env()->create_atom_mod_utility_for_algorithm(ALGORITHM_PRPOF_ID, nullptr));
            // The ground cells it makes reach the design as they are made.
            amu->set_report_changes(true);
            // Only the low 32 bits are kept: cookie 0x1122334455667788 gives 0x55667788.
            // set_prpof_id may still step past a reserved value.
            value = static_cast<std::uint32_t>(cookie);
            set_prpof_id(amu.get(), netlist, value);
        } else {
            // A locked netlist is compared and not marked; the value is filled from its stored
            // text.
            check_prpof_id(netlist, value);
        }
        gande_debug_printf("PRPOF_ID      : %08lx", static_cast<unsigned long>(value));
    }
    // The file belongs to the hierarchical scheme only and is written after all hosts went
    // through. In the other cases the result is true.
    return !b || write_hpr_pof_id_file(design);
}
