/*
 * Copies a pin-planner location with its pin names and renders it as one line.
 */
#include "kfm_msg/msg_ppl_location.h"

MSG_PPL_LOCATION_SCHEMA::MSG_PPL_LOCATION_SCHEMA(const std::string& ppl_file) : MSG_LOCATION_SCHEMA(ppl_file) {}

MSG_LOCATION_SCHEMA* MSG_PPL_LOCATION_SCHEMA::clone() const { return new MSG_PPL_LOCATION_SCHEMA(*this); }

std::string MSG_PPL_LOCATION_SCHEMA::describe() const
{
    std::string text = "Pin Planner " + get_unmodified_source().get_string() + ":";
    // The first name follows a space, later ones a comma; without names the text ends at the
    // colon.
    for (size_t i = 0; i < m_node_names.size(); ++i) text += (i == 0 ? " " : ", ") + m_node_names[i];
    return text;
}
