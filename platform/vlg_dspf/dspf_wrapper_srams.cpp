// The configuration bits of the routing graph's input multiplexers.
#include "vlg_dspf/dspf_wrapper.h"

#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"

#include <limits>

namespace {

// Fan-ins per first-stage group of an input multiplexer.
constexpr int DSPF_SRAM_GROUP = 4;

int dspf_sram_width(int fanins) { return fanins <= 0 ? 0 : (fanins + DSPF_SRAM_GROUP - 1) / DSPF_SRAM_GROUP + fanins; }

} // namespace

const std::vector<std::uint32_t>& DSPF_WRAPPER::sram_bases() const
{
    std::call_once(m_sram_once, [this] {
        const std::uint32_t nodes = m_route_info->get_node_count();
        m_sram_bases.assign(static_cast<std::size_t>(nodes) + 1, 0);
        std::uint64_t total = 0;
        for (std::uint32_t node = 0; node < nodes; ++node) {
            m_sram_bases[node] = static_cast<std::uint32_t>(total);
            const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(molp_router_gid(node));
            if (element != nullptr) total += static_cast<std::uint64_t>(dspf_sram_width(element->get_fanin_size()));
            // Bit numbers are ints; a graph beyond that keeps its last bases.
            if (total > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) total = m_sram_bases[node];
        }
        m_sram_bases[nodes] = static_cast<std::uint32_t>(total);
    });
    return m_sram_bases;
}

int DSPF_WRAPPER::get_num_srams() const { return static_cast<int>(sram_bases().back()); }

int DSPF_WRAPPER::get_sram_index(std::uint32_t gid, int local) const
{
    if (!molp_is_router_id(gid) || local < 1) return -1;
    const std::vector<std::uint32_t>& bases = sram_bases();
    const std::uint32_t node = gid & 0x7FFFFFFFu;
    if (node + 1 >= bases.size()) return -1;
    if (static_cast<std::uint32_t>(local) > bases[node + 1] - bases[node]) return -1;
    return static_cast<int>(bases[node]) + local - 1;
}

std::pair<int, int> DSPF_WRAPPER::get_connection_sram_indices(std::uint32_t driver, std::uint32_t load) const
{
    if (!molp_is_router_id(load | 0x80000000u)) return {0, 0};
    const MOLP_ROUTE_ELEMENT* element = m_route_info->get_route_element(load | 0x80000000u);
    if (element == nullptr) return {0, 0};
    const int fanins = element->get_fanin_size();
    // The fan-ins read straight from the graph's edge array: every net's
    // loads come here, and an element may have many fan-ins.
    const MOLP_GID wanted = driver | 0x80000000u;
    const auto first = m_route_info->begin_fanin_gids(element->get_global_id());
    const auto last = m_route_info->end_fanin_gids(element->get_global_id());
    int p = 0;
    for (auto at = first; at != last; ++at, ++p) {
        if ((*at | 0x80000000u) != wanted) continue;
        return {1 + p / DSPF_SRAM_GROUP, 1 + (fanins + DSPF_SRAM_GROUP - 1) / DSPF_SRAM_GROUP + p};
    }
    return {0, 0};
}
