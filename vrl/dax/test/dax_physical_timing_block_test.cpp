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
#include "h/veltrim_temp_folder.h"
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
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_miradonte_atom_calculator.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_routing_annotator.h"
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

// The interface with the capacitance support a test chooses.
class DAX_LAB_API final : public DAX_PHYSICAL_TIMING_API {
public:
    using DAX_PHYSICAL_TIMING_API::DAX_PHYSICAL_TIMING_API;
    using DAX_PHYSICAL_TIMING_API::set_cap_annotation_supported;
};

// Each test gets a fresh block. The constructor goes from compile to chip, interface and
// annotator, then fills the port map and timing netlist with the same small design. The atom id
// ties the parts together: it is the key in `atoms` and the first field of each logical port
// record, so a port can be traced back to its atom.
struct DAX_LAB_BLOCK {
    // `timing_netlist`: the compile's routed design and a timing netlist
    // with both corners, for the routing hops; `routing`: the routing
    // annotator the interface asks for loads.
    explicit DAX_LAB_BLOCK(bool timing_netlist = false, const DAX_ROUTING_ANNOTATOR* routing = nullptr,
                           const std::string& part = "KVS10")
        : f(part, timing_netlist)
    {
        // The corners go into the timing netlist before the interface is made below from the same
        // two models. Later code looks up a corner's hop table by model, so both sides have to
        // know the same models. Without `timing_netlist` no hop manager is reachable through the
        // interface, which the last test relies on.
        if (timing_netlist) {
            ROZ_NETLIST* roz = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
            for (dat_timing_models id : {DAT_SLOW_MODEL, DAT_FAST_MODEL})
                roz->get_corner_manager()->insert_corner(f.model(id), roz);
        }
        // Setting the value is not enough: the interface keeps its switches in a cached form, so
        // each change of such a setting is followed by a reload. The destructor undoes this one in
        // the same way, because the setting outlives the block.
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "on");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        const WAPL_DEVICE* device = WAPL_DEVICE::get_device(part);
        chip = WAPL_CHIP::create_sparse_chip(device, 0);
        // The bundle gets a bare pointer while `chip` keeps the ownership. The singleton therefore
        // has to be destroyed while the chip still exists, which the destructor does before the
        // members go.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
        api = std::make_unique<DAX_LAB_API>(
            std::vector<ROZ_TIMING_MODEL>{f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)}, f.cmp, f.chip, routing,
            DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
        annotator = std::make_unique<DAX_PHYSICAL_TIMING_ANNOTATOR_MZ>(api.get(), "la_lab", false);
        modules.set_top_level_instance(modules.add_instance("la_lab"));
        // The starting trait is 0; the slew exchange test replaces it with 14 before it annotates.
        modules.set_bcm_trait(0);
        map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&modules, &naming, device, chip->get_instance(device->get_top_level_instance_ids().at(0)),
                                                        caches);
        // The 2 is the number of corners. It has to agree with the two models given to the
        // interface and with the two factors that `arc` passes for each delay.
        netlist = std::make_unique<VIRSK_TIMING_NETLIST>("la_lab_x1_y1", "la_lab", &modules, 2);

        KRB_ATOM_NODE* lut0 = add_atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut0", 1);
        KRB_ATOM_NODE* lut1 = add_atom(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut1", 2);
        KRB_ATOM_NODE* reg = add_atom(KRB_ATOM_KORVEL_FF_ENUM, "reg", 3);
        // The cells' carry link is a direct fanout between two atoms. Neither end gets a block
        // port, so in the port map the chain shows at its ends, as cin on lut0 and cout on lut1.
        lut0->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(lut1->create_iterm_by_type(DB_CARRY_IN));
        // The order of these nine calls fixes the port keys, since each takes the next value of
        // `next_key`: cin gets 1, a0 gets 2, and so on up to q with 9.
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
        // These nodes are added to the modules without a port map record, so no atom terminal
        // belongs to them. That makes them internal: the paths through them have to survive in the
        // graph while the nodes themselves do not.
        const VIRSK_PORT_ID c0 = modules.add_port("la_lab/c0");
        const VIRSK_PORT_ID c1 = modules.add_port("la_lab/c1");
        // Worked sums of the base delays: cin to s1 runs through leacinb, c0 and c1 and takes 10 +
        // 20 + 15 + 40 = 85 ps; cin to cout takes 10 + 20 + 15 + 25 = 70 ps; a1 to cout takes 30 +
        // 25 = 55 ps. Changing a value here means the golden file has to be checked too.
        arc(cin, leacinb, VIRSK_TIMING_COMBINATIONAL, 10e-12f);
        arc(leacinb, c0, VIRSK_TIMING_COMBINATIONAL, 20e-12f);
        arc(a0, c0, VIRSK_TIMING_COMBINATIONAL, 30e-12f);
        arc(c0, s0, VIRSK_TIMING_COMBINATIONAL, 40e-12f);
        arc(c0, c1, VIRSK_TIMING_COMBINATIONAL, 15e-12f);
        arc(a1, c1, VIRSK_TIMING_COMBINATIONAL, 30e-12f);
        arc(c1, s1, VIRSK_TIMING_COMBINATIONAL, 40e-12f);
        arc(c1, cout, VIRSK_TIMING_COMBINATIONAL, 25e-12f);
        arc(clk, q, VIRSK_TIMING_CLOCK_TO_OUTPUT, 100e-12f);
        // This arc gives the build an asynchronous edge to drop: the first test requires that the
        // final dump has no "(ASYNC)" in it. Without the arc that check would pass with nothing to
        // prove.
        arc(clr, q, VIRSK_TIMING_ASYNC_RESET, 120e-12f);
    }
    ~DAX_LAB_BLOCK()
    {
        // The body runs before any member is destroyed, so the bundle goes while the chip it
        // points to is still alive.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        cfg_set_value("dax_enable_mz_prototype_flow_dump", "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    // The id has to be new within the block. A repeated one would replace the entry in `atoms`
    // while the earlier node stays in the netlist, and ports mapped with that id would then lead
    // to the later atom. Ids 1 to 3 are taken by the constructor; tests use 4 and up.
    KRB_ATOM_NODE* add_atom(int type, const std::string& name, int id)
    {
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        a->set_id(id); // stable labels for the golden file
        atoms_netlist.add_node(a);
        atoms[id] = a;
        return a;
    }
    // Takes a running key, which is enough for ports that are looked up by path and record. The
    // pipelining registers need a key the device can turn back into a port name, so they pass by
    // this method and use `top_port_key`.
    VIRSK_PORT_ID map_port(const std::string& path, const KRB_ATOM_LOGICAL_PORT& record)
    {
        return dax_test_map_block_port(*map, modules, dc, path, record, next_key++);
    }
    // Creates the terminal if the atom lacks it and reuses it otherwise, so mapping a port does
    // not add a second terminal of the same type. The record then names the terminal by atom id,
    // the symbol of the port type and a last field of 0.
    VIRSK_PORT_ID in_port(const std::string& path, KRB_ATOM_NODE* a, DB_INPUT_PORT_TYPE type)
    {
        if (a->get_input_term_by_type(type) == nullptr) a->create_iterm_by_type(type);
        return map_port(path, {static_cast<std::uint32_t>(a->get_id()),
                               BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, krb_input_port_symbol_name(type)), 0});
    }
    // The output twin of `in_port`. The symbol comes from the output port namespace, so input and
    // output records are kept apart by namespace and not just by name.
    VIRSK_PORT_ID out_port(const std::string& path, KRB_ATOM_NODE* a, DB_OUTPUT_PORT_TYPE type)
    {
        if (a->get_output_term_by_type(type) == nullptr) a->create_oterm_by_type(type);
        return map_port(path, {static_cast<std::uint32_t>(a->get_id()),
                               BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(type)), 0});
    }
    // The arc is stored twice because the two entry points differ: `build_cell_timing_graph` is
    // handed the list `arcs`, while `annotate_block_group` gets just the netlist. Adding an arc to
    // one of them alone would let the two tests that share a golden file drift apart.
    void arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int type, float delay)
    {
        arcs.push_back(dax_test_block_arc(src, dst, type, delay, {1.0f, 0.7f}));
        netlist->add_arc(arcs.back());
    }
    // A register-pipelining register (by default "pipe", atom 4) that
    // leaves the LAB through the routing element its location names: a
    // routing-graph id, which no top-level port of the block has. Its output
    // is the LAB instance's port "<name>_q" (unknown to the block's timing
    // modules unless `in_modules`) and drives an input of the design's atom
    // c. Needs the timing netlist.
    struct PIPE {
        // The defaults mark what did not come about: `port` stays illegal if the modules lack the
        // port, and `root` stays -1 if routing gave no hop. Tests therefore assert that `root` is
        // at least 0 before they use it as an index.
        KRB_ATOM_NODE* atom = nullptr;
        KRB_ATOM_OTERM* q = nullptr;
        KRB_ATOM_ITERM* sink = nullptr;
        VIRSK_PORT_ID port = VIRSK_ILLEGAL_PORT_ID;
        int root = -1; // the hop at the register's location
    };
    // The route takes this id and the next one, 0x80000005 and 0x80000006. A second register needs
    // a router clear of both; the test that adds one uses 0x80000010.
    static constexpr std::uint32_t PIPE_ROUTER = 0x80000005u;
    // The steps depend on each other: location and terminal first, then the port mapping, then the
    // fanout and its route, and last the hop tree, which is built from the routed network. The
    // call needs a block made with `timing_netlist` true, since it works on the hop manager of
    // that netlist.
    PIPE add_pipelining_register(int id = 4, const std::string& name = "pipe", std::uint32_t router = PIPE_ROUTER,
                                 bool in_modules = true)
    {
        PIPE p;
        p.atom = add_atom(KRB_ATOM_KORVEL_FF_ENUM, name, id);
        p.atom->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        // The location is the same id at which the route below starts. This match lets the port's
        // element be found again as the root hop of the terminal's tree.
        p.atom->set_location(0, router);
        p.q = p.atom->create_oterm_by_type(DB_REG_OUT);
        const KRB_ATOM_LOGICAL_PORT record{
            static_cast<std::uint32_t>(id), BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(DB_REG_OUT)), 0};
        const std::uint64_t key = top_port_key(name + "_q");
        // Without a module port the record is still entered, for both map types, with the illegal
        // port id and the real key. The walk over the ports then meets an entry whose name it can
        // get from the key but which has no port to visit.
        if (in_modules)
            p.port = dax_test_map_block_port(*map, modules, dc, map->get_instance_path(top_instance()) + "/" + name + "_q",
                                             record, key);
        else
            for (int type : {DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE})
                map->map_port(&dc, record, VIRSK_ILLEGAL_PORT_ID, type, nullptr, key);
        // The index grows with the id so that several registers can drive the same atom c: id 4
        // takes input 7 and id 5 takes input 8.
        p.sink = f.c->create_iterm_by_type(DB_DATA_A, static_cast<unsigned>(id + 3));
        p.q->insert_fanout(p.sink);
        roz_test::route(*f.chip->get_blc_re_network(), p.q, router, {{router + 1, p.sink}});
        ROZ_NETLIST* roz = f.netlist();
        // Built after the route above, so that the networks handed to the hop manager already
        // contain this terminal's route.
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(f.chip->get_atom_netlist(),
                                                   DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        roz->get_re_hop_manager()->create_re_tree(p.q, networks);
        const std::vector<int>& roots = roz->get_re_hop_manager()->get_re_hops_for_oterm(p.q);
        if (!roots.empty()) p.root = roots.front();
        // The returned table is not used here. The call comes after the tree is in place and is
        // made for both corners, matched through the interface's own model, so that the order of
        // corners in the timing netlist does not matter.
        for (std::size_t c = 0; c < 2; ++c)
            roz->get_re_hop_delays(roz->get_corner_manager()->get_internal_corner(api->get_corner(c).m_model));
        return p;
    }
    WAPL_INSTANCE top_instance() const
    {
        const WAPL_DEVICE* device = chip->get_device();
        return chip->get_instance(device->get_top_level_instance_ids().at(0));
    }
    // The key joins the top-level instance and the port name, so `get_port_name` of the device can
    // give the name back. The test of the missing port builds its expected message that way.
    std::uint64_t top_port_key(const std::string& name) const
    {
        return WAPL_DEVICE::make_port_key(chip->get_device()->get_top_level_instance_ids().at(0), name);
    }
    // Has to follow the name the dump itself uses, part by part: corner description, netlist name
    // and stage, made safe as one string. The result has no folder, so it resolves against the
    // current working folder, and a test must look for the files while its temporary folder is
    // still in force.
    std::string dump_name(std::size_t corner, const char* stage) const
    {
        return virsk_safe_file_name("dax_phys_graph_" + api->get_corner_description(corner) + "_netlist_" +
                                    netlist->get_name() + "_" + stage + ".dot");
    }

    // The order of these members matters. They are built downwards and destroyed upwards: the
    // fixture comes first because the interface takes its compile and chip, and `modules`,
    // `naming` and `caches` stand before the map and the netlist that are given references or
    // pointers to them.
    DAX_FIXTURE f;
    std::unique_ptr<WAPL_CHIP> chip;
    std::unique_ptr<DAX_LAB_API> api;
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
    // The folder is declared outside the inner scope so that the block is gone before the folder
    // is removed.
    const VELTRIM_TEMP_WORKING_FOLDER dir("dax_phys_graph_block");
    {
        DAX_LAB_BLOCK lab;
        ASSERT_EQ(lab.api->get_num_corners(), 2u);
        EXPECT_TRUE(lab.annotator->build_cell_timing_graph(lab.netlist.get(), nullptr, lab.atoms, lab.map.get(),
                                                           lab.arcs, nullptr, nullptr, nullptr, nullptr,
                                                           VIRSK_ILLEGAL_PORT_ID, VIRSK_ILLEGAL_PORT_ID, false, false));
        // Two corners with two stages each give four files. The content is compared for corner 0
        // alone.
        for (std::size_t c = 0; c < 2; ++c)
            for (const char* stage : {"initial", "final"})
                EXPECT_TRUE(std::filesystem::is_regular_file(lab.dump_name(c, stage))) << lab.dump_name(c, stage);

        const std::string final_dot = dax_test_read_text(lab.dump_name(0, "final"));
        // Every node named, no ASYNC edge, no edge into a node without atom.
        EXPECT_EQ(final_dot.find("\"node"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot.find("(ASYNC)"), std::string::npos) << final_dot;
        EXPECT_EQ(final_dot.find("[koj-1]"), std::string::npos) << final_dot;
        // The comparison is of the full text, so node labels must not change from run to run. The
        // fixed atom ids take care of that.
        EXPECT_EQ(final_dot, dax_test_read_text(veltrim_source_dir() + "/vrl/dax/test/data/dax_phys_graph_carry_lab_final.dot"))
            << final_dot;
    }
}

// Goes in through the group call, which takes no arc list, and has to reach the same final graph
// as the direct build. The same block is used again after the failing call, so the comparison also
// shows that the early stop left nothing behind that changes the dump.
TEST(DaxPhysicalTimingBlock, TheBlockGroupAnnotationNeedsThePortMapDatabaseAndBuildsTheGraph)
{
    const VELTRIM_TEMP_WORKING_FOLDER dir("dax_phys_graph_group");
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
}

// Runs the group's annotation with the block's dumps in a folder of its own,
// removed afterwards.
bool dax_lab_annotate_group(DAX_LAB_BLOCK& lab, const char* folder)
{
    // The folder ends with this function, so a caller cannot read the dumps afterwards. Callers
    // check port conditions, hop tables or logs instead.
    const VELTRIM_TEMP_WORKING_FOLDER dir(folder);
    const J4H4_PORT_MAP_DB db;
    return lab.annotator->annotate_block_group(nullptr, lab.atoms, *lab.netlist, nullptr, *lab.map, nullptr, nullptr,
                                               &db);
}

// Output slews are set on the block's port and must turn up, after annotation, in the interface's
// hop table at the register's root hop. That works only if the port is matched to its routing
// element by the id in its location.
TEST(DaxPhysicalTimingBlock, APipeliningRegisterAtARouterIdTakesItsElementForTheSlewExchange)
{
    DAX_LAB_BLOCK lab(true);
    cfg_set_value("dax_enable_dag_slew_propagation", "on");
    lab.modules.set_bcm_trait(14);
    const DAX_LAB_BLOCK::PIPE pipe = lab.add_pipelining_register();
    ASSERT_GE(pipe.root, 0);
    ASSERT_EQ(lab.f.netlist()->get_re_hop_manager()->get_gid(pipe.root), DAX_LAB_BLOCK::PIPE_ROUTER);
    // The four values differ so that a mix-up shows. The checks below read index 1, 2e-11, as max
    // fall and index 3, 4e-11, as min fall.
    for (std::size_t c = 0; c < 2; ++c)
        lab.netlist->get_port_conditions().set_output_slew(pipe.port, c, {1e-11f, 2e-11f, 3e-11f, 4e-11f});
    EXPECT_TRUE(dax_lab_annotate_group(lab, "dax_phys_graph_pipelining"));
    // Switched off before the loop, whose ASSERT_NE would leave the test at once and let the
    // setting leak into later ones.
    cfg_set_value("dax_enable_dag_slew_propagation", "off");
    for (std::size_t c = 0; c < 2; ++c) {
        const ROZ_RE_HOP_DELAYS* delays = lab.api->get_corner(c).m_re_hop_delays;
        ASSERT_NE(delays, nullptr);
        // The interface's table of each corner is the timing netlist's own.
        EXPECT_EQ(delays, &lab.f.netlist()->get_re_hop_delays(
                              lab.f.netlist()->get_corner_manager()->get_internal_corner(lab.api->get_corner(c).m_model)));
        EXPECT_EQ(delays->get_oterm_slew(pipe.root).get_max_fall(), 2e-11f) << "corner " << c;
        EXPECT_EQ(delays->get_oterm_slew(pipe.root).get_min_fall(), 4e-11f) << "corner " << c;
    }
}

// Loads per hop as a routing annotator computes them: (corner + 1) fF on
// max rise, growing by 1 fF per value, on every first element of a
// terminal's tree; counts the terminals asked.
class DAX_LAB_ROUTING final : public DAX_ROUTING_ANNOTATOR {
public:
    void set_power_info(DAX_POWER_INFO_MAP*) override {}
    void begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>&, const std::vector<KRB_ATOM_OTERM*>&,
                               bool) override
    {
    }
    void end_annotate_timing() override {}
    void collect_downstream_capacitance(const KRB_ATOM_OTERM* oterm, std::unordered_map<int, ROZ_CAP>& caps,
                                        std::size_t corner) const override
    {
        // Counted before `answer` is looked at, so a test can tell "asked but got nothing" from
        // "never asked". The method is const, hence the mutable map.
        ++asked[oterm];
        if (!answer) return;
        for (const int hop : ROZ_MANAGER::get()->get_roz_netlist()->get_re_hop_manager()->get_re_hops_for_oterm(oterm))
            caps[hop] = expected(corner);
    }
    // Corner 0 gives 1, 2, 3 and 4 fF, corner 1 gives 2, 3, 4 and 5 fF. The sets differ at each
    // index, so a load stored for the wrong corner or value fails the comparison.
    static ROZ_CAP expected(std::size_t corner)
    {
        ROZ_CAP cap;
        for (int i = 0; i < 4; ++i) cap.m_values[i] = static_cast<float>(corner + 1 + i) * 1e-15f;
        return cap;
    }
    bool answer = true;
    mutable std::map<const KRB_ATOM_OTERM*, int> asked;
};

TEST(DaxPhysicalTimingBlock, OutputLoadsComeFromTheRoutingBelowEachPortsElement)
{
    // `loaded` is true only when the four flags before it are. The first case has them all, and
    // each later case clears exactly one, so a failure points to one condition.
    struct CASE {
        const char* what;
        bool routing;
        bool cap_switch;
        bool supported;
        bool answer;
        bool loaded;
    };
    const CASE cases[] = {
        {"the routing's load per corner", true, true, true, true, true},
        {"\"dax_enable_cap_annotation\" off", true, false, true, true, false},
        {"no routing annotator", false, true, true, true, false},
        {"a family whose block netlists take no loads", true, true, false, true, false},
        {"no capacitance for the port's element", true, true, true, false, false},
    };
    for (const CASE& k : cases) {
        // Declared before the block because the interface keeps working with this object through a
        // pointer; in reverse order of destruction the block goes first.
        DAX_LAB_ROUTING routing;
        routing.answer = k.answer;
        DAX_LAB_BLOCK lab(true, k.routing ? &routing : nullptr);
        cfg_set_value("dax_enable_cap_annotation", k.cap_switch ? "on" : "off");
        cfg_set_value("dax_enable_cap_annotation_debug", "on");
        // The constructor has already reloaded the switches, but before these two settings were
        // made, so it has to be done again.
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        lab.api->set_cap_annotation_supported(k.supported);
        const DAX_LAB_BLOCK::PIPE pipe = lab.add_pipelining_register();
        ASSERT_GE(pipe.root, 0) << k.what;
        EXPECT_TRUE(dax_lab_annotate_group(lab, "dax_phys_graph_loads")) << k.what;

        const VIRSK_PORT_CONDITIONS& conditions = lab.netlist->get_port_conditions();
        for (std::size_t c = 0; c < 2; ++c) {
            ASSERT_EQ(conditions.has_output_load(pipe.port, c), k.loaded) << k.what << ", corner " << c;
            if (!k.loaded) continue;
            const VIRSK_PORT_CONDITIONS::VALUES load = conditions.get_output_load(pipe.port, c);
            const ROZ_CAP want = DAX_LAB_ROUTING::expected(c);
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(load[i], want.m_values[i]) << k.what << ", corner " << c;
        }
        // `answer` is left out on purpose: a router that knows no capacitance is still asked.
        const bool asked = k.routing && k.cap_switch && k.supported;
        // Each output terminal named by a port (two sums, the carry out, the
        // register's and the pipelining register's outputs) once per corner.
        EXPECT_EQ(routing.asked.size(), asked ? 5u : 0u) << k.what;
        for (const auto& [oterm, calls] : routing.asked) EXPECT_EQ(calls, 2) << k.what;
        // Five terminals are asked in two corners, yet the message is expected twice and not ten
        // times. It belongs to the pipelining register's port, the one whose terminal was routed,
        // once per corner.
        EXPECT_EQ(lab.f.count("DOES NOT HAVE ANY CAPACITANCE INFO FROM ROUTING"), asked && !k.answer ? 2u : 0u)
            << k.what;
        EXPECT_EQ(lab.f.count("CELL OUTPUT CAP FOR NETLIST=la_lab"), k.loaded ? 2u : 0u) << k.what;
        // The settings outlive the block, so the next case and later tests need them back at on
        // for the annotation and off for its debug lines.
        cfg_set_value("dax_enable_cap_annotation", "on");
        cfg_set_value("dax_enable_cap_annotation_debug", "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
}

// Logs the I/O buffers a corner's calculator times.
class DAX_LAB_CALCULATOR final : public DAX_BCM_ATOM_CALCULATOR {
public:
    // The calculators of both corners write to one list owned by the test, so the list also
    // records the order between corners.
    DAX_LAB_CALCULATOR(std::size_t corner, std::vector<std::string>& log) : m_corner(corner), m_log(log) {}
    void ensure_process_model() override {}
    void compute_ibuf_aiot_delays(KRB_ATOM_NODE* atom) override { note("in", atom); }
    void compute_obuf_aiot_delays(KRB_ATOM_NODE* atom) override { note("out", atom); }

private:
    // An entry reads corner, kind, atom path: "1 out out" is corner 1 timing the output buffer
    // named "out".
    void note(const char* kind, const KRB_ATOM_NODE* atom)
    {
        m_log.push_back(std::to_string(m_corner) + " " + kind + " " + atom->get_string_hpath());
    }
    std::size_t m_corner;
    std::vector<std::string>& m_log;
};

// The buffers are added as atoms without ports or arcs, so they must be found through the atom
// map. The expected list goes corner by corner, and within a corner by rising id, 5 before 6.
TEST(DaxPhysicalTimingBlock, WithEnableBcmAiotTheGroupTimesItsIoBuffersInEveryCorner)
{
    for (const bool aiot : {false, true}) {
        DAX_LAB_BLOCK lab;
        cfg_set_value("enable_bcm_aiot", aiot ? "on" : "off");
        // These switches have their own reload, apart from the interface's. It is called again at
        // the end of each round, after the setting is put back to off.
        dax_miradonte_atom_calculator_reload_switches();
        std::vector<std::string> log;
        for (std::size_t c = 0; c < 2; ++c) lab.api->set_atom_calculator(c, std::make_shared<DAX_LAB_CALCULATOR>(c, log));
        lab.add_atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "in", 5);
        lab.add_atom(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "out", 6);
        EXPECT_TRUE(dax_lab_annotate_group(lab, "dax_phys_graph_aiot"));
        // Off, the pass timed them when it made the calculators.
        const std::vector<std::string> want =
            aiot ? std::vector<std::string>{"0 in in", "0 out out", "1 in in", "1 out out"} : std::vector<std::string>{};
        EXPECT_EQ(log, want) << "enable_bcm_aiot " << aiot;
        cfg_set_value("enable_bcm_aiot", "off");
        dax_miradonte_atom_calculator_reload_switches();
    }
}

// The output walk of a pipelining register whose terminal has two trees
// rooted at its location: one visit, with the first root.
TEST(DaxPhysicalTimingBlock, TwoHopsOfAPortsElementGiveOneVisitWithTheFirst)
{
    DAX_LAB_BLOCK lab(true);
    const DAX_LAB_BLOCK::PIPE pipe = lab.add_pipelining_register();
    ROZ_RE_HOP_MANAGER& hops = *lab.f.netlist()->get_re_hop_manager();
    // The branch is copied out of a clone, so the source tree stays fixed while the manager itself
    // is being extended.
    const std::unique_ptr<ROZ_RE_HOP_MANAGER> copy = hops.clone();
    const int second = hops.duplicate_re_tree_branch(*copy, pipe.q, pipe.sink);
    ASSERT_GE(second, 0);
    // Fixes the precondition: both roots are listed for the terminal, the original one first.
    // Without it a single visit could simply mean that the second tree was never made.
    ASSERT_EQ(hops.get_re_hops_for_oterm(pipe.q), (std::vector<int>{pipe.root, second}));
    ASSERT_EQ(hops.get_gid(second), DAX_LAB_BLOCK::PIPE_ROUTER);

    std::vector<std::pair<VIRSK_PORT_ID, int>> visits;
    lab.annotator->for_each_output_port_hop(*lab.map, lab.atoms,
                                            DAX_PORT_HOP_VISIT([&](VIRSK_PORT_ID port, int hop, const std::string&) {
                                                visits.emplace_back(port, hop);
                                            }));
    // The list is compared as a whole, so it also shows that the ports of the cells and of the
    // plain register, which have no routed terminal, give no visit.
    EXPECT_EQ(visits, (std::vector<std::pair<VIRSK_PORT_ID, int>>{{pipe.port, pipe.root}}));
}

// A top-level port the block's timing modules lack: family 25 skips it
// with a debug line, every other family stops.
TEST(DaxPhysicalTimingBlock, APortMissingFromTheTimingModulesIsADebugLineOnKorvelAndAnErrorElsewhere)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        DAX_LAB_BLOCK lab(true, nullptr, part);
        const DAX_LAB_BLOCK::PIPE pipe = lab.add_pipelining_register();
        // A second one leaves by "lost_q", which the modules lack.
        const DAX_LAB_BLOCK::PIPE lost = lab.add_pipelining_register(5, "lost", 0x80000010u, false);
        ASSERT_GE(lost.root, 0) << part;
        const std::string missing = lab.chip->get_device()->get_port_name(lab.top_port_key("lost_q"));
        ASSERT_FALSE(missing.empty());
        std::vector<VIRSK_PORT_ID> visited;
        const DAX_PORT_HOP_VISIT visit = [&](VIRSK_PORT_ID port, int, const std::string&) { visited.push_back(port); };
        const std::string error = internal_error_of([&] { lab.annotator->for_each_output_port_hop(*lab.map, lab.atoms, visit); });
        // The branch follows the family the interface reports and not the part name; 45 is held to
        // the same rule as 25. An empty error string stands for a walk that ran to its end. In the
        // other branch the visits are not checked, because the walk stops partway.
        if (lab.api->get_family() == 25 || lab.api->get_family() == 45) {
            EXPECT_EQ(error, "") << part;
            EXPECT_EQ(visited, (std::vector<VIRSK_PORT_ID>{pipe.port})) << part;
            EXPECT_EQ(lab.f.count("No virsk port found for " + missing), 1u) << part;
        } else {
            EXPECT_EQ(error, "No virsk port found for " + missing) << part;
        }
    }
}

} // namespace

// Without a timing netlist the interface has no hop manager, and both walks have to return quietly
// instead of using it. The assertion that the map has nets keeps the zero from coming merely from
// an empty map.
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
