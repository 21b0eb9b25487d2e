/*
 * Checks the zlib wrappers by compressing generated texts, inflating them again and comparing
 * bytes, lengths and status codes. The tests get their streams from one shared helper, so a fault
 * in compression shows up in the inflate tests too. The failure cases are made by shrinking the
 * room or altering a good stream.
 */
#include "kfm_zlib/kfm_zlib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sizes the buffer by the bound, then trims it to the length written. The check is an EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::vector<unsigned char> kfm_zlib_test_compress(const std::string& text)
{
    std::vector<unsigned char> out(zlib_compress_bound(text.size()));
    std::size_t length = out.size();
    EXPECT_EQ(zlib_compress(out.data(), &length, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
              ZLIB_OK);
    out.resize(length);
    return out;
}

} // namespace

TEST(KfmZlib, RoundTripIsAZlibStream)
{
    std::string text;
    // The numbers run 0, 919, 838 and so on, repeating after 1000 steps, so the text is
    // compressible without being uniform.
    for (int i = 0; i < 5000; ++i) text += "node " + std::to_string(i * 7919 % 1000) + ";";
    std::vector<unsigned char> packed = kfm_zlib_test_compress(text);
    // Guards the two header bytes read next.
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(packed[0] & 0x0F, 8);                        // deflate method
    // For example 0x78 0x9C reads as 30876, which is 31 * 996.
    EXPECT_EQ(((packed[0] << 8) | packed[1]) % 31, 0);     // RFC 1950 header check
    std::string back(text.size(), '\0');
    std::size_t length = back.size();
    ASSERT_EQ(zlib_uncompress(reinterpret_cast<unsigned char*>(back.data()), &length, packed.data(), packed.size()),
              ZLIB_OK);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(back, text);
    // Every length of a text inflates into room of exactly its size.
    for (std::size_t n = 0; n < 300; n += 7) {
        // Starts at n = 0, so an empty text must also survive, with a capacity of zero.
        std::string part = text.substr(0, n);
        std::vector<unsigned char> p = kfm_zlib_test_compress(part);
        std::string out(n, '\0');
        std::size_t room = n;
        ASSERT_EQ(zlib_uncompress(reinterpret_cast<unsigned char*>(out.data()), &room, p.data(), p.size()), ZLIB_OK)
            << n;
        EXPECT_EQ(out, part);
    }
}

TEST(KfmZlib, FailuresAreReportedNotTruncated)
{
    std::string text(4000, 'a');
    std::vector<unsigned char> packed = kfm_zlib_test_compress(text);
    std::vector<unsigned char> out(text.size());
    struct CASE {
        const char* what;
        std::vector<unsigned char> source;
        std::size_t capacity;
        int status;
    };
    // A zlib stream ends in a four-byte checksum; losing three bytes leaves the data whole but the
    // end unreachable.
    std::vector<unsigned char> truncated(packed.begin(), packed.end() - 3);
    std::vector<unsigned char> damaged = packed;
    // The low four bits become 2 instead of 8, so the header is rejected.
    damaged[0] = 0x12;
    for (const CASE& c : {CASE{"room too small", packed, text.size() - 1, ZLIB_BUFFER_ERROR},
                          CASE{"stream cut short", truncated, text.size(), ZLIB_BUFFER_ERROR},
                          CASE{"not a zlib stream", damaged, text.size(), ZLIB_DATA_ERROR},
                          CASE{"nothing", {}, text.size(), ZLIB_BUFFER_ERROR}}) {
        // Set afresh for each case, since the call uses it for both capacity and result.
        std::size_t length = c.capacity;
        EXPECT_EQ(zlib_uncompress(out.data(), &length, c.source.data(), c.source.size()), c.status) << c.what;
        EXPECT_EQ(length, c.capacity) << c.what;  // left alone on failure
    }
    // A compressor's destination that cannot hold the stream.
    std::size_t small = 4;
    EXPECT_EQ(zlib_compress(out.data(), &small, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
              ZLIB_BUFFER_ERROR);
    EXPECT_STREQ(zlib_status_text(ZLIB_DATA_ERROR), "data error");
}

// The bounded form: the whole stream within the limit, the bytes it took,
// and the same failures, leaving nothing behind.
TEST(KfmZlib, BoundedInflateStopsAtTheLimitAndCountsTheSourceItTook)
{
    // Larger than the first 65536 bytes of room, so the output grows to 131072 and is then capped
    // at the limit.
    const std::string text(200000, 'b');
    std::vector<unsigned char> packed = kfm_zlib_test_compress(text);
    std::vector<unsigned char> trailing = packed;
    trailing.push_back(0x00);
    std::vector<unsigned char> truncated(packed.begin(), packed.end() - 3);
    struct CASE {
        const char* what;
        const std::vector<unsigned char>* source;
        std::size_t limit;
        int status;
        // Stays 0 for failures, where the count is not written.
        std::size_t used;
    };
    for (const CASE& c : {CASE{"exactly at the limit", &packed, text.size(), ZLIB_OK, packed.size()},
                          CASE{"one byte short of room", &packed, text.size() - 1, ZLIB_BUFFER_ERROR, 0},
                          CASE{"a byte after the stream", &trailing, text.size(), ZLIB_OK, packed.size()},
                          CASE{"stream cut short", &truncated, text.size(), ZLIB_BUFFER_ERROR, 0}}) {
        // Old content must be gone after success and failure alike.
        std::string out = "old";
        std::size_t used = 0;
        EXPECT_EQ(zlib_uncompress_bounded(out, c.source->data(), c.source->size(), c.limit, &used), c.status) << c.what;
        EXPECT_EQ(used, c.used) << c.what;
        EXPECT_EQ(out.size(), c.status == ZLIB_OK ? text.size() : 0u) << c.what;
    }
}
