#pragma once
// The toolkit of the I/O insert operation: where a top-level port's pad and
// buffers already sit, and the creation of the ones that are missing (input
// and output buffers, pads, virtual-I/O cells), plus the removal of a
// buffer. Every netlist edit goes through the atom-modification utility.
#include "db_krb_atom/krb_port_type.h"
#include "periph/pex/pex_export.h"

#include <cstdint>
#include <string>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LUZ_ATOM_MOD_UTILITY;

class PEX_EXPORT PEX_INSERT_UTIL {
public:
    // Atom types of the cells made here.
    static constexpr int IBUF_ATOM_TYPE = 283;
    static constexpr int OBUF_ATOM_TYPE = 284;
    static constexpr int PAD_ATOM_TYPE = 289;
    static constexpr int LCELL_ATOM_TYPE = 306;

    PEX_INSERT_UTIL(std::uint32_t family, LUZ_ATOM_MOD_UTILITY* amu, bool debug, bool pads_in_partitions)
        : m_family(family), m_amu(amu), m_debug(debug), m_pads_in_partitions(pads_in_partitions)
    {
    }

    // Lookups around a top port; null when nothing of the kind is there.
    KRB_ATOM_NODE* get_destination_ibuf(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_destination_pad(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_source_obuf(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* get_source_pad(KRB_ATOM_NODE* port) const;

    // The deepest boundary port down (input) or up (output) the port's
    // connection through modifiable child netlists outside reconfigurable
    // partitions, stopping where the connection branches.
    KRB_ATOM_NODE* find_last_input_port(KRB_ATOM_NODE* port) const;
    KRB_ATOM_NODE* find_last_output_port(KRB_ATOM_NODE* port) const;

    // New buffers at the last port of the top port's connection.
    KRB_ATOM_NODE* create_ibuf(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);
    KRB_ATOM_NODE* create_obuf(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);
    KRB_ATOM_NODE* create_obuf_with_oe(KRB_ATOM_NODE* port, KRB_ATOM_NODE* last_port);

    // New pads; null when no pad name can be made.
    KRB_ATOM_NODE* create_input_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf);
    KRB_ATOM_NODE* create_output_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* obuf);
    KRB_ATOM_NODE* create_bidir_pad(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf);

    // Virtual-I/O logic cells in place of the port (which is deleted).
    KRB_ATOM_NODE* create_virtual_input(KRB_ATOM_NODE* port);
    KRB_ATOM_NODE* create_virtual_output(KRB_ATOM_NODE* port);
    KRB_ATOM_NODE* create_virtual_bidir(KRB_ATOM_NODE* port);

    // Connects the buffer's driver straight to its loads and deletes it.
    void remove_buffer(KRB_ATOM_NODE* buffer);

    // The name and netlist of a pad made beside the given buffers: the top
    // port's name with "[" and "]" turned into "(" and ")" and "~pad"
    // appended, in the buffers' netlist, or in the top port's netlist when
    // the buffers of a bidirectional pin sit in different netlists (then
    // with warning 17944). False when no name can be made.
    bool create_pad_instance_name(KRB_ATOM_NODE* port, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* obuf, std::string& name,
                                  KRB_ATOM_NETLIST*& netlist) const;
    // "bus[3]" -> "bus(3)".
    static std::string pex_insert_util_paren_name(const std::string& name);

    std::uint32_t get_family() const { return m_family; }

private:
    void trace_pad(const char* what, KRB_ATOM_NODE* pad) const;
    // `direction`: 0 input, 1 output, 2 bidirectional pin; the cell's name
    // records it.
    KRB_ATOM_NODE* create_virtual_cell(KRB_ATOM_NODE* port, std::uint64_t mask, int direction);
    void move_global_marking(KRB_ATOM_NODE* port, KRB_ATOM_NODE* obuf);
    void hook_obuf(KRB_ATOM_NODE* last_port, KRB_ATOM_NODE* obuf);
    KRB_ATOM_NODE* new_obuf(KRB_ATOM_NODE* last_port);
    static void check_buffer_ports(KRB_ATOM_NODE* bp, KRB_ATOM_NODE* last_port);
    void connect_to(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE usage);
    // The port's signal reaches the input buffer through the pad: the
    // buffer's input moves onto the pad's simulation input and the pad
    // output drives the buffer.
    void feed_ibuf_through_pad(KRB_ATOM_NODE* top_bp, KRB_ATOM_NODE* ibuf, KRB_ATOM_NODE* pad);

    std::uint32_t m_family;
    LUZ_ATOM_MOD_UTILITY* m_amu;
    bool m_debug;
    bool m_pads_in_partitions;
};
