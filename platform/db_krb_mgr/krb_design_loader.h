#pragma once
// Reads a design file (the format is described in platform/data/designs/
// README.md) into a KRB_DESIGN_DESCRIPTION. A file that cannot be read or
// that is malformed is the user's error: one error message naming the file,
// the line and what is wrong is posted, the result is null and nothing of the
// file is kept. A name or text longer than VELTRIM_MAX_NAME_BYTES is such a
// fault, found while it is read.
#include "db_krb_mgr/krb_design_description.h"

#include <istream>
#include <memory>
#include <string>

// Message ids of the loader.
enum : unsigned {
    KRB_MSG_ID_BAD_DESIGN_FILE = 293001,
    KRB_MSG_ID_DESIGN_FILE_NOT_FOUND = 293002,
};

class KRB_DESIGN_LOADER {
public:
    // Reads a file.
    static std::unique_ptr<KRB_DESIGN_DESCRIPTION> load(const std::string& path);
    // Reads a stream; `file` names it in messages.
    static std::unique_ptr<KRB_DESIGN_DESCRIPTION> load(std::istream& in, const std::string& file);
    // The path of an example design of the source tree by its name
    // ("counter" gives ".../platform/data/designs/counter.json").
    static std::string get_example_design_path(const std::string& name);
};
