#pragma once
// Configuration switches of the ini file. The file "veltrim.ini" in the
// working folder is read on the first query unless cfg_load_ini named another
// one first. Lines are "key=value"; '#' and ';' start comment lines; keys are
// compared without regard to case. Every query names its default; a switch
// set with cfg_set_on, cfg_set_off or cfg_set_value wins over the file for
// the rest of the run. All queries may be made from any thread.
#include <cstddef>
#include <string>
#include <vector>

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
// that is no such number gives the default after one warning. A switch with a
// range (cfg_find_range) that has a value outside it gives the default after
// one error.
int cfg_get_int_value(const std::string& key, int default_value);

// Floating-point number; a value that is no number gives the default after
// one warning. An infinite or NaN value, or one outside the switch's range,
// gives the default after one error.
double cfg_get_float_value(const std::string& key, double default_value);

// The values a numeric switch may take, bounds included.
struct CFG_RANGE {
    const char* key;
    bool is_float;
    double low;
    double high;
};

// The range of a numeric switch (keys compared without regard to case), or
// nullptr for a switch that has none.
const CFG_RANGE* cfg_find_range(const std::string& key);
std::size_t cfg_range_count();
const CFG_RANGE& cfg_range_at(std::size_t index);

// One error text for every switch of the file or an override whose value is
// outside its range, or is no number of its kind ("veltrim.ini:3: switch
// \"dax_re_iterations\" has the value \"0\", which is not a whole number from
// 1 to 100"). Each refused value is also marked as reported, so that no
// reader repeats it.
std::vector<std::string> cfg_check_ranges();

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
