#pragma once
// Configuration switches of the ini file. The file "veltrim.ini" in the
// working folder is read on the first query unless cfg_load_ini named another
// one first. Lines are "key=value"; '#' and ';' start comment lines; keys are
// compared without regard to case. Every query names its default; a switch
// set with cfg_set_on, cfg_set_off or cfg_set_value wins over the file for
// the rest of the run. All queries may be made from any thread.
#include <string>

// Reads the named ini file now, replacing what an earlier file gave (overrides
// stay). Returns false, and changes nothing, when the file cannot be read.
bool cfg_load_ini(const std::string& path);

// The file the values come from (read or to be read).
std::string cfg_get_ini_path();

// On/off switch: "on", "true", "yes", "1" and "off", "false", "no", "0" in any
// case. A missing or empty value gives the default; any other value gives the
// default too, after one warning for that switch.
bool cfg_is_on(const std::string& key, bool default_value = false);

// Whole decimal number (or hexadecimal with "0x") in the range of int; a value
// that is no such number gives the default after one warning.
int cfg_get_int_value(const std::string& key, int default_value);

// Floating-point number; a value that is no number gives the default after
// one warning.
double cfg_get_float_value(const std::string& key, double default_value);

// The text of the switch, or the default when the switch is not set.
std::string cfg_get_value(const std::string& key, const std::string& default_value = std::string());

// Overrides for the rest of the run.
void cfg_set_on(const std::string& key);
void cfg_set_off(const std::string& key);
void cfg_set_value(const std::string& key, const std::string& value);

// A number that changes whenever a value may have changed (a file read, an
// override, a reset): a reader may keep what it read under the number it
// saw before reading, for as long as the number stays.
unsigned long long cfg_generation();

// Forgets file values, overrides, the file name and the warnings given, so the
// next query reads "veltrim.ini" again. For tests only.
void cfg_reset_for_test();
