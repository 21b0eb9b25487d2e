#include "db_j4h4_krb/j4h4_check_op.h"

#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_msg/msg_debug.h"

bool J4H4_CHECK_OP::work(const KRB_CHIP_DB_ENTRY* chip)
{
    m_num_unmapped = 0;
    m_num_checked = 0;
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    if (netlist == nullptr || m_port_map == nullptr) return true;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (!iterm->is_connected()) continue;
            ++m_num_checked;
            if (!m_port_map->get_block_ports(iterm, true).empty()) continue;
            ++m_num_unmapped;
            msg_local_debug("J4H4", 2, "J4H4_CHECK_OP: %s input port type %d has no block port in the port map",
                             atom->get_string_hpath().c_str(), static_cast<int>(iterm->get_port_type()));
        }
    }
    return m_num_unmapped == 0;
}
