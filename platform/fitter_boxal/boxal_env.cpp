/*
 * Holds one process-wide record of pointers and a flag, which the static setters write and the
 * getters read back. The placer facade is the one object created here; the other pointers are
 * stored as given. A get before the matching set yields null, or false for the flag.
 * has_allocated_interface_objects checks the same record for pointers left behind.
 */
#include "fitter_boxal/boxal_env.h"

#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "kfm_msg/msg_internal_error.h"

namespace {

// Plain pointers throughout, so overwriting or destroying the record deletes nothing.
struct REGISTRY {
    CMP_FACADE* cmp = nullptr;
    bool muv_on = false;
    BOXAL_VPR_FACADE* vpr = nullptr;
    BOXAL_DELAY_CHAIN_UTIL* delay_chain = nullptr;
    BOXAL_RAM_PACKER* ram_packer = nullptr;
    BOXAL_RAM_MERGER* ram_merger = nullptr;
    BOXAL_CLKBUF_FIX_ATOM_NETLIST* clkbuf_fix = nullptr;
    BOXAL_CLKGATE_FANOUT_REWIRER* clkgate_rewirer = nullptr;
    BOXAL_GND_LCELL_MANAGER* gnd_lcell = nullptr;
    BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL* migration = nullptr;
    BOXAL_LUT_RAM_UTILITY* lut_ram = nullptr;
    BOXAL_RAM_ENABLE_CONVERSION_UTIL* ram_enable = nullptr;
    BOXAL_PDC_UTILITY* pdc = nullptr;
    BOXAL_TIMING_HOOK* timing = nullptr;
};

// The function-local static is initialised on first use, so the record can be reached even from
// static initialisers of other source files.
REGISTRY& registry()
{
    static REGISTRY r;
    return r;
}

} // namespace

void BOXAL_ENV::set_cmp_facade(CMP_FACADE* cmp) { registry().cmp = cmp; }
CMP_FACADE* BOXAL_ENV::get_cmp_facade() { return registry().cmp; }
void BOXAL_ENV::set_muv_is_on(bool on) { registry().muv_on = on; }
bool BOXAL_ENV::muv_is_on() { return registry().muv_on; }

void BOXAL_ENV::set_vpr20k_facade()
{
    // The check looks only at the pointer, so clear_vpr_facade has to come between two calls even
    // when the first facade is already deleted.
    if (registry().vpr != nullptr)
        MSG_INTERNAL_ERROR::report("s_vpr_facade == NULL", "BOXAL", "platform/fitter_boxal/boxal_env", __LINE__);
    registry().vpr = new BOXAL_VPR20K_FACADE();
}

BOXAL_VPR_FACADE* BOXAL_ENV::get_vpr_facade() { return registry().vpr; }
// Only forgets the pointer. The facade must be fetched with get_vpr_facade and deleted before this
// call, since afterwards no pointer to it remains here.
void BOXAL_ENV::clear_vpr_facade() { registry().vpr = nullptr; }

// This setter and those below replace the pointer without deleting the former one; passing null
// ends a registration.
void BOXAL_ENV::set_delay_chain_util(BOXAL_DELAY_CHAIN_UTIL* util) { registry().delay_chain = util; }
BOXAL_DELAY_CHAIN_UTIL* BOXAL_ENV::get_delay_chain_util() { return registry().delay_chain; }
void BOXAL_ENV::set_boxal_ram_packer(BOXAL_RAM_PACKER* packer) { registry().ram_packer = packer; }
BOXAL_RAM_PACKER* BOXAL_ENV::get_boxal_ram_packer() { return registry().ram_packer; }
void BOXAL_ENV::set_boxal_ram_merger(BOXAL_RAM_MERGER* merger) { registry().ram_merger = merger; }
BOXAL_RAM_MERGER* BOXAL_ENV::get_boxal_ram_merger() { return registry().ram_merger; }
void BOXAL_ENV::set_boxal_clkbuf_fix_atom_netlist(BOXAL_CLKBUF_FIX_ATOM_NETLIST* fixer) { registry().clkbuf_fix = fixer; }
BOXAL_CLKBUF_FIX_ATOM_NETLIST* BOXAL_ENV::get_boxal_clkbuf_fix_atom_netlist() { return registry().clkbuf_fix; }
void BOXAL_ENV::set_boxal_clkgate_fanout_rewirer(BOXAL_CLKGATE_FANOUT_REWIRER* rewirer)
{
    registry().clkgate_rewirer = rewirer;
}
BOXAL_CLKGATE_FANOUT_REWIRER* BOXAL_ENV::get_boxal_clkgate_fanout_rewirer() { return registry().clkgate_rewirer; }
void BOXAL_ENV::set_boxal_gnd_lcell_manager(BOXAL_GND_LCELL_MANAGER* manager) { registry().gnd_lcell = manager; }
BOXAL_GND_LCELL_MANAGER* BOXAL_ENV::get_boxal_gnd_lcell_manager() { return registry().gnd_lcell; }
void BOXAL_ENV::set_boxal_device_migration_constraints_util(BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL* util)
{
    registry().migration = util;
}
BOXAL_DEVICE_MIGRATION_CONSTRAINTS_UTIL* BOXAL_ENV::get_boxal_device_migration_constraints_util()
{
    return registry().migration;
}
void BOXAL_ENV::set_lut_ram_utility(BOXAL_LUT_RAM_UTILITY* util) { registry().lut_ram = util; }
BOXAL_LUT_RAM_UTILITY* BOXAL_ENV::get_lut_ram_utility() { return registry().lut_ram; }
void BOXAL_ENV::set_ram_enable_conversion_util(BOXAL_RAM_ENABLE_CONVERSION_UTIL* util) { registry().ram_enable = util; }
BOXAL_RAM_ENABLE_CONVERSION_UTIL* BOXAL_ENV::get_ram_enable_conversion_util() { return registry().ram_enable; }
void BOXAL_ENV::set_boxal_pdc_utility(BOXAL_PDC_UTILITY* util) { registry().pdc = util; }
BOXAL_PDC_UTILITY* BOXAL_ENV::get_boxal_pdc_utility() { return registry().pdc; }
void BOXAL_ENV::set_timing_hook(BOXAL_TIMING_HOOK* hook) { registry().timing = hook; }
BOXAL_TIMING_HOOK* BOXAL_ENV::get_timing_hook() { return registry().timing; }

bool BOXAL_ENV::has_allocated_interface_objects()
{
    const REGISTRY& r = registry();
    // One pointer still set is enough for true. cmp and muv_on are left out, so a set compile
    // alone gives false. A helper added to REGISTRY must be added here too, or a leftover one goes
    // unnoticed.
    return r.vpr || r.delay_chain || r.ram_packer || r.ram_merger || r.clkbuf_fix || r.clkgate_rewirer ||
           r.gnd_lcell || r.migration || r.lut_ram || r.ram_enable || r.pdc || r.timing;
}
