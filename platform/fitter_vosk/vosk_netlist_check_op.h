#pragma once
// The fitter-operations library's netlist consistency check: every
// connection is seen from both ends (each load of an output terminal names
// that terminal as its source, each driven input terminal is among its
// source's loads) and every driver belongs to an atom of the netlist.
// Each fault found is written as a debug line of module "VOSK".
class GANDE_ENV;

class VOSK_NETLIST_CHECK_OP {
public:
    explicit VOSK_NETLIST_CHECK_OP(GANDE_ENV* env) : m_env(env) {}
    // False without an environment or netlist, or on a fault.
    bool netlist_is_ok();
    int get_fault_count() const { return m_faults; }

private:
    GANDE_ENV* m_env;
    int m_faults = 0;
};
