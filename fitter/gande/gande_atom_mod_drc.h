#pragma once
// The atom-modification rule gate: the one place where the fitter asks
// whether an algorithm may change an atom, an input or an output terminal.
// The rules live in the process's atom-modification manager; the gate owns
// the life cycle of the manager's information for the hub's design: it
// builds it lazily (without the timing netlist), rebuilds it from the timing
// netlist on a forced refresh, updates it incrementally after netlist edits
// where the family allows, verifies incremental updates on request, and
// installs the LAB-constraint rule that marks the outputs of atoms whose
// location constraint fixes their LAB. The hub makes one per design.
#include "db_luz/luz_atom_mod_manager.h"
#include "fitter/gande/gande_export.h"

#include <vector>

class GANDE_ATOM_MOD_DRC_IMPL;
class GANDE_ENV;
class GANDE_MUV_UTILITY;
class GEN_BITSET;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class MSG_POST;

class GANDE_EXPORT GANDE_ATOM_MOD_DRC {
public:
    explicit GANDE_ATOM_MOD_DRC(GANDE_ENV* env);
    // Prints the statistics as debug lines.
    ~GANDE_ATOM_MOD_DRC();
    GANDE_ATOM_MOD_DRC(const GANDE_ATOM_MOD_DRC&) = delete;
    GANDE_ATOM_MOD_DRC& operator=(const GANDE_ATOM_MOD_DRC&) = delete;

    // Decisions. `caller` names the algorithm in the manager's messages;
    // `reasons` and `messages` (either may be null) receive what the manager
    // gives for a refusal; `flag` goes to the manager unchanged.
    bool atom_mod_allowed_for_operation(int atom_id, e_LUZ_ATOM_MOD_OPS op, const char* caller = nullptr,
                                        GEN_BITSET* reasons = nullptr, std::vector<MSG_POST*>* messages = nullptr,
                                        bool flag = false);
    // Every atom is asked (reasons gather for all); the answer is then the
    // manager's merge compatibility of the set.
    bool atom_mod_allowed_for_operation(const std::vector<int>& atom_ids, e_LUZ_ATOM_MOD_OPS op,
                                        const char* caller = nullptr, GEN_BITSET* reasons = nullptr,
                                        std::vector<MSG_POST*>* messages = nullptr, bool flag = false);
    // Delay-chain codes (24, 25) are allowed when the terminal's source
    // output may change; otherwise the terminal's atom decides.
    bool atom_mod_allowed_for_operation(const KRB_ATOM_ITERM* iterm, e_LUZ_ATOM_MOD_OPS op,
                                        const char* caller = nullptr, GEN_BITSET* reasons = nullptr,
                                        std::vector<MSG_POST*>* messages = nullptr, bool flag = false);
    bool atom_mod_allowed_for_operation(const KRB_ATOM_OTERM* oterm, e_LUZ_ATOM_MOD_OPS op,
                                        const char* caller = nullptr, GEN_BITSET* reasons = nullptr,
                                        std::vector<MSG_POST*>* messages = nullptr, bool flag = false);
    bool is_atom_dont_touch(int atom_id, e_LUZ_ATOM_MOD_OPS op);
    bool atoms_are_compatible_for_merge(const std::vector<int>& atom_ids, const char* caller = nullptr);
    bool atoms_are_compatible_for_merge(const std::vector<KRB_ATOM_NODE*>& atoms, const char* caller = nullptr);
    bool atoms_are_compatible(const std::vector<int>& atom_ids, const char* caller = nullptr);
    // True without asking anything when `allow` is true.
    bool atoms_are_compatible_for_insertion(const std::vector<int>& atom_ids, bool allow,
                                            const char* caller = nullptr);
    bool iterms_are_compatible_for_merge(const std::vector<KRB_ATOM_ITERM*>& iterms, const char* caller = nullptr);
    bool iterms_are_compatible(const std::vector<KRB_ATOM_ITERM*>& iterms, const char* caller = nullptr);
    e_LUZ_ATOM_MOD_PRESERVE_LEVEL get_atom_mod_preserve_info(int atom_id);
    void set_atom_mod_preserve_info(int atom_id, e_LUZ_ATOM_MOD_PRESERVE_LEVEL level);
    void profile_atom_mod_info(const KRB_ATOM_NODE* atom, int* counters);
    void write_cached_atom_mod_info(const char* file_name);
    void build_dont_touch_verification_sets();
    void verify_dont_touch();
    // Only while incremental updating is on.
    void update_atom_mod_info_for_duplicated_atom(const KRB_ATOM_NODE* duplicated, const KRB_ATOM_NODE* copy);
    void update_partition_boundary_info();

    // The netlist changed: the gate's information is no longer built.
    void indicate_that_atom_netlist_is_modified();
    // After the timing facade was built or refreshed: current information
    // stays (unless `force` asks for information from the timing netlist
    // and it was built without); with `force` it is rebuilt from the timing
    // netlist; without, stale information is updated incrementally where
    // the gate does so, else dropped for the next consultation to rebuild.
    void refresh_if_necessary(bool force);
    void refresh_if_necessary(const GANDE_MUV_UTILITY* muv) { refresh_if_necessary(muv != nullptr); }
    bool needs_fresh_roz_for_rebuild() const;

    // State and statistics.
    GANDE_ENV* get_env() const;
    bool is_built() const;
    bool is_built_from_timing_netlist() const;
    bool uses_incremental_updates() const;
    int get_num_forced_rebuilds() const;
    int get_num_lazy_invalidations() const;
    int get_num_refreshes_not_required() const;
    int get_num_full_builds() const;
    int get_num_lite_builds() const;
    int get_num_incremental_updates() const;

private:
    GANDE_ATOM_MOD_DRC_IMPL* impl() const;

    GANDE_ATOM_MOD_DRC_IMPL* m_impl = nullptr;
};
