/*
 * Answers timing questions for one chip entry, while the clock names lie in a table shared by the
 * whole process and keyed by atom id. Names must be recorded before they are asked for, and an
 * entry stays until it is erased or the table is reset, even when its atom is gone.
 */
#include "db_j4h4_krb/j4h4_timing_util.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"

#include <unordered_map>

namespace {
std::unordered_map<int, std::string>& register_clock_names()
{
    // Built on first use, so it is ready even for a caller that runs during static initialization.
    static std::unordered_map<int, std::string> names;
    return names;
}
} // namespace

J4H4_TIMING_UTIL* J4H4_TIMING_UTIL::create_util(int family, KRB_CHIP_DB_ENTRY* chip_entry)
{
    auto* util = new J4H4_TIMING_UTIL(chip_entry);
    util->m_family = family;
    return util;
}

std::string J4H4_TIMING_UTIL::get_register_clock_name(const KRB_ATOM_NODE* atom, int) const
{
    if (atom == nullptr) return std::string();
    const auto it = register_clock_names().find(atom->get_id());
    return it != register_clock_names().end() ? it->second : std::string();
}

void J4H4_TIMING_UTIL::set_register_clock_name(int atom_id, const std::string& name)
{
    // Erasing gives the same answer as storing an empty name, without keeping a dead entry.
    if (name.empty())
        register_clock_names().erase(atom_id);
    else
        register_clock_names()[atom_id] = name;
}

void J4H4_TIMING_UTIL::reset_register_clock_names() { register_clock_names().clear(); }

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
    // Usage 14 gives input 2, and so does 3680, whose position in the alternate table is 2; the
    // table's order is therefore the result.
    if (usage >= 12 && usage <= 19) return usage - 12;
    for (int k = 0; k < 8; ++k)
        if (alternate[k] == usage) return k;
    return -1;
}
