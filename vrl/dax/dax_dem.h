#pragma once
// The delay estimation model (DEM): the process-wide estimator that tells the
// placer, resynthesis and the routing-element tree annotator how slow a
// connection will be once it is routed, without routing it.
//
// DAX_DEM is the interface every client sees; the process holds at most one
// instance (get_instance / shutdown). Bodies: DAX_DEM_BODY (dax_dem_body.h)
// and its Korvel variant DAX_DEM_BODY_KZ (dax_dem_body_kz.h).
#include "db_krb_atom/krb_port_type.h"
#include "vrl/dax/dax_export.h"

#include <cstdint>
#include <vector>

class CMP_FACADE;
class KRB_ATOM_ITERM;
class DAX_DEM_PATH;

// A DEM delay: seconds, in the order minimum rise, minimum fall, maximum
// rise, maximum fall. Debug output prints the values times 1e12 with "%4.0f".
struct DAX_EXPORT DAX_DEM_DELAY {
    float min_rise = 0.0f;
    float min_fall = 0.0f;
    float max_rise = 0.0f;
    float max_fall = 0.0f;

    // The single-value answer: the mean of the two maxima.
    float average() const { return (max_rise + max_fall) * 0.5f; }
    // Always inlined: the queries add delays in their innermost steps.
    [[gnu::always_inline]] DAX_DEM_DELAY& operator+=(const DAX_DEM_DELAY& other)
    {
        min_rise += other.min_rise;
        min_fall += other.min_fall;
        max_rise += other.max_rise;
        max_fall += other.max_fall;
        return *this;
    }
    [[gnu::always_inline]] DAX_DEM_DELAY& operator-=(const DAX_DEM_DELAY& other)
    {
        min_rise -= other.min_rise;
        min_fall -= other.min_fall;
        max_rise -= other.max_rise;
        max_fall -= other.max_fall;
        return *this;
    }
    friend bool operator==(const DAX_DEM_DELAY&, const DAX_DEM_DELAY&) = default;
};

class DAX_EXPORT DAX_DEM {
public:
    using DELAY_FUNCTION = void (*)(int dx, int dy, float* min_rise, float* min_fall, float* max_rise,
                                    float* max_fall, int);
    struct OPTIONS {
        DELAY_FUNCTION delay_function = nullptr;
        bool ignore_spine_crossing = false;
        bool use_spine_crossing_penalty = true;
        bool use_precise_clock_tree_delay = false;
        bool use_gou_for_ic_delays = false;
        bool signoff_extraction_mode = false;
        bool use_j4h4_to_map_inputs = false;
        bool flag = true;
    };

    // What a client tells the DEM about one connection. Every query answers
    // whether it answered; this base answers none, and a body never calls an
    // object whose type is this base itself. Outputs come first, then the
    // connection's destination terminal and the placer connection index
    // (-1 when there is none).
    class DAX_EXPORT CONNECTION_CALLBACKS {
    public:
        CONNECTION_CALLBACKS() = default;
        CONNECTION_CALLBACKS(const CONNECTION_CALLBACKS&) = default;
        CONNECTION_CALLBACKS& operator=(const CONNECTION_CALLBACKS&) = default;
        virtual ~CONNECTION_CALLBACKS();
        virtual bool get_pin_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* dst_x,
                                       std::int16_t* dst_y, KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool get_atom_locations(std::int16_t* src_x, std::int16_t* src_y, std::int16_t* src_z,
                                        std::int16_t* dst_x, std::int16_t* dst_y, std::int16_t* dst_z,
                                        KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool get_num_pipe(int* num_pipe, KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool is_dedicated(bool* dedicated, KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool get_ble_net(int* ble_net, int* ble_net_pin, KRB_ATOM_ITERM* iterm, int iconn);
        // 0 or 1; a body's own default is "undecided" (255).
        virtual bool assume_same_cluster(bool* same_cluster, KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool get_connection_pair(int* src_buffer_code, int* dst_buffer_code, KRB_ATOM_ITERM* iterm,
                                         int iconn);
        virtual bool get_criticality(float* criticality, KRB_ATOM_ITERM* iterm, int iconn);
        virtual bool get_crf_derate(float* derate, KRB_ATOM_ITERM* iterm, int iconn);
        // 27938 selects the terminal's own port.
        virtual bool get_rotated_input(int* input_port, KRB_ATOM_ITERM* iterm, int iconn);
    };

    // The instance, made on first use for the current device (the Korvel
    // families get the Korvel body) and set up. The facade and the corner
    // serve only that first construction. After shutdown it prints two
    // debug lines and builds anew unless
    // "dax_dem_allow_get_instance_after_shutdown" (default on) is off, which
    // is the internal error "dax_dem_shutdown == false".
    static DAX_DEM* get_instance(CMP_FACADE* facade, int corner);
    static DAX_DEM* get_instance();
    // Destroys the instance (prints "DAX_DEM: shutting down %d instances").
    static void shutdown();
    // Destroys the instance so that the next get_instance sets one up for
    // the compile then current (one made for an earlier compile keeps that
    // compile's netlist).
    static void drop_instance();
    // Deletes the instance without a trace and forgets the shutdown: the
    // state at load. For tests only.
    static void reset_for_test();

    DAX_DEM() = default;
    DAX_DEM(const DAX_DEM&) = default;
    DAX_DEM& operator=(const DAX_DEM&) = default;

    int get_instance_index() const { return m_instance_index; }
    OPTIONS get_default_dem_options() const { return get_default_options(); }

    virtual OPTIONS get_options() const = 0;
    virtual void set_options(const OPTIONS& options) = 0;
    virtual OPTIONS get_default_options() const = 0;
    virtual void test() = 0;
    virtual bool get_avg_ic_delay_for_iconn(float* out, int iconn, CONNECTION_CALLBACKS* callbacks) = 0;
    virtual bool get_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, CONNECTION_CALLBACKS* callbacks) = 0;
    virtual bool get_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, CONNECTION_CALLBACKS* callbacks,
                              int iconn) = 0;
    virtual bool get_cached_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm) = 0;
    virtual bool get_ic_delay_for_placer(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int iconn, int src_x, int src_y,
                                         int src_atom_x, int src_atom_y, int src_atom_z, int dst_x, int dst_y,
                                         int dst_atom_x, int dst_atom_y, int dst_atom_z, int num_pipe,
                                         bool debug) = 0;
    virtual bool get_re_delay(DAX_DEM_DELAY* out, int hop_id, KRB_ATOM_ITERM* iterm,
                              CONNECTION_CALLBACKS* callbacks) = 0;
    virtual bool get_lookahead_delay(DAX_DEM_DELAY* out, int x1, int y1, int x2, int y2, bool long_wires,
                                     std::int16_t element, int direction) = 0;
    virtual bool get_lookahead_estimate(float* out2, int x1, int y1, int x2, int y2, bool long_wires,
                                        std::int16_t element, int direction) = 0;
    virtual bool get_avg_cell_delay(float* out, std::int64_t cell, std::int64_t variant) = 0;
    virtual bool get_cell_delays(float* out8, std::int64_t cell, std::int64_t variant) = 0;
    virtual bool get_avg_path_delay(float* out, const DAX_DEM_PATH& path) = 0;
    virtual bool get_path_delays(float* out8, const DAX_DEM_PATH& path) = 0;
    virtual bool get_avg_cached_delay(float* out, int index) = 0;
    virtual bool get_cached_delay(DAX_DEM_DELAY* out, int index) = 0;
    virtual bool get_avg_element_delay(float* out, int element_id, int kind, int x1, int y1, int x2, int y2) = 0;
    virtual bool get_element_delays(float* out8, int element_id, int kind, int x1, int y1, int x2, int y2) = 0;
    virtual bool get_element_delay(DAX_DEM_DELAY* out, int element_id, int kind, int x1, int y1, int x2,
                                   int y2) = 0;
    virtual bool get_avg_block_delay(float* out, int src_kind, int dst_kind, bool not_same_cluster) = 0;
    virtual bool get_avg_rotated_ic_delay_for_iconn(float* out, int iconn, int input_port) = 0;
    virtual bool get_rotated_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, int input_port) = 0;
    virtual bool get_avg_rotated_ic_delay(float* out, KRB_ATOM_ITERM* iterm, int input_port) = 0;
    virtual bool get_rotated_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm, int input_port, int iconn) = 0;
    virtual void dump_delay_breakdown_echo_file(int type) = 0;
    virtual void associate_iterm_with_re_hop(int iconn, int x, int y) = 0;
    virtual void reset_spine_tap_cache() = 0;
    // iterm_map: the terminal of each placer connection, by iconn.
    virtual void enable_netlist_cache(const std::vector<KRB_ATOM_ITERM*>& iterm_map, bool clear_hints,
                                      void* unused) = 0;
    virtual void disable_netlist_cache() = 0;
    virtual bool is_netlist_cache_enabled() const = 0;
    virtual void free_netlist_cache() = 0;
    virtual DB_INPUT_PORT_TYPE get_rotated_lut_input_for_iconn(int iconn) = 0;
    virtual DB_INPUT_PORT_TYPE get_rotated_lut_input(KRB_ATOM_ITERM* iterm) = 0;
    virtual void set_connection_callbacks(CONNECTION_CALLBACKS* callbacks) = 0;
    // Two slots no body uses.
    virtual void reserved_operation_1() = 0;
    virtual void reserved_operation_2() = 0;

protected:
    virtual ~DAX_DEM();

    // The standard options: traces "Generating default options for
    // DAX_DEM_BODY"; "dax_use_j4h4_to_map_inputs" (default off) is read at
    // each call.
    static OPTIONS standard_default_options();

private:
    int m_instance_index = -1;
};

class DAX_EXPORT DAX_DEM_PATH {
public:
    struct ENTRY {
        std::int16_t m_element = 0;
        std::uint32_t m_re_hop = 0;
        std::int32_t m_x = 0;
        std::int32_t m_y = 0;
    };
    using iterator = std::vector<ENTRY>::iterator;
    using const_iterator = std::vector<ENTRY>::const_iterator;

    // An element kind at (x, y), without a routing-element hop.
    void append(std::int16_t element, std::int32_t x, std::int32_t y)
    {
        m_entries.push_back({element, 0xFFFFFFFFu, x, y});
    }
    // A routing-element hop (kind 0, no location).
    void append(std::uint32_t re_hop) { m_entries.push_back({0, re_hop, -1, -1}); }
    // Empties the path (its capacity is kept).
    void clear() { m_entries.clear(); }
    int size() const { return static_cast<int>(m_entries.size()); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::vector<ENTRY> m_entries;
};

struct DAX_DEM_DELTA_COST;
class GOU_TIMING_MODEL;

// The routing lookahead of the delay estimation model; holds no data until
// initialize or build_all fills it. The lookups answer null for anything
// outside the stored maps.
class DAX_EXPORT DAX_DEM_LOOKAHEAD {
public:
    DAX_DEM_LOOKAHEAD() = default;
    DAX_DEM_LOOKAHEAD(const DAX_DEM_LOOKAHEAD&) = default;
    DAX_DEM_LOOKAHEAD& operator=(const DAX_DEM_LOOKAHEAD&) = default;
    virtual ~DAX_DEM_LOOKAHEAD() = default;

    // A new lookahead for the current device's family; the caller owns it.
    static DAX_DEM_LOOKAHEAD* get_instance();

    // Fills the maps from the model's stored vectors, or builds them.
    virtual void initialize(const GOU_TIMING_MODEL* model) = 0;
    // Builds every map anew (the thread count is only reported).
    virtual void build_all(const GOU_TIMING_MODEL* model, int n_threads) = 0;
    // The stored form: local indices and delta keys, then the records.
    virtual void serialize(std::vector<std::int32_t>& map_data, std::vector<float>& delay_data) const = 0;
    virtual const DAX_DEM_DELAY* get_local_delay(int x1, int y1, int x2, int y2) const = 0;
    virtual const DAX_DEM_DELAY* get_delta_delay(std::uint16_t element, int direction, std::uint8_t long_wires,
                                                 int x1, int y1, int x2, int y2) const = 0;
    virtual const DAX_DEM_DELAY* get_placer_delta_delay(int x1, int y1, int x2, int y2,
                                                        std::uint8_t long_wires) const = 0;
    virtual const DAX_DEM_DELTA_COST* get_delta_cost(std::uint16_t element, int direction, std::uint8_t long_wires,
                                                     int x1, int y1, int x2, int y2) const = 0;
};
