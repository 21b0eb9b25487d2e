/*
 * Two of these steps do their work here: one loops over the device's pads and writes unused-pad
 * settings to the chip entry, the other passes I/O cluster cells to the modules that own them.
 * Both test the objects they need for null before using them and raise an internal error
 * otherwise. The other three hand their arguments to a short-lived operation object and return its
 * result where there is one.
 */
#include "periph/pex/pex_io_entry_points.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_chip_voltage_op.h"
#include "periph/pex/pex_debug.h"
#include "periph/pex/pex_io_rule_rpt_collector.h"
#include "periph/pex/pex_translate_current_strengths_op.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_symbol.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

namespace {

constexpr const char* PEX_ENTRY_SOURCE = "periph/pex/pex_io_entry_points";

// A property the pad does not define reads as false, since the value is fetched only after the
// validity test passes.
bool pex_entry_pad_flag(const DEV_PAD* pad, int item)
{
    return pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
}

} // namespace

void PEX::pex_config_unbonded_pads()
{
    MARKU_ENV* env = MARKU_ENV::exists() ? MARKU_ENV::get() : nullptr;
    KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip() : nullptr;
    if (chip == nullptr) PEX_INTERNAL_ERROR("chip != NULL", PEX_ENTRY_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) PEX_INTERNAL_ERROR("device != NULL", PEX_ENTRY_SOURCE);
    const DEV_PAD_INFO* pads = device->get_pad_info();
    if (pads == nullptr) PEX_INTERNAL_ERROR("pad_info != NULL", PEX_ENTRY_SOURCE);
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
        const DEV_PAD* pad = pads->get_pad(i);
        if (pad == nullptr) PEX_INTERNAL_ERROR("pad != NULL", PEX_ENTRY_SOURCE);
        if (pex_entry_pad_flag(pad, 0)) continue;
        int configuration = 0;
        // The order of the tests sets the precedence: a pad with both 111 and 112 gets 2, and one
        // with both 111 and 113 gets 1.
        if (pex_entry_pad_flag(pad, 112)) configuration = 2;
        else if (pex_entry_pad_flag(pad, 111)) configuration = 1;
        else if (pex_entry_pad_flag(pad, 113)) configuration = 3;
        if (configuration != 0) chip->set_config_at_unused_pad(static_cast<int>(i), configuration);
    }
}

void PEX::final_io_check(ZUD_DESIGN* design)
{
    if (design == nullptr) PEX_INTERNAL_ERROR("design != NULL", PEX_ENTRY_SOURCE);
    const ZUD_SYMBOL io_cluster = ZUD_SYMBOL::use("IO_CLUSTER");
    for (ZUD_CELL* cell : design->get_cells()) {
        if (cell == nullptr) PEX_INTERNAL_ERROR("cell != NULL", PEX_ENTRY_SOURCE);
        if (cell->type() != io_cluster) continue;
        // The cast gives null both for a cell without a module and for a module of another type,
        // so both cases reach the switch test below.
        if (auto* module = dynamic_cast<PEX_BASE*>(cell->module())) {
            module->check_io_cluster_cell(cell);
            continue;
        }
        if (!cfg_is_on("ziq_allow_io_cluster_with_no_pad", false))
            PEX_INTERNAL_ERROR("I/O cluster cell without an I/O module of the periphery library", PEX_ENTRY_SOURCE);
    }
}

bool PEX::translate_current_strengths(bool is_final)
{
    if (JOV_ENV::exists()) (void)JOV_ENV::get();
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP op;
    return op.work(is_final);
}

void PEX::report_io_rules()
{
    PEX_IO_RULE_RPT_COLLECTOR collector;
    collector.run();
}

bool PEX::update_chip_voltage(CMP_FACADE* facade, KRB_CHIP_DB_ENTRY* chip, ZUD_DESIGN* design, ZUD_DEVICE* device)
{
    PEX_CHIP_VOLTAGE_OP op(facade, chip, design, device);
    return op.work();
}
