#pragma once
// Block work objects of a cell-annotation pass. Every atom of the pass that
// one block instance of the configuration-bit model implements goes into one
// work object (key: the instance's name and the chip index); with
// "dax_configure_unplaced_atoms" on, atoms in chips other than chip 0 are
// left to the port-map director's unplaced-atom groups, one work object
// each. The driver's work graph runs each object once, on any worker
// thread; running it annotates the group through the physical timing
// interface (the LAB timing cache, or the block annotator of the group's
// netlist type).
//
// Two collaborators are reached through small interfaces so that the
// family's own objects can be plugged in: the per-corner atom calculator of
// the I/O buffers, and the director's split flow of unplaced-atom groups.
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_parallel_dat.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DAX_PHYSICAL_TIMING_ANNOTATOR;
class DAX_PHYSICAL_TIMING_API;
class DAX_ROZ_BUILDER;
class J4H4_DIRECTOR;
class J4H4_PORT_MAP_DB;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class VIRSK_TIMING_NETLIST;
class WAPL_CHIP;
struct DAX_ROZ_BUILDER_CONTEXT;

// The I/O buffer delays of one timing corner for a pass.
class DAX_EXPORT DAX_BCM_ATOM_CALCULATOR {
public:
    virtual ~DAX_BCM_ATOM_CALCULATOR() = default;
    // Makes sure the corner's simulation model is loaded.
    virtual void ensure_process_model() = 0;
    virtual void compute_ibuf_aiot_delays(KRB_ATOM_NODE* atom) = 0;
    virtual void compute_obuf_aiot_delays(KRB_ATOM_NODE* atom) = 0;
};

// Makes the calculator of one corner of a pass (the corner's index in the
// interface, the pass's builder, whose delay cache of that corner receives
// the delays). Without a factory a pass has no calculators. The library's
// own factory (installed from the start) makes the family calculator,
// DAX_MIRADONTE_ATOM_CALCULATOR, of every corner of a pass whose builder
// has that corner's delay cache (without one the delays would have nowhere
// to go).
using DAX_BCM_ATOM_CALCULATOR_FACTORY = std::function<std::unique_ptr<DAX_BCM_ATOM_CALCULATOR>(
    const DAX_PHYSICAL_TIMING_API& api, std::size_t corner, DAX_ROZ_BUILDER* builder)>;
DAX_EXPORT void dax_set_bcm_atom_calculator_factory(DAX_BCM_ATOM_CALCULATOR_FACTORY factory);
DAX_EXPORT const DAX_BCM_ATOM_CALCULATOR_FACTORY& dax_get_bcm_atom_calculator_factory();
DAX_EXPORT DAX_BCM_ATOM_CALCULATOR_FACTORY dax_get_library_bcm_atom_calculator_factory();

// The port-map director's split flow of a pass: the groups of unplaced atoms
// it forms, and for each the chip that its configuration yields (a chip
// holding exactly one configured top-level instance).
class DAX_EXPORT DAX_UNPLACED_ATOM_GROUPS {
public:
    virtual ~DAX_UNPLACED_ATOM_GROUPS() = default;
    // The groups of the pass, each its atom ids in ascending order.
    virtual std::vector<std::vector<int>> setup(KRB_CHIP_DB_ENTRY* chip_entry) = 0;
    // Configures the atoms of one group (its position in setup's list) into
    // a new chip. Called from several threads at once, once per group.
    virtual std::unique_ptr<WAPL_CHIP> split(int group) = 0;
    // The pass ends; nothing of the chip entry is held afterwards.
    virtual void cleanup(KRB_CHIP_DB_ENTRY* chip_entry) = 0;
};

// Makes the split flow of a pass over the pass's new director; without a
// factory there are no unplaced-atom groups. The library's own factory
// (installed from the start) is the director's split flow: its groups from
// J4H4_DIRECTOR::setup with the split-flow arguments, each group's chip
// from a split result that the director's core work configured.
using DAX_UNPLACED_ATOM_GROUPS_FACTORY =
    std::function<std::unique_ptr<DAX_UNPLACED_ATOM_GROUPS>(J4H4_DIRECTOR& director)>;
DAX_EXPORT void dax_set_unplaced_atom_groups_factory(DAX_UNPLACED_ATOM_GROUPS_FACTORY factory);
DAX_EXPORT const DAX_UNPLACED_ATOM_GROUPS_FACTORY& dax_get_unplaced_atom_groups_factory();
DAX_EXPORT DAX_UNPLACED_ATOM_GROUPS_FACTORY dax_get_library_unplaced_atom_groups_factory();

class DAX_EXPORT DAX_BCM_WORK_OBJECT : public DAX_PARALLEL_WORK_OBJECT {
public:
    DAX_BCM_WORK_OBJECT() = default;

    // Annotates the group through its interface.
    void run() override;
    int get_bucket() const override { return 0; }
    // The name of the block instance of the first atom; internal error
    // "instance" when it has none.
    std::string get_name() const override;
    // The keys of every input (output) terminal of the atoms, atoms in
    // order, terminals in the atom's order.
    void get_inputs(KEYS& keys) const override;
    void get_slew_outputs(KEYS& keys) const override;

    std::vector<KRB_ATOM_NODE*> m_atoms;
    DAX_PHYSICAL_TIMING_API* m_api = nullptr;
    DAX_ROZ_BUILDER_CONTEXT* m_sink = nullptr;
    const J4H4_PORT_MAP_DB* m_port_map_db = nullptr;
    // Empty for an unplaced-atom group.
    std::string m_netlist_type;
    int m_version = -1;
    // Position of an unplaced-atom group in the director's list.
    int m_unplaced_group = 0;
};

// The builder's arc check of one atom, under the sink's mutex.
DAX_EXPORT void dax_sink_check_atom_timing_arcs(DAX_ROZ_BUILDER_CONTEXT& sink, KRB_ATOM_NODE* atom);
// Whether the list is not empty and holds register-pipelining registers
// only.
DAX_EXPORT bool dax_all_atoms_are_utpl_registers(const std::vector<KRB_ATOM_NODE*>& atoms);
// Whether the block's netlist is to be dumped while it is evaluated: the
// group holds the atom "DAX_DUMP_DEBUG_FOR_ATOM" names, or a filter switch
// selects the block's kind. The decision belongs to this one group.
DAX_EXPORT bool dax_select_block_debug_dump(const std::vector<KRB_ATOM_NODE*>& atoms,
                                            const VIRSK_TIMING_NETLIST& netlist);
// Whether the atom carries atom bit 41 (its timing is kept as it is).
DAX_EXPORT bool dax_atom_keeps_its_timing(const KRB_ATOM_NODE* atom);
