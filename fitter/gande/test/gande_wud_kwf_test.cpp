// Preserved routing: the routing-constraint filter and conflict messenger,
// the row-clock capacity, power-tile constraints, and the building of the
// preserved routing constraints on the partitioned example.
#include "gande_hub_fixture.h"

#include "fitter/gande/gande_eco_impl.h"
#include "fitter/gande/gande_wud_kwf_conflict_messenger.h"
#include "fitter/gande/gande_wud_flow.h"
#include "fitter/gande/gande_wud_kwf_filter.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_empty_util_impl.h"
#include "fitter/gande/gande_empty_utility.h"
#include "fitter/gande/gande_wud_utility.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "db_hep/hep_tb2_wud_info.h"
#include "db_jex/jex_kwf_util.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_krb/krb_dfp_result.h"
#include "db_jex/jex_pr_utility.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_gen/gen_project.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Each hub in these tests starts from this value. It is returned by copy, so a test may chain
// switch_on, switch_off or set on it, or replace the design, without changing what the next test
// gets.
HUB_SETUP kwf_setup()
{
    HUB_SETUP setup;
    setup.design = "partitioned";
    setup.part = "MDS20";
    setup.add_traits = {135, 38};
    return setup;
}

// One test's environment. Besides the fixture and the GANDE_ENV built on it, the code under test
// keeps process-wide state (atom modifications, the WUD report, partition states, the installed
// KWF set), so both the constructor and the destructor reset it. A test that bypassed this struct
// could see what an earlier one left behind.
struct KWF_HUB {
    explicit KWF_HUB(HUB_SETUP setup = kwf_setup()) : fixture(setup)
    {
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        JEX_WUD_RPT::reset_for_test();
        JEX_QM_STATE_MANAGER::reset_partition_states();
    }
    ~KWF_HUB()
    {
        // The installed set is reached through a process-wide pointer, not through the
        // environment. It is cleared here because later tests rely on starting with none, for
        // example the one that expects get_kwf_util to return null before anything is installed.
        kwf_drl_set_kwf_wrapper_ptr(nullptr);
        env.reset();
        JEX_WUD_RPT::reset_for_test();
        JEX_QM_STATE_MANAGER::reset_partition_states();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    KSH_BOUNDARY_PORT_MANAGER* manager() const { return env->get_boundary_port_manager(); }
    TOV_PARTITION* partition(const std::string& name) const
    {
        return TOV_ROOT::get()->get_design("")->find_partition(name);
    }
    int pid(const std::string& name) const { return partition(name)->get_id(); }
    // Collects the captured top-level messages with one id, in the order of capture. The pointers
    // refer to records owned by the fixture's capture, so they must not be used after the hub is
    // gone.
    std::vector<const MSG_RECORD*> messages(int id) const
    {
        std::vector<const MSG_RECORD*> found;
        for (const MSG_RECORD& r : fixture.capture.messages)
            if (r.id == id) found.push_back(&r);
        return found;
    }

    // The fixture has to stay declared before env: the environment is built from fixture.cmp, and
    // reverse destruction order then takes the environment down while the compile it refers to
    // still exists.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// Wrappers come from the KWF module's own make function and go back through its delete function,
// never through a plain delete expression.
struct WRAPPER_DELETER {
    void operator()(KWF_INTERFACE_WRAPPER* w) const { kwf_drl_kwf_wrapper_delete(w); }
};
using WRAPPER_PTR = std::unique_ptr<KWF_INTERFACE_WRAPPER, WRAPPER_DELETER>;
// A detached set belongs to the caller alone and does not become the installed one. Tests can
// therefore build map files and input sets and still expect kwf_drl_get_kwf_wrapper_ptr to return
// null.
WRAPPER_PTR make_wrapper() { return WRAPPER_PTR(kwf_drl_kwf_wrapper_make_detached()); }

// Builds one net. The outer list of steps is the route in order, and each inner list holds the
// alternatives for that step: {{a}, {b, c}} is two steps, the second with a choice. Without dests
// the net stands for all destinations of its source. Name and atom get the same text.
KWF_NET net(const std::string& atom, std::vector<std::vector<MOLP_GID>> steps, std::vector<std::string> dests = {})
{
    KWF_NET n;
    n.name = atom;
    n.atom = atom;
    n.port_type = 0;
    for (auto& choices : steps) n.steps.push_back(KWF_STEP{choices});
    for (auto& d : dests) n.dests.push_back(KWF_DEST{d});
    return n;
}

// Walks the filter through its three states: no names at all, names given as a seed set of
// strings, and names added from atoms with the netlist's connections collected afterwards. Only in
// the last state is a destination judged by itself; a seeded source lets any destination through.
TEST(GandeWudKwfFilter, NamesAndConnectionsDecideWhatStays)
{
    KWF_HUB hub;
    KRB_ATOM_NODE* stage1 = hub.atom("u_core|stage1");
    KRB_ATOM_NODE* inv = hub.atom("u_core|inv~comb");
    {
        GANDE_WUD_KWF_FILTER empty;
        empty.collect_connections(hub.env->get_atom_netlist());
        EXPECT_EQ(empty.get_connections(), nullptr); // nothing to do without names
        EXPECT_FALSE(empty.keep_net("u_core|stage1"));
        EXPECT_FALSE(empty.keep_name("u_core|stage1"));
    }
    {
        const std::unordered_set<std::string> seeds = {"u_core|stage1"};
        GANDE_WUD_KWF_FILTER seeded(&seeds);
        int value = 7;
        // keep_dest takes no source, so it answers for the net last passed to keep_net. That order
        // of calls matters throughout: ask for the net first, then for its destinations.
        EXPECT_TRUE(seeded.keep_net("u_core|stage1"));
        EXPECT_TRUE(seeded.keep_dest("anything", &value)); // a seed source keeps every destination
        // For a seed source there is no connection record to read, so the out parameter keeps
        // whatever the caller put in it, here 7.
        EXPECT_EQ(value, 7);
        // The set holds names by their interned ids: a seed no atom bears
        // is still a name, an atom's own entry leaves a seed a seed, and a
        // text in no set is refused without being interned.
        const std::unordered_set<std::string> more = {"u_core|stage1", "gone|cell_of_a_past_compile"};
        GANDE_WUD_KWF_FILTER reseeded(&more);
        reseeded.update_names(stage1, false);
        EXPECT_TRUE(reseeded.keep_name("gone|cell_of_a_past_compile"));
        EXPECT_TRUE(reseeded.keep_net("u_core|stage1"));
        EXPECT_TRUE(reseeded.keep_dest("anything", &value));
        EXPECT_FALSE(reseeded.keep_name("never|named|anywhere"));
        // An id of 0 means the text is not interned. Asking the filter about an unknown name must
        // stay a pure lookup, or the questions themselves would make the name table grow.
        EXPECT_EQ(krb_find_instance_name("never|named|anywhere"), 0u);
    }
    GANDE_WUD_KWF_FILTER filter;
    // The second argument of update_names tells removal from adding: false puts the atom's name
    // in, true takes it out. Names have to be in place before collect_connections, which gathers
    // nothing when there are none.
    filter.update_names(stage1, false);
    filter.update_names(inv, false);
    filter.collect_connections(hub.env->get_atom_netlist());
    ASSERT_NE(filter.get_connections(), nullptr);
    int value = -1;
    EXPECT_TRUE(filter.keep_net("u_core|stage1"));
    EXPECT_TRUE(filter.keep_dest("u_core|inv~comb", &value));
    // A value of 0 marks an ordinary kept connection. It becomes 1 below, once the connection has
    // been removed with the mark.
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(filter.keep_dest("u_core|u_leaf|r", &value)); // not in the name set
    EXPECT_FALSE(filter.keep_net("u_core|din"));

    // Removed with the mark: kept with value 1; without: dropped.
    const KRB_ATOM_ITERM* into_inv = inv->get_input_term_by_type(DB_DATA_A);
    ASSERT_NE(into_inv, nullptr);
    filter.remove_connection(into_inv, true);
    EXPECT_TRUE(filter.keep_net("u_core|stage1"));
    EXPECT_TRUE(filter.keep_dest("u_core|inv~comb", &value));
    EXPECT_EQ(value, 1);
    // The unmarked removal replaces the marked one made just before, so the same connection goes
    // from kept with value 1 to refused. No new keep_net is needed, since stage1 is still the
    // current net.
    filter.remove_connection(into_inv, false);
    EXPECT_FALSE(filter.keep_dest("u_core|inv~comb", &value));

    // A removed atom stays in the node list, so mark_nodes still flags it.
    filter.update_names(inv, true);
    EXPECT_FALSE(filter.keep_name("u_core|inv~comb"));
    // The flag is cleared first so that finding it set afterwards can only be the work of
    // mark_nodes.
    inv->clear_flags(16);
    filter.mark_nodes(hub.env->get_atom_netlist(), 16);
    EXPECT_TRUE(inv->test_flags(16));
    EXPECT_FALSE(hub.atom("u_core|u_leaf|r")->test_flags(16));
    // internal_error_of returns the text of the check that failed, or an empty string when none
    // did. Here a null atom must trip the check on node.
    EXPECT_EQ(internal_error_of([&] { filter.update_names(nullptr, false); }), "node");
}

// Runs the same filter over a whole set, where the nets and their destination lists are edited in
// place.
TEST(GandeWudKwfFilter, TheModuleKeepsWhatTheFilterKeeps)
{
    KWF_HUB hub;
    GANDE_WUD_KWF_FILTER filter;
    filter.update_names(hub.atom("u_core|stage1"), false);
    filter.update_names(hub.atom("u_core|inv~comb"), false);
    filter.collect_connections(hub.env->get_atom_netlist());
    WRAPPER_PTR set = make_wrapper();
    set->add_net(net("u_core|stage1", {{0x80000001u}, {0x80000002u}}, {"u_core|inv~comb", "u_core|u_leaf|r"}));
    set->add_net(net("u_core|u_leaf|r", {{0x80000003u}}, {"u_core|inv~comb"}));
    set->add_net(net("u_core|inv~comb", {{0x80000004u}})); // all destinations, one step
    // Of three nets two stay. The stage1 net stays but loses u_core|u_leaf|r from its
    // destinations, the u_core|u_leaf|r net goes because its source is not among the names, and
    // the one-step inv~comb net stays while one-hop nets are allowed.
    EXPECT_EQ(set->filter(&filter, 0), 2);
    ASSERT_NE(set->find_net("u_core|stage1"), nullptr);
    EXPECT_EQ(set->find_net("u_core|stage1")->dests.size(), 1u);
    EXPECT_EQ(set->find_net("u_core|u_leaf|r"), nullptr);
    // Filtering the already filtered set again with one-hop nets refused leaves only the two-step
    // stage1 net, so the count falls from 2 to 1.
    filter.set_keep_one_hops(false);
    EXPECT_EQ(set->filter(&filter, 0), 1); // the one-step net goes
}

// Checks how conflicts are grouped. A pair of partitions is one integer key, n * smaller id +
// larger id with n the number of partitions, so the order in which the two sources are reported
// does not matter.
TEST(GandeWudKwfMessenger, CountsConflictsPerPairOfPartitions)
{
    KWF_HUB hub;
    auto* folder = new KUB_FOLDER_OBJECT("Incremental Compilation");
    hub.fixture.cmp->get_report()->get_main_folder_r()->add_object_to_list(folder);
    // The conflict table goes into the folder registered with the WUD report, so the folder has to
    // be registered before issue_messages runs with reporting switched on.
    JEX_WUD_RPT::get_wud_report()->set_report_folder(folder);
    const std::string in_pr = "u_pr|r2", in_core = "u_core|stage1", in_leaf = "u_core|u_leaf|r";
    // The ids are asserted first because the keys expected below are worked out from them: Top is
    // 0, core 1, pr 2 and leaf 3.
    ASSERT_EQ(hub.pid("core"), 1);
    ASSERT_EQ(hub.pid("pr"), 2);
    ASSERT_EQ(hub.pid("leaf"), 3);
    {
        // With no conflicts counted, issue_messages must stay silent: no message and not even an
        // empty table in the folder.
        GANDE_WUD_KWF_CONFLICT_MESSENGER none(hub.manager(), hub.env->get_atom_netlist());
        none.set_use_report(true);
        none.issue_messages();
        EXPECT_TRUE(hub.messages(171100).empty());
        EXPECT_EQ(folder->find_object("Incremental Compilation Routing Conflicts"), nullptr);
    }
    GANDE_WUD_KWF_CONFLICT_MESSENGER messenger(hub.manager(), hub.env->get_atom_netlist());
    messenger.set_use_report(true);
    // This call and the next name the same two partitions in opposite order and must land on the
    // same key.
    messenger.report_conflict(in_leaf, in_core, "0x80000001");
    messenger.report_conflict(in_core, in_leaf, "0x80000002");
    messenger.report_conflict(in_pr, in_pr, "0x80000003"); // inside partition 2, kind not 6
    EXPECT_EQ(messenger.get_num_conflicts(), 3);
    const int n = hub.manager()->get_num_partitions();
    // If n were 4, the keys would be 2 and 7. Key 7 (core 1, leaf 3) counts two conflicts. The
    // conflict inside pr is charged to the pair of partition 0 and pr, key 2, instead of pr with
    // itself, which would be key 10.
    EXPECT_EQ(messenger.get_conflicts(), (std::map<int, int>{{n * 0 + 2, 1}, {n * 1 + 3, 2}}));
    messenger.issue_messages();
    const auto top = hub.messages(171100);
    ASSERT_EQ(top.size(), 1u);
    // One submessage is issued per pair, not per conflict, so three conflicts give two. They
    // follow the ascending keys of the map, which puts the Top and pr pair first.
    ASSERT_EQ(top[0]->sub_messages.size(), 2u);
    EXPECT_NE(top[0]->sub_messages[0].text.find("\"Top\" conflicts with routing in partition \"pr\""), std::string::npos);
    EXPECT_NE(top[0]->sub_messages[1].text.find("\"core\" conflicts with routing in partition \"leaf\""), std::string::npos);
    const auto* table =
        dynamic_cast<const KUB_TABLE_OBJECT*>(folder->find_object("Incremental Compilation Routing Conflicts"));
    ASSERT_NE(table, nullptr);
    // Unlike the messages, the table has a row for each conflict: one heading row and three
    // conflicts make four.
    ASSERT_EQ(table->get_number_of_rows(), 4);
    EXPECT_EQ(table->get_row(0)->get_texts()[0], "Resource");
    EXPECT_EQ(table->get_row(1)->get_texts()[3], in_core); // source 1 belongs to the smaller partition id
    EXPECT_EQ(table->get_row(1)->get_texts()[1], "core");

    // A conflict inside partition 0 is counted like any other.
    GANDE_WUD_KWF_CONFLICT_MESSENGER top_only(hub.manager(), hub.env->get_atom_netlist());
    top_only.report_conflict("clk~ibuf", "din~ibuf", "0x80000004");
    // Both sources are in partition 0, so the key is n * 0 + 0 = 0. Zero is therefore a valid key
    // and cannot be used to mean that there is no conflict.
    EXPECT_EQ(top_only.get_conflicts(), (std::map<int, int>{{0, 1}}));
    // A name that belongs to no partition cannot be given a key, so it raises an internal error
    // instead of being skipped.
    EXPECT_EQ(internal_error_of([&] { top_only.report_conflict("nowhere", "clk~ibuf", "r"); }), "pid1 != KSH_OPEN");
}

// Lets the set find the conflicts itself. The stage1 net claims 0x80000001 and 0x80000002, then
// the leaf net asks for 0x80000002 again, which is the one conflict. Its second step also lists
// 0x80000001, but only as one of two choices, so that is not counted.
TEST(GandeWudKwfMessenger, TheModuleReportsEachDoublyClaimedElement)
{
    KWF_HUB hub;
    WRAPPER_PTR set = make_wrapper();
    set->add_net(net("u_core|stage1", {{0x80000001u}, {0x80000002u}}));
    set->add_net(net("u_core|u_leaf|r", {{0x80000002u}, {0x80000005u, 0x80000001u}}));
    GANDE_WUD_KWF_CONFLICT_MESSENGER messenger(hub.manager(), hub.env->get_atom_netlist());
    EXPECT_EQ(set->check_conflicts(&messenger), 1);
    EXPECT_EQ(messenger.get_conflicts(), (std::map<int, int>{{hub.manager()->get_num_partitions() * 1 + 3, 1}}));
    // The later net lost the claimed step; a step of several choices claims nothing.
    EXPECT_EQ(set->find_net("u_core|u_leaf|r")->steps.size(), 1u);
}

// The capacity reduction of a tile is the number of its row-clock resources used by preserved
// routing, less the first. The test needs a tile with several uses, another tile with one, and a
// place that no routing touches.
TEST(GandeWudKwfCapacity, RowClockResourcesBeyondTheFirstPerTile)
{
    KWF_HUB hub;
    // The const is cast away because load replaces the routing data of the die object held by the
    // current device. That object is shared with other tests, which is why the change has to be
    // undone below.
    auto* die = const_cast<MOLP_DIE_INFO*>(YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info());
    ASSERT_NE(die, nullptr);
    // The die from a copy of its description whose core row clocks carry
    // the row-clock element code; its own description again at the end.
    const fs::path copy = fs::temp_directory_path() / ("kwf_row_clocks_" + std::to_string(::getpid()) + ".json");
    {
        std::ifstream in(die->get_description_file());
        std::stringstream text;
        text << in.rdbuf();
        std::string json = text.str();
        // The search goes on from the place just replaced. It ends because each replacement makes
        // the text one character shorter.
        for (std::size_t at = json.find("1622"); at != std::string::npos; at = json.find("1622", at))
            json.replace(at, 4, "341");
        std::ofstream(copy) << json;
    }
    ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, copy.string()));
    // An ASSERT macro leaves the test function at once, so the die is put back by a destructor,
    // which also runs on those early returns.
    struct RESTORE {
        MOLP_DIE_INFO* die;
        fs::path copy;
        ~RESTORE()
        {
            die->load(MOLP_DIE_DATA_ROUTE, "");
            // The overload taking an error code is used so that a failing remove cannot throw out
            // of the destructor.
            std::error_code ignored;
            fs::remove(copy, ignored);
        }
    } restore{die, copy};
    // Row-clock elements by tile.
    std::map<std::pair<int, int>, std::vector<MOLP_GID>> row_clocks;
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
        const MOLP_GID gid = molp_router_gid(node);
        if (die->get_element_enum_of_gid(gid) != 341) continue;
        int x = 0, y = 0, z = 0;
        die->get_location_of_gid(gid, &x, &y, &z);
        row_clocks[{x, y}].push_back(gid);
    }
    // The later dereferences of both tiles depend on this check: with a single tile there would be
    // no second entry to compare with.
    ASSERT_GE(row_clocks.size(), 2u) << "the part has row clocks in fewer than two tiles";
    auto three = row_clocks.begin();
    auto other = std::find_if(row_clocks.begin(), row_clocks.end(), [&](auto& e) { return e.first != three->first; });
    ASSERT_NE(other, row_clocks.end());
    const auto& [x, y] = three->first;
    GANDE_WUD_UTILITY wud(hub.env.get());
    WRAPPER_PTR set = make_wrapper();
    // The list has three entries whatever the tile offers. A tile with row clocks a and b gives a,
    // b, b, and one with a alone gives a three times, so no index runs past the end.
    const std::vector<MOLP_GID> t = {three->second[0], three->second[three->second.size() > 1 ? 1 : 0],
                                     three->second.back()};
    set->add_net(net("u_core|stage1", {{t[0]}, {t[1]}, {t[2]}, {other->second[0]}}));
    set->add_net(net("u_pr|r2", {{t[0]}, {t[1]}})); // a later net changes nothing
    KWF_NET demoted = net("u_core|u_leaf|r", {{other->second[0]}, {other->second.size() > 1 ? other->second[1] : t[0]}});
    // Demoted steps must not use up capacity. Where the other tile has two row clocks, counting
    // the demoted second one would raise that tile's reduction from 0 to 1.
    for (KWF_STEP& step : demoted.steps) step.set_flag(KWF_STEP_FLAG_DEMOTED, true);
    set->add_net(demoted);
    wud.load_kwf_cr_info(set.get());
    // The stage1 net has three steps in this tile, and 3 - 1 = 2. Its single step in the other
    // tile gives 1 - 1 = 0 on the next line.
    EXPECT_EQ(wud.get_kwf_row_clock_capacity_reduction(x, y), 2);
    EXPECT_EQ(wud.get_kwf_row_clock_capacity_reduction(other->first.first, other->first.second), 0);
    EXPECT_EQ(wud.get_kwf_row_clock_capacity_reduction(-5, 9999), 0); // never seen
}

// A folder of the test's own that is the working folder and the project
// folder while it lives.
struct WUD_KWF_WORK_DIR {
    fs::path dir;
    fs::path previous;
    WUD_KWF_WORK_DIR()
    {
        dir = fs::temp_directory_path() / ("wud_kwf_test_" + std::to_string(::getpid()));
        // Process ids are reused, so a folder left behind by an earlier run is removed before the
        // new one is made.
        fs::remove_all(dir);
        fs::create_directories(dir / "db");
        // The old working folder has to be noted before the switch; the destructor returns to it.
        previous = fs::current_path();
        fs::current_path(dir);
        gen_set_project_dir(dir.string());
    }
    ~WUD_KWF_WORK_DIR()
    {
        gen_set_project_dir("");
        std::error_code ignored;
        // The working folder is left before it is deleted, since some systems refuse to remove a
        // folder that is in use. Both calls take an error code so that nothing is thrown from the
        // destructor.
        fs::current_path(previous, ignored);
        fs::remove_all(dir, ignored);
    }
};

// A second compile: core is a post-fit partition keeping placement and
// routing, its registers stand where they stood, and the previous compile
// saved routing for stage1 into inv~comb.
struct CREATION_HUB {
    // The previous part set here is the part of kwf_setup, so core counts as compiled for the same
    // device. The default setup turns on the switch that judges routing by current placement; a
    // test passing its own setup must turn that on itself if it needs it.
    explicit CREATION_HUB(HUB_SETUP setup = kwf_setup().switch_on("wud_keep_routing_based_on_current_placement"))
        : hub(setup)
    {
        hub.partition("core")->set_preservation_level(2);
        hub.partition("core")->set_source_kind(3);
        hub.partition("core")->set_previous_part("MDS20");
        place("u_core|stage1", 0);
        place("u_core|inv~comb", 0);
    }
    // One test turns on the partial-reconfiguration flow in the shared JEX_PR_UTILITY instance.
    // Resetting it here keeps that setting out of the tests that follow.
    ~CREATION_HUB() { JEX_PR_UTILITY::reset(); }
    // Puts the atom on element number k of its own default element type. Two atoms of the same
    // type need different values of k to stand apart.
    void place(const std::string& name, int k) const
    {
        KRB_ATOM_NODE* a = hub.atom(name);
        const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        const int element = a->get_default_dev_element();
        a->set_location(element, die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(element), k));
    }
    // Writes the set where the code under test will look for it. The path comes from
    // gande_wud_map_kwf_path, so the project folder must already be set, which the member order of
    // this struct ensures.
    void save_map(std::vector<KWF_NET> nets) const
    {
        WRAPPER_PTR map = make_wrapper();
        for (const KWF_NET& n : nets) map->add_net(n);
        // create_directories returns false when the folder is already there, so an existing folder
        // has to be accepted as well.
        ASSERT_TRUE(fs::create_directories(fs::path(gande_wud_map_kwf_path()).parent_path()) ||
                    fs::is_directory(fs::path(gande_wud_map_kwf_path()).parent_path()));
        ASSERT_TRUE(map->write_text_file(gande_wud_map_kwf_path(), false, nullptr));
    }
    static KWF_NET preserved() { return net("u_core|stage1", {{0x80000011u}, {0x80000012u}}, {"u_core|inv~comb"}); }

    // The work folder has to be declared before the hub: the project folder is then set when the
    // environment is built, and the folder is removed only after the environment is gone.
    WUD_KWF_WORK_DIR work;
    KWF_HUB hub;
};

// The die's routing data, loaded when the test needs it.
MOLP_DIE_INFO* routed_die()
{
    auto* die = const_cast<MOLP_DIE_INFO*>(YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info());
    if (die != nullptr && die->get_route_info() == nullptr) die->load(MOLP_DIE_DATA_ROUTE, "");
    return die;
}

// A routing element whose power tile is TILE; MOLP_ILLEGAL_GID for none.
MOLP_GID element_in_tile(const MOLP_DIE_INFO* die, int tile)
{
    for (std::uint32_t node = 0; node < die->get_route_info()->get_node_count(); ++node)
        if (molp_get_tile_id(die, molp_router_gid(node)) == tile) return molp_router_gid(node);
    return MOLP_ILLEGAL_GID;
}

// A KWF_HUB whose core and leaf partitions both carry settings from a previous compile on the same
// part. Their registers stand on elements 0 and 1, so the two do not overlap.
struct TILE_HUB : KWF_HUB {
    explicit TILE_HUB(HUB_SETUP setup = kwf_setup()) : KWF_HUB(std::move(setup))
    {
        for (const char* name : {"core", "leaf"}) {
            partition(name)->set_preservation_level(5);
            partition(name)->set_source_kind(3);
            partition(name)->set_previous_part("MDS20");
        }
        place("u_core|stage1", 0);
        place("u_core|u_leaf|r", 1);
    }
    void place(const std::string& name, int k) const
    {
        KRB_ATOM_NODE* a = atom(name);
        const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        const int element = a->get_default_dev_element();
        a->set_location(element, die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(element), k));
    }
    // Previous settings of the first tiles (the rest: none) and used tiles.
    void tiles(const std::string& name, std::vector<int> settings, std::vector<bool> used, int num_tiles) const
    {
        settings.resize(static_cast<std::size_t>(num_tiles), -1);
        manager()->set_partition_pwr_tiles(static_cast<std::uint32_t>(pid(name)), settings, used);
    }
    KRB_PWR_TILE_SETTING_INFO* chip_tiles() const { return env->get_chip_db_entry()->get_pwr_tile_setting_info(); }
};

} // namespace

// A register's clock and clock enable are judged together: when only one of the two sources is
// preserved, the connection from that source is unpaired. The cases show that a lone enable can
// survive under wildcards while a lone clock cannot.
TEST(GandeWudDependentRouting, AnUnpairedClockOrClockEnableLosesItsConnection)
{
    struct CASE {
        bool clke_preserved; // else the clock's source is
        bool wildcards;
        bool kept;
        int value;
    };
    const CASE cases[] = {
        {true, true, true, 1},   // clock enable kept with value 1 under wildcards
        {true, false, false, 0}, // without: dropped
        {false, true, false, 0}, // an unpaired clock is always dropped
    };
    for (const CASE& k : cases) {
        KWF_HUB hub(kwf_setup()
                        .switch_on("gande_wud_remove_unpaired_clk_kwf")
                        .switch_on("gande_wud_remove_unpaired_clke_kwf"));
        KRB_ATOM_NODE* reg = hub.atom("u_core|stage1");
        KRB_ATOM_NODE* enable = hub.atom("u_core|inv~comb");
        KRB_ATOM_NODE* clock = hub.atom("u_core|clk");
        // The enable input is made by the test and fed from inv~comb. This has to happen before
        // collect_connections, or the filter would not know of the connection.
        KRB_ATOM_ITERM* ena = reg->create_iterm_by_type(DB_ENA, 0);
        (*enable->oterms().begin())->insert_fanout(ena);
        GANDE_WUD_KWF_FILTER filter;
        filter.update_names(reg, false);
        // Only one of the two sources is named next to the register, which is what makes its
        // connection unpaired.
        filter.update_names(k.clke_preserved ? enable : clock, false);
        filter.collect_connections(hub.env->get_atom_netlist());
        GANDE_WUD_UTILITY::clear_dependent_routing(&filter, k.wildcards);
        const std::string source = k.clke_preserved ? "u_core|inv~comb" : "u_core|clk";
        int value = 0;
        // The source net itself stays kept even when its connection to the register is dropped.
        // The call also makes it the current net for the keep_dest question on the next line.
        ASSERT_TRUE(filter.keep_net(source)) << source;
        EXPECT_EQ(filter.keep_dest("u_core|stage1", &value), k.kept);
        EXPECT_EQ(value, k.value);
        EXPECT_EQ(hub.fixture.debug_lines_with(k.clke_preserved ? "Removed routing constraints for 0 CLK and 1 CLKE"
                                                                : "Removed routing constraints for 1 CLK and 0 CLKE")
                      .size(),
                  1u);
    }
    // Both switches off: nothing happens.
    KWF_HUB hub;
    GANDE_WUD_KWF_FILTER filter;
    filter.update_names(hub.atom("u_core|stage1"), false);
    GANDE_WUD_UTILITY::clear_dependent_routing(&filter, true);
    EXPECT_TRUE(hub.fixture.debug_lines_with("Removed routing constraints").empty());
}

// With the switches off, demote_routing must leave hard steps alone. The second half calls the
// set's own demotion directly, to show what the flags look like when it does take place.
TEST(GandeWudDemotion, NothingWithBothSwitchesOff)
{
    KWF_HUB hub;
    WRAPPER_PTR set = make_wrapper();
    KWF_NET n = net("u_core|stage1", {{0x80000001u}});
    n.steps[0].set_flag(KWF_STEP_FLAG_IS_HARD, true);
    set->add_net(n);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.demote_routing(set.get());
    EXPECT_TRUE(hub.fixture.debug_lines_with("Corral regions moved").empty());
    EXPECT_TRUE(set->get_nets()[0].steps[0].test_flag(KWF_STEP_FLAG_IS_HARD));
    // The null check comes before the switches are looked at, so a missing set is an internal
    // error even when there would be nothing to do.
    EXPECT_EQ(internal_error_of([&] { wud.demote_routing(nullptr); }), "top_kwf");
    // The module's demotion: named nets lose IS_HARD and become demoted.
    const std::unordered_set<std::string> names = {"u_core|stage1"};
    GANDE_WUD_KWF_FILTER seeded(&names);
    EXPECT_EQ(set->demote(&seeded), 1);
    EXPECT_FALSE(set->get_nets()[0].steps[0].test_flag(KWF_STEP_FLAG_IS_HARD));
    EXPECT_TRUE(set->get_nets()[0].steps[0].test_flag(KWF_STEP_FLAG_DEMOTED));
}

// For each case stage1 gets one location constraint and its partition one preservation setting,
// and the test asks whether its name ends up in the filter.
TEST(GandeWudSelection, WhichAtomsKeepTheirRouting)
{
    constexpr int HINT = 6, FITTER_LOCK = 13;
    struct CASE {
        const char* what;
        int source;          // constraint on stage1; 0 none
        int region;          // hint: 0 exact-less one tile, 1 a larger region
        int core_level;      // core's preservation level
        int core_source;     // core's source kind
        bool keep_post_synth;
        bool kept;
    };
    // At level 2 the kind of constraint decides: a fitter lock or a hint confined to one tile
    // keeps the routing, a hint over a larger region does not. At level 4 the fitter lock is not
    // enough; the routing is kept only for source kind 1 with the post-synthesis switch on.
    const CASE cases[] = {
        {"fitter lock without a location", FITTER_LOCK, 0, 2, 3, true, true},
        {"one-tile region hint", HINT, 0, 2, 3, true, true},
        {"larger region hint", HINT, 1, 2, 3, true, false},
        {"routing not preserved, post-fit", FITTER_LOCK, 0, 4, 3, true, false},
        {"routing not preserved, post-synthesis", FITTER_LOCK, 0, 4, 1, true, true},
        {"routing not preserved, switch off", FITTER_LOCK, 0, 4, 1, false, false},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.what);
        HUB_SETUP setup = kwf_setup().switch_on("wud_keep_routing_based_on_preferred_locations");
        if (!k.keep_post_synth) setup.switch_off("wud_keep_post_synth_routing");
        KWF_HUB hub(setup);
        hub.partition("core")->set_preservation_level(k.core_level);
        hub.partition("core")->set_source_kind(k.core_source);
        hub.partition("core")->set_previous_part("MDS20");
        KRB_ATOM_NODE* stage1 = hub.atom("u_core|stage1");
        const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        stage1->set_location(stage1->get_default_dev_element(),
                             die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(stage1->get_default_dev_element()), 0));
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        // The register has a location while the partitions are processed and loses it before the
        // selection. From here on the constraint added below is all that ties it to a place.
        stage1->clear_location();
        const int e = stage1->get_default_dev_element();
        // With region 0 both corners are 2, 2, which is a single tile. With region 1 the far
        // corner is 3, 3, so the hint no longer fixes one place.
        const BOXAL_LOCKED_CONSTRAINT locked =
            BOXAL_LOCKED_CONSTRAINT::make_region(e, 2, 2, 2 + k.region, 2 + k.region);
        hub.env->get_design()->add_atom_location_constraint(stage1->get_id(), BOXAL_LOCATION_CONSTRAINT(locked, k.source),
                                                            k.source);
        WRAPPER_PTR set = make_wrapper();
        GANDE_WUD_KWF_FILTER filter;
        wud.add_all_locked_nodes_for_routing(set.get(), &filter, true);
        EXPECT_EQ(filter.keep_name("u_core|stage1"), k.kept);
    }
}

// Routing starts or ends at the I/O buffer, so adding the name of a pad must also add its buffer.
// Only the pads asked for count: status was not added, so its buffer stays out.
TEST(GandeWudSelection, APadBringsItsBuffers)
{
    KWF_HUB hub;
    GANDE_WUD_UTILITY wud(hub.env.get());
    GANDE_WUD_KWF_FILTER filter;
    wud.add_names_for_routing(hub.atom("din"), &filter, false);
    wud.add_names_for_routing(hub.atom("dout"), &filter, false);
    EXPECT_TRUE(filter.keep_name("din~ibuf"));
    EXPECT_TRUE(filter.keep_name("dout~obuf"));
    EXPECT_FALSE(filter.keep_name("status~obuf"));
    EXPECT_FALSE(wud.should_preserve_routing(*hub.atom("din")->oterms().begin())); // cache not filled
}

// The main path: the saved map set is loaded, filtered by what may be kept, and installed.
// process_partitions has to run first, because the filtering depends on the partition settings it
// reads.
TEST(GandeWudCreation, BuildsOnceAndInstallsThePreservedRouting)
{
    CREATION_HUB c;
    c.save_map({CREATION_HUB::preserved(), net("u_core|u_leaf|r", {{0x80000013u}}, {"u_core|inv~comb"})});
    GANDE_WUD_UTILITY wud(c.hub.env.get());
    wud.process_partitions();
    KSH_BOUNDARY_PORT_MANAGER* manager = c.hub.env->get_boundary_port_manager();
    ASSERT_NE(manager, nullptr);
    // The count is taken beforehand because the manager may already have seen filterings. The test
    // asks for exactly one more, and for the filtering state to be closed again.
    const int filters = manager->get_num_routing_filters();
    EXPECT_TRUE(wud.create_postfit_kwf());
    // The filtering told the manager when it started and ended.
    EXPECT_EQ(manager->get_num_routing_filters(), filters + 1);
    EXPECT_FALSE(manager->is_filtering_routing());
    const KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
    ASSERT_NE(installed, nullptr);
    // The leaf's register is not where the routing expects it to be kept.
    ASSERT_EQ(installed->get_num_nets(), 1);
    EXPECT_EQ(installed->get_nets()[0].name, "u_core|stage1");
    EXPECT_EQ(wud.get_map_kwf(), nullptr); // handed on
    // An unchanged number of debug lines shows that the second call returned early, instead of
    // building the same result again.
    const std::size_t lines = c.hub.fixture.capture.debug_lines.size();
    EXPECT_TRUE(wud.create_postfit_kwf()); // a second call does nothing
    EXPECT_EQ(c.hub.fixture.capture.debug_lines.size(), lines);
    EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), installed);
}

// The project setting chooses where the map routing constraints are: an
// archive at db/<revision>.map, or the text file db/<revision>.map.kwf. The
// other road's copy (empty here) is not read.
TEST(GandeWudCreation, TheProjectSettingChoosesTheRoad)
{
    for (bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "file");
        HUB_SETUP setup = kwf_setup().switch_on("wud_keep_routing_based_on_current_placement");
        if (archive) setup.set(2503, "ON"); // USE_YEM_DATABASES
        CREATION_HUB c(setup);
        const std::string path = gande_wud_map_kwf_path();
        const std::string ending = archive ? ".map" : ".map.kwf";
        ASSERT_EQ(path.substr(path.size() - ending.size()), ending);
        WRAPPER_PTR map = make_wrapper();
        map->add_net(CREATION_HUB::preserved());
        // An empty set is saved at the place the setting does not select. If the wrong one were
        // read, the installed set would not have the one net expected below.
        WRAPPER_PTR other = make_wrapper();
        ASSERT_TRUE(fs::create_directories(fs::path(path).parent_path()) || fs::is_directory(fs::path(path).parent_path()));
        if (archive) {
            ASSERT_TRUE(KWF_DB_MANAGER::save_yem(path, map.get()));
            ASSERT_TRUE(other->write_text_file(path + ".kwf", false, nullptr));
        } else {
            ASSERT_TRUE(map->write_text_file(path, false, nullptr));
            // Dropping the last four characters, .kwf, turns the text file's path into that of the
            // archive. The archive branch above goes the other way by appending them.
            ASSERT_TRUE(KWF_DB_MANAGER::save_yem(path.substr(0, path.size() - 4), other.get()));
        }
        GANDE_WUD_UTILITY wud(c.hub.env.get());
        wud.process_partitions();
        EXPECT_TRUE(wud.create_postfit_kwf());
        const KWF_INTERFACE_WRAPPER* installed = kwf_drl_get_kwf_wrapper_ptr();
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->get_num_nets(), 1);
    }
}

// A flow that cannot keep routing is not a failure: create_postfit_kwf still returns true and
// simply installs nothing. Each block uses its own hub, so none sees another's flags.
TEST(GandeWudCreation, FlowsThatCannotKeepRoutingMakeNone)
{
    {
        CREATION_HUB c(kwf_setup().switch_on("eco_skip_vpr"));
        c.hub.fixture.cmp->set_eco_compile(true);
        // The environment was built before the compile became an ECO compile. It is therefore
        // dropped, the cached ECO switches are read again, and a new one is made from the changed
        // compile.
        c.hub.env.reset();
        GANDE_ECO_IMPL::reload_switches_for_test();
        c.hub.env = std::make_unique<GANDE_ENV>(c.hub.fixture.cmp, 0, nullptr);
        c.save_map({CREATION_HUB::preserved()});
        GANDE_WUD_UTILITY wud(c.hub.env.get());
        EXPECT_TRUE(wud.create_postfit_kwf());
        GANDE_ECO_IMPL::reload_switches_for_test();
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
        // Stopped before loading anything.
        EXPECT_EQ(c.hub.fixture.debug_lines_with("create_postfit_kwf: ").size(), 1u);
        EXPECT_TRUE(c.hub.fixture.debug_lines_with("WUD KWF has constraints").empty());
    }
    {
        // A compile of the post-fit operations alone.
        CREATION_HUB c;
        c.save_map({CREATION_HUB::preserved()});
        c.hub.fixture.cmp->set_fitter_post_operations_only(true);
        GANDE_WUD_UTILITY wud(c.hub.env.get());
        EXPECT_TRUE(wud.create_postfit_kwf());
        c.hub.fixture.cmp->set_fitter_post_operations_only(false);
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
        EXPECT_EQ(c.hub.fixture.debug_lines_with("create_postfit_kwf: Post-fit KWF not supported for current flow").size(),
                  1u);
    }
    {
        // Map constraints without nets: installed as they are (until the
        // incremental utility finds them empty).
        CREATION_HUB c;
        c.save_map({});
        GANDE_WUD_UTILITY wud(c.hub.env.get());
        wud.process_partitions();
        wud.create_postfit_kwf();
        EXPECT_EQ(c.hub.fixture.debug_lines_with("User+WUD KWF has constraints for 0 nets").size(), 1u);
        EXPECT_TRUE(c.hub.fixture.debug_lines_with("Loaded previous routing constraints").empty());
    }
}

// The preserved set has one net and the user's file another, so a successful merge gives two. In
// all three cases the stage1 net must survive, whatever happens to the user's file.
TEST(GandeWudCreation, TheUsersFileJoinsThePreservedRouting)
{
    struct CASE {
        bool skip;
        const char* text;
        int nets;
        int warnings;
    };
    const std::string user_file = "kwf 1\nnet 0 u_pr|r2 u_pr|r2\nstep 0x80000021\nend 1\n";
    const CASE cases[] = {
        {true, user_file.c_str(), 1, 1},       // ignored with the warning
        {false, user_file.c_str(), 2, 0},      // merged
        {false, "kwf 1\nnet garbled\n", 1, 0}, // unreadable: the preserved routing alone
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(k.text);
        HUB_SETUP setup = kwf_setup().switch_on("wud_keep_routing_based_on_current_placement");
        if (k.skip) setup.switch_on("wud_skip_user_kwf");
        setup.set(891, "user.kwf");
        CREATION_HUB c(setup);
        // The file can be written only after the hub exists, because the hub's constructor empties
        // the work folder. That folder is also the working and project folder, so the plain name
        // in the setting finds it.
        std::ofstream(c.work.dir / "user.kwf") << k.text;
        c.save_map({CREATION_HUB::preserved()});
        GANDE_WUD_UTILITY wud(c.hub.env.get());
        wud.process_partitions();
        wud.create_postfit_kwf();
        ASSERT_NE(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_num_nets(), k.nets);
        EXPECT_NE(kwf_drl_get_kwf_wrapper_ptr()->find_net("u_core|stage1"), nullptr);
        EXPECT_EQ(c.hub.fixture.count_message(171116), k.warnings);
        EXPECT_EQ(c.hub.fixture.count_message(196001), 0); // a bad user file is no error of the compile
    }
}

// The flow flag is set before create_postfit_kwf, which is where the steps are hardened. The saved
// net has two steps that were not hard, hence the count of 2 in the debug line.
TEST(GandeWudCreation, PartialReconfigurationMakesEveryStepHard)
{
    CREATION_HUB c;
    c.save_map({CREATION_HUB::preserved()});
    JEX_PR_UTILITY::get_instance(true)->set_pr_flow(true);
    GANDE_WUD_UTILITY wud(c.hub.env.get());
    wud.process_partitions();
    wud.create_postfit_kwf();
    ASSERT_NE(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    EXPECT_EQ(c.hub.fixture.debug_lines_with("set IS_HARD for 2 KWF steps").size(), 1u);
    for (const KWF_STEP& step : kwf_drl_get_kwf_wrapper_ptr()->find_net("u_core|stage1")->steps)
        EXPECT_TRUE(step.test_flag(KWF_STEP_FLAG_IS_HARD));
}

// Merges the previous tile settings of two partitions. A tile previously at maximum power is fixed
// now, while one previously at low power is only remembered and stays unconstrained.
TEST(GandeWudTiles, KeepingPartitionsFixTheirTilesAndRememberLowPower)
{
    for (const bool switch_on : {false, true}) {
        HUB_SETUP setup = kwf_setup();
        if (switch_on) setup.switch_on("gande_wud_preserve_low_power_tiles_from_zlp");
        TILE_HUB hub(setup);
        // Importing the leaf makes tile 3 depend on the switch, since the leaf is the only
        // partition that used it at low power.
        hub.partition("leaf")->set_imported(true);
        const int n = 6;
        // After padding, core has {0, 1, 1, -1, -1, -1} and uses tiles 0 and 1. The leaf has {1,
        // 0, -1, 1, -1, -1} and uses tiles 0 and 3. Its maximum-power setting for tile 1 does not
        // count, as it did not use that tile.
        hub.tiles("core", {0, 1, 1, -1}, {true, true, false, false}, n);
        hub.tiles("leaf", {1, 0, -1, 1}, {true, false, false, true}, n);
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        wud.constrain_tiles();
        SCOPED_TRACE(switch_on ? "switch on" : "switch off");
        KRB_PWR_TILE_SETTING_INFO* tiles = hub.chip_tiles();
        ASSERT_NE(tiles, nullptr);
        ASSERT_EQ(tiles->get_num_pwr_setting_tiles(), n);
        // Maximum power from core beats low power from leaf.
        EXPECT_TRUE(tiles->is_tile_constrained(0));
        EXPECT_FALSE(tiles->is_tile_constrained(1));
        EXPECT_TRUE(wud.get_previous_compile_tile_setting_was_low_power(1));
        // A post-fit setting without preserved routing through the tile.
        EXPECT_FALSE(wud.get_previous_compile_tile_setting_was_low_power(2));
        // Only the imported leaf ran tile 3 at low power.
        EXPECT_EQ(wud.get_previous_compile_tile_setting_was_low_power(3), switch_on);
        EXPECT_FALSE(tiles->is_tile_constrained(3));
        // Previous low power is not written into the current settings, so even the remembered
        // tiles still read as high speed.
        for (int i = 0; i < n; ++i) EXPECT_EQ(tiles->get_tile_setting(i), KRB_PWR_TILE_SETTING_HIGH_SPEED) << i;

        // A second merge changes nothing.
        const std::vector<std::string> before = hub.fixture.debug_lines_with("tiles with previous power settings");
        wud.constrain_tiles();
        EXPECT_TRUE(tiles->is_tile_constrained(0));
        EXPECT_FALSE(tiles->is_tile_constrained(1));
        EXPECT_TRUE(wud.get_previous_compile_tile_setting_was_low_power(1));
        for (int i = 0; i < n; ++i) EXPECT_EQ(tiles->get_tile_setting(i), KRB_PWR_TILE_SETTING_HIGH_SPEED) << i;
    }
}

// The counterpart of tile 2 in the test above: the setting is again low power on a tile not marked
// as used, but now a preserved net runs through that tile, and this makes the setting count.
TEST(GandeWudTiles, PostFitSettingCountsWherePreservedRoutingRuns)
{
    TILE_HUB hub;
    const MOLP_DIE_INFO* die = routed_die();
    ASSERT_NE(die, nullptr);
    ASSERT_GE(die->get_num_tiles(), 3);
    const MOLP_GID through = element_in_tile(die, 2);
    ASSERT_NE(through, MOLP_ILLEGAL_GID);
    // The settings must cover the tiles of the real die, because the tile of a routing element is
    // looked up there and not in a made-up range.
    const int n = die->get_num_tiles();
    hub.tiles("core", {0, -1, 1}, {true, false, false}, n); // tile 2 only as a post-fit setting
    hub.tiles("leaf", {}, {}, n);
    // This set is not detached: constrain_tiles is given no set and finds this one as the
    // installed set. It is not released here; the hub's destructor clears the pointer.
    KWF_INTERFACE_WRAPPER* installed = kwf_drl_kwf_wrapper_factory();
    installed->add_net(net("u_core|stage1", {{through}}));
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    wud.constrain_tiles();
    EXPECT_TRUE(hub.chip_tiles()->is_tile_constrained(0));
    EXPECT_TRUE(wud.get_previous_compile_tile_setting_was_low_power(2));
    EXPECT_FALSE(hub.chip_tiles()->is_tile_constrained(2));
}

// In a fast recompile the tiles are frozen with the settings they have, without looking at
// partitions, so process_partitions is not called. Tile 1 stays at low power and tiles 0 and 2
// make up the two reported at maximum power.
TEST(GandeWudTiles, EcoStyleCompileConstrainsEveryTileAsItIs)
{
    KWF_HUB hub;
    hub.fixture.cmp->set_fast_recompile(true);
    KRB_PWR_TILE_SETTING_INFO* tiles = hub.env->get_chip_db_entry()->init_pwr_tile_setting_info_if_needed(3);
    tiles->set_tile_setting(1, KRB_PWR_TILE_SETTING_LOW_POWER);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.constrain_tiles();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tiles->is_tile_constrained(i));
    EXPECT_EQ(tiles->get_tile_setting(1), KRB_PWR_TILE_SETTING_LOW_POWER);
    // The low-power memory is for settings taken from partitions. Here the setting itself is
    // constrained, so nothing is remembered.
    EXPECT_FALSE(wud.get_previous_compile_tile_setting_was_low_power(1));
    EXPECT_EQ(hub.fixture.debug_lines_with("constrained 2 tiles to max power").size(), 1u);
}

// An earlier constraint wins over the partitions. Core asks for maximum power on all four tiles,
// but tile 2 is already fixed at low power and must keep that without raising an internal error,
// while tile 0 is fixed as usual.
TEST(GandeWudTiles, ATileConstrainedBeforeKeepsItsSetting)
{
    TILE_HUB hub;
    KRB_PWR_TILE_SETTING_INFO* tiles = hub.env->get_chip_db_entry()->init_pwr_tile_setting_info_if_needed(4);
    tiles->set_tile_setting(2, KRB_PWR_TILE_SETTING_LOW_POWER);
    tiles->set_tile_constrained(2, true);
    hub.tiles("core", {0, 0, 0, 0}, {true, true, true, true}, 4);
    hub.tiles("leaf", {}, {}, 4);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_EQ(internal_error_of([&] { wud.constrain_tiles(); }), "");
    EXPECT_EQ(tiles->get_tile_setting(2), KRB_PWR_TILE_SETTING_LOW_POWER);
    EXPECT_TRUE(tiles->is_tile_constrained(2));
    EXPECT_TRUE(tiles->is_tile_constrained(0));
}

namespace {

// Checks the per-connection view of the installed set. The preserved net runs from stage1 to
// inv~comb only, so the input of inv~comb is marked and the leaf register's input is not.
TEST(GandeWudKwfUtil, TheInstalledSetMarksTheConnectionsItRoutes)
{
    CREATION_HUB c;
    GANDE_WUD_UTILITY wud(c.hub.env.get());
    EXPECT_EQ(wud.get_kwf_util(false), nullptr); // nothing installed yet
    c.save_map({CREATION_HUB::preserved()});
    wud.process_partitions();
    ASSERT_TRUE(wud.create_postfit_kwf());
    JEX_KWF_UTIL* util = wud.get_kwf_util(false);
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(wud.get_kwf_util(false), util); // made once
    KRB_ATOM_ITERM* into_inv = c.hub.atom("u_core|inv~comb")->get_input_term_by_type(DB_DATA_A);
    ASSERT_NE(into_inv, nullptr);
    // Any connected input of the leaf register will do. The loop skips empty slots and inputs
    // without a source, and ends with the last one that has a source.
    KRB_ATOM_ITERM* into_leaf = nullptr;
    for (KRB_ATOM_ITERM* iterm : c.hub.atom("u_core|u_leaf|r")->iterms())
        if (iterm != nullptr && iterm->get_source() != nullptr) into_leaf = iterm;
    ASSERT_NE(into_leaf, nullptr);
    EXPECT_TRUE(wud.has_routing_constraints(into_inv));
    EXPECT_FALSE(wud.has_routing_constraints(into_leaf));
    // The incremental utility asks the same through its preservation slot.
    wud.update_iterm_routing_preservation_info(into_leaf, into_inv); // nothing to hand on
    EXPECT_FALSE(wud.has_routing_constraints(into_leaf));
    wud.update_iterm_routing_preservation_info(into_inv, into_leaf);
    EXPECT_TRUE(wud.has_routing_constraints(into_leaf));
    // Made anew from the installed set, the handed-on mark is gone.
    EXPECT_NE(wud.get_kwf_util(true), nullptr);
    EXPECT_FALSE(wud.has_routing_constraints(into_leaf));
    EXPECT_TRUE(wud.has_routing_constraints(into_inv));
    EXPECT_FALSE(c.hub.fixture.debug_lines_with("Created JEX_KWF_UTIL based on VPR KWF").empty());
}

TEST(GandeWudKwfUtil, SelectionStatisticsGoToTheRegressionRecord)
{
    CREATION_HUB c;
    c.save_map({CREATION_HUB::preserved()});
    // The record has to exist before create_postfit_kwf runs, so that the selection has somewhere
    // to put its statistics. It is process-wide and is destroyed at the end so that later tests do
    // not write to it.
    HEP_TB2_WUD_INFO* tb2 = HEP_TB2_WUD_INFO::create_instance();
    GANDE_WUD_UTILITY wud(c.hub.env.get());
    wud.process_partitions();
    ASSERT_TRUE(wud.create_postfit_kwf());
    const int partitions = c.hub.manager()->get_num_partitions();
    EXPECT_EQ(tb2->get_int_data_num_partition(), partitions);
    const int core = c.hub.pid("core");
    EXPECT_GT(tb2->get_partition_data(core, 0, -1), 0);                              // nodes
    EXPECT_EQ(tb2->get_partition_data(core, 2, -1) > 0, true);                       // logic elements
    // Valid partition ids run from 0 to partitions - 1, so this is the first one outside, and the
    // caller's default of -1 comes back.
    EXPECT_EQ(tb2->get_partition_data(partitions, 0, -1), -1);                       // no such partition
    EXPECT_FALSE(tb2->get_bool_data(0, true));                                       // no hard-block partition
    EXPECT_EQ(tb2->get_int_data(4, -1), 0);                                          // PLLs
    EXPECT_EQ(c.hub.fixture.debug_lines_with("WUD_PARTITIONS_STATS").size(), static_cast<std::size_t>(partitions));
    HEP_TB2_WUD_INFO::destroy();
}

// Follows a fit from preparation to cleaning up. Both ends may be called more than once in a fit,
// so the test calls each twice and checks that the work was done a single time.
TEST(GandeWudFlow, AFitPreparesPreservationOnceOnTheIncrementalDesign)
{
    HUB_SETUP setup = kwf_setup();
    setup.design = "incremental";
    KWF_HUB hub(setup);
    GANDE_INCREMENTAL_UTILITY* incremental = hub.env->get_netlist_reuse_utility();
    ASSERT_NE(incremental, nullptr);
    // The results must be present before the preparation, or finding none afterwards would not
    // show that it cleared them.
    ASSERT_GT(hub.env->get_chip_db_entry()->get_dfp_result()->get_num_dfp_result_xrs(), 0);
    EXPECT_TRUE(gande_wud_prepare_preservation(hub.env.get(), incremental));
    GANDE_WUD_UTILITY* wud = incremental->get_impl()->get_preservation_utility();
    ASSERT_NE(wud, nullptr);
    EXPECT_EQ(hub.fixture.count_message(171098), 1); // the partition compiled for another part
    EXPECT_TRUE(hub.messages(171096).empty()); // the moved region's register follows it
    EXPECT_EQ(hub.fixture.count_message(171119), 1);
    EXPECT_EQ(hub.env->get_chip_db_entry()->get_dfp_result()->get_num_dfp_result_xrs(), 0);
    // The empty flow, made with the hub, now reads the partition records.
    const GANDE_EMPTY_UTILITY* empty = incremental->get_impl()->get_empty_utility();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->get_impl()->get_preservation_utility(), wud);
    // Early placement and placement both prepare: the second finds it done.
    EXPECT_TRUE(gande_wud_prepare_preservation(hub.env.get(), incremental));
    EXPECT_EQ(incremental->get_impl()->get_preservation_utility(), wud);
    // The message about the other part still stands at one, so the second call did not process the
    // partitions again.
    EXPECT_EQ(hub.fixture.count_message(171098), 1);
    EXPECT_TRUE(incremental->create_postfit_kwf());
    gande_wud_finish_preservation(hub.env.get(), incremental);
    gande_wud_finish_preservation(hub.env.get(), incremental);
    // The first finish did the cleaning and the second found nothing left to do, which leaves a
    // single debug line for the two calls.
    EXPECT_EQ(hub.fixture.debug_lines_with("clear_invalid_atom_properties()").size(), 1u);
}

// Without a post-fit partition the preparation succeeds but creates no utility. Code that runs
// after it must therefore accept a null preservation utility, as gande_wud_finish_preservation
// does here.
TEST(GandeWudFlow, NoPostFitPartitionNoPreservationUtility)
{
    KWF_HUB hub; // the partitioned design: every partition from synthesis
    GANDE_INCREMENTAL_UTILITY* incremental = hub.env->get_netlist_reuse_utility();
    ASSERT_NE(incremental, nullptr);
    EXPECT_TRUE(gande_wud_prepare_preservation(hub.env.get(), incremental));
    EXPECT_EQ(incremental->get_impl()->get_preservation_utility(), nullptr);
    gande_wud_finish_preservation(hub.env.get(), incremental); // nothing to clean
    EXPECT_TRUE(hub.fixture.debug_lines_with("clear_invalid_atom_properties()").empty());
    EXPECT_FALSE(gande_wud_save_map_kwf(hub.env.get())); // nothing routed
}

} // namespace
