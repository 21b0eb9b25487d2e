// Delay-chain resources of delay-chain atoms and the requirements of their
// placement cells.
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/krb_atom_periphery_types.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_queries.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_design.h"
#include "pex_test_support.h"

namespace {

// Checks how a delay-chain atom gets its resource symbol and how its placement cell gets
// requirements from that symbol. Each test builds a small netlist in PEX_DC_WORLD, wiring atoms by
// numeric port types; the world also sets up the MARKU_ENV that holds the netlist and the family.
// The family, the driving atom's type and its output port settle the symbol, while neighbouring
// chains, the driver or the fanout settle the index or the high or low choice. Wiring therefore
// has to be finished before requirements are asked for. The last test covers the register packing
// error, which looks through delay chains.
DB_INPUT_PORT_TYPE pex_dc_in(int type)
{
    return static_cast<DB_INPUT_PORT_TYPE>(type);
}
DB_OUTPUT_PORT_TYPE pex_dc_out(int type)
{
    return static_cast<DB_OUTPUT_PORT_TYPE>(type);
}

// A netlist in a periphery flow of the family, and the cells of its
// delay chains.
struct PEX_DC_WORLD {
    KRB_ATOM_NETLIST netlist;
    ZUD_DESIGN design;
    // Numbers the atoms a0, a1 and so on, so that their instance names stay distinct within one
    // world.
    int next = 0;

    // The environment is created and destroyed through static calls, so keep one world alive at a
    // time. It gets no compile, just the netlist and the family.
    explicit PEX_DC_WORLD(int family)
    {
        netlist.set_own_all_nodes(true);
        MARKU_ENV* env = MARKU_ENV::create(nullptr);
        env->set_netlist(&netlist);
        env->set_family(static_cast<DEV_FAMILY_ENUM>(family));
    }
    // The destructor body runs before the members are destroyed, so the environment goes while the
    // netlist it was given still exists.
    ~PEX_DC_WORLD() { MARKU_ENV::destroy(); }

    // The netlist was told to own its nodes, so callers hold plain pointers that are valid only as
    // long as the world.
    KRB_ATOM_NODE* atom(KRB_ATOM_TYPE type)
    {
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name("a" + std::to_string(next++));
        netlist.add_node(a);
        return a;
    }
    // A delay chain whose delay control the driver feeds through the output.
    KRB_ATOM_NODE* chain(KRB_ATOM_NODE* driver, int port)
    {
        KRB_ATOM_NODE* dc = atom(KRB_ATOM_DELAY_CHAIN_ENUM);
        driver->create_oterm_by_type(pex_dc_out(port))->insert_fanout(dc->create_iterm_by_type(pex_dc_in(271)));
        return dc;
    }
    // Wires an output of one atom to an input of another. Between chains these tests use output 3
    // and input 20, the data path, as opposed to input 271 for the delay control.
    static void feed(KRB_ATOM_NODE* from, int oport, KRB_ATOM_NODE* to, int iport)
    {
        from->create_oterm_by_type(pex_dc_out(oport))->insert_fanout(to->create_iterm_by_type(pex_dc_in(iport)));
    }
    // The requirements the cell of the chain gets, as texts.
    std::vector<std::string> requirements(KRB_ATOM_NODE* dc)
    {
        // The cell refers to its atom by the id in its payload, which has to be set before
        // requirements are added. Internal errors pass through to the caller, so tests of bad
        // wiring wrap this call.
        ZUD_CELL* cell = design.create_cell(ZUD_SYMBOL::use("DELAY_CHAIN"), dc->get_string_hpath());
        cell->set_payload(dc->get_id());
        PEX::add_delay_chain_requirements(cell);
        std::vector<std::string> out;
        for (const auto& r : cell->get_requirements()) out.push_back(r->to_string());
        return out;
    }
};

} // namespace

TEST(PexDelayChain, SymbolByFamilyDriverAndPort)
{
    struct CASE {
        int family;
        KRB_ATOM_TYPE driver;
        int port;
        std::string symbol_or_error;
    };
    const std::string any_dqs = "Illegal DQS_CONFIG port " + krb_output_port_type_name(4687) +
                                " driving from DQS_ENABLE_CTRL atom ";
    // The same port can change meaning with its driver or family: 4687 gives T11 from a DQS_CONFIG
    // but is illegal from a DQS_ENABLE_CTRL, and 4686 from a DQS_ENABLE_CTRL gives T11 in family
    // 56 but an error in family 8.
    const CASE cases[] = {
        {56, KRB_ATOM_IO_CONFIG_ENUM, 528, "T1"},       {56, KRB_ATOM_IO_CONFIG_ENUM, 4525, "T8"},
        {56, KRB_ATOM_IO_CONFIG_ENUM, 530, "T9"},       {56, KRB_ATOM_DQS_CONFIG_ENUM, 4641, "T7"},
        {56, KRB_ATOM_DQS_CONFIG_ENUM, 4687, "T11"},    {56, KRB_ATOM_DQS_ENABLE_CTRL_ENUM, 4686, "T11"},
        {8, KRB_ATOM_IO_CONFIG_ENUM, 4676, "T9"},       {8, KRB_ATOM_DQS_CONFIG_ENUM, 4622, "T11"},
        {56, KRB_ATOM_DQS_ENABLE_CTRL_ENUM, 4687, any_dqs},
        {8, KRB_ATOM_IO_CONFIG_ENUM, 4524, "Illegal IO_CONFIG port " + krb_output_port_type_name(4524) +
                                               " driving from IO_CONFIG atom "},
        {8, KRB_ATOM_DQS_ENABLE_CTRL_ENUM, 4686, "Found illegal atom "},
        {57, KRB_ATOM_IO_CONFIG_ENUM, 528, "unknown family"},
    };
    for (const CASE& c : cases) {
        // A fresh world for each case, because the family is fixed at construction.
        PEX_DC_WORLD w(c.family);
        KRB_ATOM_NODE* dc = w.chain(w.atom(c.driver), c.port);
        std::string got;
        const std::string error = internal_error_of([&] { got = PEX::get_delay_chain_symbol(dc).name(); });
        // Errors are compared only over the length of the expected text, since some messages go on
        // to name the atom. An unexpected error in a symbol case also fails, as its beginning is
        // then compared with a text such as "T1".
        if (error.empty()) EXPECT_EQ(got, c.symbol_or_error) << c.family << " " << c.port;
        else EXPECT_EQ(error.substr(0, c.symbol_or_error.size()), c.symbol_or_error) << c.family << " " << c.port;
    }
    PEX_DC_WORLD w(56);
    // A flip-flop breaks the precondition that the atom is a delay chain.
    EXPECT_EQ(internal_error_of([&] { PEX::get_delay_chain_symbol(w.atom(KRB_ATOM_FF_ENUM)); }),
              "delay_chain_atom && delay_chain_atom->is_delay_chain()");
}

TEST(PexDelayChain, ChainsInSeriesGetTheirPositions)
{
    PEX_DC_WORLD w(56);
    KRB_ATOM_NODE* config = w.atom(KRB_ATOM_IO_CONFIG_ENUM);
    std::vector<KRB_ATOM_NODE*> chains;
    // Port 528 makes all four chains T1, and each one's output feeds the next one's input.
    for (int i = 0; i < 4; ++i) {
        chains.push_back(w.chain(config, 528));
        if (i > 0) PEX_DC_WORLD::feed(chains[i - 1], 3, chains[i], 20);
    }
    // The position counts the same-type chains ahead, not those behind: the first has none and
    // gets HIGH although three follow, the second gets LOW, the third index 2. The fourth has
    // three ahead and is refused.
    EXPECT_EQ(w.requirements(chains[0]), (std::vector<std::string>{"T1", "T1=HIGH"}));
    EXPECT_EQ(w.requirements(chains[1]), (std::vector<std::string>{"T1", "T1=LOW"}));
    EXPECT_EQ(w.requirements(chains[2]), (std::vector<std::string>{"T1", "T1=2"}));
    EXPECT_EQ(internal_error_of([&] { w.requirements(chains[3]); }),
              "Found more than 2 delay chains of the same type connected in series");
}

TEST(PexDelayChain, T8AndT11Requirements)
{
    PEX_DC_WORLD w(56);
    KRB_ATOM_NODE* config = w.atom(KRB_ATOM_IO_CONFIG_ENUM);
    // T8 on the input clock path: low when it feeds a DDIO input.
    KRB_ATOM_NODE* t8 = w.chain(config, 4523);
    KRB_ATOM_NODE* ddio = w.atom(KRB_ATOM_DDIO_IN_ENUM);
    PEX_DC_WORLD::feed(t8, 3, ddio, 552);
    EXPECT_TRUE(PEX::is_t8_inclk_delay_chain_in_io(t8));
    EXPECT_EQ(w.requirements(t8), (std::vector<std::string>{"T8", "T8=LOW"}));
    // Port 4525 still yields the symbol T8 in family 56, but this chain feeds a flip-flop, so it
    // is not on the input clock path and its requirements stop with an internal error.
    KRB_ATOM_NODE* stray = w.chain(config, 4525);
    PEX_DC_WORLD::feed(stray, 3, w.atom(KRB_ATOM_FF_ENUM), 3);
    EXPECT_FALSE(PEX::is_t8_inclk_delay_chain_in_io(stray));
    EXPECT_EQ(internal_error_of([&] { w.requirements(stray); }), "is_t8_inclk_delay_chain_in_io(delay_chain_atom)");

    // T11 driven by a DQS enable control through 4686: index 2.
    KRB_ATOM_NODE* t11 = w.chain(w.atom(KRB_ATOM_DQS_ENABLE_CTRL_ENUM), 4686);
    // No other chain is in series here, so the 2 comes from the driver and not from a position.
    EXPECT_EQ(w.requirements(t11), (std::vector<std::string>{"T11", "T11=2"}));
    // Driven by a DQS configuration: low when it feeds input 3381.
    KRB_ATOM_NODE* dqs = w.atom(KRB_ATOM_DQS_CONFIG_ENUM);
    KRB_ATOM_NODE* fed = w.chain(dqs, 4639);
    PEX_DC_WORLD::feed(fed, 3, w.atom(KRB_ATOM_READ_FIFO_ENUM), 3381);
    EXPECT_EQ(w.requirements(fed), (std::vector<std::string>{"T11", "T11=LOW"}));
    // This chain drives nothing, so it gets HIGH instead of LOW.
    EXPECT_EQ(w.requirements(w.chain(dqs, 542)), (std::vector<std::string>{"T11", "T11=HIGH"}));
}

TEST(PexDelayChain, RegisterPackingErrorNamesTheNodeBehindDelayChains)
{
    PEX_DC_WORLD w(56);
    KRB_ATOM_NODE* source = w.atom(KRB_ATOM_IO_CONFIG_ENUM);
    KRB_ATOM_NODE* reg = w.atom(KRB_ATOM_FF_ENUM);
    KRB_ATOM_NODE* dc = w.atom(KRB_ATOM_DELAY_CHAIN_ENUM);
    KRB_ATOM_NODE* node = w.atom(KRB_ATOM_FF_ENUM);
    // The wiring is source, chain, node. The message must name the node, not the chain between;
    // reg stays unconnected and lends only its name.
    PEX_DC_WORLD::feed(source, 114, dc, 20);
    PEX_DC_WORLD::feed(dc, 3, node, 3);
    MSG_CAPTURE capture;
    // The count of 4 is printed as passed; source has a single fanout in this netlist.
    PEX::regpack_fanout_error(source, reg, 4);
    // With no fanout to follow, the I/O node is reported as <nothing>.
    PEX::regpack_fanout_error(reg, reg, 0);
    // Stops the test if a message is missing, as the checks below index both.
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].id, 179014);
    EXPECT_EQ(capture.messages[0].text, "Cannot pack DDR register " + reg->get_string_hpath() + " and I/O node " +
                                            node->get_string_hpath() + " -- register fans out to 4 destinations.");
    EXPECT_EQ(capture.messages[1].text, "Cannot pack DDR register " + reg->get_string_hpath() +
                                            " and I/O node <nothing> -- register fans out to 0 destinations.");
}
