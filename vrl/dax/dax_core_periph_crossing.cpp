/*
 * Chooses, from the routing element kinds at a crossing's two ends and the device's die, the
 * netlist type that holds its delay, and separately builds the names of its two ports. The port
 * naming that takes a chip finds the current device, reduces its code to the base device and
 * passes a view of the die information to the form that does the work. That form takes the first
 * matching case, can print the result, and adds the netlist prefix last. Both answers share the
 * die's clock netlist name and one process-wide pair of switches, read when the library loads.
 */
#include "vrl/dax/dax_core_periph_crossing.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_instance.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_re_tree_annotator.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr const char* DAX_CROSSING_SOURCE = "vrl/dax/dax_mz_generic_atom_translator";

// The fields are atomic because worker threads read them while a reload may store new values. The
// two are stored one after the other, so a reader in between can see one new and one old value.
struct DAX_CROSSING_SWITCHES {
    std::atomic<bool> core_clock_mz4{true};
    std::atomic<bool> dump_c2p_info{false};
    void read()
    {
        core_clock_mz4 = cfg_is_on("enable_core_clock_mz4", true);
        dump_c2p_info = cfg_is_on("b2t_dump_c2p_info_for_gou", false);
    }
};

DAX_CROSSING_SWITCHES& dax_crossing_switches()
{
    // The object is created once, on the first call, and is not deleted, so it stays usable for
    // code that still runs while static objects are being destroyed.
    static DAX_CROSSING_SWITCHES* const switches = [] {
        auto* s = new DAX_CROSSING_SWITCHES();
        s->read();
        return s;
    }();
    return *switches;
}

// Read when the library loads.
const bool dax_crossing_switches_read = (dax_crossing_switches(), true);

bool dax_crossing_in(int value, std::initializer_list<int> values)
{
    for (int v : values)
        if (v == value) return true;
    return false;
}

std::string dax_crossing_die(int device_code) { return dax_mz_die_of(device_code); }

// Falls back to a fixed word because the result goes to "%s" in formatted text, where a null
// pointer is not allowed.
const char* dax_crossing_element_name(int element)
{
    const char* name = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element));
    return name != nullptr ? name : "INVALID";
}

// The row-marker names of a crossing into (or out of) the core: 1 for the
// second redundancy set, 2 for the first, 0 for none.
int dax_crossing_row_set(const std::string& core_clock, const std::string& timing_name)
{
    struct MARKER {
        const char* core_clock;
        const char* marker;
        int set;
    };
    static const MARKER markers[] = {
        {"core_clock_mz4", "xrow_COREW_c264_c300", 1}, {"core_clock_mz3", "xrow_COREW_c264_c300", 1},
        {"core_clock_mz1", "xrow_COREW_c115_c151", 1}, {"core_clock_mz2", "xrow_COREW_c286_c322", 1},
        {"core_clock_mz4", "xrow_COREW_c520_c578", 2}, {"core_clock_mz3", "xrow_COREW_c520_c578", 2},
        {"core_clock_mz1", "xrow_COREW_c356_c420", 2}, {"core_clock_mz2", "xrow_COREW_c542_c600", 2},
    };
    // The clock type must match exactly and the marker may stand anywhere in the timing name. With
    // "core_clock_mz1" a name holding "xrow_COREW_c356_c420" gives 2, while the same name with
    // "core_clock_mz2" gives 0. Plain "core_clock" is not in the table, so it gives 0 for every
    // name.
    for (const MARKER& m : markers)
        if (core_clock == m.core_clock && timing_name.find(m.marker) != std::string::npos) return m.set;
    return 0;
}

// Slashes are replaced before the prefix goes on, so the separator itself survives: "a/b" with
// prefix "core_clock_mz1" becomes "core_clock_mz1/a_b". Calling it twice on one name would turn
// the first separator into "_" as well.
void dax_crossing_prefix(std::string& name, const std::string& prefix)
{
    for (char& c : name)
        if (c == '/') c = '_';
    name = prefix + "/" + name;
}

// The current device, read through its die information.
class DAX_CROSSING_CURRENT_DEVICE final : public DAX_MZ_CROSSING_DEVICE {
public:
    DAX_CROSSING_CURRENT_DEVICE(DEV_DIE_INFO* die, const WAPL_CHIP& chip) : m_die(die), m_chip(chip)
    {
        MOLP_DIE_INFO* molp = die != nullptr ? die->get_molp_die_info() : nullptr;
        m_molp = molp;
        m_route = molp != nullptr ? molp->get_route_info() : nullptr;
    }
    // Without die data this answers 0, which matches none of the fixed-name cases, so the naming
    // goes on to its clock-buffer or timing-name case.
    int get_element(std::uint32_t gid) const override
    {
        return m_molp != nullptr ? static_cast<int>(m_molp->get_element_enum_of_gid(gid)) : 0;
    }
    bool get_timing_name(std::uint32_t gid, std::string& name) const override
    {
        return m_die != nullptr && m_die->get_string_data(gid, DEV_DIE_INFO_STRING_TIMING_NAME, &name);
    }
    bool get_route_name(std::uint32_t gid, std::string& name) const override
    {
        // A gid without a route element and an element with an empty name both count as not found,
        // so the clock-buffer case stops with an error instead of naming an empty port.
        const MOLP_ROUTE_ELEMENT* element = m_route != nullptr ? m_route->get_route_element(gid) : nullptr;
        if (element == nullptr) return false;
        name = m_route->get_name(element->get_element_enum(), element->get_index());
        return !name.empty();
    }
    std::string get_instance_type_name(std::uint32_t gid) const override
    {
        DEV_LOCATION location;
        // The location has to be found before its coordinates are used, and the instance and its
        // type have to be valid before the type's name is read.
        if (m_die == nullptr || !m_die->get_location(gid, location)) return "";
        const WAPL_INSTANCE instance = m_chip.get_instance(
            WAPL_COORDINATE(location[DEV_LOCATION_X], location[DEV_LOCATION_Y], location[DEV_LOCATION_SUB_LOC], -1));
        if (!instance.is_valid() || instance.get_type().is_null()) return "";
        return instance.get_type().cname();
    }
    void get_location(std::uint32_t gid, int& x, int& y, int& z, int& index) const override
    {
        dax_get_gid_location(m_molp, gid, x, y, z, index);
    }

private:
    // Nothing here is owned. The chip is held by reference, so it and the die information must
    // outlive the view, which the chip form of the port naming builds for a single call.
    DEV_DIE_INFO* m_die;
    const WAPL_CHIP& m_chip;
    const MOLP_DIE_INFO* m_molp = nullptr;
    const MOLP_ROUTE_INFO* m_route = nullptr;
};

} // namespace

void dax_mz_crossing_reload_switches_for_test() { dax_crossing_switches().read(); }

std::string dax_mz_core_clock_netlist_type(int device_code)
{
    // An empty die name must not reach the concatenation below, which would give "core_clock_"
    // with nothing behind it.
    const std::string die = dax_crossing_die(device_code);
    if (die.empty() || die == "mz5") return "core_clock";
    return "core_clock_" + die;
}

// The cases are tried from top to bottom and the first match decides. An empty result means that
// no netlist type is known for this pair of kinds on this die.
std::string DAX_MZ_GENERIC_ATOM_TRANSLATOR::get_fcd_crf_netlist_type(int source_element, int destination_element,
                                                                     std::uint32_t, std::uint32_t) const
{
    if (m_device_code <= 0)
        DAX_INTERNAL_ERROR("m_device_enum != DEV_DEVICE_INVALID", DAX_CROSSING_SOURCE);
    // Only these two family numbers are served. For others the error text names both element
    // kinds, cut to the buffer's size if need be.
    if (m_family != 15 && m_family != 47) {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "Device m_family does not support Liberty FCD delay annotation src_re_node_type=%s, "
                      "dst_re_node_type=%s",
                      dax_crossing_element_name(source_element), dax_crossing_element_name(destination_element));
        DAX_INTERNAL_ERROR(text, DAX_CROSSING_SOURCE);
    }
    const int s = source_element;
    const int d = destination_element;
    const std::string die = dax_crossing_die(m_device_code);
    const std::string core_clock = dax_mz_core_clock_netlist_type(m_device_code);
    const bool mz1_to_mz3 = die == "mz1" || die == "mz2" || die == "mz3";
    // The switch matters for mz4 alone. With it off, a crossing into element 270 on mz4 gives "",
    // while on mz1 it still gives "core_clock_mz1".
    const bool mz4_on = die == "mz4" && dax_crossing_switches().core_clock_mz4;

    if (dax_crossing_in(d, {656, 658, 1062, 1541, 1542, 1543, 1808, 1809, 1810, 1811, 270}) ||
        dax_crossing_in(s, {281, 911})) {
        if (mz1_to_mz3 || mz4_on || die == "mz5") return core_clock;
        return "";
    }
    // These pairs have a netlist on mz5 only, whose clock type carries no die suffix.
    if ((s == 1720 && d == 1622) || (s == 1628 && d == 1624) || (s == 1630 && d == 1622) ||
        (s == 1722 && d == 1626) || (s == 1724 && d == 1358))
        return die == "mz5" ? "core_clock" : "";
    // Here mz4 counts whatever the switch says, unlike in the cases before and after: 1622 to 1839
    // on mz4 gives "core_clock_mz4" even with the switch off.
    if ((s == 1825 && d == 1824) || (dax_crossing_in(s, {1622, 1624, 1626}) && dax_crossing_in(d, {314, 1395, 1839})))
        return mz1_to_mz3 || die == "mz4" ? core_clock : "";
    if ((s == 1839 && d == 314) || (s == 314 && d == 1839)) return mz1_to_mz3 || mz4_on ? core_clock : "";
    // The row netlist has one name for all dies, so the die is not consulted: 283 to 1531 gives
    // "dr_dl_red_row" everywhere.
    if ((s == 282 && d == 282) || (dax_crossing_in(s, {283, 1530, 1531}) && dax_crossing_in(d, {283, 1530, 1531})))
        return "dr_dl_red_row";
    return "";
}

// Order matters, since kinds overlap between cases. For 314 to 270 on mz1, the first case takes
// the processor pair and the result is "core_clock_mz1/hps2core_right" and
// "core_clock_mz1/hps2core_right_dest".
bool dax_mz_get_crossing_port_names(const DAX_MZ_CROSSING_DEVICE& device, int device_code,
                                    const std::string& block_netlist_type, std::uint32_t source_gid,
                                    std::uint32_t destination_gid, std::string& source_name,
                                    std::string& destination_name, bool skip)
{
    std::string prefix = dax_mz_core_clock_netlist_type(device_code);
    const int s = device.get_element(source_gid);
    const int d = device.get_element(destination_gid);
    bool found_source = true;
    bool found_destination = true;
    bool clock_buffer = false;
    // The element whose position a dump line names, for crossings of the
    // core's edge.
    std::uint32_t dump_gid = 0;
    // Stays 0 for crossings away from the core's edge, which keeps them out of the debug dump.
    int dump_element = 0;

    using NAME_SETS = const char* const[3][2];
    // A crossing of the core's edge: the processor pair when the other end
    // is the processor's element 314, else the names of the row set the
    // edge element's timing name marks.
    const auto core_edge = [&](std::uint32_t edge_gid, int edge_element, bool to_processor, const char* missing,
                               NAME_SETS& names, const char* processor_source, const char* processor_destination) {
        std::string timing_name;
        // The timing name is required even for the processor pair, which does not use it.
        if (!device.get_timing_name(edge_gid, timing_name)) DAX_INTERNAL_ERROR(missing, DAX_CROSSING_SOURCE);
        // The prefix is still the die's clock type at this point, as the marker table expects;
        // only later cases replace it. On mz2, an edge element of kind 270 marked
        // "xrow_COREW_c542_c600" gives set 2, hence "corein_redrhps_src" and "corein_redrhps".
        const int set = to_processor ? 0 : dax_crossing_row_set(prefix, timing_name);
        source_name = to_processor ? processor_source : names[set][0];
        destination_name = to_processor ? processor_destination : names[set][1];
        dump_gid = edge_gid;
        dump_element = edge_element;
    };
    // The row position is the value dax_crossing_row_set returns (0 to 2), and each row holds the
    // source name, then the destination name. Reordering the rows would pick names of the wrong
    // set.
    static NAME_SETS into_core = {{"corein_src", "corein"},
                                  {"corein_redrhps_nomz5_src", "corein_redrhps_nomz5"},
                                  {"corein_redrhps_src", "corein_redrhps"}};
    static NAME_SETS out_of_core = {{"coreout", "coreout_dest"},
                                    {"coreout_redrhps_nomz5", "coreout_redrhps_nomz5_dest"},
                                    {"coreout_redrhps", "coreout_redrhps_dest"}};

    if (d == 270) {
        core_edge(destination_gid, d, s == 314,
                  "die_info->get_string_data(dst_re_gid, DEV_DIE_INFO_STRING_TIMING_NAME, &dst_port_name)", into_core,
                  "hps2core_right", "hps2core_right_dest");
    } else if (s == 281) {
        core_edge(source_gid, s, d == 314,
                  "die_info->get_string_data(src_re_gid, DEV_DIE_INFO_STRING_TIMING_NAME, &src_port_name)",
                  out_of_core, "core2hps_right", "core2hps_right_dest");
    } else if (s == 911) {
        // This case reads no timing name, so unlike the two above it cannot fail for lack of one.
        source_name = d == 314 ? "core2hps_right" : "hioclkout";
        destination_name = d == 314 ? "core2hps_right_dest" : "hioclkout_dest";
        dump_gid = source_gid;
        dump_element = s;
    } else if (s == 1839 && (d == 314 || d == 1530)) {
        source_name = "core2io2hps";
        destination_name = "core2io2hps_dest";
    } else if (s == 314 && (d == 1839 || d == 1530)) {
        // Must come before the row case below, which also accepts destination 1530 and would
        // otherwise take 314 to 1530.
        source_name = "hps2io2core";
        destination_name = "hps2io2core_dest";
    } else if (s == 1531 || d == 1530 || (s == 282 && d == 282)) {
        // Both names start with the type of the instance at the source, so the two ends differ
        // only in their route names.
        prefix = "dr_dl_red_row";
        const std::string type_name = device.get_instance_type_name(source_gid);
        std::string source_element;
        std::string destination_element;
        device.get_route_name(source_gid, source_element);
        device.get_route_name(destination_gid, destination_element);
        source_name = type_name + "_" + source_element;
        destination_name = type_name + "_" + destination_element;
    } else if (block_netlist_type == "io48_dr_clock_buffer") {
        // Both lookups run before the check. This case needs route names at both ends and treats a
        // missing one as an internal error, where the timing-name case below just reports false.
        found_source = device.get_route_name(source_gid, source_name);
        found_destination = device.get_route_name(destination_gid, destination_name);
        if (!(found_source && found_destination))
            DAX_INTERNAL_ERROR("found_src_name && found_dst_name", DAX_CROSSING_SOURCE);
        prefix = "io48_dr_clock_buffer";
        clock_buffer = true;
    } else {
        found_source = device.get_timing_name(source_gid, source_name);
        found_destination = device.get_timing_name(destination_gid, destination_name);
    }

    // Printed before the prefix is added, so the dump shows the bare port names.
    if (dump_element != 0 && dax_crossing_switches().dump_c2p_info) {
        int x = -1;
        int y = -1;
        int z = -1;
        int index = -1;
        device.get_location(dump_gid, x, y, z, index);
        dax_debug_printf("DUMPING C2P INFORMATION FOR GOU:\nRE_ELEMENT:%s_X%d_Y%d_N%d_I%d\n\tSRC_PORT_NAME: %s\n\tDST_PORT_NAME: %s",
                         dax_crossing_element_name(dump_element), x, y, z, index, source_name.c_str(),
                         destination_name.c_str());
    }

    if (found_source && found_destination && !clock_buffer) {
        // Equal names mean both ends are the same port, so there is no delay to look up between
        // them. Clock-buffer crossings do not pass through this test.
        if (source_name == destination_name) return false;
    } else {
        // This branch takes clock-buffer crossings and those lacking a timing name. For the latter
        // the result is false in any case; a clock-buffer crossing is dropped only by this test or
        // by the "rclkl" and "rclkr" test on its source name.
        if (skip && dax_crossing_in(s, {1541, 1542, 1543})) return false;
        if ((clock_buffer || !found_destination) &&
            (source_name.find("rclkl") != std::string::npos || source_name.find("rclkr") != std::string::npos))
            return false;
        // An element without a timing name has no port to name: an empty
        // name behind the prefix ("core_clock/") would match no port.
        if (!clock_buffer && (!found_source || !found_destination || source_name.empty() ||
                              destination_name.empty()))
            return false;
    }
    dax_crossing_prefix(source_name, prefix);
    dax_crossing_prefix(destination_name, prefix);
    return true;
}

bool dax_mz_get_crossing_port_names(const DAX_BLOCK_TYPE& block, const WAPL_CHIP& chip, std::uint32_t source_gid,
                                    std::uint32_t destination_gid, std::string& source_name,
                                    std::string& destination_name, bool skip)
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) DAX_INTERNAL_ERROR("device != NULL", DAX_CROSSING_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) DAX_INTERNAL_ERROR("device_basic_info != NULL", DAX_CROSSING_SOURCE);
    // The die is looked up by the base device's code; a device without a valid base is looked up
    // by its own.
    DEV_DEVICE_ENUM code = DEV_PART_MANAGER().get_base_device_of(basic_info->get_device_enum());
    if (code == DEV_DEVICE_INVALID) code = basic_info->get_device_enum();
    const DAX_CROSSING_CURRENT_DEVICE view(device->get_die_info(), chip);
    return dax_mz_get_crossing_port_names(view, static_cast<int>(code), block.m_netlist_type, source_gid,
                                          destination_gid, source_name, destination_name, skip);
}
