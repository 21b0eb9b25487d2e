// The register clean-ups after early retiming (duplicate merge, inverter
// absorption, power-up fixing, bypassed registers), high fan-out
// duplication, the cascade and fan-out queries, and the exported dumps and
// input-equivalence tests.
#include "fitter/gande/gande_dff_dupe_remover.h"
#include "fitter/gande/gande_netlist_dumps.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_luz/luz_atom_mod.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_blix/blix.h"
#include "koj_lof/lof_interface.h"

#include <oneapi/tbb/global_control.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

// These tests build small netlists inside a hub design, run a clean-up or query on them, and check
// the result by atom name, driver, return value or debug line. CLEANUP_HUB holds the shared
// set-up: its builders send each atom through add() into the netlist and the design, and its
// queries find atoms again by leaf name, because a clean-up may delete atoms that a test still
// points to. A clean-up test builds its atoms first, then makes a utility with amu(), then runs
// the step. The hub also sets and resets process-wide lof state, so the tests keep one hub alive
// at a time.
constexpr int LAB_MODE = 392;

// A hub whose netlist the tests extend with small register fixtures.
struct CLEANUP_HUB {
    // Declared before env because env is built from fixture.cmp. Members are destroyed in reverse
    // order, so env also goes before the compiler object it uses.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Borrowed from env, which must outlive each use of this pointer.
    GANDE_DESIGN* design = nullptr;

    explicit CLEANUP_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        design = env->get_design();
        // Empties the list of whatever the hub's own set-up left on it, so that a clean-up walking
        // the new atoms meets just those a test adds afterwards.
        design->reset_new_atom_list();
        lof_init_for(fixture.cmp->get_family());
    }
    // The body runs before the members are destroyed, so the lof state is reset while the netlist
    // and the fixture still exist.
    ~CLEANUP_HUB() { lof_reset_current(); }

    ZAL_INSTANCE_NAME* name(const std::string& path)
    {
        return fixture.cmp->get_cap_inst()->create_instance_name_from_path(path, nullptr, true);
    }
    // Common path of reg() and lut(). The atom joins the netlist before it is named and given its
    // output, and reaches the design last, when both are in place. Atom and output share one name,
    // so error texts and driver checks can use either.
    KRB_ATOM_NODE* add(KRB_ATOM_NODE* atom, const std::string& atom_name, DB_OUTPUT_PORT_TYPE port)
    {
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(name(atom_name));
        atom->create_oterm_by_type(port)->set_instance_name(name(atom_name));
        design->insert_atom(atom, false);
        return atom;
    }
    // A LAB register (mode 392) on the new-atom list.
    KRB_ATOM_NODE* reg(const std::string& reg_name, KRB_ATOM_OTERM* data = nullptr, KRB_ATOM_OTERM* clock = nullptr)
    {
        KRB_ATOM_NODE* ff = add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false), reg_name, DB_REG_OUT);
        ff->set_mode(LAB_MODE);
        // A null source creates no input term at all, unlike tie(), which creates one without a
        // driver. A register made this way can get its data later through drive() or tie(), which
        // is how the loop test closes its loop.
        if (data != nullptr) drive(data, ff, DB_DATA_IN);
        if (clock != nullptr) drive(clock, ff, DB_CLK);
        return ff;
    }
    // A logic cell computing MASK over its first NUM inputs.
    KRB_ATOM_NODE* lut(const std::string& lut_name, int num_inputs = 2, std::uint64_t mask = 0x8)
    {
        KRB_ATOM_NODE* cell = add(new KRB_ATOM_KORVEL_LCELL_COMB(false), lut_name, DB_COMB_OUT);
        // Bit i of the mask is the output for input value i, with A as the lowest bit. The default
        // 0x8 over two inputs sets bit 3 alone, so the output is high when A and B are both 1: an
        // AND.
        cell->set_sum_lutmask(KRB_LUTMASK(num_inputs, mask), true);
        return cell;
    }
    KRB_ATOM_NODE* inverter(const std::string& inv_name, KRB_ATOM_OTERM* source)
    {
        // Over one input, mask 0x1 sets bit 0 alone: the output is 1 when A is 0, which makes the
        // cell an inverter.
        KRB_ATOM_NODE* cell = lut(inv_name, 1, 0x1);
        drive(source, cell, DB_DATA_A);
        return cell;
    }
    // Creates a new input term on each call without looking for an existing one, so connect a port
    // once. insert_fanout() makes SOURCE the term's driver, which driver_of() reads back later.
    static KRB_ATOM_ITERM* drive(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
    {
        KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(port);
        source->insert_fanout(iterm);
        return iterm;
    }
    // Gives the port a constant instead of a driving output. The returned term lets a test check
    // later whether a clean-up changed the constant in place.
    static KRB_ATOM_ITERM* tie(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, bool vcc)
    {
        KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(port);
        vcc ? iterm->set_vcc() : iterm->set_gnd();
        return iterm;
    }
    // q() fits atoms made by reg() and out() those made by lut(), since each asks for the output
    // type that the builder created.
    static KRB_ATOM_OTERM* q(const KRB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_REG_OUT); }
    static KRB_ATOM_OTERM* out(const KRB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_COMB_OUT); }
    // A load on the atom's output, so that merging has something to move.
    // An AND of two inputs with only the first driven: neither a wire nor an
    // inverter.
    KRB_ATOM_NODE* load(KRB_ATOM_OTERM* source, const std::string& load_name)
    {
        KRB_ATOM_NODE* cell = lut(load_name, 2, 0x8);
        drive(source, cell, DB_DATA_A);
        return cell;
    }
    // The last level of an atom's name.
    static std::string leaf(const KRB_ATOM_NODE* atom)
    {
        // For "top|sub|ff" this gives "ff". Without a '|' rfind returns npos, and npos + 1 wraps
        // to 0, so the whole path comes back.
        const std::string& path = atom->get_string_hpath();
        return path.substr(path.rfind('|') + 1);
    }
    // Searches the netlist by name rather than using an atom pointer, which may dangle once a
    // merge has deleted the atom. The match is on the leaf name alone, so a test must use names
    // that occur nowhere else in the hub.
    bool alive(const std::string& atom_name) const
    {
        for (KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (leaf(node) == atom_name) return true;
        return false;
    }
    // The name of the atom driving ATOM's PORT; "" when none.
    static std::string driver_of(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port = DB_DATA_A)
    {
        // The default port is the one load() and inverter() connect; for a register's data pass
        // DB_DATA_IN. A missing term and a term without a source, such as a tied one, both give
        // "".
        const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
        const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
        return source != nullptr ? leaf(source->get_node()) : "";
    }
    // The caller owns the utility. Tests declare it after the hub, so it is destroyed before the
    // netlist it works on.
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu()
    {
        std::unique_ptr<LUZ_ATOM_MOD_UTILITY> util(env->create_atom_mod_utility_for_algorithm(7, nullptr));
        util->set_report_changes(true);
        return util;
    }
    // Runs the merge through the design's own entry, as opposed to the tests that drive
    // GANDE_DFF_DUPE_REMOVER directly. The utility is gone before the caller checks the netlist.
    void clean_duplicates()
    {
        auto util = amu();
        design->clean_duplicated_new_ffs(util.get());
    }
};

// ---- duplicate-register merge ------------------------------------------------

TEST(GandeRegisterCleanup, ConstantFedRegistersShareAKeyButStayApart)
{
    // Neither data input has a driving output, so grouping by driver cannot tell the two registers
    // apart. The test follows them through each stage to show that the last one, the merge, still
    // keeps them separate.
    CLEANUP_HUB hub;
    KRB_ATOM_NODE* vcc_fed = hub.reg("vcc_fed");
    KRB_ATOM_NODE* gnd_fed = hub.reg("gnd_fed");
    CLEANUP_HUB::tie(vcc_fed, DB_DATA_IN, true);
    CLEANUP_HUB::tie(gnd_fed, DB_DATA_IN, false);
    hub.load(CLEANUP_HUB::q(vcc_fed), "vcc_load");
    hub.load(CLEANUP_HUB::q(gnd_fed), "gnd_load");

    // A copy: the remover edits the list it is given, and the design's own list has to stay whole
    // for the clean_duplicates() call further down.
    std::vector<KRB_ATOM_NODE*> list = hub.design->get_new_atom_list();
    auto util = hub.amu();
    GANDE_DFF_DUPE_REMOVER remover(util.get(), lof_current_interface(), hub.env->get_atom_netlist(), list, 0);
    // The stages are called one by one in the order they depend on each other: grouping needs a
    // clean list, fingerprints need groups, and classes need fingerprints. This lets the test look
    // at the state between them.
    remover.drop_removed_and_clear();
    remover.group_registers();
    // A constant-fed register has no driver to key on, so its key is a null output at depth 0, the
    // same for VCC and GND.
    const GANDE_DFF_DUPE_REMOVER::DRIVER_KEY key = remover.get_driver_key(vcc_fed);
    EXPECT_EQ(key.oterm, nullptr);
    EXPECT_EQ(key.depth, 0);
    EXPECT_TRUE(key == remover.get_driver_key(gnd_fed));
    ASSERT_EQ(remover.get_num_groups(), 1u);
    remover.compute_fingerprints();
    remover.compute_classes();
    ASSERT_EQ(remover.get_classes()[0].size(), 1u) << "one class: the fingerprints agree";
    EXPECT_EQ(remover.merge_classes(), 0) << "the data inputs keep them apart";

    // The same pair again through the design's entry, which must reach the same decision as the
    // hand-driven stages.
    hub.clean_duplicates();
    EXPECT_TRUE(hub.alive("vcc_fed"));
    EXPECT_TRUE(hub.alive("gnd_fed"));
}

// Each row except the first changes one property of b while a stays the same, so a wrong result
// points at the property that was misjudged.
TEST(GandeRegisterCleanup, MergeDecisions)
{
    struct CASE {
        const char* name;
        bool b_powers_up;
        bool b_attribute;
        // Whether b is off the new-atom list when the merge runs.
        bool b_old;
        bool b_other_clock;
        bool merged;
    };
    const CASE cases[] = {
        {"alike in source, controls, power-up and attribute", false, false, false, false, true},
        {"different power-up", true, false, false, false, false},
        {"different power-up attribute", false, true, false, false, false},
        {"different clock", false, false, false, true, false},
        {"new beside old", false, false, true, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* clk = hub.lut("clk_a");
        KRB_ATOM_NODE* other_clk = hub.lut("clk_b");
        KRB_ATOM_NODE* b = hub.reg("b", CLEANUP_HUB::out(src), CLEANUP_HUB::out(c.b_other_clock ? other_clk : clk));
        b->set_powers_up(c.b_powers_up);
        // Set on b alone, so the two registers differ in this attribute even though their power-up
        // level is the same.
        if (c.b_attribute) lof_current_interface()->set_bool_data(b, LOF_BOOL_POWER_UP_DONT_CARE, true);
        KRB_ATOM_NODE* b_load = hub.load(CLEANUP_HUB::q(b), "b_load");
        // Must come after b and before a: b then stays in the netlist but is off the list, while a
        // is still listed as new.
        if (c.b_old) hub.design->reset_new_atom_list();
        KRB_ATOM_NODE* a = hub.reg("a", CLEANUP_HUB::out(src), CLEANUP_HUB::out(clk));
        KRB_ATOM_NODE* a_load = hub.load(CLEANUP_HUB::q(a), "a_load");
        hub.clean_duplicates();
        // Survival and wiring are checked together. A merge must remove one register and leave
        // both loads on the survivor; without a merge both registers stay and each load keeps its
        // own driver.
        EXPECT_EQ(hub.alive("a") && hub.alive("b"), !c.merged);
        EXPECT_EQ(CLEANUP_HUB::driver_of(a_load) == CLEANUP_HUB::driver_of(b_load), c.merged);
        if (c.b_old) {
            EXPECT_TRUE(hub.alive("b")) << "an old register never goes into a new one";
        }
        lof_current_interface()->clear_data(b);
    }
}

// Pipelines src -> r1a -> r2a and src -> r1b -> r2b: without a depth limit
// the second stage merges only in the iteration after the first; with one
// both stages merge in the first iteration (shallow groups first).
TEST(GandeRegisterCleanup, IterationsEndWhenNothingMergesAndTheDepthLimitHelpsTheFirst)
{
    // 0 means no depth limit; 2 covers both register stages.
    for (int limit : {0, 2}) {
        SCOPED_TRACE(limit);
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* r1a = hub.reg("r1a", CLEANUP_HUB::out(src));
        KRB_ATOM_NODE* r1b = hub.reg("r1b", CLEANUP_HUB::out(src));
        KRB_ATOM_NODE* r2a = hub.reg("r2a", CLEANUP_HUB::q(r1a));
        KRB_ATOM_NODE* r2b = hub.reg("r2b", CLEANUP_HUB::q(r1b));
        hub.load(CLEANUP_HUB::q(r2a), "load_a");
        hub.load(CLEANUP_HUB::q(r2b), "load_b");
        std::vector<KRB_ATOM_NODE*> list = hub.design->get_new_atom_list();
        auto util = hub.amu();
        GANDE_DFF_DUPE_REMOVER remover(util.get(), lof_current_interface(), hub.env->get_atom_netlist(), list, limit);
        // Both limits give the same two merges, one per stage. They differ in the number of
        // iterations needed.
        EXPECT_EQ(remover.run(), 2);
        // Without a limit, iteration 1 merges r1a with r1b, which gives r2a and r2b a common
        // source; iteration 2 merges those; iteration 3 finds nothing and ends the run. With limit
        // 2, iteration 1 merges both stages and iteration 2 finds nothing.
        EXPECT_EQ(remover.get_num_iterations(), limit == 0 ? 3 : 2);
        // The remover shortens the list it was given, while the design's list keeps its length, so
        // the two sizes differ by the two merges.
        EXPECT_EQ(list.size(), hub.design->get_new_atom_list().size() - 2) << "merged registers leave the list";
    }
}

TEST(GandeRegisterCleanup, OldAlgorithmFinishesBesideARegisterLoop)
{
    CLEANUP_HUB hub;
    // Selects the older merge algorithm behind clean_duplicates().
    cfg_set_off("gande_new_dff_dupe_removal");
    // start <- q1 <- q2 <- q1: the depth walk from start meets a loop that
    // does not pass it.
    KRB_ATOM_NODE* q1 = hub.reg("q1");
    KRB_ATOM_NODE* q2 = hub.reg("q2", CLEANUP_HUB::q(q1));
    // Closes the loop. q1 had to be created without data because q2 did not exist yet.
    CLEANUP_HUB::drive(CLEANUP_HUB::q(q2), q1, DB_DATA_IN);
    // q2 is fed by q1 as well but has no clock. Giving start and twin a clock sets them apart from
    // q2, so exactly one merge is possible.
    KRB_ATOM_NODE* clk = hub.lut("clk");
    KRB_ATOM_NODE* start = hub.reg("start", CLEANUP_HUB::q(q1), CLEANUP_HUB::out(clk));
    KRB_ATOM_NODE* twin = hub.reg("twin", CLEANUP_HUB::q(q1), CLEANUP_HUB::out(clk));
    hub.load(CLEANUP_HUB::q(start), "start_load");
    hub.load(CLEANUP_HUB::q(twin), "twin_load");
    hub.clean_duplicates();
    // Exactly one of the pair survives; the test leaves open which one.
    EXPECT_NE(hub.alive("start"), hub.alive("twin"));
    EXPECT_EQ(hub.fixture.debug_lines_with("Performed 1 additional merges").size(), 1u);
    // The merged register must have left the new-atom list too, so each atom still listed has to
    // be found in the netlist.
    for (KRB_ATOM_NODE* atom : hub.design->get_new_atom_list()) EXPECT_TRUE(hub.alive(CLEANUP_HUB::leaf(atom)));
}

// Groups of duplicates told apart by clock, merged at one thread and at all:
// the same registers survive and every load ends on the same driver.
TEST(GandeRegisterCleanup, MergesDoNotDependOnTheThreadCount)
{
    // Returns the driver name of each load in creation order, so two runs can be compared position
    // by position. A thread count of 0 sets no limit.
    auto run = [](int threads) {
        std::unique_ptr<tbb::global_control> limit;
        // The limit holds as long as this object lives. The pointer outside the if keeps it alive
        // to the end of the run, and being declared before the hub it also outlives the hub.
        if (threads > 0) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
        CLEANUP_HUB hub;
        std::vector<KRB_ATOM_NODE*> loads;
        for (int g = 0; g < 40; ++g) {
            KRB_ATOM_NODE* src = hub.lut("src" + std::to_string(g));
            KRB_ATOM_NODE* clk_a = hub.lut("clka" + std::to_string(g));
            KRB_ATOM_NODE* clk_b = hub.lut("clkb" + std::to_string(g));
            for (int r = 0; r < 6; ++r) {
                const std::string name = "g" + std::to_string(g) + "r" + std::to_string(r);
                // Registers 0 and 3 use clk_b, the other four clk_a. Of those four, number 5
                // powers up high, so the sets that can merge are {0, 3}, {1, 2, 4} and {5}.
                KRB_ATOM_NODE* ff = hub.reg(name, CLEANUP_HUB::out(src), CLEANUP_HUB::out(r % 3 == 0 ? clk_b : clk_a));
                ff->set_powers_up(r == 5);
                loads.push_back(hub.load(CLEANUP_HUB::q(ff), name + "_load"));
            }
        }
        hub.clean_duplicates();
        std::vector<std::string> drivers;
        for (const KRB_ATOM_NODE* load : loads) drivers.push_back(CLEANUP_HUB::driver_of(load));
        return drivers;
    };
    const std::vector<std::string> one = run(1);
    // Three survivors in each of the 40 groups make 120 distinct drivers. This shows that the
    // merges took place, so the comparison below does not pass on an untouched netlist.
    EXPECT_EQ(std::set<std::string>(one.begin(), one.end()).size(), 40u * 3u);
    EXPECT_EQ(run(0), one);
}

// ---- inverter absorption -------------------------------------------------------

TEST(GandeRegisterCleanup, InverterAbsorption)
{
    // An inverter on 21 LUT inputs whose driver has another load stays; on
    // 20 it goes, and its loads take the inversion.
    for (int loads : {21, 20}) {
        SCOPED_TRACE(loads);
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* driver = hub.lut("driver");
        hub.load(CLEANUP_HUB::out(driver), "other_load");
        KRB_ATOM_NODE* inv = hub.inverter("inv", CLEANUP_HUB::out(driver));
        std::vector<KRB_ATOM_NODE*> cells;
        for (int i = 0; i < loads; ++i) cells.push_back(hub.load(CLEANUP_HUB::out(inv), "l" + std::to_string(i)));
        auto util = hub.amu();
        hub.design->absorb_new_inverters(util.get());
        // 20 is the last load count at which the inverter goes, so 20 and 21 test both sides of
        // the boundary.
        EXPECT_EQ(hub.alive("inv"), loads > 20);
        if (loads <= 20) {
            EXPECT_EQ(CLEANUP_HUB::driver_of(cells[0]), "driver");
            // The AND mask 0x8 is high for A=1, B=1 (bit 3). With A inverted it must be high for
            // A=0, B=1, which is bit 2, hence 0x4.
            EXPECT_EQ(cells[0]->get_lutmask(), KRB_LUTMASK(2, 0x4)) << "the load inverts its input A";
        }
    }

    // Two inverters of one source become one driving both loads.
    CLEANUP_HUB hub;
    KRB_ATOM_NODE* src = hub.lut("src");
    KRB_ATOM_NODE* one = hub.inverter("inv1", CLEANUP_HUB::out(src));
    KRB_ATOM_NODE* two = hub.inverter("inv2", CLEANUP_HUB::out(src));
    // Registers have no lutmask that could take the inversion, so one inverter has to remain to
    // feed them.
    KRB_ATOM_NODE* reg1 = hub.reg("reg1", CLEANUP_HUB::out(one));
    KRB_ATOM_NODE* reg2 = hub.reg("reg2", CLEANUP_HUB::out(two));
    auto util = hub.amu();
    hub.design->absorb_new_inverters(util.get());
    // Exactly one inverter survives. Which one is left open, so the next check compares the two
    // drivers with each other and not with a fixed name.
    EXPECT_NE(hub.alive("inv1"), hub.alive("inv2"));
    EXPECT_EQ(CLEANUP_HUB::driver_of(reg1, DB_DATA_IN), CLEANUP_HUB::driver_of(reg2, DB_DATA_IN));
}

// ---- power-up and bypassed registers ------------------------------------------

TEST(GandeRegisterCleanup, PowerUpHighRegistersTurnLow)
{
    {
        SCOPED_TRACE("VCC data input");
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* ff = hub.reg("ff");
        // The register holds a constant 1 from power-up on. To power up low it has to store the
        // opposite value and have its output inverted, so the user still sees 1.
        ff->set_powers_up(true);
        KRB_ATOM_ITERM* data = CLEANUP_HUB::tie(ff, DB_DATA_IN, true);
        KRB_ATOM_NODE* user = hub.load(CLEANUP_HUB::q(ff), "user");
        auto util = hub.amu();
        hub.design->fix_power_up_of_lab_ffs(util.get());
        // The same input term is switched from VCC to GND in place, so the pointer taken before
        // the fix is still good to check.
        EXPECT_TRUE(data->is_gnd());
        EXPECT_FALSE(ff->powers_up());
        // The user must now read the register through a new inverter, so the checks step back from
        // the user to the inverter and from there to ff.
        const KRB_ATOM_NODE* inv = user->get_input_term_by_type(DB_DATA_A)->get_source()->get_node();
        EXPECT_NE(HEP_LCELL_UTIL::get_inverter_lut_iterm(inv), nullptr);
        EXPECT_EQ(CLEANUP_HUB::driver_of(inv), "ff");
        // The inverter is the one load left on the register; a second would mean that the user
        // still sees the uninverted value.
        EXPECT_EQ(CLEANUP_HUB::q(ff)->get_number_of_fanout(), 1);
    }
    {
        SCOPED_TRACE("attribute 239 set");
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* ff = hub.reg("ff", CLEANUP_HUB::out(src));
        ff->set_powers_up(true);
        // With the power-up level declared as don't-care, it can change without compensation. The
        // checks below therefore expect no inverter on either side: src still drives the data
        // input and ff still drives the user.
        lof_current_interface()->set_bool_data(ff, LOF_BOOL_POWER_UP_DONT_CARE, true);
        KRB_ATOM_NODE* user = hub.load(CLEANUP_HUB::q(ff), "user");
        auto util = hub.amu();
        hub.design->fix_power_up_of_lab_ffs(util.get());
        EXPECT_FALSE(ff->powers_up());
        EXPECT_EQ(CLEANUP_HUB::driver_of(ff, DB_DATA_IN), "src");
        EXPECT_EQ(CLEANUP_HUB::driver_of(user), "ff");
        // The data was set through the shared lof interface, so it is cleared while the atom still
        // exists.
        lof_current_interface()->clear_data(ff);
    }
    {
        SCOPED_TRACE("another port connected");
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* ff = hub.reg("ff", CLEANUP_HUB::out(src));
        ff->set_powers_up(true);
        // Storing the inverted value would also change what a synchronous clear means, so a
        // register with this port connected must be refused rather than converted.
        CLEANUP_HUB::drive(CLEANUP_HUB::out(src), ff, DB_SCLR);
        auto util = hub.amu();
        // Calls the single-register step directly to capture its internal error. The text must
        // name the register, the port and the driving output, the first and last by full path.
        EXPECT_EQ(internal_error_of([&] { hub.design->change_power_up_of_lab_ff(ff, util.get(), nullptr); }),
                  "Register " + ff->get_string_hpath() + " with power-up high has port " +
                      "sclr connected to oterm " +
                      CLEANUP_HUB::out(src)->get_string_hpath() + ". Expected it to not be connected");
    }
}

TEST(GandeRegisterCleanup, BypassedRegistersAreSweptOrResurrected)
{
    {
        SCOPED_TRACE("both switches off: unplaced swept, placed kept");
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* loose = hub.reg("loose", CLEANUP_HUB::out(src));
        KRB_ATOM_NODE* placed = hub.reg("placed", CLEANUP_HUB::out(src));
        // The location is the one difference between the two registers, so it alone decides which
        // of them is swept.
        placed->set_location(placed->get_default_dev_element(), 0);
        KRB_ATOM_NODE* loose_user = hub.load(CLEANUP_HUB::q(loose), "loose_user");
        hub.load(CLEANUP_HUB::q(placed), "placed_user");
        // A bypassed register passes its input straight through, so it can be removed by
        // connecting its load to src without changing the logic.
        HEP_UTPL_UTIL::bypass_ff(loose);
        HEP_UTPL_UTIL::bypass_ff(placed);
        hub.design->update_atom_info_for_early_retime(false);
        EXPECT_FALSE(hub.alive("loose"));
        EXPECT_EQ(CLEANUP_HUB::driver_of(loose_user), "src");
        EXPECT_TRUE(hub.alive("placed"));
    }
    for (bool same_clock : {true, false}) {
        SCOPED_TRACE(same_clock ? "resurrected" : "a different input-7 source blocks resurrection");
        HUB_SETUP setup;
        // Switches go into the setup because the hub applies them while it is being built.
        setup.switch_on("gande_ppr_resurrect_bypass_ff");
        CLEANUP_HUB hub(setup);
        KRB_ATOM_NODE* src = hub.lut("src");
        KRB_ATOM_NODE* clk = hub.lut("clk");
        KRB_ATOM_NODE* other = hub.lut("other_clk");
        KRB_ATOM_NODE* bypassed = hub.reg("bypassed", CLEANUP_HUB::out(src), CLEANUP_HUB::out(clk));
        bypassed->set_location(bypassed->get_default_dev_element(), 0);
        // The marked register sits directly behind a bypassed one. When both have the same clock
        // source, the bypassed register can take over its work and the marked one is no longer
        // needed.
        KRB_ATOM_NODE* utpl =
            hub.reg("utpl", CLEANUP_HUB::q(bypassed), CLEANUP_HUB::out(same_clock ? clk : other));
        utpl->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        KRB_ATOM_NODE* user = hub.load(CLEANUP_HUB::q(utpl), "user");
        HEP_UTPL_UTIL::bypass_ff(bypassed);
        hub.design->update_atom_info_for_early_retime(false);
        // The three checks change together. On resurrection utpl goes, the bypass is lifted and
        // the user moves to the register named "bypassed"; with different clocks all of it stays
        // as built.
        EXPECT_EQ(hub.alive("utpl"), !same_clock);
        EXPECT_EQ(HEP_UTPL_UTIL::is_ff_bypassed(bypassed), !same_clock);
        EXPECT_EQ(CLEANUP_HUB::driver_of(user), same_clock ? "bypassed" : "utpl");
    }
}

// ---- high fan-out duplication -------------------------------------------------

TEST(GandeRegisterCleanup, HighFanoutPipelineRegistersGetCopies)
{
    struct CASE {
        const char* name;
        int loads;
        bool locked;
        int copies;
    };
    // The threshold lies between 500 and 501 loads, and the last row shows that a locked register
    // is left alone even above it.
    const CASE cases[] = {
        {"500 loads", 500, false, 0},
        {"501 loads", 501, false, 1},
        {"501 loads, no touch", 501, true, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* ff = hub.reg("utpl");
        ff->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        for (int i = 0; i < c.loads; ++i) {
            KRB_ATOM_NODE* user = hub.load(CLEANUP_HUB::q(ff), "u" + std::to_string(i));
            // One load lies far from the rest. In bins of size 10, (35, 12) falls into bin (3,1)
            // and (1, 1) into bin (0,0), so 501 loads need a single copy, for the distant bin.
            user->set_location_x(i == 0 ? 35.0f : 1.0f);
            user->set_location_y(i == 0 ? 12.0f : 1.0f);
        }
        if (c.locked)
            R9W_INTERFACE::get_or_create_instance()->set_atom_metadata(ff->get_id(), BLIX::use(4u, "RETIMER_NO_TOUCH"),
                                                                       BLIX::use(4u, "LOCKED"));
        hub.design->update_atom_info_for_high_fanout_depop();
        // The summary line is expected even when nothing was copied, as "Duplicated 0 FF".
        EXPECT_EQ(hub.fixture.debug_lines_with("Duplicated " + std::to_string(c.copies) + " FF").size(), 1u);
        // The metadata lives in a process-wide instance under the atom's id, not in the hub, so it
        // would otherwise still be there for a later hub whose atom has the same id.
        R9W_INTERFACE::get_or_create_instance()->delete_atom_metadata(ff->get_id());
    }

    // Bins (0,0), (0,0), (3,1) of size 10 and an unplaced load: one copy.
    CLEANUP_HUB hub;
    KRB_ATOM_NODE* ff = hub.reg("utpl");
    // Dividing by 10 and dropping the fraction puts (1, 2) and (9, 9) in bin (0,0) and (35, 12) in
    // bin (3,1). The negative pair stands for a load without a placement.
    const float places[][2] = {{1, 2}, {9, 9}, {35, 12}, {-1, -1}};
    std::vector<KRB_ATOM_NODE*> users;
    for (const auto& p : places) {
        // The size is read before the push, so the loads are named u0 to u3 in the order of the
        // table.
        users.push_back(hub.load(CLEANUP_HUB::q(ff), "u" + std::to_string(users.size())));
        users.back()->set_location_x(p[0]);
        users.back()->set_location_y(p[1]);
    }
    auto util = hub.amu();
    // Called directly for one register, so the threshold of more than 500 loads does not apply and
    // four loads are enough.
    EXPECT_EQ(hub.design->duplicate_high_fanout_utpl_atom(ff, util.get()), 1);
    EXPECT_EQ(CLEANUP_HUB::driver_of(users[0]), "utpl");
    EXPECT_EQ(CLEANUP_HUB::driver_of(users[1]), "utpl");
    // Just the load in the second bin moves to the copy. The loads of the first bin and the
    // unplaced one stay on the original.
    EXPECT_NE(CLEANUP_HUB::driver_of(users[2]), "utpl");
    EXPECT_EQ(CLEANUP_HUB::driver_of(users[3]), "utpl");
}

// ---- constraint and fan-out queries ---------------------------------------------

TEST(GandeRegisterCleanup, CascadeSubLocations)
{
    struct CASE {
        int first, second;
        bool cascadable;
    };
    // -1 means that the atom gets no constraint. A pair passes when the second sub-location is the
    // first plus one, as in 3 and 4, or when neither atom is constrained. A gap (3, 5), a step
    // back (4, 0) and a constraint on the first atom alone all fail.
    const CASE cases[] = {{3, 4, true}, {3, 5, false}, {4, 0, false}, {9, -1, false}, {-1, -1, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
        CLEANUP_HUB hub;
        KRB_ATOM_NODE* a = hub.add(new KRB_ATOM_QZV_LCELL(1), "cell_a", DB_COMB_OUT);
        KRB_ATOM_NODE* b = hub.add(new KRB_ATOM_QZV_LCELL(1), "cell_b", DB_COMB_OUT);
        // Both constraints use this element and the same position, so the sub-location is the only
        // thing that can decide the result.
        const int element = a->get_default_dev_element();
        if (c.first >= 0)
            hub.design->add_atom_location_constraint(
                a->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(element, 2, 3, c.first), 7), 7);
        if (c.second >= 0)
            hub.design->add_atom_location_constraint(
                b->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(element, 2, 3, c.second), 7), 7);
        EXPECT_EQ(hub.design->are_atom_location_constraints_register_cascadable(a->get_id(), b->get_id()),
                  c.cascadable);
    }
}

// The atom that stays takes the constraint of the one merged into it.
TEST(GandeRegisterCleanup, MergedAtomsConstraintMovesToTheKeptAtom)
{
    CLEANUP_HUB hub;
    KRB_ATOM_NODE* kept = hub.add(new KRB_ATOM_QZV_LCELL(1), "kept", DB_COMB_OUT);
    KRB_ATOM_NODE* merged = hub.add(new KRB_ATOM_QZV_LCELL(1), "merged", DB_COMB_OUT);
    const BOXAL_LOCKED_CONSTRAINT place(merged->get_default_dev_element(), 2, 3, 1);
    // The kept atom gets no constraint of its own, so whatever the checks find on it must have
    // come from the merge.
    hub.design->add_atom_location_constraint(merged->get_id(), BOXAL_LOCATION_CONSTRAINT(place, 7), 7);
    // The order of arguments matters: the atom that disappears comes first, the one that stays
    // second.
    hub.design->update_info_for_merging_atom(merged->get_id(), kept->get_id(), 7);
    const BOXAL_LOCATION_CONSTRAINT& now = hub.design->get_atom_location_constraint(kept->get_id());
    EXPECT_TRUE(now.has_locked_constraint(7));
    EXPECT_EQ(now.get_locked_constraint(7).get_sub_location(), 1);
    EXPECT_EQ(hub.fixture.count_message(171006), 0);
}

TEST(GandeRegisterCleanup, MaximumFanoutRequirement)
{
    struct CASE {
        const char* name;
        bool considered;
        const char* max_fanout;
        bool ignore;
        // 0 stands for no requirement, whether none was assigned, it is being ignored, or the
        // switch is off.
        int expected;
    };
    const CASE cases[] = {
        {"assigned", true, "7", false, 7},
        {"ignored", true, "7", true, 0},
        {"none assigned", true, nullptr, false, 0},
        {"not considered", false, "7", false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        if (c.considered) setup.switch_on("gande_consider_max_fanout_requirements");
        CLEANUP_HUB hub(setup);
        ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
        // Both assignments target the register that is queried below: 494 carries the limit and
        // 518 tells the query to ignore it.
        auto assign = [ns](int variable, const char* value) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
            info.target_text = "cnt[0]";
            ns->create_assignment(info);
        };
        if (c.max_fanout != nullptr) assign(494, c.max_fanout);
        if (c.ignore) assign(518, "ON");
        // Runs after both assignments have been made, so that it covers them.
        ns->post_process_wildcard(true);
        // This register comes from the hub's own netlist and not from reg(), because the
        // assignments refer to it by name.
        const KRB_ATOM_NODE* reg = atom_named(*hub.env, "cnt[0]");
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(hub.design->get_max_fanout_requirement(CLEANUP_HUB::q(reg), true), c.expected);
    }
}

// ---- input equivalence, dumps and cookie --------------------------------------------

TEST(GandeRegisterCleanup, InputEquivalence)
{
    CLEANUP_HUB hub;
    KRB_ATOM_NODE* src = hub.lut("src");
    KRB_ATOM_NODE* a = hub.reg("a");
    KRB_ATOM_NODE* b = hub.reg("b");
    // These terms exist but have no source, which is a different case from the null terms in the
    // table; both count as unconnected.
    KRB_ATOM_ITERM* a_open = a->create_iterm_by_type(DB_ENA);
    KRB_ATOM_ITERM* b_open = b->create_iterm_by_type(DB_ENA);
    KRB_ATOM_ITERM* a_data = CLEANUP_HUB::drive(CLEANUP_HUB::out(src), a, DB_DATA_IN);
    KRB_ATOM_ITERM* b_data = CLEANUP_HUB::drive(CLEANUP_HUB::out(src), b, DB_DATA_IN);
    // The clear is active-low while the data input is active-high, so the same source means
    // opposite things on the two ports.
    KRB_ATOM_ITERM* b_clear = CLEANUP_HUB::drive(CLEANUP_HUB::out(src), b, DB_ACLR);
    KRB_ATOM_ITERM* a_vcc = CLEANUP_HUB::tie(a, DB_SCLR, true);
    KRB_ATOM_ITERM* b_vcc = CLEANUP_HUB::tie(b, DB_SCLR, true);
    KRB_ATOM_ITERM* b_gnd = CLEANUP_HUB::tie(b, DB_SYNCH_DATA, false);
    struct CASE {
        const char* name;
        KRB_ATOM_ITERM* x;
        KRB_ATOM_ITERM* y;
        bool identical;
    };
    const CASE cases[] = {
        {"two unconnected", a_open, b_open, true},
        {"two null", nullptr, nullptr, true},
        {"connected and unconnected", a_data, b_open, false},
        {"same source", a_data, b_data, true},
        {"active-high not inverted, active-low not inverted", a_data, b_clear, false},
        {"VCC and VCC", a_vcc, b_vcc, true},
        {"VCC and GND", a_vcc, b_gnd, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iterms_are_identical(a, b, c.x, c.y), c.identical);
    }
    // Inverting the active-high side gives it the same sense as the plain active-low side, so the
    // pair that differed in the table is now identical.
    a_data->set_invert();
    EXPECT_TRUE(iterms_are_identical(a, b, a_data, b_clear)) << "inverted active-high, plain active-low";
    a_data->clear_invert();

    // Registers feeding a user: one register on both inputs is not "two
    // registers"; two registers with the nine inputs alike are.
    KRB_ATOM_NODE* clk = hub.lut("clk");
    KRB_ATOM_NODE* r1 = hub.reg("r1", CLEANUP_HUB::out(src), CLEANUP_HUB::out(clk));
    KRB_ATOM_NODE* r2 = hub.reg("r2", CLEANUP_HUB::out(src), CLEANUP_HUB::out(clk));
    // Clocked by src instead of clk, and otherwise built like r1, so the clock alone makes it not
    // equivalent.
    KRB_ATOM_NODE* r3 = hub.reg("r3", CLEANUP_HUB::out(src), CLEANUP_HUB::out(src));
    // Four inputs give each term below its own port. Mask 0x8000 sets bit 15 alone, a four-input
    // AND.
    KRB_ATOM_NODE* user = hub.lut("user", 4, 0x8000);
    KRB_ATOM_ITERM* from_r1 = CLEANUP_HUB::drive(CLEANUP_HUB::q(r1), user, DB_DATA_A);
    KRB_ATOM_ITERM* from_r1_too = CLEANUP_HUB::drive(CLEANUP_HUB::q(r1), user, DB_DATA_B);
    KRB_ATOM_ITERM* from_r2 = CLEANUP_HUB::drive(CLEANUP_HUB::q(r2), user, DB_DATA_C);
    KRB_ATOM_ITERM* from_r3 = CLEANUP_HUB::drive(CLEANUP_HUB::q(r3), user, DB_DATA_D);
    // Both terms lead back to r1 itself, so they are equivalent but not from different registers.
    EXPECT_FALSE(iterms_are_from_different_but_equivalent_registers(user, user, from_r1, from_r1_too));
    EXPECT_TRUE(iterms_are_from_different_but_equivalent_registers(user, user, from_r1, from_r2));
    EXPECT_FALSE(iterms_are_from_different_but_equivalent_registers(user, user, from_r1, from_r3));
}

TEST(GandeRegisterCleanup, DumpsAndCookie)
{
    CLEANUP_HUB hub;
    // The process id keeps test processes that run at the same time out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrim_dumps_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    KRB_CHIP_DB_ENTRY* chip = hub.env->get_chip_db_entry();
    // The text dump accepts either the compiler object or the chip entry, so both forms are
    // called.
    gande_dump_atom_netlist_to_txt_file(hub.fixture.cmp, (dir / "facade.txt").string());
    gande_dump_atom_netlist_to_txt_file(chip, (dir / "chip.txt").string());
    gande_dump_atom_netlist_to_koj_file(hub.fixture.cmp, (dir / "netlist.koj").string());
    for (const char* file : {"facade.txt", "chip.txt", "netlist.koj"}) {
        SCOPED_TRACE(file);
        EXPECT_GT(std::filesystem::file_size(dir / file), 0u);
    }
    EXPECT_EQ(hub.fixture.debug_lines_with("Dumping KOJ netlist").size(), 1u);
    // One line for each of the two text dumps. The KOJ line does not contain this text, because
    // "KOJ" stands between the two words, so the counts stay separate.
    EXPECT_EQ(hub.fixture.debug_lines_with("Dumping netlist").size(), 2u);
    std::filesystem::remove_all(dir);

    // The cookie stays while the netlist does, through either entry, and
    // changes with an edit.
    const std::uint64_t cookie = gande_get_atom_netlist_cookie(chip);
    EXPECT_EQ(gande_get_atom_netlist_cookie(hub.fixture.cmp), cookie);
    // Asking the chip entry a second time shows that reading the cookie does not change it.
    EXPECT_EQ(gande_get_atom_netlist_cookie(chip), cookie);
    KRB_ATOM_NODE* src = hub.lut("cookie_src");
    // Adding a single cell, still unconnected, must be enough to change the cookie.
    const std::uint64_t added = gande_get_atom_netlist_cookie(chip);
    EXPECT_NE(added, cookie);
    EXPECT_EQ(gande_get_atom_netlist_cookie(hub.fixture.cmp), added);
    hub.reg("cookie_ff", CLEANUP_HUB::out(src));
    EXPECT_NE(gande_get_atom_netlist_cookie(chip), added);
    // The function has overloads for two pointer types, so a bare nullptr would be ambiguous; the
    // cast selects the one for the chip entry.
    EXPECT_EQ(internal_error_of([] { gande_get_atom_netlist_cookie(static_cast<KRB_CHIP_DB_ENTRY*>(nullptr)); }),
              "chip_entry != NULL");
}

// The design's cookie is the netlist library's once
// "krb_netlist_cookie_ignore_name_ids" is on, which a process reads once:
// the comparison runs in a fresh process.
TEST(GandeRegisterCleanup, CookieEqualsTheDesignsCookie)
{
    // In this style googletest starts the test binary again for the death test instead of
    // continuing in a forked copy, so the child runs this test from its start and reads the switch
    // for the first time with it on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HUB_SETUP setup;
    setup.switch_on("krb_netlist_cookie_ignore_name_ids");
    CLEANUP_HUB hub(setup);
    // The comparison happens in the child, and its exit code carries the result back: 0 when the
    // two cookies are equal, 1 when they differ.
    EXPECT_EXIT(
        {
            const bool same = hub.design->get_cookie() == gande_get_atom_netlist_cookie(hub.fixture.cmp);
            // Straight out: the fixture's objects are still alive. The
            // child's copy of the device folder goes first.
            std::error_code ignored;
            std::filesystem::remove_all(hub.fixture.dir(), ignored);
            std::_Exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
