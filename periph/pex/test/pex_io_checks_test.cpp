// The module's whole-design I/O checks, the I/O rules report and the
// exported I/O entry points.
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_legality.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_atom_legality_plugin.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_io_entry_points.h"
#include "periph/pex/pex_io_rule_rpt_collector.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph_jov/jov_env.h"
#include "periph_marku/marku_defaults.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "pex_io_test_world.h"
#include "vlg_kolv/kolv.h"
#include "vlg_dev/dev_migration_info.h"
#include "vlg_dev/dev_part_manager.h"

#include <map>
#include <set>

namespace {

constexpr int PEX_CK_SE = 5;

// Location constraints of the tests: the atoms given an exact location, and
// the framework location (with its pad's global id) each is constrained to.
class PEX_CK_CONSTRAINTS : public MARKU_DEFAULT_LOCATION_CONSTRAINTS {
public:
    PEX_CK_CONSTRAINTS() : MARKU_DEFAULT_LOCATION_CONSTRAINTS(nullptr) {}
    bool is_user_hard_constraint_exact(const KRB_ATOM_NODE* atom) override { return exact.count(atom->get_id()) != 0; }
    // An exact location counts as a hard constraint too. An id in `user` alone stands for an atom
    // that is constrained but not to one exact location, like the pins that the KVS10 test assigns
    // to a bank.
    bool has_user_hard_constraint(const KRB_ATOM_NODE* atom) override
    {
        return exact.count(atom->get_id()) != 0 || user.count(atom->get_id()) != 0;
    }
    // An atom with no entry in `at` gets a default-constructed region, even when its id is in
    // `user`, so a region left over in the caller's variable is overwritten either way.
    void get_atom_region_constraint(const KRB_ATOM_NODE* atom, ZUD_REGION_CONSTRAINT& region) override
    {
        const auto it = at.find(atom->get_id());
        region = it == at.end() ? ZUD_REGION_CONSTRAINT() : ZUD_REGION_CONSTRAINT(it->second, ZUD_SYMBOL::NULL_VALUE);
    }
    // An id in here needs an entry in `at` as well, or the atom would claim an exact location and
    // then give an empty region; place() writes both.
    std::set<int> exact;
    std::set<int> user;
    std::map<int, ZUD_LOCATION*> at;
};

// Gives the checks of PEX_BASE a concrete module fed from a test world. Build the world first: the
// constructor reads the pad information of the current device, which the world installs. The
// constraints are passed in separately, so a test decides what the module sees as placed.
class PEX_CK_MODULE : public PEX_BASE {
public:
    PEX_CK_MODULE(PEX_IO_TEST_WORLD& w, CMP_FACADE* cmp, MARKU_LOCATION_CONSTRAINTS* constraints)
    {
        m_io.reset(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
        FRAMEWORK_DATA data;
        data.atom_netlist = &w.netlist;
        // The framework data carries only a raw pointer; m_io keeps the ownership, so the utility
        // lives as long as the module.
        data.hep_atom_io = m_io.get();
        data.amu = &w.amu;
        data.family = DEV_FAMILY_KORVEL;
        data.cmp = cmp;
        data.pad_info = YUST_UTILITY::get_current_device()->get_pad_info();
        data.location_constraints = constraints;
        set_framework_data(data);
    }
    const std::string& module_name() const override { return m_name; }

private:
    std::string m_name = "PEX_CK_MODULE";
    std::unique_ptr<HEP_ATOM_IO> m_io;
};

// A Korvel design with a standard, two banks and `pads` device pads (global
// ids 1000 and up), a compile with its report, and the flow environment.
struct PEX_CK_WORLD : PEX_IO_TEST_WORLD {
    // The steps depend on each other: the device is described completely and installed, then
    // migration data is attached to the installed device, and last the flow environment is rebuilt
    // around this world's compile, netlist and constraints. Change pads or rules above install().
    explicit PEX_CK_WORLD(int pads = 4, bool migration = false) : PEX_IO_TEST_WORLD(DEV_FAMILY_KORVEL)
    {
        DEV_IO_STANDARD_DESC* se = device.add_standard(PEX_CK_SE, 12);
        // Pads alternate between the banks: with the default four, P0 and P2 fall in bank 0 and P1
        // and P3 in bank 1. That gives the "2 locations available" the pins-per-bank test expects.
        for (int i = 0; i < pads; ++i) {
            DEV_PAD* pad = device.add_pad({se});
            pad->set_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID, 1000 + i);
            pad->set_string_data(0, "P" + std::to_string(i));
            pad->set_int_data(2, i % 2); // its bank
        }
        device.pads().set_int_data(4, 2);
        device.pads().set_vec_string_data(0, {"IOBANK_1", "IOBANK_2"});
        // Four rules go in, but the report tests expect three. IO_000009, of kind 2, is the one
        // missing from the expected matrix header, so it shows that a rule the report doesn't know
        // is left out. Columns are kind, id and category.
        for (auto [kind, id, category] : {std::tuple{0, "IO_000001", 0}, {3, "IO_000002", 1}, {8, "IO_000004", 2},
                                          {2, "IO_000009", 2}}) {
            DEV_IO_RULE* rule = device.pads().add_io_rule(static_cast<DEV_IO_RULE_ENUM>(kind));
            rule->set_string_data(0, id);
            rule->set_string_data(1, std::string("rule ") + id);
            rule->set_int_data(1, category);
            rule->set_int_data(2, 1);
            rule->set_int_data(3, 1);
        }
        device.install();
        // Has to follow install(), because it changes the current device; the accessor returns it
        // as const, hence the cast. Tests that ask for migration see an extra "Device" column in
        // the rules table.
        if (migration)
            const_cast<DEV_DEVICE*>(YUST_UTILITY::get_current_device())
                ->set_migration_info(std::make_unique<DEV_MIGRATION_INFO>(std::vector<std::string>{"OTHER"}, false));
        cmp.set_cap_inst(ns.get());
        MARKU_ENV* env = MARKU_ENV::get();
        MARKU_ENV::destroy();
        (void)env;
        // The environment is shared by the whole process, so building a second world replaces the
        // first one's. Keep only one world alive at a time.
        env = MARKU_ENV::create(&cmp);
        env->set_family(DEV_FAMILY_KORVEL);
        env->set_amu(&amu);
        env->set_netlist(&netlist);
        env->set_location_constraints(&constraints);
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
        PEX_IO_RULE_RPT_COLLECTOR::reset_for_test();
    }
    ~PEX_CK_WORLD()
    {
        // The constructor clears what an earlier test left behind; clearing again here keeps a
        // plugin loaded by this test from reaching the next one.
        HEP_ATOM_LEGALITY::reset_for_test();
        PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
    }

    // Constrains the atom exactly to device pad i.
    void place(const KRB_ATOM_NODE* atom, int i)
    {
        // The reference is to the map slot, which operator[] creates as null on first use, so the
        // assignment below fills the cache. Atoms placed on the same i therefore share one
        // location object. For i = 2 it is named "P2" with payload 1002, the global id the
        // constructor gave that pad.
        ZUD_LOCATION*& location = locations[i];
        if (location == nullptr) {
            location = zud_device.create_location(ZUD_SYMBOL::use("PAD"), "P" + std::to_string(i));
            location->set_payload(1000 + i);
        }
        constraints.exact.insert(atom->get_id());
        constraints.at[atom->get_id()] = location;
    }
    KRB_ATOM_NODE* pin(const std::string& name, const std::string& direction)
    {
        KRB_ATOM_NODE* pad = add_pad(name, direction);
        set_standard(pad, PEX_CK_SE);
        // The expected report rows and messages identify pins by this name. Pads added with add()
        // directly don't get it.
        HEP_ATOM_IO::set_user_pin_name(pad, name);
        return pad;
    }
    const KUB_TABLE_OBJECT* table(const std::string& name)
    {
        // Gives null when the report has no such table, which the first test relies on to show
        // that nothing was reported.
        return kub_get_table_by_name(cmp.get_report()->get_current_folder(), name);
    }
    static std::vector<std::vector<std::string>> rows(const KUB_TABLE_OBJECT* table)
    {
        std::vector<std::vector<std::string>> out;
        // The header is row 0 of the result, so expected sizes are one more than the data rows. A
        // null table gives an empty list, and the size assertion then fails before a row is
        // indexed.
        for (int i = 0; table != nullptr && i < table->get_number_of_rows(); ++i)
            out.push_back(table->get_row(i)->get_texts());
        return out;
    }

    CMP_FACADE cmp{"pex_ck", ".", "pex_ck"};
    PEX_CK_CONSTRAINTS constraints;
    ZUD_DEVICE zud_device;
    std::map<int, ZUD_LOCATION*> locations;
};

} // namespace

TEST(PexIoChecks, MissingLocationsAreListedOncePerPin)
{
    {
        // The inner block ends this world before the next one is built, as both use the same
        // process-wide environment.
        PEX_CK_WORLD w;
        PEX_CK_MODULE module(w, &w.cmp, &w.constraints);
        w.place(w.pin("a", "in"), 0);
        w.place(w.pin("b", "out"), 1);
        MSG_CAPTURE capture;
        module.report_missing_location_assignments();
        EXPECT_TRUE(capture.messages.empty());
        EXPECT_EQ(w.table("I/O Assignment Warnings"), nullptr);
    }
    PEX_CK_WORLD w;
    PEX_CK_MODULE module(w, &w.cmp, &w.constraints);
    w.place(w.pin("a", "in"), 0);
    w.pin("b", "out");
    // A pad without a location whose pair's other pad has one is placed.
    KRB_ATOM_NODE* p = w.pin("c", "in");
    KRB_ATOM_NODE* n = w.pin("c(n)", "in");
    HEP_ATOM_IO::define_differential_pair(p, n);
    w.place(n, 2);
    w.pin("d", "out");
    MSG_CAPTURE capture;
    module.report_missing_location_assignments();
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].id, 12677);
    EXPECT_EQ(PEX_CK_WORLD::rows(w.table("I/O Assignment Warnings")),
              (std::vector<std::vector<std::string>>{{"Pin Name", "Reason"},
                                                     {"b", "Missing location assignment"},
                                                     {"d", "Missing location assignment"}}));
    // The 5 counts both halves of the pair: a, b, c, c(n) and d. Of these a and c(n) are placed
    // and c is covered by its partner, which leaves b and d as the 2.
    EXPECT_EQ(capture.messages[0].text.substr(0, 52), "No exact pin location assignment(s) for 2 pins of 5 ");
}

TEST(PexIoChecks, PinsSharingAPad)
{
    PEX_CK_WORLD w;
    PEX_CK_MODULE module(w, &w.cmp, &w.constraints);
    // Three pins share P2 while d sits alone on P3. The check must give one message with three
    // sub-messages, one for each sharing pin, and leave d out.
    for (const char* name : {"a", "b", "c"}) w.place(w.pin(name, "in"), 2);
    w.place(w.pin("d", "in"), 3);
    {
        MSG_CAPTURE capture;
        EXPECT_FALSE(module.check_pins_sharing_a_location());
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].id, 18108);
        EXPECT_EQ(capture.messages[0].severity, 'E');
        ASSERT_EQ(capture.messages[0].sub_messages.size(), 3u);
        EXPECT_EQ(capture.messages[0].sub_messages[1].text.substr(0, 39), "Pin b is assigned to pin location Pin_P");
    }
    JOV_ENV* env = JOV_ENV::exists() ? JOV_ENV::get() : JOV_ENV::create();
    // Tolerance lowers the severity from 'E' to 'W' and makes the check succeed, but the message
    // still appears. The environment is destroyed at the end so that later tests don't inherit the
    // setting.
    env->set_tolerate_shared_pin_locations(true);
    MSG_CAPTURE capture;
    EXPECT_TRUE(module.check_pins_sharing_a_location());
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    JOV_ENV::destroy();
}

TEST(PexIoChecks, LegalityPassChecksEveryIoAtom)
{
    PEX_CK_WORLD w;
    PEX_CK_MODULE module(w, &w.cmp, &w.constraints);
    // The world's constructor has reset the legality registry, so the plugin must be loaded before
    // the check has anything to run.
    PEX::load_hep_atom_legality_plugin();
    PEX_IO_TEST_WORLD::set_standard(w.pin("good", "in"), DEV_IO_STANDARD_NONE);
    // These two pads come from add() with only a direction bit and a standard, without what pin()
    // sets up for "good". The input one gives 12409 and the output one 12410, so both ids in order
    // prove that the first failure didn't stop the walk.
    KRB_ATOM_NODE* bad = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "bad");
    bad->set_bit(KRB_IO_TYPE_INPUT);
    PEX_IO_TEST_WORLD::set_standard(bad, DEV_IO_STANDARD_NONE);
    KRB_ATOM_NODE* worse = w.add(KRB_ATOM_KORVEL_IO_PAD_ENUM, "worse");
    worse->set_bit(KRB_IO_TYPE_OUTPUT);
    PEX_IO_TEST_WORLD::set_standard(worse, DEV_IO_STANDARD_NONE);
    MSG_CAPTURE capture;
    EXPECT_FALSE(module.check_io_legality());
    std::vector<int> ids;
    for (const MSG_RECORD& r : capture.messages) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<int>{12409, 12410})); // the walk goes on after a failure

    cfg_set_on("skip_pex_atom_legality_checks");
    // The plugin is dropped and loaded again after the setting is switched on. The two faulty pads
    // are still in the netlist, so a passing result can only come from the skip.
    PEX_ATOM_LEGALITY_PLUGIN_BASE::reset_for_test();
    PEX::load_hep_atom_legality_plugin();
    EXPECT_TRUE(module.check_io_legality());
}

TEST(PexIoRules, PinsPerBankAndTheThreeTables)
{
    // Bank 0 has two pads: two pins in it pass; one more makes every pin of
    // the bank fail, and the rule names the bank with both counts.
    for (int pins : {2, 3}) {
        SCOPED_TRACE(pins);
        PEX_CK_WORLD w;
        for (int i = 0; i < pins; ++i) {
            KRB_ATOM_NODE* pin = w.pin("p" + std::to_string(i), "in");
            // All pins go on the same pad on purpose. The rule compares the pins in the bank with
            // the pads the bank has, not with the pads in use: 2 pins against 2 pads pass, 3
            // against 2 fail.
            w.place(pin, 0);
        }
        PEX::report_io_rules();
        const auto rules = PEX_CK_WORLD::rows(w.table("I/O Rules Details"));
        ASSERT_EQ(rules.size(), 4u); // header and three known rules
        EXPECT_EQ(rules[0].size(), 8u); // no device column
        EXPECT_EQ(rules[1][1], "IO_000001");
        EXPECT_EQ(rules[1][0], pins == 2 ? "PASS" : "FAIL");
        // Failures are counted per pin, not per bank: one overfull bank with three pins reads as
        // 3.
        EXPECT_EQ(rules[1][5], pins == 2 ? "0 such failures found." : "3 such failures found.");
        EXPECT_EQ(rules[1][7], pins == 2 ? "" : "Bank IOBANK_1: 3 pins, 2 locations available");
        // The bank VCCIO rule finds no assignment.
        EXPECT_EQ(rules[2][0], "INAPPLICABLE");
        EXPECT_EQ(rules[2][5].substr(0, 3), "No ");
        const auto matrix = PEX_CK_WORLD::rows(w.table("I/O Rules Matrix"));
        // A header and four total rows come before the pins, so two pins give 7 rows and three
        // give 8. The design without pins has just those 5.
        ASSERT_EQ(matrix.size(), 5u + pins);
        EXPECT_EQ(matrix[0], (std::vector<std::string>{"Pin/Rules", "IO_000001", "IO_000002", "IO_000004"}));
        EXPECT_EQ(matrix[4][1], pins == 2 ? "0" : "3");
        const auto summary = PEX_CK_WORLD::rows(w.table("I/O Rules Summary"));
        ASSERT_EQ(summary.size(), 6u);
        EXPECT_EQ(summary[1][1], "3");
    }
}

// On KVS10, bank 2A has eight bonded pads: nine pins located in it fail the
// rule, which names the bank with the device's count.
TEST(PexIoRules, PinsPerBankJudgedByTheDevicesPads)
{
    PEX_CK_WORLD w;
    // Replaces the small device the world installed, so the bank size comes from the real part
    // instead of the four pads added by hand.
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    for (int i = 0; i < 9; ++i) {
        KRB_ATOM_NODE* pin = w.pin("d" + std::to_string(i), "in");
        // The pins are never given an exact location. Marking them as user constrained and
        // assigning them to the bank has to be enough for the rule to count them: nine pins
        // against 8 pads.
        w.constraints.user.insert(pin->get_id());
        w.assign(189, "IOBANK_2A", "d" + std::to_string(i));
    }
    PEX::report_io_rules();
    const auto rules = PEX_CK_WORLD::rows(w.table("I/O Rules Details"));
    bool found = false;
    for (const auto& row : rules) {
        // The row is searched by rule id because this part brings its own rule list, so a fixed
        // position can't be relied on. The size test protects the access to row[1].
        if (row.size() < 2 || row[1] != "IO_000001") continue;
        found = true;
        EXPECT_EQ(row[0], "FAIL");
        EXPECT_EQ(row[5], "9 such failures found.");
        EXPECT_EQ(row.back(), "Bank 2A: 9 pins, 8 locations available");
    }
    EXPECT_TRUE(found) << ::testing::PrintToString(rules);
}

TEST(PexIoRules, DesignWithoutPinsAndMigrationParts)
{
    PEX_CK_WORLD w(4, true);
    PEX::report_io_rules();
    const auto rules = PEX_CK_WORLD::rows(w.table("I/O Rules Details"));
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].size(), 9u);
    EXPECT_EQ(rules[0][6], "Device");
    // With no pins to judge, a rule is neither passed nor inapplicable but unchecked, and its
    // device cell stays empty. The next test shows the same cell filled with "ALL" once a rule
    // fails.
    for (size_t i = 1; i < rules.size(); ++i) {
        EXPECT_EQ(rules[i][0], "UNCHECKED");
        EXPECT_EQ(rules[i][6], "");
    }
    const auto matrix = PEX_CK_WORLD::rows(w.table("I/O Rules Matrix"));
    ASSERT_EQ(matrix.size(), 5u);
    EXPECT_EQ(matrix[1], (std::vector<std::string>{"Total Pass", "0", "0", "0"}));
    EXPECT_EQ(PEX_CK_WORLD::rows(w.table("I/O Rules Summary"))[4][1], "3");
}

TEST(PexIoRules, DisclaimerRowsAndFailingRulesOnMigrationParts)
{
    PEX_CK_WORLD w(4, true);
    // 49 pins in a bank of two pads make the first rule fail, which fills its device cell. The
    // transceiver atom adds the disclaimer as a fifth row after the header and the three rules.
    for (int i = 0; i < 49; ++i) w.place(w.pin("p" + std::to_string(i), "in"), 0);
    w.add(KRB_ATOM_KORVEL_HSSI_PMA_RX_ENUM, "xcvr");
    PEX::report_io_rules();
    const auto rules = PEX_CK_WORLD::rows(w.table("I/O Rules Details"));
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[1][6], "ALL");
    EXPECT_EQ(rules[4][2], "Disclamer");
    EXPECT_EQ(rules[4][3], "Transceiver block related rules are checked but not reported.");
    EXPECT_EQ(rules[4][4], "None");
    EXPECT_EQ(rules[4][6], "ALL");
}

TEST(PexIoRules, RuleStatusAggregation)
{
    // A rule scripted per pin: pass with unchecked is unchecked, any fail
    // fails, all inapplicable is inapplicable.
    struct SCRIPTED : PEX_IO_RULE_INFO {
        SCRIPTED(const DEV_IO_RULE& r, std::vector<int> s) : PEX_IO_RULE_INFO(r, nullptr), statuses(std::move(s)) {}
        // Reads the current entry without advancing; only after_pin_check() moves `next`. So
        // evaluate() has to call that hook once for each pin, inapplicable ones included, or later
        // pins would read the wrong entry.
        bool is_applicable(const KRB_ATOM_NODE*) override { return statuses[next] != DEV_IO_RULE_STATUS_INAPPLICABLE; }
        DEV_IO_RULE_STATUS_ENUM check_pin(const KRB_ATOM_NODE*) override
        {
            return static_cast<DEV_IO_RULE_STATUS_ENUM>(statuses[next]);
        }
        void after_pin_check(const KRB_ATOM_NODE*) override { ++next; }
        std::vector<int> statuses;
        size_t next = 0;
    };
    PEX_CK_WORLD w;
    std::vector<KRB_ATOM_NODE*> pins = {w.pin("a", "in"), w.pin("b", "in"), w.pin("c", "in")};
    DEV_IO_RULE rule(static_cast<DEV_IO_RULE_ENUM>(8));
    // Each list holds one status per pin, and the strongest one decides: fail beats unchecked,
    // unchecked beats pass, and pass beats inapplicable. So {0, 1, 2} fails although one pin is
    // unchecked, and {0, 3, 3} passes on a single passing pin.
    const std::vector<std::pair<std::vector<int>, DEV_IO_RULE_STATUS_ENUM>> cases = {
        {{0, 2, 3}, DEV_IO_RULE_STATUS_UNCHECKED},
        {{0, 1, 2}, DEV_IO_RULE_STATUS_FAIL},
        {{0, 3, 3}, DEV_IO_RULE_STATUS_PASS},
        {{3, 3, 3}, DEV_IO_RULE_STATUS_INAPPLICABLE},
    };
    for (const auto& [statuses, expected] : cases) {
        // Made anew for each case, since `next` is not rewound after an evaluation.
        SCRIPTED scripted(rule, statuses);
        scripted.evaluate(pins);
        EXPECT_EQ(scripted.get_status(), expected);
    }
}

TEST(PexIoEntryPoints, UnbondedPadsGetTheirConfiguration)
{
    PEX_IO_TEST_WORLD w;
    DEV_PAD* both = w.device.add_pad({});
    // Each pad covers one case: two flags set together still give a single value, 2; a bonded pad
    // stays at -1 although flag 112 is set; flag 113 alone gives 3; and a pad with no flags stays
    // at -1.
    both->set_bool_data(111, true);
    both->set_bool_data(112, true);
    DEV_PAD* bonded = w.device.add_pad({});
    bonded->set_bool_data(0, true);
    bonded->set_bool_data(112, true);
    w.device.add_pad({})->set_bool_data(113, true);
    w.device.add_pad({});
    w.device.install();
    KRB_CHIP_DB_ENTRY chip;
    MARKU_ENV::destroy();
    MARKU_ENV::create(nullptr)->set_chip(&chip);
    PEX::pex_config_unbonded_pads();
    EXPECT_EQ(chip.get_config_at_unused_pad(0), 2);
    EXPECT_EQ(chip.get_config_at_unused_pad(1), -1); // bonded
    EXPECT_EQ(chip.get_config_at_unused_pad(2), 3);
    EXPECT_EQ(chip.get_config_at_unused_pad(3), -1);
}

TEST(PexIoEntryPoints, FinalIoCheckNeedsAnIoModule)
{
    PEX_CK_WORLD w;
    ZUD_DESIGN design;
    // An empty design raises nothing. The same design is then checked twice with a foreign
    // IO_CLUSTER cell in it, so the setting alone accounts for the error going away.
    EXPECT_EQ(internal_error_of([&] { PEX::final_io_check(&design); }), "");
    design.create_cell(ZUD_SYMBOL::use("IO_CLUSTER"), "foreign");
    EXPECT_NE(internal_error_of([&] { PEX::final_io_check(&design); }), "");
    cfg_set_on("ziq_allow_io_cluster_with_no_pad");
    EXPECT_EQ(internal_error_of([&] { PEX::final_io_check(&design); }), "");
}

TEST(PexIoRules, EveryBankVccioAssignmentIsJudged)
{
    // Banks with VCCIO assignments: the rule fails when any bank asks for a
    // voltage no standard of the part uses, wherever that bank comes.
    const std::string used = kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(12));
    const std::string unused = kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(16));
    // The unused voltage comes first in one case and second in another, so a check that looked at
    // only the first or only the last bank would get one of them wrong.
    for (const auto& [first, second, status] : {std::tuple{unused, used, "FAIL"}, {used, unused, "FAIL"},
                                                {used, used, "PASS"}}) {
        PEX_CK_WORLD w;
        w.pin("a", "in");
        int bank = 1;
        for (const std::string& voltage : {first, second}) {
            ZAL_CREATE_ASGN_INFO info(23, 658, voltage);
            // The counter restarts at 1 for each case, so the two voltages go to IOBANK_1 and
            // IOBANK_2, the names the device was given.
            info.section_name = "IOBANK_" + std::to_string(bank++);
            w.ns->create_assignment(info);
        }
        PEX::report_io_rules();
        const auto rules = PEX_CK_WORLD::rows(w.table("I/O Rules Details"));
        ASSERT_GE(rules.size(), 3u);
        EXPECT_EQ(rules[2][1], "IO_000002");
        EXPECT_EQ(rules[2][0], status) << first << " " << second;
    }
}
