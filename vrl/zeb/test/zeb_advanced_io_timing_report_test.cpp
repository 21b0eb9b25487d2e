// The "Advanced I/O Timing" report through the exported reporting API: its
// corners and tables, the cells read from the simulation caches, and that
// no simulation manager outlives a report.
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/h/zeb_reporting_api.h"
#include "vrl/zeb/zeb_advanced_io_timing_report_generator.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_reporting_api_body.h"
#include "zeb_fixture_simulation_interface.h"
#include "zeb_placed_design_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

using ROWS = std::vector<std::vector<std::string>>;

// Both sides of a cache lookup go through this function: cache() stores results under its text and
// REPORT_INTERFACE answers the report with it. A lookup therefore hits when the pin names agree,
// so neither side may build its key in another way.
WERBO_SERIALIZED_WAVSIM_NETLIST report_key(const std::string& pin_name)
{
    return WERBO_SERIALIZED_WAVSIM_NETLIST("report key of " + pin_name);
}

// Keys a pin's results by its name alone (so that a test can store results
// for any pin, differential ones included), and notes how often each
// corner's manager is held whenever the report asks a cache.
class REPORT_INTERFACE : public ZEB_FIXTURE_SIMULATION_INTERFACE {
public:
    using ZEB_FIXTURE_SIMULATION_INTERFACE::ZEB_FIXTURE_SIMULATION_INTERFACE;
    // The set-up is ignored, so within one corner a pin has a single key whatever board or edge
    // the report asks about.
    WERBO_WAVSIM_NETLIST* build_netlist_key(const ZEB_SIMULATION_SETUP*, const PAK_PIN* pin) override
    {
        auto* netlist = new WERBO_WAVSIM_NETLIST(true);
        netlist->get_serialized_netlist() = report_key(pin->get_pin_name());
        // The count is read at the moment of the lookup. A report that took hold of the manager
        // again for each pin would show up here as a rising count.
        s_holds.push_back(get_simulation_cache()->get_manager_body()->get_reference_count());
        return netlist;
    }
    // Static because the interfaces are made by the factory, out of the tests' reach. The list
    // outlives them, so SetUp has to clear it.
    static inline std::vector<int> s_holds;
};

} // namespace

// Gives each test a project folder of its own, a placed design and caches keyed by report_key(). A
// test loads the design, adds corners if it needs them, fills the caches with cache(), then calls
// report() and compares the tables as text. The interface maker, the generator's state and the
// unload hook are static, so TearDown must put them back for the next test.
class ZebAdvancedIoTimingReportTest : public ZebPlacedDesignTest {
protected:
    void SetUp() override
    {
        ZebPlacedDesignTest::SetUp();
        // mkdtemp overwrites the six X characters in place with the unique part of the name, so
        // the pattern has to be a writable string and becomes the folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_report_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        gen_set_project_dir(m_folder.string());
        // A typical process: the slow timing model is the slow corner.
        cfg_set_value("zeb_force_process_model", "tt");
        // This has to be set before the first cache is made. An interface from another maker would
        // build other keys and miss the results stored under report_key().
        ZEB_FACTORY::set_simulation_interface_maker(
            [](ZEB_SIMULATION_CACHE* cache, DEV_DEVICE_ENUM) { return new REPORT_INTERFACE(cache); });
        REPORT_INTERFACE::s_holds.clear();
    }
    void TearDown() override
    {
        // The managers are deleted first, while the project folder and the interface maker still
        // exist, and the abnormal-exit flag is raised only around that deletion. The folder is
        // removed only after the project directory no longer points to it.
        err_set_abnormal_exit(true);
        zeb_delete_db_manager();
        err_set_abnormal_exit(false);
        ZEB_FACTORY::set_simulation_interface_maker(nullptr);
        ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::reset_for_test();
        ZEB_REPORTING_API_BODY::set_after_unload_hook({});
        gen_set_project_dir("");
        std::filesystem::remove_all(m_folder);
        ZebPlacedDesignTest::TearDown();
    }

    // The placed design with ASSIGNMENTS; the input d is 1.8 V.
    bool load_report_design(const std::string& assignments = "")
    {
        if (!load_placed(assignments)) return false;
        EXPECT_TRUE(lof_current_interface()->set_enum_data(atom("d"), LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_1_8V));
        return true;
    }

    // The keys are the plain numbers of the data enums, cast here to keep the tests' tables short.
    // A key left out stays unset, which the report shows as "-". The caller gets a raw pointer and
    // hands it on to cache().
    static ZEB_SIMULATION_RESULTS* results(const std::map<int, double>& doubles, const std::map<int, int>& integers = {},
                                           bool success = true)
    {
        ZEB_SIMULATION_RESULTS* r = ZEB_FACTORY::allocate_simulation_results(false);
        r->set_success(success);
        for (const auto& [key, value] : doubles) r->set_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(key), value);
        for (const auto& [key, value] : integers) r->set_integer_data(static_cast<ZEB_INTEGER_DATA_ENUM>(key), value);
        return r;
    }
    // Stores RESULTS (taken over) in the cache of the corner of TIMING_MODEL.
    static void cache(dat_timing_models timing_model, const std::string& pin_name, ZEB_SIMULATION_RESULTS* r)
    {
        // The model serves only to find or create the corner's manager and is destroyed right
        // after. It is built from the same timing model, loaded enum and speed that the tests pass
        // to add_corner, so that the report arrives at the same cache.
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(
            timing_model, YUST_UTILITY::get_loaded_timing_model_enum(timing_model), ZEB_VALUE_UTILS::get_speed());
        ZEB_MANAGER* manager = zeb_get_db_manager(nullptr, false)->read_or_create_manager(model);
        ZEB_FACTORY::destroy(model);
        // A failing assertion leaves only this helper; the calling test runs on and then fails on
        // the missing row.
        ASSERT_TRUE(manager->cast_to_body()->add_aiot_results(report_key(pin_name), r));
    }

    std::unique_ptr<KUB_FOLDER_OBJECT> report()
    {
        KUB_OBJECT* made = ZEB_REPORTING_API::allocate_and_generate_advanced_io_timing_report(
            zof_get_fake_fitter_environment());
        // A null or an object of another kind fails the test here and gives an empty pointer,
        // which callers check before they use the folder.
        auto* folder = dynamic_cast<KUB_FOLDER_OBJECT*>(made);
        EXPECT_NE(folder, nullptr);
        return std::unique_ptr<KUB_FOLDER_OBJECT>(folder);
    }
    // Gives null both for an unknown path and for an object that is no table. rows() turns that
    // null into an empty list.
    static const KUB_TABLE_OBJECT* table(const KUB_FOLDER_OBJECT& folder, const std::string& path)
    {
        return dynamic_cast<const KUB_TABLE_OBJECT*>(folder.find_object_by_path(path));
    }
    static ROWS rows(const KUB_TABLE_OBJECT* t)
    {
        ROWS out;
        for (int i = 0; t != nullptr && i < t->get_number_of_rows(); ++i) out.push_back(t->get_row(i)->get_texts());
        return out;
    }
    // The tables of "Signal Integrity Metrics", by title.
    static std::vector<const KUB_TABLE_OBJECT*> si_tables(const KUB_FOLDER_OBJECT& folder)
    {
        std::vector<const KUB_TABLE_OBJECT*> out;
        const auto* metrics = dynamic_cast<const KUB_FOLDER_OBJECT*>(folder.find_object("Signal Integrity Metrics"));
        if (metrics == nullptr) ADD_FAILURE() << "no metrics folder";
        if (metrics == nullptr) return out;
        for (const auto& object : metrics->get_objects()) out.push_back(dynamic_cast<const KUB_TABLE_OBJECT*>(object.get()));
        return out;
    }
    // The cells of the row of PIN, keyed by the header row's titles.
    static std::map<std::string, std::string> row_of(const KUB_TABLE_OBJECT* t, const std::string& pin)
    {
        // Row 0 holds the titles, so the search starts at 1. A pin that is not listed gives an
        // empty map, on which at() throws; callers that want a readable failure ask count() first.
        const ROWS all = rows(t);
        std::map<std::string, std::string> cells;
        for (size_t r = 1; r < all.size(); ++r) {
            if (all[r][0] != pin) continue;
            for (size_t c = 0; c < all[r].size() && c < all[0].size(); ++c) cells[all[0][c]] = all[r][c];
        }
        return cells;
    }

    // Unloaded managers are written to the project; a new start reads
    // none back.
    void forget_archives()
    {
        // The paths are collected before anything is deleted, because it is unspecified what a
        // directory iterator shows of files removed while it runs.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        for (const auto& file : files) std::filesystem::remove(file);
    }

    std::filesystem::path m_folder;
};

namespace {

// The four characters after the opening bracket are enough to tell the corners apart, as "Slow"
// and "Fast" have the same length. A title with another start is returned whole, so the comparison
// of the corners fails and shows it.
std::string corner_word(const KUB_TABLE_OBJECT* t)
{
    const std::string prefix = "Signal Integrity Metrics (";
    const std::string& title = t->get_name();
    if (title.compare(0, prefix.size(), prefix) != 0) return "bad title: " + title;
    return title.substr(prefix.size(), 4);
}

// Runs several reports in one process, so it also checks what one report leaves behind for the
// next. In each round both corners have results for o1, and the expected corner list shows that
// only the added corners, or both by default, get a table, slow before fast.
TEST_F(ZebAdvancedIoTimingReportTest, CornersColumnsAndNoManagerLeft)
{
    ASSERT_TRUE(load_report_design());
    struct CASE {
        const char* what;
        std::vector<dat_timing_models> added;
        bool delay_adders;
        std::vector<std::string> corners;
    };
    // The order of the cases matters: "defaults" proves something only after a case that added a
    // corner, and "delay adders" comes last because its switch is not turned off again within the
    // test.
    const CASE cases[] = {
        {"a corner added twice", {DAT_FAST_MODEL, DAT_FAST_MODEL}, false, {"Fast"}},
        // The last report forgot its corner.
        {"defaults", {}, false, {"Slow", "Fast"}},
        {"added fast before slow", {DAT_FAST_MODEL, DAT_SLOW_MODEL}, false, {"Slow", "Fast"}},
        {"delay adders", {DAT_SLOW_MODEL}, true, {"Slow"}},
    };
    int hook_calls = 0;
    bool database_gone_in_hook = false;
    // The hook asks for one more unload at the moment the report has finished its own. The debug
    // message about a deleted manager DB is then the proof that the whole database is gone and not
    // just one corner's manager.
    ZEB_REPORTING_API_BODY::set_after_unload_hook([&] {
        ++hook_calls;
        MSG_CAPTURE capture;
        ZEB_REPORTING_API::unload_manager(DAT_SLOW_MODEL, YUST_UTILITY::get_loaded_timing_model_enum(DAT_SLOW_MODEL));
        database_gone_in_hook =
            capture.has_debug("Attempting to unload ZEB manager, but ZEB manager DB has already been deleted");
    });
    for (const CASE& c : cases) {
        // Without this, managers written out by the previous round could be read back with their
        // old results when cache() asks for them.
        forget_archives();
        if (c.delay_adders) {
            cfg_set_on("ZEB_DUMP_OUTPUT_DELAY_ADDERS");
            ZEB_ADVANCED_IO_TIMING_REPORT_GENERATOR::reset_for_test(); // the switch is read once
        }
        for (dat_timing_models model : c.added)
            ZEB_REPORTING_API::add_corner(model, YUST_UTILITY::get_loaded_timing_model_enum(model),
                                          ZEB_VALUE_UTILS::get_speed());
        // Both corners are filled even when just one is added, so a table for the wrong corner
        // would have a row to show. o2 and tt get no results and hence no row, which leaves the
        // header and o1.
        cache(DAT_SLOW_MODEL, "o1", results({}));
        cache(DAT_FAST_MODEL, "o1", results({}));
        hook_calls = 0;
        database_gone_in_hook = false;

        const std::unique_ptr<KUB_FOLDER_OBJECT> folder = report();
        ASSERT_NE(folder, nullptr) << c.what;
        EXPECT_EQ(folder->get_name(), "Advanced I/O Timing");
        std::vector<std::string> titles;
        for (const auto& object : folder->get_objects()) titles.push_back(object->get_name());
        EXPECT_EQ(titles, (std::vector<std::string>{"Board Trace Model Assignments", "Input Transition Times",
                                                    "Signal Integrity Metrics"}))
            << c.what;
        EXPECT_EQ(rows(table(*folder, "Board Trace Model Assignments"))[0].size(), 22u) << c.what;
        EXPECT_EQ(rows(table(*folder, "Input Transition Times"))[0].size(), 4u) << c.what;
        std::vector<std::string> corners;
        for (const KUB_TABLE_OBJECT* t : si_tables(*folder)) {
            corners.push_back(corner_word(t));
            const ROWS r = rows(t);
            ASSERT_EQ(r.size(), 2u) << c.what; // header and o1
            // The delay-adder switch adds two columns, one for each edge, to the 24 that are there
            // without it.
            EXPECT_EQ(r[0].size(), c.delay_adders ? 26u : 24u) << c.what;
            EXPECT_EQ(r[1].size(), r[0].size()) << c.what;
        }
        EXPECT_EQ(corners, c.corners) << c.what;
        EXPECT_EQ(hook_calls, 1) << c.what;
        EXPECT_TRUE(database_gone_in_hook) << c.what;
    }
}

// Stores one pin with nearly complete results, one with failed results and one differential pair,
// then compares the cells column by column. Only the slow corner is added, so one table is
// expected.
TEST_F(ZebAdvancedIoTimingReportTest, MetricCellsComeFromTheCache)
{
    ASSERT_TRUE(load_report_design());
    cfg_set_on("ZEB_DUMP_OUTPUT_DELAY_ADDERS");
    ZEB_REPORTING_API::add_corner(DAT_SLOW_MODEL, YUST_UTILITY::get_loaded_timing_model_enum(DAT_SLOW_MODEL),
                                  ZEB_VALUE_UTILS::get_speed());
    // Some cells are differences. Key 3 less key 1 is 1.5e-9 - 1e-9, shown as "5e-10 s", while key
    // 2 less key 0 is 1e-13 and is shown as "0 s". The ringback on rise is key 15 less key 26, 1.8
    // - 1.67655 = 0.12345, cut to "0.123 V". The gaps in the keys are deliberate: they give the
    // "-" cells.
    cache(DAT_SLOW_MODEL, "o1",
          results({{0, 1e-9},         {2, 1e-9 + 1e-13}, {1, 1e-9},   {3, 1.5e-9},    {15, 1.8},  {14, 0.0},
                   {22, 1.95},        {23, -0.15},       {26, 1.8 - 0.12345},         {27, 0.0004}, {18, 123e-12},
                   {17, 1.7},         {16, 0.1},         {24, 1.9},   {25, -0.2},     {29, 0.1},  {12, 2e-11}},
                  {{0, 0}, {1, 2}}));
    // The voltages stored here must not appear: results marked as failed keep the pin's row but
    // turn its metrics into "-".
    cache(DAT_SLOW_MODEL, "o2", results({{15, 1.8}, {14, 0.0}}, {{0, 0}}, false));
    // Steady-state levels of a pair are shown doubled, 0.35 as "0.7 V" and 0.3 as "0.6 V". Keys 22
    // and 26 are stored as well, yet their columns stay "-" for a differential pin.
    cache(DAT_SLOW_MODEL, "tt", results({{15, 0.35}, {14, -0.35}, {22, 0.5}, {26, 0.3}, {17, 0.3}, {16, -0.3}}));

    const std::unique_ptr<KUB_FOLDER_OBJECT> folder = report();
    ASSERT_NE(folder, nullptr);
    const std::vector<const KUB_TABLE_OBJECT*> tables = si_tables(*folder);
    ASSERT_EQ(tables.size(), 1u);
    std::vector<std::string> listed;
    for (const auto& row : rows(tables[0])) listed.push_back(row[0]);
    // The negative pad shares the pair's results; d is no output.
    EXPECT_EQ(listed, (std::vector<std::string>{"Pin", "o1", "o2", "tt", "tt(n)"}));
    // Row 3 is tt and row 4 is tt(n). With the name replaced, the remaining cells must be
    // identical.
    std::vector<std::string> pair_row = rows(tables[0])[3];
    pair_row[0] = "tt(n)";
    EXPECT_EQ(rows(tables[0])[4], pair_row);
    // The report holds a corner's manager no more for each pin it lists.
    ASSERT_EQ(REPORT_INTERFACE::s_holds.size(), 4u);
    // A set of one value means that the four lookups, one for each listed pad, all saw the same
    // reference count.
    EXPECT_EQ(std::set<int>(REPORT_INTERFACE::s_holds.begin(), REPORT_INTERFACE::s_holds.end()).size(), 1u);

    struct CASE {
        const char* column;
        const char* o1; // single-ended
        const char* o2; // failed results
        const char* tt; // differential
    };
    const CASE cases[] = {
        {"I/O Standard", "1.8 V", "1.8 V", "LVDS"},
        {"Board Delay on Rise", "0 s", "-", "-"}, // below 1e-12 s
        {"Board Delay on Fall", "5e-10 s", "-", "-"},
        {"Steady State Voh at FPGA Pin", "1.8 V", "-", "0.7 V"},
        {"Steady State Vol at FPGA Pin", "0 V", "-", "-0.7 V"},
        {"Voh Max at FPGA Pin", "1.95 V", "-", "-"},
        {"Vol Min at FPGA Pin", "-0.15 V", "-", "-"},
        {"Ringback Voltage on Rise at FPGA Pin", "0.123 V", "-", "-"},
        {"Ringback Voltage on Fall at FPGA Pin", "0 V", "-", "-"}, // 0.0004 V to the millivolt
        {"10-90 Rise Time at FPGA Pin", "1.23e-10 s", "-", "-"},
        {"90-10 Fall Time at FPGA Pin", "-", "-", "-"},
        {"Monotonic Rise at FPGA Pin", "Yes", "-", "-"},
        {"Monotonic Fall at FPGA Pin", "No", "-", "-"},
        {"Steady State Voh at Far-end", "1.7 V", "-", "0.6 V"},
        {"Steady State Vol at Far-end", "0.1 V", "-", "-0.6 V"},
        {"Voh Max at Far-end", "1.9 V", "-", "-"},
        {"Vol Min at Far-end", "-0.2 V", "-", "-"},
        {"Ringback Voltage on Rise at Far-end", "-", "-", "-"},
        {"Ringback Voltage on Fall at Far-end", "0 V", "-", "-"},
        {"Monotonic Rise at Far-end", "-", "-", "-"},
        {"Delay Adder on Rise", "2e-11 s", "-", "-"},
        {"Delay Adder on Fall", "-", "-", "-"},
    };
    const auto o1 = row_of(tables[0], "o1");
    const auto o2 = row_of(tables[0], "o2");
    const auto tt = row_of(tables[0], "tt");
    for (const CASE& c : cases) {
        // A missing title yields "no column" in the failure text, where at() alone would end the
        // test with an exception.
        EXPECT_EQ(o1.count(c.column) ? o1.at(c.column) : "no column", c.o1) << c.column;
        EXPECT_EQ(o2.count(c.column) ? o2.at(c.column) : "no column", c.o2) << c.column;
        EXPECT_EQ(tt.count(c.column) ? tt.at(c.column) : "no column", c.tt) << c.column;
    }
}

// No results are cached here, yet the board table lists all output pads: these two tables depend
// on the assignments and not on simulations.
TEST_F(ZebAdvancedIoTimingReportTest, BoardTraceAndInputTransitionTables)
{
    ASSERT_TRUE(load_report_design(zeb_assign("o1", "BOARD_MODEL_NEAR_C", "2e-12") +
                                   zeb_assign("o2", "BOARD_DESCRIPTION_FILE", "board.ebd") +
                                   zeb_assign("o2", "BOARD_DESCRIPTION_SIGNAL", "sig_a") +
                                   zeb_assign("o2", "BOARD_DESCRIPTION_MODEL", "far_a")));
    ASSERT_TRUE(lof_current_interface()->set_int_data(atom("d"), LOF_INT_IO_INPUT_RISE_TRANSITION_TIME, 250));

    const std::unique_ptr<KUB_FOLDER_OBJECT> folder = report();
    ASSERT_NE(folder, nullptr);
    const KUB_TABLE_OBJECT* board = table(*folder, "Board Trace Model Assignments");
    std::vector<std::string> listed;
    for (const auto& row : rows(board)) listed.push_back(row[0]);
    EXPECT_EQ(listed, (std::vector<std::string>{"Pin", "o1", "o2", "tt", "tt(n)"}));

    const auto o1 = row_of(board, "o1");
    EXPECT_EQ(o1.at("Near C"), "2e-12 F");
    EXPECT_EQ(o1.at("Near Differential R"), "-");
    EXPECT_EQ(o1.at("Far Differential R"), "-");
    for (const char* column : {"EBD File Name", "EBD Signal Name", "EBD Far-end"}) {
        EXPECT_EQ(o1.at(column), "n/a") << column;
        EXPECT_EQ(row_of(board, "tt").at(column), "n/a") << column;
    }
    EXPECT_NE(row_of(board, "tt").at("Near Differential R"), "-");
    EXPECT_NE(row_of(board, "tt").at("Far Differential R"), "-");

    const ROWS all = rows(board);
    const std::vector<std::string>& ebd = all[2];
    ASSERT_EQ(ebd.size(), 22u);
    // Cells 2 to 18, 17 in all, are the ordinary board parameters, which do not apply once a board
    // description is named. Cells 19 to 21 hold its file, signal and far end, and 2 + 17 + 3 gives
    // the 22 columns.
    EXPECT_EQ(std::vector<std::string>(ebd.begin() + 2, ebd.begin() + 19), std::vector<std::string>(17, "n/a"));
    EXPECT_EQ(std::vector<std::string>(ebd.begin() + 19, ebd.end()),
              (std::vector<std::string>{"board.ebd", "sig_a", "far_a"}));

    // An unassigned edge of a 1.8 V input takes 0.8 times 1800.
    EXPECT_EQ(rows(table(*folder, "Input Transition Times")),
              (ROWS{{"Pin", "I/O Standard", "10-90 Rise Time", "90-10 Fall Time"}, {"d", "1.8 V", "250 ps", "1440 ps"}}));
}

TEST_F(ZebAdvancedIoTimingReportTest, PinQuestionsAndErrors)
{
    ASSERT_TRUE(load_report_design(zeb_assign("o1", "BOARD_MODEL_FAR_C", "1e-12")));
    struct CASE {
        const char* atom;
        bool reported, specified;
    };
    // o1 is the one pin with a board assignment of its own. o2 and tt are reported without one,
    // and the input d is neither reported nor specified.
    const CASE cases[] = {{"o1", true, true}, {"o2", true, false}, {"tt", true, false}, {"d", false, false}};
    for (const CASE& c : cases) {
        EXPECT_EQ(ZEB_REPORTING_API::report_for_pin(atom(c.atom)), c.reported) << c.atom;
        EXPECT_EQ(ZEB_REPORTING_API::has_specified_board_trace_model(atom(c.atom)), c.specified) << c.atom;
    }
    EXPECT_FALSE(ZEB_REPORTING_API::report_for_pin(atom("r"))); // not a pin
    int hook_calls = 0;
    ZEB_REPORTING_API_BODY::set_after_unload_hook([&] { ++hook_calls; });
    // The missing environment is refused before any manager is unloaded, so the hook count must
    // stay at 0.
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_REPORTING_API::allocate_and_generate_advanced_io_timing_report(nullptr); }),
              "facade != NULL");
    EXPECT_EQ(hook_calls, 0);
}

} // namespace
