#pragma once
// The crosstalk model of a die's routing graph: for each victim wire kind,
// the wire kinds that couple to it, how much capacitance they couple per
// tile the two run side by side, and how much a switching aggressor pushes
// the victim's max delays out (max factor) and pulls its min delays in
// (min factor, the pull-in strength: 1.05 takes 5 % off). Aggressors of
// kinds marked "arc" are arc aggressors (MOLP_AGGRESSOR_INFO), the others
// capacitive ones (MOLP_AGGRESSOR_CAP_INFO).
//
// The aggressors of a victim element are the elements of the aggressor kind
// with the victim's index: of the same kind, those that start at the four
// tiles next to the victim's first tile, of another kind, the one that
// starts at that tile. They run side by side for the shorter of the two
// lengths.
//
// The model comes from the part's `<PART>.xtalk.json`
// (platform/data/devices/README.md); a part without it has no data. Loads
// are serialised; once loaded the model is immutable and any number of
// threads may query it.
#include "vlg_molp/molp_types.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DEV_JSON_DOCUMENT;
class MOLP_DIE_INFO;

struct MOLP_AGGRESSOR_INFO {
    MOLP_GID gid = MOLP_ILLEGAL_GID;
    float max_factor = 1.0f;
    float min_factor = 1.0f;
};

struct MOLP_AGGRESSOR_CAP_INFO {
    MOLP_GID gid = MOLP_ILLEGAL_GID;
    float overlap = 0.0f;      // tiles side by side
    float coupling_cap = 0.0f; // fF
};

// A victim's capacitance and its capacitive aggressors.
class MOLP_VICTIM_INFO {
public:
    MOLP_VICTIM_INFO(float victim_cap, float total_coupling_cap)
        : m_victim_cap(victim_cap), m_total_coupling_cap(total_coupling_cap)
    {
    }
    // The victim wire's own capacitance, fF.
    float get_victim_cap() const { return m_victim_cap; }
    float get_total_coupling_cap() const { return m_total_coupling_cap; }
    const std::vector<MOLP_AGGRESSOR_CAP_INFO>& get_aggressors() const { return m_aggressors; }
    void add_aggressor(const MOLP_AGGRESSOR_CAP_INFO& aggressor)
    {
        m_aggressors.push_back(aggressor);
        m_total_coupling_cap += aggressor.coupling_cap;
    }

private:
    float m_victim_cap;
    float m_total_coupling_cap;
    std::vector<MOLP_AGGRESSOR_CAP_INFO> m_aggressors;
};

// Selector of the cap form of get_scale_factor_for_aggressor.
inline constexpr int MOLP_XTALK_MAX = 0;
inline constexpr int MOLP_XTALK_MIN = 1;

struct MOLP_XTALK_AGGRESSOR_RULE {
    MOLP_ELEMENT element = 0;
    float coupling_per_tile = 0.0f; // fF
    float max_factor = 1.0f;
    float min_factor = 1.0f;
    bool arc = false;
};

struct MOLP_XTALK_VICTIM_RULE {
    MOLP_ELEMENT element = 0;
    float cap_per_tile = 0.0f; // fF
    std::vector<MOLP_XTALK_AGGRESSOR_RULE> aggressors;
};

class MOLP_CROSSTALK_INFO {
public:
    explicit MOLP_CROSSTALK_INFO(const MOLP_DIE_INFO* die) : m_die(die) {}

    // Loads the model of the die's part (`path` empty) or of that file,
    // once; later calls change nothing. The die's routing data must be
    // loaded. False after posting the user error naming file and line.
    bool load_data_from_yem(const MOLP_DIE_INFO* die, const std::string& path);
    bool has_data() const;
    // Forgets the loaded model so the next load reads it again; no thread
    // may be querying. For tests only.
    void unload_for_test();
    // Reads the rules (throws DEV_DESCRIPTION_ERROR); public for the tests
    // and the fuzz target.
    static std::vector<MOLP_XTALK_VICTIM_RULE> read_rules(const DEV_JSON_DOCUMENT& document);

    // The arc aggressors of a victim element (none without data).
    std::vector<MOLP_AGGRESSOR_INFO> get_aggressor_info_vector(MOLP_GID victim) const;
    // The victim's capacitance with its capacitive aggressors.
    MOLP_VICTIM_INFO get_victim_cap_info(MOLP_GID victim) const;

    // An arc aggressor's factor: its max factor.
    float get_scale_factor_for_aggressor(const MOLP_DIE_INFO* die, const MOLP_AGGRESSOR_INFO& aggressor) const;
    // A capacitive aggressor's factor, scaled by its share of the victim's
    // capacitance: 1 + (factor − 1) × coupling / victim cap, with the rule's
    // max factor (MOLP_XTALK_MAX) or min factor (MOLP_XTALK_MIN); unscaled
    // when the victim information holds no capacitance. 1 for an aggressor
    // the model does not pair with the victim.
    float get_scale_factor_for_aggressor(const MOLP_DIE_INFO* die, MOLP_GID victim, const MOLP_VICTIM_INFO& victim_info,
                                         const MOLP_AGGRESSOR_CAP_INFO& aggressor, int max_min) const;

private:
    const MOLP_XTALK_VICTIM_RULE* rule_of(MOLP_ELEMENT victim) const;
    const MOLP_XTALK_AGGRESSOR_RULE* aggressor_rule(MOLP_GID victim, MOLP_GID aggressor) const;
    // Calls f(rule, aggressor gid, overlap) for every aggressor of the victim.
    template <class F>
    void for_each_aggressor(MOLP_GID victim, F f) const;

    const MOLP_DIE_INFO* m_die;
    std::mutex m_mutex; // serialises loads
    std::atomic<bool> m_loaded{false};
    std::vector<MOLP_XTALK_VICTIM_RULE> m_rules;
};
