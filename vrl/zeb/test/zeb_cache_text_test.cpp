/*
 * Checks that a simulation cache survives being dumped to text and parsed back, and that damaged
 * text ends in an error naming file and line. The usual path is fill, dump, drop_managers, write,
 * read, and then a comparison of the entries or of a second dump. The managers are state shared by
 * dumper and parser: a dump after a read shows what the read stored, so the tests drop the
 * managers wherever an earlier fill or read must not show through. The fixture's read gives an
 * empty string on success and the error text with its line otherwise.
 */
#include "zeb_cache_text_test_support.h"

#include "vrl/zeb/zeb_simulation_results.h"
#include "zeb_text_mutants.h"

#include <cmath>
#include <limits>
#include <random>

namespace {
// The expected texts below print D0 and I0 as key 0, whatever number the file under test gives
// them.
const auto D0 = ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN;
const auto I0 = static_cast<ZEB_INTEGER_DATA_ENUM>(0);
const auto W0 = static_cast<ZEB_WAVEFORM_DATA_ENUM>(0);

// The text without its generation line (the sixth).
std::string undated(const std::string& text)
{
    std::vector<std::string> lines = zeb_split_lines(text);
    // The generation line may differ between two dumps of the same cache. The size test keeps the
    // erase within the vector, so a text of five lines or fewer comes back whole.
    if (lines.size() > 5) lines.erase(lines.begin() + 5);
    return zeb_join_lines(lines);
}

// Three entries of either kind, with values that a short text would round.
void fill(ZEB_MANAGER_BODY* body, bool ibis_flow)
{
    // A failed ASSERT_TRUE leaves only this function, not the test that called it, which is why
    // the round-trip test counts the three entries itself.
    ZEB_SIMULATION_CACHE* cache = body->get_simulation_cache();
    // 1/3 and -1.0000000000000002e300 need 17 significant digits to come back unchanged, and -0.0
    // must keep its sign. NaN is unequal to itself, so the tests compare entries as text, not as
    // doubles.
    const double doubles[] = {1.0 / 3.0, 1.25e-9, -0.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -1.0000000000000002e300};
    for (int i = 0; i < 3; ++i) {
        // The number after c makes the three netlists differ; the cache takes a netlist only once.
        // The punctuation at the end has to pass through the text unchanged too.
        const WERBO_SERIALIZED_WAVSIM_NETLIST netlist(" r1 pad far_end 33.5 c" + std::to_string(i) + " v(1)+-/\\^");
        if (ibis_flow) {
            auto* results = new ZEB_SIMULATION_RESULTS_WAVEFORM();
            auto* set = new WERBO_WAVSIM_WAVEFORM_SET();
            set->add_waveform_to_set({0.0f, 1e-9f, 2.5e-9f}, {0.0f, 0.9f + i, 1.8f / 7}, "pin");
            set->add_waveform_to_set({0.0f, 1e-9f, 2.5e-9f}, {1.0f, -2e-3f, 1.0f / 3}, "far_end");
            results->set_waveform_data(static_cast<ZEB_WAVEFORM_DATA_ENUM>(i), set);
            ASSERT_TRUE(cache->add_ibis_results(netlist, results));
        } else {
            auto* results = new ZEB_SIMULATION_RESULTS_BODY();
            // Entry 0 fills keys 0, 7, 14 up to 35 and entry 2 fills 2, 9, 16 up to 37. No key is
            // shared between entries, so a value read into the wrong entry or key shows up.
            for (int k = 0; k < 6; ++k)
                results->set_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(k * 7 + i), doubles[k]);
            results->set_integer_data(I0, -3 - i);
            // The last key with the largest 32-bit int, beside the first key with a negative
            // value, covers both ends of the key range.
            results->set_integer_data(static_cast<ZEB_INTEGER_DATA_ENUM>(ZEB_INTEGER_DATA_COUNT - 1), 2147483647);
            ASSERT_TRUE(cache->add_aiot_results(netlist, results));
        }
    }
}
} // namespace

using ZebCacheText = ZebCacheTextTest;

// A dumped cache read into an empty manager holds the same entries under the
// same keys, and dumps to the same text.
TEST_F(ZebCacheText, DumpReadAndDumpAgainGiveTheSameEntriesAndText)
{
    for (const bool ibis_flow : {false, true}) {
        const char* type = ibis_flow ? "ibis" : "aiot";
        fill(manager(ibis_flow), ibis_flow);
        // Taken before the managers are dropped, since the cache it describes is gone by the time
        // of the comparison.
        const auto before = zeb_cache_entries(*manager(ibis_flow)->get_simulation_cache());
        ASSERT_EQ(before.size(), 3u) << type;
        const std::string first = dump(type);
        ASSERT_FALSE(first.empty()) << type;
        EXPECT_NE(first.find(std::string("# HASH=0x")), std::string::npos);
        // Without this the second dump could show the entries of fill instead of those read, and
        // the read would meet netlists that are already in the cache.
        drop_managers();

        ZEB_CACHE_PARSER parser;
        EXPECT_EQ(read(write("cache.txt", first), parser), "") << type;
        ASSERT_NE(parser.get_manager(), nullptr);
        EXPECT_EQ(zeb_cache_entries(*parser.get_manager()->get_simulation_cache()), before) << type;
        EXPECT_EQ(undated(dump(type)), undated(first)) << type;
        drop_managers();
    }
}

// A refused dump returns false, sets its message and leaves the stream empty. The second half pins
// down the size of a dump without entries, so a new header or setup line must be counted there.
TEST_F(ZebCacheText, DumperRefusesBadNamesWithoutWriting)
{
    // The last two rows show that the cache type is matched by case: only the spellings aiot and
    // ibis are used for dumps that succeed.
    const struct {
        const char* part;
        const char* cache_type;
        const char* error;
    } cases[] = {
        {"NOPART", "aiot", "Could not create device"},
        {PART, "AIOT", "Unsupported cache type"},
        {PART, "Ibis", "Unsupported cache type"},
    };
    for (const auto& c : cases) {
        ZEB_CACHE_DUMPER dumper;
        std::ostringstream out;
        EXPECT_FALSE(dumper.dump(c.part, "TT", "900MV", "85C", "SLOW", c.cache_type, &out)) << c.cache_type;
        EXPECT_EQ(dumper.get_error(), c.error);
        EXPECT_EQ(out.str(), "");
    }
    // An empty cache: the header, the setup block and the enum blocks.
    manager(false);
    const std::string text = dump("aiot");
    // Each enum block takes one line per enumerator and three more, so the total is 24 lines plus
    // the two counts.
    EXPECT_EQ(zeb_split_lines(text).size(), 9u + 8u + 1u + (ZEB_DOUBLE_DATA_COUNT + 3u) + (ZEB_INTEGER_DATA_COUNT + 3u));
    EXPECT_EQ(text.find("netlist"), std::string::npos);
}

// Keys are found by their names in the file's own enum blocks, whatever the
// values; a value may name an earlier item; short ("%.6g") and special
// values read as doubles; includes read relative to the including file, and
// the including file goes on afterwards.
TEST_F(ZebCacheText, EnumBlocksMapKeysByNameAndIncludesResume)
{
    const std::string d0 = zeb_get_debug_string(D0);
    const std::string d1 = zeb_get_debug_string(static_cast<ZEB_DOUBLE_DATA_ENUM>(1));
    const std::string i0 = zeb_get_debug_string(I0);
    std::filesystem::create_directories(folder() + "/more");
    // The included file has no setup or enum blocks of its own: its key 9 is looked up in the
    // block of the including file and becomes key 0 in the expected text.
    write("more/part.cache", "netlist b\ndouble_data 9:-inf\ninteger_data\nend\n");
    // Here UNKNOWN_NAME is 3 and d1 refers to it, so 3:nan lands on enumerator 1, while 9 means D0
    // and 40 means I0. The unknown name is no error. The text also mixes line endings and starts
    // an entry right behind a comment, so neither may matter to the parser.
    const std::string path = write(
        "cache.txt", setup_block() + "enum ZEB_DOUBLE_DATA_ENUM {\n\tUNKNOWN_NAME = 3, " + d0 + " = 9,\n\t" + d1 +
                         " = UNKNOWN_NAME\n};\r\nenum ZEB_INTEGER_DATA_ENUM { " + i0 +
                         " = 40 };\n// a comment\n/* another\n */ netlist a\ndouble_data 9:1.25e-09 3:nan\n"
                         "integer_data 40:-7\nend\ninclude more/part.cache\n# last\nnetlist c\ndouble_data 9:5\nend\n");
    ZEB_CACHE_PARSER parser;
    EXPECT_EQ(read(path, parser), "");
    ASSERT_NE(parser.get_manager(), nullptr);
    const auto entries = zeb_cache_entries(*parser.get_manager()->get_simulation_cache());
    std::vector<std::string> texts;
    for (const auto& [hash, text] : entries) texts.push_back(text);
    // Sorting frees the comparison from the order in which the cache lists its entries.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{" a\ndouble_data 0:1.25e-09 1:nan\ninteger_data 0:-7\n",
                                                " b\ndouble_data 0:-inf\ninteger_data\n",
                                                " c\ndouble_data 0:5\ninteger_data\n"}));
}

// Every fault of a file ends the read with its line and message.
TEST_F(ZebCacheText, ErrorsNameTheLineAndTheFault)
{
    // Lines 1 to 14; what a case adds starts on line 15.
    const std::string head = setup_block() + "enum ZEB_DOUBLE_DATA_ENUM {\n\t" + zeb_get_debug_string(D0) +
                             " = 0\n};\nenum ZEB_INTEGER_DATA_ENUM {\n\t" + zeb_get_debug_string(I0) + " = 0\n};\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"netlist a\ndouble_data 0 1\n", "16: Error Line 16: Expected colon but found '1'"},
        {"netlist a\ndouble_data 0:\n", "17: Error Line 17: Expected integer or float but found 'end of line'"},
        {"double_data x:1\n", "15: Error Line 15: Expected key but found ':'"},
        {"double_data 3:1\n", "15: Error Line 15: Key 3 not in the block ZEB_DOUBLE_DATA_ENUM"},
        {"integer_data 0:x\n", "16: Error Line 16: Expected value but found 'end of line'"},
        {"integer_data 0:99999999999\n", "15: Error Line 15: integer out of range: 99999999999"},
        {"waveform_data\nwaveform_set:0\n", "16: Error Line 16: Key 0 without a block ZEB_WAVEFORM_DATA_ENUM"},
        {"waveform_data\nbogus\n", "17: Error Line 17: Expected waveform_set but found 'end of line'"},
        {"bogus\n", "15: Error Line 15: Unknown token 'bogus'"},
        {"setup{\n", "15: Error Line 15: Unknown token 'setup{'"},
        {"setup {\n family ;\n", "16: Error Line 16: Expected family but found ';'"},
        {"enum {\n", "15: Error Line 15: Expected enum name but found '{'"},
        {"enum E {\n A 1 };\n", "16: Error Line 16: Expected equals but found '1'"},
        {"enum E {\n A =\n};\n", "17: Error Line 17: Expected integer or reference to enum but found '}'"},
        {"enum E { A = 1 } x\n", "15: Error Line 15: Expected semicolon but found 'x'"},
        {"end\n", "15: Error Line 15: An entry without its netlist line"},
        {"netlist a\nend\n", "16: Error Line 16: An entry without double_data or integer_data"},
        {"netlist a\ndouble_data\nend\nnetlist a\ndouble_data\nend\n",
         "20: Error Line 20: The netlist of this entry is in the cache already"},
        {"netlist " + std::string(2048, 'x') + "\n",
         "15: Error Line 15: a text of 2048 characters is longer than the 2047 characters a token may hold"},
        {"include nowhere\n", "15: Error Line 15: Unable to open include file nowhere"},
        {"include cache.txt\n", "15: Error Line 15: include file 'cache.txt' is already being read"},
        {"include sub\n", "15: Error Line 15: include file sub is a folder"},
        // A file cut inside an entry.
        {"netlist a\ndouble_data 0:1\n", "17: Error Line 17: The file ends inside an entry (no end line)"},
    };
    // The row "include sub" needs a folder that exists; otherwise it would give the message for a
    // file that cannot be opened.
    std::filesystem::create_directories(folder() + "/sub");
    for (const auto& c : cases) {
        ZEB_CACHE_PARSER parser;
        const std::string path = write("cache.txt", head + c.text);
        EXPECT_EQ(read(path, parser), c.error) << c.text;
        EXPECT_EQ(parser.get_error_file(), path) << c.text;
        // The row with the repeated netlist has stored its first entry before it fails, so each
        // row starts without the managers of the one before.
        drop_managers();
    }
    // Nothing of a failed read is left for the next one: an entry's end in
    // the next file finds no netlist line.
    {
        // One parser serves both reads on purpose. If the open netlist and its data survived the
        // first, the lone end would complete that entry and the second read would succeed.
        ZEB_CACHE_PARSER parser;
        EXPECT_NE(read(write("cache.txt", head + "netlist a\ndouble_data 0:1\n"), parser), "");
        EXPECT_EQ(read(write("cache.txt", head + "end\n"), parser),
                  "15: Error Line 15: An entry without its netlist line");
        drop_managers();
    }
    // Before a setup block, an entry has no manager.
    ZEB_CACHE_PARSER parser;
    EXPECT_EQ(read(write("cache.txt", "\n\nnetlist a\nend\n"), parser),
              "4: Error Line 4: An entry before the setup block");
}

// Broken copies of dumped files and include chains: each read ends in
// success or in an error naming the file and a line of it.
TEST_F(ZebCacheText, MutatedFilesEndInSuccessOrAnErrorWithFileAndLine)
{
    // The fixed seed gives the same random sequence on each run, so a failing mutant can be
    // reproduced.
    std::mt19937 random(20261214);
    int failures = 0;
    int cases = 0;
    for (const bool ibis_flow : {false, true}) {
        fill(manager(ibis_flow), ibis_flow);
        const std::string text = dump(ibis_flow ? "ibis" : "aiot");
        drop_managers();
        for (const auto& [name, mutant] : zeb_text_mutants(text, random)) {
            ++cases;
            const std::string path = write("mutant.txt", mutant);
            // One more than the newlines, because a fault found at the end of the text is reported
            // on the line after the last newline.
            const int lines = static_cast<int>(std::count(mutant.begin(), mutant.end(), '\n')) + 1;
            ZEB_CACHE_PARSER parser;
            if (read(path, parser).empty()) {
                drop_managers();
                continue;
            }
            ++failures;
            EXPECT_EQ(parser.get_error_file(), path) << name;
            EXPECT_GE(parser.get_error_line(), 1) << name;
            EXPECT_LE(parser.get_error_line(), lines) << name;
            drop_managers();
        }
    }
    // Guards the loop against proving nothing: if all mutants were read without error, its checks
    // would not run. At least one must also still succeed.
    EXPECT_GT(failures, cases / 4);
    EXPECT_LT(failures, cases);

    // Eleven files deep, and a ring of two.
    for (int i = 0; i < 11; ++i)
        write("d" + std::to_string(i), "include d" + std::to_string(i + 1) + "\n");
    // This file exists so that the refusal can only come from the depth: d10 is the tenth file
    // below d0, and its include of d11 would be the eleventh.
    write("d11", "\n");
    write("ring_a", "\ninclude ring_b\n");
    write("ring_b", "include ring_a\n");
    ZEB_CACHE_PARSER deep;
    EXPECT_EQ(read(folder() + "/d0", deep), "1: Error Line 1: include files nest deeper than 10 files at 'd11'");
    EXPECT_EQ(deep.get_error_file(), folder() + "/d10");
    ZEB_CACHE_PARSER ring;
    EXPECT_EQ(read(folder() + "/ring_a", ring), "1: Error Line 1: include file 'ring_a' is already being read");
}
