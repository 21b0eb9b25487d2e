/*
 * Compares what reaches two input terminals in four independent respects and gathers the
 * differences as bits. The equality test is built on it and accepts only a result with no bit set,
 * so a difference in the global network alone already makes two signals unequal.
 */
#include "db_hep/hep_signal_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"

int hep_get_signal_difference(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b)
{
    const KRB_ATOM_OTERM* source_a = a != nullptr ? a->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    const KRB_ATOM_OTERM* source_b = b != nullptr ? b->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    // Bits add up: a different source and a different global network give 1 + 8 = 9.
    int difference = HEP_SIGNAL_SAME;
    if (source_a != source_b) difference |= HEP_SIGNAL_DIFFERENT_SOURCE;
    const bool vcc_a = a != nullptr && a->is_vcc(), vcc_b = b != nullptr && b->is_vcc();
    const bool gnd_a = a != nullptr && a->is_gnd(), gnd_b = b != nullptr && b->is_gnd();
    if (vcc_a != vcc_b || gnd_a != gnd_b) difference |= HEP_SIGNAL_DIFFERENT_TIE;
    const int chain_a = a != nullptr ? a->get_delay_chain_index() : 0;
    const int chain_b = b != nullptr ? b->get_delay_chain_index() : 0;
    const bool on_chain_a = a != nullptr && !a->is_connected_to_delay_chain(-1);
    const bool on_chain_b = b != nullptr && !b->is_connected_to_delay_chain(-1);
    // The index counts only when both inputs are on a chain; if just one is, that alone is the
    // difference. The 0 used for a null terminal therefore never decides the result.
    if (on_chain_a != on_chain_b || (on_chain_a && chain_a != chain_b)) difference |= HEP_SIGNAL_DIFFERENT_DELAY_CHAIN;
    const int global_a = a != nullptr ? a->get_global() : KRB_ATOM_ITERM_GLOBAL_TYPE_NONE;
    const int global_b = b != nullptr ? b->get_global() : KRB_ATOM_ITERM_GLOBAL_TYPE_NONE;
    if (global_a != global_b) difference |= HEP_SIGNAL_DIFFERENT_GLOBAL;
    return difference;
}

bool hep_are_signal_sources_equal(const KRB_ATOM_ITERM* a, const KRB_ATOM_ITERM* b)
{
    return hep_get_signal_difference(a, b) == HEP_SIGNAL_SAME;
}
