/*
 * Takes the physical timing interface from construction through lazy loading of block types and
 * the frame of an annotation pass to its destruction. PTA_COMPILE supplies what the interface
 * expects around it: a fixture for the part and a chip in the bundle singleton. Bundle, registered
 * versions, load hook and cached switches are shared by the process, so the helper undoes them at
 * the end and reloads the switches after each setting. Timing netlists and annotators come into
 * being per block type, on first request, and the final test covers the reuse of one netlist for
 * many blocks.
 */
#include "db_j4h4_core/j4h4_hslp_util.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "h/veltrim_temp_folder.h"
#include "vlg_dev/dev_description_error.h"
#include "kfm_msg/msg_test_support.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_mz_hssi.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

// A compile of a part with its configuration-bit bundle installed, and the
// interface's switches read after the test's own settings.
class PTA_COMPILE {
public:
    // The fixture is the first member, so it is set up before the device of the part is looked up
    // and outlives the chip.
    explicit PTA_COMPILE(const std::string& part) : f(part), m_part(part)
    {
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        const WAPL_DEVICE* device = WAPL_DEVICE::get_device(part);
        m_chip = WAPL_CHIP::create_sparse_chip(device, 0);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
    }
    ~PTA_COMPILE()
    {
        // The bundle holds a plain pointer to m_chip, so it must go before the members are
        // destroyed.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        // An empty list replaces the versions a test registered, which would otherwise still apply
        // to the next test with this part.
        J4H4_HSLP_UTIL::register_versions(m_part, {});
        // A hook may capture locals of its test by reference, so it must not stay installed once
        // the test is over.
        VIRSK_TIMING_NETLIST_MANAGER::set_load_hook({});
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    // A copy would tear the shared singletons down a second time.
    PTA_COMPILE(const PTA_COMPILE&) = delete;
    PTA_COMPILE& operator=(const PTA_COMPILE&) = delete;

    void set(const std::string& key, const std::string& value)
    {
        f.set(key, value);
        // The interface reads cached switches, so a key set without this reload would have no
        // effect.
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    // Corner 0 is the slow model and corner 1 the fast one. Without the chip entry the interface
    // has no source of block versions, as the construction test shows.
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> make(bool with_chip_entry = true)
    {
        return std::make_unique<DAX_PHYSICAL_TIMING_API>(
            std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, f.cmp,
            with_chip_entry ? f.chip : nullptr, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
    }

    DAX_FIXTURE f;

private:
    std::string m_part;
    std::unique_ptr<WAPL_CHIP> m_chip;
};

// Number of times the type's timing data was loaded: 0 before its first use, and 1 however often
// it is asked for afterwards.
int pta_loads(const DAX_PHYSICAL_TIMING_API& api, const std::string& type)
{
    return api.get_netlist_manager()->get_num_timing_corner_loads(type);
}

} // namespace

TEST(DaxPhysicalTimingApi, ConstructionNeedsABundleWithAChip)
{
    PTA_COMPILE c("MDS20");
    // The two failures are distinct: no bundle at all, and below a bundle that holds no chip.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(internal_error_of([&] { c.make(); }), "WAPL chip must be loaded before running delay annotation!");
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr));
    EXPECT_EQ(internal_error_of([&] { c.make(); }), "No instantiated WAPL_CHIP in DAX.");
}

TEST(DaxPhysicalTimingApi, ConstructionReadsTheDeviceAndLoadsCornersOnlyWhenAsked)
{
    PTA_COMPILE c("MDS20");
    const auto api = c.make();
    EXPECT_EQ(api->get_family(), 47);
    EXPECT_EQ(api->get_device_code(), 602);
    EXPECT_FALSE(api->cap_annotation_supported());
    EXPECT_FALSE(api->is_detailed_timing_enabled());
    ASSERT_EQ(api->get_num_corners(), 2u);
    // No timing netlist exists in this compile, so neither the interface nor its corners have hop
    // data.
    EXPECT_EQ(api->get_re_hop_manager(), nullptr) << "no timing netlist";
    EXPECT_EQ(api->get_corner(0).m_re_hop_delays, nullptr);
    EXPECT_EQ(api->get_corner(1).m_model, c.f.model(DAT_FAST_MODEL));
    ASSERT_EQ(api->get_virsk_models().size(), 2u);
    EXPECT_EQ(api->get_virsk_models()[0].device, 602);
    EXPECT_NE(api->get_hslp_util(), nullptr);
    EXPECT_EQ(api->get_netlist_manager()->get_all_netlist_types().size(), 15u) << "MDS20.virsk.json";
    // Knowing the 15 types does not load them: before the first request a type has no loads, and
    // asking for its annotator gives null instead of an error.
    EXPECT_EQ(pta_loads(*api, "la_lab"), 0);
    EXPECT_EQ(api->get_block_annotator("la_lab"), nullptr);

    c.set("DAX_LOAD_ALL_TIMING_MODELS", "on");
    c.set("virsk_enable_detailed_timing_flow", "on");
    // Both settings are seen by a newly made interface. This one also goes without a chip entry,
    // which removes the version source and makes the version lookup below fail on m_hslp_util.
    const auto all = c.make(false);
    for (const std::string& type : all->get_netlist_manager()->get_all_netlist_types())
        EXPECT_EQ(pta_loads(*all, type), 1) << type;
    EXPECT_TRUE(all->is_detailed_timing_enabled()) << "the test program is not the timing analyser";
    EXPECT_EQ(all->get_hslp_util(), nullptr);
    EXPECT_EQ(internal_error_of([&] { all->get_virsk_version("rt_lab", 1, 1, 0); }), "m_hslp_util");
}

TEST(DaxPhysicalTimingApi, VersionsComeFromTheLocationsSymbolOrTheFamilysDefault)
{
    struct CASE {
        const char* part;
        const char* settings; // switches turned on, "|"-separated
        const char* type;
        std::uint16_t x;
        std::uint16_t y;
        int version; // 0: internal error
        const char* error;
    };
    // Location (3, 2) has no registered version, so these rows use the family's default: on MDS20
    // just rt_lab has one, version 1, while KVS10 gives 8. The default of 6 needs both switches
    // together and applies to rt_lab alone. Registered symbols win over defaults: hv gives 5 and
    // LOW_POWER gives 2, while "fast" has no counterpart and is an error.
    const CASE cases[] = {
        {"MDS20", "", "la_lab", 3, 2, 0, "No valid J4H version found for atom of type la_lab at location X=3, Y=2, SUB=0"},
        {"MDS20", "", "hssi_tile", 3, 2, 0, "No valid J4H version found for atom of type hssi_tile at location X=3, Y=2, SUB=0"},
        {"MDS20", "", "rt_lab", 3, 2, 1, ""},
        {"MDS20", "", "la_lab", 1, 1, 5, ""},
        {"MDS20", "", "la_lab", 1, 2, 2, ""},
        {"MDS20", "", "rt_lab", 2, 2, 0, "ATOM J4H VERSION NOT MAPPED TO ANY VIRSK VERSION"},
        {"KVS10", "", "rt_lab", 3, 2, 8, ""},
        {"KVS10", "DAX_USE_PROTO_MODEL_rt_lab", "rt_lab", 3, 2, 8, ""},
        {"KVS10", "dax_select_vlg_version", "rt_lab", 3, 2, 8, ""},
        {"KVS10", "dax_select_vlg_version|DAX_USE_PROTO_MODEL_rt_lab", "rt_lab", 3, 2, 6, ""},
        {"KVS10", "dax_select_vlg_version|DAX_USE_PROTO_MODEL_rt_lab", "la_lab", 3, 2, 8, ""},
        {"KVS10", "", "rt_lab", 1, 1, 5, ""},
        {"KVS10", "", "rt_lab", 2, 2, 0, "ATOM J4H VERSION NOT MAPPED TO ANY VIRSK VERSION"},
    };
    for (const CASE& k : cases) {
        const std::string what = std::string(k.part) + " " + k.settings + " " + k.type + " at " +
                                 std::to_string(k.x) + "," + std::to_string(k.y);
        // A compile per row, so that the switches of one row do not reach the next.
        PTA_COMPILE c(k.part);
        J4H4_HSLP_UTIL::register_versions(k.part, {{{1, 1, 0}, "hv"}, {{1, 2, 0}, "LOW_POWER"}, {{2, 2, 0}, "fast"}});
        std::string settings = k.settings;
        // Cuts the list at each "|". The last piece ends at the string's size, so `start` becomes
        // size + 1 and the loop stops; an empty list is skipped by the first condition.
        for (std::size_t start = 0; !settings.empty() && start <= settings.size();) {
            const std::size_t end = std::min(settings.find('|', start), settings.size());
            c.set(settings.substr(start, end - start), "on");
            start = end + 1;
        }
        const auto api = c.make();
        if (k.version == 0) {
            EXPECT_EQ(internal_error_of([&] { api->get_virsk_version(k.type, k.x, k.y, 0); }), k.error) << what;
        } else {
            EXPECT_EQ(api->get_virsk_version(k.type, k.x, k.y, 0), k.version) << what;
        }
    }
}

TEST(DaxPhysicalTimingApi, AnnotatorsAreMadePerTypeWithTheirClassAndDebugFlag)
{
    struct CASE {
        const char* all;  // "DAX_DEBUG_BCM_IP_ALL", or "" to leave it unset
        const char* mine; // "DAX_DEBUG_BCM_IP_la_lab", or ""
        bool debug;
    };
    // The key of the type beats the key for all types in both directions: "on" for all with "off"
    // for la_lab gives false, and "off" with "on" gives true. An unset key is not the same as
    // "off", as it leaves the decision to the other one.
    const CASE cases[] = {{"", "", false}, {"on", "", true}, {"on", "off", false}, {"off", "on", true}, {"", "on", true}};
    for (const CASE& k : cases) {
        PTA_COMPILE c("MDS20");
        if (*k.all) c.set("DAX_DEBUG_BCM_IP_ALL", k.all);
        if (*k.mine) c.set("DAX_DEBUG_BCM_IP_la_lab", k.mine);
        const auto api = c.make();
        // The annotator is made by the load; asking for it earlier would give null.
        EXPECT_TRUE(api->lazy_load_netlist_type("la_lab"));
        const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = api->get_block_annotator("la_lab");
        ASSERT_NE(annotator, nullptr);
        EXPECT_EQ(annotator->is_debug(), k.debug) << k.all << " / " << k.mine;
    }

    PTA_COMPILE c("MDS20");
    const auto api = c.make();
    for (const char* type : {"hssi_tile", "la_lab", "rt_lab", "cc_dcm_io_v0_mz1"}) {
        api->lazy_load_netlist_type(type);
        const DAX_PHYSICAL_TIMING_ANNOTATOR* annotator = api->get_block_annotator(type);
        ASSERT_NE(annotator, nullptr) << type;
        // hssi_tile alone among these types gets the derived annotator class; the clock column
        // type is the one marked generic below.
        EXPECT_EQ(dynamic_cast<const DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI*>(annotator) != nullptr,
                  std::string(type) == "hssi_tile")
            << type;
        EXPECT_EQ(annotator->get_block_type().m_family, 47);
        EXPECT_EQ(annotator->get_block_type().m_generic, std::string(type) == "cc_dcm_io_v0_mz1") << type;
        // Annotator and manager must share one interface object, so the pointers themselves are
        // compared.
        EXPECT_EQ(annotator->get_timing_modules_interface(),
                  api->get_netlist_manager()->get_timing_modules_interface(type));
    }
    EXPECT_TRUE(api->get_block_annotator("hssi_tile")->get_timing_modules_interface()->has_bcm_trait(11));
    EXPECT_EQ(internal_error_of([&] {
                  DAX_ROZ_BUILDER_CONTEXT sink;
                  api->get_block_annotator("la_lab")->annotate_cell_timing(sink, {}, *WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip(),
                                                                           WAPL_INSTANCE(), nullptr, nullptr, {}, false);
              }),
              "netlist != NULL")
        << "the family annotator needs the block's timing netlist";
    // An unknown type is an internal error in both calls, unlike a known type that is not loaded
    // yet, for which the annotator is null.
    EXPECT_EQ(internal_error_of([&] { api->lazy_load_netlist_type("no_such_type"); }),
              "Missing block annotator: no_such_type");
    EXPECT_EQ(internal_error_of([&] { api->get_block_annotator("no_such_type"); }), "it != m_block_annotators.end()");
}

TEST(DaxPhysicalTimingApi, ADisabledTypeNeverLoadsAndRtLabLoadsItsDependents)
{
    PTA_COMPILE c("MDS20");
    c.set("DAX_ENABLE_BCM_IP_hssi_tile", "off");
    const auto api = c.make();
    // Repeated calls must keep returning false; a refusal is not turned into a load by asking
    // again.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(api->lazy_load_netlist_type("hssi_tile"));
    EXPECT_EQ(api->get_block_annotator("hssi_tile"), nullptr);
    EXPECT_EQ(pta_loads(*api, "hssi_tile"), 0);

    // The result tells whether the type became available during this call, so the second request
    // for a loaded type gives false.
    EXPECT_TRUE(api->lazy_load_netlist_type("rt_lab"));
    EXPECT_FALSE(api->lazy_load_netlist_type("rt_lab")) << "loaded already";
    EXPECT_EQ(pta_loads(*api, "la_lab"), 0);
    api->lazy_load_dependent_netlists("ds_dsp");
    EXPECT_EQ(pta_loads(*api, "la_lab"), 0);
    // Loads la_lab and la_mlab, which rt_lab needs beside itself. For ds_dsp the same call loads
    // nothing, not even ds_dsp, as the last check confirms.
    api->lazy_load_dependent_netlists("rt_lab");
    EXPECT_EQ(pta_loads(*api, "la_lab"), 1);
    EXPECT_EQ(pta_loads(*api, "la_mlab"), 1);
    EXPECT_NE(api->get_block_annotator("la_mlab"), nullptr);
    EXPECT_EQ(pta_loads(*api, "ds_dsp"), 0);
}

TEST(DaxPhysicalTimingApi, TwoThreadsLoadingOneTypeMakeOneAnnotatorAndOneLoad)
{
    PTA_COMPILE c("MDS20");
    const auto api = c.make();
    std::mutex mutex;
    std::condition_variable changed;
    bool loading = false;
    bool release = false;
    // Runs on the loading thread in the middle of the load and holds it there. The wait gives up
    // the mutex, so the main thread can see `loading` and later set `release`.
    VIRSK_TIMING_NETLIST_MANAGER::set_load_hook([&](const std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        loading = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    bool first = false;
    bool second = false;
    std::thread loader([&] { first = api->lazy_load_netlist_type("la_lab"); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Starting the second thread after this point ensures that it finds a load already under
        // way and does not start one itself.
        changed.wait(lock, [&] { return loading; });
    }
    std::thread waiter([&] { second = api->lazy_load_netlist_type("la_lab"); });
    // The waiter may only finish after the load; give it time to block.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the hook's test
        // of `release` and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    loader.join();
    waiter.join();
    // Each flag is written by one thread and read after its join, so plain bools are enough.
    EXPECT_TRUE(first);
    EXPECT_TRUE(second) << "the waiter saw the type become available";
    // Both threads report success, yet there was a single load; a call after that finds nothing
    // new and gives false.
    EXPECT_EQ(pta_loads(*api, "la_lab"), 1);
    EXPECT_FALSE(api->lazy_load_netlist_type("la_lab"));
}

TEST(DaxPhysicalTimingApi, TheLabCacheDecision)
{
    PTA_COMPILE c("MDS20");
    // The attributes set below need the interface of the current family; the reset at the end of
    // the test takes it away again.
    lof_init_for(47);
    std::unique_ptr<KRB_ATOM_NODE> placed(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    placed->set_location(0, 12);
    std::unique_ptr<KRB_ATOM_NODE> unplaced(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    std::unique_ptr<KRB_ATOM_NODE> utpl(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    utpl->set_location(0, 0x80000005u);
    ASSERT_TRUE(utpl->bit_is_legal(KRB_ATOM_BITS_UTPL_MARKED));
    utpl->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
    std::unique_ptr<KRB_ATOM_NODE> borrowing(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    // The borrowing atom and the default one below get the same enum attribute and differ in the
    // integer, 300 against 0. That value alone decides whether borrowing counts as non-default.
    lof_current_interface()->set_enum_data(borrowing.get(), static_cast<LOF_ENUM_DATA_ENUM>(72), 0);
    lof_current_interface()->set_int_data(borrowing.get(), static_cast<LOF_INT_DATA_ENUM>(120), 300);
    std::unique_ptr<KRB_ATOM_NODE> default_borrowing(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
    lof_current_interface()->set_enum_data(default_borrowing.get(), static_cast<LOF_ENUM_DATA_ENUM>(72), 0);
    lof_current_interface()->set_int_data(default_borrowing.get(), static_cast<LOF_INT_DATA_ENUM>(120), 0);
    EXPECT_TRUE(dax_atom_has_non_default_time_borrowing(borrowing.get()));
    EXPECT_FALSE(dax_atom_has_non_default_time_borrowing(default_borrowing.get()));

    struct CASE {
        int usage;
        // 0/1 per key in `keys` order ("always", "prefit", "skip borrowing", then
        // 1 to turn time borrowing off); "" keeps the defaults.
        const char* settings;
        const KRB_ATOM_NODE* atom;
        bool expected;
    };
    // Usage 0 refuses the cache and usage 2 allows it, even for a borrowing atom; usage 1 weighs
    // atom and switches. By default an unplaced atom may use it and a placed one may not. "1100"
    // allows it for placed and borrowing atoms, "1110" takes the borrowing one out again, and
    // "1111" lets it back in because no atom borrows then.
    const CASE cases[] = {
        {0, "", unplaced.get(), false},       {2, "", placed.get(), true},
        {2, "", borrowing.get(), true},        {1, "", unplaced.get(), true},
        {1, "", placed.get(), false},          {1, "", utpl.get(), true}, // no timing netlist: no hop manager
        {1, "", borrowing.get(), false},       {1, "", default_borrowing.get(), true},
        {1, "0000", unplaced.get(), false},    {1, "1100", placed.get(), true},
        {1, "1110", borrowing.get(), false},   {1, "1100", borrowing.get(), true},
        {1, "1111", borrowing.get(), true}, // time borrowing off: no atom borrows
    };
    const char* keys[] = {"dax_use_lab_cache_always", "dax_use_lab_cache_prefit",
                          "dax_skip_lab_cache_non_default_time_borrowing", "a2t_enable_miradonte_tborrow"};
    int index = 0;
    for (const CASE& k : cases) {
        const std::string settings = k.settings;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            // The fourth digit works the other way round: 1 turns its switch off, as its meaning
            // is "no time borrowing".
            const bool on = i == 3 ? settings[i] == '0' : settings[i] == '1';
            c.set(keys[i], on ? "on" : "off");
        }
        EXPECT_EQ(dax_atom_may_use_lab_timing_cache(
                      k.atom, static_cast<DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM>(k.usage)),
                  k.expected)
            << "case " << index;
        // Empty values bring the defaults back, which the rows with no settings depend on; the
        // reload makes the cached switches follow.
        for (const char* key : keys) cfg_set_value(key, "");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        ++index;
    }
    // A pipelined register without a location counts as unplaced while the
    // routing is not yet known.
    ROZ_RE_HOP_MANAGER* hops = ROZ_MANAGER::get()->create_roz_netlist(c.f.cmp)->get_re_hop_manager();
    hops->set_pre_route(true);
    EXPECT_TRUE(dax_atom_may_use_lab_timing_cache(utpl.get(), DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT));
    hops->set_pre_route(false);
    EXPECT_FALSE(dax_atom_may_use_lab_timing_cache(utpl.get(), DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT));
    // The same atom without its mark, at the same location and before routing, is refused, so the
    // mark is what made the difference.
    utpl->clear_bit(KRB_ATOM_BITS_UTPL_MARKED);
    hops->set_pre_route(true);
    EXPECT_FALSE(dax_atom_may_use_lab_timing_cache(utpl.get(), DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT))
        << "only pipelined registers";
    // The attributes are kept by atom: a later atom at the same address
    // must not find them.
    lof_current_interface()->clear_data(borrowing.get());
    lof_current_interface()->clear_data(default_borrowing.get());
    lof_reset_current();
}

TEST(DaxPhysicalTimingApi, PortMapDumpsAreNumberedAndWrittenThroughALink)
{
    PTA_COMPILE c("MDS20");
    // The dumps go to the working directory, so the test gets an empty one of its own.
    VELTRIM_TEMP_WORKING_FOLDER folder("dax_pta_dump");
    J4H4_PORT_MAP_DB db;
    const WAPL_DEVICE* device = WAPL_BUNDLE_SINGLETON::get_bundle()->get_device();
    EXPECT_EQ(internal_error_of([&] { dax_dump_port_map_db(nullptr, device); }), "port_map_db != NULL");
    EXPECT_EQ(internal_error_of([&] { dax_dump_port_map_db(&db, nullptr); }), "device != NULL");

    dax_dump_port_map_db(&db, device);
    // The number is read from the file name because earlier dumps in the same process may have
    // moved it on.
    int first = -1;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // The prefix is 26 characters long, so the substring begins at the number, and stoi stops
        // at the dot before "txt".
        if (name.rfind("DAX_TOP_LEVEL_PORT_MAP_DB.", 0) == 0) first = std::stoi(name.substr(26));
    }
    ASSERT_GE(first, 0);
    const std::string victim = folder.file("victim.txt");
    VELTRIM_TEMP_WORKING_FOLDER::write(victim, "keep");
    // The next dump will use first + 1, so the link is waiting under exactly that name.
    const std::string linked = "DAX_TIMING_PORT_MAP_DB." + std::to_string(first + 1) + ".txt";
    std::filesystem::create_symlink(victim, folder.file(linked));
    dax_dump_port_map_db(&db, device);
    dax_dump_port_map_db(&db, device);
    for (int n = first; n < first + 3; ++n) {
        // is_regular_file follows links, so the linked dump passes this check too; the link itself
        // is tested separately below.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("DAX_TOP_LEVEL_PORT_MAP_DB." + std::to_string(n) + ".txt")));
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("DAX_TIMING_PORT_MAP_DB." + std::to_string(n) + ".txt")));
    }
    // Written through the link, which stays.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file(linked)));
    EXPECT_NE(VELTRIM_TEMP_WORKING_FOLDER::read(victim), "keep");
    EXPECT_EQ(VELTRIM_TEMP_WORKING_FOLDER::read(victim), VELTRIM_TEMP_WORKING_FOLDER::read(folder.file(linked)));
}

TEST(DaxPhysicalTimingApi, BlockTimingDescriptionsAreReadWithTheirBounds)
{
    // 0 and 63 are the outermost traits accepted, and the second type shows that an omitted
    // version reads as 0.
    const auto types = VIRSK_TIMING_NETLIST_MANAGER::parse_description(
        R"({"part": "P", "netlist_types": [{"name": "rt_lab", "version": 1, "traits": [0, 63]}, {"name": "io"}]})", "p.virsk.json");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].traits, (std::vector<int>{0, 63}));
    EXPECT_EQ(types[1].version, 0);
    // In order: a name used twice, a trait one past the limit, an empty name, a negative version,
    // a misspelled key, and a number where a list belongs. An unknown key is an error and is not
    // passed over.
    for (const char* bad : {R"({"netlist_types": [{"name": "a"}, {"name": "a"}]})",
                            R"({"netlist_types": [{"name": "a", "traits": [64]}]})",
                            R"({"netlist_types": [{"name": ""}]})",
                            R"({"netlist_types": [{"name": "a", "version": -1}]})",
                            R"({"netlist_types": [{"name": "a", "versoin": 1}]})", R"({"netlist_types": 3})"})
        EXPECT_THROW(VIRSK_TIMING_NETLIST_MANAGER::parse_description(bad, "p.virsk.json"), DEV_DESCRIPTION_ERROR) << bad;

    // An omitted "sub" means 0, so the first text gives one location two versions. 70000 does not
    // fit a 16-bit coordinate, whose limit is 65535, and the last version is empty.
    for (const char* bad : {R"({"versions": [{"x": 1, "y": 1, "version": "hv"}, {"x": 1, "y": 1, "sub": 0, "version": "lv"}]})",
                            R"({"versions": [{"x": 70000, "y": 1, "version": "hv"}]})",
                            R"({"versions": [{"x": 1, "y": 1, "version": ""}]})"})
        EXPECT_THROW(J4H4_HSLP_UTIL::parse_versions(bad, "p.hslp.json"), DEV_DESCRIPTION_ERROR) << bad;

    // No versions are registered in this test, so those found below come from the description of
    // the part.
    PTA_COMPILE c("MDS20"); // MDS20.hslp.json
    const std::size_t reads = J4H4_HSLP_UTIL::get_description_reads();
    const auto api = c.make();
    EXPECT_EQ(api->get_virsk_version("la_lab", 3, 2, 0), VIRSK_TIMING_DB_VERSION_LOW_POWER);
    EXPECT_EQ(api->get_virsk_version("la_lab", 2, 1, 0), VIRSK_TIMING_DB_VERSION_HIGH_SPEED);
    // Each annotation makes its timing interface again: the unchanged
    // description is read at most once for all of them.
    const auto again = c.make();
    EXPECT_EQ(again->get_virsk_version("la_lab", 3, 2, 0), VIRSK_TIMING_DB_VERSION_LOW_POWER);
    // The bound is one and not exactly one, because an earlier test may already have read the
    // description.
    EXPECT_LE(J4H4_HSLP_UTIL::get_description_reads() - reads, 1u);
}

namespace {

// Records the atom order the pass frame hands to the work-object build.
class PTA_ORDER : public DAX_PHYSICAL_TIMING_API {
public:
    // Replaces the real build and keeps just its arguments, so the atoms handed in need not be
    // real objects.
    void build_bcm_work_objects(DAX_ROZ_BUILDER*, DAX_ROZ_BUILDER_CONTEXT*, const std::vector<KRB_ATOM_NODE*>& atoms,
                                std::vector<DAX_PARALLEL_WORK_OBJECT*>&, bool expand) override
    {
        order = atoms;
        expanded = expand;
    }
    std::vector<KRB_ATOM_NODE*> order;
    bool expanded = false;
};

} // namespace

TEST(DaxPhysicalTimingApi, ThePassFrame)
{
    PTA_COMPILE c("MDS20");
    VELTRIM_TEMP_WORKING_FOLDER folder("dax_pta_pass");
    // Made-up addresses that are compared as pointers and not followed; the builder at 0x30 is
    // used in the same way.
    auto* a = reinterpret_cast<KRB_ATOM_NODE*>(0x10);
    auto* b = reinterpret_cast<KRB_ATOM_NODE*>(0x20);
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
    DAX_ROZ_BUILDER_CONTEXT sink;
    {
        PTA_ORDER api;
        api.begin_annotate_timing(*reinterpret_cast<DAX_ROZ_BUILDER*>(0x30), sink, {a, b}, work, true);
        EXPECT_EQ(api.order, (std::vector<KRB_ATOM_NODE*>{a, b}));
        EXPECT_TRUE(api.expanded);
        // The same object obeys the switch on its next pass, so the order is chosen at the start
        // of each pass and not fixed at construction.
        c.set("dax_reverse_bcm_annotation_order", "on");
        api.begin_annotate_timing(*reinterpret_cast<DAX_ROZ_BUILDER*>(0x30), sink, {a, b}, work, false);
        EXPECT_EQ(api.order, (std::vector<KRB_ATOM_NODE*>{b, a}));
    }

    // The stand-in builder has no delay caches for calculators.
    const DAX_BCM_ATOM_CALCULATOR_FACTORY calculators = dax_get_bcm_atom_calculator_factory();
    dax_set_bcm_atom_calculator_factory({});
    const auto quiet = c.make();
    quiet->begin_annotate_timing(*reinterpret_cast<DAX_ROZ_BUILDER*>(0x30), sink, {}, work, false);
    // The factory is shared by the process, so it is put back before the checks.
    dax_set_bcm_atom_calculator_factory(calculators);
    EXPECT_TRUE(work.empty()) << "a pass without atoms has no cell work";
    quiet->end_annotate_timing();
    EXPECT_FALSE(std::filesystem::exists(folder.file("dax_bcm_annotation_profile.csv")));

    c.set("dax_bcm_annotation_profiler", "on");
    const auto profiled = c.make();
    // A finished record gives the profiler something to report. Ending the pass writes the file
    // and empties the records, so the second end below has none left.
    profiled->get_bcm_profiler().begin_netlist("la_lab", 3);
    profiled->get_bcm_profiler().end_netlist("b1");
    profiled->end_annotate_timing();
    EXPECT_TRUE(std::filesystem::exists(folder.file("dax_bcm_annotation_profile.csv")));
    EXPECT_TRUE(profiled->get_bcm_profiler().get_finished_records().empty());
    profiled->end_annotate_timing(); // nothing left but the report

    // The routing object is created by the first call and handed out again by the next one.
    EXPECT_EQ(profiled->get_or_create_j4h4_routing(), profiled->get_or_create_j4h4_routing());
    EXPECT_EQ(internal_error_of([&] {
                  // No block holds this routing element, which is an internal error here and does
                  // not give an invalid instance.
                  profiled->get_instance_given_blc_re_gid(*WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip(), 0x8FFFFFFFu);
              }),
              "place_block_gid != DEV_ILLEGAL_GLOBAL_ID");
}

TEST(DaxPhysicalTimingApi, TheDestructorSumsTheThreadsPortIdCachesWhenAsked)
{
    PTA_COMPILE c("MDS20");
    // Each thread has a cache of its own. The main thread stores one port id for la_lab, the other
    // thread two more under another version, and rt_lab gets an entry just in the second map of
    // its pair.
    const auto fill = [](DAX_PHYSICAL_TIMING_API& api) {
        api.get_virsk_port_id_cache()[{"la_lab", 1}].first.insert(1, 10);
        std::thread other([&] {
            auto& mine = api.get_virsk_port_id_cache();
            mine[{"la_lab", 2}].first.insert(1, 10);
            mine[{"la_lab", 2}].first.insert(2, 20);
            mine[{"rt_lab", 1}].second.insert(1, 10);
        });
        other.join();
    };
    // The temporary interface dies at the end of this statement, and its destructor writes the
    // summary that is counted next.
    fill(*c.make());
    EXPECT_EQ(c.f.count("wapl/virsk port id cache size over all threads:"), 0u);
    c.set("dax_verify_wapl_virsk_port_id_cache", "on");
    fill(*c.make());
    EXPECT_EQ(c.f.count("wapl/virsk port id cache size over all threads:"), 1u);
    // Summed over both threads and both versions: 1 + 2 = 3.
    EXPECT_EQ(c.f.count("la_lab: 3"), 1u);
    EXPECT_EQ(c.f.count("rt_lab:"), 0u) << "no port ids cached";
}

TEST(DaxPhysicalTimingApi, RoutingElementsReadTheirOwnRouteProgrammingBitInTheChip)
{
    PTA_COMPILE c("MDS20");
    const auto api = c.make();
    WAPL_CHIP& chip = *WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip();
    const MOLP_ROUTE_INFO* route = api->get_molp_route_info();
    ASSERT_NE(route, nullptr);

    // A LAB input line carries a setting of its own; a LAB output and a wire
    // do not.
    const MOLP_GID line = *route->gids(279).begin();
    const MOLP_GID output = *route->gids(282).begin();
    const MOLP_GID wire = *route->gids(272).begin();
    EXPECT_TRUE(route->has_own_rpi_setting(line));
    EXPECT_FALSE(route->has_own_rpi_setting(output));
    EXPECT_FALSE(route->has_own_rpi_setting(wire));

    const std::string name = dax_get_route_element_name(route, line);
    // rfind with position 0 can match just at the start, so this tests for a prefix.
    EXPECT_EQ(name.rfind("LAB_LINE[", 0), 0u) << name;
    const WAPL_INSTANCE instance = api->get_instance_given_blc_re_gid(chip, line);
    ASSERT_TRUE(instance.is_valid());
    // The setting is reached in two steps: the element's name gives a port symbol, and the device
    // gives that symbol's bit number within the block instance.
    const int bit = instance.get_device()->get_rpi_bit(instance.get_id(), dax_mz_icd_port_symbol(name));
    ASSERT_GE(bit, 0) << name;

    EXPECT_FALSE(api->get_re_rpi_setting(chip, line)) << "no setting in the chip yet";
    // Setting and clearing this one bit must switch the answer on and off again, which ties the
    // lookup to exactly this bit.
    chip.get_rpi(instance.get_id()).set_rpi_bit(bit, true, false);
    EXPECT_TRUE(api->get_re_rpi_setting(chip, line));
    // The annotator, given the instance, must agree with the interface, which finds the instance
    // by itself.
    EXPECT_TRUE(DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(api.get(), "la_lab", false).get_re_rpi_setting(chip, instance, line));
    chip.get_rpi(instance.get_id()).set_rpi_bit(bit, false, false);
    EXPECT_FALSE(api->get_re_rpi_setting(chip, line));

    // An element without a setting of its own is false without its name
    // being looked up, even where the chip has bits set.
    chip.get_rpi(instance.get_id()).set_rpi_bit(bit, true, false);
    EXPECT_FALSE(dax_mz_get_re_rpi_setting(route, chip, instance, output));
    // Without route information the answer is false as well, although the bit of this line is set
    // at this moment.
    EXPECT_FALSE(dax_mz_get_re_rpi_setting(nullptr, chip, instance, line));
    // Nor does the interface look for the block of such an element: the
    // clock network's row crossing lies in none.
    const MOLP_GID crossing = *route->gids(1720).begin();
    EXPECT_EQ(route->get_blc_place_block_gid(crossing), MOLP_ILLEGAL_GID);
    EXPECT_FALSE(api->get_re_rpi_setting(chip, crossing));

    EXPECT_EQ(internal_error_of([&] { dax_mz_get_port_rpi_bit(chip, instance, 77u, "NO_SUCH_PORT[0]"); }),
              "No ICD port name mapping found for 77");
    // An index that is absent, unclosed, not a number, empty or followed by more text gives a null
    // symbol and no error.
    for (const char* bad : {"", "LAB_LINE[", "LAB_LINE[x]", "LAB_LINE[]", "LAB_LINE[1]x"})
        EXPECT_TRUE(dax_mz_icd_port_symbol(bad).is_null()) << bad;
    EXPECT_EQ(dax_mz_icd_port_symbol("LAB_LINE[3]").cname(), std::string("lab_line_3"));
}

TEST(DaxPhysicalTimingApi, TheEndOfAPassCleansUpItsDirectorOnce)
{
    PTA_COMPILE c("MDS20");
    // The record of cleanups is shared by all directors, so entries from earlier tests are dropped
    // first.
    J4H4_DIRECTOR::clear_runs();
    auto api = c.make();
    api->end_annotate_timing();
    EXPECT_TRUE(J4H4_DIRECTOR::get_cleanups().empty()) << "no director, no cleanup";

    api->set_j4h4_director_for_test(std::make_unique<J4H4_DIRECTOR>());
    // Ending the pass cleans up with the compile's chip entry and then gives the director up, so
    // the next end finds none and adds no entry.
    api->end_annotate_timing();
    EXPECT_EQ(api->get_j4h4_director(), nullptr);
    api->end_annotate_timing();
    EXPECT_EQ(J4H4_DIRECTOR::get_cleanups(), (std::vector<const KRB_CHIP_DB_ENTRY*>{c.f.chip}));

    // A director left at the end of the object goes without a cleanup.
    api->set_j4h4_director_for_test(std::make_unique<J4H4_DIRECTOR>());
    api.reset();
    // The count is still the one from the pass: destroying the interface added nothing.
    EXPECT_EQ(J4H4_DIRECTOR::get_cleanups().size(), 1u);
    J4H4_DIRECTOR::clear_runs();
}

namespace {

// What a block netlist shows of itself: text, arcs with their modes, and
// every setting, condition, mark and record its users can set.
std::string pta_netlist_state(VIRSK_TIMING_NETLIST& netlist, BLIX attribute, VIRSK_PORT_ID port)
{
    // All is joined into one string so that a left-over in a single field makes the comparison
    // fail and shows up in the printed difference.
    std::string state = netlist.netlist_text() + netlist.info_text() + "|" + netlist.get_ip_type_name() + "|" +
                        std::to_string(netlist.get_timing_db_version()) + "|" + netlist.get_top_level_instance_name();
    for (const VIRSK_TIMING_ARC& arc : netlist.get_all_arcs())
        state += " m" + std::to_string(arc.m_modes.size()) + "c" + std::to_string(arc.m_corners.size());
    state += " enabled " + std::to_string(netlist.get_arcs().size());
    for (const VIRSK_CORNER_RECORD& record : netlist.get_corner_records())
        state += record.m_has_spread ? " spread" : " plain";
    std::uint64_t bits = 0;
    state += " attr " + std::to_string(netlist.get_attribute_value(attribute, 0).value()) + " bitvec " +
             std::to_string(netlist.get_bitvec_attribute(attribute, 0, &bits)) + " writes " +
             std::to_string(netlist.get_num_attribute_writes()) + " configured " +
             std::to_string(netlist.is_instance_configured(0)) + " setting " +
             std::to_string(netlist.get_instance_setting(0, attribute).value()) + " batches " +
             std::to_string(netlist.get_num_concluded_batches()) + " physical " +
             std::to_string(netlist.get_physical_arcs(false).size());
    state += " used " + std::to_string(netlist.get_used_ports().size()) + " unregistered " +
             std::to_string(netlist.get_unregistered_ports().size() + netlist.get_unregister_maps().size()) +
             " debug " + std::to_string(netlist.get_debug_info().size()) + " lazy " +
             std::to_string(netlist.get_lazy_config_callback() != nullptr) + " mz " +
             std::to_string(netlist.is_miradonte_family()) + " utpl " +
             std::to_string(netlist.is_register_pipelining_mode());
    // The conditions of every port of the two types' modules.
    VIRSK_PORT_CONDITIONS& conditions = netlist.get_port_conditions();
    state += " conditions";
    // Goes at least to port 200 and writes just the ports that have a condition, so a new netlist
    // contributes nothing here.
    for (VIRSK_PORT_ID p = 0; p <= std::max<VIRSK_PORT_ID>(port, 200); ++p)
        for (std::size_t corner = 0; corner < 2; ++corner)
            if (conditions.has_output_load(p, corner) || conditions.has_input_slew(p, corner) ||
                conditions.has_output_slew(p, corner) || conditions.has_output_pi_load(p, corner) ||
                conditions.get_input_capacitance(p, corner)[0] != VIRSK_PORT_CONDITIONS::UNSET)
                state += " " + std::to_string(p) + "/" + std::to_string(corner);
    return state;
}

class PTA_LAZY : public VIRSK_TIMING_NETLIST::LAZY_CONFIG_CALLBACK {
public:
    // Its answer does not matter to the test; what counts is whether a callback is still
    // registered after the renewal.
    bool on_instance_config_request(VIRSK_TIMING_NETLIST*, VIRSK_INSTANCE_ID) override { return true; }
};

} // namespace

// A worker annotating one block after another renews its netlist: whatever
// the last block left in it, the renewed netlist is a new one of its type,
// for a type with fewer arcs and again for one with more.
TEST(DaxPhysicalTimingApi, ARenewedBlockNetlistIsANewOneOfItsType)
{
    PTA_COMPILE c("KVS10");
    const auto api = c.make();
    const VIRSK_TIMING_NETLIST_MANAGER& manager = *api->get_netlist_manager();
    const BLIX attribute = BLIX::use(BLIX::use_namespace("BCM"), "pta_mode");
    const BLIX value = BLIX::use(BLIX::use_namespace("BCM"), "pta_on");
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist = manager.generate_netlist("la_lab");
    ASSERT_NE(netlist, nullptr);
    // Kept to show later that renewal reuses the object instead of putting a new one in the
    // pointer.
    const VIRSK_TIMING_NETLIST* const address = netlist.get();
    const VIRSK_PORT_ID port = netlist->get_all_arcs().front().m_dst;
    // Taken before anything is changed; the last renewal must lead back to exactly this text.
    const std::string fresh_la_lab = pta_netlist_state(*netlist, attribute, port);

    // Everything a block's evaluation can leave behind.
    VIRSK_TIMING_ARC switched = netlist->get_all_arcs().front();
    // Gives the copied arc a mode condition on the test attribute, so the added arc differs from
    // those the type brings along.
    switched.m_modes = {{{attribute, 0, value}}};
    KEVO_DETAILED_TIMING_NODE source;
    source.m_name = "pta_src";
    switched.m_corners[0].m_detailed.set_src(source);
    netlist->add_arc(switched);
    netlist->set_top_level_instance_name("pta_block");
    netlist->set_attribute(attribute, value, 0);
    netlist->set_bitvec_attribute(attribute, 5, 0);
    netlist->set_instance_setting(0, attribute, value);
    netlist->add_setting_arc(0, attribute, value, switched);
    netlist->conclude_settings();
    netlist->set_port_used(port, 257);
    netlist->unregister_port(port);
    netlist->unregister_map(port, port);
    netlist->add_debug_info({"pta", "debug"});
    netlist->register_lazy_config_callback(std::make_shared<PTA_LAZY>());
    netlist->keep_alive(std::make_shared<int>(1));
    VIRSK_CORNER_RECORD record;
    record.m_has_spread = true;
    netlist->set_corner_record(1, record);
    netlist->set_miradonte_family(true);
    netlist->set_register_pipelining_mode(true);
    const VIRSK_PORT_CONDITIONS::VALUES values = {1e-12f, 1e-12f, 1e-12f, 1e-12f};
    VIRSK_PORT_CONDITIONS& conditions = netlist->get_port_conditions();
    conditions.set_output_load(port, 0, values);
    conditions.set_input_slew(port, 0, values);
    conditions.set_output_slew(port, 0, values);
    conditions.set_input_capacitance(port, 0, values);
    conditions.set_output_pi_load(port, 0, {1e-15f, 1.0f, 1e-15f}, {1e-15f, 1.0f, 1e-15f});
    // If the changes did not show in the text, the comparisons below would pass without proving
    // anything.
    ASSERT_NE(pta_netlist_state(*netlist, attribute, port), fresh_la_lab);

    // The order matters: the netlist first becomes another type and then la_lab again, so
    // left-overs of both steps would be found.
    for (const char* type : {"io48tilelvds_0", "la_lab"}) {
        // A version given explicitly must reach the renewed netlist; the state text contains it,
        // so the fresh netlist is generated with the same one.
        const auto version = static_cast<VIRSK_TIMING_DB_VERSION_ENUM>(3);
        ASSERT_TRUE(manager.renew_netlist(netlist, type, version)) << type;
        EXPECT_EQ(netlist.get(), address) << "the same netlist, renewed";
        const std::unique_ptr<VIRSK_TIMING_NETLIST> fresh = manager.generate_netlist(type, version);
        EXPECT_EQ(pta_netlist_state(*netlist, attribute, port), pta_netlist_state(*fresh, attribute, port)) << type;
    }
    ASSERT_TRUE(manager.renew_netlist(netlist, "la_lab"));
    EXPECT_EQ(pta_netlist_state(*netlist, attribute, port), fresh_la_lab) << "the database's own version";
    // An unknown type is reported by the result, without an internal error, and the netlist keeps
    // its former type.
    EXPECT_FALSE(manager.renew_netlist(netlist, "pta_no_such_type"));
    EXPECT_EQ(netlist->get_name(), manager.generate_netlist("la_lab")->get_name()) << "left as it was";
}
