// Storing, unloading and reloading the port maps.
#include "db_j4h4_krb/j4h4_port_map_db.h"

#include "db_yem/yem_segment.h"

#include <algorithm>
#include <memory>

namespace {

constexpr const char* SEGMENT_EXTENSION = "j4h4";

// Throws the type that read_from_yem catches, so a failed check ends as a report and a null
// database.
void check(bool ok, const char* what)
{
    if (!ok) throw YEM_DATABASE_EXCEPTION(std::string("Damaged port maps: ") + what);
}

// A port symbol travels as its namespace's number and its name; it is
// interned again on reading (the same process reads what it wrote).
void stream_port(YEM_SEGMENT& s, KRB_ATOM_LOGICAL_PORT& port)
{
    std::uint32_t name_space = port.port.get_namespace().value();
    std::string name = port.port.is_null() ? std::string() : port.port.cname();
    // The narrow fields travel as 32-bit numbers so that reading can check the full value before
    // narrowing: a literal index of 70000 is refused, where a plain cast would have made it 4464.
    std::uint32_t literal = port.literal_index, sub = port.sub_index, not_mapped = port.not_mapped;
    s.stream(port.atom_id);
    s.stream(name_space);
    s.stream_chars(name);
    s.stream(literal);
    s.stream(sub);
    s.stream(not_mapped);
    // Writing ends here with the port unchanged; stream_map relies on this when it looks the key
    // up again.
    if (!s.is_reading()) return;
    check(literal <= 0xFFFF && sub <= 0xFF && not_mapped <= 1, "a port index out of range");
    check(name.empty() || BLIX(name_space).is_namespace(), "a port symbol outside any namespace");
    port.port = name.empty() ? BLIX() : BLIX::use(BLIX(name_space), name);
    port.literal_index = static_cast<std::uint16_t>(literal);
    port.sub_index = static_cast<std::uint8_t>(sub);
    port.not_mapped = static_cast<std::uint8_t>(not_mapped);
}

template <typename T, typename STREAM>
void stream_vector(YEM_SEGMENT& s, std::vector<T>& values, STREAM stream_one)
{
    const std::uint32_t count = s.open_collection(static_cast<std::uint32_t>(values.size()));
    if (s.is_reading()) values.resize(count);
    for (T& value : values) stream_one(value);
    s.close_collection();
}

// A map in key order, so that equal databases give equal bytes.
template <typename MAP, typename STREAM_KEY, typename STREAM_VALUE>
void stream_map(YEM_SEGMENT& s, MAP& map, STREAM_KEY stream_key, STREAM_VALUE stream_value)
{
    // A reader starts from an empty map, so this list is empty then and the count comes from the
    // segment.
    std::vector<typename MAP::key_type> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    const std::uint32_t count = s.open_collection(static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        typename MAP::key_type key{};
        if (!s.is_reading()) key = keys[i];
        stream_key(key);
        typename MAP::mapped_type value{};
        // The value is copied because stream_value takes a changeable reference; the copy keeps
        // writing from touching the map.
        if (!s.is_reading()) value = map.at(key);
        stream_value(value);
        // emplace leaves an existing entry alone and says so, which turns a repeated key into an
        // error instead of a silent loss.
        if (s.is_reading()) check(map.emplace(key, std::move(value)).second, "a key twice");
    }
    s.close_collection();
}

} // namespace

// One routine serves both directions, so writer and reader can't drift apart. The order is block
// ports then physical ports for type 0, the same for type 1, and then the per-atom maps; changing
// it makes segments stored earlier unreadable. Register names are not passed in and so are not
// stored.
struct J4H4_PORT_MAP_DB_STREAMER {
    template <typename MAPS, typename PHYSICAL, typename ATOMS>
    static void stream(YEM_SEGMENT& s, MAPS& maps, PHYSICAL& physical, ATOMS& atoms)
    {
        auto port = [&s](KRB_ATOM_LOGICAL_PORT& p) { stream_port(s, p); };
        auto pair = [&s](std::pair<std::uint64_t, std::uint64_t>& p) {
            s.stream(p.first);
            s.stream(p.second);
        };
        for (int type = 0; type < J4H4_PORT_MAP_NUM_TYPES; ++type) {
            stream_map(s, maps[type], port, [&s](J4H4_PORT_MAP_DB::BLOCK_PORTS& names) {
                const std::uint32_t count = s.open_collection(names.size());
                if (s.is_reading()) {
                    names.clear();
                    for (std::uint32_t i = 0; i < count; ++i) {
                        std::string name;
                        s.stream_chars(name);
                        // Names are stored as text, since a port's number depends on the order in
                        // which the process first saw the names. Building the port here gives it
                        // the number that is valid now.
                        names.push_back(J4H4_BLOCK_PORT(name));
                    }
                } else {
                    for (const J4H4_BLOCK_PORT& name : names) {
                        std::string text = name.str();
                        s.stream_chars(text);
                    }
                }
                s.close_collection();
            });
            stream_map(s, physical[type], port, [&s](J4H4_PORT_MAP_DB::PHYSICAL_PORTS& keys) {
                const std::uint32_t count = s.open_collection(keys.size());
                if (s.is_reading()) {
                    keys.clear();
                    for (std::uint32_t i = 0; i < count; ++i) {
                        std::uint64_t key = 0;
                        s.stream(key);
                        keys.push_back(key);
                    }
                } else {
                    for (std::uint64_t key : keys) s.stream(key);
                }
                s.close_collection();
            });
        }
        // All four lists are written for each atom in this map, the empty ones too, so the reader
        // needs no flags to tell which are there.
        stream_map(s, atoms, [&s](std::uint32_t& id) { s.stream(id); }, [&](auto& maps_of_atom) {
            stream_vector(s, maps_of_atom.registers, port);
            stream_vector(s, maps_of_atom.register_maps, pair);
            stream_vector(s, maps_of_atom.unregisters, port);
            stream_vector(s, maps_of_atom.unregister_maps, pair);
        });
    }
};

bool J4H4_PORT_MAP_DB::write_to_yem(const std::string& base) const
{
    try {
        YEM_SEGMENT segment;
        // The streamer takes changeable references because it also reads. With a writing segment
        // it works on copies of keys and values, so the cast changes nothing in this database.
        auto& self = const_cast<J4H4_PORT_MAP_DB&>(*this);
        J4H4_PORT_MAP_DB_STREAMER::stream(segment, self.m_maps, self.m_physical, self.m_atoms);
        YEM_ARCHIVE(base).write_segment("", SEGMENT_EXTENSION, segment.get_bytes(), -1, CLW_COMPRESSION_NONE);
        return true;
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return false;
    }
}

J4H4_PORT_MAP_DB* J4H4_PORT_MAP_DB::read_from_yem(const std::string& base)
{
    try {
        YEM_SEGMENT segment(YEM_ARCHIVE(base).read_segment("", SEGMENT_EXTENSION));
        auto db = std::make_unique<J4H4_PORT_MAP_DB>();
        J4H4_PORT_MAP_DB_STREAMER::stream(segment, db->m_maps, db->m_physical, db->m_atoms);
        // The unique_ptr still owns the database here, so an exception from streaming or from
        // finish frees the partly filled one before null is returned.
        segment.finish();
        return db.release();
    } catch (const YEM_DATABASE_EXCEPTION& e) {
        e.report();
        return nullptr;
    }
}

int J4H4_PORT_MAP_DB::unload_maps(const std::unordered_set<std::uint32_t>* keep)
{
    // Taken before erasing, since the result counts atoms and not entries. With atoms 1, 2 and 3
    // mapped and KEEP holding 2 and 9, atoms 1 and 3 lose their maps and the result is 2.
    const std::unordered_set<std::uint32_t> before = get_mapped_atoms();
    auto dropped = [keep](std::uint32_t atom_id) { return keep == nullptr || keep->count(atom_id) == 0; };
    for (int type = 0; type < J4H4_PORT_MAP_NUM_TYPES; ++type) {
        std::erase_if(m_maps[type], [&](const auto& entry) { return dropped(entry.first.atom_id); });
        std::erase_if(m_physical[type], [&](const auto& entry) { return dropped(entry.first.atom_id); });
    }
    std::erase_if(m_atoms, [&](const auto& entry) { return dropped(entry.first); });
    return static_cast<int>(std::count_if(before.begin(), before.end(), dropped));
}

void J4H4_PORT_MAP_DB::reload_maps(const J4H4_PORT_MAP_DB& from)
{
    // The set is taken once, before copying. Asking afresh would find an atom present after its
    // first port was copied and skip the rest. An atom with even one entry here gets nothing from
    // FROM.
    const std::unordered_set<std::uint32_t> here = get_mapped_atoms();
    auto missing = [&here](std::uint32_t atom_id) { return here.count(atom_id) == 0; };
    for (int type = 0; type < J4H4_PORT_MAP_NUM_TYPES; ++type) {
        for (const auto& [port, names] : from.m_maps[type])
            if (missing(port.atom_id)) m_maps[type][port] = names;
        for (const auto& [port, keys] : from.m_physical[type])
            if (missing(port.atom_id)) m_physical[type][port] = keys;
    }
    for (const auto& [atom_id, maps] : from.m_atoms)
        if (missing(atom_id)) m_atoms[atom_id] = maps;
}

std::unordered_set<std::uint32_t> J4H4_PORT_MAP_DB::get_mapped_atoms() const
{
    std::unordered_set<std::uint32_t> atoms;
    for (int type = 0; type < J4H4_PORT_MAP_NUM_TYPES; ++type) {
        for (const auto& entry : m_maps[type]) atoms.insert(entry.first.atom_id);
        for (const auto& entry : m_physical[type]) atoms.insert(entry.first.atom_id);
    }
    for (const auto& entry : m_atoms) atoms.insert(entry.first);
    return atoms;
}

// Hash maps compare by content, whatever order they were filled in. Register names are left out,
// as they are from the archive.
bool J4H4_PORT_MAP_DB::operator==(const J4H4_PORT_MAP_DB& other) const
{
    for (int type = 0; type < J4H4_PORT_MAP_NUM_TYPES; ++type)
        if (m_maps[type] != other.m_maps[type] || m_physical[type] != other.m_physical[type]) return false;
    return m_atoms == other.m_atoms;
}
