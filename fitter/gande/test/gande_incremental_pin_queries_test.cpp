/*
 * Checks queries that answer from settings, pad marks and connections alone, without a hub. For
 * programming pins, each row of a table sets up a chip entry and a pad and compares the text of
 * the answer, "usable" or the reason against it. For PLLs, one small netlist grows step by step,
 * and the same questions are asked again after each change. The order of those steps therefore
 * matters.
 */
#include "fitter/gande/gande_incremental_pin_queries.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vlg_dev/dev_pad.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(GandeIncrementalPinQueries, ProgrammingSettingsDecideWhichPadsStayFree)
{
    struct CASE {
        const char* what;
        std::vector<std::pair<const char*, int>> settings;
        std::vector<int> pad_marks;
        bool trait_24, trait_25;
        const char* expected;
    };
    // Several rows fix the order of the checks. In the first, DATA[7..2] answers "usable" at once,
    // though the pad also has mark 96 and dclk_reserved_mode is set. JTAG pin sharing frees a pad
    // with mark 58, but adding mark 62 makes it the JTAGEN pin and no longer free. With marks 59
    // and 83, DEV_CLRn is the answer.
    const std::vector<CASE> cases = {
        {"DATA[7..2] without traits answers usable before the DCLK row",
         {{"data7to2_reserved_mode", 1}, {"dclk_reserved_mode", 1}, {"jtag_pin_sharing", 1}},
         {133, 96}, false, false, "usable"},
        {"DATA[7..2] with trait 25", {{"data7to2_reserved_mode", 1}}, {133}, false, true,
         "is a DATA[7..2] programming pin"},
        {"TDI without JTAG pin sharing", {}, {58}, false, false, "is a TDI programming pin"},
        {"TDI with JTAG pin sharing", {{"jtag_pin_sharing", 1}}, {58}, false, false, "usable"},
        {"JTAGEN with sharing", {{"jtag_pin_sharing", 1}}, {62, 58}, false, false, "is a JTAGEN programming pin"},
        {"DEV_CLRn before TDO", {{"dev_clr", 1}}, {59, 83}, false, false, "is programming pin DEV_CLRn"},
        {"SPI flash with SDO mode 5 and programming mode 6", {{"programming_mode", 6}, {"jtag_pin_sharing", 1}},
         {97}, false, false, "is SPI Flash SDO programming pin"},
        {"SPI flash with SDO mode 5 and another programming mode", {{"jtag_pin_sharing", 1}}, {97}, false, false,
         "usable"},
        {"nothing reserved and no marks", {{"jtag_pin_sharing", 1}}, {}, true, true, "usable"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        KRB_CHIP_DB_ENTRY chip;
        // A misspelt setting name would leave the default in force and could let a row pass for
        // the wrong reason, so each one must be accepted.
        for (const auto& [name, value] : c.settings) ASSERT_TRUE(chip.set_setting(name, value));
        DEV_PAD pad(1);
        pad.set_bool_data(1, true); // an unrelated item
        for (int item : c.pad_marks) pad.set_bool_data(item, true);
        EXPECT_EQ(gande_pin_needed_for_programming(&chip, &pad, c.trait_24, c.trait_25), c.expected);
    }
}

TEST(GandeIncrementalPinQueries, PllFeedsNeedExactlyOneFanOutAndPllsFeedThroughClockOutputs)
{
    KRB_ATOM_NETLIST netlist;
    auto make = [&](KRB_ATOM_TYPE type) {
        KRB_ATOM_NODE* node = KRB_ATOM_FACTORY::create_node(type, false);
        netlist.add_node(node);
        return node;
    };
    KRB_ATOM_NODE* driver = make(KRB_ATOM_LCELL_COMB_ENUM);
    KRB_ATOM_OTERM* out = driver->create_oterm_by_type(driver->get_type_info().outputs.front());
    // Each call makes a new register and connects its first input to the given output, so calling
    // twice on one output gives it two fan-outs. The usage is what the PLL query looks at: 243
    // counts as a PLL input, 0 does not.
    auto sink = [&](KRB_ATOM_OTERM* from, int usage, unsigned index) {
        KRB_ATOM_NODE* to = make(KRB_ATOM_FF_ENUM);
        KRB_ATOM_ITERM* i = to->create_iterm_by_type(to->get_type_info().ordered_inputs.front(), index);
        i->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(usage));
        from->insert_fanout(i);
        return to;
    };
    EXPECT_FALSE(gande_does_oterm_feed_pll(out));
    KRB_ATOM_NODE* first = sink(out, 243, 0);
    EXPECT_TRUE(gande_does_oterm_feed_pll(out));
    // A second PLL input turns the answer back to false: the query wants a single fan-out, not
    // merely one that suits.
    sink(out, 243, 0);
    EXPECT_FALSE(gande_does_oterm_feed_pll(out)) << "two PLL inputs";
    EXPECT_FALSE(gande_is_atom_fed_by_pll(first)) << "a logic cell drives it";
    EXPECT_FALSE(gande_is_atom_fed_by_pll(make(KRB_ATOM_FF_ENUM))) << "no connected inputs";

    KRB_ATOM_NODE* pll = make(KRB_ATOM_QZV_PLL_ENUM);
    KRB_ATOM_OTERM* clock = pll->create_oterm_by_type(pll->get_type_info().outputs.front());
    clock->set_usage_as(static_cast<DB_OUTPUT_PORT_TYPE>(36));
    KRB_ATOM_NODE* fed = sink(clock, 0, 0);
    EXPECT_FALSE(gande_is_atom_fed_by_pll(fed)) << "not the clock output";
    // Only the usage of the driving output changes, from 36 to 37, and the connection stays. That
    // alone turns the answer to true.
    clock->set_usage_as(static_cast<DB_OUTPUT_PORT_TYPE>(37));
    EXPECT_TRUE(gande_is_atom_fed_by_pll(fed));
}
