#pragma once
// Power of a transient run. Per tracked supply node: the power that the
// independent voltage sources on the node deliver at the operating point
// (static) and the energy they deliver over the run in joules (dynamic). Per
// power group: the same for the power dissipated in the group's resistive
// and controlled elements. The value of the measurement is the summed static
// power of the tracked supplies.
#include "vrl_werbo/werbo_measurement.h"

class WERBO_WAVSIM_NETLIST;

class WERBO_MEASURE_POWER : public WERBO_MEASUREMENT {
public:
    // The netlist whose nodes are tracked.
    void initialize(const WERBO_WAVSIM_NETLIST* netlist) { m_netlist = netlist; }
    // A supply node of that netlist; false for a null or foreign node.
    bool add_supply_node(const WERBO_NODE* node);

    double get_supply_static_power(const WERBO_NODE* node) const;
    double get_supply_dynamic_power(const WERBO_NODE* node) const;
    double get_group_static_power(int group) const;
    double get_group_dynamic_power(int group) const;

    const char* get_kind() const override { return "power"; }
    void collect_nodes(std::vector<const WERBO_NODE*>& nodes) const override;
    void evaluate(const WERBO_MEASUREMENT_CONTEXT& context) override;
    void serialize(std::string& tokens) const override;
    const std::vector<const WERBO_NODE*>& get_supply_nodes() const { return m_supplies; }

private:
    const WERBO_WAVSIM_NETLIST* m_netlist = nullptr;
    std::vector<const WERBO_NODE*> m_supplies;
    WERBO_POWER_RESULTS m_results;
};
