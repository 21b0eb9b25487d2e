#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_roz_netlist_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Runs the test body inside a fresh folder (mismatches write into the
// working directory).
class DaxRozNetlistWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        m_dir = std::filesystem::temp_directory_path() / ("dax_rnw_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    static std::string raised(const DAX_ROZ_NETLIST_WRITER& writer, const std::string& message)
    {
        try {
            writer.raise_update_error(message);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.condition();
        }
        return "(returned)";
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_old, m_dir;
};

TEST_F(DaxRozNetlistWriter, MismatchReportsAndSnapshotFiles)
{
    DAX_ROZ_NETLIST_WRITER writer(nullptr);
    EXPECT_EQ(raised(writer, "edge missing"), "edge missing") << "outside a snapshot window";

    const std::string stored = "{\"a\":1}";
    const std::string fresh = "{\"a\":2}";
    writer.begin_snapshot("blk", nullptr, &fresh);
    EXPECT_EQ(raised(writer, "E"),
              "E. Missing design snapshot in update mode for blk, dumped new: roz_design_snapshot.blk.json");
    EXPECT_EQ(read("roz_design_snapshot.blk.json"), fresh);

    writer.begin_snapshot("blk", &stored, &fresh);
    EXPECT_EQ(raised(writer, "E"), "E. Mismatched design snapshot in update mode for blk, dumped new: "
                                   "roz_design_snapshot.blk.json base: roz_design_snapshot.blk.json.base");
    EXPECT_EQ(read("roz_design_snapshot.blk.json.base"), stored);
    EXPECT_EQ(read("roz_design_snapshot.blk.json"), fresh);

    writer.begin_snapshot("blk", &fresh, &fresh);
    EXPECT_EQ(raised(writer, "E"), "E. Design snapshot blk matched (7 bytes)") << "equal snapshots still stop the run";

    writer.end_snapshot();
    EXPECT_EQ(raised(writer, "E"), "E");
}

TEST_F(DaxRozNetlistWriter, SnapshotFilesStayInTheFolderAndFollowNoLink)
{
    EXPECT_EQ(DAX_ROZ_NETLIST_WRITER::snapshot_file_name("../up/x y"), "roz_design_snapshot..._up_x_y.json");

    std::filesystem::create_directories("elsewhere");
    { std::ofstream("elsewhere/target") << "keep"; }
    std::filesystem::create_symlink("elsewhere/target", "roz_design_snapshot.l.json");
    const std::string fresh = "new";
    DAX_ROZ_NETLIST_WRITER writer(nullptr);
    writer.begin_snapshot("l", nullptr, &fresh);
    EXPECT_EQ(raised(writer, "E"), "E. Missing design snapshot in update mode for l, dumped new: "
                                   "roz_design_snapshot.l.json (could not be written)");
    EXPECT_EQ(read("elsewhere/target"), "keep");
}
