// The port-map director: which atoms a full or incremental run rebuilds, and
// the record of its runs.
#include "db_j4h4_krb/j4h4_director.h"

#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_enums.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

namespace {

// top: placed, unplaced, and a blackbox whose child holds one placed and
// one unplaced atom.
struct DESIGN {
    KRB_ATOM_NETLIST child;
    KRB_ATOM_NETLIST top;
    KRB_CHIP_DB_ENTRY chip;
    KRB_ATOM_NODE* placed = add(top, KRB_ATOM_FF_ENUM, 5);
    KRB_ATOM_NODE* unplaced = add(top, KRB_ATOM_LCELL_COMB_ENUM, KRB_ATOM_NO_LOCATION);
    KRB_ATOM_NODE* box = add(top, KRB_ATOM_BLACKBOX_ENUM, KRB_ATOM_NO_LOCATION);
    KRB_ATOM_NODE* inner = add(child, KRB_ATOM_FF_ENUM, 9);
    KRB_ATOM_NODE* inner_unplaced = add(child, KRB_ATOM_FF_ENUM, KRB_ATOM_NO_LOCATION);

    static KRB_ATOM_NODE* add(KRB_ATOM_NETLIST& netlist, int type, std::uint32_t location)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_location(0, location);
        netlist.add_node(atom);
        return atom;
    }
    DESIGN()
    {
        box->cast_to_blackbox()->set_child_netlist(&child);
        child.set_parent_blackbox(box->cast_to_blackbox());
        chip.set_atom_netlist(&top);
        J4H4_DIRECTOR::clear_runs();
    }
    ~DESIGN() { J4H4_DIRECTOR::clear_runs(); }
};

TEST(J4h4Director, FullAndIncrementalRunsAreRecorded)
{
    DESIGN d;
    J4H4_DIRECTOR director;
    ASSERT_TRUE(director.work(&d.chip));

    J4H4_DIRECTOR_ARGS incremental = J4H4_DIRECTOR_ARGS::get_default_args();
    incremental.set_incremental(true);
    incremental.set_routing(true);
    const std::set<int> given{d.inner->get_id(), d.unplaced->get_id(), d.inner_unplaced->get_id(), 100000};
    incremental.set_incremental_atoms(given);
    ASSERT_TRUE(director.work(&d.chip, incremental));

    const J4H4_DIRECTOR_ARGS post_fit = J4H4_DIRECTOR_ARGS::get_post_fit_args();
    EXPECT_TRUE(post_fit.is_post_fit());
    EXPECT_TRUE(post_fit.uses_routing());
    EXPECT_FALSE(post_fit.is_incremental());
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip, post_fit)); // every director of the process

    const std::vector<J4H4_DIRECTOR::RUN>& runs = J4H4_DIRECTOR::get_runs();
    ASSERT_EQ(runs.size(), 3u);
    // Full: the placed atoms of both levels.
    EXPECT_FALSE(runs[0].incremental);
    EXPECT_FALSE(runs[0].routing);
    EXPECT_EQ(runs[0].num_mapped, 2u);
    EXPECT_TRUE(runs[0].atoms.empty());
    // Incremental: only the given atoms that are placed.
    EXPECT_TRUE(runs[1].incremental);
    EXPECT_TRUE(runs[1].routing);
    EXPECT_EQ(runs[1].atoms, given);
    EXPECT_EQ(runs[1].num_mapped, 1u);
    EXPECT_TRUE(runs[2].post_fit && runs[2].routing && !runs[2].incremental);
    EXPECT_EQ(runs[2].num_mapped, 2u);

    J4H4_DIRECTOR::clear_runs();
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().empty());
}

TEST(J4h4Director, NothingToRebuildWithoutChipOrNetlist)
{
    DESIGN d;
    J4H4_DIRECTOR director;
    EXPECT_FALSE(director.work(nullptr));
    KRB_CHIP_DB_ENTRY empty;
    EXPECT_FALSE(director.work(&empty, J4H4_DIRECTOR_ARGS::get_post_fit_args()));
    EXPECT_TRUE(J4H4_DIRECTOR::get_runs().empty());
}

// A logic cell and a register placed in one cell of a KVS10 logic block, an
// unplaced register, and the bundle whose port-map database takes the maps.
TEST(J4h4Director, PlacedTerminalsMapOntoTheirBlockPorts)
{
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    ASSERT_NE(device, nullptr);
    const MOLP_PLACE_INFO* place = MOLP_DIE_INFO::get_instance("KVS10")->get_place_info();
    ASSERT_NE(place, nullptr);
    const MOLP_GID lab = place->get_global_id(226, 4, 3, -1);
    ASSERT_NE(lab, MOLP_ILLEGAL_GID);
    const MOLP_PLACE_BLOCK* cell = nullptr;
    for (std::size_t i = 0; i < place->get_num_blocks() && cell == nullptr; ++i) {
        const MOLP_PLACE_BLOCK* b = place->get_place_block(static_cast<MOLP_GID>(i));
        if (b->get_container_block() != nullptr && b->get_container_block()->get_global_id() == lab && b->get_z() > 0)
            cell = b;
    }
    ASSERT_NE(cell, nullptr);

    WAPL_CHIP chip(device, 0, true);
    J4H4_PORT_MAP_DB db;
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&chip, nullptr, &db));

    DESIGN d;
    KRB_ATOM_NODE* lut = DESIGN::add(d.top, KRB_ATOM_LCELL_COMB_ENUM, cell->get_global_id());
    KRB_ATOM_ITERM* data_b = lut->create_iterm_by_type(DB_DATA_B);
    KRB_ATOM_OTERM* comb = lut->create_oterm_by_type(DB_COMB_OUT);
    KRB_ATOM_NODE* reg = DESIGN::add(d.top, KRB_ATOM_FF_ENUM, lab);
    KRB_ATOM_ITERM* clk = reg->create_iterm_by_type(DB_CLK);
    KRB_ATOM_ITERM* unplaced = d.inner_unplaced->create_iterm_by_type(DB_DATA_IN);
    // Maps left from before are forgotten by a full run.
    db.map(J4H4_LOGICAL_PORT_FACTORY::create(unplaced), "stale");

    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip));
    const std::string alm = "la_lab/alm_" + std::to_string(cell->get_z());
    // The physical keys name the same ports on the placed instances: the
    // cell's for timing, the block's for the top level.
    const std::string block = "la_lab_x4_y3";
    const std::string placed_alm = block + "/alm_" + std::to_string(cell->get_z());
    struct CASE {
        KRB_ATOM_LOGICAL_PORT port;
        std::vector<std::string> timing, top, timing_keys, top_keys;
    } cases[] = {
        {J4H4_LOGICAL_PORT_FACTORY::create(data_b), {alm + ":data_b"}, {"la_lab:data_b"}, {placed_alm + "/data_b"},
         {block + "/data_b"}},
        {J4H4_LOGICAL_PORT_FACTORY::create(comb), {alm + ":comb_out"}, {"la_lab:comb_out"},
         {placed_alm + "/comb_out"}, {block + "/comb_out"}},
        {J4H4_LOGICAL_PORT_FACTORY::create(clk), {"la_lab:clk"}, {"la_lab:clkmx_clk"}, {block + "/clk"},
         {block + "/clkmx_clk"}},
        {J4H4_LOGICAL_PORT_FACTORY::create(unplaced), {}, {}, {}, {}},
    };
    const auto key_names = [&](const KRB_ATOM_LOGICAL_PORT& port, int map_type) {
        std::vector<std::string> names;
        for (std::uint64_t key : db.get_physical_ports(port, map_type)) names.push_back(device->get_port_name(key));
        return names;
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(db.get_names(c.port, J4H4_PORT_MAP_TIMING), c.timing) << c.top.size();
        EXPECT_EQ(db.get_names(c.port, J4H4_PORT_MAP_TOP_LEVEL), c.top);
        EXPECT_EQ(key_names(c.port, J4H4_PORT_MAP_TIMING), c.timing_keys);
        EXPECT_EQ(key_names(c.port, J4H4_PORT_MAP_TOP_LEVEL), c.top_keys);
    }
    // The port-map interface answers from the same database, for terminals
    // and for the logical ports of atoms that may be gone.
    EXPECT_EQ(J4H4_PORT_MAP_INTERFACE::get_instance(nullptr), nullptr);
    J4H4_PORT_MAP_INTERFACE* port_map = J4H4_PORT_MAP_INTERFACE::get_instance(&db);
    ASSERT_NE(port_map, nullptr);
    EXPECT_EQ(J4H4_PORT_MAP_INTERFACE::get_instance(&db), port_map);
    EXPECT_EQ(port_map->get_port_map_db(), &db);
    EXPECT_EQ(port_map->get_block_ports(data_b, true), cases[0].top);
    EXPECT_EQ(port_map->get_block_ports(comb, false), cases[1].timing);
    EXPECT_EQ(port_map->get_input_block_ports(std::uint32_t(reg->get_id()), DB_CLK, 0, true), cases[2].top);
    EXPECT_TRUE(port_map->get_block_ports(unplaced, true).empty());
    EXPECT_TRUE(port_map->get_block_ports(static_cast<const KRB_ATOM_ITERM*>(nullptr), true).empty());
    J4H4_PORT_MAP_DB other;
    EXPECT_EQ(J4H4_PORT_MAP_INTERFACE::get_instance(&other)->get_port_map_db(), &other);
    J4H4_PORT_MAP_INTERFACE::destroy_instance();

    // Every placed atom of the design lies in a block of the device.
    EXPECT_EQ(J4H4_DIRECTOR::get_runs().back().num_in_blocks, J4H4_DIRECTOR::get_runs().back().num_mapped);

    // An incremental run rebuilds only the given atoms: the register moves
    // into the cell, the logic cell keeps its maps.
    reg->set_location(0, cell->get_global_id());
    J4H4_DIRECTOR_ARGS incremental = J4H4_DIRECTOR_ARGS::get_default_args();
    incremental.set_incremental(true);
    incremental.set_incremental_atoms({reg->get_id()});
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip, incremental));
    EXPECT_EQ(db.get_names(cases[2].port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{alm + ":clk"});
    EXPECT_EQ(db.get_names(cases[2].port, J4H4_PORT_MAP_TOP_LEVEL), std::vector<std::string>{"la_lab:clkmx_clk"});
    EXPECT_EQ(key_names(cases[2].port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{placed_alm + "/clk"});
    EXPECT_EQ(key_names(cases[2].port, J4H4_PORT_MAP_TOP_LEVEL), cases[2].top_keys);
    EXPECT_EQ(db.get_names(cases[0].port, J4H4_PORT_MAP_TIMING), cases[0].timing);
    EXPECT_EQ(key_names(cases[0].port, J4H4_PORT_MAP_TIMING), cases[0].timing_keys);
    EXPECT_EQ(J4H4_DIRECTOR::get_runs().back().num_in_blocks, 1u);

    // A register sub-block (after the LAB's logic cells) maps onto the cell
    // of its rank among the LAB's registers.
    std::vector<const MOLP_PLACE_BLOCK*> registers;
    for (std::size_t i = 0; i < place->get_num_blocks(); ++i) {
        const MOLP_PLACE_BLOCK* b = place->get_place_block(static_cast<MOLP_GID>(i));
        if (b->get_element_enum() == 643 && b->get_container_block() != nullptr &&
            b->get_container_block()->get_global_id() == lab)
            registers.push_back(b);
    }
    ASSERT_GE(registers.size(), 3u);
    ASSERT_GE(registers[2]->get_z(), 10) << "registers come after the logic cells";
    reg->set_location(0, registers[2]->get_global_id());
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip, incremental));
    EXPECT_EQ(db.get_names(cases[2].port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{"la_lab/alm_2:clk"});
    EXPECT_EQ(key_names(cases[2].port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{block + "/alm_2/clk"});

    WAPL_BUNDLE_SINGLETON::destroy_instance();
}

// An I/O block of PART at (X, Y, Z) with a configuration-bit chip and port
// map database in the bundle, for one test.
struct IO_BLOCK_AT {
    IO_BLOCK_AT(const char* part, int x, int y, int z)
        : device(WAPL_DEVICE::get_device(part)), place(MOLP_DIE_INFO::get_instance(part)->get_place_info()),
          chip(device, 0, true)
    {
        io = place != nullptr ? place->get_global_id(162, x, y, z) : MOLP_ILLEGAL_GID;
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&chip, nullptr, &db));
    }
    ~IO_BLOCK_AT() { WAPL_BUNDLE_SINGLETON::destroy_instance(); }
    IO_BLOCK_AT(const IO_BLOCK_AT&) = delete;
    IO_BLOCK_AT& operator=(const IO_BLOCK_AT&) = delete;

    // The I/O block's sub-block of an element.
    MOLP_GID sub_block(int element) const
    {
        for (MOLP_GID gid : place->get_hierarchy_info()->get_child_blocks(io, static_cast<MOLP_ELEMENT>(element), false))
            return gid;
        return MOLP_ILLEGAL_GID;
    }
    // The names of a port's physical keys of one map type.
    std::string key_name(const KRB_ATOM_LOGICAL_PORT& port, int map_type) const
    {
        const auto& keys = db.get_physical_ports(port, map_type);
        return keys.size() == 1 ? device->get_port_name(keys.front()) : std::to_string(keys.size()) + " keys";
    }

    const WAPL_DEVICE* device;
    const MOLP_PLACE_INFO* place;
    WAPL_CHIP chip;
    J4H4_PORT_MAP_DB db;
    MOLP_GID io = MOLP_ILLEGAL_GID;
};

// An input and an output buffer in the I/O blocks of a KVS10 LVDS bank: the
// bank is their block, the buffer cell of the bank's instance of their I/O
// block their cell, whose name their top-level ports carry (an input and an
// output buffer of one I/O block have ports of the same names); the pad,
// which has no cell, maps onto that instance.
TEST(J4h4Director, IoBuffersMapOntoTheCellsOfTheirBanksIoBlock)
{
    // The bank at (0, 0) holds (0, 0..3, 0..1) in block order: (0, 1, 1) is
    // its fourth I/O block.
    IO_BLOCK_AT at("KVS10", 0, 1, 1);
    ASSERT_NE(at.device, nullptr);
    ASSERT_NE(at.io, MOLP_ILLEGAL_GID);
    DESIGN d;
    KRB_ATOM_NODE* ibuf = DESIGN::add(d.top, KRB_ATOM_KORVEL_IO_IBUF_ENUM, at.sub_block(646));
    KRB_ATOM_NODE* obuf = DESIGN::add(d.top, KRB_ATOM_KORVEL_IO_OBUF_ENUM, at.sub_block(647));
    KRB_ATOM_NODE* pad = DESIGN::add(d.top, KRB_ATOM_KORVEL_IO_PAD_ENUM, at.sub_block(649));
    const KRB_ATOM_ITERM* data = ibuf->create_iterm_by_type(DB_DATA);
    const KRB_ATOM_ITERM* buffer_in = obuf->create_iterm_by_type(DB_BUFFER_IN);
    const KRB_ATOM_OTERM* buffer_out = obuf->create_oterm_by_type(DB_BUFFER_OUT);
    const KRB_ATOM_ITERM* pad_in = pad->create_iterm_by_type(DB_PAD_IN);
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip));

    const std::string bank = "io48tilelvds_bank_x0_y0";
    struct CASE {
        KRB_ATOM_LOGICAL_PORT port;
        std::string timing, top, timing_key, top_key;
    } cases[] = {
        {J4H4_LOGICAL_PORT_FACTORY::create(data), "io48tilelvds_bank/io_3/ibuf:data", "io48tilelvds_bank:io_3_ibuf_data",
         bank + "/io_3/ibuf/data", bank + "/io_3_ibuf_data"},
        {J4H4_LOGICAL_PORT_FACTORY::create(buffer_in), "io48tilelvds_bank/io_3/obuf:buffer_in",
         "io48tilelvds_bank:io_3_obuf_buffer_in", bank + "/io_3/obuf/buffer_in", bank + "/io_3_obuf_buffer_in"},
        {J4H4_LOGICAL_PORT_FACTORY::create(buffer_out), "io48tilelvds_bank/io_3/obuf:buffer_out",
         "io48tilelvds_bank:io_3_obuf_buffer_out", bank + "/io_3/obuf/buffer_out", bank + "/io_3_obuf_buffer_out"},
        {J4H4_LOGICAL_PORT_FACTORY::create(pad_in), "io48tilelvds_bank/io_3:pad_in", "io48tilelvds_bank:io_3_pad_in",
         bank + "/io_3/pad_in", bank + "/io_3_pad_in"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(at.db.get_names(c.port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{c.timing});
        EXPECT_EQ(at.db.get_names(c.port, J4H4_PORT_MAP_TOP_LEVEL), std::vector<std::string>{c.top});
        EXPECT_EQ(at.key_name(c.port, J4H4_PORT_MAP_TIMING), c.timing_key);
        EXPECT_EQ(at.key_name(c.port, J4H4_PORT_MAP_TOP_LEVEL), c.top_key);
    }
}

// MDS20's PLL sits in an I/O block of the centre column, under an LVDS
// bank: it maps onto its cell of the bank's instance of the I/O block, as
// the I/O buffers do. Its clock buffer sits in the clock-control block of
// the column: that block is its block, the block's buffer of the same rank
// its cell.
TEST(J4h4Director, APllMapsOntoItsBanksIoBlockAndAClockBufferOntoItsClockControlBlock)
{
    // The bank at (8, 6) holds (8, 6..9, 0..1) in block order: (8, 7, 1) is
    // its fourth I/O block.
    IO_BLOCK_AT at("MDS20", 8, 7, 1);
    ASSERT_NE(at.device, nullptr);
    ASSERT_NE(at.io, MOLP_ILLEGAL_GID);
    // The clock-control block at (8, 5) stacks its buffers after the tile's
    // twelve I/O-PLL sub-blocks: the second one is at 13.
    const MOLP_GID buffer = at.place->get_global_id(0, 8, 5, 13);
    ASSERT_NE(buffer, MOLP_ILLEGAL_GID);
    DESIGN d;
    KRB_ATOM_NODE* pll = DESIGN::add(d.top, KRB_ATOM_MIRADONTE_IOPLL_ENUM, at.sub_block(914));
    KRB_ATOM_NODE* clkbuf = DESIGN::add(d.top, KRB_ATOM_MIRADONTE_CLKBUF_ENUM, buffer);
    const KRB_ATOM_ITERM* refclk = pll->create_iterm_by_type(DB_PLL_REFCLK);
    const KRB_ATOM_OTERM* clk_out = pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541));
    const KRB_ATOM_ITERM* clock0 = clkbuf->create_iterm_by_type(DB_CLOCK0);
    const KRB_ATOM_OTERM* comb_out = clkbuf->create_oterm_by_type(DB_COMB_OUT);
    ASSERT_TRUE(J4H4_DIRECTOR().work(&d.chip));

    const std::string bank = "io_48_lvds_tile_x8_y6";
    const std::string control = "cc_dcm_io_m_1_nomz5_r69_c38";
    const struct {
        KRB_ATOM_LOGICAL_PORT port;
        std::string timing, timing_key, top;
    } cases[] = {
        {J4H4_LOGICAL_PORT_FACTORY::create(refclk), "io_48_lvds_tile/io_3/pll:pll_refclk",
         bank + "/io_3/pll/pll_refclk", "io_48_lvds_tile:io_3_pll_clkmx_pll_refclk"},
        {J4H4_LOGICAL_PORT_FACTORY::create(clk_out), "io_48_lvds_tile/io_3/pll:output_port_4541",
         bank + "/io_3/pll/output_port_4541", "io_48_lvds_tile:io_3_pll_output_port_4541"},
        {J4H4_LOGICAL_PORT_FACTORY::create(clock0), "cc_dcm_io_m_1_nomz5/clkbuf_1:clock0",
         control + "/clkbuf_1/clock0", "cc_dcm_io_m_1_nomz5:clkbuf_1_clock0"},
        {J4H4_LOGICAL_PORT_FACTORY::create(comb_out), "cc_dcm_io_m_1_nomz5/clkbuf_1:comb_out",
         control + "/clkbuf_1/comb_out", "cc_dcm_io_m_1_nomz5:clkbuf_1_comb_out"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(at.db.get_names(c.port, J4H4_PORT_MAP_TIMING), std::vector<std::string>{c.timing});
        EXPECT_EQ(at.key_name(c.port, J4H4_PORT_MAP_TIMING), c.timing_key);
        EXPECT_EQ(at.db.get_names(c.port, J4H4_PORT_MAP_TOP_LEVEL), std::vector<std::string>{c.top});
    }
}

} // namespace
