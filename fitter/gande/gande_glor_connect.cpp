// The connection pass of the post-fit taps: each request's input is
// rewired onto its signal, or onto ground to be retried later, and the
// routing network and the timing data are kept in step.
#include "fitter/gande/gande_glor_utility.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_glor_state.h"

#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_state.h"
#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing_ini.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_re/krb_re_stitched_network_dump.h"
#include "db_krb_re/krb_re_stitched_network_modifier.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* GLOR_CONNECT_SOURCE = "fitter/gande/gande_glor_utility";
// The atom-modification algorithm of the taps.
constexpr int GLOR_AMU_ALGORITHM = 9;

// Switches that last for one pass. The other three settings go into the shared
// gande_glor_settings() instead.
struct PASS_SETTINGS {
    // Counts each request as a change even when its driver stays the same. Routing is still
    // removed only for a real change of driver.
    bool pretend_changed = false;
    // Allows the search to go on in other partitions and a signal from another netlist to be
    // carried across their boundaries.
    bool create_paths = true;
    bool debug = false;
    // Leaves the rewiring to the atom-modification utility. The pass then collects no changed
    // atoms and sends no list of them to the hub.
    bool use_amu = false;
};

// Has to run before the requests are handled, because it also refreshes the shared settings;
// make_connections reads `zud_refresh` back from there when it decides whether to report periphery
// changes.
PASS_SETTINGS read_settings()
{
    GANDE_GLOR_SETTINGS& kept = gande_glor_settings();
    kept.zud_refresh = cfg_is_on("gande_glor_enable_zud_refresh", true);
    kept.require_tappable_flag = cfg_is_on("gande_glor_require_tappable_flag", true);
    kept.qm_require_tappable_flag = cfg_is_on("gande_glor_qm_require_tappable_flag", true);
    PASS_SETTINGS pass;
    pass.pretend_changed = cfg_is_on("gande_glor_pretend_changed", false);
    pass.create_paths = cfg_is_on("gande_glor_create_path_through_partitions", true);
    pass.debug = cfg_is_on("gande_glor_debug", false);
    pass.use_amu = cfg_is_on("gande_glor_use_amu", false);
    return pass;
}

// The cache is indexed by partition id. A null partition or an id outside the cache gives one
// shared empty table, so callers can search without a special case: with three tables, ids 0 to 2
// find theirs, while -1 and 3 get the empty one. The returned reference is otherwise good only as
// long as the cache lives.
const GANDE_GLOR_UTILITY::OTERM_TABLE& table_of(const std::vector<GANDE_GLOR_UTILITY::OTERM_TABLE>& cache,
                                                const TOV_PARTITION* partition)
{
    static const GANDE_GLOR_UTILITY::OTERM_TABLE empty;
    if (partition == nullptr || partition->get_id() < 0 || std::size_t(partition->get_id()) >= cache.size())
        return empty;
    return cache[std::size_t(partition->get_id())];
}

// The ground a failed tap is driven by in NETLIST: the netlist's
// constant-zero cell, else an atom "~GND" below the partition's root; null
// when there is neither, and the input is then tied to ground by its
// disconnection (no atom is made: the fit may be past placement).
KRB_ATOM_OTERM* ground_of(const KRB_ATOM_NETLIST* netlist, const ZAL_INSTANCE_NAME* root,
                          const GANDE_GLOR_UTILITY::OTERM_TABLE& table)
{
    if (KRB_ATOM_OTERM* gnd = netlist->find_gnd_oterm()) return gnd;
    // The name is built from the root's path: "top|u1" gives "top|u1|~GND", and an empty path
    // gives "~GND" without a leading separator.
    const std::string base = gande_glor::root_base_path(root);
    return GANDE_GLOR_UTILITY::find_tap_target((base.empty() ? std::string() : base + "|") + "~GND", root, table,
                                               nullptr);
}

// The input the request drives when nothing else is found (step 2 of the
// pass), or null with the internal error raised.
struct TAP_INPUT {
    KRB_ATOM_ITERM* iterm = nullptr;
    bool top_level = false;
};

// Chooses between two kinds of request. For a node that is not an output pin, the input is the
// hierarchical equivalent of the node's output. For an output pin it is the pin's own input, or
// the input of the output buffer that drives it.
TAP_INPUT input_of(KRB_ATOM_NODE* bp_node, GANDE_ENV* env)
{
    TAP_INPUT input;
    if (!bp_node->test_bit(KRB_ATOM_BITS_OUTPUT_PIN)) {
        input.iterm = krb_hier_get_equivalent_iterm(bp_node->get_preferred_oterm());
        if (input.iterm == nullptr) GANDE_INTERNAL_ERROR("bbox_iterm", GLOR_CONNECT_SOURCE);
        return input;
    }
    input.top_level = true;
    KRB_ATOM_NETLIST* bp_net = bp_node->get_parent_netlist();
    if (bp_net == nullptr) GANDE_INTERNAL_ERROR("bp_net != nullptr", GLOR_CONNECT_SOURCE);
    // A netlist with a parent box lies inside the hierarchy, so its output pins are not pins of
    // the whole design and are refused.
    if (bp_net->get_parent_blackbox() != nullptr)
        GANDE_INTERNAL_ERROR("GLOR can only connect design nodes to *top-level* outputs.", GLOR_CONNECT_SOURCE);
    input.iterm = bp_node->get_single_iterm(false);
    if (input.iterm == nullptr) GANDE_INTERNAL_ERROR("bbox_iterm", GLOR_CONNECT_SOURCE);
    // When an output buffer already drives the pin, the new signal has to enter ahead of the
    // buffer; rewiring the pin's own input would cut the buffer off. If no buffer or no buffer
    // input is found, the pin's own input stays the choice.
    if (KRB_ATOM_OTERM* source = input.iterm->get_source(KRB_TRAVERSE::HIERARCHICAL)) {
        KRB_ATOM_NODE* node = source->get_node();
        if (node == nullptr) GANDE_INTERNAL_ERROR("output_pad", GLOR_CONNECT_SOURCE);
        // The lookup may give null, which is why the node is tested again on the next line.
        // Without the I/O helper the pad itself goes on to that test.
        if (node->is_io_pad() && env->get_hep_atom_io() != nullptr) node = env->get_hep_atom_io()->get_output_buffer(node);
        if (node != nullptr && node->is_io_obuf()) {
            KRB_ATOM_ITERM* buffer_in = node->get_input_term_by_type(DB_INPUT_PORT_TYPE(9), 0);
            if (buffer_in != nullptr) {
                input.iterm = buffer_in;
                // An inversion left here would make the tapped signal appear with the opposite
                // value at the pin.
                if (buffer_in->is_inverted()) buffer_in->clear_invert();
            }
        }
    }
    return input;
}

std::string short_path(const KRB_ATOM_OTERM* oterm) { return gande_glor::oterm_path(oterm); }

} // namespace

// Handles the requests one by one: find the input, look up the signal, rewire, note what changed,
// and queue the request again if it failed. The name tables, the settings and the routing
// modifiers are set up once before the loop; the routing commit and the change notices follow
// after it. The result is true even when taps fail, so failures have to be read from the report
// entries and the retry list.
bool GANDE_GLOR_UTILITY::make_connections(const std::vector<GANDE_GLOR_TAP_REQUEST>& requests, bool* netlist_changed,
                                  bool* periphery_changed)
{
    GANDE_GLOR_STATE& state = gande_glor_state();
    // Only connected entries survive from earlier passes, because a failed request gets a new
    // entry when it is tried again. Of five entries with three connected, three are kept, and a
    // retry of the other two brings the report back to five rather than seven.
    if (state.report_info != nullptr) {
        auto kept = std::make_unique<std::vector<GANDE_GLOR_REPORT_ENTRY>>();
        for (const GANDE_GLOR_REPORT_ENTRY& entry : *state.report_info)
            if (entry.connected) kept->push_back(entry);
        state.report_info = std::move(kept);
    } else {
        state.report_info = std::make_unique<std::vector<GANDE_GLOR_REPORT_ENTRY>>();
    }

    const PASS_SETTINGS settings = read_settings();
    std::vector<GANDE_GLOR_UTILITY::OTERM_TABLE> oterm_cache;
    std::vector<GANDE_GLOR_UTILITY::BBOX_OTERM_TABLE> bbox_cache;
    GANDE_GLOR_UTILITY::build_oterm_name_cache(oterm_cache);
    GANDE_GLOR_UTILITY::build_bbox_oterm_name_cache(bbox_cache);

    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", GLOR_CONNECT_SOURCE);
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu;
    if (settings.use_amu) {
        // The pointer is owned here from this point on, and the utility is destroyed after the
        // loop.
        amu.reset(env->create_atom_mod_utility_for_algorithm(GLOR_AMU_ALGORITHM, nullptr));
        if (amu == nullptr) GANDE_INTERNAL_ERROR("luz_util", GLOR_CONNECT_SOURCE);
    }

    const int snapshot = gande_glor::current_snapshot();
    std::unique_ptr<KRB_RE_STITCHED_NETWORK_MODIFIER> modifier;
    std::unique_ptr<KRB_RE_ROUTING_MODIFIER> routing_editor;
    // There is routing to keep in step only in the final snapshot of a UTPL device. Otherwise both
    // modifiers stay null and the pass changes the netlist alone.
    if (snapshot == TOV_STATE::FINAL && HEP_DEV_UTPL_UTIL::is_utpl_device(env->get_cmp(), false)) {
        std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched(gande_glor::create_stitched_network());
        if (stitched == nullptr) GANDE_INTERNAL_ERROR("stitched_network", GLOR_CONNECT_SOURCE);
        KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
        modifier = std::make_unique<KRB_RE_STITCHED_NETWORK_MODIFIER>(
            std::move(stitched), chip->get_blc_re_network(), chip->get_fcd_re_network(), chip->get_crf_re_network());
        gande_debug_printf("BEFORE: blc=%d, fcd=%d, crf=%d", krb_re_count_live_trees(chip->get_blc_re_network()),
                           krb_re_count_live_trees(chip->get_fcd_re_network()),
                           krb_re_count_live_trees(chip->get_crf_re_network()));
        // Finalisation may already have moved the routing out of the
        // networks into the chip's routing: the rewired inputs lose their
        // routing there as well.
        if (KRB_RE_ROUTING_INI::use_krb_re_routing() && chip->get_routing() != nullptr)
            routing_editor = std::make_unique<KRB_RE_ROUTING_MODIFIER>(chip->get_routing(), "glor_make_connections");
    }
    int routing_removed = 0;
    // Uses `modifier` without a test, so it may be called only where `modifier` is known to be
    // set, as in the loop below. The chip's own routing is edited as well when its editor exists.
    const auto remove_routing = [&](const KRB_ATOM_ITERM* sink) {
        modifier->remove_connectivity_for_iterm(sink, [](unsigned) { return false; });
        if (routing_editor != nullptr) routing_removed += routing_editor->remove_connectivity_for_iterm(*sink);
    };

    const std::vector<TOV_PARTITION*> partitions = gande_glor::partitions();
    // Collects atom ids over all the requests, so the hub gets one notice with the whole list
    // after the loop.
    GANDE_GLOR_UTILITY::TAINT_SET taint;
    unsigned long long attempts = 0, successes = 0, changes = 0, periphery_changes = 0;

    for (const GANDE_GLOR_TAP_REQUEST& request : requests) {
        KRB_ATOM_NODE* bp_node = request.bp_node;
        if (bp_node == nullptr) GANDE_INTERNAL_ERROR("bp_node", GLOR_CONNECT_SOURCE);
        if (bp_node->get_preferred_oterm() == nullptr) GANDE_INTERNAL_ERROR("bp_oterm", GLOR_CONNECT_SOURCE);
        const TAP_INPUT tap_input = input_of(bp_node, env);
        KRB_ATOM_ITERM* iterm = tap_input.iterm;
        // The old driver has to be read before the input is touched. It decides later whether
        // anything changed, whether a pipeline register stays, and which atom lost a load.
        KRB_ATOM_OTERM* const previous = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);

        KRB_ATOM_NETLIST* netlist = nullptr;
        // This is the netlist in which the input sits and in which its driver must be found. For
        // an output pin it is the pin's own netlist; for a box it is the one around the box, a
        // level above the node's.
        if (tap_input.top_level) {
            netlist = bp_node->get_parent_netlist();
        } else {
            KRB_ATOM_NETLIST* bp_netlist = bp_node->get_parent_netlist();
            if (bp_netlist == nullptr) GANDE_INTERNAL_ERROR("bp_netlist", GLOR_CONNECT_SOURCE);
            KRB_ATOM_BLACKBOX* box = bp_netlist->get_parent_blackbox();
            netlist = box != nullptr ? box->get_parent_netlist() : nullptr;
        }
        if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", GLOR_CONNECT_SOURCE);
        if (netlist->get_namespace() == nullptr) GANDE_INTERNAL_ERROR("name_space", GLOR_CONNECT_SOURCE);
        const TOV_PARTITION* partition = gande_glor::partition_of(netlist);
        const ZAL_INSTANCE_NAME* root = gande_glor::partition_root(partition);
        if (root == nullptr) GANDE_INTERNAL_ERROR("root_iname", GLOR_CONNECT_SOURCE);
        const GANDE_GLOR_UTILITY::OTERM_TABLE& table = table_of(oterm_cache, partition);

        // The requested signal.
        KRB_ATOM_OTERM* target = nullptr;
        // The search goes from near to far: the box outputs of this partition, its other signals,
        // then the other partitions in list order, where the first hit wins. An empty name skips
        // it all, so the input is grounded and the request queued for retry.
        if (!request.requested.empty()) {
            // A negative id becomes a very large unsigned number and fails the bound, so it cannot
            // index the table.
            if (partition != nullptr && std::size_t(partition->get_id()) < bbox_cache.size()) {
                const auto& boxes = bbox_cache[std::size_t(partition->get_id())];
                auto hit = boxes.find(request.requested);
                if (hit != boxes.end()) target = hit->second;
            }
            if (target == nullptr) target = GANDE_GLOR_UTILITY::find_tap_target(request.requested, root, table, bp_node);
            if (target == nullptr && settings.create_paths)
                for (const TOV_PARTITION* other : partitions) {
                    if (other == partition) continue;
                    target = GANDE_GLOR_UTILITY::find_tap_target(request.requested, gande_glor::partition_root(other),
                                                                  table_of(oterm_cache, other), nullptr);
                    if (target != nullptr) break;
                }
        }
        // The signal was found in another netlist, so it cannot drive the input directly. Either
        // the connection moves to where the signal is, or the signal is carried to the input's
        // netlist.
        if (target != nullptr && target->get_node()->get_parent_netlist() != netlist) {
            const KRB_ATOM_OTERM* bp_oterm = bp_node->get_preferred_oterm();
            // Signal and tap node share a netlist, and the node's output has exactly one load.
            // That load can then be driven directly on the inside, with no path out of the box and
            // back. With more loads, moving just the first would leave the others on the old
            // signal.
            if (target->get_node()->get_parent_netlist() == bp_node->get_parent_netlist() &&
                bp_oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL)) {
                iterm = bp_oterm->get_first_fanout(KRB_TRAVERSE::HIERARCHICAL);
                if (iterm == nullptr) GANDE_INTERNAL_ERROR("bbox_iterm", GLOR_CONNECT_SOURCE);
            } else {
                // A null result, from the switch being off or from a path that could not be made,
                // clears `target`. The request then takes the same branch as a signal that was not
                // found.
                KRB_ATOM_OTERM* carried = settings.create_paths
                                              ? GANDE_GLOR_UTILITY::create_path_through_partitions(
                                                    request.requested, target, netlist, settings.debug)
                                              : nullptr;
                if (carried != nullptr && carried->get_node()->get_parent_netlist() != netlist)
                    GANDE_INTERNAL_ERROR(
                        "target_oterm == nullptr || target_oterm->get_my_node()->get_parent_netlist() == netlist",
                        GLOR_CONNECT_SOURCE);
                if (carried == nullptr)
                    gande_debug_printf("GLOR: Found postfit tap %s in design but it is not accessible due to "
                                       "partition boundary restrictions!",
                                       request.requested.c_str());
                target = carried;
            }
        }

        bool connected = false;
        if (target != nullptr) {
            if (GANDE_GLOR_UTILITY::is_tappable(target, tap_input.top_level, previous, snapshot)) {
                connected = true;
            } else {
                gande_debug_printf("GLOR: Found oterm %s but it is not tappable!", request.requested.c_str());
                // The shortcut above may have moved `iterm` to a load inside the box. A failed tap
                // has to ground the input that was chosen at first, so that choice is restored.
                iterm = tap_input.iterm;
                target = ground_of(netlist, root, table);
            }
        } else {
            gande_debug_printf("GLOR: Couldn't find postfit tap %s in design", request.requested.c_str());
            iterm = tap_input.iterm;
            target = ground_of(netlist, root, table);
        }

        // A register of the pipelining fabric that drives only the box stays.
        if (previous != nullptr && previous->get_node() != nullptr && previous->get_node()->is_ff() &&
            HEP_ATOM_UTIL::is_utpl_marked_reg(previous->get_node()) && iterm != nullptr &&
            iterm->get_node()->is_box() &&
            (!GANDE_GLOR_UTILITY::drives_other_nodes(previous, iterm->get_node()) ||
             previous->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL))) {
            target = previous;
            connected = false;
        }

        // The target may be the requested signal, a ground cell or the old driver, and all three
        // are connected in the same way. `connected` alone tells a real tap from the other two.
        if (target != nullptr) {
            if (amu != nullptr) {
                amu->change_source(iterm, target, 0);
            } else {
                // The input is taken off its old driver before it joins the new one's fanout, so
                // that it is not listed under two drivers. Ground is its state in between.
                iterm->disconnect_from_source(KRB_NET_ITERM::GND);
                target->insert_fanout(iterm);
            }
            GANDE_GLOR_UTILITY::clear_global_fanouts(target, bp_node);
        } else if (!connected) {
            iterm->disconnect_from_source(KRB_NET_ITERM::GND);
        }
        // The driver is read back from the netlist rather than taken from `target`. A retry that
        // grounds an input already on the same ground cell thus counts as no change.
        KRB_ATOM_OTERM* const now = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        if (settings.debug)
            gande_debug_printf("GLOR: %s\n\trequested=%s\n\tfound=%s\n\tnew_driver=%s\n\told_driver=%s,",
                               gande_glor::node_path(bp_node).c_str(), request.requested.c_str(),
                               short_path(target).c_str(), short_path(now).c_str(), short_path(previous).c_str());

        const bool source_changed = now != previous;
        if (source_changed || settings.pretend_changed) {
            ++changes;
            // The driver's side and the input's side are counted separately, so one request can
            // add two. Only whether the sum is zero matters at the end.
            if (now != nullptr && now->get_node() != nullptr && now->get_node()->is_peripheral()) ++periphery_changes;
            if (iterm->get_node()->is_peripheral()) ++periphery_changes;
            // Has to follow the rewiring, since it reads the new driver from the input and needs
            // the old one passed in.
            if (amu == nullptr) GANDE_GLOR_UTILITY::taint_connection(iterm, previous, taint);
            if (modifier != nullptr && source_changed) {
                remove_routing(iterm);
                // Behind a box input, the loads of the tap node inside the box hang on the same
                // connection. Their routing still belongs to the old driver and is removed too.
                if (iterm->get_node()->is_box())
                    for (const KRB_ATOM_ITERM* fanout : bp_node->get_preferred_oterm()->fanout(KRB_TRAVERSE::HIERARCHICAL))
                        remove_routing(fanout);
            }
        }

        // Each request that did not reach its signal is kept for a later pass, including those
        // parked on ground or left on a pipeline register.
        if (!connected) state.retry.push_back(request);
        state.report_info->push_back({bp_node, connected});
        ++attempts;
        if (connected) ++successes;
        // A box input is driven now, or tied to ground.
        if (!tap_input.top_level && iterm->get_source(KRB_TRAVERSE::LOCAL) == nullptr) {
            // A missing local driver is accepted only when no target was found and the input is
            // tied to ground. Any other mix means that the rewiring did not take effect.
            if (target != nullptr) GANDE_INTERNAL_ERROR("bbox_iterm->get_source()", GLOR_CONNECT_SOURCE);
            if (!iterm->is_gnd()) GANDE_INTERNAL_ERROR("target_oterm", GLOR_CONNECT_SOURCE);
        }
    }

    // The removals are committed together after the last request, and the modifier is gone before
    // the hub hears of the change.
    if (modifier != nullptr) modifier->commit();
    modifier.reset();
    if (routing_editor != nullptr)
        gande_debug_printf("GLOR removed %d routing elements of the rewired inputs from the chip's routing",
                           routing_removed);
    gande_debug_printf("GLOR::make_connections attempted %llu taps of which %llu were successful (stage=%llu)", attempts,
                       successes, state.attempt);
    gande_debug_printf("GLOR::make_connections made %llu changes to the netlist", changes);

    if (amu != nullptr) {
        amu.reset();
    } else if (!taint.empty()) {
        gande_debug_printf("GLOR tainted %zu nodes", taint.size());
        GANDE_DESIGN* design = env->get_design();
        if (design == nullptr) GANDE_INTERNAL_ERROR("design", GLOR_CONNECT_SOURCE);
        std::vector<int> ids(taint.begin(), taint.end());
        // Sorting makes the log and the list given to the hub independent of the order in which
        // the set holds the ids.
        std::sort(ids.begin(), ids.end());
        const int max_id = design->get_max_atom_id(false);
        for (int id : ids) {
            // An id outside the design's range is not looked up and is printed as unknown, but it
            // still goes to the hub with the others.
            const KRB_ATOM_NODE* node = id >= 0 && id <= max_id ? design->get_krb_atom_node(id) : nullptr;
            gande_debug_printf("Node %d %s", id, node != nullptr ? gande_glor::node_path(node).c_str() : "unknown");
        }
        env->indicate_that_atom_netlist_is_modified(&ids, false);
    }

    if (periphery_changes != 0 && gande_glor_settings().zud_refresh) {
        // The flag is only ever raised here, so the caller must set it to false before the call.
        // `netlist_changed`, in contrast, is written with either value.
        if (periphery_changed != nullptr) {
            *periphery_changed = true;
        } else if (snapshot != TOV_STATE::PLANNED) {
            // A caller that takes no periphery output (the design model's
            // early call) hears of the change as any netlist change is heard
            // of: through the hub's change notification.
            gande_debug_printf("GLOR: periphery connections changed; notifying the netlist change");
            env->indicate_that_atom_netlist_is_modified();
        }
    }
    // Changes that were only pretended count here as well.
    if (netlist_changed != nullptr) *netlist_changed = changes != 0;
    return true;
}

// Collects the atoms touched by one rewired input; it must be called after the rewiring. The new
// driver's other loads belong to the set because they now share their driver with one more input.
// If atom 10 now drives 11 and 12, and atom 20 drove 11 before, the set gains 10, 11, 12 and 20.
void GANDE_GLOR_UTILITY::taint_connection(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* previous_driver,
                                          TAINT_SET& taint)
{
    if (iterm == nullptr) GANDE_INTERNAL_ERROR("bbox_iterm", GLOR_CONNECT_SOURCE);
    const KRB_ATOM_OTERM* driver = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    // With no driver there are no sibling loads to visit: an input of atom 11 that lost driver 20
    // adds just 11 and 20.
    if (driver == nullptr) {
        // Tied to ground: the input's own atom and the driver it lost change.
        if (!iterm->is_gnd()) GANDE_INTERNAL_ERROR("new_driver", GLOR_CONNECT_SOURCE);
        if (iterm->get_node() != nullptr) taint.insert(iterm->get_node()->get_id());
        if (previous_driver != nullptr && previous_driver->get_node() != nullptr)
            taint.insert(previous_driver->get_node()->get_id());
        return;
    }
    for (const KRB_ATOM_ITERM* fanout : driver->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (fanout->get_node() != nullptr) taint.insert(fanout->get_node()->get_id());
    // The two traversals can reach different atoms, such as a box on the way and the loads within
    // it. An atom met in both is kept once, since the ids go into a set.
    for (const KRB_ATOM_ITERM* fanout : driver->fanout(KRB_TRAVERSE::LOCAL))
        if (fanout->get_node() != nullptr) taint.insert(fanout->get_node()->get_id());
    if (driver->get_node() != nullptr) taint.insert(driver->get_node()->get_id());
    if (previous_driver != nullptr && previous_driver->get_node() != nullptr)
        taint.insert(previous_driver->get_node()->get_id());
}

// Clears the global mark on the loads of the tap node's output, since the signal that now feeds
// them is a different one. The new driver is passed in but plays no part. The call is made for
// each target, including ground and a kept register.
void GANDE_GLOR_UTILITY::clear_global_fanouts(const KRB_ATOM_OTERM*, const KRB_ATOM_NODE* bp_node)
{
    const KRB_ATOM_OTERM* bp_oterm = bp_node != nullptr ? bp_node->get_preferred_oterm() : nullptr;
    if (bp_oterm == nullptr) GANDE_INTERNAL_ERROR("bp_oterm", GLOR_CONNECT_SOURCE);
    for (KRB_ATOM_ITERM* fanout : bp_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        const KRB_ATOM_NODE* node = fanout->get_node();
        // Loads that may not be modified keep their mark, and those without one are passed over,
        // so each message stands for a mark that was cleared.
        if (node == nullptr || !node->is_modifiable() || fanout->get_global() == 0) continue;
        fanout->clear_global();
        gande_debug_printf("GLOR: set_global(%d) for node %d (%s)", 0, node->get_id(),
                           gande_glor::node_path(node).c_str());
    }
}

// Each step needs the result of the one before, so each is checked on its own and the error names
// the link that is absent.
const J4H4_PORT_MAP_INTERFACE* gande_glor::block_port_map()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    if (bundle == nullptr) GANDE_INTERNAL_ERROR("bundle", GLOR_CONNECT_SOURCE);
    J4H4_PORT_MAP_DB* db = bundle->get_port_map_db();
    if (db == nullptr) GANDE_INTERNAL_ERROR("port_map_db", GLOR_CONNECT_SOURCE);
    const J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(db);
    if (port_map == nullptr) GANDE_INTERNAL_ERROR("port_map_interface", GLOR_CONNECT_SOURCE);
    return port_map;
}

// The caller owns the returned network; make_connections puts it into a unique pointer and then
// hands it to the modifier. Each object on the way from the hub and the current device to the
// route information is checked before it is used.
KRB_RE_STITCHED_NETWORK* gande_glor::create_stitched_network()
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    // A missing hub and a missing chip entry both end as a null `chip` and raise the same error.
    KRB_CHIP_DB_ENTRY* chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
    if (chip == nullptr) GANDE_INTERNAL_ERROR("chip_db", GLOR_CONNECT_SOURCE);
    const J4H4_PORT_MAP_INTERFACE* port_map = gande_glor::block_port_map();
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("dev_device", GLOR_CONNECT_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) GANDE_INTERNAL_ERROR("die_info", GLOR_CONNECT_SOURCE);
    const MOLP_DIE_INFO* graph = die->get_molp_die_info();
    if (graph == nullptr) GANDE_INTERNAL_ERROR("routing_graph", GLOR_CONNECT_SOURCE);
    const MOLP_ROUTE_INFO* route_info = graph->get_route_info();
    if (route_info == nullptr) GANDE_INTERNAL_ERROR("route_info", GLOR_CONNECT_SOURCE);
    // The three networks stitched here are the ones make_connections also gives to the modifier.
    // They must come from the same chip entry, or the modifier would edit networks that the
    // stitched view does not describe.
    KRB_RE_STITCHED_NETWORK* network =
        krb_re_create_stitched_network(chip->get_blc_re_network(), chip->get_fcd_re_network(),
                                       chip->get_crf_re_network(), chip->get_atom_netlist(), port_map, route_info);
    if (network == nullptr) GANDE_INTERNAL_ERROR("stitched_network", GLOR_CONNECT_SOURCE);
    return network;
}
