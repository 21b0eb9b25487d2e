// Connections across design partitions: EMIF boundary ports made, followed
// and drilled through the blackboxes between an atom and the target
// partition.
#include "periph/pex/pex_tov_util.h"
#include "periph/pex/pex_debug.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_hier.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const PEX_TOV_UTIL_SOURCE = "periph/pex/pex_tov_util";
// New ports are named with this prefix, and create_cross_partition_oterm follows existing output
// chains by looking for it in port paths. If it changes, chains already built under the old text
// are no longer recognised and get duplicated instead of reused.
const char* const PEX_TOV_EMIF_PREFIX = "emif_port_";

#define PEX_TOV_ASSERT(condition) PEX_ASSERT(condition, PEX_TOV_UTIL_SOURCE)
#define PEX_TOV_FAIL(text) PEX_INTERNAL_ERROR(text, PEX_TOV_UTIL_SOURCE)
// Reads m_debug, so it works inside the class's members and not in the free functions above them.
// The arguments are evaluated just when tracing is on, which means they must not carry side
// effects the code depends on. The do/while wrapper makes it a single statement after an if.
#define PEX_TOV_TRACE(...) \
    do { \
        if (m_debug) pex_debug_printf(__VA_ARGS__); \
    } while (0)

std::string pex_tov_lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A null result is the signal for "top level" throughout: it comes back for a null netlist as well
// as for one that no blackbox encloses.
KRB_ATOM_BLACKBOX* pex_tov_owner(const KRB_ATOM_NETLIST* netlist)
{
    return netlist != nullptr ? netlist->get_parent_blackbox() : nullptr;
}

// A name counts as taken if either the input or the output side uses it. create_port_on_blackbox
// asserts that both sides are free, so testing one of them would let a clashing name through.
bool pex_tov_has_port(const KRB_ATOM_BLACKBOX* bb, const std::string& name)
{
    return bb->get_port_by_name(name) != nullptr || bb->get_oterm_port_by_name(name) != nullptr;
}

// The upward walks pass this name to the owning blackbox to find the terminal on its outer side.
// They depend on a boundary port and its blackbox terminal sharing one name, which
// add_new_boundary_port sets up.
std::string pex_tov_port_name(const KRB_ATOM_NODE* port)
{
    return std::string(krb_get_unit_name(port->get_string_hpath()));
}

const std::string& pex_tov_partition_name(const TOV_PARTITION* partition)
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none = "<none>";
    return partition != nullptr ? partition->get_name() : none;
}

// A source end given by its terminal, else by atom, port type and literal.
void pex_tov_set_source(LUZ_CONNECTION_RECORD& record, KRB_ATOM_OTERM* oterm, KRB_ATOM_NODE* atom,
                        DB_OUTPUT_PORT_TYPE port, std::uint16_t lit_idx)
{
    // An existing terminal wins and supplies node, port type and index itself; the other arguments
    // are then ignored. Without one, the source_oterm field is left as it was, so callers pass a
    // freshly constructed record.
    if (oterm != nullptr) {
        record.source_oterm = oterm;
        record.source_node = oterm->get_node();
        record.source_port_type = oterm->get_port_type();
        record.source_literal_index = static_cast<std::uint16_t>(oterm->get_literal_index());
    } else {
        record.source_node = atom;
        record.source_port_type = port;
        record.source_literal_index = lit_idx;
    }
}

void pex_tov_set_destination(LUZ_CONNECTION_RECORD& record, KRB_ATOM_ITERM* iterm, KRB_ATOM_NODE* atom,
                             DB_INPUT_PORT_TYPE port, std::uint16_t lit_idx)
{
    // Same rule as for the source end: the terminal overrides atom, port and lit_idx, and the
    // fallback leaves destination_iterm untouched. The fallback lets a connection name an input
    // for which no terminal object was found.
    if (iterm != nullptr) {
        record.destination_iterm = iterm;
        record.destination_node = iterm->get_node();
        record.destination_port_type = iterm->get_port_type();
        record.destination_literal_index = static_cast<std::uint16_t>(iterm->get_literal_index());
    } else {
        record.destination_node = atom;
        record.destination_port_type = port;
        record.destination_literal_index = lit_idx;
    }
}

// The first boundary port fed by the output terminal whose path holds the
// prefix (any boundary port when the prefix is empty).
KRB_ATOM_NODE* pex_tov_first_port_load(const KRB_ATOM_OTERM* oterm, const std::string& prefix)
{
    // A missing terminal has no loads, so callers can pass a lookup result straight in. When
    // several ports match, the fanout order decides which one is followed.
    if (oterm == nullptr) return nullptr;
    for (KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::LOCAL)) {
        KRB_ATOM_NODE* node = load->get_node();
        if (node != nullptr && node->is_port() &&
            (prefix.empty() || node->get_string_hpath().find(prefix) != std::string::npos))
            return node;
    }
    return nullptr;
}

} // namespace

PEX_TOV_UTIL::PEX_TOV_UTIL(LUZ_ATOM_MOD_UTILITY* atom_mod_util)
    : m_debug(cfg_is_on("emif_tov_debug", false)), m_atom_mod_util(atom_mod_util)
{
}

// Copies the pointer and not the utility behind it, so both objects then edit the netlist through
// the same LUZ_ATOM_MOD_UTILITY.
PEX_TOV_UTIL& PEX_TOV_UTIL::operator=(const PEX_TOV_UTIL& other)
{
    m_debug = other.m_debug;
    m_atom_mod_util = other.m_atom_mod_util;
    return *this;
}

PEX_TOV_UTIL::~PEX_TOV_UTIL() = default;

// Each step down from the root tolerates a null from the step before, so a missing root, design or
// top partition ends in the same internal error.
TOV_PARTITION* PEX_TOV_UTIL::top_partition()
{
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design("") : nullptr;
    TOV_PARTITION* top = design != nullptr ? design->get_top_partition() : nullptr;
    if (top == nullptr) PEX_TOV_FAIL("top_partition");
    return top;
}

TOV_PARTITION* PEX_TOV_UTIL::partition_of_netlist(const KRB_ATOM_NETLIST* netlist)
{
    TOV_PARTITION* top = top_partition();
    // A netlist without an owning blackbox is answered here and not by the lookup below. A null
    // netlist takes this path too and yields the top partition rather than an error.
    if (pex_tov_owner(netlist) == nullptr) return top;
    TOV_PARTITION* partition = top->get_design()->get_partition_of_netlist(netlist);
    if (partition == nullptr) PEX_TOV_FAIL("partition");
    return partition;
}

// A top partition without a netlist counts as not modifiable.
bool PEX_TOV_UTIL::is_top_modifiable() const
{
    KRB_ATOM_NETLIST* netlist = top_partition()->get_netlist();
    return netlist != nullptr && netlist->is_modifiable();
}

// ---- names ----------------------------------------------------------------

void PEX_TOV_UTIL::get_emif_bp_name(TOV_PARTITION* partition, const std::string& port_type_name, unsigned lit_idx,
                                    std::string* name, std::string* prefix)
{
    if (name == nullptr) PEX_TOV_FAIL("bp_name");
    KRB_ATOM_BLACKBOX* bb = pex_tov_owner(partition != nullptr ? partition->get_netlist() : nullptr);
    if (bb == nullptr) PEX_TOV_FAIL("bb");
    if (prefix != nullptr) *prefix = PEX_TOV_EMIF_PREFIX;
    const std::string base =
        std::string(PEX_TOV_EMIF_PREFIX) + pex_tov_lower(port_type_name) + "_" + std::to_string(lit_idx) + "~";
    // Counting from 0 reuses the lowest free number, including gaps.
    for (unsigned long n = 0;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (!pex_tov_has_port(bb, candidate)) {
            *name = std::move(candidate);
            return;
        }
    }
}

// Makes the name free on the netlist's blackbox by raising the counter after the last "~". The
// search starts at the present value, so a free name keeps its number: "emif_port_abc_2~3" stays
// as it is, but becomes "emif_port_abc_2~5" when 3 and 4 are taken. The name must contain "~", and
// the netlist must have an owner.
void PEX_TOV_UTIL::update_emif_bp_name(KRB_ATOM_NETLIST* netlist, std::string& name)
{
    const std::size_t pos = name.rfind('~');
    if (pos == std::string::npos) PEX_TOV_FAIL("pos != bp_name.npos");
    KRB_ATOM_BLACKBOX* bb = pex_tov_owner(netlist);
    if (bb == nullptr) PEX_TOV_FAIL("bb");
    // With no digits after "~" the counter stays 0. Parsing ends at the first non-digit, and what
    // follows it is dropped from the new name.
    unsigned long counter = 0;
    for (std::size_t i = pos + 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        const unsigned long digit = static_cast<unsigned long>(name[i] - '0');
        // Tests before multiplying, so the limit is not passed. For "99999999999" the counter
        // reaches 999999999; the next 9 would exceed 4294967295, so the search starts from
        // 999999999.
        if (counter > (0xFFFFFFFFul - digit) / 10) break; // a counter beyond 32 bits stops growing
        counter = counter * 10 + digit;
    }
    // Excludes the "~" itself, which is put back when a candidate is built.
    const std::string base = name.substr(0, pos);
    for (;; ++counter) {
        std::string candidate = base + "~" + std::to_string(counter);
        if (!pex_tov_has_port(bb, candidate)) {
            name = std::move(candidate);
            return;
        }
    }
}

// ---- ports ----------------------------------------------------------------

void PEX_TOV_UTIL::create_port_on_blackbox(KRB_ATOM_BLACKBOX* bb, const std::string& name, PEX_IO_DIRECTION direction)
{
    if (bb == nullptr) PEX_TOV_FAIL("bb");
    KRB_ATOM_ITERM* iterm = bb->get_port_by_name(name);
    KRB_ATOM_OTERM* oterm = bb->get_oterm_port_by_name(name);
    PEX_TOV_ASSERT(iterm == nullptr && oterm == nullptr);
    PEX_TOV_TRACE("\tAdding Port %s to BB %s", name.c_str(), bb->get_string_hpath().c_str());
    if (direction == PEX_IO_DIRECTION_INPUT || direction == PEX_IO_DIRECTION_BIDIR)
        iterm = bb->create_iterm_by_type(DB_DATA_IN, static_cast<unsigned>(bb->get_num_iterms()));
    if (direction == PEX_IO_DIRECTION_OUTPUT || direction == PEX_IO_DIRECTION_BIDIR) {
        oterm = bb->create_oterm_by_type(DB_PORT_OUT, static_cast<unsigned>(bb->get_num_oterms()));
        const std::string iname = bb->get_string_hpath() + "|" + name;
        // A length of 1 or less means that at most the "|" is there, with neither a blackbox path
        // nor a port name.
        if (iname.size() <= 1) PEX_TOV_FAIL("iname");
        oterm->set_instance_name(iname);
    }
    // The side not created is still null here, so an input port registers no output terminal and
    // the reverse. Reading both back confirms that later lookups by name will find exactly these
    // terminals.
    bb->set_port_by_name(name, iterm, oterm);
    KRB_ATOM_ITERM* verify_iterm = bb->get_port_by_name(name);
    KRB_ATOM_OTERM* verify_oterm = bb->get_oterm_port_by_name(name);
    PEX_TOV_ASSERT(verify_iterm == iterm);
    PEX_TOV_ASSERT(verify_oterm == oterm);
    PEX_TOV_ASSERT(iterm == nullptr || iterm->get_node() == bb);
    PEX_TOV_ASSERT(oterm == nullptr || oterm->get_node() == bb);
}

// Creates both halves of a port: the boundary port atom in the child netlist, and the terminal of
// the same name on the blackbox outside. Returns the inner atom; the outer terminal is fetched
// from the blackbox by name. The blackbox must have a child netlist with a namespace.
KRB_ATOM_NODE* PEX_TOV_UTIL::add_new_boundary_port(KRB_ATOM_BLACKBOX* bb, const std::string& name,
                                                   PEX_IO_DIRECTION direction)
{
    KRB_ATOM_NETLIST* child = bb->get_child_netlist();
    ZAL_NAMESPACE* name_space = child != nullptr ? child->get_namespace() : nullptr;
    if (name_space == nullptr) PEX_TOV_FAIL("name_space");
    const std::string path = bb->get_string_hpath() + "|" + name;
    // The path is entered in the child's namespace before an atom is made with it, so a path that
    // yields no name is caught before there is an atom.
    if (name_space->create_instance_name_from_path(path, nullptr, false) == nullptr) PEX_TOV_FAIL("iname");
    KRB_ATOM_NODE* port = m_atom_mod_util->create_atom(KRB_ATOM_BOUNDARY_PORT_ENUM, DB_PORT_OUT, path, child);
    if (port == nullptr) PEX_TOV_FAIL("port");
    // The atom is created with DB_PORT_OUT whatever the direction; this bit is what tells input,
    // output and bidirectional ports apart.
    port->set_bit(direction == PEX_IO_DIRECTION_INPUT    ? KRB_ATOM_BITS_INPUT_PIN
                  : direction == PEX_IO_DIRECTION_OUTPUT ? KRB_ATOM_BITS_OUTPUT_PIN
                                                         : KRB_ATOM_BITS_BIDIR_PIN);
    create_port_on_blackbox(bb, name, direction);
    return port;
}

KRB_ATOM_NODE* PEX_TOV_UTIL::add_new_boundary_port_to_netlist(KRB_ATOM_NETLIST* netlist, const std::string& name,
                                                              PEX_IO_DIRECTION direction)
{
    KRB_ATOM_BLACKBOX* bb = pex_tov_owner(netlist);
    // The top netlist has no blackbox to carry the outer terminal, so a port cannot be added to it
    // this way.
    PEX_TOV_ASSERT(bb != nullptr);
    PEX_TOV_TRACE("\tAdding Boundary Port %s to Netlist %s", name.c_str(), bb->get_string_hpath().c_str());
    return add_new_boundary_port(bb, name, direction);
}

// Feeds an inner blackbox's input from a boundary port one level up. The named input terminal must
// already exist; the port's output terminal need not, as the record can name it by atom, port type
// and index.
bool PEX_TOV_UTIL::connect_to_bb_input(KRB_ATOM_BLACKBOX* bb, const std::string& name, KRB_ATOM_NODE* src_bp,
                                       DB_OUTPUT_PORT_TYPE port, std::uint16_t lit_idx)
{
    PEX_TOV_ASSERT(src_bp != nullptr && bb != nullptr);
    KRB_ATOM_ITERM* iterm = bb->get_port_by_name(name);
    PEX_TOV_ASSERT(iterm);
    LUZ_CONNECTION_RECORD record;
    pex_tov_set_source(record, src_bp->get_output_term_by_type(port, lit_idx), src_bp, port, lit_idx);
    // Since iterm is not null here, the null atom and the DB_MAX_INPUT_PORT_TYPE value are fillers
    // that are not read.
    pex_tov_set_destination(record, iterm, nullptr, DB_MAX_INPUT_PORT_TYPE, 0);
    return m_atom_mod_util->connect(record);
}

// Carries a signal the other way: from an inner blackbox's output to a boundary port one level up.
// Here it is the output terminal that must exist beforehand.
bool PEX_TOV_UTIL::connect_to_bb_output(KRB_ATOM_BLACKBOX* bb, const std::string& name, KRB_ATOM_NODE* dst_bp,
                                        DB_INPUT_PORT_TYPE port, std::uint16_t lit_idx)
{
    PEX_TOV_ASSERT(dst_bp != nullptr && bb != nullptr);
    KRB_ATOM_OTERM* oterm = bb->get_oterm_port_by_name(name);
    PEX_TOV_ASSERT(oterm);
    LUZ_CONNECTION_RECORD record;
    pex_tov_set_source(record, oterm, nullptr, DB_MAX_OUTPUT_PORT_TYPE, 0);
    pex_tov_set_destination(record, dst_bp->get_input_term_by_type(port, lit_idx), dst_bp, port, lit_idx);
    return m_atom_mod_util->connect(record);
}

// ---- drilling ---------------------------------------------------------------

PEX_TOV_CONN PEX_TOV_UTIL::drill_boundary_port_between_partitions(TOV_PARTITION* from, TOV_PARTITION* to,
                                                                  std::string& name, PEX_IO_DIRECTION direction)
{
    PEX_TOV_TRACE("DRILLING Boundary Port %s from partition %s to partition %s going %s", name.c_str(),
                  pex_tov_partition_name(from).c_str(), pex_tov_partition_name(to).c_str(),
                  direction == PEX_IO_DIRECTION_OUTPUT ? "Out" : "In");
    PEX_TOV_CONN conn;
    KRB_ATOM_NETLIST* current = from != nullptr ? from->get_netlist() : nullptr;
    KRB_ATOM_NETLIST* target = to != nullptr ? to->get_netlist() : nullptr;
    // Nothing lies between the two, so no port is made and the returned record is empty.
    if (current == target) return conn;
    KRB_ATOM_BLACKBOX* previous_bb = nullptr;
    std::string previous_name;
    bool first = true;
    do {
        // Reaching the top without meeting `to`: it does not enclose `from`.
        KRB_ATOM_BLACKBOX* child_bb = pex_tov_owner(current);
        if (child_bb == nullptr) PEX_TOV_FAIL("child_bb");
        // A name free at one level may be taken at the next, so it is checked again for each
        // blackbox. The caller's string is changed and ends up as the name of the outermost port.
        update_emif_bp_name(current, name);
        KRB_ATOM_NODE* bp = add_new_boundary_port_to_netlist(current, name, direction);
        // The innermost port has nothing below it to connect to yet; its inner side becomes the
        // caller's inner end of the chain. If the terminal is not found, the atom, port type and
        // index are returned in its place.
        if (first) {
            if (direction == PEX_IO_DIRECTION_OUTPUT) {
                conn.dst_iterm = bp->get_input_term_by_type(DB_DATA_IN, 0);
                if (conn.dst_iterm == nullptr) {
                    conn.dst_atom = bp;
                    conn.dst_port = DB_DATA_IN;
                    conn.dst_lit_idx = 0;
                }
            } else if (direction == PEX_IO_DIRECTION_INPUT) {
                conn.src_oterm = bp->get_output_term_by_type(DB_PORT_OUT, 0);
                if (conn.src_oterm == nullptr) {
                    conn.src_atom = bp;
                    conn.src_port = DB_PORT_OUT;
                    conn.src_lit_idx = 0;
                }
            }
        } else if (direction == PEX_IO_DIRECTION_OUTPUT) {
            connect_to_bb_output(previous_bb, previous_name, bp, DB_DATA_IN, 0);
        } else if (direction == PEX_IO_DIRECTION_INPUT) {
            connect_to_bb_input(previous_bb, previous_name, bp, DB_PORT_OUT, 0);
        }
        // Overwritten on each pass, so after the loop it holds the terminal of the outermost
        // blackbox, which lies in the target netlist.
        if (direction == PEX_IO_DIRECTION_OUTPUT) {
            conn.src_oterm = child_bb->get_oterm_port_by_name(name);
            PEX_TOV_ASSERT(conn.src_oterm);
        } else if (direction == PEX_IO_DIRECTION_INPUT) {
            conn.dst_iterm = child_bb->get_port_by_name(name);
            PEX_TOV_ASSERT(conn.dst_iterm);
        }
        current = child_bb->get_parent_netlist();
        previous_bb = child_bb;
        // The port name may have changed between levels, so the next pass needs the name this
        // blackbox's terminal was really given.
        previous_name = name;
        first = false;
    } while (current != target);
    return conn;
}

// ---- cross-partition terminals ------------------------------------------------

KRB_ATOM_OTERM* PEX_TOV_UTIL::create_cross_partition_oterm(KRB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE port,
                                                           std::uint16_t lit_idx, std::string& name,
                                                           TOV_PARTITION* partition)
{
    TOV_PARTITION* target = partition != nullptr ? partition : top_partition();
    KRB_ATOM_NETLIST* target_netlist = target->get_netlist();
    if (src_atom->get_parent_netlist() == target_netlist) return src_atom->get_output_term_by_type(port, lit_idx);
    KRB_ATOM_BLACKBOX* blackbox = pex_tov_owner(src_atom->get_parent_netlist());
    PEX_TOV_ASSERT(blackbox);
    std::string fresh_name, prefix;
    get_emif_bp_name(partition_of_netlist(src_atom->get_parent_netlist()), DB_OUTPUT_PORT_TYPE_STRING[port], lit_idx,
                     &fresh_name, &prefix);

    KRB_ATOM_OTERM* oterm = src_atom->get_output_term_by_type(port, lit_idx);
    // The prefix limits the search to EMIF ports; other boundary ports fed by the same output are
    // not followed.
    KRB_ATOM_NODE* found = pex_tov_first_port_load(oterm, prefix);
    if (found != nullptr) name = pex_tov_port_name(found);

    KRB_ATOM_NODE* atom = src_atom;
    KRB_ATOM_NETLIST* top_netlist = top_partition()->get_netlist();
    // Each pass moves from a port inside a blackbox to the same-named terminal outside it, then
    // looks for the next port that terminal feeds. atom and oterm then describe the furthest point
    // reached.
    while (found != nullptr && found->is_port() && atom->get_parent_netlist() != top_netlist) {
        const std::string port_name = pex_tov_port_name(found);
        KRB_ATOM_BLACKBOX* bb = pex_tov_owner(found->get_parent_netlist());
        if (bb == nullptr) PEX_TOV_FAIL("blackbox");
        atom = bb;
        oterm = bb->get_oterm_port_by_name(port_name);
        // The port exists inside but the blackbox lacks its outer terminal. It can be added only
        // if the blackbox may be modified.
        if (oterm == nullptr) {
            PEX_TOV_ASSERT(oterm || bb->is_modifiable());
            create_port_on_blackbox(bb, port_name, PEX_IO_DIRECTION_OUTPUT);
            oterm = bb->get_oterm_port_by_name(port_name);
            PEX_TOV_ASSERT(oterm);
        }
        found = pex_tov_first_port_load(oterm, prefix);
    }
    PEX_TOV_ASSERT(atom == src_atom || oterm);
    // An empty name means no existing port was found, so the walk never left the source atom. A
    // non-empty name without such a walk fails the assertion below, which is why the caller must
    // not preset it.
    if (name.empty()) {
        PEX_TOV_ASSERT(atom == src_atom);
        name = fresh_name;
    } else {
        PEX_TOV_ASSERT(atom != src_atom);
    }
    // The existing chain already ends in the target netlist, so its terminal is returned and
    // nothing is added.
    if (atom->get_parent_netlist() == target_netlist) {
        if (atom == src_atom || oterm == nullptr) PEX_TOV_FAIL("This atom must be a bb not the src, oterm must exist");
        return oterm;
    }
    // Drilling changes the name it is given, so it works on a copy and the caller keeps the
    // innermost port's name.
    std::string chain_name = name;
    PEX_TOV_CONN conn = drill_boundary_port_between_partitions(partition_of_netlist(atom->get_parent_netlist()), target,
                                                               chain_name, PEX_IO_DIRECTION_OUTPUT);
    LUZ_CONNECTION_RECORD record;
    // Without a terminal the record falls back to src_atom, which is right only if the walk has
    // not moved on to a blackbox.
    if (oterm == nullptr) PEX_TOV_ASSERT(src_atom == atom);
    pex_tov_set_source(record, oterm, src_atom, port, lit_idx);
    pex_tov_set_destination(record, conn.dst_iterm, conn.dst_atom, conn.dst_port, conn.dst_lit_idx);
    m_atom_mod_util->connect(record);
    // The outermost output made by the drill; the wiring inside is complete, and the caller
    // connects this end.
    return conn.src_oterm;
}

// Mirror of create_cross_partition_oterm for an input: it follows the drivers outward instead of
// the loads and returns an input terminal in the target partition. An input has a single source,
// so the walk needs no prefix and follows a boundary port of whatever name.
KRB_ATOM_ITERM* PEX_TOV_UTIL::create_cross_partition_iterm(KRB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE port,
                                                           std::uint16_t lit_idx, std::string& name,
                                                           TOV_PARTITION* partition)
{
    TOV_PARTITION* target = partition != nullptr ? partition : top_partition();
    KRB_ATOM_NETLIST* target_netlist = target->get_netlist();
    if (dst_atom->get_parent_netlist() == target_netlist) return dst_atom->get_input_term_by_type(port, lit_idx);
    KRB_ATOM_BLACKBOX* blackbox = pex_tov_owner(dst_atom->get_parent_netlist());
    PEX_TOV_ASSERT(blackbox != nullptr);
    std::string fresh_name;
    get_emif_bp_name(partition_of_netlist(dst_atom->get_parent_netlist()), DB_INPUT_PORT_TYPE_STRING[port], lit_idx,
                     &fresh_name, nullptr);

    KRB_ATOM_ITERM* iterm = dst_atom->get_input_term_by_type(port, lit_idx);
    KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::LOCAL) : nullptr;
    KRB_ATOM_NODE* found = nullptr;
    if (source != nullptr) {
        KRB_ATOM_NODE* bp = source->get_node();
        // An input that is already driven must be driven by a boundary port. A driver inside the
        // partition fails here, since the signal to be brought in would compete with it.
        PEX_TOV_ASSERT(bp->is_port());
        found = bp;
        name = pex_tov_port_name(bp);
    }

    KRB_ATOM_NODE* atom = dst_atom;
    KRB_ATOM_NETLIST* top_netlist = top_partition()->get_netlist();
    while (found != nullptr && found->is_port() && atom->get_parent_netlist() != top_netlist) {
        const std::string port_name = pex_tov_port_name(found);
        KRB_ATOM_BLACKBOX* bb = pex_tov_owner(found->get_parent_netlist());
        if (bb == nullptr) PEX_TOV_FAIL("blackbox != nullptr");
        atom = bb;
        iterm = bb->get_port_by_name(port_name);
        if (iterm == nullptr) {
            PEX_TOV_ASSERT(iterm || bb->is_modifiable());
            create_port_on_blackbox(bb, port_name, PEX_IO_DIRECTION_INPUT);
            iterm = bb->get_port_by_name(port_name);
            PEX_TOV_ASSERT(iterm);
        }
        KRB_ATOM_OTERM* next = iterm->get_source(KRB_TRAVERSE::LOCAL);
        // The walk ends when the outer terminal has no driver or is driven by something other than
        // a port.
        found = next != nullptr ? next->get_node() : nullptr;
    }
    PEX_TOV_ASSERT(atom == dst_atom || iterm);
    if (name.empty()) {
        PEX_TOV_ASSERT(atom == dst_atom);
        name = fresh_name;
    }
    if (atom->get_parent_netlist() == target_netlist) {
        if (atom == dst_atom || iterm == nullptr) PEX_TOV_FAIL("This atom must be a bb not the dst. iterm must exist");
        return iterm;
    }
    std::string chain_name = name;
    PEX_TOV_CONN conn = drill_boundary_port_between_partitions(partition_of_netlist(atom->get_parent_netlist()), target,
                                                               chain_name, PEX_IO_DIRECTION_INPUT);
    LUZ_CONNECTION_RECORD record;
    pex_tov_set_source(record, conn.src_oterm, conn.src_atom, conn.src_port, conn.src_lit_idx);
    if (iterm == nullptr) PEX_TOV_ASSERT(atom == dst_atom);
    // iterm is the outermost input reached by the walk, or the atom's own. dst_atom is used just
    // when there is no terminal, which the assertion above ties to the walk not having moved.
    pex_tov_set_destination(record, iterm, dst_atom, port, lit_idx);
    m_atom_mod_util->connect(record);
    return conn.dst_iterm;
}

// Brings both ends up to the top partition and joins them there. Each end gets its own ports, even
// when the two atoms share a deeper partition.
void PEX_TOV_UTIL::create_connection(PEX_ATOM_CONN& conn)
{
    PEX_TOV_TRACE("Creating EMIF TOV Connection");
    PEX_TOV_TRACE("\tsrc atom : %s", conn.src_atom != nullptr ? conn.src_atom->get_string_hpath().c_str() : "");
    PEX_TOV_TRACE("\tsrc port : %s %d", DB_OUTPUT_PORT_TYPE_STRING[conn.src_port], conn.src_lit_idx);
    PEX_TOV_TRACE("\tdst atom : %s", conn.dst_atom != nullptr ? conn.dst_atom->get_string_hpath().c_str() : "");
    PEX_TOV_TRACE("\tdst port : %s %d: ", DB_INPUT_PORT_TYPE_STRING[conn.dst_port], conn.dst_lit_idx);
    PEX_TOV_ASSERT(conn.src_atom != nullptr && conn.dst_atom != nullptr);
    // Both names start empty, as create_cross_partition_oterm requires when it finds no existing
    // chain.
    std::string src_name, dst_name;
    KRB_ATOM_OTERM* oterm = create_cross_partition_oterm(conn.src_atom, conn.src_port, conn.src_lit_idx, src_name, nullptr);
    KRB_ATOM_ITERM* iterm = create_cross_partition_iterm(conn.dst_atom, conn.dst_port, conn.dst_lit_idx, dst_name, nullptr);
    LUZ_CONNECTION_RECORD record;
    // For an atom that sits in the top netlist the returned terminal can be null; the record then
    // names the end by atom, port type and index.
    pex_tov_set_source(record, oterm, conn.src_atom, conn.src_port, conn.src_lit_idx);
    pex_tov_set_destination(record, iterm, conn.dst_atom, conn.dst_port, conn.dst_lit_idx);
    KRB_ATOM_ITERM* made = nullptr;
    m_atom_mod_util->connect(record, &made);
}

void PEX_TOV_UTIL::create_connections(std::vector<PEX_ATOM_CONN>& conns)
{
    for (const PEX_ATOM_CONN& conn : conns) {
        // create_connection takes a non-const reference, so it gets a copy and the caller's list
        // stays unchanged. Entries are handled in order, and a later one can reuse output ports
        // made for an earlier one.
        PEX_ATOM_CONN copy = conn;
        create_connection(copy);
    }
}

// ---- existing partition ports -------------------------------------------------

void PEX_TOV_UTIL::connect_atom_to_existing_iterm(KRB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE port,
                                                  std::uint16_t lit_idx, std::string& name, TOV_PARTITION* partition)
{
    KRB_ATOM_BLACKBOX* cur_blackbox = pex_tov_owner(partition != nullptr ? partition->get_netlist() : nullptr);
    PEX_TOV_ASSERT(cur_blackbox);
    KRB_ATOM_ITERM* cur_iterm = cur_blackbox->get_port_by_name(name);
    if (cur_iterm == nullptr) {
        PEX_TOV_ASSERT(cur_blackbox->is_modifiable());
        create_port_on_blackbox(cur_blackbox, name, PEX_IO_DIRECTION_INPUT);
        cur_iterm = cur_blackbox->get_port_by_name(name);
        PEX_TOV_ASSERT(cur_iterm);
    }
    KRB_ATOM_ITERM* last_iterm = nullptr;
    for (;;) {
        // Kept because cur_iterm is cleared when the chain breaks, and this is the terminal that
        // the newly drilled ports must then feed.
        last_iterm = cur_iterm;
        KRB_ATOM_BLACKBOX* next_blackbox = pex_tov_owner(cur_blackbox->get_parent_netlist());
        if (next_blackbox == nullptr) {
            cur_blackbox = nullptr; // the top level
            break;
        }
        KRB_ATOM_OTERM* source = cur_iterm->get_source(KRB_TRAVERSE::LOCAL);
        // Moves outward before the source is tested, so that on a break cur_blackbox is the one
        // whose child netlist holds last_iterm. Drilling has to start in that netlist.
        cur_blackbox = next_blackbox;
        if (source == nullptr) {
            cur_iterm = nullptr; // the chain is broken below this blackbox
            break;
        }
        KRB_ATOM_NODE* bp = source->get_node();
        PEX_TOV_ASSERT(bp && bp->is_port());
        name = pex_tov_port_name(bp);
        cur_iterm = cur_blackbox->get_port_by_name(name);
        if (cur_iterm == nullptr && cur_blackbox->is_modifiable()) {
            create_port_on_blackbox(cur_blackbox, name, PEX_IO_DIRECTION_INPUT);
            cur_iterm = cur_blackbox->get_port_by_name(name);
        }
        PEX_TOV_ASSERT(cur_iterm);
    }
    // Exactly one of the two is set: a terminal if the chain reached the top, or a blackbox if it
    // broke and must be drilled from there.
    PEX_TOV_ASSERT(!cur_iterm != !cur_blackbox);
    if (cur_iterm != nullptr) {
        if (KRB_ATOM_OTERM* source = cur_iterm->get_source(KRB_TRAVERSE::LOCAL)) {
            // An input that is tied to ground may be taken over, and that tie is removed before
            // the new source is connected. Another driver means the port is in use, which is an
            // error.
            if (!LUZ_ATOM_MOD_UTILITY::is_gnd(source->get_node())) PEX_TOV_FAIL("Expected src of EMIF Port to be ground!");
            m_atom_mod_util->disconnect(cur_iterm, nullptr);
        }
        LUZ_CONNECTION_RECORD record;
        pex_tov_set_source(record, src_atom->get_output_term_by_type(port, lit_idx), src_atom, port, lit_idx);
        pex_tov_set_destination(record, cur_iterm, nullptr, DB_MAX_INPUT_PORT_TYPE, 0);
        m_atom_mod_util->connect(record);
        return;
    }
    PEX_TOV_ASSERT(cur_blackbox->get_child_netlist()->is_modifiable());
    // If B lies in A and B's input has no source, this gives A a port and an input terminal. The
    // outside record then joins the atom to A's input, and the inside record joins A's new port to
    // B's input.
    PEX_TOV_CONN conn = drill_boundary_port_between_partitions(partition_of_netlist(cur_blackbox->get_child_netlist()),
                                                               top_partition(), name, PEX_IO_DIRECTION_INPUT);
    PEX_TOV_ASSERT(conn.dst_iterm);
    LUZ_CONNECTION_RECORD outside;
    pex_tov_set_source(outside, src_atom->get_output_term_by_type(port, lit_idx), src_atom, port, lit_idx);
    pex_tov_set_destination(outside, conn.dst_iterm, nullptr, DB_MAX_INPUT_PORT_TYPE, 0);
    m_atom_mod_util->connect(outside);
    LUZ_CONNECTION_RECORD inside;
    pex_tov_set_source(inside, conn.src_oterm, conn.src_atom, conn.src_port, conn.src_lit_idx);
    pex_tov_set_destination(inside, last_iterm, nullptr, DB_MAX_INPUT_PORT_TYPE, 0);
    m_atom_mod_util->connect(inside);
}

// Mirror of connect_atom_to_existing_iterm: a named output of a partition is brought to an atom at
// the top. It follows loads instead of sources, and nothing is disconnected, since an output can
// feed further loads.
void PEX_TOV_UTIL::connect_atom_to_existing_oterm(KRB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE port,
                                                  std::uint16_t lit_idx, std::string& name, TOV_PARTITION* partition)
{
    KRB_ATOM_BLACKBOX* cur_blackbox = pex_tov_owner(partition != nullptr ? partition->get_netlist() : nullptr);
    PEX_TOV_ASSERT(cur_blackbox);
    KRB_ATOM_OTERM* cur_oterm = cur_blackbox->get_oterm_port_by_name(name);
    if (cur_oterm == nullptr) {
        PEX_TOV_ASSERT(cur_blackbox->is_modifiable());
        create_port_on_blackbox(cur_blackbox, name, PEX_IO_DIRECTION_OUTPUT);
        cur_oterm = cur_blackbox->get_oterm_port_by_name(name);
        PEX_TOV_ASSERT(cur_oterm);
    }
    KRB_ATOM_OTERM* last_oterm = nullptr;
    for (;;) {
        last_oterm = cur_oterm;
        KRB_ATOM_BLACKBOX* next_blackbox = pex_tov_owner(cur_blackbox->get_parent_netlist());
        if (next_blackbox == nullptr) {
            cur_blackbox = nullptr;
            break;
        }
        // The empty prefix accepts a boundary port of whatever name, because the chain need not
        // have been made by this class.
        KRB_ATOM_NODE* bp = pex_tov_first_port_load(cur_oterm, std::string());
        cur_blackbox = next_blackbox;
        if (bp == nullptr) {
            cur_oterm = nullptr;
            break;
        }
        name = pex_tov_port_name(bp);
        cur_oterm = cur_blackbox->get_oterm_port_by_name(name);
        if (cur_oterm == nullptr) {
            if (!cur_blackbox->is_modifiable()) break; // broken at this level
            create_port_on_blackbox(cur_blackbox, name, PEX_IO_DIRECTION_OUTPUT);
            cur_oterm = cur_blackbox->get_oterm_port_by_name(name);
            PEX_TOV_ASSERT(cur_oterm);
        }
    }
    // As for inputs, either the terminal at the top or the blackbox to drill from is set, not
    // both.
    PEX_TOV_ASSERT(!cur_oterm != !cur_blackbox);
    if (cur_oterm != nullptr) {
        LUZ_CONNECTION_RECORD record;
        pex_tov_set_source(record, cur_oterm, nullptr, DB_MAX_OUTPUT_PORT_TYPE, 0);
        pex_tov_set_destination(record, dst_atom->get_input_term_by_type(port, lit_idx), dst_atom, port, lit_idx);
        m_atom_mod_util->connect(record);
        return;
    }
    PEX_TOV_CONN conn = drill_boundary_port_between_partitions(partition_of_netlist(cur_blackbox->get_child_netlist()),
                                                               top_partition(), name, PEX_IO_DIRECTION_OUTPUT);
    PEX_TOV_ASSERT(conn.src_oterm);
    LUZ_CONNECTION_RECORD outside;
    pex_tov_set_source(outside, conn.src_oterm, nullptr, DB_MAX_OUTPUT_PORT_TYPE, 0);
    pex_tov_set_destination(outside, dst_atom->get_input_term_by_type(port, lit_idx), dst_atom, port, lit_idx);
    m_atom_mod_util->connect(outside);
    LUZ_CONNECTION_RECORD inside;
    // last_oterm is the outermost output still connected to the partition's port; it feeds the
    // innermost port of the drilled chain, whose outer end was joined to dst_atom above.
    pex_tov_set_source(inside, last_oterm, nullptr, DB_MAX_OUTPUT_PORT_TYPE, 0);
    pex_tov_set_destination(inside, conn.dst_iterm, conn.dst_atom, conn.dst_port, conn.dst_lit_idx);
    m_atom_mod_util->connect(inside);
}

// ---- hierarchy queries --------------------------------------------------------

KRB_ATOM_ITERM* PEX_TOV_UTIL::get_hier_iterm(KRB_ATOM_ITERM* iterm)
{
    KRB_ATOM_ITERM* current = iterm;
    while (current != nullptr) {
        KRB_ATOM_OTERM* source = current->get_source(KRB_TRAVERSE::LOCAL);
        if (source == nullptr) break;
        KRB_ATOM_NODE* src = source->get_node();
        PEX_TOV_ASSERT(src);
        if (!src->is_port()) break;
        KRB_ATOM_ITERM* outer = krb_hier_get_equivalent_iterm(source);
        if (outer == nullptr) break;
        current = outer;
    }
    return current;
}

// Lists the partitions around an atom from the top inward: for an atom in B, inside A, the result
// is top, A, B. The whole vector is reversed at the end, so it must be empty on entry or earlier
// entries would be moved.
void PEX_TOV_UTIL::get_partition_hierarchy_vector(KRB_ATOM_NODE* atom, std::vector<TOV_PARTITION*>& partitions)
{
    KRB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    for (;;) {
        KRB_ATOM_BLACKBOX* bb = pex_tov_owner(netlist);
        if (bb == nullptr) {
            partitions.push_back(top_partition());
            break;
        }
        partitions.push_back(partition_of_netlist(netlist));
        netlist = bb->get_parent_netlist();
    }
    std::reverse(partitions.begin(), partitions.end());
}

TOV_PARTITION& PEX_TOV_UTIL::find_deepest_common_partition(KRB_ATOM_NODE* a, KRB_ATOM_NODE* b)
{
    std::vector<TOV_PARTITION*> first, second;
    get_partition_hierarchy_vector(a, first);
    get_partition_hierarchy_vector(b, second);
    TOV_PARTITION* deepest_common_partition = nullptr;
    // Both lists start at the top partition, so at least one entry matches. With top, A, B and
    // top, A, C the loop stops at index 2 and leaves A as the result.
    for (std::size_t i = 0; i < first.size() && i < second.size() && first[i] == second[i]; ++i)
        deepest_common_partition = first[i];
    PEX_TOV_ASSERT(deepest_common_partition);
    return *deepest_common_partition;
}

#undef PEX_TOV_ASSERT
#undef PEX_TOV_FAIL
#undef PEX_TOV_TRACE
