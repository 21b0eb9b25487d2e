// The delta lookahead build: one pass per long-wire flag over the wire types
// of the device. Level 1 averages each wire type's hops (tapoffs); further
// levels relax every working map through its tapoffs into the previous
// level's maps until nothing changes; the result step turns the working maps
// into the PLACER map and one router map per wire type.
#include "vrl/dax/dax_dem_lookahead.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_parallel_for.h"


#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <new>
#include <tuple>

#include <sys/mman.h>

namespace {

constexpr const char* DAX_DEM_DELTA_SOURCE = "vrl/dax/dax_dem_lookahead";

// The order here becomes the order of m_wire_types, and with it the place of a wire type in the
// working block and among the result arrays. A code the device has no elements of is skipped by
// the build.
const std::uint16_t s_dax_dem_delta_candidates[] = {271, 272, 273, 274, 276, 292, 293,  294,  297,
                                                    278, 2923, 1637, 298, 299, 300, 1638, 2924, 280};

// A picosecond sum kept below the unset marker instead of wrapping.
std::int32_t dax_dem_delta_clamp(std::int64_t ps)
{
    // The bounds are symmetric, so a sum of two clamped values still fits in 64 bits with ease and
    // a clamped value can't equal the unset marker.
    constexpr std::int64_t high = DAX_DEM_DELTA_UNSET - 1;
    constexpr std::int64_t low = -high;
    return static_cast<std::int32_t>(std::clamp(ps, low, high));
}

// The cast drops the fraction instead of rounding: 350.7 ps becomes 350.
std::int32_t dax_dem_delta_ps(double seconds) { return dax_dem_delta_clamp(static_cast<std::int64_t>(seconds * 1e12)); }

// Adds as int and then saturates at the 16-bit limit, so a long path grows dear instead of
// wrapping round to cheap: 40000 + 30000 gives 65535, not 4464.
std::uint16_t dax_dem_delta_cost_sum(int a, int b, int c = 0)
{
    return static_cast<std::uint16_t>(std::clamp(a + b + c, 0, 0xffff));
}

// A GOU record in the lookahead's order: min rise, min fall, max rise, max fall.
DAX_DEM_DELAY dax_dem_delta_from_gou(const GOU_DELAY& d) { return {d[2], d[3], d[0], d[1]}; }

} // namespace

// std::free fits both ways a block is obtained below, std::malloc and std::aligned_alloc. A change
// of allocator there needs a matching change here.
void DAX_DEM_BLOCK_FREE::operator()(std::byte* block) const noexcept { std::free(block); }

namespace {

// A block for the result arrays of a pass. A block of 2 MB or more is
// aligned to 2 MB and asks for transparent huge pages: the lookups read the
// arrays at random, and over 4 KB pages nearly every one would miss the TLB.
std::byte* dax_dem_delta_allocate(std::size_t bytes)
{
    constexpr std::size_t huge = std::size_t{2} << 20;
    void* block = nullptr;
    if (bytes >= huge) {
        // std::aligned_alloc wants a size that is a multiple of the alignment, so the size is
        // rounded up: 5 MB becomes 6 MB. The advice covers the rounded size too.
        const std::size_t rounded = (bytes + huge - 1) / huge * huge;
        block = std::aligned_alloc(huge, rounded);
        // A refusal only costs speed.
        if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = std::malloc(bytes);
    }
    // Both branches meet here, so a caller gets a usable block or an exception and needn't test
    // for null.
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<std::byte*>(block);
}

// Whole seconds are enough, as the value serves the elapsed times in the debug output.
std::int32_t dax_dem_delta_now() { return static_cast<std::int32_t>(std::time(nullptr)); }

// A wire's hop into one of its tapoffs: the wire's and the switch's delays.
struct DAX_DEM_DELTA_HOP {
    // Direction and element of the wire reached, with its offset from the start of the wire
    // walked. For a hop through a wire mux this is the wire behind the mux, not the mux.
    DAX_DEM_TAPOFF_KEY key;
    DAX_DEM_DELAY w;
    DAX_DEM_DELAY s;
    bool through_mux = false;
};

// Sums over the hops that share one tapoff key. The four slots run min rise, min fall, max rise,
// max fall. The averages come from total_sums; the separate wire and switch sums feed the debug
// line.
struct DAX_DEM_DELTA_ACCUMULATOR {
    float switch_sums[4] = {0, 0, 0, 0};
    float wire_sums[4] = {0, 0, 0, 0};
    float total_sums[4] = {0, 0, 0, 0};
    std::uint64_t count = 0;
    // Stays true as long as every hop summed so far went through a wire mux; one direct hop clears
    // it for good.
    bool mux = false;
};

} // namespace

// Returns null for a pair the pass doesn't track, which callers use as the test for whether a
// fanout matters. The records are held by pointer, so an address handed out stays good until the
// table is cleared at the end of the pass.
DAX_DEM_DELTA_MAP* DAX_DEM_LOOKAHEAD_BODY::wire_type_record(std::uint16_t element, int direction)
{
    const auto found = m_wire_type_table.find({element, direction});
    return found != m_wire_type_table.end() ? found->second.get() : nullptr;
}

const DAX_DEM_DELTA_MAP* DAX_DEM_LOOKAHEAD_BODY::wire_type_record(std::uint16_t element, int direction) const
{
    const auto found = m_wire_type_table.find({element, direction});
    return found != m_wire_type_table.end() ? found->second.get() : nullptr;
}

// Sets the cost of one hop to the mean delay, in ps, of the distinct elements in play. It reads
// m_wire_type_table, so the table must be filled first.
void DAX_DEM_LOOKAHEAD_BODY::compute_congestion_cost()
{
    // A set, because the table usually holds an element once per direction and it should weigh
    // once. Starting with the LAB line also keeps the divisor below from being zero.
    std::set<int> codes{DAX_DEM_ELEMENT_LAB_LINE};
    for (const auto& entry : m_wire_type_table)
        if (entry.first.element != DAX_DEM_ELEMENT_WIRE_MUX) codes.insert(entry.first.element);
    float sum = 0.0f;
    for (int code : codes) {
        const GOU_DELAY d = m_model->get_element_delay(static_cast<std::uint16_t>(code));
        // A long wire counts with the worse of its two edges, another element with their mean: 310
        // and 290 ps count as 310 for a long wire and 300 for a short one.
        sum += dax_dem_is_longwire(code) ? std::max(d.get_max_rise(), d.get_max_fall())
                                         : (d.get_max_rise() + d.get_max_fall()) / 2.0f;
    }
    // Scales seconds to ps and adds a half so that the cast rounds to nearest: a mean of 199.7 ps
    // gives 200.
    const float ps = sum / static_cast<float>(codes.size()) * 1e12f + 0.5f;
    // An illegal delay (1e30) among them saturates rather than wraps.
    m_congestion_cost = ps >= 65535.0f ? 0xffff : ps <= 0.0f ? 0 : static_cast<std::uint16_t>(ps);
    dax_debug_printf("DEM: RE congestion cost: %d", m_congestion_cost);
}

// Runs one complete pass. The order is fixed: settings and grid size, wire types, congestion cost,
// working maps, level 1, penalties, relaxation, results. Each step reads what the ones before it
// left in the members, and the wire type records live only until the pass ends.
void DAX_DEM_LOOKAHEAD_BODY::build_delta_lookahead(const GOU_TIMING_MODEL* model, int n_threads, bool long_wires)
{
    if (model == nullptr) DAX_INTERNAL_ERROR("gou_timing_model != NULL", DAX_DEM_DELTA_SOURCE);
    if (m_delta_borrowed) {
        // Maps borrowed from the model give way to the ones built here.
        m_delta_delay.clear();
        m_delta_cost.clear();
        m_placer_delta[0] = m_placer_delta[1] = nullptr;
        m_delta_borrowed = false;
    }
    // The cache would point at the arrays this pass replaces.
    free_delta_cache();
    dax_debug_printf("DEM: Building delta lookahead cache.  Longwires=%d", long_wires ? 1 : 0);
    if (n_threads > 0)
        dax_debug_printf("DEM: Note that n_threads=%d is ignored, set the tbb threads upstream please.", n_threads);
    dax_debug_printf("DEM: nx=%d, ny=%d", m_nx, m_ny);
    // Starts from a fresh PASS so that no setting or penalty of an earlier pass carries over.
    m_pass = PASS{};
    m_pass.long_wires = long_wires;
    m_pass.full_length_shortwires = cfg_is_on("dax_dem_full_length_shortwires", false);
    m_pass.full_length_longwires = cfg_is_on("dax_dem_full_length_longwires", true);
    m_pass.subtract_first_hop = cfg_is_on("dax_dem_router_subtract_first_hop", true);
    m_pass.add_labline = cfg_is_on("dax_dem_router_add_labline", true);
    m_pass.wiremux_switch = cfg_is_on("dax_dem_lookahead_wiremux_switch", true);
    m_pass.use_longwire_max = cfg_is_on("dax_dem_lookahead_use_longwire_max", true);
    m_pass.extra_longwire_delay = cfg_is_on("dax_dem_lookahead_extra_longwire_delay", false);
    m_pass.all_shortwire_lablines = cfg_is_on("dax_dem_lookahead_all_shortwire_lablines", true);
    const bool dynamic_cost = cfg_is_on("dax_dem_router_use_dynamic_congestion_cost", true);
    // The present threshold is handed in as the fallback, so with no setting the member keeps its
    // value.
    m_longwire_threshold =
        static_cast<float>(cfg_get_float_value("dax_dem_lookahead_longwire_threshold", m_longwire_threshold));
    m_shortwire_threshold =
        static_cast<float>(cfg_get_float_value("dax_dem_lookahead_shortwire_threshold", m_shortwire_threshold));
    // The working grid reaches 10 cells past the largest delta on each side, which lets a path
    // overshoot its target and come back. check_delta_map and the result maps look at the inner
    // part alone.
    m_xmin = -m_nx - 10;
    m_xmax = m_nx + 10;
    m_ymin = -m_ny - 10;
    m_ymax = m_ny + 10;
    // Equals m_xmax - m_xmin + 1: with m_nx = 100 the columns run from -110 to 110, which is 221.
    // The bounds and the sizes must change together, as cell numbers are built from both.
    m_width_d = 2 * m_nx + 21;
    m_height_d = 2 * m_ny + 21;
    m_size_d = m_width_d * m_height_d;
    dax_debug_printf("DEM: build_delta setup: dax_dem_full_length_shortwires=%d, dax_dem_full_length_longwires=%d, "
                     "dax_dem_router_subtract_first_hop=%d, dax_dem_lookahead_wiremux_switch=%d, "
                     "dax_dem_lookahead_use_longwire_max=%d,dax_dem_lookahead_extra_longwire_delay=%d",
                     m_pass.full_length_shortwires, m_pass.full_length_longwires, m_pass.subtract_first_hop,
                     m_pass.wiremux_switch, m_pass.use_longwire_max, m_pass.extra_longwire_delay);
    dax_debug_printf("DEM: build_delta setup: dax_dem_lookahead_longwire_threshold=%g, "
                     "dax_dem_lookahead_shortwire_threshold=%g",
                     m_longwire_threshold, m_shortwire_threshold);
    m_model = model;
    m_start_time = dax_dem_delta_now();

    m_wire_types.clear();
    m_wire_type_table.clear();
    for (std::uint16_t c : s_dax_dem_delta_candidates) {
        if (m_molp_route_info->get_element_count(c) < 1) continue;
        // The first element of a code decides the directions for the whole code.
        const MOLP_ROUTE_ELEMENT* first = *m_molp_route_info->route_element_ptrs(c).begin();
        const int d = first->get_direction();
        // Directions come in pairs, 1 with 2 and 3 with 4. Both of a pair are added whichever one
        // the first element has, as the wires of a code can run either way.
        if (d == 1 || d == 2) {
            m_wire_types.push_back({c, 1});
            m_wire_types.push_back({c, 2});
        } else if (d == 3 || d == 4) {
            m_wire_types.push_back({c, 3});
            m_wire_types.push_back({c, 4});
        } else if (d == DAX_DEM_DIRECTION_UNSUPPORTED) {
            // A long wire without a fixed direction is tracked as two types, one per way along its
            // axis. Level 1 then works out from the fanout position which way a given hop drives
            // it.
            if (dax_dem_is_v_longwire(c)) {
                m_wire_types.push_back({c, 3});
                m_wire_types.push_back({c, 4});
            } else if (dax_dem_is_h_longwire(c)) {
                m_wire_types.push_back({c, 1});
                m_wire_types.push_back({c, 2});
            } else {
                // Tracked once, under the unsupported direction itself, so a lookup with an
                // element's own direction still finds the record.
                m_wire_types.push_back({c, DAX_DEM_DIRECTION_UNSUPPORTED});
            }
        } else {
            m_wire_types.push_back({c, d});
        }
    }
    const int n = static_cast<int>(m_wire_types.size());
    m_wire_type_table.reserve(static_cast<std::uint32_t>(n));
    dax_debug_printf("DEM: Building delta lookahead for wire types:");
    for (const DAX_DEM_WIRE_TYPE& t : m_wire_types) {
        dax_debug_printf("   %s [%s]", element_name(t.element).c_str(), direction_name(t.direction).c_str());
        auto record = std::make_unique<DAX_DEM_DELTA_MAP>();
        record->element = t.element;
        record->direction = t.direction;
        // Records have to exist for every type before level 1 starts, because the walk there asks
        // the table which fanouts are tracked, and it does so from several threads.
        m_wire_type_table[t] = std::move(record);
    }
    // Has to come after the table is filled and before level 1, which copies the cost into the
    // records and the tapoffs.
    if (dynamic_cost) compute_congestion_cost();
    else m_congestion_cost = 214;

    // The working maps, all unset: one block, filled by every core.
    const std::size_t half = static_cast<std::size_t>(m_size_d);
    // Two maps per wire type, current and previous. With m_nx = m_ny = 100 a map has 221 * 221 =
    // 48841 cells, so 20 wire types need 1953640 cells.
    const std::size_t working_bytes = 2 * half * static_cast<std::size_t>(n) * sizeof(DAX_DEM_DELTA_CELL);
    // A block left by an earlier pass is reused if it is large enough. Otherwise the old one is
    // released first, so the two are never held together, and the size is zeroed so that a failed
    // allocation doesn't leave a size without a block.
    if (!m_working_block || m_working_bytes < working_bytes) {
        m_working_block.reset();
        m_working_bytes = 0;
        if (working_bytes > 0) m_working_block.reset(dax_dem_delta_allocate(working_bytes));
        m_working_bytes = working_bytes;
    }
    auto* const working = reinterpret_cast<DAX_DEM_DELTA_CELL*>(m_working_block.get());
    // Index i fills map i of the block. A reused block still holds the last pass's delays, so the
    // fill is needed there as well.
    dax_parallel_for(0, 2 * n, [working, half](int i) {
        DAX_DEM_DELTA_CELL* first = working + static_cast<std::size_t>(i) * half;
        std::uninitialized_fill(first, first + half, DAX_DEM_DELTA_CELL{});
    });
    for (int i = 0; i < n; ++i) {
        DAX_DEM_DELTA_MAP* r = wire_type_record(m_wire_types[static_cast<std::size_t>(i)].element,
                                                m_wire_types[static_cast<std::size_t>(i)].direction);
        // Wire type i owns maps 2i (current) and 2i + 1 (previous). The records just point into
        // the block and don't own it.
        r->current = working + 2 * static_cast<std::size_t>(i) * half;
        r->previous = r->current + half;
    }

    dax_debug_printf("DEM: Building delta L1 maps, elapsed: %d s", dax_dem_delta_now() - m_start_time);
    // Each index writes its own record and its own current map, and asks other records no more
    // than whether they exist, so the types can run side by side.
    dax_parallel_for(0, n, [this](int i) { build_level1_delta_map(i); });
    dax_debug_printf("DEM: L1 maps complete, elapsed: %d s", dax_dem_delta_now() - m_start_time);

    const DAX_DEM_DELTA_MAP* h_choice = nullptr;
    const DAX_DEM_DELTA_MAP* v_choice = nullptr;
    for (const DAX_DEM_WIRE_TYPE& t : m_wire_types) {
        const DAX_DEM_DELTA_MAP* r = wire_type_record(t.element, t.direction);
        // A shorter preferred length wins. A choice of length 0 had no wires to count and gives
        // way to the next candidate: lengths 0, 16, 4 in turn end with 4.
        const auto better = [r](const DAX_DEM_DELTA_MAP* choice) {
            return choice == nullptr || choice->preferred_length == 0 || r->preferred_length < choice->preferred_length;
        };
        if (t.direction == 2 && better(h_choice)) h_choice = r;
        if (t.direction == 3 && better(v_choice)) v_choice = r;
    }
    // With no candidate in a direction the penalty is zero, so a device without such wires adds
    // nothing.
    const auto penalty = [](const DAX_DEM_DELTA_MAP* choice) {
        std::array<std::int32_t, 4> p{};
        if (choice == nullptr) return p;
        const DAX_DEM_DELAY& f = choice->full_length;
        p = {dax_dem_delta_ps(f.min_rise), dax_dem_delta_ps(f.min_fall), dax_dem_delta_ps(f.max_rise),
             dax_dem_delta_ps(f.max_fall)};
        return p;
    };
    // Needs the full-length delays that level 1 stored. relax_delta_map reads the penalties when
    // the extra long-wire delay is switched on.
    m_pass.penalty_h = penalty(h_choice);
    m_pass.penalty_v = penalty(v_choice);
    dax_debug_printf("DEM: Lookahead longwire penalty delays: shortest_v:%d, delay=%d,%d,%d,%d, shortest_h:%d, "
                     "delay=%d,%d,%d,%d",
                     v_choice != nullptr ? v_choice->preferred_length : 0, m_pass.penalty_v[0], m_pass.penalty_v[1],
                     m_pass.penalty_v[2], m_pass.penalty_v[3], h_choice != nullptr ? h_choice->preferred_length : 0,
                     m_pass.penalty_h[0], m_pass.penalty_h[1], m_pass.penalty_h[2], m_pass.penalty_h[3]);
    for (const DAX_DEM_WIRE_TYPE& t : m_wire_types) dump_delta_map(*wire_type_record(t.element, t.direction));

    // Each wire type's rows come in bands, so that the few wire types of a
    // device keep every core busy; an index writes only its band. The bands
    // split the rows a level can write (the rows its tapoffs reach from the
    // cells the last level changed), which start as a small patch around
    // the origin.
    const int bands = std::max(1, std::min(m_height_d, 64 / std::max(n, 1) + 1));
    // One list per wire type and band, at i * bands + b, so that no two tasks append to the same
    // vector.
    std::vector<std::vector<std::uint32_t>> band_changes(static_cast<std::size_t>(n * bands));
    std::vector<std::array<std::int32_t, 2>> reach(static_cast<std::size_t>(n));
    // The loop normally ends through the break below, once a level improves nothing; the bound
    // stops a build that doesn't settle.
    for (int level = 2; level < 1000; ++level) {
        // Cleared before the tasks start; a relax_delta_map call that improves a cell sets it
        // again.
        m_changed.store(false);
        dax_debug_printf("DEM:   Delta lookahead level %d", level);
        // The cells the last level changed: its bands' lists, which hold
        // ascending rows and so join in order (level 1 listed its own). The
        // previous half matches the current one but for them (and the unset
        // start before level 2).
        dax_parallel_for(0, n, [this, level, bands, &band_changes](int i) {
            DAX_DEM_DELTA_MAP* r = wire_type_record(m_wire_types[static_cast<std::size_t>(i)].element,
                                                    m_wire_types[static_cast<std::size_t>(i)].direction);
            // At level 2 the list is the one level 1 made, so there is nothing to join yet.
            if (level > 2) {
                r->changed.clear();
                for (int b = 0; b < bands; ++b) {
                    std::vector<std::uint32_t>& cells = band_changes[static_cast<std::size_t>(i * bands + b)];
                    r->changed.insert(r->changed.end(), cells.begin(), cells.end());
                    cells.clear();
                }
                // Lets the cells be listed again in the coming level. Without this a cell that
                // improves twice, at different levels, would be missing from the second list and
                // its gain would not spread.
                for (const std::uint32_t cell : r->changed) r->listed[cell] = 0;
            }
            // Copying just the listed cells is enough to make the two maps equal again. This loop
            // finishes for all types before any relaxing starts, since relaxing reads the previous
            // maps of other types.
            for (const std::uint32_t cell : r->changed) r->previous[cell] = r->current[cell];
            r->level = level;
        });
        if (m_track_paths) {
            dax_parallel_for(0, n, [this](int i) {
                DAX_DEM_DELTA_MAP* r = wire_type_record(m_wire_types[i].element, m_wire_types[i].direction);
                // Paths are copied whole, not by the changed cells, which is costly but happens in
                // path tracking alone.
                r->previous_paths = r->current_paths;
            });
        }
        // Must follow the loop that refreshes the changed lists, because the rows of one type
        // follow from the lists of the types it taps into.
        for (int i = 0; i < n; ++i) reach[static_cast<std::size_t>(i)] = delta_rows_written(i);
        dax_parallel_for(0, n * bands, [this, bands, &band_changes, &reach](int i) {
            const std::array<std::int32_t, 2>& rows = reach[static_cast<std::size_t>(i / bands)];
            const std::int64_t height = std::int64_t{rows[1]} - rows[0];
            // A type that nothing can reach in this level comes back with its end before its
            // start.
            if (height <= 0) return;
            // Cuts the half-open row range into bands that meet without gap or overlap. Rows -3 up
            // to 7 in 4 bands start at -3, -1, 2 and 4, and the last ends at 7. The product is
            // taken in 64 bits.
            const int first = rows[0] + static_cast<int>(height * (i % bands) / bands);
            const int last = rows[0] + static_cast<int>(height * (i % bands + 1) / bands);
            // With fewer rows than bands some bands come out empty.
            if (first >= last) return;
            std::vector<std::uint32_t>& cells = band_changes[static_cast<std::size_t>(i)];
            relax_delta_map(i / bands, first, last, &cells);
            // Sorted here, in the task, because tapoffs visit the cells out of order. The bands
            // run from low to high rows, so sorted lists joined in band order are sorted as a
            // whole, which the binary searches in relax_delta_map depend on.
            std::sort(cells.begin(), cells.end());
        });
        dax_debug_printf("DEM:    L%d maps complete, elapsed: %d s", level, dax_dem_delta_now() - m_start_time);
        // No cell improved, so the next level would have no changed cells to start from and the
        // maps are final.
        if (!m_changed.load()) {
            dax_debug_printf("DEM:    no changes were made to the map, early exit.\n");
            break;
        }
    }
    for (const DAX_DEM_WIRE_TYPE& t : m_wire_types) check_delta_map(*wire_type_record(t.element, t.direction));
    // Reads the current maps through the records, so it has to run before the table is cleared and
    // the block released.
    build_result_maps(long_wires);
    dax_debug_printf("DEM: Delta Lookahead building complete, elapsed: %d s", dax_dem_delta_now() - m_start_time);
    m_wire_type_table.clear();
    m_wire_types.clear();
    // A pass with long wires keeps the block for a following pass to reuse; the pass without them
    // gives it back.
    if (!long_wires) {
        m_working_block.reset();
        m_working_bytes = 0;
    }
}

// Turns the wires of one type into a short list of averaged tapoffs and seeds its map. It picks
// the commonest wire length, walks the wires of that length in parallel, averages the hops per
// key, drops the rare ones, and writes the hops that land on a LAB line into the current map as
// the starting cells for level 2.
void DAX_DEM_LOOKAHEAD_BODY::build_level1_delta_map(int index)
{
    const std::uint16_t a = m_wire_types[static_cast<std::size_t>(index)].element;
    const int b = m_wire_types[static_cast<std::size_t>(index)].direction;
    DAX_DEM_DELTA_MAP& r = *wire_type_record(a, b);
    const bool a_long = dax_dem_is_longwire(a);
    r.level = 1;
    r.changed.clear();
    // One mark per cell, zero meaning that the cell isn't yet in a band list of the present level.
    r.listed.assign(static_cast<std::size_t>(m_size_d), 0);
    r.preferred_length = 0;
    r.wire_count = 0;
    r.congestion_cost = m_congestion_cost;
    // Nonzero for long wires alone, so the long-wire cost of a path grows by one unit per long
    // wire on it.
    r.longwire_cost = a_long ? m_congestion_cost : 0;
    if (m_track_paths) {
        r.current_paths.assign(static_cast<std::size_t>(m_size_d), {});
        r.previous_paths.assign(static_cast<std::size_t>(m_size_d), {});
    }
    const GOU_DELAY full = m_model->get_element_delay(a);
    // The full-length delay enters the hop delays, the penalties and the router maps, so an
    // illegal one stops the build at once.
    if (!full.is_legal()) {
        dax_debug_printf("Illegal delay found, GOU->get_element_delay(%s).is_legal() == false.  This will make it "
                         "hard (impossible) to build-up lookahead delays from linear delays.",
                         element_name(a).c_str());
        DAX_INTERNAL_ERROR("gou_full_length_delay.is_legal()", DAX_DEM_DELTA_SOURCE);
    }
    r.full_length = dax_dem_delta_from_gou(full);
    // Both max edges of a long wire take the worse value: 310 and 290 ps become 310 and 310.
    if (m_pass.use_longwire_max && a_long)
        r.full_length.max_rise = r.full_length.max_fall = std::max(r.full_length.max_rise, r.full_length.max_fall);
    dax_debug_printf("Wire Type Info: %s[%s]: congestion total: %d, longwire: %d", element_name(a).c_str(),
                     direction_name(b).c_str(), r.congestion_cost, r.longwire_cost);

    // Counts wire lengths among the wires that run this way, or have no fixed direction, and have
    // a wire class.
    std::map<int, int> histogram;
    for (MOLP_GID g : m_molp_route_info->gids(a)) {
        const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(g);
        if ((e->get_direction() == DAX_DEM_DIRECTION_UNSUPPORTED || e->get_direction() == b) &&
            m_model->get_wire_class(g) != GOU_INVALID_WIRE_CLASS_ID)
            ++histogram[e->get_length()];
    }
    int best_count = -1;
    for (const auto& [length, count] : histogram) {
        // The most frequent length wins and a tie goes to the longer one: counts of 50 at length
        // 2, 120 at 4 and 120 at 6 choose 6.
        if (best_count < 0 || count > best_count || (count == best_count && length > r.preferred_length)) {
            r.preferred_length = length;
            best_count = count;
        }
        dax_debug_printf("   %s[%s]: Wire Length Count: Length %d: %d", element_name(a).c_str(),
                         direction_name(b).c_str(), length, count);
    }
    if (a == 1637) {
        dax_debug_printf("   %s[%s]: overriding preferred length to 32, because MZ1 has problems",
                         element_name(a).c_str(), direction_name(b).c_str());
        // The walk skips wires of any other length, so this replaces the length found by counting
        // for both the averages and the penalty choice.
        r.preferred_length = 32;
    }
    dax_debug_printf("   %s[%s]: Preferred Length: %d", element_name(a).c_str(), direction_name(b).c_str(),
                     r.preferred_length);

    // The reference point of an element without a fixed direction.
    const auto reference = [this](const MOLP_ROUTE_ELEMENT* e, int direction, int* x, int* y) {
        if (e->get_direction() != DAX_DEM_DIRECTION_UNSUPPORTED)
            DAX_INTERNAL_ERROR("re->get_direction() == DEV_DIRECTION_UNSUPPORTED", DAX_DEM_DELTA_SOURCE);
        const int ex = e->get_x();
        const int ey = e->get_y();
        const int length = e->get_length();
        // Gives the cell the wire is driven from when it runs in the given direction, held inside
        // the device. A wire at x = 10 of length 16 starts at x = 25 for direction 1 and at x = 9
        // for direction 2; for directions 3 and 4 the same is done along y, with y + length at the
        // far end.
        switch (direction) {
        case 1: *x = std::clamp(ex + length - 1, 0, m_nx - 1); *y = ey; break;
        case 2: *x = std::max(ex - 1, 0); *y = ey; break;
        case 3: *x = ex; *y = std::max(ey - 1, 0); break;
        case 4: *x = ex; *y = std::clamp(ey + length, 0, m_ny - 1); break;
        default: *x = 0; *y = 0; break;
        }
    };

    // One wire's hops into its tapoffs, appended to `hops`; whether it has
    // any that count.
    const auto walk = [&](MOLP_GID g, std::vector<DAX_DEM_DELTA_HOP>& hops) {
        // Runs on several threads at once, so it may write to nothing but the list passed in.
        const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(g);
        if (!(e->get_direction() == DAX_DEM_DIRECTION_UNSUPPORTED || e->get_direction() == b)) return false;
        const int wire_class = m_model->get_wire_class(g);
        // Wires cut to another length, for instance, have tapoffs elsewhere, and mixing them in
        // would blur the averages and lower the share of each tapoff.
        if (wire_class == GOU_INVALID_WIRE_CLASS_ID || e->get_length() != r.preferred_length) return false;
        int x0 = 0;
        int y0 = 0;
        if (e->get_direction() == DAX_DEM_DIRECTION_UNSUPPORTED) reference(e, b, &x0, &y0);
        else m_molp_route_info->get_driver_location(g, &x0, &y0);
        bool accumulated = false;
        for (int pos = 0; pos < e->get_fanout_size(); ++pos) {
            const MOLP_GID f = e->get_fanout(pos);
            const MOLP_ROUTE_ELEMENT* fe = m_molp_route_info->get_route_element(f);
            if (fe == nullptr) continue;
            const std::uint16_t j = fe->get_element_enum();
            const int nd = fe->get_direction();
            // Keeps the LAB lines, which end a path, the tracked wire types, and long wires
            // without a fixed direction. The last would fail the table lookup, since they are
            // tracked under real directions.
            if (!(j == DAX_DEM_ELEMENT_LAB_LINE || (dax_dem_is_longwire(j) && nd == DAX_DEM_DIRECTION_UNSUPPORTED) ||
                  wire_type_record(j, nd) != nullptr))
                continue;
            // In the pass without long wires no other element may lead into one; hops that start
            // from a wire mux are let through.
            if (!m_pass.long_wires && dax_dem_is_longwire(j) && a != DAX_DEM_ELEMENT_WIRE_MUX) continue;
            // With this setting a mux is looked through: the hop goes from the wire straight to
            // each fanout of the mux, and the mux shows up as a congestion charge on the tapoff
            // instead of as a hop of its own.
            const bool through_mux = m_pass.wiremux_switch && j == DAX_DEM_ELEMENT_WIRE_MUX;
            const MOLP_ROUTE_ELEMENT* parent = through_mux ? fe : e;
            const int ntargets = through_mux ? fe->get_fanout_size() : 1;
            for (int t = 0; t < ntargets; ++t) {
                const MOLP_GID k = through_mux ? fe->get_fanout(t) : f;
                const MOLP_ROUTE_ELEMENT* q = m_molp_route_info->get_route_element(k);
                if (q == nullptr || m_model->get_wire_class(k) == GOU_INVALID_WIRE_CLASS_ID) continue;
                const std::uint16_t l = q->get_element_enum();
                int m = q->get_direction();
                int x1 = 0;
                int y1 = 0;
                if (m == DAX_DEM_DIRECTION_UNSUPPORTED) {
                    // The end of the wire that the parent drives tells which way the signal runs.
                    // Position 0 means direction 2 or 3, any other position means 1 or 4. For a
                    // hop through a mux the parent is the mux, as that is where the edge is.
                    const int at = parent->get_fanout_to_position(parent->find_fanout_edge(k));
                    if (dax_dem_is_h_longwire(l)) m = at != 0 ? 1 : 2;
                    else m = at != 0 ? 4 : 3;
                    reference(q, m, &x1, &y1);
                } else {
                    m_molp_route_info->get_driver_location(k, &x1, &y1);
                }
                // Both start at zero, so a branch that sets no switch delay adds none.
                DAX_DEM_DELAY w{};
                DAX_DEM_DELAY s{};
                // A mux takes the delay of its own wire class, whatever it drives.
                if (a == DAX_DEM_ELEMENT_WIRE_MUX) {
                    w = dax_dem_delta_from_gou(m_model->get_wire_class_delay(wire_class));
                } else if ((!a_long && m_pass.full_length_shortwires) || (a_long && m_pass.full_length_longwires)) {
                    // The hop is charged the whole wire, however early the tapoff sits on it, plus
                    // the switch between the two elements.
                    w = r.full_length;
                    if (l != DAX_DEM_ELEMENT_WIRE_MUX) {
                        const GOU_DELAY sw = m_model->get_element_to_element_delay(a, l);
                        // An illegal switch delay would swamp the average, so it is left at zero.
                        if (sw.is_legal()) s = dax_dem_delta_from_gou(sw);
                        const bool l_long = dax_dem_is_longwire(l) && l != DAX_DEM_ELEMENT_WIRE_MUX;
                        // A long wire on either side of the switch makes both max edges take the
                        // worse value, in line with the full-length delay.
                        if (m_pass.use_longwire_max && (a_long || l_long))
                            s.max_rise = s.max_fall = std::max(s.max_rise, s.max_fall);
                    }
                } else {
                    const GOU_DELAY hop = m_model->get_wire_to_wire_delay(g, k);
                    // A hop whose max delays are both zero, or whose max rise is above one
                    // microsecond, carries no usable delay and is left out.
                    if ((hop.get_max_rise() == 0.0f && hop.get_max_fall() == 0.0f) || hop.get_max_rise() > 1e-6f)
                        continue;
                    w = dax_dem_delta_from_gou(hop);
                    if (m_pass.use_longwire_max && a_long) w.max_rise = w.max_fall = std::max(w.max_rise, w.max_fall);
                }
                // The offset runs from this wire's start to the next wire's start: from (10,5) to
                // (14,5) it is dx = 4, dy = 0. Offsets add up along a path, which is what the
                // relaxation builds on.
                hops.push_back({{m, l, y1 - y0, x1 - x0}, w, s, through_mux});
                accumulated = true;
            }
        }
        // Says whether the wire counts at all, not how many hops it gave. The share of a tapoff is
        // hops over wires, so it can pass 100 percent when one wire has two hops with the same
        // key.
        return accumulated;
    };

    // The wires are walked on every core, a wave at a time, and their hops
    // summed in wire order, so that the float sums are those of one thread.
    const MOLP_ROUTE_INFO::GID_RANGE range = m_molp_route_info->gids(a);
    const std::vector<MOLP_GID> wires(range.begin(), range.end());
    // A wave covers 128 * 16 = 2048 wires, which bounds the hops held in memory at one time.
    constexpr std::size_t chunk = 128;
    constexpr std::size_t wave = 16;
    std::vector<std::vector<DAX_DEM_DELTA_HOP>> parts(wave);
    std::vector<std::uint64_t> counted(wave);
    VEK_HASH_LITE<DAX_DEM_TAPOFF_KEY, DAX_DEM_DELTA_ACCUMULATOR> accumulator;
    for (std::size_t first = 0; first < wires.size(); first += chunk * wave) {
        // The last wave may be short: for 5000 wires it starts at 4096 with 904 left, which rounds
        // up to 8 chunks.
        const std::size_t chunks = std::min(wave, (wires.size() - first + chunk - 1) / chunk);
        dax_parallel_for(std::size_t{0}, chunks, [&](std::size_t c) {
            // The lists are reused from wave to wave, so old hops must go before new ones are
            // added.
            parts[c].clear();
            counted[c] = 0;
            const std::size_t begin = first + c * chunk;
            const std::size_t end = std::min(wires.size(), begin + chunk);
            for (std::size_t i = begin; i < end; ++i)
                if (walk(wires[i], parts[c])) ++counted[c];
        });
        // Serial, and in chunk order, which is wire order. Float addition depends on order, so
        // summing inside the tasks would make the result vary with the thread count.
        for (std::size_t c = 0; c < chunks; ++c) {
            for (const DAX_DEM_DELTA_HOP& hop : parts[c]) {
                // Has to be asked before the subscript below creates the entry.
                const bool is_new = !accumulator.contains(hop.key);
                DAX_DEM_DELTA_ACCUMULATOR& acc = accumulator[hop.key];
                // The first hop sets the mark, as the default of false would otherwise stick.
                if (is_new) acc.mux = hop.through_mux;
                const float wv[4] = {hop.w.min_rise, hop.w.min_fall, hop.w.max_rise, hop.w.max_fall};
                const float sv[4] = {hop.s.min_rise, hop.s.min_fall, hop.s.max_rise, hop.s.max_fall};
                for (int i = 0; i < 4; ++i) {
                    acc.switch_sums[i] += sv[i];
                    acc.wire_sums[i] += wv[i];
                    acc.total_sums[i] += wv[i] + sv[i];
                }
                ++acc.count;
                // A tapoff that at least one wire reaches directly isn't charged for a mux.
                if (!hop.through_mux) acc.mux = false;
            }
            r.wire_count += counted[c];
        }
    }

    if (m_debug)
        dax_debug_printf("DEM: Average tapoff delays and probabilities for %s[%s]", element_name(a).c_str(),
                         direction_name(b).c_str());
    r.tapoffs.clear();
    for (const auto& [key, acc] : accumulator) {
        const double n = static_cast<double>(acc.count);
        float avg[4];
        for (int i = 0; i < 4; ++i) avg[i] = static_cast<float>(acc.total_sums[i] / n);
        // The share of wires that have this tapoff: 300 hops over 1200 wires give 0.25, which a
        // threshold of 0.3 would drop.
        const double p = r.wire_count == 0 ? 1.0 : n / static_cast<double>(r.wire_count);
        const bool l_long = dax_dem_is_longwire(key.element);
        bool skip = l_long ? p < m_longwire_threshold : p < m_shortwire_threshold;
        // LAB lines seed the map, so with this setting even rare ones stay.
        if (m_pass.all_shortwire_lablines && key.element == DAX_DEM_ELEMENT_LAB_LINE) skip = false;
        if (m_debug) {
            char note[64] = "";
            if (skip)
                std::snprintf(note, sizeof note, l_long ? " SKIP longwire p < %.1f%%" : " SKIP shortwire p < %.1f%%",
                              (l_long ? m_longwire_threshold : m_shortwire_threshold) * 100.0);
            dax_debug_printf("DEM:   tapoff delay %s[%s] -> %s[%s] at(%d,%d) = %.0f,%.0f,%.0f,%.0f (%.0f,%.0f + "
                             "%.0f,%.0f), p=%.1f%% (%llu/%llu)%s%s",
                             element_name(a).c_str(), direction_name(b).c_str(), element_name(key.element).c_str(),
                             direction_name(key.direction).c_str(), key.dx, key.dy, avg[0] * 1e12, avg[1] * 1e12,
                             avg[2] * 1e12, avg[3] * 1e12, acc.wire_sums[2] / n * 1e12, acc.wire_sums[3] / n * 1e12,
                             acc.switch_sums[2] / n * 1e12, acc.switch_sums[3] / n * 1e12, p * 100.0,
                             static_cast<unsigned long long>(acc.count), static_cast<unsigned long long>(r.wire_count),
                             p > 1.0 ? " (Two LAB_LINEs at same tapoff, p > 100%)" : "", note);
        }
        if (skip) continue;
        const std::int32_t ps[4] = {dax_dem_delta_ps(avg[0]), dax_dem_delta_ps(avg[1]), dax_dem_delta_ps(avg[2]),
                                    dax_dem_delta_ps(avg[3])};
        std::uint8_t position = 0;
        // relax_delta_map passes over LAB line tapoffs, so they take a position only when a path
        // has to name its last hop.
        const bool listed = key.element != DAX_DEM_ELEMENT_LAB_LINE || m_track_paths;
        if (listed) {
            // Positions are kept in one byte, so 0 to 255 is all that fits.
            if (r.tapoff_index.size() >= 256)
                DAX_INTERNAL_ERROR(("the wire type " + element_name(a) + "[" + direction_name(b) +
                                    "] has more than 256 tapoffs")
                                       .c_str(),
                                   DAX_DEM_DELTA_SOURCE);
            // tapoff_index and tapoffs grow together, so a key's position is also its place in the
            // vector. Adding to one without the other would hand later keys the wrong delays.
            position = static_cast<std::uint8_t>(r.tapoff_index.size());
            r.tapoff_index.insert(key, position);
            // The mux that was looked through costs one congestion unit on top of the wire's own.
            const std::uint16_t cost = acc.mux ? m_congestion_cost : 0;
            r.tapoffs.push_back({ps[0], ps[1], ps[2], ps[3], cost, cost});
        }
        // A hop onto a LAB line is a complete path of one wire, so its delay and the wire's own
        // costs go straight into the map. An offset outside the working grid has no cell and is
        // passed over.
        if (key.element == DAX_DEM_ELEMENT_LAB_LINE && in_grid(key.dx, key.dy)) {
            const std::size_t at = grid_index(key.dx, key.dy);
            DAX_DEM_DELTA_CELL& c = r.current[at];
            c.min_rise = ps[0];
            c.min_fall = ps[1];
            c.max_rise = ps[2];
            c.max_fall = ps[3];
            c.congestion_cost = r.congestion_cost;
            c.longwire_cost = r.longwire_cost;
            c.longwire_count = a_long ? 1 : 0;
            // The path is this one position; later levels put theirs in front of it.
            if (m_track_paths) r.current_paths[at].push_back(position);
            r.changed.push_back(static_cast<std::uint32_t>(at));
        }
    }
    std::sort(r.changed.begin(), r.changed.end());
    // Keys that differ in direction alone can land on the same cell, and a cell should be relaxed
    // once.
    r.changed.erase(std::unique(r.changed.begin(), r.changed.end()), r.changed.end());
}

// Gives the half-open range of rows the coming level could write for this type. It is an outer
// bound, since it looks at rows and not at columns, and serves to cut the work into even bands.
std::array<std::int32_t, 2> DAX_DEM_LOOKAHEAD_BODY::delta_rows_written(int index) const
{
    const DAX_DEM_DELTA_MAP& w = *wire_type_record(m_wire_types[static_cast<std::size_t>(index)].element,
                                                   m_wire_types[static_cast<std::size_t>(index)].direction);
    // An empty range to begin with: the start lies past the end, and it stays so if no tapoff
    // leads to changed cells.
    std::array<std::int32_t, 2> rows{m_ymax + 1, m_ymin};
    for (const auto& entry : w.tapoff_index) {
        const DAX_DEM_TAPOFF_KEY& key = entry.first;
        if (key.element == DAX_DEM_ELEMENT_LAB_LINE) continue;
        const DAX_DEM_DELTA_MAP* h = wire_type_record(key.element, key.direction);
        if (h == nullptr || h->previous == nullptr || h->changed.empty()) continue;
        // The list is sorted, so its first and last cells give the lowest and highest changed
        // rows. With a width of 221 and m_ymin = -110, cell 24310 lies in row 110 - 110 = 0.
        const int low = static_cast<int>(h->changed.front() / static_cast<std::uint32_t>(m_width_d)) + m_ymin;
        const int high = static_cast<int>(h->changed.back() / static_cast<std::uint32_t>(m_width_d)) + m_ymin;
        // Changed rows 0 to 2 seen through a tapoff with dy = 3 can write rows 3 to 5, so the
        // range becomes 3 up to 6. The limits keep it on the grid.
        rows[0] = std::min(rows[0], std::max(m_ymin, low + key.dy));
        rows[1] = std::max(rows[1], std::min(m_ymax + 1, high + key.dy + 1));
    }
    return rows;
}

// One step of relaxation for some rows of one map: a path from this wire is a hop to a tapoff
// followed by the best path the previous level knew from there. It reads previous maps and writes
// the current one inside its rows, so bands and wire types can run at the same time without locks.
void DAX_DEM_LOOKAHEAD_BODY::relax_delta_map(int index, int row_first, int row_end,
                                             std::vector<std::uint32_t>* changed_cells)
{
    DAX_DEM_DELTA_MAP& w = *wire_type_record(m_wire_types[static_cast<std::size_t>(index)].element,
                                             m_wire_types[static_cast<std::size_t>(index)].direction);
    const int lw = dax_dem_is_longwire(w.element) ? 1 : 0;
    const bool extra_longwire_delay = m_pass.extra_longwire_delay;
    const bool track_paths = m_track_paths;
    const std::uint32_t width = static_cast<std::uint32_t>(m_width_d);
    bool changed = false;
    for (const auto& [key, position] : w.tapoff_index) {
        if (key.element == DAX_DEM_ELEMENT_LAB_LINE) continue;
        const DAX_DEM_DELTA_MAP* h = wire_type_record(key.element, key.direction);
        if (h == nullptr || h->previous == nullptr) continue;
        const DAX_DEM_TAPOFF t = w.tapoffs[position];
        // The cells of h that the last level changed, in rows j whose target
        // row dy + j lies in [row_first, row_end), in ascending order.
        const int j_first = std::max(m_ymin, row_first - key.dy);
        const int j_last = std::min(m_ymax, row_end - 1 - key.dy);
        if (j_first > j_last) continue;
        // Keeps the target column on the grid. With columns -110 to 110 and dx = 4, sources past
        // 106 are skipped; without this check they would wrap into the next row, which another
        // band may own.
        const int k_first = std::max(m_xmin, m_xmin - key.dx);
        const int k_last = std::min(m_xmax, m_xmax - key.dx);
        const auto begin = std::lower_bound(h->changed.begin(), h->changed.end(),
                                            static_cast<std::uint32_t>(grid_index(m_xmin, j_first)));
        // Starts the second search at the first result, which holds because the end row is never
        // below the start row here. Both searches need the list in ascending order.
        const auto end = std::lower_bound(begin, h->changed.end(),
                                          static_cast<std::uint32_t>(grid_index(m_xmin, j_last + 1)));
        // The target cell sits a fixed distance from the source cell.
        const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(key.dy) * m_width_d + key.dx;
        for (auto it = begin; it != end; ++it) {
            const std::uint32_t cell = *it;
            const int j = static_cast<int>(cell / width) + m_ymin;
            const int k = static_cast<int>(cell % width) + m_xmin;
            if (k < k_first || k > k_last) continue;
            // Taken from the previous map and not the current one, so the outcome of a level
            // doesn't depend on how the tasks are timed.
            const DAX_DEM_DELTA_CELL p = h->previous[cell];
            if (!p.is_set()) continue;
            // Summed in 64 bits, because two values near the unset marker would overflow 32.
            std::int64_t cand[4] = {static_cast<std::int64_t>(p.min_rise) + t.min_rise,
                                    static_cast<std::int64_t>(p.min_fall) + t.min_fall,
                                    static_cast<std::int64_t>(p.max_rise) + t.max_rise,
                                    static_cast<std::int64_t>(p.max_fall) + t.max_fall};
            const int count = p.longwire_count + lw;
            // The extra delay applies to paths with one to five long wires, this one included. The
            // vertical part is added when the rest of the path, measured from the tapoff, changes
            // row.
            if (extra_longwire_delay && count >= 1 && count <= 5) {
                for (int i = 0; i < 4; ++i) cand[i] += m_pass.penalty_h[static_cast<std::size_t>(i)];
                if (j != 0)
                    for (int i = 0; i < 4; ++i) cand[i] += m_pass.penalty_v[static_cast<std::size_t>(i)];
            }
            const std::size_t target = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + shift);
            DAX_DEM_DELTA_CELL& u = w.current[target];
            const std::int32_t mr = dax_dem_delta_clamp(cand[2]);
            const std::int32_t mf = dax_dem_delta_clamp(cand[3]);
            // Paths are ranked by max rise plus max fall. With 300 + 280 in the cell, a candidate
            // of 290 + 295 is refused although its rise is better. A tie keeps the old path, which
            // is what lets the levels come to an end.
            if (static_cast<std::int64_t>(mr) + mf >= static_cast<std::int64_t>(u.max_rise) + u.max_fall) continue;
            // A negative delay could make a loop of wires look faster on every round, so the build
            // stops here.
            if (mr < 0) {
                dax_debug_printf("DEM: lookahead builder problem: delay < 0 at %d,%d, delay=%d,%d", k, j, mr, mf);
                DAX_INTERNAL_ERROR("new_delay.max_rise >= 0", DAX_DEM_DELTA_SOURCE);
            }
            // The four delays, the costs and the count are replaced together and so always
            // describe one and the same path.
            u.min_rise = dax_dem_delta_clamp(cand[0]);
            u.min_fall = dax_dem_delta_clamp(cand[1]);
            u.max_rise = mr;
            u.max_fall = mf;
            // The cost of the rest of the path, plus the mux charge of the tapoff, plus this
            // wire's own unit: 400 + 200 + 200 = 800.
            u.congestion_cost = dax_dem_delta_cost_sum(p.congestion_cost, t.congestion_cost, w.congestion_cost);
            u.longwire_cost = dax_dem_delta_cost_sum(p.longwire_cost, t.longwire_cost, w.longwire_cost);
            // The count is held in one byte and saturates, so it can't fall back into the range
            // that gets the extra delay.
            u.longwire_count = static_cast<std::uint8_t>(std::min(count, 255));
            if (track_paths) {
                std::vector<std::uint8_t>& path = w.current_paths[target];
                path.clear();
                // The path reads from this wire outward: its own tapoff position first, then the
                // positions of the rest, each to be looked up in the tapoffs of the type reached
                // by then.
                path.push_back(position);
                const auto& rest = h->previous_paths[cell];
                path.insert(path.end(), rest.begin(), rest.end());
            }
            changed = true;
            // Several tapoffs may improve the same cell within a level; the mark keeps it in the
            // list once.
            if (w.listed[target] == 0) {
                w.listed[target] = 1;
                changed_cells->push_back(static_cast<std::uint32_t>(target));
            }
        }
    }
    // Stored once at the end instead of at each improvement, so the tasks don't contend for the
    // shared flag.
    if (changed) m_changed.store(true);
}

// Prints the part of the map that is filled: four scans find its edges, and a table of mean max
// delays in ps follows.
void DAX_DEM_LOOKAHEAD_BODY::dump_delta_map(const DAX_DEM_DELTA_MAP& map) const
{
    if (map.current == nullptr) {
        dax_debug_printf("Delta Map %sfor %s[%s], level=%d is not loaded", "", element_name(map.element).c_str(),
                         direction_name(map.direction).c_str(), map.level);
        return;
    }
    const auto set = [&](int dx, int dy) { return map.current[grid_index(dx, dy)].is_set(); };
    // The start values double as marks for nothing found. If no cell is set they stay at 1 and -1,
    // and the loops that run from low to high do nothing.
    int xlo = 1;
    for (int dx = 1 - m_nx; dx <= 0 && xlo == 1; ++dx)
        for (int dy = 1 - m_ny; dy <= m_ny - 2; ++dy)
            if (set(dx, dy)) {
                xlo = dx;
                break;
            }
    int xhi = -1;
    for (int dx = m_nx - 1; dx >= 0 && xhi == -1; --dx)
        for (int dy = 1 - m_ny; dy <= m_ny - 2; ++dy)
            if (set(dx, dy)) {
                xhi = dx;
                break;
            }
    int yhi = -1;
    for (int dy = m_ny - 1; dy >= 0 && yhi == -1; --dy)
        for (int dx = xlo; dx <= xhi; ++dx)
            if (set(dx, dy)) {
                yhi = dy;
                break;
            }
    int ylo = 1;
    for (int dy = 1 - m_ny; dy <= 0 && ylo == 1; ++dy)
        for (int dx = xlo; dx <= xhi; ++dx)
            if (set(dx, dy)) {
                ylo = dy;
                break;
            }
    dax_debug_printf("Delta Map %sfor %s[%s], level=%d, range: (%d,%d)=(%d,%d)", "", element_name(map.element).c_str(),
                     direction_name(map.direction).c_str(), map.level, xlo, ylo, xhi, yhi);
    std::string line = "    ";
    char text[32];
    for (int dx = xlo; dx <= xhi; ++dx) {
        std::snprintf(text, sizeof text, "%4d ", dx);
        line += text;
    }
    dax_debug_printf("%s", line.c_str());
    // Goes from high to low dy, so that up on the printed page is up on the device.
    for (int dy = yhi; dy >= ylo; --dy) {
        std::snprintf(text, sizeof text, "%3d ", dy);
        line = text;
        for (int dx = xlo; dx <= xhi; ++dx) {
            const DAX_DEM_DELTA_CELL& c = map.current[grid_index(dx, dy)];
            // A dot marks the origin.
            const char mark = dx == 0 && dy == 0 ? '.' : ' ';
            if (c.is_set()) std::snprintf(text, sizeof text, "%4d%c", (c.max_rise + c.max_fall) / 2, mark);
            else std::snprintf(text, sizeof text, "  --%c", mark);
            line += text;
        }
        dax_debug_printf("%s", line.c_str());
    }
}

// Looks at the deltas that two places on the device can have and leaves the margin of the working
// grid out. It reports unset cells but doesn't stop the build.
void DAX_DEM_LOOKAHEAD_BODY::check_delta_map(const DAX_DEM_DELTA_MAP& map) const
{
    if (map.current == nullptr) {
        dax_debug_printf("Cannot check Delta Map for %s[%s], level=%d is not loaded", element_name(map.element).c_str(),
                         direction_name(map.direction).c_str(), map.level);
        return;
    }
    dax_debug_printf("Check Delta Map for %s[%s], level=%d", element_name(map.element).c_str(),
                     direction_name(map.direction).c_str(), map.level);
    for (int dy = 1 - m_ny; dy <= m_ny - 1; ++dy)
        for (int dx = 1 - m_nx; dx <= m_nx - 1; ++dx)
            if (!map.current[grid_index(dx, dy)].is_set())
                dax_debug_printf("   delta (%d,%d) has not been set, time to increase the delta buffer!", dx, dy);
}

// Copies the inner part of the working maps into compact arrays of delays in seconds, and
// publishes them in m_delta_delay and m_delta_cost under a key of flag, direction and element. It
// leaves the records without maps, so it can run once per pass.
void DAX_DEM_LOOKAHEAD_BODY::build_result_maps(bool long_wires)
{
    const std::uint8_t flag = long_wires ? 1 : 0;
    const std::size_t d = delta_cells();
    const int row = 2 * m_nx - 1;
    // Row by row from the lowest dy, without the margin of the working grid. With m_nx = m_ny =
    // 100 a row has 199 cells and delta (0,0) is cell 99 * 199 + 99 = 19800.
    const auto cell_of = [this, row](int dx, int dy) {
        return static_cast<std::size_t>(dy + m_ny - 1) * row + static_cast<std::size_t>(dx + m_nx - 1);
    };
    // The pass's arrays live in one block: the delay arrays of the PLACER
    // map and of every wire type, then their cost arrays. They replace the
    // arrays an earlier pass with the same flag built.
    std::vector<DAX_DEM_DELTA_KEY> earlier;
    // The keys are gathered first, as erasing from a table while walking it could upset the walk.
    for (const auto& entry : m_delta_delay)
        if (entry.first.long_wires == flag) earlier.push_back(entry.first);
    for (const DAX_DEM_DELTA_KEY& key : earlier) {
        m_delta_delay.erase(key);
        m_delta_cost.erase(key);
    }
    const std::size_t arrays = m_wire_types.size() + 1;
    // The entries that point into the old block are gone by now, so it can be freed. Freeing it
    // before the new one is allocated keeps the peak at one block.
    m_delta_blocks[flag].reset();
    m_delta_blocks[flag].reset(dax_dem_delta_allocate(arrays * d * (sizeof(DAX_DEM_DELAY) + sizeof(DAX_DEM_DELTA_COST))));
    auto* const delays = reinterpret_cast<DAX_DEM_DELAY*>(m_delta_blocks[flag].get());
    auto* const costs = reinterpret_cast<DAX_DEM_DELTA_COST*>(delays + arrays * d);
    std::size_t next_array = 0;
    // Hands out the next slot of the block and enters it in both tables. The block has room for
    // exactly one PLACER slot and one per wire type, so another call would run past the end.
    const auto allocate = [&](const DAX_DEM_DELTA_KEY& key, DAX_DEM_DELAY** delay, DAX_DEM_DELTA_COST** cost) {
        *delay = delays + next_array * d;
        *cost = costs + next_array * d;
        ++next_array;
        m_delta_delay.insert(key, *delay);
        m_delta_cost.insert(key, *cost);
    };

    // PLACER map.
    dax_debug_printf("DEM: Building placer lookahead (merging all maps) use_longwires=%d", flag);
    struct FIRST_HOP {
        int direction;
        std::uint16_t element;
        int dy;
        int dx;
    };
    std::vector<FIRST_HOP> hops;
    std::set<std::tuple<int, int, int, int>> seen;
    // Gathers the distinct ways out of a LAB_RE. Many of them share the same wire type and offset,
    // and a repeat would add work for every cell of the PLACER map without changing it.
    for (MOLP_GID s : m_molp_route_info->gids(DAX_DEM_ELEMENT_LAB_RE)) {
        const MOLP_ROUTE_ELEMENT* se = m_molp_route_info->get_route_element(s);
        int x0 = 0;
        int y0 = 0;
        m_molp_route_info->get_driver_location(s, &x0, &y0);
        for (int pos = 0; pos < se->get_fanout_size(); ++pos) {
            const MOLP_GID f = se->get_fanout(pos);
            const MOLP_ROUTE_ELEMENT* fe = m_molp_route_info->get_route_element(f);
            // Fanouts of a type this pass doesn't track have no map to look up, so the loop below
            // can use the record without a null test.
            if (fe == nullptr || wire_type_record(fe->get_element_enum(), fe->get_direction()) == nullptr) continue;
            int x1 = 0;
            int y1 = 0;
            m_molp_route_info->get_driver_location(f, &x1, &y1);
            if (seen.insert({fe->get_direction(), fe->get_element_enum(), y1 - y0, x1 - x0}).second)
                hops.push_back({fe->get_direction(), fe->get_element_enum(), y1 - y0, x1 - x0});
        }
    }
    dax_debug_printf("DEM:    LAB_RE fans out to:");
    for (const FIRST_HOP& h : hops)
        dax_debug_printf("   %s [%s] at (%d,%d)", element_name(h.element).c_str(), direction_name(h.direction).c_str(),
                         h.dx, h.dy);
    const DAX_DEM_DELTA_KEY placer_key{flag, DAX_DEM_DIRECTION_PLACER, DAX_DEM_ELEMENT_PLACER};
    DAX_DEM_DELAY* placer = nullptr;
    DAX_DEM_DELTA_COST* placer_cost = nullptr;
    allocate(placer_key, &placer, &placer_cost);
    DAX_DEM_DELTA_MAP* placer_record = nullptr;
    if (m_debug) {
        auto record = std::make_unique<DAX_DEM_DELTA_MAP>();
        record->element = DAX_DEM_ELEMENT_PLACER;
        record->direction = DAX_DEM_DIRECTION_PLACER;
        if (m_track_paths) {
            record->current_paths.assign(d, {});
            record->first_hops.assign(d, {});
        }
        // The raw pointer stays good after the move, as the object itself doesn't move.
        placer_record = record.get();
        m_debug_paths[placer_key] = std::move(record);
    }
    // Each index fills its own row of the output, and the working maps are read and not changed.
    dax_parallel_for(1 - m_ny, m_ny, [&](int dy) {
        for (int dx = 1 - m_nx; dx <= m_nx - 1; ++dx) {
            const std::size_t at = cell_of(dx, dy);
            DAX_DEM_DELAY& out = placer[at];
            // A delta that no first hop can serve keeps this value.
            out = dax_dem_unreached_delay();
            placer_cost[at] = {};
            for (const FIRST_HOP& h : hops) {
                const DAX_DEM_DELTA_MAP* w = wire_type_record(h.element, h.direction);
                // What is left of the delta after the first hop: for a target at (10,3) and a hop
                // at (2,0), the wire's map is read at (8,3).
                const int wx = dx - h.dx;
                const int wy = dy - h.dy;
                if (!in_grid(wx, wy)) continue;
                const DAX_DEM_DELTA_CELL& c = w->current[grid_index(wx, wy)];
                if (!c.is_set()) continue;
                const float ps = static_cast<float>(c.max_rise) + static_cast<float>(c.max_fall);
                // Keeps the least sum of max rise and max fall, with the candidate scaled from ps
                // to seconds for the comparison. On a tie the hop found first stays.
                if (static_cast<double>(out.max_rise) + out.max_fall <= static_cast<double>(ps) * 1e-12) continue;
                out = {c.min_rise * 1e-12f, c.min_fall * 1e-12f, c.max_rise * 1e-12f, c.max_fall * 1e-12f};
                // Costs are scaled like the delays, so 200 units become 2e-10.
                placer_cost[at] = {c.congestion_cost * 1e-12f, c.longwire_cost * 1e-12f};
                if (placer_record != nullptr && m_track_paths) {
                    placer_record->current_paths[at] = w->current_paths[grid_index(wx, wy)];
                    placer_record->first_hops[at] = {h.element, h.direction};
                }
            }
        }
    });
    m_placer_delta[flag] = placer;

    // LAB_LINE delay.
    GOU_DELAY labline = m_model->get_element_delay(DAX_DEM_ELEMENT_LAB_LINE);
    // No real delay comes near a second, so a larger value means the model has none for the
    // element and the mean over the device's LAB lines takes its place.
    if (labline.get_max_rise() > 1.0f) {
        dax_debug_printf("DEM: computing average LAB_LINE delay locally");
        GOU_DELAY sum = GOU_DELAY::make(0, 0, 0, 0);
        for (MOLP_GID g : m_molp_route_info->gids(DAX_DEM_ELEMENT_LAB_LINE)) {
            const GOU_DELAY one = m_model->get_wire_class_delay(m_model->get_wire_class(g));
            for (std::size_t i = 0; i < 8; ++i) sum.values[i] += one.values[i];
        }
        const int count = m_molp_route_info->get_element_count(DAX_DEM_ELEMENT_LAB_LINE);
        // Stops the build rather than divide by zero.
        if (count == 0) DAX_INTERNAL_ERROR("::gen_compare_floats(value,0.0f) != 0", DAX_DEM_DELTA_SOURCE);
        for (std::size_t i = 0; i < 8; ++i) sum.values[i] /= static_cast<float>(count);
        labline = sum;
    }
    dax_debug_printf("DEM: GOU LAB_LINE: %.0f,%.0f", labline.get_max_rise() * 1e12, labline.get_max_fall() * 1e12);

    // Router maps.
    for (const DAX_DEM_WIRE_TYPE& t : m_wire_types) {
        DAX_DEM_DELTA_MAP& w = *wire_type_record(t.element, t.direction);
        dax_debug_printf("DEM: Building router lookahead for %s [%s] longwires=%d", element_name(t.element).c_str(),
                         direction_name(t.direction).c_str(), flag);
        const DAX_DEM_DELTA_KEY key{flag, t.direction, t.element};
        DAX_DEM_DELAY* delay = nullptr;
        DAX_DEM_DELTA_COST* cost = nullptr;
        allocate(key, &delay, &cost);
        dax_parallel_for(1 - m_ny, m_ny, [&](int dy) {
            for (int dx = 1 - m_nx; dx <= m_nx - 1; ++dx) {
                const std::size_t at = cell_of(dx, dy);
                const DAX_DEM_DELTA_CELL& c = w.current[grid_index(dx, dy)];
                if (!c.is_set()) {
                    delay[at] = dax_dem_unreached_delay();
                    cost[at] = {};
                    dax_debug_printf("WARNING:    (%d,%d) has no delta value, this should never happen!", dx, dy);
                    continue;
                }
                DAX_DEM_DELAY v{c.min_rise * 1e-12f, c.min_fall * 1e-12f, c.max_rise * 1e-12f, c.max_fall * 1e-12f};
                int congestion = c.congestion_cost;
                int longwire = c.longwire_cost;
                // The working map counts the wire itself, which is taken off here with its
                // full-length delay and its own costs, leaving the rest of the path. A max rise of
                // 900 ps with a full length of 250 and a LAB line of 80 ends as 900 - 250 + 80 =
                // 730.
                if (m_pass.subtract_first_hop) {
                    v.min_rise -= w.full_length.min_rise;
                    v.min_fall -= w.full_length.min_fall;
                    v.max_rise -= w.full_length.max_rise;
                    v.max_fall -= w.full_length.max_fall;
                    // Held at zero, because a saturated cost may no longer contain the whole of
                    // what is subtracted.
                    congestion = std::max(congestion - w.congestion_cost, 0);
                    longwire = std::max(longwire - w.longwire_cost, 0);
                }
                // Adds the last hop, the LAB line, with one congestion unit of its own.
                if (m_pass.add_labline) {
                    v.min_rise += labline.get_min_rise();
                    v.min_fall += labline.get_min_fall();
                    v.max_rise += labline.get_max_rise();
                    v.max_fall += labline.get_max_fall();
                    congestion = std::min(congestion + m_congestion_cost, 0xffff);
                }
                delay[at] = v;
                cost[at] = {static_cast<float>(congestion) * 1e-12f, static_cast<float>(longwire) * 1e-12f};
            }
        });
        if (m_debug) {
            std::unique_ptr<DAX_DEM_DELTA_MAP>& slot = m_debug_paths[key];
            // An earlier pass with the same key may have left a record, which is then refilled.
            if (!slot) slot = std::make_unique<DAX_DEM_DELTA_MAP>();
            DAX_DEM_DELTA_MAP& record = *slot;
            // Tapoffs are copied because the wire type table is cleared at the end of the pass,
            // while paths hold mere positions that mean nothing without them.
            record.tapoff_index = w.tapoff_index;
            record.tapoffs = w.tapoffs;
            record.element = w.element;
            record.direction = w.direction;
            if (m_track_paths) {
                record.current_paths.assign(d, {});
                dax_parallel_for(1 - m_ny, m_ny, [&](int dy) {
                    for (int dx = 1 - m_nx; dx <= m_nx - 1; ++dx)
                        record.current_paths[cell_of(dx, dy)] = w.current_paths[grid_index(dx, dy)];
                });
            }
        }
        // The working block may be released or refilled after this, so the record must not keep
        // pointing into it.
        w.current = w.previous = nullptr;
        w.listed = {};
        w.changed = {};
        if (m_track_paths) {
            w.current_paths.clear();
            w.previous_paths.clear();
        }
    }
}
