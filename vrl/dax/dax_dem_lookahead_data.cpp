// The lookahead's two outside forms: the stored vectors (serialize, and the
// check and borrowing of the vectors the fast-delay model keeps) and the
// debug file "dax_dem_lookahead.dat".
#include "vrl/dax/dax_dem_lookahead.h"

#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_misc.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace {

constexpr const char* DAX_DEM_LOOKAHEAD_DATA_SOURCE = "vrl/dax/dax_dem_lookahead";
constexpr const char* DAX_DEM_LOOKAHEAD_FILE = "dax_dem_lookahead.dat";

// The format attribute has the compiler check the arguments against the format string, counting
// the format as argument 1 and the values from argument 2.
std::string dax_dem_lookahead_data_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string dax_dem_lookahead_data_format(const char* format, ...)
{
    // Text beyond 511 characters is cut without notice, because vsnprintf stops at the buffer's
    // end and still adds the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Writes the debug file item by item; a short write says so and goes on.
struct DAX_DEM_LOOKAHEAD_WRITER {
    std::FILE* file;
    void put(const void* data, std::size_t size) const
    {
        // An empty block has to return early: fwrite gives 0 for a size of 0, which the test below
        // would report as a failed write. Cells with an empty delta path come through here.
        if (size == 0) return;
        // The block is passed as a single item, so anything less than all of its bytes gives 0 and
        // is caught.
        if (std::fwrite(data, size, 1, file) != 1) dax_debug_printf("DAX_DEM_LOOKAHEAD_BODY::save failed!");
    }
    // Writes the value's bytes in the host's byte order. Callers name T explicitly where the
    // field's width matters: without it, an int expression such as a 0 or 1 flag would take four
    // bytes instead of one.
    template <typename T>
    void value(T v) const
    {
        put(&v, sizeof v);
    }
    unsigned long long position() const
    {
        // A failed ftell counts as position 0. The result feeds just the size figures of debug
        // lines, so no data depends on it.
        const long at = std::ftell(file);
        return at < 0 ? 0ULL : static_cast<unsigned long long>(at);
    }
    // 32 zero bytes, the element name from byte 0 and the direction name
    // written over it from byte 16.
    static void fill_names(char* record, const std::string& element, const std::string& direction)
    {
        std::memset(record, 0, 32);
        std::memcpy(record, element.data(), std::min<std::size_t>(element.size(), 31));
        const std::size_t n = std::min<std::size_t>(direction.size(), 15);
        std::memcpy(record + 16, direction.data(), n);
        // The terminator cuts off what a long element name left behind the direction. With a
        // 20-character element and a direction of one character, byte 16 holds the direction, byte
        // 17 this zero, and bytes 18 and 19 still hold element characters. The length n is at most
        // 15, so the index stays within byte 31.
        record[16 + n] = 0;
    }
    void names(const std::string& element, const std::string& direction) const
    {
        char record[32];
        fill_names(record, element, direction);
        put(record, sizeof record);
    }
};

// Orders keys by element, then direction, then flag, so that the serialized order depends on the
// keys alone and not on the hash table. PLACER has the highest element code and therefore sorts
// last.
bool dax_dem_lookahead_key_less(const DAX_DEM_DELTA_KEY& a, const DAX_DEM_DELTA_KEY& b)
{
    return std::make_tuple(a.element, a.direction, a.long_wires) < std::make_tuple(b.element, b.direction, b.long_wires);
}

} // namespace

// The checks run from the sizes inwards, and each relies on the ones before it: no index or key is
// read until the map data is known to be long enough. The first problem found ends the check with
// ok still false and both counts still 0.
DAX_DEM_STORED_LOOKAHEAD dax_dem_check_stored_lookahead(const std::vector<std::int32_t>& map_data,
                                                        const std::vector<float>& delay_data, int nx, int ny, int box)
{
    DAX_DEM_STORED_LOOKAHEAD result;
    // Positive dimensions are needed below, where a location is printed modulo nx and the delta
    // array size is built from 2 * nx - 1. A box of 0 is allowed and means an area of one cell.
    if (nx <= 0 || ny <= 0 || box < 0) {
        result.problem = dax_dem_lookahead_data_format("a grid of %dx%d with box %d holds no maps", nx, ny, box);
        return result;
    }
    const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    // Has to come before the subtraction that follows, which is unsigned and would wrap to a huge
    // value for short data.
    if (map_data.size() < cells) {
        result.problem = dax_dem_lookahead_data_format(
            "map data of %zu words is shorter than the %zu local indices of a %dx%d grid", map_data.size(), cells, nx, ny);
        return result;
    }
    if ((map_data.size() - cells) % 3 != 0) {
        result.problem = dax_dem_lookahead_data_format(
            "map data of %zu words does not end in whole key triples after %zu local indices", map_data.size(), cells);
        return result;
    }
    // Starting at -1 makes a grid whose locations all lack a local map come out as 0 maps.
    std::int64_t largest = -1;
    for (std::size_t i = 0; i < cells; ++i) {
        if (map_data[i] < -1) {
            // Locations run along x first, so index i is x = i % nx and y = i / nx: with nx = 5,
            // index 12 is (2,2). The local lookup indexes the same way.
            result.problem = dax_dem_lookahead_data_format("local index %d of location (%zu,%zu) is below -1",
                                                           map_data[i], i % nx, i / nx);
            return result;
        }
        largest = std::max<std::int64_t>(largest, map_data[i]);
    }
    // The number of local maps is not stored but taken from the highest index in use. Indices -1,
    // 0 and 2 give 3 maps, and map 1 must still have its words in the delay data although no
    // location refers to it.
    const std::uint64_t nlocal = static_cast<std::uint64_t>(largest + 1);
    const std::uint64_t ndelta = (map_data.size() - cells) / 3;
    for (std::uint64_t i = 0; i < ndelta; ++i) {
        const std::int32_t element = map_data[cells + 3 * i];
        const std::int32_t direction = map_data[cells + 3 * i + 1];
        const std::int32_t flag = map_data[cells + 3 * i + 2];
        // Element 0 passes, since that is how a PLACER key is stored. The upper bounds also ensure
        // that the later narrowing to 16 bits loses nothing.
        if (element < 0 || element >= DAX_DEM_NUM_ELEMENT_CODES || direction < 0 ||
            direction >= DAX_DEM_NUM_DIRECTIONS || (flag != 0 && flag != 1)) {
            result.problem = dax_dem_lookahead_data_format(
                "delta map %llu has the key (element %d, direction %d, flag %d): elements are below 3489, directions "
                "0..9 and flags 0 or 1",
                static_cast<unsigned long long>(i), element, direction, flag);
            return result;
        }
    }
    // A box of 10 gives 21 * 21 = 441 cells, one for each offset from -10 to 10 in x and y.
    const std::uint64_t area = static_cast<std::uint64_t>(2 * box + 1) * (2 * box + 1);
    // Offsets run from -(nx - 1) to nx - 1, and likewise in y. A 3x2 grid has 5 * 3 = 15 cells in
    // a delta map.
    const std::uint64_t d = static_cast<std::uint64_t>(2 * nx - 1) * (2 * ny - 1);
    // A delay cell is four floats and a cost cell two, hence 4 for a local cell and 6 for a delta
    // cell. One local map with a box of 1 and one delta map on a 3x2 grid need 4 * 9 + 6 * 15 =
    // 126 words.
    const std::uint64_t expected = 4 * nlocal * area + 6 * ndelta * d;
    // The size must match exactly, not just suffice, because borrow_stored computes its pointers
    // from these counts without testing them against the vector's end.
    if (delay_data.size() != expected) {
        result.problem = dax_dem_lookahead_data_format(
            "delay data of %zu words, expected %llu (4 * %llu local maps * %llu + 6 * %llu delta maps * %llu); map data "
            "of %zu words",
            delay_data.size(), static_cast<unsigned long long>(expected), static_cast<unsigned long long>(nlocal),
            static_cast<unsigned long long>(area), static_cast<unsigned long long>(ndelta),
            static_cast<unsigned long long>(d), map_data.size());
        return result;
    }
    // Delays and costs are seconds from 0 up to the unreached mark (1 s);
    // anything else comes from a damaged file.
    for (std::size_t i = 0; i < delay_data.size(); ++i) {
        const float v = delay_data[i];
        // The upper bound is inclusive because an unreached cell holds exactly that value. NaN and
        // infinities fail the finite test.
        if (std::isfinite(v) && v >= 0.0f && v <= DAX_DEM_LOOKAHEAD_UNREACHED_S) continue;
        const std::uint64_t local_words = 4 * nlocal * area;
        // The words lie in this order: local delays, the delays of every delta map, then the costs
        // of every delta map.
        const char* section = i < local_words                  ? "local delay"
                              : i < local_words + 4 * ndelta * d ? "delta delay"
                                                                 : "delta cost";
        result.problem = dax_dem_lookahead_data_format(
            "damaged delay data: word %zu (%s section) holds %g, outside 0 to %g s", i, section, static_cast<double>(v),
            static_cast<double>(DAX_DEM_LOOKAHEAD_UNREACHED_S));
        return result;
    }
    result.ok = true;
    result.nlocal = static_cast<int>(nlocal);
    result.ndelta = static_cast<int>(ndelta);
    return result;
}

// Points the lookahead into the model's vectors instead of copying them, so the vectors must stay
// alive and unresized while lookups run. STORED must be a successful check of these same vectors
// against this grid and box, as nothing is tested again here. The local and delta parts can be
// borrowed separately.
void DAX_DEM_LOOKAHEAD_BODY::borrow_stored(const GOU_TIMING_MODEL* model, const DAX_DEM_STORED_LOOKAHEAD& stored,
                                           bool borrow_local, bool borrow_delta)
{
    const std::vector<std::int32_t>& map_data = *model->get_lookahead_map_data();
    const std::vector<float>& delay_data = model->get_lookahead_delay_data();
    const std::size_t cells = static_cast<std::size_t>(m_nx) * m_ny;
    const std::size_t local_words = 4 * static_cast<std::size_t>(stored.nlocal) * m_area;
    if (borrow_local) {
        m_local_borrowed = true;
        m_nlocal = stored.nlocal;
        // The local indices come first in the map data, so its start serves directly as the index
        // table. A location holding -1 makes get_local_delay return null.
        m_local_index = map_data.data();
        // Reads four consecutive floats as one delay record, which relies on DAX_DEM_DELAY being
        // exactly four floats without padding.
        m_local_data = reinterpret_cast<const DAX_DEM_DELAY*>(delay_data.data());
    }
    if (!borrow_delta) return;
    m_delta_borrowed = true;
    const std::size_t d = delta_cells();
    for (int i = 0; i < stored.ndelta; ++i) {
        const std::size_t at = cells + 3 * static_cast<std::size_t>(i);
        std::uint16_t element = static_cast<std::uint16_t>(map_data[at] & 0xffff);
        // Undoes the substitution made by serialize, which stores PLACER as element 0.
        if (element == 0) element = DAX_DEM_ELEMENT_PLACER;
        // The key's members are in the order flag, direction, element, while the stored triple is
        // element, direction, flag.
        const DAX_DEM_DELTA_KEY key{static_cast<std::uint8_t>(map_data[at + 2] != 0 ? 1 : 0), map_data[at + 1], element};
        // Delta delays follow the local words, and costs follow the delays of all the maps. With 3
        // maps of 15 cells, map 2 has its delays at local_words + 120 and its costs at local_words
        // + 180 + 60.
        const auto* delay = reinterpret_cast<const DAX_DEM_DELAY*>(delay_data.data() + local_words + 4 * i * d);
        const auto* cost = reinterpret_cast<const DAX_DEM_DELTA_COST*>(delay_data.data() + local_words +
                                                                        4 * stored.ndelta * d + 2 * i * d);
        m_delta_delay.insert(key, delay);
        m_delta_cost.insert(key, cost);
        dax_debug_printf("DEM:    GOU Delta Lookahead Map %s[%s] (%d[%d]), Longwires:%d = %p",
                         element == DAX_DEM_ELEMENT_PLACER ? "PLACER" : element_name(element).c_str(),
                         key.direction == DAX_DEM_DIRECTION_PLACER ? "PLACER" : direction_name(key.direction).c_str(),
                         element, key.direction, key.long_wires, static_cast<const void*>(delay));
    }
    // Keeps the two PLACER maps as plain pointers so that get_placer_delta_delay needs no hash
    // lookup. A flag without such a map gets null, and that lookup then returns null as well.
    for (std::uint8_t flag = 0; flag < 2; ++flag) {
        const auto found = m_delta_delay.find({flag, DAX_DEM_DIRECTION_PLACER, DAX_DEM_ELEMENT_PLACER});
        m_placer_delta[flag] = found != m_delta_delay.end() ? found->second : nullptr;
    }
}

// Writes the layout that dax_dem_check_stored_lookahead accepts and borrow_stored reads, so a
// change to the layout has to be made in all three. It reads through the lookup pointers and thus
// works for built and borrowed maps alike.
void DAX_DEM_LOOKAHEAD_BODY::serialize(std::vector<std::int32_t>& map_data, std::vector<float>& delay_data) const
{
    const std::size_t cells = static_cast<std::size_t>(m_nx) * m_ny;
    const std::size_t ndelta = m_delta_delay.size();
    const std::size_t d = delta_cells();
    // A reader derives the local map count from the highest index, so the last of the m_nlocal
    // maps must be used by some location, or the stored sizes will not agree.
    const std::size_t local_words = 4 * static_cast<std::size_t>(m_local_data != nullptr ? m_nlocal : 0) * m_area;
    // The fill value -1 stands for "no local map" and remains in place when there is no local
    // index.
    map_data.assign(cells + 3 * ndelta, -1);
    // The zeros remain as the costs of a delta map that has no cost array.
    delay_data.assign(local_words + 6 * ndelta * d, 0.0f);
    dax_debug_printf("DEM: serialize: map_data size=%d, delay_data size=%d", static_cast<int>(map_data.size()),
                     static_cast<int>(delay_data.size()));
    if (m_local_index != nullptr) std::copy(m_local_index, m_local_index + cells, map_data.begin());
    if (local_words > 0) std::memcpy(delay_data.data(), m_local_data, local_words * sizeof(float));

    std::vector<DAX_DEM_DELTA_KEY> keys = get_delta_keys();
    // Sorting uses the in-memory codes, so PLACER maps come last even though their element is
    // written as 0 below.
    std::sort(keys.begin(), keys.end(), dax_dem_lookahead_key_less);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const DAX_DEM_DELTA_KEY& key = keys[k];
        dax_debug_printf("DEM: serialize: delta lookahead map %d: %d,%d,%d (%s[%s]:%d)", static_cast<int>(k),
                         key.element, key.direction, key.long_wires,
                         key.element == DAX_DEM_ELEMENT_PLACER ? "PLACER" : element_name(key.element).c_str(),
                         key.direction == DAX_DEM_DIRECTION_PLACER ? "PLACER" : direction_name(key.direction).c_str(),
                         key.long_wires);
        // The stored form of PLACER is element 0, which borrow_stored turns back into the PLACER
        // code.
        map_data[cells + 3 * k] = key.element == DAX_DEM_ELEMENT_PLACER ? 0 : key.element;
        map_data[cells + 3 * k + 1] = key.direction;
        map_data[cells + 3 * k + 2] = key.long_wires;
        std::memcpy(delay_data.data() + local_words + 4 * k * d, m_delta_delay.find(key)->second,
                    d * sizeof(DAX_DEM_DELAY));
    }
    // Costs need the same key order as the delays above, since a map's position k is all that
    // links its key, delays and costs.
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const auto cost = m_delta_cost.find(keys[k]);
        if (cost == m_delta_cost.end() || cost->second == nullptr) continue;
        std::memcpy(delay_data.data() + local_words + 4 * ndelta * d + 2 * k * d, cost->second,
                    d * sizeof(DAX_DEM_DELTA_COST));
    }
}

// Sections carry no tags, so their order and the field widths are the format, and a reader depends
// on the header's counts and flags. Delta maps appear in table order here, unlike the sorted order
// of serialize. Write failures are reported only as debug lines; the caller gets no result.
void DAX_DEM_LOOKAHEAD_BODY::save() const
{
    DAX_DEM_ECHO_FILE out(DAX_DEM_LOOKAHEAD_FILE);
    if (out.get() == nullptr) {
        dax_debug_printf("DAX_DEM_LOOKAHEAD_BODY::save failed!");
        return;
    }
    dax_debug_printf("DEM: Writing lookahead data to %s, use 'trelk lookahead' to inspect it", DAX_DEM_LOOKAHEAD_FILE);
    const DAX_DEM_LOOKAHEAD_WRITER w{out.get()};
    const std::size_t cells = static_cast<std::size_t>(m_nx) * m_ny;
    const bool has_local = m_local_data != nullptr && m_nlocal > 0;
    const bool local_paths = m_track_paths && !m_local_paths.empty();
    const int ndelta = static_cast<int>(m_delta_delay.size());

    // The header is five 32-bit integers and two flag bytes written without padding, 22 bytes in
    // all.
    w.value<std::int32_t>(m_nx);
    w.value<std::int32_t>(m_ny);
    w.value<std::int32_t>(m_box);
    w.value<std::int32_t>(has_local ? m_nlocal : 0);
    w.value<std::int32_t>(ndelta);
    w.value<std::uint8_t>(local_paths ? 1 : 0);
    w.value<std::uint8_t>(m_track_paths && !m_debug_paths.empty() ? 1 : 0);
    dax_debug_printf("DEM:   header: %llu", w.position());

    unsigned long long before = w.position();
    if (has_local && m_local_index != nullptr) {
        w.put(m_local_index, cells * sizeof(std::int32_t));
        dax_debug_printf("DEM:   local lookahead xy id map: %llu", w.position() - before);
        before = w.position();
        w.put(m_local_data, static_cast<std::size_t>(m_nlocal) * m_area * sizeof(DAX_DEM_DELAY));
        dax_debug_printf("DEM:    Wrote local lookahead: %dx%d, box=%dx%d, %d maps to %s: %llu", m_nx, m_ny, m_width,
                         m_width, m_nlocal, DAX_DEM_LOOKAHEAD_FILE, w.position() - before);
    } else {
        // The index table is written even without local maps, filled with -1, so the sections
        // after it stay where a reader computes them.
        const std::vector<std::int32_t> none(cells, -1);
        w.put(none.data(), cells * sizeof(std::int32_t));
        dax_debug_printf("DEM:   no local lookahead, wrote empty maps.  local lookahead xy id map: %llu",
                         w.position() - before);
    }

    if (local_paths) {
        // Kinds of path gids in order of first appearance.
        std::map<std::pair<int, int>, int> kinds;
        std::vector<std::pair<int, int>> kind_list;
        // Returns the number of a gid's (direction, element) pair, giving a new pair the next free
        // number. A gid without a route element counts as the pair (0, 0).
        const auto kind_of = [&](std::uint32_t gid) {
            const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(gid);
            const std::pair<int, int> k{e != nullptr ? e->get_direction() : 0, e != nullptr ? e->get_element_enum() : 0};
            const auto found = kinds.find(k);
            if (found != kinds.end()) return found->second;
            // Both the number of kinds and each kind's number are stored in one byte. At most 255
            // kinds means numbers 0 to 254 and a count that still fits.
            if (kind_list.size() >= 255)
                DAX_INTERNAL_ERROR(("a local path has more than 255 kinds of routing element, the 256th is " +
                                    element_name(k.second) + "[" + direction_name(k.first) + "]")
                                       .c_str(),
                                   DAX_DEM_LOOKAHEAD_DATA_SOURCE);
            kinds.emplace(k, static_cast<int>(kind_list.size()));
            kind_list.push_back(k);
            return static_cast<int>(kind_list.size()) - 1;
        };
        // Numbers every kind before anything is written, so the name table is complete and the
        // later calls in the path loop only look numbers up.
        for (const auto& path : m_local_paths)
            for (std::uint32_t gid : path) kind_of(gid);
        before = w.position();
        // Holds the place of the kind count, which is filled in after the names.
        w.value<std::uint8_t>(0);
        for (const auto& [direction, element] : kind_list)
            w.names(element == DAX_DEM_ELEMENT_PLACER ? "--" : element_name(element),
                    direction == 0 || direction == DAX_DEM_DIRECTION_PLACER ? "--" : direction_name(direction));
        // Steps back over the 32-byte names and the count byte: 3 kinds are 97 bytes from the end.
        // This holds only while the names are the last thing in the file.
        const long back = static_cast<long>(kind_list.size()) * 32 + 1;
        if (std::fseek(out.get(), -back, SEEK_END) != 0) dax_debug_printf("DAX_DEM_LOOKAHEAD_BODY::save failed!");
        w.value<std::uint8_t>(static_cast<std::uint8_t>(kind_list.size()));
        // Without returning to the end, the next section would overwrite the names.
        if (std::fseek(out.get(), 0, SEEK_END) != 0) dax_debug_printf("DAX_DEM_LOOKAHEAD_BODY::save failed!");
        dax_debug_printf("DEM:   local lookahead path %d elems: %llu", static_cast<int>(kind_list.size()),
                         w.position() - before);
        before = w.position();
        std::int32_t steps = 0;
        for (const auto& path : m_local_paths) {
            // Each path's start is written before its own length is added, counted in hops, one
            // fewer than its gids. Paths of 4, 0 and 3 gids give 0, 3, 3 and the closing total 5.
            // An empty path has the same start as the one after it.
            w.value<std::int32_t>(steps);
            if (!path.empty()) steps += static_cast<std::int32_t>(path.size()) - 1;
        }
        w.value<std::int32_t>(steps);
        dax_debug_printf("DEM:   local lookahead path index offsets: %llu", w.position() - before);
        before = w.position();
        // A hop is a gid, its kind byte and the x and y step to the next driver, 7 bytes together.
        // A path of 4 gids ending in a LAB_LINE is therefore 3 hops or 21 bytes, matching the hop
        // offsets above.
        for (const auto& path : m_local_paths) {
            int px = 0;
            int py = 0;
            for (std::size_t i = 0; i < path.size(); ++i) {
                int x = 0;
                int y = 0;
                m_molp_route_info->get_driver_location(path[i], &x, &y);
                if (i > 0) {
                    // Keeps the low eight bits of the step as a signed byte: -3 becomes 253 and
                    // reads back as -3. Steps outside -128 to 127 wrap around.
                    w.value<std::int8_t>(static_cast<std::int8_t>(static_cast<std::uint8_t>((x - px) & 0xff)));
                    w.value<std::int8_t>(static_cast<std::int8_t>(static_cast<std::uint8_t>((y - py) & 0xff)));
                }
                px = x;
                py = y;
                const MOLP_ROUTE_ELEMENT* e = m_molp_route_info->get_route_element(path[i]);
                // A LAB_LINE contributes just the step that leads to it, with no gid or kind of
                // its own.
                if (e != nullptr && e->get_element_enum() == DAX_DEM_ELEMENT_LAB_LINE) continue;
                w.value<std::uint32_t>(path[i]);
                w.value<std::uint8_t>(static_cast<std::uint8_t>(kind_of(path[i])));
            }
        }
        dax_debug_printf("DEM:   local lookahead paths: %llu", w.position() - before);
    }

    // The delta order: the table's own.
    const std::vector<DAX_DEM_DELTA_KEY> keys = get_delta_keys();
    before = w.position();
    for (const DAX_DEM_DELTA_KEY& key : keys) {
        // 32 bytes of names followed by one byte for the long-wire flag.
        char record[33];
        DAX_DEM_LOOKAHEAD_WRITER::fill_names(
            record, key.element == DAX_DEM_ELEMENT_PLACER ? "PLACER" : element_name(key.element),
            key.direction == DAX_DEM_DIRECTION_PLACER ? "PLACER" : direction_name(key.direction));
        record[32] = static_cast<char>(key.long_wires);
        w.put(record, sizeof record);
    }
    dax_debug_printf("DEM:   delta lookahead map info: %llu", w.position() - before);
    const std::size_t d = delta_cells();
    before = w.position();
    for (const DAX_DEM_DELTA_KEY& key : keys) w.put(m_delta_delay.find(key)->second, d * sizeof(DAX_DEM_DELAY));
    dax_debug_printf("DEM:   delta lookahead maps: %llu", w.position() - before);
    before = w.position();
    // Stands in for a missing cost array, so that each map takes the same number of bytes and can
    // be found by its position.
    const std::vector<DAX_DEM_DELTA_COST> no_cost(d);
    for (const DAX_DEM_DELTA_KEY& key : keys) {
        const auto cost = m_delta_cost.find(key);
        w.put(cost != m_delta_cost.end() && cost->second != nullptr ? cost->second : no_cost.data(),
              d * sizeof(DAX_DEM_DELTA_COST));
    }
    dax_debug_printf("DEM:   delta lookahead congestion maps: %llu", w.position() - before);

    if (m_track_paths) {
        // The long-wire flag is not part of this key, so where both flags have a map for the same
        // wire type, the one later in table order gives the number.
        std::map<std::pair<int, int>, int> target_numbers;
        for (std::size_t i = 0; i < keys.size(); ++i)
            target_numbers[{keys[i].direction, keys[i].element}] = static_cast<int>(i);
        const auto target_number = [&target_numbers](int direction, int element) {
            // 255 marks the LAB_LINE as a route's end rather than a map of its own. A pair that
            // has no map falls back to 0.
            if (direction == 0 && element == DAX_DEM_ELEMENT_LAB_LINE) return 255;
            const auto found = target_numbers.find({direction, element});
            return found != target_numbers.end() ? found->second : 0;
        };
        for (const DAX_DEM_DELTA_KEY& key : keys) {
            const DAX_DEM_DELTA_MAP* record = get_debug_path_record(key);
            if (key.element != DAX_DEM_ELEMENT_PLACER)
                dax_debug_printf("Writing tapoffs for %s[%s]", element_name(key.element).c_str(),
                                 direction_name(key.direction).c_str());
            else
                dax_debug_printf("Writing tapoffs for PLACER[PLACER]");
            if (record == nullptr) {
                // A key without a path record still gets a tapoff count of 0, which keeps one
                // entry per key in this section.
                w.value<std::uint8_t>(0);
                continue;
            }
            w.value<std::uint8_t>(static_cast<std::uint8_t>(record->tapoffs.size()));
            // Inverts the key-to-index table so that the tapoffs go out in index order, each key
            // beside the delays at the same index. The pointers refer into the table, which must
            // not change meanwhile.
            std::vector<const DAX_DEM_TAPOFF_KEY*> by_index(record->tapoff_index.size(), nullptr);
            for (const auto& entry : record->tapoff_index) {
                // An index out of range leaves some slot empty, as there are as many slots as
                // entries, and the loop below then stops on that slot.
                if (entry.second >= by_index.size()) continue;
                if (by_index[entry.second] != nullptr) {
                    dax_debug_printf("Already found!!, found the same index %d twice.", entry.second);
                    dax_debug_printf("Problem matching tapoff index %d: %d,%d -> %s[%s]", entry.second, entry.first.dx,
                                     entry.first.dy, element_name(entry.first.element).c_str(),
                                     direction_name(entry.first.direction).c_str());
                    DAX_INTERNAL_ERROR("found == false", DAX_DEM_LOOKAHEAD_DATA_SOURCE);
                }
                by_index[entry.second] = &entry.first;
            }
            for (std::size_t i = 0; i < by_index.size(); ++i) {
                const DAX_DEM_TAPOFF_KEY* k = by_index[i];
                if (k == nullptr || k->element == 0 || i >= record->tapoffs.size())
                    DAX_INTERNAL_ERROR("fanout_dev_enum != DEV_ELEMENT_INVALID", DAX_DEM_LOOKAHEAD_DATA_SOURCE);
                w.value<std::int8_t>(static_cast<std::int8_t>(static_cast<std::uint8_t>(k->dx & 0xff)));
                w.value<std::int8_t>(static_cast<std::int8_t>(static_cast<std::uint8_t>(k->dy & 0xff)));
                w.value<std::uint8_t>(static_cast<std::uint8_t>(target_number(k->direction, k->element)));
                const DAX_DEM_TAPOFF& t = record->tapoffs[i];
                // Tapoff delays are whole picoseconds in memory and seconds in the file: 250
                // becomes 2.5e-10.
                for (std::int32_t ps : {t.min_rise, t.min_fall, t.max_rise, t.max_fall})
                    w.value<float>(static_cast<float>(ps) * 1e-12f);
            }
        }
        before = w.position();
        // One running byte offset covers the cells of all keys. A cell takes a source byte plus
        // its path bytes, so path lengths of 2, 0 and 3 give offsets 0, 3, 4 and the closing 8.
        std::int32_t offset = 0;
        for (const DAX_DEM_DELTA_KEY& key : keys) {
            const DAX_DEM_DELTA_MAP* record = get_debug_path_record(key);
            for (std::size_t c = 0; c < d; ++c) {
                w.value<std::int32_t>(offset);
                const std::size_t length =
                    record != nullptr && c < record->current_paths.size() ? record->current_paths[c].size() : 0;
                offset += 1 + static_cast<std::int32_t>(length);
            }
        }
        w.value<std::int32_t>(offset);
        dax_debug_printf("DEM:   delta lookahead path offsets: %llu", w.position() - before);
        before = w.position();
        for (const DAX_DEM_DELTA_KEY& key : keys) {
            const DAX_DEM_DELTA_MAP* record = get_debug_path_record(key);
            for (std::size_t c = 0; c < d; ++c) {
                int source = target_number(key.direction, key.element);
                // A PLACER route starts at a block output rather than on a wire type, so its
                // source byte names the first hop of each cell instead of the map's own key.
                if (key.element == DAX_DEM_ELEMENT_PLACER) {
                    source = record != nullptr && c < record->first_hops.size()
                                 ? target_number(record->first_hops[c].direction, record->first_hops[c].element)
                                 : 0;
                }
                w.value<std::uint8_t>(static_cast<std::uint8_t>(source));
                // This condition must stay the same as the one that set the length in the offset
                // loop, or the offsets no longer point at their cells.
                if (record != nullptr && c < record->current_paths.size())
                    w.put(record->current_paths[c].data(), record->current_paths[c].size());
            }
        }
        dax_debug_printf("DEM:   delta lookahead paths: %llu", w.position() - before);
    }
    std::fflush(out.get());
    dax_debug_printf("DEM:    Wrote delta lookahead: %d maps of %dx%d: size: %llu bytes", ndelta, 2 * m_nx - 1,
                     2 * m_ny - 1, w.position());
    // Comes after the last write, since nothing written later would belong to the committed file.
    if (!out.commit()) dax_debug_printf("DAX_DEM_LOOKAHEAD_BODY::save failed!");
}
