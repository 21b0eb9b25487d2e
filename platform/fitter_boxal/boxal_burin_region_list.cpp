#include "fitter_boxal/boxal_burin_region_list.h"

#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter_boxal/boxal_interface.h"

#include <algorithm>

BOXAL_BURIN_REGION_LIST::BOXAL_BURIN_REGION_LIST(BOXAL_INTERFACE* fitter) : m_fitter(fitter)
{
    clear_and_reload_xr_info();
}

BOXAL_BURIN_REGION_LIST::~BOXAL_BURIN_REGION_LIST() = default;

bool BOXAL_BURIN_REGION_LIST::clear_and_reload_xr_info()
{
    m_regions.clear();
    const ZAL_NAMESPACE* ns = m_fitter != nullptr ? m_fitter->get_cap() : nullptr;
    if (ns == nullptr) return false;
    for (const ZAL_OPTION* option : ns->get_all_generated_options(ZAL_LOCATION_VARIABLE)) {
        const ZAL_PARSED_LOCATION location = ZAL_PARSED_LOCATION::parse(option->get_value_str());
        const ZAL_INSTANCE_NAME* target = option->cast_target_to_iname();
        if (location.kind != ZAL_PARSED_LOCATION::REGION || target == nullptr) continue;
        BOXAL_BURIN_REGION region;
        region.name = target->get_short_hpath(0);
        region.x1 = std::min(location.x, location.x2);
        region.x2 = std::max(location.x, location.x2);
        region.y1 = std::min(location.y, location.y2);
        region.y2 = std::max(location.y, location.y2);
        m_regions.push_back(region);
    }
    return true;
}
