#pragma once
// Configuration blocks of a design that the periphery's pin reservation
// looks at: the CRC block, the partial-reconfiguration block, the
// active-serial memory interface (ASMI) block and the remote-update block.
// The types are in the atom type catalogue (krb_atom_type.cpp); the tests
// below look at the atom's type.
#include "db_krb_atom/krb_atom_node.h"

inline constexpr KRB_ATOM_TYPE KRB_ATOM_CRC_BLOCK_ENUM = static_cast<KRB_ATOM_TYPE>(1867);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_PR_BLOCK_ENUM = static_cast<KRB_ATOM_TYPE>(1868);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_ASMI_BLOCK_ENUM = static_cast<KRB_ATOM_TYPE>(1869);
inline constexpr KRB_ATOM_TYPE KRB_ATOM_REMOTE_UPDATE_BLOCK_ENUM = static_cast<KRB_ATOM_TYPE>(1870);

inline bool krb_is_crc_block(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_CRC_BLOCK_ENUM;
}
inline bool krb_is_pr_block(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_PR_BLOCK_ENUM;
}
inline bool krb_is_asmi_block(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_ASMI_BLOCK_ENUM;
}
inline bool krb_is_remote_update_block(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->get_atom_type() == KRB_ATOM_REMOTE_UPDATE_BLOCK_ENUM;
}

// The active-serial memory interface is the design's SPI block: it drives
// the output buffers of the configuration flash's reserved pads.
inline bool krb_is_spiblock(const KRB_ATOM_NODE* atom) { return krb_is_asmi_block(atom); }
