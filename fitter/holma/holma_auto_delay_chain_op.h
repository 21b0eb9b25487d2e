#pragma once
// The automatic delay-chain optimiser: after routing it measures the setup
// and hold slack of the I/O timing edges that the delay-chain operation
// collected, in every timing corner, models every chain that may change as
// an optimisation element (one per atom and kind), ties the elements of one
// atom into a group (and the groups of one DQS strobe's DQ and DQS pins into
// a DQ/DQS group), searches each group for the combination of settings with
// the best worst slack while keeping the slacks up to date arithmetically,
// writes the winners into the atoms and brings the timing netlist up to
// date for the atoms that changed.
//
// Maps keyed by atom are ordered by atom id (then kind or group type), so a
// run visits atoms in the same order every time.
#include "db_hep/hep_delay_chain_util.h"
#include "fitter/holma/holma_delay_chain_op.h"
#include "fitter/holma/holma_export.h"
#include "vlg_gou_data/gou_cell_delay.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class DEV_BASIC_INFO;
class GANDE_ENV;
class GANDE_MSGR;
class GANDE_MUV_UTILITY;
class HEP_ATOM_IO;
class HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL;
class KRB_ATOM_NODE;
class LOF_INTERFACE;
class MUV_ACCESSORIES;
class ROZ_EDGE;
class ROZ_NETLIST;
class VOSK_DELAY_CHAIN_UTIL_BODY;

enum HOLMA_ROZ_EDGE_TYPE : int {
    HOLMA_ROZ_EDGE_DATA = 0,
    HOLMA_ROZ_EDGE_DQ = 1,
    HOLMA_ROZ_EDGE_DQS = 2,
};

inline constexpr int HOLMA_ADC_MAX_CORNERS = HEP_MAX_TIMING_CORNERS;

struct OPTIMIZATION_ELEMENT;

// One optimised timing edge: its slack per slack kind (0 setup, 1 hold) and
// corner, and the elements whose settings move its delay.
struct HOLMA_EXPORT ROZ_EDGE_SLACK_INFO {
    int edge_id = -1;
    HOLMA_ROZ_EDGE_TYPE edge_type = HOLMA_ROZ_EDGE_DATA;
    HOLMA_OPT_ELEMENT_GROUP_TYPE group_type = HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    // (element, relationship): -1 for I/O edges, the PLL relationship else.
    std::vector<std::pair<OPTIMIZATION_ELEMENT*, int>> opt_elements;
    int slack[2][HOLMA_ADC_MAX_CORNERS];
    ROZ_EDGE_SLACK_INFO();
};

// One chain that may change: an atom and a kind.
struct HOLMA_EXPORT OPTIMIZATION_ELEMENT {
    LOF_UINT_DATA_ENUM kind = LOF_UINT_DATA_INVALID;
    HOLMA_ROZ_EDGE_TYPE edge_type = HOLMA_ROZ_EDGE_DATA;
    HOLMA_OPT_ELEMENT_GROUP_TYPE optimization_element_group_type = HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    KRB_ATOM_NODE* atom = nullptr;
    // Edges on whose launching side the chain sits (more delay, less setup
    // slack) and on whose capturing side it sits (more delay, more setup).
    std::vector<ROZ_EDGE_SLACK_INFO*> pos_edges;
    std::vector<ROZ_EDGE_SLACK_INFO*> neg_edges;
    int wc_slack[2] = {HOLMA_UNSET_SLACK, HOLMA_UNSET_SLACK};
    int initial_setting = 0;
    int current_best_setting = 0;
    int tmp_setting = 0;
    int min_setting = 0;
    int max_setting = 0;
};

struct HOLMA_EXPORT OPTIMIZATION_GROUP {
    std::vector<OPTIMIZATION_ELEMENT*> optimization_elements;
    bool is_dq_dqs = false;
    int current_best_score1_wc_slack = HOLMA_UNSET_SLACK;
    int current_best_score2_sum_of_wc_slack = 0;
    int tmp_score1_wc_slack = HOLMA_UNSET_SLACK;
    int tmp_score2_sum_of_wc_slack = 0;
    bool is_high_fanout_input_pin = false;
};

struct HOLMA_EXPORT DQ_DQS_OPTIMIZATION_GROUP {
    std::vector<OPTIMIZATION_GROUP*> dq_groups;
    std::vector<OPTIMIZATION_GROUP*> dqs_groups;
};

// A node of the branch-and-bound search: it fixes one element's setting.
struct HOLMA_EXPORT OPTIMIZATION_ELEMENT_SETTING_NODE {
    OPTIMIZATION_ELEMENT_SETTING_NODE* parent = nullptr;
    OPTIMIZATION_ELEMENT* opt_element = nullptr;
    std::vector<std::unique_ptr<OPTIMIZATION_ELEMENT_SETTING_NODE>> children;
    int setting = 0;
    int depth = 0; // 0 for the root, i for the node fixing the group's element i - 1
};

// Atom-keyed maps order by atom id, then by the second key.
struct HOLMA_EXPORT HOLMA_ATOM_KEY_LESS {
    bool operator()(const std::pair<const KRB_ATOM_NODE*, int>& a,
                    const std::pair<const KRB_ATOM_NODE*, int>& b) const;
};
struct HOLMA_EXPORT HOLMA_ATOM_ID_LESS {
    bool operator()(const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) const;
};

class HOLMA_EXPORT HOLMA_AUTO_DELAY_CHAIN_OP {
public:
    // One row of a delay table: the delay a setting adds per row (0 vertical
    // rise, 1 vertical fall, 2 horizontal rise, 3 horizontal fall) and corner.
    struct AUTO_DELAY_CHAIN_VALUE {
        unsigned setting = 0;
        int delay[4][HOLMA_ADC_MAX_CORNERS] = {};
    };
    struct AUTO_DELAY_CHAIN_INFO {
        int kind = -1;
        std::vector<std::unique_ptr<AUTO_DELAY_CHAIN_VALUE>> values;
    };
    using SETTINGS_MAP = std::unordered_map<OPTIMIZATION_ELEMENT*, int>;
    using OPEN_LIST = std::vector<std::pair<OPTIMIZATION_ELEMENT_SETTING_NODE*, int>>;

    HOLMA_AUTO_DELAY_CHAIN_OP(GANDE_ENV* env, HOLMA_DELAY_CHAIN_OP* delay_chain_op);
    ~HOLMA_AUTO_DELAY_CHAIN_OP();
    // Not copyable: a copy would share the owned utilities, tables and records.
    HOLMA_AUTO_DELAY_CHAIN_OP(const HOLMA_AUTO_DELAY_CHAIN_OP&) = delete;
    HOLMA_AUTO_DELAY_CHAIN_OP& operator=(const HOLMA_AUTO_DELAY_CHAIN_OP&) = delete;

    bool use_clk_delay_ctrl() const { return m_clk_delay_ctrl; }
    static const char* get_opt_element_edge_type_string(int edge_type);
    static const char* get_opt_element_group_type_string(int group_type);
    void delete_auto_delay_chain_vec();

    // ---- delay tables and settings (holma_auto_delay_chain_tables.cpp) ----
    void init_gou_cell_delays();
    void build_auto_delay_chain_vec_new();
    AUTO_DELAY_CHAIN_INFO* build_delay_chain_info_vec_new(LOF_UINT_DATA_ENUM kind);
    AUTO_DELAY_CHAIN_INFO* build_delay_chain_info_vec_for_clk_delay_ctrl(LOF_UINT_DATA_ENUM kind);
    AUTO_DELAY_CHAIN_VALUE* build_delay_value(LOF_UINT_DATA_ENUM kind, unsigned setting);
    static void add_delays(AUTO_DELAY_CHAIN_VALUE* a, const AUTO_DELAY_CHAIN_VALUE* b);
    const AUTO_DELAY_CHAIN_INFO* get_delay_chain_info(int kind) const;
    unsigned get_max_delay_chain_setting(LOF_UINT_DATA_ENUM kind) const;
    int get_dmf_value(LOF_UINT_DATA_ENUM kind, int setting, const KRB_ATOM_NODE* atom, bool smaller, int corner);
    unsigned get_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind);
    bool set_delay_chain(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value);
    bool set_best_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value);
    bool set_best_delay_chain_setting_new(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value);
    bool has_user_option(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const;
    bool is_delay_chain_used(LOF_UINT_DATA_ENUM kind, const KRB_ATOM_NODE* atom, bool flag) const;
    bool is_horizontal_pad(const KRB_ATOM_NODE* atom) const;
    static int translate_delay_type(LOF_UINT_DATA_ENUM kind);
    static int translate_delay_value(LOF_UINT_DATA_ENUM kind, unsigned value);
    // The rounding of a chain's share of a cell delay (seconds) to ps: half
    // away from zero; -3e38 (undefined) gives HOLMA_UNSET_SLACK.
    static int round_delay_to_ps(double seconds);

    // ---- elements and groups (holma_auto_delay_chain_elements.cpp) --------
    void build_optimization_elements();
    void build_optimization_elements_for_edge(HOLMA_OPT_ELEMENT_GROUP_TYPE group, ROZ_EDGE* edge,
                                              const PLL_AFFECTED_ROZ_EDGE* pll_edge);
    OPTIMIZATION_ELEMENT* build_optimization_element(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind,
                                                     HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                                     HOLMA_ROZ_EDGE_TYPE edge_type, KRB_ATOM_NODE* atom);
    OPTIMIZATION_ELEMENT* is_there_existing_optimization_element(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind,
                                                                 KRB_ATOM_NODE* atom);
    bool skip_creating_optimization_element(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind);
    // The fine chains that follow their coarse chains on families 7, 36 and
    // 59: 300 after 144, 305 after 152, 301 after 153, appended in that order.
    static void append_fine_chain_kinds(int family, std::vector<LOF_UINT_DATA_ENUM>& kinds);
    void get_optimization_elements_for_given_edge(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& kinds,
                                                  HOLMA_OPT_ELEMENT_GROUP_TYPE group, bool& need_oe_offset,
                                                  bool& is_oe_edge);
    ROZ_EDGE_SLACK_INFO* build_roz_edge_slack_info_for_given_edge(const ROZ_EDGE* edge,
                                                                  HOLMA_OPT_ELEMENT_GROUP_TYPE group,
                                                                  LOF_UINT_DATA_ENUM kind);
    void update_optimization_elements_roz_edge_lists();
    void build_optimization_groups();
    OPTIMIZATION_GROUP* build_optimization_group(OPTIMIZATION_ELEMENT* element, KRB_ATOM_NODE* atom, bool is_dq_dqs);
    DQ_DQS_OPTIMIZATION_GROUP* build_dq_dqs_group(OPTIMIZATION_GROUP* group, KRB_ATOM_NODE* dqs_atom,
                                                  OPTIMIZATION_ELEMENT* element);
    void update_dqs_edge_info(KRB_ATOM_NODE* dqs_atom);
    static bool is_edge_in_vec_list(const ROZ_EDGE_SLACK_INFO* record, const std::vector<ROZ_EDGE_SLACK_INFO*>& list);
    static bool is_op_group_in_vec_list(const OPTIMIZATION_GROUP* group, const std::vector<OPTIMIZATION_GROUP*>& list);
    void identify_pin_to_core_optimization_groups_with_high_fanout_pins();
    // The timing edge of a record, found by id in the accessories' netlist
    // (or the netlist set for tests); null for a deleted edge.
    ROZ_EDGE* get_edge_of(const ROZ_EDGE_SLACK_INFO* record) const;
    void set_timing_netlist_for_test(ROZ_NETLIST* netlist) { m_test_netlist = netlist; }

    // ---- slack bookkeeping (holma_auto_delay_chain_slack.cpp) -------------
    void load_worse_case_slack_for_optimization_element(OPTIMIZATION_ELEMENT* element);
    void update_slack_info_for_optimization_group(OPTIMIZATION_ELEMENT* element, int old_setting, int new_setting);
    int get_worst_slack_for_edge(const ROZ_EDGE_SLACK_INFO* record, SETTINGS_MAP& settings);
    int compute_best_case_bound(const OPTIMIZATION_ELEMENT_SETTING_NODE* node,
                                const std::vector<ROZ_EDGE_SLACK_INFO*>& records, SETTINGS_MAP& settings);
    static int get_penalty_for_opt_element_setting(int kind, int setting);
    static void get_edge_vec_for_opt_group(const OPTIMIZATION_GROUP* group, std::vector<ROZ_EDGE_SLACK_INFO*>& out);
    static void get_empty_opt_elems_settings_hash(const OPTIMIZATION_GROUP* group, SETTINGS_MAP& settings);

    // ---- group search and assignment (holma_auto_delay_chain_search.cpp) ---
    bool process_optimization_groups(HOLMA_OPT_ELEMENT_GROUP_TYPE group_type, bool with_dq_dqs);
    bool process_optimization_group(OPTIMIZATION_GROUP* group);
    bool process_dq_dqs_optimization_group(DQ_DQS_OPTIMIZATION_GROUP* group);
    bool process_phase_optimization_group(OPTIMIZATION_GROUP* group);
    void process_optimization_group_initialize(OPTIMIZATION_GROUP* group);
    void restrict_optimization_element(OPTIMIZATION_ELEMENT* element, bool force_fixed);
    void process_optimization_group_exhaustive_search(OPTIMIZATION_GROUP* group);
    void process_optimization_group_evaulate_settings(OPTIMIZATION_GROUP* group);
    void process_optimization_group_determine_best_settings(OPTIMIZATION_GROUP* group);
    void process_optimization_group_enforce_restrictions(OPTIMIZATION_GROUP* group);
    void process_optimization_group_assign_optimized_settings(OPTIMIZATION_GROUP* group);
    bool process_optimization_group_change_setting(OPTIMIZATION_GROUP* group, bool to_min, bool to_best);
    void process_optimization_group_accept_new_setting(OPTIMIZATION_GROUP* group);
    static bool process_optimization_group_assign_closest_real_setting_to_ideal_phase(OPTIMIZATION_ELEMENT* element,
                                                                                      long long phase);
    int process_optimization_group_get_worst_slack(const OPTIMIZATION_ELEMENT* element, bool flag) const;
    static int convert_temp_setting_to_penalty(const OPTIMIZATION_GROUP* group);
    static void insert_at_sorted_position(OPEN_LIST& open, std::pair<OPTIMIZATION_ELEMENT_SETTING_NODE*, int> entry);
    static void prune_bad_paths(OPEN_LIST& open, int bound);
    bool skip_pin_due_to_pll(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const;
    void process_optimization_cleanup();
    // How many combinations the searches evaluated, and how many
    // branch-and-bound nodes they made (for tests and the benchmark).
    long long get_num_evaluations() const { return m_num_evaluations; }
    long long get_num_search_nodes() const { return m_num_search_nodes; }

    // ---- files (holma_auto_delay_chain_files.cpp) --------------------------
    void dump_optimization_info();
    void dump_optimization_timing_info(const std::string& name);
    void dump_optimization_timing_info_for_opt_element(const OPTIMIZATION_ELEMENT* element);
    void trace_optimization(const char* text);
    bool dump_atoms();

    // ---- the run (holma_auto_delay_chain_run.cpp) --------------------------
    bool work_new();
    void perform_timing_corner_analysis(HEP_TIMING_MODEL corner_kind, int corner, GANDE_MUV_UTILITY* facade,
                                        MUV_ACCESSORIES* accessories, bool flag, HOLMA_OPT_ELEMENT_GROUP_TYPE group);
    void collect_slack_new(HOLMA_OPT_ELEMENT_GROUP_TYPE group, int slack_kind, int corner);
    void incrementally_update_tainted_atoms();
    void test_incremental_a2t();

    // ---- state, for the flow's callers and tests ---------------------------
    bool is_enabled() const { return m_enabled; }
    int get_num_timing_corners() const { return m_num_timing_corners; }
    const std::vector<std::unique_ptr<ROZ_EDGE_SLACK_INFO>>& get_slack_infos() const { return m_slack_infos; }
    const std::vector<std::unique_ptr<OPTIMIZATION_ELEMENT>>& get_optimization_elements() const
    {
        return m_optimization_elements;
    }
    const std::vector<std::unique_ptr<OPTIMIZATION_GROUP>>& get_optimization_groups() const
    {
        return m_optimization_groups;
    }
    const std::vector<std::unique_ptr<DQ_DQS_OPTIMIZATION_GROUP>>& get_dq_dqs_optimization_groups() const
    {
        return m_dq_dqs_optimization_groups;
    }
    const std::vector<std::unique_ptr<AUTO_DELAY_CHAIN_INFO>>& get_auto_delay_chain_infos() const
    {
        return m_auto_delay_chain_infos;
    }
    const std::vector<LOF_UINT_DATA_ENUM>& get_supported_auto_chain_types() const { return m_supported_auto_chain_types; }
    const std::set<KRB_ATOM_NODE*, HOLMA_ATOM_ID_LESS>& get_oe_offset_atoms() const { return m_oe_offset_atoms; }
    GANDE_MSGR* get_msgr() const { return m_msgr.get(); }
    // Records made by hand (tests, the benchmark): owned by the optimiser and
    // freed by process_optimization_cleanup.
    ROZ_EDGE_SLACK_INFO* add_slack_info(std::unique_ptr<ROZ_EDGE_SLACK_INFO> record);
    OPTIMIZATION_ELEMENT* add_optimization_element(std::unique_ptr<OPTIMIZATION_ELEMENT> element);
    OPTIMIZATION_GROUP* add_optimization_group(std::unique_ptr<OPTIMIZATION_GROUP> group);
    void add_auto_delay_chain_info(std::unique_ptr<AUTO_DELAY_CHAIN_INFO> info);

    // The settings that the switches and options gave (tests may change them).
    bool m_debug = false;
    bool m_verbose = false;
    bool m_verbose_optimizations = false;
    bool m_test_incremental_a2t_updates = false;
    bool m_multi_corner = false;
    bool m_rise_fall = false;
    bool m_hold_time = false;
    bool m_clk_delay_ctrl = false;
    bool m_use_b_and_b = false;
    bool m_enabled = false;
    bool m_pll_auto_delay_chain_support = false;
    bool m_set_pll_delay_chains = false;
    bool m_set_pll_phase_shift = false;
    bool m_set_t9_oe = false;
    int m_high_fanout_input_pin_option = 0;
    int m_family = 0;
    int m_base_family = 0;
    int m_speed_grade = 0;

private:
    using ELEMENT_MAP = std::map<std::pair<const KRB_ATOM_NODE*, int>, OPTIMIZATION_ELEMENT*, HOLMA_ATOM_KEY_LESS>;
    using GROUP_MAP = std::map<std::pair<const KRB_ATOM_NODE*, int>, OPTIMIZATION_GROUP*, HOLMA_ATOM_KEY_LESS>;
    using DQ_DQS_MAP = std::map<std::pair<const KRB_ATOM_NODE*, int>, DQ_DQS_OPTIMIZATION_GROUP*, HOLMA_ATOM_KEY_LESS>;

    // Moves an element's trial setting, with the slack update and the trace.
    void move_tmp_setting(OPTIMIZATION_ELEMENT* element, int setting);
    // One odometer step over the free elements; false when none was raised.
    bool advance_odometer(OPTIMIZATION_GROUP* group);
    // The DQS clock edge of an edge (first narrow, then widened); group
    // types 0 and 1 only.
    ROZ_EDGE* find_dqs_clock_edge(const ROZ_EDGE* edge, HOLMA_OPT_ELEMENT_GROUP_TYPE group) const;
    // The linking exceptions of the output-enable offset: true when the
    // kind is not linked to the record.
    bool skip_linking_for_oe_offset(LOF_UINT_DATA_ENUM kind, HOLMA_OPT_ELEMENT_GROUP_TYPE group, bool need_oe_offset,
                                    bool is_oe_edge) const;
    // Writes a setting and the chains that follow it.
    void write_setting_with_followers(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value, bool no_t9_oe,
                                      bool no_t10_oe);
    void write_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value);
    // The corner's delay row of a setting in the kind's table; null when none.
    const AUTO_DELAY_CHAIN_VALUE* find_value(int kind, int setting) const;
    int rf_delay(const OPTIMIZATION_ELEMENT* element, int setting, int corner, bool smaller);
    bool dev_bool(int datum) const;
    void build_setting_tree_level(OPTIMIZATION_ELEMENT_SETTING_NODE* node, const OPTIMIZATION_GROUP* group);

    GANDE_ENV* m_env;
    std::unique_ptr<GANDE_MSGR> m_msgr;
    const DEV_BASIC_INFO* m_dev_basic_info = nullptr;
    std::unique_ptr<HEP_ATOM_IO> m_hep_atom_io_util;
    std::unique_ptr<HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL> m_pad_to_reg_util;
    std::unique_ptr<VOSK_DELAY_CHAIN_UTIL_BODY> m_vosk_delay_chain_util;
    std::unique_ptr<HEP_DELAY_CHAIN_UTIL> m_hep_delay_chain_util;
    HOLMA_DELAY_CHAIN_OP* m_delay_chain_op;
    LOF_INTERFACE* m_lof_interface = nullptr;
    int m_num_timing_corners = 0;
    HEP_TIMING_MODEL m_timing_corners[HOLMA_ADC_MAX_CORNERS] = {};
    std::vector<std::unique_ptr<ROZ_EDGE_SLACK_INFO>> m_slack_infos;
    std::vector<std::unique_ptr<OPTIMIZATION_ELEMENT>> m_optimization_elements;
    std::vector<std::unique_ptr<OPTIMIZATION_GROUP>> m_optimization_groups;
    std::vector<std::unique_ptr<DQ_DQS_OPTIMIZATION_GROUP>> m_dq_dqs_optimization_groups;
    ELEMENT_MAP m_optimization_element_map;
    GROUP_MAP m_optimization_group_map;
    DQ_DQS_MAP m_dq_dqs_optimization_group_map;
    std::vector<std::unique_ptr<AUTO_DELAY_CHAIN_INFO>> m_auto_delay_chain_infos;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_user_chain_types;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_chain_types;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_auto_chain_types;
    std::set<KRB_ATOM_NODE*, HOLMA_ATOM_ID_LESS> m_oe_offset_atoms;
    std::set<KRB_ATOM_NODE*, HOLMA_ATOM_ID_LESS> m_unconstrained_oe_offset_atoms;
    std::map<int, std::array<GOU_CELL_DELAY, HOLMA_ADC_MAX_CORNERS>> m_gou_cell_delays;
    ROZ_NETLIST* m_test_netlist = nullptr;
    long long m_num_evaluations = 0;
    long long m_num_search_nodes = 0;
};

// For tests: the three process-wide stopwatches start again from zero.
HOLMA_EXPORT void holma_reset_auto_delay_chain_stopwatches_for_test();
