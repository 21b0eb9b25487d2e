// Black-boxing: module state, walks, keep strategies, expansion, keep-set
// computation, statistics and banners.
#include "fitter/holma/holma_bbic.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/test/holma_fit_fixture.h"
#include "vlg_dev/dev_device.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_re_network_splitter.h"
#include "comp_tov/tov_root.h"
#include "db_hep/hep_utpl_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_routing_model.h"
#include "db_r9w/r9w_directives.h"
#include "db_wif/wif_manager.h"
#include "db_zal/test/zal_fixture.h"
#include "db_zal/zal_namespace.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "koj_lof/lof_interface.h"
#include "comp_tov/tov_utils.h"
#include "vrl_roz/roz_manager.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "periph_marku/marku_env.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Process-wide state back to its start before and after each test.
struct BBIC_TEST : ::testing::Test {
    // The reset also runs before the body because suites such as BbicDeadZones and BbicRoundTrip
    // do not use this fixture and may have left process-wide state behind when a test of this
    // suite starts.
    void SetUp() override { reset(); }
    void TearDown() override
    {
        // The captured debug lines are printed only for a failed test. Many checks below compare
        // counts of these lines, so the printed lines show which message was absent or appeared
        // too often.
        if (HasFailure())
            for (const std::string& line : capture.debug_lines) std::printf("  debug: %s\n", line.c_str());
        reset();
    }
    static void reset()
    {
        // The configuration goes first because forbid_id_manipulation() below takes the lock from
        // the switch forbid_atom_id_manipulation, as ResetNextAtomIdLeavesTheLockAsItFoundIt
        // shows. In the other order a test that turned the switch on would hand its lock to the
        // next one.
        cfg_reset_for_test();
        KRB_ATOM_NODE::forbid_id_manipulation();
        holma_bbic_reset_for_test();
        gen_reset_hack_warnings_for_test();
        // The tests create their designs under TOV_ROOT, mostly with the same name "r" and the
        // same partition names. Dropping them here lets the next test create its own design and
        // find its partitions numbered from the start.
        TOV_ROOT::get()->reset();
    }
    // GoogleTest builds a new fixture object for each test, so the captured lines start empty. A
    // test with several phases clears debug_lines itself between them, otherwise the counts of the
    // earlier phase would add to the later ones.
    MSG_CAPTURE capture;

    // Counts lines, not occurrences: a line that holds the fragment twice counts once. The
    // fragment may stand anywhere in the line, so a short fragment also matches longer messages
    // that contain it.
    int count_debug(const std::string& fragment) const
    {
        return int(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                 [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }
};

using krb_test::add_port;
KRB_ATOM_NODE* add(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name)
{
    return krb_test::add_atom(netlist, type, name);
}

KRB_ATOM_OTERM* out_of(KRB_ATOM_NODE* atom)
{
    // A port keeps its output on the boundary-port object and has to be asked there, while other
    // atoms give their preferred output. wire() goes through here, so a port and a cell can both
    // be used as a source.
    return atom->is_port() ? atom->cast_to_boundary_port()->get_port_output() : atom->get_preferred_oterm();
}

// Makes a new input on the sink and hangs it on the source's output. For a port as sink the
// existing port input is used, and the port type and index are ignored. The input is returned so
// that a test can mark it global, map it or look at its source later.
KRB_ATOM_ITERM* wire(KRB_ATOM_NODE* source, KRB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port = DB_DATA_IN, unsigned index = 0)
{
    KRB_ATOM_ITERM* iterm = sink->is_port() ? sink->cast_to_boundary_port()->get_port_input()
                                            : sink->create_iterm_by_type(port, index);
    out_of(source)->insert_fanout(iterm);
    return iterm;
}

// Adds a box to the netlist, with or without contents. A null child gives a stub that stands for
// nothing below it, which the walk and the filter treat as an atom of its own.
KRB_ATOM_BLACKBOX* add_box(KRB_ATOM_NETLIST& netlist, const std::string& name, KRB_ATOM_NETLIST* child)
{
    // The cast holds because the factory is asked for a blackbox one argument earlier. If the type
    // passed here changes, the cast must change with it.
    auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
    box->set_instance_name(name);
    netlist.add_node(box);
    // Both ends of the link are set: the box finds its contents through the child pointer, and the
    // child finds its box through the parent pointer. Setting one alone would leave the hierarchy
    // passable in one direction only.
    if (child != nullptr) {
        box->set_child_netlist(child);
        child->set_parent_blackbox(box);
    }
    return box;
}

// A new bound input or output port of a box.
KRB_ATOM_ITERM* box_in(KRB_ATOM_BLACKBOX* box, const std::string& port)
{
    KRB_ATOM_ITERM* iterm = box->create_input_term(DB_DATA_IN);
    // Binding by name takes an input and an output terminal, of which one is null: here the
    // output, in box_out the input. The new terminal has no driver yet, so the caller connects it
    // with insert_fanout.
    box->set_port_by_name(port, iterm, nullptr);
    return iterm;
}
KRB_ATOM_OTERM* box_out(KRB_ATOM_BLACKBOX* box, const std::string& port)
{
    KRB_ATOM_OTERM* oterm = box->create_output_term(DB_PORT_OUT);
    box->set_port_by_name(port, nullptr, oterm);
    return oterm;
}

// The order of the atoms is kept, so a comparison of the result also checks the order of a walk
// and not just its contents.
std::vector<std::string> names_of(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    std::vector<std::string> out;
    for (KRB_ATOM_NODE* a : atoms) out.push_back(a->get_string_hpath());
    return out;
}

bool holds(const BBIC_KEEP_SET& keep, KRB_ATOM_NODE* atom) { return keep.find(atom) != keep.end(); }

// A design with a top partition and a partition "p" below it, and a netlist
// of an input port driving a register.
struct PORT_AND_REGISTER {
    // The partitions belong to the design under TOV_ROOT, while the netlist is a member that ends
    // with this object. The constructor does not attach the netlist to a partition: tests that
    // need the link call set_netlist on part themselves.
    TOV_PARTITION* top = nullptr;
    TOV_PARTITION* part = nullptr;
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* in = nullptr;
    KRB_ATOM_NODE* ff = nullptr;
    PORT_AND_REGISTER()
    {
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", nullptr);
        top = design->create_partition("top", nullptr, nullptr);
        part = design->create_partition("p", nullptr, top);
        in = add_port(netlist, "in", true);
        ff = add(netlist, KRB_ATOM_FF_ENUM, "ff");
        wire(in, ff);
    }
};

// ---- state ---------------------------------------------------------------------

TEST_F(BBIC_TEST, TypedModelLookUpAndStateNames)
{
    WIF_STATE state;
    KRB_ATOM_NETLIST netlist;
    state.add_model("netlist", std::make_unique<KRB_ATOM_WIF_MODEL>(&netlist));
    state.add_model("other", std::make_unique<R9W_WIF_MODEL>());

    // A name that is not in the state gives null without a message, so callers can use the look-up
    // to ask whether a model exists. A model that exists with another type is an internal error,
    // as the check on "other" shows.
    EXPECT_EQ(get_typed_model<KRB_ATOM_WIF_MODEL>(&state, "missing"), nullptr);
    EXPECT_TRUE(capture.debug_lines.empty());
    EXPECT_EQ(get_state_netlist(&state), &netlist);
    EXPECT_EQ(internal_error_of([&] { get_typed_model<KRB_ATOM_WIF_MODEL>(&state, "other"); }),
              "Model other does not have type krb_atom_netlist");
    // For the netlist absence is not tolerated: get_state_netlist fails with an internal error on
    // a state without the model, where get_typed_model would return null.
    WIF_STATE empty;
    EXPECT_EQ(internal_error_of([&] { get_state_netlist(&empty); }), "nm");

    TOV_STATE_ENUM value;
    holma_tov_state_enum_from_string(value, "fastforward");
    EXPECT_EQ(int(value), 11);
    holma_tov_state_enum_from_string(value, "final");
    EXPECT_EQ(int(value), TOV_STATE::FINAL);
    EXPECT_EQ(internal_error_of([&] { holma_tov_state_enum_from_string(value, ""); }), "!str.empty()");
    EXPECT_EQ(internal_error_of([&] { holma_tov_state_enum_from_string(value, "leapahead"); }),
              "Parse error: invalid enum string 'leapahead'.");
    // With a flag passed, an unknown name is reported through the flag instead of an internal
    // error. The flag starts as true so that the call must write it, and the value must still be
    // the FINAL set further up, so a failed parse leaves its target alone.
    bool ok = true;
    holma_tov_state_enum_from_string(value, "bogus", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(int(value), TOV_STATE::FINAL);
}

TEST_F(BBIC_TEST, ResetNextAtomIdLeavesTheLockAsItFoundIt)
{
    // The counter is read once, before the loop. Both passes therefore set the same target, before
    // + 5, and the second pass checks that setting the counter to the value it already has works
    // too.
    const int before = KRB_ATOM_NODE::get_next_id();
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        if (locked) cfg_set_on("forbid_atom_id_manipulation");
        else cfg_set_off("forbid_atom_id_manipulation");
        // The switch alone does not change the lock: this call takes the lock from it. It must
        // follow the cfg_set lines, or the pass would run with the lock of the pass before.
        KRB_ATOM_NODE::forbid_id_manipulation();
        // reset_next_atom_id has to change the counter even when the lock is on. It may open the
        // lock for the write, but the checks that follow demand that both the lock and the switch
        // are back as they were, whether the write succeeds or throws.
        reset_next_atom_id(unsigned(before) + 5);
        EXPECT_EQ(KRB_ATOM_NODE::get_next_id(), before + 5);
        EXPECT_EQ(KRB_ATOM_NODE::is_id_manipulation_forbidden(), locked);
        EXPECT_EQ(cfg_is_on("forbid_atom_id_manipulation", false), locked);
        // A reset the atom library refuses (a negative id) throws; the lock stays.
        EXPECT_NE(internal_error_of([] { reset_next_atom_id(0x80000000u); }), "");
        EXPECT_EQ(KRB_ATOM_NODE::is_id_manipulation_forbidden(), locked);
        EXPECT_EQ(cfg_is_on("forbid_atom_id_manipulation", false), locked);
    }
    // The loop ends with the lock on and a refused reset behind it. The lock is taken off first
    // and the counter is then set to a known valid value, so that the atoms of later tests get
    // usable ids.
    cfg_set_off("forbid_atom_id_manipulation");
    KRB_ATOM_NODE::forbid_id_manipulation();
    reset_next_atom_id(unsigned(before) + 5);
}

TEST_F(BBIC_TEST, PartitionNamedStates)
{
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", nullptr);
    TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
    EXPECT_EQ(top->get_active_state_name(), "current");
    // The empty name stands for the active state and not for a fixed one. Further down, after the
    // switch to "bbic_empty", the same call returns the new state.
    EXPECT_EQ(top->get_named_state(""), top->get_named_state("current"));
    WIF_STATE* empty = top->create_named_state("bbic_empty");
    EXPECT_TRUE(top->has_named_state("bbic_empty"));
    // Creating a state under a name already in use is an internal error and does not return the
    // existing state, so callers ask has_named_state first or remove the old one.
    EXPECT_NE(internal_error_of([&] { top->create_named_state("bbic_empty"); }), "");
    EXPECT_TRUE(top->set_active_named_state("bbic_empty"));
    EXPECT_EQ(top->get_named_state(""), empty);
    // The active state cannot be removed. Code that drops an empty state therefore has to make
    // "current" active first, as the next lines do and as EmptyStateSwitchAndShutdown expects of
    // the shutdown.
    EXPECT_NE(internal_error_of([&] { top->remove_named_state("bbic_empty"); }), "");
    EXPECT_TRUE(top->set_active_named_state("current"));
    EXPECT_TRUE(top->remove_named_state("bbic_empty"));
    EXPECT_FALSE(top->has_named_state("bbic_empty"));
    // Switching to a state that does not exist returns false and raises no error, unlike removing
    // the active one or creating a duplicate.
    EXPECT_FALSE(top->set_active_named_state("bbic_empty"));
}

// ---- hierarchical walk ----------------------------------------------------------

TEST_F(BBIC_TEST, HierarchicalWalkReplacesFilledBoxesByTheirAtoms)
{
    KRB_ATOM_NETLIST top, child, empty;
    top.set_instance_name("top");
    add_port(top, "tin", true);
    add(top, KRB_ATOM_FF_ENUM, "a");
    add_box(top, "u_full", &child);
    add(top, KRB_ATOM_FF_ENUM, "b");
    add_box(top, "u_stub", nullptr);
    add_box(top, "u_empty", &empty);
    add(top, KRB_ATOM_FF_ENUM, "c");
    add_port(child, "u_full|in", true);
    add(child, KRB_ATOM_FF_ENUM, "u_full|r");
    // The atoms of u_full stand exactly where the box stood, between a and b, and the child's own
    // port u_full|in is left out although the top's port tin is listed. A box with no child and a
    // box with an empty child both stay in the list as themselves.
    EXPECT_EQ(names_of(holma_hier_atoms(&top)),
              (std::vector<std::string>{"tin", "a", "u_full|r", "b", "u_stub", "u_empty", "c"}));
    EXPECT_TRUE(holma_hier_atoms(&empty).empty());
}

// ---- forests -----------------------------------------------------------------------

TEST_F(BBIC_TEST, CopyForestKeepsThePathsToMatchingNodes)
{
    // The forest is 1 -> {2 -> {3, 4}, 5} and 6 -> 7. append_root and append_child return the
    // index of the new node, and that index, not the stored value, is what the next append_child
    // takes as parent.
    FOM::FOREST<int> from;
    const int r1 = from.append_root(1);
    const int a = from.append_child(r1, 2);
    from.append_child(a, 3);
    from.append_child(a, 4);
    from.append_child(r1, 5);
    const int r2 = from.append_root(6);
    from.append_child(r2, 7);

    BBIC_ID_SET ids(60);
    ids.insert(4);
    FOM::FOREST<int> to;
    // Only 4 matches, and it brings its ancestors 2 and 1 along, because a node cannot be kept
    // without the path from its root. Its sibling 3, the branch 5 and the whole tree under 6 hold
    // no match and are dropped, which leaves 1 -> 2 -> 4.
    copy_forest_to_kept_nodes(to, from, {&ids, nullptr});
    FOM::FOREST<int> expected;
    // Read from the inside out: root 1 is made first, 2 goes below it and 4 below that, since each
    // call returns the index that the enclosing one needs.
    expected.append_child(expected.append_child(expected.append_root(1), 2), 4);
    EXPECT_TRUE(forests_equal(to, expected));

    BBIC_ID_SET none(60);
    // No node of the forest has the value 99, so no path is copied and the result has no roots,
    // not bare roots without children.
    none.insert(99);
    FOM::FOREST<int> nothing;
    copy_forest_to_kept_nodes(nothing, from, {&none, nullptr});
    EXPECT_TRUE(nothing.empty());
    // The target still holds the first copy. The function demands an empty target and does not
    // merge into one, so a caller that wants to reuse a forest must clear it first.
    EXPECT_EQ(internal_error_of([&] { copy_forest_to_kept_nodes(to, from, {&ids, nullptr}); }), "to_forest.empty()");
}

TEST_F(BBIC_TEST, ForestsEqual)
{
    // Builds 1 -> 2, with an optional child 3 and an optional second root 9. Each comparison below
    // differs in one of the two, so a failure points to either the root level or the child level.
    auto make = [](bool extra_root, bool extra_child) {
        FOM::FOREST<int> f;
        const int r = f.append_root(1);
        f.append_child(r, 2);
        if (extra_child) f.append_child(r, 3);
        if (extra_root) f.append_root(9);
        return f;
    };
    EXPECT_TRUE(forests_equal(FOM::FOREST<int>(), FOM::FOREST<int>()));
    EXPECT_TRUE(forests_equal(make(false, false), make(false, false)));
    EXPECT_FALSE(forests_equal(make(false, false), make(true, false)));
    // The same pair as above with the sides swapped: an extra root must be noticed on the left as
    // well as on the right, which a loop over only one side's roots would miss.
    EXPECT_FALSE(forests_equal(make(true, false), make(false, false)));
    EXPECT_FALSE(forests_equal(make(false, false), make(false, true)));
}

TEST_F(BBIC_TEST, KeepSetBorderAsInputTerminals)
{
    // a -> b -> c, b kept: b's input from a and c's input from b.
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* a = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "a");
    KRB_ATOM_NODE* b = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "b");
    KRB_ATOM_NODE* c = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "c");
    KRB_ATOM_ITERM* into_b = wire(a, b, DB_DATA_A);
    KRB_ATOM_ITERM* into_c = wire(b, c, DB_DATA_A);
    BBIC_KEEP_SET keep(60);
    keep.insert(b);
    BBIC_ITERM_SET border(60);
    // A null entry is a value the collection would not produce, so if it survived, the size check
    // below would see three entries and not two.
    border.insert(nullptr); // cleared first
    collect_keep_set_boundary_iterms(border, keep);
    EXPECT_EQ(border.size(), 2u);
    EXPECT_NE(border.find(into_b), border.end());
    EXPECT_NE(border.find(into_c), border.end());
    // With all three atoms kept, both ends of each connection lie inside the set and nothing
    // crosses the border. The border set still holds the two terminals of the first call, so the
    // size of zero also shows that the call starts from an empty set.
    keep.insert(a);
    keep.insert(c);
    collect_keep_set_boundary_iterms(border, keep);
    EXPECT_EQ(border.size(), 0u);
}

// ---- strategies and predicates ------------------------------------------------------

TEST_F(BBIC_TEST, PortStrategyWithBothSwitchesOffAndBannerOnce)
{
    cfg_set_off("bbic_keep_to_boundary_reg");
    PORT_AND_REGISTER d;
    BBIC_KEEP_SET keep(60);
    // With the boundary-register switch off, only the port enters the set and the register it
    // drives stays out. The second call works on the same set and must add nothing, while the
    // message counted below must still have appeared just once.
    blackboxify(d.top, &d.netlist, &keep);
    blackboxify(d.top, &d.netlist, &keep);
    EXPECT_EQ(keep.size(), 1u);
    EXPECT_TRUE(holds(keep, d.in));
    EXPECT_EQ(count_debug("tracked by case 476317"), 1);
    EXPECT_EQ(internal_error_of([&] { blackboxify(nullptr, &d.netlist, &keep); }), "partition");
}

TEST_F(BBIC_TEST, ConesStopAtWorkingRegistersAndCountAtomsOnce)
{
    // in -> l1 -> ff (working) -> l2 ; in -> l3 -> bff (bypassed) -> l4
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* in = add_port(netlist, "in", true);
    KRB_ATOM_NODE* l1 = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "l1");
    KRB_ATOM_NODE* ff = add(netlist, KRB_ATOM_FF_ENUM, "ff");
    KRB_ATOM_NODE* l2 = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "l2");
    KRB_ATOM_NODE* l3 = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "l3");
    KRB_ATOM_NODE* bff = add(netlist, KRB_ATOM_FF_ENUM, "bff");
    KRB_ATOM_NODE* l4 = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "l4");
    // Bypassing makes this register transparent for the cones: the walk goes through it to l4 and
    // counts it, while at ff it stops. Without this call the forward count would drop from 5 to 3,
    // for in, l1 and l3.
    HEP_UTPL_UTIL::bypass_ff(bff);
    wire(in, l1, DB_DATA_A);
    wire(l1, ff);
    wire(ff, l2, DB_DATA_A);
    wire(in, l3, DB_DATA_A);
    wire(l3, bff);
    wire(bff, l4, DB_DATA_A);

    BBIC_KEEP_SET keep(60);
    // in, l1, l3, bff, l4 counted; ff kept but not counted; l2 not reached.
    EXPECT_EQ(keep_forward_cone_to_registers(in, keep), 5);
    EXPECT_TRUE(holds(keep, ff));
    EXPECT_FALSE(holds(keep, l2));
    // A second root overlapping the first counts only itself.
    EXPECT_EQ(keep_forward_cone_to_registers(l3, keep), 1);
    BBIC_KEEP_SET back(60);
    EXPECT_EQ(keep_backward_cone_to_registers(l4, back), 4); // l4, bff, l3, in
    BBIC_KEEP_SET back2(60);
    EXPECT_EQ(keep_backward_cone_to_registers(l2, back2), 1); // ff stops
    EXPECT_TRUE(holds(back2, ff));
}

TEST_F(BBIC_TEST, DeepChainDoesNotOverflow)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* first = add_port(netlist, "in", true);
    KRB_ATOM_NODE* previous = first;
    KRB_ATOM_NODE* last = nullptr;
    // One chain of 100000 cells behind the port makes a path far deeper than a walk with one call
    // frame per atom could be expected to survive. The cones must therefore keep their own list of
    // pending atoms and not recurse.
    for (int i = 0; i < 100000; ++i) {
        last = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "l" + std::to_string(i));
        wire(previous, last, DB_DATA_A);
        previous = last;
    }
    BBIC_KEEP_SET forward(60);
    EXPECT_EQ(keep_forward_cone_to_registers(first, forward), 100001);
    BBIC_KEEP_SET backward(60);
    // The port at the start of the chain counts in both directions: 100000 cells and the port give
    // 100001, once as the root of the walk and once as its far end.
    EXPECT_EQ(keep_backward_cone_to_registers(last, backward), 100001);
}

TEST_F(BBIC_TEST, KeepOneFanoutTakesTheLowestIdCandidate)
{
    KRB_ATOM_NETLIST netlist;
    KRB_ATOM_NODE* src = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "src");
    std::vector<KRB_ATOM_NODE*> sinks;
    // The ids are set by hand in an order that is neither rising nor falling. The lowest id, 3,
    // belongs to the second sink, so choosing the first or the last fan-out would give another
    // atom than the check expects.
    for (int id : {7, 3, 5}) {
        KRB_ATOM_NODE* s = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "s" + std::to_string(id));
        s->set_id(id);
        wire(src, s, DB_DATA_A);
        sinks.push_back(s);
    }
    BBIC_KEEP_SET keep(60);
    EXPECT_TRUE(keep_one_fanout(src->get_preferred_oterm(), keep));
    EXPECT_EQ(keep.size(), 1u);
    EXPECT_TRUE(holds(keep, sinks[1]));
    // The rule asks for one kept fan-out, not for one more. Since s3 is in the set already, the
    // call returns false and leaves the set alone, which lets the expansion passes come to rest.
    EXPECT_FALSE(keep_one_fanout(src->get_preferred_oterm(), keep)); // one is kept already

    KRB_ATOM_NETLIST other;
    KRB_ATOM_NODE* driver = add(other, KRB_ATOM_LCELL_COMB_ENUM, "d");
    // A port and a box are no candidates. With nothing else on the output the call returns false
    // and adds nothing, so false can mean either that a fan-out is kept already or that there is
    // none to keep.
    wire(driver, add_port(other, "o", false));
    driver->get_preferred_oterm()->insert_fanout(box_in(add_box(other, "b", nullptr), "d"));
    BBIC_KEEP_SET none(60);
    EXPECT_FALSE(keep_one_fanout(driver->get_preferred_oterm(), none));
    EXPECT_EQ(none.size(), 0u);
}

TEST_F(BBIC_TEST, ClockSkewRegisters)
{
    // The attribute calls below need a current interface, so it is set up first. The fixture's
    // reset does not take it down again, which is why the test ends with lof_reset_current().
    lof_init_for(0);
    KRB_ATOM_NETLIST netlist;
    // The rows trace the limits. A borrow of 200 with pulse width 0 is enough and 199 with width 1
    // is not, while width 2 is enough even with a borrow of 0. Without a pulse-width attribute, a
    // borrow of 500 does not count either.
    struct CASE {
        int tborrow;
        int pulse_width; // -1: no attribute
        bool expected;
    } cases[] = {{200, 0, true}, {199, 1, false}, {0, 2, true}, {500, -1, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tborrow);
        KRB_ATOM_NODE* ff = add(netlist, KRB_ATOM_FF_ENUM, "ff" + std::to_string(c.tborrow));
        lof_current_interface()->set_int_data(ff, LOF_INT_TBORROW, c.tborrow);
        // The attribute is left unset for -1 instead of being written as a negative number,
        // because the last row is about a register that has no such attribute at all.
        if (c.pulse_width >= 0) lof_current_interface()->set_enum_data(ff, LOF_ENUM_PULSE_WIDTH, c.pulse_width);
        EXPECT_EQ(is_clock_skew_ff(ff), c.expected);
    }
    // The type is tested too: a logic cell is no clock-skew register, whatever attributes it has
    // or lacks.
    EXPECT_FALSE(is_clock_skew_ff(add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lc")));
    lof_reset_current();
}

// ---- expansion ------------------------------------------------------------------------

TEST_F(BBIC_TEST, SevenLutRuleNeedsSevenDrivenInputs)
{
    const DB_INPUT_PORT_TYPE ports[] = {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D, DB_DATA_E, DB_DATA_F, DB_DATA_G};
    for (int inputs : {6, 7}) {
        SCOPED_TRACE(inputs);
        KRB_ATOM_NETLIST netlist;
        KRB_ATOM_NODE* lut = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
        for (int i = 0; i < inputs; ++i) wire(add(netlist, KRB_ATOM_FF_ENUM, "d" + std::to_string(i)), lut, ports[i]);
        BBIC_KEEP_SET keep(60);
        keep.insert(lut);
        expand_seven_luts(&netlist, keep);
        // With seven inputs, the seven drivers join the LUT and make 8. With six, the rule does
        // not apply and the set keeps its single atom, so no part of the inputs is added either.
        EXPECT_EQ(keep.size(), inputs == 7 ? 8u : 1u);
    }
}

TEST_F(BBIC_TEST, ExpansionIterations)
{
    PORT_AND_REGISTER d;
    BBIC_KEEP_SET keep(60);
    keep.insert(d.in);
    keep.insert(d.ff);
    // Both atoms are in the set already, so there is nothing to add and no line for a pass is
    // written. The hierarchical step still reports once, which shows that the function ran and did
    // not return at its start.
    expand_nodes_to_keep(d.part, &d.netlist, keep);
    EXPECT_EQ(count_debug("expand_nodes_to_keep["), 0);
    EXPECT_EQ(count_debug("expand_hierarchical added"), 1);

    // Boxes listed in reverse: each kept box keeps the box driving it, one
    // more per iteration, since that driver comes earlier in the walk.
    KRB_ATOM_NETLIST chain;
    std::vector<KRB_ATOM_BLACKBOX*> boxes(20);
    // The boxes enter the netlist from b19 down to b0, so the walk meets b0 last. When b0 brings
    // in b1, the walk has already gone past b1, and b1's own driver b2 has to wait for the next
    // pass.
    for (int i = 19; i >= 0; --i) boxes[std::size_t(i)] = add_box(chain, "b" + std::to_string(i), nullptr);
    for (int i = 0; i + 1 < 20; ++i)
        box_out(boxes[std::size_t(i + 1)], "q")->insert_fanout(box_in(boxes[std::size_t(i)], "d"));
    BBIC_KEEP_SET growing(60);
    growing.insert(boxes[0]);
    // The lines of the first half also contain messages of the expansion and would add to the
    // counts below.
    capture.debug_lines.clear();
    expand_nodes_to_keep(d.part, &chain, growing);
    // The chain would need 19 passes to bring in the other 19 boxes, one for each. Ten lines, with
    // [p:9] as the last because the numbering starts at 0, show that the passes are limited and
    // the expansion stops before the chain is complete.
    EXPECT_EQ(count_debug("expand_nodes_to_keep[p:"), 10);
    EXPECT_EQ(count_debug("expand_nodes_to_keep[p:9]"), 1);
}

// Each rule on a netlist where it adds one atom (`added`) and on one where
// that atom must stay out: KEPT are the atoms kept before the rule runs.
TEST_F(BBIC_TEST, ExpansionRulesAddOnlyWhatTheyOwn)
{
    // The QFB cases store mappings in this instance, so it must exist before the cases are built
    // and stay until the last one has run. It is destroyed at the end of the test because the
    // fixture's reset does not do so.
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    using BUILD = std::function<void(KRB_ATOM_NETLIST&, std::vector<KRB_ATOM_NODE*>&, KRB_ATOM_NODE*&)>;
    using RULE = std::function<void(KRB_ATOM_NETLIST&, BBIC_KEEP_SET&)>;
    // A case is a builder and a rule. The builder reports which atoms start in the set and which
    // single atom the rule may add, so one loop can check all the rules in the same way.
    struct CASE {
        const char* name;
        bool adds;
        BUILD build;
        RULE rule;
    };
    // SOURCE drives input PORT of SINK (a global input when GLOBAL); the
    // source is kept (KEEP_SOURCE) or the sink, and the other one is the
    // atom the rule may add. LINK, when given, makes the connection instead.
    enum SIDE { KEEP_SINK, KEEP_SOURCE };
    // Returns a builder that copies its arguments, since it runs later from the table, when the
    // values passed here are gone. LINK replaces the plain connection altogether, so PORT and
    // GLOBAL have no effect when it is given.
    auto pair = [](KRB_ATOM_TYPE source, KRB_ATOM_TYPE sink, DB_INPUT_PORT_TYPE port, bool global, SIDE side,
                   std::function<void(KRB_ATOM_NODE*, KRB_ATOM_NODE*)> link = nullptr) -> BUILD {
        return [=](KRB_ATOM_NETLIST& n, std::vector<KRB_ATOM_NODE*>& kept, KRB_ATOM_NODE*& added) {
            KRB_ATOM_NODE* from = add(n, source, "source");
            KRB_ATOM_NODE* to = add(n, sink, "sink");
            // A pad atom alone does not say in which direction it works. The bit makes it an input
            // pad, which the peripheral rule needs before it looks at the fan-outs.
            if (source == KRB_ATOM_MIRADONTE_IO_PAD_ENUM) from->set_bit(KRB_ATOM_BITS_INPUT_PIN);
            if (link) link(from, to);
            else if (KRB_ATOM_ITERM* in = wire(from, to, port); global) in->set_global();
            kept = {side == KEEP_SOURCE ? from : to};
            added = side == KEEP_SOURCE ? to : from;
        };
    };
    // Joins two cells from carry-out to carry-in. The counterpart case uses an ordinary data input
    // between the same two cell types, so the terminal types alone decide whether they form a
    // chain.
    auto carry = [](KRB_ATOM_NODE* from, KRB_ATOM_NODE* to) {
        from->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(to->create_iterm_by_type(DB_CARRY_IN));
    };
    auto qfb = [r9w](const char* symbol) {
        return [r9w, symbol](KRB_ATOM_NODE* ff, KRB_ATOM_NODE* cell) {
            // The mapping goes on the input of the cell, not on the register's output, so the
            // feedback rule has to look at the terminal. The symbol is a parameter because "QFBX"
            // must fail: a comparison of the first letters only would accept it.
            r9w->set_atom_mapping(wire(ff, cell, DB_DATA_A), BLIX::use(4u, symbol));
        };
    };
    // A box driven from SOURCE (a global input when GLOBAL).
    auto box = [](bool global) -> BUILD {
        return [global](KRB_ATOM_NETLIST& n, std::vector<KRB_ATOM_NODE*>& kept, KRB_ATOM_NODE*& added) {
            KRB_ATOM_BLACKBOX* b = add_box(n, "u", nullptr);
            added = add(n, KRB_ATOM_LCELL_COMB_ENUM, "source");
            KRB_ATOM_ITERM* in = box_in(b, "d");
            out_of(added)->insert_fanout(in);
            if (global) in->set_global();
            kept = {b};
        };
    };
    auto rule = [](void (*f)(KRB_ATOM_NETLIST*, BBIC_KEEP_SET&)) -> RULE {
        return [f](KRB_ATOM_NETLIST& n, BBIC_KEEP_SET& keep) { f(&n, keep); };
    };
    // Runs the neighbour function for the boxes only, as the atoms that drive them must not spread
    // the set further. The last argument makes it skip global signals, which the two box cases
    // tell apart.
    const RULE neighbours = [](KRB_ATOM_NETLIST& n, BBIC_KEEP_SET& keep) {
        for (KRB_ATOM_NODE* atom : n.nodes(KRB_TRAVERSE::LOCAL))
            if (atom->is_box()) keep_immediate_neighbours(atom, keep, true);
    };
    constexpr auto PAD = KRB_ATOM_MIRADONTE_IO_PAD_ENUM, IBUF = KRB_ATOM_MIRADONTE_IO_IBUF_ENUM,
                   CELL = KRB_ATOM_LCELL_COMB_ENUM, FF = KRB_ATOM_FF_ENUM, LUTRAM = KRB_ATOM_LUTRAM_ENUM;
    const std::vector<CASE> cases = {
        {"an input pad keeps its periphery fan-out", true, pair(PAD, IBUF, DB_DATA, false, KEEP_SOURCE),
         rule(expand_peripheral)},
        {"but not a core fan-out", false, pair(PAD, CELL, DB_DATA_A, false, KEEP_SOURCE), rule(expand_peripheral)},
        {"a chain is kept whole", true, pair(CELL, CELL, DB_DATA_A, false, KEEP_SOURCE, carry), rule(expand_chains)},
        {"a plain data input is no chain", false, pair(CELL, CELL, DB_DATA_A, false, KEEP_SOURCE),
         rule(expand_chains)},
        {"a kept LUTRAM keeps one fan-out", true, pair(LUTRAM, FF, DB_DATA_IN, false, KEEP_SOURCE),
         rule(expand_lutram_fanout)},
        {"a logic cell is no LUTRAM", false, pair(CELL, FF, DB_DATA_IN, false, KEEP_SOURCE),
         rule(expand_lutram_fanout)},
        {"QFB feedback register", true, pair(FF, CELL, DB_DATA_A, false, KEEP_SINK, qfb("QFB")), rule(expand_qfbk)},
        {"QFBX is not QFB", false, pair(FF, CELL, DB_DATA_A, false, KEEP_SINK, qfb("QFBX")), rule(expand_qfbk)},
        {"a register keeps its clock driver", true, pair(CELL, FF, DB_CLK, false, KEEP_SINK), rule(expand_ffs)},
        {"but not its data driver", false, pair(CELL, FF, DB_DATA_IN, false, KEEP_SINK), rule(expand_ffs)},
        {"a global signal keeps one fan-out", true, pair(CELL, FF, DB_CLK, true, KEEP_SOURCE),
         rule(bbic_expand_global_fanout)},
        {"a local signal keeps none", false, pair(CELL, FF, DB_CLK, false, KEEP_SOURCE),
         rule(bbic_expand_global_fanout)},
        {"a box keeps its driver", true, box(false), neighbours},
        {"skipping global signals, not its global driver", false, box(true), neighbours},
    };
    // Each case gets a new netlist and a new set, so an atom added by one rule cannot satisfy the
    // check of the next.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KRB_ATOM_NETLIST netlist;
        std::vector<KRB_ATOM_NODE*> kept;
        KRB_ATOM_NODE* added = nullptr;
        c.build(netlist, kept, added);
        BBIC_KEEP_SET keep(60);
        for (KRB_ATOM_NODE* atom : kept) keep.insert(atom);
        c.rule(netlist, keep);
        EXPECT_EQ(keep.find(added) != keep.end(), c.adds);
        // The size is checked besides the atom itself. A rule that adds the right atom and also
        // something else, or that adds another atom where it should add none, passes the first
        // check and fails here.
        EXPECT_EQ(keep.size(), kept.size() + (c.adds ? 1u : 0u));
    }
    R9W_INTERFACE::destroy_instance();
}

TEST_F(BBIC_TEST, KeepDspTakesMacsAndMacOutputs)
{
    PORT_AND_REGISTER d;
    KRB_ATOM_NODE* mac = add(d.netlist, KRB_ATOM_MAC_ENUM, "mac");
    KRB_ATOM_NODE* fp_mac = add(d.netlist, KRB_ATOM_KORVEL_FP_MAC_ENUM, "fp_mac");
    KRB_ATOM_NODE* mac_out = add(d.netlist, KRB_ATOM_MAC_OUT_ENUM, "mac_out");
    KRB_ATOM_NODE* mult = add(d.netlist, KRB_ATOM_MAC_MULT_ENUM, "mult");
    // The set has to be empty after the first call, so what the other switch would keep is turned
    // off. The sizes then measure the DSP rule alone.
    cfg_set_off("tov_bbic_keep_gnd_oterm");
    BBIC_KEEP_SET keep(60);
    add_required_nodes_for_partition(d.part, &d.netlist, keep);
    EXPECT_EQ(keep.size(), 0u); // off by default
    // The second call works on the same, still empty set, so the change of the switch is the only
    // difference between the two results.
    cfg_set_on("tov_bbic_keep_dsp");
    add_required_nodes_for_partition(d.part, &d.netlist, keep);
    for (KRB_ATOM_NODE* atom : {mac, fp_mac, mac_out}) EXPECT_TRUE(holds(keep, atom)) << atom->get_string_hpath();
    // The multiplier is a MAC type by name and is still not taken. The message counts 3 for mac,
    // fp_mac and mac_out, which confirms that nothing else was added.
    EXPECT_FALSE(holds(keep, mult));
    EXPECT_EQ(count_debug("Added 3 dsp atoms"), 1);
}

// Atoms the partition's full state has no location or routing for are kept;
// a placed atom that nothing connects to may go.
TEST_F(BBIC_TEST, TheRestoreKeepsWhatItCannotGiveBack)
{
    PORT_AND_REGISTER d;
    // The function asks the partition's full state for locations and routing, so the netlist has
    // to be attached first.
    d.part->set_netlist(&d.netlist);
    KRB_ATOM_NODE* placed_alone = add(d.netlist, KRB_ATOM_LCELL_COMB_ENUM, "alone");
    placed_alone->set_location(557, 104);
    KRB_ATOM_NODE* unplaced_alone = add(d.netlist, KRB_ATOM_LCELL_COMB_ENUM, "unplaced");
    // The register has a location, so the only reason to keep it is its input from the port. The
    // unplaced cell is the opposite case: it has no connections and is kept for its missing
    // location alone. These two make the count of 2 in the message.
    d.ff->set_location(643, 114); // placed, but its input has no routing
    BBIC_KEEP_SET keep(60);
    keep_atoms_the_restore_needs(d.part, &d.netlist, keep);
    EXPECT_TRUE(holds(keep, d.ff));
    EXPECT_TRUE(holds(keep, unplaced_alone));
    EXPECT_FALSE(holds(keep, placed_alone));
    EXPECT_FALSE(holds(keep, d.in)); // ports are never removed
    EXPECT_EQ(count_debug("BBIC: partition p keeps 2 atoms its full state holds no location or routing for"), 1);
    // The netlist ends with d, when the test body is left, while the partition lives until
    // TearDown resets TOV_ROOT. It lets go of the pointer here so that it does not hold a dead one
    // in between.
    d.part->set_netlist(nullptr);
}

// ---- keep-set computation ------------------------------------------------------------

// top (t_l, box u_a) > A (u_a|l, box u_a|u_b) > B, a reconfigurable
// partition (u_b|clk drives the global clock of u_b|r). All at "final".
struct THREE_PARTITIONS {
    // The netlists belong to this object and the partitions to the design under TOV_ROOT. Blocks
    // that build a second object therefore reset TOV_ROOT first, once the earlier object is gone.
    KRB_ATOM_NETLIST t, a, b;
    TOV_PARTITION *top = nullptr, *pa = nullptr, *pb = nullptr;
    KRB_ATOM_NODE *u_a = nullptr, *u_b = nullptr, *r = nullptr, *clk = nullptr;

    THREE_PARTITIONS()
    {
        t.set_instance_name("top");
        add(t, KRB_ATOM_LCELL_COMB_ENUM, "t_l");
        u_a = add_box(t, "u_a", &a);
        add(a, KRB_ATOM_LCELL_COMB_ENUM, "u_a|l");
        u_b = add_box(a, "u_a|u_b", &b);
        clk = add(b, KRB_ATOM_LCELL_COMB_ENUM, "u_b|clk");
        r = add(b, KRB_ATOM_FF_ENUM, "u_b|r");
        // The clock input is marked global, so with tov_bbic_keep_reg on the register is kept as a
        // user of a global signal and its driver follows it.
        wire(clk, r, DB_CLK)->set_global();
        b.get_gnd_oterm(); // B has a constant cell
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", nullptr);
        top = design->create_partition("top", nullptr, nullptr);
        pa = design->create_partition("A", nullptr, top);
        pb = design->create_partition("B", nullptr, pa);
        pb->set_kind(TOV_PARTITION::KIND_RECONFIGURABLE);
        for (auto [p, n] : {std::pair{top, &t}, std::pair{pa, &a}, std::pair{pb, &b}}) {
            p->set_netlist(n);
            // An unmodifiable netlist is what counts as preserved here, and the snapshot name in
            // the state's path says up to which stage. can_bbic_partition wants both, so a test
            // spoils one of them to make a partition ineligible.
            n->set_modifiable(false);
            set_snapshot(p, "final");
        }
    }
    // Writes the snapshot into the path of the active state, which the empty name selects. The
    // rest of the path stays empty, because eligibility looks at the snapshot name.
    static void set_snapshot(TOV_PARTITION* p, const std::string& snapshot)
    {
        WIF_PATH path;
        path.set_snapshot(snapshot);
        p->get_named_state("")->set_path(path);
    }
    // Chooses A and B and computes their keep sets.
    BBIC_KEEP_SET_TABLE run()
    {
        BBIC_PARTITION_SET chosen(60);
        chosen.insert(pa);
        chosen.insert(pb);
        // The table is indexed by partition id, and the ids follow the order of creation: top is
        // 0, A is 1 and B is 2. The top is not chosen, so its entry stays null while the other two
        // get a set.
        BBIC_KEEP_SET_TABLE table;
        determine_nodes_to_keep(chosen, table);
        return table;
    }
    // The sets in the table belong to the caller once they are computed. Entries of partitions
    // that were not chosen are null, and delete accepts a null pointer.
    static void release(BBIC_KEEP_SET_TABLE& table)
    {
        for (BBIC_KEEP_SET* keep : table) delete keep;
    }
};

TEST_F(BBIC_TEST, EligibilityNeedsAPreservedFinalSnapshot)
{
    THREE_PARTITIONS d;
    EXPECT_TRUE(can_bbic_partition(d.pa));
    EXPECT_EQ(count_debug("tracked by case 476307"), 1);
    EXPECT_EQ(count_debug("tracked by case 476308"), 1);
    // Makes A look recompiled and then preserved again. The snapshot stays at "final" throughout,
    // so the result turns on the netlist's flag alone.
    d.a.set_modifiable(true);
    EXPECT_FALSE(can_bbic_partition(d.pa));
    d.a.set_modifiable(false);
    THREE_PARTITIONS::set_snapshot(d.pb, "placed");
    EXPECT_FALSE(can_bbic_partition(d.pb));
    EXPECT_EQ(count_debug("BBIC skipping partition B because it is not preserved @ final"), 1);
    // With this switch a preserved partition is accepted at another snapshot as well, so the same
    // B at "placed" that was refused above now passes.
    cfg_set_on("holma_bbic_support_any_preserved");
    EXPECT_TRUE(can_bbic_partition(d.pb));
    // The top still meets both conditions, and only the switch for the root partition refuses it.
    // The setting matters for partitions without a parent and leaves A and B alone.
    cfg_set_off("holma_bbic_support_root");
    EXPECT_FALSE(can_bbic_partition(d.top));
    // The snapshot name is parsed even while any preserved snapshot is accepted. A name that is no
    // known state is therefore an internal error and not simply "not eligible".
    THREE_PARTITIONS::set_snapshot(d.pb, "nonsense");
    EXPECT_EQ(internal_error_of([&] { can_bbic_partition(d.pb); }), "Parse error: invalid enum string 'nonsense'.");
    // Several more calls have been made since the first check of this line. The count is still 1,
    // so the message is given once and not for each partition asked about.
    EXPECT_EQ(count_debug("tracked by case 476307"), 1);
}

TEST_F(BBIC_TEST, KeepSetsOfAChosenParentAndChild)
{
    cfg_set_off("bbic_keep_to_boundary_reg"); // port strategy: no ports here
    {
        SCOPED_TRACE("expansion off: both removed, no passes");
        // Without the expansion the keep sets are only what the port strategy and the required
        // atoms give. These netlists have no ports, so both sets stay empty, both partitions count
        // as completely removed and zero passes are reported.
        cfg_set_off("tov_bbic_expand_keep_set");
        THREE_PARTITIONS d;
        BBIC_KEEP_SET_TABLE table = d.run();
        ASSERT_EQ(table.size(), 3u);
        EXPECT_EQ(table[0], nullptr);
        EXPECT_EQ(table[1]->size(), 0u);
        EXPECT_EQ(table[2]->size(), 0u);
        EXPECT_EQ(count_debug("BBIC completely removes partition 2 (B)"), 1);
        EXPECT_EQ(count_debug("BBIC completely removed 2 partitions (0 expansions performed)"), 1);
        EXPECT_EQ(count_debug("tracked by case 476309"), 0);
        THREE_PARTITIONS::release(table);
        // The switch goes back on because the next two blocks count expansion passes, and the
        // configuration is reset only between tests.
        cfg_set_on("tov_bbic_expand_keep_set");
    }
    // Lets the next object create the design anew, with partition ids that start at 0 again. The
    // last block reads table[1] and table[2] as A and B and depends on that. The captured lines
    // are cleared as well, since both blocks count the same messages.
    TOV_ROOT::get()->reset();
    capture.debug_lines.clear();
    {
        SCOPED_TRACE("stable at once: one pass");
        THREE_PARTITIONS d;
        BBIC_KEEP_SET_TABLE table = d.run();
        EXPECT_EQ(count_debug("BBIC completely removed 2 partitions (1 expansions performed)"), 1);
        EXPECT_EQ(count_debug("tracked by case 476309"), 1);
        THREE_PARTITIONS::release(table);
    }
    TOV_ROOT::get()->reset();
    capture.debug_lines.clear();
    {
        SCOPED_TRACE("tov_bbic_keep_reg: the reconfigurable child keeps its global atoms");
        cfg_set_on("tov_bbic_keep_reg");
        // Clears what the module remembered from the two blocks above, so that this one starts
        // like the first call in a process, with the new switch already set.
        holma_bbic_reset_for_test();
        THREE_PARTITIONS d;
        BBIC_KEEP_SET_TABLE table = d.run();
        EXPECT_TRUE(holds(*table[2], d.r));
        EXPECT_TRUE(holds(*table[2], d.clk)); // the driver of a global signal
        EXPECT_EQ(table[2]->size(), 3u);       // r, clk and the constant cell
        // The atoms kept in B need a place to connect to, so the box that stands for B must stay
        // in A. This is the one required node in the message for A, although A has no global atoms
        // of its own.
        EXPECT_TRUE(holds(*table[1], d.u_b)); // the child's box stays in its parent
        EXPECT_EQ(count_debug("KEEP partition B - cannot be completely removed due to 2 required nodes"), 1);
        EXPECT_EQ(count_debug("KEEP partition A - cannot be completely removed due to 1 required nodes"), 1);
        EXPECT_EQ(count_debug("KEEP partition top"), 0);
        EXPECT_EQ(count_debug("Added 1 global drivers"), 1);
        // The pass still runs and is counted, but neither set is empty at the end, so the number
        // of completely removed partitions falls from 2 to 0.
        EXPECT_EQ(count_debug("BBIC completely removed 0 partitions (1 expansions performed)"), 1);
        THREE_PARTITIONS::release(table);
    }
}

// The keep-set check (tov_bbic_check_keep_set): top (buf) feeds the
// register u_a|r of partition A through A's port u_a|d. Kept to its boundary
// registers, A keeps u_a|r and the sets agree; with only its ports kept, the
// path from buf into A is a bad cross-partition path (the top keeps all).
TEST_F(BBIC_TEST, KeepSetCheckFindsABadCrossPartitionPath)
{
    // Expansion would add atoms of its own and might repair the very gap this test sets up, so it
    // is off and the check sees the plain result of the strategy.
    cfg_set_off("tov_bbic_expand_keep_set");
    cfg_set_on("tov_bbic_check_keep_set");
    for (const bool to_registers : {true, false}) {
        SCOPED_TRACE(to_registers ? "kept to the boundary registers" : "only the ports kept");
        if (to_registers) cfg_set_on("bbic_keep_to_boundary_reg");
        else cfg_set_off("bbic_keep_to_boundary_reg");
        capture.debug_lines.clear();
        KRB_ATOM_NETLIST t, a;
        t.set_instance_name("top");
        KRB_ATOM_NODE* buf = add(t, KRB_ATOM_LCELL_COMB_ENUM, "buf");
        KRB_ATOM_BLACKBOX* u_a = krb_test::HIERARCHY::box(t, "u_a");
        krb_test::HIERARCHY::bind(u_a, "d", true);
        // The path has two halves that meet at the box: buf drives the box's port d in the top,
        // and the port u_a|d drives the register inside A. The check has to follow the signal
        // across this border to compare the two sides.
        buf->get_preferred_oterm()->insert_fanout(u_a->get_port_by_name("d"));
        u_a->set_child_netlist(&a);
        a.set_parent_blackbox(u_a);
        KRB_ATOM_NODE* r = add(a, KRB_ATOM_FF_ENUM, "u_a|r");
        wire(krb_test::add_port(a, "u_a|d", true), r, DB_DATA_IN);
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", nullptr);
        TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
        TOV_PARTITION* pa = design->create_partition("A", nullptr, top);
        top->set_netlist(&t);
        pa->set_netlist(&a);
        BBIC_PARTITION_SET chosen(60);
        chosen.insert(pa);
        BBIC_KEEP_SET_TABLE table;
        // The error text is caught and not passed on, so the table can still be looked at and its
        // sets deleted after a failed check. An empty text means that no error was raised.
        const std::string error = internal_error_of([&] { determine_nodes_to_keep(chosen, table); });
        // The register is in A's set only when A is kept up to its boundary registers. The size
        // and null tests come first because the failing pass may leave the table without that
        // entry.
        EXPECT_EQ(table.size() > 1 && table[1] != nullptr && holds(*table[1], r), to_registers);
        for (BBIC_KEEP_SET* keep : table) delete keep;
        if (to_registers) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(count_debug("BAD cross partition path"), 0);
        } else {
            EXPECT_EQ(error, "errors == 0");
            EXPECT_EQ(count_debug("BAD cross partition path"), 1);
            EXPECT_EQ(count_debug("(1 -> 0) (top -> A)"), 1);
            EXPECT_EQ(count_debug("BBIC 1 errors determining keep_set!!"), 1);
        }
        // The netlists belong to this pass of the loop and the partitions to TOV_ROOT. The links
        // are cut and the root is reset before the next pass, which creates a design with the same
        // names.
        top->set_netlist(nullptr);
        pa->set_netlist(nullptr);
        TOV_ROOT::get()->reset();
    }
}

// ---- partition choice and activation -----------------------------------------------------

TEST_F(BBIC_TEST, FastPreserveAutoInAnyCase)
{
    // The partition's own assignment wins over the project's: OFF on the partition with AUTO on
    // the project gives false. The whole word must match in any mix of cases, so neither AUTOX nor
    // AUT passes. An empty value on the partition is no match either.
    struct CASE {
        const char* own;    // nullptr: no assignment on the partition
        const char* global; // nullptr: no project assignment
        bool expected;
    } cases[] = {{"AUTO", nullptr, true}, {"auto", nullptr, true}, {"AuTo", nullptr, true},
                 {"AUTOX", nullptr, false}, {"", nullptr, false},  {nullptr, "Auto", true},
                 {"OFF", "AUTO", false},    {nullptr, nullptr, false}, {nullptr, "AUT", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.own ? c.own : "-") + " / " + (c.global ? c.global : "-"));
        ZAL_FIXTURE z;
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", z.ns.get());
        TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
        TOV_PARTITION* core = design->create_partition("core", z.cnt, top);
        if (c.own) z.assign(1719, c.own, z.cnt);
        if (c.global) z.assign(1719, c.global, nullptr);
        EXPECT_EQ(is_fast_preserve_auto(core), c.expected);
        // The design was created on the namespace of this pass's fixture, so it has to go before
        // that fixture ends with the loop body.
        TOV_ROOT::get()->reset();
    }
}

TEST_F(BBIC_TEST, ChoiceAndItsReport)
{
    THREE_PARTITIONS d;
    BBIC_PARTITION_SET none(60);
    // All three partitions are eligible, and still none is chosen without an assignment or the
    // switch. With nothing chosen there is no report at all, not a report with an empty list.
    collect_bbic_partitions(none); // no FAST_PRESERVE anywhere
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(capture.messages.empty());

    // With this switch on, eligible partitions are chosen without an assignment. The module is
    // reset afterwards so that this half of the test starts fresh with the new setting.
    cfg_set_on("tov_enable_bbic");
    holma_bbic_reset_for_test();
    d.a.set_modifiable(true); // A is recompiled: not eligible
    BBIC_PARTITION_SET chosen(60);
    collect_bbic_partitions(chosen);
    EXPECT_EQ(chosen.size(), 2u); // top and B
    ASSERT_EQ(capture.messages.size(), 1u);
    const MSG_RECORD& report = capture.messages[0];
    EXPECT_EQ(report.id, 19492);
    EXPECT_EQ(report.text, "Fast Preservation is enabled for the following partitions.");
    // The report is one message with a sub-message for each chosen partition. The order, top
    // before B, is the order in which they were created, and A is absent because its netlist is
    // modifiable.
    ASSERT_EQ(report.sub_messages.size(), 2u);
    EXPECT_EQ(report.sub_messages[0].id, 19493);
    EXPECT_EQ(report.sub_messages[0].text, "Partition: top");
    EXPECT_EQ(report.sub_messages[1].text, "Partition: B");
}

TEST_F(BBIC_TEST, ActivationTest)
{
    TOV_STATE_ENUM synthesized(TOV_STATE::SYNTHESIZED), planned(TOV_STATE::PLANNED);
    THREE_PARTITIONS d; // all preserved
    // The state is judged before the partitions: at PLANNED the answer is no, whatever is
    // preserved, unless tov_bbic_allow_splitfit is on as it is further down.
    EXPECT_FALSE(is_bbic_supported_for_state(planned));
    EXPECT_EQ(count_debug("BBIC only works for fullfit flow"), 1);
    // With everything preserved there is nothing to compile, so black-boxing is refused. The
    // switch below accepts that case too.
    EXPECT_FALSE(is_bbic_supported_for_state(synthesized));
    EXPECT_EQ(count_debug("BBIC not supported: nothing recompiled!?"), 1);
    cfg_set_on("tov_bbic_allow_no_change_flow");
    EXPECT_TRUE(is_bbic_supported_for_state(synthesized));
    cfg_set_off("tov_bbic_allow_no_change_flow");
    // A partition without a netlist counts as recompiled. One such partition is enough to pass the
    // test, as long as the top and another partition are still preserved.
    d.pb->set_netlist(nullptr); // no netlist: recompiled
    EXPECT_TRUE(is_bbic_supported_for_state(synthesized));
    cfg_set_on("tov_bbic_allow_splitfit");
    EXPECT_TRUE(is_bbic_supported_for_state(planned));
    // A is now modifiable and B has no netlist, so only the top is preserved. When the top's flag
    // goes as well, the reason given changes, which tells the two refusals apart.
    d.a.set_modifiable(true); // only the top is preserved now
    EXPECT_FALSE(is_bbic_supported_for_state(synthesized));
    EXPECT_EQ(count_debug("BBIC not supported: no non-top partitions preserved"), 1);
    d.t.set_modifiable(true);
    EXPECT_FALSE(is_bbic_supported_for_state(synthesized));
    EXPECT_EQ(count_debug("BBIC not supported: top partition not preserved"), 1);
}

// ---- life cycle ------------------------------------------------------------------------------

TEST_F(BBIC_TEST, EmptyStateSwitchAndShutdown)
{
    THREE_PARTITIONS d;
    // Only B gets an empty state. The switch to empty states is decided by whether a partition has
    // this state, so A must stay on "current" throughout.
    d.pb->create_named_state("bbic_empty");
    EXPECT_FALSE(holma_bbic_is_active());
    holma_bbic_empty_state(); // before initialise: nothing
    EXPECT_EQ(d.pb->get_active_state_name(), "current");
    // Sets the flag directly, without the work of holma_bbic_initialize, so that the switching can
    // be tested on a state made by hand. The same call before this line did nothing.
    bbic_set_active(true);
    holma_bbic_empty_state();
    EXPECT_EQ(d.pb->get_active_state_name(), "bbic_empty");
    EXPECT_EQ(d.pa->get_active_state_name(), "current"); // not black-boxed: never switched
    // The shutdown finds B still on its empty state. It has to make "current" active before it
    // removes the other one, because the active state cannot be removed.
    holma_bbic_shutdown();
    EXPECT_FALSE(d.pb->has_named_state("bbic_empty"));
    EXPECT_EQ(d.pb->get_active_state_name(), "current");
    EXPECT_TRUE(holma_bbic_is_active()); // shutdown leaves the flag alone
    ASSERT_FALSE(capture.debug_lines.empty());
    EXPECT_NE(capture.debug_lines.back().find("BBiC"), std::string::npos);
    capture.debug_lines.clear();
    // The second shutdown has no empty state to remove. Its output is then just the banner, and
    // the 15 lines agree with the length checked for the banner alone in OtherBannersAndTestMode.
    holma_bbic_shutdown(); // nothing to remove: still the banner
    EXPECT_EQ(capture.debug_lines.size(), 15u);
}

TEST_F(BBIC_TEST, PortMapRebuildTakesTheActiveStatesMapsAndLocations)
{
    THREE_PARTITIONS d;
    J4H4_PORT_MAP_DB port_maps;
    // An entry for an id that no atom here uses. It stands for what an earlier fit left in the
    // database, and each rebuild has to remove it.
    KRB_ATOM_LOGICAL_PORT stale;
    stale.atom_id = 99999;
    port_maps.map(stale, "OLD");
    // The bundle holds a pointer to port_maps, which belongs to this test. clean_up is declared
    // later than port_maps and so is destroyed earlier: the bundle is gone before its database is,
    // even when an ASSERT leaves the test early.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &port_maps));
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::create();
    struct CLEAN_UP {
        ~CLEAN_UP()
        {
            WAPL_BUNDLE_SINGLETON::destroy_instance();
            J4H4_CFG_DB_MANAGER::destroy();
            R9W_INTERFACE::destroy_instance();
        }
    } clean_up;
    // B's empty state keeps a port map and a location of its register; a
    // location without an element is not set.
    WIF_STATE* empty = d.pb->create_named_state("bbic_empty");
    ASSERT_TRUE(d.pb->set_active_named_state("bbic_empty"));
    auto mapping = std::make_unique<J4H4_MAPPING_MODEL>();
    KRB_ATOM_LOGICAL_PORT reg;
    reg.atom_id = std::uint32_t(d.r->get_id());
    mapping->get_port_map_db().map(reg, "FF_D");
    mapping->set_location(reg.atom_id, WAPL_COORDINATE(3, 4, 0, 0, 643));
    // The last coordinate is the element, and -1 means that there is none. The rebuild must skip
    // this location, so the configuration database still answers with layer -1 for it, while the
    // register above comes back with x 3 and element 643.
    mapping->set_location(std::uint32_t(d.clk->get_id()), WAPL_COORDINATE(5, 5, 0, 0, -1));
    empty->add_model(J4H4_MAPPING_MODEL::s_model_type_string, std::move(mapping));

    // Without port maps (the full restore) the database is only emptied.
    rebuild_top_r9w_and_port_map(false);
    EXPECT_TRUE(port_maps.get(stale).empty());
    EXPECT_TRUE(port_maps.get(reg).empty());
    EXPECT_EQ(cfg->get_location(reg.atom_id).layer, -1);
    EXPECT_NE(R9W_INTERFACE::get_instance(), nullptr);

    // Puts the stale entry back, since the call above removed it. The rebuild with maps must clear
    // the database first and not only add to it.
    port_maps.map(stale, "OLD");
    rebuild_top_r9w_and_port_map(true);
    EXPECT_TRUE(port_maps.get(stale).empty());
    EXPECT_EQ(port_maps.get_names(reg), std::vector<std::string>{"FF_D"});
    EXPECT_EQ(cfg->get_location(reg.atom_id).x, 3);
    EXPECT_EQ(cfg->get_location(reg.atom_id).element, 643);
    EXPECT_EQ(cfg->get_location(std::uint32_t(d.clk->get_id())).layer, -1);
    // The current state holds no mapping model: switched back, nothing is
    // taken.
    ASSERT_TRUE(d.pb->set_active_named_state("current"));
    // The rebuild reads the active state and not the one that has a mapping. The register's map
    // from the call before must therefore be gone, although "bbic_empty" still holds it.
    rebuild_top_r9w_and_port_map(true);
    EXPECT_TRUE(port_maps.get(reg).empty());
    d.pb->remove_named_state("bbic_empty");
}

TEST_F(BBIC_TEST, UnlinkAndRelinkPartitionNetlists)
{
    ZAL_FIXTURE z;
    KRB_ATOM_NETLIST t, a, b;
    t.set_namespace(z.ns.get());
    KRB_ATOM_BLACKBOX* box = add_box(t, "cnt", &a);
    // Replaces the plain name from add_box by the instance name the partition was created with.
    // Relinking looks the box up by that instance name, so without this line the partition "core"
    // would find no box.
    box->set_instance_name(z.cnt);
    add(a, KRB_ATOM_FF_ENUM, "cnt|r");
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", z.ns.get());
    TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
    top->set_netlist(&t);
    design->create_partition("core", z.cnt, top)->set_netlist(&a);
    unlink_partitions();
    EXPECT_EQ(box->get_child_netlist(), nullptr);
    // Clears the other end of the link by hand, so that the check of the parent pointer below can
    // only pass if relinking sets both directions.
    a.set_parent_blackbox(nullptr);
    relink_partitions_to_boxes();
    EXPECT_EQ(box->get_child_netlist(), &a);
    EXPECT_EQ(a.get_parent_blackbox(), box);
    // A partition whose instance name belongs to no box is an internal error. It is not skipped,
    // because its contents would otherwise silently stay out of the hierarchy.
    design->create_partition("io", z.io, top)->set_netlist(&b); // no blackbox stands for it
    EXPECT_EQ(internal_error_of([] { relink_partitions_to_boxes(); }), "find_it != iname_to_box.end()");
}

// ---- dead zones ----------------------------------------------------------------------------

// The current part's route graph, loaded for one test. Process-wide delay
// and clock tables of earlier fits keep a loaded graph: only a graph loaded
// here is let go again.
struct ROUTE_GRAPH_FOR_TEST {
    MOLP_DIE_INFO* molp = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    // The order of these members matters, since they are initialised as declared: the question
    // whether the graph is loaded must be answered before the next member loads it. Swapped, the
    // destructor would find the graph loaded beforehand and never unload it.
    const bool loaded_before = molp->is_data_loaded(MOLP_DIE_DATA_ROUTE);
    const bool loaded = molp->load(MOLP_DIE_DATA_ROUTE, "");
    ~ROUTE_GRAPH_FOR_TEST()
    {
        if (!loaded_before) molp->unload(MOLP_DIE_DATA_ROUTE);
    }
};

TEST(BbicDeadZones, NoRoutingBlacklistsNothing)
{
    HUB_FIXTURE fixture;
    ASSERT_NE(fixture.cmp, nullptr);
    const ROUTE_GRAPH_FOR_TEST graph;
    ASSERT_TRUE(graph.loaded);
    // The capture starts after the graph is loaded, so it holds the messages of the detection and
    // not those of the loading.
    MSG_CAPTURE capture;
    detect_placement_dead_zones();
    EXPECT_TRUE(capture.has_debug("Blacklisted 0 locations for 0 interesting REs"));
}

// An output element of a free location whose fan-outs are all used but
// LEAVE_FREE of them, so that it is claimed once per used fan-out; with
// KILL the one free fan-out's own fan-outs are used too (a dead fan-out).
// The parts' output elements have five fan-outs that count, so at the
// default effort only a wholly used one is examined.
TEST(BbicDeadZones, ClaimedOutputElementsByEffortAndThreshold)
{
    HUB_FIXTURE fixture;
    ASSERT_NE(fixture.cmp, nullptr);
    const ROUTE_GRAPH_FOR_TEST graph;
    ASSERT_TRUE(graph.loaded);
    const MOLP_ROUTE_INFO* ri = graph.molp->get_route_info();
    // Lists the fan-outs of an element that count for the dead-zone rule: those not of element
    // kind 279 that also have a node id. The bit operations set the top bit on each id, whatever
    // it was, so that the later look-ups and the comparison in the set see one uniform form.
    auto countable_fanouts = [ri](std::uint32_t g) {
        std::vector<std::uint32_t> out;
        for (auto it = ri->begin_fanout_gids(g); it != ri->end_fanout_gids(g); ++it) {
            const std::uint32_t h = (std::uint32_t(*it) & 0x7FFFFFFFu) | 0x80000000u;
            if (ri->get_dev_element_from_gid(h) != 279 && ri->get_node_id(0, h) >= 0) out.push_back(h);
        }
        return out;
    };
    std::uint32_t f = 0;
    std::vector<std::uint32_t> fanouts;
    // Takes the first element of kind 282 with exactly five countable fan-outs. The expected
    // numbers below are all worked out from five. If there is none, f stays 0 and the ASSERT after
    // the loop ends the test with a message.
    for (std::uint32_t g : ri->gids(MOLP_ELEMENT(282))) {
        fanouts = countable_fanouts(g);
        if (fanouts.size() == 5) {
            f = g;
            break;
        }
    }
    ASSERT_NE(f, 0u) << "no output element with five fan-outs on the part";
    FOM::FOREST<int, int>& crf = *TOV_ROOT::get()->get_design("")->get_chip_db_entry()->get_crf_re_network();

    struct ROW {
        unsigned leave_free;
        bool kill;
        const char* effort;    // null: the default
        const char* threshold; // null: the default
        bool examined;
        bool blacklisted;
    };
    // Claimed fan-outs are 5 minus the free ones, so one free means 4 claims. That is below the
    // default effort, and effort 3 admits both 4 and 3 claims. The threshold then decides by the
    // number of free fan-outs: at the default, one is too few and two are enough.
    const ROW rows[] = {
        {0, false, nullptr, nullptr, true, true},  // claimed five times, nothing free
        {1, false, nullptr, nullptr, false, false}, // claimed four times: below the default effort
        {1, false, "3", nullptr, true, true},       // one free fan-out is too few at the default threshold
        {2, false, "3", nullptr, true, false},
        {1, false, "3", "0", true, false},          // threshold 0: the free fan-out still leads on
        {1, true, "3", "0", true, true},            // ... unless it leads nowhere
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(std::to_string(row.leave_free) + (row.kill ? " dead" : "") + " effort " +
                     (row.effort != nullptr ? row.effort : "default") + " threshold " +
                     (row.threshold != nullptr ? row.threshold : "default"));
        // The network and the settings of the row before are removed first. Otherwise its used
        // elements would add to this row's claims, and a row with null would run with the old
        // effort or threshold instead of the default.
        crf.clear();
        cfg_reset_for_test();
        if (row.effort != nullptr) cfg_set_value("deadzone_effort", row.effort);
        if (row.threshold != nullptr) cfg_set_value("deadzone_threshold", row.threshold);
        cfg_set_on("deadzone_verbose");
        // Skips the first leave_free entries and marks the rest as used. For leave_free 2 these
        // are the entries 2, 3 and 4, so the element is claimed three times and two fan-outs stay
        // free.
        std::set<std::uint32_t> used(fanouts.begin() + row.leave_free, fanouts.end());
        // In the row with kill, the free fan-out is the first entry. Marking all that it drives as
        // used makes it a dead end, although it is free itself.
        if (row.kill)
            for (std::uint32_t h : countable_fanouts(fanouts.front())) used.insert(h);
        // An element counts as used when the chip's routing network contains it. A bare root for
        // each is enough here, as no complete routes are needed.
        for (std::uint32_t g : used) crf.append_root(ri->get_node_id(0, g));
        MSG_CAPTURE capture;
        detect_placement_dead_zones();
        // The tag begins with " (" and ends with a colon, so an element whose number merely
        // contains these digits does not match.
        const std::string tag = " (" + std::to_string(f) + ":";
        bool examined = false, listed = false;
        unsigned free = 0, claimed = 0;
        for (const std::string& line : capture.debug_lines) {
            if (line.find("Output RE at ") != std::string::npos && line.find(tag) != std::string::npos) {
                examined = true;
                // The scan starts at ") has " because the text before it includes an element name
                // of unknown form. From there on the line has a fixed shape with just the two
                // numbers.
                std::sscanf(line.substr(line.find(") has ")).c_str(), ") has %u free fanouts (%u claimed)", &free,
                            &claimed);
            }
            if (line.find(" due to RE " + std::to_string(f) + ":") != std::string::npos) listed = true;
        }
        EXPECT_EQ(examined, row.examined);
        EXPECT_EQ(listed, row.blacklisted);
        // An element that was not examined prints no line with numbers, so free and claimed would
        // still be 0 and the two checks below would compare nothing real.
        if (!examined) continue;
        EXPECT_EQ(free, row.leave_free);
        EXPECT_EQ(claimed, 5u - row.leave_free);
    }
    // This suite has no fixture that resets the process, so the marked elements and the settings
    // are removed here. Tests that route a design later would otherwise start with these elements
    // in use.
    crf.clear();
    cfg_reset_for_test();
}

TEST(BbicDeadZones, RoutedDesignWithEveryClaimExamined)
{
    HUB_SETUP setup;
    setup.design = "counter";
    setup.part = "KVS10";
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    // Effort 1 examines every claimed output element; a threshold no count
    // reaches blacklists each one examined.
    cfg_set_value("deadzone_effort", "1");
    cfg_set_value("deadzone_threshold", "100000");
    MSG_CAPTURE capture;
    detect_placement_dead_zones();
    unsigned blacklisted = 0, interesting = 0;
    int lines = 0;
    // The result 2 means that both numbers of the summary line were read. Other lines stop earlier
    // and are not counted, and the ASSERT below wants exactly one summary.
    for (const std::string& line : capture.debug_lines) {
        if (std::sscanf(line.c_str(), "HOLMA: Blacklisted %u locations for %u interesting REs", &blacklisted,
                        &interesting) == 2)
            ++lines;
    }
    ASSERT_EQ(lines, 1);
    EXPECT_GT(interesting, 0u);
    // At this threshold every element examined is blacklisted, so the two numbers must agree. The
    // count of single BLACKLIST lines confirms the summary from the other side.
    EXPECT_EQ(blacklisted, interesting);
    EXPECT_EQ(int(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                [](const std::string& l) { return l.find("BLACKLIST ") != std::string::npos; })),
              int(blacklisted));

    // At threshold 0 an element with more than one free fan-out is never
    // blacklisted (its dead fan-outs are counted only with exactly one).
    cfg_set_on("deadzone_verbose");
    cfg_set_value("deadzone_threshold", "0");
    // The second detection writes the same kinds of lines. Those of the first run would otherwise
    // put its blacklisted elements into the set below.
    capture.debug_lines.clear();
    detect_placement_dead_zones();
    std::map<unsigned, unsigned> free_of;
    std::set<unsigned> listed;
    for (const std::string& line : capture.debug_lines) {
        int x = 0, y = 0;
        unsigned re = 0, free = 0, claimed = 0;
        char name[256];
        // The name is read up to the closing bracket and limited to 255 characters, which leaves
        // room for the terminator in the buffer of 256. A result of 6 means that all fields were
        // read, so lines of other kinds fall through to the second pattern.
        if (std::sscanf(line.c_str(), "HOLMA: Output RE at %d, %d (%u:%255[^)]) has %u free fanouts (%u claimed)", &x,
                        &y, &re, name, &free, &claimed) == 6)
            free_of[re] = free;
        else if (std::sscanf(line.c_str(), "HOLMA: BLACKLIST %d, %d due to RE %u:", &x, &y, &re) == 3)
            listed.insert(re);
    }
    // Counts the elements the rule was really tried on. Without the final check the loop would
    // also pass if no element had more than one free fan-out.
    unsigned wide = 0;
    for (const auto& [re, free] : free_of)
        if (free > 1) {
            ++wide;
            EXPECT_EQ(listed.count(re), 0u) << re;
        }
    EXPECT_GT(wide, 0u);
    cfg_reset_for_test();
}

// ---- statistics and banners ------------------------------------------------------------

TEST_F(BBIC_TEST, StatisticsAndResultBanner)
{
    KRB_ATOM_NETLIST empty;
    empty.set_instance_name("e");
    BBIC_KEEP_SET keep(60);
    print_bbic_stats(&empty, keep, "L");
    // Zero of zero atoms is shown as 100 percent kept, so an empty netlist causes no division by
    // zero.
    EXPECT_EQ(count_debug("atoms(0) ==> KEEPING (0 = 100.00%)"), 1);
    struct {
        int before, after;
        // The percentage is after divided by before, cut off and not rounded: 2 of 3 is 66.67 and
        // prints 66. A count of 0 before prints 00 whatever comes after, and growth is allowed, as
        // 12 of 10 gives 120.
        const char* text;
    } cases[] = {{200, 50, "B B i C 25%"}, {3, 2, "B B i C 66%"}, {0, 5, "B B i C 00%"}, {10, 12, "B B i C 120%"}};
    for (const auto& c : cases) {
        capture.debug_lines.clear();
        print_bbic_result_banner(c.before, c.after);
        EXPECT_EQ(count_debug(c.text), 1) << c.text;
        // The banner keeps its 20 lines for each width of the number, from two digits to three.
        EXPECT_EQ(capture.debug_lines.size(), 20u);
    }
}

TEST_F(BBIC_TEST, OtherBannersAndTestMode)
{
    print_bbic_activation_banner();
    EXPECT_EQ(capture.debug_lines.size(), 21u);
    EXPECT_EQ(count_debug("B B i C"), 1);
    capture.debug_lines.clear();
    print_bbic_shutdown_banner();
    ASSERT_EQ(capture.debug_lines.size(), 15u);
    EXPECT_EQ(capture.debug_lines.back().substr(capture.debug_lines.back().size() - 4), "BBiC");

    // The test mode blackboxifies every partition of the design.
    THREE_PARTITIONS d;
    capture.debug_lines.clear();
    // Runs the strategy on each partition, chosen or not. The design has three, the top, A and B,
    // so each message must appear three times.
    test_blackboxify_all_partitions();
    EXPECT_EQ(count_debug("Before Blackboxify"), 3);
    EXPECT_EQ(count_debug(".. BBIC to only keep nodes up to first registers"), 3);
}

TEST_F(BBIC_TEST, DumpCountersPerKindAndSwitchReadOnce)
{
    KRB_ATOM_NETLIST netlist;
    // Off at the first call of the netlist kind: turning the switch on later
    // does not start that kind, but does start a kind not called yet.
    dump_bbic_netlist(&netlist, "initial");
    cfg_set_on("tov_bbic_debug");
    dump_bbic_netlist(&netlist, "bboxed");
    EXPECT_EQ(count_debug("Dumping netlist"), 0);

    // The dump files have relative names, so the test works in a temporary folder. The last check
    // looks for the routing file there.
    VELTRIM_TEMP_WORKING_FOLDER folder("bbic_dump");
    // The counters belong to the process and may have moved in earlier tests. The expected file
    // names and values are therefore built from the value read here and not from zero.
    const unsigned directives = bbic_dump_counter(0);
    R9W_DIRECTIVES r9w;
    dump_bbic_directives(&netlist, &r9w, "initial");
    dump_bbic_directives(&netlist, &r9w, "bboxed");
    KRB_RE_STITCHED_NETWORK network;
    network.append_root(KRB_RE_STITCHED_NETWORK_NODE::routing_element(42));
    const unsigned routing = bbic_dump_counter(2);
    dump_bbic_routing("aaa", &network, &netlist);
    EXPECT_EQ(bbic_dump_counter(0), directives + 2);
    EXPECT_EQ(bbic_dump_counter(2), routing + 1);
    char name[64];
    // The first dump takes the number the counter showed before it and the second the next one.
    // With a counter at 4, "initial" is written as 004 and "bboxed" as 005.
    std::snprintf(name, sizeof name, "bbic-directives-%03u-bboxed.dump", directives + 1);
    EXPECT_EQ(count_debug(std::string("Dumping directives to ") + name), 1);
    std::snprintf(name, sizeof name, "bbic-routing-%03u-aaa.dump", routing);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / name));
}

} // namespace

// ---- models of an empty state ------------------------------------------------------

namespace {

// Reads a netlist model by building the netlist anew, as the database would
// read it from its file.
class REBUILDING_NETLIST_HANDLER : public WIF_MODEL_HANDLER {
public:
    explicit REBUILDING_NETLIST_HANDLER(std::function<void(KRB_ATOM_NETLIST&)> build) : m_build(std::move(build)) {}
    std::string name_of_handled_type() const override { return KRB_ATOM_WIF_MODEL::s_model_type_string; }
    std::string get_type_extension() const override { return "nl"; }
    WIF_MODEL* create_new_model(const WIF_PATH&) override { return nullptr; }
    // Runs the builder on a new netlist whenever a reload asks for the file, so the atoms are
    // created anew and take ids from the counter, as atoms read from a database would. The file
    // argument is not used. The model owns the netlist and carries the path it was asked for.
    WIF_MODEL* read_model_from_file(const WIF_PATH& path, const WIF_FILE&) override
    {
        auto netlist = std::make_unique<KRB_ATOM_NETLIST>();
        m_build(*netlist);
        auto* model = new KRB_ATOM_WIF_MODEL(std::move(netlist));
        model->set_path(path);
        return model;
    }
    bool write_model_to_file(WIF_MODEL*, const WIF_FILE&, bool) override { return false; }

private:
    std::function<void(KRB_ATOM_NETLIST&)> m_build;
};

// A full state whose netlist the handler builds again on reload.
struct FULL_STATE {
    WIF_STATE full;
    WIF_STATE empty;
    KRB_ATOM_NETLIST netlist;
    explicit FULL_STATE(const std::function<void(KRB_ATOM_NETLIST&)>& build,
                        const std::function<void(KRB_ATOM_NETLIST&)>& reload)
    {
        // The full netlist is built first, so its atoms get the earlier ids. The reload then has
        // to give the new atoms these ids, although the counter has moved on.
        build(netlist);
        auto model = std::make_unique<KRB_ATOM_WIF_MODEL>(&netlist);
        // The reload reads the netlist from the path recorded in the full model, so the model
        // needs one even though no file stands behind it. The same text appears in the message
        // that a test below looks for.
        model->set_path(WIF_PATH("db/r.final/netlist"));
        full.add_model("netlist", std::move(model));
        WIF_MANAGER* manager = TOV_ROOT::get()->get_wif_manager();
        // The handler already registered for netlist models is taken out first, so that the reload
        // reaches the rebuilding one.
        manager->unregister_handler(KRB_ATOM_WIF_MODEL::s_model_type_string);
        manager->register_handler(new REBUILDING_NETLIST_HANDLER(reload));
    }
    // Leaves no handler for netlist models behind. The last check of ReloadIdCheckAndItsFailures
    // depends on this, since it wants the reload to find nobody who can read the model.
    ~FULL_STATE() { TOV_ROOT::get()->get_wif_manager()->unregister_handler(KRB_ATOM_WIF_MODEL::s_model_type_string); }
};

// Used both to build the full netlist and to rebuild it. The atoms come in the same order each
// time, which the reload needs to pair the new atoms with the old ids.
void three_atoms(KRB_ATOM_NETLIST& n)
{
    KRB_ATOM_NODE* in = add_port(n, "in", true);
    KRB_ATOM_NODE* lut = add(n, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    KRB_ATOM_NODE* ff = add(n, KRB_ATOM_FF_ENUM, "ff");
    wire(in, lut, DB_DATA_A);
    wire(lut, ff);
}

std::vector<int> ids_of(const KRB_ATOM_NETLIST& n)
{
    std::vector<int> ids;
    for (KRB_ATOM_NODE* a : n.nodes(KRB_TRAVERSE::LOCAL)) ids.push_back(a->get_id());
    return ids;
}


TEST_F(BBIC_TEST, ReloadedNetlistTakesTheFullIdsAndGivesTheCounterBack)
{
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        capture.debug_lines.clear();
        if (locked) cfg_set_on("forbid_atom_id_manipulation");
        // Applies the switch to the lock before the netlists are built. In the first pass the
        // switch has its default, which must leave the lock open for the check against locked to
        // hold.
        KRB_ATOM_NODE::forbid_id_manipulation();
        FULL_STATE s(three_atoms, three_atoms);
        // Read after the full netlist exists. The reload creates three more atoms and moves the
        // counter back for them, and it must still leave the counter at this value, or atoms
        // created later would repeat ids already in use.
        const int counter = KRB_ATOM_NODE::get_next_id();
        reload_empty_netlist_model(&s.empty, &s.full);
        EXPECT_EQ(KRB_ATOM_NODE::get_next_id(), counter);
        EXPECT_EQ(KRB_ATOM_NODE::is_id_manipulation_forbidden(), locked);
        KRB_ATOM_NETLIST* loaded = get_state_netlist(&s.empty);
        // The empty state must get a netlist of its own. If it shared the full one, all the
        // comparisons below would hold trivially, and emptying it would destroy the full contents.
        ASSERT_NE(loaded, &s.netlist);
        EXPECT_EQ(ids_of(*loaded), ids_of(s.netlist));
        EXPECT_EQ(names_of(holma_hier_atoms(loaded)), names_of(holma_hier_atoms(&s.netlist)));
        EXPECT_EQ(loaded->get_namespace(), s.netlist.get_namespace());
        EXPECT_EQ(count_debug("Reloading netlist from path: db/r.final/netlist"), 1);
        cfg_reset_for_test();
    }
}

TEST_F(BBIC_TEST, ReloadIdCheckAndItsFailures)
{
    // Nothing to renumber: the check passes trivially.
    {
        FULL_STATE s([](KRB_ATOM_NETLIST&) {}, [](KRB_ATOM_NETLIST&) {});
        reload_empty_netlist_model(&s.empty, &s.full);
        EXPECT_EQ(get_state_netlist(&s.empty)->size(KRB_TRAVERSE::LOCAL), 0);
    }
    struct CASE {
        const char* what;
        std::function<void(KRB_ATOM_NETLIST&)> build, reload;
        const char* error;
    };
    const CASE cases[] = {
        {"gap in the full ids",
         [](KRB_ATOM_NETLIST& n) {
             add(n, KRB_ATOM_FF_ENUM, "a");
             // Uses up one id between a and b. If a has id 10, b gets 12, while the rebuilt atoms
             // are numbered 10 and 11 without a gap. The rebuilt b then has an id that no full
             // atom has, and the look-up by id fails.
             delete KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false); // takes an id
             add(n, KRB_ATOM_FF_ENUM, "b");
         },
         [](KRB_ATOM_NETLIST& n) {
             add(n, KRB_ATOM_FF_ENUM, "a");
             add(n, KRB_ATOM_FF_ENUM, "b");
         },
         "find_it != atom_to_name_id_map.end()"},
        {"atoms in another order",
         [](KRB_ATOM_NETLIST& n) {
             add(n, KRB_ATOM_FF_ENUM, "a");
             add(n, KRB_ATOM_FF_ENUM, "b");
         },
         [](KRB_ATOM_NETLIST& n) {
             // The ids match this time, but the names are swapped: the first id belongs to a in
             // the full netlist and to b in the rebuilt one. Only the comparison of names under
             // each id can notice it.
             add(n, KRB_ATOM_FF_ENUM, "b");
             add(n, KRB_ATOM_FF_ENUM, "a");
         },
         "find_it->second == node->get_instance_name_id()"},
        {"another atom count", [](KRB_ATOM_NETLIST& n) { add(n, KRB_ATOM_FF_ENUM, "a"); },
         [](KRB_ATOM_NETLIST&) {},
         "empty_netlist->size( KRB_TRAVERSE::LOCAL ) == full_netlist->size( KRB_TRAVERSE::LOCAL )"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        FULL_STATE s(c.build, c.reload);
        const int counter = KRB_ATOM_NODE::get_next_id();
        EXPECT_EQ(internal_error_of([&] { reload_empty_netlist_model(&s.empty, &s.full); }), c.error);
        // The counter must be given back on the failing paths as well. The error leaves the reload
        // by an early exit, so a plain restore at its end would not be enough.
        EXPECT_EQ(KRB_ATOM_NODE::get_next_id(), counter);
    }
    // No netlist model, or no handler to read it again.
    WIF_STATE full, empty;
    EXPECT_EQ(internal_error_of([&] { reload_empty_netlist_model(&empty, &full); }), "full_wif_netlist_model");
    KRB_ATOM_NETLIST n;
    full.add_model("netlist", std::make_unique<KRB_ATOM_WIF_MODEL>(&n));
    // The full state now has a netlist model, but no handler is registered that could read it
    // again. The reload gets no model back and reports that as an internal error of its own.
    EXPECT_EQ(internal_error_of([&] { reload_empty_netlist_model(&empty, &full); }), "empty_netlist_model");
}

TEST_F(BBIC_TEST, EmptyRoutingAndDirectiveModelsAreCopies)
{
    WIF_STATE full, empty;
    KRB_ATOM_NETLIST full_netlist, empty_netlist;
    add(full_netlist, KRB_ATOM_FF_ENUM, "a");
    full.add_model("netlist", std::make_unique<KRB_ATOM_WIF_MODEL>(&full_netlist));
    empty.add_model("netlist", std::make_unique<KRB_ATOM_WIF_MODEL>(&empty_netlist));

    // Only one of the three networks exists. The copy has to keep the difference between an absent
    // network and an empty one, so the other two must come back as null.
    std::vector<std::unique_ptr<KRB_ROUTING_MODEL::NETWORK>> networks(3);
    networks[KRB_ROUTING_MODEL::CRF] = std::make_unique<KRB_ROUTING_MODEL::NETWORK>();
    networks[KRB_ROUTING_MODEL::CRF]->append_root(7);
    std::unique_ptr<KRB_ROUTING_MODEL> routing = KRB_ROUTING_MODEL::create(std::move(networks));
    routing->set_routing(std::make_unique<KRB_RE_ROUTING>());
    routing->set_tile_settings({1, 2});
    routing->set_power_supply_voltages({0.8});
    routing->set_path(WIF_PATH("db/r.final/routing"));
    // The raw pointer is taken before the model moves into the state, so that the test can still
    // compare the copy with the original.
    KRB_ROUTING_MODEL* full_routing = routing.get();
    full.add_model("routing", std::move(routing));

    create_empty_routing_model(&empty, &full);
    auto* copy = get_typed_model<KRB_ROUTING_MODEL>(&empty, "routing");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, full_routing);
    EXPECT_EQ(copy->get_network(KRB_ROUTING_MODEL::BLC), nullptr);
    EXPECT_EQ(copy->get_network(KRB_ROUTING_MODEL::FCD), nullptr);
    ASSERT_NE(copy->get_network(KRB_ROUTING_MODEL::CRF), nullptr);
    // The network is a different object with equal contents. Routing will be removed from the
    // emptied state's network, which must not reach the full state that the restore relies on.
    EXPECT_NE(copy->get_network(KRB_ROUTING_MODEL::CRF), full_routing->get_network(KRB_ROUTING_MODEL::CRF));
    EXPECT_TRUE(forests_equal(*copy->get_network(KRB_ROUTING_MODEL::CRF),
                              *full_routing->get_network(KRB_ROUTING_MODEL::CRF)));
    // The copy refers to the netlist of the empty state, not to that of the full one. The empty
    // state must therefore have its netlist model before its routing is created.
    EXPECT_EQ(copy->get_atom_netlist(), &empty_netlist);
    ASSERT_NE(copy->get_routing(), nullptr);
    EXPECT_EQ(copy->get_routing()->get_atom_netlist(), nullptr);
    EXPECT_EQ(*copy->get_tile_settings(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(copy->has_tile_usage());
    EXPECT_EQ(copy->get_power_supply_voltages(), std::vector<double>{0.8});
    EXPECT_EQ(copy->get_header().get_path().as_string(), "db/r.final/routing");

    // No directives: the empty state gets none.
    create_empty_r9w_model(&empty, &full);
    EXPECT_EQ(empty.find_model(R9W_WIF_MODEL::s_model_type_string), nullptr);
    auto r9w = std::make_unique<R9W_WIF_MODEL>();
    r9w->get_r9w()->set_atom_metadata(1, BLIX(3), BLIX(4));
    full.add_model(R9W_WIF_MODEL::s_model_type_string, std::move(r9w));
    create_empty_r9w_model(&empty, &full);
    auto* r9w_copy = get_typed_model<R9W_WIF_MODEL>(&empty, R9W_WIF_MODEL::s_model_type_string);
    ASSERT_NE(r9w_copy, nullptr);
    EXPECT_EQ(r9w_copy->get_r9w()->get_metadata_count(), 1u);
    EXPECT_EQ(r9w_copy->get_atom_netlist(), &empty_netlist);
}

// ---- filtering an emptied partition ------------------------------------------------------

TEST_F(BBIC_TEST, BorderTerminalStates)
{
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* ff = add(n, KRB_ATOM_FF_ENUM, "ff");
    for (int type = 10; type <= 35; ++type) {
        KRB_ATOM_ITERM* iterm = ff->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(type));
        // Of the 26 port types tried here, 12 to 18 and 33 are left undriven when their driver
        // goes, which makes 8, and the other 18 are tied to ground. The chosen state is what the
        // netlist filter applies to a cut input.
        const bool undriven = (type >= 12 && type <= 18) || type == 33;
        EXPECT_EQ(disconnect_state_for_iterm(iterm), undriven ? KRB_NET_ITERM::DISCONNECT : KRB_NET_ITERM::GND)
            << type;
    }
    EXPECT_EQ(internal_error_of([] { disconnect_state_for_iterm(nullptr); }), "iterm");
}

TEST_F(BBIC_TEST, NetlistFilterKeepsBoxesAndCutsTheBorder)
{
    // in -> lut -> ff (kept); ff -> box u (unkept, stays); gone -> ff clock.
    KRB_ATOM_NETLIST n;
    KRB_ATOM_NODE* in = add_port(n, "in", true);
    KRB_ATOM_NODE* lut = add(n, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    KRB_ATOM_NODE* ff = add(n, KRB_ATOM_FF_ENUM, "ff");
    KRB_ATOM_NODE* gone = add(n, KRB_ATOM_LCELL_COMB_ENUM, "gone");
    KRB_ATOM_BLACKBOX* box = add_box(n, "u", nullptr);
    KRB_ATOM_ITERM* from_port = wire(in, lut, DB_DATA_A);
    KRB_ATOM_ITERM* data = wire(lut, ff, DB_DATA_IN);
    KRB_ATOM_ITERM* clock = wire(gone, ff, DB_CLK);
    KRB_ATOM_ITERM* into_box = box_in(box, "d");
    ff->get_preferred_oterm()->insert_fanout(into_box);
    n.add_new_atom_to_created_from_map("ff", "old_ff");

    BBIC_KEEP_SET keep(60);
    keep.insert(lut);
    keep.insert(ff);
    BBIC_ITERM_SET border(60);
    // The border has to be collected while the connections still exist, since the filter then
    // deletes atoms. It holds three terminals here: the LUT's input from the port, the register's
    // clock from gone, and the box's input from the register.
    collect_keep_set_boundary_iterms(border, keep);
    bbic_filter_netlist(&n, keep, border);

    std::vector<KRB_ATOM_NODE*> left(n.nodes(KRB_TRAVERSE::LOCAL).begin(), n.nodes(KRB_TRAVERSE::LOCAL).end());
    // Only "gone" leaves. The port and the box are not in the keep set and stay all the same,
    // because the connection points of the partition and its children must survive.
    EXPECT_EQ(names_of(left), (std::vector<std::string>{"in", "lut", "ff", "u"}));
    EXPECT_EQ(data->get_source(), lut->get_preferred_oterm()); // inside the keep set: untouched
    EXPECT_EQ(clock->get_source(), nullptr);
    EXPECT_TRUE(clock->is_gnd()); // tied to ground
    EXPECT_EQ(into_box->get_source(), nullptr);
    EXPECT_TRUE(into_box->is_gnd());
    EXPECT_EQ(from_port->get_source(), nullptr); // the unkept port lost its fan-out
    EXPECT_FALSE(from_port->is_gnd());           // a LUT data input is left undriven
    // The map from new atoms to their origins is emptied by default, even for an atom that stays,
    // such as ff here.
    EXPECT_EQ(n.get_created_from_map_size(), 0u);
    EXPECT_EQ(count_debug("Post filter-netlist size=4"), 1);
}

TEST_F(BBIC_TEST, CreatedFromMapKeptWhenAsked)
{
    // With the switch off, the map keeps its entry although the atom it names has been removed, so
    // its readers must cope with names that no longer have an atom.
    cfg_set_off("holma_bbic_clear_cfm");
    KRB_ATOM_NETLIST n;
    add(n, KRB_ATOM_FF_ENUM, "ff");
    n.add_new_atom_to_created_from_map("ff", "old_ff");
    BBIC_KEEP_SET keep(60);
    BBIC_ITERM_SET border(60);
    bbic_filter_netlist(&n, keep, border);
    EXPECT_EQ(n.size(), 0);
    EXPECT_EQ(n.get_created_from_map_size(), 1u);
}

TEST_F(BBIC_TEST, KeepSetCarriedOverById)
{
    KRB_ATOM_NETLIST full, copy;
    KRB_ATOM_NODE* a = add(full, KRB_ATOM_FF_ENUM, "a");
    add(full, KRB_ATOM_FF_ENUM, "b");
    // Gives the copy atoms with the same ids as the full ones, in the way a reloaded netlist has
    // them. Ids are what the mapping goes by, since the pointers of the two netlists differ.
    for (KRB_ATOM_NODE* atom : full.nodes()) {
        KRB_ATOM_NODE* twin = add(copy, KRB_ATOM_FF_ENUM, atom->get_string_hpath());
        twin->set_id(atom->get_id());
    }
    BBIC_KEEP_SET keep(60), mapped(60);
    keep.insert(a);
    map_keep_set_to_netlist(mapped, keep, &copy);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ((*mapped.begin())->get_id(), a->get_id());
    // The result must hold the twin and not the atom itself. A set that still pointed into the
    // full netlist would make the filter treat every atom of the copy as not kept.
    EXPECT_NE(*mapped.begin(), a);
    EXPECT_EQ(internal_error_of([&] { map_keep_set_to_netlist(mapped, keep, nullptr); }), "netlist");
}

// ---- life cycle: initialise, restore ------------------------------------------------------

TEST_F(BBIC_TEST, RefusalsLeaveTheModuleInactive)
{
    TOV_STATE_ENUM synthesized(TOV_STATE::SYNTHESIZED);
    THREE_PARTITIONS d;
    // With everything preserved the activation test would refuse first. Making B modifiable lets
    // the calls below get as far as the reason each of them is about.
    d.b.set_modifiable(true); // B recompiled: the activation test passes
    cfg_set_on("tov_disable_bbic");
    holma_bbic_initialize(synthesized);
    EXPECT_EQ(count_debug("BBIC off due to INI"), 1);
    cfg_set_off("tov_disable_bbic");
    holma_bbic_initialize(synthesized); // no FAST_PRESERVE: nothing chosen
    EXPECT_EQ(count_debug("Nothing to BBIC!"), 1);
    EXPECT_FALSE(holma_bbic_is_active());
    // Both calls must do nothing while the module is inactive, because the fit calls them without
    // knowing whether black-boxing was ever started.
    holma_bbic_empty_state();
    holma_bbic_restore_state();
    EXPECT_EQ(d.pa->get_active_state_name(), "current");
    holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::PLANNED));
    EXPECT_EQ(count_debug("BBIC only works for fullfit flow"), 1);
    EXPECT_EQ(count_debug("BBIC is not active"), 1);
    EXPECT_EQ(internal_error_of([] { create_bbic_states_for_partition(nullptr, nullptr, BBIC_ID_SET(60)); }),
              "partition");
}

TEST_F(BBIC_TEST, RestoreBeforeTheFinalSnapshotOnlySwitches)
{
    THREE_PARTITIONS d;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    design->set_database_dir("db");
    // Before the final snapshot the restore only makes the full state active again. It keeps the
    // empty state and the flag, so the fit can go back to the emptied partition, as the call to
    // holma_bbic_empty_state below does.
    design->set_current_snapshot(TOV_STATE::ROUTED);
    d.pa->create_named_state("bbic_empty");
    d.pa->set_active_named_state("bbic_empty");
    bbic_set_active(true);
    holma_bbic_restore_state();
    EXPECT_EQ(d.pa->get_active_state_name(), "current");
    EXPECT_TRUE(holma_bbic_is_active());
    holma_bbic_empty_state();
    EXPECT_EQ(d.pa->get_active_state_name(), "bbic_empty");
    EXPECT_TRUE(holma_bbic_is_active());
}

TEST_F(BBIC_TEST, PartitionNetlistFollowsTheActiveState)
{
    PORT_AND_REGISTER d;
    d.part->set_netlist(&d.netlist);
    KRB_ATOM_NETLIST empty;
    d.part->create_named_state("bbic_empty")->add_model("netlist", std::make_unique<KRB_ATOM_WIF_MODEL>(&empty));
    EXPECT_EQ(d.part->get_netlist(), &d.netlist);
    d.part->set_active_named_state("bbic_empty");
    // The partition does not cache its netlist. After each switch, pointers taken earlier still
    // refer to the other state's netlist, so code that holds one across a switch must ask again.
    EXPECT_EQ(d.part->get_netlist(), &empty);
    d.part->set_active_named_state("current");
    EXPECT_EQ(d.part->get_netlist(), &d.netlist);
}

// ---- round trip on the partitioned example ----------------------------------------------


// Each atom of a netlist by id: its name and, per input, the port type and
// the id of the atom driving it (-1 when none).
using NETLIST_PICTURE = std::vector<std::pair<int, std::string>>;
// Makes two netlists comparable by value. A register r with id 8, whose one input of type 12 comes
// from atom 5, becomes (8, "r 12<5"), and an input without a driver ends in "<-1". Locations and
// routing are not part of the picture and are checked apart from it.
NETLIST_PICTURE picture_of(const KRB_ATOM_NETLIST* netlist)
{
    NETLIST_PICTURE out;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::LOCAL)) {
        std::string text = atom->get_string_hpath();
        for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::LOCAL);
            text += " " + std::to_string(int(iterm->get_port_type())) + "<" +
                    std::to_string(source != nullptr ? source->get_node()->get_id() : -1);
        }
        out.emplace_back(atom->get_id(), text);
    }
    return out;
}


TEST(BbicRoundTrip, PartitionedExampleIsEmptiedAndRestored)
{
    HUB_SETUP setup;
    setup.design = "partitioned";
    setup.part = "MDS20";
    setup.switches_on = {"tov_bbic_allow_recompile_top"}; // the top netlist is recompiled here
    FIT_FIXTURE f(setup);
    ASSERT_NE(f.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing()); // port maps and chip routing
    ASSERT_NE(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    ASSERT_NE(WAPL_BUNDLE_SINGLETON::get_bundle()->get_port_map_db(), nullptr);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* core = nullptr;
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->get_name() == "core") core = p;
    ASSERT_NE(core, nullptr);
    KRB_ATOM_NETLIST* full = core->get_netlist();
    const NETLIST_PICTURE before = picture_of(full);
    KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
    // These are copies of the networks, not references. Black-boxing takes routing out of the
    // chip's networks, and the test later puts the complete routing back from here.
    const FOM::FOREST<int, int> routed_crf = *chip->get_crf_re_network();
    const FOM::FOREST<int, int> routed_blc = *chip->get_blc_re_network();
    const FOM::FOREST<int, int> routed_fcd = *chip->get_fcd_re_network();
    // Black-boxing builds a second netlist whose atoms reuse the ids of the full one. The counter
    // must not have moved afterwards, or the next new atom would be numbered differently from a
    // fit without black-boxing.
    const int next_id = KRB_ATOM_NODE::get_next_id();

    MSG_CAPTURE capture;
    holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::SYNTHESIZED));
    ASSERT_TRUE(holma_bbic_is_active());
    EXPECT_EQ(KRB_ATOM_NODE::get_next_id(), next_id);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, 19492);
    ASSERT_EQ(capture.messages[0].sub_messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].sub_messages[0].id, 19493);
    EXPECT_EQ(capture.messages[0].sub_messages[0].text, "Partition: core");
    EXPECT_EQ(core->get_active_state_name(), "bbic_empty");
    KRB_ATOM_NETLIST* emptied = core->get_netlist();
    ASSERT_NE(emptied, full);
    EXPECT_TRUE(core->get_named_state("")->is_read_only());
    // The keep set of this core is all of it (one register and its cell
    // between two boundaries): every atom stays, each with its full
    // counterpart's id and name. ARoutedCoreIsEmptiedAndRestored empties a
    // core.
    std::map<int, std::string> full_names;
    for (KRB_ATOM_NODE* atom : full->nodes(KRB_TRAVERSE::LOCAL)) full_names[atom->get_id()] = atom->get_string_hpath();
    EXPECT_EQ(emptied->size(), full->size());
    for (KRB_ATOM_NODE* atom : emptied->nodes(KRB_TRAVERSE::LOCAL))
        EXPECT_EQ(full_names[atom->get_id()], atom->get_string_hpath());
    EXPECT_TRUE(capture.has_debug("Blackboxed 1 partitions"));

    // The routing found goes into the full state of every partition compiled
    // again, with directives of its own atoms; the preserved core gets none.
    TOV_PARTITION* pr = nullptr;
    for (TOV_PARTITION* p : design->get_partitions())
        if (p->get_name() == "pr") pr = p;
    ASSERT_NE(pr, nullptr);
    // As the fit's routing stage leaves it: the chip routed again.
    *chip->get_crf_re_network() = routed_crf;
    *chip->get_blc_re_network() = routed_blc;
    *chip->get_fcd_re_network() = routed_fcd;
    // Power-tile settings on the chip: each pushed model records them and
    // the tiles its partition uses.
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    const int num_tiles = die->get_place_info()->get_num_power_tiles();
    ASSERT_GT(num_tiles, 1);
    chip->init_pwr_tile_setting_info_if_needed(num_tiles)->set_tile_setting(1, KRB_PWR_TILE_SETTING_LOW_POWER);
    // Only partitions that were compiled again get routing here. The core is preserved, so it must
    // be left out, while the leaf inside it is compiled again and must be served.
    bbic_push_routing_to_partitions();
    EXPECT_TRUE(capture.has_debug("Push routing to partition pr"));
    EXPECT_FALSE(capture.has_debug("Push routing to partition core"));
    EXPECT_TRUE(capture.has_debug("Push routing to partition leaf")); // compiled again inside the core
    const WIF_STATE* pr_state = pr->get_named_state("current");
    const auto* pushed = get_typed_model<KRB_ROUTING_MODEL>(pr_state, "routing");
    ASSERT_NE(pushed, nullptr);
    // The pushed routing model belongs next to the partition's netlist in the database. Its path
    // is therefore the netlist's path with only the model name exchanged.
    WIF_PATH expected = pr_state->find_model("netlist")->get_header().get_path();
    expected.set_model("routing");
    EXPECT_EQ(pushed->get_header().get_path().as_string(), expected.as_string());
    for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind) EXPECT_NE(pushed->get_network(kind), nullptr);
    EXPECT_EQ(pushed->get_atom_netlist(), pr->get_netlist());
    EXPECT_NE(get_typed_model<R9W_WIF_MODEL>(pr_state, R9W_WIF_MODEL::s_model_type_string), nullptr);
    ASSERT_TRUE(pushed->has_tile_settings() && pushed->has_tile_usage());
    ASSERT_EQ(pushed->get_tile_usage()->size(), std::size_t(num_tiles));
    EXPECT_EQ(pushed->get_tile_settings()->at(1), KRB_PWR_TILE_SETTING_LOW_POWER);
    {
        std::vector<bool> atom_tiles(std::size_t(num_tiles), false);
        for (const KRB_ATOM_NODE* atom : pr->get_netlist()->nodes(KRB_TRAVERSE::LOCAL))
            if (!atom->is_box() && !atom->is_port() && atom->is_placed()) {
                const int tile = molp_get_tile_id(die, MOLP_GID(atom->get_location_index()));
                ASSERT_GE(tile, 0);
                atom_tiles[std::size_t(tile)] = true;
                EXPECT_TRUE(pushed->get_tile_usage()->at(std::size_t(tile))) << atom->get_string_hpath();
            }
        // The routing reaches tiles beyond those of its atoms.
        EXPECT_NE(*pushed->get_tile_usage(), atom_tiles);
    }
    // Every element of the chip's networks went to exactly one partition,
    // and the chip keeps its networks.
    {
        TOV_DESIGN* d = TOV_ROOT::get()->get_design("");
        std::size_t chip_nodes = 0, shared = 0;
        for (auto* n : {chip->get_blc_re_network(), chip->get_crf_re_network(), chip->get_fcd_re_network()})
            chip_nodes += n->num_nodes();
        EXPECT_GT(chip_nodes, 0u);
        // Splits the chip's networks once more and adds up the shares of all partitions. An equal
        // sum means that no node was dropped or given out twice. The chip's networks must be
        // unchanged by the push for this to come out right.
        TOV_RE_NETWORK_SPLITTER splitter("routed", chip->get_crf_re_network(), chip->get_blc_re_network(),
                                         chip->get_fcd_re_network(), d, 0);
        for (TOV_PARTITION* p : d->get_partitions())
            for (const auto& n : splitter.get_re_networks_for_partition(p)) shared += n->num_nodes();
        EXPECT_EQ(shared, chip_nodes);
    }
    // Without inherited preservation the preserved core, parent of the
    // recompiled leaf, receives routing too: merged into what it kept, with
    // no new directives; its active state is as before.
    const WIF_STATE* core_state = core->get_named_state("current");
    const KRB_ROUTING_MODEL* kept = get_typed_model<KRB_ROUTING_MODEL>(core_state, "routing");
    ASSERT_NE(kept, nullptr);
    // May be null, since only equality matters: whatever directives the core had before the push
    // must still be the same object after it, while the routing model must be a new one.
    const R9W_WIF_MODEL* kept_r9w = get_typed_model<R9W_WIF_MODEL>(core_state, R9W_WIF_MODEL::s_model_type_string);
    cfg_set_off("tov_inherit_preservation");
    bbic_push_routing_to_partitions();
    EXPECT_TRUE(capture.has_debug("Push routing to partition core"));
    EXPECT_EQ(core->get_active_state_name(), "bbic_empty");
    EXPECT_NE(get_typed_model<KRB_ROUTING_MODEL>(core_state, "routing"), kept);
    EXPECT_EQ(get_typed_model<R9W_WIF_MODEL>(core_state, R9W_WIF_MODEL::s_model_type_string), kept_r9w);
    // Turns tov_inherit_preservation back to its default, so that the merge and the restore below
    // do not run with the setting made for the push above.
    cfg_reset_for_test();

    // No partition gives network routing but they hold their routing: the
    // merge makes the chip's routing again from theirs, one tree per root
    // element, and fills the networks from it as the router does (the
    // trees in crf, their block-line edges in blc, fcd empty).
    std::set<int> roots;
    for (TOV_PARTITION* p : design->get_partitions()) {
        KRB_ROUTING_MODEL* model = get_typed_model<KRB_ROUTING_MODEL>(p->get_named_state(""), "routing");
        if (model == nullptr) continue;
        // Empties the networks but leaves the models and their routing trees in place. The merge
        // then finds no network to take and has to fall back on the trees, which is the path
        // tested here.
        for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind)
            if (auto* n = model->get_network(kind)) n->clear();
        if (const KRB_RE_ROUTING* routing = model->get_routing())
            for (const KRB_RE_ROUTING_NODE& root : routing->get_roots()) roots.insert(root.get_route_graph_id());
    }
    ASSERT_FALSE(roots.empty());
    merge_partition_routing_into_chip();
    const KRB_RE_ROUTING* remade = chip->get_routing();
    ASSERT_NE(remade, nullptr);
    std::set<int> remade_roots;
    for (const KRB_RE_ROUTING_NODE& root : remade->get_roots()) remade_roots.insert(root.get_route_graph_id());
    // The set drops duplicates, so it cannot show whether an element was taken twice. The next
    // check compares the number of roots and would notice two trees for the same element.
    EXPECT_EQ(remade_roots, roots);
    EXPECT_EQ(remade->get_roots().size(), roots.size());
    EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), remade->size());
    EXPECT_GT(chip->get_blc_re_network()->num_nodes(), 0u);
    EXPECT_LT(chip->get_blc_re_network()->num_nodes(), remade->size());
    EXPECT_TRUE(chip->get_fcd_re_network()->empty());
    // Network routing from a partition leaves the chip's routing alone.
    const std::size_t remade_size = remade->size();
    KRB_ROUTING_MODEL* pr_model = get_typed_model<KRB_ROUTING_MODEL>(pr->get_named_state(""), "routing");
    ASSERT_NE(pr_model, nullptr);
    // One root in a single partition is enough for the merge to use the networks again. The chip's
    // networks are then made from that root alone, with one node in crf and none in blc, while the
    // routing tree made before stays as it was.
    pr_model->get_network(KRB_ROUTING_MODEL::CRF)->append_root(*roots.begin());
    merge_partition_routing_into_chip();
    EXPECT_EQ(chip->get_routing()->size(), remade_size);
    EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), 1u);
    EXPECT_TRUE(chip->get_blc_re_network()->empty());

    // The chip's routing is the hand-made one above: the restore is not
    // timed here (the timed fit below is).
    cfg_set_off("holma_fit_timing");
    // The full restore belongs to the final snapshot. Before it, the restore would only switch the
    // states, as RestoreBeforeTheFinalSnapshotOnlySwitches shows.
    design->set_current_snapshot(TOV_STATE::FINAL);
    bbic_restore_full_contents();
    EXPECT_FALSE(holma_bbic_is_active());
    EXPECT_TRUE(capture.has_debug("BBIC: Done - restored all original partition contents!"));
    EXPECT_EQ(core->get_active_state_name(), "current");
    // The full netlist is the very object from before, not a copy, and its picture is unchanged,
    // so pointers taken before black-boxing are valid again.
    EXPECT_EQ(core->get_netlist(), full);
    EXPECT_EQ(picture_of(core->get_netlist()), before);
    holma_bbic_shutdown();
    EXPECT_FALSE(core->has_named_state("bbic_empty"));
}

// The fit as veltrim runs it, timed: black-boxing starts after the fitter's
// set-up, the stages place and route the emptied core, finalisation gives
// it its full contents back with the locations the fit found for its kept
// atoms and its own for the others, and the checks and the timing netlist
// take the full design.
// The partitioned example on its part; with BLACK_BOXED, black-boxing may
// recompile its top netlist.
HUB_SETUP partitioned_example(bool black_boxed)
{
    HUB_SETUP setup;
    setup.design = "partitioned";
    setup.part = "MDS20";
    if (black_boxed) setup.switches_on = {"tov_bbic_allow_recompile_top"};
    return setup;
}

// Returns null when the design has no partition of that name, so callers check the result before
// they use it.
TOV_PARTITION* example_partition(const std::string& name)
{
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions())
        if (p->get_name() == name) return p;
    return nullptr;
}

TEST(BbicRoundTrip, PartitionedExampleFitsTimedThroughTheChecks)
{
    HUB_SETUP setup = partitioned_example(true);
    FIT_FIXTURE f(setup);
    ASSERT_NE(f.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_timing_driven());
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* core = example_partition("core");
    ASSERT_NE(core, nullptr);
    KRB_ATOM_NETLIST* full = core->get_netlist();
    const NETLIST_PICTURE before = picture_of(full);
    // The locations are recorded before black-boxing starts, because the restore may write new
    // ones into the same atoms. Boxes and ports have no location of their own and are left out.
    std::map<int, std::uint32_t> preserved; // the previous placement, where there is one
    for (KRB_ATOM_NODE* atom : full->nodes(KRB_TRAVERSE::LOCAL))
        if (!atom->is_box() && !atom->is_port()) preserved[atom->get_id()] = atom->get_location_index();
    ASSERT_FALSE(preserved.empty());

    MSG_CAPTURE capture;
    holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::SYNTHESIZED));
    ASSERT_TRUE(holma_bbic_is_active());
    KRB_ATOM_NETLIST* emptied = core->get_netlist();
    ASSERT_NE(emptied, full);
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    // Has to be read before finalisation, which drops the emptied netlist together with these
    // atoms. The atoms are remembered by id, since their counterparts in the full netlist are
    // different objects.
    std::map<int, std::uint32_t> found; // where the fit put the kept atoms
    for (KRB_ATOM_NODE* atom : emptied->nodes(KRB_TRAVERSE::LOCAL))
        if (!atom->is_box() && !atom->is_port()) {
            ASSERT_TRUE(atom->is_placed()) << atom->get_string_hpath();
            found[atom->get_id()] = atom->get_location_index();
        }
    ASSERT_FALSE(found.empty());
    // The snapshot must be FINAL before holma_finalize(), as only then does the restore give back
    // the full contents and end black-boxing.
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::FINAL, true, false);
    ASSERT_TRUE(holma_finalize());
    EXPECT_FALSE(holma_bbic_is_active());
    EXPECT_EQ(core->get_netlist(), full);
    // The trees the fit routed from the kept atoms went back with them (at
    // every push, and at the restore).
    const KRB_ROUTING_MODEL* kept_routing = get_typed_model<KRB_ROUTING_MODEL>(core->get_named_state("current"), "routing");
    ASSERT_NE(kept_routing, nullptr);
    EXPECT_FALSE(kept_routing->get_network(KRB_ROUTING_MODEL::CRF)->empty());
    EXPECT_GE(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                            [](const std::string& l) {
                                return l.find("routing trees the fit made to partition core") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(picture_of(full), before);
    for (KRB_ATOM_NODE* atom : full->nodes(KRB_TRAVERSE::LOCAL)) {
        if (atom->is_box() || atom->is_port()) continue;
        const auto kept = found.find(atom->get_id());
        // An atom that was in the emptied netlist takes the location the fit found, and one that
        // was removed keeps its earlier location. Looking the atom up by id in the map of found
        // locations tells the two apart.
        EXPECT_EQ(atom->get_location_index(), kept != found.end() ? kept->second : preserved[atom->get_id()])
            << atom->get_string_hpath();
    }
    ASSERT_TRUE(holma_write_out_roz_netlist(true, true));
    const ROZ_NETLIST* timing = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(timing, nullptr);
    EXPECT_GT(timing->get_num_live_edges(), 0);
    holma_check_and_report(true, true);
    holma_bbic_shutdown();
    EXPECT_FALSE(core->has_named_state("bbic_empty"));
}

// A previous compile left the core placed and routed: black-boxing removes
// the cells between its registers with their routing, the fit works on the
// smaller netlist, and the restore gives the full core back, routed as the
// fit without black-boxing routed it.
TEST(BbicRoundTrip, ARoutedCoreIsEmptiedAndRestored)
{
    HUB_SETUP setup;
    setup.design = "partitioned_chain";
    setup.part = "MDS20";
    setup.switches_on = {"tov_bbic_allow_recompile_top"};
    FIT_FIXTURE f(setup);
    ASSERT_NE(f.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    ASSERT_TRUE(holma_write_out_roz_netlist(true, true));
    const ROZ_NETLIST* unboxed = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(unboxed, nullptr);
    // The sizes are copied out because the timing netlist is written again after the restore, and
    // the pointer may then no longer refer to this one.
    const std::pair<std::size_t, std::size_t> unboxed_size{unboxed->get_num_live_nodes(), unboxed->get_num_live_edges()};
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* core = example_partition("core");
    ASSERT_NE(core, nullptr);
    // The core's share of the routing is what its finished state holds.
    KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
    {
        // Gives the core's finished state the part of the routing that belongs to it. This must
        // happen before black-boxing starts: without routing in the full state the restore could
        // not give the cells back, and they would all be kept, as the check for "holds no location
        // or routing" shows.
        const TOV_RE_NETWORK_SPLITTER splitter("routed", chip->get_crf_re_network(), chip->get_blc_re_network(),
                                               chip->get_fcd_re_network(), design, 0);
        std::unique_ptr<KRB_ROUTING_MODEL> routing = KRB_ROUTING_MODEL::create(splitter.get_re_networks_for_partition(core));
        ASSERT_NE(routing, nullptr);
        ASSERT_FALSE(routing->get_network(KRB_ROUTING_MODEL::CRF)->empty());
        core->get_named_state("current")->add_model("routing", std::move(routing));
    }
    KRB_ATOM_NETLIST* full = core->get_netlist();
    const NETLIST_PICTURE before = picture_of(full);

    MSG_CAPTURE capture;
    holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::SYNTHESIZED));
    ASSERT_TRUE(holma_bbic_is_active());
    KRB_ATOM_NETLIST* emptied = core->get_netlist();
    ASSERT_NE(emptied, full);
    std::set<std::string> left;
    for (KRB_ATOM_NODE* atom : emptied->nodes(KRB_TRAVERSE::LOCAL)) left.insert(atom->get_string_hpath());
    EXPECT_LT(emptied->size(), full->size());
    // Two inverters between the registers are gone, and neither of them may be left. The next line
    // wants the two registers and inv3, all three, so the test pins down what stays as well as
    // what leaves.
    EXPECT_EQ(left.count("u_core|inv1~comb") + left.count("u_core|inv2~comb"), 0u);
    EXPECT_EQ(left.count("u_core|stage1") + left.count("u_core|stage2") + left.count("u_core|inv3~comb"), 3u);
    EXPECT_FALSE(capture.has_debug("Removed routing for 0 nets"));
    EXPECT_FALSE(capture.has_debug("its full state holds no location or routing for"));

    // Every push from here on checks that no routing element is dropped.
    cfg_set_on("bbic_debug_routing_push");
    // Routed again on the emptied core, where the kept atoms stay.
    ASSERT_TRUE(holma_global_route());
    ASSERT_TRUE(holma_route());
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::FINAL, true, false);
    ASSERT_TRUE(holma_finalize());
    EXPECT_FALSE(holma_bbic_is_active());
    EXPECT_EQ(core->get_netlist(), full);
    EXPECT_EQ(picture_of(full), before);
    ASSERT_TRUE(holma_write_out_roz_netlist(true, true));
    const ROZ_NETLIST* restored = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(restored, nullptr);
    // Equal numbers of live nodes and edges show that the timing netlist again covers the complete
    // core. With the emptied core still in place both numbers would be smaller.
    EXPECT_EQ(std::make_pair(restored->get_num_live_nodes(), restored->get_num_live_edges()), unboxed_size);
    holma_check_and_report(true, true);
    holma_bbic_shutdown();
    cfg_reset_for_test();
}

// The final restore when black-boxing never became active: the fitter's
// atom records are read again, a new partial-reconfiguration utility takes
// the old one's place (also in the periphery flow's environment) and the
// atom netlist counts as changed.
TEST(BbicRoundTrip, FinalRestoreWithoutBlackBoxing)
{
    HUB_SETUP setup = partitioned_example(false);
    FIT_FIXTURE f(setup);
    ASSERT_NE(f.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_FALSE(holma_bbic_is_active());
    // States on purpose that the timing side matches the atom netlist, so that the last check can
    // show the restore withdrawing it. Without this line the check could pass because the match
    // had never been declared.
    muv_get_atom_netlist_taint_manager()->indicate_muv_reflects_atom_netlist_exactly();
    ASSERT_TRUE(muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly());
    MSG_CAPTURE capture;
    bbic_restore_full_contents();
    EXPECT_FALSE(holma_bbic_is_active());
    EXPECT_TRUE(capture.has_debug("BBIC: Done - restored all original partition contents!"));
    EXPECT_TRUE(capture.has_debug("Loading basic atom information"));
    GANDE_TOV_PR_UTILITY* renewed = GANDE_TOV_PR_UTILITY::get_existing_instance();
    ASSERT_NE(renewed, nullptr);
    // The periphery environment exists only in some flows, and it may exist without a utility.
    // Where it has one, it must be the renewed one, since the old one has been replaced.
    if (MARKU_ENV* marku = MARKU_ENV::get(); marku != nullptr && marku->get_tov_pr_utility() != nullptr) {
        EXPECT_EQ(marku->get_tov_pr_utility(), renewed);
    }
    EXPECT_FALSE(muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly());
}

// The hold fix-up's preamble hands the routing found to the partitions
// compiled again while black-boxing is active, unless intermediate
// snapshots are written (they carry the routing instead).
TEST(BbicRoundTrip, HoldFixUpPreamblePushesTheRoutingUnlessSnapshotsAreWritten)
{
    for (const bool snapshots : {false, true}) {
        HUB_SETUP setup = partitioned_example(true);
        if (snapshots) setup.switch_on("fit2_force_intermediate_snapshot_write");
        FIT_FIXTURE f(setup);
        ASSERT_NE(f.cmp, nullptr);
        // The loop starts the fitter twice in one process. The reset, here and at the end of each
        // pass, keeps the first pass from passing its state on to the second.
        holma_reset_process_state_for_test();
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        holma_bbic_initialize(TOV_STATE_ENUM(TOV_STATE::SYNTHESIZED));
        ASSERT_TRUE(holma_bbic_is_active());
        int failed = -1;
        ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
        TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        TOV_PARTITION* pr = example_partition("pr");
        ASSERT_NE(pr, nullptr);
        // What the routing stage pushed goes, so that only the preamble's
        // push can bring a model back.
        pr->get_named_state("current")->remove_model("routing");
        ASSERT_EQ(pr->get_named_state("current")->find_model("routing"), nullptr);
        KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
        TOV_RE_NETWORK_SPLITTER splitter("routed", chip->get_crf_re_network(), chip->get_blc_re_network(),
                                         chip->get_fcd_re_network(), design, 0);
        // The expected share is computed before the preamble runs, from the same networks that the
        // preamble will split. The sizes can then be compared network by network.
        const std::vector<std::unique_ptr<FOM::FOREST<int, int>>> share = splitter.get_re_networks_for_partition(pr);

        MSG_CAPTURE capture;
        // As finalisation leaves it: the routing held in the chip's routing.
        KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
        HOLMA_EXPERT::get_instance()->spar_preamble();
        // Put back right after the call, before any check, so that the setting covers the preamble
        // and nothing else.
        KRB_RE_ROUTING_INI::reset_for_test();
        const auto pushed = std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                          [](const std::string& l) { return l.find("Push routing to partition") != std::string::npos; });
        const auto* model = get_typed_model<KRB_ROUTING_MODEL>(pr->get_named_state("current"), "routing");
        if (snapshots) {
            EXPECT_EQ(pushed, 0);
            EXPECT_EQ(model, nullptr);
        } else {
            EXPECT_EQ(pushed, 3); // Top, pr and leaf: the partitions compiled again
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->get_atom_netlist(), pr->get_netlist());
            ASSERT_EQ(share.size(), std::size_t(KRB_ROUTING_MODEL::NUM_NETWORKS));
            for (int kind = 0; kind < KRB_ROUTING_MODEL::NUM_NETWORKS; ++kind)
                EXPECT_EQ(model->get_network(kind)->num_nodes(), share[std::size_t(kind)]->num_nodes()) << kind;
            EXPECT_FALSE(model->get_network(KRB_ROUTING_MODEL::CRF)->empty());
        }
        EXPECT_TRUE(holma_bbic_is_active());
        // The fitter is shut down while black-boxing is still active, then the module removes its
        // empty states, and the two resets come last. All of this has to happen before the fixture
        // of this pass ends.
        holma_shutdown_fitter();
        holma_bbic_shutdown();
        holma_bbic_reset_for_test();
        holma_reset_process_state_for_test();
    }
}

// Two preserved partitions, each the parent of one compiled again: the
// cross-partition removal and the push both need a single such parent.
TEST_F(BBIC_TEST, TwoPreservedParentsOfRecompiledChildren)
{
    KRB_ATOM_NETLIST t, a, b, c, d;
    t.set_instance_name("top");
    add_box(t, "u_a", &a);
    add_box(a, "u_a|u_b", &b);
    add_box(t, "u_c", &c);
    add_box(c, "u_c|u_d", &d);
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("r", nullptr);
    TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
    TOV_PARTITION* pa = design->create_partition("A", nullptr, top);
    TOV_PARTITION* pb = design->create_partition("B", nullptr, pa);
    TOV_PARTITION* pc = design->create_partition("C", nullptr, top);
    TOV_PARTITION* pd = design->create_partition("D", nullptr, pc);
    // A and C are preserved, and each has a recompiled child, B and D. These are the two parents
    // that the single-parent checks below object to.
    for (auto [p, n, preserved] : {std::tuple{top, &t, false}, std::tuple{pa, &a, true}, std::tuple{pb, &b, false},
                                   std::tuple{pc, &c, true}, std::tuple{pd, &d, false}}) {
        p->set_netlist(n);
        n->set_modifiable(!preserved);
    }
    EXPECT_EQ(internal_error_of([] { remove_cross_partition_routing(); }), "work.size() == 1U");
    KRB_CHIP_DB_ENTRY chip;
    design->set_chip_db_entry(&chip);
    R9W_INTERFACE::get_or_create_instance();
    KRB_RE_ROUTING_INI::set_use_krb_re_routing(true);
    // With inherited preservation off, a preserved parent of a recompiled child receives routing
    // too, so the push has to collect such parents. That is what brings it to its own check, which
    // allows one parent or none.
    cfg_set_off("tov_inherit_preservation");
    EXPECT_EQ(internal_error_of([] { bbic_push_routing_to_partitions(); }), "work.size() <= 1U");
    // With one preserved parent the removal gets past the check; a parent
    // without routing ends it before any device or port-map data is asked.
    c.set_modifiable(true);
    EXPECT_EQ(internal_error_of([] { remove_cross_partition_routing(); }), "");
    EXPECT_EQ(count_debug("BEFORE:"), 0);
    KRB_RE_ROUTING_INI::reset_for_test();
    R9W_INTERFACE::destroy_instance();
    // chip is a local object and the design lives until TearDown, so the design gives up its
    // pointer here. The netlists in the next line are detached for the same reason.
    design->set_chip_db_entry(nullptr);
    for (TOV_PARTITION* p : {top, pa, pb, pc, pd}) p->set_netlist(nullptr);
}

// The routing to keep on the routed partitioned example: with the core's
// whole netlist kept nothing is removed; with none of it kept the nets its
// atoms drive lose their routing, and no routing tree left starts at one.
// The connections cut on a part with pipelining registers: a driver S
// feeding an atom A, each kept or not, S a marked pipelining register or
// not. A kept atom loses the input a leaving driver fed; two leaving atoms
// lose their connection only when the driver is a marked register (its
// net goes with its output anyway).
TEST(BbicRoundTrip, ConnectionsCutOnAPartWithPipeliningRegisters)
{
    HUB_SETUP setup;
    setup.design = "wirelut_kinds";
    HUB_FIXTURE fixture(setup.on_part("KVS10P"));
    ASSERT_TRUE(fixture.cmp != nullptr && HEP_DEV_UTPL_UTIL::is_utpl_device(fixture.cmp, false));
    const GANDE_ENV env(fixture.cmp, 0, nullptr); // the part the edit asks about
    const ROUTE_GRAPH_FOR_TEST graph;
    ASSERT_TRUE(graph.loaded);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
    TOV_PARTITION* chosen_partition = nullptr;
    for (TOV_PARTITION* p : design->get_partitions())
        if (!p->is_top()) chosen_partition = p;
    ASSERT_NE(chosen_partition, nullptr);
    // The part builds its port maps in the fit: an empty one stands in.
    J4H4_PORT_MAP_DB port_maps;
    // Creating the bundle below presumes that there is none yet. If an earlier step had made one,
    // the test stops here and does not replace a bundle that others may use.
    ASSERT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &port_maps));
    // Puts the chip back even when an ASSERT ends the test early. The chip's own netlist is read
    // when clean_up is initialised, before the first row replaces it.
    struct CLEAN_UP {
        KRB_CHIP_DB_ENTRY* chip;
        KRB_ATOM_NETLIST* netlist;
        ~CLEAN_UP()
        {
            chip->set_atom_netlist(netlist);
            chip->get_crf_re_network()->clear();
            WAPL_BUNDLE_SINGLETON::destroy_instance();
        }
    } clean_up{chip, chip->get_atom_netlist()};

    struct ROW {
        bool atom_kept, source_kept, marked;
        unsigned connections;
    };
    // A connection is counted when just one end stays, in either direction. When both leave it is
    // counted only for a marked driver, and when both stay never, which gives 0, 0, 1, 1, 1, 1, 0,
    // 1.
    const ROW rows[] = {
        {true, true, false, 0}, {true, true, true, 0},  {true, false, false, 1}, {true, false, true, 1},
        {false, true, false, 1}, {false, true, true, 1}, {false, false, false, 0}, {false, false, true, 1},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(std::string(row.atom_kept ? "kept" : "leaving") + " atom, " +
                     (row.source_kept ? "kept" : "leaving") + (row.marked ? " marked" : "") + " driver");
        KRB_ATOM_NETLIST n;
        KRB_ATOM_NODE* s = add(n, KRB_ATOM_KORVEL_FF_ENUM, "s");
        KRB_ATOM_NODE* a = add(n, KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "a~comb");
        s->create_oterm_by_type(DB_REG_OUT);
        a->create_oterm_by_type(DB_COMB_OUT);
        s->get_output_term_by_type(DB_REG_OUT)->insert_fanout(a->create_iterm_by_type(DB_DATA_A));
        if (row.marked) s->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        chip->set_atom_netlist(&n);
        // A tree for the edit to find the networks routed.
        chip->get_crf_re_network()->clear();
        chip->get_crf_re_network()->append_root(graph.molp->get_route_info()->get_node_id(
            0, *graph.molp->get_route_info()->gids(MOLP_ELEMENT(282)).begin()));
        BBIC_KEEP_SET keep(60);
        if (row.atom_kept) keep.insert(a);
        if (row.source_kept) keep.insert(s);
        // Without this atom the rows in which both others leave would have an empty keep set, and
        // the partition would be handled as completely removed, not as partly kept.
        keep.insert(add(n, KRB_ATOM_KORVEL_FF_ENUM, "other")); // the partition never vanishes
        // The table is indexed by partition id, so it must reach up to the chosen id. The entries
        // before it stay null, which marks those partitions as not chosen.
        BBIC_KEEP_SET_TABLE table(std::size_t(chosen_partition->get_id()) + 1, nullptr);
        table[std::size_t(chosen_partition->get_id())] = &keep;
        BBIC_PARTITION_SET chosen(60);
        chosen.insert(chosen_partition);
        // Each atom that leaves takes the net of its own output with it, so the number of nets is
        // the number of leaving atoms: 0, 1 or 2. The connections are reported apart from that.
        const unsigned nets = (row.atom_kept ? 0u : 1u) + (row.source_kept ? 0u : 1u);
        MSG_CAPTURE capture;
        BBIC_ID_SET roots(60);
        determine_routing_to_keep(roots, chosen, table);
        EXPECT_TRUE(capture.has_debug("Removed routing for " + std::to_string(nets) + " nets and " +
                                      std::to_string(row.connections) + " connections"));
        // n ends with this pass, so the chip returns to its own netlist before that happens.
        chip->set_atom_netlist(clean_up.netlist);
    }
}

// The top partition keeps every atom of an external-memory IP that one of
// its atoms marks with the QM_CLOUD directive EMIF, and nothing of another
// IP; not with the switch off, nor for a partition that is not the top.
TEST_F(BBIC_TEST, TopPartitionKeepsItsEmifAtoms)
{
    ZAL_NAMESPACE ns("top");
    ZAL_INSTANCE_NAME* emif = ns.create_instance_name_from_path("u_emif");
    emif->set_ip_kind("EMIF");
    ns.create_instance_name_from_path("u_pll")->set_ip_kind("PLL");
    KRB_ATOM_NETLIST n;
    // The atom needs an instance name from the namespace, not just the text, because the IP it
    // belongs to is found through its path: u_emif|ctl lies below u_emif.
    auto atom = [&](KRB_ATOM_TYPE type, const std::string& path) {
        KRB_ATOM_NODE* a = add(n, type, path);
        a->set_instance_name(ns.create_instance_name_from_path(path));
        return a;
    };
    KRB_ATOM_NODE* ctl = atom(KRB_ATOM_KORVEL_FF_ENUM, "u_emif|ctl");
    KRB_ATOM_NODE* seq = atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "u_emif|seq~comb");
    KRB_ATOM_NODE* pll = atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "u_pll|cnt~comb");
    KRB_ATOM_NODE* plain = atom(KRB_ATOM_KORVEL_FF_ENUM, "r");
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("", nullptr);
    TOV_PARTITION* top = design->create_partition("top", nullptr, nullptr);
    TOV_PARTITION* child = design->create_partition("p", nullptr, top);
    // The child partition gets the same directive as the top. The row for the child can then only
    // come out as zero because it is not the top, and not because the mark is absent.
    for (TOV_PARTITION* p : {top, child}) {
        auto r9w = std::make_unique<R9W_WIF_MODEL>();
        // Only ctl carries the mark. seq has none and must be kept through the IP they share,
        // while pll lies in an IP of another kind and r in no IP at all.
        r9w->get_r9w()->set_atom_metadata(ctl->get_id(), BLIX::use(4u, "QM_CLOUD"), BLIX::use(4u, "EMIF"));
        p->get_named_state("current")->add_model(R9W_WIF_MODEL::s_model_type_string, std::move(r9w));
    }
    struct ROW {
        TOV_PARTITION* partition;
        bool grab;
        std::size_t kept;
    };
    for (const ROW& row : {ROW{top, true, 2}, ROW{top, false, 0}, ROW{child, true, 0}}) {
        SCOPED_TRACE(row.partition->get_name() + (row.grab ? "" : ", switched off"));
        cfg_reset_for_test();
        // The rule for periphery atoms might add atoms of its own, so it is off and the sizes show
        // the EMIF rule alone. It has to be set in each pass, after the configuration reset.
        cfg_set_off("holma_bbic_top_grab_periph");
        if (!row.grab) cfg_set_off("holma_bbic_top_grab_emif");
        capture.debug_lines.clear();
        BBIC_KEEP_SET keep(60);
        add_required_nodes_for_partition(row.partition, &n, keep);
        EXPECT_EQ(keep.size(), row.kept);
        EXPECT_EQ(holds(keep, ctl) && holds(keep, seq), row.kept == 2);
        EXPECT_FALSE(holds(keep, pll) || holds(keep, plain));
        EXPECT_EQ(count_debug("Added 2 EMIF atoms"), row.kept == 2 ? 1 : 0);
    }
}

TEST(BbicRoundTrip, RoutingToKeepFollowsTheKeepSet)
{
    for (const bool keep_all : {true, false}) {
        HUB_SETUP setup = partitioned_example(false);
        FIT_FIXTURE f(setup);
        ASSERT_NE(f.cmp, nullptr);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        int failed = -1;
        ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
        TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        TOV_PARTITION* core = example_partition("core");
        ASSERT_NE(core, nullptr);
        KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
        const std::size_t before = chip->get_crf_re_network()->num_nodes();
        ASSERT_GT(before, 0u);
        BBIC_PARTITION_SET chosen(60);
        chosen.insert(core);
        // The table has a place for each id up to the core's, and only the core's is filled. The
        // set itself stays with the unique_ptr and is only lent to the table.
        BBIC_KEEP_SET_TABLE table(std::size_t(core->get_id()) + 1, nullptr);
        auto keep = std::make_unique<BBIC_KEEP_SET>(60);
        // When keep_all is false the set stays empty but is not null. Null would mean that the
        // core was not chosen, while an empty set means that all its atoms leave.
        if (keep_all)
            for (KRB_ATOM_NODE* atom : core->get_netlist()->nodes(KRB_TRAVERSE::LOCAL)) keep->insert(atom);
        table[std::size_t(core->get_id())] = keep.get();
        MSG_CAPTURE capture;
        BBIC_ID_SET roots(60);
        determine_routing_to_keep(roots, chosen, table);
        EXPECT_TRUE(capture.has_debug("Removed routing for"));
        EXPECT_EQ(capture.has_debug("Removed routing for 0 nets and 0 connections"), keep_all);
        // Some trees must be left even with nothing of the core kept, because the nets of the
        // other partitions still have their routing.
        EXPECT_FALSE(roots.empty());
        if (keep_all) EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), before);
        else EXPECT_LT(chip->get_crf_re_network()->num_nodes(), before);
        holma_shutdown_fitter();
    }
}

// Location indexes of the current device: a tile's sub-locations 0, 5, 6
// and 11 (by sub-location; empty when no tile has them) and sub-location 0
// of another tile.
struct TILE_SITES {
    std::map<int, unsigned> tile;
    unsigned elsewhere = 0;
};
// Groups the device's locations by tile and picks the sites the placement tests need. Callers must
// check that the tile was found, as the device may have no tile with all four sub-locations.
TILE_SITES find_tile_sites()
{
    const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    std::map<std::pair<int, int>, std::map<int, unsigned>> tiles;
    DEV_LOCATION location;
    // Walks the location numbers upward until the device refuses one, with 2 to the power of 20 as
    // a limit in case it never does.
    for (unsigned gid = 0; gid < (1u << 20) && die->get_location(gid, location); ++gid)
        tiles[{location.get_coordinate(DEV_LOCATION_X), location.get_coordinate(DEV_LOCATION_Y)}]
             [location.get_coordinate(DEV_LOCATION_SUB_LOC)] = gid;
    TILE_SITES sites;
    for (const auto& [xy, subs] : tiles) {
        // The first tile with all four sub-locations is taken. Any later tile with a sub-location
        // 0 overwrites elsewhere, so the last such tile remains, and it is never the chosen one,
        // because that one goes into the first branch.
        if (sites.tile.empty() && subs.count(0) && subs.count(5) && subs.count(6) && subs.count(11)) sites.tile = subs;
        else if (subs.count(0)) sites.elsewhere = subs.at(0);
    }
    return sites;
}

KRB_ATOM_NODE* add_placed(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type, const std::string& name, unsigned gid)
{
    KRB_ATOM_NODE* atom = add(netlist, type, name);
    atom->set_location(0, gid);
    return atom;
}

// A device to place atoms on, and its tile sites.
struct BbicPlacementGroups : ::testing::Test {
    HUB_FIXTURE fixture;
    TILE_SITES sites;
    // The sites are looked up after the fixture has set up a device. A failed ASSERT in SetUp
    // keeps the test body from running, so the tests can use sites.tile.at() without asking again.
    void SetUp() override
    {
        ASSERT_NE(fixture.cmp, nullptr);
        sites = find_tile_sites();
        ASSERT_FALSE(sites.tile.empty());
    }
};

// The placement-group rules: a kept, placed atom keeps the atoms of its
// kind in its group (a tile half; the whole tile for RAM), the RAM and
// bypassed-register rules only when switched on.
TEST_F(BbicPlacementGroups, SlicesAndBypassedRegistersKeepTheirGroup)
{
    KRB_ATOM_NETLIST netlist;
    auto at = [&netlist](KRB_ATOM_TYPE type, const std::string& name, unsigned gid) {
        return add_placed(netlist, type, name, gid);
    };
    const std::map<int, unsigned>& t = sites.tile;
    // Several atoms are put on the same sites. That does no harm here, because the rules only
    // compare atoms of the kinds they care about, and no placement check runs on this netlist.
    KRB_ATOM_NODE* lutram = at(KRB_ATOM_LUTRAM_ENUM, "lutram", t.at(0));
    KRB_ATOM_NODE* lutram_same_half = at(KRB_ATOM_LUTRAM_ENUM, "lutram_same_half", t.at(5));
    KRB_ATOM_NODE* lutram_other_half = at(KRB_ATOM_LUTRAM_ENUM, "lutram_other_half", t.at(6));
    KRB_ATOM_NODE* ram = at(KRB_ATOM_RAM_ENUM, "ram", t.at(0));
    KRB_ATOM_NODE* ram_same_tile = at(KRB_ATOM_RAM_ENUM, "ram_same_tile", t.at(11));
    KRB_ATOM_NODE* ram_elsewhere = at(KRB_ATOM_RAM_ENUM, "ram_elsewhere", sites.elsewhere);
    KRB_ATOM_NODE* bff = at(KRB_ATOM_FF_ENUM, "bff", t.at(6));
    HEP_UTPL_UTIL::bypass_ff(bff);
    ASSERT_TRUE(HEP_UTPL_UTIL::is_ff_bypassed(bff));
    KRB_ATOM_NODE* cell_with_bff = at(KRB_ATOM_LCELL_COMB_ENUM, "cell_with_bff", t.at(11));
    KRB_ATOM_NODE* cell_elsewhere = at(KRB_ATOM_LCELL_COMB_ENUM, "cell_elsewhere", t.at(5));
    BBIC_KEEP_SET keep(60);
    for (KRB_ATOM_NODE* atom : {lutram, ram, bff}) keep.insert(atom);
    expand_lutram_slices(&netlist, keep);
    EXPECT_TRUE(holds(keep, lutram_same_half));
    EXPECT_FALSE(holds(keep, lutram_other_half));
    // The three atoms inserted by hand and the one LUTRAM at sub-location 5 make 4. The LUTRAM at
    // 6 lies in the other half of the tile.
    EXPECT_EQ(keep.size(), 4u);
    // At their defaults the RAM and bypassed-register rules add nothing.
    expand_ram_slices(&netlist, keep);
    expand_bypassed_ffs(&netlist, keep);
    EXPECT_EQ(keep.size(), 4u);
    cfg_set_on("tov_bbic_expand_ram_slices");
    cfg_set_on("tov_bbic_expand_bypassed_ffs");
    expand_ram_slices(&netlist, keep);
    expand_bypassed_ffs(&netlist, keep);
    cfg_reset_for_test();
    EXPECT_TRUE(holds(keep, ram_same_tile));
    // For RAM the group is the whole tile, so sub-location 11 counts as near sub-location 0, and
    // only the RAM in another tile stays out.
    EXPECT_FALSE(holds(keep, ram_elsewhere));
    EXPECT_TRUE(holds(keep, cell_with_bff));
    EXPECT_FALSE(holds(keep, cell_elsewhere));
    EXPECT_FALSE(holds(keep, lutram_other_half)); // a LUTRAM is no logic cell
    // The two rules added one atom each to the 4 from before: the RAM at sub-location 11, and the
    // logic cell at 11, which shares the half 6 to 11 with the bypassed register at 6.
    EXPECT_EQ(keep.size(), 6u);
}

// The directives of an emptied partition drop the mapping of a kept output
// whose fan-out stays in its location group without mapping of its own;
// a fan-out into a blackbox keeps it.
TEST_F(BbicPlacementGroups, OutputMappingsGoWhereTheFanOutStaysInTheGroup)
{
    KRB_ATOM_NETLIST netlist;
    auto at = [&netlist](const std::string& name, unsigned gid) {
        return add_placed(netlist, KRB_ATOM_LCELL_COMB_ENUM, name, gid);
    };
    // Sub-locations 0 and 5 lie in the same half of the tile, so this driver and its sink form one
    // group. The sink has no mapping, which is the condition for dropping the driver's mapping.
    KRB_ATOM_NODE* near_driver = at("near_driver", sites.tile.at(0));
    KRB_ATOM_NODE* near_sink = at("near_sink", sites.tile.at(5));
    wire(near_driver, near_sink, DB_DATA_A);
    KRB_ATOM_NODE* box_driver = at("box_driver", sites.tile.at(0));
    KRB_ATOM_BLACKBOX* box = add_box(netlist, "u", nullptr);
    out_of(box_driver)->insert_fanout(box_in(box, "d"));
    WIF_STATE state;
    auto model = std::make_unique<R9W_WIF_MODEL>();
    // Both outputs start with the same mapping, so the only difference between the two drivers is
    // what they feed: a cell in the same group or a box that has no location.
    for (KRB_ATOM_NODE* driver : {near_driver, box_driver})
        model->get_r9w()->set_atom_mapping(out_of(driver), BLIX::use(4u, "COMBOUT"));
    state.add_model(R9W_WIF_MODEL::s_model_type_string, std::move(model));
    BBIC_KEEP_SET keep(60);
    for (KRB_ATOM_NODE* atom : {near_driver, near_sink, box_driver, static_cast<KRB_ATOM_NODE*>(box)}) keep.insert(atom);
    MSG_CAPTURE capture;
    // The border is passed empty, so no input terminal is treated as cut. The message therefore
    // reports 0 of 0 for the inputs and 1 for the outputs, which is near_driver alone.
    bbic_filter_r9w_directives(&state, &netlist, keep, BBIC_ITERM_SET(60));
    const R9W_WIF_MODEL* filtered = get_typed_model<R9W_WIF_MODEL>(&state, R9W_WIF_MODEL::s_model_type_string);
    ASSERT_NE(filtered, nullptr);
    EXPECT_TRUE(const_cast<R9W_WIF_MODEL*>(filtered)->get_r9w()->get_atom_mapping(out_of(near_driver)).empty());
    EXPECT_FALSE(const_cast<R9W_WIF_MODEL*>(filtered)->get_r9w()->get_atom_mapping(out_of(box_driver)).empty());
    EXPECT_TRUE(capture.has_debug("Removed iterm mapping for 0 of 0 disconnected iterms and 1 oterms"));
}

// Two atoms share a location group when they sit in one tile and their
// sub-locations fall in the same half, 0-5 or 6-11.
TEST(BbicRoundTrip, LocationGroupsAreHalvesOfATile)
{
    HUB_SETUP setup = partitioned_example(false);
    FIT_FIXTURE f(setup);
    ASSERT_NE(f.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    const TILE_SITES sites = find_tile_sites();
    const std::map<int, unsigned>* tile = sites.tile.empty() ? nullptr : &sites.tile;
    const unsigned elsewhere = sites.elsewhere;
    ASSERT_NE(tile, nullptr);
    KRB_ATOM_NETLIST netlist;
    const auto at = [&netlist](unsigned gid) {
        return add_placed(netlist, KRB_ATOM_LCELL_COMB_ENUM, "at" + std::to_string(gid), gid);
    };
    KRB_ATOM_NODE* s0 = at(tile->at(0));
    KRB_ATOM_NODE* s5 = at(tile->at(5));
    KRB_ATOM_NODE* s6 = at(tile->at(6));
    KRB_ATOM_NODE* s11 = at(tile->at(11));
    KRB_ATOM_NODE* other = at(elsewhere);
    KRB_ATOM_NODE* unplaced = add(netlist, KRB_ATOM_LCELL_COMB_ENUM, "unplaced");
    EXPECT_TRUE(share_location_group(s0, s5));
    EXPECT_TRUE(share_location_group(s6, s11));
    // Sub-locations 5 and 6 are neighbours by number but lie on the two sides of the split, so a
    // rule that went by distance would fail here.
    EXPECT_FALSE(share_location_group(s5, s6));
    // Both atoms sit at sub-location 0, but in different tiles, so the tile must be compared as
    // well as the half.
    EXPECT_FALSE(share_location_group(s0, other));
    // An atom without a location shares a group with nobody, so callers may ask about unplaced
    // atoms without testing for that first.
    EXPECT_FALSE(share_location_group(s0, unplaced));
}

} // namespace
