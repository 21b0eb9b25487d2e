// The per-atom legality checker: plug-ins by atom type, errors through the
// running check, the port rules and the check of the I/O assignments.
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_io_assignment_legality.h"
#include "db_hep/hep_atom_legality.h"
#include "db_hep/hep_atom_legality_rule.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using krb_test::add_atom;
using krb_test::wire;

// Counts its calls; reports one error for atoms named "bad".
struct TEST_PLUGIN : HEP_ATOM_LEGALITY_PLUGIN {
    // Borrowed pointer to a counter on the test's stack, so the plug-in must not run once that
    // test has returned.
    int* calls;
    TEST_PLUGIN(std::vector<KRB_ATOM_TYPE> types, int* c) : HEP_ATOM_LEGALITY_PLUGIN(std::move(types)), calls(c) {}
    bool check(HEP_ATOM_LEGALITY* legality, KRB_ATOM_NODE* atom) override
    {
        // Counted before the name is looked at, so a "bad" atom counts as well: one good and one
        // bad register bring ff_calls to 2.
        ++*calls;
        // The running check is static state that must already be set when a plug-in is called,
        // because the error below is reported without naming a checker.
        EXPECT_EQ(HEP_ATOM_LEGALITY::get_running(), legality);
        if (atom->get_string_hpath() != "bad") return true;
        MSG_E msg;
        // The part after the slash is the message's identifier; the captured text further down
        // ends before it.
        msg.fill_args("Atom %1!s! is bad/EHEP_TEST_BAD", atom->get_string_hpath());
        HEP_ATOM_LEGALITY::process_error_msg(&msg);
        return true;  // the reported error alone makes the atom illegal
    }
};

// The plug-in registry is static, while the legal flag, flow type and error count are read from a
// checker object. The test checks atoms one after another on a single checker to show which of
// these restart with each check and which carry on.
TEST(HepAtomLegality, PluginsRunForTheirTypesAndErrorsMakeTheCheckIllegal)
{
    // Other tests in the same process share the registry, so it is emptied first; otherwise the
    // plug-in count of 2 below would depend on what ran before.
    HEP_ATOM_LEGALITY::reset_for_test();
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* ff = add_atom(netlist, KRB_ATOM_FF_ENUM, "good");
    KRB_ATOM_NODE* bad = add_atom(netlist, KRB_ATOM_FF_ENUM, "bad");
    KRB_ATOM_NODE* lut = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "lut");
    // One counter per plug-in, so a call sent to the wrong atom type would show up in the other
    // number.
    int ff_calls = 0, pad_calls = 0;
    HEP_ATOM_LEGALITY::add_plugin(new TEST_PLUGIN({KRB_ATOM_FF_ENUM}, &ff_calls));
    HEP_ATOM_LEGALITY::add_plugin(new TEST_PLUGIN({KRB_ATOM_KORVEL_IO_PAD_ENUM}, &pad_calls));
    EXPECT_EQ(HEP_ATOM_LEGALITY::get_num_plugins(), 2);

    // Opened before the first check, so the later count of exactly one message also proves that
    // "good" and "lut" were checked silently.
    MSG_CAPTURE capture;
    HEP_ATOM_LEGALITY legality(nullptr, DEV_FAMILY_KORVEL);
    // The 2 is the flow type, which the checker keeps and hands back through get_flow_type().
    EXPECT_TRUE(legality.check_atom(ff, 2));
    EXPECT_TRUE(legality.is_legal());
    EXPECT_TRUE(legality.check_atom(lut, 2));  // no plug-in for its type
    // Still 1 after two checks: the logic cell did not reach the register plug-in.
    EXPECT_EQ(ff_calls, 1);
    // The plug-in returned true here as well, so the false result comes from the error it reported
    // while the check was running.
    EXPECT_FALSE(legality.check_atom(bad, 2));
    EXPECT_FALSE(legality.is_legal());
    EXPECT_EQ(legality.get_flow_type(), 2);
    EXPECT_EQ(ff_calls, 2);
    EXPECT_EQ(pad_calls, 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Atom bad is bad");
    // The next check starts legal again; outside a check nothing runs.
    EXPECT_TRUE(legality.check_atom(ff, 2));
    // Unlike the legal flag, the error count is not cleared by the next check: good, lut, bad,
    // good leaves it at 1.
    EXPECT_EQ(legality.get_num_errors(), 1);
    EXPECT_EQ(HEP_ATOM_LEGALITY::get_running(), nullptr);
    // A null atom or plug-in is a caller's mistake and raises an internal error, not an illegal
    // result with a user message.
    EXPECT_THROW(legality.check_atom(nullptr, 2), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(HEP_ATOM_LEGALITY::add_plugin(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
    HEP_ATOM_LEGALITY::reset_for_test();
}

// Two atoms: `src` (a logic cell, or a register) drives `dst` (a register)
// on the ports a case chooses.
TEST(HepAtomLegality, PortRulesPassThenReport)
{
    // One row of the table: two ways to wire the same pair of atoms, a maker for the rule under
    // test, and the text the illegal wiring must produce.
    struct CASE {
        const char* rule;
        std::function<void(KRB_ATOM_NODE* src, KRB_ATOM_NODE* dst)> legal;
        std::function<void(KRB_ATOM_NODE* src, KRB_ATOM_NODE* dst)> illegal;
        // A maker instead of a finished rule, so the legal and the illegal run each start with a
        // fresh rule object.
        std::function<std::unique_ptr<HEP_ATOM_LEGALITY_RULE>()> make;
        // Looked up as a substring, so a row may give only the telling part of the message.
        const char* message;
    };
    // Builds either composite rule behind one base pointer; the "can be" rule converts to the
    // "must be" type, which lets both share the add_legal_source call.
    auto composite = [](bool must) {
        std::unique_ptr<HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE> rule;
        if (must) rule = std::make_unique<HEP_ATOM_MUST_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE>(DB_ENA, 0, 0);
        else rule = std::make_unique<HEP_ATOM_CAN_BE_DRIVEN_BY_COMPOSITE_LEGALITY_RULE>(DB_ENA, 0, 8);
        // DB_COMB_OUT of a logic cell is the one listed source. The "must" rule therefore reports
        // the register's DB_REG_OUT, while the "can" rule lets that register pass and reports the
        // logic cell only when it drives from DB_SUMOUT.
        rule->add_legal_source(KRB_ATOM_BASIC_TYPE_LCELL_COMB, DB_COMB_OUT, 0, 0xFFFF);
        return std::unique_ptr<HEP_ATOM_LEGALITY_RULE>(std::move(rule));
    };
    // Constants are the edge cases in this table: a port tied to ground still counts as not
    // driven, and a port tied to VCC still counts as not connected.
    const CASE cases[] = {
        {"must be driven by composite", [](auto* src, auto* dst) { wire(src, dst, DB_ENA); },
         [](auto*, auto* dst) { dst->create_iterm_by_type(DB_ENA); }, [&] { return composite(true); },
         "Port DB_ENA of atom \"dst\" must be driven"},
        {"must be driven by composite, other source", [](auto* src, auto* dst) { wire(src, dst, DB_ENA); },
         [](auto*, auto* dst) { wire(dst, dst, DB_ENA); }, [&] { return composite(true); },
         "Port DB_ENA[0] of atom \"dst\" is driven by port DB_REG_OUT of atom \"dst\", which may not drive it"},
        {"can be driven by composite", [](auto*, auto* dst) { wire(dst, dst, DB_ENA); },
         [](auto* src, auto* dst) { src->create_oterm_by_type(DB_SUMOUT)->insert_fanout(dst->create_iterm_by_type(DB_ENA)); },
         [&] { return composite(false); }, "is driven by port DB_SUMOUT of atom \"src\""},
        {"port must be driven", [](auto* src, auto* dst) { wire(src, dst, DB_SYNCH_DATA); },
         [](auto*, auto* dst) { dst->create_iterm_by_type(DB_SYNCH_DATA)->set_gnd(); },
         [] { return std::make_unique<HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE>(DB_SYNCH_DATA, 0, 0, 0xFFFF); },
         "Port DB_SYNCH_DATA[0] of atom \"dst\" must be driven"},
        {"port must not be connected", [](auto*, auto* dst) { dst->create_iterm_by_type(DB_SYNCH_DATA)->set_vcc(); },
         [](auto* src, auto* dst) { wire(src, dst, DB_SYNCH_DATA); },
         [] { return std::make_unique<HEP_ATOM_IPORT_MUST_NOT_BE_CONNECTED_LEGALITY_RULE>(DB_SYNCH_DATA, 0, 0, 0xFFFF); },
         "Port DB_SYNCH_DATA[0] of atom \"dst\" must not be connected"},
        {"ports driven by a common source",
         [](auto* src, auto* dst) {
             wire(src, dst, DB_ENA);
             wire(src, dst, DB_SYNCH_DATA);
         },
         [](auto* src, auto* dst) {
             // DB_ENA comes from src, but DB_SYNCH_DATA is fed back from dst's own output, so the
             // two ports have different sources.
             wire(src, dst, DB_ENA);
             wire(dst, dst, DB_SYNCH_DATA);
         },
         [] {
             auto rule = std::make_unique<HEP_ATOM_IPORTS_MUST_BE_DRIVEN_BY_COMMON_SOURCE_LEGALITY_RULE>();
             rule->add_port_type_to_check(DB_ENA, true);
             rule->add_port_type_to_check(DB_SYNCH_DATA, true);
             rule->add_port_type_to_check(DB_SCLR, true);  // unconnected: allowed
             return std::unique_ptr<HEP_ATOM_LEGALITY_RULE>(std::move(rule));
         },
         "Ports DB_ENA[0] and DB_SYNCH_DATA[0] of atom \"dst\" must be driven by the same source, but are driven by "
         "\"src\" and \"dst\""},
    };
    // Shared by all rows. The rules are run directly through process(), without check_atom(), so
    // no plug-in takes part.
    HEP_ATOM_LEGALITY legality(nullptr, DEV_FAMILY_KORVEL);
    for (const CASE& c : cases) {
        for (bool legal : {true, false}) {
            // A new netlist for each run keeps the legal wiring from leaving terminals behind that
            // would change the illegal run.
            KRB_ATOM_NETLIST netlist;
            netlist.set_own_all_nodes(true);
            KRB_ATOM_NODE* src = add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "src");
            KRB_ATOM_NODE* dst = add_atom(netlist, KRB_ATOM_FF_ENUM, "dst");
            (legal ? c.legal : c.illegal)(src, dst);
            MSG_CAPTURE capture;
            auto rule = c.make();
            // process() returns true when the rule holds, so the result must equal the kind of
            // wiring that was chosen.
            EXPECT_EQ(rule->process(&legality, dst), legal) << c.rule;
            if (legal) {
                // The streamed messages[0] is evaluated only when the expectation fails, that is,
                // when there is at least one message to index.
                EXPECT_TRUE(capture.messages.empty()) << c.rule << ": " << capture.messages[0].text;
                continue;
            }
            // An assertion, not an expectation, because the next lines index the first message.
            ASSERT_EQ(capture.messages.size(), 1u) << c.rule;
            EXPECT_EQ(capture.messages[0].severity, 'E');
            EXPECT_NE(capture.messages[0].text.find(c.message), std::string::npos)
                << c.rule << ": " << capture.messages[0].text;
        }
    }
    // Warnings are posted without making the rule fail.
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* dst = add_atom(netlist, KRB_ATOM_FF_ENUM, "dst");
    MSG_CAPTURE capture;
    // The port was never created on this register, which counts as undriven too. MSG_POST_WARNING
    // takes the place of the 0 used in the table, where the same finding came out with severity
    // 'E'.
    HEP_ATOM_IPORT_MUST_BE_DRIVEN_LEGALITY_RULE warn(DB_SYNCH_DATA, MSG_POST_WARNING, 0, 0xFFFF);
    EXPECT_TRUE(warn.process(&legality, dst));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    EXPECT_THROW(warn.process(nullptr, dst), MSG_INTERNAL_ERROR_EXCEPTION);
}

// Runs the I/O assignment check on a sound example, then on the same design with seven added
// assignments, four of them wrong.
TEST(HepAtomIoAssignmentLegality, PinsAndValuesAreChecked)
{
    // Opened before the design is loaded, so that a failed set-up can print its first message as
    // the reason.
    MSG_CAPTURE capture;
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path("io_split"));
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NETLIST* top = design->get_top_netlist();
    CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, "");
    ASSERT_NE(cmp, nullptr) << (capture.messages.empty() ? "" : capture.messages[0].text);
    // Drops whatever the set-up posted, so the emptiness test below speaks for the legality check
    // alone.
    capture.messages.clear();
    EXPECT_TRUE(HEP_ATOM_IO_ASSIGNMENT_LEGALITY::check_legality(cmp, top));  // the example is sound
    EXPECT_TRUE(capture.messages.empty());

    // Assignments pile up in the compile's assignment store, so the second check sees them all
    // together. The expected texts tie 839 to IO_STANDARD, 2005 to SLEW_RATE and 968 to
    // WEAK_PULL_DOWN.
    auto add = [&](int variable, const char* target, const char* value) {
        ZAL_CREATE_ASGN_INFO info(25, variable, value);
        info.target_text = target;
        cmp->get_cap_inst()->create_assignment(info);
    };
    add(839, "data_reg", "LVDS");        // not a pin
    add(839, "se_out", "NO SUCH STANDARD");
    add(2005, "se_out", "7");            // slew rates are 0 to 3
    add(967, "bidir_io", "ON");          // fine
    add(968, "bidir_io", "00001111");    // a bit-level drive strength: fine
    add(968, "se_out", "0x0F");          // no bit string
    add(2005, "*", "9");                 // wildcards are left to their expansion
    // One call reports every bad assignment instead of stopping at the first, which is why four
    // messages are expected.
    EXPECT_FALSE(HEP_ATOM_IO_ASSIGNMENT_LEGALITY::check_legality(cmp, top));
    std::vector<std::string> texts;
    for (const MSG_RECORD& m : capture.messages) texts.push_back(m.text);
    ASSERT_EQ(texts.size(), 4u);
    // Sorting makes the comparison independent of the order of checking. The two IO_STANDARD texts
    // first differ at "=" against "of", and "=" sorts first.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "Assignment IO_STANDARD = \"LVDS\" targets \"data_reg\", which is not a pin of the design");
    EXPECT_EQ(texts[1],
              "Assignment IO_STANDARD of pin \"se_out\" has the value \"NO SUCH STANDARD\", which the variable does not "
              "accept");
    EXPECT_EQ(texts[2], "Assignment SLEW_RATE of pin \"se_out\" has the value \"7\", which the variable does not accept");
    EXPECT_EQ(texts[3],
              "Assignment WEAK_PULL_DOWN of pin \"se_out\" has the value \"0x0F\", which the variable does not accept");
    // Without a compile there are no assignments to check, and the result is legal.
    EXPECT_TRUE(HEP_ATOM_IO_ASSIGNMENT_LEGALITY::check_legality(nullptr, top));
    zof_destroy_fake_fitter_environment();
}

} // namespace
