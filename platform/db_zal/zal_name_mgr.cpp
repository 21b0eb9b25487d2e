/*
 * Keeps the process-wide registry of names and namespaces. A name's id is its index in m_names, so
 * the id counter and that vector must advance together. One namespace at a time can be the current
 * cap inst, and unregistering it clears that pointer.
 */
#include "db_zal/zal_namespace.h"

#include <algorithm>

ZAL_NAME_MGR* zal_get_current_name_mgr()
{
    // Never destroyed: namespaces and names held by other process-wide
    // objects are released during exit in whatever order those go, and each
    // release still reaches the registry.
    static ZAL_NAME_MGR* const manager = new ZAL_NAME_MGR();
    return manager;
}

ZAL_NAMESPACE* zal_get_global_namespace() { return zal_get_current_name_mgr()->get_global_namespace(); }

ZAL_INSTANCE_NAME* ZAL_NAME_MGR::get_iname(uint32_t id) const
{
    return id < m_names.size() ? m_names[id] : nullptr;
}

uint32_t ZAL_NAME_MGR::allocate_id(ZAL_INSTANCE_NAME* name)
{
    uint32_t id = m_next_id++;
    m_names.push_back(name);
    return id;
}

void ZAL_NAME_MGR::release_id(uint32_t id)
{
    // The slot is emptied but kept, since removing it would shift the index of the later ids.
    if (id < m_names.size()) m_names[id] = nullptr;
}

void ZAL_NAME_MGR::register_namespace(ZAL_NAMESPACE* ns) { m_namespaces.push_back(ns); }

void ZAL_NAME_MGR::unregister_namespace(ZAL_NAMESPACE* ns)
{
    m_namespaces.erase(std::remove(m_namespaces.begin(), m_namespaces.end(), ns), m_namespaces.end());
    if (m_cap_inst == ns) m_cap_inst = nullptr;
}

void ZAL_NAME_MGR::open_cap_inst(ZAL_NAMESPACE* ns) { m_cap_inst = ns; }

void ZAL_NAME_MGR::close_cap_inst_for_delete(ZAL_NAMESPACE* ns)
{
    if (m_cap_inst == ns) m_cap_inst = nullptr;
}

void ZAL_NAME_MGR::replace_cap_inst(ZAL_NAMESPACE* old, ZAL_NAMESPACE* replacement)
{
    // The replacement also takes effect when no cap inst is open.
    if (m_cap_inst == old || m_cap_inst == nullptr) m_cap_inst = replacement;
}
