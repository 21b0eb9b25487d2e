#include "host/host_app.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

void add_test_commands(HOST_APP& app)
{
    app.add_command({"ok", "ok", "succeeds", [](const std::vector<std::string>&, std::ostream& out) {
                         out << "done\n";
                         return true;
                     },
                     "Example:\n  veltrim ok\n"});
    app.add_command({"broken", "broken", "hits an internal error",
                     [](const std::vector<std::string>&, std::ostream&) -> bool {
                         // The lambda has no return statement: report leaves by an exception,
                         // which HOST_APP::run turns into status 3.
                         MSG_INTERNAL_ERROR::report("m_design != NULL", "GANDE", "fitter/gande/gande_design", 77);
                     },
                     ""});
    app.add_command({"fails", "fails", "posts an error", [](const std::vector<std::string>&, std::ostream&) {
                         MSG_RECORD r;
                         r.severity = 'E';
                         r.id = 171000;
                         r.text = "Can't fit design in device";
                         msg_deliver(r);
                         // Returns true on purpose, so that status 1 can come only from the rise
                         // in the error count.
                         return true;
                     },
                     ""});
}

struct RUN {
    int status;
    std::string out;
    std::vector<MSG_RECORD> messages;
};

RUN run(std::vector<std::string> args)
{
    // Declared before the app runs so that it receives the messages; they are copied into the
    // result before it is destroyed.
    MSG_CAPTURE capture;
    HOST_APP app(add_test_commands);
    std::ostringstream out;
    int status = app.run(args, out);
    return {status, out.str(), capture.messages};
}

} // namespace

TEST(HostApp, ExitStatusesAndOutput)
{
    // An empty output fragment matches any output, and an empty message fragment skips the message
    // check.
    struct CASE {
        std::vector<std::string> args;
        int status;
        std::string out_fragment;
        std::string message_fragment;
    } cases[] = {
        {{"--version"}, 0, "veltrim 1.0.0", ""},
        {{"--help"}, 0, "Usage: veltrim", ""},
        {{}, 0, "Commands:", ""},
        {{"ok"}, 0, "done", ""},
        {{"ok", "--help"}, 0, "Usage: veltrim [--ini FILE] ok\n\nsucceeds\n\nExample:\n  veltrim ok\n", ""},
        {{"broken", "x", "-h"}, 0, "hits an internal error", ""},
        {{"--bogus"}, 1, "", "Unknown option --bogus"},
        {{"nosuch"}, 1, "", "Unknown command nosuch"},
        {{"--ini"}, 1, "", "Option --ini needs a file name"},
        {{"--ini", "/nonexistent/veltrim.ini", "ok"}, 1, "", "/nonexistent/veltrim.ini"},
        {{"fails"}, 1, "", "Can't fit design in device"},
        {{"broken"}, 3, "", "Internal Error: Sub-system: GANDE, File: fitter/gande/gande_design, Line: 77"},
    };
    for (const CASE& c : cases) {
        std::string label = c.args.empty() ? "(none)" : c.args[0];
        RUN r = run(c.args);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_NE(r.out.find(c.out_fragment), std::string::npos) << label << ": " << r.out;
        if (!c.message_fragment.empty()) {
            // Stops here if nothing was posted, since back() needs at least one message.
            ASSERT_FALSE(r.messages.empty()) << label;
            EXPECT_NE(msg_render(r.messages.back()).find(c.message_fragment), std::string::npos)
                << label << ": " << msg_render(r.messages.back());
        }
    }
}

TEST(HostApp, InternalErrorShowsTheFailedCondition)
{
    RUN r = run({"broken"});
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(msg_render(r.messages[0]),
              "Error: Internal Error: Sub-system: GANDE, File: fitter/gande/gande_design, Line: 77\n"
              "    Info: m_design != NULL\n");
}

// The libraries behind the commands read switches when they load, so the
// commands must be loaded only after --ini has named the file.
TEST(HostApp, CommandsLoadAfterTheIniFileIsRead)
{
    // mkdtemp replaces the XXXXXX in place, so dir holds the real folder name afterwards.
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_host_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string ini = dir + "/other.ini";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // app reads it.
    std::ofstream(ini) << "host_test_answer = 42\n";

    // Tells three outcomes apart: -1 if the callback never ran, 0 (the default asked for) if it
    // ran before the file was read, and 42 if it ran after.
    int seen_at_load = -1;
    HOST_APP app([&](HOST_APP& a) {
        seen_at_load = cfg_get_int_value("host_test_answer", 0);
        add_test_commands(a);
    });
    std::ostringstream out;
    EXPECT_EQ(app.run({"--ini", ini, "ok"}, out), 0);
    EXPECT_EQ(seen_at_load, 42);
    // Switches outlive the app object, so they are reset to keep this one out of later tests.
    cfg_reset_for_test();
    std::filesystem::remove_all(dir);
}
