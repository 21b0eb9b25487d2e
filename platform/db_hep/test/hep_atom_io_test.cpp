/*
 * Checks how drive strength and termination are resolved and classified, which families get a
 * utility object, and how pad and I/O standard descriptors are read. The resolve and termination
 * tests walk tables of inputs and expected answers through static functions, with descriptors
 * built on the spot. The last test also needs a netlist atom and the current attribute interface,
 * which it sets up itself before storing the pad's standard.
 */
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_io_standard_desc.h"

#include <gtest/gtest.h>

#include <string>

#include <memory>

namespace {

using CS = DEV_CURRENT_STRENGTH_ENUM;
using OCT = DEV_OCT_IMPEDANCE_MATCHING_ENUM;

const CS CS_UNSET = DEV_CURRENT_STRENGTH_INVALID;
// Unset and default are separate inputs: unset means that no strength is given, default is a value
// of its own. The resolve table covers both, and also expects default as an answer when a
// termination sets the drive.
const CS CS_DEFAULT = DEV_CURRENT_STRENGTH_DEFAULT;
const CS CS_4MA = DEV_CURRENT_STRENGTH_4MA;
const CS CS_8MA = DEV_CURRENT_STRENGTH_8MA;
const OCT OCT_UNSET = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
// Off is a choice, unset is not. On a standard whose default is 50 ohm series, an unset
// termination resolves to 50 ohm while off stays off.
const OCT OCT_OFF = DEV_OCT_IMPEDANCE_MATCHING_OFF;
const OCT SERIES_50 = DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM;
const OCT SERIES_25_CAL = DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM_CAL;

// A descriptor with a default strength, a default OCT, both or neither.
DEV_IO_STANDARD_DESC descriptor(CS default_strength, OCT default_oct)
{
    DEV_IO_STANDARD_DESC desc(0, "d", DEV_IO_STANDARD_LVCMOS_1_8V);
    // An unset default is not written at all, so the descriptor lacks the attribute instead of
    // holding an invalid value.
    if (default_strength != CS_UNSET) desc.set_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, default_strength);
    if (default_oct != OCT_UNSET) desc.set_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT, default_oct);
    return desc;
}

TEST(HepAtomIo, ResolveFillsWhatThePinLeftToTheStandard)
{
    // The first two fields describe the standard, the next two what the pin chose, and the last
    // two what the call must leave in its arguments.
    struct CASE {
        CS default_strength;
        OCT default_oct;
        CS strength;
        OCT oct;
        CS want_strength;
        OCT want_oct;
    };
    // Two rows traced: a pin with 4 mA on a standard with a 50 ohm default keeps 4 mA and gets
    // termination off. A pin with 25 ohm calibrated on a standard with 8 mA keeps its termination,
    // and its strength becomes default, not 8 mA.
    const CASE cases[] = {
        // Nothing chosen: the standard's drive.
        {CS_8MA, OCT_OFF, CS_UNSET, OCT_UNSET, CS_8MA, OCT_OFF},
        {CS_8MA, OCT_UNSET, CS_DEFAULT, OCT_UNSET, CS_8MA, OCT_OFF},
        {CS_UNSET, SERIES_50, CS_UNSET, OCT_UNSET, CS_DEFAULT, SERIES_50},
        {CS_UNSET, OCT_UNSET, CS_UNSET, OCT_UNSET, CS_UNSET, OCT_OFF},
        // A chosen strength keeps the termination off.
        {CS_UNSET, SERIES_50, CS_4MA, OCT_UNSET, CS_4MA, OCT_OFF},
        // A chosen termination sets the drive.
        {CS_8MA, OCT_OFF, CS_UNSET, SERIES_25_CAL, CS_DEFAULT, SERIES_25_CAL},
        // Termination explicitly off: the standard's strength when it has one.
        {CS_UNSET, SERIES_50, CS_UNSET, OCT_OFF, CS_UNSET, OCT_OFF},
        {CS_8MA, SERIES_50, CS_DEFAULT, OCT_OFF, CS_8MA, OCT_OFF},
        // Both chosen: both kept.
        {CS_8MA, OCT_OFF, CS_4MA, SERIES_50, CS_4MA, SERIES_50},
    };
    for (const CASE& c : cases) {
        const DEV_IO_STANDARD_DESC desc = descriptor(c.default_strength, c.default_oct);
        // Both arguments are overwritten by the call, so it works on copies and the failure text
        // can still print the inputs.
        CS strength = c.strength;
        OCT oct = c.oct;
        HEP_ATOM_IO::resolve_drive_strength(&desc, strength, oct);
        EXPECT_EQ(strength, c.want_strength) << c.strength << "/" << c.oct << " on " << c.default_strength << "/"
                                             << c.default_oct;
        EXPECT_EQ(oct, c.want_oct) << c.strength << "/" << c.oct << " on " << c.default_strength << "/"
                                   << c.default_oct;
    }

    CS strength = CS_UNSET;
    OCT oct = OCT_UNSET;
    try {
        HEP_ATOM_IO::resolve_drive_strength(nullptr, strength, oct);
        // Without this line a call that returned normally would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no internal error without a descriptor";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "desc != NULL");
        EXPECT_EQ(e.module(), "HEP");
    }
}

TEST(HepAtomIo, TerminationCodes)
{
    struct CASE {
        int oct;
        bool calibrated;
        // The code itself when there is nothing to translate to: 14 becomes 25, 23 becomes 5, but
        // 37 stays 37.
        int uncalibrated;
        // Holds -1 when no descriptor boolean belongs to the setting.
        int desc_bool;
        const char* impedance;
        char kind;  // 'S'eries, 'P'arallel, 'D'ifferential, 'G' transceiver-only, '-' none
    };
    // The class of each setting is the one its descriptor boolean names
    // (SUPPORTS_SERIES_..., SUPPORTS_PARALLEL_..., SUPPORTS_DIFFERENTIAL_...).
    // Every setting the pin simulations' resistance tables key on (14 to
    // 23 and 37 to 45) is calibrated; the series ones have uncalibrated
    // twins of the same impedance (24 to 32), the parallel ones past 50 ohm
    // none. Codes without a name have no impedance.
    const CASE cases[] = {
        {0, false, 0, -1, "", '-'},       {1, false, 1, -1, "open", '-'},   {2, false, 2, 20, "25", 'S'},
        {3, false, 3, 21, "50", 'S'},     {4, false, 4, 18, "100", 'D'},    {5, false, 5, 22, "50", 'P'},
        {6, false, 6, -1, "", '-'},       {13, false, 13, -1, "", '-'},     {14, true, 25, 78, "34", 'S'},
        {15, true, 26, 79, "40", 'S'},    {16, true, 27, 80, "48", 'S'},    {17, true, 29, 81, "60", 'S'},
        {18, true, 30, 82, "80", 'S'},    {19, true, 31, 83, "120", 'S'},   {20, true, 32, 84, "240", 'S'},
        {21, true, 24, 23, "25", 'S'},    {22, true, 28, 24, "50", 'S'},    {23, true, 5, 25, "50", 'P'},
        {24, false, 24, 88, "25", 'S'},   {28, false, 28, 92, "50", 'S'},   {32, false, 32, 96, "240", 'S'},
        {33, false, 33, -1, "", '-'},     {36, false, 36, -1, "", '-'},     {37, true, 37, 101, "120", 'P'},
        {38, true, 38, 102, "20", 'P'},   {39, true, 39, 103, "30", 'P'},   {40, true, 40, 104, "34", 'P'},
        {41, true, 41, 105, "40", 'P'},   {42, true, 42, 106, "48", 'P'},   {43, true, 43, 107, "60", 'P'},
        {44, true, 44, 108, "80", 'P'},   {45, true, 45, 109, "240", 'P'},  {46, false, 46, -1, "", 'G'},
        {47, false, 47, -1, "", '-'},
    };
    for (const CASE& c : cases) {
        const OCT oct = static_cast<OCT>(c.oct);
        EXPECT_EQ(HEP_ATOM_IO::is_calibrated_oct(oct), c.calibrated) << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::translate_to_non_calibrated_oct(oct), c.uncalibrated) << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::translate_dev_oct_to_dev_io_std_desc_oct(oct), c.desc_bool) << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::get_oct_value_string(oct), c.impedance) << c.oct;
        // The letter drives all four class checks, so a code may belong to one class at most, and
        // for '-' all four must answer false.
        EXPECT_EQ(HEP_ATOM_IO::is_series_oct(oct), c.kind == 'S') << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::is_parallel_oct(oct), c.kind == 'P') << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::is_differential_oct(oct), c.kind == 'D') << c.oct;
        EXPECT_EQ(HEP_ATOM_IO::is_gxb_oct(oct), c.kind == 'G') << c.oct;
        const std::string text = c.impedance;
        // The numeric value must agree with the text: "34" gives 34.0, while "open" and a missing
        // name both give -1.
        EXPECT_EQ(HEP_ATOM_IO::get_oct_value(oct), text.empty() || text == "open" ? -1.0 : std::stod(text)) << c.oct;
    }
}

// The factory and is_available have to agree: a family that is refused gets a null object, not an
// error, whichever of the two is asked.
TEST(HepAtomIo, MadeForTheDescribedFamiliesOnly)
{
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_KORVEL, DEV_FAMILY_MIRADONTE, DEV_FAMILY_MIRADONTEA}) {
        EXPECT_TRUE(HEP_ATOM_IO::is_available(family)) << family;
        std::unique_ptr<HEP_ATOM_IO> util(HEP_ATOM_IO::create_util(nullptr, family, true));
        ASSERT_NE(util, nullptr) << family;
        EXPECT_EQ(util->get_family(), family);
    }
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_INVALID, DEV_FAMILY_LORMA}) {
        EXPECT_FALSE(HEP_ATOM_IO::is_available(family)) << family;
        EXPECT_EQ(HEP_ATOM_IO::create_util(nullptr, family, false), nullptr) << family;
    }
}

} // namespace

namespace {

TEST(HepAtomIo, ConfigurationPadsAndDriveBits)
{
    DEV_PAD plain(0), dedicated(1), dual(2);
    // Either attribute, 128 or 129, is enough to make a pad a configuration pad. The plain pad has
    // 128 written as false, so a stored false must count the same as no mark.
    dedicated.set_bool_data(128, true);
    dual.set_bool_data(129, true);
    plain.set_bool_data(128, false);
    EXPECT_FALSE(HEP_ATOM_IO::is_current_configuration_pad(&plain, nullptr, DEV_FAMILY_KORVEL, 6));
    EXPECT_TRUE(HEP_ATOM_IO::is_current_configuration_pad(&dedicated, nullptr, DEV_FAMILY_KORVEL, 6));
    EXPECT_TRUE(HEP_ATOM_IO::is_current_configuration_pad(&dual, nullptr, DEV_FAMILY_KORVEL, 6));
    EXPECT_FALSE(HEP_ATOM_IO::is_vccio_powered(&plain));
    // The pad had no bank until now; giving it one is what turns the answer from false to true.
    plain.set_int_data(DEV_PAD_INT_IO_BANK_ID, 3);
    EXPECT_TRUE(HEP_ATOM_IO::is_vccio_powered(&plain));

    DEV_IO_STANDARD_DESC desc(0, "d", DEV_IO_STANDARD_LVCMOS_1_8V);
    // The rows of both bit tables follow the order of this set. 8 mA is second, so its answers
    // come from the second rows: 7 for pull-up, the first entry of {7, 9}, and 6 for pull-down.
    desc.set_current_set({CS_4MA, CS_8MA});
    desc.set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH, {{3, 9}, {7, 9}});
    desc.set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH, {{2}, {6}});
    plain.add_io_standard_desc(&desc);
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* pad = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, "out");
    lof_init_for(DEV_FAMILY_KORVEL);
    // The standard stored on the atom is the one of the descriptor just added to the plain pad.
    // The interface must have been initialised before this line can use it.
    lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_1_8V);
    std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
    int up = 0, down = 0;
    EXPECT_TRUE(io->setup_bitlevel_drive_strengths(pad, &plain, CS_8MA, 6, up, down));
    EXPECT_EQ(up, 7);
    EXPECT_EQ(down, 6);
    // 12 mA is not in the set, so the call fails, and it must overwrite the 7 left from the call
    // before with -1.
    EXPECT_FALSE(io->setup_bitlevel_drive_strengths(pad, &plain, DEV_CURRENT_STRENGTH_12MA, 6, up, down));
    EXPECT_EQ(up, -1);
    EXPECT_FALSE(io->setup_bitlevel_drive_strengths(pad, &dual, CS_8MA, 6, up, down));  // no descriptor
    // The attributes are cleared while the atom still exists, before the netlist goes out of
    // scope.
    lof_current_interface()->clear_data(pad);

    DEV_PAD_INFO pad_info;
    // Two descriptors share one standard and the one that is not the default comes first, so a
    // search that took the first match would fail.
    pad_info.add_io_standard_desc("lvds_other", DEV_IO_STANDARD_LVDS)->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, false);
    DEV_IO_STANDARD_DESC* lvds = pad_info.add_io_standard_desc("lvds", DEV_IO_STANDARD_LVDS);
    lvds->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, true);
    pad_info.finish();
    // The array is left uninitialised, so the loop below passes only if the call writes every
    // slot, with null for the standards that have no descriptor.
    const DEV_IO_STANDARD_DESC* defaults[DEV_IO_STANDARD_MAX];
    HEP_ATOM_IO::find_default_io_std_descriptor(&pad_info, defaults);
    for (int standard = 0; standard < DEV_IO_STANDARD_MAX; ++standard)
        EXPECT_EQ(defaults[standard], standard == DEV_IO_STANDARD_LVDS ? lvds : nullptr) << standard;
}

} // namespace
