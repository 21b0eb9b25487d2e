#pragma once
// Timing switches a part can't honour. Some veltrim.ini switches select
// timing paths that need data only some parts carry; a fit that turned one
// on for a part without it would stop deep in the timing library. The check
// below runs before the fit and refuses each such switch by name, with what
// the part lacks.
#include "vrl/dax/dax_export.h"
#include "vlg_dev/dev_enums.h"

#include <string>

// Posts one user error per switch the part can't honour; true when there is
// none. A routing corner prefix is tried against the part's routing corners:
// an unknown one gets the corner description's own error.
DAX_EXPORT bool dax_check_switch_support(const std::string& part_name, DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device);
