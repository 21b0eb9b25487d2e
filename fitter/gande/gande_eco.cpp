#include "fitter/gande/gande_eco.h"

#include "comp_zof_facade/cmp_facade.h"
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
        static const bool force_vpr = cfg_is_on("eco_force_vpr", false);
        static const bool skip_vpr = cfg_is_on("eco_skip_vpr", false);
        skip = !force_vpr && skip_vpr;
    }
    gande_debug_printf("done checking eco skip, %s", skip ? "true" : "false");
    return skip;
}
