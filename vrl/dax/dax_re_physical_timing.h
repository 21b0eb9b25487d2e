#pragma once
// The routing-element tree annotator's own physical timing interface: one
// DAX_PHYSICAL_TIMING_API of the annotator's timing corner (no routing
// annotator, cached delays where the switches allow), answering the liberty
// routing queries (block arcs, input capacitances, derates) and the family
// annotators' RPI and core-periphery crossing queries. Its queries run on
// the routing workers, many at once.
#include "vrl/dax/dax_re_liberty_timing.h"
#include "vrl/dax/dax_re_tree_annotator_family.h"

#include <memory>
#include <vector>

class DAX_PHYSICAL_TIMING_API;
class J4H4_IROUTING;

class DAX_EXPORT DAX_RE_PHYSICAL_TIMING final : public DAX_RE_LIBERTY_TIMING, public DAX_RE_FAMILY_TIMING_SERVICES {
public:
    // Null when the compile has no configuration-bit chip to time blocks
    // with; the interface's own internal errors otherwise.
    static std::unique_ptr<DAX_RE_PHYSICAL_TIMING> create(const ROZ_TIMING_MODEL& model, CMP_FACADE* facade,
                                                          KRB_CHIP_DB_ENTRY* chip_entry);
    explicit DAX_RE_PHYSICAL_TIMING(std::unique_ptr<DAX_PHYSICAL_TIMING_API> api);
    ~DAX_RE_PHYSICAL_TIMING() override;
    DAX_RE_PHYSICAL_TIMING(const DAX_RE_PHYSICAL_TIMING&) = delete;
    DAX_RE_PHYSICAL_TIMING& operator=(const DAX_RE_PHYSICAL_TIMING&) = delete;

    DAX_PHYSICAL_TIMING_API& get_api() const { return *m_api; }
    // The routing side of the configuration-bit model (made on first use).
    const J4H4_IROUTING* get_j4h4_routing() const;

    WAPL_INSTANCE get_instance_given_blc_re_gid(const WAPL_CHIP& chip, unsigned gid) const override;
    void get_input_cap_for_atom(KRB_ATOM_ITERM* iterm, ROZ_CAP& cap) const override;
    void get_input_cap_for_re(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance,
                              const std::string& port, ROZ_CAP& cap) const override;
    void annotate_bcm_re_timing(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance, unsigned source_gid,
                                unsigned destination_gid, const std::string& source_port,
                                const std::string& destination_port, DAX_RE_DELAYS& delays,
                                const ROZ_SLEW& input_slew, const ROZ_CAP& load, const VUNE_PI_MODEL_PAIR* pi_models,
                                ROZ_SLEW& output_slew, DAX_BLOCK_SCALE_FACTORS& factors, bool& netlist_loaded,
                                bool no_configure, bool keep_default_mode) const override;
    float get_dir_derate(const WAPL_INSTANCE& instance, const WAPL_INSTANCE& top_instance) const override;

    bool get_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid) override;
    bool get_kz_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid) override;
    bool annotate_fcd_crf_re_timing(const WAPL_CHIP& chip, unsigned source, unsigned destination,
                                    DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                                    bool& netlist_loaded, bool tolerate, DEV_ELEMENT_ENUM source_element,
                                    DEV_ELEMENT_ENUM destination_element) override;

private:
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> m_api;
};
