# The periphery placement's Tcl package: helpers for the periphery flow.
package ifneeded ptcl 1.0 [list source [file join $dir ptcl.tcl]]
