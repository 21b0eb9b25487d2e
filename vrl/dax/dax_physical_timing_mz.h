#pragma once
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_exchange.h"

#include <memory>
#include <string>
#include <vector>

class KRB_ATOM_NODE;
class MOLP_DIE_INFO;
class VIRSK_TIMING_NETLIST;
struct VIRSK_TIMING_ARC;

// The family annotator: every netlist type but the transceiver tile.
class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR_MZ : public DAX_PHYSICAL_TIMING_ANNOTATOR {
public:
    DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                     bool debug);
    // The cell timing of one block group: the group's ports mapped, the
    // block's instances configured, clock pulses from upstream blocks
    // brought in (RT LAB blocks), then the base's annotation. The netlist
    // must be a timing netlist. Always true.
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                              const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                              const J4H4_PORT_MAP_DB* port_map_db, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& atoms_by_id, bool block_dump) const override;
    bool annotate_re_arc_through_instance(const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance,
                                          std::uint32_t source_gid, std::uint32_t destination_gid,
                                          const std::string& source_port, const std::string& destination_port,
                                          VIRSK_TIMING_NETLIST* netlist, DAX_RE_DELAYS& delays,
                                          const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                          const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew,
                                          bool no_configure) const override;
    bool annotate_fcd_crf_arc(const WAPL_CHIP& chip, std::uint32_t source_gid, std::uint32_t destination_gid,
                              VIRSK_TIMING_NETLIST* netlist, DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew,
                              ROZ_SLEW& output_slew, bool tolerate) const override;
    bool get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid) const override;

    // ---- configuration (dax_miradonte_config.cpp) ----
    // Names the netlist's top-level instance after the block instance and
    // copies the block's configuration onto the netlist: at once when
    // "dax_lazy_configuration" is off, the netlist has block trait 15 or the
    // block is a transceiver or IO48 LVDS tile; otherwise through a lazy
    // callback registered with the netlist.
    void configure_instance(const std::string& top_level_path, const WAPL_INSTANCE& instance, const WAPL_CHIP& chip,
                            VIRSK_TIMING_NETLIST* netlist) const;

    // ---- "dr_dl_red_row" blocks (dax_miradonte_annotator.cpp) ----
    // Sets the block's "row_crossing" attribute to "dr", "dl" or "normal" for
    // the arc between two routing elements.
    void set_row_crossing_attribute(VIRSK_TIMING_NETLIST* netlist, std::uint32_t source_gid,
                                    std::uint32_t destination_gid) const;

    // ---- clock pulses from upstream blocks (dax_miradonte_pulses.cpp) ----
    // The routing elements between which an atom's clock pulse is shaped:
    // gids and hops out (-1 when not found).
    void find_upstream_clock_re_gids(const KRB_ATOM_NODE* atom, std::uint32_t& source_gid,
                                     std::uint32_t& destination_gid, int& source_hop, int& destination_hop,
                                     int source_kind, int destination_kind) const;
    // For every clocked atom of an RT LAB group: evaluates the upstream
    // block's pulse netlist driven by the routing's slew and loaded by the
    // LAB's clock port; appends its arcs, records the slews it delivers per
    // destination hop and leaves the last pulse netlist in the owner.
    void propagate_external_pulses(const WAPL_CHIP& chip, const std::map<int, KRB_ATOM_NODE*>& atoms,
                                   const std::string& netlist_type, std::vector<VIRSK_TIMING_ARC>& pulse_arcs,
                                   DAX_SLEW_TABLE& hop_results, const J4H4_PORT_MAP_DB* port_map_db,
                                   DAX_BLOCK_PORT_MAP_DATA& port_map, VIRSK_TIMING_NETLIST& netlist,
                                   std::unique_ptr<VIRSK_TIMING_NETLIST>& pulse_netlist) const;
};

// With "DAX_DUMP_DEBUG_INFO" on: one debug entry per atom on the netlist
// (its id, type, name, location and block location).
DAX_EXPORT void dax_mz_add_atom_debug_info(VIRSK_TIMING_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms);
// With "DAX_DUMP_DEBUG_RE_INFO" on: the two routing elements of an arc.
DAX_EXPORT void dax_mz_add_re_debug_info(VIRSK_TIMING_NETLIST* netlist, std::uint32_t source_gid,
                                         std::uint32_t destination_gid);
// Prints the mode of settings that enables the arc between two ports, or
// every mode that would when none holds.
DAX_EXPORT void dax_mz_report_arc_enabling_attributes(VIRSK_PORT_ID source, VIRSK_PORT_ID destination,
                                                      const VIRSK_TIMING_NETLIST* netlist);
// The die's row-crossing tests of a "dr_dl_red_row" arc.
DAX_EXPORT bool dax_mz_is_dr_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid,
                                          std::uint32_t destination_gid);
DAX_EXPORT bool dax_mz_is_dl_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid,
                                          std::uint32_t destination_gid);
// Reads the annotator switches again (tests).
DAX_EXPORT void dax_mz_annotator_reload_switches();
