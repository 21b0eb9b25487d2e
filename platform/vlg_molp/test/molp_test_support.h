#pragma once
// Shared fixture of the device-graph tests: the small parts' dies and a
// scratch folder for broken descriptions.
#include "vlg_molp/molp_die_info.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// A die of a small part with every data set loaded.
inline std::unique_ptr<MOLP_DIE_INFO> molp_test_load_die(const std::string& part)
{
    auto die = std::make_unique<MOLP_DIE_INFO>(part);
    if (!die->load(MOLP_DIE_DATA_TIMING, "")) return nullptr;
    return die;
}

// A scratch folder that lives as long as the object.
class MOLP_TEST_FOLDER {
public:
    MOLP_TEST_FOLDER()
    {
        m_path = std::filesystem::temp_directory_path() /
                 ("molp_test_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::create_directories(m_path);
    }
    ~MOLP_TEST_FOLDER() { std::filesystem::remove_all(m_path); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path file = m_path / name;
        std::ofstream(file) << text;
        return file.string();
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// The text of a description file of the device data folder.
inline std::string molp_test_read(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
