// Assignment lookups of the pin oracle over a small hierarchy namespace: an
// I/O pad atom named io|pin_a whose output is named io|pin_a~out.
#include "pak_test_support.h"

#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_manager.h"
#include "db_zal/zal.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_utils.h"

namespace {

const auto NEAR_C = static_cast<WOB_VARIABLE_TYPE_ENUM>(1728);
const auto NEAR_SERIES_R = static_cast<WOB_VARIABLE_TYPE_ENUM>(1729);
const auto NEAR_TLINE_C = static_cast<WOB_VARIABLE_TYPE_ENUM>(1730);
const auto NEAR_TLINE_L = static_cast<WOB_VARIABLE_TYPE_ENUM>(1731);
const auto NEAR_END_VMEAS = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
const auto ENDPOINT = static_cast<WOB_VARIABLE_TYPE_ENUM>(1723);

} // namespace

// Gives each test its own namespace with one pad atom, whose own name and output name are separate
// targets for assignments. The name manager, project manager and design root are shared by the
// whole process, so TearDown has to undo what a test opened there.
class PakAssignments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookups receive only an atom and find the namespace through the current name
        // manager; without this step they end in the "Can't find CAP instance" error checked
        // below.
        zal_get_current_name_mgr()->open_cap_inst(m_ns.get());
        m_atom.reset(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, true));
        m_pad_name = m_ns->create_instance_name_from_path("io|pin_a");
        m_out_name = m_ns->create_instance_name_from_path("io|pin_a~out");
        m_atom->set_instance_name(m_pad_name);
        // A fatal failure here leaves SetUp before the pointer is used on the next line, and the
        // test body is then skipped.
        ASSERT_NE(m_atom->get_preferred_oterm(), nullptr);
        m_atom->get_preferred_oterm()->set_instance_name(m_out_name);
    }
    void TearDown() override
    {
        // The atom carries names made by m_ns, so it goes while the namespace still exists.
        m_atom.reset();
        // Runs after every test, including those that never opened a project or made a design.
        WOB_MANAGER::get_wob_manager()->close_project();
        TOV_ROOT::get()->reset();
        // Only takes the namespace out of the name manager; the object itself is freed later by
        // m_ns. One test has already made this call itself, so there it happens twice.
        zal_get_current_name_mgr()->close_cap_inst_for_delete(m_ns.get());
    }

    // An assignment in a section of the namespace, on a name when given.
    void assign(int kind, const std::string& section, WOB_VARIABLE_TYPE_ENUM variable, const std::string& value,
                ZAL_INSTANCE_NAME* target = nullptr, int qualifier = -1)
    {
        ZAL_CREATE_ASGN_INFO info(kind, variable, value);
        info.section_name = section;
        // A negative qualifier leaves the assignment without an argument, which makes it the plain
        // value in the tests of qualified ones.
        if (qualifier >= 0) info.arguments.add_argument(qualifier, "qualified");
        ZAL_ASSIGNMENT* assignment = m_ns->create_assignment(info);
        // Without a target no option is made, and the assignment belongs to its section as a
        // whole.
        if (target != nullptr) assignment->create_option(target, m_ns.get());
    }

    // Declared before m_atom, so it is destroyed after it, whatever TearDown did.
    std::unique_ptr<ZAL_NAMESPACE> m_ns = std::make_unique<ZAL_NAMESPACE>("top");
    std::unique_ptr<KRB_ATOM_NODE> m_atom;
    // Both names are made by m_ns and are not freed by the fixture.
    ZAL_INSTANCE_NAME* m_pad_name = nullptr;
    ZAL_INSTANCE_NAME* m_out_name = nullptr;
};

namespace {

// Walks the fallback order: the atom's name, then its output's name, then the board section named
// after the standard the caller passes. NEAR_C is set on both names and yields "2p"; NEAR_SERIES_R
// is set only on the output and yields "10"; NEAR_TLINE_C has no chip assignment and is taken from
// the board sections.
TEST_F(PakAssignments, UserAssignmentOfTheAtomItsOutputOrItsStandard)
{
    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_C, "2p", m_pad_name);
    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_C, "9p", m_out_name); // the atom's own name wins
    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_SERIES_R, "10", m_out_name);
    assign(WOB_SECTION_TYPE_BOARD, "LVDS", NEAR_TLINE_C, "3p");
    assign(WOB_SECTION_TYPE_BOARD, "LVDS", NEAR_TLINE_C, "4p"); // the last one wins
    assign(WOB_SECTION_TYPE_BOARD, "LVCMOS_1_8V", NEAR_TLINE_C, "5p");

    struct CASE {
        WOB_VARIABLE_TYPE_ENUM variable;
        DEV_IO_STANDARD_ENUM standard;
        bool found;
        const char* value;
    };
    const CASE cases[] = {
        {NEAR_C, DEV_IO_STANDARD_LVDS, true, "2p"},
        {NEAR_SERIES_R, DEV_IO_STANDARD_LVDS, true, "10"},
        {NEAR_TLINE_C, DEV_IO_STANDARD_LVDS, true, "4p"},
        {NEAR_TLINE_C, DEV_IO_STANDARD_LVCMOS_1_8V, true, "5p"}, // the caller's standard picks the section
        {NEAR_TLINE_C, DEV_IO_STANDARD_SSTL_15, false, "untouched"},
        {NEAR_TLINE_L, DEV_IO_STANDARD_LVDS, false, "untouched"},
    };
    for (const CASE& c : cases) {
        // Reset for each case, so the two failing cases show that a miss leaves the caller's
        // string alone.
        std::string value = "untouched";
        EXPECT_EQ(PAK_UTILS::get_user_wob_assignment_as_string(m_atom.get(), c.variable, c.standard, &value), c.found)
            << c.variable << " " << c.standard;
        EXPECT_EQ(value, c.value) << c.variable << " " << c.standard;
        // A null output asks only whether there is an assignment, and the answer has to agree with
        // the call above.
        EXPECT_EQ(PAK_UTILS::get_user_wob_assignment_as_string(m_atom.get(), c.variable, c.standard, nullptr), c.found);
    }

    // An atom that was never given an instance name is an internal error, not a miss.
    std::unique_ptr<KRB_ATOM_NODE> unnamed(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, true));
    EXPECT_EQ(pak_internal_error_of([&] {
                  PAK_UTILS::get_user_wob_assignment_as_string(unnamed.get(), NEAR_C, DEV_IO_STANDARD_LVDS, nullptr);
              }),
              "iname != nullptr");
    // Comes last, since the lookups need the namespace open. The same NEAR_TLINE_L query was a
    // plain miss in the table above and becomes an internal error once the namespace is closed.
    zal_get_current_name_mgr()->close_cap_inst_for_delete(m_ns.get());
    EXPECT_EQ(pak_internal_error_of([&] {
                  PAK_UTILS::get_user_wob_assignment_as_string(m_atom.get(), NEAR_TLINE_L, DEV_IO_STANDARD_LVDS, nullptr);
              }),
              "Can't find CAP instance");
}

TEST_F(PakAssignments, EnumeratedUserAssignment)
{
    // Set on the output's name, so the enumeration form is shown to use the same fallback from
    // atom to output.
    assign(WOB_SECTION_TYPE_CHIP, "", ENDPOINT, "7", m_out_name);
    int value = -5;
    EXPECT_TRUE(PAK_UTILS::get_user_wob_assignment_as_enum(m_atom.get(), ENDPOINT, DEV_IO_STANDARD_LVDS, value));
    EXPECT_EQ(value, 7);

    // The section name comes from the standard's user string, so it does not depend on a spelling
    // written out here.
    assign(WOB_SECTION_TYPE_BOARD, kolv_get_user_string(DEV_IO_STANDARD_SSTL_15), NEAR_C, "12");
    value = -5;
    EXPECT_TRUE(PAK_UTILS::get_user_wob_assignment_as_enum(m_atom.get(), NEAR_C, DEV_IO_STANDARD_SSTL_15, value));
    EXPECT_EQ(value, 12);
    // Restores the marker after the hit wrote 12, so the miss for another standard can be seen to
    // leave the value as it was.
    value = -5;
    EXPECT_FALSE(PAK_UTILS::get_user_wob_assignment_as_enum(m_atom.get(), NEAR_C, DEV_IO_STANDARD_LVDS, value));
    EXPECT_EQ(value, -5);
}

// The flag picks the first qualifier when true and the second when false, but an assignment
// without a qualifier takes precedence over both. The same choice is then checked for the revision
// section.
TEST_F(PakAssignments, QualifiedValuesChooseThePlainOneFirst)
{
    const int FIRST = WOB_ARGUMENT_TYPE_FIRST_QUALIFIER;
    const int SECOND = WOB_ARGUMENT_TYPE_SECOND_QUALIFIER;
    std::string value = "untouched";
    EXPECT_FALSE(PAK_UTILS::get_user_multi_wob_assignment_as_string(m_atom.get(), NEAR_END_VMEAS,
                                                                     DEV_IO_STANDARD_LVDS, true, &value));
    // A miss clears the string here, while the single-value lookup leaves it untouched.
    EXPECT_EQ(value, "");

    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_END_VMEAS, "a", m_pad_name, FIRST);
    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_END_VMEAS, "b", m_pad_name, SECOND);
    EXPECT_TRUE(PAK_UTILS::get_user_multi_wob_assignment_as_string(m_atom.get(), NEAR_END_VMEAS,
                                                                    DEV_IO_STANDARD_LVDS, true, &value));
    EXPECT_EQ(value, "a");
    EXPECT_TRUE(PAK_UTILS::get_user_multi_wob_assignment_as_string(m_atom.get(), NEAR_END_VMEAS,
                                                                    DEV_IO_STANDARD_LVDS, false, &value));
    EXPECT_EQ(value, "b");
    // Added beside "a" and "b", which stay in place; from here on either flag yields "c".
    assign(WOB_SECTION_TYPE_CHIP, "", NEAR_END_VMEAS, "c", m_pad_name);
    for (bool first : {true, false}) {
        EXPECT_TRUE(PAK_UTILS::get_user_multi_wob_assignment_as_string(m_atom.get(), NEAR_END_VMEAS,
                                                                        DEV_IO_STANDARD_LVDS, first, &value));
        EXPECT_EQ(value, "c");
    }

    // The revision section's setting of the project.
    bool found = true;
    // Enters with found true and value "c", so the checks prove that a miss resets both. The chip
    // assignments made above do not count for this lookup.
    PAK_UTILS::get_global_multi_string_setting_from_wob(NEAR_END_VMEAS, true, found, value);
    EXPECT_FALSE(found);
    EXPECT_EQ(value, "");
    assign(WOB_SECTION_TYPE_REVISION, "", NEAR_END_VMEAS, "x", nullptr, FIRST);
    assign(WOB_SECTION_TYPE_REVISION, "", NEAR_END_VMEAS, "y", nullptr, SECOND);
    PAK_UTILS::get_global_multi_string_setting_from_wob(NEAR_END_VMEAS, false, found, value);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "y");
}

// Covers settings read from a section of the open namespace first, then those that also need an
// open project with a design.
TEST_F(PakAssignments, ProjectSettings)
{
    const auto AUTO_FLAG = static_cast<WOB_VARIABLE_TYPE_ENUM>(2001);
    bool found = false;
    bool on = false;
    int number = -1;
    PAK_UTILS::get_global_bool_setting_from_zal(AUTO_FLAG, WOB_SECTION_TYPE_REVISION, found, on);
    EXPECT_FALSE(found); // no such section: untouched
    assign(WOB_SECTION_TYPE_REVISION, "", AUTO_FLAG, "On");
    assign(WOB_SECTION_TYPE_REVISION, "", ENDPOINT, "3");
    PAK_UTILS::get_global_bool_setting_from_zal(AUTO_FLAG, WOB_SECTION_TYPE_REVISION, found, on);
    EXPECT_TRUE(found && on);
    PAK_UTILS::get_global_enum_setting_from_zal(ENDPOINT, WOB_SECTION_TYPE_REVISION, found, number);
    EXPECT_TRUE(found);
    EXPECT_EQ(number, 3);
    PAK_UTILS::get_global_enum_setting_from_zal(NEAR_C, WOB_SECTION_TYPE_REVISION, found, number);
    EXPECT_FALSE(found);
    // The number was 3 before this call, so a miss in an existing section writes 0, unlike the
    // per-atom enumeration lookup, which keeps the old value.
    EXPECT_EQ(number, 0);

    // Settings of the open project: the design's project-wide options.
    std::string text = "untouched";
    found = false;
    assign(WOB_SECTION_TYPE_PROJECT, "", NEAR_C, "1p", nullptr);
    // assign makes no option when the target is null, so the project-wide option, one with no
    // name, is created by hand.
    m_ns->find_section(WOB_SECTION_TYPE_PROJECT)->find_assignment(NEAR_C)->create_option(nullptr, m_ns.get());
    PAK_UTILS::get_global_string_setting_from_wob(NEAR_C, found, text);
    EXPECT_FALSE(found); // no project open
    EXPECT_EQ(text, "untouched");
    // The assignment has been in place since before the failed lookup; opening the project and
    // giving it a design over m_ns is what makes the same call succeed. TearDown closes the
    // project and resets the design root.
    WOB_MANAGER::get_wob_manager()->open_project("proj", "rev");
    TOV_ROOT::get()->create_design("", m_ns.get());
    PAK_UTILS::get_global_string_setting_from_wob(NEAR_C, found, text);
    EXPECT_TRUE(found);
    EXPECT_EQ(text, "1p");
}

} // namespace
