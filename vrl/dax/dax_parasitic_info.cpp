/*
 * Keeps a picture of the used routing in step with the trees of a hop manager. Creation and
 * deletion both go through one stack-based walk, dax_pi_walk, which reports hops and
 * driver-to-load connections; callbacks turn these into entries of m_gid_to_hop and counted bits
 * in m_bit_array. Many new trees can be walked on parallel tasks into private lists, which the
 * calling thread then applies in order. refresh_die_info must have supplied the wrapper before a
 * bit can be looked up, and the constructor makes the first such call.
 */
#include "vrl/dax/dax_parasitic_info.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dspf/dspf_wrapper.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parallel_for.h"

#include <utility>

#define DAX_PARASITIC_INFO_SOURCE "vrl/dax/dax_parasitic_info"

namespace {
constexpr std::uint32_t DAX_PI_NO_GID = ~0u;
}

DAX_PARASITIC_INFO::DAX_PARASITIC_INFO(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)
    : m_debug(cfg_is_on("dax_debug_dependencies", false))
{
    refresh_die_info(die_info, std::move(dspf_wrapper));
}

DAX_PARASITIC_INFO::~DAX_PARASITIC_INFO() = default;

void DAX_PARASITIC_INFO::refresh_die_info(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)
{
    m_die_info = die_info;
    // molp_die reads m_die_info, so the new die must be stored before this lookup.
    const MOLP_DIE_INFO* die = molp_die();
    m_route_info = die != nullptr ? die->get_route_info() : nullptr;
    m_dspf_wrapper = std::move(dspf_wrapper);
    if (m_die_info != nullptr) {
        if (m_route_info == nullptr) DAX_INTERNAL_ERROR("m_route_info->is_data_loaded()", DAX_PARASITIC_INFO_SOURCE);
        if (m_dspf_wrapper == nullptr) DAX_INTERNAL_ERROR("m_dspf_wrapper", DAX_PARASITIC_INFO_SOURCE);
    }
    if (m_dspf_wrapper == nullptr) return;
    const int bits = m_dspf_wrapper->get_num_srams();
    if (m_num_bits != 0 && m_num_bits != bits)
        DAX_INTERNAL_ERROR("static_cast<int>(m_bit_array.size()) == m_dspf_wrapper->get_num_srams()",
                           DAX_PARASITIC_INFO_SOURCE);
    // A count of 0 stands for no bits held yet. Rounding up by 31 gives 33 bits two words and 32
    // bits one. A later refresh with the same count skips this and keeps the bits and their users.
    if (m_num_bits == 0) {
        m_num_bits = bits;
        m_bit_array.assign((static_cast<std::size_t>(bits) + 31) / 32, 0u);
        m_bit_users.clear();
    }
}

const MOLP_DIE_INFO* DAX_PARASITIC_INFO::molp_die() const
{
    return m_die_info != nullptr ? m_die_info->get_molp_die_info() : nullptr;
}

std::string DAX_PARASITIC_INFO::gid_name(std::uint32_t gid) const
{
    return m_route_info != nullptr ? m_route_info->get_name(gid) : std::to_string(gid);
}

void DAX_PARASITIC_INFO::re_tree_created(ROZ_RE_HOP_MANAGER& manager, int root_hop)
{
    m_known_trees.emplace_back(&manager, root_hop);
    // The reference overload updates gids and bits, the pointer overload records the terminal and
    // its coupled victims; only the & tells the two calls apart.
    traverse_re_tree(manager, root_hop, true);
    if (m_tracking) traverse_re_tree(&manager, root_hop, true);
}

void DAX_PARASITIC_INFO::re_trees_created(ROZ_RE_HOP_MANAGER& manager, const std::vector<int>& roots)
{
    // Tracking records into sets that all trees share, so the trees are then taken one at a time.
    if (m_tracking) {
        for (int root : roots) re_tree_created(manager, root);
        return;
    }
    // The walks only read; their changes are made afterwards in the order
    // of the trees, so each gid keeps the hop the last tree gave it.
    std::vector<TREE_WALK> walks(roots.size());
    dax_parallel_for(std::size_t{0}, roots.size(),
                     [&](std::size_t i) { walk_added_tree(manager, roots[i], walks[i]); });
    // The users' table is only looked up, never walked: room for every bit
    // the walks turn on is made at once.
    std::size_t bits = 0;
    for (const TREE_WALK& walk : walks) bits += walk.bits.size();
    m_bit_users.reserve(m_bit_users.size() + bits);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        m_known_trees.emplace_back(&manager, roots[i]);
        // Later trees overwrite earlier ones: if trees 0 and 1 both use gid 7, the hop from tree 1
        // stays.
        for (const auto& [gid, hop] : walks[i].hops) m_gid_to_hop[gid] = hop;
        for (int bit : walks[i].bits) change_bit(bit, true);
        walks[i] = TREE_WALK();
    }
}

// Must run while the hops are still live, because the walk skips those marked deleted and would
// then leave their gids and bits in place.
void DAX_PARASITIC_INFO::re_tree_deleted(ROZ_RE_HOP_MANAGER& manager, int root_hop)
{
    traverse_re_tree(manager, root_hop, false);
}

// ---- configuration bits ------------------------------------------------------------

void DAX_PARASITIC_INFO::get_sram_bits_for_connected_gids(std::uint32_t a, std::uint32_t b, int& first,
                                                          int& second) const
{
    first = 0;
    second = 0;
    const MOLP_ROUTE_ELEMENT* element =
        m_route_info != nullptr && molp_is_router_id(a) ? m_route_info->get_route_element(a) : nullptr;
    if (b == DAX_PI_NO_GID || element == nullptr) return;
    // An element was found, which takes a route info, and that in turn takes a die, so m_die_info
    // is not null here.
    const DEV_ELEMENT_DESC* desc = m_die_info->get_element_desc(b);
    if (desc == nullptr || !desc->is_valid_bool_enum(DEV_ELEMENT_DESC_BOOL_HAS_SRAM_LOADS) ||
        !desc->get_bool_data(DEV_ELEMENT_DESC_BOOL_HAS_SRAM_LOADS))
        return;
    const int fanout_idx = element->find_fanout_edge(b);
    if (fanout_idx == -1) return;
    if (fanout_idx < 0) DAX_INTERNAL_ERROR("fanout_idx >= 0", DAX_PARASITIC_INFO_SOURCE);
    if (fanout_idx >= element->get_fanout_size())
        DAX_INTERNAL_ERROR("fanout_idx < route_element->get_fanout_size()", DAX_PARASITIC_INFO_SOURCE);
    if (m_dspf_wrapper == nullptr) DAX_INTERNAL_ERROR("m_dspf_wrapper", DAX_PARASITIC_INFO_SOURCE);
    // The one load's bits, as the driver's net gives them, without making
    // the net (each of its loads would scan its fan-ins).
    std::pair<int, int> bits;
    if (!m_dspf_wrapper->get_dspf_net_load_sram_indices(a, fanout_idx, bits)) return;
    first = bits.first > 0 ? bits.first : 0;
    second = bits.second > 0 ? bits.second : 0;
}

// Turns a load's local index into the device-wide one. An index outside 0 to m_num_bits - 1
// becomes -1, which change_bit ignores and test_sram_bit reads as off.
int DAX_PARASITIC_INFO::global_bit(std::uint32_t gid, int index) const
{
    if (m_dspf_wrapper == nullptr) DAX_INTERNAL_ERROR("m_dspf_wrapper", DAX_PARASITIC_INFO_SOURCE);
    const int bit = m_dspf_wrapper->get_sram_index(gid, index);
    return bit >= 0 && bit < m_num_bits ? bit : -1;
}

// A bit is set in the array exactly while it has an entry in m_bit_users. Bit 37 lies in word 1
// under mask 1 << 5; with two users, the first removal lowers the count to 1 and leaves the bit
// on, the second erases the entry and clears it.
void DAX_PARASITIC_INFO::change_bit(int bit, bool add)
{
    if (bit < 0) return;
    std::uint32_t& word = m_bit_array[static_cast<std::size_t>(bit) / 32];
    const std::uint32_t mask = 1u << (static_cast<unsigned>(bit) % 32);
    if (add) {
        ++m_bit_users[bit];
        word |= mask;
        return;
    }
    const auto it = m_bit_users.find(bit);
    if (it == m_bit_users.end()) return;
    if (--it->second > 0) return;
    m_bit_users.erase(it);
    word &= ~mask;
}

void DAX_PARASITIC_INFO::set_sram_bit(std::uint32_t gid, int index)
{
    if (index <= 0) return;
    change_bit(global_bit(gid, index), true);
}

void DAX_PARASITIC_INFO::clear_sram_bit(std::uint32_t gid, int index)
{
    if (index <= 0) return;
    change_bit(global_bit(gid, index), false);
}

bool DAX_PARASITIC_INFO::test_sram_bit(std::uint32_t gid, int index) const
{
    if (m_dspf_wrapper == nullptr) DAX_INTERNAL_ERROR("m_dspf_wrapper", DAX_PARASITIC_INFO_SOURCE);
    if (index <= 0) return false;
    const int bit = global_bit(gid, index);
    if (bit < 0) return false;
    return (m_bit_array[static_cast<std::size_t>(bit) / 32] >> (static_cast<unsigned>(bit) % 32)) & 1u;
}

void DAX_PARASITIC_INFO::debug_dump() const
{
    dax_debug_printf("CRAM count: %d", m_num_bits);
    for (int bit = 0; bit < m_num_bits; ++bit)
        if ((m_bit_array[static_cast<std::size_t>(bit) / 32] >> (static_cast<unsigned>(bit) % 32)) & 1u)
            dax_debug_printf("CRAM bit: %d", bit);
}

// ---- the walk of a tree --------------------------------------------------------------

namespace {

// Walks the tree at `hop` with a stack of its own (a route's length is the
// design's): `on_hop(at, info)` for each live hop, then
// `on_connection(info, child_gid)` for each of its children that has a gid,
// whose subtree the walk takes next.
template <class ON_HOP, class ON_CONNECTION>
void dax_pi_walk(const ROZ_RE_HOP_MANAGER& manager, int hop, const ON_HOP& on_hop, const ON_CONNECTION& on_connection)
{
    if (hop < 0 || static_cast<std::size_t>(hop) >= manager.get_num_hops()) return;
    std::vector<int> pending{hop};
    while (!pending.empty()) {
        const int at = pending.back();
        pending.pop_back();
        const ROZ_RE_HOP_INFO& info = manager.get_hop(at);
        // Skipping a deleted hop also skips its subtree, since its children are pushed only below.
        if (info.m_deleted) continue;
        on_hop(at, info);
        for (int child = info.m_first_child; child != -1; child = manager.get_hop(child).m_next_sibling) {
            const std::uint32_t child_gid = manager.get_hop(child).m_gid;
            if (child_gid == DAX_PI_NO_GID) continue;
            on_connection(info, child_gid);
            pending.push_back(child);
        }
    }
}

} // namespace

void DAX_PARASITIC_INFO::traverse_re_tree(const ROZ_RE_HOP_MANAGER& manager, int hop, bool add)
{
    const auto on_hop = [&](int at, const ROZ_RE_HOP_INFO& info) {
        // Only the starting hop can lack a gid, as the walk pushes no such child.
        if (info.m_gid == DAX_PI_NO_GID) return;
        if (add) {
            m_gid_to_hop[info.m_gid] = at;
            if (m_tracking) map_redundant_fanin(info.m_gid);
        } else {
            const auto it = m_gid_to_hop.find(info.m_gid);
            // Erases the entry only if it still names this hop. If gid 7 moved from hop 3 to hop
            // 12, deleting the tree of hop 3 must not lose hop 12.
            if (it != m_gid_to_hop.end() && it->second == at) m_gid_to_hop.erase(it);
        }
    };
    const auto on_connection = [&](const ROZ_RE_HOP_INFO& info, std::uint32_t child_gid) {
        int first = 0;
        int second = 0;
        get_sram_bits_for_connected_gids(info.m_gid, child_gid, first, second);
        // Dependencies are recorded for removal as well as for adding, since both change the
        // routing others depend on. The crosstalk call takes the child first, the reverse of the
        // call before it.
        if (m_tracking) {
            add_parasitic_dependencies(manager, info.m_gid, child_gid, first, second);
            add_crosstalk_dependencies(manager, child_gid, info.m_gid);
        }
        // Local indices count within the load, hence the child's gid. Adding and removing must
        // reach the same bits, or the user counts drift.
        for (int local : {first, second})
            if (local > 0) change_bit(global_bit(child_gid, local), add);
    };
    dax_pi_walk(manager, hop, on_hop, on_connection);
}

// Runs on several threads at once: it writes to its own walk alone and leaves the members
// untouched. It must list the same changes as traverse_re_tree makes when adding without tracking.
void DAX_PARASITIC_INFO::walk_added_tree(const ROZ_RE_HOP_MANAGER& manager, int hop, TREE_WALK& walk) const
{
    const auto on_hop = [&](int at, const ROZ_RE_HOP_INFO& info) {
        if (info.m_gid != DAX_PI_NO_GID) walk.hops.emplace_back(info.m_gid, at);
    };
    const auto on_connection = [&](const ROZ_RE_HOP_INFO& info, std::uint32_t child_gid) {
        int first = 0;
        int second = 0;
        get_sram_bits_for_connected_gids(info.m_gid, child_gid, first, second);
        for (int local : {first, second})
            if (local > 0) walk.bits.push_back(global_bit(child_gid, local));
    };
    dax_pi_walk(manager, hop, on_hop, on_connection);
}

// ---- couplings and the working set -----------------------------------------------------

void DAX_PARASITIC_INFO::traverse_re_tree(const ROZ_RE_HOP_MANAGER* manager, int root_hop, bool record)
{
    if (manager == nullptr || root_hop < 0 || static_cast<std::size_t>(root_hop) >= manager->get_num_hops()) return;
    const ROZ_RE_HOP_INFO& root = manager->get_hop(root_hop);
    if (root.m_deleted || root.m_oterm == nullptr) return;
    m_working.insert(root.m_oterm);
    if (!m_tracking || !record) return;
    // Scans every coupling reported so far, so one added later does not reach a tree already
    // recorded.
    for (const auto& [aggressor, victim] : m_couplings)
        if (aggressor == root.m_oterm) m_dependent.insert(victim);
}

void DAX_PARASITIC_INFO::add_coupled_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_OTERM* victim)
{
    // The aggressor comes first, as the scan above expects. Repeated pairs are kept and do no
    // harm, because the victims go into a set.
    m_couplings.emplace_back(oterm, victim);
}
