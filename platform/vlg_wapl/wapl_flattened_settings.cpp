/*
 * Walks an instance and its descendants depth first and copies each attribute that has a value
 * into a list, which the caller then steps through with the is_end and incr cursor. The prefix
 * grows by one instance name per level of recursion.
 */
#include "vlg_wapl/wapl_flattened_settings.h"

#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_device.h"

WAPL_FLATTENED_SETTINGS::WAPL_FLATTENED_SETTINGS(const WAPL_INSTANCE& instance)
{
    // An invalid instance leaves the list empty, so is_end is true at once.
    if (instance.is_valid()) add(instance, std::string());
}

void WAPL_FLATTENED_SETTINGS::add(const WAPL_INSTANCE& instance, const std::string& prefix)
{
    const WAPL_DEVICE* device = instance.get_device();
    const WAPL_BLOCK_TYPE* type = device != nullptr ? device->get_block_type(instance.get_type()) : nullptr;
    // Without a block type the walk stops here, and the children of this instance are not visited
    // either.
    if (type == nullptr) return;
    static const BLIX custom = wapl_symbol("CUSTOM");
    static const BLIX direct = wapl_symbol("DIRECT");
    for (const WAPL_ATTRIBUTE_DEF& attribute : type->get_attributes()) {
        SETTING setting;
        setting.attribute = prefix + attribute.name.cname();
        if (attribute.custom) {
            setting.value = instance.get_symbol(attribute.name);
            if (setting.value.is_null()) continue;
            setting.type = custom;
        } else {
            const VEK_BOOL_VECTOR* bits = instance.get_bitvec(attribute.name);
            if (bits == nullptr) continue;
            setting.type = direct;
            setting.has_bits = true;
            // Copied because get_bitvec points into the chip's live settings.
            setting.bits = *bits;
        }
        m_settings.push_back(std::move(setting));
    }
    for (const WAPL_INSTANCE& child : instance.get_children())
        add(child, prefix + child.get_name().cname() + "__");
}
