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

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

class DEV_IO_STANDARD_DESC;
class DEV_PAD;
class DEV_PKG_INFO;
class DEV_PAD_INFO;
class KRB_ATOM_NODE;
class MEM_SEGMENT;
class ZAL_INSTANCE_NAME;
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

    // The atom on the boundary side of a pad (hep_atom_io_bp.cpp): the
    // driver of its boundary input (port type 3649), else the first atom its
    // boundary output (port type 4821) feeds; null when neither exists.
    static KRB_ATOM_NODE* get_bp_from_io_pad(const KRB_ATOM_NODE* pad);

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
    // Classes of terminations: series (2, 3, 14 to 22, 24 to 32), parallel
    // (5, 23, 37 to 45), differential (4) and the transceiver-only
    // termination (46). "Off", unset and unnamed codes are none of them.
    static bool is_series_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    static bool is_parallel_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    static bool is_differential_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    static bool is_gxb_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);

    // ---- settings of an I/O pad atom (hep_atom_io_pad.cpp) ----------------
    // The periphery flow records them as generic attributes of the pad
    // atom (koj_lof, the current interface); an atom without the attribute,
    // or no current interface, gives the unset value: 0 for the I/O
    // standard, current strength and terminations, -1 for integers, false.
    // The input buffer the pad drives and the output buffer that drives the
    // pad; null when it has none (or for a null pad).
    virtual KRB_ATOM_NODE* get_input_buffer(const KRB_ATOM_NODE* pad) const;
    virtual KRB_ATOM_NODE* get_output_buffer(const KRB_ATOM_NODE* pad) const;
    // Whether the I/O block holds an input delay chain behind the atom: an
    // input (or bidirectional) pad, or an input buffer whose data input a
    // pad drives. Anything else (a buffer cut off its pad, core logic) has
    // no delay chain of the I/O block to drive.
    virtual bool feeds_input_delay_chain(const KRB_ATOM_NODE* atom) const;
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

    // ---- setters of the pad settings above ----------------------------------
    // Each stores the generic attribute the matching getter reads; false
    // without a current attribute interface or pad.
    virtual bool set_current_strength(const KRB_ATOM_NODE* pad, DEV_CURRENT_STRENGTH_ENUM strength);
    virtual bool set_input_oct_impedance(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    virtual bool set_output_oct_impedance(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM oct);
    virtual bool set_bus_hold(const KRB_ATOM_NODE* pad, bool on);
    virtual bool set_weak_pull_up(const KRB_ATOM_NODE* pad, bool on);
    static bool set_open_drain(const KRB_ATOM_NODE* pad, bool on);

    // ---- pads, buffers and pin roles (hep_atom_io_pins.cpp) -------------------
    // The pad of an I/O buffer: the pad an input buffer's data input (10,
    // else its complement input 11) reads, or the pad an output buffer's
    // output 114 (else 115) drives. A pad is its own pad. With
    // `through_pseudo_diff`, an output buffer fed by a PSEUDO_DIFF_OUT is
    // still answered by its own pad (the flag changes nothing else here).
    // Null when there is none.
    static KRB_ATOM_NODE* get_pad_from_buffer(const KRB_ATOM_NODE* buffer, bool through_pseudo_diff);
    // The pin's name as the user knows it: the recorded user pin name, else
    // the pad's instance name.
    static std::string get_user_pin_name(const KRB_ATOM_NODE* pad);
    static bool set_user_pin_name(const KRB_ATOM_NODE* pad, const std::string& name);
    // The instance names under which the I/O assignments of the atom are
    // looked up, most specific first: the atom's own name, its preferred
    // output's name when it differs (`with_output_names`), then for a pad
    // the names of its input buffer (`with_input_buffer`) and its output
    // buffer (`with_output_buffer`). Names already listed are not repeated.
    static void collect_all_inames_for_io_assignments_reading(const KRB_ATOM_NODE* atom,
                                                              std::list<ZAL_INSTANCE_NAME*>& names,
                                                              bool with_output_names, bool with_input_buffer,
                                                              bool with_output_buffer);
    // Pins reserved as programming (kind 2) or JTAG (kind 4) pins, or
    // recorded as JTAG pins.
    bool is_programming_io_atom(const KRB_ATOM_NODE* pad) const;
    bool is_jtag_io_atom(const KRB_ATOM_NODE* pad) const;
    // A pin recorded as taking its bank's voltage.
    bool is_auto_voltage_pin(const KRB_ATOM_NODE* pad) const;
    // An nPERST pin that is reserved as a programming pin.
    static bool is_nperst_reserved_as_config(const KRB_ATOM_NODE* pad);
    // Transceiver pins and their pairs: a transceiver pad (an atom of a
    // transceiver type) is the positive or negative half as recorded; its
    // complement is the recorded other half.
    bool is_hssi_pos(const KRB_ATOM_NODE* pad) const;
    bool is_hssi_neg(const KRB_ATOM_NODE* pad) const;
    KRB_ATOM_NODE* get_complement_io(const KRB_ATOM_NODE* pad) const;
    // The pad and the pads of its existing sub-blocks, pad first: the other
    // pad of its differential pair (true or pseudo-differential), when the
    // netlist has it. Appended to `pads`; nothing for a null atom or one
    // that is no pad.
    static void get_io_pad_atoms_all_existing_sub_blocks_non_const(KRB_ATOM_NODE* pad,
                                                                   std::vector<KRB_ATOM_NODE*>& pads);
    // A transceiver pin that has no complement pad of its own.
    static bool is_hssi_pin_no_comp(const KRB_ATOM_NODE* pad);
    // The special-pad tests the periphery asks with a reserved kind: whether
    // the pad is reserved of that kind (2 programming, 3 and others as
    // recorded).
    bool is_reserved_as(const KRB_ATOM_NODE* atom, int reserved_kind) const;
    // Marks the atom reserved of the kind (0 clears it); false without an
    // attribute interface.
    bool set_reserved_as(const KRB_ATOM_NODE* atom, int reserved_kind) const;

    // ---- differential pairs (hep_atom_io_pairs.cpp) ----------------------
    // The two pair-role setters: the pad is (or is not) the positive half,
    // and is (or is not) the negative half.
    static bool set_differential_positive(const KRB_ATOM_NODE* pad, bool on);
    static bool set_differential_negative(const KRB_ATOM_NODE* pad, bool on);
    static bool is_differential_negative(const KRB_ATOM_NODE* pad);
    // Records the pair both ways: each pad names the other, the first is
    // the positive half, the second the negative one. False for a null or
    // repeated pad, or without an attribute interface.
    static bool define_differential_pair(KRB_ATOM_NODE* positive, KRB_ATOM_NODE* negative);
    // The other pad of a true differential pair: the recorded partner (when
    // it still names this pad back), else the pad at the other data input
    // of the input buffer (10 and 11) or at the other output of the output
    // buffer (114 and 115). `reversed` is set when the answer is the
    // positive half. Null when there is none.
    static KRB_ATOM_NODE* get_complement_pad_atom_if_exists(const KRB_ATOM_NODE* pad, bool* reversed);
    // The other pad of a pseudo-differential output: the pad's output
    // buffer is fed by one output (114 or 115) of a PSEUDO_DIFF_OUT; the
    // answer is the pad behind the output buffer on its other output.
    // `result` is false for a pad without an output buffer. When the other
    // output drives no output buffer with a pad (a splitter missing its
    // complement), the answer is null and `needs_splitter_fix` is set.
    // Without a PSEUDO_DIFF_OUT the recorded partner, if any, is the
    // answer. `created_atoms` is left as it is (nothing is made here).
    static KRB_ATOM_NODE* get_complement_pad_atom_for_pseudo_diff_output_if_exists(
        MEM_SEGMENT* segment, const KRB_ATOM_NODE* pad, bool* reversed, bool* result, bool* needs_splitter_fix,
        std::vector<KRB_ATOM_NODE*>* created_atoms);
    // Repairs such a splitter: an output buffer (fed by the free output of
    // the PSEUDO_DIFF_OUT) and its output pad are made in the pad's netlist
    // and appended to `created_atoms`; the new pad is the answer. Named
    // after the pad: "<pad>(n)" for the negative half (reversed false), else
    // "<pad>(p)", and "<new pad>~obuf". Null when the pad is not fed that
    // way, the netlist can't be changed or the name is taken.
    static KRB_ATOM_NODE* legalize_splitter_missing_complement_pad(MEM_SEGMENT* segment, const KRB_ATOM_NODE* pad,
                                                                   bool reversed,
                                                                   std::vector<KRB_ATOM_NODE*>* created_atoms);
    // Makes the negative pad of a true differential pair for `pad`, named
    // "<pad>(n)", with the pad's direction: it feeds input 11 of the pad's
    // input buffer (when that input is free) and is driven by output 115 of
    // the pad's output buffer (made when missing). Appended to
    // `created_atoms`. Null when the change is not allowed, the pad's
    // netlist can't be changed or the name is taken.
    static KRB_ATOM_NODE* create_lvds_complement_atom(MEM_SEGMENT* segment, KRB_ATOM_NODE* pad, bool allowed,
                                                      std::vector<KRB_ATOM_NODE*>* created_atoms);
    // Legality of the pads around a true differential buffer (input buffer:
    // the pads at inputs 10 and 11; output buffer: the pads at outputs 114
    // and 115) and of a PSEUDO_DIFF_OUT's two output pads: both must be
    // pads, of one I/O standard, neither open-drain, and a pair recorded for
    // either must be these two. Errors go through the running legality
    // check (posted when `post` is set and none runs); the answer is false
    // when any was found.
    bool check_legality_for_true_diff(const KRB_ATOM_NODE* buffer, bool post) const;
    bool check_legality_for_pseudo_diff_out(const KRB_ATOM_NODE* pseudo_diff, bool post) const;

    // ---- reserved pins (hep_atom_io_pins.cpp) -----------------------------------
    // New atoms of the atom family (a device family code: the Korvel and
    // Miradonte families and their revisions have I/O pad and buffer atoms),
    // not yet in a netlist and without terminals: an I/O pad with the
    // direction of the I/O cell mode (0 input, 1 and 3 output, 2
    // bidirectional), an input buffer, an output buffer. The caller owns
    // them. Null for another family or mode.
    KRB_ATOM_NODE* create_io_atom(MEM_SEGMENT* segment, int cell_mode, int atom_family) const;
    KRB_ATOM_NODE* create_input_buffer(MEM_SEGMENT* segment, int atom_family) const;
    KRB_ATOM_NODE* create_output_buffer(MEM_SEGMENT* segment, int atom_family) const;
    // The family's own atom type for a family-independent I/O pad (289),
    // input buffer (283) or output buffer (284); the type itself for another
    // type or a family without I/O atoms.
    static int get_family_io_atom_type(int atom_family, int atom_type);

    // ---- device questions -----------------------------------------------------------
    // Whether the device family reduces DQS input buffers (one differential
    // SSTL buffer serves a DQS group): the generation-6 families.
    bool device_has_dqs_in_buffer_reduction() const;
    // Each standard's default descriptor in the pad table (null where the
    // device has none); the table has DEV_IO_STANDARD_MAX entries, all set.
    static void find_default_io_std_descriptor(const DEV_PAD_INFO* pad_info,
                                               const DEV_IO_STANDARD_DESC* table[DEV_IO_STANDARD_MAX]);
    // Whether the device pad serves configuration: pad boolean 128 (a
    // dedicated configuration pin) or 129 (a dual-purpose one) set. The
    // secure-device-manager schemes narrow it by the pad's function text:
    // AS x1 and x4 (programming modes 8, 9) dedicated pads naming "AS_" or
    // "_MIG_SDM_IO",
    // AVST x8 (15) dedicated pads naming "AVSTX8" or "AVST_READY", AVST x16
    // and x32 (16, 17) pads naming "AVST". The pad table and family do not
    // change the answer here.
    static bool is_current_configuration_pad(const DEV_PAD* pad, const DEV_PAD_INFO* pad_info, int family,
                                             int programming_mode);
    // Whether the pad is powered by its bank's VCCIO: it has a bank (pad
    // integer 2).
    static bool is_vccio_powered(const DEV_PAD* pad);
    // The drive-strength bits of the atom's output at a strength: the first
    // entries of the strength's rows (its position in the descriptor's
    // current set) in the pull-up and pull-down bit tables of the
    // descriptor the pad has for the atom's I/O standard. True when both
    // were found; up and down are -1 otherwise. The programming mode does
    // not change the answer here.
    bool setup_bitlevel_drive_strengths(const KRB_ATOM_NODE* atom, const DEV_PAD* pad,
                                        DEV_CURRENT_STRENGTH_ENUM strength, int programming_mode, int& up,
                                        int& down) const;

    // ---- transceivers and supplies (hep_atom_io_hssi.cpp) -------------------
    // Transceiver channel atoms: a receiver reads a pad (directly or
    // through the pad's input buffer), a transmitter drives one (directly or
    // through its output buffer).
    static bool is_hssi_pma_rx(const KRB_ATOM_NODE* atom);
    static bool is_hssi_pma_tx(const KRB_ATOM_NODE* atom);
    // The receiver that reads the pad, the transmitter that drives it; null
    // when there is none.
    static KRB_ATOM_NODE* get_hssi_rx_pma_from_pad(const KRB_ATOM_NODE* pad);
    static KRB_ATOM_NODE* get_hssi_tx_pma_from_pad(const KRB_ATOM_NODE* pad);
    // True, with the receiver's input termination (the transmitter's output
    // termination), when the pad feeds a receiver (is driven by a
    // transmitter); the termination is 0 when the channel has none set.
    // False, leaving `oct` alone, otherwise.
    bool get_hssi_rx_pma_oct_setting_from_pad(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM* oct) const;
    bool get_hssi_tx_pma_oct_setting_from_pad(const KRB_ATOM_NODE* pad, DEV_OCT_IMPEDANCE_MATCHING_ENUM* oct) const;
    // The levels a supply of the package can take, from the supply data of
    // the current device's part when the package is that device's: fills
    // `supported` (DEV_VOLTAGE_MAX entries, by voltage code; others are
    // left alone). The configuration supply (VCCPGM) takes every level a
    // programming mode of the part accepts; any other supply the levels of
    // its voltage database. True when the package has a pin of the supply
    // and the part names at least one level for it.
    bool get_power_supply_voltage(const DEV_PKG_INFO* pkg_info, DEV_POWER_SUPPLY_ENUM supply, bool* supported) const;

    // ---- pad codes of the input timing (hep_atom_io_pad_codes.cpp) -----------
    // The group of a pad's input configuration: its I/O standard code; the
    // setting within the group: its input termination code. 0 when the pad
    // has none set (or for a null pad).
    int get_pad_group_code(const KRB_ATOM_NODE* pad) const;
    int get_pad_setting_code(const KRB_ATOM_NODE* pad) const;

    // ---- clock phase alignment analysis (hep_atom_io_cpa.cpp) ----------------
    // The atoms whose clocks a tile control's phase alignment measures. Lane
    // tile controls: the I/O lanes (787) whose PHY clock input (7406) the
    // tile control drives. IO48 tile controls: the atoms its outputs drive
    // that carry a serialisation factor (integer attribute 38). Each is
    // appended once, in fan-out order.
    static void add_periphery_lane_tc_atoms_for_cpa_analysis(const KRB_ATOM_NODE* tc, std::vector<KRB_ATOM_NODE*>& atoms);
    static void add_periphery_serdes_atoms_for_cpa_analysis(const KRB_ATOM_NODE* tc, std::vector<KRB_ATOM_NODE*>& atoms);
    // The core registers (types 463 to 466 and 469) that drive an input of
    // the listed atoms, across the hierarchy.
    static void add_core_atoms_for_cpa_analysis(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                std::set<KRB_ATOM_NODE*>& core);
    // Core interfaces: the embedded SRAM (atom type 740) and the universal
    // interface blocks (741, the 4-high kind, and 743).
    static bool is_esram(const KRB_ATOM_NODE* atom);
    static bool is_uib(const KRB_ATOM_NODE* atom);
    static bool is_ufikz4h_uib(const KRB_ATOM_NODE* atom);

    // ---- I/O delay chains (hep_atom_io_delay_chains.cpp) ----------------------
    // From the current device's delay-chain table (db_hep/hep_delay_chain_util.h):
    // a kind's assignment variable, the basic-info boolean that switches it
    // on and the atom boolean that marks a user setting of it; -1 for a kind
    // the table lacks.
    static int get_delay_chain_wob_variable(std::uint32_t kind);
    static int get_delay_chain_dev_bool_enum(std::uint32_t kind);
    static int get_delay_chain_lof_bool_enum(std::uint32_t kind);
    // How many pad-to-core chains (kinds 12 and 13) the table has.
    static int get_max_pad_to_core_delay_chains(DEV_FAMILY_ENUM family);
    // Whether a pin uses a chain: input-side kinds (12, 13, 15, 144-147,
    // 294, 296, 300, 446-449) on a pad with an input buffer, output-side
    // kinds on a pad with an output buffer; the output-enable chains (16,
    // 431) only when that buffer's output enable (port type 22) is driven.
    // Buffers are answered for their pad. Other kinds: false.
    bool is_delay_chain_used(const KRB_ATOM_NODE* atom, std::uint32_t kind) const;
    // The other pad of the pin's differential pair; null when none.
    KRB_ATOM_NODE* get_delay_chain_partner(const KRB_ATOM_NODE* atom) const;
    // A pin whose clock a PLL compensates (atom boolean 51).
    bool is_pll_compensated(const KRB_ATOM_NODE* atom) const;

private:
    explicit HEP_ATOM_IO(DEV_FAMILY_ENUM family) : m_family(family) {}

    DEV_FAMILY_ENUM m_family;
};
