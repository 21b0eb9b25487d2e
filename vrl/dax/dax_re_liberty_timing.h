#pragma once
// What the routing-element annotator asks of the physical timing interface
// for liberty-modelled routing: the block instance of a BLC routing gid,
// input capacitances of atom terminals and of block ports, and the arc of a
// block between two routing ports. The owner of the annotator hands one in
// (set_liberty_timing); without one, liberty routing has no data and a
// capacitance or arc query is an internal error.
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_delay_types.h"

#include <string>

class DAX_RE_DELAYS;
class KRB_ATOM_ITERM;
class WAPL_CHIP;
class WAPL_INSTANCE;
struct VUNE_PI_MODEL_PAIR;

// Scale factors of one block-arc evaluation: twelve values, all 1.0 before
// each evaluation; the first eight are two groups of four (s0-s3, s4-s7).
struct DAX_BLOCK_SCALE_FACTORS {
    float m_values[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

class DAX_EXPORT DAX_RE_LIBERTY_TIMING {
public:
    virtual ~DAX_RE_LIBERTY_TIMING() = default;
    // The chip's instance of the top-level place block of the gid's block.
    virtual WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP& chip, unsigned gid) const = 0;
    // Add the input capacitance of a terminal's port (of an atom) or of a
    // block instance's port to `cap`.
    virtual void get_input_cap_for_atom(KRB_ATOM_ITERM* iterm, ROZ_CAP& cap) const = 0;
    virtual void get_input_cap_for_re(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance,
                                      const std::string& port, ROZ_CAP& cap) const = 0;
    // The arc of the instance's block between two ports for an input slew
    // and a load (or a pi-model pair): delays, output slew and scale
    // factors; `netlist_loaded` becomes true when the block's timing
    // netlist was loaded by this call.
    virtual void annotate_bcm_re_timing(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance,
                                        unsigned source_gid, unsigned destination_gid, const std::string& source_port,
                                        const std::string& destination_port, DAX_RE_DELAYS& delays,
                                        const ROZ_SLEW& input_slew, const ROZ_CAP& load,
                                        const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew,
                                        DAX_BLOCK_SCALE_FACTORS& factors, bool& netlist_loaded, bool for_placer,
                                        bool load_flag) const = 0;
    // The directional derate of a block instance within its top-level
    // instance; 1.0 where the block has none.
    virtual float get_dir_derate(const WAPL_INSTANCE& /*instance*/, const WAPL_INSTANCE& /*top_instance*/) const
    {
        return 1.0f;
    }
};
