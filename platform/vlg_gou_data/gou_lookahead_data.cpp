/*
 * Turns a part's stored routing lookahead into bytes and back, and attaches its two arrays to a
 * timing model. Reading goes from the file to a byte string and then through
 * gou_parse_lookahead_data, which checks the framing before it copies any words. Writing builds
 * the whole image in memory with the same field order and hands it to FIO_ATOMIC_FILE. Header
 * fields and words are put together byte by byte, so the format does not depend on the host's byte
 * order.
 */
#include "vlg_gou_data/gou_lookahead_data.h"

#include "kfm_fio/fio_atomic_file.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_gou_data/gou_timing_model.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t GOU_LOOKAHEAD_HEADER = 20;

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 or more does not shift
// into the sign of an int. The bytes 01 02 00 00 give 0x0201, or 513.
std::uint32_t gou_lookahead_word(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void gou_lookahead_put(std::string& out, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xff));
}

} // namespace

std::string gou_lookahead_path(const std::string& gou_file)
{
    // Only a suffix at the very end is replaced: "p.gou.json" gives "p.lookahead.bin", while
    // "p.json" gives "p.json.lookahead.bin".
    const std::string suffix = ".gou.json";
    if (gou_file.size() >= suffix.size() && gou_file.compare(gou_file.size() - suffix.size(), suffix.size(), suffix) == 0)
        return gou_file.substr(0, gou_file.size() - suffix.size()) + ".lookahead.bin";
    return gou_file + ".lookahead.bin";
}

GOU_LOOKAHEAD_DATA gou_parse_lookahead_data(const std::string& file, const unsigned char* bytes, std::size_t size)
{
    // This must come before the header is decoded, which reads bytes 0 to 19 unconditionally.
    if (size < GOU_LOOKAHEAD_HEADER)
        throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead has " + std::to_string(size) +
                                                 " bytes, fewer than its 20-byte header");
    GOU_LOOKAHEAD_DATA data;
    data.nx = static_cast<std::int32_t>(gou_lookahead_word(bytes));
    data.ny = static_cast<std::int32_t>(gou_lookahead_word(bytes + 4));
    data.box = static_cast<std::int32_t>(gou_lookahead_word(bytes + 8));
    // The counts are widened to 64 bits so that the sum and the multiplication by 4 below cannot
    // wrap. With 3 map words and 2 delay words the expected size is 20 + 4 * 5 = 40 bytes.
    const std::uint64_t map_words = gou_lookahead_word(bytes + 12);
    const std::uint64_t delay_words = gou_lookahead_word(bytes + 16);
    const std::uint64_t expected = GOU_LOOKAHEAD_HEADER + 4 * (map_words + delay_words);
    // The size must match exactly, so trailing bytes are refused as well as missing ones. Passing
    // this test also bounds the two resize calls below by the real input size.
    if (expected != size)
        throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead is " + std::to_string(size) + " bytes, its header (" +
                                                 std::to_string(map_words) + " map words, " +
                                                 std::to_string(delay_words) + " delay words) asks for " +
                                                 std::to_string(expected));
    // The grid needs at least one column and one row, whereas a box of 0 is accepted.
    if (data.nx <= 0 || data.ny <= 0 || data.box < 0)
        throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead's header gives a grid of " +
                                                 std::to_string(data.nx) + "x" + std::to_string(data.ny) +
                                                 " and box " + std::to_string(data.box));
    const unsigned char* p = bytes + GOU_LOOKAHEAD_HEADER;
    data.map_data.resize(map_words);
    for (std::uint64_t i = 0; i < map_words; ++i, p += 4)
        data.map_data[i] = static_cast<std::int32_t>(gou_lookahead_word(p));
    data.delay_data.resize(delay_words);
    for (std::uint64_t i = 0; i < delay_words; ++i, p += 4) {
        const std::uint32_t w = gou_lookahead_word(p);
        // Copies the bit pattern instead of converting the number, so the word 0x3f800000 becomes
        // 1.0f.
        std::memcpy(&data.delay_data[i], &w, sizeof w);
    }
    return data;
}

GOU_LOOKAHEAD_DATA gou_read_lookahead_file(const std::string& file)
{
    // The error_code overload keeps a file system error from throwing its own exception; such a
    // failure ends in the same description error as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead is not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead cannot be read");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw DEV_DESCRIPTION_ERROR(file, 0, "the stored lookahead cannot be read");
    return gou_parse_lookahead_data(file, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool gou_write_lookahead_file(const std::string& file, const GOU_LOOKAHEAD_DATA& data, std::string* error)
{
    std::string out;
    // Reserves the final size at once: the header plus four bytes for each word of both arrays.
    out.reserve(GOU_LOOKAHEAD_HEADER + 4 * (data.map_data.size() + data.delay_data.size()));
    gou_lookahead_put(out, static_cast<std::uint32_t>(data.nx));
    gou_lookahead_put(out, static_cast<std::uint32_t>(data.ny));
    gou_lookahead_put(out, static_cast<std::uint32_t>(data.box));
    gou_lookahead_put(out, static_cast<std::uint32_t>(data.map_data.size()));
    gou_lookahead_put(out, static_cast<std::uint32_t>(data.delay_data.size()));
    for (std::int32_t w : data.map_data) gou_lookahead_put(out, static_cast<std::uint32_t>(w));
    for (float f : data.delay_data) {
        std::uint32_t w = 0;
        std::memcpy(&w, &f, sizeof w);
        gou_lookahead_put(out, w);
    }
    FIO_ATOMIC_FILE stored(file);
    // The steps run in this order and stop at the first failure, so commit is reached only after
    // the whole image was written.
    if (stored.open() && stored.write(out) && stored.commit()) return true;
    if (error != nullptr) *error = stored.reason();
    return false;
}

std::shared_ptr<const GOU_TIMING_MODEL> GOU_TIMING_MODEL::with_lookahead_data(std::vector<std::int32_t> map_data,
                                                                              std::vector<float> delay_data) const
{
    // Works on a copy because the model is const here; holders of the old model keep seeing its
    // old lookahead.
    auto copy = std::make_shared<GOU_TIMING_MODEL>(*this);
    copy->m_lookahead_map_data = std::move(map_data);
    copy->m_lookahead_delay_data = std::move(delay_data);
    return copy;
}
