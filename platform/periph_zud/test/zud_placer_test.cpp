// The periphery placer on small devices: requirement matching against
// shared resources, failures and their messages, candidate order, seeds,
// user constraints and backtracking.
#include "periph_zud/zud_placer.h"
#include "periph_zud/zud_resource.h"

#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs the whole placer on hand-built devices and checks the locations, resource bindings and
// failures it leaves behind. A test builds a device and a design, gives the cells requirements
// and, where needed, regions, anchors or fixed locations, and then calls place(), whose result
// tells whether everything was placed. A module attached to the cells can record the placer's
// questions and steer the outcome through its answers. Message captures are opened before place(),
// since the failures are reported during that call.
ZUD_SYMBOL zud_placer_symbol(const std::string& text)
{
    return ZUD_SYMBOL::use(text);
}

// A device of one VCCIO group over banks of clusters, each cluster with
// one pad: the VCCIO multi-value is owned by the group and shared by the
// banks and clusters.
struct ZUD_PLACER_TEST_DEVICE {
    ZUD_DEVICE device;
    // Clusters of all banks in one row, bank by bank: with three clusters per bank, index 4 is
    // B1_C1, the second cluster of the second bank.
    std::vector<ZUD_LOCATION*> clusters;
    std::vector<ZUD_LOCATION*> banks;

    // Makes the tree top down and links each location to its parent before going deeper. Names are
    // built from the parent's name, so the first pad of the first bank is B0_C0_PAD.
    ZUD_PLACER_TEST_DEVICE(int banks_count, int clusters_per_bank)
    {
        ZUD_LOCATION* group = device.create_location(zud_placer_symbol("VCCIO_GROUP"), "G");
        // The last argument is the room for uses, one for each cluster: 2 banks of 4 clusters give
        // 8.
        ZUD_RESOURCE* vccio = ZUD_RESOURCE::create_multivalue(zud_placer_symbol("VCCIO"), {zud_placer_symbol("1.2V"), zud_placer_symbol("1.8V"), zud_placer_symbol("3.3V")},
                                                              banks_count * clusters_per_bank);
        // The group is the one owner; banks and clusters add the same pointer with false. A
        // voltage bound through one cluster is therefore bound for the whole device.
        group->add_resource(vccio, true);
        for (int b = 0; b < banks_count; ++b) {
            ZUD_LOCATION* bank = device.create_location(zud_placer_symbol("IO_BANK"), "B" + std::to_string(b));
            group->add_child(bank);
            bank->add_resource(vccio, false);
            banks.push_back(bank);
            for (int c = 0; c < clusters_per_bank; ++c) {
                ZUD_LOCATION* cluster = device.create_location(zud_placer_symbol("IO_CLUSTER"), bank->name() + "_C" + std::to_string(c));
                bank->add_child(cluster);
                cluster->add_resource(vccio, false);
                ZUD_LOCATION* pad = device.create_location(zud_placer_symbol("IO_PAD"), cluster->name() + "_PAD");
                cluster->add_child(pad);
                clusters.push_back(cluster);
            }
        }
    }
};

// Makes a cluster cell with one pad cell below it, the same shape as the device's clusters, so
// placing the pin means finding a place for both. The voltage requirement sits on the cluster and
// takes one use. Without a module argument, a null pointer goes to add_module.
ZUD_CELL* add_pin(ZUD_DESIGN& design, const std::string& name, const char* vccio, ZUD_MODULE* module = nullptr)
{
    ZUD_CELL* cluster = design.create_cell(zud_placer_symbol("IO_CLUSTER"), name);
    ZUD_CELL* pad = design.create_cell(zud_placer_symbol("IO_PAD"), name + "~pad");
    cluster->add_child(pad);
    cluster->add_module(module);
    cluster->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("VCCIO"), ZUD_VAL(zud_placer_symbol(vccio)), 1, 0));
    return cluster;
}

// Records what the placer asks and answers as told.
class ZUD_PLACER_TEST_MODULE : public ZUD_MODULE {
public:
    const std::string& module_name() const override
    {
        static const std::string name = "ZUD_PLACER_TEST_MODULE";
        return name;
    }
    // Changes the candidate list in place, and the placer goes on with what is left here. The copy
    // is taken after the reversal, so it can be compared with the order of the questions in
    // `asked`; a later call for the same cell replaces it.
    void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations) override
    {
        if (reverse) std::reverse(locations.begin(), locations.end());
        if (cell->type() == zud_placer_symbol("IO_CLUSTER")) sorted[cell] = locations;
    }
    // Notes the question before answering it, so refused locations appear in `asked` as well.
    bool can_likely_place(ZUD_CELL* cell, ZUD_LOCATION* location) override
    {
        asked[cell].push_back(location);
        return refused.count(location) == 0;
    }
    // With `lock` set the answer is true for clusters and false for other cells, such as their
    // pads.
    bool lock_placed_cells(ZUD_CELL* cell) override { return lock && cell->type() == zud_placer_symbol("IO_CLUSTER"); }
    void user_error(const ZUD_FAILED_CONSTRAINT& failure, ZUD_MSG_OVERRIDE& override_message) override
    {
        // A failure can come without a requirement, as when a cell has no location to try; an
        // empty name is recorded then, which keeps one entry for each failure told.
        failures.push_back(failure.requirement() ? failure.requirement()->name().name() : "");
        if (own_text) {
            auto* msg = new MSG_E();
            // The part from the slash on does not show up in the finished text: for cell b the
            // capture reads "Pin b wants another VCCIO".
            msg->fill_args(std::string_view("Pin %1!s! wants another VCCIO/ETEST_OWN"), failure.cell()->name());
            msg->set_id(297901);
            // Setting a message puts it in place of the placer's own. When `own_text` is off the
            // override stays untouched and the placer's text is used.
            override_message.set_message(msg);
        }
    }

    bool reverse = false;
    bool lock = false;
    bool own_text = false;
    // Locations that can_likely_place turns down. It starts empty, so by default nothing is
    // refused.
    std::set<ZUD_LOCATION*> refused;
    std::map<ZUD_CELL*, std::vector<ZUD_LOCATION*>> sorted;
    std::map<ZUD_CELL*, std::vector<ZUD_LOCATION*>> asked;
    std::vector<std::string> failures;
};

TEST(ZudPlacer, SharedMultiValueTakesSixPinsAndRejectsASeventhVoltage)
{
    // Eight clusters share one voltage. Six pins at 1.8V leave two clusters free, so the odd pin
    // fails because of its voltage and not for lack of room.
    ZUD_PLACER_TEST_DEVICE dev(2, 4);
    ZUD_DESIGN design;
    ZUD_PLACER_TEST_MODULE module;
    std::vector<ZUD_CELL*> pins;
    // The six pins are created before the odd one. If the odd pin were placed first, it would bind
    // the group to 3.3V and the failures would fall on the others.
    for (int i = 0; i < 6; ++i) pins.push_back(add_pin(design, "pin" + std::to_string(i), "1.8V", &module));
    ZUD_CELL* odd = add_pin(design, "odd", "3.3V", &module);

    MSG_CAPTURE capture;
    ZUD_PLACER placer(&dev.device, &design);
    EXPECT_FALSE(placer.place());
    for (ZUD_CELL* pin : pins) {
        ASSERT_TRUE(pin->is_placed()) << pin->name();
        EXPECT_EQ(pin->location()->type(), zud_placer_symbol("IO_CLUSTER"));
        ASSERT_TRUE(pin->children().front()->is_placed());
        // The pad cell has to sit under the very cluster its pin took, not just on some free pad.
        EXPECT_EQ(pin->children().front()->location()->parent(), pin->location());
    }
    // Asking one cluster is enough, as its VCCIO resource is the one shared by the group.
    EXPECT_EQ(dev.clusters.front()->resource(zud_placer_symbol("VCCIO"))->bound(), std::vector<ZUD_VAL>{ZUD_VAL(zud_placer_symbol("1.8V"))});
    EXPECT_FALSE(odd->is_placed());

    ASSERT_EQ(placer.get_failures().size(), 1u);
    const ZUD_FAILED_CONSTRAINT& f = placer.get_failures().front();
    EXPECT_EQ(f.kind(), ZUD_FAILED_CONSTRAINT::REQUIREMENT);
    EXPECT_EQ(f.cell(), odd);
    EXPECT_EQ(f.requirement()->name(), zud_placer_symbol("VCCIO"));
    // 3.3V is among the values on offer but the resource is bound to 1.8V, hence IN_USE. A value
    // outside the list would give NOT_OFFERED.
    EXPECT_EQ(f.reason(), ZUD_FAILED_CONSTRAINT::IN_USE);
    EXPECT_EQ(f.candidates().size(), 2u); // the two clusters left
    EXPECT_EQ(module.failures, std::vector<std::string>{"VCCIO"});
    // One message for the one failed pin; the placed pins add none.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages.front().id, static_cast<int>(ZUD_PLACER::MSG_ID_CANNOT_PLACE));
    EXPECT_NE(capture.messages.front().text.find("odd"), std::string::npos);
    EXPECT_NE(capture.messages.front().text.find("VCCIO=3.3V"), std::string::npos);
}

// A bank's requirement cell holds its group to a voltage without taking
// pad room: a group whose every pad holds a pin still takes it, and a
// voltage its pins exclude is refused whether or not the group is full.
TEST(ZudPlacer, BankRequirementCellsBindTheGroupVoltageWithoutTakingPads)
{
    struct CASE {
        const char* what;
        int pins;             // 1.8 V pins, of 4 pads
        const char* bank;     // the bank cell's voltage
        bool requirement_cell; // flagged as a requirement cell
        bool placed;          // everything placed
    };
    // Two banks of two clusters give the group room for 4 uses. The last case differs from the
    // first in the flag alone: as an ordinary cell the bank needs a use of its own, a fifth where
    // there are 4, so it fails although the voltage agrees.
    const CASE cases[] = {
        {"full group, agreeing bank", 4, "1.8V", true, true},
        {"room left, agreeing bank", 2, "1.8V", true, true},
        {"full group, other voltage", 4, "3.3V", true, false},
        {"room left, other voltage", 2, "3.3V", true, false},
        {"full group, bank as an ordinary cell", 4, "1.8V", false, false},
    };
    for (const CASE& c : cases) {
        ZUD_PLACER_TEST_DEVICE dev(2, 2);
        ZUD_DESIGN design;
        ZUD_PLACER_TEST_MODULE module;
        std::vector<ZUD_CELL*> pins;
        for (int i = 0; i < c.pins; ++i) pins.push_back(add_pin(design, "pin" + std::to_string(i), "1.8V", &module));
        ZUD_CELL* bank = design.create_cell(zud_placer_symbol("IO_BANK"), "B0~VCCIO_REQ");
        bank->set_requirement_cell(c.requirement_cell);
        bank->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("VCCIO"), ZUD_VAL(zud_placer_symbol(c.bank)), 1, 0));
        // The region ties the cell to bank B0. Without it B1 would fit equally well, and the
        // location check below could not name one bank.
        bank->set_region(ZUD_REGION_CONSTRAINT(dev.banks.front(), zud_placer_symbol("B0"), {}));
        MSG_CAPTURE capture;
        ZUD_PLACER placer(&dev.device, &design);
        EXPECT_EQ(placer.place(), c.placed) << c.what;
        if (!c.placed) {
            ASSERT_FALSE(capture.messages.empty()) << c.what;
            // Pins and bank cell both ask for VCCIO, so the check looks for that name and leaves
            // open which of them is reported.
            EXPECT_NE(capture.messages.front().text.find("VCCIO"), std::string::npos) << c.what;
        } else {
            for (ZUD_CELL* pin : pins) EXPECT_TRUE(pin->is_placed()) << c.what;
            EXPECT_EQ(bank->location(), dev.banks.front()) << c.what;
            // The count equals the number of pins, 4 or 2, which shows that the bank's requirement
            // was met without adding a use.
            EXPECT_EQ(dev.banks.front()->resource(zud_placer_symbol("VCCIO"))->used(), c.pins) << c.what;
        }
    }
}

TEST(ZudPlacer, ModuleTextReplacesTheFrameworkError)
{
    // Two clusters on one voltage: once pin a has bound 1.8V, pin b fails although a cluster is
    // still free.
    ZUD_PLACER_TEST_DEVICE dev(1, 2);
    ZUD_DESIGN design;
    ZUD_PLACER_TEST_MODULE module;
    module.own_text = true;
    add_pin(design, "a", "1.8V", &module);
    add_pin(design, "b", "3.3V", &module);
    MSG_CAPTURE capture;
    ZUD_PLACER placer(&dev.device, &design);
    EXPECT_FALSE(placer.place());
    // A single message shows that the module's text came instead of the placer's and not in
    // addition to it.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages.front().id, 297901);
    EXPECT_EQ(capture.messages.front().text, "Pin b wants another VCCIO");
}

TEST(ZudPlacer, ValueNeverOfferedAndNoLocationLeftAreTold)
{
    ZUD_PLACER_TEST_DEVICE dev(1, 1);
    ZUD_DESIGN design;
    // The device offers 1.2V, 1.8V and 3.3V, so this pin cannot be placed whatever else the design
    // holds.
    ZUD_CELL* bad = add_pin(design, "bad", "2.5V");
    // The device has no location of this type. There is no candidate to hold a requirement
    // against, so the failure is of the kind NO_LOCATION and names no resource.
    ZUD_CELL* none = design.create_cell(zud_placer_symbol("HSSI_REFCLK_CLUSTER"), "refclk");
    MSG_CAPTURE capture;
    ZUD_PLACER placer(&dev.device, &design);
    EXPECT_FALSE(placer.place());
    ASSERT_EQ(placer.get_failures().size(), 2u);
    // The checks by index rely on failures and messages coming in the same order, the pin first
    // and the clock cluster second.
    EXPECT_EQ(placer.get_failures()[0].cell(), bad);
    EXPECT_EQ(placer.get_failures()[0].reason(), ZUD_FAILED_CONSTRAINT::NOT_OFFERED);
    EXPECT_EQ(placer.get_failures()[1].cell(), none);
    EXPECT_EQ(placer.get_failures()[1].kind(), ZUD_FAILED_CONSTRAINT::NO_LOCATION);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[1].id, static_cast<int>(ZUD_PLACER::MSG_ID_NO_LOCATION));
    EXPECT_NE(capture.messages[1].text.find("HSSI_REFCLK_CLUSTER refclk"), std::string::npos);
}

TEST(ZudPlacer, CandidatesAreTriedInTheOrderSortLocationsLeaves)
{
    // The module reverses the framework's order and refuses the first two
    // candidates it leaves: the placer asks about them in that order and
    // takes the third.
    ZUD_PLACER_TEST_DEVICE dev(2, 3);
    ZUD_DESIGN design;
    struct REFUSING : ZUD_PLACER_TEST_MODULE {
        void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations) override
        {
            // The base version must run first: it reverses and records the list, and the two
            // locations refused below have to be the first two of that final order.
            ZUD_PLACER_TEST_MODULE::sort_locations(cell, locations);
            // Needs at least two candidates; the device above has 2 x 3 = 6.
            if (cell->type() == zud_placer_symbol("IO_CLUSTER")) refused = {locations[0], locations[1]};
        }
    } module;
    module.reverse = true;
    ZUD_CELL* pin = add_pin(design, "p", "1.2V", &module);
    ZUD_PLACER placer(&dev.device, &design);
    ASSERT_TRUE(placer.place());
    const std::vector<ZUD_LOCATION*>& sorted = module.sorted.at(pin);
    ASSERT_EQ(sorted.size(), 6u);
    std::vector<ZUD_LOCATION*> seeded(dev.clusters.begin(), dev.clusters.end());
    EXPECT_NE(sorted, seeded); // reversed and shuffled, not the device order
    // Exactly three questions: two refusals and one acceptance, after which the placer asks about
    // no further candidate.
    EXPECT_EQ(module.asked.at(pin), std::vector<ZUD_LOCATION*>(sorted.begin(), sorted.begin() + 3));
    EXPECT_EQ(pin->location(), sorted[2]);
}

// Places the given number of pins on a fresh device of 4 x 8 = 32 clusters and returns the
// location name of each cell that get_cells lists, with "-" for an unplaced one. Names are
// compared because the device ends with the call and each run has location objects of its own.
std::vector<std::string> place_names(int seed, int pins)
{
    zud_set_seed(seed);
    ZUD_PLACER_TEST_DEVICE dev(4, 8);
    ZUD_DESIGN design;
    for (int i = 0; i < pins; ++i) add_pin(design, "p" + std::to_string(i), "1.8V");
    ZUD_PLACER placer(&dev.device, &design);
    EXPECT_TRUE(placer.place());
    std::vector<std::string> names;
    for (ZUD_CELL* c : design.get_cells()) names.push_back(c->location() ? c->location()->name() : "-");
    // The seed is shared by the whole program, so it is put back to 1 for the tests that run
    // afterwards.
    zud_set_seed(1);
    return names;
}

TEST(ZudPlacer, SameSeedSamePlacement)
{
    EXPECT_EQ(place_names(7, 20), place_names(7, 20));
    // Twenty pins on 32 clusters allow so many arrangements that equal results for two seeds would
    // point to the seed having no effect.
    EXPECT_NE(place_names(7, 20), place_names(8, 20));
}

TEST(ZudPlacer, OptionTakesOneChoiceForAllHoldersAndBoundsTheUsersAtEachHolder)
{
    ZUD_DEVICE device;
    ZUD_LOCATION* bank = device.create_location(zud_placer_symbol("IO_BANK"), "B");
    // One choice for the bank and its clusters, one user at each of them.
    ZUD_RESOURCE* ip = ZUD_RESOURCE::create_option(zud_placer_symbol("IO_BANK_IP"), std::vector<ZUD_SYMBOL>{zud_placer_symbol("LVDS"), zud_placer_symbol("EMIF")}, 1);
    bank->add_resource(ip, true);
    // Five clusters for five cells, so no failure below can come from a lack of locations.
    for (int c = 0; c < 5; ++c) {
        ZUD_LOCATION* cluster = device.create_location(zud_placer_symbol("IO_CLUSTER"), "C" + std::to_string(c));
        bank->add_child(cluster);
        cluster->add_resource(ip, false);
        // A simple resource of two units, each use taking one.
        cluster->add_resource(ZUD_RESOURCE::create_simple(zud_placer_symbol("BONDED_IO_PAD"), ZUD_VAL(), 2, 1), true);
    }
    ZUD_DESIGN design;
    // Makes a cluster cell that takes `count` uses of the bank option and one bonded pad. With
    // room for one use at each holder, a count of 1 fits any free cluster and a count of 2 fits
    // none.
    auto cell = [&](const std::string& name, const char* ip_value, int count) {
        ZUD_CELL* c = design.create_cell(zud_placer_symbol("IO_CLUSTER"), name);
        c->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("IO_BANK_IP"), std::vector<ZUD_VAL>{ZUD_VAL(zud_placer_symbol(ip_value))}, count, 0));
        c->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("BONDED_IO_PAD"), ZUD_VAL(), 1, 0));
        return c;
    };
    ZUD_CELL* a = cell("a", "EMIF", 1);
    ZUD_CELL* b = cell("b", "EMIF", 1);
    // This cell wants the other choice. As soon as one cell has bound EMIF, LVDS is closed at each
    // cluster of the bank, even at the empty ones.
    ZUD_CELL* c = cell("c", "LVDS", 1);
    ZUD_CELL* d = cell("d", "EMIF", 1);
    // More than one holder's room.
    ZUD_CELL* e = cell("e", "EMIF", 2);
    MSG_CAPTURE capture;
    ZUD_PLACER placer(&device, &design);
    EXPECT_FALSE(placer.place());
    for (const ZUD_CELL* placed : {a, b, d}) EXPECT_TRUE(placed->is_placed());
    ASSERT_EQ(placer.get_failures().size(), 2u);
    for (const ZUD_FAILED_CONSTRAINT& f : placer.get_failures()) {
        // The two failures may come in either order.
        EXPECT_TRUE(f.cell() == c || f.cell() == e);
        EXPECT_FALSE(f.cell()->is_placed());
        EXPECT_EQ(f.requirement()->name(), zud_placer_symbol("IO_BANK_IP"));
        // One reason covers both cases: for c the option is bound to another value, for e a holder
        // has too little room.
        EXPECT_EQ(f.reason(), ZUD_FAILED_CONSTRAINT::IN_USE);
    }
    EXPECT_EQ(ip->bound(), std::vector<ZUD_VAL>{ZUD_VAL(zud_placer_symbol("EMIF"))});
    // Uses are counted in total and at each holder. The three EMIF cells make 3 in total with one
    // at each of their clusters, and the bank has 0 because no cell was placed on it.
    EXPECT_EQ(ip->used(), 3);
    EXPECT_EQ(ip->used_at(a->location()), 1);
    EXPECT_EQ(ip->used_at(bank), 0);
    EXPECT_EQ(a->location()->resource(zud_placer_symbol("BONDED_IO_PAD"))->used(), 1);
}

TEST(ZudPlacer, ConstrainedChildPullsItsTreeToTheConstrainedLocation)
{
    ZUD_PLACER_TEST_DEVICE dev(2, 3);
    ZUD_DESIGN design;
    ZUD_CELL* free_pin = add_pin(design, "free", "1.8V");
    ZUD_CELL* pinned = add_pin(design, "pinned", "1.8V");
    ZUD_CELL* anchored = add_pin(design, "anchored", "1.8V");
    ZUD_LOCATION* target_pad = dev.clusters[4]->child(zud_placer_symbol("IO_PAD"));
    ZUD_PLACER placer(&dev.device, &design);
    // The constraint is set on the pad cell, yet it decides the parent's place too: this pad lies
    // under clusters[4] alone, so the pin's cluster cell can go nowhere else.
    placer.set_fixed_location(pinned->children().front(), target_pad);
    // The cluster itself kept at or above another pad.
    placer.add_anchor(anchored, dev.clusters[1]->child(zud_placer_symbol("IO_PAD")));
    ASSERT_TRUE(placer.place());
    EXPECT_EQ(pinned->children().front()->location(), target_pad);
    EXPECT_EQ(pinned->location(), dev.clusters[4]);
    EXPECT_EQ(anchored->location(), dev.clusters[1]);
    // The free pin was created first and fits these clusters as well, so the checks show that it
    // does not end up on a location the constrained pins need.
    EXPECT_NE(free_pin->location(), dev.clusters[4]);
    EXPECT_NE(free_pin->location(), dev.clusters[1]);
}

TEST(ZudPlacer, RegionKeepsACellInsideItsBoxes)
{
    ZUD_PLACER_TEST_DEVICE dev(1, 4);
    for (int i = 0; i < 4; ++i) dev.clusters[static_cast<std::size_t>(i)]->set_exact_coordinate(i, 0, 0);
    ZUD_DESIGN design;
    ZUD_CELL* pin = add_pin(design, "p", "1.8V");
    // The clusters stand at x = 0, 1, 2 and 3 with y = 0. The box covers x from 3 to 5, so the
    // last cluster alone is inside, exactly on the edge: the bounds of a box are inclusive.
    pin->set_region(ZUD_REGION_CONSTRAINT({ZUD_BBOX(3, 0, 5, 0)}));
    ZUD_PLACER placer(&dev.device, &design);
    ASSERT_TRUE(placer.place());
    EXPECT_EQ(pin->location(), dev.clusters[3]);
}

TEST(ZudPlacer, BacktrackingMovesEarlierCellsOfTheRunLockedOrNotButNotThoseOfAnEarlierRun)
{
    // Two clusters; the first cell placed can go anywhere, the second only
    // to the cluster with the LVDS resource. The module leaves the LVDS
    // cluster first in the candidate order, so the first cell takes it.
    // The module's lock binds what comes after the placement: within a run
    // the placer still moves the cell; a cell placed by an earlier run stays.
    enum { SAME_RUN_UNLOCKED, SAME_RUN_LOCKED, EARLIER_RUN };
    for (int c : {SAME_RUN_UNLOCKED, SAME_RUN_LOCKED, EARLIER_RUN}) {
        ZUD_DEVICE device;
        ZUD_LOCATION* plain = device.create_location(zud_placer_symbol("IO_CLUSTER"), "PLAIN");
        ZUD_LOCATION* lvds = device.create_location(zud_placer_symbol("IO_CLUSTER"), "LVDS");
        // This resource makes one cluster the sole fit for the second cell. SE is added to both
        // clusters, so the first cell has somewhere to move to.
        lvds->add_resource(ZUD_RESOURCE::create_constant(zud_placer_symbol("LVDS"), ZUD_VAL(), 1), true);
        plain->add_resource(ZUD_RESOURCE::create_constant(zud_placer_symbol("SE"), ZUD_VAL(), 1), true);
        lvds->add_resource(ZUD_RESOURCE::create_constant(zud_placer_symbol("SE"), ZUD_VAL(), 1), true);
        ZUD_DESIGN design;
        struct LVDS_FIRST : ZUD_PLACER_TEST_MODULE {
            // Brings the LVDS cluster to the front whatever order the placer proposes, so the
            // first cell blocks the second in each case. The base version is not called, and
            // nothing is recorded in `sorted`.
            void sort_locations(ZUD_CELL*, std::vector<ZUD_LOCATION*>& locations) override
            {
                std::stable_partition(locations.begin(), locations.end(),
                                      [](ZUD_LOCATION* l) { return l->name() == "LVDS"; });
            }
        } module;
        module.lock = c != SAME_RUN_UNLOCKED;
        MSG_CAPTURE capture;
        // One requirement each: design order, "any" first.
        ZUD_CELL* any = design.create_cell(zud_placer_symbol("IO_CLUSTER"), "any");
        any->add_module(&module);
        any->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("SE"), ZUD_VAL(), 1, 0));
        if (c == EARLIER_RUN) {
            // This placer ends with the block, but the placement stays in the cells, where the
            // second placer finds it.
            ZUD_PLACER first(&device, &design);
            ASSERT_TRUE(first.place());
            // Checks the premise: if the first cell were not on the LVDS cluster, the second run
            // would have no conflict to fail on.
            ASSERT_EQ(any->location(), lvds);
        }
        // Created after the first run, so that run places the other cell with no knowledge of this
        // one.
        ZUD_CELL* needs = design.create_cell(zud_placer_symbol("IO_CLUSTER"), "needs");
        needs->add_module(&module);
        needs->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("LVDS"), ZUD_VAL(), 1, 0));
        ZUD_PLACER placer(&device, &design);
        EXPECT_EQ(placer.place(), c != EARLIER_RUN) << c;
        // In both cases with the lock set the cell ends up locked, also in SAME_RUN_LOCKED, where
        // it was moved during the run.
        EXPECT_EQ(any->is_locked(), c != SAME_RUN_UNLOCKED) << c;
        if (c != EARLIER_RUN) {
            EXPECT_EQ(any->location(), plain) << c;
            EXPECT_EQ(needs->location(), lvds) << c;
            // A count above zero shows that the first cell was placed and then moved, and not
            // simply placed second.
            EXPECT_GT(placer.get_num_backtracks(), 0) << c;
        } else {
            EXPECT_EQ(any->location(), lvds);
            EXPECT_FALSE(needs->is_placed());
        }
    }
}

} // namespace

namespace {

TEST(ZudPlacer, NamelessSummaryLetsClustersUseTheirPadsBondedResources)
{
    // Pads P0, P1 bonded, P2 not; single-ended clusters over each pad and a
    // differential cluster over P0 and P1, each summing up its pads.
    ZUD_DEVICE device;
    // The pads own these resources. The list keeps the pointers for the differential cluster's
    // summary and for the counts checked at the end.
    std::vector<ZUD_RESOURCE*> bonded;
    std::vector<ZUD_LOCATION*> se;
    for (int p = 0; p < 3; ++p) {
        ZUD_LOCATION* cluster = device.create_location(zud_placer_symbol("IO_CLUSTER"), "SE" + std::to_string(p));
        ZUD_LOCATION* pad = device.create_location(zud_placer_symbol("IO_PAD"), "P" + std::to_string(p));
        cluster->add_child(pad);
        std::vector<ZUD_RESOURCE*> members;
        if (p < 2) {
            bonded.push_back(ZUD_RESOURCE::create_simple(zud_placer_symbol("BONDED_IO_PAD"), ZUD_VAL(), 1, 1));
            pad->add_resource(bonded.back(), true);
            members.push_back(bonded.back());
        }
        // Given the null name, the summary answers under its members' names, so the cluster
        // appears to have BONDED_IO_PAD itself. The cluster owns the summary while the pads keep
        // the members. For P2 the member list is empty and the look-up finds nothing.
        cluster->add_resource(ZUD_RESOURCE::create_summary_active(members, ZUD_SYMBOL::NULL_VALUE), true);
        se.push_back(cluster);
    }
    ZUD_LOCATION* diff = device.create_location(zud_placer_symbol("IO_CLUSTER"), "DIFF");
    // These are the same two resources that SE0 and SE1 sum up, so a use taken through DIFF is
    // missing there as well.
    diff->add_resource(ZUD_RESOURCE::create_summary_active(bonded, ZUD_SYMBOL::NULL_VALUE), true);
    EXPECT_TRUE(se[0]->has_resource(zud_placer_symbol("BONDED_IO_PAD")));
    EXPECT_FALSE(se[2]->has_resource(zud_placer_symbol("BONDED_IO_PAD")));
    // The look-up returns a member, the first bonded pad's resource, and not the summary.
    EXPECT_EQ(diff->resource(zud_placer_symbol("BONDED_IO_PAD")), bonded[0]);

    ZUD_DESIGN design;
    ZUD_CELL* pair = design.create_cell(zud_placer_symbol("IO_CLUSTER"), "pair");
    // Two uses at one location: a single-ended cluster has at most one bonded pad, so DIFF is the
    // one that fits.
    pair->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("BONDED_IO_PAD"), ZUD_VAL(), 2, 0));
    ZUD_CELL* single = design.create_cell(zud_placer_symbol("IO_CLUSTER"), "single");
    single->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("BONDED_IO_PAD"), ZUD_VAL(), 1, 0));
    MSG_CAPTURE capture;
    ZUD_PLACER placer(&device, &design);
    EXPECT_FALSE(placer.place());
    // The pair takes both bonded pads; the single pin finds none left.
    EXPECT_EQ(pair->location(), diff);
    EXPECT_EQ(bonded[0]->used() + bonded[1]->used(), 2);
    ASSERT_EQ(placer.get_failures().size(), 1u);
    EXPECT_EQ(placer.get_failures()[0].cell(), single);
    // SE0 and SE1 do offer the resource, but its single unit on each pad is taken, so the reason
    // is IN_USE.
    EXPECT_EQ(placer.get_failures()[0].reason(), ZUD_FAILED_CONSTRAINT::IN_USE);
}

TEST(ZudPlacer, ChildrenBacktrackAmongSiblingsAndDeepTreesNeedNoDeepStack)
{
    ZUD_DEVICE device;
    ZUD_LOCATION* cluster = device.create_location(zud_placer_symbol("IO_CLUSTER"), "C");
    ZUD_LOCATION* pa = device.create_location(zud_placer_symbol("IO_PAD"), "PA");
    ZUD_LOCATION* pb = device.create_location(zud_placer_symbol("IO_PAD"), "PB");
    cluster->add_child(pa);
    cluster->add_child(pb);
    // PA offers X and Y, PB just X. The first pad cell fits both, the second fits PA alone, so a
    // first cell that starts on PA has to give way.
    pa->add_resource(ZUD_RESOURCE::create_constant(zud_placer_symbol("MODE"), std::vector<ZUD_SYMBOL>{zud_placer_symbol("X"), zud_placer_symbol("Y")}, 1), true);
    pb->add_resource(ZUD_RESOURCE::create_constant(zud_placer_symbol("MODE"), std::vector<ZUD_SYMBOL>{zud_placer_symbol("X")}, 1), true);
    // The last link of a chain of 3000 locations, each below the one before.
    ZUD_LOCATION* chain = device.create_location(zud_placer_symbol("CHAIN"), "L0");
    ZUD_LOCATION* chain_top = chain;
    // A walk that called itself once for each level would need 3000 nested calls here.
    for (int d = 1; d < 3000; ++d) {
        ZUD_LOCATION* next = device.create_location(zud_placer_symbol("CHAIN"), "L" + std::to_string(d));
        chain->add_child(next);
        chain = next;
    }

    ZUD_DESIGN design;
    ZUD_CELL* top = design.create_cell(zud_placer_symbol("IO_CLUSTER"), "pin");
    ZUD_CELL* first = design.create_cell(zud_placer_symbol("IO_PAD"), "first");
    ZUD_CELL* second = design.create_cell(zud_placer_symbol("IO_PAD"), "second");
    top->add_child(first);
    top->add_child(second);
    first->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("MODE"), ZUD_VAL(zud_placer_symbol("X")), 1, 0));
    second->add_requirement(ZUD_REQUIREMENT(zud_placer_symbol("MODE"), ZUD_VAL(zud_placer_symbol("Y")), 1, 0));
    ZUD_CELL* link = design.create_cell(zud_placer_symbol("CHAIN"), "c0");
    ZUD_CELL* last_cell = link;
    for (int d = 1; d < 3000; ++d) {
        ZUD_CELL* next = design.create_cell(zud_placer_symbol("CHAIN"), "c" + std::to_string(d));
        last_cell->add_child(next);
        last_cell = next;
    }

    ZUD_PLACER placer(&device, &design);
    // All levels share one type, so the top cell would match any link of the chain. Starting at L0
    // is the one choice that works: from L1 down there are 2999 locations for 3000 cells.
    placer.set_fixed_location(link, chain_top);
    ASSERT_TRUE(placer.place());
    // The first pad gave way to the second, which only PA can take.
    EXPECT_EQ(first->location(), pb);
    EXPECT_EQ(second->location(), pa);
    // The last cell on the last location means that each cell of the chain went exactly one level
    // below its parent.
    EXPECT_EQ(last_cell->location(), chain);
}

} // namespace

