// The temporary port-map model and the unloading of device data around the
// placer, the router and finalisation.
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_temp_model.h"
#include "fitter/gande/gande_unload.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state_details.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_gen/gen_project.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Ports built here for one atom differ only in their name, because the three trailing fields are
// always zero.
KRB_ATOM_LOGICAL_PORT port_of(std::uint32_t atom_id, const char* name)
{
    return KRB_ATOM_LOGICAL_PORT{atom_id, BLIX::use(BLIX::use_namespace("GANDE_UNLOAD_TEST"), name), 0, 0, 0};
}

// Port maps of every atom of a netlist (one per kind of map), and one of an
// atom id beyond them.
void fill(J4H4_PORT_MAP_DB& db, const KRB_ATOM_NETLIST* netlist)
{
    // Each atom gets entries through several of the database's calls, so a round trip or a reload
    // that dropped one kind would show up when the databases are compared.
    for (const KRB_ATOM_NODE* node : netlist->get_raw_node_list()) {
        const auto id = static_cast<std::uint32_t>(node->get_id());
        db.map(port_of(id, "dataa"), "lab_in_" + std::to_string(id));
        // The same port is mapped a second time under the timing kind, with a name that is the
        // same for every atom, unlike the id-based name above.
        db.map(port_of(id, "dataa"), "timing_in", J4H4_PORT_MAP_TIMING);
        // The value lies above 32 bits on purpose-sized ground: atom 7 gives 0x100000007, which
        // would come back as 7 if it were ever narrowed to 32 bits.
        db.map_physical(port_of(id, "combout"), 0x100000000ull + id, J4H4_PORT_MAP_TOP_LEVEL);
        db.add_register_map(id, 1, 2 + id);
        db.add_logical_register(id, port_of(id, "q"));
    }
}

HUB_SETUP setup_with(const std::vector<std::string>& on)
{
    HUB_SETUP setup;
    for (const std::string& key : on) setup.switch_on(key);
    return setup;
}

// A hub over the counter design with a configuration-bit bundle whose
// port-map database holds maps of every atom, chips on three layers, and
// both kinds of model in the top partition.
struct UNLOAD_HUB {
    // Switches ON and OFF hold for the hub's life.
    explicit UNLOAD_HUB(const std::vector<std::string>& on = {}, const std::vector<std::string>& off = {},
                        int internal_family = -1)
        : fixture(setup_with(on))
    {
        // The ON keys went in with the fixture's setup; the OFF keys can follow only once the
        // fixture exists. The configuration is reloaded after both, before anything below depends
        // on it.
        for (const std::string& key : off) cfg_set_off(key);
        GANDE_CONFIG::reload_for_test();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and the string then holds the real path. A fatal assertion cannot be used in a
        // constructor, so a failure is recorded and construction goes on.
        std::string pattern = (std::filesystem::temp_directory_path() / "gande_unload_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no folder";
        folder = pattern;
        gen_set_project_dir(folder.string());
        // The unloaded flags are static and outlive a hub, so they are cleared here and again in
        // the destructor; otherwise one test's unload would make the next one fail.
        GANDE_UNLOAD::reset_for_test();
        // The default of -1 keeps the fixture's device. Otherwise only the internal family changes
        // and the other device values are passed back as they are. This comes before the
        // environment is built on the same compiler object.
        if (internal_family >= 0)
            fixture.cmp->set_device(fixture.cmp->get_family(), static_cast<DEV_FAMILY_ENUM>(internal_family),
                                    fixture.cmp->get_part(), fixture.cmp->get_part_name(),
                                    fixture.cmp->get_device_enum());
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        fill(port_maps, env->get_atom_netlist());
        const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
        WAPL_DB_MANAGER* chips = WAPL_DB_MANAGER::create_instance("unload");
        // The first chip becomes the bundle's base. With the two created after it the count is
        // three, which the tests expect to fall to one on a placer unload and to stay at three
        // when nothing is unloaded.
        WAPL_CHIP* base = chips->create_chip(device);
        chips->create_chip(device);
        chips->create_chip(device);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(base, env->get_atom_netlist(), &port_maps));
        TOV_STATE_DETAILS* details = TOV_ROOT::get()->get_design()->get_top_partition()->get_state_details();
        r9w = static_cast<R9W_WIF_MODEL*>(
            details->add_model(R9W_WIF_MODEL::s_model_type_string, std::make_unique<R9W_WIF_MODEL>()));
        // One entry is enough to make is_populated() true, so that a later false proves the model
        // was emptied.
        r9w->get_r9w()->set_atom_metadata(1, BLIX::use(1u, "K"), BLIX::use(1u, "V"));
        mapping = static_cast<J4H4_MAPPING_MODEL*>(
            details->add_model(J4H4_MAPPING_MODEL::s_model_type_string, std::make_unique<J4H4_MAPPING_MODEL>()));
        mapping->add_mapping(1, "io_block");
    }
    ~UNLOAD_HUB()
    {
        // Teardown runs from user to used: the bundle was given the base chip, the netlist and the
        // port maps by address, so it goes before the chip manager and the environment. The folder
        // is removed last, once nothing built on it is left.
        GANDE_UNLOAD::reset_for_test();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
        env.reset();
        gen_set_project_dir("");
        std::filesystem::remove_all(folder);
    }

    std::vector<std::string> unload_lines() const { return fixture.debug_lines_with("GANDE_UNLOAD"); }

    // Declared first so that it is built before, and destroyed after, the environment that points
    // at its compiler object.
    HUB_FIXTURE fixture;
    std::filesystem::path folder;
    std::unique_ptr<GANDE_ENV> env;
    // The bundle holds this by address; the destructor's body destroys the bundle before members
    // are released.
    J4H4_PORT_MAP_DB port_maps;
    // Not owned: the model was moved into the partition's state details, and this pointer, like
    // the one below, only observes it.
    R9W_WIF_MODEL* r9w = nullptr;
    J4H4_MAPPING_MODEL* mapping = nullptr;
};

TEST(GandeTempModel, PortMapsComeBackEqualAndTheModelKeepsNone)
{
    UNLOAD_HUB hub;
    WIF_MANAGER* manager = TOV_ROOT::get()->get_wif_manager();
    GANDE_TEMP_MODEL::write_to_temp_wif_model(&hub.port_maps);
    // Counted after the first write, since that write may itself register the handler; only the
    // second must leave the number alone.
    const int handlers = manager->get_num_handlers();
    GANDE_TEMP_MODEL::write_to_temp_wif_model(&hub.port_maps);
    EXPECT_EQ(manager->get_num_handlers(), handlers) << "a second write registers no second handler";

    // The caller owns the database that is read back, and the check below confirms it is a
    // separate object from the one written.
    std::unique_ptr<J4H4_PORT_MAP_DB> back(GANDE_TEMP_MODEL::read_from_temp_wif_model());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == hub.port_maps);
    EXPECT_NE(back.get(), &hub.port_maps);

    WIF_PATH path(TOV_ROOT::get()->get_design()->get_database_path());
    path.set_model(GANDE_TEMP_MODEL::s_model_type_string);
    // OPEN_EXISTING makes this look at the model already written instead of creating a new one,
    // whose null port map would prove nothing.
    auto* model = static_cast<GANDE_TEMP_MODEL*>(
        manager->open_model(path, GANDE_TEMP_MODEL::s_model_type_string, WIF_MANAGER::OPEN_EXISTING));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->get_port_map_db(), nullptr);
    // The file name is fetched while the model still exists, so the same path can be tested before
    // and after the deletion.
    const std::string file = manager->get_model_file(path, GANDE_TEMP_MODEL::s_model_type_string);
    EXPECT_TRUE(std::filesystem::exists(file));
    GANDE_TEMP_MODEL::delete_temp_wif_model();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(manager->is_open(path));
    // Nothing left to read is an internal error.
    EXPECT_EQ(internal_error_of([] { GANDE_TEMP_MODEL::read_from_temp_wif_model(); }), "port_map");
}

TEST(GandeTempModel, HandlerRefusesOtherModelsAndTouchesNoFile)
{
    UNLOAD_HUB hub;
    GANDE_TEMP_MODEL_HANDLER handler;
    EXPECT_EQ(handler.name_of_handled_type(), "gande_temp");
    EXPECT_EQ(handler.get_type_extension(), "krb");
    const std::string file = (hub.folder / "other.krb").string();
    // A model of another type must be refused just like null, and in both cases before the file is
    // created.
    R9W_WIF_MODEL other;
    EXPECT_FALSE(handler.write_model_to_file(nullptr, WIF_FILE(file), false));
    EXPECT_FALSE(handler.write_model_to_file(&other, WIF_FILE(file), false));
    EXPECT_FALSE(std::filesystem::exists(file));
    std::unique_ptr<WIF_MODEL> empty(handler.create_new_model(WIF_PATH("db/x.placed")));
    EXPECT_EQ(empty->get_type(), "gande_temp");
}

TEST(GandeUnload, PlacerUnloadParksThePortMapsAndReloadBringsThemBack)
{
    UNLOAD_HUB hub({"gande_unload_device_data_debug"});
    // A separate copy is needed because the unload empties the hub's own database, leaving nothing
    // to compare the reloaded maps with.
    J4H4_PORT_MAP_DB before;
    before.reload_maps(hub.port_maps);
    {
        // The wrapper unloads when constructed and reloads when its scope ends, so the checks
        // inside the braces see the unloaded state and those after them the restored one.
        GANDE_UNLOAD_WRAPPER placer(GANDE_UNLOAD_PLACER);
        EXPECT_TRUE(GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_PLACER));
        EXPECT_TRUE(hub.port_maps.empty());
        EXPECT_EQ(WAPL_DB_MANAGER::get_instance()->get_num_chips(), 1);
        EXPECT_FALSE(hub.r9w->is_populated());
        EXPECT_FALSE(hub.mapping->is_populated());
        // A second unload of the same stage without a reload between is an internal error carrying
        // the failed condition. It leaves the state usable, as the wrapper's reload still
        // succeeds.
        EXPECT_EQ(internal_error_of([] { GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_PLACER); }),
                  "!s_gande_place_unloaded");
    }
    EXPECT_FALSE(GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_PLACER));
    EXPECT_TRUE(hub.port_maps == before);
    const std::vector<std::string> lines = hub.unload_lines();
    ASSERT_FALSE(lines.empty());
    // "GANDE_UNLOAD: Allocated: %-8.4f Peak: %-8.4f - %s"
    const std::string& first = lines.front();
    EXPECT_EQ(first.find("GANDE_UNLOAD: Allocated: "), first.find("GANDE_UNLOAD"));
    // "Allocated: " is 11 characters long, so this is where the number starts. The format pads it
    // to 8 characters, for example "12.5000 ", which puts " Peak: " at figure + 8. That holds up
    // to 999.9999; a longer number would shift it.
    const std::size_t figure = first.find("Allocated: ") + 11;
    EXPECT_EQ(first.substr(figure + 8, 7), " Peak: ");
    EXPECT_NE(first.find(" - Before unload device data"), std::string::npos);
    std::vector<std::string> labels;
    for (const std::string& line : lines) labels.push_back(line.substr(line.find(" - ") + 3));
    const std::vector<std::string> expected = {
        "Before unload device data", "After unload wapl layer 1 and above", "After unload j4h4 port maps",
        "After unload J4H4_MAPPING_MODEL", "Placer: before depopulate R9W_WIF_MODEL",
        "Placer: after  depopulate R9W_WIF_MODEL", "Before reload device data", "After reload j4h4 port maps"};
    // Labels are matched as prefixes and in no particular order, so extra lines or trailing text
    // do not fail the test.
    for (const std::string& label : expected)
        EXPECT_NE(std::find_if(labels.begin(), labels.end(),
                               [&](const std::string& l) { return l.find(label) == 0; }),
                  labels.end())
            << label;
}

TEST(GandeUnload, SparseKeepSetLeavesOutUnplacedCellsButCountsEveryAtom)
{
    UNLOAD_HUB hub({"gande_unload_device_data_debug", "gande_unload_sparse_port_map"});
    const KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();
    int atoms = 0, kept = 0;
    const KRB_ATOM_NODE* unplaced_cell = nullptr;
    for (KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        ++atoms;
        // Only the first logic cell or register met loses its location; every other atom is given
        // one. With 10 atoms, kept ends at 9 and the expected line reads "Keep 9 of 10".
        if ((node->is_lcell() || node->is_ff()) && unplaced_cell == nullptr) {
            node->clear_location();
            unplaced_cell = node;
        } else {
            node->set_location(1, 5);
            ++kept;
        }
    }
    ASSERT_NE(unplaced_cell, nullptr);
    GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_PLACER);
    EXPECT_EQ(hub.fixture.debug_lines_with("GANDE_UNLOAD: Keep " + std::to_string(kept) + " of " +
                                           std::to_string(atoms) + " atom portmaps")
                  .size(),
              1u);
    // With the sparse switch on, the database is not emptied as in the plain placer unload: it
    // still holds the maps of the kept atoms.
    const std::unordered_set<std::uint32_t> mapped = hub.port_maps.get_mapped_atoms();
    EXPECT_EQ(mapped.count(static_cast<std::uint32_t>(unplaced_cell->get_id())), 0u);
    EXPECT_EQ(static_cast<int>(mapped.size()), kept);
    GANDE_UNLOAD::reload_device_data(GANDE_UNLOAD_PLACER);
    // The reload must bring back the atom left out as well, so the count returns to the full
    // number and not to the kept one.
    EXPECT_EQ(static_cast<int>(hub.port_maps.get_mapped_atoms().size()), atoms);
}

TEST(GandeUnload, SwitchesAndFamiliesThatMakeItDoNothing)
{
    {
        // The master switch off: nothing, even for a stage that does not exist.
        UNLOAD_HUB hub({}, {"gande_unload_device_data"});
        { GANDE_UNLOAD_WRAPPER any(static_cast<GANDE_UNLOAD_STAGE>(5)); }
        { GANDE_UNLOAD_WRAPPER placer(GANDE_UNLOAD_PLACER); }
        // Both wrappers have closed by now. Stage 5 raised no error because the master switch is
        // tested before the stage value; with the switch on, an unknown stage is an internal
        // error.
        EXPECT_FALSE(hub.port_maps.empty());
        EXPECT_TRUE(hub.r9w->is_populated());
    }
    for (int family : {15, 47}) {
        UNLOAD_HUB hub({}, {}, family);
        // Called directly, without a reload to pair with it: for these families the flag is never
        // set, so nothing is left pending.
        GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_PLACER);
        EXPECT_FALSE(GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_PLACER)) << family;
        EXPECT_FALSE(hub.port_maps.empty()) << family;
        EXPECT_EQ(WAPL_DB_MANAGER::get_instance()->get_num_chips(), 3) << family;
    }
    {
        // The router switch off: the flag is set and cleared, nothing freed
        // or printed.
        UNLOAD_HUB hub({"gande_unload_device_data_debug"}, {"gande_unload_device_data_for_router"});
        GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_ROUTER);
        EXPECT_TRUE(GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_ROUTER));
        EXPECT_TRUE(hub.r9w->is_populated());
        EXPECT_TRUE(hub.mapping->is_populated());
        // The debug switch is on, so an empty list shows that the stage returned before its first
        // report, not that printing was disabled.
        EXPECT_TRUE(hub.unload_lines().empty());
        GANDE_UNLOAD::reload_device_data(GANDE_UNLOAD_ROUTER);
        EXPECT_FALSE(GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_ROUTER));
    }
}

TEST(GandeUnload, StagesMustAlternateAndBeKnown)
{
    UNLOAD_HUB hub;
    GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_ROUTER);
    EXPECT_FALSE(hub.r9w->is_populated());
    EXPECT_FALSE(hub.mapping->is_populated());
    EXPECT_EQ(internal_error_of([] { GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_ROUTER); }),
              "!s_gande_route_unloaded");
    GANDE_UNLOAD::reload_device_data(GANDE_UNLOAD_ROUTER);
    // Finalisation was never unloaded here, so its reload is refused. The flags are kept per
    // stage, and the router's completed pair does not count for it.
    EXPECT_EQ(internal_error_of([] { GANDE_UNLOAD::reload_device_data(GANDE_UNLOAD_FINALIZE); }),
              "s_gande_finalize_unloaded");
    EXPECT_EQ(internal_error_of([] { GANDE_UNLOAD::unload_device_data(static_cast<GANDE_UNLOAD_STAGE>(3)); }),
              "Unknown GANDE unload stage");
    EXPECT_EQ(internal_error_of([] { GANDE_UNLOAD::reload_device_data(static_cast<GANDE_UNLOAD_STAGE>(3)); }),
              "Unknown GANDE reload stage");
}

} // namespace
