// What the generation-6 module tells the placer about its cells: type
// words, pin names and the I/O message for a cell that found no location.
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_test_support.h"
#include "periph_jov/jov_translator.h"
#include "periph_zud/zud_placer.h"
#include "pex_gen6_test_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The module with its bank records open to the test.
class PEX_GEN6_ERRORS_PROBE : public PEX_GEN6 {
public:
    using PEX_GEN6::bank_cells;
};

class PEX_GEN6_ERRORS_WORLD : public PEX_GEN6_TEST_WORLD {
public:
    PEX_GEN6_ERRORS_WORLD()
    {
        module = std::make_unique<PEX_GEN6_ERRORS_PROBE>();
        module->set_framework_data(data);
        module->set_device(&device);
        module->set_design(&design);
    }
    PEX_GEN6_ERRORS_PROBE& probe() { return static_cast<PEX_GEN6_ERRORS_PROBE&>(*module); }

    static ZUD_SYMBOL sym(const char* name) { return ZUD_SYMBOL::use(name); }
    ZUD_CELL* cell(const char* type, const std::string& name, std::initializer_list<const char*> requirements = {},
                   ZUD_CELL* parent = nullptr)
    {
        ZUD_CELL* c = design.create_cell(sym(type), name);
        for (const char* r : requirements) c->add_requirement(ZUD_REQUIREMENT(sym(r), ZUD_VAL(), 1, 0));
        if (parent != nullptr) parent->add_child(c);
        return c;
    }
    ZUD_LOCATION* location(const char* type, const std::string& name, std::initializer_list<const char*> resources = {})
    {
        ZUD_LOCATION* l = device.create_location(sym(type), name);
        for (const char* r : resources) l->add_resource(ZUD_RESOURCE::create_constant(sym(r), ZUD_VAL(), 1), true);
        return l;
    }

    // What user_error hands back for the requirement (name, value) of the cell.
    struct ANSWER {
        int id = 0; // 0: no message
        std::string text;
        std::vector<std::string> subs;
        bool flag = false;
    };
    ANSWER fail(ZUD_CELL* c, const char* requirement, int reason, ZUD_VAL value = ZUD_VAL(),
                const std::vector<ZUD_LOCATION*>& candidates = {})
    {
        const ZUD_REQUIREMENT r(sym(requirement), value, 1, 0);
        std::set<ZUD_LOC_AND_EXTENT> set;
        for (ZUD_LOCATION* l : candidates) set.insert(ZUD_LOC_AND_EXTENT(l));
        const ZUD_FAILED_CONSTRAINT failure(0, c, &r, reason, set);
        ZUD_MSG_OVERRIDE override_message;
        module->user_error(failure, override_message);
        ANSWER a;
        a.flag = override_message.flag();
        if (MSG_POST* m = override_message.message()) {
            const MSG_RECORD rec = m->make_record();
            a.id = rec.id;
            a.text = rec.text;
            for (const MSG_RECORD& s : rec.sub_messages) a.subs.push_back(s.text);
        }
        return a;
    }
};

} // namespace

TEST(PexGen6Errors, UserTypeWords)
{
    PEX_GEN6_ERRORS_WORLD w;
    const struct {
        const char* type;
        const char* text;
        bool answer;
    } cases[] = {
        {"IO_CLUSTER", "pin", true},
        {"SE_IO", "single-ended", false},
        {"NEGATIVE_OBUF", "negative i/o output buffer", true},
        {"OCT_RZQ_PAD", "RZQ pin", true},
        {"PSEUDO_DIFF_IO_OUT", "pseudo-differential output", true},
        {"VCCIO", "Vccio", true},
        {"NOT_AN_IO_TYPE", "unchanged", false},
    };
    for (const auto& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(w.module->user_type(ZUD_SYMBOL::use(c.type), text), c.answer) << c.type;
        EXPECT_EQ(text, c.text) << c.type;
    }

    // A kind of element the I/O block holds takes the device's word for it.
    int named = 0;
    for (int e = 1; e < 4000 && named == 0; ++e) {
        DEV_ELEMENT_ENUM back = DEV_ELEMENT_INVALID;
        if (w.module->is_clusterable_element(static_cast<unsigned>(e)) &&
            JOV_TRANSLATOR::get(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(e)), back) && back == e)
            named = e;
    }
    ASSERT_NE(named, 0);
    std::string word;
    ASSERT_TRUE(w.module->get_user_string(static_cast<DEV_ELEMENT_ENUM>(named), word));
    std::string text;
    EXPECT_TRUE(w.module->user_type(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(named)), text));
    EXPECT_EQ(text, word);
}

// A cluster is named by its positive pad; the kind words of 184016 follow
// the cluster's requirements and buffers; reason 1 on a buffer-type
// requirement only sets the flag.
TEST(PexGen6Errors, ClusterMessages)
{
    PEX_GEN6_ERRORS_WORLD w;
    ZUD_CELL* pdiff = w.cell("IO_CLUSTER", "pdiff~CLUSTER", {"DIFF_IO_IN", "PSEUDO_DIFF_IO_OUT"});
    w.cell("IO_PAD", "top|pdiff", {}, pdiff);
    ZUD_CELL* bidir = w.cell("IO_CLUSTER", "bidir~CLUSTER", {"SE_IO"});
    ZUD_CELL* bidir_pad = w.cell("IO_PAD", "top|bidir", {}, bidir);
    w.cell("IO_INPUT_BUFFER", "bidir~ibuf", {}, bidir_pad);
    w.cell("IO_OUTPUT_BUFFER", "bidir~obuf", {}, bidir_pad);
    ZUD_CELL* bare = w.cell("IO_CLUSTER", "bare~CLUSTER", {"SE_IO"});
    ZUD_CELL* dout = w.cell("IO_CLUSTER", "dout~CLUSTER", {"DIFF_IO_OUT"});

    EXPECT_EQ(w.module->user_name(bidir, true), "pin top|bidir");
    EXPECT_EQ(w.module->user_name(bidir, false), "top|bidir");

    const struct {
        ZUD_CELL* cell;
        const char* requirement;
        int reason;
        int id;
        const char* text;
        bool flag;
    } cases[] = {
        {pdiff, "DIFF_IO_IN", 0, 184016,
         "There were not enough differential input with pseudo-differential output pin locations available", false},
        {pdiff, "DIFF_IO_IN", 1, 0, "", true},
        {bidir, "BONDED_IO_PAD", 0, 184016, "There were not enough single-ended bidirectional pin locations available",
         false},
        {bidir, "GPIO", 1, 184016, "There were not enough single-ended bidirectional pin locations available", false},
        {dout, "SE_IO", 0, 184016, "There were not enough differential output pin locations available", false},
        {bidir, "NEGATIVE_PAD", 1, 184017, "Pad is not the negative pad of a differential pin pair", false},
        {bare, "PROGRAMMING_PAD", 0, 184016, "There were not enough programming pin locations available", false},
        {bare, "JTAG_PAD", 1, 184016, "There were not enough jtag pin locations available", false},
        {bare, "OCT_RZQ_PAD", 0, 0, "", false},
        {bidir_pad, "NEGATIVE_PAD", 0, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cell->name()) + " " + c.requirement + " " + std::to_string(c.reason));
        const auto a = w.fail(c.cell, c.requirement, c.reason);
        EXPECT_EQ(a.id, c.id);
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.flag, c.flag);
    }

    // A failing "TYPE" whose value is the type of a cell below the cluster.
    EXPECT_EQ(w.fail(bidir, "TYPE", 0, ZUD_VAL(w.sym("IO_OUTPUT_BUFFER"))).id, 184016);
    EXPECT_EQ(w.fail(bidir, "TYPE", 0, ZUD_VAL(w.sym("OCT_CAL_BLOCK"))).id, 0);

    // A cluster without buffers has no kind unless the switch allows it.
    EXPECT_EQ(internal_error_of([&] { w.fail(bare, "BONDED_IO_PAD", 0); }), "unknown IO");
    cfg_set_on("pex_allow_io_cluster_with_no_pad");
    EXPECT_EQ(w.fail(bare, "BONDED_IO_PAD", 0).text, "There were not enough weird IO pin locations available");
    cfg_reset_for_test();
}

// "IO_FUNCTION" on 3V locations only asks for a 3V standard (19261); other
// candidates leave the framework's message.
TEST(PexGen6Errors, NonThreeVoltStandardOnNperstLocations)
{
    PEX_GEN6_ERRORS_WORLD w;
    ZUD_CELL* c = w.cell("IO_CLUSTER", "rst~CLUSTER", {"SE_IO"});
    w.cell("IO_PAD", "top|rst", {}, c);
    ZUD_LOCATION* a = w.location("IO_CLUSTER", "a", {"PLOVA_3VIO"});
    ZUD_LOCATION* b = w.location("IO_CLUSTER", "b", {"PLOVA_3VIO"});
    ZUD_LOCATION* plain = w.location("IO_CLUSTER", "plain");

    const auto three_volt = w.fail(c, "IO_FUNCTION", 0, ZUD_VAL(), {a, b});
    EXPECT_EQ(three_volt.id, 19261);
    EXPECT_NE(three_volt.text.find("Signal top|rst has been constrained"), std::string::npos);
    EXPECT_NE(three_volt.text.find("USE_AS_3V_GPIO ON -to top|rst'"), std::string::npos);
    EXPECT_EQ(w.fail(c, "IO_FUNCTION", 0, ZUD_VAL(), {a, plain}).id, 0);
}

// A bank that cannot take a VCCIO because another bank of its VCCIO group
// asks for other voltages lists the banks of the group: those with a
// requirement first, then the unset ones; with none that disagrees, the
// generic voltage message stands.
TEST(PexGen6Errors, VccioConflictAcrossBanks)
{
    PEX_GEN6_ERRORS_WORLD w;
    PEX_GEN6& m = *w.module;
    // Candidates come in location order: the lone bank's group, which has
    // no requirement, is looked at first and its bank is listed as unset.
    ZUD_LOCATION* lone = w.location("IO_BANK", "3A");
    ZUD_LOCATION* lone_group = w.location("VCCIO_GROUP", "vccio1");
    lone_group->add_child(lone);
    ZUD_LOCATION* group = w.location("VCCIO_GROUP", "vccio0");
    ZUD_LOCATION* b2a = w.location("IO_BANK", "2A");
    ZUD_LOCATION* b2b = w.location("IO_BANK", "2B");
    ZUD_LOCATION* b2c = w.location("IO_BANK", "2C");
    for (ZUD_LOCATION* b : {b2a, b2b, b2c}) group->add_child(b);

    ZUD_CELL* bank_cell = w.design.create_cell(m.IO_BANK, "bank 2A");
    ZUD_VAL v33(ZUD_SYMBOL::use("3.3V"));

    // No bank of the group is set yet.
    auto a = w.fail(bank_cell, "VCCIO", 0, v33, {b2a});
    EXPECT_EQ(a.id, 179008);
    EXPECT_EQ(a.text, "Could not find enough available I/O pin locations that can be configured to use a VCCIO "
                      "voltage of 3.3V");

    ZUD_CELL* set_a = w.design.create_cell(m.IO_BANK, "req 2A");
    set_a->add_requirement(ZUD_REQUIREMENT(m.VCCIO, ZUD_VAL(ZUD_SYMBOL::use("1.8V")), 1, 0));
    ZUD_CELL* set_c = w.design.create_cell(m.IO_BANK, "req 2C");
    set_c->add_requirement(ZUD_REQUIREMENT(m.VCCIO, ZUD_VAL(ZUD_SYMBOL::use("1.2V")), 1, 0));
    w.probe().bank_cells[b2a] = PEX_BANK_RECORD{set_a, nullptr, "", false};
    w.probe().bank_cells[b2c] = PEX_BANK_RECORD{set_c, nullptr, "", false};

    a = w.fail(bank_cell, "VCCIO", 0, v33, {lone, b2a});
    EXPECT_EQ(a.id, 19164);
    EXPECT_EQ(a.text, "Could not set I/O bank 2A to VCCIO 3.3V because the following banks must have the same VCCIO "
                      "setting in the selected device");
    EXPECT_EQ(a.subs, (std::vector<std::string>{"I/O bank: 2A has VCCIO requirement: 1.8V",
                                                "I/O bank: 2C has VCCIO requirement: 1.2V",
                                                "I/O bank: 3A has VCCIO requirement: UNSET",
                                                "I/O bank: 2B has VCCIO requirement: UNSET"}));

    // The failing bank's own request beside a bank that agrees with it (a
    // group whose pads all hold outputs): no two banks disagree, so the
    // message tells what is short, not a conflict.
    w.probe().bank_cells.clear();
    bank_cell->add_requirement(ZUD_REQUIREMENT(m.VCCIO, v33, 1, 0));
    ZUD_CELL* agrees = w.design.create_cell(m.IO_BANK, "req 2C 3.3V");
    agrees->add_requirement(ZUD_REQUIREMENT(m.VCCIO, std::vector<ZUD_VAL>{ZUD_VAL(ZUD_SYMBOL::use("2.5V")), v33}, 1, 0));
    w.probe().bank_cells[b2a] = PEX_BANK_RECORD{bank_cell, nullptr, "", false};
    w.probe().bank_cells[b2c] = PEX_BANK_RECORD{agrees, nullptr, "", false};
    EXPECT_EQ(w.fail(bank_cell, "VCCIO", 0, v33, {b2a}).id, 179008);

    // Other supply requirements and standards.
    EXPECT_EQ(w.fail(bank_cell, "VREF", 0, ZUD_VAL(ZUD_SYMBOL::use("0.9V"))).text,
              "Could not find enough available I/O pin locations that can be configured to use a VREF voltage of 0.9V");
    ZUD_CELL* c = w.cell("IO_CLUSTER", "s~CLUSTER", {"SE_IO"});
    const ZUD_SYMBOL standard = m.get_io_standard_symbol(DEV_IO_STANDARD_LVCMOS_1_8V);
    ASSERT_FALSE(m.get_io_standard_user_name(standard).empty());
    EXPECT_EQ(w.fail(c, "IOSTD", 0, ZUD_VAL(standard)).text,
              "Could not find enough available I/O pin locations that supports the " +
                  m.get_io_standard_user_name(standard) + " standard");
    EXPECT_EQ(w.fail(c, "IOSTD", 0, ZUD_VAL(ZUD_SYMBOL::use("NO_SUCH_STANDARD"))).id, 0);
}

// A user pin whose input feeds a partial-reconfiguration block, failing on a
// pad that holds a reserved pin, is told to free the reserved pin; two
// reserved pins, or none, get no such message.
TEST(PexGen6Errors, PrPinAgainstReservedPin)
{
    PEX_GEN6_ERRORS_WORLD w;
    KRB_ATOM_NODE* user = w.add_pad("pr_in", "in");
    w.ns->create_instance_name_from_path("pr_in~ibuf");
    KRB_ATOM_NODE* ibuf = krb_test::add_atom(w.netlist, KRB_ATOM_KORVEL_IO_IBUF_ENUM, "pr_in~ibuf");
    krb_test::wire(user, ibuf, DB_DATA);
    w.ns->create_instance_name_from_path("pr");
    KRB_ATOM_NODE* pr = krb_test::add_atom(w.netlist, KRB_ATOM_PR_BLOCK_ENUM, "pr");
    krb_test::wire(ibuf, pr, DB_DATA);
    KRB_ATOM_NODE* held = w.add_pad("held", "in");

    ZUD_LOCATION* spot = w.location("IO_PAD", "spot");
    ZUD_CELL* held_cell = w.design.create_cell(w.module->IO_PAD, held->get_string_hpath());
    held_cell->set_payload(held->get_id());
    {
        ZUD_PLACER placer(&w.device, &w.design);
        placer.set_fixed_location(held_cell, spot);
        ASSERT_TRUE(placer.place());
    }
    ZUD_CELL* user_cell = w.design.create_cell(w.module->IO_PAD, user->get_string_hpath());
    user_cell->set_payload(user->get_id());

    // Neither reserved: the framework's message stands.
    EXPECT_EQ(w.fail(user_cell, "IO_STANDARD_GROUP", 0, ZUD_VAL(), {spot}).id, 0);
    ASSERT_TRUE(w.atom_io->set_reserved_as(held, 2));
    const auto a = w.fail(user_cell, "IO_STANDARD_GROUP", 0, ZUD_VAL(), {spot});
    EXPECT_EQ(a.id, 18126);
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.text, "PR user pin " + user->get_string_hpath() + " conflicts with reserved pin " +
                          held->get_string_hpath() + ". Try setting the reserved pin as regular I/O.");
    // Both reserved: falls through to the supply messages.
    ASSERT_TRUE(w.atom_io->set_reserved_as(user, 2));
    const auto both = w.fail(user_cell, "VCCPD", 0, ZUD_VAL(ZUD_SYMBOL::use("2.5V")), {spot});
    EXPECT_EQ(both.id, 179008);
    EXPECT_FALSE(both.flag);
}
