#pragma once
// The routing annotator of delay annotation: every routed output terminal's
// routing-element tree is timed in every corner of the pass by that
// corner's tree annotator; hop delays, terminal slews, spreads and detailed
// graphs land in the corner's hop delays and, when asked, the interconnect
// edges into the reached input terminals are re-timed and checked.
//
// One work object per tree (or per tree root) goes into the driver's work
// graph; each annotates its tree corner after corner on its own thread.
#include "kfm_blix/blix_scoped_symbol.h"
#include "vrl/dax/dax_export.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_re_delay_sink.h"
#include "vrl/dax/dax_routing_annotator.h"
#include "vlg_dev/dev_enums.h"
#include "vrl_roz/roz_timing_model.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class CMP_FACADE;
class DAX_FAMILY_INFO_MANAGER;
class DAX_RE_FAMILY_TIMING_SERVICES;
class DAX_RE_TREE_ANNOTATOR;
class DAX_RE_TREE_NODE;
class DEV_DIE_INFO;
class KRB_ATOM_OTERM;
class KRB_CHIP_DB_ENTRY;
class ROZ_NETLIST;
class ROZ_RE_HOP_DELAYS;
class ROZ_RE_HOP_MANAGER;
class DAX_RE_ROUTING_ANNOTATOR;
struct DAX_FANOUT_INFO;
struct ROZ_RE_HOP;

// One tree to annotate: the terminal's whole forest, or (root_re_hop >= 0)
// one root of it. A private hop manager and delays keep the results out of
// the timing netlist.
class DAX_EXPORT DAX_RE_WORK_OBJECT : public DAX_PARALLEL_WORK_OBJECT {
public:
    DAX_RE_ROUTING_ANNOTATOR* annotator = nullptr;
    KRB_ATOM_OTERM* oterm = nullptr;
    int root_re_hop = -1;
    bool mark_dangling_ends = false;
    ROZ_RE_HOP_MANAGER* re_hop_manager = nullptr;
    ROZ_RE_HOP_DELAYS* re_hop_delays = nullptr;

    void run() override;
    int get_bucket() const override { return 1; }
    std::string get_name() const override;
    // The driving terminal; the fan-out input terminals of its net.
    void get_slew_inputs(KEYS& keys) const override;
    void get_outputs(KEYS& keys) const override;
};

// Where one tree annotation stores its results.
class DAX_EXPORT DAX_RE_HOP_SINK : public DAX_RE_DELAY_SINK {
public:
    DAX_RE_HOP_SINK(const ROZ_RE_HOP_MANAGER& manager, ROZ_RE_HOP_DELAYS& delays, ROZ_NETLIST* netlist, int corner,
                    DAX_PARASITIC_INFO* parasitic_info, bool write_ic_delays, bool stop_on_bad_delay = false);

    void store_hop_delays(int hop, const ROZ_RE_HOP& value, KRB_UNATENESS_ENUM unateness,
                          const KEVO_DETAILED_TIMING_GRAPH& graph) override;
    void set_slew(int hop, const ROZ_SLEW& slew) override;
    ROZ_SLEW get_slew(int hop) override;
    void set_min_max_spread(int hop, int kind, const ROZ_RE_MIN_MAX_SPREAD& spread) override;
    void reached_iterm(const ROZ_RE_HOP& value, KRB_ATOM_ITERM* iterm) override;
    DAX_PARASITIC_INFO* get_parasitic_info(const DAX_RE_TREE_NODE*, VUNE_CIRCUIT*, const DSPF_NET*) override
    {
        return m_parasitic_info;
    }
    // A private hop manager holds a copy of part of the design's routing.
    bool is_partial_tree() const override { return m_netlist == nullptr && m_parasitic_info != nullptr; }

private:
    const ROZ_RE_HOP_MANAGER& m_manager;
    ROZ_RE_HOP_DELAYS& m_delays;
    ROZ_NETLIST* m_netlist;
    int m_corner;
    DAX_PARASITIC_INFO* m_parasitic_info;
    bool m_write_ic_delays;
    // A bad interconnect delay stops the run rather than being reported.
    bool m_stop_on_bad_delay;
};

// Turns a terminal's hops into a delay tree (children in reverse hop order).
class DAX_EXPORT DAX_RE_TREE_BUILDER {
public:
    DAX_RE_TREE_BUILDER(const ROZ_RE_HOP_MANAGER& manager, const DAX_FAMILY_INFO_MANAGER& family_info,
                        bool mark_dangling_ends)
        : m_manager(manager), m_family_info(family_info), m_mark_dangling_ends(mark_dangling_ends)
    {
    }
    DAX_RE_TREE_NODE* build_from_oterm(KRB_ATOM_OTERM* oterm) const;
    DAX_RE_TREE_NODE* build_from_re_hop(int hop) const;

private:
    DAX_RE_TREE_NODE* build_root(KRB_ATOM_OTERM* oterm) const;
    DAX_RE_TREE_NODE* build_node(int hop) const;

    const ROZ_RE_HOP_MANAGER& m_manager;
    const DAX_FAMILY_INFO_MANAGER& m_family_info;
    bool m_mark_dangling_ends;
};

class DAX_EXPORT DAX_RE_ROUTING_ANNOTATOR : public DAX_ROUTING_ANNOTATOR {
public:
    // Makes the tree annotator of one timing model; tests put their own in.
    using TREE_ANNOTATOR_FACTORY = std::function<DAX_RE_TREE_ANNOTATOR*(
        DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry, const ROZ_TIMING_MODEL& model, CMP_FACADE* facade,
        const ROZ_NETLIST* netlist, bool use_dem, bool fill_rc_slew_cache)>;
    // An empty factory restores DAX_RE_TREE_ANNOTATOR::create.
    static void set_tree_annotator_factory(TREE_ANNOTATOR_FACTORY factory);

    DAX_RE_ROUTING_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                             const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade, const FLAGS& flags);
    ~DAX_RE_ROUTING_ANNOTATOR() override;
    DAX_RE_ROUTING_ANNOTATOR(const DAX_RE_ROUTING_ANNOTATOR&) = delete;
    DAX_RE_ROUTING_ANNOTATOR& operator=(const DAX_RE_ROUTING_ANNOTATOR&) = delete;

    void set_power_info(DAX_POWER_INFO_MAP* power_info) override { m_power_info = power_info; }
    void begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>& items,
                               const std::vector<KRB_ATOM_OTERM*>& oterms, bool write_ic_delays) override;
    void end_annotate_timing() override;

    // Re-annotates the trees of the terminals in every corner.
    void update_routing_delays_for_oterms(const std::vector<KRB_ATOM_OTERM*>& oterms, bool serial);
    // Runs the items through the work graph (which deletes them), then ends the run.
    void annotate_delay_tree_netlist(std::vector<DAX_PARALLEL_WORK_OBJECT*>& items, bool serial);
    // The body of one work object.
    void annotate_re_timing_for_one_tree(const DAX_RE_WORK_OBJECT& item);
    // Makes sure the hop manager carries the parasitic information of the
    // used routing (creating or refreshing it).
    void collect_parasitic_information(ROZ_RE_HOP_MANAGER& manager);

    // Hands the physical timing interface's family services (RPI settings,
    // FCD/CRF arcs) to the family annotator of every corner; null takes
    // them away.
    void set_family_timing_services(DAX_RE_FAMILY_TIMING_SERVICES* services);

    std::size_t get_num_corners() const { return m_re_annotators.size(); }
    DAX_RE_TREE_ANNOTATOR& get_tree_annotator(std::size_t corner) const { return *m_re_annotators.at(corner); }
    const DEV_DIE_INFO* get_die() const { return m_die; }
    CMP_FACADE* get_progress_facade() const { return m_show_progress ? m_facade : nullptr; }

    // The terminal's tree is built from the timing netlist's hops (none
    // without a timing netlist) and each first element's load is summed by
    // the corner's tree annotator. A corner the run does not have is the
    // internal error "corner < m_re_annotators.size()".
    void collect_downstream_capacitance(const KRB_ATOM_OTERM* oterm, std::unordered_map<int, ROZ_CAP>& caps,
                                        std::size_t corner) const override;

private:
    std::vector<std::unique_ptr<DAX_RE_TREE_ANNOTATOR>> m_re_annotators;
    DAX_POWER_INFO_MAP* m_power_info = nullptr;
    DEV_DIE_INFO* m_die = nullptr;
    CMP_FACADE* m_facade = nullptr;
    bool m_show_progress = false;
    bool m_write_ic_delays = true;
    ROZ_NETLIST* m_netlist = nullptr;
    // Whether a bad interconnect delay stops the run: decided for the device
    // current when this annotator was made.
    bool m_stop_on_bad_delay = false;

public:
    // ---- estimation queries on the first corner's delay estimator ----
    // Delays come back as hop records (unateness, then max rise, max fall,
    // min rise, min fall in seconds). Without a corner or an estimator
    // these are internal errors.
    void get_gid_to_gid_delay(ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, unsigned from_gid, unsigned to_gid,
                              unsigned other_gid) const;
    void get_fanout_delay_increase(ROZ_RE_HOP& out, const std::vector<DAX_FANOUT_INFO>& fanouts, int wire_class,
                                   int column) const;
    void get_wire_class_fanout_delay(ROZ_RE_HOP& wire, ROZ_RE_HOP& driver, int wire_class, int column,
                                     int next_class) const;
    void get_avg_driver_delay(ROZ_RE_HOP& out, int wire_class) const;
    // The estimator's wire classes; 0 for an estimator that keeps none.
    int get_num_wire_classes() const;
    // A class's element kind, driver switch model, number of fan-outs and
    // number of gids; a class outside the estimator is an internal error.
    void get_wire_class_details(int wire_class, DEV_ELEMENT_ENUM& element, int& driver_model, int& num_fanouts,
                                int& num_gids) const;
    int get_wire_class(unsigned gid, unsigned other_gid) const;
    int get_load_model(int wire_class, int fanout) const;
    void get_wire_class_fanout_classes(int wire_class, std::vector<int>& out, int column) const;

    // ---- element queries of the tree annotator ----
    // The total capacitance of the gid's parasitic net, -1 without one. Only
    // a run of one corner answers (internal error "m_re_annotators.size() == 1").
    float get_total_cap_for_dspf_circuit(unsigned gid) const;
    // The first corner's answers; safe from several threads at once.
    bool is_liberty_re(unsigned gid) const;
    using BINNING_SYMBOLS = std::tuple<BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>, BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>,
                                       BLIX_SCOPED_SYMBOL<BCM_NAMESPACE>>;
    BINNING_SYMBOLS get_liberty_re_binning_info(unsigned gid) const;

private:
    const DAX_RE_TREE_ANNOTATOR& estimating_tree_annotator() const;
};

// Whether the used routing of a KORVEL device carries parasitic
// information: its base device (the device itself when it has none) has
// device trait 27.
DAX_EXPORT bool dax_korvel_device_has_parasitics(DEV_DEVICE_ENUM device);
// Whether interconnect checks stop the run on the current device: a device
// of the MIRADONTE family or one whose base part has trait 27.
DAX_EXPORT bool dax_routing_stops_on_bad_delay();

// The process-wide loading-distribution stream, opened at `path` with its
// header on first call and kept open; later calls hand back the same
// stream whatever the path. Null when it could not be opened ("Error
// opening routing dumper, dumping disabled.").
DAX_EXPORT std::ostream* dax_routing_annotator_loading_dump(const std::string& path);
// Closes the stream so the next annotator opens it anew. For tests only.
DAX_EXPORT void dax_routing_annotator_close_loading_dump_for_test();

// The switches the routing annotator reads once; tests reload them.
DAX_EXPORT void dax_routing_annotator_reload_switches_for_test();
