#include "db_j4h4_krb/j4h4_timing_util.h"

void J4H4_TIMING_UTIL::build_crf_network(KRB_CHIP_DB_ENTRY::RE_NETWORK& forest) const
{
    if (m_chip_entry == nullptr) {
        forest = KRB_CHIP_DB_ENTRY::RE_NETWORK();
        return;
    }
    forest = *m_chip_entry->get_crf_re_network();
}
