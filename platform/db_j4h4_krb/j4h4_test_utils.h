#pragma once
// Builds netlists by hand inside a fitter environment: atoms, terminals,
// pads, connections and instance names in the chip entry of a compiler
// facade. Used to rebuild a saved design and by tests.
#include "db_krb_atom/krb_port_type.h"

#include <cstdint>
#include <string>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class ZAL_INSTANCE_NAME;

class J4H4_TEST_UTILS {
public:
    J4H4_TEST_UTILS() = default;
    ~J4H4_TEST_UTILS() = default;

    // Binds to the facade's compile and returns its chip entry (with an
    // atom netlist, made when the entry has none); null when the facade has
    // no namespace or no database entries.
    KRB_CHIP_DB_ENTRY* create_fitter_environment(CMP_FACADE* facade);
    // Forgets the compile (the environment itself is the facade owner's).
    void destroy_fitter_environment();
    KRB_CHIP_DB_ENTRY* get_chip_entry() const { return m_chip; }
    KRB_ATOM_NETLIST* get_atom_netlist() const;

    // A new atom of the type in the netlist, named by `name` (a hierarchical
    // path; none when empty), placed on `element` at `location_index` (the
    // all-ones index: not placed). x and y, when not -1, are its location
    // coordinates (z, the sub-location, belongs to the configuration
    // coordinate and is not kept here); a non-zero physical implementation
    // becomes the atom's mode. Null for an
    // unknown type or without an environment.
    KRB_ATOM_NODE* create_atom(int atom_type, int element, const std::string& name, int x, int y, int z,
                               std::uint32_t location_index, int physical_implementation = 0);
    // An I/O pad of the compile's family at (x, y, z) (-1: none).
    KRB_ATOM_NODE* create_pad(const std::string& name, int x, int y, int z);
    // A hierarchy name of that path in the compile's namespace.
    ZAL_INSTANCE_NAME* create_zal_instance_name(const std::string& hpath);

    // A terminal of port `type` filed under (usage, literal index); an
    // existing terminal there is returned as it is.
    KRB_ATOM_ITERM* create_iterm(KRB_ATOM_NODE* atom, int type, int usage, unsigned literal_index);
    KRB_ATOM_OTERM* create_oterm(KRB_ATOM_NODE* atom, int type, int usage, unsigned literal_index);
    // Connects the source's output (type, usage, index) to the sink's input
    // (type, usage, index), making the terminals that are missing. An input
    // that already has a driver is moved to the new one. False when an atom
    // is null.
    bool connect(KRB_ATOM_NODE* source, int source_type, int source_usage, unsigned source_index, KRB_ATOM_NODE* sink,
                 int sink_type, int sink_usage, unsigned sink_index);

private:
    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
};
