/*
 * Decides from the namespace's probe assignments whether a compile needs the analyser, and makes
 * at most one facade per factory.
 */
#include "vux_glor/glor_factory.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "vux_glor/glor_facade_if.h"

GLOR_FACTORY::GLOR_FACTORY() = default;

GLOR_FACTORY::~GLOR_FACTORY() { delete m_facade; }

bool GLOR_FACTORY::is_glor_needed(const CMP_FACADE* cmp)
{
    // Without a compile or its namespace the answer is no.
    const ZAL_NAMESPACE* ns = cmp != nullptr ? cmp->get_cap_inst() : nullptr;
    return ns != nullptr && !ns->get_all_generated_options(WOB_VARIABLE_POST_FIT_TAP).empty();
}

bool GLOR_FACTORY::wavetrap_or_multitap_enabled(const CMP_FACADE* cmp) { return is_glor_needed(cmp); }

GLOR_FACADE_IF* GLOR_FACTORY::create_facade(ZAL_NAMESPACE* ns, const CMP_FACADE* cmp)
{
    // A second call returns null, not the existing facade, so callers must keep the first pointer,
    // which dies with the factory.
    if (cmp == nullptr || m_facade != nullptr) return nullptr;
    if (ns == nullptr) ns = cmp->get_cap_inst();
    if (ns == nullptr) return nullptr;
    m_facade = new GLOR_FACADE_IF(ns, cmp);
    return m_facade;
}
