#pragma once
// Wire-driver properties of a routing graph and the route category getter
// they consult. The driver of a routing wire is the tile its element starts
// in (MOLP_ROUTE_INFO::get_driver_location); the properties keep the graph
// and the getter they were made with.
#include "vlg_molp/molp_types.h"

class DEV_BASIC_INFO;
class MOLP_ROUTE_GRAPH;
class MOLP_ROUTE_INFO;

class MOLP_ROUTE_CATEGORY_GETTER {
public:
    virtual ~MOLP_ROUTE_CATEGORY_GETTER() = default;
    virtual int get_category(MOLP_ELEMENT element) const = 0;
};

// The category getter over a device's basic information: 1 for an element
// kind the basic information describes, 0 for any other.
class MOLP_ROUTE_BASIC_INFO_WRAPPER : public MOLP_ROUTE_CATEGORY_GETTER {
public:
    explicit MOLP_ROUTE_BASIC_INFO_WRAPPER(const DEV_BASIC_INFO* basic_info = nullptr) : m_basic_info(basic_info) {}
    void set_basic_info(const DEV_BASIC_INFO* basic_info) { m_basic_info = basic_info; }
    int get_category(MOLP_ELEMENT element) const override;

private:
    const DEV_BASIC_INFO* m_basic_info;
};

class MOLP_ROUTE_WIRE_DRIVER_PROPERTIES {
public:
    MOLP_ROUTE_WIRE_DRIVER_PROPERTIES(const MOLP_ROUTE_GRAPH* graph, const MOLP_ROUTE_CATEGORY_GETTER* categories)
        : m_graph(graph), m_categories(categories)
    {
    }
    const MOLP_ROUTE_GRAPH* get_route_graph() const { return m_graph; }
    const MOLP_ROUTE_CATEGORY_GETTER* get_category_getter() const { return m_categories; }
    // The tile that drives a routing wire; (-1, -1) for any other gid.
    void get_driver_location(const MOLP_ROUTE_INFO* route_info, MOLP_GID gid, int* x, int* y) const;

private:
    const MOLP_ROUTE_GRAPH* m_graph;
    const MOLP_ROUTE_CATEGORY_GETTER* m_categories;
};
