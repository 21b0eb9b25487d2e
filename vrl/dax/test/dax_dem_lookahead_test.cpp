// The routing lookahead of the delay estimation model over a synthetic 8x8
// part: the delta build, the local build, the lookups, the stored vectors
// and the debug file.
#include "dax_dem_test_support.h"
#include "dax_snapshot_fixture.h"

#include "h/veltrim_source_dir.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_gou_data/gou_lookahead_data.h"
#include "vlg_gou_data/gou_lookahead_generator.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_lookahead_generator.h"
#include "vrl/dax/dax_dem_lookahead.h"

#include <gtest/gtest.h>

#include <limits>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// A synthetic part in a folder of its own, its die and its slow model.
class LOOKAHEAD_PART {
public:
    // The description is edited before it is written, so the die is loaded from the changed file.
    // The die comes before the model, whose load needs it. EXPECT is used here since the ASSERT
    // macros return from the function, which a constructor does not allow.
    explicit LOOKAHEAD_PART(int n = 8, const std::function<void(nlohmann::json&)>& edit = {})
    {
        nlohmann::json description = molp_generate_lookahead_description("LA8", n, n);
        if (edit) edit(description);
        const std::string molp = folder.file("LA8.molp.json");
        snapshot_test::TEMP_DIR::write(molp, description.dump());
        snapshot_test::TEMP_DIR::write(folder.file("LA8.gou.json"), gou_generate_lookahead_delays("LA8").dump());
        EXPECT_TRUE(die.load(MOLP_DIE_DATA_TIMING, molp));
        model = GOU_TIMING_MODEL::load(folder.file("LA8.gou.json"), &die, 0, 7, nullptr, nullptr);
        EXPECT_NE(model, nullptr);
        gen_reset_hack_warnings_for_test();
    }
    // Tests set switches in the global configuration; resetting them here keeps one part's
    // switches from reaching the next part or test.
    ~LOOKAHEAD_PART() { cfg_reset_for_test(); }
    LOOKAHEAD_PART(const LOOKAHEAD_PART&) = delete;
    LOOKAHEAD_PART& operator=(const LOOKAHEAD_PART&) = delete;

    // The body is given the address of this part's die, so it has to be destroyed before the part.
    std::unique_ptr<DAX_DEM_LOOKAHEAD_BODY> body() { return std::make_unique<DAX_DEM_LOOKAHEAD_BODY>(true, &die); }
    // A lookahead built anew, and its stored vectors.
    std::unique_ptr<DAX_DEM_LOOKAHEAD_BODY> built(std::vector<std::int32_t>& map_data, std::vector<float>& delay_data)
    {
        // Goes through build_all and not initialize, so nothing stored is consulted, and serialize
        // fills both vectors from the finished maps.
        auto b = body();
        b->build_all(model.get(), -1);
        b->serialize(map_data, delay_data);
        return b;
    }
    // Compares whole lines after adding the "DAX: " prefix, so a line with extra text at its end
    // is not counted.
    std::size_t count(const std::string& line) const
    {
        return static_cast<std::size_t>(std::count(capture.debug_lines.begin(), capture.debug_lines.end(), "DAX: " + line));
    }
    const MOLP_ROUTE_INFO* route() const { return die.get_route_info(); }

    // Members are destroyed in reverse order, so the model goes before the die it was loaded with.
    // The capture comes before both and therefore also sees messages from loading.
    snapshot_test::TEMP_DIR folder;
    MSG_CAPTURE capture;
    MOLP_DIE_INFO die{"LA8"};
    std::shared_ptr<const GOU_TIMING_MODEL> model;
};

// Two nulls count as equal and a single null does not; otherwise the four delays are compared bit
// for bit.
bool la_same(const DAX_DEM_DELAY* a, const DAX_DEM_DELAY* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return std::memcmp(a, b, sizeof *a) == 0;
}

// Every delta key and offset of one lookahead against another.
void la_expect_same_delta_lookups(const DAX_DEM_LOOKAHEAD_BODY& a, const DAX_DEM_LOOKAHEAD_BODY& b)
{
    // An ASSERT in this helper returns from the helper alone; the calling test is marked as failed
    // but continues.
    ASSERT_EQ(a.get_num_delta_maps(), b.get_num_delta_maps());
    const int nx = a.get_nx();
    const int ny = a.get_ny();
    for (const DAX_DEM_DELTA_KEY& k : a.get_delta_keys())
        for (int dy = 1 - ny; dy < ny; ++dy)
            for (int dx = 1 - nx; dx < nx; ++dx) {
                // Chooses a source that keeps both ends on the grid: for dx = -3 the source is x =
                // 3 and the target 0, for dx = 3 the source is 0 and the target 3.
                const int x1 = dx < 0 ? -dx : 0;
                const int y1 = dy < 0 ? -dy : 0;
                ASSERT_TRUE(la_same(a.get_delta_delay(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy),
                                    b.get_delta_delay(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy)))
                    << k.element << "/" << k.direction << "/" << int(k.long_wires) << " at " << dx << "," << dy;
                const DAX_DEM_DELTA_COST* ca = a.get_delta_cost(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy);
                const DAX_DEM_DELTA_COST* cb = b.get_delta_cost(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy);
                // The cost must be present for each listed key and offset, whereas la_same would
                // accept a delay that is null in both lookaheads.
                ASSERT_TRUE(ca != nullptr && cb != nullptr);
                ASSERT_EQ(std::memcmp(ca, cb, sizeof *ca), 0);
            }
}

} // namespace

TEST(DaxDemLookaheadDelta, WireTypesCongestionCostAndLevels)
{
    LOOKAHEAD_PART part;
    auto body = part.body();
    body->build_delta_lookahead(part.model.get(), 4, true);
    // A thread count is accepted but has no effect beyond this note.
    EXPECT_EQ(part.count("DEM: Note that n_threads=4 is ignored, set the tbb threads upstream please."), 1u);
    for (const char* line : {"   H_WIRE_SHORT [RIGHT]", "   H_WIRE_SHORT [LEFT]", "   V_WIRE_SHORT [DOWN]",
                             "   V_WIRE_SHORT [UP]", "   H_WIRE_LONG [RIGHT]", "   H_WIRE_LONG [LEFT]", "   V16 [DOWN]",
                             "   V16 [UP]", "   WIRE_MUX [UNSUPPORTED]"})
        EXPECT_EQ(part.count(line), 1u) << line;
    // The mean over the wire kinds but the multiplexer, and LAB_LINE:
    // longwires by their larger maximum, the others by the mean of the two.
    float sum = 0.0f;
    // Recomputes the cost from the model's element delays, so that a change in the delays does not
    // need a new constant here.
    for (int code : {271, 273, 278, 279, 1638}) {
        const GOU_DELAY d = part.model->get_element_delay(static_cast<std::uint16_t>(code));
        sum += dax_dem_is_longwire(code) ? std::max(d.get_max_rise(), d.get_max_fall())
                                         : (d.get_max_rise() + d.get_max_fall()) / 2.0f;
    }
    // Seconds become whole picoseconds, rounded to the nearest by adding one half before the cast:
    // a mean of 87.6 ps gives 88.1 and is stored as 88.
    const auto expected = static_cast<std::uint16_t>(sum / 5.0f * 1e12f + 0.5f);
    EXPECT_EQ(body->get_congestion_cost(), expected);
    EXPECT_EQ(part.count("DEM: RE congestion cost: " + std::to_string(expected)), 1u);
    // One router map per wire type and the PLACER map, under the long-wire flag.
    EXPECT_EQ(body->get_num_delta_maps(), 10);
    EXPECT_EQ(part.count("DEM:    no changes were made to the map, early exit."), 1u);
    EXPECT_EQ(part.count("WARNING:    (0,0) has no delta value, this should never happen!"), 0u)
        << "every offset of the 8x8 grid is reached";

    // With the dynamic cost switched off the delays no longer matter and the cost is the fixed
    // 214. The switch takes effect on a body that already exists, so it is read during the build.
    cfg_set_value("dax_dem_router_use_dynamic_congestion_cost", "off");
    body->build_delta_lookahead(part.model.get(), -1, false);
    EXPECT_EQ(body->get_congestion_cost(), 214);
    // Maps are kept per long-wire flag: ten from the first pass with true and ten from this one
    // with false, which does not replace the others.
    EXPECT_EQ(body->get_num_delta_maps(), 20) << "the second pass adds its own set";
}

TEST(DaxDemLookaheadDelta, WithoutWireKindsOnlyThePlacerMapAndTwoLevels)
{
    // Removes each wire kind and leaves a single connection, so there is no first hop that the
    // delta build could start from.
    LOOKAHEAD_PART part(8, [](nlohmann::json& d) {
        d["routing"]["wires"] = nlohmann::json::array();
        d["routing"]["connections"] = nlohmann::json::array({nlohmann::json{{"from", 282}, {"to", {279}}, {"at", "start"}}});
    });
    auto body = part.body();
    body->build_delta_lookahead(part.model.get(), -1, true);
    const std::vector<DAX_DEM_DELTA_KEY> keys = body->get_delta_keys();
    ASSERT_EQ(keys.size(), 1u);
    // The order in a key is the long-wire flag, the direction and then the element, so the leading
    // 1 stands for the pass with long wires.
    EXPECT_EQ(keys[0], (DAX_DEM_DELTA_KEY{1, DAX_DEM_DIRECTION_PLACER, DAX_DEM_ELEMENT_PLACER}));
    EXPECT_EQ(part.count("DEM:   Delta lookahead level 2"), 1u);
    EXPECT_EQ(part.count("DEM:   Delta lookahead level 3"), 0u);
    const DAX_DEM_DELAY* d = body->get_placer_delta_delay(0, 0, 3, 2, 1);
    ASSERT_NE(d, nullptr);
    // A cell that is not reached still has a record, holding 1.0 s. Callers recognise it by its
    // size and not by a null pointer.
    EXPECT_EQ(d->max_rise, 1.0f) << "no first hop: unreached everywhere";
}

TEST(DaxDemLookaheadDelta, RouterCellsDropTheWireAndAddTheLabLine)
{
    LOOKAHEAD_PART part;
    // This body exists before the switches are turned off, so the build has to be what reads them.
    // They are turned on again before the second build, which gives the two results that are
    // compared.
    auto raw = part.body();
    cfg_set_value("dax_dem_router_subtract_first_hop", "off");
    cfg_set_value("dax_dem_router_add_labline", "off");
    raw->build_delta_lookahead(part.model.get(), -1, true);
    cfg_set_value("dax_dem_router_subtract_first_hop", "on");
    cfg_set_value("dax_dem_router_add_labline", "on");
    auto body = part.body();
    body->build_delta_lookahead(part.model.get(), -1, true);

    const GOU_DELAY wire = part.model->get_element_delay(271);
    const GOU_DELAY labline = part.model->get_element_delay(279);
    int checked = 0;
    for (int dy = -7; dy <= 7; ++dy)
        for (int dx = -7; dx <= 7; ++dx) {
            const int x1 = dx < 0 ? -dx : 0;
            const int y1 = dy < 0 ? -dy : 0;
            const DAX_DEM_DELAY* r = raw->get_delta_delay(271, 1, 1, x1, y1, x1 + dx, y1 + dy);
            const DAX_DEM_DELAY* d = body->get_delta_delay(271, 1, 1, x1, y1, x1 + dx, y1 + dy);
            ASSERT_TRUE(r != nullptr && d != nullptr);
            // Unreached cells hold a mark of 1 s and not a sum of delays, so the arithmetic below
            // does not apply to them.
            if (r->max_rise >= 0.1f) continue;
            // For instance, a raw cell of 500 ps with a wire of 120 ps and a LAB_LINE of 40 ps
            // must become 500 - 120 + 40 = 420 ps.
            EXPECT_NEAR(d->max_rise, r->max_rise - wire.get_max_rise() + labline.get_max_rise(), 1e-15);
            EXPECT_NEAR(d->min_fall, r->min_fall - wire.get_min_fall() + labline.get_min_fall(), 1e-15);
            const DAX_DEM_DELTA_COST* rc = raw->get_delta_cost(271, 1, 1, x1, y1, x1 + dx, y1 + dy);
            const DAX_DEM_DELTA_COST* dc = body->get_delta_cost(271, 1, 1, x1, y1, x1 + dx, y1 + dy);
            EXPECT_FLOAT_EQ(dc->congestion, rc->congestion) << "the wire's own cost out, the LAB_LINE's in";
            ++checked;
        }
    // The offsets from -7 to 7 on both axes make 225 cells. Requiring more than 100 of them guards
    // against a build in which nearly everything was skipped as unreached.
    EXPECT_GT(checked, 100);
}

TEST(DaxDemLookaheadLocal, BoxEdgesZeroRecordsAndGapCrossings)
{
    LOOKAHEAD_PART part;
    // The box size must be set before the body is made, since the body already reports it on the
    // next line. A size of 3 covers offsets from -3 to 3 on each axis.
    cfg_set_value("dax_dem_lookahead_box_size", "3");
    auto body = part.body();
    ASSERT_EQ(body->get_box_size(), 3);
    // Trace the first gap element: its map takes the first H wire's delays.
    const MOLP_GID gap = *part.route()->gids(DAX_DEM_ELEMENT_GAPH).begin();
    // Selects the gap element for tracing; without it the line searched for at the end of the test
    // would not be tied to this element.
    cfg_set_value("dax_dem_debug_lookahead_gid", std::to_string(static_cast<int>(gap)));
    std::vector<std::uint32_t> h_wires;
    std::vector<GOU_DELAY> delays;
    // The crossing reaches two H wires. The test keeps both lists because the build goes on with
    // the first one, and the trace must show that wire and its delay.
    ASSERT_EQ(DAX_DEM_LOOKAHEAD_BODY::find_gap_crossings(h_wires, &delays, gap, 0, part.model.get(), part.route()), 2);
    body->build_local_lookahead(part.model.get(), -1);
    ASSERT_GT(body->get_nlocal(), 1);

    int zero = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const DAX_DEM_DELAY* own = body->get_local_delay(x, y, x, y);
            ASSERT_NE(own, nullptr);
            // Adds one for each tile whose delay to itself is zero in all four values, so the sum
            // must reach 8 * 8 = 64.
            zero += *own == DAX_DEM_DELAY{} ? 1 : 0;
        }
    EXPECT_EQ(zero, 64) << "a block output drives a LAB_LINE of its own tile";
    EXPECT_NE(body->get_local_delay(0, 0, 3, 3), nullptr);
    // An offset of 3 is the last inside the box and 4 is the first outside. Outside the box the
    // lookup gives null, which sends a caller to some other source of delay.
    EXPECT_EQ(body->get_local_delay(0, 0, 4, 0), nullptr);
    EXPECT_EQ(body->get_local_delay(0, 0, 0, -4), nullptr);
    EXPECT_EQ(body->get_local_delay(8, 0, 7, 0), nullptr) << "a source off the grid";
    EXPECT_EQ(body->get_local_delay(-1, 0, 0, 0), nullptr);
    const DAX_DEM_DELAY* near = body->get_local_delay(2, 2, 3, 2);
    ASSERT_NE(near, nullptr);
    // A delay above zero and below 0.1 s tells a real value from both the zero record and the mark
    // for unreached cells.
    EXPECT_GT(near->max_rise, 0.0f);
    EXPECT_LT(near->max_rise, 0.1f) << "a neighbour is reached";

    const GOU_DELAY first = delays[0];
    const std::string line = "DEM:   GID " + std::to_string(gap) + ":" +
                             DAX_DEM_LOOKAHEAD_BODY::element_name(DAX_DEM_ELEMENT_GAPH) + " driver(";
    const auto traced = std::find_if(part.capture.debug_lines.begin(), part.capture.debug_lines.end(),
                                     [&line](const std::string& l) { return l.find(line) != std::string::npos; });
    ASSERT_NE(traced, part.capture.debug_lines.end());
    EXPECT_NE(traced->find("fanout_gid " + std::to_string(h_wires[0]) + ":"), std::string::npos) << *traced;
    // The trace prints whole picoseconds, rounded by adding one half, so the expected text is
    // formed in the same way from the first wire's delay.
    EXPECT_NE(traced->find("internal_delay MR,MF=" + std::to_string(static_cast<int>(first[0] * 1e12f + 0.5f))),
              std::string::npos)
        << *traced;
    EXPECT_EQ(std::count(part.capture.debug_lines.begin(), part.capture.debug_lines.end(),
                         "GEN: \tDescription: Device has GAPH crossing that fans out to >1 H wires, the local lookahead "
                         "code needs to handle this case, proceeding with the first fanout only.."),
              1);
}

TEST(DaxDemLookahead, LookupsOnTheCacheAndTablePaths)
{
    LOOKAHEAD_PART part;
    auto body = part.body();
    // With a model that has no stored lookahead, initialize builds the delta maps and leaves the
    // local lookahead off, unlike build_all, which makes both.
    body->initialize(part.model.get());
    for (const char* note : {"DEM: GOU says there is no local lookahead data.  Disabling local lookahead",
                             "DEM: Building delta maps from GOU because there are no delta maps in GOU",
                             "DEM: They are being built because the placer and router need them for delay estimates"})
        EXPECT_EQ(part.count(note), 1u) << note;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(body->get_local_delay(x, x, x, x), nullptr);

    // While the cache exists, an unknown element, direction or flag and an offset beyond the map
    // all give null. The same offsets on the table path further down are internal errors.
    EXPECT_EQ(body->get_delta_delay(3489, 1, 1, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(body->get_delta_delay(271, 12, 1, 0, 0, 1, 1), nullptr) << "direction beyond the cache block";
    EXPECT_EQ(body->get_delta_delay(271, 1, 2, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(body->get_delta_delay(271, 1, 1, 0, 0, 8, 0), nullptr) << "offset off the map";
    EXPECT_EQ(body->get_delta_cost(271, 1, 1, 0, 0, 0, -8), nullptr);
    const DAX_DEM_DELAY* first = body->get_delta_delay(271, 1, 1, 7, 7, 0, 0);
    const DAX_DEM_DELAY* last = body->get_delta_delay(271, 1, 1, 0, 0, 7, 7);
    ASSERT_TRUE(first != nullptr && last != nullptr);
    // The corner offsets (-7,-7) and (7,7) are the first and last cells of one contiguous map of
    // 15 * 15 = 225 cells, so their addresses lie 224 records apart.
    EXPECT_EQ(last - first, static_cast<std::ptrdiff_t>(body->delta_cells()) - 1);

    // The table answers what the cache answers, cell for cell.
    std::vector<const DAX_DEM_DELAY*> cached;
    for (const DAX_DEM_DELTA_KEY& k : body->get_delta_keys())
        for (int dy = -7; dy <= 7; ++dy)
            for (int dx = -7; dx <= 7; ++dx) cached.push_back(body->get_delta_delay(k.element, k.direction, k.long_wires, 0, 0, dx, dy));
    // Dropping the cache leaves the maps in place, and the lookups below must return the very same
    // pointers. The cache is thus a quicker way into the same arrays and holds no delays of its
    // own.
    body->free_delta_cache();
    std::size_t i = 0;
    for (const DAX_DEM_DELTA_KEY& k : body->get_delta_keys())
        for (int dy = -7; dy <= 7; ++dy)
            for (int dx = -7; dx <= 7; ++dx)
                ASSERT_EQ(body->get_delta_delay(k.element, k.direction, k.long_wires, 0, 0, dx, dy), cached[i++]);
    // Without the cache the offset is checked by an assertion. An offset of 8 on a grid 8 wide is
    // the first that fails, as valid ones lie strictly between -8 and 8.
    EXPECT_EQ(internal_error_of([&] { body->get_delta_delay(271, 1, 1, 0, 0, 8, 0); }), "dx > -m_nx && dx < m_nx");
    EXPECT_EQ(internal_error_of([&] { body->get_delta_delay(271, 1, 1, 0, 0, 0, -8); }), "dy > -m_ny && dy < m_ny");
    EXPECT_EQ(internal_error_of([&] { body->get_placer_delta_delay(0, 0, 8, 0, 1); }), "dx > -m_nx && dx < m_nx");
    // From y = 7 to y = -1 the offset is -8, one past the lowest valid value.
    EXPECT_EQ(internal_error_of([&] { body->get_placer_delta_delay(0, 7, 0, -1, 1); }), "dy > -m_ny && dy < m_ny");
    EXPECT_NE(body->get_placer_delta_delay(7, 0, 0, 7, 1), nullptr) << "the far corner";
    EXPECT_EQ(body->get_placer_delta_delay(0, 0, 1, 1, 2), nullptr) << "no third long-wire flag";
}

TEST(DaxDemLookahead, RebuildingAPassLeavesNoLookupOnItsOldArrays)
{
    LOOKAHEAD_PART part;
    std::vector<std::int32_t> map_data;
    std::vector<float> delay_data;
    auto body = part.built(map_data, delay_data);
    EXPECT_EQ(body->get_delta_delay(271, 1, 1, 0, 0, 8, 0), nullptr) << "the cache answers";
    // Rebuilds just the pass with long wires. Its arrays are replaced while the cache still refers
    // to the former ones, so the build has to drop the cache.
    body->build_delta_lookahead(part.model.get(), -1, true);
    // The cache pointed at the arrays the pass replaced: it is gone, and the
    // lookups take the table path until it is made again.
    EXPECT_EQ(internal_error_of([&] { body->get_delta_delay(271, 1, 1, 0, 0, 8, 0); }), "dx > -m_nx && dx < m_nx");
    // The other pass is rebuilt as well before the cache is made again, so that the cache is
    // formed over the final arrays of both passes.
    body->build_delta_lookahead(part.model.get(), -1, false);
    body->cache_delta_maps();
    std::vector<std::int32_t> again_map;
    std::vector<float> again_delay;
    body->serialize(again_map, again_delay);
    EXPECT_EQ(again_map, map_data);
    EXPECT_EQ(again_delay, delay_data) << "the passes rebuild the same maps";
}

TEST(DaxDemLookahead, SerializedVectorsAreBorrowedWithIdenticalLookups)
{
    LOOKAHEAD_PART part;
    std::vector<std::int32_t> map_data;
    std::vector<float> delay_data;
    auto built = part.built(map_data, delay_data);
    const int nlocal = built->get_nlocal();
    const int ndelta = built->get_num_delta_maps();
    // The map vector holds one local index for each of the 64 tiles and then three words per delta
    // map: with 20 maps, 64 + 60 = 124 words.
    ASSERT_EQ(map_data.size(), 64u + 3u * ndelta);
    // A local map has 21 * 21 = 441 cells for the box of 10, with four delays each. A delta cell
    // takes six floats, four delays and two costs, so 20 maps of 225 cells take 27000.
    ASSERT_EQ(delay_data.size(), 4u * nlocal * 441 + 6u * ndelta * built->delta_cells());
    // The PLACER triples sort last and store element 0.
    EXPECT_EQ(map_data[map_data.size() - 3], 0);
    // A stored triple is element, direction, flag. The last two triples are the PLACER maps for
    // the flags 0 and 1, which is why the element is also checked six words from the end.
    EXPECT_EQ(map_data[map_data.size() - 2], DAX_DEM_DIRECTION_PLACER);
    EXPECT_EQ(map_data[map_data.size() - 1], 1);
    EXPECT_EQ(map_data[map_data.size() - 6], 0);

    auto stored = part.model->with_lookahead_data(map_data, delay_data);
    auto borrowed = part.body();
    borrowed->initialize(stored.get());
    EXPECT_EQ(part.count("DEM: GOU contains " + std::to_string(nlocal) + " local maps and " + std::to_string(ndelta) +
                         " delta maps"),
              1u);
    EXPECT_TRUE(borrowed->local_maps_borrowed());
    EXPECT_TRUE(borrowed->delta_maps_borrowed());
    la_expect_same_delta_lookups(*built, *borrowed);
    // Compares each record of each local map over the whole box, by map number and offset, so no
    // tile has to use the map for it to be checked.
    for (int m = 0; m < nlocal; ++m)
        for (int dy = -10; dy <= 10; ++dy)
            for (int dx = -10; dx <= 10; ++dx)
                ASSERT_TRUE(la_same(built->get_local_record(m, dx, dy), borrowed->get_local_record(m, dx, dy)));
    // The records matching is not enough: each tile must also refer to the same local map number
    // as before.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(built->get_local_index(x, y), borrowed->get_local_index(x, y));

    // Stored local maps without delta maps: the deltas are built.
    std::vector<std::int32_t> local_only(map_data.begin(), map_data.begin() + 64);
    // The local delays come first in the delay vector, so cutting both vectors after their local
    // part leaves a valid store that has local maps and no delta maps.
    std::vector<float> local_delays(delay_data.begin(), delay_data.begin() + 4 * nlocal * 441);
    auto half = part.body();
    half->initialize(part.model->with_lookahead_data(local_only, local_delays).get());
    EXPECT_TRUE(half->local_maps_borrowed());
    EXPECT_FALSE(half->delta_maps_borrowed());
    for (const char* note : {"DEM: Building delta maps from GOU because there are no delta maps in GOU",
                             "DEM: They are being built because the placer and router need them for delay estimates"})
        EXPECT_EQ(part.count(note), 1u) << note;
    // The count covers the whole test: one line from the body with the full store and one from
    // this one. The notes on building appear once, since the first body borrowed its delta maps.
    EXPECT_EQ(part.count("DEM: Using local maps from GOU"), 2u);
    la_expect_same_delta_lookups(*built, *half);
}

TEST(DaxDemLookahead, DamagedStoredVectorsAreRefusedAndTheMapsBuilt)
{
    LOOKAHEAD_PART part;
    std::vector<std::int32_t> map_data;
    std::vector<float> delay_data;
    auto built = part.built(map_data, delay_data);
    // The undamaged vectors must pass first, for a grid of 8x8 and a box of 10; otherwise the
    // cases below could be refused for some reason other than their damage.
    ASSERT_TRUE(dax_dem_check_stored_lookahead(map_data, delay_data, 8, 8, 10).ok);

    struct CASE {
        const char* what;
        std::function<void(std::vector<std::int32_t>&, std::vector<float>&)> damage;
        const char* problem;
    };
    // The first key triple follows the 64 tile indices, so key0 is its element, key0 + 1 its
    // direction and key0 + 2 its flag.
    const std::size_t key0 = 64;
    // The checker is not told how many local maps there are, so a tile index of 1000 shows up as a
    // wrong delay size. Word 5 is tile (5,0), as tiles are stored row by row. The delay vector
    // holds local delays, delta delays and delta costs in that order, which is why its first words
    // and its last word name different sections.
    const CASE cases[] = {
        {"short map data", [](auto& m, auto&) { m.resize(40); }, "map data of 40 words is shorter than the 64"},
        {"index past the count", [](auto& m, auto&) { m[5] = 1000; }, "expected"},
        {"index below -1", [](auto& m, auto&) { m[5] = -7; }, "local index -7 of location (5,0) is below -1"},
        {"wrong delay size", [](auto&, auto& d) { d.pop_back(); }, "expected"},
        {"direction 12", [key0](auto& m, auto&) { m[key0 + 1] = 12; }, "direction 12"},
        {"element 5000", [key0](auto& m, auto&) { m[key0] = 5000; }, "element 5000"},
        {"flag 2", [key0](auto& m, auto&) { m[key0 + 2] = 2; }, "flag 2"},
        {"broken triple", [](auto& m, auto&) { m.pop_back(); }, "whole key triples"},
        {"a NaN delay", [](auto&, auto& d) { d[3] = std::numeric_limits<float>::quiet_NaN(); },
         "damaged delay data: word 3 (local delay section)"},
        {"an infinite cost", [](auto&, auto& d) { d.back() = std::numeric_limits<float>::infinity(); },
         "(delta cost section)"},
        {"a negative delay", [](auto&, auto& d) { d[d.size() / 2] = -1e-12f; }, "damaged delay data"},
        {"past the unreached mark", [](auto&, auto& d) { d[0] = 2.0f; }, "outside 0 to 1 s"},
    };
    for (const CASE& c : cases) {
        // Each case damages fresh copies, so one defect cannot hide the next.
        std::vector<std::int32_t> m = map_data;
        std::vector<float> d = delay_data;
        c.damage(m, d);
        const DAX_DEM_STORED_LOOKAHEAD check = dax_dem_check_stored_lookahead(m, d, 8, 8, 10);
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.what << ": " << check.problem;
    }
    std::vector<float> short_delays(delay_data.begin(), delay_data.end() - 1);
    auto body = part.body();
    // A store that is one float short must not stop the initialization: the body reports the
    // mismatch with both sizes, builds its own maps and ends up with the same lookups.
    body->initialize(part.model->with_lookahead_data(map_data, short_delays).get());
    EXPECT_FALSE(body->delta_maps_borrowed());
    EXPECT_TRUE(part.capture.has_debug("the stored lookahead does not fit this device"));
    EXPECT_TRUE(part.capture.has_debug(std::to_string(short_delays.size()) + " words, expected " +
                                       std::to_string(delay_data.size())));
    la_expect_same_delta_lookups(*built, *body);
}

TEST(DaxDemLookahead, OneThreadAndAllCoresSerializeEqualVectors)
{
    LOOKAHEAD_PART part;
    std::vector<std::int32_t> maps[2];
    std::vector<float> delays[2];
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<oneapi::tbb::global_control> one;
        // The limit to one thread lasts as long as this object, which is destroyed at the end of
        // the first pass, so the second run is free to use more threads.
        if (run == 0) one = std::make_unique<oneapi::tbb::global_control>(oneapi::tbb::global_control::max_allowed_parallelism, 1);
        auto body = part.body();
        body->build_all(part.model.get(), -1);
        body->serialize(maps[run], delays[run]);
    }
    EXPECT_EQ(maps[0], maps[1]);
    // The sizes must agree before memcmp, which reads as many bytes from the second vector as the
    // first one holds.
    ASSERT_EQ(delays[0].size(), delays[1].size());
    EXPECT_EQ(std::memcmp(delays[0].data(), delays[1].data(), delays[0].size() * sizeof(float)), 0);
}

TEST(DaxDemLookahead, DebugFileSectionsAndSize)
{
    LOOKAHEAD_PART part;
    // The debug switch makes build_all write the files; no call to save is needed for the first
    // one.
    cfg_set_value("dax_dem_lookahead_debug", "on");
    auto body = part.body();
    body->build_all(part.model.get(), -1);
    const std::string file = part.folder.file("dax_dem_lookahead.dat");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_TRUE(std::filesystem::is_regular_file(part.folder.file("dax_dem_lookahead_map.echo")));
    const std::uintmax_t nlocal = static_cast<std::uintmax_t>(body->get_nlocal());
    const std::uintmax_t ndelta = static_cast<std::uintmax_t>(body->get_num_delta_maps());
    const std::uintmax_t d = body->delta_cells();
    // The size is a 22-byte header, a 4-byte index per tile, 441 cells of 16 bytes = 7056 per
    // local map, 33 bytes per delta map, and 24 bytes per delta cell. With 20 delta maps of 225
    // cells, the last two terms are 660 and 108000.
    EXPECT_EQ(std::filesystem::file_size(file), 22 + 4 * 64 + 7056 * nlocal + 33 * ndelta + 24 * d * ndelta);
    const std::string command = "python3 " + veltrim_source_dir() + "/vrl/dax/test/dax_dem_lookahead_check.py " + file +
                                " " + std::to_string(nlocal) + " " + std::to_string(ndelta) + " > " +
                                part.folder.file("check.txt") + " 2>&1";
    // The script reads the file independently of the C++ code, with the map counts as arguments.
    // Its output goes to check.txt, so a failure can show it.
    EXPECT_EQ(std::system(command.c_str()), 0) << snapshot_test::TEMP_DIR::read(part.folder.file("check.txt"));

    // A link where the file goes is written through and stays.
    const std::uintmax_t size = std::filesystem::file_size(file);
    // The regular file has to go first, as a link cannot be created under a name in use. Its size
    // was taken beforehand to compare with what is written through the link.
    std::filesystem::remove(file);
    const std::string target = part.folder.file("elsewhere.txt");
    snapshot_test::TEMP_DIR::write(target, "keep");
    std::filesystem::create_symlink(target, file);
    body->save();
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(std::filesystem::file_size(target), size);
}

TEST(DaxDemLookahead, StoredFileFramingIsChecked)
{
    snapshot_test::TEMP_DIR folder;
    GOU_LOOKAHEAD_DATA data;
    data.nx = 2;
    data.ny = 3;
    data.box = 1;
    // One index per tile of the 2x3 grid: -1 marks a tile without a local map and the others share
    // map 0. That one map has 3 * 3 cells for a box of 1, and four floats per cell give the 36
    // delays.
    data.map_data = {0, -1, 0, 0, -1, 0};
    data.delay_data = std::vector<float>(36, 0.5f);
    std::string error;
    ASSERT_TRUE(gou_write_lookahead_file(folder.file("a.lookahead.bin"), data, &error)) << error;
    const GOU_LOOKAHEAD_DATA back = gou_read_lookahead_file(folder.file("a.lookahead.bin"));
    EXPECT_EQ(back.map_data, data.map_data);
    EXPECT_EQ(back.delay_data, data.delay_data);
    EXPECT_EQ(back.box, 1);

    // Cuts off the last float. The intact file has 20 + 4 * 6 + 4 * 36 = 188 bytes, the number the
    // error must quote, while 184 remain.
    std::filesystem::resize_file(folder.file("a.lookahead.bin"), 20 + 4 * 6 + 4 * 35);
    try {
        gou_read_lookahead_file(folder.file("a.lookahead.bin"));
        ADD_FAILURE() << "a truncated file is read";
    } catch (const DEV_DESCRIPTION_ERROR& e) {
        EXPECT_EQ(e.file(), folder.file("a.lookahead.bin"));
        EXPECT_NE(e.reason().find("asks for 188"), std::string::npos) << e.reason();
    }
}

TEST(DaxDemLookahead, TheModelsBodyGetsTheLookaheadOfItsFamily)
{
    struct CASE {
        const char* part;
        const char* line;
        float longwire_threshold;
    };
    for (const CASE& c : {CASE{"KVS10", "DEM: getting an G10 lookahead", 0.1f},
                          CASE{"MDS20", "DEM: getting a default (E10) lookahead", 0.01f}}) {
        DEM_FIXTURE f(c.part);
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr);
        // The threshold is read through DAX_DEM_LOOKAHEAD_BODY, so the pointer the model's body
        // gives out has to be cast first; null here would mean that another class was made.
        const auto* lookahead = dynamic_cast<const DAX_DEM_LOOKAHEAD_BODY*>(body->get_lookahead());
        ASSERT_NE(lookahead, nullptr) << c.part;
        EXPECT_EQ(f.count(c.line), 1u) << c.part;
        EXPECT_EQ(f.count("DEM: getting a RW lookahead (falls through to G10)"), 0u);
        EXPECT_FLOAT_EQ(lookahead->get_longwire_threshold(), c.longwire_threshold) << c.part;
        EXPECT_EQ(lookahead->get_nx(), body->get_nx());
        EXPECT_EQ(lookahead->get_local_delay(0, 0, 0, 0), nullptr) << "empty until filled";
    }
}

TEST(DaxDemLookahead, PathTrackingWritesThePathSections)
{
    LOOKAHEAD_PART part;
    cfg_set_value("dax_dem_lookahead_debug", "on");
    cfg_set_value("dax_dem_track_paths", "on");
    // The smaller box is set along with both debug switches before the body is made, since the box
    // size is taken over at that point.
    cfg_set_value("dax_dem_lookahead_box_size", "3");
    auto body = part.body();
    body->build_all(part.model.get(), -1);
    const std::string data = snapshot_test::TEMP_DIR::read(part.folder.file("dax_dem_lookahead.dat"));
    ASSERT_GT(data.size(), 22u);
    // The last two bytes of the 22-byte header, at offsets 20 and 21, say whether the path
    // sections for the local and the delta maps follow.
    EXPECT_EQ(data[20], 1) << "local paths";
    EXPECT_EQ(data[21], 1) << "delta path records";
    EXPECT_EQ(part.count("DEM:   stride=6, total stride buckets=2"), 1u) << "two boxes a band with paths";
    // A PLACER path starts with the tapoff of its first wire.
    const DAX_DEM_DELTA_MAP* placer = body->get_debug_path_record({1, DAX_DEM_DIRECTION_PLACER, DAX_DEM_ELEMENT_PLACER});
    ASSERT_NE(placer, nullptr);
    // The middle cell of the 225 is 112, offset (0,0). Adding 1 gives cell 113, offset (1,0), so
    // the path examined goes to the right-hand neighbour and not to the tile itself.
    const std::size_t centre = body->delta_cells() / 2 + 1;
    ASSERT_FALSE(placer->current_paths[centre].empty());
    // The PLACER map records for each cell which wire its path began with. That direction and
    // element, with the same long-wire flag, identify the map whose tapoffs the path's first entry
    // counts into.
    const DAX_DEM_DELTA_MAP* first = body->get_debug_path_record(
        {1, placer->first_hops[centre].direction, placer->first_hops[centre].element});
    ASSERT_NE(first, nullptr);
    // The first entry of the path is an index into the tapoffs of that first wire, so it has to be
    // smaller than their number.
    EXPECT_LT(placer->current_paths[centre][0], first->tapoffs.size());
}

TEST(DaxDemLookahead, TheModelReadsTheStoredFileBesideItsData)
{
    LOOKAHEAD_PART part;
    GOU_LOOKAHEAD_DATA data;
    data.nx = 8;
    data.ny = 8;
    data.box = 10;
    auto built = part.built(data.map_data, data.delay_data);
    const std::string file = part.folder.file("LA8.lookahead.bin");
    std::string error;
    ASSERT_TRUE(gou_write_lookahead_file(file, data, &error)) << error;
    // The part's own model was loaded before the lookahead file existed, so a new load is needed
    // to pick it up. The file is found by its name, LA8.lookahead.bin, next to LA8.gou.json.
    auto model = GOU_TIMING_MODEL::load(part.folder.file("LA8.gou.json"), &part.die, 0, 7, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->get_lookahead_map_data(), nullptr);
    EXPECT_EQ(*model->get_lookahead_map_data(), data.map_data);
    auto body = part.body();
    body->initialize(model.get());
    EXPECT_TRUE(body->delta_maps_borrowed());
    la_expect_same_delta_lookups(*built, *body);

    data.nx = 9;
    ASSERT_TRUE(gou_write_lookahead_file(file, data, &error)) << error;
    // A stored file for another grid makes the load of the whole model fail. This differs from
    // vectors of a wrong size given to initialize, where the maps are built instead.
    EXPECT_EQ(GOU_TIMING_MODEL::load(part.folder.file("LA8.gou.json"), &part.die, 0, 7, nullptr, nullptr), nullptr);
    ASSERT_FALSE(part.capture.messages.empty());
    // The last captured message is the one from the failed load, and it has to name the file and
    // both grids.
    const std::string text = msg_render(part.capture.messages.back());
    EXPECT_NE(text.find(file), std::string::npos) << text;
    EXPECT_NE(text.find("grid of 9x8, the part's is 8x8"), std::string::npos) << text;
}

TEST(DaxDemLookahead, ThePlacerMapOfEachPartReachesEveryOffset)
{
    // Wires turn onto the other axis anywhere along their span, so a block
    // reaches every LAB line of the die, not only rows and columns a whole
    // number of wire lengths away.
    for (const char* part : {"KVS10", "MDS20"}) {
        DEM_FIXTURE f(part);
        cfg_set_value("dax_dem_enable_delta_lookahead", "on");
        DAX_DEM_BODY* body = f.body();
        ASSERT_NE(body, nullptr);
        const DAX_DEM_LOOKAHEAD* lookahead = body->get_lookahead();
        ASSERT_NE(lookahead, nullptr);
        int unreached = 0;
        for (int dy = 1 - body->get_ny(); dy < body->get_ny(); ++dy)
            for (int dx = 1 - body->get_nx(); dx < body->get_nx(); ++dx) {
                const DAX_DEM_DELAY* d = lookahead->get_placer_delta_delay(0, 0, dx, dy, 1);
                // The condition is negated so that NaN counts as unreached too, along with a
                // missing record and the mark of 1 s.
                if (d == nullptr || !(d->max_rise < 0.1f)) ++unreached;
            }
        EXPECT_EQ(unreached, 0) << part;
    }
}

// The tapoff rules of the first delta level on the synthetic part, read from
// the debug lines of the averaged tapoffs ("a[dir] -> target[dir] at(dx,dy)
// = ..., p=...% (n/wires)" and its notes).
TEST(DaxDemLookaheadDelta, TapoffRules)
{
    struct CASE {
        const char* what;
        // Switches are set before the build; an empty list tests the default behaviour.
        std::vector<std::pair<const char*, const char*>> switches;
        bool long_wires;
        const char* source; // an element name, SHORT, LONG or *
        const char* target;
        const char* note; // text the line must hold; empty: any line
        bool present;
    };
    const CASE cases[] = {
        {"a hop into the multiplexer becomes hops into its fan-outs", {}, true, "*", "WIRE_MUX", "", false},
        {"unless the multiplexer switch is off",
         {{"dax_dem_lookahead_wiremux_switch", "off"}}, true, "H_WIRE_SHORT", "WIRE_MUX", "", true},
        {"with the long-wire flag cleared a short wire reaches no longwire", {}, false, "SHORT", "LONG", "", false},
        {"while the multiplexer keeps its hops into longwires", {}, false, "WIRE_MUX", "LONG", "", true},
        {"rare hops into short wires fall under the short-wire threshold", {}, true, "WIRE_MUX", "SHORT",
         " SKIP shortwire p < ", true},
        {"two LAB_LINEs at one offset exceed 100 %",
         {{"dax_dem_lookahead_all_shortwire_lablines", "off"}}, true, "*", "LAB_LINE",
         " (Two LAB_LINEs at same tapoff, p > 100%)", true},
        {"and are kept even when LAB_LINEs may be skipped",
         {{"dax_dem_lookahead_all_shortwire_lablines", "off"}}, true, "*", "LAB_LINE", "SKIP", false},
        {"a longwire hop of one wire in eight passes the long-wire threshold", {}, true, "H_WIRE_LONG", "V16", "SKIP",
         false},
    };
    // Groups the horizontal and vertical wires into LONG and SHORT, so a case can name a group.
    // Other names, such as WIRE_MUX and LAB_LINE, stay as they are.
    const auto kind = [](const std::string& name) -> std::string {
        if (name == "H_WIRE_LONG" || name == "V16") return "LONG";
        if (name == "H_WIRE_SHORT" || name == "V_WIRE_SHORT") return "SHORT";
        return name;
    };
    const auto matches = [&](const std::string& pattern, const std::string& name) {
        return pattern == "*" || pattern == name || pattern == kind(name);
    };
    const std::string marker = "DAX: DEM:   tapoff delay ";
    for (const CASE& c : cases) {
        // A new part per case gives an empty capture, and the end of the part resets the switches,
        // so neither lines nor settings carry over to the next case.
        LOOKAHEAD_PART part;
        cfg_set_value("dax_dem_lookahead_debug", "on");
        for (const auto& [key, value] : c.switches) cfg_set_value(key, value);
        part.body()->build_delta_lookahead(part.model.get(), -1, c.long_wires);
        int found = 0;
        int tapoffs = 0;
        for (const std::string& line : part.capture.debug_lines) {
            // Looking for the marker backwards from position 0 can match only there, so this keeps
            // the lines that begin with it.
            if (line.rfind(marker, 0) != 0) continue;
            ++tapoffs;
            const std::size_t arrow = line.find(" -> ");
            // Both names end at a bracket: after the marker, "H_WIRE_LONG[RIGHT] -> V16[UP]
            // at(4,0)" gives H_WIRE_LONG as the source and V16 as the target.
            const std::string source = line.substr(marker.size(), line.find('[') - marker.size());
            const std::string target = line.substr(arrow + 4, line.find('[', arrow) - arrow - 4);
            if (matches(c.source, source) && matches(c.target, target) &&
                (c.note[0] == '\0' || line.find(c.note) != std::string::npos))
                ++found;
        }
        // Several cases expect that no line matches, which would also hold if the debug lines were
        // missing or had another format. At least one parsed tapoff is therefore required.
        EXPECT_GT(tapoffs, 0) << c.what;
        EXPECT_EQ(found > 0, c.present) << c.what << ": " << found << " lines";
    }
}
