#pragma once
// The I/O atom utility of one device family: how a pin's drive and on-chip
// termination (OCT) settings read against an I/O standard descriptor of the
// device library.
//
// Drive strength: a current strength and an OCT code. A current strength of
// 0 (invalid) or 1 (default) leaves the choice to the standard; an OCT of 0
// (invalid) is unset, 1 is "off". The named OCT settings of the device
// library (vlg_dev/dev_oct_settings.def) are series, parallel and
// differential terminations, some with calibration; each calibrated one has
// an uncalibrated twin of the same impedance. A descriptor tells which
// terminations it supports through the boolean
// translate_dev_oct_to_dev_io_std_desc_oct names.
#include "vlg_dev/dev_enums.h"

#include <string>

class DEV_IO_STANDARD_DESC;
class KRB_ATOM_NODE;
class MEM_SEGMENT;
enum KRB_IO_RESERVED_TYPE_ENUM : int;

class HEP_ATOM_IO {
public:
    // Whether the utility serves the family: the families the device
    // library's family table describes.
    static bool is_available(DEV_FAMILY_ENUM family);
    // A new utility for the family, owned by the caller; null when the
    // family is not served. The memory segment and the mode flag do not
    // change any answer the utility gives.
    static HEP_ATOM_IO* create_util(MEM_SEGMENT* segment, DEV_FAMILY_ENUM family, bool flag);

    virtual ~HEP_ATOM_IO() = default;
    HEP_ATOM_IO(const HEP_ATOM_IO&) = delete;
    HEP_ATOM_IO& operator=(const HEP_ATOM_IO&) = delete;

    DEV_FAMILY_ENUM get_family() const { return m_family; }

    // Fills in what the pin left to the standard (the descriptor is
    // required):
    // - an unset OCT becomes "off" when the pin chose a current strength,
    //   else the descriptor's default OCT (integer 26), else "off";
    // - with OCT off, an unset current strength becomes the descriptor's
    //   default strength (integer 9) when it has one and stays as it is
    //   otherwise;
    // - with an OCT, an unset current strength becomes the default (1): the
    //   termination sets the drive.
    // A strength or OCT the pin chose is kept.
    static void resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, DEV_CURRENT_STRENGTH_ENUM& current_strength,
                                       DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct);

    static bool is_calibrated_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    // The same termination without calibration; other codes unchanged.
    static DEV_OCT_IMPEDANCE_MATCHING_ENUM translate_to_non_calibrated_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    // The descriptor boolean that says a standard supports the termination;
    // -1 for "off", unset and codes without one.
    static int translate_dev_oct_to_dev_io_std_desc_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    // The termination's impedance in ohms as a number text ("25", "50",
    // "100", "240"); "open" for "off"; empty for codes without a name.
    static std::string get_oct_value_string(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    // The same impedance as a number of ohms; -1 for "off" and codes without
    // an impedance.
    static double get_oct_value(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);

    // ---- settings of an I/O pad atom (hep_atom_io_pad.cpp) ----------------
    // The periphery flow records them as generic attributes of the pad
    // atom (koj_lof, the current interface); an atom without the attribute,
    // or no current interface, gives the unset value: 0 for the I/O
    // standard, current strength and terminations, -1 for integers, false.
    // The input buffer the pad drives and the output buffer that drives the
    // pad; null when it has none (or for a null pad).
    virtual KRB_ATOM_NODE* get_input_buffer(const KRB_ATOM_NODE* pad) const;
    virtual KRB_ATOM_NODE* get_output_buffer(const KRB_ATOM_NODE* pad) const;
    virtual DEV_IO_STANDARD_ENUM get_io_standard(const KRB_ATOM_NODE* pad) const;
    virtual DEV_CURRENT_STRENGTH_ENUM get_current_strength(const KRB_ATOM_NODE* pad) const;
    // The one termination of a family without separate input and output
    // terminations.
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_oct_impedance(const KRB_ATOM_NODE* pad) const;
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_input_oct_impedance(const KRB_ATOM_NODE* pad) const;
    virtual DEV_OCT_IMPEDANCE_MATCHING_ENUM get_output_oct_impedance(const KRB_ATOM_NODE* pad) const;
    virtual int get_output_enable_group(const KRB_ATOM_NODE* pad) const;
    virtual bool get_bus_hold(const KRB_ATOM_NODE* pad) const;
    virtual bool get_weak_pull_up(const KRB_ATOM_NODE* pad) const;
    virtual bool is_dq(const KRB_ATOM_NODE* pad) const;
    virtual bool is_dqs(const KRB_ATOM_NODE* pad) const;
    // Whether the pad is recorded as the positive pad of a differential
    // pair.
    virtual bool is_differential_positive(const KRB_ATOM_NODE* pad) const;
    virtual bool is_pci_io_enabled(const KRB_ATOM_NODE* pad) const;

    static DEV_IO_STANDARD_ENUM get_atom_io_std_using_lof(const KRB_ATOM_NODE* pad);
    // DQS settings of an I/O atom: the period is 0 when the atom has no DQS
    // clock; the phase shift and the delay setting are -1 when unset.
    static int get_dqs_period(const KRB_ATOM_NODE* pad);
    static int get_dqs_phase_shift(const KRB_ATOM_NODE* pad);
    static int get_dqs_delay_setting(const KRB_ATOM_NODE* pad);
    // The pin's enumerated kind (LOF_ENUM_IO_PIN_KIND); -1 when unset.
    static int get_pin_kind(const KRB_ATOM_NODE* pad);
    static bool get_open_drain(const KRB_ATOM_NODE* pad);
    // In pF; -1 when nothing is recorded.
    static int get_io_output_load(const KRB_ATOM_NODE* pad);
    // In ps, of the rising (true) or falling edge; NO_TRANSITION_TIME when
    // nothing is recorded.
    static constexpr int NO_TRANSITION_TIME = -2147483647;
    static int get_io_input_transition_time(const KRB_ATOM_NODE* pad, bool rising);
    static KRB_IO_RESERVED_TYPE_ENUM get_io_reserved_pin_type(const KRB_ATOM_NODE* pad);
    // Standards and terminations that only transceiver pins use: the
    // standard codes 96 to 107 and the termination code 46 (37 to 45 are
    // calibrated parallel terminations of ordinary I/O).
    static bool is_hssi_only_io_standard(DEV_IO_STANDARD_ENUM io_standard);
    static bool is_hssi_only_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);

private:
    explicit HEP_ATOM_IO(DEV_FAMILY_ENUM family) : m_family(family) {}

    DEV_FAMILY_ENUM m_family;
};
