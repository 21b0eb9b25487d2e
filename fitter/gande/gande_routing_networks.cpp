/*
 * Chooses between the chip entry's own networks and forests filled here from converted routing.
 */
#include "fitter/gande/gande_routing_networks.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_block_local_network.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_ini.h"

GANDE_ROUTING_NETWORKS::GANDE_ROUTING_NETWORKS(KRB_CHIP_DB_ENTRY* chip, const MOLP_ROUTE_INFO* route_info)
{
    // The member pointers keep their defaults, the object's own empty forests, so the accessors
    // still return usable networks.
    if (chip == nullptr) return;
    const KRB_RE_ROUTING* routing = chip->get_routing();
    m_converted = KRB_RE_ROUTING_INI::use_krb_re_routing() && routing != nullptr;
    if (!m_converted) {
        m_crf = chip->get_crf_re_network();
        m_blc = chip->get_blc_re_network();
        m_fcd = chip->get_fcd_re_network();
        return;
    }
    routing->copy_to_network(m_own_crf);
    // Takes the forest copied just above, so the copy has to come first.
    if (route_info != nullptr) krb_re_fill_block_local_network(*route_info, m_own_crf, m_own_blc);
}
