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
    // The current netlist; a new empty one for the facade's family when none
    // exists.
    ROZ_NETLIST* create_roz_netlist(const CMP_FACADE* cmp);
    void delete_roz_netlist();
    // Changes whenever the current netlist is made, replaced or dropped, so
    // a view built over one netlist can tell that it is gone.
    std::uint64_t get_roz_netlist_generation() const { return m_generation; }

    // Stores a copy of the current netlist; false when there is none.
    bool write_roz_netlist_to_disk();
    // Replaces the current netlist by a copy of the stored one; false
    // (nothing changed) when nothing was stored. `keep_stored` false drops
    // the stored copy after reading it.
    bool read_roz_netlist_from_disk(bool keep_stored);
    bool has_roz_netlist_on_disk() const { return m_stored != nullptr; }
    void delete_roz_netlist_from_disk() { m_stored.reset(); }

private:
    std::unique_ptr<ROZ_NETLIST> m_netlist;
    std::unique_ptr<ROZ_NETLIST> m_stored;
    std::uint64_t m_generation = 0;
};
