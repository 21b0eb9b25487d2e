#pragma once
// The timing-driven-compile library's view of the timing netlist: analysis
// nodes built over the timing database's netlist, timing analysis with
// slacks on its edges, and per-edge delay annotation.
#include "db_krb_atom/krb_port_type.h"
#include "vrl_muv/muv_nub_utility.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class ROZ_EDGE;
class ROZ_NETLIST;

// A clock period as the design assigns it: the clock's name and the text of
// the value, nanoseconds with an optional unit ("5", "2.5ns", "800ps").
struct MUV_CLOCK_PERIOD_ASSIGNMENT {
    std::string clock;
    std::string value;
};

// One node of a timed path: the delay of the edge that reached it (0 at
// the start), the arrival there, and whether that edge is interconnect (it
// ends on an atom's input terminal) or a cell's own.
struct MUV_PATH_STEP {
    std::string node;
    int incremental = 0;
    int arrival = 0;
    bool interconnect = false;
};

// A timed path from a register or input port to a register's data input or
// an output port. `clock` is the path's domain: the capturing clock, the
// launching one for a path to an output port, empty from port to port.
struct MUV_TIMING_PATH {
    std::string clock;
    int period = 0;
    int slack = 0;
    int delay = 0;         // arrival at the end: the input delay, cells and interconnect
    int cell_delay = 0;    // the part of it in cells
    int routing_delay = 0; // the part of it in interconnect
    std::vector<MUV_PATH_STEP> steps;
};

// What the last analysis found in one clock domain.
struct MUV_CLOCK_DOMAIN_RESULT {
    std::string clock; // empty: port-to-port paths
    int period = 0;
    MUV_TIMING_PATH worst;       // the path of least slack
    std::size_t timed_edges = 0; // edges whose worst path is in the domain
};

// One clock domain of the last analysis as the per-domain list gives it:
// the analysis kind (0 setup, 1 hold), the worst slack of its timed paths
// (MUV_NO_DOMAIN_SLACK when it has none) and the clock's name ("n/a" for
// port-to-port paths).
struct MUV_DOMAIN_SLACK {
    std::int32_t type = 0;
    std::int32_t wc_slack = 0;
    std::string name;
};
constexpr std::int32_t MUV_NO_DOMAIN_SLACK = -2147483647; // 0x80000001

// Defaults the view applies where the user gave no timing constraint.
struct MUV_DEFAULT_CONSTRAINTS {
    int default_period_ps = 0;        // period of a clock without assignment (1 ns when 0 or less)
    bool cut_unrelated_clock_paths = true;
    // Delays at the ports and the hold requirement; ROZ_ILLEGAL_DELAY
    // (unset) counts as 0.
    int default_input_delay = 0;
    int default_output_delay = 0;
    int default_hold_requirement = 0;
    std::vector<MUV_CLOCK_PERIOD_ASSIGNMENT> clock_periods;
};

// The period in ps an assignment's text gives; false for text that is no
// number, a period of 0 or less, or one that does not fit (above 10^6 ns).
bool muv_parse_clock_period(const std::string& text, int& period_ps);

class MUV_ACCESSORIES {
public:
    enum : unsigned { MSG_ID_BAD_CLOCK_PERIOD = 294101, MSG_ID_COMBINATIONAL_LOOP = 294102 };
    enum INVOKE_MODE : std::int32_t {
        NO_TIMING = 0,
        PRE_SYNTHESIS = 1,
        POST_SYNTHESIS = 2,
        POST_FITTING = 3,
        POST_FITTING_KEEP_DELAYS = 4,
    };

    // Builds the analysis nodes over the timing database's netlist; false
    // (no view left) when the database has no netlist, or when a clock
    // period assignment is bad: that is a user error naming the clock and
    // the value, and nothing is written to the netlist. A new view has no
    // analysis results. With `clear_edge_delays` every edge's delays start
    // at 0.
    bool build_timing_view(CMP_FACADE* cmp, KRB_ATOM_NETLIST* atoms, const MUV_DEFAULT_CONSTRAINTS& constraints,
                           int reserved, bool clear_edge_delays);
    // Extends an existing view to the tainted atoms (a full build when there
    // is none); false when the database has no netlist.
    bool build_timing_view_incrementally(CMP_FACADE* cmp, KRB_ATOM_NETLIST* atoms,
                                         const std::vector<int>& tainted_atom_ids, bool condense, bool allow_test,
                                         bool dump, const MUV_DEFAULT_CONSTRAINTS& constraints, int reserved);
    // Forgets the analysis results and drops the view.
    void delete_analysis_nodes();
    // Keeps the view but forgets its analysis results (every live edge's
    // slack becomes ROZ_ILLEGAL_DELAY, its slack ratio 1, the figure of
    // merit 0).
    void reset_analysis_nodes();
    // A view lasts while the timing database keeps the netlist it was built
    // over; once that netlist is deleted or replaced there is none.
    bool has_timing_view() const { return get_timing_netlist() != nullptr; }
    // The view's netlist went to the timing database itself as the final
    // write (ROZ_MANAGER::move_roz_netlist_to_disk): there is no view, but
    // its results are still to be forgotten when the view's user goes.
    bool has_view_moved_to_disk() const;
    std::uint64_t get_num_view_builds() const { return m_num_builds; }

    // Timing analysis of each clock domain over the view's live edges;
    // nothing without a view.
    //
    // Clocks: those of the installed clock utility, else one per node
    // without fan-in whose fan-out reaches a register's clock input (fan-in
    // group 0 or an edge flagged FLAG_CLOCK), named after the node (the
    // atom's name for a terminal node: "clk" for "clk|o5[0]"). Nodes
    // reached from a clock through non-register nodes are its clock network
    // and are not timed. A PLL output that carries a clock description
    // (the timing database's PLL clock infos) is a clock of its own, named
    // by the description; no network passes another clock's source. A
    // clock's period is its assignment, else, for a PLL clock, its
    // master's (the clock whose network reaches the PLL output: its
    // assigned period, else the reference period the PLL was set up for)
    // times divide over multiply, else the default. A register belongs to
    // the clock whose network drives its clock input.
    //
    // Paths start at registers (time 0 of their clock) and at input ports
    // (nodes without fan-in outside clock networks, the input delay after
    // the capturing clock's edge) and end at registers' data inputs and at
    // output ports (nodes without fan-out, against the launching clock,
    // less the output delay). A path between two related clocks (a PLL
    // clock and its master, or two of one master) is timed against the
    // shortest time from a launch edge to a later capture edge, the PLL
    // clocks' edges shifted by their phases. A path between two unrelated
    // clocks is cut while `cut_unrelated_clock_paths` holds; otherwise it
    // is timed against the capturing clock. A port-to-port path has the
    // default period.
    //
    // Setup (min_analysis 0) takes the larger max delay of an edge and the
    // longest paths: slack = period - path. Hold (any other value) takes
    // the smaller min delay and the shortest paths: slack = path - hold
    // requirement. Every timed edge gets the worst slack of the paths
    // through it and slack ratio = slack / that path's period (0 for a
    // slack of 0 or less, not capped above); slacks are kept within the
    // range of int above ROZ_ILLEGAL_DELAY. An edge on no timed path gets
    // the largest int and ratio 1. The figure of merit is the worst timed
    // slack (the default period when nothing is timed).
    //
    // A combinational loop is broken at one of its own edges, with a
    // warning naming it the first time the compile's analysis breaks it;
    // that edge takes no part in the paths of other edges but gets its own
    // slack in the same way.
    void run_timing_analysis(int min_analysis, bool flag, int reserved1, int reserved2);
    // The worst slack of the last analysis (the period when the view has no
    // edges); 0 before any.
    int get_figure_of_merit() const { return m_figure_of_merit; }

    // Whether the last analysis was a hold analysis.
    bool last_analysis_was_hold() const { return m_last_hold; }
    // The clock domains the last analysis timed paths in, by clock name
    // (port-to-port paths first, under the empty name).
    const std::vector<MUV_CLOCK_DOMAIN_RESULT>& get_clock_domain_results() const { return m_domain_results; }
    // The worst path to each end point, least slack first (ties by end
    // name), at most `set_num_worst_paths` of them (10 unless set).
    const std::vector<MUV_TIMING_PATH>& get_worst_paths() const { return m_worst_paths; }
    void set_num_worst_paths(std::size_t count) { m_num_worst_paths = count; }

    // The per-domain list of the last analysis, in the order of
    // get_clock_domain_results; null before any analysis (and after the
    // results are forgotten).
    const std::vector<MUV_DOMAIN_SLACK>* get_domain_slacks() const
    {
        return m_has_domain_slacks ? &m_domain_slacks : nullptr;
    }

    // Replaces the per-domain list as an analysis would leave it (a builder
    // for tests of its readers).
    void set_domain_slacks(std::vector<MUV_DOMAIN_SLACK> domains)
    {
        m_domain_slacks = std::move(domains);
        m_has_domain_slacks = true;
    }

    // Node filter: while one is installed an analysis times only the edges
    // whose two nodes it holds (by node id). Resetting removes it.
    void reset_node_filter() { m_node_filter.clear(); }
    void set_node_filter(const std::vector<std::size_t>& node_ids, bool flag);
    bool has_node_filter() const { return !m_node_filter.empty(); }
    // Whether a node filter was installed when the last analysis ran.
    bool node_filter_was_used_for_last_analysis() const { return m_filter_used; }
    // The step before an analysis: forgets the previous results (the view
    // stays). Counted.
    void prepare_for_analysis();
    int get_num_analysis_preparations() const { return m_num_analysis_preparations; }
    // The analysis mode around a fitter-driven analysis; counted when
    // switched on.
    void set_analysis_mode(bool on);
    bool is_analysis_mode_on() const { return m_analysis_mode; }
    int get_num_analysis_mode_switches() const { return m_num_analysis_mode_switches; }
    // One line per timed edge of the last analysis into `file`: "<src> ->
    // <dst> <slack>"; false without a view or when the file can't be written.
    bool dump_hold_slacks(const std::string& file) const;

    // The period in ps of each clock of the last analysis, by name.
    const std::map<std::string, int>& get_clock_periods() const { return m_clock_periods; }
    // Loop edges broken by the last analysis.
    std::size_t get_num_broken_loop_edges() const { return m_num_broken_loop_edges; }

    // The netlist of the view; null when none is built.
    ROZ_NETLIST* get_timing_netlist() const;
    ROZ_NETLIST* get_roz_netlist() const { return get_timing_netlist(); }

    // The skew stored on the edge; 0 for a null edge.
    int get_previous_adjusted_skew(const ROZ_EDGE* edge) const;
    // Four delays (max rise, max fall, min rise, min fall); the two-delay
    // form sets both max delays to `max_delay` and both min delays to
    // `min_delay`. A null edge is ignored.
    void annotate_edge_delays(ROZ_EDGE* edge, int max_rise, int max_fall, int min_rise, int min_fall, bool flag);
    void annotate_edge_delay(ROZ_EDGE* edge, int max_delay, int min_delay);

    bool racad_timing_is_active() const { return m_racad_active; }
    void set_up_racad_timing() { m_racad_active = true; }
    void disable_racad_timing() { m_racad_active = false; }
    void prepare_retiming() { ++m_num_retiming_preparations; }
    void prepare_leapahead_retiming() { ++m_num_leapahead_preparations; }
    int get_num_retiming_preparations() const { return m_num_retiming_preparations; }
    int get_num_leapahead_preparations() const { return m_num_leapahead_preparations; }

    // RACAD timing and analysis reports (muv_accessories_racad.cpp).
    // The retiming utility: made by set_up_nub_utility, dropped with the
    // RACAD timing; null while there is none.
    MUV_NUB_UTILITY* get_nub_utility() const { return m_nub_utility.get(); }
    void set_up_nub_utility();
    // Drops the retiming utility and the RACAD timing state.
    void remove_racad_timing();
    // The options the next analysis runs with unless told otherwise.
    MUV_ANALYSIS_OPTIONS get_current_analysis_options() const { return m_analysis_options; }
    // A timing analysis with the options (run_timing_analysis with their
    // min_analysis); a RACAD one is counted.
    void run_timing_analysis(const MUV_ANALYSIS_OPTIONS& options);
    int get_num_racad_analyses() const { return m_num_racad_analyses; }
    // Reports after an analysis: a new report, named after a step, then a
    // Tcl command run in the current interpreter (false when there is none
    // or the command fails). Every command text is kept, in order.
    void prepare_timing_report();
    void set_timing_report_name(const std::string& name, int index);
    bool run_tcl_command(const std::string& command);
    const std::vector<std::string>& get_tcl_commands_run() const { return m_tcl_commands; }
    const std::string& get_timing_report_name() const { return m_report_name; }

    // Reports (muv_accessories_reports.cpp).
    // The timing-analysis clean-up: drops the analysis nodes and assignments
    // the analysis made (its results); the view stays.
    void delete_tvz_utility_nodes_and_assignments();

    // The edges a caller hands over as the edges to process (the I/O edges
    // whose delays a delay-chain setting moves); kept until cleared. The
    // flag selects nothing here.
    void set_edges_to_process(const std::vector<ROZ_EDGE*>& edges, bool flag);
    void clear_edges_to_process() { m_edges_to_process.clear(); }
    bool has_edges_to_process() const { return !m_edges_to_process.empty(); }
    const std::vector<ROZ_EDGE*>& get_edges_to_process() const { return m_edges_to_process; }
    int get_num_analysis_cleanups() const { return m_num_analysis_cleanups; }
    // A named point of a debug timing run: the label is kept, in order,
    // for the caller to read back (the elapsed time is the caller's).
    void note_debug_time(const std::string& label, bool restart) { m_debug_time_labels.push_back(label); (void)restart; }
    const std::vector<std::string>& get_debug_time_labels() const { return m_debug_time_labels; }
    // The clock edge of an I/O edge's register: the register is the core
    // end of the edge (its source for a core-to-pin edge, else its
    // destination, or a register-like node one edge beyond), and its clock
    // is its first fan-in edge of group 0 or flagged FLAG_CLOCK. Without
    // `widen` that edge is answered only when it comes straight from a node
    // without fan-in (a pin's own clock); with `widen` the clock network is
    // walked back along first fan-in edges (at most 64 edges) to the edge
    // that leaves such a node. Null when there is no register or clock.
    ROZ_EDGE* find_clock_edge_of_io_edge(const ROZ_EDGE* edge, bool core_to_pin, bool widen) const;
    // Re-annotation of the atoms of a list on top of the view: the view is
    // extended to them (build_timing_view_incrementally with their ids);
    // `second_model` says which of two annotated models the caller means and
    // is counted (get_num_reannotations). False when there is no netlist.
    bool reannotate_atoms_incrementally(const std::vector<KRB_ATOM_NODE*>& atoms, CMP_FACADE* cmp, bool second_model,
                                        int mode, bool flag1, bool flag2);
    int get_num_reannotations(bool second_model) const { return m_num_reannotations[second_model ? 1 : 0]; }
    // The view's netlist as text into `file`: one line per node ("node
    // <name>") and per live edge ("edge <src> -> <dst>", then with
    // `with_delays` its four delays and with `with_slacks` its slack), in
    // id order. False without a view or when the file can't be written.
    bool dump_ascii_roz_netlist(const std::string& file, bool with_delays, bool with_slacks) const;
    // "Fmax Summary: <title>" and the fastest clock rate the last setup
    // analysis allows, "<MHz> MHz" for a critical path of (period - worst
    // slack) ps, the period being that of the worst path's clock, or "no
    // constrained paths" when there is none; as debug
    // lines of module "MUV" when `to_debug`. Answers the lines.
    std::vector<std::string> print_fmax_summary(const std::string& title, bool to_debug) const;

    // Summary reports through Tcl (muv_report_commands.cpp).
    // Adds the commands report_clocks, report_clock_fmax_summary and
    // create_timing_summary to the current interpreter. Each runs the
    // analysis its panel needs over the view (setup, or hold for "-hold")
    // and writes the panel ("-panel_name NAME", a table) into the
    // timing-analysis report of the compile's revision, replacing one of the
    // same name; "-stdout" also prints it. create_timing_summary takes one
    // of -setup, -hold, -recovery, -removal and -mpw: the analysis has no
    // checks of asynchronous controls or pulse widths, so the last three
    // panels list no clocks. A command without a view, or with an unknown
    // or missing argument, is a Tcl error. False (nothing added) without an
    // interpreter or when the report is held by another accessor.
    bool add_summary_report_commands(CMP_FACADE* cmp);
    // Removes the commands and writes the timing-analysis report
    // ("<revision>.timing_analyzer.rpt" in the report's folder); nothing
    // when they were not added.
    void remove_summary_report_commands(CMP_FACADE* cmp);
    bool has_summary_report_commands() const { return m_report_commands != nullptr; }
    // The commands' state while they are added (muv_report_commands.cpp).
    struct REPORT_COMMANDS;

private:
    // Makes the view over the database's current netlist.
    void attach(ROZ_NETLIST* netlist, const MUV_DEFAULT_CONSTRAINTS& constraints,
                std::map<std::string, int> assigned_periods);
    void forget_analysis_results();

    ROZ_NETLIST* m_netlist = nullptr;
    std::uint64_t m_netlist_generation = 0; // of the database when the view was built
    MUV_DEFAULT_CONSTRAINTS m_constraints;
    std::map<std::string, int> m_assigned_periods; // ps, from m_constraints.clock_periods
    std::map<std::string, int> m_clock_periods;
    std::size_t m_num_broken_loop_edges = 0;
    // The loop edges warned about (source and destination node names) in
    // the compile below: a loop is reported once per compile, not at every
    // analysis nor with every timing netlist the compile builds.
    std::set<std::pair<std::string, std::string>> m_reported_loop_edges;
    const CMP_FACADE* m_reported_loops_compile = nullptr;
    bool m_last_hold = false;
    std::vector<MUV_CLOCK_DOMAIN_RESULT> m_domain_results;
    std::vector<MUV_DOMAIN_SLACK> m_domain_slacks;
    bool m_has_domain_slacks = false;
    std::vector<char> m_node_filter; // by node id: 1 when held
    bool m_filter_used = false;
    int m_num_analysis_preparations = 0;
    bool m_analysis_mode = false;
    int m_num_analysis_mode_switches = 0;
    std::vector<MUV_TIMING_PATH> m_worst_paths;
    std::size_t m_num_worst_paths = 10;
    std::uint64_t m_num_builds = 0;
    int m_figure_of_merit = 0;
    int m_figure_of_merit_period = 0; // period of the path the figure of merit comes from
    bool m_racad_active = false;
    int m_num_retiming_preparations = 0;
    int m_num_leapahead_preparations = 0;
    int m_num_analysis_cleanups = 0;
    std::vector<std::string> m_debug_time_labels;
    std::vector<ROZ_EDGE*> m_edges_to_process;
    int m_num_reannotations[2] = {0, 0};
    std::unique_ptr<MUV_NUB_UTILITY> m_nub_utility;
    MUV_ANALYSIS_OPTIONS m_analysis_options;
    int m_num_racad_analyses = 0;
    int m_num_reports = 0;
    std::string m_report_name;
    std::vector<std::string> m_tcl_commands;
    std::shared_ptr<REPORT_COMMANDS> m_report_commands;
};

enum MUV_ATOM_NETLIST_TAINT_LEVEL : int {
    MUV_ATOM_NETLIST_TAINT_LEVEL_NONE = 0,
    MUV_ATOM_NETLIST_TAINT_LEVEL_NETLIST = 1,
    MUV_ATOM_NETLIST_TAINT_LEVEL_ATOMS = 2,
};

// Which atoms changed since the timing data last matched the atom netlist.
class MUV_ATOM_NETLIST_TAINT_MANAGER {
public:
    MUV_ATOM_NETLIST_TAINT_LEVEL get_atom_netlist_taint_level() const { return m_level; }
    bool muv_reflects_atom_netlist_exactly() const { return m_level == MUV_ATOM_NETLIST_TAINT_LEVEL_NONE; }
    // The whole netlist: netlist-level taint, the atom list is dropped.
    void indicate_that_atom_netlist_is_modified();
    // Atoms: atom-level taint unless the netlist is already tainted as a
    // whole (then nothing more is recorded). An empty list changes nothing;
    // a negative id is an internal error.
    void indicate_that_atom_netlist_is_modified(int atom_id);
    void indicate_that_atom_netlist_is_modified(const std::vector<int>& atom_ids);
    void indicate_muv_reflects_atom_netlist_exactly();
    // Incremental rebuilds of the timing netlist are possible: they are
    // enabled (switch "muv_incremental_roz_netlist_rebuilds", default off,
    // or set_incremental_rebuilds), not forced off, and the taint is
    // atom-level.
    bool incremental_roz_netlist_rebuilds_enabled(bool force_from_scratch) const;
    void set_incremental_rebuilds(bool on) { m_incremental = on ? 1 : 0; }
    // Forgets the atom list; the level stays.
    void clear_tainted_atom_ids();
    // In first-taint order, each id once.
    const std::vector<int>& get_vec_of_tainted_atom_ids() const { return m_ids; }
    // In the atom list, or any atom while the whole netlist is tainted.
    bool is_tainted(int atom_id) const;
    // The atom list as a set, in id order.
    std::set<int> get_set_of_tainted_atom_ids() const { return std::set<int>(m_ids.begin(), m_ids.end()); }

private:
    MUV_ATOM_NETLIST_TAINT_LEVEL m_level = MUV_ATOM_NETLIST_TAINT_LEVEL_NONE;
    std::vector<int> m_ids;
    std::vector<bool> m_member;
    int m_incremental = -1; // -1: not decided, read the switch
};

// The process's accessories and taint manager, made on first use.
MUV_ACCESSORIES* muv_get_accessories();
MUV_ATOM_NETLIST_TAINT_MANAGER* muv_get_atom_netlist_taint_manager();
// Drops both (between compiles and tests).
void muv_reset();
