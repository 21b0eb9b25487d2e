#pragma once
// Checks of a pin's settings against the part, for the commands that let a
// user set them one at a time. Each gives the fault as a clause about the pin
// ("its I/O standard ... is not offered ..."), for the caller to put after
// the pin's label, or an empty text when there is none. A pin whose settings
// pass these can be described and simulated; one that does not is a user
// error, not a program fault.
#include "vlg_dev/dev_enums.h"
#include "vrl/pak/pak_export.h"

#include <string>

class PAK_PIN;

// How messages name a pin: its name, else `fallback` (say, "with ID 3").
// A message reads "Pin <label>: <fault>".
PAK_EXPORT std::string pak_pin_label(const PAK_PIN* pin, const std::string& fallback);

// The pin's I/O standard is one the part offers at the pin's location. A pin
// without a standard passes.
PAK_EXPORT std::string pak_check_io_standard(const PAK_PIN* pin);

// `value` is a current strength the pin's I/O standard offers at its
// location. Passes when the standard, or the location, is not known yet.
PAK_EXPORT std::string pak_check_current_strength(const PAK_PIN* pin, DEV_CURRENT_STRENGTH_ENUM value);

// What an output buffer simulation needs of the pin: its standard at its
// location, a current strength that standard offers and, for a pin that
// drives, a slew rate.
PAK_EXPORT std::string pak_check_simulation_settings(const PAK_PIN* pin);
