#pragma once
// What the flows need of the configuration-bit model together: the chip,
// its device, the atom netlist it was translated from and the port-map
// database. The bundle does not own the chip, the netlist or the database.
// One bundle is installed for the process (WAPL_BUNDLE_SINGLETON).
#include <memory>

class J4H4_PORT_MAP_DB;
class KRB_ATOM_NETLIST;
class WAPL_CHIP;
class WAPL_DEVICE;

class WAPL_BUNDLE {
public:
    explicit WAPL_BUNDLE(WAPL_CHIP* chip, KRB_ATOM_NETLIST* atom_netlist = nullptr,
                         J4H4_PORT_MAP_DB* port_map_db = nullptr)
        : m_chip(chip), m_atom_netlist(atom_netlist), m_port_map_db(port_map_db)
    {
    }

    WAPL_CHIP* get_chip() const { return m_chip; }
    // The chip's device; null without a chip.
    const WAPL_DEVICE* get_device() const;
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    void set_atom_netlist(KRB_ATOM_NETLIST* netlist) { m_atom_netlist = netlist; }
    J4H4_PORT_MAP_DB* get_port_map_db() const { return m_port_map_db; }
    void set_port_map_db(J4H4_PORT_MAP_DB* port_map_db) { m_port_map_db = port_map_db; }

private:
    WAPL_CHIP* m_chip;
    KRB_ATOM_NETLIST* m_atom_netlist;
    J4H4_PORT_MAP_DB* m_port_map_db;
};

class WAPL_BUNDLE_SINGLETON {
public:
    // Installs a bundle (taking it over), replacing the current one.
    static void create_instance(std::unique_ptr<WAPL_BUNDLE> bundle);
    // The installed bundle. Where nobody installed one and no compile runs
    // (no compiler facade is current, as in a Tcl shell), a bundle with an
    // empty chip of the current device's part is installed and kept until
    // another is installed or the current device changes to another part.
    // Null without a current device, while a compile runs without a bundle,
    // or when the part has no configuration-bit model (the fault is posted
    // once per part).
    static WAPL_BUNDLE* get_bundle();
    static void destroy_instance();
};
