#pragma once
// A folder of its own under the system's temporary folder, made unique with
// mkdtemp and removed with everything in it when the object goes: tests and
// fuzz targets that need files use one, so that two runs at once never share
// a file and nothing is left behind.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

class VELTRIM_TEMP_FOLDER {
public:
    // The folder's name starts with `prefix`; failing to make it throws.
    explicit VELTRIM_TEMP_FOLDER(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder like " + pattern);
        m_path = pattern;
    }
    ~VELTRIM_TEMP_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    VELTRIM_TEMP_FOLDER(const VELTRIM_TEMP_FOLDER&) = delete;
    VELTRIM_TEMP_FOLDER& operator=(const VELTRIM_TEMP_FOLDER&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A temporary folder that is also the working folder while the object
// lives: the previous working folder comes back before the folder goes.
class VELTRIM_TEMP_WORKING_FOLDER : public VELTRIM_TEMP_FOLDER {
public:
    explicit VELTRIM_TEMP_WORKING_FOLDER(const std::string& prefix)
        : VELTRIM_TEMP_FOLDER(prefix), m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path());
    }
    ~VELTRIM_TEMP_WORKING_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
    }

    std::string file(const std::string& name) const { return (path() / name).string(); }
    static void write(const std::string& file_path, const std::string& text) { std::ofstream(file_path) << text; }
    static std::string read(const std::string& file_path)
    {
        std::ifstream in(file_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path m_previous;
};
