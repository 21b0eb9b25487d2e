#include "fitter/holma/holma_register_packer.h"

#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_register_packer_op_interface.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_cfg_ini/cfg_ini.h"

bool HOLMA_REGISTER_PACKER::do_packing(GANDE_ENV* env)
{
    if (env == nullptr) HOLMA_INTERNAL_ERROR("env", "fitter/holma/holma_register_packer");
    static const bool enabled = cfg_is_on("holma_enable_regpack", true) && cfg_is_on("holma_enable_all_prefit_ops", true);
    if (!enabled) return true;
    // The packers hang off the operation interface the fitter installed;
    // without packers there is nothing to pack.
    const auto* op_interface =
        dynamic_cast<const HOLMA_REGISTER_PACKER_OP_INTERFACE*>(VOSK_FF_REGISTER_PACKER_OP::get_op_interface());
    const bool has_packers = op_interface != nullptr &&
                             (op_interface->get_io_packer() || op_interface->get_ram_packer() ||
                              op_interface->get_dsp_packer() || op_interface->get_qdsp_packer());
    if (!has_packers) holma_debug_printf("Register packing: no register packers installed");
    return true;
}
