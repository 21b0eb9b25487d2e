// The example designs load as described, and broken design files are
// refused with one message that names the file, the line and the fault.
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "kfm_msg/msg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using S = std::vector<std::string>;

// Loads an example and fails the running test if any message was posted, quoting the first. An
// EXPECT only records the failure, so the design is returned even when it is null, and callers
// must assert on it before they use it.
std::unique_ptr<KRB_DESIGN_DESCRIPTION> load_example(const std::string& name)
{
    MSG_CAPTURE capture;
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(name));
    EXPECT_TRUE(capture.messages.empty()) << (capture.messages.empty() ? "" : capture.messages[0].text);
    return design;
}

// Tallies the atoms by type name. The traverse mode decides whether atoms of child netlists are
// counted too.
std::map<std::string, int> count_types(const KRB_ATOM_NETLIST& netlist, KRB_TRAVERSE traverse)
{
    std::map<std::string, int> counts;
    for (KRB_ATOM_NODE* atom : netlist.nodes(traverse)) ++counts[atom->get_type_info().name];
    return counts;
}

// Gives the atom that drives an input of `atom`, or null when the atom has no such port or nothing
// drives it. The mode matters at partition borders: LOCAL ends at a blackbox, HIERARCHICAL goes on
// to the atom inside it. `atom` itself must not be null.
KRB_ATOM_NODE* driver(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, KRB_TRAVERSE traverse = KRB_TRAVERSE::LOCAL)
{
    KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port);
    KRB_ATOM_OTERM* source = iterm ? iterm->get_source(traverse) : nullptr;
    return source ? source->get_node() : nullptr;
}

// Checks the structure first and then simulates the counter from its netlist. Masks and wiring are
// thus tested together: a wrong mask bit or two swapped inputs show up as a wrong next state.
TEST(KrbDesignLoader, CounterCountsThroughItsLutMasks)
{
    auto design = load_example("counter");
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NETLIST& top = *design->get_top_netlist();
    EXPECT_EQ(design->name, "counter");
    EXPECT_EQ(design->part, "KVS10");
    // Comparing the whole map also catches an atom type that should not be there at all, which
    // single counts would miss.
    EXPECT_EQ(count_types(top, KRB_TRAVERSE::LOCAL),
              (std::map<std::string, int>{{"KORVEL_FF", 4}, {"KORVEL_LCELL_COMB", 4}, {"KORVEL_IO_PAD", 7},
                                          {"KORVEL_IO_IBUF", 3}, {"KORVEL_IO_OBUF", 4}}));
    KRB_ATOM_NODE* clk_buf = top.get_atom("clk~ibuf");
    EXPECT_EQ(clk_buf->get_preferred_oterm()->get_number_of_fanout(), 4);
    // Every pad states its reserved type: an ordinary user pin.
    ASSERT_EQ(design->pad_reserved_types.size(), 7u);
    EXPECT_EQ(design->pad_reserved_types.front(), (std::pair<KRB_ATOM_NODE*, int>{top.get_atom("clk"), 0}));
    for (int i = 0; i < 4; ++i) {
        KRB_ATOM_NODE* reg = top.get_atom("cnt[" + std::to_string(i) + "]");
        EXPECT_EQ(reg->get_mode(), 392);
        EXPECT_EQ(reg->get_input_term_by_type(DB_CLK)->get_global(), KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
        EXPECT_TRUE(reg->get_input_term_by_type(DB_ACLR)->is_inverted());
        EXPECT_EQ(driver(top.get_atom("q[" + std::to_string(i) + "]~obuf"), DB_BUFFER_IN), reg);
        const auto* params = design->get_atom_parameters(reg->get_id());
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params->at(0).value, "low");
    }
    // Step the registers through their LUTs: the next state is always s + 1.
    const DB_INPUT_PORT_TYPE lut_inputs[] = {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D};
    // Trying all 16 states covers every mask entry that a state can select, and the wrap from 15
    // to 0.
    for (unsigned state = 0; state < 16; ++state) {
        unsigned next = 0;
        for (int i = 0; i < 4; ++i) {
            KRB_ATOM_NODE* lut = driver(top.get_atom("cnt[" + std::to_string(i) + "]"), DB_DATA_IN);
            unsigned index = 0;
            // Input k supplies bit k of the mask index, so DB_DATA_A is the lowest bit. If A comes
            // from cnt[0] and B from cnt[1], state 2 (binary 10) gives index 2.
            for (int k = 0; k < lut->get_lutmask().get_num_inputs(); ++k) {
                const std::string& src = driver(lut, lut_inputs[k])->get_string_hpath();  // "cnt[j]"
                // The state bit is chosen by the name of the actual driver and not by k, so the
                // test follows the wiring of the file. Character 4 of "cnt[2]" is '2', which
                // selects bit 2. This works for one-digit indexes only, enough for four registers.
                index |= ((state >> (src[4] - '0')) & 1u) << k;
            }
            next |= unsigned(lut->get_lutmask().evaluate(index)) << i;
        }
        // The modulo drops the carry out of bit 3: state 15 gives 16 % 16 = 0.
        EXPECT_EQ(next, (state + 1) % 16) << state;
    }
    ASSERT_EQ(design->partitions.size(), 1u);
    // Compares addresses: the partition refers to the top netlist itself and not to a copy.
    EXPECT_EQ(design->partitions[0].netlist, &top);
    EXPECT_EQ(design->partitions[0].hierarchy, "");
    EXPECT_EQ(design->assignments.size(), 8u);
    EXPECT_EQ(design->assignments[2].target, "clk");
    EXPECT_EQ(design->assignments[2].value, "PIN_A1");
}

// Covers what the counter lacks: differential pairs, a bidirectional pin, a PLL with numeric
// parameters, and chip settings.
TEST(KrbDesignLoader, IoHeavyHasDifferentialPinsAndAPll)
{
    auto design = load_example("io_heavy");
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NETLIST& top = *design->get_top_netlist();
    // Not const, because the lookups below use operator[]. A type that is absent then reads as 0
    // and fails its comparison, where at() would throw.
    auto counts = count_types(top, KRB_TRAVERSE::LOCAL);
    EXPECT_EQ(counts["MIRADONTE_IO_PAD"], 14);
    EXPECT_EQ(counts["MIRADONTE_IOPLL"], 1);
    EXPECT_EQ(counts["MIRADONTE_PSEUDO_DIFF_OUT"], 1);
    // The differential receiver reads both pads of its pair.
    KRB_ATOM_NODE* rx = top.get_atom("lvds_rx~ibuf");
    EXPECT_EQ(driver(rx, DB_DATA)->get_string_hpath(), "lvds_rx");
    EXPECT_EQ(driver(rx, DB_NDATA)->get_string_hpath(), "lvds_rx(n)");
    // The transmitter's true and complement outputs go to separate pads.
    KRB_ATOM_NODE* tx = top.get_atom("tx~pdiff");
    EXPECT_EQ(tx->get_output_term_by_type(DB_BUFFER_OUT_BAR)->get_first_fanout()->get_node()->get_string_hpath(),
              "lvds_tx(n)~obuf");
    EXPECT_TRUE(top.get_atom("bidir_io")->is_bidir());
    EXPECT_EQ(driver(top.get_atom("bidir_io~obuf"), DB_OUTPUT_ENABLE)->get_string_hpath(), "oe_reg");
    // The PLL clocks every register through its clock buffer.
    KRB_ATOM_NODE* pll = top.get_atom("pll_main");
    EXPECT_TRUE(pll->is_iopll());
    EXPECT_EQ(driver(pll, DB_PLL_REFCLK)->get_string_hpath(), "refclk~ibuf");
    EXPECT_EQ(top.get_atom("pll_main~clkbuf")->get_preferred_oterm()->get_number_of_fanout(), 8);
    const auto* params = design->get_atom_parameters(pll->get_id());
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->at(0).name, "m_cnt");
    // `value` is text even for a number, and `kind` tells how to read it, hence the comparison
    // with "1000" below. The positions 0 and 5 tie these checks to the order of the parameters in
    // the design.
    EXPECT_EQ(params->at(0).kind, KRB_DESIGN_PARAMETER::NUMBER);
    EXPECT_EQ(params->at(5).value, "1000");
    KRB_CHIP_DB_ENTRY chip;
    // Loading by itself changes no chip entry; the description holds the settings until they are
    // applied to one.
    design->apply_chip_settings(chip);
    EXPECT_EQ(chip.get_programming_mode(), 6);
    EXPECT_TRUE(chip.is_init_done());
    EXPECT_EQ(chip.get_data0_reserved_mode(), 5);
}

// Follows signals across partition borders in both directions. A blackbox in a parent netlist
// stands for its child netlist, and the traverse mode decides whether a search sees the box or
// what is inside it.
TEST(KrbDesignLoader, PartitionedDesignConnectsThroughItsBlackboxes)
{
    auto design = load_example("partitioned");
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NETLIST& top = *design->get_top_netlist();
    // The top, core, leaf and pr_region. The blackbox u_stub has no child netlist and so adds
    // none.
    ASSERT_EQ(design->get_netlists().size(), 4u);
    KRB_ATOM_NETLIST* core = design->get_netlist("core");
    EXPECT_FALSE(core->is_modifiable());
    EXPECT_EQ(core->get_string_hpath(), "u_core");
    EXPECT_EQ(design->get_netlist("leaf")->get_parent_netlist(), core);
    EXPECT_EQ(top.size(KRB_TRAVERSE::LOCAL), 11);
    // The terms are the top, core, leaf and pr_region in that order. This mode leaves out a
    // blackbox it descends into, so the top gives 11 - 2 = 9: u_core and u_pr go, while u_stub has
    // nothing inside and stays. The total is 14. The full mode on the next line leaves nothing out
    // and gives 26.
    EXPECT_EQ(top.size(KRB_TRAVERSE::HIERARCHICAL), 9 + 2 + 1 + 2);
    EXPECT_EQ(top.size(KRB_TRAVERSE::FULL_HIERARCHICAL), 11 + 6 + 4 + 5);

    // din reaches the leaf register two levels down and comes back out
    // through the reconfigurable partition.
    KRB_ATOM_NODE* dout_buf = top.get_atom("dout~obuf");
    EXPECT_EQ(driver(dout_buf, DB_BUFFER_IN)->get_string_hpath(), "u_pr");
    EXPECT_EQ(driver(dout_buf, DB_BUFFER_IN, KRB_TRAVERSE::HIERARCHICAL)->get_string_hpath(), "u_pr|buf~comb");
    // r2 belongs to a child netlist, so its full path is found only with a search that goes into
    // the children.
    KRB_ATOM_NODE* r2 = top.get_atom("u_pr|r2", KRB_TRAVERSE::HIERARCHICAL);
    ASSERT_NE(r2, nullptr);
    // The two registers lie in different partitions: the search leaves u_pr through its boundary,
    // comes up to the top and goes down through u_core into u_leaf.
    EXPECT_EQ(driver(r2, DB_DATA_IN, KRB_TRAVERSE::HIERARCHICAL)->get_string_hpath(), "u_core|u_leaf|r");
    // An output boundary port has its port output too, as every boundary
    // port of the fitter's has; it drives nothing inside its netlist.
    KRB_ATOM_BOUNDARY_PORT* dout_port = core->get_boundary_port("dout");
    ASSERT_NE(dout_port, nullptr);
    ASSERT_NE(dout_port->get_port_output(), nullptr);
    EXPECT_EQ(dout_port->get_port_output()->get_string_hpath(), "u_core|dout");
    EXPECT_FALSE(dout_port->get_port_output()->has_fanout(KRB_TRAVERSE::LOCAL));
    EXPECT_EQ(krb_hier_get_equivalent_iterm(dout_port->get_port_output()), nullptr);
    // A blackbox without a child netlist is where the search ends.
    EXPECT_EQ(driver(top.get_atom("status~obuf"), DB_BUFFER_IN, KRB_TRAVERSE::HIERARCHICAL)->get_string_hpath(),
              "u_stub");
    S fanout;
    for (KRB_ATOM_ITERM* iterm : top.get_atom("din~ibuf")->get_preferred_oterm()->fanout(KRB_TRAVERSE::HIERARCHICAL))
        fanout.push_back(iterm->get_node()->get_string_hpath());
    // Compared as a list, so the order counts as well. The first load is found inside the core;
    // the second is the blackbox itself, as there is no netlist behind it to enter.
    EXPECT_EQ(fanout, (S{"u_core|stage1", "u_stub"}));

    ASSERT_EQ(design->partitions.size(), 4u);
    const KRB_DESIGN_PARTITION& pr = design->partitions[3];
    EXPECT_EQ(pr.hierarchy, "u_pr");
    EXPECT_EQ(pr.netlist, design->get_netlist("pr_region"));
    // The properties are ordered pairs and not a map. "pr" stands before "parent" here, so a
    // loader that sorted them by name would fail.
    EXPECT_EQ(pr.properties, (std::vector<std::pair<std::string, std::string>>{
                                 {"type", "RECONFIGURABLE"}, {"pr", "true"}, {"parent", "Top"}, {"region", "9,1,14,8"}}));
    EXPECT_EQ(design->partitions[2].hierarchy, "u_core|u_leaf");
    EXPECT_EQ(design->assignments[5].section, "pr");

    // Released netlists outlive the description.
    auto netlists = design->release_netlists();
    // The first released netlist has the address of the old top, which shows that ownership moved
    // and the netlist was not copied. References such as `top` therefore stay valid as long as
    // `netlists` lives.
    EXPECT_EQ(netlists.front().get(), &top);
    // Destroys the description. The lookup after it would touch freed memory if the description
    // still owned the atoms.
    design.reset();
    EXPECT_EQ(netlists.front()->get_atom("dout")->get_string_hpath(), "dout");
}

// A minimal design around one netlist whose atoms are given.
std::string design_with(const std::string& atoms, const std::string& rest = "")
{
    return "{\n\"design\": \"t\",\n\"top\": \"top\",\n\"netlists\": [{\"name\": \"top\", \"atoms\": [\n" + atoms +
           "\n]}]" + rest + "\n}\n";
}

TEST(KrbDesignLoader, RamSlicesCarryTheirWidthsAndModes)
{
    auto design = load_example("lutram_dup");
    ASSERT_NE(design, nullptr);
    KRB_ATOM_NODE* ram = design->get_top_netlist()->get_atom("mem|ram[1]");
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_DATA), 1);
    EXPECT_EQ(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS), 3);
    EXPECT_EQ(krb_get_ram_width(ram, KRB_RAM_WIDTH_BYTE_ENABLE), 0);
    EXPECT_TRUE(krb_ram_mode_is(ram, 4, KRB_RAM_PORT_A));
    // Modes are kept per port: mode 4 was given for port A and must not show on port B.
    EXPECT_FALSE(krb_ram_mode_is(ram, 4, KRB_RAM_PORT_B));
    // Clears the modes only; the address width read afterwards must still be 3.
    krb_clear_ram_modes(ram);
    EXPECT_FALSE(krb_ram_mode_is(ram, 4, KRB_RAM_PORT_A));
    EXPECT_EQ(krb_get_ram_width(ram, KRB_RAM_WIDTH_PORT_A_ADDRESS), 3);
}

// A blackbox "u" whose input "d" is tied high, in the top netlist "a"
// (modifiable or not).
static std::string tied_high_box_input(bool modifiable)
{
    return std::string("{\"design\": \"t\", \"top\": \"a\", \"netlists\": [\n{\"name\": \"a\", \"modifiable\": ") +
           (modifiable ? "true" : "false") +
           ", \"atoms\": [\n{\"name\": \"u\", \"type\": \"BLACKBOX\", \"child\": \"b\", \"ports\": [\n"
           "{\"name\": \"d\", \"direction\": \"input\", \"vcc\": true}]}]},\n"
           "{\"name\": \"b\", \"atoms\": [{\"name\": \"u|d\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"}]}]}";
}

TEST(KrbDesignLoader, TiedHighBlackboxInputLoadsOnlyWhereTheBoxIsKept)
{
    // The fitter grounds the undriven inputs of the blackboxes it may
    // modify: the one in the unmodifiable netlist stays as it is.
    MSG_CAPTURE capture;
    // The same text with only the flag changed is the last case of the broken files, so the two
    // tests together show that the flag alone decides.
    std::istringstream in(tied_high_box_input(false));
    EXPECT_NE(KRB_DESIGN_LOADER::load(in, "kept.json"), nullptr);
    EXPECT_TRUE(capture.messages.empty());
}

TEST(KrbDesignLoader, BrokenFilesAreUserErrorsWithTheirLine)
{
    const std::string ff = "{\"name\": \"r\", \"type\": \"FF\"}";
    struct CASE {
        // A text may have more than one thing wrong: the one that gives "design" twice also lacks
        // "top" and "netlists". Since just one message is accepted, loading has to stop at the
        // first fault it finds.
        std::string text;
        int line;
        // Only a part of the message, enough to tell the faults apart. It also labels the case
        // when a check fails.
        std::string fragment;
    } cases[] = {
        {"", 1, "unexpected end of input"},
        {"{\n\"design\": \"t\"\n\"top\": \"top\"}", 3, "syntax error"},
        {"[1, 2]", 1, "must hold one JSON object"},
        {"{\"design\": \"t\", \"top\": \"top\"}", 1, "member \"netlists\" is missing"},
        {"{\"design\": \"t\", \"top\": \"x\", \"netlists\": []}", 1, "top netlist \"x\" is not among"},
        {"{\"design\": \"t\", \"design\": \"u\"}", 1, "member \"design\" is given twice"},
        {"{\"design\": \"t\", \"top\": \"a\", \"netlists\": [{\"name\": \"a\",\n\"atoms\": {}}]}", 2,
         "\"atoms\" must be an array, not an object"},
        {design_with(ff + ",\n{\"name\": \"w\", \"type\": \"WIDGET\"}"), 6, "unknown atom type WIDGET"},
        {design_with(ff + ",\n\n" + ff), 7, "the name is used twice (first on line 5)"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"colour\": 1}"), 5, "unknown member \"colour\""},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"inputs\": [{\"port\": \"DB_NOPE\"}]}"), 6,
         "unknown input port type \"DB_NOPE\""},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"inputs\": [{\"port\": \"DB_CLK\", \"from\": \"ghost\"}]}"), 6,
         "\"from\" names no atom: \"ghost\""},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"inputs\": [{\"port\": \"DB_CLK\", \"from\": \"r\", "
                     "\"from_port\": \"DB_COMB_OUT\"}]}"),
         5, "has no output DB_COMB_OUT[0]"},
        {design_with("{\"name\": \"l\", \"type\": \"LCELL_COMB\", \"lutmask\": \"2'h1F\"}"), 5, "is not a LUT mask"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"bits\": [\"VIRTUAL_IO\"]}"), 5,
         "atom bit 41 is not legal for type FF"},
        {design_with("{\"name\": \"b\", \"type\": \"BLACKBOX\", \"child\": \"nowhere\"}"), 5,
         "child netlist \"nowhere\" is not among"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"attributes\": {\"float\": {}}}"), 6,
         "\"attributes\": unknown member \"float\""},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"attributes\": {\"enum\": {\"RESERVED\": 2}}}"), 6,
         "attribute \"RESERVED\" must be named by a number from 0 to 65535"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"attributes\": {\"enum\": {\"65536\": 2}}}"), 6,
         "must be named by a number"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"attributes\": {\"bool\": {\"5\": 1}}}"), 5,
         "\"bool\": attribute \"5\" must be"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"attributes\": {\"int\": {\"120\": 3000000000}}}"), 5,
         "attribute \"120\" must lie between -2147483648 and 2147483647"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"attributes\": {\"enum\": {\"100\": -1}}}"), 5,
         "must lie between 0 and"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"reserved\": \"NOT_RESERVED\"}"), 5,
         "only I/O pads have a reserved type"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"ram\": {}}"), 5, "\"ram\" belongs to RAM atoms only"},
        {design_with("{\"name\": \"m\", \"type\": \"RAM\",\n\"ram\": {\"modes\": {\"A\": [4096]}}}"), 6,
         "\"modes\": \"A\" must lie between 0 and 4095"},
        {design_with("{\"name\": \"m\", \"type\": \"RAM\", \"ram\": {\"port_a_data_width\": -1}}"), 5,
         "\"port_a_data_width\" must lie between 0 and 65535"},
        {design_with("{\"name\": \"m\", \"type\": \"RAM\", \"ram\": {\"modes\": {\"C\": []}}}"), 5,
         "\"modes\": unknown member \"C\""},
        {design_with("{\"name\": \"p\", \"type\": \"KORVEL_IO_PAD\", \"direction\": \"input\",\n"
                     "\"reserved\": \"RESERVED_SOMETIMES\"}"),
         6, "reserved type must be \"NOT_RESERVED\", \"RESERVED_USER_PIN\", \"RESERVED_PROGRAMMING_PIN\" or "
            "\"RESERVED_JTAG_PIN\", not \"RESERVED_SOMETIMES\""},
        {design_with(ff, ",\n\"partitions\": [{\"name\": \"p\", \"netlist\": \"nope\"}]"), 7,
         "netlist \"nope\" is not among"},
        {design_with(ff, ",\n\"assignments\": [\n{\"variable\": \"LOCATION\", \"target\": \"r\"}]"), 8,
         "member \"value\" is missing"},
        {design_with(ff, ",\n\"chip\": {\"programing_mode\": 6}"), 7, "unknown setting \"programing_mode\""},
        {design_with(ff, ",\n\"chip\": {\"crc_error\": \"yes\"}"), 7, "must be a number, not a string"},
        {design_with(ff, ",\n\"chip\": {\"sdm_io_usage\": {\n\"x1\": \"a\"}}"), 8, "\"x1\" is not an SDM_IO number"},
        {design_with(ff, ",\n\"chip\": {\"sdm_io_usage\": {\"-1\": \"a\"}}"), 7, "is not an SDM_IO number"},
        {design_with(ff, ",\n\"chip\": {\"sdm_io_usage\": {\"3\": 5}}"), 7, "must be a string, not a number"},
        {design_with(ff, ",\n\"quickmend\": {\"hints\": [\n{\"gid\": 3}]}"), 8, "member \"atom\" is missing"},
        {design_with(ff, ",\n\"quickmend\": {\"hints\": [{\"atom\": \"r\",\n\"strength\": 1.5}]}"), 8,
         "\"strength\" must lie between 0 and 1"},
        {design_with(ff, ",\n\"quickmend\": {\"changed_routing\": [-4]}"), 7, "must lie between 0 and"},
        {design_with(ff, ",\n\"quickmend\": {\"assignments\": {\"moved\": []}}"), 7, "unknown member \"moved\""},
        {design_with(ff, ",\n\"quickmend\": {\n\"recompile\": \"-bsyn routed\"}"), 8,
         "\"recompile\" takes -place_fixup, -bsyn and -hold_fixup, not \"routed\""},
        {design_with(ff, ",\n\"quickmend\": {\"recompile_partitions\": [\n3]}"), 8, "a recompile partition must be a string"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"metadata\": {\"QM_CLOUD\": 4}}"), 5,
         "\"metadata\": \"QM_CLOUD\" must be a string"},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"ip_kind\": \"EMIF\"}"), 5,
         "only a blackbox has \"ip_kind\""},
        {design_with("{\"name\": \"r\", \"type\": \"FF\", \"wirelut\": true}"), 5, "only a logic cell is a wire-LUT"},
        {design_with("{\"name\": \"u|a\", \"type\": \"KORVEL_LCELL_COMB\", \"wirelut\": true}"), 5,
         "a wire-LUT is named after its boundary port"},
        {design_with("{\"name\": \"u|a|IPORT\", \"type\": \"KORVEL_LCELL_COMB\", \"wirelut\": 1}"), 5,
         "\"wirelut\" must be"},
        {"{\"design\": \"t\", \"top\": \"a\", \"netlists\": [\n{\"name\": \"a\", \"atoms\": [{\"name\": \"x\", "
         "\"type\": \"FF\"}]},\n{\"name\": \"b\", \"atoms\": [{\"name\": \"y\", \"type\": \"FF\",\n\"inputs\": "
         "[{\"port\": \"DB_CLK\", \"from\": \"x\"}]}]}]}",
         4, "is in another netlist"},
        {"{\"design\": \"t\", \"top\": \"a\", \"netlists\": [\n{\"name\": \"a\", \"atoms\": [\n{\"name\": \"u\", "
         "\"type\": \"BLACKBOX\", \"child\": \"b\", \"ports\": [{\"name\": \"d\", \"direction\": \"input\"}]}]},\n"
         "{\"name\": \"b\", \"atoms\": []}]}",
         3, "port \"d\" has no boundary port in netlist \"b\""},
        {"{\"design\": \"t\", \"top\": \"a\", \"netlists\": [\n{\"name\": \"a\", \"atoms\": [\n{\"name\": \"u\", "
         "\"type\": \"BLACKBOX\", \"child\": \"b\", \"ports\": [{\"name\": \"d\", \"direction\": \"input\"}]}]},\n"
         "{\"name\": \"b\", \"atoms\": [{\"name\": \"u|d\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"output\"}]}]}",
         3, "port \"d\" and its boundary port differ in direction"},
        {tied_high_box_input(true), 4,
         "blackbox \"u\": port \"d\": an input of a modifiable blackbox can't be tied high"},
    };
    for (const CASE& c : cases) {
        // A new capture for each case, so the count of messages starts from zero every time.
        MSG_CAPTURE capture;
        std::istringstream in(c.text);
        EXPECT_EQ(KRB_DESIGN_LOADER::load(in, "broken.json"), nullptr) << c.fragment;
        // An ASSERT and not an EXPECT, because messages[0] is read next. It ends the whole test,
        // so the cases after a failing one are not run.
        ASSERT_EQ(capture.messages.size(), 1u) << c.fragment;
        const MSG_RECORD& m = capture.messages[0];
        EXPECT_EQ(m.severity, 'E');
        EXPECT_EQ(m.id, static_cast<int>(KRB_MSG_ID_BAD_DESIGN_FILE));
        EXPECT_NE(m.text.find("broken.json, line " + std::to_string(c.line) + ": "), std::string::npos) << m.text;
        EXPECT_NE(m.text.find(c.fragment), std::string::npos) << m.text;
    }
}

// A name longer than the bound is refused wherever it stands, with its line
// and a message that quotes only its start; one at the bound loads, and a
// message about it quotes it cut.
TEST(KrbDesignLoader, NamesLongerThanTheBoundAreRefusedWithTheirLine)
{
    // 2^20 bytes is 16 times the bound of 65536, so a message that quoted the whole name would
    // fail the length check below by far.
    const std::string huge(std::size_t(1) << 20, 'n');
    const std::string ff = "{\"name\": \"r\", \"type\": \"FF\"}";
    const std::string driven = "{\"name\": \"s\", \"type\": \"FF\",\n\"inputs\": [{\"port\": \"DB_CLK\", \"from\": \"";
    struct CASE {
        // The long text stands in turn as atom name, driver reference, parameter name, design
        // name, netlist name, assignment target and assignment value. Some texts have a second
        // fault, such as a "from" that names no atom or a top netlist that is not listed. The
        // length must still be the one reported, as it is found during reading.
        std::string text;
        int line;
    } cases[] = {
        {design_with("{\"name\": \"" + huge + "\", \"type\": \"FF\"}"), 5},
        {design_with(driven + huge + "\"}]}"), 6},
        {design_with("{\"name\": \"r\", \"type\": \"FF\",\n\"parameters\": {\"" + huge + "\": 1}}"), 6},
        {"{\n\"design\": \"" + huge + "\",\n\"top\": \"top\", \"netlists\": []}", 2},
        {"{\"design\": \"t\", \"top\": \"top\", \"netlists\": [\n{\"name\": \"" + huge + "\", \"atoms\": []}]}", 2},
        {design_with(ff, ",\n\"assignments\": [\n{\"variable\": \"LOCATION\", \"target\": \"" + huge + "\", \"value\": \"PIN_1\"}]"), 8},
        {design_with(ff, ",\n\"assignments\": [{\"variable\": \"LOCATION\",\n\"target\": \"r\", \"value\": \"" + huge + "\"}]"), 8},
    };
    for (const CASE& c : cases) {
        MSG_CAPTURE capture;
        std::istringstream in(c.text);
        EXPECT_EQ(KRB_DESIGN_LOADER::load(in, "big.json"), nullptr) << c.line;
        ASSERT_EQ(capture.messages.size(), 1u) << c.line;
        const std::string& text = capture.messages[0].text;
        // This message quotes 64 bytes of the name. The one about a name that was accepted, at the
        // end of this test, quotes 200 and adds the full size.
        EXPECT_NE(text.find("big.json, line " + std::to_string(c.line) + ": name or text \"" + std::string(64, 'n') +
                            "...\" is too long (more than 65536 bytes)"),
                  std::string::npos)
            << text.substr(0, 300);
        // Limits the message as a whole, so the long name cannot slip in at another place of the
        // text either.
        EXPECT_LT(text.size(), 300u);
    }

    // Exactly at the bound, which is inclusive: 65536 bytes load, and only more are refused.
    const std::string longest(65536, 'n');
    {
        // The block gives this load a capture of its own, apart from the one for the load that
        // must fail.
        MSG_CAPTURE capture;
        std::istringstream in(design_with("{\"name\": \"" + longest + "\", \"type\": \"FF\"}"));
        auto design = KRB_DESIGN_LOADER::load(in, "big.json");
        ASSERT_NE(design, nullptr);
        EXPECT_NE(design->get_top_netlist()->get_atom(longest), nullptr);
        EXPECT_TRUE(capture.messages.empty());
    }
    MSG_CAPTURE capture;
    const std::string twice = "{\"name\": \"" + longest + "\", \"type\": \"FF\"}";
    std::istringstream in(design_with(twice + ",\n" + twice));
    EXPECT_EQ(KRB_DESIGN_LOADER::load(in, "big.json"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("line 6: atom \"" + std::string(200, 'n') + "...\" (" +
                                                std::to_string(longest.size()) + " bytes): the name is used twice"),
              std::string::npos);
    EXPECT_LT(capture.messages[0].text.size(), 400u);
}

// Fan-outs keep the order of the file, whether the driver comes before its
// loads or after some of them.
TEST(KrbDesignLoader, FanOutsFollowTheFileOrder)
{
    // Makes a register whose data input is driven by the atom `from`, which need not have been
    // defined yet.
    auto ff = [](const std::string& name, const std::string& from) {
        return "{\"name\": \"" + name + "\", \"type\": \"FF\", \"inputs\": [{\"port\": \"DB_DATA_IN\", \"from\": \"" +
               from + "\"}]}";
    };
    const std::string src = "{\"name\": \"src\", \"type\": \"FF\"}";
    // The reference is met while its own target is still being read, and it must resolve to the
    // same atom.
    const std::string loop = "{\"name\": \"self\", \"type\": \"FF\", \"inputs\": [{\"port\": \"DB_DATA_IN\", \"from\": \"self\"}]}";
    // In the first text "a" refers to src before src has been read, while b and c come after it. A
    // loader that connected known drivers at once and postponed the unknown ones would give b, c,
    // a. The second text has the driver first and must give the same list.
    for (const std::string& atoms : {ff("a", "src") + ",\n" + src + ",\n" + ff("b", "src") + ",\n" + ff("c", "src"),
                                     src + ",\n" + ff("a", "src") + ",\n" + ff("b", "src") + ",\n" + ff("c", "src")}) {
        MSG_CAPTURE capture;
        std::istringstream in(design_with(atoms + ",\n" + loop));
        auto design = KRB_DESIGN_LOADER::load(in, "order.json");
        // A null design without any message would leave messages[0] undefined, hence the test for
        // empty before it is quoted.
        ASSERT_NE(design, nullptr) << (capture.messages.empty() ? "" : capture.messages[0].text);
        KRB_ATOM_NETLIST& top = *design->get_top_netlist();
        S fanout;
        for (KRB_ATOM_ITERM* iterm : top.get_atom("src")->get_preferred_oterm()->fanout())
            fanout.push_back(iterm->get_node()->get_string_hpath());
        EXPECT_EQ(fanout, (S{"a", "b", "c"}));
        EXPECT_EQ(driver(top.get_atom("self"), DB_DATA_IN), top.get_atom("self"));
    }
}

// Every chip setting a design file gives reads back from the chip entry as
// given; the rest keep their defaults.
TEST(KrbDesignLoader, ChipSettingsReadBackFromTheEntry)
{
    // The names come from the entry class itself, so a setting added there is covered here without
    // changing the test.
    const std::vector<std::string>& names = KRB_CHIP_DB_ENTRY::get_setting_names();
    // Begins with the comma that design_with needs in front of `rest`; the brace of the chip
    // object stays open until the loop has added the settings.
    std::string chip = ",\n\"chip\": {\"sdm_io_usage\": {\"0\": \"user I/O\", \"12\": \"CONF_DONE\"}";
    // Each setting gets a value of its own, 1000 plus its index, so two settings stored in each
    // other's place are noticed: the one at index 3 must read back as 1003.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] != "pr_pins") chip += ",\n\"" + names[i] + "\": " + std::to_string(1000 + i);
    // Given as a boolean to test the conversion, and therefore left out of both numbered loops and
    // checked by itself.
    chip += ", \"pr_pins\": true}";
    MSG_CAPTURE capture;
    std::istringstream in(design_with("{\"name\": \"r\", \"type\": \"FF\"}", chip));
    auto design = KRB_DESIGN_LOADER::load(in, "chip.json");
    ASSERT_NE(design, nullptr) << (capture.messages.empty() ? "" : capture.messages[0].text);
    KRB_CHIP_DB_ENTRY entry;
    design->apply_chip_settings(entry);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "pr_pins") continue;
        EXPECT_EQ(entry.get_setting(names[i]), static_cast<int>(1000 + i)) << names[i];
    }
    EXPECT_TRUE(entry.is_pr_pins()); // a boolean counts as 1
    EXPECT_EQ(entry.get_setting("pr_pins"), 1);
    // The accessor and the lookup by name must read the same stored value.
    EXPECT_EQ(entry.get_crc_clock_divisor(), entry.get_setting("crc_clock_divisor"));
    EXPECT_TRUE(entry.is_crc_error_open_drain());
    EXPECT_TRUE(entry.is_sdm_io_user_request(12));
    EXPECT_EQ(entry.get_sdm_io_usage(0), "user I/O");
    // The file names 0 and 12 only. A loader that took just the first digit of "12" would make
    // this true.
    EXPECT_FALSE(entry.is_sdm_io_user_request(1));

    // An entry to which nothing was applied still shows the defaults, so the values above belong
    // to one entry and are not shared.
    KRB_CHIP_DB_ENTRY fresh;
    EXPECT_EQ(fresh.get_crc_clock_divisor(), -1);
    EXPECT_FALSE(fresh.is_crc_error());
}

TEST(KrbDesignLoader, QuickmendSectionReadsBack)
{
    MSG_CAPTURE capture;
    // The first hint gives gid, strength and post_fit, and the second leaves them out, so given
    // values and defaults are both seen. The second also names an atom "s" that the design does
    // not have, and the load still succeeds: a hint is kept by name and need not match a loaded
    // atom.
    std::istringstream in(design_with(
        "{\"name\": \"r\", \"type\": \"FF\"}",
        ",\n\"quickmend\": {\"hints\": [{\"atom\": \"r\", \"gid\": 17, \"strength\": 1, \"post_fit\": false},"
        " {\"atom\": \"s\", \"partition\": \"u\"}], \"changed_routing\": [4, 9],"
        " \"assignments\": {\"deleted\": [{\"variable\": 189, \"name\": \"LOCATION\", \"value\": \"X1_Y1\"}]},"
        " \"recompile\": \"-place_fixup  -bsyn\"}"));
    auto design = KRB_DESIGN_LOADER::load(in, "qm.json");
    ASSERT_NE(design, nullptr) << (capture.messages.empty() ? "" : capture.messages[0].text);
    const KRB_DESIGN_QUICKMEND& qm = design->quickmend;
    EXPECT_TRUE(qm.present);
    ASSERT_EQ(qm.hints.size(), 2u);
    EXPECT_EQ(qm.hints[0].gid, 17u);
    EXPECT_EQ(qm.hints[0].strength, 1.0);
    EXPECT_FALSE(qm.hints[0].post_fit);
    EXPECT_EQ(qm.hints[1].partition, "u");
    EXPECT_EQ(qm.hints[1].gid, 0xFFFFFFFFu); // no location
    EXPECT_TRUE(qm.hints[1].post_fit);
    // The vector alone could not tell an empty list from one that was left out, so a flag goes
    // with it.
    EXPECT_TRUE(qm.has_changed_routing);
    EXPECT_EQ(qm.changed_routing, (std::vector<int>{4, 9}));
    ASSERT_EQ(qm.assignments.size(), 1u);
    // The group an assignment was listed under is kept as a number; an entry under "deleted" gets
    // 1.
    EXPECT_EQ(qm.assignments[0].which, 1);
    EXPECT_EQ(qm.assignments[0].variable, 189);
    // The two spaces survive: the text is kept as written, although its options are checked on
    // loading, as the refusal of "routed" in the broken files shows.
    EXPECT_EQ(qm.recompile, "-place_fixup  -bsyn");
}

// A design file read from disk is parsed where it is mapped, and the pages
// read are given back on the way: a file of some megabytes whose late atoms
// need the other parser (an escaped name, a name in UTF-8) loads whole, and
// one with a fault near its end names that line.
TEST(KrbDesignLoader, LargeFileFromDiskLoadsAndNamesLateFaults)
{
    const int atoms = 40000;
    std::string body;
    for (int i = 0; i < atoms; ++i) body += "{\"name\": \"r" + std::to_string(i) + "\", \"type\": \"FF\"},\n";
    // At about 34 bytes an atom the text has some 1.3 million bytes. The assertion guards the
    // purpose of the test: with shorter atoms the file would no longer count as large.
    ASSERT_GT(body.size(), 1u << 20);
    const std::string path = ::testing::TempDir() + "krb_large_design.json";
    auto load_file = [&path](const std::string& text) {
        {
            // Binary mode keeps the line ends and the UTF-8 bytes as they are. The stream must
            // close at the end of this block, so that its buffer is written out before the loader
            // opens the file.
            std::ofstream out(path, std::ios::binary);
            out << text;
        }
        auto design = KRB_DESIGN_LOADER::load(path);
        // Removed before the result is checked, so a failing check leaves no file behind.
        std::remove(path.c_str());
        return design;
    };
    {
        MSG_CAPTURE capture;
        auto design = load_file(design_with(body + "{\"name\": \"caf\\u00e9\", \"type\": \"FF\"},\n"
                                                   "{\"name\": \"na\xc3\xafve\", \"type\": \"FF\"}"));
        ASSERT_NE(design, nullptr) << (capture.messages.empty() ? "" : capture.messages[0].text);
        const KRB_ATOM_NETLIST& top = *design->get_top_netlist();
        EXPECT_EQ(top.size(KRB_TRAVERSE::LOCAL), atoms + 2);
        // The escape has to become the bytes C3 A9. Names are thus found by their UTF-8 form,
        // however the file wrote them.
        EXPECT_NE(top.get_atom("caf\xc3\xa9"), nullptr);
        EXPECT_NE(top.get_atom("na\xc3\xafve"), nullptr);
        // The last plain atom comes just before the two special names, so this shows that nothing
        // is lost at the change of parser.
        EXPECT_NE(top.get_atom("r" + std::to_string(atoms - 1)), nullptr);
    }
    MSG_CAPTURE capture;
    EXPECT_EQ(load_file(design_with(body + "{\"name\": \"last\", \"type\": \"FF\"\n\"mode\": 1}")), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find(", line " + std::to_string(atoms + 6) + ": syntax error"),
              std::string::npos)
        << capture.messages[0].text;
}

// A file that cannot be found has a message id of its own, apart from the id for malformed files,
// and the message names the path as it was given.
TEST(KrbDesignLoader, MissingFileIsNamed)
{
    MSG_CAPTURE capture;
    EXPECT_EQ(KRB_DESIGN_LOADER::load("/nonexistent/design.json"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, static_cast<int>(KRB_MSG_ID_DESIGN_FILE_NOT_FOUND));
    EXPECT_NE(capture.messages[0].text.find("/nonexistent/design.json"), std::string::npos);
}

} // namespace
