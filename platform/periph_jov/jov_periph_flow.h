#pragma once
// The periphery flow: runs the periphery modules of the compile (those the
// periphery environment, JOV_ENV, holds) around the fitter's placement.
//
// early_place_load: builds a fresh placement device and design, fills each
//   module's framework data from the flow environment (MARKU_ENV) and the
//   current device, keeps the modules whose is_required answers true and
//   runs, step by step over those modules in order, create_device,
//   validate_device, netlist_read_assignments,
//   netlist_legalize_without_design, create_design, validate_design and
//   pre_placement_legality_checks; then places the design (once an
//   earlier core placement has left estimated places on the atoms, the
//   I/O cells the earlier periphery placement put where it chose, held by
//   nothing else, first lose its locks, so that they can go next to their
//   logic; a cell whose
//   atom the location constraints put on a location of the cell's type goes
//   only there, on one below such a location only above it; other
//   locations and boxes become regions), hands each placed atom to the location constraints
//   (try_lock_atom_to_gid), runs post_process_legal_placement and the
//   chip-voltage and final I/O check hooks.
// late_place_load: netlist_read_assignments again, then
//   post_core_clock_planning_op and the unbonded-pad hook, then ends the
//   run: cleanup_design, cleanup_device, and the model is dropped.
// pre_regpack / post_regpack: netlist_flush, and
//   netlist_legalize_with_design, of every module.
// A step that answers false stops the run: the remaining steps do not run,
// and the modules whose design or device was made still get cleanup_design
// and cleanup_device; a failed placement first gets
// failed_placement_postop. Without a periphery environment, or without
// modules, each entry does nothing and answers true.
#include "vlg_dev/dev_enums.h"

class CMP_FACADE;
class KRB_CHIP_DB_ENTRY;
class ZUD_DESIGN;
class ZUD_DEVICE;

class JOV_PERIPH_FLOW {
public:
    static bool early_place_load();
    static bool late_place_load();
    static bool pre_regpack();
    static bool post_regpack();

    // The I/O library's whole-design entry points, which the flow calls
    // through these hooks (the library registers them when it loads; an
    // unset hook is skipped).
    struct HOOKS {
        bool (*update_chip_voltage)(CMP_FACADE*, KRB_CHIP_DB_ENTRY*, ZUD_DESIGN*, ZUD_DEVICE*) = nullptr;
        void (*final_io_check)(ZUD_DESIGN*) = nullptr;
        void (*config_unbonded_pads)() = nullptr;
    };
    static void set_hooks(const HOOKS& hooks);
    static const HOOKS& get_hooks();
};
