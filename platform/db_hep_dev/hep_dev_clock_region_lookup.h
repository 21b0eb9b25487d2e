#pragma once
// Clock regions of a die by the tiles of its routing elements. Loaded from
// the die's clock-region lists for one region type; a type the die does not
// list is served by the rows of its spine regions (type 7): each row of a
// spine region is a region of its own.
#include <vector>

class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;

class HEP_DEV_CLOCK_REGION_LOOKUP {
public:
    virtual ~HEP_DEV_CLOCK_REGION_LOOKUP() = default;
    // False when the placement or routing is missing.
    bool load_clock_region_mapping_from_molp(const MOLP_PLACE_INFO* place_info, const MOLP_ROUTE_INFO* route_info,
                                             int region_type, int family);
    // The corners (inclusive) of the region that holds the tile driving
    // GID; false (corners untouched) when none does.
    bool get_clock_region_size(unsigned int gid, int* x1, int* y1, int* x2, int* y2) const;

private:
    struct RECT {
        int x0, y0, x1, y1;
    };
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::vector<RECT> m_regions;
};
