#pragma once
// Whole-netlist checks and reports the fitter runs around its preparation.
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;

class HEP_UTIL {
public:
    HEP_UTIL() = delete;

    // The location assignments (variable LOCATION, on the atom's own name)
    // of the entry's netlist are usable: none sits on an atom the fitter does
    // not place (a blackbox or boundary port), and no two core atoms hold
    // the same location text. True without an entry or netlist.
    static bool validate_location_assignments(const KRB_CHIP_DB_ENTRY* entry);
    // The report of I/O pins across migration devices. Migration devices
    // are not modelled here: the call is only counted.
    static void report_migration_io_info();
    static int get_num_migration_io_reports();
    static void reset_for_test();
};

// Registers and latches are sane: every FF atom with a clock input has it
// driven. With `hierarchical` the atoms below blackboxes count too. True
// for a null netlist.
bool hep_sanity_check_latch_info(const KRB_ATOM_NETLIST* netlist, bool hierarchical);
