// Block work objects of a cell-annotation pass: how the atoms of a pass are
// grouped by the block instance that implements them, and what running one
// group does. A KVS10 compile whose configuration-bit device names its logic
// blocks after their delay-calculation netlist types ("la_lab"), with two
// chips; atoms sit in blocks through their configuration locations.
#include "kfm_msg/msg_sink.h"
#include "dax_test_fixture.h"
#include "vrl/dax/test/dax_block_work_support.h"
#include "vrl/dax/test/dax_test_passes.h"
#include "vrl/dax/dax_annotation_passes.h"

#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_bcm_annotation_profiler.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_miradonte_atom_calculator.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/test/dax_cell_only_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <random>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// What the test annotator saw: per call the netlist's name, the group's
// atom ids and the dump decision.
struct BW_CALL {
    // Also the id by which a failure message and a profiler record name the block, so tests build
    // their expected texts from it.
    std::string netlist;
    // Kept in the order in which the group handed them over, which lets tests compare order as
    // well as membership.
    std::vector<int> atoms;
    bool dump = false;
    bool miradonte = false;
    // Top-level instances with settings on the group's chip.
    std::size_t configured_blocks = 0;
    std::string instance_type;
};

// Shared by the annotators and the builder of one pass. The mutex guards `calls`, because the
// driver test may run groups on several threads; `checked` is appended without it and so relies on
// groups run one after another, as run_all does.
struct BW_RECORD {
    std::mutex mutex;
    std::vector<BW_CALL> calls;
    std::vector<int> checked; // atoms the builder's arc check saw
    // The result each annotator call returns. Setting it to false before running makes the block's
    // annotation fail without any real delay calculation.
    bool answer = true;
};

// Stands in for the cell annotator of a block type through the factory that BW_PASS installs. It
// computes no delays: it notes what the work object passed in and returns the answer the test
// chose.
class BW_ANNOTATOR : public DAX_CELL_ONLY_ANNOTATOR {
public:
    BW_ANNOTATOR(const DAX_PHYSICAL_TIMING_API* api, const std::string& type, bool debug, BW_RECORD* record)
        : DAX_CELL_ONLY_ANNOTATOR(api, type, debug), m_record(record)
    {
    }
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT&, const std::vector<KRB_ATOM_NODE*>& atoms, const WAPL_CHIP& chip,
                              const WAPL_INSTANCE& instance, const J4H4_PORT_MAP_DB*, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& by_id, bool block_dump) const override
    {
        BW_CALL call;
        call.configured_blocks = chip.get_top_level_instance_ids().size();
        call.instance_type = instance.get_type().cname();
        call.netlist = netlist->get_name();
        for (const KRB_ATOM_NODE* atom : atoms) call.atoms.push_back(atom->get_id());
        // The map and the list must describe the same group, so a repeated id or an atom missing
        // from the map shows up as a difference in size.
        EXPECT_EQ(by_id.size(), atoms.size());
        call.dump = block_dump;
        call.miradonte = netlist->is_miradonte_family();
        // The call is filled in before the lock is taken, so threads wait for each other only
        // while appending.
        std::lock_guard<std::mutex> lock(m_record->mutex);
        m_record->calls.push_back(call);
        return m_record->answer;
    }

private:
    BW_RECORD* m_record;
};

// The builder's arc check of an atom without terminals ends in the family
// hook, which records the atom.
class BW_BUILDER : public DAX_ROZ_BUILDER {
public:
    BW_BUILDER(const ARGS& args, BW_RECORD* record) : DAX_ROZ_BUILDER(args), m_record(record) {}
    void update_family_timing_for_atom(KRB_ATOM_NODE* atom) override { m_record->checked.push_back(atom->get_id()); }

private:
    BW_RECORD* m_record;
};

// The I/O buffer calculators of a pass, by corner.
struct BW_CALCULATIONS {
    // Each line is the corner, the action and, for buffers, the atom's path: "0 in in" is the
    // input buffer named "in" at corner 0, and "1 model" is the process model at corner 1.
    std::vector<std::string> lines;
};

// Each corner has its own calculator, but they write to one log, so the order of the work across
// corners can be compared as a single list.
class BW_CALCULATOR : public DAX_BCM_ATOM_CALCULATOR {
public:
    BW_CALCULATOR(std::size_t corner, BW_CALCULATIONS* log) : m_corner(corner), m_log(log) {}
    void ensure_process_model() override { m_log->lines.push_back(std::to_string(m_corner) + " model"); }
    void compute_ibuf_aiot_delays(KRB_ATOM_NODE* atom) override
    {
        m_log->lines.push_back(std::to_string(m_corner) + " in " + atom->get_string_hpath());
    }
    void compute_obuf_aiot_delays(KRB_ATOM_NODE* atom) override
    {
        m_log->lines.push_back(std::to_string(m_corner) + " out " + atom->get_string_hpath());
    }

private:
    std::size_t m_corner;
    BW_CALCULATIONS* m_log;
};

// The director's split flow: fixed groups; a split gives a chip with the
// configured block at the given instance of chip 0's device.
class BW_UNPLACED : public DAX_UNPLACED_ATOM_GROUPS {
public:
    // The cleanup count is kept by the caller, because the API lets go of this object when the
    // pass ends and the test reads the count afterwards.
    BW_UNPLACED(std::vector<std::vector<int>> groups, const WAPL_DEVICE* device, int instance, int* cleanups)
        : m_groups(std::move(groups)), m_device(device), m_instance(instance), m_cleanups(cleanups)
    {
    }
    std::vector<std::vector<int>> setup(KRB_CHIP_DB_ENTRY*) override { return m_groups; }
    // The group index is ignored, so each group gets a new chip with the same block configured.
    // The caller owns the chip.
    std::unique_ptr<WAPL_CHIP> split(int) override
    {
        auto chip = WAPL_CHIP::create_sparse_chip(m_device, 0);
        const WAPL_INSTANCE block = chip->get_instance(m_instance);
        // The sparse chip starts without the block's settings; this gives the one chosen instance
        // its settings, and a group whose type was left open at build can then take it from that
        // block.
        block.propagate_procedural_attributes();
        return chip;
    }
    void cleanup(KRB_CHIP_DB_ENTRY*) override { ++*m_cleanups; }

private:
    std::vector<std::vector<int>> m_groups;
    const WAPL_DEVICE* m_device;
    int m_instance;
    int* m_cleanups;
};

// Sets up a compile that a block work pass can run on: fixture, two chips, configuration
// locations, builder and sink. Much of this is process-wide, so the constructor installs it and
// the destructor takes it down again. A test adds atoms, calls build and then, if it needs
// results, run_all.
class BW_PASS {
public:
    BW_PASS() : f("KVS10"), roz(45)
    {
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        // Reads the die of the current device, so this has to come after the fixture, which as a
        // member is constructed before this body runs.
        device = dax_block_work_device();
        WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("block work");
        // Both chips are made from one device, so an instance has the same id and name on each.
        // Only the chip tells two such blocks apart, and grouping has to take it into account.
        chips[0] = manager->create_chip(device.get());
        chips[1] = manager->create_chip(device.get());
        WAPL_BUNDLE_SINGLETON::create_instance(
            std::make_unique<WAPL_BUNDLE>(chips[0], f.chip->get_atom_netlist(), &ports));
        // Destroyed before it is created again, so that locations an earlier test filed under the
        // same atom ids cannot place this pass's atoms. The new table has room for 65536 ids.
        J4H4_CFG_DB_MANAGER::destroy();
        J4H4_CFG_DB_MANAGER::create()->set_atom_netlist_size(1u << 16);
        for (const int id : device->get_top_level_instance_ids()) {
            const std::string type = chips[0]->get_instance(id).get_type().cname();
            // Instances are filed in device order, and the `index` given to atom() counts within
            // this list, not over the whole device.
            blocks[type].push_back(id);
        }
        // The factory captures this pass to reach its record, so it must be taken out again before
        // the pass goes away; the destructor does that.
        DAX_PHYSICAL_TIMING_API::set_block_annotator_factory_for_test(
            [this](const DAX_PHYSICAL_TIMING_API* api, const std::string& type, bool debug) {
                return new BW_ANNOTATOR(api, type, debug, &record);
            });
        args.m_netlist = &roz;
        args.m_facade = f.cmp;
        args.m_atom_netlist = f.chip->get_atom_netlist();
        // The order fixes the corner numbers used throughout: corner 0 is the slow model and
        // corner 1 the fast one.
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        builder = std::make_unique<BW_BUILDER>(args, &record);
        sink.m_builder = builder.get();
        sink.m_mutex = thr_mutex_create();
    }
    ~BW_PASS()
    {
        // Work objects that were built but not run go first, because they hold pointers to the API
        // and the sink. The sink's mutex is destroyed after them, the API and the builder.
        for (DAX_PARALLEL_WORK_OBJECT* w : work) delete w;
        api.reset();
        builder.reset();
        thr_mutex_destroy(sink.m_mutex);
        DAX_PHYSICAL_TIMING_API::set_block_annotator_factory_for_test({});
        // A test may have installed factories that capture its own locals, so the ones found at
        // construction are put back.
        dax_set_bcm_atom_calculator_factory(previous_calculators);
        dax_set_unplaced_atom_groups_factory(previous_split_flow);
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
        J4H4_CFG_DB_MANAGER::destroy();
        // Configuration values outlive the pass. A switch that a test turns on must be named here,
        // or the test has to clear it itself, as the test of the I/O buffers does with its
        // missing-instance switch.
        for (const char* key : {"dax_configure_unplaced_atoms", "enable_bcm_aiot", "DAX_DUMP_DEBUG_FOR_ATOM",
                                "DAX_ENABLE_BCM_IP_la_lab", "DAX_DEBUG_BCM_IP_la_lab", "dax_verify_cache_unateness",
                                "dax_bcm_annotation_profiler", "dax_select_vlg_version", "DAX_USE_PROTO_MODEL_hssi_tile",
                                "dax_reverse_bcm_annotation_order", "dax_enable_lazy_bcm_loading"})
            cfg_set_value(key, "");
        // Rereads the emptied values; without this the next test would begin with the switches of
        // this one.
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        lof_reset_current();
    }
    BW_PASS(const BW_PASS&) = delete;
    BW_PASS& operator=(const BW_PASS&) = delete;

    void set(const std::string& key, const std::string& value)
    {
        // Value first, then reload: the API works from switches it has already read, so the new
        // value counts only after the reload.
        cfg_set_value(key, value);
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    // Replaces the current API, if there is one. Call it before build() to choose how cached
    // delays are used; otherwise build() makes an API with caching disabled.
    DAX_PHYSICAL_TIMING_API& make(DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage =
                                      DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED)
    {
        api = std::make_unique<DAX_PHYSICAL_TIMING_API>(args.m_timing_models, f.cmp, f.chip, nullptr, usage);
        return *api;
    }
    // A new atom of the compile in block `index` of `type` on chip `layer`
    // (no block for index -1).
    KRB_ATOM_NODE* atom(const std::string& name, const std::string& type = "la_lab", int index = 0, int layer = 0,
                        int atom_type = KRB_ATOM_KORVEL_LCELL_COMB_ENUM)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(atom_type, false);
        made->set_instance_name(name);
        // The node joins the netlist before its id is used as the key of its location below.
        f.chip->get_atom_netlist()->add_node(made, true);
        // With index -1 no location is recorded and the atom has neither a block nor a placement.
        // An unknown type or an index past the type's blocks throws from at().
        if (index >= 0) {
            WAPL_COORDINATE at = device->get_coordinate(blocks.at(type).at(static_cast<std::size_t>(index)));
            // The layer selects the chip: the same block with layer 1 is the block's counterpart
            // on the second chip.
            at.layer = layer;
            J4H4_CFG_DB_MANAGER::get()->set_location(static_cast<std::uint32_t>(made->get_id()), at);
        }
        // Each new atom joins the pass. A test that needs one outside it, such as a mere driver or
        // load, removes it again with pop_back right after making it.
        pass.push_back(made);
        return made;
    }
    void build(bool neighbours = false)
    {
        // An API that exists already is kept, so what it holds, such as a lab cache, carries over
        // from one build to the next.
        if (!api) make();
        api->begin_annotate_timing(*builder, sink, pass, work, neighbours);
    }
    // Throws when there is no such group, or when the work object is of another kind, so a wrong
    // assumption ends the test instead of reading a bad pointer.
    DAX_BCM_WORK_OBJECT& group(std::size_t i) { return dynamic_cast<DAX_BCM_WORK_OBJECT&>(*work.at(i)); }
    // The group holding the atom.
    const DAX_BCM_WORK_OBJECT* group_of(const KRB_ATOM_NODE* atom) const
    {
        for (DAX_PARALLEL_WORK_OBJECT* w : work) {
            const auto& g = dynamic_cast<const DAX_BCM_WORK_OBJECT&>(*w);
            // Compares atoms by address and stops at the first group that holds the atom. The null
            // answer below is how tests see that an atom was left out of grouping.
            if (std::find(g.m_atoms.begin(), g.m_atoms.end(), atom) != g.m_atoms.end()) return &g;
        }
        return nullptr;
    }
    void run_all()
    {
        // Runs the groups one by one on the calling thread in list order and frees each after its
        // run. The list is then emptied, so the destructor finds nothing left to free.
        for (DAX_PARALLEL_WORK_OBJECT* w : work) {
            w->run();
            delete w;
        }
        work.clear();
    }

    // Read while the members are initialised, before a test can install its own factories, so the
    // destructor can restore what was there.
    DAX_BCM_ATOM_CALCULATOR_FACTORY previous_calculators = dax_get_bcm_atom_calculator_factory();
    DAX_UNPLACED_ATOM_GROUPS_FACTORY previous_split_flow = dax_get_unplaced_atom_groups_factory();
    // Declared ahead of the device, builder and API. Members are destroyed in reverse order, so
    // the compile these refer to outlives them.
    DAX_FIXTURE f;
    std::unique_ptr<WAPL_DEVICE> device;
    WAPL_CHIP* chips[2] = {nullptr, nullptr};
    J4H4_PORT_MAP_DB ports;
    std::map<std::string, std::vector<int>> blocks; // top-level instances by type
    ROZ_NETLIST roz;
    DAX_ROZ_BUILDER::ARGS args;
    BW_RECORD record;
    std::unique_ptr<BW_BUILDER> builder;
    DAX_ROZ_BUILDER_CONTEXT sink;
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> api;
    std::vector<KRB_ATOM_NODE*> pass;
    std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
};

std::vector<int> bw_ids(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    std::vector<int> ids;
    for (const KRB_ATOM_NODE* atom : atoms) ids.push_back(atom->get_id());
    return ids;
}

} // namespace

TEST(DaxBlockWork, AtomsOfOneInstanceShareAWorkObjectPerChip)
{
    // The pass lists a, b, c, d and pad. The groups are {a, c}, {b} and {d}, and the reverse
    // switch turns the first one into {c, a} without changing who belongs to it.
    for (const bool reversed : {false, true}) {
        BW_PASS p;
        if (reversed) p.set("dax_reverse_bcm_annotation_order", "on");
        KRB_ATOM_NODE* a = p.atom("a", "la_lab", 0);
        KRB_ATOM_NODE* b = p.atom("b", "la_lab", 1);
        KRB_ATOM_NODE* c = p.atom("c", "la_lab", 0);
        KRB_ATOM_NODE* d = p.atom("d", "la_lab", 0, 1); // the same instance name on chip 1
        KRB_ATOM_NODE* pad = p.atom("pad", "la_lab", 0, 0, KRB_ATOM_KORVEL_IO_PAD_ENUM);
        p.build();
        ASSERT_EQ(p.work.size(), 3u);
        const DAX_BCM_WORK_OBJECT* ac = p.group_of(a);
        ASSERT_NE(ac, nullptr);
        EXPECT_EQ(bw_ids(ac->m_atoms), reversed ? (std::vector<int>{c->get_id(), a->get_id()})
                                                : (std::vector<int>{a->get_id(), c->get_id()}));
        EXPECT_NE(p.group_of(b), ac);
        EXPECT_NE(p.group_of(d), ac);
        EXPECT_NE(p.group_of(d), p.group_of(b));
        EXPECT_EQ(p.group_of(pad), nullptr) << "I/O pads get no group";
        EXPECT_EQ(ac->m_netlist_type, "la_lab");
        EXPECT_EQ(ac->m_version, 8);
        EXPECT_EQ(ac->m_api, p.api.get());
        EXPECT_EQ(ac->m_sink, &p.sink);
        EXPECT_EQ(ac->m_port_map_db, &p.ports);
        EXPECT_EQ(ac->get_name(), p.chips[0]->get_instance(p.blocks["la_lab"][0]).get_name().cname());
        EXPECT_EQ(ac->get_bucket(), 0);
        EXPECT_EQ(p.api->get_netlist_manager()->get_num_timing_corner_loads("la_lab"), 1) << "loaded at build";
        // Starts with a key already in it, so an empty result proves that get_inputs clears the
        // list instead of only adding to it.
        DAX_PARALLEL_WORK_OBJECT::KEYS keys{42};
        ac->get_inputs(keys);
        EXPECT_TRUE(keys.empty()) << "atoms without terminals list none, and nothing stale";
    }
}

// Many blocks on both chips, their atoms in a shuffled order: every atom
// lands in the group of its block and chip, each group holds its atoms in
// the pass's order, and the work list follows the groups' first atoms, on
// one thread as on all. The atoms fill several runs grouped apart, of
// unequal lengths.
// With "dax_configure_unplaced_atoms", the other chip's atoms go to the
// director, whose one group (some of them) follows the placed groups.
TEST(DaxBlockWork, TheWorkListFollowsTheGroupsFirstAtomsOnOneThreadOrAll)
{
    for (const bool unplaced : {false, true}) {
        std::vector<std::vector<std::vector<int>>> runs;
        for (const std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
            // Limits TBB for this iteration only, and is declared before the pass so that the
            // whole pass runs under it.
            const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, threads);
            BW_PASS p;
            const std::size_t labs = p.blocks.at("la_lab").size();
            // A fixed seed gives both thread counts the same atoms in the same blocks, which is
            // what makes the two runs comparable at the end. Block and chip are drawn in separate
            // statements, so the order of the draws is fixed too.
            std::mt19937 random(5);
            std::map<std::pair<int, int>, std::vector<int>> expected; // (chip, block) -> atom ids in pass order
            std::vector<std::pair<int, int>> first_seen;
            std::vector<int> director; // the director's group: every tenth atom of chip 1
            int other_chip = 0;
            for (int i = 0; i < 2003; ++i) {
                const int block = static_cast<int>(random() % labs);
                const int chip = static_cast<int>(random() % 2);
                const KRB_ATOM_NODE* atom = p.atom("cell" + std::to_string(i), "la_lab", block, chip);
                if (unplaced && chip == 1) {
                    // Counts the atoms of chip 1 only: numbers 0, 10, 20 and so on go to the
                    // director's group. The others belong to no group at all and are not expected
                    // anywhere.
                    if (other_chip++ % 10 == 0) director.push_back(atom->get_id());
                    continue;
                }
                std::vector<int>& ids = expected[{chip, block}];
                // A block enters the list when its first atom does, so first_seen[g] is the key of
                // the g-th expected work object.
                if (ids.empty()) first_seen.emplace_back(chip, block);
                ids.push_back(atom->get_id());
            }
            int cleanups = 0;
            if (unplaced) {
                p.set("dax_configure_unplaced_atoms", "on");
                dax_set_unplaced_atom_groups_factory([&](J4H4_DIRECTOR&) {
                    return std::make_unique<BW_UNPLACED>(std::vector<std::vector<int>>{director}, p.device.get(),
                                                         p.blocks["la_lab"][0], &cleanups);
                });
            }
            p.build();
            ASSERT_EQ(p.work.size(), expected.size() + (unplaced ? 1 : 0));
            std::vector<std::vector<int>> groups;
            for (std::size_t g = 0; g < p.work.size(); ++g) {
                groups.push_back(bw_ids(p.group(g).m_atoms));
                // Indexes below expected.size() are placed groups in order of first appearance;
                // the one index beyond them, present only with the switch on, is the director's
                // group.
                EXPECT_EQ(groups.back(), g < expected.size() ? expected.at(first_seen[g]) : director)
                    << "group " << g << " on " << threads << " threads";
            }
            // Ids are made relative to the first atom of the pass, since each pass may number its
            // atoms from elsewhere. With a first id of 100, atom 103 becomes 3 in both runs.
            for (std::vector<int>& ids : groups)
                for (int& id : ids) id -= p.pass.front()->get_id();
            runs.push_back(groups);
            // Ends the pass while `cleanups` is alive. It is declared after the pass, so it would
            // be gone by the time the pass is destroyed, and the director's groups write to it
            // through a pointer.
            if (unplaced) p.api->end_annotate_timing();
        }
        EXPECT_EQ(runs[0], runs[1]);
    }
}

TEST(DaxBlockWork, OneAtomNoAtomAndTheRenewedPassState)
{
    BW_PASS p;
    BW_CALCULATIONS log;
    dax_set_bcm_atom_calculator_factory([&log](const DAX_PHYSICAL_TIMING_API&, std::size_t corner, DAX_ROZ_BUILDER*) {
        return std::make_unique<BW_CALCULATOR>(corner, &log);
    });
    p.set("dax_enable_lazy_bcm_loading", "on");
    p.make();
    // The pass is still empty here: nothing is grouped, yet the per-pass state checked below must
    // be set up all the same.
    p.build();
    EXPECT_TRUE(p.work.empty());
    ASSERT_NE(p.api->get_corner(1).m_atom_calculator, nullptr) << "calculators renewed without atoms";
    EXPECT_NE(p.api->get_hslp_util(), nullptr);
    EXPECT_NE(J4H4_CFG_DB_MANAGER::get(), nullptr);
    const auto* before = p.api->get_corner(0).m_atom_calculator.get();
    p.atom("a", "la_lab", 2);
    p.build();
    ASSERT_EQ(p.work.size(), 1u);
    EXPECT_EQ(p.group(0).m_atoms.size(), 1u);
    EXPECT_NE(p.api->get_corner(0).m_atom_calculator.get(), before);
    // With the switch off, the first test of this file sees one load right after build; here the
    // corners have not been loaded by then.
    EXPECT_EQ(p.api->get_netlist_manager()->get_num_timing_corner_loads("la_lab"), 0) << "lazy loading";
}

TEST(DaxBlockWork, TheIoBuffersAreComputedAtBuildUnlessAdvancedIoTimingIsOn)
{
    for (const bool aiot : {false, true}) {
        BW_PASS p;
        BW_CALCULATIONS log;
        dax_set_bcm_atom_calculator_factory(
            [&log](const DAX_PHYSICAL_TIMING_API&, std::size_t corner, DAX_ROZ_BUILDER*) {
                return std::make_unique<BW_CALCULATOR>(corner, &log);
            });
        // With advanced I/O timing on, build only prepares the process model of each corner, and
        // no buffer delay is computed there.
        if (aiot) p.set("enable_bcm_aiot", "on");
        // Placed, but on no block of the chip.
        p.atom("out", "la_lab", -1, 0, KRB_ATOM_KORVEL_IO_OBUF_ENUM)->set_location(0, 0x7ffffff0u);
        p.atom("lut", "la_lab", 0);
        p.atom("in", "la_lab", -1, 0, KRB_ATOM_KORVEL_IO_IBUF_ENUM)->set_location(0, 0x7ffffff0u);
        // Without this switch an atom placed where the chip has no block is an internal error, as
        // the grouping error test shows. With it, build reports the atom and goes on.
        p.set("a2t_korvel_ignore_missing_wapl_instance", "on");
        p.build();
        p.set("a2t_korvel_ignore_missing_wapl_instance", "");
        // The work runs corner by corner, and within a corner in pass order, so "out" comes before
        // "in". The logic cell "lut" between them leaves no line.
        const std::vector<std::string> expected =
            aiot ? std::vector<std::string>{"0 model", "1 model"}
                 : std::vector<std::string>{"0 out out", "0 in in", "1 out out", "1 in in"};
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(p.f.count("Missing WAPL_INSTANCE for atom with hpath in"), 1u);
    }
}

TEST(DaxBlockWork, GroupingErrorsNameTheAtomAsText)
{
    BW_PASS p;
    // The name contains printf conversions. If it were ever used as a format string, they would be
    // expanded or would read arguments that are not there; the message must show them unchanged.
    p.atom("x%s%n", "la_lab", -1)->set_location(0, 0x7ffffff0u);
    EXPECT_EQ(internal_error_of([&] { p.build(); }), "Missing WAPL_INSTANCE for atom with hpath x%s%n");
    EXPECT_TRUE(p.work.empty());
    // Timing asked for before placement: an atom not placed yet has no
    // block to time it by and is left out.
    {
        BW_PASS unplaced;
        unplaced.atom("early", "la_lab", -1);
        EXPECT_EQ(internal_error_of([&] { unplaced.build(); }), "");
        EXPECT_TRUE(unplaced.work.empty());
    }

    BW_PASS q;
    q.set("dax_select_vlg_version", "on");
    q.set("DAX_USE_PROTO_MODEL_hssi_tile", "on");
    // Both atoms sit in the same block and would share one group, but they ask for different
    // netlist versions. The first atom fixes the group's version, and the second trips the
    // assertion.
    q.atom("test", "hssi_tile", 0, 0, 822); // the test model: another version
    q.atom("real", "hssi_tile", 0);
    EXPECT_EQ(internal_error_of([&] { q.build(); }), "worker_obj->m_version == version");
    EXPECT_TRUE(q.work.empty()) << "the groups made so far are freed";

    // A work object made by default has no instance, so asking for its name must fail with an
    // assertion instead of following a null pointer.
    DAX_BCM_WORK_OBJECT lonely;
    EXPECT_EQ(internal_error_of([&] { lonely.get_name(); }), "instance");
}

// Three atoms, three outcomes: the one on chip 0 is grouped by its block, `other` is taken up by
// the director's group, and `stray` on chip 1, which the director does not name, is in no group.
TEST(DaxBlockWork, AtomsOfOtherChipsGoToTheDirectorsUnplacedGroupsOnly)
{
    BW_PASS p;
    int cleanups = 0;
    p.set("dax_configure_unplaced_atoms", "on");
    KRB_ATOM_NODE* placed = p.atom("placed", "la_lab", 0);
    KRB_ATOM_NODE* other = p.atom("other", "la_lab", 1, 1);
    KRB_ATOM_NODE* stray = p.atom("stray", "la_lab", 2, 1);
    const int lab = p.blocks["la_lab"][1];
    dax_set_unplaced_atom_groups_factory([&](J4H4_DIRECTOR&) {
        // The group names an atom outside the pass, too.
        return std::make_unique<BW_UNPLACED>(std::vector<std::vector<int>>{{other->get_id(), 1 << 20}},
                                             p.device.get(), lab, &cleanups);
    });
    p.build();
    ASSERT_EQ(p.work.size(), 2u);
    EXPECT_EQ(p.group(0).m_atoms, std::vector<KRB_ATOM_NODE*>{placed});
    const DAX_BCM_WORK_OBJECT& unplaced = p.group(1);
    // The id 1 << 20, or 1048576, matches no atom of the pass and is dropped, leaving the group
    // with one atom.
    EXPECT_EQ(unplaced.m_atoms, std::vector<KRB_ATOM_NODE*>{other});
    // Type and version stay open at build, because the block that decides them exists only once
    // the director has split off the group's chip during the run.
    EXPECT_TRUE(unplaced.m_netlist_type.empty());
    EXPECT_EQ(unplaced.m_version, -1);
    EXPECT_EQ(p.group_of(stray), nullptr) << "neither a block group nor a director group";
    // The message is about the chip, not about the groups, so it appears for `stray` as well as
    // for `other`.
    EXPECT_EQ(p.f.count("will be configured by dax"), 2u);
    EXPECT_EQ(p.f.count("Building 1 parallel tasks for unplaced atom groups"), 1u);

    // The unplaced group takes its type from the split chip's block.
    p.run_all();
    ASSERT_EQ(p.record.calls.size(), 2u);
    EXPECT_NE(std::find_if(p.record.calls.begin(), p.record.calls.end(),
                           [&](const BW_CALL& c) { return c.atoms == std::vector<int>{other->get_id()}; }),
              p.record.calls.end());
    p.api->end_annotate_timing();
    EXPECT_EQ(cleanups, 1);
    // Ending the pass both calls cleanup and lets the groups go, so the next pass has to ask the
    // factory again.
    EXPECT_EQ(p.api->get_unplaced_atom_groups(), nullptr);
}

TEST(DaxBlockWork, TheDirectorsSplitFlowGroupsOtherChipsAtomsByBlockIntoOneBlockChips)
{
    BW_PASS p;
    p.set("dax_configure_unplaced_atoms", "on");
    // The director's log of runs is static and would still hold entries from other tests. It is
    // cleared before this test and again at its end.
    J4H4_DIRECTOR::clear_runs();
    KRB_ATOM_NODE* placed = p.atom("placed", "la_lab", 0);
    KRB_ATOM_NODE* first = p.atom("first", "la_lab", 1, 1);
    KRB_ATOM_NODE* apart = p.atom("apart", "hssi_tile", 0, 1);
    KRB_ATOM_NODE* second = p.atom("second", "la_lab", 1, 1);
    p.build();
    ASSERT_EQ(p.work.size(), 3u);
    EXPECT_EQ(p.group(0).m_atoms, std::vector<KRB_ATOM_NODE*>{placed});
    // `apart` stands between these two atoms in the pass, yet they form one group, which comes
    // first because its first atom does.
    EXPECT_EQ(p.group(1).m_atoms, (std::vector<KRB_ATOM_NODE*>{first, second})) << "one group per block";
    EXPECT_EQ(p.group(2).m_atoms, std::vector<KRB_ATOM_NODE*>{apart});
    EXPECT_EQ(p.f.count("Building 2 parallel tasks for unplaced atom groups"), 1u);

    p.run_all();
    ASSERT_EQ(p.record.calls.size(), 3u);
    // Keyed by the group's atoms, so the checks below do not depend on the order in which the
    // groups ran.
    std::map<std::vector<int>, BW_CALL> by_atoms;
    for (const BW_CALL& call : p.record.calls) by_atoms[call.atoms] = call;
    const BW_CALL& pair = by_atoms.at(bw_ids({first, second}));
    EXPECT_EQ(pair.configured_blocks, 1u) << "the split chip holds the group's block alone";
    EXPECT_EQ(pair.instance_type, "la_lab");
    EXPECT_EQ(by_atoms.at(bw_ids({apart})).instance_type, "hssi_tile");
    EXPECT_EQ(by_atoms.at(bw_ids({apart})).configured_blocks, 1u);
    EXPECT_EQ(by_atoms.at(bw_ids({placed})).instance_type, "la_lab");

    p.api->end_annotate_timing();
    ASSERT_EQ(J4H4_DIRECTOR::get_cleanups().size(), 1u);
    EXPECT_EQ(J4H4_DIRECTOR::get_cleanups().back(), p.f.chip);
    EXPECT_EQ(p.api->get_j4h4_director(), nullptr);
    J4H4_DIRECTOR::clear_runs();
}

TEST(DaxBlockWork, APassWithABuilderGetsTheFamilyCalculatorOfEveryCorner)
{
    BW_PASS p;
    p.build();
    // A set of addresses: if both corners shared one calculator it would hold a single entry, and
    // the size check would fail.
    std::set<const DAX_BCM_ATOM_CALCULATOR*> made;
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_NE(dynamic_cast<DAX_MIRADONTE_ATOM_CALCULATOR*>(p.api->get_atom_calculator(c)), nullptr) << c;
        made.insert(p.api->get_atom_calculator(c));
    }
    EXPECT_EQ(made.size(), 2u) << "one calculator per corner";
    // Calls the step beneath build() directly to pass no builder. The calculators made by the
    // earlier build must not survive it.
    p.api->build_bcm_work_objects(nullptr, &p.sink, p.pass, p.work, false);
    EXPECT_EQ(p.api->get_atom_calculator(0), nullptr) << "without a builder the delays have nowhere to go";
}

TEST(DaxBlockWork, TheLabCacheIsMadeOnceForTheFirstGroupThatMayUseIt)
{
    struct CASE {
        DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM usage;
        bool verify_unateness;
        bool made;
    };
    // Only the first case makes no cache: delays are neither cached nor verified. Checking
    // unateness needs the cache even where its use is disabled, as the second case shows.
    for (const CASE& c : {CASE{DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED, false, false},
                          CASE{DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED, true, true},
                          CASE{DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT, false, true},
                          CASE{DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_FORCED, false, true}}) {
        BW_PASS p;
        if (c.verify_unateness) p.set("dax_verify_cache_unateness", "on");
        p.make(c.usage);
        p.atom("a", "la_lab", 0);
        p.atom("b", "la_lab", 1);
        p.build();
        EXPECT_EQ(p.api->get_lab_timing_cache() != nullptr, c.made) << c.usage << c.verify_unateness;
        // The builder and the API must hold the same cache, or both none.
        EXPECT_EQ(p.builder->get_lab_timing_cache(), p.api->get_lab_timing_cache());
        if (!c.made) continue;
        // A cache of a pass not ended stays; the next pass makes none.
        const DAX_LAB_TIMING_CACHE* first = p.api->get_lab_timing_cache().get();
        p.build();
        EXPECT_EQ(p.api->get_lab_timing_cache().get(), first);
    }
}

TEST(DaxBlockWork, NeighboursOfAGroupOutsideThePassJoinIt)
{
    BW_PASS p;
    KRB_ATOM_NODE* a = p.atom("a", "la_lab", 0);
    p.pass.clear();
    KRB_ATOM_NODE* neighbour = p.atom("neighbour", "la_lab", 0);
    KRB_ATOM_NODE* elsewhere = p.atom("elsewhere", "la_lab", 1);
    KRB_ATOM_NODE* other_chip = p.atom("other_chip", "la_lab", 0, 1);
    // Atom() had put all four atoms into the pass, so it is set back to `a` alone. The others can
    // now enter a group only as neighbours.
    p.pass = {a};
    p.build(true);
    ASSERT_EQ(p.work.size(), 1u);
    // Only the atom sharing both block and chip joins, after the pass's own atom. One differs in
    // its block, and the other has the same block but sits on chip 1.
    EXPECT_EQ(p.group(0).m_atoms, (std::vector<KRB_ATOM_NODE*>{a, neighbour}));
    (void)elsewhere;
    (void)other_chip;
}

TEST(DaxBlockWork, AGroupOfKeptAtomsOrADisabledTypeOnlyChecksArcs)
{
    BW_PASS p;
    p.set("dax_bcm_annotation_profiler", "on");
    KRB_ATOM_NODE* kept = p.atom("kept", "la_lab", 0, 0, KRB_ATOM_LCELL_COMB_ENUM);
    // Makes sure the bit exists for this type of atom before it is set. With it set the atom
    // counts as kept, and its group runs neither the annotator nor the arc check.
    ASSERT_TRUE(kept->bit_is_legal(41));
    kept->set_bit(41);
    KRB_ATOM_NODE* plain = p.atom("plain", "la_lab", 1);
    p.make();
    p.build();
    ASSERT_EQ(p.work.size(), 2u);
    p.run_all();
    ASSERT_EQ(p.record.calls.size(), 1u) << "the kept group does nothing";
    EXPECT_EQ(p.record.calls[0].atoms, std::vector<int>{plain->get_id()});
    EXPECT_EQ(p.record.checked, std::vector<int>{plain->get_id()});
    // Two groups ran but only one record was finished, so the group of the kept atom left nothing
    // in the profiler.
    EXPECT_EQ(p.api->get_bcm_profiler().get_finished_records().size(), 1u);

    BW_PASS q;
    // Turning off the type removes the annotator call only: the group is still built, and both
    // atoms still have their arcs checked.
    q.set("DAX_ENABLE_BCM_IP_la_lab", "off");
    KRB_ATOM_NODE* x = q.atom("x", "la_lab", 0);
    KRB_ATOM_NODE* y = q.atom("y", "la_lab", 0);
    q.build();
    q.run_all();
    EXPECT_TRUE(q.record.calls.empty());
    EXPECT_EQ(q.record.checked, (std::vector<int>{x->get_id(), y->get_id()}));
}

// The group's atoms are checked in their order: a failing check ends the
// group's checks with its own error, the atoms before it are finished and
// those after it stay unchecked, whether the failure is the question (a
// virtual pin asked whether it may lack arcs, in a disabled type's group)
// or the answer (a driven adder without arcs).
TEST(DaxBlockWork, AFailedArcCheckEndsItsGroupsChecksWhereTheAtomsOrderMeetsIt)
{
    struct CASE {
        bool disabled;
        const char* error;
    };
    for (const CASE& c : {CASE{true, "!is_virtual_io(krb_node)"}, CASE{false, "FOUND ATOM WITH ZERO TIMING ARCS\n"}}) {
        BW_PASS p;
        if (c.disabled) p.set("DAX_ENABLE_BCM_IP_la_lab", "off");
        KRB_ATOM_NODE* before = p.atom("before", "la_lab", 0);
        KRB_ATOM_NODE* failing = p.atom("failing", "la_lab", 0, 0, c.disabled ? KRB_ATOM_LCELL_COMB_ENUM
                                                                             : KRB_ATOM_KORVEL_LCELL_COMB_ENUM);
        KRB_ATOM_NODE* after = p.atom("after", "la_lab", 0);
        // The two cases prepare the same middle atom differently: here it fails when asked whether
        // it may lack arcs, below it fails because it is driven and has none.
        if (c.disabled) {
            ASSERT_TRUE(failing->bit_is_legal(41));
            failing->set_bit(41);
        } else {
            // The source only drives the input of the failing adder. It has no block and is taken
            // out of the pass again, so it neither adds a group nor gets checked.
            KRB_ATOM_NODE* source = p.atom("source", "la_lab", -1);
            p.pass.pop_back();
            KRB_ATOM_ITERM* input = failing->create_iterm_by_type(DB_DATA_B);
            input->set_used(true);
            source->create_oterm_by_type(DB_COMB_OUT)->insert_fanout(input);
            failing->create_oterm_by_type(DB_COMB_OUT);
        }
        p.build();
        ASSERT_EQ(p.work.size(), 1u);
        const std::string error = internal_error_of([&] { p.run_all(); });
        // With start position 0, rfind tests for a prefix, so the message may go on with details
        // after the expected text.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(p.record.checked, std::vector<int>{before->get_id()}) << c.error;
        EXPECT_TRUE(p.builder->is_cell_supported(before->get_id()));
        // The failing atom is marked as supported although its check failed, so the mark is set
        // before the failure is raised. Only the atom behind it stays unmarked.
        EXPECT_TRUE(p.builder->is_cell_supported(failing->get_id()));
        EXPECT_FALSE(p.builder->is_cell_supported(after->get_id())) << "never reached: " << c.error;
    }
}

TEST(DaxBlockWork, AFailedAnnotationIsAnInternalErrorUnlessTheTypeIsDebugged)
{
    for (const bool debug : {false, true}) {
        BW_PASS p;
        p.set("dax_bcm_annotation_profiler", "on");
        if (debug) p.set("DAX_DEBUG_BCM_IP_la_lab", "on");
        p.record.answer = false;
        KRB_ATOM_NODE* a = p.atom("a", "la_lab", 0);
        p.make();
        p.build();
        ASSERT_EQ(p.work.size(), 1u);
        const std::string text = internal_error_of([&] { p.run_all(); });
        ASSERT_EQ(p.record.calls.size(), 1u);
        // The netlist's name is taken from the recorded call, because it is generated during the
        // run and not known beforehand.
        const std::string failure =
            "Timing Annotation Failed on Block of Type: la_lab, Netlist ID: " + p.record.calls[0].netlist;
        if (!debug) {
            EXPECT_EQ(text, failure);
            continue;
        }
        EXPECT_EQ(text, "");
        EXPECT_EQ(p.f.count(failure), 1u);
        // With debugging on, the failure is only reported: the group carries on to its arc check
        // and closes its profiler record, as a successful one would.
        EXPECT_EQ(p.record.checked, std::vector<int>{a->get_id()});
        const auto records = p.api->get_bcm_profiler().get_finished_records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].m_unique_id, p.record.calls[0].netlist);
        EXPECT_EQ(records[0].m_netlist_type, "la_lab");
        EXPECT_FALSE(p.record.calls[0].miradonte);
    }
}

TEST(DaxBlockWork, TheDumpSwitchSelectsExactlyTheGroupOfItsAtom)
{
    BW_PASS p;
    std::vector<KRB_ATOM_NODE*> atoms;
    // Each atom goes into a block of its own, which gives four groups of one and lets the switch,
    // set to the id of the second, pick out a single group.
    for (int i = 0; i < 4; ++i) atoms.push_back(p.atom("a" + std::to_string(i), "la_lab", i));
    p.set("DAX_DUMP_DEBUG_FOR_ATOM", std::to_string(atoms[1]->get_id()));
    p.build();
    p.run_all();
    ASSERT_EQ(p.record.calls.size(), 4u);
    for (const BW_CALL& call : p.record.calls)
        EXPECT_EQ(call.dump, call.atoms == std::vector<int>{atoms[1]->get_id()}) << call.netlist;
}

TEST(DaxBlockWork, TheDriverRunsOneWorkObjectPerBlockOnOneThreadOrAll)
{
    std::vector<std::vector<std::vector<int>>> runs;
    for (const bool parallel : {false, true}) {
        BW_PASS p;
        p.f.set("DAX_ENABLE_PARALLEL_BCM_ANNOTATION", parallel ? "on" : "off");
        std::set<int> blocks;
        for (int i = 0; i < 24; ++i) {
            // 7 and 9 have no common factor, so the 24 atoms reach all 9 blocks: i = 0, 1, 2, 3
            // give 0, 7, 5, 3, and i and i + 9 share a block. Blocks end up with two or three
            // atoms each.
            const int block = (i * 7) % 9;
            p.atom("cell" + std::to_string(i), "la_lab", block);
            blocks.insert(block);
        }
        dax_test::RECORD record;
        // The library's own cell pass, with a builder that records.
        DAX_ANNOTATION_PASSES passes = dax_get_library_annotation_passes();
        // Only the builder factory is replaced; the other steps stay those of the library, so the
        // driver goes through its own cell pass and the block annotators of this test.
        passes.m_roz_builder = [&record](DAX_ROZ_BUILDER::FAMILY_KIND, const DAX_ROZ_BUILDER_RECORD* r) {
            return new dax_test::BUILDER(record, r->m_netlist);
        };
        const DAX_ANNOTATION_PASSES previous = dax_get_annotation_passes();
        dax_set_annotation_passes(passes);
        const bool built = DAX_DELAY_ANNOTATOR(p.f.cmp).build_multicorner(
            DAX_DELAY_ANNOTATOR::POST_FITTING, false, p.args.m_timing_models, false);
        // Put back before any expectation is checked. The factory captures `record`, a local of
        // this iteration, and must not stay installed beyond it.
        dax_set_annotation_passes(previous);
        p.f.set("DAX_ENABLE_PARALLEL_BCM_ANNOTATION", "");
        EXPECT_TRUE(built);
        EXPECT_EQ(p.record.calls.size(), blocks.size()) << "one work object per block";
        std::vector<std::vector<int>> groups;
        for (BW_CALL& call : p.record.calls) {
            for (int& id : call.atoms) id -= p.pass.front()->get_id();
            // On several threads the calls are recorded in the order the groups finish, so the ids
            // are made relative and both levels are sorted before the runs are compared.
            std::sort(call.atoms.begin(), call.atoms.end());
            groups.push_back(call.atoms);
        }
        std::sort(groups.begin(), groups.end());
        runs.push_back(groups);
        EXPECT_EQ(record.built_atoms.size(), 1u);
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(DaxBlockWork, ALabCacheAnswerGeneratesNoNetlist)
{
    BW_PASS p;
    p.set("dax_bcm_annotation_profiler", "on");
    // Uses the cache from the start, so the run can get its answer there before a netlist is made.
    p.make(DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_FORCED);
    KRB_ATOM_NODE* lut = p.atom("lut", "la_lab", 0);
    // The load gives the cell's output a fanout. It has no block and leaves the pass again, so
    // only `lut` forms a group.
    KRB_ATOM_NODE* load = p.atom("load", "la_lab", -1);
    p.pass.pop_back();
    lut->create_oterm_by_type(DB_COMB_OUT)->insert_fanout(load->create_iterm_by_type(DB_DATA_A));
    p.build();
    ASSERT_NE(p.api->get_lab_timing_cache(), nullptr);
    p.run_all();
    ASSERT_EQ(p.api->get_lab_timing_cache()->get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), 1u);
    EXPECT_TRUE(p.record.calls.empty()) << "no netlist, no annotator";
    EXPECT_TRUE(p.api->get_bcm_profiler().get_finished_records().empty()) << "the record stays open";
}

// Timing asked for before placement: a core register with no block is
// timed on its own as a LAB register and marked so (its terminals' nodes
// are its own); one in a block is left to its block, and an atom of
// another kind without a block gets nothing.
TEST(DaxBlockWork, AnUnplacedCoreRegisterWithoutABlockIsTimedAsALabRegister)
{
    BW_PASS p;
    p.make(DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED);
    // Makes a register whose clock and data inputs are driven by one source. The index decides its
    // fate: -1 leaves it without a block, 0 puts it in one.
    const auto reg = [&](const std::string& name, int index) {
        KRB_ATOM_NODE* r = p.atom(name, "la_lab", index, 0, KRB_ATOM_KORVEL_FF_ENUM);
        KRB_ATOM_NODE* source = p.atom(name + "_src", "la_lab", 1);
        // Removes the source, which was added last, so the register stays in the pass and its
        // driver does not form a group of its own.
        p.pass.pop_back();
        KRB_ATOM_OTERM* out = source->create_oterm_by_type(DB_COMB_OUT);
        for (DB_INPUT_PORT_TYPE type : {DB_CLK, DB_DATA_IN}) {
            KRB_ATOM_ITERM* in = r->create_iterm_by_type(type);
            out->insert_fanout(in);
            in->set_used(true);
        }
        r->create_oterm_by_type(DB_REG_OUT);
        return r;
    };
    KRB_ATOM_NODE* loose = reg("loose", -1);
    KRB_ATOM_NODE* boxed = reg("boxed", 0);
    KRB_ATOM_NODE* other = p.atom("free", "la_lab", -1, 0, KRB_ATOM_BLACKBOX_ENUM);
    ASSERT_FALSE(loose->is_placed());
    ASSERT_EQ(loose->get_default_dev_element(), 643);
    // Has to exist before build, since the message counted at the end is written while the pass is
    // being grouped.
    MSG_CAPTURE capture;
    p.build();
    EXPECT_TRUE(p.builder->is_timed_alone(loose->get_id()));
    // Nothing has been run yet, so these nodes come from build itself: the loose register is timed
    // there and needs no work object.
    EXPECT_NE(p.roz.get_node_for_iterm(loose->get_input_term_by_type(DB_DATA_IN)), nullptr);
    EXPECT_NE(p.roz.get_node_for_oterm(loose->get_output_term_by_type(DB_REG_OUT)), nullptr);
    EXPECT_FALSE(p.builder->is_timed_alone(boxed->get_id()));
    EXPECT_NE(p.group_of(boxed), nullptr);
    EXPECT_EQ(p.group_of(loose), nullptr);
    EXPECT_FALSE(p.builder->is_timed_alone(other->get_id()));
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(),
                         "DAX: Atom loose is not placed: timed as a LAB cell"),
              1);
}
