/*
 * Keeps a process-wide table of delay models, one entry per part, corner kind and timing model,
 * and answers delay queries on them. A request first takes over a background load of its key, then
 * shares a model that is still alive, and otherwise reads the part's data over its die and stores
 * the result. Table access runs under s_mutex, while reading and waiting happen outside it.
 * Building a model sorts the routing nodes into wire classes; after that, queries are lookups that
 * scale stored picoseconds to the corner, with path and wire delays added up from the simpler
 * ones.
 */
#include "vlg_gou_data/gou_timing_model.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_gou_data/gou_lookahead_data.h"

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <tuple>

namespace {

constexpr const char* SOURCE = "platform/vlg_gou_data/gou_timing_model";

// What one load yields. The flags travel with the model so that a request served later from the
// table reports the same values as the one that loaded it; a null model means the load failed.
struct LOADED {
    std::shared_ptr<const GOU_TIMING_MODEL> model;
    bool is_real = false;
    bool fully_sampled = false;
};

// One table slot. The weak handle finds a model for as long as some user holds it, and the strong
// one is set only to keep it alive without users, so an entry can outlast its model and then
// simply loads again.
struct ENTRY {
    std::shared_ptr<const GOU_TIMING_MODEL> strong;
    std::weak_ptr<const GOU_TIMING_MODEL> weak;
    bool is_real = false;
    bool fully_sampled = false;
    // Lets the first request drop the strong handle that collect set. That request clears the
    // flag, so a handle kept on purpose later is not released by mistake.
    bool release_when_taken = false; // a background load nobody asked to keep
    // A background load. Its worker only computes the result; whoever comes
    // next (a request, a new background load, a reset, the process's end)
    // collects it. Were the worker to drop the table's handle itself, it
    // could release the last one and so have to join its own thread.
    std::shared_future<LOADED> pending;
};

using KEY = std::tuple<std::string, int, int>;

// Guards the table and the flag below. It is not held while a model is read or a background load
// is awaited, so slow loads do not block requests for other keys.
std::mutex s_mutex;
// Set by preload_persistant_default_timing_model and used up by the next get_timing_model_async
// call that really starts a load.
bool s_keep_next_load = false; // under s_mutex
// The callers hold s_mutex. Being local to the function, the map is built on first use, which
// fixes its place in the order of destruction relative to the exit hook.
std::map<KEY, ENTRY>& registry()
{
    static std::map<KEY, ENTRY> s_registry;
    return s_registry;
}

// Reads a part's delay data over its die and makes the model of a corner;
// null after posting.
LOADED load_for_die(MOLP_DIE_INFO* die, const std::string& part, int kind, int timing_model)
{
    // The model's wire classes are built from the routing graph, so the route data has to be on
    // the die before the delay file is read. The empty result carries a null model.
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) return {};
    LOADED loaded;
    loaded.model = GOU_TIMING_MODEL::load(molp_description_path(part, ".gou.json"), die, kind, timing_model,
                                          &loaded.is_real, &loaded.fully_sampled);
    return loaded;
}

// The caller holds s_mutex. A failed load leaves the entry as it was, so a reload that fails does
// not take away a model already shared. Without keep_loaded the strong handle is not touched.
void store(ENTRY& entry, const LOADED& loaded, bool keep_loaded)
{
    if (!loaded.model) return;
    entry.weak = loaded.model;
    if (keep_loaded) entry.strong = loaded.model;
    entry.is_real = loaded.is_real;
    entry.fully_sampled = loaded.fully_sampled;
}

// Takes a finished background load into its entry, which holds the model
// until it is asked for. A load that failed with an internal error throws
// it here, after the entry let go of the load.
void collect(ENTRY& entry)
{
    // A wait of zero seconds only polls: a load still running stays in the entry, and the caller
    // goes on without blocking under the lock.
    if (!entry.pending.valid() || entry.pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const std::shared_future<LOADED> done = std::move(entry.pending);
    entry.pending = {};
    // Stored with a strong handle even if nobody asked to keep the model, because no user holds it
    // yet and the weak handle alone would expire as soon as the finished load is let go.
    // release_when_taken later undoes this.
    if (done.get().model) store(entry, done.get(), true);
    else entry.release_when_taken = false;
}

// Waits for every background load still running. Registered to run when
// the process ends, after the table and the dies the loads read were made,
// so it runs before either is destroyed.
void wait_for_background_loads()
{
    // The handles are copied under the lock and waited for after it is released, so other threads
    // can use the table meanwhile. wait, unlike get, does not rethrow a load's exception, which
    // matters in an exit handler. The entries keep their loads for collect.
    std::vector<std::shared_future<LOADED>> pending;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (auto& [key, entry] : registry()) {
            if (entry.pending.valid()) pending.push_back(entry.pending);
        }
    }
    for (auto& load : pending) load.wait();
}

// Devices are reduced to their part here, so devices of the same part share one model. An unknown
// device is an internal error, and the function relies on report not returning, as no value
// follows it.
std::string part_of_device(int device_enum)
{
    const std::string part = DEV_PART_MANAGER().find_part_of_device(static_cast<DEV_DEVICE_ENUM>(device_enum));
    if (!part.empty()) return part;
    MSG_INTERNAL_ERROR::report("the device library knows device " + std::to_string(device_enum), "GOU", SOURCE,
                               __LINE__);
}

} // namespace

std::shared_ptr<const GOU_TIMING_MODEL> GOU_TIMING_MODEL::get_timing_model(const std::string& part_name, int kind,
                                                                           int timing_model, bool* is_real_model,
                                                                           bool* is_fully_sampled, bool keep_loaded,
                                                                           bool reload)
{
    const KEY key{part_name, kind, timing_model};
    // A copy of the shared handle, so this request can wait without the lock and still read the
    // outcome if another thread collects the load first.
    std::shared_future<LOADED> pending;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        pending = registry()[key].pending;
    }
    if (pending.valid()) pending.wait();
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        ENTRY& entry = registry()[key];
        collect(entry);
        // Only requests that waited for the failed load get its null. A later request finds
        // neither a load nor a model and reads the data again, and a reload goes on to do so at
        // once.
        if (pending.valid() && !pending.get().model && !reload) {
            // The background load this request waited for failed and said why.
            if (is_real_model != nullptr) *is_real_model = false;
            if (is_fully_sampled != nullptr) *is_fully_sampled = false;
            return nullptr;
        }
        // Locking the weak handle yields a model that is held by the table or by any user, and the
        // local handle keeps it alive through the changes to the entry below.
        std::shared_ptr<const GOU_TIMING_MODEL> model = entry.weak.lock();
        if (model && !reload) {
            // Example: after a background load without keep_loaded, a first request with
            // keep_loaded false drops the table's handle and the caller's becomes the owner; with
            // true the table goes on holding the model.
            if (keep_loaded) entry.strong = model;
            else if (entry.release_when_taken) entry.strong.reset();
            entry.release_when_taken = false;
            if (is_real_model != nullptr) *is_real_model = entry.is_real;
            if (is_fully_sampled != nullptr) *is_fully_sampled = entry.fully_sampled;
            return model;
        }
    }
    const LOADED loaded = load_for_die(MOLP_DIE_INFO::get_instance(part_name), part_name, kind, timing_model);
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // The entry is looked up again because the lock was released during the load, and a reset
        // may have cleared the table and made the earlier reference invalid.
        store(registry()[key], loaded, keep_loaded);
    }
    if (is_real_model != nullptr) *is_real_model = loaded.is_real;
    if (is_fully_sampled != nullptr) *is_fully_sampled = loaded.fully_sampled;
    return loaded.model;
}

std::shared_ptr<const GOU_TIMING_MODEL> GOU_TIMING_MODEL::get_timing_model(int device_enum, int kind,
                                                                           int timing_model, bool* is_real_model,
                                                                           bool* is_fully_sampled, bool keep_loaded,
                                                                           bool reload)
{
    return get_timing_model(part_of_device(device_enum), kind, timing_model, is_real_model, is_fully_sampled,
                            keep_loaded, reload);
}

void GOU_TIMING_MODEL::get_timing_model_async(const std::string& part_name, int kind, int timing_model,
                                              bool keep_loaded)
{
    // The die and the table are made here, before the exit hook below is
    // registered, so at the process's end the hook runs while both exist.
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part_name);
    const KEY key{part_name, kind, timing_model};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        ENTRY& entry = registry()[key];
        collect(entry);
        // A running load or a living model makes the call do nothing more. s_keep_next_load is
        // then left set for a later call that does start a load.
        if (entry.pending.valid() || entry.weak.lock()) return;
        entry.release_when_taken = !keep_loaded && !s_keep_next_load;
        s_keep_next_load = false;
        // The task captures the part name by value, since the caller's string may be gone before
        // the worker reads it. launch::async forces a real thread; a deferred task would never
        // look ready to collect.
        entry.pending = std::async(std::launch::async, [die, part_name, kind, timing_model] {
                            return load_for_die(die, part_name, kind, timing_model);
                        }).share();
    }
    // Registered once per process, however many loads are started. Exit handlers and static
    // destructors run in reverse order of registration and construction, hence the hook comes
    // after the table's first use above.
    static std::once_flag s_exit_hook;
    std::call_once(s_exit_hook, [] { std::atexit(wait_for_background_loads); });
}

// Names no part or corner: it applies to whichever background load starts next, for any key. Loads
// made directly by get_timing_model neither read nor clear it.
void GOU_TIMING_MODEL::preload_persistant_default_timing_model()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_keep_next_load = true;
}

void GOU_TIMING_MODEL::get_timing_model_async(int device_enum, int kind, int timing_model, bool keep_loaded)
{
    get_timing_model_async(part_of_device(device_enum), kind, timing_model, keep_loaded);
}

void GOU_TIMING_MODEL::reset_for_test()
{
    // Waiting comes before taking the lock, because wait_for_background_loads locks s_mutex itself
    // and the mutex is not recursive.
    wait_for_background_loads();
    std::lock_guard<std::mutex> lock(s_mutex);
    registry().clear();
    s_keep_next_load = false;
}

void GOU_TIMING_MODEL::share_for_test(const std::string& part_name, int kind, int timing_model,
                                      std::shared_ptr<const GOU_TIMING_MODEL> model, bool is_real_model,
                                      bool is_fully_sampled)
{
    wait_for_background_loads();
    std::lock_guard<std::mutex> lock(s_mutex);
    ENTRY& entry = registry()[KEY{part_name, kind, timing_model}];
    // A finished background load is taken out first. Left in the entry, it would be collected by
    // the next request and replace the model given here.
    collect(entry);
    LOADED loaded;
    loaded.model = std::move(model);
    loaded.is_real = is_real_model;
    loaded.fully_sampled = is_fully_sampled;
    store(entry, loaded, true);
}

std::shared_ptr<const GOU_TIMING_MODEL> GOU_TIMING_MODEL::load(const std::string& file, const MOLP_DIE_INFO* die,
                                                               int kind, int timing_model, bool* is_real_model,
                                                               bool* is_fully_sampled)
{
    // Both flags start false and are set again only at the very end, so a failure at any step
    // leaves them false.
    if (is_real_model != nullptr) *is_real_model = false;
    if (is_fully_sampled != nullptr) *is_fully_sampled = false;
    // A missing die or routing graph is a caller's mistake, not bad data. The check stands outside
    // the try block, so the error is not turned into a posted message and a null result.
    if (die == nullptr || die->get_route_info() == nullptr) {
        MSG_INTERNAL_ERROR::report("die != nullptr && die->get_route_info() != nullptr", "GOU", SOURCE, __LINE__);
    }
    try {
        const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::read_file(file);
        auto data = std::make_shared<GOU_MODEL_DATA>(GOU_MODEL_DATA::read(document));
        const nlohmann::json::json_pointer root;
        if (data->part != die->get_part_name()) {
            document.fail(root / "part",
                          "the file holds the delays of part \"" + data->part + "\", not \"" + die->get_part_name() + "\"");
        }
        bool exact = false;
        const GOU_CORNER* corner = data->find_corner(kind, timing_model, &exact);
        if (corner == nullptr) document.fail(root / "corners", "no corner of kind " + std::to_string(kind));
        // The corner points into data, but the model copies it and shares ownership of data. It is
        // made non-const so the lookahead can still be moved in, and becomes const on return.
        auto model = std::make_shared<GOU_TIMING_MODEL>(data, *corner, die->get_route_info());
        const std::string stored = gou_lookahead_path(file);
        std::error_code exists_error;
        // The lookahead is optional. This overload of exists does not throw, and an error while
        // looking counts as no file. A file that exists but is faulty fails the whole load, not
        // just the lookahead.
        if (std::filesystem::exists(stored, exists_error)) {
            GOU_LOOKAHEAD_DATA lookahead = gou_read_lookahead_file(stored);
            const MOLP_PLACE_INFO* place = die->get_place_info();
            // Without place data there is no grid to compare, and the lookahead is taken as it is.
            if (place != nullptr && (lookahead.nx != place->get_nx() || lookahead.ny != place->get_ny()))
                throw DEV_DESCRIPTION_ERROR(stored, 0,
                                            "the stored lookahead is for a grid of " + std::to_string(lookahead.nx) +
                                                "x" + std::to_string(lookahead.ny) + ", the part's is " +
                                                std::to_string(place->get_nx()) + "x" +
                                                std::to_string(place->get_ny()));
            model->m_lookahead_map_data = std::move(lookahead.map_data);
            model->m_lookahead_delay_data = std::move(lookahead.delay_data);
        }
        if (is_real_model != nullptr) *is_real_model = exact;
        if (is_fully_sampled != nullptr) *is_fully_sampled = corner->fully_sampled;
        return model;
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return nullptr;
    }
}

// Members are initialised in the order they are declared, so m_part must read from m_data, as the
// parameter has already been moved from. The corner has to be set before the body runs, since
// scaled uses it.
GOU_TIMING_MODEL::GOU_TIMING_MODEL(std::shared_ptr<const GOU_MODEL_DATA> data, const GOU_CORNER& corner,
                                   const MOLP_ROUTE_INFO* route_info)
    : m_data(std::move(data)), m_part(m_data->part), m_corner(corner), m_route_info(route_info)
{
    // Nodes start as unmodelled, and those of kinds the data lists get a class below. Node ids
    // index this vector directly, so they have to stay below the node count.
    m_class_of_node.assign(m_route_info->get_node_count(), GOU_INVALID_WIRE_CLASS_ID);
    for (const GOU_WIRE_DELAY& wire : m_data->wires) {
        // The set removes repeated lengths and sorts them, which makes class numbers repeatable:
        // if the first kind has lengths 1 and 4, they become classes 0 and 1, and the next kind
        // starts at 2. A kind with no elements in the graph gets no class.
        std::set<int> lengths;
        for (const MOLP_ROUTE_ELEMENT* e : m_route_info->route_element_ptrs(wire.element)) lengths.insert(e->get_length());
        std::map<int, int> class_of_length;
        for (int length : lengths) {
            GOU_PS4 ps{};
            // With base 10 ps, 5 ps per tile and length 4, the value is 10 + 5 × 4 = 30 ps, before
            // scaling to the corner.
            for (std::size_t i = 0; i < 4; ++i) ps[i] = wire.base[i] + wire.per_tile[i] * static_cast<float>(length);
            class_of_length[length] = static_cast<int>(m_classes.size());
            m_classes.push_back({wire.element, length, scaled(ps), wire.unateness});
        }
        for (const MOLP_ROUTE_ELEMENT* e : m_route_info->route_element_ptrs(wire.element)) {
            m_class_of_node[e->get_node_id()] = class_of_length[e->get_length()];
        }
    }
}

// Turns reference picoseconds into seconds at this corner. Example: 200 ps with scale 0.5 and a
// value scale of 1.1 gives 200 × 0.5 × 1.1 = 110 ps, or 1.1e-10. Cell delays do not pass through
// here.
GOU_DELAY GOU_TIMING_MODEL::scaled(const GOU_PS4& ps) const
{
    const float factor = m_corner.scale * 1e-12f;
    const std::array<float, 4>& v = m_corner.value_scales;
    return GOU_DELAY::make(ps[0] * factor * v[0], ps[1] * factor * v[1], ps[2] * factor * v[2], ps[3] * factor * v[3]);
}

// Accepts both forms of a path entry: a routing gid is looked up in the graph, and any other value
// is itself the element kind.
MOLP_ELEMENT GOU_TIMING_MODEL::element_of(MOLP_GID gid) const
{
    if (molp_is_router_id(gid)) return m_route_info->get_dev_element_from_gid(gid);
    return static_cast<MOLP_ELEMENT>(gid);
}

GOU_DELAY GOU_TIMING_MODEL::get_element_delay(MOLP_ELEMENT element) const
{
    const auto found = m_data->elements.find(element);
    return found != m_data->elements.end() ? scaled(found->second) : GOU_DELAY::illegal();
}

std::array<float, 4> GOU_TIMING_MODEL::get_hold_scaling_factors(const GOU_TIMING_MODEL& other, int, int scope,
                                                                int) const
{
    // Minimum rise, minimum fall, maximum rise, maximum fall.
    static constexpr int values[4] = {2, 3, 0, 1};
    // Summed first and divided once, so long delays weigh more: 100 and 300 ps here against 90 and
    // 250 ps there give 340 / 400 = 0.85, not the mean of the two ratios.
    std::array<double, 4> mine{}, theirs{};
    for (const auto& [element, unused] : m_data->elements) {
        const GOU_DELAY a = get_element_delay(element);
        const GOU_DELAY b = other.get_element_delay(element);
        if (!a.is_legal() || !b.is_legal()) continue;
        for (int i = 0; i < 4; ++i) {
            mine[i] += a[values[i]];
            theirs[i] += b[values[i]];
        }
        // Reached only after a kind both models have, so kinds skipped above do not use up the
        // local scope's single comparison.
        if (scope == 0) break;
    }
    std::array<float, 4> factors{};
    for (int i = 0; i < 4; ++i) factors[i] = mine[i] > 0.0 ? static_cast<float>(theirs[i] / mine[i]) : 1.0f;
    return factors;
}

GOU_DELAY GOU_TIMING_MODEL::get_element_to_element_delay(MOLP_ELEMENT from, MOLP_ELEMENT to) const
{
    const auto found = m_data->switches.find({from, to});
    return found != m_data->switches.end() ? scaled(found->second) : GOU_DELAY::illegal();
}

int GOU_TIMING_MODEL::get_wire_class(MOLP_GID gid) const
{
    if (!molp_is_router_id(gid)) return GOU_INVALID_WIRE_CLASS_ID;
    const std::uint32_t node = molp_gid_index(gid);
    return node < m_class_of_node.size() ? m_class_of_node[node] : GOU_INVALID_WIRE_CLASS_ID;
}

GOU_DELAY GOU_TIMING_MODEL::get_wire_class_delay(int wire_class) const
{
    // Covers the -1 of an unmodelled node as well as the class count that
    // get_illegal_wire_class_id returns, so callers may pass on a get_wire_class result unchecked.
    if (wire_class < 0 || wire_class >= get_num_wire_classes()) return GOU_DELAY::illegal();
    return m_classes[static_cast<std::size_t>(wire_class)].delay;
}

MOLP_ELEMENT GOU_TIMING_MODEL::get_wire_class_element(int wire_class) const
{
    if (wire_class < 0 || wire_class >= get_num_wire_classes()) return 0;
    return m_classes[static_cast<std::size_t>(wire_class)].element;
}

int GOU_TIMING_MODEL::get_wire_class_length(int wire_class) const
{
    if (wire_class < 0 || wire_class >= get_num_wire_classes()) return 0;
    return m_classes[static_cast<std::size_t>(wire_class)].length;
}

GOU_DELAY GOU_TIMING_MODEL::get_wire_to_wire_delay(MOLP_GID from, MOLP_GID to) const
{
    const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(from);
    // The switch table knows only kinds, so two elements of suitable kinds would get a delay even
    // when unconnected. The graph's fan-out decides whether this very pair is joined.
    if (source == nullptr || source->find_fanout_edge(to) < 0) return GOU_DELAY::illegal();
    return get_wire_class_delay(get_wire_class(from)) + get_element_to_element_delay(element_of(from), element_of(to));
}

// Charges the wire being entered, whereas get_wire_to_wire_delay charges the wire being left. It
// does not ask the graph whether previous drives gid, and previous may also be a plain element
// kind.
GOU_DELAY GOU_TIMING_MODEL::get_gid_delay(MOLP_GID gid, MOLP_GID previous) const
{
    const GOU_DELAY wire = get_wire_class_delay(get_wire_class(gid));
    if (previous == MOLP_ILLEGAL_GID) return wire;
    return wire + get_element_to_element_delay(element_of(previous), element_of(gid));
}

GOU_DELAY GOU_TIMING_MODEL::get_path_delay(const GOU_PATH& path) const
{
    GOU_DELAY total = GOU_DELAY::make(0.0f, 0.0f, 0.0f, 0.0f);
    const std::vector<std::uint32_t>& entries = path.get_entries();
    // Each entry adds its own delay and, from the second on, the switch from its predecessor.
    // Entries of 100, 50 and 80 ps with switches of 20 and 30 ps give 280 ps. The loop ends early
    // once the total is illegal.
    for (std::size_t i = 0; i < entries.size() && total.is_legal(); ++i) {
        const std::uint32_t entry = entries[i];
        if (molp_is_router_id(entry)) total = total + get_wire_class_delay(get_wire_class(entry));
        else total = total + get_element_delay(static_cast<MOLP_ELEMENT>(entry));
        if (i > 0) total = total + get_element_to_element_delay(element_of(entries[i - 1]), element_of(entry));
    }
    return total;
}

GOU_CELL_DELAY GOU_TIMING_MODEL::get_cell_delay(int kind, int variant) const
{
    if (kind < 0 || kind >= GOU_CELL_DELAY_MAX) {
        MSG_INTERNAL_ERROR::report("kind >= 0 && kind < GOU_CELL_DELAY_MAX", "GOU", SOURCE, __LINE__);
    }
    const auto found = m_data->cells.find({kind, variant});
    if (found == m_data->cells.end()) return GOU_CELL_DELAY();
    std::array<std::array<float, 4>, 2> values{};
    // Scaled here rather than by scaled, because the four values are edges (rr, rf, fr, ff) and
    // not maximum and minimum rise and fall, so the corner's value scales do not fit them.
    const float factor = m_corner.scale * 1e-12f;
    for (std::size_t point = 0; point < 2; ++point) {
        for (std::size_t edge = 0; edge < 4; ++edge) values[point][edge] = found->second[point][edge] * factor;
    }
    GOU_CELL_DELAY cell(values, m_data->power_tile_settings);
    if (m_data->negative_cells.count({kind, variant}) != 0) cell.set_unateness(1);
    return cell;
}

GOU_DELAY GOU_TIMING_MODEL::get_crossing_delay(int kind, int variant) const
{
    const auto found = m_data->crossings.find({kind, variant});
    return found != m_data->crossings.end() ? scaled(found->second.delay) : GOU_DELAY::illegal();
}

// The lookup comes before with_extra is considered, so an unknown crossing is illegal even when no
// extra delay is asked for.
GOU_DELAY GOU_TIMING_MODEL::get_crossing_extra_delay(int kind, int variant, bool with_extra) const
{
    const auto found = m_data->crossings.find({kind, variant});
    if (found == m_data->crossings.end()) return GOU_DELAY::illegal();
    return with_extra ? scaled(found->second.extra) : GOU_DELAY::make(0.0f, 0.0f, 0.0f, 0.0f);
}

// The same value as the class delay, so adding the two would count the wire twice.
GOU_DELAY GOU_TIMING_MODEL::get_wire_class_driver_delay(int wire_class) const
{
    return get_wire_class_delay(wire_class);
}

int GOU_TIMING_MODEL::get_wire_class_unateness(int wire_class) const
{
    if (wire_class < 0 || wire_class >= get_num_wire_classes()) return 0;
    return m_classes[static_cast<std::size_t>(wire_class)].unateness;
}

GOU_DELAY GOU_TIMING_MODEL::get_switch_delay(MOLP_GID from, MOLP_GID to) const
{
    const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(from);
    if (source == nullptr || source->find_fanout_edge(to) < 0) return GOU_DELAY::illegal();
    return get_element_to_element_delay(element_of(from), element_of(to));
}

// Record i belongs to fan-out i. A switch missing from the data keeps its place as an illegal
// record, since leaving it out would shift the later ones.
std::vector<GOU_DELAY> GOU_TIMING_MODEL::get_switch_delays(MOLP_GID location) const
{
    std::vector<GOU_DELAY> records;
    const MOLP_ROUTE_ELEMENT* source = m_route_info->get_route_element(location);
    if (source == nullptr) return records;
    const MOLP_ELEMENT from = element_of(location);
    records.reserve(static_cast<std::size_t>(source->get_fanout_size()));
    for (int i = 0; i < source->get_fanout_size(); ++i)
        records.push_back(get_element_to_element_delay(from, element_of(source->get_fanout(i))));
    return records;
}

// Reads a table of its own, separate from the switches, so a pair of kinds may have a delay in one
// and be illegal in the other.
GOU_DELAY GOU_TIMING_MODEL::get_fanout_delay(MOLP_ELEMENT from, MOLP_ELEMENT to) const
{
    const auto found = m_data->fanouts.find({from, to});
    return found != m_data->fanouts.end() ? scaled(found->second) : GOU_DELAY::illegal();
}

GOU_DELAY GOU_TIMING_MODEL::get_reference_delay(int reference, int delay_kind, int variant) const
{
    const auto found = m_data->references.find({reference, delay_kind, variant});
    return found != m_data->references.end() ? scaled(found->second) : GOU_DELAY::illegal();
}

// A property of the whole data file, independent of the is_real_model flag, which tells whether
// the requested timing model had its own corner.
bool GOU_TIMING_MODEL::is_fake_model() const { return m_data->fake_model; }
