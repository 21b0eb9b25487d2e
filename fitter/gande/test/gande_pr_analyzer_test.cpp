// The PR routing analysers over the example design with nested
// reconfigurable partitions (root -> pr1 -> pr2, cots beside pr1): the
// Korvel analyser with its route mask and register-pipelining fabric, and
// the generic analyser's static clock walk.
#include "gande_hub_fixture.h"

#include "comp_tov/tov_root.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_pr_node_queries.h"
#include "db_zij/zij_scribe.h"
#include "fitter/gande/gande_asd_utility.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_pr_bits_utility.h"
#include "fitter/gande/gande_pr_korvel_route_mask.h"
#include "fitter/gande/gande_pr_korvel_routing_network_analyzer.h"
#include "fitter/gande/gande_pr_routing_network_analyzer.h"
#include "fitter/gande/gande_tov_pr_utility.h"
#include "kfm_msg/msg_internal_error.h"
#include "legality_tuskarn/tuskarn_manager.h"
#include "legality_tuskarn/tuskarn_pr_bits_utility.h"
#include "periph_tren/tren.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A compile of DESIGN on KVS10 with a register-pipelining fabric added as
// late wires (the rest of the graph keeps its gids): per tile pmuxes (1929)
// feeding pipelining muxes (1931), inputs (281) feeding the pmuxes, a bypass
// (280), control lines (286-288) and a two-tile link (266) that feeds a
// pmux and a LAB output of the tile it ends in.
HUB_SETUP analyzer_setup(const std::string& design = "pr_nested")
{
    HUB_SETUP setup;
    setup.design = design;
    setup.edit_devices = [](const std::filesystem::path& dir) {
        nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir / "KVS10.molp.json"));
        auto wire = [&](int element, const char* name, int per_tile, int length) {
            nlohmann::json w = {{"element", element}, {"name", name}, {"length", length}, {"per_tile", per_tile},
                                {"late", true}};
            w["directions"] = nlohmann::json::array({1});
            molp["routing"]["wires"].push_back(w);
        };
        wire(1929, "UTPL_PMUX", 2, 1);
        wire(1931, "UTPL_MUX", 2, 1);
        wire(281, "UTPL_IN", 2, 1);
        wire(280, "UTPL_BYPASS", 1, 1);
        wire(286, "UTPL_CLK", 1, 1);
        wire(287, "UTPL_ENA", 1, 1);
        wire(288, "UTPL_CLR", 1, 1);
        wire(266, "UTPL_LINK", 1, 2);
        auto connect = [&](int from, int to, const char* at, int fanout) {
            nlohmann::json c = {{"from", from}, {"at", at}, {"fanout", fanout}};
            c["to"] = nlohmann::json::array({to});
            molp["routing"]["connections"].push_back(c);
        };
        connect(281, 1929, "start", 2);
        connect(266, 1929, "end", 1);
        connect(266, 282, "end", 1);
        connect(1929, 1931, "start", 1);
        connect(280, 281, "start", 1);
        connect(286, 287, "start", 1);
        connect(287, 288, "start", 1);
        std::ofstream(dir / "KVS10.molp.json") << molp.dump(1);
    };
    return setup;
}

std::string analyzer_error_of(const std::function<void()>& run)
{
    try {
        run();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

class ANALYZER_PR_BITS : public GANDE_PR_BITS_UTILITY {
public:
    ANALYZER_PR_BITS() : GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_MGR::create_zij_scribe()) {}
    void work() override {}
    void commit_masks() override {}
    // Every tile of every table to REGION.
    void fill_tables(int region)
    {
        for (int x = 0; x < m_nx; ++x)
            for (int y = 0; y < m_ny; ++y)
                for (auto t : {TUSKARN_PR_BITS_UTILITY::BLOCK, TUSKARN_PR_BITS_UTILITY::INTER_BLOCK,
                               TUSKARN_PR_BITS_UTILITY::ROW})
                    m_pr_bits->set_region(t, x, y, region);
    }
};

// The die data of the part is process-wide: each hub starts and ends with
// fresh dies, so that edits (UTPL partners, a private description) stay in
// its test.
struct ANALYZER_HUB {
    explicit ANALYZER_HUB(HUB_SETUP setup = analyzer_setup())
        : fresh_dies((MOLP_DIE_INFO::reset_for_test(), 0)), fixture(setup)
    {
        env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        // The routing graph from the compile's own (edited) description.
        MOLP_DIE_INFO::get_instance("KVS10")->load(MOLP_DIE_DATA_ROUTE,
                                                   DEV_PART_MANAGER::get_description_dir() + "/KVS10.molp.json");
        util = GANDE_TOV_PR_UTILITY::get_new_instance();
        bits = std::make_unique<ANALYZER_PR_BITS>();
    }
    ~ANALYZER_HUB()
    {
        bits.reset();
        GANDE_TOV_PR_UTILITY::destroy_instance();
        GANDE_ASD_UTILITY::destroy();
        TREN::reset();
        TUSKARN::MANAGER::get()->get_shared_pmux_ownership()->clear();
        env.reset();
    }
    int region(const std::string& partition) const
    {
        const TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
        return static_cast<int>(
            util->get_pr_region_of_partition(static_cast<std::uint32_t>(design->find_partition(partition)->get_id())));
    }
    int entry(std::uint32_t gid) const
    {
        return bits->get_node_region()[static_cast<std::size_t>(route()->get_node_id(gid))];
    }
    MOLP_ROUTE_INFO* route() const { return const_cast<MOLP_ROUTE_INFO*>(bits->get_route_info()); }
    // The first gid of a kind whose element starts at (x, y).
    MOLP_GID gid_at(MOLP_ELEMENT kind, int x, int y, int k = 0) const
    {
        return bits->get_node_queries()->get_global_id(kind, x, y, 0, k);
    }
    std::unique_ptr<GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER> korvel()
    {
        return std::make_unique<GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER>(
            bits.get(), bits->get_node_queries(), bits->get_scribe(), &bits->get_node_region());
    }

    int fresh_dies;
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;
    GANDE_TOV_PR_UTILITY* util = nullptr;
    std::unique_ptr<ANALYZER_PR_BITS> bits;
};

struct ANALYZER_DIE_RESET {
    ~ANALYZER_DIE_RESET() { MOLP_DIE_INFO::reset_for_test(); }
};

} // namespace

TEST(GandePrKorvelAnalyzer, NeedsARootRegionForPrPartitions)
{
    ANALYZER_DIE_RESET reset;
    ANALYZER_HUB hub;
    TUSKARN::MANAGER::get()->set_has_root_region(false);
    const std::string error = analyzer_error_of([&] { hub.korvel(); });
    TUSKARN::MANAGER::get()->set_has_root_region(true);
    EXPECT_EQ(error, "No root region found. PR partitions must have a corresponding reserved place region.");
    auto analyzer = hub.korvel();
    EXPECT_EQ(analyzer->get_num_pr_regions(), 3);
    EXPECT_EQ(analyzer->get_root_region_id(), 0);
    EXPECT_EQ(analyzer_error_of([&] { analyzer->attribute_bits_for_all_used_dims(3); }), "Unhandled");
    // A gid past the last one belongs to no tile.
    EXPECT_EQ(analyzer->get_gid_tile_region(molp_router_gid(hub.route()->get_node_count() + 5)), -1);
}

TEST(GandePrKorvelAnalyzer, RouteMaskKeepsToOwnedTiles)
{
    ANALYZER_DIE_RESET reset;
    ANALYZER_HUB hub;
    const int a = hub.region("pr1");
    hub.bits->fill_tables(-1);
    const int tx = 4, ty = 2;
    hub.bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::BLOCK, tx, ty, a);

    const GANDE_PR_KORVEL_ROUTE_MASK mask(hub.route(), hub.bits->get_node_queries(), hub.bits.get());
    ASSERT_FALSE(mask.get_masked_regions().empty());
    bool saw_link = false;
    for (const auto& [gid, region] : mask.get_masked_regions()) {
        EXPECT_EQ(region, a);
        int x = -1, y = -1;
        hub.bits->get_driver_location(gid, &x, &y);
        const MOLP_ELEMENT kind = hub.bits->get_node_queries()->get_routing_element_enum(gid);
        if (x != tx || y != ty) {
            EXPECT_EQ(kind, 266) << hub.route()->get_name(gid); // only a link leaves the tile
            saw_link = true;
        }
    }
    EXPECT_TRUE(saw_link);
    // A seed of an unowned tile masks nothing; a wire of the owned tile is
    // masked, one starting next to it is not.
    std::int32_t region = 7;
    ASSERT_NE(hub.gid_at(282, tx + 2, ty), MOLP_ILLEGAL_GID);
    EXPECT_FALSE(mask.lookup(hub.gid_at(282, tx + 2, ty), &region));
    EXPECT_TRUE(mask.lookup(hub.gid_at(271, tx, ty), &region));
    EXPECT_EQ(region, a);
    EXPECT_FALSE(mask.lookup(hub.gid_at(271, tx + 1, ty), &region));
    // Kinds 280 and 286-288 go by the tile tables.
    EXPECT_TRUE(mask.lookup(hub.gid_at(280, tx + 3, ty), &region));
    EXPECT_EQ(region, -1);

    // Routing attribution: a kind-280 gid by its tile, an unmasked ordinary
    // gid not at all.
    hub.bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::INTER_BLOCK, tx + 3, ty, a);
    hub.korvel()->attribute_routing_bits_for_all_regions();
    EXPECT_EQ(hub.entry(hub.gid_at(280, tx + 3, ty)), a);
    EXPECT_EQ(hub.entry(hub.gid_at(271, tx, ty)), a);
    EXPECT_EQ(hub.entry(hub.gid_at(271, tx + 3, ty)), -1);
}

TEST(GandePrKorvelAnalyzer, StreamCacheChangesWorkNotResult)
{
    ANALYZER_DIE_RESET reset;
    std::map<std::uint32_t, std::int32_t> with_cache;
    std::size_t steps_with = 0, steps_without = 0;
    for (bool cache : {true, false}) {
        ANALYZER_HUB hub(cache ? analyzer_setup() : analyzer_setup().switch_off("gande_tuskarn_id_stream_cache"));
        const GANDE_PR_KORVEL_ROUTE_MASK mask(hub.route(), hub.bits->get_node_queries(), hub.bits.get());
        std::map<std::uint32_t, std::int32_t> masked(mask.get_masked_regions().begin(), mask.get_masked_regions().end());
        if (cache) {
            with_cache = masked;
            steps_with = mask.get_step_count();
        } else {
            EXPECT_EQ(masked, with_cache);
            steps_without = mask.get_step_count();
        }
    }
    EXPECT_LE(steps_with, steps_without);
}

TEST(GandePrKorvelAnalyzer, UtplPartnersAndSharedPmuxes)
{
    ANALYZER_DIE_RESET reset;
    ANALYZER_HUB hub;
    const int a = hub.region("pr1");
    const int a1 = hub.region("pr2");
    const int tx = 4, ty = 3;
    const MOLP_GID line = hub.gid_at(279, tx, ty);
    const MOLP_GID mux = hub.gid_at(1931, tx, ty);
    ASSERT_NE(mux, MOLP_ILLEGAL_GID);
    ASSERT_NE(hub.route()->begin_fanin_gids(mux), hub.route()->end_fanin_gids(mux));
    const MOLP_GID pmux = *hub.route()->begin_fanin_gids(mux);
    ASSERT_EQ(hub.bits->get_node_queries()->get_routing_element_enum(pmux), 1929);
    hub.route()->add_utpl_partner(line, mux);
    auto analyzer = hub.korvel();

    // The pmux tree behind the partner: the pmux is owned by pr1 (above
    // pr2), so it and everything upstream go to pr1, with pr1 as its bound.
    TUSKARN::MANAGER::get()->get_shared_pmux_ownership()->set_shared_pmux_tuskarn_id(pmux, a);
    const GANDE_PR_ATTRIBUTION_RULES tree = {1, 0, 0};
    analyzer->add_node_gid_to_region(line, a1, &tree);
    EXPECT_EQ(hub.entry(line), a1);
    EXPECT_EQ(hub.entry(mux), a1);
    EXPECT_EQ(hub.entry(pmux), a);
    // Upstream of the pmux: its pipelining inputs follow, the link (no
    // pipelining kind) ends the tree.
    int followed = 0;
    for (auto it = hub.route()->begin_fanin_gids(pmux); it != hub.route()->end_fanin_gids(pmux); ++it) {
        const bool utpl = KRB_RE_PR_NODE_QUERIES::is_utpl_type(hub.bits->get_node_queries()->get_routing_element_enum(*it));
        EXPECT_EQ(hub.entry(*it), utpl ? a : -1) << hub.route()->get_name(*it);
        followed += utpl ? 1 : 0;
    }
    EXPECT_GT(followed, 0);
    EXPECT_EQ(analyzer->get_cant_be_lower_than()->at(pmux), a);

    // A partner of no pipelining kind is an error.
    hub.route()->add_utpl_partner(line, hub.gid_at(271, tx, ty));
    EXPECT_EQ(analyzer_error_of([&] { analyzer->add_node_gid_to_region(line, a1, &tree); }),
              "m_node_queries->is_utpl_type(get_node_element_type(utpl_gid))");
}

TEST(GandePrKorvelAnalyzer, PrPassSkipsRootsFeedingPipeliningMuxes)
{
    ANALYZER_DIE_RESET reset;
    ANALYZER_HUB hub;
    KRB_CHIP_DB_ENTRY* chip = TOV_ROOT::get()->get_design("")->get_chip_db_entry();
    FOM::FOREST<int, int>* crf = chip->get_crf_re_network();
    crf->clear();
    const MOLP_GID pmux = hub.gid_at(1929, 2, 2);
    const int root = crf->append_root(hub.route()->get_node_id(pmux));
    crf->append_child(root, hub.route()->get_node_id(hub.gid_at(1931, 2, 2)));
    auto analyzer = hub.korvel();
    EXPECT_EQ(analyzer_error_of([&] { analyzer->attribute_bits_for_all_used_dims(1); }), "");
    EXPECT_EQ(hub.entry(pmux), -1);
    // Any other root needs its driving atom.
    crf->append_root(hub.route()->get_node_id(hub.gid_at(271, 2, 2)));
    EXPECT_EQ(analyzer_error_of([&] { analyzer->attribute_bits_for_all_used_dims(1); }), "stitched_node");
    crf->clear();
}


namespace {

// The pipelining fabric and a horizontal clock wire of three tiles that
// each spine feeds at its start.
HUB_SETUP with_clock_rows()
{
    HUB_SETUP setup = analyzer_setup();
    const auto utpl = setup.edit_devices;
    setup.edit_devices = [utpl](const std::filesystem::path& dir) {
        utpl(dir);
        nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir / "KVS10.molp.json"));
        nlohmann::json wire = {{"element", 1622}, {"name", "CLK_ROW_H"}, {"length", 3}, {"graph", "CRF"}, {"late", true}};
        wire["directions"] = nlohmann::json::array({1});
        molp["routing"]["wires"].push_back(wire);
        nlohmann::json rule = {{"from", 310}, {"at", "start"}, {"fanout", 1}};
        rule["to"] = nlohmann::json::array({1622});
        molp["routing"]["connections"].push_back(rule);
        std::ofstream(dir / "KVS10.molp.json") << molp.dump(1);
    };
    return setup;
}

} // namespace

TEST(GandePrGenericAnalyzer, StaticClockRoutingByRowTable)
{
    ANALYZER_DIE_RESET reset;
    ANALYZER_HUB hub(with_clock_rows());
    const int a = hub.region("pr1");
    const int a1 = hub.region("pr2");
    GANDE_PR_ROUTING_NETWORK_ANALYZER analyzer(hub.bits.get(), hub.bits->get_node_queries(), hub.bits->get_scribe(),
                                               &hub.bits->get_node_region());

    // A required routing with no element behind it.
    TREN::pr_set_required_routing({0xFFFFFFF0u});
    EXPECT_EQ(analyzer_error_of([&] { analyzer.create_signal_rowclk_usages_from_global_routing(); }), "handled_one");

    // A global clock goes to the root; the spine below it covers only
    // unowned tiles and stays unattributed.
    hub.bits->fill_tables(-1);
    const MOLP_GID gclk = hub.gid_at(318, 0, 0);
    ASSERT_NE(gclk, MOLP_ILLEGAL_GID);
    // The first spine (kind 310) the clock reaches: over a row clock and a
    // switch box.
    MOLP_GID spine = MOLP_ILLEGAL_GID;
    std::vector<MOLP_GID> level{gclk};
    for (int depth = 0; depth < 4 && spine == MOLP_ILLEGAL_GID; ++depth) {
        std::vector<MOLP_GID> next;
        for (MOLP_GID g : level)
            for (auto it = hub.route()->begin_fanout_gids(g); it != hub.route()->end_fanout_gids(g); ++it) {
                if (spine == MOLP_ILLEGAL_GID && hub.bits->get_node_queries()->get_routing_element_enum(*it) == 310)
                    spine = *it;
                next.push_back(*it);
            }
        level = std::move(next);
    }
    ASSERT_NE(spine, MOLP_ILLEGAL_GID);
    // The row wire below the spine starts at the spine's (unowned) tile and
    // spans pr1 and pr2: it takes the lower one, pr2.
    MOLP_GID row = MOLP_ILLEGAL_GID;
    for (auto it = hub.route()->begin_fanout_gids(spine); it != hub.route()->end_fanout_gids(spine); ++it)
        if (hub.bits->get_node_queries()->get_routing_element_enum(*it) == 1622) row = *it;
    ASSERT_NE(row, MOLP_ILLEGAL_GID);
    const MOLP_ROUTE_ELEMENT* e = hub.route()->get_route_element(row);
    hub.bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::ROW, e->get_x() + 1, e->get_y(), a);
    hub.bits->get_pr_bits()->set_region(TUSKARN_PR_BITS_UTILITY::ROW, e->get_x() + 2, e->get_y(), a1);
    TREN::pr_set_required_routing({gclk});
    analyzer.create_signal_rowclk_usages_from_global_routing();
    EXPECT_EQ(hub.entry(gclk), 0);
    EXPECT_EQ(hub.entry(spine), -1);
    EXPECT_EQ(hub.entry(row), a1);
}
