/*
 * Records fitter statistics in up to two places, each with its own switch: rows in a report table
 * for the current phase, and fields of the tb2 records held by LUMO_INTERNALS. get_adc() rereads
 * both switches and hands out one shared collector, or null when both are off. set_phase() selects
 * the report table and the tb2 record, so it has to come before the values of that phase. The add
 * functions build a row name from a static item table and then serve each place that is switched
 * on. shutdown() writes the number of fit attempts and destroys the collector.
 */
#include "fitter/gande/gande_advanced_data_collector.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter_lumo/lumo_internals.h"
#include "fitter_lumo/lumo_util.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_put/put_processor_manager.h"

#include <climits>
#include <cstdio>
#include <type_traits>

namespace {

constexpr const char* GANDE_ADVANCED_DATA_COLLECTOR_SOURCE = "fitter/gande/gande_advanced_data_collector";

// `per_attempt` adds the attempt number to the row name. `general_data_type` is what add_data()
// demands; it is false for the names with a conversion still to be filled in, which add_data()
// would otherwise print raw.
struct DATA_INFO {
    const char* name_text;
    bool per_attempt;
    bool general_data_type;
};

// Indexed by item value, so the order is fixed by the enum. The numeric cases in add_tb2_data()
// count the same positions: "Time" is 4, "Peak Regional Wire" 11, "Early Exit Count" 28. Inserting
// a row means renumbering those cases too.
constexpr DATA_INFO data_info[GANDE_ADC_NUM_NAMES] = {
    {"INVALID", false, false},
    {"Fit Attempts", false, true},
    {"Status Code", false, true},
    {"Desired User Slack", false, true},
    {"Time", true, true},
    {"Time in fit_pelk.dll", true, true},
    {"Time in vrl_dat.dll", true, true},
    {"Time in vrl_tvz.dll", true, true},
    {"Early Wire Use", true, true},
    {"Mid Wire Use", true, true},
    {"Late Wire Use", true, true},
    {"Peak Regional Wire", true, true},
    {"Early Slack", true, true},
    {"Mid Slack", true, true},
    {"Late Slack", true, true},
    {"Internal Atom Count", true, true},
    {"LE/ALM Count", true, true},
    {"LAB Count", true, true},
    {"Inputs per LAB", true, true},
    {"Global Inputs per LAB", true, true},
    {"Outputs per Lab", true, true},
    {"ALMs in %s Mode", true, false},
    {"LEs in Chains", true, true},
    {"LEs in Long Chains", true, true},
    {"LABs with Chains", true, true},
    {"LABs with Multiple Chains", true, true},
    {"LAB Constraint '%s'", true, false},
    {"Auto Fit Point %d", true, false},
    {"Early Exit Count", true, true},
};

// Indexed by phase. The text is also the key by which set_phase() finds a table that already
// exists, so two phases must not share a name.
constexpr const char* phase_table_name[GANDE_ADC_PHASE_INVALID + 1] = {
    "Advanced Data - General", "Advanced Data - Placement Preparation", "Advanced Data - Placement",
    "Advanced Data - Routing", "INVALID"};

bool l_gande_collect_tb2_data = false;
bool l_gande_collect_advanced_report_data = false;
// Follows m_phase through set_phase(), but it is this copy that add_tb2_data() reads when it picks
// a record.
e_GANDE_ADVANCED_DATA_COLLECTOR_PHASES s_current_phase = GANDE_ADC_PHASE_GENERAL;

// Records that absorb values when no live tb2 record applies.
struct SPARE_RECORDS {
    LUMO_INT_CLUSTER cluster;
    LUMO_INT_PLACE place;
    LUMO_INT_PHASE_COMMON common;
    SPARE_RECORDS() { common.set_int(12, -1); }
};

SPARE_RECORDS& spare_records()
{
    static SPARE_RECORDS spare;
    return spare;
}

void adc_require(bool condition, const char* text)
{
    if (!condition) GANDE_INTERNAL_ERROR(text, GANDE_ADVANCED_DATA_COLLECTOR_SOURCE);
}

// FORMAT with its first conversion ("%d", "%s") replaced by VALUE; the
// conversion must not be the format's first character.
std::string fill_name_format(const std::string& format, const std::string& value)
{
    // For "Auto Fit Point %d - Fit Attempt 2" and "7", `at` is 15 and `end` 17, giving "Auto Fit
    // Point 7 - Fit Attempt 2". npos needs its own test because it is the largest size_t and would
    // pass `at > 0`. A '%' at the very end is dropped alone, so substr() stays in range.
    const std::size_t at = format.find('%');
    adc_require(at != std::string::npos && at > 0, "name_format.find('%') > 0");
    const std::size_t end = at + 1 < format.size() ? at + 2 : at + 1;
    return format.substr(0, at) + value + format.substr(end);
}

} // namespace

GANDE_ADVANCED_DATA_COLLECTOR* GANDE_ADVANCED_DATA_COLLECTOR::m_singleton = nullptr;

GANDE_ADVANCED_DATA_COLLECTOR* GANDE_ADVANCED_DATA_COLLECTOR::get_adc(GANDE_ENV* env)
{
    // Both switches are read again on each call, so a later call can return null although the
    // collector still exists.
    l_gande_collect_tb2_data = LUMO_UTIL::tb2_enabled();
    l_gande_collect_advanced_report_data = cfg_is_on("gande_show_advanced_fitter_report", false);
    if (!l_gande_collect_tb2_data && !l_gande_collect_advanced_report_data) return nullptr;
    // Only the first call's `env` is used; later calls get the existing collector whatever they
    // pass.
    if (m_singleton == nullptr) m_singleton = new GANDE_ADVANCED_DATA_COLLECTOR(env);
    return m_singleton;
}

void GANDE_ADVANCED_DATA_COLLECTOR::shutdown()
{
    if (m_singleton == nullptr) return;
    // The collector goes even when recording the count stops the run.
    struct END {
        GANDE_ADVANCED_DATA_COLLECTOR* collector;
        ~END() { delete collector; }
    } end{m_singleton};
    // Cleared before anything is recorded, so that if recording throws, no pointer to the deleted
    // collector remains and a later get_adc() creates a new one.
    m_singleton = nullptr;
    // The count is recorded here only: the destructor records nothing, so
    // the general table gets one "Fit Attempts" row.
    end.collector->set_phase(GANDE_ADC_PHASE_GENERAL);
    end.collector->add_data(GANDE_ADC_FIT_ATTEMPTS, static_cast<int>(end.collector->m_fit_attempt));
}

GANDE_ADVANCED_DATA_COLLECTOR::GANDE_ADVANCED_DATA_COLLECTOR(GANDE_ENV* env)
{
    self_test();
    // The environment is needed only for the report; with tb2 data alone a null `env` is accepted.
    if (l_gande_collect_advanced_report_data) {
        CMP_FACADE* cmp = env != nullptr ? env->get_cmp() : nullptr;
        adc_require(cmp != nullptr && cmp->get_report() != nullptr, "report");
        KUB_FOLDER_OBJECT* current = cmp->get_report()->get_current_folder();
        // An existing folder is reused, so a second collector in the same report adds to the first
        // one's tables.
        if (KUB_OBJECT* found = current->find_object_by_path(KUB_REC_ADVANCED_FITTER_DATA_FOLDER))
            m_folder = dynamic_cast_to_KUB_FOLDER_OBJECT(found);
        if (m_folder == nullptr) {
            m_folder = new KUB_FOLDER_OBJECT(KUB_REC_ADVANCED_FITTER_DATA_FOLDER);
            current->add_object_to_list(m_folder);
        }
    }
    if (l_gande_collect_tb2_data)
        LUMO_INTERNALS::get_instance()->set_thread_count(PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX));
    m_fit_attempt = 1;
    // add_tb2_data() uses the phase records only while this count is above 0, so it has to be set
    // before the first value arrives.
    if (l_gande_collect_tb2_data) LUMO_INTERNALS::get_instance()->set_fit_attempts(1);
    set_phase(GANDE_ADC_PHASE_GENERAL);
}

void GANDE_ADVANCED_DATA_COLLECTOR::self_test() const
{
    adc_require(l_gande_collect_tb2_data || l_gande_collect_advanced_report_data,
            "l_gande_collect_tb2_data || l_gande_collect_advanced_report_data");
    for (const DATA_INFO& info : data_info) {
        const std::string name_buffer = info.name_text;
        adc_require(name_buffer.length() < 256, "name_buffer.length() < 256");
    }
}

void GANDE_ADVANCED_DATA_COLLECTOR::set_phase(e_GANDE_ADVANCED_DATA_COLLECTOR_PHASES phase)
{
    adc_require(phase >= GANDE_ADC_PHASE_GENERAL && phase < GANDE_ADC_PHASE_INVALID, "phase < GANDE_ADC_PHASE_INVALID");
    // Both copies of the phase are set before the early return, because tb2 data needs the phase
    // even when there is no report table.
    m_phase = phase;
    s_current_phase = phase;
    if (!l_gande_collect_advanced_report_data) return;
    adc_require(m_folder != nullptr, "m_folder");
    // Going back to an earlier phase finds its table again and appends to it; the "Name", "Value"
    // header is written only when the table is created.
    m_phase_table = nullptr;
    if (KUB_OBJECT* found = m_folder->find_object(phase_table_name[phase]))
        m_phase_table = dynamic_cast_to_KUB_TABLE_OBJECT(found);
    if (m_phase_table == nullptr) {
        m_phase_table = new KUB_TABLE_OBJECT(phase_table_name[phase]);
        m_folder->add_object_to_list(m_phase_table);
        m_phase_table->add_row(kub_create_row({"Name", "Value"}));
    }
    adc_require(m_phase_table != nullptr, "m_phase_table");
}

void GANDE_ADVANCED_DATA_COLLECTOR::set_fit_attempt(unsigned fit_attempt)
{
    m_fit_attempt = fit_attempt;
    if (l_gande_collect_tb2_data) LUMO_INTERNALS::get_instance()->set_fit_attempts(static_cast<std::int32_t>(fit_attempt));
}

std::string GANDE_ADVANCED_DATA_COLLECTOR::get_context_variable_name(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item) const
{
    const DATA_INFO& info = data_info[item];
    // With m_fit_attempt at 2, "Time" becomes "Time - Fit Attempt 2", while "Status Code" stays as
    // it is.
    if (!info.per_attempt) return info.name_text;
    return std::string(info.name_text) + " - Fit Attempt " + std::to_string(m_fit_attempt);
}

void GANDE_ADVANCED_DATA_COLLECTOR::gande_kub_add_data(const std::string& name, const std::string& value)
{
    adc_require(l_gande_collect_advanced_report_data, "l_gande_collect_advanced_report_data");
    adc_require(m_phase_table != nullptr, "m_phase_table");
    m_phase_table->add_row(kub_create_row(std::vector<std::string>{name, value}));
}

void GANDE_ADVANCED_DATA_COLLECTOR::add_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, int value)
{
    // The range tests come first so that data_info is not indexed out of bounds.
    adc_require(item >= 0 && item < GANDE_ADC_NUM_NAMES && data_info[item].general_data_type,
            "data_info[data_type].general_data_type");
    if (l_gande_collect_advanced_report_data) gande_kub_add_data(get_context_variable_name(item), std::to_string(value));
    if (l_gande_collect_tb2_data) add_tb2_data(item, value);
}

void GANDE_ADVANCED_DATA_COLLECTOR::add_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, float value)
{
    adc_require(item >= 0 && item < GANDE_ADC_NUM_NAMES && data_info[item].general_data_type,
            "data_info[data_type].general_data_type");
    if (l_gande_collect_advanced_report_data) {
        // The longest finite float has 39 digits before the point; with sign, point, three
        // decimals and the terminator that is 45 characters, so 64 are enough.
        char text[64];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
        gande_kub_add_data(get_context_variable_name(item), text);
    }
    if (l_gande_collect_tb2_data) add_tb2_data(item, value);
}

template <typename T>
void GANDE_ADVANCED_DATA_COLLECTOR::add_tb2_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, T value)
{
    constexpr bool is_float = std::is_same_v<T, float>;
    adc_require(l_gande_collect_tb2_data, "l_gande_collect_tb2_data");
    LUMO_INTERNALS* internals = LUMO_INTERNALS::get_instance();
    // Stays null in the general phase and while the attempt count is 0.
    LUMO_INT_PHASE_COMMON* common = nullptr;
    if (internals->get_fit_attempts() > 0) {
        switch (s_current_phase) {
        case GANDE_ADC_PHASE_PLACEMENT_PREPARATION: common = internals->get_clustering(); break;
        case GANDE_ADC_PHASE_PLACEMENT: common = internals->get_placing(); break;
        case GANDE_ADC_PHASE_ROUTING: common = internals->get_routing(); break;
        default: break;
        }
    }
    // Cluster-only items and the early exit count reach their own record
    // only in its phase; otherwise a spare record absorbs them.
    LUMO_INT_CLUSTER* cluster = s_current_phase == GANDE_ADC_PHASE_PLACEMENT_PREPARATION && common != nullptr
                                    ? internals->get_clustering()
                                    : &spare_records().cluster;
    LUMO_INT_PHASE_COMMON* routing = s_current_phase == GANDE_ADC_PHASE_ROUTING && common != nullptr
                                         ? internals->get_routing()
                                         : &spare_records().common;
    // Integer items 1 to 3 belong to the run as a whole and go directly to `internals`. The other
    // items need a phase record, so adding one in the general phase is an internal error.
    if (is_float || item > GANDE_ADC_DESIRED_USER_SLACK) adc_require(common != nullptr, "common != NULL");
    const int i = static_cast<int>(item);
    if constexpr (is_float) {
        switch (i) {
        case 5:
        case 6:
        // Items 5 to 7 land in fields 2 to 4. The cast drops the fraction, so 7.9 is stored as 7,
        // while the report row shows 7.900.
        case 7: common->set_int(i - 3, static_cast<std::int32_t>(value)); return;
        case 11: common->set_int(5, static_cast<std::int32_t>(value)); return;
        case 18:
        case 19:
        // Items 18 to 20 go to float fields 19 to 21. During placement or routing they end in the
        // spare record.
        case 20: cluster->set_float(i + 1, value); return;
        default: break;
        }
    } else {
        switch (i) {
        case 1: internals->set_fit_attempts(value); return;
        case 2: internals->set_status_code(value); return;
        case 3: internals->set_desired_user_slack(value); return;
        case 4: common->set_int(1, value); return;
        case 8:
        case 9:
        // The offset differs per group because the records number their fields without the gaps of
        // the item list: 8 to 10 go to 6 to 8, 12 to 14 to 9 to 11, 15 to 17 to 12 to 14, and 22
        // to 25 to 15 to 18.
        case 10: common->set_int(i - 2, value); return;
        case 11: common->set_int(5, value); return;
        case 12:
        case 13:
        case 14: common->set_int(i - 3, value); return;
        case 15:
        case 16:
        case 17: cluster->set_int(i - 3, value); return;
        case 22:
        case 23:
        case 24:
        case 25: cluster->set_int(i - 7, value); return;
        // Field 12 of the routing record; the cluster record uses the same index for item 15.
        case 28: routing->set_int(12, value); return;
        default: break;
        }
    }
    // Reached when an item has no field for the given type, such as item 5 passed as int. The
    // value is then missing from tb2 only, as add_data() has already written the report row.
    gande_debug_printf("BAD ADC VALUE FOR TB2: %d", i);
}

void GANDE_ADVANCED_DATA_COLLECTOR::add_autofit_point(int point, unsigned value)
{
    if (l_gande_collect_advanced_report_data) {
        // The value is written in hexadecimal, so 255 appears as "ff"; a 32-bit value needs at
        // most 8 digits.
        char text[16];
        std::snprintf(text, sizeof text, "%x", value);
        gande_kub_add_data(fill_name_format(get_context_variable_name(GANDE_ADC_AUTO_FIT_POINT), std::to_string(point)),
                           text);
    }
    // Goes to the placing record whatever the current phase, unlike the report row, which lands in
    // the table chosen by set_phase().
    if (l_gande_collect_tb2_data) LUMO_INTERNALS::get_instance()->get_placing()->get_auto_fit_points().emplace_back(point, value);
}

void GANDE_ADVANCED_DATA_COLLECTOR::add_lab_constraint(const std::string& name, const std::string& value)
{
    // The attempt suffix is already attached when the name is filled in, so a '%' inside the
    // constraint's name is not taken for the conversion.
    if (l_gande_collect_advanced_report_data)
        gande_kub_add_data(fill_name_format(get_context_variable_name(GANDE_ADC_LAB_CONSTRAINT), name), value);
    if (l_gande_collect_tb2_data)
        LUMO_INTERNALS::get_instance()->get_clustering()->get_constraints().push_back({name, value});
}
