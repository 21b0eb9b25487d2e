#pragma once
// The configuration-bit settings of one device on one layer: per instance
// its custom attributes, bit vectors and RPI bits. Chips are sparse: only
// instances with settings take memory.
//
// A chip is not locked: one thread writes it, or many threads read it.
#include "h/vek_bool_vector.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_wapl/wapl_rpi.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class WAPL_DEVICE;
class WAPL_MASK_STORE;

class WAPL_CHIP {
public:
    WAPL_CHIP(const WAPL_DEVICE* device, int layer, bool sparse);
    ~WAPL_CHIP();
    WAPL_CHIP(const WAPL_CHIP&) = delete;
    WAPL_CHIP& operator=(const WAPL_CHIP&) = delete;

    // An empty chip of the device for temporary settings.
    static std::unique_ptr<WAPL_CHIP> create_sparse_chip(const WAPL_DEVICE* device, int layer);

    const WAPL_DEVICE* get_device() const { return m_device; }
    int get_layer() const { return m_layer; }
    bool is_sparse() const { return m_sparse; }

    // The instance of a tree id; invalid for an id outside the tree.
    WAPL_INSTANCE get_instance(int id);
    // The top-level instance at a block coordinate; invalid when the device
    // does not accept the coordinate.
    WAPL_INSTANCE get_instance(const WAPL_COORDINATE& coordinate);
    // The same on a chip the caller may only read: the handles must only be
    // read through.
    WAPL_INSTANCE get_instance(int id) const { return const_cast<WAPL_CHIP*>(this)->get_instance(id); }
    WAPL_INSTANCE get_instance(const WAPL_COORDINATE& coordinate) const
    {
        return const_cast<WAPL_CHIP*>(this)->get_instance(coordinate);
    }

    // The RPI settings of an instance (made on first use).
    WAPL_RPI& get_rpi(int id);
    // Null when the instance has no RPI settings.
    const WAPL_RPI* find_rpi(int id) const;

    // Clears the settings of an instance and of everything below it.
    void reset(const WAPL_INSTANCE& instance);
    // Top-level instances with settings of their own or below them.
    std::vector<int> get_top_level_instance_ids() const;
    bool has_settings(int id) const;

    // The region mask store of a kind (0 partial reconfiguration, 1 error
    // detection), made on first use; null for any other kind.
    WAPL_MASK_STORE* get_mask_store(int kind);

private:
    friend class WAPL_INSTANCE;

    struct SETTINGS {
        std::map<BLIX, BLIX> custom;
        std::map<BLIX, VEK_BOOL_VECTOR> direct;
        WAPL_RPI rpi;
        bool empty() const { return custom.empty() && direct.empty() && rpi.empty(); }
    };

    SETTINGS& settings(int id) { return m_settings[id]; }
    const SETTINGS* find(int id) const;

    const WAPL_DEVICE* m_device;
    int m_layer;
    bool m_sparse;
    std::unordered_map<int, SETTINGS> m_settings;
    std::unique_ptr<WAPL_MASK_STORE> m_mask_stores[2];
};
