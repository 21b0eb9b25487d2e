set veltrim_root $::env(VELTRIM_DIR);
set device {grovant10}
load_settings ec_fpga_bronek:${device}_vkes

read_verilog -golden -sv {netlists/placed/*.sv}

read_verilog -revised -sv {netlists/routed/*.sv}

elaborate -golden
puts "resource_usage_after_golden_elaboration"
report_resource_usage
elaborate -revised
puts "resource_usage_after_revised_elaboration"
report_resource_usage
set_mode ec
puts "resource_usage_after_ec_mode_setup"
report_resource_usage
map
puts "resource_usage_after_map"
report_resource_usage
compare
puts "resource_usage_after_compare"
report_resource_usage
