#pragma once
// The configuration database manager of the periphery database: exists only
// once a flow creates it, and remembers the device it was told about.
class DEV_DEVICE;

class J4H4_CFG_DB_MANAGER {
public:
    // Null until create; create keeps an existing manager.
    static J4H4_CFG_DB_MANAGER* get();
    static J4H4_CFG_DB_MANAGER* create();
    static void destroy();

    void set_device_info(const DEV_DEVICE* device) { m_device = device; }
    const DEV_DEVICE* get_device_info() const { return m_device; }

private:
    const DEV_DEVICE* m_device = nullptr;
};
