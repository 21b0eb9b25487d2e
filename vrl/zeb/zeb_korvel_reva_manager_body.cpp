// The simulation manager of the revision-A Korvel devices.
#include "vrl/zeb/zeb_manager.h"

namespace {
const ZEB_FAMILY_MANAGER_RULES ZEB_KORVEL_REVA_MANAGER_BODY_RULES{"vrl/zeb/zeb_korvel_reva_manager_body", false, true, true, true, false, true, false,
                                     false, false};
} // namespace

ZEB_KORVEL_REVA_MANAGER_BODY::~ZEB_KORVEL_REVA_MANAGER_BODY() = default;

const ZEB_FAMILY_MANAGER_RULES* ZEB_KORVEL_REVA_MANAGER_BODY::family_rules() const { return &ZEB_KORVEL_REVA_MANAGER_BODY_RULES; }

// Revision-A parts have their configuration I/O on the second device too.
DEV_DEVICE_ENUM ZEB_KORVEL_REVA_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    return pin != nullptr && is_dedicated_io(pin) ? static_cast<DEV_DEVICE_ENUM>(435) : DEV_DEVICE_INVALID;
}

unsigned ZEB_KORVEL_REVA_MANAGER_BODY::get_device_revision(const PAK_PIN*) const { return 0; }

bool ZEB_KORVEL_REVA_MANAGER_BODY::check_device_revision(DEV_DEVICE_ENUM device) const
{
    return has_revision_a_trait(m_device) && has_revision_a_trait(device);
}
