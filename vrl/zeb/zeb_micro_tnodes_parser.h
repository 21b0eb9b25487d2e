#pragma once
// Micro-tnode text files, the editable source of micro-tnode DAGs. One line
// each:
//   # comment                       (also blank lines)
//   include other_file.txt          (read into the same DAG at this point)
//   AIOT|HIO|RISE 1.5e-11 # note    (a leaf value at the end of a path)
//   AIOT|VIO &AIOT|HIO              (VIO shares every child of AIOT|HIO)
// Tokens are separated by blanks, tabs and double quotes; names are
// micro-tnode names in any case. Every error stops the run with an internal
// error naming the line (counted from 1 over every line, comments included)
// and the file; what was added before stays in the DAG.
//
// Input is bounded: lines of 999 characters or more, includes nested deeper
// than MAX_INCLUDE_DEPTH and a file that includes itself, directly or through
// others, are errors.
#include "vrl/zeb/zeb_export.h"

#include <functional>
#include <istream>
#include <memory>
#include <string>

class ZEB_MICRO_TNODES_DAG;

class ZEB_EXPORT ZEB_MICRO_TNODES_PARSER {
public:
    static constexpr int MAX_INCLUDE_DEPTH = 64;
    static constexpr int MAX_LINE_LENGTH = 998;

    // Opens a file by its name as written in the file (relative names
    // against the working directory); null when it can't.
    using OPENER = std::function<std::unique_ptr<std::istream>(const std::string& name)>;

    // Reads FILE_NAME and every file it includes into DAG; 0 when done.
    static int process_text_file(ZEB_MICRO_TNODES_DAG* dag, const std::string& file_name);
    // The same with files found by OPENER.
    static int process_text_file(ZEB_MICRO_TNODES_DAG* dag, const std::string& file_name, const OPENER& opener);

private:
    ZEB_MICRO_TNODES_PARSER() {}
};
