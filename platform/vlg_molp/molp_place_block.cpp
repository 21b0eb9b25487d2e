#include "vlg_molp/molp_place_block.h"

#include "vlg_molp/molp_place_info.h"

const MOLP_PLACE_BLOCK* MOLP_PLACE_BLOCK::get_container_block() const
{
    return m_parent == MOLP_ILLEGAL_GID ? nullptr : m_info->get_place_block(m_parent);
}

std::string MOLP_PLACE_BLOCK::get_debug_coordinate_string() const
{
    std::string text = m_info->get_element_name(m_element) + "_X" + std::to_string(m_x) + "_Y" + std::to_string(m_y);
    if (m_z >= 0) text += "_N" + std::to_string(m_z);
    return text;
}
