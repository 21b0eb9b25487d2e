#pragma once
// Periphery atoms that only the periphery library asks about: delay chains
// (data in 20, delay control in 271, data out 3), the I/O, DQS and
// DQS-enable configuration blocks that drive their delay control, and the
// DDIO input and read FIFO blocks a delay chain may feed, and the DDIO
// output register in front of an output buffer. The types are in
// the atom type catalogue (krb_atom_type.cpp); the tests below look at the
// atom's type.
#include "db_krb_atom/krb_atom_node.h"

inline constexpr KRB_ATOM_TYPE KRB_ATOM_DELAY_CHAIN_ENUM = static_cast<KRB_ATOM_TYPE>(1861);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_IO_CONFIG_ENUM = static_cast<KRB_ATOM_TYPE>(1862);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_DQS_CONFIG_ENUM = static_cast<KRB_ATOM_TYPE>(1863);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_DQS_ENABLE_CTRL_ENUM = static_cast<KRB_ATOM_TYPE>(1864);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_DDIO_IN_ENUM = static_cast<KRB_ATOM_TYPE>(1865);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_READ_FIFO_ENUM = static_cast<KRB_ATOM_TYPE>(1866);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_DDIO_OUT_ENUM = static_cast<KRB_ATOM_TYPE>(1871);
// An output counter of a fractional PLL: fed by the PLL on input 7028 (and
// a second one on 7029), its shifted clock leaves on output 37.
inline constexpr KRB_ATOM_TYPE KRB_ATOM_PLL_OUTPUT_COUNTER_ENUM = static_cast<KRB_ATOM_TYPE>(1890);

inline bool krb_is_delay_chain(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_DELAY_CHAIN_ENUM;
}
inline bool krb_is_io_config(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_IO_CONFIG_ENUM;
}
inline bool krb_is_dqs_config(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_DQS_CONFIG_ENUM;
}
inline bool krb_is_dqs_enable_ctrl(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_DQS_ENABLE_CTRL_ENUM;
}
inline bool krb_is_ddio_in(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_DDIO_IN_ENUM;
}
inline bool krb_is_read_fifo(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_READ_FIFO_ENUM;
}
inline bool krb_is_ddio_out(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_DDIO_OUT_ENUM;
}
