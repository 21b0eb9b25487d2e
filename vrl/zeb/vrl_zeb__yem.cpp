// Class records and streams of the simulation library's persistent classes.
#include "vrl/zeb/vrl_zeb__yem.h"

#include "vrl/zeb/zeb_korvel_process_model.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_miradonte_process_model.h"
#include "vrl/zeb/zeb_value.h"

#include "vrl_werbo/werbo_waveform_set.h"

#include <map>
#include <memory>
#include <mutex>

// The interface and the body are abstract: recorded, never made.
const YEM_THUNK_INFO ZEB_PROCESS_MODEL_THUNK("ZEB_PROCESS_MODEL", "ZEB", nullptr, yem_class_probe<ZEB_PROCESS_MODEL>);
// A null third argument leaves the record without a factory. A record that has one gives a way to
// make an empty object, which serialize then fills.
const YEM_THUNK_INFO ZEB_PROCESS_MODEL_BODY_THUNK("ZEB_PROCESS_MODEL_BODY", "ZEB", nullptr, yem_class_probe<ZEB_PROCESS_MODEL_BODY>);
// The cast makes the lambda return the common base pointer, so that the records of all concrete
// classes can pass their factories in the same form.
const YEM_THUNK_INFO ZEB_KORVEL_PROCESS_MODEL_THUNK("ZEB_KORVEL_PROCESS_MODEL", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_PROCESS_MODEL());
}, yem_class_probe<ZEB_KORVEL_PROCESS_MODEL>);
const YEM_THUNK_INFO ZEB_MIRADONTE_PROCESS_MODEL_THUNK("ZEB_MIRADONTE_PROCESS_MODEL", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_MIRADONTE_PROCESS_MODEL());
}, yem_class_probe<ZEB_MIRADONTE_PROCESS_MODEL>);

// One function serves both directions: the segment either writes the members or fills them. The
// kind comes before the number, and that order is the stored layout.
void ZEB_VALUE::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_type);
    segment.stream(m_double);
}

// None of the calls passes a field name, so only their order ties a stored number to its member.
// Swapping two lines, or adding one in the middle, makes existing data read into the wrong
// members.
void ZEB_PROCESS_MODEL::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_process);
    segment.stream_enum(m_micro_tnodes_process);
    segment.stream_enum(m_voltage);
    segment.stream_enum(m_temperature);
    segment.stream_enum(m_corner);
    segment.stream_enum(m_pitch);
}

// Each class returns the address of its own record, so that an object held through a base pointer
// is stored as what it really is. A new class needs both a record and this override: without the
// override it would report the record of its base.
const YEM_THUNK_INFO* ZEB_PROCESS_MODEL::yem_thunk_info() const { return &ZEB_PROCESS_MODEL_THUNK; }
const YEM_THUNK_INFO* ZEB_PROCESS_MODEL_BODY::yem_thunk_info() const { return &ZEB_PROCESS_MODEL_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_PROCESS_MODEL::yem_thunk_info() const { return &ZEB_KORVEL_PROCESS_MODEL_THUNK; }
const YEM_THUNK_INFO* ZEB_MIRADONTE_PROCESS_MODEL::yem_thunk_info() const
{
    return &ZEB_MIRADONTE_PROCESS_MODEL_THUNK;
}

// Only the concrete bodies below carry a factory. Stored managers come back as one of those, never
// as the interface or the common body.
const YEM_THUNK_INFO ZEB_MANAGER_THUNK("ZEB_MANAGER", "ZEB", nullptr, yem_class_probe<ZEB_MANAGER>);
const YEM_THUNK_INFO ZEB_MANAGER_BODY_THUNK("ZEB_MANAGER_BODY", "ZEB", nullptr, yem_class_probe<ZEB_MANAGER_BODY>);
const YEM_THUNK_INFO ZEB_KORVEL_MANAGER_BODY_THUNK("ZEB_KORVEL_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_MANAGER_BODY());
}, yem_class_probe<ZEB_KORVEL_MANAGER_BODY>);
const YEM_THUNK_INFO ZEB_KORVEL_REVA_MANAGER_BODY_THUNK("ZEB_KORVEL_REVA_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_REVA_MANAGER_BODY());
}, yem_class_probe<ZEB_KORVEL_REVA_MANAGER_BODY>);
const YEM_THUNK_INFO ZEB_MIRADONTE_MANAGER_BODY_THUNK("ZEB_MIRADONTE_MANAGER_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_MIRADONTE_MANAGER_BODY());
}, yem_class_probe<ZEB_MIRADONTE_MANAGER_BODY>);

// Streams the process model, family and device, then the pin codes as a counted collection, and
// the cache last. The two branches must stay mirror images: name first, then code, for each pin.
void ZEB_MANAGER_BODY::serialize(YEM_SEGMENT& segment)
{
    segment.stream_owned_ptr(m_process_model);
    segment.stream_enum(m_family);
    segment.stream_enum(m_device);
    // The map's size is passed in either direction, but on reading the loop runs on the count that
    // comes back.
    std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(m_reverted_pins.size()));
    if (segment.is_reading()) {
        // Pins left over from before would otherwise mix with the stored ones.
        m_reverted_pins.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            // Both variables are fresh for each pin, because the name is moved into the map at the
            // end of the pass.
            std::string pin;
            std::uint32_t code = 0;
            segment.stream_chars(pin);
            segment.stream(code);
            m_reverted_pins.emplace(std::move(pin), code);
        }
    } else {
        for (auto& [pin, code] : m_reverted_pins) {
            // The key of a map entry is const, while stream_chars takes a string that it may also
            // fill. The copy stands in for the key.
            std::string name = pin;
            segment.stream_chars(name);
            segment.stream(code);
        }
    }
    segment.close_collection();
    // The body owns the cache, while the cache only refers back to its body through
    // stream_ref_ptr. Ownership thus runs one way, and the body's own fields are already read when
    // the cache follows.
    segment.stream_owned_ptr(m_simulation_cache);
}

const YEM_THUNK_INFO* ZEB_MANAGER::yem_thunk_info() const { return &ZEB_MANAGER_THUNK; }
const YEM_THUNK_INFO* ZEB_MANAGER_BODY::yem_thunk_info() const { return &ZEB_MANAGER_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_MANAGER_BODY::yem_thunk_info() const { return &ZEB_KORVEL_MANAGER_BODY_THUNK; }
const YEM_THUNK_INFO* ZEB_KORVEL_REVA_MANAGER_BODY::yem_thunk_info() const
{
    return &ZEB_KORVEL_REVA_MANAGER_BODY_THUNK;
}
const YEM_THUNK_INFO* ZEB_MIRADONTE_MANAGER_BODY::yem_thunk_info() const { return &ZEB_MIRADONTE_MANAGER_BODY_THUNK; }

// The interface has no factory; the four concrete caches below each have a record of their own, so
// a stored cache comes back as the same kind.
const YEM_THUNK_INFO ZEB_SIMULATION_CACHE_THUNK("ZEB_SIMULATION_CACHE", "ZEB", nullptr, yem_class_probe<ZEB_SIMULATION_CACHE>);
const YEM_THUNK_INFO ZEB_WAVSIM_SIMULATION_CACHE_THUNK("ZEB_WAVSIM_SIMULATION_CACHE", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_WAVSIM_SIMULATION_CACHE());
}, yem_class_probe<ZEB_WAVSIM_SIMULATION_CACHE>);
const YEM_THUNK_INFO ZEB_WAVSIM_IBIS_SIMULATION_CACHE_THUNK("ZEB_WAVSIM_IBIS_SIMULATION_CACHE", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_WAVSIM_IBIS_SIMULATION_CACHE());
}, yem_class_probe<ZEB_WAVSIM_IBIS_SIMULATION_CACHE>);
const YEM_THUNK_INFO ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE_THUNK("ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE",
                                                                       "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE());
}, yem_class_probe<ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE>);
const YEM_THUNK_INFO ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE_THUNK("ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE());
}, yem_class_probe<ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE>);
const YEM_THUNK_INFO ZEB_SIMULATION_RESULTS_THUNK("ZEB_SIMULATION_RESULTS", "ZEB", nullptr, yem_class_probe<ZEB_SIMULATION_RESULTS>);
const YEM_THUNK_INFO ZEB_SIMULATION_RESULTS_BODY_THUNK("ZEB_SIMULATION_RESULTS_BODY", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_SIMULATION_RESULTS_BODY());
}, yem_class_probe<ZEB_SIMULATION_RESULTS_BODY>);
const YEM_THUNK_INFO ZEB_SIMULATION_RESULTS_WAVEFORM_THUNK("ZEB_SIMULATION_RESULTS_WAVEFORM", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_SIMULATION_RESULTS_WAVEFORM());
}, yem_class_probe<ZEB_SIMULATION_RESULTS_WAVEFORM>);

namespace {
// An ordered map of enum kinds to numbers, as a counted collection.
template <typename VALUE>
void stream_kind_map(YEM_SEGMENT& segment, ZEB_KIND_VALUES<VALUE>& map)
{
    // On writing this stores the number of entries; on reading the result says how many pairs
    // follow.
    const std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(map.size()));
    if (segment.is_reading()) {
        // Grown as values are read: a damaged count never buys more memory
        // than the bytes that follow pay for.
        std::vector<typename ZEB_KIND_VALUES<VALUE>::ITEM> items;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The kind travels as a 32-bit integer, whatever the width of the enum that callers
            // use for it.
            std::int32_t kind = 0;
            VALUE value{};
            segment.stream(kind);
            segment.stream(value);
            items.emplace_back(kind, value);
        }
        // The pairs are handed over in one go, and assign refuses them if a key repeats: kinds 3,
        // 5, 3 end the read with an exception instead of letting one of the two values for 3 win
        // silently.
        if (!map.assign(std::move(items))) throw YEM_DATABASE_EXCEPTION("A map with repeated keys");
    } else {
        for (auto& [kind, value] : map) {
            // A copy again, because stream needs a variable that it could also write to.
            std::int32_t key = kind;
            segment.stream(key);
            segment.stream(value);
        }
    }
    segment.close_collection();
}
} // namespace

// VALUE is deduced from each map, so the stored form of the numbers follows the map's value type.
// Doubles come first, then integers, in both directions.
void ZEB_SIMULATION_RESULTS_DATA::serialize_values(YEM_SEGMENT& segment)
{
    stream_kind_map(segment, m_double_data);
    stream_kind_map(segment, m_integer_data);
}

// Each set is a persistent object of the engine; a key may hold no set. A
// set that several results share is stored once and read back shared.
void ZEB_SIMULATION_RESULTS_DATA::serialize_waveforms(YEM_SEGMENT& segment)
{
    const std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(m_waveform_data.size()));
    if (segment.is_reading()) {
        m_waveform_data.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int32_t key = 0;
            segment.stream(key);
            // The entry is made with a null pointer first, so that the pointer has its final
            // address in the map before the segment is told where to put the set.
            auto [slot, added] = m_waveform_data.emplace(key, nullptr);
            // For keys 4, 7, 4 the third emplace returns the slot of the first 4 and added is
            // false. Going on would register that slot a second time, for another set.
            if (!added) throw YEM_DATABASE_EXCEPTION("A map with repeated keys");
            // Map nodes stay where they are: the pointer is set when the
            // segment is complete.
            segment.stream_shared_ptr(slot->second);
        }
    } else {
        for (auto& [key, set] : m_waveform_data) {
            std::int32_t code = key;
            segment.stream(code);
            segment.stream_shared_ptr(set);
        }
    }
    segment.close_collection();
}

// Whether results came from a cache is never stored.
void ZEB_SIMULATION_RESULTS_DATA::serialize_status(YEM_SEGMENT& segment)
{
    segment.stream(m_success);
    segment.stream(m_error_code);
}

// Stores numbers and status only; waveform sets held in the common data are not written for this
// kind.
void ZEB_SIMULATION_RESULTS_BODY::serialize(YEM_SEGMENT& segment)
{
    serialize_values(segment);
    serialize_status(segment);
}

// The counterpart for waveforms: sets and status are stored, the number maps are not. Since the
// two layouts differ, the class record must match the object for its data to be readable.
void ZEB_SIMULATION_RESULTS_WAVEFORM::serialize(YEM_SEGMENT& segment)
{
    serialize_waveforms(segment);
    serialize_status(segment);
}

// The device, switches, counters and interface are the running cache's own.
// The parent is the body that holds the cache, read before it.
void ZEB_SIMULATION_CACHE::serialize(YEM_SEGMENT& segment) { segment.stream_ref_ptr(m_parent_manager); }

// Per entry its hash, its netlist key and its results, a persistent object
// of either kind held by the entry alone. A file whose entry does not hash
// to its stored key, or that repeats a key, is damaged.
void ZEB_SIMULATION_CACHE::serialize_table(YEM_SEGMENT& segment)
{
    // Exclusive in both directions. Reading inserts entries, and writing needs the table to stay
    // unchanged between the size given to open_collection and the last entry.
    THR_READ_WRITE_SEMAPHORE::WRITE_LOCK lock(m_semaphore);
    ZEB_RESULTS_HASH& table = m_results_hash;
    const std::uint32_t count = segment.open_collection(table.size());
    if (segment.is_reading()) {
        // Reading only adds to the table and never clears it, so it must start out empty.
        if (table.size() != 0) throw YEM_DATABASE_EXCEPTION("A cache read twice");
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t hash = 0;
            std::string text;
            segment.stream(hash);
            segment.stream_chars(text);
            WERBO_SERIALIZED_WAVSIM_NETLIST netlist(std::move(text));
            // The hash is computed anew from the text. An entry filed under another hash would sit
            // in the table without ever being found by a lookup for its netlist.
            if (netlist.get_hash() != hash) throw YEM_DATABASE_EXCEPTION("A cache entry under a wrong hash");
            // This has to come before the insert, which moves the netlist into the table.
            if (table.find(hash, netlist) != nullptr) throw YEM_DATABASE_EXCEPTION("A cache entry stored twice");
            // Entries never move: the results pointer is set when the
            // segment is complete.
            ZEB_CACHED_RESULTS_ENTRY* entry = table.insert(hash, std::move(netlist), nullptr);
            // The return value is tested and not entry->second, because the pointer may still be
            // null here although results are stored.
            if (!segment.stream_owned_ptr(entry->second))
                throw YEM_DATABASE_EXCEPTION("A cache entry without results");
        }
    } else {
        // The entries arrive as const, so hash, text and pointer are copied into locals that the
        // segment can take. The file follows the table's walking order, and reading does not
        // depend on it.
        table.for_each([&](std::uint32_t hash, const ZEB_CACHED_RESULTS_ENTRY& entry) {
            std::uint32_t key = hash;
            std::string text = entry.first.get_netlist_string();
            ZEB_SIMULATION_RESULTS_DATA* results = entry.second;
            segment.stream(key);
            segment.stream_chars(text);
            segment.stream_owned_ptr(results);
        });
    }
    segment.close_collection();
}

// The qualified call streams the parent reference of the base part; an unqualified one would call
// this function again without end. The reference comes before the table in both directions.
void ZEB_WAVSIM_SIMULATION_CACHE::serialize(YEM_SEGMENT& segment)
{
    ZEB_SIMULATION_CACHE::serialize(segment);
    serialize_table(segment);
}

// The layout equals that of the other cache, so only the class record tells the two apart in a
// file.
void ZEB_WAVSIM_IBIS_SIMULATION_CACHE::serialize(YEM_SEGMENT& segment)
{
    ZEB_SIMULATION_CACHE::serialize(segment);
    serialize_table(segment);
}

const YEM_THUNK_INFO* ZEB_SIMULATION_CACHE::yem_thunk_info() const { return &ZEB_SIMULATION_CACHE_THUNK; }
const YEM_THUNK_INFO* ZEB_WAVSIM_SIMULATION_CACHE::yem_thunk_info() const
{
    return &ZEB_WAVSIM_SIMULATION_CACHE_THUNK;
}
const YEM_THUNK_INFO* ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE::yem_thunk_info() const
{
    return &ZEB_KORVEL_REVA_WAVSIM_SIMULATION_CACHE_THUNK;
}
const YEM_THUNK_INFO* ZEB_WAVSIM_IBIS_SIMULATION_CACHE::yem_thunk_info() const
{
    return &ZEB_WAVSIM_IBIS_SIMULATION_CACHE_THUNK;
}
const YEM_THUNK_INFO* ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE::yem_thunk_info() const
{
    return &ZEB_KORVEL_REVA_WAVSIM_IBIS_SIMULATION_CACHE_THUNK;
}
const YEM_THUNK_INFO* ZEB_SIMULATION_RESULTS::yem_thunk_info() const { return &ZEB_SIMULATION_RESULTS_THUNK; }
const YEM_THUNK_INFO* ZEB_SIMULATION_RESULTS_BODY::yem_thunk_info() const
{
    return &ZEB_SIMULATION_RESULTS_BODY_THUNK;
}
const YEM_THUNK_INFO* ZEB_SIMULATION_RESULTS_WAVEFORM::yem_thunk_info() const
{
    return &ZEB_SIMULATION_RESULTS_WAVEFORM_THUNK;
}

// ---- micro-tnode DAGs ------------------------------------------------------------------

const YEM_THUNK_INFO ZEB_MICRO_TNODES_DAG_THUNK("ZEB_MICRO_TNODES_DAG", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_MICRO_TNODES_DAG());
}, yem_class_probe<ZEB_MICRO_TNODES_DAG>);
// The graph points to its nodes through this base class, which has no factory. The record of the
// stored node decides whether an internal node or a leaf is made.
const YEM_THUNK_INFO ZEB_DAG_NODE_THUNK("ZEB_DAG_NODE", "ZEB", nullptr, yem_class_probe<ZEB_DAG_NODE>);
const YEM_THUNK_INFO ZEB_DAG_INTERNAL_NODE_THUNK("ZEB_DAG_INTERNAL_NODE", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_DAG_INTERNAL_NODE());
}, yem_class_probe<ZEB_DAG_INTERNAL_NODE>);
const YEM_THUNK_INFO ZEB_DAG_LEAF_THUNK("ZEB_DAG_LEAF", "ZEB", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new ZEB_DAG_LEAF());
}, yem_class_probe<ZEB_DAG_LEAF>);

// A node that several parents share is stored once and read back shared.
void ZEB_MICRO_TNODES_DAG::serialize(YEM_SEGMENT& segment) { segment.stream_ptr(m_root); }

// Stores the node's own key, then for each child its key and a pointer to it. The children are
// separate objects and are not written inline here.
void ZEB_DAG_INTERNAL_NODE::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_key);
    const std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(m_child.size()));
    if (segment.is_reading()) {
        m_child.clear();
        // One child per name at most.
        if (count > static_cast<std::uint32_t>(ZEB_MICRO_TNODES_VALUE_COUNT))
            throw YEM_DATABASE_EXCEPTION("A node with more children than there are names");
        // The check above must come first: it limits this allocation to
        // ZEB_MICRO_TNODES_VALUE_COUNT slots, however large a damaged count is.
        m_child.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            ZEB_MICRO_TNODES_ENUM key = ZEB_MICRO_TNODES_INVALID;
            segment.stream_enum(key);
            // Reserved for all: the slots stay where they are, so the pointer
            // can be set when the segment is complete.
            ZEB_DAG_NODE** slot = m_child.insert(key);
            // A null slot stands for either fault, a key already present or one outside the valid
            // range.
            if (slot == nullptr) throw YEM_DATABASE_EXCEPTION("A map with repeated or invalid keys");
            segment.stream_ptr(*slot);
        }
    } else {
        // The loop sees the children as const, so key and pointer are copied into locals that the
        // segment accepts.
        for (const auto& [key, child] : m_child) {
            ZEB_MICRO_TNODES_ENUM code = key;
            ZEB_DAG_NODE* node = child;
            segment.stream_enum(code);
            segment.stream_ptr(node);
        }
    }
    segment.close_collection();
}

// A leaf ends a path: its key and its data, with no children to count.
void ZEB_DAG_LEAF::serialize(YEM_SEGMENT& segment)
{
    segment.stream_enum(m_key);
    segment.stream(m_data);
}

const YEM_THUNK_INFO* ZEB_MICRO_TNODES_DAG::yem_thunk_info() const { return &ZEB_MICRO_TNODES_DAG_THUNK; }
const YEM_THUNK_INFO* ZEB_DAG_NODE::yem_thunk_info() const { return &ZEB_DAG_NODE_THUNK; }
const YEM_THUNK_INFO* ZEB_DAG_INTERNAL_NODE::yem_thunk_info() const { return &ZEB_DAG_INTERNAL_NODE_THUNK; }
const YEM_THUNK_INFO* ZEB_DAG_LEAF::yem_thunk_info() const { return &ZEB_DAG_LEAF_THUNK; }
