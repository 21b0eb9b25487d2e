#include "vlg_wapl/wapl_bundle.h"

#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <mutex>
#include <string>

namespace {

std::mutex s_wapl_bundle_mutex;
std::unique_ptr<WAPL_BUNDLE> s_bundle;
// The chip of a bundle installed for want of one, and its part; empty when
// the installed bundle (if any) came from a caller.
std::unique_ptr<WAPL_CHIP> s_fallback_chip;
std::string s_fallback_part;
// The last part whose configuration-bit model could not be read.
std::string s_failed_part;

// Installs the bundle of the current device's part when no caller installed
// one; the lock is held.
void install_fallback()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return;
    const std::string& part = device->get_part_name();
    if (s_bundle && (!s_fallback_chip || s_fallback_part == part)) return;
    // No bundle, or one made for another part.
    s_bundle.reset();
    s_fallback_chip.reset();
    s_fallback_part.clear();
    // A running compile installs its own bundle; none stands in for it.
    if (ZOF_FACADE_UTIL::get_instance()->get_facade() != nullptr) return;
    if (part == s_failed_part) return;
    const WAPL_DEVICE* wapl_device = WAPL_DEVICE::get_device(part);
    if (wapl_device == nullptr) {
        s_failed_part = part;
        return;
    }
    s_fallback_chip = WAPL_CHIP::create_sparse_chip(wapl_device, 0);
    s_fallback_part = part;
    s_bundle = std::make_unique<WAPL_BUNDLE>(s_fallback_chip.get());
}

} // namespace

const WAPL_DEVICE* WAPL_BUNDLE::get_device() const { return m_chip != nullptr ? m_chip->get_device() : nullptr; }

void WAPL_BUNDLE_SINGLETON::create_instance(std::unique_ptr<WAPL_BUNDLE> bundle)
{
    std::lock_guard<std::mutex> lock(s_wapl_bundle_mutex);
    s_bundle = std::move(bundle);
    s_fallback_chip.reset();
    s_fallback_part.clear();
}

WAPL_BUNDLE* WAPL_BUNDLE_SINGLETON::get_bundle()
{
    std::lock_guard<std::mutex> lock(s_wapl_bundle_mutex);
    if (!s_bundle || s_fallback_chip) install_fallback();
    return s_bundle.get();
}

void WAPL_BUNDLE_SINGLETON::destroy_instance()
{
    std::lock_guard<std::mutex> lock(s_wapl_bundle_mutex);
    s_bundle.reset();
    s_fallback_chip.reset();
    s_fallback_part.clear();
    s_failed_part.clear();
}
