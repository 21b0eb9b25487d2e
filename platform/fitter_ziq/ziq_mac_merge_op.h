#pragma once
// The DSP merge of the fitter's operations library: every DSP output atom
// is grouped with the DSP multiplier atoms that drive it directly, as one
// DSP block will hold them. A block holds at most two multipliers: an output
// atom fed by more cannot be merged, and work fails. The grouping is kept
// for the caller to read; the netlist is not changed.
#include <map>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;

class ZIQ_MAC_MERGE_OP {
public:
    static constexpr int MAX_MULTIPLIERS_PER_BLOCK = 2;

    ZIQ_MAC_MERGE_OP(GANDE_ENV* env, int mode);
    bool work();
    // Output atom id to the ids of its multipliers, after work.
    const std::map<int, std::vector<int>>& get_groups() const { return m_groups; }
    int get_mode() const { return m_mode; }

private:
    GANDE_ENV* m_env;
    int m_mode;
    std::map<int, std::vector<int>> m_groups;
};
