// Class records and streams of the simulation library's persistent classes.
#include "vrl/zeb/vrl_zeb__yem.h"

#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_miradonte_process_model.h"
#include "vrl/zeb/zeb_value.h"

// The interface and the body are abstract: recorded, never made.
const YEM_THUNK_INFO ZEB_PROCESS_MODEL_THUNK("ZEB_PROCESS_MODEL", "ZEB", nullptr);
const YEM_THUNK_INFO ZEB_PROCESS_MODEL_BODY_THUNK("ZEB_PROCESS_MODEL_BODY", "ZEB", nullptr);
const YEM_THUNK_INFO ZEB_KORVEL_PROCESS_MODEL_THUNK("ZEB_KORVEL_PROCESS_MODEL", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_PROCESS_MODEL());
});
const YEM_THUNK_INFO ZEB_MIRADONTE_PROCESS_MODEL_THUNK("ZEB_MIRADONTE_PROCESS_MODEL", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_MIRADONTE_PROCESS_MODEL());
});

void ZEB_VALUE::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_type);
    segment.stream(m_double);
}

void ZEB_PROCESS_MODEL::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_process);
    segment.stream_enum(m_micro_tnodes_process);
    segment.stream_enum(m_voltage);
    segment.stream_enum(m_temperature);
    segment.stream_enum(m_corner);
    segment.stream_enum(m_pitch);
}

const YEM_THUNK_INFO* ZEB_PROCESS_MODEL::yem_thunk_info() const { return &ZEB_PROCESS_MODEL_THUNK; }
const YEM_THUNK_INFO* ZEB_PROCESS_MODEL_BODY::yem_thunk_info() const { return &ZEB_PROCESS_MODEL_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_PROCESS_MODEL::yem_thunk_info() const { return &ZEB_KORVEL_PROCESS_MODEL_THUNK; }
const YEM_THUNK_INFO* ZEB_MIRADONTE_PROCESS_MODEL::yem_thunk_info() const
{
    return &ZEB_MIRADONTE_PROCESS_MODEL_THUNK;
}

const YEM_THUNK_INFO ZEB_MANAGER_THUNK("ZEB_MANAGER", "ZEB", nullptr);
const YEM_THUNK_INFO ZEB_MANAGER_BODY_THUNK("ZEB_MANAGER_BODY", "ZEB", nullptr);
const YEM_THUNK_INFO ZEB_KORVEL_MANAGER_BODY_THUNK("ZEB_KORVEL_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_MANAGER_BODY());
});
const YEM_THUNK_INFO ZEB_KORVEL_REVA_MANAGER_BODY_THUNK("ZEB_KORVEL_REVA_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_REVA_MANAGER_BODY());
});
const YEM_THUNK_INFO ZEB_MIRADONTE_MANAGER_BODY_THUNK("ZEB_MIRADONTE_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_MIRADONTE_MANAGER_BODY());
});

void ZEB_MANAGER_BODY::serialize(YEM_SEGMENT& segment)
{
    segment.stream_ptr(m_process_model);
    segment.stream_enum(m_family);
    segment.stream_enum(m_device);
    std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(m_reverted_pins.size()));
    if (segment.is_reading()) {
        m_reverted_pins.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string pin;
            std::uint32_t code = 0;
            segment.stream_chars(pin);
            segment.stream(code);
            m_reverted_pins[pin] = code;
        }
    } else {
        for (auto& [pin, code] : m_reverted_pins) {
            std::string name = pin;
            segment.stream_chars(name);
            segment.stream(code);
        }
    }
    segment.close_collection();
}

const YEM_THUNK_INFO* ZEB_MANAGER::yem_thunk_info() const { return &ZEB_MANAGER_THUNK; }
const YEM_THUNK_INFO* ZEB_MANAGER_BODY::yem_thunk_info() const { return &ZEB_MANAGER_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_MANAGER_BODY::yem_thunk_info() const { return &ZEB_KORVEL_MANAGER_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_REVA_MANAGER_BODY::yem_thunk_info() const
{
    return &ZEB_KORVEL_REVA_MANAGER_BODY_THUNK;
}
const YEM_THUNK_INFO* ZEB_MIRADONTE_MANAGER_BODY::yem_thunk_info() const { return &ZEB_MIRADONTE_MANAGER_BODY_THUNK; }
