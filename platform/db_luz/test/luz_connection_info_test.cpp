// The connection records a compile keeps for the next one: stored with the
// compile database and found again by atom name, port and literal index.
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_gen/gen_project.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

namespace {

using krb_test::add_atom;
using krb_test::wire;

bool same(const LUZ_ITERM_INFO& a, const LUZ_ITERM_INFO& b)
{
    return a.setup_slack == b.setup_slack && a.hold_slack == b.hold_slack && a.slack_ratio == b.slack_ratio &&
           a.min_delay_budget == b.min_delay_budget && a.max_delay_budget == b.max_delay_budget;
}

} // namespace

TEST(LuzConnectionInfo, RecordsStoredWithTheDatabaseComeBackByTerminalName)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("luz_conn_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "db");
    gen_set_project_dir(dir.string());

    const LUZ_ITERM_INFO fresh;
    EXPECT_EQ(fresh.setup_slack, 0x7FFFFFFF);
    EXPECT_EQ(fresh.hold_slack, 0x7FFFFFFF);
    EXPECT_EQ(fresh.slack_ratio, 1.0);
    EXPECT_EQ(fresh.min_delay_budget, -1.0f);
    EXPECT_EQ(fresh.max_delay_budget, -1.0f);

    // Nothing stored: no manager.
    EXPECT_EQ(LUZ_ATOM_MOD_MANAGER::create_from_disk(1), nullptr);

    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* src = add_atom(netlist, KRB_ATOM_FF_ENUM, "src");
    KRB_ATOM_NODE* dst = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "top|u1|dst with space");
    KRB_ATOM_ITERM* a = wire(src, dst, DB_DATA_A);
    KRB_ATOM_ITERM* b = wire(src, dst, DB_DATA_B);
    LUZ_ATOM_MOD_MANAGER written;
    const LUZ_ITERM_INFO first{-120, 35, 0.25, 1.5f, 9.0f};
    const LUZ_ITERM_INFO second{7, 0x7FFFFFFF, 1.0, -1.0f, 2.0f};
    written.set_iterm_info(a, first);
    written.set_iterm_info(b, second);
    ASSERT_TRUE(written.write_connection_info_to_disk(1));

    std::unique_ptr<LUZ_ATOM_MOD_MANAGER> read(LUZ_ATOM_MOD_MANAGER::create_from_disk(1));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->has_connection_info());
    ASSERT_NE(read->get_iterm_info(a), nullptr);
    ASSERT_NE(read->get_iterm_info(b), nullptr);
    EXPECT_TRUE(same(*read->get_iterm_info(a), first));
    EXPECT_TRUE(same(*read->get_iterm_info(b), second));
    EXPECT_EQ(read->get_iterm_info(wire(dst, src, DB_DATA_A)), nullptr);
    // Another database kind holds nothing.
    EXPECT_EQ(LUZ_ATOM_MOD_MANAGER::create_from_disk(2), nullptr);
    // Stored again, the same bytes.
    EXPECT_EQ(read->connection_info_bytes(), written.connection_info_bytes());

    // Damaged sets are refused whole: cut anywhere, a count too large, a
    // name running past the end, bytes after the last record.
    const std::vector<unsigned char> bytes = written.connection_info_bytes();
    LUZ_ATOM_MOD_MANAGER damaged;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(damaged.read_connection_info(std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut)))
            << cut;
    std::vector<unsigned char> bad = bytes;
    bad[8] = 0xFF;
    EXPECT_FALSE(damaged.read_connection_info(bad));
    bad = bytes;
    bad[12] = 0xFF;
    bad[13] = 0xFF;
    EXPECT_FALSE(damaged.read_connection_info(bad));
    bad = bytes;
    bad.push_back(0);
    EXPECT_FALSE(damaged.read_connection_info(bad));
    EXPECT_FALSE(damaged.has_connection_info());

    gen_set_project_dir("");
    fs::remove_all(dir);
}
