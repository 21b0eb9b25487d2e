/*
 * Carries out delay steps on one tree node by forwarding them to the annotator, along with the
 * parent, circuit, record and sink the visitor was built with. The derived visitors override a few
 * steps: they test use_gou_model for the node, take estimated delays or set a fixed delay, and
 * inherit the rest unchanged. Two steps, evaluate_clock_tree_delay and dispatch_by_child_element,
 * also hand the visitor itself to the annotator, so a virtual step called on it from there lands
 * in the override of the run's mode.
 */
#include "vrl/dax/dax_re_tree_visitor.h"

#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator.h"

void DAX_RE_TREE_VISITOR_VUNE::setup_initial_driver_type() { m_annotator->setup_initial_driver_type(m_node); }
void DAX_RE_TREE_VISITOR_VUNE::set_no_delay() { m_annotator->set_no_delay(m_node); }
void DAX_RE_TREE_VISITOR_VUNE::set_fixed_slew_waveform() { m_annotator->set_fixed_slew_waveform(m_node); }

void DAX_RE_TREE_VISITOR_VUNE::set_fixed_slew_waveform_if_unset()
{
    const DAX_RE_PROPAGATED_DATA& data = m_node->get_transient_data();
    // One non-empty waveform is enough to count as set: a node with a rise waveform but no fall
    // waveform keeps what it has.
    if (data.get_rise_waveform()->empty() && data.get_fall_waveform()->empty())
        m_annotator->set_fixed_slew_waveform(m_node);
}

void DAX_RE_TREE_VISITOR_VUNE::simulate_delay(int argument)
{
    // No other step here dereferences m_circuit. The estimator and fixed-delay visitors replace
    // this step and so never touch the circuit.
    m_annotator->simulate_vune_delay(m_node, m_parent, *m_circuit, *m_record, *m_sink, argument);
}

void DAX_RE_TREE_VISITOR_VUNE::evaluate_liberty_driver_delay(int argument)
{
    // The record's element changes only when the annotator returns true. The value is one past
    // DEV_ELEMENT_GENERIC, which keeps it distinct from the generic element itself.
    if (m_annotator->evaluate_liberty_driver_delay(m_node, m_parent, *m_sink, argument))
        m_record->m_elem = static_cast<std::uint16_t>(DEV_ELEMENT_GENERIC + 1);
}

void DAX_RE_TREE_VISITOR_VUNE::apply_vertical_redundancy_tax(unsigned argument)
{
    m_annotator->apply_vertical_redundancy_tax(m_node, m_parent, argument);
}

void DAX_RE_TREE_VISITOR_VUNE::propagate_vertical_redundancy_tax()
{
    m_annotator->propagate_vertical_redundancy_tax(m_node);
}

void DAX_RE_TREE_VISITOR_VUNE::add_blc_delay(bool argument)
{
    m_annotator->add_blc_delay(m_node, m_parent, argument, *m_record, *m_sink);
}

void DAX_RE_TREE_VISITOR_VUNE::evaluate_fcd_crf_delay() { m_annotator->evaluate_fcd_crf_delay(m_node, m_parent, *m_record); }
void DAX_RE_TREE_VISITOR_VUNE::apply_rpi_inversion() { m_annotator->apply_rpi_inversion(m_node, m_parent); }

void DAX_RE_TREE_VISITOR_VUNE::evaluate_clock_tree_delay()
{
    m_annotator->evaluate_clock_tree_delay(m_node, m_parent, *m_sink, *this);
}

void DAX_RE_TREE_VISITOR_VUNE::evaluate_timing_routing_delay() { m_annotator->evaluate_timing_routing_delay(m_node); }

void DAX_RE_TREE_VISITOR_VUNE::evaluate_redundancy_chain_delay()
{
    m_annotator->evaluate_redundancy_chain_delay(m_node, *m_sink);
}

void DAX_RE_TREE_VISITOR_VUNE::dispatch_by_child_element()
{
    m_annotator->dispatch_by_child_element(m_node, m_parent, *this);
}

void DAX_RE_TREE_VISITOR_VUNE::add_xtalk_delay_pushout() { m_annotator->add_xtalk_delay_pushout(m_node, m_parent, *m_sink); }

void DAX_RE_TREE_VISITOR_VUNE::set_gou_delay_only()
{
    // The error text states the condition that must hold, not the one that failed. The
    // placer-model visitor inherits this step, so the rule binds there too.
    if (m_annotator->use_gou_model(m_node))
        DAX_INTERNAL_ERROR("!m_annotator->use_gou_model(m_node)", "vrl/dax/dax_re_tree_visitor");
    m_annotator->set_gou_delay_only(m_node);
}

void DAX_RE_TREE_VISITOR_VUNE::invert_children_unateness(int unateness)
{
    for (const DAX_RE_TREE_NODE* child = m_node->get_first_child(); child != nullptr;
         child = child->get_next_sibling()) {
        // The node pointers are const, but the transient delays are not, so the inversion changes
        // the tree itself. Only direct children are visited.
        DAX_RE_DELAYS& delays = child->get_transient_data().get_delays();
        if (delays.m_unateness != unateness) delays.invert_unateness_at_src();
    }
}

void DAX_RE_TREE_VISITOR_VUNE::evaluate_fcd_crf_crossing_delay()
{
    // Passes null as the parent even when m_parent is set, unlike evaluate_fcd_crf_delay.
    m_annotator->evaluate_fcd_crf_crossing_delay(m_node, nullptr, *m_record);
}

// ---- placer-model evaluation ----

void DAX_RE_TREE_VISITOR_GOU_EVALUATION::simulate_delay(int argument)
{
    // The argument is dropped on the model path. The liberty step makes the same model call, so
    // there it also skips the base step's change to the record's element.
    if (m_annotator->use_gou_model(m_node))
        m_annotator->evaluate_gou_delay(m_node, m_parent, *m_record, false);
    else
        DAX_RE_TREE_VISITOR_VUNE::simulate_delay(argument);
}

void DAX_RE_TREE_VISITOR_GOU_EVALUATION::evaluate_liberty_driver_delay(int argument)
{
    if (m_annotator->use_gou_model(m_node))
        m_annotator->evaluate_gou_delay(m_node, m_parent, *m_record, false);
    else
        DAX_RE_TREE_VISITOR_VUNE::evaluate_liberty_driver_delay(argument);
}

void DAX_RE_TREE_VISITOR_GOU_EVALUATION::apply_vertical_redundancy_tax(unsigned argument)
{
    // The test is made per node, so one tree can mix taxed elements with elements timed by the
    // model.
    if (!m_annotator->use_gou_model(m_node)) DAX_RE_TREE_VISITOR_VUNE::apply_vertical_redundancy_tax(argument);
}

void DAX_RE_TREE_VISITOR_GOU_EVALUATION::propagate_vertical_redundancy_tax()
{
    if (!m_annotator->use_gou_model(m_node)) DAX_RE_TREE_VISITOR_VUNE::propagate_vertical_redundancy_tax();
}

void DAX_RE_TREE_VISITOR_GOU_EVALUATION::add_xtalk_delay_pushout()
{
    if (!m_annotator->use_gou_model(m_node)) DAX_RE_TREE_VISITOR_VUNE::add_xtalk_delay_pushout();
}

// ---- estimation ----

void DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR::simulate_delay(int)
{
    // Same call as in the liberty step below: the estimate does not depend on which of the two was
    // asked for, nor on the argument.
    m_annotator->annotate_delay_estimates_to_tree(m_node, m_parent, *m_record);
}

void DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR::evaluate_liberty_driver_delay(int)
{
    m_annotator->annotate_delay_estimates_to_tree(m_node, m_parent, *m_record);
}

// ---- fixed delays ----

void DAX_RE_TREE_VISITOR_FIXED_DELAYS::setup_initial_driver_type() {}
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::simulate_delay(int) { m_annotator->set_fixed_delay(m_node); }
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::evaluate_liberty_driver_delay(int) { m_annotator->set_fixed_delay(m_node); }
// The empty body is needed: without this override the base step would run and tax the fixed delay.
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::apply_vertical_redundancy_tax(unsigned) {}
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::propagate_vertical_redundancy_tax() {}
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::add_xtalk_delay_pushout() {}
// Makes no use_gou_model test, so a node that would raise the base step's internal error simply
// gets its fixed delay.
void DAX_RE_TREE_VISITOR_FIXED_DELAYS::set_gou_delay_only() { m_annotator->set_fixed_delay(m_node); }
