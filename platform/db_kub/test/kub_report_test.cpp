/*
 * These tests pin down the report objects from three sides: the exact text a table renders to, how
 * folders find, create and merge their objects, and how locked access and file output behave. Each
 * test builds its own report or access objects, so the order of the tests doesn't matter within
 * this file. Within a test the steps do build on each other: tables are filled before they are
 * rendered or merged, and a report is locked before it is loaded.
 */
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"

#include "db_zal/zal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace {

std::string text_of(const KUB_OBJECT& o)
{
    std::ostringstream out;
    o.render(out);
    return out.str();
}

} // namespace

TEST(KubReport, TableRendersAsText)
{
    ZAL_NAMESPACE ns("top");
    KUB_TABLE_OBJECT* t = kub_create_table("Fitter Netlist Optimizations");
    // KUB_ROW_END only closes the argument list, so this header has three cells, not four.
    t->add_row(kub_create_row({KUB_NODE_COL, KUB_ACTION_COL, KUB_REASON_COL, KUB_ROW_END}));
    t->add_row({kub_create_table_element_from_iname(ns.create_instance_name_from_path("cnt|q[0]")),
                new KUB_TABLE_STRING_ELEMENT(KUB_DUPLICATED_ACTION),
                new KUB_TABLE_STRING_ELEMENT(KUB_TIMING_OPTIMIZATION_REASON)});
    t->set_footer("Note: 1 node duplicated.");
    KUB_REPORT report;
    KUB_FOLDER_OBJECT* fitter = report.open_section("Fitter");
    fitter->add_object_to_list(t);
    // Each column is as wide as its longest cell plus a space on either side. "Duplicated" has 10
    // characters, which gives 12 dashes, and "Timing Optimization" has 19, which gives 21. A
    // change to padding or border characters breaks this comparison.
    EXPECT_EQ(text_of(*t),
              "Fitter Netlist Optimizations\n"
              "+----------+------------+---------------------+\n"
              "| Node     | Action     | Reason              |\n"
              "+----------+------------+---------------------+\n"
              "| cnt|q[0] | Duplicated | Timing Optimization |\n"
              "+----------+------------+---------------------+\n"
              "Note: 1 node duplicated.\n");
    std::ostringstream whole;
    report.render(whole);
    EXPECT_NE(whole.str().find("== Compilation Report > Fitter =="), std::string::npos) << whole.str();

    // Short rows are padded; an empty table says so.
    KUB_TABLE_OBJECT ragged("Ragged");
    ragged.add_row(kub_create_row(std::vector<std::string>{"A", "B"}));
    // This row has one cell under a header of two, so the second column must come out as blanks
    // and not be dropped.
    ragged.add_row(kub_create_row(std::vector<std::string>{"x"}));
    EXPECT_NE(text_of(ragged).find("| x |   |"), std::string::npos) << text_of(ragged);
    EXPECT_EQ(text_of(KUB_TABLE_OBJECT("Nothing")), "Nothing\n(empty)\n");
}

TEST(KubReport, FoldersLookupsAndMerging)
{
    KUB_REPORT report;
    KUB_FOLDER_OBJECT* main = report.get_main_folder_r();
    EXPECT_EQ(report.get_current_folder(), main);
    // The last argument asks for the folder to be created when it is missing, as it is in this
    // fresh report.
    KUB_FOLDER_OBJECT* fitter = kub_get_folder_by_name(main, "Fitter", true);
    KUB_FOLDER_OBJECT* data = kub_get_folder_by_name(fitter, KUB_REC_ADVANCED_FITTER_DATA_FOLDER, true);
    EXPECT_EQ(main->find_object_by_path(std::string("Fitter|") + KUB_REC_ADVANCED_FITTER_DATA_FOLDER), data);
    EXPECT_EQ(main->find_object_by_path("Fitter|Missing"), nullptr);

    KUB_TABLE_OBJECT* warnings = kub_get_table_by_name(fitter, "I/O Assignment Warnings", true);
    warnings->add_row_to_top(kub_create_row({"Pin Name", "Reason", KUB_ROW_END}));
    warnings->add_row(kub_create_row({"led[0]", "No location", KUB_ROW_END}));
    EXPECT_EQ(kub_get_table_by_name(fitter, "I/O Assignment Warnings"), warnings);
    // The name is taken by a folder, so even a call that may create gets null and no table is put
    // beside it.
    EXPECT_EQ(kub_get_table_by_name(fitter, KUB_REC_ADVANCED_FITTER_DATA_FOLDER, true), nullptr); // a folder

    // A second table of the same name merges in without its header row.
    KUB_TABLE_OBJECT* more = kub_create_table("I/O Assignment Warnings");
    more->add_row(kub_create_row({"Pin Name", "Reason", KUB_ROW_END}));
    more->add_row(kub_create_row({"led[1]", "No I/O standard", KUB_ROW_END}));
    ASSERT_TRUE(kub_object_exists_in_folder(fitter, more->get_name()));
    // The two rows already there plus two merged rows, less the repeated header, make the three
    // rows expected below.
    EXPECT_TRUE(kub_merge_tables(fitter, more));
    // The merged rows are read after this delete, so they must not depend on the source table
    // staying alive.
    delete more;
    EXPECT_EQ(warnings->get_number_of_rows(), 3);
    EXPECT_EQ(warnings->get_row(2)->get_texts()[0], "led[1]");
    EXPECT_TRUE(warnings->remove_row(1));
    EXPECT_FALSE(warnings->remove_row(7));

    EXPECT_TRUE(fitter->remove_object_from_list("I/O Assignment Warnings"));
    EXPECT_FALSE(kub_object_exists_in_folder(fitter, "I/O Assignment Warnings"));
    EXPECT_FALSE(fitter->remove_object_from_list("I/O Assignment Warnings"));
}

TEST(KubReport, AccessWritesAndLinks)
{
    // Both objects ask for the same name and report type, so the second lock can succeed only once
    // the first is released.
    KUB_CONCURRENT_ACCESS first, second;
    EXPECT_FALSE(first.load()); // not locked
    ASSERT_TRUE(first.lock("counter", KUB_REPORT_TYPE_TIMING));
    EXPECT_FALSE(second.lock("counter", KUB_REPORT_TYPE_TIMING));
    ASSERT_TRUE(first.load());
    KUB_LINK_OBJECT* link = kub_get_link_rpt_obj_by_name(first.get_report()->get_main_folder_r(), "Timing Analyzer", true);
    kub_create_link_report(link, "counter", kub_report_type_to_string(KUB_REPORT_TYPE_TIMING));
    link->set_creator_module("WSTA");
    first.release();
    EXPECT_TRUE(second.lock("counter", KUB_REPORT_TYPE_TIMING));
    ASSERT_TRUE(second.load());
    // Comparing pointers, not names, requires the second access to see the very link object made
    // through the first one.
    EXPECT_EQ(kub_get_link_rpt_obj_by_name(second.get_report()->get_main_folder_r(), "Timing Analyzer", false), link);

    // The process id in the name keeps test processes that run at the same time out of each
    // other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("kub_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    KUB_REPORT report;
    report.set_output_directory(dir.string());
    report.open_section("Fitter")->add_object_to_list(kub_create_table("Summary"));
    ASSERT_TRUE(report.write_report("counter", KUB_REPORT_TYPE_FITTER));
    std::ifstream in(dir / "counter.fitter.rpt");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("Summary\n(empty)"), std::string::npos);
    // This subdirectory is not created, so the write must report failure through its return value.
    report.set_output_directory((dir / "missing").string());
    EXPECT_FALSE(report.write_report("counter", KUB_REPORT_TYPE_FITTER));
    std::filesystem::remove_all(dir);
}
