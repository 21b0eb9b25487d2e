#pragma once
// The configuration-bit test manager that an oracle may hold: for one pin
// it builds a throw-away atom netlist of the pin's I/O atoms (pad, buffers,
// pseudo-differential driver, calibrated-termination atoms, complements of
// a differential pin), places them at the pin's location, connects them as
// a real I/O is connected, writes the pin's settings into them as generic
// atom attributes and has the periphery tile translator turn the netlist
// into the configuration bits of the installed bundle's chip, where the
// configuration-bit pins read them. The generation subclass says how the
// netlist is assembled and what is written; PAK_TEST_FACTORY makes atoms,
// terminals and the translator for the family.
//
// The manager owns its current netlist, its test atoms (by role, at most
// one per role) and the translator. Making it makes the process-wide fake
// fitter environment of the device's part; destroying it tears that
// environment down, so at most one manager may exist at a time. It runs on
// the thread of its caller; nothing is locked.
#include "vlg_dev/dev_enums.h"
#include "vrl/pak/pak_enums.h"
#include "vrl/pak/pak_export.h"

#include <map>

class DEV_DEVICE;
class J4H4_IO48TILE_TRANSLATOR_UTILS;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class LOF_INTERFACE;
class MOLP_DIE_INFO;
class PAK_PIN;
class WAPL_BUNDLE;
class WAPL_DEVICE;

class PAK_EXPORT PAK_WAPL_TEST_MANAGER {
public:
    PAK_WAPL_TEST_MANAGER(const PAK_WAPL_TEST_MANAGER&) = delete;
    PAK_WAPL_TEST_MANAGER& operator=(const PAK_WAPL_TEST_MANAGER&) = delete;
    // Tears the fake fitter environment down (with the netlist last
    // installed in it and its atoms) and deletes the translator; a netlist
    // that was never installed is deleted here, with its atoms.
    virtual ~PAK_WAPL_TEST_MANAGER();

    // Builds the pin's test netlist anew, installs it in the fake
    // environment and translates it: afterwards the chip of the bundle holds
    // the bits that the pin's settings give at the pin's location.
    virtual void update_test_wapl_chip(const PAK_PIN& pin);
    // Clears the configuration instance at the pin's pad (the pin's own pad
    // atom, from the real netlist; for a free-standing pin the pad at its
    // location); the test netlist stays.
    virtual void reset_test_wapl_chip(const PAK_PIN& pin);
    virtual WAPL_BUNDLE* get_wapl_bundle() const { return m_wapl_bundle; }
    virtual MOLP_DIE_INFO* get_molp_die_info() const { return m_molp_die_info; }
    virtual const WAPL_DEVICE* get_wapl_device() const;
    // The top-level configuration-bit instance at a location; -1 when none.
    virtual int get_top_bcm_id(unsigned int location_index) const;
    virtual void create_io_atom_netlist(const PAK_PIN& pin) = 0;

    // Read access for tests and dumps.
    KRB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    // The atom of a role; null when the role has none (no entry is added).
    KRB_ATOM_NODE* get_atom(PAK_IO_ATOM_TYPE_ENUM role) const;
    DEV_FAMILY_ENUM get_family() const { return m_family; }

protected:
    // A null device is an internal error.
    PAK_WAPL_TEST_MANAGER(DEV_DEVICE* device, DEV_FAMILY_ENUM family);

    virtual void load_molp_die_info(DEV_DEVICE* device);
    virtual void create_atoms(const PAK_PIN& pin);
    virtual void create_io_pad_atom(const PAK_PIN& pin, bool complement);
    // The flag is not used.
    virtual void create_io_buf_atoms(const PAK_PIN& pin, bool unused);
    virtual void create_ibuf_atom(const PAK_PIN& pin, bool complement);
    virtual void create_obuf_atom(const PAK_PIN& pin, bool complement);
    // No complement is ever made.
    virtual void create_pdiff_out_atom(const PAK_PIN& pin, bool complement);
    virtual void create_termination_atoms(const PAK_PIN& pin) = 0;
    virtual void add_atom_to_netlist(KRB_ATOM_NODE& atom, const PAK_PIN& pin, bool complement);
    virtual void set_atom_location(KRB_ATOM_NODE& atom, const PAK_PIN& pin, bool complement);
    virtual void setup_connectivities(const PAK_PIN& pin);
    virtual void setup_obuf_connectivities(const PAK_PIN& pin) = 0;
    virtual void setup_ibuf_connectivities(const PAK_PIN& pin) = 0;
    virtual void setup_pdiff_out_connectivities(const PAK_PIN& pin) = 0;
    virtual void setup_termination_connectivities(const PAK_PIN& pin) = 0;
    virtual void setup_io_atoms_properties(const PAK_PIN& pin) = 0;
    virtual void setup_oct_atoms_properties(const PAK_PIN& pin) = 0;
    virtual void set_direction(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_io_std(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_current_strength(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_vod(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_preemphasis(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_slew_rate(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    virtual void set_oct_impedance(const PAK_PIN& pin, KRB_ATOM_NODE& atom) = 0;
    // Drops the current netlist and its atoms and starts an empty one; ids
    // start again at 0.
    virtual void reset_atom_netlist();
    virtual void get_lvds_bcm_data() {}
    virtual void get_pdiff_bcm_data() {}
    // Whether the role's entry holds an atom; a role that was never looked
    // up is the internal error "Unknown IO atom type".
    virtual bool has_atom(PAK_IO_ATOM_TYPE_ENUM role) const;
    // The current family's attribute interface, fetched on first use.
    virtual LOF_INTERFACE* get_lof_interface();

    // Whether the pin's input or output termination is calibrated.
    static bool has_calibrated_termination(const PAK_PIN& pin);
    // Files a new atom under the role (an existing entry keeps its atom and
    // the new one is deleted) and adds the role's atom to the netlist.
    void store_and_add(PAK_IO_ATOM_TYPE_ENUM role, KRB_ATOM_NODE* made, const PAK_PIN& pin, bool complement);
    // The map's subscript: looking a role up inserts an empty entry.
    KRB_ATOM_NODE*& atom_slot(PAK_IO_ATOM_TYPE_ENUM role) { return m_atoms[role]; }

    unsigned int m_next_atom_id = 0;
    LOF_INTERFACE* m_lof_iface = nullptr;
    WAPL_BUNDLE* m_wapl_bundle = nullptr;
    MOLP_DIE_INFO* m_molp_die_info = nullptr;
    DEV_FAMILY_ENUM m_family;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    J4H4_IO48TILE_TRANSLATOR_UTILS* m_io48_utils = nullptr;
    std::map<PAK_IO_ATOM_TYPE_ENUM, KRB_ATOM_NODE*> m_atoms;

    // Installs the current netlist in the chip entry of the fake
    // environment ("chip_entry != nullptr" when the environment has none).
    void install_atom_netlist();

private:
    // Deletes the test atoms and forgets their attributes.
    void delete_atoms();

    // Whether the current netlist is the one installed in the environment
    // (which then frees it when it is torn down).
    bool m_installed = false;
};

class KRB_CHIP_DB_ENTRY;
// The chip entry of the compile whose facade is current; null when none.
PAK_EXPORT KRB_CHIP_DB_ENTRY* pak_test_chip_entry();
