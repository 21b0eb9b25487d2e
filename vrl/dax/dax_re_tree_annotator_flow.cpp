// The walk of a routing-element tree: each node's steps through the visitor
// of the run's mode, its hop stored, then its children (branches of wide
// elements on parallel tasks).
#include "vrl/dax/dax_re_tree_annotator.h"

#include "kfm_put/put_hand_off.h"
#include "vlg_kolv/kolv.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_engine.h"

#include <tbb/parallel_for_each.h>

#include <vector>

namespace {

// Walks a routing-element tree from the root down. A node with children is first evaluated through
// a visitor picked by run mode, which works out the delays of the hops to those children; then the
// node's own hop is stored and the walk goes on below it. Waveforms travel the same way: a child
// without its own inherits the node's, and they are dropped once the whole subtree is done. Sink,
// power map and profiler are shared by the walk, while the circuit is private to a task.
constexpr const char* DAX_RE_TREE_FLOW_SOURCE = "vrl/dax/dax_re_tree_annotator";

// Elements whose branches may be annotated on parallel tasks.
bool dax_re_flow_fans_out(DEV_ELEMENT_ENUM element) { return element == 656 || element == 659 || element == 1810; }

// The result is never null, since it goes straight into a %s of the debug print.
const char* dax_re_flow_element_name(DEV_ELEMENT_ENUM element)
{
    if (element == DEV_ELEMENT_GENERIC + 1) return "DEV_ELEMENT_GENERIC";
    const char* name = kolv_get_debug_string(element);
    return name != nullptr ? name : "DEV_ELEMENT_INVALID";
}

} // namespace

// Builds one visitor on the stack for this node and hands it to accept, where the family picks the
// steps. The order of the tests is the precedence: fixed delays win over the GOU model, which wins
// over a delay estimator, and VUNE simulation is what remains.
void DAX_RE_TREE_ANNOTATOR::execute_flow(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                         VUNE_CIRCUIT& circuit, DAX_RE_ANNOTATION_PROFILER_STATS& record,
                                         DAX_RE_DELAY_SINK& sink)
{
    const unsigned gid = node->get_gid();
    const DEV_ELEMENT_ENUM element = node->get_dev_element();
    if (m_use_fixed_routing_delays) {
        DAX_RE_TREE_VISITOR_FIXED_DELAYS visitor(this, &circuit, &record, &sink, node, parent);
        accept(gid, element, visitor);
    } else if (m_use_gou_model || (m_re_manager != nullptr && m_re_manager->get_gou_model_flag())) {
        DAX_RE_TREE_VISITOR_GOU_EVALUATION visitor(this, &circuit, &record, &sink, node, parent);
        accept(gid, element, visitor);
    } else if (m_re_delay_estimator != nullptr) {
        DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR visitor(this, &circuit, &record, &sink, node, parent);
        accept(gid, element, visitor);
    } else {
        DAX_RE_TREE_VISITOR_VUNE visitor(this, &circuit, &record, &sink, node, parent);
        accept(gid, element, visitor);
    }
}

// Recursive step of the walk. The incoming hop is const and copied before store_re_delay gets it,
// so one sibling's changes to the hop never reach another.
void DAX_RE_TREE_ANNOTATOR::annotate_delay_tree(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                                DAX_RE_THREAD_LOCALS& locals, DAX_RE_DELAY_SINK& sink,
                                                const ROZ_RE_HOP& hop, DAX_POWER_INFO_MAP* power)
{
    if (node == nullptr) DAX_INTERNAL_ERROR("Trying to annotate a node which does not exist!", DAX_RE_TREE_FLOW_SOURCE);
    // A leaf has no children to compute delays for, so it skips the visitor and the profiler and
    // just has its hop stored.
    if (node->get_first_child() == nullptr) {
        ROZ_RE_HOP own = hop;
        store_re_delay(node, parent, sink, own, power);
        return;
    }
    DAX_RE_ANNOTATION_PROFILER_STATS& record = m_profiler.begin_re(
        node->get_dev_element(), parent != nullptr ? parent->get_dev_element() : DEV_ELEMENT_INVALID, node->get_gid());
    // An error while the element is evaluated leaves its record open on this
    // thread; the annotator outlives the error, so the record is dropped.
    struct OPEN_RECORD {
        DAX_RE_ANNOTATION_PROFILER& profiler;
        bool open = true;
        ~OPEN_RECORD()
        {
            if (open) profiler.abandon_re();
        }
    } open_record{m_profiler};
    if (m_verbose_spice_rc) {
        dax_debug_printf("Working on %s %u (annotate_delay_tree)", dax_re_flow_element_name(node->get_dev_element()),
                         node->get_gid());
        node->dump_working_node();
    }
    execute_flow(node, parent, locals.get_circuit(), record, sink);
    // The root has no hop leading to it, so nothing is stored and its children start from the hop
    // passed in. For other nodes the children continue from the copy as store_re_delay left it.
    ROZ_RE_HOP running = hop;
    if (parent != nullptr) store_re_delay(node, parent, sink, running, power);
    // The guard is disarmed before the record is closed, so its destructor will not abandon a
    // finished record. Closing comes before the descent, so the children's records are not nested
    // in this one.
    open_record.open = false;
    m_profiler.end_re();
    annotate_children(node, parent, locals, sink, running, power);
}

// Prepares each child's input waveforms, finishes destinations on the spot and collects the others
// in branches for the descent. It relies on execute_flow having already run for the node, as that
// is what fills the children's delays.
void DAX_RE_TREE_ANNOTATOR::annotate_children(const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent,
                                              DAX_RE_THREAD_LOCALS& locals,
                                              DAX_RE_DELAY_SINK& sink, const ROZ_RE_HOP& running,
                                              DAX_POWER_INFO_MAP* power)
{
    const bool is_root = parent == nullptr;
    const DAX_RE_PROPAGATED_DATA& data = node->get_transient_data();
    std::vector<const DAX_RE_TREE_NODE*> branches;
    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        DAX_RE_PROPAGATED_DATA& child_data = child->get_transient_data();
        // The DEM delay has to be appended before the destination is stored further down, or the
        // stored hop would lack it.
        if (m_re_manager != nullptr && m_re_manager->is_dem() && child->is_destination() &&
            child->get_iterm() != nullptr && m_dem != nullptr) {
            DAX_DEM_DELAY dem;
            if (m_dem->get_re_delay(&dem, child->get_re_hop_index(), child->get_iterm(), nullptr))
                child_data.append_delays(DAX_RE_DELAYS(dem.max_rise, dem.max_fall, dem.min_rise, dem.min_fall));
        }
        // Rise and fall waveforms must be both present or both empty; a half-filled pair is an
        // internal error. The flag is taken before inheritance because the slope dump below skips
        // children that merely inherited theirs.
        const bool had_own_waveform = !child_data.get_rise_waveform()->empty();
        if (!had_own_waveform) {
            if (!child_data.get_fall_waveform()->empty())
                DAX_INTERNAL_ERROR("child->get_transient_data().get_fall_waveform()->empty()", DAX_RE_TREE_FLOW_SOURCE);
            child_data.copy_rise_fall_waveforms(data);
        } else if (child_data.get_fall_waveform()->empty()) {
            DAX_INTERNAL_ERROR("!child->get_transient_data().get_fall_waveform()->empty()", DAX_RE_TREE_FLOW_SOURCE);
        }
        // A destination ends its path here and never enters branches. It gets its own copy of the
        // running hop, and a gid of ~0u, meaning none, keeps it out of the slew cache and the
        // slope file.
        if (child->is_destination()) {
            ROZ_RE_HOP own = running;
            store_re_delay(child, node, sink, own, power);
            if (child->get_gid() != ~0u) insert_node_slew_to_rc_slew_cache(parent, node, child, sink, child_data);
            if (child->get_gid() != ~0u && m_dump_slope && had_own_waveform && m_slope_file != nullptr) {
                const ROZ_SLEW slew = child_data.derive_slew(m_vdd, m_mz_family);
                // An unset slew becomes 0.0, and a line needs both edges non-zero. With fall unset
                // and rise 0.04, fall is 0.0 and nothing is written.
                const double fall = slew.F() == ROZ_UNSET_FLOAT ? 0.0 : slew.F() * 1e-9;
                const double rise = slew.R() == ROZ_UNSET_FLOAT ? 0.0 : slew.R() * 1e-9;
                if (fall != 0.0 && rise != 0.0) {
                    const VUNE_CIRCUIT& circuit = locals.get_circuit();
                    const short model = circuit.get_driver_type();
                    const std::string name = model >= 0 && m_vune_engine != nullptr
                                                 ? m_vune_engine->get_switch_model_name(model)
                                                 : std::string();
                    // Destinations of different branches can get here from parallel tasks, so the
                    // shared file is written under the lock.
                    std::lock_guard<std::mutex> lock(m_slope_mutex);
                    std::fprintf(m_slope_file, "%s\t%u\t%g\t%g\n", name.c_str(), circuit.get_driver_gid(), fall, rise);
                }
            }
            continue;
        }
        if (is_root && m_dag_slew_propagation) {
            const ROZ_SLEW slew = sink.get_slew(child->get_re_hop_index());
            // Both edges must be set; otherwise the child keeps the waveforms it has from above.
            if (slew.all_set()) {
                // The child keeps the delays its root gave it; only its input
                // waveforms become ramps of the cell's output slews.
                child_data.get_fall_waveform()->set_linear_waveform(m_vdd, slew.F() * 1e-9, VUNE_TRANSITION_FALLING);
                child_data.get_rise_waveform()->set_linear_waveform(m_vdd, slew.R() * 1e-9, VUNE_TRANSITION_RISING);
            }
        } else if (is_root && m_compare_rc_input_slews) {
            insert_node_slew_to_rc_slew_cache(nullptr, node, child, sink, child_data);
        }
        branches.push_back(child);
    }

    // Tasks are used just for the listed elements with at least two branches; other nodes reuse
    // the caller's circuit in a plain loop.
    if (m_parallel_branches && branches.size() > 1 && dax_re_flow_fans_out(node->get_dev_element())) {
        const auto body = [&](const DAX_RE_TREE_NODE* child) {
            const PUT_PARALLEL_HAND_OFF::BODY hand_off;
            // Evaluation works on the circuit, so each task builds its own instead of sharing the
            // one in locals.
            VUNE_CIRCUIT circuit(m_vune_engine);
            DAX_RE_THREAD_LOCALS task_locals(circuit);
            annotate_delay_tree(child, node, task_locals, sink, running, power);
        };
        const PUT_PARALLEL_HAND_OFF hand_off;
        // Returns after all branches have finished. The body captures locals of this call by
        // reference, and the clean-up below frees waveforms the subtrees read, so this wait is
        // required.
        tbb::parallel_for_each(branches.begin(), branches.end(), body);
    } else {
        for (const DAX_RE_TREE_NODE* child : branches) annotate_delay_tree(child, node, locals, sink, running, power);
    }

    for (const DAX_RE_TREE_NODE* child = node->get_first_child(); child != nullptr;
         child = child->get_next_sibling())
        child->get_transient_data().delete_waveforms();
}
