// Checkpoints of the fitter state: numbering and names, save, edit and
// restore (several times) of the netlist with its per-atom state, the
// post-route checkpoint with the CRF network, the files each checkpoint
// owns, damaged checkpoints, and the rollback of the modification table.
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_save_restore.h"

#include "db_krb_mgr/krb_cmp_entry.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_jex/jex_empty_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_kub/kub_table_object.h"
#include "db_kuf/test/kuf_netlist_text.h"
#include "db_omz/omz_database.h"
#include "db_r9w/r9w_directives.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_gen/gen_project.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// A hub over the counter design whose database folder is a private one.
struct CHECKPOINT_HUB {
    explicit CHECKPOINT_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "gande_sr_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no folder";
        folder = pattern;
        gen_set_project_dir(folder.string());
        GANDE_SAVE_RESTORE::reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
    }
    ~CHECKPOINT_HUB()
    {
        env.reset();
        R9W_INTERFACE::destroy_instance();
        JEX_EMPTY_UTIL::destroy_instance();
        OMZ_DATABASE::reset_for_test();
        gen_set_project_dir("");
        std::filesystem::remove_all(folder);
    }

    KRB_ATOM_NETLIST* netlist() const { return env->get_atom_netlist(); }
    KRB_ATOM_NODE* atom(int position) const
    {
        auto it = netlist()->get_raw_node_list().begin();
        std::advance(it, position);
        return *it;
    }
    // The netlist with every atom's constraint, chip entry and partition.
    std::string state() const
    {
        std::ostringstream out;
        out << kuf_netlist_text(*netlist());
        KSH_BOUNDARY_PORT_MANAGER* ksh = env->get_boundary_port_manager();
        for (int id = 0; id <= design->get_max_atom_id(false); ++id) {
            const KRB_ATOM_NODE* node = design->get_krb_atom_node(id);
            if (node == nullptr) continue;
            const BOXAL_LOCATION_CONSTRAINT& c = design->get_atom_location_constraint(id);
            std::ostringstream constraint;
            c.dump(constraint);
            out << id << " constraint " << constraint.str() << " chip " << node->get_chip_entry()
                << " partition " << (ksh ? ksh->get_partition_id(node) : 0) << "\n";
        }
        return out.str();
    }
    std::filesystem::path db(const std::string& name) const { return folder / "db" / name; }

    HUB_FIXTURE fixture;
    std::filesystem::path folder;
    std::unique_ptr<GANDE_ENV> env;
    GANDE_DESIGN* design = nullptr;
};

// Membership of user region REGION.
BOXAL_LOCATION_CONSTRAINT region_constraint(int region)
{
    return BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{region, -32768, -32768, -1},
                                     CONSTRAINT_SOURCE_USER_REGION);
}

// Deletes one atom, adds one and changes a constraint, the partition of an
// atom and the chip entries, as tentative netlist edits do.
void edit(CHECKPOINT_HUB& hub)
{
    KRB_ATOM_NODE* doomed = hub.atom(2);
    hub.netlist()->delete_node(doomed);
    delete doomed;
    KRB_ATOM_NODE* added = KRB_ATOM_FACTORY::create_node(hub.atom(0)->get_atom_type(), true);
    added->set_instance_name("added_by_edit");
    hub.netlist()->add_node(added);
    hub.atom(1)->clear_location();
    hub.design->load_basic_atom_information();
    hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(hub.atom(3)->get_id(), region_constraint(1));
    hub.atom(4)->set_chip_entry(nullptr);
    if (KSH_BOUNDARY_PORT_MANAGER* ksh = hub.env->get_boundary_port_manager())
        ksh->set_partition_id(hub.atom(0), 5);
}

TEST(GandeSaveRestore, CheckpointsAreNumberedAcrossObjectsAndNamedAfterTheBase)
{
    CHECKPOINT_HUB hub;
    const std::string base = hub.fixture.cmp->get_revision_name();
    GANDE_SAVE_RESTORE first(hub.env.get());
    GANDE_SAVE_RESTORE second(hub.env.get());
    EXPECT_FALSE(first.does_saved_netlist_exist());
    first.init();
    second.init();
    EXPECT_EQ(first.get_netlist_id(), 1);
    EXPECT_EQ(second.get_netlist_id(), 2);
    EXPECT_TRUE(first.does_saved_netlist_exist());
    ASSERT_TRUE(first.save_atom_netlist_and_gande_state());
    EXPECT_EQ(first.get_db_filename(), base + "_1.save_restore");
    EXPECT_TRUE(std::filesystem::exists(hub.db(base + "_1.save_restore.krb")));
    EXPECT_TRUE(std::filesystem::exists(hub.db(base + "_1.save_restore.zal")));
    EXPECT_TRUE(std::filesystem::exists(hub.db(base + ".omz")));
    // A second save on one checkpoint is refused.
    EXPECT_EQ(internal_error_of([&] { first.save_atom_netlist_and_gande_state(); }), "m_db_filename.empty()");
}

TEST(GandeSaveRestore, RestoreGivesBackTheSavedNetlistAndStateEveryTime)
{
    CHECKPOINT_HUB hub;
    for (KRB_ATOM_NODE* node : hub.netlist()->get_raw_node_list()) node->set_chip_entry(hub.env->get_chip_db_entry());
    hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(hub.atom(1)->get_id(), region_constraint(0));
    KSH_BOUNDARY_PORT_MANAGER* ksh = hub.env->get_boundary_port_manager();
    ASSERT_NE(ksh, nullptr);
    ksh->set_partition_id(hub.atom(1), 3);
    JEX_EMPTY_UTIL* empty = JEX_EMPTY_UTIL::create_instance();
    const std::string saved = hub.state();
    const ZAL_NAMESPACE* old_cap_inst = hub.fixture.cmp->get_cap_inst();
    const KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(old_cap_inst);
    ASSERT_NE(entries, nullptr);

    auto checkpoint = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    checkpoint->init();
    ASSERT_TRUE(checkpoint->save_atom_netlist_and_gande_state());
    const std::vector<std::string> files = checkpoint->get_written_files();
    ASSERT_EQ(files.size(), 2u);

    for (int round = 0; round < 3; ++round) {
        edit(hub);
        ASSERT_NE(hub.state(), saved);
        ASSERT_TRUE(checkpoint->restore_atom_netlist_and_gande_state(round == 0));
        EXPECT_EQ(hub.state(), saved) << "round " << round;
    }
    // The namespace came back from the checkpoint and the manager follows it.
    EXPECT_NE(hub.fixture.cmp->get_cap_inst(), old_cap_inst);
    EXPECT_EQ(ksh->get_bound_namespace(), hub.fixture.cmp->get_cap_inst());
    // The compile's database entries are found by the restored namespace,
    // as the timing steps look them up.
    EXPECT_EQ(KRB_CMP_ENTRY::get_db_entries(hub.fixture.cmp->get_cap_inst()), entries);
    EXPECT_EQ(KRB_CMP_ENTRY::get_db_entries(old_cap_inst), nullptr);
    EXPECT_EQ(entries->get_chip_db_entry(), hub.env->get_chip_db_entry());
    EXPECT_EQ(empty->get_num_restores_notified(), 3);
    for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    checkpoint.reset();
    for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// The hub may replace its design between a save and the restore: the
// checkpoint restores into the design of the moment.
TEST(GandeSaveRestore, RestoreAfterTheHubRenewedItsDesign)
{
    CHECKPOINT_HUB hub;
    hub.design->replace_this_atoms_constraints_in_a_dangerous_manner(hub.atom(1)->get_id(), region_constraint(0));
    const std::string saved = hub.state();
    auto checkpoint = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    checkpoint->init();
    ASSERT_TRUE(checkpoint->save_atom_netlist_and_gande_state());
    hub.env->recreate_design();
    hub.design = hub.env->get_design();
    ASSERT_NE(hub.state(), saved) << "the renewed design has the user's constraints only";
    ASSERT_TRUE(checkpoint->restore_atom_netlist_and_gande_state(false));
    EXPECT_EQ(hub.state(), saved);
}

// A design with partitions below blackboxes: the checkpoint holds every
// level, and a restore after an edit gives each level back.
TEST(GandeSaveRestore, HierarchicalNetlistsComeBackWhole)
{
    HUB_SETUP setup;
    setup.design = "partitioned";
    setup.part = "MDS20";
    CHECKPOINT_HUB hub(setup);
    ASSERT_NE(hub.netlist()->get_atom("u_core"), nullptr);
    const std::string saved = hub.state();
    ASSERT_NE(saved.find("child 'u_core|u_leaf' below this"), std::string::npos) << saved;
    auto checkpoint = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    checkpoint->init();
    ASSERT_TRUE(checkpoint->save_atom_netlist_and_gande_state());
    for (int round = 0; round < 2; ++round) {
        edit(hub);
        // An edit below a blackbox as well.
        KRB_ATOM_NETLIST* core = hub.netlist()->get_atom("u_core")->cast_to_blackbox()->get_child_netlist();
        KRB_ATOM_NODE* doomed = core->get_atom("u_core|inv~comb");
        ASSERT_NE(doomed, nullptr);
        core->delete_node(doomed);
        delete doomed;
        hub.design->load_basic_atom_information();
        ASSERT_NE(hub.state(), saved);
        ASSERT_TRUE(checkpoint->restore_atom_netlist_and_gande_state(false));
        EXPECT_EQ(hub.state(), saved) << "round " << round;
        // The design's own partition netlist holds the restored level.
        EXPECT_EQ(hub.netlist()->get_atom("u_core")->cast_to_blackbox()->get_child_netlist(), core);
    }
}

TEST(GandeSaveRestore, PostRouteCheckpointBringsTheRoutingBack)
{
    CHECKPOINT_HUB hub;
    R9W_INTERFACE* r9w = R9W_INTERFACE::create_instance();
    r9w->set_atom_metadata(hub.atom(0)->get_id(), BLIX::use(1u, "KEY"), BLIX::use(1u, "VALUE"));
    const std::string directives = r9w->to_text();
    FOM::FOREST<int, int>* crf = hub.env->get_chip_db_entry()->get_crf_re_network();
    FOM::FOREST<int, int> routing;
    const int root = routing.append_root(100);
    routing.append_child(routing.append_child(root, 101), 102);
    routing.append_root(200);
    const std::string saved = hub.state();

    auto checkpoint = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    checkpoint->save_post_route(&routing);
    const std::string archive = hub.db(checkpoint->get_db_filename()).string();
    const std::vector<std::string> files = checkpoint->get_written_files();
    EXPECT_EQ(files.size(), 4u);
    for (const std::string& file : {archive + ".krb", archive + ".zal", archive + ".crf.krb", archive + ".r9w"})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;

    crf->clear();
    crf->append_root(7);
    r9w->clear();
    edit(hub);
    checkpoint->restore_post_route();
    EXPECT_EQ(hub.state(), saved);
    EXPECT_EQ(r9w->to_text(), directives);
    ASSERT_EQ(crf->num_nodes(), 4u);
    EXPECT_TRUE(routing.subtrees_equal(root, *crf, crf->first_root()));
    EXPECT_EQ(crf->data(crf->next_sibling(crf->first_root())), 200);

    checkpoint.reset();
    for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

TEST(GandeSaveRestore, ObjectsRemoveOnlyTheirOwnFiles)
{
    CHECKPOINT_HUB hub;
    const std::string base = hub.fixture.cmp->get_revision_name();
    // Destroying a numbered object that never saved does nothing: the files
    // a later checkpoint of the same name wrote stay.
    auto unsaved = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    unsaved->init();
    std::filesystem::create_directories(hub.db(""));
    std::ofstream(hub.db(base + "_1.save_restore.crf.krb")) << "someone else's";
    unsaved.reset();
    EXPECT_TRUE(std::filesystem::exists(hub.db(base + "_1.save_restore.crf.krb")));
    // A netlist checkpoint leaves a routing archive it did not write alone.
    GANDE_SAVE_RESTORE::reset_for_test();
    auto saved = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
    saved->init();
    saved->save_atom_netlist_and_gande_state();
    saved.reset();
    EXPECT_FALSE(std::filesystem::exists(hub.db(base + "_1.save_restore.krb")));
    EXPECT_TRUE(std::filesystem::exists(hub.db(base + "_1.save_restore.crf.krb")));
}

// A checkpoint file replaced by another one's, with an atom beyond the
// saved records or a record whose atom is gone, stops with the internal
// error instead of reading past the records; so does a damaged file.
TEST(GandeSaveRestore, ACheckpointFileThatDoesNotMatchItsRecordsIsAnInternalError)
{
    CHECKPOINT_HUB hub;
    auto save = [&] {
        auto checkpoint = std::make_unique<GANDE_SAVE_RESTORE>(hub.env.get());
        checkpoint->init();
        checkpoint->save_atom_netlist_and_gande_state();
        return checkpoint;
    };
    auto file_of = [&](const GANDE_SAVE_RESTORE& c) { return hub.db(c.get_db_filename() + ".krb"); };
    const auto overwrite = std::filesystem::copy_options::overwrite_existing;

    auto all = save();
    KRB_ATOM_NODE* added = KRB_ATOM_FACTORY::create_node(hub.atom(0)->get_atom_type(), true);
    added->set_instance_name("beyond");
    hub.netlist()->add_node(added);
    hub.design->load_basic_atom_information();
    auto with_added = save();
    KRB_ATOM_NODE* doomed = hub.atom(2);
    hub.netlist()->delete_node(doomed);
    delete doomed;
    hub.design->load_basic_atom_information();
    auto with_deleted = save();

    std::filesystem::copy_file(file_of(*with_added), file_of(*all), overwrite);
    EXPECT_EQ(internal_error_of([&] { all->restore_atom_netlist_and_gande_state(false); }),
              "m_saved_atom_information[atom_id]");
    std::filesystem::copy_file(file_of(*with_deleted), file_of(*with_added), overwrite);
    EXPECT_EQ(internal_error_of([&] { with_added->restore_atom_netlist_and_gande_state(false); }),
              "m_saved_atom_information[atom_itt]==0");
    std::filesystem::resize_file(file_of(*with_deleted), 40);
    EXPECT_EQ(internal_error_of([&] { with_deleted->restore_atom_netlist_and_gande_state(false); }),
              "saved_atom_netlist != NULL");
}

TEST(GandeSaveRestore, RollbackRemovesTheRowsAddedSinceTheCheckpoint)
{
    CHECKPOINT_HUB hub;
    GANDE_SAVE_RESTORE checkpoint(hub.env.get());
    int table_rows_made = 0;
    auto add_rows = [&](int count) {
        GANDE_KUB_TABLE rows(hub.env.get());
        ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
        for (int i = 0; i < count; ++i)
            rows.add_netlist_modification(GANDE_KUB_NETLIST_MOD(
                ns->create_instance_name_from_path("rollback_" + std::to_string(table_rows_made++), nullptr, true), 0,
                1, 2, 1, nullptr, nullptr, nullptr, nullptr));
        rows.flush();
    };
    add_rows(2);
    KUB_TABLE_OBJECT* table = GANDE_KUB_TABLE::get_kub_table();
    ASSERT_NE(table, nullptr);
    const int rows = table->get_number_of_rows();

    // No checkpoint: nothing happens.
    checkpoint.rollback_kub_table();
    EXPECT_EQ(table->get_number_of_rows(), rows);

    checkpoint.checkpoint_kub_table();
    EXPECT_EQ(checkpoint.get_kub_table_checkpoint(), static_cast<std::uint32_t>(rows));
    add_rows(3);
    checkpoint.rollback_kub_table();
    EXPECT_EQ(table->get_number_of_rows(), rows);

    // The test switch adds a row of the netlist's first atom, which goes again.
    cfg_set_on("gande_save_restore_test_rollback_kub_table");
    const std::size_t lines = hub.fixture.capture.debug_lines.size();
    checkpoint.rollback_kub_table();
    EXPECT_EQ(table->get_number_of_rows(), rows);
    bool before_seen = false;
    for (std::size_t i = lines; i < hub.fixture.capture.debug_lines.size(); ++i)
        before_seen |= hub.fixture.capture.debug_lines[i].find("Rows before rollback: " + std::to_string(rows + 1)) !=
                       std::string::npos;
    EXPECT_TRUE(before_seen);
    cfg_set_off("gande_save_restore_test_rollback_kub_table");

    // A table with fewer rows than the checkpoint is left as it is.
    table->remove_row(table->get_number_of_rows() - 1);
    EXPECT_EQ(internal_error_of([&] { checkpoint.rollback_kub_table(); }),
              "total_rows == this->m_kub_table_checkpoint");
    EXPECT_EQ(table->get_number_of_rows(), rows - 1);
}

} // namespace
