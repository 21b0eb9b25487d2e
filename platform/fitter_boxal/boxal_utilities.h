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

// The placer's power-driven-compile data: whether power-driven compilation
// is on and how hard, and per output terminal its clock domain, clock fmax
// requirement (MHz), toggle rate and static probability. The data goes
// stale when the netlist changes.
class KRB_ATOM_OTERM;

class BOXAL_PDC_UTILITY {
public:
    virtual ~BOXAL_PDC_UTILITY();
    virtual void destroy_data() = 0;
    virtual void load_clock_domain_data() = 0;
    virtual void load_signal_activity_data() = 0;
    virtual float get_clock_fmax_requirement(KRB_ATOM_OTERM* oterm) const = 0;
    virtual float get_toggle_rate(KRB_ATOM_OTERM* oterm) const = 0;
    virtual float get_static_probability(KRB_ATOM_OTERM* oterm) const = 0;
    virtual int get_clock_domain_id(KRB_ATOM_OTERM* oterm) const = 0;
    virtual bool pdc_is_on() const = 0;
    virtual void indicate_atom_netlist_is_modified() = 0;
    virtual bool sa_data_reflects_atom_netlist_exactly() const = 0;
    virtual bool normal_pdc_is_on() const = 0;
    virtual bool extra_effort_pdc_is_on() const = 0;
    virtual void set_should_do_mac_port_swapping(bool on) = 0;
    virtual bool get_should_do_mac_port_swapping() const = 0;
};
