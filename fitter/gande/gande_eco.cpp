#include "fitter/gande/gande_eco.h"

#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"

namespace {

constexpr const char* SOURCE = "fitter/gande/gande_eco";

} // namespace

GANDE_ECO::GANDE_ECO(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", SOURCE);
    if (m_env->get_cmp() == nullptr) GANDE_INTERNAL_ERROR("m_cmp != NULL", SOURCE);
    m_is_eco_compile = m_env->get_cmp()->is_eco_compile();
}

GANDE_ECO::~GANDE_ECO() = default;

bool GANDE_ECO::eco_skip_vpr() const
{
    gande_debug_printf("checking eco skip");
    bool skip = false;
    if (m_is_eco_compile) {
        const bool force_vpr = GANDE_CONFIG::once("eco_force_vpr", false);
        const bool skip_vpr = GANDE_CONFIG::once("eco_skip_vpr", false);
        skip = !force_vpr && skip_vpr;
    }
    gande_debug_printf("done checking eco skip, %s", skip ? "true" : "false");
    return skip;
}

bool GANDE_ECO::eco_preparation()
{
    if (!running_eco_is_valid()) GANDE_INTERNAL_ERROR("running_eco_is_valid()", SOURCE);
    gande_debug_printf("Validating ECO required information...");
    return true;
}
