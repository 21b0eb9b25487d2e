/*
 * Makes netlists from the types a manager holds and evaluates them under the current port
 * conditions. Both generate_netlist forms end in renew_netlist, which fills a new netlist or
 * reuses a given one, names it, and adds the type's arc templates scaled per corner.
 * compute_timing_arcs then works on copies of the enabled arcs, adding the delay that the loads
 * cause, and the remaining queries fall back on the block's modules. A netlist points to modules
 * that the manager owns, so those must outlive it.
 */
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"

#include <string>

std::unique_ptr<VIRSK_TIMING_NETLIST> VIRSK_TIMING_NETLIST_MANAGER::generate_netlist(const std::string& netlist_type) const
{
    const auto found = m_types.find(netlist_type);
    if (found == m_types.end()) return nullptr;
    return generate_netlist(netlist_type,
                            static_cast<VIRSK_TIMING_DB_VERSION_ENUM>(found->second.modules->get_timing_db_version()));
}

std::unique_ptr<VIRSK_TIMING_NETLIST> VIRSK_TIMING_NETLIST_MANAGER::generate_netlist(
    const std::string& netlist_type, VIRSK_TIMING_DB_VERSION_ENUM version) const
{
    // Starting from null makes renew_netlist create the object; for an unknown type it stays null,
    // and that is what the caller gets.
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    renew_netlist(netlist, netlist_type, version);
    return netlist;
}

bool VIRSK_TIMING_NETLIST_MANAGER::renew_netlist(std::unique_ptr<VIRSK_TIMING_NETLIST>& netlist,
                                                 const std::string& netlist_type) const
{
    const auto found = m_types.find(netlist_type);
    if (found == m_types.end()) return false;
    return renew_netlist(netlist, netlist_type,
                         static_cast<VIRSK_TIMING_DB_VERSION_ENUM>(found->second.modules->get_timing_db_version()));
}

bool VIRSK_TIMING_NETLIST_MANAGER::renew_netlist(std::unique_ptr<VIRSK_TIMING_NETLIST>& netlist,
                                                 const std::string& netlist_type,
                                                 VIRSK_TIMING_DB_VERSION_ENUM version) const
{
    const auto found = m_types.find(netlist_type);
    // Returns before anything is touched, so a netlist passed in keeps its old contents when the
    // type is unknown.
    if (found == m_types.end()) return false;
    const VIRSK_TIMING_MODULES_INTERFACE* modules = found->second.modules.get();
    // Type "abc" with version 3 is named "abc_v3".
    std::string name = netlist_type + "_v" + std::to_string(static_cast<int>(version));
    if (netlist) netlist->renew(std::move(name), netlist_type, modules, m_models.size());
    else netlist = std::make_unique<VIRSK_TIMING_NETLIST>(std::move(name), netlist_type, modules, m_models.size());
    // Has to follow renew, which resets the netlist to a freshly made state.
    netlist->set_timing_db_version(static_cast<int>(version));
    std::vector<float> scales;
    // One scale per model in m_models order, the same order and count as the netlist's corners, so
    // entry c belongs to corner c.
    for (const VIRSK_TIMING_MODEL& model : m_models) scales.push_back(modules->get_corner_scale(model.temperature));
    netlist->add_template_arcs(modules->get_arc_templates(), scales);
    return true;
}

void VIRSK_TIMING_NETLIST::compute_timing_arcs(std::vector<VIRSK_TIMING_ARC>& arcs, bool detailed) const
{
    const std::vector<VIRSK_TIMING_ARC>& enabled = get_arcs();
    // Results are appended; arcs already in the caller's vector stay in front.
    arcs.reserve(arcs.size() + enabled.size());
    for (const VIRSK_TIMING_ARC& own : enabled) {
        // Works on a copy, so the load share is not added to the stored delays again on each
        // evaluation.
        VIRSK_TIMING_ARC arc = own;
        const float slope =
            m_modules != nullptr ? m_modules->get_arc_load_slope(arc.m_src, arc.m_dst, arc.m_timing_type) : 0.0f;
        for (std::size_t c = 0; c < arc.m_corners.size(); ++c) {
            VIRSK_ARC_CORNER& corner = arc.m_corners[c];
            // Comes before the slope test, so graphs are also dropped from arcs whose delays do
            // not depend on load.
            if (!detailed) corner.m_detailed.clear();
            if (slope == 0.0f) continue;
            // Loads are R, F, r, f; delays min RR, RF, FR, FF then max. A pi
            // load counts as its whole capacitance.
            VIRSK_PORT_CONDITIONS::VALUES load;
            // A plain load wins over a pi load. With neither, the delays of this corner stay as
            // they are.
            if (m_port_conditions.has_output_load(arc.m_dst, c)) {
                load = m_port_conditions.get_output_load(arc.m_dst, c);
            } else if (m_port_conditions.has_output_pi_load(arc.m_dst, c)) {
                const auto pi = m_port_conditions.get_output_pi_load(arc.m_dst, c);
                const float rise = pi.first.c_near + pi.first.c_far;
                const float fall = pi.second.c_near + pi.second.c_far;
                load = {rise, fall, rise, fall};
            } else {
                continue;
            }
            // Index 0 is the min side and takes the lower-case loads, index 1 the max side with
            // the upper-case ones.
            const float to_rise[2] = {load[2], load[0]};
            const float to_fall[2] = {load[3], load[1]};
            for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 4; ++k) {
                    float& delay = corner.m_delays[side * 4 + k];
                    // Transitions 0 and 2 end in a rise, 1 and 3 in a fall. Delay 5 is max R->F
                    // (side 1, k 1) and uses load[1]; with slope 2 and load 3 it grows by 6.
                    const float cap = (k == 0 || k == 2) ? to_rise[side] : to_fall[side];
                    // An absent transition must keep its exact marker value to stay recognisable,
                    // and an unset load adds nothing.
                    if (delay != VIRSK_ARC_CORNER::ILLEGAL && cap != VIRSK_PORT_CONDITIONS::UNSET) delay += slope * cap;
                }
        }
        arcs.push_back(std::move(arc));
    }
}

// Unlike the overload that returns values, this one does not look at input slews. Only the first
// value decides whether a slew counts as set, and the drive slew it falls back on is the same for
// each corner.
bool VIRSK_TIMING_NETLIST::get_output_slew(VIRSK_PORT_ID port, std::size_t corner, std::array<float, 4>& slew) const
{
    const VIRSK_PORT_CONDITIONS::VALUES set = m_port_conditions.get_output_slew(port, corner);
    if (set[0] != VIRSK_PORT_CONDITIONS::UNSET) {
        slew = set;
        return true;
    }
    return m_modules != nullptr && m_modules->get_drive_slew(port, slew);
}

// The corner is ignored: the block gives one capacitance per port for all of them.
bool VIRSK_TIMING_NETLIST::get_input_cap(VIRSK_PORT_ID port, std::size_t, std::array<float, 4>& cap) const
{
    return m_modules != nullptr && m_modules->get_input_cap(port, cap);
}

// The same factors serve each corner; without modules they are 1, which leaves scaled values
// unchanged.
void VIRSK_TIMING_NETLIST::fill_block_scale_factors(std::size_t, float (&factors)[12]) const
{
    for (int i = 0; i < 12; ++i)
        factors[i] = m_modules != nullptr ? m_modules->get_block_scale_factors()[static_cast<std::size_t>(i)] : 1.0f;
}
