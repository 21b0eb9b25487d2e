// The local lookahead build: locations whose surroundings look alike share a
// map; per distinct neighbourhood one representative location is built by
// growing wire maps (the best delay from a wire to the LAB_LINEs in its box)
// level by level and merging the maps of each block output's fanouts. Wire
// maps hold entry arrays only while their band of rows is in memory.
#include "vrl/dax/dax_dem_lookahead.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_dem_misc.h"


#include <algorithm>
#include <ctime>

namespace {

// Source name handed to the internal errors and hack warnings raised below.
constexpr const char* DAX_DEM_LOCAL_SOURCE = "vrl/dax/dax_dem_lookahead";

// Element kinds whose wires get a wire map. A wire of a kind not listed here is never found by
// find_wire_map, so the merges pass over it.
const std::uint16_t s_dax_dem_local_wire_kinds[] = {271, 272, 273, 274, 275, 276, 287, 292, 293, 294};
// Element kinds from which the final merge starts. The position in this array is also the first
// index of outputs_by_row, so both are walked with the same k.
const std::uint16_t s_dax_dem_local_block_outputs[] = {282, 283, 284, 285};


// Wall clock in whole seconds. It is used for the elapsed times in the debug output, as a
// difference from m_start_time.
std::int32_t dax_dem_local_now() { return static_cast<std::int32_t>(std::time(nullptr)); }

// Seconds to 16-bit picoseconds (rounded half up), saturating.
std::int16_t dax_dem_local_ps(float seconds)
{
    // The cast below drops the fraction, so adding half first rounds a positive delay to the
    // nearest picosecond: 12.6 ps becomes 13.1 and then 13.
    const float ps = seconds * 1e12f + 0.5f;
    // The test is negated so that NaN, which fails any comparison, also ends up as unreached
    // instead of going into the cast.
    if (!(ps < 32767.0f)) return DAX_DEM_PS_UNREACHED;
    // Clamping here keeps the cast below within the range of the 16-bit type, outside which its
    // result would be undefined.
    if (ps <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(ps);
}

// A 16-bit picosecond sum; a sum past the range counts as unreached rather
// than wrapping into a better delay.
std::int16_t dax_dem_local_add(int a, int b)
{
    // The sum is formed in int, where two 16-bit values cannot overflow. An unreached operand plus
    // a delay of zero or more stays at or above the limit, so unreached carries through chained
    // sums.
    const int sum = a + b;
    if (sum >= DAX_DEM_PS_UNREACHED) return DAX_DEM_PS_UNREACHED;
    return static_cast<std::int16_t>(std::max(sum, -32768));
}

// Converts a model delay to picoseconds and reorders it. The model has the max rise and fall at 0
// and 1 and the min pair at 2 and 3, while DAX_DEM_PS_DELAY takes the min pair first.
DAX_DEM_PS_DELAY dax_dem_local_from_gou(const GOU_DELAY& d)
{
    return {dax_dem_local_ps(d[2]), dax_dem_local_ps(d[3]), dax_dem_local_ps(d[0]), dax_dem_local_ps(d[1])};
}

// Folds one value into a running hash. The shifted copies of h make the result depend on the order
// of the values, and the constant makes a zero value count too: combining 0 into 0 gives
// 0x9E3779B9. Unsigned wraparound is intended.
std::uint32_t dax_dem_local_combine(std::uint32_t h, std::uint32_t v) { return v + 0x9E3779B9u + (h << 6) + (h >> 2); }

} // namespace

// Returns null for a wire that was filtered out while the list was built, which callers treat as a
// wire to skip. The pointer goes into m_wire_maps, so it holds only while that vector does not
// grow; the build finishes adding maps before it takes pointers. After that, parallel loops may
// call this freely, as it only reads the table.
DAX_DEM_WIRE_MAP* DAX_DEM_LOOKAHEAD_BODY::find_wire_map(std::uint32_t gid)
{
    const auto found = m_wire_map_table.find(gid);
    return found != m_wire_map_table.end() ? &m_wire_maps[found->second] : nullptr;
}

// Gives each spine region a hash of the element kinds of its blocks, taken row by row from the
// lower left corner. The coordinates are not hashed, so regions with the same layout at different
// places get the same hash. Cells that no region covers keep the default DAX_DEM_SECTOR_CELL.
void DAX_DEM_LOOKAHEAD_BODY::build_sector_map()
{
    m_sector_map.assign(static_cast<std::size_t>(m_nx) * m_ny, DAX_DEM_SECTOR_CELL{});
    dax_debug_printf("DAX_DEM_LOOKAHEAD: Building sector map. Using spine regions for sector boundaries.");
    const auto& regions = m_molp_place_info->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const auto [x0, y0] = regions[i].get_lower_left_corner();
        const auto [x1, y1] = regions[i].get_upper_right_corner();
        std::uint32_t h = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (MOLP_GID block : m_molp_place_info->get_top_level_blocks_at_coordinate(x, y)) {
                    // The top bit of the GID is cleared before the lookup. A block that is not
                    // found adds 0 to the hash instead of being left out, so the number of blocks
                    // still matters.
                    const MOLP_PLACE_BLOCK* b = m_molp_place_info->get_place_block(block & 0x7fffffffu);
                    h = dax_dem_local_combine(h, b != nullptr ? b->get_element_enum() : 0);
                }
        dax_debug_printf("DAX_DEM_LOOKAHEAD:   Sector (%d,%d)-(%d,%d) has hash %lu", x0, y0, x1, y1,
                         static_cast<unsigned long>(h));
        fill_sector(static_cast<int>(i), h, x0, y0, x1, y1);
    }
}

// Writes the region's index, hash and cell offsets into the grid, clipped to its edges. Offsets
// count from the unclipped corner: with x0 = -2, the cell at x = 0 gets offset 2, the same as in
// an equal region that lies fully inside. Where regions overlap, the one written last stays.
void DAX_DEM_LOOKAHEAD_BODY::fill_sector(int sector, std::uint32_t hash, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(y0, 0); y <= std::min(y1, m_ny - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, m_nx - 1); ++x)
            m_sector_map[x + static_cast<std::size_t>(y) * m_nx] = {static_cast<std::int16_t>(sector), hash,
                                                                   static_cast<std::int16_t>(x - x0),
                                                                   static_cast<std::int16_t>(y - y0)};
}

// Builds the key that decides which locations share a map, so anything that should keep two
// locations apart must be folded in here. It takes the cell's own sector hash, its offset within
// the sector, and the sector hashes of the square window around it. With m_box = 2 that window is
// 5 by 5, or 25 hashes. The offsets are needed because all cells of one sector carry the same
// hash.
std::uint32_t DAX_DEM_LOOKAHEAD_BODY::compute_location_key(int x, int y) const
{
    const DAX_DEM_SECTOR_CELL& own = m_sector_map[x + static_cast<std::size_t>(y) * m_nx];
    std::uint32_t h = dax_dem_local_combine(0, own.hash);
    h = dax_dem_local_combine(h, static_cast<std::uint32_t>(own.x_offset));
    h = dax_dem_local_combine(h, static_cast<std::uint32_t>(own.y_offset));
    for (int dy = -m_box; dy <= m_box; ++dy)
        for (int dx = -m_box; dx <= m_box; ++dx) {
            const int lx = x + dx;
            const int ly = y + dy;
            const bool inside = lx >= 0 && ly >= 0 && lx < m_nx && ly < m_ny;
            // Cells off the grid add 0 rather than being skipped. Each key thus folds in the same
            // number of values, and where the grid's edge falls in the window affects the result.
            h = dax_dem_local_combine(h, inside ? m_sector_map[lx + static_cast<std::size_t>(ly) * m_nx].hash : 0);
        }
    return h;
}

// Numbers the distinct keys in scan order, row by row from y = 0. The first location with a new
// key becomes the representative that is built, and later ones with that key just take its index.
// It reads the sector hashes, so build_sector_map must have run, and it sets m_nlocal, which sizes
// the result arrays.
void DAX_DEM_LOOKAHEAD_BODY::build_local_map_set()
{
    const std::size_t cells = static_cast<std::size_t>(m_nx) * m_ny;
    m_own_local_index.assign(cells, -1);
    m_gids_to_load.assign(cells, false);
    m_blocks_to_build.assign(cells, false);
    m_nlocal = 0;
    VEK_HASH_LITE<std::uint32_t, int> keys;
    for (int y = 0; y < m_ny; ++y)
        for (int x = 0; x < m_nx; ++x) {
            const std::size_t at = x + static_cast<std::size_t>(y) * m_nx;
            // Locations without a block, and cells whose sector hash is all ones, keep index -1
            // and have no map.
            if (m_molp_place_info->get_top_level_blocks_at_coordinate(x, y).empty() ||
                m_sector_map[at].hash == 0xffffffffu)
                continue;
            const std::uint32_t key = compute_location_key(x, y);
            const auto found = keys.find(key);
            if (found != keys.end()) {
                m_own_local_index[at] = found->second;
                continue;
            }
            keys.insert(key, m_nlocal);
            m_own_local_index[at] = m_nlocal++;
            m_blocks_to_build[at] = true;
            // Wires are wanted from twice the box around a representative, since a path to a
            // target within the box can run through wires driven outside it. With m_box = 10 and x
            // = 4, columns 0 to 24 are marked. Windows of several representatives may overlap;
            // marking a cell twice does no harm.
            for (int ly = std::max(0, y - 2 * m_box); ly <= std::min(m_ny - 1, y + 2 * m_box); ++ly)
                for (int lx = std::max(0, x - 2 * m_box); lx <= std::min(m_nx - 1, x + 2 * m_box); ++lx)
                    m_gids_to_load[lx + static_cast<std::size_t>(ly) * m_nx] = true;
        }
    if (m_debug) write_local_map_echo();
}

// Writes two grids for debugging: the map index of each location, with -1 for none, and then what
// is built or loaded there. If the file cannot be opened, nothing is written. It needs the arrays
// filled by build_local_map_set.
void DAX_DEM_LOOKAHEAD_BODY::write_local_map_echo() const
{
    dax_debug_printf("Printing dax_dem_lookahead_map.echo");
    DAX_DEM_ECHO_FILE echo("dax_dem_lookahead_map.echo");
    std::FILE* f = echo.get();
    if (f == nullptr) return;
    std::fprintf(f, "Sector hashes to build, num_maps=%d: \n", m_nlocal);
    std::fprintf(f, "      ");
    for (int x = 0; x < m_nx; ++x) std::fprintf(f, "   %4d", x);
    std::fprintf(f, "\n");
    // Rows are printed from the highest y down, so that y grows upwards on the page.
    for (int y = m_ny - 1; y >= 0; --y) {
        std::fprintf(f, "%4d  ", y);
        for (int x = 0; x < m_nx; ++x) std::fprintf(f, " %6d ", m_own_local_index[x + static_cast<std::size_t>(y) * m_nx]);
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "RE GIDs and Blocks to load: \n");
    std::fprintf(f, "      ");
    for (int x = 0; x < m_nx; ++x) std::fprintf(f, " %3d", x);
    std::fprintf(f, "\n");
    for (int y = m_ny - 1; y >= 0; --y) {
        std::fprintf(f, "%4d  ", y);
        for (int x = 0; x < m_nx; ++x) {
            const std::size_t at = x + static_cast<std::size_t>(y) * m_nx;
            // Prints 2 for a representative, 1 for a cell that only has its wires loaded, and 0
            // for neither. The build flag is tested first because a representative lies inside its
            // own load window and has both flags set.
            std::fprintf(f, "  %1d ", m_blocks_to_build[at] ? 2 : m_gids_to_load[at] ? 1 : 0);
        }
        std::fprintf(f, "\n");
    }
    echo.commit();
}

// Follows the fanouts of a gap wire until they reach H wires, collecting those met on the way and
// returning their number. Both output lists are cleared first, and delays, if given, runs parallel
// to h_wires. With delays null the model is never used. The caller must pass a GID of the gap
// kind, or the internal error is raised.
int DAX_DEM_LOOKAHEAD_BODY::find_gap_crossings(std::vector<std::uint32_t>& h_wires, std::vector<GOU_DELAY>* delays,
                                               std::uint32_t gap_gid, std::uint32_t debug_gid,
                                               const GOU_TIMING_MODEL* model, const MOLP_ROUTE_INFO* route_info)
{
    const MOLP_ROUTE_ELEMENT* gap = route_info->get_route_element(gap_gid);
    if (gap == nullptr || gap->get_element_enum() != DAX_DEM_ELEMENT_GAPH)
        DAX_INTERNAL_ERROR("elem == DEV_ELEMENT_GAPH", DAX_DEM_LOCAL_SOURCE);
    const bool trace = gap_gid == debug_gid;
    const auto name = [route_info](std::uint32_t gid) {
        const MOLP_ROUTE_ELEMENT* e = route_info->get_route_element(gid);
        return element_name(e != nullptr ? e->get_element_enum() : 0);
    };
    if (trace)
        dax_debug_printf("DEM: GID %lu %s: Searching for fanout GID on other side of gap",
                         static_cast<unsigned long>(gap_gid), name(gap_gid).c_str());
    h_wires.clear();
    if (delays != nullptr) delays->clear();
    // Holds the wires from the gap up to the current one. It serves both as the start of the path
    // whose delay is asked for and as the list of visited wires.
    std::vector<std::uint32_t> chain{gap_gid};
    std::uint32_t current = gap_gid;
    // A chain never revisits a wire: a loop in the graph ends the search.
    while (chain.size() <= route_info->get_node_count()) {
        const MOLP_ROUTE_ELEMENT* e = route_info->get_route_element(current);
        // A wire without an element counts as having no fanouts, which ends the walk with whatever
        // has been found so far.
        const int n = e != nullptr ? e->get_fanout_size() : 0;
        if (trace)
            dax_debug_printf("DEM: GID %lu %s: GID %lu %s -> %d fanouts", static_cast<unsigned long>(gap_gid),
                             name(gap_gid).c_str(), static_cast<unsigned long>(current), name(current).c_str(), n);
        if (n == 0) break;
        std::uint32_t next = 0xffffffffu;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t f = e->get_fanout(i);
            if (trace)
                dax_debug_printf("DEM: GID %lu %s:   Fanout to GID %lu %s", static_cast<unsigned long>(gap_gid),
                                 name(gap_gid).c_str(), static_cast<unsigned long>(f), name(f).c_str());
            const MOLP_ROUTE_ELEMENT* fe = route_info->get_route_element(f);
            const int kind = fe != nullptr ? fe->get_element_enum() : 0;
            // These kinds are taken as H wires and end their branch. Any other fanout, even one
            // without an element, becomes a candidate for the next step of the chain.
            if (kind == 271 || kind == 273 || kind == 274 || kind == 276 || kind == 278) {
                h_wires.push_back(f);
                if (delays != nullptr) {
                    GOU_PATH path;
                    for (std::uint32_t g : chain) path.append(g);
                    path.append(f);
                    const GOU_DELAY whole = model->get_path_delay(path);
                    // The delay of f itself is taken off the delay of the whole path, leaving the
                    // part before f. If the path takes 180 ps and f alone 60 ps, the crossing is
                    // 120 ps. The hops added later start from f, so the crossing must stop there.
                    const GOU_DELAY wire = model->get_gid_delay(f, 0xffffffffu);
                    GOU_DELAY crossing;
                    for (std::size_t k = 0; k < 8; ++k) crossing.values[k] = whole.values[k] - wire.values[k];
                    // If either delay is illegal, the difference computed above means nothing and
                    // is replaced as a whole.
                    if (!whole.is_legal() || !wire.is_legal()) crossing = GOU_DELAY::illegal();
                    delays->push_back(crossing);
                    if (trace)
                        dax_debug_printf("DEM: GID %lu %s: Found H crossing, delay=%.0f,%.0f,%.0f,%.0f",
                                         static_cast<unsigned long>(gap_gid), name(gap_gid).c_str(),
                                         crossing[2] * 1e12, crossing[3] * 1e12, crossing[0] * 1e12,
                                         crossing[1] * 1e12);
                }
            } else {
                // One non-H fanout is followed per step. If there are several, the last one listed
                // is taken and the warning is raised for each extra one.
                if (next != 0xffffffffu)
                    gen_hack_warning(DAX_DEM_LOCAL_SOURCE, __LINE__, "dem", -1,
                                     "The lookahead gap crossing algorithm needs to be updated to explore multiple "
                                     "fanouts.");
                next = f;
            }
        }
        // All fanouts were H wires, so there is nothing left to follow.
        if (next == 0xffffffffu) break;
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) break;
        chain.push_back(next);
        current = next;
    }
    return static_cast<int>(h_wires.size());
}

// Sets the records of all local maps to unreached. m_own_local_data must already have m_nlocal *
// m_area elements. Each index is written by one task, so no locking is needed.
void DAX_DEM_LOOKAHEAD_BODY::reset_local_maps()
{
    const int total = m_nlocal * m_area;
    dax_parallel_for(0, total,
                     [this](int i) { m_own_local_data[static_cast<std::size_t>(i)] = dax_dem_unreached_delay(); });
}

// Runs the whole build. It first decides which locations need a map, then lists the wires near
// them and sorts them into bands by driver row. It then goes through the bands from the bottom up:
// free the band behind, allocate and build the wire maps of the current band and the next, and
// merge them into the maps of the block outputs whose rows are covered. The results are in
// m_own_local_index and m_own_local_data, which m_local_index and m_local_data point to.
void DAX_DEM_LOOKAHEAD_BODY::build_local_lookahead(const GOU_TIMING_MODEL* model, int n_threads)
{
    if (model == nullptr) DAX_INTERNAL_ERROR("gou_timing_model != NULL", DAX_DEM_LOCAL_SOURCE);
    dax_debug_printf("DEM: Building lookahead cache.");
    if (n_threads > 0)
        dax_debug_printf("DEM: Note that n_threads=%d is ignored, set the tbb threads upstream please.", n_threads);
    m_model = model;
    // Borrowed tables belong to someone else, so their pointers are dropped here without freeing
    // anything. The pointers are set again below, to the tables built here.
    if (m_local_borrowed) {
        m_local_index = nullptr;
        m_local_data = nullptr;
        m_local_borrowed = false;
    }
    const int debug_gid_value = cfg_get_int_value("dax_dem_debug_lookahead_gid", -1);
    // The default of -1 turns into 0xffffffff, which build_wire_maps takes to mean that no wire is
    // being debugged.
    const std::uint32_t debug_gid = static_cast<std::uint32_t>(debug_gid_value);
    if (debug_gid_value != -1) {
        const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(debug_gid);
        dax_debug_printf("DEM:   Debugging lookahead build for GID %lu %s", static_cast<unsigned long>(debug_gid),
                         element_name(e != nullptr ? e->get_element_enum() : 0).c_str());
    }
    // The order matters: the map set is derived from the sector hashes, and it in turn sets
    // m_nlocal, which the allocation below needs.
    build_sector_map();
    build_local_map_set();
    m_own_local_data.assign(static_cast<std::size_t>(m_nlocal) * m_area, DAX_DEM_DELAY{});
    // The merge replaces a record only when the new delay is lower. Left at the zeros from the
    // assign above, the records would turn away every positive delay, so they must be set to
    // unreached first.
    reset_local_maps();
    // The pointers are taken after the vectors have reached their final size. Resizing either one
    // later would leave them dangling.
    m_local_index = m_own_local_index.data();
    m_local_data = m_own_local_data.data();
    m_local_paths.clear();
    // One path per delay record, at the same index as in m_own_local_data.
    if (m_track_paths) m_local_paths.assign(static_cast<std::size_t>(m_nlocal) * m_area, {});
    m_start_time = dax_dem_local_now();

    // Counts the wires before any filtering, so it is an upper limit used for the reservations
    // below.
    int total = 0;
    for (std::uint16_t kind : s_dax_dem_local_wire_kinds) {
        const int count = m_molp_route_info->get_element_count(kind);
        dax_debug_printf("DEM:   Adding %d %s GIDs", count, element_name(kind).c_str());
        total += count;
    }
    dax_debug_printf("DEM:   = %d total GIDs, building total GID list...", total);
    m_wire_maps.clear();
    m_wire_map_table.clear();
    m_wire_map_table.reserve(static_cast<std::uint32_t>(total));
    m_wire_maps.reserve(static_cast<std::size_t>(total));
    // A band is three boxes of rows high, or two when paths are tracked, as each entry then
    // carries a list of wires as well. m_box must be positive, because rows are divided by the
    // stride. With m_box = 10 and 95 rows, the stride is 30 and there are 95 / 30 + 1 = 4 bands,
    // the last one starting at row 90.
    const int stride = (m_track_paths ? 2 : 3) * m_box;
    const int nbuckets = m_ny / stride + 1;
    std::vector<std::vector<std::uint32_t>> buckets(static_cast<std::size_t>(nbuckets));
    dax_debug_printf("DEM:   stride=%d, total stride buckets=%d", stride, nbuckets);

    bool gap_banner = false;
    for (std::uint16_t kind : s_dax_dem_local_wire_kinds) {
        for (MOLP_GID gid : m_molp_route_info->gids(kind)) {
            // Wires that the timing model does not know get no map, so later lookups return null
            // for them.
            if (model->get_wire_class(gid) == GOU_INVALID_WIRE_CLASS_ID) continue;
            const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(gid);
            // Finds the cell of the wire's driver. For directions 1 and 4 the driver is at the far
            // end from the element's own position: a wire at x = 10 with length 4 and direction 1
            // is driven from x = 14.
            int xd = e->get_x();
            int yd = e->get_y();
            if (e->get_direction() == 1) xd += e->get_length();
            else if (e->get_direction() == 4) yd += e->get_length();
            // A driver past the grid's edge has no bit to test.
            if (xd < 0 || yd < 0 || xd >= m_nx || yd >= m_ny) continue;
            if (!m_gids_to_load[xd + static_cast<std::size_t>(yd) * m_nx]) continue;
            DAX_DEM_WIRE_MAP map;
            map.gid = gid;
            // delay_gid is the wire whose fanouts and hop delays are used, and base is the delay
            // from gid up to it. The two GIDs differ only for gap wires, which are handled below;
            // for the rest base stays 0.
            map.delay_gid = gid;
            map.driver_x = static_cast<std::int16_t>(xd);
            map.driver_y = static_cast<std::int16_t>(yd);
            map.base = {0, 0, 0, 0};
            const int w = m_width;
            const int b = m_box;
            // Places the box so that most of it lies ahead of the driver, where the wire leads,
            // and centres it by m_box across that direction. With m_width = 21 and the driver at x
            // = 50, direction 1 covers x = 31 to 51 and direction 2 covers 48 to 68. Other
            // directions use m_box before the driver on both axes. A box may reach past the grid,
            // so code that walks it clips to the grid.
            switch (e->get_direction()) {
            case 1: map.x0 = static_cast<std::int16_t>(xd - w + 2); map.y0 = static_cast<std::int16_t>(yd - b); break;
            case 2: map.x0 = static_cast<std::int16_t>(xd - 2); map.y0 = static_cast<std::int16_t>(yd - b); break;
            case 3: map.x0 = static_cast<std::int16_t>(xd - b); map.y0 = static_cast<std::int16_t>(yd - 2); break;
            case 4: map.x0 = static_cast<std::int16_t>(xd - b); map.y0 = static_cast<std::int16_t>(yd - w + 2); break;
            default: map.x0 = static_cast<std::int16_t>(xd - b); map.y0 = static_cast<std::int16_t>(yd - b); break;
            }
            // The upper corner is inclusive, hence the minus 1. Entries are indexed by m_width, so
            // the box must be exactly that wide.
            map.x1 = static_cast<std::int16_t>(map.x0 + w - 1);
            map.y1 = static_cast<std::int16_t>(map.y0 + w - 1);
            // A gap wire is given the fanouts of the first H wire beyond it, with the crossing
            // delay as its base. If no H wire is found, it keeps itself as delay_gid and a base of
            // 0.
            if (kind == DAX_DEM_ELEMENT_GAPH) {
                std::vector<std::uint32_t> h_wires;
                std::vector<GOU_DELAY> delays;
                const int found = find_gap_crossings(h_wires, &delays, gid, debug_gid, model, m_molp_route_info);
                if (found >= 1) {
                    map.delay_gid = h_wires[0];
                    map.base = dax_dem_local_from_gou(delays[0]);
                }
                // The banner flag keeps this warning to one per build, however many gap wires have
                // several crossings.
                if (found > 1 && !gap_banner) {
                    gap_banner = true;
                    gen_hack_warning(DAX_DEM_LOCAL_SOURCE, __LINE__, "dem", -1,
                                     "Device has GAPH crossing that fans out to >1 H wires, the local lookahead code "
                                     "needs to handle this case, proceeding with the first fanout only.");
                }
                if (gid == debug_gid) {
                    const MOLP_ROUTE_ELEMENT* de = m_molp_route_info->get_route_element(map.delay_gid);
                    dax_debug_printf("DEM:   GID %lu:%s driver(%d,%d) fanout_gid %lu:%s internal_delay MR,MF=%d,%d",
                                     static_cast<unsigned long>(gid), element_name(kind).c_str(), xd, yd,
                                     static_cast<unsigned long>(map.delay_gid),
                                     element_name(de != nullptr ? de->get_element_enum() : 0).c_str(),
                                     map.base.max_rise, map.base.max_fall);
                }
            }
            // The index is taken before the push, when the current size equals the position the
            // new map will get.
            m_wire_map_table.insert(gid, static_cast<std::uint32_t>(m_wire_maps.size()));
            m_wire_maps.push_back(std::move(map));
            // Bands go by the driver's row, not by the row of the element or of the box.
            buckets[static_cast<std::size_t>(yd / stride)].push_back(gid);
        }
    }
    int loaded = 0;
    for (int i = 0; i < nbuckets; ++i) {
        dax_debug_printf("DEM:      stride %d: y=%d-%d, %d gids", i, i * stride, i * stride + stride - 1,
                         static_cast<int>(buckets[static_cast<std::size_t>(i)].size()));
        loaded += static_cast<int>(buckets[static_cast<std::size_t>(i)].size());
    }
    dax_debug_printf("DEM:   Loaded %d GIDs after GOU filtering", loaded);
    // The defaults of -1 match no location, as the merge only looks at x and y of 0 or more.
    const int debug_x = cfg_get_int_value("dax_dem_debug_lookahead_x", -1);
    const int debug_y = cfg_get_int_value("dax_dem_debug_lookahead_y", -1);

    // Block outputs per row, so that a row's merge visits only its own.
    std::vector<std::vector<std::vector<std::uint32_t>>> outputs_by_row(std::size(s_dax_dem_local_block_outputs));
    for (std::size_t k = 0; k < std::size(s_dax_dem_local_block_outputs); ++k) {
        outputs_by_row[k].resize(static_cast<std::size_t>(m_ny));
        for (MOLP_GID gid : m_molp_route_info->gids(s_dax_dem_local_block_outputs[k])) {
            const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(gid);
            // Outputs that drive nothing have nothing to merge, and a row off the grid would index
            // past outputs_by_row.
            if (e->get_fanout_size() < 1 || e->get_y() < 0 || e->get_y() >= m_ny) continue;
            outputs_by_row[k][static_cast<std::size_t>(e->get_y())].push_back(gid);
        }
    }

    // Drops the arrays of one band but keeps the map headers with their levels. The GIDs in a
    // bucket were all entered in the table, so the lookup cannot return null.
    const auto free_bucket = [this](const std::vector<std::uint32_t>& bucket) {
        for (std::uint32_t gid : bucket) {
            DAX_DEM_WIRE_MAP* m = find_wire_map(gid);
            m->entries.reset();
            m->paths.reset();
        }
    };
    // First row whose block outputs have not been merged yet. It carries over from band to band.
    int s = 0;
    for (int o = 0; o < nbuckets; ++o) {
        // The rows still to be merged begin at stride * o + m_box + 1, while the band freed here
        // ends at row stride * o - 1, so more than m_box rows lie between them. If an output still
        // had a mapped fanout in a freed band, the merge below would raise the internal error.
        if (o >= 1) {
            dax_debug_printf("DEM:   Freeing istride=%d map_ptrs", o - 1);
            free_bucket(buckets[static_cast<std::size_t>(o - 1)]);
        }
        // The next band is built along with the current one, because wires lead up into it and the
        // merge below covers its first rows. In the next round that band is the current one and is
        // worked on again, now with its upper neighbour present.
        std::vector<std::uint32_t> working = buckets[static_cast<std::size_t>(o)];
        if (o + 1 < nbuckets)
            working.insert(working.end(), buckets[static_cast<std::size_t>(o + 1)].begin(),
                           buckets[static_cast<std::size_t>(o + 1)].end());
        dax_debug_printf("Stride: %d, gids: %d", o, static_cast<int>(working.size()));
        dax_parallel_for(0, static_cast<int>(working.size()), [&](int i) {
            DAX_DEM_WIRE_MAP* m = find_wire_map(working[static_cast<std::size_t>(i)]);
            // Maps allocated in the previous round are kept along with their results.
            if (m->entries) return;
            // The first m_area entries are the live map and the second m_area a snapshot for other
            // wires to read. Later passes lower an entry only when a sum is smaller, so they
            // depend on a default entry counting as unreached.
            m->entries = std::make_unique<DAX_DEM_PS_DELAY[]>(2 * static_cast<std::size_t>(m_area));
            if (m_track_paths) m->paths = std::make_unique<std::vector<std::uint32_t>[]>(2 * static_cast<std::size_t>(m_area));
        });
        dax_debug_printf("DEM:   Building lookahead for outputs using L maps");
        build_wire_maps(working, debug_gid);
        // The merge reaches m_box rows into the next band. With stride 30, m_box 10 and 95 rows,
        // the rounds cover rows 0 to 40, 41 to 70 and 71 to 94, and the fourth has nothing left.
        // As s moves to e + 1 afterwards, each row is merged once.
        const int e = std::min(stride * (o + 1) + m_box, m_ny - 1);
        dax_debug_printf("DEM:   Block compute range: y = %d -> %d", s, e);
        for (std::size_t k = 0; k < std::size(s_dax_dem_local_block_outputs); ++k) {
            const std::uint16_t kind = s_dax_dem_local_block_outputs[k];
            dax_debug_printf("DEM:   Building lookahead for %d %s (elapsed = %d s)",
                             m_molp_route_info->get_element_count(kind), element_name(kind).c_str(),
                             dax_dem_local_now() - m_start_time);
            const auto& rows = outputs_by_row[k];
            // Work is split by row. A map is written only for its one representative location,
            // which lies in one row, so two tasks never write the same record. The output kinds
            // run one after another for the same reason.
            dax_parallel_for(s, e + 1, [&](int row) {
                for (std::uint32_t gid : rows[static_cast<std::size_t>(row)]) {
                    const MOLP_ROUTE_ELEMENT* out = m_molp_route_info->get_route_element(gid);
                    const int x = out->get_x();
                    // Only representatives are built; other locations read the map through their
                    // shared index.
                    if (x < 0 || x >= m_nx || !m_blocks_to_build[x + static_cast<std::size_t>(row) * m_nx]) continue;
                    const bool trace = x == debug_x && row == debug_y;
                    if (trace)
                        dax_debug_printf("Block x,y=%d,%d, starting from gid %lu %s, %d fanouts", x, row,
                                         static_cast<unsigned long>(gid), element_name(kind).c_str(),
                                         out->get_fanout_size());
                    for (int i = 0; i < out->get_fanout_size(); ++i) {
                        const std::uint32_t f = out->get_fanout(i);
                        const MOLP_ROUTE_ELEMENT* fe = m_molp_route_info->get_route_element(f);
                        if (fe == nullptr) continue;
                        if (trace)
                            dax_debug_printf("   Fanout %d: gid %lu %s", i, static_cast<unsigned long>(f),
                                             element_name(fe->get_element_enum()).c_str());
                        // A LAB_LINE driven straight by the output needs no wire in between, so
                        // its record becomes zero. No positive delay from a wire map can replace
                        // it afterwards.
                        if (fe->get_element_enum() == DAX_DEM_ELEMENT_LAB_LINE) {
                            DAX_DEM_DELAY* g = local_record(x, row, fe->get_x(), fe->get_y());
                            if (trace)
                                dax_debug_printf("      LAB_LINE, getting lookahead for (%d,%d)->(%d,%d) = %p, and set "
                                                 "to zero",
                                                 x, row, fe->get_x(), fe->get_y(), static_cast<void*>(g));
                            if (g != nullptr) *g = {};
                            continue;
                        }
                        // The fanout's kind is not in the wire list, or the wire was filtered out
                        // while the list was built.
                        const DAX_DEM_WIRE_MAP* fm = find_wire_map(f);
                        if (fm == nullptr) {
                            if (trace) dax_debug_printf("      GID isn't mapped, skip.");
                            continue;
                        }
                        // A wire that has a header must have its entries in memory at this point,
                        // or the band ranges above do not fit together.
                        if (!fm->entries) DAX_INTERNAL_ERROR("fanout_info->map_ptr != nullptr", DAX_DEM_LOCAL_SOURCE);
                        if (trace) {
                            dax_debug_printf("      GID map to merge:");
                            dump_wire_map(*fm);
                        }
                        for (int i2 = std::max<int>(fm->y0, 0); i2 <= std::min<int>(fm->y1, m_ny - 1); ++i2) {
                            // The fanout's box is placed around its own driver, so it can extend
                            // beyond the block's box; targets further than m_box away on either
                            // axis are left out.
                            if (std::abs(i2 - row) > m_box) continue;
                            for (int j = std::max<int>(fm->x0, 0); j <= std::min<int>(fm->x1, m_nx - 1); ++j) {
                                if (std::abs(j - x) > m_box) continue;
                                DAX_DEM_DELAY* g = local_record(x, row, j, i2);
                                if (g == nullptr) continue;
                                // Entries are stored row by row from the lower left corner of the
                                // wire's box.
                                const std::size_t at = static_cast<std::size_t>(i2 - fm->y0) * m_width + (j - fm->x0);
                                const DAX_DEM_PS_DELAY& c = fm->entries[at];
                                // max_rise alone marks an entry as unreached.
                                if (c.max_rise == DAX_DEM_PS_UNREACHED) continue;
                                // Delays are compared by the sum of max rise and max fall. A
                                // record of 300 + 320 ps gives way to 290 + 310 ps, and on a tie
                                // the earlier one stays. All four values are replaced together, so
                                // they come from the same path. The entry is used as it is,
                                // without adding the hop from the output to this wire.
                                if (g->max_rise + g->max_fall <= (c.max_rise + c.max_fall) * 1e-12f) continue;
                                *g = {c.min_rise * 1e-12f, c.min_fall * 1e-12f, c.max_rise * 1e-12f,
                                      c.max_fall * 1e-12f};
                                if (m_track_paths)
                                    m_local_paths[static_cast<std::size_t>(g - m_own_local_data.data())] = fm->paths[at];
                            }
                        }
                        if (trace) {
                            dax_debug_printf("Lookahead after fanout merge");
                            dump_local_lookahead(x, row);
                        }
                    }
                    if (trace) dump_local_lookahead(x, row);
                }
            });
        }
        s = e + 1;
    }
    dax_debug_printf("DEM:    Lookahead building complete, elapsed: %d s", dax_dem_local_now() - m_start_time);
    // Frees what the last round left in memory. The headers stay in m_wire_maps with null entries.
    for (DAX_DEM_WIRE_MAP& m : m_wire_maps) {
        m.entries.reset();
        m.paths.reset();
    }
}

// Builds the maps of the working set pass by pass. L1 covers the LAB_LINEs a wire drives directly,
// and each further pass extends paths by one wire at the front, so fresh maps hold paths of up to
// m_levels wires. Within a pass, a task writes the live half and level of its own map and reads
// the snapshot half and pass_level of the others. That keeps the results independent of the order
// in which tasks run.
void DAX_DEM_LOOKAHEAD_BODY::build_wire_maps(const std::vector<std::uint32_t>& working, std::uint32_t debug_gid)
{
    const int n = static_cast<int>(working.size());
    // Publishes the levels once a pass has finished. During a pass other tasks change level, so
    // pass_level is the one that may be read from another map.
    const auto sync_levels = [this, &working] {
        for (std::uint32_t gid : working) {
            DAX_DEM_WIRE_MAP* m = find_wire_map(gid);
            m->pass_level = m->level;
        }
    };
    dax_debug_printf("DEM:   Building L1 maps...");
    dax_parallel_for(0, n, [&](int i) { build_l1_map(*find_wire_map(working[static_cast<std::size_t>(i)]), debug_gid); });
    sync_levels();
    dax_debug_printf("DEM:   Finished building L1 maps, elapsed: %d s", dax_dem_local_now() - m_start_time);
    if (debug_gid != 0xffffffffu) {
        if (const DAX_DEM_WIRE_MAP* m = find_wire_map(debug_gid)) dump_wire_map(*m);
    }
    for (int level = 2; level <= m_levels; ++level) {
        dax_debug_printf("DEM:   Building L%d maps...", level);
        // All snapshots must be finished before the first merge starts, hence two separate loops.
        // Joined into one, a task could read a snapshot that another is still writing.
        dax_parallel_for(0, n, [&](int i) { snapshot_wire_map(*find_wire_map(working[static_cast<std::size_t>(i)])); });
        dax_parallel_for(0, n, [&](int i) {
            build_ln_map(*find_wire_map(working[static_cast<std::size_t>(i)]), level, debug_gid);
        });
        sync_levels();
        dax_debug_printf("DEM:   Finished building L%d maps, elapsed: %d s", level, dax_dem_local_now() - m_start_time);
    }
    dax_debug_printf("DEM:   Finished building maps to L%d, elapsed: %d s", m_levels, dax_dem_local_now() - m_start_time);
}

// Copies the live half over the snapshot half, and the paths likewise, so that a delay and its
// path stay matched. Does nothing for a map that is not loaded.
void DAX_DEM_LOOKAHEAD_BODY::snapshot_wire_map(DAX_DEM_WIRE_MAP& map)
{
    if (!map.entries) return;
    std::copy(map.entries.get(), map.entries.get() + m_area, map.entries.get() + m_area);
    if (map.paths) std::copy(map.paths.get(), map.paths.get() + m_area, map.paths.get() + m_area);
}

// Seeds the map with the LAB_LINEs that the wire drives itself. It runs once per map: a level
// above 0 means an earlier round has done it, and the entries may since have been improved by
// later passes. The level is set even if no LAB_LINE is found, so that such a wire does not hold
// back those that drive it.
void DAX_DEM_LOOKAHEAD_BODY::build_l1_map(DAX_DEM_WIRE_MAP& map, std::uint32_t debug_gid)
{
    if (map.level > 0) return;
    map.level = 1;
    const bool trace = map.gid == debug_gid;
    // For a gap wire this is the H wire beyond the gap, so the fanouts below are those of that
    // wire.
    const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(map.delay_gid);
    if (e == nullptr) return;
    if (trace)
        dax_debug_printf("DEM:   L1: GID %lu %s has %d fanouts", static_cast<unsigned long>(map.gid),
                         element_name(e->get_element_enum()).c_str(), e->get_fanout_size());
    for (int i = 0; i < e->get_fanout_size(); ++i) {
        const std::uint32_t f = e->get_fanout(i);
        const MOLP_ROUTE_ELEMENT* fe = m_molp_route_info->get_route_element(f);
        if (fe == nullptr) continue;
        if (fe->get_element_enum() != DAX_DEM_ELEMENT_LAB_LINE) {
            if (trace)
                dax_debug_printf("DEM:      fanout %d: GID %lu %s, not a LAB_LINE, skip", i, static_cast<unsigned long>(f),
                                 element_name(fe->get_element_enum()).c_str());
            continue;
        }
        const int x = fe->get_x();
        const int y = fe->get_y();
        if (trace)
            dax_debug_printf("DEM:      fanout %d: GID %lu %s, at(%d,%d)", i, static_cast<unsigned long>(f),
                             element_name(fe->get_element_enum()).c_str(), x, y);
        // The index below is only valid inside the box, so this test has to come first.
        if (x < map.x0 || x > map.x1 || y < map.y0 || y > map.y1) {
            if (trace) dax_debug_printf("DEM:         Delay not in bounds");
            continue;
        }
        if (m_model->get_wire_class(f) == GOU_INVALID_WIRE_CLASS_ID) {
            if (trace) dax_debug_printf("DEM:         not modeled by GOU, skip.");
            continue;
        }
        // The hop is measured from delay_gid, and base adds the way there. With a crossing of 120
        // ps and a hop of 45 ps the entry becomes 165 ps.
        const DAX_DEM_PS_DELAY hop = dax_dem_local_from_gou(m_model->get_wire_to_wire_delay(map.delay_gid, f));
        const std::size_t at = static_cast<std::size_t>(y - map.y0) * m_width + (x - map.x0);
        DAX_DEM_PS_DELAY& out = map.entries[at];
        out = {dax_dem_local_add(hop.min_rise, map.base.min_rise), dax_dem_local_add(hop.min_fall, map.base.min_fall),
               dax_dem_local_add(hop.max_rise, map.base.max_rise), dax_dem_local_add(hop.max_fall, map.base.max_fall)};
        if (trace)
            dax_debug_printf("DEM:         delay[%d,%d] = %d,%d,%d,%d", x - map.x0, y - map.y0, out.min_rise,
                             out.min_fall, out.max_rise, out.max_fall);
        // The path starts with gid rather than delay_gid, so a gap wire appears under its own GID
        // and the wires of its crossing are not listed.
        if (m_track_paths) map.paths[at] = {map.gid, f};
    }
    if (trace) {
        dax_debug_printf("DEM:   L1 map for GID %lu: ", static_cast<unsigned long>(map.gid));
        dump_wire_map(map);
    }
}

// Extends the paths found by the previous pass: for each fanout wire that is ready, its snapshot
// delays plus the hop to it compete with the entries of this map. All entries of the working set
// must have been snapshotted first. The level goes up only if no fanout was behind.
void DAX_DEM_LOOKAHEAD_BODY::build_ln_map(DAX_DEM_WIRE_MAP& map, int level, std::uint32_t debug_gid)
{
    // A map from the previous round may already be past this level and is then left alone. One
    // that is exactly at this level is merged again.
    if (map.level > level) return;
    const bool trace = map.gid == debug_gid;
    // Cleared when a fanout lags behind. The delays merged from the other fanouts are kept, but
    // the level stays, so the wire is taken up again when its band is worked on in the next round.
    bool complete = true;
    const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(map.delay_gid);
    if (e == nullptr) return;
    for (int i = 0; i < e->get_fanout_size(); ++i) {
        const std::uint32_t f = e->get_fanout(i);
        const DAX_DEM_WIRE_MAP* fm = find_wire_map(f);
        const MOLP_ROUTE_ELEMENT* fe = m_molp_route_info->get_route_element(f);
        const std::string fname = trace ? element_name(fe != nullptr ? fe->get_element_enum() : 0) : std::string();
        if (fm == nullptr) {
            if (trace)
                dax_debug_printf("   GID %lu fanout GID %lu %s isn't in the map (not needed or GOU doesn't model it)",
                                 static_cast<unsigned long>(map.gid), static_cast<unsigned long>(f), fname.c_str());
            continue;
        }
        // Pass 3, for example, accepts fanouts at level 2 or above. A wire in a band that has not
        // been loaded yet is still below this, which is how wires near the upper edge of the
        // working set end up incomplete.
        if (fm->pass_level < level - 1) {
            if (trace)
                dax_debug_printf("   GID %lu fanout %lu %s isn't fully processed, at level %d, we are processing level "
                                 "%d (accepting level %d)",
                                 static_cast<unsigned long>(map.gid), static_cast<unsigned long>(f), fname.c_str(),
                                 fm->pass_level, level, level - 1);
            complete = false;
            continue;
        }
        // Freed bands keep their levels and can pass the test above, so they are caught here. Such
        // a fanout does not make the map incomplete, since its entries will not come back.
        if (!fm->entries) {
            if (trace)
                dax_debug_printf("   GID %lu fanout %lu %s has map_ptr == null, assuming it isn't needed",
                                 static_cast<unsigned long>(map.gid), static_cast<unsigned long>(f), fname.c_str());
            continue;
        }
        if (m_model->get_wire_class(f) == GOU_INVALID_WIRE_CLASS_ID) {
            dax_debug_printf("Fanout GID %lu is not modeled by GOU, but somehow has a hash entry.",
                             static_cast<unsigned long>(f));
            DAX_INTERNAL_ERROR("iwc != GOU_INVALID_WIRE_CLASS_ID", DAX_DEM_LOCAL_SOURCE);
        }
        const GOU_DELAY hop = m_model->get_wire_to_wire_delay(map.delay_gid, f);
        // A hop whose max rise and fall are both zero, or whose max rise is above one microsecond,
        // is not taken as a usable delay. One microsecond is far beyond what 16-bit picoseconds
        // can hold, about 32.8 ns.
        if ((hop.get_max_rise() == 0.0f && hop.get_max_fall() == 0.0f) || hop.get_max_rise() > 1e-6f) continue;
        const DAX_DEM_PS_DELAY h = dax_dem_local_from_gou(hop);
        // The part that is the same for all targets behind this fanout, computed once before the
        // loops.
        const DAX_DEM_PS_DELAY add{dax_dem_local_add(h.min_rise, map.base.min_rise),
                                   dax_dem_local_add(h.min_fall, map.base.min_fall),
                                   dax_dem_local_add(h.max_rise, map.base.max_rise),
                                   dax_dem_local_add(h.max_fall, map.base.max_fall)};
        if (trace) {
            dax_debug_printf("   GID %lu, adding fanout GID %lu %s: delay_to_add=%d", static_cast<unsigned long>(map.gid),
                             static_cast<unsigned long>(f), fname.c_str(), (add.max_rise + add.max_fall) / 2);
            dump_wire_map(*fm, true);
        }
        // Limits the loops to cells that lie in both boxes and on the grid. Boxes covering x = 31
        // to 51 and 48 to 68 share 48 to 51. If they do not meet, the lower limit exceeds the
        // upper and nothing is merged.
        const int ylo = std::max({static_cast<int>(fm->y0), static_cast<int>(map.y0), 0});
        const int yhi = std::min({static_cast<int>(fm->y1), static_cast<int>(map.y1), m_ny - 1});
        const int xlo = std::max({static_cast<int>(fm->x0), static_cast<int>(map.x0), 0});
        const int xhi = std::min({static_cast<int>(fm->x1), static_cast<int>(map.x1), m_nx - 1});
        // Reads the snapshot half, as the fanout's live half may be changing in another task at
        // this moment.
        const DAX_DEM_PS_DELAY* fprev = fm->entries.get() + m_area;
        for (int y = ylo; y <= yhi; ++y)
            for (int x = xlo; x <= xhi; ++x) {
                // The two boxes have different corners, so the same cell needs its own index in
                // each. For x = 50 and boxes starting at 31 and 48, the columns are 19 and 2.
                const std::size_t fat = static_cast<std::size_t>(y - fm->y0) * m_width + (x - fm->x0);
                const DAX_DEM_PS_DELAY& p = fprev[fat];
                if (p.max_rise == DAX_DEM_PS_UNREACHED) continue;
                const DAX_DEM_PS_DELAY cand{dax_dem_local_add(p.min_rise, add.min_rise),
                                            dax_dem_local_add(p.min_fall, add.min_fall),
                                            dax_dem_local_add(p.max_rise, add.max_rise),
                                            dax_dem_local_add(p.max_fall, add.max_fall)};
                const std::size_t at = static_cast<std::size_t>(y - map.y0) * m_width + (x - map.x0);
                DAX_DEM_PS_DELAY& cur = map.entries[at];
                // Only a strictly lower sum of max rise and fall replaces the entry: 180 + 200
                // beats 200 + 210, while a tie keeps the path already there. The sums are formed
                // in int, so two unreached values do not overflow, and a candidate saturated in
                // both cannot displace an unreached entry.
                if (cur.max_rise + cur.max_fall <= cand.max_rise + cand.max_fall) continue;
                cur = cand;
                if (m_track_paths) {
                    std::vector<std::uint32_t>& path = map.paths[at];
                    path.assign(1, map.gid);
                    // The rest of the path also comes from the snapshot half, so that it belongs
                    // to the delay p used above. Taking the live half could pair the delay with a
                    // newer path.
                    const std::vector<std::uint32_t>& rest = fm->paths[m_area + fat];
                    path.insert(path.end(), rest.begin(), rest.end());
                }
            }
        if (trace) {
            dax_debug_printf("   GID %lu added fanout GID %lu %s.  GID %lu map is now: ", static_cast<unsigned long>(map.gid),
                             static_cast<unsigned long>(f), fname.c_str(), static_cast<unsigned long>(map.gid));
            dump_wire_map(map);
        }
    }
    if (complete) {
        map.level = static_cast<std::int16_t>(level);
        if (trace)
            dax_debug_printf("   GID %lu all fanouts processed, moving, GID %lu is now level %d",
                             static_cast<unsigned long>(map.gid), static_cast<unsigned long>(map.gid), level);
    }
    if (trace) {
        dax_debug_printf("   GID %lu After merging all fanouts: ", static_cast<unsigned long>(map.gid));
        dump_wire_map(map);
    }
}

// Prints the part of the map that lies on the grid, as the average of max rise and fall in
// picoseconds, with the driver's cell marked by a dot. With as_level_began it shows the snapshot
// half and pass_level, which is what other wires see during a pass. It can be called for a map
// without entries.
void DAX_DEM_LOOKAHEAD_BODY::dump_wire_map(const DAX_DEM_WIRE_MAP& map, bool as_level_began) const
{
    const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(map.gid);
    dax_debug_printf("Map for GID %lu, %s (%d,%d) driver=(%d,%d), box=(%d,%d)-(%d,%d), level=%d",
                     static_cast<unsigned long>(map.gid), element_name(e != nullptr ? e->get_element_enum() : 0).c_str(),
                     e != nullptr ? e->get_x() : 0, e != nullptr ? e->get_y() : 0, map.driver_x, map.driver_y, map.x0,
                     map.y0, map.x1, map.y1, as_level_began ? map.pass_level : map.level);
    if (!map.entries) {
        dax_debug_printf("   Map is not loaded");
        return;
    }
    char text[32];
    std::string line = "    ";
    for (int x = std::max<int>(map.x0, 0); x <= std::min<int>(map.x1, m_nx - 1); ++x) {
        std::snprintf(text, sizeof text, "%4d ", x);
        line += text;
    }
    dax_debug_printf("%s", line.c_str());
    // Highest row first, as in the echo file.
    for (int y = std::min<int>(map.y1, m_ny - 1); y >= std::max<int>(map.y0, 0); --y) {
        std::snprintf(text, sizeof text, "%3d ", y);
        line = text;
        for (int x = std::max<int>(map.x0, 0); x <= std::min<int>(map.x1, m_nx - 1); ++x) {
            // An offset of m_area selects the snapshot half.
            const DAX_DEM_PS_DELAY& c = map.entries[(as_level_began ? m_area : 0) +
                                                    static_cast<std::size_t>(y - map.y0) * m_width + (x - map.x0)];
            const char mark = x == map.driver_x && y == map.driver_y ? '.' : ' ';
            if (c.max_rise == DAX_DEM_PS_UNREACHED) std::snprintf(text, sizeof text, "  --%c", mark);
            else std::snprintf(text, sizeof text, "%4d%c", (c.max_rise + c.max_fall) / 2, mark);
            line += text;
        }
        dax_debug_printf("%s", line.c_str());
    }
}

// Prints the local map as seen from one location, using the average of max rise and fall in
// picoseconds. The delays are read through get_local_delay, and the window is m_box cells to each
// side, cut at the grid's edge.
void DAX_DEM_LOOKAHEAD_BODY::dump_local_lookahead(int x, int y) const
{
    dax_debug_printf("Lookahead at (%d,%d)", x, y);
    char text[32];
    std::string line = "    ";
    for (int c = std::max(x - m_box, 0); c <= std::min(x + m_box, m_nx - 1); ++c) {
        std::snprintf(text, sizeof text, " %4d", c);
        line += text;
    }
    dax_debug_printf("%s", line.c_str());
    for (int r = std::min(y + m_box, m_ny - 1); r >= std::max(y - m_box, 0); --r) {
        std::snprintf(text, sizeof text, "%3d ", r);
        line = text;
        for (int c = std::max(x - m_box, 0); c <= std::min(x + m_box, m_nx - 1); ++c) {
            const DAX_DEM_DELAY* d = get_local_delay(x, y, c, r);
            // Merged delays come from 16-bit picoseconds and are thus below 33 ns, so a value
            // above 0.1 s cannot be a real result and is shown as unreached.
            if (d == nullptr || d->max_rise > 0.1f) std::snprintf(text, sizeof text, "   --");
            else std::snprintf(text, sizeof text, " %4.0f", (d->max_rise + d->max_fall) * 1e12 * 0.5);
            line += text;
        }
        dax_debug_printf("%s", line.c_str());
    }
}
