// The periphery-to-core optimiser's main operations: the solver caches,
// register placement at the ends of solved paths, route publication, the
// report, the UIB/ESRAM clock-domain pass and the constrained-transfer pass.
#include "fitter/holma/holma_periphery_to_core_placement.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_r9w/r9w_directives.h"
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_periphery_to_core_placement_ports.h"
#include "fitter/holma/holma_periphery_to_core_placement_windows.h"
#include "fitter/holma/holma_retimer.h"
#include "vrl_muv/muv_accessories.h"
#include "kfm_gen/gen_process.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_put/put_scoped_parallel_claim.h"
#include "periph_marku/marku_env.h"
#include "periph_marku/marku_interfaces.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_kolv/kolv.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <unordered_set>

namespace {

constexpr const char* HP2CM_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
// Route elements of this kind are refused by holma_p2c_is_usable_route_element before their
// location or class is looked at.
constexpr int HP2CM_LAB_ELEMENT_PIPELINE_OUT = 287;

// The numbers (in one store) of the delay pairs of the switches between
// two element kinds, remembered: a build asks for few distinct kinds many
// times over. Direct-mapped, so a miss asks the model again, which gives
// the same answer.
class HP2CM_SWITCH_MEMO {
public:
    // Returns the number under which STORE keeps the delay pair of a switch from FROM to TO. The
    // number belongs to that store, so one memo must always be used with the same store;
    // HP2CM_CACHE_WRITER keeps the two together.
    std::size_t get(const GOU_TIMING_MODEL& model, GANDE_C2P_METADATA_CACHE::STORE& store, MOLP_ELEMENT from,
                    MOLP_ELEMENT to)
    {
        // FROM fills the upper 32 bits and TO the lower. Going through uint32_t first keeps a
        // negative value from spreading its sign bits over the other half.
        const std::uint64_t key = (std::uint64_t(std::uint32_t(from)) << 32) | std::uint32_t(to);
        // Multiplying mixes both halves of the key into the top bits, and shifting by 64 - 9 = 55
        // keeps nine of them, an index from 0 to 511 that always fits the table.
        ENTRY& entry = m_entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - BITS)];
        // The used flag is needed because 0 is a possible key (both kinds 0) and would otherwise
        // match an entry never written. Two keys sharing a slot simply displace each other.
        if (!entry.used || entry.key != key) {
            const GOU_DELAY d = model.get_element_to_element_delay(from, to);
            // Entries 2 and 3 give the minimum and entries 0 and 1 the maximum: delays {5, 7, 2,
            // 3} are stored as the pair (2, 7).
            entry = ENTRY{key, store.number_of({std::min(d[2], d[3]), std::max(d[0], d[1])}), true};
        }
        return entry.number;
    }

private:
    static constexpr int BITS = 9;
    struct ENTRY {
        std::uint64_t key = 0;
        std::size_t number = 0;
        bool used = false;
    };
    std::array<ENTRY, std::size_t(1) << BITS> m_entries{};
};

// One thread's part of a switch-delay cache build: its store (numbered
// for the cache) and its switch memo.
struct HP2CM_CACHE_WRITER {
    // The id must be unique within one build, because place_chunk and adopt use it to tie a chunk
    // to the store that holds its records.
    explicit HP2CM_CACHE_WRITER(std::uint32_t writer) : id(writer) {}
    std::uint32_t id;
    GANDE_C2P_METADATA_CACHE::STORE store;
    HP2CM_SWITCH_MEMO memo;
};


// Takes ownership of MESSAGE, posts it and deletes it on return. A null message is accepted and
// does nothing.
void hp2cm_post(MSG_POST* message)
{
    std::unique_ptr<MSG_POST> owned(message);
    if (owned != nullptr) owned->post();
}

} // namespace

// Decides whether a route node may be used and gives its weight and location. Callers must go by
// the return value: the location is already filled in when an element is refused for being blocked
// or for its class, and stays illegal only when the first check fails.
bool holma_p2c_is_usable_route_element(const HOLMA_P2C_USABLE_ELEMENTS& usable, int node, int& weight,
                                       MOLP_GID& location)
{
    weight = 0;
    location = MOLP_ILLEGAL_GID;
    const MOLP_ROUTE_ELEMENT* element =
        usable.graph != nullptr ? usable.graph->get_molp_route_element(static_cast<std::uint32_t>(node)) : nullptr;
    if (element == nullptr || element->get_element_enum() == HP2CM_LAB_ELEMENT_PIPELINE_OUT) return false;
    location = usable.route_info->get_location_id(molp_router_gid(static_cast<std::uint32_t>(node)));
    // The set of blocked locations is optional; a null or empty one blocks nothing.
    if (usable.blocked_locations != nullptr && !usable.blocked_locations->empty() &&
        usable.blocked_locations->count(location) != 0)
        return false;
    const std::size_t kind = static_cast<std::size_t>(element->get_element_enum());
    // A kind beyond the end of the table counts as class 0, which the mask below refuses. An empty
    // table therefore makes every element unusable.
    const int element_class = kind < usable.class_of_kind.size() ? usable.class_of_kind[kind] : 0;
    // 2290 is 2048 + 128 + 64 + 32 + 16 + 2, so classes 1, 4, 5, 6, 7 and 11 pass. The range check
    // comes first because a negative shift, or one as wide as the int, is undefined.
    if (element_class < 0 || element_class >= 12 || ((2290 >> element_class) & 1) == 0) return false;
    // Among the usable classes only 4 and 5 cost one wire; 1, 6, 7 and 11 are usable at weight 0.
    weight = element_class == 4 || element_class == 5 ? 1 : 0;
    return true;
}

namespace {

// The records of chunk C (the usable elements that are not of kind 0,
// with their switches' delays when WITH_DELAYS) into WRITER's store, and
// the chunk placed in CACHE's table.
void hp2cm_build_chunk(const HOLMA_P2C_USABLE_ELEMENTS& usable, const GOU_TIMING_MODEL* model, bool with_delays,
                       std::size_t c, std::uint32_t nodes, HP2CM_CACHE_WRITER& writer, GANDE_C2P_METADATA_CACHE& cache)
{
    const std::uint32_t first = static_cast<std::uint32_t>(c * GANDE_C2P_METADATA_CACHE::CHUNK);
    // The last chunk is cut at the node count, as the graph need not fill it.
    const std::uint32_t last = std::min(nodes, first + GANDE_C2P_METADATA_CACHE::CHUNK);
    GANDE_C2P_METADATA_CACHE::STORE& store = writer.store;
    // The store may already hold records of earlier chunks taken by this thread; this start
    // position marks where the new ones begin.
    const std::uint32_t records = store.begin_chunk();
    for (std::uint32_t node = first; node != last; ++node) {
        int weight = 0;
        MOLP_GID location = MOLP_ILLEGAL_GID;
        if (!holma_p2c_is_usable_route_element(usable, static_cast<int>(node), weight, location)) continue;
        const MOLP_ROUTE_ELEMENT* source = usable.graph->get_molp_route_element(node);
        const MOLP_ELEMENT from = source->get_element_enum();
        if (from == 0) continue;
        // Without delays the fanout count is 0, so the switch loop does not run and MODEL is never
        // dereferenced. This is why the caller may pass a null model in that case.
        const int fanouts = with_delays ? source->get_fanout_size() : 0;
        // The record is opened with its switch count, and exactly that many add_switch calls
        // follow in fanout order, so the n-th switch stays the n-th fanout.
        store.add(static_cast<int>(node), location, weight, static_cast<std::size_t>(fanouts));
        // The model's switch delays of the element, as (fastest minimum,
        // slowest maximum), asked switch by switch so that no list is made.
        for (int f = 0; f < fanouts; ++f) {
            // A fanout is either a router id, whose element kind has to be looked up, or a value
            // that is itself taken as the element kind.
            const MOLP_GID to = source->get_fanout(f);
            const std::size_t number = writer.memo.get(
                *model, store, from,
                molp_is_router_id(to) ? usable.route_info->get_dev_element_from_gid(to) : static_cast<MOLP_ELEMENT>(to));
            // MAX_PAIRS is not a valid number but the sign that the pair got none, so it must not
            // be written as a switch.
            if (number == GANDE_C2P_METADATA_CACHE::MAX_PAIRS)
                HOLMA_INTERNAL_ERROR("number != GANDE_C2P_METADATA_CACHE::MAX_PAIRS", HP2CM_SOURCE);
            store.add_switch(number);
        }
    }
    // A chunk that produced no records is not placed in the table.
    if (store.record_count() != records) cache.place_chunk(c, writer.id, store, records);
}

} // namespace

// Builds CACHE in a fixed order: reset sizes the table, the threads fill it chunk by chunk, adopt
// hands over the stores the chunks refer to, and seal closes the build. MODEL is needed only when
// WITH_DELAYS is set.
void holma_p2c_build_switch_delay_cache(const HOLMA_P2C_USABLE_ELEMENTS& usable, const GOU_TIMING_MODEL* model,
                                        bool with_delays, GANDE_C2P_METADATA_CACHE& cache)
{
    if (usable.graph == nullptr) HOLMA_INTERNAL_ERROR("molp_route_graph", HP2CM_SOURCE);
    if (with_delays && model == nullptr) HOLMA_INTERNAL_ERROR("gou_interface", HP2CM_SOURCE);
    const std::uint32_t nodes = usable.graph->get_num_nodes();
    // The table is sized once for the whole graph. Each thread writes the
    // records of the chunks it takes into a store of its own and places
    // each chunk in the table itself, so nothing is merged afterwards.
    cache.reset(nodes);
    // Atomic because threads create their writers on first use, possibly at the same moment, and
    // each must draw a different id.
    std::atomic<std::uint32_t> writers{0};
    tbb::enumerable_thread_specific<HP2CM_CACHE_WRITER> local([&] { return HP2CM_CACHE_WRITER(writers++); });
    {
        GEN_PROFILER parallel("HOLMA", "Periphery Core Transfer Optimization - build switch delay cache - parallel part",
                              "VPR - Other");
        PUT_SCOPED_PARALLEL_CLAIM claim;
        // The grain size of 1 lets threads take chunks singly, which evens out chunks with many
        // and few usable elements. Each chunk index goes to one call, so no two threads place the
        // same chunk.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cache.chunk_count(), 1),
                          [&](const tbb::blocked_range<std::size_t>& chunks) {
                              HP2CM_CACHE_WRITER& writer = local.local();
                              for (std::size_t c = chunks.begin(); c != chunks.end(); ++c)
                                  hp2cm_build_chunk(usable, model, with_delays, c, nodes, writer, cache);
                          });
    }
    // Runs after the parallel part, when no thread writes any more. The store is moved in under
    // the same id that its chunks were placed with.
    for (HP2CM_CACHE_WRITER& writer : local) cache.adopt(writer.id, std::move(writer.store));
    cache.seal();
}

// Fills the shared description on first use; call_once makes this work when several threads ask at
// once. The graph, route info and class table are taken at that moment, while the blocked
// locations are held by pointer, so later additions to that set are still seen.
const HOLMA_P2C_USABLE_ELEMENTS& HOLMA_PERIPHERY_TO_CORE_PLACEMENT::usable_elements() const
{
    std::call_once(m_usable_once, [this] {
        m_usable.graph = m_route_graph;
        m_usable.route_info = m_route_info;
        m_usable.blocked_locations = &m_pipelining_register_locations;
        m_usable.class_of_kind = holma_p2c_element_classes(m_device != nullptr ? m_device->get_basic_info() : nullptr);
    });
    return m_usable;
}

// Builds a table indexed by element kind. It ends at the highest kind that has a description, and
// gaps hold class 0: with descriptions for kinds 3 and 5 only, it has six entries and kinds 0, 1,
// 2 and 4 read 0. A null BASIC gives an empty table.
std::vector<int> holma_p2c_element_classes(const DEV_BASIC_INFO* basic)
{
    std::vector<int> classes;
    if (basic == nullptr) return classes;
    for (int kind = 0; kind < DEV_ELEMENT_MAX; ++kind) {
        const DEV_ELEMENT_DESC* desc = basic->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(kind));
        if (desc == nullptr) continue;
        // Grown on demand, so the table stays shorter than DEV_ELEMENT_MAX when the last kinds
        // have no description; readers must check the size.
        if (classes.size() <= std::size_t(kind)) classes.resize(std::size_t(kind) + 1, 0);
        classes[std::size_t(kind)] = desc->get_int_data(20);
    }
    return classes;
}

bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::is_usable_route_element(int node, int& weight, MOLP_GID& location) const
{
    return holma_p2c_is_usable_route_element(usable_elements(), node, weight, location);
}

// Builds the cache at most once per object, so both optimisation passes can ask for it. A timing
// model is required here even for families whose records carry no delays.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::build_switch_delay_cache()
{
    GEN_PROFILER bin("HOLMA", "Periphery Core Transfer Optimization - build switch delay cache", "VPR - Other");
    if (m_switch_delay_cache_built) return;
    if (m_route_graph == nullptr) HOLMA_INTERNAL_ERROR("molp_route_graph", HP2CM_SOURCE);
    if (m_default_timing_model == nullptr) HOLMA_INTERNAL_ERROR("gou_interface", HP2CM_SOURCE);
    // Switch delays are gathered only for family 47; for other families the records hold just
    // node, location and weight.
    holma_p2c_build_switch_delay_cache(usable_elements(), m_default_timing_model.get(),
                                       static_cast<int>(m_env->get_base_family_code()) == 47, m_switch_delay_cache);
    m_switch_delay_cache_built = true;
    ++m_switch_delay_cache_builds;
}

// Keeps the weight of each usable route node; a node that is missing from the map is not usable.
// Unlike the switch delay cache it has no built flag, so each call walks the whole graph again and
// rewrites the entries.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::build_usable_wire_weight_cache()
{
    GEN_PROFILER bin("HOLMA", "Periphery Core Transfer Optimization - build usable wire weight cache", "VPR - Other");
    if (m_route_graph == nullptr) return;
    for (std::uint32_t node = 0; node < m_route_graph->get_num_nodes(); ++node) {
        int weight = 0;
        MOLP_GID location = MOLP_ILLEGAL_GID;
        if (is_usable_route_element(static_cast<int>(node), weight, location))
            m_usable_wire_weights[static_cast<int>(node)] = weight;
    }
}

// Turns the LAB input node at the end of a solved path into a register site at the element's x and
// y. The bool comes from the sub-location lookup, and place_p2c_core_registers uses it to choose
// between WIRELUT_DISABLE and WIRELUT_ENABLE.
std::pair<bool, MOLP_GID> HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_p2c_register_location(int route_node) const
{
    const MOLP_ROUTE_ELEMENT* element =
        m_route_graph != nullptr ? m_route_graph->get_molp_route_element(static_cast<std::uint32_t>(route_node)) : nullptr;
    if (element == nullptr) HOLMA_INTERNAL_ERROR("subloc != -1", HP2CM_SOURCE);
    bool disable = false;
    // The solver and the placement number a LAB's register inputs alike.
    static_assert(HOLMA_P2C_FIRST_LEIM_INDEX == GANDE_DEFAULT_C2P_SOLVER::FIRST_REGISTER_INPUT_INDEX);
    const int sub_location = holma_p2c_register_sub_location(static_cast<int>(m_env->get_base_family_code()),
                                                             element->get_index(), disable);
    // An input index without a register behind it means the solver ended a path at a wrong node,
    // so this is an internal error and not a refusal.
    if (sub_location == -1) HOLMA_INTERNAL_ERROR("subloc != -1", HP2CM_SOURCE);
    return {disable, gande_c2p_register_site(m_place_info, element->get_x(), element->get_y(), sub_location)};
}

// The counterpart for registers that drive the periphery: the node is the LAB output where the
// path starts. There is no wire-LUT choice here, so only the site is returned.
MOLP_GID HOLMA_PERIPHERY_TO_CORE_PLACEMENT::get_c2p_register_location(int route_node) const
{
    const MOLP_ROUTE_ELEMENT* element =
        m_route_graph != nullptr ? m_route_graph->get_molp_route_element(static_cast<std::uint32_t>(route_node)) : nullptr;
    const int index = element != nullptr ? element->get_index() : -1;
    const int family = static_cast<int>(m_env->get_base_family_code());
    const int sub_location = holma_c2p_register_sub_location(family, index);
    if (sub_location == -1)
        HOLMA_INTERNAL_ERROR(family == DEV_FAMILY_KORVEL ? "index >= 94 && index <= 133" : "index >= 90 && index <= 129",
                             HP2CM_SOURCE);
    return gande_c2p_register_site(m_place_info, element->get_x(), element->get_y(), sub_location);
}

namespace {

// Whether the location constraints hold ATOM exactly at BLOCK already.
bool hp2cm_user_locked_at(MARKU_LOCATION_CONSTRAINTS* constraints, const KRB_ATOM_NODE* atom,
                          const MOLP_PLACE_BLOCK* block)
{
    // A constraint that is not exact, such as one that leaves a choice of sites, does not count as
    // holding the atom at one block.
    if (constraints == nullptr || !constraints->has_user_hard_constraint(atom) ||
        !constraints->is_user_hard_constraint_exact(atom))
        return false;
    int x = -1, y = -1, sub_location = -1;
    DEV_ELEMENT_ENUM element{};
    constraints->get_user_hard_location(atom, x, y, sub_location, element);
    // Position, sub-location and element kind must all agree; the same x and y with another z is a
    // different register site.
    return x == block->get_x() && y == block->get_y() && sub_location == block->get_z() &&
           static_cast<int>(element) == static_cast<int>(block->get_element_enum());
}

// Locks REG at LOCATION (or finds it locked there by the user) and gives it
// the location; false when neither.
bool hp2cm_lock_and_place(MARKU_LOCATION_CONSTRAINTS* constraints, KRB_ATOM_NODE* reg, MOLP_GID location,
                          const MOLP_PLACE_BLOCK* block)
{
    // Asked before try_lock_atom_to_gid, so that a lock made by this function cannot be mistaken
    // for one the user had set.
    const bool already_there = hp2cm_user_locked_at(constraints, reg, block);
    const bool locked = constraints != nullptr && constraints->try_lock_atom_to_gid(reg, location);
    // A refused lock is acceptable when the user already fixed the register at this very site.
    // With null constraints both flags are false, so every register is refused.
    if (!locked && !already_there) return false;
    reg->set_location(static_cast<int>(block->get_element_enum()), location);
    return true;
}

// Called after the register has its location. ELEMENT is the route node at the register's end of
// the path, not the register's id.
void hp2cm_placed_lines(const KRB_ATOM_NODE* reg, int element, const MOLP_PLACE_BLOCK* block)
{
    holma_debug_printf("Core Register -> name: %s lab_re id: %d     x:%d    y:%d    z:%d", reg->get_string_hpath().c_str(),
                       element, block->get_x(), block->get_y(), block->get_z());
    holma_debug_printf("Placing atom %s with type %s to location with type %s:%s", reg->get_string_hpath().c_str(),
                       KIP_TRANSLATOR::get_debug_string_name(reg->get_atom_type()).c_str(),
                       kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(reg->get_location_element())),
                       kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(block->get_element_enum())));
}

} // namespace

// Places one register per solved path and returns how many were placed. In this direction the
// root's node identifies the register and the leaf's node gives the site; place_c2p_core_registers
// has the two ends the other way round. On return FOREST holds only the paths whose register was
// placed.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::place_p2c_core_registers(HOLMA_P2C_FOREST& forest, bool routed)
{
    MARKU_LOCATION_CONSTRAINTS* constraints = m_marku_env != nullptr ? m_marku_env->location_constraints() : nullptr;
    const int family = static_cast<int>(m_env->get_base_family_code());
    // Refused trees are collected and removed after the loop, because the loop itself walks the
    // forest by next_sibling.
    std::vector<int> refused;
    int count = 0;
    for (int root = forest.first_root(); root != HOLMA_P2C_FOREST::NONE; root = forest.next_sibling(root)) {
        const int leaf = holma_p2c_chain_leaf(forest, root);
        const auto found = m_route_node_to_atom.find(forest.data(root));
        KRB_ATOM_NODE* reg = found != m_route_node_to_atom.end() ? found->second : nullptr;
        // Every solved path has to lead back to an atom that was collected as a target, so a
        // missing one is an internal error.
        if (reg == nullptr) HOLMA_INTERNAL_ERROR("atom_to_place", HP2CM_SOURCE);
        const auto [disable, location] = get_p2c_register_location(forest.data(leaf));
        if (location == MOLP_ILLEGAL_GID) HOLMA_INTERNAL_ERROR("ff_location_gid != DEV_ILLEGAL_GLOBAL_ID", HP2CM_SOURCE);
        const MOLP_PLACE_BLOCK* block = m_place_info->get_place_block(location);
        if (block == nullptr) HOLMA_INTERNAL_ERROR("ff_location_gid != DEV_ILLEGAL_GLOBAL_ID", HP2CM_SOURCE);
        // A site that cannot be locked is an ordinary outcome: the register is left unplaced and
        // its path is dropped.
        if (!hp2cm_lock_and_place(constraints, reg, location, block)) {
            refused.push_back(root);
            continue;
        }
        // Binding the data input to a physical port makes sense only when the route to that port
        // is kept, so a placed-only register is left free of it.
        if (routed) {
            const MOLP_ROUTE_ELEMENT* element =
                m_route_graph->get_molp_route_element(static_cast<std::uint32_t>(forest.data(leaf)));
            int port_type = 0;
            std::string port_name;
            if (element != nullptr &&
                m_route_info->get_port_of_element(element->get_element_enum(), element->get_index(), &port_type, &port_name)) {
                // The route element names the port on its own side; the mapping needs the LAB
                // input name that belongs to it in this family.
                const std::string input = holma_p2c_leim_to_lab_input_port_name(family, port_name);
                m_r9w->set_atom_mapping(reg->get_input_term_by_type(DB_DATA_IN), BLIX::use(1u, input), false);
                m_r9w->set_atom_metadata(reg->get_id(), BLIX::use(1u, "USE_WIRELUT"),
                                         BLIX::use(1u, disable ? "WIRELUT_DISABLE" : "WIRELUT_ENABLE"));
                // Remembered for the end of optimize_periphery_core_transfers, which then switches
                // on a configuration setting for mixed ALMs.
                m_r9w_mapping_was_set = true;
            }
        }
        m_r9w->set_atom_metadata(reg->get_id(), BLIX::use(4u, "LOCATION_LOCK"), BLIX::use(4u, "LOCKED"));
        ++count;
        // 2 means placed and routed and 1 placed only, the same coding as the group results. A
        // refused register gets no entry, and the report receives this map by hierarchical path.
        m_p2c_register_status[reg->get_string_hpath()] = routed ? 2 : 1;
        // The solver is given this map on each call, so later groups are solved knowing the
        // registers placed in each LAB so far.
        m_placed_registers_by_lab[{block->get_x(), block->get_y()}].push_back(reg);
        if (m_verbose) hp2cm_placed_lines(reg, forest.data(leaf), block);
    }
    // Without this, publish_routing would publish routes for registers that never got their site.
    holma_p2c_remove_trees(forest, refused);
    return count;
}

// Mirror of place_p2c_core_registers: the path starts at the register, so the root's node gives
// the LAB site and the leaf's node identifies the atom. It also returns the number placed and
// strips refused paths from FOREST.
int HOLMA_PERIPHERY_TO_CORE_PLACEMENT::place_c2p_core_registers(HOLMA_P2C_FOREST& forest, bool routed)
{
    MARKU_LOCATION_CONSTRAINTS* constraints = m_marku_env != nullptr ? m_marku_env->location_constraints() : nullptr;
    const int family = static_cast<int>(m_env->get_base_family_code());
    std::vector<int> refused;
    int count = 0;
    for (int root = forest.first_root(); root != HOLMA_P2C_FOREST::NONE; root = forest.next_sibling(root)) {
        const int leaf = holma_p2c_chain_leaf(forest, root);
        const auto found = m_route_node_to_atom.find(forest.data(leaf));
        KRB_ATOM_NODE* reg = found != m_route_node_to_atom.end() ? found->second : nullptr;
        if (reg == nullptr) HOLMA_INTERNAL_ERROR("atom_to_place", HP2CM_SOURCE);
        // The site comes from the root here, and an illegal location and a missing block end in
        // the same internal error.
        const MOLP_GID location = get_c2p_register_location(forest.data(root));
        const MOLP_PLACE_BLOCK* block =
            location != MOLP_ILLEGAL_GID ? m_place_info->get_place_block(location) : nullptr;
        if (block == nullptr) HOLMA_INTERNAL_ERROR("ff_location_gid != DEV_ILLEGAL_GLOBAL_ID", HP2CM_SOURCE);
        if (!hp2cm_lock_and_place(constraints, reg, location, block)) {
            refused.push_back(root);
            continue;
        }
        // Families 47 and 15 get no output port mapping, even when routed; their registers are
        // still placed, locked and recorded as routed.
        if (routed && family != 47 && family != 15) {
            const MOLP_ROUTE_ELEMENT* element =
                m_route_graph->get_molp_route_element(static_cast<std::uint32_t>(forest.data(root)));
            int port_type = 0;
            std::string port_name;
            if (element != nullptr &&
                m_route_info->get_port_of_element(element->get_element_enum(), element->get_index(), &port_type, &port_name)) {
                // The element's LAB output name is translated to the register-side output name
                // before it is bound to the register's output.
                const std::string output = holma_p2c_labout_to_leout_port_name(port_name);
                holma_debug_printf(" bcm port mapping is %s", output.c_str());
                m_r9w->set_atom_mapping(reg->get_output_term_by_type(DB_REG_OUT), BLIX::use(1u, output), false);
                m_r9w_mapping_was_set = true;
            }
        }
        m_r9w->set_atom_metadata(reg->get_id(), BLIX::use(4u, "LOCATION_LOCK"), BLIX::use(4u, "LOCKED"));
        ++count;
        m_placed_registers_by_lab[{block->get_x(), block->get_y()}].push_back(reg);
        m_c2p_register_status[reg->get_string_hpath()] = routed ? 2 : 1;
        if (m_verbose) hp2cm_placed_lines(reg, forest.data(root), block);
    }
    // As in the other direction, this has to happen before the forest is published.
    holma_p2c_remove_trees(forest, refused);
    return count;
}

// Publishes the paths left in FOREST, so it must follow the placement step that removes refused
// ones. HARD_DEFAULT applies only when the configuration does not set holma_p2c_mark_routing_hard.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::publish_routing(HOLMA_P2C_FOREST& forest, bool hard_default)
{
    const bool hard = cfg_is_on("holma_p2c_mark_routing_hard", hard_default);
    holma_p2c_publish_routing(forest, *m_chip_db_entry->get_crf_re_network(),
                              m_chip_db_entry->get_crf_routing_constraint_nodes_explicitly_marked_as_hard(), hard,
                              m_verbose);
}

// Builds one table for both directions and adds it to the current report folder. With no rows in
// either direction no table is made.
void HOLMA_PERIPHERY_TO_CORE_PLACEMENT::show_p2c_report()
{
    if (m_p2c_report_rows.empty() && m_c2p_report_rows.empty()) return;
    std::unique_ptr<KUB_TABLE_OBJECT> table(kub_create_table(KUB_P2C_OPTIMIZATION_TABLE_NAME));
    if (table == nullptr) HOLMA_INTERNAL_ERROR("table_object != nullptr", HP2CM_SOURCE);
    table->set_creator_module("FIT");
    // The rows are passed along with both status maps, which the placement functions filled under
    // the register's hierarchical path.
    holma_p2c_fill_report_table(table.get(),
                                {&m_p2c_report_rows, &m_c2p_report_rows, &m_p2c_register_status, &m_c2p_register_status});
    CMP_FACADE* cmp = m_env->get_cmp();
    KUB_REPORT* report = cmp != nullptr ? cmp->get_report() : nullptr;
    // The table is released only when there is a report to take it; otherwise the unique_ptr
    // deletes it.
    if (report != nullptr) report->get_current_folder()->add_object_to_list(table.release());
}

// Unpacks one transfer matrix into the solver's arguments, with its delays turned into seconds.
// Destinations that stay unsolved come back in LEFTOVERS.
HOLMA_P2C_FOREST HOLMA_PERIPHERY_TO_CORE_PLACEMENT::solve_transfers(const std::vector<int>& destinations,
                                                                   const HOLMA_P2C_MATRIX& m, bool p2c, bool last_try,
                                                                   std::vector<int>& leftovers)
{
    // The used route nodes and the registers placed by LAB are members shared by all calls, so the
    // order in which groups are solved affects what later ones can use.
    return gande_solve_c2p_routing_problem(
        m_env, m_device, m_route_node_to_atom, m_default_timing_model.get(), m_hold_factors.local, destinations,
        m.min_wire, m.max_wire, holma_p2c_delay_seconds(m.min_delay), holma_p2c_delay_seconds(m.max_delay),
        std::make_tuple(m.fixed_location[0], m.fixed_location[1], m.fixed_location[2]), m.region_constraint, p2c,
        m.is_wire_only(), last_try, m_used_route_nodes, m_placed_registers_by_lab, m_switch_delay_cache,
        m_usable_wire_weights, leftovers);
}

// Produces the slack windows of both directions for family 47 with the timing utility on;
// otherwise it returns false and changes nothing. The steps depend on each other: utility, average
// delays, annotation, analysis, and finally grouping.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::estimate_transfer_slacks()
{
    GEN_PROFILER bin("HOLMA", "Periphery Core Transfer Optimization - Slack Estimation", "VPR - Other");
    if (!m_env->muv_is_on() || static_cast<int>(m_env->get_base_family_code()) != 47) return false;
    const std::int64_t start = gen_get_current_time_seconds();
    // The timing netlist is built here, before any timed stage of the fit
    // installed the family's netlist builder: without it the delay
    // annotator has cells to time and nowhere to write them.
    const HOLMA_FIT_TIMING_PASSES passes;
    m_muv_utility = m_env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, static_cast<MUV_ACCESSORIES::INVOKE_MODE>(2),
        static_cast<dat_timing_models>(m_use_two_corners ? 5 : 0), false, false, false, false, nullptr, false, false);
    if (m_muv_utility == nullptr) HOLMA_INTERNAL_ERROR("m_muv_utility != 0", HP2CM_SOURCE);
    compute_clock_average_delays();
    annotate_core_clock_delay_on_roz_netlist(HOLMA_P2C_ANALYSIS::SETUP);
    compute_slack_window(HOLMA_P2C_ANALYSIS::SETUP);
    // With two corners the clock delays are written again, scaled for hold. With one corner the
    // hold analysis runs on the delays annotated for setup.
    if (m_use_two_corners) annotate_core_clock_delay_on_roz_netlist(HOLMA_P2C_ANALYSIS::HOLD);
    compute_slack_window(HOLMA_P2C_ANALYSIS::HOLD);
    // Grouping needs the setup and the hold side of each transfer, so it can start only after both
    // analyses have recorded their slacks.
    holma_group_slack_windows(HOLMA_P2C_DIRECTION::P2C, m_slacks.m_nodes_p2c_setup_slack_map,
                              m_slacks.m_nodes_repuired_p2c_min_delay_map, m_verbose, m_p2c_slack_windows);
    holma_group_slack_windows(HOLMA_P2C_DIRECTION::C2P, m_slacks.m_nodes_c2p_setup_slack_map,
                              m_slacks.m_nodes_repuired_c2p_min_delay_map, m_verbose, m_c2p_slack_windows);
    if (m_verbose)
        holma_debug_printf("slack estimation takes %s",
                           gen_format_elapsed_time(gen_get_current_time_seconds() - start).c_str());
    return true;
}

// Adds the outcome of one direction to its finish message, as totals over all groups when slacks
// were estimated and as one line per group otherwise. MATRICES must be the vector the results were
// made from, since it is indexed by group number.
void holma_p2c_attach_result_summary(MSG_POST* finish, const std::unordered_map<int, HOLMA_P2C_GROUP_RESULT>& results,
                                     const std::vector<HOLMA_P2C_MATRIX>& matrices, bool slack_estimation)
{
    if (finish == nullptr) return;
    if (slack_estimation) {
        int routed = 0, placed_only = 0, total = 0;
        for (const auto& [index, r] : results) {
            if (r.status == 2) routed += r.num_placed;
            if (r.status == 1) placed_only += r.num_placed;
            // Registers of all groups count here, whatever their status. With 8 of 10 routed in
            // one group and 3 of 5 placed only in another, the messages say 8 of 15 and 3 of 15.
            total += r.num_registers;
        }
        if (placed_only > 0) finish->add_msg(holma_msg_p2c_total_result_place_only_info(placed_only, total));
        if (routed > 0) finish->add_msg(holma_msg_p2c_total_result_place_route_info(routed, total));
        // Added only when no register was placed in any group, so it never appears beside the two
        // totals above.
        if (routed == 0 && placed_only == 0) finish->add_msg(holma_msg_p2c_total_no_optimization_info());
        return;
    }
    // The map is unordered, so the lines need not follow the group order.
    for (const auto& [index, r] : results) {
        // 32 bytes are enough: " of " takes 4, a 32-bit int at most 11 characters, and the
        // terminator 1.
        char of[32];
        std::snprintf(of, sizeof of, " of %d", r.num_registers);
        finish->add_msg(holma_msg_p2c_result_info(r.status == 2 ? "and routed " : "", r.num_placed, of,
                                                  holma_p2c_describe_transfer_constraint(matrices[std::size_t(index)])));
    }
}

// Solves the UIB/ESRAM targets one clock domain at a time, then places the registers and publishes
// the routes of that domain before turning to the next. If there are no targets it returns true at
// once, without the caches, the retimer step or the dump.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::optimize_uib_esram_c2p()
{
    GEN_PROFILER bin("HOLMA", "UIB/ESRAM C2P Optimization", "VPR - Other");
    run_lcell_periphery_router();
    std::map<unsigned, std::vector<int>> targets;
    const bool result = collect_uib_esram_targets(targets);
    if (targets.empty()) return true;
    build_usable_wire_weight_cache();
    // Family 47's solver takes its usable elements and weights from the
    // switch delay cache: without it no periphery port is usable there. It
    // is built once; the main operation finds it built.
    if (static_cast<int>(m_env->get_base_family_code()) == 47) build_switch_delay_cache();
    HOLMA_P2C_MATRIX wires;
    wires.min_wire = 0;
    // The map is ordered, so domains are handled by ascending number. Each one is solved with the
    // sites and route nodes taken by those before it.
    for (const auto& [domain, destinations] : targets) {
        HOLMA_P2C_FOREST forest = holma_p2c_solve_uib_esram_domain(
            destinations, m_verbose, [&](const std::vector<int>& d, int max_wires, std::vector<int>& leftovers) {
                wires.max_wire = max_wires;
                // The search is bounded by wires alone, from 0 to MAX_WIRES. No matrix supplies a
                // delay range, fixed location or region, so -1 and null are passed, with the flags
                // for core to periphery, wire-only and not the last try.
                return gande_solve_c2p_routing_problem(
                    m_env, m_device, m_route_node_to_atom, m_default_timing_model.get(), m_hold_factors.local, d, 0,
                    max_wires, -1.0f, -1.0f, std::make_tuple(-1, -1, -1), nullptr, false, true, false,
                    m_used_route_nodes, m_placed_registers_by_lab, m_switch_delay_cache, m_usable_wire_weights,
                    leftovers);
            });
        // Placement goes first because it removes refused paths from the forest that
        // publish_routing then writes out.
        place_c2p_core_registers(forest, true);
        publish_routing(forest, true);
        holma_debug_printf("UIB ESRAM C2P placed and route %d connections for this clock domain %d",
                           static_cast<int>(destinations.size()), static_cast<int>(domain));
    }
    // Done once after all domains, when every register that could be placed has its location.
    if (cfg_is_on("nub_post_plan_uib_esram_c2p_retimer", true)) {
        // Only a family with a port-map director rebuilds its port maps.
        if (m_env->get_j4h4_director() != nullptr) m_env->run_j4h4(muv_get_atom_netlist_taint_manager());
        HOLMA_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(m_env);
    }
    if (cfg_is_on("jov_extract_re_network_dump", false))
        dump_re_network("jov_extract_re_network.after_uib_esram_c2p_crf.txt");
    return result;
}

// Handles periphery-to-core groups and then core-to-periphery groups: collect, solve, place,
// publish, report. It returns false when a transfer assignment was refused or a group has a
// reversed range. Groups finished before such a group keep their placement.
bool HOLMA_PERIPHERY_TO_CORE_PLACEMENT::optimize_periphery_core_transfers()
{
    GEN_PROFILER bin("HOLMA", "Periphery Core Transfer Optimization", "VPR - Other");
    // The result is not needed: false only means that the estimation does not apply, and the pass
    // goes on.
    if (m_perform_slack_estimation) estimate_transfer_slacks();
    std::vector<std::vector<int>> p2c_dests, c2p_dests;
    std::vector<HOLMA_P2C_MATRIX> p2c_matrix_vec, c2p_matrix_vec;
    // Reset before collecting, so that the test after it sees only refusals from this run.
    m_refused_transfer_values = 0;
    collect_transfer_targets(p2c_dests, c2p_dests, p2c_matrix_vec, c2p_matrix_vec);
    // A refused transfer assignment has been named in its error.
    if (m_refused_transfer_values > 0) return false;
    if (m_verbose) {
        holma_debug_printf("# of p2c groups: %d", static_cast<int>(p2c_dests.size()));
        holma_debug_printf("# of c2p groups: %d", static_cast<int>(c2p_dests.size()));
    }
    // Groups and matrices are paired by index alone, so unequal sizes would solve a group under
    // another group's constraint or read past the end.
    if (p2c_dests.size() != p2c_matrix_vec.size())
        HOLMA_INTERNAL_ERROR("p2c_dests.size() == p2c_matrix_vec.size()", HP2CM_SOURCE);
    if (c2p_dests.size() != c2p_matrix_vec.size())
        HOLMA_INTERNAL_ERROR("c2p_dests.size() == c2p_matrix_vec.size()", HP2CM_SOURCE);
    if (!p2c_dests.empty() || !c2p_dests.empty()) {
        // The solver takes its usable nodes from the switch delay cache for family 47 and from the
        // weight map for the others, so just one of them is built, and none when there are no
        // groups.
        if (static_cast<int>(m_env->get_base_family_code()) == 47) build_switch_delay_cache();
        else build_usable_wire_weight_cache();
    }
    for (const bool p2c : {true, false}) {
        const std::vector<std::vector<int>>& dests = p2c ? p2c_dests : c2p_dests;
        const std::vector<HOLMA_P2C_MATRIX>& matrices = p2c ? p2c_matrix_vec : c2p_matrix_vec;
        if (dests.empty()) continue;
        const std::string routing = m_publish_routing ? "and routing " : "";
        hp2cm_post(p2c ? holma_msg_p2c_start_info(routing) : holma_msg_c2p_start_info(routing));
        const std::int64_t start = gen_get_current_time_seconds();
        std::unordered_map<int, HOLMA_P2C_GROUP_RESULT> results;
        for (std::size_t i = 0; i < dests.size(); ++i) {
            const HOLMA_P2C_MATRIX& m = matrices[i];
            const std::vector<int>& group = dests[i];
            const int size = static_cast<int>(group.size());
            // Equal limits are allowed and ask for an exact wire count; a maximum of 3 with a
            // minimum of 4 stops the whole pass. The finish message of this direction is then not
            // posted.
            if (m.max_wire < m.min_wire) {
                hp2cm_post(holma_msg_p2c_wrong_max_wire_value(m.max_wire, m.min_wire));
                return false;
            }
            if (m.max_delay < m.min_delay) {
                hp2cm_post(holma_msg_p2c_wrong_max_delay_value(m.max_delay.to_string(BIG_TIME_UNIT_PS),
                                                               m.min_delay.to_string(BIG_TIME_UNIT_PS)));
                return false;
            }
            const bool wire_only = m.is_wire_only();
            // When wire-based publishing is on, m_publish_routing alone decides. When it is off, a
            // wire-only group is routed only if it is periphery to core and marked no_touch, so a
            // wire-only core-to-periphery group is placed without routes.
            const bool route = m_publish_routing_for_wire_based
                                   ? m_publish_routing
                                   : m_publish_routing && (!wire_only || (p2c && m.no_touch));
            if (m_verbose) {
                if (!p2c) holma_debug_printf("working on c2p group %d with size %d", static_cast<int>(i), size);
                holma_debug_printf(p2c ? "p2c matrix: %g(max), %g(min)" : "c2p matrix: %g(max), %g(min)",
                                   double(holma_p2c_delay_seconds(m.max_delay)),
                                   double(holma_p2c_delay_seconds(m.min_delay)));
            }
            // The group solver may call back several times; this keeps the list of leftovers to
            // the first attempt.
            bool first_solve = true;
            HOLMA_P2C_FOREST forest = holma_p2c_solve_group(
                group, HOLMA_P2C_WINDOW_SETTINGS::get().effort_level, m_verbose,
                [&](const std::vector<int>& d, bool last_try, std::vector<int>& leftovers) {
                    HOLMA_P2C_FOREST solved = solve_transfers(d, m, p2c, last_try, leftovers);
                    if (!p2c && first_solve) {
                        holma_debug_printf(" leftovers are: ");
                        for (const int id : leftovers) {
                            const auto found = m_route_node_to_atom.find(id);
                            if (found != m_route_node_to_atom.end())
                                holma_debug_printf("    %s", found->second->get_string_hpath().c_str());
                        }
                    }
                    first_solve = false;
                    return solved;
                });
            int solved = 0;
            // Each root is one solved path, so counting the roots gives the number of registers
            // solved.
            for (int r = forest.first_root(); r != HOLMA_P2C_FOREST::NONE; r = forest.next_sibling(r)) ++solved;
            // This only warns; the group is still placed below. The warning is left out when
            // slacks were estimated or when partial placement is allowed.
            if (!m_perform_slack_estimation && m_disallow_partial_placement && solved < size) {
                std::unique_ptr<MSG_POST> warning(
                    p2c ? holma_msg_p2c_unsuccessful(size - solved, size, holma_p2c_describe_transfer_constraint(m), size)
                        : holma_msg_c2p_unsuccessful(size - solved, size, holma_p2c_describe_transfer_constraint(m), size));
                // The example is a register left unsolved, not merely the
                // group's first one.
                std::unordered_set<int> solved_nodes;
                // The register is at the root for periphery to core and at the leaf for core to
                // periphery, the same ends that the placement functions use.
                for (int r = forest.first_root(); r != HOLMA_P2C_FOREST::NONE; r = forest.next_sibling(r))
                    solved_nodes.insert(forest.data(p2c ? r : holma_p2c_chain_leaf(forest, r)));
                const auto unsolved = std::find_if(group.begin(), group.end(),
                                                   [&](int node) { return solved_nodes.count(node) == 0; });
                const auto found =
                    unsolved == group.end() ? m_route_node_to_atom.end() : m_route_node_to_atom.find(*unsolved);
                // Some register must be unsolved here because solved is smaller than size, so
                // failing to find one with an atom is an internal error.
                if (found == m_route_node_to_atom.end() || found->second == nullptr)
                    HOLMA_INTERNAL_ERROR("example_atom", HP2CM_SOURCE);
                if (warning != nullptr) {
                    warning->add_msg(holma_msg_p2c_unsuccessful_example_node(found->second->get_string_hpath()));
                    warning->post();
                }
            }
            // A complete group, or any group when partial placement is allowed, gets the routing
            // decided above. Otherwise the solved registers are placed without routes: with 6 of 8
            // solved, up to 6 are placed, nothing is published and the status is 1.
            if (solved == size || !m_disallow_partial_placement) {
                if (m_verbose)
                    holma_debug_printf(p2c ? "place and route:finish group %d" : "place & route:finish group %d",
                                       static_cast<int>(i));
                const int placed = p2c ? place_p2c_core_registers(forest, route) : place_c2p_core_registers(forest, route);
                // SIZE counts every register asked for, while PLACED leaves out both unsolved
                // paths and refused sites.
                results[int(i)] = {int(i), route ? 2 : 1, size, placed};
                if (route) publish_routing(forest, true);
            } else {
                if (m_verbose) holma_debug_printf("only place:finish group %d", static_cast<int>(i));
                const int placed = p2c ? place_p2c_core_registers(forest, false) : place_c2p_core_registers(forest, false);
                results[int(i)] = {int(i), 1, size, placed};
            }
        }
        if (m_verbose) holma_debug_printf("result size is %d", static_cast<int>(results.size()));
        std::unique_ptr<MSG_POST> finish(
            p2c ? holma_msg_p2c_finish_info(routing, gen_format_elapsed_time(gen_get_current_time_seconds() - start))
                : holma_msg_c2p_finish_info(routing, gen_format_elapsed_time(gen_get_current_time_seconds() - start)));
        // The details must be attached before the message is posted. Only a raw pointer is lent,
        // so the unique_ptr still owns it.
        holma_p2c_attach_result_summary(finish.get(), results, matrices, m_perform_slack_estimation);
        if (finish != nullptr) finish->post();
    }
    // The flag is a member set in the placement functions, so port mappings made earlier by the
    // UIB/ESRAM pass switch this setting on as well.
    if (m_r9w_mapping_was_set) {
        gen_hack_warning(HP2CM_SOURCE, __LINE__, "fitter team", 259002,
                         "should remove this when tosp is on in 15.1, or should fix run-time overhead of this");
        cfg_set_on("vpr_illegal_alm_when_r9w_bles_mixed_with_non_r9w_bles");
    }
    // Runs after both directions, so the table holds the final status of all registers.
    if (cfg_is_on("holma_show_p2c_report", true)) show_p2c_report();
    if (cfg_is_on("jov_extract_re_network_dump", false)) dump_re_network("jov_extract_re_network.after_p2c_crf.txt");
    return true;
}
