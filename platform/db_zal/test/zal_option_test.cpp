/*
 * Checks how assignments become options on targets and which option a lookup then returns. Most
 * tests go through ZAL_FIXTURE::assign, which makes an assignment and binds it at once; the
 * wildcard test instead leaves target texts for post_process_wildcard to bind. Lookups start at a
 * name, a section or the namespace and may widen to enclosing scopes. The remaining tests cover
 * typed reads, location parsing, and the ownership of options as they are moved, copied and
 * destroyed.
 */
#include "zal_fixture.h"

#include <gtest/gtest.h>

namespace {
// The tests rely on the value type registered for each of these variables, so changing a number
// changes which typed read succeeds.
constexpr int LOCATION = 189;
constexpr int IO_STANDARD = 839;
constexpr int SEED = 781;
constexpr int FITTER_EFFORT = 915;
constexpr int AUTO_DELAY_CHAINS = 855;
constexpr int HIGH_FANOUT_DELAY_CHAINS = 856;
constexpr int PLL_DELAY_CHAIN_MODE = 620;
constexpr int BOARD_TRACE_DELAY = 242;
constexpr int DUPLICATE_ATOM = 866;
} // namespace

TEST(ZalOption, InheritancePrecedence)
{
    ZAL_FIXTURE f;
    f.assign(IO_STANDARD, "LVDS", f.ns.get());         // project-wide
    f.assign(IO_STANDARD, "1.8 V", f.cnt);             // enclosing level
    f.assign(IO_STANDARD, "1.2 V", f.q[0]->get_group()); // the bus group "q"
    f.assign(IO_STANDARD, "3.3 V", f.q[1]);            // the name itself

    struct CASE {
        const ZAL_OPTION_INTERFACE* scope;
        bool inherit;
        const char* expected; // nullptr: no option
    } cases[] = {
        {f.q[1], true, "3.3 V"},  // own option beats everything
        {f.q[2], true, "1.2 V"},  // bus group beats the enclosing level
        {f.cnt, true, "1.8 V"},
        {f.pin_a, true, "LVDS"},  // nothing in io: project-wide
        {f.pin_a, false, nullptr},
        {f.q[2], false, nullptr},
        {f.ns.get(), true, "LVDS"},
    };
    // With inherit false only the scope itself is asked, so pin_a and q[2] give null although
    // wider assignments would apply to them.
    for (const CASE& c : cases) {
        ZAL_OPTION* o = ZAL_OPTION::get_option(c.scope, IO_STANDARD, c.inherit);
        if (!c.expected) {
            EXPECT_EQ(o, nullptr);
        } else {
            ASSERT_NE(o, nullptr) << c.expected;
            EXPECT_EQ(o->get_value_str(), c.expected);
        }
    }
}

TEST(ZalOption, UserBeatsDefaultAndLaterBeatsEarlier)
{
    ZAL_FIXTURE f;
    // A null target puts the option on the namespace, which is why the lookups below start there.
    f.assign(SEED, "7", nullptr);
    // This assignment has the higher serial, but the default flag is weighed before the order, so
    // 7 stays in force.
    f.assign(SEED, "3", nullptr, 1u << ZAL_ASSIGNMENT::FLAG_DEFAULT); // a later default loses
    EXPECT_EQ(ZAL_OPTION::get_option(f.ns.get(), SEED, true)->get_int_value(), 7);
    f.assign(SEED, "9", nullptr); // a later user assignment wins
    EXPECT_EQ(ZAL_OPTION::get_option(f.ns.get(), SEED, true)->get_int_value(), 9);
}

TEST(ZalOption, TypedReadsOfEachValueType)
{
    ZAL_FIXTURE f;
    f.assign(AUTO_DELAY_CHAINS, "on", nullptr);
    f.assign(FITTER_EFFORT, "FAST_FIT", nullptr);
    // The hexadecimal prefix is honoured, so this reads back as 16 below.
    f.assign(SEED, "0x10", nullptr);
    f.assign(BOARD_TRACE_DELAY, "1.5 ns", f.pin_a);

    // The template arguments must fit the variable's value type, or the lookup gives null even
    // when an option exists, as <1, 0> on SEED shows further down.
    auto* b = ZAL_DERIVED_OPTION<1, 0>::get_single_option(f.ns.get(), AUTO_DELAY_CHAINS, true);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->get_value());
    auto* e = ZAL_DERIVED_OPTION<6, 0>::get_single_option(f.ns.get(), FITTER_EFFORT, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->get_value(), 261);
    auto* i = ZAL_DERIVED_OPTION<4, 0>::get_single_option(f.ns.get(), SEED, true);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->get_value(), 16);
    auto* t = ZAL_DERIVED_OPTION<7, 8>::get_single_option(f.pin_a, BOARD_TRACE_DELAY, true);
    ASSERT_NE(t, nullptr);
    // The delay comes back in picoseconds: 1.5 ns is 1.5 * 1000 = 1500.
    EXPECT_EQ(t->get_value().convert_to_vrl_delay(), 1500);
    // A word of a variable's own gives its own value.
    f.assign(HIGH_FANOUT_DELAY_CHAINS, "off", nullptr);
    auto* own = ZAL_DERIVED_OPTION<6, 0>::get_single_option(f.ns.get(), HIGH_FANOUT_DELAY_CHAINS, true);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->get_value(), 3);
    std::string why;
    EXPECT_FALSE(ZAL_OPTION::is_valid_value(HIGH_FANOUT_DELAY_CHAINS, "AUTO", &why));
    EXPECT_EQ(why, "unknown value \"AUTO\" (it takes ON or OFF)");
    // A typed lookup of a variable of another type finds nothing.
    EXPECT_EQ((ZAL_DERIVED_OPTION<1, 0>::get_single_option(f.ns.get(), SEED, true)), nullptr);

    struct VALID {
        int variable;
        const char* text;
        bool ok;
    } valid[] = {
        {AUTO_DELAY_CHAINS, "OFF", true}, {AUTO_DELAY_CHAINS, "maybe", false}, {SEED, "12", true},
        {SEED, "12x", false},             {FITTER_EFFORT, "FAST_FIT", true},   {FITTER_EFFORT, "SLOWEST", false},
        {BOARD_TRACE_DELAY, "2 ps", true}, {BOARD_TRACE_DELAY, "2 parsecs", false}, {LOCATION, "anything", true},
        // Variables with words of their own take only those, or their numbers.
        {HIGH_FANOUT_DELAY_CHAINS, "on", true}, {HIGH_FANOUT_DELAY_CHAINS, "OFF", true},
        {HIGH_FANOUT_DELAY_CHAINS, "3", true}, {HIGH_FANOUT_DELAY_CHAINS, "AUTO", false},
        {HIGH_FANOUT_DELAY_CHAINS, "NORMAL", false}, {HIGH_FANOUT_DELAY_CHAINS, "1", false},
        {PLL_DELAY_CHAIN_MODE, "KEEP", true}, {PLL_DELAY_CHAIN_MODE, "ON", false},
    };
    // The reason string is new for each case: an accepted value must leave it empty and a refused
    // one must fill it.
    for (const VALID& v : valid) {
        std::string why;
        EXPECT_EQ(ZAL_OPTION::is_valid_value(v.variable, v.text, &why), v.ok) << v.text;
        EXPECT_EQ(why.empty(), v.ok) << v.text;
    }
}

TEST(ZalOption, LocationResolutionNeverUsesProjectOptions)
{
    ZAL_FIXTURE f;
    // Ordinary inheritance would end at this project-wide option, but the location lookup leaves
    // it out and gives null.
    f.assign(LOCATION, "PIN_A3", nullptr);
    EXPECT_EQ(ZAL_LOCATION_OPTION::get_option(f.pin_a, true), nullptr);
    f.assign(LOCATION, "X1_Y1_X4_Y4", f.io);
    // The pin has no location of its own, so the region on io is found. The mark argument also
    // sets the visited flag on the assignment behind it.
    ZAL_OPTION* region = ZAL_LOCATION_OPTION::get_option(f.pin_a, true, ZAL_PROCESSING_MARK_VISITED);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->cast_target_to_iname(), f.io);
    EXPECT_TRUE(region->get_assignment()->is_visited());
    EXPECT_EQ(ZAL_LOCATION_OPTION::get_option(f.pin_a, false), nullptr); // exact only
    f.assign(LOCATION, "PIN_B7", f.pin_a);
    // The pin's own location now wins over the region inherited from io.
    EXPECT_EQ(ZAL_OPTION::generic_placement_resolution(f.pin_a, LOCATION, true, 0)->get_value_str(), "PIN_B7");

    struct PARSE {
        const char* text;
        int kind;
        const char* canonical;
    } parses[] = {
        {"PIN_b7", ZAL_PARSED_LOCATION::PIN, "PIN_B7"},
        {"FF_X10_Y5_N2", ZAL_PARSED_LOCATION::POINT, "FF_X10_Y5_N2"},
        {"X3_Y4", ZAL_PARSED_LOCATION::POINT, "X3_Y4"},
        {"X1_Y1_X4_Y4", ZAL_PARSED_LOCATION::REGION, "X1_Y1_X4_Y4"},
        {"BANK_3A", ZAL_PARSED_LOCATION::RAW, "BANK_3A"},
    };
    // Each text is parsed and written back. Only "PIN_b7" changes, to upper case; "BANK_3A" fits
    // none of the other forms and is kept as it stands.
    for (const PARSE& p : parses) {
        ZAL_PARSED_LOCATION loc = ZAL_PARSED_LOCATION::parse(p.text);
        EXPECT_EQ(loc.kind, p.kind) << p.text;
        EXPECT_EQ(ZAL_LOCATION_OPTION::create_asgn_string(loc), p.canonical);
    }
}

TEST(ZalOption, SectionsWildcardsAndMultiValues)
{
    ZAL_FIXTURE f;
    // Assignments written by target text are bound by the wildcard pass.
    ZAL_CREATE_ASGN_INFO wild(WOB_SECTION_TYPE_CHIP, IO_STANDARD, "1.8 V");
    // Only the text is recorded here; no option exists until the pass below matches it against
    // names.
    wild.target_text = "cnt|q[*]";
    f.ns->create_assignment(wild);
    ZAL_CREATE_ASGN_INFO late(WOB_SECTION_TYPE_CHIP, LOCATION, "PIN_C1");
    late.target_text = "io|pin_b"; // not made yet: made by the pass
    f.ns->create_assignment(late);
    ZAL_CREATE_ASGN_INFO project(WOB_SECTION_TYPE_PROJECT, AUTO_DELAY_CHAINS, "ON");
    f.ns->create_assignment(project);
    // The wildcard binds to q[0] to q[3], the late target to one name and the project assignment
    // to the project: 4 + 1 + 1 = 6 options.
    EXPECT_EQ(f.ns->post_process_wildcard(false), 4 + 1 + 1);
    EXPECT_EQ(f.ns->post_process_wildcard(false), 0); // nothing left to bind
    for (ZAL_INSTANCE_NAME* q : f.q) EXPECT_EQ(ZAL_OPTION::get_option(q, IO_STANDARD, false)->get_value_str(), "1.8 V");
    ZAL_INSTANCE_NAME* pin_b = f.ns->get_instance_name("io|pin_b");
    ASSERT_NE(pin_b, nullptr);
    EXPECT_NE(ZAL_LOCATION_OPTION::get_option(pin_b, false), nullptr);

    // The project section answers for its own assignments only.
    ZAL_SECTION* settings = ZAL_SECTION::find_section(f.ns.get(), WOB_SECTION_TYPE_PROJECT, "");
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(ZAL_OPTION::get_option(settings, AUTO_DELAY_CHAINS, true), nullptr);
    // Null even with inheritance on, because the I/O standard was assigned in the chip section.
    EXPECT_EQ(ZAL_OPTION::get_option(settings, IO_STANDARD, true), nullptr);
    // One wildcard assignment gives one option per matched bit, and these are counted rather than
    // the assignment.
    EXPECT_EQ(f.ns->get_all_generated_options(IO_STANDARD).size(), 4u);

    // Both assignments have the same variable and target. A single lookup would pick one; the
    // multi-value lookups must return both.
    f.assign(DUPLICATE_ATOM, "dup_a", f.q[0]);
    f.assign(DUPLICATE_ATOM, "dup_b", f.q[0]);
    EXPECT_EQ((ZAL_OPTION::get_multi_options(f.q[0], DUPLICATE_ATOM, 0, false).size()), 2u);
    // The outer parentheses keep the macro from splitting its arguments at the comma inside <2,
    // 0>.
    EXPECT_EQ((ZAL_DERIVED_OPTION<2, 0>::get_all_options(f.q[0], DUPLICATE_ATOM, false).size()), 2u);
}

TEST(ZalOption, MovingCopyingAndDestroyingOptions)
{
    ZAL_FIXTURE f;
    ZAL_OPTION* o = f.assign(IO_STANDARD, "LVDS", f.pin_a);
    ZAL_ASSIGNMENT* a = o->get_assignment();
    // Moving changes the target only: the option keeps its address and its assignment, and the old
    // target lets go of it.
    f.io->adopt_option(o);
    EXPECT_FALSE(f.pin_a->has_options());
    EXPECT_EQ(o->get_target(), f.io);
    // The copy is a second option under the same assignment, so the assignment now owns one on io
    // and one on cnt.
    ZAL_OPTION* copy = f.cnt->duplicate_option(o);
    EXPECT_EQ(copy->get_assignment(), a);
    EXPECT_EQ(a->options().size(), 2u);
    // Destroying through the target also removes the option from its assignment, while the copy on
    // cnt stays.
    f.io->destroy_option(o);
    EXPECT_EQ(a->options().size(), 1u);
    EXPECT_FALSE(f.io->has_options());
    // Deleting a name takes its options out of their assignments.
    ZAL_SECTION* chip = f.ns->get_chip();
    // The fixture put this assignment in the chip section because its target was not null.
    // Destroying it frees the remaining option, so cnt is left with none.
    EXPECT_TRUE(chip->destroy_assignment(a));
    EXPECT_FALSE(f.cnt->has_options());
    EXPECT_FALSE(chip->destroy_assignment(a));
}
