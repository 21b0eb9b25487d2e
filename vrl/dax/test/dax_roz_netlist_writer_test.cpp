/*
 * Exercises the netlist writer in two parts: the error text and snapshot files of a failed update,
 * then finding or creating nodes and edges. The snapshot tests share a fixture that moves the
 * process into a scratch folder, because the writer names its files relative to the working
 * directory. The node tests start from one register atom and fill an empty netlist in build mode.
 * Two of them then call set_update_roz_only(true), after which the same getters look up what was
 * stored, and raise an internal error or settle on a related node or edge when there is no direct
 * match.
 */
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl/dax/dax_roz_netlist_writer.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

// Runs the test body inside a fresh folder (mismatches write into the
// working directory).
class DaxRozNetlistWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        // The process id keeps test processes running at the same time out of each other's folder.
        // An id can be reused, so leftovers are removed before the folder is created.
        m_dir = std::filesystem::temp_directory_path() / ("dax_rnw_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        // Step out before deleting: later tests need a working directory that still exists, and
        // some platforms refuse to remove the current one.
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    // Returns the condition text of the raised error. If nothing is thrown, the marker
    // "(returned)" comes back, so a call that fails to raise shows up as a plain string mismatch.
    static std::string raised(const DAX_ROZ_NETLIST_WRITER& writer, const std::string& message)
    {
        try {
            writer.raise_update_error(message);
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.condition();
        }
        return "(returned)";
    }
    // Binary mode keeps the bytes as written, for exact comparison. A file that can't be opened
    // reads as an empty string, not as an error.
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
    // No netlist is needed here, since only the snapshot and error calls are used.
    DAX_ROZ_NETLIST_WRITER writer(nullptr);
    EXPECT_EQ(raised(writer, "edge missing"), "edge missing") << "outside a snapshot window";

    const std::string stored = "{\"a\":1}";
    const std::string fresh = "{\"a\":2}";
    // The second argument is the stored snapshot and the third the new one. Null for stored
    // selects the "Missing" wording, and only the new text is dumped.
    writer.begin_snapshot("blk", nullptr, &fresh);
    EXPECT_EQ(raised(writer, "E"),
              "E. Missing design snapshot in update mode for blk, dumped new: roz_design_snapshot.blk.json");
    EXPECT_EQ(read("roz_design_snapshot.blk.json"), fresh);

    // With both present and different, the new text goes to the .json file and the stored text
    // beside it with .base added.
    writer.begin_snapshot("blk", &stored, &fresh);
    EXPECT_EQ(raised(writer, "E"), "E. Mismatched design snapshot in update mode for blk, dumped new: "
                                   "roz_design_snapshot.blk.json base: roz_design_snapshot.blk.json.base");
    EXPECT_EQ(read("roz_design_snapshot.blk.json.base"), stored);
    EXPECT_EQ(read("roz_design_snapshot.blk.json"), fresh);

    // Passing the same string twice gives the matched case. The size in the message is the length
    // of {"a":2}, which is 7 characters.
    writer.begin_snapshot("blk", &fresh, &fresh);
    EXPECT_EQ(raised(writer, "E"), "E. Design snapshot blk matched (7 bytes)") << "equal snapshots still stop the run";

    // Closing the window drops the snapshot suffix, so the message is the bare text again.
    writer.end_snapshot();
    EXPECT_EQ(raised(writer, "E"), "E");
}

TEST_F(DaxRozNetlistWriter, SnapshotFilesStayInTheFolderAndFollowNoLink)
{
    // Slashes and the space turn into underscores while dots stay: "../up/x y" becomes
    // ".._up_x_y", which no longer holds a path separator and can't leave the folder.
    EXPECT_EQ(DAX_ROZ_NETLIST_WRITER::snapshot_file_name("../up/x y"), "roz_design_snapshot..._up_x_y.json");

    std::filesystem::create_directories("elsewhere");
    { std::ofstream("elsewhere/target") << "keep"; }
    // The link sits at exactly the name the writer will pick for block "l", so writing through it
    // would overwrite the target.
    std::filesystem::create_symlink("elsewhere/target", "roz_design_snapshot.l.json");
    const std::string fresh = "new";
    DAX_ROZ_NETLIST_WRITER writer(nullptr);
    writer.begin_snapshot("l", nullptr, &fresh);
    // A failed dump is added to the message, and the original error is still raised.
    EXPECT_EQ(raised(writer, "E"), "E. Missing design snapshot in update mode for l, dumped new: "
                                   "roz_design_snapshot.l.json (could not be written)");
    EXPECT_EQ(read("elsewhere/target"), "keep");
}

// ---- find or create --------------------------------------------------------

namespace {

// One flip-flop atom named "top|r" with a register output and a data input. That instance name is
// the prefix of the node names expected below, as in "top|r~comb".
struct DAX_RNW_TEST_ATOMS {
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* ff = nullptr;
    KRB_ATOM_OTERM* q = nullptr;
    KRB_ATOM_ITERM* d = nullptr;
    DAX_RNW_TEST_ATOMS()
    {
        ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
        ff->set_instance_name("top|r");
        atoms.add_node(ff);
        q = ff->create_oterm_by_type(DB_REG_OUT);
        d = ff->create_iterm_by_type(DB_DATA_C);
    }
};

} // namespace

TEST(DaxRozNetlistWriterNodes, BuildModeCreatesOnceAndFilesEdgesByFaninGroup)
{
    DAX_RNW_TEST_ATOMS f;
    ROZ_NETLIST netlist;
    DAX_ROZ_NETLIST_WRITER writer(&netlist);

    ROZ_NODE* buried = writer.get_buried_node(f.ff, "comb");
    EXPECT_EQ(buried->get_string_name(), "top|r~comb");
    EXPECT_EQ(writer.get_buried_node(f.ff, "comb"), buried);
    ROZ_NODE* keeper = writer.get_keeper_node(f.ff, "X", false, false);
    // The last argument asks for the inverted copy, a separate node whose name gets the suffix
    // __nff.
    ROZ_NODE* inverted = writer.get_keeper_node(f.ff, "X", false, true);
    EXPECT_NE(keeper, inverted);
    EXPECT_EQ(inverted->get_string_name(), "top|r~X__nff");
    EXPECT_EQ(writer.find_cell_node(f.ff, "X__nff", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr), inverted);
    EXPECT_EQ(writer.find_cell_node(f.ff, "X", DAX_ROZ_NETLIST_WRITER::NODE_BURIED, nullptr), nullptr)
        << "kinds are apart";
    EXPECT_EQ(writer.find_pll_cell_node(f.ff, "comb"), buried);

    // Absolute register names fall back to the atom's own name when the
    // design has no such instance.
    EXPECT_EQ(writer.get_keeper_node(f.ff, "nowhere|reg", true, false)->get_string_name(), "top|r~nowhere|reg");

    // Keeper nodes are register-like: clock edges sit in group 0, data in
    // 1, recovery in 2; a plain node has group 3 only.
    EXPECT_TRUE(keeper->is_register_like());
    EXPECT_TRUE(inverted->is_register_like());
    EXPECT_FALSE(buried->is_register_like());
    struct CASE {
        int type;
        int group;
    };
    const CASE cases[] = {{7, 0}, {10, 1}, {6, 2}};
    for (const CASE& c : cases) {
        // Each type gets its own source node, so an edge found below can't be one left by an
        // earlier case.
        ROZ_NODE* src = writer.get_buried_node(f.ff, "src" + std::to_string(c.type));
        ROZ_EDGE* edge = writer.find_or_create_edge(src, keeper, c.type);
        EXPECT_EQ(edge->get_fanin_type(), c.group) << c.type;
        EXPECT_EQ(writer.find_or_create_edge(src, keeper, c.type), edge) << c.type;
        EXPECT_EQ(writer.find_edge(src, keeper, DAX_ROZ_NETLIST_WRITER::ANY_EDGE_INPUT_TYPE), edge);
        // Asks with a type from another group: 6 (group 2) for cases 7 and 10, and 10 (group 1)
        // for case 6. The edge exists but must not be found.
        EXPECT_EQ(writer.find_edge(src, keeper, c.type == 6 ? 10 : 6), nullptr) << c.type;
    }
    ROZ_NODE* plain_dst = writer.get_buried_node(f.ff, "plain");
    ROZ_EDGE* plain = writer.get_edge(buried, plain_dst, 10);
    EXPECT_EQ(plain->get_fanin_type(), 3);
    // Made with type 10 yet found with type 6, because a plain destination files both under group
    // 3.
    EXPECT_EQ(writer.find_edge(buried, plain_dst, 6), plain);

    // Terminal nodes: made once; meeting one again in build mode is an error.
    ROZ_NODE* out = writer.get_oterm_node(f.q);
    ROZ_NODE* in = writer.get_iterm_node(f.d);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    // Unlike buried and keeper nodes, a terminal node isn't handed back on a second request in
    // build mode.
    EXPECT_NE(dax_test_internal_error([&] { writer.get_oterm_node(f.q); }).find("Found pre-existing ROZ_NODE node "),
              std::string::npos);
    EXPECT_NE(dax_test_internal_error([&] { writer.get_iterm_node(f.d); }).find("in build mode"), std::string::npos);
    EXPECT_EQ(dax_test_internal_error([&] { writer.find_or_create_edge(nullptr, in, 10); }), "src_roz_node != NULL");
    EXPECT_EQ(dax_test_internal_error([&] { writer.get_buried_node(nullptr, "x"); }), "atom != 0");
}

TEST(DaxRozNetlistWriterNodes, UpdateModeFindsButNeverCreates)
{
    DAX_RNW_TEST_ATOMS f;
    ROZ_NETLIST netlist;
    DAX_ROZ_NETLIST_WRITER writer(&netlist);
    writer.set_atom_lookup([&f](int id) { return id == f.ff->get_id() ? f.ff : nullptr; });
    ROZ_NODE* keeper = writer.get_keeper_node(f.ff, "X", false, false);
    ROZ_NODE* comb = writer.get_buried_node(f.ff, "comb");
    ROZ_NODE* out = writer.get_oterm_node(f.q);
    ROZ_EDGE* edge = writer.find_or_create_edge(comb, keeper, 10);
    // Counted before the switch to update mode, so the checks at the end show that neither hits
    // nor failed lookups added anything.
    const std::size_t nodes = netlist.get_num_nodes();
    const std::size_t edges = netlist.get_num_edges();

    writer.set_update_roz_only(true);
    EXPECT_EQ(writer.get_keeper_node(f.ff, "X", false, false), keeper);
    EXPECT_EQ(writer.get_buried_node(f.ff, "comb"), comb);
    // In update mode, repeating this request is the normal path and returns the stored node, where
    // build mode would raise.
    EXPECT_EQ(writer.get_oterm_node(f.q), out);
    EXPECT_EQ(writer.find_or_create_edge(comb, keeper, 10), edge);

    const std::string type = KIP_TRANSLATOR::get_debug_string_name(f.ff->get_atom_type());
    const std::string id = std::to_string(f.ff->get_id());
    struct CASE {
        std::function<void()> call;
        std::string message;
    };
    // Each call asks for something the build step left out: the inverted copy of X, a buried node
    // "gone", the edge from keeper to comb (only comb to keeper was made), and the input
    // terminal's node.
    const CASE cases[] = {
        {[&] { writer.get_keeper_node(f.ff, "X", false, true); },
         "PHYSICAL NODE X__nff DOES NOT EXIST IN ALL THE OPERATING CONDITIONS WHICH BELONGS TO ATOM NAME: top|r AND "
         "ATOM TYPE: " + type + " \n"},
        {[&] { writer.get_buried_node(f.ff, "gone"); },
         "Expected ROZ_NODE for buried node top|r~gone (atom " + id + " of type " + type + ") in update mode"},
        {[&] { writer.find_or_create_edge(keeper, comb, 10); },
         " ATOM Type: " + type + " (atom id " + id + ") does not have the same edge in update_timing_netlist (edge "
         "from src " + std::to_string(keeper->get_id()) + " top|r~X to dst " + std::to_string(comb->get_id()) +
         " top|r~comb)"},
        {[&] { writer.get_iterm_node(f.d); }, "Expected ROZ_NODE for iterm " +
                                                  KIP_TRANSLATOR::get_debug_string_name(f.d->get_port_type()) +
                                                  " (atom " + id + " of type " + type + ") in update mode"},
    };
    for (const CASE& c : cases) EXPECT_EQ(dax_test_internal_error(c.call), c.message);
    EXPECT_EQ(netlist.get_num_nodes(), nodes);
    EXPECT_EQ(netlist.get_num_edges(), edges);
}

TEST(DaxRozNetlistWriterNodes, UpdateModeAnswersForAnInvertedRegisterCopy)
{
    DAX_RNW_TEST_ATOMS f;
    ROZ_NETLIST netlist;
    DAX_ROZ_NETLIST_WRITER writer(&netlist);
    // Stored netlist: X__nff -> comb -> out, where the design now asks for
    // X__nff -> out directly.
    ROZ_NODE* inverted = writer.get_keeper_node(f.ff, "X", false, true);
    inverted->set_flags(0x10000);
    inverted->set_flag_byte(1);
    ROZ_NODE* comb = writer.get_buried_node(f.ff, "comb");
    ROZ_NODE* sink = writer.get_buried_node(f.ff, "sink");
    writer.find_or_create_edge(inverted, comb, 10);
    // The last hop of the stored path, and the edge the lookup below is expected to return.
    ROZ_EDGE* through = writer.find_or_create_edge(comb, sink, 10);
    ROZ_NODE* out = writer.get_oterm_node(f.q);
    // Makes the inverted copy the sole source of the output terminal, the condition for the
    // substitution checked at the end.
    writer.find_or_create_edge(inverted, out, 10);

    writer.set_update_roz_only(true);
    // No direct edge joins these two nodes, but the path through comb does, so its final edge is
    // returned and no error is raised.
    EXPECT_EQ(writer.find_or_create_edge(inverted, sink, 10), through);
    EXPECT_EQ(writer.get_oterm_node(f.q), inverted) << "a terminal fed only by the inverted copy answers for it";
}
