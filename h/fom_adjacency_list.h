#pragma once
// Directed graph with data on every node and every edge. Node and edge ids
// are ints from 0; removed ids go on free lists and are reused first. Every
// node keeps its out-edges and in-edges in insertion order as doubly linked
// lists.
//
// Once finalised (the tails and back links are dropped) the graph is
// read-only, an empty one included: changing it is the internal error
// "!is_finalized()".
#include "h/vek_internal_error.h"

#include <cstddef>
#include <vector>

template <typename VALUE, typename EDGE_VALUE>
class FOM_ADJACENCY_LIST {
public:
    struct EDGE {
        int source;
        int destination;
        EDGE_VALUE data;
    };

    explicit FOM_ADJACENCY_LIST(int num_nodes = 0, const VALUE& default_value = VALUE())
    {
        if (!(num_nodes >= 0)) VEK_TEMPLATE_INTERNAL_ERROR("num_nodes >= 0", SOURCE);
        m_node_values.assign(std::size_t(num_nodes), default_value);
        m_node_heads.assign(std::size_t(num_nodes), LIST_ENDS{-1, -1});
        m_node_tails.assign(std::size_t(num_nodes), LIST_ENDS{-1, -1});
    }

    void reserve_nodes(std::size_t n)
    {
        m_node_values.reserve(n);
        m_node_heads.reserve(n);
        m_node_tails.reserve(n);
    }
    void reserve_edges(std::size_t n)
    {
        m_edges.reserve(n);
        m_edge_links.reserve(n);
        m_edge_back_links.reserve(n);
    }

    int add_node(const VALUE& value)
    {
        check_not_finalized();
        if (m_free_node_head != -1) {
            int id = m_free_node_head;
            m_free_node_head = m_node_tails[std::size_t(id)].out;
            m_node_values[std::size_t(id)] = value;
            m_node_heads[std::size_t(id)] = LIST_ENDS{-1, -1};
            m_node_tails[std::size_t(id)] = LIST_ENDS{-1, -1};
            return id;
        }
        m_node_values.push_back(value);
        m_node_heads.push_back(LIST_ENDS{-1, -1});
        m_node_tails.push_back(LIST_ENDS{-1, -1});
        return static_cast<int>(m_node_values.size() - 1);
    }

    // Appends the edge to SOURCE's out-list and DESTINATION's in-list.
    int add_edge(int source, int destination, const EDGE_VALUE& data)
    {
        check_not_finalized();
        int id;
        if (m_free_edge_head != -1) {
            id = m_free_edge_head;
            m_free_edge_head = m_edge_back_links[std::size_t(id)].out;
            m_edges[std::size_t(id)] = EDGE{source, destination, data};
        } else {
            id = static_cast<int>(m_edges.size());
            m_edges.push_back(EDGE{source, destination, data});
            m_edge_links.push_back(LIST_ENDS{-1, -1});
            m_edge_back_links.push_back(LIST_ENDS{-1, -1});
        }
        LIST_ENDS& links = m_edge_links[std::size_t(id)];
        LIST_ENDS& back = m_edge_back_links[std::size_t(id)];
        links = LIST_ENDS{-1, -1};

        int last_out = m_node_tails[std::size_t(source)].out;
        back.out = last_out;
        if (last_out != -1) m_edge_links[std::size_t(last_out)].out = id;
        else m_node_heads[std::size_t(source)].out = id;
        m_node_tails[std::size_t(source)].out = id;

        int last_in = m_node_tails[std::size_t(destination)].in;
        back.in = last_in;
        if (last_in != -1) m_edge_links[std::size_t(last_in)].in = id;
        else m_node_heads[std::size_t(destination)].in = id;
        m_node_tails[std::size_t(destination)].in = id;
        return id;
    }

    // Unlinks edge ID (from SOURCE to DESTINATION) from both lists and frees it.
    void remove_edge(int source, int destination, int id)
    {
        check_not_finalized();
        LIST_ENDS links = m_edge_links[std::size_t(id)];
        LIST_ENDS back = m_edge_back_links[std::size_t(id)];

        if (back.out != -1) m_edge_links[std::size_t(back.out)].out = links.out;
        else m_node_heads[std::size_t(source)].out = links.out;
        if (links.out != -1) m_edge_back_links[std::size_t(links.out)].out = back.out;
        else m_node_tails[std::size_t(source)].out = back.out;

        if (back.in != -1) m_edge_links[std::size_t(back.in)].in = links.in;
        else m_node_heads[std::size_t(destination)].in = links.in;
        if (links.in != -1) m_edge_back_links[std::size_t(links.in)].in = back.in;
        else m_node_tails[std::size_t(destination)].in = back.in;

        m_edges[std::size_t(id)] = EDGE{-1, -1, EDGE_VALUE()};
        m_edge_links[std::size_t(id)] = LIST_ENDS{-2, -2};
        m_edge_back_links[std::size_t(id)] = LIST_ENDS{m_free_edge_head, m_free_edge_head};
        m_free_edge_head = id;
    }

    // Frees node ID; its edges must be removed first.
    void remove_node(int id)
    {
        check_not_finalized();
        m_node_values[std::size_t(id)] = VALUE();
        m_node_heads[std::size_t(id)] = LIST_ENDS{-2, -2};
        m_node_tails[std::size_t(id)] = LIST_ENDS{m_free_node_head, m_free_node_head};
        m_free_node_head = id;
    }

    // Removes the out-edges, then the in-edges, of node ID in list order.
    void remove_node_edges(int id)
    {
        while (m_node_heads[std::size_t(id)].out != -1) {
            int e = m_node_heads[std::size_t(id)].out;
            remove_edge(id, m_edges[std::size_t(e)].destination, e);
        }
        while (m_node_heads[std::size_t(id)].in != -1) {
            int e = m_node_heads[std::size_t(id)].in;
            remove_edge(m_edges[std::size_t(e)].source, id, e);
        }
    }

    // Drops the data that only changes need; the graph is read-only after.
    void finalize()
    {
        std::vector<LIST_ENDS>().swap(m_node_tails);
        std::vector<LIST_ENDS>().swap(m_edge_back_links);
        m_finalized = true;
    }
    bool is_finalized() const { return m_finalized; }

    // ---- queries --------------------------------------------------------

    int get_num_node_ids() const { return static_cast<int>(m_node_heads.size()); }
    int get_num_edge_ids() const { return static_cast<int>(m_edges.size()); }
    bool is_valid_node_id(int id) const
    {
        return id >= 0 && id < get_num_node_ids() && m_node_heads[std::size_t(id)].out >= -1;
    }
    bool is_valid_edge_id(int id) const
    {
        return id >= 0 && id < get_num_edge_ids() && m_edge_links[std::size_t(id)].out >= -1;
    }

    const VALUE& value(int node) const { return m_node_values[std::size_t(node)]; }
    VALUE& value(int node) { return m_node_values[std::size_t(node)]; }
    const EDGE& edge(int id) const { return m_edges[std::size_t(id)]; }
    const EDGE_VALUE& edge_value(int edge_id) const { return m_edges[std::size_t(edge_id)].data; }
    EDGE_VALUE& edge_value(int edge_id) { return m_edges[std::size_t(edge_id)].data; }
    int source(int edge_id) const { return m_edges[std::size_t(edge_id)].source; }
    int destination(int edge_id) const { return m_edges[std::size_t(edge_id)].destination; }

    // Out-list and in-list walks: -1 ends a list.
    int first_out_edge(int node) const { return m_node_heads[std::size_t(node)].out; }
    int next_out_edge(int edge_id) const { return m_edge_links[std::size_t(edge_id)].out; }
    int first_in_edge(int node) const { return m_node_heads[std::size_t(node)].in; }
    int next_in_edge(int edge_id) const { return m_edge_links[std::size_t(edge_id)].in; }

private:
    static constexpr const char* SOURCE = "fom_adjacency_list_detail_sys";

    // A pair of list ends or links: one for the out-list, one for the in-list.
    struct LIST_ENDS {
        int out;
        int in;
    };

    void check_not_finalized() const
    {
        if (!(!is_finalized())) VEK_TEMPLATE_INTERNAL_ERROR("!is_finalized()", SOURCE);
    }

    std::vector<VALUE> m_node_values;
    std::vector<EDGE> m_edges;
    std::vector<LIST_ENDS> m_node_heads;      // first out-edge, first in-edge
    std::vector<LIST_ENDS> m_edge_links;      // next out-edge, next in-edge
    std::vector<LIST_ENDS> m_node_tails;      // last out-edge, last in-edge
    std::vector<LIST_ENDS> m_edge_back_links; // previous out-edge, previous in-edge
    int m_free_node_head = -1;
    int m_free_edge_head = -1;
    bool m_finalized = false;
};

namespace FOM {

template <typename VALUE, typename EDGE_VALUE>
int num_fanout(int node, const FOM_ADJACENCY_LIST<VALUE, EDGE_VALUE>& graph)
{
    int n = 0;
    for (int e = graph.first_out_edge(node); e != -1; e = graph.next_out_edge(e)) ++n;
    return n;
}

template <typename VALUE, typename EDGE_VALUE>
int num_fanin(int node, const FOM_ADJACENCY_LIST<VALUE, EDGE_VALUE>& graph)
{
    int n = 0;
    for (int e = graph.first_in_edge(node); e != -1; e = graph.next_in_edge(e)) ++n;
    return n;
}

template <typename VALUE, typename EDGE_VALUE>
bool has_fanout(int node, const FOM_ADJACENCY_LIST<VALUE, EDGE_VALUE>& graph)
{
    return graph.first_out_edge(node) != -1;
}

} // namespace FOM
