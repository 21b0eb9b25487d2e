// The readers of the user's I/O assignments: precedence among the names of
// one atom, duplicate reports and value checks.
#include "comp_zof_facade/zof_name_binder.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_zal/zal.h"
#include "kfm_msg/msg_post.h"
#include "periph/pex/pex_wob.h"
#include "pex_test_support.h"
#include "vlg_dev/dev_part_manager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the assignment readers on a small namespace and netlist. A test places assignments
// with assign(), passes a reader the atom and usually the list of names to search, then checks the
// value, the used flag on the governing assignment and the messages collected in msgr. The order
// of that name list is part of the input, because it decides ties. Table-driven tests build a new
// PEX_WOB_WORLD for each row, so that assignments, flags and messages of one row can't reach the
// next.
constexpr int PEX_T_STRING_VAR = 839;   // the I/O standard
constexpr int PEX_T_BOOL_VAR = 518;     // a boolean variable with a target
constexpr int PEX_T_ENUM_VAR = 649;     // an enumerated variable with a target

// A namespace "top" with the names a, b and c, and a netlist named in it
// with a pad "pin" and a register "reg".
struct PEX_WOB_WORLD {
    // Declared first because a, b and c are created from it during initialization, and because it
    // then outlives the netlist that refers to it.
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    // These three names belong to no atom of the netlist; the tests pass them to the readers as
    // the names to search for an atom.
    ZAL_INSTANCE_NAME* a = ns->create_instance_name_from_path("a");
    ZAL_INSTANCE_NAME* b = ns->create_instance_name_from_path("b");
    ZAL_INSTANCE_NAME* c = ns->create_instance_name_from_path("c");
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* pin = nullptr;
    KRB_ATOM_NODE* reg = nullptr;
    HEP_MSGR msgr{0};

    PEX_WOB_WORLD()
    {
        ZOF_NAME_BINDER::install();
        netlist.set_own_all_nodes(true);
        netlist.set_namespace(ns.get());
        ns->create_instance_name_from_path("pin");
        ns->create_instance_name_from_path("reg");
        pin = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, "pin");
        reg = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "reg");
    }

    // An assignment of the section type on the name; `is_default` sets flag 9.
    ZAL_ASSIGNMENT* assign(int variable, const std::string& value, ZAL_INSTANCE_NAME* target, bool is_default = false,
                           int section_type = WOB_SECTION_TYPE_CHIP)
    {
        ZAL_CREATE_ASGN_INFO info(section_type, variable, value);
        info.section_name = std::to_string(section_type);
        // FLAG_DEFAULT is a bit position while flags is a mask, so position 9 becomes 512.
        // test_flag() takes the position itself.
        if (is_default) info.flags = 1u << ZAL_ASSIGNMENT::FLAG_DEFAULT;
        ZAL_ASSIGNMENT* assignment = ns->create_assignment(info);
        // The option binds the assignment to its target name; the boolean test reads that name
        // back to see which assignment governs.
        assignment->create_option(target, ns.get());
        return assignment;
    }

    // The ids of the collected messages, with those of their sub-messages
    // after each.
    std::vector<int> ids() const
    {
        // Flattens one level: a warning with two sub-messages gives three ids, such as 11696,
        // 11697, 11697.
        std::vector<int> out;
        for (const MSG_POST* m : msgr.get_queue()) {
            out.push_back(static_cast<int>(m->get_id()));
            for (size_t i = 0; i < m->get_sub_msg_count(); ++i) out.push_back(static_cast<int>(m->get_sub_msg(i)->get_id()));
        }
        return out;
    }
};

} // namespace

TEST(PexWob, DriveStrengthBitStrings)
{
    struct CASE {
        const char* text;
        bool result;
        int value;
        int message;
    };
    // The leftmost character is the highest bit, so "0101" is 4 + 1 = 5. A wrong length for width
    // 4 or a character other than 0 and 1 gives 12508, while a well-formed string of zeros gives
    // 12509.
    const CASE cases[] = {
        {"0101", true, 5, 0}, {"1000", true, 8, 0}, {"0000", false, -1, 12509},
        {"012", false, -1, 12508}, {"10101", false, -1, 12508}, {"01a1", false, -1, 12508},
    };
    for (const CASE& c : cases) {
        PEX_WOB_WORLD w;
        w.assign(967, c.text, w.a);
        // 42 doesn't fit in four bits and isn't -1, so the check below proves that the reader
        // writes the value on failure too.
        int value = 42;
        bool user = false;
        EXPECT_EQ(PEX_WOB::get_drive_strength_bits_assignment_for_atom(w.pin, {w.a}, true, 4, value, &w.msgr, &user),
                  c.result)
            << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_TRUE(user) << c.text;
        EXPECT_EQ(w.ids(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << c.text;
    }
    PEX_WOB_WORLD w;
    // Variable 968 is read when the flag argument is false and 967 when it is true. With only 968
    // set, the first call still succeeds but yields -1, and the second yields 3 from "0011".
    w.assign(968, "0011", w.a);
    int value = 0;
    EXPECT_TRUE(PEX_WOB::get_drive_strength_bits_assignment_for_atom(w.pin, {w.a}, true, 4, value, &w.msgr));
    EXPECT_EQ(value, -1); // no pull-up assignment
    EXPECT_TRUE(PEX_WOB::get_drive_strength_bits_assignment_for_atom(w.pin, {w.a}, false, 4, value, &w.msgr));
    EXPECT_EQ(value, 3);
    w.assign(968, "0000", w.b);
    PEX_WOB::get_drive_strength_bits_assignment_for_atom(w.pin, {w.b}, false, 4, value, &w.msgr);
    // Exactly one message also proves that the two calls above reported nothing.
    ASSERT_EQ(w.msgr.get_queue().size(), 1u);
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "Bit-string specified for pin pin is \"0000\", but it must be a binary string containing 0 and/or 1 and "
              "must not be all zeros");
}

TEST(PexWob, StringPrecedenceAndDuplicates)
{
    {
        // A user assignment beats a default one listed before it; no report.
        PEX_WOB_WORLD w;
        ZAL_ASSIGNMENT* by_default = w.assign(PEX_T_STRING_VAR, "SSTL-15", w.a, true);
        ZAL_ASSIGNMENT* user = w.assign(PEX_T_STRING_VAR, "LVDS", w.b);
        // Starts as true so that the later check proves the reader clears it.
        bool duplicate = true;
        const PEX_STRING_OPTION* main = PEX_WOB::find_main_string_option({w.a, w.b}, PEX_T_STRING_VAR, duplicate);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->get_value(), "LVDS");
        EXPECT_FALSE(duplicate);
        EXPECT_TRUE(user->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
        EXPECT_FALSE(by_default->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
    }
    {
        // Texts differing only in case: a duplicate, the first governs, nothing reported.
        PEX_WOB_WORLD w;
        w.assign(PEX_T_STRING_VAR, "lvds", w.a);
        w.assign(PEX_T_STRING_VAR, "LVDS", w.b);
        bool duplicate = false;
        EXPECT_EQ(PEX_WOB::find_main_string_option({w.a, w.b}, PEX_T_STRING_VAR, duplicate)->get_value(), "lvds");
        EXPECT_TRUE(duplicate);
        // Listing a twice must not turn its single assignment into a reported conflict.
        EXPECT_EQ(PEX_WOB::get_string_assignment_for_atom(w.pin, {w.a, w.b, w.a}, PEX_T_STRING_VAR, &w.msgr)->get_value(),
                  "lvds");
        EXPECT_TRUE(w.ids().empty());
    }
    {
        // Different values: one warning listing the governing name and the other.
        PEX_WOB_WORLD w;
        w.assign(PEX_T_STRING_VAR, "LVDS", w.a);
        w.assign(PEX_T_STRING_VAR, "LVDS", w.b);
        w.assign(PEX_T_STRING_VAR, "SSTL-15", w.c);
        EXPECT_EQ(PEX_WOB::get_string_assignment_for_atom(w.pin, {w.a, w.b, w.c}, PEX_T_STRING_VAR, &w.msgr)->get_value(),
                  "LVDS");
        // Three names carry an assignment but the warning counts 2: b has the same value as the
        // governing a and drops out, which leaves a and c as sub-messages.
        ASSERT_EQ(w.ids(), (std::vector<int>{11696, 11697, 11697}));
        const MSG_POST* warning = w.msgr.get_queue().front();
        const std::string ui = wob_get_variable_ui_name_string(PEX_T_STRING_VAR);
        EXPECT_EQ(warning->get_text(), "2 " + ui + " assignments found for pin. Only the assignment assigned to a will take effect");
        EXPECT_EQ(warning->get_sub_msg(1)->get_text(), "c has " + ui + " set to SSTL-15.");
    }
}

TEST(PexWob, LastUserEnumeratedValueWins)
{
    PEX_WOB_WORLD w;
    // Enumerated values resolve the other way round from strings: the last user assignment
    // governs, not the first. All three are counted and listed, even the default on a whose "ON"
    // equals the governing value.
    w.assign(PEX_T_ENUM_VAR, "ON", w.a, true);
    ZAL_ASSIGNMENT* first = w.assign(PEX_T_ENUM_VAR, "OFF", w.b);
    ZAL_ASSIGNMENT* last = w.assign(PEX_T_ENUM_VAR, "ON", w.c);
    const PEX_ENUM_OPTION* main = PEX_WOB::get_enum_assignment_for_atom(w.reg, {w.a, w.b, w.c}, PEX_T_ENUM_VAR, &w.msgr);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->get_assignment(), last);
    EXPECT_TRUE(last->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
    EXPECT_FALSE(first->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
    ASSERT_EQ(w.ids(), (std::vector<int>{11696, 11697, 11697, 11697}));
    const std::string ui = wob_get_variable_ui_name_string(PEX_T_ENUM_VAR);
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "3 " + ui + " assignments found for reg. Only the assignment assigned to c will take effect");

    // A single user value among defaults governs without a report.
    PEX_WOB_WORLD v;
    // Both assignments here are defaults; the first one listed governs, and their different values
    // cause no report.
    v.assign(PEX_T_ENUM_VAR, "ON", v.a, true);
    v.assign(PEX_T_ENUM_VAR, "OFF", v.b, true);
    EXPECT_EQ(PEX_WOB::get_enum_assignment_for_atom(v.reg, {v.a, v.b}, PEX_T_ENUM_VAR, &v.msgr)->get_value_str(), "ON");
    EXPECT_TRUE(v.ids().empty());
}

TEST(PexWob, BooleanPrecedenceBySection)
{
    struct CASE {
        int first_section;
        bool first_default;
        int second_section;
        bool second_default;
        const char* governing; // the name whose option governs
    };
    // User against default is decided first, then section 38 against 12. The last row puts the
    // winner first, so together with the first row it shows that the list order plays no part
    // between sections.
    const CASE cases[] = {
        {12, false, 38, false, "b"}, // section 38 beats 12 listed first
        {38, true, 12, false, "b"},  // a user 12 beats a default 38
        {12, true, 38, true, "b"},   // among defaults 38 first
        {38, false, 12, false, "a"},
    };
    for (const CASE& c : cases) {
        PEX_WOB_WORLD w;
        w.assign(PEX_T_BOOL_VAR, "ON", w.a, c.first_default, c.first_section);
        w.assign(PEX_T_BOOL_VAR, "OFF", w.b, c.second_default, c.second_section);
        const PEX_BOOL_OPTION* main = PEX::get_bool_assignment_for_atom(w.reg, {w.a, w.b}, PEX_T_BOOL_VAR, &w.msgr);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->cast_target_to_iname()->get_short_hpath(), c.governing);
        EXPECT_TRUE(main->get_assignment()->test_flag(ZAL_ASSIGNMENT::FLAG_USED));
    }
    PEX_WOB_WORLD w;
    // Booleans are accepted from sections 12 and 38 above; the chip section, which the other
    // readers use, is an internal error here.
    w.assign(PEX_T_BOOL_VAR, "ON", w.a, false, WOB_SECTION_TYPE_CHIP);
    EXPECT_EQ(internal_error_of([&] { PEX::get_bool_assignment_for_atom(w.reg, {w.a}, PEX_T_BOOL_VAR, &w.msgr); }),
              "Unknown section type for boolean option");
}

TEST(PexWob, InvalidNamesAreErrors)
{
    PEX_WOB_WORLD w;
    // The I/O standard reader takes no name list, so the assignment has to sit on the atom's own
    // name.
    w.assign(PEX_T_STRING_VAR, "NONE", w.ns->get_instance_name("pin"));
    DEV_IO_STANDARD_ENUM standard = DEV_IO_STANDARD_INVALID;
    EXPECT_FALSE(PEX_WOB::get_io_standard_assignment_for_atom(w.pin, standard, &w.msgr));
    // The output changes from INVALID to NONE although the call returns false, so callers must
    // check the result before using it.
    EXPECT_EQ(standard, DEV_IO_STANDARD_NONE);
    ASSERT_EQ(w.ids(), std::vector<int>{11702});
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "I/O standard assignment 'NONE' to pin pin is not supported by the device. The name 'NONE' is not a "
              "valid I/O standard name");

    PEX_WOB_WORLD v;
    v.assign(814, "9 furlongs", v.a);
    v.assign(985, "sideways", v.a);
    DEV_CURRENT_STRENGTH_ENUM strength;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    bool user = false;
    EXPECT_FALSE(PEX_WOB::get_current_strength_assignment_for_atom(v.reg, {v.a}, strength, &v.msgr, &user));
    // The user flag tells that an assignment was found, even when its value was refused.
    EXPECT_TRUE(user);
    EXPECT_FALSE(PEX_WOB::get_oct_assignment_for_atom(v.reg, {v.a}, true, oct, &v.msgr));
    // No assignment exists for this direction, and that counts as success with an INVALID value. A
    // true result therefore means that no bad value was met, not that a value was found.
    EXPECT_TRUE(PEX_WOB::get_oct_assignment_for_atom(v.reg, {v.a}, false, oct, &v.msgr));
    EXPECT_EQ(oct, DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    EXPECT_EQ(v.ids(), (std::vector<int>{12355, 12356}));
}

// A value as long as a design may hold is quoted cut in the messages about it.
TEST(PexWob, LongValuesAreQuotedCut)
{
    const std::string longest(65536, 'v');
    // Each row pairs a variable with the reader that rejects its value and the id of the message
    // that quotes it.
    const struct {
        int variable;
        std::function<void(PEX_WOB_WORLD&)> read;
        int message;
    } cases[] = {
        {PEX_T_STRING_VAR,
         [](PEX_WOB_WORLD& w) {
             DEV_IO_STANDARD_ENUM standard;
             PEX_WOB::get_io_standard_assignment_for_atom(w.pin, standard, &w.msgr);
         },
         11702},
        {814,
         [](PEX_WOB_WORLD& w) {
             DEV_CURRENT_STRENGTH_ENUM strength;
             PEX_WOB::get_current_strength_assignment_for_atom(w.pin, {w.a}, strength, &w.msgr);
         },
         12355},
        {985,
         [](PEX_WOB_WORLD& w) {
             DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
             PEX_WOB::get_oct_assignment_for_atom(w.pin, {w.a}, true, oct, &w.msgr);
         },
         12356},
        {967,
         [](PEX_WOB_WORLD& w) {
             int bits = 0;
             PEX_WOB::get_drive_strength_bits_assignment_for_atom(w.pin, {w.a}, true, 4, bits, &w.msgr);
         },
         12508},
    };
    for (const auto& c : cases) {
        PEX_WOB_WORLD w;
        // The I/O standard reader searches the atom's own name, while the other three are given a.
        w.assign(c.variable, longest, c.variable == PEX_T_STRING_VAR ? w.ns->get_instance_name("pin") : w.a);
        c.read(w);
        ASSERT_EQ(w.ids(), std::vector<int>{c.message});
        const std::string text = w.msgr.get_queue().front()->get_text();
        // At least 200 characters of the value must stand right before the dots; the size limit
        // below keeps the rest of the text short.
        EXPECT_NE(text.find(std::string(200, 'v') + "..."), std::string::npos) << text.substr(0, 300);
        EXPECT_LT(text.size(), 1000u) << c.message;
    }
}

TEST(PexWob, BankLocationsAreAcceptedAndMarked)
{
    // Bank names are checked with a real part as the current device, and the reset at the end of
    // the test leaves none current for later tests.
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    for (const char* text : {"IOBANK_2A", "PIN_A1"}) {
        PEX_WOB_WORLD w;
        ZAL_ASSIGNMENT* location = w.assign(189, text, w.ns->get_instance_name("pin"));
        // The stale text shows that the reader empties the result when the location is a pin and
        // not a bank.
        std::string bank = "stale";
        EXPECT_TRUE(PEX_WOB::get_iobank_location_assignment_for_atom(w.pin, bank, nullptr));
        const bool is_bank = std::string(text) == "IOBANK_2A";
        EXPECT_EQ(bank, is_bank ? text : "");
        // A pin location is accepted without error but stays unmarked, since this reader makes no
        // use of it.
        EXPECT_EQ(location->test_flag(ZAL_ASSIGNMENT::FLAG_USED), is_bank) << text;
    }
    PEX_WOB_WORLD w;
    std::string bank;
    // The register isn't an I/O pad, which breaks the reader's precondition before any assignment
    // matters.
    EXPECT_EQ(internal_error_of([&] { PEX_WOB::get_iobank_location_assignment_for_atom(w.reg, bank, nullptr); }),
              "pad != NULL && pad->is_io_pad()");
    YUST_UTILITY::reset_for_test();
}
