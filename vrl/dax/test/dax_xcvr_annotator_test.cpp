// The transceiver block annotator and its reconfiguration-settings files: a
// transceiver tile described on MDS20's die (its DSP sites), atoms naming
// settings documents in a project folder of their own or in the design's
// source database, and a timing netlist whose arcs move with the settings.
#include "dax_test_fixture.h"
#include "dax_test_internal_error.h"

#include "comp_tov/tov_root.h"
#include "comp_tov/tov_source_database.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_gen/gen_project.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz_hssi.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_xcvr_arc_merge.h"
#include "vrl/dax/dax_xcvr_reconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Two attributes carry the timing flag and pwr_mode does not, which lets the tests see that
// settings without timing effect are dropped. Element 1336 must be the one the atoms are placed
// on.
const char* const DAX_XCVR_WAPL = R"({"format": 1, "part": "MDS20",
  "blocks": [{"element": 1336, "type": "hssi_tile"}],
  "types": [{"name": "hssi_tile", "attributes": [
      {"name": "gb_rx_idwidth", "values": ["IDWIDTH_32", "IDWIDTH_40", "IDWIDTH_64"], "default": "IDWIDTH_32", "timing": true},
      {"name": "rx_mode", "values": ["FAST", "SLOW"], "default": "FAST", "timing": true},
      {"name": "pwr_mode", "values": ["LOW", "HIGH"], "default": "LOW"}]}]})";

BLIX dax_xcvr_bcm(const char* name) { return BLIX::use(BLIX(1), name); }

// Each pair becomes one corner: delays 0 to 3 take the first number and 4 to 7 the second. {5, 30}
// therefore reads back as m_delays[0] = 5 and m_delays[7] = 30. An empty list gives an arc without
// corners.
VIRSK_TIMING_ARC dax_xcvr_arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, std::vector<std::pair<float, float>> corners)
{
    VIRSK_TIMING_ARC arc;
    arc.m_src = src;
    arc.m_dst = dst;
    for (const auto& [lo, hi] : corners) {
        VIRSK_ARC_CORNER corner;
        for (int i = 0; i < 4; ++i) corner.m_delays[i] = lo;
        for (int i = 4; i < 8; ++i) corner.m_delays[i] = hi;
        arc.m_corners.push_back(corner);
    }
    return arc;
}

// A transceiver tile of MDS20 in a project folder of its own, with atoms
// placed on the tile and a block netlist whose arc rx -> q is 100/200 ps
// compiled, 80/260 ps with rx_mode SLOW, and which gains rx -> k with
// gb_rx_idwidth IDWIDTH_40.
struct DAX_XCVR_TILE {
    DAX_XCVR_TILE() : f("MDS20"), project("dax_xcvr")
    {
        // Settings files are named relative to the project folder, so this has to be set before a
        // test reads one.
        gen_set_project_dir(project.path().string());
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("MDS20");
        // The die object is shared by the whole process, so an earlier test may already have
        // loaded its place data.
        if (!die->is_data_loaded(MOLP_DIE_DATA_PLACE)) die->load(MOLP_DIE_DATA_PLACE, "");
        // The call hands back the device installed before, which is kept so that the destructor
        // can restore it for later tests.
        previous_device = WAPL_DEVICE::install_for_test(
            "MDS20", WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DAX_XCVR_WAPL, "tile"), *die));
        device = WAPL_DEVICE::get_device("MDS20");
        gid = die->get_place_info()->get_global_id(1336, 0);
        chip = WAPL_CHIP::create_sparse_chip(device, 0);
        instance = chip->get_instance(device->get_top_level_instance_ids().at(0));
        // These are the compiled settings. A configuration that leaves out a timing attribute
        // falls back to them, so they decide which arcs apply to attributes the file does not
        // name.
        instance.set_symbol(dax_xcvr_bcm("gb_rx_idwidth"), dax_xcvr_bcm("IDWIDTH_32"));
        instance.set_symbol(dax_xcvr_bcm("rx_mode"), dax_xcvr_bcm("FAST"));
        // The interface is global and the destructor leaves it in place, so only the first tile in
        // the process has to create it.
        if (lof_current_interface() == nullptr) lof_init_for(15);
        // The bundle gets a bare pointer while the tile keeps ownership of the chip, so the bundle
        // must be destroyed before the chip.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
        api = std::make_unique<DAX_PHYSICAL_TIMING_API>(std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL)}, f.cmp,
                                                        f.chip, nullptr,
                                                        DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        annotator = std::make_unique<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI>(api.get(), "hssi_tile", false);

        // The instance and its ports are registered first because the netlist and its arcs below
        // refer to them by id.
        const VIRSK_INSTANCE_ID top = modules.add_instance("hssi_tile");
        modules.set_top_level_instance(top);
        const VIRSK_PORT_ID rx = modules.add_port("hssi_tile/rx");
        const VIRSK_PORT_ID q = modules.add_port("hssi_tile/q");
        const VIRSK_PORT_ID k = modules.add_port("hssi_tile/k");
        netlist = std::make_unique<VIRSK_TIMING_NETLIST>("hssi_tile_1", "hssi_tile", &modules, 1);
        netlist->add_arc(dax_xcvr_arc(rx, q, {{100e-12f, 200e-12f}}));
        // With rx_mode SLOW this arc stands in for the compiled one between the same ports, so a
        // SLOW evaluation still yields a single rx -> q arc. Merging 80/260 into 100/200 then
        // moves both ends.
        netlist->add_setting_arc(top, dax_xcvr_bcm("rx_mode"), dax_xcvr_bcm("SLOW"),
                                 dax_xcvr_arc(rx, q, {{80e-12f, 260e-12f}}));
        netlist->add_setting_arc(top, dax_xcvr_bcm("gb_rx_idwidth"), dax_xcvr_bcm("IDWIDTH_40"),
                                 dax_xcvr_arc(rx, k, {{50e-12f, 60e-12f}}));
    }
    // Takes things down in the reverse order of their use: annotator before the interface it
    // points to, bundle before the chip, chip before the device it was made from. Everything
    // global is put back, so that tests do not depend on their order.
    ~DAX_XCVR_TILE()
    {
        annotator.reset();
        api.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        // A database left in the root would be searched before the disk by the next test.
        TOV_ROOT::get()->set_source_database(nullptr);
        // The interface outlives the tile, so the file names stored for these atoms are removed
        // while the atoms still exist.
        for (KRB_ATOM_NODE* atom : atoms) lof_current_interface()->clear_data(atom);
        gen_set_project_dir("");
        chip.reset();
        WAPL_DEVICE::install_for_test("MDS20", std::move(previous_device));
    }

    // Places a new atom on the tile and attaches the settings file name to it. The name is not
    // checked here, so tests can pass empty, missing or forbidden paths. Each atom added stays on
    // the tile and is read again by a later annotate().
    KRB_ATOM_NODE* add_atom(const std::string& name, const std::string& settings_file)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, false);
        atom->set_instance_name(name);
        atom_netlist.add_node(atom, true);
        atom->set_location(1336, gid);
        lof_current_interface()->set_string_data(atom, LOF_STRING_HSSI_RECONFIG_SETTINGS_FILE, settings_file);
        atoms.push_back(atom);
        by_id[atom->get_id()] = atom;
        return atom;
    }
    void write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // when write() returns.
        std::ofstream(project.path() / name) << text;
    }
    bool annotate()
    {
        // An empty port map database is enough, but it must be there: a null pointer is an
        // internal error, as a test below shows.
        const J4H4_PORT_MAP_DB db;
        return annotator->annotate_transceiver_block(nullptr, atoms, *chip, instance, &db, ports, *netlist, by_id);
    }
    // The debug lines holding the fragment, in order.
    std::vector<std::string> lines(const std::string& fragment) const
    {
        std::vector<std::string> found;
        // Whatever the message system puts before "MZ_HSSI" is cut off, so expectations hold the
        // bare text. A line that matches the fragment has to contain that tag, or substr() would
        // throw.
        for (const std::string& line : f.capture.debug_lines)
            if (line.find(fragment) != std::string::npos) found.push_back(line.substr(line.find("MZ_HSSI")));
        return found;
    }

    DAX_FIXTURE f;
    VELTRIM_TEMP_FOLDER project;
    std::unique_ptr<WAPL_DEVICE> previous_device;
    const WAPL_DEVICE* device = nullptr;
    std::uint32_t gid = 0;
    std::unique_ptr<WAPL_CHIP> chip;
    WAPL_INSTANCE instance;
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> api;
    std::unique_ptr<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI> annotator;
    // Declared before the netlist, which holds its address, so that it is destroyed after it.
    VIRSK_TIMING_MODULES_INTERFACE modules{0};
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    VIRSK_DC_NETLIST ports;
    KRB_ATOM_NETLIST atom_netlist;
    std::vector<KRB_ATOM_NODE*> atoms;
    std::map<int, KRB_ATOM_NODE*> by_id;
};

// The parameters go in as they are and must already be valid JSON members: "\"rx_mode\": \"SLOW\""
// gives one parameter, and an empty string gives an empty object.
std::string dax_xcvr_config(const std::string& name, const std::string& parameters)
{
    return "{\"name\": \"" + name + "\", \"parameters\": {" + parameters + "}}";
}

std::string dax_xcvr_document(const std::vector<std::string>& configurations)
{
    std::string text = "{\"configurations\": [";
    for (std::size_t i = 0; i < configurations.size(); ++i) text += (i != 0 ? ", " : "") + configurations[i];
    return text + "]}";
}

TEST(DaxXcvrReconfig, AtomsWithoutADocumentAddNothingAndLookNothingUp)
{
    DAX_XCVR_TILE tile;
    tile.write("bare.json", "{\"comment\": \"no configurations here\"}");
    DAX_HSSI_RECONFIG_STORE store;
    // An empty name and "{}" both mean that the atom has no document, while bare.json exists but
    // holds no configurations. All three count as success.
    for (const char* name : {"", "{}", "bare.json"})
        EXPECT_TRUE(dax_mz_hssi_read_reconfig_settings(tile.add_atom(std::string("a") + name, name), store, true))
            << name;
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(tile.lines("MZ_HSSI: loading").size(), 1u); // only bare.json was looked up
    // The reads were verbose, so a configuration list found in bare.json would have been printed.
    EXPECT_TRUE(tile.lines("configurations = [").empty());
}

TEST(DaxXcvrReconfig, HostileFilesAreCriticalWarningsAndTheBlockIsAnnotatedWithTheRest)
{
    DAX_XCVR_TILE tile;
    // The file sits beside the project folder and carries that folder's name, so it does not clash
    // with the file of another run.
    const fs::path outside = tile.project.path().parent_path() / (tile.project.path().filename().string() + "_out.json");
    std::ofstream(outside) << dax_xcvr_document({dax_xcvr_config("evil", "\"rx_mode\": \"SLOW\"")});
    // The link itself lies inside the project folder and only its target is outside, so it is
    // refused only if the path is resolved before it is compared.
    fs::create_symlink(outside, tile.project.path() / "link.json");
    fs::create_directory(tile.project.path() / "dir.json");
    {
        std::ofstream big(tile.project.path() / "big.json");
        // Seeking before writing one byte gives a file just over 100 MB, far above the 16 MB
        // limit, without writing out its contents.
        big.seekp(100 * 1024 * 1024);
        big.put(' ');
    }
    tile.write("truncated.json", "{\"configurations\": [{\"name\": \"a\", \"param");
    // The first configuration is valid and only the second lacks a name. The store must still stay
    // empty, so one bad entry rejects the whole file.
    tile.write("no_name.json", dax_xcvr_document({dax_xcvr_config("ok", ""), "{\"parameters\": {}}"}));
    tile.write("array.json", dax_xcvr_document({"{\"name\": \"x\", \"parameters\": [\"rx_mode\", \"SLOW\"]}"}));
    tile.write("good.json", dax_xcvr_document({dax_xcvr_config("slow", "\"rx_mode\": \"slow\"")}));

    struct CASE {
        std::string file;
        std::string warning;
    };
    const std::vector<CASE> cases = {
        {outside.string(), "file refused (an absolute path)"},
        {"../" + outside.filename().string(), "file refused (outside the project folder)"},
        {"link.json", "file refused (outside the project folder)"},
        {"dir.json", "file refused (not a regular file)"},
        {"big.json", "file refused (larger than 16 MB)"},
        {"missing.json", "file not found (Disk)"},
        {"truncated.json", "Failed to parse JSON file truncated.json (Unkown)"},
        {"no_name.json", "Configuration 1 (unnamed) of reconfig_settings file no_name.json has no \"name\""},
        {"array.json", "Configuration 0 (x) of reconfig_settings file array.json has \"parameters\" that are not an object"},
    };
    for (const CASE& c : cases) {
        DAX_HSSI_RECONFIG_STORE store;
        // Two cases share the "outside the project folder" text, so the count is taken before the
        // read and must grow by exactly one.
        const std::size_t before = tile.lines(c.warning).size();
        EXPECT_FALSE(dax_mz_hssi_read_reconfig_settings(tile.add_atom("h_" + std::to_string(tile.atoms.size()), c.file),
                                                        store, false))
            << c.file;
        EXPECT_TRUE(store.empty()) << c.file;
        EXPECT_EQ(tile.lines(c.warning).size(), before + 1) << c.file;
    }
    tile.add_atom("good", "good.json");
    // The nine refused atoms are still on the tile, so this also shows that their failures do not
    // stop the block from using good.json.
    EXPECT_TRUE(tile.annotate());
    // One arc in total: the SLOW delays 80/260 are merged into the compiled 100/200 of rx -> q,
    // and nothing is added.
    EXPECT_EQ(tile.lines("MZ_HSSI: slow:"), std::vector<std::string>{"MZ_HSSI: slow: 1 (Arcs added 0; merged 1; unchanged 0)"});
    EXPECT_TRUE(tile.lines("evil").empty());
    fs::remove(outside);
}

TEST(DaxXcvrReconfig, SettingsTranslateInAnyLetterCaseAndIllegalOnesListTheLegalSettings)
{
    DAX_XCVR_TILE tile;
    struct CASE {
        const char* attribute;
        const char* setting;
        bool ok;
        const char* value;
    };
    // width_40 finds IDWIDTH_40 although it lacks the leading ID and differs in case. A refused
    // setting has to leave the value empty.
    const CASE cases[] = {
        {"GB_RX_IDWIDTH", "width_40", true, "IDWIDTH_40"},
        {"gb_rx_idwidth", "WIDTH_50", false, ""},
        {"Rx_Mode", "slow", true, "SLOW"},
        {"pwr_mode", "HIGH", false, ""},  // not a timing attribute
        {"no_such_attribute", "X", false, ""},
    };
    for (const CASE& c : cases) {
        BLIX attribute;
        BLIX value;
        EXPECT_EQ(dax_mz_hssi_translate_attribute(tile.instance, c.attribute, c.setting, attribute, value), c.ok)
            << c.attribute;
        EXPECT_STREQ(value.cname(), c.value) << c.attribute;
    }
    // The whole list is compared, so only the illegal width may report anything. The attribute
    // without timing effect and the unknown one are turned down silently.
    EXPECT_EQ(tile.lines("MZ_HSSI:"),
              (std::vector<std::string>{
                  "MZ_HSSI: CRITICAL_WARNING: The setting WIDTH_50 for attribute gb_rx_idwidth is not found - possible "
                  "attribute settings:",
                  "MZ_HSSI:    IDWIDTH_32", "MZ_HSSI:    IDWIDTH_40", "MZ_HSSI:    IDWIDTH_64"}));
}

TEST(DaxXcvrReconfig, AnEntryTakesTheFilesSettingsThenTheCompiledTimingSettings)
{
    DAX_XCVR_TILE tile;
    // The file sets one timing attribute and one without timing effect, and says nothing of
    // rx_mode, so a single entry covers a setting taken, one dropped and one filled in.
    tile.write("w.json", dax_xcvr_document({dax_xcvr_config("w40", "\"GB_RX_IDWIDTH\": \"width_40\", \"pwr_mode\": \"HIGH\"")}));
    DAX_HSSI_RECONFIG_STORE store;
    ASSERT_TRUE(dax_mz_hssi_read_reconfig_settings(tile.add_atom("a", "w.json"), store, false));
    ASSERT_EQ(store.at("w40").size(), 1u);
    DAX_HSSI_RECONFIG_ENTRY& entry = store.at("w40")[0];
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
    const DAX_BLOCK_NAMING naming{15, "hssi_tile", false};
    const DAX_BLOCK_PORT_MAP_DATA map(&tile.modules, &naming, tile.device, tile.instance, caches);
    // Reading stores only what the file says. This step binds the entry to the tile and turns its
    // text into legal settings, so instance, name and settings are checked after it.
    entry.resolve(*tile.chip, map);
    EXPECT_EQ(entry.m_instance, tile.instance);
    EXPECT_EQ(entry.m_virsk_instance_name, "hssi_tile");
    // pwr_mode is gone, and rx_mode = FAST comes from the compiled instance. The order matters
    // too: settings from the file come first, then the filled-in ones.
    const std::vector<std::pair<BLIX, BLIX>> expected = {{dax_xcvr_bcm("gb_rx_idwidth"), dax_xcvr_bcm("IDWIDTH_40")},
                                                         {dax_xcvr_bcm("rx_mode"), dax_xcvr_bcm("FAST")}};
    EXPECT_EQ(entry.m_settings, expected);
    EXPECT_EQ(tile.lines("missing attribute setting"),
              std::vector<std::string>{"MZ_HSSI: WARNING: Atom " + std::to_string(tile.atoms[0]->get_id()) +
                                       " missing attribute setting, using existing setting rx_mode = FAST"});
}

TEST(DaxXcvrReconfig, ConfigurationsApplyOnceEachInByteOrderWithEveryAtomsEntries)
{
    DAX_XCVR_TILE tile;
    tile.write("one.json", dax_xcvr_document({dax_xcvr_config("alpha", "\"rx_mode\": \"SLOW\""),
                                              dax_xcvr_config("Zeta", "\"gb_rx_idwidth\": \"WIDTH_40\"")}));
    // The same two configurations as in one.json, in the opposite order and in other letter case,
    // so neither file order nor spelling can decide the result.
    tile.write("two.json", dax_xcvr_document({dax_xcvr_config("Zeta", "\"gb_rx_idwidth\": \"width_40\""),
                                              dax_xcvr_config("alpha", "\"rx_mode\": \"slow\"")}));
    tile.add_atom("a", "one.json");
    tile.add_atom("b", "two.json");
    tile.api = nullptr; // the annotator keeps no interface: it must not need one
    tile.annotator = std::make_unique<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI>(nullptr, "hssi_tile", true);
    EXPECT_TRUE(tile.annotate());
    EXPECT_EQ(tile.lines("HSSI Reconfigurations"), std::vector<std::string>{"MZ_HSSI: 2 HSSI Reconfigurations = ["});
    // Two configurations with an entry from each of two atoms make four lines.
    EXPECT_EQ(tile.lines("     ATOM ").size(), 4u);
    // Zeta (IDWIDTH_40 adds rx -> k) comes before alpha in byte order; alpha
    // (SLOW, with the compiled IDWIDTH_32 again) widens rx -> q.
    EXPECT_EQ(tile.lines("(Arcs added"),
              (std::vector<std::string>{"MZ_HSSI: Zeta: 2 (Arcs added 1; merged 0; unchanged 1)",
                                        "MZ_HSSI: alpha: 1 (Arcs added 0; merged 1; unchanged 0)"}));
    // The two arcs are the widened rx -> q and the rx -> k that Zeta added. An arc stays in the
    // result even when the next configuration does not have it.
    EXPECT_EQ(tile.lines("Final:"), std::vector<std::string>{"MZ_HSSI: Final: 2"});
    // Four entries lead to only two further evaluations, because the entries of all atoms under
    // one name are applied together.
    EXPECT_EQ(tile.netlist->get_num_concluded_batches(), 3u); // compiled, Zeta, alpha
}

TEST(DaxXcvrReconfig, WithNoConfigurationsTheCompiledArcsAreTheResult)
{
    DAX_XCVR_TILE tile;
    tile.add_atom("a", "{}");
    EXPECT_TRUE(tile.annotate());
    // The count before the configurations equals the final one below, since "{}" brings none: just
    // the compiled rx -> q.
    EXPECT_EQ(tile.lines("Initial:"), std::vector<std::string>{"MZ_HSSI: Initial: 1"});
    EXPECT_EQ(tile.lines("Final:"), std::vector<std::string>{"MZ_HSSI: Final: 1"});
    // The same call as in annotate() except for the null port map database, so the reported
    // condition can only come from that argument.
    EXPECT_EQ(dax_test_internal_error([&] {
                  tile.annotator->annotate_transceiver_block(nullptr, tile.atoms, *tile.chip, tile.instance, nullptr,
                                                             tile.ports, *tile.netlist, tile.by_id);
              }),
              "j4h4_port_map_db != NULL");
    // The block's annotation needs its timing netlist.
    DAX_ROZ_BUILDER_CONTEXT sink;
    const J4H4_PORT_MAP_DB db;
    EXPECT_EQ(dax_test_internal_error([&] {
                  tile.annotator->annotate_cell_timing(sink, tile.atoms, *tile.chip, tile.instance, &db, nullptr,
                                                       tile.by_id, false);
              }),
              "netlist");
    // The constructor accepts no other block type. The interface is null here as well, yet the
    // type is what gets reported, in keeping with the test above that runs without an interface.
    EXPECT_EQ(dax_test_internal_error([] { DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(nullptr, "rt_lab", false); }),
              "netlist_type == \"hssi_tile\"");
}

TEST(DaxXcvrReconfig, TheSourceDatabaseCopyBeatsTheDisk)
{
    DAX_XCVR_TILE tile;
    // The disk copy and the database copy share a file name but name their configuration
    // differently, so the key found in the store tells which one was read.
    tile.write("s.json", dax_xcvr_document({dax_xcvr_config("disk", "")}));
    // The atom's name has to equal the instance name of a database model below, because that is
    // how its copy is found.
    KRB_ATOM_NODE* in_db = tile.add_atom("top|xcvr0", "s.json");
    KRB_ATOM_NODE* file_absent = tile.add_atom("top|xcvr1", "s.json");
    auto database = std::make_unique<TOV_SOURCE_DATABASE>();
    const std::string& model_name = TOV_SOURCE_DATABASE_MODEL::s_hssi_dynamic_reconfig_model_name;
    database->add_model("top|xcvr0", model_name, TOV_SOURCE_DATABASE_MODEL::s_model_type_string)
        ->add_file("s.json", dax_xcvr_document({dax_xcvr_config("database", "")}));
    // This model exists but holds no file, so the lookup for the second atom has to go on to the
    // disk.
    database->add_model("top|xcvr1", model_name, TOV_SOURCE_DATABASE_MODEL::s_model_type_string);
    // The root takes over ownership, and the tile's destructor clears it again.
    TOV_ROOT::get()->set_source_database(std::move(database));

    DAX_HSSI_RECONFIG_STORE store;
    EXPECT_TRUE(dax_mz_hssi_read_reconfig_settings(in_db, store, false));
    EXPECT_EQ(store.count("database"), 1u);
    EXPECT_EQ(store.count("disk"), 0u);
    // The store is the same as before, so it collects the configurations of both atoms. "disk" can
    // only have come from this second read.
    EXPECT_TRUE(dax_mz_hssi_read_reconfig_settings(file_absent, store, false));
    EXPECT_EQ(store.count("disk"), 1u);
    // Only the second atom misses in the database, so the message appears once.
    EXPECT_EQ(tile.lines("not found (HSSI Source Database)").size(), 1u);
}

TEST(DaxXcvrReconfig, CompressedFilesAreReadAndVerboseReadsListTheConfigurations)
{
    DAX_XCVR_TILE tile;
    // "b" is no attribute of the tile. Reading keeps and lists it all the same, because names are
    // checked only when an entry is resolved.
    const std::string text = dax_xcvr_document({dax_xcvr_config("c", "\"rx_mode\": \"slow\", \"b\": \"x\"")});
    const std::string gz = (tile.project.path() / "c.json.gz").string();
    // The JSON holds double quotes but no single ones, so it passes through the shell's single
    // quotes unchanged. The test needs gzip on the machine.
    ASSERT_EQ(std::system(("printf '%s' '" + text + "' | gzip -c > " + gz).c_str()), 0);
    DAX_HSSI_RECONFIG_STORE store;
    ASSERT_TRUE(dax_mz_hssi_read_reconfig_settings(tile.add_atom("a", "c.json.gz"), store, true));
    ASSERT_EQ(store.count("c"), 1u);
    // The listing shows the text of the file, not the translated values: slow stays in lower case,
    // and the parameters keep the file's order.
    EXPECT_EQ(tile.lines("MZ_HSSI:  "),
              (std::vector<std::string>{"MZ_HSSI:  configurations = [", "MZ_HSSI:    name = c", "MZ_HSSI:    parameters = {",
                                        "MZ_HSSI:               rx_mode = slow", "MZ_HSSI:               b = x",
                                        "MZ_HSSI:    }", "MZ_HSSI:   ]"}));
}

TEST(DaxXcvrArcMerge, CountsAddedMergedAndUnchangedAndWidensEveryCornerBothHave)
{
    std::vector<VIRSK_TIMING_ARC> arcs = {dax_xcvr_arc(1, 2, {{10, 20}, {10, 20}}), dax_xcvr_arc(1, 3, {{10, 20}}),
                                          dax_xcvr_arc(1, 4, {{10, 20}, {10, 20}}), dax_xcvr_arc(1, 5, {})};
    const std::vector<VIRSK_TIMING_ARC> fresh = {
        dax_xcvr_arc(1, 2, {{10, 20}, {10, 20}}),     // same delays: unchanged
        dax_xcvr_arc(1, 3, {{10, 25}, {5, 30}}),      // larger maximum: merged; no second corner to widen
        dax_xcvr_arc(1, 4, {{10, 20}, {5, 30}}),      // only corner 2 moves: widened, counted unchanged
        dax_xcvr_arc(1, 5, {{7, 8}}),                 // no corners before: takes the new ones
        dax_xcvr_arc(2, 1, {{1, 2}}),                 // new identity: added
    };
    // Arcs are matched by ports and timing type. The first corner alone decides between merged and
    // unchanged, while widening covers each corner both sides have. The three counts add up to the
    // five fresh arcs.
    const DAX_HSSI_ARC_MERGE_STATS stats = dax_mz_hssi_merge_physical_arcs(arcs, fresh);
    EXPECT_EQ(stats.m_arcs_added, 1u);
    EXPECT_EQ(stats.m_arcs_merged, 2u);
    EXPECT_EQ(stats.m_arcs_unchanged, 2u);
    ASSERT_EQ(arcs.size(), 5u);
    // The fresh arc brought a second corner, but an arc that already has corners does not gain
    // more.
    EXPECT_EQ(arcs[1].m_corners.size(), 1u);
    EXPECT_EQ(arcs[1].m_corners[0].m_delays[7], 25.0f);
    // The second corner goes from 10/20 to 5/30: the smaller minimum and the larger maximum win,
    // although the arc was counted as unchanged.
    EXPECT_EQ(arcs[2].m_corners[1].m_delays[0], 5.0f);
    EXPECT_EQ(arcs[2].m_corners[1].m_delays[7], 30.0f);
    EXPECT_EQ(arcs[3].m_corners.size(), 1u);
    // An arc with a new identity goes to the end, so the positions of the existing arcs stay
    // valid.
    EXPECT_EQ(arcs[4].m_src, 2);
    // Another timing type is another arc.
    std::vector<VIRSK_TIMING_ARC> typed = {dax_xcvr_arc(1, 2, {{1, 2}})};
    VIRSK_TIMING_ARC setup = dax_xcvr_arc(1, 2, {{1, 2}});
    // Ports and delays equal those of the arc in typed, so only the type can make the merge add
    // it.
    setup.m_timing_type = VIRSK_TIMING_SETUP_HOLD;
    EXPECT_EQ(dax_mz_hssi_merge_physical_arcs(typed, {setup}).m_arcs_added, 1u);
}

TEST(DaxXcvrFlatten, TileSubInstancesCarryTheAttributesOfWhatLiesBelow)
{
    EXPECT_EQ(dax_mz_hssi_attribute_instances().size(), 386u);
    // The last part of this path, xa, is what gets folded away: the target becomes its parent x10,
    // and the part moves into the attribute as xa__q and, in capitals, into the value as XA__v.
    std::string target = "hssi_tile/pm_pma_6pack/xclk_6pack/xlsclk/x10/xa";
    std::string attribute = "q";
    std::string value = "v";
    dax_mz_flatten_hssi_attribute(target, target, attribute, value);
    EXPECT_EQ(target, "hssi_tile/pm_pma_6pack/xclk_6pack/xlsclk/x10");
    EXPECT_EQ(attribute, "xa__q");
    EXPECT_EQ(value, "XA__v");
    std::string other = "hssi_tile/elsewhere/xa";
    std::string unchanged = other;
    // This path does not lie under a listed instance, so nothing may change. The attribute still
    // holds xa__q from the first call, which shows that no second prefix was added.
    dax_mz_flatten_hssi_attribute(other, unchanged, attribute, value);
    EXPECT_EQ(unchanged, other);
    EXPECT_EQ(attribute, "xa__q");
}

} // namespace
