/*
 * Keeps device coordinates in one array indexed by kind, with -1 as the mark for unset. Access by
 * kind checks the kind first, while clearing and comparing run over the whole array.
 */
#include "vlg_dev/dev_location.h"

#include "kfm_msg/msg_internal_error.h"

namespace {

void check_kind(DEV_LOCATION_ENUM kind, int line)
{
    // Both bounds lie outside the valid range. The line comes from the caller, so the report names
    // the accessor and not this helper.
    if (kind <= DEV_LOCATION_INVALID || kind >= DEV_LOCATION_MAX)
        MSG_INTERNAL_ERROR::report("kind > DEV_LOCATION_INVALID && kind < DEV_LOCATION_MAX", "DEV",
                                   "platform/vlg_dev/dev_location", line);
}

} // namespace

DEV_LOCATION::DEV_LOCATION() { clear(); }

DEV_LOCATION::DEV_LOCATION(int x, int y, DEV_LOCATION_ENUM third_kind, int third)
{
    clear();
    m_coords[DEV_LOCATION_X] = x;
    m_coords[DEV_LOCATION_Y] = y;
    if (third_kind != DEV_LOCATION_INVALID) set_coordinate(third_kind, third);
}

int DEV_LOCATION::get_coordinate(DEV_LOCATION_ENUM kind) const
{
    check_kind(kind, __LINE__);
    return m_coords[kind];
}

void DEV_LOCATION::set_coordinate(DEV_LOCATION_ENUM kind, int value)
{
    check_kind(kind, __LINE__);
    m_coords[kind] = value;
}

void DEV_LOCATION::clear()
{
    for (int& c : m_coords) c = -1;
}

bool DEV_LOCATION::operator==(const DEV_LOCATION& other) const
{
    // Every kind counts: with equal x and y, a 2 stored as sub-location and a 2 stored as z still
    // make two different locations.
    for (int k = 0; k < DEV_LOCATION_MAX; ++k)
        if (m_coords[k] != other.m_coords[k]) return false;
    return true;
}

std::string DEV_LOCATION::to_string(DEV_LOCATION_ENUM third_kind) const
{
    std::string out = "(" + std::to_string(get_x()) + ", " + std::to_string(get_y());
    if (third_kind != DEV_LOCATION_INVALID && get_coordinate(third_kind) >= 0)
        out += ", " + std::to_string(get_coordinate(third_kind));
    return out + ")";
}
