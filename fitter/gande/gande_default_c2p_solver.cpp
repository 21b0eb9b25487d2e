/*
 * Answers the questions a routing search between periphery and core asks about a graph node:
 * whether it may be used, what it weighs, what delay a step adds and whether the search may end
 * there. Nodes are turned into element descriptions, and a LAB port is mapped to the register
 * position behind it and then to a placement site. While the search advances, add_root_sources()
 * records which starting nodes reach each node. is_suitable_target() reads that record to try the
 * matching core registers in the LAB, so it has to be filled first.
 */
#include "fitter/gande/gande_default_c2p_solver.h"

#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "legality_tosp/tosp_lab.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_gou_data/gou_cell_delay.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <string>

namespace {

// Internal errors raised here name this path, which is not the name of this source file.
constexpr const char* GDCS_SOURCE = "fitter/gande/gande_periph_to_core_routing_solver";
// The die information's data part that holds the routing graph.
constexpr int GDCS_ROUTING_DATA_PART = 8;

// Smallest x coordinate at which a target is accepted, one value per search direction; -1 means no
// limit.
struct GDCS_PLACEMENT_LIMITS {
    bool read = false;
    int c2p_no_less_than = -1;
    int p2c_no_less_than = -1;
};
GDCS_PLACEMENT_LIMITS& GDCS_placement_limits()
{
    static GDCS_PLACEMENT_LIMITS limits;
    // The configuration is read on the first call and the values are kept for later solvers.
    // Resetting the struct clears the read flag, so the next call reads again.
    if (!limits.read) {
        limits.c2p_no_less_than = cfg_get_int_value("emif_c2p_core_ff_placement_no_less_than", -1);
        limits.p2c_no_less_than = cfg_get_int_value("emif_p2c_core_ff_placement_no_less_than", -1);
        limits.read = true;
    }
    return limits;
}

// The options image of the LAB trial.
TOSP_OPTS GDCS_lab_legality_options()
{
    TOSP_OPTS opts;
    opts.mode = 2;
    const std::uint8_t flags[12] = {1, 0, 1, 1, 1, 0, 1, 0, 0, 0, 1, 0};
    // Copies all twelve entries, so opts.flags must have room for at least twelve.
    std::copy(std::begin(flags), std::end(flags), std::begin(opts.flags));
    opts.a = 1;
    opts.b = 0;
    opts.c = 1;
    opts.d = 0;
    opts.e = -1;
    opts.f = -1;
    return opts;
}

bool GDCS_contains_any(const std::string& text, std::initializer_list<const char*> parts)
{
    // The search is case-sensitive and the parts are lower case, so the text has to be lowered
    // before the call.
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return text.find(p) != std::string::npos; });
}

} // namespace

void GANDE_DEFAULT_C2P_SOLVER::reset_switches_for_test() { GDCS_placement_limits() = GDCS_PLACEMENT_LIMITS(); }

GANDE_DEFAULT_C2P_SOLVER::GANDE_DEFAULT_C2P_SOLVER(
    GANDE_ENV* env, const DEV_DEVICE* device, const VEK_HASH_LITE<int, KRB_ATOM_NODE*>* periphery_node_id_to_core_atom,
    const GOU_TIMING_MODEL* timing_model, float hold_scaling_ratio, int min_weight, int max_weight, float min_delay,
    float max_delay, std::tuple<int, int, int> target_location, std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> region,
    bool is_p2c, bool use_weights, bool commit_partial_solution, VEK_HASH_LITE<int, bool>& used,
    GANDE_C2P_LAB_ATOMS& lab_atoms, GANDE_C2P_METADATA_CACHE& metadata, std::unordered_map<int, int>& weights)
    : m_device(device), m_timing_model(timing_model), m_env(env), m_min_weight(min_weight), m_max_weight(max_weight),
      m_min_delay(min_delay), m_max_delay(max_delay), m_periphery_node_id_to_core_atom_hash(periphery_node_id_to_core_atom),
      m_used(used), m_lab_atoms(lab_atoms), m_is_p2c(is_p2c), m_use_weights(use_weights),
      m_commit_partial_solution(commit_partial_solution), m_hold_scaling_ratios(hold_scaling_ratio),
      m_target_location(target_location), m_region(std::move(region)), m_route_node_id_metadata_cache(metadata),
      m_weights(weights)
{
    // A null env or device is accepted: the set-up that depends on it is skipped, and the queries
    // below test the data pointers before using them.
    if (env != nullptr) m_family = static_cast<int>(env->get_base_family_code());
    if (device != nullptr) {
        m_basic_info = device->get_basic_info();
        if (DEV_DIE_INFO* die = device->get_die_info()) {
            // The routing graph taken below lives in this data part, so the part has to be loaded
            // before the graph is fetched.
            if (!die->is_data_loaded(GDCS_ROUTING_DATA_PART)) die->load_data(GDCS_ROUTING_DATA_PART, std::string());
            if (const MOLP_DIE_INFO* molp = die->get_molp_die_info()) {
                m_place_info = molp->get_place_info();
                m_route_info = molp->get_route_info();
                if (m_route_info != nullptr) m_route_graph = m_route_info->get_route_graph(0);
            }
        }
    }
    // Read by each constructor call, unlike the placement limits above, which are kept from their
    // first use.
    m_use_lab_legality_checker = cfg_is_on("gande_p2c_use_lab_legality_checker", false);
    gande_debug_printf("m_hold_scaling_ratios is %g", double(m_hold_scaling_ratios));
}

GANDE_DEFAULT_C2P_SOLVER::~GANDE_DEFAULT_C2P_SOLVER() = default;

// Presence alone decides, so a node stored with weight 0 is still usable. One family keeps its
// nodes in the metadata cache and the others in the weight map, and get_weight() makes the same
// choice.
bool GANDE_DEFAULT_C2P_SOLVER::is_usable(int node)
{
    if (m_family == DEV_FAMILY_MIRADONTE) return m_route_node_id_metadata_cache.contains(node);
    return m_weights.count(node) != 0;
}

bool GANDE_DEFAULT_C2P_SOLVER::is_used(int node)
{
    // Looks up without operator[], so asking about a node adds no entry. A missing entry and a
    // stored false both mean unused.
    const auto found = m_used.find(node);
    return found != m_used.end() && found->second;
}

void GANDE_DEFAULT_C2P_SOLVER::set_used(int node) { m_used[node] = true; }

int GANDE_DEFAULT_C2P_SOLVER::get_weight(int node)
{
    if (m_family == DEV_FAMILY_MIRADONTE) {
        const auto found = m_route_node_id_metadata_cache.find(node);
        // An unknown node also yields 0, so the weight alone cannot tell it from a known node of
        // weight 0; is_usable() can.
        return found != m_route_node_id_metadata_cache.end() ? found->second.weight : 0;
    }
    const auto found = m_weights.find(node);
    return found != m_weights.end() ? found->second : 0;
}

bool GANDE_DEFAULT_C2P_SOLVER::describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const
{
    if (m_route_graph == nullptr) return false;
    return GANDE_C2P_MOLP_GRAPH_VIEW(m_route_graph).describe(node, desc);
}

// Finds the register site for a position in a LAB. The block at exactly that slot wins if it is a
// register element; otherwise the slot's cell number selects from the registers listed at the
// coordinate. A negative slot, which the sub-location methods return for ports without a register,
// gives the illegal id.
MOLP_GID gande_c2p_register_site(const MOLP_PLACE_INFO* place, int x, int y, int slot)
{
    constexpr int register_element = 643;
    constexpr int slots_per_cell = 6;
    if (place == nullptr || slot < 0) return MOLP_ILLEGAL_GID;
    const MOLP_GID exact = place->get_global_id(0, x, y, slot);
    const MOLP_PLACE_BLOCK* block = exact != MOLP_ILLEGAL_GID ? place->get_place_block(exact) : nullptr;
    if (block != nullptr && static_cast<int>(block->get_element_enum()) == register_element) return exact;
    const std::vector<MOLP_GID> registers = place->get_blocks_at_coordinate(x, y, register_element);
    // Six slots make one cell, so slot 13 belongs to cell 2 and takes the third register in the
    // list. A list with fewer than three registers gives the illegal id.
    const std::size_t cell = static_cast<std::size_t>(slot / slots_per_cell);
    return cell < registers.size() ? registers[cell] : MOLP_ILLEGAL_GID;
}

unsigned GANDE_DEFAULT_C2P_SOLVER::register_gid(int x, int y, int sub) const
{
    return gande_c2p_register_site(m_place_info, x, y, sub);
}

bool GANDE_DEFAULT_C2P_SOLVER::lab_port(int index, int* port_type, std::string* name) const
{
    return m_route_info != nullptr &&
           m_route_info->get_port_of_element(static_cast<MOLP_ELEMENT>(LAB_ELEMENT), index, port_type, name);
}

// The mask drops the top bit of the location index, so 0x80000005 and 5 name the same block. The
// result is -1 when no block is found.
int GANDE_DEFAULT_C2P_SOLVER::placed_sub_location(const KRB_ATOM_NODE* atom) const
{
    // The sub-location field of the placement record at the atom's index.
    const MOLP_PLACE_BLOCK* block =
        m_place_info != nullptr ? m_place_info->get_place_block(atom->get_location_index() & 0x7FFFFFFFu) : nullptr;
    return block != nullptr ? block->get_z() : -1;
}

unsigned GANDE_DEFAULT_C2P_SOLVER::element_id_of(int node) const
{
    const auto found = m_route_node_id_metadata_cache.find(node);
    // Without an entry the node's own id names its element.
    return found != m_route_node_id_metadata_cache.end() ? found->second.element_id : static_cast<unsigned>(node);
}

// The order is maximum rise, maximum fall, minimum rise, minimum fall, and the delay methods index
// it that way. A missing element, model or legal delay gives four zeros, so the cell then adds
// nothing to a path.
std::array<float, 4> GANDE_DEFAULT_C2P_SOLVER::cell_delay_record(unsigned element_id) const
{
    std::array<float, 4> record{0.0f, 0.0f, 0.0f, 0.0f};
    const MOLP_ROUTE_ELEMENT* element = m_route_graph != nullptr ? m_route_graph->get_molp_route_element(element_id) : nullptr;
    if (element == nullptr || m_timing_model == nullptr) return record;
    const GOU_DELAY delay = m_timing_model->get_element_delay(element->get_element_enum());
    if (!delay.is_legal()) return record;
    return {delay.get_max_rise(), delay.get_max_fall(), delay.get_min_rise(), delay.get_min_fall()};
}

GANDE_C2P_DELAY GANDE_DEFAULT_C2P_SOLVER::with_guard_bands(float max, float min) const
{
    // Widens the interval on both sides. With both switches at 5 percent, a maximum of 200 becomes
    // 210 and a minimum of 100 becomes 95.
    return {max * (1.0f + GANDE_CONFIG::p2c_wire_delay_guardband_max()),
            min * (1.0f - GANDE_CONFIG::p2c_wire_delay_guardband_min())};
}

// The pair is minimum first, maximum second, as the two callers use it. A starting node without
// metadata gives zeros, but an entirely empty cache is an internal error, so the cache must be
// filled before wire delays are asked for.
std::pair<float, float> GANDE_DEFAULT_C2P_SOLVER::get_wire_delay(int from, unsigned to_element)
{
    if (m_route_node_id_metadata_cache.empty()) GANDE_INTERNAL_ERROR("!m_route_node_id_metadata_cache.empty()", GDCS_SOURCE);
    const auto found = m_route_node_id_metadata_cache.find(from);
    if (found == m_route_node_id_metadata_cache.end()) return {0.0f, 0.0f};
    const unsigned element = found->second.element_id;
    const auto& pairs = found->second.switch_delays;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Entry i of the switch delays belongs to fanout i of the element. An index past the
        // fanouts yields 0xFFFFFFFF, which can never equal a value masked to 31 bits, so surplus
        // entries do not match by accident.
        if (fanout_element(element, static_cast<int>(i)) == (to_element & 0x7FFFFFFFu)) return pairs[i];
    }
    return {0.0f, 0.0f};
}

unsigned GANDE_DEFAULT_C2P_SOLVER::fanout_element(unsigned element_id, int i) const
{
    const MOLP_ROUTE_ELEMENT* element = m_route_graph != nullptr ? m_route_graph->get_molp_route_element(element_id) : nullptr;
    if (element == nullptr || i >= element->get_fanout_size()) return 0xFFFFFFFFu;
    return element->get_fanout(i) & 0x7FFFFFFFu;
}

GANDE_C2P_DELAY GANDE_DEFAULT_C2P_SOLVER::get_delay_into(int from, int to)
{
    const std::array<float, 4> c = cell_delay_record(element_id_of(to));
    // A from of -1 marks the start of a path: there is no wire, and get_wire_delay() with its
    // check for an empty cache is not reached. For cell maxima 90 and 100 and a wire maximum of
    // 20, the upper bound is 120 before the guard band.
    const std::pair<float, float> w = from == -1 ? std::pair<float, float>{0.0f, 0.0f} : get_wire_delay(from, element_id_of(to));
    return with_guard_bands(std::max(c[0], c[1]) + w.second, std::min(c[2], c[3]) + w.first);
}

GANDE_C2P_DELAY GANDE_DEFAULT_C2P_SOLVER::get_delay_out_of(int from, int to)
{
    // Charges the cell of the node being left, where get_delay_into() charges the one being
    // entered. There is no -1 case here, so from must be a real node.
    const std::array<float, 4> c = cell_delay_record(element_id_of(from));
    const std::pair<float, float> w = get_wire_delay(from, element_id_of(to));
    return with_guard_bands(std::max(c[0], c[1]) + w.second, std::min(c[2], c[3]) + w.first);
}

int GANDE_DEFAULT_C2P_SOLVER::get_element_timing(const GANDE_C2P_ELEMENT_DESC& desc, int which)
{
    // The timing data's wire class of the element; WHICH selects nothing
    // more in this model.
    (void)which;
    const unsigned id = get_route_element_id(desc);
    if (m_timing_model == nullptr || id == 0xFFFFFFFFu) return -1;
    return m_timing_model->get_wire_class(molp_router_gid(id));
}

// Gives the delay of the cell behind a LAB port. The port type must fit the search direction, 1
// for periphery to core and 2 for core to periphery; any other pairing returns zero delays. An
// element and index without a port is an internal error.
GANDE_C2P_DELAY GANDE_DEFAULT_C2P_SOLVER::get_port_delay(const GANDE_C2P_ELEMENT_DESC& desc)
{
    int port_type = 0;
    std::string name;
    const bool valid = m_route_info != nullptr &&
                       m_route_info->get_port_of_element(static_cast<MOLP_ELEMENT>(desc.element_type), desc.index,
                                                         &port_type, &name);
    if (!valid) GANDE_INTERNAL_ERROR("valid", GDCS_SOURCE);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Point 1 supplies the maximum and point 0 the minimum in the calls below. Without a timing
    // model each term is 0.
    const auto d = [&](int kind, int point) {
        return m_timing_model != nullptr ? m_timing_model->get_cell_delay(kind, 0).get_delay(0, point, 0) : 0.0f;
    };
    GANDE_C2P_DELAY result{0.0f, 0.0f};
    int kind = -1;
    if (m_is_p2c && port_type == 1) {
        // These ports pass through two cells in series, so the delays of kinds 5 and 98 are added
        // before the guard bands are applied once to the sum.
        if (name.find("leimf") != std::string::npos)
            return with_guard_bands(d(5, 1) + d(98, 1), d(98, 0) + d(5, 0));
        if (name.find("leime0") != std::string::npos) kind = 51;
        else if (name.find("leime1") != std::string::npos) kind = 52;
        else GANDE_INTERNAL_ERROR("not supported port type", GDCS_SOURCE);
    } else if (!m_is_p2c && port_type == 2) {
        if (!(desc.index >= FIRST_OUTPUT_INDEX && desc.index < FIRST_OUTPUT_INDEX + OUTPUTS))
            GANDE_INTERNAL_ERROR("index >= 90 && index <= 129", GDCS_SOURCE);
        // Neighbouring outputs alternate between two cells: an odd index such as 91 uses kind 101
        // and an even one such as 92 uses kind 100.
        kind = desc.index % 2 != 0 ? 101 : 100;
    }
    if (kind >= 0) result = with_guard_bands(d(kind, 1), d(kind, 0));
    return result;
}

GANDE_C2P_DELAY GANDE_DEFAULT_C2P_SOLVER::get_register_delay()
{
    // The register's clock-to-output cells, rising and falling.
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    if (m_timing_model != nullptr) {
        const GOU_CELL_DELAY rise = m_timing_model->get_cell_delay(100, 0);
        const GOU_CELL_DELAY fall = m_timing_model->get_cell_delay(101, 0);
        a = rise.get_delay(0, 1, 0);
        b = fall.get_delay(0, 1, 0);
        c = rise.get_delay(0, 0, 0);
        d = fall.get_delay(0, 0, 0);
    }
    // Takes the slower of the two cells for the upper bound and the faster for the lower, so the
    // interval covers both.
    return with_guard_bands(std::max(a, b), std::min(c, d));
}

int GANDE_DEFAULT_C2P_SOLVER::get_element_int_data(int element_type)
{
    const DEV_ELEMENT_DESC* desc =
        m_basic_info != nullptr ? m_basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element_type)) : nullptr;
    return desc != nullptr ? desc->get_int_data(20) : 0;
}

unsigned GANDE_DEFAULT_C2P_SOLVER::get_route_element_id(const GANDE_C2P_ELEMENT_DESC& desc)
{
    if (m_route_info == nullptr) return 0xFFFFFFFFu;
    // Scans the elements of the type until position and index all match, so the cost grows with
    // their number. 0xFFFFFFFF means not found, and callers have to test for it.
    for (const MOLP_ROUTE_ELEMENT* element : m_route_info->route_element_ptrs(static_cast<MOLP_ELEMENT>(desc.element_type))) {
        if (element->get_x() == desc.x && element->get_y() == desc.y && element->get_z() == desc.z &&
            element->get_index() == desc.index)
            return element->get_node_id();
    }
    return 0xFFFFFFFFu;
}

// Records which starting nodes can reach a node. With value_id -1 the node is itself a start;
// otherwise it inherits the sources of value_id. If 7 and 9 are starts and both lead to 12, the
// entry of 12 becomes {7, 9}.
void GANDE_DEFAULT_C2P_SOLVER::add_root_sources(int node, int value_id)
{
    // With neither the checker nor a target location, is_suitable_target() rejects a LAB that has
    // an atom entry before it looks at the sources, so none need recording.
    if (!m_use_lab_legality_checker && std::get<0>(m_target_location) == -1) return;
    if (value_id == -1) {
        m_root_source_lookup[node].insert(node);
        return;
    }
    const auto from = m_root_source_lookup.find(value_id);
    // The predecessor must have been recorded earlier, so calls have to follow the order in which
    // the search reaches the nodes.
    if (from == m_root_source_lookup.end()) GANDE_INTERNAL_ERROR("m_root_source_lookup.exists(value_id)", GDCS_SOURCE);
    // Copied because operator[] below may insert an entry and invalidate the iterator. The copy
    // also covers a node that is its own predecessor.
    const std::set<int> sources = from->second;
    m_root_source_lookup[node].insert(sources.begin(), sources.end());
}

int GANDE_DEFAULT_C2P_SOLVER::get_c2p_sub_location(const GANDE_C2P_ELEMENT_DESC& desc)
{
    const int index = desc.index;
    const int base = first_output_index(m_family);
    if (m_family == DEV_FAMILY_KORVEL) {
        if (!(index >= base)) GANDE_INTERNAL_ERROR("index >= 94", GDCS_SOURCE);
        // Past the outputs this family answers -1, for which register_gid() finds no site, where
        // the others raise an internal error.
        if (index >= base + OUTPUTS) return -1;
    } else if (!(index >= base && index < base + OUTPUTS)) {
        GANDE_INTERNAL_ERROR("index >= 90 && index <= 129", GDCS_SOURCE);
    }
    const int r = index - base;
    // Turns consecutive outputs into register slots, stepping over every multiple of three: r of
    // 0, 1, 2, 3, 4 gives 1, 2, 4, 5, 7. Four outputs therefore cover one cell of six slots.
    return r + r / 2 + 1;
}

int GANDE_DEFAULT_C2P_SOLVER::get_p2c_sub_location(const GANDE_C2P_ELEMENT_DESC& desc)
{
    // Inputs come in groups of eight per cell: q is the cell and m the input within it, and four
    // values of m lead to a register. For i = 19, q is 2 and m is 3, which gives slot 13 in the
    // first family below and -1 in the second. The upper limits on i keep q at 9 or less, so no
    // slot exceeds 59.
    const int i = desc.index >= FIRST_REGISTER_INPUT_INDEX ? desc.index - FIRST_REGISTER_INPUT_INDEX : desc.index;
    const int q = i / 8;
    const int m = i % 8;
    if (m_family == DEV_FAMILY_KORVEL) {
        if (m == 0 && i < 73) return 6 * q + 2;
        if (m == 3 && i <= 75) return 6 * q + 1;
        if (m == 4 && i < 77) return 6 * q + 4;
        if (m == 7 && i < 80) return 6 * q + 5;
        return -1;
    }
    if (m_family == DEV_FAMILY_MIRADONTE) {
        if (m == 0 && i <= 72) return 6 * q + 1;
        if (m == 1 && i <= 73) return 6 * q + 2;
        if (m == 6 && i <= 78) return 6 * q + 4;
        if (m == 7 && i < 80) return 6 * q + 5;
        return -1;
    }
    GANDE_INTERNAL_ERROR("Unsupported p2c/c2p family", GDCS_SOURCE);
    return -1;
}

// Decides whether the search may end at this node. A direct target element is accepted at once. A
// LAB port must lead to a register site, respect the x limit, target location and region, fit with
// the atoms already in the LAB, and finally have the right port type and name.
bool GANDE_DEFAULT_C2P_SOLVER::is_suitable_target(int node)
{
    GANDE_C2P_ELEMENT_DESC desc;
    if (!describe(node, desc)) return false;
    if (desc.element_type == DIRECT_TARGET_ELEMENT) return true;
    if (desc.element_type != LAB_ELEMENT) return false;
    // The backward search also meets the LAB's ordinary ports: only its
    // outputs hold a register behind them.
    if (!m_is_p2c && !is_lab_output_index(m_family, desc.index)) return false;

    int sub = m_is_p2c ? get_p2c_sub_location(desc) : get_c2p_sub_location(desc);
    const MOLP_GID gid = register_gid(desc.x, desc.y, sub);
    const GDCS_PLACEMENT_LIMITS& limits = GDCS_placement_limits();
    const int no_less_than = m_is_p2c ? limits.p2c_no_less_than : limits.c2p_no_less_than;
    if (no_less_than != -1 && desc.x < no_less_than) return false;
    if (gid == MOLP_ILLEGAL_GID) return false;
    // The LAB's own numbering of the register site from here on.
    if (const MOLP_PLACE_BLOCK* site = m_place_info != nullptr ? m_place_info->get_place_block(gid) : nullptr)
        sub = site->get_z();
    const bool has_target = std::get<0>(m_target_location) != -1;
    // Compared after sub has been replaced by the site's own z, so the target location must be
    // given in that numbering too.
    if (has_target && m_target_location != std::make_tuple(desc.x, desc.y, sub)) return false;
    if (m_region && !m_region->does_contain(desc.x, desc.y)) return false;

    // A LAB without an entry here skips the occupancy and legality tests.
    const auto lab = m_lab_atoms.find(std::make_pair(desc.x, desc.y));
    if (lab != m_lab_atoms.end()) {
        // Without the checker, a LAB that has an entry is open only to a search with a fixed
        // target location.
        if (!m_use_lab_legality_checker && !has_target) return false;
        std::vector<const KRB_ATOM_NODE*> lab_legality_nodes(lab->second.begin(), lab->second.end());
        std::vector<int> lab_legality_sublocs;
        for (const KRB_ATOM_NODE* placed_node : lab_legality_nodes) {
            if (placed_node->get_location_element() == DEV_ELEMENT_INVALID)
                GANDE_INTERNAL_ERROR("placed_node->get_location_element() != DEV_ELEMENT_INVALID", GDCS_SOURCE);
            const int placed_sub = placed_sub_location(placed_node);
            // The position is already taken by a placed atom, so no trial is needed.
            if (placed_sub == sub) return false;
            lab_legality_sublocs.push_back(placed_sub);
        }
        // Added once for all trials, while the atom is pushed and popped for each source. With
        // three placed atoms there are four positions, and the lists match in length only between
        // the push and the pop.
        lab_legality_sublocs.push_back(sub);
        // Each source's core register is tried alone with the LAB's atoms.
        const auto roots = m_root_source_lookup.find(node);
        if (roots != m_root_source_lookup.end()) {
            for (const int root_id : roots->second) {
                const auto core = m_periphery_node_id_to_core_atom_hash != nullptr
                                      ? m_periphery_node_id_to_core_atom_hash->find(root_id)
                                      : VEK_HASH_LITE<int, KRB_ATOM_NODE*>::const_iterator();
                if (m_periphery_node_id_to_core_atom_hash == nullptr || core == m_periphery_node_id_to_core_atom_hash->end())
                    GANDE_INTERNAL_ERROR("m_periphery_node_id_to_core_atom_hash.exists(root_id)", GDCS_SOURCE);
                lab_legality_nodes.push_back(core->second);
                if (lab_legality_nodes.size() != lab_legality_sublocs.size())
                    GANDE_INTERNAL_ERROR("lab_legality_nodes.size() == lab_legality_sublocs.size()", GDCS_SOURCE);
                TOSP_TX_ON_ATOMS trial;
                trial.add_atoms(lab_legality_nodes, lab_legality_sublocs);
                const bool legal = TOSP_LAB::apply(trial, GDCS_lab_legality_options());
                lab_legality_nodes.pop_back();
                // One source whose register does not fit rejects the node for all its sources.
                if (!legal) return false;
            }
        }
    }

    int port_type = 0;
    std::string name;
    if (!lab_port(desc.index, &port_type, &name)) GANDE_INTERNAL_ERROR("valid", GDCS_SOURCE);
    if (!m_is_p2c) return port_type == 2;
    if (port_type != 1) return false;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Parts match anywhere in the name, so "leime" accepts both leime0 and leime1. The second
    // family needs the digit as well.
    if (m_family == DEV_FAMILY_KORVEL) return GDCS_contains_any(name, {"leima", "leimb", "leime", "leimf"});
    if (m_family == DEV_FAMILY_MIRADONTE) return GDCS_contains_any(name, {"leimf0", "leimf1", "leime0", "leime1"});
    return false;
}
