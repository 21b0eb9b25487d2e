# Package "ptcl": the namespace the periphery flow's scripts fill.
namespace eval ::ptcl {
    variable version 1.0
}
package provide ptcl 1.0
