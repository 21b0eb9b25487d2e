// The PR bits utility over the example design with nested reconfigurable
// partitions: registration of the regions with the scribe, block
// attribution, the region digests and the clock-routing update, and the
// singleton asked from two threads at once.
#include "gande_hub_fixture.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_routing_analyzer.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/gande_tov_pr_utility_impl.h"
#include "fitter/gande/gande_pr_pof_utility.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"
#include "db_zal/zal_option.h"
#include "kfm_msg/msg_sink.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_vek/vek_sha256.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_mask_store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace {

// The design name is wrapped in a function so that BITS_HUB can build its fixture inside the
// member initialiser list; the other setup fields keep their defaults.
HUB_SETUP bits_setup(const std::string& design)
{
    HUB_SETUP setup;
    setup.design = design;
    return setup;
}

// Holds one compiled design with its fitter environment and PR utility for the length of a test.
// The GANDE_PR_BITS_UTILITY singleton is not part of it: a test that asks for that instance
// destroys it itself before the hub goes out of scope.
struct BITS_HUB {
    // The comma expression runs the die info reset and yields 0 for the member, which places the
    // reset ahead of the fixture's construction. The environment needs fixture.cmp, so it is made
    // in the body, once the fixture exists.
    explicit BITS_HUB(const std::string& design = "pr_nested")
        : reset((MOLP_DIE_INFO::reset_for_test(), 0)), fixture(bits_setup(design))
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        util = GANDE_TOV_PR_UTILITY::get_new_instance();
    }
    // Teardown runs against the order of construction: both utilities go while the environment is
    // still alive, then the environment. The fixture is a member and is destroyed after this body,
    // so the last die info reset still happens with the fixture in place.
    ~BITS_HUB()
    {
        GANDE_TOV_PR_UTILITY::destroy_instance();
        GANDE_ASD_UTILITY::destroy();
        env.reset();
        MOLP_DIE_INFO::reset_for_test();
    }
    // Translates a partition name into the manager's region id, by way of the partition id. The
    // result of find_partition is dereferenced unchecked, so the name has to exist in the loaded
    // design.
    int region(const std::string& partition) const
    {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        return static_cast<int>(
            util->get_pr_region_of_partition(static_cast<std::uint32_t>(design->find_partition(partition)->get_id())));
    }

    // The value is never read; the member exists for the side effect of its initialiser. Members
    // are initialised in declaration order, so it must stay above the fixture.
    int reset;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Not owned here: the destructor releases it through destroy_instance, not through this
    // pointer.
    GANDE_TOV_PR_UTILITY* util = nullptr;
};

} // namespace

TEST(GandePrBitsUtility, RegistersPrRegionsInTheManagersOrder)
{
    BITS_HUB hub;
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    EXPECT_EQ(bits->get_scribe()->get_num_regions(), 3);
    // Scribe ids 1, 2, 3 follow the manager's order of the regions.
    const std::set<int> pr_regions = {hub.region("pr1"), hub.region("pr2"), hub.region("cots")};
    // Counts the PR regions met so far. Regions outside the set are skipped without advancing it,
    // and the pre-increment makes the first match compare with 1, the second with 2.
    int expected = 0;
    for (const TUSKARN::REGION& region : TUSKARN::MANAGER::get()->regions()) {
        if (!pr_regions.count(region.id)) continue;
        EXPECT_EQ(bits->get_zij_region_id(region.id), ++expected) << region.name;
    }
    // Without this count the loop would also pass if the manager listed none of the three regions.
    EXPECT_EQ(expected, 3);
    EXPECT_EQ(bits->get_zij_region_id(0), -1); // the root is never registered
    // pr2 is nested in pr1, so its scribe name must carry the path through the parent.
    EXPECT_NE(bits->get_scribe()->get_region_name(bits->get_zij_region_id(hub.region("pr2"))).find("pr1.pr2"),
              std::string::npos);

    // Root cells record their blocks under scribe region 0.
    bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, 0, 0, 0);
    // Runs after cell (0, 0) has been given to region 0, so the block recorded there should land
    // under scribe region 0.
    bits->work();
    bool root_block = false;
    for (MOLP_GID block : bits->get_place_info()->get_top_level_blocks_at_coordinate(0, 0))
        root_block = root_block || bits->get_scribe()->is_block_gid_set(block, 0, 0);
    // Both sides are false for an empty cell. The emptiness test has to come first, because
    // front() on an empty list is undefined.
    EXPECT_EQ(root_block, !bits->get_place_info()->get_top_level_blocks_at_coordinate(0, 0).empty() &&
                              bits->is_maskable_block(static_cast<int>(
                                  bits->get_place_info()->get_top_level_blocks_at_coordinate(0, 0).front())));
    EXPECT_EQ(GANDE_PR_BITS_UTILITY::get_instance(), bits);
    GANDE_PR_BITS_UTILITY::destroy_instance();
    // get_existing_instance is used here since get_instance would hand back a utility again
    // instead of showing that it is gone.
    EXPECT_EQ(GANDE_PR_BITS_UTILITY::get_existing_instance(), nullptr);
}

TEST(GandePrBitsUtility, WithoutRegionsNothingIsRegistered)
{
    // This design has no PR partitions, so the utility is created with nothing to register.
    BITS_HUB hub("counter");
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    EXPECT_EQ(bits->get_scribe()->get_num_regions(), 0);
    EXPECT_EQ(bits->get_scribe()->get_registered_count(), 0);
    // The PR utility's own steps do nothing for a design without PR
    // partitions, and its tile question answers no region.
    EXPECT_EQ(hub.util->get_gid_tile_region(0x80000001u), 0xFFFFFFFFu);
    GANDE_PR_BITS_UTILITY::destroy_instance();
}

TEST(GandePrBitsUtility, RegionDigestsOverRoutingThenCells)
{
    BITS_HUB hub;
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    const int a = hub.region("pr1");
    const int b = hub.region("cots");
    // A reference to the utility's own table, indexed by routing node: writes here change what the
    // digest calculation reads.
    std::vector<int>& table = bits->get_node_region();
    // -1 means that no region owns the node. Clearing the table, and then the cells in the loop
    // below, leaves just the entries set afterwards to enter the digests.
    std::fill(table.begin(), table.end(), -1);
    for (int x = 0; x < bits->get_nx(); ++x)
        for (int y = 0; y < bits->get_ny(); ++y)
            bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, x, y, -1);
    table[5] = a;
    table[9] = a;
    bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, 2, 3, a);
    bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, 7, 1, b); // cells, no routing

    const std::unordered_map<int, std::string> digests = bits->generate_sha256_hash_for_pr_regions();
    // Regions that own neither routing nor cells get no entry: pr2 is absent from the map, while
    // the region with a single cell and no routing is present.
    ASSERT_EQ(digests.size(), 2u);
    VEK_SHA256 expected;
    // The order is part of the digest: first the owned nodes ascending (5, 9), then each cell as x
    // and y (2, 3). As four little-endian 32-bit words that makes 16 bytes of input.
    for (std::uint32_t w : {5u, 9u, 2u, 3u}) expected.update_le32(w);
    EXPECT_EQ(VEK_SHA256(digests.at(a)).hex_digest().size(), 64u);
    std::string raw;
    ASSERT_TRUE(expected.finish(&raw));
    EXPECT_EQ(digests.at(a), raw);
    // With no routing the input starts directly at the cell: 7, then 1, which is 8 bytes.
    VEK_SHA256 cells;
    cells.update_le32(7);
    cells.update_le32(1);
    ASSERT_TRUE(cells.finish(&raw));
    EXPECT_EQ(digests.at(b), raw);

    // The clock update: the top partition keeps its digest; a partition
    // whose global inputs have no routing (there is no routed network here)
    // gets the SHA-256 of the 32 bytes alone.
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // The update rewrites its argument in place, so it works on a copy and the map keeps the value
    // to compare with.
    std::string digest = digests.at(a);
    bits->update_hash_with_clock_routing(design->get_top_partition(), digest);
    EXPECT_EQ(digest, digests.at(a));
    bits->update_hash_with_clock_routing(design->find_partition("pr2"), digest);
    EXPECT_EQ(digest, VEK_SHA256::of(digests.at(a)));
    // Three bytes instead of the 32 of a raw SHA-256 digest, to break the length precondition.
    std::string short_digest = "abc";
    try {
        bits->update_hash_with_clock_routing(design->find_partition("pr2"), short_digest);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        // The text of the failed condition is compared exactly, so rewording that check in the
        // utility also breaks this test.
        EXPECT_EQ(e.condition(), "hash_to_update.length() == SHA256_DIGEST_LENGTH");
    }
    GANDE_PR_BITS_UTILITY::destroy_instance();
}

TEST(GandePrBitsUtility, TwoHoldFixThreadsGetOneUtility)
{
    BITS_HUB hub;
    // Clears any existing instance, so that the first get_instance call comes from one of the two
    // threads and creation itself is contested.
    GANDE_PR_BITS_UTILITY::destroy_instance();
    // Each thread writes its own slot in both arrays, so the slots need no lock; they are read
    // after both joins.
    GANDE_PR_BITS_UTILITY* seen[2] = {nullptr, nullptr};
    std::uint32_t regions[2] = {0, 0};
    std::thread first([&] {
        seen[0] = GANDE_PR_BITS_UTILITY::get_instance();
        regions[0] = hub.util->get_gid_tile_region(0x80000010u);
    });
    std::thread second([&] {
        seen[1] = GANDE_PR_BITS_UTILITY::get_instance();
        regions[1] = hub.util->get_gid_tile_region(0x80000010u);
    });
    first.join();
    second.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(regions[0], regions[1]);
    GANDE_PR_BITS_UTILITY::destroy_instance();
}

TEST(GandePrBitsUtility, CommitWritesEachAttributedNodeIntoOneRegionMask)
{
    BITS_HUB hub;
    WAPL_CHIP chip(WAPL_DEVICE::get_device(hub.fixture.cmp->get_part_name()), 0, true);
    J4H4_PORT_MAP_DB port_maps;
    // The bundle receives the addresses of two locals, chip and port_maps. It is destroyed at the
    // end of the test, before they go out of scope.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&chip, nullptr, &port_maps));
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    const int a = hub.region("pr1");
    std::vector<int>& table = bits->get_node_region();
    std::fill(table.begin(), table.end(), -1);
    table[3] = 0; // the static region
    table[4] = a;
    table[5] = a;
    bits->commit_masks();
    // Committing gives up the scribe, so anything wanted from it has to be read before
    // commit_masks.
    EXPECT_EQ(bits->get_scribe(), nullptr);
    const nlohmann::json doc = nlohmann::json::parse(chip.get_mask_store(0)->to_json());
    // Maps each routing gid to the region whose mask lists it. A gid already present when the loop
    // reaches it would belong to two masks, or appear twice in one.
    std::map<std::uint32_t, int> owners;
    for (const auto& region : doc["regions"])
        for (std::uint32_t gid : region["routing"]) {
            EXPECT_EQ(owners.count(gid), 0u) << gid;
            owners[gid] = region["id"];
        }
    const MOLP_ROUTE_INFO* route = bits->get_route_info();
    EXPECT_EQ(owners.size(), 3u);
    // Three numberings meet here: the table is indexed by node and holds manager region ids, while
    // the committed masks list global ids under scribe region ids. Both sides must be converted
    // before comparing.
    EXPECT_EQ(owners[route->get_global_id(3)], 0);
    EXPECT_EQ(owners[route->get_global_id(4)], bits->get_zij_region_id(a));
    GANDE_PR_BITS_UTILITY::destroy_instance();
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}

TEST(GandePrBitsUtility, RegistrationFaults)
{
    BITS_HUB hub;
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    // A region id the manager does not know is named in the internal error.
    const int past = static_cast<int>(TUSKARN::MANAGER::get()->regions().size()) + 5;
    try {
        bits->get_zij_region_id(past);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(e.condition().find("region id " + std::to_string(past)), std::string::npos) << e.condition();
    }
    // A scribe that answers another id than the next one stops registration.
    bits->get_scribe()->register_region("someone else");
    try {
        // The three PR regions took scribe ids 1 to 3, and the extra registration above used the
        // next one. The utility still counts 3 and expects 4, which the scribe has already given
        // out.
        bits->register_zij_region(hub.region("pr1"));
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "zij_id == m_max_zij_id + 1");
    }
    GANDE_PR_BITS_UTILITY::destroy_instance();
}

TEST(GandePrBitsUtility, SecuredPartitions)
{
    BITS_HUB hub;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* pr1 = design->find_partition("pr1");
    TOV_PARTITION* pr2 = design->find_partition("pr2");
    // Secured: neither the partition nor its parent carries the flag.
    EXPECT_TRUE(GANDE_PR_BITS_UTILITY::is_secured_partition(pr1));
    EXPECT_TRUE(GANDE_PR_BITS_UTILITY::is_secured_partition(pr2));
    // Tests the partition's own flag while its parent has none; it is cleared again so that the
    // next step depends on the parent alone.
    pr2->set_pr_unsecured(true);
    EXPECT_FALSE(GANDE_PR_BITS_UTILITY::is_secured_partition(pr2));
    pr2->set_pr_unsecured(false);
    // Under an unsecured parent a partition without the flag is not secured.
    pr1->set_pr_unsecured(true);
    EXPECT_FALSE(GANDE_PR_BITS_UTILITY::is_secured_partition(pr1));
    EXPECT_FALSE(GANDE_PR_BITS_UTILITY::is_secured_partition(pr2));
    pr1->set_pr_unsecured(false);
}

TEST(GandePrBitsUtility, VerificationFindsANodeInAnotherPartitionsMask)
{
    BITS_HUB hub;
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    KRB_CHIP_DB_ENTRY* chip = bits->get_chip_db_entry();
    // One routed tree of the static region's routing: its element lies in
    // the static partition's routing.
    FOM::FOREST<int, int>* blc = chip->get_blc_re_network();
    const int saved_roots = blc->first_root();
    int node = -1;
    // Stops at the first node that is a routing element but not a block port; node stays -1 if
    // there is none.
    for (std::uint32_t n = 0; n < bits->get_route_info()->get_node_count() && node < 0; ++n) {
        const MOLP_ELEMENT kind = bits->get_node_queries()->get_routing_element_enum(bits->get_route_info()->get_global_id(static_cast<int>(n)));
        if (bits->get_node_queries()->is_routing_element_kind(kind) && !bits->get_node_queries()->is_block_port_kind(kind))
            node = static_cast<int>(n);
    }
    // Has to be a fatal assertion: a node of -1 would later be cast to an enormous table index.
    ASSERT_GE(node, 0);
    // Adds a one-node tree to the static region's network, which gives the verification an element
    // whose owner is known.
    const int root = blc->append_root(node);
    std::vector<int>& table = bits->get_node_region();
    std::fill(table.begin(), table.end(), -1);
    // With the whole table at -1 the element is in no partition's mask, so there is no conflict to
    // report.
    EXPECT_NO_THROW(bits->verify_pr_masks());
    // The same element attributed to pr1 lies in pr1's mask: a fault.
    table[static_cast<std::size_t>(node)] = hub.region("pr1");
    try {
        bits->verify_pr_masks();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_NE(e.condition().find("belongs to the routing for partition \"Top\" but is in the mask for partition \"pr1\""),
                  std::string::npos)
            << e.condition();
    }
    // With "tov_verify_pr_masks" off the commit verifies nothing.
    WAPL_CHIP wapl(WAPL_DEVICE::get_device(hub.fixture.cmp->get_part_name()), 0, true);
    J4H4_PORT_MAP_DB port_maps;
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&wapl, nullptr, &port_maps));
    // The faulty attribution to pr1 is still in the table, so this commit would throw if the
    // verification ran.
    cfg_set_off("tov_verify_pr_masks");
    EXPECT_NO_THROW(bits->commit_masks());
    cfg_set_on("tov_verify_pr_masks");
    // Takes the added tree out of the chip database again.
    blc->erase_subtree(root);
    (void)saved_roots;
    GANDE_PR_BITS_UTILITY::destroy_instance();
    WAPL_BUNDLE_SINGLETON::destroy_instance();
}

namespace {

// Stores TEXT as the programming-file id value of the netlist's instance.
void store_id_text(KRB_ATOM_NETLIST* netlist, const std::string& text)
{
    ZAL_INSTANCE_NAME* root = netlist->get_instance_name();
    ZAL_NAMESPACE* ns = root->get_namespace();
    ZAL_CREATE_ASGN_INFO info(37, 1106, text);
    info.target_text = root->get_short_hpath(0);
    ZAL_ASSIGNMENT* assignment = ns->create_assignment(info);
    // An option left by a different assignment is destroyed before the new one is created. The new
    // assignment is made first so that the two can be compared; an option that already belongs to
    // it is kept.
    if (const ZAL_OPTION* old = ZAL_OPTION::get_option(root, 1106, false))
        if (old->get_assignment() != nullptr && old->get_assignment() != assignment)
            old->get_assignment()->destroy_option(const_cast<ZAL_OPTION*>(old));
    assignment->create_option(root, ns);
}

// Returns the id found for the partition's netlist, or an empty string when the lookup fills in
// nothing. The capture holds the messages raised by the lookup.
std::string stored_id(const TOV_PARTITION* p)
{
    MSG_CAPTURE quiet;
    std::string id;
    GANDE_PR_POF_UTILITY::check_prpof_id(p->get_netlist(), id);
    return id;
}

} // namespace

TEST(GandePrBitsUtility, PartitionHashes)
{
    BITS_HUB hub;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_PARTITION* pr1 = design->find_partition("pr1");
    TOV_PARTITION* pr2 = design->find_partition("pr2");
    GANDE_PR_BITS_UTILITY* bits = GANDE_PR_BITS_UTILITY::get_instance();
    std::vector<int>& table = bits->get_node_region();
    std::fill(table.begin(), table.end(), -1);
    table[5] = hub.region("pr1");
    table[6] = hub.region("pr2");
    // Any 32-byte value serves as H0 here; it has no link to a real region.
    const std::string h0 = VEK_SHA256::of("region");
    R9W_INTERFACE::get_or_create_instance();
    // Without wire-LUT places the hash is that of H0 alone; a leaf PR
    // partition takes no hash.
    EXPECT_EQ(GANDE_TOV_PR_UTILITY_IMPL::generate_wirelut_location_hash(pr1, h0), VEK_SHA256::of(h0));
    try {
        GANDE_TOV_PR_UTILITY_IMPL::generate_wirelut_location_hash(pr2, h0);
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "p->is_top() || p->has_pr_sub_partitions()");
    }

    // Switched off, or a part of another family: nothing is stored.
    cfg_set_off("gande_kz_prpof_enabled");
    hub.util->set_partition_hashes();
    EXPECT_TRUE(stored_id(pr1).empty());
    cfg_set_on("gande_kz_prpof_enabled");
    KRB_CHIP_DB_ENTRY* chip = design->get_chip_db_entry();
    // Saved so that the real family can be put back before the stored id is looked up; family + 1
    // merely has to differ from it.
    const int family = chip->get_base_family_enum();
    chip->set_base_family_enum(family + 1);
    hub.util->set_partition_hashes();
    chip->set_base_family_enum(family);
    EXPECT_TRUE(stored_id(pr1).empty());
    // Preserved without a stored id: warning 20244, nothing written.
    pr1->get_netlist()->set_modifiable(false);
    {
        // Scoped by the braces, so this capture ends before stored_id opens its own.
        MSG_CAPTURE capture;
        hub.util->set_partition_hashes();
        EXPECT_TRUE(capture.has_message(20244));
    }
    EXPECT_TRUE(stored_id(pr1).empty());
    pr1->get_netlist()->set_modifiable(true);
    // Compiled: pr1 (with a PR partition inside) gets SHA-256(W) (no clock
    // routing enters here), the leaf pr2 nothing.
    hub.util->set_partition_hashes();
    // The node table has not changed since it was filled, so these are the same digests that
    // set_partition_hashes worked from.
    const std::unordered_map<int, std::string> digests = bits->generate_sha256_hash_for_pr_regions();
    // Two hashes lie on top of the region digest. The inner one is the clock update, which without
    // clock routing gives W = SHA-256(digest); the outer one is the wire-LUT step, which without
    // any places hashes W alone.
    EXPECT_EQ(stored_id(pr1), VEK_SHA256::of(VEK_SHA256::of(digests.at(hub.region("pr1")))));
    // (pr2's own netlist holds no id; a lookup through the hierarchy finds
    // its parent's.)
    EXPECT_EQ(ZAL_OPTION::get_option(pr2->get_netlist()->get_instance_name(), 1106, false), nullptr);
    // Preserved with its stored 32-byte id: accepted; with an id of another
    // length: an internal error.
    pr1->get_netlist()->set_modifiable(false);
    EXPECT_NO_THROW(hub.util->set_partition_hashes());
    // Eight characters, or four bytes if read as hex: either way the length is neither 0 nor 32,
    // so the preserved id is rejected.
    store_id_text(pr1->get_netlist(), "0a1b2c3d");
    try {
        hub.util->set_partition_hashes();
        ADD_FAILURE() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition(), "bytes.empty() || bytes.length() == 32");
    }
    // Makes the netlist modifiable again before the singletons are torn down.
    pr1->get_netlist()->set_modifiable(true);
    R9W_INTERFACE::destroy_instance();
    GANDE_PR_BITS_UTILITY::destroy_instance();
}
