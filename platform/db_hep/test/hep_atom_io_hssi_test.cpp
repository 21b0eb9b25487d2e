// Transceiver channels behind pads, the levels of a package's supplies and
// the utility library's handles on the compile's managers.
#include "hep_io_split_fixture.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_util.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_msg/msg.h"
#include "kfm_thr/thr_drl.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Receivers and transmitters are added to the io_split design: one behind
// the input buffer of "se_in", one right at the pad "lvds_rx", and a
// transmitter driving the output buffer of "se_out".
using HEP_HSSI_FIXTURE = HEP_IO_SPLIT;

TEST(HepAtomIoHssi, ChannelTerminationsReachThePad)
{
    HEP_HSSI_FIXTURE f;
    ASSERT_NE(f.top, nullptr);
    KRB_ATOM_NODE* rx_behind_buffer = f.add(KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM);
    f.atom("se_in~ibuf")->get_output_term_by_type(DB_BUFFER_OUT)->insert_fanout(rx_behind_buffer->create_iterm_by_type(DB_DATA));
    KRB_ATOM_NODE* rx_at_pad = f.add(KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM);
    f.atom("lvds_rx")->get_output_term_by_type(DB_PAD_OUT)->insert_fanout(rx_at_pad->create_iterm_by_type(DB_NDATA));
    KRB_ATOM_NODE* tx = f.add(KRB_ATOM_KORVEL_HSSI_PMA_TX_ENUM);
    KRB_ATOM_ITERM* obuf_in = f.atom("se_out~obuf")->get_input_term_by_type(DB_BUFFER_IN);
    ASSERT_NE(obuf_in, nullptr);
    obuf_in->disconnect_from_source();
    tx->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(obuf_in);
    ASSERT_TRUE(f.io->set_input_oct_impedance(rx_behind_buffer, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM));
    ASSERT_TRUE(f.io->set_output_oct_impedance(tx, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM));

    using OCT = DEV_OCT_IMPEDANCE_MATCHING_ENUM;
    const OCT untouched = static_cast<OCT>(-7);
    struct CASE {
        const char* pad;
        bool rx, tx;
        OCT rx_oct, tx_oct;
    } const cases[] = {
        {"se_in", true, false, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM, untouched},
        // A receiver without a termination of its own answers "unset".
        {"lvds_rx", true, false, DEV_OCT_IMPEDANCE_MATCHING_INVALID, untouched},
        {"se_out", false, true, untouched, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM},
        {"bidir_io", false, false, untouched, untouched},
    };
    for (const CASE& c : cases) {
        OCT rx_oct = untouched;
        OCT tx_oct = untouched;
        EXPECT_EQ(f.io->get_hssi_rx_pma_oct_setting_from_pad(f.atom(c.pad), &rx_oct), c.rx) << c.pad;
        EXPECT_EQ(f.io->get_hssi_tx_pma_oct_setting_from_pad(f.atom(c.pad), &tx_oct), c.tx) << c.pad;
        EXPECT_EQ(rx_oct, c.rx_oct) << c.pad;
        EXPECT_EQ(tx_oct, c.tx_oct) << c.pad;
    }
    // Only a pad leads to a channel: a buffer or a channel atom itself does not.
    EXPECT_EQ(HEP_ATOM_IO::get_hssi_rx_pma_from_pad(f.atom("se_in~ibuf")), nullptr);
    EXPECT_EQ(HEP_ATOM_IO::get_hssi_tx_pma_from_pad(tx), nullptr);
    EXPECT_EQ(HEP_ATOM_IO::get_hssi_rx_pma_from_pad(nullptr), nullptr);
    EXPECT_TRUE(HEP_ATOM_IO::is_hssi_pma_rx(rx_at_pad) && HEP_ATOM_IO::is_hssi_pma_tx(tx));
    EXPECT_TRUE(tx->is_hssi());
}

TEST(HepAtomIoHssi, SupplyLevelsOfTheCurrentPackage)
{
    HEP_HSSI_FIXTURE f;
    ASSERT_NE(f.top, nullptr);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->get_part_name(), "KVS10");
    struct CASE {
        int supply;
        bool found;
        std::vector<DEV_VOLTAGE_ENUM> levels;
    } const cases[] = {
        // The configuration supply: every level of every programming mode.
        {DEV_POWER_SUPPLY_VCCPGM, true, {DEV_VOLTAGE_1_8V, DEV_VOLTAGE_3_0V}},
        // Others: the levels of the voltage database, over all banks.
        {8, true, {DEV_VOLTAGE_1_8V, DEV_VOLTAGE_2_5V}},
        {20, true, {static_cast<DEV_VOLTAGE_ENUM>(16)}},
        // A pin of the supply but no level; no pin of the supply.
        {DEV_POWER_SUPPLY_VCCIO, false, {}},
        {99, false, {}},
    };
    for (const CASE& c : cases) {
        bool supported[DEV_VOLTAGE_MAX] = {};
        EXPECT_EQ(f.io->get_power_supply_voltage(device->get_pkg_info(), static_cast<DEV_POWER_SUPPLY_ENUM>(c.supply),
                                                 supported),
                  c.found)
            << c.supply;
        std::vector<DEV_VOLTAGE_ENUM> levels;
        for (int v = 0; v < DEV_VOLTAGE_MAX; ++v)
            if (supported[v]) levels.push_back(static_cast<DEV_VOLTAGE_ENUM>(v));
        EXPECT_EQ(levels, c.levels) << c.supply;
    }
    // A package that is not the current device's is not answered.
    DEV_PKG_INFO other("F39");
    bool supported[DEV_VOLTAGE_MAX] = {};
    EXPECT_FALSE(f.io->get_power_supply_voltage(&other, DEV_POWER_SUPPLY_VCCPGM, supported));
}

TEST(HepUtil, SchemeTextsAndManagers)
{
    EXPECT_EQ(HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(9)), "AS x4");
    EXPECT_EQ(HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(17)), "AVST x32");
    EXPECT_EQ(HEP_UTIL::get_user_string(static_cast<KRB_MGR_PROGRAMMING_MODE_ENUM>(2)), "programming mode 2");

    EXPECT_EQ(HEP_UTIL::get_atom_mod_manager(), LUZ_ATOM_MOD_MANAGER::get(false));

    // Without the boundary-port module in the process, nothing is loaded
    // for a caller that does not ask for it.
    if (!thr_drl_is_loaded("db_ksh")) {
        EXPECT_EQ(HEP_UTIL::get_boundary_port_manager(false), nullptr);
        EXPECT_FALSE(thr_drl_is_loaded("db_ksh"));
    }
    KSH_BOUNDARY_PORT_MANAGER* manager = HEP_UTIL::get_boundary_port_manager(true);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(thr_drl_is_loaded("db_ksh"));
    EXPECT_EQ(HEP_UTIL::get_boundary_port_manager(false), manager);
    EXPECT_EQ(HEP_UTIL::get_boundary_port_manager(true), manager);
}

} // namespace
