#pragma once
#include "vrl/dax/dax_physical_timing_annotator.h"

// The family annotator: every netlist type but the transceiver tile.
class DAX_EXPORT DAX_PHYSICAL_TIMING_ANNOTATOR_MZ : public DAX_PHYSICAL_TIMING_ANNOTATOR {
public:
    DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type,
                                     bool debug);
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink, const std::vector<KRB_ATOM_NODE*>& atoms,
                              const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                              const J4H4_PORT_MAP_DB* port_map_db, VIRSK_DC_NETLIST* netlist,
                              const std::map<int, KRB_ATOM_NODE*>& atoms_by_id) const override;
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
};
