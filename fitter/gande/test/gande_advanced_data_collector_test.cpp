/*
 * Exercises the advanced data collector through its two sinks, the tables of a report folder and
 * the tb2 records kept by the LUMO_INTERNALS singleton. A test builds an ADC_HUB with its choice
 * of sinks, fetches the collector, feeds it items while moving the phase and the fit attempt, and
 * then reads back table rows or record cells. The collector and the records live outside the hub,
 * so the hub clears them itself to keep one test's data out of the next.
 */
#include "fitter/gande/gande_advanced_data_collector.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "fitter_lumo/lumo_internals.h"

namespace {

using ADC_ROWS = std::vector<std::vector<std::string>>;

// A hub with the collector's sinks as asked; the collector and the tb2
// records are cleared on both ends.
struct ADC_HUB {
    ADC_HUB(bool report, bool tb2)
    {
        GANDE_ADVANCED_DATA_COLLECTOR::shutdown();
        // Resetting after the shutdown also wipes whatever ending an old collector put into the
        // records.
        LUMO_INTERNALS::get_instance()->reset_for_test();
        set_sinks(report, tb2);
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    // The body runs before the members are destroyed, so the environment and the fixture still
    // exist while the collector shuts down.
    ~ADC_HUB()
    {
        cfg_set_on("gande_show_advanced_fitter_report");
        GANDE_ADVANCED_DATA_COLLECTOR::shutdown();
        LUMO_INTERNALS::get_instance()->reset_for_test();
    }
    static void set_sinks(bool report, bool tb2)
    {
        report ? cfg_set_on("gande_show_advanced_fitter_report") : cfg_set_off("gande_show_advanced_fitter_report");
        tb2 ? cfg_set_on("tb2_enabled") : cfg_set_off("tb2_enabled");
    }
    GANDE_ADVANCED_DATA_COLLECTOR* adc() { return GANDE_ADVANCED_DATA_COLLECTOR::get_adc(env.get()); }
    // Null while the folder does not exist, which the first test relies on to show that no sink
    // means no output.
    KUB_FOLDER_OBJECT* folder() const
    {
        return dynamic_cast_to_KUB_FOLDER_OBJECT(
            fixture.cmp->get_report()->get_current_folder()->find_object_by_path(KUB_REC_ADVANCED_FITTER_DATA_FOLDER));
    }
    // A missing folder or table gives an empty list, while a table without data still gives its
    // header row. An expected {{"Name", "Value"}} therefore proves that the table was created.
    ADC_ROWS rows(const std::string& table) const
    {
        ADC_ROWS out;
        const KUB_TABLE_OBJECT* t = folder() ? dynamic_cast_to_KUB_TABLE_OBJECT(folder()->find_object(table)) : nullptr;
        for (int i = 0; t != nullptr && i < t->get_number_of_rows(); ++i) out.push_back(t->get_row(i)->get_texts());
        return out;
    }

    // Declared before env, so it is destroyed after it; the environment was built on fixture.cmp.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

LUMO_INTERNALS& tb2() { return *LUMO_INTERNALS::get_instance(); }

} // namespace

TEST(GandeAdvancedDataCollector, NoSinkNoCollector)
{
    ADC_HUB hub(false, false);
    EXPECT_EQ(hub.adc(), nullptr);
    EXPECT_EQ(hub.folder(), nullptr);
    // A sink turned off later hides the collector until shutdown ends it.
    ADC_HUB::set_sinks(true, false);
    GANDE_ADVANCED_DATA_COLLECTOR* adc = hub.adc();
    ASSERT_NE(adc, nullptr);
    ADC_HUB::set_sinks(false, false);
    EXPECT_EQ(hub.adc(), nullptr);
    ADC_HUB::set_sinks(true, false);
    // The same pointer comes back, so switching the sinks off hid the collector without ending it.
    EXPECT_EQ(hub.adc(), adc);
}

TEST(GandeAdvancedDataCollector, ReportRowsPerPhaseAndAttempt)
{
    ADC_HUB hub(true, false);
    GANDE_ADVANCED_DATA_COLLECTOR* adc = hub.adc();
    ASSERT_NE(adc, nullptr);
    // Recorded before any phase or attempt is set, so it belongs to the general table under
    // attempt 1. The value 255 is shown in hexadecimal, as "ff".
    adc->add_autofit_point(2, 255);
    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT_PREPARATION);
    adc->set_fit_attempt(3);
    adc->add_data(GANDE_ADC_STATUS_CODE, 5);
    adc->add_data(GANDE_ADC_TIME, 7);
    adc->add_data(GANDE_ADC_INPUTS_PER_LAB, 2.5f);
    adc->add_lab_constraint("max_inputs", "40");
    // No data is added in this phase or the next; entering a phase is enough to create its table
    // with the header row.
    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT);
    adc->set_phase(GANDE_ADC_PHASE_ROUTING);
    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT_PREPARATION); // the same table again
    adc->add_data(GANDE_ADC_EARLY_EXIT_COUNT, 1);
    // The status code carries no attempt suffix, unlike the rows below it. Floats are printed with
    // three decimals, 2.5 as "2.500", and the row added on the second visit follows the earlier
    // ones.
    EXPECT_EQ(hub.rows("Advanced Data - Placement Preparation"),
              (ADC_ROWS{{"Name", "Value"},
                    {"Status Code", "5"},
                    {"Time - Fit Attempt 3", "7"},
                    {"Inputs per LAB - Fit Attempt 3", "2.500"},
                    {"LAB Constraint 'max_inputs' - Fit Attempt 3", "40"},
                    {"Early Exit Count - Fit Attempt 3", "1"}}));
    EXPECT_EQ(hub.rows("Advanced Data - Placement"), (ADC_ROWS{{"Name", "Value"}}));
    EXPECT_EQ(hub.rows("Advanced Data - Routing"), (ADC_ROWS{{"Name", "Value"}}));
    GANDE_ADVANCED_DATA_COLLECTOR::shutdown();
    EXPECT_EQ(hub.rows("Advanced Data - General"),
              (ADC_ROWS{{"Name", "Value"}, {"Auto Fit Point 2 - Fit Attempt 1", "ff"}, {"Fit Attempts", "3"}}));
    // Preparation, placement, routing and general make four tables; returning to the preparation
    // phase added no fifth.
    EXPECT_EQ(hub.folder()->get_objects().size(), 4u);
    // The report sink alone never asks for tb2 records.
    EXPECT_EQ(tb2().get_fit_attempts(), 0);
}

TEST(GandeAdvancedDataCollector, ItemsThatTakeNoPlainValueStopTheRun)
{
    ADC_HUB hub(false, true);
    GANDE_ADVANCED_DATA_COLLECTOR* adc = hub.adc();
    ASSERT_NE(adc, nullptr);
    // Each item goes through both the integer and the float overload, because both must refuse it
    // with the same condition.
    for (auto item : {GANDE_ADC_INVALID, GANDE_ADC_ALMS_IN_MODE, GANDE_ADC_LAB_CONSTRAINT, GANDE_ADC_AUTO_FIT_POINT}) {
        EXPECT_EQ(internal_error_of([&] { adc->add_data(item, 1); }), "data_info[data_type].general_data_type") << item;
        EXPECT_EQ(internal_error_of([&] { adc->add_data(item, 1.0f); }), "data_info[data_type].general_data_type")
            << item;
    }
}

TEST(GandeAdvancedDataCollector, Tb2RecordsPerPhase)
{
    ADC_HUB hub(false, true);
    GANDE_ADVANCED_DATA_COLLECTOR* adc = hub.adc();
    ASSERT_NE(adc, nullptr);
    // The first attempt is already counted once the collector exists, before any call to
    // set_fit_attempt.
    EXPECT_EQ(tb2().get_fit_attempts(), 1);
    EXPECT_GT(tb2().get_thread_count(), 0);
    adc->add_data(GANDE_ADC_STATUS_CODE, 5);
    adc->add_data(GANDE_ADC_DESIRED_USER_SLACK, -20);
    // Per-phase items need a phase record: none in the general phase.
    EXPECT_EQ(internal_error_of([&] { adc->add_data(GANDE_ADC_TIME, 7); }), "common != NULL");

    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT_PREPARATION);
    adc->set_fit_attempt(3);
    adc->add_data(GANDE_ADC_TIME, 7);
    // The cell holds an integer and the fraction is cut off: 4.75 is read back below as 4, where
    // rounding would give 5. The 6.9 of the placement phase becomes 6 in the same way.
    adc->add_data(GANDE_ADC_TIME_IN_VRL_DAT, 4.75f);
    adc->add_data(GANDE_ADC_LAB_COUNT, 12);
    adc->add_data(GANDE_ADC_INPUTS_PER_LAB, 2.5f);
    adc->add_data(GANDE_ADC_LABS_WITH_MULTIPLE_CHAINS, 2);
    adc->add_lab_constraint("max_inputs", "40");
    // No tb2 cell: a debug line, nothing recorded.
    adc->add_data(GANDE_ADC_TIME_IN_FIT_PELK, 9);
    EXPECT_EQ(hub.fixture.debug_lines_with("BAD ADC VALUE FOR TB2: 5").size(), 1u);
    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT);
    adc->add_data(GANDE_ADC_LAB_COUNT, 99);         // cluster-only: lost to a spare record
    adc->add_data(GANDE_ADC_EARLY_EXIT_COUNT, 98);  // routing only in the routing phase
    adc->add_data(GANDE_ADC_PEAK_REGIONAL_WIRE, 6.9f);
    adc->add_autofit_point(2, 255);
    adc->set_phase(GANDE_ADC_PHASE_ROUTING);
    adc->add_data(GANDE_ADC_EARLY_EXIT_COUNT, 4);
    adc->add_data(GANDE_ADC_LATE_SLACK, -3);

    EXPECT_EQ(tb2().get_status_code(), 5);
    EXPECT_EQ(tb2().get_desired_user_slack(), -20);
    EXPECT_EQ(tb2().get_fit_attempts(), 3);
    LUMO_INT_CLUSTER& cluster = *tb2().get_clustering();
    EXPECT_EQ(cluster.get_int(1), 7);
    EXPECT_EQ(cluster.get_int(3), 4);
    // Still 12: the 99 sent during placement did not reach the cluster record.
    EXPECT_EQ(cluster.get_int(14), 12);
    EXPECT_EQ(cluster.get_float(19), 2.5f);
    EXPECT_EQ(cluster.get_int(18), 2);
    EXPECT_EQ(cluster.get_int(2), 0);
    ASSERT_EQ(cluster.get_constraints().size(), 1u);
    EXPECT_EQ(cluster.get_constraints()[0].value, "40");
    LUMO_INT_PLACE& place = *tb2().get_placing();
    EXPECT_EQ(place.get_int(5), 6);
    EXPECT_EQ(place.get_auto_fit_points(), (std::vector<std::pair<int, unsigned>>{{2, 255u}}));
    // The value is the 4 sent in the routing phase; the 98 sent during placement left no trace
    // here.
    EXPECT_EQ(tb2().get_routing()->get_int(12), 4);
    EXPECT_EQ(tb2().get_routing()->get_int(11), -3);

    GANDE_ADVANCED_DATA_COLLECTOR::shutdown();
    // Shutting down keeps the records and their attempt count, so they can be read after the
    // collector is gone.
    EXPECT_EQ(tb2().get_fit_attempts(), 3);
}

TEST(GandeAdvancedDataCollector, FloatItemBeforeAnyAttemptIsAnInternalError)
{
    ADC_HUB hub(true, true);
    GANDE_ADVANCED_DATA_COLLECTOR* adc = hub.adc();
    ASSERT_NE(adc, nullptr);
    adc->set_phase(GANDE_ADC_PHASE_PLACEMENT);
    // With attempt 0 there is no phase record to write to, even though a phase is set.
    adc->set_fit_attempt(0);
    EXPECT_EQ(internal_error_of([&] { adc->add_data(GANDE_ADC_INPUTS_PER_LAB, 1.5f); }), "common != NULL");
    // Items of the record set itself need no phase record.
    EXPECT_EQ(internal_error_of([&] { adc->add_data(GANDE_ADC_STATUS_CODE, 1); }), "");
}
