/*
 * Stores a segment as a 32-byte header followed by its payload, and turns such a file back into
 * the plain bytes. Writing compresses if asked, builds the header from the resulting sizes, then
 * passes header and payload to one FIO_ATOMIC_FILE. Reading goes the other way, checking sizes
 * before it allocates or decompresses and the checksum last. Both directions share the layout by
 * offset, so a change in one needs the same change in the other.
 */
#include "db_yem/yem_archive.h"

#include "kfm_fio/fio_atomic_file.h"

#include "kfm_msg/msg_debug.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

const char MAGIC[4] = {'V', 'Y', 'E', 'M'};
// magic, version, compression type, stored length, plain length, CRC-32
constexpr std::size_t HEADER_BYTES = 4 + 4 + 4 + 8 + 8 + 4;

// Lowest byte first, whatever the machine's byte order: 3 in four bytes becomes 03 00 00 00.
void put(std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Inverse of put, without a bounds check: the caller must know that the field lies inside the
// vector, as read_segment does after refusing files under 32 bytes.
std::uint64_t get(const std::vector<unsigned char>& in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[at + i]) << (8 * i);
    return value;
}

std::uint32_t crc_of(const std::vector<unsigned char>& bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    std::size_t at = 0;
    while (at < bytes.size()) {
        // zlib takes the length as a uInt, so long input goes in pieces of at most 1 GiB, each
        // continuing the previous crc; 2.5 GiB takes three calls.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - at, 1u << 30);
        crc = crc32(crc, bytes.data() + at, static_cast<uInt>(chunk));
        at += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::vector<unsigned char> compress(const std::vector<unsigned char>& plain, int level, const std::string& file)
{
    // Levels above 9 are held at 9, so 12 compresses like 9.
    const std::uint32_t preset = level < 0 ? LZMA_PRESET_DEFAULT : static_cast<std::uint32_t>(std::min(level, 9));
    // The bound covers incompressible input, so the one-shot encoder has room enough. LZMA's own
    // check is left out below because the header's CRC-32 already covers the plain bytes.
    std::vector<unsigned char> out(lzma_stream_buffer_bound(plain.size()));
    std::size_t used = 0;
    if (lzma_easy_buffer_encode(preset, LZMA_CHECK_NONE, nullptr, plain.data(), plain.size(), out.data(), &used,
                                out.size()) != LZMA_OK)
        throw YEM_DATABASE_EXCEPTION("Can't compress " + file);
    out.resize(used);
    return out;
}

// The output grows with what the stream really gives (never to the
// declared size up front, which a hostile header may set to the limit) and
// must end exactly at the declared size.
std::vector<unsigned char> decompress(const unsigned char* data, std::size_t size, std::uint64_t plain_size,
                                      const std::string& file)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    // A stream that needs more than 256 MiB of decoder memory makes lzma_code return an error,
    // which ends the loop and is refused below.
    if (lzma_stream_decoder(&stream, 256ull << 20, 0) != LZMA_OK)
        throw YEM_DATABASE_EXCEPTION("Can't decompress " + file);
    std::vector<unsigned char> out;
    constexpr std::size_t CHUNK = 1u << 16;
    stream.next_in = data;
    stream.avail_in = size;
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK) {
        // For a declared size of 100000 the first pass offers 65536 + 1 bytes and, if all are
        // filled, the second 34463 + 1. Once the size is reached, room is 0 and the extra byte
        // alone lets the decoder go on to its end marker.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, plain_size - out.size()));
        const std::size_t at = out.size();
        // One byte past the declared size shows a stream that is too long.
        out.resize(at + room + 1);
        stream.next_out = out.data() + at;
        stream.avail_out = room + 1;
        r = lzma_code(&stream, LZMA_FINISH);
        out.resize(out.size() - stream.avail_out);
        if (out.size() > plain_size) break;
        // Input used up with output space to spare means the stream stops short; r is still
        // LZMA_OK, so whole becomes false.
        if (r == LZMA_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    // Bytes after the end marker are refused as well. The throw waits until lzma_end has released
    // the decoder's memory.
    const bool whole = r == LZMA_STREAM_END && stream.avail_in == 0 && out.size() == plain_size;
    lzma_end(&stream);
    if (!whole) throw YEM_DATABASE_EXCEPTION("Damaged compressed data in " + file);
    return out;
}


} // namespace

void YEM_DATABASE_EXCEPTION::report() const { msg_local_debug("YEM", 1, "%s", what()); }

std::string YEM_BASE_SEGMENT::filename(const YEM_ARCHIVE& archive, const std::string& segment_name,
                                       const std::string& extension)
{
    // With path a/b and extension krb, an empty segment name gives a/b.krb and the name top gives
    // a/b.top.krb.
    std::string name = archive.get_path();
    if (!segment_name.empty()) name += "." + segment_name;
    return name + "." + extension;
}

void YEM_ARCHIVE::write_segment(const std::string& segment_name, const std::string& extension,
                                const std::vector<unsigned char>& bytes, int level, CLW_COMPRESSION_TYPE type) const
{
    const std::string file = YEM_BASE_SEGMENT::filename(*this, segment_name, extension);
    if (type != CLW_COMPRESSION_NONE && type != CLW_COMPRESSION_LZMA)
        throw YEM_DATABASE_EXCEPTION("Unknown compression type " + std::to_string(type) + " for " + file);
    const std::vector<unsigned char> stored = type == CLW_COMPRESSION_LZMA ? compress(bytes, level, file) : bytes;
    // Order and widths must match the offsets in read_segment: version at 4, type at 8, stored
    // length at 12, plain length at 20, checksum at 28, payload from 32.
    std::vector<unsigned char> header(MAGIC, MAGIC + 4);
    put(header, FORMAT_VERSION, 4);
    put(header, static_cast<std::uint32_t>(type), 4);
    put(header, stored.size(), 8);
    put(header, bytes.size(), 8);
    put(header, crc_of(bytes), 4);

    // The bytes go to a new file next to the segment's (never through an
    // existing file or a symbolic link planted under the name), reach the
    // disk and then replace the segment's name in one step, keeping the
    // permissions of the file they replace.
    std::error_code folder_error;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, folder_error);
    FIO_ATOMIC_FILE out(file);
    const auto bytes_of = [](const std::vector<unsigned char>& v) {
        return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
    };
    // The chain stops at the first failure, so commit runs only after both writes succeeded.
    const bool written = out.open() && out.write(bytes_of(header)) && out.write(bytes_of(stored)) && out.commit();
    if (!written) throw YEM_DATABASE_EXCEPTION(out.error());
}

std::vector<unsigned char> YEM_ARCHIVE::read_segment(const std::string& segment_name,
                                                     const std::string& extension) const
{
    const std::string file = YEM_BASE_SEGMENT::filename(*this, segment_name, extension);
    const std::string not_regular = fio_not_a_regular_file(file);
    if (!not_regular.empty()) throw YEM_DATABASE_EXCEPTION("Can't open " + file + ": it " + not_regular);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw YEM_DATABASE_EXCEPTION("Can't open " + file);
    std::error_code error;
    const std::uintmax_t file_size = std::filesystem::file_size(file, error);
    // Both size limits come before the allocation: the lower one makes the fixed-offset header
    // reads valid, the upper one bounds the memory taken.
    if (error || file_size < HEADER_BYTES) throw YEM_DATABASE_EXCEPTION("Truncated archive " + file);
    if (file_size > MAX_SEGMENT_BYTES + HEADER_BYTES) throw YEM_DATABASE_EXCEPTION("Archive too large " + file);

    std::vector<unsigned char> whole(static_cast<std::size_t>(file_size));
    in.read(reinterpret_cast<char*>(whole.data()), static_cast<std::streamsize>(whole.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != file_size) throw YEM_DATABASE_EXCEPTION("Can't read " + file);
    if (std::memcmp(whole.data(), MAGIC, 4) != 0) throw YEM_DATABASE_EXCEPTION("Not an archive: " + file);
    if (get(whole, 4, 4) != FORMAT_VERSION)
        throw YEM_DATABASE_EXCEPTION("Unsupported archive version " + std::to_string(get(whole, 4, 4)) + " in " + file);
    const std::uint64_t type = get(whole, 8, 4);
    const std::uint64_t stored_size = get(whole, 12, 8);
    const std::uint64_t plain_size = get(whole, 20, 8);
    const auto crc = static_cast<std::uint32_t>(get(whole, 28, 4));
    // The payload must fill the rest of the file exactly: a 132-byte file needs a stored length of
    // 100.
    if (stored_size != file_size - HEADER_BYTES) throw YEM_DATABASE_EXCEPTION("Truncated archive " + file);
    // A small LZMA payload can declare a huge plain length, so that needs a limit of its own.
    if (plain_size > MAX_SEGMENT_BYTES) throw YEM_DATABASE_EXCEPTION("Archive too large " + file);

    std::vector<unsigned char> plain;
    if (type == CLW_COMPRESSION_NONE) {
        if (plain_size != stored_size) throw YEM_DATABASE_EXCEPTION("Damaged archive " + file);
        plain.assign(whole.begin() + HEADER_BYTES, whole.end());
    } else if (type == CLW_COMPRESSION_LZMA) {
        plain = decompress(whole.data() + HEADER_BYTES, static_cast<std::size_t>(stored_size), plain_size, file);
    } else {
        throw YEM_DATABASE_EXCEPTION("Unknown compression type " + std::to_string(type) + " in " + file);
    }
    if (crc_of(plain) != crc) throw YEM_DATABASE_EXCEPTION("Checksum mismatch in " + file);
    return plain;
}
