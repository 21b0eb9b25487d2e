// Routing delays from the delay estimator: the estimator's wire classes
// give per-hop wire and driver delays, average driver delays and fan-out
// effects; the annotator scales them like simulated delays and hands them
// to the tree's children. Also the classification of a gid by the family's
// dispatcher and the fan-out classes of a wire class.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_delay_estimator.h"
#include "vrl/dax/dax_re_reduced_graph.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_visitor.h"
#include "vrl_vune/vune_engine.h"

#include <cstdlib>
#include <vector>

namespace {

// Turns the answers of a delay estimator, which groups routing elements into wire classes, into
// wire and driver delays on a routing tree. The tree step looks up the node's class, collects data
// on all its children, then gets each child's delays either from the class directly or through a
// pair of gids, and appends them to transient data. Raw estimates pass through the annotator's
// scaling before they are used. The delay queries add to or leave alone what the caller passes in,
// so callers start from zero delays. An estimator must be set for the class and delay queries,
// apart from a fan-out increase asked for an illegal class.
constexpr const char* DAX_RE_ESTIMATES_SOURCE = "vrl/dax/dax_re_tree_annotator_estimates";

[[noreturn]] void dax_re_estimates_error(const char* condition)
{
    DAX_INTERNAL_ERROR(condition, DAX_RE_ESTIMATES_SOURCE);
    std::abort();
}

// Exact zeros serve as the sign that no delay has been found yet; the unateness is not looked at.
bool dax_re_estimates_all_zero(const DAX_RE_DELAYS& d)
{
    return d.m_max_rise == 0.0f && d.m_max_fall == 0.0f && d.m_min_rise == 0.0f && d.m_min_fall == 0.0f;
}

// Turns a missing estimator into an error at the point of use, so the callers can work with a
// reference.
const DAX_RE_DELAY_ESTIMATOR& dax_re_estimates_of(const DAX_RE_DELAY_ESTIMATOR* estimator)
{
    if (estimator == nullptr) dax_re_estimates_error("m_re_delay_estimator");
    return *estimator;
}

} // namespace

// ---- the estimator's base answers: no wire classes --------------------------------

int DAX_RE_DELAY_ESTIMATOR::get_wire_class(unsigned, unsigned) const { return DAX_ILLEGAL_WIRE_CLASS; }
// The base estimator puts no gid into a class, so a question about a class can only come from a
// caller that skipped the test for an illegal class. The error call does not return, which is why
// no value is given back.
int DAX_RE_DELAY_ESTIMATOR::get_dev_elem(int) const { dax_re_estimates_error("wc < num_wire_classes"); }
short DAX_RE_DELAY_ESTIMATOR::get_driver_model(int) const { dax_re_estimates_error("wc < num_wire_classes"); }
bool DAX_RE_DELAY_ESTIMATOR::has_liberty_driver(int) const { dax_re_estimates_error("wc < num_wire_classes"); }
DAX_RE_DELAYS DAX_RE_DELAY_ESTIMATOR::get_driver_delay(int) const
{
    dax_re_estimates_error("wc < num_wire_classes");
}
// With -1 the caller leaves the load's model at its default instead of looking up a multiplexer
// row.
short DAX_RE_DELAY_ESTIMATOR::get_load_model(int, int) const { return -1; }
short DAX_RE_DELAY_ESTIMATOR::get_fanout_wire_and_driver_delay(DAX_RE_DELAYS&, DAX_RE_DELAYS&, int, int,
                                                               int&) const
{
    dax_re_estimates_error("wc < num_wire_classes");
}
// Answering false makes get_fanout_delay_increase return before it asks for the effect below,
// which would be an error here.
bool DAX_RE_DELAY_ESTIMATOR::has_fanout_data(int) const { return false; }
DAX_RE_DELAYS DAX_RE_DELAY_ESTIMATOR::get_fanout_effect_on_wire_delay(int, int,
                                                                      const std::vector<DAX_FANOUT_LOAD>&) const
{
    dax_re_estimates_error("wc < num_wire_classes");
}
// Clears both lists so that nothing from an earlier call remains; get_wire_class_fanout_classes
// then adds nothing for any column.
void DAX_RE_DELAY_ESTIMATOR::get_fanout_wire_classes(int, std::vector<int>& classes,
                                                     std::vector<int>& column_starts) const
{
    classes.clear();
    column_starts.clear();
}

// ---- queries ------------------------------------------------------------------------

void DAX_RE_TREE_ANNOTATOR::get_avg_driver_delay(DAX_RE_DELAYS& delays, int wire_class) const
{
    // Callers test for an illegal class first; reaching this with one is a programming error, not
    // a case without delay.
    if (wire_class == DAX_ILLEGAL_WIRE_CLASS) dax_re_estimates_error("wc != DAX_ILLEGAL_WIRE_CLASS");
    const DAX_RE_DELAY_ESTIMATOR& estimator = dax_re_estimates_of(m_re_delay_estimator);
    // Leaves the caller's delays untouched, so the zeros passed in by the callers here mean that
    // no average applies.
    if (estimator.has_liberty_driver(wire_class)) return;
    delays = estimator.get_driver_delay(wire_class);
    const short model = estimator.get_driver_model(wire_class);
    // Scaling depends on the switch model; without one the estimator's value is used as it is.
    if (model != -1)
        scale_driver_delay(delays, static_cast<DEV_ELEMENT_ENUM>(estimator.get_dev_elem(wire_class)), model);
}

// Follows the wire classes from hop to hop and gathers everything but the last driver in the wire
// delay. For a walk of two hops, wire receives the first hop's wire, the first hop's driver and
// the second hop's wire; the driver left by the second hop is returned apart. The wire delay is
// appended to, not reset. The destination class, if legal, decides how that last driver is scaled.
void DAX_RE_TREE_ANNOTATOR::get_wire_class_fanout_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, int wire_class,
                                                        int column, int destination_class) const
{
    if (wire_class == DAX_ILLEGAL_WIRE_CLASS) dax_re_estimates_error("wc != DAX_ILLEGAL_WIRE_CLASS");
    const DAX_RE_DELAY_ESTIMATOR& estimator = dax_re_estimates_of(m_re_delay_estimator);
    const DEV_ELEMENT_ENUM start_element = static_cast<DEV_ELEMENT_ENUM>(estimator.get_dev_elem(wire_class));
    // The wire of a hop is scaled by the model that drives it, so this starts with the class's own
    // driver and moves on to each hop's model.
    short model = estimator.get_driver_model(wire_class);
    // The walk ends where no next class exists; a class graph is finite and
    // the estimator never leads back, but a broken one must not hang us.
    const int max_hops = 1 << 16;
    int wc = wire_class;
    for (int hop = 0;; ++hop) {
        if (hop == max_hops) dax_re_estimates_error("wire-class walk ends");
        DAX_RE_DELAYS hop_wire;
        int next = DAX_ILLEGAL_WIRE_CLASS;
        const short hop_model = estimator.get_fanout_wire_and_driver_delay(hop_wire, driver, wc, column, next);
        apply_vune_correlation_scaling(hop_wire, model);
        scale_min_delays(start_element, hop_wire);
        scale_delay_by_wire_type(hop_wire, start_element);
        wire.append(hop_wire);
        // Leaves before the driver is scaled and appended: the last driver belongs to the
        // destination and is scaled once, after the loop.
        if (next == DAX_ILLEGAL_WIRE_CLASS) break;
        scale_driver_delay(driver, start_element, hop_model);
        wire.append(driver);
        model = hop_model;
        wc = next;
    }
    DEV_ELEMENT_ENUM element = start_element;
    if (destination_class != DAX_ILLEGAL_WIRE_CLASS) {
        element = static_cast<DEV_ELEMENT_ENUM>(estimator.get_dev_elem(destination_class));
        if (element == DAX_RE_WIRE_MODEL_ELEMENT) element = static_cast<DEV_ELEMENT_ENUM>(m_wm_model_map.get_vyy_element());
        if (m_mz_family) {
            // In this family the destination's own driver model replaces the one from the walk,
            // and the unateness must follow it.
            model = estimator.get_driver_model(destination_class);
            if (model != -1 && m_vune_engine != nullptr) driver.m_unateness = m_vune_engine->get_driver_unateness(model);
        }
    }
    scale_driver_delay(driver, element, model);
    // A driver still at zero after the walk is replaced by the destination's average. The reset
    // also drops other values set on the way, such as the unateness.
    if (destination_class != DAX_ILLEGAL_WIRE_CLASS && dax_re_estimates_all_zero(driver)) {
        driver = DAX_RE_DELAYS(0.0f, 0.0f, 0.0f, 0.0f);
        get_avg_driver_delay(driver, destination_class);
    }
}

// Finds the class of the source and the column of its edge to the target, then lets the class walk
// compute the delays. If that leaves no driver delay, the average of the target's class is used.
void DAX_RE_TREE_ANNOTATOR::get_gid_to_gid_delay(DAX_RE_DELAYS& wire, DAX_RE_DELAYS& driver, unsigned from_gid,
                                                 unsigned to_gid, unsigned other_gid) const
{
    const DAX_RE_DELAY_ESTIMATOR& estimator = dax_re_estimates_of(m_re_delay_estimator);
    // All ones means no source, so there is no wire delay and only the average driver below can
    // apply.
    if (from_gid != 0xFFFFFFFFu) {
        const int wc = estimator.get_wire_class(from_gid, other_gid);
        if (wc != DAX_ILLEGAL_WIRE_CLASS) {
            const MOLP_ROUTE_ELEMENT* from =
                m_route_info != nullptr && dax_net_is_routing_gid(from_gid) ? m_route_info->get_route_element(from_gid)
                                                                            : nullptr;
            const int from_element = from != nullptr ? static_cast<int>(from->get_element_enum()) : 0;
            const int to_element =
                m_route_info != nullptr ? static_cast<int>(m_route_info->get_dev_element_from_gid(to_gid)) : 0;
            // An element counts as routing if the route info has at least one of its kind.
            const bool to_is_routing =
                m_route_info != nullptr && m_route_info->get_element_count(static_cast<MOLP_ELEMENT>(to_element)) > 0;
            int column = 0;
            const bool wire_end = (from_element == 282 || from_element == 283 || from_element == 284 ||
                                   from_element == 1530) &&
                                  !to_is_routing;
            // Column 0 is kept for element 285, for 282 driving 282, and for the listed wire
            // elements when the target is not routing. So 283 to a routing target is looked up,
            // while 283 to any other target is not. Without a route element there is no edge list
            // to search, and 0 stays too.
            if (!(wire_end || from_element == 285 || (from_element == 282 && to_element == 282)) && from != nullptr) {
                column = from->find_fanout_edge(to_gid);
            }
            // The target's class is asked for with the source as its neighbour, since a class may
            // depend on a second gid.
            get_wire_class_fanout_delay(wire, driver, wc, column, estimator.get_wire_class(to_gid, from_gid));
        }
    }
    // Covers a missing source, a source without a class and a walk that gave zero; a driver delay
    // already found is not touched.
    if (dax_re_estimates_all_zero(driver)) {
        const int destination = estimator.get_wire_class(to_gid, from_gid);
        if (destination != DAX_ILLEGAL_WIRE_CLASS) get_avg_driver_delay(driver, destination);
    }
}

// Describes all fan-outs of the class as loads, in the order given, and asks for their joint
// effect on the wire of one column. The output keeps the caller's value when there is no class or
// no fan-out data.
void DAX_RE_TREE_ANNOTATOR::get_fanout_delay_increase(DAX_RE_DELAYS& out, const std::vector<DAX_FANOUT_INFO>& fanouts,
                                                      int wire_class, int column) const
{
    if (wire_class == DAX_ILLEGAL_WIRE_CLASS) return;
    const DAX_RE_DELAY_ESTIMATOR& estimator = dax_re_estimates_of(m_re_delay_estimator);
    if (!estimator.has_fanout_data(wire_class)) return;
    std::vector<DAX_FANOUT_LOAD> loads;
    loads.reserve(fanouts.size());
    for (const DAX_FANOUT_INFO& f : fanouts) {
        DAX_FANOUT_LOAD load;
        load.m_index = f.m_fanout_index;
        // Counts above zero mark a fan-out through a wire multiplexer, whose load depends on how
        // many V and H wires it drives itself.
        if (f.m_num_v > 0 || f.m_num_h > 0) {
            const short load_model = estimator.get_load_model(wire_class, f.m_fanout_index);
            if (load_model != -1) {
                // Three or more fan-outs on a side have no variant: the map
                // refuses them.
                const DAX_WM_MODEL_MAP::FANOUT_MODELS* models =
                    m_wm_model_map.get_fanout_models(load_model, f.m_num_v, f.m_num_h);
                if (models == nullptr) dax_re_estimates_error("wm_models");
                load.m_model = models->m_model;
            }
        }
        loads.push_back(load);
    }
    out = estimator.get_fanout_effect_on_wire_delay(wire_class, column, loads);
    const short model = estimator.get_driver_model(wire_class);
    const DEV_ELEMENT_ENUM element = static_cast<DEV_ELEMENT_ENUM>(estimator.get_dev_elem(wire_class));
    // The same scalings in the same order as for a hop's wire in get_wire_class_fanout_delay, so
    // that the increase matches the wire delay it is added to.
    apply_vune_correlation_scaling(out, model);
    scale_min_delays(element, out);
    scale_delay_by_wire_type(out, element);
}

// Adds the classes reached from one column, or from all columns for -1, to the end of the output.
// The starts mark where each column begins: with classes 5, 7, 9 and starts 0, 2, column 0 gives 5
// and 7 and column 1 gives 9. Other columns add nothing.
void DAX_RE_TREE_ANNOTATOR::get_wire_class_fanout_classes(int wire_class, std::vector<int>& out, int column) const
{
    std::vector<int> classes, starts;
    dax_re_estimates_of(m_re_delay_estimator).get_fanout_wire_classes(wire_class, classes, starts);
    if (column == -1) {
        out.insert(out.end(), classes.begin(), classes.end());
        return;
    }
    if (column < 0 || static_cast<std::size_t>(column) >= starts.size()) return;
    const std::size_t begin = static_cast<std::size_t>(starts[static_cast<std::size_t>(column)]);
    // The last column has no following start and runs to the end of the list.
    const std::size_t end = static_cast<std::size_t>(column) + 1 < starts.size()
                                ? static_cast<std::size_t>(starts[static_cast<std::size_t>(column) + 1])
                                : classes.size();
    // Also catches negative starts, which become huge when converted to an unsigned size.
    if (begin > end || end > classes.size()) dax_re_estimates_error("column start <= fanout classes");
    out.insert(out.end(), classes.begin() + static_cast<std::ptrdiff_t>(begin),
               classes.begin() + static_cast<std::ptrdiff_t>(end));
}

// An all-ones gid has no element to look up, so it is passed to the classifier as element 0.
void DAX_RE_TREE_ANNOTATOR::classify_re(DAX_RE_TREE_VISITOR_CLASSIFIER& classifier, unsigned gid)
{
    const DEV_ELEMENT_ENUM element = gid == 0xFFFFFFFFu ? static_cast<DEV_ELEMENT_ENUM>(0)
                                                       : get_family_info_manager().get_dev_elem_for_gid(gid);
    accept(gid, element, classifier);
}

// ---- the estimator visitor's tree step ------------------------------------------------

void DAX_RE_TREE_ANNOTATOR::annotate_delay_estimates_to_tree(const DAX_RE_TREE_NODE* node,
                                                             const DAX_RE_TREE_NODE* parent,
                                                             DAX_RE_ANNOTATION_PROFILER_STATS&)
{
    const DAX_RE_DELAY_ESTIMATOR& estimator = dax_re_estimates_of(m_re_delay_estimator);
    const unsigned gid = node->get_gid();
    // The parent's gid refines the class only when the switch for three gids is on; otherwise all
    // ones says that no neighbour is given.
    const unsigned other =
        parent != nullptr && dax_re_switch_on(dax_re_key::delay_estimator_3_gids) ? parent->get_gid() : 0xFFFFFFFFu;
    const int wc = estimator.get_wire_class(gid, other);

    const MOLP_ROUTE_ELEMENT* element =
        m_route_info != nullptr && dax_net_is_routing_gid(gid) ? m_route_info->get_route_element(gid) : nullptr;
    std::vector<DAX_FANOUT_INFO> fanouts;
    // All children are described before any delay is computed, because the fan-out effect on one
    // child depends on the whole set. Dangling children are included, which also keeps the
    // positions equal to those in the second loop.
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling()) {
        DAX_FANOUT_INFO info;
        if (!c->is_destination() && element != nullptr) info.m_fanout_index = element->find_fanout_edge(c->get_gid());
        // Looks one level further down: the counts are those of the multiplexer's own children,
        // and one of another kind stops with an error.
        if (c->get_dev_element() == DAX_RE_WIRE_MODEL_ELEMENT) count_wm_fanouts(c, info.m_num_v, info.m_num_h);
        fanouts.push_back(info);
    }

    const bool wire_class_interface = dax_re_switch_on(dax_re_key::delay_estimator_use_wire_class_interface);
    const bool fanout_effect = dax_re_switch_on(dax_re_key::delay_estimator_fanout_effect);
    // A UTPL register output feeding this element: a source at the node's
    // own routing gid of element 643.
    const bool parent_is_wm = parent != nullptr && parent->get_dev_element() == DAX_RE_WIRE_MODEL_ELEMENT;
    const bool parent_is_utpl = parent != nullptr && parent->is_source() && parent->get_gid() == gid &&
                                dax_net_is_routing_gid(gid) && static_cast<int>(parent->get_dev_element()) == 643;
    std::size_t i = 0;
    for (const DAX_RE_TREE_NODE* c = node->get_first_child(); c != nullptr; c = c->get_next_sibling(), ++i) {
        // The position still advances here, as it is stepped in the loop header.
        if (c->is_dangling()) continue;
        const DAX_FANOUT_INFO& info = fanouts[i];
        DAX_RE_DELAYS wire(0.0f, 0.0f, 0.0f, 0.0f), driver(0.0f, 0.0f, 0.0f, 0.0f);
        if (wire_class_interface) {
            // A node without a class leaves both delays at zero. No destination class is passed,
            // so this path has no fallback to a destination's average driver.
            if (wc != DAX_ILLEGAL_WIRE_CLASS)
                get_wire_class_fanout_delay(wire, driver, wc, info.m_fanout_index, DAX_ILLEGAL_WIRE_CLASS);
        } else {
            get_gid_to_gid_delay(wire, driver, gid, c->get_gid(), other);
        }
        DAX_RE_PROPAGATED_DATA& data = c->get_transient_data();
        // The node's average driver delay is added only to a child that has no delay so far, and
        // not behind a wire multiplexer or the register source above. This must come before the
        // wire delay is appended, which would make the zero test fail.
        if (!parent_is_wm && !parent_is_utpl && wc != DAX_ILLEGAL_WIRE_CLASS &&
            dax_re_estimates_all_zero(data.get_delays())) {
            DAX_RE_DELAYS average(0.0f, 0.0f, 0.0f, 0.0f);
            get_avg_driver_delay(average, wc);
            data.append_delays(average);
        }
        data.append_delays(wire);
        if (fanout_effect) {
            DAX_RE_DELAYS increase(0.0f, 0.0f, 0.0f, 0.0f);
            // The increase starts at zero and stays there if the node has no class, so appending
            // it is then harmless.
            get_fanout_delay_increase(increase, fanouts, wc, info.m_fanout_index);
            data.append_delays(increase);
        }
        if (c->get_dev_element() == DAX_RE_WIRE_MODEL_ELEMENT) {
            // The driver delay behind a multiplexer belongs to the wires it drives, so each of its
            // children gets the same value and the multiplexer itself receives the wire part only.
            for (const DAX_RE_TREE_NODE* g = c->get_first_child(); g != nullptr; g = g->get_next_sibling())
                g->get_transient_data().append_delays(driver);
        } else {
            data.append_delays(driver);
        }
    }
}
