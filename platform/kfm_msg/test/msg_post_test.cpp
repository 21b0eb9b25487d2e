/*
 * Exercises messages from creation to delivery, with a capturing sink in place of the default one.
 * Most tests build a message through make_msg(), post it, then compare the captured records, their
 * rendering and the global counters. Others cover copying, locations, null arguments, the error
 * value that owns a message, and the debug channel. Suppressions and counters are global, so the
 * fixture resets them before each test.
 */
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <memory>
#include <thread>

namespace {

// A library's message factory, as the catalogues write them: warnings and
// informations ask the index, errors never do.
template <typename... ARGS>
MSG_POST* make_msg(MSG_POST_TYPE type, unsigned int id, const char* text, const ARGS&... args)
{
    MSG_POST* msg = nullptr;
    // Suppression is decided here, at creation: suppressing an id later does not silence a message
    // that already exists. The null variants are returned without text or id.
    if (type != MSG_POST_ERROR && MSG_INDEX::get_default_index()->is_suppressed(id)) {
        if (type == MSG_POST_WARNING) return new MSG_W_NULL();
        return new MSG_I_NULL();
    }
    switch (type) {
    // Errors are built as MSG_E, which the cast in ErrorValueOwnsAndPostsItsMessage relies on.
    case MSG_POST_ERROR: msg = new MSG_E(nullptr); break;
    case MSG_POST_WARNING: msg = new MSG_W(nullptr); break;
    default: msg = new MSG_I(nullptr); break;
    }
    msg->fill_args(text, args...);
    msg->set_id(id);
    return msg;
}

} // namespace

class MsgPost : public ::testing::Test {
protected:
    void SetUp() override
    {
        MSG_INDEX::get_default_index()->clear_suppressions();
        // The counters outlive a test, so the exact counts expected below need a start from zero.
        msg_reset_counts();
    }
    // Keeps a suppressed id from leaking into tests that don't use this fixture.
    void TearDown() override { MSG_INDEX::get_default_index()->clear_suppressions(); }
    // As a member it is built before SetUp() and destroyed after TearDown(), so it covers the
    // whole test body.
    MSG_CAPTURE capture;
};

namespace {

TEST_F(MsgPost, SuppressionGivesNullWarningsAndInfosButNeverErrors)
{
    struct CASE {
        MSG_POST_TYPE type;
        unsigned int id;
        bool suppressed;
        bool expect_null;
    } cases[] = {
        {MSG_POST_WARNING, 329005, true, true},  {MSG_POST_INFO, 19493, true, true},
        {MSG_POST_ERROR, 12474, true, false},    {MSG_POST_WARNING, 329001, false, false},
        {MSG_POST_INFO, 16310, false, false},    {MSG_POST_ERROR, 18293, false, false},
    };
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    for (const CASE& c : cases) {
        index->set_suppressed(c.id, c.suppressed);
        EXPECT_EQ(index->is_suppressed(c.id), c.suppressed);
        std::unique_ptr<MSG_POST> msg(make_msg(c.type, c.id, "Pin \"%1!s!\" is odd/WTST_ODD", "p"));
        EXPECT_EQ(msg->is_null(), c.expect_null) << c.id;
        // A null message also reports success; whether anything was shown is checked by the next
        // line.
        EXPECT_TRUE(msg->post()) << c.id;
        EXPECT_EQ(capture.has_message(static_cast<int>(c.id)), !c.expect_null) << c.id;
    }
    // Six rows less the suppressed warning and the suppressed information leave four. Error 12474
    // is among them although its id is suppressed.
    EXPECT_EQ(capture.messages.size(), 4u);
    EXPECT_EQ(msg_get_error_count(), 2);
    EXPECT_EQ(msg_get_warning_count(), 1);
    EXPECT_EQ(msg_get_info_count(), 1);
    index->set_suppressed(329005, false);
    EXPECT_FALSE(index->is_suppressed(329005));
}

TEST_F(MsgPost, RecordCarriesFilledTextMnemonicAndSubMessages)
{
    std::unique_ptr<MSG_POST> top(make_msg(MSG_POST_WARNING, 16638,
                                           "Removed following I/O cells that do not connect to top-level pins/WPEX_REMOVE_UNCONNECTED_IO_TOP"));
    top->add_msg(make_msg(MSG_POST_INFO, 16636, "%1!s!/IPEX_REMOVE_UNCONNECTED_IO", "a|obuf"));
    // Has to precede the next make_msg() call, which then returns an MSG_I_NULL.
    MSG_INDEX::get_default_index()->set_suppressed(16637, true);
    top->add_msg(make_msg(MSG_POST_INFO, 16637, "hidden %1!s!/IPEX_HIDDEN", "x")); // a null sub-message shows nothing
    top->add_msg(make_msg(MSG_POST_INFO, 16636, "%1!s!/IPEX_REMOVE_UNCONNECTED_IO", "b|ibuf"));
    // Counts the null sub-message too; the record below holds only the other two.
    EXPECT_EQ(top->get_sub_msg_count(), 3u);
    ASSERT_TRUE(top->post());

    ASSERT_EQ(capture.messages.size(), 1u);
    const MSG_RECORD& r = capture.messages[0];
    EXPECT_EQ(r.severity, 'W');
    EXPECT_EQ(r.id, 16638);
    EXPECT_EQ(r.mnemonic, "WPEX_REMOVE_UNCONNECTED_IO_TOP");
    ASSERT_EQ(r.sub_messages.size(), 2u);
    EXPECT_EQ(msg_render(r), "Warning (16638): Removed following I/O cells that do not connect to top-level pins\n"
                             "    Info (16636): a|obuf\n"
                             "    Info (16636): b|ibuf\n");
    EXPECT_EQ(msg_get_warning_count(), 1);
    EXPECT_EQ(msg_get_info_count(), 0) << "sub-messages are part of their parent, not posts of their own";
}

TEST_F(MsgPost, SeverityLevelTypeChangeAndUnfilledMessages)
{
    std::unique_ptr<MSG_POST> critical(make_msg(MSG_POST_WARNING, 329004, "Load on \"%1!s!\" above %2!d! pF/WZEB_CAP", "p", 10));
    critical->set_severity_level(1);
    std::unique_ptr<MSG_POST> demoted(make_msg(MSG_POST_ERROR, 18108, "Can't place pins at %1!s!/EPEX_SAME_LOC", "PIN_A1"));
    // Changes the kind after the text and id are set. Both stay, but the message is rendered and
    // counted as a warning.
    demoted->set_type(MSG_POST_WARNING);
    ASSERT_TRUE(critical->post());
    ASSERT_TRUE(demoted->post());
    EXPECT_EQ(msg_render(capture.messages[0]), "Critical Warning (329004): Load on \"p\" above 10 pF\n");
    EXPECT_EQ(msg_render(capture.messages[1]), "Warning (18108): Can't place pins at PIN_A1\n");
    EXPECT_EQ(msg_get_error_count(), 0);
    EXPECT_EQ(msg_get_warning_count(), 2);

    // Neither filled nor given an id, yet not a null variant, so post() returns false and the
    // capture stays at two messages.
    MSG_E empty;
    EXPECT_FALSE(empty.post()) << "a message with neither text nor id has nothing to show";
    EXPECT_EQ(capture.messages.size(), 2u);
}

TEST_F(MsgPost, DefaultReportCountsPostsOfEachKind)
{
    MSG_REPORT* report = msg_get_default_report();
    // Starts at -1 so that a get_count() that left its output untouched would be noticed.
    int errors = -1;
    report->get_count(MSG_POST_ERROR, errors);
    EXPECT_EQ(errors, 0);
    // The temporary unique_ptr deletes each message at the end of its statement, after the post.
    // Three posts of the same id count as three.
    for (int i = 0; i < 3; ++i) std::unique_ptr<MSG_POST>(make_msg(MSG_POST_ERROR, 171000, "Can't fit/EGANDE_FAIL"))->post();
    std::unique_ptr<MSG_POST>(make_msg(MSG_POST_INFO, 11218, "elapsed %1!s!/IGANDE_END", "00:00:01"))->post();
    EXPECT_EQ(report->get_count(MSG_POST_ERROR), 3);
    EXPECT_EQ(report->get_count(MSG_POST_INFO), 1);
    EXPECT_EQ(report->get_count(MSG_POST_WARNING), 0);
    EXPECT_EQ(msg_get_error_count(), 3);
}

TEST_F(MsgPost, ConcurrentPostsAreAllCounted)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                std::unique_ptr<MSG_POST> m(make_msg(MSG_POST_ERROR, 329006, "pin %1!d!/EZEB_X", i));
                m->post();
            }
        });
    // The totals are read after all threads have ended: 4 threads with 200 posts each make 800. A
    // lost update in the counter or in the capture's list would show as a smaller number.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(msg_get_error_count(), 800);
    EXPECT_EQ(capture.messages.size(), 800u);
}

TEST_F(MsgPost, LocationsAreCopiedExtendedAndRendered)
{
    std::unique_ptr<MSG_POST> msg(make_msg(MSG_POST_ERROR, 12868, "Can't place nodes at %1!s!/EGANDE_SAME_LOC", "X1_Y1"));

    // One assignment-editor schema extended in place by a second atom.
    MSG_ASE_LOCATION_SCHEMA ase(1);
    ase.add_iname("top|a", 0);
    msg->add_location(ase.get_unmodified_source().get_string(), &ase, "", "");
    // The lookup returns the base type. A successful cast also shows that the attached copy kept
    // its derived class and was not cut down to the base schema.
    auto* found = dynamic_cast<MSG_ASE_LOCATION_SCHEMA*>(msg->find_last_location_schema(MSG_LOCATION_ASSIGNMENT_EDITOR));
    ASSERT_NE(found, nullptr);
    // Changes the copy inside the message, which is why "top|b" appears in the rendering.
    found->add_iname("top|b", 0);
    ase.add_iname("not|attached", 0); // the message holds a copy

    MSG_PPL_LOCATION_SCHEMA ppl("top.ppl");
    ppl.push_back_node_name("clk");
    msg->add_location("top.ppl", &ppl, "", "");

    MSG_GEN_LOCATION_SCHEMA gen;
    gen.add_object(new MSG_GEN_LOC_NODE("top|a", 0));
    gen.add_object(new MSG_GEN_LOC_NODE(77u));
    msg->add_location("temporary_test_loc", &gen, "", "");

    MSG_LOCATION_SCHEMA source("rtl/top.v", 12);
    // This overload takes the key from the location's source identifier, so key 3, the fourth
    // location, is "rtl/top.v".
    msg->add_location(MSG_LOCATION(source.get_unmodified_source(), source));

    EXPECT_EQ(msg->find_last_location_schema(MSG_LOCATION_GENERATED)->get_location_type(), MSG_LOCATION_GENERATED);
    // No attached schema has type 99, so the search runs through all four and gives null.
    EXPECT_EQ(msg->find_last_location_schema(99), nullptr);
    EXPECT_EQ(msg->get_location_key(3), "rtl/top.v");
    ASSERT_TRUE(msg->post());
    // Locations appear in the order they were attached. The node built from a number alone is
    // shown by its name id.
    EXPECT_EQ(msg_render(capture.messages.at(0)), "Error (12868): Can't place nodes at X1_Y1\n"
                                                  "    Location: Assignment Editor: top|a, top|b\n"
                                                  "    Location: Pin Planner top.ppl: clk\n"
                                                  "    Location: Node: top|a, name id 77\n"
                                                  "    Location: rtl/top.v(12)\n");
}

TEST_F(MsgPost, CopyKeepsLocationsAndSubMessagesOnRequest)
{
    std::unique_ptr<MSG_POST> original(make_msg(MSG_POST_WARNING, 171092, "Ignoring previous placement/WGANDE_TOP"));
    original->add_msg(make_msg(MSG_POST_WARNING, 171093, "Node %1!s!/WGANDE_NODE", "n"));
    MSG_PPL_LOCATION_SCHEMA ppl("top.ppl");
    original->add_location("top.ppl", &ppl, "", "");

    MSG_POST deep(*original, true);
    MSG_POST shallow(*original, false);
    // Destroys the source before the checks, so the copies have to stand on their own schemas and
    // sub-messages.
    original.reset();
    EXPECT_EQ(deep.get_type(), MSG_POST_WARNING);
    EXPECT_EQ(deep.get_id(), 171092u);
    EXPECT_EQ(deep.get_sub_msg_count(), 1u);
    EXPECT_EQ(deep.get_sub_msg(0)->get_text(), "Node n");
    EXPECT_EQ(deep.get_location_count(), 1u);
    EXPECT_EQ(shallow.get_sub_msg_count(), 0u);
    // Leaving out sub-messages does not leave out locations.
    EXPECT_EQ(shallow.get_location_count(), 1u);

    MSG_W_NULL null_warning;
    // The copy is a plain MSG_POST, so being null must come from the copied flag and not from the
    // class.
    MSG_POST null_copy(null_warning, true);
    EXPECT_TRUE(null_copy.is_null());
}

// Each call must raise an internal error with the exact condition text and module "MSG". The
// self-attachment case also relies on the check running before ownership is taken, because msg
// lives on the stack and must not be deleted.
TEST_F(MsgPost, NullArgumentsAreInternalErrors)
{
    MSG_E msg;
    struct CASE {
        const char* condition;
        std::function<void()> call;
    } cases[] = {
        {"sub_msg != NULL", [&] { msg.add_msg(nullptr); }},
        {"sub_msg != this", [&] { msg.add_msg(&msg); }},
        {"schema != NULL", [&] { msg.add_location("k", nullptr, "", ""); }},
        {"m_msg_e", [] { MSG_E_ERRC errc(nullptr); }},
    };
    for (const CASE& c : cases) {
        try {
            c.call();
            // Reached only when the call returns normally; the loop then goes on to the remaining
            // cases.
            ADD_FAILURE() << c.condition << " did not fail";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "MSG");
        }
    }
}

TEST_F(MsgPost, ErrorValueOwnsAndPostsItsMessage)
{
    // make_msg() returns the base pointer; the downcast holds because an error is created as MSG_E
    // whatever the suppressions say.
    MSG_E_ERRC errc(static_cast<MSG_E*>(make_msg(MSG_POST_ERROR, 20248,
                                                 "Preserved %1!s! partition '%2!s!' is missing wire LUTs/EGANDE_MISSING",
                                                 "PR", "p1")));
    EXPECT_STREQ(MSG_E_ERRC::TYPE_NAME, "class MSG_E_ERRC");
    EXPECT_EQ(errc.get_text(), "Preserved PR partition 'p1' is missing wire LUTs");
    EXPECT_TRUE(errc.post());
    EXPECT_EQ(msg_get_error_count(), 1);
    // release() hands the message to the caller, who must delete it. The error value is left
    // without one, so its next post() returns false.
    std::unique_ptr<MSG_E> released(errc.release());
    EXPECT_FALSE(errc.post());
}

// The debug factories' form: a printf-style format and its argument list.
MSG_D* new_debug_msg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Passes a va_list, so printf conversions apply here instead of the numbered placeholders
// make_msg() uses. The caller owns the result. The separate declaration above carries the format
// attribute, which lets the compiler check arguments against the format.
MSG_D* new_debug_msg(const char* format, ...)
{
    MSG_D* msg = new MSG_D(nullptr);
    va_list args;
    va_start(args, format);
    msg->fill_args(format, args);
    va_end(args);
    // Without this the message would keep an empty module name and level 0.
    msg->set_enabled("GANDE", 2);
    return msg;
}

TEST_F(MsgPost, DebugMessagesGoToTheModulesDebugChannel)
{
    std::unique_ptr<MSG_D> msg(new_debug_msg("atom %d of type %s\n", 42, "LCELL"));
    EXPECT_EQ(msg->get_text(), "atom 42 of type LCELL");
    EXPECT_TRUE(msg->post());
    // Debug messages bypass msg_deliver(), so they appear neither among the captured messages nor
    // in the counters.
    EXPECT_TRUE(capture.messages.empty());
    ASSERT_EQ(capture.debug_lines.size(), 1u);
    EXPECT_EQ(capture.debug_lines[0], "GANDE: atom 42 of type LCELL");
    EXPECT_EQ(msg_get_info_count() + msg_get_error_count() + msg_get_warning_count(), 0);
}

void print_line(const char* module, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Turns variable arguments into the va_list that msg_vdebug_print() takes.
void print_line(const char* module, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    msg_vdebug_print(module, format, args);
    va_end(args);
}

TEST_F(MsgPost, VdebugPrintWritesOneLine)
{
    print_line("DAX", "clock %s period %.1f\n", "clk", 2.5);
    ASSERT_EQ(capture.debug_lines.size(), 1u);
    // The newline in the format ends the line and is not part of the captured text.
    EXPECT_EQ(capture.debug_lines[0], "DAX: clock clk period 2.5");
}

} // namespace
