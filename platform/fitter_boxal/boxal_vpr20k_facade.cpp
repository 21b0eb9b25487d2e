#include "fitter_boxal/boxal_vpr20k_facade.h"

#include "kfm_msg/msg_internal_error.h"

namespace {

constexpr const char* SOURCE = "fitter_boxal/boxal_vpr20k_facade";

} // namespace

BOXAL_VPR20K_FACADE::~BOXAL_VPR20K_FACADE() = default;

bool BOXAL_VPR20K_FACADE::note(const char* operation, bool result)
{
    m_journal.push_back(std::string(operation) + (result ? "" : ": false"));
    return result;
}

void BOXAL_VPR20K_FACADE::begin_stage(int stage_code)
{
    if (m_open_stage != 0) MSG_INTERNAL_ERROR::report("m_open_stage == 0", "BOXAL", SOURCE, __LINE__);
    m_open_stage = stage_code;
    m_journal.push_back("begin " + std::to_string(stage_code));
}

void BOXAL_VPR20K_FACADE::end_stage(int stage_code)
{
    if (m_open_stage != stage_code)
        MSG_INTERNAL_ERROR::report("m_open_stage == stage_code", "BOXAL", SOURCE, __LINE__);
    m_open_stage = 0;
    m_journal.push_back("end " + std::to_string(stage_code));
}

bool BOXAL_VPR20K_FACADE::place(bool early)
{
    const bool ok = !m_unloaded;
    if (ok) (early ? m_early_placed : m_placed) = true;
    return note(early ? "place early" : "place", ok);
}

bool BOXAL_VPR20K_FACADE::post_place_operation()
{
    return note("post place operation", m_placed && !m_unloaded);
}

bool BOXAL_VPR20K_FACADE::global_route()
{
    return note("global route", m_placed);
}

void BOXAL_VPR20K_FACADE::prepare_routing()
{
    m_routing_prepared = m_placed;
    note("prepare routing", m_routing_prepared);
}

bool BOXAL_VPR20K_FACADE::route()
{
    const bool ok = m_routing_prepared || m_fixup_prepared;
    if (ok) m_routed = true;
    m_routing_prepared = m_fixup_prepared = false;
    return note("route", ok);
}

void BOXAL_VPR20K_FACADE::prepare_route_fixup()
{
    m_fixup_prepared = m_routed;
    note("prepare route fixup", m_fixup_prepared);
}

bool BOXAL_VPR20K_FACADE::route_fixup()
{
    const bool ok = m_fixup_prepared;
    m_fixup_prepared = false;
    return note("route fixup", ok);
}

void BOXAL_VPR20K_FACADE::prepare_finalize()
{
    m_finalize_prepared = m_routed;
    note("prepare finalize", m_finalize_prepared);
}

bool BOXAL_VPR20K_FACADE::finalize()
{
    const bool ok = m_finalize_prepared;
    if (ok) m_finalized = true;
    m_finalize_prepared = false;
    return note("finalize", ok);
}

bool BOXAL_VPR20K_FACADE::place_route_and_finalize()
{
    m_journal.push_back("place, route and finalize");
    if (!place(false)) return false;
    prepare_routing();
    if (!route()) return false;
    prepare_finalize();
    return finalize();
}

void BOXAL_VPR20K_FACADE::unload_placer()
{
    m_unloaded = true;
    m_journal.push_back("unload placer");
}
