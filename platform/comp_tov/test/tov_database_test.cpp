// A design's compilation database: paths, items and commits.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_utils.h"
#include "db_wif/wif_database.h"
#include "db_wif/wif_manager.h"
#include "db_wif/wif_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Checks how compilation database paths split and join, how a design completes item paths and
// commits snapshots, and how a partition database creates, writes, closes and reloads models. The
// first two tests set up paths and a design in memory. The last one works in a temporary folder,
// where a small text handler turns models into files and back. Its steps build on each other: the
// model must be written before it is removed, or the reload would have no saved text to find.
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
    // Dots split only the component that holds revision, snapshot and iteration: "top.routed.2"
    // gives "top", "routed" and "2", while the dot in "timing_netlist.roz" stays in the item. With
    // no dot, as in "a/b/top", the last component is the revision alone.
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
    // The text already gave the revision "top"; clearing it makes sure that the "top" seen below
    // comes from the design.
    path.set_revision("");
    design.resolve_path(&path, 3);
    EXPECT_EQ(path.get_dir(), "out/db");
    EXPECT_EQ(path.get_revision(), "top");
    item->set_path(path);
    // Reading back through the design's list shows that the pointer from add_database_item refers
    // to the design's own item, whose first path had the revision "x".
    EXPECT_EQ(design.get_database_items().front()->get_path().get_dir(), "out/db");

    // The commit records the current snapshot, so it is set first; the list at the end must hold
    // PLACED exactly once, although commit was called twice.
    TOV_DATABASE_UTILS::set_current_snapshot(&design, TOV_STATE::PLACED, false, false);
    design.set_database_read_only(true);
    EXPECT_FALSE(TOV_DATABASE_UTILS::commit_design(&design));
    design.set_database_read_only(false);
    EXPECT_TRUE(TOV_DATABASE_UTILS::commit_design(&design));
    EXPECT_EQ(design.get_committed_snapshots(), std::vector<TOV_STATE::TYPE_BASE>{TOV_STATE::PLACED});
}

namespace {

// Models holding one line of text, in files of type "txt".
class TEXT_MODEL : public WIF_MODEL {
public:
    std::string text;
};

// The type name "text" is what models are loaded by, while the extension "txt" differs from it, so
// a mix-up of the two would show.
class TEXT_HANDLER : public WIF_MODEL_HANDLER {
public:
    std::string name_of_handled_type() const override { return "text"; }
    std::string get_type_extension() const override { return "txt"; }
    WIF_MODEL* create_new_model(const WIF_PATH&) override
    {
        auto* model = new TEXT_MODEL();
        model->get_header().set_type("text");
        return model;
    }
    WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE& file) override
    {
        auto* model = static_cast<TEXT_MODEL*>(create_new_model(path));
        model->set_path(path);
        std::ifstream in(file.get_full_path());
        // getline drops the newline that the writer adds, so one line comes back unchanged;
        // anything after a line break in the text would be lost. An empty file leaves the text
        // empty.
        std::getline(in, model->text);
        return model;
    }
    bool write_model_to_file(WIF_MODEL* model, const WIF_FILE& file, bool) override
    {
        std::ofstream out(file.get_full_path());
        out << static_cast<TEXT_MODEL*>(model)->text << "\n";
        return static_cast<bool>(out);
    }
};

} // namespace

TEST(TovDatabase, PartitionDatabasesHoldModelsByName)
{
    // mkdtemp replaces the X's in place, so the string must be writable, and afterwards it holds
    // the real folder name.
    std::string folder = (std::filesystem::temp_directory_path() / "tov_db_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    WIF_MANAGER service;
    service.register_handler(new TEXT_HANDLER());
    TOV_DESIGN design("top", nullptr);
    design.set_database_dir(folder);
    TOV_PARTITION* top = design.create_partition("top", nullptr, nullptr);
    WIF_DATABASE database(&service, WIF_PATH(design.get_database_path()));

    // A name without a file gives a new model; a saved one reads back after
    // it is closed, and keeps its file.
    auto* model = static_cast<TEXT_MODEL*>(database.load_model(&service, "notes", "text"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->get_name(), "notes");
    EXPECT_EQ(database.find_model("notes"), model);
    // The name is known but the type differs, and the result is null rather than the open "text"
    // model.
    EXPECT_EQ(database.load_model(&service, "notes", "other"), nullptr);
    model->text = "kept";
    bool written = false;
    {
        // The inner block limits the lock to the write; it is released before the model is removed
        // below.
        THR_IP_SCOPED_MUTEX lock(service.get_ip_mutex(model));
        service.write_model(model, &written);
    }
    EXPECT_TRUE(written);
    EXPECT_TRUE(database.remove_model("notes"));
    // The second removal finds no such model and reports false, which shows that the first one
    // really took it out.
    EXPECT_FALSE(database.remove_model("notes"));
    EXPECT_EQ(database.find_model("notes"), nullptr);
    // Set before the reload, so that the model opened next takes over the read-only state; reading
    // its file must still work.
    database.set_read_only(true);
    model = static_cast<TEXT_MODEL*>(database.load_model(&service, "notes", "text"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->text, "kept");
    EXPECT_TRUE(model->is_read_only());
    ASSERT_NE(database.get_ip_mutex("notes"), nullptr);
    EXPECT_EQ(database.get_ip_mutex("notes")->get_lock_file(), database.get_path().as_string() + "/notes.lock");
    EXPECT_TRUE(database.remove_model("notes"));

    // The partition's item follows the partition's and the design's
    // read-only state.
    EXPECT_FALSE(top->get_database_item("")->get_database()->is_read_only());
    // The item was already fetched once while writable, so the next check shows that a later
    // change of the partition reaches it.
    top->set_read_only(true);
    EXPECT_TRUE(top->get_database_item("")->get_database()->is_read_only());
    // Repeated calls must give the same object, not a new item each time.
    EXPECT_EQ(top->get_database_item(""), top->get_database_item(""));
    std::filesystem::remove_all(folder);
}
