/*
 * Chooses and creates the concrete objects of a pin simulation for the current family and device,
 * and hands out prepared simulation set-ups. classes_of_family sorts the families into two sets of
 * classes; within family 45 a device with trait 34 gets the REVA variants. Family and device are
 * asked for at each call and not kept here. The allocating functions return raw pointers that the
 * caller gives back through the matching destroy overload, where there is one. A maker set
 * beforehand replaces the built-in choice of simulation interface.
 */
#include "vrl/zeb/zeb_factory.h"

#include "vlg_dev/dev_part_manager.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_kolv/kolv.h"
#include "vrl/zeb/zeb_manager.h"
#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "db_wob/wob_variable.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_differential_board_model.h"
#include "vrl/zeb/zeb_flexible_board_model.h"
#include "vrl/zeb/zeb_package_model.h"
#include "vrl/zeb/zeb_single_ended_board_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_korvel_reva_simulation_interface.h"
#include "vrl/zeb/zeb_korvel_simulation_interface.h"
#include "vrl/zeb/zeb_miradonte_simulation_interface.h"
#include "vrl/zeb/zeb_miradonte_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_miradonte_process_model.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <new>

namespace {

const char* const ZEB_FACTORY_SOURCE = "vrl/zeb/zeb_factory";

const DEV_DEVICE* current_device()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) ZEB_INTERNAL_ERROR("current_device != nullptr", ZEB_FACTORY_SOURCE);
    return device;
}

ZEB_SIMULATION_SETUP with_board(ZEB_SIMULATION_TYPE_ENUM type, bool use_default_board)
{
    ZEB_SIMULATION_SETUP setup(type);
    setup.use_default_board(use_default_board);
    return setup;
}

// The IBIS presets: no board, no package, not switching, waveforms kept,
// measurements not tracked.
ZEB_SIMULATION_SETUP ibis_setup(ZEB_SIMULATION_TYPE_ENUM type)
{
    ZEB_SIMULATION_SETUP setup(type);
    // ZEB_BOARD_MODEL_TYPE_NONE keeps allocate_board_model from taking the pin's own board
    // description; the package type below makes allocate_package_model pass 0 to
    // ZEB_RLC_PACKAGE_MODEL.
    setup.set_board_type(ZEB_BOARD_MODEL_TYPE_NONE);
    setup.set_package_type(ZEB_PACKAGE_MODEL_TYPE_NONE);
    setup.is_switching(false);
    setup.save_waveforms(true);
    setup.track_measurements(false);
    return setup;
}

} // namespace

// Sorts the current family into one of the two sets of classes: 25 and 45 give KORVEL, 15 and 47
// give MIRADONTE, and any other is an internal error. The operation name is used only in the debug
// message of that case.
ZEB_FACTORY::FAMILY_CLASSES ZEB_FACTORY::classes_of_family(const char* operation)
{
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    switch (static_cast<int>(family)) {
    case 25:
    case 45: return KORVEL;
    case 15:
    case 47: return MIRADONTE;
    default: break;
    }
    const char* name = kolv_get_debug_string(family);
    zeb_debug_printf("ZEB_FACTORY::%s unsupported for '%s'", operation, name != nullptr ? name : "");
    // No return follows, so the function counts on the macro not coming back.
    ZEB_INTERNAL_ERROR("Family unsupported by ZEB_FACTORY", ZEB_FACTORY_SOURCE);
}

// Builds a process model from an existing one. With nothrow a failed allocation gives null, which
// is passed on, so the caller must test for it.
ZEB_PROCESS_MODEL* ZEB_FACTORY::allocate_process_model(const ZEB_PROCESS_MODEL* model)
{
    if (classes_of_family("allocate_process_model") == KORVEL) return new (std::nothrow) ZEB_KORVEL_PROCESS_MODEL(model);
    return new (std::nothrow) ZEB_MIRADONTE_PROCESS_MODEL(model);
}

ZEB_PROCESS_MODEL* ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_ENUM process, ZEB_VOLTAGE_ENUM voltage,
                                                       ZEB_TEMPERATURE_ENUM temperature, ZEB_CORNER_ENUM corner)
{
    if (classes_of_family("allocate_process_model") == KORVEL)
        return new (std::nothrow) ZEB_KORVEL_PROCESS_MODEL(process, voltage, temperature, corner);
    return new (std::nothrow) ZEB_MIRADONTE_PROCESS_MODEL(process, voltage, temperature, corner);
}

// Unlike in the two overloads above, a failed allocation throws std::bad_alloc here and does not
// give null. The speed matters only to the KORVEL model; the MIRADONTE one is built without it.
ZEB_PROCESS_MODEL* ZEB_FACTORY::allocate_process_model(dat_timing_models timing_model,
                                                       DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed)
{
    if (classes_of_family("allocate_process_model") == KORVEL)
        return new ZEB_KORVEL_PROCESS_MODEL(timing_model, timing_corner, speed);
    return new ZEB_MIRADONTE_PROCESS_MODEL(timing_model, timing_corner);
}

// The destroy overloads delete through the type they are given, so a base with derived classes
// needs a virtual destructor. Null is accepted and does nothing.
void ZEB_FACTORY::destroy(const ZEB_PROCESS_MODEL* model) { delete model; }
void ZEB_FACTORY::destroy(const ZEB_MANAGER_BODY* body) { delete body; }
void ZEB_FACTORY::destroy(const ZEB_SIMULATION_CACHE* cache) { delete cache; }
void ZEB_FACTORY::destroy(const ZEB_SIMULATION_RESULTS* results) { delete results; }

ZEB_SIMULATION_RESULTS* ZEB_FACTORY::allocate_simulation_results(bool waveform)
{
    ZEB_SIMULATION_RESULTS* retval = nullptr;
    if (waveform)
        retval = new (std::nothrow) ZEB_SIMULATION_RESULTS_WAVEFORM();
    else
        retval = new (std::nothrow) ZEB_SIMULATION_RESULTS_BODY();
    // Nothrow turns a failed allocation into null and this test turns that into an internal error,
    // so callers need no test of their own.
    if (retval == nullptr) ZEB_INTERNAL_ERROR("retval != NULL", ZEB_FACTORY_SOURCE);
    return retval;
}

// Picks one of four caches by two questions: whether family 45 comes with a device that has trait
// 34, and whether the body is in the IBIS flow (a null body is not). It does not go through
// classes_of_family, so every other valid family shares the two general caches.
ZEB_SIMULATION_CACHE* ZEB_FACTORY::allocate_simulation_cache(ZEB_MANAGER_BODY* body, DEV_DEVICE_ENUM device)
{
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_FACTORY_SOURCE);
    const bool ibis = body != nullptr && body->is_ibis_flow();
    ZEB_SIMULATION_CACHE* cache = nullptr;
    // The family is tested first, so the trait is looked up, and the current device fetched if
    // needed, for family 45 only. The fallback serves the trait test alone; the cache receives the
    // device as passed, even DEV_DEVICE_INVALID.
    if (static_cast<int>(family) == 45 &&
        DEV_PART_MANAGER().test_device_trait_of(device != DEV_DEVICE_INVALID ? device : get_device(),
                                                static_cast<DEV_DEVICE_TRAIT_ENUM>(34))) {
        if (ibis)
            cache = new ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE(body, device);
        else
            cache = new ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE(body, device);
    } else if (ibis) {
        cache = new ZEB_WAVSIM_IBIS_SIMULATION_CACHE(body, device);
    } else {
        cache = new ZEB_WAVSIM_SIMULATION_CACHE(body, device);
    }
    if (cache == nullptr) ZEB_INTERNAL_ERROR("cache != NULL", ZEB_FACTORY_SOURCE);
    return cache;
}

namespace {
// Holds the replaceable maker, which tests false until one is set. A local static is built on
// first use, so a maker can be set even during static initialisation. No lock guards later
// changes, so set it before threads start allocating interfaces.
ZEB_FACTORY::SIMULATION_INTERFACE_MAKER& interface_maker()
{
    static ZEB_FACTORY::SIMULATION_INTERFACE_MAKER maker;
    return maker;
}
} // namespace

// Passing an empty maker brings back the built-in choice.
void ZEB_FACTORY::set_simulation_interface_maker(SIMULATION_INTERFACE_MAKER maker)
{
    interface_maker() = std::move(maker);
}

ZEB_SIMULATION_INTERFACE* ZEB_FACTORY::allocate_simulation_interface(ZEB_SIMULATION_CACHE* cache,
                                                                    DEV_DEVICE_ENUM device)
{
    // A maker takes over completely: neither the family check nor the null test below applies to
    // what it returns.
    if (interface_maker()) return interface_maker()(cache, device);
    ZEB_SIMULATION_INTERFACE* retval = nullptr;
    // Families 15 and 47 end here; 45 goes on to the trait test, and 25 falls through to the last
    // branch, as does 45 without the trait.
    if (classes_of_family("allocate_simulation_interface") == MIRADONTE) {
        retval = new (std::nothrow) ZEB_MIRADONTE_SIMULATION_INTERFACE(cache);
    } else if (static_cast<int>(ZEB_VALUE_UTILS::get_family()) == 45 &&
               DEV_PART_MANAGER().test_device_trait_of(device != DEV_DEVICE_INVALID ? device : get_device(),
                                                       static_cast<DEV_DEVICE_TRAIT_ENUM>(34))) {
        retval = new (std::nothrow) ZEB_KORVEL_REVA_SIMULATION_INTERFACE(cache);
    } else {
        retval = new (std::nothrow) ZEB_KORVEL_SIMULATION_INTERFACE(cache);
    }
    if (retval == nullptr) ZEB_INTERNAL_ERROR("retval != NULL", ZEB_FACTORY_SOURCE);
    return retval;
}

ZEB_MANAGER_BODY* ZEB_FACTORY::allocate_manager_body(const ZEB_PROCESS_MODEL* model, bool ibis_flow,
                                                     DEV_DEVICE_ENUM device)
{
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_FACTORY_SOURCE);
    // Only family 45 uses the device argument. The MIRADONTE classes and family 25 get
    // DEV_DEVICE_INVALID whatever was passed.
    if (classes_of_family("allocate_manager_body") == MIRADONTE)
        return new ZEB_MIRADONTE_MANAGER_BODY(model, ibis_flow, DEV_DEVICE_INVALID);
    if (static_cast<int>(family) == 25) return new ZEB_KORVEL_MANAGER_BODY(model, ibis_flow, DEV_DEVICE_INVALID);
    const DEV_DEVICE_ENUM resolved = device != DEV_DEVICE_INVALID ? device : get_device();
    if (DEV_PART_MANAGER().test_device_trait_of(resolved, static_cast<DEV_DEVICE_TRAIT_ENUM>(34)))
        return new ZEB_KORVEL_REVA_MANAGER_BODY(model, ibis_flow, resolved);
    return new ZEB_KORVEL_MANAGER_BODY(model, ibis_flow, resolved);
}

// Makes the same choice as allocate_manager_body, but the device serves only the trait test of
// family 45 and is not passed to the builder.
ZEB_BUFFER_NETLIST_BUILDER* ZEB_FACTORY::allocate_buffer_netlist_builder_interface(const ZEB_PROCESS_MODEL* model,
                                                                                  DEV_DEVICE_ENUM device)
{
    if (classes_of_family("allocate_buffer_netlist_builder_interface") == MIRADONTE)
        return new ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER(model);
    if (static_cast<int>(ZEB_VALUE_UTILS::get_family()) == 45) {
        const DEV_DEVICE_ENUM resolved = device != DEV_DEVICE_INVALID ? device : get_device();
        if (DEV_PART_MANAGER().test_device_trait_of(resolved, static_cast<DEV_DEVICE_TRAIT_ENUM>(34)))
            return new ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER(model);
    }
    return new ZEB_KORVEL_BUFFER_NETLIST_BUILDER(model);
}

void ZEB_FACTORY::destroy(const ZEB_BUFFER_NETLIST_BUILDER* builder) { delete builder; }

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_aiot_setup(bool use_default_board)
{
    return with_board(ZEB_SIMULATION_TYPE_AIOT, use_default_board);
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_aiop_setup(bool use_default_board)
{
    return with_board(ZEB_SIMULATION_TYPE_AIOP, use_default_board);
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_output_enable_setup(bool use_default_board)
{
    return with_board(ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, use_default_board);
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_output_disable_setup(bool use_default_board)
{
    // Disabling has no simulation type of its own here: it is the output-enable type with the
    // enable flag cleared.
    ZEB_SIMULATION_SETUP setup = with_board(ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, use_default_board);
    setup.is_enable(false);
    return setup;
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_eye_diagram_setup(double period)
{
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_EYE_DIAGRAM);
    setup.set_eye_diagram_period(period);
    // The user type lets allocate_board_model take the pin's own board description when it has
    // one.
    setup.set_board_type(ZEB_BOARD_MODEL_TYPE_USER);
    setup.save_waveforms(true);
    return setup;
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_output_ibis_setup() { return ibis_setup(ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP); }

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_input_ibis_setup()
{
    return ibis_setup(ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP);
}

ZEB_SIMULATION_SETUP ZEB_FACTORY::get_parallel_oct_setup() { return ibis_setup(ZEB_SIMULATION_TYPE_PARALLEL_OCT); }

// Goes from the current device to its part and from the part to the device enumeration. Each
// missing step is an internal error, so callers can use the result as a fallback without testing
// it. A generic part skips the lookup and gets a fixed device.
DEV_DEVICE_ENUM ZEB_FACTORY::get_device()
{
    const DEV_BASIC_INFO* basic_info = current_device()->get_basic_info();
    if (basic_info == nullptr) ZEB_INTERNAL_ERROR("basic_info != nullptr", ZEB_FACTORY_SOURCE);
    const DEV_PART_ENUM part = basic_info->get_part_enum();
    if (part == DEV_PART_INVALID) ZEB_INTERNAL_ERROR("part_enum != DEV_PART_INVALID", ZEB_FACTORY_SOURCE);
    if (part == DEV_PART_GENERIC) return static_cast<DEV_DEVICE_ENUM>(852);
    const DEV_DEVICE_ENUM device = DEV_PART_MANAGER().get_device_of(part);
    if (device == DEV_DEVICE_INVALID) ZEB_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", ZEB_FACTORY_SOURCE);
    return device;
}

DEV_FAMILY_ENUM ZEB_FACTORY::get_effective_family()
{
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_FACTORY_SOURCE);
    return family;
}

ZEB_PITCH_ENUM ZEB_FACTORY::get_pitch()
{
    const DEV_PAD_INFO* pad_info = current_device()->get_pad_info();
    if (pad_info == nullptr) ZEB_INTERNAL_ERROR("pad_info != nullptr", ZEB_FACTORY_SOURCE);
    // Missing pitch data is not an error but gives ZEB_PITCH_INVALID. A value that is present must
    // be one of the three below: 45 gives ZEB_PITCH_45UM, while 50 ends in the error with the
    // number in its text.
    if (!pad_info->is_valid_int_enum(DEV_PAD_INFO_INT_IO_PITCH)) return ZEB_PITCH_INVALID;
    const int micrometres = pad_info->get_int_data(DEV_PAD_INFO_INT_IO_PITCH);
    switch (micrometres) {
    case 31: return ZEB_PITCH_31UM;
    case 45: return ZEB_PITCH_45UM;
    case 99: return ZEB_PITCH_99UM;
    default: ZEB_INTERNAL_ERROR("Unknown I/O pitch: " + std::to_string(micrometres), ZEB_FACTORY_SOURCE);
    }
}

ZEB_PROCESS_MODEL* zeb_allocate_process_model(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                                              DEV_SPEED_ENUM speed)
{
    return ZEB_FACTORY::allocate_process_model(timing_model, timing_corner, speed);
}

void ZEB_FACTORY::destroy(const ZEB_BOARD_MODEL* board) { delete board; }
void ZEB_FACTORY::destroy(const ZEB_PACKAGE_MODEL* package) { delete package; }

// The pin is required, but the set-up may be null and then counts as the user board type. A board
// description is looked at before the kind of pin: a differential pin with one gets the flexible
// model, unless the set-up asks for the default board or none, when it gets the differential
// model.
ZEB_BOARD_MODEL* ZEB_FACTORY::allocate_board_model(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_FACTORY_SOURCE);
    const auto ebd_signal = static_cast<WOB_VARIABLE_TYPE_ENUM>(1746);
    // A set-up that asks for the default board (the second try of a pin
    // whose own board did not simulate) or for none (a calibration's
    // reference) gets that, board description or not.
    const ZEB_BOARD_MODEL_TYPE_ENUM type = setup != nullptr ? setup->get_board_type() : ZEB_BOARD_MODEL_TYPE_USER;
    const bool own_board = type != ZEB_BOARD_MODEL_TYPE_DEFAULT && type != ZEB_BOARD_MODEL_TYPE_NONE;
    if (own_board && !pin->get_board_model_parameter(ebd_signal, false).empty())
        return new ZEB_FLEXIBLE_BOARD_MODEL(pin, setup);
    if (pin->is_differential()) return new ZEB_DIFFERENTIAL_BOARD_MODEL(pin, setup);
    return new ZEB_SINGLE_ENDED_BOARD_MODEL(pin, setup);
}

ZEB_PACKAGE_MODEL* ZEB_FACTORY::allocate_package_model(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_FACTORY_SOURCE);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_FACTORY_SOURCE);
    // Function statics, so each switch object is made once; its state is still asked for on every
    // call.
    static const CFG_INI_BOOL ignore_switch("zeb_ignore_package_model", false);
    static const CFG_INI_BOOL lumped_switch("zeb_use_lumped_package_model", false);
    const bool ignore = ignore_switch.is_on();
    const bool lumped = lumped_switch.is_on();
    const DEV_FAMILY_ENUM family = ZEB_VALUE_UTILS::get_family();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_FACTORY_SOURCE);
    // The order settles conflicts: ignoring the package wins over the lumped switch, and both come
    // before the family list, so they also work for a valid family that the list would reject.
    if (ignore || setup->get_package_type() == ZEB_PACKAGE_MODEL_TYPE_NONE) return new ZEB_RLC_PACKAGE_MODEL(pin, 0);
    if (lumped) return new ZEB_RLC_PACKAGE_MODEL(pin, 1);
    switch (static_cast<int>(family)) {
    case 15:
    case 25:
    case 45:
    case 47: return new ZEB_RLC_PACKAGE_MODEL(pin, 5);
    default: break;
    }
    const char* name = kolv_get_debug_string(family);
    ZEB_INTERNAL_ERROR(std::string("ZEB_FACTORY::allocate_package_model unsupported for '") + (name ? name : "") + "'",
                       ZEB_FACTORY_SOURCE);
}
