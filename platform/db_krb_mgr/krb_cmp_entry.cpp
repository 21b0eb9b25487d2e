/*
 * Keeps a process-wide map from namespace pointer to the entries made for it, with one mutex held
 * during each lookup or change. Creation fills a slot, rebinding moves it to another key,
 * destruction removes it. The lock covers the map alone, so callers must drop their raw pointers
 * before the entries are destroyed.
 */
#include "db_krb_mgr/krb_cmp_entry.h"

#include "db_krb_mgr/krb_chip_db_entry.h"

#include <map>
#include <mutex>

namespace {

struct REGISTRY {
    std::mutex mutex;
    std::map<const ZAL_NAMESPACE*, std::unique_ptr<KRB_DB_ENTRIES>> entries;
};

REGISTRY& registry()
{
    // Never deleted, so the registry stays usable while other static objects are destroyed at
    // exit.
    static REGISTRY* r = new REGISTRY;
    return *r;
}

} // namespace

KRB_DB_ENTRIES::KRB_DB_ENTRIES() : m_chip(std::make_unique<KRB_CHIP_DB_ENTRY>()) {}

KRB_DB_ENTRIES::~KRB_DB_ENTRIES() = default;

KRB_DB_ENTRIES* KRB_CMP_ENTRY::get_db_entries(const ZAL_NAMESPACE* name_space)
{
    REGISTRY& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(name_space);
    return it == r.entries.end() ? nullptr : it->second.get();
}

KRB_DB_ENTRIES* KRB_CMP_ENTRY::get_db_entries_no_update(const ZAL_NAMESPACE* name_space)
{
    return get_db_entries(name_space);
}

KRB_DB_ENTRIES* KRB_CMP_ENTRY::create_db_entries(const ZAL_NAMESPACE* name_space)
{
    REGISTRY& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.entries[name_space];
    if (!slot) slot = std::make_unique<KRB_DB_ENTRIES>();
    return slot.get();
}

void KRB_CMP_ENTRY::rebind_db_entries(const ZAL_NAMESPACE* from, const ZAL_NAMESPACE* to)
{
    REGISTRY& r = registry();
    std::lock_guard lock(r.mutex);
    if (from == to || r.entries.count(to) != 0) return;
    auto it = r.entries.find(from);
    if (it == r.entries.end()) return;
    // Only the unique_ptr moves, so pointers handed out earlier stay valid; inserting into a map
    // leaves `it` usable for the erase.
    r.entries.emplace(to, std::move(it->second));
    r.entries.erase(it);
}

void KRB_CMP_ENTRY::destroy_db_entries(const ZAL_NAMESPACE* name_space)
{
    // Declared before the lock, so it is destroyed after the mutex is released and the entries'
    // destructors run unlocked.
    std::unique_ptr<KRB_DB_ENTRIES> gone;
    REGISTRY& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(name_space);
    if (it == r.entries.end()) return;
    gone = std::move(it->second);
    r.entries.erase(it);
}
