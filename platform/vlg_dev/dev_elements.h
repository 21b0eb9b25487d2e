#pragma once
// The element kinds the device library defines (the named values of
// DEV_ELEMENT_ENUM), in enumeration order; the invalid, generic and placer
// pseudo kinds are left out.
#include "vlg_dev/dev_enums.h"

#include <vector>

const std::vector<DEV_ELEMENT_ENUM>& dev_get_element_enums();
