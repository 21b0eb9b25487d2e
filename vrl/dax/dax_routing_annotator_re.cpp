/*
 * Times the routing trees of output terminals in each corner, with one tree annotator per timing
 * model. begin_annotate_timing sizes the delay tables, attaches parasitic information to the hop
 * manager and emits work items; a running item comes back into annotate_re_timing_for_one_tree,
 * which builds the tree and lets the annotators write through a sink; end_annotate_timing reports
 * the profiles. update_routing_delays_for_oterms runs the same cycle for chosen terminals, but
 * needs tables that are already sized. The switches are read from the configuration on first use
 * and shared by the whole process under a mutex.
 */
#include "vrl/dax/dax_routing_annotator_re.h"

#include "comp_zof_facade/cmp_facade.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_family.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl_roz/roz_corner_manager.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_vune/vune_circuit.h"

#include <algorithm>
#include <mutex>

#define DAX_ROUTING_ANNOTATOR_SOURCE "vrl/dax/dax_routing_annotator"

namespace {

struct DAX_RA_SWITCHES {
    bool one_tree_per_root = false;
    bool reverse_order = false;
    bool dump_trees = false;
    bool use_delay_estimator = false;
    bool dump_loading = false;
    int iterations = 1;
};

DAX_RA_SWITCHES dax_ra_read_switches()
{
    DAX_RA_SWITCHES s;
    s.one_tree_per_root = cfg_is_on("dax_annotate_one_tree_per_root", false);
    s.reverse_order = cfg_is_on("dax_reverse_re_annotation_order", false);
    // Any one of these three switches turns the tree dump on.
    s.dump_trees = cfg_is_on("dax_dump_annotated_dat_delay_trees", false) ||
                   cfg_is_on("dax_dump_re_delay_tree_netlist", false) || cfg_is_on("dax_super_debug", false);
    s.use_delay_estimator = cfg_is_on("dax_use_delay_estimator", false);
    // Counts the passes over each tree in each corner. With 0 or a negative number the loop in
    // annotate_re_timing_for_one_tree makes no pass and stores no delays.
    s.iterations = cfg_get_int_value("dax_re_iterations", 1);
    s.dump_loading = cfg_is_on("kevo_dump_loading", false);
    return s;
}

// Guards the switch store for both the first read and the reload. A function-local static is built
// on first use, so it does not depend on initialization order between source files.
std::mutex& dax_ra_switch_mutex()
{
    static std::mutex m;
    return m;
}

// Null means the configuration has not been read yet, or that the reload hook has dropped the
// values.
std::unique_ptr<DAX_RA_SWITCHES>& dax_ra_switch_store()
{
    static std::unique_ptr<DAX_RA_SWITCHES> s;
    return s;
}

// The lock covers only the lookup and the first read. The returned reference points into the store
// and lives until the next reload, so no reload may happen while an annotator is at work.
const DAX_RA_SWITCHES& dax_ra_switches()
{
    std::lock_guard<std::mutex> lock(dax_ra_switch_mutex());
    auto& s = dax_ra_switch_store();
    if (!s) s = std::make_unique<DAX_RA_SWITCHES>(dax_ra_read_switches());
    return *s;
}

// Work items on different threads dump to the same file name, so they take turns through this
// mutex.
std::mutex& dax_ra_tree_dump_mutex()
{
    static std::mutex m;
    return m;
}

// An empty function selects DAX_RE_TREE_ANNOTATOR::create. The constructor reads it without a
// lock, so a replacement has to be installed before annotators are made.
DAX_RE_ROUTING_ANNOTATOR::TREE_ANNOTATOR_FACTORY& dax_ra_factory()
{
    static DAX_RE_ROUTING_ANNOTATOR::TREE_ANNOTATOR_FACTORY factory;
    return factory;
}

} // namespace

bool dax_korvel_device_has_parasitics(DEV_DEVICE_ENUM device)
{
    const DEV_PART_MANAGER parts;
    DEV_DEVICE_ENUM base = parts.get_base_device_of(device);
    if (base == DEV_DEVICE_INVALID) base = device;
    return parts.test_device_trait_of(base, static_cast<DEV_DEVICE_TRAIT_ENUM>(27));
}

// Only drops the cached values; the next dax_ra_switches() call reads the configuration again.
// Annotators that already exist keep what their constructor chose, such as the estimator or the
// loaded model.
void dax_routing_annotator_reload_switches_for_test()
{
    std::lock_guard<std::mutex> lock(dax_ra_switch_mutex());
    dax_ra_switch_store().reset();
}

void DAX_RE_ROUTING_ANNOTATOR::set_tree_annotator_factory(TREE_ANNOTATOR_FACTORY factory)
{
    dax_ra_factory() = std::move(factory);
}

// The facade may be null unless progress or the loading dump is wanted; in those two cases a null
// facade is an internal error.
DAX_RE_ROUTING_ANNOTATOR::DAX_RE_ROUTING_ANNOTATOR(DEV_FAMILY_ENUM family, KRB_CHIP_DB_ENTRY* chip_entry,
                                                   const std::vector<ROZ_TIMING_MODEL>& models, CMP_FACADE* facade,
                                                   const FLAGS& flags)
    : m_facade(facade), m_show_progress(flags.m_show_progress)
{
    if (flags.m_show_progress && facade == nullptr)
        DAX_INTERNAL_ERROR("FACADE cannot be null to show progress", DAX_ROUTING_ANNOTATOR_SOURCE);
    const DAX_RA_SWITCHES& switches = dax_ra_switches();

    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Without a current device m_die stays null and no die data is loaded.
    if (device != nullptr) m_die = device->get_die_info();
    if (m_die != nullptr) {
        m_die->load_data(4, "");
        m_die->load_data(2, "");
        // This load depends on the family passed in, whereas dax_routing_stops_on_bad_delay tests
        // the same two numbers on the current device.
        if (family == 15 || family == 47) m_die->load_data(8, "");
    }

    // m_netlist stays null when the caller wants no timing netlist or no manager exists. Then
    // begin_annotate_timing and update_routing_delays_for_oterms assert, and an item has to bring
    // its own hop manager and delays.
    if (!flags.m_no_timing_netlist && ROZ_MANAGER::get() != nullptr) m_netlist = ROZ_MANAGER::get()->get_roz_netlist();
    m_stop_on_bad_delay = dax_routing_stops_on_bad_delay();

    // Annotators keep the order of the models, so the corner argument of
    // collect_downstream_capacitance is a position in this list. It is not the internal corner
    // number that the netlist's corner manager returns.
    for (const ROZ_TIMING_MODEL& model : models) {
        DAX_RE_TREE_ANNOTATOR* made =
            dax_ra_factory() ? dax_ra_factory()(family, chip_entry, model, facade, m_netlist, flags.m_dem,
                                                flags.m_full_post_fit)
                             : DAX_RE_TREE_ANNOTATOR::create(family, chip_entry, model, facade, m_netlist, false,
                                                             flags.m_dem, flags.m_full_post_fit);
        // The vector takes ownership at once, so the annotator is released even if preparing its
        // delay model below throws.
        m_re_annotators.emplace_back(made);
        // The switch or the caller's flag alone is enough to choose the estimator; the model is
        // loaded only when neither asks for it.
        if (switches.use_delay_estimator || flags.m_use_re_delay_estimator)
            made->create_delay_estimator();
        else
            made->load_gou_model();
    }

    if (switches.dump_loading) {
        if (m_facade == nullptr) DAX_INTERNAL_ERROR("m_facade != 0", DAX_ROUTING_ANNOTATOR_SOURCE);
        std::ostream* stream = dax_routing_annotator_loading_dump(m_facade->get_output_base_name() + ".load_dump");
        // Only the first corner writes loads, so a run with three models still dumps the loads of
        // one.
        if (!m_re_annotators.empty()) m_re_annotators.front()->set_load_dumping_info(true, stream);
    }
}

// Defined here because the header only forward-declares DAX_RE_TREE_ANNOTATOR, and destroying the
// unique_ptr elements needs the complete type.
DAX_RE_ROUTING_ANNOTATOR::~DAX_RE_ROUTING_ANNOTATOR() = default;

// The concrete type of each annotator decides whether it takes the services; annotators of other
// types are passed over without an error.
void DAX_RE_ROUTING_ANNOTATOR::set_family_timing_services(DAX_RE_FAMILY_TIMING_SERVICES* services)
{
    for (const std::unique_ptr<DAX_RE_TREE_ANNOTATOR>& annotator : m_re_annotators) {
        if (auto* mz = dynamic_cast<DAX_RE_TREE_ANNOTATOR_MZ*>(annotator.get()))
            mz->set_family_timing_services(services);
        else if (auto* kz = dynamic_cast<DAX_RE_TREE_ANNOTATOR_KZ*>(annotator.get()))
            kz->set_family_timing_services(services);
    }
}

namespace {

// Makes the work items for the terminals and skips those without hops. For a terminal with root
// hops 4 and 9, the default is one item with root_re_hop -1, whose tree has two branches. With
// one_tree_per_root there are two items, holding 4 and 9, and each tree has a single branch. The
// items are allocated here and deleted by the work graph.
void dax_ra_append_items(DAX_RE_ROUTING_ANNOTATOR* annotator, const ROZ_RE_HOP_MANAGER& manager,
                         const std::vector<KRB_ATOM_OTERM*>& oterms, bool one_tree_per_root,
                         std::vector<DAX_PARALLEL_WORK_OBJECT*>& items)
{
    for (KRB_ATOM_OTERM* oterm : oterms) {
        const std::vector<int>& roots = manager.get_re_hops_for_oterm(oterm);
        if (roots.empty()) continue;
        if (!one_tree_per_root) {
            auto* item = new DAX_RE_WORK_OBJECT;
            item->annotator = annotator;
            item->oterm = oterm;
            items.push_back(item);
            continue;
        }
        for (int root : roots) {
            auto* item = new DAX_RE_WORK_OBJECT;
            item->annotator = annotator;
            // The root's terminal rides along so the work graph can order the item.
            item->oterm = oterm;
            item->root_re_hop = root;
            items.push_back(item);
        }
    }
}

} // namespace

void DAX_RE_ROUTING_ANNOTATOR::begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>& items,
                                                     const std::vector<KRB_ATOM_OTERM*>& oterms,
                                                     bool write_ic_delays)
{
    DAX_ASSERT(m_netlist != nullptr, DAX_ROUTING_ANNOTATOR_SOURCE);
    ROZ_RE_HOP_MANAGER& manager = *m_netlist->get_re_hop_manager();
    // Each sink copies this flag when an item runs, so it must be set before that. It also
    // outlives the pass: a later update_routing_delays_for_oterms uses the same choice.
    m_write_ic_delays = write_ic_delays;
    for (auto& annotator : m_re_annotators) {
        // Records left from an earlier pass would otherwise end up in this pass's report.
        annotator->get_profiler().clear_finished_records();
        const int corner = m_netlist->get_corner_manager()->get_internal_corner(annotator->get_timing_model());
        // Gives the corner's table one slot per hop before threads start writing by hop index.
        // update_routing_delays_for_oterms relies on this size and does not grow the table itself.
        m_netlist->get_re_hop_delays(corner).resize(manager.get_num_hops());
    }
    // Has to come before the items run, because each of them fetches this information from the hop
    // manager for its sink.
    collect_parasitic_information(manager);
    const DAX_RA_SWITCHES& switches = dax_ra_switches();
    dax_ra_append_items(this, manager, oterms, switches.one_tree_per_root, items);
    // Reverses the whole vector, including items the caller had put in before this call.
    if (switches.reverse_order) std::reverse(items.begin(), items.end());
}

void DAX_RE_ROUTING_ANNOTATOR::end_annotate_timing()
{
    for (auto& annotator : m_re_annotators) {
        DAX_RE_ANNOTATION_PROFILER& profiler = annotator->get_profiler();
        if (!profiler.is_enabled()) continue;
        profiler.write_report(annotator->get_timing_model().get_debug_string());
        // Cleared after the report so that the next one does not repeat these records.
        profiler.clear_finished_records();
    }
}

void DAX_RE_ROUTING_ANNOTATOR::annotate_delay_tree_netlist(std::vector<DAX_PARALLEL_WORK_OBJECT*>& items,
                                                           bool serial)
{
    DAX_PARALLEL_DAT_PROGRESS progress;
    progress.m_progress_owner = m_show_progress ? m_facade : nullptr;
    progress.m_serial = serial;
    // Each item is timed once per corner, so 100 items with 3 annotators are announced as 300
    // trees.
    dax_debug_printf("Started delay annotation of %d RE trees",
                     static_cast<int>(items.size() * m_re_annotators.size()));
    // Every corner's hop-delay table takes its size here, before the trees
    // run on several threads and each of them asks for it.
    if (m_netlist != nullptr)
        for (auto& annotator : m_re_annotators)
            m_netlist->get_re_hop_delays(
                m_netlist->get_corner_manager()->get_internal_corner(annotator->get_timing_model()));
    // end_annotate_timing reports and clears the corner profilers, so it must follow the run and
    // not overlap it.
    dax_run_parallel_dat(progress, items);
    end_annotate_timing();
}

void DAX_RE_ROUTING_ANNOTATOR::update_routing_delays_for_oterms(const std::vector<KRB_ATOM_OTERM*>& oterms,
                                                                bool serial)
{
    GEN_PROFILER profiler("DAX", "PDA Routing Delay Annotation Update", "DAT - Routing Setup");
    DAX_ASSERT(m_netlist != nullptr, DAX_ROUTING_ANNOTATOR_SOURCE);
    ROZ_RE_HOP_MANAGER& manager = *m_netlist->get_re_hop_manager();
    for (auto& annotator : m_re_annotators) {
        const int corner = m_netlist->get_corner_manager()->get_internal_corner(annotator->get_timing_model());
        // The table is checked, not resized: with 500 slots and 510 hops, writes for the last ten
        // hops would fall outside it. A table larger than needed passes.
        if (m_netlist->get_re_hop_delays(corner).size() < manager.get_num_hops())
            DAX_INTERNAL_ERROR("re_delays.size() >= re_mgr.get_forest().get_num_node_ids()",
                               DAX_ROUTING_ANNOTATOR_SOURCE);
    }
    collect_parasitic_information(manager);
    std::vector<DAX_PARALLEL_WORK_OBJECT*> items;
    // Passing false gives one item per terminal here, whatever the one-tree-per-root switch says.
    dax_ra_append_items(this, manager, oterms, false, items);
    annotate_delay_tree_netlist(items, serial);
}

// Runs on a worker thread and goes through the corners one after another. The circuit, locals,
// tree and sink are local to each round, so concurrent items do not share them.
void DAX_RE_ROUTING_ANNOTATOR::annotate_re_timing_for_one_tree(const DAX_RE_WORK_OBJECT& item)
{
    const DAX_RA_SWITCHES& switches = dax_ra_switches();
    for (auto& annotator : m_re_annotators) {
        VUNE_CIRCUIT circuit(annotator->get_vune_engine());
        DAX_RE_THREAD_LOCALS locals(circuit);

        // An item with its own hop manager must also bring its delays. For such an item netlist
        // stays null and corner stays -1, which makes the sink leave the interconnect edges of the
        // timing netlist alone.
        ROZ_RE_HOP_MANAGER* manager = item.re_hop_manager;
        ROZ_RE_HOP_DELAYS* delays = item.re_hop_delays;
        ROZ_NETLIST* netlist = nullptr;
        int corner = -1;
        if (manager == nullptr) {
            DAX_ASSERT(m_netlist != nullptr, DAX_ROUTING_ANNOTATOR_SOURCE);
            netlist = m_netlist;
            manager = netlist->get_re_hop_manager();
            corner = netlist->get_corner_manager()->get_internal_corner(annotator->get_timing_model());
            delays = &netlist->get_re_hop_delays(corner);
        }
        DAX_ASSERT(delays != nullptr, DAX_ROUTING_ANNOTATOR_SOURCE);

        DAX_RE_TREE_BUILDER builder(*manager, annotator->get_family_info_manager(), item.mark_dangling_ends);
        // The tree is built anew for each corner, because the element kinds come from that
        // corner's own family information.
        std::unique_ptr<DAX_RE_TREE_NODE> tree(item.root_re_hop >= 0 ? builder.build_from_re_hop(item.root_re_hop)
                                                                     : builder.build_from_oterm(item.oterm));
        if (switches.dump_trees) {
            std::lock_guard<std::mutex> lock(dax_ra_tree_dump_mutex());
            tree->dump_to_file("annotated_delay_tree_from_dat.dump");
        }

        // Private trees still see the parasitic information of the design's routing.
        ROZ_NETLIST* design = m_netlist;
        if (design == nullptr && ROZ_MANAGER::get() != nullptr) design = ROZ_MANAGER::get()->get_roz_netlist();
        DAX_PARASITIC_INFO* parasitic =
            design != nullptr ? dynamic_cast<DAX_PARASITIC_INFO*>(design->get_re_hop_manager()->get_transient())
                              : nullptr;
        DAX_RE_HOP_SINK sink(*manager, *delays, netlist, corner, parasitic, m_write_ic_delays, m_stop_on_bad_delay);
        // Each pass walks the same tree and starts again from zero delay and positive unateness,
        // so delays do not pile up from one pass to the next.
        for (int i = 0; i < switches.iterations; ++i)
            annotator->annotate_delay_tree(tree.get(), nullptr, locals, sink,
                                           ROZ_RE_HOP{ROZ_UNATENESS_POSITIVE, {0, 0, 0, 0}}, m_power_info);
    }
}

// Only the first annotator is asked for family and parasitic data, and the result is shared by all
// corners through the hop manager. Nothing is attached when there are no annotators, when a device
// of family 25 or 45 lacks the trait, or when no parasitic wrapper exists.
void DAX_RE_ROUTING_ANNOTATOR::collect_parasitic_information(ROZ_RE_HOP_MANAGER& manager)
{
    if (m_re_annotators.empty()) return;
    const DAX_RE_TREE_ANNOTATOR& first = *m_re_annotators.front();
    const int family = first.get_family_enum();
    if (family == 25 || family == 45) {
        DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        if (device == nullptr || !dax_korvel_device_has_parasitics(device->get_device_enum())) return;
    }
    // A device without parasitic data has no configuration bits to follow.
    if (first.get_dspf_wrapper() == nullptr) return;
    // The cast also yields null for a transient of another type; that one is then replaced by
    // set_transient below.
    if (auto* existing = dynamic_cast<DAX_PARASITIC_INFO*>(manager.get_transient())) {
        existing->refresh_die_info(m_die, first.get_dspf_wrapper());
        return;
    }
    auto info = std::make_unique<DAX_PARASITIC_INFO>(m_die, first.get_dspf_wrapper());
    dax_debug_printf("Begin to scan used routing for parasitic loading due to enabled CRAM bits by using RE hops.");
    std::vector<int> roots;
    // Scans the roots of all terminals the manager knows, not just those about to be annotated.
    for (KRB_ATOM_OTERM* oterm : manager.get_oterms())
        for (int root : manager.get_re_hops_for_oterm(oterm)) roots.push_back(root);
    info->re_trees_created(manager, roots);
    dax_debug_printf("Finished scanning used routing for parasitic loading due to enabled CRAM bits by using RE hops.");
    // Handed over only after the scan is complete; from here on the manager owns it and later
    // calls take the refresh path above.
    manager.set_transient(std::move(info));
}

// ---- work objects ----------------------------------------------------------------

void DAX_RE_WORK_OBJECT::run() { annotator->annotate_re_timing_for_one_tree(*this); }

// An item without a terminal is named by its root, for example "RE hop 42".
std::string DAX_RE_WORK_OBJECT::get_name() const
{
    return oterm != nullptr ? oterm->get_string_hpath() : std::string("RE hop ") + std::to_string(root_re_hop);
}

// A root index alone is not enough to order an item: without a terminal this is an internal error,
// even when root_re_hop is set.
void DAX_RE_WORK_OBJECT::get_slew_inputs(KEYS& keys) const
{
    keys.clear();
    if (oterm == nullptr) DAX_INTERNAL_ERROR("m_oterm", DAX_ROUTING_ANNOTATOR_SOURCE);
    keys.push_back(key_of(oterm));
}

// Lists the fan-out of the whole net even for an item that covers one root, so items split from
// the same terminal report the same keys.
void DAX_RE_WORK_OBJECT::get_outputs(KEYS& keys) const
{
    keys.clear();
    if (oterm == nullptr) DAX_INTERNAL_ERROR("m_oterm", DAX_ROUTING_ANNOTATOR_SOURCE);
    for (KRB_ATOM_ITERM* iterm : oterm->cfanout(KRB_TRAVERSE::HIERARCHICAL)) keys.push_back(key_of(iterm));
}

// ---- loads of a block's output ports -------------------------------------------------

void DAX_RE_ROUTING_ANNOTATOR::collect_downstream_capacitance(const KRB_ATOM_OTERM* oterm,
                                                              std::unordered_map<int, ROZ_CAP>& caps,
                                                              std::size_t corner) const
{
    if (corner >= m_re_annotators.size())
        DAX_INTERNAL_ERROR("corner < m_re_annotators.size()", DAX_ROUTING_ANNOTATOR_SOURCE);
    // On this and the next early return caps is left as it was, so a missing entry means no load
    // was computed.
    if (m_netlist == nullptr || oterm == nullptr) return;
    DAX_RE_TREE_ANNOTATOR& annotator = *m_re_annotators[corner];
    const ROZ_RE_HOP_MANAGER& manager = *m_netlist->get_re_hop_manager();
    if (manager.get_re_hops_for_oterm(oterm).empty()) return;
    // The tree only reads the terminal; the builder takes it as the
    // annotation does.
    const DAX_RE_TREE_BUILDER builder(manager, annotator.get_family_info_manager(), false);
    const std::unique_ptr<DAX_RE_TREE_NODE> tree(builder.build_from_oterm(const_cast<KRB_ATOM_OTERM*>(oterm)));
    for (const DAX_RE_TREE_NODE* child = tree->get_first_child(); child != nullptr; child = child->get_next_sibling()) {
        ROZ_CAP below;
        // The annotator sums loads into this record, so it has to start from zero for each branch.
        for (float& v : below.m_values) v = 0.0f;
        annotator.collect_downstream_capacitance(child, tree.get(), below);
        // Keyed by the hop index of the branch: root hops 4 and 9 fill caps[4] and caps[9],
        // overwriting earlier values.
        caps[child->get_re_hop_index()] = below;
    }
}
