// The family bindings that edit the netlist before the fit: clock-gate
// fan-out rewiring, the chain rules, the RAM-enable gates and the pre-fit
// netlist check.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_chain_loc_propagate_op.h"
#include "fitter/holma/holma_clkgate_fanout_rewirer.h"
#include "fitter/holma/holma_prefit_netlist_check_op.h"
#include "fitter/holma/holma_ram_enable_conversion_util.h"

#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_blix/blix.h"
#include "kfm_msg/msg_test_support.h"
#include "legality_wendo/wendo_manager.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// The port type of a gate's output, given by number. load_of reaches the term through it and
// expects the created node to have one.
constexpr auto OPS_GATED = static_cast<DB_OUTPUT_PORT_TYPE>(4541);

// A hub design with its environment, to which the tests add atoms. The directives and the wendo
// state outlive a single test, so both are cleared before the environment is built and again after
// it is gone; otherwise gate groups and the spine-tap count could carry over into the next test.
struct OPS_HUB {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;

    explicit OPS_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        R9W_INTERFACE::get_or_create_instance()->clear();
        wendo_reset_for_test();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    ~OPS_HUB()
    {
        env.reset();
        R9W_INTERFACE::get_or_create_instance()->clear();
        wendo_reset_for_test();
    }
    // Creates an atom, enters it in the netlist and the design and names it, so that operations
    // started from env can find it. The tests use the returned pointer but don't delete it.
    KRB_ATOM_NODE* add(int type, const std::string& name)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, true);
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(name);
        env->get_design()->insert_atom(atom, false);
        return atom;
    }
    // A sector-level clock gate of GROUP placed on the block at (x, y).
    KRB_ATOM_NODE* gate(const std::string& name, const char* group, bool original, int x, int y)
    {
        KRB_ATOM_NODE* g = add(KRB_ATOM_SECTOR_CLK_GATE_ENUM, name);
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        r9w->set_atom_metadata(g->get_id(), BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE_GROUP"), BLIX::use(4u, group));
        // Only a group's original gate gets this second mark; the rewirer leaves a group alone
        // when none of its gates has it.
        if (original)
            r9w->set_atom_metadata(g->get_id(), BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE"), BLIX::use(4u, "ORIGINAL"));
        const MOLP_PLACE_INFO* place =
            YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_place_info();
        const std::vector<MOLP_GID> blocks = place->get_top_level_blocks_at_coordinate(x, y);
        EXPECT_FALSE(blocks.empty()) << x << "," << y;
        // ASSERT can't be used in a function that returns a value, so the EXPECT reports an empty
        // coordinate and the gate stays unplaced, instead of front() being read from an empty
        // vector.
        if (!blocks.empty()) g->set_location(1850, blocks.front());
        return g;
    }
    KRB_ATOM_NODE* load_of(KRB_ATOM_NODE* g, const std::string& name)
    {
        KRB_ATOM_NODE* ff = add(KRB_ATOM_KORVEL_FF_ENUM, name);
        g->get_output_term_by_type(OPS_GATED)->insert_fanout(ff->create_iterm_by_type(DB_CLK));
        return ff;
    }
    // Follows the clock input back to the node that drives it. The register needs a connected
    // clock, as no pointer on the way is checked.
    static KRB_ATOM_NODE* gate_of(const KRB_ATOM_NODE* ff)
    {
        return ff->get_input_term_by_type(DB_CLK)->get_source()->get_node();
    }
};

} // namespace

TEST(HolmaClkgateFanoutRewirer, MovesFanoutsToTheGateOfTheirSector)
{
    OPS_HUB hub;
    // Built before any gate exists: work() looks for the gates when it runs, so those added below
    // are still found.
    HOLMA_CLKGATE_FANOUT_REWIRER rewirer(hub.env.get());
    // No gates: nothing moves and the spine taps stay.
    EXPECT_FALSE(rewirer.work());
    EXPECT_EQ(wendo_spine_tap_rewire_count(), 0);

    // Sectors are 6 x 4 tiles: (1, 1) and (7, 1) lie in different ones.
    KRB_ATOM_NODE* left = hub.gate("g_left", "3", true, 1, 1);
    KRB_ATOM_NODE* right = hub.gate("g_right", "3", false, 7, 1);
    KRB_ATOM_NODE* far = hub.load_of(left, "far");
    KRB_ATOM_NODE* near = hub.load_of(left, "near");
    KRB_ATOM_NODE* unplaced = hub.load_of(right, "unplaced");
    KRB_ATOM_NODE* periphery = hub.add(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "obuf");
    left->get_output_term_by_type(OPS_GATED)->insert_fanout(periphery->create_iterm_by_type(DB_CLK));
    // The rewirer is told locations by atom id. With 6 x 4 sectors, (8, 2) falls in column 8 / 6 =
    // 1, row 0, like g_right at (7, 1); (2, 2) falls in column 0, row 0, like g_left at (1, 1).
    rewirer.set_atom_location(far->get_id(), 8, 2);
    rewirer.set_atom_location(near->get_id(), 2, 2);
    rewirer.set_atom_location(periphery->get_id(), 8, 2);

    EXPECT_TRUE(rewirer.work());
    EXPECT_EQ(OPS_HUB::gate_of(far), right);
    EXPECT_EQ(OPS_HUB::gate_of(near), left);
    // Without a recorded location a fan-out counts as placed at (0, 0).
    EXPECT_EQ(OPS_HUB::gate_of(unplaced), left);
    // The output buffer stays although (8, 2) is in g_right's sector: this periphery load isn't
    // moved.
    EXPECT_EQ(periphery->get_input_term_by_type(DB_CLK)->get_source()->get_node(), left);
    // Two loads moved, far and unplaced, but the count is 1: it doesn't count loads.
    EXPECT_EQ(wendo_spine_tap_rewire_count(), 1);
}

TEST(HolmaClkgateFanoutRewirer, GroupsWithoutAnOriginalOrABoxAreHandled)
{
    {
        OPS_HUB hub;
        HOLMA_CLKGATE_FANOUT_REWIRER rewirer(hub.env.get());
        KRB_ATOM_NODE* a = hub.gate("a", "1", false, 1, 1);
        KRB_ATOM_NODE* b = hub.gate("b", "1", false, 7, 1);
        KRB_ATOM_NODE* ff = hub.load_of(a, "ff");
        rewirer.set_atom_location(ff->get_id(), 8, 2);
        // (8, 2) is in b's sector, yet nothing moves: without an original gate the group is left
        // as it is, and a debug line says so.
        EXPECT_FALSE(rewirer.work());
        EXPECT_EQ(OPS_HUB::gate_of(ff), a);
        EXPECT_NE(b, nullptr);
        EXPECT_FALSE(hub.fixture.debug_lines_with("has no original gate").empty());
    }
    {
        OPS_HUB hub;
        HOLMA_CLKGATE_FANOUT_REWIRER rewirer(hub.env.get());
        KRB_ATOM_NODE* a = hub.gate("a", "1", true, 1, 1);
        hub.load_of(a, "ff");
        // A member that was never placed.
        R9W_INTERFACE::get_or_create_instance()->set_atom_metadata(
            hub.add(KRB_ATOM_SECTOR_CLK_GATE_ENUM, "boxless")->get_id(), BLIX::use(4u, "SECTOR_LEVEL_CLK_GATE_GROUP"),
            BLIX::use(4u, "1"));
        // An unplaced member stops the run with an internal error; it isn't skipped.
        EXPECT_EQ(internal_error_of([&] { rewirer.work(); }), "location_gid != DEV_ILLEGAL_GLOBAL_ID");
    }
}

TEST(HolmaChainRules, ChainStartAndNextAtom)
{
    OPS_HUB hub;
    HOLMA_CHAIN_LOC_PROPAGATE_OP op(hub.env.get());
    auto cell = [&](const std::string& name) { return hub.add(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, name); };
    // Returns the cell's output of this type, creating it on first use, so one cell can drive on
    // several types.
    auto chain_out = [](KRB_ATOM_NODE* a, int type) {
        KRB_ATOM_OTERM* o = a->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type));
        return o != nullptr ? o : a->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type));
    };
    KRB_ATOM_NODE* first = cell("c0");
    KRB_ATOM_NODE* second = cell("c1");
    KRB_ATOM_NODE* via_alt = cell("c2");
    KRB_ATOM_NODE* lone = cell("lone");
    chain_out(first, 0)->insert_fanout(second->create_iterm_by_type(DB_CARRY_IN));
    chain_out(first, 252)->insert_fanout(via_alt->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(273)));
    chain_out(second, 252)->insert_fanout(cell("c3")->create_iterm_by_type(DB_DATA_A));

    EXPECT_TRUE(op.is_chain_start(first));
    EXPECT_FALSE(op.is_chain_start(second)) << "driven on its chain input";
    EXPECT_FALSE(op.is_chain_start(lone)) << "drives no chain";
    EXPECT_EQ(op.get_next_chain_atom(first), second) << "type 0 before type 252";
    // second has no fan-out of type 0, so type 252 is followed; the load counts although it is on
    // DB_DATA_A and not on the carry input.
    EXPECT_EQ(op.get_next_chain_atom(second)->get_string_hpath(), "c3");
    EXPECT_EQ(op.get_next_chain_atom(lone), nullptr);
    EXPECT_EQ(internal_error_of([&] { op.get_next_chain_atom(nullptr); }), "atom != 0");

    // A chain input tied to a constant still starts a chain.
    KRB_ATOM_NODE* tied = cell("tied");
    tied->create_iterm_by_type(DB_CARRY_IN)->set_gnd();
    chain_out(tied, 0)->insert_fanout(cell("t1")->create_iterm_by_type(DB_CARRY_IN));
    EXPECT_TRUE(op.is_chain_start(tied));

    // A located member passes its location along the chain.
    hub.env->get_design()->add_atom_location_constraint(
        second->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(557, 3, 4, 1), 7), 7);
    EXPECT_TRUE(holma_propagate_chain_assignments(hub.env.get()));
    const BOXAL_LOCATION_CONSTRAINT& c = hub.env->get_design()->get_atom_location_constraint(first->get_id());
    ASSERT_TRUE(c.has_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
    // The constraint put on second ends in 1, and first comes one step before it in the chain, so
    // first gets 1 - 1 = 0: members ahead of the located one are given a location too.
    EXPECT_EQ(c.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).get_sub_location(), 0);
}

TEST(HolmaRamEnableConversion, GatesCarryTheirMasksAndNames)
{
    struct CASE {
        const char* suffix;
        // 64 bits for six inputs, bit i being the output for input pattern i. 0x7 repeats every
        // four bits: 1 for patterns 0 to 2 and 0 for 3, so only the two lowest inputs count. 0x1
        // gives 1 for pattern 0 alone, and 0x07 is 0x7 with the third input required to be 0.
        std::uint64_t mask;
        KRB_ATOM_NODE* (HOLMA_RAM_ENABLE_CONVERSION_UTIL::*create)(KRB_ATOM_NODE*);
    } cases[] = {
        {"RAM_ENABLE_OR", 0x7777777777777777ull, &HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_or_lcell},
        {"RAM_ENABLE_AND", 0x1111111111111111ull, &HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_and_lcell},
        {"RAM_ENABLE_DUAL", 0x0707070707070707ull, &HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_ram_enable_dual_lcell},
    };
    OPS_HUB hub(HUB_SETUP().on_part("MDS20"));
    ASSERT_NE(hub.fixture.cmp, nullptr);
    HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    // The cast down from the base type holds because create_utility has just put an object of the
    // derived class in the single slot.
    auto* util = static_cast<HOLMA_RAM_ENABLE_CONVERSION_UTIL*>(VOSK_RAM_ENABLE_CONVERSION_UTIL::get_utility());
    EXPECT_EQ(internal_error_of([] { HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility(); }), "s_utility == NULL");
    KRB_ATOM_NODE* ram = hub.add(KRB_ATOM_MIRADONTE_RAM_BLOCK_ENUM, "mem");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.suffix);
        KRB_ATOM_NODE* gate = (util->*c.create)(ram);
        ASSERT_NE(gate, nullptr);
        EXPECT_EQ(gate->get_lutmask(), KRB_LUTMASK(6, c.mask));
        EXPECT_NE(gate->get_string_hpath().find(c.suffix), std::string::npos) << gate->get_string_hpath();
        EXPECT_TRUE(gate->get_instance_name()->check_flag(16384));
        EXPECT_TRUE(gate->is_lcell_comb());
    }
    EXPECT_EQ(internal_error_of([&] { util->create_ram_enable_or_lcell(nullptr); }), "atom != NULL");
    // Empties the slot, which outlives the hub. Left filled, it would stop the next test's
    // create_utility with "s_utility == NULL".
    VOSK_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
}

TEST(HolmaRamEnableConversion, OtherFamiliesAreRefused)
{
    OPS_HUB hub;  // KORVEL: internal family 45
    HOLMA_RAM_ENABLE_CONVERSION_UTIL::create_utility();
    auto* util = static_cast<HOLMA_RAM_ENABLE_CONVERSION_UTIL*>(VOSK_RAM_ENABLE_CONVERSION_UTIL::get_utility());
    KRB_ATOM_NODE* ram = hub.add(KRB_ATOM_RAM_ENUM, "mem");
    // The family is checked when a gate is made; creating the utility itself works on this family.
    EXPECT_EQ(internal_error_of([&] { util->create_ram_enable_and_lcell(ram); }), "Unsupported family");
    VOSK_RAM_ENABLE_CONVERSION_UTIL::destroy_utility();
}

TEST(HolmaPrefitNetlistCheck, ConsistencyAndLutramChecks)
{
    EXPECT_EQ(internal_error_of([] { HOLMA_PREFIT_NETLIST_CHECK_OP op(nullptr); }), "m_env!=0");
    OPS_HUB hub;
    EXPECT_TRUE(HOLMA_PREFIT_NETLIST_CHECK_OP(hub.env.get()).work());
    EXPECT_EQ(hub.fixture.debug_lines_with("HOLMA_PREFIT_NETLIST_CHECK_OP: Netlist is OK.").size(), 1u);
    // A LUTRAM without an address passes without trait 150 and fails with it.
    hub.add(KRB_ATOM_LUTRAM_ENUM, "lr");
    EXPECT_TRUE(HOLMA_PREFIT_NETLIST_CHECK_OP(hub.env.get()).work());
    DEV_FAMILY_MANAGER::set_trait_for_test(hub.env->get_internal_family_code(),
                                           static_cast<DEV_FAMILY_TRAIT_ENUM>(150), true);
    EXPECT_FALSE(HOLMA_PREFIT_NETLIST_CHECK_OP(hub.env.get()).work());
    // The trait is set on the family and not on the hub, so it could change later tests. The
    // EXPECT above doesn't return on failure, so the reset is still reached.
    DEV_FAMILY_MANAGER::reset_for_test();
    // Three runs but one failure line: only the last, with the trait on, wrote it.
    EXPECT_EQ(hub.fixture.debug_lines_with("Netlist consistency check failed.").size(), 1u);
}
