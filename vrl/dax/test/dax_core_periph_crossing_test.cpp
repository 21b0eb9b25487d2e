/*
 * Checks how a pair of routing elements is turned into a netlist type and into the source and
 * destination port names of its timing arc. The first three tests need no real device: element
 * codes and names come from small in-memory tables, and the die code selects the expected variant.
 * The last test asks the same naming question of a loaded device and chip, and builds the expected
 * names from the route data itself. Configuration switches are process-wide, so a test that
 * changes one holds a guard object that puts them back.
 */
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_core_periph_crossing.h"
#include "vrl/dax/dax_mz_generic_atom_translator.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Die codes of the five MIRADONTE dies, and a device of none.
constexpr int CPC_MZ1 = 602;
constexpr int CPC_MZ2 = 593;
constexpr int CPC_MZ3 = 590;
constexpr int CPC_MZ4 = 561;
constexpr int CPC_MZ5 = 575;
constexpr int CPC_OTHER = 460;

// Switches set for one test and read again; cleared at the end.
struct CPC_SWITCHES {
    // The code under test reads its switches through this reload, so the guard starts by dropping
    // what an earlier test may have left there.
    CPC_SWITCHES() { dax_mz_crossing_reload_switches_for_test(); }
    ~CPC_SWITCHES()
    {
        // The reset has to come before the reload; the other way round the reload would pick up
        // this test's values again and carry them into the next test.
        cfg_reset_for_test();
        dax_mz_crossing_reload_switches_for_test();
    }
    void set(const char* key, const char* value)
    {
        cfg_set_value(key, value);
        // Without the reload the new value would sit in the configuration while the crossing code
        // went on with the old one.
        dax_mz_crossing_reload_switches_for_test();
    }
};

// A device answered from tables: gid -> element kind, timing name, route
// name, and one instance type name for every location.
struct CPC_DEVICE final : DAX_MZ_CROSSING_DEVICE {
    std::map<std::uint32_t, int> elements;
    std::map<std::uint32_t, std::string> timing_names;
    std::map<std::uint32_t, std::string> route_names;
    std::string instance_type = "lab_dr";

    // A gid missing from the table gives 0, a code that no case here uses as an element kind.
    int get_element(std::uint32_t gid) const override
    {
        const auto it = elements.find(gid);
        return it != elements.end() ? it->second : 0;
    }
    bool get_timing_name(std::uint32_t gid, std::string& name) const override { return find(timing_names, gid, name); }
    bool get_route_name(std::uint32_t gid, std::string& name) const override { return find(route_names, gid, name); }
    std::string get_instance_type_name(std::uint32_t) const override { return instance_type; }
    // The x coordinate repeats the gid and the rest is fixed, so a printed location tells which
    // element was asked: gid 1 appears as X1_Y2_N0_I7 and gid 2 would appear as X2.
    void get_location(std::uint32_t gid, int& x, int& y, int& z, int& index) const override
    {
        x = static_cast<int>(gid);
        y = 2;
        z = 0;
        index = 7;
    }
    // A missing entry returns false and leaves the caller's string alone. That is how the cases
    // express an element without a name, which differs from one whose name is empty.
    static bool find(const std::map<std::uint32_t, std::string>& table, std::uint32_t gid, std::string& name)
    {
        const auto it = table.find(gid);
        if (it == table.end()) return false;
        name = it->second;
        return true;
    }
};

constexpr std::uint32_t CPC_SRC = 1;
constexpr std::uint32_t CPC_DST = 2;

// The strings start out empty, so a name the call never writes is seen as "" in the expectations.
struct CPC_NAMES {
    bool result = false;
    std::string source;
    std::string destination;
};

// The block name matters for the clock buffer cases. The other cases pass "" and still expect
// prefixes such as core_clock_mz2 or dr_dl_red_row, which follow from the elements and the die.
CPC_NAMES cpc_names(const CPC_DEVICE& device, int die, bool skip = false, const std::string& block = "core_clock")
{
    CPC_NAMES n;
    n.result = dax_mz_get_crossing_port_names(device, die, block, CPC_SRC, CPC_DST, n.source, n.destination, skip);
    return n;
}

// Passing nullptr leaves the timing name out of the table, so its lookup fails. Route names are
// filled in for both ends; a case that needs others, or none, changes the returned copy.
CPC_DEVICE cpc_device(int s, int d, const char* source_timing = nullptr, const char* destination_timing = nullptr)
{
    CPC_DEVICE device;
    device.elements = {{CPC_SRC, s}, {CPC_DST, d}};
    if (source_timing != nullptr) device.timing_names[CPC_SRC] = source_timing;
    if (destination_timing != nullptr) device.timing_names[CPC_DST] = destination_timing;
    device.route_names = {{CPC_SRC, "LAB_RE_I1"}, {CPC_DST, "LAB_RE_I4"}};
    return device;
}

} // namespace

// The rows fall into groups: some pairs have a type on each of the five dies, some only on mz5,
// some only on the other four, and the dual-region rows even on a code that is no die. The pair as
// a whole decides: 282 to 282 has a type, 282 to 283 has none. On mz5 the type is plain
// core_clock, without a die suffix.
TEST(DaxCorePeriphCrossing, NetlistTypeRulesPerDie)
{
    struct CASE {
        int s;
        int d;
        // Results on mz1, mz2, mz3, mz4, mz5 and a device of no die.
        const char* types[6];
    };
    const CASE cases[] = {
        {100, 656, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "core_clock", ""}},
        {281, 100, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "core_clock", ""}},
        {100, 270, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "core_clock", ""}},
        {100, 1810, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "core_clock", ""}},
        {1720, 1622, {"", "", "", "", "core_clock", ""}},
        {1724, 1358, {"", "", "", "", "core_clock", ""}},
        {1825, 1824, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "", ""}},
        {1624, 1395, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "", ""}},
        {1839, 314, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "", ""}},
        {314, 1839, {"core_clock_mz1", "core_clock_mz2", "core_clock_mz3", "core_clock_mz4", "", ""}},
        {282, 282, {"dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row"}},
        {1531, 283, {"dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row", "dr_dl_red_row"}},
        {282, 283, {"", "", "", "", "", ""}},
        {313, 1395, {"", "", "", "", "", ""}},
    };
    // The order must match the columns of CASE::types, since one index walks both arrays.
    const int dies[6] = {CPC_MZ1, CPC_MZ2, CPC_MZ3, CPC_MZ4, CPC_MZ5, CPC_OTHER};
    CPC_SWITCHES switches;
    for (const CASE& k : cases)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(DAX_MZ_GENERIC_ATOM_TRANSLATOR(15, dies[i]).get_fcd_crf_netlist_type(k.s, k.d, 0, 0), k.types[i])
                << k.s << " -> " << k.d << " on " << dies[i];

    // mz4 without its core clock: only the rules that ignore the switch
    // still name it.
    switches.set("enable_core_clock_mz4", "off");
    // Built after the switch was changed. The pair 281 to 100 had a type on mz4 in the table above
    // and now gives "", while 1825 to 1824 keeps core_clock_mz4.
    const DAX_MZ_GENERIC_ATOM_TRANSLATOR mz4(47, CPC_MZ4);
    EXPECT_EQ(mz4.get_fcd_crf_netlist_type(281, 100, 0, 0), "");
    EXPECT_EQ(mz4.get_fcd_crf_netlist_type(1839, 314, 0, 0), "");
    EXPECT_EQ(mz4.get_fcd_crf_netlist_type(1825, 1824, 0, 0), "core_clock_mz4");
    // The switch belongs to one die: the same pair on mz3 still has its type.
    EXPECT_EQ(DAX_MZ_GENERIC_ATOM_TRANSLATOR(47, CPC_MZ3).get_fcd_crf_netlist_type(281, 100, 0, 0), "core_clock_mz3");

    // The family is refused even for 282 to 282, the pair that otherwise gets a type whatever the
    // die code.
    EXPECT_EQ(internal_error_of([] { DAX_MZ_GENERIC_ATOM_TRANSLATOR(25, CPC_MZ1).get_fcd_crf_netlist_type(282, 282, 0, 0); }),
              "Device m_family does not support Liberty FCD delay annotation src_re_node_type=LAB_RE, "
              "dst_re_node_type=LAB_RE");
    // Die code 0 counts as invalid and raises an error, unlike CPC_OTHER, which is accepted and
    // merely has no core clock type.
    EXPECT_EQ(internal_error_of([] { DAX_MZ_GENERIC_ATOM_TRANSLATOR(15, 0).get_fcd_crf_netlist_type(282, 282, 0, 0); }),
              "m_device_enum != DEV_DEVICE_INVALID");
}

// On success a name is the netlist type, a slash and the port. On failure the names come back raw,
// without that prefix, as in the "equal names" case, so the strings are compared there too.
TEST(DaxCorePeriphCrossing, PortNamesOfTheCrossingKinds)
{
    struct CASE {
        const char* what;
        int die;
        CPC_DEVICE device;
        bool skip;
        const char* block;
        bool result;
        const char* source;
        const char* destination;
    };
    CPC_DEVICE unnamed_destination = cpc_device(1541, 100, "io_clk/out", nullptr);
    CPC_DEVICE rclk = cpc_device(100, 101, "x/rclkl_3", nullptr);
    // Neither end has a timing name, so the ports of the clock buffer can only come from the route
    // names.
    CPC_DEVICE buffer = cpc_device(100, 101);
    buffer.route_names = {{CPC_SRC, "ref_clk0_out_btm"}, {CPC_DST, "ref_clk0_in_tp"}};
    CPC_DEVICE rclk_buffer = buffer;
    rclk_buffer.route_names[CPC_SRC] = "rclkr_0";
    // For crossings into the core the marker is searched in the destination's timing name, for
    // those out of it in the source's, and it may stand inside a longer path. It counts only on a
    // matching die: c286_c322 gives corein_redrhps_nomz5 on mz2, but plain corein on mz1. Where
    // the timing name itself becomes the port, the slash between levels turns into an underscore,
    // so blk/out ends up as core_clock_mz2/blk_out.
    const CASE cases[] = {
        {"into the core, second row set", CPC_MZ2, cpc_device(100, 270, nullptr, "coreW/xrow_COREW_c286_c322/y"), false,
         "", true, "core_clock_mz2/corein_redrhps_nomz5_src", "core_clock_mz2/corein_redrhps_nomz5"},
        {"into the core, first row set", CPC_MZ1, cpc_device(100, 270, nullptr, "a_xrow_COREW_c356_c420"), false, "",
         true, "core_clock_mz1/corein_redrhps_src", "core_clock_mz1/corein_redrhps"},
        {"a marker of another die", CPC_MZ1, cpc_device(100, 270, nullptr, "xrow_COREW_c286_c322"), false, "", true,
         "core_clock_mz1/corein_src", "core_clock_mz1/corein"},
        {"into the core from the processor", CPC_MZ5, cpc_device(314, 270, nullptr, "x"), false, "", true,
         "core_clock/hps2core_right", "core_clock/hps2core_right_dest"},
        {"out of the core", CPC_MZ3, cpc_device(281, 100, "xrow_COREW_c264_c300", nullptr), false, "", true,
         "core_clock_mz3/coreout_redrhps_nomz5", "core_clock_mz3/coreout_redrhps_nomz5_dest"},
        {"out of the core to the processor", CPC_MZ4, cpc_device(281, 314, "t", nullptr), false, "", true,
         "core_clock_mz4/core2hps_right", "core_clock_mz4/core2hps_right_dest"},
        {"I/O clock out", CPC_MZ2, cpc_device(911, 100), false, "", true, "core_clock_mz2/hioclkout",
         "core_clock_mz2/hioclkout_dest"},
        {"core to I/O to processor", CPC_MZ1, cpc_device(1839, 1530), false, "", true, "core_clock_mz1/core2io2hps",
         "core_clock_mz1/core2io2hps_dest"},
        {"processor to I/O to core", CPC_MZ1, cpc_device(314, 1839), false, "", true, "core_clock_mz1/hps2io2core",
         "core_clock_mz1/hps2io2core_dest"},
        {"dual-region rows", CPC_MZ1, cpc_device(282, 282), false, "", true, "dr_dl_red_row/lab_dr_LAB_RE_I1",
         "dr_dl_red_row/lab_dr_LAB_RE_I4"},
        {"timing names with a level", CPC_MZ2, cpc_device(100, 101, "blk/out", "blk/in"), false, "", true,
         "core_clock_mz2/blk_out", "core_clock_mz2/blk_in"},
        {"equal names", CPC_MZ2, cpc_device(100, 101, "blk/p", "blk/p"), false, "", false, "blk/p", "blk/p"},
        {"an unnamed destination has no port", CPC_MZ2, unnamed_destination, false, "", false, "io_clk/out", ""},
        {"an unnamed source has no port", CPC_MZ2, cpc_device(100, 101, nullptr, "blk/in"), false, "", false, "",
         "blk/in"},
        {"an unnamed destination, skipped", CPC_MZ2, unnamed_destination, true, "", false, "io_clk/out", ""},
        {"a region clock without destination", CPC_MZ2, rclk, false, "", false, "x/rclkl_3", ""},
        {"the clock buffer", CPC_MZ4, buffer, false, "io48_dr_clock_buffer", true,
         "io48_dr_clock_buffer/ref_clk0_out_btm", "io48_dr_clock_buffer/ref_clk0_in_tp"},
        {"the clock buffer from a region clock", CPC_MZ4, rclk_buffer, false, "io48_dr_clock_buffer", false, "rclkr_0",
         "ref_clk0_in_tp"},
    };
    CPC_SWITCHES switches;
    for (const CASE& k : cases) {
        const CPC_NAMES n = cpc_names(k.device, k.die, k.skip, k.block);
        EXPECT_EQ(n.result, k.result) << k.what;
        EXPECT_EQ(n.source, k.source) << k.what;
        EXPECT_EQ(n.destination, k.destination) << k.what;
    }

    // Crossings between core and periphery must have the timing name that is searched for the
    // marker. Lacking it is an internal error here, whereas the ordinary pair 100 to 101 with one
    // name missing just returns false.
    EXPECT_EQ(internal_error_of([] { cpc_names(cpc_device(100, 270), CPC_MZ1); }),
              "die_info->get_string_data(dst_re_gid, DEV_DIE_INFO_STRING_TIMING_NAME, &dst_port_name)");
    EXPECT_EQ(internal_error_of([] { cpc_names(cpc_device(281, 100), CPC_MZ1); }),
              "die_info->get_string_data(src_re_gid, DEV_DIE_INFO_STRING_TIMING_NAME, &src_port_name)");
    // With the clock buffer block both route names are required, so removing one raises an error
    // instead of returning false.
    CPC_DEVICE half_buffer = cpc_device(100, 101);
    half_buffer.route_names.erase(CPC_DST);
    EXPECT_EQ(internal_error_of([&] { cpc_names(half_buffer, CPC_MZ4, false, "io48_dr_clock_buffer"); }),
              "found_src_name && found_dst_name");
}

TEST(DaxCorePeriphCrossing, CoreEdgeCrossingsAreDumpedWhenAsked)
{
    CPC_SWITCHES switches;
    // Collects the debug lines of all calls below, which is why the silent call is checked before
    // the switch goes on.
    MSG_CAPTURE capture;
    cpc_names(cpc_device(911, 100), CPC_MZ2);
    EXPECT_FALSE(capture.has_debug("DUMPING C2P"));

    switches.set("b2t_dump_c2p_info_for_gou", "on");
    cpc_names(cpc_device(911, 100), CPC_MZ2);
    // The dual-region pair also gets port names but is no core edge crossing; the count of one
    // line below shows that it adds no dump.
    cpc_names(cpc_device(282, 282), CPC_MZ2);
    ASSERT_EQ(capture.debug_lines.size(), 1u);
    EXPECT_NE(capture.debug_lines[0].find("DUMPING C2P INFORMATION FOR GOU:\nRE_ELEMENT:"), std::string::npos);
    // The location is that of the source, gid 1, and the port names are printed without the
    // core_clock_mz2 prefix that the returned names carry.
    EXPECT_NE(capture.debug_lines[0].find("_X1_Y2_N0_I7\n\tSRC_PORT_NAME: hioclkout\n\tDST_PORT_NAME: hioclkout_dest"),
              std::string::npos)
        << capture.debug_lines[0];
}

// Uses the overload that takes a block and a chip, so that element kinds, locations and instance
// types come from real data instead of the tables above.
TEST(DaxCorePeriphCrossing, DualRegionRowsOnTheCurrentDeviceUseTheChipsInstanceType)
{
    DAX_FIXTURE f("MDS20");
    const WAPL_DEVICE* wapl = WAPL_DEVICE::get_device("MDS20");
    ASSERT_NE(wapl, nullptr);
    const std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(wapl, 0);
    DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    // The die data is loaded before the route info is fetched from it.
    die->load_data(2, "");
    const MOLP_ROUTE_INFO* route = die->get_molp_die_info()->get_route_info();
    ASSERT_NE(route, nullptr);

    // Two LAB outputs (element 282, the dual-region row pair), the source
    // at a block's own sub-location.
    std::uint32_t source = 0;
    // Zero stands for "not found yet" in both variables, and the asserts after the loop rely on
    // that.
    std::uint32_t destination = 0;
    for (const std::uint32_t gid : route->gids(282)) {
        // The first gid with z equal to 0 becomes the source, and the first one not taken as
        // source becomes the destination, whatever its z. With z values 1, 0, 0 the first is the
        // destination, the second the source, and the third is ignored. The else keeps one gid
        // from filling both roles.
        if (source == 0 && route->get_route_element(gid)->get_z() == 0) source = gid;
        else if (destination == 0) destination = gid;
    }
    ASSERT_NE(source, 0u);
    ASSERT_NE(destination, 0u);
    // Filled in by hand: the netlist type set here is the prefix expected in both names.
    DAX_BLOCK_TYPE block;
    block.m_family = 15;
    block.m_netlist_type = "dr_dl_red_row";
    std::string source_name;
    std::string destination_name;
    ASSERT_TRUE(dax_mz_get_crossing_port_names(block, *chip, source, destination, source_name, destination_name, false));

    DEV_LOCATION location;
    ASSERT_TRUE(die->get_location(source, location));
    // The instance is looked up at the source's location only, and its type is then expected in
    // the destination name as well, even if that element lies elsewhere.
    const WAPL_INSTANCE instance = chip->get_instance(WAPL_COORDINATE(location.get_x(), location.get_y(), location[DEV_LOCATION_SUB_LOC], -1));
    ASSERT_TRUE(instance.is_valid()) << location.to_string() << " of " << route->get_name(source);
    const std::string type = instance.get_type().cname();
    const MOLP_ROUTE_ELEMENT* s = route->get_route_element(source);
    const MOLP_ROUTE_ELEMENT* d = route->get_route_element(destination);
    // The route name is built from element kind and index alone, so it holds no coordinates; the
    // result has the form of dr_dl_red_row/lab_dr_LAB_RE_I1 in the table test.
    EXPECT_EQ(source_name, "dr_dl_red_row/" + type + "_" + route->get_name(s->get_element_enum(), s->get_index()));
    EXPECT_EQ(destination_name, "dr_dl_red_row/" + type + "_" + route->get_name(d->get_element_enum(), d->get_index()));
}
