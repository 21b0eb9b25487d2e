#pragma once
// The wire-LUT locations a compile leaves for the next compile of the design
// in the same folder: each boundary terminal's "WIRELUT_LOCATION", the
// terminal named by its atom (a later compile's atoms have other ids), as
// JSON in the database folder:
//   {"wirelut_locations": [{"atom": "u_pr", "terminal": "in" | "out",
//                           "port_type": 20, "index": 0,
//                           "location": "LCCOMB_X2_Y3_N3"}, ...]}
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct R9W_SAVED_WIRELUT_LOCATIONS {
    struct ENTRY {
        std::string atom;
        bool output = false;
        int port_type = 0;
        std::uint32_t index = 0;
        std::string location;
        int line = 0; // where read from, for the reader's caller's messages
    };
    std::vector<ENTRY> entries;

    // "<database folder><revision>.wirelut".
    static std::string path(const std::string& revision);
    // Writes the file; false with *ERROR set when it can't be written.
    bool write(const std::string& path, std::string* error) const;
    // Reads what write wrote; false with *ERROR set ("line N: ...") on text
    // or content that is not such a file, leaving *this empty.
    bool read(std::istream& in, std::string* error);
    // "u_pr input 20[0]": the terminal of an entry, for messages.
    static std::string describe(const ENTRY& entry);
};
