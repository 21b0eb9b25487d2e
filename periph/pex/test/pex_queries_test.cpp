// Location, bank-voltage and delay-chain queries, and the walks of the
// routing graph towards the core.
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "periph/pex/pex_queries.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "periph_zud/zud_resource.h"
#include "pex_test_support.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <map>
#include <tuple>

namespace {

// Checks the PEX queries against three kinds of input: small location trees built by hand, a
// synthetic routing graph, and the routing data of the KVS10 part. The location tests build
// clusters, pads and banks on a ZUD_DEVICE and tell them apart by the resources attached to them.
// The walk tests fill a PEX_Q_ROUTING with nodes, edges and block ports, then hand it to the
// query, which reads it back through the PEX_CORE_ROUTING interface. Failure cases compare the
// text caught by internal_error_of, so rewording an assertion or message in the queries breaks
// these tests.
ZUD_SYMBOL pex_q_sym(const char* text)
{
    return ZUD_SYMBOL::use(text);
}

// Turns a numeric voltage code into the user string that a bank resource holds as an option. The
// bank queries have to map that string back to the code, which lets the tests compare with plain
// integers.
ZUD_SYMBOL pex_q_voltage(int voltage)
{
    return ZUD_SYMBOL::use(kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(voltage)));
}

// A differential cluster over two single-ended clusters of one pad each;
// the second pad is the negative one. A lone pad sits in a single-ended
// cluster only.
struct PEX_Q_PADS {
    // Must stay the first member: the initializers below call device.create_location, and members
    // are initialized in declaration order.
    ZUD_DEVICE device;
    ZUD_LOCATION* diff = device.create_location(pex_q_sym("IO_CLUSTER"), "diff");
    ZUD_LOCATION* se_p = device.create_location(pex_q_sym("IO_CLUSTER"), "se_p");
    ZUD_LOCATION* se_n = device.create_location(pex_q_sym("IO_CLUSTER"), "se_n");
    ZUD_LOCATION* pad_p = device.create_location(pex_q_sym("IO_PAD"), "pad_p");
    ZUD_LOCATION* pad_n = device.create_location(pex_q_sym("IO_PAD"), "pad_n");
    ZUD_LOCATION* se_lone = device.create_location(pex_q_sym("IO_CLUSTER"), "se_lone");
    ZUD_LOCATION* pad_lone = device.create_location(pex_q_sym("IO_PAD"), "pad_lone");

    // Builds two trees: diff over se_p and se_n, with one pad under each, and se_lone over
    // pad_lone. The clusters share the type IO_CLUSTER, so their resources are what tells a
    // differential one from a single-ended one.
    PEX_Q_PADS()
    {
        mark(diff, "DIFF_IO_IN");
        mark(diff, "HSSI_REFCLK");
        for (ZUD_LOCATION* se : {se_p, se_n, se_lone}) mark(se, "SE_IO");
        // Just the negative pad carries a mark; a pad without it counts as positive.
        mark(pad_n, "NEGATIVE_PAD");
        diff->add_child(se_p);
        diff->add_child(se_n);
        se_p->add_child(pad_p);
        se_n->add_child(pad_n);
        se_lone->add_child(pad_lone);
    }
    static void mark(ZUD_LOCATION* location, const char* resource)
    {
        location->add_resource(ZUD_RESOURCE::create_simple(pex_q_sym(resource), ZUD_VAL(), 1, 1), true);
    }
};

// A routing graph for the walks: nodes with an element kind, a core flag,
// edges, and block ports by (block, direction, port type, index).
class PEX_Q_ROUTING : public PEX_CORE_ROUTING {
public:
    // Returns the new node's gid, which is its index. The four vectors grow together here, so one
    // gid is valid in each of them.
    unsigned add(int kind = 0, bool core = false)
    {
        m_kind.push_back(kind);
        m_core.push_back(core);
        m_out.emplace_back();
        m_in.emplace_back();
        return static_cast<unsigned>(m_kind.size() - 1);
    }
    // Records the edge at both ends, so that fan-out and fan-in walks see the same graph. Both
    // gids must come from add(), as nothing checks the range.
    void edge(unsigned from, unsigned to)
    {
        m_out[from].push_back(to);
        m_in[to].push_back(from);
    }
    // Keeps the two lookups in step: port to gid, and gid back to port. The reverse key includes
    // the direction, so one node can be an input port and an output port at once.
    void port(unsigned block, bool output, int port_type, int index, unsigned gid)
    {
        m_ports[{block, output, port_type, index}] = gid;
        m_decode[{gid, output}] = {block, port_type, index};
    }
    // A chain of `length` plain nodes after `from`; its last node.
    unsigned chain(unsigned from, int length)
    {
        for (int i = 0; i < length; ++i) {
            const unsigned next = add();
            edge(from, next);
            from = next;
        }
        return from;
    }

    // The result is signed and wider than a gid, which leaves -1 free to mean that no such port is
    // registered.
    long long get_block_port_gid(unsigned block, bool output, int port_type, int index) const override
    {
        auto it = m_ports.find({block, output, port_type, index});
        return it == m_ports.end() ? -1LL : static_cast<long long>(it->second);
    }
    // When it returns false, the three output arguments keep their earlier values.
    bool decode_block_port(unsigned gid, bool output, unsigned& block, int& port_type, int& index) const override
    {
        auto it = m_decode.find({gid, output});
        if (it == m_decode.end()) return false;
        std::tie(block, port_type, index) = it->second;
        return true;
    }
    int get_element_kind(unsigned gid) const override { return m_kind[gid]; }
    bool is_core_routing(unsigned gid) const override { return m_core[gid]; }
    void neighbours(unsigned gid, bool fanout, std::vector<unsigned>& out) const override
    {
        // Assigns rather than appends, so a caller may reuse one vector from node to node.
        out = fanout ? m_out[gid] : m_in[gid];
    }

private:
    std::vector<int> m_kind;
    std::vector<bool> m_core;
    std::vector<std::vector<unsigned>> m_out, m_in;
    std::map<std::tuple<unsigned, bool, int, int>, unsigned> m_ports;
    std::map<std::pair<unsigned, bool>, std::tuple<unsigned, int, int>> m_decode;
};

// A block id is just a key in the port maps. It is numbered apart from the gids, so no node 1000
// has to exist.
constexpr unsigned PEX_Q_BLOCK = 1000;

} // namespace

TEST(PexQueries, DelayChainSymbolsOfPhysicalImplementations)
{
    const std::pair<int, const char*> cases[] = {{448, "T1"}, {449, "T7"},   {450, "T8"}, {451, "T9"},
                                                 {455, "T10"}, {459, "T11"}, {460, "TRF"}};
    for (const auto& [impl, symbol] : cases)
        EXPECT_EQ(PEX::get_delay_chain_symbol(static_cast<DEV_PHYS_IMPL_ENUM>(impl)).name(), symbol);
    // 452 lies between two accepted codes but is not in the table above.
    const auto illegal = static_cast<DEV_PHYS_IMPL_ENUM>(452);
    // The user string can be null for such a code, in which case the expected message ends in the
    // number itself.
    const char* text = kolv_get_user_string(illegal);
    EXPECT_EQ(internal_error_of([&] { PEX::get_delay_chain_symbol(illegal); }),
              std::string("Illegal Delay Chain PHYS_IMPL: Type: ") + (text ? text : "452"));
}

TEST(PexQueries, PadsAndTheirClusters)
{
    PEX_Q_PADS m;
    EXPECT_EQ(PEX::get_se_io_cluster_location(m.pad_p), m.se_p);
    EXPECT_EQ(PEX::get_diff_io_cluster_location(m.pad_n), m.diff);
    EXPECT_EQ(PEX::get_diff_io_cluster_location(m.pad_lone), nullptr);
    // HSSI_REFCLK is marked on the differential cluster, two levels above the pad, so the query
    // has to climb to it.
    EXPECT_TRUE(PEX::is_hssi_refclk_io(m.pad_p));
    ZUD_LOCATION *pos = nullptr, *neg = nullptr;
    PEX::get_diff_pad_locs_from_diff_cluster(m.diff, &pos, &neg);
    EXPECT_EQ(pos, m.pad_p);
    EXPECT_EQ(neg, m.pad_n);
    PEX::get_se_io_cluster_locs_from_diff_cluster(m.diff, &pos, &neg);
    EXPECT_EQ(pos, m.se_p);
    EXPECT_EQ(neg, m.se_n);

    EXPECT_EQ(internal_error_of([&] { PEX::get_se_io_cluster_location(m.se_p); }),
              "pad_loc && pad_loc->type() == pex_sym(\"IO_PAD\")");
    EXPECT_EQ(internal_error_of([&] { PEX::is_hssi_refclk_io(m.pad_lone); }),
              "diff_cluster_loc && diff_cluster_loc->type() == pex_sym(\"IO_CLUSTER\")");
    // se_p is an IO_CLUSTER but carries only SE_IO, so it passes for a cluster yet fails the test
    // for a differential one.
    EXPECT_EQ(internal_error_of([&] { PEX::get_diff_pad_locs_from_diff_cluster(m.se_p, &pos, &neg); }),
              "is_diff_in || is_diff_out || is_pdiff_out");
    // A pad without a single-ended cluster; a second positive pad.
    ZUD_LOCATION* bare = m.device.create_location(pex_q_sym("IO_PAD"), "bare");
    EXPECT_EQ(internal_error_of([&] { PEX::get_se_io_cluster_location(bare); }), "se_io_cluster_loc != NULL");
    // Done last because it spoils the tree for the earlier checks. The unmarked pad hangs directly
    // under diff and still counts, making it a second positive pad beside pad_p.
    m.diff->add_child(bare);
    EXPECT_EQ(internal_error_of([&] { PEX::get_diff_pad_locs_from_diff_cluster(m.diff, &pos, &neg); }),
              "Found more than one positive pad in Differential I/O");
}

TEST(PexQueries, BankVoltagesFromResources)
{
    ZUD_DEVICE device;
    // VCCIO is added even for an empty list, giving a resource without options, while an empty
    // VREF list adds no resource at all. The checks below tell these two states apart.
    auto bank = [&](const char* name, std::vector<int> vccio, std::vector<int> vref) {
        ZUD_LOCATION* b = device.create_location(pex_q_sym("IO_BANK"), name);
        auto symbols = [](const std::vector<int>& voltages) {
            std::vector<ZUD_SYMBOL> out;
            for (int v : voltages) out.push_back(pex_q_voltage(v));
            return out;
        };
        b->add_resource(ZUD_RESOURCE::create_option(pex_q_sym("VCCIO"), symbols(vccio), 0), true);
        if (!vref.empty()) b->add_resource(ZUD_RESOURCE::create_option(pex_q_sym("VREF"), symbols(vref), 0), true);
        return b;
    };
    const auto v = [](int code) { return static_cast<DEV_VOLTAGE_ENUM>(code); };
    ZUD_LOCATION* single = bank("single", {12}, {});
    ZUD_LOCATION* two = bank("two", {12, 20}, {9, 10});
    ZUD_LOCATION* one_vref = bank("one_vref", {12}, {9});
    // With one option the preferred voltage has no say: 20 is asked for and 12 comes back.
    EXPECT_EQ(PEX::get_bank_vccio_voltage(single, v(20)), 12);
    EXPECT_TRUE(PEX::bank_vccio_has_single_value(single));
    EXPECT_EQ(PEX::get_bank_vccio_voltage(two, v(12)), 12); // the preferred one
    EXPECT_EQ(PEX::get_bank_vccio_voltage(two, v(30)), 20); // else the larger code
    EXPECT_FALSE(PEX::bank_vccio_has_single_value(two));
    // Three outcomes for VREF: no resource gives INVALID, two options give NONE, and a single
    // option gives its own code.
    EXPECT_EQ(PEX::get_bank_vref_voltage(single), DEV_VOLTAGE_INVALID);
    EXPECT_EQ(PEX::get_bank_vref_voltage(two), DEV_VOLTAGE_NONE);
    EXPECT_EQ(PEX::get_bank_vref_voltage(one_vref), 9);
    ZUD_LOCATION* empty = bank("empty", {}, {});
    EXPECT_EQ(internal_error_of([&] { PEX::get_bank_vccio_voltage(empty, v(12)); }),
              "Bank VCCIO is set to an unknown voltage");
    // Unlike the bank above, this one has no VCCIO resource, so the count of resources fails
    // before any option is looked at.
    ZUD_LOCATION* none = device.create_location(pex_q_sym("IO_BANK"), "none");
    EXPECT_EQ(internal_error_of([&] { PEX::bank_vccio_has_single_value(none); }), "resources.size() == 1");
}

TEST(PexQueries, IoNameOfAtoms)
{
    KRB_ATOM_NETLIST netlist;
    netlist.set_own_all_nodes(true);
    KRB_ATOM_NODE* pad = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, "top|pin");
    KRB_ATOM_NODE* bare = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
    bare->set_instance_name("top|bare");
    netlist.add_node(bare);
    EXPECT_EQ(PEX::get_io_name_string(pad), "top|pin");
    // The node has an instance name and still fails, so the name alone does not satisfy the query.
    EXPECT_EQ(internal_error_of([&] { PEX::get_io_name_string(bare); }), "oterm");
}

TEST(PexQueries, WalksTowardsTheCore)
{
    // Start: the block's output port 114 (fan-out) or input port 9 (fan-in).
    {
        PEX_Q_ROUTING g;
        const unsigned start = g.add(0, true);
        g.port(PEX_Q_BLOCK, true, 114, 0, start);
        EXPECT_FALSE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK)); // core, but no onward edge
        g.edge(start, g.add());
        EXPECT_TRUE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK)); // depth 0
        EXPECT_FALSE(PEX::fanin_reached_from_core(g, PEX_Q_BLOCK)); // no input port 9
    }
    // The last node of the chain is at depth hops - 1 and the core node at depth hops. For 20 the
    // chain adds 19 nodes and the core is found at depth 20; for 21 it lies one step too deep.
    for (int hops : {20, 21}) {
        PEX_Q_ROUTING g;
        const unsigned start = g.add();
        g.port(PEX_Q_BLOCK, true, 114, 0, start);
        const unsigned last = g.chain(start, hops - 1);
        const unsigned core = g.add(0, true);
        g.edge(last, core);
        // Gives the core node its onward edge, so that depth alone decides the result.
        g.edge(core, g.add());
        EXPECT_EQ(PEX::fanout_reaches_core(g, PEX_Q_BLOCK), hops <= 20) << hops;
    }
    {
        // Mode 2 ends at an element 2927 that is no block port, never at the start.
        PEX_Q_ROUTING g;
        const unsigned start = g.add(2927);
        g.port(PEX_Q_BLOCK, true, 114, 0, start);
        EXPECT_FALSE(PEX::fanout_reaches_core_or_block(g, PEX_Q_BLOCK));
        // The new node has no port entry and no onward edge; its element kind is enough to end
        // this walk, though not the core-only one below.
        g.edge(start, g.add(2927));
        EXPECT_TRUE(PEX::fanout_reaches_core_or_block(g, PEX_Q_BLOCK));
        EXPECT_FALSE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK));
    }
    {
        // A pass-through block: in at its input 10682 (element 3130), out at
        // its output 4198 of the same index; fan-in the same way back.
        PEX_Q_ROUTING g;
        const unsigned start = g.add();
        g.port(PEX_Q_BLOCK, true, 114, 0, start);
        const unsigned in = g.add(3130);
        const unsigned out = g.add(3131);
        // No edge joins in and out. The walk decodes in as port 10682, index 3 of block 7, then
        // looks up output 4198 with index 3 of that block to go on from out. Differing indices
        // would break the passage.
        g.port(7, false, 10682, 3, in);
        g.port(7, true, 4198, 3, out);
        g.edge(start, in);
        const unsigned core = g.add(0, true);
        g.edge(out, core);
        g.edge(core, g.add());
        EXPECT_TRUE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK));
        const unsigned sink = g.add();
        g.port(PEX_Q_BLOCK + 1, false, 9, 0, sink);
        const unsigned feeder = g.add(0, true);
        // The mirror of the onward edge in fan-out: the core node one step back from the sink has
        // a node feeding it in turn.
        g.edge(g.add(), feeder);
        g.edge(feeder, sink);
        EXPECT_TRUE(PEX::fanin_reached_from_core(g, PEX_Q_BLOCK + 1));
        EXPECT_TRUE(PEX::fanin_reached_from_core_or_block(g, PEX_Q_BLOCK + 1));
    }
    {
        // Dense layers, every node of one layer feeding every node of the
        // next: the answer does not depend on the paths to a node.
        PEX_Q_ROUTING g;
        const unsigned start = g.add();
        g.port(PEX_Q_BLOCK, true, 114, 0, start);
        std::vector<unsigned> layer = {start};
        for (int depth = 1; depth <= 20; ++depth) {
            std::vector<unsigned> next;
            // Only the last node of layer 20 is core, which is why layer.back() names it after the
            // loop.
            for (int i = 0; i < 8; ++i) next.push_back(g.add(0, depth == 20 && i == 7));
            // The number of paths to a node grows eightfold per layer: 1 at depth 1, 8 at depth 2,
            // 8^19 at depth 20. A walk that followed each path separately would not finish, so
            // visited nodes have to be remembered.
            for (unsigned a : layer)
                for (unsigned b : next) g.edge(a, b);
            layer = next;
        }
        EXPECT_FALSE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK)); // the core node has no onward edge
        g.edge(layer.back(), g.add());
        EXPECT_TRUE(PEX::fanout_reaches_core(g, PEX_Q_BLOCK));
    }
}

// The walks on the example part's own routing graph: an edge input buffer
// drives the core's wires, its pad only the buffer's input port; a logic
// block's input lines are reached from the core.
TEST(PexQueries, WalksOnTheCurrentDevicesRoutingGraph)
{
    // The current device is shared state, so it is reset before use as well as at the end. A
    // failed ASSERT returns early and skips the last reset.
    YUST_UTILITY::reset_for_test();
    DEV_PART_MANAGER parts;
    ASSERT_TRUE(YUST_UTILITY::create_device(parts.find_part("KVS10")));
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    // The die information comes from a shared instance that may already hold its routing data, so
    // loading is tried only when it does not.
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_ROUTE) || die->load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    ASSERT_NE(route, nullptr);
    const MOLP_PLACE_INFO* place = route->get_place_info();
    // Looks in row 1 only and takes the first block of the given element; an empty result becomes
    // MOLP_ILLEGAL_GID, which the assertions below stop before any walk uses it.
    auto block_at = [&](int x, int element) {
        const std::vector<MOLP_GID> blocks = place->get_blocks_at_coordinate(x, 1, element);
        return blocks.empty() ? MOLP_ILLEGAL_GID : blocks.front();
    };
    const MOLP_GID inbuf = block_at(11, 646), pad = block_at(11, 649);
    const MOLP_GID io = block_at(0, 162), lab = block_at(1, 226);
    for (MOLP_GID b : {inbuf, pad, io, lab}) ASSERT_NE(b, MOLP_ILLEGAL_GID);

    // These calls pass no graph, so they depend on the device created above being the current one.
    EXPECT_TRUE(PEX::fanout_reaches_core(inbuf));
    EXPECT_FALSE(PEX::fanout_reaches_core(pad)) << "the pad reaches only the input buffer's port";
    EXPECT_TRUE(PEX::fanin_reached_from_core(lab));
    EXPECT_FALSE(PEX::fanin_reached_from_core(inbuf)) << "only the pad feeds the input buffer";
    EXPECT_FALSE(PEX::fanout_reaches_core(io)) << "the I/O block has no ports of its own";

    // Ports by atom port type: the bits of a type's ports follow each other
    // in description order (B_LABNCC, then LABOUT[0..3]).
    const PEX_MOLP_CORE_ROUTING routing(*route);
    // Index 0 is B_LABNCC, so LABOUT[n] has index n + 1 and index 20 is LABOUT[19]. It is the last
    // one: index 21 gives -1 below.
    const long long last_out = routing.get_block_port_gid(lab, true, 114, 20);
    ASSERT_GE(last_out, 0);
    const MOLP_ROUTE_ELEMENT* bit = route->get_route_element(static_cast<MOLP_GID>(last_out));
    ASSERT_NE(bit, nullptr);
    EXPECT_EQ(route->get_name(bit->get_element_enum(), bit->get_index()), "LABOUT[19]");
    unsigned block = 0;
    int port_type = 0, index = -1;
    ASSERT_TRUE(routing.decode_block_port(static_cast<unsigned>(last_out), true, block, port_type, index));
    EXPECT_EQ(std::make_tuple(block, port_type, index), std::make_tuple(lab, 114, 20));
    // The same gid is no input port, so the direction has to match when decoding.
    EXPECT_FALSE(routing.decode_block_port(static_cast<unsigned>(last_out), false, block, port_type, index));
    EXPECT_EQ(routing.get_block_port_gid(lab, true, 114, 21), -1);
    EXPECT_EQ(routing.get_block_port_gid(lab, true, 10682, 0), -1);
    EXPECT_EQ(routing.get_block_port_gid(io, true, 114, 0), -1);
    EXPECT_FALSE(routing.is_core_routing(static_cast<unsigned>(last_out))) << "a port is no core wire";
    std::vector<unsigned> fanouts;
    routing.neighbours(static_cast<unsigned>(last_out), true, fanouts);
    ASSERT_FALSE(fanouts.empty());
    // The port itself is not core but its first fan-out is, so a walk from this port meets the
    // core after one step.
    EXPECT_TRUE(routing.is_core_routing(fanouts.front()));
    YUST_UTILITY::reset_for_test();
}
