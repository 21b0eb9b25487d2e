#pragma once
// The measurement kinds. Edge codes are WERBO_EDGE_ENUM values (0 accepts
// either direction); crossing counts from 1; delay is the time (or sweep
// value) before which crossings are not counted.
#include "vrl_werbo/werbo_measurement.h"

// Time of a level crossing on a node: the target's time, minus the
// trigger's time when a trigger is set.
class WERBO_MEASURE_TIME : public WERBO_MEASUREMENT {
public:
    void set_trigger(const WERBO_NODE* node, double level, int crossing, int edge, double delay);
    void set_trigger(const WERBO_NODE* node, const std::string& level, int crossing, int edge, double delay);
    void set_target(const WERBO_NODE* node, double level, int crossing, int edge, double delay);
    void set_target(const WERBO_NODE* node, const std::string& level, int crossing, int edge, double delay);

    const char* get_kind() const override { return "time"; }
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const override;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) override;
    void serialize(std::string& tokens) const override;

protected:
    struct POINT {
        const WERBO_NODE* p = nullptr;
        const WERBO_NODE* n = nullptr;
        WERBO_LEVEL level;
        int crossing = 1;
        int edge = 0;
        double delay = 0.0;
    };
    bool find(const WERBO_MEASUREMENT_CONTEXT& context, const POINT& point, double& time) const;
    void serialize_point(std::string& tokens, const char* label, const POINT& point) const;

    POINT m_trigger;
    POINT m_target;
};

// The same on the difference of two nodes, V(p) - V(n).
class WERBO_MEASURE_DIFFERENTIAL_TIME : public WERBO_MEASURE_TIME {
public:
    void set_trigger(const WERBO_NODE* p, const WERBO_NODE* n, double level, int crossing, int edge, double delay);
    void set_trigger(const WERBO_NODE* p, const WERBO_NODE* n, const std::string& level, int crossing, int edge,
                     double delay);
    void set_target(const WERBO_NODE* p, const WERBO_NODE* n, double level, int crossing, int edge, double delay);
    void set_target(const WERBO_NODE* p, const WERBO_NODE* n, const std::string& level, int crossing, int edge,
                    double delay);

    const char* get_kind() const override { return "difftime"; }
};

// Smallest / largest voltage of a node over the run.
class WERBO_MEASURE_EXTREME_VOLTAGE : public WERBO_MEASUREMENT {
public:
    void link_to_node(const WERBO_NODE* node) { m_node = node; }
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const override;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) override;
    void serialize(std::string& tokens) const override;

protected:
    explicit WERBO_MEASURE_EXTREME_VOLTAGE(bool maximum) : m_maximum(maximum) {}

private:
    bool m_maximum;
    const WERBO_NODE* m_node = nullptr;
};

class WERBO_MEASURE_MINIMUM_VOLTAGE : public WERBO_MEASURE_EXTREME_VOLTAGE {
public:
    WERBO_MEASURE_MINIMUM_VOLTAGE() : WERBO_MEASURE_EXTREME_VOLTAGE(false) {}
    const char* get_kind() const override { return "min"; }
};

class WERBO_MEASURE_MAXIMUM_VOLTAGE : public WERBO_MEASURE_EXTREME_VOLTAGE {
public:
    WERBO_MEASURE_MAXIMUM_VOLTAGE() : WERBO_MEASURE_EXTREME_VOLTAGE(true) {}
    const char* get_kind() const override { return "max"; }
};

// After the signal first crosses the threshold (upwards when it starts below
// it), the voltage it rings back to: the lowest value after its first peak
// (highest after its first trough for a falling signal).
class WERBO_MEASURE_RINGBACK_VOLTAGE : public WERBO_MEASUREMENT {
public:
    void link_to_node(const WERBO_NODE* node) { m_node = node; }
    void set_threshold(double level) { m_threshold = WERBO_LEVEL::number(level); }
    void set_threshold(const std::string& level) { m_threshold = WERBO_LEVEL::called(level); }

    const char* get_kind() const override { return "ringback"; }
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const override;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) override;
    void serialize(std::string& tokens) const override;

private:
    const WERBO_NODE* m_node = nullptr;
    WERBO_LEVEL m_threshold;
};

// 1.0 when the transition through the voltage range is monotonic (no step
// back by more than 0.1 % of the range between entering the range and
// leaving it at the far side), 0.0 otherwise; no value when the signal does
// not cross the whole range.
class WERBO_MEASURE_MONOTONIC : public WERBO_MEASUREMENT {
public:
    void link_to_node(const WERBO_NODE* node) { m_p = node; }
    void set_voltage_range(double low, double high);
    void set_voltage_range(const std::string& low, const std::string& high);

    const char* get_kind() const override { return "monotonic"; }
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const override;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) override;
    void serialize(std::string& tokens) const override;

protected:
    const WERBO_NODE* m_p = nullptr;
    const WERBO_NODE* m_n = nullptr;
    WERBO_LEVEL m_low;
    WERBO_LEVEL m_high;
};

// The same on V(p) - V(n).
class WERBO_MEASURE_DIFF_MONOTONIC : public WERBO_MEASURE_MONOTONIC {
public:
    void link_to_nodes(const WERBO_NODE* p, const WERBO_NODE* n)
    {
        m_p = p;
        m_n = n;
    }
    const char* get_kind() const override { return "diffmonotonic"; }
};

// Never has a value: a set holding it never counts as complete.
class WERBO_MEASURE_FOREVER : public WERBO_MEASUREMENT {
public:
    const char* get_kind() const override { return "forever"; }
    void collect_nodes(std::vector<const WERBO_NODE*>&) const override {}
    void evaluate(const WERBO_MEASUREMENT_CONTEXT&) override {}
    void serialize(std::string&) const override {}
};

// Level crossing search shared by the kinds: the time of the occurrence-th
// crossing of level at or after delay in the edge's direction.
bool werbo_find_crossing(const std::vector<double>& t, const std::vector<double>& v, double level, int occurrence,
                         int edge, double delay, double& at);
