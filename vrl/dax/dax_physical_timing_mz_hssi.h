#pragma once
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_xcvr_reconfig.h"

class DAX_BLOCK_PORT_MAP_DATA;

// The transceiver-tile annotator ("hssi_tile"). A tile may be reconfigured
// at run time between the configurations its atoms' settings documents
// list, so its arcs are the delay envelope over the compiled configuration
// and every listed one.
class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI : public DAX_PHYSICAL_TIMING_ANNOTATOR_MZ {
public:
    DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                          bool debug);
    // The block's timing netlist is the one the port netlist belongs to
    // (internal error "netlist" when there is none).
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                              const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                              const J4H4_PORT_MAP_DB* port_map_db, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& atoms_by_id, bool block_dump) const override;
    // The same with the two netlists given apart. Always true.
    bool annotate_transceiver_block(DAX_ROZ_BUILDER_CONTEXT* sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                                    const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                    const J4H4_PORT_MAP_DB* port_map_db, VIRSK_DC_NETLIST& ports,
                                    VIRSK_TIMING_NETLIST& netlist,
                                    const std::map<int, KRB_ATOM_NODE*>& atoms_by_id) const;

private:
    // Copies the compiled configuration of the block instance's subtree onto
    // the netlist's instances and concludes the batch.
    void configure_compiled_settings(const std::string& path_prefix, const WAPL_INSTANCE& instance,
                                     VIRSK_TIMING_NETLIST& netlist) const;
};

// Applies each configuration of the store in name order to the netlist,
// merges the arcs of each into those of the compiled configuration and
// hands the envelope to the block's arc-delay extraction.
DAX_EXPORT bool dax_mz_hssi_annotate_reconfigurations(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator,
                                                      DAX_ROZ_BUILDER_CONTEXT* sink, VIRSK_TIMING_NETLIST& netlist,
                                                      const DAX_HSSI_RECONFIG_STORE& store,
                                                      const std::map<int, KRB_ATOM_NODE*>& atoms_by_id,
                                                      DAX_BLOCK_PORT_MAP_DATA& port_map,
                                                      const J4H4_PORT_MAP_DB* port_map_db);
