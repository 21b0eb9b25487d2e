#pragma once
// An instance of the device's configuration tree, independent of any chip:
// its name, type and place. Without a device it stands for "no instance".
#include "vlg_wapl/wapl_types.h"

class WAPL_DEVICE;

class WAPL_INTENT_INSTANCE {
public:
    WAPL_INTENT_INSTANCE() = default;
    WAPL_INTENT_INSTANCE(const WAPL_DEVICE* device, int id) : m_device(device), m_id(id) {}

    const WAPL_DEVICE* get_device() const { return m_device; }
    int get_id() const { return m_id; }
    BLIX get_name() const;
    BLIX get_type() const;
    // The coordinate of the instance's top-level block.
    WAPL_COORDINATE get_coordinate() const;

private:
    const WAPL_DEVICE* m_device = nullptr;
    int m_id = -1;
};
