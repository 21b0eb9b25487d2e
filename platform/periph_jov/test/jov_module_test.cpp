// The framework's element names and the module helpers that need no
// compile: locations with gids, cells of atoms, the debug printer.
#include "periph_jov/jov_module.h"
#include "periph_jov/jov_translator.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"

#include <gtest/gtest.h>

namespace {

TEST(JovTranslator, NamesElementKindsBothWays)
{
    struct CASE {
        DEV_ELEMENT_ENUM element;
        const char* name;
    } cases[] = {
        {DEV_ELEMENT_IO_PAD, "IO_PAD"},
        {DEV_ELEMENT_IBUF, "IO_INPUT_BUFFER"},
        {DEV_ELEMENT_OBUF, "IO_OUTPUT_BUFFER"},
        {DEV_ELEMENT_IO_BANK, "IO_BANK"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(JOV_TRANSLATOR::get(c.element).name(), c.name);
        DEV_ELEMENT_ENUM back = DEV_ELEMENT_INVALID;
        EXPECT_TRUE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use(c.name), back)) << c.name;
        EXPECT_EQ(back, c.element);
    }
    DEV_ELEMENT_ENUM untouched = DEV_ELEMENT_IO;
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use("IO_CLUSTER"), untouched));
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use("IO_INBUF"), untouched)); // the framework's name only
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::NULL_VALUE, untouched));
    EXPECT_EQ(untouched, DEV_ELEMENT_IO);
    EXPECT_EQ(JOV_TRANSLATOR::get(DEV_ELEMENT_INVALID), ZUD_SYMBOL::NULL_VALUE);
}

class JOV_MODULE_TEST_MODULE : public JOV_MODULE {
public:
    const std::string& module_name() const override
    {
        static const std::string name = "JOV_MODULE_TEST_MODULE";
        return name;
    }
};

TEST(JovModule, LocationsCellsAndPrinterWithoutACompile)
{
    JOV_MODULE_TEST_MODULE module;
    // No device yet: nothing is made.
    EXPECT_EQ(module.create_location(ZUD_SYMBOL::use("IO_BANK"), "B"), nullptr);
    ZUD_DEVICE device;
    ZUD_DESIGN design;
    module.set_device(&device);
    module.set_design(&design);
    ZUD_LOCATION* bank = module.create_location(ZUD_SYMBOL::use("IO_BANK"), "B");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(module.get_gid_from_zud_location(bank), -1);
    ZUD_LOCATION* pad = module.create_location_with_gid(ZUD_SYMBOL::use("IO_PAD"), "P", 4242u);
    EXPECT_EQ(module.get_gid_from_zud_location(pad), 4242);
    EXPECT_EQ(device.get_location_by_payload(4242), pad);
    EXPECT_EQ(module.gid_to_string(4242u), "gid 4242"); // no device information
    EXPECT_EQ(module.create_location(4242u), nullptr);

    ZUD_RR_NODE* node = module.create_or_get_node(pad, ZUD_SYMBOL::use("OE"), true, false);
    EXPECT_EQ(module.create_or_get_node(pad, ZUD_SYMBOL::use("OE"), false, false), node);
    EXPECT_EQ(device.get_rr_nodes().size(), 1u);

    ZUD_CELL* cell = module.create_cell(ZUD_SYMBOL::use("IO_CLUSTER"), "c");
    EXPECT_EQ(cell->module(), &module);
    module.add_index_requirement_to_cell(cell, ZUD_SYMBOL::use("LANE"), 3);
    module.add_high_low_requirement_to_cell(cell, ZUD_SYMBOL::use("EDGE"), true);
    EXPECT_TRUE(cell->has_requirement(ZUD_SYMBOL::use("LANE"), ZUD_VAL(3)));
    EXPECT_TRUE(cell->has_requirement(ZUD_SYMBOL::use("EDGE"), ZUD_VAL(ZUD_SYMBOL::use("HIGH"))));
    std::vector<ZUD_CELL*> non_atom;
    module.get_non_atom_cells(non_atom);
    EXPECT_EQ(non_atom, std::vector<ZUD_CELL*>{cell});
    EXPECT_EQ(module.get_atom_from_zud_cell(cell), nullptr);
    EXPECT_EQ(module.user_name(cell, false), "c");

    JOV_MODULE::my_fprintf(nullptr, "%s", "nothing happens");
    std::string text;
    EXPECT_TRUE(module.get_user_string(DEV_ELEMENT_IO_PAD, text));
    EXPECT_EQ(text, "I/O pad");
    EXPECT_FALSE(module.get_user_string(DEV_ELEMENT_INVALID, text));
}

} // namespace
