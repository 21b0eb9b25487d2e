#pragma once
// Paths of the compilation database: "<dir>/<revision>.<snapshot>".
#include <string>

class WIF_PATH {
public:
    // The snapshot named by a database path: the text after the last '.' of
    // its last component; "" when that component has no '.'.
    static std::string get_snapshot(const std::string& db_path);
};
