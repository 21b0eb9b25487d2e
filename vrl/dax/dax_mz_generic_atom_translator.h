#pragma once
// Naming glue between the configuration-bit model and the delay-calculation
// netlists of the MIRADONTE family: the clock-column block types, the die
// of the current device, the clock-column netlist type of a block, the
// block-to-column instance names of the generic clock tiles and the
// translator from a block instance's type to its netlist type.
#include "vrl/dax/dax_export.h"

#include "h/vek_hash_lite.h"
#include "kfm_blix/blix.h"

#include <cstdint>
#include <string>

class KRB_ATOM_NODE;
class MOLP_ROUTE_INFO;
class WAPL_CHIP;
class WAPL_INSTANCE;

enum DAX_MZ_CC_DCM_ENUM : int {
    DAX_MZ_CC_DCM_H = 0,
    DAX_MZ_CC_DCM_IO = 5,
    DAX_MZ_CC_DCM_IO_V0_MZ4 = 13,
    DAX_MZ_CC_DCM_H_B_0 = 14,
    DAX_MZ_CC_DCM_H_B_HIP_1 = 17,
    DAX_MZ_CC_DCM_IO_FILLER_1LAB = 37,
    DAX_MZ_CC_DCM_INVALID = 55,
};

// The value of a clock-column block type name; DAX_MZ_CC_DCM_INVALID for a
// name that is none.
DAX_EXPORT DAX_MZ_CC_DCM_ENUM dax_mz_cc_dcm_type_of(const std::string& name);
// The name of a value; "INVALID" for DAX_MZ_CC_DCM_INVALID or a value out of
// range.
DAX_EXPORT const char* dax_mz_cc_dcm_name(int value);

// The die of a device code (the base device's code where the device has
// one): "mz1" to "mz5", or "" for a device of no MIRADONTE die.
DAX_EXPORT const char* dax_mz_die_of(int device_code);
// "_mz1" to "_mz4"; any other device is the internal error "Unhandled device".
DAX_EXPORT const char* dax_mz_die_suffix(int device_code);
// The column netlist type that holds a clock-column block of the given type
// on the device's die; the instance's first name component decides for a
// few fillers. An invalid device or type, or a type without a column
// netlist on that die, is an internal error.
DAX_EXPORT std::string dax_mz_get_cc_dcm_netlist_type(int device_code, int cc_dcm_type,
                                                      const std::string& instance_name);

// The column-level instance path of a block-level name on a die ("mz1" ..
// "mz5"); false when the die's column has no row for the name.
DAX_EXPORT bool dax_mz_translate_generic_name_on_die(const std::string& die, const std::string& block_name,
                                                      std::string& column_name);
// The number of rows of the block-to-column table of a die, or of every die
// for "".
DAX_EXPORT int dax_mz_generic_name_row_count(const std::string& die);

// The netlist type of a block instance of the configuration-bit model, for
// one family and device. Read-only after construction.
class DAX_EXPORT DAX_MZ_GENERIC_ATOM_TRANSLATOR {
public:
    DAX_MZ_GENERIC_ATOM_TRANSLATOR(int family, int device_code);

    // The delay-calculation netlist type of the instance; empty when it has
    // none. An atom of type code 822 selects the test models.
    std::string get_netlist_type(const WAPL_INSTANCE& instance, const KRB_ATOM_NODE* atom) const;
    // The block netlist type that times a crossing between two routing
    // elements of the given kinds; empty when no block netlist describes it
    // (dax_core_periph_crossing.cpp). Families other than the MIRADONTE ones
    // are an internal error.
    std::string get_fcd_crf_netlist_type(int source_element, int destination_element, std::uint32_t source_gid,
                                         std::uint32_t destination_gid) const;

    int get_family() const { return m_family; }
    int get_device_code() const { return m_device_code; }

private:
    VEK_HASH_LITE<BLIX::VALUE, std::string> m_production;
    VEK_HASH_LITE<BLIX::VALUE, std::string> m_test;
    int m_family;
    int m_device_code;
};

// The name the current device's routing graph gives the routing element of a
// global id (a port bit such as "LAB_LINE[3]"); "" when it has none.
DAX_EXPORT std::string dax_get_route_element_name(std::uint32_t gid);
DAX_EXPORT std::string dax_get_route_element_name(const MOLP_ROUTE_INFO* route_info, std::uint32_t gid);
// The bit-model port symbol of a routing element's port name ("LAB_LINE[3]"
// is "lab_line_3"); null when the bit model has no such symbol.
DAX_EXPORT BLIX dax_mz_icd_port_symbol(const std::string& port_name);
// The chip's route-programming bit of the named port in a block instance;
// false when the instance has no setting for it. A name without a bit-model
// symbol is the internal error "No ICD port name mapping found for <gid>".
DAX_EXPORT bool dax_mz_get_port_rpi_bit(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid,
                                        const std::string& port_name);
// The chip's route-programming bit of a routing element in its block
// instance; false, without looking its name up, when the routing graph
// (the current device's, or the one given) gives the element no setting of
// its own.
DAX_EXPORT bool dax_mz_get_re_rpi_setting(const WAPL_CHIP& chip, const WAPL_INSTANCE& instance, std::uint32_t gid);
DAX_EXPORT bool dax_mz_get_re_rpi_setting(const MOLP_ROUTE_INFO* route_info, const WAPL_CHIP& chip,
                                          const WAPL_INSTANCE& instance, std::uint32_t gid);
