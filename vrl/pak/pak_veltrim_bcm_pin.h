#pragma once
// The netlist-backed pin of the configuration-bit flow: it reads the
// electrical settings of its I/O block from the attributes and bits of the
// configuration-bit model (PAK_WAPL_UTIL) instead of the netlist's generic
// attributes. Most bit-level settings exist in family 45 only. Read-only
// like its base.
#include "vrl/pak/pak_export.h"
#include "vrl/pak/pak_veltrim_pin.h"

class PAK_EXPORT PAK_VELTRIM_BCM_PIN : public PAK_VELTRIM_PIN {
public:
    bool get_ram_bus_hold() const override;
    bool get_weak_pull_up() const override;
    bool get_open_drain() const override;
    KRB_ATOM_NODE* get_complement() const override;
    // From the model when the oracle runs the configuration-bit flow, else
    // from the buffer's generic attributes; (-1, -1) but for an output of a
    // family with split I/O atoms.
    PAK_INT_PAIR get_bit_settings() const override;
    int get_lvrten_bit() const override;
    int get_rbiasen_bit() const override;
    PAK_SLEW_CONTROL_ENUM get_slew_rate() const override;
    PAK_INT_PAIR get_slew_bit() const override;
    bool get_differential_positive() const override;
    PAK_VOD_SELECT_ENUM get_vod() const override;
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override;
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override;
    PAK_PREEMPHASIS_DURATION_ENUM get_preemphasis_duration() const override;
    // Half the kicker-delay bits, rounded toward zero.
    int get_kicker_delay_bit() const override;
    int get_termination() const override;
    // The p side follows the decoder number: "rlinp1" (4 bits) for an odd
    // one, "rlinp0_wire" (8 bits) otherwise; both sides keep 4 bits.
    PAK_INT_PAIR get_linearization_bit() const override;
    PAK_INT_PAIR get_rt_bit_settings() const override;
    // 1 when the model's text is a word followed by "_ON", else 0.
    int get_differential_termination() const override;
    PAK_DELAY_CHAIN_ENUM get_delay_chain() const override;
    // Of an input pin only; a text that names no input select is an
    // internal error.
    PAK_INPUT_SELECT_ENUM get_lvdsin_select() const override;
    PAK_INPUT_SELECT_ENUM get_se_input_select() const override;
    PAK_INPUT_SELECT_ENUM get_dqsin_select() const override;
    bool is_hssi_pin() const override;
    bool is_veltrim_bcm_pin() const override { return true; }
    std::string get_wapl_attribute(PAK_WAPL_KEYWORD_ENUM keyword) const override;

protected:
    friend class PAK_ORACLE;

    PAK_VELTRIM_BCM_PIN(KRB_ATOM_NODE* atom, PAK_ORACLE* oracle);
    ~PAK_VELTRIM_BCM_PIN() override;

    const char* source_path() const override { return "pak_veltrim_bcm_pin"; }

private:
    void require_korvel() const;
    PAK_INPUT_SELECT_ENUM input_select(PAK_WAPL_KEYWORD_ENUM keyword) const;
};
