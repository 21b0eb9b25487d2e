#pragma once
// Post-fit binding of embedded logic-analyser taps to design signals.
//
// The analyser library (vux_glor) says, for each boundary port of the
// analyser's logic, which design signal it observes. After the fit this
// utility finds each signal in the fitted netlist, rewires the port's input
// onto it (or ties it to ground, to retry later), carries the signal up
// through partition boundaries with new ports where needed, keeps the
// routing network and the timing data in step, and records the outcome for
// the analyser's reports.
//
// The state of the taps (attempts, the analyser's factory and facade, the
// retry list, the report list, the ports made per name) belongs to the
// compile of one hub: it is dropped when that hub goes
// (forget_compile_state), so that no atom it holds outlives its netlist,
// and a second compile in the process starts with no taps of the first.
#include "fitter/gande/gande_export.h"
#include "vux_glor/glor_facade_if.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_BOUNDARY_PORT;
class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;
class KRB_ATOM_HIERARCHY;
class ZAL_INSTANCE_NAME;

using GANDE_GLOR_TAP_REQUEST = GLOR_TAP_REQUEST;
using GANDE_GLOR_REPORT_ENTRY = GLOR_REPORT_ENTRY;

class GANDE_EXPORT GANDE_GLOR_UTILITY {
public:
    // Output terminals by instance name, one table per partition id.
    using OTERM_TABLE = std::unordered_map<const ZAL_INSTANCE_NAME*, KRB_ATOM_OTERM*>;
    using BBOX_OTERM_TABLE = std::unordered_map<std::string, KRB_ATOM_OTERM*>;
    using TAINT_SET = std::unordered_set<int>;

    // Binds the analyser's pending taps; both outputs (when given) are
    // cleared first, then say whether the netlist, and a periphery
    // connection, changed. True when there was nothing to do or the work
    // succeeded; false when the analyser's answer was bad (then and on every
    // later call until generate_glor_reports).
    static bool process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed, bool* periphery_changed);
    // Hands what the passes did to the analyser's reports and lets the
    // analyser go; a later call starts over with a new one. The flag has no
    // effect.
    static void generate_glor_reports(bool flag);
    static void set_has_unrouted_postfit_wavetrap_connections(bool value);
    static bool has_unrouted_postfit_wavetrap_connections();

    // Every boundary port of every partition's netlist, partition by
    // partition.
    static void find_boundary_ports(std::vector<KRB_ATOM_BOUNDARY_PORT*>& ports);

    // ---- target lookup ---------------------------------------------------------
    static void build_oterm_name_cache(std::vector<OTERM_TABLE>& cache);
    static void build_bbox_oterm_name_cache(std::vector<BBOX_OTERM_TABLE>& cache);
    // The output terminal that is to drive a tap of REQUESTED in the
    // partition rooted at ROOT (TABLE: that partition's oterm table); null
    // when there is none.
    static KRB_ATOM_OTERM* find_tap_target(const std::string& requested, const ZAL_INSTANCE_NAME* root,
                                           const OTERM_TABLE& table, const KRB_ATOM_NODE* bp_node);
    static bool is_tappable(const KRB_ATOM_OTERM* oterm, bool top_level_port, const KRB_ATOM_OTERM* current_driver,
                            int snapshot);
    static bool drives_other_nodes(const KRB_ATOM_OTERM* oterm, const KRB_ATOM_NODE* node);

    // ---- connection pass -------------------------------------------------------
    // Serves REQUESTS in order: each input is rewired onto its signal, or
    // onto ground with the request kept for a retry; the outputs (either may
    // be null) say whether the netlist and a periphery connection changed.
    // True, always.
    static bool make_connections(const std::vector<GANDE_GLOR_TAP_REQUEST>& requests, bool* netlist_changed,
                                 bool* periphery_changed);
    static void taint_connection(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* previous_driver,
                                 TAINT_SET& taint);
    static void clear_global_fanouts(const KRB_ATOM_OTERM* new_driver, const KRB_ATOM_NODE* bp_node);

    // ---- ports across partitions -----------------------------------------------
    // The output terminal in DESTINATION that carries TARGET's signal, made
    // through every partition boundary on the way; null when a boundary may
    // not be crossed (top reached, something not modifiable).
    static KRB_ATOM_OTERM* create_path_through_partitions(const std::string& requested, KRB_ATOM_OTERM* target,
                                                          KRB_ATOM_NETLIST* destination, bool debug);
    static KRB_ATOM_BOUNDARY_PORT* get_or_create_boundary_port(ZAL_INSTANCE_NAME* name, KRB_ATOM_NETLIST* netlist,
                                                               KRB_ATOM_HIERARCHY* hierarchy,
                                                               KRB_ATOM_ITERM** iterm);
    static void cache_boundary_ports_by_name();
    static void add_boundary_port_to_interfaces_json(const ZAL_INSTANCE_NAME* root, const std::string& port_name);
    // "VELTRIM_CREATED_PORT_FOR_POSTFIT_TAP~" + MD5 hex of PATH + "_bp".
    static std::string created_port_name(const std::string& target_path);

    // The hub calls this as it goes: the taps of its compile are forgotten.
    static void forget_compile_state(const GANDE_ENV* env);
    // Tests: forgets the taps and the settings kept for the process.
    static void reset_for_test();
    // Tests: how many calls got past the early exits, the retry list and
    // the report list of the current compile.
    static unsigned long long get_attempt_count();
    static std::vector<GANDE_GLOR_TAP_REQUEST> get_retry_list();
    static std::vector<GANDE_GLOR_REPORT_ENTRY> get_report_list();
    static bool has_analyser();
};
