// Wire-LUTs at partition boundaries over the example design that holds a
// partial-reconfiguration, a functional-safety, a periphery-reuse and a
// standard partition: insertion and its rules, constraints across compiles,
// UTPL and dangling-port wire-LUTs.
#include "gande_tov_wirelut_fixture.h"

#include "comp_tov/tov_root.h"
#include "db_hep/hep_lcell_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_tov_wirelut.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

namespace wirelut_test {

// Checks placement by walking one step from each boundary terminal, then runs the stage twice
// more: once with existing wire-LUTs recognised and once without. Atom counts per netlist show
// whether a run added anything.
TEST(GandeTovWirelut, OneWireLutPerNonGlobalPortOnTheKnownSide)
{
    WL_HUB hub;
    ASSERT_NE(hub.fixture.cmp, nullptr);
    // Taken before the first insertion, as the standard partition must come out with the same
    // count.
    const int std_before = hub.size("std");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());

    // Inside a PR partition: after the input port, before the outputs.
    const KRB_ATOM_NODE* in_wl = fanout_atom(hub.port("pr", "a")->get_port_output());
    ASSERT_NE(in_wl, nullptr);
    EXPECT_EQ(in_wl->get_basic_type(), 306);
    EXPECT_EQ(in_wl->get_parent_netlist(), hub.netlist("pr"));
    // Inside a PR partition the wire-LUT's name hangs below the port's own name, so the leaf needs
    // only the direction.
    EXPECT_EQ(in_wl->get_instance_name()->get_parent(), hub.port("pr", "a")->get_instance_name());
    EXPECT_EQ(in_wl->get_instance_name()->get_name(), "IPORT");
    const KRB_ATOM_NODE* out_wl = driver_atom(hub.port("pr", "y")->get_port_input());
    ASSERT_NE(out_wl, nullptr);
    EXPECT_EQ(out_wl->get_instance_name()->get_name(), "OPORT");
    EXPECT_TRUE(out_wl->test_bit(42));
    EXPECT_TRUE(out_wl->test_bit(55));

    // Functional safety: in the parent, named after the box.
    const KRB_ATOM_BLACKBOX* box = hub.atom("u_fusa")->cast_to_blackbox();
    // Seen from the parent the directions turn round: the wire-LUT for an input drives the box
    // terminal, and the one for an output is the box output's only load.
    const KRB_ATOM_NODE* fusa_in = driver_atom(box->get_port_by_name("a"));
    const KRB_ATOM_NODE* fusa_out = fanout_atom(box->get_oterm_port_by_name("y"));
    ASSERT_NE(fusa_in, nullptr);
    ASSERT_NE(fusa_out, nullptr);
    EXPECT_EQ(fusa_in->get_parent_netlist(), hub.netlist("Top"));
    EXPECT_EQ(fusa_in->get_instance_name()->get_parent(), box->get_instance_name());
    // The parent name here is the box, shared by all its ports, so the leaf has to carry the port
    // name to stay distinct.
    EXPECT_EQ(fusa_in->get_instance_name()->get_name(), "a~IPORT");
    EXPECT_EQ(fusa_out->get_instance_name()->get_name(), "y~OPORT");
    // A standard partition gets none.
    EXPECT_EQ(hub.size("std"), std_before);

    // A rerun adds nothing while existing wire-LUTs are recognised...
    const int pr_after = hub.size("pr"), top_after = hub.size("Top");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());
    EXPECT_EQ(hub.size("pr"), pr_after);
    EXPECT_EQ(hub.size("Top"), top_after);
    // ...and the interface check finds the PR shape.
    EXPECT_EQ(GANDE_TOV_WIRELUT::needs_wirelut(hub.port("pr", "a"), false), false);

    // Without the switch a second wire-LUT goes in series on every port.
    cfg_set_off("gande_tov_handle_existing_wireluts");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());
    // One more for each of the ports a, y and u of this partition.
    EXPECT_EQ(hub.size("pr"), pr_after + 3);
    const KRB_ATOM_NODE* second = fanout_atom(hub.port("pr", "a")->get_port_output());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, in_wl);
    // The newcomer goes next to the boundary: port a feeds the second wire-LUT, which feeds the
    // first one.
    EXPECT_EQ(fanout_atom(second->get_output_term(0)), in_wl);
}

// The stage refuses a bidirectional port of a partition that takes
// wire-LUTs before it inserts any (its location constraints could not be
// made); the partition's own pass still serves such a port once.
TEST(GandeTovWirelut, BidirectionalPortIsRefusedByTheStageAndServedOnceByThePartitionPass)
{
    WL_HUB hub("wirelut_bidir");
    // Compared after the refusal to show that the stage stopped before changing the partition, not
    // halfway through it.
    const int pr_before = hub.size("pr");
    EXPECT_FALSE(GANDE_TOV_WIRELUT::insert_wireluts());
    EXPECT_EQ(hub.size("pr"), pr_before);
    const MSG_RECORD* error = find_message(hub.fixture, 19121);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "The bidirectional port 'u_pr|io' of Partial Reconfiguration partition 'pr' is not "
                           "supported: a partition of this kind takes input and output ports only");

    TOV_PARTITION* pr = hub.partition("pr");
    GANDE_DESIGN* design = hub.env->get_design();
    // Calling the partition pass directly goes round the stage's port check, which is the only way
    // this design gets its wire-LUTs here.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts_in_partition(pr, hub.family(), design));
    KRB_ATOM_BOUNDARY_PORT* io = hub.port("pr", "io");
    ASSERT_NE(io, nullptr);
    ASSERT_TRUE(io->is_input() && io->is_output());
    // A port of both directions is served on its input terminal, the side an output port uses, yet
    // the leaf name is IPORT. Looking for it behind get_port_output() would miss it.
    const KRB_ATOM_NODE* io_wl = driver_atom(io->get_port_input());
    ASSERT_NE(io_wl, nullptr);
    EXPECT_EQ(io_wl->get_instance_name()->get_name(), "IPORT");
    const int pr_after = hub.size("pr");
    // A repeated pass must recognise the wire-LUT on the driver side of io as well; otherwise the
    // count would grow on each run.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts_in_partition(pr, hub.family(), design));
    EXPECT_EQ(hub.size("pr"), pr_after); // the bidirectional port included

    // Preserved with all its wire-LUTs: no error.
    hub.netlist("pr")->set_modifiable(false);
    EXPECT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts_in_partition(pr, hub.family(), design));
    EXPECT_EQ(hub.fixture.count_message(20248), 0);
}

TEST(GandeTovWirelut, PreservedPartitionWithoutItsWireLutsFails)
{
    WL_HUB hub;
    // Locked before any insertion, so the missing wire-LUTs can no longer be added and the stage
    // has to fail rather than skip the partition.
    hub.netlist("pr")->set_modifiable(false);
    const int pr_before = hub.size("pr");
    EXPECT_FALSE(GANDE_TOV_WIRELUT::insert_wireluts());
    EXPECT_EQ(hub.size("pr"), pr_before);
    const MSG_RECORD* error = find_message(hub.fixture, 20248);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "Preserved Partial Reconfiguration partition 'pr' is missing one or more wire LUT(s). "
                           "Ensure the given partition was marked as a Partial Reconfiguration partition during "
                           "initial compilation.");
}

TEST(GandeTovWirelut, MixedGlobalAndLocalInputFanOutIsRefused)
{
    // Each row gives the fan-out counts, the wording expected for them and how many examples are
    // listed. A single fan-out reads "An example is"; the list stops at five, so 7 local fan-outs
    // are counted in the text but only 5 are named.
    struct CASE {
        int global;
        int local;
        const char* global_words;
        const char* local_words;
        std::size_t global_listed;
        std::size_t local_listed;
    } cases[] = {
        {2, 3, "A few examples are", "A few examples are", 2, 3},
        {1, 7, "An example is", "A few examples are", 1, 5},
    };
    for (const CASE& c : cases) {
        WL_HUB hub;
        KRB_ATOM_NETLIST* pr = hub.netlist("pr");
        KRB_ATOM_OTERM* a = hub.port("pr", "a")->get_port_output();
        // Every input of these cells is marked global, which is what makes the port's fan-out
        // count as global.
        for (int i = 0; i < c.global; ++i) hub.sink(pr, a, "g" + std::to_string(i), true);
        // The port already feeds one local cell.
        for (int i = 0; i < c.local - 1; ++i) hub.sink(pr, a, "l" + std::to_string(i), false);
        // Counted after the extra sinks are in place, so that only wire-LUTs could change it.
        const int pr_before = hub.size("pr");
        EXPECT_FALSE(GANDE_TOV_WIRELUT::insert_wireluts());
        EXPECT_EQ(hub.size("pr"), pr_before);
        const MSG_RECORD* error = find_message(hub.fixture, 19120);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text, "The input 'a' to PR partition 'pr' cannot have both global and local fanouts. Create "
                               "separate input ports for global and local fanout.");
        // The global group comes first and the local group second; the indexing below depends on
        // that order.
        ASSERT_EQ(error->sub_messages.size(), 2u);
        const MSG_RECORD& g = error->sub_messages[0];
        const MSG_RECORD& l = error->sub_messages[1];
        EXPECT_EQ(g.id, 19764);
        EXPECT_EQ(g.text, "Input port 'a' has " + std::to_string(c.global) + " global fanout(s). " + c.global_words + ":");
        EXPECT_EQ(l.text, "Input port 'a' has " + std::to_string(c.local) + " local fanout(s). " + c.local_words + ":");
        EXPECT_EQ(g.sub_messages.size(), c.global_listed);
        EXPECT_EQ(l.sub_messages.size(), c.local_listed);
        // Each example names its cell and the cell's port.
        for (std::size_t i = 0; i < g.sub_messages.size(); ++i)
            EXPECT_EQ(g.sub_messages[i].text, "u_pr|g" + std::to_string(i) + ".data_a");
        // Examples follow fan-out order: the cell already in the design is first, then the added
        // ones, shifted by one. With 7 local fan-outs the list is inv~comb, l0, l1, l2, l3.
        for (std::size_t i = 0; i < l.sub_messages.size(); ++i)
            EXPECT_EQ(l.sub_messages[i].text, i == 0 ? std::string("u_pr|inv~comb.data_a")
                                                     : "u_pr|l" + std::to_string(i - 1) + ".data_a");
    }
}

TEST(GandeTovWirelut, GlobalPortsGetNoneAndOutputsMayNotFeedGlobals)
{
    {
        // A global input: no wire-LUT and no mixing test.
        WL_HUB hub;
        // The flag is set on the box input in the parent, not on the child's port;
        // is_boundary_port_global has to find it from the other side of the boundary.
        hub.atom("u_pr")->cast_to_blackbox()->get_port_by_name("a")->set_global();
        // Together with the port's existing local cell this is the mixture that gives error 19120
        // on a non-global port.
        hub.sink(hub.netlist("pr"), hub.port("pr", "a")->get_port_output(), "g0", true);
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());
        EXPECT_EQ(hub.fixture.count_message(19120), 0);
        EXPECT_TRUE(GANDE_TOV_WIRELUT::is_boundary_port_global(hub.port("pr", "a")));
        // The answer is still true, because this check does not take the global signal into
        // account; a caller has to ask is_boundary_port_global separately.
        EXPECT_EQ(GANDE_TOV_WIRELUT::needs_wirelut(hub.port("pr", "a"), false), true);
    }
    {
        // An output whose box output reaches a global input (across the
        // next partition's boundary).
        WL_HUB hub;
        // The global mark sits on a cell inside the fusa partition, so the stage must follow the
        // PR output through the parent and into the next child to see it.
        hub.atom("u_fusa|inv~comb")->get_input_term_by_type(DB_DATA_A)->set_global();
        const int pr_before = hub.size("pr");
        EXPECT_FALSE(GANDE_TOV_WIRELUT::insert_wireluts());
        EXPECT_EQ(hub.size("pr"), pr_before);
        EXPECT_EQ(hub.fixture.count_message(18631), 1);
    }
}

namespace {

// Locations as "L<index>", index = x * 10000 + y * 100 + z.
class TEST_HELPER : public GANDE_TOV_WIRELUT::LOCATION_CONSTRAINT_HELPER {
public:
    void get_location_name(std::uint32_t index, std::string& name) const override
    {
        name = "L" + std::to_string(index);
    }
    bool parse_location_name(const std::string& name, int& element, std::uint32_t& index) const override
    {
        // A name without the leading L or without anything after it is reported as unparsable,
        // before stoul could throw on an empty rest.
        if (name.size() < 2 || name[0] != 'L') return false;
        // The element is fixed, not read from the name; it matches the 7 the tests pass to
        // set_location.
        element = 7;
        index = static_cast<std::uint32_t>(std::stoul(name.substr(1)));
        return true;
    }
    void get_placed_position(const KRB_ATOM_NODE* atom, int& x, int& y, int& z) const override
    {
        const std::uint32_t i = atom->get_location_index();
        x = static_cast<int>(i / 10000);
        // Dividing by 100 drops z, and the remainder then drops x: 20203 becomes 202, then 2. This
        // holds only while y and z stay below 100.
        y = static_cast<int>(i / 100 % 100);
        z = static_cast<int>(i % 100);
    }
    bool may_add_location_constraint(const KRB_ATOM_NODE*, const BOXAL_LOCATION_CONSTRAINT&, int source) const override
    {
        last_source = source;
        return accept;
    }
    void add_location_constraint(const KRB_ATOM_NODE* atom, const BOXAL_LOCATION_CONSTRAINT&, int) override
    {
        // Ids are appended without removing duplicates, so the size counts lock calls over the
        // helper's whole life, not distinct atoms.
        locked.push_back(atom->get_id());
    }
    void notify_atom_modified(const KRB_ATOM_NODE*) override { ++modified; }

    // Clearing this makes every later lock request fail, which is how the refusal path is reached.
    bool accept = true;
    // Mutable because the const permission query records the source it was asked with.
    mutable int last_source = 0;
    std::vector<int> locked;
    int modified = 0;
};

// Turns the symbols into plain strings, so a mapping can be compared, order included, with a list
// of expected names.
std::vector<std::string> symbols(const R9W_DIRECTIVES::SYMBOLS& list)
{
    std::vector<std::string> out;
    for (BLIX s : list) out.emplace_back(s.cname());
    return out;
}

} // namespace

// Plays two compiles in one test. The first inserts, places and annotates; its directives are then
// saved as text and loaded into a new interface, and the constraint step must restore the
// placement from them alone. The later steps vary the port maps and the lock answer on the same
// hub, so each one clears what the step before left behind.
TEST(GandeTovWirelut, LocationsCarryAcrossCompiles)
{
    WL_HUB hub;
    ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());
    TEST_HELPER helper;
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    // Base compile: only the exclusive ALE groups.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper));
    // No location has been stored for any port yet, so there is nothing to lock.
    EXPECT_TRUE(helper.locked.empty());
    KRB_ATOM_NODE* wl = const_cast<KRB_ATOM_NODE*>(fanout_atom(hub.port("pr", "a")->get_port_output()));
    ASSERT_NE(wl, nullptr);
    EXPECT_EQ(r9w->get_atom_metadata(wl->get_id(), BLIX::use(4u, "EXCLUSIVE_ALE_GROUP")), BLIX::use(1u, "1"));
    EXPECT_EQ(r9w->get_port_metadata_count(), 0u);

    // Placed at sub-location 3, then annotated across the boundary: one value
    // per non-global port (pr: a, y, u; fusa: a, y; reuse: a, y).
    std::vector<KRB_ATOM_NODE*> wireluts;
    // Top is searched as well because the functional-safety wire-LUTs live in the parent. Atoms
    // without an instance name are skipped before the flag is read.
    for (const char* name : {"pr", "fusa", "reuse", "Top"})
        for (KRB_ATOM_NODE* atom : hub.netlist(name)->nodes())
            if (atom->get_instance_name() != nullptr && atom->get_instance_name()->get_flags().test_flag(0x40000))
                wireluts.push_back(atom);
    std::uint32_t index = 20103;
    // The index rises before use, so the first atom gets 20203 and the next 20303: y differs for
    // each, while z stays at 3, a position a wire-LUT may hold.
    for (KRB_ATOM_NODE* atom : wireluts) atom->set_location(7, (index += 100));
    GANDE_TOV_WIRELUT::backannotate_wireluts_with(helper);
    EXPECT_EQ(r9w->get_port_metadata_count(), 7u);
    const KRB_ATOM_ITERM* box_a = hub.atom("u_pr")->cast_to_blackbox()->get_port_by_name("a");
    // The value is filed under the box terminal in the parent, not under the child's port, and
    // holds the location name of the wire-LUT behind that port.
    EXPECT_EQ(std::string(r9w->get_port_metadata(R9W_TERM_KEY::of(box_a), BLIX::use(4u, "WIRELUT_LOCATION")).cname()),
              "L" + std::to_string(wl->get_location_index()));

    // The values outlive the compile; the next one places, locks and maps.
    const std::string saved = r9w->to_text();
    // The fresh interface starts from the saved text only; the pointer is fetched again because
    // the old one belongs to the previous instance.
    R9W_INTERFACE::create_instance()->from_text(saved);
    r9w = R9W_INTERFACE::get_instance();
    const std::uint32_t stored = wl->get_location_index();
    // With the placement wiped, a location found afterwards can only have come from the stored
    // port values. The expected index is read beforehand for that reason.
    for (KRB_ATOM_NODE* atom : wireluts) atom->clear_location();
    ASSERT_TRUE(GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper));
    EXPECT_EQ(wl->get_location_index(), stored);
    // One lock for each of the seven annotated ports; the base compile added none to this list.
    EXPECT_EQ(helper.locked.size(), 7u);
    EXPECT_EQ(helper.last_source, 13);
    EXPECT_EQ(symbols(r9w->get_atom_mapping(wl->get_input_term_by_type(DB_DATA_A))), std::vector<std::string>{"leimf"});
    EXPECT_EQ(symbols(r9w->get_atom_mapping(wl->get_output_term(0))), std::vector<std::string>{"b1leout[0]"});
    // A second call checks what the first set.
    ASSERT_TRUE(GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper));

    // Both outputs with the switch.
    r9w->delete_atom_mapping(wl->get_id());
    cfg_set_on("force_korvel_wirelut_to_use_both_outputs");
    ASSERT_TRUE(GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper));
    EXPECT_EQ(symbols(r9w->get_atom_mapping(wl->get_output_term(0))),
              (std::vector<std::string>{"b1leout[0]", "b1leout[1]"}));

    // A disagreeing input map stops the compile.
    r9w->delete_atom_mapping(wl->get_id());
    // Planted ahead of the call, so the constraint step meets a map that differs from the "leimf"
    // it would set itself.
    r9w->set_atom_mapping(wl->get_input_term_by_type(DB_DATA_A), BLIX::use(1u, "leimf0_"), false);
    EXPECT_EQ(internal_error_of([&] { GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper); }),
              "Expected leimf input but found leimf0_ for WL " + wl->get_instance_name()->get_short_hpath());
    // Without this the planted map would raise the internal error again and the refused lock would
    // not be reached.
    r9w->delete_atom_mapping(wl->get_id());

    // A refused lock: error 19010 and false.
    helper.accept = false;
    EXPECT_FALSE(GANDE_TOV_WIRELUT::constrain_wireluts_with(45, helper));
    // At least one, which leaves open whether the first refusal ends the pass or each wire-LUT
    // reports its own.
    EXPECT_GE(hub.fixture.count_message(19010), 1);
}

TEST(GandeTovWirelut, OnlyPositionsZeroAndThreeHoldAWireLut)
{
    // These are the neighbours of the two allowed positions; a fresh hub for each keeps anything
    // left by an aborted call out of the next round.
    for (int z : {1, 2, 4, 5}) {
        WL_HUB hub;
        ASSERT_TRUE(GANDE_TOV_WIRELUT::insert_wireluts());
        TEST_HELPER helper;
        KRB_ATOM_NODE* wl = const_cast<KRB_ATOM_NODE*>(fanout_atom(hub.port("pr", "a")->get_port_output()));
        // Index 30401, for instance, decodes in the helper to x 3, y 4, z 1, so only the position
        // within the block is wrong.
        wl->set_location(7, static_cast<std::uint32_t>(30400 + z));
        const KRB_ATOM_ITERM* box_a = hub.atom("u_pr")->cast_to_blackbox()->get_port_by_name("a");
        // The function is called directly with the box terminal as key, without the stage around
        // it. rfind with start 0 tests only the beginning of the message, so the details after it
        // may vary.
        EXPECT_EQ(internal_error_of([&] {
                      GANDE_TOV_WIRELUT::apply_pr_wirelut_location_and_port_map(
                          J4H4_LOGICAL_PORT_FACTORY::create(box_a), wl, 45, helper);
                  }).rfind("lcell should be in position 0 or 3", 0),
                  0u)
            << z;
    }
}

} // namespace wirelut_test
