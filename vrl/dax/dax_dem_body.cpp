/*
 * Builds and serves the delay tables from which connection timing is estimated on a grid of device
 * tiles. The constructor gathers the netlist, die and timing-model handles, and setup() then
 * classifies the tiles, averages wire delays into per-tile maps and condenses those maps into a
 * small table of cached delays. Queries read these shared results: the tile kinds decide placement
 * legality, and the cached delays feed lookups and the adjustment for dedicated connections.
 * Construction must find a current device for setup() to do anything, and the tables mean nothing
 * until setup() has run. With debugging on, the finished tables are also written to echo files in
 * picoseconds.
 */
#include "vrl/dax/dax_dem_body.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_lookahead.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_molp/molp_clock_region_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* DAX_DEM_BODY_SOURCE = "vrl/dax/dax_dem_body";

// The position in this list is the index into m_cached_delays, and code below uses bare numbers
// such as 9 to 18 for the buffers and 21 for cout to cin, so an entry cannot be moved or inserted
// on its own. With too few strings the tail of the array would be null pointers, which the range
// check in get_cached_delay_name would not catch.
const char* const s_dax_dem_cached_delay_names[DAX_DEM_NUM_CACHED_DELAYS] = {
    "Global clock (GLOBAL_CLOCK -> SCLK_TO_ROWCLK_BUF)",
    "Regional clock (REGIONAL_CLOCK -> SCLK_TO_ROWCLK_BUF)",
    "Periphery clock (PERIPHERY_CLKBUF -> SCLK_TO_ROWCLK_BUF)",
    "Lab Region (LAB_CLK -> LAB_RE)",
    "Lab Region thru LL (LAB_CLK ->LAB_LINE->LAB_RE)",
    "BLK_CLK_BUF -> LAB_RE",
    "SCLK_TO_ROWCLK -> LAB_RE",
    "SCLK_TO_ROWCLK -> MP_MAC_RE",
    "SCLK_TO_ROWCLK -> RAM?_RE",
    "LAB Input Buffer (LAB_LINE->LAB_RE)",
    "MLAB Input Buffer (LAB_LINE->LAB_RE)",
    "MAC Input Buffer (LAB_LINE->MP_MAC_RE)",
    "RAM Input Buffer (LAB_LINE->MEDIUM_EAB_RE)",
    "IO Input Buffer (IO_BUFFER, HIO_BUFFER, VIO_BUFFER, LSM_BLOCK_RE)",
    "LAB Output Buffer (LAB_RE, output only)",
    "MLAB Output Buffer (LAB_RE, output only)",
    "MAC Output Buffer (MP_MAC_RE, output only)",
    "RAM Output Buffer (RAM_RE, output only)",
    "IO Output Buffer (IO_BUFFER, HIO_BUFFER, VIO_BUFFER, LSB_BLOCK_RE, output only)",
    "Lab self-sneak (LAB_RE->LAB_LINE->LAB_RE)",
    "RAM self-sneak (MEDIUM_EAB_RE->LAB_LINE->MEDIUM_EAB_RE)",
    "cout to cin (LAB_RE->LAB_RE)",
    "H6 IO gap column crossing cost (H6)",
    "H10 IO gap column crossing cost (H10)",
    "H32 IO gap column crossing cost (H32)",
    "H6 address register crossing cost (H6)",
    "H32 address register crossing cost (H32)",
    "LAB_RE -> LAB_LINE switch delay (for sneaks)",
    "MP_MAC_RE -> LAB_LINE switch delay (for sneaks)",
    "MEDIUM_EAB_RE -> LAB_LINE switch delay (for sneaks)",
    "25 percentile gap crossing",
    "Average percentile gap crossing",
    "BLOCK_INPUT_MUX_PASSTHROUGH -> REDMUX for IO input paths",
};

// Indexes the breakdown array of a connection in the same order; apply_dedicated_adjustment, for
// one, writes slot 13, which is "dedicated" here.
const char* const s_dax_dem_breakdown_names[DAX_DEM_NUM_BREAKDOWN] = {
    "total", "global", "regional", "spine", "lvds", "periphery", "lab_region", "lab_region_ll", "rowclk_to_atom",
    "fcd", "partial_fcd", "average (no x,y)", "sneak path", "dedicated", "lookahead", "compat_fanout",
    "src+dst buffers", "spine_crossing", "io_crossing", "ar_crossing", "src_ff_uparm", "dst_ff_uparm", "pipeline",
    "leim_to_clkbuf", "mx curr_cell_in", "mx rotd_cell_in", "mx wirelut", "minmax_correct",
};

// Turns a sum of delays into a mean, edge by edge. The count must be above zero, so callers test
// it or clamp it first.
DAX_DEM_DELAY dax_dem_body_divided(const DAX_DEM_DELAY& d, int count)
{
    const float n = static_cast<float>(count);
    return {d.min_rise / n, d.min_fall / n, d.max_rise / n, d.max_fall / n};
}

} // namespace

const char* DAX_DEM_BODY::get_cached_delay_name(int index)
{
    return index >= 0 && index < DAX_DEM_NUM_CACHED_DELAYS ? s_dax_dem_cached_delay_names[index] : "Unknown";
}

const char* DAX_DEM_BODY::get_breakdown_name(int index)
{
    return index >= 0 && index < DAX_DEM_NUM_BREAKDOWN ? s_dax_dem_breakdown_names[index] : "Unknown";
}

// Swaps the two halves, because DAX_DEM_DELAY holds the minimum pair first: an input of (5, 6, 3,
// 4) becomes min 3 and 4, max 5 and 6.
DAX_DEM_DELAY DAX_DEM_BODY::to_dem_delay(const float* gou_values)
{
    // The fast delay model answers (max rise, max fall, min rise, min fall).
    return {gou_values[2], gou_values[3], gou_values[0], gou_values[1]};
}

DAX_DEM_BODY::DAX_DEM_BODY(CMP_FACADE* facade, int corner)
{
    dax_debug_printf("DAX_DEM_BODY::ctor()");
    m_facade = facade;
    m_breakdown_enabled = cfg_is_on("dax_dem_breakdown", false);
    m_breakdown_file = cfg_get_int_value("dax_dem_breakdown_file", -1);
    m_debug = cfg_is_on("dax_dem_debug", false);
    dax_debug_printf("DAX_DEM_BODY: corner=%d, breakdown:%d, breakdown_file=%d, debug=%d", corner,
                     m_breakdown_enabled ? 1 : 0, m_breakdown_file, m_debug ? 1 : 0);
    m_default_callbacks = std::make_unique<CONNECTION_CALLBACKS>();
    // Signoff correlation takes precedence: when it is on, only output 2 is selected here, even if
    // the general breakdown is enabled too.
    if (cfg_is_on("dax_dem_signoff_correlation", false)) {
        dax_debug_printf("DAX_DEM_BODY: DEM based signoff correlation flow breakdown output is enabled");
        m_breakdown_output[2] = true;
    } else if (m_breakdown_enabled) {
        dax_debug_printf("DAX_DEM_BODY: All breakdown files enabled");
        m_breakdown_output[1] = true;
    }

    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    // A null facade is accepted and simply leaves the netlist side unfilled; find_atom_id_by_name
    // then answers -1 and cache_stitched_networks returns false. Once a facade is given, though,
    // its cap instance and database entries must exist, while a null chip entry is still
    // tolerated.
    if (facade != nullptr) {
        const ZAL_NAMESPACE* cap_inst = facade->get_cap_inst();
        if (cap_inst == nullptr) DAX_INTERNAL_ERROR("cap_inst", DAX_DEM_BODY_SOURCE);
        KRB_DB_ENTRIES* db_entries = KRB_CMP_ENTRY::get_db_entries(cap_inst);
        if (db_entries == nullptr) DAX_INTERNAL_ERROR("db_entries", DAX_DEM_BODY_SOURCE);
        m_chip_entry = db_entries->get_chip_db_entry();
        m_atom_netlist = m_chip_entry != nullptr ? m_chip_entry->get_atom_netlist() : nullptr;
        if (bundle != nullptr) m_j4h4_timing_util = std::make_unique<J4H4_TIMING_UTIL>(m_chip_entry);
    }

    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    // Without a current device none of the die pointers are filled in, and setup() returns at once
    // for that reason.
    if (device != nullptr) {
        DEV_DIE_INFO* die_info = device->get_die_info();
        if (die_info == nullptr) DAX_INTERNAL_ERROR("die_info != NULL", DAX_DEM_BODY_SOURCE);
        m_molp_die_info = die_info->get_molp_die_info();
        if (m_molp_die_info == nullptr) DAX_INTERNAL_ERROR("m_molp_die_info != NULL", DAX_DEM_BODY_SOURCE);
        m_molp_die_info->load(MOLP_DIE_DATA_TIMING, "");
        m_molp_place_info = m_molp_die_info->get_place_info();
        if (m_molp_place_info == nullptr) DAX_INTERNAL_ERROR("m_molp_place_info != NULL", DAX_DEM_BODY_SOURCE);
        m_molp_route_info = m_molp_die_info->get_route_info();
        if (m_molp_route_info == nullptr) DAX_INTERNAL_ERROR("m_molp_route_info != NULL", DAX_DEM_BODY_SOURCE);
        m_molp_floorplan_info = m_molp_die_info->get_floorplan_info();
        if (m_molp_floorplan_info == nullptr)
            DAX_INTERNAL_ERROR("m_molp_floorplan_info != NULL", DAX_DEM_BODY_SOURCE);

        if (bundle != nullptr) {
            m_port_map_db = bundle->get_port_map_db();
            m_wapl_device = bundle->get_device();
            m_molp_wapl_util = hep_dev_obtain_molp_wapl_util(m_molp_die_info, m_wapl_device);
            if (m_debug && m_port_map_db != nullptr) {
                dax_debug_printf("Writing J4H4 top-level port map DB to: dax_dem_j4h4_port_map_db.echo");
                DAX_DEM_ECHO_FILE file("dax_dem_j4h4_port_map_db.echo");
                m_port_map_db->debug_dump(file.get(), J4H4_PORT_MAP_TOP_LEVEL, m_wapl_device);
                file.commit();
            }
        }

        // The grid size fixes the layout of every per-tile table, each of which holds m_nx * m_ny
        // entries addressed through tile(x, y).
        m_nx = m_molp_place_info->get_nx();
        m_ny = m_molp_place_info->get_ny();
        m_corner = 0;
        m_timing_model_kind = YUST_UTILITY::get_loaded_timing_model_enum(0);

        bool is_real_model = false;
        bool is_fully_sampled = false;
        m_gou_timing_model = GOU_TIMING_MODEL::get_timing_model(device->get_device_enum(), 0, m_timing_model_kind,
                                                                &is_real_model, &is_fully_sampled, false, false);
        // A missing timing model is allowed, and the table builders then leave default delays. A
        // model that exists but is only partly sampled is an internal error.
        if (m_gou_timing_model != nullptr && !is_fully_sampled)
            DAX_INTERNAL_ERROR("DEM cannot be used with a partly sampled corner", DAX_DEM_BODY_SOURCE);

        m_family = device->get_basic_info()->get_family_enum();
        m_timing_model = ROZ_TIMING_MODEL(DAT_SLOW_MODEL, device->get_part_name());
        replace_lookahead(std::unique_ptr<DAX_DEM_LOOKAHEAD>(DAX_DEM_LOOKAHEAD::get_instance()));
    }
}

// Takes ownership of the lookahead. m_lookahead_body is a second, non-owning view of the same
// object, null when the object is of another class, so both must change together or the view would
// point at a destroyed lookahead.
void DAX_DEM_BODY::replace_lookahead(std::unique_ptr<DAX_DEM_LOOKAHEAD> lookahead)
{
    m_lookahead = std::move(lookahead);
    m_lookahead_body = dynamic_cast<const DAX_DEM_LOOKAHEAD_BODY*>(m_lookahead.get());
}

DAX_DEM_BODY::~DAX_DEM_BODY() { dax_debug_printf("DAX_DEM_BODY::dtor()"); }

// Reads the debug filters, where -1 means that nothing is selected. The two atoms can be given by
// id or by name.
void DAX_DEM_BODY::read_debug_selectors()
{
    m_debug_iconn = cfg_get_int_value("dax_dem_debug_iconn", -1);
    m_debug_ble_net = cfg_get_int_value("dax_dem_debug_ble_net", -1);
    m_debug_ble_net_pin = cfg_get_int_value("dax_dem_debug_ble_net_pin", -1);
    m_debug_src_atom_id = cfg_get_int_value("dax_dem_debug_src_atom_id", -1);
    m_debug_dst_atom_id = cfg_get_int_value("dax_dem_debug_dst_atom_id", -1);
    m_debug_signoff_validation = cfg_is_on("dax_dem_debug_signoff_validation", false);
    struct SELECTOR {
        int* id;
        const char* key;
        const char* end; // "src" or "dst"
    };
    for (const SELECTOR& s : {SELECTOR{&m_debug_src_atom_id, "dax_dem_debug_src_atom", "src"},
                              SELECTOR{&m_debug_dst_atom_id, "dax_dem_debug_dst_atom", "dst"}}) {
        // An explicit id wins over a name: with id 42 configured, the name is not even looked up.
        // A name that matches no atom leaves the selector at -1.
        if (*s.id != -1) continue;
        const std::string name = cfg_get_value(s.key);
        if (name.empty()) continue;
        const int id = find_atom_id_by_name(name);
        if (id == -1) continue;
        *s.id = id;
        dax_debug_printf("DEM: debug %s atom %d (from name %s)", s.end, id, name.c_str());
    }
}

// The order of the steps matters. setup_xy_maps reads the tile kinds from build_block_kind_map and
// refills entries 9 to 18 of the cached delays, and the echo is written last so that it shows the
// final values.
void DAX_DEM_BODY::setup()
{
    if (m_molp_die_info == nullptr) return;
    dax_debug_printf("DEM: begin setup");
    read_debug_selectors();
    m_enable_ramout = cfg_is_on("dax_dem_enable_ramout", false);
    // Any options applied earlier through set_options are replaced by the defaults here, so
    // callers that want their own must set them after setup().
    m_options = get_default_options();
    build_block_kind_map();
    count_aluts_per_lab();
    setup_cached_delays();
    setup_block_delays();
    setup_xy_maps();
    setup_distance_delays();
    build_floorplan_tables();
    cache_stitched_networks();
    if (m_debug) write_cached_delay_echo();
}

// Reduces the top-level blocks of each tile to one kind. A tile with no block stays
// DAX_DEM_BLOCK_NONE, which differs from periphery: the latter means that a block is present but
// is none of the logic, RAM or MAC types.
void DAX_DEM_BODY::build_block_kind_map()
{
    m_block_kind_map.assign(static_cast<std::size_t>(m_nx) * m_ny, DAX_DEM_BLOCK_NONE);
    for (int y = 0; y < m_ny; ++y) {
        for (int x = 0; x < m_nx; ++x) {
            for (MOLP_GID gid : m_molp_place_info->get_top_level_blocks_at_coordinate(x, y)) {
                const MOLP_PLACE_BLOCK* block = m_molp_place_info->get_place_block(gid);
                const int element = block->get_element_enum();
                std::int16_t kind = DAX_DEM_BLOCK_PERIPHERY;
                switch (element) {
                case DAX_DEM_BLOCK_RAM2: kind = DAX_DEM_BLOCK_RAM2; break;
                case DAX_DEM_BLOCK_LAB: {
                    const MOLP_PHYS_IMPL* impl = block->get_physical_implementation();
                    // LAB and MLAB share one element type, so only the type of the physical
                    // implementation tells them apart. A block with no implementation counts as a
                    // plain LAB.
                    kind = impl != nullptr && impl->get_type() == 393 ? DAX_DEM_BLOCK_MLAB : DAX_DEM_BLOCK_LAB;
                    break;
                }
                case DAX_DEM_BLOCK_RAM: kind = DAX_DEM_BLOCK_RAM; break;
                case DAX_DEM_BLOCK_MAC:
                case 1329:
                case 1336: kind = DAX_DEM_BLOCK_MAC; break;
                default:
                    if (m_debug)
                        dax_debug_printf("DEM top-level block type %d (%s) at (%d,%d) mapped to periphery for "
                                         "physical legality test",
                                         element, m_molp_place_info->get_element_name(block->get_element_enum()).c_str(),
                                         x, y);
                    break;
                }
                // When several blocks share a coordinate, the last one in the list decides the
                // kind.
                m_block_kind_map[tile(x, y)] = kind;
            }
        }
    }
}

// Takes the largest sub-location list among the LAB implementations and counts two sub-locations
// per alut, so a list of 20 gives 10 aluts. If the device has no LAB type the result is 0, which
// is why apply_dedicated_adjustment clamps the divisor to 1.
void DAX_DEM_BODY::count_aluts_per_lab()
{
    std::size_t most = 0;
    if (const MOLP_BLOCK_TYPE* lab = m_molp_place_info->get_block_type(DAX_DEM_BLOCK_LAB))
        for (const MOLP_PHYS_IMPL* impl : lab->get_physical_implementations())
            most = std::max(most, impl->get_sub_location_list().size());
    m_aluts_per_lab = static_cast<int>(most / 2);
    dax_debug_printf("DAX_DEM: aluts per lab: %d", m_aluts_per_lab);
    m_bles_per_alut = 3;
    dax_debug_printf("DAX_DEM: bles per alut: %d", m_bles_per_alut);
}

// Fills map with the mean wire delay per tile over all routing elements of the given types. The
// map must have room for m_nx * m_ny entries, and its old contents are discarded. A variant_filter
// of 0 accepts every variant.
void DAX_DEM_BODY::build_element_map(DAX_DEM_DELAY* map, const std::vector<int>& elements, int variant_filter)
{
    dax_debug_printf("Building xy map for %d element enums", static_cast<int>(elements.size()));
    const std::size_t tiles = static_cast<std::size_t>(m_nx) * m_ny;
    std::fill(map, map + tiles, DAX_DEM_DELAY{});
    std::vector<int> counts(tiles, 0);
    for (int element : elements) {
        const MOLP_ELEMENT code = static_cast<MOLP_ELEMENT>(element);
        dax_debug_printf("   adding %s to map, num REs=%d", m_molp_place_info->get_element_name(code).c_str(),
                         m_molp_route_info->get_element_count(code));
        // Without a timing model the types are still logged, but the map keeps its default delays.
        if (m_gou_timing_model == nullptr) continue;
        for (MOLP_GID gid : m_molp_route_info->gids(code)) {
            const MOLP_ROUTE_ELEMENT* re = m_molp_route_info->get_route_element(gid);
            if (re == nullptr) continue;
            int variant = 0;
            // The filter rejects an element only when its variant is known and different. One
            // whose variant cannot be read passes, and so contributes to the maps for filter 1 and
            // filter 2 alike.
            if (variant_filter != 0 && m_molp_route_info->get_element_variant(code, re->get_index(), &variant) &&
                variant != variant_filter)
                continue;
            const int wire_class = m_gou_timing_model->get_wire_class(gid);
            if (wire_class == GOU_INVALID_WIRE_CLASS_ID) continue;
            const GOU_DELAY delay = m_gou_timing_model->get_wire_class_delay(wire_class);
            if (!delay.is_legal()) continue;
            // Coordinates are narrowed to signed 16 bits, so a raw 65535 becomes -1 and the bounds
            // check drops the element instead of indexing outside the map.
            const int x = static_cast<std::int16_t>(re->get_x());
            const int y = static_cast<std::int16_t>(re->get_y());
            if (x < 0 || x >= m_nx || y < 0 || y >= m_ny) continue;
            map[tile(x, y)] += to_dem_delay(delay.values.data());
            ++counts[tile(x, y)];
        }
    }
    // Sums become means only where something was added: two elements of 10 ps and 20 ps give 15
    // ps, while a tile without usable elements keeps the default delay and avoids a division by
    // zero.
    for (std::size_t t = 0; t < tiles; ++t)
        if (counts[t] > 0) map[t] = dax_dem_body_divided(map[t], counts[t]);
}

// Builds the input and output buffer maps, then averages them by tile kind into the cached delays.
// Both maps live in m_xy_maps, input in the first m_nx * m_ny entries and output in the second,
// and write_cached_delay_echo relies on that split.
void DAX_DEM_BODY::setup_xy_maps()
{
    const std::size_t tiles = static_cast<std::size_t>(m_nx) * m_ny;
    if (m_xy_maps.empty()) m_xy_maps.assign(2 * tiles, DAX_DEM_DELAY{});
    DAX_DEM_DELAY* input_map = m_xy_maps.data();
    DAX_DEM_DELAY* output_map = m_xy_maps.data() + tiles;
    const std::vector<int> outputs = {282, 45, 172, 284, 283, 285, 580, 46, 270, 1812};
    build_element_map(input_map, {279}, 0);
    // The output half serves first as scratch space for the variant 1 delays, which belong to the
    // input path.
    build_element_map(output_map, outputs, 1);

    auto switch_delay = [&](int to) {
        if (m_gou_timing_model == nullptr) return DAX_DEM_DELAY{};
        const GOU_DELAY d = m_gou_timing_model->get_element_to_element_delay(279, static_cast<MOLP_ELEMENT>(to));
        // One illegal value marks the whole switch as having no usable delay; it must not reach
        // the sums, so a default delay stands in for it.
        return d.values[2] == GOU_ILLEGAL_DELAY ? DAX_DEM_DELAY{} : to_dem_delay(d.values.data());
    };
    const DAX_DEM_DELAY to_lab = switch_delay(282);
    const DAX_DEM_DELAY to_ram = switch_delay(284);
    const DAX_DEM_DELAY to_mac = switch_delay(283);
    for (std::size_t t = 0; t < tiles; ++t) {
        switch (m_block_kind_map[t]) {
        case DAX_DEM_BLOCK_RAM2:
        case DAX_DEM_BLOCK_RAM: input_map[t] += to_mac; break;
        case DAX_DEM_BLOCK_PERIPHERY: break;
        case DAX_DEM_BLOCK_MLAB: input_map[t] += to_ram; break;
        default: input_map[t] += to_lab; break;
        }
        // Completes the input path as wire, switch and variant 1 element delay. This must happen
        // before the output half is rebuilt with variant 2 below.
        input_map[t] += output_map[t];
    }
    build_element_map(output_map, outputs, 2);

    int counts[DAX_DEM_NUM_CACHED_DELAYS] = {};
    // Entries 9 to 18 are used as accumulators, so they are cleared first; otherwise a second
    // setup() would add to the old averages.
    for (int k = 9; k <= 18; ++k) m_cached_delays[k] = DAX_DEM_DELAY{};
    for (std::size_t t = 0; t < tiles; ++t) {
        // Index 13 is the IO input buffer, and it also collects each tile whose kind has no case
        // below, empty tiles included.
        int k = 13;
        switch (m_block_kind_map[t]) {
        case DAX_DEM_BLOCK_LAB: k = 9; break;
        case DAX_DEM_BLOCK_MLAB: k = 10; break;
        case DAX_DEM_BLOCK_MAC: k = 11; break;
        case DAX_DEM_BLOCK_RAM: k = 12; break;
        default: break;
        }
        m_cached_delays[k] += input_map[t];
        // Each output buffer entry lies five places after its input entry, so a LAB tile adds to 9
        // and 14 and a RAM tile to 12 and 17.
        m_cached_delays[k + 5] += output_map[t];
        ++counts[k];
        ++counts[k + 5];
    }
    // Counts are nonzero only within 9 to 18, so the other cached delays pass through untouched.
    // Two LAB tiles with inputs of 100 ps and 140 ps leave 120 ps in entry 9.
    for (int k = 0; k < DAX_DEM_NUM_CACHED_DELAYS; ++k)
        if (counts[k] > 0) m_cached_delays[k] = dax_dem_body_divided(m_cached_delays[k], counts[k]);
}

// Coordinates off the grid, and any query made before the map is built, answer DAX_DEM_BLOCK_NONE
// rather than failing.
int DAX_DEM_BODY::get_block_kind(int x, int y) const
{
    if (m_block_kind_map.empty() || x < 0 || x >= m_nx || y < 0 || y >= m_ny) return DAX_DEM_BLOCK_NONE;
    return m_block_kind_map[tile(x, y)];
}

void DAX_DEM_BODY::print_xy_map(std::FILE* file, const char* title, const DAX_DEM_DELAY* map) const
{
    std::fprintf(file, "XY Map: %s\n", title);
    std::fprintf(file, "     ");
    for (int x = 0; x < m_nx; ++x) std::fprintf(file, "%4d ", x);
    std::fprintf(file, "\n");
    // Rows run from the highest y down, so the printout has the origin at the bottom left. Values
    // are truncated to whole picoseconds: 4.56e-11 s prints as 45.
    for (int y = m_ny - 1; y >= 0; --y) {
        std::fprintf(file, "%4d ", y);
        for (int x = 0; x < m_nx; ++x)
            std::fprintf(file, "%4d ", static_cast<int>(map[tile(x, y)].average() * 1e12f));
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "\n");
}

void DAX_DEM_BODY::write_cached_delay_echo() const
{
    char name[64];
    std::snprintf(name, sizeof(name), "dax_dem_delay_cache_%d.echo", 0);
    DAX_DEM_ECHO_FILE file(name);
    std::FILE* out = file.get();
    if (out == nullptr) return;
    std::fprintf(out, "Cached Delays:\n");
    for (int k = 0; k < DAX_DEM_NUM_CACHED_DELAYS; ++k) {
        const DAX_DEM_DELAY& d = m_cached_delays[k];
        // A delay the set-up leaves unset (row clocks until a query needs
        // them) shows as "-" in its column.
        for (float v : {d.min_rise, d.min_fall, d.max_rise, d.max_fall}) {
            if (v == DAX_DEM_DELAY_UNSET) std::fprintf(out, "%4s ", "-");
            else std::fprintf(out, "%4.0f ", static_cast<double>(v) * 1e12);
        }
        std::fprintf(out, " %s\n", get_cached_delay_name(k));
    }
    std::fprintf(out, "\n");
    if (!m_xy_maps.empty()) {
        print_xy_map(out, "LAB_LINE+LAB_RE input map", m_xy_maps.data());
        print_xy_map(out, "Output buffer map (LAB_RE, LE_BUFFER, IO_BUFFER, EAB_RE)",
                     m_xy_maps.data() + static_cast<std::size_t>(m_nx) * m_ny);
    }
    write_spine_tap_echo(out);
    file.commit();
}

// Lists, for each clock source in m_spine_tap_map, the hop id recorded for each spine clock
// region. It needs a live netlist with a hop manager and otherwise prints nothing.
void DAX_DEM_BODY::write_spine_tap_echo(std::FILE* out) const
{
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    const ROZ_NETLIST* netlist = manager != nullptr ? manager->get_roz_netlist() : nullptr;
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr || m_molp_place_info == nullptr) return;
    const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    std::vector<int> roots;
    for (const auto& entry : m_spine_tap_map) {
        // The upper 32 bits of a key hold the root hop and the rest tells the regions apart, so
        // one root appears under several keys and is collected once.
        const int root = static_cast<int>(entry.first >> 32);
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    const std::vector<MOLP_CLOCK_REGION>& regions =
        m_molp_place_info->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE);
    for (int root : roots) {
        const KRB_ATOM_OTERM* oterm = hops->get_oterm_for_re_hop(root);
        if (oterm == nullptr || oterm->get_node() == nullptr) continue;
        std::fprintf(out, "Global Clock Atom %d\n   Spine Clock Region: ROZ_RE_HOP_ID\n", oterm->get_node()->get_id());
        for (const MOLP_CLOCK_REGION& region : regions) {
            const auto it = m_spine_tap_map.find(spine_tap_key(root, region.get_id()));
            // A region with no tap recorded for this root is printed as -1.
            std::fprintf(out, "                 %4d: %d\n", region.get_id(), it != m_spine_tap_map.end() ? it->second : -1);
        }
        std::fprintf(out, "\n\n");
    }
}

// Joins the blc and fcd routing networks into one, owned by m_stitched_network, and indexes its
// nodes by key. The ids in the map belong to that network, so the two must be rebuilt together.
bool DAX_DEM_BODY::cache_stitched_networks()
{
    if (m_facade == nullptr || m_chip_entry == nullptr) {
        dax_debug_printf("Unable to cache stitched networks because a facade has not been set in DAX_DEM, some pin "
                         "offsets may be wrong for timing estimates");
        return false;
    }
    m_stitched_network.reset(krb_re_create_unified_network(
        {m_chip_entry->get_blc_re_network(), m_chip_entry->get_fcd_re_network()}));
    m_stitched_node_map.clear();
    for (int id : *m_stitched_network) {
        const std::uint64_t key = m_stitched_network->data(id).key;
        // If a key occurs more than once, the first node met keeps it.
        if (!m_stitched_node_map.contains(key)) m_stitched_node_map[key] = id;
    }
    dax_debug_printf("Cached %d nodes on blc_fcd stitched network.", static_cast<int>(m_stitched_node_map.size()));
    return true;
}

void DAX_DEM_BODY::test()
{
    dax_debug_printf("DAX_DEM_BODY::test()");
    set_options(get_default_options());
}

void DAX_DEM_BODY::set_options(const OPTIONS& options)
{
    dax_debug_printf("Applying options to DAX_DEM_BODY");
    dax_debug_printf("  ignore_spine_crossing=%d, use_spine_crossing_penalty=%d, use_precise_clock_tree_delay=%d",
                     options.ignore_spine_crossing ? 1 : 0, options.use_spine_crossing_penalty ? 1 : 0,
                     options.use_precise_clock_tree_delay ? 1 : 0);
    dax_debug_printf("  signoff_extraction_mode=%d, use_gou_for_ic_delays=%d", options.signoff_extraction_mode ? 1 : 0,
                     options.use_gou_for_ic_delays ? 1 : 0);
    m_options = options;
}

// On false, *out is left unchanged. A true result only means that the index is valid; the entry
// itself may still hold DAX_DEM_DELAY_UNSET.
bool DAX_DEM_BODY::get_cached_delay(DAX_DEM_DELAY* out, int index)
{
    // An index off the table answers nothing instead of reading past it.
    if (index < 0 || index >= DAX_DEM_NUM_CACHED_DELAYS) return false;
    *out = m_cached_delays[index];
    return true;
}

bool DAX_DEM_BODY::get_avg_cached_delay(float* out, int index)
{
    DAX_DEM_DELAY d;
    if (!get_cached_delay(&d, index)) return false;
    *out = d.average();
    return true;
}

// Tells whether an atom kind may sit on the tile, judged by the tile kind alone and not by what
// occupies it. Unlike get_block_kind, it treats coordinates off the grid as an internal error, so
// callers must check the range beforehand.
bool DAX_DEM_BODY::is_physically_legal(int atom_kind, int x, int y, bool ram_alt_site, bool other_alt_site) const
{
    if (!(x >= 0 && x < m_nx)) DAX_INTERNAL_ERROR("x >= 0 && x < m_nx", DAX_DEM_BODY_SOURCE);
    if (!(y >= 0 && y < m_ny)) DAX_INTERNAL_ERROR("y >= 0 && y < m_ny", DAX_DEM_BODY_SOURCE);
    const int kind = get_block_kind(x, y);
    switch (atom_kind) {
    case 59:
    // These kinds fit either sort of LAB tile, whereas kind 323 below is restricted to MLAB tiles.
    case 306: return kind == DAX_DEM_BLOCK_LAB || kind == DAX_DEM_BLOCK_MLAB;
    case 60:
    case 334: return kind == DAX_DEM_BLOCK_MAC;
    case 323: return kind == DAX_DEM_BLOCK_MLAB;
    case 376: return kind == DAX_DEM_BLOCK_RAM2 || (ram_alt_site && kind == DAX_DEM_BLOCK_RAM);
    // All remaining atom kinds are confined to periphery or empty tiles, and only when the caller
    // allows the alternative site.
    default: return other_alt_site && (kind == DAX_DEM_BLOCK_PERIPHERY || kind == DAX_DEM_BLOCK_NONE);
    }
}

// Walks the full hierarchy and returns the first atom whose short hierarchical path equals the
// name exactly, or -1. The cost grows with the netlist, so it suits debug selectors rather than
// per-connection work.
int DAX_DEM_BODY::find_atom_id_by_name(const std::string& name) const
{
    if (m_atom_netlist == nullptr) return -1;
    for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        const ZAL_INSTANCE_NAME* iname = atom->get_instance_name();
        if (iname == nullptr) DAX_INTERNAL_ERROR("iname != nullptr", DAX_DEM_BODY_SOURCE);
        if (iname->get_short_hpath() == name) return atom->get_id();
    }
    return -1;
}

void DAX_DEM_BODY::set_connection_callbacks(CONNECTION_CALLBACKS* callbacks)
{
    if (m_debug) dax_debug_printf("DEM: set_connection_callbacks: %p", static_cast<void*>(callbacks));
    // Only the pointer is stored, so the caller keeps ownership and the object must outlive its
    // use here.
    m_client_callbacks = callbacks;
}

// Takes the slowest of the four edges at each of the two points, then uses point 0 for both
// minimum values and point 1 for both maximum values. Edges of 10, 12, 9 and 11 ps at point 0 and
// 20, 25, 22 and 21 ps at point 1 give min 12 and max 25 ps.
DAX_DEM_DELAY DAX_DEM_BODY::get_worst_edge_cell_delay(int kind, int variant) const
{
    if (m_gou_timing_model == nullptr) return {};
    const GOU_CELL_DELAY cell = m_gou_timing_model->get_cell_delay(kind, variant);
    // An undefined cell holds 1e30 s everywhere: no delay rather than that.
    if (!cell.is_defined()) return {};
    float worst[2] = {0.0f, 0.0f};
    for (int point = 0; point < 2; ++point) {
        worst[point] = cell.get_delay(0, point, 0);
        for (int edge = 1; edge < 4; ++edge) worst[point] = std::max(worst[point], cell.get_delay(edge, point, 0));
    }
    return {worst[0], worst[0], worst[1], worst[1]};
}

// Adds the correction for connections that use special paths between atoms, chosen by source type,
// port usage and whether both atoms share a tile. True means that such a path was recognised, even
// if its correction is zero; on false the delay and breakdown are unchanged.
bool DAX_DEM_BODY::apply_dedicated_adjustment(DAX_DEM_DELAY* delay, DAX_DEM_CONNECTION_DATA* data) const
{
    if (data->iterm_data == nullptr) return false;
    const bool same_tile = data->src_atom_x == data->dst_atom_x && data->src_atom_y == data->dst_atom_y;
    const int output_usage = data->iterm_data->output_usage;
    const int input_usage = data->iterm_data->input_usage;
    auto minus = [](DAX_DEM_DELAY a, const DAX_DEM_DELAY& b) {
        return DAX_DEM_DELAY{a.min_rise - b.min_rise, a.min_fall - b.min_fall, a.max_rise - b.max_rise,
                             a.max_fall - b.max_fall};
    };
    DAX_DEM_DELAY adjustment;
    bool applies = false;
    switch (data->src_type) {
    case 59:
        applies = same_tile && output_usage == 10 && data->dedicated;
        if (applies) {
            adjustment = get_worst_edge_cell_delay(12, 0);
            // For a destination of another type, the delay of cell (4, 1) is taken off again, so
            // only the difference between the two cells is added.
            if (data->dst_type != 59) adjustment = minus(adjustment, get_worst_edge_cell_delay(4, 1));
        }
        break;
    case 60:
    case 334:
        // Input usage 244 counts only for type 334, while 543 counts for both types. Nothing is
        // added to the delay in either case.
        applies = data->dst_type == data->src_type && (input_usage == 543 || (data->src_type == 334 && input_usage == 244));
        break;
    case 306:
        if (output_usage == 0 || output_usage == 252) {
            applies = true;
            // A dedicated link pays only its share of the cout to cin delay: 50 ps with 10 aluts
            // per LAB adds 5 ps. Without the dedicated flag the full 50 ps is charged between
            // different tiles, and nothing within one tile.
            if (data->dedicated) adjustment = dax_dem_body_divided(m_cached_delays[21], std::max(1, m_aluts_per_lab));
            else if (!same_tile) adjustment = m_cached_delays[21];
        } else if (output_usage == 8) {
            applies = same_tile && data->dedicated;
            if (applies) adjustment = minus(get_worst_edge_cell_delay(99, 0), get_worst_edge_cell_delay(98, 0));
        } else if (output_usage == 9) {
            applies = same_tile && data->dedicated;
        }
        break;
    case 323: applies = same_tile && data->dst_type == 59 && data->dedicated; break;
    default: break;
    }
    if (!applies) return false;
    *delay += adjustment;
    // Slot 13 records the correction alone, not the new total, and is written only while breakdown
    // is on.
    if (data->breakdown_on) data->breakdown[13] = adjustment;
    return true;
}
