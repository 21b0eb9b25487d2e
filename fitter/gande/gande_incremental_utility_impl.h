#pragma once
// The state and the work behind GANDE_INCREMENTAL_UTILITY. Three utility
// slots (preservation, quickmend, empty flow) start empty: nothing in the
// compile fills them yet, so the answers the operations give without them
// are the compile's answers; a filled slot is asked instead. Tests and later
// work fill them with the setters.
#include "fitter/gande/gande_export.h"

#include "fitter_boxal/boxal_location_constraint.h"
#include "h/vek_hash_lite.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CMP_FACADE;
class GANDE_DESIGN;
class GANDE_EMPTY_UTILITY;
class GANDE_ENV;
class GANDE_QM_SLOT_UTILITY;
class GANDE_WUD_UTILITY;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class KWF_INTERFACE_WRAPPER;
class LUZ_ATOM_MOD_MANAGER;
struct LUZ_ITERM_INFO;

class GANDE_EXPORT GANDE_INCREMENTAL_UTILITY_IMPL {
public:
    // A slack the previous compile did not record.
    static constexpr int NO_SLACK = -2147483647;
    // Delay chains listed one by one before the rest are only counted.
    static constexpr int LISTED_DELAY_CHAINS = 50;

    explicit GANDE_INCREMENTAL_UTILITY_IMPL(GANDE_ENV* env);
    ~GANDE_INCREMENTAL_UTILITY_IMPL();
    GANDE_INCREMENTAL_UTILITY_IMPL(const GANDE_INCREMENTAL_UTILITY_IMPL&) = delete;
    GANDE_INCREMENTAL_UTILITY_IMPL& operator=(const GANDE_INCREMENTAL_UTILITY_IMPL&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    GANDE_WUD_UTILITY* get_preservation_utility() const { return m_wud.get(); }
    GANDE_QM_SLOT_UTILITY* get_quickmend_utility() const { return m_qm.get(); }
    GANDE_EMPTY_UTILITY* get_empty_utility() const { return m_empty.get(); }
    void set_preservation_utility(std::unique_ptr<GANDE_WUD_UTILITY> utility);
    void set_quickmend_utility(std::unique_ptr<GANDE_QM_SLOT_UTILITY> utility);
    void set_empty_utility(std::unique_ptr<GANDE_EMPTY_UTILITY> utility);

    bool using_post_fit_netlists() const { return m_using_post_fit_netlists; }

    // ---- routing constraints (the routing-constraint module's current
    // wrapper) ------------------------------------------------------------------
    bool re_to_kwf(bool after_routing = false);
    bool create_postfit_kwf();
    // The retry copy lives at the compile's database folder + ".retry".
    bool save_kwf_for_retry();
    bool load_kwf_for_retry();
    void remove_kwf_for_retry();
    std::string get_retry_kwf_path() const;
    bool adjust_kwf_for_ram_split(std::vector<KRB_ATOM_NODE*>* rams);
    bool adjust_kwf_port_names();
    bool has_routing_constraints() const { return m_has_routing_constraints; }
    void clear_re_network(bool keep_placements);
    void set_constrained_route_stats(int nets, int constrained_nets);
    void set_partition_constrained_route_stats(int nets, int constrained_nets, int* partition_nets,
                                               int* partition_constrained_nets);
    bool should_run_incremental_dat() const;

    bool load_previous_compilation_connection_info();
    // Installs connection information (tests; a reader of the previous
    // compile's data).
    void set_connection_info(std::unique_ptr<LUZ_ATOM_MOD_MANAGER> info);
    bool have_previous_compilation_connection_info() const;
    LUZ_ITERM_INFO* get_previous_compilation_connection_info(const KRB_ATOM_ITERM* iterm);
    int get_previous_compilation_slack(const KRB_ATOM_ITERM* iterm, bool second);
    bool load_gids_from_previous_compilation(std::unordered_map<std::string, unsigned>& gids);
    // Under quickmend, the last step of the above: each clock net of the
    // map constraints whose destination's clock input a driver of another
    // name feeds gives that driver's merged clock enable ("~CLKENA0") the
    // net's gid; a name two nets claim gets none.
    void expand_gid_map_for_clk_merging(const KWF_INTERFACE_WRAPPER& map_kwf,
                                        std::unordered_map<std::string, unsigned>& gids);

    bool allowed_to_optimize_delay_chain(const KRB_ATOM_NODE* node);
    // The same for the chain serving one input terminal: the quickmend
    // utility's word is the terminal's (a preserved atom fed by an input
    // buffer that also feeds new logic may re-optimise).
    bool allowed_to_optimize_delay_chain(const KRB_ATOM_ITERM* iterm);
    bool any_optimizable_delay_chains();
    bool has_recompile_already_met_timing_goal(bool flag) const;

    // ---- router-created atoms and quickmend hints ------------------------------
    // Moves the connections of a router-created atom (atom bit 50) so that
    // it can be dropped: a wire hands its fan-outs to its driver, a constant
    // cell with one fan-out ties that fan-out to the constant. False (and
    // nothing changed) for an atom it can't take out.
    static bool remove_router_created_atom(KRB_ATOM_NODE* node);
    using HINT_MAP = VEK_HASH_LITE<KRB_ATOM_NODE*, BOXAL_LOCATION_CONSTRAINT>;
    bool collect_hints_for_postmap_nodes(HINT_MAP* hint_constraints);
    bool apply_hints_for_postmap_nodes(HINT_MAP* hint_constraints);
    bool initialize_qm_state_manager();

private:
    void set_flow_attributes();
    void delete_kwf_wrapper_object();
    KRB_ATOM_NETLIST* get_cmp_atom_netlist() const;

    GANDE_ENV* m_env;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    GANDE_DESIGN* m_design = nullptr;
    std::unique_ptr<GANDE_WUD_UTILITY> m_wud;
    std::unique_ptr<GANDE_QM_SLOT_UTILITY> m_qm;
    std::unique_ptr<GANDE_EMPTY_UTILITY> m_empty;
    std::unique_ptr<LUZ_ATOM_MOD_MANAGER> m_connection_info;
    bool m_using_post_fit_netlists = false;
    bool m_has_routing_constraints = false;
    int m_num_nets = 0;
    int m_num_constrained_nets = 0;
};
