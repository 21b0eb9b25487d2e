#pragma once
// The fitter-operations library's netlist consistency check: every
// connection is seen from both ends (each load of an output terminal names
// that terminal as its source, each driven input terminal is among its
// source's loads), every driver belongs to an atom of the netlist, and the
// clock and data inputs of registers are driven or tied. Each fault found
// is written as a debug line of module "VOSK".
#include <string>

class GANDE_ENV;
class KRB_ATOM_NETLIST;

class VOSK_NETLIST_CHECK_OP {
public:
    // Checks the environment's atom netlist as it is when run.
    explicit VOSK_NETLIST_CHECK_OP(GANDE_ENV* env) : m_env(env) {}
    explicit VOSK_NETLIST_CHECK_OP(const KRB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    // False without a netlist, or on a fault.
    bool netlist_is_ok();
    int get_fault_count() const { return m_faults; }
    // The first fault found, for debug output.
    const std::string& get_problem() const { return m_problem; }

private:
    GANDE_ENV* m_env = nullptr;
    const KRB_ATOM_NETLIST* m_netlist = nullptr;
    int m_faults = 0;
    std::string m_problem;
};
