#pragma once
// Boxes of the placement grid and region constraints: where a cell may go,
// as a location (the cell goes there or below it) or as boxes (the cell
// goes to a location whose exact coordinate lies in one of them).
#include "periph_zud/zud_symbol.h"

#include <memory>
#include <string>
#include <vector>

class MSG_LOCATION;
class ZUD_LOCATION;

struct ZUD_BBOX {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;

    ZUD_BBOX() = default;
    ZUD_BBOX(int ax0, int ay0, int ax1, int ay1) : x0(ax0), y0(ay0), x1(ax1), y1(ay1) {}
    // The box that holds every coordinate.
    static ZUD_BBOX huge_box();
    bool is_valid() const { return x0 <= x1 && y0 <= y1; }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    // The common part; invalid when the boxes do not meet.
    ZUD_BBOX intersect(const ZUD_BBOX& other) const;
    // "(x0, y0) to (x1, y1)"
    std::string describe() const;
    // Each box of the list meeting box, cut to it; boxes that do not meet
    // it are dropped.
    static std::vector<ZUD_BBOX> intersect(const std::vector<ZUD_BBOX>& boxes, const ZUD_BBOX& box);
    // "(0, 0) to (3, 3), (5, 5) to (6, 6)"
    static std::string describe(const std::vector<ZUD_BBOX>& boxes);

    bool operator==(const ZUD_BBOX& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

class ZUD_REGION_CONSTRAINT {
public:
    // Unconstrained.
    ZUD_REGION_CONSTRAINT() = default;
    ZUD_REGION_CONSTRAINT(ZUD_LOCATION* location, ZUD_SYMBOL symbol, std::string description = {})
        : m_location(location), m_symbol(symbol), m_description(std::move(description))
    {
    }
    ZUD_REGION_CONSTRAINT(std::vector<ZUD_BBOX> boxes, std::string description = {})
        : m_bboxes(std::move(boxes)), m_constrained(true), m_description(std::move(description))
    {
    }

    bool is_unconstrained() const { return m_location == nullptr && !m_constrained; }
    ZUD_LOCATION* location() const { return m_location; }
    ZUD_SYMBOL symbol() const { return m_symbol; }
    const std::vector<ZUD_BBOX>& bboxes() const { return m_bboxes; }
    const std::string& description() const { return m_description; }
    // Where in the user's sources the constrained atom was declared, for the
    // messages about the constraint; null when that is not known.
    const MSG_LOCATION* message_location() const { return m_message_location.get(); }
    void set_message_location(std::shared_ptr<const MSG_LOCATION> location) { m_message_location = std::move(location); }
    // Whether a cell under this constraint may sit on the location.
    bool allows(const ZUD_LOCATION* location) const;

private:
    ZUD_LOCATION* m_location = nullptr;
    ZUD_SYMBOL m_symbol;
    std::vector<ZUD_BBOX> m_bboxes;
    bool m_constrained = false;
    std::string m_description;
    std::shared_ptr<const MSG_LOCATION> m_message_location;
};
