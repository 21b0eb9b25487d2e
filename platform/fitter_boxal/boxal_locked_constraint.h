#pragma once
// A location constraint of one kind of block: an exact location (element,
// x, y and sub-location) or a region of the grid (x and y ranges, no
// sub-location). Coordinates outside the grid are allowed; users clip them.
#include <string>

class BOXAL_LOCKED_CONSTRAINT {
public:
    BOXAL_LOCKED_CONSTRAINT() = default;
    // An exact location.
    BOXAL_LOCKED_CONSTRAINT(int element, int x, int y, int sub_location)
        : m_element(element), m_xmin(x), m_ymin(y), m_xmax(x), m_ymax(y), m_sub_location(sub_location)
    {
    }
    // A region from (xmin, ymin) to (xmax, ymax), both corners included.
    static BOXAL_LOCKED_CONSTRAINT make_region(int element, int xmin, int ymin, int xmax, int ymax);

    void clear() { *this = BOXAL_LOCKED_CONSTRAINT(); }
    bool is_empty() const { return m_xmin > m_xmax || m_ymin > m_ymax; }
    // An exact location: a single grid location with a sub-location.
    bool is_specified_exactly() const { return m_sub_location >= 0 && m_xmin == m_xmax && m_ymin == m_ymax; }
    // Names a kind of block: a constraint with locations and a device
    // element. A plain rectangle (element 0) names none.
    bool specifies_block() const { return !is_empty() && m_element != 0; }

    int get_element() const { return m_element; }
    int get_x() const { return m_xmin; }
    int get_y() const { return m_ymin; }
    int get_xmin() const { return m_xmin; }
    int get_ymin() const { return m_ymin; }
    int get_xmax() const { return m_xmax; }
    int get_ymax() const { return m_ymax; }
    // -1 for a region.
    int get_sub_location() const { return m_sub_location; }

    // Whether both may hold at once: the areas overlap, and two exact
    // locations at one place name the same sub-location. An empty side
    // accepts anything.
    bool check_constraint(const BOXAL_LOCKED_CONSTRAINT& other) const;
    // Narrows this constraint to the part it shares with OTHER; an empty
    // side takes the other whole. The result may be empty when they do not
    // check.
    void add_constraint(const BOXAL_LOCKED_CONSTRAINT& other);

    bool does_contain(int x, int y) const { return x >= m_xmin && x <= m_xmax && y >= m_ymin && y <= m_ymax; }
    // "X3_Y4_N1" for an exact location, "X0_Y0 to X5_Y7" for a region,
    // "<empty>" for a constraint without locations.
    std::string get_descriptive_location_string() const;

    bool operator==(const BOXAL_LOCKED_CONSTRAINT& other) const = default;

private:
    int m_element = 0;
    int m_xmin = 0;
    int m_ymin = 0;
    int m_xmax = -1;
    int m_ymax = -1;
    int m_sub_location = -1;
};
