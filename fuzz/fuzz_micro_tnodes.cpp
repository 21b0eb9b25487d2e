// Micro-tnode text over any bytes. The input is the file "input.txt"; it may
// include itself or "other.txt" (a small fixed file), and nothing else
// opens. A text that parses gives a well-formed DAG that streams out and
// back into the same shape.
#include "fuzz_support.h"

#include "kfm_msg/msg_internal_error.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_parser.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    const std::string input = fuzz_text(data, size);
    const ZEB_MICRO_TNODES_PARSER::OPENER opener = [&](const std::string& name) -> std::unique_ptr<std::istream> {
        if (name == "input.txt") return std::make_unique<std::istringstream>(input);
        if (name == "other.txt") return std::make_unique<std::istringstream>("AIOT|HIO|RISE 1\nAIOT|VIO &AIOT|HIO\n");
        return nullptr;
    };
    ZEB_MICRO_TNODES_DAG dag;
    try {
        ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, "input.txt", opener);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION&) {
        // The text's own error; what was read so far must still hold.
    }
    if (!dag.is_well_formed()) {
        std::fprintf(stderr, "the parser made a DAG with a cycle\n");
        std::abort();
    }
    if (dag.get_root() == nullptr) return 0;

    YEM_SEGMENT out;
    ZEB_MICRO_TNODES_DAG* written = &dag;
    try {
        out.stream_ptr(written);
    } catch (const YEM_DATABASE_EXCEPTION&) {
        return 0; // nested too deeply to store
    }
    YEM_SEGMENT in(out.get_bytes());
    ZEB_MICRO_TNODES_DAG* read = nullptr;
    in.stream_ptr(read);
    in.finish();
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> back(read);
    if (back == nullptr || !back->is_well_formed() || back->get_root()->key() != dag.get_root()->key() ||
        back->get_root()->get_children().size() != dag.get_root()->get_children().size()) {
        std::fprintf(stderr, "the DAG read back differs\n");
        std::abort();
    }
    return 0;
}
