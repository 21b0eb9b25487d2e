// One carry-chain LAB through the whole build of its physical timing graph,
// in a KVS10 compile with two timing corners and the prototype-flow dump on:
// two logic cells on a carry chain and a register, ports mapped as the
// block's port map maps them, internal carry ports reduced away.
#include "dax_test_fixture.h"
#include "vrl/dax/test/dax_block_netlist_support.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "h/veltrim_source_dir.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "kfm_msg/msg_test_support.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_mz.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl_roz/roz_re_hop.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_network_atom_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct DAX_LAB_BLOCK {
    // `timing_netlist`: the compile's routed design and a timing netlist
    // with both corners, for the routing hops.
    explicit DAX_LAB_BLOCK(bool timing_netlist = false) : f("KVS10", timing_netlist)
    {
        if (timing_netlist) {
            ROZ_NETLIST* roz = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
            for (dat_timing_models id : {DAT_SLOW_MODEL, DAT_FAST_MODEL})
                roz->get_corner_manager()->insert_corner(f.model(id), roz);
            // Both corners' hop delays exist before the interface points at them.
            roz->get_re_hop_delays(1);
        }
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "on");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
        chip = WAPL_CHIP::create_sparse_chip(device, 0);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
        api = std::make_unique<DAX_PHYSICAL_TIMING_API>(
            std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, f.cmp, f.chip, nullptr,
            DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        annotator = std::make_unique<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ>(api.get(), "la_lab", false);
        modules.set_top_level_instance(modules.add_instance("la_lab"));
        modules.set_bcm_trait(0);
        map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&modules, &naming, device, chip->get_instance(device->get_top_level_instance_ids().at(0)),
                                                        caches);
        netlist = std::make_unique<VIRSK_TIMING_NETLIST>("la_lab_x1_y1", "la_lab", &modules, 2);

        KRB_ATOM_NODE* lut0 = add_atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut0", 1);
        KRB_ATOM_NODE* lut1 = add_atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut1", 2);
        KRB_ATOM_NODE* reg = add_atom(KRB_ATOM_KORVEL_FF_ENUM, "reg", 3);
        lut0->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(lut1->create_iterm_by_type(DB_CARRY_IN));
        const VIRSK_PORT_ID cin = in_port("la_lab/cin", lut0, DB_CARRY_IN);
        const VIRSK_PORT_ID a0 = in_port("la_lab/a0", lut0, DB_DATA_A);
        const VIRSK_PORT_ID a1 = in_port("la_lab/a1", lut1, DB_DATA_A);
        const VIRSK_PORT_ID s0 = out_port("la_lab/s0", lut0, DB_SUMOUT);
        const VIRSK_PORT_ID s1 = out_port("la_lab/s1", lut1, DB_SUMOUT);
        const VIRSK_PORT_ID cout = out_port("la_lab/cout", lut1, DB_CARRY_OUT);
        const VIRSK_PORT_ID clk = in_port("la_lab/clk", reg, DB_CLK);
        const VIRSK_PORT_ID clr = in_port("la_lab/clr", reg, DB_ACLR);
        const VIRSK_PORT_ID q = out_port("la_lab/q", reg, DB_REG_OUT);
        // Internal ports: the block's bottom carry input and each cell's
        // carry node.
        const VIRSK_PORT_ID leacinb = modules.add_port("la_lab/xsecmux/xcw_la_lcb_adder/leacinb");
        const VIRSK_PORT_ID c0 = modules.add_port("la_lab/c0");
        const VIRSK_PORT_ID c1 = modules.add_port("la_lab/c1");
        arc(cin, leacinb, VIRSK_TIMING_COMBINATIONAL, 10e-12f);
        arc(leacinb, c0, VIRSK_TIMING_COMBINATIONAL, 20e-12f);
        arc(a0, c0, VIRSK_TIMING_COMBINATIONAL, 30e-12f);
        arc(c0, s0, VIRSK_TIMING_COMBINATIONAL, 40e-12f);
        arc(c0, c1, VIRSK_TIMING_COMBINATIONAL, 15e-12f);
        arc(a1, c1, VIRSK_TIMING_COMBINATIONAL, 30e-12f);
        arc(c1, s1, VIRSK_TIMING_COMBINATIONAL, 40e-12f);
        arc(c1, cout, VIRSK_TIMING_COMBINATIONAL, 25e-12f);
        arc(clk, q, VIRSK_TIMING_CLOCK_TO_OUTPUT, 100e-12f);
        arc(clr, q, VIRSK_TIMING_ASYNC_RESET, 120e-12f);
    }
    ~DAX_LAB_BLOCK()
    {
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    KRB_ATOM_NODE* add_atom(int type, const std::string& name, int id)
    {
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        a->set_id(id); // stable labels for the golden file
        atoms_netlist.add_node(a);
        atoms[id] = a;
        return a;
    }
    VIRSK_PORT_ID map_port(const std::string& path, const KRB_ATOM_LOGICAL_PORT& record)
    {
        return dax_test_map_block_port(*map, modules, dc, path, record, next_key++);
    }
    VIRSK_PORT_ID in_port(const std::string& path, KRB_ATOM_NODE* a, DB_INPUT_PORT_TYPE type)
    {
        if (a->get_input_term_by_type(type) == nullptr) a->create_iterm_by_type(type);
        return map_port(path, {static_cast<std::uint32_t>(a->get_id()),
                               BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, krb_input_port_symbol_name(type)), 0});
    }
    VIRSK_PORT_ID out_port(const std::string& path, KRB_ATOM_NODE* a, DB_OUTPUT_PORT_TYPE type)
    {
        if (a->get_output_term_by_type(type) == nullptr) a->create_oterm_by_type(type);
        return map_port(path, {static_cast<std::uint32_t>(a->get_id()),
                               BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(type)), 0});
    }
    void arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int type, float delay)
    {
        arcs.push_back(dax_test_block_arc(src, dst, type, delay, {1.0f, 0.7f}));
        netlist->add_arc(arcs.back());
    }
    std::string dump_name(std::size_t corner, const char* stage) const
    {
        return virsk_safe_file_name("dax_phys_graph_" + api->get_corner_description(corner) + "_netlist_" +
                                    netlist->get_name() + "_" + stage + ".dot");
    }

    DAX_FIXTURE f;
    std::unique_ptr<WAPL_CHIP> chip;
    std::unique_ptr<DAX_PHYSICAL_TIMING_API> api;
    std::unique_ptr<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ> annotator;
    VIRSK_TIMING_MODULES_INTERFACE modules{3};
    DAX_BLOCK_NAMING naming{25, "la_lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> map;
    VIRSK_DC_NETLIST dc;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    KRB_ATOM_NETLIST atoms_netlist;
    std::map<int, KRB_ATOM_NODE*> atoms;
    std::vector<VIRSK_TIMING_ARC> arcs;
    std::uint64_t next_key = 1;
};

TEST(DaxPhysicalTimingBlock, ACarryChainLabBuildsItsGraphAndDumpsItPerCorner)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "dax_phys_graph_block";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        DAX_LAB_BLOCK lab;
        ASSERT_EQ(lab.api->get_num_corners(), 2u);
        EXPECT_TRUE(lab.annotator->build_cell_timing_graph(lab.netlist.get(), nullptr, lab.atoms, lab.map.get(),
                                                           lab.arcs, nullptr, nullptr, nullptr, nullptr,
                                                           VIRSK_ILLEGAL_PORT_ID, VIRSK_ILLEGAL_PORT_ID, false, false));
        for (std::size_t c = 0; c < 2; ++c)
            for (const char* stage : {"initial", "final"})
                EXPECT_TRUE(std::filesystem::is_regular_file(lab.dump_name(c, stage))) << lab.dump_name(c, stage);

        const std::string final_dot = dax_test_read_text(lab.dump_name(0, "final"));
        // Every node named, no ASYNC edge, no edge into a node without atom.
        EXPECT_EQ(final_dot.find("\"node"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot.find("(ASYNC)"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot.find("[koj-1]"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot, dax_test_read_text(veltrim_source_dir() + "/vrl/dax/test/data/dax_phys_graph_carry_lab_final.dot"))
            << final_dot;
    }
    std::filesystem::current_path(before);
}

TEST(DaxPhysicalTimingBlock, TheBlockGroupAnnotationNeedsThePortMapDatabaseAndBuildsTheGraph)
{
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "dax_phys_graph_group";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        DAX_LAB_BLOCK lab;
        EXPECT_EQ(internal_error_of([&] {
                      lab.annotator->annotate_block_group(nullptr, lab.atoms, *lab.netlist, nullptr, *lab.map, nullptr,
                                                          nullptr, nullptr);
                  }),
                  "j4h4_port_map_db");
        const J4H4_PORT_MAP_DB db;
        EXPECT_TRUE(lab.annotator->annotate_block_group(nullptr, lab.atoms, *lab.netlist, nullptr, *lab.map, nullptr,
                                                        nullptr, &db));
        EXPECT_EQ(dax_test_read_text(lab.dump_name(0, "final")),
                  dax_test_read_text(veltrim_source_dir() + "/vrl/dax/test/data/dax_phys_graph_carry_lab_final.dot"));
    }
    std::filesystem::current_path(before);
}

TEST(DaxPhysicalTimingBlock, APipeliningRegisterAtARouterIdTakesItsElementForTheSlewExchange)
{
    DAX_LAB_BLOCK lab(true);
    cfg_set_value("dax_enable_dag_slew_propagation", "on");
    lab.modules.set_bcm_trait(14);
    // A pipelining register leaves its LAB through the routing element its
    // location names: a routing-graph id, which no top-level port of the
    // block has. Its output is a port of the LAB instance.
    KRB_ATOM_NODE* reg = lab.add_atom(KRB_ATOM_KORVEL_FF_ENUM, "pipe", 4);
    ASSERT_TRUE(reg->bit_is_legal(KRB_ATOM_BITS_UTPL_MARKED));
    reg->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
    constexpr std::uint32_t router = 0x80000005u;
    reg->set_location(0, router);
    KRB_ATOM_OTERM* q = reg->create_oterm_by_type(DB_REG_OUT);
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    const WAPL_INSTANCE instance = lab.chip->get_instance(device->get_top_level_instance_ids().at(0));
    const std::uint64_t key = WAPL_DEVICE::make_port_key(device->get_top_level_instance_ids().at(0), "pipe_q");
    const VIRSK_PORT_ID q_port = dax_test_map_block_port(
        *lab.map, lab.modules, lab.dc, lab.map->get_instance_path(instance) + "/pipe_q",
                            {4, BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(DB_REG_OUT)), 0},
                            key);
    KRB_ATOM_ITERM* sink = lab.f.c->create_iterm_by_type(DB_DATA_A, 7);
    q->insert_fanout(sink);
    roz_test::route(*lab.f.chip->get_blc_re_network(), q, router, {{0x80000006u, sink}});
    ROZ_NETLIST* roz = lab.f.netlist();
    const ROZ_RE_NETWORK_ATOM_MANAGER networks(lab.f.chip->get_atom_netlist(),
                                               DAX_DELAY_ANNOTATOR(lab.f.cmp).get_re_networks(), false, false);
    roz->get_re_hop_manager()->create_re_tree(q, networks);
    ASSERT_FALSE(roz->get_re_hop_manager()->get_re_hops_for_oterm(q).empty());
    const int root = roz->get_re_hop_manager()->get_re_hops_for_oterm(q).front();
    ASSERT_EQ(roz->get_re_hop_manager()->get_gid(root), router);

    for (std::size_t c = 0; c < 2; ++c) {
        roz->get_re_hop_delays(roz->get_corner_manager()->get_internal_corner(lab.api->get_corner(c).m_model));
        lab.netlist->get_port_conditions().set_output_slew(q_port, c, {1e-11f, 2e-11f, 3e-11f, 4e-11f});
    }
    const J4H4_PORT_MAP_DB db;
    // The block's dumps go to the working folder.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "dax_phys_graph_pipelining";
    std::filesystem::create_directories(dir);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(lab.annotator->annotate_block_group(nullptr, lab.atoms, *lab.netlist, nullptr, *lab.map, nullptr,
                                                    nullptr, &db));
    std::filesystem::current_path(before);
    cfg_set_value("dax_enable_dag_slew_propagation", "off");
    for (std::size_t c = 0; c < 2; ++c) {
        const ROZ_RE_HOP_DELAYS* delays = lab.api->get_corner(c).m_re_hop_delays;
        ASSERT_NE(delays, nullptr);
        EXPECT_EQ(delays->get_oterm_slew(root).get_max_fall(), 2e-11f) << "corner " << c;
        EXPECT_EQ(delays->get_oterm_slew(root).get_min_fall(), 4e-11f) << "corner " << c;
    }
}

} // namespace

TEST(DaxPhysicalTimingBlock, WithoutRoutingHopsNoPortIsVisited)
{
    DAX_LAB_BLOCK lab;
    ASSERT_EQ(lab.api->get_re_hop_manager(), nullptr);
    ASSERT_FALSE(lab.map->get_nets().empty());
    int visits = 0;
    const DAX_PORT_HOP_VISIT count = [&visits](VIRSK_PORT_ID, int, const std::string&) { ++visits; };
    lab.annotator->for_each_input_port_hop(*lab.map, lab.atoms, count);
    lab.annotator->for_each_output_port_hop(*lab.map, lab.atoms, count);
    EXPECT_EQ(visits, 0);
}
