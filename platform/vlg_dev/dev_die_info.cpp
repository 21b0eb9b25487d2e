/*
 * Keeps one process-wide die factory in an atomic, so installing a factory and fetching the old
 * one is one step.
 */
#include "vlg_dev/dev_die_info.h"

#include <atomic>

namespace {

std::atomic<DEV_DIE_INFO_FACTORY> s_factory{nullptr};

} // namespace

DEV_DIE_INFO::~DEV_DIE_INFO() = default;

DEV_DIE_INFO_FACTORY dev_set_die_info_factory(DEV_DIE_INFO_FACTORY factory) { return s_factory.exchange(factory); }

DEV_DIE_INFO_FACTORY dev_get_die_info_factory() { return s_factory.load(); }
