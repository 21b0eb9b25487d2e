#pragma once
// The fitter's timing facade: the timing netlist of the compile with its
// delays, kept in step with the atom netlist, and the per-connection slack
// questions of the placer and router. The hub owns at most one and makes it
// on request.
#include "fitter/gande/gande_export.h"
#include "h/fom_forest.h"
#include "h/vek_hash_lite.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_muv/muv_utility.h"
#include "vrl_roz/roz_timing_model.h"

#include <vector>

class GANDE_ENV;
class KRB_ATOM_ITERM;
class ROZ_EDGE;

class GANDE_EXPORT GANDE_MUV_UTILITY : public MUV_UTILITY {
public:
    using RE_FOREST = FOM::FOREST<int, int>;

    // Builds (or, with `load_roz_netlist_from_disk`, loads) the timing
    // netlist, annotates delays for the models and builds the accessories'
    // view over it. With timing-driven compilation off and creation not
    // forced nothing is built and every query answers its neutral value.
    GANDE_MUV_UTILITY(const GANDE_ENV* env, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                      std::vector<ROZ_TIMING_MODEL> models, bool skip_dat, bool force_post_map_routing,
                      bool force_utility_creation, bool perform_incremental_roz_netlist_rebuilds,
                      bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                      bool allow_test_incremental_a2t_rebuilds, bool dump_cell_delays_in_test_incremental_a2t_rebuild,
                      RE_FOREST* crf_network, bool load_roz_netlist_from_disk, bool reuse_loaded_timing,
                      bool use_dem_res);
    ~GANDE_MUV_UTILITY() override;
    GANDE_MUV_UTILITY(const GANDE_MUV_UTILITY&) = delete;
    GANDE_MUV_UTILITY& operator=(const GANDE_MUV_UTILITY&) = delete;

    bool perform_timing_analysis(bool flag) override;
    int get_figure_of_merit_from_tvz() override;
    int get_slack_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type, unsigned short index) override;
    double get_slack_ratio_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type,
                                         unsigned short index) override;
    void set_reset_roz_netlist_on_deletion(bool reset) override { m_reset_roz_netlist_on_deletion = reset; }

    // Re-annotates only what a newer mode or missing models need.
    void refresh_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, const std::vector<ROZ_TIMING_MODEL>& models,
                     bool force_post_map_routing, bool try_incremental_rebuild, bool skip_loaded_models,
                     RE_FOREST* crf_network, bool reuse_loaded_timing);
    // Rebuilds the timing netlist for the atoms the taint manager lists.
    void incremental_dat(bool keep_scc);

    void annotate_delay_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type, unsigned short index,
                                      int delay);
    void annotate_delays_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type, unsigned short index,
                                       int first, int second);
    void annotate_delays_of_connection(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type, unsigned short index,
                                       int a, int b, int c, int d);
    int get_previous_adjusted_skew_for_clock_iterm(const KRB_ATOM_ITERM* iterm);
    void perform_min_timing_analysis();
    void prepare_for_retiming();
    static void switch_annotated_timing_model(const GANDE_ENV* env, const ROZ_TIMING_MODEL& model);
    static void switch_annotated_timing_model(const GANDE_ENV* env, dat_timing_models model);

    bool get_had_muv_init_errors() const { return m_had_muv_init_errors; }
    MUV_ACCESSORIES::INVOKE_MODE get_kevo_mode() const { return m_invoke_mode; }
    bool used_post_map_routing() const { return m_force_post_map_routing; }
    bool get_reset_roz_netlist_on_deletion() const { return m_reset_roz_netlist_on_deletion; }

private:
    void setup_muv_utility(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, const std::vector<ROZ_TIMING_MODEL>& models,
                           bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
                           bool perform_incremental_roz_netlist_rebuilds,
                           bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                           bool allow_test_incremental_a2t_rebuilds,
                           bool dump_cell_delays_in_test_incremental_a2t_rebuild, RE_FOREST* crf_network,
                           bool load_roz_netlist_from_disk, bool reuse_loaded_timing, bool use_dem_res);
    void initialize_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, const std::vector<ROZ_TIMING_MODEL>& models,
                        bool force_post_map_routing, bool try_incremental_rebuild, bool skip_loaded_models,
                        RE_FOREST* crf_network, bool reuse_loaded_timing, bool use_dem_res);
    void test_incremental_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, const std::vector<ROZ_TIMING_MODEL>& models,
                              bool force_post_map_routing, bool perform_incremental_roz_netlist_rebuilds,
                              bool condense_roz_id_space_during_incremental_roz_netlist_rebuilds,
                              bool allow_test_incremental_a2t_rebuilds,
                              bool dump_cell_delays_in_test_incremental_a2t_rebuild, RE_FOREST* crf_network,
                              bool load_roz_netlist_from_disk, bool reuse_loaded_timing,
                              const MUV_DEFAULT_CONSTRAINTS& constraints);
    void cleanup_muv_utility(bool reset);
    ROZ_EDGE* find_edge(const KRB_ATOM_NODE* node, DB_INPUT_PORT_TYPE type, unsigned short index) const;
    ROZ_EDGE* edge_to_annotate(const MUV_ACCESSORIES* muv_accessories, const KRB_ATOM_NODE* node,
                               DB_INPUT_PORT_TYPE type, unsigned short index) const;
    // Steps of set-up and delay annotation.
    MUV_DEFAULT_CONSTRAINTS make_default_constraints() const;
    void set_up_racad_timing(MUV_ACCESSORIES* accessories, MUV_ACCESSORIES::INVOKE_MODE invoke_mode) const;
    void rebuild_connection_map(const MUV_ACCESSORIES* accessories);
    void annotate_models(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, const std::vector<ROZ_TIMING_MODEL>& models,
                         bool post_fit, RE_FOREST* crf_network, bool use_dem_res);
    void finish_initialize_dat(MUV_ACCESSORIES::INVOKE_MODE invoke_mode, std::size_t num_models) const;
    // The snapshot the top partition's database is at (a TOV_STATE).
    static int top_partition_snapshot();

    const GANDE_ENV* m_env;
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, ROZ_EDGE*> m_iterm_to_roz_edge_map;
    bool m_reset_roz_netlist_on_deletion = false;
    bool m_had_muv_init_errors = false;
    MUV_ACCESSORIES::INVOKE_MODE m_invoke_mode = MUV_ACCESSORIES::NO_TIMING;
    bool m_force_post_map_routing = false;
};

// While one lives, the next facade build uses the retimer mode; nests.
class GANDE_EXPORT GANDE_MUV_RETIMER_MODE {
public:
    GANDE_MUV_RETIMER_MODE();
    ~GANDE_MUV_RETIMER_MODE();
    GANDE_MUV_RETIMER_MODE(const GANDE_MUV_RETIMER_MODE&) = delete;
    GANDE_MUV_RETIMER_MODE& operator=(const GANDE_MUV_RETIMER_MODE&) = delete;
    static bool is_on();

private:
    bool m_saved;
};

// One-shot delay annotation with full routing information (model 0 "slow"
// in the shorter form); answers the annotator's result.
GANDE_EXPORT bool gande_re_annotate_delay_with_full_routing_information(GANDE_ENV* env, bool flag);
GANDE_EXPORT bool gande_re_annotate_delay_with_full_routing_information_for_given_model(GANDE_ENV* env,
                                                                                      dat_timing_models model,
                                                                                      bool flag);
