#pragma once
// The two family annotators of routing-element trees: which steps each
// device element takes, which elements are wires, polarity inversion of
// REs with their RPI bit set, and the family's own delay steps (FCD/CRF
// liberty delays and the IO clock crossing for MZ; TRD clock-tree,
// point-to-point and chain look-ups and PR-able clock edges for KZ).
//
// Neighbour queries (element names, fan-in and fan-out kinds, tile power
// states) go through small virtual members so that a test can answer them;
// calls into the physical timing interface go through
// DAX_RE_FAMILY_TIMING_SERVICES, which the owner hands in. Without it an
// annotator reads no RPI bits and evaluates no FCD/CRF arcs.
#include "vrl/dax/dax_re_tree_annotator.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class DSPF_DELAY;
class WAPL_CHIP;

// What the family annotators ask of the physical timing interface.
class DAX_EXPORT DAX_RE_FAMILY_TIMING_SERVICES {
public:
    virtual ~DAX_RE_FAMILY_TIMING_SERVICES() = default;
    // The RPI setting of the configuration instance of a gid.
    virtual bool get_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid) = 0;
    // The RPI bit of a gid's port in the instance holding its block (the
    // KZ families' form).
    virtual bool get_kz_re_rpi_setting(const WAPL_CHIP& chip, unsigned gid) = 0;
    // Adds the FCD/CRF routing delay between two gids to `delays` and writes
    // the output slew; `netlist_loaded` becomes true when the block's timing
    // netlist was loaded by this call.
    virtual bool annotate_fcd_crf_re_timing(const WAPL_CHIP& chip, unsigned source, unsigned destination,
                                            DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew,
                                            ROZ_SLEW& output_slew, bool& netlist_loaded, bool for_placer,
                                            DEV_ELEMENT_ENUM source_element,
                                            DEV_ELEMENT_ENUM destination_element) = 0;
};

// The annotator of the MZ families (codes 15 and 47).
class DAX_EXPORT DAX_RE_TREE_ANNOTATOR_MZ : public DAX_RE_TREE_ANNOTATOR {
public:
    explicit DAX_RE_TREE_ANNOTATOR_MZ(const CONSTRUCTOR_ARGS& args);

    bool is_wire_re(unsigned gid) const override;
    void apply_rpi_inversion(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent) override;
    void modify_switch_driver_model(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                    VUNE_CIRCUIT& circuit) override;
    void modify_switch_load_models(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit) override;
    bool re_uses_clock_min_scaling(DEV_ELEMENT_ENUM element) const override;
    void accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) override;
    void evaluate_fcd_crf_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                DAX_RE_ANNOTATION_PROFILER_STATS& record) override;
    void evaluate_fcd_crf_crossing_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                         DAX_RE_ANNOTATION_PROFILER_STATS& record) override;

    void run_flow(int flow, DAX_RE_TREE_VISITOR& visitor);
    // The flow of group G's elements (282, 283, 284, 1530, 1531).
    int choose_group_g_flow(unsigned gid, DEV_ELEMENT_ENUM element) const;
    short get_low_power_switch_model(short model, int power_state, const VUNE_ENGINE& engine) const;

    void set_family_timing_services(DAX_RE_FAMILY_TIMING_SERVICES* services) { m_services = services; }
    DAX_RE_FAMILY_TIMING_SERVICES* get_family_timing_services() const { return m_services; }
    // Forgets which hack banners were printed. For tests only.
    static void reset_banners_for_test();

protected:
    // The name of the gid's route element ("" without one).
    virtual std::string get_route_element_name(unsigned gid) const;
    virtual bool gid_has_fanins(unsigned gid) const;
    virtual bool fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const;
    // BIQ power state of a gid's tile (161 normal, 162 low power, 163
    // mixed), and the body-bias speed of a hop in a mixed tile.
    virtual int get_power_state(unsigned gid) const;
    virtual int get_mixed_power_state(unsigned parent_gid, unsigned gid) const;
    virtual int get_route_element_y(unsigned gid) const;
    // Posts the crossing message (once per annotator).
    void post_crossing_message_once();

    bool m_crossing_message_posted = false;
    DAX_RE_FAMILY_TIMING_SERVICES* m_services = nullptr;
    // The base device, for the IO clock crossing of device 561.
    DEV_DEVICE_ENUM m_crossing_device = DEV_DEVICE_INVALID;
    bool m_allow_full_clock_fcd = true;
    bool m_annotate_io48_crossing = false;
    bool m_default_flow_warning = false;
    bool m_debug_wm_internal_fanout = false;
    bool m_disable_hslp_routing = false;

private:
    std::mutex m_crossing_mutex;
};

// The annotator of every other family.
class DAX_EXPORT DAX_RE_TREE_ANNOTATOR_KZ : public DAX_RE_TREE_ANNOTATOR {
public:
    explicit DAX_RE_TREE_ANNOTATOR_KZ(const CONSTRUCTOR_ARGS& args);

    bool is_liberty_re(unsigned gid) const override;
    BINNING_INFO get_liberty_re_binning_info(unsigned gid) const override;
    bool is_wire_re(unsigned gid) const override;
    void apply_rpi_inversion(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent) override;
    bool is_clock_edge_pr_able(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* child) const override;
    void accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) override;
    void dispatch_by_child_element(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                   DAX_RE_TREE_VISITOR& visitor) override;
    void evaluate_clock_tree_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                   DAX_RE_DELAY_SINK& sink, DAX_RE_TREE_VISITOR& visitor) override;
    void evaluate_timing_routing_delay(const DAX_RE_TREE_NODE* node) override;
    void evaluate_redundancy_chain_delay(const DAX_RE_TREE_NODE* node, DAX_RE_DELAY_SINK& sink) override;

    void run_flow(int flow, DAX_RE_TREE_VISITOR& visitor);
    // The flow of the block port elements (282 to 285).
    int choose_block_port_flow(unsigned gid, DEV_ELEMENT_ENUM element) const;
    // Whether every terminal below the node lies in a PR-able partition,
    // computed once per node and kept in its propagated data.
    DAX_RE_PR_ABLE get_subtree_pr_able(const DAX_RE_TREE_NODE* node) const;
    static bool is_plova_re(DEV_ELEMENT_ENUM element)
    {
        return element == 2466 || element == 2467 || element == 2469 || element == 2470;
    }

    void set_family_timing_services(DAX_RE_FAMILY_TIMING_SERVICES* services) { m_services = services; }
    void set_kz_netlist_flag(bool on) { m_kz_netlist_flag = on; }
    static void reset_banners_for_test();

protected:
    virtual std::string get_route_element_name(unsigned gid) const;
    virtual bool gid_has_fanins(unsigned gid) const;
    virtual bool gid_has_fanouts(unsigned gid) const;
    virtual bool fanin_equals(unsigned gid, DEV_ELEMENT_ENUM element) const;
    virtual bool fanin_is_any_of(unsigned gid, const std::vector<DEV_ELEMENT_ENUM>& elements) const;
    virtual bool fanout_equals(unsigned gid, DEV_ELEMENT_ENUM element) const;
    virtual bool has_dspf_net_with_data(unsigned gid) const;
    // Fan-ins and fan-outs of a gid in the routing graph.
    virtual std::vector<unsigned> get_fanins(unsigned gid) const;
    virtual std::vector<unsigned> get_fanouts(unsigned gid) const;
    virtual DEV_ELEMENT_ENUM get_element_of_gid(unsigned gid) const;
    // Whether the partition of the terminal's atom netlist is PR-able
    // (false when the design has no partitions).
    virtual bool is_iterm_in_pr_able_partition(const DAX_RE_TREE_NODE* node) const;
    // The route element's X and Y; false for a gid without one.
    virtual bool get_route_element_xy(unsigned gid, int& x, int& y) const;
    // The clock block database's answers (-1 without a database).
    virtual int get_clock_node_type(unsigned gid) const;
    virtual int get_clock_node_plane(unsigned gid) const;
    virtual int get_clock_node_direction(unsigned gid) const;
    virtual int get_sclk_region_for_xy(int x, int y) const;
    virtual bool has_clock_block_db() const;
    // The TRD corner's answers (the annotator's corner). The base's query by
    // fan-out index stays callable beside the query by hop.
    using DAX_RE_TREE_ANNOTATOR::get_trd_data_mode;
    virtual int get_trd_data_mode(unsigned source, unsigned destination) const;
    virtual DSPF_DELAY get_trd_delay(unsigned source, unsigned destination, int mode, bool unscaled) const;
    virtual std::vector<float> get_trd_factors(int mode, int factor_class) const;

    void pushout(DAX_RE_TREE_VISITOR& visitor) const;
    void check_trd_autofill(unsigned source, unsigned destination, const DSPF_DELAY& delay) const;
    void store_clock_tree_wire_spreads(DEV_ELEMENT_ENUM node_element, DEV_ELEMENT_ENUM child_element,
                                       unsigned node_gid, unsigned child_gid, int child_hop, DAX_RE_DELAY_SINK& sink,
                                       const DSPF_DELAY& delay, const std::vector<float>& odv) const;
    void store_clock_tree_cell_spreads(const DAX_RE_TREE_NODE* node, DEV_ELEMENT_ENUM node_element, int child_hop,
                                       DAX_RE_DELAY_SINK& sink, const DSPF_DELAY& delay,
                                       const std::vector<float>& odv) const;
    // The child's input waveforms from the arc's max transitions.
    void set_trd_waveforms(const DAX_RE_TREE_NODE* child, const DSPF_DELAY& delay) const;

    bool m_kz_netlist_flag = false;
    DAX_RE_FAMILY_TIMING_SERVICES* m_services = nullptr;
    bool m_enable_rpi_annotation = true;
    bool m_enable_leimbuf_annotation = true;
    bool m_enable_mpfe_annotation = true;
    bool m_enable_global_local_sel_annotation = true;
    bool m_force_rw_liberty = false;
    bool m_expose_liberty_to_gou = true;
    bool m_default_flow_warning = false;
    double m_sclk_fo_scale[3] = {1.05, 1.085, 1.129};
    bool m_propagate_chainct_min_transitions = true;
};

// The text in lower case.
DAX_EXPORT std::string dax_re_lower(std::string text);

// The process-wide lock of min/max spreads written by several trees.
DAX_EXPORT std::mutex& dax_re_sparse_spread_mutex();
