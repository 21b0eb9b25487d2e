// The Miradonte family's simulation manager.
#include "vrl/zeb/zeb_manager.h"

namespace {
// One constant serves every manager of this family, because family_rules returns its address; the
// flags are positional, so their order must match the struct's fields.
const ZEB_FAMILY_MANAGER_RULES ZEB_MIRADONTE_MANAGER_BODY_RULES{"vrl/zeb/zeb_miradonte_manager_body", false, false, false, true, false, false, false,
                                     true, true};
} // namespace

ZEB_MIRADONTE_MANAGER_BODY::~ZEB_MIRADONTE_MANAGER_BODY() = default;

const ZEB_FAMILY_MANAGER_RULES* ZEB_MIRADONTE_MANAGER_BODY::family_rules() const { return &ZEB_MIRADONTE_MANAGER_BODY_RULES; }

DEV_DEVICE_ENUM ZEB_MIRADONTE_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    return ZEB_MANAGER_BODY::get_device_for_pin(pin);
}

unsigned ZEB_MIRADONTE_MANAGER_BODY::get_device_revision(const PAK_PIN*) const { return 0; }

// Accepts any device, in keeping with get_device_revision, which answers 0 for every pin.
bool ZEB_MIRADONTE_MANAGER_BODY::check_device_revision(DEV_DEVICE_ENUM) const { return true; }
