/*
 * Turns a timing model, timing corner and speed grade into the process, voltage, temperature and
 * corner of a simulation. The constructor does the whole translation: the part gives the device, a
 * device trait decides where the voltage comes from, the speed grade picks the silicon, and
 * finish_translation runs last on the filled fields. get_voltage later adjusts the stored voltage
 * for the cell that asks.
 */
#include "vrl/zeb/zeb_korvel_process_model.h"

#include "vlg_dev/dev_part_manager.h"
#include "vrl/zeb/zeb_debug.h"

namespace {

const char* const ZEB_KORVEL_PROCESS_MODEL_SOURCE = "vrl/zeb/zeb_korvel_process_model";

ZEB_PROCESS_ENUM korvel_process_of(DEV_SPEED_ENUM speed)
{
    // A grade outside the list raises no error at this point but yields ZEB_PROCESS_INVALID.
    switch (static_cast<int>(speed)) {
    // Grades 2 and 3, the slower grades the parts are sold in, simulate on
    // the slow silicon the device data carries for them.
    case 2: case 3:
    case 12: case 54: case 61: case 65: return ZEB_PROCESS_SS;
    case 1: case 52: case 59: case 63: return ZEB_PROCESS_TT;
    case 6: case 53: case 60: case 64: return ZEB_PROCESS_II;
    case 47: case 48: case 55: case 62: case 66: return ZEB_PROCESS_FF;
    default: return ZEB_PROCESS_INVALID;
    }
}

} // namespace

ZEB_KORVEL_PROCESS_MODEL::ZEB_KORVEL_PROCESS_MODEL(dat_timing_models timing_model,
                                                   DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed)
    : ZEB_PROCESS_MODEL_BODY(timing_model, timing_corner)
{
    // An invalid speed is accepted only when model and corner are invalid too; that empty model
    // then leaves at the next return, before a part is looked up.
    if (speed == DEV_SPEED_INVALID &&
        !(timing_model == DAT_INVALID_MODEL && timing_corner == DEV_TIMING_MODEL_INVALID))
        ZEB_INTERNAL_ERROR(
            "speed != DEV_SPEED_INVALID || timing_model == DAT_INVALID_MODEL && timing_corner == DEV_TIMING_MODEL_INVALID",
            ZEB_KORVEL_PROCESS_MODEL_SOURCE);
    if (timing_model == DAT_INVALID_MODEL) return;

    const DEV_PART_MANAGER parts;
    const DEV_DEVICE_ENUM device = parts.get_device_of(get_part());
    if (device == DEV_DEVICE_INVALID) ZEB_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", ZEB_KORVEL_PROCESS_MODEL_SOURCE);
    // Without trait 38 the device runs at 900 mV whatever the timing corner says.
    m_voltage = parts.test_device_trait_of(device, static_cast<DEV_DEVICE_TRAIT_ENUM>(38))
                    ? convert_dat_voltage(timing_corner)
                    : get_default_voltage();
    m_corner = convert_dat_corner(timing_model);
    m_temperature = convert_dat_temperature(timing_corner);
    // A 110 C corner is simulated at 125 C; other temperatures stay as converted.
    if (m_temperature == ZEB_TEMPERATURE_110C) m_temperature = ZEB_TEMPERATURE_125C;
    m_process = korvel_process_of(get_speed(speed));
    finish_translation(timing_model, timing_corner, speed, ZEB_KORVEL_PROCESS_MODEL_SOURCE);
}

ZEB_KORVEL_PROCESS_MODEL::~ZEB_KORVEL_PROCESS_MODEL() = default;

ZEB_VOLTAGE_ENUM ZEB_KORVEL_PROCESS_MODEL::get_voltage(ZEB_MICRO_TNODES_ENUM node) const
{
    if (node == ZEB_MICRO_TNODES_IO_3VIO_BUFFER || node == ZEB_MICRO_TNODES_SOC_PSS ||
        node == ZEB_MICRO_TNODES_IO_CONFIG)
        return get_default_voltage();
    // The field itself keeps VID3A, so code that needs the simulated voltage has to ask here
    // instead of reading m_voltage.
    return m_voltage == ZEB_VOLTAGE_VID3A ? ZEB_VOLTAGE_VID2 : m_voltage;
}

void ZEB_KORVEL_PROCESS_MODEL::translate_dat_to_zeb(dat_timing_models, DEV_TIMING_MODEL_ENUM)
{
    ZEB_INTERNAL_ERROR("Tried to use 'translate_dat_to_zeb' without passing in the desired speed. This will break "
                       "engineering corner support.",
                       ZEB_KORVEL_PROCESS_MODEL_SOURCE);
}
