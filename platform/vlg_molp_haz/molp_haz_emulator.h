#pragma once
// The routing-graph emulator of a device: its die's routing graph, loaded
// when the emulator is obtained and shared by every holder. While someone
// holds an emulator the graph stays loaded; obtaining it again answers the
// same object.
#include <memory>

class DEV_DEVICE;
class MOLP_ROUTE_INFO;

namespace MOLP_HAZ {

class EMULATOR {
public:
    explicit EMULATOR(const MOLP_ROUTE_INFO* route_info) : m_route_info(route_info) {}
    const MOLP_ROUTE_INFO* get_route_info() const { return m_route_info; }

    // The emulator of the device, loading its routing data; null without a
    // device or when the data can't be loaded. `exclusive` asks for an
    // emulator of one's own instead of the shared one.
    static std::shared_ptr<EMULATOR> obtain(const DEV_DEVICE* device, bool exclusive);
    // How many times obtain loaded routing data (for tests).
    static int get_load_count();

private:
    const MOLP_ROUTE_INFO* m_route_info;
};

} // namespace MOLP_HAZ
