// The MIRADONTE block annotator: cell timing of one block group, the arcs of
// routing elements through a block instance and of core-periphery
// crossings, the "dr_dl_red_row" row-crossing setting and the annotator's
// debug output.
#include "vrl/dax/dax_physical_timing_mz.h"

#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_core_periph_crossing.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_vune/vune_types.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

namespace {

// Passed as the source name to the internal errors and the warning raised from the member
// functions below.
constexpr const char* DAX_MZ_ANNOTATOR_SOURCE = "vrl/dax/dax_physical_timing_mz";

// The initial values match the fallbacks that dax_mza_read_switches passes for the four plain
// settings, so an empty configuration leaves them as they are here.
struct DAX_MZ_ANNOTATOR_SWITCHES {
    bool use_external_pulse_flow = true;
    bool dump_debug_info = false;
    bool dump_debug_re_info = false;
    bool lazy_configuration = true;
    bool routing_debug = false;
};

// Takes one snapshot of the configuration. Four switches are read by name with a fallback;
// routing_debug goes through the routing elements' own key table, so its default is decided there.
DAX_MZ_ANNOTATOR_SWITCHES dax_mza_read_switches()
{
    DAX_MZ_ANNOTATOR_SWITCHES switches;
    switches.use_external_pulse_flow = cfg_is_on("dax_use_external_pulse_flow", true);
    switches.dump_debug_info = cfg_is_on("DAX_DUMP_DEBUG_INFO", false);
    switches.dump_debug_re_info = cfg_is_on("DAX_DUMP_DEBUG_RE_INFO", false);
    switches.lazy_configuration = cfg_is_on("dax_lazy_configuration", true);
    switches.routing_debug = dax_re_switch_on(dax_re_key::j4h4_routing_debug);
    return switches;
}

// The switches as read last: records never freed, so workers read the
// current one without a lock while a test reloads them.
struct DAX_MZA_SWITCH_STORE {
    // Serialises publishers, that is the first read and any reload. A reader that finds `current`
    // set does not take it.
    std::mutex mutex;
    // Holds pointers and not the records themselves, so a record keeps its address when the vector
    // grows and references handed out earlier stay valid.
    std::vector<std::unique_ptr<const DAX_MZ_ANNOTATOR_SWITCHES>> all;
    // Null until the first publication, which is how dax_mza_switches knows that the configuration
    // has not been read yet.
    std::atomic<const DAX_MZ_ANNOTATOR_SWITCHES*> current{nullptr};
};

DAX_MZA_SWITCH_STORE& dax_mza_switch_store()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe, so the store needs no set-up call.
    static DAX_MZA_SWITCH_STORE store;
    return store;
}

// The caller must hold store.mutex, since the vector is changed without further protection. The
// configuration is read under that lock too, so records are published in the order they were read.
void dax_mza_publish_switches(DAX_MZA_SWITCH_STORE& store)
{
    store.all.push_back(std::make_unique<const DAX_MZ_ANNOTATOR_SWITCHES>(dax_mza_read_switches()));
    // The record is complete and owned by the vector before its address is published. The release
    // store pairs with the acquire loads in dax_mza_switches, so a reader that sees the pointer
    // also sees the filled fields.
    store.current.store(store.all.back().get(), std::memory_order_release);
}

// Returns a reference to an immutable record. After a reload the reference still shows the old
// values, so code that needs consistent settings should fetch it once and keep it.
const DAX_MZ_ANNOTATOR_SWITCHES& dax_mza_switches()
{
    DAX_MZA_SWITCH_STORE& store = dax_mza_switch_store();
    if (const DAX_MZ_ANNOTATOR_SWITCHES* read = store.current.load(std::memory_order_acquire)) return *read;
    std::lock_guard<std::mutex> lock(store.mutex);
    // Second test under the lock: two threads may both have seen null above, and the one that gets
    // the lock later must not publish another record.
    if (store.current.load(std::memory_order_acquire) == nullptr) dax_mza_publish_switches(store);
    return *store.current.load(std::memory_order_acquire);
}

// Both die queries hold for the two elements, which share a column with the
// source at most two rows above the destination.
bool dax_mza_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid,
                          int source_query, int destination_query)
{
    // Without die information no crossing can be proved, so the answer is false.
    // set_row_crossing_attribute relies on this to fall back to "normal".
    if (die_info == nullptr) return false;
    bool source_holds = false;
    bool destination_holds = false;
    // A query that fails counts the same as one that answers false. The source is asked first, and
    // the locations are fetched only once both elements have passed.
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
    // Combinational arcs belong here too, so they may take the neighbour route in
    // dax_mza_filter_pulse_arcs. Without a neighbour they are judged by port name there, while the
    // two pulse-width kinds are dropped.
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
    // Marks a delay slot that carries no value, as opposed to a real delay of zero.
    constexpr float unset = KEVO_DETAILED_TIMING_ARC::UNSET;
    std::vector<VIRSK_TIMING_ARC> kept;
    // Kept arcs are moved out of the input, so the caller must not use `arcs` afterwards.
    // annotate_cell_timing passes a vector local to its pulse block and lets it go.
    for (VIRSK_TIMING_ARC& arc : arcs) {
        const VIRSK_PORT_ID port = arc.m_dst;
        if (dax_mza_is_pulse_kind(arc.m_timing_type) && pulse_netlist != nullptr) {
            const VIRSK_TIMING_MODULES_INTERFACE* modules = pulse_netlist->get_timing_modules_interface();
            // A netlist without a modules interface yields an empty name, which sends the arc on
            // to the ordinary tests below.
            const std::string neighbour = modules != nullptr ? modules->get_neighbour_pulse_port_name(port) : "";
            if (!neighbour.empty()) {
                const VIRSK_PORT_ID neighbour_port = netlist.get_virsk_port_id(neighbour);
                // A neighbour name that does not resolve in the block's netlist only loses its
                // used mark; the arc still gets the extra step and is kept.
                if (neighbour_port != VIRSK_ILLEGAL_PORT_ID) netlist.set_port_used(neighbour_port, 1);
                KEVO_DETAILED_TIMING_NODE node;
                node.m_name = neighbour;
                KEVO_DETAILED_TIMING_ARC hack;
                hack.m_label = "HACKP";
                // In each half of the eight slots the first and last are zero and the middle two
                // unset: slots 0, 3, 4 and 7 add no delay, and slots 1, 2, 5 and 6 offer no
                // transition.
                const float delays[8] = {0, unset, unset, 0, 0, unset, unset, 0};
                for (int i = 0; i < 8; ++i) hack.m_delays[i] = delays[i];
                // The step is appended to the corners that already hold a detailed path. A corner
                // without one is left as it is, since there is nothing to extend.
                for (VIRSK_ARC_CORNER& corner : arc.m_corners)
                    if (corner.m_detailed.exists()) corner.m_detailed.append_arc(node, hack);
                kept.push_back(std::move(arc));
                continue;
            }
        }
        // Reached by pulse-width arcs that found no neighbour port. The test must come before the
        // name test below, which would otherwise keep those whose port is named in the pulse
        // netlist.
        if (arc.m_timing_type == VIRSK_TIMING_PULSE_WIDTH_HIGH || arc.m_timing_type == VIRSK_TIMING_PULSE_WIDTH_LOW)
            continue;
        // With no pulse netlist nothing passes this test, and the neighbour branch is closed as
        // well, so the result is empty.
        if (pulse_netlist != nullptr && !pulse_netlist->get_port_name(port).empty()) kept.push_back(std::move(arc));
    }
    return kept;
}

// Source and destination marks of an evaluated arc.
constexpr std::uint32_t DAX_MZA_SOURCE_MARK = 1;
// The two marks use separate bits, 0 and 8, so a source and a destination can be told apart by the
// value given to set_port_used.
constexpr std::uint32_t DAX_MZA_DESTINATION_MARK = 256;

} // namespace

void dax_mz_annotator_reload_switches()
{
    // Adds a record and leaves the old ones in place, so threads still working with an earlier
    // reference are not disturbed. Later calls of dax_mza_switches see the new values.
    DAX_MZA_SWITCH_STORE& store = dax_mza_switch_store();
    std::lock_guard<std::mutex> lock(store.mutex);
    dax_mza_publish_switches(store);
}

// Maps the atoms to ports, configures the instance, brings in pulse arcs from outside the block if
// wanted, and then has annotate_block_group fill the sink. It returns true whenever it reaches the
// end; a missing netlist or API is raised as an internal error instead.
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

    const DAX_BLOCK_NAMING naming = dax_block_naming_of(get_block_type());
    DAX_BLOCK_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, chip.get_device(), instance,
                                     api->get_virsk_port_id_cache());
    // The vector is rebuilt because a vector of pointers to mutable atoms does not convert to one
    // of pointers to const atoms. The atoms themselves are not copied.
    port_map.map_atom_ports(netlist, std::vector<const KRB_ATOM_NODE*>(atoms.begin(), atoms.end()), port_map_db);
    configure_instance(port_map.get_instance_path(instance), instance, chip, netlist);

    // These three are declared outside the pulse branch because annotate_block_group takes them
    // either way. With the pulse flow off it receives an empty arc list, an untouched slew table
    // and a null pulse netlist.
    std::vector<VIRSK_TIMING_ARC> kept_pulse_arcs;
    DAX_SLEW_TABLE hop_results;
    std::unique_ptr<VIRSK_TIMING_NETLIST> pulse_netlist;
    // Both conditions are needed: the switch permits the flow, and the netlist must carry the
    // trait.
    if (dax_mza_switches().use_external_pulse_flow && netlist->has_bcm_trait(16)) {
        std::vector<VIRSK_TIMING_ARC> pulse_arcs;
        propagate_external_pulses(chip, atoms_by_id, get_netlist_type(), pulse_arcs, hop_results, port_map_db,
                                  port_map, *netlist, pulse_netlist);
        // Filtering needs the pulse netlist that propagate_external_pulses has just set up, and it
        // may mark ports of the block's netlist as used, so it runs before the block group is
        // annotated.
        kept_pulse_arcs = dax_mza_filter_pulse_arcs(pulse_arcs, pulse_netlist.get(), *netlist);
    }
    annotate_block_group(&sink, atoms_by_id, *netlist, pulse_netlist.get(), port_map, &hop_results, &kept_pulse_arcs,
                         port_map_db, block_dump);
    dax_mz_add_atom_debug_info(netlist, atoms);
    return true;
}

// Turns the two port names into port ids below the instance's path, marks them and times the pair
// through annotate_port_pair. With no_configure the netlist's attributes are taken as they stand,
// and a port that cannot be found counts as a zero-delay arc rather than an error.
bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::annotate_re_arc_through_instance(
    const WAPL_INSTANCE& bcm_instance, const WAPL_INSTANCE& top_instance, std::uint32_t source_gid,
    std::uint32_t destination_gid, const std::string& source_port, const std::string& destination_port,
    VIRSK_TIMING_NETLIST* netlist, DAX_RE_DELAYS& delays, const ROZ_SLEW& input_slew, const ROZ_CAP& load,
    const VUNE_PI_MODEL_PAIR* pi_models, ROZ_SLEW& output_slew, bool no_configure) const
{
    if (netlist == nullptr) DAX_INTERNAL_ERROR("netlist != NULL", DAX_MZ_ANNOTATOR_SOURCE);
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    if (api == nullptr) DAX_INTERNAL_ERROR("m_timing_api != NULL", DAX_MZ_ANNOTATOR_SOURCE);
    const DAX_BLOCK_NAMING naming = dax_block_naming_of(get_block_type());
    // The port map is built for the top instance, while the path of the two ports comes from
    // bcm_instance. Swapping them would look the ports up under the wrong path.
    DAX_BLOCK_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, top_instance.get_device(),
                                     top_instance, api->get_virsk_port_id_cache());
    const std::string path = port_map.get_instance_path(bcm_instance);
    // Port names are relative to the instance: path "a/b" with port "c" gives "a/b/c".
    const std::string source_path = path + "/" + source_port;
    const std::string destination_path = path + "/" + destination_port;
    const VIRSK_PORT_ID source = netlist->get_virsk_port_id(source_path);
    const VIRSK_PORT_ID destination = netlist->get_virsk_port_id(destination_path);

    if (source != VIRSK_ILLEGAL_PORT_ID && destination != VIRSK_ILLEGAL_PORT_ID) {
        if (!no_configure) {
            const WAPL_CHIP* chip = top_instance.get_chip();
            if (chip == nullptr) DAX_INTERNAL_ERROR("top_instance.is_valid()", DAX_MZ_ANNOTATOR_SOURCE);
            configure_instance(port_map.get_instance_path(top_instance), top_instance, *chip, netlist);
        }
        netlist->set_port_used(source, DAX_MZA_SOURCE_MARK);
        netlist->set_port_used(destination, DAX_MZA_DESTINATION_MARK);
        dax_mz_add_re_debug_info(netlist, source_gid, destination_gid);
        const DAX_MZ_ANNOTATOR_SWITCHES& switches = dax_mza_switches();
        // The report compares the attributes' current values with those the arc needs, so it is
        // printed only when this call has just configured the instance and lazy configuration is
        // off.
        if (!no_configure && !switches.lazy_configuration && switches.routing_debug)
            dax_mz_report_arc_enabling_attributes(source, destination, netlist);
        if (pi_models != nullptr) {
            // The pi load is set for corner 0 alone, so a netlist with more corners would leave
            // the others without it.
            if (netlist->get_num_corners() != 1) DAX_INTERNAL_ERROR("netlist->ncorners() == 1", DAX_MZ_ANNOTATOR_SOURCE);
            const auto pi = [](const VUNE_PI_MODEL& m) {
                return VIRSK_PORT_CONDITIONS::PI_LOAD{static_cast<float>(m.c_near), static_cast<float>(m.r),
                                                      static_cast<float>(m.c_far)};
            };
            netlist->get_port_conditions().set_output_pi_load(destination, 0, pi(pi_models->rise),
                                                              pi(pi_models->fall));
        }
        return annotate_port_pair(netlist, port_map, delays, input_slew, load, output_slew, source, destination,
                                  no_configure);
    }
    // Here at least one port id is illegal. The arc gets zero delay and counts as done;
    // output_slew is not written.
    if (no_configure) {
        dax_re_delays_zero(delays);
        return true;
    }
    const BLIX top_name = top_instance.get_name();
    const std::string text = "Conversion from RE GID to VIRSK ID failure (" +
                             std::string(top_name.is_null() ? "" : top_name.cname()) + "):\nSrc: GID " +
                             std::to_string(source_gid) + " (" + source_path + ") \nDst: GID " +
                             std::to_string(destination_gid) + " (" + destination_path + ")\n";
    // With the bypass switch on, the text goes to the debug output and the call returns false.
    // Neither the delays nor the output slew have been written then, so the caller must not read
    // them.
    if (!dax_physical_timing_switches().bypass_missing_virsk_port_ie)
        DAX_INTERNAL_ERROR(text, DAX_MZ_ANNOTATOR_SOURCE);
    dax_debug_printf("%s", text.c_str());
    return false;
}

// Times a crossing that is known only by its two element ids. The ids are translated to full port
// names, the names to port ids, and the pair is timed without load. With tolerate set, a failed id
// lookup becomes a warning and zero delays.
bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::annotate_fcd_crf_arc(const WAPL_CHIP& chip, std::uint32_t source_gid,
                                                            std::uint32_t destination_gid,
                                                            VIRSK_TIMING_NETLIST* netlist, DAX_RE_DELAYS& delays,
                                                            const ROZ_SLEW& input_slew, ROZ_SLEW& output_slew,
                                                            bool tolerate) const
{
    if (netlist == nullptr) DAX_INTERNAL_ERROR("netlist != NULL", DAX_MZ_ANNOTATOR_SOURCE);
    const DAX_PHYSICAL_TIMING_API* api = get_timing_api();
    if (api == nullptr) DAX_INTERNAL_ERROR("m_timing_api != NULL", DAX_MZ_ANNOTATOR_SOURCE);
    const DAX_BLOCK_NAMING naming = dax_block_naming_of(get_block_type());
    // A crossing is tied to the chip and not to one block, hence the empty instance.
    DAX_BLOCK_PORT_MAP_DATA port_map(netlist->get_timing_modules_interface(), &naming, chip.get_device(),
                                     WAPL_INSTANCE(), api->get_virsk_port_id_cache());
    std::string source_name;
    std::string destination_name;
    if (!dax_mz_get_crossing_port_names(get_block_type(), chip, source_gid, destination_gid, source_name,
                                        destination_name, tolerate)) {
        // No port names exist for this pair, so it adds no delay. That is a valid result and not a
        // failure, and the port lookup is skipped.
        dax_re_delays_zero(delays);
        return true;
    }
    const VIRSK_PORT_ID source = netlist->get_virsk_port_id(source_name);
    const VIRSK_PORT_ID destination = netlist->get_virsk_port_id(destination_name);
    if (source == VIRSK_ILLEGAL_PORT_ID || destination == VIRSK_ILLEGAL_PORT_ID) {
        const std::string s = std::to_string(source_gid);
        const std::string d = std::to_string(destination_gid);
        const std::string text = "Failed to convert FCD/CRF arc " + s + "->" + d + ". Translations are\nSRC - [RE_GID:" +
                                 s + "] [port_name:" + source_name + "]\nDST - [RE_GID:" + d +
                                 "] [port_name:" + destination_name + "]\n";
        if (!tolerate) DAX_INTERNAL_ERROR(text, DAX_MZ_ANNOTATOR_SOURCE);
        gen_hack_warning(DAX_MZ_ANNOTATOR_SOURCE, __LINE__, "the timing team", 208451, text.c_str());
        dax_re_delays_zero(delays);
        return true;
    }
    // The attribute has to be set before the pair is timed. It is set on an instance that bears
    // the same name as this netlist type, so other types are left alone.
    if (get_netlist_type() == "dr_dl_red_row") set_row_crossing_attribute(netlist, source_gid, destination_gid);
    netlist->set_port_used(source, DAX_MZA_SOURCE_MARK);
    netlist->set_port_used(destination, DAX_MZA_DESTINATION_MARK);
    dax_mz_add_re_debug_info(netlist, source_gid, destination_gid);
    // Takes the part before the first slash: "top/sub/port" gives "top". A name without a slash is
    // used whole, because find then returns npos and substr runs to the end.
    netlist->set_top_level_instance_name(destination_name.substr(0, destination_name.find('/')).c_str());
    ROZ_CAP no_load;
    // The load is zeroed value by value, so the result does not depend on what a
    // default-constructed ROZ_CAP holds.
    for (float& v : no_load.m_values) v = 0.0f;
    return annotate_port_pair(netlist, port_map, delays, input_slew, no_load, output_slew, source, destination, false);
}

void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ::set_row_crossing_attribute(VIRSK_TIMING_NETLIST* netlist,
                                                                  std::uint32_t source_gid,
                                                                  std::uint32_t destination_gid) const
{
    // A missing timing API gives a null die_info, for which both crossing tests answer false, so
    // the value stays "normal".
    const MOLP_DIE_INFO* die_info = get_timing_api() != nullptr ? get_timing_api()->get_molp_die_info() : nullptr;
    const char* value = "normal";
    // The order decides a tie: a pair that passes both tests is set to "dr".
    if (dax_mz_is_dr_row_crossing(die_info, source_gid, destination_gid)) value = "dr";
    else if (dax_mz_is_dl_row_crossing(die_info, source_gid, destination_gid)) value = "dl";
    const VIRSK_INSTANCE_ID instance = netlist->get_virsk_instance_id("dr_dl_red_row");
    const BLIX attribute = BLIX::get(BLIX::VALUE{1}, "row_crossing");
    const BLIX symbol = BLIX::get(BLIX::VALUE{1}, value);
    bool result = !attribute.is_null();
    // Tried only when the attribute name resolved to a symbol. An unresolved name and a failed
    // assignment end in the same internal error below.
    if (result) result = dax_mz_set_virsk_attribute(netlist, attribute, symbol, instance, std::string());
    if (!result) DAX_INTERNAL_ERROR("result", DAX_MZ_ANNOTATOR_SOURCE);
}

bool dax_mz_is_dr_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid)
{
    // Query 8 is asked of the source and 9 of the destination. The dl variant differs only in
    // using 10 and 11, so changes to the location rule belong in the shared helper.
    return dax_mza_row_crossing(die_info, source_gid, destination_gid, 8, 9);
}

bool dax_mz_is_dl_row_crossing(const MOLP_DIE_INFO* die_info, std::uint32_t source_gid, std::uint32_t destination_gid)
{
    return dax_mza_row_crossing(die_info, source_gid, destination_gid, 10, 11);
}

void dax_mz_add_atom_debug_info(VIRSK_TIMING_NETLIST* netlist, const std::vector<KRB_ATOM_NODE*>& atoms)
{
    // Tested once before the loop, so a normal run pays for one switch read and no string
    // formatting.
    if (!dax_mza_switches().dump_debug_info) return;
    for (const KRB_ATOM_NODE* atom : atoms) {
        char id[32];
        // With 32-bit ints the longest text is "ATOM_ID=-2147483648", 19 characters and the
        // terminator, which fits in the 32 bytes.
        std::snprintf(id, sizeof id, "ATOM_ID=%d", atom->get_id());
        const int element = atom->get_location_element();
        // Element 0 stands for no location and prints as INVALID; element 7, say, prints as
        // ELEMENT_7.
        const std::string element_name = element == 0 ? "INVALID" : "ELEMENT_" + std::to_string(element);
        char location[512];
        std::snprintf(location, sizeof location, "%s X=%d Y=%d SUB=%d", element_name.c_str(),
                      static_cast<int>(atom->get_location_x()), static_cast<int>(atom->get_location_y()),
                      static_cast<int>(atom->get_location_index()));
        std::uint16_t x = 0, y = 0, z = 0;
        int layer = 0;
        // Fills the block coordinates through its reference parameters. They start at zero and are
        // kept apart from the atom's own X and Y, which go into the LOCATION text.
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
    // The texts are named locals so that the pointers given to add_debug_info stay valid during
    // the calls. Source and destination become two separate records.
    const std::string source = "SRC_RE_GID=" + std::to_string(source_gid);
    const std::string destination = "DST_RE_GID=" + std::to_string(destination_gid);
    netlist->add_debug_info({source.c_str()});
    netlist->add_debug_info({destination.c_str()});
}

// Looks for a mode whose conditions all match the netlist's current attribute values. The first
// match is printed and ends the report; otherwise the candidate modes are listed with wanted and
// current values. It changes nothing in the netlist.
void dax_mz_report_arc_enabling_attributes(VIRSK_PORT_ID source, VIRSK_PORT_ID destination,
                                           const VIRSK_TIMING_NETLIST* netlist)
{
    const std::vector<VIRSK_ARC_MODE> modes = netlist->find_attributes_to_enable_timing_arc(source, destination);
    for (const VIRSK_ARC_MODE& mode : modes) {
        // One mismatch rejects the whole mode: with A=1 and B=2 wanted and B currently 3, the mode
        // fails although A matches. A mode without conditions holds trivially and prints no lines.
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
    // Also reached when the netlist offers no mode at all; the heading then stands without a list.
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
