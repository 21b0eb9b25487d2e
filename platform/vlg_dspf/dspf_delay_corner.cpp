/*
 * Lays a part's delay records over its routing graph and answers which data mode and delay an edge
 * has. Construction groups the kind records by source kind and then resolves the named pairs to
 * gids; the queries only read the result. A corner shares these tables, passes each query to them
 * and multiplies the delays of the record found by its own scale. The index entries are pointers
 * into the shared data, so that data has to live as long as the tables.
 */
#include "vlg_dspf/dspf_delay_corner.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

std::uint64_t dspf_corner_pair_key(std::uint32_t from, std::uint32_t to)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The two
    // halves do not overlap, so different edges get different keys.
    return (static_cast<std::uint64_t>(from) << 32) | to;
}

} // namespace

DSPF_TRD_TABLES::DSPF_TRD_TABLES(std::shared_ptr<const DSPF_TRD_DATA> data, const MOLP_ROUTE_INFO* route_info)
    : m_data(std::move(data)), m_route(route_info)
{
    std::vector<const DSPF_TRD_TABLE*> sorted;
    for (const DSPF_TRD_TABLE& table : m_data->tables) sorted.push_back(&table);
    // The sort is stable so that tables of one source kind keep the order of the data; find_mode()
    // answers with the first that matches.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DSPF_TRD_TABLE* a, const DSPF_TRD_TABLE* b) { return a->from < b->from; });
    // One slot per 16-bit kind value and one more, so that the end of the last kind's range can be
    // read as m_first_entry[k + 1].
    m_first_entry.assign(0x10001, 0);
    for (const DSPF_TRD_TABLE* table : sorted) {
        m_entries.push_back(KIND_ENTRY{table->to, table->mode, &table->record});
        ++m_first_entry[static_cast<std::size_t>(table->from) + 1];
        m_modes[table->mode] = true;
    }
    // Turns the counts into start offsets. Tables with source kinds 2, 2 and 5 leave 2 in slot 3
    // and 1 in slot 6; after the sums kind 2 owns entries [0, 2), kind 5 owns [2, 3), and a kind
    // without tables has an empty range.
    for (std::size_t k = 1; k < m_first_entry.size(); ++k) m_first_entry[k] += m_first_entry[k - 1];
    resolve_pairs();
}

void DSPF_TRD_TABLES::resolve_pairs()
{
    if (m_data->pairs.empty()) return;
    // The gids of the named elements: only kinds whose element name some
    // pair uses are walked.
    std::map<std::string, std::uint32_t> gids;
    std::set<std::string> prefixes;
    for (const DSPF_TRD_PAIR& pair : m_data->pairs) {
        for (const std::string* name : {&pair.from, &pair.to}) {
            // Each name starts out as illegal, and one the walk below does not find is still so
            // when the pairs are checked.
            gids.emplace(*name, MOLP_ILLEGAL_GID);
            const std::size_t x = name->rfind("_X");
            // The prefix runs through the last "_X": "AB_X3Y7" gives "AB_X".
            if (x != std::string::npos) prefixes.insert(name->substr(0, x + 2));
        }
    }
    for (MOLP_ELEMENT kind : m_route->get_element_kinds()) {
        const auto range = m_route->gids(kind);
        if (range.begin() == range.end()) continue;
        // The first element speaks for its whole kind, which saves building the names of kinds no
        // pair uses. This relies on the elements of a kind sharing their name up to "_X".
        const std::string first = m_route->get_name(*range.begin());
        const std::size_t x = first.rfind("_X");
        if (x == std::string::npos || prefixes.count(first.substr(0, x + 2)) == 0) continue;
        for (std::uint32_t gid : range) {
            const auto found = gids.find(m_route->get_name(gid));
            if (found != gids.end()) found->second = gid;
        }
    }
    // Rounded up to whole words: 65 nodes take 2. Without pairs the vector stays empty, which
    // find() tests first.
    m_pair_sources.assign((m_route->get_node_count() + 63) / 64, 0);
    for (const DSPF_TRD_PAIR& pair : m_data->pairs) {
        const std::uint32_t from = gids[pair.from];
        const std::uint32_t to = gids[pair.to];
        for (const auto& [name, gid] : {std::make_pair(pair.from, from), std::make_pair(pair.to, to)}) {
            if (gid == MOLP_ILLEGAL_GID)
                throw DEV_DESCRIPTION_ERROR(m_data->file, pair.line, "the routing graph has no element \"" + name + "\"");
        }
        MOLP_ELEMENT a = 0, b = 0;
        if (!is_edge(from, to, &a, &b))
            throw DEV_DESCRIPTION_ERROR(m_data->file, pair.line,
                                        "\"" + pair.from + "\" does not drive \"" + pair.to + "\"");
        auto& entries = m_pairs[dspf_corner_pair_key(from, to)];
        // An edge may have records in several modes but only one per mode, since find() stops at
        // the first match.
        for (const PAIR_ENTRY& e : entries) {
            if (e.mode == pair.mode)
                throw DEV_DESCRIPTION_ERROR(m_data->file, pair.line, "the pair appears twice in this mode");
        }
        entries.push_back(PAIR_ENTRY{pair.mode, &pair.record});
        // find() gets its bit position by clearing MOLP_ROUTER_BIT in the gid, so both ways of
        // numbering nodes have to agree. Node 130 is bit 2 of word 2.
        const std::uint32_t node = static_cast<std::uint32_t>(m_route->get_node_id(from));
        m_pair_sources[node / 64] |= std::uint64_t{1} << (node % 64);
        m_modes[pair.mode] = true;
    }
}

// Writes the two kinds only on success. The lookups call it first, so they use the kinds and the
// node number of an existing element only.
bool DSPF_TRD_TABLES::is_edge(std::uint32_t from, std::uint32_t to, MOLP_ELEMENT* from_kind, MOLP_ELEMENT* to_kind) const
{
    const MOLP_ROUTE_ELEMENT* source = m_route->get_route_element(from);
    if (source == nullptr || source->find_fanout_edge(to) < 0) return false;
    const MOLP_ROUTE_ELEMENT* sink = m_route->get_route_element(to);
    if (sink == nullptr) return false;
    *from_kind = source->get_element_enum();
    *to_kind = sink->get_element_enum();
    return true;
}

int DSPF_TRD_TABLES::find_mode(std::uint32_t from, std::uint32_t to) const
{
    MOLP_ELEMENT a = 0, b = 0;
    if (!is_edge(from, to, &a, &b)) return DSPF_DATA_MODE_NONE;
    // Kind tables come before pairs here, the reverse of find(). An edge covered only by a pair
    // gets the mode of its first listed pair.
    for (std::uint32_t i = m_first_entry[a]; i < m_first_entry[a + 1u]; ++i) {
        if (m_entries[i].to == b) return m_entries[i].mode;
    }
    if (!m_pairs.empty()) {
        const auto found = m_pairs.find(dspf_corner_pair_key(from, to));
        if (found != m_pairs.end()) return found->second.front().mode;
    }
    return DSPF_DATA_MODE_NONE;
}

const DSPF_TRD_RECORD* DSPF_TRD_TABLES::find(std::uint32_t from, std::uint32_t to, bool pair_data, int mode) const
{
    MOLP_ELEMENT a = 0, b = 0;
    if (!is_edge(from, to, &a, &b)) return nullptr;
    if (pair_data && !m_pair_sources.empty()) {
        const std::uint32_t node = from & ~MOLP_ROUTER_BIT;
        // The bit spares most edges the hash lookup. It marks the source alone, so the pair may
        // lead to another destination and the lookup can still fail.
        if ((m_pair_sources[node / 64] >> (node % 64)) & 1u) {
            const auto found = m_pairs.find(dspf_corner_pair_key(from, to));
            if (found != m_pairs.end()) {
                for (const PAIR_ENTRY& e : found->second) {
                    if (e.mode == mode) return e.record;
                }
            }
        }
    }
    // Also reached when the edge has a pair record, but in another mode than the one asked for.
    for (std::uint32_t i = m_first_entry[a]; i < m_first_entry[a + 1u]; ++i) {
        if (m_entries[i].to == b && m_entries[i].mode == mode) return m_entries[i].record;
    }
    return nullptr;
}

std::size_t DSPF_TRD_TABLES::get_index_bytes() const
{
    // The offsets alone take 65537 x 4 = 262148 bytes, whatever the size of the part. Each pair
    // key adds a flat 32 bytes and its entries; the hash table's buckets are not counted, so the
    // sum is an estimate.
    std::size_t bytes = m_first_entry.size() * sizeof(std::uint32_t) + m_entries.size() * sizeof(KIND_ENTRY) +
                        m_pair_sources.size() * sizeof(std::uint64_t);
    for (const auto& [key, entries] : m_pairs) bytes += 32 + entries.capacity() * sizeof(PAIR_ENTRY);
    return bytes;
}

// Keeps the address of the corner, not a copy, so it has to be an element of these tables' data;
// sharing the tables then keeps it alive.
DSPF_DELAY_CORNER::DSPF_DELAY_CORNER(std::shared_ptr<const DSPF_TRD_TABLES> tables, const DSPF_TRD_CORNER& corner)
    : m_tables(std::move(tables)), m_corner(&corner)
{
}

bool DSPF_DELAY_CORNER::is_data_mode_supported(int mode) const
{
    return m_tables != nullptr && m_tables->is_mode_used(mode);
}

int DSPF_DELAY_CORNER::get_data_mode_by_gid(std::uint32_t from, std::uint32_t to) const
{
    return m_tables ? m_tables->find_mode(from, to) : DSPF_DATA_MODE_NONE;
}

std::uint32_t DSPF_DELAY_CORNER::fanout_gid(std::uint32_t from, int fanout_index) const
{
    if (m_tables == nullptr) return MOLP_ILLEGAL_GID;
    const MOLP_ROUTE_ELEMENT* source = m_tables->get_route_info()->get_route_element(from);
    // A missing source or an index outside the fan-out gives the illegal gid, which the index
    // queries hand on to the gid queries as the destination.
    if (source == nullptr || fanout_index < 0 || fanout_index >= source->get_fanout_size()) return MOLP_ILLEGAL_GID;
    return source->get_fanout(fanout_index);
}

int DSPF_DELAY_CORNER::get_data_mode_by_molp_index(std::uint32_t from, int fanout_index) const
{
    return get_data_mode_by_gid(from, fanout_gid(from, fanout_index));
}

DSPF_DELAY DSPF_DELAY_CORNER::get_unscaled_routing_delay_by_gid(std::uint32_t from, std::uint32_t to, bool pair_data,
                                                                int mode) const
{
    if (m_tables == nullptr) return DSPF_DELAY::no_arc();
    const DSPF_TRD_RECORD* record = m_tables->find(from, to, pair_data, mode);
    // A null record means that no arc of this mode exists; a record without data is left to
    // to_delay() to mark.
    return record ? record->to_delay() : DSPF_DELAY::no_arc();
}

DSPF_DELAY DSPF_DELAY_CORNER::get_routing_delay_by_gid(std::uint32_t from, std::uint32_t to, bool pair_data,
                                                       int mode) const
{
    DSPF_DELAY delay = get_unscaled_routing_delay_by_gid(from, to, pair_data, mode);
    // Leaves the marks as they are, so callers can still tell them from delays. Otherwise a max
    // rise of 100 ps with scale 0.9 becomes 90 ps; transitions, loads and crosstalk data stay
    // unscaled.
    if (delay.has_data()) {
        std::array<float, 4> scaled = delay.get_delays();
        for (std::size_t i = 0; i < 4; ++i) scaled[i] *= m_corner->scale[i];
        delay.set_delays(scaled);
    }
    return delay;
}

DSPF_DELAY DSPF_DELAY_CORNER::get_routing_delay_by_molp_index(std::uint32_t from, int fanout_index, bool pair_data,
                                                              int mode) const
{
    return get_routing_delay_by_gid(from, fanout_gid(from, fanout_index), pair_data, mode);
}

const std::vector<float>& DSPF_DELAY_CORNER::get_scaling_factor_by_data_mode_and_class(int mode, int factor_class) const
{
    // Static because a reference is returned. A list that is found belongs to the corner's data,
    // so that reference is good only while the tables live.
    static const std::vector<float> none;
    if (m_corner == nullptr) return none;
    const auto found = m_corner->factors.find({mode, factor_class});
    return found != m_corner->factors.end() ? found->second : none;
}
