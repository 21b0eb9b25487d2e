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
#include <cstddef>
#include <memory>
#include <set>
#include <vector>

class J4H4_PORT_MAP_DB;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class WAPL_CHIP;

class J4H4_DIRECTOR_ARGS {
public:
    static J4H4_DIRECTOR_ARGS get_default_args() { return {}; }
    // After the fit: full rebuild with routing.
    static J4H4_DIRECTOR_ARGS get_post_fit_args();
    // Delay annotation's split flow: the groups of atoms the configuration
    // places on chips other than chip 0 (see J4H4_DIRECTOR::setup).
    static J4H4_DIRECTOR_ARGS get_split_flow_args();

    void set_incremental(bool on) { m_incremental = on; }
    bool is_incremental() const { return m_incremental; }
    void set_incremental_atoms(const std::set<int>& atom_ids) { m_atoms = atom_ids; }
    const std::set<int>& get_incremental_atoms() const { return m_atoms; }
    void set_routing(bool on) { m_routing = on; }
    bool uses_routing() const { return m_routing; }
    bool is_post_fit() const { return m_post_fit; }
    bool is_split_flow() const { return m_split_flow; }

private:
    bool m_split_flow = false;
    bool m_incremental = false;
    bool m_routing = false;
    bool m_post_fit = false;
    std::set<int> m_atoms;
};

// One group's configuration of the split flow: a chip of the bundle's
// device holding the group's block, configured, as its only top-level
// instance with settings. Owned by the caller of
// J4H4_DIRECTOR::create_j4h4_split_result.
class J4H4_SPLIT_RESULT {
public:
    J4H4_SPLIT_RESULT();
    ~J4H4_SPLIT_RESULT();
    J4H4_SPLIT_RESULT(const J4H4_SPLIT_RESULT&) = delete;
    J4H4_SPLIT_RESULT& operator=(const J4H4_SPLIT_RESULT&) = delete;
    // Null until core_work configured a group into it.
    WAPL_CHIP* get_chip() const { return m_chip.get(); }
    // Hands the chip over; the result holds none afterwards.
    std::unique_ptr<WAPL_CHIP> release_chip();

private:
    friend class J4H4_DIRECTOR;
    std::unique_ptr<WAPL_CHIP> m_chip;
};

// The atom ids of one unplaced-atom group, ascending.
using J4H4_ATOM_GRP = std::set<int>;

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

    // The split flow (args from get_split_flow_args, else no group): the
    // atoms of the chip entry's netlist whose configuration location (the
    // configuration database's stored coordinate) lies on a chip other than
    // chip 0, one group per block coordinate and chip, groups ordered by
    // their smallest atom id. The groups stay with the director.
    const std::vector<J4H4_ATOM_GRP>& setup(KRB_CHIP_DB_ENTRY* chip, const J4H4_DIRECTOR_ARGS& args);
    const std::vector<J4H4_ATOM_GRP>& get_groups() const { return m_groups; }
    std::unique_ptr<J4H4_SPLIT_RESULT> create_j4h4_split_result() const;
    // Configures the atoms of a group (its position in setup's list) into
    // the split result: a new chip of the installed bundle's device whose
    // block at the group's coordinate gets its procedural settings. False
    // (the result stays empty) for a position outside the list, without a
    // bundle device, or when the device has no block there. Any number of
    // threads at once, each with its own result.
    bool core_work(std::size_t group, J4H4_SPLIT_RESULT& result) const;

    // Runs of every director of the process, oldest first.
    static const std::vector<RUN>& get_runs();
    static void clear_runs();

    // Ends the director's work on a chip entry; the director holds nothing
    // of the entry afterwards. Every cleanup of the process is recorded, in
    // order, with its chip entry (clear_runs forgets them).
    void cleanup(KRB_CHIP_DB_ENTRY* chip);
    static const std::vector<const KRB_CHIP_DB_ENTRY*>& get_cleanups();

private:
    struct GROUP_PLACE {
        int x = 0, y = 0, z = 0, chip = 0, element = -1;
    };
    std::vector<J4H4_ATOM_GRP> m_groups;
    std::vector<GROUP_PLACE> m_places;
};

// Forgets the block ports (timing and top-level maps) of every terminal of
// an atom.
void j4h4_unmap_atom_terms(J4H4_PORT_MAP_DB& db, const KRB_ATOM_NODE* atom);
