#pragma once
// The flow library's PLL delay-chain operation: the delay models of the
// I/O PLL (index 0, atom types 790 and 914) and of the CMU fractional PLL
// (index 1, atom type 831), the LVDS ports of the I/O PLL's counters, and
// the MIRADONTE corner case of compensation mode 6. The base runs the
// optimisation (GANDE_PLL_DELAY_CHAINS_OP::work).
#include "fitter/holma/holma_export.h"
#include "fitter/holma/holma_pll_counter_delays.h"

#include "fitter/gande/gande_pll_delay_chains_op.h"

#include <memory>
#include <string>
#include <vector>

class GOU_TIMING_MODEL;

class HOLMA_EXPORT HOLMA_PLL_DELAY_CHAINS_OP : public GANDE_PLL_DELAY_CHAINS_OP {
public:
    explicit HOLMA_PLL_DELAY_CHAINS_OP(GANDE_ENV* env);
    ~HOLMA_PLL_DELAY_CHAINS_OP() override;

    // Builds the two models; called by work only while none exist.
    void fill_delay_models() override;
    // LVDS chains 0-3: (12640, 0), (4379, 0), (12640, 1), (4379, 1).
    bool fill_in_lvds_port_type_and_index_for_c_counter(std::size_t index, DB_OUTPUT_PORT_TYPE* port_type,
                                                        std::uint16_t* port_index) const override;
    // 790 and 914 give 0, 831 gives 1, any other type 2 (no model).
    std::size_t get_delay_model_index(const KRB_ATOM_NODE* atom) const override;
    // Compensation mode 6 on a base family 47 device: the engineering value
    // -400 ps (400 ps on the feedback path) in place of the compensation.
    bool corner_case_override_done(KRB_ATOM_NODE* pll_atom,
                                   VEK_ENUM_TYPE<KRB_PLL_COMPENSATION_MODE_ENUM> compensation_mode,
                                   const GANDE_PLL_CONFIGURABLE_DELAY_MODEL& model) const override;
};

// The per-corner increments of one counter chain ("n_buf", ...) for a base
// device: the table's records whose part maps to that base device (a part
// that is its own base by its own id), the later record of a corner
// winning. The first form reads the library's table.
HOLMA_EXPORT VEK_HASH_LITE<std::string, int> lookup_counter_delays(int base_device, const std::string& key);
HOLMA_EXPORT VEK_HASH_LITE<std::string, int> lookup_counter_delays(const std::vector<HOLMA_PLL_COUNTER_DELAY>& table,
                                                                    int base_device, const std::string& key);
// The device's base device, or the device itself when it is its own base.
HOLMA_EXPORT int holma_base_device_of(int device);
// The fast delay data's cell-delay id of a counter chain key; 206 for any
// other key.
HOLMA_EXPORT int get_gou_cell_delay_id(const std::string& key);
// The fast delay model of the device for a corner kind (0 slow, 1 fast);
// empty on family 47 or with "gande_iopll_use_gou_cell_delays" off. A
// device without a loaded timing model of the kind is an internal error.
HOLMA_EXPORT std::shared_ptr<const GOU_TIMING_MODEL> load_gou_timing_model(int family, int device, int corner_kind);
// The absolute mean of the chain's cell delay over its eight samples
// (seconds); 0 without a model.
HOLMA_EXPORT float get_average_gou_cell_delay(const std::shared_ptr<const GOU_TIMING_MODEL>& model,
                                              const std::string& key);

// The flow's runs of the operation, each on a fresh operation in mode 0:
// after the periphery placement (switch "gande_pll_delay_chain_opt_post_zud",
// on by default) and after the fit ("gande_pll_delay_chain_opt_post_fit", on
// by default, not with "veltrim_compile_with_router_fixup"). True when the
// run is switched off or succeeds.
HOLMA_EXPORT bool holma_run_pll_delay_chains_post_periphery_placement(GANDE_ENV* env);
HOLMA_EXPORT bool holma_run_pll_delay_chains_post_fit(GANDE_ENV* env);
