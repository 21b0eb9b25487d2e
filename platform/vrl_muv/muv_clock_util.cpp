/*
 * Keeps a list of clocks in which a clock's position is its id, plus a separate map from timing
 * nodes to atom output terminals. Lookups by id go through one range check and fall back to shared
 * empty values. A single instance is owned here and handed out as a raw pointer.
 */
#include "vrl_muv/muv_clock_util.h"

namespace {
std::unique_ptr<MUV_CLOCK_UTIL> s_clock_util;
} // namespace

int MUV_CLOCK_UTIL::add_clock(const std::string& name, std::vector<const ROZ_NODE*> nodes)
{
    m_clocks.push_back(CLOCK{name, std::move(nodes)});
    // Ids stay valid because clocks are only ever appended.
    return static_cast<int>(m_clocks.size()) - 1;
}

std::vector<int> MUV_CLOCK_UTIL::get_clock_ids() const
{
    std::vector<int> ids;
    ids.reserve(m_clocks.size());
    for (std::size_t i = 0; i < m_clocks.size(); ++i) ids.push_back(static_cast<int>(i));
    return ids;
}

const MUV_CLOCK_UTIL::CLOCK* MUV_CLOCK_UTIL::find(int id) const
{
    // The negative test must come first, as the cast would turn -1 into a huge index.
    if (id < 0 || static_cast<std::size_t>(id) >= m_clocks.size()) return nullptr;
    return &m_clocks[static_cast<std::size_t>(id)];
}

const std::string& MUV_CLOCK_UTIL::get_clock_name(int id) const
{
    // Static, so that the returned reference outlives the call.
    static const std::string none;
    const CLOCK* clock = find(id);
    return clock != nullptr ? clock->name : none;
}

const std::vector<const ROZ_NODE*>& MUV_CLOCK_UTIL::get_clock_roz_nodes(int id) const
{
    static const std::vector<const ROZ_NODE*> none;
    const CLOCK* clock = find(id);
    return clock != nullptr ? clock->nodes : none;
}

void MUV_CLOCK_UTIL::set_node_oterm(const ROZ_NODE* node, KRB_ATOM_OTERM* oterm)
{
    // Null erases the entry, so the map holds no null terminals.
    if (oterm == nullptr)
        m_node_oterms.erase(node);
    else
        m_node_oterms[node] = oterm;
}

KRB_ATOM_OTERM* MUV_CLOCK_UTIL::get_node_oterm(const ROZ_NODE* node) const
{
    auto it = m_node_oterms.find(node);
    return it != m_node_oterms.end() ? it->second : nullptr;
}

bool MUV_CLOCK_UTIL::is_clock(const ROZ_NODE* node, int) const
{
    for (const CLOCK& clock : m_clocks)
        for (const ROZ_NODE* source : clock.nodes)
            if (source == node) return true;
    return false;
}

MUV_CLOCK_UTIL* muv_get_clock_util()
{
    return s_clock_util.get();
}

void muv_set_clock_util(std::unique_ptr<MUV_CLOCK_UTIL> util)
{
    // Destroys the previous utility, so pointers obtained earlier from muv_get_clock_util must not
    // be used afterwards.
    s_clock_util = std::move(util);
}
