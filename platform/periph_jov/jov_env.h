#pragma once
// The periphery placement framework's module environment: one per compile,
// made after the flow environment (MARKU_ENV) and destroyed before it. It
// owns the periphery modules made for the compile's family (BOSK) and, while
// the periphery flow runs, the placement device and design they build.
#include <memory>
#include <vector>

class HEP_ATOM_IO;
class JOV_MODULE;
class ZUD_DESIGN;
class ZUD_DEVICE;

class JOV_ENV {
public:
    // Makes the environment; one that exists is replaced.
    static JOV_ENV* create();
    static bool exists();
    // Null when none exists.
    static JOV_ENV* get();
    // Nothing happens when none exists.
    static void destroy();

    ~JOV_ENV();
    JOV_ENV(const JOV_ENV&) = delete;
    JOV_ENV& operator=(const JOV_ENV&) = delete;

    // The atom netlist changed: what the periphery placement knows of it is
    // stale.
    void indicate_atom_netlist_changed() { ++m_num_netlist_changes; }
    int get_num_netlist_changes() const { return m_num_netlist_changes; }

    // Takes the module over; the environment deletes it (through its
    // virtual destructor) in cleanup or when it goes.
    void add_module(JOV_MODULE* module);
    const std::vector<JOV_MODULE*>& get_modules() const { return m_modules; }

    // The placement model of the running flow: made anew by make_model,
    // dropped by drop_model; null outside.
    void make_model();
    void drop_model();
    ZUD_DEVICE* get_device() const { return m_device.get(); }
    ZUD_DESIGN* get_design() const { return m_design.get(); }
    // The I/O atom utility the flow made for the modules; the environment
    // deletes it when another replaces it and in cleanup.
    void set_hep_atom_io(HEP_ATOM_IO* utility);
    HEP_ATOM_IO* get_hep_atom_io() const { return m_hep_atom_io; }

    // Queries the modules consult: whether a module should run even where
    // the design does not need it; whether every I/O cluster asks for a
    // bonded pad.
    void set_force_modules(bool on) { m_force_modules = on; }
    bool force_modules() const { return m_force_modules; }
    void set_force_bonded_pads(bool on) { m_force_bonded_pads = on; }
    bool force_bonded_pads() const { return m_force_bonded_pads; }
    // Whether pins constrained to one pad are tolerated (reported as
    // warnings instead of errors).
    void set_tolerate_shared_pin_locations(bool on) { m_tolerate_shared_pin_locations = on; }
    bool tolerates_shared_pin_locations() const { return m_tolerate_shared_pin_locations; }

    // The framework's flag that the I/O timing already holds detailed
    // offsets of the I/O clock registers (off until set); while it is off,
    // a module may keep I/O cells of locations with several such registers
    // where they were placed.
    void set_io_tbioc_offsets_flag(bool on) { m_io_tbioc_offsets_flag = on; }
    bool io_tbioc_offsets_flag() const { return m_io_tbioc_offsets_flag; }

    // The atoms of the I/O cells the last periphery placement put where it
    // chose (nothing held them), a list per cell tree: a later placement
    // may move them.
    void set_freely_placed_atoms(std::vector<std::vector<int>> trees) { m_freely_placed_atoms = std::move(trees); }
    const std::vector<std::vector<int>>& freely_placed_atoms() const { return m_freely_placed_atoms; }

    // Deletes the modules, then the model and the I/O atom utility.
    void cleanup();

private:
    JOV_ENV();

    int m_num_netlist_changes = 0;
    std::vector<JOV_MODULE*> m_modules;
    std::unique_ptr<ZUD_DESIGN> m_design;
    std::unique_ptr<ZUD_DEVICE> m_device;
    HEP_ATOM_IO* m_hep_atom_io = nullptr;
    bool m_force_modules = false;
    bool m_force_bonded_pads = false;
    bool m_tolerate_shared_pin_locations = false;
    bool m_io_tbioc_offsets_flag = false;
    std::vector<std::vector<int>> m_freely_placed_atoms;
};
