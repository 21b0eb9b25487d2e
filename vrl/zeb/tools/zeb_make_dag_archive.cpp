// zeb_make_dag_archive TEXT OUT_DIR NAME: builds a device-database DAG
// archive from micro-tnode text at build time. TEXT is read in its own
// folder (so that its includes resolve there) and the archive is written
// as OUT_DIR/vlg_<NAME>. Errors in the text name file and line; the exit
// status is 1 then, 2 for wrong arguments.
#include "kfm_msg/msg_internal_error.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_parser.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: zeb_make_dag_archive TEXT OUT_DIR NAME\n";
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path text = fs::absolute(argv[1]);
        const fs::path out = fs::absolute(argv[2]);
        if (!zeb_is_valid_dag_name(argv[3])) {
            std::cerr << "zeb_make_dag_archive: invalid archive name '" << argv[3] << "'\n";
            return 2;
        }
        ZEB_MICRO_TNODES_DAG dag;
        fs::current_path(text.parent_path());
        ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, text.string());
        if (dag.get_root() == nullptr) {
            std::cerr << text.string() << ": no micro-tnode values\n";
            return 1;
        }
        fs::create_directories(out);
        fs::current_path(out);
        write_dag_to_yem(&dag, argv[3]);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::cerr << argv[1] << ": " << e.condition() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
