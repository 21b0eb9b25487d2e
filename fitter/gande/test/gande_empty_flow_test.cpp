// The empty flow: its keep filters and thresholds, its supported check, and
// hiding the locked atoms of preserved partitions from place and route and
// putting them back.
#include "gande_muv_fixture.h"
#include "gande_ksh_double.h"

#include "db_hep/hep_tb2_wud_info.h"
#include "db_hep/hep_util.h"
#include "db_jex/jex_empty_filter.h"
#include "db_jex/jex_empty_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_empty_filter.h"
#include "fitter/gande/gande_empty_thresholds.h"
#include "fitter/gande/gande_empty_util_impl.h"
#include "fitter/gande/gande_empty_utility.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_incremental_utility_impl.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_lut_ram_utility.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_msg/msg_test_support.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

// Keeps every atom but the named ones.
class HIDE_NAMED : public JEX_EMPTY_FILTER {
public:
    // The set holds bare pointers that are only compared, so the filter owns no atom. An empty set
    // hides nothing, which is how the threshold cases below get a filter that keeps the whole
    // netlist.
    explicit HIDE_NAMED(std::set<const KRB_ATOM_NODE*> hide) : m_hide(std::move(hide)) {}
    // True means keep: a named atom counts 1 in the set and is refused, any other counts 0 and is
    // accepted.
    bool accept(const KRB_ATOM_NODE* node) const override { return m_hide.count(node) == 0; }

private:
    std::set<const KRB_ATOM_NODE*> m_hide;
};

// Runs the test in a folder of its own: the debug dumps land there and go
// with it.
struct OWN_FOLDER {
    // The process id keeps parallel test programs apart and the counter keeps successive hubs of
    // one process apart, so no two share a folder. The counter is raised before use, so the first
    // folder ends in _1.
    OWN_FOLDER()
        : previous(std::filesystem::current_path()),
          folder(std::filesystem::temp_directory_path() /
                 ("veltrim_empty_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count)))
    {
        // The folder must exist before it becomes the current one, since current_path throws on a
        // missing path.
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    // Leaves the folder before deleting it, because some platforms refuse to remove the current
    // directory. The error_code overloads report failure through their argument instead of
    // throwing, which a destructor must not do.
    ~OWN_FOLDER()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path previous;
    std::filesystem::path folder;
    static inline int s_count = 0;
};

// A hub for one empty-flow case: it clears the partition states that outlive a hub, switches the
// flow's debug output on, and unlocks the whole netlist so that a case meets just the constraints
// it sets itself. Cases lock atoms with lock_region and lock_exact, run the flow, and read its
// debug lines through debug_count.
struct EMPTY_HUB {
    explicit EMPTY_HUB(const std::string& design = "counter", const std::string& part = "KVS10")
        : EMPTY_HUB(HUB_SETUP().of_design(design).on_part(part))
    {
    }
    explicit EMPTY_HUB(const HUB_SETUP& setup) : fixture(setup)
    {
        // Partition states are kept statically, so a state set by an earlier test would still hold
        // here. They are reset again in the destructor, for whatever runs next.
        JEX_QM_STATE_MANAGER::reset_partition_states();
        cfg_set_on("wud_empty_debug");
        // Every atom starts free.
        for (KRB_ATOM_NODE* atom : netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            design_()->apply_atom_location_constraint(atom->get_id(), BOXAL_LOCATION_CONSTRAINT());
    }
    // The body runs before the members are destroyed, so the global toolkit and statistics go
    // while the netlist in the fixture still exists.
    ~EMPTY_HUB()
    {
        JEX_EMPTY_UTIL::destroy();
        HEP_TB2_WUD_INFO::destroy();
        JEX_QM_STATE_MANAGER::reset_partition_states();
    }
    GANDE_ENV* env() const { return fixture.hub.get(); }
    KRB_ATOM_NETLIST* netlist() const { return env()->get_atom_netlist(); }
    GANDE_DESIGN* design_() const { return env()->get_design(); }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env(), name); }
    std::vector<KRB_ATOM_NODE*> atoms() const
    {
        std::vector<KRB_ATOM_NODE*> out;
        for (KRB_ATOM_NODE* a : netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) out.push_back(a);
        return out;
    }
    int nx() const { return env()->get_device()->get_nx(); }
    int ny() const { return env()->get_device()->get_ny(); }
    // Replaces the atom's constraint with one locked region. Both corners belong to the region:
    // (0,0) to (1,1) is 4 cells, as the percentages expected below show. With placement_lock the
    // constraint also carries the placement-lock source, which changes how the final keep test
    // treats the atom.
    void lock_region(const KRB_ATOM_NODE* a, int x0, int y0, int x1, int y1, bool placement_lock = false) const
    {
        BOXAL_LOCATION_CONSTRAINT c;
        c.add_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, BOXAL_LOCKED_CONSTRAINT::make_region(0, x0, y0, x1, y1));
        if (placement_lock) c.add_sources(CONSTRAINT_SOURCE_PLACEMENT_LOCK);
        design_()->apply_atom_location_constraint(a->get_id(), c);
    }
    // Pins the atom to a single x and y. Kept atoms locked this way do not stretch the keep box,
    // so cases use it to neutralise the atoms they are not about.
    void lock_exact(const KRB_ATOM_NODE* a, int x, int y) const
    {
        BOXAL_LOCATION_CONSTRAINT c;
        c.add_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, BOXAL_LOCKED_CONSTRAINT(0, x, y, 0));
        design_()->apply_atom_location_constraint(a->get_id(), c);
    }
    // Counts the lines that contain the fragment, not its occurrences. Lines add up from the hub's
    // construction on, so a message given twice in one test is expected as 1 and then as 2.
    int debug_count(const std::string& fragment) const
    {
        return static_cast<int>(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                                              [&](const std::string& l) { return l.find(fragment) != std::string::npos; }));
    }

    // Declared first, so it is built before the fixture and destroyed after it: files the fixture
    // writes to the current directory on either occasion land in the folder and are removed with
    // it.
    OWN_FOLDER own_folder;
    MUV_FIXTURE fixture;
    MSG_CAPTURE capture;
};

// A locked register of partition 0 with a cached location, in a partition
// that keeps everything and is not run by quickmend: one the filter may hide.
struct HIDEABLE_ATOM {
    // Meets all the conditions for hiding at once, so that a case can break a single one and see
    // the filter keep the atom. The filter gets the addresses of gids and records, so this object
    // must outlive it.
    explicit HIDEABLE_ATOM(const EMPTY_HUB& h) : atom(h.atom("cnt[0]"))
    {
        h.lock_region(atom, 0, 0, 1, 1);
        gids.insert(static_cast<std::uint32_t>(atom->get_id()), 5u);
        records[0].preserve_routing = true;
        records[0].preserve_tiles = true;
        // Set explicitly because the filter also looks at the quickmend state of the partition,
        // and with it switched on the atom is kept.
        JEX_QM_STATE_MANAGER::set_partition_quickmend_state(0, false, false, "");
    }
    KRB_ATOM_NODE* atom;
    GANDE_EMPTY_GID_MAP gids;
    // Indexed by partition number; the one entry is partition 0, and the cases pass the matching
    // count of 1 to the filter.
    GANDE_WUD_PARTITION_INFO records[1];
};

// The statistics of the last final test: initial keep, final keep,
// fullness, unfloorplanned.
std::vector<int> statistics()
{
    // The instance must have been made with create_instance before the final keep test runs. No
    // case expects -99, so that number turning up in the result fails the comparison.
    const HEP_TB2_WUD_INFO* info = HEP_TB2_WUD_INFO::get_instance();
    return {info->get_int_data(0, -99), info->get_int_data(1, -99), info->get_int_data(2, -99),
            info->get_int_data(3, -99)};
}

} // namespace

TEST(GandeEmptyFlow, KeepTestsMeasureWhatStaysAgainstTheThresholds)
{
    // One row of the table: the name goes into the failure trace, the design into the hub, and run
    // does the checking on a hub made for that row alone.
    struct CASE {
        const char* name;
        const char* design;
        std::function<void(EMPTY_HUB&)> run;
    };
    const CASE cases[] = {
        {"every atom accepted: initial keep 100 fails the default 25", "counter",
         [](EMPTY_HUB& h) {
             GANDE_EMPTY_THRESHOLDS record(h.env());
             HIDE_NAMED keep_all({});
             EXPECT_FALSE(gande_empty_initial_keep_test(record, &keep_all));
             // Nothing is hidden, so all atoms stay: 100 percent. The test passes when the
             // percentage is below the threshold, and 100 < 25 does not hold.
             EXPECT_EQ(record.initial_keep_percentage, 100);
             EXPECT_EQ(h.debug_count("WUD_EMPTY_THRESHOLD[INITIAL_KEEP_SET]: 100 < 25 => 0"), 1);
         }},
        {"threshold -1 passes and the line shows -1 and 1", "counter",
         [](EMPTY_HUB& h) {
             // Set before the record is built, as in the other cases that change a threshold. A
             // threshold of -1 switches the check off: the line prints 100 < -1 and still ends in
             // 1.
             cfg_set_value("wud_empty_threshold_initial_keep_set", "-1");
             GANDE_EMPTY_THRESHOLDS record(h.env());
             HIDE_NAMED keep_all({});
             EXPECT_TRUE(gande_empty_initial_keep_test(record, &keep_all));
             EXPECT_EQ(h.debug_count("WUD_EMPTY_THRESHOLD[INITIAL_KEEP_SET]: 100 < -1 => 1"), 1);
         }},
        {"a free unconstrained atom makes the keep box the whole grid", "counter",
         [](EMPTY_HUB& h) {
             // Hiding one atom leaves nearly the whole netlist, for example 90 percent of 10
             // atoms, so this check is switched off to let the other figures be looked at.
             cfg_set_value("wud_empty_threshold_final_keep_set", "-1");
             const std::vector<KRB_ATOM_NODE*> all = h.atoms();
             h.lock_region(all[0], 0, 0, 1, 1);
             std::vector<KRB_ATOM_NODE*> hide{all[0]};
             GANDE_EMPTY_THRESHOLDS record(h.env());
             // The final keep test leaves its figures in this instance, from which statistics()
             // reads them, so it has to exist before the call.
             HEP_TB2_WUD_INFO::create_instance();
             EXPECT_TRUE(gande_empty_final_keep_test(record, &hide));
             // The walk stops at the first free atom.
             EXPECT_EQ(h.debug_count("Free node"), 1);
             const int n = static_cast<int>(all.size());
             // The initial keep is 0 because the initial test was not run on this record. The last
             // figure is the hidden region's 4 cells as a share of the box, here the whole grid:
             // on a 10 by 10 grid it would be 4.
             EXPECT_EQ(statistics(), (std::vector<int>{0, (n - 1) * 100 / n, 0, 4 * 100 / (h.nx() * h.ny())}));
             // The final test marks the atoms of the hide list with the hidden flag and leaves
             // kept atoms unmarked.
             EXPECT_TRUE(all[0]->test_flags(GANDE_EMPTY_HIDDEN_FLAG));
             EXPECT_FALSE(all[1]->test_flags(GANDE_EMPTY_HIDDEN_FLAG));
         }},
        {"all remaining atoms exactly locked: empty box", "counter",
         [](EMPTY_HUB& h) {
             cfg_set_value("wud_empty_threshold_final_keep_set", "-1");
             const std::vector<KRB_ATOM_NODE*> all = h.atoms();
             h.lock_region(all[0], 0, 0, 1, 1);
             // Atoms with an even index get an exact lock and those with an odd index a region
             // with the placement-lock source, so both ways of counting as fixed are covered. A
             // plain region here would open up a keep box.
             for (std::size_t i = 1; i < all.size(); ++i) {
                 if (i % 2 == 0) h.lock_exact(all[i], 1, 1);
                 else h.lock_region(all[i], 2, 2, 3, 3, true);
             }
             std::vector<KRB_ATOM_NODE*> hide{all[0]};
             GANDE_EMPTY_THRESHOLDS record(h.env());
             // Not zero on purpose: a fullness of 0 then comes from the empty box and not from a
             // zero numerator. Were the 2..3 regions counted, the box would have 4 cells and the
             // fullness would be 40 * 100 / (4 * 50) = 20.
             record.initial_keep_percentage = 40;
             HEP_TB2_WUD_INFO::create_instance();
             EXPECT_TRUE(gande_empty_final_keep_test(record, &hide));
             EXPECT_EQ(h.debug_count("Free node"), 0);
             EXPECT_EQ(statistics()[2], 0);
             EXPECT_EQ(statistics()[3], 0);
             // No threshold was set for this figure, so the 100 is its default.
             EXPECT_EQ(h.debug_count("WUD_EMPTY_THRESHOLD[UNFLOORPLANNED]: 0 < 100 => 1"), 1);
             // The fullness default is -1, which switches the check off: 0 < -1 is false, yet the
             // result is 1.
             EXPECT_EQ(h.debug_count("WUD_EMPTY_THRESHOLD[FULLNESS]: 0 < -1 => 1"), 1);
         }},
        {"overlapping hidden regions count once; the fullness of what is left", "counter",
         [](EMPTY_HUB& h) {
             const std::vector<KRB_ATOM_NODE*> all = h.atoms();
             // The first two regions have 4 cells each and share (1,1), so together they cover 4 +
             // 4 - 1 = 7 cells. The third atom stays and its region makes the keep box 0..3 by
             // 0..3, which is 16 cells.
             h.lock_region(all[0], 0, 0, 1, 1);
             h.lock_region(all[1], 1, 1, 2, 2);
             h.lock_region(all[2], 0, 0, 3, 3);
             // Exact locks keep the remaining atoms from widening the box, which would change the
             // 16.
             for (std::size_t i = 3; i < all.size(); ++i) h.lock_exact(all[i], 1, 1);
             std::vector<KRB_ATOM_NODE*> hide{all[0], all[1]};
             cfg_set_value("wud_empty_threshold_unfloorplanned", "40");
             GANDE_EMPTY_THRESHOLDS record(h.env());
             record.initial_keep_percentage = 20;
             HEP_TB2_WUD_INFO::create_instance();
             // 7 of 16 cells: 43 percent, above 40.
             EXPECT_FALSE(gande_empty_final_keep_test(record, &hide));
             // 7 * 100 / 16 is 43.75, cut to 43. The figures are recorded even though the test as
             // a whole answers false.
             EXPECT_EQ(statistics()[3], 43);
             // Fullness sets the initial keep against the cells left after the hidden ones are
             // taken out of the box: 2000 / (9 * 50) = 2000 / 450, which integer division makes 4.
             EXPECT_EQ(statistics()[2], 20 * 100 / ((16 - 7) * 50));
         }},
        {"cells outside the keep box do not count", "counter",
         [](EMPTY_HUB& h) {
             cfg_set_value("wud_empty_threshold_final_keep_set", "-1");
             const std::vector<KRB_ATOM_NODE*> all = h.atoms();
             // The hidden region has 16 cells, 2..5 each way, but the box set by the kept atom
             // ends at 3. Only 2..3 by 2..3 overlaps, so 4 of 16 cells count and the expected
             // share is 25 percent; counting the whole region would give 100.
             h.lock_region(all[0], 2, 2, 5, 5);
             h.lock_region(all[1], 0, 0, 3, 3);
             for (std::size_t i = 2; i < all.size(); ++i) h.lock_exact(all[i], 1, 1);
             std::vector<KRB_ATOM_NODE*> hide{all[0]};
             GANDE_EMPTY_THRESHOLDS record(h.env());
             HEP_TB2_WUD_INFO::create_instance();
             EXPECT_TRUE(gande_empty_final_keep_test(record, &hide));
             EXPECT_EQ(statistics()[3], 25);
         }},
        {"atoms of a quickmend partition are always kept", "counter",
         [](EMPTY_HUB& h) {
             HIDEABLE_ATOM x(h);
             // One filter serves all three checks below. Its answer follows the later changes to
             // the quickmend state and to the record, so both are looked up at the time of the
             // question and not copied at construction.
             const GANDE_EMPTY_FILTER filter(&x.gids, x.records, 1);
             KRB_ATOM_NODE* reg = x.atom;
             EXPECT_FALSE(filter.accept(reg));
             JEX_QM_STATE_MANAGER::set_partition_quickmend_state(0, true, false, "");
             EXPECT_TRUE(filter.accept(reg));
             // Partitions that do not keep everything keep their atoms.
             JEX_QM_STATE_MANAGER::set_partition_quickmend_state(0, false, false, "");
             // Both preserve flags are still set; being imported is enough for the partition not
             // to count as one that keeps everything.
             x.records[0].is_imported = true;
             EXPECT_TRUE(filter.accept(reg));
         }},
        {"an atom of no partition is kept", "counter",
         [](EMPTY_HUB& h) {
             HIDEABLE_ATOM x(h);
             KRB_ATOM_NODE* reg = x.atom;
             KSH_BOUNDARY_PORT_MANAGER* real = HEP_UTIL::get_boundary_port_manager(false);
             // The double wraps the real manager and reports the atoms in its open set as
             // belonging to no partition. The hideable atom is otherwise unchanged, so the answer
             // can flip for this reason alone.
             KSH_WITH_OPEN_ATOMS manager(real);
             manager.open.insert(reg);
             HEP_UTIL::set_boundary_port_manager_for_test(&manager);
             const GANDE_EMPTY_FILTER filter(&x.gids, x.records, 1);
             EXPECT_TRUE(filter.accept(reg));
             // Must happen before the double goes out of scope, or the global pointer would be
             // left dangling. The check before it is non-fatal, so this line is reached even when
             // that check fails.
             HEP_UTIL::set_boundary_port_manager_for_test(nullptr);
             // The counter-check: with the real manager back, the same atom and records are hidden
             // again.
             EXPECT_FALSE(GANDE_EMPTY_FILTER(&x.gids, x.records, 1).accept(reg));
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A new hub for each row keeps locks, hidden flags and statistics of one case out of the
        // next.
        EMPTY_HUB hub(c.design);
        c.run(hub);
    }
}

namespace {

// A toolkit that, when it shows, also gives back an atom it never hid (the
// fitter saved no constraint for it).
class TOOLKIT_WITH_EXTRA_ATOM : public JEX_EMPTY_UTIL {
public:
    // The type comes from an atom of the design, so that the extra atom is of a kind the netlist
    // already holds.
    TOOLKIT_WITH_EXTRA_ATOM(KRB_ATOM_NETLIST* netlist, int family, KRB_ATOM_TYPE type)
        : JEX_EMPTY_UTIL(netlist, family), m_type(type)
    {
    }
    // Lets the real toolkit restore its atoms first, then adds one more to the netlist and to the
    // insert list. The caller therefore handles it like a restored atom and looks for a saved
    // constraint that does not exist.
    void show(std::vector<KRB_ATOM_NODE*>& insert, std::vector<KRB_ATOM_NODE*>& remove, bool success) override
    {
        JEX_EMPTY_UTIL::show(insert, remove, success);
        KRB_ATOM_NODE* extra = KRB_ATOM_FACTORY::create_node(static_cast<int>(m_type), true);
        extra->set_instance_name("extra~reg");
        get_netlist()->add_node(extra, true);
        insert.push_back(extra);
        extra_id = extra->get_id();
    }
    // Stays -1 until show has run; the test reads it afterwards to find the atom and its debug
    // line.
    int extra_id = -1;

private:
    KRB_ATOM_TYPE m_type;
};

// A compile in which two registers and a third one only cached keep their
// post-fit locations under locks, with every threshold switched off.
struct FLOW_HUB : EMPTY_HUB {
    // Families with pre-fitter periphery support (trait 151) run no empty
    // flow.
    FLOW_HUB() : EMPTY_HUB(HUB_SETUP().of_design("counter").without_trait(151))
    {
        // With the thresholds off, the percentages of this tiny design cannot stop the flow, and
        // the filter alone decides what is hidden.
        for (const char* key : {"wud_empty_threshold_initial_keep_set", "wud_empty_threshold_final_keep_set",
                                "wud_empty_threshold_unfloorplanned"})
            cfg_set_value(key, "-1");
        const MOLP_PLACE_INFO* place =
            YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_place_info();
        int x = 1;
        // The three registers go to columns 1, 2 and 3 of row 1, each into the first top-level
        // block there. Each is locked to that one cell with the placement-lock source, so lock and
        // location agree.
        for (KRB_ATOM_NODE* reg : {hidden[0], hidden[1], temporary}) {
            const MOLP_GID gid = place->get_top_level_blocks_at_coordinate(x, 1).front();
            reg->set_location(static_cast<int>(place->get_place_block(gid)->get_element_enum()), gid);
            lock_region(reg, x, 1, x, 1, true);
            ++x;
        }
        utility = std::make_unique<GANDE_EMPTY_UTILITY>(nullptr);
        // The cache is filled from the current placement, so this call has to come after the loop
        // that places the registers and before the temporary one is cleared.
        utility->cache_postfit_gids();
        // Cached, but not placed now: only the temporary placement places it.
        temporary->clear_location();
        vpr = kwf_drl_kwf_wrapper_make_detached();
        // Routing constraints have to be registered before a hide set is determined; without them
        // nothing is chosen, as the next test but one shows.
        utility->register_kwf(vpr, kwf_drl_kwf_wrapper_make_detached());
    }
    ~FLOW_HUB()
    {
        // The utility has been given vpr, so it goes first and the wrapper is deleted after it.
        utility.reset();
        kwf_drl_kwf_wrapper_delete(vpr);
    }
    // Placement and constraints of the whole netlist by atom id. The defaulted comparison looks at
    // both maps, so an atom that is missing, that came back under another id, or that was moved or
    // unlocked makes two states differ. Netlist order does not matter.
    struct STATE {
        std::map<int, std::uint32_t> locations;
        std::map<int, BOXAL_LOCATION_CONSTRAINT> constraints;
        bool operator==(const STATE&) const = default;
    };
    STATE state() const
    {
        STATE s;
        for (const KRB_ATOM_NODE* a : atoms()) {
            s.locations[a->get_id()] = a->get_location_index();
            s.constraints[a->get_id()] = design_()->get_atom_location_constraint(a->get_id());
        }
        return s;
    }
    // Compares pointers and never looks into the atom, so it can be asked about an atom that has
    // been taken out of the netlist.
    bool in_netlist(const KRB_ATOM_NODE* a) const
    {
        const std::vector<KRB_ATOM_NODE*> all = atoms();
        return std::find(all.begin(), all.end(), a) != all.end();
    }

    // These initialisers run after the EMPTY_HUB base is built and before the constructor body, so
    // the netlist is there to search and the body can already place the atoms.
    KRB_ATOM_NODE* hidden[2] = {atom("cnt[0]"), atom("cnt[1]")};
    KRB_ATOM_NODE* temporary = atom("cnt[2]");
    KWF_INTERFACE_WRAPPER* vpr = nullptr;
    std::unique_ptr<GANDE_EMPTY_UTILITY> utility;
};

} // namespace

TEST(GandeEmptyFlow, HiddenAtomsComeBackWithTheirLocationsAndConstraints)
{
    FLOW_HUB hub;
    ASSERT_TRUE(hub.utility->is_empty_flow_enabled());
    // Taken after the constructor has cleared the temporary register, so the final comparison also
    // demands that this register is unplaced again.
    const FLOW_HUB::STATE start = hub.state();
    ASSERT_TRUE(hub.utility->determine_hide_set(new HIDE_NAMED({hub.hidden[0], hub.hidden[1]})));
    EXPECT_TRUE(hub.utility->has_locked_nodes());
    // Being chosen is enough for is_empty_node; the atoms have not left the netlist yet.
    EXPECT_TRUE(hub.utility->is_empty_node(hub.hidden[0]));
    EXPECT_FALSE(hub.utility->is_empty_node(hub.temporary));
    // The temporary placement is undone; what was placed stays placed.
    EXPECT_FALSE(hub.temporary->is_placed());
    EXPECT_TRUE(hub.hidden[0]->is_placed());
    // A second call changes nothing.
    EXPECT_TRUE(hub.utility->determine_hide_set(new HIDE_NAMED({hub.temporary})));
    EXPECT_FALSE(hub.utility->is_empty_node(hub.temporary));
    EXPECT_TRUE(hub.utility->is_empty_node(hub.hidden[1]));

    EXPECT_TRUE(hub.utility->hide_locked_nodes());
    // Hiding takes the atoms out of the netlist but does not destroy them: the same pointers are
    // found there again after the show.
    EXPECT_FALSE(hub.in_netlist(hub.hidden[0]));
    EXPECT_FALSE(hub.in_netlist(hub.hidden[1]));
    EXPECT_TRUE(JEX_EMPTY_UTIL::get_instance()->is_active());

    EXPECT_TRUE(hub.utility->show_locked_nodes(true, false));
    EXPECT_TRUE(hub.in_netlist(hub.hidden[0]));
    // This message belongs to a failed place and route, so a successful show must not give it.
    EXPECT_FALSE(hub.capture.has_message(171168));
    // Compares ids, locations and constraints for the whole netlist, so a side effect on an atom
    // that was never hidden would be caught too.
    EXPECT_TRUE(hub.state() == start);
    EXPECT_FALSE(hub.utility->is_empty_node(hub.hidden[0]));
    // Nothing is in force any more: a second show does nothing.
    EXPECT_TRUE(hub.utility->show_locked_nodes(true, false));
}

TEST(GandeEmptyFlow, NothingIsHiddenWithoutRegisteredConstraintsOrCachedLocations)
{
    EMPTY_HUB hub;
    GANDE_EMPTY_UTILITY utility(nullptr);
    // No routing constraints registered: nothing is chosen.
    EXPECT_TRUE(utility.determine_hide_set(new HIDE_NAMED({hub.atom("cnt[0]")})));
    EXPECT_FALSE(utility.is_empty_node(hub.atom("cnt[0]")));
    // False tells the caller that no atom was hidden; the step before it still answered true,
    // since choosing nothing is not an error.
    EXPECT_FALSE(utility.hide_locked_nodes());
    EXPECT_EQ(hub.debug_count("GANDE_EMPTY: Nothing to hide!"), 1);
    // Registered, but no locations cached: nothing either.
    KWF_INTERFACE_WRAPPER* vpr = kwf_drl_kwf_wrapper_make_detached();
    utility.register_kwf(vpr, kwf_drl_kwf_wrapper_make_detached());
    EXPECT_TRUE(utility.determine_hide_set(nullptr));
    EXPECT_FALSE(utility.hide_locked_nodes());
    EXPECT_EQ(hub.debug_count("GANDE_EMPTY: Nothing to hide!"), 2);
    kwf_drl_kwf_wrapper_delete(vpr);
}

TEST(GandeEmptyFlow, AFailedFitPutsTheAtomsBackAndKeepsTheRoutingForARetry)
{
    for (const bool from_hide : {false, true}) {
        SCOPED_TRACE(from_hide ? "failure inside hide" : "failed place and route");
        FLOW_HUB hub;
        GANDE_INCREMENTAL_UTILITY_IMPL* incremental = hub.env()->get_netlist_reuse_utility()->get_impl();
        // Removed up front, so that finding the file after the show proves that this pass wrote
        // it.
        KWF_DB_MANAGER::remove_yem(incremental->get_retry_kwf_path());
        // Made by the factory, unlike the detached wrappers elsewhere, and given one net so that
        // there is routing to save for the retry.
        KWF_INTERFACE_WRAPPER* current = kwf_drl_kwf_wrapper_factory();
        current->add_net(KWF_NET{"q", "cnt[0]", 0, {KWF_STEP{{7}}}, {}, MOLP_ILLEGAL_GID});
        // A LUT-RAM utility with a record in its table: the reset starts a
        // new, empty table.
        GANDE_LUT_RAM_UTILITY::create_utility(0);
        GANDE_LUT_RAM_UTILITY::get_utility()->get_lut_ram_kub_table()->add_netlist_modification(GANDE_KUB_NETLIST_MOD());
        ASSERT_EQ(GANDE_LUT_RAM_UTILITY::get_utility()->get_lut_ram_kub_table()->get_num_modifications(), 1);
        auto* toolkit = new TOOLKIT_WITH_EXTRA_ATOM(hub.netlist(), 45, hub.hidden[0]->get_atom_type());
        // Installed before the hide set is determined, so that the utility works with this
        // toolkit. The unique_ptr hands over ownership; the raw pointer stays usable until the
        // hub's destructor destroys the instance.
        JEX_EMPTY_UTIL::install_instance(std::unique_ptr<JEX_EMPTY_UTIL>(toolkit));
        ASSERT_TRUE(hub.utility->determine_hide_set(new HIDE_NAMED({hub.hidden[0], hub.hidden[1]})));
        ASSERT_TRUE(hub.utility->hide_locked_nodes());
        // The first argument says that the fit failed, the second whether the failure arose while
        // hiding. The answer is true in both passes because it is about restoring the atoms, not
        // about the fit.
        EXPECT_TRUE(hub.utility->show_locked_nodes(false, from_hide));
        // A failure inside hide is not reported with this message; only the failed place and route
        // is.
        EXPECT_EQ(hub.capture.has_message(171168), !from_hide);
        EXPECT_EQ(GANDE_LUT_RAM_UTILITY::get_utility()->get_lut_ram_kub_table()->get_num_modifications(), 0);
        GANDE_LUT_RAM_UTILITY::destroy_utility();
        // Clears the environment's pointer to the utility just destroyed, so that the second pass
        // does not start with a stale one.
        BOXAL_ENV::set_lut_ram_utility(nullptr);
        EXPECT_TRUE(KWF_DB_MANAGER::exists_yem(incremental->get_retry_kwf_path()));
        EXPECT_TRUE(hub.in_netlist(hub.hidden[1]));
        // The atom the toolkit gave back without a saved constraint has none.
        EXPECT_EQ(hub.debug_count("EMPTY failed to restore location constraints for " +
                                  std::to_string(toolkit->extra_id)),
                  1);
        EXPECT_FALSE(hub.design_()->get_atom_location_constraint(toolkit->extra_id).has_any_constraint(
            CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        // The counterpart to the check above: a hidden atom does have its lock back, so the
        // missing constraint on the extra atom is not a general loss.
        EXPECT_TRUE(hub.design_()->get_atom_location_constraint(hub.hidden[1]->get_id()).has_any_constraint(
            CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING));
        KWF_DB_MANAGER::remove_yem(incremental->get_retry_kwf_path());
        // Resets the global wrapper pointer, so that the current routing of this pass is not seen
        // by the next pass or test.
        kwf_drl_set_kwf_wrapper_ptr(nullptr);
    }
}

// The supported check: families without the flow, a user routing-constraint
// file, and what the check lets through.
TEST(GandeEmptyFlow, TheFlowRunsOnlyWhereItIsSupported)
{
    {
        EMPTY_HUB hub("partitioned", "MDS20");
        GANDE_EMPTY_UTILITY utility(nullptr);
        EXPECT_FALSE(utility.is_empty_flow_enabled());
        EXPECT_EQ(hub.debug_count("GANDE_EMPTY: family 47 not supported!"), 1);
        KWF_INTERFACE_WRAPPER* vpr = kwf_drl_kwf_wrapper_make_detached();
        KWF_INTERFACE_WRAPPER* re = kwf_drl_kwf_wrapper_make_detached();
        // On an unsupported family the registration is ignored: both getters stay null, and the
        // two wrappers remain for the test to delete.
        utility.register_kwf(vpr, re);
        EXPECT_EQ(utility.get_impl()->get_re_kwf(), nullptr);
        EXPECT_EQ(utility.get_impl()->get_vpr_kwf(), nullptr);
        kwf_drl_kwf_wrapper_delete(vpr);
        kwf_drl_kwf_wrapper_delete(re);
    }
    const std::filesystem::path user_kwf =
        std::filesystem::temp_directory_path() / ("veltrim_user_" + std::to_string(::getpid()) + ".kwf");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the setup below names it.
    std::ofstream(user_kwf) << "\n";
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "user file allowed" : "user file");
        HUB_SETUP setup;
        setup.design = "counter";
        setup.set(891, user_kwf.string());
        // A plain fixture instead of an EMPTY_HUB, so this loop brings its own capture and has to
        // destroy the toolkit itself at the end of each pass.
        MUV_FIXTURE fixture(setup);
        MSG_CAPTURE capture;
        if (allowed) cfg_set_on("wud_empty_allowed_with_user_kwf");
        GANDE_EMPTY_UTILITY utility(nullptr);
        EXPECT_EQ(utility.is_empty_flow_enabled(), allowed);
        EXPECT_EQ(capture.has_debug("GANDE_EMPTY: Not supported with user KWF file"), !allowed);
        // Shows that the refusal is due to the user file and not to the family, whose message ends
        // this way.
        EXPECT_FALSE(capture.has_debug("not supported!"));
        JEX_EMPTY_UTIL::destroy();
    }
    std::filesystem::remove(user_kwf);
}

// The debug dumps are never written through a symbolic link: the link and
// what it points to stay as they were.
TEST(GandeEmptyFlow, DebugDumpsAreNotWrittenThroughSymbolicLinks)
{
    FLOW_HUB hub;
    // The hub has made its own folder the current directory, so the relative dump names used below
    // lie beside this target.
    const std::filesystem::path target = hub.own_folder.folder / "elsewhere";
    std::ofstream(target) << "kept\n";
    // The link has to be in place before the hide call, which is when a dump of this name would be
    // written.
    std::filesystem::create_symlink(target, "hide_locked_nodes.pre");
    ASSERT_TRUE(hub.utility->determine_hide_set(new HIDE_NAMED({hub.hidden[0]})));
    ASSERT_TRUE(hub.utility->hide_locked_nodes());
    EXPECT_TRUE(hub.utility->show_locked_nodes(true, false));
    // symlink_status looks at the link itself; a status call that follows links would report the
    // target and miss a replaced link.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status("hide_locked_nodes.pre")));
    // Reading the target back proves that nothing was written through the link: an overwritten
    // file would not start with the original line.
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "kept");
    // The other dumps were written.
    EXPECT_TRUE(std::filesystem::is_regular_file("hide_locked_nodes.post"));
    EXPECT_EQ(hub.debug_count("not writing hide_locked_nodes.pre through a symbolic link"), 1);
}

// The filter of post-fit partitions keeps what is not exactly locked there,
// and everything elsewhere.
TEST(GandeEmptyFlow, ThePostFitFilterHidesOnlyExactlyLockedPostFitAtoms)
{
    EMPTY_HUB hub("incremental", "MDS20");
    cfg_set_on("wud_empty_debug_hide");
    KRB_ATOM_NODE* locked = hub.atom("u_core|stage1");      // core: a previous fit's placement and routing
    KRB_ATOM_NODE* unlocked = hub.atom("u_core|inv~comb");
    KRB_ATOM_NODE* elsewhere = hub.atom("u_pr|r2");           // pr: placement only
    // All three atoms get the same bit, so the different answers below come from the kind of lock
    // and from the partition alone. The legality check comes first because the bit has to exist
    // for the atom type.
    for (KRB_ATOM_NODE* a : {locked, unlocked, elsewhere}) {
        ASSERT_TRUE(a->bit_is_legal(46));
        a->set_bit(46);
    }
    hub.lock_exact(locked, 1, 1);
    hub.lock_exact(elsewhere, 2, 2);
    hub.lock_region(unlocked, 0, 0, 3, 3);
    const GANDE_WUD_EMPTY_FILTER filter(hub.env());
    EXPECT_FALSE(filter.accept(locked));
    EXPECT_TRUE(filter.accept(unlocked));
    EXPECT_TRUE(filter.accept(elsewhere));
    EXPECT_TRUE(filter.accept(hub.atom("clk~ibuf")));
    // Only the region-locked atom of the post-fit partition is reported. The atom elsewhere and
    // the input buffer are kept without a message.
    EXPECT_EQ(hub.debug_count("Unlocked node found in post-fit partition"), 1);
}
