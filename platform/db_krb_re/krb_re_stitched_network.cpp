#include "db_krb_re/krb_re_stitched_network.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"

#include <algorithm>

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

void krb_re_create_stitched_network(const KRB_RE_ROUTING &routing,
                                    KRB_RE_STITCHED_NETWORK *out) {
  out->clear();
  const KRB_RE_ROUTING::FOREST &forest = routing.get_forest();
  // The atom input ports that enter by routing node FROM, as leaves of TO.
  auto add_sinks = [&](int from, int to) {
    for (const KRB_RE_TERM_REF &t :
         routing.get_terms(KRB_RE_ROUTING_NODE(from, forest.data(from))))
      if (!t.is_output)
        out->append_child(to, KRB_RE_STITCHED_NETWORK_NODE::atom_input_port(
                                  t.atom_id, t.port_type, t.index));
  };
  // Copies the routing tree below FROM under TO, depth first without
  // recursion.
  auto copy_children = [&](int from, int to) {
    std::vector<std::pair<int, int>> stack{{from, to}};
    while (!stack.empty()) {
      const auto [src, dst] = stack.back();
      stack.pop_back();
      add_sinks(src, dst);
      for (int c = forest.first_child(src); c != KRB_RE_ROUTING::FOREST::NONE;
           c = forest.next_sibling(c)) {
        const int copy = out->append_child(
            dst, KRB_RE_STITCHED_NETWORK_NODE::routing_element(forest.data(c)));
        stack.emplace_back(c, copy);
      }
    }
  };
  for (const KRB_RE_ROUTING_NODE &root : routing.get_roots()) {
    const std::vector<KRB_RE_TERM_REF> &terms = routing.get_terms(root);
    auto driver =
        std::find_if(terms.begin(), terms.end(),
                     [](const KRB_RE_TERM_REF &t) { return t.is_output; });
    int top;
    if (driver != terms.end()) {
      top = out->append_root(KRB_RE_STITCHED_NETWORK_NODE::atom_output_port(
          driver->atom_id, driver->port_type, driver->index));
      const int element =
          out->append_child(top, KRB_RE_STITCHED_NETWORK_NODE::routing_element(
                                     forest.data(root.get_id())));
      copy_children(root.get_id(), element);
    } else {
      top = out->append_root(KRB_RE_STITCHED_NETWORK_NODE::routing_element(
          forest.data(root.get_id())));
      copy_children(root.get_id(), top);
    }
  }
}

KRB_ATOM_PORT_LOOKUP::KRB_ATOM_PORT_LOOKUP(const KRB_ATOM_NODE *atom,
                                           const KRB_RE_NETLIST *re_netlist)
    : m_re_netlist(re_netlist) {
  if (atom == nullptr)
    return;
  for (KRB_ATOM_OTERM *oterm : atom->oterms())
    m_oterms.push_back(oterm);
}

KRB_RE_NODE *KRB_ATOM_PORT_LOOKUP::get_equivalent_re_oterm(
    const KRB_ATOM_OTERM *oterm) const {
  if (m_re_netlist == nullptr || oterm == nullptr)
    return nullptr;
  for (const auto &[gid, node] : m_re_netlist->nodes()) {
    const std::vector<KRB_ATOM_OTERM *> &oterms = node->get_oterms();
    if (std::find(oterms.begin(), oterms.end(), oterm) != oterms.end())
      return node.get();
  }
  return nullptr;
}
