#pragma once
// The configuration database manager of the periphery database: exists only
// once a flow creates it, remembers the device it was told about, and keeps
// for atoms (by atom id) the block coordinate of the configuration-bit model
// that implements them.
#include "vlg_wapl/wapl_types.h"

#include <cstdint>
#include <vector>

class DEV_DEVICE;

class J4H4_CFG_DB_MANAGER {
public:
    // Null until create; create keeps an existing manager.
    static J4H4_CFG_DB_MANAGER* get();
    static J4H4_CFG_DB_MANAGER* get_instance() { return get(); }
    static J4H4_CFG_DB_MANAGER* create();
    static J4H4_CFG_DB_MANAGER* get_or_create_instance() { return create(); }
    static void destroy();

    void set_device_info(const DEV_DEVICE* device) { m_device = device; }
    const DEV_DEVICE* get_device_info() const { return m_device; }

    // Room for the atom ids below `size`; locations of higher ids are
    // dropped.
    void set_atom_netlist_size(std::uint32_t size);
    std::uint32_t get_atom_netlist_size() const { return static_cast<std::uint32_t>(m_locations.size()); }
    // Stores the coordinate of an atom; false (nothing stored) for an id at
    // or above the netlist size.
    bool set_location(std::uint32_t atom_id, const WAPL_COORDINATE& coordinate);
    // The stored coordinate; layer -1 (no coordinate) when none was stored.
    // `only_stored` is accepted for the callers' sake: nothing is derived.
    WAPL_COORDINATE get_location(std::uint32_t atom_id, bool only_stored = true) const;
    // Forgets every location.
    void clear_locations() { m_locations.clear(); }

private:
    const DEV_DEVICE* m_device = nullptr;
    std::vector<WAPL_COORDINATE> m_locations;
};
