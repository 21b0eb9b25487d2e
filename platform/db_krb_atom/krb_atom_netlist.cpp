/*
 * Holds the atoms of one netlist in a list, with side indexes by name, by boundary port name and
 * of blackboxes that index() and unindex() maintain. An atom's m_parent names the one netlist it
 * belongs to, and m_position is its place in that netlist's list; another netlist may list the
 * same atom as a working collection without becoming its parent. Removal goes through
 * erase_member, which updates the indexes and the change counts but leaves deleting the atom to
 * its caller. Names, namespaces and change counts also follow the chain of parent blackboxes
 * upwards.
 */
#include "db_krb_atom/krb_atom_netlist.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_debug.h"

#include <algorithm>

namespace {
const char* const k_krb_atom_netlist_source = "platform/db_krb_atom/krb_atom_netlist";
const std::string k_krb_atom_netlist_no_name;
} // namespace

KRB_ATOM_NETLIST::KRB_ATOM_NETLIST()
{
    // Two atoms a bucket on average: the name index of a big netlist holds
    // millions of atoms, and its buckets would otherwise take as much as
    // its nodes.
    m_by_name.max_load_factor(2.0f);
}

KRB_ATOM_NETLIST::~KRB_ATOM_NETLIST()
{
    // The blackbox is unhooked only if it still points here, so a child netlist set since then is
    // left in place.
    if (m_parent_blackbox != nullptr && m_parent_blackbox->get_child_netlist() == this)
        m_parent_blackbox->set_child_netlist(nullptr);
    NODE_LIST nodes;
    // The list is detached and the indexes are emptied before the first delete, so none of them
    // holds a pointer to a deleted atom.
    nodes.swap(m_nodes);
    m_by_name.clear();
    m_ports.clear();
    m_blackboxes.clear();
    for (KRB_ATOM_NODE* node : nodes) {
        // An atom that is merely listed here belongs to another netlist, so neither its parent nor
        // its life is touched.
        if (node->m_parent != this) continue;
        node->m_parent = nullptr;
        if (m_own_nodes) delete node;
    }
}

void KRB_ATOM_NETLIST::add_node(KRB_ATOM_NODE* node, bool new_id)
{
    KRB_ASSERT(node != nullptr, k_krb_atom_netlist_source);
    // The parent pointer catches a second insertion without a search; only an atom with another
    // parent needs the linear scan below.
    KRB_ASSERT(node->m_parent != this, k_krb_atom_netlist_source);
    if (node->m_parent != nullptr)  // a working collection lists an atom once
        KRB_ASSERT(std::find(m_nodes.begin(), m_nodes.end(), node) == m_nodes.end(), k_krb_atom_netlist_source);
    if (new_id) node->reset_id();
    auto position = m_nodes.insert(m_nodes.end(), node);
    // The first netlist an atom joins becomes its parent and records the list position, which
    // later lets delete_node erase it without searching the node list.
    if (node->m_parent == nullptr) {
        node->m_parent = this;
        node->m_position = position;
    }
    index(node);
    note_change();
}

void KRB_ATOM_NETLIST::note_change()
{
    // Enclosing netlists count the change too: one made two blackboxes down raises three counters.
    for (KRB_ATOM_NETLIST* netlist = this; netlist != nullptr; netlist = netlist->get_parent_netlist())
        ++netlist->m_change_count;
}

void KRB_ATOM_NETLIST::index(KRB_ATOM_NODE* node)
{
    // Id 0 means the atom has no name, so it stays out of the name index.
    if (node->get_instance_name_id() != 0) m_by_name.emplace(node->get_instance_name_id(), node);
    if (KRB_ATOM_BLACKBOX* box = node->cast_to_blackbox()) m_blackboxes.push_back(box);
    if (KRB_ATOM_BOUNDARY_PORT* port = node->cast_to_boundary_port())
        m_ports.emplace(std::string(port->get_port_name()), port);
}

void KRB_ATOM_NETLIST::unindex_name(KRB_ATOM_NODE* node, KRB_NAME_ID id)
{
    // Entries under one id are told apart by pointer, so another atom of the same name stays
    // indexed.
    auto [first, last] = m_by_name.equal_range(id);
    for (auto it = first; it != last; ++it)
        if (it->second == node) {
            m_by_name.erase(it);
            break;
        }
    if (node->is_port()) {
        // The key is rebuilt from the id passed in, not from the port's present name, so a renamed
        // port is still found under its old one.
        auto it = m_ports.find(std::string(krb_get_unit_name(krb_get_instance_name_text(id))));
        if (it != m_ports.end() && static_cast<KRB_ATOM_NODE*>(it->second) == node) m_ports.erase(it);
    }
}

void KRB_ATOM_NETLIST::unindex(KRB_ATOM_NODE* node)
{
    unindex_name(node, node->get_instance_name_id());
    if (node->is_box()) {
        auto it = std::find(m_blackboxes.begin(), m_blackboxes.end(), static_cast<KRB_ATOM_BLACKBOX*>(node));
        if (it != m_blackboxes.end()) m_blackboxes.erase(it);
    }
    // A constant cell that leaves must also leave this cache, or constant_oterm would go on
    // handing out its output.
    for (KRB_ATOM_NODE*& constant : m_constant)
        if (constant == node) constant = nullptr;
}

// Runs after the node has its new name: old_id finds the stale entries and the node itself
// supplies the new ones. The blackbox list and the constant cache hold pointers, so a rename does
// not affect them.
void KRB_ATOM_NETLIST::reindex(KRB_ATOM_NODE* node, KRB_NAME_ID old_id)
{
    unindex_name(node, old_id);
    if (node->get_instance_name_id() != 0) m_by_name.emplace(node->get_instance_name_id(), node);
    if (KRB_ATOM_BOUNDARY_PORT* port = node->cast_to_boundary_port())
        m_ports.emplace(std::string(port->get_port_name()), port);
}

void KRB_ATOM_NETLIST::erase_member(NODE_LIST::iterator position)
{
    // The pointer is copied out first because the erase below destroys the list entry that holds
    // it.
    KRB_ATOM_NODE* node = *position;
    unindex(node);
    m_nodes.erase(position);
    if (node->m_parent == this) node->m_parent = nullptr;
    note_change();
}

void KRB_ATOM_NETLIST::delete_node(KRB_ATOM_NODE* node)
{
    KRB_ASSERT(node != nullptr, k_krb_atom_netlist_source);
    // m_position is valid only for the parent's list. For an atom merely listed here it points
    // into another list, so that case has to search.
    if (node->m_parent == this) {
        erase_member(node->m_position);
        return;
    }
    auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    KRB_ASSERT(it != m_nodes.end(), k_krb_atom_netlist_source);
    erase_member(it);
}

void KRB_ATOM_NETLIST::delete_node(RAW_ITERATOR position)
{
    KRB_ASSERT(position != m_nodes.end(), k_krb_atom_netlist_source);
    erase_member(position);
}

int KRB_ATOM_NETLIST::delete_flagged_nodes()
{
    int count = 0;
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        KRB_ATOM_NODE* node = *it;
        // The successor is taken before the erase invalidates `it`.
        auto next = std::next(it);
        if (node->test_flags(KRB_ATOM_FLAG_DELETE)) {
            // Must be read before erase_member, which clears m_parent; afterwards the test would
            // fail and the atom would not be deleted.
            bool parent = node->m_parent == this;
            erase_member(it);
            ++count;
            if (parent && m_own_nodes) delete node;
        }
        it = next;
    }
    return count;
}

// Moves all entries of `other` to the end of this list and leaves `other` empty. Atoms that
// `other` merely listed keep their parent.
void KRB_ATOM_NETLIST::assimilate(KRB_ATOM_NETLIST* other)
{
    KRB_ASSERT(other != nullptr && other != this, k_krb_atom_netlist_source);
    NODE_LIST moved;
    moved.swap(other->m_nodes);
    other->m_by_name.clear();
    other->m_ports.clear();
    other->m_blackboxes.clear();
    // The other netlist's constant cells come along as ordinary atoms; this netlist's own cache is
    // not changed by them.
    other->m_constant[0] = other->m_constant[1] = nullptr;
    for (auto it = moved.begin(); it != moved.end(); ++it) {
        KRB_ATOM_NODE* node = *it;
        if (node->m_parent == other) {
            node->m_parent = this;
            node->m_position = it;  // splice keeps list iterators valid
        }
        index(node);
    }
    m_nodes.splice(m_nodes.end(), moved);
}

int KRB_ATOM_NETLIST::size(KRB_TRAVERSE traverse) const
{
    // Only LOCAL is answered from the list; other modes walk the hierarchy on each call, so keep
    // the result rather than asking again in a loop.
    if (traverse == KRB_TRAVERSE::LOCAL) return static_cast<int>(m_nodes.size());
    int count = 0;
    for (auto it = begin_node_list(traverse); !it.at_end(); ++it) ++count;
    return count;
}

KRB_ATOM_NODE* KRB_ATOM_NETLIST::get_atom(std::string_view hpath, KRB_TRAVERSE traverse) const
{
    KRB_NAME_ID id = krb_find_instance_name(hpath);
    // Unnamed atoms are not indexed, so id 0 cannot match here or in a child netlist.
    if (id == 0) return nullptr;
    auto it = m_by_name.find(id);
    if (it != m_by_name.end()) return it->second;
    if (traverse == KRB_TRAVERSE::LOCAL) return nullptr;
    // The local index has precedence; after it the children are searched depth first, in blackbox
    // order, and the first match is returned.
    for (KRB_ATOM_BLACKBOX* box : m_blackboxes)
        if (KRB_ATOM_NETLIST* child = box->get_child_netlist())
            if (KRB_ATOM_NODE* found = child->get_atom(hpath, traverse)) return found;
    return nullptr;
}

KRB_ATOM_NODE* KRB_ATOM_NETLIST::get_atom_by_name_id(KRB_NAME_ID id) const
{
    auto it = m_by_name.find(id);
    return it != m_by_name.end() ? it->second : nullptr;
}

KRB_ATOM_BOUNDARY_PORT* KRB_ATOM_NETLIST::get_boundary_port(std::string_view port_name) const
{
    auto it = m_ports.find(std::string(port_name));
    return it == m_ports.end() ? nullptr : it->second;
}

int KRB_ATOM_NETLIST::count_atoms_named(KRB_NAME_ID name_id) const
{
    return static_cast<int>(m_by_name.count(name_id));
}

KRB_ATOM_NETLIST* KRB_ATOM_NETLIST::get_parent_netlist() const
{
    return m_parent_blackbox ? m_parent_blackbox->get_parent_netlist() : nullptr;
}

ZAL_INSTANCE_NAME* KRB_ATOM_NETLIST::get_instance_name() const
{
    // A netlist without a name of its own goes by its blackbox's name; at the top level it falls
    // through to its own empty name.
    if (m_name.empty() && m_parent_blackbox != nullptr) return m_parent_blackbox->get_instance_name();
    return m_name.get_object(get_namespace());
}

const std::string& KRB_ATOM_NETLIST::get_string_hpath() const
{
    if (m_name.empty() && m_parent_blackbox != nullptr) return m_parent_blackbox->get_string_hpath();
    return m_name.get_text();
}

ZAL_NAMESPACE* KRB_ATOM_NETLIST::get_namespace() const
{
    // The nearest enclosing netlist that has a namespace supplies it; the result is null when none
    // up to the top has one.
    if (m_namespace != nullptr) return m_namespace;
    KRB_ATOM_NETLIST* parent = get_parent_netlist();
    return parent ? parent->get_namespace() : nullptr;
}

KRB_ATOM_OTERM* KRB_ATOM_NETLIST::get_gnd_oterm()
{
    return constant_oterm(false);
}

KRB_ATOM_OTERM* KRB_ATOM_NETLIST::find_gnd_oterm() const
{
    // Looks without creating, so the result is null until get_gnd_oterm has made the cell or after
    // that cell was removed.
    const KRB_ATOM_NODE* cell = m_constant[0];
    return cell != nullptr ? cell->get_output_term_by_type(DB_COMB_OUT, 0) : nullptr;
}

KRB_ATOM_OTERM* KRB_ATOM_NETLIST::get_vcc_oterm()
{
    return constant_oterm(true);
}

KRB_ATOM_OTERM* KRB_ATOM_NETLIST::constant_oterm(bool vcc)
{
    // A reference to the cache slot, so assigning `cell` below also records it for later calls.
    KRB_ATOM_NODE*& cell = m_constant[vcc ? 1 : 0];
    if (cell == nullptr) {
        cell = new KRB_ATOM_NODE(KRB_ATOM_LCELL_COMB_ENUM);
        const std::string& prefix = get_string_hpath();
        // With the path "a|b" the GND cell and its output are both named "a|b|~GND"; with an empty
        // path, "~GND".
        std::string name = (prefix.empty() ? std::string() : prefix + "|") + (vcc ? "~VCC" : "~GND");
        cell->set_instance_name(name);
        cell->set_sum_lutmask(vcc ? KRB_LUTMASK::get_vcc_mask(0) : KRB_LUTMASK::get_gnd_mask(0), false);
        KRB_ATOM_OTERM* out = cell->create_oterm_by_type(DB_COMB_OUT);
        out->set_instance_name(name);
        // Added once it is named, so that index() can file it under that name.
        add_node(cell);
    }
    return cell->get_output_term_by_type(DB_COMB_OUT);
}

void KRB_ATOM_NETLIST::add_new_atom_to_created_from_map(std::string_view new_hpath, std::string_view source_hpath)
{
    KRB_NAME_ID made = krb_intern_instance_name(new_hpath);
    KRB_ASSERT(made != 0, k_krb_atom_netlist_source);
    // A second entry for the same new path replaces the earlier source.
    m_created_from[made] = krb_intern_instance_name(source_hpath);
}

void KRB_ATOM_NETLIST::add_new_atom_to_created_from_map(const ZAL_INSTANCE_NAME* new_name,
                                                        const ZAL_INSTANCE_NAME* source_name)
{
    KRB_INSTANCE_NAME_BINDER* binder = krb_get_instance_name_binder();
    KRB_ASSERT(binder != nullptr, k_krb_atom_netlist_source);
    KRB_ASSERT(new_name != nullptr && source_name != nullptr, k_krb_atom_netlist_source);
    add_new_atom_to_created_from_map(binder->get_hpath(new_name), binder->get_hpath(source_name));
}

const std::string& KRB_ATOM_NETLIST::get_created_from_name(std::string_view hpath) const
{
    auto it = m_created_from.find(krb_find_instance_name(hpath));
    // A miss returns the file-level string, since a reference to a local one would dangle.
    return it == m_created_from.end() ? k_krb_atom_netlist_no_name : krb_get_instance_name_text(it->second);
}

KRB_ATOM_OTERM* KRB_ATOM_NETLIST::find_oterm_named(KRB_NAME_ID id) const
{
    // Scans the output terminals of this netlist only; child netlists are not entered.
    for (KRB_ATOM_NODE* node : m_nodes)
        for (KRB_ATOM_OTERM* oterm : node->oterms())
            if (oterm->get_instance_name_id() == id) return oterm;
    return nullptr;
}

void KRB_ATOM_NETLIST::build_list_of_duplicate_oterms(
    std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>>& pairs) const
{
    pairs.clear();
    std::vector<std::pair<KRB_NAME_ID, KRB_NAME_ID>> entries(m_created_from.begin(), m_created_from.end());
    std::sort(entries.begin(), entries.end());  // a stable order for the callers
    for (const auto& [made, source] : entries) {
        KRB_ATOM_OTERM* original = find_oterm_named(source);
        // A pair needs an original in this netlist, but its second member is null when no output
        // terminal here has the made name, so callers must test it. Each entry costs up to two
        // full scans.
        if (original != nullptr) pairs.emplace_back(original, find_oterm_named(made));
    }
}

void KRB_ATOM_NETLIST::append_compiler_placed_region(int region_id, int x1, int y1, int x2, int y2, int kind)
{
    m_regions.push_back({region_id, x1, y1, x2, y2, kind});
}

void KRB_ATOM_NETLIST::clear_compiler_placed_regions(int kind)
{
    // remove_if moves the regions that stay to the front in their old order, and erase cuts off
    // the rest.
    m_regions.erase(std::remove_if(m_regions.begin(), m_regions.end(), [kind](const auto& r) { return r.kind == kind; }),
                    m_regions.end());
}
