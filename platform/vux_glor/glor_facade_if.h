#pragma once
// The analyser's answers for one compile: the probe requests of its ports,
// and its report of which ports the fitter connected.
#include <string>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_NODE;
class ZAL_NAMESPACE;

// One probe as the analyser asks for it: the boundary port whose input is to
// be driven and the full short hierarchical path of the signal to observe.
struct GLOR_TAP_REQUEST {
    KRB_ATOM_NODE* bp_node = nullptr;
    std::string requested;
};

// What the fitter did with one request.
struct GLOR_REPORT_ENTRY {
    KRB_ATOM_NODE* bp_node = nullptr;
    bool connected = false;
};

class GLOR_FACADE_IF {
public:
    GLOR_FACADE_IF(ZAL_NAMESPACE* ns, const CMP_FACADE* cmp) : m_ns(ns), m_cmp(cmp) {}
    GLOR_FACADE_IF(const GLOR_FACADE_IF&) = delete;
    GLOR_FACADE_IF& operator=(const GLOR_FACADE_IF&) = delete;

    // The requests of the ports among BP_NODES that carry a probe assignment,
    // in the order of BP_NODES. OK becomes false when a probe assignment
    // names a node that is not one of the given ports (the analyser's logic
    // and the fitted netlist disagree); the requests found are returned
    // still. With ENABLED false the analyser is off: no request, OK true.
    std::vector<GLOR_TAP_REQUEST> get_postfit_tap_connections(const std::vector<KRB_ATOM_NODE*>& bp_nodes,
                                                              bool enabled, bool* ok);

    // Writes the table "Post-Fit Debug Taps" (port, observed signal,
    // connected) into the compile report's "Fitter" section, one row per
    // entry; a port reported twice keeps its last entry. Nothing without
    // a compile.
    void generate_reports(const std::vector<GLOR_REPORT_ENTRY>& entries) const;

    // The probed signal asked for on a port; "" when none.
    std::string get_requested_signal(const KRB_ATOM_NODE* bp_node) const;

private:
    ZAL_NAMESPACE* m_ns;
    const CMP_FACADE* m_cmp;
};
