#pragma once
// The report of project assignments that had no effect in the compile:
// instance-level settings that nothing consulted (they lack the visited
// mark), and those that callers declare ignored. A flush after the fit
// writes them as the "Ignored Assignments" table of the current report
// folder and warns the user once.
#include "fitter/gande/gande_export.h"

class GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL;
class KRB_ATOM_NODE;
class ZAL_ASSIGNMENT;
class ZAL_OPTION;

class GANDE_EXPORT GANDE_IGNORED_ASSIGNMENTS_REPORT {
public:
    // Works on the process's current hub: clears the visited mark of the
    // assignments that it judges afresh in this compile.
    GANDE_IGNORED_ASSIGNMENTS_REPORT();
    ~GANDE_IGNORED_ASSIGNMENTS_REPORT();
    GANDE_IGNORED_ASSIGNMENTS_REPORT(const GANDE_IGNORED_ASSIGNMENTS_REPORT&) = delete;
    GANDE_IGNORED_ASSIGNMENTS_REPORT& operator=(const GANDE_IGNORED_ASSIGNMENTS_REPORT&) = delete;

    // Enters an ignored assignment once; HONOURED (the one that won over
    // it) and ATOM may be null.
    void add_ignored_assignment(ZAL_ASSIGNMENT* ignored, ZAL_ASSIGNMENT* honoured, KRB_ATOM_NODE* atom);
    // The same with the options' assignments.
    void add_ignored_assignment(ZAL_OPTION* ignored, ZAL_OPTION* honoured, KRB_ATOM_NODE* atom);

    // Collects the unvisited assignments of every partition, writes the
    // table and posts the warning when there is anything to report, then
    // forgets the entries.
    void flush(bool fit_succeeded);

private:
    GANDE_IGNORED_ASSIGNMENTS_REPORT_IMPL* m_impl;
};
