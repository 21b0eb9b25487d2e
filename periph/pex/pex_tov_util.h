#pragma once
// Connections between atoms of different design partitions. A signal leaves
// a partition through a named port of the partition's blackbox, matched by a
// boundary-port atom of the same name inside the child netlist. The utility
// follows existing crossings, creates the missing ones (drilling) and makes
// atoms and connections through the atom-modification utility it is given.
// Ports it invents are named "emif_port_<port type>_<literal>~<n>".
#include "db_krb_atom/krb_port_type.h"
#include "periph/pex/pex_export.h"

#include <cstdint>
#include <string>
#include <vector>

class KRB_ATOM_BLACKBOX;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;
class TOV_PARTITION;

// One requested connection: an output of one atom to an input of another.
struct PEX_ATOM_CONN {
    KRB_ATOM_NODE* src_atom = nullptr;
    DB_OUTPUT_PORT_TYPE src_port = DB_MAX_OUTPUT_PORT_TYPE;
    std::uint16_t src_lit_idx = 0;
    KRB_ATOM_NODE* dst_atom = nullptr;
    DB_INPUT_PORT_TYPE dst_port = DB_MAX_INPUT_PORT_TYPE;
    std::uint16_t dst_lit_idx = 0;
    // The caller's own word; carried along, never read here.
    std::uint64_t user_data = 0;
};

// The two ends of a drilled chain. Each end is given by its terminal or,
// while that terminal does not exist yet, by atom, port type and literal.
struct PEX_TOV_CONN {
    KRB_ATOM_NODE* dst_atom = nullptr;
    DB_INPUT_PORT_TYPE dst_port = DB_MAX_INPUT_PORT_TYPE;
    std::uint16_t dst_lit_idx = 0;
    KRB_ATOM_ITERM* dst_iterm = nullptr;
    KRB_ATOM_NODE* src_atom = nullptr;
    DB_OUTPUT_PORT_TYPE src_port = DB_MAX_OUTPUT_PORT_TYPE;
    std::uint16_t src_lit_idx = 0;
    KRB_ATOM_OTERM* src_oterm = nullptr;
};

enum PEX_IO_DIRECTION : int { PEX_IO_DIRECTION_INPUT = 0, PEX_IO_DIRECTION_OUTPUT = 1, PEX_IO_DIRECTION_BIDIR = 2 };

class PEX_EXPORT PEX_TOV_UTIL {
public:
    // Reads the switch emif_tov_debug (default off).
    explicit PEX_TOV_UTIL(LUZ_ATOM_MOD_UTILITY* atom_mod_util);
    PEX_TOV_UTIL(const PEX_TOV_UTIL&) = default;
    PEX_TOV_UTIL& operator=(const PEX_TOV_UTIL& other);
    ~PEX_TOV_UTIL();

    bool is_debug() const { return m_debug; }
    // Whether the top partition's netlist may be edited.
    bool is_top_modifiable() const;

    // Joins the two atoms at the top partition, each through its own chain
    // of EMIF ports.
    void create_connection(PEX_ATOM_CONN& conn);
    void create_connections(std::vector<PEX_ATOM_CONN>& conns);

    // The terminal in the target partition's netlist (null: the top one)
    // that carries the atom's output (or feeds its input), made by climbing
    // existing EMIF ports and drilling new ones. `name` (empty on entry)
    // receives the port name at the atom's own level.
    KRB_ATOM_OTERM* create_cross_partition_oterm(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port, std::uint16_t lit_idx,
                                                 std::string& name, TOV_PARTITION* partition);
    KRB_ATOM_ITERM* create_cross_partition_iterm(KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, std::uint16_t lit_idx,
                                                 std::string& name, TOV_PARTITION* partition);

    // An atom of the top netlist drives the partition's input port `name`
    // (or is driven by its output port), through the chain of ports above
    // it; missing levels are drilled. The partition must not be the top one.
    void connect_atom_to_existing_iterm(KRB_ATOM_NODE* src_atom, DB_OUTPUT_PORT_TYPE port, std::uint16_t lit_idx,
                                        std::string& name, TOV_PARTITION* partition);
    void connect_atom_to_existing_oterm(KRB_ATOM_NODE* dst_atom, DB_INPUT_PORT_TYPE port, std::uint16_t lit_idx,
                                        std::string& name, TOV_PARTITION* partition);

    // New ports named `name` (the counter after its last "~" raised until
    // free) from `from` up to its ancestor `to`.
    PEX_TOV_CONN drill_boundary_port_between_partitions(TOV_PARTITION* from, TOV_PARTITION* to, std::string& name,
                                                        PEX_IO_DIRECTION direction);

    bool connect_to_bb_input(KRB_ATOM_BLACKBOX* bb, const std::string& name, KRB_ATOM_NODE* src_bp,
                             DB_OUTPUT_PORT_TYPE port, std::uint16_t lit_idx);
    bool connect_to_bb_output(KRB_ATOM_BLACKBOX* bb, const std::string& name, KRB_ATOM_NODE* dst_bp,
                              DB_INPUT_PORT_TYPE port, std::uint16_t lit_idx);

    // The outermost input terminal equivalent to this one across boundary
    // ports.
    KRB_ATOM_ITERM* get_hier_iterm(KRB_ATOM_ITERM* iterm);
    TOV_PARTITION& find_deepest_common_partition(KRB_ATOM_NODE* a, KRB_ATOM_NODE* b);

    // Design context: the current design's top partition, and the partition
    // whose netlist is the netlist given (the top one for the top netlist).
    static TOV_PARTITION* top_partition();
    static TOV_PARTITION* partition_of_netlist(const KRB_ATOM_NETLIST* netlist);

private:
    void get_partition_hierarchy_vector(KRB_ATOM_NODE* atom, std::vector<TOV_PARTITION*>& partitions);
    void get_emif_bp_name(TOV_PARTITION* partition, const std::string& port_type_name, unsigned lit_idx,
                          std::string* name, std::string* prefix);
    void update_emif_bp_name(KRB_ATOM_NETLIST* netlist, std::string& name);
    KRB_ATOM_NODE* add_new_boundary_port_to_netlist(KRB_ATOM_NETLIST* netlist, const std::string& name,
                                                    PEX_IO_DIRECTION direction);
    KRB_ATOM_NODE* add_new_boundary_port(KRB_ATOM_BLACKBOX* bb, const std::string& name, PEX_IO_DIRECTION direction);
    void create_port_on_blackbox(KRB_ATOM_BLACKBOX* bb, const std::string& name, PEX_IO_DIRECTION direction);

    bool m_debug = false;
    LUZ_ATOM_MOD_UTILITY* m_atom_mod_util = nullptr;
};
