# Loads the pin oracle's package library into this tclsh with `load`,
# drives its commands and compares the log with the saved expected text.
#   tclsh pak_tcl_test.tcl <libvrl_pak.so> <expected log>
lassign $argv library expected_file
source [file join [file dirname [info script]] ../../../platform/kfm_btcl/test/btcl_log.tcl]
proc section {title} { note "\n## $title" }

package ifneeded ::veltrim::pak 1.0 [list load $library Oracle]
note "require: [package require ::veltrim::pak]"
note "loaded from the file: [expr {[lsearch -exact [info loaded] [list $library Oracle]] >= 0}]"
note "commands: [llength [info commands ::veltrim::pak::*]]"
namespace import ::veltrim::pak::*

section "before initialize_pak"
try_command {get_ram_bus_hold -pin 0}
try_command {get_io_standard -pin 0}
try_command {create_pin_object}
try_command {set_device -part KVS10}
try_command {get_pin_count}
try_command {bcm_aiot_supported -pin_name A1}
try_command {uninitialize_pak}
try_command {init_wapl_test_util}
try_command {reset_atom_netlist}
try_command {llength [get_current_strength_list]}
try_command {get_current_strength_list}
try_command {lrange [get_current_strength_list -debug] 0 4}
try_command {llength [get_io_standard_list]}
try_command {llength [get_oct_impedance_list -debug]}
try_command {get_pin_location_list}
try_command {get_board_model_parameter_list}

section "the oracle and its device"
try_command {initialize_pak}
try_command {initialize_pak -part NO_SUCH_PART}
try_command {initialize_pak -part KVS10}
try_command {initialize_pak -part MDS20}
try_command {initialize_pak -part KVS10}
try_command {get_pin_count}
try_command {set_device -part KVS10}
try_command {set_device -part MDS20}
try_command {get_pin_count}
try_command {set_device -part KVS10}
try_command {get_pin_count}
try_command {set_device -part NO_SUCH_PART}

section "pin ids"
try_command {create_pin_object -output}
try_command {create_pin_object -input}
try_command {destroy_pin_object -pin 0}
try_command {destroy_pin_object -pin 0}
try_command {get_io_standard -pin 0}
try_command {create_pin_object -input -output}
try_command {get_pin_direction -pin 0}
try_command {get_pin_direction -pin 1}
try_command {get_ram_bus_hold -pin 2}
try_command {get_io_standard -pin 4294967295}
try_command {get_io_standard -pin 4294967296}

section "option words"
try_command {create_pin_object -h}
try_command {create_pin_object -he}
try_command {create_pin_object -a}
try_command {set_bit_settings -p 0 -pullup 1}
try_command {set_bit_settings -pi 0 -pulld 11 -pullu 101}
try_command {get_bit_settings -pin 0}
try_command {set_bit_settings -pin 0 -integer -pullup 101}
try_command {get_bit_settings -pin 0}
try_command {set_package -pin 0 -l 2e-9}
try_command {set_package -pin 0 -lo}
try_command {bcm_aiot_supported -pin A1}
try_command {bcm_aiot_supported -pin_name {}}
try_command {bcm_aiot_supported -pin_name ZZ9}
try_command {bcm_aiot_supported -pin_name H4}
try_command {set_pin_name -pin 0 -variable x}
try_command {get_board_model_parameter -pin 0 -parameter NEAR_C}
try_command {get_board_model_parameter -p 0 NEAR_C}
try_command {get_io_standard -help -pin 99 -bogus}
try_command {get_io_standard -pin 0 -bogus}
try_command {set_io_standard -pin 0}

section "settings"
try_command {set_pin_direction -pin 1 INPUT}
try_command {get_pin_direction -pin 1}
try_command {set_pin_direction -pin 1 Bidir}
try_command {get_pin_direction -pin 1}
try_command {set_pin_direction -pin 1 sideways}
try_command {get_oct_impedance -pin 1}
try_command {get_oct_impedance -pin 1 -input -output}
try_command {get_oct_impedance -pin 1 -input}
try_command {set_oct_impedance -pin 1 nonsense}
try_command {set_io_standard -pin 0 NOT_A_STANDARD}
try_command {set_io_standard -pin 0 LVCMOS_1_8V}
try_command {get_io_standard -pin 0}
try_command {get_io_standard -pin 0 -debug}
try_command {set_current_strength -pin 0 8MA}
try_command {get_current_strength -pin 0 -debug}
try_command {set_current_strength -pin 0 3MA}
try_command {set_current_strength -pin 0 16MA}
try_command {set_drive_strength -pin 0 {}}
try_command {get_current_strength -pin 0 -debug}
try_command {set_drive_strength -pin 0 25_OHMS}
try_command {get_current_strength -pin 0 -debug}
try_command {set_drive_strength -pin 0 7_ohms}
try_command {set_current_strength -pin 1 8MA}
try_command {get_current_strength -pin 1}
try_command {set_pin_location -pin 0 C1}
try_command {get_pin_location -pin 0}
try_command {set_pin_location -pin 0 ZZ9}
try_command {set_pin_location -pin 0 H4}
try_command {set_ram_bus_hold -pin 0 7}
try_command {get_ram_bus_hold -pin 0}
try_command {set_weak_pullup -pin 0 1}
try_command {get_weak_pullup -pin 0}
try_command {set_pci_enabled -pin 0 0}
try_command {get_pci_enabled -pin 0}
try_command {set_open_drain -pin 0 1}
try_command {get_open_drain -pin 0}
try_command {set_termination -pin 0 3}
try_command {get_termination -pin 0}
try_command {set_termination -pin 0 4294967295}
try_command {set_pin_name -pin 0 data_out}
try_command {get_pin_name -pin 0}
try_command {set_delay_chain -pin 0 bogus}
try_command {get_delay_chain -pin 0}
try_command {set_delay_chain -pin 0 R50PS}
try_command {get_delay_chain -pin 0 -debug}
try_command {get_oct_impedance -pin 0 -input}
try_command {set_input_oct_impedance -pin 0 OFF}
try_command {set_open_drain -pin 1 1}
try_command {set_pin_direction -pin 1 input}
try_command {set_open_drain -pin 1 1}
try_command {get_bit_settings -pin 1}
try_command {set_output_oct_impedance -pin 1 OFF}
try_command {set_input_oct_impedance -pin 1 SERIES_50_OHM}
try_command {get_oct_impedance -pin 1 -output}
try_command {set_oct_impedance -pin 1 OFF}
try_command {get_oct_impedance -pin 1}
try_command {set_input_transition_time -pin 0 250}
try_command {set_hssi_pin -pin 0}

section "signalling features"
try_command {get_vod -pin 0}
try_command {get_vod -pin 0 -string}
try_command {set_vod -pin 0 2}
try_command {get_vod -pin 0}
try_command {get_vod -pin 0 -string -debug}
try_command {set_vod -pin 0 99}
try_command {set_vod -pin 0 two}
try_command {get_vod -pin 0}
try_command {set_preemphasis -pin 0 bogus}
try_command {set_preemphasis_strength -pin 0 7}
try_command {set_preemphasis_duration -pin 0 x}
try_command {set_slew_rate -pin 0 9}
try_command {has_slew_rate -pin 0}
try_command {get_slew_rate -pin 0}
try_command {set_slew_rate -pin 0 SLOW}
try_command {get_slew_rate -pin 0 -string}
try_command {get_vod -pin 1}
try_command {set_package -pin 0 -type SHORT}
try_command {set_package -pin 0 -type rlc -r 5}
try_command {set_package -pin 0 -c 1e-12}
try_command {get_data -pin 0 -name k}
try_command {set_data -pin 0 -name k {}}
try_command {get_data -pin 0 -name k}
try_command {set_data -pin 0 -name k v}
try_command {get_data -pin 0 -name k}
try_command {set_board_model_parameter -pin 0 -value 2.5P NEAR_C}
try_command {get_board_model_parameter -pin 0 NEAR_C}
try_command {get_board_model_parameter -pin 0 NO_PARAMETER}
try_command {set_board_model_parameter -pin 0 -value 1 NO_PARAMETER}
try_command {set_output_io_timing_parameter -pin 0 -value 0.5 LOCATION}

section "queries and package pins"
try_command {get_reserved_type -pin 0}
try_command {get_reserved_type -pin 0 -debug}
try_command {get_io_bcm_attribute -pin 0 -attribute NOT_A_KEYWORD}
try_command {is_configuration_legal -pin 0}
try_command {is_configuration_legal -pin 0 -pin_id 75}
try_command {is_configuration_legal -pin 0 -pin_name ZZ9 -pin_id 0}
try_command {is_configuration_legal -pin 0 -pin_id 31}
try_command {update_test_wapl_chip -pin 0 -pin_name ZZ9}

section "settings the part does not offer"
# H3 is a pad of a 3.0-V bank: 1.8-V LVCMOS drives 4 or 8 mA there.
try_command {set p [create_pin_object -output]}
try_command {set_pin_location -pin $p H3}
try_command {set_io_standard -pin $p LVCMOS_1_8V}
try_command {set_current_strength -pin $p 12MA}
try_command {set_drive_strength -pin $p 16MA}
try_command {set_current_strength -pin $p 8MA}
try_command {get_current_strength -pin $p}
try_command {set_pin_name -pin $p dq9}
try_command {set_io_standard -pin $p SSTL_12}
try_command {get_current_strength -pin $p}
try_command {set_io_standard -pin $p LVCMOS_3_0V}
try_command {set_current_strength -pin $p 16MA}
try_command {get_current_strength -pin $p}
# The other part has no 3.0-V LVCMOS: the pin names the part until mended.
try_command {set_device -part MDS20}
try_command {get_current_strength -pin $p}
try_command {get_oct_impedance -pin $p}
try_command {get_io_standard -pin $p -debug}
try_command {set_device -part KVS10}
try_command {get_current_strength -pin $p}
try_command {destroy_pin_object -pin $p}

section "a pin carried to another part"
# A pin keeps its place by name: E1 is a package pin of both parts. M1 is
# one of KVS10 only: the pin is unplaced on MDS20 and stays so on the way
# back.
try_command {set p [create_pin_object -output]}
try_command {set_pin_location -pin $p E1}
try_command {set_io_standard -pin $p LVCMOS_1_8V}
try_command {set_device -part MDS20}
try_command {get_current_strength -pin $p}
try_command {get_oct_impedance -pin $p}
try_command {set_device -part KVS10}
try_command {set_pin_location -pin $p M1}
try_command {get_current_strength -pin $p}
try_command {set_device -part MDS20}
try_command {get_current_strength -pin $p}
try_command {get_oct_impedance -pin $p}
try_command {set_device -part KVS10}
try_command {get_current_strength -pin $p}

section "the test chip without its switch"
try_command {init_wapl_test_util}
try_command {update_test_wapl_chip -pin $p -pin_name E1}
try_command {reset_test_wapl_chip -pin $p -pin_name E1}
try_command {destroy_pin_object -pin $p}

section "teardown"
try_command {uninitialize_pak}
try_command {get_io_standard -pin 0}
try_command {uninitialize_pak}
try_command {initialize_pak -part KVS10}
try_command {create_pin_object}
try_command {uninitialize_pak}

finish_log $expected_file "pin oracle package"
