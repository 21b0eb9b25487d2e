#pragma once
// Views of the chip's routing for the debug tools:
// - krb_re_link_fanouts gives the nodes of a routing-element netlist their
//   next elements along the routing's trees;
// - KRB_ATOM_PORT_LOOKUP lists an atom's output terminals and finds the
//   routing element each one leaves its block by;
// - krb_re_create_stitched_network joins each routed tree to the atom output
//   port that drives it: one tree per net, the root keyed by the atom port
//   when the driver is known, the other nodes by routing element, and a leaf
//   per atom input port below the element the port enters by; its overload
//   over the three routing-element networks finds the atom ports from the
//   atom netlist instead.
#include "db_krb_atom/krb_atom_enums.h"
#include "h/fom_forest.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class J4H4_PORT_MAP_INTERFACE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_RE_NETLIST;
class MOLP_ROUTE_INFO;
class KRB_RE_NODE;
class KRB_RE_ROUTING;

struct KRB_RE_STITCHED_NETWORK_NODE {
  // High word 0xFFFFFFFF: a routing element, low word its route-graph id.
  // High word from KEY_OUTPUT_PORT_BASE: an atom output port, low word the
  // atom id, output port type = high word - KEY_OUTPUT_PORT_BASE.
  std::uint64_t key = 0;
  // High word from KEY_INPUT_PORT_BASE up to below KEY_OUTPUT_PORT_BASE: an
  // atom input port, low word the atom id, input port type = high word -
  // KEY_INPUT_PORT_BASE.
  // For an atom port: the literal index in the low 16 bits.
  std::uint32_t port_index = 0;

  static constexpr std::uint32_t KEY_OUTPUT_PORT_BASE = 27938;
  static constexpr std::uint32_t KEY_ROUTING_ELEMENT = 0xFFFFFFFFu;
  static constexpr std::uint32_t KEY_INPUT_PORT_BASE = 1;

  std::uint32_t high() const { return static_cast<std::uint32_t>(key >> 32); }
  std::uint32_t low() const { return static_cast<std::uint32_t>(key); }
  bool is_routing_element() const {
    return high() == KEY_ROUTING_ELEMENT && low() != KEY_ROUTING_ELEMENT;
  }
  bool is_atom_output_port() const {
    return high() >= KEY_OUTPUT_PORT_BASE && high() != KEY_ROUTING_ELEMENT;
  }
  bool is_atom_input_port() const {
    return high() >= KEY_INPUT_PORT_BASE && high() < KEY_OUTPUT_PORT_BASE;
  }
  int get_input_port_type() const {
    return static_cast<int>(high() - KEY_INPUT_PORT_BASE);
  }
  int get_atom_id() const { return static_cast<int>(low()); }
  int get_output_port_type() const {
    return static_cast<int>(high() - KEY_OUTPUT_PORT_BASE);
  }
  unsigned get_port_index() const { return port_index & 0xFFFFu; }

  static KRB_RE_STITCHED_NETWORK_NODE routing_element(int route_graph_id);
  static KRB_RE_STITCHED_NETWORK_NODE
  atom_output_port(int atom_id, int port_type, unsigned index);
  static KRB_RE_STITCHED_NETWORK_NODE
  atom_input_port(int atom_id, int port_type, unsigned index);
};

using KRB_RE_STITCHED_NETWORK = FOM::FOREST<KRB_RE_STITCHED_NETWORK_NODE, int>;

// Links every node of RE_NETLIST to the nodes of its children in ROUTING
// (fan-outs cleared first), and the nodes an atom's input terminal enters by
// to that atom.
void krb_re_link_fanouts(const KRB_RE_ROUTING &routing,
                         KRB_RE_NETLIST *re_netlist);

// The stitched network of ROUTING; a tree whose root has no driving atom
// port attached keeps its routing element as the root.
void krb_re_create_stitched_network(const KRB_RE_ROUTING &routing,
                                    KRB_RE_STITCHED_NETWORK *out);

// The stitched network of the routing-element networks BLC, FCD and CRF
// (node data: route-graph node ids), their trees in that order (a BLC tree
// whose root element lies on an FCD or CRF tree is a piece of that tree and
// no tree of its own), with the
// atom ports taken from NETLIST: a tree's driver is the output terminal of an
// atom whose port block (its site, or the nearest container with port
// elements, in ROUTE_INFO's device) owns the root element and whose sinks
// enter by the blocks of the tree's leaves: the ones covering most leaf
// blocks, of those the ones with sinks in the fewest other blocks. A block's
// port elements serve all its atoms alike, so several terminals may fit a
// tree equally: then the one HINT (a routing of the same networks, may be
// null) attaches to the tree's root element is taken, else the first in
// netlist order; each terminal drives one tree. Below every leaf that is a block's input
// element come the driver's sinks whose port block is that block, in fan-out
// order. A tree with no such driver keeps its root element as the root.
// Terminals are found by where their atoms sit, since the block ports the
// port map names are ports of block types, not routing elements, so PORT_MAP
// is not read and may be null (a family that builds no port map). A new
// network (the caller frees it); null when a network, the netlist or the
// route info is missing.
KRB_RE_STITCHED_NETWORK *krb_re_create_stitched_network(
    const FOM::FOREST<int, int> *blc, const FOM::FOREST<int, int> *fcd,
    const FOM::FOREST<int, int> *crf, const KRB_ATOM_NETLIST *netlist,
    const J4H4_PORT_MAP_INTERFACE *port_map, const MOLP_ROUTE_INFO *route_info,
    const KRB_RE_ROUTING *hint = nullptr);

// One network holding the trees of NETWORKS (node data: route-graph node
// ids; null entries are skipped), network after network, each tree's shape
// kept and every node a routing element. A new network the caller frees.
KRB_RE_STITCHED_NETWORK *krb_re_create_unified_network(
    const std::vector<const FOM::FOREST<int, int> *> &networks);

// The routing element each atom output leaves its block by, for every
// output of a routing-element netlist, found in one walk of the netlist (a
// walk per output grew with the square of the design).
class KRB_RE_OTERM_INDEX {
public:
  // RE_NETLIST may be null: then no output has a routing element.
  explicit KRB_RE_OTERM_INDEX(const KRB_RE_NETLIST *re_netlist);
  // The lowest-id node that holds OTERM; null when none does.
  KRB_RE_NODE *find(const KRB_ATOM_OTERM *oterm) const;

private:
  std::unordered_map<const KRB_ATOM_OTERM *, KRB_RE_NODE *> m_node_of;
};

class KRB_ATOM_PORT_LOOKUP {
public:
  // INDEX may be null: then no terminal has a routing element.
  KRB_ATOM_PORT_LOOKUP(const KRB_ATOM_NODE *atom,
                       const KRB_RE_OTERM_INDEX *index);

  const std::vector<KRB_ATOM_OTERM *> &get_atom_oterms() const {
    return m_oterms;
  }
  // The routing element the terminal leaves its block by; null when it is
  // not routed.
  KRB_RE_NODE *get_equivalent_re_oterm(const KRB_ATOM_OTERM *oterm) const;

private:
  std::vector<KRB_ATOM_OTERM *> m_oterms;
  const KRB_RE_OTERM_INDEX *m_index;
};
