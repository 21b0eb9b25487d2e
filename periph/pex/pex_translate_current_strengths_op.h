#pragma once
// Translates every pin's current strength against its pad and I/O standard
// and writes the bit-level pull-up and pull-down settings that realise it
// into the pin's output buffer. Before that, configuration, JTAG and
// PLL-enable pins get a standard the configuration voltage can supply.
// Built, run and destroyed in one call on the caller's stack.
#include "periph/pex/pex_export.h"
#include "vlg_dev/dev_enums.h"

class DEV_BASIC_INFO;
class DEV_PAD;
class DEV_PAD_INFO;
class HEP_ATOM_IO;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MSG_POST;
class PEX_IO_STANDARD_UTIL;

class PEX_EXPORT PEX_TRANSLATE_CURRENT_STRENGTHS_OP {
public:
    // Needs the periphery flow environment with its chip entry and netlist.
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP();
    ~PEX_TRANSLATE_CURRENT_STRENGTHS_OP();
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP(const PEX_TRANSLATE_CURRENT_STRENGTHS_OP&) = delete;
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP& operator=(const PEX_TRANSLATE_CURRENT_STRENGTHS_OP&) = delete;

    // With is_final false nothing but the output buffers' drive bits
    // changes: strength resets and standard changes are reported only.
    bool work(bool is_final);
    bool translate_current_strengths_pre_op();
    bool fix_io_std_for_programming_pins(KRB_ATOM_NODE* atom, const PEX_IO_STANDARD_UTIL* tables);
    // The strength the pin should have; `up` and `down` its drive bits (0
    // when none apply). `has_pad`, when given, says whether the pin sits on
    // a device pad.
    DEV_CURRENT_STRENGTH_ENUM translate_pin(KRB_ATOM_NODE* atom, int* up, int* down, bool* has_pad = nullptr);
    bool must_use_default_current_strength(const KRB_ATOM_NODE* atom) const;
    bool oct_allows_current_strength(const KRB_ATOM_NODE* atom) const;
    void compute_drive_strength_bits(const KRB_ATOM_NODE* atom, const DEV_PAD* pad, DEV_CURRENT_STRENGTH_ENUM strength,
                                     int* up, int* down) const;
    void reset_input_pin_current_strength(KRB_ATOM_NODE* atom);
    bool warn_pin_must_have_default_strength(KRB_ATOM_NODE* atom);

    DEV_VOLTAGE_ENUM get_configuration_voltage() const { return m_configuration_voltage; }

private:
    bool m_debug = false;
    bool m_is_final = true;
    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    KRB_ATOM_NETLIST* m_netlist = nullptr;
    HEP_ATOM_IO* m_hep_atom_io = nullptr;
    DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
    PEX_IO_STANDARD_UTIL* m_io_standard_util = nullptr;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const DEV_PAD_INFO* m_pad_info = nullptr;
    DEV_VOLTAGE_ENUM m_configuration_voltage = DEV_VOLTAGE_INVALID;
};

// Posts the message, reads the post's result and deletes the message.
PEX_EXPORT bool pex_post_and_delete_msg(MSG_POST* msg);
