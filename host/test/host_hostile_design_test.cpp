// Hostile design files through "veltrim fit": each is refused with a user
// error naming the file and what is wrong, never an internal error, and
// nothing is written outside the working folder.
#include "host_fit_fixture.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with its first `from` made `to`.
std::string edited(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string example(const std::string& name) { return file_text(host_example_design(name)); }

// Every path under the folder, relative to it.
std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(fs::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

class HostHostileDesign : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "host_hostile_design_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_work = m_dir / "work" / "a" / "b";
        fs::create_directories(m_work);
        fs::create_directories(m_dir / "in");
        m_previous = fs::current_path();
        fs::current_path(m_work);
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        cfg_reset_for_test();
        fs::remove_all(m_dir);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path path = m_dir / "in" / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    fs::path m_dir, m_work, m_previous;
};

struct HOSTILE_CASE {
    std::string label;
    std::string file;                    // written to the input folder
    std::function<std::string()> text;   // the design
    std::vector<std::string> fragments;  // each in the messages
};

void expect_refused(const HOSTILE_CASE& c, const HOST_FIT_RUN& r)
{
    EXPECT_EQ(r.status, HOST_EXIT_USER_ERROR) << r.messages.substr(0, 3000);
    EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages.substr(0, 3000);
    for (const std::string& fragment : c.fragments)
        EXPECT_NE(r.messages.find(fragment), std::string::npos) << fragment << "\n" << r.messages.substr(0, 3000);
}

TEST_F(HostHostileDesign, NamesThatWouldLeadFilesElsewhereAreRefusedAtLoad)
{
    const std::string pr = example("pr_nested");
    const std::string name = "\"design\": \"pr_nested\"";
    const HOSTILE_CASE cases[] = {
        {"traversal", "traversal.json", [&] { return edited(pr, name, "\"design\": \"../../escaped\""); },
         {"traversal.json, line 2: design: \"design\" \"../../escaped\"", "holds a folder separator"}},
        {"absolute", "absolute.json", [&] { return edited(pr, name, "\"design\": \"/tmp/escaped\""); },
         {"absolute.json, line 2", "\"/tmp/escaped\"", "folder separator"}},
        {"backslash", "backslash.json", [&] { return edited(pr, name, "\"design\": \"..\\\\escaped\""); },
         {"\"..\\escaped\"", "folder separator"}},
        {"empty", "empty.json", [&] { return edited(pr, name, "\"design\": \"\""); },
         {"empty.json, line 2: design: \"design\" \"\"", "it is empty"}},
        {"dot dot", "dots.json", [&] { return edited(pr, name, "\"design\": \"..\""); }, {"\"..\"", "names a folder"}},
        {"NUL", "nul.json", [&] { return edited(pr, name, "\"design\": \"a\\u0000b\""); },
         {"\"a\\x00b\"", "holds a NUL character"}},
        {"control character", "tab.json", [&] { return edited(pr, name, "\"design\": \"a\\tb\""); },
         {"\"a\\x09b\"", "control character"}},
    };
    for (const HOSTILE_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        expect_refused(c, host_fit({write(c.file, c.text()), "--no-progress"}));
    }
    // Nothing was written beside or above the working folder.
    EXPECT_EQ(tree(m_dir / "work"), (std::vector<std::string>{"a", "a/b"}));
    EXPECT_FALSE(fs::exists("/tmp/escaped.map"));
}

} // namespace
