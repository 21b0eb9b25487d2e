#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/dax/dax_roz_builder_checks.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DaxRozBuilderChecks, ZeroTimingArcsByFamilyAndType)
{
    gen_reset_hack_warnings_for_test();
    KRB_ATOM_NETLIST atoms;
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
    const CASE cases[] = {
        {656, false, "bypass ie for korvel cmu"},
        {718, false, "bypass ie for korvel hssi"},
        {790, false, nullptr},
        {656, true, nullptr},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NODE* atom = make(c.type);
        MSG_CAPTURE capture;
        std::string stopped;
        for (int round = 0; round < 2; ++round) {
            try {
                dax_report_zero_timing_arcs(atom, c.miradonte);
            } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
                stopped = e.condition();
            }
        }
        const std::string text = "FOUND ATOM WITH ZERO TIMING ARCS\nATOM_TYPE = ";
        if (c.banner == nullptr) {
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
