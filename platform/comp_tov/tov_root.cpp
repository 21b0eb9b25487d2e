/*
 * Keeps the process's designs in a map by revision name, with the name of the current one beside
 * it. Lookups with an empty name go through that name, so each change to the map has to keep it in
 * step.
 */
#include "comp_tov/tov_root.h"

#include "comp_tov/tov_source_database.h"

TOV_ROOT::TOV_ROOT() = default;
TOV_ROOT::~TOV_ROOT() = default;

TOV_ROOT* TOV_ROOT::get()
{
    static TOV_ROOT root;
    return &root;
}

TOV_DESIGN* TOV_ROOT::get_design(const std::string& revision) const
{
    auto it = m_designs.find(revision.empty() ? m_current : revision);
    return it == m_designs.end() ? nullptr : it->second.get();
}

TOV_DESIGN* TOV_ROOT::create_design(const std::string& revision, ZAL_NAMESPACE* ns, bool make_current)
{
    auto& slot = m_designs[revision];
    // Replacing a revision destroys its former design, so pointers to it handed out earlier become
    // invalid.
    slot = std::make_unique<TOV_DESIGN>(revision, ns);
    if (make_current || m_designs.size() == 1) m_current = revision;
    return slot.get();
}

void TOV_ROOT::destroy_design(const std::string& revision)
{
    m_designs.erase(revision);
    // When the current design goes, the revision whose name sorts first takes its place.
    if (m_current == revision) m_current = m_designs.empty() ? "" : m_designs.begin()->first;
}

bool TOV_ROOT::has_partitions() const
{
    TOV_DESIGN* d = get_design();
    return d && d->get_num_partitions() > 1;
}

// The WIF manager is kept: only the designs and the source database are dropped.
void TOV_ROOT::reset()
{
    m_designs.clear();
    m_current.clear();
    m_source_database.reset();
}

WIF_MANAGER* TOV_ROOT::get_wif_manager()
{
    if (!m_wif_manager) m_wif_manager = std::make_unique<WIF_MANAGER>();
    return m_wif_manager.get();
}

void TOV_ROOT::set_source_database(std::unique_ptr<TOV_SOURCE_DATABASE> database)
{
    m_source_database = std::move(database);
}
