#pragma once
// What the outside register packer asks of this fitter: the I/O, RAM, DSP
// and DSP-block register packers it drives. The packers come with the
// register-packing operations; until then the interface holds none.
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_utility_bodies.h"

class VOSK_FF_DSP_REGISTER_PACKER;
class VOSK_FF_RAM_REGISTER_PACKER;
class VOSK_IO_REGISTER_PACKER_INTERFACE;
class VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE;

class HOLMA_EXPORT HOLMA_REGISTER_PACKER_OP_INTERFACE : public VOSK_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    HOLMA_REGISTER_PACKER_OP_INTERFACE() = default;
    ~HOLMA_REGISTER_PACKER_OP_INTERFACE() override;
    // Copies the four packer pointers.
    HOLMA_REGISTER_PACKER_OP_INTERFACE(const HOLMA_REGISTER_PACKER_OP_INTERFACE& other);
    HOLMA_REGISTER_PACKER_OP_INTERFACE& operator=(const HOLMA_REGISTER_PACKER_OP_INTERFACE& other);

    VOSK_IO_REGISTER_PACKER_INTERFACE* get_io_packer() const { return m_io_packer; }
    VOSK_FF_RAM_REGISTER_PACKER* get_ram_packer() const { return m_ram_packer; }
    VOSK_FF_DSP_REGISTER_PACKER* get_dsp_packer() const { return m_dsp_packer; }
    VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE* get_qdsp_packer() const { return m_qdsp_packer; }

private:
    VOSK_IO_REGISTER_PACKER_INTERFACE* m_io_packer = nullptr;
    VOSK_FF_RAM_REGISTER_PACKER* m_ram_packer = nullptr;
    VOSK_FF_DSP_REGISTER_PACKER* m_dsp_packer = nullptr;
    VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE* m_qdsp_packer = nullptr;
};
