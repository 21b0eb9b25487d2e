#include "kfm_zlib/kfm_zlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// zlib counts in uInt (32 bits) per call; longer buffers are fed in pieces.
constexpr std::size_t KFM_ZLIB_PIECE = UINT_MAX;

// Hands zlib the next piece of each buffer: its 32-bit counters take what
// is left, up to their limit.
void kfm_zlib_refill(z_stream& stream, std::size_t& in_left, std::size_t& out_left)
{
    in_left += stream.avail_in;
    out_left += stream.avail_out;
    stream.avail_in = static_cast<uInt>(std::min(in_left, KFM_ZLIB_PIECE));
    stream.avail_out = static_cast<uInt>(std::min(out_left, KFM_ZLIB_PIECE));
    in_left -= stream.avail_in;
    out_left -= stream.avail_out;
}

int kfm_zlib_status(int zlib_status)
{
    switch (zlib_status) {
    case Z_OK:
    case Z_STREAM_END:
        return ZLIB_OK;
    case Z_MEM_ERROR:
        return ZLIB_MEMORY_ERROR;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
        return ZLIB_DATA_ERROR;
    default:
        return ZLIB_BUFFER_ERROR;
    }
}

} // namespace

std::size_t zlib_compress_bound(std::size_t source_length)
{
    // zlib's own bound, with room for the extra block ends of a source fed
    // in several pieces.
    return static_cast<std::size_t>(compressBound(static_cast<uLong>(source_length))) + 64;
}

int zlib_compress(unsigned char* dst, std::size_t* dst_length, const unsigned char* src, std::size_t src_length)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return ZLIB_MEMORY_ERROR;
    std::size_t capacity = *dst_length, in_left = src_length, out_left = capacity;
    stream.next_in = const_cast<unsigned char*>(src);
    stream.next_out = dst;
    // zlib answers Z_OK while it makes progress and Z_BUF_ERROR when it
    // cannot (the room ran out).
    int status = Z_OK;
    do {
        kfm_zlib_refill(stream, in_left, out_left);
        status = deflate(&stream, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
    } while (status == Z_OK);
    std::size_t written = capacity - out_left - stream.avail_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return status == Z_MEM_ERROR ? ZLIB_MEMORY_ERROR : ZLIB_BUFFER_ERROR;
    *dst_length = written;
    return ZLIB_OK;
}

int zlib_uncompress(unsigned char* dst, std::size_t* dst_length, const unsigned char* src, std::size_t src_length)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return ZLIB_MEMORY_ERROR;
    std::size_t capacity = *dst_length, in_left = src_length, out_left = capacity;
    stream.next_in = const_cast<unsigned char*>(src);
    stream.next_out = dst;
    // Z_BUF_ERROR once no progress is possible: the source ended before its
    // stream did, or the room ran out.
    int status = Z_OK;
    do {
        kfm_zlib_refill(stream, in_left, out_left);
        status = inflate(&stream, Z_NO_FLUSH);
    } while (status == Z_OK);
    std::size_t written = capacity - out_left - stream.avail_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return kfm_zlib_status(status);
    *dst_length = written;
    return ZLIB_OK;
}

int zlib_uncompress_bounded(std::string& out, const unsigned char* src, std::size_t src_length, std::size_t limit,
                            std::size_t* src_used)
{
    out.clear();
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return ZLIB_MEMORY_ERROR;
    std::size_t in_left = src_length;
    stream.next_in = const_cast<unsigned char*>(src);
    int status = Z_OK;
    std::size_t written = 0;
    // The output grows by doubling from a modest start, so a short source
    // that claims much costs only what it really inflates to.
    constexpr std::size_t first_room = 1 << 16;
    do {
        if (written == out.size()) {
            if (out.size() >= limit) {
                status = Z_BUF_ERROR;
                break;
            }
            out.resize(std::min(limit, std::max(first_room, 2 * out.size())));
        }
        in_left += stream.avail_in;
        stream.avail_in = static_cast<uInt>(std::min(in_left, KFM_ZLIB_PIECE));
        in_left -= stream.avail_in;
        const std::size_t room = std::min(out.size() - written, KFM_ZLIB_PIECE);
        stream.next_out = reinterpret_cast<unsigned char*>(out.data()) + written;
        stream.avail_out = static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        written += room - stream.avail_out;
        // No progress with room left and no input left: the source ended early.
        if (status == Z_BUF_ERROR && stream.avail_out != 0) break;
        if (status == Z_BUF_ERROR) status = Z_OK;
    } while (status == Z_OK);
    const std::size_t used = src_length - in_left - stream.avail_in;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        out.clear();
        return kfm_zlib_status(status);
    }
    out.resize(written);
    if (src_used != nullptr) *src_used = used;
    return ZLIB_OK;
}

const char* zlib_status_text(int status)
{
    switch (status) {
    case ZLIB_OK:
        return "ok";
    case ZLIB_BUFFER_ERROR:
        return "buffer error";
    case ZLIB_DATA_ERROR:
        return "data error";
    case ZLIB_MEMORY_ERROR:
        return "out of memory";
    default:
        return "unknown status";
    }
}
