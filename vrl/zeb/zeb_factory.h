#pragma once
// The one place that knows which class serves which device family: families
// 25 and 45 take the Korvel classes, 15 and 47 the Miradonte ones. Makes
// process models (freed with destroy), hands out the standard simulation
// set-ups, and answers the current device's code, family and I/O pitch.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_roz/roz_timing_model.h"

#include <functional>

class PAK_PIN;
class ZEB_BOARD_MODEL;
class ZEB_BUFFER_NETLIST_BUILDER;
class ZEB_PACKAGE_MODEL;
class ZEB_PROCESS_MODEL;
class ZEB_MANAGER_BODY;
class ZEB_SIMULATION_CACHE;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_INTERFACE;

class ZEB_EXPORT ZEB_FACTORY {
public:
    ZEB_FACTORY() = delete;

    // A copy of MODEL in the current family's class.
    static ZEB_PROCESS_MODEL* allocate_process_model(const ZEB_PROCESS_MODEL* model);
    static ZEB_PROCESS_MODEL* allocate_process_model(ZEB_PROCESS_ENUM process, ZEB_VOLTAGE_ENUM voltage,
                                                     ZEB_TEMPERATURE_ENUM temperature, ZEB_CORNER_ENUM corner);
    // Translated from the timing library's corner (the Miradonte model does
    // not take the speed grade).
    static ZEB_PROCESS_MODEL* allocate_process_model(dat_timing_models timing_model,
                                                     DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed);
    // Nothing for null.
    static void destroy(const ZEB_PROCESS_MODEL* model);
    static void destroy(const ZEB_MANAGER_BODY* body);
    static void destroy(const ZEB_SIMULATION_CACHE* cache);
    static void destroy(const ZEB_SIMULATION_RESULTS* results);
    // Empty results: the waveform kind when WAVEFORM (the IBIS flow), else
    // the measured-values kind. Freed with destroy.
    static ZEB_SIMULATION_RESULTS* allocate_simulation_results(bool waveform);
    static void destroy(const ZEB_BOARD_MODEL* board);
    static void destroy(const ZEB_PACKAGE_MODEL* package);
    // The board of PIN: the flexible kind when the pin names a signal of a
    // board-description file (assignment 1746), else the differential or
    // the single-ended kind.
    static ZEB_BOARD_MODEL* allocate_board_model(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);
    // The package of PIN: no sections with the switch
    // zeb_ignore_package_model or a set-up without package, one with
    // zeb_use_lumped_package_model, else five for the families 15, 25, 45
    // and 47.
    static ZEB_PACKAGE_MODEL* allocate_package_model(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup);
    // The result cache of BODY: the revision-A kind for family 45 on a
    // device with trait 34, else the common kind; the IBIS kind when BODY
    // runs the IBIS flow. DEVICE is passed on.
    static ZEB_SIMULATION_CACHE* allocate_simulation_cache(ZEB_MANAGER_BODY* body, DEV_DEVICE_ENUM device);
    // The simulation interface that CACHE owns, of the current family (unless
    // a maker is set): the revision-A one for family 45 on a device with
    // trait 34, the Korvel one for families 25 and 45, the Miradonte one for
    // 15 and 47; another family is an internal error.
    static ZEB_SIMULATION_INTERFACE* allocate_simulation_interface(ZEB_SIMULATION_CACHE* cache,
                                                                   DEV_DEVICE_ENUM device);
    using SIMULATION_INTERFACE_MAKER =
        std::function<ZEB_SIMULATION_INTERFACE*(ZEB_SIMULATION_CACHE* cache, DEV_DEVICE_ENUM device)>;
    // Makes the interfaces in place of the family's (tests and benchmarks);
    // an empty maker restores the family's.
    static void set_simulation_interface_maker(SIMULATION_INTERFACE_MAKER maker);
    // The current family's manager body for a copy of MODEL. Family 45 takes
    // the revision-A body on a device with trait 34 and passes the device on
    // (0: the current one); family 25 always passes 0.
    static ZEB_MANAGER_BODY* allocate_manager_body(const ZEB_PROCESS_MODEL* model, bool ibis_flow,
                                                   DEV_DEVICE_ENUM device);

    // The current family's buffer netlist builder for a copy of MODEL: the
    // Korvel one for family 25, and for family 45 unless DEVICE (0: the
    // current one) has trait 34, which takes the revision-A one; the
    // Miradonte one for families 15 and 47. Freed with destroy.
    static ZEB_BUFFER_NETLIST_BUILDER* allocate_buffer_netlist_builder_interface(const ZEB_PROCESS_MODEL* model,
                                                                                DEV_DEVICE_ENUM device);
    static void destroy(const ZEB_BUFFER_NETLIST_BUILDER* builder);

    static ZEB_SIMULATION_SETUP get_aiot_setup(bool use_default_board);
    static ZEB_SIMULATION_SETUP get_aiop_setup(bool use_default_board);
    static ZEB_SIMULATION_SETUP get_output_enable_setup(bool use_default_board);
    static ZEB_SIMULATION_SETUP get_output_disable_setup(bool use_default_board);
    static ZEB_SIMULATION_SETUP get_eye_diagram_setup(double period);
    static ZEB_SIMULATION_SETUP get_output_ibis_setup();
    static ZEB_SIMULATION_SETUP get_input_ibis_setup();
    static ZEB_SIMULATION_SETUP get_parallel_oct_setup();

    // The current device's code; the generic part gives 852.
    static DEV_DEVICE_ENUM get_device();
    static DEV_FAMILY_ENUM get_effective_family();
    // The current device's pad pitch; -1 when the device gives none.
    static ZEB_PITCH_ENUM get_pitch();

private:
    enum FAMILY_CLASSES { KORVEL, MIRADONTE };
    // The classes of the current family; an unsupported family writes the
    // debug line naming OPERATION and is an internal error.
    static FAMILY_CLASSES classes_of_family(const char* operation);
};

// The exported entry of the timing library: a process model for a timing
// model, timing corner and speed grade.
ZEB_EXPORT ZEB_PROCESS_MODEL* zeb_allocate_process_model(dat_timing_models timing_model,
                                                         DEV_TIMING_MODEL_ENUM timing_corner, DEV_SPEED_ENUM speed);
