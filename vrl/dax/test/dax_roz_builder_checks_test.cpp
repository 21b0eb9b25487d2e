/*
 * Exercises the checks run on atoms and interconnect edges while a timing netlist is built:
 * missing timing arcs, bad edge delays, zero delays that are acceptable, and reports about an
 * edge's source. The tests build a few atoms or plain delay arrays, call one check and compare its
 * result, the condition text of the internal error that stops the run, or the captured debug
 * lines. Banners shown only once are state that outlives a call, so the tests that count them
 * reset it first.
 */
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DaxRozBuilderChecks, ZeroTimingArcsByFamilyAndType)
{
    // The banner count of one below holds only if no earlier test has already used up the
    // once-only banners.
    gen_reset_hack_warnings_for_test();
    KRB_ATOM_NETLIST atoms;
    // The type is part of the instance name, so type 656 gives "blk|a656", which the expected
    // ATOM_NAME line is rebuilt from.
    const auto make = [&atoms](int type) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_instance_name("blk|a" + std::to_string(type));
        atoms.add_node(atom);
        return atom;
    };
    struct CASE {
        int type;
        bool miradonte;
        const char* banner; // null: the run stops
    };
    // Type 656 appears twice to show that the flag alone decides: it is bypassed with a banner
    // when false and stops the run when true.
    const CASE cases[] = {
        {656, false, "bypass ie for korvel cmu"},
        {718, false, "bypass ie for korvel hssi"},
        {790, false, nullptr},
        {656, true, nullptr},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NODE* atom = make(c.type);
        // A fresh capture for each case keeps the lines of one atom type out of the counts of the
        // next.
        MSG_CAPTURE capture;
        std::string stopped;
        // Two rounds tell what is printed once from what is printed on every call. A case that
        // stops throws in both rounds, and the second text overwrites the first.
        for (int round = 0; round < 2; ++round) {
            try {
                dax_report_zero_timing_arcs(atom, c.miradonte);
            } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
                stopped = e.condition();
            }
        }
        const std::string text = "FOUND ATOM WITH ZERO TIMING ARCS\nATOM_TYPE = ";
        if (c.banner == nullptr) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(stopped.rfind(text, 0), 0u) << c.type;
            EXPECT_NE(stopped.find("\nATOM_NAME: blk|a" + std::to_string(c.type) + "\nATOM_ID: " +
                                   std::to_string(atom->get_id()) + "\n"),
                      std::string::npos)
                << stopped;
            continue;
        }
        EXPECT_EQ(stopped, "") << c.type;
        const auto count = [&capture](const std::string& part) {
            return std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                 [&part](const std::string& line) { return line.find(part) != std::string::npos; });
        };
        EXPECT_EQ(count(std::string("Description: ") + c.banner + "."), 1) << "the banner shows once";
        EXPECT_EQ(count("TIMING CHECK FAILED: " + text), 2) << "the message shows every time";
    }
}

TEST(DaxRozBuilderChecks, IcEdgeDelayProblemsInOrder)
{
    struct CASE {
        double delays[4];
        const char* problem;
    };
    // The rows fix the order of precedence. All four delays must be zero to count as zero delay,
    // so a single 1e-15 passes. An illegal value wins over a negative one whichever comes first,
    // as the last two rows show by swapping -3e38 and -1e-12.
    const CASE cases[] = {
        {{1e-12, 2e-12, 1e-12, 1e-12}, ""},
        {{0, 0, 0, 0}, "zero delay"},
        {{0, 0, 0, 1e-15}, ""},
        {{-1e-12, 1e-12, 1e-12, 1e-12}, "negative delay"},
        {{-3e38, -1e-12, 0, 0}, "illegal delay"},
        {{-1e-12, -3e38, 0, 0}, "illegal delay"},
    };
    for (const CASE& c : cases) EXPECT_STREQ(dax_ic_edge_delay_problem(c.delays), c.problem);
}

TEST(DaxRozBuilderChecks, IcEdgeDelayCheckStopsOrPasses)
{
    gen_reset_hack_warnings_for_test();
    KRB_ATOM_NETLIST atoms;
    const auto make = [&atoms](int type, const char* name) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_instance_name(name);
        atoms.add_node(atom);
        return atom;
    };
    KRB_ATOM_NODE* a = make(KRB_ATOM_FF_ENUM, "top|a");
    KRB_ATOM_NODE* b = make(KRB_ATOM_FF_ENUM, "top|b");
    KRB_ATOM_OTERM* q = a->create_oterm_by_type(DB_REG_OUT);
    KRB_ATOM_ITERM* d = b->create_iterm_by_type(DB_DATA_C);
    ROZ_NETLIST netlist(15);
    ROZ_EDGE* edge = netlist.create_edge(netlist.create_node("q"), netlist.create_node("d"), d);
    // Rewrites corner 0 of the one shared edge, then runs the check. The edge stays in the first
    // netlist whichever netlist is passed, so the argument changes only the family and mode the
    // check sees. The result is the stop condition, or "(returned)" if the check came back.
    const auto check = [&](const int delays[4], ROZ_NETLIST& where, bool stopping) {
        edge->set_4_delays_for_corner(0, delays);
        return dax_test_internal_error([&] { dax_check_ic_edge_delay(-1, d, q, edge, &where, 0, stopping); });
    };
    // Holds an illegal and a negative delay together; the illegal one must be reported.
    const int both[4] = {ROZ_ILLEGAL_DELAY, -5, 10, 10};
    const std::string stop = check(both, netlist, true);
    // 17 is the length of "has illegal delay", so the message has to end with exactly that
    // problem.
    EXPECT_EQ(stop.substr(stop.size() - 17), "has illegal delay");
    EXPECT_NE(stop.find("(Id: " + std::to_string(a->get_id()) + ", with associated RE_GID: None) to dst atom"),
              std::string::npos)
        << stop;
    const int zero[4] = {0, 0, 0, 0};
    EXPECT_NE(check(zero, netlist, true).find("has zero delay when not expected"), std::string::npos);
    EXPECT_EQ(check(both, netlist, false), "(returned)") << "other devices only print";
    const int fine[4] = {10, 12, 8, 9};
    EXPECT_EQ(check(fine, netlist, true), "(returned)");
    // The edge still carries the passing delays set just before, so only the null destination can
    // cause this stop.
    EXPECT_EQ(dax_test_internal_error([&] { dax_check_ic_edge_delay(-1, nullptr, q, edge, &netlist, 0, true); }),
              "dst_iterm != NULL");

    // Family 25 prints its banner once and goes on.
    ROZ_NETLIST family25(25);
    // Created after the family 15 calls, so the counts below cover just the two family 25 calls.
    MSG_CAPTURE capture;
    EXPECT_EQ(check(both, family25, true), "(returned)");
    EXPECT_EQ(check(both, family25, true), "(returned)");
    const auto count = [&capture](const std::string& part) {
        return std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                             [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_EQ(count("Ignore zero IC edge checks for Drumwellis."), 1);
    EXPECT_EQ(count("has illegal delay"), 2);

    // In pre-route mode nothing is checked.
    netlist.get_re_hop_manager()->set_pre_route(true);
    // The same delays, netlist and stopping flag ended the run earlier; only the pre-route mode
    // differs. It comes last because the mode stays set on the netlist.
    EXPECT_EQ(check(both, netlist, true), "(returned)");
}

TEST(DaxRozBuilderChecks, ZeroIcDelayExpectedOnChains)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    KRB_ATOM_NODE* b = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    atoms.add_node(a);
    atoms.add_node(b);
    KRB_ATOM_OTERM* out0 = a->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(0));
    KRB_ATOM_ITERM* in2 = b->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(2));
    KRB_ATOM_ITERM* in3 = b->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(3));
    ROZ_RE_HOP_MANAGER manager;
    // The two calls differ only in the input port type, 2 against 3. The terminals are never
    // connected and the hop manager is empty, so the answer does not need a routed connection.
    EXPECT_TRUE(dax_zero_ic_delay_expected(out0, in2, &manager));
    EXPECT_FALSE(dax_zero_ic_delay_expected(out0, in3, &manager));
}

TEST(DaxRozBuilderChecks, SourceReportsOfInterconnectEdges)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    KRB_ATOM_NODE* b = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    a->set_instance_name("top|a");
    b->set_instance_name("top|b");
    atoms.add_node(a);
    atoms.add_node(b);
    KRB_ATOM_OTERM* q = a->create_oterm_by_type(DB_REG_OUT);
    KRB_ATOM_ITERM* d = b->create_iterm_by_type(DB_DATA_C);
    // Type names come from the translator and ids from the atoms, so the expected texts follow
    // both. One type name serves for source and destination because both atoms are flip-flops.
    const std::string ff = KIP_TRANSLATOR::get_debug_string_name(a->get_atom_type());
    const std::string out = KIP_TRANSLATOR::get_debug_string_name(q->get_any_usage_as());
    const std::string in = KIP_TRANSLATOR::get_debug_string_name(d->get_any_usage_as());
    const std::string ida = std::to_string(a->get_id());
    const std::string idb = std::to_string(b->get_id());
    struct CASE {
        void (*report)(const KRB_ATOM_NODE*, const KRB_ATOM_OTERM*, const KRB_ATOM_ITERM*);
        // The reports identify atoms differently: the first by name, the second by id, and the
        // third by both, with the index [0] after each terminal type.
        std::string message;
    };
    // Default switches: every report stops the run.
    const CASE cases[] = {
        {dax_report_missing_source_node,
         "TIMING CHECK FAILED: ATOM Type: " + ff + " (atom name: top|a) with OTERM type " + out +
             " which should feed ITERM type " + in + " of ATOM Type : " + ff +
             " (atom name: top|b) was not created in the Liberty"},
        {dax_report_ambiguous_top_level_port,
         "TIMING CHECK FAILED: ATOM Type: " + ff + " (atom id " + ida + ") with OTERM type " + out +
             " which feeds ITERM type " + in + " of ATOM Type : " + ff + " (atom id " + idb +
             ") has multiple top-level ports and couldn't determine which one leads to ITERM"},
        {dax_report_oterm_without_top_level_port,
         " ATOM top|a Type: " + ff + " (atom id " + ida + ") with OTERM type " + out +
             "[0] does not lead to top-level port when it wants to reach ITERM type " + in + "[0]  of ATOM top|b Type : " +
             ff + " (atom id " + idb + ")"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(dax_test_internal_error([&] { c.report(a, q, d); }), c.message);
        // A null output terminal must stop on its own condition, before any message is put
        // together from it.
        EXPECT_EQ(dax_test_internal_error([&] { c.report(a, nullptr, d); }), "oterm != NULL");
    }
}
