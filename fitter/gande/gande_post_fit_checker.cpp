#include "fitter/gande/gande_post_fit_checker.h"

#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"

namespace {

constexpr const char* GANDE_POST_FIT_CHECKER_SOURCE = "fitter/gande/gande_post_fit_checker";
constexpr std::uint32_t NO_LOCATION = 0xFFFFFFFFu;

} // namespace

GANDE_POST_FIT_CHECKER::GANDE_POST_FIT_CHECKER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_POST_FIT_CHECKER_SOURCE);
}

int GANDE_POST_FIT_CHECKER::run_legality_checks()
{
    const GANDE_DESIGN* design = m_env->get_design();
    int failures = 0;
    int placeable = 0;
    const int max_id = design != nullptr ? design->get_max_atom_id(false) : -1;
    for (int id = 0; id <= max_id; ++id) {
        const KRB_ATOM_NODE* atom = design->get_krb_atom_node(id);
        if (atom == nullptr || !HEP_ATOM_UTIL::is_placeable_by_fitter(atom)) continue;
        ++placeable;
        if (atom->get_location_index() != NO_LOCATION) continue;
        ++failures;
        gande_debug_printf("Post-fit check: atom %s has no location", design->get_atom_name(id).c_str());
    }
    gande_debug_printf("Post-fit check: %d of %d placeable atoms failed", failures, placeable);
    return failures;
}
