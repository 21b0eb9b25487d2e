#pragma once
// The routing-element (RE) tree annotator of one timing corner: it walks a
// routed net's RE tree from the driving terminal down, has the family's
// dispatcher (accept) choose the delay steps of each element, carries them
// out through a visitor that fits the run's mode (fixed delays, placer
// model, estimator, circuit simulation), and hands every RE hop's running
// delay to a delay sink.
//
// Process-wide caches: circuit engines by (speed grade, corner, model
// type), delay estimators by the same key and the reduced routing graph.
// Annotators point into them; they keep their models until
// unload_all_vune_models. Annotators are made, given their estimator and
// deleted by one thread at a time; annotate_delay_tree runs on many.
#include "kfm_blix/blix.h"
#include "vlg_dev/dev_enums.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_power_info.h"
#include "vrl/dax/dax_re_annotation_profiler.h"
#include "vrl/dax/dax_re_delay_sink.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/dax_wm_model_map.h"
#include "vlg_dspf/dspf_delay_corner.h"
#include "vrl_roz/roz_timing_model.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

class CMP_FACADE;
class DAX_DEM;
class DAX_FAMILY_INFO_MANAGER;
class DAX_RE_DELAY_ESTIMATOR;
class DAX_RE_TREE_VISITOR;
class DAX_RE_LIBERTY_TIMING;
class DAX_RE_PHYSICAL_TIMING;
struct DAX_BLOCK_SCALE_FACTORS;
struct VUNE_PI_MODEL_PAIR;
class DAX_RE_TREE_VISITOR_CLASSIFIER;
class J4H4_IROUTING;
class KRB_ATOM_NODE;
class WAPL_INSTANCE;
class DEV_BASIC_INFO;
class DSPF_DELAY_CORNER_MANAGER;
class DSPF_NET;
class DSPF_WRAPPER;
class GOU_TIMING_MODEL;
class HEP_DEV_MOLP_WAPL_UTIL;
class KRB_CHIP_DB_ENTRY;
class MOLP_DIE_INFO;
class MOLP_ROUTE_INFO;
class ROZ_NETLIST;
class ROZ_RE_HOP_MANAGER;
class VUNE_CIRCUIT;
class VUNE_ENGINE;
class WAPL_CHIP;
class DAX_PARASITIC_INFO;
class MOLP_VICTIM_INFO;
struct DAX_RE_XTALK_AGGRESSOR;
namespace CLK {
class BLOCK_DB;
}

// Anything a cache holds.
class DAX_RE_CACHED_MODEL {
public:
    virtual ~DAX_RE_CACHED_MODEL() = default;
};

// One fan-out of a node for the estimator: the child's fan-out index in
// the node's route element (0 for destinations) and, for wire-multiplexer
// children, their V and H fan-out counts.
struct DAX_FANOUT_INFO {
    int m_fanout_index = 0;
    int m_num_v = 0;
    int m_num_h = 0;
};

// Location of a gid: X, Y, Z and the route element's index. All -1 for gid
// -1; a placement gid (bit 31 clear) has index -1.
DAX_EXPORT void dax_get_gid_location(const MOLP_DIE_INFO* die_info, unsigned gid, int& x, int& y, int& z,
                                     int& index);

class DAX_EXPORT DAX_RE_TREE_ANNOTATOR {
public:
    // (speed grade, corner, model type).
    using MODEL_KEY = std::tuple<int, int, int>;

    struct CONSTRUCTOR_ARGS {
        DEV_FAMILY_ENUM m_family = DEV_FAMILY_INVALID;
        KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
        ROZ_TIMING_MODEL m_timing_model;
        CMP_FACADE* m_cmp_facade = nullptr;
        const ROZ_NETLIST* m_netlist = nullptr;
        bool m_for_placer = false;
        bool m_use_dem = false;
        bool m_check_rc_slews = false;
    };

    // The MZ annotator for family codes 15 and 47, the KZ one for every
    // other family. The caller owns the result.
    static DAX_RE_TREE_ANNOTATOR* create(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                         const ROZ_TIMING_MODEL& timing_model, CMP_FACADE* facade,
                                         const ROZ_NETLIST* netlist, bool for_placer, bool use_dem,
                                         bool check_rc_slews);
    static bool is_mz_family(DEV_FAMILY_ENUM family) { return family == 15 || family == 47; }

    // The parasitic data's routing corner. With metal corners the index
    // (1 to 6) names it ("tttt", "prcs", "prcf", "tttt2", "prcs2", "prcf2";
    // with the trailing flag 1-3 "prcs", 4-6 "prcs2"), any other index is an
    // internal error; without, "100c" for MZ and "tttt" for the others. A
    // non-empty prefix goes in front, joined by "_".
    // The device whose DSPF parasitics time the routing of a part's device
    // (its base device's unless it has routing of its own).
    static DEV_DEVICE_ENUM get_dspf_device(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device, DEV_DEVICE_ENUM own_device);
    static std::string get_dspf_routing_corner_name(bool mz_family, bool metal_corners, int metal_corner_index,
                                                    bool trailing_flag, const std::string& prefix);

    virtual ~DAX_RE_TREE_ANNOTATOR();
    DAX_RE_TREE_ANNOTATOR(const DAX_RE_TREE_ANNOTATOR&) = delete;
    DAX_RE_TREE_ANNOTATOR& operator=(const DAX_RE_TREE_ANNOTATOR&) = delete;

    // ---- family hooks ----
    virtual bool is_liberty_re(unsigned /*gid*/) const { return false; }
    // The liberty model bin of a liberty routing element: the type of the
    // block instance implementing it, the type of that instance's top
    // instance and the output port (block-namespace symbols); three null
    // symbols here. Safe from several threads at once.
    using BINNING_INFO = std::tuple<BLIX, BLIX, BLIX>;
    virtual BINNING_INFO get_liberty_re_binning_info(unsigned /*gid*/) const { return BINNING_INFO(); }
    virtual bool is_wire_re(unsigned gid) const = 0;
    virtual void apply_rpi_inversion(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent) = 0;
    virtual bool is_clock_edge_pr_able(const DAX_RE_TREE_NODE* /*node*/, const DAX_RE_TREE_NODE* /*child*/) const
    {
        return false;
    }
    virtual void modify_switch_driver_model(const DAX_RE_TREE_NODE* /*node*/, const DAX_RE_TREE_NODE* /*parent*/,
                                            VUNE_CIRCUIT& /*circuit*/)
    {
    }
    virtual void modify_switch_load_models(const DAX_RE_TREE_NODE* /*node*/, VUNE_CIRCUIT& /*circuit*/) {}
    virtual bool re_uses_clock_min_scaling(DEV_ELEMENT_ENUM /*element*/) const { return false; }
    // The family's dispatcher: calls the visitor's operations for the RE.
    virtual void accept(unsigned gid, DEV_ELEMENT_ENUM element, DAX_RE_TREE_VISITOR& visitor) = 0;

    // ---- per-element steps the visitors call (each family supplies them) ----
    virtual void setup_initial_driver_type(const DAX_RE_TREE_NODE* node);
    virtual void set_no_delay(const DAX_RE_TREE_NODE* node);
    virtual void set_fixed_slew_waveform(const DAX_RE_TREE_NODE* node);
    virtual void simulate_vune_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                     VUNE_CIRCUIT& circuit, DAX_RE_ANNOTATION_PROFILER_STATS& record,
                                     DAX_RE_DELAY_SINK& sink, int argument);
    virtual bool evaluate_liberty_driver_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                               DAX_RE_DELAY_SINK& sink, int argument);
    virtual void apply_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                               unsigned argument);
    virtual void propagate_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node);
    virtual void add_blc_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, bool argument,
                               DAX_RE_ANNOTATION_PROFILER_STATS& record, DAX_RE_DELAY_SINK& sink);
    virtual void evaluate_fcd_crf_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                        DAX_RE_ANNOTATION_PROFILER_STATS& record);
    virtual void evaluate_clock_tree_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                           DAX_RE_DELAY_SINK& sink, DAX_RE_TREE_VISITOR& visitor);
    virtual void evaluate_timing_routing_delay(const DAX_RE_TREE_NODE* node);
    virtual void evaluate_redundancy_chain_delay(const DAX_RE_TREE_NODE* node, DAX_RE_DELAY_SINK& sink);
    virtual void dispatch_by_child_element(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                           DAX_RE_TREE_VISITOR& visitor);
    virtual void add_xtalk_delay_pushout(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                         DAX_RE_DELAY_SINK& sink);
    virtual void set_gou_delay_only(const DAX_RE_TREE_NODE* node);
    virtual void evaluate_fcd_crf_crossing_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                 DAX_RE_ANNOTATION_PROFILER_STATS& record);
    virtual void evaluate_gou_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                    DAX_RE_ANNOTATION_PROFILER_STATS& record, bool argument);
    virtual void annotate_delay_estimates_to_tree(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                  DAX_RE_ANNOTATION_PROFILER_STATS& record);
    virtual void set_fixed_delay(const DAX_RE_TREE_NODE* node);
    // One nanosecond on every child (min delays scaled), for families whose
    // timing model is still being made; a banner once per element code.
    virtual void set_unit_delay_for_prototyping(const DAX_RE_TREE_NODE* node);
    // Forgets which element codes the unit-delay banner has announced.
    static void reset_unit_delay_marks_for_test();
    // The fixed max and min delays (s) of an element at a speed grade;
    // false for an element without fixed delays.
    static bool get_fixed_delay_values(int element, int speed_grade, float& max_delay, float& min_delay);

    // The node's RE hop takes the placer model's delays.
    bool use_gou_model(const DAX_RE_TREE_NODE* node) const;

    // ---- delay scaling for the corner and the wire kind ----
    // The end-of-line factor of the element: 1 for every element when the
    // global factor is exactly 1, else its group's factor (the global one
    // for elements in no group).
    float get_eol_scale_factor(DEV_ELEMENT_ENUM element) const;
    // Wire-type ("WTYPE") and binning ("BIN") factors of the element, with
    // the switches on.
    void scale_delay_by_wire_type(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element) const;
    // The engine's correlation factors of the driver model ("CORR").
    void apply_vune_correlation_scaling(DAX_RE_DELAYS& delays, short driver_model) const;
    // EOL, correlation, DIR derates, min scaling and wire type.
    void scale_driver_delay(DAX_RE_DELAYS& delays, const DAX_RE_TREE_NODE* node, short driver_model);
    void scale_driver_delay(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element, short driver_model) const;
    // Correlation, min scaling and wire type.
    void scale_load_delay(DAX_RE_DELAYS& delays, DEV_ELEMENT_ENUM element, short driver_model) const;
    // The dynamic IR-drop derate of the block instance holding the node's
    // switch (with instance derating on).
    void apply_dir_instance_derate(const DAX_RE_TREE_NODE* node, DAX_RE_DELAYS& delays);
    // The dynamic IR-drop derate of the wire type (instance derating off).
    void apply_dir_wiretype_derate(DEV_ELEMENT_ENUM element, DAX_RE_DELAYS& delays) const;
    // Min delays times the (clock) min-delay scale ("MINS").
    void scale_min_delays(DEV_ELEMENT_ENUM element, DAX_RE_DELAYS& delays) const;
    // Inverts at their source the children whose unateness is not `unateness`.
    static void set_unateness(const DAX_RE_TREE_NODE* node, KRB_UNATENESS_ENUM unateness);

    // ---- driver types and input waveforms ----
    // The driver model of a tree root: that of the one driver of its net.
    // (setup_initial_driver_type above.)
    // Children of a wire multiplexer take the switch model of their load
    // on the multiplexer's net, the parent as fan-in and the child count
    // as internal fan-out.
    void propagate_wm_driver_type(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent);
    // V and H fan-outs of a wire multiplexer; any other child is an error.
    void count_wm_fanouts(const DAX_RE_TREE_NODE* node, int& v, int& h) const;
    // The same for the KZ families' multiplexers, whose children's models
    // depend on the V and H fan-out counts; returns the multiplexer's own
    // load model.
    short propagate_korvel_wm_driver_type(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent);
    // Waveforms of the device model's edge rates (or points, for LAB
    // outputs).
    void set_dmf_waveforms(const DAX_RE_TREE_NODE* node);
    void set_dmf_pwl_waveform(const DAX_RE_TREE_NODE* node, VUNE_WAVEFORM* waveform, VUNE_TRANSITION transition,
                              DEV_ELEMENT_ENUM element, int index);
    // Ramps of the slew's max rise and fall (ns); the device model's
    // waveforms when the slew is incomplete and those are enabled.
    void set_waveforms_with_slew_rate(const DAX_RE_TREE_NODE* node, const ROZ_SLEW& slew, bool exponential);
    void set_fixed_slew_waveform_if_unset(const DAX_RE_TREE_NODE* node);
    // Block outputs, whose waveform depends on their fan-out.
    void set_dmf_fanout_dependent_waveform_top(const DAX_RE_TREE_NODE* node);
    // Hands the child's slew (of `data`, or given) to the sink for its RE
    // hop; with checking on, a stored complete slew must match.
    void insert_node_slew_to_rc_slew_cache(const DAX_RE_TREE_NODE* parent, const DAX_RE_TREE_NODE* node,
                                           const DAX_RE_TREE_NODE* child, DAX_RE_DELAY_SINK& sink,
                                           const DAX_RE_PROPAGATED_DATA& data);
    void insert_node_slew_to_rc_slew_cache(const DAX_RE_TREE_NODE* parent, const DAX_RE_TREE_NODE* node,
                                           const DAX_RE_TREE_NODE* child, DAX_RE_DELAY_SINK& sink,
                                           const ROZ_SLEW& slew);
    // The fixed slew in picoseconds ("dax_fixed_slew_value", adjusted for
    // the speed grade with "dax_adjust_fixed_slew_for_speed_grade").
    static double get_fixed_slew_ps(int speed_grade);
    static double get_fixed_slew_speed_grade_factor(int speed_grade);
    // The routing name of a routing gid, else "element(gid)".
    std::string get_re_name(const DAX_RE_TREE_NODE* node) const;

    // ---- circuit simulation of a routing element's wire ----
    // Simulates the node's parasitic net (piecewise behind an internal
    // buffer) and gives every child its driver and wire delays and its
    // input waveforms. `argument` non-zero: the node follows a UTPL
    // register. (The virtual simulate_vune_delay above.)
    // One net, driven from `driver_gid`.
    void simulate_vune_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, VUNE_CIRCUIT& circuit,
                             DAX_RE_ANNOTATION_PROFILER_STATS& record, const DSPF_NET& net, DAX_RE_DELAY_SINK& sink,
                             unsigned driver_gid, bool utpl);
    DSPF_NET get_dspf_net_for_node(const DAX_RE_TREE_NODE* node) const;
    void build_loading_info(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, const DSPF_NET& net,
                            DAX_RE_DELAY_SINK& sink, unsigned driver_gid, VUNE_CIRCUIT& circuit);
    void load_basic_dspf_loading_info(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                      const DSPF_NET& net, unsigned driver_gid, VUNE_CIRCUIT& circuit);
    void add_loads_to_dspf_loading_info(const DAX_RE_TREE_NODE* node, const DSPF_NET& net, VUNE_CIRCUIT& circuit);
    void back_annotate_re_children_with_dspf_loads(const DAX_RE_TREE_NODE* node, const DSPF_NET& net,
                                                   VUNE_CIRCUIT& circuit);
    void enable_parasitic_loading(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit, const DSPF_NET& net,
                                  DAX_RE_DELAY_SINK& sink);
    void add_measuring_points_to_vune_circuit(const DAX_RE_TREE_NODE* node, VUNE_TRANSITION transition,
                                              VUNE_CIRCUIT& circuit, DAX_RE_PROPAGATED_DATA& driver_data);
    double simulate_vune_circuit_and_record_delays(const DAX_RE_TREE_NODE* node, VUNE_TRANSITION transition,
                                                   KRB_UNATENESS_ENUM unateness, VUNE_CIRCUIT& circuit,
                                                   const VUNE_WAVEFORM& waveform, DAX_RE_PROPAGATED_DATA& driver_data,
                                                   std::vector<DAX_RE_DELAYS>& delays,
                                                   DAX_RE_ANNOTATION_PROFILER_STATS& record);
    // The delays a built and simulated circuit measured, into `delays`, the
    // children's loads and the driver; the largest load delay.
    double record_vune_delays(const DAX_RE_TREE_NODE* node, VUNE_TRANSITION transition, VUNE_CIRCUIT& circuit,
                              DAX_RE_PROPAGATED_DATA& driver_data, std::vector<DAX_RE_DELAYS>& delays);
    void simulate_both_transitions_and_record_delays(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit, double& rise,
                                                     double& fall, DAX_RE_ANNOTATION_PROFILER_STATS& record);
    void send_vune_delay_to_transient_node(const VUNE_CIRCUIT& circuit, const DAX_RE_TREE_NODE* child,
                                           const DAX_RE_TREE_NODE* parent, const DAX_RE_PROPAGATED_DATA& driver_data,
                                           DAX_RE_DELAYS& load_delays);
    // One record of the circuit (driver line, load lines, blank line)
    // under the process-wide loading-dump lock.
    static void dump_loading_info(std::ostream& out, double rise, double fall, const VUNE_CIRCUIT& circuit,
                                  const std::shared_ptr<DSPF_WRAPPER>& wrapper, const MOLP_ROUTE_INFO* route_info,
                                  const MOLP_DIE_INFO* die_info);
    // Liberty models of routing elements.
    bool evaluate_liberty_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, VUNE_CIRCUIT& circuit,
                                DAX_RE_ANNOTATION_PROFILER_STATS& record);
    // Interconnect evaluation of the node's wire (reduction to a pi model,
    // driver on the pi model, responses at the loads).
    void evaluate_blont_delay(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit,
                              DAX_RE_ANNOTATION_PROFILER_STATS& record, bool skip_driver);
    bool has_device_trait(int trait) const;
    // Tests of the device elements of a gid's fan-ins (fan-outs) in the
    // routing graph: true when all match, false when none does (or there
    // are none); a mix is an internal error naming them.
    bool fanin_dev_elem_is_any_of(unsigned gid, const std::vector<DEV_ELEMENT_ENUM>& elements) const;
    bool fanin_dev_elem_equals(unsigned gid, DEV_ELEMENT_ENUM element) const;
    bool fanout_dev_elem_equals(unsigned gid, DEV_ELEMENT_ENUM element) const;

    // ---- set-up by the owner ----
    virtual void load_gou_model();
    void create_delay_estimator();
    void set_load_dumping_info(bool on, std::ostream* stream)
    {
        m_dump_loading = on;
        m_loading_stream = stream;
    }

    // ---- the walk ----
    // Annotates the subtree below `node` (parent null at the root), storing
    // each hop's delays through the sink; `hop` is the running delay of the
    // path down to the parent, `power` receives routing elements' power
    // values (null records none).
    void annotate_delay_tree(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                             DAX_RE_THREAD_LOCALS& locals, DAX_RE_DELAY_SINK& sink, const ROZ_RE_HOP& hop,
                             DAX_POWER_INFO_MAP* power);
    // Adds the node's own delays to the running hop, stores the hop, tells
    // the sink about reached input terminals and records power values.
    void store_re_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, DAX_RE_DELAY_SINK& sink,
                        ROZ_RE_HOP& hop, DAX_POWER_INFO_MAP* power) const;
    void report_gid_with_x_y_loc(unsigned gid) const;

    // ---- queries ----
    DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
    const DAX_FAMILY_INFO_MANAGER& get_family_info_manager() const { return *m_family_info; }
    DAX_RE_ANNOTATION_PROFILER& get_profiler() { return m_profiler; }
    const ROZ_TIMING_MODEL& get_timing_model() const { return m_timing_model; }
    const MOLP_ROUTE_INFO* get_molp_route_info() const { return m_route_info; }
    VUNE_ENGINE* get_vune_engine() const { return m_vune_engine; }
    const std::shared_ptr<DSPF_WRAPPER>& get_dspf_wrapper() const { return m_dspf_wrapper; }
    const std::string& get_dspf_routing_corner() const { return m_dspf_routing_corner; }
    DAX_RE_DELAY_ESTIMATOR* get_re_delay_estimator() const { return m_re_delay_estimator; }
    bool is_detailed_timing() const { return m_detailed_timing; }
    bool is_for_placer() const { return m_for_placer; }
    bool uses_fixed_routing_delays() const { return m_use_fixed_routing_delays; }
    const ROZ_RE_HOP_MANAGER* get_re_manager() const { return m_re_manager; }
    double get_vdd() const { return m_vdd; }
    const MODEL_KEY& get_model_key() const { return m_model_key; }
    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    DEV_GRADE_REVISION_ENUM get_grade_revision() const { return m_grade_revision; }
    // The configuration-bit chip of the loaded bundle (null without one)
    // and the die's mapping of gids to its instances.
    WAPL_CHIP* get_wapl_chip() const { return m_wapl_chip; }
    const std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL>& get_hep_molp_wapl_util() const { return m_hep_molp_wapl_util; }
    // The wire-mux switch-model map of the engine.
    const DAX_WM_MODEL_MAP& get_wm_model_map() const { return m_wm_model_map; }
    // The timing-routing-delay corner (without data unless the device has
    // such tables).
    const DSPF_DELAY_CORNER& get_dspf_corner() const { return m_dspf_corner; }
    bool uses_trd_corner() const { return m_use_trd_corner; }

    // A scale parameter of the device timing model; `default_value` when
    // the model lacks it (or there is no model).
    float get_biq_parameter(unsigned parameter, float default_value) const;
    // The device's TRD corner for a speed grade, timing corner and grade
    // revision; an internal error naming them when the tables lack it.
    static DSPF_DELAY_CORNER get_trd_corner(DSPF_DELAY_CORNER_MANAGER& manager, DEV_DEVICE_ENUM device,
                                            DEV_SPEED_ENUM speed, DEV_TIMING_MODEL_ENUM corner,
                                            DEV_GRADE_REVISION_ENUM revision);

    // ---- delay-estimator queries (delays scaled like simulated ones) ----
    // The wire and driver outputs are appended to; callers pass zeroed
    // delays. Wire classes -1 are none.
    void get_gid_to_gid_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, unsigned from_gid, unsigned to_gid,
                              unsigned other_gid) const;
    void get_wire_class_fanout_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, int wire_class, int column,
                                     int destination_class) const;
    void get_avg_driver_delay(DAX_RE_DELAYS& delays, int wire_class) const;
    void get_fanout_delay_increase(DAX_RE_DELAYS& out, const std::vector<DAX_FANOUT_INFO>& fanouts, int wire_class,
                                   int column) const;
    // The fan-out wire classes of a class at a column (-1: all of them).
    void get_wire_class_fanout_classes(int wire_class, std::vector<int>& out, int column) const;
    // Runs the family's dispatcher on the classifier (element 0 for gid -1).
    void classify_re(DAX_RE_TREE_VISITOR_CLASSIFIER& classifier, unsigned gid);

    // ---- downstream capacitance, RPI and liberty routing ----
    // The collaborators of liberty routing (not owned; null for none).
    void set_liberty_timing(const DAX_RE_LIBERTY_TIMING* timing) { m_liberty_timing = timing; }
    void set_j4h4_routing(const J4H4_IROUTING* routing) { m_j4h4_routing = routing; }
    const DAX_RE_LIBERTY_TIMING* get_liberty_timing() const { return m_liberty_timing; }
    // Keeps the annotator's own physical timing interface and makes it the
    // liberty timing and the configuration-bit routing of the annotator.
    void hold_physical_timing(std::unique_ptr<DAX_RE_PHYSICAL_TIMING> timing);
    DAX_RE_PHYSICAL_TIMING* get_physical_timing() const { return m_physical_timing.get(); }
    const J4H4_IROUTING* get_j4h4_routing() const { return m_j4h4_routing; }
    // Whether liberty routing elements can be timed: the configuration-bit
    // routing, its chip and the block timing models are all there. Without
    // them (an annotator built where the compile has no configuration-bit
    // chip) no element has a liberty model.
    bool has_liberty_models() const
    {
        return m_j4h4_routing != nullptr && m_wapl_chip != nullptr && m_liberty_timing != nullptr;
    }
    // Adds to `total` (max rise, max fall, min rise, min fall) what the node
    // presents to its driver and what lies below it.
    void collect_downstream_capacitance(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, ROZ_CAP& total);
    // The total capacitance of the gid's parasitic net; -1 without one.
    float get_total_cap_for_dspf_circuit(unsigned gid) const;
    // Writes the RPI element's polarity setting into the chip of a liberty
    // evaluation.
    void set_rpi_attribute(const DAX_RE_TREE_NODE* node, WAPL_CHIP& chip);
    // The block instance (invalid for none) and the two port names of the
    // liberty arc of the step upstream -> node, marked in `chip`.
    void get_bcm_instance_and_ports_for_liberty_delay(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* upstream,
                                                      WAPL_CHIP& chip, WAPL_INSTANCE& instance,
                                                      std::string& source_port, std::string& destination_port);
    // The same for a liberty evaluation in a sparse chip of its own, made
    // into `sparse`; no instance without the block models of the routing.
    void find_liberty_instance_and_ports(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* upstream,
                                         std::unique_ptr<WAPL_CHIP>& sparse, WAPL_INSTANCE& instance,
                                         std::string& source_port, std::string& destination_port);
    // The liberty arc of a driver between two ports of a block instance
    // (the load collected below the node, or the pi models given): its
    // delays and output slew; spreads of the children into the sink. True
    // when a block timing netlist was loaded.
    bool evaluate_liberty_driver_delay(const DAX_RE_TREE_NODE* node, const ROZ_SLEW& input_slew,
                                       ROZ_SLEW& output_slew, WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                       unsigned source_gid, unsigned destination_gid, const std::string& source_port,
                                       const std::string& destination_port, DAX_RE_DELAYS& delays,
                                       const VUNE_PI_MODEL_PAIR* pi_models, DAX_RE_DELAY_SINK& sink,
                                       bool record_spreads, bool load_flag);
    // The arc of a BLC root from its gid to a same-kind child.
    void get_blc_liberty_re_delay(unsigned source_gid, unsigned destination_gid, DAX_RE_DELAYS& delays,
                                  const ROZ_SLEW& input_slew, const ROZ_CAP& load, ROZ_SLEW& output_slew,
                                  DAX_BLOCK_SCALE_FACTORS& factors, bool& netlist_loaded);
    // The liberty driver delay and output slew of a gid driven from
    // `fanin_gid` (-1: its first fan-in) into its first fan-out.
    void get_liberty_driver_delay(DAX_RE_DELAYS& delays, ROZ_SLEW& output_slew, const ROZ_SLEW& input_slew,
                                  unsigned gid, unsigned fanin_gid);
    // The pi models the node's net presents to a driver, rising and
    // falling, from the circuit without its driver.
    void calculate_vune_pi_model_for_both_transitions(const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit,
                                                      VUNE_PI_MODEL_PAIR& pi_models);
    // A child's input ramps from a complete slew, else the device model's
    // waveforms when enabled.
    void set_child_waveforms_from_slew(const DAX_RE_TREE_NODE* child, const ROZ_SLEW& slew);

    // ---- the process-wide caches ----
    static void cache_engine(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> engine);
    static void cache_estimator(const MODEL_KEY& key, std::unique_ptr<DAX_RE_CACHED_MODEL> estimator);
    static void set_reduced_graph(std::unique_ptr<DAX_RE_CACHED_MODEL> graph);
    static std::size_t get_num_cached_engines();
    static std::size_t get_num_cached_estimators();
    static bool has_reduced_graph();
    // Destroys every cached estimator, the reduced graph unless
    // `keep_reduced_graph`, and every cached engine.
    static void unload_all_vune_models(bool keep_reduced_graph);
    // Empties the cached engines' stores of simulation results (an
    // annotation pass fills them; the engines themselves stay).
    static void release_simulation_results();

protected:
    explicit DAX_RE_TREE_ANNOTATOR(const CONSTRUCTOR_ARGS& args);

    // The parasitic net of a gid (empty without parasitics).
    virtual DSPF_NET get_dspf_net_of_gid(std::uint32_t gid) const;
    // Whether the annotator has parasitic nets to simulate.
    virtual bool has_dspf_data() const;

    // Runs the visitor of the run's mode over the node.
    void execute_flow(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, VUNE_CIRCUIT& circuit,
                      DAX_RE_ANNOTATION_PROFILER_STATS& record, DAX_RE_DELAY_SINK& sink);
    // A per-element step this annotator does not have yet.
    [[noreturn]] void missing_step(const char* step) const;

    bool m_use_gou_model = false;
    // The placer's fast delay model of the corner (or of the default slow
    // corner when the corner is only partly sampled) and the factors that
    // carry the slow model to the corner: set 0 for sources of any element
    // but 310, set 1 for element 310; (max rise, max fall, min rise, min fall).
    std::shared_ptr<const GOU_TIMING_MODEL> m_gou_timing_model;
    float m_gou_transformation_factors[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    // Per delay kind k (0, 1): the corner's reference delays over the slow
    // model's, into set k.
    void compute_gou_transformation_factors(const GOU_TIMING_MODEL& slow, const GOU_TIMING_MODEL& corner);

    // The vertical redundancy tax: factors (scheme 2), offsets once per
    // vertical run (3) or per child (4), the tax of the routing-delay data
    // paid once along a path (5).
    void apply_vertical_redundancy_tax2(const DAX_RE_TREE_NODE* node);
    void apply_vertical_redundancy_tax3(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent);
    void apply_vertical_redundancy_tax4(const DAX_RE_TREE_NODE* node);
    void apply_vertical_redundancy_tax5(const DAX_RE_TREE_NODE* node);
    bool get_delay_offsets_for_vertical_redundancy_tax(const DAX_RE_TREE_NODE* node, DAX_RE_DELAYS* offsets) const;
    // The tax of the hop from node to child (zero without data mode 7).
    virtual DAX_RE_DELAYS get_redtax_for_node_and_child(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* child,
                                                        bool* negative) const;
    // The routing direction of a gid (3 and 4 are vertical; 0 for none).
    virtual int get_redtax_direction(unsigned gid) const;
    // The data mode and the record of the routing-delay tables for the hop
    // from -> to, or for fan-out `index` of `from` when `to` is -1.
    virtual int get_trd_data_mode(unsigned from, unsigned to, int index) const;
    virtual DSPF_DELAY get_trd_routing_delay(unsigned from, unsigned to, int index, int mode) const;
    // The RPI queries of the device and the configuration creator: whether
    // the gid's routing element reaches its block by an RPI port, whether
    // the device names a port an RPI port, and writing a port's setting into
    // the chip (the instance of the port given).
    // Whether the atom drives through a liberty driver model: a UTPL-marked
    // register with a negative location index, or an atom at device element
    // 25, 264, 1329 or 1336.
    virtual bool uses_liberty_driver_model(const KRB_ATOM_NODE* atom) const;
    virtual bool gid_has_rpi_port(unsigned gid) const;
    virtual bool is_rpi_port(long long port_id) const;
    virtual void set_rpi_bcm_setting(bool setting, long long port_id, int instance_id, WAPL_CHIP& chip) const;
    const DAX_RE_LIBERTY_TIMING* m_liberty_timing = nullptr;
    const J4H4_IROUTING* m_j4h4_routing = nullptr;
    std::unique_ptr<DAX_RE_PHYSICAL_TIMING> m_physical_timing;
    DAX_DEM* m_dem = nullptr;
    bool m_hack_core_transfers = false;
    bool m_mz_family = false;

    // Settings of the corner that the family subclasses read.
    bool uses_trd_lookup_flag() const { return m_trd_lookup_flag; }
    bool asserts_no_trd_autofill() const { return m_assert_no_trd_autofill; }
    bool requires_cct_data() const { return m_require_cct_data; }
    bool uses_kz_crf_flag() const { return m_kz_crf_flag; }
    bool uses_dmf_waveforms() const { return m_enable_dmf_waveforms; }
    int get_redtax_scheme() const { return m_redtax_scheme; }
    const MOLP_DIE_INFO* get_molp_die_info() const { return m_die_info; }
    // For tests of the family steps on a part without such tables.
    void set_trd_flags_for_test(bool use_trd_corner, bool lookup, bool assert_no_autofill, bool require_cct,
                                bool kz_crf)
    {
        m_use_trd_corner = use_trd_corner;
        m_trd_lookup_flag = lookup;
        m_assert_no_trd_autofill = assert_no_autofill;
        m_require_cct_data = require_cct;
        m_kz_crf_flag = kz_crf;
    }
    void set_detailed_timing_for_test(bool on) { m_detailed_timing = on; }
    void set_dspf_corner_for_test(const DSPF_DELAY_CORNER& corner) { m_dspf_corner = corner; }
    void set_wapl_chip_for_test(WAPL_CHIP* chip) { m_wapl_chip = chip; }
    void set_use_fixed_routing_delays_for_test(bool on) { m_use_fixed_routing_delays = on; }
    void set_re_manager_for_test(const ROZ_RE_HOP_MANAGER* manager) { m_re_manager = manager; }
    void set_redtax_scheme_for_test(int scheme) { m_redtax_scheme = scheme; }
    // The clock block database (families other than MZ); null without one.
    const std::shared_ptr<CLK::BLOCK_DB>& get_block_db() const { return m_block_db; }
    unsigned get_xtalk_nets_checked() const { return m_xtalk_nets_checked.load(); }
    unsigned get_xtalk_nets_stitched() const { return m_xtalk_nets_stitched.load(); }
    // Crosstalk of the die (dax_re_xtalk.cpp): whether it has data, the
    // aggressors of a victim hop that the design's routing uses, and an
    // aggressor's pushout factor (max_min 0 max, 1 min).
    virtual bool has_xtalk_data() const;
    virtual void get_xtalk_aggressors(std::vector<DAX_RE_XTALK_AGGRESSOR>& out, MOLP_VICTIM_INFO& victim,
                                      DAX_PARASITIC_INFO& info, unsigned victim_gid, unsigned parent_gid) const;
    virtual float get_xtalk_scale_factor(const DAX_RE_XTALK_AGGRESSOR& aggressor, unsigned victim_gid,
                                         const MOLP_VICTIM_INFO& victim, int max_min) const;
    // The TRD crosstalk data of a victim connection; false without any.
    virtual bool get_trd_xtalk_delay(unsigned victim_gid, unsigned child_gid, DSPF_DELAY& out) const;

    // Scale parameters of the device timing model, read once at
    // construction.
    float m_min_delay_scale = 1.0f;
    float m_clock_min_delay_scale = 1.0f;
    float m_redtax_max_scale = 1.0f;
    float m_redtax_min_scale = 1.0f;
    // Max and min offsets (ps) of elements 292, 293, 294 and 300.
    float m_redtax_offsets[4][2] = {};
    float m_eol_scale = 1.0f;
    // End-of-line factors of groups 1183, 1185, 1184, 1180, 1181, 1182, 1187.
    float m_eol_scale_by_group[7] = {1, 1, 1, 1, 1, 1, 1};
    // Min-rise, max-rise, min-fall and max-fall derates of elements without
    // a row.
    float m_dir_derate_defaults[4] = {1, 1, 1, 1};
    // Min and max wire-type factors of elements 285, 287, 286, 288, 289, 290.
    float m_pair_scales[6][2] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}};
    // Rows: elements 292, 293, 294, 300, 271, 273, 276, 278, 279. Columns:
    // wire-type min and max, binning min rise, max rise, min fall, max fall,
    // derates of min rise, max rise, min fall, max fall.
    float m_wire_type_scales[9][10];

private:
    void read_biq_scale_parameters();
    void alloc_and_load_vune();
    void annotate_children(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent, DAX_RE_THREAD_LOCALS& locals, DAX_RE_DELAY_SINK& sink,
                           const ROZ_RE_HOP& hop, DAX_POWER_INFO_MAP* power);
    void print_loading_statistics() const;

    VUNE_ENGINE* m_vune_engine = nullptr;
    std::unique_ptr<DAX_FAMILY_INFO_MANAGER> m_family_info;
    DEV_FAMILY_ENUM m_family;
    bool m_verbose_spice_rc = false;
    bool m_report_gid_with_x_y_loc = false;
    int m_report_gid_x = 0;
    int m_report_gid_y = 0;
    bool m_dump_loading = false;
    std::ostream* m_loading_stream = nullptr;
    std::mutex m_mutex;
    const DEV_BASIC_INFO* m_basic_info = nullptr;
    const MOLP_DIE_INFO* m_die_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    bool m_for_placer;
    bool m_use_dem;
    bool m_rc_to_cell_slew_propagation = false;
    bool m_rc_to_cell_slew_propagation_debug = false;
    bool m_cap_annotation_debug = false;
    bool m_enable_dmf_waveforms = false;
    bool m_capacitance_lookup = false;
    bool m_check_rc_slews;
    const ROZ_RE_HOP_MANAGER* m_re_manager = nullptr;
    ROZ_TIMING_MODEL m_timing_model;
    MODEL_KEY m_model_key{0, 0, 0};
    double m_vdd = 0.0;
    std::atomic<unsigned> m_xtalk_nets_checked{0};
    std::atomic<unsigned> m_xtalk_nets_stitched{0};
    int m_redtax_scheme = 3;
    bool m_dump_slope = false;
    std::FILE* m_slope_file = nullptr;
    std::mutex m_slope_mutex;
    WAPL_CHIP* m_wapl_chip = nullptr;
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> m_hep_molp_wapl_util;
    std::shared_ptr<DSPF_WRAPPER> m_dspf_wrapper;
    DAX_WM_MODEL_MAP m_wm_model_map;
    DSPF_DELAY_CORNER_MANAGER* m_dspf_corner_manager = nullptr;
    DSPF_DELAY_CORNER m_dspf_corner;
    std::string m_dspf_routing_corner;
    DEV_DEVICE_ENUM m_device = DEV_DEVICE_INVALID;
    DEV_GRADE_REVISION_ENUM m_grade_revision{};
    DAX_RE_ANNOTATION_PROFILER m_profiler;
    DAX_RE_DELAY_ESTIMATOR* m_re_delay_estimator = nullptr;
    bool m_use_fixed_routing_delays = false;
    bool m_detailed_timing = false;
    bool m_use_trd_corner = false;
    bool m_trd_lookup_flag = false;
    bool m_assert_no_trd_autofill = false;
    bool m_require_cct_data = false;
    bool m_kz_crf_flag = false;
    CMP_FACADE* m_cmp_facade;
    bool m_parallel_branches = true;
    bool m_dag_slew_propagation = false;
    bool m_compare_rc_input_slews = false;
    std::shared_ptr<CLK::BLOCK_DB> m_block_db;
};

// The two family annotators.
#include "vrl/dax/dax_re_tree_annotator_family.h"

// The loading statistics that the interconnect evaluation fills and the
// annotator prints at destruction ("dax_dump_loading_stats"): loading
// patterns (ON loads, PARA loads) and RC data indices, each to its count.
DAX_EXPORT void dax_re_record_loading_pattern(int on_loads, int para_loads);
DAX_EXPORT void dax_re_record_rc_index(int rc_index);
DAX_EXPORT void dax_re_clear_loading_statistics();
// Two slew values differ when their difference exceeds 1e-5 times 2^e, e
// the binary exponent of the larger magnitude.
DAX_EXPORT bool dax_re_slew_values_differ(float a, float b);

// The elements' debug names joined with "," (no spaces).
DAX_EXPORT std::string dax_join_element_names(const std::vector<DEV_ELEMENT_ENUM>& elements);


// The delay of one transition into both its max and min slots.
DAX_EXPORT void dax_re_set_transition_delay(DAX_RE_DELAYS& delays, VUNE_TRANSITION transition, double delay);

class BLONT_CIRCUIT;
class BLONT_ELEMENT;
// The RC network of the circuit's net for the interconnect engine: per
// circuit node its capacitor element and the loads' rise and fall input
// capacitances; the totals of net and load capacitance. The loads the
// node's children use are measured.
DAX_EXPORT void dax_build_blont_circuit(BLONT_CIRCUIT& blont, std::vector<BLONT_ELEMENT*>& capacitors,
                                        std::vector<double>& rise_load_caps, std::vector<double>& fall_load_caps,
                                        double& total_rise, double& total_fall, const DAX_RE_TREE_NODE* node,
                                        const VUNE_CIRCUIT& circuit, const MOLP_ROUTE_INFO* route_info);
// Drives the network with the node's waveform of the transition: each
// measured child gets its waveform and its load record (by circuit load)
// the delay of that transition.
DAX_EXPORT void dax_propagate_blont_transition(VUNE_TRANSITION transition, BLONT_CIRCUIT& blont,
                                               const std::vector<BLONT_ELEMENT*>& capacitors,
                                               const DAX_RE_TREE_NODE* node, VUNE_CIRCUIT& circuit, double supply,
                                               std::vector<DAX_RE_DELAYS>& loads);
// Writes "dspf_circuit_<element name>.json" (file-name characters only, no
// symbolic link followed) in the working folder.
DAX_EXPORT void dax_dump_blont_circuit_json(const DAX_RE_TREE_NODE* node, const VUNE_CIRCUIT& circuit,
                                            const MOLP_ROUTE_INFO* route_info);
