#include "fitter/holma/holma_register_packer_op_interface.h"

HOLMA_REGISTER_PACKER_OP_INTERFACE::~HOLMA_REGISTER_PACKER_OP_INTERFACE() = default;

HOLMA_REGISTER_PACKER_OP_INTERFACE::HOLMA_REGISTER_PACKER_OP_INTERFACE(const HOLMA_REGISTER_PACKER_OP_INTERFACE& other)
    : VOSK_FF_REGISTER_PACKER_OP_INTERFACE(),
      m_io_packer(other.m_io_packer),
      m_ram_packer(other.m_ram_packer),
      m_dsp_packer(other.m_dsp_packer),
      m_qdsp_packer(other.m_qdsp_packer)
{
}

HOLMA_REGISTER_PACKER_OP_INTERFACE&
HOLMA_REGISTER_PACKER_OP_INTERFACE::operator=(const HOLMA_REGISTER_PACKER_OP_INTERFACE& other)
{
    m_io_packer = other.m_io_packer;
    m_ram_packer = other.m_ram_packer;
    m_dsp_packer = other.m_dsp_packer;
    m_qdsp_packer = other.m_qdsp_packer;
    return *this;
}
