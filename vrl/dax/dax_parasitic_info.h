#pragma once
// The RE-hop manager's transient: it follows the routing-element trees the
// manager makes and, while dependency tracking is on, records the output
// terminals whose trees depend on changed routing through parasitic
// loading (the dependency set). Incremental rebuilds switch tracking on,
// read the set and empty it afterwards.
//
// How coupling between trees is found belongs to the parasitic data of the
// device (DSPF); until that exists here, trees are coupled only where the
// routing annotation reports it through add_coupled_oterm.
#include "h/vek_hash_set_lite.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class DEV_DIE_INFO;
class DSPF_WRAPPER;
class KRB_ATOM_OTERM;

class DAX_EXPORT DAX_PARASITIC_INFO : public ROZ_RE_HOP_TRANSIENT {
public:
    using OTERM_SET = VEK_HASH_SET_LITE<KRB_ATOM_OTERM*>;

    DAX_PARASITIC_INFO(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper);
    ~DAX_PARASITIC_INFO() override;

    void re_tree_created(ROZ_RE_HOP_MANAGER& manager, int root_hop) override;
    // A later routing annotator hands over its die and parasitic data.
    void refresh_die_info(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper)
    {
        m_die_info = die_info;
        m_dspf_wrapper = std::move(dspf_wrapper);
    }
    const DEV_DIE_INFO* get_die_info() const { return m_die_info; }

    // Which hop uses a routing gid: every gid of the trees the manager made
    // (or that were scanned in), forgotten when their tree is deleted. A
    // child hop without gid (all ones) hides its subtree. -1 when unused.
    void re_tree_deleted(ROZ_RE_HOP_MANAGER& manager, int root_hop) override;
    int get_roz_re_hop_for_gid(std::uint32_t gid) const;
    std::size_t get_num_used_gids() const { return m_gid_to_hop.size(); }

    // Switches recording on, first walking the trees made so far (which
    // records nothing: only trees made while tracking count as changed).
    void enable_dependency_tracking();
    // Switches recording off and empties both sets.
    void disable_dependency_tracking();
    bool is_tracking_dependencies() const { return m_tracking; }
    // Walks the tree rooted at the hop; while tracking, every output terminal
    // coupled with it joins the dependency set.
    void traverse_re_tree(const ROZ_RE_HOP_MANAGER* manager, int root_hop, bool record);
    // Records that the routing of `victim` couples with the tree of `oterm`.
    void add_coupled_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_OTERM* victim);

    const OTERM_SET& get_dependency_set() const { return m_dependent; }
    const OTERM_SET& get_working_set() const { return m_working; }

    // Configuration bits of routing loads, by (load gid, the load's bit
    // index on its wire): set before annotation, read by it. Testing needs
    // the DSPF wrapper (internal error "m_dspf_wrapper" without).
    void set_sram_bit(std::uint32_t gid, int index);
    bool test_sram_bit(std::uint32_t gid, int index) const;

private:
    const DEV_DIE_INFO* m_die_info;
    std::shared_ptr<DSPF_WRAPPER> m_dspf_wrapper;
    OTERM_SET m_dependent;
    OTERM_SET m_working;
    // Coupled terminals by aggressor terminal, in the order reported.
    std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>> m_couplings;
    std::vector<std::pair<ROZ_RE_HOP_MANAGER*, int>> m_known_trees;
    bool m_tracking = false;
    std::set<std::pair<std::uint32_t, int>> m_sram_bits;
    std::unordered_map<std::uint32_t, int> m_gid_to_hop;

    void map_used_gids(const ROZ_RE_HOP_MANAGER& manager, int root_hop, bool add);
};
