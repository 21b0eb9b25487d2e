// Register packing: whether it runs, the order of its steps, the fixed
// connection delays, the ports offered and the clock-region listener.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_register_packer.h"
#include "fitter/holma/holma_register_packer_clk_region_callback.h"
#include "fitter/holma/holma_register_packer_op_interface.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_test_support.h"
#include "periph_tren/tren.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A hub with the packer interface installed, as the fitter installs it.
struct PACK_HUB {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    HOLMA_REGISTER_PACKER_OP_INTERFACE op;

    explicit PACK_HUB(const HUB_SETUP& setup = HUB_SETUP()) : fixture(setup)
    {
        HOLMA_REGISTER_PACKER::reset_for_test();
        VOSK_FF_REGISTER_PACKER_OP::reset_for_test();
        TREN::reset();
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        VOSK_FF_REGISTER_PACKER_OP::set_op_interface(&op);
    }
    ~PACK_HUB()
    {
        VOSK_FF_REGISTER_PACKER_OP::set_op_interface(nullptr);
        VOSK_FF_REGISTER_PACKER_OP::reset_for_test();
        HOLMA_REGISTER_PACKER::reset_for_test();
        TREN::reset();
        env.reset();
    }
    // A register that alone drives the output buffer `obuf` (cut from the
    // counter register that drove it), on the design's clock.
    KRB_ATOM_NODE* register_into(const std::string& obuf)
    {
        KRB_ATOM_NODE* buffer = atom_named(*env, obuf);
        KRB_ATOM_ITERM* in = buffer->get_input_term_by_type(DB_BUFFER_IN);
        in->get_source()->delete_fanout(in);
        KRB_ATOM_NODE* ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false);
        env->get_atom_netlist()->add_node(ff, true);
        ff->set_instance_name(obuf + "~reg");
        KRB_ATOM_OTERM* q = ff->create_oterm_by_type(DB_REG_OUT);
        q->insert_fanout(in);
        atom_named(*env, "clk~ibuf")->get_output_term_by_type(DB_BUFFER_OUT)->insert_fanout(
            ff->create_iterm_by_type(DB_CLK));
        env->get_design()->insert_atom(ff, false);
        return ff;
    }
};

// A lone atom of a type with one output of usage OUT and one input of usage IN.
struct LONE {
    std::unique_ptr<KRB_ATOM_NODE> atom;
    KRB_ATOM_OTERM* oterm;
    KRB_ATOM_ITERM* iterm;
    LONE(KRB_ATOM_TYPE type, int out, int in)
        : atom(KRB_ATOM_FACTORY::create_node(type, false)),
          oterm(atom->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(out))),
          iterm(atom->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(in)))
    {
    }
};

} // namespace

TEST(HolmaRegisterPacker, ConnectionDelayTable)
{
    constexpr KRB_ATOM_TYPE LUT = KRB_ATOM_KORVEL_LCELL_COMB_ENUM, FF = KRB_ATOM_KORVEL_FF_ENUM,
                            PAD = KRB_ATOM_KORVEL_IO_PAD_ENUM, IBUF = KRB_ATOM_KORVEL_IO_IBUF_ENUM,
                            OBUF = KRB_ATOM_KORVEL_IO_OBUF_ENUM, RAM = KRB_ATOM_RAM_ENUM,
                            MOUT = KRB_ATOM_MAC_OUT_ENUM, MULT = KRB_ATOM_MAC_MULT_ENUM;
    struct CASE {
        KRB_ATOM_TYPE driver;
        int u_out;
        KRB_ATOM_TYPE sink;
        int u_in;
        int delay;          // -1: an internal error
        bool dedicated;
        const char* error;
    } cases[] = {
        {LUT, 9, OBUF, 9, 1284, false, ""},          {LUT, 9, RAM, 1, 717, false, ""},
        {LUT, 9, MULT, 1, 729, false, ""},           {LUT, 0, LUT, 1, 45, false, ""},
        {LUT, 252, LUT, 1, 320, false, ""},          {LUT, 9, LUT, 1, 488, false, ""},
        {LUT, 9, FF, 0, 416, false, ""},             {LUT, 9, FF, 20, 104, false, ""},
        {LUT, 9, FF, 32, 416, false, ""},            {LUT, 9, FF, 8, 488, false, ""},
        {LUT, 9, MOUT, 1, 676, false, ""},           {FF, 10, OBUF, 9, 1284, false, ""},
        {FF, 10, RAM, 1, 717, false, ""},            {FF, 10, MULT, 1, 729, false, ""},
        {FF, 10, LUT, 1, 488, false, ""},            {FF, 10, FF, 20, 488, false, ""},
        {PAD, 116, IBUF, 10, 0, true, ""},           {IBUF, 114, OBUF, 9, 1015, false, ""},
        {IBUF, 114, RAM, 1, 1517, false, ""},        {IBUF, 114, MULT, 1, 1383, false, ""},
        {IBUF, 114, FF, 20, 1021, false, ""},        {OBUF, 114, PAD, 25, 0, true, ""},
        {RAM, 1, OBUF, 9, 1581, false, ""},          {RAM, 1, LUT, 1, 706, false, ""},
        {MOUT, 9, FF, 20, 479, false, ""},           {MOUT, 9, RAM, 1, 676, false, ""},
        {MULT, 9, MOUT, 1, 0, true, ""},             {MULT, 106, LUT, 1, 0, true, ""},
        {MULT, 9, LUT, 1, 676, false, ""},
        {LUT, 9, IBUF, 10, -1, false, "lcell cannot drive pads or ibufs, only obufs"},
        {FF, 10, PAD, 25, -1, false, "ff cannot drive pads or ibufs, only obufs"},
        {PAD, 116, LUT, 1, -1, false, "Pad should only drive ibufs"},
        {IBUF, 114, PAD, 25, -1, false, "Lorma IBUF cannot drive a pad"},
        {OBUF, 114, LUT, 1, -1, false, "Pelo IO output buffer should only drive pads"},
        {RAM, 1, IBUF, 10, -1, false, "lcell cannot drive pads or ibufs, only obufs"},
    };
    HOLMA_REGISTER_PACKER_OP_INTERFACE op;
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.driver) + "/" + std::to_string(c.u_out) + " -> " + std::to_string(c.sink) +
                     "/" + std::to_string(c.u_in));
        LONE driver(c.driver, c.u_out, 1);
        LONE sink(c.sink, 9, c.u_in);
        bool dedicated = false;
        int delay = -1;
        EXPECT_EQ(internal_error_of([&] { delay = op.get_delay_for_connection(driver.oterm, sink.iterm, &dedicated); }),
                  c.error);
        if (c.delay >= 0) {
            EXPECT_EQ(delay, c.delay);
        }
        EXPECT_EQ(dedicated, c.dedicated);
    }
}

TEST(HolmaRegisterPacker, PackingPortsAndPackerLifetime)
{
    HOLMA_REGISTER_PACKER_OP_INTERFACE op;
    std::vector<DB_INPUT_PORT_TYPE> ports = {DB_CLK, DB_ENA, DB_ACLR, DB_DATA_A};
    op.get_packing_input_ports_for_register(&ports);
    EXPECT_EQ(ports, (std::vector<DB_INPUT_PORT_TYPE>{static_cast<DB_INPUT_PORT_TYPE>(20),
                                                      static_cast<DB_INPUT_PORT_TYPE>(32),
                                                      static_cast<DB_INPUT_PORT_TYPE>(0)}));
    EXPECT_NE(op.create_mac_register_packer(nullptr), nullptr);
    EXPECT_NE(op.get_qdsp_packer(), nullptr);
    op.create_ram_register_packer(nullptr);
    op.delete_register_packers();
    EXPECT_EQ(op.get_dsp_packer(), nullptr);
    EXPECT_EQ(op.get_qdsp_packer(), nullptr);
    EXPECT_EQ(op.get_ram_packer(), nullptr);
    std::vector<VOSK_REGISTER_PACKER_LEGALITY_CHECK_LISTENER*> listeners(1, nullptr);
    EXPECT_EQ(internal_error_of([&] { op.create_register_packer_legality_listeners(listeners); }),
              "listeners.empty()");
}

TEST(HolmaRegisterPacker, WhetherPackingRuns)
{
    struct CASE {
        const char* name;
        HUB_SETUP setup;
        bool user_locked;
        bool post_fit_bit;
        int packer_runs;  // packing ops that made packers
        int frees;
    } cases[] = {
        {"regpack off", HUB_SETUP().switch_off("holma_enable_regpack"), true, false, 0, 0},
        {"prefit ops off", HUB_SETUP().switch_off("holma_enable_all_prefit_ops"), true, false, 0, 0},
        {"no user-located register: early exit", HUB_SETUP(), false, false, 1, 1},
        {"early exit off", HUB_SETUP().switch_off("holma_allow_early_exit_skip_of_user_regpack"), false, false, 2, 1},
        {"user-located register", HUB_SETUP(), true, false, 2, 1},
        {"post-fit register is not user-locked", HUB_SETUP(), true, true, 1, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PACK_HUB hub(c.setup);
        KRB_ATOM_NODE* reg = hub.register_into("q[0]~obuf");
        if (c.user_locked)
            hub.env->get_design()->add_atom_location_constraint(
                reg->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(1, 1, 1, 1), 7), 7);
        if (c.post_fit_bit) reg->set_bit(46);
        EXPECT_TRUE(HOLMA_REGISTER_PACKER::do_packing(hub.env.get()));
        EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_packer_creation_count(), c.packer_runs);
        EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_free_count(), c.frees);
        EXPECT_EQ(hub.op.get_io_packer(), nullptr);
    }
}

TEST(HolmaRegisterPacker, FailedUserPackingStillFreesThePacker)
{
    PACK_HUB hub;
    // Two registers on different clocks into one block... the chip model
    // takes at most two clocks: a register with three clocks is refused.
    KRB_ATOM_NODE* reg = hub.register_into("q[1]~obuf");
    for (const char* source : {"en~ibuf", "clr_n~ibuf"})
        atom_named(*hub.env, source)->get_output_term_by_type(DB_BUFFER_OUT)->insert_fanout(
            reg->create_iterm_by_type(DB_CLK, source[0] == 'e' ? 1 : 2));
    hub.env->get_design()->add_atom_location_constraint(
        reg->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(1, 1, 1, 1), 7), 7);
    EXPECT_FALSE(HOLMA_REGISTER_PACKER::do_packing(hub.env.get()));
    EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_packer_creation_count(), 1);
    EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_free_count(), 1);
    ASSERT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_last_explanation().entries().size(), 1u);
    EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_last_explanation().entries()[0].status, VOSK_IO_RP_STATUS_CLOCK_REGION);
}

TEST(HolmaRegisterPacker, UserRegisterIsPackedBesideItsBuffer)
{
    PACK_HUB hub;
    KRB_ATOM_NODE* reg = hub.register_into("q[2]~obuf");
    hub.env->get_design()->add_atom_location_constraint(
        reg->get_id(), BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(1, 1, 1, 1), 7), 7);
    EXPECT_TRUE(HOLMA_REGISTER_PACKER::do_packing(hub.env.get()));
    // Packed pairs are permanent data until the free after packing.
    EXPECT_TRUE(VOSK_FF_REGISTER_PACKER_OP::get_packed_pairs().empty());
    EXPECT_EQ(VOSK_FF_REGISTER_PACKER_OP::get_free_count(), 1);
}

TEST(HolmaRegisterPacker, PeripheryFamiliesReserveNothingForAnUnlockedIo)
{
    for (const char* part : {"MDS20"}) {
        SCOPED_TRACE(part);
        PACK_HUB hub(HUB_SETUP().on_part(part));
        if (hub.fixture.cmp == nullptr) GTEST_SKIP() << "no " << part;
        HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK listener;
        EXPECT_FALSE(listener.uses_chip_manager());
        EXPECT_FALSE(listener.get_chip_manager().is_initialized());
        KRB_ATOM_NODE* obuf = nullptr;
        for (KRB_ATOM_NODE* a : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            if (a->is_io_obuf() && obuf == nullptr) obuf = a;
        ASSERT_NE(obuf, nullptr);
        KRB_ATOM_NODE* reg = obuf->get_input_term_by_type(DB_BUFFER_IN)->get_source()->get_node();
        EXPECT_TRUE(listener.check_io_register_packing({reg, obuf}, 0, nullptr));
        EXPECT_EQ(TREN::get_clock_reservation_count(), 0);
    }
    PACK_HUB korvel;
    HOLMA_REGISTER_PACKER_CLK_REGION_CALLBACK listener;
    EXPECT_TRUE(listener.uses_chip_manager());
    EXPECT_TRUE(listener.get_chip_manager().is_initialized());
}
