// The quickmend's side of the hub: preservation queries and counts, the
// previous placement as constraints, the EMIF check, the timing-optimisation
// decision and the preservation report.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/gande/test/gande_qm_sites.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_jex/jex_qm_utility.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_object.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_blix/blix.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_molp/molp_place_info.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// A compile of an example design on KVS10 (a quickmend unless told), its
// registers placed at their first sites, and a clean quickmend state after.
struct QM_HUB {
    // The fixture is built first with the debug switch on, because many tests count debug lines
    // through fixture.debug_lines_with and would find none without it.
    explicit QM_HUB(HUB_SETUP setup = HUB_SETUP(), bool quickmend = true)
        : fixture(setup.switch_on("msg_debug_GANDE"))
    {
        // The compile's mode is set before the environment is constructed, so anything the
        // environment decides while it is built already sees a quickmend or an ordinary compile.
        fixture.cmp->set_quickmend_compile(quickmend);
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    ~QM_HUB()
    {
        // The environment goes first because it was built on fixture.cmp, and the flag is cleared
        // only after it is gone. The resets that follow act on static state shared by the whole
        // process; without them, hints, flows or assignments of one case would reach the next hub.
        env.reset();
        fixture.cmp->set_quickmend_compile(false);
        QUICKMEND_REQUEST::reset();
        GANDE_QUICKMEND_UTILITY::reset_for_test();
        // Only the tests that mark EMIF atoms create this instance themselves, so it may not exist
        // here. Destroying it keeps atom metadata, which is keyed by atom id, from applying to
        // atoms of the next design.
        if (R9W_INTERFACE::get_instance() != nullptr) R9W_INTERFACE::destroy_instance();
    }

    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    std::vector<std::array<int, 3>> sites(const KRB_ATOM_NODE* node) const { return qm_sites_of(*env, node); }
    std::uint32_t gid_of(const std::array<int, 3>& site) const { return qm_gid_of(*env, site); }
    void place(KRB_ATOM_NODE* node, const std::array<int, 3>& site) const { qm_place(*env, node, site); }
    static std::string top_path() { return qm_top_path(); }
    // Files a placer hint under a partition path and the atom's short path within it. The defaults
    // give a soft hint (0.5) from the post-fit netlist in the top partition; strength 1.0 asks for
    // a lock. An atom of another partition needs its own path passed in.
    static void hint(const KRB_ATOM_NODE* node, std::uint32_t gid, float strength = 0.5f, bool pfit = true,
                     const std::string& path = top_path())
    {
        QUICKMEND_REQUEST::set_placer_hint(path, node->get_instance_name()->get_short_hpath(),
                                           QUICKMEND_PLACER_HINT::make(gid, strength, pfit));
    }
    // Returns a reference into the design held by the environment, so it must not be used after
    // the hub is gone.
    const BOXAL_LOCATION_CONSTRAINT& constraint_of(const KRB_ATOM_NODE* node) const
    {
        return env->get_design()->get_atom_location_constraint(node->get_id());
    }

    // Declared before env, so it is constructed first and destroyed last; env holds a pointer to
    // the fixture's compile.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// Tests pair k_registers[i] with sites[i], so the order matters as well as the names.
const std::vector<std::string> k_registers = {"cnt[0]", "cnt[1]", "cnt[2]", "cnt[3]"};

} // namespace

TEST(GandeQmUtility, PreservationQueriesAndCounts)
{
    {
        // This hub lives in its own block so that its destructor has reset the shared state before
        // the quickmend hub below is built.
        QM_HUB hub(HUB_SETUP(), false);
        EXPECT_FALSE(GANDE_QM_UTILITY::net_was_preserved(hub.atom("cnt[0]")->get_preferred_oterm()));
        EXPECT_FALSE(GANDE_QM_UTILITY::is_tov_qm_flow());
        // True means that nothing failed, not that hints were loaded: outside a quickmend the call
        // succeeds and leaves the atom unconstrained.
        EXPECT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
        EXPECT_FALSE(hub.constraint_of(hub.atom("cnt[0]")).has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    }
    QM_HUB hub;
    EXPECT_TRUE(GANDE_QM_UTILITY::net_was_preserved(hub.atom("cnt[0]")->get_preferred_oterm()));
    // A null terminal counts as preserved, the same answer as for a net that was kept.
    EXPECT_TRUE(GANDE_QM_UTILITY::net_was_preserved(nullptr));
    // No hint has been filed yet, so being in a quickmend compile is not enough for an atom to
    // count as post-fit or as having its placement preserved.
    EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::atom_from_pfit_netlist(hub.atom("cnt[0]")->get_id()));
    EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::atom_has_placement_preservation(hub.atom("cnt[0]")->get_id()));

    // cnt[0] where it was; cnt[1] moved within its LAB; cnt[2] has a hint
    // without a location; cnt[3] is not placed.
    const auto sites = hub.sites(hub.atom("cnt[0]"));
    // A site is X, Y and a sub-location. Four are needed because sites[3] is used below, and the
    // first ones must share X and Y for a move between them to stay within one LAB.
    ASSERT_GE(sites.size(), 4u);
    ASSERT_EQ(sites[0][0], sites[1][0]);
    ASSERT_EQ(sites[0][1], sites[1][1]);
    hub.place(hub.atom("cnt[0]"), sites[0]);
    hub.hint(hub.atom("cnt[0]"), hub.gid_of(sites[0]));
    hub.place(hub.atom("cnt[1]"), sites[1]);
    // Placed at sites[1] but hinted at sites[2]: X and Y agree and only the sub-location differs,
    // so this register counts for the LAB and not for the full placement.
    hub.hint(hub.atom("cnt[1]"), hub.gid_of(sites[2]));
    hub.place(hub.atom("cnt[2]"), sites[3]);
    hub.hint(hub.atom("cnt[2]"), KRB_ATOM_NO_LOCATION);
    // A hint alone does not count. This register has no placement, so it stays out of the total
    // even though its hint names a real site.
    hub.hint(hub.atom("cnt[3]"), hub.gid_of(sites[0]));
    ASSERT_EQ(sites[2][0], sites[1][0]);
    ASSERT_EQ(sites[2][1], sites[1][1]);

    std::uint64_t placed = 0, lab = 0, full = 0;
    // Placed is 3 (cnt[0], cnt[1], cnt[2]), LAB is 2 (cnt[0], cnt[1]) and full is 1 (cnt[0]).
    // cnt[2] is part of the total although its hint has no location, so it lowers both ratios.
    GANDE_QUICKMEND_UTILITY::count_placement_preservation(hub.env->get_atom_netlist(), placed, lab, full);
    EXPECT_EQ(placed, 3u);
    EXPECT_EQ(lab, 2u);
    EXPECT_EQ(full, 1u);

    // Outside "routed" the placement statistics stay uncached, and with
    // nothing cached the report writes no table.
    TOV_DESIGN* tov = TOV_ROOT::get()->get_design("");
    tov->set_current_snapshot(TOV_STATE::PLACED);
    GANDE_QUICKMEND_UTILITY::cache_routing_preservation(true);
    GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(false, false);
    KUB_FOLDER_OBJECT* results = hub.fixture.cmp->get_report()->get_current_folder();
    KUB_FOLDER_OBJECT* section = kub_get_folder_by_name(results, "Quickmend Section", false);
    ASSERT_NE(section, nullptr); // the user quickmend flow hands the folder over
    EXPECT_EQ(QUICKMEND_REPORT::get_folder(), section);
    EXPECT_FALSE(kub_object_exists_in_folder(section, "Quickmend Preservation Summary"));

    tov->set_current_snapshot(TOV_STATE::ROUTED);
    GANDE_QUICKMEND_UTILITY::cache_routing_preservation(true);
    // Now that the snapshot is "routed", the same call caches the counts from above: 2 of 3 gives
    // 66.67 percent.
    EXPECT_EQ(hub.fixture.debug_lines_with("Cached LAB placement preserved for 2 of 3 nodes (66.67 percent)").size(), 1u);
    GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(false, false);
    ASSERT_TRUE(kub_object_exists_in_folder(section, "Quickmend Preservation Summary"));
    EXPECT_EQ(hub.fixture.debug_lines_with("FULL placement preserved for 1 of 3 nodes").size(), 2u);
}

// Checks the text of the summary table for the two ends of the range. With nothing placed the
// total is 0, and the cell must read 0.00 % rather than the result of a division by zero; with
// four registers on their hinted sites it reads 4 / 4.
TEST(GandeQmUtility, ReportCells)
{
    struct CASE {
        const char* name;
        int placed;           // registers placed where their hint says
        const char* expected; // the placement cell
    };
    for (const CASE& c : {CASE{"nothing placed", 0, "0.00 % ( 0 / 0 )"}, CASE{"all kept", 4, "100.00 % ( 4 / 4 )"}}) {
        SCOPED_TRACE(c.name);
        QM_HUB hub;
        const auto sites = hub.sites(hub.atom("cnt[0]"));
        for (int i = 0; i < c.placed; ++i) {
            hub.place(hub.atom(k_registers[i]), sites[i]);
            hub.hint(hub.atom(k_registers[i]), hub.gid_of(sites[i]));
        }
        TOV_ROOT::get()->get_design("")->set_current_snapshot(TOV_STATE::ROUTED);
        GANDE_QUICKMEND_UTILITY::cache_routing_preservation(false);
        GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(false, false);
        // A second report must not append: the row count of two checked below holds only if the
        // table is rebuilt or replaced.
        GANDE_QUICKMEND_UTILITY::generate_quickmend_reports(false, false); // replaces the table
        KUB_FOLDER_OBJECT* section =
            kub_get_folder_by_name(hub.fixture.cmp->get_report()->get_current_folder(), "Quickmend Section", false);
        ASSERT_NE(section, nullptr);
        const auto* table = dynamic_cast<const KUB_TABLE_OBJECT*>(section->find_object("Quickmend Preservation Summary"));
        ASSERT_NE(table, nullptr);
        // The two rows are the header and the placement row.
        ASSERT_EQ(table->get_number_of_rows(), 2); // no routing statistics: no routing row
        EXPECT_EQ(table->get_row(0)->get_texts(), (std::vector<std::string>{"Type", "Achieved"}));
        EXPECT_EQ(table->get_row(1)->get_texts(), (std::vector<std::string>{"Placement (by node)", c.expected}));
    }
}

// Follows one hint for cnt[0] into the design's location constraints. The source under which the
// constraint is filed tells how binding it is: a preferred location for a soft hint, a placement
// lock for a hard one.
TEST(GandeQmUtility, HintsBecomeConstraints)
{
    struct CASE {
        const char* name;
        std::vector<std::string> switches;
        bool place_fixup;
        float strength;
        bool placed_elsewhere;
        int expected_source; // 0: no constraint
    };
    // Strength 0.5 gives a preferred location and 1.0 a lock. The place fix-up flow keeps even a
    // 1.0 hint soft, and the hard-constraint switch turns a 0.5 hint into a lock. If the atom
    // already sits on another site, a locking hint is dropped, while a soft one is still applied.
    const std::vector<CASE> cases = {
        {"soft hint", {}, false, 0.5f, false, CONSTRAINT_SOURCE_PREFERRED_LOCATION},
        {"strength 1.0 locks", {}, false, 1.0f, false, CONSTRAINT_SOURCE_PLACEMENT_LOCK},
        {"place fix-up flow keeps the default", {}, true, 1.0f, false, CONSTRAINT_SOURCE_PREFERRED_LOCATION},
        {"locked hint for an atom placed elsewhere", {}, false, 1.0f, true, 0},
        {"soft hint for an atom placed elsewhere", {}, false, 0.5f, true, CONSTRAINT_SOURCE_PREFERRED_LOCATION},
        {"hard hints", {"quickmend_use_hints_as_hard_constraints"}, false, 0.5f, false, CONSTRAINT_SOURCE_PLACEMENT_LOCK},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        for (const std::string& s : c.switches) setup.switch_on(s);
        QM_HUB hub(setup);
        // Set for every case, with false as well as true, so that no case depends on the flows of
        // the one before. It has to come before the hints are loaded, since the flow decides their
        // source.
        QUICKMEND_OP::set_recompile_flows(c.place_fixup, false, false);
        KRB_ATOM_NODE* reg = hub.atom("cnt[0]");
        const auto sites = hub.sites(reg);
        hub.hint(reg, hub.gid_of(sites[0]), c.strength);
        if (c.placed_elsewhere) hub.place(reg, sites[5]);
        ASSERT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
        const BOXAL_LOCATION_CONSTRAINT& constraint = hub.constraint_of(reg);
        if (c.expected_source == 0) {
            EXPECT_TRUE(constraint.get_sources().is_clear());
            EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::atom_has_placement_preservation(reg->get_id()));
            // The dropped hint is missing from all three numbers, including the "previous" total,
            // so the line reads 0 of 0 rather than 0 of 1.
            EXPECT_EQ(hub.fixture.debug_lines_with("Applied 0 hints and 0 locked of 0 previous").size(), 1u);
            continue;
        }
        EXPECT_TRUE(constraint.has_source(c.expected_source));
        // The locked constraint is kept per source, so it has to be asked for with the source that
        // the case expects.
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(c.expected_source);
        EXPECT_EQ(locked.get_x(), sites[0][0]);
        EXPECT_EQ(locked.get_y(), sites[0][1]);
        // Exact means down to the sub-location; matching X and Y alone would not satisfy it.
        EXPECT_TRUE(locked.is_specified_exactly());
        EXPECT_TRUE(GANDE_QUICKMEND_UTILITY::atom_has_placement_preservation(reg->get_id()));
        EXPECT_TRUE(GANDE_QUICKMEND_UTILITY::atom_from_pfit_netlist(reg->get_id()));
        // cnt[1] has no hint. Loading the hints marks single atoms, not the whole netlist.
        EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::atom_from_pfit_netlist(hub.atom("cnt[1]")->get_id()));
    }
}

// Fills a map from atom name to location id out of the previous compilation's hints. The hints of
// a partition are fetched as one list, so the top partition sees one request however many atoms it
// has.
TEST(GandeQmUtility, PreviousGidsAskEachPartitionOnce)
{
    QM_HUB hub;
    const auto sites = hub.sites(hub.atom("cnt[0]"));
    hub.hint(hub.atom("cnt[0]"), hub.gid_of(sites[0]));
    hub.hint(hub.atom("cnt[1]"), KRB_ATOM_NO_LOCATION);
    VEK_HASH_LITE<std::string, unsigned> gids;
    gids.insert("cnt[0]", 7u); // already there: kept
    GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(gids);
    EXPECT_EQ(QUICKMEND_REQUEST::get_num_hint_list_requests(QM_HUB::top_path()), 1);
    // The size stays at 1: cnt[0] was present and keeps 7 although its hint names another
    // location, and cnt[1] is not added because its hint has no location.
    EXPECT_EQ(gids.size(), 1u);
    EXPECT_EQ(gids.find("cnt[0]")->second, 7u);
}

// Runs the EMIF check that is part of loading the hints. An atom is marked as EMIF through its
// metadata and counts as preserved when its hint carries the post-fit flag; the result and the one
// message expected depend on how many are preserved and in which partition they lie.
TEST(GandeQmUtility, EmifCheck)
{
    struct CASE {
        const char* name;
        std::string design;
        std::vector<std::string> switches;
        bool planned;
        std::vector<std::string> emif;      // atoms marked EMIF
        std::vector<std::string> preserved; // of them, those with a post-fit hint
        bool result;
        int message; // 0: none
    };
    // With two EMIF atoms in the top partition, keeping none, one or both passes. Keeping one of
    // two fails with 18897 only when full preservation is required by the switch. A changed EMIF
    // atom outside the top partition fails with 18911, yet the same atom passes unchecked when the
    // snapshot is not "planned".
    const std::vector<CASE> cases = {
        {"not planned: no check", "postfit_taps", {}, false, {"u_a|cnt"}, {}, true, 0},
        {"all changed", "counter", {}, true, {"cnt[0]~comb", "cnt[1]~comb"}, {}, true, 0},
        {"all preserved", "counter", {}, true, {"cnt[0]~comb", "cnt[1]~comb"}, {"cnt[0]~comb", "cnt[1]~comb"}, true, 0},
        {"partly changed", "counter", {}, true, {"cnt[0]~comb", "cnt[1]~comb"}, {"cnt[0]~comb"}, true, 0},
        {"outside the top partition", "postfit_taps", {}, true, {"u_a|cnt"}, {}, false, 18911},
        {"partly changed, fully preserved required", "counter", {"qm_require_fully_preserved_emif"}, true,
         {"cnt[0]~comb", "cnt[1]~comb"}, {"cnt[0]~comb"}, false, 18897},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        setup.design = c.design;
        for (const std::string& s : c.switches) setup.switch_on(s);
        QM_HUB hub(setup);
        // The check is tied to the "planned" snapshot, so this has to be set before the hints are
        // loaded.
        TOV_ROOT::get()->get_design("")->set_current_snapshot(c.planned ? TOV_STATE::PLANNED : TOV_STATE::PLACED);
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        for (const std::string& name : c.emif) {
            KRB_ATOM_NODE* node = hub.atom(name);
            r9w->set_atom_metadata(node->get_id(), BLIX::use(BLIX::VALUE(4), "QM_CLOUD"), BLIX::use(BLIX::VALUE(4), "EMIF"));
            // Changed atoms get a hint too; only its post-fit flag differs. As no hint here has a
            // location, the outcome rests on that flag and not on any position.
            const bool kept = std::count(c.preserved.begin(), c.preserved.end(), name) != 0;
            // Hints are filed by partition, so the path must be that of the atom's own partition.
            // An atom without a partition, or in one without an instance name, is filed under the
            // top path.
            const TOV_PARTITION* p = TOV_ROOT::get()->get_design("")->get_partition(node->get_instance_name());
            const std::string path = p != nullptr && p->get_instance_name() != nullptr
                                         ? p->get_instance_name()->get_short_hpath()
                                         : QM_HUB::top_path();
            QM_HUB::hint(node, KRB_ATOM_NO_LOCATION, 0.5f, kept, path);
        }
        // Remembers how many messages came before, so that only those issued while loading the
        // hints are compared below.
        const std::size_t first = hub.fixture.capture.messages.size();
        EXPECT_EQ(GANDE_QM_UTILITY::load_hints_if_required(), c.result);
        EXPECT_EQ(hub.fixture.message_ids(first), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        // The summary line shows whether the check ran at all: once when planned, and not at all
        // otherwise, even in a case that returns true.
        EXPECT_EQ(hub.fixture.debug_lines_with("QM found").size(), c.planned ? 1u : 0u);
    }
}

TEST(GandeQmUtility, EmifRegistersCountInNeither)
{
    QM_HUB hub(HUB_SETUP().on_part("KVS10"));
    TOV_ROOT::get()->get_design("")->set_current_snapshot(TOV_STATE::PLANNED);
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
    // Every register of the counter is EMIF logic: none of them is counted.
    for (const std::string& name : k_registers)
        r9w->set_atom_metadata(hub.atom(name)->get_id(), BLIX::use(BLIX::VALUE(4), "QM_CLOUD"),
                               BLIX::use(BLIX::VALUE(4), "EMIF"));
    EXPECT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
    EXPECT_EQ(hub.fixture.debug_lines_with("QM found 0 EMIF atoms of which 0 are preserved").size(), 1u);
    // The registers are still noticed one by one, giving four lines for the four registers,
    // although the summary above reports 0 found and 0 preserved.
    EXPECT_EQ(hub.fixture.debug_lines_with("Found changed/new EMIF atom").size(), 4u);
}

// Covers the order in which the decision is taken. True means that the recompiled logic needs the
// timing optimisation; false lets the quickmend go without it.
TEST(GandeQmUtility, TimingOptimisationDecision)
{
    struct CASE {
        const char* name;
        bool quickmend;
        bool hold_fixup;
        std::vector<std::string> switches;
        bool post_fit; // the registers carry the post-fit bit (director trait 2)
        std::vector<QUICKMEND_ASSIGNMENT_INFO> added;
        bool expected;
    };
    const QUICKMEND_ASSIGNMENT_INFO location{189, "LOCATION", "X1_Y1"};  // "place"
    const QUICKMEND_ASSIGNMENT_INFO timing{242, "BOARD_TRACE_DELAY", "1"}; // "timing"
    const QUICKMEND_ASSIGNMENT_INFO skipped{1451, "SKIPPED", "ON"};
    // Outside a quickmend and in the hold fix-up flow the answer is true, even with the off
    // switch. Otherwise the on switch wins over the off switch, and the off switch wins over an
    // unset trait 2. With no switch, an unset trait 2 or an added placement assignment gives true,
    // while a timing assignment or variable 1451 leaves a small change at false.
    const std::vector<CASE> cases = {
        {"not a quickmend", false, false, {"qm_force_muv_off"}, true, {}, true},
        {"hold fix-up flow", true, true, {"qm_force_muv_off"}, true, {}, true},
        {"trait 2 unset", true, false, {}, false, {}, true},
        {"trait 2 unset, forced off", true, false, {"qm_force_muv_off"}, false, {}, false},
        {"small change", true, false, {}, true, {}, false},
        {"placement assignment added", true, false, {}, true, {location}, true},
        {"timing assignment added", true, false, {}, true, {timing}, false},
        {"variable 1451 never matters", true, false, {}, true, {skipped}, false},
        {"on beats off", true, false, {"qm_force_muv_off", "qm_force_muv_on"}, true, {}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        for (const std::string& s : c.switches) setup.switch_on(s);
        QM_HUB hub(setup, c.quickmend);
        // Only the hold fix-up flow varies; the two other flows are held at false so that they
        // cannot affect the decision.
        QUICKMEND_OP::set_recompile_flows(false, false, c.hold_fixup);
        for (const auto& record : c.added) QUICKMEND_REQUEST::add_assignment(0, record);
        if (c.post_fit)
            for (const std::string& name : k_registers) {
                KRB_ATOM_NODE* node = hub.atom(name);
                // The bit is set only where the atom type allows it. Registers left without it
                // stand for newly synthesised logic, which is what leaves trait 2 unset.
                if (node->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM)) node->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
            }
        EXPECT_EQ(GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization(), c.expected);
        QUICKMEND_DIRECTOR* director = QUICKMEND_DIRECTOR::instance();
        // Only the "small change" case passes this filter. The traits are read after the decision,
        // which is the call that evaluates them.
        if (c.quickmend && !c.hold_fixup && c.post_fit && c.added.empty() && c.switches.empty()) {
            // Nothing placed: fully preserved equals placed, trait 0 stays;
            // trait 2 is confirmed by the fitter.
            EXPECT_TRUE(director->has_trait(QUICKMEND_TRAIT_ENUM(0)));
            EXPECT_TRUE(director->get_trait_set_by_fitter(QUICKMEND_TRAIT_ENUM(2)) == false);
            EXPECT_TRUE(director->has_trait(QUICKMEND_TRAIT_ENUM(2)));
        }
    }
}

// Places four registers and turns the first wvr of them into tap registers. With threshold 0, one
// tap register is still no congestion, but two in the same LAB are, and that alone turns the
// decision to true.
TEST(GandeQmUtility, CongestedLabsNeedTwoTapRegisters)
{
    struct CASE {
        const char* name;
        int threshold; // -1: switch unset
        int wvr;       // tap registers in the LAB
        bool congested;
    };
    for (const CASE& c : {CASE{"threshold unset", -1, 4, false}, CASE{"one tap register", 0, 1, false},
                          CASE{"two tap registers", 0, 2, true}}) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        QM_HUB hub(setup);
        // A threshold of -1 leaves the switch untouched; the case then shows that even four tap
        // registers in a LAB do not count as congestion without a threshold.
        if (c.threshold != -1) cfg_set_value("qm_wvr_lab_congestion_threshold", std::to_string(c.threshold));
        // All registers are marked post-fit so that no new logic asks for the optimisation. The
        // decision would then be false, as for a small change, unless congestion makes it true.
        for (const std::string& name : k_registers) hub.atom(name)->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        const auto sites = hub.sites(hub.atom("cnt[0]"));
        KSH_BOUNDARY_PORT_MANAGER* manager = hub.env->get_boundary_port_manager();
        ASSERT_NE(manager, nullptr);
        for (int i = 0; i < 4; ++i) {
            KRB_ATOM_NODE* node = hub.atom(k_registers[i]);
            hub.place(node, sites[i]);
            // The remaining registers are placed as well but stay ordinary, so a LAB's plain
            // occupancy is not what is being counted.
            if (i >= c.wvr) continue;
            manager->set_entry_kind(node, 2);
            for (KRB_ATOM_ITERM* iterm : node->iterms()) {
                iterm->add_usage_as(DB_INPUT_PORT_TYPE(20));
                // A tap register is made up of its entry kind, the usage on its inputs and a
                // boundary port index on the driver of each input. An input without a driver has
                // nothing to index and is passed over.
                if (KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)) manager->set_bp_index(source, 1);
            }
        }
        EXPECT_EQ(GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization(), c.congested);
        // One entry is expected, not two: the list holds LABs, and the tap registers share theirs.
        EXPECT_EQ(GANDE_QUICKMEND_UTILITY::get_congested_labs().size(), c.congested ? 1u : 0u);
        for (const std::string& name : k_registers) manager->set_entry_kind(hub.atom(name), 0);
    }
}

// Checks which input buffers are recorded as feeding new logic next to preserved logic, and then
// how that utility affects the delay chain queries of the incremental utility.
TEST(GandeQmUtility, InputBuffersWithMixedFanOut)
{
    struct CASE {
        const char* name;
        std::vector<std::string> post_fit; // registers from the previous post-fit netlist
        bool recorded;
    };
    for (const CASE& c : {CASE{"all new", {}, false}, CASE{"mixed", {"cnt[0]"}, true},
                          CASE{"all post-fit", k_registers, false}}) {
        SCOPED_TRACE(c.name);
        QM_HUB hub;
        for (const std::string& name : c.post_fit) hub.atom(name)->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        // The clock buffer feeds only the registers.
        KRB_ATOM_NODE* clock = hub.atom("clk~ibuf");
        // Held by a unique_ptr because ownership passes to the incremental utility further down.
        // The reference serves the checks made before that; afterwards owned is null.
        auto owned = std::make_unique<GANDE_QM_UTILITY>(hub.env.get());
        GANDE_QM_UTILITY& utility = *owned;
        // This call records the buffers, so the queries have to follow it. The clock buffer is
        // recorded only for a mixed fan-out, such as one post-fit register and three new ones;
        // four new or four post-fit registers record nothing.
        utility.cleanup_postfit_properties();
        EXPECT_EQ(utility.ibuf_has_post_synthesis_fanout(clock->get_id()), c.recorded);
        // The query accepts the id of any atom; a register is no input buffer and gives false.
        EXPECT_FALSE(utility.ibuf_has_post_synthesis_fanout(hub.atom("cnt[0]")->get_id()));

        // The incremental utility asks the quickmend utility about the
        // chain of one terminal by that terminal: a post-fit register's
        // input falls back on the rule gate (which allows it here) where
        // the atom as a whole is refused.
        GANDE_INCREMENTAL_UTILITY* incremental = hub.env->get_netlist_reuse_utility();
        ASSERT_NE(incremental, nullptr);
        incremental->get_impl()->set_quickmend_utility(std::move(owned));
        const KRB_ATOM_NODE* reg = hub.atom("cnt[0]");
        const KRB_ATOM_ITERM* clock_input = reg->get_input_term_by_type(DB_CLK, 0);
        ASSERT_NE(clock_input, nullptr);
        // cnt[0] is the register examined below and is in both non-empty lists, so a non-empty
        // list means that this very register is post-fit.
        const bool post_fit = !c.post_fit.empty();
        EXPECT_TRUE(incremental->allowed_to_optimize_delay_chain(clock_input));
        // Asked for the whole atom, the answer follows its origin: refused when the register is
        // post-fit, allowed when it is new. The terminal query above allows both.
        EXPECT_EQ(incremental->allowed_to_optimize_delay_chain(reg), !post_fit);
    }
}

// A compile with quickmend on in which no partition asks for a recompile
// (the base of later recompiles): the utility demotes after the merge, and
// new atoms keep the timing optimisation off only as incremental tap logic
// (bit 49), in the periphery by default, in the core with
// "qm_allow_non_pfit_incr_tap_nodes".
TEST(GandeQmUtility, BaseCompileDemotesAndAdmitsOnlyTapLogic)
{
    struct CASE {
        const char* name;
        const char* new_atom; // the one atom of the new synthesis
        bool tap;
        std::vector<std::string> switches;
        bool needs_optimization;
    };
    const std::vector<CASE> cases = {
        {"periphery tap", "clk~ibuf", true, {}, false},
        {"periphery tap, periphery not allowed", "clk~ibuf", true, {"!qm_allow_non_pfit_incr_tap_periph"}, true},
        {"core tap", "cnt[3]", true, {}, true},
        {"core tap allowed", "cnt[3]", true, {"qm_allow_non_pfit_incr_tap_nodes"}, false},
        {"core atom that is no tap", "cnt[3]", false, {"qm_allow_non_pfit_incr_tap_nodes"}, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        // A leading '!' turns the rest of the name off instead of on, which is needed for a switch
        // whose default already allows something.
        for (const std::string& s : c.switches)
            if (s[0] == '!') setup.switch_off(s.substr(1));
            else setup.switch_on(s);
        QM_HUB hub(setup);
        // An empty list, set before the utility is constructed, gives the base compile: quickmend
        // stays enabled but no partition is to be recompiled. The two assertions below confirm
        // both halves.
        QUICKMEND_REQUEST::set_recompile_partitions({});
        ASSERT_TRUE(JEX_QM_STATE_MANAGER::is_quickmend_enabled());
        ASSERT_FALSE(QUICKMEND_OP::is_recompile_requested_for_any_partition());
        // Marks every atom that can carry the bit as post-fit except the one under examination, so
        // the decision depends on that single atom.
        for (KRB_ATOM_NODE* atom : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM) && atom->get_string_hpath() != c.new_atom)
                atom->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        KRB_ATOM_NODE* fresh = hub.atom(c.new_atom);
        ASSERT_TRUE(fresh->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM));
        ASSERT_FALSE(fresh->test_bit(KRB_ATOM_BITS_POST_FIT_ATOM));
        if (c.tap) {
            ASSERT_TRUE(fresh->bit_is_legal(KRB_ATOM_BITS_ENUM(49)));
            fresh->set_bit(KRB_ATOM_BITS_ENUM(49));
        }
        // The counter is static and is cleared right before the constructor, so the 1 checked
        // below can come only from constructing the utility.
        JEX_QM_UTILITY::reset_post_merge_demotions();
        GANDE_QM_UTILITY utility(hub.env.get());
        EXPECT_EQ(JEX_QM_UTILITY::get_num_post_merge_demotions(), 1);
        EXPECT_EQ(GANDE_QM_UTILITY::recompiled_logic_needs_muv_optimization(), c.needs_optimization);
        // The new atom is reported once in every case, also where it is accepted as tap logic and
        // does not call for the optimisation.
        EXPECT_EQ(hub.fixture.debug_lines_with("QM: found non-pfit node").size(), 1u);
    }
    // A recompile does neither.
    QM_HUB hub;
    // This hub leaves the list of recompile partitions at its default, which counts as a
    // recompile. The counter still holds the last case's demotion until it is cleared here.
    JEX_QM_UTILITY::reset_post_merge_demotions();
    GANDE_QM_UTILITY utility(hub.env.get());
    EXPECT_EQ(JEX_QM_UTILITY::get_num_post_merge_demotions(), 0);
}

// On a part with pipelining registers a RAM's hint can be demoted to its
// block (X and Y), leaving the sub-location free; registers keep theirs.
TEST(GandeQmUtility, RamHintsDemoteToTheirBlockOnPipeliningParts)
{
    // Both rounds use the same strong hint on the same RAM and differ only in the switch, so any
    // difference in the constraint comes from the demotion.
    for (const bool demote : {false, true}) {
        SCOPED_TRACE(demote ? "demoted" : "exact");
        HUB_SETUP setup;
        setup.design = "ram_dsp";
        setup.part = "KVS10P";
        if (demote) setup.switch_on("quickmend_demote_ram_constraint");
        QM_HUB hub(setup);
        KRB_ATOM_NODE* ram = hub.atom("mem");
        ASSERT_NE(ram, nullptr);
        ASSERT_TRUE(ram->is_ram());
        const auto sites = hub.sites(ram);
        ASSERT_FALSE(sites.empty());
        // Strength 1.0 files the constraint as a placement lock, the source read back below.
        // Demotion widens the location but does not make the constraint soft.
        hub.hint(ram, hub.gid_of(sites[0]), 1.0f);
        ASSERT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
        const BOXAL_LOCKED_CONSTRAINT locked =
            hub.constraint_of(ram).get_locked_constraint(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        // Minimum and maximum coincide in both rounds, so the RAM remains tied to one block even
        // when demoted.
        EXPECT_EQ(locked.get_xmin(), sites[0][0]);
        EXPECT_EQ(locked.get_ymin(), sites[0][1]);
        EXPECT_EQ(locked.get_xmax(), sites[0][0]);
        EXPECT_EQ(locked.get_ymax(), sites[0][1]);
        // The only difference: the exact hint also fixes the sub-location, while the demoted one
        // leaves it open and is no longer exactly specified.
        EXPECT_EQ(locked.is_specified_exactly(), !demote);
    }
}
