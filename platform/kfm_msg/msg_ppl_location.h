/*
 * Adds a list of pin names to a source-file location, leaving the line at 0. The type code lets
 * MSG_POST::find_last_location_schema() find it again, so names can be added after it is attached.
 */
#pragma once
// Pin-planner location: pin names in one pin-planner file.
#include "kfm_msg/msg_location_schema.h"

#include <string>
#include <vector>

class MSG_PPL_LOCATION_SCHEMA : public MSG_LOCATION_SCHEMA {
public:
    explicit MSG_PPL_LOCATION_SCHEMA(const std::string& ppl_file);

    int get_location_type() const override { return MSG_LOCATION_PIN_PLANNER; }
    MSG_LOCATION_SCHEMA* clone() const override;
    std::string describe() const override; // "Pin Planner top.ppl: clk, rst"

    void push_back_node_name(const std::string& name) { m_node_names.push_back(name); }
    size_t get_node_name_count() const { return m_node_names.size(); }
    const std::string& get_node_name(size_t i) const { return m_node_names.at(i); }

private:
    // Shown in the order added, duplicates included.
    std::vector<std::string> m_node_names;
};
