#pragma once
// The I/O delay-chain operation: the programmable delay lines around the I/O
// registers and buffers (and, where the device lets the fitter set them,
// the PLL delay chains and phase shifts). It reads the users' delay-chain
// assignments into the atoms, checks them against the legal ranges and
// against the chains a pin really uses, collects the I/O timing edges with
// the chain kinds that move their delays, finds the edges a PLL setting
// moves, and chooses open settings from the edges' setup and hold slacks.
//
// A chain is named by its kind, an unsigned atom attribute number
// (LOF_UINT_DATA_ENUM) that holds its setting. The flow builds one object
// per use and runs numbered steps of it through `work`.
#include "fitter/holma/holma_export.h"
#include "koj_lof/lof_enums.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

class DEV_BASIC_INFO;
class GANDE_ENV;
class GANDE_MSGR;
class HEP_ATOM_IO;
class HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL;
class HEP_DELAY_CHAIN_UTIL;
class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class LOF_INTERFACE;
class MUV_ACCESSORIES;
class ROZ_EDGE;
class ROZ_NETLIST;
class ROZ_NODE;
class VOSK_DELAY_CHAIN_UTIL_BODY;

// The group of timing edges a kind list, a slack collection or an
// optimisation element belongs to.
enum HOLMA_OPT_ELEMENT_GROUP_TYPE : int {
    HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN = 0,
    HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN = 1,
    HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN = 2,
    HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT = 3,
};

// How a PLL reached a timing edge: forward through its clock network (0),
// backward into a register it clocks (1), or both (-1, not attributed).
enum HOLMA_PLL_EDGE_RELATIONSHIP : int {
    HOLMA_PLL_EDGE_BOTH = -1,
    HOLMA_PLL_EDGE_FORWARD = 0,
    HOLMA_PLL_EDGE_BACKWARD = 1,
};

// The edges of a node a PLL walk starts from.
enum HOLMA_REG_NODE_IO_TYPE : int {
    HOLMA_REG_NODE_FANIN = 0,
    HOLMA_REG_NODE_FANOUT = 1,
    HOLMA_REG_NODE_SYNCH = 2,
};

inline constexpr int HOLMA_UNSET_SLACK = -2147483647;
inline constexpr int HOLMA_NO_REQUIREMENT_SLACK = 2147483647;

// The worst setup and hold slack of one (pin atom, kind).
struct HOLMA_SLACK_INFO {
    ROZ_EDGE* tsu_edge = nullptr;
    ROZ_EDGE* th_edge = nullptr;
    LOF_UINT_DATA_ENUM type = LOF_UINT_DATA_INVALID;
    int tsu_slack = HOLMA_UNSET_SLACK;
    int th_slack = HOLMA_UNSET_SLACK;
};

// One candidate setting of a kind with the delay it adds on a pad of a
// vertical and of a horizontal I/O edge.
struct HOLMA_AUTO_DELAY_CHAIN_VALUE {
    unsigned setting = 0;
    int delay_vertical = 0;
    int delay_horizontal = 0;
};

struct HOLMA_AUTO_DELAY_CHAIN_INFO {
    LOF_UINT_DATA_ENUM type = LOF_UINT_DATA_INVALID;
    std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE>> values;
};

// A timing edge whose delay a PLL setting moves. The edge is kept by id as
// well: the pointer is refreshed from the id after the timing netlist is
// rebuilt (rebuild_roz_edges_for_processing), for both PLL maps.
struct PLL_AFFECTED_ROZ_EDGE {
    ROZ_EDGE* edge = nullptr;
    int edge_id = -1;
    std::vector<KRB_ATOM_NODE*> plls;
    std::vector<HOLMA_PLL_EDGE_RELATIONSHIP> relationships;
};

// The order of the slack map: atom id (unsigned), then kind, where kinds
// 146, 147 and 145 sort as 141, 142 and 143 (right before D1, 144).
struct HOLMA_EXPORT HOLMA_SLACK_KEY_LESS {
    bool operator()(const std::pair<const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM>& a,
                    const std::pair<const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM>& b) const;
    static int kind_rank(LOF_UINT_DATA_ENUM kind);
};

// The display name of a kind; "Illegal" for a kind without one.
HOLMA_EXPORT const char* holma_delay_chain_type_name(std::uint32_t kind);

// The candidate choice of the timing-driven selection, for one (pin, kind):
// the setting whose delay best balances the setup and hold slacks, given the
// current setting's delay d0 and the candidates (setting, delay) in order.
// Products of slacks are taken in 64 bits. `product` (when given) receives
// the product stored for the chosen candidate. `trace` writes the debug
// lines of the case taken and of each candidate.
HOLMA_EXPORT unsigned holma_best_delay_chain_candidate(std::uint32_t kind, int tsu_slack, int th_slack, unsigned current,
                                                       int d0, const std::vector<std::pair<unsigned, int>>& candidates,
                                                       long long* product = nullptr, bool trace = false);

class HOLMA_EXPORT HOLMA_DELAY_CHAIN_OP {
public:
    enum DELAY_CHAIN_STEP : int {
        READ_USER_SETTINGS_QUIET = 0,
        READ_USER_SETTINGS = 1,
        VALIDATE_CHAIN_TO_ITSELF = 2,
        VALIDATE_CHAIN_TO_OTHERS = 3,
        PACKAGE_SKEW_COMPENSATION = 4,
        NETLIST_FLOW_LEGALITY_CHECK = 5,
        SET_PLL_BASIC_DELAY_CHAINS = 6,
        AUTO_DELAY_CHAIN = 7,
        RESOLVE_USING_ESTIMATE_TIMING = 8,
        DUMP_ATOMS = 9,
    };

    explicit HOLMA_DELAY_CHAIN_OP(GANDE_ENV* env);
    ~HOLMA_DELAY_CHAIN_OP();
    // Not copyable: a copy would share the owned utilities and the messenger.
    HOLMA_DELAY_CHAIN_OP(const HOLMA_DELAY_CHAIN_OP&) = delete;
    HOLMA_DELAY_CHAIN_OP& operator=(const HOLMA_DELAY_CHAIN_OP&) = delete;

    // Runs one step; true on success (holma_delay_chain_steps.cpp).
    bool work(DELAY_CHAIN_STEP step);
    // The body of holma_auto_delay_chain_work on this operation.
    bool run_auto_delay_chain_entry();

    // ---- construction and getters (holma_delay_chain_op.cpp) ----------------
    void init_bool_atom_is_dqs_vec();
    std::vector<ROZ_EDGE*>* get_pin_to_core_edges() { return &m_pin_to_core_edges; }
    std::vector<ROZ_EDGE*>* get_core_to_pin_edges() { return &m_core_to_pin_edges; }
    std::vector<ROZ_EDGE*>* get_thru_edges() { return &m_thru_edges; }
    std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE>* get_pll_edges() { return &m_pll_edges; }
    std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE>* get_pll_phase_edges() { return &m_pll_phase_edges; }
    std::set<KRB_ATOM_NODE*>* get_extra_obuf_atoms() { return &m_extra_obuf_atoms; }
    const std::vector<LOF_UINT_DATA_ENUM>& get_supported_user_chain_types() const { return m_supported_user_chain_types; }
    const std::vector<LOF_UINT_DATA_ENUM>& get_supported_auto_chain_types() const { return m_supported_auto_chain_types; }
    const std::vector<LOF_UINT_DATA_ENUM>& get_supported_chain_types() const { return m_supported_chain_types; }
    bool get_set_pll_delay_chains() const { return m_set_pll_delay_chains; }
    bool get_set_pll_phase_shift() const { return m_set_pll_phase_shift; }
    bool get_set_t9_oe() const { return m_set_t9_oe; }
    bool get_set_t9_oe_on_unconstrained_pins() const { return m_set_t9_oe_on_unconstrained_pins; }
    bool has_pll_auto_delay_chain_support() const { return m_pll_auto_delay_chain_support; }
    int get_family() const { return m_family; }
    bool has_pad_to_reg_util() const { return m_pad_to_reg_util != nullptr; }
    // How often the DQS bits were built from scratch.
    int get_num_dqs_vec_builds() const { return m_num_dqs_vec_builds; }

    // ---- kinds, user assignments and validation (holma_delay_chain_settings.cpp)
    bool read_user_setting(bool issue_warnings);
    bool validate_chain_to_itself(bool error_mode);
    bool validate_chain_to_others(bool error_mode);
    bool validate_single_delay_chain_assignment(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value,
                                                bool apply, bool error_mode, bool issue_message);
    unsigned get_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind);
    bool set_delay_chain(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value);
    bool set_best_delay_chain_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, unsigned value);
    unsigned get_default_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind);
    bool is_valid_atom_delay_chain_pair(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const;
    bool is_delay_chain_used(LOF_UINT_DATA_ENUM kind, const KRB_ATOM_NODE* atom) const;
    bool is_horizontal_pad(const KRB_ATOM_NODE* atom) const;
    bool is_vertical_pad(const KRB_ATOM_NODE* atom) const;
    bool do_netlist_flow_legality_check();

    // ---- I/O timing edges (holma_delay_chain_edges.cpp) ---------------------
    bool is_pin_to_core(const ROZ_EDGE* edge);
    bool is_pin_to_core_new(const ROZ_EDGE* edge);
    bool is_core_to_pin(const ROZ_EDGE* edge);
    LOF_UINT_DATA_ENUM get_pin_to_core_delay_chain_type(const ROZ_EDGE* edge);
    LOF_UINT_DATA_ENUM get_core_to_pin_delay_chain_type(const ROZ_EDGE* edge);
    const KRB_ATOM_ITERM* input_buffer_load(const ROZ_EDGE* edge);
    void clear_edge_lists();
    void get_pin_to_core_delay_chain_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out);
    void get_pin_to_core_delay_chain_type_vec_new(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out);
    void get_core_to_pin_delay_chain_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out,
                                              bool* need_oe_offset = nullptr, bool* is_oe_edge = nullptr);
    static void get_pll_delay_chain_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out);
    static void get_pll_phase_shift_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out);
    void get_delay_chain_type_vec(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out,
                                  HOLMA_OPT_ELEMENT_GROUP_TYPE group);
    void get_delay_chain_type_vec_new(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out,
                                      HOLMA_OPT_ELEMENT_GROUP_TYPE group, bool* need_oe_offset, bool* is_oe_edge);
    KRB_ATOM_NODE* get_io_atom(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind);
    bool is_dq(const KRB_ATOM_NODE* atom) const;
    bool is_dqs(const KRB_ATOM_NODE* atom) const;
    void init_roz_edges_for_processing(MUV_ACCESSORIES* accessories, bool also_thru);
    void init_roz_edges_for_processing_new(MUV_ACCESSORIES* accessories, bool also_thru);
    // After a rebuild of the timing netlist: the accessories' current one
    // (or the one last asked about), or the one given.
    void rebuild_roz_edges_for_processing();
    void rebuild_roz_edges_for_processing(const ROZ_NETLIST* netlist);
    static bool is_desired_node(const ROZ_NODE* node);

    // ---- edges affected by PLL outputs (holma_delay_chain_pll.cpp) ----------
    void init_pll_roz_edges_for_processing(MUV_ACCESSORIES* accessories, bool also_thru);
    bool is_acceptable_pll(KRB_ATOM_NODE* atom);
    bool add_edges_that_node_can_affect(ROZ_NODE* node, KRB_ATOM_NODE* pll, HOLMA_PLL_EDGE_RELATIONSHIP relationship,
                                        HOLMA_REG_NODE_IO_TYPE io_type);
    bool add_pll_edge_if_unique(ROZ_EDGE* edge, KRB_ATOM_NODE* pll, HOLMA_PLL_EDGE_RELATIONSHIP relationship);
    void remove_invalid_atom(KRB_ATOM_NODE* pll);
    void remove_invalid_relationships(bool phase_map);
    bool is_pll_in_LVDS_mode(const KRB_ATOM_NODE* atom) const;
    static bool is_clock_edge(const ROZ_EDGE* edge);
    static bool is_clock_source(const ROZ_NODE* node);
    static bool is_fractional_pll(const KRB_ATOM_NODE* atom);
    static bool is_pll_output_counter(const KRB_ATOM_NODE* atom);

    // ---- timing-driven selection (holma_delay_chain_select.cpp) -------------
    bool resolve_using_estimate_timing();
    void build_auto_delay_chain_vec();
    std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_INFO> create_delay_chain_info_vec_element(LOF_UINT_DATA_ENUM kind);
    std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE>> create_delay_chain_value_vec_element(LOF_UINT_DATA_ENUM kind);
    std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_VALUE> set_delay_value(LOF_UINT_DATA_ENUM kind, unsigned setting);
    bool collect_tsu_slack(const std::vector<ROZ_EDGE*>& edges, HOLMA_OPT_ELEMENT_GROUP_TYPE group);
    bool collect_th_slack(const std::vector<ROZ_EDGE*>& edges, HOLMA_OPT_ELEMENT_GROUP_TYPE group, bool update_existing);
    int get_dmf_value(LOF_UINT_DATA_ENUM kind, unsigned setting, const KRB_ATOM_NODE* atom);
    unsigned get_best_delay_chain_setting(HOLMA_SLACK_INFO* info);
    bool process_delay_chain_setting();
    void update_slack_info(const KRB_ATOM_NODE* atom, HOLMA_SLACK_INFO* info, int delta);
    void update_slack_info_on_edge(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, HOLMA_SLACK_INFO* info, int delta,
                                   bool shift);
    void delete_slack_info_map();
    bool dump_atoms();
    using SLACK_INFO_MAP = std::map<std::pair<const KRB_ATOM_NODE*, LOF_UINT_DATA_ENUM>,
                                    std::unique_ptr<HOLMA_SLACK_INFO>, HOLMA_SLACK_KEY_LESS>;
    SLACK_INFO_MAP& get_slack_info_map() { return m_slack_info_map; }
    const std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_INFO>>& get_auto_delay_chain_infos() const
    {
        return m_auto_delay_chain_infos;
    }

private:
    // Messages of the four checks.
    void issue_delay_type_error_message(LOF_UINT_DATA_ENUM kind, KRB_ATOM_NODE* atom);
    void issue_delay_type_warning_message(LOF_UINT_DATA_ENUM kind, KRB_ATOM_NODE* atom);
    void issue_delay_value_error_message(LOF_UINT_DATA_ENUM kind, unsigned value, KRB_ATOM_NODE* atom);
    void issue_delay_value_warning_message(LOF_UINT_DATA_ENUM kind, unsigned value, KRB_ATOM_NODE* atom);
    // Clears or sets the kind's user-set mark on the atom.
    void set_user_set_mark(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, bool on);
    bool dev_bool(int datum) const;
    bool pad_side(const KRB_ATOM_NODE* atom, bool horizontal) const;
    // The destination atom of an edge from an input buffer's output to an
    // atom's input; null for any other edge.
    const KRB_ATOM_NODE* ibuf_edge_destination(const ROZ_EDGE* edge);
    void edge_ends(const ROZ_EDGE* edge, const ROZ_NODE*& src, const ROZ_NODE*& dst);
    bool delay_chain_op_allowed(const KRB_ATOM_NODE* atom) const;

    // Timing-node questions over the current timing netlist (the terminal
    // a node stands for is looked up in an index built per netlist).
    void index_terminals(const ROZ_NETLIST* netlist);
    const KRB_ATOM_ITERM* node_iterm(const ROZ_NODE* node) const;
    const KRB_ATOM_OTERM* node_oterm(const ROZ_NODE* node) const;
    bool is_ipin_node(const ROZ_NODE* node) const;
    bool is_opin_node(const ROZ_NODE* node) const;
    bool is_port_node(const ROZ_NODE* node) const;
    KRB_ATOM_NODE* node_atom(const ROZ_NODE* node) const;
    bool in_same_cell(const ROZ_NODE* a, const ROZ_NODE* b) const;
    void hand_thru_edges(MUV_ACCESSORIES* accessories);
    void filter_dq_dqs(const ROZ_EDGE* edge, std::vector<LOF_UINT_DATA_ENUM>& out, bool new_form);
    LOF_UINT_DATA_ENUM final_filter(const ROZ_EDGE* edge, LOF_UINT_DATA_ENUM kind);
    void d3_kinds(std::vector<LOF_UINT_DATA_ENUM>& out) const;
    const HOLMA_AUTO_DELAY_CHAIN_INFO* find_info(LOF_UINT_DATA_ENUM kind) const;
    void debug_clock_source_note(const ROZ_EDGE* edge, const KRB_ATOM_NODE* atom, bool tsu) const;

    GANDE_ENV* m_env;
    std::unique_ptr<GANDE_MSGR> m_msgr;
    const DEV_BASIC_INFO* m_dev_basic_info = nullptr;
    int m_family = 0;
    int m_base_family = 0;
    int m_speed_grade = 0;
    std::unique_ptr<HEP_ATOM_IO> m_hep_atom_io_util;
    std::unique_ptr<HEP_ATOM_IO_CASCADE_DELAY_CHAIN_UTIL> m_pad_to_reg_util;
    std::unique_ptr<VOSK_DELAY_CHAIN_UTIL_BODY> m_vosk_delay_chain_util;
    std::unique_ptr<HEP_DELAY_CHAIN_UTIL> m_hep_delay_chain_util;
    LOF_INTERFACE* m_lof_interface = nullptr;
    SLACK_INFO_MAP m_slack_info_map;
    std::vector<std::unique_ptr<HOLMA_AUTO_DELAY_CHAIN_INFO>> m_auto_delay_chain_infos;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_user_chain_types;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_auto_chain_types;
    std::vector<LOF_UINT_DATA_ENUM> m_supported_chain_types;
    std::vector<ROZ_EDGE*> m_thru_edges;
    std::vector<ROZ_EDGE*> m_pin_to_core_edges;
    std::vector<ROZ_EDGE*> m_core_to_pin_edges;
    std::vector<int> m_pin_to_core_edge_ids;
    std::vector<int> m_core_to_pin_edge_ids;
    std::vector<bool> m_atom_is_dqs;
    std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE> m_pll_edges;
    std::unordered_map<int, PLL_AFFECTED_ROZ_EDGE> m_pll_phase_edges;
    std::set<KRB_ATOM_NODE*> m_extra_obuf_atoms;
    bool m_io_buffer_edges = false;
    bool m_print_debug_msg = false;
    bool m_filter_dq_dqs_pins = false;
    bool m_direct_chain_kinds = false;
    bool m_split_input_register_kinds = false;
    bool m_pll_auto_delay_chain_support = false;
    bool m_set_pll_delay_chains = false;
    bool m_set_pll_phase_shift = false;
    bool m_set_t9_oe = false;
    bool m_set_t9_oe_on_unconstrained_pins = false;
    int m_num_dqs_vec_builds = 0;

    // The terminal index of the timing netlist last asked about.
    const ROZ_NETLIST* m_indexed_netlist = nullptr;
    std::size_t m_indexed_nodes = 0;
    std::unordered_map<std::size_t, const KRB_ATOM_ITERM*> m_node_iterms;
    std::unordered_map<std::size_t, const KRB_ATOM_OTERM*> m_node_oterms;
};

// Runs the automatic delay-chain optimiser with a delay-chain operation of
// its own (the flow's entry after register repopulation); true on success.
HOLMA_EXPORT bool holma_auto_delay_chain_work(GANDE_ENV* env);
// The post-route operation of the flow: step AUTO_DELAY_CHAIN on an
// operation of its own; true without a device.
HOLMA_EXPORT bool holma_run_auto_delay_chain_after_routing(GANDE_ENV* env);

// For tests: the once-per-process banner of the family gate prints again
// and its switch is read again.
HOLMA_EXPORT void holma_reset_delay_chain_banner_for_test();
