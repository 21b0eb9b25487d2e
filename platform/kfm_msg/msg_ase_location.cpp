/*
 * Collects the instance names a message is about and joins them into its location text.
 */
#include "kfm_msg/msg_ase_location.h"

MSG_ASE_LOCATION_SCHEMA::MSG_ASE_LOCATION_SCHEMA(int mode) : MSG_LOCATION_SCHEMA("Assignment Editor"), m_mode(mode) {}

MSG_LOCATION_SCHEMA* MSG_ASE_LOCATION_SCHEMA::clone() const { return new MSG_ASE_LOCATION_SCHEMA(*this); }

std::string MSG_ASE_LOCATION_SCHEMA::describe() const
{
    std::string text = get_unmodified_source().get_string() + ":";
    for (size_t i = 0; i < m_inames.size(); ++i) text += (i == 0 ? " " : ", ") + m_inames[i];
    return text;
}

void MSG_ASE_LOCATION_SCHEMA::add_iname(const std::string& name, int flags)
{
    // Both lists grow together, so index i refers to the same name and flags.
    m_inames.push_back(name);
    m_flags.push_back(flags);
}
