// The netlist cache of the DEM body: a record per input terminal, and the
// placer's connection numbers mapped to those records.
#include "vrl/dax/dax_dem_body.h"

#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* DAX_DEM_CACHE_SOURCE = "vrl/dax/dax_dem_body";

bool dax_dem_cache_starts_with(const std::string& text, const char* prefix, std::size_t length)
{
    return text.compare(0, length, prefix, length) == 0;
}

} // namespace

KRB_ATOM_OTERM* DAX_DEM_BODY::find_source_oterm(const KRB_ATOM_ITERM* iterm)
{
    KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    while (source != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(source->get_node())) {
        const KRB_ATOM_ITERM* utpl_iterm = source->get_node()->get_input_term_by_type(DB_DATA_IN, 0);
        if (utpl_iterm == nullptr) DAX_INTERNAL_ERROR("utpl_iterm != nullptr", DAX_DEM_CACHE_SOURCE);
        source = utpl_iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    }
    return source;
}

std::string DAX_DEM_BODY::physical_port_name(const KRB_ATOM_ITERM* iterm) const
{
    const J4H4_PORT_MAP_DB::BLOCK_PORTS& ports =
        m_port_map_db->get(J4H4_LOGICAL_PORT_FACTORY::create(iterm), J4H4_PORT_MAP_TOP_LEVEL);
    return ports.empty() ? std::string() : ports.front();
}

std::string DAX_DEM_BODY::physical_port_name(const KRB_ATOM_OTERM* oterm) const
{
    const J4H4_PORT_MAP_DB::BLOCK_PORTS& ports =
        m_port_map_db->get(J4H4_LOGICAL_PORT_FACTORY::create(oterm), J4H4_PORT_MAP_TOP_LEVEL);
    return ports.empty() ? std::string() : ports.front();
}

void DAX_DEM_BODY::fill_iterm_data(DAX_DEM_ITERM_DATA* data, KRB_ATOM_ITERM* iterm) const
{
    data->iconn = -1;
    if (iterm == nullptr) {
        data->dst_iterm = nullptr;
        data->src_oterm = nullptr;
        data->current_input = 15;
        data->input_usage = 15;
        data->physical_input = 15;
        data->output_usage = 9;
        data->physical_output = 9;
        data->src_kind = 306;
        data->dst_kind = 306;
        return;
    }
    KRB_ATOM_OTERM* source = find_source_oterm(iterm);
    data->src_oterm = source;
    if (source == nullptr) return;
    data->dst_iterm = iterm;
    data->global_level = static_cast<std::int8_t>(iterm->get_global());
    data->output_usage = source->get_any_usage_as();
    data->input_usage = iterm->get_any_usage_as();
    data->src_kind = source->get_node()->get_atom_type();
    data->dst_kind = iterm->get_node()->get_atom_type();
    data->physical_output = static_cast<std::int16_t>(DB_MAX_OUTPUT_PORT_TYPE);
    data->physical_input = static_cast<std::int16_t>(DB_MAX_INPUT_PORT_TYPE);
    if (m_port_map_db == nullptr) return;
    if (data->src_kind == 334 || data->src_kind == 376) {
        const std::string name = physical_port_name(source);
        if (data->src_kind == 334) {
            if (dax_dem_cache_starts_with(name, "macoutl", 7)) data->physical_output = 26298;
            else if (dax_dem_cache_starts_with(name, "macoutr", 7)) data->physical_output = 26299;
        } else if (m_enable_ramout) {
            if (dax_dem_cache_starts_with(name, "dout_bot", 8)) data->physical_output = 26298;
            else if (dax_dem_cache_starts_with(name, "dout_top", 8)) data->physical_output = 26299;
        }
    }
    if (data->dst_kind == 334) {
        const std::string name = physical_port_name(iterm);
        if (dax_dem_cache_starts_with(name, "leiml", 5)) data->physical_input = 176;
        else if (dax_dem_cache_starts_with(name, "leimr", 5)) data->physical_input = 177;
    }
}

DAX_DEM_ITERM_DATA& DAX_DEM_BODY::iterm_record(KRB_ATOM_ITERM* iterm) { return m_iterm_data_cache[iterm]; }

void DAX_DEM_BODY::enable_netlist_cache(const std::vector<KRB_ATOM_ITERM*>& iterm_map, bool clear_hints, void*)
{
    ++m_netlist_cache_count;
    if (m_netlist_cache_enabled) {
        dax_debug_printf("DEM: enable nelist cache: cache enable count is now %d, checking consistency.",
                         m_netlist_cache_count);
        if (iterm_map.size() != m_num_placer_iconns)
            DAX_INTERNAL_ERROR("iterm_map.size() == m_placer_iconn_to_iterm_data.size()", DAX_DEM_CACHE_SOURCE);
        for (std::size_t iconn = 0; iconn < iterm_map.size(); ++iconn) {
            const DAX_DEM_ITERM_DATA* iterm_data = m_iterm_data_cache.find(iterm_map[iconn]);
            if (get_iterm_data(static_cast<int>(iconn)) != iterm_data) {
                dax_debug_printf("DEM: netlist cache mismatch at iconn=%d, this means the netlist has changed in the "
                                 "scope of the parent caller while the cache was enabled.  That's bad.  Disable the "
                                 "cache before changing the netlist and re-enable it later.",
                                 static_cast<int>(iconn));
                DAX_INTERNAL_ERROR("m_placer_iconn_to_iterm_data[iconn] == iterm_data", DAX_DEM_CACHE_SOURCE);
            }
        }
        dax_debug_printf("DEM: netlist cache is consistent, %d iconns, no need to re-populate",
                         static_cast<int>(iterm_map.size()));
        return;
    }
    dax_debug_printf("DEM: enable nelist cache: Clearing iterm cache and re-populating...");
    if (iterm_map.size() >= 0xFFFFFFFEu) DAX_INTERNAL_ERROR("iterm_map.size() < 0xFFFFFFFE", DAX_DEM_CACHE_SOURCE);
    std::uint64_t fanins = 0;
    if (m_atom_netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            fanins += static_cast<std::uint64_t>(atom->get_num_iterms());
    if (clear_hints) m_iterm_data_cache.clear();
    if (clear_hints || m_breakdown_enabled) {
        if (m_breakdown_enabled)
            dax_debug_printf("DEM: Not clearing hints, but clearing all saved breakdown data because breakdown is "
                             "enabled");
        m_breakdown_records.clear();
    }
    // The records are laid out afresh: the placer's connections first, in
    // connection order, then the rest of the netlist. Kept records carry
    // their delay and current input over.
    DAX_DEM_ITERM_CACHE fresh;
    // The placer's terminals are mostly the netlist's own.
    const std::uint64_t wanted = std::max<std::uint64_t>(fanins, iterm_map.size());
    fresh.reserve(wanted > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<std::uint32_t>(wanted));
    const auto take = [&](KRB_ATOM_ITERM* iterm) -> DAX_DEM_ITERM_DATA& {
        const std::uint32_t before = fresh.size();
        DAX_DEM_ITERM_DATA& record = fresh[iterm];
        if (fresh.size() != before) {
            if (const DAX_DEM_ITERM_DATA* kept = m_iterm_data_cache.find(iterm)) record = *kept;
            fill_iterm_data(&record, iterm);
        }
        return record;
    };
    m_placer_slots.clear();
    bool repeated = false;
    for (std::size_t i = 0; i < iterm_map.size(); ++i) {
        DAX_DEM_ITERM_DATA& record = take(iterm_map[i]);
        if (&record != &fresh.at_slot(static_cast<std::uint32_t>(i))) repeated = true;
    }
    if (m_atom_netlist != nullptr) {
        for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) take(iterm);
    }
    m_iterm_data_cache.swap(fresh);
    dax_debug_printf("DEM: iterm data cache: %d entries, %d collisions", static_cast<int>(m_iterm_data_cache.size()),
                     static_cast<int>(m_iterm_data_cache.collisions()));
    dax_debug_printf("DEM: Updating VPR iconn map, %d iconns...", static_cast<int>(iterm_map.size()));
    m_num_placer_iconns = static_cast<std::uint32_t>(iterm_map.size());
    // A terminal listed twice keeps one record; its connection numbers
    // then go through the slot list.
    if (repeated) {
        m_placer_slots.resize(iterm_map.size());
        for (std::size_t i = 0; i < iterm_map.size(); ++i)
            m_placer_slots[i] = static_cast<std::uint32_t>(m_iterm_data_cache.slot_of(iterm_map[i]));
    }
    m_placer_view.resize(iterm_map.size());
    for (std::size_t i = 0; i < iterm_map.size(); ++i) {
        auto* record = const_cast<DAX_DEM_ITERM_DATA*>(get_iterm_data(static_cast<int>(i)));
        record->iconn = static_cast<int>(i);
        m_placer_view[i] = make_placer_view(*record);
    }
    m_netlist_cache_enabled = true;
}

void DAX_DEM_BODY::disable_netlist_cache()
{
    if (!m_netlist_cache_enabled) {
        dax_debug_printf("Attempt to disable the DEM cache when it isn't enabled.  Fix the unbalanced calls to "
                         "enable_netlist_cache()/disable_netilst_cache() please.");
        // The count stays at 0: a later enable and its disable must balance.
        m_netlist_cache_count = 0;
        return;
    }
    if (--m_netlist_cache_count == 0) {
        dax_debug_printf("DEM: disable_netlist_cache: netlist cache count == 0, turning off the iterm cache");
        m_netlist_cache_enabled = false;
    } else {
        dax_debug_printf("DEM: enable nelist cache: netlist_cache_count == %d, leaving the cache on",
                         m_netlist_cache_count);
    }
}

void DAX_DEM_BODY::free_netlist_cache()
{
    if (m_netlist_cache_enabled) {
        dax_debug_printf("Attempt to free the DEM netlist cache when it is enabled.  Please disable_netlist_cache() "
                         "first");
        DAX_INTERNAL_ERROR("m_netlist_cache_enabled == false", DAX_DEM_CACHE_SOURCE);
    }
    m_iterm_data_cache.clear();
    m_num_placer_iconns = 0;
    std::vector<std::uint32_t>().swap(m_placer_slots);
    decltype(m_placer_view)().swap(m_placer_view);
    if (m_breakdown_enabled) m_breakdown_records.clear();
}

bool DAX_DEM_BODY::get_cached_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm)
{
    const DAX_DEM_ITERM_DATA* record = m_iterm_data_cache.find(iterm);
    *out = record != nullptr ? record->delay : iterm_record(iterm).delay;
    return true;
}

DB_INPUT_PORT_TYPE DAX_DEM_BODY::get_rotated_lut_input(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return DB_MAX_INPUT_PORT_TYPE;
    return DAX_DEM_MISC::get_rotated_lut_input(iterm, static_cast<DEV_FAMILY_ENUM>(m_family), iterm->get_node(),
                                               iterm->get_any_usage_as());
}

DB_INPUT_PORT_TYPE DAX_DEM_BODY::get_rotated_lut_input_for_iconn(int iconn)
{
    if (!m_netlist_cache_enabled) DAX_INTERNAL_ERROR("m_netlist_cache_enabled == true", DAX_DEM_CACHE_SOURCE);
    const DAX_DEM_ITERM_DATA* data = get_iterm_data(iconn);
    if (data == nullptr) DAX_INTERNAL_ERROR("data.iterm_data != nullptr", DAX_DEM_CACHE_SOURCE);
    if (data->dst_iterm == nullptr) return DB_MAX_INPUT_PORT_TYPE;
    return DAX_DEM_MISC::get_rotated_lut_input(data->dst_iterm, static_cast<DEV_FAMILY_ENUM>(m_family),
                                               data->dst_iterm->get_node(),
                                               static_cast<DB_INPUT_PORT_TYPE>(data->input_usage));
}

void DAX_DEM_BODY::associate_iterm_with_re_hop(int iconn, int x, int y)
{
    if (!(x >= 0 && x < m_nx)) DAX_INTERNAL_ERROR("x>=0 && x<m_nx", DAX_DEM_CACHE_SOURCE);
    if (!(y >= 0 && y < m_ny)) DAX_INTERNAL_ERROR("y>=0 && y<m_ny", DAX_DEM_CACHE_SOURCE);
    if (!m_netlist_cache_enabled) DAX_INTERNAL_ERROR("m_netlist_cache_enabled == true", DAX_DEM_CACHE_SOURCE);
    if (get_iterm_data(iconn) == nullptr) DAX_INTERNAL_ERROR("data.iterm_data != nullptr", DAX_DEM_CACHE_SOURCE);
    const DAX_DEM_ITERM_DATA* data = get_iterm_data(iconn);
    ROZ_MANAGER* manager = ROZ_MANAGER::get();
    ROZ_NETLIST* netlist = manager != nullptr ? manager->get_roz_netlist() : nullptr;
    if (netlist == nullptr || netlist->get_re_hop_manager() == nullptr || data->dst_iterm == nullptr) return;
    ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
    const int parent = hops->get_re_hop_parent_for_unplaced_iterm(data->dst_iterm);
    if (parent == -1) return;
    const int global_level = static_cast<int>(data->dst_iterm->get_global());
    if (m_molp_die_info == nullptr || !m_molp_die_info->is_route_element_id(hops->get_gid(parent)) ||
        global_level == 0 || global_level == 3 || !m_options.use_precise_clock_tree_delay)
        return;
    if (data->src_oterm == nullptr) return;
    const std::vector<int>& roots = hops->get_re_hops_for_oterm(data->src_oterm);
    if (roots.empty()) return;
    const int tap = find_spine_tap_hop(roots.front(), x, y);
    if (tap == -1) return;
    if (m_debug)
        dax_debug_printf("DAX_DEM: Associated iterm at (%d,%d), clk_atom_id=%d, with re_hop_id %d", x, y,
                         data->src_oterm->get_node() != nullptr ? data->src_oterm->get_node()->get_id() : -1, tap);
    const int hop = hops->change_re_hop_parent_for_unplaced_iterm(data->dst_iterm, tap);
    if (hop == -1) return;
    // The terminal's interconnect edge is timed by its new hop from now on.
    if (const ROZ_EDGE* edge = netlist->get_ic_edge_to_iterm(data->dst_iterm)) hops->insert_re_hop_for_edge(edge, hop);
    // The terminal's hop takes the tap's own delay in every corner.
    const int num_corners = static_cast<int>(netlist->get_corner_manager()->get_loaded_timing_models().size());
    for (int corner = 0; corner < num_corners; ++corner) {
        ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(corner);
        delays.set_partial_sum(hop, delays.get_partial_sum(tap));
    }
}

void DAX_DEM_BODY::reset_spine_tap_cache()
{
    m_spine_tap_map.clear();
    if (m_options.use_precise_clock_tree_delay) setup_spine_tap_cache();
}

namespace {

// Field widths of a placer view, low bits first.
constexpr int DAX_DEM_VIEW_WIDTHS[8] = {10, 10, 15, 15, 2, 2, 5, 1};

int dax_dem_view_code(int value, int none, int left, int right)
{
    return value == none ? 0 : value == left ? 1 : value == right ? 2 : 3;
}

} // namespace

DAX_DEM_BODY::PLACER_VIEW DAX_DEM_BODY::make_placer_view(const DAX_DEM_ITERM_DATA& record)
{
    const int fields[7] = {record.src_kind,
                           record.dst_kind,
                           record.input_usage,
                           record.output_usage,
                           dax_dem_view_code(record.physical_input, DB_MAX_INPUT_PORT_TYPE, 176, 177),
                           dax_dem_view_code(record.physical_output, DB_MAX_OUTPUT_PORT_TYPE, 26298, 26299),
                           record.global_level};
    PLACER_VIEW view;
    bool fits = fields[4] != 3 && fields[5] != 3;
    int shift = 0;
    for (int k = 0; k < 7; ++k) {
        const int width = DAX_DEM_VIEW_WIDTHS[k];
        if (fields[k] < 0 || fields[k] >= (1 << width)) fits = false;
        else view.bits |= static_cast<std::uint64_t>(fields[k]) << shift;
        shift += width;
    }
    if (!fits) view.bits = std::uint64_t(1) << shift;
    return view;
}

bool DAX_DEM_BODY::unpack_placer_view(PLACER_VIEW view, DAX_DEM_ITERM_DATA* record)
{
    int fields[8];
    int shift = 0;
    for (int k = 0; k < 8; ++k) {
        fields[k] = static_cast<int>((view.bits >> shift) & ((std::uint64_t(1) << DAX_DEM_VIEW_WIDTHS[k]) - 1));
        shift += DAX_DEM_VIEW_WIDTHS[k];
    }
    if (fields[7] != 0) return false;
    static const std::int16_t physical_inputs[3] = {DB_MAX_INPUT_PORT_TYPE, 176, 177};
    static const std::int16_t physical_outputs[3] = {static_cast<std::int16_t>(DB_MAX_OUTPUT_PORT_TYPE), 26298, 26299};
    record->src_kind = static_cast<std::int16_t>(fields[0]);
    record->dst_kind = static_cast<std::int16_t>(fields[1]);
    record->input_usage = static_cast<std::int16_t>(fields[2]);
    record->output_usage = static_cast<std::int16_t>(fields[3]);
    record->physical_input = physical_inputs[fields[4]];
    record->physical_output = physical_outputs[fields[5]];
    record->global_level = static_cast<std::int8_t>(fields[6]);
    return true;
}
