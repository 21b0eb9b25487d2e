#pragma once
// LUT input rotation: which LUT data input a connection into a LUT will end
// on once the router is free to rotate it, a process-wide memory of
// rotations that a client saved, and a dump of the rotations of a netlist.
// The saved rotations have no lock: clients call them from one thread.
#include "db_krb_atom/krb_port_type.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"

#include <cstdio>
#include <string>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

namespace DAX_DEM_MISC {

// The current device's family (none: a family that is not wide).
DAX_EXPORT DB_INPUT_PORT_TYPE get_rotated_lut_input(KRB_ATOM_ITERM* iterm);
// The terminal's atom and port usage.
DAX_EXPORT DB_INPUT_PORT_TYPE get_rotated_lut_input(KRB_ATOM_ITERM* iterm, DEV_FAMILY_ENUM family);
// DB_MAX_INPUT_PORT_TYPE (27938, none) for an atom that is no
// combinational LUT cell or a type that is no LUT data input.
DAX_EXPORT DB_INPUT_PORT_TYPE get_rotated_lut_input(KRB_ATOM_ITERM* iterm, DEV_FAMILY_ENUM family,
                                                    const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE type);

DAX_EXPORT void save_pin_rotation(const KRB_ATOM_ITERM* iterm, DB_INPUT_PORT_TYPE type);
// 27938 when nothing was saved for the terminal.
DAX_EXPORT DB_INPUT_PORT_TYPE get_saved_pin_rotation(const KRB_ATOM_ITERM* iterm);
DAX_EXPORT void clear_saved_pin_rotations();

// One line per combinational LUT cell: "12 (N): [A -> F] [B -> F]".
DAX_EXPORT void dump_pin_rotation(const KRB_ATOM_NETLIST* netlist, DEV_FAMILY_ENUM family,
                                  const std::string& file_name);

} // namespace DAX_DEM_MISC

// A debug file gathered in memory and written by commit() through the
// atomic writer: a symbolic link at the name is replaced, never written
// through, and a failed write leaves no half-written file. The destructor
// drops an uncommitted file.
class DAX_EXPORT DAX_DEM_ECHO_FILE {
public:
    explicit DAX_DEM_ECHO_FILE(const std::string& name);
    ~DAX_DEM_ECHO_FILE();
    DAX_DEM_ECHO_FILE(const DAX_DEM_ECHO_FILE&) = delete;
    DAX_DEM_ECHO_FILE& operator=(const DAX_DEM_ECHO_FILE&) = delete;

    // Null when the file could not be made (a debug line says so).
    std::FILE* get() const { return m_file; }
    // Flushes, closes and renames; false (after a debug line) on failure.
    bool commit();

private:
    std::string m_name;
    char* m_bytes = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file = nullptr;
};
