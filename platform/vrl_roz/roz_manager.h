#pragma once
// The timing database of the process: at most one timing netlist at a time,
// and one stored copy that stands for the netlist written to disk.
#include "vrl_roz/roz_netlist.h"

#include <cstdint>
#include <memory>

class CMP_FACADE;

class ROZ_MANAGER {
public:
    // The process's manager, made on first use.
    static ROZ_MANAGER* get();
    // Drops the netlist and the stored copy (between compiles and tests).
    static void reset();

    // Null when none exists.
    ROZ_NETLIST* get_roz_netlist() const { return m_netlist.get(); }
    // The same, under the name the fitter's delay-chain models ask by.
    ROZ_NETLIST* get_roz_netlist_if_initialized() const { return m_netlist.get(); }
    // The current netlist; a new empty one for the facade's family when none
    // exists.
    ROZ_NETLIST* create_roz_netlist(const CMP_FACADE* cmp);
    void delete_roz_netlist();
    // Changes whenever the current netlist is made, replaced or dropped, so
    // a view built over one netlist can tell that it is gone.
    std::uint64_t get_roz_netlist_generation() const { return m_generation; }

    // Stores a copy of the current netlist; false when there is none.
    bool write_roz_netlist_to_disk();
    // Stores the current netlist itself, without a copy, for the last write
    // of a compile: there is no current netlist afterwards (the generation
    // changes), and the stored one is read through get_roz_netlist_on_disk.
    // False (nothing changed) when there is none.
    bool move_roz_netlist_to_disk();
    // Whether the stored netlist is `netlist` itself, moved there while it
    // was current under `generation`: a view built over it can let go of it
    // without touching what was written.
    bool is_roz_netlist_moved_to_disk(const ROZ_NETLIST* netlist, std::uint64_t generation) const
    {
        return netlist != nullptr && netlist == m_stored.get() && generation != 0 && generation == m_stored_generation;
    }
    // Replaces the current netlist by a copy of the stored one; false
    // (nothing changed) when nothing was stored. `keep_stored` false drops
    // the stored copy after reading it.
    bool read_roz_netlist_from_disk(bool keep_stored);
    bool has_roz_netlist_on_disk() const { return m_stored != nullptr; }
    // Stores the current netlist's delays of these corners into the stored
    // copy (its edges by id; the corner is added to the copy when missing),
    // so that a corner can be unloaded from memory after use. A corner the
    // current netlist has not loaded is skipped. False (nothing stored)
    // without a current netlist or a stored copy.
    bool write_roz_corners_to_disk(const std::vector<ROZ_TIMING_MODEL>& corners);
    // The stored copy; null when nothing is stored.
    const ROZ_NETLIST* get_roz_netlist_on_disk() const { return m_stored.get(); }
    void delete_roz_netlist_from_disk()
    {
        m_stored.reset();
        m_stored_generation = 0;
    }

    // Binding of a netlist to the timing analyser (roz_manager_binding.cpp):
    // analysis is enabled, an empty timing model made in memory, and the
    // netlist bound to it; a bound netlist follows the current timing corner.
    // A netlist that is replaced or dropped is no longer bound.
    void enable_tov() { m_tov_enabled = true; }
    bool is_tov_enabled() const { return m_tov_enabled; }
    // False (nothing made) until analysis is enabled.
    bool create_empty_roz_model_in_memory();
    bool has_roz_model_in_memory() const { return m_model_in_memory; }
    // False (nothing bound) without a model in memory or for a netlist that
    // is not the current one.
    bool bind_roz_netlist(ROZ_NETLIST* netlist);
    bool is_roz_netlist_bound() const;
    // The model takes the corner the netlist's corner manager has current;
    // false for an unbound netlist.
    bool change_roz_model_for_current_timing_corner();
    int get_num_corner_changes() const { return m_num_corner_changes; }

private:
    std::unique_ptr<ROZ_NETLIST> m_netlist;
    std::unique_ptr<ROZ_NETLIST> m_stored;
    std::uint64_t m_stored_generation = 0; // of a moved netlist; 0 for a copy
    std::uint64_t m_generation = 0;
    bool m_tov_enabled = false;
    bool m_model_in_memory = false;
    std::uint64_t m_bound_generation = 0; // of the bound netlist; 0 when none
    int m_num_corner_changes = 0;
};
