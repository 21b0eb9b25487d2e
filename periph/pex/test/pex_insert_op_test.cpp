// The I/O insert operation on small netlists: pads and buffers for top
// ports, virtual I/O, clean-ups and wire-LUTs.
#include "periph/pex/pex_insert_op.h"
#include "periph/pex/pex_insert_util.h"
#include "periph/pex/pex_logical.h"
#include "pex_insert_test_world.h"

#include "comp_zof_facade/zof_name_binder.h"
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_port_caps.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "periph_jov/jov_translator.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "periph/pex/pex_queries.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Input, output and bidirectional ports with nothing yet get their buffers
// and a pad beside them; the port stays and the logic is rewired through
// the new cells.
TEST(PexInsertOp, TopPortsGetBuffersAndPads)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* in = w.port("clk", true, false);
    KRB_ATOM_NODE* out = w.port("bus[3]", false, true);
    KRB_ATOM_NODE* io = w.port("sda", true, true);
    KRB_ATOM_NODE* r_in = w.reg("r_in");
    KRB_ATOM_NODE* r_out = w.reg("r_out");
    KRB_ATOM_NODE* r_io = w.reg("r_io");
    w.wire(in, r_in, DB_DATA_IN);
    w.wire(r_out, out, DB_DATA_IN);
    w.wire(io, r_io, DB_DATA_IN);
    KRB_ATOM_NODE* drv = w.reg("drv");
    w.wire(drv, io, DB_DATA_IN);

    EXPECT_TRUE(w.run());

    EXPECT_EQ(w.names_of_kind(&KRB_ATOM_NODE::is_io_pad),
              (std::vector<std::string>{"clk~pad", "bus(3)~pad", "sda~pad"}));
    // clk: port -> pad (simulation input) -> ibuf -> r_in
    KRB_ATOM_NODE* ibuf = PEX_INSERT_WORLD::source_node(r_in, DB_DATA_IN);
    ASSERT_NE(ibuf, nullptr);
    EXPECT_TRUE(ibuf->is_io_ibuf());
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(ibuf, DB_DATA), w.find("clk~pad"));
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(w.find("clk~pad"), DB_PAD_BOUNDARY_IN), in);
    // bus[3]: r_out -> obuf -> pad -> (simulation output) -> port
    KRB_ATOM_NODE* pad = w.find("bus(3)~pad");
    KRB_ATOM_NODE* obuf = PEX_INSERT_WORLD::source_node(pad, DB_PAD_IN);
    ASSERT_NE(obuf, nullptr);
    EXPECT_TRUE(obuf->is_io_obuf());
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(obuf, DB_BUFFER_IN), r_out);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(out, DB_DATA_IN), pad);
    // sda: both buffers, the output buffer always enabled
    KRB_ATOM_NODE* io_pad = w.find("sda~pad");
    EXPECT_TRUE(io_pad->test_bit(KRB_ATOM_BITS_BIDIR_PIN));
    KRB_ATOM_NODE* io_obuf = PEX_INSERT_WORLD::source_node(io_pad, DB_PAD_IN);
    ASSERT_NE(io_obuf, nullptr);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(io_obuf, DB_BUFFER_IN), drv);
    EXPECT_TRUE(io_obuf->get_input_term_by_type(DB_OUTPUT_ENABLE, 0)->is_vcc());
    EXPECT_TRUE(PEX_INSERT_WORLD::source_node(r_io, DB_DATA_IN)->is_io_ibuf());
    for (const char* name : {"clk~pad", "bus(3)~pad", "sda~pad"}) EXPECT_TRUE(w.find(name)->test_flags(PEX_INSERT_OP::INSERT_MARK));

    // A second run finds everything in place and adds nothing.
    const int atoms = w.netlist.size();
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.netlist.size(), atoms);
}

// Without pads in partitions the pad takes the port's place and name.
TEST(PexInsertOp, PadReplacesPortWithoutPartitionPads)
{
    PEX_INSERT_WORLD w;
    cfg_set_off("pex_create_pads_in_partitions");
    KRB_ATOM_NODE* in = w.port("a", true, false);
    KRB_ATOM_NODE* r = w.reg("r");
    w.wire(in, r, DB_DATA_IN);
    EXPECT_TRUE(w.run());
    KRB_ATOM_NODE* pad = w.find("a");
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->is_io_pad());
    EXPECT_TRUE(w.names_of_kind(&KRB_ATOM_NODE::is_port).empty());
    KRB_ATOM_NODE* ibuf = PEX_INSERT_WORLD::source_node(r, DB_DATA_IN);
    ASSERT_NE(ibuf, nullptr);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(ibuf, DB_DATA), pad);
}

TEST(PexInsertOp, SkipSwitchAndMissingNetlist)
{
    PEX_INSERT_WORLD w;
    w.reg("r");
    w.port("a", true, false);
    cfg_set_on("pex_insert_op_skip");
    EXPECT_TRUE(w.run(true));
    EXPECT_EQ(w.netlist.size(), 2);
    cfg_set_off("pex_insert_op_skip");
    PEX_INSERT_OP without(17, nullptr, &w.amu, false);
    EXPECT_EQ(internal_error_of([&] { without.work(); }), "m_util");
    PEX_INSERT_OP without_amu(17, &w.netlist, nullptr, false);
    EXPECT_EQ(internal_error_of([&] { without_amu.work(); }), "m_util");
}

// A pad that lacks the buffer its port needs is an unsupported
// configuration: error 184018 naming the port, the step fails, the later
// clean-ups do not run, the wire-LUT steps still do.
TEST(PexInsertOp, PadWithoutBufferFailsWithMessage)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* out = w.port("o", false, true);
    KRB_ATOM_NODE* pad = w.atom(PEX_INSERT_UTIL::PAD_ATOM_TYPE, "o_pad");
    w.wire(pad, out, DB_DATA_IN);
    KRB_ATOM_NODE* stray = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "stray");
    KRB_ATOM_NODE* in = w.port("i", true, false);
    KRB_ATOM_NODE* r = w.reg("r");
    w.wire(in, r, DB_DATA_IN);
    MSG_CAPTURE capture;
    EXPECT_FALSE(w.run(true));
    ASSERT_EQ(pex_iot_ids(capture), std::vector<int>{184018});
    ASSERT_EQ(capture.messages[0].sub_messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].sub_messages[0].text, "The boundary port node  \"o\" has an illegal configuration.");
    EXPECT_EQ(w.find("stray"), stray);  // no clean-up ran
    // ...but the wire-LUT at the new input buffer was made.
    EXPECT_NE(w.find("i~input|pex_inserted_ibuf_wirelut_0"), nullptr);
}

// Virtual I/O: a port with nothing becomes a logic cell with the virtual-I/O
// bit; one that has a buffer keeps it with warning 16295 and is completed.
TEST(PexInsertOp, VirtualIoPorts)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* vin = w.port("v", true, false);
    KRB_ATOM_NODE* r = w.reg("r");
    w.wire(vin, r, DB_DATA_IN);
    KRB_ATOM_NODE* kept = w.port("k", true, false);
    KRB_ATOM_NODE* ibuf = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "k_ibuf");
    w.wire(kept, ibuf, DB_DATA);
    w.virtual_pin("v");
    w.virtual_pin("k");
    MSG_CAPTURE capture;
    EXPECT_TRUE(w.run());
    KRB_ATOM_NODE* cell = w.find("v");
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->is_lcell_comb());
    EXPECT_TRUE(cell->test_bit(KRB_ATOM_BITS_VIRTUAL_IO));
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(r, DB_DATA_IN), cell);
    EXPECT_EQ(pex_iot_ids(capture), std::vector<int>{16295});
    EXPECT_NE(w.find("k~pad"), nullptr);
    // The ignored assignment went to the pad with the port's others, so
    // the port is not marked virtual.
    EXPECT_NE(ZAL_OPTION::get_option(w.ns->get_instance_name("k~pad"), PEX_IOT_VIRTUAL_PIN, false), nullptr);
    EXPECT_FALSE(kept->test_bit(KRB_ATOM_BITS_VIRTUAL_IO));
}

// Buffers that serve no top port are removed and listed in one warning, in
// id order; buffers the operation made or completed stay even when they
// drive nothing.
TEST(PexInsertOp, UnconnectedBuffersRemoved)
{
    PEX_INSERT_WORLD w;
    w.port("a", true, false);  // its new input buffer drives nothing
    KRB_ATOM_NODE* lone_ibuf = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "lone_ibuf");
    KRB_ATOM_NODE* lone_obuf = w.atom(PEX_INSERT_UTIL::OBUF_ATOM_TYPE, "lone_obuf");
    w.wire(w.reg("d"), lone_obuf, DB_BUFFER_IN);
    (void)lone_ibuf;
    MSG_CAPTURE capture;
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.find("lone_ibuf"), nullptr);
    EXPECT_EQ(w.find("lone_obuf"), nullptr);
    EXPECT_NE(w.find("a~input"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, 16638);
    ASSERT_EQ(capture.messages[0].sub_messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].sub_messages[0].text, "lone_ibuf");
    EXPECT_EQ(capture.messages[0].sub_messages[1].text, "lone_obuf");
}

// Constant and inverter drivers of output buffers fold into the buffer's
// ports, as the ports' capabilities allow.
TEST(PexInsertOp, ConstantAndInverterDriversAbsorbed)
{
    struct CASE {
        const char* what;
        std::uint64_t mask;  // of the one-input driver cell
        unsigned caps;       // of the output enable
        bool keeps_driver;
        bool vcc, gnd, logical;
    };
    const CASE cases[] = {
        {"VCC, tie-off", ~std::uint64_t(0), KRB_PORT_CAP_TIE_OFF_VCC, false, false, false, false},
        {"VCC, floats high", ~std::uint64_t(0), KRB_PORT_CAP_FLOATS_HIGH, false, true, false, true},
        {"VCC, nothing", ~std::uint64_t(0), 0, true, false, false, false},
        {"GND, tie-off", 0, KRB_PORT_CAP_TIE_OFF_GND, false, false, false, false},
        {"GND, floats low", 0, 0, false, false, true, true},
        {"GND, floats high", 0, KRB_PORT_CAP_FLOATS_HIGH, true, false, false, false},
    };
    for (const CASE& c : cases) {
        PEX_INSERT_WORLD w;
        krb_set_port_capabilities(PEX_INSERT_UTIL::OBUF_ATOM_TYPE, DB_OUTPUT_ENABLE, c.caps);
        KRB_ATOM_NODE* out = w.port("o", false, true);
        KRB_ATOM_NODE* obuf = w.atom(PEX_INSERT_UTIL::OBUF_ATOM_TYPE, "o_obuf");
        w.wire(obuf, out, DB_DATA_IN);
        w.wire(w.reg("d"), obuf, DB_BUFFER_IN);
        KRB_ATOM_NODE* k = w.lut("k", c.mask, 1);
        KRB_ATOM_ITERM* oe = w.wire(k, obuf, DB_OUTPUT_ENABLE);
        EXPECT_TRUE(w.run());
        EXPECT_EQ(oe->get_source() != nullptr, c.keeps_driver) << c.what;
        EXPECT_EQ(oe->is_vcc(), c.vcc) << c.what;
        EXPECT_EQ(oe->is_gnd(), c.gnd) << c.what;
        EXPECT_EQ(oe->is_logical_vcc() || oe->is_logical_gnd(), c.logical) << c.what;
    }

    // An inverter in front of the data input: the input takes the
    // inverter's source and inverts; the inverter, driving nothing, goes.
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* out = w.port("o", false, true);
    KRB_ATOM_NODE* obuf = w.atom(PEX_INSERT_UTIL::OBUF_ATOM_TYPE, "o_obuf");
    w.wire(obuf, out, DB_DATA_IN);
    KRB_ATOM_NODE* d = w.reg("d");
    KRB_ATOM_NODE* inv = w.lut("inv", ~KRB_LUTMASK::imask(6, 0).get_value(), 6);
    w.wire(d, inv, DB_DATA_A);
    KRB_ATOM_ITERM* data = w.wire(inv, obuf, DB_BUFFER_IN);
    EXPECT_TRUE(w.run());
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(obuf, DB_BUFFER_IN), d);
    EXPECT_TRUE(data->is_inverted());
    EXPECT_EQ(w.find("inv"), nullptr);
}

// Wire-LUTs: one per buffer and step, numbered from 0 per run, none twice,
// none where every load is global or a PLL's reference input takes the
// signal.
TEST(PexInsertOp, WireLuts)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* a = w.port("a", false, true);
    KRB_ATOM_NODE* b = w.port("b", false, true);
    w.wire(w.reg("da"), a, DB_DATA_IN);
    w.wire(w.reg("db"), b, DB_DATA_IN);
    KRB_ATOM_NODE* g = w.port("g", true, false);
    KRB_ATOM_NODE* rg = w.reg("rg");
    w.wire(g, rg, DB_CLK)->set_global();
    KRB_ATOM_NODE* c = w.port("c", true, false);
    KRB_ATOM_NODE* pll = w.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    w.wire(c, pll, static_cast<DB_INPUT_PORT_TYPE>(3156));
    KRB_ATOM_NODE* e = w.port("e", true, false);
    KRB_ATOM_NODE* re = w.reg("re");
    w.wire(e, re, DB_DATA_IN);
    EXPECT_TRUE(w.run(true));

    std::vector<std::string> luts = w.names_of_kind(&KRB_ATOM_NODE::is_lcell_comb);
    EXPECT_EQ(luts, (std::vector<std::string>{"da|pex_inserted_obuf_wirelut_0", "db|pex_inserted_obuf_wirelut_1",
                                              "e~input|pex_inserted_ibuf_wirelut_0"}));
    KRB_ATOM_NODE* lut = w.find("e~input|pex_inserted_ibuf_wirelut_0");
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(re, DB_DATA_IN), lut);
    EXPECT_TRUE(PEX_INSERT_WORLD::source_node(lut, DB_DATA_A)->is_io_ibuf());
    EXPECT_TRUE(PEX_INSERT_WORLD::source_node(rg, DB_CLK)->is_io_ibuf());
    EXPECT_TRUE(PEX_INSERT_WORLD::source_node(pll, static_cast<DB_INPUT_PORT_TYPE>(3156))->is_io_ibuf());

    EXPECT_TRUE(w.run(true));
    EXPECT_EQ(w.names_of_kind(&KRB_ATOM_NODE::is_lcell_comb), luts);

    // The generation-6 module makes none by default.
    PEX_INSERT_OP gen6(17, &w.netlist, &w.amu, false);
    EXPECT_FALSE(gen6.inserts_wireluts_at_obufs());
    EXPECT_FALSE(gen6.inserts_wireluts_at_ibufs());
}

// The debug report lists an input buffer's loads without a trailing comma.
TEST(PexInsertOp, BufferReportLine)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* ibuf = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "ib");
    w.wire(ibuf, w.reg("a"), DB_DATA_IN);
    w.wire(ibuf, w.reg("b"), DB_DATA_IN);
    MSG_CAPTURE capture;
    PEX_INSERT_OP::dump_io_buffers(&w.netlist);
    EXPECT_TRUE(capture.has_debug("\tDB_BUFFER_OUT:  a (FF:DB_DATA_IN), b (FF:DB_DATA_IN)"));
    EXPECT_TRUE(capture.has_debug("\tDB_DATA: --"));
}

// ---- the logical I/O module ------------------------------------------------------------------

namespace {

// The requirement names and values of a cell, as "NAME=VALUE" ("GPIO" for
// a property-only one).
std::vector<std::string> pex_iot_requirements(const ZUD_CELL* cell)
{
    std::vector<std::string> out;
    for (const auto& r : cell->get_requirements()) out.push_back(r->to_string());
    return out;
}

} // namespace

TEST(PexLogical, DesignCellsPerPad)
{
    PEX_INSERT_WORLD w;
    // Pad "io" with both buffers; pad "ck" whose input buffer feeds a PLL's
    // reference input first.
    KRB_ATOM_NODE* io = w.port("io", true, true);
    KRB_ATOM_NODE* r = w.reg("r");
    w.wire(io, r, DB_DATA_IN);
    w.wire(w.reg("d"), io, DB_DATA_IN);
    KRB_ATOM_NODE* ck = w.port("ck", true, false);
    KRB_ATOM_NODE* pll = w.atom(KRB_ATOM_KORVEL_IOPLL_ENUM, "pll");
    w.wire(ck, pll, static_cast<DB_INPUT_PORT_TYPE>(3156));
    std::unique_ptr<HEP_ATOM_IO> atom_io(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
    ASSERT_NE(atom_io, nullptr);

    std::unique_ptr<JOV_MODULE> module(PEX::create_logical_module());
    EXPECT_EQ(module->module_name(), "PEX_LOGICAL");
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    data.atom_netlist = &w.netlist;
    data.amu = &w.amu;
    data.hep_atom_io = atom_io.get();
    data.family = static_cast<DEV_FAMILY_ENUM>(17);
    module->set_framework_data(data);
    EXPECT_FALSE(module->is_required());  // no pad yet, no device
    EXPECT_TRUE(module->netlist_read_assignments());
    EXPECT_TRUE(module->is_required());

    EXPECT_EQ(internal_error_of([&] { module->create_design(); }), "m_zud_design != 0");
    ZUD_DESIGN design;
    module->set_design(&design);
    EXPECT_TRUE(module->create_design());
    const std::vector<ZUD_CELL*>& clusters = design.get_cells(ZUD_SYMBOL::use("IO_CLUSTER"));
    ASSERT_EQ(clusters.size(), 2u);
    std::vector<std::string> names{clusters[0]->name(), clusters[1]->name()};
    EXPECT_EQ(names, (std::vector<std::string>{"io~pad~CLUSTER", "ck~pad~CLUSTER"}));
    const std::string obuf_type = "TYPE=" + JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(647)).name();
    const std::string ibuf_type = "TYPE=" + JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(646)).name();
    EXPECT_EQ(pex_iot_requirements(clusters[0]), (std::vector<std::string>{obuf_type, ibuf_type, "GPIO"}));
    EXPECT_EQ(pex_iot_requirements(clusters[1]), (std::vector<std::string>{ibuf_type}));
}

// The device side on the example part: one I/O-cluster location per I/O
// element, holding a location per sub-block; a TYPE resource per buffer
// that reaches the routing, and GPIO where the element sits in a bank block
// and a buffer reaches the core.
TEST(PexLogical, DeviceClustersPerIoElement)
{
    struct RESET {
        ~RESET() { YUST_UTILITY::reset_for_test(); }
    } reset;
    ASSERT_TRUE(YUST_UTILITY::create_typical_device(DEV_FAMILY_MIRADONTE));
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("MDS20");
    ASSERT_NE(die, nullptr);
    std::unique_ptr<JOV_MODULE> module(PEX::create_logical_module());
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    data.die_info = die;
    data.dev_die_info = YUST_UTILITY::get_current_device()->get_die_info();
    data.family = DEV_FAMILY_MIRADONTE;
    module->set_framework_data(data);
    ZUD_DEVICE device;
    module->set_device(&device);
    ASSERT_TRUE(module->create_device());

    const MOLP_PLACE_INFO* place = die->get_place_info();
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
    const std::vector<ZUD_LOCATION*>& clusters = device.get_locations(ZUD_SYMBOL::use("IO_CLUSTER"));
    ASSERT_EQ(static_cast<int>(clusters.size()), place->get_num_element(162));
    const ZUD_SYMBOL type = ZUD_SYMBOL::use("TYPE");
    const ZUD_VAL ibuf(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(646)));
    const ZUD_VAL obuf(JOV_TRANSLATOR::get(static_cast<DEV_ELEMENT_ENUM>(647)));
    int gpio = 0, ibuf_types = 0, obuf_types = 0;
    for (int i = 0; i < place->get_num_element(162); ++i) {
        const MOLP_GID gid = place->get_global_id(162, i);
        const ZUD_LOCATION* cluster = clusters[static_cast<size_t>(i)];
        std::vector<ZUD_LOCATION*> children;
        cluster->get_children(children);
        EXPECT_EQ(children.size(), hierarchy->get_child_blocks(gid, 0, false).size());
        // Every input buffer below drives the core through its output.
        int reaching = 0;
        for (MOLP_GID b : hierarchy->get_child_blocks(gid, 646, false)) reaching += PEX::fanout_reaches_core(b);
        int typed = 0;
        for (const ZUD_RESOURCE* r : cluster->resources(type)) {
            typed += r->has_value(ibuf);
            obuf_types += r->has_value(obuf);
        }
        EXPECT_GE(typed, reaching);
        ibuf_types += typed;
        gpio += cluster->resource(ZUD_SYMBOL::use("GPIO")) != nullptr;
    }
    EXPECT_GT(ibuf_types, 0);
    EXPECT_GT(obuf_types, 0);
    EXPECT_GT(gpio, 0);
}

// The insertion runs once: a second call changes nothing and succeeds,
// also after a failed first one.
TEST(PexLogical, InsertionRunsOnce)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NODE* out = w.port("o", false, true);
    w.wire(w.atom(PEX_INSERT_UTIL::PAD_ATOM_TYPE, "o_pad"), out, DB_DATA_IN);  // unsupported
    std::unique_ptr<JOV_MODULE> module(PEX::create_logical_module());
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    data.atom_netlist = &w.netlist;
    data.amu = &w.amu;
    module->set_framework_data(data);
    MSG_CAPTURE capture;
    EXPECT_FALSE(module->netlist_read_assignments());
    w.port("late", true, false);
    const int atoms = w.netlist.size();
    EXPECT_TRUE(module->netlist_read_assignments());
    EXPECT_EQ(w.netlist.size(), atoms);
}

// ---- the insert toolkit ------------------------------------------------------------------------

namespace {

// Top port "a" feeding port "d" of blackbox "u", whose child netlist has
// the boundary port "u|d" feeding a register.
struct PEX_IOT_HIERARCHY {
    PEX_INSERT_WORLD w;
    KRB_ATOM_NETLIST child;
    KRB_ATOM_NODE* top = nullptr;
    KRB_ATOM_BLACKBOX* box = nullptr;
    KRB_ATOM_NODE* inner = nullptr;

    PEX_IOT_HIERARCHY()
    {
        child.set_own_all_nodes(true);
        top = w.port("a", true, false);
        inner = w.add_partition_with_register(child, top, box);
    }
    ~PEX_IOT_HIERARCHY() { box->set_child_netlist(nullptr); }
};

} // namespace

TEST(PexInsertUtil, LastPortWalkStops)
{
    {
        PEX_IOT_HIERARCHY h;
        PEX_INSERT_UTIL util(17, &h.w.amu, false, true);
        EXPECT_EQ(util.find_last_input_port(h.top), h.inner);
        h.child.set_modifiable(false);
        EXPECT_EQ(util.find_last_input_port(h.top), h.top);
    }
    {
        PEX_IOT_HIERARCHY h;
        PEX_INSERT_UTIL util(17, &h.w.amu, false, true);
        PEX_INSERT_WORLD::wire(h.top, h.w.reg("second"), DB_DATA_IN);  // two loads
        EXPECT_EQ(util.find_last_input_port(h.top), h.top);
    }
    {
        PEX_IOT_HIERARCHY h;
        PEX_INSERT_UTIL util(17, &h.w.amu, false, true);
        h.inner->set_instance_name("u|other");
        EXPECT_EQ(internal_error_of([&] { util.find_last_input_port(h.top); }), "last_port");
    }
}

// A new input buffer takes over an inverted port output's inversion; a new
// output buffer takes over the port input's global marking.
TEST(PexInsertUtil, InversionAndGlobalMarkingMove)
{
    PEX_INSERT_WORLD w;
    PEX_INSERT_UTIL util(17, &w.amu, false, true);
    KRB_ATOM_NODE* in = w.port("i", true, false);
    w.wire(in, w.reg("r"), DB_DATA_IN);
    krb_oterm_set_inverted(in->get_output_term_by_type(DB_PORT_OUT, 0), true);
    KRB_ATOM_NODE* ibuf = util.create_ibuf(in, in);
    EXPECT_TRUE(krb_oterm_is_inverted(ibuf->get_output_term_by_type(DB_BUFFER_OUT, 0)));
    EXPECT_FALSE(krb_oterm_is_inverted(in->get_output_term_by_type(DB_PORT_OUT, 0)));

    KRB_ATOM_NODE* out = w.port("o", false, true);
    w.wire(w.reg("d"), out, DB_DATA_IN)->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
    KRB_ATOM_NODE* obuf = util.create_obuf(out, out);
    EXPECT_EQ(obuf->get_input_term_by_type(DB_BUFFER_IN, 0)->get_global(), KRB_ATOM_ITERM_GLOBAL_TYPE_GCLK);
    EXPECT_FALSE(out->get_input_term_by_type(DB_DATA_IN, 0)->is_global());
}

// The pad of a bidirectional pin whose buffers sit in different netlists
// goes to the top port's netlist, with warning 17944.
TEST(PexInsertUtil, BidirPadWithBuffersApart)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NETLIST other;
    other.set_own_all_nodes(true);
    PEX_INSERT_UTIL util(17, &w.amu, false, true);
    KRB_ATOM_NODE* io = w.port("bus[1]", true, true);
    KRB_ATOM_NODE* ibuf = w.atom(PEX_INSERT_UTIL::IBUF_ATOM_TYPE, "ib");
    w.wire(io, ibuf, DB_DATA);
    KRB_ATOM_NODE* obuf = KRB_ATOM_FACTORY::create_node(static_cast<KRB_ATOM_TYPE>(PEX_INSERT_UTIL::OBUF_ATOM_TYPE), false);
    obuf->set_instance_name("p|ob");
    other.add_node(obuf, true);
    obuf->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(io->get_input_term_by_type(DB_DATA_IN, 0));
    MSG_CAPTURE capture;
    std::string name;
    KRB_ATOM_NETLIST* netlist = nullptr;
    ASSERT_TRUE(util.create_pad_instance_name(io, ibuf, obuf, name, netlist));
    EXPECT_EQ(name, "bus(1)~pad");
    EXPECT_EQ(netlist, &w.netlist);
    EXPECT_EQ(pex_iot_ids(capture), std::vector<int>{17944});
    ASSERT_TRUE(util.create_pad_instance_name(io, ibuf, nullptr, name, netlist));
    EXPECT_EQ(netlist, &w.netlist);
    EXPECT_EQ(name, "bus(1)~pad");
    EXPECT_EQ(internal_error_of([&] { util.create_pad_instance_name(io, nullptr, nullptr, name, netlist); }),
              "ibuf || obuf");
}

// An input buffer made at the partition's port gets its pad beside it, in
// the partition, under that port's name.
TEST(PexInsertUtil, InputPadInsidePartition)
{
    PEX_IOT_HIERARCHY h;
    PEX_INSERT_UTIL util(17, &h.w.amu, false, true);
    KRB_ATOM_NODE* ibuf = util.create_ibuf(h.top, util.find_last_input_port(h.top));
    EXPECT_EQ(ibuf->get_parent_netlist(), &h.child);
    KRB_ATOM_NODE* pad = util.create_input_pad(h.top, ibuf);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->get_string_hpath(), "u|d~pad");
    EXPECT_EQ(pad->get_parent_netlist(), &h.child);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(pad, DB_PAD_BOUNDARY_IN), h.inner);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(ibuf, DB_DATA), pad);
    EXPECT_EQ(PEX_INSERT_WORLD::source_node(h.child.get_atom("u|r"), DB_DATA_IN), ibuf);
    EXPECT_EQ(util.get_destination_pad(h.top), pad);
    EXPECT_EQ(util.get_destination_ibuf(h.top), ibuf);
}

// Without the partition assignment, an input port that feeds an I/O PLL's
// input 10605 inside a partition, or logic of an IP instance there, gets
// its input buffer and pad there; fed to another input of the PLL, the
// port keeps them at the top.
TEST(PexInsertOp, InputBufferInPartitionOfIoPllOrIp)
{
    struct CASE {
        const char* what;
        int pll_input;  // 0: no PLL
        bool ip;
        bool in_partition;
    };
    const CASE cases[] = {
        {"PLL input 10605", 10605, false, true},
        {"other PLL input", 10606, false, false},
        {"IP logic", 0, true, true},
    };
    for (const CASE& c : cases) {
        PEX_IOT_HIERARCHY h;
        cfg_set_off("pex_use_wxb_for_io_partition_placement");
        if (c.pll_input != 0) {
            KRB_ATOM_NODE* pll = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IOPLL_ENUM, false);
            pll->set_instance_name("u|pll");
            h.child.add_node(pll, true);
            PEX_INSERT_WORLD::wire(h.inner, pll, static_cast<DB_INPUT_PORT_TYPE>(c.pll_input));
        }
        if (c.ip) h.w.ns->create_instance_name_from_path("u")->set_ip_kind("emif");
        EXPECT_TRUE(h.w.run());
        KRB_ATOM_NETLIST& home = c.in_partition ? h.child : h.w.netlist;
        int ibufs = 0;
        for (KRB_ATOM_NODE* a : home.nodes(KRB_TRAVERSE::LOCAL)) ibufs += a->is_io_ibuf();
        EXPECT_EQ(ibufs, 1) << c.what;
        EXPECT_NE(home.get_atom(c.in_partition ? "u|d~pad" : "a~pad"), nullptr) << c.what;
    }
}

// Hierarchy repairs before the ports are processed: a blackbox whose child
// has a bidirectional port gets the missing input terminal for it, and a
// bidirectional top port driven by a blackbox port also drives that port's
// unconnected input.
TEST(PexInsertOp, BidirectionalHierarchyRepairs)
{
    PEX_INSERT_WORLD w;
    KRB_ATOM_NETLIST child;
    child.set_own_all_nodes(true);
    auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
    box->set_instance_name("u");
    w.netlist.add_node(box, true);
    KRB_ATOM_OTERM* x_out = box->create_output_term(DB_PORT_OUT);
    box->set_port_by_name("x", nullptr, x_out);
    auto* x = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
    x->set_instance_name("u|x");
    x->set_direction(true, true);
    x->create_oterm_by_type(DB_PORT_OUT);
    x->create_iterm_by_type(DB_DATA_IN);
    child.add_node(x, true);
    box->set_child_netlist(&child);
    child.set_parent_blackbox(box);

    auto* stub = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
    stub->set_instance_name("s");
    w.netlist.add_node(stub, true);
    KRB_ATOM_OTERM* y_out = stub->create_output_term(DB_PORT_OUT);
    KRB_ATOM_ITERM* y_in = stub->create_input_term(DB_DATA_IN);
    stub->set_port_by_name("y", y_in, y_out);
    KRB_ATOM_NODE* p = w.port("p", true, true);
    y_out->insert_fanout(p->get_input_term_by_type(DB_DATA_IN, 0));

    EXPECT_TRUE(w.run());
    KRB_ATOM_ITERM* x_in = box->get_port_by_name("x");
    ASSERT_NE(x_in, nullptr);
    EXPECT_EQ(x_in->get_port_type(), DB_DATA_IN);
    EXPECT_EQ(box->get_oterm_port_by_name("x"), x_out);
    // p's input buffer now feeds the stub's input.
    ASSERT_NE(y_in->get_source(), nullptr);
    EXPECT_TRUE(y_in->get_source()->get_node()->is_io_ibuf());
    box->set_child_netlist(nullptr);
}
