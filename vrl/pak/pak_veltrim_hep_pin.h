#pragma once
// The netlist-backed pin of the ordinary flow: it reads what its base leaves
// open from the atom netlist itself (generic attributes and bits of the
// buffer atom, the atom-utility object of the family, the assignments).
// Settings the netlist does not hold (kicker delay, linearization,
// termination preset and slew bits, termination) are the legal defaults of
// PAK_VALID_PIN, and the delay chain is "no delay". Read-only like its base.
#include "vrl/pak/pak_export.h"
#include "vrl/pak/pak_veltrim_pin.h"

class PAK_EXPORT PAK_VELTRIM_HEP_PIN : public PAK_VELTRIM_PIN {
public:
    bool get_ram_bus_hold() const override;
    bool get_weak_pull_up() const override;
    // False unless the pad is an output.
    bool get_open_drain() const override;
    // The other pad of a differential pair (true differential or
    // pseudo-differential); null for a single-ended pin.
    KRB_ATOM_NODE* get_complement() const override;
    // The buffer's drive-strength bits for an output of a family with split
    // I/O atoms, else (-1, -1).
    PAK_INT_PAIR get_bit_settings() const override;
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override;
    PAK_INT_PAIR get_slew_bit() const override;
    bool get_differential_positive() const override;
    // -1 unless the pin is a true differential output of a family with split
    // I/O atoms.
    PAK_VOD_SELECT_ENUM get_vod() const override;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override;
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override;
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const override;
    int get_kicker_delay_bit() const override;
    int get_termination() const override;
    PAK_INT_PAIR get_linearization_bit() const override;
    PAK_INT_PAIR get_rt_bit_settings() const override;
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override;
    bool is_hssi_pin() const override;
    bool is_dq_signal() const override;
    bool is_dqs_signal() const override;
    // The pad's DQS-width assignment; -1 without one.
    int get_dqs_width() const override;
    bool is_veltrim_hep_pin() const override { return true; }

protected:
    friend class PAK_ORACLE;

    PAK_VELTRIM_HEP_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle);
    ~PAK_VELTRIM_HEP_PIN() override;

    const char* source_path() const override { return "pak_veltrim_hep_pin"; }

private:
    // The raw pre-emphasis setting of a differential output, -1 where none
    // applies.
    int raw_preemphasis() const;
};
