// The default body's cached delays and block-to-block delays, the element
// path and cell delays of the fast-delay model that they come from, the
// block-pair average of unlocated connections, the special delays of
// clock networks, and the distance delays: the fastest chain of the timing
// model's wire classes that covers a tile distance, for connections that
// neither the delta lookahead nor a client's delay function answers.
#include "vrl/dax/dax_dem_body.h"

#include "vlg_gou_data/gou_cell_delay.h"
#include "vlg_gou_data/gou_path.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_floorplan_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_connection_data.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_DEM_DELAYS_SOURCE = "vrl/dax/dax_dem_body";

// Block class of an atom type; -1 for none.
int dax_dem_delays_block_class(int type)
{
    // The class is a row or column number in the block factor table, so it has to stay within 0 to
    // 3. Any type not listed yields -1, which get_block_pair_delay turns into the shared fallback
    // entry.
    switch (type) {
    case 59:
    case 306: return 0;
    case 34:
    case 37:
    case 283:
    case 284: return 1;
    case 60:
    case 334:
    case 335:
    case 336: return 2;
    case 323:
    case 376: return 3;
    default: return -1;
    }
}

// Multipliers on the LAB self sneak delay. Entries 0 to 15 form a 4 by 4 table, with the source
// class as row and the destination class as column. Entry 16 serves pairs with an unclassified
// end, and entry 17 serves two class 0 blocks in different clusters. The order must match the
// index computed in get_block_pair_delay.
const float s_dax_dem_block_factors[DAX_DEM_NUM_BLOCK_DELAYS] = {
    0.62f, 10.8f, 4.57f, 4.96f, 11.39f, 7.97f, 1.0f, 17.8f, 3.39f,
    1.0f,  1.0f,  1.0f,  3.58f, 7.59f,  1.0f,  6.12f, 3.37f, 2.98f,
};

// Converts picoseconds to seconds and gives rise and fall the same value: the first argument fills
// both minimum fields, the second both maximum fields.
DAX_DEM_DELAY dax_dem_delays_ps(double min_ps, double max_ps)
{
    const float m = static_cast<float>(min_ps * 1e-12);
    const float M = static_cast<float>(max_ps * 1e-12);
    return {m, m, M, M};
}

} // namespace

// The third value is tested on its own as well, so a record that passes is_legal but holds the
// illegal marker there is also turned into a default record.
DAX_DEM_DELAY DAX_DEM_BODY::from_gou_delay(const GOU_DELAY& d)
{
    // An illegal answer (no such element, switch or path) is no delay.
    if (!d.is_legal() || d.values[2] == GOU_ILLEGAL_DELAY) return {};
    return to_dem_delay(d.values.data());
}

// Without a timing model the result is a default record, so callers need no check of their own.
DAX_DEM_DELAY DAX_DEM_BODY::get_path_delay(const DAX_DEM_PATH& path) const
{
    if (m_gou_timing_model == nullptr) return {};
    GOU_PATH gou_path;
    // A nonzero element code is passed as the path step, otherwise the routing hop is. The detour
    // through uint16 stops sign extension: a stored -2 becomes 65534, not 4294967294.
    for (const DAX_DEM_PATH::ENTRY& e : path)
        gou_path.append(e.m_element != 0 ? static_cast<std::uint32_t>(static_cast<std::uint16_t>(e.m_element))
                                         : e.m_re_hop);
    return from_gou_delay(m_gou_timing_model->get_path_delay(gou_path));
}

// Prints what each step adds by timing ever longer prefixes of the path and subtracting the
// previous prefix. The model is therefore asked once per entry, and a step's figure depends on the
// steps before it. Values are scaled from seconds to picoseconds.
void DAX_DEM_BODY::echo_path(const DAX_DEM_PATH& path, const char* title) const
{
    dax_debug_printf("     mR   mF   MR   MF %s", title);
    DAX_DEM_PATH prefix;
    DAX_DEM_DELAY previous;
    for (const DAX_DEM_PATH::ENTRY& e : path) {
        if (e.m_element != 0) prefix.append(e.m_element, e.m_x, e.m_y);
        else prefix.append(e.m_re_hop);
        const DAX_DEM_DELAY d = get_path_delay(prefix);
        const std::string name =
            m_molp_place_info != nullptr && e.m_element != 0
                ? m_molp_place_info->get_element_name(static_cast<MOLP_ELEMENT>(e.m_element))
                : std::string("RE");
        dax_debug_printf("   %4.0f %4.0f %4.0f %4.0f %s", (d.min_rise - previous.min_rise) * 1e12,
                         (d.min_fall - previous.min_fall) * 1e12, (d.max_rise - previous.max_rise) * 1e12,
                         (d.max_fall - previous.max_fall) * 1e12, name.c_str());
        previous = d;
    }
    dax_debug_printf(" = %4.0f %4.0f %4.0f %4.0f total", previous.min_rise * 1e12, previous.min_fall * 1e12,
                     previous.max_rise * 1e12, previous.max_fall * 1e12);
}

// Times a path given by element codes alone; the -1 coordinates mean that no location is attached.
// The path is echoed under the title after it is timed, and the echo does not affect the result.
DAX_DEM_DELAY DAX_DEM_BODY::evaluate_path(std::initializer_list<int> elements, const char* title) const
{
    DAX_DEM_PATH path;
    for (int e : elements) path.append(static_cast<std::int16_t>(e), -1, -1);
    const DAX_DEM_DELAY d = get_path_delay(path);
    echo_path(path, title);
    return d;
}

DAX_DEM_DELAY DAX_DEM_BODY::get_element_to_element_record(int from, int to) const
{
    if (m_gou_timing_model == nullptr) return {};
    return from_gou_delay(
        m_gou_timing_model->get_element_to_element_delay(static_cast<MOLP_ELEMENT>(from), static_cast<MOLP_ELEMENT>(to)));
}

// Fills the numbered slots that get_element_delay and setup_block_delays read. Without die
// information it returns at once and leaves the slots as they were.
void DAX_DEM_BODY::setup_cached_delays()
{
    if (m_molp_die_info == nullptr) return;
    dax_debug_printf("DAX_DEM: MZ setup_cached_delays()");
    m_enable_delta_lookahead = cfg_is_on("dax_dem_enable_delta_lookahead", false);
    // The lookahead is set up only when the option, off by default, is on and a lookahead object
    // exists.
    if (m_enable_delta_lookahead && m_lookahead != nullptr) m_lookahead->initialize(m_gou_timing_model.get());

    m_cached_delays[0] = evaluate_path({656, 1810, 659, 311, 311}, "Global Clock");
    // The global clock path runs through element 1810, and the delay of that element timed alone
    // is taken out again. The regional path below also contains 1810 but keeps its share.
    const DAX_DEM_DELAY hack = evaluate_path({1810}, "-SPINE_BUF Hack");
    m_cached_delays[0] -= hack;
    m_cached_delays[1] = evaluate_path({1541, 1809, 1810, 659, 311, 311}, "Regional Clock");
    m_cached_delays[2] = evaluate_path({1062, 1811, 659, 311, 311}, "Periphery Clock");
    // These three slots are marked unset together, so get_element_delay tests only slot 6 and,
    // while it is unset, adds slot 0 for every block kind.
    for (int k : {6, 7, 8})
        m_cached_delays[k] = {DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET};
    m_cached_delays[3] = evaluate_path({341, 607, 1198, 910, 282}, "Lab Region");
    m_cached_delays[5] = evaluate_path({607, 1198, 910, 282}, "BLK_CLK_BUF to LAB_RE");
    m_cached_delays[4] = evaluate_path({341, 607, 704, 279, 282}, "Lab Region (thru Lab Line)");
    m_cached_delays[19] = evaluate_path({282, 279, 282}, "LAB Self Sneak");
    m_cached_delays[20] = evaluate_path({284, 279, 282}, "RAM Self Sneak");
    m_cached_delays[21] = evaluate_path({282, 282}, "Carry Out to Carry In");

    // Target slots for crossing kinds 1 to 4. They are not contiguous: kind 1 goes to slot 22 and
    // kind 2 to slot 24, so slot 23 is not written here.
    const int crossing_targets[4] = {22, 24, 25, 26};
    for (int k = 1; k <= 4; ++k) {
        DAX_DEM_DELAY d;
        if (m_gou_timing_model != nullptr) {
            // A crossing costs its base delay plus the extra delay. With no timing model the slot
            // gets a default record.
            d = from_gou_delay(m_gou_timing_model->get_crossing_delay(k, 1));
            d += from_gou_delay(m_gou_timing_model->get_crossing_extra_delay(k, 1, true));
        }
        m_cached_delays[crossing_targets[k - 1]] = d;
    }
    m_cached_delays[27] = get_element_to_element_record(282, 279);
    m_cached_delays[29] = get_element_to_element_record(284, 279);
    m_cached_delays[28] = get_element_to_element_record(283, 279);
    for (int k : {30, 31, 32}) m_cached_delays[k] = DAX_DEM_DELAY{};
}

// Must run after setup_cached_delays, because every entry is a multiple of slot 19. With a self
// sneak maximum rise of 100 ps, for example, entry 0 gets 62 ps and entry 7 gets 1780 ps.
void DAX_DEM_BODY::setup_block_delays()
{
    const DAX_DEM_DELAY& sneak = m_cached_delays[19];
    for (int i = 0; i < DAX_DEM_NUM_BLOCK_DELAYS; ++i) {
        const float f = s_dax_dem_block_factors[i];
        m_block_delays[i] = {sneak.min_rise * f, sneak.min_fall * f, sneak.max_rise * f, sneak.max_fall * f};
    }
}

// Looks up the average delay for a connection whose ends have no location. Direction matters: type
// 34 to type 323 is class 1 to 3, index 3 + 4 * 1 = 7 and factor 17.8, while the reverse is index
// 1 + 4 * 3 = 13 and factor 7.59.
DAX_DEM_DELAY DAX_DEM_BODY::get_block_pair_delay(int src_type, int dst_type, bool not_same_cluster) const
{
    const int cs = dax_dem_delays_block_class(src_type);
    const int cd = dax_dem_delays_block_class(dst_type);
    int index = 16;
    // The cluster flag matters only between two class 0 blocks, where it selects entry 17 instead
    // of 0. If either class is -1, index 16 stands.
    if (cs >= 0 && cd >= 0) index = cs == 0 && cd == 0 ? (not_same_cluster ? 17 : 0) : cd + 4 * cs;
    return m_block_delays[index];
}

bool DAX_DEM_BODY::get_avg_block_delay(float* out, int src_kind, int dst_kind, bool not_same_cluster)
{
    *out = get_block_pair_delay(src_kind, dst_kind, not_same_cluster).average();
    return true;
}

bool DAX_DEM_BODY::get_path_delays(float* out8, const DAX_DEM_PATH& path)
{
    const DAX_DEM_DELAY d = get_path_delay(path);
    // The output holds four minimum values, then four maximum values, each group alternating rise
    // and fall. The path record has one rise and one fall per group, so each pair is written twice
    // to fill the layout that get_cell_delays also uses.
    const float values[8] = {d.min_rise, d.min_fall, d.min_rise, d.min_fall,
                             d.max_rise, d.max_fall, d.max_rise, d.max_fall};
    std::copy(values, values + 8, out8);
    return true;
}

bool DAX_DEM_BODY::get_avg_path_delay(float* out, const DAX_DEM_PATH& path)
{
    *out = get_path_delay(path).average();
    return true;
}

// Writes eight floats, four edges for point 0 and then four for point 1. They are zeroed first, so
// a missing model, an out-of-range kind or an undefined cell still returns true with all zeros.
bool DAX_DEM_BODY::get_cell_delays(float* out8, std::int64_t cell, std::int64_t variant)
{
    std::fill(out8, out8 + 8, 0.0f);
    // A kind the model cannot hold answers nothing rather than stopping.
    if (m_gou_timing_model == nullptr || cell < 0 || cell >= GOU_CELL_DELAY_MAX || variant < INT32_MIN ||
        variant > INT32_MAX)
        return true;
    const GOU_CELL_DELAY d = m_gou_timing_model->get_cell_delay(static_cast<int>(cell), static_cast<int>(variant));
    if (!d.is_defined()) return true;
    for (int point = 0; point < 2; ++point)
        for (int edge = 0; edge < 4; ++edge) out8[point * 4 + edge] = d.get_delay(edge, point, 0);
    return true;
}

// Reduces the eight cell values to four. Edges 2 and 0 are averaged into rise, edges 3 and 1 into
// fall; point 0 supplies the minimum and point 1 the maximum.
DAX_DEM_DELAY DAX_DEM_BODY::get_averaged_cell_delay(int kind, int variant) const
{
    if (m_gou_timing_model == nullptr || kind < 0 || kind >= GOU_CELL_DELAY_MAX) return {};
    const GOU_CELL_DELAY d = m_gou_timing_model->get_cell_delay(kind, variant);
    if (!d.is_defined()) return {};
    auto avg = [&](int a, int b, int point) { return (d.get_delay(a, point, 0) + d.get_delay(b, point, 0)) / 2; };
    return {avg(2, 0, 0), avg(3, 1, 0), avg(2, 0, 1), avg(3, 1, 1)};
}

bool DAX_DEM_BODY::get_avg_cell_delay(float* out, std::int64_t cell, std::int64_t variant)
{
    *out = 0.0f;
    // The range is checked on the 64-bit values before they are narrowed. Otherwise a cell number
    // such as 4294967296 could wrap to 0 and be answered as cell 0.
    if (cell < 0 || cell >= GOU_CELL_DELAY_MAX || variant < INT32_MIN || variant > INT32_MAX) return true;
    *out = get_averaged_cell_delay(static_cast<int>(cell), static_cast<int>(variant)).average();
    return true;
}

// Finds the hop recorded for this id in the spine clock region that contains the tile, so tiles of
// one region share a hop. Returns -1 for a tile off the grid, a negative region or a pair that is
// not in the map.
int DAX_DEM_BODY::find_spine_tap_hop(int id, int x, int y) const
{
    if (m_molp_floorplan_info == nullptr || x < 0 || x >= m_nx || y < 0 || y >= m_ny) return -1;
    const int region = m_molp_floorplan_info->get_spine_clock_region(x, y);
    if (region < 0 || m_spine_tap_map.empty()) return -1;
    const auto it = m_spine_tap_map.find(spine_tap_key(id, region));
    return it != m_spine_tap_map.end() ? it->second : -1;
}

// Translates a hop number to a global id through the netlist's hop manager, then to the route
// element. It yields null when the netlist, the hop manager or the routing information is absent,
// so callers must check.
const MOLP_ROUTE_ELEMENT* DAX_DEM_BODY::hop_route_element(int hop) const
{
    const ROZ_MANAGER* manager = ROZ_MANAGER::get();
    const ROZ_NETLIST* netlist = manager != nullptr ? manager->get_roz_netlist() : nullptr;
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr || m_molp_route_info == nullptr) return nullptr;
    return m_molp_route_info->get_route_element(netlist->get_re_hop_manager()->get_gid(hop));
}

// Answers the special delays by type number. A false return means no answer could be found, for
// instance because no spine tap is known for the tile. Types 1 to 3 need an id and locations; type
// 4 can also be asked without an id.
bool DAX_DEM_BODY::get_element_delay(DAX_DEM_DELAY* out, int type, int id, int x1, int y1, int x2, int y2)
{
    const char* one_location = "id != -1 && x1 != -1 && y1 != -1";
    switch (type) {
    case 0: *out = m_cached_delays[19]; return true;
    case 1: {
        if (!(id != -1 && x1 != -1 && y1 != -1)) DAX_INTERNAL_ERROR(one_location, DAX_DEM_DELAYS_SOURCE);
        const int hop = find_spine_tap_hop(id, x1, y1);
        if (hop == -1) return false;
        *out = DAX_DEM_DELAY{};
        // The chain up to the tap comes first; the switch below then adds the cached clock path
        // that suits the block at the tile. The output is reset beforehand so that nothing from
        // the caller enters the sum.
        get_hop_chain_delay(out, hop, nullptr, false);
        if (m_cached_delays[6].min_rise != DAX_DEM_DELAY_UNSET) {
            switch (get_block_kind(x1, y1)) {
            case 25:
            case 262: *out += m_cached_delays[8]; break;
            case 226:
            case 642: *out += m_cached_delays[6]; break;
            case 264: *out += m_cached_delays[7]; break;
            default: *out += m_cached_delays[0]; break;
            }
        } else {
            *out += m_cached_delays[0];
        }
        return true;
    }
    case 2: {
        if (!(id != -1 && x1 != -1 && y1 != -1 && x2 != -1 && y2 != -1))
            DAX_INTERNAL_ERROR("id != -1 && x1 != -1 && y1 != -1 && x2 != -1 && y2 != -1", DAX_DEM_DELAYS_SOURCE);
        // Both ends use the same id, so two tiles in one region resolve to the same hop. Either
        // lookup failing ends the request without touching the output.
        const int h1 = find_spine_tap_hop(id, x1, y1);
        const int h2 = find_spine_tap_hop(id, x2, y2);
        if (h1 == -1 || h2 == -1) return false;
        return get_shared_path_delay(out, h1, h2);
    }
    case 3:
    case 4: {
        if (type == 4 && id == -1) {
            if (!(x1 == -1 && x2 == -1)) DAX_INTERNAL_ERROR(one_location, DAX_DEM_DELAYS_SOURCE);
            *out = m_cached_delays[6];
            *out += m_cached_delays[3];
            return true;
        }
        if (!(id != -1 && x1 != -1 && y1 != -1)) DAX_INTERNAL_ERROR(one_location, DAX_DEM_DELAYS_SOURCE);
        const int hop = find_spine_tap_hop(id, x1, y1);
        if (hop == -1) return false;
        const MOLP_ROUTE_ELEMENT* re = hop_route_element(hop);
        if (re == nullptr) return false;
        if (type == 3) {
            // A linear estimate in rows between the tile and the tap's route element. Ten rows
            // give 105 + 48 = 153 ps minimum and 125 + 55 = 180 ps maximum.
            const double d = std::abs(y1 - re->get_y());
            *out = dax_dem_delays_ps(105 + 4.8 * d, 125 + 5.5 * d);
        } else {
            // The same kind of estimate along the columns: five columns give 61.5 ps minimum and
            // 72 ps maximum.
            const double d = std::abs(x1 - re->get_x());
            *out = dax_dem_delays_ps(40 + 4.3 * d, 45 + 5.4 * d);
        }
        return true;
    }
    case 5: *out = m_cached_delays[30]; return true;
    default:
        dax_debug_printf("Unknown special delay type %d", type);
        // Only numbers above 5 raise the internal error; a negative type is logged and answered
        // with false.
        if (type > 5) DAX_INTERNAL_ERROR("type < DAX_DEM::NUM_SPECIAL_DELAYS", DAX_DEM_DELAYS_SOURCE);
        return false;
    }
}

namespace {

// Element codes of a logic block's output and of its input lines.
constexpr MOLP_ELEMENT DAX_DEM_DISTANCE_SOURCE = 282; // LAB_RE
constexpr MOLP_ELEMENT DAX_DEM_DISTANCE_SINK = 279;   // LAB_LINE

// One wire kind of a chain: its longest class (the full wire; shorter ones
// are cut by the die's edge).
struct DAX_DEM_DISTANCE_KIND {
    // The element code identifies the kind. Length is in tiles, and the delay belongs to the class
    // of that length, so the two must be replaced together.
    MOLP_ELEMENT element = 0;
    int length = 0;
    DAX_DEM_DELAY delay;
};

// Chains are ranked by maximum rise plus maximum fall. The minimum values are not compared; they
// simply come along with the chain that wins.
float dax_dem_distance_key(const DAX_DEM_DELAY& d) { return d.max_rise + d.max_fall; }

bool dax_dem_distance_is_set(const DAX_DEM_DELAY& d) { return d.max_rise != DAX_DEM_DELAY_UNSET; }

constexpr DAX_DEM_DELAY DAX_DEM_DISTANCE_UNSET{DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET,
                                               DAX_DEM_DELAY_UNSET};

} // namespace

// Builds the table that get_distance_delay reads, in four steps: collect wire kinds, search the
// cheapest chain to each state, close chains into an input line, and spread the results to shorter
// distances.
void DAX_DEM_BODY::setup_distance_delays()
{
    // Clearing first means that each early return below leaves an empty table, which
    // get_distance_delay answers with false.
    m_distance_delays.clear();
    const GOU_TIMING_MODEL* model = m_gou_timing_model.get();
    if (model == nullptr || m_nx <= 0 || m_ny <= 0) return;
    if (!cfg_is_on("dax_dem_distance_from_wire_classes", true)) return;

    // The wire kinds a chain may pass: every kind with a class but the
    // block's own output and input line.
    std::vector<DAX_DEM_DISTANCE_KIND> kinds;
    for (int c = 0; c < model->get_num_wire_classes(); ++c) {
        const MOLP_ELEMENT element = model->get_wire_class_element(c);
        if (element == DAX_DEM_DISTANCE_SOURCE || element == DAX_DEM_DISTANCE_SINK) continue;
        const GOU_DELAY delay = model->get_wire_class_delay(c);
        if (!delay.is_legal()) continue;
        // A negative length is raised to 0, so the tile count can never fall along a chain and a
        // state index cannot become negative.
        const int length = std::max(0, model->get_wire_class_length(c));
        auto it = std::find_if(kinds.begin(), kinds.end(),
                               [&](const DAX_DEM_DISTANCE_KIND& k) { return k.element == element; });
        if (it == kinds.end()) kinds.push_back({element, length, to_dem_delay(delay.values.data())});
        else if (length > it->length) *it = {element, length, to_dem_delay(delay.values.data())};
    }
    // Returns false, with the output untouched, when the model has no switch between the two
    // elements.
    auto switch_delay = [&](MOLP_ELEMENT from, MOLP_ELEMENT to, DAX_DEM_DELAY* out) {
        const GOU_DELAY d = model->get_element_to_element_delay(from, to);
        if (!d.is_legal() || d.values[2] == GOU_ILLEGAL_DELAY) return false;
        *out = to_dem_delay(d.values.data());
        return true;
    };

    // States (kind, tiles covered so far), the tiles capped at the longest
    // distance on the grid; a wire covers its length from where the chain
    // stands. Delays are positive, so the cheapest chain to each state is
    // found in order of cost.
    const int longest = (m_nx - 1) + (m_ny - 1);
    const std::size_t span = static_cast<std::size_t>(longest) + 1;
    const std::size_t n = kinds.size();
    // One flat array holds all states at index k * span + tiles. With a span of 17, kind 2 at 5
    // tiles is state 39, and the main loop recovers both numbers by division and remainder.
    std::vector<DAX_DEM_DELAY> best(n * span, DAX_DEM_DISTANCE_UNSET);
    std::vector<bool> done(n * span, false);
    using ENTRY = std::pair<float, std::size_t>;
    // The greater comparison turns the queue into a min-heap, so the cheapest state comes out
    // first.
    std::priority_queue<ENTRY, std::vector<ENTRY>, std::greater<ENTRY>> queue;
    auto offer = [&](std::size_t k, int tiles, const DAX_DEM_DELAY& delay) {
        // Overshoot is folded into the last entry: with a longest distance of 16, a chain at 15
        // that adds a 4-tile wire lands on 16, not 19. This keeps the state space finite even
        // though wires can follow each other without limit.
        const std::size_t state = k * span + static_cast<std::size_t>(std::min(tiles, longest));
        if (done[state]) return;
        if (dax_dem_distance_is_set(best[state]) && !(dax_dem_distance_key(delay) < dax_dem_distance_key(best[state])))
            return;
        best[state] = delay;
        // An improved state is pushed again and its older, dearer entry stays in the queue. The
        // done check in the main loop discards that entry later.
        queue.push({dax_dem_distance_key(delay), state});
    };
    // Starting states: the switch from the block output into each reachable kind plus one full
    // wire of it. Kinds with no such switch can still be entered from another wire.
    for (std::size_t k = 0; k < n; ++k) {
        DAX_DEM_DELAY s;
        if (!switch_delay(DAX_DEM_DISTANCE_SOURCE, kinds[k].element, &s)) continue;
        s += kinds[k].delay;
        offer(k, kinds[k].length, s);
    }
    // next[k][j]: the switch from kind k into kind j, when there is one.
    std::vector<std::pair<std::size_t, DAX_DEM_DELAY>> next;
    // The switches leaving kind k are next[next_begin[k]] up to, but not including,
    // next[next_begin[k + 1]]. Gathering them once saves asking the model again for each tile
    // count, and the extra last element closes the final range.
    std::vector<std::size_t> next_begin(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k) {
        next_begin[k] = next.size();
        for (std::size_t j = 0; j < n; ++j) {
            DAX_DEM_DELAY s;
            if (switch_delay(kinds[k].element, kinds[j].element, &s)) next.emplace_back(j, s);
        }
    }
    next_begin[n] = next.size();
    while (!queue.empty()) {
        const std::size_t state = queue.top().second;
        queue.pop();
        if (done[state]) continue;
        // A state is final once it is popped, since with positive delays no later chain can reach
        // it more cheaply. offer relies on this when it refuses finished states.
        done[state] = true;
        const std::size_t k = state / span;
        const int tiles = static_cast<int>(state % span);
        for (std::size_t e = next_begin[k]; e < next_begin[k + 1]; ++e) {
            const auto& [j, s] = next[e];
            // Works on a copy, because the stored delay is the starting point for each switch out
            // of this state.
            DAX_DEM_DELAY d = best[state];
            d += s;
            d += kinds[j].delay;
            offer(j, tiles + kinds[j].length, d);
        }
    }

    // A chain that covers a distance also covers every shorter one (the
    // block's input lines are entered along the wire): each distance takes
    // the fastest chain that ends into an input line at it or beyond.
    std::vector<DAX_DEM_DELAY> ending(span, DAX_DEM_DISTANCE_UNSET);
    auto keep = [](DAX_DEM_DELAY& slot, const DAX_DEM_DELAY& d) {
        if (!dax_dem_distance_is_set(slot) || dax_dem_distance_key(d) < dax_dem_distance_key(slot)) slot = d;
    };
    DAX_DEM_DELAY direct;
    // A direct switch from output to input line uses no wire, so it competes only at distance 0.
    if (switch_delay(DAX_DEM_DISTANCE_SOURCE, DAX_DEM_DISTANCE_SINK, &direct)) keep(ending[0], direct);
    for (std::size_t k = 0; k < n; ++k) {
        DAX_DEM_DELAY s;
        if (!switch_delay(kinds[k].element, DAX_DEM_DISTANCE_SINK, &s)) continue;
        // Among all kinds that can enter an input line, each tile count keeps the fastest closed
        // chain. States the search never reached are skipped, so the unset marker is not added to
        // a real delay.
        for (std::size_t t = 0; t < span; ++t) {
            if (!dax_dem_distance_is_set(best[k * span + t])) continue;
            DAX_DEM_DELAY d = best[k * span + t];
            d += s;
            keep(ending[t], d);
        }
    }
    m_distance_delays.assign(span, DAX_DEM_DISTANCE_UNSET);
    DAX_DEM_DELAY fastest = DAX_DEM_DISTANCE_UNSET;
    // Runs from the farthest distance down, carrying the fastest ending seen so far. If endings at
    // 1 and 2 tiles cost 300 and 250 and nothing reaches 3, then distance 3 stays unset while 2
    // and 1 both get 250. The ranking cost therefore never drops as distance grows.
    for (std::size_t t = span; t-- > 0;) {
        if (dax_dem_distance_is_set(ending[t])) keep(fastest, ending[t]);
        m_distance_delays[t] = fastest;
    }
    int reached = 0;
    for (const DAX_DEM_DELAY& d : m_distance_delays) reached += dax_dem_distance_is_set(d) ? 1 : 0;
    // An entirely unset table is emptied, so later lookups stop at the empty check.
    if (reached == 0) {
        m_distance_delays.clear();
        dax_debug_printf("DEM: no chain of wire classes joins a block output to a block input line");
        return;
    }
    // The last entry may be unset even when nearer distances are covered; the log then shows -1
    // instead of a delay.
    const DAX_DEM_DELAY& far = m_distance_delays[span - 1];
    dax_debug_printf("DEM: distance delays from %d wire kinds: %d tiles reached, %d tiles %.0f ps (max rise)",
                     static_cast<int>(n), reached, longest,
                     dax_dem_distance_is_set(far) ? static_cast<double>(far.max_rise) * 1e12 : -1.0);
}

bool DAX_DEM_BODY::get_distance_delay(DAX_DEM_DELAY* out, int distance) const
{
    if (m_distance_delays.empty() || distance < 0) return false;
    // Distances past the end take the last entry: with 17 entries, a request for 40 reads entry
    // 16. The table is known to be non-empty here, so the subtraction cannot wrap.
    const std::size_t t = std::min(static_cast<std::size_t>(distance), m_distance_delays.size() - 1);
    const DAX_DEM_DELAY& d = m_distance_delays[t];
    // A distance that no chain covers returns false and leaves the output as it was.
    if (!dax_dem_distance_is_set(d)) return false;
    *out = d;
    return true;
}
