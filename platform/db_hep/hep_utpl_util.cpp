/*
 * Answers questions about register atoms from their fan-out, their input terminals and one bypass
 * bit, and sets or clears that bit. For a null atom, or one that is not a register, the queries
 * answer false and the changes do nothing. Setting and testing both ask whether the bit is legal
 * on the atom first; clearing inherits that check by going through is_ff_bypassed.
 */
#include "db_hep/hep_utpl_util.h"

#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"

bool HEP_UTPL_UTIL::is_utpl_ff_atom_driving_lutram(const KRB_ATOM_NODE* atom, bool hierarchical)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    const KRB_TRAVERSE traverse = hierarchical ? KRB_TRAVERSE::HIERARCHICAL : KRB_TRAVERSE::LOCAL;
    for (const KRB_ATOM_OTERM* oterm : atom->oterms())
        for (const KRB_ATOM_ITERM* iterm : oterm->fanout(traverse))
            if (iterm->get_node() != nullptr && iterm->get_node()->is_lutram()) return true;
    return false;
}

bool HEP_UTPL_UTIL::is_ff_bypassed(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && atom->is_ff() && atom->bit_is_legal(KRB_ATOM_BITS_FF_BYPASSED) &&
           atom->test_bit(KRB_ATOM_BITS_FF_BYPASSED);
}

void HEP_UTPL_UTIL::bypass_ff(KRB_ATOM_NODE* atom)
{
    if (atom != nullptr && atom->is_ff() && atom->bit_is_legal(KRB_ATOM_BITS_FF_BYPASSED))
        atom->set_bit(KRB_ATOM_BITS_FF_BYPASSED);
}

void HEP_UTPL_UTIL::enable_ff(KRB_ATOM_NODE* atom)
{
    if (is_ff_bypassed(atom)) atom->clear_bit(KRB_ATOM_BITS_FF_BYPASSED);
}

bool HEP_UTPL_UTIL::is_ff_atom_a_simple_ff(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr || !atom->is_ff()) return false;
    for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
        // An input without a source is skipped, so a clear terminal that exists but is left
        // unconnected still leaves the register simple.
        if (iterm->get_source() == nullptr) continue;
        const DB_INPUT_PORT_TYPE usage = iterm->get_any_usage_as();
        if (usage != DB_DATA_IN && usage != DB_CLK && usage != DB_ENA) return false;
    }
    return true;
}
