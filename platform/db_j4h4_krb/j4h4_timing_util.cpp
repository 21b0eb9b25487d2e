#include "db_j4h4_krb/j4h4_timing_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"

void J4H4_TIMING_UTIL::build_crf_network(KRB_CHIP_DB_ENTRY::RE_NETWORK& forest) const
{
    if (m_chip_entry == nullptr) {
        forest = KRB_CHIP_DB_ENTRY::RE_NETWORK();
        return;
    }
    forest = *m_chip_entry->get_crf_re_network();
}

int J4H4_TIMING_UTIL::get_lut_input_index(const KRB_ATOM_NODE* atom, const KRB_ATOM_ITERM* iterm) const
{
    static const int alternate[8] = {3674, 3677, 3680, 3678, 3675, 3673, 3681, 3671};
    if (atom == nullptr || iterm == nullptr || iterm->get_node() != atom) return -1;
    const int usage = static_cast<int>(iterm->get_any_usage_as());
    if (usage >= 12 && usage <= 19) return usage - 12;
    for (int k = 0; k < 8; ++k)
        if (alternate[k] == usage) return k;
    return -1;
}
