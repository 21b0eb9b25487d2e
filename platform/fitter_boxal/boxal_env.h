#pragma once
// The process-wide environment of the fitter main library: the compile it
// works for, whether timing-driven compilation is on, the placer facade it
// makes, and the helpers the running fitter installs. The library owns only
// the placer facade; installed helpers are the installer's to delete, and
// it clears each registration (set to null) when it does.
class BOXAL_CLKBUF_FIX_ATOM_NETLIST;
class BOXAL_CLKGATE_FANOUT_REWIRER;
class BOXAL_DELAY_CHAIN_UTIL;
class BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL;
class BOXAL_GND_LCELL_MANAGER;
class BOXAL_LUT_RAM_UTILITY;
class BOXAL_PDC_UTILITY;
class BOXAL_RAM_ENABLE_CONVERSION_UTIL;
class BOXAL_RAM_MERGER;
class BOXAL_RAM_PACKER;
class BOXAL_TIMING_HOOK;
class BOXAL_VPR_FACADE;
class CMP_FACADE;

class BOXAL_ENV {
public:
    static void set_cmp_facade(CMP_FACADE* cmp);
    static CMP_FACADE* get_cmp_facade();
    static void set_muv_is_on(bool on);
    static bool muv_is_on();

    // Makes the placer facade (a BOXAL_VPR20K_FACADE); making a second one
    // while one exists is an internal error. The library owns it until
    // clear_vpr_facade, which forgets it (the caller deletes it first).
    static void set_vpr20k_facade();
    static BOXAL_VPR_FACADE* get_vpr_facade();
    static void clear_vpr_facade();

    static void set_delay_chain_util(BOXAL_DELAY_CHAIN_UTIL* util);
    static BOXAL_DELAY_CHAIN_UTIL* get_delay_chain_util();
    static void set_boxal_ram_packer(BOXAL_RAM_PACKER* packer);
    static BOXAL_RAM_PACKER* get_boxal_ram_packer();
    static void set_boxal_ram_merger(BOXAL_RAM_MERGER* merger);
    static BOXAL_RAM_MERGER* get_boxal_ram_merger();
    static void set_boxal_clkbuf_fix_atom_netlist(BOXAL_CLKBUF_FIX_ATOM_NETLIST* fixer);
    static BOXAL_CLKBUF_FIX_ATOM_NETLIST* get_boxal_clkbuf_fix_atom_netlist();
    static void set_boxal_clkgate_fanout_rewirer(BOXAL_CLKGATE_FANOUT_REWIRER* rewirer);
    static BOXAL_CLKGATE_FANOUT_REWIRER* get_boxal_clkgate_fanout_rewirer();
    static void set_boxal_gnd_lcell_manager(BOXAL_GND_LCELL_MANAGER* manager);
    static BOXAL_GND_LCELL_MANAGER* get_boxal_gnd_lcell_manager();
    static void set_boxal_device_migration_constraints_util(BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL* util);
    static BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL* get_boxal_device_migration_constraints_util();
    static void set_lut_ram_utility(BOXAL_LUT_RAM_UTILITY* util);
    static BOXAL_LUT_RAM_UTILITY* get_lut_ram_utility();
    static void set_ram_enable_conversion_util(BOXAL_RAM_ENABLE_CONVERSION_UTIL* util);
    static BOXAL_RAM_ENABLE_CONVERSION_UTIL* get_ram_enable_conversion_util();
    static void set_boxal_pdc_utility(BOXAL_PDC_UTILITY* util);
    static BOXAL_PDC_UTILITY* get_boxal_pdc_utility();
    // The compile's timing, for timing-driven placement and routing.
    static void set_timing_hook(BOXAL_TIMING_HOOK* hook);
    static BOXAL_TIMING_HOOK* get_timing_hook();

    // True while the placer facade or any installed helper is still set.
    static bool has_allocated_interface_objects();
};
