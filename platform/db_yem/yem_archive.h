#pragma once
// Archives of the persistent-object database: each segment of an archive is
// one file, "<archive path>[.<segment name>].<extension>", holding a header
// (magic "VYEM", format version, compression type, stored and plain
// lengths, CRC-32 of the plain bytes) and the segment's bytes, plain or
// LZMA-compressed. Reading checks every length against the bytes that are
// really there and the checksum against the bytes read, so a truncated,
// damaged or hostile file is a YEM_DATABASE_EXCEPTION and yields nothing.
// Writing goes to a new temporary file of a fresh name (created
// exclusively, so never through an existing file or a symbolic link) that
// replaces the segment's file only when complete.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failed read or write of an archive. report() writes it to the debug
// channel of module "YEM".
class YEM_DATABASE_EXCEPTION : public std::runtime_error {
public:
    explicit YEM_DATABASE_EXCEPTION(const std::string& what) : std::runtime_error(what) {}
    void report() const;
};

enum CLW_COMPRESSION_TYPE : int {
    CLW_COMPRESSION_NONE = 0,
    CLW_COMPRESSION_LZMA = 2,
};

class YEM_ARCHIVE {
public:
    explicit YEM_ARCHIVE(std::string path) : m_path(std::move(path)) {}
    const std::string& get_path() const { return m_path; }
    // Nothing stays open between segment reads and writes; true.
    bool close() const { return true; }

    // Level -1 with CLW_COMPRESSION_NONE stores the bytes as they are;
    // CLW_COMPRESSION_LZMA compresses them at LEVEL (0 to 9; -1 the
    // default). Throws YEM_DATABASE_EXCEPTION when the file can't be
    // written.
    void write_segment(const std::string& segment_name, const std::string& extension,
                       const std::vector<unsigned char>& bytes, int level, CLW_COMPRESSION_TYPE type) const;
    // The segment's plain bytes. Throws YEM_DATABASE_EXCEPTION for a missing,
    // short, damaged or oversized file.
    std::vector<unsigned char> read_segment(const std::string& segment_name, const std::string& extension) const;

    // Segments larger than this are refused on reading (1 GiB).
    static constexpr std::uint64_t MAX_SEGMENT_BYTES = 1ull << 30;
    // Raised whenever what a segment's objects stream changes, so that an
    // archive of an older layout is refused (and made anew by its owner)
    // rather than misread. 2: results and waveform sets of simulation
    // caches are persistent objects, a set held by several results stored
    // once. 3: cache keys are stored under a hash read a block at a time.
    static constexpr std::uint32_t FORMAT_VERSION = 3;

private:
    std::string m_path;
};

struct YEM_BASE_SEGMENT {
    // "<archive path>[.<segment name>].<extension>".
    static std::string filename(const YEM_ARCHIVE& archive, const std::string& segment_name,
                                const std::string& extension);
};
