// The generation-6 module's capacity check before placement, on placement
// devices and designs made by hand: which pads count as what, and which
// shortage is reported.
#include "kfm_msg/msg_test_support.h"
#include "periph_zud/zud_placer.h"
#include "pex_gen6_test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These helpers assemble a bare device and design piece by piece, so that a test fixes how many
// pads of each kind exist and how many are wanted. Both sides state their kind as properties:
// resources on the cluster location above a pad, requirements on the cluster cell above a pad
// cell. Once both sides are set up, a test calls pre_placement_legality_checks() and reads the
// outcome from the captured messages and debug lines. Pins that must count as already placed need
// a ZUD_PLACER run before that call.
class PEX_GEN6_CAPACITY_WORLD : public PEX_GEN6_TEST_WORLD {
public:
    PEX_GEN6_CAPACITY_WORLD() { make(); }

    static ZUD_RESOURCE* flag(const char* name) { return ZUD_RESOURCE::create_constant(ZUD_SYMBOL::use(name), ZUD_VAL(), 1); }

    // A pad location under a single-ended cluster with the resources;
    // bonded unless told otherwise.
    ZUD_LOCATION* pad(std::initializer_list<const char*> cluster_resources, bool bonded = true)
    {
        // The number is taken once, before the cluster is created, so cluster and pad share it.
        // Each call adds locations, so the next call gets a larger number and the names stay
        // distinct.
        const std::string n = std::to_string(device.get_locations().size());
        ZUD_LOCATION* cluster = device.create_location(module->IO_CLUSTER, "cluster" + n);
        cluster->add_resource(flag("SE_IO"), true);
        for (const char* r : cluster_resources) cluster->add_resource(flag(r), true);
        ZUD_LOCATION* p = device.create_location(module->IO_PAD, "pad" + n);
        cluster->add_child(p);
        // Bonding is marked on the pad itself, while the kinds are marked on its cluster. Both
        // have to be read to decide what a pad counts as.
        if (bonded) p->add_resource(flag("BONDED_IO_PAD"), true);
        return p;
    }
    void pads(int count, std::initializer_list<const char*> cluster_resources)
    {
        for (int i = 0; i < count; ++i) pad(cluster_resources);
    }
    // A transceiver pad: a differential cluster with "HSSI" above it.
    ZUD_LOCATION* hssi_pad()
    {
        // The pad keeps its single-ended cluster and gains a second parent here. "HSSI" is only on
        // that second parent, so looking at the single-ended cluster alone would leave the pad
        // without a kind.
        ZUD_LOCATION* p = pad({});
        ZUD_LOCATION* diff = device.create_location(module->IO_CLUSTER, "diff" + p->name());
        diff->add_resource(flag("DIFF_IO_IN"), true);
        diff->add_resource(flag("HSSI"), true);
        diff->add_child(p);
        return p;
    }

    // An I/O cluster cell with one pad cell and the property requirements.
    ZUD_CELL* cluster(std::initializer_list<const char*> requirements, ZUD_CELL* parent = nullptr)
    {
        const std::string n = std::to_string(design.get_cells().size());
        ZUD_CELL* c = design.create_cell(module->IO_CLUSTER, "pin" + n);
        for (const char* r : requirements) c->add_requirement(ZUD_REQUIREMENT(ZUD_SYMBOL::use(r), ZUD_VAL(), 1, 0));
        c->add_child(design.create_cell(module->IO_PAD, "pin" + n + "~pad"));
        // A pad cell can also get its kind from what lies above its cluster: under a transceiver
        // channel cell it counts as HSSI although the cluster itself asks for nothing.
        if (parent != nullptr) parent->add_child(c);
        return c;
    }
    void clusters(int count, std::initializer_list<const char*> requirements)
    {
        for (int i = 0; i < count; ++i) cluster(requirements);
    }

    const MSG_RECORD* error() const
    {
        for (const MSG_RECORD& m : capture.messages)
            if (m.severity == 'E') return &m;
        return nullptr;
    }
    // The text may stand anywhere in the line, since the module puts its own prefix in front of
    // it. The first match is returned, and an empty string means that no line matched.
    std::string debug_line(const std::string& start) const
    {
        for (const std::string& l : capture.debug_lines)
            if (l.find(start) != std::string::npos) return l;
        return "";
    }
};

} // namespace

// Programming pins placed on dual-purpose locations count against the
// general-purpose pins; the shortage names both parts of each side.
TEST(PexGen6Capacity, GeneralPurposeShortageCountsDualPurposePins)
{
    PEX_GEN6_CAPACITY_WORLD w;
    PEX_GEN6& m = *w.module;
    w.pads(8, {"GPIO"});
    w.pads(3, {"PROGRAMMING_PAD", "DUAL_PURPOSE_PROGRAMMING_PAD", "GPIO"});
    // These two pins are placed before the ten general-purpose ones exist. An unplaced programming
    // pin would count as dedicated, and with all twelve pins on eleven pads the placer could not
    // succeed.
    w.clusters(2, {"PROGRAMMING_PAD"});
    {
        ZUD_PLACER placer(&w.device, &w.design);
        ASSERT_TRUE(placer.place());
    }
    w.clusters(10, {"GPIO"});

    EXPECT_FALSE(m.pre_placement_legality_checks());
    const MSG_RECORD* e = w.error();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, 179000);
    EXPECT_EQ(e->text, "Design requires 12 user-specified I/O pins -- too many to fit in the 11 user I/O pin locations "
                       "available in the selected device");
    ASSERT_EQ(e->sub_messages.size(), 2u);
    EXPECT_EQ(e->sub_messages[0].id, 179001);
    EXPECT_NE(e->sub_messages[0].text.find("requires 12 user-specified I/O pins -- 10 normal user-specified I/O pins "
                                           "and 2 programming pins"),
              std::string::npos);
    EXPECT_EQ(e->sub_messages[1].id, 179002);
    EXPECT_NE(e->sub_messages[1].text.find("has 11 I/O pin locations available for user I/O -- 8 general-purpose I/O "
                                           "pins and 3 dual-purpose I/O pins"),
              std::string::npos);
    // Demand is 10 + 2 = 12 and supply is 8 + 3 = 11, so the check fails by one pin.
    EXPECT_EQ(w.debug_line("TOO Many GPIOs"), "PEX: TOO Many GPIOs: (10 GPIO + 2 dual-purpose) / (8 + 3 dual-purpose)");
    EXPECT_NE(w.debug_line("Design wants to use 12 I/O pads: (10 GPIO, 0 PLOVA_3VIO, 0 HSSI, 0 HPS_IO, 0 "
                           "DEDICATED_PROGRAMMING, 2 DUAL_PURPOSE_GPIO_PROG,  0 JTAG"),
              "");
}

// What each pad location counts as: an unbonded pad only in the total and
// its own column, an HPS pad with "GPIO" as both, a pad under a UIB memory
// stack as UIB even unbonded, an unplaced programming pin as dedicated.
TEST(PexGen6Capacity, SupplyAndDemandColumns)
{
    PEX_GEN6_CAPACITY_WORLD w;
    PEX_GEN6& m = *w.module;
    w.pad({"GPIO", "PLOVA_3VIO"}, false);
    w.pad({"HPS_IO", "GPIO"});
    w.pad({"JTAG_PAD"});
    w.pad({"PROGRAMMING_PAD"});
    w.pad({"PROGRAMMING_PAD", "DUAL_PURPOSE_PROGRAMMING_PAD", "GPIO"});
    // This pad gets two parents, a "GPIO" cluster and the stack. The stack decides: the pad
    // appears in the UIB column and in neither the GPIO nor the unbonded one.
    ZUD_LOCATION* stacked = w.pad({"GPIO"}, false);
    ZUD_LOCATION* stack = w.device.create_location(ZUD_SYMBOL::use("UIB_STACK"), "stack");
    stack->add_resource(PEX_GEN6_CAPACITY_WORLD::flag("UIB_MSTACK"), true);
    stack->add_child(stacked);
    w.hssi_pad();
    w.cluster({"PROGRAMMING_PAD"});
    w.cluster({"HPS_IO", "GPIO"});

    EXPECT_TRUE(m.pre_placement_legality_checks());
    EXPECT_EQ(w.error(), nullptr);
    // Seven pads fill eight column entries because the HPS pad stands under both GPIO and HPS_IO.
    // That is the one GPIO entry: the unbonded pad, the stacked pad and the dual-purpose pad add
    // nothing there.
    EXPECT_EQ(w.debug_line("Device has"),
              "PEX: PEX_GEN6: Device has 7 I/O pads: (1 UNBONDED, 1 GPIO, 0 PLOVA_3VIO, 1 HSSI, 0 ESRAM, 1 UIB, 1 HPS_IO, 1 "
              "DEDICATED_PROGRAMMING, 1 DUAL_PURPOSE_GPIO_PROG, 1 JTAG, 0 SDM, 0 general refclk, 0 HSSI refclk, 0 DIB, "
              "0 UNCATEGORIZED)");
    // The design side differs from the device side: a cell asking for both "HPS_IO" and "GPIO"
    // counts as HPS_IO alone, so the columns add up to the two pads.
    EXPECT_EQ(w.debug_line("Design wants"),
              "PEX: PEX_GEN6: Design wants to use 2 I/O pads: (0 GPIO, 0 PLOVA_3VIO, 0 HSSI, 1 HPS_IO, 1 "
              "DEDICATED_PROGRAMMING, 0 DUAL_PURPOSE_GPIO_PROG,  0 JTAG, 0 SDM, 0 HSSI refclk, 0 ESRAM IO, 0 UIB IO, 0 "
              "DIB IO, 0 UNCATEGORIZED)");
}

// Only the first shortage of the chain is reported; an extra programming pin
// that a free dual-purpose pad takes is no shortage, and the 3V check still
// runs after it.
TEST(PexGen6Capacity, FirstShortageOfTheChain)
{
    struct CASE {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything and must
        // reach everything through the world.
        void (*setup)(PEX_GEN6_CAPACITY_WORLD&);
        int id;
        std::string text; // a part of the error's text
    };
    const CASE cases[] = {
        {"transceiver before JTAG",
         [](PEX_GEN6_CAPACITY_WORLD& w) {
             // Both kinds are one short, with two cells against one pad each. The expected text
             // names only HSSI, which shows that it is checked before JTAG.
             w.hssi_pad();
             w.pad({"JTAG_PAD"});
             ZUD_CELL* channel = w.design.create_cell(w.module->HSSI_TX_CHANNEL_CLUSTER, "channel");
             w.cluster({}, channel);
             w.cluster({}, channel);
             w.clusters(2, {"JTAG_PAD"});
         },
         179003, "requires 2 HSSI I/O pin resources -- too many to fit in the 1 HSSI"},
        {"JTAG",
         [](PEX_GEN6_CAPACITY_WORLD& w) {
             w.pad({"JTAG_PAD"});
             w.clusters(2, {"JTAG_PAD"});
         },
         179006, "requires 2 JTAG I/O pin resources -- too many to fit in the 1 JTAG"},
        {"SDM",
         [](PEX_GEN6_CAPACITY_WORLD& w) { w.clusters(1, {"SDM_PAD"}); },
         18882, "Design requires 1 SDM I/O pins -- too many to fit in the 0 SDM I/O pin locations"},
        {"dedicated programming beyond the free dual-purpose pads",
         [](PEX_GEN6_CAPACITY_WORLD& w) {
             // One dedicated pad plus one free dual-purpose pad gives a supply of 2, so the third
             // programming pin is the one that fails.
             w.pad({"PROGRAMMING_PAD"});
             w.pad({"PROGRAMMING_PAD", "DUAL_PURPOSE_PROGRAMMING_PAD", "GPIO"});
             w.clusters(3, {"PROGRAMMING_PAD"});
         },
         179005, "requires 3 dedicated programming I/O pin resources -- too many to fit in the 2 dedicated"},
        {"absorbed programming overflow, then 3V",
         [](PEX_GEN6_CAPACITY_WORLD& w) {
             // Two programming pins fit on one dedicated and one dual-purpose pad, so that step
             // passes. The two 3V pins against one 3V pad then give the error.
             w.pad({"PROGRAMMING_PAD"});
             w.pad({"PROGRAMMING_PAD", "DUAL_PURPOSE_PROGRAMMING_PAD", "GPIO"});
             w.pad({"PLOVA_3VIO"});
             w.clusters(2, {"PROGRAMMING_PAD"});
             w.clusters(2, {"PLOVA_3VIO"});
         },
         18882, "Design requires 2 3VIO PADs I/O pins -- too many to fit in the 1 3VIO PADs I/O pin locations"},
        {"UIB memory stack",
         [](PEX_GEN6_CAPACITY_WORLD& w) { w.clusters(1, {"UIB_MSTACK"}); },
         18882, "Design requires 1 UIB_IO PADs I/O pins"},
        {"everything fits", [](PEX_GEN6_CAPACITY_WORLD& w) { w.pads(2, {"GPIO"}); w.clusters(2, {"GPIO"}); }, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PEX_GEN6_CAPACITY_WORLD w;
        c.setup(w);
        EXPECT_EQ(w.module->pre_placement_legality_checks(), c.id == 0);
        const MSG_RECORD* e = w.error();
        if (c.id == 0) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->id, c.id);
        EXPECT_NE(e->text.find(c.text), std::string::npos) << e->text;
        // error() returns just the first error, so the count is needed to prove that the chain
        // stopped there.
        EXPECT_EQ(std::count_if(w.capture.messages.begin(), w.capture.messages.end(),
                                [](const MSG_RECORD& r) { return r.severity == 'E'; }),
                  1);
    }
}

// A pad cell or pad location of no known kind stops the compile.
TEST(PexGen6Capacity, UncategorisedPadsAreInternalErrors)
{
    {
        PEX_GEN6_CAPACITY_WORLD w;
        w.cluster({});
        EXPECT_EQ(internal_error_of([&] { w.module->pre_placement_legality_checks(); }),
                  "PEX_GEN6 was unable to categorize some pad cells");
    }
    {
        PEX_GEN6_CAPACITY_WORLD w;
        // The cluster still has "SE_IO" and the pad is bonded, but neither property names a kind,
        // so the pad matches no column.
        w.pad({});
        EXPECT_EQ(internal_error_of([&] { w.module->pre_placement_legality_checks(); }),
                  "PEX_GEN6 was unable to categorize some pad locations");
        EXPECT_NE(w.debug_line("PAD location that is uncategorized"), "");
    }
}
