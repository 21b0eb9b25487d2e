// The atom-modification rule gate over the process's rule manager: its
// decisions, its builds and refreshes, the LAB-constraint rule, incremental
// updates with their verification, and its statistics.
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/test/gande_muv_fixture.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_gen/gen_bitset.h"
#include "kfm_msg/msg_post.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Trait 151 is enough by itself to make the gate update incrementally, so each setup below states
// explicitly whether the trait is there.
constexpr int PRE_FITTER_TRAIT = 151;
constexpr int LAB_RULE = CONSTRAINT_SOURCE_LAB_RULE;
// The enumerator is a bit index. The one is widened to 64 bits before the shift so that the mask
// matches the 64-bit flags word it is tested against.
constexpr std::uint64_t LAB_FLAG = std::uint64_t{1} << LUZ_OTERM_FLAG_LAB_CONSTRAINED;

// A hub whose rule gate updates incrementally or not as asked.
HUB_SETUP gate_setup(bool incremental)
{
    HUB_SETUP setup;
    // With the trait gone, the switch alone decides the mode. Left in place, the trait would make
    // the gate incremental even when false was asked for.
    setup.without_trait(PRE_FITTER_TRAIT);
    if (incremental) setup.switch_on("gande_atom_mod_use_incremental_luz");
    return setup;
}

// Reaches the gate through the hub and the manager through its process-wide accessor, so a test
// can ask the gate for a decision and then look at what the manager stored. Atoms are looked up by
// name on each call.
class GATE_FIXTURE : public MUV_FIXTURE {
public:
    explicit GATE_FIXTURE(const HUB_SETUP& setup = gate_setup(false)) : MUV_FIXTURE(setup) {}

    GANDE_ATOM_MOD_DRC* gate() const { return hub->get_atom_mod_drc(); }
    LUZ_ATOM_MOD_MANAGER* luz() const { return LUZ_ATOM_MOD_MANAGER::get(false); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*hub, name); }
    // Sets the bit straight on the atom and tells nobody. Tests that call this after the gate has
    // been consulted follow it with note_change(), so that the next consultation rebuilds and sees
    // the bit.
    void make_dont_touch(const std::string& name) const { atom(name)->set_bit(KRB_ATOM_BITS_DONT_TOUCH); }
    KRB_ATOM_ITERM* iterm(const std::string& name, DB_INPUT_PORT_TYPE port) const
    {
        for (KRB_ATOM_ITERM* term : atom(name)->iterms())
            if (term->get_port_type() == port) return term;
        // The failure is not fatal: the test runs on with a null terminal, so a caller that needs
        // the terminal must assert on it.
        ADD_FAILURE() << "no such input on " << name;
        return nullptr;
    }
    void lock_for_lab_rule(const std::string& name, const BOXAL_LOCKED_CONSTRAINT& locked,
                           const BOXAL_FLOATING_CONSTRAINT& floating = {}) const
    {
        // The source goes in twice, inside the constraint and as the argument of the call; both
        // must name the LAB rule.
        hub->get_design()->add_atom_location_constraint(
            id_of(name), BOXAL_LOCATION_CONSTRAINT(locked, floating, LAB_RULE), LAB_RULE);
    }
    std::uint64_t oterm_flags(const std::string& name) const
    {
        // The flags of all outputs are ORed together, so a set bit means that at least one output
        // carries it. Outputs without stored information add nothing, and an atom with none gives
        // 0.
        std::uint64_t flags = 0;
        for (const KRB_ATOM_OTERM* oterm : atom(name)->oterms())
            if (const LUZ_OTERM_INFO* info = luz()->get_oterm_info(oterm)) flags |= info->flags;
        return flags;
    }
};

} // namespace

TEST(GandeAtomModDrc, DecisionsFollowTheRulesAndTheTerminalCases)
{
    GATE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // Set before the first consultation, so the build which that consultation triggers already
    // knows the atom as dont-touch.
    f.make_dont_touch("cnt[1]");
    GANDE_ATOM_MOD_DRC* gate = f.gate();
    const int free_atom = f.id_of("cnt[0]");
    const int fixed_atom = f.id_of("cnt[1]");

    // Single atoms, with reasons and a message for the refusal.
    GEN_BITSET reasons;
    std::vector<MSG_POST*> messages;
    EXPECT_TRUE(gate->atom_mod_allowed_for_operation(free_atom, LUZ_ATOM_MOD_OP_INVERT));
    EXPECT_FALSE(gate->atom_mod_allowed_for_operation(fixed_atom, LUZ_ATOM_MOD_OP_INVERT, "Inverter absorption",
                                                      &reasons, &messages));
    EXPECT_TRUE(reasons.test(LUZ_REASON_DONT_TOUCH));
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0]->make_record().text.find("Inverter absorption"), std::string::npos);
    // The caller owns the posted messages. The vector still holds the deleted pointers afterwards
    // and is cleared before it is used again.
    for (MSG_POST* msg : messages) delete msg;
    EXPECT_TRUE(gate->is_atom_dont_touch(fixed_atom, LUZ_ATOM_MOD_OP_LOCATION_ELEMENT));
    EXPECT_FALSE(gate->is_atom_dont_touch(free_atom, LUZ_ATOM_MOD_OP_LOCATION_ELEMENT));

    // Sets: the empty set is merge-compatible; every atom of a set is asked.
    messages.clear();
    EXPECT_TRUE(gate->atom_mod_allowed_for_operation(std::vector<int>{}, LUZ_ATOM_MOD_OP_DELETE));
    EXPECT_TRUE(gate->atom_mod_allowed_for_operation(std::vector<int>{free_atom, f.id_of("cnt[2]")},
                                                     LUZ_ATOM_MOD_OP_DELETE));
    // One refusing atom is enough to refuse the set: cnt[1] is dont-touch while cnt[3] is still
    // free.
    EXPECT_FALSE(gate->atom_mod_allowed_for_operation(std::vector<int>{fixed_atom, f.id_of("cnt[3]")},
                                                      LUZ_ATOM_MOD_OP_DELETE, "Dangling logic", nullptr, &messages));
    f.make_dont_touch("cnt[3]");
    f.hub->indicate_that_atom_netlist_is_modified();
    // The bit on cnt[3] was set behind the manager's back, so the change is announced before the
    // same question is asked again.
    f.atom("cnt[3]")->get_parent_netlist()->note_change();
    for (MSG_POST* msg : messages) delete msg;
    messages.clear();
    // The check must not stop at the first refusal when messages are wanted: cnt[1] and cnt[3] now
    // both refuse, which makes two messages.
    EXPECT_FALSE(gate->atom_mod_allowed_for_operation(std::vector<int>{fixed_atom, f.id_of("cnt[3]")},
                                                      LUZ_ATOM_MOD_OP_DELETE, "Dangling logic", nullptr, &messages));
    EXPECT_EQ(messages.size(), 2u) << "a message for each refused atom";
    for (MSG_POST* msg : messages) delete msg;

    // An input terminal of the dont-touch atom driven by a free atom: the
    // delay-chain codes ask the source, the others the atom.
    const KRB_ATOM_ITERM* input = f.iterm("cnt[1]~comb", DB_DATA_B);
    ASSERT_NE(input, nullptr);
    f.make_dont_touch("cnt[1]~comb");
    f.atom("cnt[1]~comb")->get_parent_netlist()->note_change();
    struct CASE {
        e_LUZ_ATOM_MOD_OPS op;
        bool allowed;
    };
    // The atom refuses and the source allows, so the result shows which of the two was asked: true
    // for the two delay-chain codes, false for the others.
    for (const CASE& c : {CASE{LUZ_ATOM_MOD_OP_DELAY_CHAIN, true}, CASE{LUZ_ATOM_MOD_OP_DELAY_CHAIN_SETTING, true},
                          CASE{LUZ_ATOM_MOD_OP_INVERT, false}, CASE{LUZ_ATOM_MOD_OP_DELETE, false}}) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(gate->atom_mod_allowed_for_operation(input, c.op), c.allowed);
    }
    // A refused source leaves the decision to the atom.
    EXPECT_FALSE(gate->atom_mod_allowed_for_operation(f.iterm("cnt[1]~comb", DB_DATA_A), LUZ_ATOM_MOD_OP_DELAY_CHAIN));
    // The operation is overloaded for input and output terminals, so a bare nullptr would be
    // ambiguous; the cast picks the input version. The expected text is that of the internal error
    // raised.
    EXPECT_EQ(internal_error_of([&] {
                  gate->atom_mod_allowed_for_operation(static_cast<const KRB_ATOM_ITERM*>(nullptr),
                                                       LUZ_ATOM_MOD_OP_DELAY_CHAIN);
              }),
              "iterm");

    // Preservation levels pass through; a preserved atom refuses changes.
    gate->set_atom_mod_preserve_info(free_atom, LUZ_PRESERVE_NETLIST);
    EXPECT_EQ(gate->get_atom_mod_preserve_info(free_atom), LUZ_PRESERVE_NETLIST);
    EXPECT_FALSE(gate->atom_mod_allowed_for_operation(free_atom, LUZ_ATOM_MOD_OP_INVERT));
    // The atom cnt[2] carries no restriction of its own, so the preserved atom alone makes the
    // pair unfit for merging.
    EXPECT_FALSE(gate->atoms_are_compatible_for_merge(std::vector<int>{free_atom, f.id_of("cnt[2]")}));
}

TEST(GandeAtomModDrc, BuildsAreLazyLiteOrFullAsAsked)
{
    GATE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    GANDE_ATOM_MOD_DRC* gate = f.gate();
    // Construction builds nothing; insertion with true asks nothing.
    EXPECT_TRUE(gate->atoms_are_compatible_for_insertion({f.id_of("cnt[0]"), f.id_of("cnt[1]")}, true));
    EXPECT_EQ(f.luz()->get_num_builds(), 0);
    EXPECT_FALSE(gate->is_built());

    // A forced refresh without a timing netlist: a lite build and its warning.
    gate->refresh_if_necessary(true);
    EXPECT_EQ(gate->get_num_lite_builds(), 1);
    EXPECT_EQ(gate->get_num_full_builds(), 0);
    EXPECT_EQ(f.debug_lines_with("Caller requested full LUZ build but roz_netlist does not exist").size(), 1u);
    EXPECT_FALSE(gate->is_built_from_timing_netlist());

    // The first consultation of fresh information builds nothing more.
    EXPECT_TRUE(gate->atoms_are_compatible_for_insertion({f.id_of("cnt[0]")}, false));
    // Still the one lite build from the forced refresh: an unforced consultation accepts lite
    // information as long as it is current.
    EXPECT_EQ(f.luz()->get_num_builds(), 1);
    // Current lite information: a forced refresh (the facade's request
    // brings one) rebuilds it fully from the timing netlist.
    f.request(GANDE_ENV::MUST_REFLECT_NETLIST);
    EXPECT_EQ(gate->get_num_full_builds(), 1);
    EXPECT_TRUE(gate->is_built_from_timing_netlist());
    // Two forced rebuilds so far: the lite one made without a timing netlist and the full one that
    // replaced it.
    EXPECT_EQ(gate->get_num_forced_rebuilds(), 2);
    // Current full information: nothing to do, forced or not.
    gate->refresh_if_necessary(true);
    gate->refresh_if_necessary(false);
    EXPECT_EQ(gate->get_num_refreshes_not_required(), 2);
    // One lite and one full build; the two refreshes just made added none.
    EXPECT_EQ(f.luz()->get_num_builds(), 2);
    EXPECT_TRUE(gate->needs_fresh_roz_for_rebuild()) << "the gate does not update incrementally";

    // Stale information, non-incremental gate, null facade: dropped only.
    f.hub->indicate_that_atom_netlist_is_modified();
    // The cast selects the overload that takes a facade instead of the one that takes a bool.
    gate->refresh_if_necessary(static_cast<const GANDE_MUV_UTILITY*>(nullptr));
    EXPECT_EQ(gate->get_num_lazy_invalidations(), 1);
    EXPECT_FALSE(f.luz()->is_up_to_date());
    // ... and rebuilt lite at the next consultation.
    EXPECT_TRUE(gate->atom_mod_allowed_for_operation(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_INVERT));
    EXPECT_EQ(gate->get_num_lite_builds(), 2);
    // A netlist edit the manager sees makes the next consultation rebuild.
    f.atom("cnt[0]")->get_parent_netlist()->note_change();
    EXPECT_FALSE(f.luz()->is_up_to_date());
    gate->is_atom_dont_touch(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_ANY);
    EXPECT_EQ(gate->get_num_lite_builds(), 3);
    // One line for each build of this test: three lite and one full. Dropping stale information
    // writes no such line.
    EXPECT_EQ(f.debug_lines_with("get_atom_mod() constructed atom mod map: 0/").size(), 4u);
}

TEST(GandeAtomModDrc, IncrementalUpdatingFollowsTraitAndSwitches)
{
    struct CASE {
        bool trait;
        bool use;
        bool dont_use;
        bool incremental;
    };
    // The expected value is (trait or use) and not dont_use. For example, trait with dont_use
    // gives false, and use without the trait gives true.
    for (const CASE& c : {CASE{false, false, false, false}, CASE{true, false, false, true},
                          CASE{false, true, false, true}, CASE{true, false, true, false},
                          CASE{false, true, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.trait << c.use << c.dont_use);
        HUB_SETUP setup;
        // The trait is either removed or added, so the result does not depend on what a default
        // setup contains.
        if (!c.trait) setup.without_trait(PRE_FITTER_TRAIT);
        if (c.trait) setup.add_traits.push_back(PRE_FITTER_TRAIT);
        if (c.use) setup.switch_on("gande_atom_mod_use_incremental_luz");
        if (c.dont_use) setup.switch_on("gande_atom_mod_dont_use_incremental_luz");
        GATE_FIXTURE f(setup);
        ASSERT_NE(f.hub, nullptr);
        EXPECT_EQ(f.gate()->uses_incremental_updates(), c.incremental);
        EXPECT_EQ(f.debug_lines_with(c.incremental ? "LUZ will use incremental rebuilds!"
                                                   : "LUZ will NOT use incremental rebuilds!")
                      .size(),
                  1u);
        // A duplicate inherits the rules of its original only while
        // updating incrementally.
        f.make_dont_touch("cnt[0]");
        // Called for its side effect: it builds the information, so that cnt[0] has a dont-touch
        // rule to hand on before the duplicate is announced.
        f.gate()->is_atom_dont_touch(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_ANY);
        f.gate()->update_atom_mod_info_for_duplicated_atom(f.atom("cnt[0]"), f.atom("cnt[2]"));
        // The manager is asked directly. Since cnt[2] is free by itself, a refusal can only come
        // from the rule inherited from cnt[0].
        EXPECT_EQ(f.luz()->atom_mod_allowed(f.atom("cnt[2]"), LUZ_ATOM_MOD_OP_INVERT, nullptr, nullptr, nullptr, true),
                  !c.incremental);

        // Stale information is updated in place on an incremental gate
        // (trait 151 alone is enough), dropped otherwise.
        f.hub->indicate_that_atom_netlist_is_modified();
        f.gate()->refresh_if_necessary(false);
        EXPECT_EQ(f.gate()->is_built(), c.incremental);
        EXPECT_EQ(f.gate()->get_num_incremental_updates(), c.incremental ? 1 : 0);
        EXPECT_EQ(f.luz()->is_up_to_date(), c.incremental);
    }
}

TEST(GandeAtomModDrc, LabRuleMarksExactlyPinnedAtoms)
{
    GATE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    // The second and third values are the offsets inside the region. Here both are given, while
    // region_only below has NO_OFFSET in both places.
    const BOXAL_FLOATING_CONSTRAINT relloc{0, 1, 1, -1};
    const BOXAL_FLOATING_CONSTRAINT region_only{0, BOXAL_FLOATING_CONSTRAINT::NO_OFFSET,
                                                BOXAL_FLOATING_CONSTRAINT::NO_OFFSET, -1};
    f.lock_for_lab_rule("cnt[0]", BOXAL_LOCKED_CONSTRAINT(1, 2, 3, 0));                      // exact
    f.lock_for_lab_rule("cnt[1]", BOXAL_LOCKED_CONSTRAINT::make_region(1, 4, 5, 4, 5));      // one point
    f.lock_for_lab_rule("cnt[2]", BOXAL_LOCKED_CONSTRAINT::make_region(1, 2, 3, 4, 3));      // a row
    // The region spans several rows, but the offsets fix one place within it, so the atom counts
    // as pinned. The next atom has a region without offsets and does not.
    f.lock_for_lab_rule("cnt[3]", BOXAL_LOCKED_CONSTRAINT::make_region(1, 2, 3, 2, 6), relloc);
    f.lock_for_lab_rule("cnt[0]~comb", BOXAL_LOCKED_CONSTRAINT::make_region(1, 2, 3, 4, 6), region_only);
    // The first consultation runs the build in which the LAB rule marks outputs, so every
    // constraint has to be in place before it.
    f.gate()->is_atom_dont_touch(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_ANY);

    struct CASE {
        const char* atom;
        bool marked;
    };
    for (const CASE& c : {CASE{"cnt[0]", true}, CASE{"cnt[1]", true}, CASE{"cnt[2]", false}, CASE{"cnt[3]", true},
                          CASE{"cnt[0]~comb", false}, CASE{"cnt[1]~comb", false}}) {
        SCOPED_TRACE(c.atom);
        EXPECT_EQ((f.oterm_flags(c.atom) & LAB_FLAG) != 0, c.marked);
    }
    // The debug line counts marked outputs, not atoms, so the outputs of the three pinned atoms
    // are added up.
    const int marked_outputs = f.atom("cnt[0]")->get_num_oterms() + f.atom("cnt[1]")->get_num_oterms() +
                               f.atom("cnt[3]")->get_num_oterms();
    EXPECT_EQ(f.debug_lines_with("process_atoms_with_lab_constraints: " + std::to_string(marked_outputs)).size(), 1u);
    // A marked output may not be duplicated or changed; the atom may be.
    const KRB_ATOM_OTERM* marked = *f.atom("cnt[0]")->oterms().begin();
    EXPECT_FALSE(f.gate()->atom_mod_allowed_for_operation(marked, LUZ_ATOM_MOD_OP_CHANGE_OTERM));
    EXPECT_TRUE(f.gate()->atom_mod_allowed_for_operation(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_CHANGE_OTERM));
}

TEST(GandeAtomModDrc, IncrementalVerificationWantsEveryCleanBit)
{
    HUB_SETUP setup = gate_setup(true);
    setup.switch_on("gande_atom_mod_verify_incremental_luz");
    GATE_FIXTURE f(setup);
    ASSERT_NE(f.hub, nullptr);
    const auto here = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("veltrim_luz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Verification writes its two dump files into the current directory. A private one, named
    // after the process, keeps parallel runs apart and the working folder unlittered.
    std::filesystem::current_path(dir);
    f.gate()->is_atom_dont_touch(f.id_of("cnt[0]"), LUZ_ATOM_MOD_OP_ANY);

    // An extra bit left from before is accepted.
    f.luz()->set_oterm_flag(*f.atom("cnt[2]")->oterms().begin(), LUZ_OTERM_FLAG_LAB_CONSTRAINED);
    f.hub->indicate_that_atom_netlist_is_modified();
    // An empty string means that no internal error was raised.
    EXPECT_EQ(internal_error_of([&] { f.gate()->refresh_if_necessary(false); }), "");
    EXPECT_TRUE(f.debug_lines_with("IAMM_ERROR").empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "luz_verify_incremental.dump"));
    EXPECT_TRUE(std::filesystem::exists(dir / "luz_verify_clean.dump"));

    // A bit the clean build sets and the incremental update lacks is not.
    f.lock_for_lab_rule("cnt[1]", BOXAL_LOCKED_CONSTRAINT(1, 2, 3, 0));
    f.hub->indicate_that_atom_netlist_is_modified();
    EXPECT_EQ(internal_error_of([&] { f.gate()->refresh_if_necessary(false); }), "iproblems == 0");
    EXPECT_EQ(f.debug_lines_with("IAMM_ERROR: oterm on atom " + std::to_string(f.id_of("cnt[1]")) + " failed!").size(),
              1u);
    // The directory is left before it is deleted; otherwise later tests in this process would run
    // in a folder that no longer exists.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
}

TEST(GandeAtomModDrc, DontTouchChecksAndCacheFile)
{
    GATE_FIXTURE f;
    ASSERT_NE(f.hub, nullptr);
    f.make_dont_touch("cnt[1]");
    // Records the state that verify_dont_touch() compares against, so it has to run before the
    // netlist is edited. The first verification shows that an untouched netlist gives no message.
    f.gate()->build_dont_touch_verification_sets();
    f.gate()->verify_dont_touch();
    EXPECT_EQ(f.count_message(LUZ_MSG_DONT_TOUCH_CHANGED), 0);
    // The fit rewires the dont-touch register.
    f.iterm("cnt[1]", DB_ENA)->disconnect_from_source(KRB_NET_ITERM::VCC);
    f.gate()->verify_dont_touch();
    EXPECT_EQ(f.count_message(LUZ_MSG_DONT_TOUCH_CHANGED), 1);

    // The first counter is for atoms and the second for outputs; both start at zero so that the
    // expected values come from this one atom.
    int counters[2] = {0, 0};
    f.gate()->profile_atom_mod_info(f.atom("cnt[1]"), counters);
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[1], f.atom("cnt[1]")->get_num_oterms());

    const auto file = std::filesystem::temp_directory_path() / ("veltrim_luz_cache_" + std::to_string(::getpid()));
    f.gate()->write_cached_atom_mod_info(file.c_str());
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    // Nothing in this test requests the timing netlist, so the information written is a lite
    // build.
    EXPECT_EQ(first, "LUZ atom modification information: lite");
    std::filesystem::remove(file);
}

TEST(GandeAtomModDrc, GateLeavesNoRuleBehindAndReportsStatistics)
{
    {
        GATE_FIXTURE f;
        ASSERT_NE(f.hub, nullptr);
        // The one rule is the gate's own LAB rule, registered with a manager that outlives the
        // gate.
        EXPECT_EQ(f.luz()->get_num_custom_rules(), 1);
        f.gate()->refresh_if_necessary(true);
        f.gate()->refresh_if_necessary(false);
        f.hub->indicate_that_atom_netlist_is_modified();
        // Third of the three calls the statistics must show: the first builds, the second finds
        // the information current, and this one drops it as stale.
        f.gate()->refresh_if_necessary(false);
        // Destroys the old gate, which prints its statistics on the way out, and creates a new one
        // with a rule of its own. A count of 2 would mean that the old rule had stayed registered.
        f.hub->recreate_design();
        EXPECT_EQ(f.luz()->get_num_custom_rules(), 1) << "the old gate's rule went with it";
        EXPECT_EQ(f.debug_lines_with("GANDE_ATOM_MOD_DRC_IMPL Statistics").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("    3 (1:1) calls to refresh_if_necessary()").size(), 1u);
        EXPECT_EQ(f.debug_lines_with("    1 (0:1:0) LUZ_ATOM_MOD_MANAGERs created").size(), 1u);
        // Destroys the last gate while the manager lives on, so the manager can still be asked
        // through the fixture.
        f.hub.reset();
        EXPECT_EQ(f.luz()->get_num_custom_rules(), 0);
        // The manager builds on without calling a deleted rule.
        f.luz()->build(false);
    }
}
