#include "vrl/dax/dax_parasitic_info.h"

#include "vrl/dax/dax_debug.h"

#include <utility>

DAX_PARASITIC_INFO::DAX_PARASITIC_INFO(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)
    : m_die_info(die_info), m_dspf_wrapper(std::move(dspf_wrapper))
{
}

DAX_PARASITIC_INFO::~DAX_PARASITIC_INFO() = default;

void DAX_PARASITIC_INFO::re_tree_created(ROZ_RE_HOP_MANAGER& manager, int root_hop)
{
    m_known_trees.emplace_back(&manager, root_hop);
    map_used_gids(manager, root_hop, true);
    if (m_tracking) traverse_re_tree(&manager, root_hop, true);
}

void DAX_PARASITIC_INFO::enable_dependency_tracking()
{
    // Trees already known are taken in without recording: only routing made
    // while tracking is on counts as changed.
    std::vector<std::pair<ROZ_RE_HOP_MANAGER*, int>> live;
    for (const auto& [manager, root] : m_known_trees) {
        if (static_cast<std::size_t>(root) >= manager->get_num_hops() || manager->get_hop(root).m_deleted) continue;
        live.emplace_back(manager, root);
        traverse_re_tree(manager, root, false);
    }
    m_known_trees.swap(live);
    m_tracking = true;
}

void DAX_PARASITIC_INFO::disable_dependency_tracking()
{
    m_tracking = false;
    m_dependent.clear();
    m_working.clear();
}

void DAX_PARASITIC_INFO::traverse_re_tree(const ROZ_RE_HOP_MANAGER* manager, int root_hop, bool record)
{
    if (manager == nullptr || root_hop < 0 || static_cast<std::size_t>(root_hop) >= manager->get_num_hops()) return;
    const ROZ_RE_HOP_INFO& root = manager->get_hop(root_hop);
    if (root.m_deleted || root.m_oterm == nullptr) return;
    m_working.insert(root.m_oterm);
    if (!m_tracking || !record) return;
    for (const auto& [aggressor, victim] : m_couplings)
        if (aggressor == root.m_oterm) m_dependent.insert(victim);
}

void DAX_PARASITIC_INFO::add_coupled_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_OTERM* victim)
{
    m_couplings.emplace_back(oterm, victim);
}

void DAX_PARASITIC_INFO::set_sram_bit(std::uint32_t gid, int index) { m_sram_bits.emplace(gid, index); }

bool DAX_PARASITIC_INFO::test_sram_bit(std::uint32_t gid, int index) const
{
    if (m_dspf_wrapper == nullptr) DAX_INTERNAL_ERROR("m_dspf_wrapper", "vrl/dax/dax_parasitic_info");
    return m_sram_bits.count({gid, index}) != 0;
}
