#include "db_krb_re/krb_re_stitched_network.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

KRB_RE_STITCHED_NETWORK_NODE
KRB_RE_STITCHED_NETWORK_NODE::routing_element(int route_graph_id) {
  KRB_RE_STITCHED_NETWORK_NODE node;
  node.key = (static_cast<std::uint64_t>(KEY_ROUTING_ELEMENT) << 32) |
             static_cast<std::uint32_t>(route_graph_id);
  return node;
}

namespace {

// An atom port's node: the port type above BASE in the high word.
KRB_RE_STITCHED_NETWORK_NODE port_node(std::uint32_t base, int atom_id,
                                       int port_type, unsigned index) {
  KRB_RE_STITCHED_NETWORK_NODE node;
  node.key = (static_cast<std::uint64_t>(base +
                                         static_cast<std::uint32_t>(port_type))
              << 32) |
             static_cast<std::uint32_t>(atom_id);
  node.port_index = index & 0xFFFFu;
  return node;
}

} // namespace

KRB_RE_STITCHED_NETWORK_NODE
KRB_RE_STITCHED_NETWORK_NODE::atom_output_port(int atom_id, int port_type,
                                               unsigned index) {
  return port_node(KEY_OUTPUT_PORT_BASE, atom_id, port_type, index);
}

KRB_RE_STITCHED_NETWORK_NODE
KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(int atom_id, int port_type,
                                              unsigned index) {
  return port_node(KEY_INPUT_PORT_BASE, atom_id, port_type, index);
}

void krb_re_link_fanouts(const KRB_RE_ROUTING &routing,
                         KRB_RE_NETLIST *re_netlist) {
  if (re_netlist == nullptr)
    return;
  for (const auto &[gid, node] : re_netlist->nodes()) {
    node->clear_fanouts();
    node->set_atom(nullptr);
  }
  const KRB_RE_ROUTING::FOREST &forest = routing.get_forest();
  for (const KRB_RE_ROUTING_NODE &n : routing.nodes()) {
    KRB_RE_NODE *re = re_netlist->find_node(n.get_global_id());
    if (re == nullptr)
      continue;
    if (re->get_oterms().empty() && !re->get_iterms().empty())
      re->set_atom(re->get_iterms().front()->get_node());
    for (int child = forest.first_child(n.get_id());
         child != KRB_RE_ROUTING::FOREST::NONE;
         child = forest.next_sibling(child)) {
      KRB_RE_NODE *next = re_netlist->find_node(
          molp_router_gid(static_cast<std::uint32_t>(forest.data(child))));
      if (next != nullptr)
        re->add_fanout(next);
    }
  }
}

namespace {

using RE_NETWORK = FOM::FOREST<int, int>;

// Appends the tree of FOREST at ROOT to OUT: below the driver's output port
// when DRIVER is given, else with its root element as the root. SINKS(node,
// copy) appends the atom input ports that enter by a node as leaves of its
// copy. Depth first without recursion.
template <class SINKS>
void append_tree(const RE_NETWORK &forest, int root,
                 const KRB_RE_TERM_REF *driver, KRB_RE_STITCHED_NETWORK *out,
                 SINKS &&sinks) {
  const auto element = [&](int id) {
    return KRB_RE_STITCHED_NETWORK_NODE::routing_element(forest.data(id));
  };
  int top;
  if (driver != nullptr) {
    top = out->append_child(
        out->append_root(KRB_RE_STITCHED_NETWORK_NODE::atom_output_port(
            driver->atom_id, driver->port_type, driver->index)),
        element(root));
  } else {
    top = out->append_root(element(root));
  }
  std::vector<std::pair<int, int>> stack{{root, top}};
  while (!stack.empty()) {
    const auto [src, dst] = stack.back();
    stack.pop_back();
    sinks(src, dst);
    for (int c = forest.first_child(src); c != RE_NETWORK::NONE;
         c = forest.next_sibling(c))
      stack.emplace_back(c, out->append_child(dst, element(c)));
  }
}

} // namespace

void krb_re_create_stitched_network(const KRB_RE_ROUTING &routing,
                                    KRB_RE_STITCHED_NETWORK *out) {
  out->clear();
  const KRB_RE_ROUTING::FOREST &forest = routing.get_forest();
  // The atom input ports attached to routing node FROM, as leaves of TO.
  auto add_sinks = [&](int from, int to) {
    for (const KRB_RE_TERM_REF &t :
         routing.get_terms(KRB_RE_ROUTING_NODE(from, forest.data(from))))
      if (!t.is_output)
        out->append_child(to, KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(
                                  t.atom_id, t.port_type, t.index));
  };
  for (const KRB_RE_ROUTING_NODE &root : routing.get_roots()) {
    const std::vector<KRB_RE_TERM_REF> &terms = routing.get_terms(root);
    auto driver =
        std::find_if(terms.begin(), terms.end(),
                     [](const KRB_RE_TERM_REF &t) { return t.is_output; });
    append_tree(forest, root.get_id(),
                driver != terms.end() ? &*driver : nullptr, out, add_sinks);
  }
}

namespace {

// Where the placed atoms of a netlist meet the routing: each atom's port
// block, the block whose port elements its terminals leave and enter by.
class ATOM_SEATS {
public:
  ATOM_SEATS(const KRB_ATOM_NETLIST &netlist, const MOLP_ROUTE_INFO &route)
      : m_route(route) {
    for (KRB_ATOM_NODE *atom : netlist.nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
      if (atom->is_placed() && molp_is_router_id(atom->get_location_index()))
        m_on_element[atom->get_location_index()].push_back(atom);
      if (const MOLP_GID block = port_block(atom); block != MOLP_ILLEGAL_GID)
        m_atoms[block].push_back(atom);
    }
  }

  // The atoms placed on the routing element a route-graph node is (the
  // pipelining registers sit in routing elements), in netlist order.
  const std::vector<KRB_ATOM_NODE *> &atoms_on(int route_graph_id) const {
    static const std::vector<KRB_ATOM_NODE *> none;
    if (route_graph_id < 0)
      return none;
    auto found = m_on_element.find(
        molp_router_gid(static_cast<std::uint32_t>(route_graph_id)));
    return found == m_on_element.end() ? none : found->second;
  }

  // MOLP_ILLEGAL_GID for an unplaced atom or one whose site has no block
  // with port elements around it.
  MOLP_GID port_block(const KRB_ATOM_NODE *atom) {
    if (atom == nullptr || !atom->is_placed())
      return MOLP_ILLEGAL_GID;
    const MOLP_GID site = atom->get_location_index();
    auto known = m_port_block.find(site);
    if (known != m_port_block.end())
      return known->second;
    const MOLP_PLACE_INFO *place = m_route.get_place_info();
    const MOLP_PLACE_BLOCK *block =
        place != nullptr ? place->get_place_block(site) : nullptr;
    while (block != nullptr &&
           m_route.get_first_port_gid(block->get_global_id()) ==
               MOLP_ILLEGAL_GID)
      block = block->get_container_block();
    const MOLP_GID found =
        block != nullptr ? block->get_global_id() : MOLP_ILLEGAL_GID;
    m_port_block.emplace(site, found);
    return found;
  }

  // The block whose port a route-graph node is; MOLP_ILLEGAL_GID for a wire.
  MOLP_GID owner(int route_graph_id) const {
    return route_graph_id < 0
               ? MOLP_ILLEGAL_GID
               : m_route.get_blc_place_block_gid(molp_router_gid(
                     static_cast<std::uint32_t>(route_graph_id)));
  }

  // The atoms whose port block is BLOCK, in netlist order.
  const std::vector<KRB_ATOM_NODE *> &atoms_at(MOLP_GID block) const {
    static const std::vector<KRB_ATOM_NODE *> none;
    auto found = m_atoms.find(block);
    return found == m_atoms.end() ? none : found->second;
  }

private:
  const MOLP_ROUTE_INFO &m_route;
  std::unordered_map<MOLP_GID, MOLP_GID> m_port_block; // by site
  std::unordered_map<MOLP_GID, std::vector<KRB_ATOM_NODE *>> m_atoms;
  std::unordered_map<MOLP_GID, std::vector<KRB_ATOM_NODE *>> m_on_element;
};

} // namespace

KRB_RE_STITCHED_NETWORK *krb_re_create_stitched_network(
    const RE_NETWORK *blc, const RE_NETWORK *fcd, const RE_NETWORK *crf,
    const KRB_ATOM_NETLIST *netlist, const J4H4_PORT_MAP_INTERFACE *port_map,
    const MOLP_ROUTE_INFO *route_info, const KRB_RE_ROUTING *hint) {
  (void)port_map;
  if (blc == nullptr || fcd == nullptr || crf == nullptr ||
      netlist == nullptr || route_info == nullptr)
    return nullptr;
  ATOM_SEATS seats(*netlist, *route_info);

  // The drivers HINT attached to its roots, by root element.
  std::map<int, KRB_RE_TERM_REF> hinted;
  if (hint != nullptr)
    for (const KRB_RE_ROUTING_NODE &root : hint->get_roots())
      for (const KRB_RE_TERM_REF &t : hint->get_terms(root))
        if (t.is_output)
          hinted.emplace(root.get_route_graph_id(), t);

  // Every tree with the output terminals that fit it best: those on the
  // root's block whose sinks enter by the most of the tree's leaf blocks,
  // then by the fewest other blocks.
  struct TREE {
    const RE_NETWORK *network;
    int root;
    std::vector<const KRB_ATOM_OTERM *> best;
    const KRB_ATOM_OTERM *driver = nullptr;
  };
  std::vector<TREE> trees;
  // The blocks an output terminal's sinks enter by, worked out once however
  // many trees start on its block.
  std::unordered_map<const KRB_ATOM_OTERM *, std::set<MOLP_GID>> sinks_of;
  auto sink_blocks_of = [&](const KRB_ATOM_OTERM *oterm) -> const std::set<MOLP_GID> & {
    auto [it, fresh] = sinks_of.try_emplace(oterm);
    if (fresh)
      for (KRB_ATOM_ITERM *iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (const MOLP_GID b = seats.port_block(iterm->get_node());
            b != MOLP_ILLEGAL_GID)
          it->second.insert(b);
    return it->second;
  };
  // A BLC tree whose root element lies on a tree of the FCD or CRF network
  // is a block-local piece of that tree: it is stitched in there, not a
  // tree of its own.
  std::unordered_set<int> fcd_crf_elements;
  for (const RE_NETWORK *network : {fcd, crf})
    for (int id : *network)
      fcd_crf_elements.insert(network->data(id));
  for (const RE_NETWORK *network : {blc, fcd, crf}) {
    for (int root = network->first_root(); root != RE_NETWORK::NONE;
         root = network->next_sibling(root)) {
      if (network == blc && fcd_crf_elements.count(network->data(root)) != 0)
        continue;
      std::set<MOLP_GID> leaf_blocks;
      for (std::vector<int> pending{root}; !pending.empty();) {
        const int id = pending.back();
        pending.pop_back();
        const int child = network->first_child(id);
        if (child == RE_NETWORK::NONE && id != root) {
          if (const MOLP_GID b = seats.owner(network->data(id));
              b != MOLP_ILLEGAL_GID)
            leaf_blocks.insert(b);
        }
        for (int c = child; c != RE_NETWORK::NONE; c = network->next_sibling(c))
          pending.push_back(c);
      }
      TREE tree{network, root, {}};
      // A register sitting on the tree's first element drives it: its
      // output leaves by that element itself.
      for (const KRB_ATOM_NODE *atom : seats.atoms_on(network->data(root)))
        for (const KRB_ATOM_OTERM *oterm : atom->oterms())
          if (!sink_blocks_of(oterm).empty())
            tree.best.push_back(oterm);
      if (!tree.best.empty()) {
        trees.push_back(std::move(tree));
        continue;
      }
      // Most leaf blocks covered first, then fewest other blocks entered.
      std::pair<std::size_t, std::ptrdiff_t> best{0, 0};
      for (KRB_ATOM_NODE *atom :
           seats.atoms_at(seats.owner(network->data(root)))) {
        for (const KRB_ATOM_OTERM *oterm : atom->oterms()) {
          const std::set<MOLP_GID> &sink_blocks = sink_blocks_of(oterm);
          std::size_t covered = 0;
          for (MOLP_GID b : leaf_blocks)
            covered += sink_blocks.count(b);
          if (covered == 0)
            continue;
          const std::pair<std::size_t, std::ptrdiff_t> key{
              covered, -static_cast<std::ptrdiff_t>(sink_blocks.size() - covered)};
          if (!tree.best.empty() && key < best)
            continue;
          if (tree.best.empty() || best < key) {
            tree.best.clear();
            best = key;
          }
          tree.best.push_back(oterm);
        }
      }
      trees.push_back(std::move(tree));
    }
  }

  // Each terminal drives one tree: first the trees whose hinted driver is
  // among their best, then the others take their first untaken best.
  std::set<const KRB_ATOM_OTERM *> taken;
  for (TREE &tree : trees) {
    auto h = hinted.find(tree.network->data(tree.root));
    if (h == hinted.end())
      continue;
    for (const KRB_ATOM_OTERM *oterm : tree.best)
      if (KRB_RE_TERM_REF::of(*oterm) == h->second && taken.insert(oterm).second) {
        tree.driver = oterm;
        break;
      }
  }
  for (TREE &tree : trees)
    for (auto it = tree.best.begin();
         tree.driver == nullptr && it != tree.best.end(); ++it)
      if (taken.insert(*it).second)
        tree.driver = *it;

  auto out = std::make_unique<KRB_RE_STITCHED_NETWORK>();
  for (const TREE &tree : trees) {
    const RE_NETWORK &network = *tree.network;
    const KRB_RE_TERM_REF driver_ref =
        tree.driver != nullptr ? KRB_RE_TERM_REF::of(*tree.driver) : KRB_RE_TERM_REF{};
    // The driver's sinks below the leaf their block's input element is;
    // one element serves every sink of a block.
    std::set<MOLP_GID> served;
    auto add_sinks = [&](int from, int to) {
      if (tree.driver == nullptr || from == tree.root ||
          network.first_child(from) != RE_NETWORK::NONE)
        return;
      const MOLP_GID block = seats.owner(network.data(from));
      if (block == MOLP_ILLEGAL_GID || !served.insert(block).second)
        return;
      for (KRB_ATOM_ITERM *iterm :
           tree.driver->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (seats.port_block(iterm->get_node()) == block) {
          const KRB_RE_TERM_REF t = KRB_RE_TERM_REF::of(*iterm);
          out->append_child(to, KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(
                                    t.atom_id, t.port_type, t.index));
        }
    };
    append_tree(network, tree.root,
                tree.driver != nullptr ? &driver_ref : nullptr, out.get(),
                add_sinks);
  }
  return out.release();
}

KRB_RE_OTERM_INDEX::KRB_RE_OTERM_INDEX(const KRB_RE_NETLIST *re_netlist) {
  if (re_netlist == nullptr)
    return;
  // Nodes in ascending id order: the first to hold an output keeps it.
  for (const auto &[gid, node] : re_netlist->nodes())
    for (KRB_ATOM_OTERM *oterm : node->get_oterms())
      m_node_of.emplace(oterm, node.get());
}

KRB_RE_NODE *KRB_RE_OTERM_INDEX::find(const KRB_ATOM_OTERM *oterm) const {
  const auto found = m_node_of.find(oterm);
  return found != m_node_of.end() ? found->second : nullptr;
}

KRB_ATOM_PORT_LOOKUP::KRB_ATOM_PORT_LOOKUP(const KRB_ATOM_NODE *atom,
                                           const KRB_RE_OTERM_INDEX *index)
    : m_index(index) {
  if (atom == nullptr)
    return;
  for (KRB_ATOM_OTERM *oterm : atom->oterms())
    m_oterms.push_back(oterm);
}

KRB_RE_NODE *KRB_ATOM_PORT_LOOKUP::get_equivalent_re_oterm(
    const KRB_ATOM_OTERM *oterm) const {
  if (m_index == nullptr || oterm == nullptr)
    return nullptr;
  return m_index->find(oterm);
}

KRB_RE_STITCHED_NETWORK *krb_re_create_unified_network(
    const std::vector<const FOM::FOREST<int, int> *> &networks) {
  auto out = std::make_unique<KRB_RE_STITCHED_NETWORK>();
  // (source node, copy) pairs still to descend into; no recursion, so a deep
  // tree costs no stack.
  std::vector<std::pair<int, int>> pending;
  for (const FOM::FOREST<int, int> *network : networks) {
    if (network == nullptr) continue;
    for (int root = network->first_root(); root != FOM::INVALID_ID;
         root = network->next_sibling(root)) {
      pending.emplace_back(root, out->append_root(KRB_RE_STITCHED_NETWORK_NODE::routing_element(
                                     network->data(root))));
      while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (int child = network->first_child(from); child != FOM::INVALID_ID;
             child = network->next_sibling(child)) {
          pending.emplace_back(child, out->append_child(to, KRB_RE_STITCHED_NETWORK_NODE::routing_element(
                                                                network->data(child))));
        }
      }
    }
  }
  return out.release();
}
