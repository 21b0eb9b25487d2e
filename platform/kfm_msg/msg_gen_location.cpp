/*
 * Describes netlist nodes as one location text, with the source name first and then the nodes in
 * the order they were added, as in "Node: a, name id 7". Copying or cloning a schema copies its
 * nodes too, so the two share none.
 */
#include "kfm_msg/msg_gen_location.h"

MSG_GEN_LOC_NODE::MSG_GEN_LOC_NODE(unsigned int name_id) : m_number(name_id) {}

MSG_GEN_LOC_NODE::MSG_GEN_LOC_NODE(const std::string& instance_name, unsigned int number)
    : m_instance_name(instance_name), m_number(number)
{
}

std::string MSG_GEN_LOC_NODE::describe() const
{
    // An empty instance name marks a node known only by its number.
    return m_instance_name.empty() ? "name id " + std::to_string(m_number) : m_instance_name;
}

MSG_GEN_LOCATION_SCHEMA::MSG_GEN_LOCATION_SCHEMA() : MSG_LOCATION_SCHEMA("Node") {}

MSG_GEN_LOCATION_SCHEMA::MSG_GEN_LOCATION_SCHEMA(const MSG_GEN_LOCATION_SCHEMA& other) : MSG_LOCATION_SCHEMA(other)
{
    // The nodes are held by unique_ptr, which cannot be copied, so each node is duplicated.
    for (const auto& node : other.m_nodes) m_nodes.push_back(std::make_unique<MSG_GEN_LOC_NODE>(*node));
}

MSG_LOCATION_SCHEMA* MSG_GEN_LOCATION_SCHEMA::clone() const { return new MSG_GEN_LOCATION_SCHEMA(*this); }

std::string MSG_GEN_LOCATION_SCHEMA::describe() const
{
    std::string text = get_unmodified_source().get_string() + ":";
    for (size_t i = 0; i < m_nodes.size(); ++i) text += (i == 0 ? " " : ", ") + m_nodes[i]->describe();
    return text;
}

void MSG_GEN_LOCATION_SCHEMA::add_object(MSG_GEN_LOC_NODE* node)
{
    if (node != nullptr) m_nodes.emplace_back(node);
}
