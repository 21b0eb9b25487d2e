#pragma once
// The die information of a device: the bridge from global ids to the place
// and routing graph of the die. The graph itself belongs to the device-graph
// library (MOLP_DIE_INFO), which sits above this one; it provides the die
// information by installing a factory with dev_set_die_info_factory when it
// is loaded. DEV_DEVICE::get_die_info makes one per device on first use and
// answers null while no factory is installed.
//
// Data sets ("data parts") of the die are loaded on request; the numbers are
// the device-graph library's (1 the global-id database, 2 routing, 4
// placement, ...), as are the meanings of the integer queries.
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_location.h"

#include <memory>
#include <string>

// The die's placement data set.
const int DEV_DIE_DATA_PLACE = 4;

class DEV_DEVICE;
class DEV_ELEMENT_DESC;
class MOLP_DIE_INFO;

class DEV_DIE_INFO {
public:
    virtual ~DEV_DIE_INFO();

    // Loads a data set; path empty means the device's own data. True when
    // the set is loaded afterwards.
    virtual bool load_data(int data_part, const std::string& path) = 0;
    virtual void unload_data(int data_part) = 0;
    virtual bool is_data_loaded(int data_part) const = 0;

    // The device-graph view of the die.
    virtual MOLP_DIE_INFO* get_molp_die_info() const = 0;

    // The element description of the block or routing element with that
    // global id; null for an id the die does not know.
    virtual const DEV_ELEMENT_DESC* get_element_desc(unsigned int gid) const = 0;
    // Fills X, Y and the third coordinate of a global id; false (location
    // cleared) for an id the die does not know.
    virtual bool get_location(unsigned int gid, DEV_LOCATION& location) const = 0;
    // The global id of the element of that kind at a location;
    // DEV_ILLEGAL_GLOBAL_ID when there is none.
    virtual unsigned int get_global_id(const DEV_LOCATION& location, DEV_ELEMENT_ENUM element) const = 0;
    // Elements of one kind are numbered 0 .. count-1.
    virtual int get_number_of_elements(DEV_ELEMENT_ENUM element) const = 0;
    virtual unsigned int get_global_id(DEV_ELEMENT_ENUM element, int index) const = 0;
    // Text and integer facts of a global id; false when the id has none.
    virtual bool get_string_data(unsigned int gid, DEV_DIE_INFO_STRING_DATA_ENUM item, std::string* value) const = 0;
    virtual bool get_int_data(unsigned int gid, int query, int* value) const = 0;
};

// Makes the die information of a device; may return null for a device whose
// die it does not know.
using DEV_DIE_INFO_FACTORY = std::unique_ptr<DEV_DIE_INFO> (*)(const DEV_DEVICE& device);

// Installs the factory (null removes it); returns the one it replaces.
// Devices that already made their die information keep it.
DEV_DIE_INFO_FACTORY dev_set_die_info_factory(DEV_DIE_INFO_FACTORY factory);
DEV_DIE_INFO_FACTORY dev_get_die_info_factory();
