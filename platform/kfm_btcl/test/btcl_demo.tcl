# Loads the demo package library into this tclsh with `load`, drives its
# commands and compares the log with the saved expected text.
#   tclsh btcl_demo.tcl <package library> <expected log>
lassign $argv library expected_file
source [file join [file dirname [info script]] btcl_log.tcl]

package ifneeded ::veltrim::btcldemo 1.0 [list load $library Btcldemo]
note "require: [package require ::veltrim::btcldemo]"
note "loaded from the file: [expr {[lsearch -exact [info loaded] [list $library Btcldemo]] >= 0}]"
note "registered statically: [expr {[lsearch -exact [info loaded] {{} Btcldemo}] >= 0}]"
namespace import ::veltrim::btcldemo::*

try_command is_dynamic
try_command {set_value -pin 3 -debug -pulld weak 7}
try_command {set_value -p 3 7}
try_command {set_value -bogus 7}
try_command {set_value 7 -pin}
try_command {set_value -he}
try_command {say -value hello}
try_command fail_internal
try_command {unload $library Btcldemo}
note "commands after unload: [info commands ::veltrim::btcldemo::*]"

finish_log $expected_file "demo package"
