// "veltrim dag FILE NAME": reads a micro-tnode text file (and the files it
// includes) into a DAG and writes it as the archive vlg_<name> in the
// working folder.
#include "host/host_app.h"

#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_kinds.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_parser.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

// Turns two command arguments into an archive by a chain of checks, a parse into a local DAG and a
// write, in that order, so a bad name, an unreadable file or an empty DAG ends the command before
// the archive writer is called. Each of these failures posts an error message and returns false.
// Internal errors raised outside the parser are not turned into messages but pass on to the
// caller.
void cmd_dag_post_error(const std::string& text)
{
    MSG_E msg;
    msg.fill_text(text);
    msg.post();
}

bool make_dag(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 2) {
        cmd_dag_post_error("Usage: veltrim dag FILE NAME");
        return false;
    }
    const std::string& file = args[0];
    const std::string& name = args[1];
    if (!zeb_is_valid_dag_name(name)) {
        cmd_dag_post_error("The DAG name '" + name + "' must not be empty or hold a path separator or \"..\"");
        return false;
    }
    // The result is empty for a fit file, otherwise the end of a sentence that starts with the
    // file's name.
    const std::string not_regular = fio_not_a_regular_file(file);
    if (!not_regular.empty()) {
        post_error("The micro-tnode file " + file + " " + not_regular);
        return false;
    }
    // Only tests that the file opens: the temporary stream closes at once, and the parser is given
    // the path.
    if (!std::ifstream(file)) {
        cmd_dag_post_error("Can't open the micro-tnode file " + file);
        return false;
    }
    ZEB_MICRO_TNODES_DAG dag;
    try {
        ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, file);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // Errors in the text are the user's to mend: they name file and line.
        if (e.source() != "vrl/zeb/zeb_micro_tnodes_parser") throw;
        std::string text = e.condition();
        // Drops trailing newlines only: "bad value\n\n" becomes "bad value", since base() points
        // just past the last other character.
        text.erase(std::find_if(text.rbegin(), text.rend(), [](char c) { return c != '\n'; }).base(), text.end());
        cmd_dag_post_error(text);
        return false;
    }
    if (dag.get_root() == nullptr) {
        cmd_dag_post_error("The micro-tnode file " + file + " holds no values");
        return false;
    }
    std::string error;
    if (!zeb_write_dag_archive(&dag, name, error)) {
        post_error(error);
        return false;
    }
    // Lower-cased for the message below, so NAME "Example" shows as vlg_example; the writer got
    // the name as typed.
    std::string archive = "vlg_" + name;
    std::transform(archive.begin(), archive.end(), archive.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    out << "Wrote the micro-tnode DAG of " << file << " to " << archive << "\n";
    return true;
}

} // namespace

void host_register_dag_command(HOST_APP& app)
{
    app.add_command({"dag", "dag FILE NAME",
                     "parse a micro-tnode text file and write the archive vlg_NAME in the working folder", make_dag,
                     "Arguments:\n"
                     "  FILE   a micro-tnode text file; the files it includes are read from its folder\n"
                     "  NAME   the archive's name (no path separator, no \"..\")\n"
                     "\nExample:\n"
                     "  veltrim dag platform/data/micro_tnodes/example_delays.txt example\n"});
}
