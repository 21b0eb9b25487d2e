// Timing-driven resynthesis: the run's object and its analysis command,
// the interconnect-delay policy, clock skews, the step's decisions and
// files, its failures, and a real run on the counter that leaves the
// netlist, the design and the timing data in step.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_resyn.h"
#include "fitter_boxal/boxal_env.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_dem.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The compile up to (not into) the early placement.
bool holma_resyn_test_prepare(FIT_FIXTURE& f)
{
    if (!holma_initialize_fitter(f.cmp)) return false;
    const std::vector<std::function<bool()>> stages = {
        holma_process_design_without_device, holma_run_j4h4_prefit, [] { return holma_load_user_constraints(true); },
        holma_clear_and_reload_corral_constraints, holma_insert_wireluts, holma_convert_lutram,
        [] { return holma_post_plan_ops(false); }, holma_perform_port_translation,
        holma_perform_user_logic_duplication, holma_pex_translate_current_strengths};
    for (const auto& stage : stages)
        if (!stage()) return false;
    return true;
}

// The compile prepared for the step; with PLACED also placed and timed
// (before placement the timing netlist has no atom to time).
struct HOLMA_RESYN_TEST {
    explicit HOLMA_RESYN_TEST(HUB_SETUP setup = HUB_SETUP(), bool placed = false)
        : work("holma_resyn"), f(placed ? setup.switch_on("holma_fit_timing") : setup)
    {
        holma_resyn_reset_for_test();
        // An estimator made for an earlier compile knows that compile's part.
        DAX_DEM::reset_for_test();
        ROZ_MANAGER::reset();
        prepared = f.cmp != nullptr && holma_resyn_test_prepare(f);
        if (prepared && placed) prepared = holma_early_place() && holma_place() && holma_late_place();
        env = GANDE_ENV::get_env();
    }
    ~HOLMA_RESYN_TEST() { DAX_DEM::reset_for_test(); }
    HOLMA_RESYN_TEST(const HOLMA_RESYN_TEST&) = delete;
    HOLMA_RESYN_TEST& operator=(const HOLMA_RESYN_TEST&) = delete;
    KRB_ATOM_NETLIST* netlist() const { return env->get_atom_netlist(); }
    KRB_ATOM_NODE* atom(const char* name) const { return netlist()->get_atom(name); }
    std::size_t lines(const std::string& fragment) const { return f.debug_lines_with(fragment).size(); }

    VELTRIM_TEMP_WORKING_FOLDER work;
    FIT_FIXTURE f;
    bool prepared = false;
    GANDE_ENV* env = nullptr;
};

// The timing netlist of the run's timing data.
ROZ_NETLIST* holma_resyn_test_timing(HOLMA_RESYN& resyn)
{
    resyn.create_timing(true);
    return muv_get_accessories()->get_timing_netlist();
}

std::string holma_resyn_test_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The design's table and the netlist name the same atoms, every connection
// is recorded on both sides.
void holma_resyn_expect_consistent(const GANDE_ENV* env)
{
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    EXPECT_EQ(krb_test::check_consistency(*netlist), "");
    const GANDE_DESIGN* design = env->get_design();
    int in_table = 0;
    for (int id = 0; id <= design->get_max_atom_id(true); ++id)
        if (KRB_ATOM_NODE* atom = design->get_krb_atom_node(id)) {
            ++in_table;
            EXPECT_EQ(atom->get_parent_netlist(), netlist) << atom->get_string_hpath();
        }
    EXPECT_EQ(in_table, netlist->size());
}

} // namespace

TEST(HolmaResyn, TheAnalysisCommandAndRacadFollowTheSwitchesAndTheFamily)
{
    const struct {
        const char* command;
        bool debug;
        int all_clocks; // -1: not set
        const char* expected;
    } cases[] = {
        {"\"report_timing\"", false, -1, "report_timing"},
        {"", false, 0, ""},
        {"", true, 0, "report_timing"},
        {"", false, 1, "foreach_in_collection c [get_clocks {*}] { report_timing -to_clock $c }"},
        {"", true, -1, "foreach_in_collection c [get_clocks {*}] { report_timing -to_clock $c }"},
    };
    HOLMA_RESYN_TEST t;
    ASSERT_TRUE(t.prepared);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.debug ? " debug" : ""));
        cfg_set_value("zolb_resyn_sta_cmd", c.command);
        if (c.debug) cfg_set_on("zolb_debug");
        else cfg_set_off("zolb_debug");
        if (c.all_clocks == 1) cfg_set_on("holma_zolb_report_all_clocks");
        else if (c.all_clocks == 0) cfg_set_off("holma_zolb_report_all_clocks");
        else cfg_set_value("holma_zolb_report_all_clocks", "");
        HOLMA_RESYN resyn(t.f.cmp, t.env, false);
        EXPECT_EQ(resyn.get_sta_command(), c.expected);
        MUV_ACCESSORIES* muv = muv_get_accessories();
        const std::size_t before = muv->get_tcl_commands_run().size();
        resyn.perform_timing_analysis(resyn.create_timing(true), "STEP", nullptr, false);
        const auto& run = muv->get_tcl_commands_run();
        if (*c.expected == '\0') {
            EXPECT_EQ(run.size(), before) << "no command runs";
        } else {
            ASSERT_EQ(run.size(), before + 1);
            EXPECT_EQ(run.back(), c.expected);
            EXPECT_EQ(muv->get_timing_report_name(), "STEP");
        }
    }
    cfg_set_value("zolb_resyn_sta_cmd", "");
    cfg_set_off("zolb_debug");

    // RACAD: the counter's part is of family 45.
    EXPECT_TRUE(HOLMA_RESYN(t.f.cmp, t.env, false).is_racad_enabled());
    cfg_set_on("nub_disable_racad_timing");
    EXPECT_FALSE(HOLMA_RESYN(t.f.cmp, t.env, false).is_racad_enabled());
    EXPECT_EQ(t.lines("Not running RACAD because nub_disable_racad_retiming is ON"), 1u);
    cfg_set_off("nub_disable_racad_timing");
    cfg_set_off("holma_resyn_enable_racad");
    EXPECT_FALSE(HOLMA_RESYN(t.f.cmp, t.env, false).is_racad_enabled());
}

TEST(HolmaResyn, RacadStaysOffOnOtherFamilies)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.part = "MDS20";
    HOLMA_RESYN_TEST t(setup);
    ASSERT_TRUE(t.prepared);
    EXPECT_FALSE(HOLMA_RESYN(t.f.cmp, t.env, false).is_racad_enabled());
    EXPECT_EQ(t.lines("RACAD is OFF"), 1u);
}

// A LUT fed by a LUT, a RAM input, a register's data and enable inputs.
TEST(HolmaResyn, PhysicalDelaysServeTheConnectionsTheSwitchesName)
{
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* lut = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    KRB_ATOM_NODE* lut2 = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut2");
    KRB_ATOM_NODE* ram = krb_test::add_atom(netlist, KRB_ATOM_RAM_ENUM, "ram");
    KRB_ATOM_NODE* ff = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "ff");
    KRB_ATOM_ITERM* to_lut = krb_test::wire(lut, lut2, DB_DATA_A);
    KRB_ATOM_ITERM* to_ram = krb_test::wire(lut, ram, DB_DATA_A);
    KRB_ATOM_ITERM* to_data = krb_test::wire(lut, ff, DB_DATA_IN);
    KRB_ATOM_ITERM* to_enable = krb_test::wire(lut, ff, DB_ENA);
    const KRB_ATOM_OTERM* src = lut->get_preferred_oterm();
    const struct {
        const char* mode; // switch on, or empty
        const KRB_ATOM_ITERM* sink;
        bool physical;
    } cases[] = {
        {"", to_lut, true},
        {"dorva_phys_delay_hard_boundaries", to_lut, false},
        {"dorva_phys_delay_hard_boundaries", to_ram, true},
        {"dorva_phys_delay_hard_boundaries_except_dff_dest", to_data, false},
        {"dorva_phys_delay_hard_boundaries_except_dff_dest", to_enable, true},
        {"dorva_phys_delay_hard_boundaries", to_data, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.sink->get_node()->get_string_hpath());
        cfg_reset_for_test();
        if (*c.mode != '\0') cfg_set_on(c.mode);
        EXPECT_EQ(use_physical_delay(src, c.sink, 0, 0, 10, 10), c.physical);
    }
    cfg_set_value("dorva_phys_delay_distance_threshold", "5");
    EXPECT_FALSE(use_physical_delay(src, to_ram, 1, 1, 3, 3)) << "distance 4 is below the threshold";
    EXPECT_TRUE(use_physical_delay(src, to_ram, 1, 1, 4, 3));
    cfg_reset_for_test();
}

TEST(HolmaResyn, InterconnectDelaysComeFromTheEstimatorBetweenPlacedEndsOrFromTheTable)
{
    HOLMA_RESYN_TEST t;
    ASSERT_TRUE(t.prepared);
    DAX_DEM::reset_for_test();
    KRB_ATOM_NODE* ff = t.atom("cnt[0]");
    KRB_ATOM_NODE* lut = t.atom("cnt[1]~comb");
    ASSERT_NE(ff, nullptr);
    ASSERT_NE(lut, nullptr);
    KRB_ATOM_ITERM* sink = nullptr;
    for (KRB_ATOM_ITERM* iterm : lut->iterms())
        if (iterm->get_source() != nullptr && iterm->get_source()->get_node() == ff) sink = iterm;
    ASSERT_NE(sink, nullptr);
    ff->set_eplace_location(1, 1);
    lut->set_eplace_location(3, 3);

    HOLMA_RESYN resyn(t.f.cmp, t.env, true);
    ASSERT_TRUE(resyn.is_physical());
    int physical = 0, table = 0;
    const int estimated = resyn.get_ic_delay(sink, &physical, &table);
    EXPECT_EQ(physical, 1);
    EXPECT_GT(estimated, 0);
    cfg_set_value("dorva_phys_delay_distance_threshold", "5");
    const int from_table = resyn.get_ic_delay(sink, &physical, &table);
    EXPECT_EQ(table, 1) << "(1,1) to (3,3) is nearer than the threshold";
    EXPECT_EQ(from_table, HOLMA_RESYN(t.f.cmp, t.env, false).get_ic_delay(sink, nullptr, nullptr));
    EXPECT_GT(from_table, 0);

    // A terminal without a source gets 0.
    KRB_ATOM_ITERM* loose = lut->create_iterm_by_type(DB_DATA_F);
    EXPECT_EQ(resyn.get_ic_delay(loose, &physical, &table), 0);
    EXPECT_EQ(physical + table, 2);

    // The rotated-input answer keeps the estimator's own value.
    HOLMA_DEM_CALLBACKS callbacks(1, 1, 3, 3);
    int port = 0;
    EXPECT_TRUE(callbacks.get_rotated_input(&port, sink, -1));
    EXPECT_EQ(port, 27938);
    struct SILENT_ROTATION : HOLMA_DEM_CALLBACKS {
        using HOLMA_DEM_CALLBACKS::HOLMA_DEM_CALLBACKS;
        bool get_rotated_input(int*, KRB_ATOM_ITERM*, int) override { return false; }
    } silent(1, 1, 3, 3);
    DAX_DEM* dem = DAX_DEM::get_instance(t.f.cmp, 0);
    DAX_DEM_DELAY with_answer, without_answer;
    dem->get_ic_delay(&with_answer, sink, &callbacks, -1);
    dem->get_ic_delay(&without_answer, sink, &silent, -1);
    EXPECT_EQ(with_answer, without_answer);
}

TEST(HolmaResyn, ZeroDelaysAreWrittenAndNotCountedWhenAsked)
{
    HOLMA_RESYN_TEST t(HUB_SETUP(), true);
    ASSERT_TRUE(t.prepared);
    cfg_set_on("zolb_use_ic_delay_zero");
    HOLMA_RESYN resyn(t.f.cmp, t.env, false);
    const ROZ_NETLIST* netlist = holma_resyn_test_timing(resyn);
    ASSERT_NE(netlist, nullptr);
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id)
        if (ROZ_EDGE* edge = netlist->get_edge(id); edge != nullptr && edge->get_iterm() != nullptr) {
            const int delays[4] = {50, 50, 50, 50};
            edge->set_4_delays(delays);
        }
    resyn.set_or_reset_ic_delays(true, false);
    EXPECT_EQ(t.lines("Set 0 IC delays. 0 physical, 0 non-physical"), 1u);
    EXPECT_EQ(t.lines("Timing analysis using ic delay 0 on atom netlist for RACAD mapper"), 1u);
    int written = 0;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        const KRB_ATOM_ITERM* iterm = HOLMA_RESYN::get_roz_edge_iterm(edge);
        if (iterm == nullptr || HOLMA_RESYN::is_global_iterm(iterm)) continue;
        int delays[4];
        edge->get_4_delays(delays);
        EXPECT_EQ(delays[0] | delays[1] | delays[2] | delays[3], 0);
        ++written;
    }
    EXPECT_GT(written, 5);
}

TEST(HolmaResyn, SkewsAreSavedWrittenAndRestored)
{
    HOLMA_RESYN_TEST t(HUB_SETUP(), true);
    ASSERT_TRUE(t.prepared);
    cfg_set_on("holma_resyn_show_skews");
    HOLMA_RESYN resyn(t.f.cmp, t.env, false);
    ROZ_NETLIST* netlist = holma_resyn_test_timing(resyn);
    ASSERT_NE(netlist, nullptr);
    // The clock edges of the registers, and a second edge from the first
    // one's clock terminal.
    std::vector<ROZ_EDGE*> clock_edges;
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id)
        if (const ROZ_NODE* node = netlist->get_node(id); node != nullptr && node->is_register_like())
            for (ROZ_EDGE* edge : node->get_fanin_edges())
                if (edge->get_fanin_type() == 0) clock_edges.push_back(edge);
    ASSERT_EQ(clock_edges.size(), 4u);
    int value = 10;
    for (ROZ_EDGE* edge : clock_edges) {
        const int delays[4] = {value, value + 1, value + 2, value + 3};
        edge->set_4_delays(delays);
        value += 10;
    }
    ROZ_EDGE* first = clock_edges.front();
    ROZ_EDGE* again = netlist->create_edge_in_fanin_group(first->get_src_node(), clock_edges[1]->get_dst_node(), 0);
    ASSERT_NE(again, nullptr);
    const int later[4] = {7, 8, 9, 6};
    again->set_4_delays(later);

    std::unique_ptr<HOLMA_RESYN_SKEWS> skews(resyn.get_skews());
    EXPECT_EQ(skews->size(), 4u);
    const std::string text = holma_resyn_test_read("skews.txt");
    const std::string first_text = HOLMA_RESYN::get_roz_edge_string(first);
    const std::string again_text = HOLMA_RESYN::get_roz_edge_string(again);
    const std::string second_text = HOLMA_RESYN::get_roz_edge_string(clock_edges[1]);
    const std::string third_text = HOLMA_RESYN::get_roz_edge_string(clock_edges[2]);
    const std::string fourth_text = HOLMA_RESYN::get_roz_edge_string(clock_edges[3]);
    const std::string golden = "Skew (  10,   11,   12,   13) : " + first_text + "\n" +
                               "Skew (  20,   21,   22,   23) : " + second_text + "\n" +
                               "Skew (   7,    8,    9,    6) : " + again_text + "\n" +
                               "Found iterm " + iterm_text(first->get_src_node()->get_fanin_edges().front()->get_iterm()) + " for a second time. Prev delays are different (  10,   11,   12,   13) : " +
                               again_text + "\n" +
                               "Skew (  30,   31,   32,   33) : " + third_text + "\n" +
                               "Skew (  40,   41,   42,   43) : " + fourth_text + "\n";
    EXPECT_EQ(text, golden);
    EXPECT_EQ(t.lines("Saved skew on 4 (5 non zero) clock iterms"), 1u);

    // The second edge's delays won; a restore writes them onto both edges.
    const int zero[4] = {0, 0, 0, 0};
    first->set_4_delays(zero);
    EXPECT_TRUE(resyn.set_or_reset_skews(skews.get(), false));
    int restored[4];
    first->get_4_delays(restored);
    EXPECT_EQ(std::vector<int>(restored, restored + 4), std::vector<int>(later, later + 4));

    // A register the remapping took away: its clock edge is gone.
    netlist->delete_edge(clock_edges[3]);
    EXPECT_FALSE(resyn.set_or_reset_skews(skews.get(), true));
    EXPECT_EQ(t.lines("Reset skew on 3 clock iterms"), 1u);
}

TEST(HolmaResyn, TheStepRunsOnlyWhenAskedAndThenAsOftenAsAsked)
{
    {
        SCOPED_TRACE("placed and not physical: nothing");
        HOLMA_RESYN_TEST t;
        ASSERT_TRUE(t.prepared);
        cfg_set_on("zolb_resyn");
        t.atom("cnt[1]~comb")->set_eplace_location(2, 2);
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("RACAD mapper"), 0u);
    }
    {
        SCOPED_TRACE("not enabled: the debug line only, or only the final analysis");
        HOLMA_RESYN_TEST t;
        ASSERT_TRUE(t.prepared);
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("RACAD mapper is not running. WOB is OFF"), 1u);
        EXPECT_EQ(t.lines("The tcl command to run is"), 0u);
        cfg_set_on("zolb_resyn_timing_analysis_only");
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("The tcl command to run is"), 1u);
        EXPECT_EQ(t.lines("Set "), 1u) << "one analysis";
        EXPECT_EQ(t.lines("HOLMA_RESYN Step"), 0u);
    }
    {
        SCOPED_TRACE("the project setting enables it where the family has it");
        HUB_SETUP setup;
        setup.design = "io_heavy";
        setup.part = "MDS20";
        setup.set(1113, "ON");
        HOLMA_RESYN_TEST t(setup);
        ASSERT_TRUE(t.prepared);
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("RACAD mapper is running "), 1u);
        EXPECT_EQ(t.lines("RACAD is OFF"), 1u);
    }
    const struct {
        const char* iterations;
        std::vector<std::string> steps;
    } cases[] = {
        {"3",
         {"HOLMA_RESYN Step RESYN-iter-1 - running map for pure timing",
          "HOLMA_RESYN Step RESYN-iter-2 - running map for pure timing",
          "HOLMA_RESYN Step RESYN - running map with area recovery"}},
        {"0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("iterations ") + c.iterations);
        HOLMA_RESYN_TEST t;
        ASSERT_TRUE(t.prepared);
        cfg_set_on("zolb_resyn");
        cfg_set_value("holma_resyn_max_iterations", c.iterations);
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        std::vector<std::string> steps;
        for (const std::string& step : c.steps) steps.push_back("HOLMA: " + step);
        EXPECT_EQ(t.f.debug_lines_with("HOLMA_RESYN Step"), steps);
        EXPECT_EQ(t.lines("restricted lcell combs"), c.steps.size()) << "one export per iteration";
        // The counter has nothing to remap: no iteration imports.
        EXPECT_EQ(t.lines("Added "), 0u);
        EXPECT_EQ(t.lines("RACAD mapper is running "), 1u);
    }
}

TEST(HolmaResyn, DontTouchNamesAreReadOnceAndLongOrNulNamesRefused)
{
    HOLMA_RESYN_TEST t;
    ASSERT_TRUE(t.prepared);
    cfg_set_on("zolb_resyn");
    cfg_set_on("holma_read_dont_touch_atom_names");
    {
        SCOPED_TRACE("missing file: no names, no error");
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("Found 0 don't touch names"), 1u);
        EXPECT_EQ(t.f.count_message(16170), 0);
    }
    {
        SCOPED_TRACE("a name twice counts once and restricts its atom");
        std::ofstream("dont_touch.txt") << "cnt[1]~comb\n  cnt[1]~comb\tno_such_atom\n";
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.lines("Found 2 don't touch names"), 1u);
        EXPECT_EQ(t.lines("from user file"), 2u);
        EXPECT_EQ(t.lines(". 1 from user file"), 1u);
    }
    {
        SCOPED_TRACE("names at the limit are taken, one past it or with a NUL is an error naming the line");
        const struct {
            std::string text;
            const char* refused; // the end of error 16172, or nullptr
        } cases[] = {
            {std::string(1000, 'n') + "\n" + std::string(1000, 'm'), nullptr},
            {"a\n\nb " + std::string(1001, 'n') + "\n", "line 3: the name \"nnnn"},
            {"a\nb\nx" + std::string(1, '\0') + "y\n", "line 3: a name holds a NUL byte"},
            {std::string(1, '\0'), "line 1: a name holds a NUL byte"},
        };
        for (const auto& c : cases) {
            std::ofstream("dont_touch.txt", std::ios::binary) << c.text;
            const std::size_t first = t.f.capture.messages.size();
            EXPECT_EQ(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false), c.refused == nullptr);
            int errors = 0;
            for (std::size_t i = first; i < t.f.capture.messages.size(); ++i) {
                const MSG_RECORD& r = t.f.capture.messages[i];
                if (r.id != 16172) continue;
                ++errors;
                EXPECT_NE(r.text.find(std::string("Can't read the don't-touch list dont_touch.txt, ") + c.refused),
                          std::string::npos) << r.text;
                EXPECT_LT(r.text.size(), 300u) << "the name is quoted cut";
            }
            EXPECT_EQ(errors, c.refused == nullptr ? 0 : 1);
        }
        EXPECT_EQ(t.lines("Found 2 don't touch names"), 2u) << "the two names at the limit";
    }
    {
        SCOPED_TRACE("a folder of that name: a warning, no names");
        std::filesystem::remove("dont_touch.txt");
        std::filesystem::create_directory("dont_touch.txt");
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
        EXPECT_EQ(t.f.count_message(16170), 1);
        EXPECT_EQ(t.lines("Found 0 don't touch names"), 2u);
    }
}

TEST(HolmaResyn, APhysicalRunForgetsLocationsUnlessAskedToKeepThem)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep" : "clear");
        HOLMA_RESYN_TEST t;
        ASSERT_TRUE(t.prepared);
        cfg_set_on("zolb_resyn");
        if (keep) cfg_set_on("holma_resyn_keep_placement");
        int placed = 0;
        for (KRB_ATOM_NODE* atom : t.netlist()->nodes()) {
            atom->set_location_x(static_cast<float>(placed % 5));
            atom->set_location_y(2.0f);
            ++placed;
        }
        EXPECT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, true));
        EXPECT_EQ(t.lines("RACAD mapper is running (Physical MOde)"), 1u);
        int left = 0;
        for (const KRB_ATOM_NODE* atom : t.netlist()->nodes())
            if (atom->get_location_x() != -1.0f || atom->get_location_y() != -1.0f) ++left;
        EXPECT_EQ(left, keep ? placed : 0);
        EXPECT_EQ(t.lines(std::string("Cleared location on ") + (keep ? "0" : std::to_string(placed)) + " nodes"), 1u);
    }
}

TEST(HolmaResyn, TimingErrorsLeaveTheNetlistAlone)
{
    HUB_SETUP setup;
    setup.set(WOB_VARIABLE_MUV_CLOCK_PERIOD, "no period");
    HOLMA_RESYN_TEST t(setup);
    ASSERT_TRUE(t.prepared);
    cfg_set_on("zolb_resyn");
    const int atoms = t.netlist()->size();
    EXPECT_FALSE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
    EXPECT_EQ(t.netlist()->size(), atoms);
    EXPECT_EQ(t.lines("HOLMA_RESYN Step"), 0u);
}

// The counter with a second copy of cnt[1]~comb feeding a new register and
// a buffer between cnt[0] and cnt[2]~comb: the area iteration merges the
// copies and absorbs the buffer.
TEST(HolmaResyn, ARunOnTheCounterKeepsNetlistDesignAndTimingInStep)
{
    HOLMA_RESYN_TEST t;
    ASSERT_TRUE(t.prepared);
    cfg_set_on("zolb_resyn");
    KRB_ATOM_NETLIST* netlist = t.netlist();
    LUZ_ATOM_MOD_UTILITY* amu = t.env->get_algorithm_independent_amu();
    KRB_ATOM_NODE* copy = nullptr;
    ASSERT_TRUE(amu->duplicate_atom(t.atom("cnt[1]~comb"), &copy, "cnt[1]~copy"));
    KRB_ATOM_NODE* reg = nullptr;
    ASSERT_TRUE(amu->duplicate_atom(t.atom("cnt[1]"), &reg, "cnt[1]~reg"));
    reg->get_input_term_by_type(DB_DATA_IN)->insert_fanin(copy->get_preferred_oterm());
    KRB_ATOM_NODE* buffer = krb_test::add_atom(*netlist, KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "cnt[0]~buf");
    buffer->set_sum_lutmask(KRB_LUTMASK(1, 0x2), true);
    krb_test::wire(t.atom("cnt[0]"), buffer, DB_DATA_A);
    KRB_ATOM_ITERM* through = nullptr;
    for (KRB_ATOM_ITERM* iterm : t.atom("cnt[2]~comb")->iterms())
        if (iterm->get_source() != nullptr && iterm->get_source()->get_node() == t.atom("cnt[0]")) through = iterm;
    ASSERT_NE(through, nullptr);
    through->insert_fanin(buffer->get_preferred_oterm());
    for (KRB_ATOM_NODE* atom : {copy, reg, buffer}) t.env->get_design()->insert_atom(atom, true);
    holma_resyn_expect_consistent(t.env);
    const int atoms = netlist->size();

    ASSERT_TRUE(HOLMA_RESYN_WRAPPER::run(t.f.cmp, t.env, false));
    EXPECT_EQ(t.lines("Added 1 new lcells"), 1u);
    EXPECT_EQ(t.lines("Deleted 3 existing lcells"), 1u);
    EXPECT_EQ(netlist->size(), atoms - 2);
    EXPECT_EQ(netlist->get_atom("cnt[0]~buf"), nullptr);
    KRB_ATOM_NODE* merged = netlist->get_atom("cnt[1]~comb~resyn");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(reg->get_input_term_by_type(DB_DATA_IN)->get_source()->get_node(), merged);
    EXPECT_EQ(through->get_source()->get_node(), t.atom("cnt[0]"));
    holma_resyn_expect_consistent(t.env);

    // The fit goes on from the new netlist; once placed, its timing
    // netlist is that of the new netlist.
    cfg_set_on("holma_fit_timing");
    ASSERT_TRUE(holma_early_place());
    ASSERT_TRUE(holma_place());
    ASSERT_TRUE(holma_late_place());
    EXPECT_TRUE(t.env->muv_utility_reflects_atom_netlist_exactly());
    const ROZ_NETLIST* timing = muv_get_accessories()->get_timing_netlist();
    ASSERT_NE(timing, nullptr);
    EXPECT_FALSE(timing->get_atom_nodes(merged->get_id()).empty());
    for (std::size_t id = 0; id < timing->get_num_edges(); ++id) {
        const ROZ_EDGE* edge = timing->get_edge(id);
        if (edge != nullptr && edge->get_iterm() != nullptr) {
            EXPECT_EQ(edge->get_iterm()->get_node()->get_parent_netlist(), netlist);
        }
    }
    EXPECT_TRUE(holma_route());
}

