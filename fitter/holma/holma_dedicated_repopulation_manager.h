#pragma once
// One run of the periphery-transfer pass: a core register that sits right
// between a placed periphery atom and the core (periphery to core, "P2C",
// or core to periphery, "C2P") is locked, depopulated, and put back on the
// pipelining site nearest to the routing port of its periphery partner.
#include "fitter/holma/holma_export.h"

#include <unordered_map>
#include <utility>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class R9W_INTERFACE;

class HOLMA_EXPORT HOLMA_DEDICATED_REPOPULATION_MANAGER {
public:
    explicit HOLMA_DEDICATED_REPOPULATION_MANAGER(GANDE_ENV* env);
    HOLMA_DEDICATED_REPOPULATION_MANAGER(const HOLMA_DEDICATED_REPOPULATION_MANAGER&) = delete;
    HOLMA_DEDICATED_REPOPULATION_MANAGER& operator=(const HOLMA_DEDICATED_REPOPULATION_MANAGER&) = delete;

    bool run();
    bool depopulate();
    bool repopulate();
    // Whether REG qualifies; an accepted register is recorded in its list
    // and map and tagged.
    bool is_candidate(KRB_ATOM_NODE* reg);
    // An input other than clock and data is driven.
    bool has_secondary_signal(const KRB_ATOM_NODE* reg) const;
    // The routing element of the top-level port of the terminal of the
    // periphery atom; -1 when the terminal has no single port mapping.
    int get_top_level_port_gid(const KRB_ATOM_ITERM* term, const KRB_ATOM_NODE* src_atom) const;
    int get_top_level_port_gid(const KRB_ATOM_OTERM* term, const KRB_ATOM_NODE* src_atom) const;

    const std::vector<KRB_ATOM_NODE*>& get_candidates() const { return m_candidates; }
    const std::vector<KRB_ATOM_NODE*>& get_p2c_list() const { return m_p2c_list; }
    const std::vector<KRB_ATOM_NODE*>& get_c2p_list() const { return m_c2p_list; }

private:
    bool m_verbose;
    GANDE_ENV* m_env;
    R9W_INTERFACE* m_r9w;
    std::vector<KRB_ATOM_NODE*> m_candidates;
    std::vector<KRB_ATOM_NODE*> m_p2c_list;
    std::vector<KRB_ATOM_NODE*> m_c2p_list;
    std::unordered_map<KRB_ATOM_NODE*, std::pair<KRB_ATOM_NODE*, KRB_ATOM_OTERM*>>
        m_candidate_to_p2c_periphery_atom_oterm_map;
    std::unordered_map<KRB_ATOM_NODE*, std::pair<KRB_ATOM_NODE*, KRB_ATOM_ITERM*>>
        m_candidate_to_c2p_periphery_atom_iterm_map;
};
