#include "vlg_wapl/wapl_bundle.h"

#include "vlg_wapl/wapl_chip.h"

#include <mutex>

namespace {

std::mutex s_mutex;
std::unique_ptr<WAPL_BUNDLE> s_bundle;

} // namespace

const WAPL_DEVICE* WAPL_BUNDLE::get_device() const { return m_chip != nullptr ? m_chip->get_device() : nullptr; }

void WAPL_BUNDLE_SINGLETON::create_instance(std::unique_ptr<WAPL_BUNDLE> bundle)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bundle = std::move(bundle);
}

WAPL_BUNDLE* WAPL_BUNDLE_SINGLETON::get_bundle()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_bundle.get();
}

void WAPL_BUNDLE_SINGLETON::destroy_instance()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bundle.reset();
}
