/*
 * Creates and owns the placement locations and finds them by type, id or payload. Locations report
 * payload changes back here, so that the payload index follows them.
 */
#include "periph_zud/zud_device.h"

ZUD_DEVICE::ZUD_DEVICE() = default;

ZUD_DEVICE::~ZUD_DEVICE() = default;

ZUD_LOCATION* ZUD_DEVICE::create_location(ZUD_SYMBOL type, const std::string& name)
{
    // The id doubles as the index into m_locations, which get_location relies on; both lists must
    // grow together.
    const int id = static_cast<int>(m_owned.size());
    m_owned.emplace_back(new ZUD_LOCATION(this, id, type, name));
    ZUD_LOCATION* location = m_owned.back().get();
    m_locations.push_back(location);
    m_by_type[type.id()].push_back(location);
    return location;
}

const std::vector<ZUD_LOCATION*>& ZUD_DEVICE::get_locations(ZUD_SYMBOL type) const
{
    // Returned by reference for a type without locations, so the lookup leaves the map unchanged.
    static const std::vector<ZUD_LOCATION*> none;
    auto it = m_by_type.find(type.id());
    return it == m_by_type.end() ? none : it->second;
}

ZUD_LOCATION* ZUD_DEVICE::get_location(int id) const
{
    return id >= 0 && static_cast<std::size_t>(id) < m_locations.size() ? m_locations[static_cast<std::size_t>(id)]
                                                                        : nullptr;
}

ZUD_LOCATION* ZUD_DEVICE::get_location_by_payload(long long payload) const
{
    auto it = m_by_payload.find(payload);
    return it == m_by_payload.end() ? nullptr : it->second;
}

void ZUD_DEVICE::payload_changed(ZUD_LOCATION* location, long long old_payload)
{
    auto it = m_by_payload.find(old_payload);
    if (it != m_by_payload.end() && it->second == location) {
        // Another location may carry the old payload too: the first of them
        // takes the entry over.
        m_by_payload.erase(it);
        for (ZUD_LOCATION* l : m_locations)
            if (l != location && l->payload() == old_payload) {
                m_by_payload.emplace(old_payload, l);
                break;
            }
    }
    if (location->payload() >= 0) {
        // The lowest id wins a shared payload: if location 5 holds the entry and location 2 is
        // given the same payload, 2 replaces it.
        auto [entry, inserted] = m_by_payload.try_emplace(location->payload(), location);
        if (!inserted && entry->second->id() > location->id()) entry->second = location;
    }
}
