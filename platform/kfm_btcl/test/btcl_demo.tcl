# Loads the demo package library into this tclsh with `load`, drives its
# commands and compares the log with the saved expected text.
#   tclsh btcl_demo.tcl <package library> <expected log>
lassign $argv library expected_file
set log {}
proc note {text} { append ::log $text \n }

# What the binding prints goes through puts: keep it in the log.
rename puts tcl_puts
proc puts {args} { note "output: [string trimright [lindex $args end] \n]" }

proc try_command {command} {
    note "% $command"
    set code [catch {uplevel #0 $command} result]
    note "-> $code: $result"
}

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

set channel [open $expected_file]
set expected [read $channel]
close $channel
if {$log eq $expected} {
    tcl_puts "demo package log matches $expected_file"
    exit 0
}
tcl_puts "--- expected\n$expected--- got\n$log"
exit 1
