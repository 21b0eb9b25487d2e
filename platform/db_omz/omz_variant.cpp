/*
 * Builds tagged values and reads them back by kind. Each maker starts from an empty value and sets
 * the kind along with the one member it governs, so the other members keep their defaults and the
 * defaulted comparison works as expected.
 */
#include "db_omz/omz_variant.h"

#include <utility>

OMZ_VARIANT OMZ_VARIANT::make_bool(bool value)
{
    OMZ_VARIANT v;
    v.m_kind = BOOL;
    v.m_bool = value;
    return v;
}

OMZ_VARIANT OMZ_VARIANT::make_string(std::string value)
{
    OMZ_VARIANT v;
    v.m_kind = STRING;
    v.m_string = std::move(value);
    return v;
}

OMZ_VARIANT OMZ_VARIANT::make_box(int x_min, int y_min, int x_max, int y_max)
{
    OMZ_VARIANT v;
    v.m_kind = BOX;
    v.m_box = {x_min, y_min, x_max, y_max};
    return v;
}

const std::string& OMZ_VARIANT::get_string() const
{
    // A static empty string gives the returned reference something that outlives the call.
    static const std::string empty;
    return m_kind == STRING ? m_string : empty;
}

std::array<int, 4> OMZ_VARIANT::get_box() const
{
    return m_kind == BOX ? m_box : std::array<int, 4>{};
}

std::string OMZ_VARIANT::to_string() const
{
    switch (m_kind) {
    case BOOL: return m_bool ? "true" : "false";
    case STRING: return m_string;
    case BOX:
        return "(" + std::to_string(m_box[0]) + ", " + std::to_string(m_box[1]) + ", " + std::to_string(m_box[2]) +
               ", " + std::to_string(m_box[3]) + ")";
    case NONE: break;
    }
    return "";
}
