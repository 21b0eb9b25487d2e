/*
 * Owns the partitions and database items of one design revision and answers lookups over them.
 * Partitions are only ever appended, so a partition's id is its index and the top stays at index
 * 0. Both kinds of object are held through unique_ptr, which keeps the plain pointers handed out
 * valid while the vectors grow.
 */
#include "comp_tov/tov_design.h"

#include "db_zal/zal_namespace.h"

#include "kfm_msg/msg_internal_error.h"

namespace {
const char* const SOURCE = "platform/comp_tov/tov_design";
}

TOV_DESIGN::TOV_DESIGN(std::string revision, ZAL_NAMESPACE* ns) : m_revision(std::move(revision)), m_namespace(ns) {}

TOV_DESIGN::~TOV_DESIGN() = default;

const ZAL_OPTION_INTERFACE* TOV_DESIGN::get_option_interface() const { return m_namespace; }

TOV_PARTITION* TOV_DESIGN::create_partition(const std::string& name, ZAL_INSTANCE_NAME* instance,
                                            TOV_PARTITION* parent)
{
    // find_partition returns the first match, so a second partition of the same name could not be
    // found by name.
    if (find_partition(name)) MSG_INTERNAL_ERROR::report("!find_partition(name)", "TOV", SOURCE, __LINE__);
    // Both sides must agree: the first partition has no parent and every later one has.
    if (m_partitions.empty() != (parent == nullptr))
        MSG_INTERNAL_ERROR::report("(parent == nullptr) == m_partitions.empty()", "TOV", SOURCE, __LINE__);
    if (!instance && !parent && m_namespace) instance = m_namespace->get_root();
    int id = static_cast<int>(m_partitions.size());
    m_partitions.push_back(std::make_unique<TOV_PARTITION>(this, id, name, instance, parent));
    TOV_PARTITION* p = m_partitions.back().get();
    // The parent's child list is what the tree walks follow; the constructor only sets the upward
    // link.
    if (parent) parent->add_child(p);
    return p;
}

std::vector<TOV_PARTITION*> TOV_DESIGN::get_partitions() const
{
    std::vector<TOV_PARTITION*> out;
    for (const auto& p : m_partitions) out.push_back(p.get());
    return out;
}

TOV_PARTITION* TOV_DESIGN::find_partition(const std::string& name) const
{
    for (const auto& p : m_partitions)
        if (p->get_name() == name) return p.get();
    return nullptr;
}

TOV_PARTITION* TOV_DESIGN::get_partition_by_id(int id) const
{
    // The range test comes before the cast, as a negative id would turn into a huge index.
    return id >= 0 && id < get_num_partitions() ? m_partitions[static_cast<size_t>(id)].get() : nullptr;
}

TOV_PARTITION* TOV_DESIGN::get_partition(const ZAL_INSTANCE_NAME* name) const
{
    TOV_PARTITION* best = nullptr;
    int best_depth = -1;
    for (const auto& p : m_partitions) {
        // contains() is false for a partition without an instance, so the depth below is never
        // asked of a null name.
        if (!p->contains(name)) continue;
        int depth = p->get_instance_name()->get_hierarchy_depth();
        // Starting from -1 lets a root of depth 0 win; at equal depth the partition created first
        // is kept.
        if (depth > best_depth) {
            best = p.get();
            best_depth = depth;
        }
    }
    return best;
}

bool TOV_DESIGN::has_pr_partition() const
{
    for (const auto& p : m_partitions)
        if (p->is_pr_partition()) return true;
    return false;
}

std::vector<TOV_PARTITION*> TOV_DESIGN::get_pr_partitions() const
{
    std::vector<TOV_PARTITION*> out;
    for (const auto& p : m_partitions)
        if (p->is_pr_partition()) out.push_back(p.get());
    return out;
}

std::string TOV_DESIGN::get_database_path() const
{
    return m_db_dir + "/" + m_revision + "." + TOV_STATE::to_string(m_snapshot);
}

TOV_DATABASE_ITEM* TOV_DESIGN::add_database_item(const std::string& name, const WIF_PATH& path)
{
    m_items.push_back(std::make_unique<TOV_DATABASE_ITEM>(name, path));
    return m_items.back().get();
}

void TOV_DESIGN::resolve_path(WIF_PATH* path, int mode) const
{
    if (path == nullptr) return;
    // The mode is a bit mask, so 3 fills in both parts. A part that is already set is kept.
    if ((mode & 1) != 0 && path->get_dir().empty()) path->set_dir(m_db_dir);
    if ((mode & 2) != 0 && path->get_revision().empty()) path->set_revision(m_revision);
}

TOV_PARTITION* TOV_DESIGN::get_partition_of_netlist(const KRB_ATOM_NETLIST* netlist) const
{
    // Without this test, null would match the first partition that has no netlist.
    if (netlist == nullptr) return nullptr;
    for (const auto& p : m_partitions)
        if (p->get_netlist() == netlist) return p.get();
    return nullptr;
}
