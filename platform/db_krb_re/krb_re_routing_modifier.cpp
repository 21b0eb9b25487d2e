#include "db_krb_re/krb_re_routing_modifier.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {
constexpr const char* SOURCE = "platform/db_krb_re/krb_re_routing_modifier";
}

KRB_RE_ROUTING_MODIFIER::KRB_RE_ROUTING_MODIFIER(KRB_RE_ROUTING* routing, std::string name)
    : m_routing(routing), m_name(std::move(name))
{
    if (m_routing == nullptr) MSG_INTERNAL_ERROR::report("routing != NULL", "KRB", SOURCE, __LINE__);
}

KRB_RE_ROUTING_NODE KRB_RE_ROUTING_MODIFIER::append_root(int route_graph_id)
{
    if (route_graph_id < 0) MSG_INTERNAL_ERROR::report("route_graph_id >= 0", "KRB", SOURCE, __LINE__);
    KRB_RE_ROUTING::FOREST& f = m_routing->m_forest;
    // Walk back from the last root: routers add roots mostly in order.
    int before = f.last_root();
    while (before != KRB_RE_ROUTING::FOREST::NONE && f.data(before) > route_graph_id) before = f.prev_sibling(before);
    if (f.first_root() == KRB_RE_ROUTING::FOREST::NONE || before == f.last_root())
        return KRB_RE_ROUTING_NODE(f.append_root(route_graph_id), route_graph_id);
    const int id = f.add_node(route_graph_id);
    if (before == KRB_RE_ROUTING::FOREST::NONE) f.insert_before(f.first_root(), id);
    else f.insert_after(before, id);
    return KRB_RE_ROUTING_NODE(id, route_graph_id);
}

KRB_RE_ROUTING_NODE KRB_RE_ROUTING_MODIFIER::append_child(const KRB_RE_ROUTING_NODE& parent, int route_graph_id)
{
    KRB_RE_ROUTING::FOREST& f = m_routing->m_forest;
    if (!parent.is_valid() || std::size_t(parent.get_id()) >= f.num_node_ids() || f.is_free(parent.get_id()))
        MSG_INTERNAL_ERROR::report("parent.is_valid()", "KRB", SOURCE, __LINE__);
    if (route_graph_id < 0) MSG_INTERNAL_ERROR::report("route_graph_id >= 0", "KRB", SOURCE, __LINE__);
    int before = f.last_child(parent.get_id());
    while (before != KRB_RE_ROUTING::FOREST::NONE && f.data(before) > route_graph_id) before = f.prev_sibling(before);
    const int id = f.add_node(route_graph_id);
    if (before == KRB_RE_ROUTING::FOREST::NONE) {
        const int first = f.first_child(parent.get_id());
        if (first == KRB_RE_ROUTING::FOREST::NONE) f.append_child_node(parent.get_id(), id);
        else f.insert_before(first, id);
    } else {
        f.insert_after(before, id);
    }
    return KRB_RE_ROUTING_NODE(id, route_graph_id);
}

void KRB_RE_ROUTING_MODIFIER::attach_term(const KRB_RE_ROUTING_NODE& node, const KRB_RE_TERM_REF& term)
{
    auto& terms = m_routing->m_terms[node.get_id()];
    if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
}

void KRB_RE_ROUTING_MODIFIER::create_from_network(const KRB_RE_ROUTING::FOREST& forest)
{
    m_routing->clear();
    m_routing->m_forest = forest;
}
