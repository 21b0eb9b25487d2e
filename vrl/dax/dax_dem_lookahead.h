#pragma once
// The routing lookahead of the delay estimation model: local maps (the best
// delay from a block's outputs to the LAB_LINEs in a square box around it,
// one map per distinct neighbourhood) and delta maps (the best delay from a
// wire type, or from a block output, to a LAB_LINE at an offset), built from
// the device routing graph and the fast-delay model or borrowed from the
// vectors the fast-delay model stores.
//
// Built on one thread that fans out TBB loops; afterwards the lookups only
// read and may run on any number of threads.
#include "h/vek_hash_lite.h"
#include "vrl/dax/dax_dem.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GOU_TIMING_MODEL;
class MOLP_DIE_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
struct GOU_DELAY;

// Element and direction codes the lookahead gives meaning to.
inline constexpr std::uint16_t DAX_DEM_ELEMENT_LAB_LINE = 279;
inline constexpr std::uint16_t DAX_DEM_ELEMENT_WIRE_MUX = 280;
inline constexpr std::uint16_t DAX_DEM_ELEMENT_LAB_RE = 282;
inline constexpr std::uint16_t DAX_DEM_ELEMENT_GAPH = 287;
inline constexpr std::uint16_t DAX_DEM_ELEMENT_PLACER = 3488;
inline constexpr int DAX_DEM_NUM_ELEMENT_CODES = 3489;
inline constexpr int DAX_DEM_DIRECTION_UNSUPPORTED = 8;
inline constexpr int DAX_DEM_DIRECTION_PLACER = 9;
inline constexpr int DAX_DEM_NUM_DIRECTIONS = 10;
inline constexpr std::int32_t DAX_DEM_DELTA_UNSET = (1 << 29) - 1;
// The delay, in seconds, of a lookahead cell no route reaches.
inline constexpr float DAX_DEM_LOOKAHEAD_UNREACHED_S = 1.0f;
inline DAX_DEM_DELAY dax_dem_unreached_delay()
{
    return {DAX_DEM_LOOKAHEAD_UNREACHED_S, DAX_DEM_LOOKAHEAD_UNREACHED_S, DAX_DEM_LOOKAHEAD_UNREACHED_S,
            DAX_DEM_LOOKAHEAD_UNREACHED_S};
}
inline constexpr std::int16_t DAX_DEM_PS_UNREACHED = 0x7fff;

// Key of a delta map: (long-wire flag, direction, element).
struct DAX_DEM_DELTA_KEY {
    std::uint8_t long_wires = 0;
    std::int32_t direction = 0;
    std::uint16_t element = 0;
    friend bool operator==(const DAX_DEM_DELTA_KEY&, const DAX_DEM_DELTA_KEY&) = default;
};

template <>
struct VEK_OPS<DAX_DEM_DELTA_KEY> {
    static std::uint32_t hash(const DAX_DEM_DELTA_KEY& k)
    {
        return static_cast<std::uint32_t>(k.element) * 7u + static_cast<std::uint32_t>(k.direction) * 3u +
               k.long_wires;
    }
    static bool equal(const DAX_DEM_DELTA_KEY& a, const DAX_DEM_DELTA_KEY& b) { return a == b; }
};

// A wire type of a delta build pass: (element, direction).
struct DAX_DEM_WIRE_TYPE {
    std::uint16_t element = 0;
    std::int32_t direction = 0;
    friend bool operator==(const DAX_DEM_WIRE_TYPE&, const DAX_DEM_WIRE_TYPE&) = default;
};

template <>
struct VEK_OPS<DAX_DEM_WIRE_TYPE> {
    static std::uint32_t hash(const DAX_DEM_WIRE_TYPE& k)
    {
        return static_cast<std::uint32_t>(k.element) * 7u + static_cast<std::uint32_t>(k.direction);
    }
    static bool equal(const DAX_DEM_WIRE_TYPE& a, const DAX_DEM_WIRE_TYPE& b) { return a == b; }
};

// Key of a tapoff: target (direction, element) and offset (dy, dx).
struct DAX_DEM_TAPOFF_KEY {
    std::int32_t direction = 0;
    std::uint16_t element = 0;
    std::int32_t dy = 0;
    std::int32_t dx = 0;
    friend bool operator==(const DAX_DEM_TAPOFF_KEY&, const DAX_DEM_TAPOFF_KEY&) = default;
};

// Boost's hash_combine of dx, dy, element and direction from seed 0, in
// 32-bit arithmetic.
DAX_EXPORT std::uint32_t dax_dem_tapoff_hash(const DAX_DEM_TAPOFF_KEY& key);

template <>
struct VEK_OPS<DAX_DEM_TAPOFF_KEY> {
    static std::uint32_t hash(const DAX_DEM_TAPOFF_KEY& k) { return dax_dem_tapoff_hash(k); }
    static bool equal(const DAX_DEM_TAPOFF_KEY& a, const DAX_DEM_TAPOFF_KEY& b) { return a == b; }
};

// One cell of a delta working map: picosecond delays, 16-bit costs and the
// number of longwires of its route.
struct DAX_DEM_DELTA_CELL {
    std::int32_t min_rise = DAX_DEM_DELTA_UNSET;
    std::int32_t min_fall = DAX_DEM_DELTA_UNSET;
    std::int32_t max_rise = DAX_DEM_DELTA_UNSET;
    std::int32_t max_fall = DAX_DEM_DELTA_UNSET;
    std::uint16_t congestion_cost = 0;
    std::uint16_t longwire_cost = 0;
    std::uint8_t longwire_count = 0;
    bool is_set() const { return max_rise != DAX_DEM_DELTA_UNSET; }
};

struct DAX_DEM_TAPOFF {
    std::int32_t min_rise = 0;
    std::int32_t min_fall = 0;
    std::int32_t max_rise = 0;
    std::int32_t max_fall = 0;
    std::uint16_t congestion_cost = 0;
    std::uint16_t longwire_cost = 0;
};

// A delta cost cell: congestion cost and longwire cost in seconds.
struct DAX_DEM_DELTA_COST {
    float congestion = 0.0f;
    float longwire = 0.0f;
};

// The working record of one wire type during a delta build pass; also the
// debug path record of a result map.
struct DAX_DEM_DELTA_MAP {
    std::uint16_t element = 0;
    std::int32_t direction = 0;
    // Two halves of the pass's working block: the current level's cells and
    // the previous level's.
    DAX_DEM_DELTA_CELL* current = nullptr;
    DAX_DEM_DELTA_CELL* previous = nullptr;
    std::vector<DAX_DEM_TAPOFF> tapoffs;
    VEK_HASH_LITE<DAX_DEM_TAPOFF_KEY, std::uint8_t> tapoff_index;
    std::int32_t level = 0;
    std::int32_t preferred_length = 0;
    std::uint64_t wire_count = 0;
    std::uint16_t congestion_cost = 0;
    std::uint16_t longwire_cost = 0;
    std::vector<std::vector<std::uint8_t>> current_paths;
    std::vector<std::vector<std::uint8_t>> previous_paths;
    DAX_DEM_DELAY full_length;
    // Per PLACER cell: the (direction, element) of the route's first hop.
    std::vector<DAX_DEM_WIRE_TYPE> first_hops;
    // The cells (grid indices, ascending) that the last level changed:
    // cells only improve, so a relaxation needs to read no others.
    std::vector<std::uint32_t> changed;
    // One byte a cell: set while the running level has listed the cell as
    // changed, so that a band lists each cell once.
    std::vector<std::uint8_t> listed;
};

// Four 16-bit picosecond delays: min rise, min fall, max rise, max fall.
struct DAX_DEM_PS_DELAY {
    std::int16_t min_rise = DAX_DEM_PS_UNREACHED;
    std::int16_t min_fall = DAX_DEM_PS_UNREACHED;
    std::int16_t max_rise = DAX_DEM_PS_UNREACHED;
    std::int16_t max_fall = DAX_DEM_PS_UNREACHED;
};

struct DAX_DEM_SECTOR_CELL {
    std::int16_t sector = -1;
    std::uint32_t hash = 0;
    std::int16_t x_offset = 0;
    std::int16_t y_offset = 0;
};

// The working record of one routing wire during the local build.
struct DAX_DEM_WIRE_MAP {
    std::uint32_t gid = 0;
    std::uint32_t delay_gid = 0;
    std::int16_t driver_x = 0;
    std::int16_t driver_y = 0;
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t level = 0;
    // The level at the start of the current pass (read by other wires).
    std::int16_t pass_level = 0;
    // area entries: current first, then previous.
    std::unique_ptr<DAX_DEM_PS_DELAY[]> entries;
    DAX_DEM_PS_DELAY base;
    std::unique_ptr<std::vector<std::uint32_t>[]> paths; // 2 * area with path tracking
};

// Frees a block of built delta arrays.
struct DAX_EXPORT DAX_DEM_BLOCK_FREE {
    void operator()(std::byte* block) const noexcept;
};

// What a check of stored lookahead vectors found.
struct DAX_DEM_STORED_LOOKAHEAD {
    bool ok = false;
    std::string problem;   // why the vectors were refused
    int nlocal = 0;
    int ndelta = 0;
};

// Checks the stored vectors against a grid of nx * ny and a box of `box`:
// the map data holds nx * ny local indices (-1 or below the local map count)
// and whole key triples (element below 3489, direction 0..9, flag 0 or 1), and
// the delay data exactly 4 * nlocal * area + 6 * ndelta * D words. Reads
// nothing outside the two vectors.
DAX_EXPORT DAX_DEM_STORED_LOOKAHEAD dax_dem_check_stored_lookahead(const std::vector<std::int32_t>& map_data,
                                                                 const std::vector<float>& delay_data, int nx,
                                                                 int ny, int box);

class DAX_EXPORT DAX_DEM_LOOKAHEAD_BODY final : public DAX_DEM_LOOKAHEAD {
public:
    // Over the current device's die.
    explicit DAX_DEM_LOOKAHEAD_BODY(bool default_family);
    // Over a die of the caller's (tools, tests and benchmarks).
    DAX_DEM_LOOKAHEAD_BODY(bool default_family, MOLP_DIE_INFO* die);
    ~DAX_DEM_LOOKAHEAD_BODY() override;
    DAX_DEM_LOOKAHEAD_BODY(const DAX_DEM_LOOKAHEAD_BODY&) = delete;
    DAX_DEM_LOOKAHEAD_BODY& operator=(const DAX_DEM_LOOKAHEAD_BODY&) = delete;

    void initialize(const GOU_TIMING_MODEL* model) override;
    void build_all(const GOU_TIMING_MODEL* model, int n_threads) override;
    void serialize(std::vector<std::int32_t>& map_data, std::vector<float>& delay_data) const override;
    // The lookups are defined here so that a caller holding the body gets
    // them inlined (the DEM body keeps this final type for its placer
    // queries). A local lookup reads the source's map number and the cell.
    const DAX_DEM_DELAY* get_local_delay(int x1, int y1, int x2, int y2) const override
    {
        if (m_local_data == nullptr || m_local_index == nullptr) return nullptr;
        // A source off the grid has no index entry to read.
        if (x1 < 0 || y1 < 0 || x1 >= m_nx || y1 >= m_ny) return nullptr;
        const std::int64_t column = static_cast<std::int64_t>(x2) - x1 + m_box;
        const std::int64_t row = static_cast<std::int64_t>(y2) - y1 + m_box;
        if (static_cast<std::uint64_t>(column) > static_cast<std::uint64_t>(2 * m_box) ||
            static_cast<std::uint64_t>(row) > static_cast<std::uint64_t>(2 * m_box))
            return nullptr;
        const std::int32_t map = m_local_index[x1 + static_cast<std::size_t>(y1) * m_nx];
        if (map < 0 || map >= m_nlocal) return nullptr;
        return m_local_data + static_cast<std::size_t>(map) * m_area + static_cast<std::size_t>(row) * m_width +
               static_cast<std::size_t>(column);
    }
    // Once the cache exists, a delta lookup is three range tests, two loads
    // from the (hot) cache and the address of the cell.
    const DAX_DEM_DELAY* get_delta_delay(std::uint16_t element, int direction, std::uint8_t long_wires, int x1,
                                         int y1, int x2, int y2) const override
    {
        if (m_cache_blocks == nullptr)
            return get_delta_delay_from_table(element, direction, long_wires, x2 - x1, y2 - y1);
        const CACHE_PAIR* pair = cache_pair(element, direction, long_wires);
        return pair != nullptr ? delta_cell(pair->delay, x1, y1, x2, y2) : nullptr;
    }
    // An offset beyond the device span is an internal error.
    const DAX_DEM_DELAY* get_placer_delta_delay(int x1, int y1, int x2, int y2,
                                                std::uint8_t long_wires) const override
    {
        if (long_wires > 1 || m_placer_delta[long_wires] == nullptr) return nullptr;
        const std::int64_t column = static_cast<std::int64_t>(x2) - x1 + m_delta_half_x;
        const std::int64_t row = static_cast<std::int64_t>(y2) - y1 + m_delta_half_y;
        if (static_cast<std::uint64_t>(column) >= static_cast<std::uint64_t>(m_delta_row) ||
            static_cast<std::uint64_t>(row) >= static_cast<std::uint64_t>(m_delta_rows))
            report_placer_offset_off_span(column);
        return m_placer_delta[long_wires] + (row * m_delta_row + column);
    }
    const DAX_DEM_DELTA_COST* get_delta_cost(std::uint16_t element, int direction, std::uint8_t long_wires, int x1,
                                             int y1, int x2, int y2) const override
    {
        if (m_cache_blocks == nullptr)
            return get_delta_cost_from_table(element, direction, long_wires, x2 - x1, y2 - y1);
        const CACHE_PAIR* pair = cache_pair(element, direction, long_wires);
        return pair != nullptr ? delta_cell(pair->cost, x1, y1, x2, y2) : nullptr;
    }

    // ---- the builds --------------------------------------------------------
    void build_local_lookahead(const GOU_TIMING_MODEL* model, int n_threads);
    void build_delta_lookahead(const GOU_TIMING_MODEL* model, int n_threads, bool long_wires);
    void cache_delta_maps();
    void free_delta_cache();
    // Writes "dax_dem_lookahead.dat" into the working folder.
    void save() const;
    // The H wires on the far side of a gap element and, when asked, the
    // delay of the crossing into each; the number of H wires.
    static int find_gap_crossings(std::vector<std::uint32_t>& h_wires, std::vector<GOU_DELAY>* delays,
                                  std::uint32_t gap_gid, std::uint32_t debug_gid, const GOU_TIMING_MODEL* model,
                                  const MOLP_ROUTE_INFO* route_info);
    // The delta lookups without the pointer cache.
    const DAX_DEM_DELAY* get_delta_delay_from_table(std::uint16_t element, int direction, std::uint8_t long_wires,
                                                    int dx, int dy) const;
    const DAX_DEM_DELTA_COST* get_delta_cost_from_table(std::uint16_t element, int direction,
                                                        std::uint8_t long_wires, int dx, int dy) const;

    // ---- state, for the DEM, tools and tests ---------------------------------
    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    int get_box_size() const { return m_box; }
    int get_nlocal() const { return m_nlocal; }
    int get_num_delta_maps() const { return static_cast<int>(m_delta_delay.size()); }
    std::uint16_t get_congestion_cost() const { return m_congestion_cost; }
    float get_shortwire_threshold() const { return m_shortwire_threshold; }
    float get_longwire_threshold() const { return m_longwire_threshold; }
    bool local_maps_borrowed() const { return m_local_borrowed; }
    bool delta_maps_borrowed() const { return m_delta_borrowed; }
    int get_local_index(int x, int y) const;
    const DAX_DEM_DELAY* get_local_record(int map, int dx, int dy) const;
    // The delta keys, in table order.
    std::vector<DAX_DEM_DELTA_KEY> get_delta_keys() const;
    const DAX_DEM_DELTA_MAP* get_debug_path_record(const DAX_DEM_DELTA_KEY& key) const;
    // Cells of a delta array.
    std::size_t delta_cells() const { return static_cast<std::size_t>(2 * m_nx - 1) * (2 * m_ny - 1); }
    // The name of an element or direction code in debug lines.
    static std::string element_name(int element);
    static std::string direction_name(int direction);

private:
    struct WIRE_TYPE_LIST;
    void construct(bool default_family, MOLP_DIE_INFO* die);
    // The internal error of a placer offset beyond the span: the x offset's
    // when COLUMN is outside, else the y offset's.
    [[noreturn]] void report_placer_offset_off_span(std::int64_t column) const;
    bool use_stored(const GOU_TIMING_MODEL* model, bool build_local, bool build_delta);

    // local build
    void build_sector_map();
    void fill_sector(int sector, std::uint32_t hash, int x0, int y0, int x1, int y1);
    std::uint32_t compute_location_key(int x, int y) const;
    void build_local_map_set();
    void write_local_map_echo() const;
    void build_wire_maps(const std::vector<std::uint32_t>& working_set, std::uint32_t debug_gid);
    void build_l1_map(DAX_DEM_WIRE_MAP& map, std::uint32_t debug_gid);
    void build_ln_map(DAX_DEM_WIRE_MAP& map, int level, std::uint32_t debug_gid);
    void snapshot_wire_map(DAX_DEM_WIRE_MAP& map);
    void reset_local_maps();
    void merge_block_row(int row, std::uint16_t kind, int debug_x, int debug_y);
    void dump_local_lookahead(int x, int y) const;
    // as_level_began: the map as the running level began (its snapshot), the
    // only part another wire's build may read while levels are built.
    void dump_wire_map(const DAX_DEM_WIRE_MAP& map, bool as_level_began = false) const;
    DAX_DEM_WIRE_MAP* find_wire_map(std::uint32_t gid);
    DAX_DEM_DELAY* local_record(int x1, int y1, int x2, int y2);

    // delta build
    void compute_congestion_cost();
    void build_level1_delta_map(int index);
    // Relaxes the current rows [row_first, row_end) of one wire type through
    // its tapoffs into the previous level's maps; adds the cells it changed
    // to `changed`, once each, in no order.
    void relax_delta_map(int index, int row_first, int row_end, std::vector<std::uint32_t>* changed);
    // The rows [first, end) that relaxing a wire type can write this level.
    std::array<std::int32_t, 2> delta_rows_written(int index) const;
    void dump_delta_map(const DAX_DEM_DELTA_MAP& map) const;
    void check_delta_map(const DAX_DEM_DELTA_MAP& map) const;
    void build_result_maps(bool long_wires);
    DAX_DEM_DELTA_MAP* wire_type_record(std::uint16_t element, int direction);
    const DAX_DEM_DELTA_MAP* wire_type_record(std::uint16_t element, int direction) const;
    std::size_t grid_index(int dx, int dy) const
    {
        return static_cast<std::size_t>(dy - m_ymin) * m_width_d + static_cast<std::size_t>(dx - m_xmin);
    }
    bool in_grid(int dx, int dy) const { return dx >= m_xmin && dx <= m_xmax && dy >= m_ymin && dy <= m_ymax; }
    void free_tables();

    // stored data
    void borrow_stored(const GOU_TIMING_MODEL* model, const DAX_DEM_STORED_LOOKAHEAD& stored, bool borrow_local,
                       bool borrow_delta);

    bool m_local_borrowed = false;
    bool m_delta_borrowed = false;
    const std::int32_t* m_local_index = nullptr;
    const DAX_DEM_DELAY* m_local_data = nullptr;
    std::vector<std::int32_t> m_own_local_index;
    std::vector<DAX_DEM_DELAY> m_own_local_data;
    std::vector<std::vector<std::uint32_t>> m_local_paths;
    VEK_HASH_LITE<DAX_DEM_DELTA_KEY, const DAX_DEM_DELAY*> m_delta_delay;
    VEK_HASH_LITE<DAX_DEM_DELTA_KEY, const DAX_DEM_DELTA_COST*> m_delta_cost;
    const DAX_DEM_DELAY* m_placer_delta[2] = {nullptr, nullptr};
    // The arrays the two passes built, one block a long-wire flag.
    std::unique_ptr<std::byte, DAX_DEM_BLOCK_FREE> m_delta_blocks[2];
    // The working maps of a delta pass, two halves a wire type; the pass with
    // long wires keeps them for the pass without, which frees them.
    std::unique_ptr<std::byte, DAX_DEM_BLOCK_FREE> m_working_block;
    std::size_t m_working_bytes = 0;
    struct CACHE_PAIR {
        const DAX_DEM_DELAY* delay;
        const DAX_DEM_DELTA_COST* cost;
    };
    std::vector<CACHE_PAIR*> m_delta_cache;
    // m_delta_cache's entries while it is filled, else null.
    CACHE_PAIR* const* m_cache_blocks = nullptr;
    // The pair of a cached key; null for a key outside the cache.
    const CACHE_PAIR* cache_pair(std::uint16_t element, int direction, std::uint8_t long_wires) const
    {
        if (element >= DAX_DEM_NUM_ELEMENT_CODES || static_cast<unsigned>(direction) >= DAX_DEM_NUM_DIRECTIONS ||
            long_wires > 1)
            return nullptr;
        const CACHE_PAIR* block = m_cache_blocks[element];
        return block != nullptr ? block + (long_wires + 2 * direction) : nullptr;
    }
    // The cell of the offset (x2 - x1, y2 - y1) of a delta array; null for
    // no array or an offset beyond the device span.
    template <typename CELL>
    const CELL* delta_cell(const CELL* array, int x1, int y1, int x2, int y2) const
    {
        const std::int64_t column = static_cast<std::int64_t>(x2) - x1 + m_delta_half_x;
        const std::int64_t row = static_cast<std::int64_t>(y2) - y1 + m_delta_half_y;
        if (array == nullptr || static_cast<std::uint64_t>(column) >= static_cast<std::uint64_t>(m_delta_row) ||
            static_cast<std::uint64_t>(row) >= static_cast<std::uint64_t>(m_delta_rows))
            return nullptr;
        return array + (row * m_delta_row + column);
    }
    // The delta array's shape: nx - 1, ny - 1, 2 nx - 1 cells a row and
    // 2 ny - 1 rows.
    std::int64_t m_delta_half_x = 0;
    std::int64_t m_delta_half_y = 0;
    std::int64_t m_delta_row = 0;
    std::int64_t m_delta_rows = 0;

    int m_nx = 0;
    int m_ny = 0;
    int m_box = 10;
    int m_width = 21;
    int m_area = 441;
    int m_levels = 5;
    bool m_debug = false;
    bool m_track_paths = false;

    MOLP_DIE_INFO* m_molp_die_info = nullptr;
    const MOLP_PLACE_INFO* m_molp_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_molp_route_info = nullptr;
    const GOU_TIMING_MODEL* m_model = nullptr;

    std::vector<DAX_DEM_SECTOR_CELL> m_sector_map;
    std::vector<DAX_DEM_WIRE_MAP> m_wire_maps;
    VEK_HASH_LITE<std::uint32_t, std::uint32_t> m_wire_map_table;
    std::vector<bool> m_gids_to_load;
    std::vector<bool> m_blocks_to_build;
    int m_nlocal = 0;
    std::int32_t m_start_time = 0;

    // delta build
    std::uint16_t m_congestion_cost = 0;
    VEK_HASH_LITE<DAX_DEM_WIRE_TYPE, std::unique_ptr<DAX_DEM_DELTA_MAP>> m_wire_type_table;
    std::vector<DAX_DEM_WIRE_TYPE> m_wire_types;
    VEK_HASH_LITE<DAX_DEM_DELTA_KEY, std::unique_ptr<DAX_DEM_DELTA_MAP>> m_debug_paths;
    float m_shortwire_threshold = 0.3f;
    float m_longwire_threshold = 0.01f;
    std::int32_t m_xmin = 0;
    std::int32_t m_xmax = 0;
    std::int32_t m_ymin = 0;
    std::int32_t m_ymax = 0;
    std::int32_t m_width_d = 0;
    std::int32_t m_height_d = 0;
    std::int32_t m_size_d = 0;
    // Switches and state of the pass in progress.
    struct PASS {
        bool long_wires = false;
        bool full_length_shortwires = false;
        bool full_length_longwires = true;
        bool subtract_first_hop = true;
        bool add_labline = true;
        bool wiremux_switch = true;
        bool use_longwire_max = true;
        bool extra_longwire_delay = false;
        bool all_shortwire_lablines = true;
        std::array<std::int32_t, 4> penalty_h{};
        std::array<std::int32_t, 4> penalty_v{};
    } m_pass;
    std::atomic<bool> m_changed{false};
};

// Whether an element code is a longwire (and which kind).
DAX_EXPORT bool dax_dem_is_longwire(int element);
DAX_EXPORT bool dax_dem_is_h_longwire(int element);
DAX_EXPORT bool dax_dem_is_v_longwire(int element);
