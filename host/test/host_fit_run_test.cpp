#include "host/test/host_fit_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A design whose location assignments cannot all hold stops at the loading of
// the user constraints, after telling the user about every one of them.
TEST(HostFitRun, LocationAndRegionConflictsStopTheFitWithTheirMessages)
{
    HOST_FIT_RUN r = host_fit({host_example_design("regions")});
    EXPECT_EQ(r.status, 1) << r.out << r.messages;
    for (const char* text :
         {"Warning (171080): Node \"sum|lut\" has conflicting location assignments",
          "Warning (171081): Ignored location assignment LCCOMB_X6_Y6_N0 to node \"sum|grp|lut~sum\"",
          "Error (171018): Can't place node \"clash\" -- node has multiple location assignments on output ports",
          "Info (171019): Output port clash~sum assigned to location LCCOMB_X9_Y2_N0",
          "Warning (171008): Conflicting Constraints Found.",
          "Error (171006): The Fitter cannot add location assignment X6_Y4_N10 to node blk|strayed with existing "
          "location assignment X1_Y1 to X4_Y6 in region 0",
          "Error: The fitter stopped: stage \"load user constraints\" failed"})
        EXPECT_NE(r.messages.find(text), std::string::npos) << text << "\n" << r.messages;
    EXPECT_EQ(r.out.find("  early place: "), std::string::npos) << r.out;
}

// A timed fit reads each clock's period from the design: a bad one is an
// error naming the clock and the value, and the fit stops before it writes
// anything.
TEST(HostFitRun, ABadClockPeriodStopsTheTimedFit)
{
    std::string dir = (std::filesystem::temp_directory_path() / "veltrim_clock_period_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string ini = dir + "/veltrim.ini";
    std::ofstream(ini) << "holma_fit_timing=on\n";
    std::ifstream in(host_example_design("counter"));
    const std::string counter((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t list = counter.find("\"assignments\": [");
    ASSERT_NE(list, std::string::npos);

    struct CASE {
        const char* value;
        bool ok;
    } cases[] = {{"2.5", true}, {"0", false}, {"-1", false}, {"fast", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.value);
        std::string design = counter;
        design.insert(list + 16, std::string("{\"target\": \"clk\", \"variable\": \"MUV_CLOCK_PERIOD\", \"value\": \"") +
                                     c.value + "\"},");
        const std::string file = dir + "/counter.json";
        std::ofstream(file) << design;

        MSG_CAPTURE capture;
        HOST_APP app([](HOST_APP& a) { host_register_fit_command(a); });
        std::ostringstream out;
        const int status = app.run({"--ini", ini, "fit", file}, out);
        std::string messages;
        for (const MSG_RECORD& r : capture.messages) messages += msg_render(r);
        cfg_reset_for_test();
        if (c.ok) {
            EXPECT_EQ(status, 0) << out.str() << messages;
            EXPECT_NE(out.str().find("timing netlist write-out: ok"), std::string::npos) << out.str();
            continue;
        }
        EXPECT_EQ(status, 1) << out.str() << messages;
        const std::string error =
            std::string("Error (294101): Clock clk has the period \"") + c.value + "\"";
        EXPECT_NE(messages.find(error), std::string::npos) << messages;
        EXPECT_NE(out.str().find("late place: failed"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("write-out"), std::string::npos) << out.str();
    }
    std::filesystem::remove_all(dir);
}
