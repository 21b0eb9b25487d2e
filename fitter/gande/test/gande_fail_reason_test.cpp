/*
 * Pins down the mapping from a fail reason's number to its message text, over the whole accepted
 * range and at both of its edges. One test walks a literal table of number and text pairs and asks
 * gande_get_fail_reason_string for each. The other passes the nearest number on either side of the
 * range and expects the internal error exception instead of a text. The tests share no state and
 * can run in either order, but both depend on the size of the enum: adding a reason means changing
 * the table and the out-of-range value together.
 */
#include "fitter/gande/gande_fail_reason.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Every reason with the text the fitter's messages show for it, typos and
// all; keyed by value so that a shifted table shows.
TEST(GandeFailReason, EveryReasonHasItsFixedText)
{
    // The keys are plain integers, not enumerators, so renumbering the enum can't silently carry
    // this table along with it. Each text must match to the letter: rows 73 and 74 differ only in
    // "pads" and "pins", and swapping them would fail both. A change to a message's wording
    // therefore has to be made here as well. The last row, 105, is the value of
    // GANDE_FAIL_REASON_ENUM_COUNT itself, which has a text of its own, "illegal".
    const std::vector<std::pair<int, const char*>> expected = {
        {0, "none"},
        {1, "Available locations are incompatible"},
        {2, "Unknown cause"},
        {3, "Some of available pads don't migrate"},
        {4, "Some of available pads aren't bonded"},
        {5, "Some of available locations are already occupied"},
        {6, "Some of available pads exceed current limit"},
        {7, "Some of available pads result in too many_different clocks in a region"},
        {8, "Some of available pads don't support the required I/O standard"},
        {9, "I/O bank does not support I/O standard"},
        {10, "Some of available pads don't support the required current strength"},
        {11, "Some of available pads are OCT Rup/Rdn"},
        {12, "OCT Rup/Rdn is already used"},
        {13, "OCT Rup/Rdn is not bonded"},
        {14, "OCT type does not match"},
        {15, "Some of available pads can't be differential"},
        {16, "Some of available pads are too close to a differential pin pair"},
        {17, "Some of available pads are dedicated inputs"},
        {18, "Some of available pads are dedicated outputs"},
        {19, "No single ended I/O Standard is allowed in an I/O Bank with a DPA block"},
        {20, "No single ended I/O Standard is allowed in an I/O Bank with a differential pin that has a data rate of more than 1.25 Gbps"},
        {21, "Some of available pads are VREF"},
        {22, "VREF pad is unavailable"},
        {23, "VREF level is incompatible"},
        {24, "Output VCCIO level is incompatible"},
        {25, "Input VCCIO level is incompatible"},
        {26, "Shared VCCIO level is incompatible"},
        {27, "Some of available locations, when used, result in too many pads for one VREF"},
        {28, "Some of available locations, when used, result in too many outputs for one VREF"},
        {29, "I/O bank is full"},
        {30, "I/O edge is full"},
        {31, "Some of available pads are too close to a VREF"},
        {32, "Some of available VREFs are too close to pad"},
        {33, "I/O bank has illegal VCCIO for differential OCT"},
        {34, "Some of available pads don't support weak pull up"},
        {35, "Some of available pads don't support bus hold"},
        {36, "I/O bank does not allow mixing of Single-Ended and Differential I/O standards"},
        {37, "Some of the available pads do not support I/O Registers"},
        {38, "Corral region has reserved I/O pins"},
        {39, "Some of available pads are power pads"},
        {40, "Some of available pads are negative LVDS clock pads"},
        {41, "Some of the available pads do not support necessary slew rate settings"},
        {42, "Some of the available pads do not support Open Drain feature"},
        {43, "Some of the available pads are missing clamping diode"},
        {44, "Dynamic OCT control group being used has a conflicting dynamic OCT control signal"},
        {45, "Switch coupling on DCLK"},
        {46, "Slew rate setting is incompatible"},
        {47, "Open drain setting is incompatible"},
        {48, "PCI IO setting is incompatible"},
        {49, "Weak pull up setting is incompatible"},
        {50, "Bus hold setting is incompatible"},
        {51, "VOD setting is incompatible"},
        {52, "Preemphasis setting is incompatible"},
        {53, "OCT setting is incompatible"},
        {54, "I/O standard setting is incompatible"},
        {55, "Current strength setting is incompatible"},
        {56, "I/O block does not allow mixing of LVDS RX and Half-rate DDIO"},
        {57, "Some of the available pads do not support necessary output duty cycle control settings"},
        {58, "Some of the available pads do not support necessary output duty cycle delay settings"},
        {59, "Switch coupling with TXQ Transmitter pin(s)"},
        {60, "OCT setting is incompatible with I/O standard"},
        {61, "Some of available locations, when used, result in too many single-ended output(s) sharing the same bank with true differential output(s)"},
        {62, "Some of available locations, when used, is too close to DQ/DQS pin(s) in a I/O module"},
        {63, "Some of available locations, when used, result in too many pads in a module which has DQ/DQS pin(s)"},
        {64, "Some of available locations, when used, result in too many SSTL/HSTL outputs in a module"},
        {65, "Some of available locations, when used, result in too many output or bi-directional pins in a module in which the maximum number of SSTL/HSTL outputs supported by the module is reached"},
        {66, "Some of available pads are dedicated programming pads"},
        {67, "Some of available locations, when used, result in incompatible exclusive I/O groups share the same I/O bank"},
        {68, "Some of available locations, when used, result in I/O pins with incompatible security level share the same I/O bank"},
        {69, "Some of available locations, when used, result in I/O pins share bank with incompatible security region"},
        {70, "Some of available locations, when used, result in I/O pads too close to a bank with incompatible security level"},
        {71, "Some of available locations, wehn used, result in I/O pins too close to a bank with incompatible security level"},
        {72, "Switch coupling with high data-rate TXQ pin(s)"},
        {73, "Some of available locations, when used, result in I/O pads too close to I/O pads of incompatible security level/region"},
        {74, "Some of available locations, when used, result in I/O pins too close to I/O pins of incompatible security level/region"},
        {75, "Too many input or bidirectional pins are assigned to I/O bank"},
        {76, "Too many output or bidirectional pins are assigned to I/O bank"},
        {77, "Too many input or bidirectional pins are assigned to I/O edge"},
        {78, "Too many output or bidirectional pins are assigned to I/O edge"},
        {79, "Too many bidirectional pins are assigned to I/O bank"},
        {80, "Too many bidirectional pins are assigned to I/O edge"},
        {81, "Some of available pads do not support differential input"},
        {82, "Some of available pads do not support differential output"},
        {83, "Some of available pads have incompatible differential polarity"},
        {84, "Some of available pads have no true differential input buffer"},
        {85, "Some of available pads have no true differential output buffer"},
        {86, "All the I/O locations covered by Corral region are used"},
        {87, "Too many input or bidirectional pins are assigned to a Corral region"},
        {88, "Too many output or bidirectional pins are assigned to a Corral region"},
        {89, "Too many bidirectional pins are assigned to a Corral region"},
        {90, "All the I/O locations covered by custom region are used"},
        {91, "Too many input or bidirectional pins are assigned to a custom region"},
        {92, "Too many output or bidirectional pins are assigned to a custom region"},
        {93, "Too many bidirectional pins are assigned to a custom region"},
        {94, "Power supply voltage level is incompatible"},
        {95, "Some of available pads are too close to ADC block"},
        {96, "Output pin(s) is too close to PLL clock input pin"},
        {97, "Resource estimate exceeds region resources"},
        {98, "LEIM overuse for I/O"},
        {99, "Some of the following available locations, when used, result in I/O placement warnings. The Fitter cannot use these locations because the Fitter setting, Force Fitter to Avoid Periphery Placement Warnings, is On"},
        {100, "Certain SE I/O standards and Differential I/O Standards may not be be placed in the same 4 I/O module"},
        {101, "Some of available pads do not support DDIO_IN"},
        {102, "IO's safe partition is incompatible with the IO reg where it gets inserted"},
        {103, "Some of available locations, when used, result in incompatible nsleep I/O groups share the same I/O bank"},
        {104, "Some of available locations, when used, result in incompatible pin and fast register placement in the I/O bank"},
        {105, "illegal"},
    };
    // The + 1 is for the count value's own row: the table has 106 rows, 0 to 105, so the count
    // must be 105. A new reason raises the count to 106 and this fails until a 107th row is added,
    // so a reason can't go untested. ASSERT ends the test here, since comparing texts against a
    // table of the wrong length would only add noise. It checks the number of rows, not that the
    // keys run without gaps.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(GANDE_FAIL_REASON_ENUM_COUNT) + 1);
    // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their addresses.
    // A mismatch doesn't stop the loop, and the value is printed with it, so the output shows the
    // kind of mistake: one failure means a changed text, while a run of failures from some value
    // upwards means that an entry was inserted or dropped there.
    for (const auto& [value, text] : expected)
        EXPECT_STREQ(gande_get_fail_reason_string(static_cast<GANDE_FAIL_REASON_ENUM>(value)), text) << value;
}

// Covers both ends of the range check, which the table test can't reach because it passes only
// accepted values.
TEST(GandeFailReason, ValuesOutsideTheTableAreInternalErrors)
{
    // 106 is the count plus one, the first value past "illegal", and -1 is the first below "none".
    // 105 would be wrong here, as it is accepted. When the enum grows by one, 106 becomes valid
    // and this number has to move up to 107.
    for (int value : {106, -1}) {
        // The try block sits inside the loop so that the exception for 106 is handled before -1 is
        // tried. An exception of another type isn't caught here; it leaves the test body, which
        // ends the test as failed.
        try {
            // Called only for its exception, so the returned text is dropped.
            gande_get_fail_reason_string(static_cast<GANDE_FAIL_REASON_ENUM>(value));
            // Reached only if the call returned normally. Without it a missing range check would
            // pass unnoticed, because the expectations in the handler would never run. The failure
            // is not fatal, so the loop still goes on to the next value.
            ADD_FAILURE() << value;
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            // Both values report the same whole condition, although 106 breaks its second half and
            // -1 its first. It is compared as text, so even a change of spacing or brackets in the
            // check has to be repeated here.
            EXPECT_EQ(e.condition(), "(fail_reason >= 0) && (fail_reason <= GANDE_FAIL_REASON_ENUM_COUNT)");
            // Tells this error from an internal error of the same type raised elsewhere. The
            // expected name has no file extension.
            EXPECT_EQ(e.source(), "fitter/gande/gande_fail_reason");
        }
    }
}
