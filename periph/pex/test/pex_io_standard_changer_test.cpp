// The I/O standard changer: the standard a pad gets for each reason and
// the dependent settings brought into line with it.
#include "periph/pex/pex_io_standard_changer.h"
#include "pex_io_test_world.h"
#include "vlg_kolv/kolv.h"

#include <optional>

namespace {

constexpr int PEX_T_SE = 5;   // a single-ended standard
constexpr int PEX_T_SE2 = 6;  // another one

// Assignments take their value as text, so each helper turns an enum code into the user string
// that is assigned. The int parameters of the two below spare the case tables a cast per entry.
std::string pex_t_name(DEV_IO_STANDARD_ENUM s) { return kolv_get_user_string(s); }
std::string pex_t_oct(int oct) { return kolv_get_user_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(oct)); }
std::string pex_t_strength(int cs) { return kolv_get_user_string(static_cast<DEV_CURRENT_STRENGTH_ENUM>(cs)); }

// Two single-ended standards with slew rates 1 (default) and 3 (fastest),
// pads with 4 drive-strength bits; terminations force the fastest slew.
struct PEX_CHANGER_WORLD : PEX_IO_TEST_WORLD {
    // Gives each standard a pad of its own and describes the device in full before install(). The
    // tests add atoms and assignments afterwards, on top of the installed device.
    PEX_CHANGER_WORLD()
    {
        for (int s : {PEX_T_SE, PEX_T_SE2}) {
            DEV_IO_STANDARD_DESC* desc = device.add_standard(s, 12);
            // One row of slew rates. The first entry is the default and the largest the fastest,
            // so an output pad with no slew assignment ends at 1 and one with a termination at 3.
            desc->set_2d_int_data(11, {{1, 3}});
            DEV_PAD* pad = device.add_pad({desc});
            // Item 30 is the number of drive-strength bits. With 4 here, a bit string such as
            // "0101" has the right length; the bit-count test below varies this item alone.
            pad->set_int_data(30, 4);
            pad->set_int_data(31, 4);
        }
        device.basic().set_bool_data(109, true);
        device.install();
    }
    // Builds a new changer for each call, so what carries over between calls is the state of the
    // world: atoms, assignments and the messages queued in msgr. The default arguments form a
    // legal pair, since USER_ASSIGNMENT has to come with no requested standard.
    bool apply(KRB_ATOM_NODE* pad, PEX_IO_STANDARD_CHANGER::REASON reason = PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT,
               int standard = DEV_IO_STANDARD_NONE)
    {
        PEX_IO_STANDARD_CHANGER changer;
        return changer.change_io_standard_and_legalize(pad, reason, &msgr, static_cast<DEV_IO_STANDARD_ENUM>(standard));
    }
};

} // namespace

// The reason decides which source wins when a user assignment and a requested standard disagree.
// USER_ASSIGNMENT reads the assignment, DEFAULT_IO_STANDARD uses the requested one only where the
// user gave none, and FITTER_CREATED_IO takes the requested one even against the user's.
TEST(PexIoStandardChanger, StandardPerReason)
{
    struct CASE {
        PEX_IO_STANDARD_CHANGER::REASON reason;
        // When true, the pad is assigned PEX_T_SE2. The requested standard is PEX_T_SE or none, so
        // the result shows which source was used.
        bool user_assigned;
        int requested;
        int expected;
    };
    const CASE cases[] = {
        {PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, true, DEV_IO_STANDARD_NONE, PEX_T_SE2},
        {PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD, true, PEX_T_SE, PEX_T_SE2},   // the user's wins
        {PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD, false, PEX_T_SE, PEX_T_SE},
        {PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO, true, PEX_T_SE, PEX_T_SE},
    };
    for (const CASE& c : cases) {
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        if (c.user_assigned) w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE2)), "p");
        // The default standard leaves a pad that has the user's standard as
        // it is (and legalises it).
        if (c.reason == PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD && c.user_assigned) w.set_standard(pad, PEX_T_SE2);
        EXPECT_TRUE(w.apply(pad, c.reason, c.requested)) << c.reason;
        EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(pad), c.expected) << c.reason;
        // Legalised for the standard: its default slew rate.
        EXPECT_EQ(w.get_int(w.atom("p~obuf"), LOF_INT_IO_BUFFER_SLEW_RATE), 1) << c.reason;
    }
    // A fresh world without a user assignment serves the remaining checks, and their order
    // matters. The two refused calls come first, so the zero data count on the output buffer
    // further down also shows that they wrote nothing there.
    PEX_CHANGER_WORLD w;
    KRB_ATOM_NODE* pad = w.add_pad("p", "out");
    // A requested standard is a precondition that depends on the reason: forbidden for
    // USER_ASSIGNMENT, required for FITTER_CREATED_IO. Either breach raises an internal error, not
    // a user message.
    EXPECT_EQ(internal_error_of([&] { w.apply(pad, PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, PEX_T_SE); }),
              "new_io_standard == DEV_IO_STANDARD_NONE");
    EXPECT_EQ(internal_error_of([&] { w.apply(pad, PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO); }),
              "new_io_standard != DEV_IO_STANDARD_NONE");
    // A pad left at no standard, or at NONE, is not touched at all.
    EXPECT_TRUE(w.apply(pad));
    EXPECT_EQ(lof_current_interface()->count_data(w.atom("p~obuf")), 0u);
    // Writing NONE is itself one entry in the pad's data. That is why the pad is expected to hold
    // exactly 1 entry below, while the buffer still holds 0.
    w.set_standard(pad, DEV_IO_STANDARD_NONE);
    EXPECT_TRUE(w.apply(pad, PEX_IO_STANDARD_CHANGER::DEFAULT_IO_STANDARD, DEV_IO_STANDARD_NONE));
    EXPECT_EQ(lof_current_interface()->count_data(w.atom("p~obuf")), 0u);
    EXPECT_EQ(lof_current_interface()->count_data(pad), 1u);
    EXPECT_TRUE(w.msgr.get_queue().empty());
}

// Assignment 840 picks a VREF mode, which fixes both type and setting; 841 gives the setting as a
// number and implies type 6. For example, 840 with "246" yields type 6 and setting 16, while 841
// with "20" yields type 6 and setting 20. With neither assigned, the input buffer gets type 3 and
// setting 8.
TEST(PexIoStandardChanger, VrefModesAndSettings)
{
    struct CASE {
        int variable;
        const char* value;
        // Values expected on the input buffer. A refused assignment leaves both unwritten, which
        // reads back as -100.
        int type, setting;
        bool ok;
    };
    // The last rows pin the limits of 841: 50 is still accepted, while 51 and -1 are refused.
    const CASE cases[] = {
        {0, "", 3, 8, true},         {840, "241", 3, 8, true},  {840, "242", 4, 8, true},
        {840, "243", 5, 8, true},    {840, "244", 6, 0, true},  {840, "245", 6, 8, true},
        {840, "246", 6, 16, true},   {840, "247", 6, 31, true}, {840, "248", 6, 39, true},
        {840, "249", 6, 47, true},   {841, "20", 6, 20, true},  {841, "50", 6, 50, true},
        {841, "51", -100, -100, false}, {841, "-1", -100, -100, false},
    };
    for (const CASE& c : cases) {
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", "in");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        // Variable 0 marks the row that makes no VREF assignment and so checks the values used
        // without one.
        if (c.variable != 0) w.assign(c.variable, c.value, "p", true); // default assignments count too
        EXPECT_EQ(w.apply(pad), c.ok) << c.value;
        EXPECT_EQ(w.get_enum(w.atom("p~ibuf"), LOF_ENUM_IO_VREF_TYPE), c.type) << c.value;
        EXPECT_EQ(w.get_int(w.atom("p~ibuf"), LOF_INT_IO_VREF_SETTING), c.setting) << c.value;
        if (!c.ok) {
            // ASSERT, because the next check reads the front of the queue and needs a message to
            // be there.
            ASSERT_EQ(w.ids(w.msgr), std::vector<int>{12971}) << c.value;
            EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
                      "Pin p has VREF setting " + std::string(c.value) + ", which lies outside the legal range of 0 to 50");
        }
    }
    PEX_CHANGER_WORLD w;
    KRB_ATOM_NODE* pad = w.add_pad("p", "in");
    w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
    // 249 is the last mode in the table above. A mode beyond it raises an internal error, unlike a
    // number out of range in 841, which gives the user message 12971 and a false result.
    w.assign(840, "250", "p");
    EXPECT_EQ(internal_error_of([&] { w.apply(pad); }), "Unexpected WOB enum for VREF mode");
}

// Bit strings for pull-up (967) and pull-down (968) only work as a pair, and together they call
// for strength 17. The strings are read with the leftmost character as the highest bit, so "0101"
// is stored as 5 and "0011" as 3.
TEST(PexIoStandardChanger, BitLevelDriveStrengths)
{
    struct CASE {
        const char* pull_up;
        const char* pull_down;
        int user_strength;  // 0: none
        // Strength already on the pad when the changer runs. 0 and 1 count as not chosen and give
        // way to 17 when bits are assigned; a value such as 5 counts as chosen and is kept.
        int initial_strength;
        int strength;
        std::vector<int> messages;
        bool ok;
    };
    // Message 12658 reports bits that clash with another strength, whether it came from assignment
    // 814 or was on the pad before. Message 12510 reports one bit string without its partner; the
    // strength still becomes 17, but the call returns false. Without bits, 0 is raised to 1 and 4
    // is left alone.
    const CASE cases[] = {
        {"0101", "0011", 0, 1, 17, {}, true},
        {"0101", "0011", 0, 0, 17, {}, true},
        {"0101", "0011", 0, 5, 5, {12658}, false},    // a chosen strength stays, and conflicts
        {"0101", "0011", 17, 1, 17, {}, true},
        {"0101", "0011", 5, 1, 5, {12658}, false},
        {"0101", nullptr, 0, 1, 17, {12510}, false},
        {nullptr, nullptr, 0, 4, 4, {}, true},         // a higher strength stays
        {nullptr, nullptr, 0, 0, 1, {}, true},
    };
    for (const CASE& c : cases) {
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        // Results land on two atoms: the strength on the pad, the bit values and the termination
        // on its output buffer.
        KRB_ATOM_NODE* obuf = w.atom("p~obuf");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        if (c.pull_up) w.assign(967, c.pull_up, "p");
        if (c.pull_down) w.assign(968, c.pull_down, "p");
        if (c.user_strength) w.assign(814, pex_t_strength(c.user_strength), "p");
        // Written straight to the pad before apply(), so the changer meets a strength that no
        // assignment explains.
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_CURRENT_STRENGTH, c.initial_strength);
        // GoogleTest prints a null C string as (null), so rows without a pull-up string can be
        // streamed too.
        EXPECT_EQ(w.apply(pad), c.ok) << c.pull_up << c.user_strength;
        EXPECT_EQ(w.get_enum(pad, LOF_ENUM_IO_CURRENT_STRENGTH), c.strength) << c.pull_up << c.user_strength;
        EXPECT_EQ(w.ids(w.msgr), c.messages) << c.pull_up << c.user_strength;
        // The bits are written even when the assignment is incomplete.
        EXPECT_EQ(w.get_int(obuf, LOF_INT_PULLUP_CURRENT_STRENGTH), c.pull_up ? 5 : -100);
        EXPECT_EQ(w.get_int(obuf, LOF_INT_PULLDOWN_CURRENT_STRENGTH), c.pull_down ? 3 : -100);
        // A strength keeps the buffer's termination; one never set is none.
        if (c.pull_up || c.pull_down || c.user_strength) {
            EXPECT_EQ(w.get_enum(obuf, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE), 1) << c.pull_up << c.user_strength;
        }
    }
}

// The slew rate is read under either of its names; the long one wins.
TEST(PexIoStandardChanger, SlewRateUnderEitherName)
{
    // Rate 2 is neither the default 1 nor the fastest 3, so reading 2 back proves that the short
    // name was used. In the last row the short name alone would give 2, so 1 shows that the long
    // name took precedence.
    const struct {
        const char* long_name;
        const char* short_name;
        int slew;
    } cases[] = {{nullptr, "2", 2}, {"1", nullptr, 1}, {"1", "2", 1}};
    for (const auto& c : cases) {
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        if (c.long_name) w.assign(987, c.long_name, "p");
        if (c.short_name) w.assign(2005, c.short_name, "p");
        EXPECT_TRUE(w.apply(pad));
        EXPECT_EQ(w.get_int(w.atom("p~obuf"), LOF_INT_IO_BUFFER_SLEW_RATE), c.slew) << c.slew;
    }
}

// An output termination (986) raises the slew rate to 3 whatever the user asked for. Message 12672
// appears only when that overrides a different assigned rate: "1" is reported, while no assignment
// or "3" passes silently. The call returns true in each case, so the message does not count as a
// failure.
TEST(PexIoStandardChanger, TerminationForcesTheFastestSlewRate)
{
    constexpr int SERIES = 2;
    struct CASE {
        const char* user_slew;
        std::vector<int> messages;
    };
    const CASE cases[] = {{"1", {12672}}, {nullptr, {}}, {"3", {}}};
    for (const CASE& c : cases) {
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        w.assign(986, pex_t_oct(SERIES), "p");
        if (c.user_slew) w.assign(987, c.user_slew, "p");
        EXPECT_TRUE(w.apply(pad));
        EXPECT_EQ(w.get_enum(w.atom("p~obuf"), LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE), SERIES);
        EXPECT_EQ(w.get_int(w.atom("p~obuf"), LOF_INT_IO_BUFFER_SLEW_RATE), 3);
        EXPECT_EQ(w.ids(w.msgr), c.messages);
        if (!c.messages.empty()) {
            EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
                      "Pin p is using Slew Rate setting 1 and Termination setting " + pex_t_oct(SERIES) +
                          ". Slew Rate setting is changed to the required maximum of 3");
        }
    }
}

// Termination 33 is refused on a general-purpose pin but accepted on a pad reserved with kind 2.
// The same reservation suppresses the output termination, so the second half needs a pad with both
// buffers.
TEST(PexIoStandardChanger, TerminationsOfGeneralPurposePins)
{
    constexpr int GPIO_ILLEGAL = 33;
    PEX_CHANGER_WORLD w;
    KRB_ATOM_NODE* pad = w.add_pad("p", "in");
    w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
    w.assign(985, pex_t_oct(GPIO_ILLEGAL), "p");
    EXPECT_FALSE(w.apply(pad));
    ASSERT_EQ(w.ids(w.msgr), std::vector<int>{18277});
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(), "GPIO pin p has illegal OCT setting: \"" + pex_t_oct(GPIO_ILLEGAL) + "\"");
    // The setting stays written, and the pad's input termination reads it.
    HEP_ATOM_IO* io = HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false);
    // Refusal does not roll the value back: the call returned false, yet 33 can be read from the
    // pad afterwards.
    EXPECT_EQ(io->get_input_oct_impedance(pad), GPIO_ILLEGAL);
    delete io;

    // A programming pin may use it; a pin reserved of kind 2 takes no
    // output termination even when one is assigned.
    PEX_CHANGER_WORLD v;
    // A bidirectional pad has an input and an output buffer, so one call shows the input
    // termination kept and the output one dropped.
    KRB_ATOM_NODE* reserved = v.add_pad("r", "bidir");
    v.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "r");
    v.assign(985, pex_t_oct(GPIO_ILLEGAL), "r");
    v.assign(986, pex_t_oct(2), "r");
    // The caller owns the object from create_util() and deletes it. The reservation outlives it,
    // since apply() runs after the delete and still finds the pad reserved.
    HEP_ATOM_IO* util = HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false);
    util->set_reserved_as(reserved, 2);
    delete util;
    EXPECT_TRUE(v.apply(reserved));
    EXPECT_TRUE(v.msgr.get_queue().empty());
    EXPECT_EQ(v.get_enum(v.atom("r~ibuf"), LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE), GPIO_ILLEGAL);
    // 1 means no termination, although 2 was assigned through 986; no message tells the user about
    // it.
    EXPECT_EQ(v.get_enum(v.atom("r~obuf"), LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE), 1);
}

TEST(PexIoStandardChanger, DriveStrengthBitCountFollowsTheDevice)
{
    // A device without pads has no bit count.
    {
        // Uses the plain world, because PEX_CHANGER_WORLD brings pads with 4 bits. Here the
        // standard exists but no pad does, so no bit count can be found and the changer stops with
        // an internal error.
        PEX_IO_TEST_WORLD w;
        w.device.add_standard(PEX_T_SE, 12);
        w.device.install();
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        PEX_IO_STANDARD_CHANGER changer;
        EXPECT_EQ(internal_error_of([&] {
                      changer.change_io_standard_and_legalize(pad, PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, &w.msgr,
                                                              DEV_IO_STANDARD_NONE);
                  }),
                  "s_number_of_drive_strength_bits >= 0");
    }
    // Two devices in one process, each with its own count: "0101" fits
    // the first (4 bits) and not the second (6 bits).
    for (int bits : {4, 6}) {
        // World and device are rebuilt in each round. A count of 4 kept from the first round would
        // let "0101" pass in the second, where 6 bits are needed.
        PEX_IO_TEST_WORLD w;
        DEV_IO_STANDARD_DESC* desc = w.device.add_standard(PEX_T_SE, 12);
        w.device.add_pad({desc})->set_int_data(30, bits);
        w.device.install();
        KRB_ATOM_NODE* pad = w.add_pad("p", "out");
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        w.assign(967, "0101", "p");
        // Both strings are assigned, because a single one would fail with 12510 even at the right
        // length and hide the effect of the bit count.
        w.assign(968, "0101", "p");
        PEX_IO_STANDARD_CHANGER changer;
        const bool ok = changer.change_io_standard_and_legalize(pad, PEX_IO_STANDARD_CHANGER::USER_ASSIGNMENT, &w.msgr,
                                                                DEV_IO_STANDARD_NONE);
        EXPECT_EQ(ok, bits == 4) << bits;
        if (bits == 6) {
            // One message for each string, since pull-up and pull-down both have 4 characters
            // against 6 bits.
            EXPECT_EQ(w.ids(w.msgr), (std::vector<int>{12508, 12508}));
        }
    }
}

// A pad that feeds a transceiver receiver (is driven by a transmitter)
// takes the channel's termination when the user set none; a user setting,
// a reserved pin and a channel without a termination keep the usual value.
TEST(PexIoStandardChanger, TerminationsFromTransceiverChannels)
{
    constexpr int PARALLEL = DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM;
    constexpr int SERIES = DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM;
    // Series 25 ohm, different from both channel terminations, so the result tells a user setting
    // from one taken over from the channel.
    constexpr int USER = 2;
    struct CASE {
        const char* direction;
        int channel_oct;  // 0: the channel sets none
        // Only a flag: null means no assignment. The text "user" is not assigned; the value used
        // is USER.
        const char* user_oct;
        bool reserved;
        int expected;
    };
    // Precedence runs from the user's setting to the channel's to 1, no termination. A reservation
    // blocks the channel's value: PARALLEL on an input gives PARALLEL for a normal pad and 1 for a
    // reserved one.
    const CASE cases[] = {
        {"in", PARALLEL, nullptr, false, PARALLEL},
        {"in", 0, nullptr, false, 1},
        {"in", PARALLEL, nullptr, true, 1},
        {"in", PARALLEL, "user", false, USER},
        {"out", SERIES, nullptr, false, SERIES},
        {"out", SERIES, nullptr, true, 1},
        {"out", SERIES, "user", false, USER},
    };
    for (const CASE& c : cases) {
        const bool input = std::string(c.direction) == "in";
        PEX_CHANGER_WORLD w;
        KRB_ATOM_NODE* pad = w.add_pad("p", c.direction);
        w.assign(839, pex_t_name(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_SE)), "p");
        if (c.user_oct) w.assign(input ? 985 : 986, pex_t_oct(USER), "p");
        HEP_ATOM_IO* io = HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false);
        KRB_ATOM_NODE* buffer = w.atom(input ? "p~ibuf" : "p~obuf");
        KRB_ATOM_NODE* channel = w.add(input ? KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM : KRB_ATOM_KORVEL_HSSI_PMA_TX_ENUM, "ch");
        // The net follows the signal. For an input the pad's buffer drives the receiver channel,
        // for an output the transmitter channel drives the buffer. The changer has to follow this
        // connection to reach the channel's termination.
        if (input) {
            KRB_ATOM_OTERM* out = buffer->get_output_term_by_type(DB_BUFFER_OUT);
            // The buffer may already have its output terminal, so one is created only when the
            // lookup finds none. The channel atom is new, and its terminals are created directly.
            if (out == nullptr) out = buffer->create_oterm_by_type(DB_BUFFER_OUT);
            out->insert_fanout(channel->create_iterm_by_type(DB_DATA));
        } else {
            channel->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(buffer->create_iterm_by_type(DB_BUFFER_IN));
        }
        // The channel's termination and the reservation have to be in place before apply(), which
        // reads them. With 0 the channel is connected but carries no termination.
        if (c.channel_oct != 0) {
            const auto oct = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(c.channel_oct);
            ASSERT_TRUE(input ? io->set_input_oct_impedance(channel, oct) : io->set_output_oct_impedance(channel, oct));
        }
        if (c.reserved) io->set_reserved_as(pad, 2);
        delete io;
        EXPECT_TRUE(w.apply(pad)) << c.direction << " " << c.channel_oct;
        EXPECT_EQ(w.get_enum(buffer, LOF_ENUM_IO_BUFFER_OCT_IMPEDANCE), c.expected)
            << c.direction << " " << c.channel_oct << " reserved " << c.reserved << " user " << (c.user_oct != nullptr);
    }
}
