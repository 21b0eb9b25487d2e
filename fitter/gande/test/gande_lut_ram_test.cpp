// RAM-to-LUTRAM conversion: the rules that map RAM inputs onto LUTRAM
// inputs, and the utility that converts RAM slices in the hub's netlist.
#include "fitter/gande/test/gande_lut_ram_fixture.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "fitter/gande/gande_design.h"
#include "fitter_boxal/boxal_lutram_planner.h"
#include "koj_lof/lof_interface.h"

#include <gtest/gtest.h>

namespace {

// Ports used by number in these tests. The same numbers turn up in the expected lists, as 110, 173
// and 41.
constexpr auto CLOCK1 = static_cast<DB_INPUT_PORT_TYPE>(36);
constexpr auto B_ADDRESS = static_cast<DB_INPUT_PORT_TYPE>(110);
constexpr auto BYTE_ENABLE = static_cast<DB_INPUT_PORT_TYPE>(173);
constexpr auto ENA0 = static_cast<DB_INPUT_PORT_TYPE>(41);

// Holds one answer of the rules: whether the RAM input is acceptable, the LUTRAM inputs it feeds,
// and the output ports listed beside them.
struct USAGE {
    bool ok = false;
    std::vector<int> inputs;
    std::vector<int> buried;
};

USAGE usage_of(const GANDE_LUT_RAM_CONVERSION_UTIL& rules, KRB_ATOM_NODE* ram, KRB_ATOM_ITERM* iterm,
               KRB_ATOM_NODE* lutram)
{
    DB_INPUT_PORT_TYPE in[GANDE_LUT_RAM_CONVERSION_UTIL::MAX_PORT_USAGE];
    DB_OUTPUT_PORT_TYPE out[GANDE_LUT_RAM_CONVERSION_UTIL::MAX_PORT_USAGE];
    // Starts at -1 so that the loop below does nothing if the rules leave the count unset.
    int count = -1;
    USAGE u;
    u.ok = rules.get_lutram_iterm_port_usage(ram, iterm, lutram, in, out, &count);
    for (int i = 0; i < count; ++i) {
        u.inputs.push_back(in[i]);
        // An entry without an output port carries DB_MAX_OUTPUT_PORT_TYPE and is dropped, so
        // buried can be shorter than inputs and its positions need not match. The clock, for
        // example, gives one input and no output.
        if (out[i] != DB_MAX_OUTPUT_PORT_TYPE) u.buried.push_back(out[i]);
    }
    return u;
}

// There are three possible answers: accepted with ports to connect, accepted with empty lists
// because the LUTRAM needs nothing for this input, and refused. The last two differ in ok alone.
TEST(GandeLutRamRules, PortUsageOfEachRamInput)
{
    using R = GANDE_LUT_RAM_CONVERSION_UTIL;
    struct CASE {
        const char* what;
        RAM_SPEC ram;
        DB_INPUT_PORT_TYPE port;
        unsigned literal;
        USAGE expected;
    };
    // A RAM without mode flags counts as dual-ported and read-write here; the other specs each
    // change what their name says.
    const RAM_SPEC dual{};
    const RAM_SPEC single{{R::RAM_FLAG_SINGLE_PORT}, {}};
    const RAM_SPEC rom{{R::RAM_FLAG_READ_ONLY}, {}};
    const RAM_SPEC wide{{}, {}, 16, 8, 8};
    const RAM_SPEC ce{{KRB_RAM_CORE_CE_ENA0}, {}};
    const RAM_SPEC rom_ce{{R::RAM_FLAG_READ_ONLY, KRB_RAM_CORE_CE_ENA0}, {}};
    // The width marks the border between refusal and indifference. Data bits 1 and 15 lie below
    // the width of 16 and are refused, as a LUTRAM made from one slice takes bit 0; bit 16 lies
    // outside and is accepted with no ports. Byte enables 2 and 4 behave alike at a width of 4. A
    // single-ported address feeds both LUTRAM addresses, 109 and 110, which is why the port-B
    // address of that RAM needs none.
    const CASE cases[] = {
        {"data bit 0", dual, DB_PORT_A_DATA_IN, 0, {true, {83}, {121}}},
        {"data bit 1", dual, DB_PORT_A_DATA_IN, 1, {false, {}, {}}},
        {"data bit 15", dual, DB_PORT_A_DATA_IN, 15, {false, {}, {}}},
        {"data bit at the width", dual, DB_PORT_A_DATA_IN, 16, {true, {}, {}}},
        {"address, dual-ported", dual, DB_PORT_A_ADDRESS, 2, {true, {109}, {123}}},
        {"address, single-ported", single, DB_PORT_A_ADDRESS, 4, {true, {109, 110}, {123, 123}}},
        {"port-B address, single-ported", single, B_ADDRESS, 0, {true, {}, {}}},
        {"port-B address, dual-ported", dual, B_ADDRESS, 1, {true, {110}, {124}}},
        {"address, read-only", rom, DB_PORT_A_ADDRESS, 0, {true, {110}, {123}}},
        {"address beyond the LUTRAM limit", wide, DB_PORT_A_ADDRESS, 5, {true, {}, {}}},
        {"clock, read-write", dual, DB_CLOCK0, 0, {true, {35}, {}}},
        {"clock, read-only: no write clock", rom, DB_CLOCK0, 0, {true, {}, {}}},
        {"clock enable, read-write", ce, ENA0, 0, {true, {41}, {}}},
        {"clock enable, read-only: none", rom_ce, ENA0, 0, {true, {}, {}}},
        {"byte enable bit 0", dual, BYTE_ENABLE, 0, {true, {173}, {125}}},
        {"byte enable bit 2", dual, BYTE_ENABLE, 2, {false, {}, {}}},
        {"byte enable at the width", dual, BYTE_ENABLE, 4, {true, {}, {}}},
        {"an accepted input without counterpart", dual, static_cast<DB_INPUT_PORT_TYPE>(90), 0, {true, {}, {}}},
        {"an input no LUTRAM has", dual, static_cast<DB_INPUT_PORT_TYPE>(500), 0, {false, {}, {}}},
    };
    LUTRAM_HUB hub;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // New atoms for each case, since creating the input changes the RAM and would affect the
        // next case.
        auto ram = make_ram(c.ram);
        auto lutram = make_ram({}, KRB_ATOM_LUTRAM_ENUM);
        KRB_ATOM_ITERM* iterm = ram->create_iterm_by_type(c.port, c.literal);
        const USAGE u = usage_of(*hub.rules, ram.get(), iterm, lutram.get());
        EXPECT_EQ(u.ok, c.expected.ok);
        EXPECT_EQ(u.inputs, c.expected.inputs);
        EXPECT_EQ(u.buried, c.expected.buried);
    }
}

TEST(GandeLutRamRules, SharedInputClockEnableGetsNoPortOfItsOwn)
{
    using R = GANDE_LUT_RAM_CONVERSION_UTIL;
    // Write, output and input clock enables all apply to ena0.
    const RAM_SPEC ram_spec{{KRB_RAM_CORE_CE_ENA0, KRB_RAM_INPUT_CE_ENA0},
                            {R::RAM_FLAG_OUTPUT_REGISTERED, R::RAM_FLAG_OUTPUT_CE_FIRST}};
    // The LUTRAM takes its output clock enable from the second enable, although the RAM took all
    // of them from the first. One RAM input therefore has to feed several LUTRAM inputs.
    const RAM_SPEC lutram_spec{{}, {R::RAM_FLAG_OUTPUT_REGISTERED, R::RAM_FLAG_OUTPUT_CE_SECOND}};
    struct CASE {
        const char* part;
        bool vcc;
        // 41 carries the write enable, 42 the output enable and 43 the input enable. KVS10 must
        // leave out 43, because its input enable is shared and has no port there.
        std::vector<int> expected;
    };
    // KVS10's LUTRAM shares the input clock enable (boolean datum 43), MDS20's
    // gives it a port.
    for (const CASE& c : {CASE{"KVS10", true, {41, 42}}, CASE{"KVS10", false, {41, 42}},
                          CASE{"MDS20", true, {41, 42, 43}}}) {
        SCOPED_TRACE(std::string(c.part) + (c.vcc ? " tied to VCC" : " driven"));
        LUTRAM_HUB hub(lutram_setup().on_part(c.part));
        auto ram = make_ram(ram_spec);
        auto lutram = make_ram(lutram_spec, KRB_ATOM_LUTRAM_ENUM);
        KRB_ATOM_ITERM* ena = ram->create_iterm_by_type(ENA0);
        // On KVS10 the answer has to be the same for a tied and a driven enable.
        if (c.vcc) ena->set_vcc();
        EXPECT_EQ(usage_of(*hub.rules, ram.get(), ena, lutram.get()).inputs, c.expected);
    }
    // A shared input clock enable that disagrees with the core one is a
    // broken RAM.
    LUTRAM_HUB hub;
    // Two input clock enable modes are set at once here, ENA0 and the one numbered after it. The
    // rules answer such a RAM with an internal error, not with a refusal in ok.
    auto ram = make_ram({{KRB_RAM_INPUT_CE_ENA0, KRB_RAM_CORE_CE_ENA0, KRB_RAM_INPUT_CE_ENA0 + 1}, {}});
    auto lutram = make_ram({}, KRB_ATOM_LUTRAM_ENUM);
    KRB_ATOM_ITERM* ena = ram->create_iterm_by_type(ENA0);
    // Looks for the flag's name inside the error text, so the rest of the condition may change
    // without breaking the test.
    EXPECT_NE(internal_error_of([&] { usage_of(*hub.rules, ram.get(), ena, lutram.get()); }).find("KRB_RAM_INPUT_CE_ENA0"),
              std::string::npos);
}

// Two conditions have to hold together. KVS10 has room for the six signals and MDS20, with four,
// has not. The third case has enough signals on KVS10 but fails because 6 address bits exceed 5.
TEST(GandeLutRamRules, RegisteredOutputNeedsTheAddressToFitAndEnoughControlSignals)
{
    using R = GANDE_LUT_RAM_CONVERSION_UTIL;
    // A registered output with a local clock, core, input and output clock
    // enables and a local clear: six LAB-wide signals.
    const RAM_SPEC busy{{KRB_RAM_CORE_CE_ENA0, KRB_RAM_INPUT_CE_ENA0},
                        {R::RAM_FLAG_OUTPUT_REGISTERED, R::RAM_FLAG_OUTPUT_CE_FIRST, R::RAM_FLAG_OUTPUT_CLEAR_FIRST}};
    // Copied from the busy spec with one change, so a refusal on KVS10 can come from the address
    // width alone.
    RAM_SPEC too_wide = busy;
    too_wide.address_width = 6;
    struct CASE {
        const char* part;
        RAM_SPEC ram;
        bool expected;
    };
    // KVS10 offers 8 control signals (datum 36 of 6 or more never refuses),
    // MDS20 4; either LUTRAM takes 5 address bits.
    for (const CASE& c : {CASE{"KVS10", busy, true}, CASE{"MDS20", busy, false}, CASE{"KVS10", too_wide, false}}) {
        SCOPED_TRACE(c.part);
        LUTRAM_HUB hub(lutram_setup().on_part(c.part));
        auto ram = make_ram(c.ram);
        ram->create_iterm_by_type(DB_CLOCK0);
        // Which port carries the first clear depends on the part, so the test asks the rules. With
        // a fixed port, one of the parts might not see the clear as a control signal.
        ram->create_iterm_by_type(hub.rules->has_first_clear_pair() ? DB_ACLR : static_cast<DB_INPUT_PORT_TYPE>(39));
        EXPECT_EQ(hub.rules->is_lutram_dataout_registered_packable(ram.get()), c.expected);
    }
}

// ---- the conversion -----------------------------------------------------------------

// RAM slices of the hub's netlist beside the design's own: a one-bit slice
// named NAME whose data comes from the register DATA, sharing the design's
// address and clock.
KRB_ATOM_NODE* add_slice(LUTRAM_HUB& hub, const std::string& name, const std::string& data, int data_width = 1)
{
    // Builds the slice step by step: add it to the netlist, name it, set widths and modes, connect
    // it, and hand it to the design last, when it is complete.
    auto* ram = new KRB_ATOM_NODE(KRB_ATOM_RAM_ENUM);
    hub.env->get_atom_netlist()->add_node(ram, true);
    ZAL_NAMESPACE* ns = hub.fixture.cmp->get_cap_inst();
    ram->set_instance_name(ns->create_instance_name_from_path(name, nullptr, true));
    krb_set_ram_width(ram, KRB_RAM_WIDTH_PORT_A_DATA, data_width);
    krb_set_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS, 3);
    krb_set_ram_mode(ram, GANDE_LUT_RAM_CONVERSION_UTIL::RAM_FLAG_SINGLE_PORT, KRB_RAM_PORT_A, true);
    // The data output gets the same name as the atom. The conversion moves this output to the
    // LUTRAM, so the name is how a test recognises the slice afterwards.
    ram->create_oterm_by_type(DB_PORT_A_DATA_OUT)->set_instance_name(ns->create_instance_name_from_path(name, nullptr, true));
    hub.atom(data)->get_output_term_by_type(DB_REG_OUT)->insert_fanout(ram->create_iterm_by_type(DB_PORT_A_DATA_IN));
    // A slice with two data bits is how these tests provoke a refusal. Both bits read the same
    // register, which is enough, because the rules object to bit 1 whatever drives it.
    if (data_width > 1)
        hub.atom(data)->get_output_term_by_type(DB_REG_OUT)->insert_fanout(ram->create_iterm_by_type(DB_PORT_A_DATA_IN, 1));
    hub.atom("clk~ibuf")->get_preferred_oterm()->insert_fanout(ram->create_iterm_by_type(DB_CLOCK0));
    // Three address inputs, matching the address width of 3 set above.
    for (unsigned k = 0; k < 3; ++k)
        hub.atom("addr[" + std::to_string(k) + "]~ibuf")
            ->get_preferred_oterm()
            ->insert_fanout(ram->create_iterm_by_type(DB_PORT_A_ADDRESS, k));
    hub.env->get_design()->insert_atom(ram, false);
    return ram;
}

// The outputs come in the order in which the LUTRAM holds them, so the list shows in which order
// the slices were taken in.
std::vector<std::string> data_output_names(const KRB_ATOM_NODE* lutram)
{
    std::vector<std::string> names;
    for (const KRB_ATOM_OTERM* oterm : lutram->oterms())
        if (oterm->is_used_as(DB_PORT_OUT)) names.push_back(oterm->get_instance_name()->get_short_hpath());
    return names;
}

// Equal keys put the three slices into one group. The list order is b, A, a, yet the LUTRAM starts
// with A, takes its name from it and then adds b and a.
TEST(GandeLutRamUtility, GroupsConvertRepresentativeFirstIntoOneLutram)
{
    LUTRAM_HUB hub;
    KRB_ATOM_NODE* rams[] = {add_slice(hub, "b", "din_reg[0]"), add_slice(hub, "A", "din_reg[1]"),
                             add_slice(hub, "a", "src")};
    std::vector<std::pair<int, int>> ids;
    // Filled by the call with the id of the LUTRAM that took each slice; -1 can be told from an id
    // the call has written.
    int first[] = {-1, -1, -1};
    const int bits[] = {0, 1, 2};
    const int keys[] = {7, 7, 7};
    ASSERT_TRUE(hub.utility()->perform_lutram_conversion(rams, 3, &ids, first, bits, keys, false));
    // "A" and "a" fold alike and "A" came first: it starts the LUTRAM, then
    // the others follow in list order.
    const KRB_ATOM_NODE* lutram = hub.atom("A~lutram");
    ASSERT_NE(lutram, nullptr);
    EXPECT_EQ(data_output_names(lutram), (std::vector<std::string>{"A", "b", "a"}));
    // Requires exactly one entry that begins with the LUTRAM's id. The second number is compared
    // with itself and so left open, and at() throws on an empty list, which fails the test without
    // reading past the end.
    EXPECT_EQ(ids, (std::vector<std::pair<int, int>>{{lutram->get_id(), ids.at(0).second}}));
    EXPECT_EQ(first[0], lutram->get_id());
    EXPECT_EQ(first[2], lutram->get_id());
    // The converted RAM atoms are gone, and no undo copy outlives the call.
    for (const char* name : {"A", "a", "b"}) EXPECT_FALSE(hub.has_atom(name)) << name;
    EXPECT_FALSE(hub.utility()->does_saved_atom_netlist_exist());
}

// The last argument of the conversion decides what a failure leaves behind: with false everything
// is undone, with true the groups that succeeded are kept.
TEST(GandeLutRamUtility, AFailedConversionLosesNoRam)
{
    // The slice "wide" has two data bits, which no LUTRAM input takes.
    {
        SCOPED_TRACE("temporary: the saved netlist comes back");
        LUTRAM_HUB hub;
        // "wide" and "fine" share key 1 and "other" has key 2. One refused slice has to undo its
        // own group and the independent one as well.
        KRB_ATOM_NODE* rams[] = {add_slice(hub, "wide", "din_reg[1]", 2), add_slice(hub, "fine", "din_reg[1]"),
                                 add_slice(hub, "other", "din_reg[1]")};
        // Taken after the slices were added, so the comparison covers them and the rest of the
        // design.
        const std::vector<std::string> before = hub.netlist_picture();
        int first[] = {-1, -1, -1};
        const int bits[] = {0, 1, 0};
        const int keys[] = {1, 1, 2};
        EXPECT_FALSE(hub.utility()->perform_lutram_conversion(rams, 3, nullptr, first, bits, keys, false));
        EXPECT_EQ(hub.netlist_picture(), before);
        EXPECT_FALSE(hub.utility()->does_saved_atom_netlist_exist());
    }
    {
        SCOPED_TRACE("permanent: what converted stays, the failed RAM too");
        LUTRAM_HUB hub;
        // The slices need different keys here: in one group the refusal of "wide" would concern
        // "fine" too, and nothing would show that a finished conversion is kept.
        KRB_ATOM_NODE* rams[] = {add_slice(hub, "fine", "din_reg[1]"), add_slice(hub, "wide", "din_reg[1]", 2)};
        int first[] = {-1, -1};
        const int bits[] = {0, 0};
        const int keys[] = {1, 2};
        EXPECT_FALSE(hub.utility()->perform_lutram_conversion(rams, 2, nullptr, first, bits, keys, true));
        EXPECT_NE(hub.atom("fine~lutram"), nullptr);
        EXPECT_FALSE(hub.has_atom("fine"));
        ASSERT_TRUE(hub.has_atom("wide"));
        EXPECT_TRUE(hub.atom("wide")->is_ram());
        // Bit 1 is the connection that no LUTRAM takes, so it is the one most easily lost when the
        // failed RAM is put back.
        EXPECT_EQ(hub.driver_of("wide", DB_PORT_A_DATA_IN, 1), "din_reg[1]");
        EXPECT_FALSE(hub.utility()->does_saved_atom_netlist_exist());
    }
}

TEST(GandeLutRamUtility, SlicesGivenNoDataBitsAreNumberedInNameOrder)
{
    // The plan stage passes bit 0 for every slice: the group's slices take
    // bits 0, 1, ... by name, and become one LUTRAM.
    LUTRAM_HUB hub;
    KRB_ATOM_NODE* rams[] = {add_slice(hub, "mem|ram[1]", "din_reg[1]"), add_slice(hub, "mem|ram[0]", "din_reg[0]")};
    // The ids are saved beforehand because the call sets the entries of rams to null.
    const int slice_ids[] = {rams[0]->get_id(), rams[1]->get_id()};
    int first[] = {-1, -1};
    // Two slices of one group with the same bit 0 mean that no bits were assigned. By name,
    // mem|ram[0] then gets bit 0 and mem|ram[1] bit 1, although they are listed the other way
    // round.
    const int bits[] = {0, 0};
    const int keys[] = {0, 0};
    ASSERT_TRUE(hub.utility()->perform_lutram_conversion(rams, 2, nullptr, first, bits, keys, false));
    const KRB_ATOM_NODE* lutram = hub.atom("mem|ram[0]~lutram");
    ASSERT_NE(lutram, nullptr);
    EXPECT_EQ(data_output_names(lutram), (std::vector<std::string>{"mem|ram[0]", "mem|ram[1]"}));
    // Two one-bit slices add up to a data width of 2.
    EXPECT_EQ(krb_get_ram_width(lutram, KRB_RAM_WIDTH_PORT_A_DATA), 2);
    EXPECT_EQ(first[0], lutram->get_id());
    EXPECT_EQ(first[1], lutram->get_id());
    // The slices left the design (their data outputs, with their names, are
    // the LUTRAM's now).
    EXPECT_EQ(rams[0], nullptr);
    EXPECT_EQ(rams[1], nullptr);
    // Checked by id, not by name: the example design has slices of its own called mem|ram[0] and
    // mem|ram[1], so a lookup by name could still succeed.
    for (int id : slice_ids) EXPECT_EQ(hub.env->get_design()->get_krb_atom_node(id), nullptr) << id;
}

TEST(GandeLutRamUtility, ARefusedSliceOfAnUnnumberedGroupLeavesEveryRamAsItWas)
{
    // "wide" has two data bits, which no LUTRAM input takes: refused whether
    // it converts first (its name sorts first) or second.
    struct CASE {
        const char* wide;
        const char* fine;
    };
    // Swapping the first letter of the names swaps the order of conversion. In the second case
    // "a_fine" has already been converted when "b_wide" is refused, so a finished step has to be
    // taken back.
    for (const CASE& c : {CASE{"a_wide", "b_fine"}, CASE{"b_wide", "a_fine"}}) {
        SCOPED_TRACE(c.wide);
        LUTRAM_HUB hub;
        KRB_ATOM_NODE* rams[] = {add_slice(hub, c.wide, "din_reg[0]", 2), add_slice(hub, c.fine, "din_reg[1]")};
        const std::vector<std::string> before = hub.netlist_picture();
        int first[] = {-1, -1};
        const int bits[] = {0, 0};
        const int keys[] = {0, 0};
        EXPECT_FALSE(hub.utility()->perform_lutram_conversion(rams, 2, nullptr, first, bits, keys, false));
        EXPECT_EQ(hub.netlist_picture(), before);
        for (const char* name : {c.wide, c.fine}) {
            const KRB_ATOM_NODE* ram = hub.atom(name);
            ASSERT_NE(ram, nullptr) << name;
            EXPECT_TRUE(ram->is_ram());
            // Widths and modes are also checked one by one, so that a failure names the lost
            // setting and its atom.
            EXPECT_EQ(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS), 3) << name;
            EXPECT_TRUE(krb_ram_mode_is(ram, GANDE_LUT_RAM_CONVERSION_UTIL::RAM_FLAG_SINGLE_PORT, KRB_RAM_PORT_A));
        }
        EXPECT_EQ(krb_get_ram_width(hub.atom(c.wide), KRB_RAM_WIDTH_PORT_A_DATA), 2);
        EXPECT_EQ(krb_get_ram_width(hub.atom(c.fine), KRB_RAM_WIDTH_PORT_A_DATA), 1);
        // The register itself has to drive the slice again, not a copy made for the LUTRAM.
        EXPECT_EQ(hub.driver_of(c.fine, DB_PORT_A_DATA_IN), "din_reg[1]");
    }
}

TEST(GandeLutRamUtility, PlannedConversionGivesSharedDataRegistersACopyAndReportsIt)
{
    LUTRAM_HUB hub;
    // Called for its effect: the utility has to exist before the planner runs.
    hub.utility();
    std::vector<std::pair<int, int>> ids;
    int planned = 0;
    ASSERT_TRUE(BOXAL_LUTRAM_PLANNER::convert(hub.env->get_atom_netlist(), false, &ids, &planned));
    // Counts converted slices, not LUTRAMs: two slices end up in the one LUTRAM checked below.
    EXPECT_EQ(planned, 2);
    // Both slices share address and clock: one LUTRAM, the data bits in
    // netlist order.
    const KRB_ATOM_NODE* lutram = hub.atom("mem|q[0]~lutram");
    ASSERT_NE(lutram, nullptr);
    EXPECT_EQ(data_output_names(lutram), (std::vector<std::string>{"mem|q[0]", "mem|q[1]"}));
    // Each data register also fed other logic: the LUTRAM reads a copy that
    // drives nothing else.
    for (unsigned bit = 0; bit < 2; ++bit) {
        const KRB_ATOM_OTERM* source = lutram->get_input_term_by_type(DB_PORT_A_DATA_IN, bit)->get_source();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->get_instance_name()->get_short_hpath(), "din_reg[" + std::to_string(bit) + "]|LUTRAM_DIN");
        EXPECT_EQ(source->get_number_of_fanout(), 1);
    }
    // The other reader stays on the original register; only the LUTRAM was moved to the copy.
    EXPECT_EQ(hub.driver_of("mix~comb", DB_DATA_A), "din_reg[0]");
    // The rows are read after this call, which brings the report table up to date.
    hub.utility()->flush_reports();
    // The rows come in the order of the atom names, not of the events, so the created LUTRAM
    // stands between the two deleted slices. Slices are listed under the names of their data
    // outputs, mem|q, and not as mem|ram.
    const std::vector<std::vector<std::string>> expected = {
        {"din_reg[0]", "Duplicated", "Placement", "Location Assignment", "reg_out", "din_reg[0]|LUTRAM_DIN", "reg_out"},
        {"din_reg[1]", "Duplicated", "Placement", "Location Assignment", "reg_out", "din_reg[1]|LUTRAM_DIN", "reg_out"},
        {"mem|q[0]", "Deleted", "Placement", "Location Assignment", "port_a_data_out", "", ""},
        {"mem|q[0]~lutram", "Created", "Placement", "Location Assignment", "output_port_121", "", ""},
        {"mem|q[1]", "Deleted", "Placement", "Location Assignment", "port_a_data_out", "", ""}};
    EXPECT_EQ(hub.kub_rows(), expected);
}

TEST(GandeLutRamUtility, PlannerLeavesSlicesWithUnregisteredDataAsRams)
{
    // The second slice's data comes from logic, then from an input pin: it
    // stays a RAM block, and the first converts alone.
    for (const char* source : {"mix~comb", "din[1]~ibuf"}) {
        SCOPED_TRACE(source);
        LUTRAM_HUB hub;
        hub.utility();
        // The pointer to this input is used again after the conversion, which works because the
        // slice must stay the same untouched atom.
        KRB_ATOM_ITERM* data = hub.atom("mem|ram[1]")->get_input_term_by_type(DB_PORT_A_DATA_IN);
        ASSERT_NE(data, nullptr);
        // The input is taken off its register first, so that the new driver is its single source.
        data->disconnect_from_source();
        hub.atom(source)->get_preferred_oterm()->insert_fanout(data);
        const BOXAL_LUTRAM_PLAN plan = BOXAL_LUTRAM_PLANNER::plan(hub.env->get_atom_netlist());
        // An ASSERT, since the next line reads the first entry.
        ASSERT_EQ(plan.rams.size(), 1u);
        EXPECT_EQ(plan.rams[0], hub.atom("mem|ram[0]"));
        int planned = 0;
        ASSERT_TRUE(BOXAL_LUTRAM_PLANNER::convert(hub.env->get_atom_netlist(), true, nullptr, &planned));
        EXPECT_EQ(planned, 1);
        ASSERT_TRUE(hub.has_atom("mem|ram[1]"));
        EXPECT_TRUE(hub.atom("mem|ram[1]")->is_ram());
        ASSERT_NE(data->get_source(), nullptr);
        EXPECT_EQ(data->get_source()->get_node(), hub.atom(source));
    }
}

// The threshold is inclusive: at 6, an attribute of 5 is refused and one of 6 accepted. With
// threshold 0, a LUTRAM without the attribute passes too.
TEST(GandeLutRamUtility, RegistersBesideLutrams)
{
    struct CASE {
        unsigned threshold;
        int attribute; // -1: none
        bool packable;
    };
    for (const CASE& c : {CASE{0, -1, true}, CASE{6, 5, false}, CASE{6, 6, true}}) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", attribute " + std::to_string(c.attribute));
        LUTRAM_HUB hub;
        // This has to be the first request for the utility in this hub, as later ones ignore the
        // threshold.
        GANDE_LUT_RAM_UTILITY* util = hub.utility(c.threshold);
        ASSERT_TRUE(BOXAL_LUTRAM_PLANNER::convert(hub.env->get_atom_netlist(), true, nullptr));
        KRB_ATOM_NODE* lutram = hub.atom("mem|q[0]~lutram");
        // Set after the conversion, because the LUTRAM that carries the attribute does not exist
        // earlier.
        if (c.attribute >= 0)
            lof_current_interface()->set_uint_data(lutram, static_cast<LOF_UINT_DATA_ENUM>(128),
                                                   static_cast<std::uint32_t>(c.attribute));
        // The register "mix_reg" is made to read the LUTRAM's first output.
        KRB_ATOM_ITERM* d = hub.atom("mix_reg")->get_input_term_by_type(DB_DATA_IN);
        d->disconnect_from_source();
        lutram->get_output_term_by_type(DB_PORT_OUT)->insert_fanout(d);
        EXPECT_EQ(util->register_is_packable_with_lut_ram_output(hub.atom("mix_reg")), c.packable);
        // KORVEL registers LUTRAM data outside the LUTRAM: no input packing.
        EXPECT_FALSE(util->register_is_packable_with_lut_ram_input(hub.atom("din_reg[0]|LUTRAM_DIN")));
    }
}

TEST(GandeLutRamUtility, RegistersInsertedNextToALutramAreDontTouchExceptOnPipeliningDevices)
{
    for (bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining ? "pipelining device" : "ordinary device");
        HUB_SETUP setup = lutram_setup();
        // The trait has to be in the setup before the hub is built from it.
        if (pipelining) setup.add_traits.push_back(202);
        LUTRAM_HUB hub(setup);
        GANDE_LUT_RAM_UTILITY* util = hub.utility();
        ASSERT_TRUE(BOXAL_LUTRAM_PLANNER::convert(hub.env->get_atom_netlist(), true, nullptr));
        KRB_ATOM_NODE* ff = hub.atom("din_reg[0]|LUTRAM_DIN");
        KRB_ATOM_NODE* copy = hub.env->get_design()->duplicate_oterm(ff, DB_REG_OUT, nullptr, true, false);
        ASSERT_NE(copy, nullptr);
        // The copy is connected to the LUTRAM before insert_atom is called, so that it counts as a
        // neighbour by then. Index 5 is free, since the two converted slices use data bits 0 and
        // 1.
        copy->get_output_term_by_type(DB_REG_OUT)
            ->insert_fanout(hub.atom("mem|q[0]~lutram")->create_iterm_by_type(DB_PORT_A_DATA_IN, 5));
        util->insert_atom(ff, copy, nullptr, false, true);
        EXPECT_EQ(copy->test_bit(42), !pipelining);
    }
}

} // namespace
