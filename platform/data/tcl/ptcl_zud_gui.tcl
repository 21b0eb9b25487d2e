# The periphery placement's view for a console: one line per placed cell.
namespace eval ::ptcl::zud_gui {
    # CELLS is a list of {name x y sub}; returns the lines, sorted by name.
    proc placement_lines {cells} {
        set lines {}
        foreach cell [lsort -index 0 $cells] {
            lassign $cell name x y sub
            lappend lines "$name @ [::ptcl::location_name $x $y $sub]"
        }
        return $lines
    }
}
