/*
 * Builds the resources that locations offer and answers queries about their values, members and
 * units in use. The factories all go through one private constructor, which fixes the kind, values
 * and capacity and adds the object to a process-wide live count; the destructor takes it off
 * again. Usage is kept per holder in a short list that used_at reads and set_used_at writes.
 */
#include "periph_zud/zud_resource.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<long> zud_resource_live{0};

std::vector<ZUD_VAL> zud_resource_vals(const std::vector<ZUD_SYMBOL>& symbols)
{
    std::vector<ZUD_VAL> vals;
    zud_symbols_to_vals(symbols, vals);
    return vals;
}

} // namespace

// A units_per_use of 0 or less is raised to 1, so a use always takes at least one unit.
ZUD_RESOURCE::ZUD_RESOURCE(ZUD_RESOURCE_KIND kind, ZUD_SYMBOL name, std::vector<ZUD_VAL> values, int capacity,
                           int units_per_use)
    : m_kind(kind), m_name(name), m_values(std::move(values)), m_capacity(capacity),
      m_units_per_use(std::max(1, units_per_use))
{
    ++zud_resource_live;
}

ZUD_RESOURCE::~ZUD_RESOURCE()
{
    --zud_resource_live;
}

long ZUD_RESOURCE::get_live_count()
{
    return zud_resource_live.load();
}

ZUD_RESOURCE* ZUD_RESOURCE::create_simple(ZUD_SYMBOL name, ZUD_VAL value, int capacity, int units_per_use)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_SIMPLE, name, {value}, capacity, units_per_use);
}

ZUD_RESOURCE* ZUD_RESOURCE::create_constant(ZUD_SYMBOL name, ZUD_VAL value, int capacity)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_CONSTANT, name, {value}, capacity, 1);
}

ZUD_RESOURCE* ZUD_RESOURCE::create_constant(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& values, int capacity)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_CONSTANT, name, zud_resource_vals(values), capacity, 1);
}

ZUD_RESOURCE* ZUD_RESOURCE::create_option(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& choices, int capacity)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_OPTION, name, zud_resource_vals(choices), capacity, 1);
}

ZUD_RESOURCE* ZUD_RESOURCE::create_option(ZUD_SYMBOL name, const std::vector<ZUD_VAL>& choices, int capacity)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_OPTION, name, choices, capacity, 1);
}

ZUD_RESOURCE* ZUD_RESOURCE::create_multivalue(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& values, int capacity)
{
    return new ZUD_RESOURCE(ZUD_RESOURCE_MULTIVALUE, name, zud_resource_vals(values), capacity, 1);
}

// Null entries are dropped, so later loops over m_members can dereference without a check. Order
// and duplicates are kept. The members must outlive the summary, which holds only their addresses.
ZUD_RESOURCE* ZUD_RESOURCE::create_summary_active(const std::vector<ZUD_RESOURCE*>& members, ZUD_SYMBOL name)
{
    auto* r = new ZUD_RESOURCE(ZUD_RESOURCE_SUMMARY_ACTIVE, name, {}, 0, 1);
    for (ZUD_RESOURCE* m : members)
        if (m != nullptr) r->m_members.push_back(m);
    return r;
}

int ZUD_RESOURCE::used_at(const ZUD_LOCATION* holder) const
{
    for (const auto& [h, used] : m_used_at)
        if (h == holder) return used;
    return 0;
}

// Setting 0 for a known holder keeps its entry at 0, and for an unknown holder adds none; used_at
// answers 0 in both cases.
void ZUD_RESOURCE::set_used_at(const ZUD_LOCATION* holder, int used)
{
    for (auto& [h, n] : m_used_at)
        if (h == holder) {
            n = used;
            return;
        }
    if (used != 0) m_used_at.emplace_back(holder, used);
}

// A summary asks its members in turn, nested summaries included. Other kinds search the values as
// made, so a value already ruled out by m_bound is still found.
bool ZUD_RESOURCE::has_value(ZUD_VAL value) const
{
    if (m_kind == ZUD_RESOURCE_SUMMARY_ACTIVE) {
        for (const ZUD_RESOURCE* m : m_members)
            if (m->has_value(value)) return true;
        return false;
    }
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

// Looks one level deep only: names inside a nested summary are not searched.
bool ZUD_RESOURCE::has_member_named(ZUD_SYMBOL name) const
{
    for (const ZUD_RESOURCE* m : m_members)
        if (m->m_name == name) return true;
    return false;
}
