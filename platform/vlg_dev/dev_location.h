#pragma once
// A device location: coordinates indexed by kind (DEV_LOCATION_ENUM). X is
// kind 13, Y kind 14; the third coordinate is the sub-location (15) or z (17),
// whichever the family uses (DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM). A
// coordinate that is not set reads -1.
#include "vlg_dev/dev_enums.h"

#include <string>

class DEV_LOCATION {
public:
    DEV_LOCATION();
    DEV_LOCATION(int x, int y, DEV_LOCATION_ENUM third_kind = DEV_LOCATION_INVALID, int third = -1);

    int get_coordinate(DEV_LOCATION_ENUM kind) const;
    void set_coordinate(DEV_LOCATION_ENUM kind, int value);
    int operator[](DEV_LOCATION_ENUM kind) const { return get_coordinate(kind); }

    int get_x() const { return m_coords[DEV_LOCATION_X]; }
    int get_y() const { return m_coords[DEV_LOCATION_Y]; }
    // Sets every coordinate to -1.
    void clear();
    bool operator==(const DEV_LOCATION& other) const;
    bool operator!=(const DEV_LOCATION& other) const { return !(*this == other); }

    // "(x, y)" or "(x, y, third)" for debug output.
    std::string to_string(DEV_LOCATION_ENUM third_kind = DEV_LOCATION_SUB_LOC) const;

private:
    int m_coords[DEV_LOCATION_MAX];
};
