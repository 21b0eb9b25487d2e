/*
 * Holds the routing as a forest of element ids, with a side table of terminal references keyed by
 * forest node id. A reference names its terminal by atom id, port type, index and direction
 * instead of by pointer, so it can outlive a change of the atom netlist and be resolved again.
 * attach_atom_netlist resolves the references into a routing-element netlist and remembers where
 * their atoms sit. After atoms have changed, detach_and_reattach_ports uses those sites to move
 * references to the terminals now on the same block ports, and then attaches again.
 */
#include "db_krb_re/krb_re_routing.h"

#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <set>
#include <ostream>

namespace {

constexpr const char* SOURCE = "platform/db_krb_re/krb_re_routing";

// get_terms returns this by reference for a node without terminals, so it has to be an object that
// lasts.
const std::vector<KRB_RE_TERM_REF> NO_TERMS;

} // namespace

KRB_RE_TERM_REF KRB_RE_TERM_REF::of(const KRB_ATOM_OTERM& oterm)
{
    return {oterm.get_node()->get_id(), static_cast<int>(oterm.get_port_type()), oterm.get_literal_index(), true};
}

KRB_RE_TERM_REF KRB_RE_TERM_REF::of(const KRB_ATOM_ITERM& iterm)
{
    return {iterm.get_node()->get_id(), static_cast<int>(iterm.get_port_type()), iterm.get_literal_index(), false};
}

KRB_RE_ROUTING::KRB_RE_ROUTING() = default;
KRB_RE_ROUTING::~KRB_RE_ROUTING() = default;

// Copies the forest and the terminal table together, because the table's keys are node ids of that
// forest. The netlist pointers are shared, so a later attach or detach through either routing
// changes the routing-element netlist that both refer to.
void KRB_RE_ROUTING::assign_from(const KRB_RE_ROUTING& other)
{
    if (&other == this) return;
    m_forest = other.m_forest;
    m_terms = other.m_terms;
    m_netlist = other.m_netlist;
    m_re_netlist = other.m_re_netlist;
    m_atom_sites = other.m_atom_sites;
}

// Adds the partition's trees whose root element is not yet a root here, and returns how many were
// added. Only roots are compared. With roots 5 and 9 here and roots 9, 12 and 12 in the partition,
// 9 is skipped, the first 12 is copied and the second is skipped, so the result is 1.
int KRB_RE_ROUTING::merge_partition(const KRB_RE_ROUTING& partition)
{
    if (&partition == this) return 0;
    // Holds element ids, not forest node ids, as only the former mean the same in both routings.
    std::set<int> roots;
    for (int root = m_forest.first_root(); root != FOREST::NONE; root = m_forest.next_sibling(root))
        roots.insert(m_forest.data(root));
    const FOREST& from = partition.m_forest;
    KRB_RE_ROUTING_MODIFIER modifier(this, "merge_partition");
    auto copy_terms = [&](int from_id, const KRB_RE_ROUTING_NODE& to) {
        const auto it = partition.m_terms.find(from_id);
        if (it == partition.m_terms.end()) return;
        for (const KRB_RE_TERM_REF& term : it->second) modifier.attach_term(to, term);
    };
    int added = 0;
    for (int root = from.first_root(); root != FOREST::NONE; root = from.next_sibling(root)) {
        if (!roots.insert(from.data(root)).second) continue;
        // Pairs a source node id with its copy, since the same node may have different ids in the
        // two forests.
        std::vector<std::pair<int, KRB_RE_ROUTING_NODE>> open{{root, modifier.append_root(from.data(root))}};
        copy_terms(root, open.back().second);
        while (!open.empty()) {
            const auto [id, to] = open.back();
            open.pop_back();
            // All children are appended while their parent is handled, so siblings keep their
            // order although the stack goes into the last one first.
            for (int child = from.first_child(id); child != FOREST::NONE; child = from.next_sibling(child)) {
                open.emplace_back(child, modifier.append_child(to, from.data(child)));
                copy_terms(child, open.back().second);
            }
        }
        ++added;
    }
    return added;
}

std::vector<KRB_RE_ROUTING_NODE> KRB_RE_ROUTING::nodes() const
{
    std::vector<KRB_RE_ROUTING_NODE> out;
    out.reserve(m_forest.num_nodes());
    for (int id : m_forest) out.emplace_back(id, m_forest.data(id));
    return out;
}

KRB_RE_ROUTING_NODE KRB_RE_ROUTING::get_parent(const KRB_RE_ROUTING_NODE& node) const
{
    // The range test comes before the question whether the slot is free, because that question is
    // asked by id.
    if (!node.is_valid() || std::size_t(node.get_id()) >= m_forest.num_node_ids() || m_forest.is_free(node.get_id()))
        MSG_INTERNAL_ERROR::report("m_ptr == rhs.m_ptr", "KRB", SOURCE, __LINE__);
    const int parent = m_forest.parent(node.get_id());
    // A root has no parent and gives the default node.
    return parent < 0 ? KRB_RE_ROUTING_NODE() : KRB_RE_ROUTING_NODE(parent, m_forest.data(parent));
}

// The node must be a live one of this routing, as its id goes straight to the forest.
std::vector<KRB_RE_ROUTING_NODE> KRB_RE_ROUTING::get_children(const KRB_RE_ROUTING_NODE& node) const
{
    std::vector<KRB_RE_ROUTING_NODE> out;
    for (int c = m_forest.first_child(node.get_id()); c != FOREST::NONE; c = m_forest.next_sibling(c))
        out.emplace_back(c, m_forest.data(c));
    return out;
}

std::vector<KRB_RE_ROUTING_NODE> KRB_RE_ROUTING::get_roots() const
{
    std::vector<KRB_RE_ROUTING_NODE> out;
    for (int r = m_forest.first_root(); r != FOREST::NONE; r = m_forest.next_sibling(r))
        out.emplace_back(r, m_forest.data(r));
    return out;
}

void KRB_RE_ROUTING::erase(const KRB_RE_ROUTING_NODE& node)
{
    // Catches a handle whose slot was freed by an earlier erase.
    if (!node.is_valid() || std::size_t(node.get_id()) >= m_forest.num_node_ids() || m_forest.is_free(node.get_id()))
        MSG_INTERNAL_ERROR::report("node.is_valid()", "KRB", SOURCE, __LINE__);
    // Forget the terminals of the subtree before its slots are reused.
    std::vector<int> pending{node.get_id()};
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        m_terms.erase(id);
        for (int c = m_forest.first_child(id); c != FOREST::NONE; c = m_forest.next_sibling(c)) pending.push_back(c);
    }
    // Comes last, because the walk above still follows the child links of the subtree.
    m_forest.erase_subtree(node.get_id());
}

// Empties the forest, its terminals and the remembered sites but keeps the netlist binding. The
// routing-element netlist is not touched here and holds its old nodes until the next attach.
void KRB_RE_ROUTING::clear()
{
    m_forest.clear();
    m_terms.clear();
    m_atom_sites.clear();
}

// The reference points into the terminal table or to the shared empty list, so it must not be used
// after the node's entry has been erased.
const std::vector<KRB_RE_TERM_REF>& KRB_RE_ROUTING::get_terms(const KRB_RE_ROUTING_NODE& node) const
{
    auto it = m_terms.find(node.get_id());
    return it == m_terms.end() ? NO_TERMS : it->second;
}

// Rebuilds the routing-element netlist from the forest in two passes and returns how many
// references found no live terminal. Those references stay in the table, so a later call can try
// them again. An element that occurs at several forest nodes gets one netlist node, which collects
// the terminals and fan-outs of all of them.
int KRB_RE_ROUTING::attach_atom_netlist(KRB_ATOM_NETLIST* netlist, KRB_RE_NETLIST* re_netlist)
{
    if (netlist == nullptr || re_netlist == nullptr)
        MSG_INTERNAL_ERROR::report("netlist != NULL && re_netlist != NULL", "KRB", SOURCE, __LINE__);
    m_netlist = netlist;
    m_re_netlist = re_netlist;
    // Destroys the nodes of an earlier attach, so pointers to them must not be kept across this
    // call.
    re_netlist->clear_all_data();
    re_netlist->set_associated_atom_netlist(netlist);
    std::unordered_map<int, KRB_ATOM_NODE*> by_id;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) by_id.emplace(atom->get_id(), atom);
    int missing = 0;
    for (int id : m_forest) {
        // Made before the terminals are looked at, so an element without terminals has a node too.
        KRB_RE_NODE* re_node = re_netlist->add_node(molp_router_gid(static_cast<std::uint32_t>(m_forest.data(id))));
        auto terms = m_terms.find(id);
        if (terms == m_terms.end()) continue;
        for (const KRB_RE_TERM_REF& ref : terms->second) {
            auto atom = by_id.find(ref.atom_id);
            if (atom == by_id.end()) {
                // The atom itself is gone; a live atom that lacks the terminal is counted in the
                // same way below.
                ++missing;
                continue;
            }
            if (ref.is_output) {
                KRB_ATOM_OTERM* o =
                    atom->second->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(ref.port_type), ref.index);
                if (o != nullptr) re_node->add_oterm(o);
                else ++missing;
            } else {
                KRB_ATOM_ITERM* i =
                    atom->second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index);
                if (i != nullptr) re_node->add_iterm(i);
                else ++missing;
            }
        }
    }
    // Each element leads to the next ones of its route.
    for (int id : m_forest) {
        // The lookups here find a node each time, since the first pass made one for every element.
        // A single pass would not do, as a child's node might not exist yet when its parent is
        // reached.
        KRB_RE_NODE* re_node = re_netlist->find_node(molp_router_gid(static_cast<std::uint32_t>(m_forest.data(id))));
        for (int c = m_forest.first_child(id); c != FOREST::NONE; c = m_forest.next_sibling(c))
            re_node->add_fanout(re_netlist->find_node(molp_router_gid(static_cast<std::uint32_t>(m_forest.data(c)))));
    }
    // Done while the atoms can still be found by id, so that one that vanishes later leaves a site
    // to search.
    remember_sites(by_id);
    return missing;
}

void KRB_RE_ROUTING::remember_sites(const std::unordered_map<int, KRB_ATOM_NODE*>& by_id)
{
    // Starts afresh on each attach. An atom that is gone or unplaced by then loses its site, and
    // its references can no longer be replaced by way of this table.
    m_atom_sites.clear();
    for (const auto& [node, terms] : m_terms)
        for (const KRB_RE_TERM_REF& ref : terms) {
            auto atom = by_id.find(ref.atom_id);
            if (atom != by_id.end() && atom->second->is_placed())
                m_atom_sites[ref.atom_id] = atom->second->get_location_index();
        }
}

namespace {

// The live terminals of one changed netlist, and how to find them again.
class TERM_FINDER {
public:
    // Indexes the netlist by atom id and by site; an unplaced atom gets no site entry. The maps
    // hold plain pointers into the netlist, so the finder is good only while the atoms stay as
    // they are.
    TERM_FINDER(const KRB_ATOM_NETLIST& netlist, const J4H4_PORT_MAP_INTERFACE& port_map) : m_port_map(port_map)
    {
        for (KRB_ATOM_NODE* atom : netlist.nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            m_by_id.emplace(atom->get_id(), atom);
            if (atom->is_placed()) m_by_site[atom->get_location_index()].push_back(atom);
        }
    }

    const std::unordered_map<int, KRB_ATOM_NODE*>& atoms() const { return m_by_id; }

    // An input reference gives null as well as one whose atom is gone, so a reference of the wrong
    // direction is never resolved. iterm mirrors this for outputs.
    KRB_ATOM_OTERM* oterm(const KRB_RE_TERM_REF& ref) const
    {
        auto atom = m_by_id.find(ref.atom_id);
        return atom == m_by_id.end() || !ref.is_output
                   ? nullptr
                   : atom->second->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(ref.port_type), ref.index);
    }
    KRB_ATOM_ITERM* iterm(const KRB_RE_TERM_REF& ref) const
    {
        auto atom = m_by_id.find(ref.atom_id);
        return atom == m_by_id.end() || ref.is_output
                   ? nullptr
                   : atom->second->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index);
    }

    // The top-level block ports of a terminal, as the port map knows them.
    std::vector<std::string> block_ports(const KRB_RE_TERM_REF& ref) const
    {
        // Asks with the reference's own values and needs no live atom, so it can also be used for
        // an atom that has left the netlist.
        const auto atom = static_cast<std::uint32_t>(ref.atom_id);
        return ref.is_output
                   ? m_port_map.get_output_block_ports(atom, static_cast<DB_OUTPUT_PORT_TYPE>(ref.port_type), ref.index, true)
                   : m_port_map.get_input_block_ports(atom, static_cast<DB_INPUT_PORT_TYPE>(ref.port_type), ref.index, true);
    }

    // The terminals of the live atoms on SITE, of REF's direction, that sit
    // on the block port REF sat on (PORTS; the same port type and index
    // when empty), in netlist order.
    std::vector<KRB_RE_TERM_REF> on_seat(std::uint32_t site, const KRB_RE_TERM_REF& ref,
                                         const std::vector<std::string>& ports) const
    {
        std::vector<KRB_RE_TERM_REF> out;
        auto atoms = m_by_site.find(site);
        if (atoms == m_by_site.end()) return out;
        auto consider = [&](const KRB_RE_TERM_REF& candidate) {
            // Here an old input of type 2 and index 1 accepts only a terminal with type 2 and
            // index 1 on the site.
            if (ports.empty()) {
                if (candidate.port_type == ref.port_type && candidate.index == ref.index) out.push_back(candidate);
                return;
            }
            const std::vector<std::string> theirs = block_ports(candidate);
            // One shared name is enough: ports A and B match ports B and C through B. A candidate
            // without block ports matches nothing here.
            if (std::find_first_of(theirs.begin(), theirs.end(), ports.begin(), ports.end()) != theirs.end())
                out.push_back(candidate);
        };
        for (const KRB_ATOM_NODE* atom : atoms->second) {
            if (ref.is_output)
                for (const KRB_ATOM_OTERM* o : atom->oterms())
                    consider(KRB_RE_TERM_REF::of(*o));
            else
                for (const KRB_ATOM_ITERM* i : atom->iterms())
                    consider(KRB_RE_TERM_REF::of(*i));
        }
        return out;
    }

private:
    const J4H4_PORT_MAP_INTERFACE& m_port_map;
    std::unordered_map<int, KRB_ATOM_NODE*> m_by_id;
    std::map<std::uint32_t, std::vector<KRB_ATOM_NODE*>> m_by_site;
};

} // namespace

// Handles each tree in two passes, outputs before inputs, because the live driver found in the
// first decides which inputs belong to the net. A reference that is still live and on the net is
// kept; otherwise the terminal now on its block port takes its place, and without one it is
// dropped. For example, if atom 7 on site 40 gave way to atom 12 with its output on the same port,
// the reference to 7 becomes one to 12 and counts as reattached. Needs a port map and an attached
// netlist.
KRB_RE_ROUTING::REATTACH_COUNTS KRB_RE_ROUTING::detach_and_reattach_ports(const J4H4_PORT_MAP_INTERFACE* port_map)
{
    if (port_map == nullptr) MSG_INTERNAL_ERROR::report("port_map != NULL", "KRB", SOURCE, __LINE__);
    if (m_netlist == nullptr) MSG_INTERNAL_ERROR::report("m_netlist != NULL", "KRB", SOURCE, __LINE__);
    const TERM_FINDER finder(*m_netlist, *port_map);
    REATTACH_COUNTS counts;

    // The terminal now on OLD's block port; false when there is none. ON_NET
    // says whether a live terminal may sit in the tree.
    auto replace = [&](const KRB_RE_TERM_REF& old, auto on_net, KRB_RE_TERM_REF& out) {
        // The present site of a placed atom goes before the remembered one, which serves atoms
        // that are gone or unplaced.
        std::uint32_t site;
        auto atom = finder.atoms().find(old.atom_id);
        if (atom != finder.atoms().end() && atom->second->is_placed()) {
            site = atom->second->get_location_index();
        } else {
            auto remembered = m_atom_sites.find(old.atom_id);
            if (remembered == m_atom_sites.end()) return false;
            site = remembered->second;
        }
        // The old reference has already failed the test for this net, so it is passed over as its
        // own replacement. The first fitting candidate in netlist order wins.
        for (const KRB_RE_TERM_REF& candidate : finder.on_seat(site, old, finder.block_ports(old)))
            if (candidate != old && on_net(candidate)) {
                out = candidate;
                return true;
            }
        return false;
    };

    // One tree at a time: first its driver, then the sinks it feeds.
    for (int root = m_forest.first_root(); root != FOREST::NONE; root = m_forest.next_sibling(root)) {
        // Lists parents before their children, so the driver is looked for from the root downwards
        // and both passes see the nodes in the same order.
        std::vector<int> tree;
        for (std::vector<int> pending{root}; !pending.empty();) {
            const int id = pending.back();
            pending.pop_back();
            tree.push_back(id);
            for (int c = m_forest.first_child(id); c != FOREST::NONE; c = m_forest.next_sibling(c)) pending.push_back(c);
        }
        const KRB_ATOM_OTERM* driver = nullptr;
        for (const bool outputs : {true, false}) {
            auto on_net = [&](const KRB_RE_TERM_REF& ref) {
                if (ref.is_output) return finder.oterm(ref) != nullptr;
                const KRB_ATOM_ITERM* i = finder.iterm(ref);
                // A live input belongs to the net when its source is the driver. If the first pass
                // found no live output, being live is enough.
                return i != nullptr && (driver == nullptr || i->get_source(KRB_TRAVERSE::HIERARCHICAL) == driver);
            };
            for (const int id : tree) {
                auto found = m_terms.find(id);
                if (found == m_terms.end()) continue;
                std::vector<KRB_RE_TERM_REF>& terms = found->second;
                // Built anew instead of edited in place, so a replacement takes the position of
                // the reference it stands in for.
                std::vector<KRB_RE_TERM_REF> now;
                for (const KRB_RE_TERM_REF& ref : terms) {
                    if (ref.is_output != outputs) {
                        now.push_back(ref); // its own pass comes
                        continue;
                    }
                    KRB_RE_TERM_REF next{};
                    if (on_net(ref)) {
                        next = ref;
                        ++counts.kept;
                    } else if (replace(ref, on_net, next)) {
                        ++counts.reattached;
                    } else {
                        ++counts.dropped;
                        continue;
                    }
                    // Two old references can end at the same terminal, which is then stored once
                    // although both were counted.
                    if (std::find(now.begin(), now.end(), next) == now.end()) now.push_back(next);
                }
                terms = std::move(now);
                // Set from the first node in tree order that holds a live output; outputs met
                // later do not change it.
                if (outputs && driver == nullptr)
                    for (const KRB_RE_TERM_REF& ref : terms)
                        if (ref.is_output && (driver = finder.oterm(ref)) != nullptr) break;
            }
        }
        // A node whose references were all dropped is left with an empty list, which is removed
        // here so that the table has entries only for nodes with terminals.
        for (const int id : tree) {
            auto found = m_terms.find(id);
            if (found != m_terms.end() && found->second.empty()) m_terms.erase(found);
        }
    }

    // Bound together: m_netlist is set only with m_re_netlist.
    attach_atom_netlist(m_netlist, m_re_netlist);
    return counts;
}

// Takes the terminals and the association from the routing-element netlist but leaves its nodes.
// The routing keeps its own references, so a netlist can be attached again later. Without an
// attached netlist this changes nothing.
void KRB_RE_ROUTING::detach_atom_netlist()
{
    if (m_re_netlist != nullptr) {
        m_re_netlist->clear_terms();
        m_re_netlist->set_associated_atom_netlist(nullptr);
    }
    m_netlist = nullptr;
    m_re_netlist = nullptr;
}

// Numbers the nets from 0 in root order. NAME_OF, when given, turns an element id into text with
// the caller's CONTEXT; otherwise element 17 is written as "node 17".
void KRB_RE_ROUTING::debug_dump(std::ostream& out, std::string (*name_of)(int, const void*), const void* context) const
{
    // Atoms by name while a netlist is attached, else by id.
    std::unordered_map<int, const KRB_ATOM_NODE*> atoms;
    if (m_netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) atoms.emplace(atom->get_id(), atom);
    auto atom_text = [&](int id) {
        auto it = atoms.find(id);
        return it != atoms.end() ? it->second->get_string_hpath() : std::to_string(id);
    };
    int net = 0;
    for (int root = m_forest.first_root(); root != FOREST::NONE; root = m_forest.next_sibling(root), ++net) {
        // The tree is collected before anything is written, because the heading gives its node
        // count.
        std::vector<std::pair<int, int>> lines; // node, depth, in pre-order
        std::vector<std::pair<int, int>> pending{{root, 1}};
        while (!pending.empty()) {
            auto [id, depth] = pending.back();
            pending.pop_back();
            lines.emplace_back(id, depth);
            std::vector<int> children;
            for (int c = m_forest.first_child(id); c != FOREST::NONE; c = m_forest.next_sibling(c)) children.push_back(c);
            // Reversed, so that the first child is popped and listed first.
            for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(*it, depth + 1);
        }
        out << "net " << net << ": " << lines.size() << " nodes\n";
        for (auto [id, depth] : lines) {
            const int element = m_forest.data(id);
            // The root has depth 1 and is indented by two blanks, its children by four.
            out << std::string(std::size_t(depth) * 2, ' ')
                << (name_of != nullptr ? name_of(element, context) : "node " + std::to_string(element));
            // Without a netlist, an input of atom 12 with port type 3 reads "-> iterm 12.3" for
            // index 0 and "-> iterm 12.3[2]" for index 2.
            auto terms = m_terms.find(id);
            if (terms != m_terms.end())
                for (const KRB_RE_TERM_REF& t : terms->second)
                    out << (t.is_output ? " <- oterm " : " -> iterm ") << atom_text(t.atom_id) << "." << t.port_type
                        << (t.index != 0 ? "[" + std::to_string(t.index) + "]" : "");
            out << "\n";
        }
    }
}
