/*
 * Decides whether a trial of atoms and sub-locations fits into one LAB, and counts initialisation
 * calls. Callers fill the trial through add_atoms, which keeps its two lists parallel, and hand it
 * to apply, which tests the sub-locations first and the register clocks second.
 */
#include "legality_tosp/tosp_lab.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_port_type.h"

#include <atomic>
#include <set>

namespace {

std::atomic<int> s_initialized{0};

} // namespace

void TOSP_LAB::initialize() { ++s_initialized; }

int TOSP_LAB::initialize_count() { return s_initialized.load(); }

bool TOSP_TX_ON_ATOMS::add_atoms(const std::vector<const KRB_ATOM_NODE*>& atoms, const std::vector<int>& sub_locations)
{
    if (atoms.size() != sub_locations.size()) return false;
    m_atoms.insert(m_atoms.end(), atoms.begin(), atoms.end());
    m_sub_locations.insert(m_sub_locations.end(), sub_locations.begin(), sub_locations.end());
    return true;
}

bool TOSP_LAB::apply(const TOSP_TX_ON_ATOMS& trial, TOSP_OPTS)
{
    std::set<int> taken;
    // insert reports false for a value already present, so sub-locations 0, 3, 3 fail at the
    // second 3.
    for (const int sub : trial.sub_locations())
        if (sub < 0 || !taken.insert(sub).second) return false;
    std::set<const void*> clocks;
    for (const KRB_ATOM_NODE* atom : trial.atoms()) {
        if (atom == nullptr || !atom->is_ff()) continue;
        const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
        const void* source = clock != nullptr ? static_cast<const void*>(clock->get_source()) : nullptr;
        // Registers with the same source count once, and a register without a source uses no clock
        // line. Sources A, A, B pass with two; A, B, C fail with three.
        if (source != nullptr) clocks.insert(source);
    }
    return static_cast<int>(clocks.size()) <= MAX_CLOCKS;
}
