/*
 * Owns the current netlist and one stored netlist, both held in memory, and copies or moves
 * between them. Each change of the current netlist raises a generation counter, which the binding
 * compares to notice that its netlist is gone.
 */
#include "vrl_roz/roz_manager.h"

#include "comp_zof_facade/cmp_facade.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>

ROZ_MANAGER* ROZ_MANAGER::get()
{
    static ROZ_MANAGER manager;
    return &manager;
}

void ROZ_MANAGER::reset()
{
    ROZ_MANAGER* manager = get();
    manager->delete_roz_netlist();
    manager->delete_roz_netlist_from_disk();
    // The generation is not set back, so a number recorded before a reset cannot match a netlist
    // made after it.
    manager->m_tov_enabled = false;
    manager->m_model_in_memory = false;
    manager->m_num_corner_changes = 0;
}

ROZ_NETLIST* ROZ_MANAGER::create_roz_netlist(const CMP_FACADE* cmp)
{
    if (!m_netlist) {
        // A null facade gives family 0. The facade is ignored when a netlist already exists.
        m_netlist = std::make_unique<ROZ_NETLIST>(cmp != nullptr ? static_cast<int>(cmp->get_internal_family()) : 0);
        ++m_generation;
    }
    return m_netlist.get();
}

void ROZ_MANAGER::delete_roz_netlist()
{
    if (!m_netlist) return;
    m_netlist.reset();
    ++m_generation;
}

bool ROZ_MANAGER::write_roz_netlist_to_disk()
{
    if (!m_netlist) return false;
    // The copy stored before goes first: a large netlist is not held three
    // times while it is copied.
    delete_roz_netlist_from_disk();
    m_stored = m_netlist->clone();
    return true;
}

bool ROZ_MANAGER::move_roz_netlist_to_disk()
{
    if (!m_netlist) return false;
    m_stored = std::move(m_netlist);
    // Must be taken before the increment, as views know the netlist by this number: moved under 5,
    // it is stored with 5 while the counter goes to 6.
    m_stored_generation = m_generation;
    ++m_generation;
    return true;
}

bool ROZ_MANAGER::write_roz_corners_to_disk(const std::vector<ROZ_TIMING_MODEL>& corners)
{
    if (!m_netlist || !m_stored) return false;
    // Edges pair up by id, and ids beyond the smaller netlist are left out: 100 against 90 edges
    // copies ids 0 to 89.
    const std::size_t edges = std::min(m_netlist->get_num_edges(), m_stored->get_num_edges());
    for (const ROZ_TIMING_MODEL& model : corners) {
        const int from = m_netlist->get_corner_manager()->get_internal_corner(model);
        if (from < 0) continue;
        // The same model can have different corner numbers in the two netlists, say 2 here and 0
        // in the copy, so delays are read with `from` and written with `to`.
        const int to = m_stored->get_corner_manager()->insert_corner(model, m_stored.get());
        for (std::size_t id = 0; id < edges; ++id) {
            const ROZ_EDGE* source = m_netlist->get_edge(id);
            ROZ_EDGE* target = m_stored->get_edge(id);
            if (source == nullptr || target == nullptr) continue;
            int delays[4];
            source->get_4_delays_for_corner(from, delays);
            target->set_4_delays_for_corner(to, delays);
        }
    }
    return true;
}

bool ROZ_MANAGER::read_roz_netlist_from_disk(bool keep_stored)
{
    if (!m_stored) return false;
    if (keep_stored)
        m_netlist = m_stored->clone();
    else {
        m_netlist = std::move(m_stored);
        m_stored_generation = 0;
    }
    ++m_generation;
    return true;
}
