#pragma once
// Statistics of a fit (fit attempts, times, wire use, slacks, logic and
// LAB counts, chain counts, auto-fit points, LAB constraints), per fitter
// phase and fit attempt, sent to up to two sinks: a report table per phase
// in the folder "Advanced Data - Fitter" (switch
// "gande_show_advanced_fitter_report") and the fitter's tb2 records (when
// the fitter table library collects them). One process-wide collector,
// made by the first get_adc with a sink on and ended by shutdown. No
// operation takes a lock.
#include "fitter/gande/gande_export.h"

#include <string>

class GANDE_ENV;
class KUB_FOLDER_OBJECT;
class KUB_TABLE_OBJECT;

enum e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES : int {
    GANDE_ADC_INVALID = 0,
    GANDE_ADC_FIT_ATTEMPTS = 1,
    GANDE_ADC_STATUS_CODE = 2,
    GANDE_ADC_DESIRED_USER_SLACK = 3,
    GANDE_ADC_TIME = 4,
    GANDE_ADC_TIME_IN_FIT_PELK = 5,
    GANDE_ADC_TIME_IN_VRL_DAT = 6,
    GANDE_ADC_TIME_IN_VRL_TVZ = 7,
    GANDE_ADC_EARLY_WIRE_USE = 8,
    GANDE_ADC_MID_WIRE_USE = 9,
    GANDE_ADC_LATE_WIRE_USE = 10,
    GANDE_ADC_PEAK_REGIONAL_WIRE = 11,
    GANDE_ADC_EARLY_SLACK = 12,
    GANDE_ADC_MID_SLACK = 13,
    GANDE_ADC_LATE_SLACK = 14,
    GANDE_ADC_INTERNAL_ATOM_COUNT = 15,
    GANDE_ADC_LE_ALM_COUNT = 16,
    GANDE_ADC_LAB_COUNT = 17,
    GANDE_ADC_INPUTS_PER_LAB = 18,
    GANDE_ADC_GLOBAL_INPUTS_PER_LAB = 19,
    GANDE_ADC_OUTPUTS_PER_LAB = 20,
    GANDE_ADC_ALMS_IN_MODE = 21,
    GANDE_ADC_LES_IN_CHAINS = 22,
    GANDE_ADC_LES_IN_LONG_CHAINS = 23,
    GANDE_ADC_LABS_WITH_CHAINS = 24,
    GANDE_ADC_LABS_WITH_MULTIPLE_CHAINS = 25,
    GANDE_ADC_LAB_CONSTRAINT = 26,
    GANDE_ADC_AUTO_FIT_POINT = 27,
    GANDE_ADC_EARLY_EXIT_COUNT = 28,
    GANDE_ADC_NUM_NAMES = 29,
};

enum e_GANDE_ADVANCED_DATA_COLLECTOR_PHASES : int {
    GANDE_ADC_PHASE_GENERAL = 0,
    GANDE_ADC_PHASE_PLACEMENT_PREPARATION = 1,
    GANDE_ADC_PHASE_PLACEMENT = 2,
    GANDE_ADC_PHASE_ROUTING = 3,
    GANDE_ADC_PHASE_INVALID = 4,
};

class GANDE_EXPORT GANDE_ADVANCED_DATA_COLLECTOR {
public:
    // Reads both sink switches; null when both are off (an existing
    // collector lives on). Otherwise the collector, made on ENV when there
    // is none.
    static GANDE_ADVANCED_DATA_COLLECTOR* get_adc(GANDE_ENV* env);
    // Records the fit-attempt count in the general phase and ends the
    // collector; nothing without one.
    static void shutdown();

    void set_phase(e_GANDE_ADVANCED_DATA_COLLECTOR_PHASES phase);
    void set_fit_attempt(unsigned fit_attempt);
    // Items that take a plain value; any other is an internal error.
    void add_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, int value);
    void add_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, float value);
    void add_autofit_point(int point, unsigned value);
    void add_lab_constraint(const std::string& name, const std::string& value);

    GANDE_ADVANCED_DATA_COLLECTOR(const GANDE_ADVANCED_DATA_COLLECTOR&) = delete;
    GANDE_ADVANCED_DATA_COLLECTOR& operator=(const GANDE_ADVANCED_DATA_COLLECTOR&) = delete;

private:
    explicit GANDE_ADVANCED_DATA_COLLECTOR(GANDE_ENV* env);
    ~GANDE_ADVANCED_DATA_COLLECTOR() = default;

    void gande_kub_add_data(const std::string& name, const std::string& value);
    std::string get_context_variable_name(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item) const;
    void self_test() const;
    template <typename T>
    void add_tb2_data(e_GANDE_ADVANCED_DATA_COLLECTOR_NAMES item, T value);

    KUB_FOLDER_OBJECT* m_folder = nullptr;
    KUB_TABLE_OBJECT* m_phase_table = nullptr;
    e_GANDE_ADVANCED_DATA_COLLECTOR_PHASES m_phase = GANDE_ADC_PHASE_GENERAL;
    unsigned m_fit_attempt = 1;

    static GANDE_ADVANCED_DATA_COLLECTOR* m_singleton;
};
