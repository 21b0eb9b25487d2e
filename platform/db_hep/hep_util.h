#pragma once
// Whole-netlist checks and reports the fitter runs around its preparation.
#include "db_krb_atom/krb_atom_values.h"

#include <string>

class KRB_ATOM_NETLIST;
class KSH_BOUNDARY_PORT_MANAGER;
class LUZ_ATOM_MOD_MANAGER;
class KRB_ATOM_NODE;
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

    // A pad the design marks as a JTAG pin (the generic attribute the I/O
    // atom utility reads), or one reserved as a JTAG pin.
    static bool is_jtag_pin(const KRB_ATOM_NODE* atom);
    // The atom of the netlist (and the netlists below it) with that
    // hierarchical name; null when none.
    static KRB_ATOM_NODE* find_atom_by_name(const KRB_ATOM_NETLIST* netlist, const std::string& name);
    // No two atoms (no two output terminals) of the netlist and the
    // netlists below it share a hierarchical name; the first name found
    // twice is the internal error "Duplicate atom name <name>" ("Duplicate
    // output terminal name <name>"). Unnamed terminals, and the outputs of
    // black boxes (named after the child outputs they stand for), are not
    // compared.
    static void check_duplicate_atom_names(const KRB_ATOM_NETLIST* netlist);
    static void check_duplicate_oterm_names(const KRB_ATOM_NETLIST* netlist);
    // A CRC clock divisor the CRC block supports: a power of two from 1 to
    // 256. Any other is posted as an error (pointing at the atom, when
    // given) and answers false.
    static bool check_crc_clock_divisor(int divisor, const KRB_ATOM_NODE* atom);

    // The configuration scheme's text for messages ("AS x4"); a scheme
    // without a name of its own reads "programming mode <n>".
    static std::string get_user_string(KRB_MGR_PROGRAMMING_MODE_ENUM mode);
    // The process's atom-modification manager.
    static LUZ_ATOM_MOD_MANAGER* get_atom_mod_manager();
    // The active manager of the boundary-port module. Without `create` it
    // is answered only while the module is loaded (null otherwise); with it
    // the module is loaded for the rest of the process when it is not yet.
    // Null when the module can't be loaded.
    static KSH_BOUNDARY_PORT_MANAGER* get_boundary_port_manager(bool create);
    // Makes get_boundary_port_manager answer MANAGER (tests; null ends it).
    static void set_boundary_port_manager_for_test(KSH_BOUNDARY_PORT_MANAGER* manager);
};

// Generic attributes of an atom through the current attribute interface:
// true, with the value, when the atom holds the attribute; false (value
// untouched) otherwise or without an interface.
bool hep_lof_get_int_data(const KRB_ATOM_NODE* atom, int attribute, int* value);
// The unsigned attribute; `flag` is accepted for callers that pass it and
// changes nothing here.
bool hep_lof_get_uint_data(const KRB_ATOM_NODE* atom, int attribute, unsigned* value, bool flag = false);
bool hep_lof_get_bool_data(const KRB_ATOM_NODE* atom, int attribute, bool* value);

// Registers and latches are sane: every FF atom with a clock input has it
// driven. With `hierarchical` the atoms below blackboxes count too. True
// for a null netlist.
bool hep_sanity_check_latch_info(const KRB_ATOM_NETLIST* netlist, bool hierarchical);
