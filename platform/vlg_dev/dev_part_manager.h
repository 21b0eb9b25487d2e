#pragma once
// The parts the tool knows: a catalog of the part descriptions in the
// description folder (every "<PART>.json" there), plus the descriptions
// registered from other files or from memory. The catalog is read on first
// use; a malformed description is reported (file and line) and left out,
// the others stay usable. A DEV_PART_MANAGER is a cheap handle: every
// instance answers from the same process-wide catalog, from any thread.
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_part_record.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <vector>

class DEV_PART_MANAGER {
public:
    // Facts of a part or device; a part or device the catalog does not know
    // gets the invalid value, 0 or false.
    DEV_DEVICE_ENUM get_device_of(DEV_PART_ENUM part) const;
    DEV_FAMILY_ENUM get_family_of(DEV_PART_ENUM part) const;
    DEV_SPEED_ENUM get_speed_of(DEV_PART_ENUM part) const;
    // The speed grade the part is sold as. The flag is kept for callers
    // that pass it; the descriptions give one grade, so it changes nothing.
    DEV_SPEED_ENUM get_marketing_speed_of(DEV_PART_ENUM part, bool numeric_grade) const;
    DEV_TEMPERATURE_ENUM get_temperature_grade_of(DEV_PART_ENUM part) const;
    DEV_GRADE_REVISION_ENUM get_grade_revision_of(DEV_PART_ENUM part) const;
    int get_pin_count_of(DEV_PART_ENUM part) const;
    // The device whose timing data the device shares; DEV_DEVICE_INVALID
    // when it is its own base.
    DEV_DEVICE_ENUM get_base_device_of(DEV_DEVICE_ENUM device) const;
    bool test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait) const;
    bool test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait) const;

    // Lookups. Names are compared exactly.
    const DEV_PART_RECORD* get_part_record(DEV_PART_ENUM part) const;
    DEV_PART_ENUM find_part(const std::string& name) const;
    DEV_DEVICE_ENUM find_device(const std::string& name) const;
    // Null when unknown.
    const char* get_part_name(DEV_PART_ENUM part) const;
    const char* get_device_name(DEV_DEVICE_ENUM device) const;
    // The first part (by name) on the device; empty when none is.
    std::string find_part_of_device(DEV_DEVICE_ENUM device) const;
    // Every known part, ordered by name; of one family.
    std::vector<DEV_PART_ENUM> get_parts() const;
    std::vector<DEV_PART_ENUM> get_parts_of_family(DEV_FAMILY_ENUM family) const;
    // "KVS10, MDS20": the known part names, for messages.
    std::string get_part_names_text() const;

    // Adds a description read from any file, or held in memory (the
    // generator's output). Returns the part, or DEV_PART_INVALID after
    // posting why not. Registering the same source again returns its part.
    DEV_PART_ENUM register_part_file(const std::string& path) const;
    DEV_PART_ENUM register_description(const nlohmann::json& document, const std::string& source) const;

    // Reads the part's whole description into a new device; null (message
    // posted) when it cannot.
    std::unique_ptr<DEV_DEVICE> load_device(DEV_PART_ENUM part) const;

    // The description folder: the source folder's platform/data/devices
    // unless set. Setting it forgets the catalog and the family table.
    static std::string get_description_dir();
    static void set_description_dir(const std::string& dir);
    // Forgets the catalog (and the family table); the next query reads the
    // folder again. For tests only.
    static void reset_for_test();
};
