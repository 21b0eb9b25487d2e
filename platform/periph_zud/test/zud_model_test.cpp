// The periphery placement model: symbols, values, resources, the location
// tree and the design's cells.
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_resource.h"

#include "kfm_msg/msg_test_support.h"

#include <gtest/gtest.h>

namespace {

// Builds small devices and designs by hand and checks what the model objects answer, without
// running a placer. The helper below turns text into an interned symbol, and such symbols serve as
// types, resource names and values in the tests. Locations and cells are created by a device or a
// design local to the test, linked with add_child, and then given the resources, requirements or
// payloads that the look-ups are checked against. Symbols belong to no device, so the symbol test
// uses texts of its own.
ZUD_SYMBOL S(const char* text)
{
    return ZUD_SYMBOL::use(text);
}

TEST(ZudSymbol, InternsOnceAndLooksUpWithoutMaking)
{
    const ZUD_SYMBOL a = ZUD_SYMBOL::use("zud_test_symbol_a");
    EXPECT_EQ(a, ZUD_SYMBOL::use("zud_test_symbol_a"));
    EXPECT_EQ(a, ZUD_SYMBOL::lookup("zud_test_symbol_a"));
    EXPECT_STREQ(a.cname(), "zud_test_symbol_a");
    EXPECT_NE(a, ZUD_SYMBOL::use("zud_test_symbol_b"));

    // This text must not be passed to use anywhere in the test program, or the null answer
    // expected here would no longer hold.
    EXPECT_EQ(ZUD_SYMBOL::lookup("zud_test_never_used_text"), ZUD_SYMBOL::NULL_VALUE);
    // The look-up made nothing: it still finds nothing.
    EXPECT_EQ(ZUD_SYMBOL::lookup("zud_test_never_used_text"), ZUD_SYMBOL::NULL_VALUE);
    EXPECT_EQ(ZUD_SYMBOL::use(""), ZUD_SYMBOL::NULL_VALUE);
    EXPECT_STREQ(ZUD_SYMBOL::NULL_VALUE.cname(), "");
}

TEST(ZudVal, SymbolsAndIntegersCompareByKindAndValue)
{
    const ZUD_VAL sym(S("1.8V"));
    const ZUD_VAL num(18);
    EXPECT_EQ(sym, ZUD_VAL(S("1.8V")));
    EXPECT_NE(sym, num);
    EXPECT_EQ(sym.to_string(), "1.8V");
    EXPECT_EQ(num.to_string(), "18");
    // An integer has no symbol form: as_symbol gives the null symbol and does not intern the text
    // 18.
    EXPECT_EQ(num.as_symbol(), ZUD_SYMBOL::NULL_VALUE);
    // Null is a kind of its own and not the number zero: ZUD_VAL() is null, ZUD_VAL(0) an ordinary
    // integer.
    EXPECT_TRUE(ZUD_VAL().is_null());
    EXPECT_FALSE(ZUD_VAL(0).is_null());

    std::vector<ZUD_SYMBOL> symbols;
    // The integer leaves a null symbol in its place instead of being dropped, so positions in both
    // lists still correspond.
    zud_vals_to_symbols({sym, num}, symbols);
    EXPECT_EQ(symbols, (std::vector<ZUD_SYMBOL>{S("1.8V"), ZUD_SYMBOL::NULL_VALUE}));
}

TEST(ZudLocation, OwnedResourcesAreFreedOnceWithTheirLocation)
{
    // The live count is shared by the whole process, so the test compares with the count at its
    // start and not with zero.
    const long before = ZUD_RESOURCE::get_live_count();
    {
        ZUD_DEVICE device;
        ZUD_LOCATION* group = device.create_location(S("VCCIO_GROUP"), "G");
        ZUD_LOCATION* bank = device.create_location(S("IO_BANK"), "B");
        group->add_child(bank);
        ZUD_RESOURCE* shared = ZUD_RESOURCE::create_multivalue(S("VCCIO"), {S("1.8V"), S("3.3V")}, 4);
        // The flag marks the owner. The group frees the shared resource; the bank below adds it
        // with false and merely refers to it.
        group->add_resource(shared, true);
        bank->add_resource(shared, false);
        bank->add_resource(shared, false); // the same resource twice is held once
        bank->add_resource(ZUD_RESOURCE::create_simple(S("IO_BANK_TYPE_3V"), ZUD_VAL(), 1, 1), true);
        // Two new resources: the shared multi-value and the bank's simple one. Adding the shared
        // one three times made no copies.
        EXPECT_EQ(ZUD_RESOURCE::get_live_count(), before + 2);
        EXPECT_EQ(bank->resources().size(), 2u);
        // A look-up with a value also needs the resource to offer it: 3.3V is one of its choices,
        // 2.5V is not and gives null.
        EXPECT_EQ(bank->resource(S("VCCIO"), ZUD_VAL(S("3.3V"))), shared);
        EXPECT_EQ(bank->resource(S("VCCIO"), ZUD_VAL(S("2.5V"))), nullptr);
    }
    EXPECT_EQ(ZUD_RESOURCE::get_live_count(), before);
}

TEST(ZudLocation, WalksVisitSharedLocationsOnceInOrder)
{
    // Two banks under one group; a pad that both a single-ended and a
    // differential cluster hold.
    ZUD_DEVICE device;
    ZUD_LOCATION* group = device.create_location(S("VCCIO_GROUP"), "G");
    ZUD_LOCATION* b1 = device.create_location(S("IO_BANK"), "B1");
    ZUD_LOCATION* b2 = device.create_location(S("IO_BANK"), "B2");
    ZUD_LOCATION* se = device.create_location(S("IO_CLUSTER"), "SE");
    ZUD_LOCATION* diff = device.create_location(S("IO_CLUSTER"), "DIFF");
    ZUD_LOCATION* pad = device.create_location(S("IO_PAD"), "PAD");
    group->add_child(b1);
    group->add_child(b2);
    b1->add_child(se);
    b1->add_child(diff);
    se->add_child(pad);
    diff->add_child(pad);
    diff->add_resource(ZUD_RESOURCE::create_constant(S("DIFF_IO_IN"), ZUD_VAL(), 1), true);

    // Depth first, parents before children, in the order of add_child. PAD is reached through SE
    // and not repeated under DIFF, and the starting group is not listed.
    EXPECT_EQ(group->descendants(), (std::vector<ZUD_LOCATION*>{b1, se, pad, diff, b2}));
    EXPECT_EQ(group->descendants(S("IO_PAD")).size(), 1u);
    EXPECT_EQ(pad->parents(), (std::vector<ZUD_LOCATION*>{se, diff}));
    EXPECT_EQ(pad->ancestor(S("IO_BANK")), b1);
    // The search starts at the location itself, so a pad is its own IO_PAD ancestor. A type not
    // met on the way up gives null.
    EXPECT_EQ(pad->ancestor(S("IO_PAD")), pad);
    EXPECT_EQ(pad->ancestor(S("HSSI")), nullptr);
    EXPECT_EQ(pad->parent(S("IO_CLUSTER")), se);
    EXPECT_EQ(b1->child(S("IO_CLUSTER"), 1), diff);
    std::vector<ZUD_LOCATION*> with;
    // DIFF is the pad's second parent, so a search that followed first parents alone would miss
    // it.
    pad->get_ancestors_with_resource(with, S("DIFF_IO_IN"));
    EXPECT_EQ(with, std::vector<ZUD_LOCATION*>{diff});
    // Linking a location below itself or below its own descendant would close a cycle. The
    // expected string is the text of the failed condition, so rewording that condition breaks this
    // check.
    EXPECT_EQ(internal_error_of([&] { pad->add_child(group); }), "!is_below(child)");
    EXPECT_EQ(internal_error_of([&] { pad->add_child(pad); }), "!is_below(child)");
}

TEST(ZudLocation, TypeValuesCountAsResourcesAndPayloadsIndexTheDevice)
{
    ZUD_DEVICE device;
    ZUD_LOCATION* cluster = device.create_location(S("IO_CLUSTER"), "C");
    // The values of a resource named TYPE answer has_resource as if they were names, so
    // IO_INPUT_BUFFER is found although no resource is called that.
    cluster->add_resource(ZUD_RESOURCE::create_constant(S("TYPE"), {S("IO_INPUT_BUFFER"), S("IO_OUTPUT_BUFFER")}, 1),
                          true);
    EXPECT_TRUE(cluster->has_resource(S("IO_INPUT_BUFFER")));
    EXPECT_TRUE(cluster->has_resource(S("TYPE")));
    EXPECT_FALSE(cluster->has_resource(S("IO_PAD")));

    ZUD_LOCATION* other = device.create_location(S("IO_PAD"), "P");
    // Payloads may repeat. While both locations hold 77 the look-up gives cluster, the first to
    // get it; once cluster moves to 78, 77 must lead to the other holder and not to null.
    cluster->set_payload(77);
    other->set_payload(77);
    EXPECT_EQ(device.get_location_by_payload(77), cluster);
    cluster->set_payload(78);
    EXPECT_EQ(device.get_location_by_payload(77), other);
    EXPECT_EQ(device.get_location_by_payload(78), cluster);
    EXPECT_EQ(device.get_location_by_payload(79), nullptr);
    EXPECT_EQ(device.get_locations(S("IO_PAD")), std::vector<ZUD_LOCATION*>{other});
}

TEST(ZudCell, RequirementsTreeAndPayloads)
{
    ZUD_DESIGN design;
    ZUD_CELL* cluster = design.create_cell(S("IO_CLUSTER"), "pin_a");
    ZUD_CELL* pad = design.create_cell(S("IO_PAD"), "pin_a~pad");
    cluster->add_child(pad);
    pad->set_payload(12);
    cluster->add_requirement(ZUD_REQUIREMENT(S("VCCIO"), ZUD_VAL(S("1.8V")), 1, 0));
    // The same name and value again is held once, so together with SE_IO the cell has two
    // requirements, not three.
    cluster->add_requirement(ZUD_REQUIREMENT(S("VCCIO"), ZUD_VAL(S("1.8V")), 1, 0));
    // A null value asks for the name alone, which is why this one prints as SE_IO with no equals
    // sign.
    cluster->add_requirement(ZUD_REQUIREMENT(S("SE_IO"), ZUD_VAL(ZUD_SYMBOL::NULL_VALUE), 1, 0));

    EXPECT_EQ(cluster->get_requirements().size(), 2u);
    EXPECT_TRUE(cluster->has_requirement(S("VCCIO")));
    EXPECT_TRUE(cluster->has_requirement(S("VCCIO"), ZUD_VAL(S("1.8V"))));
    EXPECT_FALSE(cluster->has_requirement(S("VCCIO"), ZUD_VAL(S("3.3V"))));
    EXPECT_EQ(cluster->requirement(S("SE_IO"))->to_string(), "SE_IO");
    EXPECT_EQ(cluster->requirement(S("VCCIO"))->to_string(), "VCCIO=1.8V");
    EXPECT_TRUE(cluster->remove_requirement(S("SE_IO")));
    EXPECT_FALSE(cluster->has_requirement(S("SE_IO")));

    EXPECT_EQ(pad->ancestor(S("IO_CLUSTER")), cluster);
    EXPECT_EQ(cluster->ancestor(S("IO_CLUSTER")), cluster);
    EXPECT_EQ(design.get_cell_by_payload(12), pad);
    EXPECT_EQ(design.get_cell_by_payload(13), nullptr);
    // The cluster is already above the pad, so this link would close a cycle in the cell tree.
    EXPECT_EQ(internal_error_of([&] { pad->add_child(cluster); }), "c != child");

    // The link is listed at both ends, and its first cell stays the cluster even when it is
    // reached from the pad.
    ZUD_LINK* link = ZUD_LINK::create(cluster, S("O"), pad, S("I"), 3);
    EXPECT_EQ(cluster->links(), std::vector<ZUD_LINK*>{link});
    EXPECT_EQ(pad->links().front()->first_cell(), cluster);
}

} // namespace
