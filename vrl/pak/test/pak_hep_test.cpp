// What the pins ask of the atom-utility and configuration-bit libraries:
// drive-strength resolution and the board-model default that follows it,
// the legality of a pin configuration on a pad, the atom utility of a pin,
// and reading a pin's I/O block from the configuration-bit model.
#include "pak_test_support.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_wapl_util.h"

#include <functional>

namespace {

using CS = DEV_CURRENT_STRENGTH_ENUM;
using OCT = DEV_OCT_IMPEDANCE_MATCHING_ENUM;
using DIR = PAK_IO_DIRECTION_ENUM;

// Pads the fixture adds, by global id.
enum : unsigned int {
    // These ids must equal the "gid" values in the pad descriptions below, because the tests look
    // pads up by global id and also use the ids as pin locations.
    PAD_LEGAL = 104,  // output and input terminations, second pad of a pair
    PAD_NO_OUT = 105, // no output use
    PAD_3V = 106,     // 3 V category: the 3 V buffer cell
};

// The fixture part with "DRIVE STRENGTH" board-model defaults, standards
// that offer terminations and strengths, pads for the legality rules, and
// the device trait that asks differential inputs for DQS pads.
std::unique_ptr<DEV_DEVICE> hep_test_device()
{
    // The description is edited as plain JSON before it is registered, so the added standards and
    // the pads that name them reach the part manager together.
    nlohmann::json d = pak_test_description("PKHP", 9110, "KORVEL", {35});
    // The numbers 0, 2 and 5 are positions in the base description's list of standards, not enum
    // values. Reordering that list would put the "DRIVE STRENGTH" default on other standards, and
    // the board-model test would no longer exercise it on the intended ones.
    for (int standard : {0, 2, 5}) d["io_standards"][standard]["string"]["NEAR_SERIES_R"] = "DRIVE STRENGTH";
    auto add_standard = [&](const char* json) { d["io_standards"].push_back(nlohmann::json::parse(json)); };
    // The set has more than two strengths, so it counts as a real restriction. It mixes names with
    // the bare number 12, which the legality test reaches through a cast, and it includes 24 mA
    // for the 3 V cell limit.
    add_standard(R"({"name": "LV12_WIDE", "standard": "LVCMOS_1_2V", "current_set": ["6MA", "10MA", "24MA", 12],
                     "int": {"CURRENT_SET_DEFAULT": "6MA"}, "bool": {"18": true}})");
    // Exactly two strengths are listed, since the legality test expects 6 mA to pass here although
    // it is not one of them. The default termination of 50 ohm is what makes a pin with neither
    // strength nor termination legal.
    add_standard(R"({"name": "LV15_OCT", "standard": "LVCMOS_1_5V", "current_set": ["8MA", "12MA"],
                     "int": {"DEFAULT_OCT": "SERIES_50_OHM"}, "bool": {"21": true}})");
    // With an empty strength set, 6 mA is not refused for itself, so the cases on this standard
    // turn on slew and pre-emphasis alone.
    add_standard(R"({"name": "STD_40", "standard": 40, "current_set": [], "bool": {"21": true}})");
    auto add_pad = [&](const char* json) { d["pads"].push_back(nlohmann::json::parse(json)); };
    // LVCMOS 3.3 V is left out of this pad's list on purpose of the first legality case. A
    // standard added to the list must also exist in the description under the same name.
    add_pad(R"({"name": "P_LEGAL", "x": 5, "y": 5, "bank": "B0", "gid": 104,
                "io_standards": ["LVCMOS_1_8V", "LV12_WIDE", "LV15_OCT", "DIFF_SSTL_15", "STD_40"],
                "bool": {"42": true, "52": true, "76": true},
                "string": {"IC_IO_CELL_NAME": "io48tile", "IC_IO_BLOCK_CELL_NAME": "io48tile"}})");
    // The single standard is one the legality test uses both ways, so a bidirectional pin fails
    // here for its output side and not for its standard, while an input passes.
    add_pad(R"({"name": "P_NO_OUT", "x": 6, "y": 5, "bank": "B0", "gid": 105, "io_standards": ["LVCMOS_1_8V"],
                "bool": {"66": true}})");
    // This pad has no "bool" entries, and the legality test relies on that: terminations and the
    // differential pair that P_LEGAL accepts are refused here, even though the standards
    // themselves are listed.
    add_pad(R"({"name": "P_3V", "x": 7, "y": 5, "bank": "B1", "gid": 106,
                "io_standards": ["LV12_WIDE", "LV15_OCT", "DIFF_SSTL_15"], "string": {"IO_CATEGORY": "3V"}})");
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM id = parts.register_description(d, "pak atom-utility test part");
    // A description that cannot be registered yields null, which the fixture's SetUp turns into a
    // failed assertion before an oracle is built on it. The loaded device passes to the caller and
    // is used after the local part manager is gone.
    return id == DEV_PART_INVALID ? nullptr : parts.load_device(id);
}

} // namespace

// A pin whose pre-emphasis strength and pad atom are settable too, and
// which hands out its atom utility.
class HEP_TEST_PIN : public PAK_TEST_PIN {
public:
    using PAK_TEST_PIN::PAK_TEST_PIN;
    using PAK_PIN::allocate_hep_io;

    // INVALID stands for no pre-emphasis set, which the legality cases tell apart from the weak
    // setting PRE_0.
    PAK_PREEMPHASIS_STRENGTH_ENUM preemphasis = PAK_PREEMPHASIS_STRENGTH_INVALID;
    // Not owned by the pin. Left null, it makes the configuration-bit readers stop with the "pad"
    // condition, so tests that read bits must set it first.
    KRB_ATOM_NODE* pad_atom = nullptr;

    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override { return preemphasis; }
    KRB_ATOM_NODE* get_pad_atom() const override { return pad_atom; }
};

// Fixture for the checks that need only a device and an oracle, with no placed atoms: pins here
// carry their settings in public fields, which a test fills in after asking for the pin.
class PakHep : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device = hep_test_device();
        ASSERT_NE(m_device, nullptr);
        m_oracle = std::make_unique<PAK_ORACLE>(m_device.get());
    }

    // Each call makes a new pin, and the returned reference stays good while later calls grow the
    // vector, because the vector holds pointers and the pins themselves do not move. Fields not
    // passed here keep the defaults of the test pin.
    HEP_TEST_PIN& pin(unsigned int location, DEV_IO_STANDARD_ENUM io_standard, DIR direction)
    {
        m_pins.push_back(std::make_unique<HEP_TEST_PIN>(m_oracle.get()));
        HEP_TEST_PIN& made = *m_pins.back();
        made.location_index = location;
        made.io_standard = io_standard;
        made.direction = direction;
        return made;
    }
    const DEV_PAD* pad(unsigned int gid) const { return m_oracle->get_pad_by_global_id(gid); }

    // Declaration order matters: members are destroyed in reverse, so the pins go before the
    // oracle they point to, and the oracle before its device.
    std::unique_ptr<DEV_DEVICE> m_device;
    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::vector<std::unique_ptr<HEP_TEST_PIN>> m_pins;
};

namespace {

const DEV_IO_STANDARD_ENUM LV18 = DEV_IO_STANDARD_LVCMOS_1_8V;
const DEV_IO_STANDARD_ENUM LV15 = DEV_IO_STANDARD_LVCMOS_1_5V;
const DEV_IO_STANDARD_ENUM LV12 = DEV_IO_STANDARD_LVCMOS_1_2V;
const DEV_IO_STANDARD_ENUM STD_40 = static_cast<DEV_IO_STANDARD_ENUM>(40);
const DIR IN = PAK_IO_DIRECTION_INPUT;
const DIR OUT = PAK_IO_DIRECTION_OUTPUT;
const DIR BIDIR = PAK_IO_DIRECTION_BIDIR;
const CS UNSET = DEV_CURRENT_STRENGTH_INVALID;
// INVALID means the termination was never set, while OFF is a definite choice. Resolution turns
// the first into the second when a strength drives the pin, so the two must not be swapped in the
// cases.
const OCT NO_OCT = DEV_OCT_IMPEDANCE_MATCHING_INVALID;
const OCT OCT_OFF = DEV_OCT_IMPEDANCE_MATCHING_OFF;
const OCT SERIES_25 = DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM;
const OCT SERIES_50 = DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM;

TEST_F(PakHep, ResolvingPassesStrengthThenTermination)
{
    const DEV_IO_STANDARD_DESC* desc = pad(PAD_LEGAL)->get_io_standard_desc_by_enum(LV18); // default 8 mA
    // Neither value is given, so the standard's default strength is taken and the termination
    // becomes a definite OFF.
    PAK_DRIVE_STRENGTH pair(UNSET, NO_OCT);
    PAK_UTILS::resolve_drive_strength(desc, pair);
    EXPECT_EQ(pair.m_current_strength, DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(pair.m_oct_impedance, OCT_OFF);

    // A given termination wins: it is kept at 50 ohm, and the strength becomes the DEFAULT marker,
    // not the standard's 8 mA. This overload writes its results back through the two separate
    // references.
    CS strength = UNSET;
    OCT oct = SERIES_50;
    PAK_UTILS::resolve_drive_strength(desc, strength, oct);
    EXPECT_EQ(strength, DEV_CURRENT_STRENGTH_DEFAULT);
    EXPECT_EQ(oct, SERIES_50);
}

TEST_F(PakHep, DriveStrengthBoardModelDefaultFollowsTheTermination)
{
    const auto NEAR_SERIES_R = DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_R;
    struct CASE {
        DEV_IO_STANDARD_ENUM io_standard;
        CS strength;
        OCT oct;
        const char* expected;
    };
    // The expected text is the resolved series termination in ohms, or "open" when there is none.
    // For example, the differential standard with SERIES_25 gives "25", but with OFF and no
    // strength it falls back to its default termination and gives "50".
    const CASE cases[] = {
        {LV18, UNSET, NO_OCT, "open"},                       // the standard's strength, no termination
        {LV18, DEV_CURRENT_STRENGTH_4MA, NO_OCT, "open"},
        {LV18, UNSET, SERIES_50, "50"},
        {DEV_IO_STANDARD_DIFF_SSTL_15, UNSET, OCT_OFF, "50"}, // driven only through its default termination
        {DEV_IO_STANDARD_DIFF_SSTL_15, UNSET, SERIES_25, "25"},
        {DEV_IO_STANDARD_SSTL_15, UNSET, OCT_OFF, "open"},   // neither default
    };
    for (const CASE& c : cases) {
        HEP_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT, c.io_standard, OUT);
        p.current_strength = c.strength;
        p.output_oct = c.oct;
        EXPECT_EQ(p.get_default_board_model_parameter_string(NEAR_SERIES_R), c.expected)
            << c.io_standard << " " << c.strength << " " << c.oct;
    }
    // A pin without a location has no pad to take the standard's description from, so the query
    // ends in an internal error and not in an empty default.
    HEP_TEST_PIN& placeless = pin(DEV_ILLEGAL_PAD_ID, LV18, OUT);
    EXPECT_EQ(pak_internal_error_of([&] { placeless.get_default_board_model_parameter_string(NEAR_SERIES_R); }),
              "iostd_desc != nullptr");
}

TEST_F(PakHep, ConfigurationLegalityOnAPad)
{
    // One configuration and its expected verdict. The text in "why" only labels a failure; it is
    // not compared with the message the checker logs.
    struct CASE {
        unsigned int pad;
        DEV_IO_STANDARD_ENUM io_standard;
        DIR direction;
        CS strength;
        // The two terminations belong to the two directions: output cases vary the first and input
        // cases the second, leaving the other unset.
        OCT out_oct, in_oct;
        PAK_SLEW_CONTROL_ENUM slew;
        PAK_PREEMPHASIS_STRENGTH_ENUM preemphasis;
        bool legal;
        const char* why;
    };
    const auto FAST = PAK_SLEW_CONTROL_FAST;
    const auto SLOW = PAK_SLEW_CONTROL_SLOW;
    const auto NO_PRE = PAK_PREEMPHASIS_STRENGTH_INVALID;
    const auto PRE_0 = PAK_PREEMPHASIS_STRENGTH_PRE_0;
    const auto PRE_2 = PAK_PREEMPHASIS_STRENGTH_PRE_2;
    const CS MA_6 = DEV_CURRENT_STRENGTH_6MA;
    const OCT DIFF = DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL;
    const OCT PARALLEL = DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM;
    // Neighbouring rows mostly differ in one setting, so the verdict points to one rule. LVCMOS
    // 1.5 V at 6 mA passes with fast slew and fails with slow. On STD_40, slow slew with PRE_2
    // fails at 6 mA but passes with a 50 ohm termination, where PRE_0 is too weak. When adding a
    // row, make sure no other rule can reject it first.
    const CASE cases[] = {
        {PAD_LEGAL, DEV_IO_STANDARD_LVCMOS_3_3V, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, false, "not on the pad"},
        {PAD_NO_OUT, LV18, BIDIR, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, false, "pad forbids output"},
        {PAD_NO_OUT, LV18, IN, UNSET, NO_OCT, OCT_OFF, FAST, NO_PRE, true, "input on an input pad"},
        {PAD_NO_OUT, LV18, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, true, "unset input termination"},
        {PAD_LEGAL, LV18, OUT, MA_6, NO_OCT, NO_OCT, FAST, NO_PRE, false, "strength not in a set of three"},
        {PAD_LEGAL, LV15, OUT, MA_6, NO_OCT, NO_OCT, FAST, NO_PRE, true, "a set of two takes any strength"},
        {PAD_LEGAL, LV15, OUT, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, true, "default termination supported"},
        {PAD_LEGAL, LV18, OUT, UNSET, SERIES_50, NO_OCT, FAST, NO_PRE, false, "termination not supported"},
        {PAD_3V, LV15, OUT, UNSET, SERIES_50, NO_OCT, FAST, NO_PRE, false, "pad without output termination"},
        {PAD_LEGAL, LV12, IN, UNSET, NO_OCT, DIFF, FAST, NO_PRE, true, "differential input termination"},
        {PAD_LEGAL, LV18, IN, UNSET, NO_OCT, DIFF, FAST, NO_PRE, false, "standard without it"},
        {PAD_3V, LV12, IN, UNSET, NO_OCT, PARALLEL, FAST, NO_PRE, false, "pad without input termination"},
        {PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, true, "true diff input"},
        {PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS, OUT, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, false, "no diff output"},
        {PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_DIFF_SSTL_15, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, true, "DQS pad"},
        {PAD_LEGAL, DEV_IO_STANDARD_DIFF_SSTL_15, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, false, "no DQS pad"},
        {PAD_3V, DEV_IO_STANDARD_DIFF_SSTL_15, IN, UNSET, NO_OCT, NO_OCT, FAST, NO_PRE, false, "no pair pad"},
        {PAD_3V, LV12, OUT, DEV_CURRENT_STRENGTH_24MA, NO_OCT, NO_OCT, FAST, NO_PRE, false, "3 V cell limit"},
        {PAD_3V, LV12, OUT, static_cast<CS>(12), NO_OCT, NO_OCT, SLOW, NO_PRE, true, "3 V cell, other strength"},
        {PAD_LEGAL, LV15, OUT, MA_6, NO_OCT, NO_OCT, SLOW, NO_PRE, false, "slow slew at 6 mA"},
        {PAD_LEGAL, STD_40, OUT, MA_6, NO_OCT, NO_OCT, FAST, NO_PRE, false, "fast without pre-emphasis"},
        {PAD_LEGAL, STD_40, OUT, MA_6, NO_OCT, NO_OCT, SLOW, PRE_2, false, "slow with pre-emphasis"},
        {PAD_LEGAL, STD_40, OUT, MA_6, NO_OCT, NO_OCT, FAST, PRE_2, true, "fast with pre-emphasis"},
        {PAD_LEGAL, STD_40, OUT, UNSET, SERIES_50, NO_OCT, SLOW, PRE_0, false, "terminated, weak pre-emphasis"},
        {PAD_LEGAL, STD_40, OUT, UNSET, SERIES_50, NO_OCT, SLOW, PRE_2, true, "terminated with pre-emphasis"},
    };
    for (const CASE& c : cases) {
        HEP_TEST_PIN& p = pin(c.pad, c.io_standard, c.direction);
        p.current_strength = c.strength;
        p.output_oct = c.out_oct;
        p.input_oct = c.in_oct;
        p.slew = c.slew;
        p.preemphasis = c.preemphasis;
        // Both overloads must agree: this one is handed the pad, the next finds it from the pin's
        // location, which was set to the same id.
        EXPECT_EQ(PAK_UTILS::is_configuration_legal(pad(c.pad), &p), c.legal) << c.why;
        EXPECT_EQ(PAK_UTILS::is_configuration_legal(&p), c.legal) << c.why;
    }

    // The capture has to exist before the call whose message it checks. The pin sits on P_LEGAL,
    // which offers LVCMOS 1.8 V, but the pad passed is P_3V, which does not; the refusal shows
    // that the pad argument decides, not the pin's location.
    MSG_CAPTURE capture;
    EXPECT_FALSE(PAK_UTILS::is_configuration_legal(pad(PAD_3V), &pin(PAD_LEGAL, LV18, IN)));
    EXPECT_TRUE(capture.has_debug("PAK: Configuration is not legal because I/O standard is not supported on this pad"));

    // The calls are wrapped so that they run only inside pak_internal_error_of, which returns the
    // text of the condition that failed. These are broken preconditions, as opposed to the illegal
    // but well-formed configurations above, which simply return false.
    const struct {
        std::function<void()> call;
        const char* condition;
    } errors[] = {
        {[&] { PAK_UTILS::is_configuration_legal(&pin(DEV_ILLEGAL_PAD_ID, LV18, IN)); },
         "pad_id != DEV_ILLEGAL_PAD_ID"},
        {[&] { PAK_UTILS::is_configuration_legal(pad(PAD_LEGAL), &pin(PAD_LEGAL, DEV_IO_STANDARD_INVALID, IN)); },
         "io_standard != DEV_IO_STANDARD_INVALID"},
        {[&] { PAK_UTILS::is_configuration_legal(nullptr, &pin(PAD_LEGAL, LV18, IN)); }, "pad != nullptr"},
    };
    for (const auto& e : errors) EXPECT_EQ(pak_internal_error_of(e.call), e.condition);
}

TEST_F(PakHep, PinsMakeTheAtomUtilityOfTheirFamily)
{
    // The caller owns the utility that allocate_hep_io returns, hence the unique_ptr here and the
    // explicit delete in the error checks below.
    std::unique_ptr<HEP_ATOM_IO> util(pin(PAD_LEGAL, LV18, IN).allocate_hep_io());
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->get_family(), DEV_FAMILY_KORVEL);

    HEP_TEST_PIN orphan(nullptr);
    // The delete is there for the case where no error is raised: the utility would then be freed
    // and only the expectation would fail.
    EXPECT_EQ(pak_internal_error_of([&] { delete orphan.allocate_hep_io(); }), "m_oracle != nullptr");
    // A family the atom utility does not serve.
    std::unique_ptr<DEV_DEVICE> other =
        pak_test_device(PAK_TEST_FAMILY_8.name, PAK_TEST_FAMILY_8.number, PAK_TEST_FAMILY_8.family);
    ASSERT_NE(other, nullptr);
    // Declared after its device and before the pin that uses it, so that the three are destroyed
    // in the opposite order. The family comes to the pin through this oracle, not through the
    // fixture's.
    PAK_ORACLE oracle(other.get());
    HEP_TEST_PIN unserved(&oracle);
    EXPECT_EQ(pak_internal_error_of([&] { delete unserved.allocate_hep_io(); }), "hep_io != nullptr");
}

// ---- the configuration-bit model -----------------------------------------------

const MOLP_ELEMENT IO = 162;
// Both element numbers must match the "element" entries of the description below, which tie each
// kind of location to its block type.
const MOLP_ELEMENT LAB = 226;

// I/O blocks of the model's LVDS tile type with drive-strength, bias and
// slew bits and a slew attribute; LABs of another type.
const char* const WAPL_DESCRIPTION = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 162, "type": "io48tilelvds_io"}, {"element": 226, "type": "lab"}],
  "types": [
    {"name": "io48tilelvds_io",
     "attributes": [{"name": "rpcdp", "width": 4}, {"name": "rpcdn", "width": 4}, {"name": "rlvrten", "width": 2},
                    {"name": "slew_rate", "values": ["SR_0", "SR_1", "SR_2", "SR_3"], "default": "SR_3"}],
     "children": [{"name": "obuf", "type": "io_obuf"}]},
    {"name": "io_obuf", "attributes": [{"name": "rslewp", "width": 3}]},
    {"name": "lab", "attributes": [{"name": "lab_line_inv", "width": 4}]}
  ]})json";

// The text reads like a binary number: "0101" sets bits 0 and 2 and is worth 5, and "10" is worth
// 2.
VEK_BOOL_VECTOR bit_vector(const char* text)
{
    VEK_BOOL_VECTOR v;
    v = text; // last character is bit 0
    return v;
}

} // namespace

// The typical Korvel part as the current device, a bundle whose chip holds
// the model above, and pad atoms on an I/O block, a LAB and nowhere.
class PakConfigurationBits : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current device comes first because the oracle below is made without a device
        // argument, and the lookup of a block by global id stops with an internal error when there
        // is none.
        ASSERT_TRUE(YUST_UTILITY::create_typical_device(DEV_FAMILY_KORVEL));
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        // The die information is fetched by part name and may already hold its placement data, so
        // the data is loaded only when absent. The global ids below come from it.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        const MOLP_PLACE_INFO* place = die->get_place_info();
        m_wapl_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(WAPL_DESCRIPTION, "pak.wapl.json"), *die);
        m_chip = std::make_unique<WAPL_CHIP>(m_wapl_device.get(), 0, true);
        // The bundle gets a bare pointer to the chip, which stays owned by the fixture, so the
        // tests can write bits through m_chip and the code under test reads them through the
        // singleton.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
        // This location and the coordinate in io_block() must name the same block; otherwise the
        // tests would write bits to one block and the pin would read another.
        m_io_gid = place->get_global_id(IO, 0, 0, 0);
        m_lab_gid = place->get_global_id(LAB, 1, 0, -1);
        // All three are I/O pad atoms, even the one put on a LAB, so the flow choice is tested on
        // the location and not on the kind of atom. The third gets no location at all.
        for (auto& atom : m_atoms) atom.reset(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
        m_atoms[0]->set_location(IO, m_io_gid);
        m_atoms[1]->set_location(LAB, m_lab_gid);
        m_oracle = std::make_unique<PAK_ORACLE>();
        m_pin = std::make_unique<HEP_TEST_PIN>(m_oracle.get());
        m_pin->pad_atom = m_atoms[0].get();
    }
    // The pin goes before the oracle it points to, and the bundle before the chip, which is
    // released only with the fixture's members. The global device and bundle are cleared here so
    // that the next test does not inherit them.
    void TearDown() override
    {
        m_pin.reset();
        m_oracle.reset();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        YUST_UTILITY::reset_for_test();
    }

    // Returned by value, yet it acts as a handle: what a test sets through the temporary is stored
    // in the chip and is seen by later reads.
    WAPL_INSTANCE io_block() const { return m_chip->get_instance(WAPL_COORDINATE(0, 0, 0, -1)); }

    // The chip is built on a bare pointer to this device, so the device is declared first and
    // destroyed after it.
    std::unique_ptr<WAPL_DEVICE> m_wapl_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
    unsigned int m_io_gid = 0;
    unsigned int m_lab_gid = 0;
    std::unique_ptr<KRB_ATOM_NODE> m_atoms[3]; // on the I/O block, on a LAB, unplaced
    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::unique_ptr<HEP_TEST_PIN> m_pin;
};

namespace {

TEST_F(PakConfigurationBits, TopInstancesAndTheFlowChoice)
{
    // The expected ids are taken straight from the chip by coordinate, so they check the path
    // through atom or global id independently.
    const int io_id = io_block().get_id();
    const int lab_id = m_chip->get_instance(WAPL_COORDINATE(1, 0, -1, -1)).get_id();
    EXPECT_EQ(PAK_UTILS::get_top_bcm_id(m_io_gid), io_id);
    EXPECT_EQ(PAK_UTILS::get_top_bcm_id(m_atoms[0].get()), io_id);
    EXPECT_EQ(m_oracle->get_top_bcm_id(m_atoms[1].get()), lab_id);
    EXPECT_EQ(m_oracle->get_top_bcm_id(m_lab_gid), lab_id);
    // An atom without a location is an ordinary case answered with -1, unlike a null atom, which
    // is an internal error.
    EXPECT_EQ(PAK_UTILS::get_top_bcm_id(m_atoms[2].get()), -1);

    EXPECT_TRUE(PAK_UTILS::enable_bcm_based_flow(*m_atoms[0]));
    EXPECT_FALSE(PAK_UTILS::enable_bcm_based_flow(*m_atoms[1])); // a LAB block
    EXPECT_FALSE(PAK_UTILS::enable_bcm_based_flow(*m_atoms[2])); // not placed
    // Only the current device changes; the atom and the installed chip stay as they were, so the
    // refusal comes from the family. This has to follow the id checks above, which need the
    // original device.
    ASSERT_TRUE(YUST_UTILITY::create_typical_device(DEV_FAMILY_MIRADONTE));
    EXPECT_FALSE(PAK_UTILS::enable_bcm_based_flow(*m_atoms[0])); // another family

    // The rows depend on their order, since each one changes global state and leaves it so: first
    // the current device is dropped, then a bundle without a chip is installed, and finally the
    // bundle itself is removed. TearDown then repeats the reset and the removal, so both must
    // tolerate a second call.
    const struct {
        std::function<void()> call;
        const char* condition;
    } errors[] = {
        {[&] { PAK_UTILS::get_top_bcm_id(nullptr); }, "atom != nullptr"},
        {[&] {
             YUST_UTILITY::reset_for_test();
             PAK_UTILS::get_top_bcm_id(m_io_gid);
         },
         "current_device != nullptr"},
        {[&] {
             WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr));
             PAK_UTILS::enable_bcm_based_flow(*m_atoms[0]);
         },
         "wapl_chip != nullptr"},
        {[&] {
             WAPL_BUNDLE_SINGLETON::destroy_instance();
             PAK_UTILS::enable_bcm_based_flow(*m_atoms[0]);
         },
         "wapl_bundle != nullptr"},
    };
    for (const auto& e : errors) EXPECT_EQ(pak_internal_error_of(e.call), e.condition);
}

TEST_F(PakConfigurationBits, PinBitsAndAttributesComeFromTheIoBlock)
{
    io_block().set_bitvec(wapl_symbol("rpcdp"), bit_vector("0101"));
    io_block().set_bitvec(wapl_symbol("rlvrten"), bit_vector("10"));
    // These bits are on the child block "obuf", not on the I/O block itself, so reading them back
    // by name also proves that the search goes down into children.
    io_block().get_child_instance(wapl_symbol("obuf")).set_bitvec(wapl_symbol("rslewp"), bit_vector("011"));
    io_block().set_symbol(wapl_symbol("slew_rate"), wapl_symbol("SR_1"));
    const HEP_TEST_PIN& p = *m_pin;

    // The second value is 0 because rpcdn exists in the description but was never written; compare
    // the -1 below for names the description lacks.
    EXPECT_EQ(PAK_WAPL_UTIL::get_drive_strength_bit_setting(p, DEV_FAMILY_KORVEL), PAK_INT_PAIR(5, 0));
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(p, PAK_BIT_DRIVE_STRENGTH, "rpcdp", 4), 5);
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits_as_int(p, PAK_BIT_DRIVE_STRENGTH), 5);
    // Without a width the result is not the plain binary value: "011" would be worth 3, but 2 is
    // expected. With a width of 4, as in the rpcdp check above, the value of the bits is returned.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(p, PAK_BIT_SE_SLEW, "rslewp"), 2);
    // The description has no rslewn, and a missing name gives -1, which cannot be confused with
    // bits that are all zero.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(p, PAK_BIT_SE_SLEW, "rslewn"), -1);
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits_as_int(p, PAK_BIT_LVRTEN), 2);
    // Both this query and the one before it give 2 from the same rlvrten bits; the model holds no
    // separate bias attribute.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits_as_int(p, PAK_BIT_RBIASEN), 2);
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(p, PAK_BIT_SE_KICKER_DELAY, "rdelay", 4), -1);
    // The description's default is SR_3, so getting SR_1 shows that the written value is read and
    // not the default.
    EXPECT_EQ(PAK_WAPL_UTIL::get_wapl_attribute(p, PAK_WAPL_KEYWORD_SE_SLEW_RATE), "SR_1");
    EXPECT_EQ(PAK_WAPL_UTIL::get_wapl_attribute(p, PAK_WAPL_KEYWORD_VOD), "");

    PAK_WAPL_BIT_MAP bits;
    // It has an oracle but no pad atom, so the readers fail on the missing pad before they get to
    // any block.
    HEP_TEST_PIN without_pad(m_oracle.get());
    const struct {
        std::function<void()> call;
        const char* condition;
    } errors[] = {
        {[&] { PAK_WAPL_UTIL::get_wapl_bit(without_pad, PAK_BIT_DRIVE_STRENGTH, bits); }, "pad"},
        {[&] { PAK_WAPL_UTIL::get_wapl_attribute(without_pad, PAK_WAPL_KEYWORD_VOD); }, "pad"},
        {[&] { PAK_WAPL_UTIL::get_wapl_bit(p, PAK_BIT_LVDS_RD_CTRL, bits); }, "Unexpected case"},
        {[&] { PAK_WAPL_UTIL::get_wapl_bit(p, PAK_BIT_LVDS_RD_SELECT, bits); }, "Unexpected case"},
        {[&] { PAK_WAPL_UTIL::get_wapl_bit(p, PAK_BIT_COUNT, bits); }, "Unexpected case"},
        {[&] { PAK_WAPL_UTIL::get_drive_strength_bit_setting(p, DEV_FAMILY_MIRADONTE); }, "Unknown family"},
    };
    for (const auto& e : errors) EXPECT_EQ(pak_internal_error_of(e.call), e.condition);
    // Only the fact that an internal error is raised is checked for the out-of-range keyword, not
    // its text.
    EXPECT_NE(pak_internal_error_of([&] { PAK_WAPL_UTIL::get_wapl_attribute(p, PAK_WAPL_KEYWORD_COUNT); }), "");
}

} // namespace
