// The quickmend's timing: the hold fix-up filter over the previous
// compile's records, the timing-goal checks, and the records a compile
// saves for the next one.
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/gande/gande_qm_hold_fixup_kwf_filter.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/test/gande_muv_fixture.h"
#include "fitter/gande/test/gande_qm_timing_fixture.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_qm_utility.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_gen/gen_project.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A private database folder for the compile, dropped afterwards.
struct QM_DB_FOLDER {
    // The process id keeps test programs that run side by side apart. A folder left by an earlier
    // process with the same id is removed first, so no old records are read.
    QM_DB_FOLDER()
        : dir(std::filesystem::temp_directory_path() / ("veltrim_qm_db_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "db");
        gen_set_project_dir(dir.string());
    }
    ~QM_DB_FOLDER()
    {
        // The project folder is unset before it is deleted. The error_code form keeps a failed
        // removal from throwing out of the destructor.
        gen_set_project_dir("");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::filesystem::path dir;
};

} // namespace

// Without a configured value the threshold is the worst previous hold slack plus 20, but at most
// 0: -100 gives -80, -20 gives 0, -21 gives -1. A connection is bad when its slack is strictly
// below it, so -81 is bad at -80 and -80 is not.
TEST(GandeQmHoldFixup, ThresholdsDecideWhichConnectionsAreBad)
{
    struct CASE {
        const char* name;
        std::vector<std::string> switches; // "key=value"
        std::vector<int> slacks;           // previous hold slacks of cnt[1..3]'s first data inputs
        int threshold;                     // the threshold used
        std::vector<bool> bad;             // per slack
    };
    // The last case has two markers for an unmeasured slack. They also stay out of the minimum:
    // the threshold comes from -10 + 20, capped at 0, and not from -2147483647.
    const std::vector<CASE> cases = {
        {"derived: -100 plus buffer 20", {}, {-100, -81, -80}, -80, {true, true, false}},
        {"derived: -20 gives 0", {}, {-20, -1, 0}, 0, {true, true, false}},
        {"derived: -21 gives -1", {}, {-21, -1, 5}, -1, {true, false, false}},
        {"no records: 0", {}, {}, 0, {}},
        {"configured 50 acts as 0", {"qm_hold_fixup_threshold=50"}, {-200, -1, 0}, 0, {true, true, false}},
        {"configured -30 is used as is", {"qm_hold_fixup_threshold=-30"}, {-200, -31, -30}, -30, {true, true, false}},
        {"never measured is never bad", {}, {INT_MAX, -2147483647, -10}, 0, {false, false, true}},
    };
    // Slack i is recorded on data input B of sink i, and the checks below look at that same input.
    const std::vector<std::string> sinks = {"cnt[1]~comb", "cnt[2]~comb", "cnt[3]~comb"};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        QM_TIMING_HUB f;
        // Switches and slacks must be in place before the filter is built, since its constructor
        // works out the threshold from them.
        for (const std::string& s : c.switches) cfg_set_value(s.substr(0, s.find('=')), s.substr(s.find('=') + 1));
        for (std::size_t i = 0; i < c.slacks.size(); ++i) f.previous_hold(f.iterm(sinks[i], DB_DATA_B), c.slacks[i]);
        GANDE_QM_HOLD_FIXUP_KWF_FILTER filter(f.hub.get());
        EXPECT_EQ(filter.get_hold_slack_threshold(), c.threshold);
        EXPECT_EQ(f.debug_lines_with("QM: Using hold_slack_threshold=" + std::to_string(c.threshold)).size(), 1u);
        for (std::size_t i = 0; i < c.bad.size(); ++i) {
            const KRB_ATOM_ITERM* term = f.iterm(sinks[i], DB_DATA_B);
            const std::string source = QM_TIMING_HUB::name_of(term->get_source(KRB_TRAVERSE::HIERARCHICAL));
            const std::string sink = QM_TIMING_HUB::name_of(f.atom(sinks[i]));
            EXPECT_EQ(filter.is_bad_connection(GANDE_QM_HOLD_FIXUP_KWF_FILTER::connection_name(source, sink)), c.bad[i])
                << sinks[i];
            // The router is freed exactly on the bad connections.
            ASSERT_TRUE(filter.keep_net(source));
            int value = 0;
            EXPECT_EQ(filter.keep_dest(sink, &value), !c.bad[i]);
        }
        // Names alone are not filtered; only a pair of source and sink can be dropped.
        EXPECT_TRUE(filter.keep_name("anything"));
    }
}

TEST(GandeQmHoldFixup, OneEntryPerConnectionNameAndOneRunPerUtility)
{
    QM_TIMING_HUB f(HUB_SETUP().switch_on("msg_debug_GANDE"));
    // cnt[3]~comb takes cnt[0] on two inputs: one connection name.
    KRB_ATOM_ITERM* c_in = f.iterm("cnt[3]~comb", DB_DATA_C);
    KRB_ATOM_ITERM* d_in = f.iterm("cnt[3]~comb", DB_DATA_D);
    c_in->insert_fanin(d_in->get_source());
    // The worst slack of -60 gives a threshold of -40. Both inputs lie below it, so the single
    // entry comes from the shared name and not from one input being good.
    f.previous_hold(c_in, -50);
    f.previous_hold(d_in, -60);
    {
        GANDE_QM_HOLD_FIXUP_KWF_FILTER filter(f.hub.get());
        EXPECT_EQ(filter.get_num_bad_connections(), 1u);
        ASSERT_TRUE(filter.keep_net(QM_TIMING_HUB::name_of(d_in->get_source())));
        int value = 0;
        EXPECT_FALSE(filter.keep_dest(QM_TIMING_HUB::name_of(f.atom("cnt[3]~comb")), &value));
        // Asked again, the filter still refuses the connection but does not count it a second
        // time.
        EXPECT_FALSE(filter.keep_dest(QM_TIMING_HUB::name_of(f.atom("cnt[3]~comb")), &value));
        EXPECT_EQ(filter.get_num_removed_connections(), 1u);
    }
    // The summary line is looked for after the filter's block has ended.
    EXPECT_EQ(f.debug_lines_with("removed constraints for 1 connections (found bad = 1)").size(), 1u);

    // The utility filters only in the hold fix-up flow of a quickmend, once.
    KWF_INTERFACE_WRAPPER* wrapper = kwf_drl_kwf_wrapper_factory();
    ASSERT_NE(wrapper, nullptr);
    // The third flag turns on the hold fix-up flow.
    QUICKMEND_OP::set_recompile_flows(false, false, true);
    // The filter above has already written this line, so the checks compare against a count taken
    // here.
    const std::size_t before = f.debug_lines_with("QM: Using hold_slack_threshold").size();
    EXPECT_TRUE(f.utility->adjust_vpr_kwf());
    EXPECT_TRUE(f.utility->adjust_vpr_kwf());
    EXPECT_EQ(f.debug_lines_with("QM: Using hold_slack_threshold").size(), before + 1);
    // A new utility has not filtered yet, so the missing line below is due to the flow being off
    // and not to the limit of one run. The answer is true all the same.
    GANDE_QM_UTILITY other(f.hub.get());
    QUICKMEND_OP::set_recompile_flows(false, false, false);
    EXPECT_TRUE(other.adjust_vpr_kwf());
    EXPECT_EQ(f.debug_lines_with("QM: Using hold_slack_threshold").size(), before + 1);
    kwf_drl_kwf_wrapper_delete(wrapper);
}

TEST(GandeQmTimingGoal, NearCriticalChangesAndPerDomainSlacks)
{
    // The first checks: the changed register's data input at a ratio of
    // (period - delay) / period.
    struct FIRST {
        const char* name;
        bool quickmend;
        bool timing_driven;
        int delay_fifths; // delay = period * 4/5, plus the extra
        int extra;
        bool expected;
    };
    for (const FIRST& c : {FIRST{"quickmend off", false, true, 4, 0, false}, FIRST{"timing off", true, false, 4, 0, true},
                           FIRST{"ratio 0.20 meets 20 percent", true, true, 4, 0, true},
                           FIRST{"ratio 0.199 does not", true, true, 4, 1, false}}) {
        SCOPED_TRACE(c.name);
        // Trait 135 gives the family its timing information.
        QM_TIMING_HUB f(c.timing_driven ? HUB_SETUP() : HUB_SETUP().with_traits({}).without_trait(135), c.quickmend);
        const KRB_ATOM_ITERM* data = f.iterm("cnt[1]", DB_DATA_IN);
        // The first run, without delays, only finds the period. The second sets the delay to four
        // fifths of it, which leaves a ratio of exactly 0.20; one picosecond more falls just
        // short. The period must divide by 5 for the limit to be hit exactly.
        const int period = f.time_one_connection(data, 0, 0);
        if (c.timing_driven) {
            ASSERT_GT(period, 0);
            ASSERT_EQ(period % 5, 0);
            f.time_one_connection(data, period / 5 * c.delay_fifths + c.extra, 0);
        }
        f.utility->register_atom_with_connections_to_changed_logic(f.atom("cnt[1]")->get_id());
        ASSERT_EQ(f.hub->muv_is_on(), c.timing_driven);
        // Without a first check a later one answers false.
        if (c.quickmend) {
            // This has to come before the first check, which is what enables the later ones.
            EXPECT_FALSE(f.utility->has_recompile_already_met_timing_goal(false));
        }
        EXPECT_EQ(f.utility->has_recompile_already_met_timing_goal(true), c.expected);
    }

    // Later checks measure the current domains against the base compile's.
    struct LATER {
        const char* name;
        std::vector<JEX_QM_DOMAIN_DATA> cached;
        std::vector<MUV_DOMAIN_SLACK> now;
        bool expected;
    };
    // A slack may fall by up to 10 against the record of the same name: -110 passes against -100,
    // -111 does not. The entries that are passed over hold values that would fail if examined,
    // such as 500 falling to 0, so a true result shows they were skipped.
    const std::vector<LATER> cases = {
        {"-100 to -110 within tolerance 10", {{"clk", 0, -100}}, {{0, -110, "clk"}}, true},
        {"-100 to -111 fails", {{"clk", 0, -100}}, {{0, -111, "clk"}}, false},
        {"failing domain without a cached record", {{"clk", 0, -100}}, {{0, -5, "other"}}, false},
        {"slack 0 is never examined", {{"clk", 0, 500}}, {{0, 0, "clk"}}, true},
        {"n/a is never examined", {{"clk", 0, -100}}, {{0, -1000, "n/a"}}, true},
        {"missing slack skipped", {{"clk", 0, -100}}, {{0, -2147483647, "clk"}}, true},
        {"only the first entry of a name", {{"clk", 0, -100}}, {{0, -100, "clk"}, {1, -999, "clk"}}, true},
        {"the base compile saved nothing", {}, {{0, 10, "clk"}}, false},
    };
    QM_TIMING_HUB f;
    f.time_one_connection(f.iterm("cnt[1]", DB_DATA_IN), 0, 0);
    ASSERT_TRUE(f.utility->has_recompile_already_met_timing_goal(true)); // arms the later checks
    // The cases share one utility: a failed check does not disarm it, since cases that expect true
    // follow ones that expect false.
    for (const LATER& c : cases) {
        SCOPED_TRACE(c.name);
        JEX_QM_STATE_MANAGER::fitter_data()->domain_data = c.cached;
        muv_get_accessories()->set_domain_slacks(c.now);
        EXPECT_EQ(f.utility->has_recompile_already_met_timing_goal(false), c.expected);
    }
    // A new utility disarms them again.
    GANDE_QM_UTILITY fresh(f.hub.get());
    EXPECT_FALSE(fresh.has_recompile_already_met_timing_goal(false));
}

TEST(GandeQmRecords, BaseCompileSavesWhatTheRecompileReadsBack)
{
    struct CASE {
        const char* name;
        bool hold_switch;
    };
    for (const CASE& c : {CASE{"setup only", false}, CASE{"with hold slacks", true}}) {
        SCOPED_TRACE(c.name);
        // Declared outside the inner block so that the folder outlives both compiles; the second
        // reads what the first stored.
        QM_DB_FOLDER folder;
        std::vector<LUZ_ITERM_INFO> saved;
        {
            HUB_SETUP setup;
            if (c.hold_switch) setup.switch_on("qm_save_iterm_hold_slacks");
            // The false makes this a base compile, as a quickmend would not save its records.
            QM_TIMING_HUB base(setup, false);
            KRB_ATOM_ITERM* data = base.iterm("cnt[1]", DB_DATA_IN);
            KRB_ATOM_ITERM* comb = base.iterm("cnt[1]~comb", DB_DATA_B);
            const int period = base.time_one_connection(data, 300, 40);
            base.utility->save_connection_delay_budgets(data, 1.5f, 9.0f);
            // Budgets are kept from the first call for a connection, so 1.5 and 9.0 must survive
            // this one.
            base.utility->save_connection_delay_budgets(data, 2.5f, 7.0f); // the first stays
            base.utility->save_extra_fitter_timing_info();
            LUZ_ATOM_MOD_MANAGER* manager = LUZ_ATOM_MOD_MANAGER::get(false);
            const LUZ_ITERM_INFO* record = manager->get_iterm_info(data);
            ASSERT_NE(record, nullptr);
            // The maximum delay of 300 is taken off the period for the setup slack, and the ratio
            // is that slack over the period. The minimum delay of 40 becomes the hold slack, but
            // only with the switch on; otherwise the field keeps the largest int, which the hold
            // fix-up reads as not measured.
            EXPECT_EQ(record->setup_slack, period - 300);
            EXPECT_FLOAT_EQ(static_cast<float>(record->slack_ratio), static_cast<float>(period - 300) / period);
            EXPECT_EQ(record->hold_slack, c.hold_switch ? 40 : 0x7FFFFFFF);
            EXPECT_EQ(record->min_delay_budget, 1.5f);
            EXPECT_EQ(record->max_delay_budget, 9.0f);
            // This connection was timed but given no budgets, which shows as -1 in both fields.
            const LUZ_ITERM_INFO* unbudgeted = manager->get_iterm_info(comb);
            ASSERT_NE(unbudgeted, nullptr);
            EXPECT_EQ(unbudgeted->min_delay_budget, -1.0f);
            EXPECT_EQ(unbudgeted->max_delay_budget, -1.0f);
            // Copied so they can be compared once the base compile is gone; index 0 is the
            // register's input and index 1 the comb's.
            saved = {*record, *unbudgeted};
            const auto& domains = JEX_QM_STATE_MANAGER::fitter_data()->domain_data;
            ASSERT_FALSE(domains.empty());
            EXPECT_EQ(base.debug_lines_with("Saved timing info for " + std::to_string(domains.size()) + " domains").size(),
                      1u);
        }
        // The recompile finds the records of the same connections.
        QM_TIMING_HUB recompile;
        // The second hub has terms of its own, so they are looked up again by atom name and port,
        // and no pointer from the base compile is used.
        ASSERT_TRUE(recompile.hub->get_netlist_reuse_utility()->get_impl()->load_previous_compilation_connection_info());
        GANDE_INCREMENTAL_UTILITY* incremental = recompile.hub->get_netlist_reuse_utility();
        const LUZ_ITERM_INFO* data = incremental->get_previous_compilation_connection_info(
            recompile.iterm("cnt[1]", DB_DATA_IN));
        const LUZ_ITERM_INFO* comb = incremental->get_previous_compilation_connection_info(
            recompile.iterm("cnt[1]~comb", DB_DATA_B));
        ASSERT_NE(data, nullptr);
        ASSERT_NE(comb, nullptr);
        // Floats are compared exactly, since storing and loading must not round them.
        for (const auto& [read, written] : {std::pair{data, &saved[0]}, std::pair{comb, &saved[1]}}) {
            EXPECT_EQ(read->setup_slack, written->setup_slack);
            EXPECT_EQ(read->hold_slack, written->hold_slack);
            EXPECT_EQ(read->slack_ratio, written->slack_ratio);
            EXPECT_EQ(read->min_delay_budget, written->min_delay_budget);
            EXPECT_EQ(read->max_delay_budget, written->max_delay_budget);
        }
        // A recompile keeps the base compile's data.
        recompile.utility->save_extra_fitter_timing_info();
        EXPECT_EQ(recompile.debug_lines_with("disabled for recompiles (always compare to base)").size(), 1u);
    }
}
