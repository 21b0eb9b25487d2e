#pragma once
// Assignments of a variable that apply to an atom's output terminal, read
// from the hierarchy database (the terminal's instance name).
#include <list>
#include <utility>
#include <vector>

class KRB_ATOM_OTERM;
enum WOB_VARIABLE_TYPE_ENUM : int;

using HEP_WOB_ASSIGNMENT_LIST = std::list<std::pair<const KRB_ATOM_OTERM*, int>>;

class HEP_WOB_ASSIGNMENT_UTIL {
public:
    HEP_WOB_ASSIGNMENT_UTIL() = delete;

    // Appends one (terminal, value) pair per option of the variable on the
    // terminal's name (with `inherit`, also on the enclosing levels when the
    // name has none). A point-to-point option counts only when its from-end
    // is the name of one of `candidates`, and pairs that candidate; any
    // other option pairs `terminal`. Values are enumeration value names or
    // non-negative numbers; an option whose value is neither is left out, and
    // so is everything when the terminal has no name.
    static void get_wob_assignments(WOB_VARIABLE_TYPE_ENUM variable, bool inherit,
                                    const std::vector<const KRB_ATOM_OTERM*>& candidates,
                                    const KRB_ATOM_OTERM* terminal, HEP_WOB_ASSIGNMENT_LIST& out);
};
