/*
 * Passes netlist creation events to registered observers and holds them back during a bulk
 * rebuild. Suppressor objects and the notify methods share one counter: while it is above zero
 * creations go unreported, and the suppressor that brings it back to zero sends a single reorder
 * report.
 */
#include "vrl_roz/roz_callback_mgr.h"

#include "vrl_roz/roz_netlist.h"

#include <algorithm>

// Null is refused here because the notify loops call through each pointer unchecked.
void ROZ_CALLBACK_MGR::add_observer(ROZ_CALLBACK_OBSERVER* observer)
{
    if (observer != nullptr && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void ROZ_CALLBACK_MGR::remove_observer(ROZ_CALLBACK_OBSERVER* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool ROZ_CALLBACK_MGR::any_observers_of_create_node_or_edge_events() const
{
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [](const ROZ_CALLBACK_OBSERVER* o) { return o->observes_create_node_or_edge(); });
}

// The loop walks the live list, so a callback must not add or remove observers.
void ROZ_CALLBACK_MGR::notify_node_created(ROZ_NODE* node)
{
    if (is_suppressed()) return;
    for (ROZ_CALLBACK_OBSERVER* o : m_observers)
        if (o->observes_create_node_or_edge()) o->node_created(node);
}

void ROZ_CALLBACK_MGR::notify_edge_created(ROZ_EDGE* edge)
{
    if (is_suppressed()) return;
    for (ROZ_CALLBACK_OBSERVER* o : m_observers)
        if (o->observes_create_node_or_edge()) o->edge_created(edge);
}

// The atoms are copied for the later report; the manager must outlive this object.
ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING(
    ROZ_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms)
    : m_manager(netlist != nullptr ? netlist->get_callback_mgr() : nullptr), m_atoms(atoms)
{
    if (m_manager != nullptr) ++m_manager->m_suppressors;
}

ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING::~SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING()
{
    if (m_manager == nullptr) return;
    // With nested suppressors only the last to end reports, with its own atoms: 2 to 1 stays
    // silent, 1 to 0 notifies.
    if (--m_manager->m_suppressors > 0) return;
    // Observer code must not throw out of a destructor.
    try {
        for (ROZ_CALLBACK_OBSERVER* o : m_manager->m_observers) o->netlist_reordered(m_atoms);
    } catch (...) {
    }
}
