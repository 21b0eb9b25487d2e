// The atoms a tile control's clock phase alignment measures.
#include "db_hep/hep_atom_io.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "koj_lof/lof_interface.h"

#include <algorithm>

namespace {

void hep_cpa_append_once(std::vector<KRB_ATOM_NODE*>& atoms, KRB_ATOM_NODE* atom)
{
    // Searching the vector keeps the order of arrival, which a set would lose. Atoms the caller
    // had already listed count as repeats too.
    if (atom != nullptr && std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
}

} // namespace

void HEP_ATOM_IO::add_periphery_lane_tc_atoms_for_cpa_analysis(const KRB_ATOM_NODE* tc, std::vector<KRB_ATOM_NODE*>& atoms)
{
    if (tc == nullptr) return;
    for (const KRB_ATOM_OTERM* oterm : tc->oterms())
        for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
            if (static_cast<int>(iterm->get_node()->get_atom_type()) == 787 && static_cast<int>(iterm->get_port_type()) == 7406)
                hep_cpa_append_once(atoms, iterm->get_node());
}

void HEP_ATOM_IO::add_periphery_serdes_atoms_for_cpa_analysis(const KRB_ATOM_NODE* tc, std::vector<KRB_ATOM_NODE*>& atoms)
{
    const LOF_INTERFACE* lof = lof_current_interface();
    if (tc == nullptr || lof == nullptr) return;
    for (const KRB_ATOM_OTERM* oterm : tc->oterms()) {
        for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
            int factor = 0;
            // Only the success of the lookup selects the atom; the factor's value is not used.
            if (lof->get_int_data(iterm->get_node(), static_cast<LOF_INT_DATA_ENUM>(38), &factor))
                hep_cpa_append_once(atoms, iterm->get_node());
        }
    }
}

void HEP_ATOM_IO::add_core_atoms_for_cpa_analysis(const std::vector<KRB_ATOM_NODE*>& atoms,
                                                  std::set<KRB_ATOM_NODE*>& core)
{
    // The list must hold no null atoms, since each is dereferenced unchecked. The set is not
    // cleared, so calls accumulate, and it drops a register met through several inputs. It orders
    // by pointer, so its iteration order can differ between runs.
    for (const KRB_ATOM_NODE* atom : atoms) {
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm(iterm);
            if (source == nullptr) continue;
            const int type = static_cast<int>(source->get_node()->get_atom_type());
            // Types 467 and 468 fall between the accepted ones and are left out.
            if ((type >= 463 && type <= 466) || type == 469) core.insert(source->get_node());
        }
    }
}

bool HEP_ATOM_IO::is_esram(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && static_cast<int>(atom->get_atom_type()) == 740;
}

bool HEP_ATOM_IO::is_uib(const KRB_ATOM_NODE* atom)
{
    // A null atom becomes type 0, which matches neither code, so the answer is false.
    const int type = atom != nullptr ? static_cast<int>(atom->get_atom_type()) : 0;
    return type == 741 || type == 743;
}

bool HEP_ATOM_IO::is_ufikz4h_uib(const KRB_ATOM_NODE* atom)
{
    return atom != nullptr && static_cast<int>(atom->get_atom_type()) == 741;
}
