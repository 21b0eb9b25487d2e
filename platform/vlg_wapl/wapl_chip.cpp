/*
 * Keeps the settings of a device's instances in a hash map keyed by tree id, while the shape of
 * the tree stays in the device. Instance handles carry the chip and an id. An entry may exist and
 * still hold nothing, so the queries test its content and not just its presence.
 */
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_mask_store.h"

#include "vlg_wapl/wapl_device.h"

#include <algorithm>

WAPL_CHIP::WAPL_CHIP(const WAPL_DEVICE* device, int layer, bool sparse)
    : m_device(device), m_layer(layer), m_sparse(sparse)
{
}

std::unique_ptr<WAPL_CHIP> WAPL_CHIP::create_sparse_chip(const WAPL_DEVICE* device, int layer)
{
    return std::make_unique<WAPL_CHIP>(device, layer, true);
}

WAPL_INSTANCE WAPL_CHIP::get_instance(int id)
{
    if (m_device == nullptr || !m_device->get_tree().is_valid_id(id) || id == WAPL_TREE::ROOT) return WAPL_INSTANCE();
    return WAPL_INSTANCE(this, id);
}

WAPL_INSTANCE WAPL_CHIP::get_instance(const WAPL_COORDINATE& coordinate)
{
    if (m_device == nullptr) return WAPL_INSTANCE();
    return get_instance(m_device->get_instance_id(coordinate));
}

// Looking up an id without an entry creates an empty one. The reference survives later insertions
// but not a reset of the instance.
WAPL_RPI& WAPL_CHIP::get_rpi(int id) { return m_settings[id].rpi; }

const WAPL_RPI* WAPL_CHIP::find_rpi(int id) const
{
    const SETTINGS* found = find(id);
    return found != nullptr && !found->rpi.empty() ? &found->rpi : nullptr;
}

const WAPL_CHIP::SETTINGS* WAPL_CHIP::find(int id) const
{
    const auto found = m_settings.find(id);
    return found != m_settings.end() ? &found->second : nullptr;
}

bool WAPL_CHIP::has_settings(int id) const
{
    const SETTINGS* found = find(id);
    return found != nullptr && !found->empty();
}

void WAPL_CHIP::reset(const WAPL_INSTANCE& instance)
{
    if (!instance.is_valid() || instance.get_chip() != this) return;
    std::vector<int> pending{instance.get_id()};
    while (!pending.empty()) {
        const int id = pending.back();
        pending.pop_back();
        m_settings.erase(id);
        // The walk follows the device's tree and not the map, since a node without settings may
        // have descendants that do have some.
        for (int child : m_device->get_tree().get_children(id)) pending.push_back(child);
    }
}

std::vector<int> WAPL_CHIP::get_top_level_instance_ids() const
{
    std::vector<int> result;
    for (const auto& [id, settings] : m_settings) {
        if (settings.empty()) continue;
        const int top = m_device->get_top_instance_index(id);
        if (top != WAPL_TREE::INVALID) result.push_back(top);
    }
    // Several ids can share one top-level instance and the map has no order; std::unique drops
    // only adjacent duplicates, so the sort must come first.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// Defined here because deleting the mask stores needs the complete WAPL_MASK_STORE, which the
// header only declares.
WAPL_CHIP::~WAPL_CHIP() = default;

WAPL_MASK_STORE* WAPL_CHIP::get_mask_store(int kind)
{
    if (kind != 0 && kind != 1) return nullptr;
    if (!m_mask_stores[kind]) m_mask_stores[kind] = std::make_unique<WAPL_MASK_STORE>(kind);
    return m_mask_stores[kind].get();
}
