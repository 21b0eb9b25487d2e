/*
 * Holds one partition's named states, database items and links in the partition tree, and walks
 * that tree breadth first. The active state's name is always a key of the state map: the
 * constructor adds it, activation accepts existing names only, and removal reports an error for
 * it. Netlist lookup depends on this, since it asks the active state first and falls back to the
 * netlist that was set directly.
 */
#include "comp_tov/tov_partition.h"

#include "comp_tov/tov_design.h"

#include "db_krb_atom/krb_atom_wif_model.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"

TOV_PARTITION::TOV_PARTITION(TOV_DESIGN* design, int id, std::string name, ZAL_INSTANCE_NAME* instance,
                             TOV_PARTITION* parent)
    : m_design(design), m_id(id), m_name(std::move(name)), m_instance(instance), m_parent(parent)
{
    // Member initializers have already run, so the active name is set and the empty name resolves
    // from the start.
    m_named_states.emplace(m_active_state, std::make_unique<WIF_STATE>());
}

// Defined here because the header only declares R9W_DIRECTIVES, and the unique_ptr needs the full
// type to delete it.
TOV_PARTITION::~TOV_PARTITION() = default;

R9W_DIRECTIVES* TOV_PARTITION::get_or_create_own_r9w()
{
    if (m_own_r9w == nullptr) m_own_r9w = std::make_unique<R9W_DIRECTIVES>();
    // Directives set from elsewhere stay in use; the partition's own set is still made and
    // returned.
    if (m_r9w == nullptr) m_r9w = m_own_r9w.get();
    return m_own_r9w.get();
}

KRB_ATOM_NETLIST* TOV_PARTITION::get_netlist() const
{
    if (const WIF_STATE* active = get_named_state(""))
        if (const WIF_MODEL* model = active->find_model("netlist"))
            if (model->get_type() == KRB_ATOM_WIF_MODEL::s_model_type_string)
                return static_cast<const KRB_ATOM_WIF_MODEL*>(model)->get_netlist();
    return m_netlist;
}

WIF_STATE* TOV_PARTITION::get_named_state(const std::string& name) const
{
    auto it = m_named_states.find(name.empty() ? m_active_state : name);
    return it == m_named_states.end() ? nullptr : it->second.get();
}

WIF_STATE* TOV_PARTITION::create_named_state(const std::string& name)
{
    if (name.empty()) MSG_INTERNAL_ERROR::report("!name.empty()", "TOV", "comp_tov/tov_partition", __LINE__);
    // Inserting a null entry finds out in a single lookup whether the name is taken; an existing
    // state is left untouched.
    auto [it, added] = m_named_states.emplace(name, nullptr);
    if (!added) MSG_INTERNAL_ERROR::report("!has_named_state(name)", "TOV", "comp_tov/tov_partition", __LINE__);
    it->second = std::make_unique<WIF_STATE>();
    return it->second.get();
}

bool TOV_PARTITION::set_active_named_state(const std::string& name)
{
    // The empty name stands for the state that is already active, so there is nothing to switch.
    if (name.empty()) return true;
    if (m_named_states.find(name) == m_named_states.end()) return false;
    m_active_state = name;
    return true;
}

bool TOV_PARTITION::remove_named_state(const std::string& name)
{
    const std::string& key = name.empty() ? m_active_state : name;
    // The empty name resolves to the active state and is therefore reported as well.
    if (key == m_active_state)
        MSG_INTERNAL_ERROR::report("name != active state", "TOV", "comp_tov/tov_partition", __LINE__);
    return m_named_states.erase(key) != 0;
}

std::vector<std::string> TOV_PARTITION::get_named_state_names() const
{
    std::vector<std::string> names;
    // The map is sorted by key, which gives the ascending order.
    for (const auto& [name, state] : m_named_states) names.push_back(name);
    return names;
}

const ZAL_OPTION_INTERFACE* TOV_PARTITION::get_option_target() const { return m_instance; }

ZAL_NAMESPACE* TOV_PARTITION::get_zal() const
{
    // A namespace set on the partition takes precedence over the design's.
    if (m_zal) return m_zal;
    return m_design ? m_design->get_namespace() : nullptr;
}

std::vector<TOV_PARTITION*> TOV_PARTITION::tree() const
{
    std::vector<TOV_PARTITION*> out{const_cast<TOV_PARTITION*>(this)};
    // The result doubles as the queue. The loop uses an index because push_back may move the
    // elements: {root} grows to {root, core, dsp}, then core adds alu at the end.
    for (size_t i = 0; i < out.size(); ++i)
        for (TOV_PARTITION* c : out[i]->m_children) out.push_back(c);
    return out;
}

bool TOV_PARTITION::has_pr_sub_partitions() const
{
    for (TOV_PARTITION* p : TOV_PARTITION_TREE_RANGE{begin_sub_tree(), end_sub_tree()})
        if (p->is_pr_partition()) return true;
    return false;
}

TOV_PARTITION_TREE_RANGE TOV_PARTITION::walk_tree() const
{
    return {TOV_PARTITION_TREE_ITERATOR(const_cast<TOV_PARTITION*>(this), {}), TOV_PARTITION_TREE_ITERATOR()};
}

TOV_PARTITION_TREE_ITERATOR TOV_PARTITION::begin_sub_tree() const
{
    // Starts from the children's level with no partition in front, so this one is left out, unlike
    // in walk_tree.
    return TOV_PARTITION_TREE_ITERATOR(nullptr, {begin_child()});
}

bool TOV_PARTITION::contains(const ZAL_INSTANCE_NAME* name) const
{
    if (!m_instance) return false;
    // Climbs from the name to the root comparing pointers, not text, so an equal path held by
    // another object does not match. A null name gives false.
    for (const ZAL_INSTANCE_NAME* n = name; n; n = n->get_parent())
        if (n == m_instance) return true;
    return false;
}

TOV_DATABASE_ITEM* TOV_PARTITION::get_database_item(const std::string& name)
{
    TOV_DATABASE_ITEM* item = nullptr;
    for (const auto& held : m_database_items)
        if (held->get_name() == name) item = held.get();
    if (item == nullptr) {
        const WIF_PATH path(m_design != nullptr ? m_design->get_database_path() : std::string());
        m_database_items.push_back(std::make_unique<TOV_DATABASE_ITEM>(name, path));
        item = m_database_items.back().get();
    }
    // Set on every call, so a read-only flag changed after the item was made takes effect the next
    // time it is requested.
    item->get_database()->set_read_only(m_read_only || (m_design != nullptr && m_design->is_database_read_only()));
    return item;
}

TOV_PARTITION_LEVEL_ITERATOR::TOV_PARTITION_LEVEL_ITERATOR(TOV_PARTITION* start)
{
    // A null start leaves the queue empty, which equals the end.
    if (start) m_queue.push_back(start);
}

void TOV_PARTITION_LEVEL_ITERATOR::advance()
{
    if (m_queue.empty()) return;
    // The front is saved before it is erased. Its children go behind the siblings still waiting,
    // which keeps the walk level by level.
    TOV_PARTITION* p = m_queue.front();
    m_queue.erase(m_queue.begin());
    for (TOV_PARTITION* c : p->get_children()) m_queue.push_back(c);
}
