// Pins of the atom netlist on the split-I/O example design (a Korvel part):
// from pad to buffers and back for single-ended, bidirectional, true and
// pseudo-differential pins, complements, the DQS width, settings read from
// the pad and buffer atoms, and the read-only rules.
#include "pak_design_fixture.h"

#include "db_hep/hep_atom_io.h"
#include "db_wob/wob_variable.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/pak/pak_veltrim_pin.h"

#include <functional>
#include <limits>

namespace {

using PakNetlistPin = PAK_DESIGN_TEST;

// A missing atom becomes an empty name, so the tables can write "" for a pin without a complement
// and EXPECT_STREQ gets no null pointer.
const char* name_of(const KRB_ATOM_NODE* atom) { return atom != nullptr ? atom->get_string_hpath().c_str() : ""; }

// A pin may be built on its pad atom or on its buffer atom, and both routes must lead to the same
// pad, buffer, direction and polarity. Each row names the starting atom and what is reached from
// it.
TEST_F(PakNetlistPin, NavigatesFromPadAndBufferToTheOtherSide)
{
    load("io_split");
    struct CASE {
        const char* built_on;
        const char* pad;
        const char* buffer;
        PAK_IO_DIRECTION_ENUM direction;
        bool positive;
        bool negative;
        const char* complement;
    };
    const auto IN = PAK_IO_DIRECTION_INPUT;
    const auto OUT = PAK_IO_DIRECTION_OUTPUT;
    // The lvds_rx and tx_true pairs each share one buffer, so a pin built on tx_true~obuf resolves
    // to the positive pad. The tx_pd pair has a buffer for each pad, so tx_pd(n)~obuf leads to the
    // negative one. For the bidirectional pin the output buffer is the one reported.
    const CASE cases[] = {
        {"se_in", "se_in", "se_in~ibuf", IN, true, false, ""},
        {"se_in~ibuf", "se_in", "se_in~ibuf", IN, true, false, ""},
        {"se_out", "se_out", "se_out~obuf", OUT, true, false, ""},
        {"se_out~obuf", "se_out", "se_out~obuf", OUT, true, false, ""},
        {"bidir_io", "bidir_io", "bidir_io~obuf", PAK_IO_DIRECTION_BIDIR, true, false, ""},
        {"lvds_rx", "lvds_rx", "lvds_rx~ibuf", IN, true, false, "lvds_rx(n)"},
        {"lvds_rx(n)", "lvds_rx(n)", "lvds_rx~ibuf", IN, false, true, "lvds_rx"},
        {"tx_true", "tx_true", "tx_true~obuf", OUT, true, false, "tx_true(n)"},
        {"tx_true(n)", "tx_true(n)", "tx_true~obuf", OUT, false, true, "tx_true"},
        {"tx_true~obuf", "tx_true", "tx_true~obuf", OUT, true, false, "tx_true(n)"},
        {"tx_pd", "tx_pd", "tx_pd~obuf", OUT, true, false, "tx_pd(n)"},
        {"tx_pd(n)", "tx_pd(n)", "tx_pd(n)~obuf", OUT, false, true, "tx_pd"},
        {"tx_pd(n)~obuf", "tx_pd(n)", "tx_pd(n)~obuf", OUT, false, true, "tx_pd"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.built_on);
        PAK_PIN* p = pin(c.built_on);
        EXPECT_TRUE(p->is_veltrim_hep_pin());
        EXPECT_STREQ(name_of(p->get_pad_atom()), c.pad);
        EXPECT_STREQ(name_of(p->get_buf_atom()), c.buffer);
        EXPECT_EQ(p->get_io_direction(), c.direction);
        EXPECT_EQ(p->is_positive_pad(), c.positive);
        EXPECT_EQ(p->is_negative_pad(), c.negative);
        EXPECT_STREQ(name_of(p->get_complement()), c.complement);
        // The pin takes the name of its pad even when it was built on the buffer.
        EXPECT_EQ(p->get_pin_name(), c.pad);
    }
    // The pseudo-differential atom lies between the buffers and is neither a pin nor an I/O
    // buffer, so no pin can be built on it.
    EXPECT_EQ(pak_internal_error_of([&] { pin("tx_pd~pdiff"); }),
              "atom->is_pin() || atom->is_io_obuf() || atom->is_io_ibuf()");
}

// The complement's name depends on where the complement is placed, not on the pin that is asked.
// Only lvds_rx(n) gets a location here, and lvds_rx reports the name of that location.
TEST_F(PakNetlistPin, ComplementPinNameUsesATemporaryPinOfTheOracle)
{
    load("io_split");
    place("lvds_rx(n)", "IO_2A_1");
    std::string complement_name = pin("lvds_rx(n)")->get_user_pin_name();
    EXPECT_NE(complement_name, "Unplaced");
    EXPECT_EQ(pin("lvds_rx")->get_complement_pin_name(), complement_name);
    // A complement that exists but has no location gives "Unplaced"; a single-ended pin has no
    // complement and gives an empty string.
    EXPECT_EQ(pin("tx_true")->get_complement_pin_name(), "Unplaced");
    EXPECT_EQ(pin("se_out")->get_complement_pin_name(), "");
}

TEST_F(PakNetlistPin, DqsWidthComesFromTheOnlyAssignment)
{
    load("io_split");
    EXPECT_EQ(pin("dqs")->get_dqs_width(), 8);
    EXPECT_EQ(pin("se_in")->get_dqs_width(), -1);
    // The lookup insists on exactly one assignment. For dq that does not hold, and the result is
    // an internal error, not the -1 that se_in gives.
    EXPECT_EQ(pak_internal_error_of([&] { pin("dq")->get_dqs_width(); }), "assignments.size() == 1");
}

// The settings are spread over two atoms: standard, strength, terminations, pull-up and open drain
// are written to the pad se_out, while the bits, slew rate and VOD are written to se_out~obuf. One
// pin has to gather them all.
TEST_F(PakNetlistPin, SettingsAreReadFromThePadAndBufferAtoms)
{
    load("io_split");
    // The returned id is kept to compare with the pin's location index further down.
    unsigned int gid = place("se_out", "IO_2A_4");
    set_standard("se_out", DEV_IO_STANDARD_LVCMOS_1_8V);
    set_enum("se_out", LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_8MA);
    set_enum("se_out", LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_OFF);
    set_enum("se_out", LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM);
    set_uint("se_out~obuf", LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST, 3);
    set_uint("se_out~obuf", LOF_UINT_IO_DRIVE_STRENGTH_BITS_SECOND, 6);
    set_uint("se_out~obuf", LOF_UINT_IO_SLEW_RATE_SETTING, 1);
    set_uint("se_out~obuf", LOF_UINT_IO_VOD_SETTING, 2);
    set_bool("se_out", LOF_BOOL_WEAK_PULL_UP, true);
    set_bool("se_out", LOF_BOOL_OPEN_DRAIN, true);

    PAK_PIN* out = pin("se_out");
    EXPECT_EQ(out->get_io_standard(), DEV_IO_STANDARD_LVCMOS_1_8V);
    EXPECT_EQ(out->get_drive_strength().m_current_strength, DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(out->get_drive_strength().m_oct_impedance, DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_EQ(out->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM);
    EXPECT_EQ(out->get_bit_settings(), PAK_INT_PAIR(3, 6));
    // The expected value goes through the pin's own conversion of setting 1, so the test checks
    // that the setting is read, not which enum value it maps to.
    EXPECT_EQ(out->get_slew_rate(), out->get_slew_control_enum(1));
    EXPECT_EQ(out->get_vod(), PAK_VOD_SELECT_INVALID); // single-ended: VOD never applies
    EXPECT_EQ(out->get_preemphasis(), PAK_PREEMPHASIS_SELECT_INVALID);
    EXPECT_EQ(out->get_preemphasis_duration(), PAK_PREEMPHASIS_DURATION_INVALID);
    EXPECT_TRUE(out->get_weak_pull_up());
    EXPECT_FALSE(out->get_ram_bus_hold());
    EXPECT_TRUE(out->get_open_drain());
    EXPECT_FALSE(out->get_differential_positive());
    EXPECT_EQ(out->get_delay_chain(), PAK_DELAY_CHAIN_NODELAY);
    EXPECT_EQ(out->get_kicker_delay_bit(), 2);
    EXPECT_EQ(out->get_linearization_bit(), PAK_INT_PAIR(0, 0));
    // From here on several getters are asked for things nobody set. Each has its own marker for
    // that: NO_TRANSITION_TIME, -1 for the package type and the largest double for the package
    // resistance, so callers must compare with the right one.
    EXPECT_EQ(out->get_input_transition_time(true), HEP_ATOM_IO::NO_TRANSITION_TIME);
    EXPECT_EQ(out->get_package_type(), -1);
    EXPECT_EQ(out->get_package_r(), std::numeric_limits<double>::max());
    EXPECT_EQ(out->get_location_index(), gid);
    // The pad placed as IO_2A_4 gives pad id 4 and bank 2A.
    EXPECT_EQ(out->get_pad_id(), 4u);
    EXPECT_EQ(out->get_io_bank(), "2A");

    // An input's bits are not read, however the buffer is annotated.
    set_uint("se_in~ibuf", LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST, 3);
    EXPECT_EQ(pin("se_in")->get_bit_settings(), PAK_INT_PAIR(-1, -1));
    // Unlike the bits, which quietly come back as (-1, -1), asking an input for its slew rate is
    // an internal error.
    EXPECT_EQ(pak_internal_error_of([&] { pin("se_in")->get_slew_rate(); }), "has_slew_rate == true");
    // For the true differential output even the bits are refused, so callers must know the kind of
    // pin before they ask.
    EXPECT_EQ(pak_internal_error_of([&] { pin("tx_true")->get_bit_settings(); }), "has_bits == true");
}

// VOD and pre-emphasis are read for the true differential output only. Settings 1 and 2 differ, so
// mixing up the two fields would show.
TEST_F(PakNetlistPin, DifferentialOutputsReadVodAndPreemphasis)
{
    load("io_split");
    place("tx_true", "IO_2A_6");
    place("tx_pd", "IO_2B_0");
    set_standard("tx_true", DEV_IO_STANDARD_LVDS);
    set_uint("tx_true~obuf", LOF_UINT_IO_VOD_SETTING, 1);
    set_uint("tx_true~obuf", LOF_UINT_IO_PRE_EMPHASIS_SETTING, 2);
    PAK_PIN* p = pin("tx_true");
    EXPECT_EQ(p->get_vod(), p->get_vod_select_enum(1));
    EXPECT_EQ(p->get_preemphasis(), p->get_preemphasis_select_enum(2));
    EXPECT_EQ(p->get_preemphasis_strength(), p->get_preemphasis_strength_enum(2));
    // The pseudo-differential pair: the positive buffer is driven by the
    // pseudo-differential output's positive output.
    set_standard("tx_pd", DEV_IO_STANDARD_DIFF_SSTL_15);
    set_standard("tx_pd(n)", DEV_IO_STANDARD_DIFF_SSTL_15);
    // Both pads of the pair carry the same standard, so only their position in the pair can tell
    // them apart.
    EXPECT_TRUE(pin("tx_pd")->get_differential_positive());
    EXPECT_FALSE(pin("tx_pd(n)")->get_differential_positive());
    // Being differential is not enough: a pseudo-differential output has no VOD either.
    EXPECT_EQ(pin("tx_pd")->get_vod(), PAK_VOD_SELECT_INVALID);
    set_standard("lvds_rx", DEV_IO_STANDARD_LVDS);
    set_standard("lvds_rx(n)", DEV_IO_STANDARD_LVDS);
    // Both lvds_rx pads lead to the same input buffer, so the polarity has to come from the pad
    // the pin was built on.
    EXPECT_TRUE(pin("lvds_rx")->get_differential_positive());
    EXPECT_FALSE(pin("lvds_rx(n)")->get_differential_positive());
}

// A parameter comes from the pin's assignment if there is one and otherwise from its I/O standard.
// The two pins share a standard and the assignment 1729 but drive differently, one by 8 mA and one
// by a 50 ohm series termination, so the same text must resolve to different values.
TEST_F(PakNetlistPin, BoardModelParametersComeFromAssignmentsOrTheStandard)
{
    load("io_split");
    const auto NEAR_C = DEV_IO_STANDARD_DESC_STRING_NEAR_C;
    const auto NEAR_SERIES_R = DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_R;
    place("se_out", "IO_2A_4");
    place("tx_true", "IO_2A_6");
    set_standard("se_out", DEV_IO_STANDARD_LVCMOS_1_8V);
    set_standard("tx_true", DEV_IO_STANDARD_LVCMOS_1_8V);
    set_enum("tx_true", LOF_ENUM_IO_OUTPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    set_enum("se_out", LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_8MA);
    assign("se_out", 1729, "DRIVE STRENGTH");
    assign("tx_true", 1729, "DRIVE STRENGTH");

    PAK_PIN* se_out = pin("se_out");
    EXPECT_EQ(se_out->get_board_model_parameter(NEAR_C, false), "1e-12"); // the standard's default
    // A value that comes from the standard does not count as set by the user, although the getter
    // returns it just the same.
    EXPECT_FALSE(se_out->is_board_model_parameter_set_by_user(NEAR_C));
    // "DRIVE STRENGTH" follows the resolved drive: the termination's value,
    // or the code of a driven pin without termination.
    EXPECT_TRUE(se_out->is_board_model_parameter_set_by_user(NEAR_SERIES_R));
    // The 50 ohm series termination resolves to "50". se_out has its termination off, so it gets
    // the text for code 29 instead.
    EXPECT_EQ(pin("tx_true")->get_board_model_parameter(NEAR_SERIES_R, true), "50");
    EXPECT_EQ(se_out->get_board_model_parameter(NEAR_SERIES_R, false),
              HEP_ATOM_IO::get_oct_value_string(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(29)));
    // Asked by variable number, the assignment comes back as text and is not resolved to a
    // resistance. Here the flag decides the case: true keeps it as written, false gives it in
    // lower case.
    EXPECT_EQ(se_out->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1729), true), "DRIVE STRENGTH");
    EXPECT_EQ(se_out->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1729), false), "drive strength");
    // Variable 1728 has no assignment, so it gives the same default as NEAR_C above; 1746 gives an
    // empty string.
    EXPECT_EQ(se_out->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1728), true), "1e-12");
    EXPECT_EQ(se_out->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), false), "");

    const auto NEAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
    EXPECT_EQ(se_out->get_output_io_timing_parameter(NEAR_END, true), "half vccio");
    // The standard is the same as for se_out, yet this differential output has no timing parameter
    // to report.
    EXPECT_EQ(pin("tx_true")->get_output_io_timing_parameter(NEAR_END, true), "");
}

// The plain pin and the legal-default pin look at the same atom. The plain one reports the
// strength as INVALID where the other fills it in, so code that must know whether a value was
// really set has to ask the plain pin.
TEST_F(PakNetlistPin, LegalDefaultPinFillsWhatTheNetlistLeavesOpen)
{
    load("io_split");
    place("se_out", "IO_2A_4");
    set_standard("se_out", DEV_IO_STANDARD_LVCMOS_1_8V);
    PAK_PIN* valid = valid_pin("se_out");
    EXPECT_EQ(pin("se_out")->get_current_strength(), DEV_CURRENT_STRENGTH_INVALID);
    // The standard's default strength (12 mA), no termination.
    EXPECT_EQ(valid->get_current_strength(), DEV_CURRENT_STRENGTH_12MA);
    EXPECT_EQ(valid->get_drive_strength().m_current_strength, DEV_CURRENT_STRENGTH_12MA);
    EXPECT_EQ(valid->get_drive_strength().m_oct_impedance, DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_EQ(valid->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_EQ(valid->get_delay_chain(), PAK_DELAY_CHAIN_NODELAY); // the netlist's answer is never unset
    EXPECT_EQ(valid->get_io_direction(), PAK_IO_DIRECTION_OUTPUT);
    // The netlist is changed after the legal-default pin was created, and the next query must
    // already see 4 mA instead of 12 mA.
    set_enum("se_out", LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_4MA);
    EXPECT_EQ(valid->get_current_strength(), DEV_CURRENT_STRENGTH_4MA); // nothing is cached
    // Now that the strength is the pin's own, the termination is no longer filled in and stays
    // INVALID.
    EXPECT_EQ(valid->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_INVALID);
}

// The termination is changed in the netlist after the copy is made. The copy must keep the earlier
// parallel 50 ohm value, which shows that it took the settings over instead of reading the atom
// again.
TEST_F(PakNetlistPin, CopyOfANetlistPinIsAFrozenVirtualPin)
{
    load("io_split");
    set_standard("se_in", DEV_IO_STANDARD_LVCMOS_1_8V);
    set_enum("se_in", LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM);
    // The cast to a const PAK_PIN pointer selects the overload of create_pak_pin that copies a
    // pin.
    PAK_PIN* copy = keep(m_oracle->create_pak_pin(static_cast<const PAK_PIN*>(pin("se_in"))));
    set_enum("se_in", LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_TRUE(copy->is_virtual_pin());
    EXPECT_EQ(copy->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM);
    EXPECT_EQ(copy->get_io_direction(), PAK_IO_DIRECTION_INPUT);
    EXPECT_EQ(copy->get_pin_name(), "se_in");
    EXPECT_TRUE(copy->is_positive_pad());
    EXPECT_FALSE(copy->is_negative_pad());
    EXPECT_EQ(copy->get_vbias_bit_settings(), PAK_INT_PAIR(0, 0));
    EXPECT_EQ(copy->get_delay_chain(), PAK_DELAY_CHAIN_NODELAY);
    // Indices 0 to 17 all count as set by the user on the copy, whereas a netlist pin says no for
    // a parameter that only has the standard's default.
    for (int p = 0; p < 18; ++p)
        EXPECT_TRUE(copy->is_board_model_parameter_set_by_user(static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p))) << p;
}

// The pin is built while the device is still a supported one, and the device is swapped
// afterwards. The family is therefore checked when the complement is asked for, not when the pin
// is created.
TEST_F(PakNetlistPin, ComplementNeedsAKnownFamily)
{
    load("io_split");
    PAK_PIN* p = pin("lvds_rx");
    std::unique_ptr<DEV_DEVICE> other =
        pak_test_device(PAK_TEST_KORVELA.name, PAK_TEST_KORVELA.number, PAK_TEST_KORVELA.family);
    // The oracle's own device must be put back before this function ends: the replacement is owned
    // by the local unique_ptr and is destroyed then, which would leave the oracle with a dangling
    // pointer.
    DEV_DEVICE* own = m_oracle->get_device();
    m_oracle->set_device(other.get());
    MSG_CAPTURE capture;
    EXPECT_EQ(pak_internal_error_of([&] { p->get_complement(); }), "Family unsupported by PAK_VELTRIM_HEP_PIN");
    EXPECT_TRUE(capture.has_debug("PAK_VELTRIM_HEP_PIN::get_complement_pin unsupported for 'KORVELA'"));
    m_oracle->set_device(own);
}

// A netlist pin only reports what the atoms hold, so a setter has to fail loudly instead of
// dropping the value.
TEST_F(PakNetlistPin, EverySetterIsAnInternalError)
{
    load("io_split");
    auto* p = static_cast<PAK_VELTRIM_PIN*>(pin("se_out"));
    // The calls are wrapped in lambdas so that each one runs inside pak_internal_error_of, which
    // has to catch its error before the next is tried.
    const std::function<void()> setters[] = {
        [&] { p->set_io_direction(PAK_IO_DIRECTION_INPUT); },
        [&] { p->set_pin_name("x"); },
        [&] { p->set_bit_settings({1, 1}); },
        [&] { p->set_location_index(0); },
        [&] { p->set_termination(1); },
        [&] { p->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1728), "1p"); },
        [&] { p->set_tag_data("k", "v"); },
        [&] { p->set_cell_name(static_cast<ZEB_MICRO_TNODES_ENUM>(0)); },
        [&] { p->set_decoder_name(static_cast<ZEB_MICRO_TNODES_ENUM>(0)); },
    };
    for (const auto& set : setters) EXPECT_EQ(pak_internal_error_of(set), "Function is not implemented");
    // Kept out of the list because its message says "not supported" instead of "not implemented".
    EXPECT_EQ(pak_internal_error_of([&] { p->set_output_enable_group_id(1); }), "Function is not supported");
}

TEST_F(PakNetlistPin, SplitPadThatIsNeitherInputNorOutputIsRefused)
{
    load("io_split");
    // The pad loses its output mark and was not an input, so no direction can be derived. The
    // error already comes while the pin is being built, before any getter is called.
    atom("se_out")->clear_bit(KRB_ATOM_BITS_OUTPUT_PIN);
    EXPECT_EQ(pak_internal_error_of([&] { pin("se_out"); }), "Atom is neither an input nor an output");
}

// This design has no separate buffer atoms, so the one pin atom plays both parts. A single
// termination setting on it therefore answers for input and output alike.
TEST_F(PakNetlistPin, WithoutSplitAtomsThePinAtomIsPadAndBuffer)
{
    load("io_heavy");
    set_enum("dout[0]", LOF_ENUM_IO_OCT_IMPEDANCE, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    PAK_PIN* p = pin("dout[0]");
    EXPECT_EQ(p->get_pad_atom(), atom("dout[0]"));
    EXPECT_EQ(p->get_buf_atom(), atom("dout[0]"));
    EXPECT_EQ(p->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    EXPECT_EQ(p->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    // Settings that would sit on a split buffer read as unset here without an error: the bits are
    // (-1, -1), and the kicker bit is -1 where the split design gives 2.
    EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(-1, -1));
    EXPECT_EQ(p->get_vod(), PAK_VOD_SELECT_INVALID);
    EXPECT_EQ(p->get_kicker_delay_bit(), -1);
}

} // namespace
