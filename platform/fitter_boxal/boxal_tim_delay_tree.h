#pragma once
// The placer's delay tree of a routed net: one node per routing element or
// block pin the route passes, each with its global id, port types, children
// and room for four delays (max rise, max fall, min rise, min fall, seconds)
// and a unateness that a delay annotator fills in.
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

// Port types that mean "no port".
inline constexpr int BOXAL_NO_OUTPUT_PORT_TYPE = 31236;
inline constexpr int BOXAL_NO_INPUT_PORT_TYPE = 27938;

struct s_tim_delay_tree_node {
    unsigned int gid = ~0u;
    int output_port_type = BOXAL_NO_OUTPUT_PORT_TYPE;
    int input_port_type = BOXAL_NO_INPUT_PORT_TYPE;
    int num_children = 0;
    s_tim_delay_tree_node** children = nullptr;
    float delay[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int unateness = 0;
};

// Owns the nodes of one tree; children are added in order.
class BOXAL_TIM_DELAY_TREE {
public:
    BOXAL_TIM_DELAY_TREE() = default;
    BOXAL_TIM_DELAY_TREE(const BOXAL_TIM_DELAY_TREE&) = delete;
    BOXAL_TIM_DELAY_TREE& operator=(const BOXAL_TIM_DELAY_TREE&) = delete;
    BOXAL_TIM_DELAY_TREE(BOXAL_TIM_DELAY_TREE&&) = default;
    BOXAL_TIM_DELAY_TREE& operator=(BOXAL_TIM_DELAY_TREE&&) = default;

    // The first node made is the root; `parent` null makes a root.
    s_tim_delay_tree_node* add_node(unsigned int gid, s_tim_delay_tree_node* parent)
    {
        m_nodes.emplace_back();
        s_tim_delay_tree_node* node = &m_nodes.back();
        node->gid = gid;
        m_child_lists.emplace_back();
        m_index.emplace(node, m_nodes.size() - 1);
        if (parent != nullptr) {
            std::vector<s_tim_delay_tree_node*>& list = m_child_lists[index_of(parent)];
            list.push_back(node);
            parent->children = list.data();
            parent->num_children = static_cast<int>(list.size());
        }
        return node;
    }
    s_tim_delay_tree_node* get_root() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    std::size_t size() const { return m_nodes.size(); }
    std::deque<s_tim_delay_tree_node>& nodes() { return m_nodes; }

private:
    std::size_t index_of(const s_tim_delay_tree_node* node) const
    {
        return m_index.at(node);
    }
    std::deque<s_tim_delay_tree_node> m_nodes;
    std::deque<std::vector<s_tim_delay_tree_node*>> m_child_lists;
    std::unordered_map<const s_tim_delay_tree_node*, std::size_t> m_index;
};
