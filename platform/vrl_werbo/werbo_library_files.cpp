// Library files: text files, and archives (the same text, deflated or plain).
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_library_text.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_debug.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include "h/veltrim_source_dir.h"

#ifndef WERBO_LIBRARY_DIR
// A build may predefine this as a plain string literal. Wrap each use in std::string(...), which
// accepts either form and keeps the sum together.
#define WERBO_LIBRARY_DIR veltrim_source_dir() + "/platform/data/werbo"
#endif

namespace {

bool read_file(const std::string& path, std::string& bytes)
{
    // The error_code overload reports a missing or unreachable path as false instead of throwing.
    // An empty file still succeeds, with empty bytes.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool inflate_gzip(const std::string& packed, std::string& text)
{
    z_stream zs{};
    // 15 is the largest window, and adding 32 makes zlib detect a gzip or zlib header itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = static_cast<uInt>(packed.size());
    char buffer[16384];
    int rc = Z_OK;
    text.clear();
    // Each pass yields at most one buffer, so 40000 bytes take three: 16384, 16384 and 7232.
    // Cut-off input ends the loop too, because inflate returns Z_BUF_ERROR once it can make no
    // progress.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        text.append(buffer, sizeof buffer - zs.avail_out);
    }
    inflateEnd(&zs);
    // Only Z_STREAM_END shows that the stream was complete and its checksum matched; on false,
    // text may hold partial output.
    return rc == Z_STREAM_END;
}

WERBO_WAVSIM_LIBRARY* read_into(const std::string& text, const std::string& source, WERBO_WAVSIM_LIBRARY* add_to,
                                bool verbose, bool allow_redefinition)
{
    std::unique_ptr<WERBO_WAVSIM_LIBRARY> fresh;
    WERBO_WAVSIM_LIBRARY* target = add_to;
    if (target == nullptr) {
        fresh = std::make_unique<WERBO_WAVSIM_LIBRARY>();
        target = fresh.get();
    }
    std::string error;
    if (!werbo_read_library_text(text, source, *target, verbose, allow_redefinition, error)) {
        msg_local_debug("WERBO", 2, "Cannot read circuit library %s", error.c_str());
        return nullptr;
    }
    // Hands a new library to the caller; without this, fresh would delete it on return. With
    // add_to given, fresh is null and this does nothing.
    fresh.release();
    return target;
}

}  // namespace

WERBO_WAVSIM_LIBRARY* werbo_wavsim_load_library_from_yem(const std::string& path)
{
    if (path.empty()) return nullptr;
    std::vector<std::string> candidates = {path, path + ".yem", path + ".wlb"};
    if (std::filesystem::path(path).is_relative()) {
        const std::string base = std::string(WERBO_LIBRARY_DIR) + "/" + path;
        candidates.insert(candidates.end(), {base, base + ".yem", base + ".wlb"});
    }
    // The first readable candidate decides: if it is damaged or does not parse, the result is null
    // and later candidates are not tried.
    for (const std::string& candidate : candidates) {
        std::string bytes;
        if (!read_file(candidate, bytes)) continue;
        std::string text;
        // Gzip data starts with 1f 8b. The casts matter where char is signed, since 0x8b would
        // otherwise compare as -117.
        const bool packed = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
                            static_cast<unsigned char>(bytes[1]) == 0x8b;
        if (packed && !inflate_gzip(bytes, text)) {
            msg_local_debug("WERBO", 2, "Circuit library archive %s is damaged", candidate.c_str());
            return nullptr;
        }
        return read_into(packed ? text : bytes, candidate, nullptr, false, false);
    }
    msg_local_debug("WERBO", 2, "Circuit library %s not found", path.c_str());
    return nullptr;
}

WERBO_WAVSIM_LIBRARY* werbo_wavsim_load_library_from_ascii(const std::string& file, WERBO_WAVSIM_LIBRARY* add_to,
                                                           bool verbose, bool allow_redefinition)
{
    std::string text;
    if (!read_file(file, text)) {
        msg_local_debug("WERBO", 2, "Cannot open circuit library %s", file.c_str());
        return nullptr;
    }
    // Names already in add_to count as earlier definitions, and nested instances in the file may
    // refer to its sub-circuits.
    return read_into(text, file, add_to, verbose, allow_redefinition);
}

bool werbo_wavsim_dump_library(const WERBO_WAVSIM_LIBRARY* library, const std::string& file)
{
    if (library == nullptr) return false;
    // Replaces the file whole or not at all.
    return fio_write_file_atomically(file, werbo_write_library_text(*library), nullptr);
}
