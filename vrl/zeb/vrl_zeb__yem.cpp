// Class records and streams of the simulation library's persistent classes.
#include "vrl/zeb/vrl_zeb__yem.h"

#include "vrl/zeb/zeb_korvel_process_model.h"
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
