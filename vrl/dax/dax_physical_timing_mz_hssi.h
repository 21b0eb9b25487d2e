#pragma once
#include "vrl/dax/dax_physical_timing_mz.h"

// The transceiver-tile annotator ("hssi_tile"); differs in cell annotation.
class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI : public DAX_PHYSICAL_TIMING_ANNOTATOR_MZ {
public:
    DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                          bool debug);
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                              const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                              const J4H4_PORT_MAP_DB* port_map_db, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& atoms_by_id, bool block_dump) const override;
};
