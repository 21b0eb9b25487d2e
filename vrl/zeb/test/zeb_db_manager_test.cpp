/*
 * Exercises the database manager that keeps a simulation cache manager per process corner: how
 * corners are named and keyed, how their users are counted, and how bodies are saved and found
 * again. The fixture gives each test a temporary project folder and a current part; the tests then
 * mostly work through one process-wide database manager, made on request and deleted before the
 * next test. The usual path is to read or create a corner, fill its body, unload it so that it is
 * written, and ask again. Captured debug lines tell whether the body came from the project
 * archive, a device baseline or nowhere. A derived fixture repeats this with a project open, where
 * a model in the partition's database holds the manager and no archive file is written.
 */
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_fstr/fstr_module.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "comp_tov/tov_root.h"
#include "db_wif/wif_database.h"
#include "db_wif/wif_manager.h"
#include "db_wob/wob_manager.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "db_yem/yem_segment.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_virtual_pin.h"
#include "vrl/zeb/zeb_wif_yem_model.h"
#include "vlg_dev/dev_pad.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The corner most tests ask for; its fields give the name suffix 900mv_tt_85c_slow. Its address
// matters too: a body has to hold a process model other than this object.
const ZEB_KORVEL_PROCESS_MODEL SLOW_MODEL(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);

} // namespace

// A project folder of its own, the Korvel part KVS10 (traits 38, not 34:
// an alternate manager for device 435) current, and no database manager
// left behind.
class ZebDbManagerTest : public ZebTest {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and it
        // holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "zeb_db_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        gen_set_project_dir(m_folder.string());
        zeb_make_current("KVS10");
    }
    void TearDown() override
    {
        // A test that stops half way can leave managers loaded, and deleting the database manager
        // would then raise the mismatched create/destroy error. The flag lets them go quietly; it
        // is cleared again at once so that the next test sees such errors.
        err_set_abnormal_exit(true);
        zeb_delete_db_manager();
        err_set_abnormal_exit(false);
        // Module 60 suppresses writing. A test that ended before restoring 0 would otherwise leave
        // the following tests without their archives.
        fstr_set_module_enum(0);
        if (!m_baseline.empty()) std::filesystem::remove(m_baseline);
        // The description folder is process-wide and may point into m_folder, so it is put back
        // before that folder is removed.
        if (!m_description_dir.empty()) DEV_PART_MANAGER::set_description_dir(m_description_dir);
        gen_set_project_dir("");
        std::filesystem::remove_all(m_folder);
        ZebTest::TearDown();
    }
    // Path of the project archive for a type name. YEM_ARCHIVE takes the generated name without
    // the extension, while checks on the file itself need it added.
    static std::string archive_file(const std::string& name)
    {
        return gen_generate_yem_filename("rev", name) + "." + YEM_HSPICE_SEG_BASE::extension();
    }
    // Asks for the database manager on every call instead of keeping a pointer, because tests
    // delete it half way and expect a new one. Being static, it can also be called from the
    // lambdas without captures that are passed to zeb_internal_error_of.
    static ZEB_DB_MANAGER_BODY* db() { return static_cast<ZEB_DB_MANAGER_BODY*>(zeb_get_db_manager("rev", false)); }
    // A baseline of the slow corner next to the family's device database (a
    // private copy of the device folder, so the test never writes into the
    // shipped data), with the baseline switch on.
    void write_baseline()
    {
        // Remembered before the switch to the copy; a non-empty value is what tells TearDown to
        // restore it.
        m_description_dir = DEV_PART_MANAGER::get_description_dir();
        std::filesystem::copy(m_description_dir, m_folder / "devices", std::filesystem::copy_options::recursive);
        DEV_PART_MANAGER::set_description_dir((m_folder / "devices").string());
        cfg_set_on("zeb_use_baseline_cache");
        const ZEB_KORVEL_MANAGER_BODY baseline(&SLOW_MODEL, false, DEV_DEVICE_INVALID);
        // A throwaway database manager, built directly to ask where the baseline belongs. The
        // process-wide one is not created by this, so the test can still make it afterwards with
        // the baseline in place.
        ZEB_DB_MANAGER_BODY probe("rev", false, ZEB_FACTORY::get_device(), nullptr, false);
        const YEM_ARCHIVE archive(probe.get_baseline_archive(&SLOW_MODEL));
        // Derived from the same archive and extension as the write below, so the existence and
        // time checks and the removal in TearDown meet the file really written.
        m_baseline = YEM_BASE_SEGMENT::filename(archive, "", YEM_HSPICE_SEG_BASE::extension());
        std::filesystem::create_directories(std::filesystem::path(m_baseline).parent_path());
        ASSERT_TRUE(yem_write_ptr(archive, "", YEM_HSPICE_SEG_BASE::extension(),
                                  const_cast<ZEB_KORVEL_MANAGER_BODY*>(&baseline), -1, CLW_COMPRESSION_NONE));
    }

    std::filesystem::path m_folder;
    // Both strings stay empty unless write_baseline() ran, and TearDown uses that to decide what
    // it has to undo.
    std::string m_baseline;
    std::string m_description_dir;
};

namespace {

// The type name of SLOW_MODEL on a part with trait 38 but not 34, in the flow without IBIS. The
// same string names the archive file and, with a project open, the database model.
const char* const SLOW_NAME = "korvel_io_sim_cache.900mv_tt_85c_slow";

} // namespace

// The traits choose the prefix and the flow the middle part of the name. Trait 34 gives "reva"
// even with 38 present, neither trait gives "revb", and 38 alone adds nothing; the IBIS flow turns
// "io_sim" into "ibis_sim". The corner suffix is the same in all four cases.
TEST_F(ZebDbManagerTest, ArchiveNamesFollowTheDeviceTraits)
{
    struct CASE {
        std::vector<int> traits;
        bool ibis;
        const char* name;
    } cases[] = {{{38}, false, "korvel_io_sim_cache.900mv_tt_85c_slow"},
                 {{34, 38}, false, "korvel_reva_io_sim_cache.900mv_tt_85c_slow"},
                 {{}, false, "korvel_revb_io_sim_cache.900mv_tt_85c_slow"},
                 {{38}, true, "korvel_ibis_sim_cache.900mv_tt_85c_slow"}};
    int number = 9300;
    for (const CASE& c : cases) {
        // Raised before use, so the cases run as 9301 to 9304, each with a part and device number
        // of its own and no traits left over from the case before.
        ++number;
        zeb_make_current(zeb_register_part("PN" + std::to_string(number), number, "KORVEL", number, c.traits));
        // Built directly for the case's device; with no process-wide manager involved, the current
        // part can change between cases without deleting anything.
        const ZEB_DB_MANAGER_BODY manager("rev", c.ibis, static_cast<DEV_DEVICE_ENUM>(number), nullptr, false);
        EXPECT_EQ(manager.get_type_name(&SLOW_MODEL), c.name);
    }
}

TEST_F(ZebDbManagerTest, LifeCycleOfACorner)
{
    ZEB_MANAGER* first = db()->read_or_create_manager(&SLOW_MODEL);
    // The revision matches whatever its letter case, and asking for the IBIS flow does not change
    // a database manager that already exists: the same body comes back, still of the other flow,
    // with its count raised to 2.
    ZEB_MANAGER* second = zeb_get_db_manager("REV", true)->read_or_create_manager(&SLOW_MODEL);
    ASSERT_EQ(first, second);
    auto* body = static_cast<ZEB_MANAGER_BODY*>(first);
    EXPECT_EQ(body->get_reference_count(), 2);
    EXPECT_NE(zeb_get_thread_local_data(), nullptr);
    // The body holds a process model object of its own, so it does not hang on the one the caller
    // passed in.
    EXPECT_NE(body->get_process_model(), &SLOW_MODEL);
    EXPECT_FALSE(body->is_ibis_flow());
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_db_manager("other", false); }),
              "ZEB_DB_MANAGER revision does not match project revision");

    const std::string file = archive_file(SLOW_NAME);
    // Two requests need two unloads. The first already writes the archive, although one user
    // remains and the manager stays in the store with a count of 1.
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(db()->get_manager(&SLOW_MODEL), first);
    EXPECT_EQ(body->get_reference_count(), 1);
    // Removed so that the next check can only be met by a new write: the last unload saves again
    // and does not rely on the earlier file.
    std::filesystem::remove(file);
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(std::filesystem::exists(file));

    MSG_CAPTURE capture;
    // One unload more than there were requests. The database manager went with its last corner, so
    // this is only logged, and the thread data made along with the first manager is gone too.
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("Attempting to unload ZEB manager, but ZEB manager DB has already been deleted"));
    EXPECT_FALSE(zeb_thread_var_exists());

    // The next run reads it back.
    ZEB_MANAGER* read = db()->read_or_create_manager(&SLOW_MODEL);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully read " + std::string(SLOW_NAME) +
                                  " from project db directory"));
    // The count is about users in this process, not part of what is restored: a body read from
    // disk starts at 0 and this request makes it 1.
    EXPECT_EQ(static_cast<ZEB_MANAGER_BODY*>(read)->get_reference_count(), 1);

    // Managers left when the database manager goes: freed, then an error.
    EXPECT_EQ(zeb_internal_error_of([] { zeb_delete_db_manager(); }),
              "Mismatched create/destroy calls to the ZEB database manager");
    // The same capture already holds this text from the extra unload above, so without clearing it
    // the check below would pass on the old line.
    capture.debug_lines.clear();
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("already been deleted"));
}

// Both stores key a corner by process, voltage, temperature, corner and
// pitch; the micro-tnode process is no part of the key.
TEST_F(ZebDbManagerTest, StoresKeyCornersByTheProcessModelKey)
{
    // Differs from SLOW_MODEL in the micro-tnode process alone, so both stores have to treat the
    // two as one corner.
    ZEB_KORVEL_PROCESS_MODEL other_micro(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    other_micro.set_micro_tnodes_process(ZEB_PROCESS_FF);
    ZEB_KORVEL_PROCESS_MODEL other_pitch(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    // Picks whichever of the two pitches SLOW_MODEL does not have, so the keys differ whatever the
    // default pitch is.
    other_pitch.set_pitch(SLOW_MODEL.get_pitch() == ZEB_PITCH_45UM ? ZEB_PITCH_99UM : ZEB_PITCH_45UM);

    ZEB_MANAGER* slow = db()->read_or_create_manager(&SLOW_MODEL);
    EXPECT_EQ(db()->get_manager(&other_micro), slow);
    // Counts as a second request for the slow corner, yet the store still holds one manager.
    EXPECT_EQ(db()->read_or_create_manager(&other_micro), slow);
    EXPECT_EQ(db()->get_num_zeb_managers(), 1);
    EXPECT_EQ(db()->get_manager(&other_pitch), nullptr);
    ZEB_MANAGER* pitched = db()->read_or_create_manager(&other_pitch);
    EXPECT_NE(pitched, slow);
    EXPECT_EQ(db()->get_num_zeb_managers(), 2);

    // The second store, that of times, follows the same key. A 100 set through SLOW_MODEL is read
    // through other_micro, and a 300 set through other_micro is read through SLOW_MODEL. The other
    // pitch keeps its 200 throughout, even when the slow corner is set back to 0.
    db()->set_last_modified_time(&SLOW_MODEL, 100);
    db()->set_last_modified_time(&other_pitch, 200);
    EXPECT_EQ(db()->get_last_modified_time(&other_micro), 100);
    db()->set_last_modified_time(&other_micro, 300);
    EXPECT_EQ(db()->get_last_modified_time(&SLOW_MODEL), 300);
    EXPECT_EQ(db()->get_last_modified_time(&other_pitch), 200);
    db()->set_last_modified_time(&other_micro, 0);
    EXPECT_EQ(db()->get_last_modified_time(&SLOW_MODEL), 0);
    EXPECT_EQ(db()->get_last_modified_time(&other_pitch), 200);

    // The slow corner was requested twice and the other pitch once; this drops them all without a
    // matching unload for each.
    zeb_unload_all_managers_and_delete_db_manager();
}

TEST_F(ZebDbManagerTest, Family45WithoutTrait34ChainsDevice435)
{
    ASSERT_NE(zeb_register_variant("KVX435F39C1.json"), DEV_PART_INVALID);
    // A part with no traits uses the "revb" names for itself and gets a second database manager,
    // for device 435, chained behind its own.
    zeb_make_current(zeb_register_part("PNB", 9350, "KORVEL", 9350, {}));
    ZEB_DB_MANAGER_BODY* top = db();
    ASSERT_NE(top->get_multi_manager(), nullptr);
    EXPECT_EQ(top->get_multi_manager()->get_manager_device(), 435);
    EXPECT_EQ(top->get_db_manager(static_cast<DEV_DEVICE_ENUM>(435)), top->get_multi_manager());
    // A request to the top manager also makes the corner in the chained one, which was not asked
    // directly.
    top->read_or_create_manager(&SLOW_MODEL);
    EXPECT_EQ(top->get_multi_manager()->get_num_zeb_managers(), 1);
    // Unloading writes both managers, each under its own name: "revb" for the part and the plain
    // Korvel name for device 435. They share a folder, so the differing names keep one from
    // overwriting the other.
    zeb_unload_all_managers_and_delete_db_manager();
    EXPECT_TRUE(std::filesystem::exists(archive_file("korvel_revb_io_sim_cache.900mv_tt_85c_slow")));
    EXPECT_TRUE(std::filesystem::exists(archive_file("korvel_io_sim_cache.900mv_tt_85c_slow")));

    // The database manager was deleted just above, so db() builds a new one for this part, and
    // that one has no alternate.
    zeb_make_current(zeb_register_variant("KVR10F39I1.json"));
    EXPECT_EQ(db()->get_multi_manager(), nullptr);
}

namespace {

// A pin of a chosen I/O cell, on a pad of its own.
class ROUTED_PIN : public PAK_VIRTUAL_PIN {
public:
    explicit ROUTED_PIN(PAK_ORACLE* oracle) : PAK_VIRTUAL_PIN(oracle) {}
    ~ROUTED_PIN() override = default;
    std::string get_ic_io_cell_name() const override { return cell; }
    const DEV_PAD* get_pad() const override { return &pad; }
    std::string cell;
    // Held by value, so the pointer from get_pad() is good for as long as the pin is, and a test
    // can set flags on it without registering a pad anywhere.
    DEV_PAD pad{1};
};

} // namespace

TEST_F(ZebDbManagerTest, PinsOfTheSecondDeviceAreServedByTheAlternate)
{
    ASSERT_NE(zeb_register_variant("KVX435F39C1.json"), DEV_PART_INVALID);
    zeb_make_current(zeb_register_part("PNB", 9350, "KORVEL", 9350, {}));
    ZEB_DB_MANAGER_BODY* top = db();
    ZEB_MANAGER* own = top->read_or_create_manager(&SLOW_MODEL);
    // Not requested here: it exists because the top manager's request was passed down the chain.
    ZEB_MANAGER* second = top->get_multi_manager()->get_manager(&SLOW_MODEL);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(own, second);
    PAK_ORACLE oracle;
    // Expected routing by cell name and pad flag. "IO_CONFIG" goes to the second device while
    // "io_config" does not, so letter case counts. "io48tile" goes there only if its pad has
    // boolean datum 158 set.
    struct CASE {
        const char* cell;
        bool pad_158;
        bool to_second;
    } cases[] = {{"IO_CONFIG", false, true}, {"io_config", false, false}, {"io48tile", true, true},
                 {"io48tile", false, false}};
    for (const CASE& c : cases) {
        // A new pin for each case, so a flag set on one pad does not carry over into the next
        // case.
        ROUTED_PIN pin(&oracle);
        pin.cell = c.cell;
        if (c.pad_158) pin.pad.set_bool_data(158, true);
        EXPECT_EQ(top->get_manager(&SLOW_MODEL, static_cast<const PAK_PIN*>(&pin)), c.to_second ? second : own)
            << c.cell << " " << c.pad_158;
    }
    // The casts choose between the pin and the atom overload, which a bare nullptr could not. With
    // nothing to route by, both answer with the part's own manager.
    EXPECT_EQ(top->get_manager(&SLOW_MODEL, static_cast<const PAK_PIN*>(nullptr)), own);
    EXPECT_EQ(top->get_manager(&SLOW_MODEL, static_cast<const KRB_ATOM_NODE*>(nullptr)), own);
    zeb_unload_all_managers_and_delete_db_manager();
}

TEST_F(ZebDbManagerTest, ManagersRoundTripCompressedAndPlain)
{
    // The pitch is part of a corner's key: the corner is asked for with it.
    ZEB_KORVEL_PROCESS_MODEL pitched(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    pitched.set_pitch(ZEB_PITCH_45UM);
    // The flag is handed to the write: false stores the archive compressed, true stores it plain.
    // Both forms have to read back alike.
    for (bool unloading : {false, true}) {
        auto* body = static_cast<ZEB_MANAGER_BODY*>(db()->read_or_create_manager(&pitched));
        // The second value has all 32 bits set, so a narrower or signed copy on the way through
        // the archive would show.
        body->get_reverted_pins() = {{"pin_a", 7}, {"pin_b", 0xffffffffu}};
        auto* cache = dynamic_cast<ZEB_WAVSIM_SIMULATION_CACHE*>(body->get_simulation_cache());
        ASSERT_NE(cache, nullptr);
        ZEB_SIMULATION_RESULTS_BODY results;
        results.set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN, 1.25e-9);
        // add_integer_data accumulates where set_double_data assigns: adding 2 and then 3 under
        // one key has to read back as 5.
        results.add_integer_data(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN, 2);
        results.add_integer_data(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN, 3);
        results.set_success(true);
        results.set_error_code(ZEB_ERROR_CODE_OK);
        const WERBO_SERIALIZED_WAVSIM_NETLIST netlist_a(" r1 pin gnd 50"), netlist_b(" c1 pin gnd 1p");
        // A manager kept loaded keeps its entries from the first round.
        if (cache->get_number_of_cached_results() == 0) {
            // The cache is given a heap copy, which leaves the local results unchanged for the
            // comparison after reading. The second entry has no data at all, to show that unset
            // values come back as unset and not as zero.
            EXPECT_TRUE(cache->add_aiot_results(netlist_a, new ZEB_SIMULATION_RESULTS_BODY(results)));
            EXPECT_TRUE(cache->add_aiot_results(netlist_b, new ZEB_SIMULATION_RESULTS_BODY()));
        }
        db()->yem_write_zeb_manager(&pitched, unloading);
        // Reads the archive directly, past the store. The result is a second body beside the
        // loaded one, with a count of 0, and the test has to destroy it itself.
        const ZEB_MANAGER_BODY* read = db()->yem_read_zeb_manager(&pitched);
        ASSERT_NE(read, nullptr);
        EXPECT_NE(dynamic_cast<const ZEB_KORVEL_MANAGER_BODY*>(read), nullptr);
        EXPECT_EQ(read->get_reverted_pins(), body->get_reverted_pins());
        EXPECT_EQ(read->get_family(), body->get_family());
        EXPECT_EQ(read->get_device(), body->get_device());
        EXPECT_TRUE(*read->get_process_model() == *body->get_process_model());
        EXPECT_EQ(read->get_process_model()->get_pitch(), ZEB_PITCH_45UM);
        EXPECT_EQ(read->get_reference_count(), 0);
        const auto* read_cache = dynamic_cast<const ZEB_WAVSIM_SIMULATION_CACHE*>(read->get_simulation_cache());
        ASSERT_NE(read_cache, nullptr);
        // The cache has to point to the body it was read into, not to the one that was written.
        EXPECT_EQ(read_cache->get_manager_body(), read);
        EXPECT_EQ(read_cache->get_number_of_cached_results(), 2u);
        // The lookup takes the hash together with the netlist and gives null when the netlist was
        // not stored, as the " other" check below expects.
        auto find = [&](const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist) -> const ZEB_SIMULATION_RESULTS_DATA* {
            const ZEB_CACHED_RESULTS_ENTRY* entry = read_cache->get_results_hash().find(netlist.get_hash(), netlist);
            return entry != nullptr ? entry->second : nullptr;
        };
        const ZEB_SIMULATION_RESULTS_DATA* found = find(netlist_a);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(zeb_dump_of(*found), zeb_dump_of(results));
        EXPECT_TRUE(found->get_simulation_success());
        EXPECT_EQ(found->get_error_code(), ZEB_ERROR_CODE_OK);
        EXPECT_EQ(found->get_integer_data(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN), 5);
        found = find(netlist_b);
        ASSERT_NE(found, nullptr);
        EXPECT_FALSE(found->has_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN));
        EXPECT_EQ(find(WERBO_SERIALIZED_WAVSIM_NETLIST(" other")), nullptr);
        ZEB_FACTORY::destroy(read);
        // Ends the round with no database manager left. The next round makes a new one, which can
        // find this round's archive and its two entries, hence the test for an empty cache above.
        zeb_unload_all_managers_and_delete_db_manager();
    }
}

namespace {

// The keys of the two cache entries, shared by fill_body and the lookups in the tests so that both
// sides use the same text and hash.
const WERBO_SERIALIZED_WAVSIM_NETLIST NETLIST_A(" r1 pin gnd 50"), NETLIST_B(" c1 pin gnd 1p");

// A set of two traces with different time axes: three points rising and two falling. The scale
// separates sets by content: with 2.0 the rising values are 0, 1.4 and 3.0, with 1.0 they are 0,
// 0.7 and 1.5.
ZEB_WAVEFORM_SET_PTR waveform_set(const std::string& name, float scale)
{
    auto set = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    set->add_waveform_to_set({0.0f, 0.5e-9f, 1e-9f}, {0.0f, 0.7f * scale, 1.5f * scale}, name + "_up");
    set->add_waveform_to_set({0.0f, 1e-9f}, {1.5f * scale, 0.0f}, name + "_down");
    return set;
}

// What the round trip stores besides the model: reverted pins and two cache
// entries of the body's flow; in the IBIS flow both entries hold one
// pull-up set.
void fill_body(ZEB_MANAGER_BODY& body, bool ibis)
{
    // The function is run on the body to be written and again on the one it is compared with, so
    // the contents must be the same on each call.
    body.get_reverted_pins() = {{"pin_a", 7}, {"pin_b", 0xffffffffu}};
    ZEB_SIMULATION_CACHE* cache = body.get_simulation_cache();
    ASSERT_NE(cache, nullptr);
    if (!ibis) {
        auto* first = new ZEB_SIMULATION_RESULTS_BODY();
        first->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN, 1.25e-9);
        // The sum is not exactly 0.3 in binary. The later comparison is exact, so a value rounded
        // on its way to disk and back would be noticed.
        first->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, 0.1 + 0.2);
        first->set_integer_data(ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN, -5);
        // An entry with a status but no data: failure and its error code have to survive by
        // themselves.
        auto* second = new ZEB_SIMULATION_RESULTS_BODY();
        second->set_success(false);
        second->set_error_code(ZEB_ERROR_CODE_TIMESTEP_TOO_SMALL);
        ASSERT_TRUE(cache->add_aiot_results(NETLIST_A, first));
        ASSERT_TRUE(cache->add_aiot_results(NETLIST_B, second));
        return;
    }
    // One pointer goes into both results below. If the archive stored a copy for each, the
    // contents would still match, so the sharing is tested separately after reading.
    const ZEB_WAVEFORM_SET_PTR shared = waveform_set("shared", 1.0f);
    auto* first = new ZEB_SIMULATION_RESULTS_WAVEFORM();
    first->set_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP, shared);
    first->set_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLDOWN, waveform_set("own", 2.0f));
    // A null set placed under a key, the case in which presence of the key and presence of a set
    // have to be kept apart.
    first->set_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PWR_GND, ZEB_WAVEFORM_SET_PTR());
    auto* second = new ZEB_SIMULATION_RESULTS_WAVEFORM();
    second->set_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP, shared);
    second->set_success(false);
    second->set_error_code(ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE);
    ASSERT_TRUE(cache->add_ibis_results(NETLIST_A, first));
    ASSERT_TRUE(cache->add_ibis_results(NETLIST_B, second));
}

void expect_same_set(const WERBO_WAVSIM_WAVEFORM_SET* read, const WERBO_WAVSIM_WAVEFORM_SET* expected)
{
    // Two null sets count as equal. If just one is null the check fails and returns here, before
    // either is dereferenced.
    ASSERT_EQ(read == nullptr, expected == nullptr);
    if (read == nullptr) return;
    EXPECT_EQ(read->is_dc_sweep(), expected->is_dc_sweep());
    ASSERT_EQ(read->get_number_of_traced_waveforms(), expected->get_number_of_traced_waveforms());
    for (int id = 0; id < expected->get_number_of_traced_waveforms(); ++id) {
        EXPECT_EQ(read->get_name_by_trace_id(id), expected->get_name_by_trace_id(id));
        // Traces are matched by id, so their order counts as well as their names. Values are
        // compared directly, but the times sit behind a pointer and have to be compared through
        // it, since a set read from disk has its own copy.
        EXPECT_EQ(read->trace(id).values, expected->trace(id).values);
        ASSERT_TRUE(read->trace(id).times && expected->trace(id).times);
        EXPECT_EQ(*read->trace(id).times, *expected->trace(id).times);
    }
}

// Every datum of every key the enumerations name, the waveform sets by
// content, the status; a results object read from an archive is never
// marked as handed out by a cache.
void expect_same_results(const ZEB_SIMULATION_RESULTS_DATA& read, const ZEB_SIMULATION_RESULTS_DATA& expected)
{
    // Compares the dynamic types, so a waveform result that came back as a plain one is caught
    // even if its data happened to match.
    EXPECT_EQ(typeid(read), typeid(expected));
    for (int k = 0; k < ZEB_DOUBLE_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(k);
        // Presence is checked before the value: a missing datum and one holding the getter's
        // default would otherwise look the same.
        ASSERT_EQ(read.has_double_data(key), expected.has_double_data(key)) << k;
        EXPECT_EQ(read.get_double_data(key), expected.get_double_data(key)) << k;
    }
    for (int k = 0; k < ZEB_INTEGER_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(k);
        ASSERT_EQ(read.has_integer_data(key), expected.has_integer_data(key)) << k;
        EXPECT_EQ(read.get_integer_data(key), expected.get_integer_data(key)) << k;
    }
    for (int k = 0; k < ZEB_WAVEFORM_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_WAVEFORM_DATA_ENUM>(k);
        ASSERT_EQ(read.has_waveform_data(key), expected.has_waveform_data(key)) << k;
        expect_same_set(read.get_waveform_data(key), expected.get_waveform_data(key));
    }
    EXPECT_EQ(read.get_simulation_success(), expected.get_simulation_success());
    EXPECT_EQ(read.get_error_code(), expected.get_error_code());
    EXPECT_FALSE(read.is_cached());
}

// Compares a body read from disk with one filled by hand. Addresses and reference counts are left
// out, as they legitimately differ.
void expect_same_body(const ZEB_MANAGER_BODY& read, const ZEB_MANAGER_BODY& expected)
{
    EXPECT_EQ(typeid(read), typeid(expected));
    ASSERT_NE(read.get_process_model(), nullptr);
    EXPECT_TRUE(*read.get_process_model() == *expected.get_process_model());
    EXPECT_EQ(read.get_process_model()->get_pitch(), expected.get_process_model()->get_pitch());
    EXPECT_EQ(read.get_family(), expected.get_family());
    EXPECT_EQ(read.get_device(), expected.get_device());
    EXPECT_EQ(read.get_reverted_pins(), expected.get_reverted_pins());
    EXPECT_EQ(read.is_ibis_flow(), expected.is_ibis_flow());
    const ZEB_SIMULATION_CACHE* cache = read.get_simulation_cache();
    ASSERT_NE(cache, nullptr);
    const ZEB_SIMULATION_CACHE* expected_cache = expected.get_simulation_cache();
    // Both caches are dereferenced because typeid on the pointers would compare only their
    // declared type, which is the same in either flow.
    EXPECT_EQ(typeid(*cache), typeid(*expected_cache));
    EXPECT_EQ(cache->get_manager_body(), &read);
    // Equal counts, together with the walk below finding each expected entry, also rule out
    // entries that should not be there.
    EXPECT_EQ(cache->get_number_of_cached_results(), expected.get_simulation_cache()->get_number_of_cached_results());
    expected.get_simulation_cache()->get_results_hash().for_each(
        [&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
            const ZEB_CACHED_RESULTS_ENTRY* found = cache->get_results_hash().find(hash, entry.first);
            // Inside the lambda a failed assertion leaves only this callback, so the walk goes on
            // and the remaining entries are still checked.
            ASSERT_NE(found, nullptr) << entry.first.get_netlist_string();
            expect_same_results(*found->second, *entry.second);
        });
}

} // namespace

// A body of each flow written compressed (LZMA, as outside an unload) and
// plain (as on unloading), the database manager gone, and the archive read
// by a new one: equal member by member, and a waveform set that two results
// shared comes back as one set that they share.
TEST_F(ZebDbManagerTest, AFreshDatabaseManagerReadsTheBodyBack)
{
    // With the baseline off, a body holding these entries can only have come from the project
    // archive.
    cfg_set_off("zeb_use_baseline_cache");
    for (bool ibis : {false, true}) {
        for (bool compressed : {true, false}) {
            SCOPED_TRACE(std::string(ibis ? "IBIS" : "transient") + (compressed ? ", compressed" : ", plain"));
            ZEB_DB_MANAGER_BODY* first = static_cast<ZEB_DB_MANAGER_BODY*>(zeb_get_db_manager("rev", ibis));
            auto* body = static_cast<ZEB_MANAGER_BODY*>(first->read_or_create_manager(&SLOW_MODEL));
            fill_body(*body, ibis);
            // Device and type name are taken now, because the body and its database manager are
            // gone by the time they are needed.
            const DEV_DEVICE_ENUM device = body->get_device();
            const std::string name = first->get_type_name(&SLOW_MODEL);
            const std::string file = archive_file(name);
            if (compressed) {
                first->yem_write_zeb_manager(&SLOW_MODEL, false);
                // Dropped without another write.
                for (ZEB_DB_MANAGER_BODY* at = first; at != nullptr; at = at->get_multi_manager())
                    at->delete_manager_from_memory(&SLOW_MODEL);
                zeb_delete_db_manager();
            } else {
                // The body's single user leaves, which writes it plain and takes the database
                // manager along.
                zeb_unload_manager(&SLOW_MODEL);
            }
            {
                std::ifstream in(file, std::ios::binary);
                std::string header(12, '\0');
                ASSERT_TRUE(in.read(header.data(), 12));
                // Byte 8 of the header tells how the archive is stored. Checking it proves that
                // the two rounds really took different paths, which the contents read back could
                // not show.
                EXPECT_EQ(header[8], compressed ? CLW_COMPRESSION_LZMA : CLW_COMPRESSION_NONE);
            }

            MSG_CAPTURE capture;
            auto* read = static_cast<ZEB_MANAGER_BODY*>(
                zeb_get_db_manager("rev", ibis)->read_or_create_manager(&SLOW_MODEL));
            ASSERT_NE(read, nullptr);
            EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully read " + name + " from project db directory"));
            EXPECT_EQ(read->get_reference_count(), 1);
            // Built outside the database manager from the saved device, so the comparison does not
            // depend on anything left from the first body.
            ZEB_KORVEL_MANAGER_BODY expected(&SLOW_MODEL, ibis, device);
            fill_body(expected, ibis);
            expect_same_body(*read, expected);

            if (ibis) {
                const ZEB_RESULTS_HASH& entries = read->get_simulation_cache()->get_results_hash();
                const ZEB_CACHED_RESULTS_ENTRY* a = entries.find(NETLIST_A.get_hash(), NETLIST_A);
                const ZEB_CACHED_RESULTS_ENTRY* b = entries.find(NETLIST_B.get_hash(), NETLIST_B);
                ASSERT_TRUE(a != nullptr && b != nullptr);
                const ZEB_WAVEFORM_SET_PTR shared = a->second->get_shared_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP);
                ASSERT_NE(shared, nullptr);
                EXPECT_EQ(b->second->get_shared_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLUP), shared);
                EXPECT_EQ(shared.use_count(), 3); // the two results and this test
                // Here the count is 2: the one result that holds the set and the temporary pointer
                // returned by the getter. The set is not shared by the second result.
                EXPECT_EQ(a->second->get_shared_waveform_data(ZEB_WAVEFORM_DATA_IBIS_PULLDOWN).use_count(), 2);
            }
            zeb_unload_all_managers_and_delete_db_manager();
            // The compressed and plain rounds of a flow use the same file name; if left, the file
            // would give the next round a body that is already filled.
            std::filesystem::remove(file);
        }
    }
}

TEST_F(ZebDbManagerTest, ArchiveFilesAndBaseline)
{
    MSG_CAPTURE capture;
    const std::string name = SLOW_NAME;
    cfg_set_off("zeb_use_baseline_cache");
    // Without a file the read gives null. The "allocated" line is logged even so, so it is no sign
    // of success; the "Successfully" line is.
    EXPECT_EQ(db()->yem_read_zeb_manager(&SLOW_MODEL), nullptr);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Could not read " + name + " from disk"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER_BODY::yem_read_zeb_manager() allocated"));
    EXPECT_FALSE(capture.has_debug("Successfully"));
    // The direct read put no corner in the store, so this raises no mismatch error. It has to go
    // before the baseline is set up, so that the next request starts from a new database manager.
    zeb_delete_db_manager();

    write_baseline();
    EXPECT_NE(m_baseline.find("vlg_" + name), std::string::npos);
    // Kept to prove later that unloading a body which came from the baseline did not touch the
    // baseline file.
    const auto baseline_time = std::filesystem::last_write_time(m_baseline);
    capture.debug_lines.clear();
    ASSERT_NE(db()->read_or_create_manager(&SLOW_MODEL), nullptr);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully read " + name + " from device database"));
    EXPECT_EQ(static_cast<ZEB_MANAGER_BODY*>(db()->get_manager(&SLOW_MODEL))->get_reference_count(), 1);

    // Module 60 writes nothing; otherwise the project archive is written,
    // never the baseline.
    fstr_set_module_enum(60);
    db()->yem_write_zeb_manager(&SLOW_MODEL, false);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Not writing " + name + " to disk"));
    EXPECT_FALSE(std::filesystem::exists(archive_file(name)));
    // Writing is allowed again, so the unload below saves to the project although the body was
    // read from the device database.
    fstr_set_module_enum(0);
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully wrote " + name + " to disk"));
    EXPECT_TRUE(std::filesystem::exists(archive_file(name)));
    EXPECT_EQ(std::filesystem::last_write_time(m_baseline), baseline_time);

    // "Deleted" only for a file that was there.
    capture.debug_lines.clear();
    ZEB_DB_MANAGER_BODY* manager = db();
    // The time stamp is above 0 for an existing file and 0 for a missing one. No corner is loaded
    // in this manager: files are found from the model alone.
    EXPECT_GT(manager->get_zeb_manager_file_time_stamp(&SLOW_MODEL), 0);
    EXPECT_TRUE(manager->yem_delete_zeb_manager(&SLOW_MODEL));
    EXPECT_TRUE(capture.has_debug("Deleted " + archive_file(name)));
    capture.debug_lines.clear();
    // True here means that no archive is left, not that one was removed: the second call succeeds
    // with nothing to delete.
    EXPECT_TRUE(manager->yem_delete_zeb_manager(&SLOW_MODEL));
    EXPECT_FALSE(capture.has_debug("Deleted"));
    EXPECT_EQ(manager->get_zeb_manager_file_time_stamp(&SLOW_MODEL), 0);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: time_stamp did not find file"));
}

TEST_F(ZebDbManagerTest, DamagedArchivesGiveANewManager)
{
    cfg_set_off("zeb_use_baseline_cache");
    db()->read_or_create_manager(&SLOW_MODEL);
    zeb_unload_manager(&SLOW_MODEL);
    const std::string file = archive_file(SLOW_NAME);
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the cuts below in range: the longest prefix is 8 bytes and the longest tail removed is
    // 3.
    ASSERT_GT(good.size(), 16u);
    // Each case damages the intact bytes in one place: the last 3 bytes cut off, the first byte
    // replaced, one bit (0x40) flipped in the last byte, or bytes 4 to 7 overwritten. The length 4
    // given to std::string is needed because the literal contains zero bytes and would otherwise
    // end after the first one.
    struct CASE {
        const char* what;
        std::string bytes;
    } cases[] = {{"truncated", good.substr(0, good.size() - 3)},
                 {"bad magic", "X" + good.substr(1)},
                 {"bad checksum", good.substr(0, good.size() - 1) + static_cast<char>(good.back() ^ 0x40)},
                 // Written before the current stream layout: never misread.
                 {"older format", good.substr(0, 4) + std::string("\x01\0\0\0", 4) + good.substr(8)}};
    for (const CASE& c : cases) {
        {
            // The inner block closes the stream, so the damaged bytes are on disk before the
            // manager reads them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        MSG_CAPTURE capture;
        ASSERT_NE(db()->read_or_create_manager(&SLOW_MODEL), nullptr) << c.what;
        EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Creating new manager body!")) << c.what;
        // The user hears which file it was.
        ASSERT_EQ(capture.messages.size(), 1u) << c.what;
        EXPECT_EQ(capture.messages[0].id, 329020) << c.what;
        EXPECT_NE(capture.messages[0].text.find(file), std::string::npos) << capture.messages[0].text;
        // Unloading saves a good archive over the damaged one, and the next case overwrites it
        // again from the bytes kept in memory.
        zeb_unload_all_managers_and_delete_db_manager();
    }
    // No archive at all is no warning: the first run of a corner.
    std::filesystem::remove(file);
    MSG_CAPTURE capture;
    ASSERT_NE(db()->read_or_create_manager(&SLOW_MODEL), nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ZebDbManagerTest, AnArchiveOfAnotherFamilyIsDeletedAndReplaced)
{
    cfg_set_off("zeb_use_baseline_cache");
    zeb_make_current("MDS20");
    // Made while a part of the other family is current; KVS10 is put back before a database
    // manager is requested, so the lookup below runs for the Korvel part.
    auto* foreign = new ZEB_MIRADONTE_MANAGER_BODY(&SLOW_MODEL, false, DEV_DEVICE_INVALID);
    zeb_make_current("KVS10");
    const std::string file = archive_file(SLOW_NAME);
    const YEM_ARCHIVE archive(gen_generate_yem_filename("rev", SLOW_NAME));
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // Stored under the Korvel corner's own name, so the file is found and read without error and
    // has to be refused for its contents.
    ASSERT_TRUE(yem_write_ptr(archive, "", YEM_HSPICE_SEG_BASE::extension(), foreign, -1, CLW_COMPRESSION_NONE));
    // The body was never handed to a database manager, so the test frees it.
    ZEB_FACTORY::destroy(foreign);

    MSG_CAPTURE capture;
    ZEB_MANAGER* manager = db()->read_or_create_manager(&SLOW_MODEL);
    EXPECT_NE(dynamic_cast<ZEB_KORVEL_MANAGER_BODY*>(manager), nullptr);
    EXPECT_TRUE(capture.has_debug("ZEB_MANAGER_BODY::is_valid: Manager is invalid because family_enum's are different"));
    EXPECT_TRUE(capture.has_debug("Deleted " + file));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Creating new manager body!"));
    // The foreign file goes as soon as it is refused. The replacement exists in memory only until
    // it is unloaded.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(db()->get_num_zeb_managers(), 1);
}

// The same with a project open: the current design's top partition keeps
// its database under the test's folder.
class ZebDbManagerProjectTest : public ZebDbManagerTest {
protected:
    void SetUp() override
    {
        // Comes first because the design's database folder is placed inside the m_folder made
        // there.
        ZebDbManagerTest::SetUp();
        WOB_MANAGER::get_wob_manager()->open_project("proj", "rev");
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("rev", nullptr);
        design->set_database_dir((m_folder / "db").string());
        m_top = design->create_partition("top", nullptr, nullptr);
    }
    void TearDown() override
    {
        // Runs first so that the managers go while the project and its database are still open.
        // database() reaches through the partition, so the model is removed before the root is
        // reset.
        ZebDbManagerTest::TearDown();
        // Models left open by a test that failed half way.
        database()->remove_model(SLOW_NAME);
        TOV_ROOT::get()->reset();
        WOB_MANAGER::get_wob_manager()->close_project();
    }
    WIF_DATABASE* database() const { return m_top->get_database_item("")->get_database(); }
    // Null when there is no open model of that name, and also when the model is of another type.
    ZEB_MANAGER_MODEL* model() const { return dynamic_cast<ZEB_MANAGER_MODEL*>(database()->find_model(SLOW_NAME)); }
    std::string model_file() const
    {
        // Worked out from the names alone, so it also gives the path when the file does not exist
        // or its model is closed.
        return TOV_ROOT::get()->get_wif_manager()->get_model_file(database()->get_model_path(SLOW_NAME),
                                                                  ZEB_MANAGER_MODEL_HANDLER::handled_type());
    }

    // Created through the design in SetUp and not deleted by the fixture.
    TOV_PARTITION* m_top = nullptr;
};

TEST_F(ZebDbManagerProjectTest, ManagersLiveInTheProjectDatabase)
{
    cfg_set_off("zeb_use_baseline_cache");
    MSG_CAPTURE capture;
    auto* body = static_cast<ZEB_MANAGER_BODY*>(db()->read_or_create_manager(&SLOW_MODEL));
    ASSERT_TRUE(db()->is_project_database_mode());
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Reading WIF file"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Creating new manager body!"));
    // A new body has its (empty) model at once, under the name's lock.
    ASSERT_NE(model(), nullptr);
    // For a newly created body the model exists but holds no manager yet; after a read from disk
    // the model and the store refer to the same one, as checked below.
    EXPECT_EQ(model()->get_manager(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(model_file()).parent_path() /
                                        (std::string(SLOW_NAME) + ".lock")));
    // A recognizable value to look for after the reload. The unload below deletes this body, so
    // the pointer is not to be used after it.
    body->get_reverted_pins() = {{"pin_a", 3}};

    // Unloading saves the model and closes it, which deletes the manager;
    // the file stays for the next run.
    capture.debug_lines.clear();
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("TOV_MODE - wif_write_zeb_manager(" + std::string(SLOW_NAME) + ")"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully wrote " + std::string(SLOW_NAME) + " to disk"));
    EXPECT_TRUE(std::filesystem::exists(model_file()));
    // With a project open the model file takes the place of the archive, so no archive may appear.
    EXPECT_FALSE(std::filesystem::exists(archive_file(SLOW_NAME)));
    EXPECT_EQ(model(), nullptr);

    capture.debug_lines.clear();
    auto* read = static_cast<ZEB_MANAGER_BODY*>(db()->read_or_create_manager(&SLOW_MODEL));
    EXPECT_TRUE(capture.has_debug("Setting zeb_manager from loaded manager_model"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully read " + std::string(SLOW_NAME) +
                                  " from project db directory"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER_BODY::wif_read_zeb_manager() allocated"));
    EXPECT_EQ(read->get_reverted_pins(), (ZEB_REVERTED_PIN_MAP{{"pin_a", 3}}));
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(model()->get_manager(), read);
    EXPECT_EQ(read->get_reference_count(), 1);

    // Module 60 writes nothing; nor does a read-only model.
    fstr_set_module_enum(60);
    capture.debug_lines.clear();
    db()->wif_write_zeb_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Not writing " + std::string(SLOW_NAME) + " to disk"));
    fstr_set_module_enum(0);
    model()->get_header().set_read_only(true);
    // Removed first so that a write despite the read-only flag would show as the file coming back.
    std::filesystem::remove(model_file());
    db()->wif_write_zeb_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("Skip writing read-only ZEB_MANAGER_MODEL"));
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Could not write " + std::string(SLOW_NAME) + " to disk"));
    EXPECT_FALSE(std::filesystem::exists(model_file()));
    capture.debug_lines.clear();
    // In this mode deleting from disk is only logged; the database, not the database manager, is
    // in charge of clearing the file.
    db()->delete_zeb_manager_from_disk(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("nothing to delete - TOV handles snapshot clearing"));

    // A corner whose model is gone can't be written (the store keeps the
    // manager the model gave up).
    model()->release_manager();
    ASSERT_TRUE(database()->remove_model(SLOW_NAME));
    EXPECT_EQ(zeb_internal_error_of([] { db()->wif_write_zeb_manager(&SLOW_MODEL); }), "zeb_manager_model != nullptr");
    EXPECT_EQ(zeb_internal_error_of([] { db()->wif_remove_zeb_manager(&SLOW_MODEL); }),
              "zeb_manager_wif_model != nullptr");
}

TEST_F(ZebDbManagerProjectTest, ADamagedModelFileIsAWarningAndAFreshManager)
{
    // The model of an earlier run, saved and then damaged.
    cfg_set_off("zeb_use_baseline_cache");
    ASSERT_NE(db()->read_or_create_manager(&SLOW_MODEL), nullptr);
    // Saves the model and closes it, so that the next request has to go to the file.
    zeb_unload_manager(&SLOW_MODEL);
    ASSERT_TRUE(std::filesystem::exists(model_file()));
    {
        // Opening for output empties the file first, so nothing of the saved model remains behind
        // the short text.
        std::ofstream out(model_file(), std::ios::binary);
        out << "VYEM and nothing more";
    }
    MSG_CAPTURE capture;
    ZEB_MANAGER* fresh = db()->read_or_create_manager(&SLOW_MODEL);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    // The same message number as for a damaged archive, here naming the model file.
    EXPECT_EQ(capture.messages[0].id, 329020);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    EXPECT_NE(capture.messages[0].text.find(model_file()), std::string::npos) << capture.messages[0].text;
    // The manager starts empty and, once saved, the file reads again.
    const auto* body = dynamic_cast<const ZEB_MANAGER_BODY*>(fresh);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->get_reverted_pins().empty());
    EXPECT_EQ(db()->get_num_zeb_managers(), 1);
    // Saving writes over the damaged file. The messages are cleared after it so that an empty list
    // speaks for the second read alone.
    zeb_unload_manager(&SLOW_MODEL);
    capture.messages.clear();
    ASSERT_NE(db()->read_or_create_manager(&SLOW_MODEL), nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(ZebDbManagerProjectTest, ABaselineManagerJoinsTheProjectModel)
{
    // Turns the baseline switch on and puts the file in place before the first request, which is
    // when the source is chosen.
    write_baseline();
    MSG_CAPTURE capture;
    ZEB_MANAGER* manager = db()->read_or_create_manager(&SLOW_MODEL);
    EXPECT_TRUE(capture.has_debug("ZEB_DB_MANAGER: Successfully read " + std::string(SLOW_NAME) + " from device database"));
    ASSERT_NE(model(), nullptr);
    // Unlike a newly created body, one from the baseline is put into the model at once, so the
    // unload below saves it as the project's own file.
    EXPECT_EQ(model()->get_manager(), manager);
    zeb_unload_manager(&SLOW_MODEL);
    EXPECT_TRUE(std::filesystem::exists(model_file()));
}
