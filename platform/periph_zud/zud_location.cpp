/*
 * Connects locations into a graph in which one location may have several parents, and answers
 * queries over it. add_child records both directions of an edge and refuses cycles, which the
 * downward walk needs in order to end. Upward and downward walks visit a location once even when
 * several paths lead to it. Locations also hold resources, owned or borrowed, and routing nodes,
 * which belong to the device.
 */
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_resource.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <unordered_set>

#define ZUD_LOCATION_CHECK(cond)                                                                                      \
    do {                                                                                                               \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "ZUD", "platform/periph_zud/zud_location", __LINE__);          \
    } while (0)

ZUD_LOCATION::ZUD_LOCATION(ZUD_DEVICE* device, int id, ZUD_SYMBOL type, const std::string& name)
    : m_device(device), m_id(id), m_type(type), m_name(name)
{
}

ZUD_LOCATION::~ZUD_LOCATION()
{
    // Borrowed resources are left alone. When several locations hold the same resource, at most
    // one may own it, or it would be deleted twice.
    for (const HELD& held : m_resources)
        if (held.owned) delete held.resource;
}

void ZUD_LOCATION::set_payload(long long payload)
{
    // The device needs the old payload to find the stale index entry and reads the new one from
    // the location, so the store must fall between the two.
    const long long old = m_payload;
    m_payload = payload;
    m_device->payload_changed(this, old);
}

void ZUD_LOCATION::set_exact_coordinate(int x, int y, int z)
{
    m_has_coordinate = true;
    m_x = x;
    m_y = y;
    m_z = z;
}

// Searches upward through all parents until other turns up. A location counts as below itself,
// which add_child uses to refuse a location as its own child.
bool ZUD_LOCATION::is_below(const ZUD_LOCATION* other) const
{
    std::vector<const ZUD_LOCATION*> todo{this};
    std::unordered_set<const ZUD_LOCATION*> seen{this};
    while (!todo.empty()) {
        const ZUD_LOCATION* l = todo.back();
        todo.pop_back();
        if (l == other) return true;
        // The seen set keeps an ancestor shared by several paths from being searched again for
        // each path.
        for (const ZUD_LOCATION* p : l->m_parents)
            if (seen.insert(p).second) todo.push_back(p);
    }
    return false;
}

void ZUD_LOCATION::add_child(ZUD_LOCATION* child)
{
    ZUD_LOCATION_CHECK(child != nullptr);
    ZUD_LOCATION_CHECK(child->m_device == m_device);
    if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) return;
    // If child were already above this location, the new edge would close a cycle, and
    // get_descendants could go round it without end, since it remembers only locations with
    // several parents.
    ZUD_LOCATION_CHECK(!is_below(child));
    m_children.push_back(child);
    child->m_parents.push_back(this);
}

ZUD_LOCATION* ZUD_LOCATION::parent(ZUD_SYMBOL type) const
{
    for (ZUD_LOCATION* p : m_parents)
        if (type.is_null() || p->m_type == type) return p;
    return nullptr;
}

ZUD_LOCATION* ZUD_LOCATION::child(ZUD_SYMBOL type, int index) const
{
    // The index counts only children of the wanted type, because the decrement is skipped for
    // others. With children of types A, B, A, index 1 for A gives the third child. A negative
    // index finds none.
    for (ZUD_LOCATION* c : m_children)
        if ((type.is_null() || c->m_type == type) && index-- == 0) return c;
    return nullptr;
}

void ZUD_LOCATION::get_children(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type) const
{
    out.clear();
    for (ZUD_LOCATION* c : m_children)
        if (type.is_null() || c->m_type == type) out.push_back(c);
}

void ZUD_LOCATION::get_descendants(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type) const
{
    out.clear();
    // Only a location with several parents can be reached twice (its
    // parents are each reached once): those alone are remembered.
    std::unordered_set<const ZUD_LOCATION*> shared_seen;
    std::vector<std::pair<const ZUD_LOCATION*, std::size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        // These are references into the stack and become invalid at the emplace_back below, so the
        // index is advanced before that.
        auto& [l, next] = stack.back();
        if (next == l->m_children.size()) {
            stack.pop_back();
            continue;
        }
        ZUD_LOCATION* c = l->m_children[next++];
        // Skipping a shared location also skips its subtree, which was walked the first time. If A
        // and B both have child C, C is reported under A and passed over under B.
        if (c->m_parents.size() > 1 && !shared_seen.insert(c).second) continue;
        // Locations of other types are left out of the result but still walked through.
        if (type.is_null() || c->m_type == type) out.push_back(c);
        stack.emplace_back(c, 0);
    }
}

std::vector<ZUD_LOCATION*> ZUD_LOCATION::descendants(ZUD_SYMBOL type) const
{
    std::vector<ZUD_LOCATION*> out;
    get_descendants(out, type);
    return out;
}

namespace {

// Ancestors of a location, breadth first, each once; the location itself
// first when with_self is set.
template <typename VISIT>
void zud_location_walk_up(const ZUD_LOCATION* from, bool with_self, VISIT visit)
{
    std::vector<const ZUD_LOCATION*> queue{from};
    std::unordered_set<const ZUD_LOCATION*> seen{from};
    // Indexed rather than iterated, because the queue grows inside the loop. A visitor that
    // returns true ends the walk.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const ZUD_LOCATION* l = queue[i];
        if ((i > 0 || with_self) && visit(const_cast<ZUD_LOCATION*>(l))) return;
        for (const ZUD_LOCATION* p : l->parents())
            if (seen.insert(p).second) queue.push_back(p);
    }
}

} // namespace

ZUD_LOCATION* ZUD_LOCATION::ancestor(ZUD_SYMBOL type) const
{
    ZUD_LOCATION* found = nullptr;
    // The walk is breadth first and starts with this location, so the first match is the one with
    // the fewest steps up, possibly this location itself.
    zud_location_walk_up(this, true, [&](ZUD_LOCATION* l) {
        if (l->type() != type) return false;
        found = l;
        return true;
    });
    return found;
}

void ZUD_LOCATION::get_ancestors_with_type(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type) const
{
    // Matches are appended, nearest first, without clearing out, unlike get_children and
    // get_descendants. This location is not considered.
    zud_location_walk_up(this, false, [&](ZUD_LOCATION* l) {
        if (l->type() == type) out.push_back(l);
        return false;
    });
}

void ZUD_LOCATION::get_ancestors_with_resource(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL name,
                                               ZUD_VAL value) const
{
    // The test goes through resource(), so members of a nameless active summary count, while a
    // name found only as a TYPE value does not.
    zud_location_walk_up(this, false, [&](ZUD_LOCATION* l) {
        if (l->resource(name, value) != nullptr) out.push_back(l);
        return false;
    });
}

void ZUD_LOCATION::add_resource(ZUD_RESOURCE* resource, bool owned)
{
    ZUD_LOCATION_CHECK(resource != nullptr);
    // On a repeated add the owned flag of the first call stands.
    for (const HELD& held : m_resources)
        if (held.resource == resource) return;
    m_resources.push_back({resource, owned});
}

bool ZUD_LOCATION::has_resource(ZUD_SYMBOL name) const
{
    // A name also counts as present when it is a value of a TYPE resource. resource() has no such
    // rule, so it can return null for a name that passes here.
    static const ZUD_SYMBOL type_name = ZUD_SYMBOL::use("TYPE");
    for (const HELD& held : m_resources) {
        if (held.resource->name() == name) return true;
        if (held.resource->name() == type_name && held.resource->has_value(ZUD_VAL(name))) return true;
        if (held.resource->kind() == ZUD_RESOURCE_SUMMARY_ACTIVE && held.resource->name().is_null() &&
            held.resource->has_member_named(name))
            return true;
    }
    return false;
}

ZUD_RESOURCE* ZUD_LOCATION::resource(ZUD_SYMBOL name, ZUD_VAL value) const
{
    for (const HELD& held : m_resources) {
        if (held.resource->name() == name && (value.is_null() || held.resource->has_value(value)))
            return held.resource;
        // A nameless active summary stands in for its members: the matching member is returned,
        // not the summary. Held resources are tried in the order they were added, so an earlier
        // summary's member comes before a later direct match.
        if (held.resource->kind() == ZUD_RESOURCE_SUMMARY_ACTIVE && held.resource->name().is_null())
            for (ZUD_RESOURCE* m : held.resource->members())
                if (m->name() == name && (value.is_null() || m->has_value(value))) return m;
    }
    return nullptr;
}

std::vector<ZUD_RESOURCE*> ZUD_LOCATION::resources(ZUD_SYMBOL name) const
{
    std::vector<ZUD_RESOURCE*> out;
    // Lists only resources held directly; members of summaries are not expanded, even when
    // resource() would find them.
    for (const HELD& held : m_resources)
        if (name.is_null() || held.resource->name() == name) out.push_back(held.resource);
    return out;
}

ZUD_RR_NODE* ZUD_RR_NODE::create(ZUD_LOCATION* location, ZUD_SYMBOL name, bool is_source, bool is_sink)
{
    ZUD_LOCATION_CHECK(location != nullptr);
    ZUD_DEVICE* device = location->m_device;
    // The device owns the node; the location and the device's node list keep plain pointers to it.
    device->m_rr_nodes.emplace_back(new ZUD_RR_NODE(location, name, is_source, is_sink));
    ZUD_RR_NODE* node = device->m_rr_nodes.back().get();
    device->m_rr_node_list.push_back(node);
    location->m_rr_nodes.push_back(node);
    return node;
}

void ZUD_RR_NODE::add_fanout(ZUD_RR_NODE* node)
{
    ZUD_LOCATION_CHECK(node != nullptr);
    // Checking the fan-out side is enough, because both directions are recorded together below.
    if (std::find(m_fanouts.begin(), m_fanouts.end(), node) != m_fanouts.end()) return;
    m_fanouts.push_back(node);
    node->m_fanins.push_back(this);
}
