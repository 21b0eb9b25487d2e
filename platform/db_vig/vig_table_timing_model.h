#pragma once
// The table timing model: an interconnect delay for a connection from the
// kind of its source atom and the port type its sink terminal is used as,
// read from the device description folder's "ic_delays.vig.json" (one table
// per family). Used where no placement exists to estimate a wire from.
#include "vlg_dev/dev_enums.h"

#include <map>
#include <string>
#include <utility>

class DEV_DEVICE;
class DEV_JSON_DOCUMENT;

// One connection to look up: the source atom's type code and output port
// usage, the sink atom's type code and input port usage; `delay` (ps)
// receives the answer.
struct VIG_IC_DELAY_ELEMENT {
    int src_atom_type = -1;
    int src_port_type = -1;
    int dst_atom_type = -1;
    int dst_port_type = -1;
    int delay = 0;
};

class VIG_TABLE_TIMING_MODEL {
public:
    VIG_TABLE_TIMING_MODEL() = default;
    VIG_TABLE_TIMING_MODEL(const VIG_TABLE_TIMING_MODEL&) = delete;
    VIG_TABLE_TIMING_MODEL& operator=(const VIG_TABLE_TIMING_MODEL&) = delete;

    // Loads the family's table. The three flags are the model's options for
    // other uses (fast corner, hold, extra debug); none changes the table.
    // False when the file can't be read, is no such table (a user message
    // naming the file and line) or has no table for the family: every
    // look-up then answers 0.
    bool initialize(DEV_FAMILY_ENUM family, const DEV_DEVICE* device, bool fast_corner, bool hold, bool debug);
    bool is_initialized() const { return m_initialized; }

    // Fills element.delay: the row of the source kind and the sink port,
    // else of the source kind and any port, else of any kind and the sink
    // port, else the table's default. `reserved` is unused (null). False
    // (delay 0) before a successful initialize.
    bool get_ic_delay(VIG_IC_DELAY_ELEMENT& element, const void* reserved) const;

    // The kind name of an atom type the table's rows use: "lcell", "ff",
    // "ram", "io", "dsp" or "other".
    static const char* source_kind(int atom_type);

    // Reads a table text as initialize does (for tests and fuzzing); `name`
    // names the text in messages.
    bool load_text(const std::string& text, const std::string& family_name, const std::string& name);

private:
    bool load_document(const DEV_JSON_DOCUMENT& document, const std::string& family_name);

    std::map<std::pair<std::string, int>, int> m_rows; // (kind or "*", port type or -1) -> ps
    int m_default_ps = 0;
    bool m_initialized = false;
};
