#pragma once
// The RE-hop manager's transient: the parasitic information of the used
// routing. It follows the routing-element trees the manager makes and
// deletes and keeps
//  - one configuration (CRAM) bit per bit of the device's parasitic data,
//    on while some used connection turns it on (counted per user, so a bit
//    two trees turn on stays on until both are gone);
//  - which hop uses each routing gid;
//  - while dependency tracking is on, the output terminals whose trees
//    depend on changed routing: through shared configuration bits,
//    redundant fan-in or crosstalk (and through couplings reported with
//    add_coupled_oterm). Incremental rebuilds switch tracking on, read the
//    set and empty it afterwards.
//
// Without a die (null) the object has no device graph: it maps used gids
// and couplings only, and the configuration bits come from the wrapper
// alone.
#include "h/vek_hash_set_lite.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vrl/dax/dax_export.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DEV_DIE_INFO;
class DSPF_WRAPPER;
class KRB_ATOM_OTERM;
class MOLP_DIE_INFO;
class MOLP_ROUTE_INFO;

// One aggressor of a victim routing element: an arc aggressor (its entry in
// the victim's list and the entry of its driver in the victim driver's
// list) or a capacitive one (a pointer into the caller's victim
// information, valid while that lives).
struct DAX_CROSSTALK_AGGRESSOR {
    bool has_aggressor_info = false;
    MOLP_AGGRESSOR_INFO aggressor_info;
    MOLP_AGGRESSOR_INFO parent_aggressor_info;
    int parent_hop = -1;
    std::uint32_t parent_gid = 0xFFFFFFFFu;
    const MOLP_AGGRESSOR_CAP_INFO* cap_aggressor_info = nullptr;
    int hop = -1;
    std::uint32_t gid = 0xFFFFFFFFu;
};

class DAX_EXPORT DAX_PARASITIC_INFO : public ROZ_RE_HOP_TRANSIENT {
public:
    using OTERM_SET = VEK_HASH_SET_LITE<KRB_ATOM_OTERM*>;

    DAX_PARASITIC_INFO(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper);
    ~DAX_PARASITIC_INFO() override;

    void re_tree_created(ROZ_RE_HOP_MANAGER& manager, int root_hop) override;
    // re_tree_created for each root in turn, with the same result; without
    // dependency tracking the trees are walked on parallel tasks.
    void re_trees_created(ROZ_RE_HOP_MANAGER& manager, const std::vector<int>& roots);
    void re_tree_deleted(ROZ_RE_HOP_MANAGER& manager, int root_hop) override;
    // A later routing annotator hands over its die and parasitic data. With
    // a die, its routing data must be loaded (internal error
    // "m_route_info->is_data_loaded()") and a wrapper given ("m_dspf_wrapper");
    // a wrapper whose bit count differs from the bits held is an internal
    // error. Empty bits take the wrapper's count, all clear.
    void refresh_die_info(const DEV_DIE_INFO* die_info, std::shared_ptr<DSPF_WRAPPER> dspf_wrapper);
    const DEV_DIE_INFO* get_die_info() const { return m_die_info; }

    // Which hop uses a routing gid; -1 when unused.
    int get_roz_re_hop_for_gid(std::uint32_t gid) const;
    std::size_t get_num_used_gids() const { return m_gid_to_hop.size(); }

    // The configuration bits (indices local to the load, 0 for none) that
    // the connection from driver a to load b turns on.
    void get_sram_bits_for_connected_gids(std::uint32_t a, std::uint32_t b, int& first, int& second) const;
    // Bits by (load gid, local index); set and clear do nothing for an
    // index of 0 or less, test answers false for one. Each needs the
    // wrapper (internal error "m_dspf_wrapper").
    void set_sram_bit(std::uint32_t gid, int index);
    void clear_sram_bit(std::uint32_t gid, int index);
    bool test_sram_bit(std::uint32_t gid, int index) const;
    int get_num_bits() const { return m_num_bits; }
    // "CRAM count: %d", then "CRAM bit: %d" per set bit, ascending.
    void debug_dump() const;

    // The used aggressors of victim a driven by b; `victim` becomes a's
    // capacitive information. Nothing (and `victim` unchanged) without
    // crosstalk data.
    void get_crosstalk_aggressors(std::vector<DAX_CROSSTALK_AGGRESSOR>& out, MOLP_VICTIM_INFO& victim,
                                  const ROZ_RE_HOP_MANAGER& manager, std::uint32_t a, std::uint32_t b) const;

    // Switches recording on: maps the redundant fan-in of every used gid and
    // takes in the known trees (which records nothing: only routing made
    // while tracking counts as changed).
    void enable_dependency_tracking();
    // Switches recording off and empties the sets and the fan-in map.
    void disable_dependency_tracking();
    bool is_tracking_dependencies() const { return m_tracking; }
    // Walks the tree rooted at the hop; while tracking, every output terminal
    // coupled with it joins the dependency set.
    void traverse_re_tree(const ROZ_RE_HOP_MANAGER* manager, int root_hop, bool record);
    // Records that the routing of `victim` couples with the tree of `oterm`.
    void add_coupled_oterm(KRB_ATOM_OTERM* oterm, KRB_ATOM_OTERM* victim);

    const OTERM_SET& get_dependency_set() const { return m_dependent; }
    const OTERM_SET& get_dependent_re_trees() const { return m_dependent; }
    const OTERM_SET& get_working_set() const { return m_working; }

private:
    // Adds (add) or removes the tree below `hop`: used gids and the bits of
    // its connections; while tracking, the trees depending on it.
    void traverse_re_tree(const ROZ_RE_HOP_MANAGER& manager, int hop, bool add);
    // What adding the tree at `hop` changes, in the order the walk above
    // makes the changes: the hop of each gid, and the bits turned on (-1
    // for a bit outside the wrapper's). Reads only.
    struct TREE_WALK {
        std::vector<std::pair<std::uint32_t, int>> hops;
        std::vector<int> bits;
    };
    void walk_added_tree(const ROZ_RE_HOP_MANAGER& manager, int hop, TREE_WALK& walk) const;
    void add_parasitic_dependencies(const ROZ_RE_HOP_MANAGER& manager, std::uint32_t a, std::uint32_t b, int first,
                                    int second);
    void add_crosstalk_dependencies(const ROZ_RE_HOP_MANAGER& manager, std::uint32_t a, std::uint32_t b);
    void map_redundant_fanin(std::uint32_t gid);
    void add_dependency(const ROZ_RE_HOP_MANAGER& manager, int hop);
    int global_bit(std::uint32_t gid, int index) const;
    void change_bit(int bit, bool add);
    const MOLP_DIE_INFO* molp_die() const;
    std::string gid_name(std::uint32_t gid) const;

    const DEV_DIE_INFO* m_die_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::shared_ptr<DSPF_WRAPPER> m_dspf_wrapper;
    // One bit per configuration bit, and how many used connections turn each
    // set bit on.
    std::vector<std::uint32_t> m_bit_array;
    int m_num_bits = 0;
    std::unordered_map<int, int> m_bit_users;
    std::unordered_map<std::uint32_t, int> m_gid_to_hop;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> m_redundant_fanin;
    OTERM_SET m_dependent;
    OTERM_SET m_working;
    // Coupled terminals by aggressor terminal, in the order reported.
    std::vector<std::pair<KRB_ATOM_OTERM*, KRB_ATOM_OTERM*>> m_couplings;
    std::vector<std::pair<ROZ_RE_HOP_MANAGER*, int>> m_known_trees;
    bool m_tracking = false;
    bool m_debug = false;
};
