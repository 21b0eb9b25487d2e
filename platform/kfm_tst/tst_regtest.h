#pragma once
// Regression-test hooks. In regression-test mode a test harness hands the
// run named values, grouped by section ("General Section"), and reads back
// what the run wrote into them. Values are kept exactly as given: no case
// change, no trimming.
//
// The mode is the ini switch "regtest_mode" (default off) unless
// tst_set_regtest_mode decided it. Values live in memory; the harness may
// seed them from a file and save them after the run. The file has lines
// "[section]" and "key=value"; '\', newline and carriage return in a value are
// written as "\\", "\n" and "\r".
#include <string>

bool tst_is_regtest_mode();
void tst_set_regtest_mode(bool on);

// True, with the value, when the section holds the key.
bool tst_get_value(const std::string& section, const std::string& key, std::string& value);
void tst_set_value(const std::string& section, const std::string& key, const std::string& value);

// Adds the values of a file (later ones win). False when it cannot be read;
// bad lines are skipped with a warning naming the file and line.
bool tst_load_values(const std::string& path);
// Writes every value, sections and keys in sorted order. False when the file
// cannot be written.
bool tst_save_values(const std::string& path);

// Forgets the values and the mode decision. For tests only.
void tst_reset_for_test();
