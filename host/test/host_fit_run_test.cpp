#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>

#include <sstream>


// Every example design runs through every stage and the fitter shuts down,
// run after run in one process.
TEST(HostFitRun, EveryStageRunsOnEachExampleDesign)
{
    const char* stages[] = {"initialise", "process design without device", "load user constraints", "early place",
                            "place", "late place", "global route", "route", "retime", "finalize",
                            "timing netlist write-out", "check and report", "shutdown"};
    for (const char* name : {"counter", "io_heavy", "partitioned", "counter"}) {
        HOST_FIT_RUN r = host_fit({host_example_design(name)});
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
