#pragma once
// The netlist-resynthesis environment over an atom netlist. Today it
// reports the netlist's make-up at a named step of a flow.
class CMP_FACADE;
class KRB_ATOM_NETLIST;
class LUZ_ATOM_MOD_UTILITY;

class ZOLB_ENV {
public:
    // Any pointer may be null; none is owned. DELAY_MODEL is reserved for
    // the resynthesis and unused here.
    ZOLB_ENV(KRB_ATOM_NETLIST* netlist, CMP_FACADE* cmp, LUZ_ATOM_MOD_UTILITY* amu, const void* delay_model);
    ZOLB_ENV(const ZOLB_ENV&) = delete;
    ZOLB_ENV& operator=(const ZOLB_ENV&) = delete;

    // One debug line (module "ZOLB", level 2): "<step>: <n> atoms, <r>
    // registers, <c> combinational cells" over every level of hierarchy;
    // nothing without a netlist.
    void report_stats(const char* step) const;

private:
    KRB_ATOM_NETLIST* m_netlist;
};
