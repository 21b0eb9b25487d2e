#pragma once
// The side-clock pairs and clock buffers of the periphery flow go to the
// fitter main library's clock-buffer fix-up object unchanged.
#include "periph_marku/marku_interfaces.h"

class BOXAL_CLKBUF_FIX_ATOM_NETLIST;

class GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL : public MARKU_SIDECLK_NETLIST_FIXER {
public:
    // The fix-up object registered with the fitter main library; none is
    // an internal error.
    GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL();
    ~GANDE_MARKU_SIDECLK_NETLIST_FIXER_IMPL() override = default;
    void add_pair(int first, int second) override;
    void add_clkbuf(int a, int b, int c, int d, int e, int f, int g, int h, int i) override;
    bool find_pair(int first, int* second) override;

private:
    BOXAL_CLKBUF_FIX_ATOM_NETLIST* m_clkbuf_fix_atom_netlist;
};
