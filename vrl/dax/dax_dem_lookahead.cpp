// The lookahead object: construction over a die, the factory, the two fill
// flows, the pointer cache of the delta maps, the lookups and the teardown.
#include "vrl/dax/dax_dem_lookahead.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* DAX_DEM_LOOKAHEAD_SOURCE = "vrl/dax/dax_dem_lookahead";

static_assert(sizeof(DAX_DEM_DELAY) == 16, "a delay record is four floats");
static_assert(sizeof(DAX_DEM_DELTA_COST) == 8, "a cost cell is two floats");

// An integer switch kept to a range the build can hold; a value outside it
// falls back to the default with a line that says so.
int dax_dem_lookahead_bounded_switch(const char* key, int default_value, int low, int high)
{
    // Both bounds are accepted. A box size of 0 against the range 1..100 is not clamped to 1 but
    // replaced by the default, 10.
    const int value = cfg_get_int_value(key, default_value);
    if (value >= low && value <= high) return value;
    dax_debug_printf("DEM: %s=%d is outside %d..%d, using %d", key, value, low, high, default_value);
    return default_value;
}

} // namespace

// Each step mixes the new field with the seed so far, so the order of the fields counts and dx=1,
// dy=2 is not simply the same sum as dx=2, dy=1. Negative offsets wrap to unsigned values, which
// is well defined, and equal keys give equal hashes.
std::uint32_t dax_dem_tapoff_hash(const DAX_DEM_TAPOFF_KEY& key)
{
    std::uint32_t seed = 0;
    const auto combine = [&seed](std::uint32_t value) { seed ^= value + 0x9e3779b9u + (seed << 6) + (seed >> 2); };
    combine(static_cast<std::uint32_t>(key.dx));
    combine(static_cast<std::uint32_t>(key.dy));
    combine(key.element);
    combine(static_cast<std::uint32_t>(key.direction));
    return seed;
}

bool dax_dem_is_h_longwire(int element) { return element == 278 || element == 1637 || element == 2923; }

bool dax_dem_is_v_longwire(int element)
{
    return element == 298 || element == 299 || element == 300 || element == 1638 || element == 2924;
}

// Accepts the wire mux code on top of the two code lists, so a code added to either list is picked
// up here as well.
bool dax_dem_is_longwire(int element)
{
    return element == DAX_DEM_ELEMENT_WIRE_MUX || dax_dem_is_h_longwire(element) || dax_dem_is_v_longwire(element);
}

std::string DAX_DEM_LOOKAHEAD_BODY::element_name(int element)
{
    const char* name = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(element));
    // A code without a debug string still gets a readable name: 278 would become E278.
    return name != nullptr ? std::string(name) : "E" + std::to_string(element);
}

std::string DAX_DEM_LOOKAHEAD_BODY::direction_name(int direction)
{
    // Direction 0 is answered here and never reaches the name table.
    if (direction == 0) return "--";
    const char* name = kolv_get_debug_string(static_cast<DEV_DIRECTION_ENUM>(direction));
    return name != nullptr ? std::string(name) : "D" + std::to_string(direction);
}

// Families 25 and 45 get the same kind of object; any other family, or no device at all, takes the
// default one. Without a device the constructor then stops at its die_info check. The object comes
// from plain new and is not kept here, so the caller has to delete it.
DAX_DEM_LOOKAHEAD* DAX_DEM_LOOKAHEAD::get_instance()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const int family = device != nullptr ? static_cast<int>(device->get_family_enum()) : 0;
    if (family != 25 && family != 45) {
        dax_debug_printf("DEM: getting a default (E10) lookahead");
        return new DAX_DEM_LOOKAHEAD_BODY(true);
    }
    if (family == 25) dax_debug_printf("DEM: getting a RW lookahead (falls through to G10)");
    dax_debug_printf("DEM: getting an G10 lookahead");
    return new DAX_DEM_LOOKAHEAD_BODY(false);
}

DAX_DEM_LOOKAHEAD_BODY::DAX_DEM_LOOKAHEAD_BODY(bool default_family)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    DEV_DIE_INFO* die_info = device != nullptr ? device->get_die_info() : nullptr;
    if (die_info == nullptr) DAX_INTERNAL_ERROR("die_info != NULL", DAX_DEM_LOOKAHEAD_SOURCE);
    MOLP_DIE_INFO* molp = die_info->get_molp_die_info();
    if (molp == nullptr) DAX_INTERNAL_ERROR("m_molp_die_info != NULL", DAX_DEM_LOOKAHEAD_SOURCE);
    construct(default_family, molp);
}

// Takes the die from the caller, so no current device is needed to find it; the rest of the setup
// is shared through construct.
DAX_DEM_LOOKAHEAD_BODY::DAX_DEM_LOOKAHEAD_BODY(bool default_family, MOLP_DIE_INFO* die)
{
    if (die == nullptr) DAX_INTERNAL_ERROR("m_molp_die_info != NULL", DAX_DEM_LOOKAHEAD_SOURCE);
    construct(default_family, die);
}

void DAX_DEM_LOOKAHEAD_BODY::construct(bool default_family, MOLP_DIE_INFO* die)
{
    m_molp_die_info = die;
    m_molp_die_info->load(MOLP_DIE_DATA_TIMING, "");
    m_molp_place_info = m_molp_die_info->get_place_info();
    if (m_molp_place_info == nullptr) DAX_INTERNAL_ERROR("m_molp_place_info != NULL", DAX_DEM_LOOKAHEAD_SOURCE);
    m_molp_route_info = m_molp_die_info->get_route_info();
    if (m_molp_route_info == nullptr) DAX_INTERNAL_ERROR("m_molp_route_info != NULL", DAX_DEM_LOOKAHEAD_SOURCE);
    m_nx = m_molp_place_info->get_nx();
    m_ny = m_molp_place_info->get_ny();
    m_box = dax_dem_lookahead_bounded_switch("dax_dem_lookahead_box_size", 10, 1, 100);
    m_levels = dax_dem_lookahead_bounded_switch("dax_dem_lookahead_levels", 5, 1, 1000);
    m_debug = cfg_is_on("dax_dem_lookahead_debug", false);
    m_track_paths = cfg_is_on("dax_dem_track_paths", false);
    // Offsets between two places run from -(nx - 1) to nx - 1, and likewise for y. With nx = 100
    // the half span is 99 and a row has 199 cells. The row sizes are widened to 64 bits before
    // doubling.
    m_delta_half_x = m_nx - 1;
    m_delta_half_y = m_ny - 1;
    m_delta_row = 2 * static_cast<std::int64_t>(m_nx) - 1;
    m_delta_rows = 2 * static_cast<std::int64_t>(m_ny) - 1;
    // A box of 10 reaches 10 places each way from the centre, giving a width of 21 and 441 records
    // per local map. get_local_record relies on these two values matching m_box.
    m_width = 2 * m_box + 1;
    m_area = m_width * m_width;
    dax_debug_printf("DEM: Lookahead ctor()  box=%dx%d, debug=%d", m_width, m_width, m_debug ? 1 : 0);
    m_shortwire_threshold = 0.3f;
    // The one setting in construct that depends on the family flag: the default family uses a
    // threshold ten times smaller.
    m_longwire_threshold = default_family ? 0.01f : 0.1f;
}

DAX_DEM_LOOKAHEAD_BODY::~DAX_DEM_LOOKAHEAD_BODY()
{
    dax_debug_printf("DEM: Lookahead dtor()");
    free_tables();
    free_delta_cache();
}

// Brings the object back to holding no maps, so that initialize and build_all can fill it again.
// The pointer cache is not touched here and still holds the old map addresses, so each caller
// follows with free_delta_cache before anything may look up through it.
void DAX_DEM_LOOKAHEAD_BODY::free_tables()
{
    // Borrowed local maps are merely forgotten: their pointers are reset below and no storage is
    // released. The flag has to be read here, before it is cleared.
    if (!m_local_borrowed) {
        m_own_local_index.clear();
        m_own_local_index.shrink_to_fit();
        m_own_local_data.clear();
        m_own_local_data.shrink_to_fit();
    }
    m_local_index = nullptr;
    m_local_data = nullptr;
    m_local_borrowed = false;
    m_nlocal = 0;
    // The entries are raw pointers, so clearing these tables drops the addresses and releases no
    // map data by itself.
    m_delta_delay.clear();
    m_delta_cost.clear();
    m_delta_blocks[0].reset();
    m_delta_blocks[1].reset();
    m_working_block.reset();
    m_working_bytes = 0;
    m_delta_borrowed = false;
    m_placer_delta[0] = m_placer_delta[1] = nullptr;
    m_local_paths.clear();
    m_debug_paths.clear();
    m_wire_type_table.clear();
    m_sector_map.clear();
    m_wire_maps.clear();
    m_wire_map_table.clear();
    m_gids_to_load.clear();
    m_blocks_to_build.clear();
}

// Does nothing on an empty cache, so the second call that comes through cache_delta_maps is
// harmless. It frees the arrays of pointers, not the maps they point to; elements without a map
// hold null, which delete[] accepts.
void DAX_DEM_LOOKAHEAD_BODY::free_delta_cache()
{
    if (m_delta_cache.empty()) return;
    dax_debug_printf("DEM: freeing delta map pointers");
    m_cache_blocks = nullptr;
    for (CACHE_PAIR* block : m_delta_cache) delete[] block;
    m_delta_cache.clear();
}

// Copies the map addresses into a table indexed by element, then by direction and long_wires, so a
// lookup can do without searching m_delta_delay. Because these are copies, it must run again
// whenever the delta tables are refilled. The delay table drives the loop: a cost map without a
// delay map under the same key is not cached.
void DAX_DEM_LOOKAHEAD_BODY::cache_delta_maps()
{
    dax_debug_printf("DEM: caching delta map pointers");
    free_delta_cache();
    m_delta_cache.assign(DAX_DEM_NUM_ELEMENT_CODES, nullptr);
    for (const auto& entry : m_delta_delay) {
        const DAX_DEM_DELTA_KEY& key = entry.first;
        // Checked before the key is used as an index, since both levels are plain arrays.
        if (key.element >= DAX_DEM_NUM_ELEMENT_CODES || key.direction < 0 || key.direction >= DAX_DEM_NUM_DIRECTIONS ||
            key.long_wires > 1)
            DAX_INTERNAL_ERROR("key.element < 3489 && key.direction < 10 && key.long_wires < 2", DAX_DEM_LOOKAHEAD_SOURCE);
        CACHE_PAIR*& block = m_delta_cache[key.element];
        // The trailing parentheses zero the pairs, so a combination without a map reads as null.
        if (block == nullptr) block = new CACHE_PAIR[2 * DAX_DEM_NUM_DIRECTIONS]();
        const auto cost = m_delta_cost.find(key);
        // Direction 3 with long_wires 1 lands at 1 + 2 * 3 = 7. A delay map with no cost map gets
        // a null cost pointer.
        block[key.long_wires + 2 * key.direction] = {entry.second, cost != m_delta_cost.end() ? cost->second : nullptr};
    }
    m_cache_blocks = m_delta_cache.data();
}

// Chooses the source of the local maps and of the delta maps separately. For each, the INI switch
// to build wins over stored data. When neither is available, local lookups are left disabled,
// while delta maps are built anyway because the placer and router depend on them.
void DAX_DEM_LOOKAHEAD_BODY::initialize(const GOU_TIMING_MODEL* model)
{
    free_tables();
    free_delta_cache();
    const bool build_local = cfg_is_on("dax_dem_build_lookahead", false);
    const bool build_delta = cfg_is_on("dax_dem_build_delta_lookahead", false);

    DAX_DEM_STORED_LOOKAHEAD stored;
    const std::vector<std::int32_t>* map_data = model != nullptr ? model->get_lookahead_map_data() : nullptr;
    if (map_data != nullptr && !map_data->empty()) {
        const std::vector<float>& delay_data = model->get_lookahead_delay_data();
        stored = dax_dem_check_stored_lookahead(*map_data, delay_data, m_nx, m_ny, m_box);
        if (!stored.ok) {
            dax_debug_printf("DEM: the stored lookahead does not fit this device, building it instead: %s",
                             stored.problem.c_str());
            // Resetting the whole record drops both counts, so a misfit in either kind of map
            // rejects both. The delta maps are then built, while the local ones are built only if
            // their switch is on.
            stored = {};
        } else {
            dax_debug_printf("DEM: GOU contains %d local maps and %d delta maps", stored.nlocal, stored.ndelta);
        }
    }

    if (build_local) {
        dax_debug_printf("DEM: Building local maps from GOU");
        build_local_lookahead(model, -1);
    } else if (stored.nlocal > 0) {
        // The two flags select what is borrowed: local maps here, delta maps in the call further
        // down.
        borrow_stored(model, stored, true, false);
        dax_debug_printf("DEM: Using local maps from GOU");
    } else {
        dax_debug_printf("DEM: GOU says there is no local lookahead data.  Disabling local lookahead");
    }

    if (build_delta) {
        dax_debug_printf("DEM: Building delta maps from GOU because they were requested by INI "
                         "(dax_dem_build_delta_lookahead=on)");
        build_delta_lookahead(model, -1, true);
        build_delta_lookahead(model, -1, false);
    } else if (stored.ndelta == 0) {
        dax_debug_printf("DEM: Building delta maps from GOU because there are no delta maps in GOU");
        dax_debug_printf("DEM: REALLY BIG NOTE: this will take around 5 minutes.  Under normal conditions these maps "
                         "should be in GOU.  Ask someone in GOU why they are missing from the GOU data files.");
        dax_debug_printf("DEM: They are being built because the placer and router need them for delay estimates");
        build_delta_lookahead(model, -1, true);
        build_delta_lookahead(model, -1, false);
    } else {
        borrow_stored(model, stored, false, true);
        dax_debug_printf("DEM: Using delta maps from GOU");
    }
    // Has to follow the delta step, whichever way the maps came, as it reads the filled tables.
    cache_delta_maps();
    if (m_debug) save();
}

// Builds both kinds of map whatever the INI build switches say and without looking at stored data.
// The caller picks the thread count, where initialize passes -1.
void DAX_DEM_LOOKAHEAD_BODY::build_all(const GOU_TIMING_MODEL* model, int n_threads)
{
    free_tables();
    free_delta_cache();
    build_local_lookahead(model, n_threads);
    build_delta_lookahead(model, n_threads, true);
    build_delta_lookahead(model, n_threads, false);
    cache_delta_maps();
    if (m_debug) save();
}

// Gives the number of the local map for a place, stored row by row: with nx = 100, place (5, 2) is
// entry 205. The answer is -1 when there is no local table or the place is off the die, and
// get_local_record turns such a negative number into null.
int DAX_DEM_LOOKAHEAD_BODY::get_local_index(int x, int y) const
{
    if (m_local_index == nullptr || x < 0 || y < 0 || x >= m_nx || y >= m_ny) return -1;
    return m_local_index[x + static_cast<std::size_t>(y) * m_nx];
}

// Offsets outside the box are an ordinary miss and return null, unlike the delta lookups, which
// raise an error off the die span.
const DAX_DEM_DELAY* DAX_DEM_LOOKAHEAD_BODY::get_local_record(int map, int dx, int dy) const
{
    if (m_local_data == nullptr || map < 0 || map >= m_nlocal || dx < -m_box || dx > m_box || dy < -m_box ||
        dy > m_box)
        return nullptr;
    // Maps lie one after another, each row by row from its corner at (-box, -box). With box 10,
    // map 2 at dx = -3, dy = 1 is record 2 * 441 + 11 * 21 + 7 = 1120.
    return m_local_data + static_cast<std::size_t>(map) * m_area + static_cast<std::size_t>(dy + m_box) * m_width +
           (dx + m_box);
}

DAX_DEM_DELAY* DAX_DEM_LOOKAHEAD_BODY::local_record(int x1, int y1, int x2, int y2)
{
    // Goes through the const lookup so that reading and writing agree on the record; the result is
    // passed on as it is, null included.
    return const_cast<DAX_DEM_DELAY*>(get_local_delay(x1, y1, x2, y2));
}

// Searches the table by key instead of using the pointer cache. A missing map returns null before
// the offset is looked at, so the span checks apply only to keys that have a map.
const DAX_DEM_DELAY* DAX_DEM_LOOKAHEAD_BODY::get_delta_delay_from_table(std::uint16_t element, int direction,
                                                                       std::uint8_t long_wires, int dx, int dy) const
{
    const auto found = m_delta_delay.find({long_wires, direction, element});
    if (found == m_delta_delay.end()) return nullptr;
    if (!(dx > -m_nx && dx < m_nx)) DAX_INTERNAL_ERROR("dx > -m_nx && dx < m_nx", DAX_DEM_LOOKAHEAD_SOURCE);
    if (!(dy > -m_ny && dy < m_ny)) DAX_INTERNAL_ERROR("dy > -m_ny && dy < m_ny", DAX_DEM_LOOKAHEAD_SOURCE);
    // Shifts both offsets to start at zero. With nx = 100 and ny = 80, dx = -3, dy = 2 is cell 81
    // * 199 + 96 = 16215.
    return found->second + static_cast<std::size_t>(dy + m_ny - 1) * (2 * m_nx - 1) + (dx + m_nx - 1);
}

const DAX_DEM_DELTA_COST* DAX_DEM_LOOKAHEAD_BODY::get_delta_cost_from_table(std::uint16_t element, int direction,
                                                                           std::uint8_t long_wires, int dx,
                                                                           int dy) const
{
    const auto found = m_delta_cost.find({long_wires, direction, element});
    if (found == m_delta_cost.end()) return nullptr;
    if (!(dx > -m_nx && dx < m_nx)) DAX_INTERNAL_ERROR("dx > -m_nx && dx < m_nx", DAX_DEM_LOOKAHEAD_SOURCE);
    if (!(dy > -m_ny && dy < m_ny)) DAX_INTERNAL_ERROR("dy > -m_ny && dy < m_ny", DAX_DEM_LOOKAHEAD_SOURCE);
    // A key may be present with no cost data behind it; callers see the same null as for a missing
    // key.
    if (found->second == nullptr) return nullptr;
    return found->second + static_cast<std::size_t>(dy + m_ny - 1) * (2 * m_nx - 1) + (dx + m_nx - 1);
}

// Names the bad offset once a caller has found that one of the two is off the span. The column is
// dx shifted by nx - 1; the unsigned comparison catches negative columns as well as those past the
// row. If the column is in range, dy is taken to be at fault, so this must not be called for a
// good offset.
void DAX_DEM_LOOKAHEAD_BODY::report_placer_offset_off_span(std::int64_t column) const
{
    if (static_cast<std::uint64_t>(column) >= static_cast<std::uint64_t>(m_delta_row))
        DAX_INTERNAL_ERROR("dx > -m_nx && dx < m_nx", DAX_DEM_LOOKAHEAD_SOURCE);
    DAX_INTERNAL_ERROR("dy > -m_ny && dy < m_ny", DAX_DEM_LOOKAHEAD_SOURCE);
}

// Lists the keys that have a delay map, in the table's own order. The vector is a copy and stays
// usable after the maps are freed.
std::vector<DAX_DEM_DELTA_KEY> DAX_DEM_LOOKAHEAD_BODY::get_delta_keys() const
{
    std::vector<DAX_DEM_DELTA_KEY> keys;
    for (const auto& entry : m_delta_delay) keys.push_back(entry.first);
    return keys;
}

// The record stays owned by m_debug_paths, so the pointer is good only until free_tables, which
// initialize, build_all and the destructor call.
const DAX_DEM_DELTA_MAP* DAX_DEM_LOOKAHEAD_BODY::get_debug_path_record(const DAX_DEM_DELTA_KEY& key) const
{
    const auto found = m_debug_paths.find(key);
    return found != m_debug_paths.end() ? found->second.get() : nullptr;
}
