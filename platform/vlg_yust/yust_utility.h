#pragma once
// The current device of the process and its loaded timing models. A device
// becomes current by part (create_device), by family (its typical part) or
// from a description file; the previous one is destroyed then, so pointers
// into it must not be kept across a change. Timing models are asked for by
// the timing library's model kind: 0 slow, 1 fast, 2 fastest slow, 3
// typical.
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <string>

class BIQ_NODE;

class YUST_UTILITY {
public:
    // Null while no device is current.
    static DEV_DEVICE* get_current_device();

    // Makes the part's device current; the device stays when the part is
    // already current. False (message posted) for an unknown part or a
    // malformed description; the current device is then unchanged.
    static bool create_device(DEV_PART_ENUM part);
    // The family's typical part (families.json).
    static bool create_typical_device(DEV_FAMILY_ENUM family);
    // Registers the description file with the part catalog and makes its
    // device current.
    static bool create_device_from_file(const std::string& path);
    // Installs a device built elsewhere; null leaves no device current.
    static void set_current_device(std::unique_ptr<DEV_DEVICE> device);

    // The timing corner loaded for a model kind; DEV_TIMING_MODEL_INVALID
    // without a device or for a kind the part has no corner for.
    static DEV_TIMING_MODEL_ENUM get_loaded_timing_model_enum(int model_kind);
    // Loads a corner for a model kind; false (nothing changes) when the
    // part does not offer the corner.
    static bool set_loaded_timing_model_enum(int model_kind, DEV_TIMING_MODEL_ENUM corner);
    // The speed grade whose timing is loaded for a model kind.
    static DEV_SPEED_ENUM get_speed_enum_for_model(int model_kind);
    static DEV_GRADE_REVISION_ENUM get_grade_revision_enum_for_model(int model_kind);
    // Loads the timing of another corner and speed grade for a model kind;
    // false (nothing changes) when the part has no timing for them.
    static bool load_timing_info_for_model(int model_kind, DEV_TIMING_MODEL_ENUM corner, DEV_SPEED_ENUM speed);

    // The root of the device timing model of the current part for a model
    // kind, corner and speed grade; null without a device or model.
    // The same for the loaded corner and speed grade of a model kind; the
    // part's own speed grade is the model of speed grade 0.
    static const BIQ_NODE* retrieve_biq_root_node_for_loaded_model(int model_kind);
    // That of the slow model (kind 0), or with `fast` of the fast one (1).
    static const BIQ_NODE* retrieve_biq_root_node(bool fast);
    static const BIQ_NODE* retrieve_biq_root_node_for_model(int model_kind, DEV_TIMING_MODEL_ENUM corner,
                                                            DEV_SPEED_ENUM speed);

    // A number that changes whenever another device object becomes current
    // (never repeats within the process): a cache of pointers into the
    // current device is still good while this number has not moved, even
    // where a new device lands at a freed one's address.
    static unsigned long long get_device_generation();

    // No device current, nothing loaded. For tests only.
    static void reset_for_test();
};
