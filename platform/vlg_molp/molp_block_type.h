#pragma once
// Block types of the placement graph: each element kind that blocks can have
// comes with its physical implementations, and each implementation with its
// size, its ports and its sub-locations.
#include "vlg_molp/molp_types.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

class MOLP_ROUTE_INFO;

// A contiguous run of gids, first to last inclusive; both illegal when empty.
class MOLP_GID_RANGE {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = MOLP_GID;
        using difference_type = std::ptrdiff_t;
        using pointer = const MOLP_GID*;
        using reference = MOLP_GID;

        iterator() = default;
        explicit iterator(MOLP_GID at) : m_at(at) {}
        MOLP_GID operator*() const { return m_at; }
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        friend bool operator==(iterator a, iterator b) { return a.m_at == b.m_at; }
        friend bool operator!=(iterator a, iterator b) { return a.m_at != b.m_at; }

    private:
        MOLP_GID m_at = 0;
    };

    MOLP_GID_RANGE() = default;
    MOLP_GID_RANGE(MOLP_GID first, std::uint32_t count)
        : m_first(count == 0 ? MOLP_ILLEGAL_GID : first), m_last(count == 0 ? MOLP_ILLEGAL_GID : first + count - 1)
    {
    }

    MOLP_GID first() const { return m_first; }
    MOLP_GID last() const { return m_last; }
    bool empty() const { return m_first == MOLP_ILLEGAL_GID; }
    std::uint32_t size() const { return empty() ? 0 : m_last - m_first + 1; }
    iterator begin() const { return iterator(empty() ? 0 : m_first); }
    iterator end() const { return iterator(empty() ? 0 : m_last + 1); }

private:
    MOLP_GID m_first = MOLP_ILLEGAL_GID;
    MOLP_GID m_last = MOLP_ILLEGAL_GID;
};

// One port of a physical implementation. A port whose bits are routing
// elements has one routing element per bit on every block of the
// implementation, numbered consecutively.
class MOLP_BLK_PORT_INFO {
public:
    MOLP_BLK_PORT_INFO(std::string name, int type, int port_type_index, int width, MOLP_ELEMENT route_element,
                       int route_offset)
        : m_name(std::move(name)),
          m_type(type),
          m_port_type_index(port_type_index),
          m_width(width),
          m_route_element(route_element),
          m_route_offset(route_offset)
    {
    }

    // MOLP_PORT_OUTPUT (1) or MOLP_PORT_INPUT (2).
    int get_type() const { return m_type; }
    int get_port_type_index() const { return m_port_type_index; }
    const std::string& get_name() const { return m_name; }
    const std::string& get_identifier() const { return m_name; }
    int get_width() const { return m_width; }
    // The routing element kind of the port's bits; 0 when it has none.
    MOLP_ELEMENT get_route_element() const { return m_route_element; }
    // Position of the port's first routing element among the block's port
    // routing elements; -1 when it has none.
    int get_route_offset() const { return m_route_offset; }
    // Whether each of the port's routing elements carries a route-programming
    // setting of its own.
    bool is_rpi() const { return m_rpi; }
    void set_rpi(bool rpi) { m_rpi = rpi; }
    // The bit the configuration-bit device names NAME (a bit's names are
    // separated by "|"); -1 when it names none.
    int find_icd_bit(const std::string& name) const;
    void set_icd_names(std::vector<std::string> names) { m_icd_names = std::move(names); }

    // The gids of the port's routing elements on the block `block_gid`;
    // empty when the port has none or the route information does not know
    // the block.
    MOLP_GID_RANGE get_gid_range(MOLP_GID block_gid, const MOLP_ROUTE_INFO* route_info) const;
    MOLP_GID_RANGE::iterator begin_valid_gids(MOLP_GID block_gid, const MOLP_ROUTE_INFO* route_info) const
    {
        return get_gid_range(block_gid, route_info).begin();
    }
    MOLP_GID_RANGE::iterator end_valid_gids(MOLP_GID block_gid, const MOLP_ROUTE_INFO* route_info) const
    {
        return get_gid_range(block_gid, route_info).end();
    }

private:
    std::string m_name;
    int m_type;
    int m_port_type_index;
    int m_width;
    MOLP_ELEMENT m_route_element;
    int m_route_offset;
    bool m_rpi = false;
    std::vector<std::string> m_icd_names;
};

class MOLP_PHYS_IMPL {
public:
    struct CHILD {
        MOLP_ELEMENT element;
        const MOLP_PHYS_IMPL* implementation;
        int count;
    };

    MOLP_PHYS_IMPL(MOLP_ELEMENT element, int kind, std::string name, int width, int height)
        : m_element(element), m_kind(kind), m_name(std::move(name)), m_width(width), m_height(height)
    {
    }

    MOLP_ELEMENT get_element_enum() const { return m_element; }
    // The implementation kind code.
    int get_type() const { return m_kind; }
    const std::string& get_name() const { return m_name; }
    int get_width() const { return m_width; }
    int get_height() const { return m_height; }
    // 0 for an implementation without sub-blocks, else one more than the
    // highest level of its sub-blocks.
    int get_level() const { return m_level; }

    const std::vector<MOLP_BLK_PORT_INFO>& get_port_infos() const { return m_ports; }
    // The port of that name; null when there is none.
    const MOLP_BLK_PORT_INFO* find_port(const std::string& name) const;
    // Number of routing elements of all ports of one block.
    int get_num_port_route_elements() const { return m_num_port_route_elements; }

    const std::vector<CHILD>& get_children() const { return m_children; }
    // The elements of the leaf blocks inside one block, in sub-location
    // order (a leaf implementation lists itself).
    const std::vector<MOLP_ELEMENT>& get_sub_location_list() const { return m_sub_locations; }

private:
    friend class MOLP_PLACE_INFO_BUILDER;

    MOLP_ELEMENT m_element;
    int m_kind;
    std::string m_name;
    int m_width;
    int m_height;
    int m_level = 0;
    std::vector<MOLP_BLK_PORT_INFO> m_ports;
    int m_num_port_route_elements = 0;
    std::vector<CHILD> m_children;
    std::vector<MOLP_ELEMENT> m_sub_locations;
};

class MOLP_BLOCK_TYPE {
public:
    explicit MOLP_BLOCK_TYPE(MOLP_ELEMENT element) : m_element(element) {}

    MOLP_ELEMENT get_element_enum() const { return m_element; }
    // Owned by the block type; stable for the life of the placement data.
    const std::vector<const MOLP_PHYS_IMPL*>& get_physical_implementations() const { return m_implementations; }
    // The implementation of that kind; kind 0 gives the first one.
    const MOLP_PHYS_IMPL* find_implementation(int kind) const;

private:
    friend class MOLP_PLACE_INFO_BUILDER;

    MOLP_ELEMENT m_element;
    std::vector<const MOLP_PHYS_IMPL*> m_implementations;
};
