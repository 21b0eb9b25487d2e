# Loads the pin package and the simulation package into this tclsh with
# `load`, drives the simulation commands on pins the pin package made, and
# compares the log with the saved expected text.
#   tclsh zeb_tcl_test.tcl <libvrl_pak.so> <libvrl_zeb.so> <expected log>
lassign $argv pak_library zeb_library expected_file
source [file join [file dirname [info script]] ../../../platform/kfm_btcl/test/btcl_log.tcl]
proc section {title} { note "\n## $title" }

# Managers write their archives into the working folder: one of our own.
set work [file join [pwd] zeb_tclsh_work]
file delete -force $work
file mkdir $work
cd $work

package ifneeded ::veltrim::pak 1.0 [list load $pak_library Oracle]
package ifneeded ::veltrim::zeb 1.0 [list load $zeb_library Zeb]
package require ::veltrim::pak
note "require: [package require ::veltrim::zeb 1.0]"
note "loaded from the file: [expr {[lsearch -exact [info loaded] [list $zeb_library Zeb]] >= 0}]"
note "commands: [llength [info commands ::veltrim::zeb::*]]"
namespace import ::veltrim::pak::* ::veltrim::zeb::*

# The words of a result list that break its form: a key without a value,
# or a value that is neither "--" nor a number as %.6g prints it.
proc malformed {list} {
    set bad {}
    foreach {key value} $list {
        if {$value eq "--" || $key in {Success Cached}} continue
        if {![string is double -strict $value] || [format %.6g $value] ne $value} { lappend bad $key=$value }
    }
    return $bad
}
# An output pin the Korvel buffer models simulate: placed on a 3-V pad,
# 1.8-V LVCMOS, 8 mA, fast slew. Its id.
proc output_pin {location name} {
    set id [create_pin_object -output]
    set_pin_location -pin $id $location
    set_pin_name -pin $id $name
    set_io_standard -pin $id LVCMOS_1_8V
    set_current_strength -pin $id 8MA
    set_slew_rate -pin $id 1
    return $id
}
proc describe {list} {
    set numbers 0
    set missing 0
    foreach {key value} $list {
        if {$key in {Success Cached}} continue
        if {$value eq "--"} { incr missing } else { incr numbers }
    }
    return "words [llength $list], head [lrange $list 0 3], values $numbers, missing $missing, malformed [malformed $list]"
}

section "before initialize_zeb"
try_command {get_simulation_results -pin 0 -aiot}
try_command {get_output_enable_results -pin 0}
try_command {get_input_timing_results -pin 0}
try_command {report_advanced_io_timing_for_pin -pin 0}
try_command {report_advanced_io_power_for_pin -pin 0}
try_command {report_ibis_for_pin -pin 0}
try_command {generate_wavsim_netlist -pin 0}
try_command {get_process_string}
try_command {queue_simulation -pin 0 -aiot}
try_command {run_simulations}
try_command {get_output_load_for_pin -pin 0}

section "option words"
try_command {initialize_zeb -p -model slow}
try_command {initialize_zeb -model bogus -pa}
try_command {initialize_zeb -model bogus -pr tt}
try_command {initialize_zeb -m bogus}
try_command {get_input_timing_results -p 0}
try_command {get_simulation_results -pin 0 -aio}
try_command {get_simulation_results -pin 0 -aiop -d}
try_command {dag_get_data -le 1 -p TYPICAL}
try_command {dag_move_to_node -l 1 -path TYPICAL}
try_command {zeb_set_ini -name zeb_x -value 1}
try_command {initialize_zeb -model slow -process tt -temperature 85c -h}
try_command {initialize_zeb -model slow -process tt -temperature 85c -he}
try_command {initialize_zeb -model slow -process tt -temperature 85c -help}
try_command {initialize_zeb -model slow -process tt -temperature 85c -long_help}
try_command {get_process_string}

section "switches"
try_command {zeb_get_ini -name zeb_tcl_test_switch}
try_command {zeb_set_ini -name zeb_tcl_test_switch on}
try_command {zeb_get_ini -n zeb_tcl_test_switch}

section "initialize_zeb errors"
try_command {initialize_zeb -model bogus}
try_command {initialize_zeb -model slow}
try_command {initialize_zeb -model slow -corner bogus}
try_command {initialize_zeb -model nom -corner 900MV_25C}
try_command {initialize_zeb -model slow -temperature 85c}
try_command {initialize_zeb -model slow -process tt -temperature hot}
try_command {initialize_zeb -model slow -process tt -temperature 85c -voltage 3v}
# Well-formed, but no part is chosen yet.
try_command {initialize_zeb -model slow -process tt -temperature 85c -voltage 900mv}
try_command {initialize_zeb -model slow -corner 900MV_0C}
try_command {initialize_zeb -model nom -corner 900MV_85C}
try_command {get_process_string}

section "pins"
try_command {initialize_pak -part KVS10}
try_command {output_pin H3 dq0}
try_command {create_pin_object -input}
try_command {output_pin A4 dq2}

section "bound to a corner"
try_command {initialize_zeb -model fast -corner 900MV_0C}
try_command {get_process_string}
try_command {initialize_zeb -model nom -corner 900MV_85C}
try_command {get_process_string}
try_command {initialize_zeb -model SLOW -process TT -temperature 25C -voltage 900mv -corner ignored}
try_command {get_process_string}
try_command {get_output_load_for_pin -pin 0}
try_command {report_advanced_io_timing_for_pin -pin 0}
try_command {report_advanced_io_timing_for_pin -pin 1}
try_command {report_advanced_io_power_for_pin -pin 1}
try_command {report_ibis_for_pin -pin 1}
try_command {report_ibis_for_pin -pin 7}
try_command {get_simulation_results -pin 7 -aiot}
try_command {get_simulation_results -pin 0}
try_command {get_simulation_results -pin 0 -eye_diagram 0}
try_command {get_simulation_results -pin 0 -eye_diagram -2n}
try_command {get_simulation_results -pin 0 -eye_diagram bogus}
try_command {describe [get_simulation_results -pin 0 -aiot]}
try_command {describe [get_simulation_results -pin 0 -aiot -oe]}
try_command {lrange [get_simulation_results -pin 0 -aiot] 0 4}
try_command {generate_wavsim_netlist -pin 0}

section "queued simulations without -parallel"
try_command {queue_simulation -pin 0 -aiot}
try_command {run_simulations}

section "queued simulations"
try_command {initialize_zeb -model slow -process tt -temperature 25c -voltage 900mv -parallel}
try_command {initialize_zeb -model slow -process tt -temperature 25c -voltage 900mv -parallel}
try_command {run_simulations}
try_command {queue_simulation -pin 0}
try_command {queue_simulation -pin 9 -aiot}
try_command {set_pin_location -pin 2 B4}
try_command {queue_simulation -pin 2 -aiot}
try_command {queue_simulation -pin 2 -aiot}
# The queue holds copies: the pin may go before the run.
try_command {destroy_pin_object -pin 2}
try_command {run_simulations}
try_command {run_simulations}
# The queued run filled the cache: the same pin now comes from it.
try_command {output_pin B4 dq2}
try_command {lrange [get_simulation_results -pin 2 -aiot] 0 1}
try_command {file exists zeb_regtest_mode.sem}
try_command {zeb_set_ini -name regtest_mode on}
try_command {queue_simulation -pin 0 -aiot}
try_command {run_simulations}
try_command {list [file exists zeb_regtest_mode.sem] [file size zeb_regtest_mode.sem]}
try_command {zeb_set_ini -name regtest_mode off}

section "pins the models cannot simulate"
# C1 is a pad of a 1.8-V bank: 1.8-V LVCMOS drives 2 to 12 mA there.
try_command {set p [create_pin_object -output]; set_pin_location -pin $p C1; set_io_standard -pin $p LVCMOS_1_8V}
try_command {set_current_strength -pin $p 16MA}
try_command {set_current_strength -pin $p 12MA}
# A4, a pad of a 3.0-V bank, gives the same standard 4 or 8 mA and no slew
# rate of its own.
try_command {set_pin_location -pin $p A4}
try_command {get_simulation_results -pin $p -aiot}
try_command {queue_simulation -pin $p -aiot}
try_command {run_simulations}
try_command {set_current_strength -pin $p 8MA}
try_command {get_simulation_results -pin $p -aiot}
try_command {queue_simulation -pin $p -aiot}
try_command {run_simulations}
try_command {set_pin_name -pin $p dq3}
try_command {set_slew_rate -pin $p 1}
try_command {set_io_standard -pin $p SSTL_12}
try_command {get_input_timing_results -pin $p}
try_command {report_advanced_io_timing_for_pin -pin $p}
try_command {queue_simulation -pin $p -aiot}
try_command {run_simulations}
try_command {destroy_pin_object -pin $p}
# A1 lies in an LVDS I/O tile (cell io48tile), whose buffers the part has no
# circuit model of: a simulation of it is refused by name.
try_command {set p [output_pin A1 lvds_out]}
try_command {get_simulation_results -pin $p -aiot}
try_command {get_simulation_results -pin $p -oe}
try_command {queue_simulation -pin $p -aiot}
try_command {generate_wavsim_netlist -pin $p}
try_command {destroy_pin_object -pin $p}

section "uninitialize_zeb drops the queue"
try_command {queue_simulation -pin 0 -aiot}
try_command {queue_simulation -pin 2 -aiot}
try_command {uninitialize_zeb}
try_command {get_simulation_results -pin 0 -aiot}
try_command {run_simulations}
try_command {initialize_zeb -model slow -process tt -temperature 25c -voltage 900mv}
try_command {run_simulations}
# Queued copies outlive the pin oracle of the script.
try_command {queue_simulation -pin 0 -aiot}
try_command {uninitialize_pak}
try_command {run_simulations}
try_command {uninitialize_zeb}

section "user errors, never internal ones"
# Each step a user may take in this order; every failure must be a Tcl error
# that says what is missing.
set internal 0
foreach command {
    {initialize_pak -part KVS10}
    {initialize_zeb -model fast -process tt -temperature 100c}
    {initialize_zeb -model fast -corner 900MV_0C}
    {get_process_string}
    {initialize_zeb -model slow -corner 900MV_100C}
    {get_process_string}
    {set_device -part MDS20}
    {initialize_zeb -model fast -corner 900MV_0C}
    {get_process_string}
    {set p [create_pin_object -output]}
    {get_preemphasis_duration -pin $p}
    {get_preemphasis_duration -pin $p -string}
    {get_preemphasis_strength -pin $p}
    {uninitialize_zeb}
    {uninitialize_pak}
} {
    try_command $command
    if {[string match "*Internal Error*" [lindex [split [string trimright $::log \n] \n] end]]} { incr internal }
}
note "internal errors: $internal"

section "MIRADONTE SSTL outputs"
# At MDS20's own corners: an SSTL output simulates at the slew rate it was
# given, and the hot corner is the slower one.
proc rise_delay {list} { return [dict get $list {Absolute Rise Delay to FPGA Pin}] }
try_command {initialize_pak -part MDS20}
foreach {model corner} {slow 850MV_100C fast 850MV_0C} {
    try_command "initialize_zeb -model $model -corner $corner"
    try_command {get_process_string}
    foreach standard {SSTL_15 DIFF_SSTL_15} {
        foreach slew {0 1} {
            try_command "set p \[create_pin_object -output\]; set_pin_location -pin \$p A1; set_io_standard -pin \$p $standard"
            try_command "set_slew_rate -pin \$p $slew"
            try_command {describe [set r [get_simulation_results -pin $p -aiot]]}
            set rise($corner,$standard,$slew) [rise_delay $r]
            try_command {destroy_pin_object -pin $p}
        }
    }
}
foreach standard {SSTL_15 DIFF_SSTL_15} {
    foreach corner {850MV_100C 850MV_0C} {
        note "$standard $corner: slow slew slower [expr {$rise($corner,$standard,0) > $rise($corner,$standard,1)}]"
    }
    foreach slew {0 1} {
        note "$standard slew $slew: slow corner slower [expr {$rise(850MV_100C,$standard,$slew) > $rise(850MV_0C,$standard,$slew)}]"
    }
}
try_command {uninitialize_zeb}
try_command {uninitialize_pak}

section "board description"
# A pin given a board description simulates through the board's path; one
# whose signal the file lacks falls back to the default board trace model.
set ebd [file join [file dirname [info script]] ../../../platform/data/ebd/board_a.ebd]
try_command {initialize_pak -part MDS20}
try_command {initialize_zeb -model slow -corner 850MV_100C}
foreach signal {{} DQ0 DQ9} {
    try_command "set p \[create_pin_object -output\]; set_pin_name -pin \$p dq_$signal; set_pin_location -pin \$p A1"
    try_command {set_io_standard -pin $p SSTL_15; set_slew_rate -pin $p 1}
    if {$signal ne ""} {
        try_command {set_board_model_parameter -pin $p BOARD_DESCRIPTION_FILE -value $ebd}
        try_command "set_board_model_parameter -pin \$p BOARD_DESCRIPTION_SIGNAL -value $signal"
    }
    try_command {describe [set r [get_simulation_results -pin $p -aiot]]}
    set simulated($signal) [dict get $r {Rise Simulation Time}]
}
note "through the board: [expr {$simulated(DQ0) != $simulated()}], default board for a missing signal: [expr {$simulated(DQ9) == $simulated()}]"
try_command {uninitialize_zeb}
try_command {uninitialize_pak}

section "micro-tnode DAG"
try_command {dag_reset_to_root}
try_command {dag_move_to_node -length 1 -path IO_48_LVDS_TILE}
try_command {dag_get_data -length 1 -path IO_48_LVDS_TILE}
try_command {uninitialize_dag}
try_command {initialize_dag -family NO_FAMILY -infile vlg_korvel_aiot_tt_25c_slow}
try_command {initialize_dag -family KORVEL -infile vlg_no_such_dag}
try_command {initialize_dag -family KORVEL -infile ../vlg_korvel_aiot_tt_25c_slow}
try_command {dag_reset_to_root}
try_command {initialize_dag -family KORVEL -infile vlg_korvel_aiot_tt_25c_slow}
try_command {dag_get_data -length 3 -path DIN 1P RISE}
try_command {dag_get_data -length 3 -path DIN 1P RISE}
try_command {dag_move_to_node -length 0 -path DIN}
try_command {dag_move_to_node -length nonsense -path DIN}
try_command {dag_get_data -length 3 -path DIN 1P RISE}
try_command {dag_move_to_node -length 2 -path DIN 1P IGNORED}
try_command {dag_get_data -length 1 -path RISE FALL}
try_command {dag_get_data -length 0 -path FALL}
try_command {dag_move_to_node -length 1 -path NOT_A_KEY}
try_command {dag_move_to_node -length 1 -path RISE}
try_command {dag_get_data -length 1 -path RISE}
try_command {dag_reset_to_root}
try_command {dag_get_data -length 4 -path DIN 1P RISE}
try_command {dag_get_data -length 3 -path DIN NOT_A_KEY RISE}
try_command {dag_get_data -length 2 -path DIN 1P}
try_command {dag_move_to_node -length 2 -path DIN NOT_A_KEY}
try_command {dag_get_data -length 2 -path 1P RISE}
try_command {dag_move_to_node -length 1 -path DELAY}
# A second DAG replaces the first, the cursor at its root.
try_command {initialize_dag -family KORVEL -infile vlg_korvel_aiot_ff_0c_fast}
try_command {dag_get_data -length 3 -path DIN 1P RISE}
try_command {uninitialize_dag}
try_command {dag_get_data -length 3 -path DIN 1P RISE}
try_command {dag_move_to_node -length 1 -path DIN}
try_command {uninitialize_dag}

section "end"
file delete -force $work
finish_log $expected_file "::veltrim::zeb"
