#pragma once
// Writes an atom netlist as text for inspection: one block per atom (id,
// name, type, location) with its output terminals and, per input terminal,
// the driving terminal.
#include <string>

class FIO_PATH;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;

class HEP_ATOM_DUMPER {
public:
    explicit HEP_ATOM_DUMPER(KRB_CHIP_DB_ENTRY* chip_entry) : m_chip_entry(chip_entry) {}

    // The chip entry's netlist, every level of hierarchy when `deep`.
    // False when the file cannot be written or there is no netlist.
    bool dump_current_atom_netlist(const FIO_PATH& path, bool deep) const;
    static bool dump_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& path, bool deep);
    // The same for a netlist given by its caller.
    bool dump_atom_netlist(const std::string& path, const KRB_ATOM_NETLIST* netlist, bool deep) const
    {
        return dump_netlist(netlist, path, deep);
    }

private:
    KRB_CHIP_DB_ENTRY* m_chip_entry;
};

// The netlist dump under the flow's name for it: NETLIST at PATH, every
// level of hierarchy when `deep`.
bool hep_dump_atom_netlist(const KRB_ATOM_NETLIST* netlist, const std::string& path, bool deep);
