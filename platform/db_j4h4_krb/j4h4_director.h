#pragma once
// The port-map director: rebuilds the atom-to-block port maps of the chip
// entry's netlist, for every placed atom or, incrementally, for a set of
// atoms. Every run is recorded, in order, for those who need to know what
// was rebuilt.
#include <set>
#include <vector>

class KRB_CHIP_DB_ENTRY;

class J4H4_DIRECTOR_ARGS {
public:
    static J4H4_DIRECTOR_ARGS get_default_args() { return {}; }
    // After the fit: full rebuild with routing.
    static J4H4_DIRECTOR_ARGS get_post_fit_args();

    void set_incremental(bool on) { m_incremental = on; }
    bool is_incremental() const { return m_incremental; }
    void set_incremental_atoms(const std::set<int>& atom_ids) { m_atoms = atom_ids; }
    const std::set<int>& get_incremental_atoms() const { return m_atoms; }
    void set_routing(bool on) { m_routing = on; }
    bool uses_routing() const { return m_routing; }
    bool is_post_fit() const { return m_post_fit; }

private:
    bool m_incremental = false;
    bool m_routing = false;
    bool m_post_fit = false;
    std::set<int> m_atoms;
};

class J4H4_DIRECTOR {
public:
    struct RUN {
        bool incremental = false;
        bool routing = false;
        bool post_fit = false;
        std::set<int> atoms;       // the atoms an incremental run was given
        std::size_t num_mapped = 0; // atoms whose port maps were rebuilt
    };

    // Full rebuild with the default arguments.
    bool work(KRB_CHIP_DB_ENTRY* chip);
    // Rebuilds the port maps of the placed atoms (only the given ones in an
    // incremental run); false without a chip entry or atom netlist.
    bool work(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args);

    // Runs of every director of the process, oldest first.
    static const std::vector<RUN>& get_runs();
    static void clear_runs();
};
