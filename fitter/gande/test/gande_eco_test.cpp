// Change-order compiles on a real hub: family support, the skip of place
// and route, and the check of the previous fit's PLLs.
#include "gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "fitter/gande/gande_eco.h"
#include "fitter/gande/gande_eco_impl.h"
#include "koj_lof/lof_interface.h"

namespace {

// First argument to HUB_SETUP::set when a test replaces the family name.
constexpr int GANDE_ECO_VARIABLE_FAMILY = 355;
constexpr int ECO_COMPILATION_ON = 171062;

// The change-order flag has to be set before the hub is built, because construction already acts
// on it: it tells the compile about skipping place and route.
std::unique_ptr<GANDE_ENV> gande_eco_make_hub(HUB_FIXTURE& f, bool eco)
{
    f.cmp->set_eco_compile(eco);
    return std::make_unique<GANDE_ENV>(f.cmp, 0, nullptr);
}

// A PLL the previous fit left, with counters M = N = C = COUNTER.
KRB_ATOM_NODE* post_fit_pll(GANDE_ENV& env, int counter)
{
    KRB_ATOM_NODE* pll = KRB_ATOM_FACTORY::create_node(KRB_ATOM_QZV_PLL_ENUM, false);
    // This bit marks the atom as left by the previous fit; eco_preparation passes over PLLs
    // without it.
    pll->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
    env.get_atom_netlist()->add_node(pll);
    for (const LOF_INT_DATA_ENUM c : {LOF_INT_PLL_M_COUNTER, LOF_INT_PLL_N_COUNTER, LOF_INT_PLL_C_COUNTER})
        lof_current_interface()->set_int_data(pll, c, counter);
    return pll;
}

} // namespace

// A compile runs as a change order if it was asked for and the family supports it. Support comes
// from trait 59 or from the override switch, but the override cannot rescue an unknown family
// name.
TEST(GandeEco, FamilySupportDecidesWhetherACompileIsAChangeOrder)
{
    const struct {
        const char* name;
        HUB_SETUP setup;
        bool eco;
        bool supported;
    } cases[] = {
        {"trait 59", HUB_SETUP(), true, true},
        {"trait 59, full fit", HUB_SETUP(), false, true},
        {"no trait", HUB_SETUP().without_trait(59), true, false},
        {"override", HUB_SETUP().without_trait(59).switch_on("has_fitter_eco_support_override"), true, true},
        // An unknown family name is never supported.
        {"unknown", HUB_SETUP().set(GANDE_ECO_VARIABLE_FAMILY, "NOSUCH").switch_on("has_fitter_eco_support_override"), true,
         false},
    };
    for (const auto& c : cases) {
        // Switches once read are kept beyond the life of a hub, so each case drops them to have
        // its own setup read.
        GANDE_ECO_IMPL::reload_switches_for_test();
        HUB_FIXTURE f(c.setup);
        ASSERT_NE(f.cmp, nullptr) << c.name;
        auto hub = gande_eco_make_hub(f, c.eco);
        const GANDE_ECO* eco = hub->get_eco();
        EXPECT_EQ(eco->is_device_family_supported(), c.supported) << c.name;
        EXPECT_EQ(eco->is_eco_compile(), c.eco && c.supported) << c.name;
        EXPECT_EQ(eco->running_eco_is_valid(), c.eco && c.supported) << c.name;
        // The message appears once when the change order takes effect: the "no trait" case asks
        // for one without support and gets none.
        EXPECT_EQ(f.count_message(ECO_COMPILATION_ON), c.eco && c.supported ? 1 : 0) << c.name;
        EXPECT_FALSE(eco->is_eco_routing_modification_allowed()) << c.name;
        EXPECT_TRUE(eco->continue_processing_ecos()) << c.name;
    }
}

// Place and route is skipped by switch or by a mark on the netlist, and the force switch wins over
// both. The last part shows when the switches are read.
TEST(GandeEco, SkippingPlaceAndRoute)
{
    const struct {
        const char* name;
        std::vector<std::string> switches;
        bool netlist_mark;
        bool skip;
    } cases[] = {
        {"both switches", {"eco_force_vpr", "eco_skip_vpr"}, true, false},
        {"skip switch", {"eco_skip_vpr"}, false, true},
        {"netlist mark", {}, true, true},
        {"nothing", {}, false, false},
    };
    for (const auto& c : cases) {
        GANDE_ECO_IMPL::reload_switches_for_test();
        HUB_SETUP setup;
        for (const std::string& s : c.switches) setup.switch_on(s);
        HUB_FIXTURE f(setup);
        KRB_ATOM_NETLIST* netlist = nullptr;
        {
            // This short-lived hub serves to reach the netlist, which is still used after the hub
            // is gone. The mark must be set before the real hub is built, since the decision is
            // passed to the compile at construction.
            auto probe = gande_eco_make_hub(f, false);
            netlist = probe->get_atom_netlist();
        }
        if (c.netlist_mark) netlist->set_flag(GANDE_ECO_IMPL::NETLIST_FLAG_ECO_SKIP_VPR, true);
        auto hub = gande_eco_make_hub(f, true);
        EXPECT_EQ(hub->get_eco()->eco_skip_vpr(), c.skip) << c.name;
        EXPECT_EQ(f.cmp->get_skip_place_and_route(), c.skip) << "the compile was told at construction: " << c.name;
        EXPECT_TRUE(hub->get_eco()->post_vpr_eco_checks());
        // Starting from true proves that get_flag wrote the false. post_vpr_eco_checks has cleared
        // the mark, so a later compile does not skip because of this one.
        bool mark = true;
        EXPECT_TRUE(netlist->get_flag(GANDE_ECO_IMPL::NETLIST_FLAG_ECO_SKIP_VPR, mark));
        EXPECT_FALSE(mark) << c.name;
    }

    // Outside a change-order compile the switches are not read: they are
    // read by the first change-order question, whatever they said before.
    GANDE_ECO_IMPL::reload_switches_for_test();
    HUB_FIXTURE f;
    auto full = gande_eco_make_hub(f, false);
    const std::size_t lines = f.debug_lines_with("checking eco skip").size();
    EXPECT_FALSE(full->get_eco()->eco_skip_vpr());
    // One question adds two lines, since "checking eco skip" also occurs in the closing line "done
    // checking eco skip".
    EXPECT_EQ(f.debug_lines_with("checking eco skip").size(), lines + 2);
    EXPECT_EQ(f.debug_lines_with("done checking eco skip, false").size(), 1u);
    EXPECT_EQ(internal_error_of([&] { full->get_eco()->post_vpr_eco_checks(); }), "running_eco_is_valid()");
    // The switch is turned on after the full compile asked its question, with no reload in
    // between. The next hub still sees it, because that question did not read the switches.
    cfg_set_on("eco_skip_vpr");
    full.reset();
    auto eco = gande_eco_make_hub(f, true);
    EXPECT_TRUE(eco->get_eco()->eco_skip_vpr());
    // Drops the values read here so that later tests do not inherit the skip.
    GANDE_ECO_IMPL::reload_switches_for_test();
}

// eco_preparation returns false as soon as one PLL of the previous fit has counters the family's
// computation refuses, and is_eco_initial_check_ok repeats the result.
TEST(GandeEco, PreparationChecksEveryPllOfThePreviousFit)
{
    GANDE_ECO_IMPL::reload_switches_for_test();
    {
        HUB_FIXTURE f;
        auto full = gande_eco_make_hub(f, false);
        EXPECT_EQ(internal_error_of([&] { full->get_eco()->eco_preparation(); }), "running_eco_is_valid()");
    }
    HUB_FIXTURE f;
    auto hub = gande_eco_make_hub(f, true);
    GANDE_ECO* eco = hub->get_eco();
    EXPECT_TRUE(eco->eco_preparation()) << "no PLLs";
    EXPECT_TRUE(eco->is_eco_initial_check_ok());

    // The PLL computation knows this family's counters (up to 512).
    KRB_ATOM_NODE* a = post_fit_pll(*hub, 600);
    // a fails because 600 is above 512, and b and fresh because 0 is no usable counter. Clearing
    // the bit on fresh takes it out of the check.
    KRB_ATOM_NODE* b = post_fit_pll(*hub, 0);
    KRB_ATOM_NODE* fresh = post_fit_pll(*hub, 0);
    fresh->clear_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
    EXPECT_FALSE(eco->eco_preparation());
    EXPECT_FALSE(eco->is_eco_initial_check_ok());
    // 500 is within the limit of 512, so a is now accepted and b alone keeps the result false.
    lof_current_interface()->set_int_data(a, LOF_INT_PLL_M_COUNTER, 500);
    lof_current_interface()->set_int_data(a, LOF_INT_PLL_N_COUNTER, 500);
    lof_current_interface()->set_int_data(a, LOF_INT_PLL_C_COUNTER, 500);
    EXPECT_FALSE(eco->eco_preparation()) << "the second still fails";
    for (const LOF_INT_DATA_ENUM c : {LOF_INT_PLL_M_COUNTER, LOF_INT_PLL_N_COUNTER, LOF_INT_PLL_C_COUNTER})
        lof_current_interface()->set_int_data(b, c, 100);
    EXPECT_TRUE(eco->eco_preparation()) << "a PLL the previous fit did not leave is not checked";

    // Families the computation does not know: the older PLL model (counters
    // up to 64), or for four families no check at all.
    const DEV_FAMILY_ENUM family = f.cmp->get_family();
    const DEV_PART_ENUM part = f.cmp->get_part();
    const std::string part_name = f.cmp->get_part_name();
    const DEV_DEVICE_ENUM device = f.cmp->get_device_enum();
    const DEV_FAMILY_ENUM internal = f.cmp->get_internal_family();
    for (const int other : {30, 44, 9}) {
        // Only the family changes here. Under family 30 the older limit of 64 rejects counters of
        // 500 and 100, while 44 and 9 are among the families without a check and so pass.
        f.cmp->set_device(static_cast<DEV_FAMILY_ENUM>(other), internal, part, part_name, device);
        EXPECT_EQ(eco->eco_preparation(), other != 30) << other;
    }
    // The compile gets its real family back before the hub and the fixture are destroyed.
    f.cmp->set_device(family, internal, part, part_name, device);
}
