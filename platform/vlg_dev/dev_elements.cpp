/*
 * Filters the named element kinds once, on the first call, into a function-local static vector
 * that all callers share by reference.
 */
#include "vlg_dev/dev_elements.h"

#include "vlg_dev/dev_enum_table.h"

const std::vector<DEV_ELEMENT_ENUM>& dev_get_element_enums()
{
    static const std::vector<DEV_ELEMENT_ENUM> s_elements = [] {
        std::vector<DEV_ELEMENT_ENUM> out;
        for (int v : dev_enum_table(DEV_ENUM_ELEMENT).get_named_values())
            if (v != DEV_ELEMENT_INVALID && v != DEV_ELEMENT_GENERIC && v != DEV_ELEMENT_PLACER)
                out.push_back(static_cast<DEV_ELEMENT_ENUM>(v));
        return out;
    }();
    return s_elements;
}
