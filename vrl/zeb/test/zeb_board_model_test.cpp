// Board models of a pin: how the set-up's board type and the pin's
// assignments fill them, their keys, the elements they place, their text
// form, their estimates, and circuits built from them in the engine.
#include "zeb_board_test_support.h"

#include "h/veltrim_temp_folder.h"
#include "kfm_err/err_msg_exception.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_differential_board_model.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_flexible_board_model.h"
#include "vrl/zeb/zeb_single_ended_board_model.h"
#include "vrl_werbo/werbo_library.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <sstream>

namespace {

using P = ZEB_BOARD_MODEL_PARAMETER_ENUM;
const P NEAR_C = ZEB_BOARD_MODEL_PARAMETER_NEAR_C;
const P NEAR_SERIES_R = ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R;
const P NEAR_PULLUP_R = ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R;
const P NEAR_PULLDOWN_R = ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R;
const P NEAR_LENGTH = ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH;
const P NEAR_L = ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH;
const P NEAR_CPL = ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH;
// The enum names of the far line carry no FAR; these aliases add it, to keep the two lines apart
// in the tables below.
const P FAR_LENGTH = ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH;
const P FAR_L = ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH;
const P FAR_CPL = ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH;
const P FAR_SERIES_R = ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R;
const P FAR_PULLUP_R = ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R;
const P FAR_PULLDOWN_R = ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R;
const P FAR_C = ZEB_BOARD_MODEL_PARAMETER_FAR_C;
const P TERMINATION_V = ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V;
const P NEAR_DIFFERENTIAL_R = ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R;
const P FAR_DIFFERENTIAL_R = ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R;

// USER boards take the pin's own assignments, DEFAULT boards the defaults of the pin's I/O
// standard in the device data. Both are at namespace scope, so lambdas can use them without a
// capture.
const ZEB_SIMULATION_SETUP USER = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_USER);
const ZEB_SIMULATION_SETUP DEFAULT = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_DEFAULT);

// After the kind, 1 for single-ended, the fields run from the pin outwards: near C, near series R,
// the two near pull resistors, near line length, L and C, the same three for the far line, far
// series R, far pull-up, far pull-down, far C and termination voltage. An absent series resistor
// is SHORT, an absent shunt element is OPEN.
const char* const NONE_KEY = "1_OPEN_SHORT_OPEN_OPEN_0_0_0_0_0_0_SHORT_OPEN_OPEN_OPEN_0";

using ZebBoardModel = ZebBoardTest;

// Checks the two estimates a board gives before it is simulated: its load in whole picofarads and
// the time a simulation needs to settle. The longer times follow from the RC constant and, with a
// line, from its ringing.
TEST_F(ZebBoardModel, LoadsAndEndTimesFollowTheBoardElements)
{
    // Shunt capacitors in picofarads, rounded; a far line adds its length
    // times its capacitance per length.
    const ZEB_SINGLE_ENDED_BOARD_MODEL caps(board_pin({{NEAR_C, "5e-12"}, {FAR_C, "3e-12"}}), &USER);
    // 5 pF and 3 pF add up to 8, whichever end of the board they sit at.
    EXPECT_EQ(caps.get_effective_cap_load(), 8);
    const ZEB_SINGLE_ENDED_BOARD_MODEL with_line(
        board_pin({{NEAR_C, "5e-12"}, {FAR_C, "3e-12"}, {FAR_LENGTH, "2e-3"}, {FAR_CPL, "100e-12"}}), &USER);
    // The line adds 2e-3 m x 100 pF/m = 0.2 pF, and 8.2 rounds back to 8.
    EXPECT_EQ(with_line.get_effective_cap_load(), 8);
    EXPECT_EQ(with_line.get_effective_cap_load_for_fmax_derating(), 8);
    const ZEB_SINGLE_ENDED_BOARD_MODEL long_line(board_pin({{FAR_LENGTH, "0.1"}}), &USER);
    EXPECT_EQ(long_line.get_effective_cap_load(), 13); // 0.1 m of 133.86 pF/m
    // The derating load leaves out the capacitance of the line, so a board that is nothing but a
    // line counts as 0 here.
    EXPECT_EQ(long_line.get_effective_cap_load_for_fmax_derating(), 0);

    // No elements: 3 x T_rc = 3 ns lies below the 3.5 ns floor.
    const ZEB_SINGLE_ENDED_BOARD_MODEL none(board_pin({}), &USER);
    // The driver's 100 ohm and 10 pF give T_rc = 1 ns, and three times that is raised to the
    // floor.
    EXPECT_DOUBLE_EQ(none.get_expected_simulation_end_time(100, 1e-11, 1.0), 3.5e-9);
    // A near capacitor: T_rc = 100 x (10 pF + 10 pF) = 2 ns, no line: 6 ns.
    const ZEB_SINGLE_ENDED_BOARD_MODEL cap(board_pin({{NEAR_C, "1e-11"}}), &USER);
    EXPECT_NEAR(cap.get_expected_simulation_end_time(100, 1e-11, 1.0), 6e-9, 1e-15);
    // A 50 ohm line of 0.1 m behind 100 ohm: T_rc = 1.3386 ns, T_lc =
    // 0.6693 ns, z = 1, T_osc = (6.017 e^-2.5 - 5 e^-1.5625 + 4.39) T_lc =
    // 2.5673 ns; 3 T_rc + T_osc = 6.5831 ns.
    EXPECT_NEAR(long_line.get_expected_simulation_end_time(100, 0, 1.0), 6.5831e-9, 1e-13);
}

// Two boards with equal keys cannot be told apart by a user of the key, so each parameter that
// changes the circuit has to change the key too.
TEST_F(ZebBoardModel, KeysNameEveryParameterOfTheBoard)
{
    const ZEB_SIMULATION_SETUP none = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_NONE);
    EXPECT_EQ(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &none).stringify(), NONE_KEY);
    // Unlike the NONE board, this one keeps the constants of a line in its key even though both
    // lengths are 0. They describe a 50 ohm line: the square root of 334.65 nH / 133.86 pF.
    EXPECT_EQ(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &USER).stringify(),
              "1_OPEN_SHORT_OPEN_OPEN_0_334.65n_133.86p_0_334.65n_133.86p_SHORT_OPEN_OPEN_OPEN_0");

    // Each of the 15 parameters changes the key; the custom board-trace
    // model name does not.
    const ZEB_BOARD_SETTINGS changed = {
        {NEAR_C, "1e-12"},       {NEAR_SERIES_R, "10"},   {NEAR_PULLUP_R, "100"}, {NEAR_PULLDOWN_R, "100"},
        {NEAR_LENGTH, "0.01"},   {NEAR_L, "4e-7"},        {NEAR_CPL, "1e-10"},    {FAR_LENGTH, "0.01"},
        {FAR_L, "4e-7"},         {FAR_CPL, "1e-10"},      {FAR_SERIES_R, "10"},   {FAR_PULLUP_R, "100"},
        {FAR_PULLDOWN_R, "100"}, {FAR_C, "1e-12"},        {TERMINATION_V, "vccio"}};
    // The set starts with the key of the unchanged board. insert() reports false for a key already
    // present, so each changed board must differ from the plain one and from all those before it.
    std::set<std::string> keys = {ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &USER).stringify()};
    for (const auto& [parameter, value] : changed)
        EXPECT_TRUE(keys.insert(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({{parameter, value}}), &USER).stringify()).second)
            << zeb_get_user_string(parameter);
    PAK_PIN* named = board_pin({});
    named->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1744), "my_trace");
    const ZEB_SINGLE_ENDED_BOARD_MODEL custom(named, &USER);
    EXPECT_EQ(custom.get_custom_board_trace_model(), "my_trace");
    // The key must already be in the set, which shows that the custom name added nothing to it.
    EXPECT_EQ(keys.count(custom.stringify()), 1u);

    // Differential: 15 fields (the 13th never filled), then the near line.
    const ZEB_SIMULATION_SETUP none_setup = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_NONE);
    EXPECT_EQ(ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin({}, DEV_IO_STANDARD_LVDS), &none_setup).stringify(),
              "2_OPEN_SHORT_OPEN_OPEN_0_0_0_SHORT_OPEN_OPEN_OPEN_0_INVALID_OPEN_OPEN_0_0_0");
    const std::string short_line =
        ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin({{NEAR_LENGTH, "0.01"}}, DEV_IO_STANDARD_LVDS), &USER).stringify();
    const std::string long_line =
        ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin({{NEAR_LENGTH, "0.02"}}, DEV_IO_STANDARD_LVDS), &USER).stringify();
    EXPECT_NE(short_line, long_line);
    // The keys are cut at the near length, 10m against 20m. Equal heads show that the near line
    // stands after the other fields, unlike in the single-ended key, where it comes before the far
    // line.
    EXPECT_EQ(short_line.substr(0, short_line.rfind("_10m_")), long_line.substr(0, long_line.rfind("_20m_")));

    // A flexible board names its file and signal.
    PAK_PIN* ebd = pin({});
    // The number selects the board description's file and 1746 its signal. The flexible key
    // consists of these two after the kind 4.
    ebd->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), "board.ebd");
    ebd->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ0");
    EXPECT_EQ(ZEB_FLEXIBLE_BOARD_MODEL(ebd, &USER).stringify(), "4_board.ebd_DQ0");
}

// One board and the elements it must place, in order. p0, p1 and so on are the ports, x1, x2 and
// so on the nodes the board makes itself, and gnd is the reference. A line reads "T from to
// reference C L length", with C before L, the other way round from the key.
struct ELEMENTS_CASE {
    const char* what;
    ZEB_BOARD_MODEL_TYPE_ENUM type;
    ZEB_BOARD_SETTINGS settings;
    unsigned ports;
    std::vector<std::string> elements;
};

// BOARD placed on the case's ports (REFERENCE the reference) at vccio 1.8 V.
void expect_elements(const ZEB_BOARD_MODEL& board, const ELEMENTS_CASE& c, unsigned reference)
{
    // Each case gets a fresh netlist, so elements and inner nodes of one case cannot turn up in
    // the list of the next.
    WERBO_WAVSIM_NETLIST netlist;
    std::vector<WERBO_NODE*> ports = zeb_ports(netlist, c.ports, reference);
    board.instantiate(&netlist, c.ports, ports.data(), 1.8);
    EXPECT_TRUE(netlist.get_build_errors().empty()) << c.what;
    EXPECT_EQ(zeb_list_elements(netlist), c.elements) << c.what;
}

// With 3 ports, p0 is the pin, p1 the far end and p2 the reference. The chain starts at p0 and
// moves on to a new node after each series element or line; the last of these ends on p1. Where
// there is none, a 1e-5 ohm resistor joins p0 to p1.
TEST_F(ZebBoardModel, SingleEndedBoardsPlaceTheirChainFromPinToFarEnd)
{
    // The 1e7 ohm resistor from the pin goes to the fourth port when there is one, and to ground
    // otherwise.
    const std::string B = "R p0 p3 1e+07";
    // The 50 ohm presets are far resistors in the key, yet here they sit on p0: without a series
    // element or line the chain has not left the pin when they are placed. Inner nodes that end a
    // line get a 1e7 ohm resistor of their own. Pull-ups at both ends share one source, at 0.9 V
    // for "half vccio" of 1.8 V.
    const std::vector<ELEMENTS_CASE> cases = {
        {"none, 3 ports", ZEB_BOARD_MODEL_TYPE_NONE, {}, 3, {"R p0 gnd 1e+07", "R p0 p1 1e-05"}},
        {"none, 4 ports", ZEB_BOARD_MODEL_TYPE_NONE, {}, 4, {B, "R p0 p1 1e-05"}},
        {"50 ohm to ground", ZEB_BOARD_MODEL_TYPE_50OHM_GND, {}, 3,
         {"R p0 gnd 1e+07", "R p0 gnd 50", "R p0 p1 1e-05"}},
        {"50 ohm to vccio, 3 ports", ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO, {}, 3,
         {"R p0 gnd 1e+07", "V x1 gnd 1.8", "R x1 p0 50", "R p0 p1 1e-05"}},
        {"50 ohm to vccio, 4 ports", ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO, {}, 4,
         {B, "V x1 gnd 1.8", "R x1 p0 50", "R p0 p1 1e-05"}},
        {"near line alone", ZEB_BOARD_MODEL_TYPE_USER, {{NEAR_LENGTH, "0.1"}}, 3,
         {"R p0 gnd 1e+07", "T p0 p1 gnd 1.3386e-10 3.3465e-07 0.1"}},
        {"near line then far line", ZEB_BOARD_MODEL_TYPE_USER, {{NEAR_LENGTH, "0.1"}, {FAR_LENGTH, "0.05"}}, 4,
         {B, "R x1 p3 1e+07", "T p0 x1 gnd 1.3386e-10 3.3465e-07 0.1", "T x1 p1 gnd 1.3386e-10 3.3465e-07 0.05"}},
        {"two pull-ups share one source", ZEB_BOARD_MODEL_TYPE_USER,
         {{NEAR_PULLUP_R, "100"}, {FAR_PULLUP_R, "200"}, {TERMINATION_V, "half vccio"}}, 3,
         {"R p0 gnd 1e+07", "V x1 gnd 0.9", "R x1 p0 100", "R x1 p0 200", "R p0 p1 1e-05"}},
        {"everything", ZEB_BOARD_MODEL_TYPE_USER,
         {{NEAR_C, "1p"}, {NEAR_SERIES_R, "10"}, {NEAR_PULLDOWN_R, "1k"}, {FAR_LENGTH, "0.05"},
          {FAR_SERIES_R, "20"}, {FAR_PULLUP_R, "60"}, {TERMINATION_V, "1.2"}, {FAR_C, "2p"}},
         3,
         {"R p0 gnd 1e+07", "C p0 gnd 1e-12", "R p0 x1 10", "R x1 gnd 1000", "R x2 gnd 1e+07",
          "T x1 x2 gnd 1.3386e-10 3.3465e-07 0.05", "R x2 p1 20", "V x3 gnd 1.2", "R x3 p1 60", "C p1 gnd 2e-12"}},
    };
    for (const ELEMENTS_CASE& c : cases) {
        // The type comes from the case, so the presets and the boards with assignments run through
        // the same check.
        const ZEB_SIMULATION_SETUP setup = zeb_board_setup(c.type);
        expect_elements(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin(c.settings), &setup), c, 2);
    }
}

// The ports are ordered by end and then by leg: p0 and p1 are the pins of the pair, p2 and p3
// their far ends and p4 the reference. Each step is laid for both legs before the next begins, and
// a differential resistor joins the two nodes reached at that point. Both legs' pull-ups share one
// source.
TEST_F(ZebBoardModel, DifferentialBoardsLayTheChainOncePerLeg)
{
    // In the two cases that short the far ends to the pins, the 1e7 ohm resistors of the pins are
    // expected a second time at the end of the list. The case with a line and series resistors has
    // them once.
    const std::vector<ELEMENTS_CASE> cases = {
        {"none, 5 ports", ZEB_BOARD_MODEL_TYPE_NONE, {}, 5,
         {"R p0 gnd 1e+07", "R p1 gnd 1e+07", "R p0 p2 1e-05", "R p1 p3 1e-05", "R p0 gnd 1e+07",
          "R p1 gnd 1e+07"}},
        {"far differential resistor behind a far line and series resistor", ZEB_BOARD_MODEL_TYPE_USER,
         {{FAR_LENGTH, "0.05"}, {FAR_SERIES_R, "10"}, {FAR_DIFFERENTIAL_R, "100"}}, 6,
         {"R p0 gnd 1e+07", "R p1 gnd 1e+07", "R x1 p5 1e+07", "R x2 p5 1e+07",
          "T p0 x1 gnd 1.3386e-10 3.3465e-07 0.05", "T p1 x2 gnd 1.3386e-10 3.3465e-07 0.05", "R x1 p2 10",
          "R x2 p3 10", "R p2 p3 100"}},
        {"near differential resistor and pull-ups", ZEB_BOARD_MODEL_TYPE_USER,
         {{NEAR_DIFFERENTIAL_R, "100"}, {NEAR_PULLUP_R, "50"}, {TERMINATION_V, "vccio"}}, 5,
         {"R p0 gnd 1e+07", "R p1 gnd 1e+07", "R p0 p1 100", "V x1 gnd 1.8", "R x1 p0 50", "R x1 p1 50",
          "R p0 p2 1e-05", "R p1 p3 1e-05", "R p0 gnd 1e+07", "R p1 gnd 1e+07"}},
    };
    for (const ELEMENTS_CASE& c : cases) {
        const ZEB_SIMULATION_SETUP setup = zeb_board_setup(c.type);
        expect_elements(ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin(c.settings, DEV_IO_STANDARD_LVDS), &setup), c, 4);
    }
}

// The text must describe the chain that instantiate() places, in the same order and with the
// values in engineering notation, 0.01 as 10m. Whole strings are compared, so a changed name,
// space or order fails.
TEST_F(ZebBoardModel, TextFormListsTheSameNetworkLineByLine)
{
    // The same settings serve both kinds of board; the single-ended text simply leaves out the two
    // differential resistors. Line constants are not set here, so the models print 334.65n and
    // 133.86p.
    const ZEB_BOARD_SETTINGS settings = {
        {NEAR_LENGTH, "0.01"},  {NEAR_C, "1p"},         {NEAR_SERIES_R, "10"},  {NEAR_PULLUP_R, "100"},
        {NEAR_PULLDOWN_R, "1k"}, {FAR_LENGTH, "0.05"},  {FAR_SERIES_R, "20"},   {FAR_PULLUP_R, "60"},
        {FAR_PULLDOWN_R, "120"}, {FAR_C, "2p"},         {TERMINATION_V, "vccio"},
        {NEAR_DIFFERENTIAL_R, "150"}, {FAR_DIFFERENTIAL_R, "100"}};

    std::ostringstream single;
    // The ending of the port names returns in the inner nodes, vssn and vtt, after the caller's
    // tag: pin_7 with the tag _s gives board_1_s_7. The pull-ups lead to a vtt node for which this
    // text has no source, whereas instantiate() places one.
    const std::string single_ports[] = {"pin_7", "far_7"};
    ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin(settings), &USER).print_spice_netlist(single, single_ports, "_s");
    EXPECT_EQ(single.str(),
              "* Board termination network as specified in Veltrim\n"
              "wtline_near__s_7 pin_7 vssn_7 board_1_s_7 vssn_7 N=1 L=10m RLGCMODEL=tlinemodel_near__s_7\n"
              ".MODEL tlinemodel_near__s_7 w MODELTYPE=RLGC N=1 Lo=334.65n Co=133.86p\n"
              "Cnear_s_7 board_1_s_7 vssn_7 1p\n"
              "Rnear_series_s_7 board_1_s_7 board_2_s_7 10\n"
              "Rnear_pullup_s_7 board_2_s_7 vtt_s_7 100\n"
              "Rnear_pulldown_s_7 board_2_s_7 vssn_7 1k\n"
              "wtline_s_7 board_2_s_7 vssn_7 board_3_s_7 vssn_7 N=1 L=50m RLGCMODEL=tlinemodel_s_7\n"
              ".MODEL tlinemodel_s_7 w MODELTYPE=RLGC N=1 Lo=334.65n Co=133.86p\n"
              "Rfar_series_s_7 board_3_s_7 far_7 20\n"
              "Rfar_pullup_s_7 far_7 vtt_s_7 60\n"
              "Rfar_pulldown_s_7 far_7 vssn_7 120\n"
              "Cfar_s_7 far_7 vssn_7 2p\n");

    // A board without elements still needs a path from the pin to the far end. The 10u printed
    // here is the 1e-5 ohm of the placed netlist.
    std::ostringstream none;
    const ZEB_SIMULATION_SETUP none_setup = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_NONE);
    ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &none_setup).print_spice_netlist(none, single_ports, "");
    EXPECT_EQ(none.str(), "* Board termination network as specified in Veltrim\n"
                          "Rsmall_7 pin_7 far_7 10u * Short between pin_7 and far_7\n");

    std::ostringstream pair;
    // The text form takes its ports leg by leg, pin and far end and then the same for the other
    // leg. instantiate() instead takes both pins first and then both far ends.
    const std::string pair_ports[] = {"pin_2", "far_2", "pinb_2", "farb_2"};
    ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin(settings, DEV_IO_STANDARD_LVDS), &USER)
        .print_spice_netlist(pair, pair_ports, "");
    EXPECT_EQ(pair.str(),
              "* Board termination network as specified in Veltrim\n"
              "wtline_near__2 pin_2 vssn_2 board_1_2 vssn_2 N=1 L=10m RLGCMODEL=tlinemodel_near__2\n"
              "wtlineb_near__2 pinb_2 vssn_2 board_1b_2 vssn_2 N=1 L=10m RLGCMODEL=tlinemodel_near__2\n"
              ".MODEL tlinemodel_near__2 w MODELTYPE=RLGC N=1 Lo=334.65n Co=133.86p\n"
              "Cnear_2 board_1_2 vssn_2 1p\n"
              "Cnearb_2 board_1b_2 vssn_2 1p\n"
              "Rnear_series_2 board_1_2 board_2_2 10\n"
              "Rnear_seriesb_2 board_1b_2 board_2b_2 10\n"
              "Rnear_differential_2 board_2_2 board_2b_2 150\n"
              "Rnear_pullup_2 board_2_2 vtt_2 100\n"
              "Rnear_pullupb_2 board_2b_2 vtt_2 100\n"
              "Rnear_pulldown_2 board_2_2 vssn_2 1k\n"
              "Rnear_pulldownb_2 board_2b_2 vssn_2 1k\n"
              "wtline_2 board_2_2 vssn_2 board_3_2 vssn_2 N=1 L=50m RLGCMODEL=tlinemodel_2\n"
              "wtlineb_2 board_2b_2 vssn_2 board_3b_2 vssn_2 N=1 L=50m RLGCMODEL=tlinemodel_2\n"
              ".MODEL tlinemodel_2 w MODELTYPE=RLGC N=1 Lo=334.65n Co=133.86p\n"
              "Rfar_series_2 board_3_2 far_2 20\n"
              "Rfar_seriesb_2 board_3b_2 farb_2 20\n"
              "Rfar_pullup_2 far_2 vtt_2 60\n"
              "Rfar_pullupb_2 farb_2 vtt_2 60\n"
              "Rfar_pulldown_2 far_2 vssn_2 120\n"
              "Rfar_pulldownb_2 farb_2 vssn_2 120\n"
              "Cfar_2 far_2 vssn_2 2p\n"
              "Cfarb_2 farb_2 vssn_2 2p\n"
              "Rfar_differential_2 far_2 farb_2 100\n");

    std::ostringstream pair_none;
    // Here the remark about the short stands on a line of its own and names only the first leg,
    // although both legs get a resistor.
    ZEB_DIFFERENTIAL_BOARD_MODEL(board_pin({}, DEV_IO_STANDARD_LVDS), &none_setup)
        .print_spice_netlist(pair_none, pair_ports, "");
    EXPECT_EQ(pair_none.str(), "* Board termination network as specified in Veltrim\n"
                               " * Short between pin_2 and far_2\n"
                               "Rsmall_2 pin_2 far_2 10u\n"
                               "Rsmallb_2 pinb_2 farb_2 10u\n");
}

// Covers the answers that depend on the kind of board: the preset keys, the board types a kind
// refuses, the casts and the port counts. Misuse ends in an internal error whose text is compared
// exactly.
TEST_F(ZebBoardModel, BoardTypesAndCastsAnswerForTheirKind)
{
    // The presets of the board types, in the key.
    struct CASE {
        ZEB_BOARD_MODEL_TYPE_ENUM type;
        const char* key;
    } cases[] = {
        {ZEB_BOARD_MODEL_TYPE_50OHM_GND, "1_OPEN_SHORT_OPEN_OPEN_0_0_0_0_0_0_SHORT_OPEN_50_OPEN_0"},
        {ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO, "1_OPEN_SHORT_OPEN_OPEN_0_0_0_0_0_0_SHORT_50_OPEN_OPEN_VCCIO"},
        {ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT, NONE_KEY},
        {ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT, NONE_KEY},
    };
    for (const CASE& c : cases) {
        const ZEB_SIMULATION_SETUP setup = zeb_board_setup(c.type);
        EXPECT_EQ(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &setup).stringify(), c.key) << c.type;
    }
    // SSN, and the ramps for a differential board, are no board types here.
    MSG_CAPTURE capture;
    const ZEB_SIMULATION_SETUP ssn = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_SSN);
    const ZEB_SIMULATION_SETUP ramp = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT);
    // The pins are made outside the lambdas, so an error caught there can only come from building
    // the board.
    PAK_PIN* single = board_pin({});
    PAK_PIN* pair = board_pin({}, DEV_IO_STANDARD_LVDS);
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_SINGLE_ENDED_BOARD_MODEL board(single, &ssn); }),
              "Unknown Board Trace Model Type Enum");
    EXPECT_EQ(zeb_internal_error_of([&] { ZEB_DIFFERENTIAL_BOARD_MODEL board(pair, &ramp); }),
              "Unknown Board Trace Model Type Enum");
    // The internal error has a fixed text; the debug message also names the offending type.
    EXPECT_TRUE(capture.has_debug("Unknown Board Trace Model Type Enum SSN Board Trace Model"));

    // Each kind is its own cast; the others are internal errors.
    std::unique_ptr<ZEB_BOARD_MODEL, void (*)(const ZEB_BOARD_MODEL*)> board(
        ZEB_FACTORY::allocate_board_model(single, &USER), &ZEB_FACTORY::destroy);
    // The const reference reaches the const overloads of the casts, which are separate functions
    // from those called through the pointer.
    const ZEB_BOARD_MODEL& view = *board;
    EXPECT_TRUE(board->can_cast_to_single_ended());
    EXPECT_FALSE(board->can_cast_to_differential() || board->can_cast_to_flexible());
    EXPECT_EQ(board->cast_to_single_ended(), board.get());
    EXPECT_EQ(view.cast_to_single_ended(), board.get());
    EXPECT_EQ(zeb_internal_error_of([&] { view.cast_to_differential(); }), "Unsupported");
    EXPECT_EQ(zeb_internal_error_of([&] { board->cast_to_flexible(); }), "Unsupported");
    WERBO_WAVSIM_NETLIST netlist;
    // The typed null selects the overload that takes a library, which a single-ended board does
    // not implement.
    EXPECT_EQ(zeb_internal_error_of([&] { view.instantiate(&netlist, 3, nullptr, static_cast<WERBO_WAVSIM_LIBRARY*>(nullptr)); }),
              "Not implemented");
    // Five ports suit a differential board; a single-ended one accepts 3 or 4 only.
    std::vector<WERBO_NODE*> ports = zeb_ports(netlist, 5, 2);
    EXPECT_EQ(zeb_internal_error_of([&] { view.instantiate(&netlist, 5, ports.data(), 1.8); }),
              "(num_ports == 4) || (num_ports == 3)");
    EXPECT_EQ(zeb_internal_error_of([] { ZEB_FACTORY::allocate_board_model(nullptr, &USER); }), "pin_config != NULL");
}

TEST_F(ZebBoardModel, FactoryPicksTheKindFromTheAssignments)
{
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        const char* ebd_signal;
        bool single, differential, flexible;
    } cases[] = {
        {DEV_IO_STANDARD_LVCMOS_1_8V, "", true, false, false},
        {DEV_IO_STANDARD_LVDS, "", false, true, false},
        {DEV_IO_STANDARD_LVDS, "DQ0", false, false, true},
    };
    // The third case shows the precedence: a differential standard gives a differential board only
    // as long as no board description signal is assigned.
    for (const CASE& c : cases) {
        PAK_PIN* made = board_pin({}, c.standard);
        if (*c.ebd_signal != 0) made->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), c.ebd_signal);
        // The factory made the board, so the pointer's deleter hands it back to the factory's
        // destroy function.
        std::unique_ptr<ZEB_BOARD_MODEL, void (*)(const ZEB_BOARD_MODEL*)> board(
            ZEB_FACTORY::allocate_board_model(made, &USER), &ZEB_FACTORY::destroy);
        EXPECT_EQ(board->can_cast_to_single_ended(), c.single) << c.standard << c.ebd_signal;
        EXPECT_EQ(board->can_cast_to_differential(), c.differential) << c.standard << c.ebd_signal;
        EXPECT_EQ(board->can_cast_to_flexible(), c.flexible) << c.standard << c.ebd_signal;
    }
}

// A bad user setting discards the pin's whole board and not just the one value: the key must equal
// that of a DEFAULT board. The user learns of it through one message that names the first bad
// parameter.
TEST_F(ZebBoardModel, InadmissibleUserBoardsFallBackToTheDefaultsWithOneWarning)
{
    // The standard's defaults from the device data: 1 pF at the pin and a
    // 12.7 mm line of 50 ohm.
    const std::string defaults = "1_1p_SHORT_OPEN_OPEN_0_334.65n_133.86p_12.7m_334.65n_133.86p_SHORT_OPEN_OPEN_0_OPEN";
    EXPECT_EQ(ZEB_SINGLE_ENDED_BOARD_MODEL(pin({}), &DEFAULT).stringify(), defaults);

    // The value and parameter are what the message must quote. They can differ from the input: the
    // drive-strength marker comes back in lower case, a line is blamed on its missing L or C, and
    // a pull-up without a voltage on the termination.
    struct CASE {
        const char* what;
        ZEB_BOARD_SETTINGS bad;
        const char* value;
        const char* parameter;
    } cases[] = {
        {"zero resistor", {{NEAR_SERIES_R, "0"}}, "0", "Near Series R"},
        {"negative capacitor", {{FAR_C, "-1p"}}, "-1p", "Far C"},
        {"short capacitor", {{NEAR_C, "short"}}, "short", "Near C"},
        {"unreadable", {{FAR_PULLUP_R, "fifty"}}, "fifty", "Far Pull-up R"},
        // A drive-strength marker the pin leaves unresolved: the key cannot
        // print it.
        {"drive strength", {{NEAR_SERIES_R, "Drive Strength "}}, "drive strength ", "Near Series R"},
        {"line without inductance", {{FAR_LENGTH, "0.05"}, {FAR_L, "0"}}, "0", "Far Tline L per Length"},
        {"line without capacitance", {{NEAR_LENGTH, "0.05"}, {NEAR_CPL, "0"}}, "0", "Near Tline C per Length"},
        {"pull-up without termination", {{NEAR_PULLUP_R, "50"}, {TERMINATION_V, "open"}}, "open",
         "Termination Voltage"},
        {"first of two", {{NEAR_C, "short"}, {FAR_C, "-1p"}}, "short", "Near C"},
    };
    int n = 0;
    for (const CASE& c : cases) {
        // The case's bad values replace entries of a board that has no elements, so nothing else
        // can trigger the warning.
        ZEB_BOARD_SETTINGS settings = zeb_no_board_settings();
        for (const auto& [parameter, value] : c.bad) settings[parameter] = value;
        const std::string name = "pin_" + std::to_string(++n);
        const PAK_PIN* bad = pin(settings, DEV_IO_STANDARD_LVCMOS_1_8V, name);
        // A new capture for each case lets the count start at 0, so exactly one message belongs to
        // this pin.
        MSG_CAPTURE capture;
        const ZEB_SINGLE_ENDED_BOARD_MODEL board(bad, &USER);
        EXPECT_EQ(board.stringify(), defaults) << c.what;
        ASSERT_EQ(capture.messages.size(), 1u) << c.what;
        EXPECT_EQ(capture.messages[0].id, 329005);
        EXPECT_EQ(capture.messages[0].text, "Pin \"" + name + "\" has an invalid assignment \"" + c.value +
                                                "\" made on the board trace model parameter \"" + c.parameter +
                                                "\", using the default board trace parameters for this pin.")
            << c.what;
        // A second model of the pin posts nothing.
        const ZEB_SINGLE_ENDED_BOARD_MODEL again(bad, &USER);
        EXPECT_EQ(capture.messages.size(), 1u) << c.what;
        // The fallback does not change the verdict on the pin. The second board is silent because
        // the pin has been reported, not because its assignments became acceptable.
        EXPECT_FALSE(again.is_valid(bad));
    }

    // Admissible: "invalid" (no value at all), and symbolic values where the
    // setting takes them.
    ZEB_BOARD_SETTINGS fine = zeb_no_board_settings();
    for (auto& [parameter, value] : fine) value = "invalid";
    MSG_CAPTURE capture;
    // is_valid() judges the pin it is given and not the one its board was built from, so a plain
    // board can be asked about other pins. The next check also shows that a capacitor of 0 is
    // accepted, where a resistor of 0 is not.
    EXPECT_TRUE(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &USER).is_valid(pin(fine)));
    EXPECT_TRUE(ZEB_SINGLE_ENDED_BOARD_MODEL(board_pin({}), &USER)
                    .is_valid(board_pin({{TERMINATION_V, "half vccio"}, {FAR_PULLUP_R, "50"}, {FAR_C, "0"}})));
    EXPECT_TRUE(capture.messages.empty());
}

// Eight threads build 20 boards each from the same bad pin. All 160 fall back to the defaults, and
// still only one message may appear, so the record of reported pins has to be tested and set in
// one step.
TEST_F(ZebBoardModel, SimulationThreadsWarnAboutAPinOnce)
{
    ZEB_BOARD_SETTINGS settings = zeb_no_board_settings();
    settings[FAR_C] = "-1p";
    const PAK_PIN* bad = pin(settings, DEV_IO_STANDARD_LVCMOS_1_8V, "pin_threads");
    MSG_CAPTURE capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([bad] {
            for (int i = 0; i < 20; ++i) ZEB_SINGLE_ENDED_BOARD_MODEL board(bad, &USER);
        });
    // The captured messages are read only after all threads have ended; otherwise a late warning
    // could be missed.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(capture.messages.size(), 1u);
}

// Registers a part whose default boards contain lines with zero inductance. Such values would be
// refused as user assignments, but a DEFAULT board takes them as they are, and the two kinds of
// board then react differently.
TEST_F(ZebBoardModel, DefaultBoardsFromOddDeviceDataStillBuild)
{
    // A part whose standards' defaults hold lines without inductance.
    nlohmann::json strings = nlohmann::json::object();
    // Starting from the settings of an empty board gives the device data a value for each of these
    // parameters, so the changes below are the only elements.
    for (const auto& [parameter, value] : zeb_no_board_settings()) strings[zeb_get_debug_string(parameter)] = value;
    nlohmann::json single = strings;
    single["NEAR_SERIES_R"] = "25";
    single["TLINE_LENGTH"] = "0.05";
    single["TLINE_L_PER_LENGTH"] = "0";
    nlohmann::json pair = strings;
    pair["NEAR_TLINE_LENGTH"] = "0.1";
    pair["NEAR_TLINE_L_PER_LENGTH"] = "0";
    nlohmann::json d;
    d["part"] = {{"name", "PODD"}, {"enum", 9126}, {"family", "MIRADONTE"}, {"speed_grade", "1"}};
    d["device"] = {{"name", "PODD_DIE"}, {"enum", 9126}, {"traits", nlohmann::json::array()}};
    d["timing"] = {{"models", {"900MV_100C"}}, {"default_slow", "900MV_100C"}, {"default_fast", "900MV_100C"}};
    d["io_standards"] = {
        {{"standard", "LVCMOS_1_8V"}, {"current_set", {"8MA"}}, {"int", {{"VOLTAGE_TYPE", "1_8V"}}}, {"string", single}},
        {{"standard", "LVDS"}, {"current_set", nlohmann::json::array()}, {"int", {{"VOLTAGE_TYPE", "1_8V"}}},
         {"bool", {{"IS_DIFFERENTIAL", true}}}, {"string", pair}}};
    // The fixture's own device has to go before the new part becomes current, and the oracle is
    // then made again for it. The framework calls TearDown once more after the test, so it must
    // bear a second call.
    TearDown();
    zeb_make_current(DEV_PART_MANAGER().register_description(d, "memory:PODD"));
    m_oracle = std::make_unique<PAK_ORACLE>();

    // The near series resistor ends on a new node whenever a far line
    // follows, so the far line has somewhere to start.
    WERBO_WAVSIM_NETLIST netlist;
    std::vector<WERBO_NODE*> ports = zeb_ports(netlist, 3, 2);
    ZEB_SINGLE_ENDED_BOARD_MODEL(pin({}), &DEFAULT).instantiate(&netlist, 3, ports.data(), 1.8);
    // The 25 ohm resistor ends on x1 and the line starts there. The 0 between the capacitance and
    // the length is the inductance, passed on unchanged.
    EXPECT_EQ(zeb_list_elements(netlist),
              (std::vector<std::string>{"R p0 gnd 1e+07", "R p0 x1 25", "T x1 p1 gnd 1.3386e-10 0 0.05"}));

    // The differential board refuses a near line without inductance.
    const ZEB_DIFFERENTIAL_BOARD_MODEL board(pin({}, DEV_IO_STANDARD_LVDS), &DEFAULT);
    WERBO_WAVSIM_NETLIST pair_netlist;
    std::vector<WERBO_NODE*> pair_ports = zeb_ports(pair_netlist, 5, 4);
    // Building the board succeeded; the check belongs to placing the near line and fires only
    // then.
    EXPECT_EQ(zeb_internal_error_of([&] { board.instantiate(&pair_netlist, 5, pair_ports.data(), 1.8); }),
              "(m_near_tline_l_per_length > 0) && (m_near_tline_c_per_length > 0)");
}

// A flexible board takes its circuit from a library, as the subcircuit with the name of the
// assigned signal. The test writes such a library, places a signal with three ports and one with
// five, and then asks for a signal the library lacks.
TEST_F(ZebBoardModel, FlexibleBoardsPlaceTheSignalOfTheBoardDescription)
{
    const VELTRIM_TEMP_FOLDER folder("zeb_flexible_board");
    const std::filesystem::path file = folder.path() / "boards.txt";
    {
        std::ofstream out(file);
        // The first port becomes the pin and the third the far end, so r1 from a to c is listed as
        // "R pin far_end 10". Ports d and e of sig5 have no counterpart on the board and stay
        // nodes under their own names.
        out << "subckt sig3 a b c\n  R r1 a c 10\nends\n"
               "subckt sig5 a b c d e\n  R r1 a c 10\n  R r2 d e 5\nends\n";
    }
    std::unique_ptr<WERBO_WAVSIM_LIBRARY, void (*)(WERBO_WAVSIM_LIBRARY*)> library(
        werbo_wavsim_load_library_from_ascii(file.string(), nullptr, false, false), &werbo_wavsim_delete_library);
    ASSERT_NE(library, nullptr);

    struct CASE {
        const char* signal;
        std::vector<std::string> elements;
    } cases[] = {
        {"sig3", {"R pin gnd 1e+12", "R far_end gnd 1e+12", "R pin far_end 10"}},
        {"sig5",
         {"R d gnd 1e+12", "R e gnd 1e+12", "R pin gnd 1e+12", "R far_end gnd 1e+12", "R pin far_end 10", "R d e 5"}},
    };
    for (const CASE& c : cases) {
        PAK_PIN* made = pin({});
        made->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), "board.ebd");
        made->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), c.signal);
        made->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1747), "U7.A3");
        const ZEB_FLEXIBLE_BOARD_MODEL board(made, &USER);
        EXPECT_EQ(board.get_ebd_far_end(), "U7.A3");
        // The board does not know what its subcircuit holds, so it gives -1 for the load and a
        // fixed 10 ns for the end time.
        EXPECT_EQ(board.get_effective_cap_load(), -1);
        EXPECT_DOUBLE_EQ(board.get_expected_simulation_end_time(100, 1e-11, 1.0), 1e-8);
        WERBO_WAVSIM_NETLIST netlist;
        // No port array is needed: the elements come out on nodes called pin, far_end and gnd.
        // Each port except the reference also gets a 1e12 ohm resistor to ground.
        board.instantiate(&netlist, 3, nullptr, library.get());
        EXPECT_TRUE(netlist.get_build_errors().empty()) << c.signal;
        EXPECT_EQ(zeb_list_elements(netlist), c.elements) << c.signal;
        EXPECT_EQ(zeb_internal_error_of([&] { board.instantiate(&netlist, 4, nullptr, library.get()); }),
                  "num_ports == 3");
        std::ostringstream text;
        EXPECT_EQ(zeb_internal_error_of([&] { board.print_spice_netlist(text, nullptr, ""); }), "Not implemented");
    }

    // A signal the file does not describe is the user's error.
    PAK_PIN* missing = pin({});
    missing->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), "board.ebd");
    missing->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ9");
    WERBO_WAVSIM_NETLIST netlist;
    // A wrong signal name is a user error and thus an ERR_MSG_EXCEPTION with a readable text, not
    // an internal error. The element count below shows that it is thrown before anything is
    // placed.
    try {
        ZEB_FLEXIBLE_BOARD_MODEL(missing, &USER).instantiate(&netlist, 3, nullptr, library.get());
        ADD_FAILURE() << "no error";
    } catch (const ERR_MSG_EXCEPTION& e) {
        EXPECT_STREQ(e.what(), "Board description file \"board.ebd\" describes no signal \"DQ9\"");
    }
    EXPECT_EQ(netlist.get_number_of_elements(), 0);
}

// A 1 V step through a source resistor into the pin of a board; the traced
// pin and far end.
ZEB_TRACED_RUN drive(const ZEB_BOARD_MODEL& board, double source_ohms, double end_time)
{
    WERBO_WAVSIM_NETLIST netlist;
    // The order is that of a 3-port board: pin, far end, reference. The nodes have names because
    // the traces are asked for by name.
    std::vector<WERBO_NODE*> ports = {netlist.get_node_by_name("pin", true), netlist.get_node_by_name("far_end", true),
                                      netlist.get_node_by_name("gnd", true)};
    WERBO_NODE* source = netlist.get_node_by_name("src", true);
    // The source stays at 0 V until 0.2 ns and then rises to 1 V within 20 ps. The tests rely on
    // that start: a sample at 0.1 ns shows the state before the step.
    netlist.create_ramp_source(source, ports[2], 0.0, 1.0, 0.2e-9, 20e-12, "vstep", 0);
    netlist.create_resistor(source, ports[0], source_ohms, "rsource", 0);
    board.instantiate(&netlist, 3, ports.data(), 1.8);
    return ZEB_TRACED_RUN(netlist, {"pin", "far_end"}, end_time);
}

// Runs three boards in the engine and compares the traces with values that can be worked out by
// hand: a delay, a voltage divider and a pull-up. This ties the element lists checked above to
// real behaviour.
TEST_F(ZebBoardModel, BoardsSimulateAsTheLinesAndDividersTheyDescribe)
{
    // A 50 ohm line of 0.1 m driven and ended in 50 ohm: the far end follows
    // the pin after length x sqrt(L C) = 669.3 ps, both at half the step.
    const ZEB_SINGLE_ENDED_BOARD_MODEL matched(board_pin({{FAR_LENGTH, "0.1"}, {FAR_PULLDOWN_R, "50"}}), &USER);
    const ZEB_TRACED_RUN line = drive(matched, 50, 4e-9);
    ASSERT_EQ(line.code(), 0) << line.error();
    // Both ends settle at 0.5 V, so 0.25 V is the middle of either edge, and the difference of the
    // crossings is the delay of the line alone.
    const double delay = line.crossing("far_end", 0.25, 4e-9) - line.crossing("pin", 0.25, 4e-9);
    EXPECT_NEAR(delay, 669.3e-12, 15e-12);
    // The step starts at 0.2 ns and a reflection would need twice 669 ps to come back, about 1.54
    // ns. At 0.6 ns the pin therefore sees only the source's 50 ohm against the line's 50 ohm.
    EXPECT_NEAR(line.at("pin", 0.6e-9), 0.5, 0.02); // the line looks like 50 ohm before the wave returns
    EXPECT_NEAR(line.at("far_end", 4e-9), 0.5, 0.01);

    // A far pull-down behind series resistors settles at the divider:
    // 1 V x 100 / (50 + 25 + 100) at the far end.
    const ZEB_SINGLE_ENDED_BOARD_MODEL divider(
        board_pin({{NEAR_SERIES_R, "25"}, {FAR_LENGTH, "0.02"}, {FAR_PULLDOWN_R, "100"}, {FAR_C, "2p"}}), &USER);
    const ZEB_TRACED_RUN settled = drive(divider, 50, 10e-9);
    ASSERT_EQ(settled.code(), 0) << settled.error();
    // Once settled, the capacitor carries no current and the line acts as a plain wire, which
    // leaves 50, 25 and 100 ohm in series. The far end is at 100/175 = 0.571 V and the pin, before
    // the 25 ohm, at 125/175 = 0.714 V.
    EXPECT_NEAR(settled.at("far_end", 10e-9), 100.0 / 175.0, 0.005);
    EXPECT_NEAR(settled.at("pin", 10e-9), 125.0 / 175.0, 0.005);

    // 50 ohm to a 1.8 V vccio against the 50 ohm source: 0.9 V before the
    // step, (1.8 + 1) / 2 after it.
    const ZEB_SIMULATION_SETUP vccio = zeb_board_setup(ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO);
    const ZEB_SINGLE_ENDED_BOARD_MODEL pulled(board_pin({}), &vccio);
    const ZEB_TRACED_RUN up = drive(pulled, 50, 2e-9);
    ASSERT_EQ(up.code(), 0) << up.error();
    // Two equal resistors give the mean of their two voltages: (1.8 + 0) / 2 while the source is
    // still at 0 V.
    EXPECT_NEAR(up.at("far_end", 0.1e-9), 0.9, 0.01);
    EXPECT_NEAR(up.at("far_end", 2e-9), 1.4, 0.01);
}

} // namespace
