#include "fitter/gande/gande_incremental_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_family_expert.h"
#include "fitter/gande/gande_incremental_pin_queries.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

GANDE_INCREMENTAL_UTILITY::GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env", "fitter/gande/gande_incremental_utility");
}

GANDE_INCREMENTAL_UTILITY::~GANDE_INCREMENTAL_UTILITY() = default;

std::string GANDE_INCREMENTAL_UTILITY::is_pin_needed_for_programming(const DEV_PAD* pad) const
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    bool trait_24 = false;
    bool trait_25 = false;
    if (device != nullptr) {
        const DEV_PART_MANAGER parts;
        trait_24 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(24));
        trait_25 = parts.test_part_trait_of(device->get_part_enum(), static_cast<DEV_PART_TRAIT_ENUM>(25));
    }
    return gande_pin_needed_for_programming(m_env->get_chip_db_entry(), pad, trait_24, trait_25);
}

bool GANDE_INCREMENTAL_UTILITY::is_hssi_pin(const KRB_ATOM_NODE* atom) const
{
    return gande_is_hssi_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::is_differential_neg_pin(const KRB_ATOM_NODE* atom) const
{
    return gande_is_differential_neg_pin(atom);
}

bool GANDE_INCREMENTAL_UTILITY::does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm) const
{
    return gande_does_oterm_feed_pll(oterm);
}

bool GANDE_INCREMENTAL_UTILITY::is_atom_fed_by_pll(const KRB_ATOM_NODE* atom) const
{
    return gande_is_atom_fed_by_pll(atom);
}

void GANDE_INCREMENTAL_UTILITY::show_locked_nodes(bool fit_succeeded, bool /*keep_hidden*/)
{
    if (fit_succeeded) return;
    if (const GANDE_FAMILY_EXPERT* family = GANDE_ENV::get_family_expert()) family->postfit_ram_processing();
}
