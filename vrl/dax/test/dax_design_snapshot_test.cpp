// Design snapshots: a saved design reloads into an equal one, damaged files
// are refused with their line, and the Parts' corner cases.
#include "vrl/dax/test/dax_snapshot_fixture.h"
#include "vrl/dax/dax_snapshot_keyword.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_molp_haz/molp_haz_emulator.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"

#include <gtest/gtest.h>

#include <regex>

using namespace snapshot_test;

namespace {

// Saves the design to a file, tears its compile down, and loads the file
// into a fresh snapshot.
struct RELOADED {
    // Lies in the caller's TEMP_DIR, which has to live as long as the path is used.
    std::string path;
    std::string original;         // the save of the original design
    std::string original_stable;  // the same with stable output
    std::string hop_trees;        // the original's hop trees
    // Copied out because the design is released before the file is loaded. They refer to atoms by
    // name, so they can be applied to the rebuilt netlist, whose atoms are new objects.
    std::vector<BINDING> bindings;
    std::unique_ptr<DAX_DESIGN_SNAPSHOT> snapshot;
    bool loaded = false;
};

// Order matters: the saves, hop trees and bindings are taken while the design lives, then the
// design is released, and the snapshot is made and loaded after that. What the load rebuilds can
// thus come from the file and not from the old compile.
void reload(ROUTED_DESIGN& design, const TEMP_DIR& dir, RELOADED& r)
{
    r.path = dir.file("design.json");
    r.original = design.save();
    r.original_stable = design.save(true);
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE networks{design.chip->get_blc_re_network(), design.chip->get_crf_re_network(),
                                                design.chip->get_fcd_re_network(), nullptr};
    r.hop_trees = hop_trees_text(design.chip->get_atom_netlist(), networks);
    r.bindings = design.bindings;
    TEMP_DIR::write(r.path, r.original);
    design.release();
    r.snapshot = std::make_unique<DAX_DESIGN_SNAPSHOT>();
    r.loaded = r.snapshot->load(r.path);
}

std::string save_of(const DAX_DESIGN_SNAPSHOT& s, bool stable)
{
    DAX_DESIGN_SNAPSHOT::FILTER filter;
    filter.stable_output = stable;
    std::ostringstream out;
    s.save_filtered(out, filter);
    return out.str();
}

// Turns an internal error into its condition text, so tests can compare it as a string; "(no
// error)" stands for a normal return. Other exception types pass through and fail the test.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "(no error)";
}

} // namespace

// The parameter is a pair: the design file and the part it is built for.
class DaxDesignSnapshotRoundTrip : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(DaxDesignSnapshotRoundTrip, ASavedDesignReloadsIntoAnEqualOne)
{
    const auto [file, part] = GetParam();
    TEMP_DIR dir;
    MSG_CAPTURE capture;
    RELOADED r;
    {
        // The design lives in this inner block, so it is destroyed before the checks on the
        // rebuilt snapshot begin.
        ROUTED_DESIGN design(file, part);
        ASSERT_NE(design.cmp, nullptr);
        reload(design, dir, r);
    }
    ASSERT_TRUE(r.loaded);
    const DAX_DESIGN_SNAPSHOT& rebuilt = *r.snapshot;
    EXPECT_TRUE(rebuilt.owns_environment());
    // Compares whole texts, so a difference in an atom, terminal, network or setting that the
    // writer puts out fails here.
    EXPECT_EQ(save_of(rebuilt, true), r.original_stable);
    // Original ids travel: the full save, ids included, is the same too.
    EXPECT_EQ(save_of(rebuilt, false), r.original);
    // Both corners of the design have to come back in their order, slow first.
    ASSERT_EQ(rebuilt.get_timing_models().size(), 2u);
    EXPECT_EQ(rebuilt.get_timing_models()[0].get_id(), DAT_SLOW_MODEL);
    EXPECT_EQ(rebuilt.get_timing_models()[0].get_voltage(), 900);
    EXPECT_EQ(rebuilt.get_timing_models()[1].get_id(), DAT_FAST_MODEL);
    EXPECT_EQ(rebuilt.get_timing_models()[1].get_temperature(), 0);
    // Sinks whose source atom is not in the file are kept as pending; a complete save leaves none.
    EXPECT_TRUE(rebuilt.get_pending_sources().empty());

    // The annotation of the rebuilt design sees the same routing trees.
    rebind(rebuilt, r.bindings);
    EXPECT_EQ(hop_trees_text(rebuilt.get_netlist(), rebuilt.get_re_networks()), r.hop_trees);
    // Two empty texts would be equal too, so this shows that the comparison above had trees to
    // compare.
    EXPECT_NE(r.hop_trees, "");
}

INSTANTIATE_TEST_SUITE_P(Parts, DaxDesignSnapshotRoundTrip,
                         ::testing::Values(std::make_pair("counter.json", "KVS10"),
                                           std::make_pair("io_heavy.json", "MDS20")));

// The fit hands its routing to the annotator as global ids (bit 31 set),
// the chip keeps route-graph ids: a snapshot of either names the same
// routing elements, and a snapshot of the annotator's networks is written.
TEST(DaxDesignSnapshot, NetworksOfGlobalIdsSaveAsNetworksOfRouteGraphIds)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    ASSERT_NE(design.cmp, nullptr);
    FOM::FOREST<int, int>* crf = design.chip->get_crf_re_network();
    // Keeps the test from passing without converting a single id.
    ASSERT_FALSE(crf->empty());
    const std::string by_node_id = design.save();
    // A full copy of the forest, used to put the original ids back after each change.
    const FOM::FOREST<int, int> kept = *crf;
    // Sets bit 31 in place. Route-graph id 5 becomes 0x80000005, which reads as -2147483643 in the
    // forest's int data.
    for (int id : *crf) crf->data(id) = static_cast<int>(static_cast<std::uint32_t>(crf->data(id)) | 0x80000000u);
    // The comparison runs inside the wrapper, so a refused id shows up as its error text instead
    // of ending the test.
    EXPECT_EQ(error_of([&] { EXPECT_EQ(design.save(), by_node_id); }), "(no error)");
    // A negative datum that is no routing element's gid is still refused.
    *crf = kept;
    // As an unsigned number -1 is 0xFFFFFFFF, so bit 31 is set here too: the bit alone does not
    // make a datum a known element.
    crf->data(*crf->begin()) = -1;
    EXPECT_NE(error_of([&] { design.save(); }).find("Unknown RE GID -1"), std::string::npos);
    *crf = kept;
}

// ---- small hand-written snapshots ------------------------------------------------

namespace {

// A snapshot of three logic cells on KVS10: a drives b; c has no terminals.
std::vector<std::string> small_snapshot_lines()
{
    // Tests patch these lines by index, so their order and number are part of the contract. Index
    // i is line i + 1 of the file: 8 and 9 are atom a, 10 to 13 atom b, 14 atom c, 16 the chip, 19
    // the FCD network and 20 the GOU set. Inserting a line here shifts the indexes and the
    // expected error lines.
    return {
        "{",
        "\t\"part\" : \"KVS10\",",
        "\t\"timing_model\" : \"slow\",",
        "\t\"voltage\" : 900,",
        "\t\"temperature\" : 85,",
        "\t\"invoke_mode\" : \"post_fitting\",",
        "\t\"store_power_info\" : false,",
        "\t\"atoms\" : [",
        "\t\t{\"name\" : \"a\", \"original_atom_id\" : 7, \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\",",
        "\t\t \"iterms\" : [], \"oterms\" : [{\"type\" : \"DB_COMB_OUT\", \"usage\" : \"DB_COMB_OUT\"}]},",
        "\t\t{\"name\" : \"b\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\",",
        "\t\t \"iterms\" : [{\"type\" : \"DB_DATA_A\", \"usage\" : \"DB_DATA_A\", \"source_atom\" : \"a\",",
        "\t\t              \"source_type\" : \"DB_COMB_OUT\", \"source_usage\" : \"DB_COMB_OUT\"}],",
        "\t\t \"oterms\" : []},",
        "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [], \"oterms\" : []}",
        "\t],",
        "\t\"wapl_chip\" : [{\"layer_id\" : 0, \"name\" : \"la_lab_x1_y0\"}],",
        "\t\"crf_network\" : [],",
        "\t\"blc_network\" : [],",
        "\t\"fcd_network\" : [{\"data\" : \"H3_X0_Y0_I0\"}, {\"data\" : \"H3_X0_Y0_I1\", \"parent\" : \"H3_X0_Y0_I0\"}],",
        "\t\"use_gou_set\" : [\"H3_X0_Y0_I1\"],",
        "\t\"power_supply_voltages\" : [{\"power_supply\" : \"VCC\", \"power_region\" : \"CORE\", \"voltage\" : 850}],",
        "\t\"tiles\" : []",
        "}",
    };
}

// Ends each entry with one newline, which is what ties an index to a line number in the errors.
std::string join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// The small snapshot with some of its lines (by index from 0) replaced.
std::string small_snapshot_with(std::initializer_list<std::pair<std::size_t, std::string>> replaced)
{
    std::vector<std::string> lines = small_snapshot_lines();
    for (const auto& [index, line] : replaced) lines[index] = line;
    return join(lines);
}

// Brackets one load with a reset of the process-wide state before and after, so that databases
// filled by one snapshot are not seen by the next.
class SMALL_SNAPSHOT {
public:
    SMALL_SNAPSHOT() { reset_process_state(); }
    ~SMALL_SNAPSHOT()
    {
        // The snapshot may own its environment, so it goes first, while the state it was built on
        // still exists.
        snapshot.reset();
        reset_process_state();
    }
    // Goes through a real file because load takes a path. Returns what load returns; a damaged
    // file raises an internal error instead.
    bool load(const std::string& text, const std::string& name = "small.json")
    {
        const std::string path = dir.file(name);
        TEMP_DIR::write(path, text);
        return snapshot->load(path);
    }
    std::string save(bool stable = false) const { return save_of(*snapshot, stable); }

    TEMP_DIR dir;
    std::unique_ptr<DAX_DESIGN_SNAPSHOT> snapshot = std::make_unique<DAX_DESIGN_SNAPSHOT>();
};

// One way to spoil the small snapshot: a label for failure messages, the change itself, and the
// error it must cause.
struct DAMAGE {
    const char* what;
    // Changes the lines; answers the line the fault is on.
    std::function<int(std::vector<std::string>&)> damage;
    const char* expected;  // fragment of the error text
};

} // namespace

TEST(DaxDesignSnapshot, ASmallSnapshotReloadsAndSavesItsParts)
{
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(join(small_snapshot_lines())));
    // The environment made for the file has an empty timing-requirements section.
    ZAL_NAMESPACE* cap_inst = s.snapshot->get_facade()->get_cap_inst();
    ASSERT_NE(cap_inst, nullptr);
    const ZAL_SECTION* requirements = cap_inst->find_section(WOB_SECTION_TYPE_DEFAULT_TIMING_REQUIREMENTS);
    ASSERT_NE(requirements, nullptr);
    EXPECT_TRUE(requirements->assignments().empty());
    const std::string saved = s.save();
    // A terminal-less atom writes empty arrays.
    EXPECT_NE(saved.find("\"name\" : \"c\",\n\t\t\t\"original_atom_id\" : "), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"iterms\" : [],\n\t\t\t\"oterms\" : []\n"), std::string::npos);
    // Atom a was given 7 in the file, and that number is written back, not the id the atom has in
    // the new netlist.
    EXPECT_NE(saved.find("\"original_atom_id\" : 7,"), std::string::npos);
    EXPECT_NE(saved.find("\"use_gou_set\" : [\n\t\t\"H3_X0_Y0_I1\"\n\t]"), std::string::npos);
    EXPECT_NE(saved.find("\"voltage\" : 850"), std::string::npos);
    // Saving what was read and reading it again changes nothing.
    SMALL_SNAPSHOT again;
    // The first snapshot releases its environment before the second one loads and builds its own.
    s.snapshot.reset();
    ASSERT_TRUE(again.load(saved));
    EXPECT_EQ(again.save(), saved);
}

TEST(DaxDesignSnapshot, DamagedFilesAreRefusedNamingTheirLine)
{
    const std::vector<DAMAGE> cases = {
        {"truncated",
         [](std::vector<std::string>& l) {
             // Keeps 12 lines and cuts the last to 40 characters, which ends in the middle of the
             // key "usage", right after its u. The text of the error is left open by the empty
             // fragment, so just the line is checked.
             l.resize(12);
             l.back() = l.back().substr(0, 40);
             return 12;
         },
         ""},
        {"unknown top-level key",
         [](std::vector<std::string>& l) {
             l.insert(l.begin() + 6, "\t\"bogus\" : 1,");
             return 7;
         },
         "unknown top-level keyword \"bogus\""},
        {"voltage before timing_model",
         [](std::vector<std::string>& l) {
             std::swap(l[2], l[3]);
             return 3;
         },
         "!m_timing_models.empty()"},
        {"repeated atom name",
         [](std::vector<std::string>& l) {
             l[14] = "\t\t{\"name\" : \"a\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [], \"oterms\" : []}";
             return 15;
         },
         "m_atom_name_map.find(name) == m_atom_name_map.end()"},
        {"usage mismatch",
         [](std::vector<std::string>& l) {
             // The second terminal has type DB_DATA_B but claims the usage DB_DATA_A, so the usage
             // in the file disagrees with that of the terminal made for it.
             l[14] = "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [{\"type\" : "
                     "\"DB_DATA_A\", \"usage\" : \"DB_DATA_A\"}, {\"type\" : \"DB_DATA_B\", \"usage\" : \"DB_DATA_A\"}], "
                     "\"oterms\" : []}";
             return 15;
         },
         "iusage == iterm->get_any_usage_as()"},
        {"unknown routing element",
         [](std::vector<std::string>& l) {
             l[19] = "\t\"fcd_network\" : [{\"data\" : \"NO_SUCH_WIRE\"}],";
             return 20;
         },
         "Unknown RE GID NO_SUCH_WIRE"},
        {"unknown gou set element",
         [](std::vector<std::string>& l) {
             l[20] = "\t\"use_gou_set\" : [\"NO_SUCH_WIRE\"],";
             return 21;
         },
         "Unknown RE GID NO_SUCH_WIRE"},
        {"bit string with a 2",
         [](std::vector<std::string>& l) {
             // The string is right up to its third character; bits may be just 0 or 1.
             l[16] = "\t\"wapl_chip\" : [{\"layer_id\" : 0, \"name\" : \"la_lab_x1_y0\", \"bitvec\" : {\"mode\" : \"0120\"}}],";
             return 17;
         },
         "Invalid character seen in VEK_BOOL_VECTOR::operator ="},
        {"id too large",
         [](std::vector<std::string>& l) {
             // Replaces the digit and leaves the comma, so the line stays valid JSON and the size
             // of the number is the sole fault. Eleven nines do not fit into 32 bits.
             l[8].replace(l[8].find("7,"), 1, "99999999999");
             return 9;
         },
         "number does not fit original_atom_id"},
        {"index too large",
         [](std::vector<std::string>& l) {
             // 70000 would fit into an int, so this shows that the reader checks against the range
             // of the index field itself.
             l[14] = "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [{\"type\" : "
                     "\"DB_DATA_A\", \"usage\" : \"DB_DATA_A\", \"index\" : 70000}], \"oterms\" : []}";
             return 15;
         },
         "number does not fit index"},
        {"custom member out of range",
         [](std::vector<std::string>& l) {
             // The key "array ATOM_BITS" is known; it is the value 99 that is refused.
             l[14] = "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"array ATOM_BITS\" : [99], \"develem\" : "
                     "\"LCELL_COMB\", \"iterms\" : [], \"oterms\" : []}";
             return 15;
         },
         "custom member \"array ATOM_BITS\": number out of range"},
        {"atoms before part",
         [](std::vector<std::string>& l) {
             l.erase(l.begin() + 1);
             return 2;
         },
         "\"part\" must come before \"timing_model\""},
    };
    for (const DAMAGE& c : cases) {
        std::vector<std::string> lines = small_snapshot_lines();
        const int line = c.damage(lines);
        // A new object for each case, because a load that failed halfway must not influence the
        // next.
        SMALL_SNAPSHOT s;
        const std::string error = error_of([&] { s.load(join(lines)); });
        EXPECT_EQ(error.rfind("line " + std::to_string(line) + ":", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

// A name longer than the bound, read or skipped, is refused with its line and
// a message quoting only its start; one at the bound loads.
TEST(DaxDesignSnapshot, NamesPastTheBoundAreRefusedNamingTheirLine)
{
    // 1048576 bytes, 16 times the bound, so a reader that kept or quoted the whole name would show
    // it.
    const std::string huge(std::size_t(1) << 20, 'n');
    const std::string cell = "\"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [], \"oterms\" : []}";
    // The long text stands in turn as an atom name, an unknown key, a string inside a skipped
    // value, a source atom and a routing element, so both the reading and the skipping paths meet
    // the bound.
    const struct {
        std::size_t index;
        std::string line;
    } cases[] = {
        {14, "\t\t{\"name\" : \"" + huge + "\", " + cell},
        {14, "\t\t{\"name\" : \"c\", \"" + huge + "\" : 1, " + cell},
        {14, "\t\t{\"name\" : \"c\", \"note\" : [\"" + huge + "\"], " + cell},
        {11, "\t\t \"iterms\" : [{\"type\" : \"DB_DATA_A\", \"usage\" : \"DB_DATA_A\", \"source_atom\" : \"" + huge + "\","},
        {19, "\t\"fcd_network\" : [{\"data\" : \"" + huge + "\"}],"},
    };
    for (const auto& c : cases) {
        SMALL_SNAPSHOT s;
        const std::string error = error_of([&] { s.load(small_snapshot_with({{c.index, c.line}})); });
        // The whole message is compared. It quotes the first 64 characters followed by "...", so
        // its length does not grow with the name.
        EXPECT_EQ(error, "line " + std::to_string(c.index + 1) + ": name or text \"" + std::string(64, 'n') +
                             "...\" is too long (more than 65536 bytes)")
            << error.substr(0, 300);
        // A fault text of this kind comes out of describe_load_fault unchanged.
        EXPECT_EQ(DAX_DESIGN_SNAPSHOT::describe_load_fault(error), error);
    }

    // The bound is inclusive: a name of exactly this many bytes is accepted, and the save writes
    // it out in full.
    const std::string longest(VELTRIM_MAX_NAME_BYTES, 'n');
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(small_snapshot_with({{14, "\t\t{\"name\" : \"" + longest + "\", " + cell}})));
    EXPECT_NE(s.save().find("\"" + longest + "\""), std::string::npos);
}

TEST(DaxDesignSnapshot, EmptyMissingAndUnsupportedWedgeFilesLoadNothing)
{
    SMALL_SNAPSHOT s;
    // An empty or a missing file is answered with false, not with an internal error, and leaves
    // the snapshot without an environment.
    EXPECT_FALSE(s.load(""));
    EXPECT_FALSE(s.snapshot->load(s.dir.file("missing.json")));
    EXPECT_FALSE(s.snapshot->owns_environment());

    std::vector<std::string> lines = small_snapshot_lines();
    // Goes in before the closing brace. The comma leads the line because the "tiles" line above it
    // ends without one.
    lines.insert(lines.end() - 1, ",\"wedge\" : {\"label\" : \"w\", \"bogus\" : []}");
    ::testing::internal::CaptureStderr();
    SMALL_SNAPSHOT w;
    // An unknown key inside a wedge is printed and makes the load return false, unlike an unknown
    // top-level key, which raises an error.
    EXPECT_FALSE(w.load(join(lines)));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "keyword not supported by wedge: bogus\n");
}

TEST(DaxDesignSnapshot, WedgesReplaceTheNetworksByLabel)
{
    std::vector<std::string> lines = small_snapshot_lines();
    lines.insert(lines.end() - 1, ",\"wedge\" : {\"label\" : \"w\", \"fcd_network\" : [{\"data\" : \"H3_X0_Y1_I0\"}]}");
    SMALL_SNAPSHOT s;
    // Loading stores the wedge under its label; it takes effect when the label is set.
    ASSERT_TRUE(s.load(join(lines)));
    const std::string before = s.save();
    s.snapshot->set_wedge_label("no such label");
    // An unknown label changes nothing, so the networks of the file stay in use.
    EXPECT_EQ(s.save(), before);
    s.snapshot->set_wedge_label("w");
    const std::string after = s.save();
    // The bracket follows directly after the one element, so the wedge's network has replaced the
    // two elements of the file and was not appended to them.
    EXPECT_NE(after.find("\"fcd_network\" : [\n\t\t{\"data\" : \"H3_X0_Y1_I0\"}\n\t]"), std::string::npos) << after;
}

TEST(DaxDesignSnapshot, DanglingSinksGetFakeDriversInRecordOrder)
{
    std::vector<std::string> lines = small_snapshot_lines();
    // b's source is not in the file; c gets one that is missing too.
    lines[11] = "\t\t \"iterms\" : [{\"type\" : \"DB_DATA_A\", \"usage\" : \"DB_DATA_A\", \"source_atom\" : \"gone\",";
    lines[14] = "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [{\"type\" : "
                "\"DB_DATA_B\", \"usage\" : \"DB_DATA_B\", \"source_atom\" : \"lost\", \"source_type\" : \"DB_COMB_OUT\", "
                "\"source_usage\" : \"DB_COMB_OUT\"}], \"oterms\" : []}";
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(join(lines)));
    DAX_DESIGN_SNAPSHOT& snapshot = *s.snapshot;
    ASSERT_EQ(snapshot.get_pending_sources().size(), 2u);
    // A pending terminal keeps its source in a saved file.
    EXPECT_NE(s.save().find("\"source_atom\" : \"gone\""), std::string::npos);

    // Nothing to disconnect before the drivers exist.
    std::vector<int> none;
    // With no fake drivers made yet, the call must leave the list empty and not fail.
    snapshot.disconnect_fake_driver_atoms(none);
    EXPECT_TRUE(none.empty());

    // Gives each pending terminal an I/O pad as its source. The pads are numbered in the order of
    // the records: b comes before c, so b gets fake_driver0.
    snapshot.create_fake_driver_atoms();
    const KRB_ATOM_OTERM* b_source = snapshot.find_atom("b")->get_input_term_by_type(DB_DATA_A)->get_source();
    const KRB_ATOM_OTERM* c_source = snapshot.find_atom("c")->get_input_term_by_type(DB_DATA_B)->get_source();
    ASSERT_NE(b_source, nullptr);
    ASSERT_NE(c_source, nullptr);
    EXPECT_EQ(b_source->get_node()->get_string_hpath(), "fake_driver0");
    EXPECT_EQ(c_source->get_node()->get_string_hpath(), "fake_driver1");
    EXPECT_TRUE(b_source->get_node()->is_io_pad());

    std::vector<int> fake_ids;
    snapshot.disconnect_fake_driver_atoms(fake_ids);
    // The atoms are read again after the disconnect, so the call must cut the connection without
    // deleting them. The ids come back in the order of creation.
    EXPECT_EQ(fake_ids, (std::vector<int>{b_source->get_node()->get_id(), c_source->get_node()->get_id()}));
    EXPECT_EQ(snapshot.find_atom("b")->get_input_term_by_type(DB_DATA_A)->get_source(), nullptr);
}

TEST(DaxDesignSnapshot, AddedAtomsConnectPendingTerminals)
{
    std::vector<std::string> lines = small_snapshot_lines();
    lines[11] = "\t\t \"iterms\" : [{\"type\" : \"DB_DATA_A\", \"usage\" : \"DB_DATA_A\", \"source_atom\" : \"late\",";
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(join(lines)));
    s.snapshot->create_fake_driver_atoms();
    const std::string added = s.dir.file("added.json");
    // A file of added atoms is a bare array of atom records, without the header of a full
    // snapshot.
    TEMP_DIR::write(added, "[{\"name\" : \"late\", \"type\" : \"LCELL_COMB\", \"develem\" : \"LCELL_COMB\", \"iterms\" : [],"
                           " \"oterms\" : [{\"type\" : \"DB_COMB_OUT\", \"usage\" : \"DB_COMB_OUT\"}]}]");
    std::vector<KRB_ATOM_NODE*> atoms;
    std::vector<int> fake_ids;
    ASSERT_TRUE(s.snapshot->load_added_atom_list(added, atoms, fake_ids));
    ASSERT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0]->get_string_hpath(), "late");
    // Reports the id of the one fake driver that was disconnected from b.
    EXPECT_EQ(fake_ids.size(), 1u);
    EXPECT_EQ(s.snapshot->find_atom("b")->get_input_term_by_type(DB_DATA_A)->get_source()->get_node(), atoms[0]);
    EXPECT_TRUE(s.snapshot->get_pending_sources().empty());
    EXPECT_FALSE(s.snapshot->load_added_atom_list(s.dir.file("none.json"), atoms, fake_ids));
}

TEST(DaxDesignSnapshot, LoadOnlyRoutingReportsTheAtomsTheFileNoLongerNames)
{
    SMALL_SNAPSHOT s;
    const std::vector<std::string> lines = small_snapshot_lines();
    ASSERT_TRUE(s.load(join(lines)));
    // Taken now because the second load removes the atoms, and their names can no longer be looked
    // up after it.
    std::vector<int> all_ids;
    for (const char* name : {"a", "b", "c"}) all_ids.push_back(s.snapshot->find_atom(name)->get_id());

    std::vector<int> removed;
    const std::string same = s.dir.file("same.json");
    TEMP_DIR::write(same, join(lines));
    ASSERT_TRUE(s.snapshot->load_only_routing(same, removed));
    // The file still names a, b and c, so none of them counts as removed.
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(s.snapshot->get_re_networks().m_fcd_network->num_nodes(), 2u);

    const std::string none = s.dir.file("none.json");
    // Has no part, model or corner, which a full load asks for: the environment of the first load
    // is kept.
    TEMP_DIR::write(none, "{\"atoms\" : [], \"fcd_network\" : [{\"data\" : \"H3_X0_Y1_I1\"}]}");
    ASSERT_TRUE(s.snapshot->load_only_routing(none, removed));
    // The ids are reported in netlist order, and the atoms are already gone when the call returns.
    EXPECT_EQ(removed, all_ids);
    EXPECT_EQ(s.snapshot->find_atom("a"), nullptr);
    // One node and not three, so the old network was cleared before the new one was read.
    EXPECT_EQ(s.snapshot->get_re_networks().m_fcd_network->num_nodes(), 1u);
    EXPECT_EQ(s.snapshot->get_re_networks().m_fast_delay_data_re_gids, nullptr);
}

TEST(DaxDesignSnapshot, AnUnplacedAtomWithXAndYLiesOnLayerZero)
{
    SMALL_SNAPSHOT s;
    // Gives x and y but neither z nor a layer; both are expected to become 0.
    ASSERT_TRUE(s.load(small_snapshot_with({{14, "\t\t{\"name\" : \"c\", \"type\" : \"LCELL_COMB\", \"x\" : 3, \"y\" : 4, "
                                                 "\"develem\" : \"LCELL_COMB\", \"iterms\" : [], \"oterms\" : []}"}})));
    // The position is kept in the configuration database under the atom's id, not in the atom.
    const WAPL_COORDINATE c =
        J4H4_CFG_DB_MANAGER::get()->get_location(static_cast<std::uint32_t>(s.snapshot->find_atom("c")->get_id()));
    EXPECT_EQ(std::make_tuple(c.x, c.y, c.z, c.layer), std::make_tuple(3, 4, 0, 0));
    // Saved back as the atom's configuration coordinate.
    EXPECT_NE(s.save().find("\"j4h4_x\" : 3,\n\t\t\t\"j4h4_y\" : 4,"), std::string::npos);
}

TEST(DaxDesignSnapshot, IncrementalAtomListsNameAtomsOfTheSnapshot)
{
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(join(small_snapshot_lines())));
    std::ostringstream out;
    // Saved as b, a, against the netlist order, so the check below can tell that the order of the
    // list is kept.
    DAX_DESIGN_SNAPSHOT::save_incremental_atom_list(out, {s.snapshot->find_atom("b"), s.snapshot->find_atom("a")});
    // Cuts the text at its last bracket and adds a name the snapshot does not have, then closes
    // the array again.
    std::istringstream in(out.str().substr(0, out.str().rfind(']')) + ", \"nobody\"]");
    std::vector<KRB_ATOM_NODE*> atoms;
    ::testing::internal::CaptureStderr();
    // An unknown name is printed and skipped, and the call still succeeds; just broken text, as
    // further below, makes it return false.
    EXPECT_TRUE(s.snapshot->load_incremental_atom_list(in, atoms));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not find incremental atom nobody\n");
    EXPECT_EQ(atoms, (std::vector<KRB_ATOM_NODE*>{s.snapshot->find_atom("b"), s.snapshot->find_atom("a")}));

    std::istringstream broken("[\"a\", ");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(s.snapshot->load_incremental_atom_list(broken, atoms));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("error"), std::string::npos);
    // A null atom is refused as an internal error, whose condition text is the checked expression
    // "atom".
    EXPECT_EQ(error_of([] {
                  std::ostringstream o;
                  DAX_DESIGN_SNAPSHOT::save_incremental_atom_list(o, {nullptr});
              }),
              "atom");
}

TEST(DaxDesignSnapshot, ASnapshotOwningItsEnvironmentCannotBeCopied)
{
    DAX_DESIGN_SNAPSHOT plain;
    EXPECT_EQ(plain.get_invoke_mode(), DAX_DELAY_ANNOTATOR::POST_FITTING);
    EXPECT_FALSE(plain.is_store_power_info());
    EXPECT_FALSE(plain.is_retimer_mode());
    // Copying is allowed as long as the snapshot owns no environment; the copy owns none either.
    DAX_DESIGN_SNAPSHOT copy(plain);
    EXPECT_FALSE(copy.owns_environment());

    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(join(small_snapshot_lines())));
    // Two snapshots owning one environment would both release it, so the copy constructor refuses.
    EXPECT_EQ(error_of([&] { DAX_DESIGN_SNAPSHOT second(*s.snapshot); }), "!m_owns_environment");
}

TEST(DaxDesignSnapshot, OverridesReplaceTheCornersOfTheFile)
{
    SMALL_SNAPSHOT s;
    {
        std::string part = "KVS10", model = "fast";
        // The arguments are part, temperature, voltage and model, as the checks below show: 100
        // comes back as the temperature and 1000 as the voltage.
        s.snapshot->set_override_corner_data(part, 100, 1000, model);
        part = "changed";  // the snapshot keeps its own copies
        model = "changed";
    }
    ASSERT_TRUE(s.load(join(small_snapshot_lines())));
    // The file gives slow, 900 and 85. One corner means that the override took its place and was
    // not added to it.
    ASSERT_EQ(s.snapshot->get_timing_models().size(), 1u);
    EXPECT_EQ(s.snapshot->get_timing_models()[0].get_id(), DAT_FAST_MODEL);
    EXPECT_EQ(s.snapshot->get_timing_models()[0].get_voltage(), 1000);
    EXPECT_EQ(s.snapshot->get_timing_models()[0].get_temperature(), 100);
}

TEST(DaxDesignSnapshot, SwitchesShapeWhatIsSaved)
{
    // c gets an input without a driver.
    SMALL_SNAPSHOT s;
    ASSERT_TRUE(s.load(small_snapshot_with({{14, "\t\t{\"name\" : \"c[0]\", \"type\" : \"LCELL_COMB\", \"develem\" : "
                                                 "\"LCELL_COMB\", \"iterms\" : [{\"type\" : \"DB_DATA_C\", \"usage\" : "
                                                 "\"DB_DATA_C\"}], \"oterms\" : []}"}})));
    const std::string plain = s.save();
    // By default an input without a driver is left out of the save, and the brackets in the name
    // are kept.
    EXPECT_EQ(plain.find("DB_DATA_C"), std::string::npos);
    EXPECT_NE(plain.find("\"name\" : \"c[0]\""), std::string::npos);

    cfg_set_value("dax_save_all_iterms", "on");
    cfg_set_value("dax_replace_reserved_zal_characters", "on");
    // The save reads cached switches, so the two values above count from here on.
    dax_design_snapshot_reload_switches_for_test();
    const std::string shaped = s.save();
    EXPECT_NE(shaped.find("\"type\" : \"DB_DATA_C\""), std::string::npos);
    // Both brackets become underscores, which turns c[0] into c_0_.
    EXPECT_NE(shaped.find("\"name\" : \"c_0_\""), std::string::npos);
    // The reload must follow the reset, or the cached copies would keep the two switches on for
    // later tests.
    cfg_reset_for_test();
    dax_design_snapshot_reload_switches_for_test();
}

TEST(DaxDesignSnapshot, ReadingThePartCanPreloadTheRoutingEmulator)
{
    // The load count runs for the whole process, so the test measures the difference and does not
    // expect a fixed number.
    const int before = MOLP_HAZ::EMULATOR::get_load_count();
    {
        SMALL_SNAPSHOT s;
        cfg_set_value("dax_preload_haz", "on");
        dax_design_snapshot_reload_switches_for_test();
        ASSERT_TRUE(s.load(join(small_snapshot_lines())));
    }
    // Releasing the snapshot's environment waits for the preload reading
    // its device: it has finished by now.
    EXPECT_EQ(MOLP_HAZ::EMULATOR::get_load_count(), before + 1);
    cfg_reset_for_test();
    dax_design_snapshot_reload_switches_for_test();
}

TEST(DaxSnapshotKeywords, EveryKeywordFindsItsCodeAndNothingElseDoes)
{
    // Starts at 1 because code 0 is no keyword. Going from code to text and back would also catch
    // two keywords that share one text.
    for (int c = 1; c < DAX_KW_COUNT; ++c) {
        const auto code = static_cast<DAX_SNAPSHOT_KEYWORD>(c);
        EXPECT_EQ(dax_snapshot_keyword_code(dax_snapshot_keyword_text(code)), code) << dax_snapshot_keyword_text(code);
    }
    // Near misses of real keywords: a prefix, one letter too many and a different case, then texts
    // of odd length. The explicit 6 keeps the zero byte after "atoms", so a lookup that stopped
    // there like a C string would wrongly find the keyword.
    for (const std::string& text : {std::string(), std::string("nam"), std::string("namee"), std::string("Name"),
                                    std::string("x1"), std::string("atoms\0", 6), std::string(300, 'x')})
        EXPECT_EQ(dax_snapshot_keyword_code(text), DAX_KW_NONE) << text.size();
}
