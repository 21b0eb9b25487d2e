// The example designs made to fail the I/O checks, run through the
// periphery flow as a compile runs it: the design loaded into a compile of
// its part, the flow environments made, the family's modules created and
// the legality plug-ins loaded, then the flow's early placement.
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_hep/hep_atom_legality.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_description.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_luz/luz_atom_mod.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_atom_legality_plugin.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph_bosk/bosk.h"
#include "periph_jov/jov_env.h"
#include "periph_jov/jov_periph_flow.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_placer.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// One compile of an example design with the periphery flow ready to run.
class PexFlowDesigns : public ::testing::Test {
protected:
    void SetUp() override
    {
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
        PEX::load_hep_atom_legality_plugin();
    }
    void TearDown() override
    {
        end_compile();
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
    }

    // The early placement's answer; what was posted is in m_messages.
    bool run_early_placement(const std::string& name)
    {
        MSG_CAPTURE capture;
        std::unique_ptr<KRB_DESIGN_DESCRIPTION> design =
            KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(name));
        EXPECT_NE(design, nullptr) << name;
        if (design == nullptr) return false;
        CMP_FACADE* cmp = zof_create_fake_fitter_environment_for_design(*design, "");
        EXPECT_NE(cmp, nullptr) << name;
        if (cmp == nullptr) return false;
        m_compile = true;
        WAPL_CHIP* chip = WAPL_DB_MANAGER::create_instance("pex_flow")->create_chip(
            WAPL_DEVICE::get_device(cmp->get_part_name()));
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip));
        MARKU_ENV* marku = MARKU_ENV::create(cmp);
        marku->set_chip(KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry());
        m_amu.reset(LUZ_ATOM_MOD_MANAGER::get(false)->create_atom_mod_utility(static_cast<e_LUZ_ALGORITHM_TYPE_ENUM>(2)));
        marku->set_amu(m_amu.get());
        JOV_ENV::create();
        EXPECT_GT(BOSK::create_modules(cmp->get_family()), 0) << name;
        const bool placed = JOV_PERIPH_FLOW::early_place_load();
        for (const MSG_RECORD& m : capture.messages) m_messages += msg_render(m);
        return placed;
    }

    void end_compile()
    {
        if (!m_compile) return;
        JOV_PERIPH_FLOW::late_place_load();
        JOV_ENV::destroy();
        MARKU_ENV::destroy();
        m_amu.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        WAPL_DB_MANAGER::destroy_instance();
        zof_destroy_fake_fitter_environment();
        m_compile = false;
    }

    // The I/O cluster location that holds the placed pad cell of the name;
    // empty when there is none, also when a failed placement left no design.
    static std::string cluster_of(const std::string& pad_name)
    {
        const ZUD_DESIGN* design = JOV_ENV::exists() ? JOV_ENV::get()->get_design() : nullptr;
        if (design == nullptr) return std::string();
        for (const ZUD_CELL* cell : design->get_cells())
            if (cell->name() == pad_name && cell->location() != nullptr && !cell->location()->parents().empty())
                return cell->location()->parents().front()->name();
        return std::string();
    }

    std::string m_messages;

private:
    bool m_compile = false;
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> m_amu;
};

// Loading the library hands the flow the three whole-design steps it runs.
TEST(PexFlowHooks, TheLibraryHandsTheFlowItsWholeDesignSteps)
{
    const JOV_PERIPH_FLOW::HOOKS& hooks = JOV_PERIPH_FLOW::get_hooks();
    EXPECT_EQ(hooks.update_chip_voltage, &PEX::update_chip_voltage);
    EXPECT_EQ(hooks.final_io_check, &PEX::final_io_check);
    EXPECT_EQ(hooks.config_unbonded_pads, &PEX::pex_config_unbonded_pads);
}

TEST_F(PexFlowDesigns, UnsupportedStandardsAreReportedPerPin)
{
    EXPECT_FALSE(run_early_placement("io_bad_standards"));
    for (const char* text :
         {"Error (11989): I/O standard assignment '3.3-V LVTTL' to pin legacy is not supported by the device",
          "Error (12341): The input pin sense has a 3.3-V LVCMOS I/O standard, but the selected device does not "
          "support input pin operation with a 3.3-V LVCMOS I/O standard.",
          "Error (12342): Can't turn on open-drain option for differential I/O pin od_tx"})
        EXPECT_NE(m_messages.find(text), std::string::npos) << text << "\n" << m_messages;
    EXPECT_EQ(m_messages.find("Internal Error"), std::string::npos) << m_messages;
}

// Too many pins for the part stop the flow before placement; with the bank
// dump switched on the bank information is written first.
TEST_F(PexFlowDesigns, TooManyPinsStopBeforePlacement)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "pex_flow_designs_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::current_path(folder);
    cfg_set_on("pex_dump_io_bank_info");

    EXPECT_FALSE(run_early_placement("io_too_many"));
    end_compile();
    cfg_set_off("pex_dump_io_bank_info");
    EXPECT_TRUE(std::filesystem::is_regular_file("pex_io_bank_info.txt"));
    EXPECT_FALSE(std::filesystem::exists("pex_io_bank_info.post.txt"));
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);

    for (const char* text :
         {"Error (179000): Design requires ", " user-specified I/O pins -- too many to fit in the 31 user I/O pin "
          "locations available in the selected device",
          "Info (179001): Current design requires ",
          "Info (179002): Targeted device has 31 I/O pin locations available for user I/O -- 21 general-purpose I/O "
          "pins and 10 dual-purpose I/O pins"})
        EXPECT_NE(m_messages.find(text), std::string::npos) << text << "\n" << m_messages;
    EXPECT_EQ(m_messages.find("Internal Error"), std::string::npos) << m_messages;
}

// The example designs that are meant to fit place all their I/O, the
// reserved programming pins included, where their locations say.
TEST_F(PexFlowDesigns, ExampleDesignsPlaceTheirIoWhereTheirLocationsSay)
{
    const struct {
        const char* design;
        std::vector<std::pair<const char*, const char*>> pads; // pad, its cluster
    } cases[] = {
        {"counter", {{"clk", "IO_2A_0"}, {"clr_n", "IO_2B_0"}, {"~BRONEK_AS_CLK~", "SDM_IO0"},
                     {"~BRONEK_AS_DATA0~", "SDM_IO1"}, {"~BRONEK_MSEL2~", "SDM_IO9"}}},
        {"io_split", {{"~BRONEK_MSEL1~", "SDM_IO7"}}},
        {"regions", {}},
        {"partitioned", {}},
        // An LVDS receiver and a pseudo-differential transmitter on the pads
        // of their pins' locations, their negative halves on the partners.
        {"io_heavy", {{"refclk", "IO_1B_7"}, {"lvds_rx", "IO_1A_2"}, {"lvds_rx(n)", "IO_1A_3"},
                      {"lvds_tx", "IO_1A_4"}, {"lvds_tx(n)", "IO_1A_5"}}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(run_early_placement(c.design)) << c.design << "\n" << m_messages;
        EXPECT_EQ(m_messages.find("Error"), std::string::npos) << c.design << "\n" << m_messages;
        for (const auto& [pad, cluster] : c.pads) EXPECT_EQ(cluster_of(pad), cluster) << c.design << ": " << pad;
        end_compile();
        m_messages.clear();
    }
}

// The fitter's I/O rules report, made after the periphery flow has ended,
// judges the pins that have locations by their pads: each sits in a bank
// and on an available pad.
TEST_F(PexFlowDesigns, IoRulesJudgeTheLocatedPinsByTheirPads)
{
    ASSERT_TRUE(run_early_placement("io_heavy")) << m_messages;
    ASSERT_TRUE(JOV_PERIPH_FLOW::late_place_load());
    PEX::report_io_rules();
    const KUB_TABLE_OBJECT* details =
        kub_get_table_by_name(MARKU_ENV::get()->cmp()->get_report()->get_current_folder(), "I/O Rules Details");
    ASSERT_NE(details, nullptr);
    std::map<std::string, std::vector<std::string>> by_id;
    for (int i = 1; i < details->get_number_of_rows(); ++i) {
        const std::vector<std::string> row = details->get_row(i)->get_texts();
        if (row.size() > 5) by_id[row[1]] = row;
    }
    for (const char* id : {"IO_000001", "IO_000003"}) {
        ASSERT_EQ(by_id.count(id), 1u) << id;
        EXPECT_EQ(by_id[id][0], "PASS") << id << ": " << by_id[id][5];
        EXPECT_EQ(by_id[id][5], "0 such failures found.") << id;
    }
}

// A design that fits places whatever order the placer's seed gives its
// candidates: an early pin that takes the one bank a later pin needs is
// moved again. In io_split the LVDS output can go to any of three banks but
// the pseudo-differential 1.5 V output only to one of them.
TEST_F(PexFlowDesigns, AFittingDesignPlacesWhateverTheSeed)
{
    struct SEED_RESTORER {
        ~SEED_RESTORER() { zud_set_seed(1); }
    } restore_seed;
    for (int seed = 1; seed <= 9; ++seed) {
        zud_set_seed(seed);
        EXPECT_TRUE(run_early_placement("io_split")) << seed << "\n" << m_messages;
        EXPECT_EQ(m_messages.find("Error"), std::string::npos) << seed << "\n" << m_messages;
        EXPECT_EQ(cluster_of("~BRONEK_MSEL1~"), "SDM_IO7") << seed;
        end_compile();
        m_messages.clear();
    }
}

// Two outputs of different VCCIO constrained into one bank.
TEST_F(PexFlowDesigns, PinsOfOneBankWithDifferentVccioAreReportedPerPin)
{
    EXPECT_FALSE(run_early_placement("io_bank_clash"));
    for (const char* text :
         {"Error (11924): Bank '2A' has conflicting VCCIO settings",
          "Error (11928): 'dout' with I/O standard 1.8 V, was constrained to be within bank '2A'",
          "Info (11929): '1.8 V' is a valid VCCIO value",
          "Error (11928): 'sout' with I/O standard 1.5 V, was constrained to be within bank '2A'",
          "Info (11929): '1.5 V' is a valid VCCIO value"})
        EXPECT_NE(m_messages.find(text), std::string::npos) << text << "\n" << m_messages;
    EXPECT_EQ(m_messages.find("Internal Error"), std::string::npos) << m_messages;
}

} // namespace
