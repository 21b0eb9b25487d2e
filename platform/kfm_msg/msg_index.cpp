/*
 * Keeps two independent tables under one shared mutex: the suppressed ids, and the registered ids
 * with their kind and modules. Queries take the lock shared, changes take it exclusively. An entry
 * lives as long as it holds a module name, so each register_id needs an unregister_id with the
 * same id and module.
 */
#include "kfm_msg/msg_index.h"

#include "kfm_msg/msg_internal_error.h"

#include <mutex>

namespace {
const char* const MSG_INDEX_SOURCE = "platform/kfm_msg/msg_index";
}

MSG_INDEX* MSG_INDEX::get_default_index()
{
    // Built on first use, before any registrar that uses it, so it outlives them all.
    static MSG_INDEX index;
    return &index;
}

MSG_INDEX::MSG_INDEX() = default;
MSG_INDEX::~MSG_INDEX() = default;

bool MSG_INDEX::is_suppressed(unsigned int id) const
{
    std::shared_lock lock(m_mutex);
    return m_suppressed.count(id) != 0;
}

// The id need not be registered, and repeating a call changes nothing.
void MSG_INDEX::set_suppressed(unsigned int id, bool suppressed)
{
    std::unique_lock lock(m_mutex);
    if (suppressed)
        m_suppressed.insert(id);
    else
        m_suppressed.erase(id);
}

void MSG_INDEX::clear_suppressions()
{
    std::unique_lock lock(m_mutex);
    m_suppressed.clear();
}

void MSG_INDEX::register_id(unsigned int id, MSG_POST_TYPE type, const std::string& module)
{
    if (!msg_post_type_is_registrable(type)) {
        MSG_INTERNAL_ERROR::report("message id " + std::to_string(id) + " registered with unknown kind " +
                                       std::to_string(static_cast<int>(type)),
                                   "MSG", MSG_INDEX_SOURCE, __LINE__);
    }
    // Held from the lookup to the insertion, so two threads that register the same new id cannot
    // both find it absent.
    std::unique_lock lock(m_mutex);
    auto it = m_registered.find(id);
    if (it == m_registered.end()) {
        m_registered.emplace(id, ENTRY{type, {module}});
        return;
    }
    if (it->second.type != type) {
        // Composed while the lock is held, because it reads the entry through the iterator. The
        // lock is released before the error is raised, and the insertion below relies on report
        // not returning.
        std::string condition = "message id " + std::to_string(id) + " registered as " +
                                msg_post_type_name(it->second.type) + " and as " + msg_post_type_name(type);
        lock.unlock();
        MSG_INTERNAL_ERROR::report(condition, "MSG", MSG_INDEX_SOURCE, __LINE__);
    }
    // A multiset keeps duplicates: a module that registers an id twice must unregister it twice
    // before the entry can go.
    it->second.modules.insert(module);
}

void MSG_INDEX::unregister_id(unsigned int id, const std::string& module)
{
    std::unique_lock lock(m_mutex);
    auto it = m_registered.find(id);
    if (it == m_registered.end()) return;
    auto m = it->second.modules.find(module);
    // Erasing by iterator removes a single registration; erasing by name would drop all those of
    // the module at once. An unknown id or module is ignored.
    if (m != it->second.modules.end()) it->second.modules.erase(m);
    if (it->second.modules.empty()) m_registered.erase(it);
}

bool MSG_INDEX::is_registered(unsigned int id) const
{
    std::shared_lock lock(m_mutex);
    return m_registered.count(id) != 0;
}

// Leaves type untouched when it returns false.
bool MSG_INDEX::get_registered_type(unsigned int id, MSG_POST_TYPE& type) const
{
    std::shared_lock lock(m_mutex);
    auto it = m_registered.find(id);
    if (it == m_registered.end()) return false;
    type = it->second.type;
    return true;
}

int MSG_INDEX::get_registered_count() const
{
    std::shared_lock lock(m_mutex);
    return static_cast<int>(m_registered.size());
}

int MSG_INDEX::get_registered_count(const std::string& module) const
{
    // Takes no lock here, since get_registered_ids takes it and a shared_mutex must not be locked
    // again by a thread that already holds it.
    return static_cast<int>(get_registered_ids(module).size());
}

std::vector<unsigned int> MSG_INDEX::get_registered_ids(const std::string& module) const
{
    std::shared_lock lock(m_mutex);
    std::vector<unsigned int> ids;
    // The map is ordered, so the ids come out ascending, each once however often the module
    // registered it.
    for (const auto& [id, entry] : m_registered)
        if (entry.modules.count(module) != 0) ids.push_back(id);
    return ids;
}
