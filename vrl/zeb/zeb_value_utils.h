#pragma once
// Static utilities of the I/O simulation library: the compiler facade hook
// and the facts of the compile and the current device the simulation needs,
// and the text form of simulation values.
#include "vlg_dev/dev_enums.h"
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_value.h"

#include <string>

class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;

class ZEB_EXPORT ZEB_VALUE_UTILS {
public:
    // The timing library's facade; null until set.
    static void set_facade(CMP_FACADE* facade);
    static CMP_FACADE* get_facade();
    // Through the compilation's database entries; a null facade is an
    // internal error.
    static KRB_ATOM_NETLIST* get_atom_netlist(const CMP_FACADE* facade);
    static KRB_CHIP_DB_ENTRY* get_chip_entry(const CMP_FACADE* facade);
    // The compile's chip entry values; internal errors without a facade.
    static int get_max_junction_temperature();
    static int get_min_junction_temperature();
    static int get_nominal_core_voltage();

    // The current device's family and speed grade; internal errors when
    // there is no device or the value is invalid.
    static DEV_FAMILY_ENUM get_family();
    static DEV_SPEED_ENUM get_speed();
    // The package part of the current part's name ("F39" of "KVS10F39C2").
    static std::string get_package_name();
    // The setting zeb_customer_release when given; otherwise whether this
    // is a release build outside regression testing.
    static bool is_customer_release();

    // The value a text names: "open", "short", "half vccio", "vccio", "half
    // signal swing", "drive strength" (any case, blanks around ignored) or a
    // number with an optional scale suffix; INVALID when it reads as none.
    static ZEB_VALUE translate(const std::string& text);
    // SPICE notation: 1500 is "1.5k", 2.5e-12 "2.5p".
    static std::string number_to_spice(double x);

private:
    ZEB_VALUE_UTILS() {}
    static ZEB_VALUE translate_to_double(const std::string& text);
};
