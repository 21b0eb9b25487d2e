/*
 * Builds complete fake fitter environments, from example designs, from small JSON texts or from a
 * bare part name, and checks what the rest of the program would then see. Creating one publishes
 * global state: the current facade, the device, the design root, the attribute store and the
 * configuration-bit manager. Each test therefore has to end with the environment destroyed, which
 * a guard object or a refused load takes care of. Messages are read from a capture object that
 * must exist before the load starts.
 */
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "comp_zof_facade/zof_fake_environment.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_zal/zal.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int LOCATION = 189;
// The number under which the option lookup finds what the design text calls IO_STANDARD.
constexpr int IO_STANDARD = 839;

// Destroys the environment when the scope ends, also when a failed ASSERT leaves the test early.
// Some tests destroy it themselves first, so the destroy call has to accept that nothing is there.
struct ENV_GUARD {
    ~ENV_GUARD() { zof_destroy_fake_fitter_environment(); }
};

// Gives null both when the design file does not load and when the environment cannot be built; the
// reason is then in the caller's message capture. An empty part leaves the choice to the design.
CMP_FACADE* load(const std::string& design_name, const std::string& part = "")
{
    auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(design_name));
    if (!design) return nullptr;
    return zof_create_fake_fitter_environment_for_design(*design, part);
}

// A design file in memory: one pad, with the partitions and assignments
// given (JSON members, each ending in a comma).
CMP_FACADE* load_text(const std::string& extra, MSG_CAPTURE& capture, const std::string& led_extra = "")
{
    std::istringstream in(R"({ "design": "tiny", "part": "KVS10", "top": "tiny",
  "netlists": [ { "name": "tiny", "atoms": [ { "name": "led", "type": "KORVEL_IO_PAD", "direction": "output")" +
                          led_extra + R"( } ] } ],
)" + extra + R"( "chip": {} })");
    auto design = KRB_DESIGN_LOADER::load(in, "tiny.json");
    // The text itself must load in every test that uses this helper. An error a test provokes on
    // purpose thus has to come from building the environment, not from the loader.
    EXPECT_NE(design, nullptr) << (capture.messages.empty() ? "" : msg_render(capture.messages.back()));
    return design ? zof_create_fake_fitter_environment_for_design(*design, "") : nullptr;
}

std::string last_message(const MSG_CAPTURE& capture)
{
    // The check for no messages keeps this usable in any failure text, since back() on an empty
    // vector is undefined.
    return capture.messages.empty() ? "" : msg_render(capture.messages.back());
}

} // namespace

TEST(FakeEnvironment, BuiltFromEachExampleDesign)
{
    struct CASE {
        const char* design;
        const char* part;
        int family;
        int atoms;
        std::vector<std::string> partitions;
        const char* located_node;
        const char* location;
    } cases[] = {
        {"counter", "KVS10", DEV_FAMILY_KORVEL, 22, {"Top"}, "clk", nullptr},
        {"io_heavy", "MDS20", DEV_FAMILY_MIRADONTE, 40, {"Top"}, "refclk", "PIN_B3"},
        {"partitioned", "MDS20", DEV_FAMILY_MIRADONTE, 26, {"Top", "core", "pr", "leaf"}, "clk", "PIN_A1"},
    };
    for (const CASE& c : cases) {
        // Declared inside the loop, so each design's environment is gone before the next one is
        // built.
        ENV_GUARD guard;
        MSG_CAPTURE capture;
        CMP_FACADE* cmp = load(c.design);
        if (!cmp) {
            // Records the failure and goes on, so one broken design does not hide the results of
            // the others.
            ADD_FAILURE() << c.design << ": " << last_message(capture);
            continue;
        }
        EXPECT_EQ(ZOF_FACADE_UTIL::get_instance()->get_facade(), cmp);
        EXPECT_EQ(cmp->get_part_name(), c.part);
        EXPECT_EQ(cmp->get_base_family(), c.family) << c.design;
        ASSERT_NE(YUST_UTILITY::get_current_device(), nullptr);
        // The current device is global, so this shows that building the environment switched it to
        // the design's part.
        EXPECT_EQ(YUST_UTILITY::get_current_device()->get_part_name(), c.part);

        ZAL_NAMESPACE* ns = cmp->get_cap_inst();
        ASSERT_NE(ns, nullptr);
        KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(ns)->get_chip_db_entry();
        ASSERT_NE(chip->get_atom_netlist(), nullptr);

        TOV_DESIGN* design = TOV_ROOT::get()->get_design();
        ASSERT_NE(design, nullptr);
        std::vector<std::string> names;
        for (TOV_PARTITION* p : design->get_top_partition()->tree()) names.push_back(p->get_name());
        // The order of the walk is checked too: leaf comes after pr although its parent is core.
        EXPECT_EQ(names, c.partitions) << c.design;
        // Both must be the same netlist object, not two with equal content.
        EXPECT_EQ(design->get_top_partition()->get_netlist(), chip->get_atom_netlist());

        // Assignments are bound to the design's names and read back by
        // precedence; project settings are project-wide options.
        ZAL_INSTANCE_NAME* node = ns->get_instance_name(c.located_node);
        ASSERT_NE(node, nullptr) << c.located_node;
        ZAL_OPTION* location = ZAL_LOCATION_OPTION::get_option(node, false);
        // The counter case expects no particular location, so for it just the lookup of the node
        // counts.
        if (c.location) {
            ASSERT_NE(location, nullptr) << c.design;
            EXPECT_EQ(location->get_value_str(), c.location);
        }
        // A clean example design must load without even a warning.
        EXPECT_TRUE(capture.messages.empty()) << c.design << ": " << last_message(capture);
        int atoms = 0;
        for (KRB_ATOM_NODE* a : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            ++atoms;
            ASSERT_NE(a->get_instance_name(), nullptr);
            // A name from another namespace would not see this compile's assignments.
            EXPECT_EQ(a->get_instance_name()->get_namespace(), ns);
        }
        EXPECT_EQ(atoms, c.atoms) << c.design;
    }
    // The last guard has run by now, so neither a facade nor a design may be left.
    EXPECT_EQ(ZOF_FACADE_UTIL::get_instance()->get_facade(), nullptr);
    EXPECT_EQ(TOV_ROOT::get()->get_design(), nullptr);
}

TEST(FakeEnvironment, PartitionedDesignKeepsKindsAndSections)
{
    ENV_GUARD guard;
    MSG_CAPTURE capture;
    CMP_FACADE* cmp = load("partitioned");
    ASSERT_NE(cmp, nullptr);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    TOV_PARTITION* pr = design->find_partition("pr");
    TOV_PARTITION* leaf = design->find_partition("leaf");
    // Stops here if either is missing, since both pointers are followed below.
    ASSERT_TRUE(pr && leaf);
    EXPECT_TRUE(pr->is_pr_partition());
    EXPECT_EQ(leaf->get_parent()->get_name(), "core");
    EXPECT_TRUE(leaf->get_parent()->is_preserve_routing());
    EXPECT_EQ(leaf->get_instance_name()->get_short_hpath(), "u_core|u_leaf");
    // A node below u_core|u_leaf belongs to leaf, not to leaf's parent core: the deeper partition
    // wins.
    EXPECT_EQ(design->get_partition(cmp->get_cap_inst()->get_instance_name("u_core|u_leaf|q")), leaf);

    ZAL_SECTION* pr_section = ZAL_SECTION::find_section(cmp->get_cap_inst(), WOB_SECTION_TYPE_PARTITION, "pr");
    ASSERT_NE(pr_section, nullptr);
    EXPECT_EQ(pr_section->assignments().size(), 2u);
    // The reconfigurable partition's device region is a locked, reserved
    // placement region of its logic.
    ZAL_SECTION* placement = ZAL_SECTION::find_section(cmp->get_cap_inst(), WOB_SECTION_TYPE_CORRAL_REGION,
                                                       "partition_region_pr");
    ASSERT_NE(placement, nullptr);
    std::vector<std::pair<std::string, std::string>> settings;
    for (const auto& a : placement->assignments()) settings.emplace_back(a->get_value_str(), a->get_target_str());
    // The comparison is ordered, so the sequence in which the settings are written counts. Just
    // the last one has a target, u_pr, the logic that the region holds.
    EXPECT_EQ(settings, (std::vector<std::pair<std::string, std::string>>{
                            {"LOCKED", ""}, {"ON", ""}, {"X9_Y1", ""}, {"6", ""}, {"8", ""}, {"ON", "u_pr"}}));
    // A project-wide setting is read through the option interface, whereas the one below is read
    // from the node it is bound to.
    auto* family = ZAL_DERIVED_OPTION<2, 0>::get_single_option(cmp->get_option_interface(), 355, true);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->get_value(), "MIRADONTE");
    auto* virtual_pin = ZAL_DERIVED_OPTION<1, 0>::get_single_option(cmp->get_cap_inst()->get_instance_name("status"),
                                                                     2004, false);
    ASSERT_NE(virtual_pin, nullptr);
    EXPECT_TRUE(virtual_pin->get_value());
}

TEST(FakeEnvironment, AssignmentToAMissingNodeIsAWarning)
{
    ENV_GUARD guard;
    MSG_CAPTURE capture;
    CMP_FACADE* cmp = load_text(R"("assignments": [ { "target": "led", "variable": "IO_STANDARD", "value": "1.8 V" },
    { "target": "ghost", "variable": "LOCATION", "value": "PIN_A1" } ],)",
                                capture);
    ASSERT_NE(cmp, nullptr) << last_message(capture);
    // Exactly one message, so the valid assignment beside it causes none.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].severity, 'W');
    EXPECT_NE(last_message(capture).find("tiny.json, line 4: setting \"LOCATION\" names no node of the design (to "
                                         "\"ghost\")"),
              std::string::npos)
        << last_message(capture);
    EXPECT_EQ(cmp->get_cap_inst()->get_instance_name("ghost"), nullptr); // not made up
    // The bad assignment is dropped alone; the one before it still takes effect.
    EXPECT_EQ(ZAL_OPTION::get_option(cmp->get_cap_inst()->get_instance_name("led"), IO_STANDARD, false)->get_value_str(),
              "1.8 V");
}

TEST(FakeEnvironment, DesignErrorsAreUserErrorsAndLeaveNothing)
{
    // Each case breaks one rule of the design text. Region "4,1,2,3" fails because its second x,
    // 2, is below the first, 4. In "0,1,,0,0,0" the empty entry is refused rather than skipped.
    // With six power tiles the valid numbers are 0 to 5, so in "2,6" it is the 6 that fails.
    struct CASE {
        const char* extra;
        const char* fragment;
    } cases[] = {
        {R"("assignments": [ { "target": "led", "variable": "NO_SUCH", "value": "1" } ],)",
         "tiny.json, line 3: unknown setting \"NO_SUCH\""},
        {R"("assignments": [ { "target": "led", "variable": "SLEW_RATE", "value": "fast" } ],)",
         "setting \"SLEW_RATE\": expected an integer, got \"fast\""},
        {R"("assignments": [ { "variable": "LOCATION", "value": "PIN_A1" } ],)", "needs a target node"},
        {R"("assignments": [ { "target": "led", "variable": "FAMILY", "value": "X" } ],)",
         "applies to the whole project and takes no target"},
        {R"("assignments": [ { "target": "led", "variable": "LOCATION", "value": "PIN_A1", "section": "attic" } ],)",
         "unknown section \"attic\""},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "type": "FLOATING" } ],)", "unknown type \"FLOATING\""},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "parent": "core" } ],)", "\"parent\" is \"core\""},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "type": "RECONFIGURABLE" } ],)",
         "partition \"Top\" is reconfigurable but has no \"region\""},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "region": "4,1,2,3" } ],)",
         "region \"4,1,2,3\" has its second corner below or left of its first"},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "pwr_tile_settings": "0,1,2,0,0,0" } ],)",
         "\"pwr_tile_settings\" is not a list of settings 0, 1 or -1"},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "pwr_tile_settings": "0,1,,0,0,0" } ],)",
         "\"pwr_tile_settings\" is not a list of settings 0, 1 or -1"},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "pwr_tile_settings": "0,1" } ],)",
         "\"pwr_tile_settings\" has 2 settings but the die has 6 power tiles"},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "used_pwr_tiles": "1" } ],)",
         "\"used_pwr_tiles\" needs \"pwr_tile_settings\""},
        {R"("partitions": [ { "name": "Top", "netlist": "tiny", "pwr_tile_settings": "0,1,-1,0,0,1",
             "used_pwr_tiles": "2,6" } ],)",
         "\"used_pwr_tiles\" is not a list of tile numbers from 0 to 5"},
    };
    // No guard is needed here, because a refused design must leave nothing to destroy, which the
    // last two checks of the loop confirm.
    for (const CASE& c : cases) {
        MSG_CAPTURE capture;
        EXPECT_EQ(load_text(c.extra, capture), nullptr) << c.extra;
        ASSERT_FALSE(capture.messages.empty());
        EXPECT_EQ(capture.messages.back().severity, 'E');
        // Just a fragment is compared, so the wording around it may change, but the part that
        // names the mistake may not.
        EXPECT_NE(last_message(capture).find(c.fragment), std::string::npos) << last_message(capture);
        EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
        EXPECT_EQ(TOV_ROOT::get()->get_design(), nullptr);
    }
    MSG_CAPTURE capture;
    // The message lists the known parts, so a change to that set or its order shows up here.
    EXPECT_EQ(zof_create_fake_fitter_environment("NOPE99", nullptr), nullptr);
    EXPECT_NE(last_message(capture).find("Unknown part NOPE99; the known parts are KVS10, KVS10P, KVS12, KVS160, MDS20, MDS200, MDS24"), std::string::npos)
        << last_message(capture);
}

TEST(FakeEnvironment, PartitionKeepsItsPreviousPowerTiles)
{
    ENV_GUARD guard;
    MSG_CAPTURE capture;
    ASSERT_NE(load_text(R"("partitions": [ { "name": "Top", "netlist": "tiny", "pwr_tile_settings": " 0, 1,-1,0,0,1",
        "used_pwr_tiles": "3,1" } ],)",
                        capture),
              nullptr);
    const TOV_PARTITION* top = TOV_ROOT::get()->get_design()->find_partition("Top");
    ASSERT_NE(top, nullptr);
    // Spaces around the numbers in the text are accepted, and -1 is kept as a value of its own.
    EXPECT_EQ(top->get_previous_pwr_tile_settings(), (std::vector<int>{0, 1, -1, 0, 0, 1}));
    // The list "3,1" becomes one flag per tile: flags 1 and 3 of six are set, whatever order the
    // text gives them in.
    EXPECT_EQ(top->get_previous_used_pwr_tiles(), (std::vector<bool>{false, true, false, true, false, false}));
}

TEST(FakeEnvironment, TypedAttributesReachTheAttributeInterface)
{
    ENV_GUARD guard;
    {
        MSG_CAPTURE capture;
        // The values test the edges of their types: -4 must keep its sign, and 4000000000 is above
        // the signed 32-bit limit of 2147483647 but still fits an unsigned one.
        CMP_FACADE* cmp = load_text("", capture,
                                    R"(, "attributes": {"enum": {"100": 2}, "bool": {"5": true}, "int": {"301": -4},
                                      "uint": {"120": 4000000000}, "string": {"2": "LED0"}})");
        ASSERT_NE(cmp, nullptr) << last_message(capture);
        KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        // The netlist has a single atom, so the first node is led.
        const KRB_ATOM_NODE* led = *chip->get_atom_netlist()->nodes().begin();
        const LOF_INTERFACE* lof = lof_current_interface();
        ASSERT_NE(lof, nullptr);
        // The variables start with values other than the expected ones, so a getter that returns
        // true without writing is caught.
        int reserved = 0, m = 0;
        bool latch = false;
        std::uint32_t borrow = 0;
        std::string pin;
        EXPECT_TRUE(lof->get_enum_data(led, LOF_ENUM_IO_RESERVED_TYPE, &reserved));
        EXPECT_EQ(reserved, 2);
        EXPECT_TRUE(lof->get_bool_data(led, LOF_BOOL_LATCH, &latch) && latch);
        EXPECT_TRUE(lof->get_int_data(led, LOF_INT_PLL_M_COUNTER, &m));
        EXPECT_EQ(m, -4);
        EXPECT_TRUE(lof->get_uint_data(led, LOF_UINT_TBORROW, &borrow));
        EXPECT_EQ(borrow, 4000000000u);
        EXPECT_TRUE(lof->get_string_data(led, LOF_STRING_IO_USER_PIN_NAME, &pin));
        EXPECT_EQ(pin, "LED0");
        // The compile's end forgets them: the store is keyed by atom.
        zof_destroy_fake_fitter_environment();
        // The atom went away with the environment, so led serves just as a key here and must not
        // be followed. The interface itself outlives the compile.
        EXPECT_EQ(lof->count_data(led), 0u);
    }
    // A number beyond the kind's attributes: the design is refused.
    MSG_CAPTURE capture;
    EXPECT_EQ(load_text("", capture, R"(,
      "attributes": {"int": {"60000": 1}})"),
              nullptr);
    EXPECT_NE(last_message(capture).find("tiny.json, line 3: atom \"led\": there is no int attribute 60000"),
              std::string::npos)
        << last_message(capture);
    // A refusal while attributes are being stored must also leave no environment behind.
    EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
}

// An atom's parameters become parameters of the attribute interface by
// name: whole numbers and true or false as integers, anything else as text;
// a value a parameter cannot hold refuses the design.
TEST(FakeEnvironment, AtomParametersReachTheAttributeInterface)
{
    ENV_GUARD guard;
    {
        MSG_CAPTURE capture;
        // Covers each conversion: 7 stays an integer, true becomes 1, "low" stays text, and
        // 1000.5, being no whole number, is stored as the text "1000.5".
        CMP_FACADE* cmp =
            load_text("", capture, R"(, "parameters": {"clock_type": 7, "in_signed_9": true, "power_up": "low", "vco_mhz": 1000.5})");
        ASSERT_NE(cmp, nullptr) << last_message(capture);
        KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
        const KRB_ATOM_NODE* led = *chip->get_atom_netlist()->nodes().begin();
        const LOF_INTERFACE* lof = lof_current_interface();
        ASSERT_NE(lof, nullptr);
        int type = 0, is_signed = 0;
        std::string power_up, vco;
        EXPECT_TRUE(lof->get_int_param(led, BLIX::use(LOF_PARAM_NAMESPACE, "clock_type"), &type));
        EXPECT_EQ(type, 7);
        EXPECT_TRUE(lof->get_int_param(led, BLIX::use(LOF_PARAM_NAMESPACE, "in_signed_9"), &is_signed));
        EXPECT_EQ(is_signed, 1);
        EXPECT_TRUE(lof->get_string_param(led, BLIX::use(LOF_PARAM_NAMESPACE, "power_up"), &power_up));
        EXPECT_EQ(power_up, "low");
        EXPECT_TRUE(lof->get_string_param(led, BLIX::use(LOF_PARAM_NAMESPACE, "vco_mhz"), &vco));
        EXPECT_EQ(vco, "1000.5");
        zof_destroy_fake_fitter_environment();
    }
    // Both values fail for an integer parameter: "seven" is not a number, and 3000000000 is above
    // the 32-bit limit of 2147483647.
    const struct {
        const char* parameters;
        const char* fragment;
    } refused[] = {
        {R"(, "parameters": {"clock_type": "seven"})",
         "tiny.json, line 2: atom \"led\": parameter \"clock_type\" takes a whole number, not \"seven\""},
        {R"(, "parameters": {"in_width_9": 3000000000})",
         "atom \"led\": parameter \"in_width_9\" is 3000000000, beyond what a whole-number parameter holds"},
    };
    for (const auto& r : refused) {
        MSG_CAPTURE capture;
        EXPECT_EQ(load_text("", capture, r.parameters), nullptr) << r.parameters;
        EXPECT_NE(last_message(capture).find(r.fragment), std::string::npos) << last_message(capture);
        EXPECT_EQ(zof_get_fake_fitter_environment(), nullptr);
    }
}

TEST(FakeEnvironment, PartEnvironmentKeepsAndReplacesNetlists)
{
    ENV_GUARD guard;
    // Without a netlist the environment installs an empty one, so the chip entry still has a
    // netlist to give.
    CMP_FACADE* cmp = zof_create_fake_fitter_environment("KVS10", nullptr);
    ASSERT_NE(cmp, nullptr);
    KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
    ASSERT_NE(chip->get_atom_netlist(), nullptr);
    EXPECT_TRUE(chip->get_atom_netlist()->empty());
    // The same part keeps the environment; a netlist given replaces the one
    // installed (both are freed with the environment).
    auto* netlist = new KRB_ATOM_NETLIST();
    // Getting the same facade back shows that nothing was rebuilt, so the chip pointer from above
    // stays usable. The environment now owns the netlist, and the test must not delete it.
    EXPECT_EQ(zof_create_fake_fitter_environment("KVS10", netlist), cmp);
    EXPECT_EQ(chip->get_atom_netlist(), netlist);
    // The chip entry and the top partition have to switch together, or they would describe
    // different designs.
    EXPECT_EQ(TOV_ROOT::get()->get_design()->get_top_partition()->get_netlist(), netlist);
    // Another part replaces the environment.
    CMP_FACADE* other = zof_create_fake_fitter_environment("MDS20", nullptr);
    // The first environment is gone from here on, so cmp, chip and netlist must no longer be used.
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->get_part_name(), "MDS20");
    EXPECT_EQ(zof_get_fake_fitter_environment(), other);
}

// The compile owns a configuration-bit database manager for as long as it
// lives; one that was there before the compile stays.
TEST(FakeEnvironment, TheCompileOwnsAConfigurationBitManager)
{
    ENV_GUARD guard;
    // The test needs a start without a manager; one left by an earlier test would make the
    // ownership checks below meaningless.
    ASSERT_EQ(J4H4_CFG_DB_MANAGER::get(), nullptr);
    ASSERT_NE(zof_create_fake_fitter_environment("KVS10", nullptr), nullptr);
    EXPECT_NE(J4H4_CFG_DB_MANAGER::get(), nullptr);
    zof_destroy_fake_fitter_environment();
    EXPECT_EQ(J4H4_CFG_DB_MANAGER::get(), nullptr);

    J4H4_CFG_DB_MANAGER* before = J4H4_CFG_DB_MANAGER::create();
    ASSERT_NE(zof_create_fake_fitter_environment("KVS10", nullptr), nullptr);
    // The environment must use the existing manager rather than put its own in its place.
    EXPECT_EQ(J4H4_CFG_DB_MANAGER::get(), before);
    zof_destroy_fake_fitter_environment();
    EXPECT_EQ(J4H4_CFG_DB_MANAGER::get(), before);
    // The test created this manager, so the test has to destroy it; otherwise it would stay for
    // whatever runs next.
    J4H4_CFG_DB_MANAGER::destroy();
}
