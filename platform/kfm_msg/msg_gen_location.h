#pragma once
// Generated location: netlist nodes named by instance name or by name id,
// gathered into one schema per message.
#include "kfm_msg/msg_location_schema.h"

#include <memory>
#include <string>
#include <vector>

class MSG_GEN_LOC_NODE {
public:
    // A node known only by its name id.
    explicit MSG_GEN_LOC_NODE(unsigned int name_id);
    // A node with its instance name and a numeric field (0 when unused).
    MSG_GEN_LOC_NODE(const std::string& instance_name, unsigned int number);

    const std::string& get_instance_name() const { return m_instance_name; }
    unsigned int get_number() const { return m_number; }
    std::string describe() const; // the name, or "name id N"

private:
    std::string m_instance_name;
    unsigned int m_number;
};

class MSG_GEN_LOCATION_SCHEMA : public MSG_LOCATION_SCHEMA {
public:
    MSG_GEN_LOCATION_SCHEMA();
    MSG_GEN_LOCATION_SCHEMA(const MSG_GEN_LOCATION_SCHEMA& other);

    int get_location_type() const override { return MSG_LOCATION_GENERATED; }
    MSG_LOCATION_SCHEMA* clone() const override;
    std::string describe() const override; // "Node: a, b"

    // Takes ownership; a null node is ignored.
    void add_object(MSG_GEN_LOC_NODE* node);
    size_t get_object_count() const { return m_nodes.size(); }
    const MSG_GEN_LOC_NODE& get_object(size_t i) const { return *m_nodes.at(i); }

private:
    std::vector<std::unique_ptr<MSG_GEN_LOC_NODE>> m_nodes;
};
