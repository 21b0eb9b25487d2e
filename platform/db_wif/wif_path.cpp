#include "db_wif/wif_path.h"

std::string WIF_PATH::get_snapshot(const std::string& db_path)
{
    const std::string::size_type slash = db_path.find_last_of("/\\");
    const std::string leaf = slash == std::string::npos ? db_path : db_path.substr(slash + 1);
    const std::string::size_type dot = leaf.rfind('.');
    return dot == std::string::npos ? std::string() : leaf.substr(dot + 1);
}
