// The periphery flow runs three of the library's whole-design I/O steps:
// the chip-voltage update and the final I/O check after the periphery
// placement, and the unbonded-pad configuration when the flow ends. The
// library hands them to the flow when it loads and takes them back when it
// unloads.
#include "periph/pex/pex_io_entry_points.h"
#include "periph_jov/jov_periph_flow.h"

namespace {

struct PEX_FLOW_HOOKS_REGISTRAR {
    PEX_FLOW_HOOKS_REGISTRAR()
    {
        JOV_PERIPH_FLOW::HOOKS hooks;
        hooks.update_chip_voltage = &PEX::update_chip_voltage;
        hooks.final_io_check = &PEX::final_io_check;
        hooks.config_unbonded_pads = &PEX::pex_config_unbonded_pads;
        JOV_PERIPH_FLOW::set_hooks(hooks);
    }
    ~PEX_FLOW_HOOKS_REGISTRAR()
    {
        if (JOV_PERIPH_FLOW::get_hooks().final_io_check == &PEX::final_io_check) JOV_PERIPH_FLOW::set_hooks({});
    }
    PEX_FLOW_HOOKS_REGISTRAR(const PEX_FLOW_HOOKS_REGISTRAR&) = delete;
    PEX_FLOW_HOOKS_REGISTRAR& operator=(const PEX_FLOW_HOOKS_REGISTRAR&) = delete;
};

const PEX_FLOW_HOOKS_REGISTRAR s_pex_flow_hooks_registrar;

} // namespace
