/*
 * Checks how the power-driven-compile utility picks its mode from a project option and which data
 * each mode loads. Normal mode takes clock domains only, while extra effort takes signal
 * activities through the ROV_UTILITY singleton. The tests follow the loaded table through its
 * life: loaded, marked stale by a netlist change, loaded again and destroyed. Because the
 * singleton is shared by the whole process, the fixture destroys it before and after each use.
 */
#include "fitter/gande/gande_pdc_utility.h"
#include "fitter/gande/test/gande_muv_fixture.h"

#include "db_krb_atom/krb_atom_oterm.h"
#include "db_kub/kub_report.h"
#include "power_rov/rov_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Option numbers for HUB_SETUP::set; both must be in the setup before the hub is built.
constexpr int PDC_EFFORT = 763;
constexpr int FMAX_REQUIREMENT = 2007;
const char* const FILES_READ = "Signal Activity Files Read";

// A hub with the project's power-driven-compile effort (none when empty)
// and a 100 MHz fmax requirement on every clock.
class PDC_FIXTURE : public MUV_FIXTURE {
public:
    explicit PDC_FIXTURE(std::optional<std::string> effort)
        : MUV_FIXTURE(effort ? HUB_SETUP().set(PDC_EFFORT, *effort).set(FMAX_REQUIREMENT, "100")
                             : HUB_SETUP().set(FMAX_REQUIREMENT, "100"))
    {
        // An instance left by an earlier test would make the instance_exists checks meaningless,
        // so it goes before the utility is created. If the hub could not be built, pdc stays null
        // and the tests stop at their ASSERT_NE.
        ROV_UTILITY::destroy_instance();
        if (hub != nullptr) pdc = std::make_unique<GANDE_PDC_UTILITY>();
    }
    ~PDC_FIXTURE() override
    {
        // The utility is released first, while the hub owned by the base class still exists; the
        // base destructor runs only after this body.
        pdc.reset();
        ROV_UTILITY::destroy_instance();
    }
    // Takes the atom's first output terminal, so the atom must exist and have at least one.
    KRB_ATOM_OTERM* oterm(const std::string& atom) const { return *atom_named(*hub, atom)->oterms().begin(); }
    // Counts the reports by name in the current folder, which shows whether a reload wrote a
    // second one.
    int files_read_reports() const
    {
        int count = 0;
        for (const auto& object : cmp->get_report()->get_current_folder()->get_objects())
            if (object->get_name() == FILES_READ) ++count;
        return count;
    }

    std::unique_ptr<GANDE_PDC_UTILITY> pdc;
};

} // namespace

TEST(GandePdcUtility, TheProjectOptionChoosesTheMode)
{
    // A missing option gives the same mode as 101, and a number the utility does not know, such as
    // 7, turns the feature off like 3 does.
    struct CASE {
        std::optional<std::string> effort;
        int mode;
    } cases[] = {{std::nullopt, GANDE_PDC_UTILITY::PDC_NORMAL},
                 {"3", GANDE_PDC_UTILITY::PDC_OFF},
                 {"101", GANDE_PDC_UTILITY::PDC_NORMAL},
                 {"102", GANDE_PDC_UTILITY::PDC_EXTRA_EFFORT},
                 {"7", GANDE_PDC_UTILITY::PDC_OFF}};
    for (const CASE& c : cases) {
        PDC_FIXTURE f(c.effort);
        ASSERT_NE(f.pdc, nullptr);
        const std::string what = c.effort.value_or("absent");
        EXPECT_EQ(f.pdc->get_pdc_mode(), c.mode) << what;
        EXPECT_EQ(f.pdc->pdc_is_on(), c.mode != GANDE_PDC_UTILITY::PDC_OFF) << what;
        EXPECT_EQ(f.pdc->normal_pdc_is_on(), c.mode == GANDE_PDC_UTILITY::PDC_NORMAL) << what;
        EXPECT_EQ(f.pdc->extra_effort_pdc_is_on(), c.mode == GANDE_PDC_UTILITY::PDC_EXTRA_EFFORT) << what;
        EXPECT_TRUE(f.pdc->get_should_do_mac_port_swapping());
    }
    // The fixtures of the loop are gone here, so there is no current compile and the constructor
    // stops with an internal error.
    EXPECT_EQ(internal_error_of([] { GANDE_PDC_UTILITY none; }), "cmp_facade != 0");
}

TEST(GandePdcUtility, EachLoadRunsOnlyInItsOwnMode)
{
    {
        PDC_FIXTURE f(std::nullopt); // normal
        ASSERT_NE(f.pdc, nullptr);
        // In normal mode this call does nothing: no power analysis is created and the data still
        // does not count as matching the netlist.
        f.pdc->load_signal_activity_data();
        EXPECT_FALSE(ROV_UTILITY::instance_exists());
        EXPECT_FALSE(f.pdc->sa_data_reflects_atom_netlist_exactly());
        f.pdc->load_clock_domain_data();
        EXPECT_TRUE(f.pdc->sa_data_reflects_atom_netlist_exactly());
        // The clock domains: the counter's registers run on clk, 100 MHz.
        EXPECT_EQ(f.pdc->get_clock_domain_id(f.oterm("cnt[0]")), 0);
        // The combinational atom is not clocked, so it has no domain and gets -1, while 0 is a
        // real domain.
        EXPECT_EQ(f.pdc->get_clock_domain_id(f.oterm("cnt[0]~comb")), -1);
        EXPECT_FLOAT_EQ(f.pdc->get_clock_fmax_requirement(f.oterm("cnt[1]")), 100.0f);
        EXPECT_EQ(internal_error_of([&] { f.pdc->get_clock_domain_id(nullptr); }), "oterm");
        // Clock domains carry no activities.
        EXPECT_EQ(internal_error_of([&] { f.pdc->get_toggle_rate(f.oterm("cnt[0]")); }), "out_signal_data");
    }
    {
        PDC_FIXTURE f(std::string("102"));
        ASSERT_NE(f.pdc, nullptr);
        // The reverse of the block above: in extra effort the clock domain load is the one that
        // does nothing.
        f.pdc->load_clock_domain_data();
        EXPECT_FALSE(ROV_UTILITY::instance_exists());
        EXPECT_FALSE(f.pdc->sa_data_reflects_atom_netlist_exactly());
    }
}

TEST(GandePdcUtility, FmaxOfANullTerminalIsZeroWithoutThePowerAnalysis)
{
    PDC_FIXTURE f(std::nullopt);
    ASSERT_NE(f.pdc, nullptr);
    // This getter answers a null terminal with 0, unlike the domain, toggle and probability
    // getters, which raise an internal error.
    EXPECT_EQ(f.pdc->get_clock_fmax_requirement(nullptr), 0.0f);
    EXPECT_FALSE(ROV_UTILITY::instance_exists());
}

TEST(GandePdcUtility, ActivitiesReloadAfterANetlistChangeWithoutASecondFilesReadReport)
{
    PDC_FIXTURE f(std::string("102"));
    ASSERT_NE(f.pdc, nullptr);
    f.pdc->load_signal_activity_data();
    ASSERT_TRUE(f.pdc->sa_data_reflects_atom_netlist_exactly());
    EXPECT_EQ(f.files_read_reports(), 1);
    // A register toggles at 12.5 % of its 100 MHz clock, the clock at twice
    // its frequency; half the time high.
    EXPECT_FLOAT_EQ(f.pdc->get_toggle_rate(f.oterm("cnt[2]")), 12.5f);
    // Worked out from the 100 MHz requirement: the clock changes twice a cycle, 2 x 100 = 200, and
    // the register 0.125 x 100 = 12.5.
    EXPECT_FLOAT_EQ(f.pdc->get_toggle_rate(f.oterm("clk~ibuf")), 200.0f);
    EXPECT_FLOAT_EQ(f.pdc->get_static_probability(f.oterm("cnt[2]")), 0.5f);
    EXPECT_EQ(internal_error_of([&] { f.pdc->get_static_probability(nullptr); }), "oterm");

    // A still-valid table is kept.
    f.pdc->load_signal_activity_data();
    EXPECT_EQ(f.files_read_reports(), 1);

    // Only marks the table as stale; nothing is recomputed until the next load.
    f.pdc->indicate_atom_netlist_is_modified();
    EXPECT_FALSE(f.pdc->sa_data_reflects_atom_netlist_exactly());
    f.pdc->load_signal_activity_data();
    EXPECT_TRUE(f.pdc->sa_data_reflects_atom_netlist_exactly());
    EXPECT_EQ(f.files_read_reports(), 1);
    EXPECT_FLOAT_EQ(f.pdc->get_toggle_rate(f.oterm("cnt[2]")), 12.5f);

    // Destroying the data also removes the shared power analysis, so a later load starts from
    // nothing.
    f.pdc->destroy_data();
    EXPECT_FALSE(ROV_UTILITY::instance_exists());
    EXPECT_FALSE(f.pdc->sa_data_reflects_atom_netlist_exactly());
}
