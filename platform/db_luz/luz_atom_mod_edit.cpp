// The edit operations of the atom-modification utility.
#include "db_luz/luz_atom_mod.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_kip/kip_translator.h"
#include "koj_lof/lof_interface.h"

#include <vector>

// Last step shared by both create_atom forms. The report comes after naming, output and netlist
// entry, so the callback sees a complete atom. An oport of DB_MAX_OUTPUT_PORT_TYPE gives an atom
// with no output terminal.
KRB_ATOM_NODE* LUZ_ATOM_MOD_UTILITY::adopt_new_atom(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE oport,
                                                    const std::string& name, KRB_ATOM_NETLIST* netlist)
{
    atom->set_instance_name(name);
    if (oport < DB_MAX_OUTPUT_PORT_TYPE) atom->create_oterm_by_type(oport)->set_instance_name(name);
    netlist->add_node(atom, true);
    ++m_num_created;
    notify_atom_created(atom);
    return atom;
}

// A modify report concerns the atom as a whole, so it names no second atom and carries the maximum
// symbol that stands for no port.
void LUZ_ATOM_MOD_UTILITY::notify_modified(KRB_ATOM_NODE* atom)
{
    notify(atom, nullptr, LUZ_ATOM_MOD_MODIFY, KIP_TRANSLATOR::get_max_oport_symbol());
}

KRB_ATOM_NODE* LUZ_ATOM_MOD_UTILITY::create_atom(int atom_type, DB_OUTPUT_PORT_TYPE oport, const std::string& name,
                                                 KRB_ATOM_NETLIST* netlist)
{
    // Tested before the factory runs, so a refused call leaves no half-made atom to free.
    if (netlist == nullptr || name.empty()) return nullptr;
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(atom_type, false);
    if (atom == nullptr) return nullptr;
    return adopt_new_atom(atom, oport, name, netlist);
}

KRB_ATOM_NODE* LUZ_ATOM_MOD_UTILITY::create_atom(int basic_type, BLIX oport_symbol, const std::string& name,
                                                 KRB_ATOM_NETLIST* netlist)
{
    // The lookup below goes by the symbol's text alone, so the namespace must be checked first: a
    // symbol from another namespace could carry the same text.
    if (oport_symbol.is_null() || oport_symbol.get_namespace() != BLIX::get_namespace("DB_OUTPUT_PORT_TYPE"))
        return nullptr;
    std::optional<DB_OUTPUT_PORT_TYPE> oport = krb_output_port_type_by_symbol_name(oport_symbol.cname());
    if (!oport) return nullptr;
    // The first entry wins when several types share the basic type, so the order of the list
    // decides which type is made.
    for (const KRB_ATOM_TYPE_INFO* info : krb_get_all_atom_type_infos())
        if (info->basic_type == basic_type) return create_atom(info->type, *oport, name, netlist);
    return nullptr;
}

KRB_ATOM_NODE* LUZ_ATOM_MOD_UTILITY::create_atom_from_node(int atom_type, DB_OUTPUT_PORT_TYPE oport,
                                                           KRB_ATOM_NODE* reference, const char* role)
{
    if (reference == nullptr || reference->get_parent_netlist() == nullptr || role == nullptr || *role == '\0')
        return nullptr;
    KRB_ATOM_NETLIST* netlist = reference->get_parent_netlist();
    const std::string base = reference->get_string_hpath() + "~" + role;
    std::string name = base;
    // The bare name counts as the first, so numbering starts at 2. For a reference "u1" and role
    // "buf" with "u1~buf" and "u1~buf~2" taken, n reaches 3 and the atom becomes "u1~buf~3".
    for (int n = 2; netlist->get_atom(name) != nullptr; ++n) name = base + "~" + std::to_string(n);
    return create_atom(atom_type, oport, name, netlist);
}

// The order matters: the delete report goes out while the connections still stand, so the callback
// can read them, and the neighbours are told only once the atom is gone and their terminals no
// longer refer to it.
void LUZ_ATOM_MOD_UTILITY::delete_atom(KRB_ATOM_NODE* node, int)
{
    if (node == nullptr) return;
    notify(node, nullptr, LUZ_ATOM_MOD_DELETE, KIP_TRANSLATOR::get_max_oport_symbol());
    const std::vector<KRB_ATOM_NODE*> neighbours = disconnect_all(node);
    free_atom(node);
    // An atom that feeds itself is in its own list and must be skipped, as it is already freed. A
    // neighbour joined by two connections is listed twice and so told twice.
    for (KRB_ATOM_NODE* n : neighbours)
        if (n != node) notify_modified(n);
}

// Collects the neighbours in a first pass and cuts the connections in a second, because a cut
// terminal can no longer say which atom was at its other end. The caller does the reporting.
std::vector<KRB_ATOM_NODE*> LUZ_ATOM_MOD_UTILITY::disconnect_all(KRB_ATOM_NODE* node)
{
    // Loads and drivers hear of the change before the atom goes.
    std::vector<KRB_ATOM_NODE*> neighbours;
    for (KRB_ATOM_ITERM* iterm : node->iterms())
        if (KRB_ATOM_OTERM* source = iterm->get_source()) neighbours.push_back(source->get_node());
    for (KRB_ATOM_OTERM* oterm : node->oterms())
        for (KRB_ATOM_ITERM* load : oterm->fanout()) neighbours.push_back(load->get_node());
    for (KRB_ATOM_ITERM* iterm : node->iterms()) iterm->disconnect_from_source();
    // Each disconnect takes the load off the fanout list, so the loop keeps taking the first until
    // none is left instead of walking a list that shrinks under it. Loads on the atom itself went
    // with the inputs above.
    for (KRB_ATOM_OTERM* oterm : node->oterms())
        while (KRB_ATOM_ITERM* load = oterm->get_first_fanout()) load->disconnect_from_source();
    return neighbours;
}

// Expects a non-null atom that disconnect_all has already cut loose. The attributes are cleared
// and the netlist entry removed while the pointer is still valid; the memory goes last.
void LUZ_ATOM_MOD_UTILITY::free_atom(KRB_ATOM_NODE* node)
{
    if (LOF_INTERFACE* lof = lof_current_interface()) lof->clear_data(node);
    KRB_ATOM_NETLIST* netlist = node->get_parent_netlist();
    if (netlist != nullptr) netlist->delete_node(node);
    delete node;
    ++m_num_deleted;
}

bool LUZ_ATOM_MOD_UTILITY::disconnect(KRB_ATOM_ITERM* iterm, LUZ_CONNECTION_RECORD* record)
{
    if (iterm == nullptr) return false;
    // Read up front, because after the cut the terminal can't name its source, whose atom must
    // still be reported.
    KRB_ATOM_OTERM* source = iterm->get_source();
    // Filled before the cut, with leftovers of an earlier use reset first. Handing the record back
    // to connect restores the connection while both terminals still exist, since connect prefers
    // the terminals to the port fields.
    if (record != nullptr) {
        *record = LUZ_CONNECTION_RECORD();
        if (source != nullptr) {
            record->source_node = source->get_node();
            record->source_port_type = source->get_port_type();
            record->source_literal_index = static_cast<std::uint16_t>(source->get_literal_index());
            record->source_oterm = source;
        }
        record->destination_node = iterm->get_node();
        record->destination_port_usage = iterm->get_any_usage_as();
        record->destination_port_type = iterm->get_port_type();
        record->destination_literal_index = static_cast<std::uint16_t>(iterm->get_literal_index());
        record->destination_iterm = iterm;
    }
    // An input that had no source counts as disconnected: the call succeeds without a report, and
    // the record shows only the destination side.
    if (source == nullptr) return true;
    iterm->disconnect_from_source();
    notify_modified(iterm->get_node());
    notify_modified(source->get_node());
    return true;
}

// Every refusal comes before the first terminal is made, so a false return leaves both atoms as
// they were. The reports are sent after the new connection stands, to the old source's atom first,
// then the input's and the new source's.
bool LUZ_ATOM_MOD_UTILITY::connect(const LUZ_CONNECTION_RECORD& record, KRB_ATOM_ITERM** slot)
{
    if (slot != nullptr) *slot = nullptr;
    KRB_ATOM_OTERM* source = record.source_oterm;
    if (source == nullptr && (record.source_node == nullptr || record.source_port_type >= DB_MAX_OUTPUT_PORT_TYPE))
        return false;
    KRB_ATOM_ITERM* iterm = record.destination_iterm;
    if (iterm == nullptr) {
        if (record.destination_node == nullptr) return false;
        // The port type picks the terminal; the usage stands in for it only when the type is
        // unset.
        DB_INPUT_PORT_TYPE port = record.destination_port_type < DB_MAX_INPUT_PORT_TYPE ? record.destination_port_type
                                                                                         : record.destination_port_usage;
        if (port >= DB_MAX_INPUT_PORT_TYPE) return false;
        iterm = record.destination_node->get_input_term_by_type(port, record.destination_literal_index);
        if (iterm == nullptr) {
            iterm = record.destination_node->create_iterm_by_type(port, record.destination_literal_index);
            // The usage is written only on a terminal made here, and only when it differs from the
            // port; a terminal found on the node keeps its own.
            if (record.destination_port_usage < DB_MAX_INPUT_PORT_TYPE && record.destination_port_usage != port)
                iterm->set_usage_as(record.destination_port_usage);
        }
    }
    // Done only now that the destination is settled, so a refused connection never leaves a stray
    // output on the source atom.
    if (source == nullptr)
        source = record.source_node->create_oterm_by_type(record.source_port_type, record.source_literal_index);
    // An input already on this source is left alone and nothing is reported, yet the call succeeds
    // and fills the slot.
    if (iterm->get_source() != source) {
        KRB_ATOM_OTERM* old = iterm->get_source();
        if (old != nullptr) iterm->disconnect_from_source();
        // An input has either a driver or a constant tie, so the tie must go before the new source
        // takes it.
        iterm->clear_tie();
        source->insert_fanout(iterm);
        if (old != nullptr) notify_modified(old->get_node());
        notify_modified(iterm->get_node());
        notify_modified(source->get_node());
    }
    if (slot != nullptr) *slot = iterm;
    return true;
}

// Goes through connect with both terminals given, so the old source is dropped and the atoms are
// reported in the same way as for any other connection.
bool LUZ_ATOM_MOD_UTILITY::change_source(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* source, int)
{
    if (iterm == nullptr || source == nullptr) return false;
    LUZ_CONNECTION_RECORD record;
    record.source_oterm = source;
    record.destination_iterm = iterm;
    return connect(record);
}

bool LUZ_ATOM_MOD_UTILITY::connect_ports(KRB_ATOM_NODE* source, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* destination,
                                         DB_INPUT_PORT_TYPE iport)
{
    return connect_ports(source, oport, 0, destination, iport, 0);
}

bool LUZ_ATOM_MOD_UTILITY::connect_ports(KRB_ATOM_NODE* source, DB_OUTPUT_PORT_TYPE oport, unsigned source_literal,
                                         KRB_ATOM_NODE* destination, DB_INPUT_PORT_TYPE iport,
                                         unsigned destination_literal)
{
    // The record holds the indices in 16 bits. Without this test 0x10000 would be cut to 0 and the
    // wrong terminal would be connected.
    if (source_literal > 0xFFFF || destination_literal > 0xFFFF) return false;
    // Only ports the atoms' kinds have (or terminals they already carry).
    if (source == nullptr || destination == nullptr || oport >= DB_MAX_OUTPUT_PORT_TYPE ||
        iport >= DB_MAX_INPUT_PORT_TYPE || !source->implements(oport) || !destination->implements(iport))
        return false;
    LUZ_CONNECTION_RECORD record;
    record.source_node = source;
    record.source_port_type = oport;
    record.source_literal_index = static_cast<std::uint16_t>(source_literal);
    record.destination_node = destination;
    record.destination_port_type = iport;
    record.destination_literal_index = static_cast<std::uint16_t>(destination_literal);
    return connect(record);
}

KRB_ATOM_OTERM* LUZ_ATOM_MOD_UTILITY::create_output_terminal(KRB_ATOM_OTERM** slot, KRB_ATOM_NODE* node,
                                                             DB_OUTPUT_PORT_TYPE oport, unsigned literal,
                                                             const char* name)
{
    if (slot != nullptr) *slot = nullptr;
    if (node == nullptr || oport >= DB_MAX_OUTPUT_PORT_TYPE || literal > 0xFFFF ||
        node->get_output_term_by_type(oport, literal) != nullptr)
        return nullptr;
    KRB_ATOM_OTERM* oterm = node->create_oterm_by_type(oport, literal);
    // Without a name the terminal stays unnamed: the node's own output
    // already bears the node's name.
    if (name != nullptr && *name != '\0') oterm->set_instance_name(std::string(name));
    notify_modified(node);
    if (slot != nullptr) *slot = oterm;
    return oterm;
}

bool LUZ_ATOM_MOD_UTILITY::move_input_terminal(KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, unsigned literal,
                                               KRB_ATOM_NODE* target, DB_INPUT_PORT_TYPE target_port,
                                               unsigned target_literal)
{
    if (node == nullptr || target == nullptr || target_port >= DB_MAX_INPUT_PORT_TYPE) return false;
    KRB_ATOM_ITERM* iterm = node->get_input_term_by_type(port, literal);
    if (iterm == nullptr) return false;
    KRB_ATOM_OTERM* source = iterm->get_source();
    // The whole state is copied out now because the terminal is deleted before the target's one is
    // filled in.
    const bool vcc = iterm->is_vcc(), gnd = iterm->is_gnd(), inverted = iterm->is_inverted(), used = iterm->is_used();
    if (source != nullptr) iterm->disconnect_from_source();
    node->remove_iterm(iterm);
    delete iterm;
    // Looked up after the old terminal is gone, so a move onto the very same port and index of the
    // same atom finds nothing there and makes a new terminal instead of using the deleted one.
    KRB_ATOM_ITERM* moved = target->get_input_term_by_type(target_port, target_literal);
    if (moved != nullptr && moved->get_source() != nullptr) moved->disconnect_from_source();
    if (moved == nullptr) moved = target->create_iterm_by_type(target_port, target_literal);
    moved->clear_tie();
    // At most one of the three applies, and a driver comes before a tie. An input with neither
    // arrives unconnected, but still carries its inversion and used mark.
    if (source != nullptr) source->insert_fanout(moved);
    else if (vcc) moved->set_vcc();
    else if (gnd) moved->set_gnd();
    if (inverted) moved->set_invert();
    moved->set_used(used);
    notify_modified(node);
    notify_modified(target);
    if (source != nullptr) notify_modified(source->get_node());
    return true;
}

bool LUZ_ATOM_MOD_UTILITY::move_fanouts_to_port(KRB_ATOM_NODE* node, DB_OUTPUT_PORT_TYPE oport, KRB_ATOM_NODE* target,
                                                DB_OUTPUT_PORT_TYPE target_oport, unsigned literal)
{
    if (node == nullptr || target == nullptr || target_oport >= DB_MAX_OUTPUT_PORT_TYPE) return false;
    KRB_ATOM_OTERM* from = node->get_output_term_by_type(oport, literal);
    // Tested before the target's output is made, so a failed call adds no terminal to the target.
    if (from == nullptr) return false;
    return move_fanouts(from, target->create_oterm_by_type(target_oport, literal), 0);
}

bool LUZ_ATOM_MOD_UTILITY::move_fanouts(KRB_ATOM_OTERM* from, KRB_ATOM_OTERM* to, int)
{
    if (from == nullptr || to == nullptr) return false;
    if (from == to) return true;
    // The loads' atoms are noted before adopt_fanouts empties the old output. An atom with two
    // moved inputs is in the list twice and gets two reports.
    std::vector<KRB_ATOM_NODE*> loads;
    for (KRB_ATOM_ITERM* load : from->fanout()) loads.push_back(load->get_node());
    to->adopt_fanouts(from);
    notify_modified(from->get_node());
    notify_modified(to->get_node());
    for (KRB_ATOM_NODE* load : loads) notify_modified(load);
    return true;
}

bool LUZ_ATOM_MOD_UTILITY::set_lut_mask(KRB_ATOM_NODE* cell, std::uint64_t mask, int num_inputs)
{
    // Kind and input count are both settled before a mask object is built, so a refusal neither
    // changes the cell nor sends a report.
    if (cell == nullptr || (!cell->is_lcell() && !cell->is_lcell_comb()) || num_inputs < 1 || num_inputs > KRB_LUTMASK::MAX_INPUTS) return false;
    cell->set_sum_lutmask(KRB_LUTMASK(num_inputs, mask), false);
    notify_modified(cell);
    return true;
}

// The ground mask is made for the cell's own input count, so a 4-input cell is compared with the
// 4-input mask. A cell whose mask has no inputs is not taken for ground.
bool LUZ_ATOM_MOD_UTILITY::is_gnd(const KRB_ATOM_NODE* node)
{
    return node != nullptr && node->is_lcell_comb() && node->get_lutmask().get_num_inputs() > 0 &&
           node->get_lutmask() == KRB_LUTMASK::get_gnd_mask(node->get_lutmask().get_num_inputs());
}

bool LUZ_ATOM_MOD_UTILITY::set_int_attribute(KRB_ATOM_NODE* atom, int attribute, int value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (atom == nullptr || lof == nullptr || attribute < 0) return false;
    // Number 15 takes a detour: it is stored as an enumerated value under LOF_ENUM_IO_STANDARD,
    // while 14, for example, goes to the integer data under its own number.
    const bool ok = attribute == INT_ATTRIBUTE_IO_STANDARD
                        ? lof->set_enum_data(atom, LOF_ENUM_IO_STANDARD, value)
                        : lof->set_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(attribute), value);
    // Only a value the interface accepted counts as a change worth reporting.
    if (ok) notify_modified(atom);
    return ok;
}

// The number is the interface's own and is passed on as it is, so 15 has no special meaning here,
// unlike in set_int_attribute.
bool LUZ_ATOM_MOD_UTILITY::set_enum_attribute(KRB_ATOM_NODE* atom, int attribute, int value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (atom == nullptr || lof == nullptr || attribute < 0) return false;
    const bool ok = lof->set_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), value);
    if (ok) notify_modified(atom);
    return ok;
}

bool LUZ_ATOM_MOD_UTILITY::set_bool_attribute(KRB_ATOM_NODE* atom, int attribute, bool value)
{
    LOF_INTERFACE* lof = lof_current_interface();
    // Only negative numbers are refused here; whether a larger one names an attribute is left to
    // the interface, whose answer is returned.
    if (atom == nullptr || lof == nullptr || attribute < 0) return false;
    const bool ok = lof->set_bool_data(atom, static_cast<LOF_BOOL_DATA_ENUM>(attribute), value);
    if (ok) notify_modified(atom);
    return ok;
}
