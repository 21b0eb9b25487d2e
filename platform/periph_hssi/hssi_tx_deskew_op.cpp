#include "periph_hssi/hssi_tx_deskew_op.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

bool HSSI_MZ_TX_DESKEW_OP::init()
{
    m_num_channels = 0;
    if (m_netlist == nullptr) return false;
    for (const KRB_ATOM_NODE* atom : m_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->is_hssi()) ++m_num_channels;
    return m_num_channels > 0;
}

bool HSSI_MZ_TX_DESKEW_OP::work()
{
    return m_num_channels > 0;
}
