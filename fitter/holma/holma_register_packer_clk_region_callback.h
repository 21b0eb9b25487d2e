#pragma once
// The register packer's clock-region legality listener: a proposed packing
// is allowed when the clock resources it needs are free, and then they are
// reserved at once. Outside families 15 and 47 the chip-legality model
// answers; on them the periphery clock library does.
#include "fitter/holma/holma_export.h"
#include "fitter_vosk/vosk_register_packer.h"
#include "legality_wendo/wendo_manager.h"

class HOLMA_EXPORT HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK : public VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER {
public:
    // Reads the current environment.
    HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK();
    ~HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK() override;

    bool check_io_register_packing(const VOSK_ATOM_PAIR& reg_and_io, int io_rp_type,
                                   VOSK_RP_EXPLANATION* explanation) override;
    bool check_register_packing(const VOSK_ATOM_PAIR& atoms) override;
    bool check_register_packing_alt(const VOSK_ATOM_PAIR& atoms) override { return check_register_packing(atoms); }

    bool uses_chip_manager() const { return m_use_chip_manager; }
    const WENDO_MANAGER& get_chip_manager() const { return m_chip_manager; }

private:
    bool m_use_chip_manager = false;
    WENDO_MANAGER m_chip_manager;
};
