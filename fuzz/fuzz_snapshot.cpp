// The design snapshot reader over any bytes: a rebuilt design, false, or one
// internal error naming the line; never a crash, a hang or a read past the
// end. The same bytes also go to the partial readers (routing only, added
// atoms into a small loaded design, atom-name lists).
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_design_snapshot.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file in a folder of this process's own (removed when it ends),
// rewritten for each input.
std::string input_path(const char* name)
{
    static const VELTRIM_TEMP_FOLDER folder("fuzz_snapshot");
    return (folder.path() / name).string();
}

void write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

const char* const SMALL =
    "{\"part\" : \"KVS10\", \"timing_model\" : \"slow\", \"voltage\" : 900, \"temperature\" : 85,"
    " \"atoms\" : [{\"name\" : \"a\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [],"
    " \"oterms\" : [{\"type\" : \"DB_COMB_OUT\", \"usage\" : \"DB_COMB_OUT\"}]}]}";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const std::string text = fuzz_text(data, size);
    const std::string path = input_path("input.json");
    write(path, text);
    try {
        DAX_DESIGN_SNAPSHOT snapshot;
        snapshot.load(path);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
    }
    try {
        const std::string small = input_path("small.json");
        write(small, SMALL);
        DAX_DESIGN_SNAPSHOT snapshot;
        if (snapshot.load(small)) {
            std::vector<int> removed, fake_ids;
            std::vector<KRB_ATOM_NODE*> added;
            try {
                snapshot.load_only_routing(path, removed);
            } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
            }
            try {
                snapshot.load_added_atom_list(path, added, fake_ids);
            } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
            }
            std::istringstream in(text);
            snapshot.load_incremental_atom_list(in, added);
        }
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
    }
    return 0;
}
