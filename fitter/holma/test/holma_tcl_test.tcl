# Loads the flow library's package into this tclsh with `load`, drives its
# commands while no fit runs and compares the log with the saved text.
#   tclsh holma_tcl_test.tcl <libfitter_holma.so> <expected log>
lassign $argv library expected_file
source [file join [file dirname [info script]] ../../../platform/kfm_btcl/test/btcl_log.tcl]

package ifneeded ::veltrim::holma 1.0 [list load $library Holma]
note "require: [package require ::veltrim::holma]"
note "commands: [lsort [info commands ::veltrim::holma::*]]"
namespace import ::veltrim::holma::*

try_command {holma_do_dsp_sign_ext -he}
try_command {holma_do_dsp_sign_ext -long_h}
try_command {holma_do_ram_op -h}
try_command {holma_do_ram_op -bogus}
try_command {holma_do_dsp_sign_ext}
try_command {holma_do_ram_op}

finish_log $expected_file "flow library package"
