// The error-detection bits utility over the example design with nested
// reconfigurable partitions and partition regions (u_pr1 in region 2, the
// COTS partition in region 0, everything else in region 1): registration
// of the regions, the partition map, and the commit without attribution.
#include "gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_asd_bits_utility.h"
#include "fitter/gande/gande_asd_utility.h"
#include "db_krb/krb_routing_model.h"
#include "fitter/gande/gande_env.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_mask_store.h"

#include <gtest/gtest.h>

namespace {

constexpr int REGION_SENSITIVITY_TRAIT = 44;
constexpr int RE_NETWORK_PRESERVATION_TRAIT = 196;

// ASD_HUB builds its fixture from this setup, and the first test asserts that the utility is
// enabled under it.
HUB_SETUP asd_setup()
{
    HUB_SETUP setup;
    setup.design = "pr_nested";
    setup.add_traits = {135, REGION_SENSITIVITY_TRAIT, RE_NETWORK_PRESERVATION_TRAIT};
    return setup;
}

struct ASD_HUB {
    // The comma expression runs the die info reset as the initialiser of the first member, which
    // places it before the construction of the fixture. The stored value is just 0.
    ASD_HUB() : reset((MOLP_DIE_INFO::reset_for_test(), 0)), fixture(asd_setup())
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
    }
    // The utility goes first, then the environment, and the fixture last, as a member destroyed
    // after this body. The bits utility is not ended here, so a test that creates one has to
    // destroy it itself.
    ~ASD_HUB()
    {
        GANDE_ASD_UTILITY::destroy();
        env.reset();
        MOLP_DIE_INFO::reset_for_test();
    }
    // The name must exist in the design, since the result of the lookup is used directly.
    std::uint32_t pid(const std::string& name) const
    {
        return static_cast<std::uint32_t>(TOV_ROOT::get()->get_design("")->find_partition(name)->get_id());
    }

    // Must stay the first member: members are initialised in declaration order, and moving it
    // below fixture would run the reset too late.
    int reset;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
};

// Regions 1, 2 and 3 of which 3 is counted but not valid: the partition
// "pr2" lies in region 3, every other partition in region 1.
class PARTLY_VALID_ASD : public GANDE_ASD_UTILITY {
public:
    explicit PARTLY_VALID_ASD(std::uint32_t odd_pid) : m_odd(odd_pid) {}
    bool is_enabled() const override { return true; }
    void attribute_asd_bits() override {}
    void finalize_asd_bits() override {}
    void empty_hook() override {}
    std::uint32_t get_num_asd_regions() const override { return 3; }
    // The range includes region 3, so the caller has to ask is_valid_asd_region to leave it out.
    REGION_ITERATOR asd_regions_begin() const override { return m_regions.begin(); }
    REGION_ITERATOR asd_regions_end() const override { return m_regions.end(); }
    std::uint32_t get_num_partitions() const override
    {
        return static_cast<std::uint32_t>(TOV_ROOT::get()->get_design("")->get_num_partitions());
    }
    // Region 3 is handed out here but refused by is_valid_asd_region below; this mismatch is what
    // the test with this class needs.
    std::uint32_t get_asd_region_of_partition(std::uint32_t pid) const override { return pid == m_odd ? 3 : 1; }
    bool is_valid_asd_region(std::uint32_t region) const override { return region == 1 || region == 2; }
    std::uint32_t get_partition_of_atom(const KRB_ATOM_NODE* atom) const override
    {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        const TOV_PARTITION* p = design->get_partition(atom->get_instance_name());
        // An atom whose name leads to no partition counts as part of the top partition.
        return static_cast<std::uint32_t>((p != nullptr ? p : design->get_top_partition())->get_id());
    }
    std::uint32_t get_common_partition(std::uint32_t a, std::uint32_t) override { return a; }
    void collect_partition_tiles(std::set<std::uint32_t>*, std::uint32_t) const override {}

private:
    std::uint32_t m_odd;
    // Kept as a member because the begin and end calls hand out iterators into it, which must stay
    // valid after those calls return.
    std::set<std::uint32_t> m_regions{1, 2, 3};
};

} // namespace

TEST(GandeAsdBitsUtility, RegionsAndPartitionsMapToScribeRegions)
{
    ASD_HUB hub;
    GANDE_ASD_UTILITY* asd = GANDE_ASD_UTILITY::get_instance();
    ASSERT_TRUE(asd->is_enabled());
    GANDE_ASD_BITS_UTILITY* bits = GANDE_ASD_BITS_UTILITY::get_instance();
    // Two regions are counted although the map below has three ids, 0 to 2. A loop over the ids
    // must therefore run up to get_max_zij_id and include it.
    EXPECT_EQ(bits->get_scribe()->get_num_regions(), 2);
    EXPECT_EQ(bits->get_region_id_to_zij_id(), (std::map<std::int32_t, std::int32_t>{{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(bits->get_max_zij_id(), 2);
    // Top (region 1), u_pr1 and the partition inside it (region 2), the
    // COTS partition (region 0: the non-critical region, scribe region 0).
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("Top")), 1);
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("pr1")), 2);
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("pr2")), 2);
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("cots")), 0);
    // A second call returns the object made by the first, so the map is not built anew.
    EXPECT_EQ(GANDE_ASD_BITS_UTILITY::get_instance(), bits);
    // The attribution of an unplaced design records nothing but finishes the
    // scribe.
    bits->work();
    EXPECT_TRUE(bits->get_scribe()->is_finished());
    GANDE_ASD_BITS_UTILITY::destroy_instance();
    EXPECT_EQ(GANDE_ASD_BITS_UTILITY::get_existing_instance(), nullptr);
    // Destroying without an instance is an internal error that names the missing pointer.
    // ADD_FAILURE is reached when nothing was thrown.
    try {
        GANDE_ASD_BITS_UTILITY::destroy_instance();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "s_asd_bits_util");
    }
}

TEST(GandeAsdBitsUtility, AtomsOfAnUnregisteredRegionAreNotRecorded)
{
    ASD_HUB hub;
    // The replacement has to be in place before the bits utility is created, because that is when
    // the regions and the partition map are taken from it.
    GANDE_ASD_UTILITY::set_instance(new PARTLY_VALID_ASD(hub.pid("pr2")));
    // Region 3 is counted but not registered: pr2's atoms get no region.
    GANDE_ASD_BITS_UTILITY* bits = GANDE_ASD_BITS_UTILITY::get_instance();
    // Here -1 stands for no scribe region. The partition pr1 gets 1 under this replacement, where
    // the first test has 2.
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("pr2")), -1);
    EXPECT_EQ(bits->get_partition_zij_id(hub.pid("pr1")), 1);
    const TOV_PARTITION* pr2 = TOV_ROOT::get()->get_design("")->find_partition("pr2");
    int checked = 0;
    for (const KRB_ATOM_NODE* atom : pr2->get_netlist()->nodes(KRB_TRAVERSE::LOCAL)) {
        EXPECT_EQ(bits->get_zij_region_id_for_atom(atom), -1) << atom->get_id();
        ++checked;
    }
    // Without this check a partition with no atoms would pass, as the loop would compare nothing.
    EXPECT_GT(checked, 0);
    GANDE_ASD_BITS_UTILITY::destroy_instance();
}

TEST(GandeAsdBitsUtility, FinalizeAloneWritesOnlyTiles)
{
    ASD_HUB hub;
    WAPL_CHIP chip(WAPL_DEVICE::get_device(hub.fixture.cmp->get_part_name()), 0, true);
    J4H4_PORT_MAP_DB port_maps;
    // The bundle receives the addresses of two locals, so it is destroyed at the end of the test,
    // before they go out of scope.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&chip, nullptr, &port_maps));
    // The routing of pr1 (scribe region 2) used tiles 1 and 4, that of pr2
    // (the same region) tile 4 again.
    KRB_ROUTING_MODEL pr1_routing, pr2_routing;
    // The position in the list is the tile number: the true values at positions 1 and 4 mark tiles
    // 1 and 4.
    pr1_routing.set_tile_bits({false, true, false, false, true, false});
    pr2_routing.set_tile_bits({false, false, false, false, true, false});
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    design->find_partition("pr1")->set_routing(&pr1_routing);
    design->find_partition("pr2")->set_routing(&pr2_routing);
    GANDE_ASD_UTILITY* asd = GANDE_ASD_UTILITY::get_instance();
    asd->finalize_asd_bits();
    // The routings are locals too; detaching them keeps the partitions from holding pointers to
    // objects that are gone after the test.
    design->find_partition("pr1")->set_routing(nullptr);
    design->find_partition("pr2")->set_routing(nullptr);
    // Finalizing wrote the tiles without creating the bits utility, so there is nothing to destroy
    // here.
    EXPECT_EQ(GANDE_ASD_BITS_UTILITY::get_existing_instance(), nullptr);
    const nlohmann::json doc = nlohmann::json::parse(chip.get_mask_store(1)->to_json());
    EXPECT_EQ(doc["kind"], 1);
    // Keyed by region id, so the order of the regions in the document does not matter.
    std::map<int, std::vector<int>> tiles;
    for (const auto& region : doc["regions"]) {
        EXPECT_TRUE(region["routing"].empty());
        EXPECT_TRUE(region["blocks"].empty());
        tiles[region["id"].get<int>()] = region["tiles"].get<std::vector<int>>();
    }
    // Tiles 1 and 4 of pr1 joined with tile 4 of pr2 give {1, 4}, with the shared tile listed
    // once. Regions 0 and 1 are present with empty lists.
    EXPECT_EQ(tiles, (std::map<int, std::vector<int>>{{0, {}}, {1, {}}, {2, {1, 4}}}));
    EXPECT_TRUE(nlohmann::json::parse(chip.get_mask_store(0)->to_json())["regions"].empty());
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}

namespace {

// One routed net: the root element carries the driver's output port, its
// two leaves the sinks' input ports (in the chip's routing and its CRF
// network alike).
struct ONE_NET {
    // Builds one tree twice in the same shape, as the chip's routing and in its CRF forest. The
    // driver needs at least one output term and each sink one input term, because the first of
    // each is dereferenced unchecked by the caller's choice of atoms.
    ONE_NET(KRB_CHIP_DB_ENTRY* chip_entry, int root, int leaf1, int leaf2, const KRB_ATOM_NODE* driver,
            const KRB_ATOM_NODE* sink1, const KRB_ATOM_NODE* sink2)
        : chip(chip_entry)
    {
        KRB_RE_ROUTING_MODIFIER modifier(&routing, "test");
        const KRB_RE_ROUTING_NODE r = modifier.append_root(root);
        modifier.attach_term(r, KRB_RE_TERM_REF::of(**driver->oterms().begin()));
        const KRB_RE_ROUTING_NODE a = modifier.append_child(r, leaf1);
        modifier.attach_term(a, KRB_RE_TERM_REF::of(**sink1->iterms().begin()));
        const KRB_RE_ROUTING_NODE b = modifier.append_child(r, leaf2);
        modifier.attach_term(b, KRB_RE_TERM_REF::of(**sink2->iterms().begin()));
        // Remembered so that the destructor can put the chip's earlier routing back. The CRF
        // forest is not saved; it is emptied on both ends.
        saved = chip->get_routing();
        chip->set_routing(&routing);
        FOM::FOREST<int, int>* crf = chip->get_crf_re_network();
        crf->clear();
        const int c = crf->append_root(root);
        crf->append_child(c, leaf1);
        crf->append_child(c, leaf2);
    }
    ~ONE_NET()
    {
        chip->set_routing(saved);
        chip->get_crf_re_network()->clear();
    }
    KRB_CHIP_DB_ENTRY* chip;
    // The chip points at this member while the net is installed, so the object must outlive every
    // use of that routing.
    KRB_RE_ROUTING routing;
    KRB_RE_ROUTING* saved = nullptr;
};

// Searches the whole hierarchy and returns the first atom whose short path equals the name, or
// null. Atoms without an instance name are passed over.
const KRB_ATOM_NODE* atom_named(const std::string& name)
{
    const KRB_ATOM_NETLIST* netlist = TOV_ROOT::get()->get_design("")->get_chip_db_entry()->get_atom_netlist();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_instance_name() != nullptr && atom->get_instance_name()->get_short_hpath() == name) return atom;
    return nullptr;
}

// Scribe regions that hold the routing node's record.
std::set<int> owners(const GANDE_ASD_BITS_UTILITY* bits, int node)
{
    std::set<int> out;
    // The scribe is asked by global id, so the node number is translated first.
    const std::uint32_t gid = bits->get_route_info()->get_global_id(node);
    // The bound is itself an id, hence <=: with a maximum of 2 the ids 0, 1 and 2 are asked.
    for (int z = 0; z <= bits->get_max_zij_id(); ++z)
        if (bits->get_scribe()->is_routing_gid_set(gid, z, 0)) out.insert(z);
    return out;
}

// A routing node of the kind, or -1.
int node_of_kind(const MOLP_ROUTE_INFO* route, int kind, int skip = 0)
{
    for (std::uint32_t n = 0; n < route->get_node_count(); ++n) {
        const MOLP_ROUTE_ELEMENT* element = route->get_route_element(route->get_global_id(static_cast<int>(n)));
        // The test on skip comes last, so it counts down on matching nodes alone. For kinds 271,
        // 318, 271 and a skip of 1, the first match lowers skip to 0, the 318 leaves it alone, and
        // the third node is returned as 2.
        if (element != nullptr && element->get_element_enum() == kind && skip-- == 0) return static_cast<int>(n);
    }
    return -1;
}

} // namespace

TEST(GandeAsdBitsUtility, RoutingOfANetAcrossTwoRegions)
{
    ASD_HUB hub;
    const KRB_ATOM_NODE* driver = atom_named("din~ibuf");
    const KRB_ATOM_NODE* same = atom_named("pof_id[0]");
    const KRB_ATOM_NODE* other = atom_named("u_pr1|r1");
    ASSERT_TRUE(driver != nullptr && same != nullptr && other != nullptr);
    // Besides giving the route info, this call creates the instance that the first pass of the
    // loop destroys; without one, destroy_instance is an internal error.
    const MOLP_ROUTE_INFO* route = GANDE_ASD_BITS_UTILITY::get_instance()->get_route_info();
    const int wire = node_of_kind(route, 271), leaf1 = node_of_kind(route, 271, 1), leaf2 = node_of_kind(route, 271, 2);
    const int tap = node_of_kind(route, 318);
    // Checking leaf2 covers leaf1 as well, since a third node of a kind exists only where a second
    // one does.
    ASSERT_TRUE(wire >= 0 && leaf2 >= 0 && tap >= 0);
    KRB_CHIP_DB_ENTRY* chip = TOV_ROOT::get()->get_design("")->get_chip_db_entry();
    struct CASE {
        const char* name;
        bool inclusive;
        int root;
        std::set<int> root_regions, leaf1_regions, leaf2_regions;
    };
    // Driver and first sink in Top (region 1, scribe 1), the second sink in
    // u_pr1 (region 2, scribe 2).
    const CASE cases[] = {
        {"inclusive", true, wire, {1, 2}, {1}, {2}},
        // The common partition of Top and u_pr1 is Top.
        {"default", false, wire, {1}, {1}, {1}},
        // Below a spine tap each leaf takes its sink's own region.
        {"default below a spine tap", false, tap, {1, 2}, {1}, {2}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new utility, so that no record of the previous case is left in
        // the scribe.
        GANDE_ASD_BITS_UTILITY::destroy_instance();
        if (c.inclusive) cfg_set_on("gande_asd_routing_inclusive");
        // Installed before the utility is created and set to work. It is removed at the end of the
        // pass, which restores the chip's routing for the next case.
        ONE_NET net(chip, c.root, leaf1, leaf2, driver, same, other);
        GANDE_ASD_BITS_UTILITY* bits = GANDE_ASD_BITS_UTILITY::get_instance();
        bits->work();
        // In the inclusive case leaf1 serves the sink in Top and gets {1}, leaf2 serves the one in
        // u_pr1 and gets {2}, and the root above both gets {1, 2}.
        EXPECT_EQ(owners(bits, c.root), c.root_regions);
        EXPECT_EQ(owners(bits, leaf1), c.leaf1_regions);
        EXPECT_EQ(owners(bits, leaf2), c.leaf2_regions);
        // Switched off after each pass, because the two default cases that follow must not inherit
        // it.
        cfg_set_off("gande_asd_routing_inclusive");
    }
    // Ends the utility left by the last pass; the hub's destructor does not do it.
    GANDE_ASD_BITS_UTILITY::destroy_instance();
}
