// The partial-reconfiguration utility, base assignments, error-detection
// regions, power tiles and the programming-file identifier over the example
// design with nested reconfigurable partitions.
#include "gande_fake_route_info.h"
#include "gande_hub_fixture.h"

#include "comp_tov/tov_root.h"
#include "db_jex/jex_pr_hslp_utility.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_zij/zij_scribe.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_krb_mgr/krb_pwr_tile_setting_info.h"
#include "db_krb_atom/krb_atom_blackbox.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_hep/hep_lcell_util.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "fitter/gande/gande_pr_secure_mask_generator.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_test_support.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "periph_tren/tren.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The all-ones value that the 32-bit queries below answer when there is no region. The tests also
// preload output variables with it, to see whether a call wrote them. Cast to a signed 32-bit
// number it is -1, which the clock mask test relies on.
constexpr std::uint32_t NONE = static_cast<std::uint32_t>(-1);

// The family's traits, with those given added (a negative number takes
// the trait away).
HUB_SETUP setup_of(const std::string& design, std::vector<int> traits)
{
    // A negative trait is taken away from the setup at once, while the others are collected and
    // handed over together at the end. For {135, -44} that is without_trait(44) in the loop and
    // then with_traits({135}).
    HUB_SETUP setup;
    setup.design = design;
    std::vector<int> added;
    for (int t : traits)
        if (t < 0) setup.without_trait(-t);
        else added.push_back(t);
    return setup.with_traits(std::move(added));
}

// Holds one loaded design together with the fitter environment and the utility under test. The
// utilities are process-wide singletons, so a test that needs several setups builds one hub per
// block or loop pass and lets the destructor drop the instances in between.
struct PR_HUB {
    explicit PR_HUB(const std::string& design = "pr_nested", std::vector<int> traits = {135})
        : fixture(setup_of(design, std::move(traits)))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        util = GANDE_TOV_PR_UTILITY::get_new_instance();
    }
    ~PR_HUB()
    {
        // The destructor body runs before the members are destroyed, so the singletons go while
        // the environment and the design still exist. Without these calls the next hub would meet
        // instances built over the previous design.
        GANDE_TOV_PR_UTILITY::destroy_instance();
        GANDE_ASD_UTILITY::destroy();
        JEX_PR_HSLP_UTILITY::reset();
    }
    TOV_DESIGN* design() const { return TOV_ROOT::get()->get_design(""); }
    // The lookup result is dereferenced unchecked, so the name has to be a partition of the loaded
    // design.
    std::uint32_t pid(const std::string& name) const
    {
        return static_cast<std::uint32_t>(design()->find_partition(name)->get_id());
    }
    KRB_ATOM_NODE* atom(const std::string& name) const { return atom_named(*env, name); }
    ZAL_NAMESPACE* ns() const { return fixture.cmp->get_cap_inst(); }
    void set(int variable, const std::string& value, const std::string& target = "")
    {
        // An empty target makes a project-wide assignment; otherwise the target text names the
        // node or entity that takes the value, as in set(570, "ON", "u_pr1|r1").
        ZAL_CREATE_ASGN_INFO info(target.empty() ? WOB_SECTION_TYPE_PROJECT : WOB_SECTION_TYPE_CHIP, variable, value);
        info.target_text = target;
        ns()->create_assignment(info);
        ns()->post_process_wildcard(false);
    }

    // Declared before env, which is built over fixture.cmp: members are destroyed in reverse
    // order, so the environment goes before the design it refers to.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Not owned. After destroy_instance the pointer is stale and has to be fetched again, as the
    // clock mask test does once it has reset the regions.
    GANDE_TOV_PR_UTILITY* util = nullptr;
};

// Compares whole message texts, not parts of them, so the expected text must include the filled-in
// numbers.
bool has_text(const PR_HUB& hub, const std::string& text)
{
    for (const MSG_RECORD& r : hub.fixture.capture.messages)
        if (r.text == text) return true;
    return false;
}

std::string region_name(std::uint32_t region) { return TUSKARN::UTIL::get_region_name(static_cast<int>(region)); }

// Adds a clock buffer with no net attached. That is enough for the region queries, which answer by
// the kind of node; the power tile test also uses it as the driver of a clock net.
KRB_ATOM_NODE* add_clock_buffer(KRB_ATOM_NETLIST& netlist)
{
    KRB_ATOM_NODE* clkbuf = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_CLKBUF_ENUM, true);
    clkbuf->set_instance_name("gclk~clkbuf");
    netlist.add_node(clkbuf, true);
    return clkbuf;
}

} // namespace

TEST(GandeTovPrUtility, NestedPartitionsAnswerTheInnermostRegion)
{
    PR_HUB hub;
    ASSERT_NE(hub.fixture.cmp, nullptr);
    // A value that matches no partition the test expects, so a call that reports success without
    // writing its output would be noticed.
    std::uint32_t pid = 99;
    EXPECT_TRUE(hub.util->any_pr_partitions());
    EXPECT_TRUE(hub.util->get_pr_pid_of_node(hub.atom("u_pr1|u_pr2|r2"), pid));
    EXPECT_EQ(pid, hub.pid("pr2"));
    EXPECT_TRUE(hub.util->get_pr_pid_of_node(hub.atom("u_pr1|r1"), pid));
    EXPECT_EQ(pid, hub.pid("pr1"));
    // The successful calls above overwrote the marker. It is set again to show that a query
    // answering false leaves the caller's value alone.
    pid = 99;
    EXPECT_FALSE(hub.util->get_pr_pid_of_node(hub.atom("pof_id[0]"), pid));
    EXPECT_EQ(pid, 99u);
    EXPECT_TRUE(hub.util->is_pid_in_pr_partition(hub.pid("pr2")));
    EXPECT_FALSE(hub.util->is_pid_in_pr_partition(hub.pid("Top")));

    // Kind 1 stands for a leaf PR partition, kind 0 for a region that holds further PR partitions
    // and for static logic. Kind 2, the global kind, is covered by the next test.
    struct ROW {
        const char* atom;
        std::uint32_t kind;
        const char* region;
    } rows[] = {
        {"u_pr1|u_pr2|r2", 1, "pr2"},        // a leaf PR partition
        {"u_pr1|r1", 0, "pr1"},              // its parent holds another PR partition
        {"u_pr1|a~IPORT", 0, "pr1"},         // input wire-LUT: its own partition
        {"u_pr1|u_pr2|q~OPORT", 0, "pr1"},   // output wire-LUT: the enclosing PR region
        {"pof_id[3]", 0, "root"},            // static logic
    };
    for (const ROW& row : rows) {
        // Set anew for each row, so that a region left from the row before cannot pass for an
        // answer.
        std::uint32_t region = NONE;
        EXPECT_EQ(hub.util->get_pr_region_of_atom(hub.atom(row.atom), region), row.kind) << row.atom;
        EXPECT_EQ(region_name(region), row.region) << row.atom;
    }
    EXPECT_TRUE(hub.util->is_pr_partition_input_wirelut(hub.atom("u_pr1|a~IPORT")));
    EXPECT_FALSE(hub.util->is_pr_partition_input_wirelut(hub.atom("u_pr1|u_pr2|inv~comb"))); // an inverter
    EXPECT_TRUE(hub.util->is_pr_partition_output_wirelut(hub.atom("u_pr1|u_pr2|q~OPORT")));
    // Asked by partition, Top has no PR region, although an atom of the static logic answers the
    // root region in the rows above. The two queries differ here, and callers must not swap one
    // for the other.
    EXPECT_EQ(hub.util->get_pr_region_of_partition(hub.pid("Top")), NONE);
}

TEST(GandeTovPrUtility, WithoutRegionsNothingIsReconfigurable)
{
    PR_HUB hub("counter");
    ASSERT_NE(hub.fixture.cmp, nullptr);
    EXPECT_FALSE(hub.util->any_pr_partitions());
    EXPECT_EQ(hub.util->pr_partitions_begin(), hub.util->pr_partitions_end());
    std::uint32_t pid = 0;
    // A null blackbox is a permitted argument when the design has no PR partitions: the answer is
    // false, not an error.
    EXPECT_FALSE(hub.util->get_pr_pid_of_blackbox(nullptr, pid));
    EXPECT_EQ(hub.util->get_pr_region_of_partition(0), NONE);
    // Starts as NONE so that the 0 expected below must have been written by the query.
    std::uint32_t region = NONE;
    EXPECT_EQ(hub.util->get_pr_region_of_atom(hub.atom("cnt[0]"), region), 0u);
    EXPECT_EQ(region, 0u);
    // A clock buffer belongs to no region: the global kind.
    KRB_ATOM_NODE* clkbuf = add_clock_buffer(*hub.env->get_atom_netlist());
    // The variable still holds 0 from the query before, so the NONE expected next shows that the
    // global kind writes its output too.
    EXPECT_EQ(hub.util->get_pr_region_of_atom(clkbuf, region), 2u);
    EXPECT_EQ(region, NONE);
    // Each PR partition can become its own region; a mapped one keeps its
    // region.
    GANDE_TOV_PR_UTILITY::destroy_instance();
    // Asking for the existing instance does not create one. The hub's destructor calls
    // destroy_instance once more after this, so destroying twice has to be harmless.
    EXPECT_EQ(GANDE_TOV_PR_UTILITY::get_existing_instance(), nullptr);
}

TEST(GandeTovPrUtility, PartitionsWithoutRegionsBecomeTheirOwn)
{
    PR_HUB hub;
    const std::uint32_t pr1_region = hub.util->get_pr_region_of_partition(hub.pid("pr1"));
    // pr1 already has a region at this point, so the call must leave its number as it was and not
    // hand out a second one.
    hub.util->add_pr_partitions_as_regions();
    EXPECT_EQ(hub.util->get_pr_region_of_partition(hub.pid("pr1")), pr1_region);
    // Asks for a new instance while one exists; from then on the new one is what
    // get_existing_instance returns. The pointer in hub.util is not used after this line.
    GANDE_TOV_PR_UTILITY* again = GANDE_TOV_PR_UTILITY::get_new_instance();
    EXPECT_EQ(GANDE_TOV_PR_UTILITY::get_existing_instance(), again);
}

namespace {

// Returns the design's values of a variable that can be set more than once, in the order the
// option interface lists them. The callers compare whole vectors, so that order is part of what
// they check.
std::vector<std::string> values_of(const PR_HUB& hub, int variable)
{
    std::vector<std::string> values;
    for (const ZAL_OPTION* o :
         ZAL_OPTION::get_multi_options(hub.design()->get_option_interface(), variable, ZAL_PROCESSING_NONE, true))
        values.push_back(o->get_value_str());
    return values;
}

// Makes a partition look as if it were taken from an earlier compile: its netlist may not be
// modified, and its netlist item points to a file named after the base revision. With "base" the
// path is db/base.final, and the test below then expects names such as base.pr1.prb.
void preserve(PR_HUB& hub, const std::string& partition, const std::string& revision)
{
    TOV_PARTITION* p = hub.design()->find_partition(partition);
    p->get_netlist()->set_modifiable(false);
    WIF_PATH path("db/" + revision + ".final");
    p->get_database_item("netlist")->set_path(path);
}

} // namespace

TEST(GandeTovPrBaseAssignments, RecordsTheFilesOfPreservedBlocks)
{
    // The file names are built from the base revision, the block name and the output directory. In
    // the second case Top gives out/base.static.prb and pr2, nested in pr1, gives
    // out/base.pr1.pr2.prb. An existing 1306 value is kept and no other is added, and new 1307
    // records follow the existing ones. In the last case only pr1 is preserved and no 1306 value
    // is expected.
    struct CASE {
        const char* what;
        std::vector<std::string> preserved; // partitions taken from the base
        std::vector<std::pair<int, std::string>> existing;
        bool output_dir;
        std::vector<std::string> base_revision; // 1306 afterwards
        std::vector<std::string> blocks;        // 1307 afterwards
    } cases[] = {
        {"all compiled anew", {}, {}, false, {}, {}},
        {"static and the nested block kept",
         {"Top", "pr2"}, {}, true,
         {"out/base.vdb"},
         {"Top=out/base.static.prb", "pr2=out/base.pr1.pr2.prb"}},
        {"existing values stay; blk suppresses only blk",
         {"Top", "pr1"}, {{1306, "mine.vdb"}, {1307, "pr=x"}, {1307, "pr1=y"}}, false,
         {"mine.vdb"},
         {"pr=x", "pr1=y", "Top=base.static.prb"}},
        {"a record of a longer block name, or after two separators, names another block",
         {"pr1"}, {{1307, "pr12=x"}, {1307, "=pr1=y"}}, false,
         {},
         {"pr12=x", "=pr1=y", "pr1=base.pr1.prb"}},
    };
    for (const CASE& c : cases) {
        // Each case needs its own hub, because the assignments and the unmodifiable netlists stay
        // in the design once set.
        PR_HUB hub;
        for (const std::string& p : c.preserved) preserve(hub, p, "base");
        for (const auto& [variable, value] : c.existing) hub.set(variable, value);
        if (c.output_dir) hub.set(139, "out");
        hub.util->generate_pr_base_assignments();
        EXPECT_EQ(values_of(hub, 1306), c.base_revision) << c.what;
        EXPECT_EQ(values_of(hub, 1307), c.blocks) << c.what;
    }
}

TEST(GandeTovPrBaseAssignments, FullBlockNamesFollowPrAncestors)
{
    PR_HUB hub;
    TOV_PARTITION* pr2 = hub.design()->find_partition("pr2");
    EXPECT_EQ(GANDE_TOV_PR_UTILITY_IMPL::get_full_block_name(pr2), "pr1.pr2");
    // With pr1 turned into a standard partition, the name of pr2 loses its prefix on the very next
    // call. The name therefore has to follow the current kinds of the ancestors, not an earlier
    // result.
    hub.design()->find_partition("pr1")->set_kind(TOV_PARTITION::KIND_STANDARD);
    EXPECT_EQ(GANDE_TOV_PR_UTILITY_IMPL::get_full_block_name(pr2), "pr2");
}

TEST(GandeAsdUtility, PartitionsTakeTheirOwnOrInheritedRegion)
{
    {
        // Trait 44 brings region-based detection; the last block takes it away. Each block has its
        // own hub, whose destructor drops the detection utility, so the next get_instance starts
        // from that block's design and assignments.
        PR_HUB hub("pr_nested", {135, 44});
        GANDE_ASD_UTILITY* asd = GANDE_ASD_UTILITY::get_instance();
        EXPECT_TRUE(asd->is_enabled());
        EXPECT_EQ(std::vector<std::uint32_t>(asd->asd_regions_begin(), asd->asd_regions_end()),
                  (std::vector<std::uint32_t>{1, 2}));
        EXPECT_EQ(asd->get_asd_region_of_partition(hub.pid("Top")), 1u);
        EXPECT_EQ(asd->get_asd_region_of_partition(hub.pid("pr2")), 2u); // inherited from pr1
        // The partition cots answers 0, which is not among the listed regions 1 and 2, while 99,
        // which is no partition of the design, answers NONE. The two cases must stay
        // distinguishable.
        EXPECT_EQ(asd->get_asd_region_of_partition(hub.pid("cots")), 0u);
        EXPECT_EQ(asd->get_asd_region_of_partition(99), NONE);
        EXPECT_EQ(hub.fixture.count_message(11376), 1);
        EXPECT_TRUE(has_text(hub, "Found 2 design error detection region(s)"));
        // Lowest common partitions, in either order.
        EXPECT_EQ(asd->get_common_partition(hub.pid("pr2"), hub.pid("cots")), hub.pid("Top"));
        EXPECT_EQ(asd->get_common_partition(hub.pid("cots"), hub.pid("pr2")), hub.pid("Top"));
        // When one partition encloses the other, the enclosing one is itself the answer, and a
        // partition paired with itself answers itself.
        EXPECT_EQ(asd->get_common_partition(hub.pid("pr2"), hub.pid("pr1")), hub.pid("pr1"));
        EXPECT_EQ(asd->get_common_partition(hub.pid("pr1"), hub.pid("pr1")), hub.pid("pr1"));
    }
    {
        PR_HUB hub("counter", {135, 44});
        hub.set(1297, "ON");
        EXPECT_TRUE(GANDE_ASD_UTILITY::get_instance()->is_enabled()); // no setting: region 1
        EXPECT_EQ(GANDE_ASD_UTILITY::get_instance()->get_num_asd_regions(), 1u);
    }
    {
        PR_HUB hub("pr_nested", {135, 44});
        // Both levels are set to 0, the project-wide value and the one on u_pr1, so that neither
        // Top nor pr1 brings in a region. Both assignments are made before the instance is first
        // asked for.
        hub.set(1714, "0");
        hub.set(1714, "0", "u_pr1");
        EXPECT_FALSE(GANDE_ASD_UTILITY::get_instance()->is_enabled());
        EXPECT_TRUE(has_text(hub, "Found 0 design error detection region(s)"));
    }
    {
        PR_HUB hub("pr_nested", {135, -44}); // a family without region-based detection
        EXPECT_FALSE(GANDE_ASD_UTILITY::get_instance()->is_enabled());
        // Without the trait the partition table stays empty as well, so the utility must not be
        // asked about single partitions by counting on its size.
        EXPECT_EQ(GANDE_ASD_UTILITY::get_instance()->get_num_partitions(), 0u);
    }
}

TEST(GandePrPofUtility, IdentifierRoundTripsThroughTheRegisters)
{
    PR_HUB hub;
    KRB_ATOM_NETLIST* top = hub.design()->get_top_partition()->get_netlist();
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu(hub.env->create_atom_mod_utility_for_algorithm(9, nullptr));
    amu->set_report_changes(true);
    // Some cookies are not stored as given: 0xffffffff becomes 0x00000001 and 0x6a6a6a6a becomes
    // 0x6a6a6a6b, while 0x0000a5f0 goes in unchanged. A caller therefore has to read the
    // identifier back instead of assuming that its cookie was taken.
    struct ROW {
        std::uint32_t cookie;
        const char* stored;
    } rows[] = {{0xffffffffu, "0x00000001"}, {0x6a6a6a6au, "0x6a6a6a6b"}, {0x0000a5f0u, "0x0000a5f0"}};
    for (const ROW& row : rows) {
        GANDE_PR_POF_UTILITY::set_prpof_id(amu.get(), top, row.cookie);
        // The identifier is kept in two places, as text on the netlist's instance name and as
        // constants on the inputs of the 32 marked registers. check_prpof_id must give back the
        // same value that the text holds.
        const ZAL_OPTION* option = ZAL_OPTION::get_option(top->get_instance_name(), 1106, false);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->get_string_value(), row.stored);
        std::uint32_t id = 0;
        GANDE_PR_POF_UTILITY::check_prpof_id(top, id);
        EXPECT_EQ(id, std::stoul(row.stored, nullptr, 16));
    }
    // Bit 0 of the last value is clear: a ground cell drives its register.
    const KRB_ATOM_ITERM* d0 = hub.atom("pof_id[0]")->get_input_term_by_type(DB_DATA_IN);
    EXPECT_TRUE(HEP_LCELL_UTIL::oterm_is_comb_gnd(d0->get_source()));
    // The last identifier is 0x0000a5f0. Its lowest four bits are clear and bit 4 is set, so
    // pof_id[4] is held at VCC while pof_id[0] gets the ground cell.
    EXPECT_TRUE(hub.atom("pof_id[4]")->get_input_term_by_type(DB_DATA_IN)->is_vcc());
    // A register tied straight to ground encodes nothing.
    hub.atom("pof_id[0]")->get_input_term_by_type(DB_DATA_IN)->disconnect_from_source();
    hub.atom("pof_id[0]")->get_input_term_by_type(DB_DATA_IN)->set_gnd();
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::set_prpof_id(amu.get(), top, 5); }), "!iterm->is_gnd()");
    // A 33rd marked register, inside a reconfigurable partition.
    hub.set(570, "ON", "u_pr1|r1");
    std::uint32_t id = 0;
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::check_prpof_id(top, id); }),
              "reg_count == 0 || reg_count == 32");
    // pof_id[0] is still tied to ground and the count is wrong too, yet the location of the stray
    // register is what set_prpof_id reports. Its location check has to come before the other two.
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::set_prpof_id(amu.get(), top, 5); }),
              "The PR POF ID registers are not in the static block.");
}

TEST(GandePrPofUtility, StoredTextIsReadStrictly)
{
    PR_HUB hub("counter");
    KRB_ATOM_NETLIST* top = hub.design()->get_top_partition()->get_netlist();
    ZAL_INSTANCE_NAME* root = top->get_instance_name();
    auto store = [&](const std::string& text) {
        ZAL_CREATE_ASGN_INFO info(37, 1106, text);
        ZAL_ASSIGNMENT* a = hub.ns()->create_assignment(info);
        // The option of an earlier call is destroyed through its own assignment, so that the read
        // below finds the new text and not the one before it.
        if (const ZAL_OPTION* old = ZAL_OPTION::get_option(root, 1106, false))
            old->get_assignment()->destroy_option(const_cast<ZAL_OPTION*>(old));
        a->create_option(root, hub.ns());
    };
    // An upper-case prefix and upper-case digits are accepted.
    store("0X6A6A6A6B");
    EXPECT_EQ(GANDE_PR_POF_UTILITY::read_prpof_id_value(root), 0x6a6a6a6bu);
    std::uint32_t id = 0;
    GANDE_PR_POF_UTILITY::check_prpof_id(top, id); // no registers: the stored value, unchecked
    EXPECT_EQ(id, 0x6a6a6a6bu);
    // Seven digits after the prefix fail the length check. The next text has eight characters but
    // ends in g, so it gets past the length check and fails the digit check.
    store("0x1234567");
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::read_prpof_id_value(root); }), "hex_string.length() == 8");
    store("0x1234567g");
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::read_prpof_id_value(root); }),
              "std::all_of(hex_string.begin(), hex_string.end(), ::isxdigit)");

    // Digests: 32 bytes as 64 digits and back.
    std::string digest;
    // The bytes are i * 37 modulo 256: 0, 37, 74, 111, 148 and so on up to 123. The first is a
    // zero byte, which would end a C string, and 148 is negative where char is signed, so both the
    // length handling and the conversion to hex digits are put to the test.
    for (int i = 0; i < 32; ++i) digest.push_back(static_cast<char>(i * 37));
    GANDE_PR_POF_UTILITY::set_prpof_id(top, digest);
    std::string back;
    GANDE_PR_POF_UTILITY::check_prpof_id(top, back);
    EXPECT_EQ(back, digest);
    const std::string length_error = "bytes.empty() || bytes.length() == 32";
    // The texts of 62 and 66 digits would make 31 and 33 bytes. The other three are 64 characters
    // long but start with a blank or a sign, which the usual number parsers skip or accept; here
    // they must be refused like a wrong length.
    for (const std::string& bad : {std::string(62, 'a'), std::string(66, 'a'), " " + std::string(63, 'a'),
                                   "-" + std::string(63, 'a'), "+" + std::string(63, '0')})
        EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::hex_string_to_bytes(bad); }), length_error) << bad;
}

TEST(GandePrPofUtility, NoStoredDigestWarns)
{
    PR_HUB hub("counter");
    // A recognisable value, to show that a netlist without a stored digest leaves the caller's
    // string as it was and answers with a warning instead.
    std::string digest = "kept";
    GANDE_PR_POF_UTILITY::check_prpof_id(hub.design()->get_top_partition()->get_netlist(), digest);
    EXPECT_EQ(digest, "kept");
    EXPECT_EQ(hub.fixture.count_message(20244), 1);
}

TEST(GandePrPofUtility, SchemesDecideWhatHappens)
{
    {
        PR_HUB hub("counter"); // no scheme: nothing
        GANDE_PR_POF_UTILITY::process_prpof_id();
        EXPECT_EQ(ZAL_OPTION::get_option(hub.design()->get_top_partition()->get_netlist()->get_instance_name(), 1106,
                                         false),
                  nullptr);
    }
    {
        PR_HUB hub;
        // pr_nested already runs the static scheme without further settings, as the next block
        // shows, so turning on 571 brings both schemes together.
        hub.set(571, "ON");
        EXPECT_EQ(internal_error_of([] { GANDE_PR_POF_UTILITY::process_prpof_id(); }),
                  "This design is attempting to use both a hierarchical and non-hierarchical bitstream verification "
                  "schemes simultaneouly.");
    }
    {
        // Static scheme with nested partitions: the top netlist once per
        // distinct host (the top and pr1).
        PR_HUB hub;
        GANDE_PR_POF_UTILITY::process_prpof_id();
        // There are three reconfigurable partitions but two hosts: pr1 and cots both sit in the
        // top, and pr2 sits in pr1. One line per host is expected, not one per partition.
        EXPECT_EQ(hub.fixture.debug_lines_with("PRPOF_ID      :").size(), 2u);
    }
    {
        // Only the per-host check (1052): each host's own netlist takes the
        // identifier, the top's and pr1's, and no file is written.
        PR_HUB hub;
        // Turns off the static scheme that the block above ran by default, so that what follows
        // comes from 1052 alone.
        hub.set(572, "OFF");
        hub.set(1052, "ON");
        EXPECT_TRUE(GANDE_PR_POF_UTILITY::process_prpof_id());
        EXPECT_EQ(hub.fixture.debug_lines_with("PRPOF_ID      :").size(), 2u);
        for (const char* host : {"Top", "pr1"}) {
            const KRB_ATOM_NETLIST* netlist = hub.design()->find_partition(host)->get_netlist();
            EXPECT_NE(ZAL_OPTION::get_option(netlist->get_instance_name(), 1106, false), nullptr) << host;
        }
        // pr2 encloses no reconfigurable partition, so it hosts nothing and takes no identifier.
        EXPECT_EQ(ZAL_OPTION::get_option(hub.design()->find_partition("pr2")->get_netlist()->get_instance_name(), 1106,
                                         false),
                  nullptr);
        // This holds only if no other test leaves the file behind, which is why the identifier
        // file test removes what it wrote.
        EXPECT_FALSE(std::filesystem::exists(gen_get_project_output_directory() + hub.design()->get_revision() +
                                             ".hpr_pof_id.txt"));
    }
}

TEST(GandePrPofUtility, UnusableIdentifiersAreUserErrors)
{
    // The static scheme on pr_nested, whose top netlist hosts the 32
    // registers pof_id[0..31]; the fit refuses what the checks below the
    // entry treat as internal errors, naming the host and the value.
    struct CASE {
        bool modifiable;
        const char* stored; // "" for none
        bool drop_a_register;
        const char* says;   // "" when the identifier is usable
    };
    // With an unmodifiable top the fit cannot write an identifier, so the stored text must exist,
    // be well formed and agree with the registers. 0x12345678 gets past the form check and fails
    // the comparison with 0xffffffff, the value of 32 inputs at VCC. With a modifiable top nothing
    // needs to be stored, but the register count still matters.
    const CASE cases[] = {
        {false, "", false, "carries no stored identifier (PRPOF_ID_VALUE)"},
        {false, "0x1234567", false, "\"0x1234567\" is not \"0x\" followed by 8 hexadecimal digits"},
        {false, "0x12345678", false, "registers hold 0xffffffff, but its stored identifier (PRPOF_ID_VALUE) is \"0x12345678\""},
        {false, "0xffffffff", false, "registers hold 0xffffffff, a value an identifier never takes"},
        {true, "", true, "it has 31 identifier registers"},
        {true, "", false, ""},
    };
    for (const CASE& c : cases) {
        PR_HUB hub;
        KRB_ATOM_NETLIST* top = hub.design()->get_top_partition()->get_netlist();
        top->set_modifiable(c.modifiable);
        // An empty entry makes no assignment at all, so those cases test a missing value and not
        // an empty one.
        if (*c.stored) hub.set(1106, c.stored, "pr_nested");
        if (c.drop_a_register) {
            // Removes the mark and not the register: pof_id[31] stays in the netlist but no longer
            // counts, which leaves 31.
            const ZAL_OPTION* marker = ZAL_OPTION::get_option(hub.atom("pof_id[31]")->get_instance_name(), 570, false);
            marker->get_assignment()->destroy_option(const_cast<ZAL_OPTION*>(marker));
        }
        // Every register of the example holds its data input at VCC.
        const bool ok = GANDE_PR_POF_UTILITY::process_prpof_id();
        EXPECT_EQ(ok, !*c.says) << c.says;
        if (!*c.says) continue;
        ASSERT_EQ(hub.fixture.count_message(20260), 1) << c.says;
        // The error must also be the last message recorded, since its text is taken from the end
        // of the list; the assertion above ensures that the list is not empty.
        const MSG_RECORD& error = hub.fixture.capture.messages.back();
        EXPECT_NE(error.text.find("partition \"Top\""), std::string::npos) << error.text;
        EXPECT_NE(error.text.find(c.says), std::string::npos) << error.text;
    }
}

TEST(GandePrPofUtility, StoredDigestsOfPreservedHostsAreReadBeforeTheFit)
{
    // pr_nested is of the family that stores digests; its top netlist hosts
    // pr1. A preserved host's text must be empty or 64 hexadecimal digits,
    // and a modifiable host's is rewritten by the fit, so it is not read.
    struct CASE {
        bool modifiable;
        const char* stored; // "" for none
        bool ok;
    };
    // The case table keeps a pointer into this string, so it has to outlive the table and stay
    // unchanged.
    const std::string digest(64, 'a');
    // Eight digits, with or without the 0x prefix, have the form of the 32-bit identifier and are
    // refused as a digest. The same eight digits pass in the last row because the host is
    // modifiable.
    const CASE cases[] = {
        {false, "", true},
        {false, digest.c_str(), true},
        {false, "0a1b2c3d", false},
        {false, "0x12345678", false},
        {true, "0a1b2c3d", true},
    };
    for (const CASE& c : cases) {
        PR_HUB hub;
        hub.design()->get_top_partition()->get_netlist()->set_modifiable(c.modifiable);
        if (*c.stored) hub.set(1106, c.stored, "pr_nested");
        EXPECT_EQ(GANDE_PR_POF_UTILITY::check_stored_digests(), c.ok) << c.stored;
        if (c.ok) {
            EXPECT_EQ(hub.fixture.count_message(20260), 0) << c.stored;
            continue;
        }
        ASSERT_EQ(hub.fixture.count_message(20260), 1) << c.stored;
        const std::string& text = hub.fixture.capture.messages.back().text;
        EXPECT_NE(text.find("partition \"Top\""), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\"") + c.stored + "\" is not the 64 hexadecimal digits"), std::string::npos)
            << text;
    }
    // Digests are not stored with the switch off: nothing is read.
    PR_HUB hub;
    hub.design()->get_top_partition()->get_netlist()->set_modifiable(false);
    hub.set(1106, "0a1b2c3d", "pr_nested");
    // The switch is process-wide and must be turned on again below, or later tests would run
    // without digests. The check in between is an EXPECT, which does not leave the test early, so
    // the second call is reached even when it fails. The text stored here is one that the table
    // above shows being refused.
    cfg_set_off("gande_kz_prpof_enabled");
    EXPECT_TRUE(GANDE_PR_POF_UTILITY::check_stored_digests());
    cfg_set_on("gande_kz_prpof_enabled");
}

TEST(GandePrPofUtility, IdentifierFileNamesEachReconfigurablePartition)
{
    PR_HUB hub;
    ASSERT_TRUE(GANDE_PR_POF_UTILITY::write_hpr_pof_id_file(hub.design()));
    const std::string path = gen_get_project_output_directory() + hub.design()->get_revision() + ".hpr_pof_id.txt";
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One line for each of the three reconfigurable partitions, numbered from 1 in list order; the
    // nested pr2 comes after both partitions of the top.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 17), "pr1 : 00000001 : ");
    EXPECT_EQ(lines[1].substr(0, 18), "cots : 00000002 : ");
    EXPECT_EQ(lines[2].substr(0, 17), "pr2 : 00000003 : ");
    // After the name come a separator, eight characters, a separator and eight more, so the pr1
    // line is 3 + 3 + 8 + 3 + 8 = 25 long. The second value is checked for its length, not its
    // content.
    for (const std::string& line : lines) EXPECT_EQ(line.size(), line.find(" : ") + 3 + 8 + 3 + 8) << line;
    std::filesystem::remove(path);

    // The revision name becomes part of the file path, and this one would lead out of the output
    // directory. It has to be refused with message 20249 before a file is made.
    TOV_DESIGN sneaky("../x", hub.ns());
    EXPECT_FALSE(GANDE_PR_POF_UTILITY::write_hpr_pof_id_file(&sneaky));
    EXPECT_EQ(hub.fixture.count_message(20249), 1);
    EXPECT_FALSE(std::filesystem::exists(gen_get_project_output_directory() + "../x.hpr_pof_id.txt"));
    TOV_DESIGN parent("..", hub.ns());
    EXPECT_FALSE(GANDE_PR_POF_UTILITY::write_hpr_pof_id_file(&parent));
    EXPECT_EQ(hub.fixture.count_message(20249), 2);
    // Dots inside a name are a plain file name.
    TOV_DESIGN dotted("rev..2", hub.ns());
    EXPECT_TRUE(GANDE_PR_POF_UTILITY::write_hpr_pof_id_file(&dotted));
    // remove answers true only if the file was there, so this line both checks that it was written
    // and takes it away.
    EXPECT_TRUE(std::filesystem::remove(gen_get_project_output_directory() + "rev..2.hpr_pof_id.txt"));
}

TEST(GandeTovPrPowerTiles, NonZeroSettingsRecordNothingButCommit)
{
    {
        PR_HUB hub("pr_nested", {135, 144});
        KRB_PWR_TILE_SETTING_INFO* tiles =
            hub.env->get_chip_db_entry()->init_pwr_tile_setting_info_if_needed(64, KRB_PWR_TILE_SETTING_MEDIUM);
        ASSERT_NE(tiles, nullptr);
        // With the medium setting in force no tile is recorded, yet the commit still has to happen
        // once. A commit count of 1 with an empty list tells this apart from a computation that
        // stopped early.
        tiles->set_global_setting(KRB_PWR_TILE_SETTING_MEDIUM);
        // Starts the commit count from zero, so that the number checked below belongs to this one
        // computation.
        JEX_PR_HSLP_UTILITY::reset();
        hub.util->compute_pr_power_tile_usage();
        EXPECT_EQ(JEX_PR_HSLP_UTILITY::get_instance()->get_num_commits(), 1);
        EXPECT_TRUE(JEX_PR_HSLP_UTILITY::get_instance()->get_committed().empty());
    }
    // A design without reconfigurable partitions records nothing and does
    // not commit.
    PR_HUB plain("counter", {135, 144});
    JEX_PR_HSLP_UTILITY::reset();
    plain.util->compute_pr_power_tile_usage();
    EXPECT_EQ(JEX_PR_HSLP_UTILITY::get_instance()->get_num_commits(), 0);
}

TEST(GandePrPofUtility, ThirtyOneRegistersAreAnInternalError)
{
    PR_HUB hub;
    KRB_ATOM_NETLIST* top = hub.design()->get_top_partition()->get_netlist();
    const ZAL_OPTION* marker = ZAL_OPTION::get_option(hub.atom("pof_id[31]")->get_instance_name(), 570, false);
    ASSERT_NE(marker, nullptr);
    marker->get_assignment()->destroy_option(const_cast<ZAL_OPTION*>(marker));
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu(hub.env->create_atom_mod_utility_for_algorithm(9, nullptr));
    std::uint32_t id = 0;
    // The same state that process_prpof_id reports as a user error in the table above. Called
    // directly, both the reading and the writing function stop with an internal error, so callers
    // must have the count checked beforehand.
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::check_prpof_id(top, id); }),
              "reg_count == 0 || reg_count == 32");
    EXPECT_EQ(internal_error_of([&] { GANDE_PR_POF_UTILITY::set_prpof_id(amu.get(), top, 5); }),
              "reg_count == 0 || reg_count == 32");
}

namespace {

// A routing element of the current die that lies in the given power tiles
// only (in span order); MOLP_ILLEGAL_GID when the die has none.
MOLP_GID element_in_tiles(const MOLP_DIE_INFO* die, const std::vector<int>& tiles)
{
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
        // The whole lists are compared, so a request for {1} does not return a wire that spans
        // tiles 1, 3 and 5. The scan takes the first match in node order and needs the routing
        // data loaded.
        if (molp_get_tile_ids(die, gid) == tiles) return gid;
    }
    return MOLP_ILLEGAL_GID;
}

} // namespace

TEST(GandeTovPrPowerTiles, RoutedNetsCountForTheirDriversRegion)
{
    PR_HUB hub("pr_nested", {135, 144});
    MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    ASSERT_NE(die, nullptr);
    // The routing graph, as the router leaves it loaded.
    struct ROUTE_LOADED {
        MOLP_DIE_INFO* die;
        // Remembers whether the graph was loaded before the test, so the destructor unloads it
        // only when it was not. It is initialised from die and so has to stay declared after it.
        // The destructor also runs when an ASSERT leaves the test early.
        bool was = die->is_data_loaded(MOLP_DIE_DATA_ROUTE);
        ~ROUTE_LOADED()
        {
            if (!was) die->unload(MOLP_DIE_DATA_ROUTE);
        }
    } loaded{die};
    if (!loaded.was) {
        ASSERT_TRUE(die->load(MOLP_DIE_DATA_ROUTE, ""));
    }
    const int num_tiles = die->get_num_tiles();
    KRB_PWR_TILE_SETTING_INFO* settings =
        hub.env->get_chip_db_entry()->init_pwr_tile_setting_info_if_needed(num_tiles, KRB_PWR_TILE_SETTING_MEDIUM);
    // The power tile test above shows a global medium setting leaving nothing recorded. Here the
    // global value is made invalid and each tile is set to high speed, so that used tiles can show
    // up in the result.
    settings->set_global_setting(KRB_PWR_TILE_SETTING_INVALID);
    for (int t = 0; t < num_tiles; ++t) settings->set_tile_setting(t, KRB_PWR_TILE_SETTING_HIGH_SPEED);

    // Elements in one tile each, and a long wire over tiles 1, 3 and 5.
    const MOLP_GID in0 = element_in_tiles(die, {0}), in2 = element_in_tiles(die, {2}),
                   in3 = element_in_tiles(die, {3}), in4 = element_in_tiles(die, {4}),
                   across = element_in_tiles(die, {1, 3, 5});
    for (MOLP_GID gid : {in0, in2, in3, in4, across}) ASSERT_NE(gid, MOLP_ILLEGAL_GID);
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    auto node_of = [&](MOLP_GID gid) { return route->get_node_id(gid); };

    auto owned = std::make_unique<KRB_RE_ROUTING>();
    KRB_RE_ROUTING* routing = owned.get();
    // The chip database entry takes over ownership here, so the plain pointer saved above is what
    // the modifier and the later copies work with.
    hub.env->get_chip_db_entry()->adopt_routing(std::move(owned), nullptr);
    KRB_RE_ROUTING_MODIFIER modifier(routing, "test");
    auto driver = [&](const KRB_RE_ROUTING_NODE& node, const KRB_ATOM_NODE* atom, int port) {
        // The last field tells a driver from a sink: true here, false in the lambda below. The
        // region of a net comes from its driver, so mixing them up would change the result.
        modifier.attach_term(node, KRB_RE_TERM_REF{atom->get_id(), port, 0, true});
    };
    auto sink = [&](const KRB_RE_ROUTING_NODE& node, const KRB_ATOM_NODE* atom) {
        modifier.attach_term(node, KRB_RE_TERM_REF{atom->get_id(), static_cast<int>(DB_DATA_IN), 0, false});
    };
    KRB_ATOM_NODE* leaf = hub.atom("u_pr1|u_pr2|r2");
    KRB_ATOM_NODE* stat = hub.atom("pof_id[3]");
    KRB_ATOM_NODE* clkbuf = add_clock_buffer(*hub.env->get_atom_netlist());

    // A net inside the leaf PR partition: no routing tiles.
    KRB_RE_ROUTING_NODE leaf_net = modifier.append_root(node_of(in0));
    driver(leaf_net, leaf, DB_REG_OUT);
    sink(leaf_net, leaf);
    // A static net: every element counts, whatever its sinks.
    KRB_RE_ROUTING_NODE static_net = modifier.append_root(node_of(in4));
    driver(static_net, stat, DB_REG_OUT);
    sink(static_net, leaf);
    // A clock net into the root region: the element partial
    // reconfiguration routes, then only the branch to a static sink; the
    // long wire counts from where the clock element enters it.
    KRB_RE_ROUTING_NODE clock_net = modifier.append_root(node_of(in3));
    driver(clock_net, clkbuf, DB_COMB_OUT);
    KRB_RE_ROUTING_NODE to_pr = modifier.append_child(clock_net, node_of(in2));
    sink(to_pr, leaf);
    // The wire spans tiles 1, 3 and 5 and is entered from the clock element in tile 3. Counting
    // from there gives 3 and 5, so tile 1 must be missing from the result.
    KRB_RE_ROUTING_NODE to_static = modifier.append_child(clock_net, node_of(across));
    sink(to_static, stat);
    // The list of required elements is process-wide state, so it is reset right after the
    // computation that reads it.
    TREN::pr_set_required_routing({in3});
    // The router leaves the same trees in the chip's routing forest.
    KRB_CHIP_DB_ENTRY::RE_NETWORK& forest = *hub.env->get_chip_db_entry()->get_crf_re_network();
    routing->copy_to_network(forest);

    JEX_PR_HSLP_UTILITY::reset();
    hub.util->compute_pr_power_tile_usage();
    TREN::reset();
    const std::uint32_t root = static_cast<std::uint32_t>(TUSKARN::MANAGER::get()->get_root_region_id());
    // Tile 0 is missing because its net stays inside the leaf partition, tile 2 because its branch
    // ends in that partition, and tile 1 because it lies before the point where the clock enters
    // the long wire. Tiles 3, 4 and 5 all go to the root region.
    EXPECT_EQ(JEX_PR_HSLP_UTILITY::get_instance()->get_committed(),
              (JEX_PR_HSLP_UTILITY::PAIRS{{root, 3}, {root, 4}, {root, 5}}));

    // A tree of the forest that the routing does not hold, one whose driver
    // is not known, and one whose driver is not an atom of the netlist.
    const auto forest_error = [&] { return internal_error_of([&] { hub.util->compute_pr_power_tile_usage(); }); };
    const MOLP_GID unrouted = element_in_tiles(die, {1}), lone = element_in_tiles(die, {5});
    ASSERT_NE(unrouted, MOLP_ILLEGAL_GID);
    ASSERT_NE(lone, MOLP_ILLEGAL_GID);
    const int stray = forest.append_root(static_cast<int>(node_of(unrouted)));
    EXPECT_EQ(forest_error(), "stitched_node");
    // The stray tree is taken out again, or the next computation would stop on it and not reach
    // the missing driver.
    forest.erase_subtree(stray);
    KRB_RE_ROUTING_NODE undriven = modifier.append_root(node_of(lone));
    sink(undriven, stat);
    // The forest is emptied and copied afresh after a change to the routing, so that both hold the
    // same trees and the missing driver is what the computation stops on.
    forest.clear();
    routing->copy_to_network(forest);
    EXPECT_EQ(forest_error(), "stitched_node->is_output_atom_port()");
    // Gives the same tree a driver whose atom number is not in the netlist. It now gets past the
    // output port check and fails one step later, when the atom is looked up.
    modifier.attach_term(undriven, KRB_RE_TERM_REF{999999, static_cast<int>(DB_REG_OUT), 0, true});
    forest.clear();
    routing->copy_to_network(forest);
    EXPECT_EQ(forest_error(), "node");
    forest.clear();
}

namespace {

// The box input `port` of a partition's blackbox, made global.
KRB_ATOM_ITERM* make_global(const PR_HUB& hub, const std::string& box, const std::string& port)
{
    // The cast is unchecked, so the name must be that of a partition's blackbox, and the port has
    // to exist on it.
    auto* blackbox = static_cast<KRB_ATOM_BLACKBOX*>(hub.atom(box));
    KRB_ATOM_ITERM* iterm = blackbox->get_port_by_name(port);
    iterm->set_global();
    return iterm;
}

} // namespace

TEST(GandePrSecureMasks, RegionClockMasksFollowTheSpineTapsOfGlobalPartitionInputs)
{
    using GEN = GANDE_PR_SECURE_MASK_GENERATOR;
    using NODE = KRB_RE_STITCHED_NETWORK_NODE;
    PR_HUB hub;
    // Only pr1's clock input is global to begin with.
    for (const char* box : {"u_cots", "u_pr1|u_pr2"})
        static_cast<KRB_ATOM_BLACKBOX*>(hub.atom(box))->get_port_by_name("clk")->clear_global();
    // The source is traced through the hierarchy from the box input to the atom that drives the
    // clock. The network built below must use that atom's number, port type and index at its root,
    // since this is how a global input is matched to its tree.
    const KRB_ATOM_OTERM* clk = make_global(hub, "u_pr1", "clk")->get_source(KRB_TRAVERSE::HIERARCHICAL);
    ASSERT_NE(clk, nullptr);
    // The clock's tree: its driver, a spine tap and below it a row clock
    // that reaches a LAB line; another tap feeds no row clock.
    GANDE_FAKE_ROUTE_INFO g;
    const auto tap = g.add(318), row = g.add(311), line = g.add(279), other = g.add(318);
    g.connect(tap, row);
    g.connect(row, line);
    KRB_RE_STITCHED_NETWORK net;
    const int root = net.append_root(NODE::atom_output_port(clk->get_node()->get_id(), clk->get_port_type(),
                                                            static_cast<unsigned>(clk->get_literal_index())));
    const int tap_node = net.append_child(root, NODE::routing_element(static_cast<int>(tap)));
    net.append_child(tap_node, NODE::routing_element(static_cast<int>(row)));
    net.append_child(root, NODE::routing_element(static_cast<int>(other)));

    const auto region_of = [&](const char* partition) {
        return static_cast<std::int32_t>(hub.util->get_pr_region_of_partition(hub.pid(partition)));
    };
    GEN::REGION_CLOCK_MASKS masks = GEN::compute_region_clock_masks(g, net);
    // pr1's global clock brings the tap's clock routing; cots and pr2 have
    // no global input and no mask content.
    EXPECT_EQ(masks[region_of("pr1")], (GEN::GID_SET{tap, row, line}));
    EXPECT_TRUE(masks[region_of("cots")].empty());
    EXPECT_TRUE(masks[region_of("pr2")].empty());
    EXPECT_EQ(GEN::collect_partition_spine_taps(hub.design()->find_partition("pr1"), net, {{root, {tap_node}}}),
              (GEN::NODE_SET{tap_node}));

    // A global input whose net reaches no spine tap.
    make_global(hub, "u_cots", "clk");
    KRB_RE_STITCHED_NETWORK untapped;
    untapped.append_root(NODE::atom_output_port(clk->get_node()->get_id(), clk->get_port_type(),
                                                static_cast<unsigned>(clk->get_literal_index())));
    EXPECT_EQ(internal_error_of([&] { GEN::compute_region_clock_masks(g, untapped); }), "it != oterm_to_sclks.end()");
    // The check the fit runs first finds it as the user's error, naming the
    // input and its source; with the taps in place it passes.
    EXPECT_TRUE(GEN::check_global_inputs_reach_spine_taps(g, net));
    EXPECT_EQ(hub.fixture.count_message(20267), 0);
    EXPECT_FALSE(GEN::check_global_inputs_reach_spine_taps(g, untapped));
    // Both pr1 and cots have a global input without a tap in this network, yet one error is
    // expected, and it names the input of pr1.
    ASSERT_EQ(hub.fixture.count_message(20267), 1);
    const std::string& text = hub.fixture.capture.messages.back().text;
    EXPECT_NE(text.find("Global input \"u_pr1|clk\" of partial-reconfiguration partition \"pr1\" is fed by \"clk~ibuf\""),
              std::string::npos)
        << text;

    // Partitions without a region all fall under region -1: the first one
    // (pr1, in list order, now without a global input) supplies the taps,
    // and the later cots's inputs are still checked.
    static_cast<KRB_ATOM_BLACKBOX*>(hub.atom("u_pr1"))->get_port_by_name("clk")->clear_global();
    // The order matters: the regions are reset first, then the utility is rebuilt so that it sees
    // none. The lambda region_of reads hub.util at each call, so storing the new instance there is
    // enough for it to answer from the new state.
    TUSKARN::MANAGER::get()->reset_regions();
    GANDE_TOV_PR_UTILITY::destroy_instance();
    hub.util = GANDE_TOV_PR_UTILITY::get_new_instance();
    ASSERT_EQ(region_of("pr1"), -1);
    ASSERT_EQ(region_of("cots"), -1);
    EXPECT_EQ(internal_error_of([&] { GEN::compute_region_clock_masks(g, untapped); }), "it != oterm_to_sclks.end()");
}

TEST(GandeTovPrPowerTiles, TheCommitWritesTheTilesIntoTheScribeRegions)
{
    // This test has no hub to tidy up after it, so it resets the registry itself, here and at its
    // end.
    JEX_PR_HSLP_UTILITY::reset();
    JEX_PR_HSLP_UTILITY* registry = JEX_PR_HSLP_UTILITY::get_instance();
    ZIJ_SCRIBE_INTERFACE* scribe = ZIJ_SCRIBE_MGR::create_zij_scribe();
    // Regions 4 and 7 of partitions 2 and 3 are scribe regions 1 and 2; the
    // root region (0) has no triple and lands in the static scribe region.
    registry->register_region(2, 4, 1);
    registry->register_region(3, 7, 2);
    registry->set_scribe(scribe);
    // Tile 5 is recorded for regions 4 and 7 and must appear in both scribe regions. The pair {0,
    // 0} belongs to the root region and ends up in scribe region 0.
    for (const auto& [region, tile] : std::vector<std::pair<std::uint32_t, int>>{{4, 1}, {4, 5}, {7, 5}, {0, 0}})
        registry->record(region, tile, 0);
    EXPECT_EQ(scribe->get_region_tiles(1), nullptr); // nothing before the commit
    JEX_PR_HSLP_UTILITY::commit_data();
    ASSERT_NE(scribe->get_region_tiles(1), nullptr);
    EXPECT_EQ(*scribe->get_region_tiles(1), (std::set<int>{1, 5}));
    EXPECT_EQ(*scribe->get_region_tiles(2), (std::set<int>{5}));
    EXPECT_EQ(*scribe->get_region_tiles(0), (std::set<int>{0}));
    // A scribe taken back is not written.
    registry->set_scribe(nullptr);
    // Tile 3 is recorded for region 7 after the scribe was taken away, so the commit must leave
    // scribe region 2 at {5}. The scribe object itself still exists and is destroyed only after
    // this last look at it.
    registry->record(7, 3, 0);
    JEX_PR_HSLP_UTILITY::commit_data();
    EXPECT_EQ(*scribe->get_region_tiles(2), (std::set<int>{5}));
    ZIJ_SCRIBE_MGR::destroy_zij_scribe(scribe);
    JEX_PR_HSLP_UTILITY::reset();
}
