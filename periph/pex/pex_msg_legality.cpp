// The stored texts of the I/O legality plug-ins' messages.
#include "periph/pex/pex_msg.h"

#include <algorithm>
#include <iterator>

namespace {

// Maps the numeric id of an I/O legality message to its constant text, covering buffer and pad
// connectivity as well as pin settings that clash with an I/O standard or with each other. Each
// row pairs an id with its text, and the rows sit in one constant array sorted by id. The lookup
// below runs a binary search over that array, so a new row has to go in at its id's place, not at
// the end. Nothing is formatted here: the placeholders stay in the text until a message is built
// from it. The data never changes, so lookups share no mutable state.
struct PEX_LEGALITY_MSG_TEXT {
    // Search key of the row. Ids ascend but are not contiguous: 12422 is followed by 12532, and
    // 12673 by 16680, so an id cannot be turned into an array index by subtraction. Keep each id
    // unique, since the search stops at the first match and a second row with the same id would
    // never be returned.
    unsigned int id;
    // Message wording, then a slash, then the mnemonic. The wording may hold slashes itself, as in
    // "I/O" or "input/bidirectional", so only the last slash separates the two, and a mnemonic
    // must not contain one. Its first letter names the kind: 12620 starts with W, the other rows
    // with E. Placeholder numbers give the argument order, which can differ from the reading
    // order: 12418 takes the I/O standard first, then the word before "pin", the pin and the
    // termination setting, though the sentence shows the setting first and the standard last.
    const char* text;
};

// By id, ascending.
const PEX_LEGALITY_MSG_TEXT PEX_LEGALITY_MSG_TEXTS[] = {
    {12406, "Port %1!s! of I/O buffer \"%2!s!\" must be connected to a top-level pin/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_BUFFER_BAD_CONNECTION"},
    {12407, "Output port %1!s! of I/O output buffer \"%2!s!\" has too many fan-outs. The I/O output buffer is allowed to drive only one top-level pin, but the I/O output buffer has %3!d! fan-outs/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_OBUF_TOO_MANY_FANOUTS"},
    {12408, "I/O input buffer \"%1!s!\" has too many \"%2!s!\" fan-outs. The maximum number allowed is %3!d!./EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_IBUF_TOO_MANY_FANOUTS"},
    {12409, "I/O Pad \"%1!s!\" must drive an input buffer primitive when the I/O pad atom is in input/bidirectional mode/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PAD_MUST_DRIVE_IO_IBUF_IN_INPUT_OR_BIDIR_MODE"},
    {12410, "I/O PAD \"%1!s!\" must be driven by an output buffer primitive when the I/O pad atom is in output/bidirectional mode/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PAD_MUST_BE_DRIVEN_BY_IO_OBUF_IN_OUTPUT_OR_BIDIR_MODE"},
    {12411, "Input port %1!s! of I/O pad \"%2!s!\" must be driven by an output buffer primitive/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PAD_BAD_SRC_CONNECTION"},
    {12412, "I/O pad \"%1!s!\" must drive only one input buffer primitive/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PAD_BAD_FANOUT"},
    {12413, "Output port \"%2!s!\" of PSEUDO_DIFF_OUT primitive \"%1!s!\" must drive only one OBUF primitive on the I port/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PSEUDO_DIFF_OUT_BAD_FANOUT"},
    {12414, "%1!s! port of PSEUDO_DIFF_OUT primitive \"%2!s!\" is not connected to the \"%3!s!\" port of OBUF primitive %4!s!/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_PSEUDO_DIFF_OEOUT_PORT_IS_NOT_CONNECTED_TO_OBUF"},
    {12415, "PSEUDO_DIFF_OUT primitive \"%1!s!\" cannot drive true differential output buffer \"%2!s!\", where \"%3!s!\" port of output buffer is connected/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_PSEUDO_DIFF_CANNOT_CONNECT_TO_TRUE_DIFFERENTIAL_OUTPUT_BUFFER"},
    {12416, "Complement pin obtained for the bidirectional pin %1!s! is different via the input and output paths -- the configuration is invalid/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_DIFFERENT_COMPLEMENT_PIN_FROM_INPUT_AND_OUTPUT_PATH"},
    {12417, "Current Strength logic option is set to %1!s! for pin %2!s!, but setting is not supported by I/O standard %3!s!/EPEX_ATOM_LEGALITY_PLUGIN_CURRENT_STRENGTH_NOT_SUPPORTED_BY_IO_STANDARD"},
    {12418, "Termination logic option is set to %4!s! for %2!s! pin %3!s!, but setting is not supported by I/O standard %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_OCT_NOT_SUPPORTED_BY_IO_STANDARD"},
    {12419, "Slew Rate logic option is set to %3!d! for pin %2!s!, but setting is not supported by I/O standard %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_SLEW_RATE_NOT_SUPPORTED_BY_IO_STANDARD"},
    {12420, "Slew Rate logic option is set to %3!d! for pin %2!s!, but setting is not supported by Termination setting %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_SLEW_RATE_NOT_SUPPORTED_BY_OCT"},
    {12421, "Slew Rate logic option is set to %3!d! for %2!s!, but setting is not supported by Current Strength setting %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_SLEW_RATE_NOT_SUPPORTED_BY_CURRENT_STRENGTH"},
    {12422, "Can't turn on open-drain option for differential I/O pin %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_DIFF_IO_WITH_OPEN_DRAIN"},
    {12532, "Programmable pre-emphasis option is set to %3!d! for pin %2!s!, but setting is not supported by I/O standard %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_PREEMPHASIS_NOT_SUPPORTED_BY_IO_STANDARD"},
    {12533, "Programmable VOD option is set to %3!d! for pin %2!s!, but setting is not supported by I/O standard %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_VOD_NOT_SUPPORTED_BY_IO_STANDARD"},
    {12603, "Ports %1!s! and %2!s! of atom %3!s! must both be connected or disconnected/EPEX_ATOM_LEGALITY_PLUGIN_PORTS_MUST_HAVE_SAME_CONNECTIVITY_STATE"},
    {12604, "The %1!s! parameter of atom %2!s! must be set to %3!s! due to its connectivity/EPEX_ATOM_LEGALITY_PLUGIN_PSEUDO_DIFF_FEEDTHROUGH_MODE"},
    {12608, "I/O pad \"%1!s!\" is in bidirectional mode, but its output buffer is configured as true differential/EPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_PAD_BIDIR_CANNOT_USE_TRUE_DIFF_OBUF"},
    {12615, "Input port %1!s! of atom node \"%2!s!\" and Input Port %3!s! of atom node \"%4!s!\" are expected to have the same source/EPEX_ATOM_LEGALITY_PLUGIN_INPUT_PORTS_MUST_HAVE_THE_SAME_SOURCE"},
    {12620, "Input port %1!s! of I/O output buffer \"%2!s!\" is not connected, but the atom is driving a bi-directional pin/WPEX_ATOM_LEGALITY_PLUGIN_GENERIC_ATOM_IO_OBUF_OE_NOT_CONNECTED"},
    {12667, "I/O standard %1!s! on output or bidirectional pin %2!s! is illegal -- I/O standard only allowed on input pins/EPEX_ATOM_LEGALITY_PLUGIN_INPUT_ONLY_IO_STANDARD_ON_OUTPUT"},
    {12668, "I/O standard %1!s! on input or bidirectional pin %2!s! is illegal -- I/O standard only allowed on output pins/EPEX_ATOM_LEGALITY_PLUGIN_OUTPUT_ONLY_IO_STANDARD_ON_INPUT"},
    {12669, "Enable Bus-Hold Circuitry and Weak Pull-Up Resistor logic options cannot both be enabled for %1!s! pin/EPEX_ATOM_LEGALITY_PLUGIN_BUS_HOLD_WEAK_PULLUP_CONFLICT"},
    {12670, "Enable Bus-Hold Circuitry logic option and differential I/O standard cannot both be enabled for pin %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_DIFF_IO_WITH_BUS_HOLD"},
    {12671, "Enable Weak Pull-Up Resistor logic option and differential I/O standard cannot both be enabled for pin %1!s!/EPEX_ATOM_LEGALITY_PLUGIN_DIFF_IO_WITH_WEAK_PULLUP"},
    {12673, "Current Strength logic option is set to %1!s! for pin \"%2!s!\", but setting is not allowed with a Termination assignment/EPEX_ATOM_LEGALITY_PLUGIN_CURRENT_STRENGTH_OCT_CONFLICT"},
    {16680, "I/O pin %1!s! has the LVDS I/O standard assigned to it, however the I/O lane cannot contain pins with the LVDS I/O standard. Modify your design so that pins in the I/O lane are not assigned the LVDS I/O standard./EPEX_ATOM_LEGALITY_PLUGIN_LVDS_NOT_SUPPORTED_BY_IO_12_LANE"},
    {18314, "I/O pin %1!s! is driving a ref clock and has a pseudo-differential I/O standard. Try setting the I/O standard to a true differential I/O Standard/EPEX_ATOM_LEGALITY_PLUGIN_ILLEGAL_REFCKK_IOSTD"},
    {18568, "Output port \"%1!s!\" in partition \"%2!s!\" was implemented as a device I/O in an earlier compile, but is now being used to drive other logic. Output ports that have previously be implemented as device I/O may only be used as device I/O in future compiles./EPEX_ATOM_LEGALITY_PLUGIN_ILLEGAL_PAD_SIM_OUT_CONNECTION"},
    {18569, "Input port \"%1!s!\" in partition \"%2!s!\" was implemented as a device I/O in an earlier compile, but is now being driven by logic. Input ports that have previously be implemented as device I/O may only be used as device I/O in future compiles./EPEX_ATOM_LEGALITY_PLUGIN_ILLEGAL_PAD_SIM_IN_CONNECTION"},
    {20093, "Programmable pre-emphasis option is set to %3!d! for pin %2!s!, but setting is not supported by I/O standard %1!s! with Slew Rate %4!d!/EPEX_ATOM_LEGALITY_PLUGIN_PREEMPHASIS_NOT_SUPPORTED_BY_IO_STANDARD_SLEW_RATE"},
};

} // namespace

// Returns a pointer to a string literal, which lives as long as the program, so the caller must
// not free or modify it. An id without a row gives null, and a caller has to test for that before
// making a std::string of the result, because constructing one from a null pointer is undefined.
const char* pex_msg_legality_text(unsigned int id)
{
    // One past the last row, taken from the array's own type, so the bound follows when rows are
    // added or removed. It serves both as the search limit and as the mark for "nothing found",
    // and must not be dereferenced.
    const auto* end = std::end(PEX_LEGALITY_MSG_TEXTS);
    // Finds the first row whose id is not less than the wanted one, in about six comparisons for
    // this table. The comparison takes a row on the left and a bare id on the right, so no dummy
    // row is needed for the key. It relies on the ascending order: a row out of place could be
    // missed without any error.
    const auto* it = std::lower_bound(std::begin(PEX_LEGALITY_MSG_TEXTS), end, id,
                                      [](const PEX_LEGALITY_MSG_TEXT& t, unsigned int key) { return t.id < key; });
    // The search yields a position even when the id is absent, so both tests are needed. For 12500
    // it stops at row 12532, the ids differ and the result is null; for 20094, above the last id,
    // it returns the end. The end test must come first, as it keeps the id comparison from reading
    // past the array.
    return it != end && it->id == id ? it->text : nullptr;
}
