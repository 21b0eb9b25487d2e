// Configuration settings of a timing netlist's instances and the arcs they
// switch.
#include "vlg_virsk/virsk_timing_netlist.h"

// The value only waits here: the netlist's arcs do not change until conclude_settings runs.
// Setting the same attribute of the same instance again before then replaces the waiting value.
void VIRSK_TIMING_NETLIST::set_instance_setting(VIRSK_INSTANCE_ID instance, BLIX attribute, BLIX value)
{
    m_pending_settings[{instance, attribute}] = value;
}

BLIX VIRSK_TIMING_NETLIST::get_instance_setting(VIRSK_INSTANCE_ID instance, BLIX attribute) const
{
    // A pending value hides the concluded one, so a caller reads back its latest setting even
    // while the arcs still reflect the old one.
    const auto pending = m_pending_settings.find({instance, attribute});
    if (pending != m_pending_settings.end()) return pending->second;
    const auto concluded = m_concluded_settings.find({instance, attribute});
    return concluded != m_concluded_settings.end() ? concluded->second : BLIX_NULL;
}

void VIRSK_TIMING_NETLIST::add_setting_arc(VIRSK_INSTANCE_ID instance, BLIX attribute, BLIX value,
                                           const VIRSK_TIMING_ARC& arc)
{
    m_setting_arcs.push_back(SETTING_ARC{instance, attribute, value, arc});
}

void VIRSK_TIMING_NETLIST::conclude_settings()
{
    // The first call keeps a copy of the arcs as they stood before any setting arc was applied.
    if (!m_has_compiled_arcs) {
        m_compiled_arcs = m_arcs;
        m_has_compiled_arcs = true;
    }
    for (const auto& [key, value] : m_pending_settings) m_concluded_settings[key] = value;
    m_pending_settings.clear();
    ++m_concluded_batches;

    // Each batch starts again from the unswitched arcs, so a variant whose value no longer holds
    // drops out without being undone.
    std::vector<VIRSK_TIMING_ARC> arcs = m_compiled_arcs;
    for (const SETTING_ARC& variant : m_setting_arcs) {
        const auto held = m_concluded_settings.find({variant.instance, variant.attribute});
        if (held == m_concluded_settings.end() || held->second != variant.value) continue;
        bool replaced = false;
        // Variants apply in the order they were added, so of two that hold for the same source,
        // destination and timing type the later one stays.
        for (VIRSK_TIMING_ARC& arc : arcs)
            if (arc.m_src == variant.arc.m_src && arc.m_dst == variant.arc.m_dst &&
                arc.m_timing_type == variant.arc.m_timing_type) {
                arc = variant.arc;
                replaced = true;
                break;
            }
        if (!replaced) arcs.push_back(variant.arc);
    }
    m_arcs = std::move(arcs);
}

std::vector<VIRSK_TIMING_ARC> VIRSK_TIMING_NETLIST::get_physical_arcs(bool detailed) const
{
    std::vector<VIRSK_TIMING_ARC> arcs = m_arcs;
    // The detailed data is cleared in the copy only; the netlist keeps its own.
    if (!detailed)
        for (VIRSK_TIMING_ARC& arc : arcs)
            for (VIRSK_ARC_CORNER& corner : arc.m_corners) corner.m_detailed.clear();
    return arcs;
}
