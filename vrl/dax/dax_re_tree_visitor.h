#pragma once
// Visitors of a routing-element tree node. The family's dispatcher
// (DAX_RE_TREE_ANNOTATOR::accept) decides which delay steps an element
// needs and calls them on a visitor; the visitor decides how each step is
// done in the run's mode: by circuit simulation (VUNE), from the placer's
// timing model (GOU), by the delay estimator, or as fixed table values. The
// classifier only records which steps were asked for.
//
// Visitors live on the stack of the worker that annotates the node.
#include "vrl/dax/dax_export.h"

#include <cstdint>

class DAX_RE_DELAY_SINK;
class DAX_RE_TREE_ANNOTATOR;
class DAX_RE_TREE_NODE;
class VUNE_CIRCUIT;
struct DAX_RE_ANNOTATION_PROFILER_STATS;

class DAX_EXPORT DAX_RE_TREE_VISITOR {
public:
    virtual void setup_initial_driver_type() = 0;
    virtual void set_no_delay() = 0;
    virtual void set_fixed_slew_waveform() = 0;
    virtual void set_fixed_slew_waveform_if_unset() = 0;
    virtual void simulate_delay(int argument) = 0;
    virtual void evaluate_liberty_driver_delay(int argument) = 0;
    virtual void apply_vertical_redundancy_tax(unsigned argument) = 0;
    virtual void propagate_vertical_redundancy_tax() = 0;
    virtual void add_blc_delay(bool argument) = 0;
    virtual void evaluate_fcd_crf_delay() = 0;
    virtual void apply_rpi_inversion() = 0;
    virtual void evaluate_clock_tree_delay() = 0;
    virtual void evaluate_timing_routing_delay() = 0;
    virtual void evaluate_redundancy_chain_delay() = 0;
    virtual void dispatch_by_child_element() = 0;
    virtual void add_xtalk_delay_pushout() = 0;
    virtual void set_gou_delay_only() = 0;
    virtual void invert_children_unateness(int unateness) = 0;
    virtual void evaluate_fcd_crf_crossing_delay() = 0;

protected:
    ~DAX_RE_TREE_VISITOR() = default;
};

// Circuit simulation: every step goes to the annotator's operation.
class DAX_EXPORT DAX_RE_TREE_VISITOR_VUNE : public DAX_RE_TREE_VISITOR {
public:
    DAX_RE_TREE_VISITOR_VUNE(DAX_RE_TREE_ANNOTATOR* annotator, VUNE_CIRCUIT* circuit,
                             DAX_RE_ANNOTATION_PROFILER_STATS* record, DAX_RE_DELAY_SINK* sink,
                             const DAX_RE_TREE_NODE* node, const DAX_RE_TREE_NODE* parent)
        : m_annotator(annotator), m_circuit(circuit), m_record(record), m_sink(sink), m_node(node), m_parent(parent)
    {
    }

    void setup_initial_driver_type() override;
    void set_no_delay() override;
    void set_fixed_slew_waveform() override;
    void set_fixed_slew_waveform_if_unset() override;
    void simulate_delay(int argument) override;
    void evaluate_liberty_driver_delay(int argument) override;
    void apply_vertical_redundancy_tax(unsigned argument) override;
    void propagate_vertical_redundancy_tax() override;
    void add_blc_delay(bool argument) override;
    void evaluate_fcd_crf_delay() override;
    void apply_rpi_inversion() override;
    void evaluate_clock_tree_delay() override;
    void evaluate_timing_routing_delay() override;
    void evaluate_redundancy_chain_delay() override;
    void dispatch_by_child_element() override;
    void add_xtalk_delay_pushout() override;
    void set_gou_delay_only() override;
    void invert_children_unateness(int unateness) override;
    void evaluate_fcd_crf_crossing_delay() override;

protected:
    DAX_RE_TREE_ANNOTATOR* m_annotator;
    VUNE_CIRCUIT* m_circuit;
    DAX_RE_ANNOTATION_PROFILER_STATS* m_record;
    DAX_RE_DELAY_SINK* m_sink;
    const DAX_RE_TREE_NODE* m_node;
    const DAX_RE_TREE_NODE* m_parent;
};

// Placer-model evaluation: elements whose hop uses the placer's model get
// its delay and skip redundancy tax and crosstalk.
class DAX_EXPORT DAX_RE_TREE_VISITOR_GOU_EVALUATION final : public DAX_RE_TREE_VISITOR_VUNE {
public:
    using DAX_RE_TREE_VISITOR_VUNE::DAX_RE_TREE_VISITOR_VUNE;
    ~DAX_RE_TREE_VISITOR_GOU_EVALUATION() = default;
    void simulate_delay(int argument) override;
    void evaluate_liberty_driver_delay(int argument) override;
    void apply_vertical_redundancy_tax(unsigned argument) override;
    void propagate_vertical_redundancy_tax() override;
    void add_xtalk_delay_pushout() override;
};

// Estimation: simulation and liberty steps take the estimator's delays.
class DAX_EXPORT DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR final : public DAX_RE_TREE_VISITOR_VUNE {
public:
    using DAX_RE_TREE_VISITOR_VUNE::DAX_RE_TREE_VISITOR_VUNE;
    ~DAX_RE_TREE_VISITOR_DELAY_ESTIMATOR() = default;
    void simulate_delay(int argument) override;
    void evaluate_liberty_driver_delay(int argument) override;
};

// Fixed delays: every delay step takes the fixed table value; no driver
// set-up, redundancy tax or crosstalk.
class DAX_EXPORT DAX_RE_TREE_VISITOR_FIXED_DELAYS final : public DAX_RE_TREE_VISITOR_VUNE {
public:
    using DAX_RE_TREE_VISITOR_VUNE::DAX_RE_TREE_VISITOR_VUNE;
    ~DAX_RE_TREE_VISITOR_FIXED_DELAYS() = default;
    void setup_initial_driver_type() override;
    void simulate_delay(int argument) override;
    void evaluate_liberty_driver_delay(int argument) override;
    void apply_vertical_redundancy_tax(unsigned argument) override;
    void propagate_vertical_redundancy_tax() override;
    void add_xtalk_delay_pushout() override;
    void set_gou_delay_only() override;
};

// Records which steps the dispatcher asked for.
class DAX_EXPORT DAX_RE_TREE_VISITOR_CLASSIFIER final : public DAX_RE_TREE_VISITOR {
public:
    ~DAX_RE_TREE_VISITOR_CLASSIFIER() = default;

    bool m_simulated = false;
    std::int8_t m_simulation_argument = 0;
    bool m_liberty_driver = false;
    bool m_blc_delay = false;
    bool m_other_family_step = false;
    // The element takes its delays from the parasitic delay records.
    bool m_dspf_delay = false;

    void setup_initial_driver_type() override {}
    void set_no_delay() override {}
    void set_fixed_slew_waveform() override {}
    void set_fixed_slew_waveform_if_unset() override {}
    void simulate_delay(int argument) override
    {
        m_simulated = true;
        m_simulation_argument = static_cast<std::int8_t>(argument);
    }
    void evaluate_liberty_driver_delay(int) override { m_liberty_driver = true; }
    void apply_vertical_redundancy_tax(unsigned) override {}
    void propagate_vertical_redundancy_tax() override {}
    void add_blc_delay(bool) override { m_blc_delay = true; }
    void evaluate_fcd_crf_delay() override {}
    void apply_rpi_inversion() override {}
    void evaluate_clock_tree_delay() override { m_other_family_step = true; }
    void evaluate_timing_routing_delay() override
    {
        m_other_family_step = true;
        m_dspf_delay = true;
    }
    void evaluate_redundancy_chain_delay() override { m_other_family_step = true; }
    void dispatch_by_child_element() override
    {
        m_simulated = true;
        m_other_family_step = true;
    }
    void add_xtalk_delay_pushout() override {}
    void set_gou_delay_only() override {}
    void invert_children_unateness(int) override {}
    void evaluate_fcd_crf_crossing_delay() override {}
};
