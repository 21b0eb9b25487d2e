/*
 * Checks the micro-tnode DAG, a tree of enum keys with values at its leaves in which several
 * parents may share children, and the code that fills, stores and looks it up. Branches and links
 * enter through add_node, either directly or from text files read by the parser, and a refused
 * addition becomes a parse error naming the line. Two DAGs can be combined by a weight, and one
 * can be written to an archive and read back with its sharing intact. Tests that touch files run
 * in a temporary working directory, so the parser and the archive functions can use plain relative
 * names. The last test covers the converters that turn drive strengths, slew rates and similar
 * settings into keys.
 */
#include "kfm_gen/gen_process.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_micro_tnodes_parser.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "zeb_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using PATH = ZEB_MICRO_TNODES_DAG::PATH;
// Short aliases let the paths in the tests read like the A|B|C notation of the text files.
constexpr ZEB_MICRO_TNODES_ENUM AIOT = ZEB_MICRO_TNODES_AIOT;
constexpr ZEB_MICRO_TNODES_ENUM HIO = ZEB_MICRO_TNODES_HIO;
constexpr ZEB_MICRO_TNODES_ENUM VIO = ZEB_MICRO_TNODES_VIO;
constexpr ZEB_MICRO_TNODES_ENUM RISE = ZEB_MICRO_TNODES_RISE;
constexpr ZEB_MICRO_TNODES_ENUM FALL = ZEB_MICRO_TNODES_FALL;
constexpr ZEB_MICRO_TNODES_ENUM PSIDE = ZEB_MICRO_TNODES_PSIDE;

// AIOT|HIO|RISE 1, AIOT|HIO|FALL 2.
void zeb_micro_tnodes_fill(ZEB_MICRO_TNODES_DAG& dag, float rise = 1, float fall = 2)
{
    // ASSERT macros need a void function and leave only that function, so after a failure here the
    // calling test still goes on.
    ASSERT_TRUE(dag.add_node(PATH{AIOT, HIO, RISE}, rise));
    ASSERT_TRUE(dag.add_node(PATH{AIOT, HIO, FALL}, fall));
}

} // namespace

// A folder of its own as working directory, left with the previous one.
class ZebMicroTnodesTest : public ZebTest {
protected:
    void SetUp() override
    {
        // Remembered before the change, because TearDown has to return there.
        m_previous = std::filesystem::current_path();
        // mkdtemp replaces the X characters in place, so it needs a writable string that ends in
        // them; afterwards the same string holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_dag_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        // The process has to leave the folder before it is removed, or it would be left with a
        // working directory that no longer exists.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
        ZebTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a parser opens it.
    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
    // The condition of the internal error that parsing NAME ends in.
    static std::string parse_error(const std::string& name)
    {
        // A new DAG for each call, so a branch from an earlier file cannot cause a refusal. The
        // result is empty when parsing succeeds.
        ZEB_MICRO_TNODES_DAG dag;
        return zeb_internal_error_of([&] { ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, name); });
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_folder;
};

// Every refusal has to leave the DAG untouched, because callers learn of it only through the
// returned false.
TEST(ZebMicroTnodesDag, AddNodeRefusals)
{
    ZEB_MICRO_TNODES_DAG empty;
    EXPECT_EQ(empty.get_root(), nullptr);
    // An empty DAG has no source node to link from, and an empty path names no node, not even a
    // root.
    EXPECT_FALSE(empty.add_node(PATH{AIOT}, PATH{AIOT, HIO}));
    EXPECT_FALSE(empty.add_node(PATH{}, 1.0f));

    struct CASE {
        const char* what;
        std::function<bool(ZEB_MICRO_TNODES_DAG&)> run;
    } cases[] = {
        {"wrong root key", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{HIO, RISE}, 3); }},
        {"existing leaf", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, HIO, RISE}, 3); }},
        {"source A|B to target A|B|C",
         [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, HIO}, PATH{AIOT, HIO, PSIDE}); }},
        {"source equals target", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, HIO}, PATH{AIOT, HIO}); }},
        {"missing source", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, VIO}, PATH{AIOT, PSIDE}); }},
        {"link with wrong root key", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{HIO}, PATH{AIOT, VIO}); }},
        {"child under a leaf", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, HIO, RISE, VIO}, 3); }},
        {"link onto a leaf", [](ZEB_MICRO_TNODES_DAG& d) { return d.add_node(PATH{AIOT, HIO}, PATH{AIOT, HIO, RISE}); }},
    };
    for (const CASE& c : cases) {
        // Each case starts from the same two leaves, so the checks below do not depend on the
        // order of the table.
        ZEB_MICRO_TNODES_DAG dag;
        zeb_micro_tnodes_fill(dag);
        EXPECT_FALSE(c.run(dag)) << c.what;
        // Nothing changed.
        EXPECT_EQ(dag.get_root()->get_children().size(), 1u) << c.what;
        // A partly applied change would show here: a new branch such as AIOT|VIO would give the
        // root a second child, and overwriting the existing leaf would turn 1 into 3.
        EXPECT_EQ(dag.get_root()->get_data(2, HIO, RISE), 1.0f) << c.what;
    }

    // A one-element path makes the root a leaf; a path through a leaf, or
    // a second value for the root, is refused.
    ZEB_MICRO_TNODES_DAG leaf_root;
    ASSERT_TRUE(leaf_root.add_node(PATH{AIOT}, 5));
    EXPECT_TRUE(leaf_root.get_root()->is_leaf());
    EXPECT_EQ(leaf_root.get_root()->get_stored_value(), 5.0f);
    // The root already holds a value, and a node has either a value or children, not both.
    EXPECT_FALSE(leaf_root.add_node(PATH{AIOT, HIO}, 1));
    EXPECT_FALSE(leaf_root.add_node(PATH{AIOT}, 6));
    EXPECT_EQ(leaf_root.get_root()->get_stored_value(), 5.0f);
}

// A link hands the source's children to the target as they are at that moment. The two nodes keep
// separate child lists, but the children in them are the same objects.
TEST(ZebMicroTnodesDag, LinksShareChildren)
{
    ZEB_MICRO_TNODES_DAG dag;
    zeb_micro_tnodes_fill(dag);
    ASSERT_TRUE(dag.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    ZEB_DAG_NODE* root = dag.get_root();
    EXPECT_EQ(root->get_data(2, VIO, RISE), 1.0f);
    // The same pointer comes back on both ways, so the leaf is shared and not copied.
    EXPECT_EQ(root->move_to_node(2, VIO, FALL), root->move_to_node(2, HIO, FALL));
    // A child added to the source itself later does not reach the target.
    ASSERT_TRUE(dag.add_node(PATH{AIOT, HIO, PSIDE}, 9));
    // PSIDE went into the child list of HIO after the link was made, and VIO has a list of its
    // own.
    EXPECT_FALSE(root->data_exists(2, VIO, PSIDE));

    // Values below a shared child are seen through both parents.
    ZEB_MICRO_TNODES_DAG deep;
    ASSERT_TRUE(deep.add_node(PATH{AIOT, HIO, PSIDE, RISE}, 1));
    ASSERT_TRUE(deep.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    // VIO and HIO hold the same PSIDE node, so the FALL added here on the way through VIO is found
    // below through HIO.
    ASSERT_TRUE(deep.add_node(PATH{AIOT, VIO, PSIDE, FALL}, 4));
    EXPECT_EQ(deep.get_root()->get_data(3, HIO, PSIDE, FALL), 4.0f);

    // W -> Z -> W: Z shares W's child P; linking P's children into W|P|Q
    // would make P its own descendant although no path is a prefix of the
    // other. Refused, and nothing changes.
    ZEB_MICRO_TNODES_DAG cyclic;
    // In the letters used above, W is HIO, Z is VIO, P is PSIDE and Q is FALL.
    ASSERT_TRUE(cyclic.add_node(PATH{AIOT, HIO, PSIDE, RISE}, 1));
    ASSERT_TRUE(cyclic.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    // The source is reached through VIO but is the very node under which the target would be
    // created, so comparing the paths alone would not find the cycle.
    EXPECT_FALSE(cyclic.add_node(PATH{AIOT, VIO, PSIDE}, PATH{AIOT, HIO, PSIDE, FALL}));
    // The one child of VIO is the PSIDE node, which is also the target, so this link would make
    // the node its own child.
    EXPECT_FALSE(cyclic.add_node(PATH{AIOT, VIO}, PATH{AIOT, HIO, PSIDE}));
    // The refused link must not leave its target behind as a half-made FALL node.
    EXPECT_FALSE(cyclic.get_root()->data_exists(3, HIO, PSIDE, FALL));
    EXPECT_TRUE(cyclic.is_well_formed());
    // A target above its source is allowed; a key it has already is
    // refused, and nothing changes.
    EXPECT_TRUE(cyclic.add_node(PATH{AIOT, HIO, PSIDE}, PATH{AIOT}));
    // RISE, the one child of HIO|PSIDE, now also hangs directly under the root.
    EXPECT_EQ(cyclic.get_root()->get_data(1, RISE), 1.0f);
    // The same link again would bring the root a second RISE.
    EXPECT_FALSE(cyclic.add_node(PATH{AIOT, HIO, PSIDE}, PATH{AIOT}));
    // The three are HIO, VIO and the linked RISE; the refused repeat added none.
    EXPECT_EQ(cyclic.get_root()->get_children().size(), 3u);
}

// Covers the lookups with one key and those with a count followed by that many keys, and which of
// them raise an error and which answer with null or false.
TEST(ZebMicroTnodesDag, Walking)
{
    ZEB_MICRO_TNODES_DAG dag;
    zeb_micro_tnodes_fill(dag, 1.5f);
    ZEB_DAG_NODE* root = dag.get_root();
    ZEB_DAG_NODE* hio = root->move_to_node(HIO);
    EXPECT_EQ(hio->get_data(RISE), 1.5f);
    // The first argument is the number of keys that follow, and it has to match them.
    EXPECT_TRUE(root->data_exists(1, HIO));
    // HIO exists but has children, so it is data without being a leaf.
    EXPECT_FALSE(root->leaf_exists(1, HIO));
    EXPECT_TRUE(root->leaf_exists(2, HIO, RISE));
    // With no keys the walk ends where it starts, and that node exists.
    EXPECT_TRUE(root->data_exists(0));
    // This variant answers a missing branch with null, while move_to_node raises an internal error
    // for the same keys below.
    EXPECT_EQ(root->move_to_node_without_assert(2, HIO, PSIDE), nullptr);
    EXPECT_EQ(zeb_internal_error_of([&] { root->get_data(2, VIO, RISE); }), "Invalid branch: VIO|RISE");
    EXPECT_EQ(zeb_internal_error_of([&] { root->move_to_node(2, HIO, PSIDE); }), "Invalid branch: HIO|PSIDE");
    // Ending on an internal node; key 0 gives only its separator.
    EXPECT_EQ(zeb_internal_error_of([&] { root->get_data(1, HIO); }), "Invalid branch: HIO");
    EXPECT_EQ(zeb_internal_error_of([&] { root->get_data(2, AIOT, HIO); }), "Invalid branch: |HIO");
    // An internal node has no value to return.
    EXPECT_EQ(zeb_internal_error_of([&] { root->get_stored_value(); }), "Invalid micro-tnode data request specified");
    // Walking on from a leaf gives a different message from a missing branch, as there are no
    // children to search.
    EXPECT_EQ(zeb_internal_error_of([&] { hio->get_child(RISE)->get_data(1, RISE); }),
              "Invalid micro-tnode data request specified");
    // The form with a single key returns null on a leaf instead of raising an error.
    EXPECT_EQ(hio->get_child(RISE)->move_to_node(RISE), nullptr);
}

// The combined DAG takes its shape from the first operand and mixes each leaf with the leaf at the
// same place in the second.
TEST(ZebMicroTnodesDag, Combining)
{
    ZEB_MICRO_TNODES_DAG first;
    ZEB_MICRO_TNODES_DAG second;
    zeb_micro_tnodes_fill(first, 4, 1);
    zeb_micro_tnodes_fill(second, 8, 3);
    ASSERT_TRUE(first.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    ASSERT_TRUE(second.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    ASSERT_TRUE(second.add_node(PATH{AIOT, PSIDE}, 5)); // only in the second: ignored

    struct CASE {
        double factor;
        float rise;
        float fall;
    } cases[] = {{0.25, 7, 2.5}, {1, 4, 1}, {0, 8, 3}};
    for (const CASE& c : cases) {
        ZEB_MICRO_TNODES_DAG mixed(first, second, c.factor);
        ZEB_DAG_NODE* root = mixed.get_root();
        EXPECT_EQ(root->get_data(2, HIO, RISE), c.rise) << c.factor;
        EXPECT_EQ(root->get_data(2, VIO, FALL), c.fall) << c.factor;
        EXPECT_FALSE(root->data_exists(1, PSIDE));
        // What the first shares stays shared.
        EXPECT_EQ(root->move_to_node(2, HIO, RISE), root->move_to_node(2, VIO, RISE));
    }

    ZEB_MICRO_TNODES_DAG empty;
    // The two operands are not treated alike: an empty first DAG gives an empty result, but an
    // empty second one is an error when the first has a root.
    EXPECT_EQ(ZEB_MICRO_TNODES_DAG(empty, first, 0.5).get_root(), nullptr);
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_MICRO_TNODES_DAG(first, empty, 0.5); }), "dag_1.get_root() != NULL");

    ZEB_MICRO_TNODES_DAG other_key;
    // This has no HIO under its root, so the search for the first DAG's child fails.
    ASSERT_TRUE(other_key.add_node(PATH{AIOT, VIO, RISE}, 1));
    ZEB_MICRO_TNODES_DAG leaf_for_node;
    // Both HIO and VIO are leaves here, so whichever is visited first meets the mismatch between
    // leaf and node, and no missing child is reported instead.
    ASSERT_TRUE(leaf_for_node.add_node(PATH{AIOT, HIO}, 1));
    ASSERT_TRUE(leaf_for_node.add_node(PATH{AIOT, VIO}, 1));
    ZEB_MICRO_TNODES_DAG other_root;
    // The branch below the root does not matter here, because the root keys already differ.
    ASSERT_TRUE(other_root.add_node(PATH{HIO, HIO, RISE}, 1));
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_MICRO_TNODES_DAG(first, other_key, 0.5); }),
              "child1 != internal_node1->get_children().end()");
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_MICRO_TNODES_DAG(first, leaf_for_node, 0.5); }),
              "curr0->is_leaf() == curr1->is_leaf()");
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_MICRO_TNODES_DAG(first, other_root, 0.5); }),
              "curr0->key() == curr1->key()");
}

TEST(ZebMicroTnodesDag, Temperatures)
{
    // The temperatures are looked up exactly. There is no rounding to a neighbour: 25 lies between
    // 0 and 85 and is still an error.
    const std::pair<int, int> table[] = {{-55, 696}, {-40, 668}, {0, 223}, {85, 224}, {100, 669}, {110, 761}, {125, 697}};
    for (const auto& [degrees, value] : table) EXPECT_EQ(zeb_get_micro_tnode_enum_for_temperature(degrees), value);
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_temperature(25); }),
              "No enum available for the specified temperature 25 ");
}

TEST_F(ZebMicroTnodesTest, ArchivesKeepShapeAndSharing)
{
    ZEB_MICRO_TNODES_DAG dag;
    zeb_micro_tnodes_fill(dag, 1.5e-11f, 2);
    ASSERT_TRUE(dag.add_node(PATH{AIOT, HIO}, PATH{AIOT, VIO}));
    // Both settings write and read the same file name, so the reader has to cope with either form
    // of the archive.
    for (const char* lzma_off : {"off", "on"}) {
        cfg_set_value("disable_lzma_compression", lzma_off);
        write_dag_to_yem(&dag, "My_Table");
        // Capitals give "vlg_" and lower case.
        ASSERT_TRUE(std::filesystem::exists("vlg_my_table." + YEM_ZEB_SEG_BASE::extension()));
        // Reading takes the final name without its extension, and the returned DAG belongs to the
        // caller.
        std::unique_ptr<ZEB_MICRO_TNODES_DAG> back(zeb_read_dag_archive("vlg_my_table"));
        ASSERT_NE(back, nullptr);
        ZEB_DAG_NODE* root = back->get_root();
        EXPECT_EQ(root->key(), AIOT);
        EXPECT_EQ(root->get_children().size(), 2u);
        EXPECT_EQ(root->get_data(2, VIO, RISE), 1.5e-11f);
        EXPECT_EQ(root->get_data(2, HIO, FALL), 2.0f);
        // Sharing has to survive the archive: both ways lead to one leaf, not to two equal copies.
        EXPECT_EQ(root->move_to_node(2, HIO, RISE), root->move_to_node(2, VIO, RISE));
    }

    // From the device database directory of the family, by the full name.
    const std::string saved_dir = DEV_PART_MANAGER::get_description_dir();
    // The description directory is a static setting that other tests would see, so the old one is
    // saved first.
    DEV_PART_MANAGER::set_description_dir(m_folder.string());
    std::filesystem::create_directories("korvel");
    std::filesystem::copy_file("vlg_my_table." + YEM_ZEB_SEG_BASE::extension(),
                               "korvel/vlg_my_table.yem." + YEM_ZEB_SEG_BASE::extension());
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> installed;
    // The first read succeeds and fills installed; the second raises the error that ends the
    // lambda. Because the error is caught here, the directory is put back in any case.
    const std::string missing = zeb_internal_error_of([&] {
        installed.reset(read_dag_from_yem("VLG_My_Table", DEV_FAMILY_KORVEL));
        read_dag_from_yem("vlg_none", DEV_FAMILY_KORVEL);
    });
    // Restored before the next ASSERT, which would leave the test early on failure.
    DEV_PART_MANAGER::set_description_dir(saved_dir);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->get_root()->get_data(2, VIO, FALL), 2.0f);
    // rfind with position 0 tests for a prefix, so the part after the bracket is left open.
    EXPECT_EQ(missing.rfind("Problem encountered while reading the specified ZEB_MICRO_TNODES_DAG from disk [", 0), 0u)
        << missing;

    // Names that would leave the folder are refused.
    for (const char* name : {"../x", "a/b", "a\\b", ".."})
        EXPECT_EQ(zeb_internal_error_of([&] { write_dag_to_yem(&dag, name); }),
                  "Invalid micro-tnode DAG name '" + std::string(name) + "'");
}

TEST_F(ZebMicroTnodesTest, DamagedArchiveReadsAsNothing)
{
    // A child that leads back to the root: the archive holds a cycle.
    ZEB_MICRO_TNODES_DAG dag;
    zeb_micro_tnodes_fill(dag);
    // add_child puts the link in directly, without the refusals of add_node, which is how the test
    // gets a cycle at all.
    dag.get_root()->get_child(HIO)->add_child(dag.get_root());
    EXPECT_FALSE(dag.is_well_formed());
    // Writing accepts the cycle; it is the reader that turns the archive down.
    write_dag_to_yem(&dag, "cycle");
    EXPECT_EQ(zeb_read_dag_archive("vlg_cycle"), nullptr);
    // A missing file gives null just like a damaged one, whereas read_dag_from_yem raises an
    // internal error.
    EXPECT_EQ(zeb_read_dag_archive("vlg_missing"), nullptr);
}

TEST_F(ZebMicroTnodesTest, ParsesTheExampleFile)
{
    write("common_nodes.txt", "AIOT|PSIDE|FALL 3e-11\n");
    // One file holds the forms the parser accepts: comments on their own and after a value, a
    // blank line, a link, a line ending in CR and LF, names in lower case and a quoted number.
    write("example.txt",
          "# micro-tnodes of the example\n"
          "AIOT|HIO|RISE 1.5e-11\n"
          "AIOT|HIO|FALL 1.4e-11 # fall delay\n"
          "\n"
          "AIOT|VIO &AIOT|HIO\r\n"
          "aiot|pside|rise \"2.0e-11\"\n"
          "include common_nodes.txt\n");
    ZEB_MICRO_TNODES_DAG dag;
    EXPECT_EQ(ZEB_MICRO_TNODES_PARSER::process_text_file(&dag, "example.txt"), 0);
    ZEB_DAG_NODE* root = dag.get_root();
    // VIO has no values of its own in the file; these two come through its link to HIO.
    EXPECT_EQ(root->get_data(2, VIO, RISE), 1.5e-11f);
    EXPECT_EQ(root->get_data(2, VIO, FALL), 1.4e-11f);
    EXPECT_EQ(root->get_data(2, PSIDE, RISE), 2.0e-11f);
    // The included file adds to the same DAG, so its FALL joins the RISE that was set under PSIDE
    // just before.
    EXPECT_EQ(root->get_data(2, PSIDE, FALL), 3e-11f);

    // Only comments and blank lines: nothing changes.
    write("comments.txt", "# one\n\n   \n#two words\n");
    ZEB_MICRO_TNODES_DAG empty;
    EXPECT_EQ(ZEB_MICRO_TNODES_PARSER::process_text_file(&empty, "comments.txt"), 0);
    EXPECT_EQ(empty.get_root(), nullptr);

    // "Include" is no keyword: a statement on the micro-tnode INCLUDE.
    write("keyword.txt", "INCLUDE 3\n");
    ZEB_MICRO_TNODES_DAG keyword;
    ZEB_MICRO_TNODES_PARSER::process_text_file(&keyword, "keyword.txt");
    // The path has one element, so the root itself becomes the leaf with the value.
    EXPECT_EQ(keyword.get_root()->key(), 4209);
    EXPECT_EQ(keyword.get_root()->get_stored_value(), 3.0f);
}

// Each faulty line is put behind a good beginning, and the whole error text is compared, so the
// line number, the file name and the number format are all fixed by the test.
TEST_F(ZebMicroTnodesTest, ParseErrorsNameTheLine)
{
    // The comment and the blank line count as lines, which puts the faulty line at 4.
    const std::string head = "# header\n\nAIOT|HIO|RISE 1\n"; // errors below are on line 4
    // In the case "Include x.txt" the word is taken as a node and x.txt as its value, which reads
    // as 0.000000. The branch is then refused because the root is already AIOT.
    struct CASE {
        std::string line;
        std::string error;
    } cases[] = {
        {"AIOT|HIO|FALL 1 2", "Line 4: ERROR - Syntax error, cannot parse bad.txt\n"},
        {"AIOT|HIO|FALL", "Line 4: ERROR - Syntax error, cannot parse bad.txt\n"},
        {"include", "Line 4: ERROR - Syntax error, cannot parse bad.txt\n"},
        {"Include x.txt", "Line 4: ERROR - Unable to add branch 0.000000 in bad.txt\n"},
        {"AIOT|NO#DE 1", "Line 4: ERROR: Unrecognized node NO#DE encountered in bad.txt.  Update .ENU file\n"},
        {"AIOT|VIO &AIOT|NOPE", "Line 4: Unrecognized node NOPE encountered.  Update .ENU file\n"},
        {"AIOT|HIO|RISE 2", "Line 4: ERROR - Unable to add branch 2.000000 in bad.txt\n"},
        {"HIO|RISE 2", "Line 4: ERROR - Unable to add branch 2.000000 in bad.txt\n"},
        {"AIOT|VIO &AIOT|PSIDE", "Line 4: ERROR - Unable to add link in bad.txt\n"},
        // A value gets no children, and the root no second value.
        {"AIOT|HIO|RISE|FAST 2", "Line 4: ERROR - Unable to add branch 2.000000 in bad.txt\n"},
        {"AIOT 2", "Line 4: ERROR - Unable to add branch 2.000000 in bad.txt\n"},
        // A link onto a value.
        {"AIOT|HIO|RISE &AIOT|HIO", "Line 4: ERROR - Unable to add link in bad.txt\n"},
        {"AIOT|" + std::string(300, 'N') + " 1", "Line 4: ERROR: Unrecognized node " + std::string(300, 'N') +
                                                     " encountered in bad.txt.  Update .ENU file\n"},
        {"include nowhere.txt", "Can't open file nowhere.txt"},
    };
    for (const CASE& c : cases) {
        // A valid line follows the faulty one, so the error is not tied to the end of the file.
        write("bad.txt", head + c.line + "\nAIOT|HIO|FALL 1\n");
        EXPECT_EQ(parse_error("bad.txt"), c.error) << c.line;
    }
    // Two links that would make one node its own child's child: the second
    // one is refused, the DAG stays as it was.
    write("links.txt", "AIOT|HIO|RISE 1\nAIOT|VIO &AIOT|HIO\nAIOT|HIO &AIOT|VIO\n");
    EXPECT_EQ(parse_error("links.txt"), "Line 3: ERROR - Unable to add link in links.txt\n");
    // A byte-order mark opens a file like any other; a folder is no file.
    write("bom.txt", "\xEF\xBB\xBF" "AIOT|HIO|RISE 1\n");
    // The literal above is in two pieces because the A of AIOT would otherwise be read as one more
    // hex digit of the last escape.
    EXPECT_EQ(parse_error("bom.txt"), "");
    std::filesystem::create_directories("folder.txt");
    write("folder_include.txt", "AIOT|HIO|RISE 1\ninclude folder.txt\n");
    // The folder exists, so this is reported apart from a file that cannot be opened, with the
    // line of the include statement.
    EXPECT_EQ(parse_error("folder_include.txt"), "Line 2: ERROR - The file folder.txt is a folder\n");
    // A third token that begins with "#" is a comment.
    write("ok.txt", "AIOT|HIO|RISE 1 #x y\n");
    // Four tokens would be a syntax error, but the comment begins at the third and takes the rest
    // with it.
    EXPECT_EQ(parse_error("ok.txt"), "");
    EXPECT_EQ(parse_error("absent.txt"), "Can't open file absent.txt");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_MICRO_TNODES_PARSER::process_text_file(nullptr, "ok.txt"); }),
              "dag != NULL");
}

TEST_F(ZebMicroTnodesTest, ParsingIsBounded)
{
    // Included files report their own lines; cycles name the chain.
    write("self.txt", "# self\ninclude self.txt\n");
    // A file that includes itself is the shortest cycle; the chain begins and ends with it.
    EXPECT_EQ(parse_error("self.txt"), "Line 2: ERROR - Include cycle in self.txt: self.txt -> self.txt\n");
    write("a.txt", "include b.txt\n");
    write("b.txt", "AIOT|HIO 1\n\ninclude ./a.txt\n");
    // The cycle is found although the file is spelled ./a.txt the second time, and the chain shows
    // each name as it was written. The line number is that of b.txt, where the include stands.
    EXPECT_EQ(parse_error("a.txt"), "Line 3: ERROR - Include cycle in b.txt: a.txt -> b.txt -> ./a.txt\n");

    // Nesting deeper than the cap.
    const int depth = ZEB_MICRO_TNODES_PARSER::MAX_INCLUDE_DEPTH;
    // Each file from n0 to n63 includes the next one.
    for (int i = 0; i < depth; ++i) write("n" + std::to_string(i) + ".txt", "include n" + std::to_string(i + 1) + ".txt\n");
    // The last file exists and is valid, so the refusal comes from the depth and not from a
    // missing file. The include in n63, the 64th in the chain, is the one refused.
    write("n" + std::to_string(depth) + ".txt", "AIOT 1\n");
    EXPECT_EQ(parse_error("n0.txt"),
              "Line 1: ERROR - Includes nested deeper than 64 in n" + std::to_string(depth - 1) + ".txt\n");

    // Lines of 999 characters or more, with or without their end.
    const std::string fits = "AIOT|HIO 1 #" + std::string(998 - 12, 'x');
    // The first line just fits and passes; the added y makes the second 999 characters long.
    write("long.txt", fits + "\n" + fits + "y\n");
    EXPECT_EQ(parse_error("long.txt"), "Line 2: ERROR - Line of 999 characters or more in long.txt\n");
    // The limit holds for comments too, and here the long line is the last one and has no line
    // end.
    write("longer.txt", "#\n#\n" + std::string(1000, '#'));
    EXPECT_EQ(parse_error("longer.txt"), "Line 3: ERROR - Line of 999 characters or more in longer.txt\n");
    write("fits.txt", fits);
    // The longest accepted line also parses without a line end, so reaching the end of the file
    // does not count towards its length.
    EXPECT_EQ(parse_error("fits.txt"), "");
}

TEST(ZebMicroTnodesUtility, Converters)
{
    using DS = PAK_DRIVE_STRENGTH;
    // With neither a current nor a termination chosen there is still a node for the default.
    EXPECT_EQ(zeb_get_micro_tnode_enum_for_drive_strength(DS(DEV_CURRENT_STRENGTH_DEFAULT, DEV_OCT_IMPEDANCE_MATCHING_OFF)),
              632);
    EXPECT_EQ(zeb_get_micro_tnode_enum_for_drive_strength(DS(DEV_CURRENT_STRENGTH_8MA, DEV_OCT_IMPEDANCE_MATCHING_OFF)),
              ZEB_MICRO_TNODES_8MA);
    EXPECT_EQ(zeb_get_micro_tnode_enum_for_drive_strength(
                  DS(DEV_CURRENT_STRENGTH_DEFAULT, DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL)),
              ZEB_MICRO_TNODES_DIFFERENTIAL);
    // A current and a termination together have no node: one of the two has to be at its neutral
    // value, and the error names both.
    EXPECT_EQ(zeb_internal_error_of([] {
                  zeb_get_micro_tnode_enum_for_drive_strength(
                      DS(DEV_CURRENT_STRENGTH_8MA, DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL));
              }),
              "Unknown drive strength (8MA/DIFFERENTIAL)");

    // The nodes run against the slew rates: rate 0 gives 14 and rate 3 gives 11, and 4 is out of
    // range.
    const std::pair<int, int> slews[] = {{0, 14}, {1, 13}, {2, 12}, {3, 11}};
    for (const auto& [slew, node] : slews) EXPECT_EQ(zeb_get_micro_tnode_enum_for_slew_rate(slew), node);
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_slew_rate(4); }), "Unknown slew rate");
    // Locations are taken in pairs: 1 and 2 share node 2, while 3 and 4 share node 1.
    const std::pair<int, int> locations[] = {{1, 2}, {2, 2}, {3, 1}, {4, 1}};
    for (const auto& [location, node] : locations) EXPECT_EQ(zeb_get_micro_tnode_enum_for_location(location), node);
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_location(5); }), "Unknown location");
    const std::pair<int, int> terminations[] = {{0, 684}, {1, 650}, {2, 693}};
    for (const auto& [t, node] : terminations) EXPECT_EQ(zeb_get_micro_tnode_enum_for_termination(t), node);
    // A negative value breaks a precondition, while one above the range is reported as unknown, so
    // the two give different errors.
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_termination(-1); }), "termination >= 0");
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_termination(3); }),
              "Unknown termination select");

    EXPECT_EQ(zeb_get_micro_tnode_enum_for_io_standard(DEV_IO_STANDARD_LVDS), ZEB_MICRO_TNODES_LVDS);
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_io_standard(DEV_IO_STANDARD_INVALID); }),
              "io_standard != DEV_IO_STANDARD_INVALID");
    // Cell names are accepted in lower case.
    EXPECT_EQ(zeb_get_micro_tnode_enum_for_io_cell_name("aiot"), AIOT);
    // The name INVALID is caught by a check of its own and not reported as an unknown cell.
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_io_cell_name("INVALID"); }),
              "cell_name != \"INVALID\"");
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_io_cell_name("NO_CELL"); }),
              "Unknown I/O cell name: 'NO_CELL'");
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_micro_tnode_enum_for_vod_select(PAK_VOD_SELECT_INVALID); }),
              "vod != PAK_VOD_SELECT_INVALID");
}
