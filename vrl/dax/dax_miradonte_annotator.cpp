// The MIRADONTE block annotator: cell timing of one block group, the
// "dr_dl_red_row" row-crossing setting and the annotator's debug output.
#include "vrl/dax/dax_physical_timing_mz.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

constexpr const char* DAX_MZ_ANNOTATOR_SOURCE = "vrl/dax/dax_physical_timing_mz";

struct DAX_MZ_ANNOTATOR_SWITCHES {
    bool use_external_pulse_flow = true;
    bool dump_debug_info = false;
    bool dump_debug_re_info = false;
};

DAX_MZ_ANNOTATOR_SWITCHES dax_mza_read_switches()
{
    DAX_MZ_ANNOTATOR_SWITCHES switches;
    switches.use_external_pulse_flow = cfg_is_on("dax_use_external_pulse_flow", true);
    switches.dump_debug_info = cfg_is_on("DAX_DUMP_DEBUG_INFO", false);
    switches.dump_debug_re_info = cfg_is_on("DAX_DUMP_DEBUG_RE_INFO", false);
    return switches;
}

std::mutex dax_mza_switch_mutex;

DAX_MZ_ANNOTATOR_SWITCHES& dax_mza_switch_store()
{
    static DAX_MZ_ANNOTATOR_SWITCHES switches = dax_mza_read_switches();
    return switches;
}

DAX_MZ_ANNOTATOR_SWITCHES dax_mza_switches()
{
    std::lock_guard<std::mutex> lock(dax_mza_switch_mutex);
    return dax_mza_switch_store();
}

// Both die queries hold for the two elements, which share a column with the
// source at most two rows above the destination.
bool dax_mza_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid,
                          int source_query, int destination_query)
{
    if (die_info == nullptr) return false;
    bool source_holds = false;
    bool destination_holds = false;
    if (!die_info->get_element_bool(source_gid, source_query, &source_holds) || !source_holds) return false;
    if (!die_info->get_element_bool(destination_gid, destination_query, &destination_holds) || !destination_holds)
        return false;
    int sx = 0, sy = 0, sz = 0, si = 0, dx = 0, dy = 0, dz = 0, di = 0;
    dax_get_gid_location(die_info, source_gid, sx, sy, sz, si);
    dax_get_gid_location(die_info, destination_gid, dx, dy, dz, di);
    return sx == dx && sy - dy <= 2;
}

// Pulse-arc kinds the cell annotation takes from the upstream block.
bool dax_mza_is_pulse_kind(int kind)
{
    return kind == VIRSK_TIMING_COMBINATIONAL || kind == VIRSK_TIMING_PULSE_WIDTH_HIGH ||
           kind == VIRSK_TIMING_PULSE_WIDTH_LOW;
}

// Keeps the pulse arcs the block's own arcs continue: an arc whose port
// continues at a neighbour pulse port of the block gets a zero-delay step
// into that port; other pulse-width arcs go; the rest stay while the pulse
// netlist names their port.
std::vector<VIRSK_TIMING_ARC> dax_mza_filter_pulse_arcs(std::vector<VIRSK_TIMING_ARC>& arcs,
                                                        const VIRSK_TIMING_NETLIST* pulse_netlist,
                                                        VIRSK_TIMING_NETLIST& netlist)
{
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    std::vector<VIRSK_TIMING_ARC> kept;
    for (VIRSK_TIMING_ARC& arc : arcs) {
        const VIRSK_PORT_ID port = arc.m_dst;
        if (dax_mza_is_pulse_kind(arc.m_timing_type) && pulse_netlist != nullptr) {
            const VIRSK_TIMING_MODULES_INTERFACE* modules = pulse_netlist->get_timing_modules_interface();
            const std::string neighbour = modules != nullptr ? modules->get_neighbour_pulse_port_name(port) : "";
            if (!neighbour.empty()) {
                const VIRSK_PORT_ID neighbour_port = netlist.get_virsk_port_id(neighbour);
                if (neighbour_port != VIRSK_ILLEGAL_PORT_ID) netlist.set_port_used(neighbour_port, 1);
                KEVO_DETAILED_TIMING_NODE node;
                node.m_name = neighbour;
                KEVO_DETAILED_TIMING_ARC hack;
                hack.m_label = "HACKP";
                const float delays[8] = {0, unset, unset, 0, 0, unset, unset, 0};
                for (int i = 0; i < 8; ++i) hack.m_delays[i] = delays[i];
                for (VIRSK_ARC_CORNER& corner : arc.m_corners)
                    if (corner.m_detailed.exists()) corner.m_detailed.append_arc(node, hack);
                kept.push_back(std::move(arc));
                continue;
            }
        }
        if (arc.m_timing_type == VIRSK_TIMING_PULSE_WIDTH_HIGH || arc.m_timing_type == VIRSK_TIMING_PULSE_WIDTH_LOW)
            continue;
        if (pulse_netlist != nullptr && !pulse_netlist->get_port_name(port).empty()) kept.push_back(std::move(arc));
    }
    return kept;
}

} // namespace

void dax_mz_annotator_reload_switches()
{
    const DAX_MZ_ANNOTATOR_SWITCHES fresh = dax_mza_read_switches();
    std::lock_guard<std::mutex> lock(dax_mza_switch_mutex);
    dax_mza_switch_store() = fresh;
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink,
                                                            const std::vector<KRB_ATOM_NODE*>& atoms,
                                                            const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                                            const J4H4_PORT_MAP_DB* port_map_db,
                                                            VIRSK_TIMING_NETLIST* netlist,
                                                            const std::map<int, KRB_ATOM_NODE*>& atoms_by_id,
                                                            bool block_dump) const
{
    if (netlist == nullptr) DAX_INTERNAL_ERROR("netlist != NULL", DAX_MZ_ANNOTATOR_SOURCE);
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    if (api == nullptr) DAX_INTERNAL_ERROR("m_timing_api != NULL", DAX_MZ_ANNOTATOR_SOURCE);

    const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), get_netlist_type(),
                                  get_block_type().m_generic};
    DAX_BLOCK_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, chip.get_device(), instance,
                                     api->get_virsk_port_id_cache());
    port_map.map_atom_ports(netlist, std::vector<const KRB_ATOM_NODE*>(atoms.begin(), atoms.end()), port_map_db);
    configure_instance(port_map.get_instance_path(instance), instance, chip, netlist);

    std::vector<VIRSK_TIMING_ARC> kept_pulse_arcs;
    DAX_SLEW_TABLE hop_results;
    std::unique_ptr<VIRSK_TIMING_NETLIST> pulse_netlist;
    if (dax_mza_switches().use_external_pulse_flow && netlist->has_bcm_trait(16)) {
        std::vector<VIRSK_TIMING_ARC> pulse_arcs;
        propagate_external_pulses(chip, atoms_by_id, get_netlist_type(), pulse_arcs, hop_results, port_map_db,
                                  port_map, *netlist, pulse_netlist);
        kept_pulse_arcs = dax_mza_filter_pulse_arcs(pulse_arcs, pulse_netlist.get(), *netlist);
    }
    annotate_block_group(&sink, atoms_by_id, *netlist, pulse_netlist.get(), port_map, &hop_results, &kept_pulse_arcs,
                         port_map_db, block_dump);
    dax_mz_add_atom_debug_info(netlist, atoms);
    return true;
}

void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::set_row_crossing_attribute(VIRSK_TIMING_NETLIST* netlist,
                                                                  std::uint32_t source_gid,
                                                                  std::uint32_t destination_gid) const
{
    const MOLP_DIE_INFO* die_info = get_timing_api() != nullptr ? get_timing_api()->get_molp_die_info() : nullptr;
    const char* value = "normal";
    if (dax_mz_is_dr_row_crossing(die_info, source_gid, destination_gid)) value = "dr";
    else if (dax_mz_is_dl_row_crossing(die_info, source_gid, destination_gid)) value = "dl";
    const VIRSK_INSTANCE_ID instance = netlist->get_virsk_instance_id("dr_dl_red_row");
    const BLIX attribute = BLIX::get(BLIX::VALUE{1}, "row_crossing");
    const BLIX symbol = BLIX::get(BLIX::VALUE{1}, value);
    bool result = !attribute.is_null();
    if (result) result = dax_mz_set_virsk_attribute(netlist, attribute, symbol, instance, std::string());
    if (!result) DAX_INTERNAL_ERROR("result", DAX_MZ_ANNOTATOR_SOURCE);
}

bool dax_mz_is_dr_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid)
{
    return dax_mza_row_crossing(die_info, source_gid, destination_gid, 8, 9);
}

bool dax_mz_is_dl_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid)
{
    return dax_mza_row_crossing(die_info, source_gid, destination_gid, 10, 11);
}

void dax_mz_add_atom_debug_info(VIRSK_TIMING_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms)
{
    if (!dax_mza_switches().dump_debug_info) return;
    for (const KRB_ATOM_NODE* atom : atoms) {
        char id[32];
        std::snprintf(id, sizeof id, "ATOM_ID=%d", atom->get_id());
        const int element = atom->get_location_element();
        const std::string element_name = element == 0 ? "INVALID" : "ELEMENT_" + std::to_string(element);
        char location[512];
        std::snprintf(location, sizeof location, "%s X=%d Y=%d SUB=%d", element_name.c_str(),
                      static_cast<int>(atom->get_location_x()), static_cast<int>(atom->get_location_y()),
                      static_cast<int>(atom->get_location_index()));
        std::uint16_t x = 0, y = 0, z = 0;
        int layer = 0;
        dax_get_atom_bcm_location(atom, x, y, z, layer);
        char block[128];
        std::snprintf(block, sizeof block, "X=%d Y=%d Z=%d LAYER=%d", x, y, z, layer);
        netlist->add_debug_info({"ATOMS", id, atom->get_type_info().name, atom->get_string_hpath().c_str(),
                                 "LOCATION", location, "J4H4_LOCATION", block});
    }
}

void dax_mz_add_re_debug_info(VIRSK_TIMING_NETLIST* netlist, std::uint32_t source_gid, std::uint32_t destination_gid)
{
    if (!dax_mza_switches().dump_debug_re_info) return;
    const std::string source = "SRC_RE_GID=" + std::to_string(source_gid);
    const std::string destination = "DST_RE_GID=" + std::to_string(destination_gid);
    netlist->add_debug_info({source.c_str()});
    netlist->add_debug_info({destination.c_str()});
}

void dax_mz_report_arc_enabling_attributes(VIRSK_PORT_ID source, VIRSK_PORT_ID destination,
                                           const VIRSK_TIMING_NETLIST* netlist)
{
    const std::vector<VIRSK_ARC_MODE> modes = netlist->find_attributes_to_enable_timing_arc(source, destination);
    for (const VIRSK_ARC_MODE& mode : modes) {
        bool holds = true;
        for (const VIRSK_ATTRIBUTE_CONDITION& condition : mode)
            if (netlist->get_attribute_value(condition.m_attribute, condition.m_instance) != condition.m_value)
                holds = false;
        if (!holds) continue;
        for (const VIRSK_ATTRIBUTE_CONDITION& condition : mode)
            dax_debug_printf("Attribute %s (instance %s) was correctly set to value %s", condition.m_attribute.cname(),
                             netlist->get_virsk_instance_name(condition.m_instance).c_str(),
                             condition.m_value.cname());
        return;
    }
    dax_debug_printf("Warning: Missing attributes to enable the requested timing arc. One of the following modes "
                     "should be used");
    for (const VIRSK_ARC_MODE& mode : modes) {
        dax_debug_printf("  Mode:");
        for (const VIRSK_ATTRIBUTE_CONDITION& condition : mode)
            dax_debug_printf("    Attribute %s (instance %s) value %s (current %s)", condition.m_attribute.cname(),
                             netlist->get_virsk_instance_name(condition.m_instance).c_str(),
                             condition.m_value.cname(),
                             netlist->get_attribute_value(condition.m_attribute, condition.m_instance).cname());
    }
}
