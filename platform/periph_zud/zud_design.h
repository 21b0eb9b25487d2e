#pragma once
// The periphery placement design: cells with their requirements, links
// between cells, and the placer directives per cell type. Cells belong to
// their ZUD_DESIGN; a cell's requirements and links belong to the cell's
// design too.
#include "periph_zud/zud_region.h"
#include "periph_zud/zud_symbol.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ZUD_DESIGN;
class ZUD_LINK;
class ZUD_LOCATION;
class ZUD_MODULE;

class ZUD_DESIGN_ELEMENT {
public:
    virtual ~ZUD_DESIGN_ELEMENT() = default;
    int id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const char* cname() const { return m_name.c_str(); }
    void set_name(const std::string& name) { m_name = name; }

protected:
    ZUD_DESIGN_ELEMENT(int id, std::string name) : m_id(id), m_name(std::move(name)) {}

private:
    int m_id;
    std::string m_name;
};

// What a cell's location must offer: a resource of the name with one of
// the values (a property-only requirement carries the null symbol: any
// resource of the name will do). count is the units a use takes; flags are
// kept for the modules.
class ZUD_REQUIREMENT {
public:
    ZUD_REQUIREMENT(ZUD_SYMBOL name, ZUD_VAL value, int count, int flags);
    ZUD_REQUIREMENT(ZUD_SYMBOL name, std::vector<ZUD_VAL> values, int count, int flags);

    ZUD_SYMBOL name() const { return m_name; }
    // The first value (the null symbol when there is none).
    ZUD_VAL value() const { return m_values.empty() ? ZUD_VAL() : m_values.front(); }
    const std::vector<ZUD_VAL>& values() const { return m_values; }
    bool is_property_only() const { return m_values.size() == 1 && m_values.front().is_null(); }
    bool accepts(ZUD_VAL value) const;
    int count() const { return m_count; }
    int flags() const { return m_flags; }
    // "VCCIO=1.8V", or "VCCIO" for a property-only requirement, "IOSTD=A|B"
    // for several values.
    std::string to_string() const;

private:
    ZUD_SYMBOL m_name;
    std::vector<ZUD_VAL> m_values;
    int m_count;
    int m_flags;
};

class ZUD_CELL : public ZUD_DESIGN_ELEMENT {
public:
    ~ZUD_CELL() override;

    ZUD_DESIGN* design() const { return m_design; }
    ZUD_SYMBOL type() const { return m_type; }
    bool has_type(ZUD_SYMBOL type) const { return m_type == type; }
    // The atom id the cell stands for; -1 when none.
    long long payload() const { return m_payload; }
    void set_payload(long long payload);

    // Makes child a child of this cell; a cell has one parent. A child that
    // has another parent, or a cell added below itself, is an internal error.
    void add_child(ZUD_CELL* child);
    ZUD_CELL* parent() const { return m_parent; }
    const std::vector<ZUD_CELL*>& children() const { return m_children; }
    void get_children(std::vector<ZUD_CELL*>& out, ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    // Depth first, children in order; out is cleared first.
    void get_descendants(std::vector<ZUD_CELL*>& out, ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    // This cell or its nearest ancestor of the type; null when none.
    ZUD_CELL* ancestor(ZUD_SYMBOL type) const;
    ZUD_CELL* top() const;

    void add_module(ZUD_MODULE* module);
    const std::vector<ZUD_MODULE*>& modules() const { return m_modules; }
    // The first module given, else that of the nearest ancestor; null when none.
    ZUD_MODULE* module() const;

    void set_region(const ZUD_REGION_CONSTRAINT& region) { m_region = region; }
    const ZUD_REGION_CONSTRAINT& region() const { return m_region; }

    // Adds a copy of the requirement; the same name and values twice is
    // kept once.
    void add_requirement(const ZUD_REQUIREMENT& requirement);
    // A requirement of the name with the value among its values (any value
    // for the null symbol).
    bool has_requirement(ZUD_SYMBOL name, ZUD_VAL value = ZUD_VAL()) const;
    const ZUD_REQUIREMENT* requirement(ZUD_SYMBOL name, ZUD_VAL value = ZUD_VAL()) const;
    // Appends to out the requirements of the name (all for NULL_VALUE) with
    // the value (any for the null symbol); flags is kept for the modules.
    void get_requirements(std::vector<const ZUD_REQUIREMENT*>& out, ZUD_SYMBOL name = ZUD_SYMBOL::NULL_VALUE,
                          ZUD_VAL value = ZUD_VAL(), int flags = 0) const;
    const std::vector<std::unique_ptr<ZUD_REQUIREMENT>>& get_requirements() const { return m_requirements; }
    // Removes the requirements of the name with the value (any for the null
    // symbol); true when one went.
    bool remove_requirement(ZUD_SYMBOL name, ZUD_VAL value = ZUD_VAL());

    // Where the cell is placed; null when it is not.
    ZUD_LOCATION* location() const { return m_location; }
    bool is_placed() const { return m_location != nullptr; }
    // Whether the placement's later stages must leave the cell in place.
    bool is_locked() const { return m_locked; }
    // A requirement cell stands for a rule, not for a thing on its
    // location: its requirements bind what options and multi-values offer
    // (a bank's supply voltage) but take none of their capacity.
    void set_requirement_cell(bool on) { m_requirement_cell = on; }
    bool is_requirement_cell() const { return m_requirement_cell; }
    // Links that name this cell, first or second, in creation order.
    const std::vector<ZUD_LINK*>& links() const { return m_links; }

private:
    friend class ZUD_DESIGN;
    friend class ZUD_LINK;
    friend class ZUD_PLACER;
    ZUD_CELL(ZUD_DESIGN* design, int id, ZUD_SYMBOL type, const std::string& name);

    ZUD_DESIGN* m_design;
    ZUD_SYMBOL m_type;
    long long m_payload = -1;
    ZUD_CELL* m_parent = nullptr;
    std::vector<ZUD_CELL*> m_children;
    std::vector<ZUD_MODULE*> m_modules;
    ZUD_REGION_CONSTRAINT m_region;
    std::vector<std::unique_ptr<ZUD_REQUIREMENT>> m_requirements;
    ZUD_LOCATION* m_location = nullptr;
    bool m_locked = false;
    bool m_requirement_cell = false;
    std::vector<ZUD_LINK*> m_links;
};

// A connection between a port of one cell and a port of another that the
// placement must keep (constraint type: the modules' own code).
class ZUD_LINK {
public:
    static ZUD_LINK* create(ZUD_CELL* from, ZUD_SYMBOL from_port, ZUD_CELL* to, ZUD_SYMBOL to_port,
                            int constraint_type);
    ZUD_CELL* first_cell() const { return m_from; }
    ZUD_SYMBOL first_port() const { return m_from_port; }
    ZUD_CELL* second_cell() const { return m_to; }
    ZUD_SYMBOL second_port() const { return m_to_port; }
    int constraint_type() const { return m_type; }

private:
    friend class ZUD_DESIGN;
    ZUD_LINK(ZUD_CELL* from, ZUD_SYMBOL from_port, ZUD_CELL* to, ZUD_SYMBOL to_port, int type)
        : m_from(from), m_from_port(from_port), m_to(to), m_to_port(to_port), m_type(type)
    {
    }
    ZUD_CELL* m_from;
    ZUD_SYMBOL m_from_port;
    ZUD_CELL* m_to;
    ZUD_SYMBOL m_to_port;
    int m_type;
};

class ZUD_DESIGN {
public:
    ZUD_DESIGN();
    ~ZUD_DESIGN();
    ZUD_DESIGN(const ZUD_DESIGN&) = delete;
    ZUD_DESIGN& operator=(const ZUD_DESIGN&) = delete;

    ZUD_CELL* create_cell(ZUD_SYMBOL type, const std::string& name);
    // Every cell, in creation order.
    const std::vector<ZUD_CELL*>& get_cells() const { return m_cells; }
    const std::vector<ZUD_CELL*>& get_cells(ZUD_SYMBOL type) const;
    void get_cells(std::vector<ZUD_CELL*>& out, ZUD_SYMBOL type) const { out = get_cells(type); }
    // The first cell of the payload; null when none.
    ZUD_CELL* get_cell_by_payload(long long payload) const;
    const std::vector<ZUD_LINK*>& get_links() const { return m_link_list; }

    // Placer directives per cell type.
    void set_directive(int directive, ZUD_SYMBOL cell_type, bool on);
    bool test_directive(int directive, ZUD_SYMBOL cell_type) const;

private:
    friend class ZUD_CELL;
    friend class ZUD_LINK;
    void payload_changed(ZUD_CELL* cell, long long old_payload);

    std::vector<std::unique_ptr<ZUD_CELL>> m_owned;
    std::vector<ZUD_CELL*> m_cells;
    std::unordered_map<int, std::vector<ZUD_CELL*>> m_by_type;
    std::unordered_map<long long, ZUD_CELL*> m_by_payload;
    std::vector<std::unique_ptr<ZUD_LINK>> m_links;
    std::vector<ZUD_LINK*> m_link_list;
    std::set<std::pair<int, int>> m_directives;
};

// Sets a placer directive (ZUD_PLACER's directive codes) for the cells of
// the type.
void zud_directive_type2bool_set(ZUD_DESIGN* design, int directive, ZUD_SYMBOL cell_type, bool on = true);
