# Helpers of the periphery flow's Tcl side.
namespace eval ::ptcl {
    # "X<x>_Y<y>_N<sub>" for a place-grid location.
    proc location_name {x y sub} {
        return [format "X%d_Y%d_N%d" $x $y $sub]
    }
    # The three numbers of a location name; an error for any other text.
    proc parse_location {name} {
        if {![regexp {^X(\d+)_Y(\d+)_N(\d+)$} $name -> x y sub]} {
            error "not a location name: $name"
        }
        return [list $x $y $sub]
    }
}
