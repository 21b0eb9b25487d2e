#pragma once
// The family binding of the outside register packer: it hands the packer
// the I/O, RAM and DSP register packers, the clock-region legality
// listener, the register ports to pack through and a fixed connection-delay
// estimate.
//
// Not copyable: the packer fields are released only by
// delete_register_packers, so a copy would hand the same packers to two
// owners.
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_register_packer.h"

class HOLMA_EXPORT HOLMA_REGISTER_PACKER_OP_INTERFACE : public VOSK_FF_REGISTER_PACKER_OP_INTERFACE {
public:
    HOLMA_REGISTER_PACKER_OP_INTERFACE() = default;
    // Does not delete the packers: the outside packer calls
    // delete_register_packers.
    ~HOLMA_REGISTER_PACKER_OP_INTERFACE() override;
    HOLMA_REGISTER_PACKER_OP_INTERFACE(const HOLMA_REGISTER_PACKER_OP_INTERFACE&) = delete;
    HOLMA_REGISTER_PACKER_OP_INTERFACE& operator=(const HOLMA_REGISTER_PACKER_OP_INTERFACE&) = delete;

    // Each create call overwrites its field without deleting an earlier
    // packer.
    VOSK_IO_REGISTER_PACKER_INTERFACE* create_io_register_packer(GANDE_ENV* env, GANDE_DESIGN* design) override;
    VOSK_FF_RAM_REGISTER_PACKER* create_ram_register_packer(GANDE_ENV* env) override;
    VOSK_FF_DSP_REGISTER_PACKER* create_mac_register_packer(GANDE_ENV* env) override;
    // `listeners` must be empty; receives one clock-region listener, which
    // the caller owns.
    void create_register_packer_legality_listeners(
        std::vector<VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*>& listeners) override;
    void delete_register_packers() override;
    // A fixed table by the kinds of the driver and the sink atom; sets
    // *is_dedicated only for the zero-delay connections.
    int get_delay_for_connection(const KRB_ATOM_OTERM* driver, const KRB_ATOM_ITERM* sink,
                                 bool* is_dedicated) const override;
    // Leaves exactly the input port types 20, 32 and 0.
    void get_packing_input_ports_for_register(std::vector<DB_INPUT_PORT_TYPE>* ports) override;

    VOSK_IO_REGISTER_PACKER_INTERFACE* get_io_packer() const { return m_io_register_packer; }
    VOSK_FF_RAM_REGISTER_PACKER* get_ram_packer() const { return m_ram_register_packer; }
    VOSK_FF_DSP_REGISTER_PACKER* get_dsp_packer() const { return m_dsp_register_packer; }
    VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE* get_qdsp_packer() const { return m_qdsp_interface; }

private:
    VOSK_IO_REGISTER_PACKER_INTERFACE* m_io_register_packer = nullptr;
    VOSK_FF_RAM_REGISTER_PACKER* m_ram_register_packer = nullptr;
    VOSK_FF_DSP_REGISTER_PACKER* m_dsp_register_packer = nullptr;
    VOSK_MZ_QDSP_REGISTER_PACKER_INTERFACE* m_qdsp_interface = nullptr;
};
