#pragma once
// Merges new registers that duplicate another register. Registers are
// grouped by their driver (the output that feeds their data input, followed
// back through new pipeline registers up to a depth limit); within a group
// registers with the same fingerprint (driver, control inputs, power-up,
// power-up attribute) form a class, and each new register of a class goes
// into a later member that passes the merge test, old registers last. The
// fingerprints and the classes are computed in parallel, one group per
// task, while the netlist is only read; the merges run on the caller's
// thread.
#include "fitter/gande/gande_export.h"
#include "h/vek_hash_set_lite.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LOF_INTERFACE;
class LUZ_ATOM_MOD_UTILITY;

class GANDE_EXPORT GANDE_DFF_DUPE_REMOVER {
public:
    // The output that feeds a register, and how many new pipeline registers
    // lie between; no output for an unconnected or constant input.
    struct DRIVER_KEY {
        const KRB_ATOM_OTERM* oterm = nullptr;
        int depth = 0;
        bool operator==(const DRIVER_KEY&) const = default;
    };
    // Control inputs compared in a fingerprint, in this order.
    static constexpr int NUM_CONTROL_PORTS = 4;
    struct FINGERPRINT {
        KRB_ATOM_NODE* ff = nullptr;
        DRIVER_KEY key;
        const KRB_ATOM_ITERM* controls[NUM_CONTROL_PORTS] = {};
        bool powers_up = false;
        std::uint8_t attribute = 0;
    };
    using FINGERPRINT_VEC = std::vector<FINGERPRINT>;

    GANDE_DFF_DUPE_REMOVER(LUZ_ATOM_MOD_UTILITY* amu, LOF_INTERFACE* lof, KRB_ATOM_NETLIST* netlist,
                           std::vector<KRB_ATOM_NODE*>& new_atom_list, int pipeline_depth_limit);
    GANDE_DFF_DUPE_REMOVER(const GANDE_DFF_DUPE_REMOVER&) = delete;
    GANDE_DFF_DUPE_REMOVER& operator=(const GANDE_DFF_DUPE_REMOVER&) = delete;

    // Iterations until one merges nothing (the depth limit holds for the
    // first only); the number of registers merged away.
    int run();

    // One iteration's steps, in order (run calls them).
    void drop_removed_and_clear();
    void group_registers();
    void compute_fingerprints();
    void compute_classes();
    int merge_classes();

    // A register the merge may consider: a register in the ordinary mode
    // that is not bypassed.
    static bool is_candidate(const KRB_ATOM_NODE* atom);
    DRIVER_KEY get_driver_key(const KRB_ATOM_NODE* ff) const;
    FINGERPRINT make_fingerprint(KRB_ATOM_NODE* ff) const;
    static bool fingerprints_are_equal(const FINGERPRINT& a, const FINGERPRINT& b);
    static std::size_t hash_fingerprint(const FINGERPRINT& f);
    // Whether A may go into B: the same power-up and attribute, and the
    // inputs of both, in terminal order, of the same usage and equivalent.
    bool may_merge(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const;

    std::size_t get_num_groups() const { return m_vec_of_shared_dff_vec.size(); }
    const std::vector<std::vector<FINGERPRINT_VEC>>& get_classes() const { return m_equiv_classes; }
    int get_max_fingerprint_vec_size() const { return m_max_fingerprint_vec_size; }
    int get_max_non_removed_new_ffs() const { return m_max_non_removed_new_ffs; }
    int get_num_iterations() const { return m_num_iterations; }

private:
    using NODE_SET = VEK_HASH_SET_LITE<const KRB_ATOM_NODE*>;

    bool is_new(const KRB_ATOM_NODE* ff) const { return m_new_ff_hash.find(ff) != m_new_ff_hash.end(); }
    std::uint8_t attribute_of(const KRB_ATOM_NODE* ff) const;
    bool merge(KRB_ATOM_NODE* from, KRB_ATOM_NODE* into);

    LUZ_ATOM_MOD_UTILITY* m_amu;
    LOF_INTERFACE* m_lof;
    KRB_ATOM_NETLIST* m_netlist;
    std::vector<KRB_ATOM_NODE*>& m_new_atom_list;
    std::vector<std::vector<FINGERPRINT_VEC>> m_equiv_classes;
    std::vector<std::vector<KRB_ATOM_NODE*>> m_vec_of_shared_dff_vec;
    std::vector<FINGERPRINT_VEC> m_same_driver_vec_dffs;
    NODE_SET m_new_ff_hash;
    NODE_SET m_removed_ff_hash;
    int m_pipeline_depth_limit;
    int m_max_fingerprint_vec_size = 0;
    int m_max_non_removed_new_ffs = 0;
    int m_num_iterations = 0;
};
