/*
 * Tests a collector that queues messages until they are posted, moved below a parent message or
 * moved to another collector. Each of these ways out empties the queue and keeps the order of the
 * messages. The tests watch the result through a message capture, the parent's sub-messages or the
 * second collector's queue.
 */
#include "db_hep/hep_msgr.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Returns a heap-allocated message that the tests hand to a collector and never delete themselves.
MSG_POST* error(const std::string& text)
{
    auto* msg = new MSG_E();
    msg->fill_args(text + "/EHEP_TEST");
    return msg;
}

TEST(HepMsgr, PostShowsTheMessagesOnceInOrder)
{
    MSG_CAPTURE capture;
    {
        HEP_MSGR msgr(0);
        msgr.add(error("first"));
        msgr.add(error("second"));
        EXPECT_EQ(msgr.get_queue().size(), 2u);
        msgr.post();
        // The first call emptied the queue, so the second has nothing left to show.
        msgr.post();
        EXPECT_TRUE(msgr.get_queue().empty());
        // Never posted: the collector goes out of scope before the capture is read, which shows
        // that its end discards queued messages silently.
        msgr.add(error("dropped"));
    }
    std::vector<std::string> texts;
    for (const MSG_RECORD& record : capture.messages) texts.push_back(record.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

TEST(HepMsgr, CountsAndMovesTheMessagesBelowAParent)
{
    HEP_MSGR msgr(0);
    EXPECT_EQ(msgr.count(0, -1), 0);
    msgr.add(error("first"));
    auto* warning = new MSG_W();
    warning->fill_args("second/WHEP_TEST");
    msgr.add(warning);
    msgr.add(error("third"));
    EXPECT_EQ(msgr.count(MSG_POST_ERROR, -1), 2);
    EXPECT_EQ(msgr.count(MSG_POST_WARNING, -1), 1);
    EXPECT_EQ(msgr.count(MSG_POST_ERROR, 1), 1);

    MSG_E parent;
    parent.fill_args("parent/EHEP_PARENT");
    msgr.transfer_to(&parent);
    EXPECT_TRUE(msgr.get_queue().empty());
    ASSERT_EQ(parent.get_sub_msg_count(), 3u);
    // The warning keeps its middle place, so the move does not group messages by type.
    EXPECT_EQ(parent.get_sub_msg(1)->get_type(), MSG_POST_WARNING);
    EXPECT_EQ(parent.get_sub_msg(2)->make_record().text, "third");
}

TEST(HepMsgr, MessagesPointAtAtomsAndMoveToAnotherCollector)
{
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* a = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "a");
    KRB_ATOM_NODE* b = krb_test::add_atom(netlist, KRB_ATOM_FF_ENUM, "b");
    HEP_MSGR first(0), second(0);
    first.add_msg(error("one"), a);
    first.add(error("two"), a, b);
    auto* info = new MSG_I();
    info->fill_args("three/IHEP_TEST");
    second.add(info);
    // The atoms given to add() become the message's location, and several atoms share one location
    // entry.
    EXPECT_EQ(first.get_queue().front()->get_location_schema(0).describe(), "Node: a");
    EXPECT_EQ(first.get_queue().back()->get_location_schema(0).describe(), "Node: a, b");
    first.transfer_to(&second);
    EXPECT_TRUE(first.get_queue().empty());
    EXPECT_EQ(second.count(HEP_MSGR::ALL_TYPES, -1), 3);
    EXPECT_EQ(second.count(MSG_POST_ERROR, -1), 2);
    EXPECT_EQ(second.get_queue().front()->make_record().text, "three");  // appended after what it had
    // Moving a collector into itself must neither lose nor double its messages.
    second.transfer_to(&second);  // nothing moves
    EXPECT_EQ(second.count(HEP_MSGR::ALL_TYPES, -1), 3);
}

TEST(HepMsgr, BadArgumentsAreInternalErrors)
{
    HEP_MSGR msgr(0);
    // The casts in the table choose between the two transfer_to() overloads, since a bare nullptr
    // would fit both.
    struct {
        const char* condition;
        std::function<void()> call;
    } const cases[] = {
        {"mode == 0", [] { HEP_MSGR other(1); }},
        {"msg != NULL", [&] { msgr.add(nullptr); }},
        {"parent != NULL", [&] { msgr.transfer_to(static_cast<MSG_POST*>(nullptr)); }},
        {"other != NULL", [&] { msgr.transfer_to(static_cast<HEP_MSGR*>(nullptr)); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no internal error for " << c.condition;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // Compares the exact condition, so an internal error raised by a different check does
            // not pass for the expected one.
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "HEP");
        }
    }
}

} // namespace
