#pragma once
// Fixtures of the device library's tests: the shipped descriptions, a
// scratch folder for broken ones, and a clean catalog around each test.
#include "vlg_dev/dev_part_manager.h"

#include "kfm_msg/msg_sink.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include "h/veltrim_source_dir.h"

inline std::string dev_test_data_dir() { return veltrim_source_dir() + "/platform/data/devices"; }

inline nlohmann::json dev_test_read_json(const std::string& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

inline nlohmann::json dev_test_description(const std::string& part)
{
    return dev_test_read_json(dev_test_data_dir() + "/" + part + ".json");
}

// A scratch folder that starts empty and is removed afterwards.
class DEV_TEST_FOLDER {
public:
    DEV_TEST_FOLDER()
    {
        m_path = std::filesystem::temp_directory_path() /
                 ("vlg_dev_test_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~DEV_TEST_FOLDER() { std::filesystem::remove_all(m_path); }
    std::string path() const { return m_path.string(); }
    std::string write(const std::string& name, const std::string& text) const
    {
        std::string file = (m_path / name).string();
        std::ofstream(file) << text;
        return file;
    }
    void copy_shipped(const std::string& name) const
    {
        std::filesystem::copy_file(dev_test_data_dir() + "/" + name, m_path / name);
    }

private:
    static inline int s_count = 0;
    std::filesystem::path m_path;
};

// Every test starts from the shipped descriptions and an unread catalog.
class DEV_TEST : public ::testing::Test {
protected:
    void SetUp() override { DEV_PART_MANAGER::set_description_dir(dev_test_data_dir()); }
    void TearDown() override { DEV_PART_MANAGER::set_description_dir(dev_test_data_dir()); }
};

// The text of the last message captured, rendered; empty when none.
inline std::string dev_test_last_message(const MSG_CAPTURE& capture)
{
    return capture.messages.empty() ? std::string() : msg_render(capture.messages.back());
}
