/*
 * Cuts and prints grid boxes, and decides whether a location satisfies a region constraint. A
 * constraint holding a location is tested by climbing the candidate's parents; otherwise the
 * candidate's exact coordinate is tested against the boxes.
 */
#include "periph_zud/zud_region.h"

#include "periph_zud/zud_location.h"

#include <algorithm>
#include <climits>

ZUD_BBOX ZUD_BBOX::huge_box()
{
    // Halved limits keep x1 - x0 within int: 1073741823 + 1073741824 = 2147483647.
    return ZUD_BBOX(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
}

ZUD_BBOX ZUD_BBOX::intersect(const ZUD_BBOX& other) const
{
    // Boxes that do not meet come out inverted: (0, 0) to (3, 3) with (5, 5) to (6, 6) gives (5,
    // 5) to (3, 3), which is_valid rejects.
    return ZUD_BBOX(std::max(x0, other.x0), std::max(y0, other.y0), std::min(x1, other.x1), std::min(y1, other.y1));
}

std::vector<ZUD_BBOX> ZUD_BBOX::intersect(const std::vector<ZUD_BBOX>& boxes, const ZUD_BBOX& box)
{
    std::vector<ZUD_BBOX> out;
    for (const ZUD_BBOX& b : boxes) {
        ZUD_BBOX cut = b.intersect(box);
        if (cut.is_valid()) out.push_back(cut);
    }
    return out;
}

std::string ZUD_BBOX::describe() const
{
    return "(" + std::to_string(x0) + ", " + std::to_string(y0) + ") to (" + std::to_string(x1) + ", " +
           std::to_string(y1) + ")";
}

std::string ZUD_BBOX::describe(const std::vector<ZUD_BBOX>& boxes)
{
    std::string text;
    for (const ZUD_BBOX& b : boxes) {
        if (!text.empty()) text += ", ";
        text += b.describe();
    }
    return text;
}

bool ZUD_REGION_CONSTRAINT::allows(const ZUD_LOCATION* location) const
{
    if (is_unconstrained()) return true;
    if (m_location != nullptr) {
        if (location == m_location) return true;
        // Below the constraint's location: walk up from the candidate.
        const ZUD_LOCATION* up = location;
        while (up->parents().size() == 1) {
            up = up->parents().front();
            if (up == m_location) return true;
        }
        if (up->parents().empty()) return false;
        std::vector<const ZUD_LOCATION*> todo{up};
        for (std::size_t i = 0; i < todo.size(); ++i) {
            for (const ZUD_LOCATION* p : todo[i]->parents()) {
                if (p == m_location) return true;
                if (std::find(todo.begin(), todo.end(), p) == todo.end()) todo.push_back(p);
            }
        }
        return false;
    }
    if (!location->has_exact_coordinate()) return false;
    // An empty box list still constrains, so it allows nothing.
    for (const ZUD_BBOX& b : m_bboxes)
        if (b.contains(location->x(), location->y())) return true;
    return false;
}
