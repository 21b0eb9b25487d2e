// A design's compilation database: paths, items and commits.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_utils.h"
#include "db_wif/wif_path.h"

#include <gtest/gtest.h>

TEST(TovDatabase, PathsSplitAndJoinAgain)
{
    struct CASE {
        const char* text;
        const char* dir;
        const char* revision;
        const char* snapshot;
        const char* iteration;
        const char* item;
    };
    for (const CASE& c : {CASE{"db/top.routed", "db", "top", "routed", "", ""},
                          CASE{"db/top.routed.2/timing_netlist.roz", "db", "top", "routed", "2", "timing_netlist.roz"},
                          CASE{"top.final/report.txt", "", "top", "final", "", "report.txt"},
                          CASE{"a/b/top", "a/b", "top", "", "", ""}}) {
        SCOPED_TRACE(c.text);
        const WIF_PATH path(c.text);
        EXPECT_EQ(path.get_dir(), c.dir);
        EXPECT_EQ(path.get_revision(), c.revision);
        EXPECT_EQ(path.get_snapshot(), c.snapshot);
        EXPECT_EQ(path.get_iteration(), c.iteration);
        EXPECT_EQ(path.get_item(), c.item);
        EXPECT_EQ(path.as_string(), c.text);
    }
}

TEST(TovDatabase, ItemsResolveAndReadOnlyDatabasesTakeNoCommit)
{
    TOV_DESIGN design("top", nullptr);
    design.set_database_dir("out/db");
    TOV_DATABASE_ITEM* item = design.add_database_item("timing_netlist", WIF_PATH("x.placed/n.roz"));
    WIF_PATH path("top.placed/n.roz"); // no directory
    path.set_revision("");
    design.resolve_path(&path, 3);
    EXPECT_EQ(path.get_dir(), "out/db");
    EXPECT_EQ(path.get_revision(), "top");
    item->set_path(path);
    EXPECT_EQ(design.get_database_items().front()->get_path().get_dir(), "out/db");

    TOV_DATABASE_UTILS::set_current_snapshot(&design, TOV_STATE::PLACED, false, false);
    design.set_database_read_only(true);
    EXPECT_FALSE(TOV_DATABASE_UTILS::commit_design(&design));
    design.set_database_read_only(false);
    EXPECT_TRUE(TOV_DATABASE_UTILS::commit_design(&design));
    EXPECT_EQ(design.get_committed_snapshots(), std::vector<TOV_STATE::TYPE_BASE>{TOV_STATE::PLACED});
}
