/*
 * Forwards each question to the device with the stored id, and answers with a default-constructed
 * value when there is no device.
 */
#include "vlg_wapl/wapl_intent_instance.h"

#include "vlg_wapl/wapl_device.h"

BLIX WAPL_INTENT_INSTANCE::get_name() const { return m_device != nullptr ? m_device->get_tree().get_name(m_id) : BLIX(); }

BLIX WAPL_INTENT_INSTANCE::get_type() const { return m_device != nullptr ? m_device->get_tree().get_type(m_id) : BLIX(); }

WAPL_COORDINATE WAPL_INTENT_INSTANCE::get_coordinate() const
{
    return m_device != nullptr ? m_device->get_coordinate(m_id) : WAPL_COORDINATE();
}
