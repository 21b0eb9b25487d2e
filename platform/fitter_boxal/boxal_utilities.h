#pragma once
// The helpers the fitter main library calls back into while it places and
// routes. The fitter installs one object of each kind with BOXAL_ENV when a
// fit starts and removes them when it ends; the library owns none of them.
class BOXAL_DELAY_CHAIN_UTIL {
public:
    virtual ~BOXAL_DELAY_CHAIN_UTIL();
};

class BOXAL_RAM_PACKER {
public:
    virtual ~BOXAL_RAM_PACKER();
};

class BOXAL_RAM_MERGER {
public:
    virtual ~BOXAL_RAM_MERGER();
};

class BOXAL_CLKBUF_FIX_ATOM_NETLIST {
public:
    virtual ~BOXAL_CLKBUF_FIX_ATOM_NETLIST();
};

class BOXAL_CLKGATE_FANOUT_REWIRER {
public:
    virtual ~BOXAL_CLKGATE_FANOUT_REWIRER();
};

class BOXAL_GND_LCELL_MANAGER {
public:
    virtual ~BOXAL_GND_LCELL_MANAGER();
};

class BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL {
public:
    virtual ~BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL();
};

class BOXAL_LUT_RAM_UTILITY {
public:
    virtual ~BOXAL_LUT_RAM_UTILITY();
};

class BOXAL_RAM_ENABLE_CONVERSION_UTIL {
public:
    virtual ~BOXAL_RAM_ENABLE_CONVERSION_UTIL();
};

// The placer's power-driven-compile data: stale once the netlist changes.
class BOXAL_PDC_UTILITY {
public:
    virtual ~BOXAL_PDC_UTILITY();
    virtual void indicate_atom_netlist_is_modified() { ++m_num_netlist_changes; }
    int get_num_netlist_changes() const { return m_num_netlist_changes; }

private:
    int m_num_netlist_changes = 0;
};
