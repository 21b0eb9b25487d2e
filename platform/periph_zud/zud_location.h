#pragma once
// A location of the periphery placement device: a type, a name, an id
// unique in its device, an optional payload (the device global id it stands
// for), optional exact coordinates, any number of parents and children, the
// resources it offers and the cells placed on it. Locations belong to their
// ZUD_DEVICE; a location deletes the resources it was given as owner.
// Walks over parents and children visit a location once even where several
// paths lead to it.
#include "periph_zud/zud_symbol.h"

#include <string>
#include <vector>

class ZUD_CELL;
class ZUD_DEVICE;
class ZUD_RESOURCE;
class ZUD_RR_NODE;

class ZUD_LOCATION {
public:
    ~ZUD_LOCATION();
    ZUD_LOCATION(const ZUD_LOCATION&) = delete;
    ZUD_LOCATION& operator=(const ZUD_LOCATION&) = delete;

    ZUD_DEVICE* device() const { return m_device; }
    ZUD_SYMBOL type() const { return m_type; }
    bool has_type(ZUD_SYMBOL type) const { return m_type == type; }
    const std::string& name() const { return m_name; }
    const char* cname() const { return m_name.c_str(); }
    void set_name(const std::string& name) { m_name = name; }
    int id() const { return m_id; }

    // -1 when none.
    long long payload() const { return m_payload; }
    void set_payload(long long payload);
    void set_exact_coordinate(int x, int y, int z);
    bool has_exact_coordinate() const { return m_has_coordinate; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    int z() const { return m_z; }
    // Locations here have no partial extents.
    bool allows_partial_extents() const { return false; }

    // Makes child a child of this location (a location may have several
    // parents). Adding a location below itself is an internal error; adding
    // a child twice does nothing.
    void add_child(ZUD_LOCATION* child);
    const std::vector<ZUD_LOCATION*>& children() const { return m_children; }
    const std::vector<ZUD_LOCATION*>& parents() const { return m_parents; }
    // The first parent of the type (any type for NULL_VALUE); null when none.
    ZUD_LOCATION* parent(ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    // The index-th child of the type (any type for NULL_VALUE); null when none.
    ZUD_LOCATION* child(ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE, int index = 0) const;
    void get_children(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    // Every location below this one (depth first, children in order), of the
    // type or of any type for NULL_VALUE. out is cleared first.
    void get_descendants(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    std::vector<ZUD_LOCATION*> descendants(ZUD_SYMBOL type = ZUD_SYMBOL::NULL_VALUE) const;
    // The nearest location of the type among this one and its ancestors
    // (breadth first, parents in order); null when none.
    ZUD_LOCATION* ancestor(ZUD_SYMBOL type) const;
    bool has_ancestor(ZUD_SYMBOL type) const { return ancestor(type) != nullptr; }
    // Ancestors (not this location) in breadth-first order; appended to out.
    void get_ancestors_with_type(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL type) const;
    // Ancestors carrying a resource of the name offering the value (any value
    // for the null symbol); appended to out.
    void get_ancestors_with_resource(std::vector<ZUD_LOCATION*>& out, ZUD_SYMBOL name,
                                     ZUD_VAL value = ZUD_VAL()) const;

    // Adds a resource; the location deletes it when owned. Adding the same
    // resource twice to one location does nothing.
    void add_resource(ZUD_RESOURCE* resource, bool owned);
    // True when the location itself carries a resource of the name, a
    // "TYPE" resource with that name among its values, or a nameless
    // summary-active resource with a member of the name.
    bool has_resource(ZUD_SYMBOL name) const;
    // The first resource of the location itself (or member of a nameless
    // summary-active resource of it) with the name that offers the value
    // (any value for the null symbol); null when none.
    ZUD_RESOURCE* resource(ZUD_SYMBOL name, ZUD_VAL value = ZUD_VAL()) const;
    // The location's own resources of the name (all for NULL_VALUE).
    std::vector<ZUD_RESOURCE*> resources(ZUD_SYMBOL name = ZUD_SYMBOL::NULL_VALUE) const;

    // Cells placed here.
    const std::vector<ZUD_CELL*>& get_cells() const { return m_cells; }
    const std::vector<ZUD_RR_NODE*>& rr_nodes() const { return m_rr_nodes; }

private:
    friend class ZUD_DEVICE;
    friend class ZUD_PLACER;
    friend class ZUD_RR_NODE;
    ZUD_LOCATION(ZUD_DEVICE* device, int id, ZUD_SYMBOL type, const std::string& name);
    bool is_below(const ZUD_LOCATION* other) const;

    struct HELD {
        ZUD_RESOURCE* resource;
        bool owned;
    };

    ZUD_DEVICE* m_device;
    int m_id;
    ZUD_SYMBOL m_type;
    std::string m_name;
    long long m_payload = -1;
    bool m_has_coordinate = false;
    int m_x = -1, m_y = -1, m_z = -1;
    std::vector<ZUD_LOCATION*> m_parents;
    std::vector<ZUD_LOCATION*> m_children;
    std::vector<HELD> m_resources;
    std::vector<ZUD_CELL*> m_cells;
    std::vector<ZUD_RR_NODE*> m_rr_nodes;
};

// A routing node of the periphery model, on a location; the device owns it.
class ZUD_RR_NODE {
public:
    // A node of the name on the location; is_source / is_sink say whether
    // signals enter or leave the periphery there.
    static ZUD_RR_NODE* create(ZUD_LOCATION* location, ZUD_SYMBOL name, bool is_source, bool is_sink);

    ZUD_LOCATION* location() const { return m_location; }
    ZUD_SYMBOL name() const { return m_name; }
    bool is_source() const { return m_is_source; }
    bool is_sink() const { return m_is_sink; }
    int capacity() const { return m_capacity; }
    void set_capacity(int capacity) { m_capacity = capacity; }
    // -1 when none (the routing element's global id otherwise).
    long long payload() const { return m_payload; }
    void set_payload(long long payload) { m_payload = payload; }
    // An edge from this node to node; a repeated edge is kept once.
    void add_fanout(ZUD_RR_NODE* node);
    const std::vector<ZUD_RR_NODE*>& fanouts() const { return m_fanouts; }
    const std::vector<ZUD_RR_NODE*>& fanins() const { return m_fanins; }

private:
    friend class ZUD_DEVICE;
    ZUD_RR_NODE(ZUD_LOCATION* location, ZUD_SYMBOL name, bool is_source, bool is_sink)
        : m_location(location), m_name(name), m_is_source(is_source), m_is_sink(is_sink)
    {
    }

    ZUD_LOCATION* m_location;
    ZUD_SYMBOL m_name;
    bool m_is_source;
    bool m_is_sink;
    int m_capacity = 1;
    long long m_payload = -1;
    std::vector<ZUD_RR_NODE*> m_fanouts;
    std::vector<ZUD_RR_NODE*> m_fanins;
};
