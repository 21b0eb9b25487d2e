/*
 * Builds the tree of cells that a placement works on, with the requirements, links and directives
 * attached to it. The design creates and owns the cells and links; parent, child and link pointers
 * between cells are plain and own nothing. A payload set on a cell is passed to the design, which
 * keeps its payload index in step. Tree queries walk up parent pointers or down child lists and
 * rely on add_child keeping the tree free of cycles.
 */
#include "periph_zud/zud_design.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

// The do/while wrapper makes the check one statement, so it can be an unbraced loop body as in
// add_child.
#define ZUD_DESIGN_CHECK(cond)                                                                                        \
    do {                                                                                                               \
        if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "ZUD", "platform/periph_zud/zud_design", __LINE__);            \
    } while (0)

ZUD_REQUIREMENT::ZUD_REQUIREMENT(ZUD_SYMBOL name, ZUD_VAL value, int count, int flags)
    : m_name(name), m_values{value}, m_count(count), m_flags(flags)
{
}

ZUD_REQUIREMENT::ZUD_REQUIREMENT(ZUD_SYMBOL name, std::vector<ZUD_VAL> values, int count, int flags)
    : m_name(name), m_values(std::move(values)), m_count(count), m_flags(flags)
{
    // An empty list becomes one null value, so the requirement counts as property-only instead of
    // as one that has no values.
    if (m_values.empty()) m_values.emplace_back();
}

bool ZUD_REQUIREMENT::accepts(ZUD_VAL value) const
{
    // Plain equality search: the null value of a property-only requirement gets no special
    // treatment as a wildcard here.
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

std::string ZUD_REQUIREMENT::to_string() const
{
    if (is_property_only()) return m_name.name();
    std::string text = m_name.name() + "=";
    for (std::size_t i = 0; i < m_values.size(); ++i) text += (i ? "|" : "") + m_values[i].to_string();
    return text;
}

ZUD_CELL::ZUD_CELL(ZUD_DESIGN* design, int id, ZUD_SYMBOL type, const std::string& name)
    : ZUD_DESIGN_ELEMENT(id, name), m_design(design), m_type(type)
{
}

ZUD_CELL::~ZUD_CELL() = default;

void ZUD_CELL::set_payload(long long payload)
{
    // The old value must be read before it is overwritten, because the design finds the stale
    // index entry by it. The new value must be stored before the call, because payload_changed
    // reads it back from the cell.
    const long long old = m_payload;
    m_payload = payload;
    m_design->payload_changed(this, old);
}

void ZUD_CELL::add_child(ZUD_CELL* child)
{
    ZUD_DESIGN_CHECK(child != nullptr);
    ZUD_DESIGN_CHECK(child->m_design == m_design);
    // Adding the same child again does nothing; this has to come before the parent check, which
    // would report it.
    if (child->m_parent == this) return;
    ZUD_DESIGN_CHECK(child->m_parent == nullptr);
    // The walk starts at this cell, so it catches a cell added to itself as well as one added
    // below its own descendant. A cycle would keep top() and the other upward walks from ending.
    for (const ZUD_CELL* c = this; c != nullptr; c = c->m_parent) ZUD_DESIGN_CHECK(c != child);
    child->m_parent = this;
    m_children.push_back(child);
}

void ZUD_CELL::get_children(std::vector<ZUD_CELL*>& out, ZUD_SYMBOL type) const
{
    out.clear();
    for (ZUD_CELL* c : m_children)
        if (type.is_null() || c->m_type == type) out.push_back(c);
}

void ZUD_CELL::get_descendants(std::vector<ZUD_CELL*>& out, ZUD_SYMBOL type) const
{
    out.clear();
    // Each stack entry holds a cell and the index of its next child to visit, which gives
    // depth-first order without recursion. This cell itself is not put in out.
    std::vector<std::pair<const ZUD_CELL*, std::size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [c, next] = stack.back();
        if (next == c->m_children.size()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced through a reference into the stack, so this must happen before
        // emplace_back below, which may move the entries and leave c and next dangling.
        ZUD_CELL* child = c->m_children[next++];
        // The type filters only what is reported; the walk still goes down through cells of other
        // types.
        if (type.is_null() || child->m_type == type) out.push_back(child);
        stack.emplace_back(child, 0);
    }
}

ZUD_CELL* ZUD_CELL::ancestor(ZUD_SYMBOL type) const
{
    for (const ZUD_CELL* c = this; c != nullptr; c = c->m_parent)
        if (c->m_type == type) return const_cast<ZUD_CELL*>(c);
    return nullptr;
}

ZUD_CELL* ZUD_CELL::top() const
{
    const ZUD_CELL* c = this;
    while (c->m_parent != nullptr) c = c->m_parent;
    return const_cast<ZUD_CELL*>(c);
}

void ZUD_CELL::add_module(ZUD_MODULE* module)
{
    // Null and repeated modules are ignored. Order matters, since module() returns the front one.
    if (module != nullptr && std::find(m_modules.begin(), m_modules.end(), module) == m_modules.end())
        m_modules.push_back(module);
}

ZUD_MODULE* ZUD_CELL::module() const
{
    for (const ZUD_CELL* c = this; c != nullptr; c = c->m_parent)
        if (!c->m_modules.empty()) return c->m_modules.front();
    return nullptr;
}

namespace {

// A null name or null value acts as a wildcard, so with both null every requirement matches.
bool zud_requirement_matches(const ZUD_REQUIREMENT& r, ZUD_SYMBOL name, ZUD_VAL value)
{
    return (name.is_null() || r.name() == name) && (value.is_null() || r.accepts(value));
}

} // namespace

void ZUD_CELL::add_requirement(const ZUD_REQUIREMENT& requirement)
{
    // Values are compared in order, so A|B and B|A are both kept. Count and flags are not
    // compared: on a repeat the first requirement stays with its own.
    for (const auto& r : m_requirements)
        if (r->name() == requirement.name() && r->values() == requirement.values()) return;
    // Held by pointer so that the addresses handed out by requirement() survive growth of the
    // vector; they last until the requirement is removed.
    m_requirements.push_back(std::make_unique<ZUD_REQUIREMENT>(requirement));
}

bool ZUD_CELL::has_requirement(ZUD_SYMBOL name, ZUD_VAL value) const
{
    return requirement(name, value) != nullptr;
}

const ZUD_REQUIREMENT* ZUD_CELL::requirement(ZUD_SYMBOL name, ZUD_VAL value) const
{
    for (const auto& r : m_requirements)
        if (zud_requirement_matches(*r, name, value)) return r.get();
    return nullptr;
}

void ZUD_CELL::get_requirements(std::vector<const ZUD_REQUIREMENT*>& out, ZUD_SYMBOL name, ZUD_VAL value,
                                int /*flags*/) const
{
    for (const auto& r : m_requirements)
        if (zud_requirement_matches(*r, name, value)) out.push_back(r.get());
}

bool ZUD_CELL::remove_requirement(ZUD_SYMBOL name, ZUD_VAL value)
{
    const std::size_t before = m_requirements.size();
    // A requirement goes as a whole even when only one of its values matches: removing A also
    // drops A|B.
    std::erase_if(m_requirements, [&](const auto& r) { return zud_requirement_matches(*r, name, value); });
    return m_requirements.size() != before;
}

ZUD_LINK* ZUD_LINK::create(ZUD_CELL* from, ZUD_SYMBOL from_port, ZUD_CELL* to, ZUD_SYMBOL to_port,
                           int constraint_type)
{
    ZUD_DESIGN_CHECK(from != nullptr && to != nullptr);
    ZUD_DESIGN_CHECK(from->m_design == to->m_design);
    ZUD_DESIGN* design = from->m_design;
    design->m_links.emplace_back(new ZUD_LINK(from, from_port, to, to_port, constraint_type));
    ZUD_LINK* link = design->m_links.back().get();
    design->m_link_list.push_back(link);
    from->m_links.push_back(link);
    // A link from a cell to itself is listed once on that cell, not twice.
    if (to != from) to->m_links.push_back(link);
    return link;
}

ZUD_DESIGN::ZUD_DESIGN() = default;

ZUD_DESIGN::~ZUD_DESIGN() = default;

ZUD_CELL* ZUD_DESIGN::create_cell(ZUD_SYMBOL type, const std::string& name)
{
    // The id is the cell's index in creation order; payload_changed compares ids to decide which
    // cell came first.
    const int id = static_cast<int>(m_owned.size());
    m_owned.emplace_back(new ZUD_CELL(this, id, type, name));
    ZUD_CELL* cell = m_owned.back().get();
    m_cells.push_back(cell);
    m_by_type[type.id()].push_back(cell);
    return cell;
}

const std::vector<ZUD_CELL*>& ZUD_DESIGN::get_cells(ZUD_SYMBOL type) const
{
    // A shared empty list lets an unknown type return a reference without adding an entry to the
    // map.
    static const std::vector<ZUD_CELL*> none;
    auto it = m_by_type.find(type.id());
    return it == m_by_type.end() ? none : it->second;
}

ZUD_CELL* ZUD_DESIGN::get_cell_by_payload(long long payload) const
{
    auto it = m_by_payload.find(payload);
    return it == m_by_payload.end() ? nullptr : it->second;
}

// Keeps each non-negative payload mapped to the lowest-id cell that carries it. If cells 0 and 1
// both carry 7 and cell 0 changes to 9, the entry for 7 passes to cell 1 and 9 is entered for cell
// 0.
void ZUD_DESIGN::payload_changed(ZUD_CELL* cell, long long old_payload)
{
    auto it = m_by_payload.find(old_payload);
    if (it != m_by_payload.end() && it->second == cell) {
        m_by_payload.erase(it);
        for (ZUD_CELL* c : m_cells)
            if (c != cell && c->payload() == old_payload) {
                m_by_payload.emplace(old_payload, c);
                break;
            }
    }
    // Negative payloads mean none and stay out of the index.
    if (cell->payload() >= 0) {
        auto [entry, inserted] = m_by_payload.try_emplace(cell->payload(), cell);
        if (!inserted && entry->second->id() > cell->id()) entry->second = cell;
    }
}

void ZUD_DESIGN::set_directive(int directive, ZUD_SYMBOL cell_type, bool on)
{
    // A directive is on exactly when its pair is in the set, so setting or clearing it twice is
    // harmless and one never set tests false.
    if (on)
        m_directives.emplace(directive, cell_type.id());
    else
        m_directives.erase({directive, cell_type.id()});
}

bool ZUD_DESIGN::test_directive(int directive, ZUD_SYMBOL cell_type) const
{
    return m_directives.count({directive, cell_type.id()}) != 0;
}

void zud_directive_type2bool_set(ZUD_DESIGN* design, int directive, ZUD_SYMBOL cell_type, bool on)
{
    ZUD_DESIGN_CHECK(design != nullptr);
    design->set_directive(directive, cell_type, on);
}
