// Current-strength translation after placement: which strength each pin
// keeps and what is written back.
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph/pex/pex_translate_current_strengths_op.h"
#include "pex_io_test_world.h"
#include "vlg_kolv/kolv.h"

namespace {

// Runs the current-strength translation over small placed designs and reads back the strength enum
// of each pad and the drive bits of its output buffer. PEX_TCS_WORLD prepares the device, the
// chip's programming mode and the periphery environment. A test then makes its last device
// changes, calls install(), adds pins and runs the operation, either directly or through the
// exported entry point. Device changes have to come before install(), which hands the device
// description over.
constexpr int PEX_TT_SE = 5;
constexpr int PEX_TT_PROGRAMMING_MODE = 3;

// Placed pins: each pad of the design sits on a device pad of the standard
// (global id = pad number + 100); the device has dynamic termination.
struct PEX_TCS_WORLD : PEX_IO_TEST_WORLD {
    KRB_CHIP_DB_ENTRY chip;
    std::vector<DEV_PAD*> device_pads;

    explicit PEX_TCS_WORLD(int pads = 4)
    {
        DEV_IO_STANDARD_DESC* desc = device.add_standard(PEX_TT_SE, 12);
        for (int i = 0; i < pads; ++i) {
            DEV_PAD* pad = device.add_pad({desc});
            // The id is what ties a pin to this pad: pin() places an atom at location 100 + index,
            // so index 2 lands on the pad with id 102.
            pad->set_int_data(0, 100 + i);
            device_pads.push_back(pad);
        }
        // The operation stops with an internal error when this flag is false, which
        // NeedsDynamicTermination provokes by clearing it again before install().
        device.basic().set_bool_data(112, true);
        chip.set_setting("programming_mode", PEX_TT_PROGRAMMING_MODE);
        MARKU_ENV::get()->set_chip(&chip);
        MARKU_ENV::get()->set_netlist(&netlist);
    }
    // A pad of the direction placed on device pad `index` (or unplaced),
    // with the standard and the strength.
    KRB_ATOM_NODE* pin(const std::string& name, const std::string& direction, int strength, int index = -1)
    {
        KRB_ATOM_NODE* pad = add_pad(name, direction);
        set_standard(pad, PEX_TT_SE);
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_CURRENT_STRENGTH, strength);
        // Nothing stops two pins from sharing an index; the first test puts both "in" and "plain"
        // on pad 0.
        if (index >= 0) pad->set_location(0, 100 + index);
        return pad;
    }
    static void set_oct(KRB_ATOM_NODE* pad, LOF_ENUM_DATA_ENUM which, int oct)
    {
        lof_current_interface()->set_enum_data(pad, which, oct);
    }
};

} // namespace

TEST(PexTranslateCurrentStrengths, StrengthEachPinKeeps)
{
    constexpr int CHOSEN = 4, SERIES = 2, PARALLEL = 5;
    for (bool is_final : {true, false}) {
        // A new world for each mode, since a final run overwrites strengths that the other run
        // must still find.
        PEX_TCS_WORLD w;
        // Only pad 3 gets this table. Its second row begins with 3, the programming mode set on
        // the chip, and that is why "mode" loses its strength in the final run while "plain", on
        // pad 0, keeps the same one.
        w.device_pads[3]->set_2d_int_data(0, {{1, 0, 0}, {PEX_TT_PROGRAMMING_MODE, 0, 0}});
        w.device.install();
        KRB_ATOM_NODE* input = w.pin("in", "in", CHOSEN, 0);
        KRB_ATOM_NODE* parallel = w.pin("par", "bidir", CHOSEN, 1);
        PEX_TCS_WORLD::set_oct(parallel, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, PARALLEL);
        KRB_ATOM_NODE* series = w.pin("ser", "bidir", CHOSEN, 2);
        PEX_TCS_WORLD::set_oct(series, LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, SERIES);
        KRB_ATOM_NODE* by_mode = w.pin("mode", "out", CHOSEN, 3);
        KRB_ATOM_NODE* plain = w.pin("plain", "out", CHOSEN, 0);
        KRB_ATOM_NODE* unplaced = w.pin("loose", "out", CHOSEN);

        MSG_CAPTURE capture;
        PEX_TRANSLATE_CURRENT_STRENGTHS_OP op;
        EXPECT_TRUE(op.work(is_final));
        // The final run sets the input, series-terminated and mode-matched pins to 1; the other
        // run leaves them at 4. Parallel termination, a plain output and a missing placement keep
        // 4 in both runs.
        const int kept = is_final ? 1 : CHOSEN;
        EXPECT_EQ(w.get_enum(input, LOF_ENUM_IO_CURRENT_STRENGTH), kept) << is_final;
        EXPECT_EQ(w.get_enum(parallel, LOF_ENUM_IO_CURRENT_STRENGTH), CHOSEN) << is_final;
        EXPECT_EQ(w.get_enum(series, LOF_ENUM_IO_CURRENT_STRENGTH), kept) << is_final;
        EXPECT_EQ(w.get_enum(by_mode, LOF_ENUM_IO_CURRENT_STRENGTH), kept) << is_final;
        EXPECT_EQ(w.get_enum(plain, LOF_ENUM_IO_CURRENT_STRENGTH), CHOSEN) << is_final;
        EXPECT_EQ(w.get_enum(unplaced, LOF_ENUM_IO_CURRENT_STRENGTH), CHOSEN) << is_final;
        // The input pin's reset is reported either way; the pin without a
        // pad gets no drive bits, a placed one gets them written.
        ASSERT_EQ(capture.messages.size(), 1u) << is_final;
        EXPECT_EQ(capture.messages[0].id, 18075);
        EXPECT_EQ(capture.messages[0].text,
                  "Setting current drive strength for input pin to default (pin: in, user setting: " +
                      std::string(kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(CHOSEN))) + ")");
        EXPECT_EQ(w.get_int(w.atom("loose~obuf"), LOF_INT_PULLUP_CURRENT_STRENGTH), -100);
        EXPECT_EQ(w.get_int(w.atom("plain~obuf"), LOF_INT_PULLUP_CURRENT_STRENGTH), 0);
    }
}

TEST(PexTranslateCurrentStrengths, CustomStrengthUsesTheBuffersBits)
{
    PEX_TCS_WORLD w;
    w.device.install();
    KRB_ATOM_NODE* pin = w.pin("p", "out", 17, 0);
    KRB_ATOM_NODE* obuf = w.atom("p~obuf");
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP op;
    int up = 0, down = 0;
    // Strength 17 takes its drive bits from the output buffer, so translating before the buffer
    // has a pull-up value is an internal error.
    EXPECT_EQ(internal_error_of([&] { op.translate_pin(pin, &up, &down); }),
              "pex_tcs_read(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, up) && *up >= 0");
    lof_current_interface()->set_int_data(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH, 5);
    lof_current_interface()->set_int_data(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH, 3);
    // With the bits present the strength comes back unchanged and the buffer's 5 and 3 are handed
    // out as up and down.
    EXPECT_EQ(op.translate_pin(pin, &up, &down), 17);
    EXPECT_EQ(up, 5);
    EXPECT_EQ(down, 3);
    // The full final run must leave the buffer's own bits in place as well.
    EXPECT_TRUE(op.work(true));
    EXPECT_EQ(w.get_int(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH), 5);
}

TEST(PexTranslateCurrentStrengths, NeedsDynamicTermination)
{
    PEX_TCS_WORLD w;
    w.device.basic().set_bool_data(112, false);
    w.device.install();
    PEX_TRANSLATE_CURRENT_STRENGTHS_OP op;
    // The operation is constructed outside the lambda, so the error is shown to come from work()
    // and not from the constructor.
    EXPECT_EQ(internal_error_of([&] { op.work(true); }),
              "pex_tcs_bool(*m_basic_info, PEX_TCS_BASIC_BOOL_DYNAMIC_OCT)");
}

TEST(PexTranslateCurrentStrengths, ExportedEntryPointRunsTheTranslation)
{
    // Only the final translation resets a series-terminated pin's strength.
    for (bool is_final : {false, true}) {
        PEX_TCS_WORLD w;
        w.device.install();
        KRB_ATOM_NODE* series = w.pin("ser", "bidir", 4, 2);
        PEX_TCS_WORLD::set_oct(series, LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, 2);
        KRB_ATOM_NODE* plain = w.pin("plain", "out", 4, 0);
        MSG_CAPTURE capture;
        EXPECT_TRUE(PEX::translate_current_strengths(is_final));
        EXPECT_EQ(w.get_enum(series, LOF_ENUM_IO_CURRENT_STRENGTH), is_final ? 1 : 4) << is_final;
        EXPECT_EQ(w.get_enum(plain, LOF_ENUM_IO_CURRENT_STRENGTH), 4) << is_final;
    }
}
