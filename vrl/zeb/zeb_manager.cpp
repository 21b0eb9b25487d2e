// Simulation managers: the body every family shares.
#include "vrl/zeb/zeb_manager.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vlg_dev/dev_pad.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"

namespace {
const char* const SOURCE = "vrl/zeb/zeb_manager_body";

const char* family_text(DEV_FAMILY_ENUM family)
{
    const char* text = kolv_get_debug_string(family);
    return text != nullptr ? text : "";
}
// The configuration I/O and the pads of pad property 158 belong to the
// second device of a Korvel part.
constexpr int KORVEL_SECOND_DEVICE = 435;
constexpr int PAD_BOOL_SECOND_DEVICE = 158;

DEV_DEVICE_ENUM korvel_device_for_pin(const PAK_PIN* pin)
{
    if (pin == nullptr) return DEV_DEVICE_INVALID;
    const DEV_PAD* pad = pin->get_pad();
    if (pin->get_ic_io_cell_name() == "IO_CONFIG" ||
        (pad != nullptr && pad->is_valid_bool_enum(PAD_BOOL_SECOND_DEVICE) &&
         pad->get_bool_data(PAD_BOOL_SECOND_DEVICE)))
        return static_cast<DEV_DEVICE_ENUM>(KORVEL_SECOND_DEVICE);
    return DEV_DEVICE_INVALID;
}
} // namespace

ZEB_MANAGER::~ZEB_MANAGER() = default;

ZEB_MANAGER_BODY::ZEB_MANAGER_BODY()
    : m_verbose_debug(cfg_is_on("zeb_verbose_debug_msgs", false)), m_regtest_mode(cfg_is_on("zeb_regtest_mode", false))
{
}

ZEB_MANAGER_BODY::ZEB_MANAGER_BODY(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device)
    : ZEB_MANAGER_BODY()
{
    ZEB_ASSERT(model != nullptr, SOURCE);
    m_process_model = ZEB_FACTORY::allocate_process_model(model);
    ZEB_ASSERT(m_process_model != nullptr, SOURCE);
    m_family = ZEB_FACTORY::get_effective_family();
    m_device = device;
    m_ibis_flow = ibis_flow;
    m_simulation_cache = ZEB_FACTORY::allocate_simulation_cache(this, device);
}

ZEB_MANAGER_BODY::~ZEB_MANAGER_BODY()
{
    ZEB_FACTORY::destroy(m_simulation_cache);
    ZEB_FACTORY::destroy(m_process_model);
    delete m_oracle;
}

PAK_ORACLE* ZEB_MANAGER_BODY::get_oracle()
{
    if (m_oracle == nullptr) m_oracle = new PAK_ORACLE();
    return m_oracle;
}

DEV_DEVICE_ENUM ZEB_MANAGER_BODY::get_device_for_pin(const PAK_PIN*) const { return DEV_DEVICE_INVALID; }

DEV_DEVICE_ENUM ZEB_MANAGER_BODY::get_device_for_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return DEV_DEVICE_INVALID;
    PAK_ORACLE* oracle = get_oracle();
    PAK_PIN* pin = oracle->create_valid_pak_pin(const_cast<KRB_ATOM_NODE*>(atom));
    ZEB_ASSERT(pin != nullptr, SOURCE);
    DEV_DEVICE_ENUM device = DEV_DEVICE_INVALID;
    try {
        device = get_device_for_pin(pin);
    } catch (...) {
        oracle->destroy_pak_pin(pin);
        throw;
    }
    oracle->destroy_pak_pin(pin);
    return device;
}

void ZEB_MANAGER_BODY::update_process_model(const ZEB_PROCESS_MODEL* model)
{
    ZEB_ASSERT(model != nullptr, SOURCE);
    ZEB_ASSERT(m_process_model != nullptr, SOURCE);
    m_process_model->set_process(model->get_process());
    m_process_model->set_micro_tnodes_process(model->get_micro_tnodes_process());
    m_process_model->set_voltage(model->get_voltage(ZEB_MICRO_TNODES_INVALID));
    m_process_model->set_temperature(model->get_temperature());
    m_process_model->set_corner(model->get_corner());
    m_process_model->set_pitch(model->get_pitch());
}

bool ZEB_MANAGER_BODY::is_valid() const
{
    const DEV_FAMILY_ENUM current = ZEB_FACTORY::get_effective_family();
    if (m_family == current) return true;
    zeb_debug_printf("In memory: %s", family_text(current));
    zeb_debug_printf("On disk:   %s", family_text(m_family));
    zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because family_enum's are different");
    return false;
}

bool ZEB_MANAGER_BODY::is_valid(const ZEB_PROCESS_MODEL* model) const
{
    if (!is_valid()) return false;
    if (model == nullptr || m_process_model == nullptr || model->get_process() != m_process_model->get_process() ||
        model->get_temperature() != m_process_model->get_temperature()) {
        zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because process_model's are different");
        return false;
    }
    if (check_device_revision()) return true;
    zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because device revisions checks failed");
    return false;
}

ZEB_KORVEL_MANAGER_BODY::~ZEB_KORVEL_MANAGER_BODY() = default;
DEV_DEVICE_ENUM ZEB_KORVEL_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    return korvel_device_for_pin(pin);
}
DEV_DEVICE_ENUM ZEB_KORVEL_REVA_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    return korvel_device_for_pin(pin);
}
DEV_DEVICE_ENUM ZEB_MIRADONTE_MANAGER_BODY::get_device_for_pin(const PAK_PIN* pin) const
{
    return ZEB_MANAGER_BODY::get_device_for_pin(pin);
}
ZEB_KORVEL_REVA_MANAGER_BODY::~ZEB_KORVEL_REVA_MANAGER_BODY() = default;
ZEB_MIRADONTE_MANAGER_BODY::~ZEB_MIRADONTE_MANAGER_BODY() = default;
