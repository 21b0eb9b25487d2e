// One annotation pass of the delay annotator: routing set-up (RE trees and
// routing work), cell set-up (builder, physical timing interface, cell
// work), the work graph, then the timing-netlist build.
#include "vrl/dax/dax_delay_annotator.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_thr/thr_mutex.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator_switches.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl_roz/roz_callback_mgr.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_netlist_atom_deletor.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace {

// The code here runs one annotation pass over a set of atoms: it collects routing delay work and
// cell delay work in one list, runs that list in parallel, then lets the builder write the timing
// netlist. annotate_routing_and_cell drives the pass and calls build_re_trees when RE trees are
// missing or a rebuild is under way. Routing set-up has to come before cell set-up, because it can
// add atoms to the pass and because the cell side is handed the routing annotator.
constexpr const char* DAX_DELAY_ANNOTATOR_PASS_SOURCE = "vrl/dax/dax_delay_annotator";
// The source line the CRF work-around's banner names.
constexpr int CRF_HACK_LINE = 1010;
constexpr int DIE_DATA_ROUTING = 2;

// Work objects still listed when a pass ends early are deleted with it.
struct WORK_LIST {
    std::vector<DAX_PARALLEL_WORK_OBJECT*> objects;
    WORK_LIST() = default;
    // Copying is barred because both lists would delete the same objects.
    WORK_LIST(const WORK_LIST&) = delete;
    WORK_LIST& operator=(const WORK_LIST&) = delete;
    ~WORK_LIST()
    {
        for (DAX_PARALLEL_WORK_OBJECT* w : objects) delete w;
    }
};

// The builder context's mutex lives as long as the context.
struct BUILDER_CONTEXT {
    DAX_ROZ_BUILDER_CONTEXT context;
    BUILDER_CONTEXT() = default;
    BUILDER_CONTEXT(const BUILDER_CONTEXT&) = delete;
    BUILDER_CONTEXT& operator=(const BUILDER_CONTEXT&) = delete;
    ~BUILDER_CONTEXT()
    {
        // The mutex is made late, during cell set-up, so the null test covers a pass that ends
        // before that point or skips the cell work.
        if (context.m_mutex != nullptr) thr_mutex_destroy(context.m_mutex);
    }
};

void append_oterms(const KRB_ATOM_NODE* atom, std::vector<KRB_ATOM_OTERM*>& oterms)
{
    for (KRB_ATOM_OTERM* oterm : atom->oterms()) oterms.push_back(oterm);
}

} // namespace

// Creates RE trees in the hop manager from the networks in m_re_networks. A first build covers the
// whole atom netlist whatever the mode. A rebuild with REBUILD_TOUCHED_ROUTING makes trees for the
// given atoms alone, whose old trees rebuild_netlist_for_atoms has deleted by then; with
// REBUILD_ALL_ROUTING it deletes the existing hops and builds anew.
void DAX_DELAY_ANNOTATOR::build_re_trees(ROZ_RE_HOP_MANAGER* hops, const std::vector<KRB_ATOM_NODE*>& atoms,
                                         bool rebuild, REBUILD_ROUTING_MODE routing_mode)
{
    GEN_PROFILER profiler("DAX", "setup RE network atom manager");
    const DAX_ANNOTATOR_SWITCHES& sw = dax_annotator_switches();
    KRB_ATOM_NETLIST* atom_netlist = m_chip_entry->get_atom_netlist();
    if (atom_netlist == nullptr) DAX_INTERNAL_ERROR("atom_netlist != 0", DAX_DELAY_ANNOTATOR_PASS_SOURCE);

    // The networks handed in come back whatever happens below.
    struct RESTORE_CRF {
        KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks;
        KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK* remembered;
        ~RESTORE_CRF() { networks.m_crf_network = remembered; }
    } restore{m_re_networks, m_re_networks.m_crf_network};
    // Declared at function scope because m_re_networks points at it while the trees are created.
    // The restorer above puts the old pointer back on the early return as well.
    KRB_CHIP_DB_ENTRY::RE_NETWORK local_crf;

    // The substitution applies just when the network handed in is the chip entry's own; a network
    // supplied from elsewhere is kept.
    if (sw.hack_crf_for_6lut && m_re_networks.m_crf_network == m_chip_entry->get_crf_re_network()) {
        dax_debug_printf("Hacking CRF network for 6LUT");
        gen_hack_warning(DAX_DELAY_ANNOTATOR_PASS_SOURCE, CRF_HACK_LINE, "the timing team", 480070,
                         "Force loading of place and route info for flows that may not have it loaded");
        DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        // Place and routing data are loaded before J4H4_TIMING_UTIL builds the network, since a
        // flow may get here without them.
        if (DEV_DIE_INFO* die = device != nullptr ? device->get_die_info() : nullptr) {
            die->load_data(DEV_DIE_DATA_PLACE, "");
            die->load_data(DIE_DATA_ROUTING, "");
        }
        if (J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get()) cfg->set_device_info(device);
        auto util = std::make_unique<J4H4_TIMING_UTIL>(m_chip_entry);
        util->build_crf_network(local_crf);
        m_re_networks.m_crf_network = &local_crf;
    }

    const auto* crf = m_re_networks.m_crf_network;
    dax_debug_printf("RE networks: CRF=%p (empty=%d) FCD=%p BLC=%p", static_cast<const void*>(crf),
                     crf != nullptr && crf->first_root() == FOM::INVALID_ID ? 1 : 0,
                     static_cast<const void*>(m_re_networks.m_fcd_network),
                     static_cast<const void*>(m_re_networks.m_blc_network));
    // Built after the swap above, so that it is given the substituted CRF network and not the one
    // handed in.
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(atom_netlist, m_re_networks, is_pre_route(), m_invoke_mode == DEM);

    if (rebuild) {
        // The check compares the live trees with fresh ones, so it has to run before trees are
        // added or deleted below.
        if (sw.check_for_missing_tainted_atoms) check_for_missing_tainted_atoms(atom_netlist, networks, *hops, atoms);
        if (routing_mode == REBUILD_TOUCHED_ROUTING) {
            for (const KRB_ATOM_NODE* atom : atoms)
                for (KRB_ATOM_OTERM* oterm : atom->oterms()) hops->create_re_tree(oterm, networks);
            // Leaving here skips the two mode settings, the duplication and the dump, so the hop
            // manager keeps the pre-route and DEM settings it already has.
            return;
        }
        if (routing_mode == REBUILD_ALL_ROUTING) m_netlist->delete_all_re_hops();
    }

    hops->set_pre_route(is_pre_route());
    hops->set_dem(m_invoke_mode == DEM);
    for (const KRB_ATOM_NODE* atom : atom_netlist->nodes(KRB_TRAVERSE::HIERARCHICAL))
        for (KRB_ATOM_OTERM* oterm : atom->oterms()) hops->create_re_tree(oterm, networks);

    if (sw.duplicate_re_trees != 0) {
        // A copy of the list, so that duplicating trees in the manager cannot disturb the loop
        // over it.
        const std::vector<KRB_ATOM_OTERM*> oterms = hops->get_oterms();
        for (KRB_ATOM_OTERM* oterm : oterms) ROZ_RE_HOP_MANAGER::duplicate_re_tree(hops, oterm, sw.duplicate_re_trees);
    }
    if (sw.dump_all_netlist_after_build && !m_timing_models.empty())
        m_netlist->dump_sequential_netlist(
            "new_routing", m_netlist->get_corner_manager()->get_internal_corner(m_timing_models.front()), 0);
}

// Used in place of the routing annotator when skip_routing_dat is on: each live hop gets 1e-12 s
// in its delay slots, for each timing model. The single-hop values go in through set_partial_sum
// first, and compute_partial_sums then works on them, so it must follow the complete hop loop.
void DAX_DELAY_ANNOTATOR::set_all_re_delays_to_1ps(ROZ_RE_HOP_MANAGER* hops, bool store_power_info)
{
    dax_debug_printf("Skipping routing DAT and setting all RE delays to 1ps");
    constexpr float ONE_PS = 1e-12f;
    ROZ_RE_HOP one_ps;
    one_ps.m_value = 1;
    std::fill(std::begin(one_ps.m_delays), std::end(one_ps.m_delays), ONE_PS);
    for (const ROZ_TIMING_MODEL& model : m_timing_models) {
        ROZ_RE_HOP_DELAYS& delays =
            m_netlist->get_re_hop_delays(m_netlist->get_corner_manager()->get_internal_corner(model));
        for (std::size_t h = 0; h < hops->get_num_hops(); ++h) {
            const ROZ_RE_HOP_INFO& hop = hops->get_hop(static_cast<int>(h));
            // Deleted hops keep their index and are still counted by get_num_hops, so they are
            // stepped over here.
            if (hop.m_deleted) continue;
            delays.set_partial_sum_unateness(static_cast<int>(h), ROZ_UNATENESS_POSITIVE);
            delays.set_partial_sum(static_cast<int>(h), one_ps);
            // Entries are keyed by routing element, not by model or hop, so the first one stays
            // and later models find it present.
            if (store_power_info && m_power_info.find(hop.m_gid) == m_power_info.end())
                m_power_info.insert(hop.m_gid, DAX_POWER_INFO{ONE_PS, ONE_PS, ONE_PS});
        }
        hops->compute_partial_sums(delays);
    }
}

// There are three cases: a rebuild, an update (no rebuild, live nodes present) and a first build
// (no rebuild, empty netlist). The deleter may be null. The atom list is taken by value because
// dependent atoms are appended to it here while the caller's list must stay unchanged.
void DAX_DELAY_ANNOTATOR::annotate_routing_and_cell(std::vector<KRB_ATOM_NODE*> atoms,
                                                    ROZ_NETLIST_ATOM_DELETOR* deleter, bool rebuild,
                                                    REBUILD_ROUTING_MODE routing_mode, bool show_progress,
                                                    bool store_power_info)
{
    const DAX_ANNOTATOR_SWITCHES& sw = dax_annotator_switches();
    if (m_netlist == nullptr) DAX_INTERNAL_ERROR("m_netlist", DAX_DELAY_ANNOTATOR_PASS_SOURCE);
    const bool update = !rebuild && m_netlist->get_num_live_nodes() != 0;
    bool expand_bcms = rebuild && sw.always_expand_bcms;
    // Decided from the list as passed in, before dependents are appended: a rebuild of 1 atom that
    // later grows to 5 still runs without reordering, while one of 2 atoms reorders unless the
    // switch forbids it.
    const bool reorder = !update && !sw.disable_reordering && atoms.size() >= 2;
    // Relies on the order of the enumerators: a mode that sorts after DEM counts as post-fit.
    const bool post_fit = m_invoke_mode > DEM;

    // Freed in reverse order of declaration: the suppressor first, the work
    // list last (the atom list is the argument).
    WORK_LIST work;
    std::unique_ptr<DAX_ROUTING_ANNOTATOR> routing;
    std::unique_ptr<DAX_ROZ_BUILDER> builder;
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> timing_api;
    BUILDER_CONTEXT builder_context;
    std::vector<KRB_ATOM_OTERM*> annotated;
    std::unique_ptr<ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING> suppressor;

    ROZ_CALLBACK_MGR* callbacks = m_netlist->get_callback_mgr();
    if (reorder && callbacks != nullptr && callbacks->any_observers_of_create_node_or_edge_events()) {
        // Tested before incremental_routing_dat can lower the mode, so a request for all routing
        // is refused here even with that switch on.
        if (routing_mode == REBUILD_ALL_ROUTING)
            DAX_INTERNAL_ERROR("You cannot annotate all routing and reorder nodes while callbacks are enabled. We "
                               "could allow this if needed, but it would be very inefficient",
                               DAX_DELAY_ANNOTATOR_PASS_SOURCE);
        suppressor = std::make_unique<ROZ_CALLBACK_MGR::SUPPRESS_CALLBACKS_UNTIL_AFTER_REORDERING>(m_netlist, atoms);
    }

    if (routing_mode == REBUILD_ALL_ROUTING || routing_mode == REBUILD_TOUCHED_ROUTING) {
        GEN_PROFILER profiler("DAX", "Prepare for Routing Timing Annotation", "DAT - Routing Setup");
        // The lowered mode holds for the rest of the pass, so annotated gets the given atoms'
        // oterms and their dependents instead of the whole netlist. A first build still makes
        // trees for the whole netlist, since build_re_trees looks at the mode just for a rebuild.
        if (sw.incremental_routing_dat && routing_mode == REBUILD_ALL_ROUTING) routing_mode = REBUILD_TOUCHED_ROUTING;
        ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
        if (hops->empty() || rebuild) build_re_trees(hops, atoms, rebuild, routing_mode);

        if (!hops->empty() && sw.skip_routing_dat) {
            set_all_re_delays_to_1ps(hops, store_power_info);
        } else if (!hops->empty()) {
            DAX_ROUTING_ANNOTATOR::FLAGS flags;
            flags.m_show_progress = show_progress && post_fit;
            flags.m_full_post_fit = post_fit && !rebuild;
            flags.m_dem = m_invoke_mode == DEM;
            dax_debug_printf(post_fit ? "Starting routing delay calculations - in post fit mode (not incremental)."
                                      : "Starting routing delay calculations - not in post fit mode.");
            // The result may be null, so later steps test it; the pass then goes on with cell work
            // alone.
            routing = dax_create_routing_annotator(static_cast<DEV_FAMILY_ENUM>(m_chip_entry->get_user_family_enum()),
                                                   m_chip_entry, m_timing_models, m_facade, flags);
            if (routing && store_power_info && post_fit) {
                routing->set_power_info(&m_power_info);
                dax_debug_printf("Routing delay annotation will store power info");
            }
        }

        if (routing_mode == REBUILD_TOUCHED_ROUTING) {
            const auto* parasitic = dynamic_cast<const DAX_PARASITIC_INFO*>(hops->get_transient());
            DAX_PARASITIC_INFO::OTERM_SET dependent;
            // The set stays empty unless dependencies were tracked. With tracked oterms {A, B} and
            // atoms that own {B, C}, dependent becomes {A, B, C} and annotated ends as B, C, A,
            // with no oterm listed twice.
            if (parasitic != nullptr)
                for (KRB_ATOM_OTERM* oterm : parasitic->get_dependency_set()) dependent.insert(oterm);
            for (const KRB_ATOM_NODE* atom : atoms) {
                for (KRB_ATOM_OTERM* oterm : atom->oterms()) {
                    annotated.push_back(oterm);
                    if (!dependent.empty()) dependent.insert(oterm);
                }
            }
            if (!dependent.empty()) {
                dax_debug_printf("Adding %d dependent RE trees", static_cast<int>(dependent.size()));
                const std::unordered_set<KRB_ATOM_OTERM*> held(annotated.begin(), annotated.end());
                for (KRB_ATOM_OTERM* oterm : dependent)
                    if (held.count(oterm) == 0) annotated.push_back(oterm);
            }
            // Atoms fed by a dependent oterm see changed wiring, so they join the pass. With atoms
            // {P} and a dependent oterm that feeds P and Q, the list becomes P, Q, and the cell
            // work and the builder below use this longer list.
            if (parasitic != nullptr && !parasitic->get_dependency_set().empty()) {
                VEK_HASH_SET_LITE<KRB_ATOM_NODE*> fanout_atoms;
                for (KRB_ATOM_OTERM* oterm : parasitic->get_dependency_set())
                    for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
                        fanout_atoms.insert(iterm->get_node());
                for (KRB_ATOM_NODE* atom : atoms) fanout_atoms.insert(atom);
                dax_debug_printf("Adding %d dependent fanout atoms", static_cast<int>(fanout_atoms.size()));
                const std::unordered_set<KRB_ATOM_NODE*> held(atoms.begin(), atoms.end());
                for (KRB_ATOM_NODE* atom : fanout_atoms)
                    if (held.count(atom) == 0) atoms.push_back(atom);
                expand_bcms = true;
            }
        } else {
            // In this mode the oterms of the whole netlist are annotated, however few atoms were
            // passed in.
            for (const KRB_ATOM_NODE* atom : m_chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
                append_oterms(atom, annotated);
        }

        if (routing) {
            routing->begin_annotate_timing(work.objects, annotated, update);
            dax_debug_printf("Started delay annotation of %d RE trees",
                             static_cast<int>(m_timing_models.size() * work.objects.size()));
        }
    }

    const char* pass_name = "build";
    // When this is set, builder and timing_api stay null: routing work still runs, but the netlist
    // step at the end is skipped. In a rebuild the collected objects are then left for
    // rebuild_netlist_for_atoms to delete.
    if (m_skip_cell_dat) {
        dax_debug_printf("Skipping cell DAT!");
    } else {
        GEN_PROFILER profiler("DAX", "Prepare for Cell Timing Annotation", "DAT - Cell Setup");
        if (rebuild) {
            pass_name = "rebuild";
        } else if (m_netlist->get_num_live_nodes() != 0) {
            pass_name = "update";
            dax_debug_printf("Updating %d atoms", static_cast<int>(atoms.size()));
        } else {
            dax_debug_printf("Building netlist for %d atoms", static_cast<int>(atoms.size()));
        }
        // A rebuild removes the objects the driver collected before the
        // blocks write the new ones: removed afterwards, by atom, they would
        // take the new objects with them.
        if (rebuild && deleter != nullptr) deleter->delete_collected_objects();
        DAX_ROZ_BUILDER_RECORD record;
        record.m_atom_netlist = m_chip_entry->get_atom_netlist();
        record.m_netlist = m_netlist;
        record.m_facade = m_facade;
        record.m_timing_models = m_timing_models;
        record.m_update = update;
        record.m_routing_in_scope = routing_mode != REBUILD_NO_ROUTING;
        builder = dax_create_roz_builder(m_netlist->get_family_code(), record);

        if (sw.dump_roz_builder_atom_list)
            for (const KRB_ATOM_NODE* atom : atoms)
                dax_debug_printf("%s atom: %s", pass_name, atom->get_string_hpath().c_str());

        timing_api = dax_create_physical_timing_api(m_timing_models, m_facade, m_chip_entry, routing.get(),
                                                    m_cached_delay_usage);
        builder_context.context.m_builder = builder.get();
        // Created before the work objects are made, because they are set up with this context.
        builder_context.context.m_mutex = thr_mutex_create();
        if (timing_api) {
            timing_api->set_retimer_mode(m_retimer_mode);
            // Routing objects may already be in the list, and the trace below should count the
            // cell objects alone. With 40 objects before, 55 after and 2 timing models it reports
            // 2 * 15 = 30 bcms.
            const std::size_t before = work.objects.size();
            // Without a builder the cell work is still created and run, with a null builder
            // argument; the reverse order switch has an effect on that path alone.
            if (builder) {
                timing_api->begin_annotate_timing(*builder, builder_context.context, atoms, work.objects, expand_bcms);
            } else if (sw.reverse_bcm_annotation_order) {
                const std::vector<KRB_ATOM_NODE*> reversed(atoms.rbegin(), atoms.rend());
                timing_api->build_bcm_work_objects(nullptr, &builder_context.context, reversed, work.objects,
                                                   expand_bcms);
            } else {
                timing_api->build_bcm_work_objects(nullptr, &builder_context.context, atoms, work.objects,
                                                   expand_bcms);
            }
            dax_debug_printf("Started delay annotation of %d atoms in %d bcms",
                             static_cast<int>(m_timing_models.size() * atoms.size()),
                             static_cast<int>(m_timing_models.size() * (work.objects.size() - before)));
        }
    }

    DAX_PARALLEL_DAT_PROGRESS progress;
    progress.m_progress_owner = show_progress ? m_facade : nullptr;
    // Routing and cell objects run from one list. The annotators may be told to finish only after
    // this call has returned.
    dax_run_parallel_dat(progress, work.objects);

    if (routing) routing->end_annotate_timing();
    if (timing_api) timing_api->end_annotate_timing();
    // The wires' simulation results repeat within a pass; kept beyond it
    // they would only hold memory through the later stages.
    DAX_RE_TREE_ANNOTATOR::release_simulation_results();

    if (builder) {
        GEN_PROFILER profiler("DAX", "Run ROZ Builder", "DAT - Netlist Ops");
        // The oterms annotated above can feed atoms outside the rebuild, which the builder is not
        // given. The delays of existing interconnect edges are therefore refreshed here from the
        // new RE hops, for each corner; a terminal without an edge is passed over.
        if (rebuild && routing_mode != REBUILD_NO_ROUTING) {
            for (const ROZ_TIMING_MODEL& model : m_timing_models) {
                const int corner = m_netlist->get_corner_manager()->get_internal_corner(model);
                for (KRB_ATOM_OTERM* oterm : annotated) {
                    for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                        ROZ_EDGE* edge = m_netlist->get_ic_edge_to_iterm(iterm);
                        if (edge == nullptr) continue;
                        int hop = -1;
                        m_netlist->set_ic_delay_from_re_hops(edge, iterm, edge->get_unateness(), hop, corner);
                    }
                }
            }
        }
        builder->build_or_update_roz_netlist(atoms, deleter, reorder);
        // A rebuild outside post-fit that ends up with a single atom is dumped just when
        // dump_for_bsyn is on as well. With models A, B and C the dumps are labelled with
        // pass_name, "update" and "update".
        if (sw.dump_all_netlist_after_build && (!rebuild || post_fit || atoms.size() >= 2 || sw.dump_for_bsyn)) {
            for (std::size_t i = 0; i < m_timing_models.size(); ++i)
                m_netlist->dump_sequential_netlist(
                    i == 0 ? pass_name : "update",
                    m_netlist->get_corner_manager()->get_internal_corner(m_timing_models[i]), 0);
        }
    }
}
