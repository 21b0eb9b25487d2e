#pragma once
// The periphery placement device: the locations the modules made, indexed
// by type and by payload, the routing nodes and the symmetry groups.
#include "periph_zud/zud_location.h"

#include <memory>
#include <unordered_map>
#include <vector>

class ZUD_DEVICE {
public:
    ZUD_DEVICE();
    ~ZUD_DEVICE();
    ZUD_DEVICE(const ZUD_DEVICE&) = delete;
    ZUD_DEVICE& operator=(const ZUD_DEVICE&) = delete;

    ZUD_LOCATION* create_location(ZUD_SYMBOL type, const std::string& name);
    // Every location, in creation order (id order).
    const std::vector<ZUD_LOCATION*>& get_locations() const { return m_locations; }
    // The locations of the type, in creation order.
    const std::vector<ZUD_LOCATION*>& get_locations(ZUD_SYMBOL type) const;
    void get_locations(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type) const { out = get_locations(type); }
    // Null for an unknown id.
    ZUD_LOCATION* get_location(int id) const;
    // The first location given that payload; null when none.
    ZUD_LOCATION* get_location_by_payload(long long payload) const;

    // Groups of interchangeable locations, kept for the modules (the
    // placer here does not use them).
    void add_symmetry_group(const std::vector<ZUD_LOCATION*>& group) { m_symmetry_groups.push_back(group); }
    const std::vector<std::vector<ZUD_LOCATION*>>& get_symmetry_groups() const { return m_symmetry_groups; }

    const std::vector<ZUD_RR_NODE*>& get_rr_nodes() const { return m_rr_node_list; }

private:
    friend class ZUD_LOCATION;
    friend class ZUD_RR_NODE;
    void payload_changed(ZUD_LOCATION* location, long long old_payload);

    std::vector<std::unique_ptr<ZUD_LOCATION>> m_owned;
    std::vector<ZUD_LOCATION*> m_locations;
    std::unordered_map<int, std::vector<ZUD_LOCATION*>> m_by_type;
    std::unordered_map<long long, ZUD_LOCATION*> m_by_payload;
    std::vector<std::vector<ZUD_LOCATION*>> m_symmetry_groups;
    std::vector<std::unique_ptr<ZUD_RR_NODE>> m_rr_nodes;
    std::vector<ZUD_RR_NODE*> m_rr_node_list;
};
