/*
 * Checks that dies load, unload and answer queries consistently, and that bad descriptions are
 * reported rather than half-loaded. Most tests make a die of their own, load it from the part's
 * description or from an edited or enlarged copy in a test folder, and compare what the placement
 * and routing sides say. Tests of the dies shared by part name reset them before and after,
 * because loaded data would otherwise carry over. Where a load should fail, a message capture is
 * set up first and then inspected.
 */
#include "molp_test_support.h"

#include "kfm_msg/msg.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_dev_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_molp/molp_route_graph.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

namespace {

TEST(MolpDie, DataSetsLoadAndUnloadIndependently)
{
    MOLP_DIE_INFO die("KVS10");
    EXPECT_EQ(die.get_place_info(), nullptr);
    EXPECT_FALSE(die.is_data_loaded(MOLP_DIE_DATA_PLACE));

    ASSERT_TRUE(die.load(MOLP_DIE_DATA_PLACE, ""));
    EXPECT_NE(die.get_place_info(), nullptr);
    EXPECT_EQ(die.get_route_info(), nullptr);
    EXPECT_TRUE(die.is_data_loaded(MOLP_DIE_DATA_GID_DATABASE)) << "served by the placement side";
    EXPECT_FALSE(die.is_data_loaded(MOLP_DIE_DATA_ROUTE));

    // Kept to prove by pointer equality that loading and unloading the routing side neither
    // replaces nor drops the placement.
    const MOLP_PLACE_INFO* place = die.get_place_info();
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_ROUTE, ""));
    EXPECT_EQ(die.get_place_info(), place) << "the loaded placement is kept";
    EXPECT_EQ(die.get_route_info()->get_place_info(), place);

    // Routing goes first while placement stays, which shows that the routing side can be dropped
    // alone.
    die.unload(MOLP_DIE_DATA_ROUTE);
    EXPECT_EQ(die.get_route_info(), nullptr);
    EXPECT_EQ(die.get_place_info(), place);
    EXPECT_TRUE(place->is_data_loaded());
    die.unload(MOLP_DIE_DATA_PLACE);
    EXPECT_EQ(die.get_place_info(), nullptr);
    // A holder of the unloaded placement can tell, also after a new load.
    EXPECT_FALSE(place->is_data_loaded());
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_PLACE, ""));
    EXPECT_TRUE(die.get_place_info()->is_data_loaded());
    // The old pointer is still read after the unload and a second load, so the placement object
    // must outlive its unloading. The new load makes another object: one reports loaded while the
    // other does not.
    EXPECT_FALSE(place->is_data_loaded());
}

// Every MLAB of both example parts holds one LUTRAM site, after its cells
// and registers; a LAB holds none.
TEST(MolpDie, EachMlabHoldsOneLutramSite)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        MOLP_DIE_INFO die(part);
        ASSERT_TRUE(die.load(MOLP_DIE_DATA_PLACE, "")) << part;
        const MOLP_PLACE_INFO* place = die.get_place_info();
        ASSERT_NE(place, nullptr) << part;
        int mlabs = 0;
        for (int x = 0; x < place->get_nx(); ++x)
            for (int y = 0; y < place->get_ny(); ++y)
                for (MOLP_GID top : place->get_top_level_blocks_at_coordinate(x, y)) {
                    // Blocks of other elements are passed over. Among blocks of element 226,
                    // implementation type 393 is what tells an MLAB from a LAB.
                    const MOLP_PLACE_BLOCK* block = place->get_place_block(top);
                    if (block->get_element_enum() != 226) continue;
                    const bool mlab = block->get_physical_implementation()->get_type() == 393;
                    mlabs += mlab ? 1 : 0;
                    // The site starts the fifth group of six sub-locations;
                    // 20..23 stay free.
                    const MOLP_GID site = place->get_global_id(0, x, y, 24);
                    for (int z = 20; z < 24; ++z)
                        EXPECT_EQ(place->get_global_id(0, x, y, z), MOLP_ILLEGAL_GID) << part << " " << z;
                    if (mlab) {
                        ASSERT_NE(site, MOLP_ILLEGAL_GID) << part << " " << x << "," << y;
                        EXPECT_EQ(place->get_place_block(site)->get_element_enum(), 648) << part;
                    } else {
                        EXPECT_EQ(site, MOLP_ILLEGAL_GID) << part << " " << x << "," << y;
                    }
                }
        // Without this check a part with no MLAB would pass the loop unnoticed. The total below
        // then shows that no site exists beyond the one found in each MLAB.
        EXPECT_GT(mlabs, 0) << part;
        EXPECT_EQ(place->get_num_element(648), mlabs) << part;
    }
}

TEST(MolpDie, ProcessDiesAndRouteGraphsAreFoundByPartName)
{
    // Shared dies may hold data from an earlier test, so they are dropped before the first lookup.
    MOLP_DIE_INFO::reset_for_test();
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("MDS20");
    EXPECT_EQ(MOLP_DIE_INFO::get_instance("MDS20"), die);
    EXPECT_NE(MOLP_DIE_INFO::get_instance("KVS10"), die);
    // No load is called here: finding the graph by part name has to load the routing side of the
    // shared die, or get_route_info below would have nothing to return.
    const MOLP_ROUTE_GRAPH* graph = MOLP_ROUTE_GRAPH::get_instance("MDS20");
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph, die->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING));
    {
        // The capture has its own block, so it catches only the message of the failed lookup and
        // ends before the reset.
        MSG_CAPTURE capture;
        EXPECT_EQ(MOLP_ROUTE_GRAPH::get_instance("NO_SUCH_PART"), nullptr);
        EXPECT_TRUE(capture.has_message(MOLP_MSG_DESCRIPTION_UNREADABLE));
    }
    MOLP_DIE_INFO::reset_for_test();
}

TEST(MolpDie, TileIdsCoverBlocksAndWires)
{
    auto die = molp_test_load_die("KVS10");
    ASSERT_NE(die, nullptr);
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    EXPECT_EQ(die->get_num_tiles(), 3 * 2); // 4 x 4 power tiles over 12 x 8

    // A RAM block two tiles high at (3, 2) lies in power tile 0; at (3, 4)
    // in tile 1.
    EXPECT_EQ(molp_get_tile_id(die.get(), place->get_global_id(262, 3, 2, 0)), 0);
    EXPECT_EQ(molp_get_tile_ids(die.get(), place->get_global_id(262, 3, 4, 0)), std::vector<int>{1});
    // An H12 wire from column 0 crosses all three tile columns.
    for (MOLP_GID gid : route->gids(278)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        // Only wires starting at (0, 5) are of interest. Row 5 lies in power row 1, so the tile
        // columns 0, 1 and 2 give the ids 1, 3 and 5.
        if (e->get_x() != 0 || e->get_y() != 5) continue;
        EXPECT_EQ(molp_get_tile_id(die.get(), gid), 1);
        EXPECT_EQ(molp_get_tile_ids(die.get(), gid), (std::vector<int>{1, 3, 5}));
        // The tile of an implicit LEIM is that of the element the given fan-out leads to, not that
        // of the wire itself. Index 999 is past the wire's fan-outs and gives -1.
        const int leim = molp_get_tile_id_of_implicit_leim(die.get(), gid, 0);
        EXPECT_EQ(leim, molp_get_tile_id(die.get(), e->get_fanout_incl_purely_redundant_edges(0)));
        EXPECT_EQ(molp_get_tile_id_of_implicit_leim(die.get(), gid, 999), -1);
    }
    EXPECT_EQ(molp_get_tile_id(die.get(), MOLP_ILLEGAL_GID), -1);
    // Gid 0 has the form of a placement gid, so the -1 here comes from the null die.
    EXPECT_EQ(molp_get_tile_id(nullptr, 0), -1);
}

TEST(MolpDie, TileIdsOfAnEdgeStartWhereItEntersTheElement)
{
    auto die = molp_test_load_die("KVS10");
    ASSERT_NE(die, nullptr);
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    MOLP_GID wire = MOLP_ILLEGAL_GID;
    for (MOLP_GID gid : route->gids(278)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        // There is no early exit, so the last match in gid order is used; the checks below depend
        // only on its start and the tiles it crosses.
        if (e->get_x() == 0 && e->get_y() == 5) wire = gid;
    }
    ASSERT_NE(wire, MOLP_ILLEGAL_GID);
    ASSERT_EQ(molp_get_tile_ids(die.get(), wire), (std::vector<int>{1, 3, 5}));
    // Entered from a wire that starts in the middle tile column: the tiles
    // from there; from a block in its first tile: all of them.
    MOLP_GID middle = MOLP_ILLEGAL_GID;
    for (MOLP_GID gid : route->gids(278)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        // Columns 4 to 7 form tile column 1, and row 5 lies in power row 1, so such a wire starts
        // in tile 1 * 2 + 1 = 3.
        if (e->get_x() >= 4 && e->get_x() < 8 && e->get_y() == 5) middle = gid;
    }
    ASSERT_NE(middle, MOLP_ILLEGAL_GID);
    const std::vector<int> middle_tiles = molp_get_tile_ids(die.get(), middle);
    ASSERT_FALSE(middle_tiles.empty());
    // The expected lists below hold only if this wire's first tile is 3, so that is settled before
    // the edge queries.
    ASSERT_EQ(middle_tiles.front(), 3);
    // Two RAM blocks serve as sources: one in tile 1, where the wire starts, and one in tile 0,
    // which the wire does not cross.
    const MOLP_GID first_column = place->get_global_id(262, 3, 4, 0);
    const MOLP_GID elsewhere = place->get_global_id(262, 3, 2, 0);
    ASSERT_EQ(molp_get_tile_ids(die.get(), first_column), std::vector<int>{1});
    ASSERT_EQ(molp_get_tile_ids(die.get(), elsewhere), std::vector<int>{0});
    // The last argument limits how many tiles are listed: -1 sets no limit, 1 keeps the tile of
    // entry and 0 leaves the list empty. The tiles before the entry are dropped, so 1 is missing
    // from {1, 3, 5}.
    EXPECT_EQ(molp_get_tile_ids(die.get(), middle, wire, -1), (std::vector<int>{3, 5}));
    EXPECT_EQ(molp_get_tile_ids(die.get(), middle, wire, 1), std::vector<int>{3});
    EXPECT_EQ(molp_get_tile_ids(die.get(), first_column, wire, -1), (std::vector<int>{1, 3, 5}));
    // Sharing no tile: the whole element.
    EXPECT_EQ(molp_get_tile_ids(die.get(), elsewhere, wire, -1), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(molp_get_tile_ids(die.get(), elsewhere, wire, 0), std::vector<int>{});
    EXPECT_TRUE(molp_get_tile_ids(nullptr, middle, wire, -1).empty());
}

TEST(MolpDie, AskingAboutAnUnloadedSideIsAnInternalError)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_PLACE, ""));
    // Third coordinate -1 addresses the LAB itself rather than one of the cells inside it.
    EXPECT_EQ(die.get_element_enum_of_gid(die.get_place_info()->get_global_id(226, 1, 0, -1)), 226);
    // Bit 31 sends this gid to the routing side, which is not loaded. Kind 3 below is none of the
    // values of MOLP_DIE_DATA_KIND. Both count as mistakes of the caller and throw, unlike a bad
    // file, which makes load return false.
    EXPECT_THROW(die.get_element_enum_of_gid(molp_router_gid(0)), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(die.load(3, ""), MSG_INTERNAL_ERROR_EXCEPTION);
}

// A broken description is a user error naming file and line; the die keeps
// what it had.
TEST(MolpDie, BrokenDescriptionIsAUserErrorWithFileAndLine)
{
    const std::string good = molp_test_read(molp_description_path("KVS10"));
    // Only the first occurrence is replaced, so a fragment must be long enough to single out its
    // place. A fragment that is not found fails the test instead of silently leaving the good
    // text.
    auto replace = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // The line of a fragment in the good text.
    auto line_of = [&good](const std::string& fragment) {
        const std::size_t at = good.find(fragment);
        return 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(at), '\n'));
    };
    struct CASE {
        std::string name;
        std::string text;
        int line;
        std::string reason;
    };
    // More logic cells stacked on one tile than 16-bit third coordinates
    // can number.
    std::string stacked = "\"late_blocks\": [";
    // 33000 entries pass 32767, the largest signed 16-bit value. They are joined on one line, so
    // the error stays on the line where io_banks stood; the newline added after them comes too
    // late to shift it.
    for (int i = 0; i < 33000; ++i) stacked += std::string(i == 0 ? "" : ", ") + "{\"block\": 557, \"at\": [1, 1]}";
    stacked += "],\n  \"io_banks\": [";
    // Each case makes one edit and names the expected line and a piece of the message. The line is
    // often that of the enclosing object rather than of the wrong value. Grid cases go just past
    // the edge: the grid is 12 by 8, so column 12 and row 8 are the first ones outside. Late-block
    // cases expect the io_banks line because the edit puts late_blocks there.
    const CASE cases[] = {
        {"syntax", replace("\"ny\": 8}", "\"ny\": 8,}"), line_of("\"ny\": 8}"), "syntax error"},
        {"missing", replace("\"nx\": 12, ", ""), line_of("\"grid\""), "\"nx\" is missing"},
        {"type", replace("\"per_tile\": 4}", "\"per_tile\": \"4\"}"), line_of("\"per_tile\": 4}"),
         "an integer is expected"},
        {"range", replace("\"length\": 12, \"every\": 4, \"metal_layer\": 2},\n      {\"element\": 300",
                          "\"length\": 0, \"every\": 4, \"metal_layer\": 2},\n      {\"element\": 300"),
         line_of("{\"element\": 278"), "outside 1..1024"},
        {"unknown member", replace("\"at\": \"start\", \"fanout\": 4}", "\"at\": \"start\", \"fanuot\": 4}"),
         line_of("{\"from\": 282, \"to\": [271, 273]"), "unknown member \"fanuot\""},
        {"repeated", replace("\"nx\": 12, ", "\"nx\": 12, \"nx\": 13, "), line_of("\"grid\""), "appears twice"},
        {"dangling child", replace("{\"element\": 649}", "{\"element\": 650}"), line_of("{\"element\": 649}"),
         "has no block type"},
        {"unknown target", replace("\"to\": [310]", "\"to\": [299]"), line_of("\"to\": [310]"),
         "no routing element kind"},
        {"unknown chain port", replace("\"to_port\": \"T_LABNCC\"", "\"to_port\": \"T_LABNC\""),
         line_of("\"from_port\": \"B_LABNCC\""), "no block port T_LABNC"},
        {"offset of a target-port rule", replace("\"from_port\": \"B_LABNCC\", ", ""),
         line_of("\"to_port\": \"T_LABNCC\""), "only a port rule has an offset"},
        {"unknown target port of a target-port rule",
         replace("\"from_port\": \"B_LABNCC\", \"to\": [282], \"to_port\": \"T_LABNCC\", \"at\": \"start\", \"offset\": [0, -1]",
                 "\"to\": [282], \"to_port\": \"T_LABNC\", \"at\": \"start\""),
         line_of("\"to_port\": \"T_LABNCC\""), "no block port T_LABNC on the target kinds"},
        {"port of another block type", replace("\"from_block\": 647", "\"from_block\": 162"),
         line_of("\"from_block\": 647"), "no block port O of block type 162 on element 285"},
        {"block type of a kind rule",
         replace("\"from\": 285, \"to\": [271, 273],", "\"from\": 285, \"from_block\": 647, \"to\": [271, 273],"),
         line_of("{\"from\": 285, \"to\": [271, 273]"), "only a port rule names a block type"},
        {"offset of a kind rule", replace("\"at\": \"start\", \"fanout\": 4}", "\"at\": \"start\", \"offset\": [0, 1]}"),
         line_of("{\"from\": 282, \"to\": [271, 273]"), "only a port rule has an offset"},
        {"wrong part", replace("\"part\": \"KVS10\"", "\"part\": \"KVS11\""), line_of("\"part\""), "KVS11"},
        {"bank off the grid", replace("\"y\": [0, 7], \"z\": [2, 3]", "\"y\": [0, 8], \"z\": [2, 3]"),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "outside the grid"},
        {"block in two banks", replace("\"y\": [0, 7], \"z\": [2, 3]", "\"y\": [0, 7], \"z\": [1, 3]"),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "in two banks"},
        {"bank with areas and a tile",
         replace("{\"block\": 1326, \"implementation\": 2, \"areas\"", "{\"block\": 1326, \"implementation\": 2, \"at\": [0, 0], \"areas\""),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "areas or a tile, not both"},
        {"bank tile off the grid",
         replace("{\"block\": 1326, \"implementation\": 2, \"areas\": [{\"x\": 0, \"y\": [0, 7], \"z\": [2, 3]}], \"top_level\": true}",
                 "{\"block\": 1326, \"implementation\": 2, \"at\": [12, 0]}"),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "outside"},
        {"two bank blocks of one element at one tile",
         replace("{\"block\": 1326, \"implementation\": 2, \"areas\": [{\"x\": 0, \"y\": [0, 7], \"z\": [2, 3]}], \"top_level\": true}",
                 "{\"block\": 1326, \"implementation\": 2, \"at\": [0, 0]}, {\"block\": 1326, \"at\": [0, 0]}"),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "a second block of element 1326 at this tile"},
        {"bank of no block", replace("\"y\": [0, 7], \"z\": [2, 3]", "\"y\": [0, 7], \"z\": [2, 4]"),
         line_of("{\"block\": 1326, \"implementation\": 2, \"areas\""), "no top-level block"},
        {"too wide", replace("{\"kind\": 1, \"name\": \"DSP\", \"height\": 2,", "{\"kind\": 1, \"name\": \"DSP\", \"width\": 3,"),
         line_of("{\"block\": 226, \"rest\": true}"), "overlap"},
        {"late block off the grid", replace("\"io_banks\": [", "\"late_blocks\": [{\"block\": 1336, \"at\": [11, 7]}],\n  \"io_banks\": ["),
         line_of("\"io_banks\""), "does not fit the grid"},
        {"late block of an unknown implementation",
         replace("\"io_banks\": [", "\"late_blocks\": [{\"block\": 226, \"implementation\": 7, \"at\": [1, 1]}],\n  \"io_banks\": ["),
         line_of("\"io_banks\""), "not an implementation of the block type"},
        {"late blocks past the third coordinates of a tile", replace("\"io_banks\": [", stacked), line_of("\"io_banks\""),
         "too many blocks at one tile"},
        {"route-programming port without routing", replace("\"route_element\": 279, \"rpi\": true", "\"rpi\": true"),
         line_of("\"route_element\": 279, \"rpi\": true"), "needs a routing element"},
        {"child starting at a taken third coordinate", replace("{\"element\": 648, \"z\": 24}", "{\"element\": 648, \"z\": 19}"),
         line_of("{\"element\": 648, \"z\": 24}"), "third coordinate 19 is taken"},
    };
    MOLP_TEST_FOLDER folder;
    for (const CASE& c : cases) {
        const std::string file = folder.write("KVS10.molp.json", c.text);
        // A fresh die for each case means that any placement or routing data found afterwards
        // could only come from the failed load.
        MOLP_DIE_INFO die("KVS10");
        MSG_CAPTURE capture;
        // The timing set covers placement and routing, so faults in either half of the description
        // are reached.
        EXPECT_FALSE(die.load(MOLP_DIE_DATA_TIMING, file)) << c.name;
        EXPECT_EQ(die.get_place_info(), nullptr) << c.name << ": nothing half-loaded";
        EXPECT_EQ(die.get_route_info(), nullptr) << c.name;
        // One message per file: loading stops at the first fault instead of listing those that
        // follow from it.
        ASSERT_EQ(capture.messages.size(), 1u) << c.name;
        const MSG_RECORD& msg = capture.messages[0];
        EXPECT_EQ(msg.severity, 'E');
        EXPECT_EQ(msg.id, static_cast<int>(MOLP_MSG_BAD_DESCRIPTION)) << c.name;
        EXPECT_NE(msg.text.find(file + ", line " + std::to_string(c.line) + ":"), std::string::npos)
            << c.name << ": " << msg.text;
        EXPECT_NE(msg.text.find(c.reason), std::string::npos) << c.name << ": " << msg.text;
    }

    // A die with data keeps it when another file fails to load.
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, ""));
    // The same pointer must come back after the failed load, which shows that the old data was
    // kept and not rebuilt.
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    MSG_CAPTURE capture;
    // A lone opening brace is unfinished JSON, so this load fails while parsing, whereas the next
    // one fails because the description cannot be read.
    EXPECT_FALSE(die.load(MOLP_DIE_DATA_TIMING, folder.write("broken.json", "{")));
    EXPECT_EQ(die.get_route_info(), route);
    EXPECT_FALSE(die.load(MOLP_DIE_DATA_PLACE, folder.write("missing/none.json", "")));
    EXPECT_TRUE(capture.has_message(MOLP_MSG_DESCRIPTION_UNREADABLE));
}

// The graph is built on all cores in runs of elements; one thread and
// several (a grid large enough for many runs, with the KVS10 LABs' late
// ports) must give the same graph, element for element and edge for edge.
TEST(MolpGenerator, OneThreadAndAllCoresBuildTheSameGraph)
{
    const nlohmann::json base = nlohmann::json::parse(molp_test_read(molp_description_path("KVS10")));
    MOLP_TEST_FOLDER folder;
    // The numbers are the columns, the rows and the wires wanted per tile. The generated part name
    // must match the one the die is made with, since a description for another part is refused.
    const std::string file = folder.write("threads.molp.json", molp_generate_description(base, "KVS10_THREADS", 40, 30, 34).dump(1));
    std::uint64_t one = 0;
    {
        // The limit lasts as long as this object. oneTBB applies the smallest of the limits in
        // force, so it must end with this block, or the limit of 4 below would have no effect.
        const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, 1);
        MOLP_DIE_INFO die("KVS10_THREADS");
        ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, file));
        // These two checks guard the test itself: a small graph might be built in a single run,
        // and an empty range of late ports would leave them out of the comparison.
        ASSERT_GT(die.get_route_info()->get_node_count(), 100000u) << "too few elements for many runs";
        ASSERT_GT(die.get_route_info()->get_late_port_node_end(), die.get_route_info()->get_first_late_port_node());
        one = molp_test_graph_digest(*die.get_route_info());
    }
    const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, 4);
    // Threads may share the work differently each time, so the parallel build is repeated and each
    // digest compared with the single-threaded one.
    for (int run = 0; run < 2; ++run) {
        MOLP_DIE_INFO die("KVS10_THREADS");
        ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, file));
        EXPECT_EQ(molp_test_graph_digest(*die.get_route_info()), one) << "run " << run;
    }
}

// Fan-ins are counted and checked on all cores: an element past the limit
// is reported as a pass in graph order reports it, whatever the threads.
// 16 x 4,096 wires running towards column 0 all reach one global wire.
TEST(MolpGenerator, TooManyFaninsAreReportedAlikeOnOneThreadAndAllCores)
{
    const nlohmann::json base = nlohmann::json::parse(molp_test_read(molp_description_path("KVS10")));
    // One row (the bank areas need more).
    nlohmann::json wide = molp_generate_description(base, "KVS10_FANINS", 16, 1, 0);
    wide["io_banks"] = nlohmann::json::array();
    wide["elements"].push_back({{"code", 9001}, {"name", "TEST_WEST"}});
    wide["elements"].push_back({{"code", 9002}, {"name", "TEST_SINK"}});
    // Direction 2 runs towards smaller x. With 4096 wires for each of the 16 columns there are 16
    // * 4096 = 65536 sources, exactly one more than the 65535 fan-ins allowed.
    wide["routing"]["wires"].push_back(
        {{"element", 9001}, {"name", "TEST_WEST"}, {"directions", {2}}, {"length", 16}, {"per_tile", 4096}});
    // A global span with a count of 1 gives a single sink for the whole grid, so the fan-out of
    // each source wire ends at the same element.
    wide["routing"]["wires"].push_back({{"element", 9002}, {"name", "TEST_SINK"}, {"span", "global"}, {"count", 1}});
    wide["routing"]["connections"].push_back({{"from", 9001}, {"to", {9002}}, {"at", "along"}, {"fanout", 1}});
    MOLP_TEST_FOLDER folder;
    const std::string file = folder.write("fanins.molp.json", wide.dump(1));
    // Each call uses a new die and returns the text of its only message. With none or several it
    // returns a fixed text, which the search for the fan-in message below then rejects.
    const auto load = [&]() {
        MOLP_DIE_INFO die("KVS10_FANINS");
        MSG_CAPTURE capture;
        EXPECT_FALSE(die.load(MOLP_DIE_DATA_ROUTE, file));
        return capture.messages.size() == 1 ? capture.messages[0].text : std::string("no single message");
    };
    std::string one;
    {
        // This limit must end before the limit of 4 is set, because the smaller one would win.
        const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, 1);
        one = load();
    }
    EXPECT_NE(one.find("an element of kind 9002 gets more than 65535 fan-ins"), std::string::npos) << one;
    const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, 4);
    // The whole text is compared, so the parallel check must report the same element kind and
    // place as the single-threaded one, not whichever fault a thread meets first.
    EXPECT_EQ(load(), one);
}

TEST(MolpGenerator, LargerGridKeepsTheGraphConsistent)
{
    const nlohmann::json base = nlohmann::json::parse(molp_test_read(molp_description_path("KVS10")));
    // H3, V3, H12, V12 and the LAB-output buffers.
    EXPECT_DOUBLE_EQ(molp_wires_per_tile(base), 16 + 16 + 0.25 + 0.5 + 2);
    const nlohmann::json big = molp_generate_description(base, "KVS10_BIG", 40, 30, 34);
    EXPECT_NEAR(molp_wires_per_tile(big), 34.0, 2.0);

    MOLP_TEST_FOLDER folder;
    MOLP_DIE_INFO die("KVS10_BIG");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, folder.write("big.molp.json", big.dump(1))));
    const MOLP_PLACE_INFO* place = die.get_place_info();
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    EXPECT_EQ(place->get_nx(), 40);
    EXPECT_EQ(place->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE).size(), 7u * 8u);
    // The column pattern repeats: RAM every fifth column from 3 on.
    EXPECT_EQ(place->get_num_element(262), 8 * 15);
    std::size_t fanins = 0;
    std::size_t fanouts = 0;
    for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
        // Nodes are numbered from 0, and setting bit 31 turns an index into a routing gid.
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(molp_router_gid(node));
        fanouts += static_cast<std::size_t>(e->get_fanout_size_incl_purely_redundant_edges());
        fanins += static_cast<std::size_t>(e->get_fanin_size());
        for (int i = 0; i < e->get_fanin_size(); ++i) {
            // Each fan-in must list this element among its own fan-outs; a negative result means
            // that the edge is missing on that side.
            ASSERT_GE(route->get_route_element(e->get_fanin(i))->find_fanout_edge(e->get_global_id()), 0);
        }
    }
    // The loop follows edges only from the fan-in side. Equal totals also expose a fan-out that no
    // element counts as a fan-in.
    EXPECT_EQ(fanins, fanouts);
    // More than four elements of kind 271 per tile on average: 4 * 40 * 30 = 4800.
    EXPECT_GT(route->get_element_count(271), 4 * 40 * 30);
}

} // namespace

namespace {

// The device library reaches the die through the die information that this
// library's factory makes for a device.
TEST(MolpDevDieInfo, DeviceDieInformationAnswersFromTheDie)
{
    // The device uses the die shared under its part name, and the check below that placement is
    // not yet loaded needs a die without data.
    MOLP_DIE_INFO::reset_for_test();
    auto basic = std::make_unique<DEV_BASIC_INFO>(DEV_FAMILY_KORVEL, DEV_DEVICE_INVALID, DEV_PART_INVALID);
    // LAB is the only element described to the device, which is why the cell further down has no
    // element description although the die knows its gid.
    basic->add_element(DEV_ELEMENT_LAB);
    // The device takes over the three information objects, so basic is empty after the move and
    // must not be used again.
    const DEV_DEVICE device("KVS10", std::move(basic), std::make_unique<DEV_PAD_INFO>(),
                            std::make_unique<DEV_PKG_INFO>("F100"));
    DEV_DIE_INFO* die_info = device.get_die_info();
    ASSERT_NE(die_info, nullptr);
    EXPECT_EQ(die_info->get_molp_die_info(), MOLP_DIE_INFO::get_instance("KVS10"));
    EXPECT_FALSE(die_info->is_data_loaded(MOLP_DIE_DATA_PLACE));
    ASSERT_TRUE(die_info->load_data(MOLP_DIE_DATA_PLACE, ""));
    ASSERT_TRUE(die_info->load_data(MOLP_DIE_DATA_ROUTE, ""));
    // A data set of the device libraries that a die description does not
    // hold (the MIRADONTE routing annotator asks for kind 8) loads nothing.
    EXPECT_FALSE(die_info->load_data(8, ""));
    EXPECT_FALSE(die_info->is_data_loaded(8));

    const MOLP_PLACE_INFO* place = die_info->get_molp_die_info()->get_place_info();
    // With -1 as third coordinate the gid is the LAB's own, and the location returned for it
    // carries the same -1. Turning that location back into a gid must give the LAB again.
    const MOLP_GID lab = place->get_global_id(226, 4, 3, -1);
    DEV_LOCATION location;
    ASSERT_TRUE(die_info->get_location(lab, location));
    EXPECT_EQ(location, DEV_LOCATION(4, 3, DEV_LOCATION_SUB_LOC, -1));
    EXPECT_EQ(die_info->get_global_id(location, DEV_ELEMENT_LAB), lab);
    // The cell makes the same round trip from third coordinate 7, but is looked up without naming
    // its element.
    const MOLP_GID cell = place->get_global_id(0, 4, 3, 7);
    ASSERT_TRUE(die_info->get_location(cell, location));
    EXPECT_EQ(die_info->get_global_id(location, DEV_ELEMENT_INVALID), cell) << "element 0: a leaf";

    ASSERT_NE(die_info->get_element_desc(lab), nullptr);
    EXPECT_EQ(die_info->get_element_desc(lab)->get_element_enum(), DEV_ELEMENT_LAB);
    EXPECT_EQ(die_info->get_element_desc(cell), nullptr) << "the device describes no such element";
    EXPECT_FALSE(die_info->get_location(MOLP_ILLEGAL_GID, location));

    EXPECT_EQ(die_info->get_number_of_elements(DEV_ELEMENT_LAB), place->get_num_element(226));
    // The index counts from 0 in the order of the routing side's gid range, so 3 means the fourth
    // element of kind 279.
    const MOLP_GID line = die_info->get_global_id(static_cast<DEV_ELEMENT_ENUM>(279), 3);
    EXPECT_EQ(line, *std::next(die_info->get_molp_die_info()->get_route_info()->gids(279).begin(), 3));
    std::string name;
    EXPECT_TRUE(die_info->get_string_data(line, DEV_DIE_INFO_STRING_NAME, &name));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix without scanning the rest of the name.
    EXPECT_EQ(name.rfind("LAB_LINE_X", 0), 0u) << name;
    int value = 0;
    // The block's gid comes back through an int. Placement gids have bit 31 clear, so the value
    // stays non-negative and the cast below restores it.
    EXPECT_TRUE(die_info->get_int_data(line, MOLP_DIE_INT_TOP_LEVEL_BLOCK, &value));
    EXPECT_EQ(place->get_place_block(static_cast<MOLP_GID>(value))->get_element_enum(), 226);
    EXPECT_TRUE(die_info->get_int_data(cell, MOLP_DIE_INT_TILE, &value));
    EXPECT_EQ(value, 2); // power tiles are 4 x 4: (4, 3) lies in column 1, row 0
    // An unknown data key gives false rather than an exception.
    EXPECT_FALSE(die_info->get_int_data(cell, 99, &value));
    // Later tests that ask for this part by name then start from a die without the data loaded
    // here.
    MOLP_DIE_INFO::reset_for_test();
}

} // namespace
