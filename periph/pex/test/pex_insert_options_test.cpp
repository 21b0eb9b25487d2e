// The I/O insertion's assignment work: the CLKUSR partition pin, the
// pin kinds of virtual-I/O names, and the transfer of a pin's assignments
// onto its pad.
#include "pex_insert_test_world.h"

#include "db_narv/narv_translator.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"
#include "db_zal/zal_section.h"
#include "db_zal/zal_source_component.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

namespace {

constexpr int PEX_IOPT_LOCATION = 189;
constexpr int PEX_IOPT_PARTITION_PIN = 1099;

// The example part of the family, made current; the namespace root gets a
// source component, where the compiler keeps its partition assignments.
struct PEX_IOPT_CLKUSR_WORLD : PEX_INSERT_WORLD {
    explicit PEX_IOPT_CLKUSR_WORLD(DEV_FAMILY_ENUM family)
    {
        EXPECT_TRUE(YUST_UTILITY::create_typical_device(family));
        ns->get_root()->set_source_component(ns->get_source_components()->create("top", 0));
    }
    ~PEX_IOPT_CLKUSR_WORLD()
    {
        YUST_UTILITY::reset_for_test();
        narv_reset_for_test();
    }
    // An input port located at the package pin.
    KRB_ATOM_NODE* located_input(const std::string& name, const std::string& pin)
    {
        KRB_ATOM_NODE* p = port(name, true, false);
        wire(p, reg(name + "_r"), DB_DATA_IN);
        assign(name, PEX_IOPT_LOCATION, pin);
        return p;
    }
    // The partition-pin assignments of the root's component.
    std::vector<ZAL_ASSIGNMENT*> partition_pins() const
    {
        std::vector<ZAL_ASSIGNMENT*> out;
        ZAL_SECTION* section = ZAL_SECTION::find_section(ns->get_root()->get_source_component(), 37, "");
        if (section != nullptr)
            for (const auto& a : section->assignments()) out.push_back(a.get());
        return out;
    }
};

} // namespace

// On family 47, the one port placed at the CLKUSR pin (G3 of the example
// part) gets a generated partition-pin assignment, which keeps its input
// buffer at the top; the pad made there takes the port's assignments.
TEST(PexInsertClkusr, OnePortAtClkusrPinGetsPartitionPin)
{
    PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
    KRB_ATOM_NODE* ck = w.located_input("ck", "PIN_G3");
    w.located_input("other", "PIN_A1");
    ASSERT_NE(PEX_INSERT_OP::get_location_pad(ck), nullptr);
    EXPECT_TRUE(PEX_INSERT_OP::get_location_pad(ck)->get_bool_data(DEV_PAD_BOOL_CLKUSR));
    MSG_CAPTURE capture;
    EXPECT_TRUE(w.run());
    EXPECT_TRUE(capture.has_debug("PEX: (CLKUSR) Successfuly created top partition pin assignment on boundary port ck!"));
    const std::vector<ZAL_ASSIGNMENT*> made = w.partition_pins();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->get_wob_type(), PEX_IOPT_PARTITION_PIN);
    EXPECT_EQ(made[0]->get_value_str(), "ON");
    EXPECT_EQ(made[0]->get_target_str(), "ck");
    const ZAL_OPTION* option =
        ZAL_OPTION::get_option(w.ns->get_instance_name("ck~pad"), PEX_IOPT_PARTITION_PIN, false);
    ASSERT_NE(option, nullptr);
    EXPECT_TRUE(option->get_bool_value());
    EXPECT_EQ(ZAL_OPTION::get_option(w.ns->get_instance_name("other~pad"), PEX_IOPT_PARTITION_PIN, false), nullptr);

    // A second run makes none.
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.partition_pins().size(), 1u);
}

// No assignment for two ports at CLKUSR pins, for a family without the
// rule, or when the port already has one (which is kept as it was).
TEST(PexInsertClkusr, NoAssignmentMade)
{
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
        w.located_input("a", "PIN_G3");
        w.located_input("b", "PIN_G3");
        EXPECT_TRUE(w.run());
        EXPECT_TRUE(w.partition_pins().empty());
    }
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_MIRADONTE);
        w.located_input("ck", "PIN_G3");
        w.assign("ck", PEX_IOPT_PARTITION_PIN, "OFF");
        MSG_CAPTURE capture;
        EXPECT_TRUE(w.run());
        EXPECT_FALSE(capture.has_debug("PEX: (CLKUSR) Successfuly created top partition pin assignment on boundary port ck!"));
        EXPECT_TRUE(w.partition_pins().empty());
        const ZAL_OPTION* option =
            ZAL_OPTION::get_option(w.ns->get_instance_name("ck~pad"), PEX_IOPT_PARTITION_PIN, false);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->get_value_str(), "OFF");
    }
    {
        PEX_IOPT_CLKUSR_WORLD w(DEV_FAMILY_KORVEL);
        w.located_input("ck", "PIN_G3");
        EXPECT_TRUE(w.run());
        EXPECT_TRUE(w.partition_pins().empty());
    }
}

// Virtual-I/O cells record the pin's direction in their name.
TEST(PexInsertUtil, VirtualIoNamesCarryPinKind)
{
    PEX_INSERT_WORLD w;
    PEX_INSERT_UTIL util(17, &w.amu, false, true);
    struct CASE {
        const char* name;
        bool input, output;
        unsigned flag;
    };
    const CASE cases[] = {
        {"vi", true, false, ZAL_INSTANCE_NAME_FLAG::INPUT_PIN},
        {"vo", false, true, ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN},
        {"vb", true, true, ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NODE* p = w.port(c.name, c.input, c.output);
        KRB_ATOM_NODE* cell = c.input && c.output ? util.create_virtual_bidir(p)
                              : c.input           ? util.create_virtual_input(p)
                                                  : util.create_virtual_output(p);
        const unsigned kinds = w.ns->get_instance_name(c.name)->get_flags().get_value() &
                               (ZAL_INSTANCE_NAME_FLAG::INPUT_PIN | ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN |
                                ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN);
        EXPECT_EQ(kinds, c.flag) << c.name;
        EXPECT_EQ(cell->get_instance_name(), w.ns->get_instance_name(c.name)) << c.name;
    }
}
