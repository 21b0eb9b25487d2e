// Package models: the values they take from the pin or the family, their
// sections in a netlist, their key, and the factory's choice of sections.
#include "zeb_board_test_support.h"

#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_package_model.h"

#include <algorithm>

namespace {

using ZebPackageModel = ZebBoardTest;

std::vector<std::string> placed(const ZEB_PACKAGE_MODEL& package, int* nodes = nullptr)
{
    WERBO_WAVSIM_NETLIST netlist;
    WERBO_NODE* a = netlist.get_node_by_name("a", true);
    WERBO_NODE* b = netlist.get_node_by_name("b", true);
    package.instantiate(&netlist, a, b, netlist.get_ground_node());
    EXPECT_TRUE(netlist.get_build_errors().empty());
    if (nodes != nullptr) *nodes = netlist.get_number_of_nodes() - 3; // besides a, b and the reference
    return zeb_list_elements(netlist);
}

TEST_F(ZebPackageModel, SectionsChainSeriesRAndLWithShuntCapacitors)
{
    PAK_PIN* p = pin({});
    p->set_package_r(1.0);
    p->set_package_l(5e-9);
    p->set_package_c(5e-12);

    int nodes = -1;
    EXPECT_EQ(placed(ZEB_RLC_PACKAGE_MODEL(p, 0), &nodes), std::vector<std::string>{"R a b 1e-06"});
    EXPECT_EQ(nodes, 0);
    EXPECT_EQ(placed(ZEB_RLC_PACKAGE_MODEL(p, 1), &nodes),
              (std::vector<std::string>{"R a x1 1", "L x1 b 5e-09", "C b gnd 5e-12", "R a gnd 1e+12"}));
    EXPECT_EQ(nodes, 1);

    // Five sections: R a-x1, L x9-b, C at b, then per inner section R, L,
    // C and a leak; nine inner nodes, leaks at x2, x4, x6, x8 and at a.
    const std::vector<std::string> five = placed(ZEB_RLC_PACKAGE_MODEL(p, 5), &nodes);
    EXPECT_EQ(nodes, 9);
    const std::vector<std::string> expected = {
        "R a x1 0.2",      "L x9 b 1e-09",    "C b gnd 1e-12",
        "R x2 x3 0.2",     "L x1 x2 1e-09",   "C x2 gnd 1e-12",  "R x2 gnd 1e+12",
        "R x4 x5 0.2",     "L x3 x4 1e-09",   "C x4 gnd 1e-12",  "R x4 gnd 1e+12",
        "R x6 x7 0.2",     "L x5 x6 1e-09",   "C x6 gnd 1e-12",  "R x6 gnd 1e+12",
        "R x8 x9 0.2",     "L x7 x8 1e-09",   "C x8 gnd 1e-12",  "R x8 gnd 1e+12",
        "R a gnd 1e+12"};
    EXPECT_EQ(five, expected);
    EXPECT_EQ(ZEB_RLC_PACKAGE_MODEL(p, 5).stringify(), "3_5_1.000000e+00_5.000000e-09_5.000000e-12");
}

TEST_F(ZebPackageModel, PinsWithoutAllThreeValuesTakeTheFamilyDefaults)
{
    // Family 47 (MDS20), no pin values, no sections: the key still carries
    // the defaults.
    EXPECT_EQ(ZEB_RLC_PACKAGE_MODEL(pin({}), 0).stringify(), "3_0_3.145000e-01_1.360000e-09_6.300000e-13");
    PAK_PIN* partial = pin({});
    partial->set_package_r(2.0);
    partial->set_package_l(2e-9);
    EXPECT_EQ(ZEB_RLC_PACKAGE_MODEL(partial, 1).stringify(), "3_1_3.145000e-01_1.360000e-09_6.300000e-13");

    // Family 45: the general buffer's package.
    TearDown();
    zeb_make_current("KVS10");
    m_oracle = std::make_unique<PAK_ORACLE>();
    EXPECT_EQ(ZEB_RLC_PACKAGE_MODEL(pin({}), 5).stringify(), "3_5_1.523730e+00_5.969400e-09_3.506900e-12");
    // Another family has none.
    TearDown();
    zeb_make_current(zeb_register_part("PPKG", 9125, "KORVELA", 9125, {}));
    m_oracle = std::make_unique<PAK_ORACLE>();
    PAK_PIN* other = pin({}, DEV_IO_STANDARD_INVALID);
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_RLC_PACKAGE_MODEL package(other, 5); }), "Unknown family");
}

TEST_F(ZebPackageModel, FactoryChoosesTheSectionsFromSwitchesAndSetUp)
{
    struct CASE {
        bool ignore, lumped;
        ZEB_PACKAGE_MODEL_TYPE_ENUM type;
        unsigned sections;
    } cases[] = {
        {false, false, ZEB_PACKAGE_MODEL_TYPE_5SEG, 5},  {false, false, ZEB_PACKAGE_MODEL_TYPE_LUMPED, 5},
        {false, false, ZEB_PACKAGE_MODEL_TYPE_NONE, 0},  {false, true, ZEB_PACKAGE_MODEL_TYPE_5SEG, 1},
        {false, true, ZEB_PACKAGE_MODEL_TYPE_NONE, 0},   {true, false, ZEB_PACKAGE_MODEL_TYPE_5SEG, 0},
    };
    PAK_PIN* p = pin({});
    for (const CASE& c : cases) {
        c.ignore ? cfg_set_on("zeb_ignore_package_model") : cfg_set_off("zeb_ignore_package_model");
        c.lumped ? cfg_set_on("zeb_use_lumped_package_model") : cfg_set_off("zeb_use_lumped_package_model");
        ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
        setup.set_package_type(c.type);
        std::unique_ptr<ZEB_PACKAGE_MODEL, void (*)(const ZEB_PACKAGE_MODEL*)> package(
            ZEB_FACTORY::allocate_package_model(p, &setup), &ZEB_FACTORY::destroy);
        const auto* rlc = dynamic_cast<const ZEB_RLC_PACKAGE_MODEL*>(package.get());
        ASSERT_NE(rlc, nullptr);
        EXPECT_EQ(rlc->get_num_segments(), c.sections) << c.ignore << c.lumped << c.type;
    }
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_FACTORY::allocate_package_model(nullptr, &setup); }), "pin_config != NULL");
}

} // namespace
