// Programming pins of the example parts: configuration pins by the chip
// settings (MDS20), the CRC and reconfiguration decisions, the SPI-timing
// pins of the active-serial block, and the SDM pins (KVS10).
#include "periph/pex/pex_reserve_pin_op.h"

#include "pex_reserve_pin_test_world.h"

#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_config_block_types.h"

#include <gtest/gtest.h>

namespace {

// MDS20 pads (platform/data/devices/MDS20.json).
constexpr unsigned PEX_RPG_PAD_CRC = 8, PEX_RPG_PAD_DEV_CLRN = 9, PEX_RPG_PAD_DEV_OE = 20, PEX_RPG_PAD_PR_REQUEST = 30,
                   PEX_RPG_PAD_NCSO = 47;

std::vector<int> pex_rpg_ids(const HEP_MSGR& m)
{
    std::vector<int> out;
    for (const MSG_POST* p : m.get_queue()) out.push_back(static_cast<int>(p->get_id()));
    return out;
}

bool pex_rpg_contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

} // namespace

TEST(PexProgrammingPins, PinNamesFromFunctionTexts)
{
    using OP = PEX_RESERVE_PIN_OP;
    const DEV_FAMILY_ENUM f = DEV_FAMILY_MIRADONTE;
    EXPECT_EQ(OP::make_programming_pin_name(f, "DATA0, ASDO", OP::is_data_function_name), "BRONEK_DATA0");
    EXPECT_EQ(OP::make_programming_pin_name(f, "nCSO/FLASH_nCE", OP::is_sce_function_name), "BRONEK_FLASH_nCE_nCSO");
    EXPECT_EQ(OP::make_programming_pin_name(f, "ASDO", OP::is_data_function_name), "BRONEK");
    EXPECT_EQ(OP::make_programming_pin_name(f, "\tPR_DONE//DATA9 DCLK", OP::is_pr_function_name),
              "BRONEK_DATA9_DCLK_PR_DONE");
    // Predicates read the upper-case token; AVST_READY is matched whole.
    EXPECT_TRUE(OP::is_avst_function_name(f, "F1_AVST_READY"));
    EXPECT_FALSE(OP::is_avst_function_name(f, "AVST_READY_X"));
    EXPECT_TRUE(OP::is_as_function_name(f, "NCSO2_MIG_SDM_IO7"));
    EXPECT_TRUE(OP::is_msel_function_name(f, "F2_MSEL1"));
    EXPECT_FALSE(OP::is_msel_function_name(f, "XMSEL"));
}

// A pad that is both DEV_CLRn and CRC_ERROR pad is a DEV_CLRn pad; every
// reserved pin is placed on its pad and announced with 12627.
TEST(PexProgrammingPins, DevClrnWinsOverCrcErrorAndPinsArePlaced)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.edit_pad(PEX_RPG_PAD_DEV_CLRN)->set_bool_data(DEV_PAD_BOOL_CRC_ERROR, true);
    w.chip.set_setting("dev_clr", 1);
    w.chip.set_setting("crc_error", 1);
    ASSERT_TRUE(w.run());
    const std::vector<std::string> pins = w.reserved_names(2);
    EXPECT_EQ(pins.size(), 2u);
    EXPECT_TRUE(pex_rpg_contains(pins, "~BRONEK_DEV_CLRn~"));
    EXPECT_TRUE(pex_rpg_contains(pins, "~BRONEK_CRC_ERROR~"));
    KRB_ATOM_NODE* clrn = w.atom("~BRONEK_DEV_CLRn~");
    ASSERT_NE(clrn, nullptr);
    EXPECT_TRUE(clrn->is_input());
    EXPECT_TRUE(w.atom("~BRONEK_CRC_ERROR~")->is_output());
    for (const PEX_PIN_LOCATION& r : w.op->get_programming_pin_locations())
        EXPECT_NE(w.locked_gid(r.atom), MARKU_LOCATION_CONSTRAINTS::NONE);
    EXPECT_EQ(w.count(12627), 2);
}

// Seven DATA[7..1] pins at most: an eighth pad is left alone.
TEST(PexProgrammingPins, EighthDataPadIsSkipped)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    for (unsigned pad = 0; pad < 5; ++pad) {
        w.edit_pad(pad)->set_bool_data(DEV_PAD_BOOL_DATA7TO1, true);
        w.edit_pad(pad)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "DATA" + std::to_string(pad + 4));
    }
    w.chip.set_setting("data7to1_reserved_mode", 0);
    ASSERT_TRUE(w.run());
    EXPECT_EQ(w.reserved_names(2).size(), 7u);
    EXPECT_NE(w.atom("~BRONEK_DATA8~"), nullptr);
    EXPECT_EQ(w.atom("~BRONEK_DATA3~"), nullptr) << "the eighth pad in pad order";
    EXPECT_TRUE(w.traced("# of programming pins actually reserved = 7"));
}

// A design node named like a pin stops the pass with 12626; nothing is
// placed.
TEST(PexProgrammingPins, NodeNamedLikeAPinStopsThePass)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.add_pad("~BRONEK_DEV_CLRn~", "in");
    w.chip.set_setting("dev_clr", 1);
    w.chip.set_setting("dev_oe", 1);
    EXPECT_FALSE(w.run());
    EXPECT_EQ(w.count(12626), 1);
    EXPECT_TRUE(w.reserved_names(2).empty());
    EXPECT_TRUE(w.traced("RESERVE_PROGRAMMING_PINS: Process failed."));
}

// CLKUSR both as initialisation clock and for calibration: refused with
// 18116 unless the switch allows it; read for each compile.
TEST(PexProgrammingPins, ClkusrForInitialisationAndCalibration)
{
    for (bool allowed : {false, true, false}) {
        SCOPED_TRACE(allowed);
        PEX_RESERVE_PIN_TEST_WORLD w;
        if (!allowed) cfg_set_off("teplo10_allow_CLKUSR_for_both_device_init_and_transciever_calibration");
        w.add_block(KRB_ATOM_MIRADONTE_HSSI_PMA_TX_ENUM, "tx");
        w.chip.set_setting("initialization_clock", 2);
        w.chip.set_setting("auto_reserve_clkusr_for_calibration", 1);
        EXPECT_EQ(w.run(), allowed);
        EXPECT_EQ(w.count(18116), allowed ? 0 : 1);
        EXPECT_EQ(w.count(18163), 0);
        EXPECT_EQ(w.atom("~BRONEK_CLKUSR~") != nullptr, allowed);
    }
}

// A configuration pin the user enables on a device without its pad is a
// user error naming the pin.
TEST(PexProgrammingPins, EnabledPinWithoutPadIsAUserError)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.edit_pad(PEX_RPG_PAD_DEV_OE)->set_bool_data(DEV_PAD_BOOL_DEV_OE, false);
    w.chip.set_setting("dev_oe", 1);
    EXPECT_FALSE(w.run());
    ASSERT_EQ(w.count(12628), 1);
    const auto it = std::find_if(w.capture.messages.begin(), w.capture.messages.end(),
                                 [](const MSG_RECORD& m) { return m.id == 12628; });
    EXPECT_NE(it->text.find("DEV_OE"), std::string::npos) << it->text;
}

// ---- CRC and reconfiguration decisions ---------------------------------------------

namespace {

// A block output driving `count` fresh pads.
void pex_rpg_drive_pins(PEX_RESERVE_PIN_TEST_WORLD& w, KRB_ATOM_OTERM* out, int count, const std::string& prefix)
{
    for (int i = 0; i < count; ++i) {
        KRB_ATOM_NODE* pin = w.add_pad(prefix + std::to_string(i), "out");
        KRB_ATOM_ITERM* in = pin->create_iterm_by_type(DB_DATA_IN, 0);
        in->set_used(true);
        out->insert_fanout(in);
    }
}

KRB_ATOM_ITERM* pex_rpg_input(KRB_ATOM_NODE* block, int port, unsigned index = 0)
{
    KRB_ATOM_ITERM* iterm = block->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port), index);
    iterm->set_used(true);
    return iterm;
}

void pex_rpg_tie_gnd(KRB_ATOM_ITERM* iterm)
{
    iterm->set_logical_gnd();
    iterm->set_used(true);
}

// A PR block for an external host through the PR pins: PR pins on,
// CORECTL tied to ground, the request input fed by a pin and the other
// control input left unconnected.
KRB_ATOM_NODE* pex_rpg_external_host(PEX_RESERVE_PIN_TEST_WORLD& w)
{
    w.chip.set_setting("pr_pins", 1);
    KRB_ATOM_NODE* pr = w.add_block(KRB_ATOM_PR_BLOCK_ENUM, "pr");
    pex_rpg_tie_gnd(pex_rpg_input(pr, 926));
    KRB_ATOM_NODE* request = w.add_pad("request", "in");
    request->get_output_term_by_type(DB_PAD_OUT)->insert_fanout(pex_rpg_input(pr, 3072));
    pex_rpg_input(pr, 7);
    return pr;
}

// The PR decision's result, messages and whether the PR pins are reserved.
bool pex_rpg_check_pr(PEX_RESERVE_PIN_TEST_WORLD& w, std::vector<int>& ids, bool& reserved)
{
    PEX_RESERVE_PIN_OP op(w.env);
    HEP_MSGR msgr(0);
    reserved = false;
    const bool ok = op.check_pr_pins(&msgr, &reserved);
    ids = pex_rpg_ids(msgr);
    return ok;
}

} // namespace

TEST(PexProgrammingPins, CrcDecisions)
{
    struct ROW {
        const char* what;
        bool crc_on;
        bool remove_pad;
        int block_pins; // -1: no CRC block
        std::vector<int> ids;
        bool ok, wanted;
    };
    const ROW rows[] = {
        {"CRC on, pad present", true, false, -1, {}, true, true},
        {"CRC on, no pad", true, true, -1, {12546}, false, true},
        {"CRC off, block in design", false, false, 0, {12547}, true, false},
        {"one pin on CRCERROR", true, false, 1, {}, true, false},
        {"two pins on CRCERROR", true, false, 2, {12548}, false, true},
        {"emulated CRC pin without pad", true, true, -1, {12545}, false, false},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        PEX_RESERVE_PIN_TEST_WORLD w;
        if (row.remove_pad) w.edit_pad(PEX_RPG_PAD_CRC)->set_bool_data(DEV_PAD_BOOL_CRC_ERROR, false);
        if (row.ids == std::vector<int>{12545}) {
            // The device emulates the pin; its family's companion has one.
            const_cast<DEV_BASIC_INFO*>(YUST_UTILITY::get_current_device()->get_basic_info())->set_bool_data(55, true);
            w.chip.set_base_family_enum(DEV_FAMILY_MIRADONTEA);
        }
        w.chip.set_setting("crc_error", row.crc_on ? 1 : 0);
        if (row.block_pins >= 0) {
            KRB_ATOM_NODE* crc = w.add_block(KRB_ATOM_CRC_BLOCK_ENUM, "crc");
            pex_rpg_drive_pins(w, crc->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(241)), row.block_pins,
                               "crcerr");
        }
        PEX_RESERVE_PIN_OP op(w.env);
        HEP_MSGR msgr(0);
        bool wanted = false, open_drain = true;
        EXPECT_EQ(op.check_crc_block(&msgr, &wanted, &open_drain), row.ok);
        EXPECT_EQ(pex_rpg_ids(msgr), row.ids);
        EXPECT_EQ(wanted, row.wanted);
    }
}

TEST(PexProgrammingPins, ReconfigurationDecisions)
{
    enum CORECTL { NONE, GND, COMB_GND, LOGIC };
    struct ROW {
        const char* what;
        bool pr_pins, reserve_pr_pins, remove_pad;
        CORECTL corectl; // NONE: no PR block
        const char* switch_on;
        std::vector<int> ids;
        bool ok, reserved;
    };
    const ROW rows[] = {
        {"reserve only", false, true, false, NONE, "", {}, true, true},
        {"both settings", true, true, false, NONE, "", {18719}, false, false},
        {"both settings, no PR pads", true, true, true, NONE, "", {12549, 18719}, false, false},
        {"enabled without block", true, false, false, NONE, "", {12550}, true, true},
        {"internal host", true, false, false, COMB_GND, "", {12552}, true, true},
        {"internal host, demoted", true, false, false, COMB_GND, "pmb_demote_error_msg_to_warning", {18692}, true,
         true},
        {"external host while disabled", false, false, false, GND, "", {12553}, true, false},
        {"logic", true, false, false, LOGIC, "", {12554}, false, true},
        {"logic allowed, no request", true, false, false, LOGIC, "fiomgr_allow_corectl_connect_to_logic", {12555},
         false, true},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        PEX_RESERVE_PIN_TEST_WORLD w;
        if (*row.switch_on) cfg_set_on(row.switch_on);
        if (row.remove_pad) w.edit_pad(PEX_RPG_PAD_PR_REQUEST)->set_bool_data(DEV_PAD_BOOL_PR_REQUEST, false);
        w.chip.set_setting("pr_pins", row.pr_pins ? 1 : 0);
        w.chip.set_setting("reserve_pr_pins", row.reserve_pr_pins ? 1 : 0);
        if (row.corectl != NONE) {
            KRB_ATOM_NODE* pr = w.add_block(KRB_ATOM_PR_BLOCK_ENUM, "pr");
            pex_rpg_tie_gnd(pex_rpg_input(pr, 3072));
            pex_rpg_tie_gnd(pex_rpg_input(pr, 7));
            KRB_ATOM_ITERM* corectl = pex_rpg_input(pr, 926);
            if (row.corectl == GND) {
                pex_rpg_tie_gnd(corectl);
            } else {
                KRB_ATOM_NODE* cell = w.add_block(KRB_ATOM_LCELL_COMB_ENUM, "drv");
                cell->create_oterm_by_type(DB_COMB_OUT);
                w.amu.set_lut_mask(cell, row.corectl == COMB_GND ? 0 : 0x6, 2);
                cell->get_output_term_by_type(DB_COMB_OUT)->insert_fanout(corectl);
            }
        }
        std::vector<int> ids;
        bool reserved = false;
        EXPECT_EQ(pex_rpg_check_pr(w, ids, reserved), row.ok);
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(reserved, row.reserved);
    }
}

// An external host through the PR pins: the data width is the first data
// input tied to ground, and every data, control and status port must reach
// a pin (width + 5); one missing data pin gives 12557 and 12558 and the PR
// pins are reserved.
TEST(PexProgrammingPins, ReconfigurationPinCount)
{
    for (bool complete : {true, false}) {
        SCOPED_TRACE(complete);
        PEX_RESERVE_PIN_TEST_WORLD w;
        KRB_ATOM_NODE* pr = pex_rpg_external_host(w);
        for (unsigned i = 0; i < 8; ++i) {
            if (!complete && i == 3) {
                // Driven by logic, not by a pin.
                KRB_ATOM_NODE* cell = w.add_block(KRB_ATOM_LCELL_COMB_ENUM, "logic");
                w.amu.set_lut_mask(cell, 0x6, 2);
                cell->get_output_term_by_type(DB_COMB_OUT)->insert_fanout(pex_rpg_input(pr, 10, i));
                continue;
            }
            KRB_ATOM_NODE* pin = w.add_pad("d" + std::to_string(i), "in");
            pin->get_output_term_by_type(DB_PAD_OUT)->insert_fanout(pex_rpg_input(pr, 10, i));
        }
        pex_rpg_tie_gnd(pex_rpg_input(pr, 10, 8));
        for (int port : {4191, 4189, 4579})
            pex_rpg_drive_pins(w, pr->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port)), 1,
                               "s" + std::to_string(port));
        EXPECT_EQ(PEX_RESERVE_PIN_OP::get_pr_data_width(pr), 8);
        std::vector<int> ids;
        bool reserved = false;
        EXPECT_EQ(pex_rpg_check_pr(w, ids, reserved), complete);
        EXPECT_EQ(ids, complete ? std::vector<int>() : std::vector<int>({12557, 12558}));
        EXPECT_EQ(reserved, !complete);
    }
}

// ---- SPI timing -------------------------------------------------------------------------

TEST(PexProgrammingPins, SpiTimingPinsOfTheActiveSerialBlock)
{
    for (bool with_block : {true, false}) {
        SCOPED_TRACE(with_block);
        PEX_RESERVE_PIN_TEST_WORLD w;
        cfg_set_on("fiomgr_enable_spi_timing");
        w.edit_pad(PEX_RPG_PAD_NCSO)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "nCSO1");
        if (with_block) w.add_block(KRB_ATOM_ASMI_BLOCK_ENUM, "asmi");
        w.chip.set_setting("sdo_reserved_mode", 5);
        w.run();
        EXPECT_EQ(w.atom("NCSO1") != nullptr, with_block);
        EXPECT_EQ(w.atom("NCSO0"), nullptr);
        if (!with_block) continue;
        // The block's chip-select output drives the pin's output buffer.
        std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
        KRB_ATOM_NODE* obuf = io->get_output_buffer(w.atom("NCSO1"));
        ASSERT_NE(obuf, nullptr);
        const KRB_ATOM_OTERM* source = obuf->get_input_term_by_type(DB_BUFFER_IN, 0)->get_source();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->get_node(), w.atom("asmi"));
    }
}

// Two SPI-timing functions on one pad would put two pins on one place: the
// second is refused with a message naming both and the pad, and the pass
// fails.
TEST(PexProgrammingPins, TwoSpiTimingPinsOnOnePadAreRefused)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    cfg_set_on("fiomgr_enable_spi_timing");
    w.edit_pad(PEX_RPG_PAD_NCSO)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "nCSO0/nCSO1");
    w.add_block(KRB_ATOM_ASMI_BLOCK_ENUM, "asmi");
    w.chip.set_setting("sdo_reserved_mode", 5);
    EXPECT_FALSE(w.run());
    ASSERT_EQ(w.count(12564), 1) << testing::PrintToString(w.ids());
    for (const MSG_RECORD& m : w.capture.messages)
        if (m.id == 12564) {
            EXPECT_EQ(m.text.rfind("Can't reserve the SPI-timing pins NCSO0 and NCSO1 on the same pad ", 0), 0u) << m.text;
        }
    EXPECT_EQ(w.atom("NCSO1"), nullptr);
}

// ---- SDM devices (KVS10) ---------------------------------------------------------------

TEST(PexSdmPins, SdmIoNumbers)
{
    PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
    DEV_PAD* pad = w.edit_pad(43);
    const struct {
        const char* text;
        int index;
    } rows[] = {{"nCSO2_MIG_SDM_IO7", 7}, {"nCSO1_MIG_SDM_IO9", 9}, {"AS_CLK/SDM_IO12", 12}, {"MSEL0", -1}};
    for (const auto& row : rows) {
        pad->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, row.text);
        EXPECT_EQ(PEX_RESERVE_PIN_OP::get_sdm_io_index(pad, w.family), row.index) << row.text;
    }
}

namespace {

// Runs the SDM pass on KVS10 with the scheme and returns the pins made.
std::vector<std::string> pex_sdm_run(PEX_RESERVE_PIN_TEST_WORLD& w, int scheme, bool& ok)
{
    w.chip.set_setting("programming_mode", scheme);
    w.chip.set_setting("num_of_sdm_io", 12);
    ok = w.run();
    return w.reserved_names(2);
}

} // namespace

TEST(PexSdmPins, SchemesAndTheirCounts)
{
    struct ROW {
        int scheme;
        int init_clock;
        int expected;
    };
    for (const ROW& row : {ROW{8, 0, 3}, ROW{15, 3, 12}}) {
        SCOPED_TRACE(row.scheme);
        PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
        w.chip.set_setting("initialization_clock", row.init_clock);
        bool ok = false;
        const std::vector<std::string> pins = pex_sdm_run(w, row.scheme, ok);
        EXPECT_TRUE(ok) << testing::PrintToString(w.ids()) << testing::PrintToString(pins);
        EXPECT_TRUE(w.traced("# of programming pins need to be reserved = " + std::to_string(row.expected)));
        EXPECT_FALSE(pins.empty());
        for (const PEX_PIN_LOCATION& r : w.op->get_programming_pin_locations())
            EXPECT_NE(w.locked_gid(r.atom), MARKU_LOCATION_CONSTRAINTS::NONE);
    }
}

// MSEL pads without an MSEL token take their name from the fallback table;
// an AS x4 pad that is also MSEL gets the function name first.
TEST(PexSdmPins, MselNamesInActiveSerialX4)
{
    PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
    w.edit_pad(39)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "nCSO2_MIG_SDM_IO7");
    w.edit_pad(41)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "nCSO1_MIG_SDM_IO9");
    w.edit_pad(37)->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "nCSO0_MIG_SDM_IO5");
    bool ok = false;
    const std::vector<std::string> pins = pex_sdm_run(w, 9, ok);
    EXPECT_TRUE(pex_rpg_contains(pins, "~BRONEK_nCSO2_MIG_SDM_IO7,BRONEK_MSEL1~"));
    EXPECT_TRUE(pex_rpg_contains(pins, "~BRONEK_nCSO1_MIG_SDM_IO9,BRONEK_MSEL2~"));
    EXPECT_TRUE(pex_rpg_contains(pins, "~BRONEK_nCSO0_MIG_SDM_IO5,BRONEK_MSEL0~"));
}

// Fewer pins than the scheme needs are told to the user: AS x1 needs three,
// and a device whose pads lose the flag of one of them gives two, whether
// or not the mode-select pads (reserved on their own, no scheme pins) are
// reserved beside them.
TEST(PexSdmPins, ShortCountIsAWarning)
{
    for (const bool keep_msel : {false, true}) {
        SCOPED_TRACE(keep_msel ? "mode-select pads reserved" : "no mode-select pads");
        PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
        const DEV_PAD_INFO* pads = YUST_UTILITY::get_current_device()->get_pad_info();
        for (unsigned i = 0; i < pads->get_number_of_pads(); ++i)
            for (int flag : {static_cast<int>(DEV_PAD_BOOL_AS_X1_CLK), static_cast<int>(DEV_PAD_BOOL_MSEL)})
                if ((flag != DEV_PAD_BOOL_MSEL || !keep_msel) && pads->get_pad(i)->is_valid_bool_enum(flag))
                    w.edit_pad(i)->set_bool_data(flag, false);
        bool ok = false;
        const std::vector<std::string> pins = pex_sdm_run(w, 8, ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(w.traced("# of programming pins need to be reserved = 3"));
        EXPECT_EQ(pex_rpg_contains(pins, "~BRONEK_MSEL1~"), keep_msel) << testing::PrintToString(pins);
        ASSERT_EQ(w.count(12563), 1) << testing::PrintToString(w.ids());
        for (const MSG_RECORD& m : w.capture.messages)
            if (m.id == 12563) {
                EXPECT_EQ(m.text.rfind("Reserved 2 of the 3 programming pins that the '", 0), 0u) << m.text;
            }
    }
}

TEST(PexSdmPins, UnknownSchemeIsRefusedWithoutLocations)
{
    PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
    bool ok = true;
    pex_sdm_run(w, 99, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(w.count(18994), 1);
    for (const PEX_PIN_LOCATION& r : w.op->get_programming_pin_locations())
        EXPECT_EQ(w.locked_gid(r.atom), MARKU_LOCATION_CONSTRAINTS::NONE);
}

// An MSEL pad in an AVST group that nobody reserved is a user error.
TEST(PexSdmPins, MselPadInUnreservedAvstGroup)
{
    PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
    DEV_PAD* pad = w.edit_pad(1); // AVST_DATA1
    pad->set_bool_data(DEV_PAD_BOOL_MSEL, true);
    bool ok = true;
    pex_sdm_run(w, 16, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(w.count(12629), 1);
}

// Status ports: unconnected ones give 12551 each; one driving two pins
// gives 12556 and then 12557 for the same port, and the count misses
// (12558).
TEST(PexProgrammingPins, ReconfigurationStatusPorts)
{
    for (bool two_pins : {false, true}) {
        SCOPED_TRACE(two_pins);
        PEX_RESERVE_PIN_TEST_WORLD w;
        KRB_ATOM_NODE* pr = pex_rpg_external_host(w);
        for (unsigned i = 0; i < 32; ++i) pex_rpg_tie_gnd(pex_rpg_input(pr, 10, i));
        if (two_pins)
            for (int port : {4191, 4189, 4579})
                pex_rpg_drive_pins(w, pr->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(port)),
                                   port == 4191 ? 2 : 1, "s" + std::to_string(port));
        std::vector<int> ids;
        bool reserved = false;
        EXPECT_FALSE(pex_rpg_check_pr(w, ids, reserved));
        EXPECT_EQ(ids, two_pins ? std::vector<int>({12556, 12557, 12558}) : std::vector<int>({12551, 12551, 12551}));
        EXPECT_TRUE(reserved);
    }
}
