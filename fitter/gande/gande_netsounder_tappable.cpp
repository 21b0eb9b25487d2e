/*
 * Works out which atom outputs can be reached by incremental routing and stores the answer as the
 * VUX_TAPPABLE flag on their instance names, where is_tappable reads it. An update first clears
 * the old flags, then marks afresh by one of two routes: a walk over the RE netlist when it has
 * nodes, or a search of the stitched routing network otherwise. Both judge routing elements by
 * looking up their kind in the current device. The network route also fills a per-kind class cache
 * and can write a random sample of the marked outputs to an echo file, optionally limited to the
 * busiest clock.
 */
#include "fitter/gande/gande_netsounder_impl.h"

#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_jex/jex_stitched_network.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_nep/nep_info.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_file_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_clock_util.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <unordered_map>

namespace {

constexpr const char *GANDE_NETSOUNDER_TAPPABLE_SOURCE = "fitter/gande/gande_netsounder";
constexpr int ELEMENT_CLASS_DATA = 20;

// REACH and BLOCK end the search of a routing tree, with a yes and a no; NEUTRAL lets it go on to
// the next element.
enum class TREE_CLASS { REACH, BLOCK, NEUTRAL };

// Class 0, which stands for an unknown element, falls into the default and so neither proves nor
// rules out reachability.
TREE_CLASS classify(int element_class) {
  switch (element_class) {
  case 1:
  case 4:
  case 5:
  case 6:
  case 10:
  case 11:
    return TREE_CLASS::REACH;
  case 8:
  case 9:
    return TREE_CLASS::BLOCK;
  default:
    return TREE_CLASS::NEUTRAL;
  }
}

// The list is scanned from the front, so its order does not matter. A kind of -1 is not in it, so
// an element that cannot be looked up never counts as a wire.
bool is_vertical_or_horizontal_wire(int kind) {
  static constexpr int KINDS[] = {43,  273, 275, 277, 278, 279, 294,
                                  297, 298, 300, 339, 340, 341, 342,
                                  343, 344, 345, 561, 659};
  return std::find(std::begin(KINDS), std::end(KINDS), kind) != std::end(KINDS);
}

// Each workaround announces itself once per process.
void hack_banner(std::atomic<bool> &shown, int line) {
  // The exchange sets the flag and returns its old value in one atomic step, so only one caller
  // prints even when several threads arrive together.
  if (shown.exchange(true))
    return;
  gande_debug_printf("****** HACK WARNING ******");
  gande_debug_printf("\t%s(%d) contains a hack by %s.", GANDE_NETSOUNDER_TAPPABLE_SOURCE, line,
                     "the fitter team");
  gande_debug_printf("\tIt should be fixed by %s.",
                     "Make wavetrap work with TOV");
  gande_debug_printf("**** END HACK WARNING ****");
}

// Oterms without an instance name have nowhere to keep the flag and are passed over.
void mark(ZAL_INSTANCE_NAME *name) {
  if (name != nullptr)
    name->get_flags().set_flag(GANDE_NETSOUNDER_IMPL::VUX_TAPPABLE);
}

std::string short_path(const KRB_ATOM_OTERM *oterm) {
  const ZAL_INSTANCE_NAME *name = oterm->get_instance_name();
  return name != nullptr ? name->get_short_hpath() : oterm->get_string_hpath();
}

// One global input among the fan-outs is enough. The network pass uses this to leave such outputs
// unmarked.
bool drives_global_input(const KRB_ATOM_OTERM *oterm) {
  for (KRB_ATOM_ITERM *iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
    if (iterm->is_global())
      return true;
  return false;
}

// The oterm of a clock: from the clock's one timing node, breadth first over
// at most 100 timing nodes, the last oterm seen before an edge into a global
// input terminal (global types 0 and 3 do not count).
KRB_ATOM_OTERM *find_clock_oterm(const MUV_CLOCK_UTIL &util, int clock_id) {
  // The search needs a clock with exactly one timing node, because it has a single starting point.
  const std::vector<const ROZ_NODE *> &nodes =
      util.get_clock_roz_nodes(clock_id);
  if (nodes.size() != 1)
    GANDE_INTERNAL_ERROR("clk_roz_nodes.size() == 1", GANDE_NETSOUNDER_TAPPABLE_SOURCE);
  constexpr int MAX_VISITS = 100;
  // Each queue entry carries the last oterm met on its own path, so branches that split do not
  // overwrite each other's candidate.
  std::deque<std::pair<const ROZ_NODE *, KRB_ATOM_OTERM *>> queue{
      {nodes.front(), nullptr}};
  for (int visits = 0; !queue.empty() && visits < MAX_VISITS; ++visits) {
    auto [node, current] = queue.front();
    queue.pop_front();
    // A node without an oterm keeps the one inherited from its predecessor.
    if (KRB_ATOM_OTERM *oterm = util.get_node_oterm(node))
      current = oterm;
    for (const ROZ_EDGE *edge : node->get_fanout_edges()) {
      const KRB_ATOM_ITERM *iterm = edge->get_iterm();
      const int global =
          iterm != nullptr ? static_cast<int>(iterm->get_global()) : 0;
      // With oterm X as the current one, an edge into a terminal of global type 1 returns X, while
      // type 0 or 3 queues the edge's target node and the search goes on. A global terminal met
      // before any oterm is passed over in the same way.
      if (global != 0 && global != 3 && current != nullptr)
        return current;
      queue.emplace_back(edge->get_dst_node(), current);
    }
  }
  // Reached when the queue runs dry or 100 nodes have been taken from it without a match.
  GANDE_INTERNAL_ERROR("clk_oterm != nullptr", GANDE_NETSOUNDER_TAPPABLE_SOURCE);
  return nullptr;
}

// Looks at the inputs of the atom that owns the oterm, and only at global ones, so data inputs fed
// by the clock net do not count. A null clock matches nothing.
bool is_clocked_by(const KRB_ATOM_OTERM *oterm, const KRB_ATOM_OTERM *clock) {
  if (clock == nullptr)
    return false;
  for (const KRB_ATOM_ITERM *iterm : oterm->get_node()->iterms())
    if (iterm->is_global() && iterm->get_source() == clock)
      return true;
  return false;
}

// Either source of evidence is enough: the chip entry's own routing indication or a routing object
// that is not empty.
bool has_routing(const KRB_CHIP_DB_ENTRY *chip) {
  return chip != nullptr &&
         (chip->has_routing_information() ||
          (chip->get_routing() != nullptr && !chip->get_routing()->empty()));
}

} // namespace

// The environment takes precedence whenever there is one; the member pointer serves only when the
// object works without it. chip() follows the same rule.
KRB_ATOM_NETLIST *GANDE_NETSOUNDER_IMPL::netlist() const {
  return m_env != nullptr ? m_env->get_atom_netlist() : m_netlist;
}

KRB_CHIP_DB_ENTRY *GANDE_NETSOUNDER_IMPL::chip() const {
  return m_env != nullptr ? m_env->get_chip_db_entry() : m_chip;
}

// Reads the flag as the last update left it and computes nothing, so it is only as current as that
// update. A null name is not tappable.
bool GANDE_NETSOUNDER_IMPL::is_tappable(const ZAL_INSTANCE_NAME *name) {
  return name != nullptr && name->get_flags().test_flag(VUX_TAPPABLE);
}

// Follows the chain from the current device to its die and routing data, and gives -1 if a link is
// missing. The argument is a route graph id, which has to be turned into a router gid before the
// lookup.
int GANDE_NETSOUNDER_IMPL::get_element_kind(
    std::uint32_t route_graph_id) const {
  const DEV_DEVICE *device = YUST_UTILITY::get_current_device();
  const DEV_DIE_INFO *die =
      device != nullptr ? device->get_die_info() : nullptr;
  const MOLP_DIE_INFO *molp =
      die != nullptr ? die->get_molp_die_info() : nullptr;
  if (molp == nullptr || molp->get_route_info() == nullptr)
    return -1;
  return static_cast<int>(
      molp->get_element_enum_of_gid(molp_router_gid(route_graph_id)));
}

// Gives 0 when there is no device, no description of the element, or no class in that description.
int GANDE_NETSOUNDER_IMPL::get_element_class(int element_kind) const {
  const DEV_DEVICE *device = YUST_UTILITY::get_current_device();
  const DEV_BASIC_INFO *basic =
      device != nullptr ? device->get_basic_info() : nullptr;
  const DEV_ELEMENT_DESC *desc =
      basic != nullptr ? basic->get_element_by_enum(
                             static_cast<DEV_ELEMENT_ENUM>(element_kind))
                       : nullptr;
  return desc != nullptr && desc->is_valid_int_enum(ELEMENT_CLASS_DATA)
             ? desc->get_int_data(ELEMENT_CLASS_DATA)
             : 0;
}

bool GANDE_NETSOUNDER_IMPL::is_in_pipeline_block(
    const KRB_ATOM_NODE *atom) const {
  const DEV_DEVICE *device = YUST_UTILITY::get_current_device();
  return HEP_DEV_UTPL_UTIL::is_utpl_lab_gid(
      device != nullptr ? device->get_die_info() : nullptr,
      atom->get_location_index());
}

// Needs m_class_cache to be sized to NUM_ELEMENT_KINDS first, which the network pass does before
// its search. Kinds outside that range, -1 included, get class 0 without touching the cache.
int GANDE_NETSOUNDER_IMPL::cached_class(int element_kind) {
  if (element_kind < 0 || element_kind >= NUM_ELEMENT_KINDS)
    return 0;
  int &entry = m_class_cache[static_cast<std::size_t>(element_kind)];
  // Zero doubles as "not looked up yet". A kind of class 4 is fetched once and then served from
  // the cache, while a kind whose class really is 0 is fetched again on each call.
  if (entry == 0)
    entry = get_element_class(element_kind);
  return entry;
}

// The entry point for refreshing the flags. Clearing comes first, so if there is no routing to
// judge by, the update ends with no output marked, not with stale answers.
void GANDE_NETSOUNDER_IMPL::update_oterm_zal_instance_tappable_flags() {
  clear_all_atom_oterm_tappable_flags();
  KRB_ATOM_NETLIST *atoms = netlist();
  // With this setting on, the outputs of all atoms that are not hierarchical are marked with no
  // check of routing, ports or fan-out.
  if (cfg_is_on("netsounder_allow_probing_all_signal", false)) {
    static std::atomic<bool> banner{false};
    if (atoms == nullptr)
      return;
    for (KRB_ATOM_NODE *atom : atoms->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
      if (HEP_ATOM_UTIL::is_hierarchical(atom)) {
        hack_banner(banner, __LINE__);
        continue;
      }
      for (KRB_ATOM_OTERM *oterm : atom->oterms())
        mark(oterm->get_instance_name());
    }
    return;
  }
  const KRB_CHIP_DB_ENTRY *entry = chip();
  if (!has_routing(entry))
    return;
  // An RE netlist that exists but has no nodes would yield no answers, so it is treated like a
  // missing one.
  if (entry->get_re_netlist() == nullptr ||
      !entry->get_re_netlist()->has_nodes())
    update_oterm_zal_instance_tappable_flags_from_re_network();
  else
    update_oterm_zal_instance_tappable_flags_from_re_netlist();
}

// Goes through the names of each design partition and not through the atoms, so a flag is removed
// even from a name that no atom in the netlist refers to.
void GANDE_NETSOUNDER_IMPL::clear_all_atom_oterm_tappable_flags() {
  gande_debug_printf("Clearing tappable flag all oterms...");
  unsigned cleared = 0;
  const TOV_DESIGN *design = TOV_ROOT::get()->get_design();
  if (design != nullptr) {
    for (const TOV_PARTITION *partition : design->get_partitions()) {
      const ZAL_NAMESPACE *ns = partition->get_zal();
      if (ns == nullptr)
        continue;
      for (ZAL_INSTANCE_NAME *name : ns->get_names()) {
        if (name == nullptr)
          continue;
        // Tested before the clear, since the count covers only flags that were really set.
        if (name->get_flags().test_flag(VUX_TAPPABLE))
          ++cleared;
        name->get_flags().clear_flag(VUX_TAPPABLE);
      }
    }
  }
  gande_debug_printf("Cleared %u VUX_TAPPABLE flags", cleared);
}

bool GANDE_NETSOUNDER_IMPL::is_incremental_route_possible(
    const KRB_RE_NODE *start) {
  // Depth first over the fan-outs in order, without recursion; the first
  // element that reaches vertical or horizontal routing answers.
  std::vector<const KRB_RE_NODE *> stack{start};
  while (!stack.empty()) {
    const KRB_RE_NODE *node = stack.back();
    stack.pop_back();
    if (node == nullptr)
      continue;
    // An element that belongs to an atom ends its branch, unless the atom is an I/O input buffer,
    // through which the walk continues. The rule applies to the start element as well.
    if (node->get_atom() != nullptr && !node->get_atom()->is_io_ibuf())
      continue;
    const MOLP_GID gid = node->get_global_id();
    // Without a global id the kind cannot be looked up, so the branch is dropped and its fan-outs
    // are not tried.
    if (gid == MOLP_ILLEGAL_GID) {
      gande_debug_printf("found a valid re without a globalid");
      continue;
    }
    const int kind = get_element_kind(molp_gid_index(gid));
    if (is_vertical_or_horizontal_wire(kind)) {
      gande_debug_printf("fans out to v or h");
      return true;
    }
    gande_debug_printf("does not fan out to v or h, %d", kind);
    const std::vector<KRB_RE_NODE *> &fanouts = node->get_fanouts();
    // Pushed in reverse because the stack hands back the last one first: for fan-outs a, b, c the
    // walk takes a and all that lies below it before b.
    for (auto it = fanouts.rbegin(); it != fanouts.rend(); ++it)
      stack.push_back(*it);
  }
  return false;
}

// Relies on the caller having seen that the chip entry exists and that its RE netlist has nodes.
// The verdict for an oterm comes from its port and fan-out, from the routing walk, or from both.
void GANDE_NETSOUNDER_IMPL::
    update_oterm_zal_instance_tappable_flags_from_re_netlist() {
  static std::atomic<bool> banner{false};
  const KRB_RE_NETLIST *re_netlist = chip()->get_re_netlist();
  // Built once for the whole netlist and shared by the lookup made for each atom.
  const KRB_RE_OTERM_INDEX re_oterms(re_netlist);
  int tappable_count = 0;
  int positive = 0;
  int negative = 0;
  for (KRB_ATOM_NODE *atom : netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
    if (HEP_ATOM_UTIL::is_hierarchical(atom)) {
      hack_banner(banner, __LINE__);
      continue;
    }
    const KRB_ATOM_PORT_LOOKUP lookup(atom, &re_oterms);
    const bool register_like = atom->is_ff();
    for (KRB_ATOM_OTERM *oterm : lookup.get_atom_oterms()) {
      if (oterm == nullptr)
        GANDE_INTERNAL_ERROR("oterm != 0", GANDE_NETSOUNDER_TAPPABLE_SOURCE);
      ZAL_INSTANCE_NAME *name = oterm->get_instance_name();
      if (name == nullptr)
        continue;
      // Atoms with bit 41 set stay unmarked, since all flags were cleared before this pass.
      if (atom->bit_is_legal(41) && atom->test_bit(41))
        continue;
      const int usage = static_cast<int>(oterm->get_any_usage_as());
      // Used only to count and log disagreements with the routing walk; it has no influence on the
      // flag.
      const bool nep_says =
          atom->implements(oterm->get_port_type()) &&
          atom->get_atom_type() != 420 &&
          NEP_INFO::is_port_tappable(static_cast<int>(atom->get_wysiwyg_type()),
                                     atom->get_wysiwyg_output_type(usage), 1);
      bool tappable = false;
      // The routing walk is the default, and where it runs it overwrites tappable in both
      // directions. A branch that wants its own verdict to stand must clear route_check.
      bool route_check = true;
      if (atom->is_lcell_comb() || register_like) {
        if (!oterm->has_fanout(KRB_TRAVERSE::HIERARCHICAL)) {
          route_check = true;
        } else if (usage == 0 || usage == 44 || usage == 45) {
          gande_debug_printf("Can't tap a carry port: %s",
                             name->get_short_hpath().c_str());
        } else if (usage == 10 && oterm->get_number_of_fanout(
                                      KRB_TRAVERSE::HIERARCHICAL) == 1) {
          // A single fan-out is accepted without the walk unless it enters a LUTRAM by usage 83 or
          // 20; in that case the routing has to prove it.
          tappable = true;
          const KRB_ATOM_ITERM *fanout =
              oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
          const int fanout_usage = static_cast<int>(fanout->get_any_usage_as());
          route_check = fanout->get_node()->is_lutram() &&
                        (fanout_usage == 83 || fanout_usage == 20);
        } else {
          // Any other connected output of a LUT or register is accepted on its fan-out alone.
          tappable = true;
          route_check = false;
          gande_debug_printf("Route check overridden");
        }
      }
      if (route_check) {
        // An oterm with no counterpart in the RE netlist fails the check just like one whose walk
        // finds no wire.
        const KRB_RE_NODE *re = lookup.get_equivalent_re_oterm(oterm);
        if (re != nullptr && is_incremental_route_possible(re)) {
          tappable = true;
          if (!nep_says) {
            gande_debug_printf("!!! NEP says the opposite");
            // Here the routing reaches a wire although NEP refuses the port; the positive counter
            // holds the opposite case. Oterms that skipped the routing check enter neither.
            ++negative;
          }
        } else {
          tappable = false;
          if (nep_says) {
            gande_debug_printf("!!! NEP says the opposite");
            ++positive;
          }
          if (oterm->is_registered() && register_like)
            gande_debug_printf("registered oterm not tappable");
        }
      }
      // Comes after the routing check so that it has the last word: a register in a mode other
      // than 0, 392 or 394 is never marked, however good its routing.
      if (register_like && atom->get_mode() != 0 && atom->get_mode() != 392 &&
          atom->get_mode() != 394)
        tappable = false;
      if (tappable && !atom->is_pseudo_diff_out()) {
        mark(name);
        ++tappable_count;
      }
    }
  }
  gande_debug_printf("Number of tappable oterms: %d, Number of non-tappable "
                     "oterms: %d, number of nep pos disc: %d, "
                     "number of nep neg disc: %d",
                     tappable_count, 0, positive, negative);
}

// Each root that is an atom output port heads a tree of the elements it drives. The output is
// marked if the first deciding element in that tree is of a REACH class and no global input is
// among its fan-outs.
void GANDE_NETSOUNDER_IMPL::
    update_oterm_zal_instance_tappable_flags_from_re_network() {
  const std::unique_ptr<KRB_RE_STITCHED_NETWORK> network =
      jex_create_stitched_network(chip());
  // Emptied on each run, because the classes come from the current device and that may differ from
  // the last run's. cached_class also depends on this sizing.
  m_class_cache.assign(NUM_ELEMENT_KINDS, 0);
  const int print_count = cfg_get_int_value("gande_print_vux_tappable", 0);
  const bool ff_only = cfg_is_on("gande_print_vux_tappable_ff_only", false);
  // The network names atoms by id only, so this map leads back to the atom. Should an id occur
  // twice, the first atom is kept.
  std::unordered_map<int, KRB_ATOM_NODE *> atoms_by_id;
  for (KRB_ATOM_NODE *atom : netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
    atoms_by_id.emplace(atom->get_id(), atom);

  const bool use_existing_clock =
      cfg_is_on("gande_print_vux_tappable_use_existing_clk", false);
  std::string clock_name;
  // Choosing a clock scans all the input terminals in the netlist, so it is done only when the
  // echo file is wanted and is to be limited to a clock.
  const KRB_ATOM_OTERM *clock = print_count != 0 && use_existing_clock
                                    ? select_clock_oterm(&clock_name)
                                    : nullptr;
  // If the limit to an existing clock is on but no clock was found, clock is null and nothing
  // qualifies for the echo file.
  auto printable = [&](const KRB_ATOM_OTERM *oterm) {
    return print_count >= 1 &&
           (!use_existing_clock || is_clocked_by(oterm, clock));
  };

  std::vector<KRB_ATOM_OTERM *> print_list;
  int count = 0;
  constexpr int NONE = KRB_RE_STITCHED_NETWORK::NONE;
  // A null network gives no roots, so the loop is skipped and only the pipeline registers further
  // down can be marked.
  for (int root = network ? network->first_root() : NONE; root != NONE;
       root = network->next_sibling(root)) {
    const KRB_RE_STITCHED_NETWORK_NODE &top = network->data(root);
    if (!top.is_atom_output_port())
      continue;
    TREE_CLASS verdict = TREE_CLASS::NEUTRAL;
    // Walks the tree in preorder using only parent and sibling links. If root has children a and
    // b, and a has child c, the order is a, c, b, and the first REACH or BLOCK stops it.
    for (int id = network->first_child(root);
         id != NONE && verdict == TREE_CLASS::NEUTRAL;) {
      const KRB_RE_STITCHED_NETWORK_NODE &data = network->data(id);
      // An element that is not routing leaves the verdict open, but its children are still
      // visited.
      if (data.is_routing_element())
        verdict = classify(cached_class(get_element_kind(data.low())));
      if (network->first_child(id) != NONE) {
        id = network->first_child(id);
        continue;
      }
      // After a leaf, climbs until a node with another sibling turns up. Arriving back at the root
      // means the tree is exhausted, and the test for it keeps the walk from straying into the
      // next root's tree.
      while (id != root && network->next_sibling(id) == NONE)
        id = network->parent(id);
      id = id == root ? NONE : network->next_sibling(id);
    }
    // A tree that ends still NEUTRAL is refused too, so reachability has to be shown.
    if (verdict != TREE_CLASS::REACH)
      continue;
    auto atom = atoms_by_id.find(top.get_atom_id());
    if (atom == atoms_by_id.end())
      continue;
    KRB_ATOM_OTERM *oterm = atom->second->get_output_term_by_type(
        static_cast<DB_OUTPUT_PORT_TYPE>(top.get_output_port_type()),
        top.get_port_index());
    // The output is identified by port type and index together, and an atom that lacks it is
    // skipped.
    if (oterm == nullptr || drives_global_input(oterm))
      continue;
    mark(oterm->get_instance_name());
    ++count;
    if (printable(oterm))
      print_list.push_back(oterm);
  }
  // Marked pipeline registers outside the pipelining blocks stay reachable
  // whatever their routing, except those feeding a LUTRAM.
  if (cfg_is_on("gande_set_tappable_utpl", true))
    for (KRB_ATOM_NODE *atom : netlist()->nodes(KRB_TRAVERSE::LOCAL)) {
      if (!HEP_ATOM_UTIL::is_utpl_marked_reg(atom) ||
          is_in_pipeline_block(atom) ||
          HEP_UTPL_UTIL::is_utpl_ff_atom_driving_lutram(atom, true))
        continue;
      for (KRB_ATOM_OTERM *oterm : atom->oterms()) {
        mark(oterm->get_instance_name());
        ++count;
        if (printable(oterm))
          print_list.push_back(oterm);
      }
    }
  gande_debug_printf("Set VUX_TAPPABLE flag on %d names", count);
  // The list is handed over, not copied, as it is not needed again. clock_name is empty unless a
  // clock was chosen above.
  if (print_count >= 1)
    write_echo_file(std::move(print_list), print_count, ff_only, clock_name);
}

// Chooses the clock oterm that feeds the most global input terminals. Returns null, with the name
// untouched, when none feeds any.
const KRB_ATOM_OTERM *
GANDE_NETSOUNDER_IMPL::select_clock_oterm(std::string *name) const {
  const MUV_CLOCK_UTIL *util = muv_get_clock_util();
  if (util == nullptr)
    GANDE_INTERNAL_ERROR("clock_util", GANDE_NETSOUNDER_TAPPABLE_SOURCE);
  // Clock oterms in the order the clocks first name them; a clock oterm
  // shared by two clocks keeps the first name.
  std::vector<std::pair<const KRB_ATOM_OTERM *, std::string>> clocks;
  std::unordered_map<const KRB_ATOM_OTERM *, int> counts;
  for (int id : util->get_clock_ids()) {
    const KRB_ATOM_OTERM *oterm = find_clock_oterm(*util, id);
    // The insert succeeds only the first time an oterm is seen, which is what keeps clocks free of
    // repeats and in the order of the ids.
    if (counts.emplace(oterm, 0).second)
      clocks.emplace_back(oterm, util->get_clock_name(id));
  }
  if (!counts.empty())
    for (const KRB_ATOM_NODE *atom : netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
      for (const KRB_ATOM_ITERM *iterm : atom->iterms()) {
        const KRB_ATOM_OTERM *source = iterm->get_source();
        if (source == nullptr || !iterm->is_global())
          continue;
        // Only sources already known as clock oterms are counted; other global signals are not in
        // the map and drop out here.
        auto it = counts.find(source);
        if (it != counts.end())
          ++it->second;
      }
  const KRB_ATOM_OTERM *chosen = nullptr;
  int best = 0;
  // Goes through the ordered list and not the map, so the result does not depend on hashing. The
  // strict comparison lets the earlier clock win a tie: counts of 5, 8 and 8 choose the second.
  for (const auto &[oterm, clock_name] : clocks)
    if (counts[oterm] > best) {
      best = counts[oterm];
      chosen = oterm;
      *name = clock_name;
    }
  if (chosen == nullptr)
    return nullptr;
  // A clock with an empty name is identified by the path of its oterm, so the CLOCK line of the
  // echo file is still written.
  if (name->empty())
    *name = short_path(chosen);
  gande_debug_printf("WVT: Found clock %s oterm=%s", name->c_str(),
                     short_path(chosen).c_str());
  return chosen;
}

// Writes an optional CLOCK line and then up to print_count lines of type and path. The list is
// taken by value because it is shuffled here.
void GANDE_NETSOUNDER_IMPL::write_echo_file(
    std::vector<KRB_ATOM_OTERM *> print_list, int print_count, bool ff_only,
    const std::string &clock_name) const {
  if (netlist() == nullptr)
    GANDE_INTERNAL_ERROR("netlist", GANDE_NETSOUNDER_TAPPABLE_SOURCE);
  // The order follows the C library's random state, as the debug tools
  // that read the file expect a fresh sample on each run.
  std::shuffle(print_list.begin(), print_list.end(),
               std::minstd_rand(static_cast<unsigned>(std::rand())));
  std::string text;
  if (!clock_name.empty())
    text += "CLOCK," + clock_name + "\n";
  int written = 0;
  for (const KRB_ATOM_OTERM *oterm : print_list) {
    // Counts lines written, not entries looked at. With a limit of 2, ff_only on and the order
    // register, LUT, register, both registers are written.
    if (written >= print_count)
      break;
    const KRB_ATOM_NODE *atom = oterm->get_node();
    if (ff_only && !atom->is_ff())
      continue;
    const int wysiwyg = static_cast<int>(atom->get_wysiwyg_type());
    // WYSIWYG type 990 is written as "unknown" without asking NEP_INFO for a name.
    const std::string type = wysiwyg != 990
                                 ? NEP_INFO::get_string_name(wysiwyg, 1)
                                 : std::string("unknown");
    text += type + "," + short_path(oterm) + "\n";
    ++written;
  }
  // A failed write is only logged; the flags have been set by then and stay valid.
  if (!gande_write_file_without_following_links("gande_vux_tappable.echo", text,
                                                true))
    gande_debug_printf("Cannot write gande_vux_tappable.echo");
}
