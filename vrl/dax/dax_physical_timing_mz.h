#pragma once
#include "vrl/dax/dax_physical_timing_annotator.h"

// The family annotator: every netlist type but the transceiver tile.
class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR_MZ : public DAX_PHYSICAL_TIMING_ANNOTATOR {
public:
    DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                     bool debug);
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                              const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                              const J4H4_PORT_MAP_DB* port_map_db, VIRSK_TIMING_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& atoms_by_id, bool block_dump) const override;
    bool annotate_re_arc_through_instance(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                          std::uint32_t source_gid, std::uint32_t sink_gid,
                                          DAX_RE_DELAYS& delays) const override;
    bool annotate_fcd_crf_arc(std::uint32_t source_gid, std::uint32_t sink_gid, DAX_RE_DELAYS& delays) const override;
    bool get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid) const override;
};
