#pragma once
// The default body of the delay estimation model: its construction from the
// compiler facade and the current device, its one-time set-up (the per-tile
// maps of average routing delays, the 33 cached delays and the block-kind
// map), the netlist cache that makes queries by connection number an array
// access, the options, the delay breakdown records with their echo file, and
// the LUT input rotation of a terminal.
//
// Without a facade or a device the body is built with those members null
// and its set-up does nothing.
#include "h/fom_forest.h"
#include "h/vek_big_memory.h"
#include "h/vek_hash_lite.h"
#include "vrl/dax/dax_dem.h"
#include "vrl/dax/dax_dem_connection_data.h"
#include "vrl/dax/dax_dem_iterm_cache.h"
#include "vrl/dax/dax_dem_misc.h"
#include "vrl_roz/roz_timing_model.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class GOU_TIMING_MODEL;
class HEP_DEV_MOLP_WAPL_UTIL;
class DAX_DEM_LOOKAHEAD_BODY;
class J4H4_PORT_MAP_DB;
class J4H4_TIMING_UTIL;
class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class MOLP_DIE_INFO;
class MOLP_FLOORPLAN_INFO;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
class MOLP_ROUTE_ELEMENT;
struct GOU_DELAY;
class WAPL_DEVICE;
struct KRB_RE_STITCHED_NETWORK_NODE;

inline constexpr int DAX_DEM_NUM_CACHED_DELAYS = 33;

// Memory for a big array: 2 MB or more come from huge pages.
template <typename T>
struct DAX_DEM_BIG_ALLOCATOR {
    using value_type = T;
    DAX_DEM_BIG_ALLOCATOR() = default;
    template <typename U>
    DAX_DEM_BIG_ALLOCATOR(const DAX_DEM_BIG_ALLOCATOR<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(vek_detail::allocate_bucket_memory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { vek_detail::free_bucket_memory(p, n * sizeof(T)); }
    friend bool operator==(const DAX_DEM_BIG_ALLOCATOR&, const DAX_DEM_BIG_ALLOCATOR&) { return true; }
};
inline constexpr int DAX_DEM_NUM_BLOCK_DELAYS = 18;

// Block-kind map codes (element codes of a tile's top-level block).
enum DAX_DEM_BLOCK_KIND : std::int16_t {
    DAX_DEM_BLOCK_NONE = 0,
    DAX_DEM_BLOCK_RAM2 = 25,
    DAX_DEM_BLOCK_PERIPHERY = 162,
    DAX_DEM_BLOCK_LAB = 226,
    DAX_DEM_BLOCK_RAM = 262,
    DAX_DEM_BLOCK_MAC = 264,
    DAX_DEM_BLOCK_MLAB = 642,
};

class DAX_EXPORT DAX_DEM_BODY : public DAX_DEM {
public:
    DAX_DEM_BODY(CMP_FACADE* facade, int corner);
    ~DAX_DEM_BODY() override;
    DAX_DEM_BODY(const DAX_DEM_BODY&) = delete;
    DAX_DEM_BODY& operator=(const DAX_DEM_BODY&) = delete;

    // The one-time set-up, run by get_instance after construction.
    void setup();

    // Writes "dax_dem_delay_cache_0.echo" (the set-up does with debug on):
    // the cached delays, the xy maps and the clock networks' spine taps.
    void write_cached_delay_echo() const;

    // Restarts the breakdown dump's file numbering (tests only).
    static void reset_breakdown_counter_for_test();

    // Names of the cached delays and of the breakdown components; "Unknown"
    // for other indices.
    static const char* get_cached_delay_name(int index);
    static const char* get_breakdown_name(int index);

    // ---- the interface --------------------------------------------------
    OPTIONS get_options() const override { return m_options; }
    void set_options(const OPTIONS& options) override;
    OPTIONS get_default_options() const override { return standard_default_options(); }
    void test() override;
    bool get_avg_ic_delay_for_iconn(float* out, int iconn, CONNECTION_CALLBACKS* callbacks) override;
    bool get_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, CONNECTION_CALLBACKS* callbacks) override;
    bool get_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS* callbacks,
                      int iconn) override;
    bool get_cached_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm) override;
    bool get_ic_delay_for_placer(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int iconn, int src_x, int src_y,
                                 int src_atom_x, int src_atom_y, int src_atom_z, int dst_x, int dst_y, int dst_atom_x,
                                 int dst_atom_y, int dst_atom_z, int num_pipe, bool debug) override;
    // How many placer queries took the block-pair average because the
    // lookahead had no delay for them.
    unsigned long long get_placer_lookahead_fallbacks() const { return m_placer_lookahead_fallbacks.load(); }
    bool get_re_delay(DAX_DEM_DELAY* out, int hop_id, KRB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS* callbacks) override;
    bool get_lookahead_delay(DAX_DEM_DELAY* out, int x1, int y1, int x2, int y2, bool long_wires,
                             std::int16_t element, int direction) override;
    bool get_lookahead_estimate(float* out2, int x1, int y1, int x2, int y2, bool long_wires, std::int16_t element,
                                int direction) override;
    bool get_avg_cell_delay(float* out, std::int64_t cell, std::int64_t variant) override;
    bool get_cell_delays(float* out8, std::int64_t cell, std::int64_t variant) override;
    bool get_avg_path_delay(float* out, const DAX_DEM_PATH& path) override;
    bool get_path_delays(float* out8, const DAX_DEM_PATH& path) override;
    bool get_avg_cached_delay(float* out, int index) override;
    bool get_cached_delay(DAX_DEM_DELAY* out, int index) override;
    bool get_avg_element_delay(float* out, int element_id, int kind, int x1, int y1, int x2, int y2) override;
    bool get_element_delays(float* out8, int element_id, int kind, int x1, int y1, int x2, int y2) override;
    bool get_element_delay(DAX_DEM_DELAY* out, int element_id, int kind, int x1, int y1, int x2, int y2) override;
    bool get_avg_block_delay(float* out, int src_kind, int dst_kind, bool not_same_cluster) override;
    bool get_avg_rotated_ic_delay_for_iconn(float* out, int iconn, int input_port) override;
    bool get_rotated_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, int input_port) override;
    bool get_avg_rotated_ic_delay(float* out, KRB_ATOM_ITERM* iterm, int input_port) override;
    bool get_rotated_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int input_port, int iconn) override;
    void dump_delay_breakdown_echo_file(int type) override;
    void associate_iterm_with_re_hop(int iconn, int x, int y) override;
    void reset_spine_tap_cache() override;
    void enable_netlist_cache(const std::vector<KRB_ATOM_ITERM*>& iterm_map, bool clear_hints, void* unused) override;
    void disable_netlist_cache() override;
    // The atom netlist the model was set up over (its chip entry's then).
    const KRB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
    bool is_netlist_cache_enabled() const override { return m_netlist_cache_enabled; }
    void free_netlist_cache() override;
    DB_INPUT_PORT_TYPE get_rotated_lut_input_for_iconn(int iconn) override;
    DB_INPUT_PORT_TYPE get_rotated_lut_input(KRB_ATOM_ITERM* iterm) override;
    void set_connection_callbacks(CONNECTION_CALLBACKS* callbacks) override;
    void reserved_operation_1() override {}
    void reserved_operation_2() override {}

    // ---- set-up steps that bodies override --------------------------------
    virtual void setup_cached_delays();
    virtual void setup_block_delays();
    virtual void setup_spine_tap_cache() {}
    virtual bool get_gap_crossing_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* data, int extra);
    virtual bool get_delta_lookahead_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* data,
                                           bool* crossing_ok);

    // ---- the distance delay ------------------------------------------------
    // Where neither the delta lookahead nor a delay function answers, a
    // connection DISTANCE tiles long (dx + dy) takes the fastest chain of the
    // timing model's wire classes that covers it: from a logic block's
    // output through switches and wires into a block input line, the
    // block's own output and input line left out (the buffers add them).
    // Built at set-up (switch dax_dem_distance_from_wire_classes, default
    // on); false when it was not built or no chain covers the distance.
    bool get_distance_delay(DAX_DEM_DELAY* out, int distance) const;
    // The table by distance (0 .. nx + ny - 2); empty when not built. An
    // entry no chain reaches holds DAX_DEM_DELAY_UNSET in every field.
    const std::vector<DAX_DEM_DELAY>& get_distance_delays() const { return m_distance_delays; }

    // ---- helpers of the queries --------------------------------------------
    // Whether an atom of `atom_kind` may sit on tile (x, y); x or y off the
    // grid is an internal error.
    bool is_physically_legal(int atom_kind, int x, int y, bool ram_alt_site, bool other_alt_site) const;
    // The worst edge of a fast-delay cell delay: (m, m, M, M) with m the
    // largest minimum and M the largest maximum over the four edges; zero
    // for a cell the model does not define.
    DAX_DEM_DELAY get_worst_edge_cell_delay(int kind, int variant) const;
    // The delay of a connection that dedicated routing inside a block (or
    // its neighbour) carries: adds it to `delay` (and to the breakdown's
    // "dedicated" component) and answers true, or leaves both and answers
    // false when the connection is not such a one.
    bool apply_dedicated_adjustment(DAX_DEM_DELAY* delay, DAX_DEM_CONNECTION_DATA* data) const;
    // The id of the atom whose short hierarchical name is `name`; -1 when
    // there is none.
    int find_atom_id_by_name(const std::string& name) const;
    // Fills a terminal record from the netlist (also for a query made with
    // the cache off).
    void fill_iterm_data(DAX_DEM_ITERM_DATA* data, KRB_ATOM_ITERM* iterm) const;
    // The driver of a terminal, past register-pipelining registers.
    static KRB_ATOM_OTERM* find_source_oterm(const KRB_ATOM_ITERM* iterm);
    // Keeps a copy of a query's record as the terminal's breakdown record.
    void store_breakdown_record(const DAX_DEM_CONNECTION_DATA& data);
    // The three cookies; returns the output cookie (0 with the breakdown
    // off).
    std::uint64_t print_cookies() const;

    // ---- delays of the fast-delay model and the cached tables ----------------
    // A path's delay; zero without a model or for a path it cannot take.
    DAX_DEM_DELAY get_path_delay(const DAX_DEM_PATH& path) const;
    // Prints a path step by step under a title.
    void echo_path(const DAX_DEM_PATH& path, const char* title) const;
    // The delay of a path of element kinds, echoed under a title.
    DAX_DEM_DELAY evaluate_path(std::initializer_list<int> elements, const char* title) const;
    // The switch delay from one element kind into another; zero when none.
    DAX_DEM_DELAY get_element_to_element_record(int from, int to) const;
    // A cell delay with each edge pair averaged; zero for an undefined cell.
    DAX_DEM_DELAY get_averaged_cell_delay(int kind, int variant) const;
    // The block-to-block delay of a pair of atom types.
    DAX_DEM_DELAY get_block_pair_delay(int src_type, int dst_type, bool not_same_cluster) const;
    DAX_DEM_DELAY get_block_delay(int index) const { return m_block_delays[index]; }
    // Spine-tap map key of a network's root hop and a spine clock region.
    static std::uint64_t spine_tap_key(int root_hop, int region)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(root_hop)) << 32) |
               static_cast<std::uint32_t>(region);
    }
    // The spine tap of a network for the region of tile (x, y); -1 when none.
    int find_spine_tap_hop(int root_hop, int x, int y) const;
    // Sets a spine-tap map entry.
    void set_spine_tap(int root_hop, int region, int hop) { m_spine_tap_map[spine_tap_key(root_hop, region)] = hop; }
    std::size_t get_num_spine_taps() const { return m_spine_tap_map.size(); }

    // ---- components of a connection query ------------------------------------
    // Whole picoseconds, half away from zero; the unset -3e38 is -2147483647.
    static int to_ps(float seconds);
    static float from_ps(int ps);
    static DAX_DEM_DELAY rounded_to_ps(const DAX_DEM_DELAY& d);
    // The query steps marked hidden are the library's own: called directly,
    // and inlined into the queries where that pays.
    // Pins default to their atoms' places; a connection leaving a MAC's
    // left or right output or entering its left or right input moves a
    // column to that side.
    void complete_pins(DAX_DEM_CONNECTION_DATA* d) const
    {
        if (d->src_x == -1 || d->src_y == -1) {
            d->src_x = d->src_atom_x;
            d->src_y = d->src_atom_y;
        }
        if (d->dst_x == -1 || d->dst_y == -1) {
            d->dst_x = d->dst_atom_x;
            d->dst_y = d->dst_atom_y;
        }
        d->src_located = d->src_x != -1 && d->src_y != -1;
        d->dst_located = d->dst_x != -1 && d->dst_y != -1;
        d->have_locations = d->src_located && d->dst_located;
        if (!d->have_locations || d->iterm_data == nullptr) return;
        const int output = d->iterm_data->physical_output;
        const int input = d->iterm_data->physical_input;
        if (output == 26298 || output == 26299 || input == 176 || input == 177) move_pins_to_physical_ports(d);
    }
    [[gnu::visibility("hidden")]] void move_pins_to_physical_ports(DAX_DEM_CONNECTION_DATA* d) const;
    bool get_hop_chain_delay(DAX_DEM_DELAY* out, int start_hop, const DAX_DEM_CONNECTION_DATA* data, bool print) const;
    bool get_shared_path_delay(DAX_DEM_DELAY* out, int hop_a, int hop_b) const;
    void get_pre_routed_delay(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out, bool* found, bool* partial) const;
    static bool is_lab_region_input(int atom_type, int input_usage);
    bool get_global_network_delay(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out) const;
    [[gnu::visibility("hidden"), gnu::always_inline]] inline void
    add_src_buffer_delay(const DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* b, bool use_pins) const;
    [[gnu::visibility("hidden"), gnu::always_inline]] inline void
    add_dst_buffer_delay(const DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* b, bool use_pins) const;
    [[gnu::visibility("hidden")]] bool get_sneak_path_delay(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out) const;
    bool get_lookahead_component(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out);
    void apply_pipeline(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out, const DAX_DEM_DELAY& whole);
    void apply_src_register_adjustment(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out) const;
    void apply_dst_register_adjustment(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out) const;
    // Moves a delay from the cell of input port `p` to that of port `q`;
    // false for a destination kind without such cells.
    bool apply_pin_change(DAX_DEM_DELAY* out, int dst_kind, int p, int q, DAX_DEM_CONNECTION_DATA* record) const;

    // ---- state, for the queries and for tests ---------------------------------
    int get_nx() const { return m_nx; }
    int get_ny() const { return m_ny; }
    int get_family() const { return m_family; }
    int get_aluts_per_lab() const { return m_aluts_per_lab; }
    int get_bles_per_alut() const { return m_bles_per_alut; }
    const int* get_wire_lengths() const { return m_wire_lengths; }
    // The block kind of tile (x, y); DAX_DEM_BLOCK_NONE without a map.
    int get_block_kind(int x, int y) const;
    // Map records of tile (x, y); zero without maps.
    DAX_DEM_DELAY get_input_map(int x, int y) const
    {
        if (m_xy_maps.empty() || !on_grid(x, y)) return {};
        return m_xy_maps[tile(x, y)];
    }
    DAX_DEM_DELAY get_output_map(int x, int y) const
    {
        if (m_xy_maps.empty() || !on_grid(x, y)) return {};
        return m_xy_maps[static_cast<std::size_t>(m_nx) * m_ny + tile(x, y)];
    }
    bool on_grid(int x, int y) const
    {
        return static_cast<unsigned>(x) < static_cast<unsigned>(m_nx) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(m_ny);
    }
    // The record of the placer's connection ICONN; null when there is none.
    const DAX_DEM_ITERM_DATA* get_iterm_data(int iconn) const
    {
        if (iconn < 0 || static_cast<std::uint32_t>(iconn) >= m_num_placer_iconns) return nullptr;
        return &m_iterm_data_cache.at_slot(m_placer_slots.empty() ? static_cast<std::uint32_t>(iconn)
                                                                  : m_placer_slots[static_cast<std::size_t>(iconn)]);
    }
    std::size_t get_num_breakdown_records() const { return m_breakdown_records.size(); }
    int get_netlist_cache_count() const { return m_netlist_cache_count; }
    std::size_t get_num_stitched_nodes() const { return m_stitched_node_map.size(); }
    bool has_lookahead() const { return m_lookahead != nullptr; }
    // Puts another lookahead in place of the body's (tools and tests).
    void replace_lookahead(std::unique_ptr<DAX_DEM_LOOKAHEAD> lookahead);
    const DAX_DEM_LOOKAHEAD* get_lookahead() const { return m_lookahead.get(); }

protected:
    // How the lookahead step of a placer query goes, for the short way that
    // plain placer queries take (get_plain_placer_delay): the default body's
    // delta lookup, or the Korvel body's local lookup before it. A body that
    // overrides get_delta_lookahead_delay or get_gap_crossing_delay in
    // another way sets STEPS, and its placer queries call them.
    enum PLACER_LOOKAHEAD_RULE : std::uint8_t { PLACER_LOOKAHEAD_STEPS, PLACER_LOOKAHEAD_DELTA, PLACER_LOOKAHEAD_LOCAL };
    void set_placer_lookahead_rule(PLACER_LOOKAHEAD_RULE rule) { m_placer_lookahead_rule = rule; }
    // The Korvel body sets its own wire lengths after construction.
    void set_wire_lengths(int w0, int w1, int w2)
    {
        m_wire_lengths[0] = w0;
        m_wire_lengths[1] = w1;
        m_wire_lengths[2] = w2;
    }
    DAX_DEM_DELAY& cached_delay(int index) { return m_cached_delays[index]; }
    // Prints a delta lookup that failed or was out of range and stops.
    [[noreturn]] void report_failed_delta_lookup(const DAX_DEM_CONNECTION_DATA* data, const DAX_DEM_DELAY* r,
                                                const char* source) const;
    static DAX_DEM_DELAY from_gou_delay(const GOU_DELAY& d);
    bool tile_has_lab(int x, int y) const;
    // The cached buffer delay of an atom type off its own kind of tile:
    // `first` (input 9, output 14) for LABs, then MLABs, MACs, RAMs, others.
    static int buffer_delay_index(int atom_type, int first);
    // The netlist cache's record of a connection; the internal error
    // `missing` when there is none.
    DAX_DEM_ITERM_DATA* cached_iterm_data(int iconn, const char* missing) const;
    std::string element_name_of_gid(std::uint32_t gid) const;
    const MOLP_ROUTE_ELEMENT* hop_route_element(int hop) const;
    // Fills a query's record from the terminal data, callbacks and device.
    void fill_connection(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_ITERM_DATA* iterm_data, CONNECTION_CALLBACKS* callbacks,
                         KRB_ATOM_ITERM* iterm) const;
    void print_connection(const DAX_DEM_CONNECTION_DATA& data, const char* query, bool placer) const;
    // The message and internal error for the first place of a placer query
    // off the grid (none: nothing).
    void report_placer_place_off_grid(int src_x, int src_y, int src_atom_x, int src_atom_y, int dst_x, int dst_y,
                                      int dst_atom_x, int dst_atom_y) const;
    // The register, pin and min/max fix-ups after a component claimed.
    void finish_connection(DAX_DEM_CONNECTION_DATA* data, DAX_DEM_DELAY* out) const;
    void print_breakdown_lines(const DAX_DEM_CONNECTION_DATA& data, const DAX_DEM_DELAY& out) const;
    // The floorplan as queries read it, from tables made at set-up: the
    // spine clock region of tile (x, y) (-1: none), the I/O gap columns
    // strictly between two columns, and whether an address-register column
    // lies strictly between them. Places off the grid ask the floorplan
    // itself; without a floorplan the answers are -1, 0 and false.
    int spine_region_of(int x, int y) const
    {
        if (on_grid(x, y) && !m_spine_regions.empty()) return m_spine_regions[tile(x, y)];
        return floorplan_spine_region(x, y);
    }
    int io_gap_columns_between(int x1, int x2) const
    {
        return columns_between(m_io_gaps_before, x1, x2, false);
    }
    bool address_register_column_between(int x1, int x2) const
    {
        return columns_between(m_address_registers_before, x1, x2, true) > 0;
    }
    // The cost of crossing one I/O gap column for a distance of DX
    // columns: the long-wire cost past the first two wire lengths, else the
    // short one; Korvel's tables have a middle step past the first and
    // second (MIDDLE_STEP).
    const DAX_DEM_DELAY& gap_crossing_cost(int dx, bool middle_step) const
    {
        const int* w = m_wire_lengths;
        if (w[0] + w[2] < dx) return m_cached_delays[24];
        return middle_step && w[0] + w[1] < dx ? m_cached_delays[23] : m_cached_delays[22];
    }
    // The members the Korvel body reads.
    const MOLP_FLOORPLAN_INFO* floorplan_info() const { return m_molp_floorplan_info; }
    const MOLP_ROUTE_INFO* route_info() const { return m_molp_route_info; }
    const MOLP_PLACE_INFO* place_info() const { return m_molp_place_info; }
    MOLP_DIE_INFO* die_info() const { return m_molp_die_info; }
    const GOU_TIMING_MODEL* gou_timing_model() const { return m_gou_timing_model.get(); }
    DAX_DEM_LOOKAHEAD* lookahead() const { return m_lookahead.get(); }
    bool delta_lookahead_enabled() const { return m_enable_delta_lookahead; }
    void set_delta_lookahead_enabled(bool on) { m_enable_delta_lookahead = on; }
    bool debug_on() const { return m_debug; }
    int timing_model_kind() const { return m_timing_model_kind; }
    void clear_spine_taps() { m_spine_tap_map.clear(); }

private:
    std::size_t tile(int x, int y) const { return static_cast<std::size_t>(y) * m_nx + x; }
    void read_debug_selectors();
    void build_block_kind_map();
    void count_aluts_per_lab();
    void build_element_map(DAX_DEM_DELAY* map, const std::vector<int>& elements, int variant_filter);
    void setup_xy_maps();
    void setup_distance_delays();
    void build_floorplan_tables();
    int floorplan_spine_region(int x, int y) const;
    // Columns of a table (columns before each x) strictly between x1 and
    // x2; the address-register columns when ADDRESS_REGISTERS.
    int columns_between(const std::vector<std::int32_t>& before, int x1, int x2, bool address_registers) const
    {
        const int lo = x1 < x2 ? x1 : x2;
        const int hi = x1 < x2 ? x2 : x1;
        if (hi - lo < 2) return 0;
        if (lo >= 0 && hi < m_nx && !before.empty())
            return before[static_cast<std::size_t>(hi)] - before[static_cast<std::size_t>(lo) + 1];
        return floorplan_columns_between(x1, x2, address_registers);
    }
    int floorplan_columns_between(int x1, int x2, bool address_registers) const;
    bool cache_stitched_networks();
    void write_spine_tap_echo(std::FILE* out) const;
    void print_xy_map(std::FILE* file, const char* title, const DAX_DEM_DELAY* map) const;
    void write_breakdown_file(std::FILE* file) const;
    std::string physical_port_name(const KRB_ATOM_ITERM* iterm) const;
    std::string physical_port_name(const KRB_ATOM_OTERM* oterm) const;
    DAX_DEM_ITERM_DATA& iterm_record(KRB_ATOM_ITERM* iterm);
    static DAX_DEM_DELAY to_dem_delay(const float* gou_values);

    OPTIONS m_options;
    std::unique_ptr<CONNECTION_CALLBACKS> m_default_callbacks;
    CONNECTION_CALLBACKS* m_client_callbacks = nullptr;

    CMP_FACADE* m_facade = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_entry = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;

    MOLP_DIE_INFO* m_molp_die_info = nullptr;
    const MOLP_PLACE_INFO* m_molp_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_molp_route_info = nullptr;
    const MOLP_FLOORPLAN_INFO* m_molp_floorplan_info = nullptr;

    int m_family = 0;
    int m_corner = -1;
    int m_timing_model_kind = 0;
    ROZ_TIMING_MODEL m_timing_model;

    const WAPL_DEVICE* m_wapl_device = nullptr;
    const J4H4_PORT_MAP_DB* m_port_map_db = nullptr;
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> m_molp_wapl_util;

    std::unique_ptr<FOM::FOREST<KRB_RE_STITCHED_NETWORK_NODE, int>> m_stitched_network;
    VEK_HASH_LITE<std::uint64_t, int> m_stitched_node_map;

    int m_nx = 0;
    int m_ny = 0;

    int m_debug_iconn = -1;
    int m_debug_ble_net = -1;
    int m_debug_ble_net_pin = -1;
    int m_debug_src_atom_id = -1;
    int m_debug_dst_atom_id = -1;

    bool m_debug = false;
    bool m_debug_signoff_validation = false;
    bool m_netlist_cache_enabled = false;
    bool m_enable_ramout = false;
    bool m_enable_delta_lookahead = false;

    std::mutex m_mutex;

    std::shared_ptr<const GOU_TIMING_MODEL> m_gou_timing_model;
    std::unique_ptr<J4H4_TIMING_UTIL> m_j4h4_timing_util;

    // (root hop id << 32 | spine clock region) -> spine-tap hop id.
    VEK_HASH_LITE<std::uint64_t, int> m_spine_tap_map;

    int m_aluts_per_lab = 20;
    int m_bles_per_alut = 3;

    bool m_breakdown_enabled = false;
    int m_breakdown_file = -1;
    bool m_breakdown_output[3] = {false, false, false};

    DAX_DEM_DELAY m_cached_delays[DAX_DEM_NUM_CACHED_DELAYS];
    // Input map then output map, nx * ny records each.
    std::vector<DAX_DEM_DELAY> m_xy_maps;
    std::vector<std::int16_t> m_block_kind_map;
    // Each tile's spine clock region (nx * ny); per column x (nx + 1), the
    // I/O gap and address-register columns left of x.
    std::vector<std::int32_t> m_spine_regions;
    std::vector<std::int32_t> m_io_gaps_before;
    std::vector<std::int32_t> m_address_registers_before;
    DAX_DEM_DELAY m_block_delays[DAX_DEM_NUM_BLOCK_DELAYS];
    int m_wire_lengths[3] = {6, 10, 32};
    std::vector<DAX_DEM_DELAY> m_distance_delays;

    // The placer's connection iconn has slot iconn unless its terminal came
    // twice in the placer's list; then m_placer_slots says where it is.
    DAX_DEM_ITERM_CACHE m_iterm_data_cache;
    std::uint32_t m_num_placer_iconns = 0;
    std::vector<std::uint32_t> m_placer_slots;
    // What a placer query reads of its connection's record. A design's
    // connections fall into few classes (source and destination kinds, ports,
    // physical ports, global level), so each connection keeps only its
    // class's number, 2 bytes: the placer asks in no particular order, and
    // the numbers of 10^5 connections stay in a core's own cache, the classes
    // in its first level. A connection whose class got no number (past 65535
    // classes) reads its whole record.
    struct PLACER_CLASS {
        std::int16_t src_kind = 0;
        std::int16_t dst_kind = 0;
        std::int16_t input_usage = 0;
        std::int16_t output_usage = 0;
        std::int16_t physical_input = 0;
        std::int16_t physical_output = 0;
        std::int8_t global_level = 0;
        // No step before the lookahead can claim a placer query of this
        // class at two places apart (no carry chain, MAC cascade or pin
        // moved to a side port); the global level is the terminal's.
        bool lookahead_only = false;
        friend bool operator==(const PLACER_CLASS&, const PLACER_CLASS&) = default;
    };
    static constexpr std::uint16_t DAX_DEM_NO_PLACER_CLASS = 0xFFFF;
    static PLACER_CLASS placer_class_of(const DAX_DEM_ITERM_DATA& record);
    // The inverse: a class's fields into a record (a placer query's compact copy).
    static void copy_placer_class(const PLACER_CLASS& c, DAX_DEM_ITERM_DATA& record)
    {
        record.src_kind = c.src_kind;
        record.dst_kind = c.dst_kind;
        record.input_usage = c.input_usage;
        record.output_usage = c.output_usage;
        record.physical_input = c.physical_input;
        record.physical_output = c.physical_output;
        record.global_level = c.global_level;
    }
    // Numbers the placer's connections by class.
    void build_placer_classes();
    // The delay of a placer query of a lookahead-only class between places
    // neither equal nor side by side in a row, without pipelining or debug:
    // the lookahead component's steps, with the lookahead's lookups inlined
    // and the steps' tests that such a query always passes left out. False,
    // with *out untouched, where a step would go another way (no lookahead
    // of the body's own type, a failed lookup, a delay function): the
    // component steps then answer.
    // Its own function: the query's many arguments would crowd its registers.
    [[gnu::visibility("hidden"), gnu::noinline]] bool
    get_plain_placer_delay(DAX_DEM_DELAY* out, const PLACER_CLASS& c, int src_x, int src_y, int dst_x, int dst_y) const;
    // A placer query by the component steps, after the checks of
    // get_ic_delay_for_placer (the same arguments); kept out of the short
    // way's frame.
    [[gnu::visibility("hidden"), gnu::noinline]] bool
    get_placer_delay_by_steps(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int iconn, int src_x, int src_y,
                              int src_atom_x, int src_atom_y, int src_atom_z, int dst_x, int dst_y, int dst_atom_x,
                              int dst_atom_y, int dst_atom_z, int num_pipe, bool debug);
    // Where the spine-crossing cost applies: the source's spine region,
    // or that of the first column toward the destination that has one,
    // differs from the destination's.
    bool crosses_spine_regions(int src_x, int src_y, int dst_x, int dst_y) const
    {
        int r1 = spine_region_of(src_x, src_y);
        const int r2 = spine_region_of(dst_x, dst_y);
        for (int x = src_x; r1 == -1 && x != dst_x;) {
            x += x < dst_x ? 1 : -1;
            r1 = spine_region_of(x, src_y);
        }
        return r1 != r2;
    }
    // The address-register crossing cost for a distance of DX columns.
    const DAX_DEM_DELAY& address_register_cost(int dx) const
    {
        return m_wire_lengths[0] + m_wire_lengths[2] < dx ? m_cached_delays[26] : m_cached_delays[25];
    }
    std::vector<PLACER_CLASS> m_placer_classes;
    std::vector<std::uint16_t, DAX_DEM_BIG_ALLOCATOR<std::uint16_t>> m_placer_class_of;
    int m_netlist_cache_count = 0;
    // Placer queries the lookahead declined, answered with the block-pair
    // average instead.
    std::atomic<unsigned long long> m_placer_lookahead_fallbacks{0};
    VEK_HASH_LITE<const KRB_ATOM_ITERM*, DAX_DEM_CONNECTION_DATA> m_breakdown_records;

    std::unique_ptr<DAX_DEM_LOOKAHEAD> m_lookahead;
    // m_lookahead when it is the library's own lookahead, else null.
    const DAX_DEM_LOOKAHEAD_BODY* m_lookahead_body = nullptr;
    PLACER_LOOKAHEAD_RULE m_placer_lookahead_rule = PLACER_LOOKAHEAD_DELTA;
};
