/*
 * Checks the text and CSV reports that the RE and BCM annotation profilers write, by reading the
 * files back and comparing columns. The RE tests feed finished records with fixed times and
 * delays, so whole cells can be compared. The BCM test runs real begin and end pairs whose times
 * vary, so it compares rows only up to the atom count. Configuration switches are set before an RE
 * profiler is constructed, and reports are opened by relative name from the current directory.
 */
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "vrl/dax/dax_re_annotation_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/test/dax_re_test_support.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened and an empty file both give an empty string, so a caller that cares
// about the difference has to test for the file separately.
std::string dax_apr_test_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Times are in nanoseconds and delays in seconds: 2000 ticks are reported as 2 us and 10e-12 as 10
// ps. Slope, parallel loads and DC iterations are the same in each record, which gives the
// histogram test a column without spread.
DAX_RE_ANNOTATION_PROFILER_STATS dax_apr_test_record(std::uint16_t elem, std::uint16_t parent, int gid,
                                                     std::int64_t ticks, float delay, int fanout)
{
    DAX_RE_ANNOTATION_PROFILER_STATS r;
    r.m_elem = elem;
    r.m_parent_elem = parent;
    r.m_gid = gid;
    r.m_time = ticks;
    r.m_max_delay = delay;
    r.m_input_slope = 0.002f;
    r.m_fanout = fanout;
    r.m_num_para_loads = 1;
    r.m_vune_stats.m_num_dc_iterations = 2;
    return r;
}

// Three records of kind 282 under two parents and one of another kind; the
// profiler is made with the given switches on.
struct DAX_APR_TEST_SETUP {
    // The members below are built before this body runs, so the device of the fixture exists when
    // its die data is asked for. The switches must be set before the profiler is made.
    explicit DAX_APR_TEST_SETUP(bool csv, bool histograms)
    {
        cfg_set_value("dax_re_annotation_profiler", "on");
        cfg_set_value("dax_re_annotation_profiler_csv", csv ? "on" : "off");
        cfg_set_value("dax_re_annotation_profiler_histograms", histograms ? "on" : "off");
        profiler = std::make_unique<DAX_RE_ANNOTATION_PROFILER>();
        MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
        if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
    }
    // The times add up to 8000 ticks over four calls, and each record has its own gid so that the
    // report can be checked for which one set a maximum.
    void fill()
    {
        profiler->add_finished_record(dax_apr_test_record(282, 7, 11, 2000, 10e-12f, 1));
        profiler->add_finished_record(dax_apr_test_record(282, 7, 12, 4000, 30e-12f, 3));
        profiler->add_finished_record(dax_apr_test_record(282, 9, 13, 1000, 5e-12f, 2));
        profiler->add_finished_record(dax_apr_test_record(0, 7, 14, 1000, 5e-12f, 2));
    }
    // Members are destroyed in reverse order, so the profiler goes first, then the folder, and the
    // device fixture last.
    DAX_FIXTURE f{"KVS10"};
    DAX_RE_TEST_FOLDER folder;
    std::unique_ptr<DAX_RE_ANNOTATION_PROFILER> profiler;
};

} // namespace

TEST(DaxAnnotationProfilers, ReTextReportRowsAndTotal)
{
    DAX_APR_TEST_SETUP s(false, false);
    s.fill();
    s.profiler->write_report("slow");
    const std::string text = dax_apr_test_read("re_annotation_slow.txt");
    std::istringstream lines(text);
    std::string header, units, row1, row2, row3, total, extra;
    std::getline(lines, header);
    std::getline(lines, units);
    std::getline(lines, row1);
    std::getline(lines, row2);
    std::getline(lines, row3);
    std::getline(lines, total);
    // Exactly six lines are expected: two of headings, three rows and the total.
    EXPECT_FALSE(std::getline(lines, extra));

    // One statistics column is 51 characters wide: two brackets, 20 blanks on each side and the 9
    // characters of the title. Nine of them follow 52 characters of fixed columns, so the header
    // has 52 + 9 * 51 = 511.
    const std::string centred_time = "[" + std::string(20, ' ') + "Time (us)" + std::string(20, ' ') + "]";
    EXPECT_EQ(header.substr(0, 52), "                 Element Type      Calls Total Time ");
    EXPECT_EQ(header.substr(52, 51), centred_time);
    EXPECT_EQ(header.size(), 52u + 9u * 51u);
    EXPECT_EQ(units.substr(41, 62), "      (ms) [       Min      Average          Max   GID of Max]");
    // Kind 282 keeps its parent: two rows, in order of first appearance;
    // the other kind drops the parent.
    EXPECT_NE(row1.find(" (") , std::string::npos);
    EXPECT_NE(row2.find(" ("), std::string::npos);
    EXPECT_EQ(row3.substr(0, 40), "                      INVALID          1");
    EXPECT_EQ(row1.substr(29, 12), "          2 ");
    // Time: min 2, average 3.0, max 4 us, the maximum set by gid 12.
    EXPECT_EQ(row1.substr(52, 51), "[         2 |        3.0 |          4 |         12]");
    // Max delay column (6th): 10, 20.0, 30 ps.
    EXPECT_EQ(row1.substr(52 + 5 * 51, 51), "[        10 |       20.0 |         30 |         12]");
    // The 8000 ticks are 0.008 ms, which prints as 0.0 at one decimal; the average is 8 us / 4
    // calls = 2.0 us.
    EXPECT_EQ(total, "                        TOTAL          4        0.0 (Average 2.0us)");
}

TEST(DaxAnnotationProfilers, ReCsvReportWithHistograms)
{
    DAX_APR_TEST_SETUP s(true, true);
    // The three times are 1, 51 and 26 us, out of order on purpose of the maximum: it belongs to
    // gid 2, not to the last record. Their sum of 78 us appears as 0.078000 ms and their average
    // as 26.
    s.profiler->add_finished_record(dax_apr_test_record(0, 0, 1, 1000, 5e-12f, 4));
    s.profiler->add_finished_record(dax_apr_test_record(0, 0, 2, 51000, 5e-12f, 4));
    s.profiler->add_finished_record(dax_apr_test_record(0, 0, 3, 26000, 5e-12f, 4));
    s.profiler->write_report("fast");
    const std::string text = dax_apr_test_read("re_annotation_fast.csv");
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Element Type,Calls,Total Time,,Time (us),,,,DC iters,,", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind(",,(ms),Min,Average,Max,GID of Max,Min,", 0), 0u) << line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("INVALID,3,0.078000,1,26,51,2,", 0), 0u) << line;
    // Time: width ceil(50/50) = 1 us; 1 in bin 0, 26 in bin 25, the maximum in bin 49.
    std::getline(lines, line);
    EXPECT_EQ(line, "Histogram for INVALID : Time (us)");
    std::vector<std::string> bins;
    while (std::getline(lines, line) && line.rfind("Histogram", 0) != 0) bins.push_back(line);
    ASSERT_EQ(bins.size(), 50u);
    EXPECT_EQ(bins[0], "1,2,1");
    EXPECT_EQ(bins[25], "26,27,1");
    // The maximum of 51 lies 50 widths above the minimum, one past the last bin, and is counted in
    // bin 49.
    EXPECT_EQ(bins[49], "50,51,1");
    // All-equal column: width 1, everything in bin 0, one line.
    EXPECT_EQ(line, "Histogram for INVALID : DC iters");
    std::getline(lines, line);
    EXPECT_EQ(line, "2,3,3");
    std::getline(lines, line);
    EXPECT_EQ(line, "Histogram for INVALID : Tran iters");
}

TEST(DaxAnnotationProfilers, ReProfilerEdges)
{
    {
        DAX_APR_TEST_SETUP s(false, false);
        s.profiler->write_report("empty");
        // The file must exist even when there is nothing to report; the empty text alone would not
        // prove that.
        EXPECT_TRUE(std::ifstream("re_annotation_empty.txt").good());
        EXPECT_EQ(dax_apr_test_read("re_annotation_empty.txt"), "");
        s.profiler->begin_re(DEV_ELEMENT_LAB, DEV_ELEMENT_INVALID, 5);
        // Only one record can be open at a time. The refused begin leaves the first one open, so
        // the end_re that follows closes it and one finished record remains.
        EXPECT_THROW(s.profiler->begin_re(DEV_ELEMENT_LAB, DEV_ELEMENT_INVALID, 6), MSG_INTERNAL_ERROR_EXCEPTION);
        s.profiler->end_re();
        EXPECT_EQ(s.profiler->get_finished_records().size(), 1u);
    }
    DAX_FIXTURE f{"KVS10"};
    cfg_set_value("dax_re_annotation_profiler", "off");
    DAX_RE_ANNOTATION_PROFILER off;
    DAX_RE_ANNOTATION_PROFILER_STATS& r = off.begin_re(DEV_ELEMENT_LAB, DEV_ELEMENT_INVALID, 5);
    EXPECT_EQ(r.m_elem, DEV_ELEMENT_INVALID) << "a disabled profiler leaves the record alone";
    EXPECT_THROW(off.write_report("x"), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(DaxAnnotationProfilers, BcmReportRowsAndTotals)
{
    DAX_FIXTURE f{"KVS10"};
    DAX_RE_TEST_FOLDER folder;
    {
        DAX_BCM_ANNOTATION_PROFILER empty(true);
        // The corner count appears in the label of the total row, which is written even without
        // any netlist.
        empty.write_report(2);
        EXPECT_EQ(dax_apr_test_read("dax_bcm_annotation_profile.csv"),
                  "netlist type,calls,atom count,total time (us),average time (us),max time (us),max uid,min time "
                  "(us),min uid\ntotal (corners:2),0,0,0,0\n");
    }
    DAX_BCM_ANNOTATION_PROFILER p(true);
    // The uid is given at the end of a netlist, the type and atom count at its start. Calls of one
    // type share a row: lab has 10 + 6 = 16 atoms in 2 calls, and the total is 3 calls with 19
    // atoms.
    p.begin_netlist("lab", 10);
    p.end_netlist("u1");
    p.begin_netlist("io", 3);
    p.end_netlist("u2");
    p.begin_netlist("lab", 6);
    p.end_netlist("u3");
    ASSERT_EQ(p.get_finished_records().size(), 3u);
    p.write_report(1);
    std::istringstream lines(dax_apr_test_read("dax_bcm_annotation_profile.csv"));
    std::string header, lab, io, total;
    std::getline(lines, header);
    std::getline(lines, lab);
    std::getline(lines, io);
    std::getline(lines, total);
    EXPECT_EQ(lab.rfind("lab,2,16,", 0), 0u) << lab;
    EXPECT_EQ(io.rfind("io,1,3,", 0), 0u) << io;
    EXPECT_EQ(total.rfind("total (corners:1),3,19,", 0), 0u) << total;
    EXPECT_THROW(DAX_BCM_ANNOTATION_PROFILER(false).write_report(1), MSG_INTERNAL_ERROR_EXCEPTION);
}
