#pragma once
// The port-map director: rebuilds the atom-to-block port maps of the chip
// entry's netlist, for every placed atom or, incrementally, for a set of
// atoms. Every run is recorded, in order, for those who need to know what
// was rebuilt.
//
// The maps go into the port-map database of the installed configuration-bit
// bundle (the director installs a database of its own in a bundle that has
// none). Each terminal of a placed atom maps onto ports of the top-level
// block its placement lies in, named after the block type, the cell inside
// the block and the terminal's port type and index:
//   timing map     "lab/alm_3:data_a", or "io_cell:padout" without a cell
//   top-level map  "lab:data_a"; clock inputs enter through the block's
//                  clock mux: "lab:clkmx_clk"
// A full run first forgets every block port; an incremental run forgets
// those of the given atoms. Atoms that are unplaced, or whose place the
// bundle's device does not know, get no block ports.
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
        std::size_t num_mapped = 0; // placed atoms whose port maps were rebuilt
        std::size_t num_in_blocks = 0; // of those, atoms that got block ports
    };

    // Full rebuild with the default arguments.
    bool work(KRB_CHIP_DB_ENTRY* chip);
    // Rebuilds the port maps of the placed atoms (only the given ones in an
    // incremental run); false without a chip entry or atom netlist.
    bool work(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args);

    // Runs of every director of the process, oldest first.
    static const std::vector<RUN>& get_runs();
    static void clear_runs();

    // Ends the director's work on a chip entry; the director holds nothing
    // of the entry afterwards. Every cleanup of the process is recorded, in
    // order, with its chip entry (clear_runs forgets them).
    void cleanup(KRB_CHIP_DB_ENTRY* chip);
    static const std::vector<const KRB_CHIP_DB_ENTRY*>& get_cleanups();
};
