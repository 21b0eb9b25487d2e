/*
 * Owns the single statistics record; creating it again deletes the earlier one, so pointers
 * fetched before a new creation or a destroy must not be used afterwards.
 */
#include "db_hep/hep_tb2_wud_info.h"

#include <memory>

namespace {
std::unique_ptr<HEP_TB2_WUD_INFO>& instance()
{
    static std::unique_ptr<HEP_TB2_WUD_INFO> info;
    return info;
}
} // namespace

HEP_TB2_WUD_INFO* HEP_TB2_WUD_INFO::get_instance() { return instance().get(); }

HEP_TB2_WUD_INFO* HEP_TB2_WUD_INFO::create_instance()
{
    instance() = std::make_unique<HEP_TB2_WUD_INFO>();
    return instance().get();
}

void HEP_TB2_WUD_INFO::destroy() { instance().reset(); }
