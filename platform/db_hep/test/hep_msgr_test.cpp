#include "db_hep/hep_msgr.h"

#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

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
        msgr.post();
        EXPECT_TRUE(msgr.get_queue().empty());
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
    EXPECT_EQ(parent.get_sub_msg(1)->get_type(), MSG_POST_WARNING);
    EXPECT_EQ(parent.get_sub_msg(2)->make_record().text, "third");
}

TEST(HepMsgr, BadArgumentsAreInternalErrors)
{
    HEP_MSGR msgr(0);
    struct {
        const char* condition;
        std::function<void()> call;
    } const cases[] = {
        {"mode == 0", [] { HEP_MSGR other(1); }},
        {"msg != NULL", [&] { msgr.add(nullptr); }},
        {"parent != NULL", [&] { msgr.transfer_to(nullptr); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no internal error for " << c.condition;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), c.condition);
            EXPECT_EQ(e.module(), "HEP");
        }
    }
}

} // namespace
