// Inputs a user can hand the program that once crashed it, hung it or made
// it use gigabytes: each must end as a user error that says what is wrong,
// quickly and in little memory.
#include "host_fit_fixture.h"

#include "host/host_app.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_part_manager.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>
#include "h/veltrim_source_dir.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces these sanitizers with predefined macros.
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang answers through __has_feature instead. The question stands in a nested #if because a
// preprocessor without __has_feature couldn't parse it as part of the outer condition.
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
// A compiler with neither the macros nor __has_feature counts as unsanitized, so the memory limit
// is checked there.
constexpr bool SANITIZED = false;
#endif

// A file that can't be opened gives an empty string, which replaced() then reports as a missing
// `from`.
std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes the first occurrence only. If there is none, the failure is recorded and the text
// returned as it was, so a case can't quietly run on an unedited design.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string repeated(const std::string& piece, size_t times)
{
    std::string text;
    // Space for the final size is set aside at once, as the results run to megabytes: the 5-byte
    // piece {"a": repeated 1000000 times is 5000000 bytes. Growing step by step would also raise
    // the memory peak the test measures.
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// A design of one netlist holding the given atoms (JSON text).
std::string small_design(const std::string& atoms)
{
    return "{\n  \"design\": \"x\",\n  \"top\": \"x\",\n  \"netlists\": [\n    {\"name\": \"x\", \"atoms\": [\n" + atoms +
           "\n    ]}\n  ]\n}\n";
}

// The largest resident size the process has reached so far, in kilobytes on Linux. It never goes
// down, so the difference between two calls shows only growth beyond the earlier peak, not the
// memory in use.
long peak_rss_kb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What a run leaves to check: its exit status and its messages rendered into one string. The
// ordinary output goes to the caller's stream.
struct HOST_HOSTILE_INPUT_RUN {
    int status;
    std::string messages;
};

// Runs the program inside the test process with the part and fit commands registered. The caller
// supplies the output stream, which lets a test pass one whose writes fail.
HOST_HOSTILE_INPUT_RUN host_hostile_input_run(const std::vector<std::string>& args, std::ostream& out)
{
    // Set up before the program object, so messages issued while commands are being registered are
    // captured too.
    MSG_CAPTURE capture;
    HOST_APP app([](HOST_APP& a) {
        host_register_part_commands(a);
        host_register_fit_command(a);
    });
    int status = app.run(args, out);
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    return {status, messages};
}

// A stream whose every write fails, as on a full disk.
class FULL_BUFFER : public std::streambuf {
protected:
    // The buffer has no space of its own, so the first character written already arrives here.
    // Returning end of file makes the stream set its bad state, which is how the program can
    // notice the failure.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

} // namespace

// Gives each test a folder of its own with an empty devices folder inside, and puts back the
// process-wide settings that a test may have changed.
class HostHostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. Ids are reused, so
        // anything left under this name is removed first.
        m_dir = fs::temp_directory_path() / ("host_hostile_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "devices");
    }
    void TearDown() override
    {
        // The description folder is set for the whole process, and a case below points it at a
        // damaged description. Restoring it here covers a test that ended early.
        DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
        cfg_reset_for_test();
        fs::remove_all(m_dir);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = (m_dir / name).string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path m_dir;
};

namespace {

TEST_F(HostHostileInput, EachEndsAsAUserErrorQuicklyAndInLittleMemory)
{
    const std::string regions = read_text(host_example_design("regions"));
    const std::string counter = host_example_design("counter");
    const std::string devices = (m_dir / "devices").string();

    // The inputs are made by functions, so the large texts exist one at a time, and a case can
    // also change settings before its run, as the device description case does. The /dev/zero case
    // needs a refusal up front, because that device never reaches an end of file.
    struct CASE {
        std::string label;
        std::function<std::vector<std::string>()> make; // writes the input, gives the arguments
        std::vector<std::string> fragments;              // all in the messages
    } cases[] = {
        {"design path is a folder", [&] { return std::vector<std::string>{"fit", m_dir.string()}; },
         {m_dir.string(), "is not a regular file"}},
        {"bus index beyond an int",
         [&] {
             return std::vector<std::string>{
                 "fit", write("bus.json", small_design("{\"name\": \"q[99999999999]\", \"type\": \"FF\"}"))};
         },
         {"bus.json, line 6", "bus index 99999999999 is out of range"}},
        {"number beyond an integer",
         [&] {
             // 1e19 is valid JSON but lies above the largest signed 64-bit integer, about 9.22e18,
             // so it must be refused before it is converted.
             return std::vector<std::string>{
                 "fit", write("mode.json", small_design("{\"name\": \"r\", \"type\": \"FF\", \"mode\": 1e19}"))};
         },
         {"mode.json, line 6", "\"mode\" must lie between"}},
        {"region origin beyond an int",
         [&] {
             return std::vector<std::string>{
                 "fit", write("origin.json", replaced(regions, "\"X1_Y1\"", "\"X99999999999_Y1\""))};
         },
         {"origin \"X99999999999_Y1\"", "the value 99999999999 is out of range"}},
        {"region origin of 60 KB",
         [&] {
             // "X1_Y" and 60000 digits make 60004 bytes, below the 65536-byte limit on a text. The
             // origin therefore gets past the reader, and the number itself has to be refused.
             return std::vector<std::string>{
                 "fit", write("long_origin.json", replaced(regions, "\"X1_Y1\"", "\"X1_Y" + repeated("1", 60000) + "\""))};
         },
         {"is not a grid point", "is out of range"}},
        {"location of 60 KB",
         [&] {
             // 12 bytes and 20000 pieces of 3 make 60012, still within the text limit, so this one
             // is refused as a location. The 1 MB case further down uses 400000 pieces, 1200012
             // bytes, and is stopped by the limit itself.
             return std::vector<std::string>{
                 "fit", write("long_location.json",
                              replaced(regions, "\"FF_X6_Y2_N10\"", "\"FF_X6_Y2_N10" + repeated("_X1", 20000) + "\""))};
         },
         {"FF_X6_Y2_N10_X1_X1"}},
        {"atom name of 1 MB",
         [&] {
             // 1 << 20 is 1048576 bytes. The expected message quotes the first 64 characters and
             // then dots.
             return std::vector<std::string>{
                 "fit", write("long_name.json", small_design("{\"name\": \"" + repeated("n", 1 << 20) + "\", \"type\": \"FF\"}")),
                 "--part", "KVS10"};
         },
         {"long_name.json, line 6: name or text \"" + repeated("n", 64) + "...\" is too long (more than 65536 bytes)"}},
        {"location of 1 MB",
         [&] {
             return std::vector<std::string>{
                 "fit", write("huge_location.json",
                              replaced(regions, "\"FF_X6_Y2_N10\"", "\"FF_X6_Y2_N10" + repeated("_X1", 400000) + "\""))};
         },
         {"huge_location.json, line ", "name or text \"FF_X6_Y2_N10_X1", "is too long (more than 65536 bytes)"}},
        {"a million nested objects",
         [&] {
             return std::vector<std::string>{"fit", write("objects.json", "{\"design\":\n" + repeated("{\"a\":", 1000000))};
         },
         {"objects.json, line 2", "nest deeper than 256 levels"}},
        {"a hundred thousand nested arrays",
         [&] {
             return std::vector<std::string>{
                 "fit", write("arrays.json", "{\"netlists\": [{\"name\": \"x\", \"atoms\": [\n" + repeated("[", 100000))};
         },
         {"arrays.json, line 2", "nest deeper than 256 levels"}},
        {"deeply nested device description",
         [&] {
             // Each piece opens an object and an array, so 20000 pieces nest 40000 levels deep.
             // The missing closing brackets don't matter, because the depth is refused first.
             std::ofstream(m_dir / "devices" / "KVS10.json") << "{\"part\":\n" << repeated("{\"a\":[", 20000);
             // From here on descriptions are read from the test's folder, which holds just the
             // damaged one. The loop restores the normal folder after the case.
             DEV_PART_MANAGER::set_description_dir(devices);
             return std::vector<std::string>{"parts"};
         },
         {"KVS10.json, line 2", "nest deeper than 256 levels"}},
        {"part name with format characters",
         [&] { return std::vector<std::string>{"fit", counter, "--part", "%n%%%s%1!s!"}; },
         {"Unknown part %n%%%s%1!s!; the known parts are"}},
        {"ini path is a device", [&] { return std::vector<std::string>{"--ini", "/dev/zero", "parts"}; },
         {"Can't read the configuration file /dev/zero"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.label);
        // The input is built before the first memory reading, so the cost of making a text of
        // several megabytes isn't charged to the run.
        std::vector<std::string> args = c.make();
        const long rss_before = peak_rss_kb();
        std::ostringstream out;
        HOST_HOSTILE_INPUT_RUN r = host_hostile_input_run(args, out);
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages;
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(r.messages.find(fragment), std::string::npos) << fragment << "\n" << r.messages.substr(0, 2000);
        // Sanitizers keep freed memory. (A run that hangs meets the test's
        // timeout; no clock is read here, as a loaded machine would fail it.)
        if (!SANITIZED) {
            // The limit is 100 MB, as the readings are in kilobytes. The largest input is about 5
            // MB, so normal reading stays well below it.
            EXPECT_LT(peak_rss_kb() - rss_before, 100L * 1024);
        }
        // Done after every case, since one of them redirects the folder and the cases after it
        // need the real part descriptions.
        DEV_PART_MANAGER::set_description_dir(veltrim_source_dir() + "/platform/data/devices");
    }
}

// A refused name of 1 MB is quoted by its start only, wherever it stands.
TEST_F(HostHostileInput, AHugeNameIsNotEchoed)
{
    const std::string huge = repeated("n", 1 << 20);
    // The same long text once as an atom's name and once as a location, so the cut is checked at
    // two places in a design.
    const std::string designs[] = {
        small_design("{\"name\": \"" + huge + "\", \"type\": \"FF\"}"),
        replaced(read_text(host_example_design("regions")), "\"FF_X6_Y2_N10\"", "\"" + huge + "\""),
    };
    for (const std::string& design : designs) {
        std::ostringstream out;
        HOST_HOSTILE_INPUT_RUN r = host_hostile_input_run({"fit", write("huge.json", design), "--part", "KVS10"}, out);
        EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR);
        EXPECT_NE(r.messages.find("huge.json, line "), std::string::npos) << r.messages.substr(0, 500);
        // Messages and output are counted together, so the name can't slip through on either of
        // them. The failure text is cut as well, to avoid printing a megabyte.
        EXPECT_LT(r.messages.size() + out.str().size(), 1000u) << r.messages.substr(0, 500);
    }
}

TEST_F(HostHostileInput, OutputThatCannotBeWrittenFailsTheRun)
{
    FULL_BUFFER full;
    // Any character the command writes puts this stream into its bad state.
    std::ostream out(&full);
    HOST_HOSTILE_INPUT_RUN r = host_hostile_input_run({"parts"}, out);
    EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR);
    EXPECT_NE(r.messages.find("Can't write the output"), std::string::npos) << r.messages;
}

TEST_F(HostHostileInput, AnyExceptionBecomesAMessageAndAStatus)
{
    // Running out of memory counts as a user error, while the other exceptions are internal
    // errors. The last case throws an int, which has no what() text, so the message must do
    // without one.
    struct CASE {
        std::function<void()> thrower;
        int status;
        std::vector<std::string> fragments;
    } cases[] = {
        {[] { throw std::out_of_range("stoi"); }, HOST_EXIT_INTERNAL_ERROR,
         {"Internal Error: Sub-system: HOST, unexpected exception std::out_of_range", "stoi"}},
        {[] { throw std::bad_alloc(); }, HOST_EXIT_USER_ERROR, {"Error: out of memory"}},
        {[] { throw 42; }, HOST_EXIT_INTERNAL_ERROR, {"unexpected exception an exception of unknown type"}},
    };
    for (const CASE& c : cases) {
        MSG_CAPTURE capture;
        // Registers a single command that does nothing but throw, so the exception has to pass
        // through the program's own handling in run().
        HOST_APP app([&](HOST_APP& a) {
            a.add_command({"throw", "throw", "throws", [&](const std::vector<std::string>&, std::ostream&) -> bool {
                               c.thrower();
                               // Not reached, as each thrower throws; it satisfies the declared
                               // return type.
                               return true;
                           },
                           ""});
        });
        std::ostringstream out;
        EXPECT_EQ(app.run({"throw"}, out), c.status);
        // Stops the test if nothing was captured, because back() on an empty list is undefined.
        ASSERT_FALSE(capture.messages.empty());
        std::string shown = msg_render(capture.messages.back());
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(shown.find(fragment), std::string::npos) << fragment << "\n" << shown;
    }
}

} // namespace
