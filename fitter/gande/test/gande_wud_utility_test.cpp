// The preservation utility on the partitioned example: partition records and
// levels, their messages, the placement filter, the atoms' preservation
// levels, and the preservation conflict report.
#include "gande_hub_fixture.h"

#include "fitter/gande/gande_wud_conflict.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter_boxal/boxal_location_constraint.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "db_jex/jex_postfit_compare_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "koj_lof/lof_interface.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_utilities.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_instance_name_flag.h"
#include "db_zal/zal_namespace.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"

#include <gtest/gtest.h>

namespace {

// A location index that process_partitions() is expected to refuse; place_rejected() gives it to
// an atom to make the placement of the whole partition invalid.
constexpr std::uint32_t REJECTED_LOCATION = 0x7ffffff0u;

// The part matters as well as the design: a partition whose previous part is MDS20 fits this
// compile, while one marked KVS10 counts as coming from another device. The switch and trait
// helpers can be chained onto the result.
HUB_SETUP partitioned_setup()
{
    HUB_SETUP setup;
    setup.design = "partitioned";
    setup.part = "MDS20";
    return setup;
}

// Holds one compile and its environment for a preservation test, with helpers to reach partitions
// and atoms by name and to give atoms a previous location. The usual order is to set partition
// levels and locations, construct a GANDE_WUD_UTILITY, call process_partitions() and then read the
// records and the captured messages. The report, the quickmend states and the atom-modification
// manager are process-wide, so they are reset on both sides of a hub's life.
struct WUD_HUB {
    explicit WUD_HUB(HUB_SETUP setup = partitioned_setup())
        : fixture(setup)
    {
        // The atom-modification manager goes before the hub that uses it is
        // made, and after that hub is gone.
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        JEX_WUD_RPT::reset_for_test();
        JEX_QM_STATE_MANAGER::reset_partition_states();
    }
    ~WUD_HUB()
    {
        // Destroyed by hand, because members otherwise go after the destructor's body and the
        // atom-modification manager would be reset while env still uses it.
        env.reset();
        JEX_WUD_RPT::reset_for_test();
        JEX_QM_STATE_MANAGER::reset_partition_states();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
    }
    TOV_PARTITION* partition(const std::string& name) const
    {
        return TOV_ROOT::get()->get_design("")->find_partition(name);
    }
    int pid(const std::string& name) const { return partition(name)->get_id(); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    // Places the atom at the `k`-th element of its own kind on the die.
    void place(const std::string& name, int k = 0) const
    {
        KRB_ATOM_NODE* a = atom(name);
        const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        const int element = a->get_default_dev_element();
        // Checks that element k exists before asking for its id. A failure leaves this helper but
        // not the calling test, which goes on with the atom unplaced.
        ASSERT_GT(die->get_number_of_elements(static_cast<DEV_ELEMENT_ENUM>(element)), k) << name;
        a->set_location(element, die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(element), k));
    }
    void place_rejected(const std::string& name) const
    {
        KRB_ATOM_NODE* a = atom(name);
        a->set_location(a->get_default_dev_element(), REJECTED_LOCATION);
    }
    // Records are indexed by partition id and exist only after process_partitions() has run with a
    // boundary-port manager; without one get_partition_info() is null and this must not be called.
    const GANDE_WUD_PARTITION_INFO& info(const GANDE_WUD_UTILITY& wud, const std::string& name) const
    {
        return wud.get_partition_info()[pid(name)];
    }
    // Returns the first captured message with the id, or null; callers that go on to read
    // sub-messages assert the pointer first.
    const MSG_RECORD* message(int id) const
    {
        for (const MSG_RECORD& r : fixture.capture.messages)
            if (r.id == id) return &r;
        return nullptr;
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// Runs the same partition through the levels and checks what its record keeps. Levels 2, 4 and 5
// count as strong and level 3 does not; level 4 gives up routing, level 5 adds the tiles, and
// level 0 keeps nothing. The first row shows that a level alone is not enough: with no placed atom
// even level 2 keeps nothing.
TEST(GandeWudUtility, LevelsDecideWhatEachPartitionKeeps)
{
    struct CASE {
        int level;
        bool placed;
        bool placement, routing, strong, tiles;
    };
    const CASE cases[] = {
        {2, false, false, false, false, false}, // nothing validly placed: nothing kept
        {2, true, true, true, true, false},     // tiles only on the partition's wish
        {4, true, true, false, true, false},    // placement, not routing
        {5, true, true, true, true, true},
        {3, true, true, false, false, false},
        {0, true, false, false, false, false},
    };
    for (const CASE& c : cases) {
        WUD_HUB hub;
        hub.partition("core")->set_preservation_level(c.level);
        hub.partition("core")->set_source_kind(3);
        hub.partition("core")->set_previous_part("MDS20"); // a post-fit partition names its device
        if (c.placed) hub.place("u_core|stage1");
        GANDE_WUD_UTILITY wud(hub.env.get());
        EXPECT_TRUE(wud.need_to_process_partitions());
        EXPECT_TRUE(wud.process_partitions());
        const GANDE_WUD_PARTITION_INFO& info = hub.info(wud, "core");
        SCOPED_TRACE("level " + std::to_string(c.level));
        EXPECT_EQ(info.preserve_placement, c.placement);
        EXPECT_EQ(info.preserve_routing, c.routing);
        EXPECT_EQ(info.strong_preservation, c.strong);
        EXPECT_EQ(info.preserve_tiles, c.tiles);
        EXPECT_GE(info.num_atoms, 2u);
        // Only stage1 is given a location, so the count of placed atoms is 1 or 0, while the
        // partition holds at least two atoms.
        EXPECT_EQ(info.num_placed_atoms, c.placed ? 1u : 0u);
        EXPECT_EQ(wud.partition_preserves_routing(hub.pid("core")), c.routing);
        // Placement not kept: the previous location is gone.
        EXPECT_EQ(hub.atom("u_core|stage1")->is_placed(), c.placed && c.placement);
        EXPECT_EQ(hub.fixture.count_message(171122), 1); // a kind-3 partition is counted
        // The levels must also reach the boundary-port manager, which counts the updates it
        // receives.
        EXPECT_EQ(hub.env->get_boundary_port_manager()->get_num_partition_info_updates() > 0, true);
    }
}

// One atom of the partition has a good location and another a refused one. The good one is dropped
// too: the placed count falls to 0 instead of staying at 1, and placement, routing and tiles are
// all marked invalid.
TEST(GandeWudUtility, OneRejectedLocationInvalidatesItsWholePartition)
{
    for (int level : {2, 0}) {
        WUD_HUB hub;
        hub.partition("core")->set_preservation_level(level);
        hub.place("u_core|stage1");
        hub.place_rejected("u_core|inv~comb");
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        const GANDE_WUD_PARTITION_INFO& info = hub.info(wud, "core");
        EXPECT_TRUE(info.invalid_placement);
        EXPECT_TRUE(info.invalid_routing);
        EXPECT_TRUE(info.invalid_tiles);
        EXPECT_EQ(info.num_placed_atoms, 0u);
        EXPECT_FALSE(info.preserve_placement);
        EXPECT_FALSE(hub.atom("u_core|stage1")->is_placed());
        // A partition at level 0 had nothing to keep, so its records are invalid but the user is
        // not told about it.
        if (level == 0) {
            EXPECT_EQ(hub.fixture.count_message(171098), 0);
            continue;
        }
        const MSG_RECORD* top = hub.message(171098);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->sub_messages.size(), 1u);
        EXPECT_EQ(top->sub_messages[0].id, 171099);
        EXPECT_NE(top->sub_messages[0].text.find("core"), std::string::npos);
        EXPECT_EQ(hub.partition("core")->get_preservation_level(), 0); // lowered in the partition database
    }
}

// The location itself is valid here; what spoils the partition is that its previous part, KVS10,
// differs from the MDS20 of this compile.
TEST(GandeWudUtility, PartitionFromAnotherDeviceIsInvalid)
{
    WUD_HUB hub;
    hub.partition("core")->set_preservation_level(2);
    hub.partition("core")->set_previous_part("KVS10");
    hub.place("u_core|stage1");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_TRUE(hub.info(wud, "core").invalid_placement);
    EXPECT_FALSE(hub.fixture.debug_lines_with("used device").empty());
    EXPECT_EQ(hub.fixture.count_message(171098), 1);
}

// The two blocks limit the life of each hub, so that the second starts with its own message
// capture and freshly reset managers.
TEST(GandeWudUtility, SummaryOnlyWhenSomethingIsPreserved)
{
    {
        WUD_HUB hub; // nothing placed, no kind-3 partition
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        EXPECT_EQ(hub.fixture.count_message(171122), 0);
    }
    {
        WUD_HUB hub;
        hub.partition("core")->set_preservation_level(4);
        // The partition has the source kind of a post-fit one but is also marked imported, and is
        // then counted under imported alone: 0 post-fit and 1 imported.
        hub.partition("pr")->set_source_kind(3);
        hub.partition("pr")->set_imported(true);
        hub.place("u_core|stage1");
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        const MSG_RECORD* summary = hub.message(171122);
        ASSERT_NE(summary, nullptr);
        // One imported partition, no post-fit one.
        EXPECT_NE(summary->text.find("from 0 Post-Fit partition(s) and 1 imported"), std::string::npos)
            << summary->text;
    }
}

// The summary gives a percentage per partition, and for a partition without atoms that would be
// zero divided by zero. The test demands a printed 0.00 and no nan in any of the lines.
TEST(GandeWudUtility, QuickmendSummaryReadsZeroForAnEmptyPartition)
{
    WUD_HUB hub;
    hub.fixture.cmp->set_quickmend_compile(true);
    const int n = TOV_ROOT::get()->get_design("")->get_num_partitions();
    // Every partition is given a state before the utility runs: the one with id 1 is not enabled,
    // the others are.
    for (int p = 0; p < n; ++p) JEX_QM_STATE_MANAGER::set_partition_quickmend_state(p, p != 1, false, "");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    hub.fixture.cmp->set_quickmend_compile(false);
    EXPECT_EQ(hub.fixture.count_message(13184), 1);
    const MSG_RECORD* engaged = hub.message(13185);
    ASSERT_NE(engaged, nullptr);
    bool saw_empty = false;
    for (const MSG_RECORD& sub : engaged->sub_messages) {
        EXPECT_EQ(sub.text.find("nan"), std::string::npos) << sub.text;
        saw_empty = saw_empty || sub.text.find("0.00 percent") != std::string::npos;
    }
    EXPECT_TRUE(saw_empty);
    EXPECT_EQ(hub.fixture.count_message(13190), 1); // "core" is not enabled
}

// The partition "pr" keeps no routing: its router-made cell u_pr|buf~comb
// (a wire from u_pr|r2 to the port u_pr|y, made a constant or put at a
// boundary) is taken out after the walk, or kept and marked.
TEST(GandeWudUtility, RouterCreatedAtomsGoAfterTheWalkOrAreMarked)
{
    // WIRE leaves the cell a plain wire and gives its input a port, CONSTANT turns it into a
    // constant one, UNSUPPORTED also puts a port on that constant's output, UNDRIVEN cuts the wire
    // off from its driver, and KEEP_FEEDERS turns on the option that keeps such cells. Only the
    // first two let the cell be removed.
    enum KIND { WIRE, CONSTANT, UNSUPPORTED, UNDRIVEN, KEEP_FEEDERS };
    for (KIND kind : {WIRE, CONSTANT, UNSUPPORTED, UNDRIVEN, KEEP_FEEDERS}) {
        SCOPED_TRACE(kind);
        HUB_SETUP setup = partitioned_setup();
        if (kind == KEEP_FEEDERS) setup.switch_on("wud_keep_feeders");
        WUD_HUB hub(setup);
        KRB_ATOM_NODE* cell = hub.atom("u_pr|buf~comb");
        ASSERT_TRUE(cell->bit_is_legal(KRB_ATOM_BITS_ROUTER_CREATED_ATOM));
        cell->set_bit(KRB_ATOM_BITS_ROUTER_CREATED_ATOM);
        KSH_BOUNDARY_PORT_MANAGER* bp = hub.env->get_boundary_port_manager();
        KRB_ATOM_OTERM* out = cell->get_preferred_oterm();
        KRB_ATOM_ITERM* in = cell->get_input_term_by_type(DB_DATA_A);
        // The driver and the loads are noted before the utility runs, because the connections
        // through the cell are gone once it has been taken out.
        const KRB_ATOM_OTERM* driver = in->get_source(KRB_TRAVERSE::HIERARCHICAL);
        auto loads_of = [](const KRB_ATOM_OTERM* oterm) {
            std::vector<KRB_ATOM_ITERM*> result;
            for (KRB_ATOM_ITERM* load : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) result.push_back(load);
            return result;
        };
        const std::vector<KRB_ATOM_ITERM*> loads = loads_of(out);
        ASSERT_EQ(loads.size(), 1u);
        if (kind == WIRE) bp->set_boundary_port_id(in, 5);
        if (kind == CONSTANT || kind == UNSUPPORTED) cell->set_sum_lutmask(KRB_LUTMASK::get_vcc_mask(1), false);
        if (kind == UNSUPPORTED) bp->set_bp_index(out, 3);
        if (kind == UNDRIVEN) {
            // The wire reads the port u_pr|a, which nothing outside drives.
            in->remove_fanin();
            hub.atom("u_pr|a")->get_preferred_oterm()->insert_fanout(in);
            // Removing the connections from u_core to the instance's ports leaves u_pr|a without a
            // source outside, so a trace through the hierarchy ends with nothing; the assertion
            // below makes sure of it.
            for (KRB_ATOM_ITERM* port : hub.atom("u_pr")->iterms())
                if (port != nullptr && port->get_source() != nullptr &&
                    port->get_source()->get_node() == hub.atom("u_core"))
                    port->remove_fanin();
            ASSERT_EQ(in->get_source(KRB_TRAVERSE::HIERARCHICAL), nullptr);
        }
        // The id is kept because a removed cell must not be touched through its pointer; looking
        // the id up afterwards gives null if the cell is gone.
        const int id = cell->get_id();
        GANDE_WUD_UTILITY wud(hub.env.get());
        MSG_CAPTURE capture;
        wud.process_partitions();
        const bool gone = hub.env->get_design()->get_krb_atom_node(id) == nullptr;
        EXPECT_EQ(gone, kind == WIRE || kind == CONSTANT);
        switch (kind) {
        case WIRE:
            // The load reads the wire's source and takes its boundary port.
            EXPECT_EQ(loads[0]->get_source(KRB_TRAVERSE::HIERARCHICAL), driver);
            EXPECT_EQ(bp->get_boundary_port_id(loads[0]), 5u);
            EXPECT_EQ(bp->get_boundary_port_id(in), KSH_OPEN);
            break;
        case CONSTANT:
            // A load of a constant cell ends up with no source at all and holds the constant
            // itself.
            EXPECT_EQ(loads[0]->get_source(), nullptr);
            EXPECT_TRUE(loads[0]->is_vcc());
            break;
        case UNSUPPORTED:
            EXPECT_TRUE(capture.has_debug("Node " + std::to_string(id) +
                                          " is an unsupported router inserted LUT: u_pr|buf~comb"));
            // The same loads in the same order show that a refused cell was left fully connected.
            EXPECT_EQ(loads_of(out), loads);
            bp->set_bp_index(out, KSH_OPEN);
            break;
        case UNDRIVEN:
            EXPECT_TRUE(capture.has_debug("Router-created wire " + std::to_string(id) + " has no driver and is kept"));
            EXPECT_EQ(loads_of(out), loads);
            break;
        case KEEP_FEEDERS:
            EXPECT_TRUE(cell->test_bit(54));
            break;
        }
        // Takes the ports off the loads again before the hub goes, since in the WIRE case port 5
        // has moved onto one of them.
        for (KRB_ATOM_ITERM* load : loads) bp->set_boundary_port_id(load, KSH_OPEN);
    }
}

// Without a boundary-port manager the utility keeps no partition records
// and keeps every placement.
TEST(GandeWudUtility, NoBoundaryPortManagerNoRecords)
{
    HUB_SETUP setup;
    setup.design = "counter";
    WUD_HUB hub(setup);
    KSH_BOUNDARY_PORT_MANAGER* manager = hub.env->get_boundary_port_manager();
    hub.env->set_boundary_port_manager_for_test(nullptr);
    KRB_ATOM_NODE* placed = nullptr;
    // Takes the first flip-flop of the netlist, so the test does not depend on the names in the
    // counter design.
    for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (placed == nullptr && atom->is_ff()) placed = atom;
    ASSERT_NE(placed, nullptr);
    hub.place(placed->get_string_hpath());
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_EQ(wud.get_partition_info(), nullptr);
    EXPECT_TRUE(placed->is_placed());
    EXPECT_TRUE(hub.fixture.debug_lines_with("POST_SYNTH: ").empty());
    hub.env->set_boundary_port_manager_for_test(manager);
}

// The level an atom ends with is the smaller of its own and what its partition allows. With
// routing kept the cap is 2: the register's 3 becomes 2 and the other cell's 1 stays. With an
// invalid placement the cap is 0 and both drop to 0.
TEST(GandeWudUtility, PreservationLevelsAreCappedNeverRaised)
{
    // The core keeps its routing (2), or its placement is invalid (a
    // previous compile for another part): 0.
    for (bool invalid : {false, true}) {
        SCOPED_TRACE(invalid ? "invalid placement" : "routing kept");
        WUD_HUB hub;
        hub.partition("core")->set_preservation_level(2);
        if (invalid) hub.partition("core")->set_previous_part("KVS10");
        hub.place("u_core|stage1");
        hub.place("u_core|inv~comb");
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        ASSERT_EQ(hub.info(wud, "core").invalid_placement, invalid);
        LUZ_ATOM_MOD_MANAGER* luz = LUZ_ATOM_MOD_MANAGER::get(true);
        KRB_ATOM_NODE* ff = hub.atom("u_core|stage1");
        KRB_ATOM_NODE* comb = hub.atom("u_core|inv~comb");
        // The atom levels are set after process_partitions(), so that the change seen below comes
        // from update_luz_preserve_info() alone.
        luz->set_preserve_level(ff, static_cast<e_LUZ_ATOM_MOD_PRESERVE_LEVEL>(3));
        luz->set_preserve_level(comb, static_cast<e_LUZ_ATOM_MOD_PRESERVE_LEVEL>(1));
        wud.update_luz_preserve_info();
        EXPECT_EQ(static_cast<int>(luz->get_preserve_level(ff)), invalid ? 0 : 2);
        EXPECT_EQ(static_cast<int>(luz->get_preserve_level(comb)), invalid ? 0 : 1); // never raised
    }
}

// ---- placement preservation ----

// Two preserved atoms of two partitions at one location, in warning mode:
// who keeps the place follows the partitions' strength.
TEST(GandeWudPlacement, LocationClashesFollowTheLevels)
{
    struct CASE {
        int new_level, holder_level;
        // Sub-message ids for the new atom and then the holder. In the table 171108 goes with the
        // side that keeps its place, 171106 with a weak side that loses it, and 171107 with both
        // sides when two strong ones clash.
        int first_sub, second_sub;
        bool new_kept, holder_kept;
    };
    // The walk meets the core's register before the leaf's: the leaf's is new.
    const CASE cases[] = {
        {1, 1, 171106, 171106, false, false},
        {2, 4, 171107, 171107, false, false},
        {3, 5, 171106, 171108, false, true},
        {2, 1, 171108, 171106, true, false},
    };
    for (const CASE& c : cases) {
        // Switching this off turns the clash into a warning, so the call below still returns true
        // and the outcome can be read from the constraints.
        WUD_HUB hub(partitioned_setup().switch_off("wud_error_on_placement_conflict"));
        hub.partition("leaf")->set_preservation_level(c.new_level);
        hub.partition("core")->set_preservation_level(c.holder_level);
        hub.place("u_core|stage1");
        hub.place("u_core|u_leaf|r");
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        // Guards the premise: if the leaf's register had already lost its location, there would be
        // no clash to judge.
        ASSERT_TRUE(hub.atom("u_core|u_leaf|r")->is_placed());
        EXPECT_TRUE(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
        SCOPED_TRACE("levels " + std::to_string(c.new_level) + "/" + std::to_string(c.holder_level));
        const MSG_RECORD* top = hub.message(171103);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->sub_messages.size(), 1u);
        const MSG_RECORD& clash = top->sub_messages[0];
        EXPECT_EQ(clash.id, 171104);
        ASSERT_EQ(clash.sub_messages.size(), 2u);
        EXPECT_EQ(clash.sub_messages[0].id, c.first_sub);
        EXPECT_EQ(clash.sub_messages[1].id, c.second_sub);
        const GANDE_DESIGN* design = hub.env->get_design();
        // A kept atom is recognised by a constraint of the assignment-checking source, even though
        // the call above was given the placement-lock source.
        EXPECT_EQ(design->get_atom_location_constraint(hub.atom("u_core|u_leaf|r")->get_id())
                      .has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
                  c.new_kept);
        EXPECT_EQ(design->get_atom_location_constraint(hub.atom("u_core|stage1")->get_id())
                      .has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING),
                  c.holder_kept);
    }
}

// Two partitions of equal strong level clash once while the error mode is left on, and the clash
// is also written as a table in the report folder.
TEST(GandeWudPlacement, ClashTableGetsItsHeaderOnce)
{
    WUD_HUB hub;
    auto* folder = new KUB_FOLDER_OBJECT("Incremental Compilation");
    hub.fixture.cmp->get_report()->get_main_folder_r()->add_object_to_list(folder);
    // The folder has to be known to the report before the locations are processed, because the
    // table is looked up in it afterwards.
    JEX_WUD_RPT::get_wud_report()->set_report_folder(folder);
    hub.partition("leaf")->set_preservation_level(2);
    hub.partition("core")->set_preservation_level(2);
    hub.place("u_core|stage1");
    hub.place("u_core|u_leaf|r");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    // Error mode: both registers may sit in floating regions.
    EXPECT_FALSE(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    EXPECT_EQ(hub.fixture.count_message(171102), 1);
    const auto* table =
        dynamic_cast<const KUB_TABLE_OBJECT*>(folder->find_object("Incremental Compilation Placement Conflicts"));
    ASSERT_NE(table, nullptr);
    // One row for the header and one for the single clash.
    ASSERT_EQ(table->get_number_of_rows(), 2);
    EXPECT_EQ(table->get_row(0)->get_texts()[0], "Location");
    EXPECT_EQ(table->get_row(1)->get_texts()[1], "core"); // the smaller partition id first
    EXPECT_EQ(table->get_row(1)->get_texts()[3], "u_core|u_leaf|r");
}

// The simple case without a clash: level 4 keeps the placement, and the previous location of the
// one placed atom comes back as a constraint on that atom.
TEST(GandeWudPlacement, KeptPlacementBecomesAConstraint)
{
    WUD_HUB hub;
    hub.partition("core")->set_preservation_level(4);
    hub.place("u_core|stage1");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_TRUE(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    EXPECT_TRUE(hub.env->get_design()
                    ->get_atom_location_constraint(hub.atom("u_core|stage1")->get_id())
                    .has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    EXPECT_FALSE(hub.fixture.debug_lines_with("found 1 atoms on the atom netlist").empty());
}

// ---- the conflict report ----

struct CONFLICT_HUB : WUD_HUB {
    CONFLICT_HUB()
    {
        folder = new KUB_FOLDER_OBJECT("Incremental Compilation");
        fixture.cmp->get_report()->get_main_folder_r()->add_object_to_list(folder);
        JEX_WUD_RPT::get_wud_report()->set_report_folder(folder);
    }
    // Builds the table's name from the current report folder and looks it up on each call. The
    // result is null until a flush has written something, which the tests use to show that an
    // empty flush leaves no table.
    const KUB_TABLE_OBJECT* table() const
    {
        const std::string name =
            fixture.cmp->get_report()->get_current_folder()->get_name() + " " + KUB_WUD_CONFLICT_TABLE;
        return dynamic_cast<const KUB_TABLE_OBJECT*>(folder->find_object(name));
    }
    KUB_FOLDER_OBJECT* folder;
};

// Each conflict has one honoured side and a number of overridden sides. A flush writes one row per
// overridden side and repeats the honoured side in it, so two conflicts with two overridden sides
// each give four rows under the header.
TEST(GandeWudConflict, RowsRepeatTheHonouredSideAndFlushesMerge)
{
    CONFLICT_HUB hub;
    GANDE_WUD_CONFLICT conflicts;
    EXPECT_TRUE(conflicts.flush());
    EXPECT_EQ(hub.table(), nullptr); // nothing recorded: nothing written

    KRB_ATOM_NODE* ff = hub.atom("u_core|stage1");
    const LOF_UINT_DATA_ENUM attribute = static_cast<LOF_UINT_DATA_ENUM>(7);
    // This value has all 32 bits set, so it reads as 4294967295 when taken as unsigned and as -1
    // when taken as signed; the rows below expect one reading on each side.
    lof_current_interface()->set_uint_data(ff, attribute, 4294967295u);
    // The return value is the id that add_conflict() takes to attach overridden sides to this
    // honoured one. Ids count up from 0, so the next conflict gets 1.
    EXPECT_EQ(conflicts.create_new_conflict(ff, "Location", "X1_Y1", GANDE_WUD_CONFLICT_POST_FIT_PROPERTY), 0);
    conflicts.add_conflict(0, "no|such|node", "Location", "X2_Y2", GANDE_WUD_CONFLICT_WXB_ASSIGNMENT,
                           GANDE_WUD_CONFLICT_OVERRIDDEN);
    conflicts.add_conflict(0, "other", "Location", "", GANDE_WUD_CONFLICT_HDL_ASSIGNMENT, GANDE_WUD_CONFLICT_OVERRIDDEN);
    EXPECT_EQ(conflicts.create_new_conflict(ff, attribute), 1);
    conflicts.add_conflict(1, ff, attribute);
    conflicts.add_conflict(1, ff, static_cast<LOF_UINT_DATA_ENUM>(8)); // the atom has no value
    EXPECT_TRUE(conflicts.flush());

    const KUB_TABLE_OBJECT* table = hub.table();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->get_number_of_rows(), 5); // header and four rows
    const std::vector<std::string> first = table->get_row(1)->get_texts();
    // Columns 0 to 3 describe the overridden side and columns 4 to 7 the honoured one, each as
    // name, attribute, value and origin.
    EXPECT_EQ(first, (std::vector<std::string>{"no|such|node", "Location", "X2_Y2", "WXB Assignment", "u_core|stage1",
                                               "Location", "X1_Y1", "Post-Fit Property"}));
    EXPECT_EQ(table->get_row(2)->get_texts()[3], "HDL Assignment");
    EXPECT_EQ(table->get_row(2)->get_texts()[4], "u_core|stage1");
    // A found name is linked, an unknown one plain text.
    EXPECT_NE(dynamic_cast<const KUB_TABLE_INAME_ELEMENT*>(table->get_row(1)->get_element(4)), nullptr);
    EXPECT_NE(dynamic_cast<const KUB_TABLE_STRING_ELEMENT*>(table->get_row(1)->get_element(0)), nullptr);
    EXPECT_EQ(table->get_row(3)->get_texts()[2], "4294967295"); // overridden: unsigned
    EXPECT_EQ(table->get_row(3)->get_texts()[6], "-1");         // honoured: signed
    EXPECT_EQ(table->get_row(4)->get_texts()[2], "");           // no value: empty cell

    // Ids restart, and a second flush merges into the same table.
    EXPECT_EQ(conflicts.create_new_conflict(ff, "Location", "X3_Y3", GANDE_WUD_CONFLICT_POST_FIT_PROPERTY), 0);
    conflicts.add_conflict(0, "late", "Location", "X4_Y4", GANDE_WUD_CONFLICT_WXB_ASSIGNMENT,
                           GANDE_WUD_CONFLICT_OVERRIDDEN);
    EXPECT_TRUE(conflicts.flush());
    // The five rows from the first flush plus one new one; the header is not written again.
    EXPECT_EQ(hub.table()->get_number_of_rows(), 6);
}

// A conflict that was created but never given an overridden side has no row to write, and flush()
// treats that as an internal error instead of dropping it silently.
TEST(GandeWudConflict, ConflictsWithoutOverriddenSidesAreAnInternalError)
{
    CONFLICT_HUB hub;
    GANDE_WUD_CONFLICT conflicts;
    conflicts.create_new_conflict(hub.atom("u_core|stage1"), "Location", "X1_Y1", GANDE_WUD_CONFLICT_POST_FIT_PROPERTY);
    try {
        conflicts.flush();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(std::string(e.what()).find("n > 0"), std::string::npos);
    }
}

} // namespace

namespace {

// ---- clean-ups ----

TEST(GandeWudCleanup, DelayChainFromARegisterIsDropped)
{
    WUD_HUB hub;
    KRB_ATOM_NODE* comb = hub.atom("u_core|inv~comb");
    ASSERT_TRUE(comb->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM));
    comb->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
    KRB_ATOM_ITERM* from_register = nullptr;
    // Finds the input by what drives it and not by its port, since the port depends on how the
    // cell was mapped.
    for (KRB_ATOM_ITERM* iterm : comb->iterms())
        if (iterm != nullptr && iterm->get_source() != nullptr && iterm->get_source()->is_registered())
            from_register = iterm;
    ASSERT_NE(from_register, nullptr);
    from_register->set_connected_to_delay_chain(8);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_TRUE(wud.cleanup_postfit_properties());
    EXPECT_FALSE(from_register->is_connected_to_delay_chain(8));
    EXPECT_FALSE(hub.fixture.debug_lines_with("clear_invalid_atom_properties(): 1 ").empty());
}

// A delay chain behind an input buffer stays while the buffer's pad drives
// it; cut off its pad, the buffer has no delay chain of its I/O block to
// drive, as the I/O library says.
TEST(GandeWudCleanup, DelayChainBehindAnInputBufferNeedsItsPad)
{
    for (bool cut_off : {false, true}) {
        SCOPED_TRACE(cut_off ? "cut off its pad" : "fed by its pad");
        WUD_HUB hub;
        // The check depends on the I/O library; without it the test could not tell the two cases
        // apart.
        ASSERT_NE(hub.env->get_hep_atom_io(), nullptr);
        KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_FF_ENUM, true);
        reg->set_instance_name("probe_reg");
        hub.env->get_atom_netlist()->add_node(reg);
        KRB_ATOM_ITERM* data = reg->create_iterm_by_type(DB_DATA_IN);
        KRB_ATOM_NODE* buffer = hub.atom("din~ibuf");
        buffer->get_preferred_oterm()->insert_fanout(data);
        // The probe register was added after the environment was made, so the design's atom
        // information is loaded again before the utility looks at it.
        hub.env->get_design()->load_basic_atom_information();
        reg->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        data->set_connected_to_delay_chain(8);
        if (cut_off)
            for (KRB_ATOM_ITERM* iterm : buffer->iterms())
                if (iterm != nullptr) iterm->remove_fanin();
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        EXPECT_TRUE(wud.cleanup_postfit_properties());
        EXPECT_EQ(data->is_connected_to_delay_chain(8), !cut_off);
    }
}

// A clock buffer in the top partition, fed by the clock's input buffer,
// whose output drives the given post-fit inputs.
struct CLKBUF_WUD_HUB : WUD_HUB {
    explicit CLKBUF_WUD_HUB(HUB_SETUP setup = partitioned_setup()) : WUD_HUB(setup)
    {
        buffer = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_CLKBUF_ENUM, true);
        buffer->set_instance_name("gclk~clkbuf");
        env->get_atom_netlist()->add_node(buffer);
        // Takes the first output the input buffer really has; entries of the output list can be
        // null.
        for (KRB_ATOM_OTERM* o : atom("clk~ibuf")->oterms())
            if (o != nullptr && source == nullptr) source = o;
        source->insert_fanout(buffer->create_iterm_by_type(DB_CLOCK0));
        env->get_design()->load_basic_atom_information();
        // Every partition starts with source kind 3, so a test can turn a single one into a
        // synthesis partition by giving it kind 1.
        for (const char* name : {"Top", "core", "leaf", "pr"}) partition(name)->set_source_kind(3);
    }
    // Moves an input of the named atom over to the clock buffer and gives it a global type. The
    // load is marked post-fit so that the clean-up considers it. The old driver is removed first,
    // because the input already had one in the design.
    KRB_ATOM_ITERM* drive(const std::string& name, DB_INPUT_PORT_TYPE port, KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM global)
    {
        KRB_ATOM_NODE* load = atom(name);
        load->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        KRB_ATOM_ITERM* iterm = load->get_input_term_by_type(port);
        iterm->remove_fanin();
        out()->insert_fanout(iterm);
        iterm->set_global(global);
        return iterm;
    }
    KRB_ATOM_OTERM* out() const { return buffer->get_output_term_by_type(DB_COMB_OUT); }
    // Compares pointers only and does not look into the buffer, so it can be asked after the
    // clean-up has taken the buffer out.
    bool buffer_in_netlist() const
    {
        for (const KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (node == buffer) return true;
        return false;
    }
    KSH_BOUNDARY_PORT_MANAGER* ports() const { return env->get_boundary_port_manager(); }
    std::uint32_t upid(const std::string& name) const { return static_cast<std::uint32_t>(pid(name)); }
    // Returns what follows the last "(): " of the newest summary line; the 4 is the length of that
    // separator. A line ending in "(): 0 1 0" gives "0 1 0", where the first number counts dropped
    // delay chains and the second cleared clock globals. Without such a line the result is an
    // empty string.
    std::string cleanup_counts() const
    {
        const std::vector<std::string> lines = fixture.debug_lines_with("clear_invalid_atom_properties(): ");
        return lines.empty() ? std::string() : lines.back().substr(lines.back().rfind("(): ") + 4);
    }

    KRB_ATOM_NODE* buffer = nullptr;
    KRB_ATOM_OTERM* source = nullptr;
};

// The clean-up follows the boundary ports from a clock input outwards and clears its global as
// soon as it reaches a partition that comes from synthesis. The table checks the outcome and also
// the exact partitions visited, in order.
TEST(GandeWudCleanup, ClockGlobalIsDemotedWhereItsPortsReachAPartitionWithoutPlacement)
{
    constexpr std::uint32_t O = KSH_OPEN;
    // One boundary port as add_boundary_port() takes it. In this test kind 1 enters its partition,
    // kind 0 leaves it and kind 3 is a kept port at which the walk stops; O in the last two fields
    // means no such port.
    struct PORT {
        std::uint32_t id;
        int kind;
        const char* partition;
        std::uint32_t parent, up;
    };
    struct CASE {
        const char* what;
        std::uint32_t first;
        std::vector<PORT> ports;
        const char* synthesis_partition; // source kind 1
        bool cleared;
        std::vector<const char*> checked;
    };
    // In the fourth case the walk checks core at port 10, goes up to 11 and on to its parent 12,
    // which leaves core and so leads into Top. Top has source kind 1, so the global goes. The
    // fifth case takes the same way but only pr has kind 1, so both partitions are checked and the
    // global stays. In the last case port 11 is kept, so Top is not reached.
    const CASE cases[] = {
        {"no port", O, {}, "core", false, {}},
        {"first port kept as it is", 10, {{10, 3, "core", O, O}}, "core", false, {}},
        {"entering a synthesis partition", 10, {{10, 1, "core", O, O}}, "core", true, {"core"}},
        // Up through a parent port whose kind-0 side leads into the
        // enclosing partition.
        {"up to the enclosing partition", 10, {{10, 1, "core", O, 11}, {11, 1, "leaf", 12, O}, {12, 0, "core", O, O}},
         "Top", true, {"core", "Top"}},
        {"nothing on the way", 10, {{10, 1, "core", O, 11}, {11, 1, "leaf", 12, O}, {12, 0, "core", O, O}}, "pr",
         false, {"core", "Top"}},
        {"stops at a kept port up the way", 10, {{10, 1, "core", O, 11}, {11, 3, "core", O, O}}, "Top", false,
         {"core"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        CLKBUF_WUD_HUB hub;
        // A setting of 0 would make core a netlist-only partition, whose globals are demoted by
        // another path; 1 keeps this test on the port walk.
        hub.partition("core")->set_partition_setting(1);
        hub.partition(c.synthesis_partition)->set_source_kind(1);
        KRB_ATOM_ITERM* clock = hub.drive("u_core|stage1", DB_CLK, KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK);
        for (const PORT& p : c.ports) hub.ports()->add_boundary_port(p.id, p.kind, hub.upid(p.partition), p.parent, p.up);
        hub.ports()->set_boundary_port_id(clock, c.first);
        GANDE_WUD_UTILITY wud(hub.env.get());
        EXPECT_TRUE(wud.cleanup_postfit_properties());
        EXPECT_EQ(clock->get_global(), c.cleared ? KRB_ATOM_ITERM_GLOBAL_TYPE_NONE : KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK);
        EXPECT_EQ(hub.cleanup_counts(), c.cleared ? "0 1 0" : "0 0 0");
        EXPECT_EQ(hub.fixture.debug_lines_with("Checking bpid " + std::to_string(static_cast<int>(c.first))).size(), 1u);
        const std::vector<std::string> checked = hub.fixture.debug_lines_with(": Checking partition ");
        // The sizes are asserted first, because the loop below indexes both lists together.
        ASSERT_EQ(checked.size(), c.checked.size());
        for (std::size_t i = 0; i < checked.size(); ++i)
            EXPECT_NE(checked[i].find("Checking partition " + std::to_string(hub.pid(c.checked[i]))), std::string::npos)
                << checked[i];
        // The buffer is placed work of the keeping partition: it stays.
        EXPECT_TRUE(hub.buffer_in_netlist());
    }

    // A leaving port of the top partition leads nowhere.
    CLKBUF_WUD_HUB hub;
    hub.partition("core")->set_partition_setting(1);
    KRB_ATOM_ITERM* clock = hub.drive("u_core|stage1", DB_CLK, KRB_ATOM_ITERM_GLOBAL_TYPE_NON_CLOCK);
    // The port leaves Top, but no partition encloses Top, so the walk finds no partition to go on
    // with and raises an internal error.
    hub.ports()->add_boundary_port(10, 0, hub.upid("Top"), O, O);
    hub.ports()->set_boundary_port_id(clock, 10);
    GANDE_WUD_UTILITY wud(hub.env.get());
    try {
        wud.cleanup_postfit_properties();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "pid != KSH_OPEN");
    }
}

// When the buffer is taken out, its loads go over to the buffer's own source and the boundary
// ports around it have to be joined up again. The cases differ in where ports sit before the
// removal, and two of them show when the buffer has to stay.
TEST(GandeWudCleanup, UnplacedClockBufferOfANetlistOnlyPartitionIsTakenOut)
{
    constexpr std::uint32_t O = KSH_OPEN;
    // A family without trait 151 demotes globals of netlist-only partitions
    // by taking their clock buffers out; one with it only when asked to.
    auto demoting = [] { return partitioned_setup().without_trait(151); };
    // The first three differ in where ports already exist: on the buffer's output, on its input,
    // or on its source as well. PLACED gives the buffer a location, NO_DEMOTION uses a family that
    // does not demote, and FORCED uses the same family with the switch that asks for it.
    enum WHERE { OUTPUT_PORT, INPUT_PORT, SOURCE_HAS_A_PORT, PLACED, NO_DEMOTION, FORCED };
    for (WHERE where : {OUTPUT_PORT, INPUT_PORT, SOURCE_HAS_A_PORT, PLACED, NO_DEMOTION, FORCED}) {
        SCOPED_TRACE(static_cast<int>(where));
        CLKBUF_WUD_HUB hub(where == NO_DEMOTION ? partitioned_setup()
                           : where == FORCED
                               ? partitioned_setup().switch_on("gande_wud_force_global_demotion_for_netlist_only_partitions")
                               : demoting());
        hub.partition("core")->set_partition_setting(0); // netlist only
        KSH_BOUNDARY_PORT_MANAGER* ports = hub.ports();
        KRB_ATOM_ITERM* clock = hub.drive("u_core|stage1", DB_CLK, KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
        KRB_ATOM_ITERM* data = hub.drive("u_core|inv~comb", DB_DATA_A, KRB_ATOM_ITERM_GLOBAL_TYPE_NONE);
        KRB_ATOM_ITERM* in = hub.buffer->get_input_term_by_type(DB_CLOCK0);
        if (where == INPUT_PORT) {
            ports->set_boundary_port_id(in, 30);
        } else {
            // Port 20 sits on the buffer's output, and 23 and 24 lie below it. Ports 21 and 24
            // have 22 as parent while 23 has none, which decides where each goes when the buffer
            // disappears.
            ports->add_boundary_port(20, 1, hub.upid("core"), O, O);
            ports->add_boundary_port(22, 1, hub.upid("Top"), O, O);
            ports->add_boundary_port(21, 1, hub.upid("core"), 22, O);
            ports->add_boundary_port(23, 1, hub.upid("core"), O, 20);
            ports->add_boundary_port(24, 1, hub.upid("core"), 22, 20);
            ports->set_bp_index(hub.out(), 20);
            ports->set_boundary_port_id(clock, 21);
        }
        // The source can hold only one port index, so when it already has 40 it cannot take over
        // 20 from the buffer's output.
        if (where == SOURCE_HAS_A_PORT) ports->set_bp_index(hub.source, 40);
        if (where == PLACED) hub.buffer->set_location(hub.buffer->get_default_dev_element(), 0);

        GANDE_WUD_UTILITY wud(hub.env.get());
        EXPECT_TRUE(wud.cleanup_postfit_properties());

        if (where == PLACED || where == NO_DEMOTION) {
            // Kept; the loads only lose their globals.
            EXPECT_TRUE(hub.buffer_in_netlist());
            EXPECT_EQ(clock->get_source(), hub.out());
            EXPECT_EQ(clock->get_global(), KRB_ATOM_ITERM_GLOBAL_TYPE_NONE);
            continue;
        }
        EXPECT_FALSE(hub.buffer_in_netlist());
        EXPECT_EQ(clock->get_source(), hub.source);
        EXPECT_EQ(data->get_source(), hub.source);
        EXPECT_EQ(clock->get_global(), KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK); // kept through the buffer's source
        switch (where) {
        case OUTPUT_PORT:
            // The source drives the output's port; a load's port moves to
            // its parent.
            EXPECT_EQ(ports->get_bp_index(hub.source), 20u);
            EXPECT_TRUE(ports->has_boundary_port(20));
            // The clock had port 21, whose parent is 22, so it moves to 22; the data input had no
            // port and gets none.
            EXPECT_EQ(ports->get_boundary_port_id(clock), 22u);
            EXPECT_EQ(ports->get_boundary_port_id(data), O);
            break;
        case INPUT_PORT:
            // The port in front of the buffer now lies in front of each of its loads, so both
            // inputs take over 30, and the source gets no port of its own.
            EXPECT_EQ(ports->get_boundary_port_id(clock), 30u);
            EXPECT_EQ(ports->get_boundary_port_id(data), 30u);
            EXPECT_EQ(ports->get_bp_index(hub.source), O);
            break;
        case SOURCE_HAS_A_PORT:
            // The output's children without a parent go to the source; the
            // output's port is gone.
            EXPECT_EQ(ports->get_bp_index(hub.source), 40u);
            // Port 24 also lay below 20 but has 22 as parent, so it is not attached to the source;
            // 23 has no parent and would otherwise hang on the removed port 20.
            EXPECT_EQ(ports->get_attached_ports(hub.source), std::vector<std::uint32_t>{23});
            EXPECT_FALSE(ports->has_boundary_port(20));
            EXPECT_EQ(ports->get_next_port_up(23), O);
            EXPECT_EQ(ports->get_boundary_port_id(clock), 22u);
            break;
        default:
            break;
        }
    }
}

// A RAM block of a netlist-only partition loses the port usages and modes
// that partition can't keep.
TEST(GandeWudCleanup, NetlistOnlyRamLosesItsKeptPortsAndModes)
{
    HUB_SETUP setup;
    setup.design = "ram_dsp";
    WUD_HUB hub(setup);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    ASSERT_FALSE(design->get_partitions().empty());
    // All partitions are made netlist only, so it does not matter which of them holds the RAM.
    for (TOV_PARTITION* partition : design->get_partitions()) partition->set_partition_setting(0); // netlist only
    KRB_ATOM_NODE* ram = hub.atom("mem");
    ASSERT_TRUE(ram->is_ram());
    ram->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
    const auto kept_port = static_cast<DB_INPUT_PORT_TYPE>(367);
    KRB_ATOM_ITERM* kept = ram->create_iterm_by_type(kept_port);
    // The port is given a real driver, so the test covers taking out a connected input and not
    // just an empty one.
    hub.atom("din~ibuf")->get_preferred_oterm()->insert_fanout(kept);
    // The modes are asserted to be set here; otherwise the checks after the clean-up would also
    // pass for a RAM that never had them.
    ASSERT_TRUE(krb_set_ram_mode(ram, 60, 0, true));
    ASSERT_TRUE(krb_set_ram_mode(ram, 65, 1, true));
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_TRUE(wud.cleanup_postfit_properties());
    EXPECT_EQ(ram->get_input_term_by_type(kept_port), nullptr);
    EXPECT_FALSE(krb_ram_mode_is(ram, 60, 0));
    EXPECT_FALSE(krb_ram_mode_is(ram, 65, 1));
    // The RAM's other inputs stay.
    EXPECT_NE(ram->get_input_term_by_type(DB_CLOCK0), nullptr);
}

// In a fast recompile the clean-up reports success at once. The missing summary line shows that it
// did not even run its checks, which is more than finding nothing to change.
TEST(GandeWudCleanup, FastFitsChangeNothing)
{
    WUD_HUB hub;
    hub.fixture.cmp->set_fast_recompile(true);
    GANDE_WUD_UTILITY wud(hub.env.get());
    EXPECT_FALSE(wud.need_to_process_partitions());
    EXPECT_TRUE(wud.cleanup_postfit_properties());
    hub.fixture.cmp->set_fast_recompile(false);
    EXPECT_TRUE(hub.fixture.debug_lines_with("clear_invalid_atom_properties()").empty());
}

} // namespace

namespace {

// ---- regions ----

struct REGION_WUD_HUB : WUD_HUB {
    using WUD_HUB::WUD_HUB;
    // A region of the user's and the previous compile's record of it.
    void region(const std::string& name, const std::vector<std::pair<int, std::string>>& settings,
                const std::string& previous_origin, int width, int height)
    {
        add_corral_region(fixture.cmp->get_cap_inst(), name, settings, {});
        // The region exists only as assignments until the constraints are loaded again; after that
        // the region list can find it by name.
        EXPECT_TRUE(env->clear_and_reload_corral_constraints());
        env->get_chip_db_entry()->get_dfp_result()->add_dfp_result_xr(
            KRB_DFP_RESULT_XR(name, "", previous_origin, width, height, true));
    }
    // A post-fit atom that the user put in the region.
    void member(const std::string& atom_name, const std::string& region_name)
    {
        const BOXAL_BURIN_REGION_LIST* regions = env->get_burin_region_list();
        const int r = regions->find_region(region_name);
        KRB_ATOM_NODE* a = atom(atom_name);
        a->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        // The constraint is floating and tied to the region's number, so the atom belongs to the
        // region without being locked to a place in it.
        env->get_design()->add_atom_location_constraint(
            a->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), BOXAL_FLOATING_CONSTRAINT{r, -32768, -32768, -1},
                                                   CONSTRAINT_SOURCE_USER_REGION),
            CONSTRAINT_SOURCE_USER_REGION);
    }
    int origin_x(const std::string& name) const
    {
        const BOXAL_BURIN_REGION_LIST* regions = env->get_burin_region_list();
        return regions->get_origin_x(regions->find_region(name));
    }
    int width(const std::string& name) const
    {
        const BOXAL_BURIN_REGION_LIST* regions = env->get_burin_region_list();
        return regions->get_width(regions->find_region(name));
    }
};

// A locked region the user moved keeps the move, unless the compile is
// ECO-style or a quickmend with floating-region support: then it goes back
// to its previous place, with a warning.
TEST(GandeWudRegions, LockedRegionMovesBackOnlyInEcoStyleOrQuickmendCompiles)
{
    enum FLOW { FULL, ECO_STYLE, QUICKMEND };
    for (FLOW flow : {FULL, ECO_STYLE, QUICKMEND}) {
        SCOPED_TRACE(flow);
        const bool back = flow != FULL;
        REGION_WUD_HUB hub;
        hub.region("rgn", locked_region(1, 1, 2, 2), "X3_Y1", 2, 2);
        hub.member("u_core|stage1", "rgn");
        hub.fixture.cmp->set_fast_recompile(flow == ECO_STYLE);
        hub.fixture.cmp->set_quickmend_compile(flow == QUICKMEND);
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        // The flow flags belong to the compile, so they are cleared again before the results are
        // checked.
        hub.fixture.cmp->set_fast_recompile(false);
        hub.fixture.cmp->set_quickmend_compile(false);
        EXPECT_EQ(hub.origin_x("rgn"), back ? 3 : 1);
        const MSG_RECORD* top = hub.message(171118);
        ASSERT_EQ(top != nullptr, back);
        if (!back) continue;
        ASSERT_EQ(top->sub_messages.size(), 1u);
        EXPECT_EQ(top->sub_messages[0].id, 171117);
        EXPECT_NE(top->sub_messages[0].text.find("\"rgn\""), std::string::npos);
    }
}

// A floating region holding logic of an exported partition (found below the
// root by the partition's hierarchy path, u_core, not by its name) takes its
// previous place and size back as an imported region.
TEST(GandeWudRegions, ExportedPartitionIsFoundByItsHierarchyPath)
{
    for (bool exported : {false, true}) {
        SCOPED_TRACE(exported ? "exported" : "not exported");
        REGION_WUD_HUB hub;
        // The register stood at the previous region's origin; the user moved
        // the region two columns on.
        hub.partition("core")->set_preservation_level(4);
        hub.place("u_core|stage1");
        DEV_LOCATION where;
        // The previous origin is derived from where the register really stands, so the register
        // lies inside the region's previous placement and is not refused with message 171195.
        ASSERT_TRUE(YUST_UTILITY::get_current_device()->get_die_info()->get_location(
            hub.atom("u_core|stage1")->get_location_index(), where));
        const std::string y = "_Y" + std::to_string(where.get_y());
        hub.region("frgn", {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"},
                            {WOB_VARIABLE_CORRAL_REGION_ORIGIN, "X" + std::to_string(where.get_x() + 2) + y},
                            {WOB_VARIABLE_CORRAL_REGION_WIDTH, "2"},
                            {WOB_VARIABLE_CORRAL_REGION_HEIGHT, "2"}},
                   "X" + std::to_string(where.get_x()) + y, 2, 2);
        hub.member("u_core|stage1", "frgn");
        // The lookup uses the hierarchy path u_core; the partition belonging to it is called core.
        ZAL_INSTANCE_NAME* u_core = hub.fixture.cmp->get_cap_inst()->get_rooted_at()->find_in_descendants("u_core");
        ASSERT_NE(u_core, nullptr);
        if (exported) u_core->set_flag(static_cast<unsigned>(ZAL_INSTANCE_NAME_FLAG::EXPORTED_PARTITION));
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        EXPECT_EQ(hub.origin_x("frgn"), where.get_x());
        EXPECT_EQ(!hub.fixture.debug_lines_with("Found IMPORT ZRG: ").empty(), exported);
        EXPECT_EQ(hub.fixture.count_message(171195), 0);
    }
}

// With "wik_enable_rkwf_for_moved" alone, the preserved routing of a member
// of an absolutely locked region is demoted only when the region moved; a
// floating region's members keep theirs.
TEST(GandeWudRegions, LockedRegionMembersAreDemotedOnlyWhenTheRegionMoved)
{
    struct CASE {
        const char* what;
        bool floating;
        const char* previous_origin;
        bool demoted;
    };
    const CASE cases[] = {
        {"locked, unmoved", false, "X1_Y1", false},
        {"locked, moved", false, "X3_Y1", true},
        {"floating, moved", true, "X3_Y1", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        REGION_WUD_HUB hub(partitioned_setup().switch_on("wik_enable_rkwf_for_moved"));
        std::vector<std::pair<int, std::string>> settings = locked_region(1, 1, 2, 2);
        if (c.floating) settings = {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"}};
        hub.region("rgn", settings, c.previous_origin, 2, 2);
        hub.member("u_core|stage1", "rgn");
        // The wrapper has its own delete function, so the pointer is given a deleter that calls
        // it.
        std::unique_ptr<KWF_INTERFACE_WRAPPER, void (*)(KWF_INTERFACE_WRAPPER*)> set(
            kwf_drl_kwf_wrapper_make_detached(), [](KWF_INTERFACE_WRAPPER* w) { kwf_drl_kwf_wrapper_delete(w); });
        // A net with a single step, tied by name to the region's member. The flag on that step is
        // what demote_routing() has to set or leave alone.
        KWF_NET net;
        net.name = net.atom = "u_core|stage1";
        net.steps.push_back(KWF_STEP{{0x80000001u}});
        set->add_net(net);
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.demote_routing(set.get());
        EXPECT_EQ(set->get_nets()[0].steps[0].test_flag(KWF_STEP_FLAG_DEMOTED), c.demoted);
    }
}

// The atom belongs to the inner region, which has no previous record of its own; the utility must
// go on to the parent to notice that outer grew from 3 by 3 to 4 by 4. The origin is the same, so
// the size alone triggers the way back.
TEST(GandeWudRegions, ResizedFloatingRegionFoundThroughItsChildGoesBack)
{
    REGION_WUD_HUB hub;
    hub.region("outer", {{WOB_VARIABLE_CORRAL_REGION_STATE, "FLOATING"},
                         {WOB_VARIABLE_CORRAL_REGION_ORIGIN, "X1_Y1"},
                         {WOB_VARIABLE_CORRAL_REGION_WIDTH, "4"},
                         {WOB_VARIABLE_CORRAL_REGION_HEIGHT, "4"}},
               "X1_Y1", 3, 3);
    add_corral_region(hub.fixture.cmp->get_cap_inst(), "inner", {{WOB_VARIABLE_CORRAL_REGION_PARENT, "outer"}}, {});
    // Loaded a second time because inner was added after region() had done its own reload, and
    // member() needs to find it.
    EXPECT_TRUE(hub.env->clear_and_reload_corral_constraints());
    hub.member("u_core|stage1", "inner");
    hub.partition("core")->set_preservation_level(4);
    hub.place("u_core|stage1");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    EXPECT_EQ(hub.width("outer"), 3);
    EXPECT_EQ(hub.fixture.count_message(171118), 1);
}

} // namespace

namespace {

// A preserved placement against a location assignment on the atom's own
// name elsewhere: in strict mode an error that does not change the answer
// (the compile fails on any posted error).
TEST(GandeWudPlacement, StrictModeReportsDirectAssignmentConflicts)
{
    WUD_HUB hub;
    hub.partition("core")->set_preservation_level(4);
    hub.place("u_core|stage1");
    KRB_ATOM_NODE* ff = hub.atom("u_core|stage1");
    DEV_LOCATION where;
    ASSERT_TRUE(YUST_UTILITY::get_current_device()->get_die_info()->get_location(ff->get_location_index(), where));
    // The assignment asks for a place three columns to the right of the preserved one, so the two
    // can't both be met.
    ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, 189, "X" + std::to_string(where.get_x() + 3) + "_Y" +
                                                         std::to_string(where.get_y()));
    info.target_text = "u_core|stage1";
    hub.fixture.cmp->get_cap_inst()->create_assignment(info);
    hub.fixture.cmp->get_cap_inst()->post_process_wildcard(false);
    // The constraint that belongs to the assignment is put on the atom by hand, with the same
    // target; the preserved location is then checked against it.
    hub.env->get_design()->add_atom_location_constraint(
        ff->get_id(),
        BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT::make_region(0, where.get_x() + 3, where.get_y(),
                                                                       where.get_x() + 3, where.get_y()),
                                  CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT),
        CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    // The call still succeeds; the conflict is visible only through the posted error with its one
    // sub-message.
    EXPECT_TRUE(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    const MSG_RECORD* top = hub.message(171172);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->sub_messages.size(), 1u);
    EXPECT_EQ(top->sub_messages[0].id, 171173);
    EXPECT_EQ(top->severity, 'E');
}

} // namespace

namespace {

// With verbose messages on, a partition that keeps its placement but has no floorplan region is
// named in a recommendation. Other partitions may be listed too, so the loop looks for core among
// the sub-messages instead of expecting a fixed number.
TEST(GandeWudRecommendations, PartitionsWithoutFloorplanAreNamed)
{
    WUD_HUB hub(partitioned_setup().switch_on("wud_verbose_user_messages"));
    hub.partition("core")->set_preservation_level(4);
    hub.place("u_core|stage1");
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    const MSG_RECORD* top = hub.message(171084);
    ASSERT_NE(top, nullptr);
    bool named_core = false;
    for (const MSG_RECORD& sub : top->sub_messages) {
        EXPECT_EQ(sub.id, 171087);
        EXPECT_EQ(sub.text.find("pr"), std::string::npos) << sub.text; // a reconfigurable partition is not listed
        named_core = named_core || sub.text.find("core") != std::string::npos;
    }
    EXPECT_TRUE(named_core);
}

} // namespace

namespace {

// Runs a design that already carries the results of a previous compile, so levels, locations and
// the region record come from the design and not from the test.
TEST(GandeWudExample, SecondCompileOfThePartitionedDesign)
{
    HUB_SETUP setup;
    setup.design = "incremental";
    setup.part = "MDS20";
    WUD_HUB hub(setup);
    ASSERT_NE(hub.fixture.cmp, nullptr);
    const KRB_DFP_RESULT* dfp = hub.env->get_chip_db_entry()->get_dfp_result();
    ASSERT_EQ(dfp->get_num_dfp_result_xrs(), 1);
    // The register's region number is 0, which is the single record asserted above.
    EXPECT_EQ(dfp->get_atom_zrg_id(hub.atom("u_core|stage1")->get_id()), 0);
    GANDE_WUD_UTILITY wud(hub.env.get());
    wud.process_partitions();
    EXPECT_TRUE(hub.info(wud, "core").preserve_routing);
    EXPECT_TRUE(hub.info(wud, "leaf").is_imported);
    EXPECT_TRUE(hub.info(wud, "pr").invalid_placement); // compiled for another part
    EXPECT_EQ(hub.fixture.count_message(171098), 1);
    EXPECT_EQ(hub.fixture.count_message(171122), 1);
    // The region moved by (1, 1): the core's register keeps its offset in
    // it (1, 0) and so goes to X2_Y1, no longer meets the leaf's register,
    // and the core loses its routing.
    EXPECT_TRUE(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK));
    const BOXAL_FLOATING_CONSTRAINT in_region = hub.env->get_design()
                                                    ->get_atom_location_constraint(hub.atom("u_core|stage1")->get_id())
                                                    .get_floating_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
    EXPECT_EQ(in_region.region_id, hub.env->get_burin_region_list()->find_region("rgn"));
    ASSERT_TRUE(in_region.has_relloc());
    EXPECT_EQ(in_region.x_offset, 1);
    EXPECT_EQ(in_region.y_offset, 0);
    EXPECT_EQ(hub.message(171096), nullptr);
    // Moving the region makes the old routing useless although the placement can be kept, so
    // routing is marked invalid after process_postfit_locations() and not before: above, the same
    // record still preserved it.
    EXPECT_TRUE(hub.info(wud, "core").invalid_routing);
    EXPECT_FALSE(hub.info(wud, "core").regions_unmoved);
    const MSG_RECORD* dropped = hub.message(171119);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(dropped->sub_messages.size(), 1u);
    EXPECT_NE(dropped->sub_messages[0].text.find("core"), std::string::npos);
    // Without the move the two registers would have met, so no clash message confirms that the
    // core's register was judged at its new place.
    EXPECT_EQ(hub.fixture.count_message(171102), 0);
}

// A region's target off the places its member's kind has: the member keeps
// only the region (171097). A member the previous compile placed outside
// the region's previous placement is refused, named with both places.
TEST(GandeWudExample, MovedRegionTargetsTheDieCannotTakeOrMembersOutsideTheRegion)
{
    struct CASE {
        const char* previous_origin;
        bool result;
        int message;
    };
    const CASE cases[] = {
        {"X1_Y0", true, 171096}, // the region moved to X0_Y1, whose column holds no register
        {"X3_Y1", false, 171195},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.previous_origin);
        HUB_SETUP setup;
        setup.design = "incremental";
        setup.part = "MDS20";
        WUD_HUB hub(setup);
        KRB_DFP_RESULT* dfp = hub.env->get_chip_db_entry()->get_dfp_result();
        *dfp->get_dfp_result_xr(0) = KRB_DFP_RESULT_XR("rgn", "", c.previous_origin, 2, 2, true);
        BOXAL_BURIN_REGION_LIST* regions = hub.env->get_burin_region_list();
        // Only the first case moves the region; the second is refused because of the previous
        // placement, wherever the region lies now.
        if (c.result) regions->writeback_dfp_region(regions->find_region("rgn"), 0, 1, 2, 2);
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        EXPECT_EQ(wud.process_postfit_locations(CONSTRAINT_SOURCE_PLACEMENT_LOCK), c.result);
        const MSG_RECORD* message = hub.message(c.message);
        ASSERT_NE(message, nullptr);
        if (c.message == 171096) {
            ASSERT_EQ(message->sub_messages.size(), 1u);
            EXPECT_EQ(message->sub_messages[0].id, 171097);
        } else {
            EXPECT_EQ(message->text, "Node u_core|stage1 is a member of Corral region rgn, but its previous location "
                                     "X1_Y0 lies outside the region's previous placement X3_Y1 to X4_Y2");
        }
    }
}

} // namespace

namespace {

// A clock-buffer fixer that only pairs.
class PAIRING_FIXER : public BOXAL_CLKBUF_FIX_ATOM_NETLIST {
public:
    void add_pair(int first, int second) override { pair_clkbufs(first, second); }
    void add_clkbuf(int, int, int, int, int, int, int, int, int) override {}
    // A partner of -1 means that the buffer has none. It is also written to second, so a caller
    // has to go by the return value.
    bool find_pair(int first, int* second) override
    {
        const int partner = get_alternate_clkbuf(first);
        if (second != nullptr) *second = partner;
        return partner != -1;
    }
};

// Post-fit clock buffers that drive nothing go; a buffer paired with an
// alternate goes only with it, when the alternate is a post-fit buffer that
// drives nothing either.
TEST(GandeWudCleanup, PairedUnusedClockBuffersGoTogetherOrNotAtAll)
{
    // Describes the second buffer; the first is an unused post-fit buffer in each case and would
    // be swept if it stood alone.
    enum PARTNER { UNUSED, USED, NOT_POST_FIT };
    for (PARTNER partner : {UNUSED, USED, NOT_POST_FIT}) {
        SCOPED_TRACE(partner);
        WUD_HUB hub(partitioned_setup().without_trait(151)); // families that sweep
        KRB_ATOM_NODE* buffers[2] = {};
        for (int i = 0; i < 2; ++i) {
            buffers[i] = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_CLKBUF_ENUM, true);
            buffers[i]->set_instance_name("gclk" + std::to_string(i) + "~clkbuf");
            hub.env->get_atom_netlist()->add_node(buffers[i]);
        }
        hub.env->get_design()->load_basic_atom_information();
        buffers[0]->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        if (partner != NOT_POST_FIT) buffers[1]->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        if (partner == USED)
            buffers[1]->get_output_term_by_type(DB_COMB_OUT)->insert_fanout(
                hub.atom("u_pr|buf~comb")->get_input_term_by_type(DB_DATA_B) != nullptr
                    ? hub.atom("u_pr|buf~comb")->get_input_term_by_type(DB_DATA_B)
                    : hub.atom("u_pr|buf~comb")->create_iterm_by_type(DB_DATA_B));
        PAIRING_FIXER fixer;
        fixer.add_pair(buffers[0]->get_id(), buffers[1]->get_id());
        BOXAL_ENV::set_boxal_clkbuf_fix_atom_netlist(&fixer);
        // The ids are read before the sweep, because the atoms themselves may be gone afterwards.
        const int ids[2] = {buffers[0]->get_id(), buffers[1]->get_id()};
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.sweep_unused_postfit_clkbufs();
        // The environment holds a plain pointer to the local fixer, so it is cleared before the
        // fixer goes out of scope.
        BOXAL_ENV::set_boxal_clkbuf_fix_atom_netlist(nullptr);
        const bool gone = partner == UNUSED;
        EXPECT_EQ(hub.env->get_design()->get_krb_atom_node(ids[0]) == nullptr, gone);
        EXPECT_EQ(hub.env->get_design()->get_krb_atom_node(ids[1]) == nullptr, gone);
        // The count is 0 as soon as the partner has to stay, so the unused first buffer is not
        // counted either.
        EXPECT_EQ(hub.fixture.debug_lines_with(gone ? "Found 2 unused post-fit clkbufs" : "Found 0 unused post-fit clkbufs")
                      .size(),
                  1u);
    }
}

// A pad and its input buffer are separate atoms in this design. When both belong to the same
// partition the buffer keeps its place; when they don't, the buffer's location is cleared while
// the pad's stays.
TEST(GandeWudUtility, SplitInputBufferKeepsItsPlaceOnlyBesideItsPad)
{
    for (bool beside : {true, false}) {
        HUB_SETUP setup;
        setup.design = "io_split";
        WUD_HUB hub(setup);
        hub.partition("Top")->set_preservation_level(4);
        hub.place("se_in");
        hub.place("se_in~ibuf");
        hub.place("data_reg");
        // Giving the buffer another partition id than its pad is what separates the two; the
        // locations themselves are the same in both runs.
        if (!beside) hub.env->get_boundary_port_manager()->set_partition_id(hub.atom("se_in~ibuf"), 7);
        GANDE_WUD_UTILITY wud(hub.env.get());
        wud.process_partitions();
        EXPECT_EQ(hub.atom("se_in~ibuf")->is_placed(), beside);
        EXPECT_TRUE(hub.atom("se_in")->is_placed());
        // The log must show that nothing but the buffer was cleared: the count is 1 in the
        // separated case, although the pad and a register are placed as well.
        EXPECT_FALSE(hub.fixture.debug_lines_with(beside ? "Cleared locations for 0 atoms" : "Cleared locations for 1 atoms")
                         .empty());
    }
}

} // namespace
