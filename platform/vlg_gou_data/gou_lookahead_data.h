#pragma once
// The stored routing lookahead of a part as a file: <PART>.lookahead.bin
// beside the part's <PART>.gou.json. Little-endian throughout: a 20-byte
// header (int32 nx, int32 ny, int32 box size, uint32 map-data words, uint32
// delay-data words), then the map-data words (int32) and the delay-data
// words (IEEE single floats). The reader checks only the framing; what the
// words mean is the lookahead's to check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GOU_LOOKAHEAD_DATA {
    int nx = 0;
    int ny = 0;
    int box = 0;
    std::vector<std::int32_t> map_data;
    std::vector<float> delay_data;
};

// The file beside a part's delay data (".gou.json" replaced).
std::string gou_lookahead_path(const std::string& gou_file);
// Reads a file; throws DEV_DESCRIPTION_ERROR naming it when it is not a
// regular file, cannot be read, or its sizes do not match its length.
GOU_LOOKAHEAD_DATA gou_read_lookahead_file(const std::string& file);
// The same over bytes in memory; `file` names them in errors.
GOU_LOOKAHEAD_DATA gou_parse_lookahead_data(const std::string& file, const unsigned char* bytes, std::size_t size);
// Writes through FIO_ATOMIC_FILE (a regular file or the one a link leads
// to, replaced whole; anything else refused); false with the reason in
// *error.
bool gou_write_lookahead_file(const std::string& file, const GOU_LOOKAHEAD_DATA& data, std::string* error);
