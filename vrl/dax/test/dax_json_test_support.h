#pragma once
// Fixtures of the JSON tests: a private temporary folder and the condition
// text of the internal error an action raises.
#include "kfm_msg/msg_internal_error.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class DAX_JSON_TEMP_FOLDER {
public:
    DAX_JSON_TEMP_FOLDER()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dax_json_XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~DAX_JSON_TEMP_FOLDER() { std::filesystem::remove_all(m_path); }
    DAX_JSON_TEMP_FOLDER(const DAX_JSON_TEMP_FOLDER&) = delete;
    DAX_JSON_TEMP_FOLDER& operator=(const DAX_JSON_TEMP_FOLDER&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
        return file(name);
    }

private:
    std::filesystem::path m_path;
};

// The condition text of the internal error that action raises, with its module
// checked; "" when it raises none.
inline std::string dax_internal_error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
        if (error.module() != "DAX") return "wrong module " + error.module();
        return error.condition();
    }
    return "";
}
