/*
 * Keeps a list of supply nodes and a copy of a run's power results, and answers lookups by node or
 * group from that copy. The netlist should be set before supplies are added, because ownership is
 * checked at that moment. evaluate fills the copy, so the getters return 0.0 before it has run.
 */
#include "vrl_werbo/werbo_measure_power.h"

#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_text.h"

bool WERBO_MEASURE_POWER::add_supply_node(const WERBO_NODE* node)
{
    if (node == nullptr || (m_netlist != nullptr && node->get_owner() != m_netlist)) return false;
    // A repeated node succeeds without being stored again, so the total counts it once.
    for (const WERBO_NODE* n : m_supplies)
        if (n == node) return true;
    m_supplies.push_back(node);
    return true;
}

namespace {
// Null for a missing key; otherwise a pointer into the map, not a copy.
const WERBO_POWER_RESULTS::VALUE* find(const std::map<int, WERBO_POWER_RESULTS::VALUE>& map, int key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}
}  // namespace

double WERBO_MEASURE_POWER::get_supply_static_power(const WERBO_NODE* node) const
{
    const auto* v = node ? find(m_results.supplies, node->get_index()) : nullptr;
    return v ? v->static_power : 0.0;
}

double WERBO_MEASURE_POWER::get_supply_dynamic_power(const WERBO_NODE* node) const
{
    const auto* v = node ? find(m_results.supplies, node->get_index()) : nullptr;
    return v ? v->energy : 0.0;
}

double WERBO_MEASURE_POWER::get_group_static_power(int group) const
{
    const auto* v = find(m_results.groups, group);
    return v ? v->static_power : 0.0;
}

double WERBO_MEASURE_POWER::get_group_dynamic_power(int group) const
{
    const auto* v = find(m_results.groups, group);
    return v ? v->energy : 0.0;
}

// Nothing to collect, as evaluate reads no node waveforms.
void WERBO_MEASURE_POWER::collect_nodes(std::vector<const WERBO_NODE*>&) const {}

void WERBO_MEASURE_POWER::evaluate(const WERBO_MEASUREMENT_CONTEXT& context)
{
    const WERBO_POWER_RESULTS* power = context.power();
    if (power == nullptr) return;
    // Must come before the loop, whose getter reads m_results. Supplies of 2 W and 3 W then give
    // 5.
    m_results = *power;
    double total = 0.0;
    for (const WERBO_NODE* node : m_supplies) total += get_supply_static_power(node);
    set_result(total);
}

void WERBO_MEASURE_POWER::serialize(std::string& tokens) const
{
    // The count goes first and tells how many names follow.
    tokens += " " + std::to_string(m_supplies.size());
    for (const WERBO_NODE* node : m_supplies) tokens += " " + werbo_escape_name(node->get_name());
}
