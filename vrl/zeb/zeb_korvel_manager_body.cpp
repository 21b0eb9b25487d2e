// The Korvel family's simulation manager: its configuration I/O is of
// another revision and is never simulated.
#include "vrl/zeb/zeb_manager.h"

#include "vrl/zeb/zeb_debug.h"

namespace {
// Hands the shared manager code this family's fixed rule table and sorts pins into two groups. A
// dedicated I/O pin gets the device number 435, and any other pin a neutral value:
// DEV_DEVICE_INVALID as a device, 0 as a revision.
const char* const ZEB_KORVEL_MANAGER_BODY_SOURCE = "vrl/zeb/zeb_korvel_manager_body";
constexpr unsigned ZEB_KORVEL_MANAGER_BODY_KORVEL_DEDICATED_IO_REVISION = 435;
const ZEB_FAMILY_MANAGER_RULES RULES{ZEB_KORVEL_MANAGER_BODY_SOURCE, true, true, true, false, true, true, true, false, false};
} // namespace

ZEB_KORVEL_MANAGER_BODY::~ZEB_KORVEL_MANAGER_BODY() = default;

const ZEB_FAMILY_MANAGER_RULES* ZEB_KORVEL_MANAGER_BODY::family_rules() const { return &RULES; }

DEV_DEVICE_ENUM ZEB_KORVEL_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    // A null pin counts as an ordinary pin here, while get_device_revision raises an internal
    // error for it.
    return pin != nullptr && is_dedicated_io(pin) ? static_cast<DEV_DEVICE_ENUM>(ZEB_KORVEL_MANAGER_BODY_KORVEL_DEDICATED_IO_REVISION)
                                                  : DEV_DEVICE_INVALID;
}

unsigned ZEB_KORVEL_MANAGER_BODY::get_device_revision(const PAK_PIN* pin) const
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_KORVEL_MANAGER_BODY_SOURCE);
    return is_dedicated_io(pin) ? ZEB_KORVEL_MANAGER_BODY_KORVEL_DEDICATED_IO_REVISION : 0;
}

bool ZEB_KORVEL_MANAGER_BODY::check_device_revision(DEV_DEVICE_ENUM device) const
{
    // One device with the revision-A trait on either side, the manager's own or the argument, is
    // enough for false.
    return !has_revision_a_trait(m_device) && !has_revision_a_trait(device);
}
