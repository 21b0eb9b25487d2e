#pragma once
// Crossings between the core fabric and the periphery on the MIRADONTE dies
// (clock columns, processor and I/O interfaces, dual-region rows): which
// block timing netlist holds a crossing's delay, and the names of its two
// ends inside that netlist.
//
// The netlist type of a crossing is DAX_MZ_GENERIC_ATOM_TRANSLATOR::
// get_fcd_crf_netlist_type (dax_mz_generic_atom_translator.h), built here.
// Both read constant tables and the device databases only, so worker
// threads call them at once.
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <string>

class WAPL_CHIP;
struct DAX_BLOCK_TYPE;

// The clock netlist type of a die: "core_clock_mz1" to "core_clock_mz4" for
// the dies mz1 to mz4, "core_clock" for mz5 and every other device.
DAX_EXPORT std::string dax_mz_core_clock_netlist_type(int device_code);

// What the port naming reads of the device for the two ends of a crossing.
// The device-backed form reads the current device; tests answer from
// tables.
class DAX_EXPORT DAX_MZ_CROSSING_DEVICE {
public:
    virtual ~DAX_MZ_CROSSING_DEVICE() = default;
    // The routing element kind of a gid (0 for none).
    virtual int get_element(std::uint32_t gid) const = 0;
    // The die's timing name of a gid; false when it has none.
    virtual bool get_timing_name(std::uint32_t gid, std::string& name) const = 0;
    // The routing graph's tile-local name of a gid's element (kind and
    // index); false when it has none.
    virtual bool get_route_name(std::uint32_t gid, std::string& name) const = 0;
    // The type name of the configuration instance at the gid's location
    // (its x, y and sub-location); "" when there is none.
    virtual std::string get_instance_type_name(std::uint32_t gid) const = 0;
    // x, y, z and index of a gid, for debug lines.
    virtual void get_location(std::uint32_t gid, int& x, int& y, int& z, int& index) const = 0;
};

// The port names of a crossing inside its block netlist, each as
// "<netlist type>/<name>" with every "/" of the name turned into "_".
// False when no distinct pair was named (the names are then left as found,
// without prefix). `skip` drops crossings from the I/O clock outputs
// (element kinds 1541-1543) that have no names. The current device must
// exist ("device != NULL", "device_basic_info != NULL").
DAX_EXPORT bool dax_mz_get_crossing_port_names(const DAX_BLOCK_TYPE& block, const WAPL_CHIP& chip,
                                               std::uint32_t source_gid, std::uint32_t destination_gid,
                                               std::string& source_name, std::string& destination_name, bool skip);
// The same over a given device view and device code.
DAX_EXPORT bool dax_mz_get_crossing_port_names(const DAX_MZ_CROSSING_DEVICE& device, int device_code,
                                               const std::string& block_netlist_type, std::uint32_t source_gid,
                                               std::uint32_t destination_gid, std::string& source_name,
                                               std::string& destination_name, bool skip);

// Re-reads "enable_core_clock_mz4" and "b2t_dump_c2p_info_for_gou" (tests).
DAX_EXPORT void dax_mz_crossing_reload_switches_for_test();
