#include "host/host_app.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct RUN {
    int status;
    std::string out;
    std::string messages;
};

RUN fit(const std::vector<std::string>& args)
{
    MSG_CAPTURE capture;
    HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
    std::vector<std::string> argv{"fit"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out;
    int status = app.run(argv, out);
    std::string messages;
    for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
    return {status, out.str(), messages};
}

std::string design(const std::string& name)
{
    return std::string(VELTRIM_SOURCE_DIR) + "/platform/data/designs/" + name + ".json";
}

} // namespace

// Every example design runs through every stage and the fitter shuts down,
// run after run in one process.
TEST(HostFitRun, EveryStageRunsOnEachExampleDesign)
{
    const char* stages[] = {"initialise", "process design without device", "load user constraints", "early place",
                            "place", "late place", "global route", "route", "retime", "finalize",
                            "timing netlist write-out", "check and report", "shutdown"};
    for (const char* name : {"counter", "io_heavy", "partitioned", "counter"}) {
        RUN r = fit({design(name)});
        EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.messages;
        EXPECT_NE(r.out.find("Fitter stages:\n"), std::string::npos) << name;
        for (const char* stage : stages)
            EXPECT_NE(r.out.find(std::string("  ") + stage + ": "), std::string::npos) << name << ": " << stage;
        EXPECT_EQ(r.out.find(": failed"), std::string::npos) << name << "\n" << r.out;
        EXPECT_NE(r.messages.find("Info (171004): Fitter is performing a Standard Fit compilation"), std::string::npos)
            << r.messages;
        EXPECT_EQ(r.messages.find("Error"), std::string::npos) << r.messages;
    }
}
