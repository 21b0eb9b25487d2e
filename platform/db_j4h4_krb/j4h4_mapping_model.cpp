/*
 * Looks up the block names of an atom, answering an unknown atom with a shared empty list instead
 * of adding an entry.
 */
#include "db_j4h4_krb/j4h4_mapping_model.h"

const char* const J4H4_MAPPING_MODEL::s_model_type_string = "j4h4_mapping";

const std::vector<std::string>& J4H4_MAPPING_MODEL::get_mapping(std::uint32_t atom_id) const
{
    static const std::vector<std::string> none;
    auto it = m_blocks.find(atom_id);
    return it == m_blocks.end() ? none : it->second;
}
