// The clock settings a quickmend recompile takes over from the previous
// fit: the snapshot, its pulse-width revision for changed LABs, and the
// settings written back.
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_qm_preserved_clock_skew_info.h"
#include "fitter/gande/gande_qm_utility.h"
#include "fitter/gande/gande_quickmend_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/gande/test/gande_qm_sites.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "h/fom_forest.h"
#include "kfm_blix/blix.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_place_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Registers share a clocking signature when their clock and enable drivers
// are the same.
class DRIVER_SIGNATURE : public GANDE_QM_TBORROW_HELPER {
public:
    // The flag is an out-parameter, so it is written on each call, even when no clock driver is
    // found, and the caller reads a defined value.
    const KRB_ATOM_NODE* get_clock_atom(const KRB_ATOM_NODE* atom, bool& flag) override
    {
        flag = false;
        return driver(atom, DB_CLK);
    }
    const KRB_ATOM_NODE* get_clock_enable_atom(const KRB_ATOM_NODE* atom) override { return driver(atom, DB_ENA); }
    // One index for every register, so the index cannot tell two registers apart and the drivers
    // alone decide the signature.
    int get_register_clock_index(const KRB_ATOM_NODE*, J4H4_TIMING_UTIL*) override { return 0; }

private:
    static const KRB_ATOM_NODE* driver(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
    {
        // Goes from input 0 of the port to the atom that drives it, across hierarchy levels. A
        // port that is missing or undriven gives null, so two registers without an enable both
        // answer null for it.
        const KRB_ATOM_ITERM* term = atom->get_input_term_by_type(port, 0);
        const KRB_ATOM_OTERM* source = term != nullptr ? term->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        return source != nullptr ? source->get_node() : nullptr;
    }
};

// A quickmend compile of an example design, its registers placed one per
// site of a LAB, their clock settings set and the clock-skew snapshot gone
// afterwards.
struct SKEW_HUB {
    // The debug switch goes on before the fixture is built, because tests count message lines. The
    // quickmend flag is set before the environment is made, and the static clock-skew state is
    // cleared so that no snapshot from an earlier hub remains.
    explicit SKEW_HUB(HUB_SETUP setup = HUB_SETUP()) : fixture(setup.switch_on("msg_debug_GANDE"))
    {
        fixture.cmp->set_quickmend_compile(true);
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        GANDE_QUICKMEND_UTILITY::reset_for_test();
    }
    ~SKEW_HUB()
    {
        // The added atoms need their own loop because registers() finds flip-flops only. Both
        // loops must run before env.reset(), since registers() reaches the netlist through the
        // environment.
        for (KRB_ATOM_NODE* node : added) lof()->clear_data(node);
        for (KRB_ATOM_NODE* node : registers()) lof()->clear_data(node);
        // The snapshot, the clock names and the quickmend requests are held behind static calls
        // and would outlive the hub, so a value left here would carry over into the next case.
        GANDE_QUICKMEND_UTILITY::reset_for_test();
        J4H4_TIMING_UTIL::reset_register_clock_names();
        env.reset();
        fixture.cmp->set_quickmend_compile(false);
        QUICKMEND_REQUEST::reset();
        // keep_lab_clock_routing() creates the instance on demand, so a test that does not call it
        // may have none to destroy.
        if (R9W_INTERFACE::get_instance() != nullptr) R9W_INTERFACE::destroy_instance();
    }

    static LOF_INTERFACE* lof() { return lof_current_interface(); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    std::vector<KRB_ATOM_NODE*> registers() const
    {
        std::vector<KRB_ATOM_NODE*> found;
        for (KRB_ATOM_NODE* node : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (node != nullptr && node->is_ff()) found.push_back(node);
        return found;
    }
    std::vector<std::array<int, 3>> sites(const KRB_ATOM_NODE* node) const { return qm_sites_of(*env, node); }
    std::uint32_t gid_of(const std::array<int, 3>& site) const { return qm_gid_of(*env, site); }
    void place(KRB_ATOM_NODE* node, const std::array<int, 3>& site) const { qm_place(*env, node, site); }
    static std::string top_path() { return qm_top_path(); }
    // The previous placement of a register: where it is now, from the
    // previous post-fit netlist.
    void hint_here(const KRB_ATOM_NODE* node) const
    {
        // The hint is filed under the path of the partition that holds the register, or under the
        // top path when there is no partition or it has no instance name. The location is read at
        // the time of the call: place the register first, and move it elsewhere only afterwards.
        const TOV_PARTITION* partition = TOV_ROOT::get()->get_design("")->get_partition(node->get_instance_name());
        const std::string path = partition != nullptr && partition->get_instance_name() != nullptr
                                     ? partition->get_instance_name()->get_short_hpath()
                                     : top_path();
        QUICKMEND_REQUEST::set_placer_hint(path, node->get_instance_name()->get_short_hpath(),
                                           QUICKMEND_PLACER_HINT::make(node->get_location_index(), 0.5f, true));
    }
    static void settings(const KRB_ATOM_NODE* node, std::uint32_t tborrow, int pulse_width)
    {
        lof()->set_uint_data(node, LOF_UINT_TBORROW, tborrow);
        lof()->set_enum_data(node, LOF_ENUM_PULSE_WIDTH, pulse_width);
    }
    static int pulse_width_of(const KRB_ATOM_NODE* node)
    {
        // Stays -99 if the lookup stores nothing. The tests write no such width, so a missing
        // setting cannot pass for a real one.
        int value = -99;
        lof()->get_enum_data(node, LOF_ENUM_PULSE_WIDTH, &value);
        return value;
    }
    // The same LAB clock routing before and now for every register.
    void keep_lab_clock_routing() const
    {
        // The previous and the current directives get the same key and value for each register, so
        // comparing the two shows no routing change. The previous set is filled completely before
        // it is handed over as the request's.
        R9W_DIRECTIVES previous;
        R9W_INTERFACE* current = R9W_INTERFACE::get_or_create_instance();
        const BLIX key = BLIX::use(BLIX::VALUE(4), "LAB_INTERNAL_CLOCK_ROUTING");
        const BLIX value = BLIX::use(BLIX::VALUE(4), "LABCLK0");
        for (const KRB_ATOM_NODE* node : registers()) {
            previous.set_atom_metadata(node->get_id(), key, value);
            current->set_atom_metadata(node->get_id(), key, value);
        }
        QUICKMEND_REQUEST::set_previous_r9w_directives(previous);
    }
    // Takes the snapshot as the previous-gid loading does.
    void take_snapshot() const
    {
        // An empty forest is enough to count as previous routing; without this call the loading
        // below makes no snapshot. The gids it fills in are dropped, as only the side effect on
        // the static clock-skew data is wanted.
        QUICKMEND_REQUEST::add_previous_routing_network(FOM::FOREST<int, int>());
        VEK_HASH_LITE<std::string, unsigned> gids;
        GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(gids);
    }
    // The first four register sites, all in one LAB.
    std::vector<std::array<int, 3>> lab_sites() const
    {
        // Sites come in grid order with z running fastest, so the first four share x and y if the
        // LAB has room for them. Were there fewer than four, resize() would pad with {0,0,0}, and
        // the x of 0 would fail the check because the search starts at x = 1.
        std::vector<std::array<int, 3>> four = sites(atom("cnt[0]"));
        four.resize(4);
        for (const auto& site : four) {
            EXPECT_EQ(site[0], four[0][0]);
            EXPECT_EQ(site[1], four[0][1]);
        }
        return four;
    }

    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Atoms a test adds that are not flip-flops. They must be listed here, or the destructor
    // leaves their settings behind.
    std::vector<KRB_ATOM_NODE*> added;
};

// The position in this list ties a register to its site, its saved width and its expected result
// in the tests below.
const std::vector<std::string> k_skew_registers = {"cnt[0]", "cnt[1]", "cnt[2]", "cnt[3]"};

} // namespace

TEST(GandeQmClockSkew, SnapshotRecordsRegistersRamsAndDspBlocks)
{
    SKEW_HUB hub;
    SKEW_HUB::settings(hub.atom("cnt[0]"), 7, 2);
    SKEW_HUB::settings(hub.atom("cnt[1]"), 9, 3);
    // The settings 9 and 3 were written just before, yet cnt[1] gets no record below: the mode
    // decides, not whether values are stored.
    hub.atom("cnt[1]")->set_mode(0); // not a skew-taking register
    KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();
    KRB_ATOM_NODE* ram = krb_test::add_atom(*netlist, KRB_ATOM_RAM_ENUM, "mem");
    KRB_ATOM_NODE* dsp = krb_test::add_atom(*netlist, KRB_ATOM_MAC_ENUM, "mult");
    hub.added = {ram, dsp};
    SKEW_HUB::lof()->set_enum_data(ram, LOF_ENUM_RAM_CLK_DELAY_CHAIN_0, 4);
    SKEW_HUB::lof()->set_enum_data(ram, LOF_ENUM_RAM_CLK_DELAY_CHAIN_1, 5);
    SKEW_HUB::lof()->set_enum_data(dsp, LOF_ENUM_MAC_CLK_DELAY_CHAIN_2, 6);

    // Without previous routing there is no snapshot.
    VEK_HASH_LITE<std::string, unsigned> gids;
    // This call must leave the data null, because the snapshot taken next stops with an internal
    // error if one already exists.
    GANDE_QM_UTILITY::load_gids_from_previous_compilation_for_tov_quickmend(gids);
    ASSERT_EQ(GANDE_QUICKMEND_UTILITY::get_clk_skew_data(), nullptr);
    hub.take_snapshot();
    const GANDE_QM_PRESERVED_CLOCK_SKEW_INFO* snapshot = GANDE_QUICKMEND_UTILITY::get_clk_skew_data();
    ASSERT_NE(snapshot, nullptr);
    // Five is the three registers left without cnt[1], plus the RAM and the DSP block.
    EXPECT_EQ(hub.fixture.debug_lines_with("QM: Saved clock skew info for 5 nodes").size(), 1u);

    const GANDE_QM_CLK_SKEW_SETTINGS* reg = snapshot->get_settings(hub.atom("cnt[0]"));
    ASSERT_NE(reg, nullptr);
    // The lead was not set, and the record shows that as -1.
    EXPECT_EQ(reg->lead, -1);
    EXPECT_EQ(reg->tborrow, 7);
    EXPECT_EQ(reg->pulse_width, 2);
    EXPECT_EQ(snapshot->get_settings(hub.atom("cnt[1]")), nullptr);
    const GANDE_QM_CLK_SKEW_SETTINGS* ram_record = snapshot->get_settings(ram);
    ASSERT_NE(ram_record, nullptr);
    // Settings an atom does not have keep a marker: -2147483647 for tborrow, but -1 for the pulse
    // width and the delay chains. Code that tests for a missing value has to use the marker of
    // that field.
    EXPECT_EQ(ram_record->tborrow, -2147483647);
    EXPECT_EQ(ram_record->pulse_width, -1);
    EXPECT_EQ(ram_record->ram_clk_delay_chain[0], 4);
    EXPECT_EQ(ram_record->ram_clk_delay_chain[1], 5);
    EXPECT_EQ(ram_record->mac_clk_delay_chain[0], -1);
    const GANDE_QM_CLK_SKEW_SETTINGS* dsp_record = snapshot->get_settings(dsp);
    ASSERT_NE(dsp_record, nullptr);
    EXPECT_EQ(dsp_record->ram_clk_delay_chain[0], -1);
    EXPECT_EQ(dsp_record->mac_clk_delay_chain[2], 6);

    // One snapshot per library load.
    EXPECT_EQ(internal_error_of([&] { hub.take_snapshot(); }), "s_qm_clk_skew_data.get() == nullptr");
}

// The revision takes a map from a register's location gid to the atom id of its representative,
// the register whose pulse width it copies. The three maps build on each other: the last one needs
// the record that the first one drops.
TEST(GandeQmClockSkew, RevisionCopiesRepresentativesPulseWidths)
{
    SKEW_HUB hub;
    const auto sites = hub.lab_sites();
    for (int i = 0; i < 4; ++i) {
        hub.place(hub.atom(k_skew_registers[i]), sites[i]);
        // tborrow becomes 10 to 13 and the widths 1, 1, 1, 3. Only cnt[3] has width 3, so a 3
        // elsewhere must have been copied from it.
        SKEW_HUB::settings(hub.atom(k_skew_registers[i]), 10 + i, i == 3 ? 3 : 1);
    }
    hub.atom("cnt[2]")->set_mode(0); // no record of its own
    hub.take_snapshot();
    GANDE_QM_PRESERVED_CLOCK_SKEW_INFO* snapshot = GANDE_QUICKMEND_UTILITY::get_clk_skew_data();
    ASSERT_NE(snapshot, nullptr);
    // The mode is 0 only while the snapshot is taken. Putting it back lets the revision meet a
    // skew-taking register that has no record yet.
    hub.atom("cnt[2]")->set_mode(392);
    auto id = [&](const std::string& name) { return static_cast<std::uint32_t>(hub.atom(name)->get_id()); };
    // Read after the registers are placed, one per site, so each gid stands for one register.
    auto gid = [&](const std::string& name) { return hub.atom(name)->get_location_index(); };

    VEK_HASH_LITE<std::uint32_t, std::uint32_t> map;
    // The largest unsigned value stands for having no representative, and the record is removed.
    map.insert(gid("cnt[0]"), static_cast<std::uint32_t>(-1)); // dropped
    map.insert(gid("cnt[1]"), id("cnt[1]"));                    // itself: untouched
    map.insert(gid("cnt[2]"), id("cnt[3]"));                    // gets a record
    // False although one record went and one was made: the answer and the updated count look only
    // at existing records whose width changes, and cnt[1] represents itself.
    EXPECT_FALSE(snapshot->copy_pulse_widths_from_representatives(hub.env->get_atom_netlist(), map));
    EXPECT_EQ(snapshot->get_settings(hub.atom("cnt[0]")), nullptr);
    ASSERT_NE(snapshot->get_settings(hub.atom("cnt[1]")), nullptr);
    EXPECT_EQ(snapshot->get_settings(hub.atom("cnt[1]"))->pulse_width, 1);
    const GANDE_QM_CLK_SKEW_SETTINGS* made = snapshot->get_settings(hub.atom("cnt[2]"));
    ASSERT_NE(made, nullptr);
    // 12 is the register's own tborrow, 10 + 2, while the width 3 is cnt[3]'s. A new record thus
    // takes only the pulse width from the representative.
    EXPECT_EQ(made->tborrow, 12);
    EXPECT_EQ(made->pulse_width, 3);
    EXPECT_EQ(hub.fixture.debug_lines_with("cleared 1 and updated 0 pw settings").size(), 1u);

    // An existing record that changes makes the answer true.
    VEK_HASH_LITE<std::uint32_t, std::uint32_t> update;
    // cnt[1] still has its record with width 1, so taking 3 is a real change.
    update.insert(gid("cnt[1]"), id("cnt[3]"));
    EXPECT_TRUE(snapshot->copy_pulse_widths_from_representatives(hub.env->get_atom_netlist(), update));
    EXPECT_EQ(snapshot->get_settings(hub.atom("cnt[1]"))->pulse_width, 3);

    // A representative must have a record.
    VEK_HASH_LITE<std::uint32_t, std::uint32_t> bad;
    // cnt[0] lost its record in the first revision, so it cannot lend a width now.
    bad.insert(gid("cnt[3]"), id("cnt[0]"));
    EXPECT_EQ(internal_error_of([&] { snapshot->copy_pulse_widths_from_representatives(hub.env->get_atom_netlist(), bad); }),
              "ref_it != m_data.end()");
}

TEST(GandeQmClockSkew, SettingsGoBackAfterPlacement)
{
    DRIVER_SIGNATURE signature;
    {
        // The block ends this hub before the cases build theirs, because a hub's destructor resets
        // state that is shared by all hubs.
        SKEW_HUB hub;
        EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::apply_previous_clk_skew_settings(&signature));
        EXPECT_EQ(hub.fixture.debug_lines_with("QM: no saved clk skew data!").size(), 1u);
        EXPECT_FALSE(GANDE_QUICKMEND_UTILITY::node_should_preserve_clk_skew_settings(hub.atom("cnt[0]")));
    }
    struct CASE {
        const char* name;
        std::vector<std::string> switches;
        std::vector<std::string> previous; // registers from the previous post-fit netlist, where they were
        std::string moved;                 // placed elsewhere than its hint
        std::string unplaced;
        std::string unmodifiable;
        std::vector<int> expected; // pulse width after applying (saved: 1, 2, 3, 1; 9 set after the snapshot)
        std::vector<bool> applied;
    };
    // A LAB is unchanged when its registers are all hinted at their present sites. In the third
    // case cnt[3] has no hint, so the widths 1, 2, 3, 1 give way to cnt[0]'s 1. A move also
    // changes the LAB: cnt[2] then gets 1 instead of 3, with or without the check, and the check
    // only decides whether cnt[1] itself keeps 9 or takes 1. With no hints at all there is no
    // representative, so the records are dropped and the 9s stay.
    const std::vector<CASE> cases = {
        {"unchanged LAB keeps its records", {}, k_skew_registers, "", "", "", {1, 2, 3, 1}, {true, true, true, true}},
        {"changed LAB without unchanged registers", {}, {}, "", "", "", {9, 9, 9, 9}, {false, false, false, false}},
        // cnt[0] is the first register of the signature they all share.
        {"a changed LAB takes its representative's width", {}, {"cnt[0]", "cnt[1]", "cnt[2]"}, "", "", "",
         {1, 1, 1, 1}, {true, true, true, true}},
        {"unplaced and unmodifiable atoms get nothing", {}, k_skew_registers, "", "cnt[2]", "cnt[1]", {1, 9, 9, 1},
         {true, false, false, true}},
        {"check before apply keeps a moved register", {"gande_qm_preserved_clock_skew_info_check_before_apply"},
         k_skew_registers, "cnt[1]", "", "", {1, 9, 1, 1}, {true, false, true, true}},
        {"without the check a moved register takes them", {}, k_skew_registers, "cnt[1]", "", "", {1, 1, 1, 1},
         {true, true, true, true}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        HUB_SETUP setup;
        for (const std::string& s : c.switches) setup.switch_on(s);
        SKEW_HUB hub(setup);
        const auto sites = hub.lab_sites();
        // cnt[1] and cnt[2] differ from cnt[0], so their results show whether a record was kept or
        // replaced by the representative's 1.
        const std::vector<int> saved = {1, 2, 3, 1};
        for (int i = 0; i < 4; ++i) {
            hub.place(hub.atom(k_skew_registers[i]), sites[i]);
            SKEW_HUB::settings(hub.atom(k_skew_registers[i]), 0, saved[i]);
        }
        // The hints record the sites before any move below; hinting later would make the moved
        // register look unchanged.
        for (const std::string& name : c.previous) hub.hint_here(hub.atom(name));
        ASSERT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
        hub.keep_lab_clock_routing();
        hub.take_snapshot();
        // 9 is none of the saved widths, so a register that still reads 9 had nothing applied.
        for (int i = 0; i < 4; ++i) SKEW_HUB::settings(hub.atom(k_skew_registers[i]), 0, 9);
        if (!c.moved.empty()) {
            // Within the LAB: it keeps its record through the revision.
            const auto all = hub.sites(hub.atom(c.moved));
            // The first four sites are held by the cnt registers, so the search starts after them
            // and stops at the next site with the same x and y.
            const auto other = std::find_if(all.begin() + 4, all.end(), [&](const std::array<int, 3>& site) {
                return site[0] == sites[0][0] && site[1] == sites[0][1];
            });
            ASSERT_NE(other, all.end());
            hub.place(hub.atom(c.moved), *other);
        }
        // Done after the snapshot, so the atom has a record and is passed over only because of its
        // state when the settings are applied.
        if (!c.unplaced.empty()) hub.atom(c.unplaced)->set_location(0, KRB_ATOM_NO_LOCATION);
        if (!c.unmodifiable.empty()) hub.atom(c.unmodifiable)->set_modifiable(false);
        const bool any = std::count(c.applied.begin(), c.applied.end(), true) != 0;
        // One register that takes its settings is enough for true; only the case without hints
        // expects false.
        EXPECT_EQ(GANDE_QUICKMEND_UTILITY::apply_previous_clk_skew_settings(&signature), any);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(SKEW_HUB::pulse_width_of(hub.atom(k_skew_registers[i])), c.expected[i]) << k_skew_registers[i];
            EXPECT_EQ(GANDE_QUICKMEND_UTILITY::node_should_preserve_clk_skew_settings(hub.atom(k_skew_registers[i])),
                      c.applied[i])
                << k_skew_registers[i];
        }
        if (!c.unmodifiable.empty()) hub.atom(c.unmodifiable)->set_modifiable(true);
    }
}

// On the first part the widths 2 and 3 follow the clock's name: a saved 2 becomes 3 on NCLK_2 and
// a saved 3 becomes 2 on CLK_0, while a width that already fits stays. Width 1 is left alone on
// either clock, and the other part gives back the saved 2 even on NCLK_2.
TEST(GandeQmClockSkew, PulseWidthFollowsTheLabClockOnTimingUtilityFamilies)
{
    struct CASE {
        const char* part;
        int saved;
        std::string clock;
        int expected;
    };
    for (const CASE& c : {CASE{"MDS20", 2, "NCLK_2", 3}, CASE{"MDS20", 3, "NCLK_2", 3}, CASE{"MDS20", 3, "CLK_0", 2},
                          CASE{"MDS20", 2, "CLK_1", 2}, CASE{"MDS20", 1, "NCLK_2", 1}, CASE{"KVS10", 2, "NCLK_2", 2}}) {
        SCOPED_TRACE(std::string(c.part) + " " + std::to_string(c.saved) + " " + c.clock);
        HUB_SETUP setup;
        setup.part = c.part;
        setup.design = std::string(c.part) == "MDS20" ? "incremental" : "counter";
        SKEW_HUB hub(setup);
        // Every register where it is (or at a free site), unchanged since
        // the previous fit; the first that may change is looked at.
        const std::vector<KRB_ATOM_NODE*> regs = hub.registers();
        // Atoms that may not change get no settings, so the register under test has to be a
        // modifiable one.
        const auto first = std::find_if(regs.begin(), regs.end(), [](const KRB_ATOM_NODE* n) { return n->is_modifiable(); });
        ASSERT_NE(first, regs.end());
        KRB_ATOM_NODE* reg = *first;
        const auto sites = hub.sites(reg);
        std::size_t next = 0;
        for (KRB_ATOM_NODE* node : regs) {
            // Registers that already have a location keep it. The others try sites in order until
            // one is held by no register; the position in the list carries over, so no site is
            // tried twice.
            while (node->get_location_index() == KRB_ATOM_NO_LOCATION) {
                const std::uint32_t gid = hub.gid_of(sites[next++]);
                bool taken = false;
                for (const KRB_ATOM_NODE* other : regs) taken = taken || other->get_location_index() == gid;
                if (!taken) node->set_location(0, gid);
            }
            // All registers are hinted, not just the one under test, since a single one without a
            // hint would make its LAB a changed one.
            hub.hint_here(node);
        }
        SKEW_HUB::settings(reg, 0, c.saved);
        ASSERT_TRUE(GANDE_QM_UTILITY::load_hints_if_required());
        hub.keep_lab_clock_routing();
        hub.take_snapshot();
        SKEW_HUB::settings(reg, 0, 9);
        // The name is set after the snapshot, so the width must be converted when it is applied
        // and not when it is saved. The hub's destructor resets the names for the next case.
        J4H4_TIMING_UTIL::set_register_clock_name(reg->get_id(), c.clock);
        DRIVER_SIGNATURE signature;
        EXPECT_TRUE(GANDE_QUICKMEND_UTILITY::apply_previous_clk_skew_settings(&signature));
        EXPECT_EQ(SKEW_HUB::pulse_width_of(reg), c.expected);
    }
}

TEST(GandeQmClockSkew, TenChangedRegistersAreListedUnlessVerbose)
{
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        HUB_SETUP setup;
        setup.design = "pr_nested";
        if (verbose) setup.switch_on("gande_qm_preserved_clock_skew_verbose");
        SKEW_HUB hub(setup);
        const std::vector<KRB_ATOM_NODE*> regs = hub.registers();
        // With ten registers or fewer the quiet and the verbose run would list the same lines.
        ASSERT_GT(regs.size(), 10u);
        const auto sites = hub.sites(regs.front());
        ASSERT_GE(sites.size(), regs.size());
        for (std::size_t i = 0; i < regs.size(); ++i) hub.place(regs[i], sites[i]);
        // No hints were given, so the registers all count as changed and each can produce a line.
        hub.take_snapshot();
        DRIVER_SIGNATURE signature;
        GANDE_QUICKMEND_UTILITY::apply_previous_clk_skew_settings(&signature);
        const std::size_t lines = hub.fixture.debug_lines_with("changed due to node").size();
        // The quiet run stops at exactly ten lines; the switch lifts that limit.
        if (verbose)
            EXPECT_GT(lines, 10u);
        else
            EXPECT_EQ(lines, 10u);
    }
}
