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
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_DEM_CACHE_SOURCE = "vrl/dax/dax_dem_body";

// A text shorter than the prefix compares as different, and an empty one is fine too, since
// position 0 is valid in any string.
bool dax_dem_cache_starts_with(const std::string& text, const char* prefix, std::size_t length)
{
    return text.compare(0, length, prefix, length) == 0;
}

} // namespace

// Finds the terminal that really drives an input, looking through marked registers as if they were
// wires. The result is null when the chain ends without a driver.
KRB_ATOM_OTERM* DAX_DEM_BODY::find_source_oterm(const KRB_ATOM_ITERM* iterm)
{
    KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    while (source != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(source->get_node())) {
        // The walk goes on from whatever drives the register's data input. A marked register
        // without that input can't be passed through and raises an internal error.
        const KRB_ATOM_ITERM* utpl_iterm = source->get_node()->get_input_term_by_type(DB_DATA_IN, 0);
        if (utpl_iterm == nullptr) DAX_INTERNAL_ERROR("utpl_iterm != nullptr", DAX_DEM_CACHE_SOURCE);
        source = utpl_iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
    }
    return source;
}

// Takes the first port the map lists for the terminal, or an empty string when it lists none. The
// port map is used without a test, so callers must check m_port_map_db first, as fill_iterm_data
// does.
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

// Refreshes what a record knows about the netlist and leaves its delay alone, which is how a kept
// record carries its hint through a refill. For a real terminal current_input is left alone as
// well.
void DAX_DEM_BODY::fill_iterm_data(DAX_DEM_ITERM_DATA* data, KRB_ATOM_ITERM* iterm) const
{
    // Every record starts without a connection number; enable_netlist_cache gives the placer's
    // records theirs once all are filled.
    data->iconn = -1;
    // A connection may have no terminal. It still gets a record with fixed filler values, and
    // users such as associate_iterm_with_re_hop recognise it by the null dst_iterm.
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
    // For an undriven terminal the fields below stay as the record came in: defaults in a new
    // record, the earlier values in a kept one.
    if (source == nullptr) return;
    data->dst_iterm = iterm;
    data->global_level = static_cast<std::int8_t>(iterm->get_global());
    data->output_usage = source->get_any_usage_as();
    data->input_usage = iterm->get_any_usage_as();
    data->src_kind = source->get_node()->get_atom_type();
    data->dst_kind = iterm->get_node()->get_atom_type();
    // Both ports are first set to the DB_MAX values, so a missing port map or a name that matches
    // no prefix leaves the record without a special port.
    data->physical_output = static_cast<std::int16_t>(DB_MAX_OUTPUT_PORT_TYPE);
    data->physical_input = static_cast<std::int16_t>(DB_MAX_INPUT_PORT_TYPE);
    if (m_port_map_db == nullptr) return;
    // The codes 26298 and 26299 steer move_pins_to_physical_ports and take a connection out of the
    // lookahead_only classes. Kind 376 shares them with kind 334, but only when m_enable_ramout is
    // set.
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
    // The input side is decided independently of the output side, so one record can carry a
    // special port at both ends.
    if (data->dst_kind == 334) {
        const std::string name = physical_port_name(iterm);
        if (dax_dem_cache_starts_with(name, "leiml", 5)) data->physical_input = 176;
        else if (dax_dem_cache_starts_with(name, "leimr", 5)) data->physical_input = 177;
    }
}

// Looking up a terminal that has no record creates one, so this call can grow the cache. Use find
// where a miss must stay a miss.
DAX_DEM_ITERM_DATA& DAX_DEM_BODY::iterm_record(KRB_ATOM_ITERM* iterm) { return m_iterm_data_cache[iterm]; }

// Calls nest. The first one fills the cache, and later ones only check that the list still matches
// it; each needs its own disable_netlist_cache. The position of a terminal in iterm_map is its
// connection number.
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
            // The record reached by connection number and the one reached by terminal must be the
            // same object. If they differ, the list or the netlist changed while the cache was on,
            // and cached data would belong to the wrong connection.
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
    // Slots and the connection count are held in 32 bits, so a longer list can't be numbered.
    if (iterm_map.size() >= 0xFFFFFFFEu) DAX_INTERNAL_ERROR("iterm_map.size() < 0xFFFFFFFE", DAX_DEM_CACHE_SOURCE);
    std::uint64_t fanins = 0;
    if (m_atom_netlist != nullptr)
        for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            fanins += static_cast<std::uint64_t>(atom->get_num_iterms());
    // Clearing here leaves nothing for the refill to copy, so all delays start from their
    // defaults. Without clear_hints the old records stay until the swap below and serve as its
    // source.
    if (clear_hints) m_iterm_data_cache.clear();
    // Breakdown records go whenever breakdown is on, even if the hints stay, so a later dump holds
    // only queries made after this fill.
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
    // The larger of the two counts is reserved, not their sum, and it is capped so that it fits
    // the 32-bit argument.
    fresh.reserve(wanted > 0x7FFFFFFFull ? 0x7FFFFFFFu : static_cast<std::uint32_t>(wanted));
    // Returns the record of a terminal in the fresh cache and fills it on first sight. Later calls
    // for the same terminal change nothing, so the netlist pass below can meet the placer's
    // terminals again without harm.
    const auto take = [&](KRB_ATOM_ITERM* iterm) -> DAX_DEM_ITERM_DATA& {
        const std::uint32_t before = fresh.size();
        DAX_DEM_ITERM_DATA& record = fresh[iterm];
        // Growth of the cache is the sign that the lookup has just created the record.
        if (fresh.size() != before) {
            // The old record is copied before the fill. The other way round, the copy would put
            // outdated usages and ports back over the fresh ones.
            if (const DAX_DEM_ITERM_DATA* kept = m_iterm_data_cache.find(iterm)) record = *kept;
            fill_iterm_data(&record, iterm);
        }
        return record;
    };
    m_placer_slots.clear();
    bool repeated = false;
    for (std::size_t i = 0; i < iterm_map.size(); ++i) {
        DAX_DEM_ITERM_DATA& record = take(iterm_map[i]);
        // Connection i is expected in slot i. With the list A, B, A the third entry finds A's
        // record in slot 0 instead of 2, and every connection after it is out of step too, so one
        // hit is enough to need the slot list.
        if (&record != &fresh.at_slot(static_cast<std::uint32_t>(i))) repeated = true;
    }
    if (m_atom_netlist != nullptr) {
        // These come after the placer's terminals, so they can't take the low slots that match the
        // connection numbers.
        for (const KRB_ATOM_NODE* atom : m_atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) take(iterm);
    }
    // The old records now sit in the local object and are freed at the end of the call, so
    // pointers to them must not be kept across a fill.
    m_iterm_data_cache.swap(fresh);
    dax_debug_printf("DEM: iterm data cache: %d entries, %d collisions", static_cast<int>(m_iterm_data_cache.size()),
                     static_cast<int>(m_iterm_data_cache.collisions()));
    dax_debug_printf("DEM: Updating VPR iconn map, %d iconns...", static_cast<int>(iterm_map.size()));
    // The count is set before the loops below and build_placer_classes, which uses it as its
    // bound. Later nested enables compare their list size with it.
    m_num_placer_iconns = static_cast<std::uint32_t>(iterm_map.size());
    // A terminal listed twice keeps one record; its connection numbers
    // then go through the slot list.
    if (repeated) {
        // For the list A, B, A the slots become 0, 1, 0, so connections 0 and 2 reach the same
        // record.
        m_placer_slots.resize(iterm_map.size());
        for (std::size_t i = 0; i < iterm_map.size(); ++i)
            m_placer_slots[i] = static_cast<std::uint32_t>(m_iterm_data_cache.slot_of(iterm_map[i]));
    }
    // A record has room for one connection number, so a terminal listed twice keeps the last: with
    // A, B, A the record of A ends up with 2.
    for (std::size_t i = 0; i < iterm_map.size(); ++i)
        const_cast<DAX_DEM_ITERM_DATA*>(get_iterm_data(static_cast<int>(i)))->iconn = static_cast<int>(i);
    // The classes are derived from the filled records, so this has to follow the fill, the swap
    // and the slot list.
    build_placer_classes();
    m_netlist_cache_enabled = true;
}

// Undoes one enable. After three nested enables the first two calls leave the cache on and the
// third turns it off.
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
        // Reading and zeroing are one atomic step, so no fallback is lost or counted twice and the
        // next period with the cache on starts from 0.
        const unsigned long long fallbacks = m_placer_lookahead_fallbacks.exchange(0);
        if (fallbacks != 0)
            dax_debug_printf("DEM: %llu placer queries had no lookahead delay and took the block-pair average",
                             fallbacks);
        // Only the flag changes. The records and their delays stay in memory and serve as hints
        // for the next enable without clear_hints; free_netlist_cache is what releases them.
        m_netlist_cache_enabled = false;
    } else {
        dax_debug_printf("DEM: enable nelist cache: netlist_cache_count == %d, leaving the cache on",
                         m_netlist_cache_count);
    }
}

// Drops the records together with everything that refers to them by connection number or slot. The
// cache must be disabled first, as code working with an enabled cache may still hold record
// pointers.
void DAX_DEM_BODY::free_netlist_cache()
{
    if (m_netlist_cache_enabled) {
        dax_debug_printf("Attempt to free the DEM netlist cache when it is enabled.  Please disable_netlist_cache() "
                         "first");
        DAX_INTERNAL_ERROR("m_netlist_cache_enabled == false", DAX_DEM_CACHE_SOURCE);
    }
    m_iterm_data_cache.clear();
    m_num_placer_iconns = 0;
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<std::uint32_t>().swap(m_placer_slots);
    decltype(m_placer_class_of)().swap(m_placer_class_of);
    std::vector<PLACER_CLASS>().swap(m_placer_classes);
    if (m_breakdown_enabled) m_breakdown_records.clear();
}

// Always returns true, so the result can't tell a known delay from a missing one: a terminal
// without a record gets a new one, and its default delay is handed out.
bool DAX_DEM_BODY::get_cached_ic_delay(DAX_DEM_DELAY* out, KRB_ATOM_ITERM* iterm)
{
    // The plain lookup comes first, so a terminal that has a record never takes the inserting
    // path.
    const DAX_DEM_ITERM_DATA* record = m_iterm_data_cache.find(iterm);
    *out = record != nullptr ? record->delay : iterm_record(iterm).delay;
    return true;
}

// Reads the usage from the terminal as it is now and needs no cache. A null terminal gives
// DB_MAX_INPUT_PORT_TYPE.
DB_INPUT_PORT_TYPE DAX_DEM_BODY::get_rotated_lut_input(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) return DB_MAX_INPUT_PORT_TYPE;
    return DAX_DEM_MISC::get_rotated_lut_input(iterm, static_cast<DEV_FAMILY_ENUM>(m_family), iterm->get_node(),
                                               iterm->get_any_usage_as());
}

// Uses the input usage stored at the last fill, so its answer can differ from the terminal version
// if the usage has changed since. It needs the cache on and a connection that has a record.
DB_INPUT_PORT_TYPE DAX_DEM_BODY::get_rotated_lut_input_for_iconn(int iconn)
{
    if (!m_netlist_cache_enabled) DAX_INTERNAL_ERROR("m_netlist_cache_enabled == true", DAX_DEM_CACHE_SOURCE);
    const DAX_DEM_ITERM_DATA* data = get_iterm_data(iconn);
    if (data == nullptr) DAX_INTERNAL_ERROR("data.iterm_data != nullptr", DAX_DEM_CACHE_SOURCE);
    // This is the filler record of a connection without a terminal.
    if (data->dst_iterm == nullptr) return DB_MAX_INPUT_PORT_TYPE;
    return DAX_DEM_MISC::get_rotated_lut_input(data->dst_iterm, static_cast<DEV_FAMILY_ENUM>(m_family),
                                               data->dst_iterm->get_node(),
                                               static_cast<DB_INPUT_PORT_TYPE>(data->input_usage));
}

// Hangs an unplaced terminal under the spine tap that serves tile (x, y), so that its clock delay
// follows the place being tried. Bad coordinates, a disabled cache or an unknown connection are
// errors; any other unmet condition leaves the hops as they are.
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
    // The move applies only if the present parent is a routing element, the global level is
    // neither 0 nor 3 and precise clock tree delays are asked for.
    if (m_molp_die_info == nullptr || !m_molp_die_info->is_route_element_id(hops->get_gid(parent)) ||
        global_level == 0 || global_level == 3 || !m_options.use_precise_clock_tree_delay)
        return;
    if (data->src_oterm == nullptr) return;
    // Only the first hop of the driver is used as the root of the search, the same choice that
    // get_pre_routed_delay makes for its tap lookup.
    const std::vector<int>& roots = hops->get_re_hops_for_oterm(data->src_oterm);
    if (roots.empty()) return;
    const int tap = find_spine_tap_hop(roots.front(), x, y);
    if (tap == -1) return;
    if (m_debug)
        dax_debug_printf("DAX_DEM: Associated iterm at (%d,%d), clk_atom_id=%d, with re_hop_id %d", x, y,
                         data->src_oterm->get_node() != nullptr ? data->src_oterm->get_node()->get_id() : -1, tap);
    // The tests come before this call because it is the first to change the hops. From here on the
    // returned hop, not the old one, stands for the terminal.
    const int hop = hops->change_re_hop_parent_for_unplaced_iterm(data->dst_iterm, tap);
    if (hop == -1) return;
    // The terminal's interconnect edge is timed by its new hop from now on.
    if (const ROZ_EDGE* edge = netlist->get_ic_edge_to_iterm(data->dst_iterm)) hops->insert_re_hop_for_edge(edge, hop);
    // The terminal's hop takes the tap's own delay in every corner.
    const int num_corners = static_cast<int>(netlist->get_corner_manager()->get_loaded_timing_models().size());
    // The sum is copied for every loaded corner. A corner left out would go on timing the terminal
    // by what its hop held before.
    for (int corner = 0; corner < num_corners; ++corner) {
        ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(corner);
        delays.set_partial_sum(hop, delays.get_partial_sum(tap));
    }
}

// Must run again when the clock routes or the option change. With the option off the map stays
// empty, and get_pre_routed_delay then uses the hop's own parent.
void DAX_DEM_BODY::reset_spine_tap_cache()
{
    m_spine_tap_map.clear();
    if (m_options.use_precise_clock_tree_delay) setup_spine_tap_cache();
}

// Reduces a record to the fields that decide how a placer query is handled, so connections that
// agree in them can share one class.
DAX_DEM_BODY::PLACER_CLASS DAX_DEM_BODY::placer_class_of(const DAX_DEM_ITERM_DATA& record)
{
    PLACER_CLASS c;
    c.src_kind = record.src_kind;
    c.dst_kind = record.dst_kind;
    c.input_usage = record.input_usage;
    c.output_usage = record.output_usage;
    c.physical_input = record.physical_input;
    c.physical_output = record.physical_output;
    c.global_level = record.global_level;
    // The flag is true unless one of the exceptions holds: output usage 0 or 252 from kind 306,
    // input usage 543 or 244 between two atoms of kind 334, or a special physical port at either
    // end. Kind 306 with output usage 0 therefore gives false, whatever the destination.
    c.lookahead_only = !((c.output_usage == 0 || c.output_usage == 252) && c.src_kind == 306) &&
                       !(c.src_kind == 334 && c.dst_kind == 334 && (c.input_usage == 543 || c.input_usage == 244)) &&
                       c.physical_output != 26298 && c.physical_output != 26299 && c.physical_input != 176 &&
                       c.physical_input != 177;
    return c;
}

// Gives every placer connection a 16-bit class number. A class is stored once, at the position in
// m_placer_classes that its number names.
void DAX_DEM_BODY::build_placer_classes()
{
    m_placer_classes.clear();
    m_placer_class_of.resize(m_num_placer_iconns);
    // The classes by their fields; neighbouring connections mostly share
    // one, so the last is tried first.
    const auto key_of = [](const PLACER_CLASS& c) {
        // The cast to 16 unsigned bits comes first. Widened directly, a -1 would fill the upper
        // bits and overwrite the neighbouring fields of the key; this way it stays 0xFFFF.
        const auto u = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
        // Seven 16-bit fields are packed into two words without overlap, so equal keys mean equal
        // fields. The lookahead_only flag can stay out because it follows from the others. A field
        // added to the class must be added here too.
        return std::pair<std::uint64_t, std::uint64_t>(
            u(c.src_kind) | u(c.dst_kind) << 16 | u(c.input_usage) << 32 | u(c.output_usage) << 48,
            u(c.physical_input) | u(c.physical_output) << 16 | u(c.global_level) << 32);
    };
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint16_t> numbers;
    std::uint16_t last = DAX_DEM_NO_PLACER_CLASS;
    for (std::uint32_t i = 0; i < m_num_placer_iconns; ++i) {
        const PLACER_CLASS c = placer_class_of(*get_iterm_data(static_cast<int>(i)));
        // The map is searched only when the class differs from the previous connection's, or when
        // there is no previous class yet.
        if (last == DAX_DEM_NO_PLACER_CLASS || !(m_placer_classes[last] == c)) {
            const auto found = numbers.find(key_of(c));
            if (found != numbers.end()) {
                last = found->second;
            } else if (m_placer_classes.size() < DAX_DEM_NO_PLACER_CLASS) {
                last = static_cast<std::uint16_t>(m_placer_classes.size());
                numbers.emplace(key_of(c), last);
                m_placer_classes.push_back(c);
            } else {
                // Once the table is full, a new class gets the marker instead of a number. The
                // marker can't clash with a real class, because numbers are given only below it.
                // The last class stays valid for the next connection.
                m_placer_class_of[i] = DAX_DEM_NO_PLACER_CLASS;
                continue;
            }
        }
        m_placer_class_of[i] = last;
    }
}
