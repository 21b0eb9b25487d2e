// Clock pulses that reach an RT LAB block from an upstream block of the
// block-level clock network: the pulse netlist of that block is evaluated
// between the two clock routing elements, driven by the routing's slew and
// loaded by the LAB's clock port.
#include "vrl/dax/dax_physical_timing_mz.h"

#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "h/fom_forest.h"
#include "h/vek_hash_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr const char* DAX_MZ_PULSE_SOURCE = "vrl/dax/dax_physical_timing_mz";
// Stands for "no gid". Its top bit is set as well, so it would pass the block-network bit test
// below; code has to rule this value out before it looks at that bit.
constexpr std::uint32_t DAX_MZ_PULSE_NO_GID = 0xFFFFFFFFu;
// Top bit of a gid, carried by routing elements of the block-level clock network. The network's
// nodes store the number without it: 0x80000012 is looked up as 0x12.
constexpr std::uint32_t DAX_MZ_PULSE_BLC_BIT = 0x80000000u;
constexpr int DAX_MZ_PULSE_CLOCK_PORT = 7;
constexpr int DAX_MZ_PULSE_CLOCK_ELEMENT = 282;
constexpr int DAX_MZ_PULSE_CLOCKED_ELEMENT = 281;
constexpr int DAX_MZ_PULSE_SLEW_DEVICE_TRAIT = 25;

[[noreturn]] void dax_mzp_error(const std::string& text)
{
    // The macro must not return. Callers rely on that and go on to use pointers and gids that the
    // failed check would have ruled out, and reaching the line below would be undefined behaviour.
    DAX_INTERNAL_ERROR(text, DAX_MZ_PULSE_SOURCE);
    __builtin_unreachable();
}

// The format attribute lets the compiler check the arguments against the format string, which
// plain varargs would not.
std::string dax_mzp_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string dax_mzp_format(const char* format, ...)
{
    // vsnprintf cuts longer text at 4095 characters and still terminates it, so an overlong path
    // shortens the message rather than overrunning the buffer.
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Returns null when the atom has no such input; both callers check and turn that into an internal
// error.
KRB_ATOM_ITERM* dax_mzp_clock_iterm(const KRB_ATOM_NODE* atom)
{
    return atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(DAX_MZ_PULSE_CLOCK_PORT));
}

// All four values set (unset is about -3e38).
bool dax_mzp_set(const ROZ_SLEW& slew)
{
    // The threshold lies well above the unset marker, so rounding of the marker does not matter:
    // -3e38 fails, while zero and ordinary negative values pass. One unset value makes the whole
    // slew count as unset.
    return std::all_of(std::begin(slew.m_values), std::end(slew.m_values), [](float v) { return v > -1.0e38f; });
}

// Keeps the four values in their order; dax_mzp_slew reverses it index by index, so the two must
// change together.
VIRSK_PORT_CONDITIONS::VALUES dax_mzp_values(const ROZ_SLEW& slew)
{
    return {slew.m_values[0], slew.m_values[1], slew.m_values[2], slew.m_values[3]};
}

ROZ_SLEW dax_mzp_slew(const VIRSK_PORT_CONDITIONS::VALUES& values)
{
    return ROZ_SLEW(values[0], values[1], values[2], values[3]);
}

// False also when there is no current device, in which case propagate_external_pulses tolerates a
// missing routing slew instead of raising an error.
bool dax_mzp_slew_trait()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr &&
           DEV_PART_MANAGER().test_device_trait_of(device->get_device_enum(),
                                                   static_cast<DEV_DEVICE_TRAIT_ENUM>(DAX_MZ_PULSE_SLEW_DEVICE_TRAIT));
}

} // namespace

// Finds the two routing elements between which the upstream pulse block sits. If the atom's clock
// input has a routing hop, it climbs the hop parents; otherwise it looks the destination up by
// location and climbs the block-level clock network to its root. On return both gids are valid,
// since anything less is an internal error. A source_hop of -1 tells the caller that the second
// way was taken.
void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::find_upstream_clock_re_gids(const KRB_ATOM_NODE* atom,
                                                                   std::uint32_t& source_gid,
                                                                   std::uint32_t& destination_gid, int& source_hop,
                                                                   int& destination_hop, int source_kind,
                                                                   int destination_kind) const
{
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    const ROZ_RE_HOP_MANAGER* hops = api != nullptr ? api->get_re_hop_manager() : nullptr;
    // A null api ends here too, which is why the later lines can dereference it unchecked.
    if (hops == nullptr)
        dax_mzp_error(dax_mzp_format("Atom %s requires RE hop information to correctly annotate, but the RE hop "
                                     "manager could not be loaded.",
                                     atom->get_string_hpath().c_str()));
    // The outputs start as "not found" whatever the caller passed in; the walk uses the
    // destination gid as its state, and the final check relies on both.
    source_gid = destination_gid = DAX_MZ_PULSE_NO_GID;
    source_hop = destination_hop = -1;
    const KRB_ATOM_ITERM* clock = dax_mzp_clock_iterm(atom);
    if (clock == nullptr) dax_mzp_error(dax_mzp_format("Could not find clock iterm for atom %s", atom->get_string_hpath().c_str()));
    const int clock_hop = hops->get_re_hop_for_iterm(clock);
    const MOLP_DIE_INFO* die = api->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die != nullptr ? die->get_route_info() : nullptr;

    // The clock input has no routing hop, so the destination comes from the atom's location and
    // the source from the root of its tree in the network. Both hops stay -1.
    if (clock_hop == -1) {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        const DEV_DIE_INFO* dev_die = device != nullptr ? device->get_die_info() : nullptr;
        destination_gid = HEP_DEV_UTPL_UTIL::get_utpl_clock_route_gid(dev_die, atom->get_location_index(),
                                                                      destination_kind);
        if (destination_gid == DAX_MZ_PULSE_NO_GID) dax_mzp_error("dst_re_gid != DEV_ILLEGAL_GLOBAL_ID");
        KRB_CHIP_DB_ENTRY* chip = api->get_chip_db_entry();
        const KRB_CHIP_DB_ENTRY::RE_NETWORK* network = chip != nullptr ? chip->get_blc_re_network() : nullptr;
        // Free ids are holes in the forest's numbering. They are left out of the count and of the
        // table, because their data belongs to no node.
        std::size_t live = 0;
        if (network != nullptr)
            for (int id = 0; id < static_cast<int>(network->num_node_ids()); ++id)
                if (!network->is_free(id)) ++live;
        // Room for the live nodes plus a quarter, rounded up, with at least 24 assumed: 10 live
        // nodes give (24 * 5 + 3) / 4 = 30, and 100 give 125.
        VEK_HASH_LITE<int, int> lookup((std::max<std::size_t>(live, 24) * 5 + 3) / 4);
        if (network != nullptr)
            for (int id = 0; id < static_cast<int>(network->num_node_ids()); ++id)
                if (!network->is_free(id)) lookup.insert(network->data(id), id);
        // The table is keyed by node data, which lacks the block-network bit, so the bit is
        // cleared first. A null network leaves the table empty and fails the next check, so the
        // climb below never dereferences it.
        const auto found = lookup.find(static_cast<int>(destination_gid & ~DAX_MZ_PULSE_BLC_BIT));
        if (found == lookup.end()) dax_mzp_error("it != blc_network_lookup.end()");
        // Climbs to the root, the node without a parent. If the destination is itself a root, the
        // source is taken from that same node.
        int node = found->second;
        while (network->parent(node) != FOM::INVALID_ID) node = network->parent(node);
        // Without route information the source stays "not found" and the check at the end reports
        // it.
        source_gid = route != nullptr ? route->get_global_id(0, network->data(node)) : DAX_MZ_PULSE_NO_GID;
    } else {
        // Starts at the parent of the clock input's hop and moves upstream. The first element of
        // destination_kind becomes the destination, and the search for source_kind begins only
        // above it. With both kinds 282 and a chain of clock input, 282 (A), another kind, 282
        // (B), the destination is A and the source is B.
        for (int hop = hops->get_parent(clock_hop); hop != -1; hop = hops->get_parent(hop)) {
            const std::uint32_t gid = hops->get_gid(hop);
            // Must come before the bit test: the "no gid" value has that bit set and would
            // otherwise be taken for an element of the block network.
            if (gid == DAX_MZ_PULSE_NO_GID) {
                char text[128];
                std::snprintf(text, sizeof text, "Could not find gid for re_hop %d", hop);
                dax_mzp_error(text);
            }
            // A gid without the bit has left the block-level network, so the climb ends. Whatever
            // has not been found by then is reported by the check after the branches.
            if ((gid & DAX_MZ_PULSE_BLC_BIT) == 0) break;
            const MOLP_ROUTE_ELEMENT* element = route != nullptr ? route->get_route_element(gid) : nullptr;
            if (element == nullptr) {
                char text[128];
                std::snprintf(text, sizeof text, "Could not find the MOLP_ROUTE_ELEMENT for gid %u", gid);
                dax_mzp_error(text);
            }
            const int kind = static_cast<int>(element->get_element_enum());
            // The destination gid doubles as the state of the search. Because of the else below,
            // one hop cannot serve as both ends even when the two kinds are equal.
            if (destination_gid == DAX_MZ_PULSE_NO_GID) {
                if (kind == destination_kind) {
                    destination_gid = gid;
                    destination_hop = hop;
                }
            } else if (kind == source_kind) {
                source_gid = gid;
                source_hop = hop;
                break;
            }
        }
    }
    if (source_gid == DAX_MZ_PULSE_NO_GID || destination_gid == DAX_MZ_PULSE_NO_GID)
        dax_mzp_error(dax_mzp_format("Could not find RE GIDs for source and/or destination clock ports of upstream BCM "
                                     "for atom %s.",
                                     atom->get_string_hpath().c_str()));
    // The hop handed back is that of the clock input itself, or -1 if it has none. The caller
    // reads the input's slew and files the resulting pulse slews under this id.
    destination_hop = clock_hop;
}

// For each clocked atom of an RT LAB, finds the upstream element pair, builds and configures the
// pulse block's netlist, sets slew and load per corner, then adds its arcs to pulse_arcs and its
// output slews to hop_results. Atoms fed by the same destination element share one evaluation.
// Pulse_netlist is replaced along the way, so the caller ends up owning the last one built.
void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::propagate_external_pulses(
    const WAPL_CHIP& chip, const std::map<int, KRB_ATOM_NODE*>& atoms, const std::string& netlist_type,
    std::vector<VIRSK_TIMING_ARC>& pulse_arcs, DAX_SLEW_TABLE& hop_results, const J4H4_PORT_MAP_DB* port_map_db,
    DAX_BLOCK_PORT_MAP_DATA& port_map, VIRSK_TIMING_NETLIST& netlist, std::unique_ptr<VIRSK_TIMING_NETLIST>& pulse_netlist) const
{
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    if (api == nullptr) dax_mzp_error("m_timing_api != NULL");
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DIE_INFO* dev_die = device != nullptr ? device->get_die_info() : nullptr;
    const MOLP_DIE_INFO* die = api->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die != nullptr ? die->get_route_info() : nullptr;
    const bool rt_lab = netlist_type == "rt_lab" || netlist_type == "cw_rt_lab_base";
    // Maps a destination gid already evaluated to the clock hop its slews were filed under.
    VEK_HASH_LITE<std::uint32_t, int> done(60);

    // The map is ordered by atom id, so among atoms sharing a destination element the one with the
    // lowest id is tried first.
    for (const auto& [atom_id, atom] : atoms) {
        // Looked up before the block type is tested, so an atom without an element description is
        // an internal error in other blocks too.
        const DEV_ELEMENT_DESC* desc = dev_die != nullptr ? dev_die->get_element_desc(atom->get_location_index()) : nullptr;
        if (desc == nullptr) {
            char text[4096];
            std::snprintf(text, sizeof text, "Could not find the DEV_ELEMENT_DESC for atom %s with gid %u",
                          atom->get_string_hpath().c_str(), atom->get_location_index());
            dax_mzp_error(text);
        }
        const int kind = static_cast<int>(desc->get_element_enum());
        if (!rt_lab || (kind != DAX_MZ_PULSE_CLOCKED_ELEMENT && kind != DAX_MZ_PULSE_CLOCK_ELEMENT)) continue;

        std::uint32_t source_gid = 0, destination_gid = 0;
        int source_hop = -1, destination_hop = -1;
        // Both ends are asked for with the same element kind; the nearest one upstream is the
        // destination and the next one the source.
        find_upstream_clock_re_gids(atom, source_gid, destination_gid, source_hop, destination_hop,
                                    DAX_MZ_PULSE_CLOCK_ELEMENT, DAX_MZ_PULSE_CLOCK_ELEMENT);
        // The arcs for this element are already in pulse_arcs, and adding them again would
        // duplicate them. Only the slews are copied, to this atom's own clock hop, if it has one.
        const auto seen = done.find(destination_gid);
        if (seen != done.end()) {
            if (destination_hop != -1) {
                const auto shared = hop_results.find(seen->second);
                if (shared != hop_results.end()) hop_results[destination_hop] = shared->second;
            }
            continue;
        }

        const WAPL_INSTANCE instance = api->get_instance_given_blc_re_gid(chip, source_gid);
        const std::string source_name = dax_get_route_element_name(route, source_gid);
        const std::string destination_name = dax_get_route_element_name(route, destination_gid);
        const DAX_MZ_GENERIC_ATOM_TRANSLATOR* translator = api->get_generic_atom_translator();
        const std::string pulse_type = translator != nullptr ? translator->get_netlist_type(instance, nullptr) : "";
        if (api->get_num_corners() == 0) dax_mzp_error("m_timing_api->get_num_corners() > 0");
        // A netlist left by an earlier atom, or passed in by the caller, must have the same type:
        // one call cannot mix pulse block types.
        if (pulse_netlist && pulse_netlist->get_ip_type_name() != pulse_type)
            dax_mzp_error("netlist_type == pulse_netlist_type");
        const VIRSK_TIMING_NETLIST_MANAGER* manager = api->get_netlist_manager();
        // A registered prototype of the type first, else the loaded database's type.
        pulse_netlist = manager != nullptr ? manager->generate_netlist(pulse_type, instance.get_name().cname()) : nullptr;
        // A null manager skips both attempts. The assignment above has by then dropped any earlier
        // netlist, so the check below fails instead of reusing it.
        if (!pulse_netlist && manager != nullptr) pulse_netlist = manager->generate_netlist(pulse_type);
        if (!pulse_netlist) dax_mzp_error("pulse_netlist");

        const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(get_block_type().m_family), pulse_type,
                                      dax_mz_cc_dcm_type_of(pulse_type) <= DAX_MZ_CC_DCM_IO_V0_MZ4};
        DAX_PORT_MAP_DATA pulse_map(pulse_netlist->get_timing_modules_interface(), &naming, chip.get_device(), instance,
                                    api->get_virsk_port_id_cache());
        const std::string instance_path = pulse_map.get_instance_path(instance);
        const std::string source_path = instance_path + "/" + source_name;
        const std::string destination_path = instance_path + "/" + destination_name;
        const int family = get_block_type().m_family;
        pulse_netlist->set_miradonte_family(family == 15 || family == 47);
        configure_instance(instance_path, instance, chip, pulse_netlist.get());
        // Both ports are looked up and logged before the atom is skipped, so one run shows every
        // name that failed. A missing port is not an error here.
        const VIRSK_PORT_ID source_port = pulse_netlist->get_virsk_port_id(source_path);
        const VIRSK_PORT_ID destination_port = pulse_netlist->get_virsk_port_id(destination_path);
        if (source_port == VIRSK_ILLEGAL_PORT_ID) dax_debug_printf("Failed to find virsk port %s", source_path.c_str());
        if (destination_port == VIRSK_ILLEGAL_PORT_ID)
            dax_debug_printf("Failed to find virsk port %s", destination_path.c_str());
        if (source_port == VIRSK_ILLEGAL_PORT_ID || destination_port == VIRSK_ILLEGAL_PORT_ID) continue;

        pulse_netlist->set_port_used(source_port, 1);
        pulse_netlist->set_port_used(destination_port, 256);
        dax_mz_add_re_debug_info(pulse_netlist.get(), source_gid, destination_gid);
        const KRB_ATOM_ITERM* clock = dax_mzp_clock_iterm(atom);
        if (clock == nullptr) dax_mzp_error("dst_iterm != nullptr");
        if (port_map_db == nullptr) dax_mzp_error("j4h4_port_map_db != NULL");
        const auto& mapped = port_map_db->get_physical_ports(J4H4_LOGICAL_PORT_FACTORY::create(clock),
                                                             DAX_PORT_MAP_DATA::MAP_TYPE_TIMING);
        // The load is read from a single LAB port, so no mapping or several are errors; with
        // several, the message lists them all.
        if (mapped.size() != 1) {
            char text[4096];
            std::snprintf(text, sizeof text, "Expected only 1 portmapping for clock iterm on atom %s, but found %d",
                          atom->get_string_hpath().c_str(), static_cast<int>(mapped.size()));
            std::string message = text;
            if (mapped.size() > 1) {
                message += "\n\tPort Maps:\n";
                for (std::uint64_t key : mapped)
                    message += "\t\t" + chip.get_device()->get_printable_port_name(key) + "\n";
            }
            dax_mzp_error(message);
        }
        // This id belongs to the LAB's netlist, while source_port and destination_port belong to
        // the pulse netlist. The ids must not be used across the two.
        const VIRSK_PORT_ID lab_clock = port_map.get_virsk_port_id(mapped.front());

        // Without routing hops there is no slew to look up, so neither input slew nor output load
        // is set and the netlist keeps what it has.
        if (source_hop != -1) {
            if (destination_hop == -1) dax_mzp_error("dst_iterm_id != ROZ_ILLEGAL_ID");
            // The same index c selects the corner in the routing delays, the pulse netlist and the
            // LAB netlist, so all three must number corners alike.
            for (std::size_t c = 0; c < api->get_num_corners(); ++c) {
                const ROZ_RE_HOP_DELAYS* delays = api->get_corner(c).m_re_hop_delays;
                const ROZ_SLEW slew = delays != nullptr ? delays->get_iterm_slew(destination_hop) : ROZ_SLEW();
                if (dax_mzp_set(slew)) {
                    pulse_netlist->get_port_conditions().set_input_slew(source_port, c, dax_mzp_values(slew));
                } else if (!cfg_is_on("dax_skip_routing_dat", false) && dax_mzp_slew_trait()) {
                    char text[4096];
                    std::snprintf(text, sizeof text,
                                  "Expected to find a slew in the slew cache for port %s (gid: %s / %u) during "
                                  "external pulse propagation",
                                  source_path.c_str(), destination_name.c_str(), destination_gid);
                    dax_mzp_error(text);
                }
                // The pulse block's output drives the LAB's clock port, so that port's input
                // capacitance in the same corner is its load.
                pulse_netlist->get_port_conditions().set_output_load(
                    destination_port, c, netlist.get_port_conditions().get_input_capacitance(lab_clock, c));
            }
        }
        std::vector<VIRSK_TIMING_ARC> arcs;
        // Collected after the slews and loads are in place. Arcs that start at the source port are
        // moved out of the local vector and appended to those of earlier atoms.
        collect_netlist_arcs(*pulse_netlist, arcs, api->is_detailed_timing_enabled());
        for (VIRSK_TIMING_ARC& arc : arcs)
            if (arc.m_src == source_port) pulse_arcs.push_back(std::move(arc));
        if (pulse_arcs.empty()) {
            // A clock that enters without routing hops and finds no pulse
            // arcs leaves this atom without pulses; the others still get
            // theirs.
            if (source_hop == -1) continue;
            // Dumped before the error is raised, because the message sends the reader to the
            // resulting info file.
            dax_dump_virsk_netlist_info(*pulse_netlist);
            char text[4096];
            std::snprintf(text, sizeof text,
                          "Could not find any arcs between ports %s and %s to feed atom (%u) %s (see "
                          "virsk_netlist_%s.info for config)",
                          source_path.c_str(), destination_path.c_str(), static_cast<unsigned>(atom_id),
                          atom->get_string_hpath().c_str(), pulse_netlist->get_name().c_str());
            dax_mzp_error(text);
        }
        // Slews are appended in corner order, so in an entry that starts empty position c is
        // corner c. Without a clock hop there is no key to file them under.
        if (destination_hop != -1)
            for (std::size_t c = 0; c < api->get_num_corners(); ++c)
                hop_results[destination_hop].push_back(dax_mzp_slew(pulse_netlist->get_output_slew(destination_port, c)));
        // Reached only after a full evaluation. An atom skipped earlier is not recorded, so the
        // next one with the same destination element tries again.
        done.insert(destination_gid, destination_hop);
    }
}
