/*
 * Tests the stack walker, the abnormal-exit flag and the message exception. The stack tests mostly
 * compare one capture with another, by depth, skip count or line count, so they don't depend on
 * how many frames the test runner adds. The flag outlives a single call, so its test ends by
 * clearing it. The exception test reads reports back from a capture object created before the
 * throw.
 */
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_err/err_msg_exception.h"
#include "kfm_err/err_stackwalker.h"
#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Captures below depth + 1 frames of its own, so depth 6 gives six frames more than depth 0 while
// both stay under the limit of 64. Inlining would merge these frames, hence noinline.
__attribute__((noinline)) int frames_at_depth(int depth)
{
    if (depth > 0) {
        int n = frames_at_depth(depth - 1);
        asm volatile("" ::: "memory"); // keep the call from becoming a jump
        return n;
    }
    return ERR_STACKWALKER(64).get_frame_count();
}

int count_lines(const std::string& text)
{
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

} // namespace

TEST(ErrStackwalker, CapturesTheCallersFrames)
{
    ERR_STACKWALKER walker(10);
    ASSERT_GT(walker.get_frame_count(), 0);
    EXPECT_LE(walker.get_frame_count(), 10);
    const std::string text = walker.get_text();
    EXPECT_EQ(count_lines(text), walker.get_frame_count());
    EXPECT_EQ(text.rfind("#0 ", 0), 0u) << text;
    EXPECT_NE(text.find("kfm_err_test"), std::string::npos) << text;

    EXPECT_EQ(frames_at_depth(6), frames_at_depth(0) + 6);
    // The difference of 2 shows only while the whole stack fits in 64 frames; a deeper one would
    // cap both counts.
    EXPECT_EQ(ERR_STACKWALKER(64, 2).get_frame_count(), ERR_STACKWALKER(64).get_frame_count() - 2);
}

TEST(ErrStackwalker, TextIsCutToTheBuffer)
{
    ERR_STACKWALKER walker(10);
    char small[16];
    // The fill proves that the final zero comes from the call.
    std::memset(small, 'x', sizeof small);
    // The result counts the characters stored, 16 less the terminator, not the full text's length
    // as snprintf would.
    EXPECT_EQ(walker.sprint_stack_trace(small, sizeof small), 15u);
    EXPECT_EQ(small[15], '\0');
    char big[8191];
    EXPECT_EQ(walker.sprint_stack_trace(big, sizeof big), walker.get_text().size());
    EXPECT_EQ(std::string(big), walker.get_text());
    EXPECT_EQ(walker.sprint_stack_trace(big, 0), 0u);
}

TEST(ErrStackwalker, RawFramesIntoZeroedBufferPrintUpToNull)
{
    void* frames[16] = {};
    // Filling at most 15 of 16 slots leaves a null at the end, where printing has to stop.
    const int n = ERR_STACKWALKER::get_stack_trace(frames, 15, 1);
    ASSERT_GT(n, 0);
    EXPECT_LE(n, 15);
    EXPECT_EQ(frames[15], nullptr);

    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ERR_STACKWALKER::fprint_stack_trace(f, frames, 16);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(count_lines(text), n);
    EXPECT_EQ(ERR_STACKWALKER::get_stack_trace(frames, 0, 0), 0);
}

TEST(ErrAbnormalExit, SetAndClear)
{
    EXPECT_FALSE(err_is_in_abnormal_exit());
    err_set_abnormal_exit(true);
    EXPECT_TRUE(err_is_in_abnormal_exit());
    err_set_abnormal_exit(false);
    EXPECT_FALSE(err_is_in_abnormal_exit());
}

TEST(ErrMsgException, CaughtAsStdExceptionAndReportsItsMessage)
{
    MSG_CAPTURE capture;
    try {
        throw ERR_MSG_EXCEPTION(171000, "Can't read file top.db");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Can't read file top.db");
        const auto* msg = dynamic_cast<const ERR_MSG_EXCEPTION*>(&e);
        ASSERT_NE(msg, nullptr);
        msg->report();
    }
    // Stops the test here on a wrong count, before messages[0] is read.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 'E');
    EXPECT_TRUE(capture.has_message(171000));
    EXPECT_EQ(capture.messages[0].text, "Can't read file top.db");

    MSG_RECORD warning;
    warning.severity = 'W';
    warning.text = "partial read";
    ERR_MSG_EXCEPTION(warning).report();
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].severity, 'W');
}
