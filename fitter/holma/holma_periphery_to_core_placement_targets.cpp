// Periphery-to-core target collection: the constrained (or slack-windowed)
// transfers of unplaced core registers, their port route nodes and their
// groups, and the UIB/ESRAM transfers by clock domain.
#include "fitter/holma/holma_periphery_to_core_placement.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_atom_util.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_registrar.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_zud/zud_region.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <climits>
#include <memory>
#include <set>

namespace {

constexpr const char* HP2CC_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
constexpr int HP2CC_DEV_ELEMENT_FF = DEV_ELEMENT_FF;

// The option numbers of one direction. The two readers below take such a set, so the same code
// serves p2c and c2p.
struct HP2CC_OPTIONS {
    int max_wire, min_wire, no_touch_wire, max_delay, min_delay;
};
// The values follow the field order (maximum, minimum, no-touch), which is not numeric order: 790
// is the no-touch count and 791 the minimum. Swapping them would compile and silently read the
// wrong assignment.
constexpr HP2CC_OPTIONS HP2CC_P2C{789, 791, 790, 792, 793};
constexpr HP2CC_OPTIONS HP2CC_C2P{794, 797, 796, 798, 799};

// Null stands for a missing atom, a missing instance name or an option that is not set; the
// callers treat all three as "no assignment".
const ZAL_DERIVED_OPTION<7, 8>* hp2cc_delay(const KRB_ATOM_NODE* atom, int option)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr
               ? ZAL_DERIVED_OPTION<7, 8>::get_single_option(name, option, true, ZAL_PROCESSING_MARK_VISITED)
               : nullptr;
}

const ZAL_DERIVED_OPTION<4, 0>* hp2cc_int(const KRB_ATOM_NODE* atom, int option)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr
               ? ZAL_DERIVED_OPTION<4, 0>::get_single_option(name, option, true, ZAL_PROCESSING_MARK_VISITED)
               : nullptr;
}

constexpr unsigned int HP2CC_MSG_IDS[] = {20296};
constexpr MSG_POST_TYPE HP2CC_MSG_TYPES[] = {MSG_POST_ERROR};
// The two arrays run in parallel and the 1 is their common length, so a further message needs an
// entry in both and a new count. The id has to match the one the message function below builds its
// error with.
MSG_ID_REGISTRAR s_hp2cc_msg_registrar(HP2CC_MSG_IDS, HP2CC_MSG_TYPES, 1, "HOLMA");

// A transfer assignment whose value the transfer search cannot take: the
// error names the assignment, its value, the register and the reason.
// REFUSED counts the refusals.
void hp2cc_refuse(const KRB_ATOM_NODE* atom, int option, const std::string& value, const std::string& reason,
                  int* refused)
{
    std::unique_ptr<MSG_E> msg(holma_msg_p2c_transfer_value_out_of_range(
        wob_get_variable_user_name(option), value, atom->get_string_hpath(), reason));
    msg->post();
    if (refused != nullptr) ++*refused;
}

// A delay the search takes: whole picoseconds of 32 bits.
bool hp2cc_delay_fits(const BIG_TIME& delay)
{
    return delay.convert_to_vrl_delay() != BIG_TIME_UNDEFINED_VRL_DELAY;
}

// The delays of O on ATOM into M (presence only without M). A value the
// search cannot take is refused (M keeps its unset window); so is any
// delay when the family's search has no switch delays to time a path by
// (DELAYS_TIMED false).
bool hp2cc_read_delays(const KRB_ATOM_NODE* atom, const HP2CC_OPTIONS& o, HOLMA_P2C_MATRIX* m, bool delays_timed,
                       int* refused)
{
    const auto* max = hp2cc_delay(atom, o.max_delay);
    const auto* min = hp2cc_delay(atom, o.min_delay);
    // The result tells whether a delay assignment exists, not whether it was usable. A refused
    // value also returns true, which keeps the callers from falling back to the wire counts of the
    // same atom.
    if (max == nullptr && min == nullptr) return false;
    // A presence query leaves before any check, so a bad value is not refused here and then a
    // second time when the caller reads it into a record.
    if (m == nullptr) return true;
    // With both delays set, the refusal for an untimed family names the maximum alone, giving one
    // error per read rather than two.
    const int option = max != nullptr ? o.max_delay : o.min_delay;
    const BIG_TIME value = max != nullptr ? max->get_value() : min->get_value();
    if (!delays_timed) {
        hp2cc_refuse(atom, option, value.to_string(BIG_TIME_UNIT_PS),
                     "the transfer search of this device family takes wire counts only", refused);
        return true;
    }
    const char* range = "a delay is at most 2147483646 ps (a minimum alone at most 2147483146 ps)";
    // The maximum is checked before the minimum and the first misfit ends the read, before
    // anything is written to M.
    for (const auto& [given, number] : {std::pair(max, o.max_delay), std::pair(min, o.min_delay)}) {
        if (given != nullptr && !hp2cc_delay_fits(given->get_value())) {
            hp2cc_refuse(atom, number, given->get_value().to_string(BIG_TIME_UNIT_PS), range, refused);
            return true;
        }
    }
    // A minimum alone gets a maximum 500 ps above it, so the sum has to fit too. 2147483146 + 500
    // = 2147483646 is the last value that does.
    if (max == nullptr && !hp2cc_delay_fits(min->get_value() + BIG_TIME(500, BIG_TIME_UNIT_PS))) {
        hp2cc_refuse(atom, o.min_delay, min->get_value().to_string(BIG_TIME_UNIT_PS), range, refused);
        return true;
    }
    if (max != nullptr) {
        m->max_delay = max->get_value();
        m->min_delay = min != nullptr ? min->get_value() : BIG_TIME();
    } else {
        // A minimum of 300 ps alone becomes the window 300 to 800 ps.
        m->min_delay = min->get_value();
        m->max_delay = m->min_delay + BIG_TIME(500, BIG_TIME_UNIT_PS);
    }
    return true;
}

// The wire counts of O on ATOM into M (presence only without M); a
// negative count, or a minimum alone whose window (minimum + 2) overflows,
// is refused.
bool hp2cc_read_wires(const KRB_ATOM_NODE* atom, const HP2CC_OPTIONS& o, HOLMA_P2C_MATRIX* m, int* refused)
{
    const auto* max = hp2cc_int(atom, o.max_wire);
    const auto* min = hp2cc_int(atom, o.min_wire);
    const auto* no_touch = hp2cc_int(atom, o.no_touch_wire);
    // As with the delays, true means that an assignment is present, even when its value is refused
    // below.
    if (max == nullptr && min == nullptr && no_touch == nullptr) return false;
    if (m == nullptr) return true;
    const char* range = "a wire count is 0 to 2147483647 (a minimum alone at most 2147483645)";
    for (const auto& [given, number] :
         {std::pair(max, o.max_wire), std::pair(min, o.min_wire), std::pair(no_touch, o.no_touch_wire)}) {
        // Each of the three counts is checked before M is touched, so a refused read leaves the
        // record as it was.
        if (given != nullptr && given->get_value() < 0) {
            hp2cc_refuse(atom, number, std::to_string(given->get_value()), range, refused);
            return true;
        }
    }
    // The derived maximum is the minimum plus 2, held in an int: 2147483645 still gives
    // 2147483647, one more would overflow. The minimum can be dereferenced here because at least
    // one of the three options is set and the other two are null.
    if (max == nullptr && no_touch == nullptr && min->get_value() > INT_MAX - 2) {
        hp2cc_refuse(atom, o.min_wire, std::to_string(min->get_value()), range, refused);
        return true;
    }
    if (max == nullptr && no_touch == nullptr) {
        // A minimum of 3 alone becomes the window 3 to 5.
        m->min_wire = min->get_value();
        m->max_wire = m->min_wire + 2;
        return true;
    }
    // The no-touch count serves as the maximum only when no maximum is given: a maximum of 6 with
    // a no-touch count of 4 gives 6, the no-touch count alone gives 4. The minimum then defaults
    // to 0.
    m->max_wire = max != nullptr ? max->get_value() : no_touch->get_value();
    m->min_wire = min != nullptr ? min->get_value() : 0;
    // The metadata is a side effect on the atom that carries the assignment, which may be the
    // periphery atom when the caller reads from that end. Presence queries returned earlier, so
    // asking whether an assignment exists does not lock anything.
    if (no_touch != nullptr) {
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
        if (r9w == nullptr) HOLMA_INTERNAL_ERROR("r9w", HP2CC_SOURCE);
        r9w->set_atom_metadata(atom->get_id(), BLIX::use(4u, "RETIMER_NO_TOUCH"), BLIX::use(4u, "LOCKED"));
        r9w->set_atom_metadata(atom->get_id(), BLIX::use(4u, "SPaR_NO_TOUCH"), BLIX::use(4u, "LOCKED"));
        m->no_touch = true;
    }
    return true;
}

// Location element 0 means the atom has no placement yet. A null atom counts as unplaced, so
// callers can pass a driver or load node without a test of their own.
bool hp2cc_is_placed(const KRB_ATOM_NODE* atom) { return atom != nullptr && atom->get_location_element() != 0; }

bool hp2cc_iterms_identical(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b)
{
    // A constant never equals a real signal, and two constants must agree in their flags.
    // Otherwise the inputs need the same source and the same inversion; two inputs without a
    // source compare equal when their inversion agrees.
    if (a->is_vcc_or_gnd() || b->is_vcc_or_gnd())
        return a->is_vcc_or_gnd() == b->is_vcc_or_gnd() && (a->get_flags() == b->get_flags());
    return a->get_source(KRB_TRAVERSE::HIERARCHICAL) == b->get_source(KRB_TRAVERSE::HIERARCHICAL) &&
           a->is_inverted() == b->is_inverted();
}

// One direction's groups: registers, destination sets and records, in step.
struct HP2CC_GROUPS {
    std::vector<std::vector<KRB_ATOM_NODE*>> registers;
    // A set keeps the route nodes of a group free of duplicates and in ascending order, which is
    // the order the caller of the collection receives them in.
    std::vector<std::set<int>> destinations;
    std::vector<HOLMA_P2C_MATRIX> matrices;
};

} // namespace

MSG_E* holma_msg_p2c_transfer_value_out_of_range(const std::string& assignment, const std::string& value,
                                                  const std::string& reg, const std::string& reason)
{
    return msg_make_error(20296,
        "Can't use the %1!s! assignment of %2!s! on register %3!s! for a periphery-core transfer: "
        "%4!s!/EHOLMA_HOLMA_P2C_TRANSFER_VALUE_OUT_OF_RANGE",
        assignment, value, reg, reason);
}

bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::transfer_delays_timed() const
{
    // Only base family 47 builds the per-switch delays a delay window is
    // searched with.
    return m_env != nullptr && static_cast<int>(m_env->get_base_family_code()) == 47;
}

bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::read_p2c_delay_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* m) const
{
    // All four readers hand over the same counter, so it totals the refusals of both directions
    // and of both delays and wire counts.
    return hp2cc_read_delays(atom, HP2CC_P2C, m, transfer_delays_timed(), &m_refused_transfer_values);
}
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::read_p2c_wire_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* m) const
{
    return hp2cc_read_wires(atom, HP2CC_P2C, m, &m_refused_transfer_values);
}
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::read_c2p_delay_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* m) const
{
    return hp2cc_read_delays(atom, HP2CC_C2P, m, transfer_delays_timed(), &m_refused_transfer_values);
}
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::read_c2p_wire_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* m) const
{
    return hp2cc_read_wires(atom, HP2CC_C2P, m, &m_refused_transfer_values);
}
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::have_c2p_assignment(KRB_ATOM_NODE* atom, HOLMA_P2C_MATRIX* m) const
{
    // The delay comes first and a present delay, refused or not, hides the wire counts. Without M
    // this is a pure presence test; with M it fills the record.
    return read_c2p_delay_assignment(atom, m) || read_c2p_wire_assignment(atom, m);
}

bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::have_same_control_signals(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const
{
    // Precondition: both atoms are registers, by their placement or, while unplaced, by their
    // default element. Anything else is an internal error and not a mismatch.
    if (!(a->get_location_element() == HP2CC_DEV_ELEMENT_FF || a->get_default_dev_element() == HP2CC_DEV_ELEMENT_FF))
        HOLMA_INTERNAL_ERROR("ff_a->get_location_element() == DEV_ELEMENT_FF || ff_a->get_default_dev_element() == DEV_ELEMENT_FF",
                             HP2CC_SOURCE);
    if (!(b->get_location_element() == HP2CC_DEV_ELEMENT_FF || b->get_default_dev_element() == HP2CC_DEV_ELEMENT_FF))
        HOLMA_INTERNAL_ERROR("ff_b->get_location_element() == DEV_ELEMENT_FF || ff_b->get_default_dev_element() == DEV_ELEMENT_FF",
                             HP2CC_SOURCE);
    std::vector<int> types = {6, 30, 33, 8, 7, 32, 1};
    const auto has_source = [](const KRB_ATOM_NODE* n) {
        const KRB_ATOM_ITERM* t = n->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(32));
        return t != nullptr && t->get_source(KRB_TRAVERSE::HIERARCHICAL) != nullptr;
    };
    // Input type 20 is compared only when both registers have a driven input of type 32. When just
    // one has it, the type 32 entry of the list decides.
    if (has_source(a) && has_source(b)) types.push_back(20);
    for (const int type : types) {
        const KRB_ATOM_ITERM* ta = a->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(type));
        const KRB_ATOM_ITERM* tb = b->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(type));
        if (ta == nullptr && tb == nullptr) continue;
        // An input missing on both registers is no difference, but one missing on a single side
        // is. The first difference ends the comparison.
        if (ta == nullptr || tb == nullptr || !hp2cc_iterms_identical(ta, tb)) return false;
    }
    return true;
}

// Follows a port through the stitched network to the outermost routing element on its path. A p2c
// port is followed down through the children, a c2p port up through the parents. The result is -1
// for a port without a network node, for a path without a routing element, and for a p2c path that
// branches.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_most_top_level_port_gid(int port, bool p2c)
{
    if (m_verbose) holma_debug_printf("entering get_most_top_level_port_gid for %u", static_cast<unsigned>(port));
    if (port == -1) return -1;
    // The network has to exist before the port can be looked up in it.
    build_stitched_network();
    const int start = get_stitched_network_node(port);
    if (start == -1) {
        if (m_verbose) holma_debug_printf("couldn't find mapping for %u", static_cast<unsigned>(port));
        return -1;
    }
    const KRB_RE_STITCHED_NETWORK& network = *m_stitched_network;
    int result = -1;
    int tree = start;
    for (int node = start; node != KRB_RE_STITCHED_NETWORK::NONE;) {
        const KRB_RE_STITCHED_NETWORK_NODE& data = network.data(node);
        // The walk does not stop at a routing element; a later one replaces it. On a p2c chain of
        // element A, a plain node and element B, the answer is B.
        if (data.is_routing_element()) result = static_cast<int>(data.low());
        tree = node;
        // The upward walk needs no branch test, since a node has one parent, and it ends when the
        // parent of the root is NONE.
        if (!p2c) {
            node = network.parent(node);
            continue;
        }
        // The leaf test must precede the comparison of first and last child, which tells a single
        // child from several only where there are children.
        if (network.is_leaf(node)) break;
        if (network.first_child(node) != network.last_child(node)) {
            if (m_verbose) holma_debug_printf("found multiple children for %u", static_cast<unsigned>(port));
            // With several children there is no single end point, so the whole answer is dropped,
            // even if a routing element was already found higher up.
            return -1;
        }
        node = network.first_child(node);
    }
    if (m_verbose) holma_debug_printf("returning gid: %u; tree id: %d", static_cast<unsigned>(result), tree);
    return result;
}

// Turns a port's location into a node of the route graph through the port translation: the fanout
// path for p2c, the fanin path for c2p, taking the first location of the path. An empty path or
// missing route info gives -1.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_port_route_node(int port, bool p2c)
{
    if (port == -1) return -1;
    // The translation helper is created on the first lookup and kept for the later ones.
    if (m_port_translation == nullptr) m_port_translation = std::make_unique<HOLMA_PORT_TRANSLATION_UTIL>(m_env);
    const std::vector<std::uint32_t> locations = p2c ? m_port_translation->get_fanout_siso_path(std::uint32_t(port))
                                                     : m_port_translation->get_fanin_siso_path(std::uint32_t(port));
    if (locations.empty() || m_route_info == nullptr) return -1;
    return m_route_info->get_node_id(0, locations.front());
}

// Tries the port chain first and falls back on the port's own routing element, provided that
// element is usable. The early return passes on a found node, and also -1 where the fallback has
// no port or no route info to work with.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_transfer_route_node(int port, bool p2c)
{
    const int gid = get_port_route_node(port, p2c);
    if (gid != -1 || port == -1 || m_route_info == nullptr) return gid;
    // A port whose element drives (or is driven by) the core's wires
    // directly, over more than one of them, has no chain to walk: the
    // port's own element is where the transfer's route starts or ends.
    const int own = m_route_info->get_node_id(0, std::uint32_t(port));
    // The usability test needs these two as output arguments; only its yes or no matters here.
    int weight = 0;
    MOLP_GID location = MOLP_ILLEGAL_GID;
    if (own < 0 || !is_usable_route_element(own, weight, location)) return -1;
    if (m_verbose) holma_debug_printf("no port chain for %d: the port's own element %d", port, own);
    return own;
}

int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_partition_id(const KRB_ATOM_NODE* atom) const
{
    TOV_ROOT* root = TOV_ROOT::get();
    TOV_DESIGN* design = root != nullptr ? root->get_design() : nullptr;
    if (design == nullptr || atom == nullptr) return -1;
    // The loop runs to the end without a break: when several partitions hold the instance, the
    // last one in the design's list is kept.
    TOV_PARTITION* found = nullptr;
    // The innermost partition that holds the atom's instance.
    for (TOV_PARTITION* partition : design->get_partitions())
        if (partition->contains(atom->get_instance_name())) found = partition;
    // -1 stands for an atom outside each partition, as well as for a null atom or a missing root
    // or design.
    return found != nullptr ? found->get_id() : -1;
}

namespace {

// Adds REG with record M to its direction's groups: the first group with an
// equal record whose first register has the same control signals, else a
// new one (at the front when the record carries a location or region).
void hp2cc_group(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT& optimiser, HP2CC_GROUPS& groups, KRB_ATOM_NODE* reg,
                 const HOLMA_P2C_MATRIX& m, int gid, bool p2c)
{
    // Registers, destinations and records share one index, so their lengths must agree before the
    // search uses it on all of them.
    if (p2c && groups.matrices.size() != groups.registers.size())
        HOLMA_INTERNAL_ERROR("p2c_matrix_vec.size() == p2c_ff_with_same_control_signals_2d_vec.size()", HP2CC_SOURCE);
    // Comparing with the first register of a group is enough, because each later member was
    // matched against that same register when it joined.
    std::size_t i = 0;
    for (; i < groups.matrices.size(); ++i)
        if (groups.matrices[i] == m && optimiser.have_same_control_signals(groups.registers[i].front(), reg)) break;
    if (i < groups.matrices.size()) {
        groups.registers[i].push_back(reg);
    } else if (!m.has_location() && m.region_constraint == nullptr) {
        groups.registers.push_back({reg});
        groups.destinations.emplace_back();
        groups.matrices.push_back(m);
    } else {
        // Groups tied to a location or region come before the free ones, the latest first: with
        // free groups A and B, adding tied C and then tied D gives D, C, A, B. The insertion
        // shifts the index of each existing group, so an index must not be kept between calls.
        groups.registers.insert(groups.registers.begin(), {reg});
        groups.destinations.insert(groups.destinations.begin(), std::set<int>());
        groups.matrices.insert(groups.matrices.begin(), m);
        i = 0;
    }
    if (!(i < groups.destinations.size()))
        HOLMA_INTERNAL_ERROR(p2c ? "i < p2c_dests_set_vec.size()" : "i < c2p_dests_set_vec.size()", HP2CC_SOURCE);
    groups.destinations[i].insert(gid);
}

} // namespace

// Gathers the unplaced core registers, finds for each one the single periphery transfer it takes
// part in, and sorts the accepted ones into groups. The window comes from an assignment on the
// register, else from one on the periphery atom, else (p2c only) from the estimated slack windows.
// A register is entered in the status, report, group and route node tables only after its last
// check, so a skipped one leaves no entry there. A second walk notes which LABs the user has
// already given to other atoms.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::collect_transfer_targets(std::vector<std::vector<int>>& p2c_dests,
                                                                  std::vector<std::vector<int>>& c2p_dests,
                                                                  std::vector<HOLMA_P2C_MATRIX>& p2c_matrix_vec,
                                                                  std::vector<HOLMA_P2C_MATRIX>& c2p_matrix_vec)
{
    // Read once, on the first call, and kept for the life of the process; later configuration
    // changes have no effect here.
    static const bool slack_estimation = cfg_is_on("holma_p2c_perform_slack_estimation", false);
    m_route_node_to_atom.clear();
    if (m_verbose && m_place_info != nullptr)
        holma_debug_printf("device size is %d %d", m_place_info->get_nx(), m_place_info->get_ny());
    MARKU_LOCATION_CONSTRAINTS* constraints = m_marku_env != nullptr ? m_marku_env->location_constraints() : nullptr;
    // True only when constraints exist, which is why the code guarded by it may use the
    // constraints pointer without a null test.
    const auto locked_exactly = [&](const KRB_ATOM_NODE* atom) {
        return constraints != nullptr && constraints->has_user_hard_constraint(atom) &&
               constraints->is_user_hard_constraint_exact(atom);
    };
    HP2CC_GROUPS p2c_groups, c2p_groups;
    // Ids of the accepted registers, needed by the second walk to tell them from atoms that merely
    // occupy a LAB.
    std::unordered_set<int> targets;
    const auto place_xy = [&](const KRB_ATOM_NODE* atom) {
        const MOLP_PLACE_BLOCK* block = m_place_info != nullptr ? m_place_info->get_place_block(atom->get_location_index()) : nullptr;
        return block != nullptr ? std::make_pair(block->get_x(), block->get_y()) : std::make_pair(-1, -1);
    };
    const auto matrix_line = [&](const KRB_ATOM_NODE* p, const KRB_ATOM_NODE* r, const HOLMA_P2C_MATRIX& m) {
        if (!m_verbose) return;
        const auto [x, y] = place_xy(p);
        holma_debug_printf("Periphery -> name: %s   x: %d   y: %d       Core -> name: %d:%s        matrix: max_wire %d, "
                           "min_wire %d, max_delay %s, min_delay %s ",
                           p->get_string_hpath().c_str(), x, y, r->get_id(), r->get_string_hpath().c_str(), m.max_wire,
                           m.min_wire, m.max_delay.to_string(BIG_TIME_UNIT_PS).c_str(),
                           m.min_delay.to_string(BIG_TIME_UNIT_PS).c_str());
    };
    // The route node of a periphery port, or -1 with the debug line.
    const auto route_node_of = [&](int port, bool p2c) {
        if (port == -1) {
            if (m_verbose) holma_debug_printf("couldn't find j4h4 top level port id, skipping");
            return -1;
        }
        // Two steps lead to the node: the stitched network, then the port mapping. A miss in the
        // first is not fatal, as the port itself then goes into the second; only a miss in the
        // second makes the caller skip the register.
        int top = get_most_top_level_port_gid(port, p2c);
        if (top == -1) {
            if (m_verbose)
                holma_debug_printf("couldn't find most top level port id via existing blc+fcd stitched network, skipping");
            top = port;
        }
        const int gid = get_transfer_route_node(top, p2c);
        if (gid == -1 && m_verbose) holma_debug_printf("couldn't find most top level port id via port mapping, skipping");
        return gid;
    };
    std::vector<KRB_ATOM_NODE*> registers;
    if (m_atom_netlist != nullptr)
        for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom->get_location_element() == 0 && atom->get_default_dev_element() == HP2CC_DEV_ELEMENT_FF &&
                (atom->is_modifiable() || !locked_exactly(atom)))
                registers.push_back(atom);
    // Candidates are unplaced registers. One locked to an exact location is still among them if it
    // is modifiable, which is how the fixed location below comes to be filled in.
    for (KRB_ATOM_NODE* r : registers) {
        const std::string& name = r->get_string_hpath();
        HOLMA_P2C_MATRIX m;
        m.partition_id = get_partition_id(r);
        // Passing no record only asks for presence, so nothing is refused or locked before it is
        // clear that the register will not be skipped for having both directions.
        const bool has_p2c = read_p2c_delay_assignment(r, nullptr) || read_p2c_wire_assignment(r, nullptr);
        const bool has_c2p = have_c2p_assignment(r, nullptr);
        // Automatic means that the register itself carries no transfer assignment. Both directions
        // stay open to it, and a register that fits neither is passed over without an error
        // message.
        const bool automatic = !has_p2c && !has_c2p;
        if (has_p2c && has_c2p) {
            if (m_verbose)
                holma_debug_printf("User sets both p2c and c2p constraints on the same core signal %s, skipping", name.c_str());
            continue;
        }
        // The wire counts are read only if there is no delay assignment, so a delay takes
        // precedence when a register has both.
        if (has_p2c && !read_p2c_delay_assignment(r, &m)) read_p2c_wire_assignment(r, &m);
        if (has_c2p && !read_c2p_delay_assignment(r, &m)) read_c2p_wire_assignment(r, &m);
        if (m_verbose) {
            holma_debug_printf("atom %s", name.c_str());
            for (const KRB_ATOM_ITERM* in : r->iterms())
                holma_debug_printf("    has iterm: %d", static_cast<int>(in->get_port_type()));
        }
        if (locked_exactly(r)) {
            DEV_ELEMENT_ENUM element{};
            // The element is an output the call requires and is not used further. The three
            // coordinates give the record a location, which moves its group to the front.
            constraints->get_user_hard_location(r, m.fixed_location[0], m.fixed_location[1], m.fixed_location[2], element);
        } else if (m_env->get_design() != nullptr) {
            const BOXAL_LOCATION_CONSTRAINT& lc = m_env->get_design()->get_atom_location_constraint(r->get_id());
            if (lc.has_locked_constraint(14) && m_place_info != nullptr) {
                const BOXAL_LOCKED_CONSTRAINT locked = lc.get_locked_constraint(14);
                // Widening the first factor to long makes the product a long one, so it is not
                // computed in int.
                const long area = long(locked.get_xmax() - locked.get_xmin()) * (locked.get_ymax() - locked.get_ymin());
                // A region as large as the device restricts nothing and is not stored. On a device
                // of 100 by 80, a box from (0, 0) to (99, 79) has the area 99 * 79 = 7821, equal
                // to (100 - 1) * (80 - 1). Storing it would only push the group to the front for
                // no gain.
                if (area != long(m_place_info->get_nx() - 1) * (m_place_info->get_ny() - 1)) {
                    m.region_constraint = std::make_shared<BOXAL_LOCKED_CONSTRAINT>(locked);
                    if (m_verbose)
                        holma_debug_printf("new_matrix.region_constraint for %s is (%d, %d) to (%d, %d)", name.c_str(),
                                           locked.get_xmin(), locked.get_ymin(), locked.get_xmax(), locked.get_ymax());
                }
            }
        }
        // The p2c side.
        const KRB_ATOM_ITERM* data = r->get_input_term_by_type(DB_DATA_IN);
        // Stays true only while the p2c side has no claim on the register: its data input is
        // missing or constant, or its driver is unplaced. Once the driver proves to be placed,
        // each way out of that branch either skips the register or clears the flag.
        bool try_c2p = true;
        if ((has_p2c || automatic) && data != nullptr && !data->is_vcc_or_gnd()) {
            const KRB_ATOM_OTERM* source = data->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source == nullptr) {
                if (m_verbose) holma_debug_printf("Core ff %s data in has no driver, skipping", name.c_str());
                continue;
            }
            KRB_ATOM_NODE* p = source->get_node();
            if (hp2cc_is_placed(p)) {
                // For an automatic register the assignment may sit on the periphery driver
                // instead. The calls fill the record as they test, delay before wires, so a hit
                // needs no second read.
                bool target = !automatic || read_p2c_delay_assignment(p, &m) || read_p2c_wire_assignment(p, &m);
                if (!target) {
                    const int kind = get_transfer_option_value(p, r);
                    const auto window = m_p2c_slack_windows.find({p->get_id(), r->get_id()});
                    // Without any assignment, a window estimated for exactly this pair of
                    // periphery and core ids is required. Transfers of kind 3 also need the
                    // configuration switch to be on.
                    if ((kind == 3 && !slack_estimation) || window == m_p2c_slack_windows.end()) {
                        if (m_verbose) holma_debug_printf("no wob on either core or periphery, skipping");
                        continue;
                    }
                    const int min = window->second.first;
                    const int max = window->second.second;
                    // For example, a maximum of 200 ps with a minimum of 350 ps leaves no delay
                    // that satisfies both. The path is left out of the search and is reported even
                    // without verbose output.
                    if (max < min) {
                        holma_debug_printf("Impossible to meet timing requirement (max: %d; min: %d) for this p2c path:", max, min);
                        holma_debug_printf("From: %s", p->get_string_hpath().c_str());
                        holma_debug_printf("To: %s", name.c_str());
                        continue;
                    }
                    // Loose windows are dropped only for kind 52 or with the configuration switch
                    // on. For other kinds a loose window still becomes a target.
                    if ((kind == 52 || slack_estimation) && !holma_p2c_slack_window_is_tight(min, max)) {
                        holma_debug_printf("Slack window (max:%d, min:%d) is large enough to meet the timing, so skip "
                                           "optimization for this p2c path:", max, min);
                        holma_debug_printf("From: %s", p->get_string_hpath().c_str());
                        holma_debug_printf("To: %s", name.c_str());
                        continue;
                    }
                    m.max_delay = BIG_TIME(max, BIG_TIME_UNIT_PS);
                    m.min_delay = BIG_TIME(min, BIG_TIME_UNIT_PS);
                }
                // The p2c target.
                try_c2p = false;
                const int gid = route_node_of(get_oterm_port_re_gid(p, source, true), true);
                if (gid == -1) continue;
                // A route node can belong to one register only. The first one keeps it, and this
                // test also protects the map entry from being overwritten below.
                if (m_route_node_to_atom.find(gid) != m_route_node_to_atom.end()) {
                    if (m_verbose)
                        holma_debug_printf("this top level port id has been visted before, we can't handel 1-to-many p2c connections");
                    continue;
                }
                // With the check enabled, a register that sits between two periphery atoms is left
                // out, since placing it for one side could spoil the other.
                if (m_check_core_ff_constrained_on_both_sides && is_c2p_core_register(r)) {
                    if (m_verbose)
                        holma_debug_printf("User set p2c on atom %s, but this atom's output also connect to periphery atom "
                                           "either directly or through one lut, skipping", name.c_str());
                    continue;
                }
                m_p2c_register_status[name] = 0;
                m_p2c_report_rows.emplace_back(p->get_string_hpath(), name);
                matrix_line(p, r, m);
                hp2cc_group(*this, p2c_groups, r, m, gid, true);
                // Claims the node for this register; both directions and the UIB/ESRAM collection
                // look here before taking a node.
                m_route_node_to_atom[gid] = r;
                targets.insert(r->get_id());
                if (m_verbose) {
                    holma_debug_printf("top level port: %d, source: %s", gid, name.c_str());
                    holma_debug_printf(" ");
                }
            }
        }
        if (!try_c2p) continue;
        // The c2p side.
        if (!has_c2p && !automatic) {
            // Reached by a register with a p2c assignment whose data input turned out to have no
            // placed driver: the user asked for a transfer that does not exist, hence the message.
            std::unique_ptr<MSG_POST>(holma_msg_p2c_wrong_core_register(name))->post();
            continue;
        }
        const KRB_ATOM_OTERM* q = r->get_output_term_by_type(DB_REG_OUT);
        if (q == nullptr) {
            // Only an explicit assignment deserves a message. An automatic register without an
            // output is just not a c2p candidate.
            if (!automatic) std::unique_ptr<MSG_POST>(holma_msg_p2c_wrong_core_register(name))->post();
            continue;
        }
        KRB_ATOM_ITERM* only = nullptr;
        int loads = 0;
        for (KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
            KRB_ATOM_NODE* d = load->get_node();
            // Unplaced loads are ignored. With an assignment on the register each placed load
            // counts; for an automatic register only those that carry a c2p assignment themselves
            // do.
            if (!hp2cc_is_placed(d) || (automatic && !have_c2p_assignment(d, nullptr))) continue;
            only = load;
            // Only "exactly one" matters, so the count stops at 2 and a large fanout is not walked
            // to its end.
            if (++loads == 2) break;
        }
        if (loads != 1) {
            if (!automatic) std::unique_ptr<MSG_POST>(holma_msg_p2c_wrong_core_register(name))->post();
            continue;
        }
        KRB_ATOM_NODE* d = only->get_node();
        // This call does the work: it fills the record from the load's assignment. It cannot come
        // back false, because the same atom passed the presence test in the loop above.
        if (automatic && !have_c2p_assignment(d, &m))
            HOLMA_INTERNAL_ERROR("have_c2p_assignment(dst_node, &new_matrix)", HP2CC_SOURCE);
        // The mirror of the p2c side: the port is that of the load's input, and the route node is
        // searched upwards.
        const int gid = route_node_of(get_iterm_port_re_gid(d, only, false), false);
        if (gid == -1) continue;
        if (m_route_node_to_atom.find(gid) != m_route_node_to_atom.end()) {
            if (m_verbose)
                holma_debug_printf("this top level port id has been visted before, we can't handel 1-to-many c2p connections");
            continue;
        }
        if (m_check_core_ff_constrained_on_both_sides && is_p2c_core_register(r)) {
            if (m_verbose)
                holma_debug_printf("User set c2p on atom %d-%s, but this atom's input also connect to periphery atom "
                                   "either directly or through one lut, skipping", r->get_id(), name.c_str());
            continue;
        }
        m_c2p_register_status[name] = 0;
        // The rows list source before destination, so the register comes first here and second in
        // the p2c rows.
        m_c2p_report_rows.emplace_back(name, d->get_string_hpath());
        matrix_line(d, r, m);
        hp2cc_group(*this, c2p_groups, r, m, gid, false);
        m_route_node_to_atom[gid] = r;
        targets.insert(r->get_id());
        if (m_verbose) holma_debug_printf("top level port: %d, source: %s", gid, name.c_str());
    }
    // Registers and LUTs placed by the user elsewhere keep the solver out of their LABs.
    if (m_atom_netlist != nullptr && constraints != nullptr) {
        for (KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            // The accepted registers must stay out of this list, or the solver would be barred
            // from LABs on account of the very registers it is to place.
            if (!(atom->is_ff() || atom->is_lcell_comb() || atom->is_lutram()) || targets.count(atom->get_id()) != 0 ||
                HEP_ATOM_UTIL::is_utpl_marked_reg_with_place_check(atom, true))
                continue;
            int x = -1, y = -1;
            if (locked_exactly(atom)) {
                int sub_location = -1;
                DEV_ELEMENT_ENUM element{};
                constraints->get_user_hard_location(atom, x, y, sub_location, element);
                if (m_verbose)
                    holma_debug_printf("adding location to p2c flow solver blacklist - (%d, %d) - (%d-%s, %d)", x, y,
                                       atom->get_id(), atom->get_string_hpath().c_str(), sub_location);
            } else {
                std::vector<ZUD_BBOX> boxes;
                constraints->get_allowed_bboxes(boxes, atom);
                // An atom that is not locked exactly still counts when its allowed area is a
                // single 1 by 1 box. The box bounds are inclusive, so equal ends mean a width of
                // one; several boxes, or a larger one, leave the LAB undecided.
                if (boxes.size() != 1 || boxes[0].x0 != boxes[0].x1 || boxes[0].y0 != boxes[0].y1) continue;
                x = boxes[0].x0;
                y = boxes[0].y0;
                if (m_verbose)
                    holma_debug_printf("node %d-%s has the following 1*1 region constraint (%d, %d), adding to p2c flow "
                                       "solver blacklist", atom->get_id(), atom->get_string_hpath().c_str(), x, y);
            }
            // Keyed by LAB position alone: atoms at different sub-locations of one LAB share an
            // entry.
            m_placed_registers_by_lab[{x, y}].push_back(atom);
        }
    }
    std::size_t p2c_total = 0, c2p_total = 0;
    for (std::size_t i = 0; i < p2c_groups.destinations.size(); ++i) {
        // Copying from the set gives each group's nodes in ascending order.
        p2c_dests.emplace_back(p2c_groups.destinations[i].begin(), p2c_groups.destinations[i].end());
        p2c_total += p2c_dests.back().size();
    }
    for (std::size_t i = 0; i < c2p_groups.destinations.size(); ++i) {
        c2p_dests.emplace_back(c2p_groups.destinations[i].begin(), c2p_groups.destinations[i].end());
        c2p_total += c2p_dests.back().size();
    }
    // Entry i of the records describes entry i of the destinations. The destinations are appended
    // while the records are replaced, so the caller must pass empty destination vectors for the
    // indices to agree.
    p2c_matrix_vec = std::move(p2c_groups.matrices);
    c2p_matrix_vec = std::move(c2p_groups.matrices);
    holma_debug_printf("p2c: got %d targeted paths", static_cast<int>(p2c_total));
    holma_debug_printf("c2p: got %d targeted paths", static_cast<int>(c2p_total));
    // Finding no target is not a failure; the result is true whatever was collected, and broken
    // invariants go through the internal error instead.
    return true;
}

// True when option 788 has the value 2 on the atom's instance. A null atom or one without an
// instance name gives false, so either end of a transfer can be asked directly.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::is_uib_esram_transfer_atom(const KRB_ATOM_NODE* atom) const
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    const auto* option = name != nullptr
                             ? ZAL_DERIVED_OPTION<5, 0>::get_single_option(name, 788, true, ZAL_PROCESSING_MARK_VISITED)
                             : nullptr;
    return option != nullptr && option->get_value() == 2;
}

// Collects c2p transfers marked by option 788 on either end and files their route nodes under the
// id of the atom that drives the register's clock. It does not clear the route node map, so nodes
// claimed by an earlier transfer collection stay taken.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::collect_uib_esram_targets(std::map<unsigned, std::vector<int>>& targets)
{
    if (m_atom_netlist == nullptr) return true;
    for (KRB_ATOM_NODE* r : m_atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (r->get_location_element() != 0 || r->get_default_dev_element() != HP2CC_DEV_ELEMENT_FF) continue;
        const bool marked = is_uib_esram_transfer_atom(r);
        const KRB_ATOM_OTERM* q = r->get_output_term_by_type(DB_REG_OUT);
        // A register with a no-touch wire count in either direction is left to the ordinary
        // transfer collection.
        if (hp2cc_int(r, 790) != nullptr || hp2cc_int(r, 796) != nullptr || q == nullptr) continue;
        std::vector<KRB_ATOM_ITERM*> loads;
        for (KRB_ATOM_ITERM* load : q->fanout(KRB_TRAVERSE::HIERARCHICAL)) loads.push_back(load);
        // Here all loads count, placed or not, unlike in the ordinary c2p collection. They are
        // gathered in full so that the verbose output can list them; that happens only when the
        // register itself is marked.
        if (loads.size() != 1) {
            if (m_verbose && marked) {
                holma_debug_printf("%s has %d fanouts to following UIB ports", r->get_string_hpath().c_str(),
                                   static_cast<int>(loads.size()));
                for (const KRB_ATOM_ITERM* load : loads)
                    holma_debug_printf("   %s %s %d ", load->get_node()->get_string_hpath().c_str(),
                                       KIP_TRANSLATOR::get_debug_string_name(load->get_any_usage_as()).c_str(),
                                       static_cast<int>(load->get_literal_index()));
            }
            continue;
        }
        KRB_ATOM_ITERM* load = loads.front();
        KRB_ATOM_NODE* d = load->get_node();
        if (d == nullptr) HOLMA_INTERNAL_ERROR("dst_node", HP2CC_SOURCE);
        // The load has to be a periphery atom, and the mark may be on the register or on the load.
        if (!(HEP_ATOM_UTIL::must_be_in_periphery(d) || HEP_ATOM_UTIL::is_periphery_ff(d)) ||
            !(marked || is_uib_esram_transfer_atom(d)))
            continue;
        // A marked periphery load must already be placed, since its port and coordinates are read
        // from the placement below.
        if (d->get_location_element() == 0)
            HOLMA_INTERNAL_ERROR("dst_node->get_location_element() != DEV_ELEMENT_INVALID", HP2CC_SOURCE);
        const int port = get_iterm_port_re_gid(d, load, false);
        if (port == -1) {
            if (m_verbose) holma_debug_printf("couldn't find j4h4 top level port id, skipping");
            continue;
        }
        // The same two steps as for the ordinary transfers: the stitched network with the port
        // itself as fallback, then the port mapping, where a miss skips the register.
        int top = get_most_top_level_port_gid(port, false);
        if (top == -1) {
            top = port;
            if (m_verbose) holma_debug_printf("couldn't find most top level port id via existing blc+fcd stitched network");
        }
        const int gid = get_transfer_route_node(top, false);
        if (gid == -1) {
            if (m_verbose) holma_debug_printf("couldn't find most top level port id via port mapping, skipping");
            continue;
        }
        if (m_route_node_to_atom.find(gid) != m_route_node_to_atom.end()) {
            if (m_verbose)
                holma_debug_printf("this top level port id has been visted before, we can't handel 1-to-many c2p connections");
            continue;
        }
        const std::string& name = r->get_string_hpath();
        m_c2p_register_status[name] = 0;
        m_c2p_report_rows.emplace_back(name, d->get_string_hpath());
        const MOLP_PLACE_BLOCK* block = m_place_info != nullptr ? m_place_info->get_place_block(d->get_location_index()) : nullptr;
        holma_debug_printf("UIB ESRAM Periphery -> name: %s   x: %d   y: %d       Core -> name: %d:%s ",
                           d->get_string_hpath().c_str(), block != nullptr ? block->get_x() : -1,
                           block != nullptr ? block->get_y() : -1, r->get_id(), name.c_str());
        const KRB_ATOM_ITERM* clock = r->get_input_term_by_type(DB_CLK);
        const KRB_ATOM_OTERM* clock_source = clock != nullptr ? clock->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        // Without a real clock driver there is no key to file the transfer under. A null clock
        // also gives a null source, so the first test shields the second from a null pointer.
        if (clock_source == nullptr || clock->is_vcc_or_gnd())
            HOLMA_INTERNAL_ERROR("::krb_is_connected(clock_iterm) && !clock_iterm->is_vcc_or_gnd()", HP2CC_SOURCE);
        // Registers with the same clock driver share one list, so each list can be handled as one
        // clock domain.
        targets[static_cast<unsigned>(clock_source->get_node()->get_id())].push_back(gid);
        m_route_node_to_atom[gid] = r;
        m_r9w->set_atom_metadata(r->get_id(), BLIX::use(4u, "P2C_UTPL"), BLIX::use(4u, "UIB_ESRAM_C2P_ORIG"));
    }
    return true;
}
