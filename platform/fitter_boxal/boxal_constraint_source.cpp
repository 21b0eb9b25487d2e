/*
 * Reads a set of sources kept as one bit each, as its lowest member or as text.
 */
#include "fitter_boxal/boxal_constraint_source.h"

#include "fitter_boxal/boxal_location_constraint.h"

int BOXAL_CONSTRAINT_SOURCE::get_source() const
{
    // Starts at 1 because source 0 has no bit; mask 0b1010 holds 1 and 3 and gives 1.
    for (int s = 1; s < 32; ++s)
        if (is_source(s)) return s;
    return CONSTRAINT_SOURCE_NONE;
}

std::string BOXAL_CONSTRAINT_SOURCE::get_descriptive_source_string() const
{
    std::string text;
    for (int s = 1; s < 32; ++s) {
        if (!is_source(s)) continue;
        if (!text.empty()) text += ", ";
        text += BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(s);
    }
    return text.empty() ? "None" : text;
}
