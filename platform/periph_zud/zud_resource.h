#pragma once
// What a location offers to the requirements of the cells placed on it or
// below it. Five forms:
//   simple          one value, capacity units, each use takes units_per_use
//   constant        a fixed list of values, all offered at once
//   option          a list of choices; the first user picks one and every
//                   later user of the resource, at any holder, must want it;
//                   its capacity bounds the users at each holder (holders
//                   share the choice, not the room: a bank and its clusters
//                   pick one function together, each cluster taking one)
//   multi-value     a list of values; each user narrows what is left to the
//                   values it accepts
//   summary-active  a name over member resources (not owned): a requirement
//                   of that name is met by its members, one use from each
//                   of as many members as the requirement's count; a
//                   summary without a name stands for its members under
//                   their own names (a cluster so offers the resources of
//                   its pads)
// A capacity of 0 or less bounds nothing; otherwise (but for an option) it
// bounds the units that the users of the resource take together (a requirement takes its count,
// times units_per_use for a simple resource). A resource is added to one or
// more locations; the one given the owned flag deletes it. A requirement
// cell (ZUD_CELL::set_requirement_cell) binds values and takes no units.
#include "periph_zud/zud_symbol.h"

#include <utility>
#include <vector>

class ZUD_LOCATION;

enum ZUD_RESOURCE_KIND : int {
    ZUD_RESOURCE_SIMPLE = 0,
    ZUD_RESOURCE_CONSTANT = 1,
    ZUD_RESOURCE_OPTION = 2,
    ZUD_RESOURCE_MULTIVALUE = 3,
    ZUD_RESOURCE_SUMMARY_ACTIVE = 4,
};

class ZUD_RESOURCE {
public:
    static ZUD_RESOURCE* create_simple(ZUD_SYMBOL name, ZUD_VAL value, int capacity, int units_per_use);
    static ZUD_RESOURCE* create_constant(ZUD_SYMBOL name, ZUD_VAL value, int capacity);
    static ZUD_RESOURCE* create_constant(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& values, int capacity);
    static ZUD_RESOURCE* create_option(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& choices, int capacity);
    static ZUD_RESOURCE* create_option(ZUD_SYMBOL name, const std::vector<ZUD_VAL>& choices, int capacity);
    static ZUD_RESOURCE* create_multivalue(ZUD_SYMBOL name, const std::vector<ZUD_SYMBOL>& values, int capacity);
    static ZUD_RESOURCE* create_summary_active(const std::vector<ZUD_RESOURCE*>& members, ZUD_SYMBOL name);

    ~ZUD_RESOURCE();
    ZUD_RESOURCE(const ZUD_RESOURCE&) = delete;
    ZUD_RESOURCE& operator=(const ZUD_RESOURCE&) = delete;

    ZUD_RESOURCE_KIND kind() const { return m_kind; }
    ZUD_SYMBOL name() const { return m_name; }
    // The values as made (choices of an option, the single value of a
    // simple resource); empty for a summary-active resource.
    const std::vector<ZUD_VAL>& values() const { return m_values; }
    bool has_value(ZUD_VAL value) const;
    int capacity() const { return m_capacity; }
    int units_per_use() const { return m_units_per_use; }
    const std::vector<ZUD_RESOURCE*>& members() const { return m_members; }
    // A summary-active resource with a member of the name.
    bool has_member_named(ZUD_SYMBOL name) const;

    // Placement state: units in use, and what an option or multi-value
    // still allows (empty: nothing bound yet, every value is allowed).
    int used() const { return m_used; }
    // Units in use through one holder (an option's capacity bounds these).
    int used_at(const ZUD_LOCATION* holder) const;
    const std::vector<ZUD_VAL>& bound() const { return m_bound; }
    // The values a new user may still ask for.
    const std::vector<ZUD_VAL>& allowed() const { return m_bound.empty() ? m_values : m_bound; }

    // Resources alive in the process (made and not yet deleted).
    static long get_live_count();

private:
    friend class ZUD_PLACER;
    void set_used_at(const ZUD_LOCATION* holder, int used);
    ZUD_RESOURCE(ZUD_RESOURCE_KIND kind, ZUD_SYMBOL name, std::vector<ZUD_VAL> values, int capacity,
                 int units_per_use);

    ZUD_RESOURCE_KIND m_kind;
    ZUD_SYMBOL m_name;
    std::vector<ZUD_VAL> m_values;
    int m_capacity;
    int m_units_per_use;
    std::vector<ZUD_RESOURCE*> m_members;
    int m_used = 0;
    std::vector<std::pair<const ZUD_LOCATION*, int>> m_used_at;
    std::vector<ZUD_VAL> m_bound;
};
