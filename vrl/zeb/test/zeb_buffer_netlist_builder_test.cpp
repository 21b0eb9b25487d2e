// What every buffer netlist builder has from the base: library lookups, the
// board-description cache, the pre-driver dispatch and the device queries.
#include "zeb_buffer_test_support.h"

#include "vrl/zeb/zeb_miradonte_buffer_netlist_builder.h"

#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <atomic>

// A set-up for a netlist key reads only the key library, whose sub-circuit
// of the same name is a different object.
TEST_F(ZebBufferTest, NetlistKeySetUpsReadTheKeyLibrary)
{
    ZEB_SIMULATION_SETUP simulation(ZEB_SIMULATION_TYPE_AIOT);
    ZEB_SIMULATION_SETUP key = simulation;
    key.is_for_netlist_key(true);
    WERBO_WAVSIM_SUB_CIRCUIT* full = builder().get_buffer_circuit(&simulation, "single_ended");
    WERBO_WAVSIM_SUB_CIRCUIT* keyed = builder().get_buffer_circuit(&key, "single_ended");
    ASSERT_NE(full, nullptr);
    ASSERT_NE(keyed, nullptr);
    EXPECT_NE(full, keyed);
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_buffer_circuit(&key, "no_such"); }), "buffer_circuit != nullptr");
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_buffer_models("no_such"); }), "buffer_models != nullptr");
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_buffer_circuit(nullptr, "single_ended"); }), "setup != nullptr");
}

// Each file is read once per builder; a file that does not read is reported
// once, with its line, and gives no library (the pin keeps the default
// board).
TEST_F(ZebBufferTest, BoardDescriptionCacheReadsOnceAndReportsUnreadableFilesOnce)
{
    std::atomic<int> reads{0};
    ZEB_BUFFER_NETLIST_BUILDER::set_board_description_parser(
        [&reads](const std::string& file, WERBO_WAVSIM_LIBRARY& library, int& line, std::string& what) {
            ++reads;
            if (file == "bad.ebd") {
                line = 12;
                what = "unknown keyword [Pin Lst]";
                return false;
            }
            return werbo_wavsim_create_sub_circuit(&library, "sig") != nullptr;
        });
    MSG_CAPTURE capture;
    WERBO_WAVSIM_LIBRARY* first = builder().get_board_model_library("board.ebd");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(builder().get_board_model_library("board.ebd"), first);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(builder().get_board_model_library("bad.ebd"), nullptr);
    EXPECT_EQ(builder().get_board_model_library("bad.ebd"), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, 329019);
    EXPECT_EQ(capture.messages[0].severity, 'E');
    EXPECT_EQ(capture.messages[0].text,
              "Cannot read Electronic Board Description File \"bad.ebd\" at line 12: unknown keyword [Pin Lst]. Pins "
              "that use it get the default board trace model");
    ZEB_BUFFER_NETLIST_BUILDER::set_board_description_parser(nullptr);
    ZEB_BUFFER_NETLIST_BUILDER::reset_reported_board_files_for_test();
}

// A pseudo-differential pin takes the single-ended pre-driver path, a true
// differential one the LVDS output's.
TEST_F(ZebBufferTest, PredriverDispatchByDifferentialKind)
{
    ZEB_TEST_PIN* p = pin(DEV_IO_STANDARD_LVDS);
    p->differential = true;
    p->set_bit_settings({0, 0});
    p->set_vod(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
    p->set_preemphasis(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_delay_through_predriver(&setup, p); }), "Missing bit settings!");
    p->true_differential = true;
    EXPECT_EQ(zeb_internal_error_of([&] { builder().get_delay_through_predriver(&setup, p); }), "root != nullptr");
}

// Device queries: the VCCPD family trait, and the first descriptor of a
// standard whose boolean 0 is set.
TEST_F(ZebBufferTest, DeviceQueries)
{
    EXPECT_TRUE(ZEB_BUFFER_NETLIST_BUILDER::has_vccpd());
    const DEV_IO_STANDARD_DESC* desc = ZEB_BUFFER_NETLIST_BUILDER::get_io_standard_desc(DEV_IO_STANDARD_LVCMOS_1_8V);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->get_io_standard_enum(), DEV_IO_STANDARD_LVCMOS_1_8V);
    EXPECT_TRUE(desc->get_bool_data(0));
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_BUFFER_NETLIST_BUILDER::get_io_standard_desc(DEV_IO_STANDARD_SLVS); }),
              "Could not find info for I/O standard.");
}

// Loading reads the family's libraries from its device-database folder and
// the DAG of the process, temperature and corner through the DAG reader,
// once: a second call reads nothing.
TEST_F(ZebBufferTest, SimulationModelsLoadOnceByName)
{
    std::vector<std::string> asked;
    zeb_set_buffer_dag_reader([&asked](const std::string& name, DEV_FAMILY_ENUM) {
        asked.push_back(name);
        return std::unique_ptr<ZEB_BUFFER_DAG>(new ZEB_BUFFER_DAG_TABLE());
    });
    ZEB_KORVEL_BUFFER_NETLIST_BUILDER loaded(m_model.get());
    loaded.load_simulation_models();
    loaded.load_simulation_models();
    EXPECT_EQ(asked, std::vector<std::string>{"vlg_korvel_aiot_ss_100c_nom"});
    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    EXPECT_NE(loaded.get_buffer_circuit(&setup, "lvds_out"), nullptr);
    EXPECT_NE(loaded.get_buffer_models("single_ended_data"), nullptr);

    // Without a DAG the builder cannot work; a later call tries again.
    zeb_set_buffer_dag_reader([](const std::string&, DEV_FAMILY_ENUM) { return std::unique_ptr<ZEB_BUFFER_DAG>(); });
    ZEB_KORVEL_BUFFER_NETLIST_BUILDER missing(m_model.get());
    EXPECT_EQ(zeb_internal_error_of([&] { missing.load_simulation_models(); }), "m_micro_tnodes_dag != nullptr");
    EXPECT_EQ(zeb_internal_error_of([&] { missing.load_simulation_models(); }), "m_micro_tnodes_dag != nullptr");
    zeb_set_buffer_dag_reader(nullptr);
}

// The factory makes the family's builder: Korvel for a Korvel part,
// Miradonte for a Miradonte one.
TEST_F(ZebBufferTest, FactoryMakesTheFamilysBuilder)
{
    ZEB_BUFFER_NETLIST_BUILDER* made = ZEB_BUFFER_NETLIST_BUILDER::zeb_allocate_buffer_netlist_builder_interface(m_model.get());
    EXPECT_NE(dynamic_cast<ZEB_KORVEL_BUFFER_NETLIST_BUILDER*>(made), nullptr);
    EXPECT_NE(made->get_process_model(), m_model.get()); // its own copy
    ZEB_FACTORY::destroy(made);
    zeb_make_current("MDS20");
    made = ZEB_FACTORY::allocate_buffer_netlist_builder_interface(m_model.get(), DEV_DEVICE_INVALID);
    EXPECT_NE(dynamic_cast<ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER*>(made), nullptr);
    ZEB_FACTORY::destroy(made);
}
