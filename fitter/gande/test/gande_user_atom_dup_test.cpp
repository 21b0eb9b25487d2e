// Manual logic duplication by "DUPLICATE_ATOM" assignments, on the design's
// own editing routines and on the atom-modification utility.
#include "fitter/gande/gande_user_atom_dup.h"
#include "fitter/gande/test/gande_lut_ram_fixture.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_ignored_assignments_report.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* USE_AMU = "gande_use_atom_mod_utility_for_user_duplication";

// The two ways of duplicating: the design's routines (the switch off) or the
// atom-modification utility (on).
HUB_SETUP setup_for(bool utility_path)
{
    HUB_SETUP setup = lutram_setup();
    setup.switches_on.clear();
    if (utility_path) setup.switch_on(USE_AMU);
    return setup;
}

struct DUP_HUB : LUTRAM_HUB {
    DUP_HUB(bool utility_path, HUB_SETUP setup) : LUTRAM_HUB(setup)
    {
        if (!utility_path) cfg_set_off(USE_AMU);
        before = fixture.capture.messages.size();
    }
    explicit DUP_HUB(bool utility_path) : DUP_HUB(utility_path, setup_for(utility_path)) {}

    // A "DUPLICATE_ATOM" assignment from FROM to TO named VALUE.
    ZAL_ASSIGNMENT* assign(const std::string& from, const std::string& to, const std::string& value)
    {
        ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, GANDE_USER_ATOM_DUP::DUPLICATE_ATOM_VARIABLE, value);
        info.from_text = from;
        info.target_text = to;
        ZAL_ASSIGNMENT* a = ns->create_assignment(info);
        ns->post_process_wildcard(false);
        return a;
    }
    ZAL_ASSIGNMENT* design_assignment(const std::string& to) const
    {
        for (ZAL_ASSIGNMENT* a : fixture.cmp->get_cap_inst()->get_pt_to_pt_assignments())
            if (a->get_wob_type() == GANDE_USER_ATOM_DUP::DUPLICATE_ATOM_VARIABLE && a->get_target_str() == to) return a;
        return nullptr;
    }
    std::vector<int> posted() const { return fixture.message_ids(before); }
    // Runs the stage as the flow does; the report table is written when the
    // stage ends.
    bool run(int* count = nullptr)
    {
        GANDE_USER_ATOM_DUP dup(env.get());
        const bool result = dup.work();
        if (count != nullptr) *count = dup.get_duplication_count();
        return result;
    }
    std::size_t before = 0;
};

const std::vector<std::string> DUP_ROW = {"src", "Duplicated", "Manual Logic Duplication",
                                          "Logic Duplication Assignment", "reg_out", "src_dup", "reg_out"};

TEST(GandeUserAtomDup, TwoDestinationsShareOneCopy)
{
    for (bool utility_path : {false, true}) {
        SCOPED_TRACE(utility_path ? "utility path" : "design path");
        DUP_HUB hub(utility_path);
        int count = 0;
        EXPECT_TRUE(hub.run(&count));
        EXPECT_EQ(count, 2);
        // The copy takes both destinations, the third load stays.
        EXPECT_EQ(hub.driver_of("u1|dst_a", DB_DATA_A), "src_dup");
        EXPECT_EQ(hub.driver_of("u1|dst_b", DB_DATA_A), "src_dup");
        EXPECT_EQ(hub.driver_of("u1|dst_c", DB_DATA_A), "src");
        // The copy reads what the source reads.
        EXPECT_EQ(hub.driver_of("src_dup", DB_DATA_IN), "sel~ibuf");
        EXPECT_TRUE(hub.design_assignment("u1|dst_a")->is_visited());
        EXPECT_TRUE(hub.design_assignment("u1|dst_b")->is_visited());
        EXPECT_EQ(hub.kub_rows(), std::vector<std::vector<std::string>>{DUP_ROW});
        EXPECT_TRUE(hub.posted().empty());
    }
}

// Only logic cells and registers are copied; a pad or an I/O buffer is
// refused on both paths, its assignment left unapplied.
TEST(GandeUserAtomDup, OnlyLogicCellsAndRegistersAreCopied)
{
    const struct {
        const char* what;
        const char* from;
        const char* to;
        DB_INPUT_PORT_TYPE port; // the destination's input from the source
        bool copied;
    } cases[] = {
        {"a logic cell", "mix~comb", "mix_reg", DB_DATA_IN, true},
        {"a register", "din_reg[0]", "mix~comb", DB_DATA_A, true},
        {"a pad", "sel", "sel~ibuf", DB_DATA, false},
        {"an input buffer", "sel~ibuf", "src", DB_DATA_IN, false},
        {"an output buffer", "mix~obuf", "mix", DB_PAD_IN, false},
    };
    for (bool utility_path : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(utility_path ? "utility path: " : "design path: ") + c.what);
            DUP_HUB hub(utility_path);
            ZAL_ASSIGNMENT* a = hub.assign(c.from, c.to, "the_copy");
            int count = -1;
            EXPECT_TRUE(hub.run(&count));
            // The design's own two assignments copy src once more.
            EXPECT_EQ(count, c.copied ? 3 : 2);
            EXPECT_EQ(hub.has_atom("the_copy"), c.copied);
            EXPECT_EQ(hub.driver_of(c.to, c.port), c.copied ? "the_copy" : c.from);
            EXPECT_EQ(a->is_visited(), c.copied);
        }
    }
}

// Flags a terminal's information at every build of the gate.
struct DUP_FLAG_RULE : LUZ_CUSTOM_RULE {
    explicit DUP_FLAG_RULE(const KRB_ATOM_OTERM* oterm, int flag) : oterm(oterm), flag(flag) {}
    bool check(LUZ_ATOM_MOD_MANAGER* manager) override
    {
        manager->set_oterm_flag(oterm, flag);
        return true;
    }
    const KRB_ATOM_OTERM* oterm;
    int flag;
};

// With incremental updating, the copy made on the design path inherits the
// source's atom-modification information: a flag on src's register output
// is on src_dup's too.
TEST(GandeUserAtomDup, TheDesignPathCopyInheritsTheSourcesInformation)
{
    HUB_SETUP setup = setup_for(false);
    setup.switch_on("gande_atom_mod_use_incremental_luz");
    DUP_HUB hub(false, setup);
    ASSERT_NE(hub.env->get_atom_mod_drc(), nullptr);
    constexpr int FLAG = 9;
    LUZ_ATOM_MOD_MANAGER* info = LUZ_ATOM_MOD_MANAGER::get(false);
    DUP_FLAG_RULE rule(hub.atom("src")->get_output_term_by_type(DB_REG_OUT), FLAG);
    info->register_custom_rule(&rule);
    const bool ran = hub.run();
    info->unregister_custom_rule(&rule);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(hub.env->get_atom_mod_drc()->uses_incremental_updates());
    ASSERT_TRUE(hub.has_atom("src_dup"));
    const LUZ_OTERM_INFO* copied = info->get_oterm_info(hub.atom("src_dup")->get_output_term_by_type(DB_REG_OUT));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->flags & (std::uint64_t{1} << FLAG), std::uint64_t{1} << FLAG);
}

TEST(GandeUserAtomDup, FamilyWithoutTheTraitDoesNothing)
{
    HUB_SETUP setup = lutram_setup();
    setup.without_trait(141);
    LUTRAM_HUB hub(setup);
    const std::size_t before = hub.fixture.capture.messages.size();
    GANDE_USER_ATOM_DUP dup(hub.env.get());
    EXPECT_FALSE(dup.is_family_supported());
    EXPECT_TRUE(dup.work());
    EXPECT_EQ(dup.get_duplication_count(), 0);
    EXPECT_EQ(hub.driver_of("u1|dst_a", DB_DATA_A), "src");
    EXPECT_TRUE(hub.fixture.message_ids(before).empty());
}

TEST(GandeUserAtomDup, WarningsAndTheirOutcomes)
{
    struct CASE {
        const char* what;
        const char* from;
        const char* to;
        const char* value;
        std::vector<int> design_path_ids;
        std::vector<int> utility_path_ids;
        // The destination's first input afterwards; whether the assignment
        // is marked applied.
        const char* driver;
        bool marked;
    };
    const CASE cases[] = {
                // On the design path the source has one load left when this one comes.
        {"the copy's name is taken by unrelated logic", "src", "u1|dst_c", "mix_reg", {171073, 171074}, {171074}, "src",
         true},
        {"a path through an intermediate atom, named literally", "sel~ibuf", "u1|dst_c", "x", {171072}, {171072}, "src",
         false},
        {"a path through an intermediate atom, named by wildcard", "sel~ibuf", "u1|dst_?", "x", {}, {}, "src", false},
        // Before the change the source has two loads; after it, one.
        {"one load left", "din_reg[0]", "mix~comb", "d0_dup", {}, {171073}, "d0_dup", true},
        {"a source with a single load", "mix~comb", "mix_reg", "mix_dup", {171073}, {}, "mix_dup", true},
        {"no such source", "ghost", "u1|dst_c", "ghost_dup", {171070}, {171070}, "src", false},
    };
    for (bool utility_path : {false, true}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(utility_path ? "utility path: " : "design path: ") + c.what);
            DUP_HUB hub(utility_path);
            ZAL_ASSIGNMENT* a = hub.assign(c.from, c.to, c.value);
            EXPECT_TRUE(hub.run());
            const std::vector<int>& ids = utility_path ? c.utility_path_ids : c.design_path_ids;
            EXPECT_EQ(hub.posted(), ids);
            const std::string to = c.to == std::string("u1|dst_?") ? "u1|dst_c" : c.to;
            EXPECT_EQ(hub.driver_of(to, to == "mix_reg" ? DB_DATA_IN : DB_DATA_A), c.driver);
            EXPECT_EQ(a->is_visited(), c.marked);
        }
    }
}

TEST(GandeUserAtomDup, DuplicateNameKeepsTheSourceHierarchy)
{
    // Value a|b|dup: the copy of u1|dst_a (in u1) is u1|dup; the copy of src
    // (at the top) is dup2.
    DUP_HUB hub(false);
    hub.assign("u1|dst_a", "y_a~obuf", "a|b|dup");
    hub.assign("src", "u1|dst_c", "a|b|dup2");
    EXPECT_TRUE(hub.run());
    EXPECT_EQ(hub.driver_of("y_a~obuf", DB_BUFFER_IN), "u1|dup");
    EXPECT_TRUE(hub.has_atom("u1|dup"));
    EXPECT_EQ(hub.driver_of("u1|dst_c", DB_DATA_A), "dup2");
}

TEST(GandeUserAtomDup, RefusedTransferLeavesTheCopyUnconnected)
{
    DUP_HUB hub(true);
    // The destination may not change: the trial of moving its input fails.
    hub.env->get_atom_mod_drc()->set_atom_mod_preserve_info(hub.atom("u1|dst_a")->get_id(), LUZ_PRESERVE_NETLIST);
    int count = 0;
    EXPECT_TRUE(hub.run(&count));
    EXPECT_EQ(hub.driver_of("u1|dst_a", DB_DATA_A), "src");
    EXPECT_EQ(hub.fixture.count_message(15317), 1);
    // The copy stays; the second destination reuses it.
    EXPECT_EQ(hub.driver_of("u1|dst_b", DB_DATA_A), "src_dup");
    EXPECT_EQ(count, 1);
}

TEST(GandeUserAtomDup, TimingDrivenCompilationOffStopsTheStage)
{
    for (bool utility_path : {false, true}) {
        SCOPED_TRACE(utility_path ? "utility path" : "design path");
        HUB_SETUP setup = setup_for(utility_path);
        setup.switch_on("gande_disallow_muv");
        DUP_HUB hub(utility_path, setup);
        ASSERT_FALSE(hub.env->muv_is_on());
        EXPECT_FALSE(hub.run());
        EXPECT_EQ(hub.fixture.count_message(171071), 1);
        EXPECT_EQ(hub.driver_of("u1|dst_a", DB_DATA_A), "src");
    }
}

TEST(GandeUserAtomDup, UnappliedAssignmentsReachTheIgnoredAssignmentsReport)
{
    DUP_HUB hub(false);
    hub.assign("ghost", "u1|dst_c", "ghost_dup");
    EXPECT_TRUE(hub.run());
    hub.env->get_design()->get_ignored_assignments_report()->flush(true);
    KUB_FOLDER_OBJECT* folder = hub.fixture.cmp->get_report()->get_current_folder();
    const KUB_TABLE_OBJECT* table = kub_get_table_by_name(folder, KUB_IGNORED_ASSIGNMENTS_TABLE, false);
    ASSERT_NE(table, nullptr);
    std::vector<std::vector<std::string>> rows;
    for (int r = 1; r < table->get_number_of_rows(); ++r)
        if (table->get_row(r)->get_texts().at(0) == "Duplicate Atom") rows.push_back(table->get_row(r)->get_texts());
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                        {"Duplicate Atom", "", "ghost", "u1|dst_c", "ghost_dup", KUB_IGNORED_ASSIGNMENTS_SOURCE_WXB}}));
}

} // namespace
