/*
 * Runs the post-fit tap pass of a compile and keeps the state that lives from one pass to the
 * next. A pass goes through a chain of early exits, gets its tap requests either from a newly made
 * analyser or from the retry list, and hands them to make_connections. The state sits in one slot
 * tied to the current hub: gande_glor_state makes or replaces it, generate_glor_reports releases
 * the analyser in it, and forget_compile_state empties it. The gande_glor functions are walks over
 * partitions, netlists and names, which the pass uses to gather the boundary ports.
 */
#include "fitter/gande/gande_glor_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_state.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_boundary_port.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_stitched_network_dump.h"
#include "db_zal/zal_namespace.h"
#include "kfm_fio/fio_path.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vux_glor/glor_factory.h"

#include <algorithm>
#include <memory>
#include <set>

namespace {

constexpr const char* GANDE_GLOR_UTILITY_SOURCE = "fitter/gande/gande_glor_utility";

// Hands out the slot itself, not the state, so that a caller can look at it or empty it without a
// state being made, as generate_glor_reports and forget_compile_state do.
std::unique_ptr<GANDE_GLOR_STATE>& state_slot()
{
    static std::unique_ptr<GANDE_GLOR_STATE> state;
    return state;
}

bool s_has_unrouted_postfit_wavetrap_connections = false;

// Writes the netlist and the routing network before ("pre") or after
// ("post") the work.
void dump_debug_files(const char* prefix, unsigned long long attempt)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    // The attempt is already counted up when this runs, so the first pass writes
    // pre_glor_netlist.1.dump and pre_glor_re_network.1.dump.
    const std::string suffix = "." + std::to_string(attempt) + ".dump";
    HEP_ATOM_DUMPER(chip).dump_current_atom_netlist(FIO_PATH(std::string(prefix) + "_glor_netlist" + suffix), true);
    if (chip == nullptr) GANDE_INTERNAL_ERROR("chip_db", GANDE_GLOR_UTILITY_SOURCE);
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> network(gande_glor::create_stitched_network());
    if (network == nullptr) GANDE_INTERNAL_ERROR("stitched_network", GANDE_GLOR_UTILITY_SOURCE);
    gande_debug_printf("GLOR: %s RE_network: blc=%d, fcd=%d, crf=%d\n", prefix,
                       krb_re_count_live_trees(chip->get_blc_re_network()),
                       krb_re_count_live_trees(chip->get_fcd_re_network()),
                       krb_re_count_live_trees(chip->get_crf_re_network()));
    std::string error;
    // A network dump that fails costs a debug line and nothing else; the pass goes on.
    if (!krb_re_dump_stitched_network(network.get(), env->get_atom_netlist(),
                                      std::string(prefix) + "_glor_re_network" + suffix, &error))
        gande_debug_printf("GLOR: %s", error.c_str());
}

} // namespace

// Both are defined here, where glor_factory.h is included: the header has the factory as a forward
// declaration, and a unique_ptr needs the complete type to destroy it.
GANDE_GLOR_STATE::GANDE_GLOR_STATE() = default;
GANDE_GLOR_STATE::~GANDE_GLOR_STATE() = default;

GANDE_GLOR_STATE& gande_glor_state()
{
    std::unique_ptr<GANDE_GLOR_STATE>& slot = state_slot();
    const GANDE_ENV* env = GANDE_ENV::get_env();
    // Hubs are told apart by address. With no hub the owner is null and matches null, so repeated
    // calls without one share a state.
    if (slot != nullptr && slot->owner != env) slot.reset();
    if (slot == nullptr) {
        slot = std::make_unique<GANDE_GLOR_STATE>();
        slot->owner = env;
    }
    return *slot;
}

// Not part of the per-hub state, so a change of hub leaves the settings as they are;
// reset_for_test puts the defaults back.
GANDE_GLOR_SETTINGS& gande_glor_settings()
{
    static GANDE_GLOR_SETTINGS settings;
    return settings;
}

namespace gande_glor {

std::vector<TOV_PARTITION*> partitions()
{
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    return design != nullptr ? design->get_partitions() : std::vector<TOV_PARTITION*>();
}

void partition_nodes(const TOV_PARTITION* partition, std::vector<KRB_ATOM_NODE*>& out)
{
    if (partition == nullptr || partition->get_netlist() == nullptr) return;
    // The netlists of the other partitions mark where the descent stops, so walking all partitions
    // in turn does not list their nodes twice.
    std::set<const KRB_ATOM_NETLIST*> own_partitions;
    for (const TOV_PARTITION* p : partitions())
        if (p != partition && p->get_netlist() != nullptr) own_partitions.insert(p->get_netlist());
    // Netlists nest as deep as the design's hierarchy; walked with a stack.
    std::vector<std::pair<const KRB_ATOM_NETLIST*, KRB_ATOM_NETLIST::NODE_LIST::const_iterator>> stack;
    // Holds the netlists already walked; a child reached through a second blackbox is not entered
    // again.
    std::set<const KRB_ATOM_NETLIST*> entered{partition->get_netlist()};
    stack.emplace_back(partition->get_netlist(), partition->get_netlist()->get_raw_node_list().begin());
    while (!stack.empty()) {
        auto& [netlist, it] = stack.back();
        if (it == netlist->get_raw_node_list().end()) {
            stack.pop_back();
            continue;
        }
        // The iterator moves on before a child is pushed. The push may reallocate the stack and
        // leave the references dangling, and the parent must resume behind the blackbox. With
        // nodes a, box, b and a child holding c, the output is a, box, c, b.
        KRB_ATOM_NODE* node = *it++;
        // The raw list may give null entries or nodes whose parent is another netlist; neither
        // belongs to this walk.
        if (node == nullptr || node->get_parent_netlist() != netlist) continue;
        out.push_back(node);
        const KRB_ATOM_BLACKBOX* box = node->is_box() ? node->cast_to_blackbox() : nullptr;
        const KRB_ATOM_NETLIST* child = box != nullptr ? box->get_child_netlist() : nullptr;
        if (child != nullptr && !child->empty() && own_partitions.count(child) == 0 && entered.insert(child).second)
            stack.emplace_back(child, child->get_raw_node_list().begin());
    }
}

std::vector<PARTITION_NODES> nodes_by_partition(std::size_t& table_count)
{
    std::vector<PARTITION_NODES> walks;
    table_count = 0;
    for (const TOV_PARTITION* partition : partitions()) {
        if (partition->get_id() < 0) continue;
        // Tables are indexed by partition id, so the count is the largest id plus one: ids 0 and 4
        // give two walks but a count of 5. Partitions with a negative id have no index and are
        // left out.
        table_count = std::max(table_count, std::size_t(partition->get_id()) + 1);
        walks.push_back({partition, {}});
        partition_nodes(partition, walks.back().nodes);
    }
    return walks;
}

const ZAL_INSTANCE_NAME* partition_root(const TOV_PARTITION* partition)
{
    if (partition == nullptr) return nullptr;
    if (partition->get_instance_name() != nullptr) return partition->get_instance_name();
    const ZAL_NAMESPACE* ns = partition->get_zal();
    return ns != nullptr ? ns->get_root() : nullptr;
}

std::string root_base_path(const ZAL_INSTANCE_NAME* root)
{
    return root == nullptr || root->is_root() ? std::string() : root->get_short_hpath();
}

TOV_PARTITION* partition_of(const KRB_ATOM_NETLIST* netlist)
{
    const std::vector<TOV_PARTITION*> all = partitions();
    // The enclosing chain is as long as the hierarchy is deep; each step
    // leaves a netlist for its parent, so the walk ends at the top.
    for (std::size_t guard = 0; netlist != nullptr && guard <= all.size() + 1024; ++guard) {
        for (TOV_PARTITION* p : all)
            if (p->get_netlist() == netlist) return p;
        netlist = netlist->get_parent_netlist();
    }
    return nullptr;
}

std::string oterm_path(const KRB_ATOM_OTERM* oterm)
{
    if (oterm == nullptr) return "NULL";
    const ZAL_INSTANCE_NAME* name = oterm->get_instance_name();
    // An atom without an instance name still gets a printable path, from its own string form.
    return name != nullptr ? name->get_short_hpath() : oterm->get_string_hpath();
}

std::string node_path(const KRB_ATOM_NODE* node)
{
    if (node == nullptr) return "NULL";
    const ZAL_INSTANCE_NAME* name = node->get_instance_name();
    return name != nullptr ? name->get_short_hpath() : node->get_string_hpath();
}

int current_snapshot() { return GANDE_ENV::get_current_snapshot(); }

} // namespace gande_glor

bool GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed,
                                                                           bool* periphery_changed)
{
    GEN_PROFILER bin("GANDE", "process_postfit_wavetrap_assignments");
    // Cleared ahead of the first early exit, so the caller reads false for both after a pass that
    // did nothing.
    if (netlist_changed != nullptr) *netlist_changed = false;
    if (periphery_changed != nullptr) *periphery_changed = false;
    if (cfg_is_on("gande_glor_disable", false)) return true;
    // With this setting on, the pass needs both answers: post-fit taps are to be processed and
    // some partition asked for a recompile.
    if (cfg_is_on("gande_only_run_glor_on_recompile", false) &&
        !(QUICKMEND_OP::should_process_postfit_wavetrap_assignments() &&
          QUICKMEND_OP::is_recompile_requested_for_any_partition()))
        return true;
    if (QUICKMEND_OP::can_skip_current_fitter_stage_for_all_partitions()) {
        gande_debug_printf("Skipped GLOR since QM is skipping the current stage...");
        return true;
    }
    if (QUICKMEND_OP::is_recompile_place_fixup_flow() || QUICKMEND_OP::is_recompile_place_fixup_bsyn() ||
        QUICKMEND_OP::is_recompile_hold_fixup_flow())
        return true;

    const int snapshot = gande_glor::current_snapshot();
    GANDE_ENV* env = GANDE_ENV::get_env();
    const CMP_FACADE* cmp_for_device = env != nullptr ? env->get_cmp() : nullptr;
    if (snapshot != TOV_STATE::FINAL && HEP_DEV_UTPL_UTIL::is_utpl_device(cmp_for_device, false) &&
        cfg_is_on("gande_only_run_glor_in_finalize", false)) {
        gande_debug_printf("Skip GLOR for KZ until finalize stage...");
        return true;
    }

    GANDE_GLOR_STATE& state = gande_glor_state();
    // The test sees the old count and the messages the new one: the first pass finds 0 and leaves
    // 1, the second finds 1 and prints 2. A pass that ends below as not needed has been counted
    // too.
    if (state.attempt++ != 0) {
        gande_debug_printf("GLOR was already run (l_glor_attempt=%llu)", state.attempt);
        // With reruns switched off, a later pass is still let through in the final snapshot.
        if (!cfg_is_on("gande_allow_rerun_glor", true)) {
            if (snapshot != TOV_STATE::FINAL) {
                gande_debug_printf("GLOR skipped (no need to re-run)");
                return true;
            }
            gande_debug_printf("Rerun GLOR in finalize to tap retimer created UTPLs (l_glor_attempt=%llu)",
                               state.attempt);
        }
    }

    if (env == nullptr) GANDE_INTERNAL_ERROR("env", GANDE_GLOR_UTILITY_SOURCE);
    CMP_FACADE* cmp = env->get_cmp();
    if (cmp == nullptr) GANDE_INTERNAL_ERROR("cmp", GANDE_GLOR_UTILITY_SOURCE);
    if (!GLOR_FACTORY::is_glor_needed(cmp) && !cfg_is_on("gande_force_glor", false)) {
        gande_debug_printf("GLOR_FACTORY says not needed!");
        return true;
    }
    const bool debug = cfg_is_on("gande_glor_debug", false);
    if (debug) dump_debug_files("pre", state.attempt);

    std::vector<GANDE_GLOR_TAP_REQUEST> work;
    // A factory that is still there means the analyser has been asked already, so this pass serves
    // just the requests left over. With none left, work stays empty and the earlier result is
    // returned.
    if (state.factory != nullptr) {
        work = state.retry;
    } else {
        if (state.iface != nullptr) GANDE_INTERNAL_ERROR("l_glor_iface == nullptr", GANDE_GLOR_UTILITY_SOURCE);
        state.factory = std::make_unique<GLOR_FACTORY>();
        const TOV_PARTITION* top = nullptr;
        for (const TOV_PARTITION* p : gande_glor::partitions())
            if (p->is_top()) top = p;
        // The analyser is rooted at the top partition's namespace, or at the compile's own when no
        // partition is top.
        ZAL_NAMESPACE* ns = top != nullptr ? top->get_zal() : cmp->get_cap_inst();
        state.iface = state.factory->create_facade(ns, cmp);
        if (state.iface == nullptr) GANDE_INTERNAL_ERROR("l_glor_iface", GANDE_GLOR_UTILITY_SOURCE);
        state.ok = false;
        std::vector<KRB_ATOM_BOUNDARY_PORT*> ports;
        find_boundary_ports(ports);
        const std::vector<KRB_ATOM_NODE*> nodes(ports.begin(), ports.end());
        work = state.iface->get_postfit_tap_connections(nodes, GLOR_FACTORY::wavetrap_or_multitap_enabled(cmp),
                                                        &state.ok);
        gande_debug_printf("GLOR: Found %zu post-fit tap connections to process...", work.size());
        gande_debug_printf("GLOR %s.", state.ok ? "succeeded" : "failed");
    }
    // A bad answer sticks: the next pass finds the factory, takes the branch that does not ask
    // again, and ends here with ok still false.
    if (!state.ok) {
        gande_debug_printf("GLOR: skipped because an earlier glor call failed!");
        return false;
    }
    if (!work.empty()) {
        // The list is emptied before the connections are made, because they fill it with the
        // requests to try again. That is why work is a copy and not a reference to the list.
        state.retry.clear();
        state.ok = make_connections(work, netlist_changed, periphery_changed);
    }
    if (debug) dump_debug_files("post", state.attempt);
    return state.ok;
}

// Appends to the caller's vector without clearing it.
void GANDE_GLOR_UTILITY::find_boundary_ports(std::vector<KRB_ATOM_BOUNDARY_PORT*>& ports)
{
    for (const TOV_PARTITION* partition : gande_glor::partitions()) {
        std::vector<KRB_ATOM_NODE*> nodes;
        gande_glor::partition_nodes(partition, nodes);
        std::size_t found = 0;
        for (KRB_ATOM_NODE* node : nodes) {
            if (!node->is_port()) continue;
            KRB_ATOM_BOUNDARY_PORT* port = node->cast_to_boundary_port();
            if (port == nullptr) GANDE_INTERNAL_ERROR("bp", GANDE_GLOR_UTILITY_SOURCE);
            ports.push_back(port);
            ++found;
        }
        const ZAL_INSTANCE_NAME* root = gande_glor::partition_root(partition);
        gande_debug_printf("Partition \"%s\" has %zu ports (%zu total nodes)",
                           root != nullptr ? root->get_short_hpath().c_str() : "", found, nodes.size());
    }
    gande_debug_printf("GLOR: Found %zu boundary ports in the design", ports.size());
}

void GANDE_GLOR_UTILITY::generate_glor_reports(bool)
{
    GEN_PROFILER bin("GANDE", "generate_glor_reports");
    std::unique_ptr<GANDE_GLOR_STATE>& slot = state_slot();
    // Reads the slot directly, so that asking for reports makes no state for a hub that had no
    // taps.
    if (slot == nullptr || slot->owner != GANDE_ENV::get_env() || slot->iface == nullptr) return;
    GANDE_GLOR_STATE& state = *slot;
    if (state.factory == nullptr) GANDE_INTERNAL_ERROR("l_glor_factory", GANDE_GLOR_UTILITY_SOURCE);
    // The entries are dropped once reported. The attempt count stays, so a later pass counts as a
    // rerun although it asks a new analyser.
    if (state.report_info != nullptr) {
        state.iface->generate_reports(*state.report_info);
        state.report_info.reset();
    }
    // The facade belongs to the factory, so its pointer goes first. Were it kept, the next pass
    // would stop with an internal error on finding a facade without a factory.
    state.iface = nullptr;
    state.factory.reset();
}

void GANDE_GLOR_UTILITY::set_has_unrouted_postfit_wavetrap_connections(bool value)
{
    s_has_unrouted_postfit_wavetrap_connections = value;
}

bool GANDE_GLOR_UTILITY::has_unrouted_postfit_wavetrap_connections()
{
    return s_has_unrouted_postfit_wavetrap_connections;
}

void GANDE_GLOR_UTILITY::forget_compile_state(const GANDE_ENV* env)
{
    std::unique_ptr<GANDE_GLOR_STATE>& slot = state_slot();
    // The state of another hub is left alone, so a hub that goes late cannot take the taps of its
    // successor with it.
    if (slot != nullptr && slot->owner == env) slot.reset();
}

void GANDE_GLOR_UTILITY::reset_for_test()
{
    state_slot().reset();
    gande_glor_settings() = GANDE_GLOR_SETTINGS();
    s_has_unrouted_postfit_wavetrap_connections = false;
}

// This and the getters below go through gande_glor_state, so they may make an empty state, with a
// count of 0 and empty lists.
unsigned long long GANDE_GLOR_UTILITY::get_attempt_count() { return gande_glor_state().attempt; }

std::vector<GANDE_GLOR_TAP_REQUEST> GANDE_GLOR_UTILITY::get_retry_list() { return gande_glor_state().retry; }

std::vector<GANDE_GLOR_REPORT_ENTRY> GANDE_GLOR_UTILITY::get_report_list()
{
    const GANDE_GLOR_STATE& state = gande_glor_state();
    return state.report_info != nullptr ? *state.report_info : std::vector<GANDE_GLOR_REPORT_ENTRY>();
}

bool GANDE_GLOR_UTILITY::has_analyser() { return gande_glor_state().iface != nullptr; }
