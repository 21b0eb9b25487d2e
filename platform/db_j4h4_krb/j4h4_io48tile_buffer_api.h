#pragma once
// Reads what the configuration-bit chip of the installed bundle holds for
// the I/O block of a pad atom: the block is the top-level configuration-bit
// instance of the pad's location; the readers look at it and at every
// instance below it.
//
// Bit readers fill a map from bit name to value with the bits of the direct
// (bit-vector) attributes whose names begin with the reader's prefixes, one
// entry "<attribute>[<i>]" per bit; bits the chip holds no setting for read
// 0. Attribute readers give the symbol of the custom attribute of their
// name, its default when it is unset, or an empty text when the block has
// no such attribute. An unplaced pad, or a location no instance configures,
// gives no bits and empty texts.
//
// Without an installed bundle holding a chip the readers raise an internal
// error; so does a null pad.
#include "vlg_wapl/wapl_instance.h"

#include <string>
#include <unordered_map>

class KRB_ATOM_NODE;

// The top-level configuration-bit instance of the block at an atom's
// location, in the chip of the installed bundle: what the readers below
// read and the periphery tile translator writes. Invalid when the atom is
// not placed or no instance configures its block. A null atom, or no
// installed bundle holding a chip, is an internal error.
WAPL_INSTANCE j4h4_get_io_block_instance(const KRB_ATOM_NODE* atom);

using J4H4_BIT_MAP = std::unordered_map<std::string, bool>;

class J4H4_IO48TILE_BUFFER_API {
public:
    J4H4_IO48TILE_BUFFER_API() = delete;

    // Bit readers and their prefixes.
    static void get_rpcd_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);          // rpcd (drive strength)
    static void get_rslew_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);         // rslew
    static void get_rduty_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);         // rduty
    static void get_rkick_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);         // rkick
    static void get_rdelay_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);        // rdelay
    static void get_rlvrten_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);       // rlvrten
    static void get_rdynsstlie_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);    // rdynsstlie
    static void get_linearization_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits); // rlin
    static void get_rpcrtp_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);        // rpcrtp
    static void get_rpcrtn_bit(const KRB_ATOM_NODE* pad, J4H4_BIT_MAP& bits);        // rpcrtn

    // Attribute readers and their attribute names.
    static std::string get_drive_strength_value(const KRB_ATOM_NODE* pad);            // drive_strength
    static std::string get_vod_value(const KRB_ATOM_NODE* pad);                       // vod
    static std::string get_pre_emp_value(const KRB_ATOM_NODE* pad);                   // pre_emp
    static std::string get_single_ended_input_select_value(const KRB_ATOM_NODE* pad); // se_input_select
    static std::string get_lvds_input_select_value(const KRB_ATOM_NODE* pad);         // lvds_input_select
    static std::string get_dqsin_select_value(const KRB_ATOM_NODE* pad);              // dqsin_select
    static std::string get_differential_output_termination(const KRB_ATOM_NODE* pad); // diff_output_termination
    static std::string get_single_ended_rt_termination(const KRB_ATOM_NODE* pad);     // rt_termination
    static std::string get_single_ended_rs_termination(const KRB_ATOM_NODE* pad);     // rs_termination
    static std::string get_rt_voltage(const KRB_ATOM_NODE* pad);                      // rt_voltage
    static std::string get_slew_rate(const KRB_ATOM_NODE* pad);                       // slew_rate
    static std::string get_preemphasis_strength(const KRB_ATOM_NODE* pad);            // pre_emphasis
    static std::string get_preemphasis_duration(const KRB_ATOM_NODE* pad);            // pre_emphasis_duration
};
