#pragma once
// The port-map interface: which block ports an atom terminal sits on, as the
// configuration-bit bundle's port-map database says. One interface lives per
// process: get_instance binds it to a database (the one it is already bound
// to, or a new one), destroy_instance lets it go. Readers that must not
// link the port-map library (the routing library) call it through the
// virtual queries only.
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <string>
#include <vector>

class J4H4_PORT_MAP_DB;
class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

class J4H4_PORT_MAP_INTERFACE {
public:
    // The interface over DB; null for a null database.
    static J4H4_PORT_MAP_INTERFACE* get_instance(J4H4_PORT_MAP_DB* db);
    static void destroy_instance();

    virtual ~J4H4_PORT_MAP_INTERFACE() = default;

    virtual J4H4_PORT_MAP_DB* get_port_map_db() const = 0;
    // The block ports of an atom's input (output) port, in the order mapped:
    // those of the top-level blocks with TOP_LEVEL, else the timing ports of
    // the block netlists. Empty when the database knows none. The atom need
    // not exist any more: the database keeps a destroyed atom's ports until
    // they are unmapped.
    virtual std::vector<std::string> get_input_block_ports(std::uint32_t atom_id, DB_INPUT_PORT_TYPE type,
                                                           unsigned index, bool top_level) const = 0;
    virtual std::vector<std::string> get_output_block_ports(std::uint32_t atom_id, DB_OUTPUT_PORT_TYPE type,
                                                            unsigned index, bool top_level) const = 0;

    // The same for a terminal; a null terminal or one without an atom has
    // none.
    std::vector<std::string> get_block_ports(const KRB_ATOM_ITERM* term, bool top_level) const;
    std::vector<std::string> get_block_ports(const KRB_ATOM_OTERM* term, bool top_level) const;
};
