#pragma once
// A manager body of the current family on a process model of no corner,
// made for the capability questions of one pass over a netlist; the body and
// its model go with this object. Failing to make either is the internal
// error "Could not allocate helper process model" or "Could not allocate
// helper manager", naming SOURCE.
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_process_model.h"

class ZEB_SCOPED_HELPER_MANAGER {
public:
    explicit ZEB_SCOPED_HELPER_MANAGER(const char* source)
        : m_model(ZEB_FACTORY::allocate_process_model(DAT_INVALID_MODEL, static_cast<DEV_TIMING_MODEL_ENUM>(0),
                                                      static_cast<DEV_SPEED_ENUM>(0)))
    {
        if (m_model == nullptr) ZEB_INTERNAL_ERROR("Could not allocate helper process model", source);
        m_body = ZEB_FACTORY::allocate_manager_body(m_model, false, static_cast<DEV_DEVICE_ENUM>(0));
        if (m_body != nullptr) return;
        ZEB_FACTORY::destroy(m_model);
        ZEB_INTERNAL_ERROR("Could not allocate helper manager", source);
    }
    ~ZEB_SCOPED_HELPER_MANAGER()
    {
        ZEB_FACTORY::destroy(m_body);
        ZEB_FACTORY::destroy(m_model);
    }
    ZEB_SCOPED_HELPER_MANAGER(const ZEB_SCOPED_HELPER_MANAGER&) = delete;
    ZEB_SCOPED_HELPER_MANAGER& operator=(const ZEB_SCOPED_HELPER_MANAGER&) = delete;

    ZEB_MANAGER_BODY* operator->() const { return m_body; }

private:
    ZEB_PROCESS_MODEL* m_model = nullptr;
    ZEB_MANAGER_BODY* m_body = nullptr;
};
