/*
 * Keeps the process's current callback in one atomic pointer, set on construction and cleared on
 * destruction.
 */
#include "vlg_gou_data/gou_dax_callback.h"

#include <atomic>

namespace {

std::atomic<GOU_DAX_CALLBACK_INTERFACE*> s_gou_dax_callback{nullptr};

} // namespace

GOU_DAX_CALLBACK_INTERFACE::GOU_DAX_CALLBACK_INTERFACE() { s_gou_dax_callback.store(this); }

GOU_DAX_CALLBACK_INTERFACE::~GOU_DAX_CALLBACK_INTERFACE()
{
    GOU_DAX_CALLBACK_INTERFACE* self = this;
    // Clears the slot only while it still holds this object, so destroying an older callback
    // leaves a newer one installed.
    s_gou_dax_callback.compare_exchange_strong(self, nullptr);
}

GOU_DAX_CALLBACK_INTERFACE* GOU_DAX_CALLBACK_INTERFACE::get_callback() { return s_gou_dax_callback.load(); }
