/*
 * Stores an atom netlist in a segment and rebuilds it, including the netlists nested below
 * blackboxes. Each netlist record holds a name, then its atoms with their terminals, then the
 * connections as pairs of atom position and input ordinal. Connections come last because a sink
 * may be an atom that comes later in the list. Writer and reader must stream the same values in
 * the same order, since positions and ordinals have meaning only through that order. Reading
 * checks the stored values it relies on and throws at the first bad one, while local owners still
 * hold the atoms read so far.
 */
#include "db_kuf/kuf_yem_item.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Ids above this can't come from a real compile; refusing them keeps the
// per-atom tables of the reader's callers small.
constexpr std::int32_t MAX_ATOM_ID = 1 << 28;
// Netlists below blackboxes are read recursively: a stored hierarchy
// deeper than this is refused.
constexpr int MAX_NETLIST_DEPTH = 64;

[[noreturn]] void refuse(const std::string& what) { throw YEM_DATABASE_EXCEPTION(what); }

// Throws when the condition fails, so code after a call can rely on it, for instance when it casts
// a stored integer to an enum or uses it as an index.
void check(bool ok, const std::string& what)
{
    if (!ok) refuse("Damaged atom netlist: " + what);
}

// Serves both directions: writing fills the list from the terminal, while reading leaves the
// terminal alone and takes the size from what open_collection returns. max_type is exclusive, so
// with a limit of 10 the values 0 to 9 pass.
void stream_usages(YEM_SEGMENT& s, const KRB_ATOM_TERM* term, std::vector<std::int32_t>& usages, int max_type)
{
    if (!s.is_reading()) usages.assign(term->begin_usage(), term->end_usage());
    const std::uint32_t count = s.open_collection(static_cast<std::uint32_t>(usages.size()));
    usages.resize(count);
    for (auto& usage : usages) {
        s.stream(usage);
        check(usage >= 0 && usage < max_type, "a usage that is no port type");
    }
    s.close_collection();
}

// When reading, the streamed values replace those taken from the mask. The range check comes
// before set_value because a six-input table has 2^6 = 64 entries, exactly what the 64-bit value
// can hold.
void stream_lutmask(YEM_SEGMENT& s, KRB_LUTMASK& mask)
{
    std::int32_t inputs = mask.get_num_inputs();
    std::uint64_t value = mask.get_value();
    s.stream(inputs);
    s.stream(value);
    check(inputs >= 0 && inputs <= 6, "a LUT mask with more than six inputs");
    mask.set_value(inputs, value);
}

// Lists the accepted values one by one instead of testing a range, so a new enum value is refused
// on reading until it is added here.
bool valid_global(std::int32_t type)
{
    switch (type) {
    case KRB_ATOM_ITERM_GLOBAL_TYPE_NONE:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_GLOBAL:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_RCLK:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_STITCHED_FCLK:
    case KRB_ATOM_ITERM_GLOBAL_TYPE_PCLK: return true;
    default: return false;
    }
}

// The scalar fields of an atom, streamed the same way both ways.
struct ATOM_FIELDS {
    std::int32_t type = 0, id = 0, mode = 0, element = 0, eplace_x = -1, eplace_y = -1;
    std::string name;
    std::uint32_t flags = 0, location = 0;
    std::uint64_t bits = 0;
    float x = -1.0f, y = -1.0f;
    bool modifiable = true;

    // The order of these calls is the stored layout. Moving, adding or removing one changes what
    // existing records mean, even though both directions would still agree with each other.
    void stream(YEM_SEGMENT& s)
    {
        s.stream(type);
        s.stream(id);
        kuf_stream_name(s, name);
        s.stream(mode);
        s.stream(flags);
        s.stream(bits);
        s.stream(location);
        s.stream(element);
        s.stream(x);
        s.stream(y);
        s.stream(eplace_x);
        s.stream(eplace_y);
        s.stream(modifiable);
    }
};

// The slot an input terminal takes back: its port's ordered slot when it
// sits there, else -1 (appended after the ordered slots).
std::int32_t ordered_slot_of(const KRB_ATOM_NODE* node, const KRB_ATOM_ITERM* iterm)
{
    // Only the terminal with literal index 0 can hold a slot. If a port maps to slot 2 of 4, its
    // terminal with index 0 gives 2 when the node returns that same terminal, and its terminal
    // with index 1 gives -1.
    const int slot = node->get_input_port_number(iterm->get_port_type());
    if (slot >= node->get_ordered_input_count() || iterm->get_literal_index() != 0) return -1;
    return node->get_input_term_by_type(iterm->get_port_type(), 0) == iterm ? slot : -1;
}

void write_netlist(YEM_SEGMENT& s, KRB_ATOM_NETLIST* netlist, int depth);
KRB_ATOM_NETLIST* read_netlist(YEM_SEGMENT& s, std::unordered_set<std::int32_t>& ids, int depth);

// An atom's record: its fields, terminals and blackbox ports, then the
// blackbox's child netlist, when it has one, as a netlist record of its own
// (its boundary ports are atoms of it).
void write_atom(YEM_SEGMENT& s, KRB_ATOM_NODE* node, int depth)
{
    // Fields go first because the reader needs the type to create the node before it can attach
    // terminals to it.
    ATOM_FIELDS fields;
    fields.type = node->get_atom_type();
    fields.id = node->get_id();
    fields.name = node->get_string_hpath();
    fields.mode = node->get_mode();
    fields.flags = node->get_flags();
    // Bits are tested only where the atom type has them, then packed by position: bits 0 and 5
    // give 1 + 32 = 33.
    for (int b = 0; b < 64; ++b)
        if (node->bit_is_legal(b) && node->test_bit(b)) fields.bits |= 1ull << b;
    fields.location = node->get_location_index();
    fields.element = node->get_location_element();
    fields.x = node->get_location_x();
    fields.y = node->get_location_y();
    std::tie(fields.eplace_x, fields.eplace_y) = node->get_eplace_location();
    fields.modifiable = node->is_modifiable();
    fields.stream(s);
    // The flag decides whether LUT masks follow in the record, and the reader compares it with the
    // node it has created.
    bool lcell = node->is_lcell();
    s.stream(lcell);
    if (lcell) {
        KRB_LUTMASK sum = node->get_lutmask(), carry = node->get_carry_lutmask();
        bool from_user = node->is_sum_lutmask_from_user();
        stream_lutmask(s, sum);
        stream_lutmask(s, carry);
        s.stream(from_user);
    }

    // The order of this list gives each input its ordinal, which the blackbox ports below and the
    // connections in write_netlist refer to. The reader collects its terminals in the same order.
    std::vector<KRB_ATOM_ITERM*> iterms(node->iterms().begin(), node->iterms().end());
    s.open_collection(static_cast<std::uint32_t>(iterms.size()));
    for (KRB_ATOM_ITERM* iterm : iterms) {
        std::int32_t slot = ordered_slot_of(node, iterm);
        std::int32_t port = iterm->get_port_type();
        std::uint32_t index = iterm->get_literal_index();
        std::uint32_t term_flags = iterm->get_flags();
        std::int32_t global = iterm->get_global();
        // Looks through chains 0 to 127 and stops at the first one the terminal is connected to;
        // -1 stands for none.
        std::int32_t chain = -1;
        for (int c = 0; c < 128 && chain < 0; ++c)
            if (iterm->is_connected_to_delay_chain(c)) chain = c;
        std::int32_t chain_index = iterm->get_delay_chain_index();
        std::vector<std::int32_t> usages;
        s.stream(slot);
        s.stream(port);
        s.stream(index);
        stream_usages(s, iterm, usages, DB_MAX_INPUT_PORT_TYPE);
        s.stream(term_flags);
        s.stream(global);
        s.stream(chain);
        s.stream(chain_index);
    }
    s.close_collection();

    // Outputs carry no slot. Their order still matters, because the connection lists are written
    // output by output.
    std::vector<KRB_ATOM_OTERM*> oterms(node->oterms().begin(), node->oterms().end());
    s.open_collection(static_cast<std::uint32_t>(oterms.size()));
    for (KRB_ATOM_OTERM* oterm : oterms) {
        std::int32_t port = oterm->get_port_type();
        std::uint32_t index = oterm->get_literal_index();
        std::uint32_t term_flags = oterm->get_flags();
        std::string term_name = oterm->get_string_hpath();
        std::vector<std::int32_t> usages;
        s.stream(port);
        s.stream(index);
        stream_usages(s, oterm, usages, DB_MAX_OUTPUT_PORT_TYPE);
        s.stream(term_flags);
        kuf_stream_name(s, term_name);
    }
    s.close_collection();

    const KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox();
    // An atom that is no blackbox writes zero ports and no child, so every atom record has the
    // same layout up to this point and the reader needs no separate case.
    const std::uint32_t ports = box != nullptr ? static_cast<std::uint32_t>(box->get_num_ports()) : 0;
    s.open_collection(ports);
    for (std::uint32_t p = 0; p < ports; ++p) {
        std::string port_name = box->get_port_by_index(static_cast<int>(p));
        const KRB_ATOM_ITERM* iterm = box->get_port_by_name(port_name);
        const KRB_ATOM_OTERM* oterm = box->get_oterm_port_by_name(port_name);
        // Terminals are stored as positions in the lists above, since pointers mean nothing after
        // reading. A port bound only to the first input is stored as 0 and -1.
        std::int32_t iterm_at = iterm ? static_cast<std::int32_t>(std::find(iterms.begin(), iterms.end(), iterm) - iterms.begin()) : -1;
        std::int32_t oterm_at = oterm ? static_cast<std::int32_t>(std::find(oterms.begin(), oterms.end(), oterm) - oterms.begin()) : -1;
        kuf_stream_name(s, port_name);
        s.stream(iterm_at);
        s.stream(oterm_at);
    }
    s.close_collection();
    KRB_ATOM_NETLIST* child = box != nullptr ? box->get_child_netlist() : nullptr;
    bool has_child = child != nullptr;
    s.stream(has_child);
    if (has_child) {
        // The reader applies the same limit, so a hierarchy it would refuse is not written. The
        // top netlist has depth 0, an atom at depth 63 may still have a child, and one at depth 64
        // may not.
        if (depth >= MAX_NETLIST_DEPTH)
            refuse("Netlists nested more than " + std::to_string(MAX_NETLIST_DEPTH) + " deep can't be stored: atom " +
                   node->get_string_hpath());
        write_netlist(s, child, depth + 1);
    }
}

// One atom read back, owned until the netlist takes it.
struct READ_ATOM {
    // The node is owned here, while the terminal pointers below are plain references into it.
    // Their index in the vectors is the ordinal used by ports and connections.
    std::unique_ptr<KRB_ATOM_NODE> node;
    std::vector<KRB_ATOM_ITERM*> iterms;
    std::vector<KRB_ATOM_OTERM*> oterms;
};

// Reads the part that input and output terminals share; the compile-time branch picks the enum
// type that fits. The first usage is set and the others are added to it, so their order must be
// kept. An empty list leaves the usages the terminal was created with.
template <typename TERM>
void read_term_common(YEM_SEGMENT& s, TERM* term, std::uint32_t index, int max_type)
{
    std::vector<std::int32_t> usages;
    stream_usages(s, term, usages, max_type);
    check(index <= 0xFFFF, "a literal index out of range");
    term->set_literal_index(index);
    if (!usages.empty()) {
        if constexpr (std::is_same_v<TERM, KRB_ATOM_ITERM>) {
            term->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(usages[0]));
            for (std::size_t u = 1; u < usages.size(); ++u) term->add_usage_as(static_cast<DB_INPUT_PORT_TYPE>(usages[u]));
        } else {
            term->set_usage_as(static_cast<DB_OUTPUT_PORT_TYPE>(usages[0]));
            for (std::size_t u = 1; u < usages.size(); ++u) term->add_usage_as(static_cast<DB_OUTPUT_PORT_TYPE>(usages[u]));
        }
    }
}

READ_ATOM read_atom(YEM_SEGMENT& s, std::unordered_set<std::int32_t>& ids, int depth)
{
    // Type and id are checked before a node is made. The set of ids is shared with the nested
    // reads, so an id used in a parent netlist is refused in a child as well.
    ATOM_FIELDS f;
    f.stream(s);
    check(krb_get_atom_type_info(f.type) != nullptr, "an unknown atom type " + std::to_string(f.type));
    check(f.id >= 0 && f.id < MAX_ATOM_ID, "an atom id out of range");
    check(ids.insert(f.id).second, "atom id " + std::to_string(f.id) + " twice");
    READ_ATOM atom;
    atom.node.reset(KRB_ATOM_FACTORY::create_node(f.type, false));
    check(atom.node != nullptr, "an atom type that can't be stored");
    KRB_ATOM_NODE* node = atom.node.get();
    node->set_id(f.id);
    bool lcell = false;
    s.stream(lcell);
    // The node's own type has the last word: a flag that disagrees with it is refused before any
    // mask is read or set.
    check(lcell == node->is_lcell(), "LUT masks on an atom that is no logic cell");
    if (!f.name.empty()) node->set_instance_name(f.name);
    node->set_mode(f.mode);
    node->set_flags(f.flags);
    for (int b = 0; b < 64; ++b) {
        // Bits that are zero are skipped, so only a set bit must be legal for the atom type.
        if (((f.bits >> b) & 1u) == 0) continue;
        check(node->bit_is_legal(b), "an atom bit its type does not have");
        node->set_bit(b);
    }
    node->set_location(f.element, f.location);
    node->set_location_x(f.x);
    node->set_location_y(f.y);
    node->set_eplace_location(f.eplace_x, f.eplace_y);
    node->set_modifiable(f.modifiable);
    if (lcell) {
        KRB_LUTMASK sum, carry;
        bool from_user = false;
        stream_lutmask(s, sum);
        stream_lutmask(s, carry);
        s.stream(from_user);
        node->set_sum_lutmask(sum, from_user);
        node->set_carry_lutmask(carry, false);
    }

    // The size passed in has no meaning when reading; the number of terminals is the return value.
    const std::uint32_t num_iterms = s.open_collection(0);
    std::unordered_set<std::int32_t> filled_slots;
    for (std::uint32_t i = 0; i < num_iterms; ++i) {
        std::int32_t slot = -1, port = 0, global = 0, chain = -1, chain_index = 0;
        std::uint32_t index = 0, term_flags = 0;
        s.stream(slot);
        s.stream(port);
        check(port >= 0 && port < DB_MAX_INPUT_PORT_TYPE, "an input port type out of range");
        s.stream(index);
        // Checked before the terminal is made, so that a refusal leaves no
        // terminal outside the atom.
        check(slot >= -1 && slot < node->get_ordered_input_count(), "an input slot out of range");
        if (slot >= 0) {
            // A slot must belong to the terminal's own port type and may be filled once. Without
            // the second test a later terminal could take the place of an earlier one.
            check(node->get_input_port_number(static_cast<DB_INPUT_PORT_TYPE>(port)) == slot,
                  "an input terminal in the slot of another port");
            check(filled_slots.insert(slot).second, "two terminals in one input slot");
        }
        KRB_ATOM_ITERM* iterm = node->create_input_term(static_cast<DB_INPUT_PORT_TYPE>(port));
        // A new terminal is attached to the node at once, before the remaining checks, so that a
        // later throw finds it already inside the atom.
        if (slot >= 0) {
            node->set_ordered_input_term(slot, iterm);
        } else {
            node->insert_unordered_fanin_term(iterm);
        }
        read_term_common(s, iterm, index, DB_MAX_INPUT_PORT_TYPE);
        s.stream(term_flags);
        s.stream(global);
        s.stream(chain);
        s.stream(chain_index);
        check(valid_global(global), "an unknown global type");
        // Chains run from 0 to 127, matching the writer's search, with -1 for none. The index must
        // fit a signed 16-bit range.
        check(chain >= -1 && chain < 128 && chain_index >= -32768 && chain_index <= 32767,
              "a delay chain out of range");
        iterm->set_flag_bits(term_flags);
        if (global != KRB_ATOM_ITERM_GLOBAL_TYPE_NONE) iterm->set_global(static_cast<KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM>(global));
        if (chain >= 0) iterm->set_connected_to_delay_chain(chain, chain_index);
        // Appended in record order whether or not the terminal took a slot, so that stored
        // ordinals lead back to the right terminal.
        atom.iterms.push_back(iterm);
    }
    s.close_collection();

    const std::uint32_t num_oterms = s.open_collection(0);
    for (std::uint32_t o = 0; o < num_oterms; ++o) {
        std::int32_t port = 0;
        std::uint32_t index = 0, term_flags = 0;
        std::string term_name;
        s.stream(port);
        check(port >= 0 && port < DB_MAX_OUTPUT_PORT_TYPE, "an output port type out of range");
        s.stream(index);
        KRB_ATOM_OTERM* oterm = node->create_output_term(static_cast<DB_OUTPUT_PORT_TYPE>(port));
        node->insert_unordered_fanout_term(oterm);
        read_term_common(s, oterm, index, DB_MAX_OUTPUT_PORT_TYPE);
        s.stream(term_flags);
        kuf_stream_name(s, term_name);
        oterm->set_flag_bits(term_flags);
        // An empty stored name means that no name is set on the terminal.
        if (!term_name.empty()) oterm->set_instance_name(term_name);
        atom.oterms.push_back(oterm);
    }
    s.close_collection();

    const std::uint32_t ports = s.open_collection(0);
    KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox();
    check(ports == 0 || box != nullptr, "ports on an atom that is no blackbox");
    for (std::uint32_t p = 0; p < ports; ++p) {
        std::string port_name;
        std::int32_t iterm_at = -1, oterm_at = -1;
        kuf_stream_name(s, port_name);
        s.stream(iterm_at);
        s.stream(oterm_at);
        // -1 leaves that side of the port null. With three inputs read, iterm_at may run from -1
        // to 2; 3 is refused before it can index the vector. An empty port name is refused too.
        check(iterm_at >= -1 && iterm_at < static_cast<std::int32_t>(atom.iterms.size()) && oterm_at >= -1 &&
                  oterm_at < static_cast<std::int32_t>(atom.oterms.size()) && !port_name.empty(),
              "a blackbox port bound to no terminal");
        box->set_port_by_name(port_name, iterm_at >= 0 ? atom.iterms[iterm_at] : nullptr,
                              oterm_at >= 0 ? atom.oterms[oterm_at] : nullptr);
    }
    s.close_collection();
    bool has_child = false;
    s.stream(has_child);
    if (has_child) {
        // Both conditions are tested before the recursion starts, so a damaged record can't drive
        // it deeper than the limit.
        check(box != nullptr, "a netlist below an atom that is no blackbox");
        check(depth < MAX_NETLIST_DEPTH, "netlists nested more than " + std::to_string(MAX_NETLIST_DEPTH) + " deep");
        box->adopt_child_netlist(std::unique_ptr<KRB_ATOM_NETLIST>(read_netlist(s, ids, depth + 1)));
    }
    return atom;
}

void write_netlist(YEM_SEGMENT& s, KRB_ATOM_NETLIST* netlist, int depth)
{
    std::string name = netlist->get_string_hpath();
    kuf_stream_name(s, name);
    // One copy of the node list serves both passes, so the positions given in the first match the
    // order of the second.
    std::vector<KRB_ATOM_NODE*> nodes(netlist->get_raw_node_list().begin(), netlist->get_raw_node_list().end());
    std::unordered_map<const KRB_ATOM_NODE*, std::uint32_t> position;
    s.open_collection(static_cast<std::uint32_t>(nodes.size()));
    for (KRB_ATOM_NODE* node : nodes) {
        // The size is taken before the insertion, so the first atom gets 0 and the next 1, the
        // same as its index in the reader's vector.
        position.emplace(node, static_cast<std::uint32_t>(position.size()));
        write_atom(s, node, depth);
    }
    s.close_collection();
    // Connections, output by output in fan-out order: (atom, input ordinal).
    for (KRB_ATOM_NODE* node : nodes) {
        for (KRB_ATOM_OTERM* oterm : node->oterms()) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> sinks;
            for (KRB_ATOM_ITERM* sink : oterm->fanout()) {
                // A sink can be named only by its position in this netlist, so a connection that
                // crosses into another one can't be stored and is refused.
                auto at = position.find(sink->get_node());
                if (at == position.end())
                    refuse("Atom " + node->get_string_hpath() + " drives an atom of another netlist");
                // Counts the inputs that come before the sink: the third terminal of its atom gets
                // ordinal 2.
                std::uint32_t ordinal = 0;
                for (KRB_ATOM_ITERM* other : sink->get_node()->iterms()) {
                    if (other == sink) break;
                    ++ordinal;
                }
                sinks.emplace_back(at->second, ordinal);
            }
            // An output without sinks still writes an empty collection, because the reader opens
            // one for each output terminal.
            s.open_collection(static_cast<std::uint32_t>(sinks.size()));
            for (auto& [atom, ordinal] : sinks) {
                s.stream(atom);
                s.stream(ordinal);
            }
            s.close_collection();
        }
    }
}

// Atom ids are unique across the netlist and the netlists below it.
KRB_ATOM_NETLIST* read_netlist(YEM_SEGMENT& s, std::unordered_set<std::int32_t>& ids, int depth)
{
    // All atoms are read before any connection, so a sink may have a higher position than the atom
    // that drives it.
    std::string name;
    kuf_stream_name(s, name);
    std::vector<READ_ATOM> atoms;
    const std::uint32_t count = s.open_collection(0);
    for (std::uint32_t a = 0; a < count; ++a) atoms.push_back(read_atom(s, ids, depth));
    s.close_collection();
    // Holds one mark for each input of each atom, so that a second driver is noticed before it is
    // connected.
    std::vector<std::vector<bool>> driven(atoms.size());
    for (std::size_t a = 0; a < atoms.size(); ++a) driven[a].assign(atoms[a].iterms.size(), false);
    for (READ_ATOM& atom : atoms) {
        for (KRB_ATOM_OTERM* oterm : atom.oterms) {
            const std::uint32_t sinks = s.open_collection(0);
            for (std::uint32_t k = 0; k < sinks; ++k) {
                std::uint32_t sink_atom = 0, ordinal = 0;
                s.stream(sink_atom);
                s.stream(ordinal);
                // The atom position is tested first, since the ordinal test already indexes with
                // it.
                check(sink_atom < atoms.size() && ordinal < atoms[sink_atom].iterms.size(),
                      "a connection to a terminal that does not exist");
                check(!driven[sink_atom][ordinal], "an input terminal with two drivers");
                driven[sink_atom][ordinal] = true;
                atoms[sink_atom].iterms[ordinal]->insert_fanin(oterm);
            }
            s.close_collection();
        }
    }
    // The netlist is made only after the stored data has passed its checks. Until then the vector
    // owns the atoms, and an exception destroys them with it.
    auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
    if (!name.empty()) netlist->set_instance_name(name);
    std::int32_t largest = -1;
    // Finds the highest id while passing each node from its READ_ATOM owner to the netlist.
    for (READ_ATOM& atom : atoms) {
        largest = std::max(largest, atom.node->get_id());
        netlist->add_node(atom.node.release());
    }
    // Atoms made from now on must not take an id the netlist holds.
    int next = KRB_ATOM_NODE::s_next_id.load();
    // A failed exchange reloads next, so the loop also ends when another thread has moved the
    // counter far enough. With a largest id of 41, a counter at 10 becomes 42 and one at 50 stays.
    // The limit on ids keeps largest + 1 from overflowing.
    while (next <= largest && !KRB_ATOM_NODE::s_next_id.compare_exchange_weak(next, largest + 1)) {
    }
    return netlist.release();
}

} // namespace

// The factory makes an item without a netlist, which serialize fills when it reads.
template <>
YEM_THUNK_INFO KUF_YEM_ITEM<KRB_ATOM_NETLIST>::s_thunk("KRB_ATOM_NETLIST", "KUF",
                                                      []() -> YEM_VIRTUAL_OBJECT* {
                                                          return new KUF_YEM_ITEM<KRB_ATOM_NETLIST>();
                                                      }, yem_class_probe<KUF_YEM_ITEM<KRB_ATOM_NETLIST>>);

template <>
KUF_YEM_ITEM<KRB_ATOM_NETLIST>::~KUF_YEM_ITEM()
{
    // Ownership is taken in serialize after a read; without the flag the netlist is left to
    // whoever holds it.
    if (m_owned) delete m_object;
}

template <>
void KUF_YEM_ITEM<KRB_ATOM_NETLIST>::serialize(YEM_SEGMENT& segment)
{
    if (!segment.is_reading()) {
        write_netlist(segment, m_object, 0);
        return;
    }
    // Each top-level read starts with an empty set of ids, so uniqueness holds within one
    // hierarchy and not between separate reads. If the read throws, m_object and m_owned keep
    // their former values.
    std::unordered_set<std::int32_t> ids;
    m_object = read_netlist(segment, ids, 0);
    m_owned = true;
}
