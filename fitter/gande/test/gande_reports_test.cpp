#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_ignored_assignments_report.h"
#include "fitter/gande/gande_zrg_conflict_report.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"
#include "fitter/gande/gande_config.h"
#include "kfm_tst/tst_regtest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct REPORT_HUB {
    explicit REPORT_HUB(const std::vector<std::string>& switches_off = {}) : fixture(make_setup(switches_off)) {}
    static HUB_SETUP make_setup(const std::vector<std::string>& switches_off)
    {
        HUB_SETUP setup;
        setup.design = "regions";
        for (const std::string& key : switches_off) setup.switch_off(key);
        return setup;
    }
    HUB_FIXTURE fixture;
    bool reloaded = (GANDE_CONFIG::reload_for_test(), true);
    std::unique_ptr<GANDE_ENV> env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    std::size_t before = fixture.capture.messages.size();

    std::vector<int> posted_ids() const { return fixture.message_ids(before); }
    KUB_FOLDER_OBJECT* folder() const { return fixture.cmp->get_report()->get_current_folder(); }
    // Every row of a table of the folder, header first; none without the table.
    std::vector<std::vector<std::string>> rows(const std::string& table_name) const
    {
        std::vector<std::vector<std::string>> out;
        const KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder(), table_name, false);
        for (int i = 0; table != nullptr && i < table->get_number_of_rows(); ++i)
            out.push_back(table->get_row(i)->get_texts());
        return out;
    }
    ZAL_INSTANCE_NAME* name(const std::string& path) const
    {
        return fixture.cmp->get_cap_inst()->get_instance_name(path);
    }
};

TEST(GandeZrgConflictReport, RowsAreGroupedByNodeAndMergedIntoOneTablePerFolder)
{
    REPORT_HUB hub;
    const std::string table = hub.folder()->get_name() + " " + KUB_ZRG_CONFLICT;
    ZAL_INSTANCE_NAME* a = hub.name("blk|kept");
    ZAL_INSTANCE_NAME* b = hub.name("blk|free");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    GANDE_ZRG_CONFLICT_REPORT report;
    // Nothing held: no table, no message.
    report.flush();
    EXPECT_TRUE(hub.rows(table).empty());
    EXPECT_TRUE(hub.posted_ids().empty());

    const GANDE_ZRG_CONFLICT_ENTRY first(a, "X1_Y1 to X4_Y6 in region 0", "X6_Y5_N10", "User Location");
    const GANDE_ZRG_CONFLICT_ENTRY second(b, "", "X7_Y1_N10", "");
    const GANDE_ZRG_CONFLICT_ENTRY third(a, "region 1", "X2_Y2_N10", "User Location");
    report.add_conflict(first);
    report.add_conflict(second);
    report.add_conflict(third);
    report.add_conflict(first); // the same entry again is kept once
    report.flush();
    std::vector<std::vector<std::string>> expected = {
        {"Node Name", "Region", "Location", "Location Source"},
    };
    // One node's rows stay together, in the order recorded.
    const std::vector<std::string> row_a1 = {"blk|kept", "X1_Y1 to X4_Y6 in region 0", "X6_Y5_N10", "User Location"};
    const std::vector<std::string> row_a2 = {"blk|kept", "region 1", "X2_Y2_N10", "User Location"};
    const std::vector<std::string> row_b = {"blk|free", "", "X7_Y1_N10", ""};
    std::vector<std::vector<std::string>> data = std::less<const void*>()(a, b)
                                                     ? std::vector<std::vector<std::string>>{row_a1, row_a2, row_b}
                                                     : std::vector<std::vector<std::string>>{row_b, row_a1, row_a2};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(hub.rows(table), expected);
    EXPECT_EQ(hub.posted_ids(), std::vector<int>{171008});

    // A later flush into the same folder adds its row without a warning.
    report.add_conflict(GANDE_ZRG_CONFLICT_ENTRY(b, "region 0", "X9_Y1_N10", "User Location"));
    report.flush();
    EXPECT_EQ(hub.rows(table).size(), expected.size() + 1);
    EXPECT_EQ(hub.posted_ids(), std::vector<int>{171008});

    EXPECT_EQ(internal_error_of([] { GANDE_ZRG_CONFLICT_ENTRY(nullptr, "", "", ""); }), "node_name != NULL");
}

TEST(GandeZrgConflictReport, RegressionTestsCountTheRowsThatAskedForIt)
{
    REPORT_HUB hub;
    tst_reset_for_test();
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "ZRG_CONFLICT_REPORT_NEW", "ON");
    tst_set_value("General Section", "ZRG_CONFLICT_REPORT_ROWS", "on");
    GANDE_ZRG_CONFLICT_REPORT report;
    for (int i = 0; i < 2; ++i) {
        report.add_conflict(GANDE_ZRG_CONFLICT_ENTRY(hub.name("blk|kept"), "region 0", "X6_Y5_N10", "User Location"));
        report.flush();
    }
    std::string value;
    ASSERT_TRUE(tst_get_value("General Section", "ZRG_CONFLICT_REPORT_NEW", value));
    EXPECT_EQ(value, "1");
    // Not set to "ON" exactly: left alone.
    ASSERT_TRUE(tst_get_value("General Section", "ZRG_CONFLICT_REPORT_ROWS", value));
    EXPECT_EQ(value, "on");
    EXPECT_EQ(hub.posted_ids(), (std::vector<int>{171009, 171008, 171009}));
    EXPECT_EQ(hub.fixture.capture.messages[hub.before].text,
              "ZRG report row added for node name = blk|kept, ZRG constraint = region 0, Location = X6_Y5_N10, "
              "Source = User Location.");
    tst_reset_for_test();
}

TEST(GandeIgnoredAssignmentsReport, UnvisitedAssignmentsAreReportedOnce)
{
    REPORT_HUB hub;
    GANDE_DESIGN* design = hub.env->get_design();
    design->load_user_constraints();
    hub.before = hub.fixture.capture.messages.size();
    ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
    auto assign = [ns](int variable, const std::string& value, const std::string& target) {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        info.target_text = target;
        return ns->create_assignment(info);
    };
    ZAL_ASSIGNMENT* standard = assign(839, "1.8 V", "clk");
    ns->post_process_wildcard(true);

    const std::vector<std::string> header = {"Name",        "Ignored Entity", "Ignored From",
                                             "Ignored To",  "Ignored Value",  "Ignored Source"};
    // After a failed fit the netlist's own options count as honoured.
    design->get_ignored_assignments_report()->flush(false);
    EXPECT_TRUE(hub.rows(KUB_IGNORED_ASSIGNMENTS_TABLE).empty());
    EXPECT_TRUE(hub.posted_ids().empty());

    // After a successful fit only what was consulted counts; the location
    // assignments were, the I/O standard was not.
    standard->set_visited(false);
    design->get_ignored_assignments_report()->add_ignored_assignment(standard, nullptr, nullptr);
    design->get_ignored_assignments_report()->flush(true);
    EXPECT_EQ(hub.rows(KUB_IGNORED_ASSIGNMENTS_TABLE),
              (std::vector<std::vector<std::string>>{
                  header, {"I/O Standard", "", "", "clk", "1.8 V", KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB}}));
    EXPECT_EQ(hub.posted_ids(), std::vector<int>{171167});
    // The conflict tables are not published.
    EXPECT_TRUE(hub.rows(KUB_IGNORED_ASSIGNMENTS_CONFLICTS_TABLE).empty());

    // A later flush replaces the table with what it finds then.
    ZAL_ASSIGNMENT* weak = assign(967, "ON", "clk");
    ns->post_process_wildcard(true);
    weak->set_flag(ZAL_ASSIGNMENT::FLAG_DEFAULT);
    design->get_ignored_assignments_report()->flush(true);
    EXPECT_EQ(hub.rows(KUB_IGNORED_ASSIGNMENTS_TABLE),
              (std::vector<std::vector<std::string>>{
                  header,
                  {"I/O Standard", "", "", "clk", "1.8 V", KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB},
                  {"Weak Pull-Up Resistor", "", "", "clk", "ON", KUB_IGNORED_ASSIGNMENTS_SOURCE_DEFAULT}}));
    EXPECT_EQ(hub.posted_ids(), (std::vector<int>{171167, 171167}));
    EXPECT_EQ(internal_error_of([&] {
                  design->get_ignored_assignments_report()->add_ignored_assignment(
                      static_cast<ZAL_OPTION*>(nullptr), nullptr, nullptr);
              }),
              "ignored_option != 0");
}

// Assignments of source components: one from an IP file whose variable does
// not apply to the compile's family, and one the compiler generated on a
// name derived from another that only its twin's name is in the netlist,
// are left out while their switches are on. The entity column names the
// design unit whose section holds the assignment; the source column shows
// the source argument, even an empty one, and "compiler or HDL" for what the
// compiler generated.
TEST(GandeIgnoredAssignmentsReport, SourceComponentsLeaveOutIpFamilyMismatchesAndPossibleDuplicates)
{
    const std::vector<std::string> both = {
        "gande_ignored_assignments_report_skip_assignments_not_in_family_for_ip_files",
        "gande_ignored_assignments_report_skip_possible_duplicated_assignments"};
    using ROWS = std::vector<std::vector<std::string>>;
    const std::vector<std::string> ip_mismatch = {"PLL Compensated Output", "core", "", "clk", "ON",
                                                  KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB};
    const std::vector<std::string> ip_location = {"Location", "core", "", "clk", "PIN_A1", ""};
    const std::vector<std::string> twin = {"Keep Counter", "", "", "clk", "ON",
                                           KUB_IGNORED_ASSIGNMENTS_SOURCE_COMPILER_OR_HDL};
    const std::vector<std::string> duplicate = {"Keep Counter", "", "", "clk|_dup", "ON",
                                                KUB_IGNORED_ASSIGNMENTS_SOURCE_COMPILER_OR_HDL};
    const struct {
        bool switches_on;
        ROWS expected;
    } cases[] = {
        {true, {ip_location, twin}},
        {false, {ip_mismatch, ip_location, twin, duplicate}},
    };
    for (const auto& c : cases) {
        REPORT_HUB hub(c.switches_on ? std::vector<std::string>{} : both);
        // A family that the PLL variable does not list; the location
        // variable applies to every family.
        CMP_FACADE* cmp = hub.fixture.cmp;
        hub.env.reset();
        cmp->set_device(cmp->get_family(), static_cast<DEV_FAMILY_ENUM>(34), cmp->get_part(), cmp->get_part_name(),
                        cmp->get_device_enum());
        hub.env = std::make_unique<GANDE_ENV>(cmp, 0, nullptr);
        ZAL_NAMESPACE* ns = cmp->get_cap_inst();

        ZAL_SOURCE_COMPONENT* ip = ns->get_source_components()->create("ip_core", 0);
        ZAL_SOURCE_FILE* file = ns->add_source_file("ip/core.v");
        file->set_flag(12);
        ip->add_entity("core", file);
        ZAL_SECTION* in_entity = ip->create_subsection(0, "core")->create_subsection(WOB_SECTION_TYPE_CHIP);
        auto create = [](ZAL_SECTION* section, int variable, const std::string& value, const std::string& target,
                         unsigned flags) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
            info.target_text = target;
            info.flags = flags;
            return section->create_assignment(info);
        };
        create(in_entity, 625, "ON", "clk", 0);
        ZAL_CREATE_ASGN_INFO location(WOB_SECTION_TYPE_CHIP, 189, "PIN_A1");
        location.target_text = "clk";
        location.arguments.add_argument(WOB_ARGUMENT_TYPE_TARGET, "");
        in_entity->create_assignment(location);

        // Two equal generated assignments: one on clk, one on a name the
        // compiler derived from clk that the netlist does not have.
        ZAL_SECTION* generated =
            ns->get_source_components()->create("generated", 0)->create_subsection(WOB_SECTION_TYPE_CHIP);
        ZAL_INSTANCE_NAME* clk = hub.name("clk");
        ASSERT_NE(clk, nullptr);
        ZAL_INSTANCE_NAME* derived = clk->create_synthesized_name("_dup");
        ASSERT_EQ(derived->get_derived_from(), clk);
        const unsigned compiler_made = 1u << ZAL_ASSIGNMENT::FLAG_GENERATED;
        create(generated, 626, "ON", "clk", compiler_made)->create_option(clk, generated);
        create(generated, 626, "ON", "clk|_dup", compiler_made)->create_option(derived, generated);

        hub.env->get_design()->get_ignored_assignments_report()->flush(true);
        ROWS rows = hub.rows(KUB_IGNORED_ASSIGNMENTS_TABLE);
        ASSERT_FALSE(rows.empty()) << "switches on " << c.switches_on;
        rows.erase(rows.begin());
        // The design's own location assignments, not consulted here, stay
        // out of the comparison.
        std::erase_if(rows, [](const std::vector<std::string>& row) { return row[3] != "clk" && row[3] != "clk|_dup"; });
        ROWS expected = c.expected;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected) << "switches on " << c.switches_on;
    }
}

} // namespace
