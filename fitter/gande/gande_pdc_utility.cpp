/*
 * Settles the power mode once from the compile's option, then fills a signal-activity table on
 * request through the power-analysis singleton. The two loads serve different modes, and each
 * returns at once in a mode that is not its own. A netlist change only clears the valid flag, so
 * the next load reuses the singleton pointer and replaces the table. The toggle-rate and
 * probability queries load nothing themselves and need a table already in place.
 */
#include "fitter/gande/gande_pdc_utility.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "power_mavro/mavro_sa_data.h"
#include "power_rov/rov_utility.h"

namespace {

constexpr const char* GANDE_PDC_UTILITY_SOURCE = "fitter/gande/gande_pdc_utility";
constexpr int VARIABLE_PDC_EFFORT = 763;

// A missing option means normal mode, while a value not listed means off: 102 gives extra effort,
// 7 gives off.
int pdc_mode_of(const ZAL_NAMESPACE* ns)
{
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_ENUM, 0>::get_single_option(ns, VARIABLE_PDC_EFFORT, true);
    if (option == nullptr) return GANDE_PDC_UTILITY::PDC_NORMAL;
    switch (option->get_value()) {
    case 3: return GANDE_PDC_UTILITY::PDC_OFF;
    case 101: return GANDE_PDC_UTILITY::PDC_NORMAL;
    case 102: return GANDE_PDC_UTILITY::PDC_EXTRA_EFFORT;
    default: return GANDE_PDC_UTILITY::PDC_OFF;
    }
}

} // namespace

GANDE_PDC_UTILITY::GANDE_PDC_UTILITY()
    : m_cmp(GANDE_ENV::get_env() != nullptr ? GANDE_ENV::get_env()->get_cmp() : nullptr)
{
    // A missing environment and an environment without a compile both arrive here as a null
    // pointer, so one check covers both.
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("cmp_facade != 0", GANDE_PDC_UTILITY_SOURCE);
    m_pdc_mode = pdc_mode_of(m_cmp->get_cap_inst());
}

GANDE_PDC_UTILITY::~GANDE_PDC_UTILITY() { destroy_data(); }

void GANDE_PDC_UTILITY::free_sa_data()
{
    delete m_sa_data;
    m_sa_data = nullptr;
}

void GANDE_PDC_UTILITY::destroy_data()
{
    // Clearing both pointers makes a repeated call harmless, which matters because the destructor
    // calls this again after an explicit release.
    if (m_rov_util != nullptr) {
        ROV_UTILITY::destroy_instance();
        m_rov_util = nullptr;
    }
    free_sa_data();
    m_sa_data_valid = false;
}

void GANDE_PDC_UTILITY::request_timing_facade() const
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_PDC_UTILITY_SOURCE);
    env->get_muv_utility_or_create_if_necessary(GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS,
                                                static_cast<dat_timing_models>(6), false, false, false, false,
                                                nullptr, false, false);
}

void GANDE_PDC_UTILITY::load_clock_domain_data()
{
    if (!normal_pdc_is_on() || !cfg_is_on("gande_use_cdc", true)) return;
    // The table alone is not enough: after a netlist change it still exists but is stale.
    if (m_sa_data != nullptr && m_sa_data_valid) return;
    request_timing_facade();
    if (m_sa_data == nullptr) {
        m_rov_util = ROV_UTILITY::get_instance();
        if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util != 0", GANDE_PDC_UTILITY_SOURCE);
    }
    if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util != 0", GANDE_PDC_UTILITY_SOURCE);
    m_rov_util->initialize_clock_domain_calculator_for_pdc(m_cmp);
    // A table taken before is replaced: free it rather than lose it.
    free_sa_data();
    m_sa_data = m_rov_util->get_sa_data();
    m_sa_data_valid = true;
}

void GANDE_PDC_UTILITY::load_signal_activity_data()
{
    if (!extra_effort_pdc_is_on()) return;
    GEN_PROFILER bin("GANDE", "PDC Load Signal Activity");
    // Noted before the stale table is freed, because the null pointer left by that would make a
    // reload look like a first load.
    const bool first_load = m_sa_data == nullptr;
    if (!first_load && m_sa_data_valid) {
        if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util", GANDE_PDC_UTILITY_SOURCE);
        return;
    }
    if (first_load) {
        m_rov_util = ROV_UTILITY::get_instance();
        if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util != 0", GANDE_PDC_UTILITY_SOURCE);
    } else {
        // The stale table is dropped here; freeing it keeps it from leaking.
        free_sa_data();
        if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util", GANDE_PDC_UTILITY_SOURCE);
    }
    m_rov_util->initialize_for_pdc(m_cmp);
    request_timing_facade();
    m_rov_util->load_sa_data(true, true, true);
    m_sa_data = m_rov_util->get_sa_data();
    m_sa_data_valid = true;
    if (first_load) m_rov_util->create_and_store_files_read_panel();
}

float GANDE_PDC_UTILITY::get_clock_fmax_requirement(KRB_ATOM_OTERM* oterm) const
{
    // Read once, at the first call; a later change of the setting is not seen here, unlike in
    // load_clock_domain_data, which asks each time.
    static const bool use_cdc = cfg_is_on("gande_use_cdc", true);
    if (oterm == nullptr || !use_cdc) return 0.0f;
    // The pointer is stored even without a load, so destroy_data then releases the singleton too.
    m_rov_util = ROV_UTILITY::get_instance();
    if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util != 0", GANDE_PDC_UTILITY_SOURCE);
    return m_rov_util->get_clock_fmax_requirement(oterm);
}

int GANDE_PDC_UTILITY::get_clock_domain_id(KRB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", GANDE_PDC_UTILITY_SOURCE);
    if (m_rov_util == nullptr) GANDE_INTERNAL_ERROR("m_rov_util != 0", GANDE_PDC_UTILITY_SOURCE);
    return m_rov_util->get_clock_domain_id_for_oterm(oterm);
}

// A missing table and a terminal without an entry end at the same check. The valid flag is not
// consulted, so a stale table still answers until the next load replaces it.
const MAVRO_SIGNAL_DATA& GANDE_PDC_UTILITY::signal_data_of(const KRB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) GANDE_INTERNAL_ERROR("oterm", GANDE_PDC_UTILITY_SOURCE);
    const MAVRO_SIGNAL_DATA* out_signal_data =
        m_sa_data != nullptr ? m_sa_data->get_output_signal_data(oterm) : nullptr;
    if (out_signal_data == nullptr) GANDE_INTERNAL_ERROR("out_signal_data", GANDE_PDC_UTILITY_SOURCE);
    return *out_signal_data;
}

float GANDE_PDC_UTILITY::get_toggle_rate(KRB_ATOM_OTERM* oterm) const { return signal_data_of(oterm).toggle_rate; }

float GANDE_PDC_UTILITY::get_static_probability(KRB_ATOM_OTERM* oterm) const
{
    return signal_data_of(oterm).static_probability;
}
