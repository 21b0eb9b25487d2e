// Register retiming around the fit: depopulation and its gates, forced
// depopulation, early retiming's clean-up, the periphery-transfer pass, the
// merge of depopulated registers and repopulation.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_dedicated_repopulation_manager.h"
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/holma/holma_retimer.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/holma/holma_nub_env.h"
#include "kfm_blix/blix.h"
#include "kfm_thr/thr_drl.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "bey_clk/clk_block_db.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_manager.h"
#include "vlg_molp/molp_route_info.h"
#include "koj_lof/lof_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "vrl_roz/roz_netlist.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// reg() gives this mode to the registers it builds. ForcedDepopulationOfLutramInputs overrides it
// with 7 to show that a LUTRAM data register in another mode is not marked.
constexpr int REGISTER_MODE = 392;
// Goes with 135 in the setups that stand for a pipelining part. A HUB_SETUP without with_traits
// stands for a part that has no pipelining registers.
constexpr int UTPL_TRAIT = 202;

// Metadata keys and values both go through here, so the tests can compare what R9W_INTERFACE
// returns with ==.
BLIX symbol(const char* text)
{
    return BLIX::use(4u, text);
}

// A hub on a device with pipelining registers (unless the setup says
// otherwise) whose netlist the tests extend with small register fixtures.
struct RETIMER_HUB {
    // Declared before env because env is built from fixture.cmp. Members are destroyed in reverse
    // order, so the fixture also outlives env.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Borrowed from the netlist inside env: the output of clk~ibuf, or null if the design has no
    // such atom. It must not be used once env is gone.
    KRB_ATOM_OTERM* clock = nullptr;

    // The default setup is a pipelining part, so a test that wants a part without these registers
    // has to pass a setup explicitly. The fixture is already up when the body runs. The body then
    // clears process-wide state left by an earlier hub before it builds the environment.
    explicit RETIMER_HUB(const HUB_SETUP& setup = HUB_SETUP().with_traits({135, UTPL_TRAIT})) : fixture(setup)
    {
        holma_retimer_reset_for_test();
        R9W_INTERFACE::get_or_create_instance()->clear();
        // Timing and die data of earlier fits in this process stay out.
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        // The delay and clock tables read the dies' graphs: they go first.
        DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()->clear_loaded_corners(false);
        CLK::reset_block_dbs();
        MOLP_DIE_INFO::reset_for_test();
        // Built after the resets above, so the environment does not pick up singletons filled by
        // an earlier test.
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // Paired with lof_reset_current in the destructor.
        lof_init_for(fixture.cmp->get_family());
        // The lookup needs the netlist, so it has to follow the creation of env.
        clock = out(atom_named(*env, "clk~ibuf"));
    }
    // Drops env first, while fixture.cmp is still alive, and then repeats the clean-up of
    // process-wide state. Tests that build several hubs in a loop depend on this: a case expecting
    // vrl_nub not to be loaded may follow one that loaded it.
    ~RETIMER_HUB()
    {
        env.reset();
        muv_reset();
        ROZ_MANAGER::reset();
        LUZ_ATOM_MOD_MANAGER::reset_for_test();
        holma_release_nub_module();
        holma_retimer_reset_for_test();
        R9W_INTERFACE::get_or_create_instance()->clear();
        lof_reset_current();
    }

    ZAL_INSTANCE_NAME* name(const std::string& path)
    {
        return fixture.cmp->get_cap_inst()->create_instance_name_from_path(path, nullptr, true);
    }
    // Puts the atom into the netlist, names it, gives it one output terminal with the same name
    // and then enters it in the design. Callers do not delete the atom: lut() passes in a raw new
    // and keeps just the pointer.
    KRB_ATOM_NODE* add(KRB_ATOM_NODE* atom, const std::string& atom_name, DB_OUTPUT_PORT_TYPE port)
    {
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(name(atom_name));
        atom->create_oterm_by_type(port)->set_instance_name(name(atom_name));
        env->get_design()->insert_atom(atom, false);
        return atom;
    }
    // An unplaced ordinary register on the global clock.
    KRB_ATOM_NODE* reg(const std::string& reg_name, KRB_ATOM_OTERM* data = nullptr, KRB_ATOM_OTERM* clk = nullptr)
    {
        KRB_ATOM_NODE* ff = add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false), reg_name, DB_REG_OUT);
        ff->set_mode(REGISTER_MODE);
        // Without a data source no data terminal is created at all. The caller can then add its
        // own, tied to a constant or closing a ring.
        if (data != nullptr) drive(data, ff, DB_DATA_IN);
        KRB_ATOM_ITERM* c = drive(clk != nullptr ? clk : clock, ff, DB_CLK);
        // The default clock is flagged global. A register given its own clk is not, which is what
        // the cases checking for message 19306 rely on.
        if (clk == nullptr) c->set_global();
        return ff;
    }
    KRB_ATOM_NODE* lut(const std::string& lut_name, KRB_ATOM_OTERM* input = nullptr)
    {
        KRB_ATOM_NODE* cell = add(new KRB_ATOM_KORVEL_LCELL_COMB(false), lut_name, DB_COMB_OUT);
        // A pass-through: with one input, mask 0x2 has bit 1 set and bit 0 clear, so input 0 gives
        // 0 and input 1 gives 1. The forced pass is expected to insert a cell with this same mask.
        cell->set_sum_lutmask(KRB_LUTMASK(1, 0x2), true);
        if (input != nullptr) drive(input, cell, DB_DATA_A);
        return cell;
    }
    // Creates the input terminal on the atom and then hangs it on the source's fanout. The
    // terminal is returned so that reg() can flag it as global.
    static KRB_ATOM_ITERM* drive(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
    {
        KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(port);
        source->insert_fanout(iterm);
        return iterm;
    }
    // The registered output. Use this and not out() to load a register built by reg().
    static KRB_ATOM_OTERM* q(const KRB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_REG_OUT); }
    // Prefers the combinational output and otherwise takes the first output terminal, as an atom
    // may have another kind of output. A null atom gives null, so a failed atom_named lookup
    // passes through. An atom without a combinational output must have at least one other output
    // terminal.
    static KRB_ATOM_OTERM* out(const KRB_ATOM_NODE* atom)
    {
        return atom != nullptr ? atom->get_output_term_by_type(DB_COMB_OUT) != nullptr
                                     ? atom->get_output_term_by_type(DB_COMB_OUT)
                                     : *atom->oterms().begin()
                               : nullptr;
    }
    // Makes a chip-section assignment by variable number on the named target and runs the wildcard
    // processing again after it, so a test can add assignments one at a time.
    void assign(const std::string& target, int variable, const char* value)
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        info.target_text = target;
        fixture.cmp->get_cap_inst()->create_assignment(info);
        fixture.cmp->get_cap_inst()->post_process_wildcard(true);
    }
    // The mark means more than "has no site": tests expect it on a register taken out by
    // depopulation and also after that register has gone back onto a pipelining site.
    static bool marked(const KRB_ATOM_NODE* atom) { return HEP_ATOM_UTIL::is_utpl_marked_reg(atom); }
    // Matches substrings of the hierarchical path, so "chain" counts chain1, chain2 and chain3
    // together. Names in one test must be chosen so that a fragment does not hit an unrelated
    // atom.
    int atoms_named_with(const std::string& fragment) const
    {
        int n = 0;
        for (const KRB_ATOM_NODE* a : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (a->get_string_hpath().find(fragment) != std::string::npos) ++n;
        return n;
    }
};

} // namespace

// Takes the gates of automatic depopulation one by one. A closed gate is not a failure: the call
// is expected to return true in every case, and what differs is the messages, the mark and whether
// the module gets loaded.
TEST(HolmaRetimer, DepopulationGates)
{
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        // The ids expected from the depopulation call itself, in order. Those issued while the hub
        // was being set up are cut off through the before index.
        std::vector<int> messages;
        bool depopulated;
    } cases[] = {
        {"no pipelining registers", HUB_SETUP(), {}, false},
        {"depopulation off", HUB_SETUP().with_traits({135, UTPL_TRAIT}), {}, false},
        {"retimer off: 753 not reported", HUB_SETUP().with_traits({135, UTPL_TRAIT}).set(1123, "OFF").set(753, "3"),
         {18881}, false},
        {"hold optimisation off", HUB_SETUP().with_traits({135, UTPL_TRAIT}).set(753, "3"), {18276}, false},
        {"depopulates", HUB_SETUP().with_traits({135, UTPL_TRAIT}), {}, true},
    };
    for (CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RETIMER_HUB hub(c.setup);
        // This gate is a configuration switch and not part of HUB_SETUP, so it is selected by the
        // case name and turned off once the hub exists.
        if (std::string(c.name) == "depopulation off") cfg_set_off("utpl_depopulation");
        // The cell d between the clock buffer and r matters: a register fed straight from the
        // buffer is not fed from a LAB and would stay unmarked even with all the gates open.
        KRB_ATOM_NODE* r = hub.reg("r", hub.out(hub.lut("d", hub.clock)));
        const std::size_t before = hub.fixture.capture.messages.size();
        EXPECT_TRUE(HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(hub.fixture.cmp, hub.env.get()));
        // Shows the order of the gates as well. 753 = 3 alone gives 18276, but together with 1123
        // = OFF just 18881 is expected, so the retimer check comes first and ends the call.
        EXPECT_EQ(hub.fixture.message_ids(before), c.messages);
        EXPECT_EQ(RETIMER_HUB::marked(r), c.depopulated);
        // The module is loaded when there is something to depopulate. A closed gate must not load
        // it.
        EXPECT_EQ(thr_drl_is_loaded("vrl_nub"), c.depopulated);
        // The counter's registers have a clear: not candidates.
        EXPECT_FALSE(RETIMER_HUB::marked(atom_named(*hub.env, "cnt[0]")));
    }
}

// A register that feeds LUTRAM data and has a constant on its own data input gets a cell producing
// that constant, so that its data comes from a cell. The cell and the lock are expected in any
// mode, while the mark and the module load depend on REGISTER_MODE.
TEST(HolmaRetimer, ForcedDepopulationOfLutramInputs)
{
    struct CASE {
        const char* name;
        bool vcc;
        int mode;
        bool listed;
        // The truth table expected of the inserted cell. Six inputs give 2^6 = 64 entries, so
        // constant 0 is all bits clear and constant 1 is all 64 bits set.
        std::uint64_t mask;
    } cases[] = {
        {"GND input", false, REGISTER_MODE, true, 0},
        {"VCC input", true, REGISTER_MODE, true, ~std::uint64_t{0}},
        {"other mode", false, 7, false, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RETIMER_HUB hub;
        KRB_ATOM_NODE* r = hub.reg("lr");
        r->set_mode(c.mode);
        // reg() was called without a source and made no data terminal, so it is created here and
        // tied to a constant instead of being driven by an atom.
        KRB_ATOM_ITERM* d = r->create_iterm_by_type(DB_DATA_IN);
        c.vcc ? d->set_vcc() : d->set_gnd();
        KRB_ATOM_NODE* ram = hub.add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_LUTRAM_ENUM, false), "ram", DB_PORT_A_DATA_OUT);
        // Driving the RAM's data port is what brings the register into the forced pass; it carries
        // no assignment.
        RETIMER_HUB::drive(RETIMER_HUB::q(r), ram, DB_PORT_A_DATA_IN);
        EXPECT_TRUE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        // The terminal was tied to a constant before the call, so a source here shows that the
        // pass has rewired it to an atom.
        const KRB_ATOM_OTERM* source = r->get_input_term_by_type(DB_DATA_IN)->get_source();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->get_node()->get_string_hpath(), "lr~FITTER_INSERTED");
        EXPECT_EQ(source->get_node()->get_lutmask(), KRB_LUTMASK(6, c.mask));
        // The lock is checked in the mode 7 case too, where the register is not marked.
        EXPECT_EQ(R9W_INTERFACE::get_or_create_instance()->get_atom_metadata(r->get_id(), symbol("RETIMER_NO_TOUCH")),
                  symbol("LOCKED"));
        EXPECT_EQ(RETIMER_HUB::marked(r), c.listed);
        EXPECT_EQ(thr_drl_is_loaded("vrl_nub"), c.listed);
    }
}

// A LUTRAM data register fed from an input buffer gets a pass-through cell
// (the data then comes from a LAB, whose output element the register goes
// back on); on a part without pipelining registers nothing is taken out,
// as nothing could be put back; automatic depopulation leaves a register
// fed from outside a LAB alone and says why.
TEST(HolmaRetimer, ForcedDepopulationByPartAndFeed)
{
    // The same netlist on both kinds of part. The call returns true on each, so the difference has
    // to be read from the mark, the module and the data source.
    for (const bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining ? "pipelining part" : "part without pipelining registers");
        RETIMER_HUB hub(pipelining ? HUB_SETUP().with_traits({135, UTPL_TRAIT}) : HUB_SETUP());
        // The clock buffer's output doubles as a data source here because it is an input buffer
        // already in the design, and so lies outside any LAB.
        KRB_ATOM_NODE* r = hub.reg("pin_reg", hub.clock);
        KRB_ATOM_NODE* ram = hub.add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_LUTRAM_ENUM, false), "ram", DB_PORT_A_DATA_OUT);
        RETIMER_HUB::drive(RETIMER_HUB::q(r), ram, DB_PORT_A_DATA_IN);
        EXPECT_TRUE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        EXPECT_EQ(RETIMER_HUB::marked(r), pipelining);
        EXPECT_EQ(thr_drl_is_loaded("vrl_nub"), pipelining);
        const KRB_ATOM_NODE* source = r->get_input_term_by_type(DB_DATA_IN)->get_source()->get_node();
        if (!pipelining) {
            // Without pipelining registers the data terminal must still hang directly on the
            // buffer, with no cell put in between.
            EXPECT_EQ(source, atom_named(*hub.env, "clk~ibuf"));
            continue;
        }
        ASSERT_TRUE(source->is_lcell_comb());
        EXPECT_EQ(source->get_string_hpath(), "pin_reg~FITTER_INSERTED");
        EXPECT_EQ(source->get_lutmask(), KRB_LUTMASK(1, 0x2));
        // The new cell takes over the register's old source on its A input, and with the
        // pass-through mask the register still sees the same data.
        EXPECT_EQ(source->get_input_term_by_type(DB_DATA_A)->get_source(), hub.clock);
        // Once fed from a LAB, a second pass (the place stage's conversion
        // runs it again) adds nothing.
        const int cells = hub.atoms_named_with("~FITTER_INSERTED");
        EXPECT_TRUE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        EXPECT_EQ(hub.atoms_named_with("~FITTER_INSERTED"), cells);
    }
    {
        SCOPED_TRACE("automatic depopulation");
        RETIMER_HUB hub;
        KRB_ATOM_NODE* from_pin = hub.reg("from_pin", hub.clock);
        // Differs from from_pin just by the cell in front of it, so the different outcome comes
        // down to the feed.
        KRB_ATOM_NODE* from_lab = hub.reg("from_lab", hub.out(hub.lut("d", hub.clock)));
        EXPECT_TRUE(HOLMA_RETIMER::depopulate_netlist_for_retiming_flow(hub.fixture.cmp, hub.env.get()));
        EXPECT_FALSE(RETIMER_HUB::marked(from_pin));
        EXPECT_TRUE(RETIMER_HUB::marked(from_lab));
        holma_retimer_reset_for_test();
        cfg_set_on("dump_retiming_capability_register_statistics");
        EXPECT_TRUE(HOLMA_RETIMER::generate_ultra_reg_restriction_report(hub.env.get()));
        const KUB_TABLE_OBJECT* table =
            kub_get_table_by_name(hub.fixture.cmp->get_report()->get_current_folder(), KUB_ULTRA_REGISTER_RESTRICTIONS_TABLE);
        ASSERT_NE(table, nullptr);
        std::ostringstream text;
        table->render(text);
        // The table lists what keeps a register from being retimed. from_pin must appear with its
        // reason, while from_lab was depopulated and must not appear. The rendered table is
        // printed on failure.
        EXPECT_NE(text.str().find("from_pin | Register is not fed from a LAB"), std::string::npos) << text.str();
        EXPECT_EQ(text.str().find("from_lab"), std::string::npos) << text.str();
    }
}

// Registers can also be listed for forced depopulation by assignment. 1119 = 399 comes with a
// check that the clock is global, and 1121 = 2 does not.
TEST(HolmaRetimer, ForcedDepopulationByAssignment)
{
    {
        SCOPED_TRACE("two registers not on a global clock");
        RETIMER_HUB hub;
        // Passing the clock through a cell gives a clock that is not global, and reg() does not
        // flag a clock it is handed.
        KRB_ATOM_OTERM* local_clock = hub.out(hub.lut("lclk", hub.clock));
        KRB_ATOM_NODE* a = hub.reg("ua", nullptr, local_clock);
        KRB_ATOM_NODE* b = hub.reg("ub", nullptr, local_clock);
        hub.assign("ua", 1119, "399");
        hub.assign("ub", 1119, "399");
        // The call fails, yet message 19306 is expected twice. So the check goes on after the
        // first bad register and reports both, and neither of them is marked.
        EXPECT_FALSE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        EXPECT_EQ(hub.fixture.count_message(19306), 2);
        EXPECT_FALSE(RETIMER_HUB::marked(a) || RETIMER_HUB::marked(b));
        EXPECT_FALSE(thr_drl_is_loaded("vrl_nub"));
    }
    {
        SCOPED_TRACE("1121 = 2 is listed without a clock check");
        RETIMER_HUB hub;
        KRB_ATOM_NODE* a = hub.reg("ua", nullptr, hub.out(hub.lut("lclk", hub.clock)));
        hub.assign("ua", 1121, "2");
        EXPECT_TRUE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        EXPECT_EQ(hub.fixture.count_message(19306), 0);
        EXPECT_TRUE(RETIMER_HUB::marked(a));
        // The summary counts registers by the reason they were listed. ua feeds no LUTRAM, so it
        // is counted under user and the LUTRAM count stays 0.
        EXPECT_EQ(hub.fixture.debug_lines_with("Force Depop flow depoped 0 LUTRAM data in ff, and 1 user").size(), 1u);
    }
    {
        SCOPED_TRACE("nothing listed");
        RETIMER_HUB hub;
        // The switch alone lists nothing: plain has no assignment and feeds no LUTRAM. An empty
        // list is a success and must not load the module.
        cfg_set_on("nub_depopulate_force_user_depop");
        hub.reg("plain");
        EXPECT_TRUE(HOLMA_RETIMER::force_depop_ffs_for_utpl(hub.env.get()));
        EXPECT_FALSE(thr_drl_is_loaded("vrl_nub"));
    }
}

TEST(HolmaRetimer, EarlyRetimingOffAndEnableClearRemoval)
{
    {
        SCOPED_TRACE("off");
        RETIMER_HUB hub;
        // Turning early retiming off is not an error. The flow logs that it skips the step, and as
        // the clean-up switches are not set here, the counter's enable stays connected.
        cfg_set_off("utpl_early_retiming");
        EXPECT_TRUE(HOLMA_RETIMER::run_prefit_early_retiming_flow(hub.env.get()));
        EXPECT_EQ(hub.fixture.debug_lines_with("Skip early retimer (it's off)").size(), 1u);
        EXPECT_NE(atom_named(*hub.env, "cnt[0]")->get_input_term_by_type(DB_ENA)->get_source(), nullptr);
    }
    {
        SCOPED_TRACE("the clean-up alone, with gobble");
        RETIMER_HUB hub;
        // Early retiming stays off so that the changes below come from the clean-up alone, which
        // has switches of its own.
        cfg_set_off("utpl_early_retiming");
        cfg_set_on("fit_hack_ce_aclr");
        cfg_set_on("fit_hack_ce_aclr_gobble");
        // A chain of three cells feeding only an enable input.
        KRB_ATOM_NODE* c1 = hub.lut("chain1", hub.clock);
        KRB_ATOM_NODE* c2 = hub.lut("chain2", hub.out(c1));
        KRB_ATOM_NODE* c3 = hub.lut("chain3", hub.out(c2));
        KRB_ATOM_NODE* r = hub.reg("gated");
        // The enable is the sole load of chain3, so disconnecting it leaves the whole chain
        // without a use.
        RETIMER_HUB::drive(hub.out(c3), r, DB_ENA);
        EXPECT_TRUE(HOLMA_RETIMER::run_prefit_early_retiming_flow(hub.env.get()));
        // The counter's four registers and this one.
        EXPECT_EQ(hub.fixture.debug_lines_with("Info: Removed 5 CE iterms and 4 ACLR iterms").size(), 1u);
        // One line per removed cell. Taking out chain3 leaves chain2 without a load, and then
        // chain1, so the removal has to work back up the chain to reach 3.
        EXPECT_EQ(hub.fixture.debug_lines_with("luts left dangling by ce/alcr removal").size(), 3u);
        EXPECT_EQ(hub.atoms_named_with("chain"), 0);
        // The terminal object must survive with no source. Code that looks up the enable by type
        // still finds it and has to check its source.
        EXPECT_EQ(r->get_input_term_by_type(DB_ENA)->get_source(), nullptr);
        EXPECT_NE(r->get_input_term_by_type(DB_ENA), nullptr); // kept, unconnected
    }
}

TEST(HolmaRetimer, DedicatedPassSelection)
{
    // A placed periphery atom P (assignment 785 = 2) drives the core
    // register R; what else hangs on them decides.
    struct CASE {
        const char* name;
        // Names the one change made to the accepted netlist, so that each refusal is caused by
        // that change.
        const char* extra; // "", "second_load", "enable", "c2p_two", "boundary", "both"
        bool accepted;
        // A fragment of the debug line that explains the decision, expected exactly once. It keeps
        // a case from passing because the register was refused for some other reason.
        const char* trace;
    } cases[] = {
        {"accepted", "", true, "Depopulation on P2C from Periphery atom"},
        {"second load on the periphery output", "second_load", false, "due to the periphery has more than 1 fanout"},
        {"secondary signal", "enable", false, "due to secondary signal"},
        {"one-to-many c2p", "c2p_two", false, "found one to many c2p connection"},
        {"boundary port", "boundary", false, "due to boundary port"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RETIMER_HUB hub;
        cfg_set_on("holma_dedicated_repopulation_verbose_debug");
        const std::string extra = c.extra;
        KRB_ATOM_NODE* p = hub.lut("periph", hub.clock);
        p->set_location(1, 5);
        // For c2p_two the register takes the clock buffer as its data, so that periph does not
        // drive it and the transfer out of the core is what gets examined.
        KRB_ATOM_NODE* r = hub.reg(extra == "c2p_two" ? "core_c2p" : "core", extra == "c2p_two" ? hub.clock : hub.out(p));
        if (extra == "c2p_two") {
            for (const char* n : {"x1", "x2"}) {
                KRB_ATOM_NODE* x = hub.lut(n, RETIMER_HUB::q(r));
                x->set_location(1, 9);
                // Assignment 786 sits on the placed atoms the register drives, whereas 785 sits on
                // the placed atom that drives the register. Two such loads on one register make
                // the one-to-many case.
                hub.assign(n, 786, "2");
            }
        } else {
            KRB_ATOM_NODE* load = extra == "boundary"
                                      ? hub.add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false), "bp", DB_PORT_OUT)
                                      : hub.lut("load");
            RETIMER_HUB::drive(RETIMER_HUB::q(r), load, extra == "boundary" ? DB_DATA_IN : DB_DATA_A);
        }
        // The extra load hangs on the periphery atom's output and not on the register's, so periph
        // then has two fanouts.
        if (extra == "second_load") hub.lut("other", hub.out(p));
        if (extra == "enable") RETIMER_HUB::drive(hub.clock, r, DB_ENA);
        hub.assign("periph", 785, "2");
        HOLMA_DEDICATED_REPOPULATION_MANAGER manager(hub.env.get());
        // Refusing a register is a normal outcome and the pass still returns true. The candidate
        // list and the checks below tell the cases apart.
        EXPECT_TRUE(manager.depopulate());
        EXPECT_EQ(manager.get_candidates().size(), c.accepted ? 1u : 0u);
        EXPECT_EQ(hub.fixture.debug_lines_with(c.trace).size(), 1u);
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        // An accepted register carries the P2C tag, the lock, bit 42 and the pipelining mark
        // together. A refused one must carry none of them, so no part of this state may be set
        // before the last check has passed.
        EXPECT_EQ(r9w->get_atom_metadata(r->get_id(), symbol("P2C_UTPL")) == symbol("P2C"), c.accepted);
        EXPECT_EQ(r9w->get_atom_metadata(r->get_id(), symbol("RETIMER_NO_TOUCH")) == symbol("LOCKED"), c.accepted);
        EXPECT_EQ(r->test_bit(42), c.accepted);
        EXPECT_EQ(RETIMER_HUB::marked(r), c.accepted);
    }
}

TEST(HolmaRetimer, DedicatedPassErrorsAndOtherDevices)
{
    {
        SCOPED_TRACE("785 and 786 on one register");
        RETIMER_HUB hub;
        hub.reg("both");
        hub.assign("both", 785, "2");
        hub.assign("both", 786, "2");
        HOLMA_DEDICATED_REPOPULATION_MANAGER manager(hub.env.get());
        // The expected text is the failed condition itself, so rewording that condition in the
        // manager breaks this test.
        EXPECT_EQ(internal_error_of([&] { manager.depopulate(); }),
                  "(p2c_wob_set_on_core && c2p_wob_set_on_core) == false");
    }
    {
        SCOPED_TRACE("no pipelining registers");
        // Braces are needed here: with HUB_SETUP() in parentheses the line would declare a
        // function and no hub would be built. The argument is needed as well, because the default
        // setup is a pipelining part.
        RETIMER_HUB hub(HUB_SETUP{});
        EXPECT_TRUE(HOLMA_RETIMER::dedicated_depop_repop_for_utpl(hub.env.get()));
        EXPECT_EQ(hub.fixture.debug_lines_with("DEDICATED_REPOPULATION").size(), 1u);
        EXPECT_FALSE(thr_drl_is_loaded("vrl_nub"));
    }
}

namespace {

// Depopulated registers: marked and without a site.
KRB_ATOM_NODE* depopulated(RETIMER_HUB& hub, const std::string& name, KRB_ATOM_OTERM* data,
                           KRB_ATOM_OTERM* clk = nullptr)
{
    KRB_ATOM_NODE* r = hub.reg(name, data, clk);
    // Sets the mark directly, so the merge and repopulation tests can start from a depopulated
    // netlist without running depopulation first. reg() gives no location, which is the other half
    // of that state.
    r->set_bit(47);
    return r;
}

// Reads the two counts out of the merge pass's summary line. It returns -1 if that line does not
// occur exactly once or a number cannot be read, so a missing summary is not taken for 0. Any what
// other than "checks" returns the merges.
int merge_count(const RETIMER_HUB& hub, const char* what)
{
    const auto lines = hub.fixture.debug_lines_with("Info: UTPL FF merge performed");
    if (lines.size() != 1) return -1;
    const std::string& line = lines.front();
    int checks = -1, merges = -1;
    // Parsing starts at "performed", since sscanf needs its pattern to match from the first
    // character and the line begins with other text.
    std::sscanf(line.substr(line.find("performed")).c_str(), "performed %d checks and %d merges", &checks, &merges);
    return std::string(what) == "checks" ? checks : merges;
}

} // namespace

TEST(HolmaRetimer, MergeOfDepopulatedRegisters)
{
    {
        SCOPED_TRACE("two mergeable");
        RETIMER_HUB hub;
        KRB_ATOM_OTERM* d = hub.out(hub.lut("drv", hub.clock));
        depopulated(hub, "m1", d);
        // m1 and m2 share both the data source and the global clock. The load l1 is put on m2,
        // which is the one expected to survive.
        KRB_ATOM_NODE* second = depopulated(hub, "m2", d);
        hub.lut("l1", RETIMER_HUB::q(second));
        HOLMA_RETIMER::retimer_merge_utpls(hub.env.get());
        EXPECT_EQ(merge_count(hub, "checks"), 1);
        EXPECT_EQ(merge_count(hub, "merges"), 1);
        EXPECT_EQ(hub.atoms_named_with("m1"), 0);
        EXPECT_EQ(hub.atoms_named_with("m2"), 1);
    }
    {
        SCOPED_TRACE("three unmergeable");
        RETIMER_HUB hub;
        KRB_ATOM_OTERM* d = hub.out(hub.lut("drv", hub.clock));
        // Same data source but a clock cell for each register, so no two can be merged. All pairs
        // are still compared: 3 * 2 / 2 = 3 checks.
        for (const char* n : {"u1", "u2", "u3"}) depopulated(hub, n, d, hub.out(hub.lut(std::string(n) + "clk", hub.clock)));
        HOLMA_RETIMER::retimer_merge_utpls(hub.env.get());
        EXPECT_EQ(merge_count(hub, "checks"), 3);
        EXPECT_EQ(merge_count(hub, "merges"), 0);
    }
    for (const bool manage : {true, false}) {
        SCOPED_TRACE(manage ? "locked P2C merged" : "locked P2C kept");
        RETIMER_HUB hub;
        // Turning the switch off is what protects a locked P2C register. With the switch left
        // alone the lock does not stop the merge.
        if (!manage) cfg_set_off("route_utpl_manage_p2c_utpl");
        KRB_ATOM_OTERM* d = hub.out(hub.lut("drv", hub.clock));
        KRB_ATOM_NODE* locked = depopulated(hub, "p1", d);
        depopulated(hub, "p2", d);
        R9W_INTERFACE* r9w = R9W_INTERFACE::get_or_create_instance();
        // The lock and the tag are the two metadata entries the dedicated pass puts on an accepted
        // register, written here by hand.
        r9w->set_atom_metadata(locked->get_id(), symbol("RETIMER_NO_TOUCH"), symbol("LOCKED"));
        r9w->set_atom_metadata(locked->get_id(), symbol("P2C_UTPL"), symbol("P2C"));
        HOLMA_RETIMER::retimer_merge_utpls(hub.env.get());
        EXPECT_EQ(merge_count(hub, "merges"), manage ? 1 : 0);
        EXPECT_EQ(hub.atoms_named_with("p1"), manage ? 0 : 1);
    }
    {
        SCOPED_TRACE("a chain placed in pipelining resources is left");
        RETIMER_HUB hub;
        KRB_ATOM_OTERM* d = hub.out(hub.lut("drv", hub.clock));
        KRB_ATOM_NODE* a = depopulated(hub, "c1", d);
        KRB_ATOM_NODE* b = depopulated(hub, "c2", d);
        // The registers share driver and clock, so they would otherwise be compared. Being placed
        // on element 282 takes them out before any check, hence 0 checks and not just 0 merges.
        a->set_location(282, 0x80000010u);
        b->set_location(282, 0x80000011u);
        HOLMA_RETIMER::retimer_merge_utpls(hub.env.get());
        EXPECT_EQ(merge_count(hub, "checks"), 0);
        EXPECT_EQ(hub.atoms_named_with("c1"), 1);
    }
    {
        SCOPED_TRACE("a ring ends");
        RETIMER_HUB hub;
        KRB_ATOM_NODE* a = depopulated(hub, "ring1", nullptr);
        KRB_ATOM_NODE* b = depopulated(hub, "ring2", RETIMER_HUB::q(a));
        // ring1 was made without a data input because ring2 did not exist yet; this closes the
        // loop. The main point is that the pass returns at all when following data inputs leads
        // back to the start.
        RETIMER_HUB::drive(RETIMER_HUB::q(b), a, DB_DATA_IN);
        HOLMA_RETIMER::retimer_merge_utpls(hub.env.get());
        EXPECT_EQ(merge_count(hub, "merges"), 0);
    }
}

TEST(HolmaRetimer, RepopulationFailureAndNothingToDo)
{
    {
        SCOPED_TRACE("no marked register");
        RETIMER_HUB hub;
        EXPECT_TRUE(HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, hub.env.get()));
        EXPECT_EQ(hub.fixture.count_message(18561), 0);
    }
    {
        SCOPED_TRACE("no retiming environment");
        RETIMER_HUB hub(HUB_SETUP{});
        EXPECT_TRUE(HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, hub.env.get()));
        EXPECT_FALSE(thr_drl_is_loaded("vrl_nub"));
    }
    {
        SCOPED_TRACE("the device's routing not loaded: no site");
        RETIMER_HUB hub;
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(hub.fixture.cmp->get_part_name());
        ASSERT_NE(die, nullptr);
        // Makes sure the case tests what it claims. The hub's constructor resets the die data, and
        // if the routing were loaded, sites could be found and the failure below would not occur.
        ASSERT_EQ(die->get_route_info(), nullptr);
        KRB_ATOM_NODE* r = depopulated(hub, "lost", hub.out(hub.lut("drv", hub.clock)));
        // Failure shows in several ways: the call returns false, the user message and the debug
        // line each appear once, and the register is left unplaced instead of on some invalid
        // site.
        EXPECT_FALSE(HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, hub.env.get()));
        EXPECT_EQ(hub.fixture.count_message(18561), 1);
        EXPECT_EQ(hub.fixture.debug_lines_with("Error: Repopulation failed to find locations").size(), 1u);
        EXPECT_FALSE(r->is_placed());
    }
    {
        SCOPED_TRACE("a chain of two goes to pipelining sites");
        RETIMER_HUB hub;
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(hub.fixture.cmp->get_part_name());
        // Sites come from the die's routing data, so it has to be loaded before the call. The case
        // above shows the result without it.
        ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
        KRB_ATOM_NODE* drv = hub.lut("drv", hub.clock);
        KRB_ATOM_NODE* a = depopulated(hub, "s1", hub.out(drv));
        KRB_ATOM_NODE* b = depopulated(hub, "s2", RETIMER_HUB::q(a));
        hub.lut("sink", RETIMER_HUB::q(b));
        EXPECT_TRUE(HOLMA_RETIMER::retimer_prep_update_netlist_for_depopulation(true, hub.env.get()));
        for (const KRB_ATOM_NODE* r : {a, b}) {
            EXPECT_EQ(r->get_location_element(), 282);
            // The element stored with the location and the one the routing data gives for the
            // index must agree. Checking just the first would let an index of another kind
            // through.
            EXPECT_EQ(die->get_route_info()->get_dev_element_from_gid(r->get_location_index()), 282);
            EXPECT_TRUE(RETIMER_HUB::marked(r)); // a pipelining register still
        }
        // The two registers form a chain, so each needs a site of its own.
        EXPECT_NE(a->get_location_index(), b->get_location_index());
    }
}

TEST(HolmaRetimer, EarlyRetimingMovesARegisterBackAcrossSingleInputCells)
{
    // A -> c1 -> c2 -> c3 -> R -> B: three cells before R, none after. R
    // moves back across c3 (then two cells before it, one after: no more
    // gain).
    const NUB_ITERM_SET none;
    {
        // The inner block ends this hub before the second one is built. Two hubs alive together
        // would share the process-wide state that each one's constructor and destructor reset.
        RETIMER_HUB hub;
        KRB_ATOM_NODE* a = hub.reg("ra", hub.clock);
        KRB_ATOM_NODE* c1 = hub.lut("c1", RETIMER_HUB::q(a));
        KRB_ATOM_NODE* c2 = hub.lut("c2", hub.out(c1));
        KRB_ATOM_NODE* c3 = hub.lut("c3", hub.out(c2));
        KRB_ATOM_NODE* r = hub.reg("rr", hub.out(c3));
        KRB_ATOM_NODE* b = hub.reg("rb", RETIMER_HUB::q(r));
        // Counting cells on each side of R, the longer side drops from 3 (3 and 0) to 2 (2 and 1).
        // One more step would give 1 and 2, which is still 2, so the flow stops after one move.
        EXPECT_TRUE(HOLMA_RETIMER::run_early_retiming_flow(hub.env.get(), none, none, true, false));
        EXPECT_EQ(hub.fixture.debug_lines_with("Running Early Retiming Flow").size(), 1u);
        // Three terminals are rewired for one move: R takes its data from c2, c3 takes R's output,
        // and B takes c3's. The same c3 atom is reused, not copied.
        EXPECT_EQ(r->get_input_term_by_type(DB_DATA_IN)->get_source(), hub.out(c2));
        EXPECT_EQ(c3->get_input_term_by_type(DB_DATA_A)->get_source(), RETIMER_HUB::q(r));
        EXPECT_EQ(b->get_input_term_by_type(DB_DATA_IN)->get_source(), hub.out(c3));
    }
    // Kept terminals are not moved across.
    RETIMER_HUB kept;
    KRB_ATOM_NODE* ka = kept.reg("ka", kept.clock);
    KRB_ATOM_NODE* k1 = kept.lut("k1", RETIMER_HUB::q(ka));
    KRB_ATOM_NODE* k2 = kept.lut("k2", kept.out(k1));
    KRB_ATOM_NODE* k3 = kept.lut("k3", kept.out(k2));
    KRB_ATOM_NODE* kr = kept.reg("kr", kept.out(k3));
    NUB_ITERM_SET keep;
    // The same three cells before the register, but its data terminal is now in the set of
    // terminals to keep. The move across k3 would have to rewire that terminal, so k3 must remain
    // its source.
    keep.insert(kr->get_input_term_by_type(DB_DATA_IN));
    EXPECT_TRUE(HOLMA_RETIMER::run_early_retiming_flow(kept.env.get(), keep, none, true, false));
    EXPECT_EQ(kr->get_input_term_by_type(DB_DATA_IN)->get_source(), kept.out(k3));
}

// KVS10P is KVS10 with pipelining registers: the fit through routing runs
// the retiming passes there (the module is loaded, the restriction report
// is filed, the counter's registers with a clear stay where the placer put
// them), and not on KVS10.
TEST(HolmaRetimer, TheFitOnThePipeliningPartRunsTheRetimer)
{
    for (const char* part : {"KVS10", "KVS10P"}) {
        SCOPED_TRACE(part);
        const bool pipelining = std::string(part) == "KVS10P";
        // This test uses no RETIMER_HUB, so it has to clear the retimer's state itself before each
        // part.
        holma_retimer_reset_for_test();
        // Untimed: routing annotation on the pipelining part still stops on
        // a routed source without a location element.
        FIT_FIXTURE f(HUB_SETUP().on_part(part).switch_off("holma_fit_timing"));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        EXPECT_EQ(HEP_DEV_UTPL_UTIL::is_utpl_device(f.cmp, false), pipelining);
        ASSERT_TRUE(holma_test_fit_through_routing());
        EXPECT_EQ(thr_drl_is_loaded("vrl_nub"), pipelining);
        // The dedicated pass is entered on both parts and logs its refusal on KVS10, so the line's
        // absence on KVS10P shows that it was not turned away there.
        EXPECT_EQ(f.debug_lines_with("DEDICATED_REPOPULATION: not a real utpl device").size(), pipelining ? 0u : 1u);
        const KUB_TABLE_OBJECT* table =
            kub_get_table_by_name(f.cmp->get_report()->get_current_folder(), KUB_ULTRA_REGISTER_RESTRICTIONS_TABLE);
        ASSERT_EQ(table != nullptr, pipelining);
        if (table != nullptr) {
            EXPECT_EQ(table->get_number_of_rows(), 5); // header and the four counter bits
        }
        // The first and last counter bits stand for the four.
        for (const char* bit : {"cnt[0]", "cnt[3]"}) {
            const KRB_ATOM_NODE* reg = atom_named(*GANDE_ENV::get_env(), bit);
            EXPECT_FALSE(RETIMER_HUB::marked(reg));
            EXPECT_TRUE(reg->is_placed());
        }
        // Shuts the fitter down inside the loop, before f is destroyed and the next part is set
        // up.
        holma_shutdown_fitter();
    }
}

// On KVS10P the counter's output registers (plain registers on the global
// clock) are depopulated before placement: the placer gives them no site
// and routes each one's output from the block of the counter bit that feeds
// it. After routing each sits on the pipelining element (kind 282) its
// output's routing starts at, stays marked, and the timing netlist times it
// with the pipelining cells of that element: its clock-to-output delay is
// the same on every one of them and differs from a logic-cell register's.
TEST(HolmaRetimer, DepopulatedRegistersGoBackOnThePipeliningSitesOfTheirRouting)
{
    holma_retimer_reset_for_test();
    // Timing is on because the second half of the test reads delays from the timing netlist, and
    // skip_early_depop is off so that the registers are taken out before placement.
    HUB_SETUP setup = HUB_SETUP().on_part("KVS10P").switch_on("holma_fit_timing").switch_off("skip_early_depop");
    setup.design = "counter_pipelined";
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    std::size_t next = 0;
    // Stops the fit between placement and routing. The state in which the registers are marked but
    // have no site can be seen just here; the remaining steps are called by hand further down.
    ASSERT_TRUE(holma_test_fit_through("post-place operation", next));
    const GANDE_ENV& env = *GANDE_ENV::get_env();
    std::vector<const KRB_ATOM_NODE*> pipelined;
    for (const char* name : {"q_reg[0]", "q_reg[1]", "q_reg[2]", "q_reg[3]"}) {
        const KRB_ATOM_NODE* reg = atom_named(env, name);
        ASSERT_NE(reg, nullptr) << name;
        EXPECT_TRUE(RETIMER_HUB::marked(reg)) << name;
        EXPECT_FALSE(reg->is_placed()) << name;
        pipelined.push_back(reg);
    }
    // The contrast to the loop above: a counter bit has a clear, is not depopulated and so already
    // has its site.
    EXPECT_TRUE(atom_named(env, "cnt[0]")->is_placed());
    // The steps run in this order, and && stops at the first that fails.
    ASSERT_TRUE(holma_perform_p2c() && holma_global_route() && holma_route());

    const MOLP_ROUTE_INFO* route = MOLP_DIE_INFO::get_instance("KVS10P")->get_route_info();
    const KRB_RE_ROUTING* routing = GANDE_ENV::get_env()->get_chip_db_entry()->get_routing();
    ASSERT_NE(routing, nullptr);
    // A set drops duplicates, so finding as many sites as registers later proves that no two share
    // one.
    std::set<std::uint32_t> sites;
    for (const KRB_ATOM_NODE* reg : pipelined) {
        SCOPED_TRACE(reg->get_string_hpath());
        EXPECT_TRUE(RETIMER_HUB::marked(reg));
        ASSERT_TRUE(reg->is_placed());
        EXPECT_EQ(reg->get_location_element(), 282);
        const std::uint32_t site = reg->get_location_index();
        EXPECT_EQ(route->get_dev_element_from_gid(site), 282);
        sites.insert(site);
        // The register's output leaves from its site, and its loads are the
        // sinks of that tree.
        const KRB_RE_TERM_REF q = KRB_RE_TERM_REF::of(*reg->get_output_term_by_type(DB_REG_OUT));
        // Counts the routing trees whose root carries the register's output terminal. It must be
        // exactly one: 0 would mean the output is not routed, and more would leave the site
        // ambiguous.
        int roots = 0;
        for (const KRB_RE_ROUTING_NODE& root : routing->get_roots()) {
            const std::vector<KRB_RE_TERM_REF>& terms = routing->get_terms(root);
            if (std::find(terms.begin(), terms.end(), q) == terms.end()) continue;
            ++roots;
            EXPECT_EQ(root.get_global_id(), site);
        }
        EXPECT_EQ(roots, 1);
    }
    EXPECT_EQ(sites.size(), pipelined.size()) << "one register per site";
    // A pipelining site is a routing element of kind 282 and nothing else.
    const MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10P");
    for (const std::uint32_t site : sites) EXPECT_TRUE(HEP_DEV_UTPL_UTIL::is_utpl_gid(die, site));
    for (const KRB_RE_ROUTING_NODE& root : routing->get_roots()) {
        // The converse check: a root on any other kind of element must not be reported as a
        // pipelining site.
        if (route->get_dev_element_from_gid(root.get_global_id()) != 282) {
            EXPECT_FALSE(HEP_DEV_UTPL_UTIL::is_utpl_gid(die, root.get_global_id())) << root.get_global_id();
        }
    }
    EXPECT_FALSE(HEP_DEV_UTPL_UTIL::is_utpl_gid(die, atom_named(env, "cnt[0]")->get_location_index()));

    // Clock-to-output delays in the timing netlist, per register.
    const ROZ_NETLIST* timing = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(timing, nullptr);
    // A register's clock-to-output delay is an edge from the atom to itself, picked by a "q" in
    // the name of the destination node. If several match, the last one counts; if none does, the
    // result is -1.
    auto tco_of = [&](const KRB_ATOM_NODE* reg) {
        int delay = -1;
        for (std::size_t id = 0; id < timing->get_num_edges(); ++id) {
            const ROZ_EDGE* edge = timing->get_edge(id);
            // An edge id may have no edge behind it, so the null check has to come first in this
            // condition.
            if (edge == nullptr || edge->get_src_node()->get_atom_id() != reg->get_id() ||
                edge->get_dst_node()->get_atom_id() != reg->get_id())
                continue;
            if (edge->get_dst_node()->get_string_name().find("q") != std::string::npos) delay = edge->get_max_delay();
        }
        return delay;
    };
    // Each moved register's data and clock inputs are timed like a LAB
    // register's: one edge from the counter bit feeding it, one from the
    // clock, whose delay is that of the clock into the counter bit's LAB
    // (the register's element belongs to that LAB).
    auto fanin_of = [&](const KRB_ATOM_NODE* reg, const KRB_ATOM_NODE* from) {
        // Collects every match instead of stopping at the first, so that a size of 1 rules out
        // both a missing and a duplicated edge.
        std::vector<const ROZ_EDGE*> found;
        for (std::size_t id = 0; id < timing->get_num_edges(); ++id) {
            const ROZ_EDGE* edge = timing->get_edge(id);
            if (edge != nullptr && edge->get_dst_node()->get_atom_id() == reg->get_id() &&
                edge->get_src_node()->get_atom_id() == from->get_id())
                found.push_back(edge);
        }
        return found;
    };
    const KRB_ATOM_NODE* clock_buffer = atom_named(env, "clk~ibuf");
    ASSERT_NE(clock_buffer, nullptr);
    for (const KRB_ATOM_NODE* reg : pipelined) {
        SCOPED_TRACE(reg->get_string_hpath());
        // The feeding bit is taken from the register's data terminal and not worked out from its
        // name, so the timing edge is checked against the actual connection.
        const KRB_ATOM_NODE* bit = reg->get_input_term_by_type(DB_DATA_IN)->get_source()->get_node();
        const std::vector<const ROZ_EDGE*> data = fanin_of(reg, bit);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0]->get_iterm(), reg->get_input_term_by_type(DB_DATA_IN));
        const std::vector<const ROZ_EDGE*> clock = fanin_of(reg, clock_buffer);
        const std::vector<const ROZ_EDGE*> bit_clock = fanin_of(bit, clock_buffer);
        ASSERT_EQ(clock.size(), 1u);
        ASSERT_EQ(bit_clock.size(), 1u);
        EXPECT_EQ(clock[0]->get_iterm(), reg->get_input_term_by_type(DB_CLK));
        EXPECT_GT(clock[0]->get_max_delay(), 0);
        EXPECT_EQ(clock[0]->get_max_delay(), bit_clock[0]->get_max_delay());
    }
    const int pipelining_tco = tco_of(pipelined.front());
    // Needed before the comparison below: tco_of returns -1 when it finds no edge, and four times
    // -1 would count as equal.
    EXPECT_GT(pipelining_tco, 0);
    for (const KRB_ATOM_NODE* reg : pipelined) EXPECT_EQ(tco_of(reg), pipelining_tco);
    EXPECT_NE(tco_of(atom_named(env, "cnt[0]")), pipelining_tco);
    // The delay is one of the slow corner's clock-to-output delays of the
    // pipelining cell 133.
    bool is_real = false, fully_sampled = false;
    const auto model = GOU_TIMING_MODEL::get_timing_model("KVS10P", 0, YUST_UTILITY::get_loaded_timing_model_enum(0),
                                                          &is_real, &fully_sampled, false, false);
    ASSERT_NE(model, nullptr);
    const GOU_CELL_DELAY cell = model->get_cell_delay(133, 0);
    std::set<long> cell_ps;
    for (int edge = 0; edge < 4; ++edge) {
        const float value = cell.get_delay(edge, 1, 0);
        // The model's value may be in seconds or in picoseconds, and anything below 1e-3 is taken
        // as seconds. So 4.5e-11 becomes 45, while 45.0 stays 45. Rounding gives whole picoseconds
        // to compare with the edge's integer delay.
        cell_ps.insert(std::lround(value < 1e-3f ? value * 1e12f : value));
    }
    // Any of the four values read is accepted, so the test does not depend on which of them the
    // timing netlist uses.
    EXPECT_EQ(cell_ps.count(pipelining_tco), 1u) << pipelining_tco;
}
