/*
 * Hands out emulators that wrap the routing graph of a device's die, after asking the die to load
 * its routing data. One mutex is held for the whole call, so two threads can't both build the
 * shared emulator. The map holds weak pointers, so a shared emulator lives only as long as its
 * callers keep it.
 */
#include "vlg_molp_haz/molp_haz_emulator.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

constexpr int DIE_DATA_ROUTING = 2;

std::mutex s_mutex;
std::map<const DEV_DEVICE*, std::weak_ptr<MOLP_HAZ::EMULATOR>> s_shared;
std::atomic<int> s_loads{0};

} // namespace

namespace MOLP_HAZ {

std::shared_ptr<EMULATOR> EMULATOR::obtain(const DEV_DEVICE* device, bool exclusive)
{
    if (device == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!exclusive) {
        if (std::shared_ptr<EMULATOR> held = s_shared[device].lock()) return held;
    }
    DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr || !die->load_data(DIE_DATA_ROUTING, "")) return nullptr;
    ++s_loads;
    MOLP_DIE_INFO* molp = die->get_molp_die_info();
    const MOLP_ROUTE_INFO* route_info = molp != nullptr ? molp->get_route_info() : nullptr;
    if (route_info == nullptr) return nullptr;
    auto emulator = std::make_shared<EMULATOR>(route_info);
    // An exclusive emulator is never recorded, so later shared requests don't find it.
    if (!exclusive) s_shared[device] = emulator;
    return emulator;
}

int EMULATOR::get_load_count() { return s_loads.load(); }

} // namespace MOLP_HAZ
