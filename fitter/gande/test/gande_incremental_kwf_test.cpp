// Routing constraints from the previous compile's routing.
#include "gande_hub_fixture.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_kwf/kwf_wrapper.h"
#include "fitter/gande/gande_incremental_utility.h"

#include <gtest/gtest.h>

namespace {

// The hub's chip entry routes two output terminals over three elements.
struct ROUTED {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> hub;
    KRB_RE_NETLIST re;
    KRB_RE_NETLIST* previous = nullptr;

    ROUTED()
    {
        hub = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        previous = hub->get_chip_db_entry()->get_re_netlist();
        hub->get_chip_db_entry()->set_re_netlist(&re);
    }
    ~ROUTED()
    {
        hub->get_chip_db_entry()->set_re_netlist(previous);
        kwf_drl_set_kwf_wrapper_ptr(nullptr);
    }
    void route()
    {
        std::vector<KRB_ATOM_OTERM*> oterms;
        for (KRB_ATOM_NODE* node : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::LOCAL))
            for (KRB_ATOM_OTERM* oterm : node->oterms())
                if (oterms.size() < 2) oterms.push_back(oterm);
        ASSERT_EQ(oterms.size(), 2u);
        re.add_node(0x80000001u)->add_oterm(oterms[0]);
        re.add_node(0x80000002u)->add_oterm(oterms[0]);
        re.add_node(0x80000003u)->add_oterm(oterms[1]);
    }
    GANDE_INCREMENTAL_UTILITY* utility() const { return hub->get_netlist_reuse_utility(); }
};

} // namespace

TEST(GandeIncrementalKwf, RoutingBecomesConstraintsOnlyInFastFitsAndChangeOrders)
{
    {
        // Nothing routed, nothing current: no constraints, nothing made.
        ROUTED r;
        ASSERT_NE(r.fixture.cmp, nullptr);
        EXPECT_FALSE(r.utility()->re_to_kwf());
        EXPECT_FALSE(r.utility()->has_routing_constraints());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }
    {
        // A current wrapper without nets goes.
        ROUTED r;
        kwf_drl_kwf_wrapper_factory();
        EXPECT_FALSE(r.utility()->re_to_kwf());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
    }
    {
        // Routing in an ordinary compile is a fault of the flow.
        ROUTED r;
        r.route();
        try {
            r.utility()->re_to_kwf();
            ADD_FAILURE() << "routing accepted in an ordinary compile";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition(), "Non-ECO flow with RE netlist in pre-fitter!");
        }
    }
    for (bool eco : {true, false}) {
        ROUTED r;
        r.route();
        if (eco) r.fixture.cmp->set_eco_compile(true);
        else r.fixture.cmp->set_fast_recompile(true);
        MSG_CAPTURE capture;
        EXPECT_TRUE(r.utility()->re_to_kwf());
        EXPECT_TRUE(r.utility()->has_routing_constraints());
        ASSERT_NE(kwf_drl_get_kwf_wrapper_ptr(), nullptr);
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_num_nets(), 2);
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_kind(), 3);
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr()->get_level(), 2);
        EXPECT_TRUE(capture.has_debug("KWF: Preserving routing for 2 nets..."));
        // A second call keeps the current constraints.
        KWF_WRAPPER* current = kwf_drl_get_kwf_wrapper_ptr();
        EXPECT_TRUE(r.utility()->re_to_kwf());
        EXPECT_EQ(kwf_drl_get_kwf_wrapper_ptr(), current);
        r.fixture.cmp->set_eco_compile(false);
        r.fixture.cmp->set_fast_recompile(false);

        // The text form: one net a line, never written through a link.
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("kwf_test_" + std::to_string(::getpid()) + ".kwf");
        ASSERT_TRUE(current->write_text_file(file.string(), false, nullptr));
        std::ifstream in(file);
        std::string header, first, second;
        std::getline(in, header);
        std::getline(in, first);
        std::getline(in, second);
        EXPECT_EQ(header, "# routing constraints: 2 nets");
        EXPECT_NE(first.find(": 0x80000001 0x80000002"), std::string::npos) << first;
        EXPECT_NE(second.find(": 0x80000003"), std::string::npos) << second;
        std::filesystem::remove(file);
        std::filesystem::create_symlink(std::filesystem::temp_directory_path() / "kwf_test_target", file);
        EXPECT_FALSE(current->write_text_file(file.string(), true, r.hub->get_atom_netlist()));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / "kwf_test_target"));
        std::filesystem::remove(file);
    }
}
