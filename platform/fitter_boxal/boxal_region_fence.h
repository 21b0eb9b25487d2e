#pragma once
// Device regions as the router keeps to them: with partial reconfiguration
// the routing of a region's logic must stay inside the region's tiles (its
// programming bits are written with the region), and logic outside a region
// must not run through it. Each region is a rectangle of place-grid tiles
// under a parent region (nested regions lie inside their parents); a tile
// belongs to the innermost region holding it, or to the area outside every
// region.
//
// Regions are numbered as bits: bit 0 is the area outside every region,
// bit i + 1 region i. A routing element covers the regions of its tiles; a
// net may use the regions its ends lie in and those between them and the
// innermost region holding all of its ends (a net from a nested region to
// the outside crosses the region around it). An element is open to a net
// when every region it covers is one the net may use.
#include "fitter_boxal/boxal_placer.h"
#include "vlg_molp/molp_types.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class BOXAL_FABRIC;
class BOXAL_ROUTE_VIEW;
class MOLP_ROUTE_INFO;

class BOXAL_REGION_FENCE {
public:
    struct REGION {
        int parent = -1; // index of the region around it, -1 for none
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0; // inclusive corners
    };
    // At most MAX_REGIONS regions are fenced: with more the fence is off
    // (is_on false).
    static constexpr std::size_t MAX_REGIONS = 63;

    // A parent index that is not an earlier region counts as none.
    BOXAL_REGION_FENCE(int nx, int ny, const std::vector<REGION>& regions);

    bool is_on() const { return m_on; }
    // The innermost region holding the tile, -1 outside every region (and
    // off the grid).
    int region_at(int x, int y) const;
    // The regions a routing element covers: from (x, y) over LENGTH tiles
    // in its direction (MOLP_DIRECTION code; an element without a fixed
    // direction is taken to reach LENGTH - 1 tiles every way).
    std::uint64_t element_bits(int x, int y, int length, int direction) const;
    // The regions a net whose ends lie at these tiles may use.
    std::uint64_t net_bits(const std::vector<std::pair<int, int>>& ends) const;
    // The router's fence lists (BOXAL_ROUTER::OPTIONS): per route-graph
    // node the regions it covers, clock wires across the device (shared
    // by every region) left open; per net the regions it may use, from the
    // sites of its driver and sinks.
    std::vector<std::uint64_t> node_regions(const BOXAL_ROUTE_VIEW& view, const MOLP_ROUTE_INFO& route) const;
    std::vector<std::uint64_t> net_regions(const BOXAL_FABRIC& fabric, const std::vector<BOXAL_NET>& nets,
                                           const std::vector<MOLP_GID>& sites) const;
    static std::uint64_t bit_of(int region) { return std::uint64_t(1) << (region + 1); }

private:
    std::uint64_t tile_bits(int x, int y) const;
    int m_nx;
    int m_ny;
    bool m_on = false;
    std::vector<int> m_parent;
    std::vector<int> m_tile; // per tile (x * ny + y): innermost region, -1 none
};
