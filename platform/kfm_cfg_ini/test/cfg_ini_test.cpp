/*
 * Exercises the configuration store from the outside: files are written to a folder of the test's
 * own, loaded, and read back through the typed getters and the switch objects. The store is shared
 * by the whole process, so the fixture resets it before and after each test. Messages are checked
 * by holding a MSG_CAPTURE across the calls that should, or should not, post something. The later
 * tests cover reads from several threads and the table of numeric ranges.
 */
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_cfg_ini/cfg_ini_switch.h"

#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

// Each test gets a fresh configuration and its own folder.
class CfgIni : public ::testing::Test {
protected:
    // The reset comes first because the store outlives a test, and overrides left by an earlier
    // one would win over the files written here.
    void SetUp() override
    {
        cfg_reset_for_test();
        // The process id keeps parallel runs of the program apart, and the test name keeps the
        // tests of one run apart.
        m_dir = fs::temp_directory_path() / ("kfm_cfg_ini_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        cfg_reset_for_test();
        fs::remove_all(m_dir);
    }
    // Writes a file into the test's folder and answers its full path. A second call with the same
    // name replaces the content, which some tests use to change a file already read.
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = (m_dir / name).string();
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before a caller loads it.
        std::ofstream(path) << text;
        return path;
    }
    // Counts the captured warnings only; records of other severities add 0.
    static int warnings(const MSG_CAPTURE& capture)
    {
        int n = 0;
        for (const MSG_RECORD& r : capture.messages) n += r.severity == 'W';
        return n;
    }
    fs::path m_dir;
};

namespace {

TEST_F(CfgIni, ParsesLinesCommentsAndCase)
{
    std::string path = write("a.ini", "# comment\n"
                                      "; another comment\n"
                                      "\n"
                                      "   Fit_Effort =  high  \r\n"
                                      "DAX_LOAD_ALL_TIMING_MODELS=on\n"
                                      "no equals sign here\n"
                                      " = value without key\n"
                                      "path=a=b\n"
                                      "empty=\n");
    // Created before the load, since the messages to be checked are posted while the file is read.
    MSG_CAPTURE capture;
    ASSERT_TRUE(cfg_load_ini(path));

    // An ASSERT, because the lines below index the first two messages and must not run if there
    // are fewer.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    EXPECT_EQ(capture.messages[0].id, 0);
    EXPECT_NE(capture.messages[0].text.find("a.ini:6:"), std::string::npos) << capture.messages[0].text;
    EXPECT_NE(capture.messages[1].text.find("a.ini:7:"), std::string::npos) << capture.messages[1].text;

    EXPECT_EQ(cfg_get_value("fit_effort"), "high");
    EXPECT_EQ(cfg_get_value("FIT_EFFORT"), "high");
    EXPECT_TRUE(cfg_is_on("dax_load_all_timing_models"));
    // The line is split at its first equals sign only; later ones belong to the value.
    EXPECT_EQ(cfg_get_value("path"), "a=b");
    // A key that is present with nothing after the equals sign answers the empty text; the default
    // is for absent keys.
    EXPECT_EQ(cfg_get_value("empty", "dflt"), "");
    EXPECT_EQ(cfg_get_value("absent", "dflt"), "dflt");
    EXPECT_EQ(cfg_get_ini_path(), path);

    // The bad lines were reported when the file was read, not on every query.
    cfg_get_value("fit_effort");
    EXPECT_EQ(capture.messages.size(), 2u);
}

TEST_F(CfgIni, ByteOrderMarkAndFilesThatAreNoFiles)
{
    // The literal is split after \xBF because 'f' is a hex digit: written in one piece, the escape
    // would take in the start of "first_switch".
    ASSERT_TRUE(cfg_load_ini(write("bom.ini", "\xEF\xBB\xBF" "first_switch=on\nsecond=2\n")));
    // If the mark were taken as part of the first line, its three bytes would become part of the
    // key and this switch would not be found.
    EXPECT_TRUE(cfg_is_on("first_switch"));
    EXPECT_EQ(cfg_get_value("second"), "2");
    // A folder or a device would open, but is no configuration file.
    EXPECT_FALSE(cfg_load_ini(std::filesystem::temp_directory_path().string()));
    // This device opens and never ends, so a loader that read to the end of the file would not
    // come back.
    EXPECT_FALSE(cfg_load_ini("/dev/zero"));
}

TEST_F(CfgIni, TypedValuesAndCallSiteDefaults)
{
    // i_big is 2 to the power 32, one more than 32 unsigned bits can hold; cut to 32 bits it would
    // silently become 0. i_bad begins with digits but has letters after them, so a parser that
    // stops at the first bad character would answer 12.
    std::string path = write("t.ini", "b_on=On\nb_true=TRUE\nb_yes=yes\nb_one=1\n"
                                      "b_off=OFF\nb_false=false\nb_no=No\nb_zero=0\nb_bad=maybe\nb_empty=\n"
                                      "i_dec=-42\ni_hex=0x1F\ni_big=4294967296\ni_bad=12abc\n"
                                      "f_dec=2.5e-3\nf_plus=+0.75\nf_bad=fast\n");
    MSG_CAPTURE capture;
    ASSERT_TRUE(cfg_load_ini(path));

    struct BOOL_CASE { const char* key; bool dflt; bool expected; };
    // For the recognised words the default is the opposite of the expected answer, so a pass can
    // only come from the value in the file. b_bad is asked with both defaults to show that it
    // follows whichever the caller gives.
    for (const BOOL_CASE& c : {BOOL_CASE{"b_on", false, true}, {"b_true", false, true}, {"b_yes", false, true},
                               {"b_one", false, true}, {"b_off", true, false}, {"b_false", true, false},
                               {"b_no", true, false}, {"b_zero", true, false}, {"b_bad", true, true},
                               {"b_bad", false, false}, {"b_empty", true, true}, {"b_missing", true, true}})
        EXPECT_EQ(cfg_is_on(c.key, c.dflt), c.expected) << c.key;

    struct INT_CASE { const char* key; int dflt; int expected; };
    // The default 7 for i_big tells a refusal from a wrapped 0. An empty value answers the default
    // here, as a missing key does.
    for (const INT_CASE& c : {INT_CASE{"i_dec", 0, -42}, {"i_hex", 0, 31}, {"i_big", 7, 7}, {"i_bad", -1, -1},
                              {"i_missing", 5, 5}, {"b_empty", 9, 9}})
        EXPECT_EQ(cfg_get_int_value(c.key, c.dflt), c.expected) << c.key;

    EXPECT_DOUBLE_EQ(cfg_get_float_value("f_dec", 1.0), 2.5e-3);
    EXPECT_DOUBLE_EQ(cfg_get_float_value("f_plus", 1.0), 0.75);
    EXPECT_DOUBLE_EQ(cfg_get_float_value("f_bad", 1.5), 1.5);
    EXPECT_DOUBLE_EQ(cfg_get_float_value("f_missing", 0.25), 0.25);

    // One warning for each switch with an unusable value, however often it is read.
    EXPECT_EQ(warnings(capture), 4);
    cfg_is_on("b_bad");
    cfg_get_int_value("i_bad", 0);
    EXPECT_EQ(warnings(capture), 4);
}

TEST_F(CfgIni, OverridesWinAndLastForTheRun)
{
    std::string first = write("1.ini", "a=on\nb=on\nn=3\n");
    std::string second = write("2.ini", "a=on\nb=on\nn=4\ns=file\n");
    ASSERT_TRUE(cfg_load_ini(first));
    // The capital letter shows that an override reaches the key "a" of the file whatever its case.
    cfg_set_off("A");
    cfg_set_value("n", "10");
    cfg_set_on("c");
    // Asked with the default true, so false can come only from the override: the file says on as
    // well.
    EXPECT_FALSE(cfg_is_on("a", true));
    EXPECT_EQ(cfg_get_int_value("n", 0), 10);
    EXPECT_TRUE(cfg_is_on("c"));

    // Another file replaces the file values, not the overrides.
    ASSERT_TRUE(cfg_load_ini(second));
    EXPECT_FALSE(cfg_is_on("a", true));
    EXPECT_TRUE(cfg_is_on("b"));
    // The second file has n=4, but the override 10 still stands.
    EXPECT_EQ(cfg_get_int_value("n", 0), 10);
    EXPECT_EQ(cfg_get_value("s"), "file");

    // A file that cannot be read changes nothing.
    EXPECT_FALSE(cfg_load_ini((m_dir / "missing.ini").string()));
    EXPECT_FALSE(cfg_load_ini(m_dir.string()));
    // A failed load must leave both the values and the recorded path as the last good load set
    // them.
    EXPECT_EQ(cfg_get_value("s"), "file");
    EXPECT_EQ(cfg_get_ini_path(), second);

    // The reset drops overrides and file values together: "a" falls back to the call's default and
    // "c" to off, and the path is the default file name again.
    cfg_reset_for_test();
    EXPECT_TRUE(cfg_is_on("a", true));
    EXPECT_FALSE(cfg_is_on("c"));
    EXPECT_EQ(cfg_get_ini_path(), "veltrim.ini");
}

TEST_F(CfgIni, ReadsDefaultFileOfWorkingFolderOnFirstQuery)
{
    write("veltrim.ini", "from_default=yes\n");
    fs::path previous = fs::current_path();
    // The default file is looked up by a relative name, so the test has to move into its folder
    // before the first query.
    fs::current_path(m_dir);
    // The answers are kept in locals and checked only after the old working folder is restored, so
    // that nothing leaves the test while the process still stands in a folder about to be removed.
    bool on = cfg_is_on("from_default");
    write("veltrim.ini", "from_default=no\n"); // read once: later edits are not seen
    bool still_on = cfg_is_on("from_default");
    fs::current_path(previous);
    EXPECT_TRUE(on);
    EXPECT_TRUE(still_on);
}

TEST_F(CfgIni, SwitchObjectsReadAtEveryUse)
{
    // The objects are made before the file is loaded, so the values below show that they read at
    // use and not at construction.
    static const CFG_INI_BOOL flag("obj_flag", true);
    static const CFG_INI_INT count("obj_count", 5);
    static const CFG_INI_DOUBLE ratio("obj_ratio", 0.5);
    static const CFG_INI_STRING name("obj_name", "none");
    ASSERT_TRUE(cfg_load_ini(write("o.ini", "obj_count=8\n")));
    // The file does not name this switch, so the default answers. The read also makes the object
    // keep "on", which the cfg_set_off below has to make stale.
    EXPECT_TRUE(flag);
    EXPECT_EQ(count.get(), 8);
    EXPECT_DOUBLE_EQ(ratio.get(), 0.5);
    EXPECT_EQ(name.get(), "none");
    cfg_set_off("obj_flag");
    cfg_set_value("obj_ratio", "0.125");
    cfg_set_value("obj_name", "dsp");
    EXPECT_FALSE(flag.is_on());
    // Uses the conversion operator instead of get(); the same goes for the string below.
    EXPECT_DOUBLE_EQ(ratio, 0.125);
    EXPECT_EQ(std::string(name), "dsp");
    // A switch that keeps what it read sees every later change.
    cfg_set_on("obj_flag");
    EXPECT_TRUE(flag.is_on());
    // The reset removes the override set above; otherwise it would hide the value that the next
    // file gives.
    cfg_reset_for_test();
    ASSERT_TRUE(cfg_load_ini(write("p.ini", "OBJ_FLAG=no\n")));
    EXPECT_FALSE(flag.is_on());
    ASSERT_TRUE(cfg_load_ini(write("q.ini", "\n")));
    // The new file lacks the key, so the kept "off" must give way to the default and not linger
    // from the previous file.
    EXPECT_TRUE(flag.is_on());
}

TEST_F(CfgIni, DebugFilterFollowsSwitches)
{
    ASSERT_TRUE(cfg_load_ini(write("d.ini", "msg_debug_dax=on\n")));
    // With no level set, debug messages pass up to level 2. The switch of one module opens that
    // module alone, so ZEB is refused even at level 0.
    EXPECT_TRUE(msg_debug_enabled("DAX", 2));
    EXPECT_FALSE(msg_debug_enabled("DAX", 3));
    EXPECT_FALSE(msg_debug_enabled("ZEB", 0));
    cfg_set_value("msg_debug_level", "5");
    EXPECT_TRUE(msg_debug_enabled("DAX", 5));
    cfg_set_on("msg_debug");
    // The general switch opens every module, but the level still limits it: 1 passes under the
    // limit of 5 and 6 does not.
    EXPECT_TRUE(msg_debug_enabled("ZEB", 1));
    EXPECT_FALSE(msg_debug_enabled("ZEB", 6));
}

TEST_F(CfgIni, ConcurrentFirstQueriesReadTheFileOnce)
{
    // The bad line serves as a counter: each reading of the file would post one warning for it, so
    // one warning at the end means one reading.
    write("veltrim.ini", "bad line\nk=7\n");
    fs::path previous = fs::current_path();
    fs::current_path(m_dir);
    MSG_CAPTURE capture;
    std::vector<std::thread> threads;
    // Given its full size before any thread starts. Each thread writes only its own element, so no
    // lock is needed, but the vector must not grow meanwhile.
    std::vector<int> seen(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&seen, t] { seen[t] = cfg_get_int_value("k", 0); });
    // Joined before the working folder is restored, since the first query opens the file by its
    // relative name.
    for (std::thread& t : threads) t.join();
    fs::current_path(previous);
    for (int v : seen) EXPECT_EQ(v, 7);
    EXPECT_EQ(warnings(capture), 1);
}

TEST_F(CfgIni, AThreadThatReadASwitchSeesEveryLaterChange)
{
    // Each thread keeps what it read; any change of the store, by any
    // thread and of any kind, is seen at the next read.
    EXPECT_FALSE(cfg_is_on("k"));
    EXPECT_FALSE(cfg_is_on("K"));
    // The thread is joined at once, so the change is complete before the next read; the test is
    // about a stale kept value, not about timing.
    std::thread([] { cfg_set_on("k"); }).join();
    EXPECT_TRUE(cfg_is_on("k"));
    EXPECT_TRUE(cfg_is_on("K"));
    ASSERT_TRUE(cfg_load_ini(write("a.ini", "other=1\n")));
    EXPECT_TRUE(cfg_is_on("k")) << "an override outlives a file";
    std::thread([] { cfg_reset_for_test(); }).join();
    EXPECT_FALSE(cfg_is_on("k"));
    // More keys than a thread keeps are all answered.
    for (int i = 0; i < 5000; ++i) cfg_set_value("n" + std::to_string(i), std::to_string(i));
    int wrong = 0;
    // The second pass asks for each key again after thousands of others have been read, when a
    // thread can no longer hold them all. Wrong answers are added up so that a fault gives one
    // failure instead of up to 10000.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 5000; ++i) wrong += cfg_get_int_value("n" + std::to_string(i), -1) != i;
    EXPECT_EQ(wrong, 0);
}

// Every numeric switch with a range: the bounds are taken, a value beyond
// them, an infinite or NaN one is refused with its file, line and range,
// and the reader goes on with its default after that one error.
TEST_F(CfgIni, NumericSwitchesKeepToTheirRanges)
{
    // One line of a file and what must come of it, both from the check of the whole table and from
    // the reader.
    struct RANGE_CASE {
        const char* key;
        const char* value;
        double read;          // what the reader answers (default 7)
        const char* refused;  // the end of the error text, or nullptr when taken
    };
    const RANGE_CASE cases[] = {
        {"dax_re_iterations", "1", 1, nullptr},
        {"DAX_RE_ITERATIONS", "100", 100, nullptr},
        {"dax_re_iterations", "0", 7, "\"0\", which is not a whole number from 1 to 100"},
        {"dax_re_iterations", "-1", 7, "\"-1\", which is not a whole number from 1 to 100"},
        {"dax_re_iterations", "101", 7, "\"101\", which is not a whole number from 1 to 100"},
        {"dax_duplicate_re_trees", "2147483647", 7, "which is not a whole number from 0 to 8"},
        {"dax_duplicate_re_trees", "inf", 7, "\"inf\", which is not a whole number from 0 to 8"},
        {"boxal_place_seed", "2147483647", 2147483647, nullptr},
        {"roz_global_hold_reduction", "-1000000", -1000000, nullptr},
        {"roz_global_hold_reduction", "-1000001", 7, "from -1000000 to 1000000"},
        {"dax_dem_lookahead_shortwire_threshold", "0", 0, nullptr},
        {"dax_dem_lookahead_shortwire_threshold", "1", 1, nullptr},
        {"dax_dem_lookahead_shortwire_threshold", "-0.001", 7, "which is not a finite number from 0 to 1"},
        {"dax_dem_lookahead_shortwire_threshold", "1e308", 7, "\"1e308\", which is not a finite number from 0 to 1"},
        {"dax_dem_lookahead_shortwire_threshold", "inf", 7, "\"inf\", which is not a finite number from 0 to 1"},
        {"dax_dem_lookahead_shortwire_threshold", "-inf", 7, "which is not a finite number from 0 to 1"},
        {"dax_dem_lookahead_shortwire_threshold", "nan", 7, "\"nan\", which is not a finite number from 0 to 1"},
        {"dax_end_sim_voltage_frac", "0.01", 0.01, nullptr},
        {"dax_end_sim_voltage_frac", "0.99", 0.99, nullptr},
        {"dax_end_sim_voltage_frac", "1", 7, "from 0.01 to 0.99"},
        // A float switch of no range still has to be finite.
        {"f_free", "nan", 7, "\"nan\", which is not a finite number; the default 7"},
        {"f_free", "1e300", 1e300, nullptr},
    };
    for (const RANGE_CASE& c : cases) {
        // Names the case in each failure message, as all cases share the same checks.
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // A clean store for each case: several cases set the same key, and an unusable value is
        // reported only once.
        cfg_reset_for_test();
        const std::string path = write("r.ini", std::string("# ranges\n") + c.key + "=" + c.value + "\n");
        ASSERT_TRUE(cfg_load_ini(path));
        const CFG_RANGE* range = cfg_find_range(c.key);
        MSG_CAPTURE capture;
        if (range != nullptr) {
            // Runs before the reader on purpose: a value refused here has been reported, and the
            // reader must then stay silent.
            const std::vector<std::string> refused = cfg_check_ranges();
            if (c.refused == nullptr) {
                EXPECT_TRUE(refused.empty()) << refused.front();
            } else {
                ASSERT_EQ(refused.size(), 1u);
                // Searching backwards from position 0 can only match at the start, so this tests
                // that the text begins with the path, line and key.
                EXPECT_EQ(refused[0].rfind(path + ":2: switch \"" + std::string(c.key) + "\" has the value ", 0), 0u)
                    << refused[0];
                EXPECT_NE(refused[0].find(c.refused), std::string::npos) << refused[0];
            }
        }
        // The flag of the row picks the getter; a key without a row is read as a float. The
        // default 7 lies outside some of the ranges, such as 0 to 1, and is still answered: the
        // range binds the configured value, not the caller's default.
        const double read = range != nullptr && !range->is_float ? cfg_get_int_value(c.key, 7)
                                                                  : cfg_get_float_value(c.key, 7.0);
        EXPECT_DOUBLE_EQ(read, c.read);
        if (range != nullptr || c.refused == nullptr) {
            // Covers accepted values and also refused ones with a range, which came back from
            // cfg_check_ranges instead of being posted.
            EXPECT_TRUE(capture.messages.empty()) << "the check said it; the reader does not repeat it";
        } else {
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_EQ(capture.messages[0].severity, 'E');
            EXPECT_NE(capture.messages[0].text.find(c.refused), std::string::npos) << capture.messages[0].text;
            EXPECT_EQ(capture.messages[0].text.rfind(path + ":2: ", 0), 0u) << capture.messages[0].text;
        }
    }
    // An override outside its range is refused as it is read, once, without a line.
    cfg_reset_for_test();
    // cfg_check_ranges is not called after this, so the reader is the first to meet the value and
    // has to post the error itself.
    cfg_set_value("dax_re_iterations", "2147483647");
    MSG_CAPTURE capture;
    EXPECT_EQ(cfg_get_int_value("dax_re_iterations", 1), 1);
    EXPECT_EQ(cfg_get_int_value("dax_re_iterations", 1), 1);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text,
              "switch \"dax_re_iterations\" has the value \"2147483647\", which is not a whole number from 1 to 100; "
              "the default 1 is used");
    // The table is sorted without regard to case and names each switch once,
    // and each range is a range.
    for (std::size_t i = 0; i < cfg_range_count(); ++i) {
        const CFG_RANGE& r = cfg_range_at(i);
        // Comparing addresses catches more than comparing keys would: of two rows with the same
        // key the search can answer only one, so the other fails here, and so does a row that the
        // search cannot reach.
        EXPECT_EQ(cfg_find_range(r.key), &r) << r.key;
        EXPECT_LT(r.low, r.high) << r.key;
    }
}

} // namespace
