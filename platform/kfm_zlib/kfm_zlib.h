#pragma once
// Compression of byte buffers as a zlib stream (RFC 1950) over the system
// zlib. Both calls take the destination's capacity in *dst_length and leave
// there the number of bytes written. The result is ZLIB_OK, or the reason
// nothing usable was written: the destination is too small (ZLIB_BUFFER_ERROR,
// which for zlib_uncompress also means that the source stops before its
// stream ends), the source is no zlib stream (ZLIB_DATA_ERROR) or memory ran
// out (ZLIB_MEMORY_ERROR).
#include <cstddef>
#include <string>

enum ZLIB_STATUS : int {
    ZLIB_OK = 0,
    ZLIB_BUFFER_ERROR = -5,
    ZLIB_DATA_ERROR = -3,
    ZLIB_MEMORY_ERROR = -4,
};

// A destination capacity that holds the compressed form of any source of
// source_length bytes.
std::size_t zlib_compress_bound(std::size_t source_length);

int zlib_compress(unsigned char* dst, std::size_t* dst_length, const unsigned char* src, std::size_t src_length);
int zlib_uncompress(unsigned char* dst, std::size_t* dst_length, const unsigned char* src, std::size_t src_length);

// Inflates one zlib stream into `out` (replaced), growing it as the stream
// unfolds, never past `limit` bytes: ZLIB_BUFFER_ERROR when the stream
// would inflate to more or the source stops before its stream ends. With
// `src_used`, the number of source bytes the stream took (the bytes after
// it are the caller's to judge). `out` is empty unless the result is ZLIB_OK.
int zlib_uncompress_bounded(std::string& out, const unsigned char* src, std::size_t src_length, std::size_t limit,
                            std::size_t* src_used = nullptr);

// "buffer error" and the like, for messages.
const char* zlib_status_text(int status);
