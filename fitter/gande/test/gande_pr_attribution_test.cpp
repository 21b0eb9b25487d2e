// Region bit attribution: the shared base of the bit utilities, the rules a
// routing gid is offered to a region under, the scribe's region access and
// the UTPL mux calculator, over the example design with nested
// reconfigurable partitions (root -> pr1 -> pr2, and cots beside pr1).
#include "gande_hub_fixture.h"

#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_zij/zij_scribe.h"
#include "vlg_wapl/wapl_mask_store.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_routing_analyzer.h"
#include "fitter/gande/gande_route_info_interface.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "fitter/gande/gande_utpl_mux_calculator.h"
#include "kfm_msg/msg_internal_error.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_types.h"
#include "db_krb_atom/krb_atom_family_forms.h"
#include "db_krb_atom/krb_atom_type.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

// A compile of DESIGN on the default part.
HUB_SETUP attribution_setup(const std::string& design = "pr_nested")
{
    HUB_SETUP setup;
    setup.design = design;
    return setup;
}

// The internal error's condition text; "" when RUN raises none.
std::string attribution_error_of(const std::function<void()>& run)
{
    // Other exception types pass through and fail the test at the call, so an empty string means
    // that RUN finished. Tests compare the text with the asserted expression, which makes these
    // checks depend on its exact spelling.
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

// A PR bits utility whose own steps do nothing: the base and the tables
// the analysers work on.
class ATTRIBUTION_PR_BITS : public GANDE_PR_BITS_UTILITY {
public:
    ATTRIBUTION_PR_BITS() : GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_MGR::create_zij_scribe()) {}
    void work() override {}
    void commit_masks() override {}
    using GANDE_PR_BITS_UTILITY::create_initialized_block_ram_mask;
    // Points the utility at another placement grid; returns the one before.
    const MOLP_PLACE_INFO* use_place_info(const MOLP_PLACE_INFO* place)
    {
        // The parameter is a by-value copy, so after the swap it holds the previous grid and can
        // be returned. The utility keeps a bare pointer: a caller that passes a local grid must
        // put the old one back before that grid goes out of scope.
        std::swap(place, m_place_info);
        return place;
    }
};

// One compile together with the objects the attribution code needs. They are built from the
// compile upwards and taken down in the opposite order, and the region table that the tests read
// through entry() belongs to the bit utility.
struct ATTRIBUTION_HUB {
    explicit ATTRIBUTION_HUB(HUB_SETUP setup = attribution_setup())
        : fixture(setup)
    {
        // The environment is built on the fixture's compile and comes before the partition utility
        // and the bit utility, so both are created with an environment in place.
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        util = GANDE_TOV_PR_UTILITY::get_new_instance();
        bits = std::make_unique<ATTRIBUTION_PR_BITS>();
    }
    ~ATTRIBUTION_HUB()
    {
        // The bit utility goes first, while the partition utility and the other shared instance
        // still exist. The environment and then the fixture follow by member destruction, in
        // reverse order of declaration.
        bits.reset();
        GANDE_TOV_PR_UTILITY::destroy_instance();
        GANDE_ASD_UTILITY::destroy();
    }
    TOV_DESIGN* design() const { return TOV_ROOT::get()->get_design(""); }
    int region(const std::string& partition) const
    {
        // The partition must exist, because the result of find_partition is dereferenced
        // unchecked. The region id is narrowed to int to compare directly with the entries of the
        // node region table, where -1 means no region.
        return static_cast<int>(
            util->get_pr_region_of_partition(static_cast<std::uint32_t>(design()->find_partition(partition)->get_id())));
    }
    int entry(std::uint32_t gid) const
    {
        // The region table is indexed by node id and not by gid, so the gid has to be translated
        // first.
        return bits->get_node_region()[static_cast<std::size_t>(bits->get_route_info()->get_node_id(gid))];
    }

    // Declared first and so destroyed last: the environment below was created from this fixture's
    // compile. Keep the order when adding members.
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    // Not owned through this pointer; the instance is released by destroy_instance() in the
    // destructor.
    GANDE_TOV_PR_UTILITY* util = nullptr;
    std::unique_ptr<ATTRIBUTION_PR_BITS> bits;
};

// A gid of the routing graph (the n-th node).
MOLP_GID routing_gid(std::uint32_t n) { return molp_router_gid(n); }

} // namespace

TEST(GandeBitsUtility, BlocksLocationsAndCounting)
{
    ATTRIBUTION_HUB hub;
    GANDE_PR_BITS_UTILITY& bits = *hub.bits;
    // The loop has no break, so the last flip-flop of the netlist is taken. Which one it is does
    // not matter, as the test sets the location itself.
    KRB_ATOM_NODE* atom = nullptr;
    for (KRB_ATOM_NODE* node : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (node->is_ff()) atom = node;
    ASSERT_NE(atom, nullptr);

    // The grid's blocks: a top-level LAB, a RAM, an I/O, and a block inside
    // a LAB.
    const MOLP_PLACE_INFO* place = bits.get_place_info();
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
    // emplace keeps the first gid found for a kind and ignores later ones. A block counts as
    // top-level when the hierarchy gives no parent for it.
    std::map<int, MOLP_GID> top_of_kind;
    MOLP_GID child = MOLP_ILLEGAL_GID;
    for (MOLP_GID gid = 0; gid < place->get_num_blocks(); ++gid) {
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        if (block == nullptr) continue;
        if (hierarchy->get_top_level_parent(gid) == MOLP_ILLEGAL_GID) top_of_kind.emplace(block->get_element_enum(), gid);
        else if (child == MOLP_ILLEGAL_GID) child = gid;
    }
    // The lookups with operator[] below would insert gid 0 for a missing kind and test the wrong
    // block, so all three kinds must be present before going on.
    ASSERT_TRUE(top_of_kind.count(226) && top_of_kind.count(262) && top_of_kind.count(162));
    ASSERT_NE(child, MOLP_ILLEGAL_GID);

    // Three placements are tried in turn: none gives -1, a top-level block gives itself, and a
    // block inside another gives its top-level parent.
    atom->clear_location();
    EXPECT_EQ(bits.get_top_level_block_gid(atom), -1);
    atom->set_location(226, top_of_kind[226]);
    EXPECT_EQ(bits.get_top_level_block_gid(atom), static_cast<int>(top_of_kind[226]));
    atom->set_location(643, child);
    EXPECT_EQ(bits.get_top_level_block_gid(atom), static_cast<int>(hierarchy->get_top_level_parent(child)));

    EXPECT_TRUE(bits.is_maskable_block(static_cast<int>(top_of_kind[262])));
    EXPECT_TRUE(bits.is_maskable_block(static_cast<int>(top_of_kind[226])));
    EXPECT_FALSE(bits.is_maskable_block(static_cast<int>(top_of_kind[162])));
    // A gid beyond the grid raises an internal error instead of answering false, so callers must
    // pass a gid that has a block.
    EXPECT_EQ(attribution_error_of([&] { bits.is_maskable_block(0x7FFFFFF0); }), "place_block");

    // A record set twice counts once; a step that set nothing reports 0.
    bits.set_block_gid_if_unset(static_cast<int>(top_of_kind[262]), 1, 0);
    bits.set_block_gid_if_unset(static_cast<int>(top_of_kind[262]), 1, 0);
    EXPECT_EQ(bits.get_gid_count(), 1);
    EXPECT_TRUE(bits.get_scribe()->is_block_gid_set(top_of_kind[262], 1, 0));
    // Nothing is set between the two reports, yet the first is expected to say 1 and the second 0.
    // A report therefore covers what was set since the previous one and not a running total.
    bits.report_gid_count("blocks");
    bits.report_gid_count("empty");
    EXPECT_EQ(hub.fixture.debug_lines_with("Number of gids set in algorithm blocks is 1").size(), 1u);
    EXPECT_EQ(hub.fixture.debug_lines_with("Number of gids set in algorithm empty is 0").size(), 1u);

    // The driver of a routing wire is the tile it starts in; the free form
    // answers the same.
    int x = -2, y = -2, fx = -3, fy = -3;
    bits.get_driver_location(routing_gid(0), &x, &y);
    // The outputs start at values that the checks reject: -2 fails the test for a tile at or above
    // 0, and -3 differs from the expected -1. A call that left its outputs alone would be noticed.
    GANDE_ENV::get_driver_location_free_function(routing_gid(0), &fx, &fy, bits.get_route_info(), nullptr);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_EQ(fx, -1); // without wire-driver properties nothing is known
}

TEST(GandePrAttribution, RulesOverOneRegionTree)
{
    ATTRIBUTION_HUB hub;
    const int root = 0;
    const int a = hub.region("pr1");
    const int a1 = hub.region("pr2");
    const int b = hub.region("cots");
    // Region 0 is the root and -1 stands for none, so a positive id shows that each partition has
    // a region of its own.
    ASSERT_TRUE(a > 0 && a1 > 0 && b > 0);
    ASSERT_TRUE(TUSKARN::UTIL::region_is_descendant_of(a1, a));

    // Shared by all cases and never cleared, like the node region table. This is why each scenario
    // below takes a fresh gid from next_gid.
    GANDE_PR_LOWER_BOUND_MAP bounds;
    std::uint32_t next_gid = 0;
    auto offer = [&](std::uint32_t gid, int region, GANDE_PR_ATTRIBUTION_RULES rules) {
        add_node_gid_to_region(&bounds, hub.bits.get(), hub.bits->get_route_info(), &hub.bits->get_node_region(), root,
                               gid, region, &rules);
    };
    // The cases vary the first rule number for regions on one line of the tree and the second for
    // regions on different branches. For example, pr1 then cots ends at the root under {0, 1, 2}
    // but conflicts under {0, 0, 2}. The marker for a conflict is -2 because -1 already means no
    // region.
    struct CASE {
        const char* what;
        std::vector<int> offers;
        GANDE_PR_ATTRIBUTION_RULES rules;
        int expected; // -2: a conflict
        int bound;    // -1: none recorded
    } cases[] = {
        {"a repeat changes nothing", {a, a}, {0, 0, 2}, a, -1},
        {"rule 2, child then root", {a1, root}, {2, 0, 2}, root, -1},
        {"rule 2, root then child", {root, a1}, {2, 0, 2}, root, -1},
        {"rule 3 without a bound takes the descendant", {a, a1}, {3, 0, 2}, a1, -1},
        {"rule 1 on siblings: their common ancestor", {a, b}, {0, 1, 2}, root, root},
        {"rule 1 on cousins below root", {a1, b}, {0, 1, 2}, root, root},
        {"rule 1 keeps a root gid", {root, a}, {1, 0, 0}, root, -1},
        {"rule 1 conflicts below a PR region", {a, a1}, {1, 0, 0}, -2, -1},
        {"rule 0 conflicts on one line", {a, a1}, {0, 0, 2}, -2, -1},
        {"rule 0 conflicts on siblings", {a, b}, {0, 0, 2}, -2, -1},
    };
    for (const CASE& c : cases) {
        const std::uint32_t gid = routing_gid(next_gid++);
        const int count_before = hub.bits->get_gid_count();
        std::string error;
        for (int region : c.offers) {
            error = attribution_error_of([&] { offer(gid, region, c.rules); });
            // Stopping here keeps the text of the first failure; a later offer that succeeded
            // would overwrite it with an empty string.
            if (!error.empty()) break;
        }
        // Just the fixed parts of the message are matched, as gid and region names differ from
        // case to case. The full text is checked once at the end of the test.
        if (c.expected == -2) {
            EXPECT_NE(error.find("GANDE::add_node_gid_to_region failed to add gid ("), std::string::npos) << c.what;
            EXPECT_NE(error.find("because it's already added to another incompatible region ("), std::string::npos)
                << c.what;
            continue;
        }
        EXPECT_EQ(error, "") << c.what;
        EXPECT_EQ(hub.entry(gid), c.expected) << c.what;
        // Every accepted offer counts, even one that changes nothing: offering pr1 twice raises
        // the count by 2. This differs from set_block_gid_if_unset, where a repeat is not counted.
        EXPECT_EQ(hub.bits->get_gid_count() - count_before, static_cast<int>(c.offers.size())) << c.what;
        auto bound = bounds.find(gid);
        // A bound is expected just in the two cases that fall back to a common ancestor. There it
        // is the root's id 0, so a missing entry has to be shown as -1 and not as 0.
        EXPECT_EQ(bound == bounds.end() ? -1 : bound->second, c.bound) << c.what;
    }

    // Rule 3 with a recorded bound between the two keeps the current region.
    const std::uint32_t gid = routing_gid(next_gid++);
    offer(gid, root, {0, 0, 2});
    // The tree runs root, pr1, pr2. With pr1 as the bound, rule 3 may not move the gid from the
    // root down to pr2, and it does not stop halfway at pr1 either. Without a bound the same rule
    // takes the descendant, as in the table above.
    bounds[gid] = a;
    offer(gid, a1, {3, 0, 2});
    EXPECT_EQ(hub.entry(gid), root);
    // ... and a bound that does not lie below the current region is an error.
    const std::uint32_t other = routing_gid(next_gid++);
    offer(other, a, {0, 0, 2});
    // cots lies beside pr1, so it is not a descendant of the region the gid already has. The bound
    // is inconsistent with the table, and the offer fails before any choice is made.
    bounds[other] = b;
    EXPECT_EQ(attribution_error_of([&] { offer(other, a1, {3, 0, 2}); }),
              "cant_be_lower_than_id == -1 || TUSKARN::UTIL::region_is_descendant_of(cant_be_lower_than_id, "
              "used_region_id)");
    EXPECT_EQ(attribution_error_of([&] { offer(other, -1, {0, 0, 2}); }), "region_id != TUSKARN::INVALID_ID");
    // The offered region repeats the one the gid was first given, and the unknown rule number 4 is
    // still refused. A repeat does not excuse an invalid rule.
    EXPECT_EQ(attribution_error_of([&] { offer(other, a, {4, 0, 2}); }), "unhandled");

    // The exact conflict text.
    const std::uint32_t conflict = routing_gid(next_gid++);
    offer(conflict, a, {0, 0, 2});
    const std::string text = attribution_error_of([&] { offer(conflict, a1, {1, 0, 0}); });
    char expected[512];
    // The region being offered comes first and the one already held second. The buffer must hold
    // the whole message, since snprintf would cut a longer one and the comparison would fail.
    std::snprintf(expected, sizeof expected,
                  "GANDE::add_node_gid_to_region failed to add gid (%u %s) to region (%d %s) because it's already "
                  "added to another incompatible region (%d %s)",
                  conflict, get_gid_name(conflict).c_str(), a1, TUSKARN::UTIL::get_region_name(a1).c_str(), a,
                  TUSKARN::UTIL::get_region_name(a).c_str());
    EXPECT_EQ(text, expected);
}

TEST(GandePrAttribution, ScribeIdsAndRegionAccess)
{
    ATTRIBUTION_HUB hub;
    GANDE_PR_BITS_UTILITY& bits = *hub.bits;
    const int a = hub.region("pr1");
    const int a1 = hub.region("pr2");
    const int b = hub.region("cots");
    // Scribe ids are handed out in order of registration, starting at 1 because 0 is the root.
    // They are separate from the region ids, and the access checks below use scribe ids: 1 is pr1
    // and 2 is pr2.
    EXPECT_EQ(bits.register_zij_region(a), 1);
    EXPECT_EQ(bits.register_zij_region(a1), 2);
    EXPECT_EQ(bits.register_zij_region(b), 3);
    EXPECT_EQ(get_region_zij_id(&bits, 0, 0), 0);
    EXPECT_EQ(get_region_zij_id(&bits, 0, a1), 2);
    EXPECT_EQ(get_partition_zij_id(&bits, hub.design()->get_top_partition()), 0);
    // Position 0 means that the message starts with this text. If no error were raised, find() on
    // the empty string would return npos and the check would fail.
    EXPECT_EQ(attribution_error_of([&] { bits.get_zij_region_id(1000); }).find("region id 1000 lies outside"), 0u);

    // pr2's netlist is locked: its region is reported locked unless writing
    // is forced.
    hub.design()->find_partition("pr2")->get_netlist()->set_modifiable(false);
    set_zij_region_access(&bits, bits.get_scribe());
    EXPECT_EQ(bits.get_scribe()->get_region_access().at(2), true);
    EXPECT_EQ(bits.get_scribe()->get_region_access().at(1), false);
    EXPECT_EQ(bits.get_scribe()->get_region_access().at(0), false);
    EXPECT_TRUE(hub.fixture.debug_lines_with("Forcing on ZIJ writing").empty());

    cfg_set_on("force_zij_write");
    // The netlist is still locked here, so the change from true to false comes from the switch
    // alone. It also shows that a second call replaces the flags of the first.
    set_zij_region_access(&bits, bits.get_scribe());
    EXPECT_EQ(bits.get_scribe()->get_region_access().at(2), false);
    EXPECT_EQ(hub.fixture.debug_lines_with("Forcing on ZIJ writing").size(), 1u);
    // Clears the forcing switch so that it does not carry over into later tests of the same
    // process.
    cfg_reset_for_test();
    hub.design()->find_partition("pr2")->get_netlist()->set_modifiable(true);
}

namespace {

// Routing answers from tables: location -> mux gid, node -> gid (node +
// 1000), and the pmux gids.
class TABLE_ROUTE_INFO : public GANDE_ROUTE_INFO_INTERFACE {
public:
    std::map<std::uint32_t, std::uint32_t> muxes;
    std::set<std::uint32_t> pmuxes;
    bool has_location_mux(std::uint32_t location) const override { return muxes.count(location) != 0; }
    // at() throws for a location without a mux, so has_location_mux must be asked first.
    std::uint32_t get_location_mux_gid(std::uint32_t location) const override { return muxes.at(location); }
    std::uint32_t get_global_id(int node) const override { return static_cast<std::uint32_t>(node) + 1000; }
    bool is_kind_1929(std::uint32_t gid) const override { return pmuxes.count(gid) != 0; }
};

} // namespace

TEST(GandePrAttribution, AnInitialisedRamInAContainedBlockIsRecordedOnceUnderItsContainer)
{
    ATTRIBUTION_HUB hub;
    // A 2 x 1 grid of medium RAM blocks (element 262), each holding two RAM
    // slices (element 9001) as sub-blocks.
    constexpr MOLP_ELEMENT MEDIUM_EAB = 262, SLICE = 9001;
    MOLP_DESCRIPTION description;
    description.part = "ram_grid";
    description.nx = 2;
    description.ny = 1;
    description.element_names = {{MEDIUM_EAB, "RAM_BLOCK"}, {SLICE, "RAM_SLICE"}};
    MOLP_DESC_IMPLEMENTATION container;
    container.kind = 1;
    container.name = "RAM_BLOCK";
    container.children.push_back(MOLP_DESC_CHILD{SLICE, 0, 2, -1, 0});
    MOLP_DESC_IMPLEMENTATION slice;
    slice.kind = 1;
    slice.name = "RAM_SLICE";
    description.block_types = {MOLP_DESC_BLOCK_TYPE{MEDIUM_EAB, {container}}, MOLP_DESC_BLOCK_TYPE{SLICE, {slice}}};
    MOLP_DESC_COLUMN column;
    column.block = MEDIUM_EAB;
    // This single column entry fills both x positions of the 2 x 1 grid, which is why two
    // containers are expected below.
    column.rest = true;
    description.columns.push_back(column);
    const MOLP_PLACE_INFO grid(description);
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = grid.get_hierarchy_info();
    // The slices by their container.
    std::map<MOLP_GID, std::vector<MOLP_GID>> slices;
    for (MOLP_GID gid = 0; gid < grid.get_num_blocks(); ++gid)
        if (grid.get_place_block(gid)->get_element_enum() == SLICE)
            slices[hierarchy->get_top_level_parent(gid)].push_back(gid);
    ASSERT_EQ(slices.size(), 2u);
    // The map is ordered by gid, so the container with the lower gid is the first one.
    const MOLP_GID first = slices.begin()->first, second = std::next(slices.begin())->first;
    ASSERT_EQ(slices[first].size(), 2u);

    // Initialised RAMs (port A in mode 1 or 2) in both slices of the first
    // container; one in the second container without either mode.
    KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();
    // The RAM is placed on a slice and not on the container, so the mask code has to climb to the
    // top-level block itself. Mode 0 skips the mode setting and leaves a RAM that does not count
    // as initialised.
    auto add_ram = [&](MOLP_GID at, int mode) {
        auto* ram = new KRB_ATOM_NODE(KRB_ATOM_RAM_ENUM);
        netlist->add_node(ram, true);
        if (mode > 0) krb_set_ram_mode(ram, mode, 0, true);
        ram->set_location(SLICE, at);
    };
    add_ram(slices[first][0], 1);
    add_ram(slices[first][1], 2);
    add_ram(slices[second][0], 0);

    const MOLP_PLACE_INFO* device = hub.bits->use_place_info(&grid);
    hub.bits->create_initialized_block_ram_mask();
    // The grid is a local declared after the hub and is destroyed before it. Without this step the
    // bit utility would be left with a dangling pointer.
    hub.bits->use_place_info(device);
    // Recorded under the container, unregistered (-1), kind 3, once.
    EXPECT_EQ(hub.bits->get_gid_count(), 1);
    EXPECT_TRUE(hub.bits->get_scribe()->is_block_gid_set(first, -1, 3));
    for (MOLP_GID s : slices[first]) EXPECT_FALSE(hub.bits->get_scribe()->is_block_gid_set(s, -1, 3));
    EXPECT_FALSE(hub.bits->get_scribe()->is_block_gid_set(second, -1, 3));
}

TEST(GandeUtplMuxCalculator, PmuxesAboveTheMuxesOfPlacedFlipFlops)
{
    ATTRIBUTION_HUB hub;
    std::vector<KRB_ATOM_NODE*> ffs;
    for (KRB_ATOM_NODE* node : hub.env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (node->is_ff()) ffs.push_back(node);
    ASSERT_GE(ffs.size(), 3u);
    // Location 100 + i is the key under which make_view enters the mux of flip-flop i. Flip-flops
    // from the fifth on are placed too but have no mux in the table.
    for (std::size_t i = 0; i < ffs.size(); ++i) ffs[i]->set_location(643, static_cast<std::uint32_t>(100 + i));

    // Net: 1 (pmux) -> 2 -> 3 (mux of ff0); 2 -> 4 (mux of ff1); a second
    // net 5 -> 6 (mux of ff2) without a pmux; ff3's mux is not routed.
    FOM::FOREST<int, int> network;
    // The forest stores node numbers, while append_root and append_child return handles that serve
    // as parents for further nodes. The table adds 1000 to a node number, so node 3 is looked up
    // as gid 1003.
    const int n1 = network.append_root(1);
    const int n2 = network.append_child(n1, 2);
    network.append_child(n2, 3);
    network.append_child(n2, 4);
    network.append_child(network.append_root(5), 6);
    // Builds a new table for each calculator, with muxes for the first FLIP_FLOPS flip-flops and
    // at most four. The gids stand for nodes 3, 4, 6 and 99, and node 99 does not occur in the
    // network.
    auto make_view = [&](std::size_t flip_flops) {
        auto* view = new TABLE_ROUTE_INFO();
        const std::uint32_t muxes[] = {1003, 1004, 1006, 1099};
        for (std::size_t i = 0; i < flip_flops && i < 4; ++i) view->muxes[100 + static_cast<std::uint32_t>(i)] = muxes[i];
        view->pmuxes = {1001};
        return view;
    };
    const KRB_ATOM_NETLIST* netlist = hub.env->get_atom_netlist();

    // The flip-flops are placed, but none has a mux in this table, so the map stays empty and a
    // lookup gives 0xFFFFFFFF.
    const GANDE_UTPL_MUX_CALCULATOR none(make_view(0), netlist, &network);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.get_pmux(1003), 0xFFFFFFFFu);

    const GANDE_UTPL_MUX_CALCULATOR calc(make_view(std::min<std::size_t>(ffs.size(), 4)), netlist, &network);
    // Gid 1003 is node 3; its parent is node 2 and the parent of that is node 1, whose gid 1001 is
    // listed as a pmux. Node 4 climbs the same way, so two muxes may share a pmux.
    EXPECT_EQ(calc.get_pmux(1003), 1001u);
    EXPECT_EQ(calc.get_pmux(1004), 1001u);
    EXPECT_EQ(calc.get_pmux(1006), 0xFFFFFFFFu); // no pmux above it
    EXPECT_EQ(calc.get_pmux(1099), 0xFFFFFFFFu); // not in the routed network
    EXPECT_EQ(calc.get_pmux(1001), 0xFFFFFFFFu); // not a mux of a flip-flop

    // Two flip-flops on one mux.
    EXPECT_EQ(attribution_error_of([&] {
                  auto* view = make_view(2);
                  // make_view(2) gave this flip-flop mux 1004. Pointing it at 1003, which the
                  // first flip-flop already has, breaks the rule that a mux belongs to one
                  // flip-flop.
                  view->muxes[101] = 1003;
                  GANDE_UTPL_MUX_CALCULATOR twice(view, netlist, &network);
              }),
              "m_mux_to_pmux.find(mux_gid) == m_mux_to_pmux.end()");
    EXPECT_EQ(attribution_error_of([&] { GANDE_UTPL_MUX_CALCULATOR missing(make_view(1), netlist, nullptr); }),
              "rt_info && netlist && re_network");
    for (KRB_ATOM_NODE* ff : ffs) ff->clear_location();
}

TEST(ZijScribe, WritesRegionsIntoTheMaskStore)
{
    ZIJ_SCRIBE_INTERFACE* scribe = ZIJ_SCRIBE_MGR::create_zij_scribe();
    // The root is not included in this number: two regions are declared, and the written document
    // has three entries with the root as 0.
    scribe->set_num_regions(2);
    EXPECT_EQ(scribe->register_region("pr1"), 1);
    // Registration by name and by id draw on the same sequence, so region 7 gets scribe id 2 and
    // is addressed as 2 from here on.
    EXPECT_EQ(scribe->register_region_id(7), 2);
    scribe->set_routing_gid(0x80000005u, 1, 0);
    scribe->set_block_gid(12, 2, 0);
    // The last argument is the block's kind, and the written mask groups blocks by it. Blocks 12
    // and 13 share region 2 but end up under the separate keys "0" and "3".
    scribe->set_block_gid(13, 2, 3);
    scribe->set_block_gid(14, -1, 0);
    scribe->set_block_gid(15, -1, 0);
    scribe->set_region_tiles({3, 4}, 1);
    scribe->set_secure_gid(0x80000001u, 0x80000002u, 0);
    scribe->set_region_access(true, 2);
    scribe->set_mode(0);
    EXPECT_TRUE(scribe->is_routing_gid_set(0x80000005u, 1, 0));
    EXPECT_FALSE(scribe->is_routing_gid_set(0x80000005u, 2, 0));

    WAPL_MASK_STORE store(0);
    // Without a translator the write is refused. The same store then takes the successful write,
    // and the checks below expect the figures of one write: two unowned blocks, not four.
    EXPECT_FALSE(scribe->write_bits(&store, nullptr));
    ZIJ_SCRIBE_C2B_INTERFACE* translator = ZIJ_SCRIBE_MGR::create_zij_c2b_translator(nullptr, nullptr, nullptr);
    EXPECT_TRUE(scribe->write_bits(&store, translator));
    delete translator;
    ZIJ_SCRIBE_MGR::destroy_zij_scribe(scribe);

    // The translator and the scribe are gone by now, so the store must hold its own copy of
    // everything it reports.
    const nlohmann::json doc = nlohmann::json::parse(store.to_json());
    EXPECT_EQ(doc["kind"], 0);
    EXPECT_EQ(doc["unowned_blocks"], 2); // region -1 stays out of every mask
    // Has to stop the test on failure, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(doc["regions"].size(), 3u);
    EXPECT_EQ(doc["regions"][0]["id"], 0);
    // JSON numbers are decimal: 0x80000001 is 2147483649 and 0x80000002 is 2147483650. The routing
    // gid 0x80000005 likewise appears as 2147483653.
    EXPECT_EQ(doc["regions"][0]["secure"], nlohmann::json::parse("[[2147483649, 2147483650]]"));
    EXPECT_EQ(doc["regions"][1]["routing"], nlohmann::json::parse("[2147483653]"));
    EXPECT_EQ(doc["regions"][1]["tiles"], nlohmann::json::parse("[3, 4]"));
    EXPECT_EQ(doc["regions"][2]["blocks"], nlohmann::json::parse(R"({"0": [12], "3": [13]})"));
    EXPECT_EQ(doc["regions"][2]["locked"], true);
}
