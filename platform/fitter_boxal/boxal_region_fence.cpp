/*
 * Turns nested rectangles of tiles into 64-bit masks that tell which routing elements a net may
 * use. The constructor paints a map from tile to innermost region, and both sides read it through
 * region_at(): node_regions() gathers the regions under each element, net_regions() those a net's
 * ends allow. Both lists use the numbering of bit_of(), so they can be compared bit by bit. With
 * the fence off, elements get no bits and nets get all of them, which restricts nothing.
 */
#include "fitter_boxal/boxal_region_fence.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_route_view.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_types.h"

#include <algorithm>

BOXAL_REGION_FENCE::BOXAL_REGION_FENCE(int nx, int ny, const std::vector<REGION>& regions)
    : m_nx(std::max(0, nx)), m_ny(std::max(0, ny))
{
    // bit_of() shifts by the index plus one, so the last of 63 regions takes bit 63, the top of
    // the word.
    if (regions.empty() || regions.size() > MAX_REGIONS) return;
    m_on = true;
    m_parent.resize(regions.size());
    std::vector<int> depth(regions.size(), 0);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const int parent = regions[r].parent;
        // Accepting only earlier indexes means the parent's depth is already known here, and that
        // every walk up m_parent falls strictly and ends at -1.
        m_parent[r] = parent >= 0 && std::size_t(parent) < r ? parent : -1;
        depth[r] = m_parent[r] < 0 ? 1 : depth[std::size_t(m_parent[r])] + 1;
    }
    m_tile.assign(std::size_t(m_nx) * std::size_t(m_ny), -1);
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const REGION& g = regions[r];
        for (int x = std::max(0, g.x1); x <= std::min(m_nx - 1, g.x2); ++x)
            for (int y = std::max(0, g.y1); y <= std::min(m_ny - 1, g.y2); ++y) {
                int& at = m_tile[std::size_t(x) * std::size_t(m_ny) + std::size_t(y)];
                // The deeper region wins whatever the list order; at equal depth the earlier one
                // keeps the tile.
                if (at < 0 || depth[r] > depth[std::size_t(at)]) at = static_cast<int>(r);
            }
    }
}

int BOXAL_REGION_FENCE::region_at(int x, int y) const
{
    if (!m_on || x < 0 || y < 0 || x >= m_nx || y >= m_ny) return -1;
    return m_tile[std::size_t(x) * std::size_t(m_ny) + std::size_t(y)];
}

std::uint64_t BOXAL_REGION_FENCE::tile_bits(int x, int y) const { return bit_of(region_at(x, y)); }

std::uint64_t BOXAL_REGION_FENCE::element_bits(int x, int y, int length, int direction) const
{
    // The element's own tile counts towards its length: length 4 from x = 3 in the positive
    // direction covers columns 3 to 6.
    const int reach = std::max(0, length - 1);
    int x1 = x, x2 = x, y1 = y, y2 = y;
    switch (direction) {
    case MOLP_DIRECTION_NONE: break;
    case MOLP_DIRECTION_POS_X: x2 = x + reach; break;
    case MOLP_DIRECTION_NEG_X: x1 = x - reach; break;
    case MOLP_DIRECTION_POS_Y: y2 = y + reach; break;
    case MOLP_DIRECTION_NEG_Y: y1 = y - reach; break;
    default: // either way along either axis
        x1 = x - reach, x2 = x + reach, y1 = y - reach, y2 = y + reach;
        break;
    }
    std::uint64_t bits = 0;
    // A straight run (or, without a direction, the cross through its tile).
    for (int c = std::max(0, x1); c <= std::min(m_nx - 1, x2); ++c) bits |= tile_bits(c, y);
    for (int r = std::max(0, y1); r <= std::min(m_ny - 1, y2); ++r) bits |= tile_bits(x, r);
    // Nothing is gathered when both ranges miss the grid; the element then counts as outside every
    // region.
    return bits == 0 ? tile_bits(x, y) : bits;
}

// Joins, for each end, the regions from its own up to the innermost one shared by all ends. With
// region 1 inside region 0, ends in 1 and 0 meet at 0 and give binary 110, without the outside.
// Ends in 1 and outside meet at -1 and give 111.
std::uint64_t BOXAL_REGION_FENCE::net_bits(const std::vector<std::pair<int, int>>& ends) const
{
    if (!m_on || ends.empty()) return ~std::uint64_t(0);
    // Each end's chain of regions from its own up to the outside (-1).
    auto chain = [&](int region) {
        std::vector<int> up;
        for (int r = region; r >= 0; r = m_parent[std::size_t(r)]) up.push_back(r);
        // The outside closes every chain, so a shared entry is found even for unrelated regions.
        up.push_back(-1);
        return up;
    };
    std::vector<int> regions;
    for (const auto& [x, y] : ends) regions.push_back(region_at(x, y));
    std::sort(regions.begin(), regions.end());
    regions.erase(std::unique(regions.begin(), regions.end()), regions.end());
    std::vector<std::vector<int>> chains;
    for (int region : regions) chains.push_back(chain(region));
    // The innermost region on every chain.
    int common = -1;
    // Chains run from the inside out, so the first candidate found on all of them is the
    // innermost, and any one chain will do to draw candidates from.
    for (int candidate : chains.front()) {
        const bool everywhere = std::all_of(chains.begin(), chains.end(), [&](const std::vector<int>& c) {
            return std::find(c.begin(), c.end(), candidate) != c.end();
        });
        if (everywhere) {
            common = candidate;
            break;
        }
    }
    std::uint64_t bits = 0;
    for (const std::vector<int>& c : chains)
        for (int r : c) {
            bits |= bit_of(r);
            if (r == common) break;
        }
    return bits;
}

std::vector<std::uint64_t> BOXAL_REGION_FENCE::node_regions(const BOXAL_ROUTE_VIEW& view,
                                                            const MOLP_ROUTE_INFO& route) const
{
    std::vector<std::uint64_t> bits(view.get_node_count(), 0);
    if (!m_on) return bits;
    for (std::size_t node = 0; node < bits.size(); ++node) {
        const MOLP_ROUTE_ELEMENT* element = route.get_route_element(molp_router_gid(std::uint32_t(node)));
        if (element == nullptr) continue;
        // Left at zero, the element covers no region and so is open to every net; an index without
        // an element stays zero the same way.
        if (!view.is_general(static_cast<int>(node)) && element->get_length() > 1) continue;
        bits[node] = element_bits(element->get_x(), element->get_y(), element->get_length(), element->get_direction());
    }
    return bits;
}

std::vector<std::uint64_t> BOXAL_REGION_FENCE::net_regions(const BOXAL_FABRIC& fabric,
                                                           const std::vector<BOXAL_NET>& nets,
                                                           const std::vector<MOLP_GID>& sites) const
{
    std::vector<std::uint64_t> bits(nets.size(), ~std::uint64_t(0));
    if (!m_on) return bits;
    std::vector<std::pair<int, int>> ends;
    for (std::size_t n = 0; n < nets.size(); ++n) {
        ends.clear();
        // Sites are indexed by atom, so every driver and sink needs its entry in the list before
        // this runs.
        const MOLP_GID driver = sites[std::size_t(nets[n].driver)];
        ends.emplace_back(fabric.get_x(driver), fabric.get_y(driver));
        for (const auto& [sink, iterm] : nets[n].sinks) {
            const MOLP_GID site = sites[std::size_t(sink)];
            ends.emplace_back(fabric.get_x(site), fabric.get_y(site));
        }
        bits[n] = net_bits(ends);
    }
    return bits;
}
