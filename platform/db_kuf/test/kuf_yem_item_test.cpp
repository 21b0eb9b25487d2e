/*
 * Writes netlists, a namespace and a routing package to archives in the test's folder, reads them
 * back and compares. Netlists are compared by their kuf_netlist_text, the namespace by looking up
 * its names and assignment, and the routing forest by node count and subtree. Damage is tested
 * too: an overlong text or a cut segment has to give null, while a single spoiled byte may give
 * either a netlist or null. The fixture points the project folder at m_folder, which the archive
 * names used here depend on.
 */
#include "db_kuf/kuf_yem_item.h"
#include "kuf_netlist_text.h"
#include "db_yem/test/yem_test_support.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_krb_mgr/krb_routing_model_transfer_package.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "h/kuf_yem_helper_sys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

// A project folder of its own per test.
class KufTest : public YemFolderTest {
protected:
    void SetUp() override
    {
        // The base class goes first because m_folder comes from it; TearDown undoes the two steps
        // in reverse.
        YemFolderTest::SetUp();
        gen_set_project_dir(m_folder.string());
    }
    void TearDown() override
    {
        // The project folder is a global setting, so it is cleared to keep it from outlasting this
        // test.
        gen_set_project_dir("");
        YemFolderTest::TearDown();
    }

    // The example design's top netlist with the state a fit gives atoms.
    std::unique_ptr<KRB_ATOM_NETLIST> fitted_counter()
    {
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
        // Takes the netlists out of the design, so the returned one can outlive it. Only the first
        // is kept; the rest are freed on return.
        auto netlists = design->release_netlists();
        std::unique_ptr<KRB_ATOM_NETLIST> top = std::move(netlists.front());
        // Counts up from 7, so each atom gets a different location and a mix-up between atoms
        // would show in the text.
        std::uint32_t location = 7;
        for (KRB_ATOM_NODE* node : top->get_raw_node_list()) {
            node->set_location(3, location++);
            // Not a whole number, so a coordinate stored as an integer would come back different.
            node->set_location_x(1.5f);
            node->set_flags(0x10);
            if (node->is_lcell()) node->set_sum_lutmask(KRB_LUTMASK(4, 0x6996), true);
        }
        return top;
    }

    MSG_CAPTURE m_capture;
};

namespace {

TEST_F(KufTest, NetlistComesBackEqualPlainAndCompressed)
{
    auto netlist = fitted_counter();
    const std::string expected = kuf_netlist_text(*netlist);
    // Makes sure the example has at least one connection; without any, equal texts would say
    // nothing about connections.
    ASSERT_NE(expected.find("from"), std::string::npos);
    // Both rounds use the same archive name, so the second write also has to replace the first
    // one's content.
    for (int compression : {0, 1}) {
        ASSERT_TRUE(KUF_YEM<KRB_ATOM_NETLIST>::write_file(netlist.get(), "top_1.save_restore", "", 9, compression));
        EXPECT_TRUE(std::filesystem::exists(m_folder / "db" / "top_1.save_restore.krb"));
        std::unique_ptr<KRB_ATOM_NETLIST> back(KUF_YEM<KRB_ATOM_NETLIST>::read_file("top_1.save_restore", ""));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(kuf_netlist_text(*back), expected);
    }
    // An unknown compression type is an internal error, not a false return.
    EXPECT_EQ(internal_error_of([&] { KUF_YEM<KRB_ATOM_NETLIST>::write_file(netlist.get(), "x", "", 9, 2); }),
              "Unsupported compression type.");
    EXPECT_TRUE(KUF_YEM<KRB_ATOM_NETLIST>::delete_file("top_1.save_restore", ""));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "db" / "top_1.save_restore.krb"));
    // A missing archive reads as null.
    EXPECT_EQ(KUF_YEM<KRB_ATOM_NETLIST>::read_file("top_1.save_restore", ""), nullptr);
}

// Blackboxes come back with their ports and the netlists below them, the
// boundary ports of those netlists included, level by level.
TEST_F(KufTest, NetlistsWithPartitionsBelowComeBackWhole)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("partitioned"));
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NETLIST* top = design->get_top_netlist();
    const std::string expected = kuf_netlist_text(*top);
    // These two checks keep the test meaningful: the example must really have a child netlist with
    // a correct link back, and a port that has an output terminal and no input.
    ASSERT_NE(expected.find("child 'u_core' below this"), std::string::npos) << expected;
    ASSERT_NE(expected.find("port 'dout' in -1 out 0"), std::string::npos) << expected;
    ASSERT_TRUE(KUF_YEM<KRB_ATOM_NETLIST>::write_file(top, "part", "", 9, 0));
    std::unique_ptr<KRB_ATOM_NETLIST> back(KUF_YEM<KRB_ATOM_NETLIST>::read_file("part", ""));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kuf_netlist_text(*back), expected);
    // Boundary ports are found by name again, and a blackbox's terminal
    // leads to its child's boundary port.
    KRB_ATOM_NODE* core = back->get_atom("u_core");
    ASSERT_NE(core, nullptr);
    const KRB_ATOM_BLACKBOX* box = core->cast_to_blackbox();
    ASSERT_NE(box, nullptr);
    KRB_ATOM_NETLIST* child = box->get_child_netlist();
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->get_boundary_port("din"), nullptr);
    // A signal entering the blackbox at its input terminal is driven inside the child by the
    // boundary port's output, so the two must be matched again after reading.
    EXPECT_EQ(krb_hier_get_equivalent_oterm(box->get_port_by_name("din")),
              child->get_boundary_port("din")->get_port_output());
    EXPECT_EQ(back->size(KRB_TRAVERSE::HIERARCHICAL), top->size(KRB_TRAVERSE::HIERARCHICAL));
}

TEST_F(KufTest, NamespaceAndRoutingComeBackEqual)
{
    ZAL_NAMESPACE ns("top");
    ns.create_instance_name_from_path("a|b|c");
    ns.create_instance_name_from_path("a|d");
    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_PROJECT, 765, "ON");
    info.target_text = "a|b";
    ns.create_assignment(info);
    ASSERT_TRUE(KUF_YEM<ZAL_NAMESPACE>::write_file(&ns, "top_1.save_restore", "", 9, 0));
    std::unique_ptr<ZAL_NAMESPACE> back(KUF_YEM<ZAL_NAMESPACE>::read_file("top_1.save_restore", ""));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_name(), "top");
    EXPECT_NE(back->get_instance_name("a|b|c"), nullptr);
    EXPECT_NE(back->get_instance_name("a|d"), nullptr);
    ZAL_SECTION* project = back->find_section(WOB_SECTION_TYPE_PROJECT);
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->find_assignment(765), nullptr);
    EXPECT_EQ(project->find_assignment(765)->get_target_str(), "a|b");

    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK forest;
    // Has a branch two levels deep, a sibling after that branch and a second root, so a wrong
    // visiting order or parent number would change the shape.
    const int root = forest.append_root(10);
    forest.append_child(forest.append_child(root, 11), 12);
    forest.append_child(root, 13);
    forest.append_root(20);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_crf_network = &forest;
    // This constructor leaves m_owned false, which matters here: package and forest are locals,
    // and an owning item would try to delete them.
    KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE> item(&package);
    const YEM_ARCHIVE archive(gen_generate_yem_filename("top_1.save_restore.crf", ""));
    ASSERT_TRUE(yem_write_ptr(archive, "", YEM_KRB_SEG_BASE::extension(), &item, -1, CLW_COMPRESSION_NONE));
    KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>* read = nullptr;
    ASSERT_TRUE(yem_read_ptr(archive, "", YEM_KRB_SEG_BASE::extension(), read));
    std::unique_ptr<KUF_YEM_ITEM<KRB_ROUTING_MODEL_TRANSFER_PACKAGE>> holder(read);
    // From here the package is separate from the item that holder frees, so it needs its own
    // delete at the end.
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE* saved = holder->take();
    ASSERT_EQ(saved->m_crf_network->num_nodes(), 5u);
    const int back_root = saved->m_crf_network->first_root();
    EXPECT_TRUE(forest.subtrees_equal(root, *saved->m_crf_network, back_root));
    // subtrees_equal covers just the tree below the first root, so the second root is checked by
    // its data.
    EXPECT_EQ(saved->m_crf_network->data(saved->m_crf_network->next_sibling(back_root)), 20);
    kuf_delete_routing_package(saved);
}

// A stored text as long as a design may hold comes back; a longer one (a
// file no design could have written) is damage, and the read gives nothing.
TEST_F(KufTest, StoredTextsAreBoundedLikeADesignsNames)
{
    // The reader refuses only sizes above the limit, so the limit itself must pass and one byte
    // more must fail.
    for (const std::size_t length : {VELTRIM_MAX_NAME_BYTES, VELTRIM_MAX_NAME_BYTES + 1}) {
        ZAL_NAMESPACE ns("top");
        // The path is split at the bar, so the leaf name alone has the tested length.
        ns.create_instance_name_from_path("a|" + std::string(length, 'n'));
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_PROJECT, 765, std::string(length, 'v'));
        ns.create_assignment(info);
        // Succeeds for both lengths, because kuf_stream_name checks the length only when reading.
        ASSERT_TRUE(KUF_YEM<ZAL_NAMESPACE>::write_file(&ns, "long", "", 9, 0));
        std::unique_ptr<ZAL_NAMESPACE> back(KUF_YEM<ZAL_NAMESPACE>::read_file("long", ""));
        // Names are streamed before assignments, so the overlong leaf is met before the overlong
        // value and the reading stops there.
        if (length > VELTRIM_MAX_NAME_BYTES) {
            EXPECT_EQ(back, nullptr);
            continue;
        }
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back->get_instance_name("a|" + std::string(length, 'n')), nullptr);
        EXPECT_EQ(back->find_section(WOB_SECTION_TYPE_PROJECT)->find_assignment(765)->get_value_str().size(), length);
    }
}

// Every single byte of a stored netlist spoiled in turn, with a checksum
// that matches (so the netlist reader itself meets the damage): the read
// gives a netlist or nothing, and never crashes or leaks.
TEST_F(KufTest, SpoiledBytesNeverCrashTheReader)
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("counter"));
    std::unique_ptr<KRB_ATOM_NETLIST> netlist = std::move(design->release_netlists().front());
    // Kept to at most four atoms because the loop below writes and reads the archive up to three
    // times for each stored byte.
    while (netlist->get_raw_node_list().size() > 4) {
        KRB_ATOM_NODE* last = netlist->get_raw_node_list().back();
        netlist->delete_node(last);
        // delete_node only takes the atom out of the netlist; freeing it is left to the caller.
        delete last;
    }
    ASSERT_TRUE(KUF_YEM<KRB_ATOM_NETLIST>::write_file(netlist.get(), "n", "", 9, 0));
    const YEM_ARCHIVE archive(gen_generate_yem_filename("n", ""));
    const std::vector<unsigned char> good = archive.read_segment("", "krb");
    int refused = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (unsigned char value : {0x00, 0x7F, 0xFF}) {
            std::vector<unsigned char> bad = good;
            // The byte already has this value, so the segment would not be damaged at all.
            if (bad[at] == value) continue;
            bad[at] = value;
            archive.write_segment("", "krb", bad, -1, CLW_COMPRESSION_NONE);
            std::unique_ptr<KRB_ATOM_NETLIST> back(KUF_YEM<KRB_ATOM_NETLIST>::read_file("n", ""));
            // Adds 1 for each read that gave null.
            refused += back == nullptr;
        }
    }
    // No exact count is expected: a changed byte in, say, a coordinate can still make a valid
    // netlist.
    EXPECT_GT(refused, 0);
    // Half a segment can't hold the whole netlist, so unlike a single spoiled byte this must
    // always be refused.
    archive.write_segment("", "krb", {good.begin(), good.begin() + good.size() / 2}, -1, CLW_COMPRESSION_NONE);
    EXPECT_EQ(KUF_YEM<KRB_ATOM_NETLIST>::read_file("n", ""), nullptr);
}

} // namespace
