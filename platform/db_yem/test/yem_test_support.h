#pragma once
// Fixture of the archive tests: a temporary folder of its own per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class YemFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "yem_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};
