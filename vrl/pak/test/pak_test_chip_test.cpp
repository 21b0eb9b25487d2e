// The configuration-bit test chip: the one-pin test netlist that the test
// manager builds for each kind of pin, the attributes it writes, the
// termination block's decision tables, the family factory, and the round
// trip from a pin's settings through the periphery tile translator to the
// configuration bits the configuration-bit utilities read.
#include "pak_test_support.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_core/j4h4_io48tile_translator_utils.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zal/zal.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_test_factory.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_wapl_test_manager_gen1.h"
#include "vrl/pak/pak_wapl_util.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

// A fixture pin whose signalling features can be set, and whose pad atom
// (for the configuration-bit readers) is one the test places.
class CHIP_PIN : public PAK_TEST_PIN {
public:
    using PAK_TEST_PIN::PAK_TEST_PIN;
    // The invalid values here are placeholders; the fixture's pin() replaces them with a
    // medium-high VOD and no pre-emphasis before a test sees the pin.
    PAK_VOD_SELECT_ENUM vod = PAK_VOD_SELECT_INVALID;
    PAK_PREEMPHASIS_SELECT_ENUM preemphasis = PAK_PREEMPHASIS_SELECT_INVALID;
    PAK_PREEMPHASIS_STRENGTH_ENUM preemphasis_strength = PAK_PREEMPHASIS_STRENGTH_INVALID;
    // Left empty, the question goes to PAK_PIN and is answered by its own rules. A value overrides
    // that answer, so a test can force a feature on or off whatever the standard is.
    std::optional<bool> vod_support, preemphasis_support;
    // Borrowed, not owned: give_pad_atom sets it and the fixture's m_pad_atoms holds the atom. It
    // stays null for pins whose bits are not read back.
    KRB_ATOM_NODE* pad_atom = nullptr;

    PAK_VOD_SELECT_ENUM get_vod() const override { return vod; }
    PAK_PREEMPHASIS_SELECT_ENUM get_preemphasis() const override { return preemphasis; }
    PAK_PREEMPHASIS_STRENGTH_ENUM get_preemphasis_strength() const override { return preemphasis_strength; }
    bool has_vod_support() const override { return vod_support ? *vod_support : PAK_PIN::has_vod_support(); }
    bool has_preemphasis_support() const override
    {
        return preemphasis_support ? *preemphasis_support : PAK_PIN::has_preemphasis_support();
    }
    bool is_differential() const override
    {
        // A pin without a standard counts as single-ended, and the base class is not asked. The
        // test of the default standard depends on this.
        return io_standard != DEV_IO_STANDARD_INVALID && PAK_PIN::is_differential();
    }
    KRB_ATOM_NODE* get_pad_atom() const override { return pad_atom; }
};

namespace {

// Indexed by PAK_IO_ATOM_TYPE_ENUM, so the order must follow the enumeration, and role_of needs an
// entry for each role below PAK_IO_ATOM_TYPE_COUNT.
const char* const ROLE_NAMES[] = {"IBUF", "OBUF", "IBUF_B", "OBUF_B", "PAD", "PAD_B", "TERMINATION_LOGIC",
                                  "TERMINATION", "PSEUDO_DIFF_OUT"};

const auto LVCMOS = DEV_IO_STANDARD_LVCMOS_1_8V;
const auto SSTL = DEV_IO_STANDARD_SSTL_15;
const auto DIFF_SSTL = DEV_IO_STANDARD_DIFF_SSTL_15;
const auto LVDS = DEV_IO_STANDARD_LVDS;
const auto PAK_TEST_CHIP_IN = PAK_IO_DIRECTION_INPUT;
const auto PAK_TEST_CHIP_OUT = PAK_IO_DIRECTION_OUTPUT;
const auto PAK_TEST_CHIP_BIDIR = PAK_IO_DIRECTION_BIDIR;
const auto SERIES_50_CAL = DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM_CAL;
const auto PAK_TEST_CHIP_OCT_OFF = DEV_OCT_IMPEDANCE_MATCHING_OFF;

} // namespace

class PakTestChip : public ::testing::Test {
protected:
    // Tests start on this part with the configuration-bit flow on. A test that needs something
    // else calls use_part again, which first releases what was set up here.
    void SetUp() override { use_part("KVS10", true); }
    void TearDown() override { release(); }

    // The part's device current, an oracle on it (with the
    // configuration-bit flow or not) and its test manager.
    void use_part(const char* part, bool flow)
    {
        // Pins made for the previous oracle are destroyed here, so references to them from before
        // a use_part call must not be used afterwards.
        release();
        ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part(part))) << part;
        YUST_UTILITY::get_current_device()->get_die_info(); // pads learn their global ids from the die
        // The oracle is constructed between setting this flag and the reset below it, so this is
        // the value it starts with; the reset keeps the flag from reaching other tests.
        if (flow) cfg_set_on("enable_bcm_aiot");
        else cfg_set_off("enable_bcm_aiot");
        m_oracle = std::make_unique<PAK_ORACLE>();
        cfg_reset_for_test();
        // This is the call after which the oracle has a test manager; without the flow the manager
        // stays null, which one of the tests checks.
        m_oracle->init_wapl_test_util();
        m_manager = m_oracle->get_wapl_test_manager();
        if (flow) {
            ASSERT_NE(m_manager, nullptr);
        }
    }
    // Also runs at the start of the first use_part, when there is nothing to free, so each step
    // must cope with an empty fixture. The order runs from users to what they use: pins before the
    // oracle they were constructed with, the oracle before the bundle and the device.
    void release()
    {
        m_pins.clear();
        m_pad_atoms.clear();
        m_oracle.reset();
        // The manager was borrowed from the oracle and went with it.
        m_manager = nullptr;
        // Once the oracle and its manager are gone, the fake environment that an update installs
        // must be gone too. Checking here covers all tests of the fixture.
        EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        YUST_UTILITY::reset_for_test();
    }

    // Needs an oracle, whose pad information it searches. An unknown name fails the test without
    // ending it, and 0 is returned so that the caller can go on.
    unsigned int gid_of(const std::string& pad_name) const
    {
        const DEV_PAD* pad = m_oracle->get_pad_info()->get_pad_by_name(pad_name);
        EXPECT_NE(pad, nullptr) << pad_name;
        return pad != nullptr ? static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) : 0;
    }

    CHIP_PIN& pin(const std::string& pad_name, DEV_IO_STANDARD_ENUM standard, PAK_IO_DIRECTION_ENUM direction)
    {
        // The pins are held by pointer, so the reference returned stays valid when the vector
        // grows. It ends with release().
        m_pins.push_back(std::make_unique<CHIP_PIN>(m_oracle.get()));
        CHIP_PIN& made = *m_pins.back();
        made.location_index = gid_of(pad_name);
        made.io_standard = standard;
        made.direction = direction;
        // A neutral starting point: no drive strength, termination off, medium-high VOD and no
        // pre-emphasis. Slew is not touched here; on an output buffer an unset slew later appears
        // as -1 in attribute 285.
        made.current_strength = DEV_CURRENT_STRENGTH_INVALID;
        made.input_oct = PAK_TEST_CHIP_OCT_OFF;
        made.output_oct = PAK_TEST_CHIP_OCT_OFF;
        made.vod = PAK_VOD_SELECT_MEDHIGH;
        made.preemphasis = PAK_PREEMPHASIS_SELECT_OFF;
        made.preemphasis_strength = PAK_PREEMPHASIS_STRENGTH_PRE_OFF;
        return made;
    }

    // An output pin on IO_2A_4 with every signalling feature set.
    CHIP_PIN& full_output(DEV_IO_STANDARD_ENUM standard, DEV_CURRENT_STRENGTH_ENUM strength,
                          PAK_SLEW_CONTROL_ENUM slew, PAK_VOD_SELECT_ENUM vod,
                          PAK_PREEMPHASIS_STRENGTH_ENUM preemphasis_strength)
    {
        CHIP_PIN& made = pin("IO_2A_4", standard, PAK_TEST_CHIP_OUT);
        made.current_strength = strength;
        made.slew = slew;
        // Support is forced on for both features, so their attributes are written for a
        // single-ended standard just as for a differential one.
        made.vod_support = true;
        made.vod = vod;
        made.preemphasis_support = true;
        made.preemphasis_strength = preemphasis_strength;
        return made;
    }

    // A pad atom of the real netlist's kind placed where the pin is, for
    // the configuration-bit readers.
    void give_pad_atom(CHIP_PIN& p)
    {
        // Made outside the manager's netlist, so the fixture owns it, and rebuilding the netlist
        // does not affect it.
        m_pad_atoms.emplace_back(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
        // Takes the pin's location as it is now; moving the pin afterwards would leave the atom at
        // the old pad.
        m_pad_atoms.back()->set_location(KRB_ATOM_LOCATION_TYPE_IO_PAD, p.location_index);
        p.pad_atom = m_pad_atoms.back().get();
    }

    // Null for a role that the last update did not build. The atoms change with the next update,
    // so look them up again instead of keeping the pointers.
    KRB_ATOM_NODE* atom(PAK_IO_ATOM_TYPE_ENUM role) const { return m_manager->get_atom(role); }

    std::string role_of(const KRB_ATOM_NODE* node) const
    {
        // Finds the role by comparing addresses. The node must not be null, because a role that
        // was not built is null too and would match. An atom that fills no role is shown as "?",
        // which makes an unexpected atom visible in the connection list.
        for (int role = 0; role < PAK_IO_ATOM_TYPE_COUNT; ++role)
            if (atom(static_cast<PAK_IO_ATOM_TYPE_ENUM>(role)) == node) return ROLE_NAMES[role];
        return "?";
    }

    // Every connection of the test netlist as "DRIVER.port -> LOAD.port"
    // (with the literal index of an unordered driver), sorted.
    std::vector<std::string> connections() const
    {
        // Walks from the drivers to their loads, so a terminal with several loads gives one entry
        // per load, and terminals without a connection do not appear; unconnected() is there for
        // those.
        std::vector<std::string> out;
        for (const KRB_ATOM_NODE* node : m_manager->get_atom_netlist()->nodes())
            for (const KRB_ATOM_OTERM* oterm : node->oterms())
                for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                    std::string driver = role_of(node) + "." + std::to_string(oterm->get_port_type());
                    // Port 8142 occurs several times on one atom, so the port number alone would
                    // not tell the terminals apart.
                    if (oterm->get_port_type() == 8142)
                        driver += "[" + std::to_string(oterm->get_literal_index()) + "]";
                    out.push_back(driver + " -> " + role_of(iterm->get_node()) + "." +
                                  std::to_string(iterm->get_port_type()));
                }
        // Sorted as text, which makes the result independent of the order in which the netlist was
        // built. "[10]" comes before "[2]", and "OBUF." before "OBUF_B" because the dot precedes
        // the underscore. Expected lists have to be in this order as well.
        std::sort(out.begin(), out.end());
        return out;
    }

    // The terminals of a role's atom that drive or load nothing, as "port".
    std::vector<std::string> unconnected(PAK_IO_ATOM_TYPE_ENUM role) const
    {
        // Inputs come first, then outputs, in the order the atom holds them; this list is not
        // sorted.
        std::vector<std::string> out;
        for (const KRB_ATOM_ITERM* iterm : atom(role)->iterms())
            if (!iterm->is_connected()) out.push_back("in " + std::to_string(iterm->get_port_type()));
        for (const KRB_ATOM_OTERM* oterm : atom(role)->oterms())
            if (!oterm->has_fanout()) out.push_back("out " + std::to_string(oterm->get_port_type()));
        return out;
    }

    // The pin settings an atom carries: enumerations 15, 18, 19 and
    // integers 99, 100, 285, by id.
    std::map<int, int> settings_of(PAK_IO_ATOM_TYPE_ENUM role) const
    {
        // An attribute that the atom does not carry gets no entry, so comparing whole maps also
        // checks that nothing extra was written. One map can hold both kinds because the
        // enumeration ids and the integer ids do not overlap.
        std::map<int, int> out;
        const LOF_INTERFACE* lof = lof_current_interface();
        int value = 0;
        for (int id : {15, 18, 19})
            if (lof->get_enum_data(atom(role), static_cast<LOF_ENUM_DATA_ENUM>(id), &value)) out[id] = value;
        for (int id : {99, 100, 285})
            if (lof->get_int_data(atom(role), static_cast<LOF_INT_DATA_ENUM>(id), &value)) out[id] = value;
        return out;
    }

    std::unique_ptr<PAK_ORACLE> m_oracle;
    PAK_WAPL_TEST_MANAGER* m_manager = nullptr;
    std::vector<std::unique_ptr<CHIP_PIN>> m_pins;
    std::vector<std::unique_ptr<KRB_ATOM_NODE>> m_pad_atoms;
};

namespace {

TEST_F(PakTestChip, AtomsAndIdsPerPinKind)
{
    // The position in roles is the id the atom must have: pads come first, then buffers, then the
    // pseudo-differential output.
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        PAK_IO_DIRECTION_ENUM direction;
        std::vector<PAK_IO_ATOM_TYPE_ENUM> roles; // in id order
    };
    const CASE cases[] = {
        {LVCMOS, PAK_TEST_CHIP_IN, {PAK_IO_ATOM_TYPE_PAD, PAK_IO_ATOM_TYPE_IBUF}},
        {LVDS, PAK_TEST_CHIP_OUT, {PAK_IO_ATOM_TYPE_PAD, PAK_IO_ATOM_TYPE_PAD_B, PAK_IO_ATOM_TYPE_OBUF, PAK_IO_ATOM_TYPE_OBUF_B}},
        {DIFF_SSTL, PAK_TEST_CHIP_OUT,
         {PAK_IO_ATOM_TYPE_PAD, PAK_IO_ATOM_TYPE_PAD_B, PAK_IO_ATOM_TYPE_OBUF, PAK_IO_ATOM_TYPE_OBUF_B,
          PAK_IO_ATOM_TYPE_PSEUDO_DIFF_OUT}},
        {LVDS, PAK_TEST_CHIP_IN, {PAK_IO_ATOM_TYPE_PAD, PAK_IO_ATOM_TYPE_PAD_B, PAK_IO_ATOM_TYPE_IBUF, PAK_IO_ATOM_TYPE_IBUF_B}},
    };
    const unsigned int own = gid_of("IO_2A_4");
    // The neighbouring pad, which takes the complement half of a differential pin placed on
    // IO_2A_4.
    const unsigned int complement = gid_of("IO_2A_5");
    for (const CASE& c : cases) {
        CHIP_PIN& p = pin("IO_2A_4", c.standard, c.direction);
        m_oracle->update_test_wapl_chip(&p);
        // Each update replaces the netlist of the previous pin. If atoms were left over, the size
        // would exceed the number of roles in this case.
        ASSERT_EQ(m_manager->get_atom_netlist()->size(), static_cast<int>(c.roles.size())) << c.standard;
        for (std::size_t i = 0; i < c.roles.size(); ++i) {
            const KRB_ATOM_NODE* made = atom(c.roles[i]);
            ASSERT_NE(made, nullptr) << ROLE_NAMES[c.roles[i]];
            // Ids start again from 0 with each build, so the same kind of pin always gets the same
            // ids and instance names.
            EXPECT_EQ(made->get_id(), static_cast<int>(i)) << ROLE_NAMES[c.roles[i]];
            // Three roles sit on the neighbouring pad. The pseudo-differential output is not one
            // of them: it feeds both halves but is placed with the pin's own pad.
            const bool is_complement = c.roles[i] == PAK_IO_ATOM_TYPE_PAD_B || c.roles[i] == PAK_IO_ATOM_TYPE_IBUF_B ||
                                       c.roles[i] == PAK_IO_ATOM_TYPE_OBUF_B;
            EXPECT_EQ(made->get_location_index(), is_complement ? complement : own) << ROLE_NAMES[c.roles[i]];
        }
    }
    // The last pin, a differential input: its complement buffer stays
    // unconnected, without terminals.
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_IBUF_B)->get_num_iterms() + atom(PAK_IO_ATOM_TYPE_IBUF_B)->get_num_oterms(), 0);
    // Pad and buffer share the location index, and the location element is what separates them.
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_PAD)->get_location_element(), KRB_ATOM_LOCATION_TYPE_IO_PAD);
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_IBUF)->get_location_element(), KRB_ATOM_LOCATION_TYPE_IO_IBUF);
    // The netlist is the fake environment's now.
    ASSERT_NE(zof_get_fake_fitter_environment(), nullptr);
    EXPECT_EQ(pak_test_chip_entry()->get_atom_netlist(), m_manager->get_atom_netlist());
}

TEST_F(PakTestChip, InstanceNameOfAFullySetOutputPin)
{
    // The name joins the atom's id with the pin's direction, standard, strength, pre-emphasis, VOD
    // and slew. The pad has id 0 and the output buffer id 1, and the rest of the name is the same
    // for both.
    m_oracle->update_test_wapl_chip(&full_output(LVCMOS, DEV_CURRENT_STRENGTH_8MA, PAK_SLEW_CONTROL_FAST,
                                                 PAK_VOD_SELECT_MEDLOW, PAK_PREEMPHASIS_STRENGTH_PRE_1));
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_PAD)->get_instance_name()->get_short_hpath(),
              "atom0_OUTPUT_LVCMOS_1_8V_8MA_PRE_1_vod_MEDLOW_slew_FAST");
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_OBUF)->get_instance_name()->get_short_hpath(),
              "atom1_OUTPUT_LVCMOS_1_8V_8MA_PRE_1_vod_MEDLOW_slew_FAST");
}

TEST_F(PakTestChip, ConnectionsAtAGlance)
{
    // A bidirectional pin with calibrated termination.
    CHIP_PIN& terminated = pin("IO_2A_4", SSTL, PAK_TEST_CHIP_BIDIR);
    terminated.output_oct = SERIES_50_CAL;
    m_oracle->update_test_wapl_chip(&terminated);
    // Outputs go from port 114 of the buffer to port 25 of the pad, inputs from port 116 of the
    // pad to port 10 of the buffer. The termination atom feeds its logic, whose outputs are added
    // below.
    std::vector<std::string> expected{"OBUF.114 -> PAD.25", "PAD.116 -> IBUF.10",
                                      "TERMINATION.8139 -> TERMINATION_LOGIC.7246"};
    // Each of the 16 control outputs drives both buffers of the bidirectional pin, which gives 32
    // connections and, with the three above, 35 in all.
    for (int i = 0; i < 16; ++i) {
        expected.push_back("TERMINATION_LOGIC.8142[" + std::to_string(i) + "] -> IBUF.392");
        expected.push_back("TERMINATION_LOGIC.8142[" + std::to_string(i) + "] -> OBUF.392");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(connections(), expected);
    // The side of each buffer that faces away from the pad has nothing to connect to in a one-pin
    // netlist, so its terminal exists but stays open.
    EXPECT_EQ(unconnected(PAK_IO_ATOM_TYPE_IBUF), std::vector<std::string>{"out 114"});
    EXPECT_EQ(unconnected(PAK_IO_ATOM_TYPE_OBUF), std::vector<std::string>{"in 9"});

    // A pseudo-differential bidirectional pin.
    m_oracle->update_test_wapl_chip(&pin("IO_2A_4", DIFF_SSTL, PAK_TEST_CHIP_BIDIR));
    // Two single-ended output buffers are fed with opposite signals from ports 114 and 115 of one
    // atom. On the way in, a single input buffer takes both pads, on ports 10 and 11.
    expected = {"OBUF.114 -> PAD.25",
                "OBUF_B.114 -> PAD_B.25",
                "PAD.116 -> IBUF.10",
                "PAD_B.116 -> IBUF.11",
                "PSEUDO_DIFF_OUT.114 -> OBUF.9",
                "PSEUDO_DIFF_OUT.115 -> OBUF_B.9"};
    EXPECT_EQ(connections(), expected);
    EXPECT_EQ(unconnected(PAK_IO_ATOM_TYPE_PSEUDO_DIFF_OUT), std::vector<std::string>{"in 10"});
    // The complement input buffer exists as an atom, but the main one does the work for both pads,
    // so it has no terminals.
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_IBUF_B)->get_num_iterms() + atom(PAK_IO_ATOM_TYPE_IBUF_B)->get_num_oterms(), 0);

    // A true-differential output pin: the complement pad hangs on the
    // buffer's own complement output; the pad outputs drive nothing.
    m_oracle->update_test_wapl_chip(&pin("IO_2A_4", LVDS, PAK_TEST_CHIP_OUT));
    expected = {"OBUF.114 -> PAD.25", "OBUF.115 -> PAD_B.25"};
    EXPECT_EQ(connections(), expected);
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_OBUF_B)->get_num_iterms() + atom(PAK_IO_ATOM_TYPE_OBUF_B)->get_num_oterms(), 0);
    EXPECT_EQ(unconnected(PAK_IO_ATOM_TYPE_PAD), std::vector<std::string>{"out 116"});
    EXPECT_EQ(unconnected(PAK_IO_ATOM_TYPE_PAD_B), std::vector<std::string>{"out 116"});
}

TEST_F(PakTestChip, AttributesLandOnTheirAtoms)
{
    using SETTINGS = std::map<int, int>;
    // Single-ended output: termination, slew, VOD and pre-emphasis on the
    // buffer; standard and strength on the pad.
    m_oracle->update_test_wapl_chip(&full_output(LVCMOS, DEV_CURRENT_STRENGTH_8MA, PAK_SLEW_CONTROL_SLOW,
                                                 PAK_VOD_SELECT_HIGH, PAK_PREEMPHASIS_STRENGTH_PRE_2));
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_PAD), (SETTINGS{{15, LVCMOS}, {18, DEV_CURRENT_STRENGTH_8MA}}));
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_OBUF), (SETTINGS{{19, PAK_TEST_CHIP_OCT_OFF}, {99, 2}, {100, 3}, {285, 0}}));

    // True differential: strength code 1 on both pads.
    CHIP_PIN& lvds = pin("IO_2A_4", LVDS, PAK_TEST_CHIP_OUT);
    lvds.vod = PAK_VOD_SELECT_MEDLOW;
    // For true differential pins the pre-emphasis comes from this on/off selection. The strength
    // is still off from pin(), so the 1 expected in attribute 99 can come from nowhere else.
    lvds.preemphasis = PAK_PREEMPHASIS_SELECT_ON;
    m_oracle->update_test_wapl_chip(&lvds);
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_PAD), (SETTINGS{{15, LVDS}, {18, 1}}));
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_PAD_B), (SETTINGS{{15, LVDS}, {18, 1}}));
    // The slew was never set on this pin, hence -1 in attribute 285. VOD MEDLOW is code 1.
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_OBUF), (SETTINGS{{19, PAK_TEST_CHIP_OCT_OFF}, {99, 1}, {100, 1}, {285, -1}}));
    // A true-differential pin drives both pads from the main buffer, so the complement buffer
    // receives no settings.
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_OBUF_B), SETTINGS{});

    // Pseudo-differential: termination, slew and pre-emphasis mirrored onto
    // the complement buffer, VOD not.
    m_oracle->update_test_wapl_chip(&full_output(DIFF_SSTL, DEV_CURRENT_STRENGTH_INVALID, PAK_SLEW_CONTROL_FAST,
                                                 PAK_VOD_SELECT_LOW, PAK_PREEMPHASIS_STRENGTH_PRE_3));
    // PRE_3 is 3, VOD LOW is 0 and FAST slew is 1. The complement buffer below has the same
    // values, apart from the missing attribute 100.
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_OBUF), (SETTINGS{{19, PAK_TEST_CHIP_OCT_OFF}, {99, 3}, {100, 0}, {285, 1}}));
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_OBUF_B), (SETTINGS{{19, PAK_TEST_CHIP_OCT_OFF}, {99, 3}, {285, 1}}));

    // Standard 0: the device's default standard.
    CHIP_PIN& unset = pin("IO_2A_4", DEV_IO_STANDARD_INVALID, PAK_TEST_CHIP_IN);
    // With both features forced off, attributes 99 and 100 must be missing altogether, not written
    // as 0.
    unset.vod_support = false;
    unset.preemphasis_support = false;
    m_oracle->update_test_wapl_chip(&unset);
    // The LVCMOS standard appears although the pin has none. The strength was never set either,
    // and it gets no entry.
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_PAD), (SETTINGS{{15, LVCMOS}}));
    EXPECT_EQ(settings_of(PAK_IO_ATOM_TYPE_IBUF), (SETTINGS{{19, PAK_TEST_CHIP_OCT_OFF}}));
    EXPECT_FALSE(atom(PAK_IO_ATOM_TYPE_PAD)->test_bit(KRB_ATOM_BITS_OUTPUT_PIN));
    EXPECT_TRUE(atom(PAK_IO_ATOM_TYPE_PAD)->test_bit(KRB_ATOM_BITS_INPUT_PIN));
}

TEST_F(PakTestChip, CalibratedTerminationBlocks)
{
    // On the test netlist: family 45 writes 16 attributes on the
    // termination atom, and the logic its enable.
    CHIP_PIN& p = pin("IO_2A_4", SSTL, PAK_TEST_CHIP_BIDIR);
    // Calibrated termination is what makes the manager add the termination atom and its logic; the
    // same pin without it, further down, gets neither.
    p.output_oct = SERIES_50_CAL;
    m_oracle->update_test_wapl_chip(&p);
    const LOF_INTERFACE* lof = lof_current_interface();
    EXPECT_EQ(lof->count_data(atom(PAK_IO_ATOM_TYPE_TERMINATION)), 16u);
    int value = -1;
    ASSERT_TRUE(
        lof->get_enum_data(atom(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC), static_cast<LOF_ENUM_DATA_ENUM>(20255), &value));
    // Enumeration 20255 is set to 1 on the logic atom, and 20256 is written as 0: the assertions
    // around them require both to be present.
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(
        lof->get_enum_data(atom(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC), static_cast<LOF_ENUM_DATA_ENUM>(20256), &value));
    EXPECT_EQ(value, 0);
    // No calibrated termination, no termination atoms.
    m_oracle->update_test_wapl_chip(&pin("IO_2A_4", SSTL, PAK_TEST_CHIP_BIDIR));
    // The atoms of the previous update must not linger under their roles when the new pin does not
    // need them.
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_TERMINATION), nullptr);
    EXPECT_EQ(atom(PAK_IO_ATOM_TYPE_TERMINATION_LOGIC), nullptr);

    // Another family writes 11.
    use_part("MDS20", true);
    CHIP_PIN& other = pin("IO_1A_4", SSTL, PAK_TEST_CHIP_BIDIR);
    other.output_oct = SERIES_50_CAL;
    m_oracle->update_test_wapl_chip(&other);
    EXPECT_EQ(lof_current_interface()->count_data(atom(PAK_IO_ATOM_TYPE_TERMINATION)), 11u);
}

// The decision function takes plain codes and needs no device, so this is a test without the
// fixture.
TEST(PakTerminationBlockSettings, DecisionTables)
{
    using SETTINGS = std::map<int, int>;
    // Turns the list into a map for lookups by id. A map keeps one entry per key, so if an id had
    // been written twice the sizes would differ.
    auto settings = [](int out, int in, int std_code, bool pod, int volt, DEV_FAMILY_ENUM family) {
        PAK_TERMINATION_SETTINGS list = pak_termination_block_settings(out, in, std_code, pod, volt, family);
        SETTINGS by_id(list.begin(), list.end());
        EXPECT_EQ(by_id.size(), list.size()) << "an attribute written twice";
        return by_id;
    };
    // The order of writing.
    PAK_TERMINATION_SETTINGS list = pak_termination_block_settings(19, 8, 1, false, 0, DEV_FAMILY_KORVEL);
    std::vector<int> order;
    for (const auto& [id, value] : list) order.push_back(id);
    EXPECT_EQ(order, (std::vector<int>{20235, 20237, 20239, 20238, 20240, 20250, 20251, 20252, 20253, 20247, 20243,
                                       20244, 20245, 20246, 20241, 20242}));
    // The same codes give five attributes fewer for this family, which agrees with the count found
    // on the test netlist of the other part.
    EXPECT_EQ(pak_termination_block_settings(19, 8, 1, false, 0, DEV_FAMILY_MIRADONTE).size(), 11u);

    // Output 19: f = 1, no g entry; with an input outside h, 0 in 20250 to
    // 20253 and 20247.
    SETTINGS s = settings(19, 8, 39, false, 0, DEV_FAMILY_KORVEL);
    for (int id : {20237, 20238, 20239, 20240}) EXPECT_EQ(s[id], 1) << id;
    for (int id : {20250, 20251, 20252, 20253, 20247}) EXPECT_EQ(s[id], 0) << id;
    EXPECT_EQ(s[20235], 1);

    // The expected m goes to attribute 20243 and n to 20244, while c is written to both 20245 and
    // 20246.
    struct CASE {
        int std_code, in, volt;
        int m, n, c;
    };
    // All rows use output code 7 and vary the standard, the input and the voltage. Rows two and
    // three differ in the voltage alone, 29 against 30, and c moves from 1 to 2, so there the
    // voltage decides c.
    const CASE cases[] = {
        {39, 41, 0, 4, 4, 10}, // group E
        {39, 38, 29, 7, 7, 1}, // c falls back to the voltage base (29 gives 1)
        {39, 38, 30, 7, 7, 2},
        {29, 23, 0, 1, 1, 6},  // group H
        {1, 43, 26, 2, 2, 0},  // no group: the voltage base of 26 is 0
    };
    for (const CASE& c : cases) {
        s = settings(7, c.in, c.std_code, false, c.volt, DEV_FAMILY_KORVEL);
        EXPECT_EQ(s[20243], c.m) << c.std_code << "/" << c.in;
        EXPECT_EQ(s[20244], c.n) << c.std_code << "/" << c.in;
        EXPECT_EQ(s[20245], c.c) << c.std_code << "/" << c.in;
        EXPECT_EQ(s[20246], c.c) << c.std_code << "/" << c.in;
    }
    // m = 6 clears 20245; q from the output code for groups E, F, G.
    s = settings(14, 99, 34, false, 30, DEV_FAMILY_KORVEL);
    EXPECT_EQ(s[20243], 6);
    EXPECT_EQ(s[20245], 0);
    EXPECT_EQ(s[20241], 7);
    EXPECT_EQ(s[20242], 7);
    EXPECT_EQ(s[20250], 5);
    EXPECT_EQ(s[20247], 8);

    // Pseudo-open-drain: 20235 = 2, 20246 = 0, and 20247 = 13 (family 45)
    // unless neither g nor h has an entry.
    s = settings(14, 41, 39, true, 0, DEV_FAMILY_KORVEL);
    EXPECT_EQ(s[20235], 2);
    EXPECT_EQ(s[20244], 5);
    EXPECT_EQ(s[20246], 0);
    EXPECT_EQ(s[20245], 10);
    EXPECT_EQ(s[20247], 13);
    // Output 19 has no g entry and input 8 no h entry, so the pseudo-open-drain value 13 is not
    // used.
    EXPECT_EQ(settings(19, 8, 39, true, 0, DEV_FAMILY_KORVEL)[20247], 0);
}

TEST_F(PakTestChip, FactoryFamiliesAndTerminals)
{
    // Drops the oracle and its manager, so that an environment found later in this test could come
    // from the factory calls alone.
    release();
    // The release also reset the current device, so it has to be created again.
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_FAMILY_ENUM korvela = DEV_FAMILY_KORVELA;
    const std::string family_error = "Family KORVELA not supported by PAK_TEST_FACTORY";
    // Each call is expected to raise the error before it returns anything. The delete frees the
    // object if one is returned after all.
    const std::function<void()> unsupported[] = {
        [&] { delete PAK_TEST_FACTORY::allocate_wapl_test_manager(korvela, device); },
        [&] { delete PAK_TEST_FACTORY::allocate_j4h4_io48tile_translator(korvela, *device); },
        [&] { delete PAK_TEST_FACTORY::allocate_io_pad_atom(korvela); },
        [&] { delete PAK_TEST_FACTORY::allocate_termination_logic_atom(korvela); },
        [&] { delete PAK_TEST_FACTORY::allocate_pdiff_out_atom(static_cast<DEV_FAMILY_ENUM>(-3)); },
    };
    for (const auto& call : unsupported) {
        const std::string error = pak_internal_error_of(call);
        // The last call passes a number that is not KORVELA, so its message names the family
        // differently. The common tail is enough here, and the exact text is checked below for the
        // first call.
        EXPECT_TRUE(error == family_error || error.find("not supported by PAK_TEST_FACTORY") != std::string::npos)
            << error;
        EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr) << "no environment is left behind";
    }
    EXPECT_EQ(pak_internal_error_of(unsupported[0]), family_error);
    // The family is unsupported as well, yet the message is about the device: the device is
    // checked first.
    EXPECT_EQ(pak_internal_error_of([] { PAK_TEST_FACTORY::allocate_wapl_test_manager(DEV_FAMILY_KORVELA, nullptr); }),
              "device != nullptr");

    std::unique_ptr<KRB_ATOM_NODE> pad(PAK_TEST_FACTORY::allocate_io_pad_atom(DEV_FAMILY_KORVEL));
    std::unique_ptr<KRB_ATOM_NODE> ibuf(PAK_TEST_FACTORY::allocate_ibuf_atom(DEV_FAMILY_KORVEL));
    std::unique_ptr<KRB_ATOM_NODE> obuf(PAK_TEST_FACTORY::allocate_obuf_atom(DEV_FAMILY_MIRADONTE));
    std::unique_ptr<KRB_ATOM_NODE> logic(PAK_TEST_FACTORY::allocate_termination_logic_atom(DEV_FAMILY_KORVEL));
    EXPECT_EQ(pad->get_atom_type(), 459);
    EXPECT_EQ(obuf->get_atom_type(), 428);
    EXPECT_EQ(logic->get_atom_type(), 824);

    // The pad output is reused only once it drives something.
    auto count_116 = [&] {
        int n = 0;
        for (const KRB_ATOM_OTERM* oterm : pad->oterms()) n += oterm->get_port_type() == 116 ? 1 : 0;
        return n;
    };
    // The result is dropped on purpose: this terminal drives nothing, so the second call replaces
    // it, and a kept pointer would no longer be valid.
    PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_KORVEL, pad.get());
    KRB_ATOM_OTERM* fresh = PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_KORVEL, pad.get());
    EXPECT_EQ(count_116(), 1) << "an unconnected terminal gives way to the new one";
    EXPECT_FALSE(fresh->has_fanout());
    // The fanout is what changes the answer of the next call. From here on the pad's terminal is
    // in use, so a further load joins the same driver.
    fresh->insert_fanout(PAK_TEST_FACTORY::create_ibuf_data_port(DEV_FAMILY_KORVEL, ibuf.get(), false));
    EXPECT_EQ(PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_KORVEL, pad.get()), fresh);

    // 16 control outputs, distinct, literal indices 0 to 15.
    std::set<const KRB_ATOM_OTERM*> controls;
    for (std::uint16_t i = 0; i < 16; ++i) {
        KRB_ATOM_OTERM* control =
            PAK_TEST_FACTORY::create_term_logic_term_control_port(DEV_FAMILY_KORVEL, logic.get(), i, false);
        EXPECT_EQ(control->get_literal_index(), i);
        EXPECT_EQ(control->get_port_type(), 8142);
        controls.insert(control);
    }
    EXPECT_EQ(controls.size(), 16u);
    // The last argument selects the port: false gives 8142, as in the loop, and true gives 8141.
    EXPECT_EQ(
        PAK_TEST_FACTORY::create_term_logic_term_control_port(DEV_FAMILY_KORVEL, logic.get(), 0, true)->get_port_type(),
        8141);

    // The complement output is the buffer's own port-115 terminal.
    KRB_ATOM_OTERM* complement = PAK_TEST_FACTORY::create_obuf_out_port(DEV_FAMILY_MIRADONTE, obuf.get(), true);
    EXPECT_EQ(complement->get_port_type(), 115);
    EXPECT_EQ(complement->get_node(), obuf.get());

    // Wrong atoms.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_KORVEL, nullptr); }),
              "atom");
    EXPECT_EQ(pak_internal_error_of([&] { PAK_TEST_FACTORY::create_pad_out_port(DEV_FAMILY_KORVEL, ibuf.get()); }),
              "atom->is_io_pad()");
    EXPECT_EQ(
        pak_internal_error_of([&] { PAK_TEST_FACTORY::create_buf_term_control_port(DEV_FAMILY_KORVEL, pad.get()); }),
        "atom->is_io_obuf() || atom->is_io_ibuf()");
    EXPECT_EQ(pak_internal_error_of([&] { PAK_TEST_FACTORY::create_ibuf_out_port(DEV_FAMILY_KORVELA, ibuf.get()); }),
              family_error);
}

TEST_F(PakTestChip, SettingsReadBackFromTheConfigurationBits)
{
    // A single-ended output with strength and slew, a differential output
    // with VOD and pre-emphasis, on pads of their own.
    CHIP_PIN& se = pin("IO_2A_4", LVCMOS, PAK_TEST_CHIP_OUT);
    se.current_strength = DEV_CURRENT_STRENGTH_8MA;
    se.slew = PAK_SLEW_CONTROL_FAST;
    // Comes after pin() because the atom takes over the pin's location index.
    give_pad_atom(se);
    CHIP_PIN& lvds = pin("IO_2A_6", LVDS, PAK_TEST_CHIP_OUT);
    lvds.vod = PAK_VOD_SELECT_MEDLOW;
    lvds.preemphasis = PAK_PREEMPHASIS_SELECT_ON;
    give_pad_atom(lvds);

    // The netlist holds one pin at a time, but the configuration bits of an earlier update stay in
    // the chip. Both pins can therefore be read back after the second update.
    m_oracle->update_test_wapl_chip(&se);
    m_oracle->update_test_wapl_chip(&lvds);

    const PAK_INT_PAIR expected = se.get_bit_settings_from_dev(se.get_io_standard_desc(), DEV_CURRENT_STRENGTH_8MA);
    // A pair of zeros would equal the bits of an untouched pad, and the comparison would prove
    // nothing.
    ASSERT_GT(expected.first, 0);
    EXPECT_EQ(PAK_WAPL_UTIL::get_drive_strength_bit_setting(se, DEV_FAMILY_KORVEL), expected);
    // The same bits once more, this time decoded into the setting's name: the raw codes and the
    // attribute must agree on 8 mA.
    EXPECT_EQ(PAK_WAPL_UTIL::get_wapl_attribute(se, PAK_WAPL_KEYWORD_DRIVE_STRENGTH), "8MA");
    EXPECT_EQ(se.get_slew_control_enum(PAK_WAPL_UTIL::get_wapl_attribute(se, PAK_WAPL_KEYWORD_SE_SLEW_RATE)),
              PAK_SLEW_CONTROL_FAST);
    // For slew the single bit is checked next to its decoded value: 1 for fast here, and 0 after
    // the change to slow below.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(se, PAK_BIT_SE_SLEW, "rslewp"), 1);

    const std::string vod = PAK_WAPL_UTIL::get_wapl_attribute(lvds, PAK_WAPL_KEYWORD_VOD);
    // The VOD read from the bits and the one set on the pin can be different enumerators for one
    // level, so the two are compared by their integer form.
    EXPECT_EQ(lvds.get_vod_select_int(lvds.get_vod_select_enum(vod)), lvds.get_vod_select_int(PAK_VOD_SELECT_MEDLOW))
        << vod;
    EXPECT_EQ(PAK_WAPL_UTIL::get_wapl_attribute(lvds, PAK_WAPL_KEYWORD_LVDS_PRE_EMPHASIS), "A_IOB_LVDSOUT_PRE_EMP_ON");

    // A slow slew on the same pad replaces the fast one.
    se.slew = PAK_SLEW_CONTROL_SLOW;
    // This update follows the one for the differential pin, so it also shows that a pad can be
    // rewritten after another pin was built.
    m_oracle->update_test_wapl_chip(&se);
    EXPECT_EQ(se.get_slew_control_enum(PAK_WAPL_UTIL::get_wapl_attribute(se, PAK_WAPL_KEYWORD_SE_SLEW_RATE)),
              PAK_SLEW_CONTROL_SLOW);
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits(se, PAK_BIT_SE_SLEW, "rslewp"), 0);

    // Resetting one pin's pad clears that block only.
    const WAPL_CHIP* chip = WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip();
    // Blocks are found through the pad atoms placed earlier, not through atoms of the test
    // netlist, which now describes the last update only.
    const int se_block = m_oracle->get_top_bcm_id(se.pad_atom);
    const int lvds_block = m_oracle->get_top_bcm_id(lvds.pad_atom);
    // Makes sure there is something to clear, so that the opposite answer after the reset is the
    // reset's doing.
    ASSERT_TRUE(chip->has_settings(se_block));
    m_oracle->reset_test_wapl_chip(&se);
    EXPECT_FALSE(chip->has_settings(se_block));
    EXPECT_TRUE(chip->has_settings(lvds_block));
    EXPECT_EQ(PAK_WAPL_UTIL::get_drive_strength_bit_setting(se, DEV_FAMILY_KORVEL), PAK_INT_PAIR(0, 0));
}

TEST_F(PakTestChip, WithoutTheConfigurationBitFlowThereIsNoManager)
{
    use_part("KVS10", false);
    EXPECT_EQ(m_oracle->get_wapl_test_manager(), nullptr);
    CHIP_PIN& p = pin("IO_2A_4", LVCMOS, PAK_TEST_CHIP_IN);
    // Without a manager both commands stop with an internal error before touching anything, and no
    // fake environment is installed.
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->update_test_wapl_chip(&p); }), "m_wapl_test_manager != nullptr");
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->reset_test_wapl_chip(&p); }), "m_wapl_test_manager != nullptr");
    EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
}

TEST_F(PakTestChip, AManagerWithoutAnUpdateOrAfterAFailedOneFreesEverything)
{
    // Destroyed before any update: the netlist it never installed goes too
    // (the leak checker of the sanitizer build watches this).
    use_part("KVS10", true);
    // A failed build leaves atoms that never reached an installed netlist.
    CHIP_PIN& bad = pin("IO_2A_4", LVCMOS, PAK_IO_DIRECTION_INVALID);
    EXPECT_EQ(pak_internal_error_of([&] { m_oracle->update_test_wapl_chip(&bad); }),
              "The calling function has passed an illegal PAK_IO_DIRECTION_ENUM.");
    // The next update works on a clean netlist.
    m_oracle->update_test_wapl_chip(&pin("IO_2A_4", LVCMOS, PAK_TEST_CHIP_IN));
    // Exactly a pad and an input buffer; atoms left from the failed build would raise the count.
    EXPECT_EQ(m_manager->get_atom_netlist()->size(), 2);
}

// The manager's protected role lookups, for the test below.
class EXPOSED_MANAGER : public PAK_WAPL_TEST_MANAGER_GEN1 {
public:
    using PAK_WAPL_TEST_MANAGER_GEN1::PAK_WAPL_TEST_MANAGER_GEN1;
    using PAK_WAPL_TEST_MANAGER::atom_slot;
    using PAK_WAPL_TEST_MANAGER::has_atom;
};

TEST_F(PakTestChip, RoleLookups)
{
    use_part("KVS10", false); // no manager of the oracle's: this one is the only one
    {
        EXPOSED_MANAGER manager(m_oracle->get_device(), DEV_FAMILY_KORVEL);
        // The order of these three checks matters. Asking about a role whose slot was never looked
        // up is an error; atom_slot then creates the slot, empty; after that the same question has
        // the answer false.
        EXPECT_EQ(pak_internal_error_of([&] { manager.has_atom(PAK_IO_ATOM_TYPE_PAD); }), "Unknown IO atom type");
        EXPECT_EQ(manager.atom_slot(PAK_IO_ATOM_TYPE_PAD), nullptr);
        EXPECT_FALSE(manager.has_atom(PAK_IO_ATOM_TYPE_PAD)) << "looked up, never filled";
        manager.update_test_wapl_chip(pin("IO_2A_4", LVCMOS, PAK_TEST_CHIP_IN));
        // The update has filled the slot that was empty above.
        EXPECT_TRUE(manager.has_atom(PAK_IO_ATOM_TYPE_PAD));
        EXPECT_GE(manager.get_top_bcm_id(gid_of("IO_2A_4")), 0);
        // A location index that belongs to no pad gives -1 instead of an error, so callers have to
        // test for a negative block id.
        EXPECT_EQ(manager.get_top_bcm_id(0xFFFFFFF0u), -1);
    }
    // The scope above ends the manager's life, and its destruction must take the fake environment
    // with it.
    EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
}

} // namespace
