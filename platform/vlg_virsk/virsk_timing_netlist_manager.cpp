/*
 * Holds the netlist types of a part, each with the timing modules built for it. load_timing_db
 * finds the current device's part in a process-wide registry or, failing that, in a JSON file, and
 * add_types turns the descriptions into modules that the manager owns. Types have to be added
 * before their corner loads can be counted or their modules asked for. The registry, the parsed
 * files, the cell model names and the type table are each guarded by a mutex of their own.
 */
#include "vlg_virsk/virsk_timing_netlist_manager.h"

#include "vlg_dev/dev_device.h"
#include "vlg_virsk/virsk_block_description.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_yust/yust_utility.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Guards the cell model names, which all managers in the process share.
std::mutex s_mutex;

std::map<std::string, bool>& models() // name -> common
{
    static std::map<std::string, bool> loaded;
    return loaded;
}

// Descriptions and hook shared by all managers; both are read and written under this mutex.
struct VIRSK_MANAGER_REGISTRY {
    std::mutex mutex;
    std::map<std::string, std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>> parts;
    std::function<void(const std::string&)> load_hook;
};

VIRSK_MANAGER_REGISTRY& virsk_manager_registry()
{
    static VIRSK_MANAGER_REGISTRY registry;
    return registry;
}

// Description files read so far, by path, with the text each was parsed
// from: every fit of a part reads its file again, and a file whose text has
// not changed hands back the types parsed before instead of being parsed
// again. The parts' files are few; the store keeps at most a handful.
struct VIRSK_FILE_DESCRIPTIONS {
    struct FILE {
        std::string text;
        // Shared and const, so a list already handed out survives when the store drops or replaces
        // its entry.
        std::shared_ptr<const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>> types;
    };
    std::mutex mutex;
    std::map<std::string, FILE> files;
};

// Never destroyed: a load still running on another thread at exit may ask.
VIRSK_FILE_DESCRIPTIONS& virsk_file_descriptions()
{
    static VIRSK_FILE_DESCRIPTIONS* const store = new VIRSK_FILE_DESCRIPTIONS;
    return *store;
}

// Reaching this many files does not evict one entry: read_description_file empties the whole store
// before it adds another path.
constexpr std::size_t VIRSK_MAX_KEPT_FILES = 16;

// Bounds of a description: far above any real part, low enough that a
// hostile file cannot make us allocate without end.
constexpr std::size_t VIRSK_MAX_NETLIST_TYPES = 4096;
// Trait numbers run from 0 to 63, so this leaves room for each of them once.
constexpr std::size_t VIRSK_MAX_TRAITS = 64;

} // namespace

void VIRSK_TIMING_NETLIST_MANAGER::load_cell_model(const std::string& name, bool common)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // The first load of a name decides: loading it again with another common flag changes nothing.
    models().emplace(name, common);
}

bool VIRSK_TIMING_NETLIST_MANAGER::is_cell_model_loaded(const std::string& name)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return models().count(name) != 0;
}

std::size_t VIRSK_TIMING_NETLIST_MANAGER::get_num_loaded_cell_models()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return models().size();
}

void VIRSK_TIMING_NETLIST_MANAGER::unload_cell_models(bool keep_common_models)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    for (auto it = models().begin(); it != models().end();) {
        // Only a common model is stepped over, and only when asked to keep them; erase itself
        // returns the next entry, so the iterator must not be advanced twice.
        if (keep_common_models && it->second) ++it;
        else it = models().erase(it);
    }
}

VIRSK_TIMING_NETLIST_MANAGER::VIRSK_TIMING_NETLIST_MANAGER(int family, std::vector<VIRSK_TIMING_MODEL> models)
    : m_family(family), m_models(std::move(models))
{
}

VIRSK_TIMING_NETLIST_MANAGER::~VIRSK_TIMING_NETLIST_MANAGER() = default;

// The file name only goes along with the text to the parser; nothing is read from disk here.
std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> VIRSK_TIMING_NETLIST_MANAGER::parse_description(
    const std::string& text, const std::string& file_name)
{
    return read_description(DEV_JSON_DOCUMENT::parse_text(text, file_name));
}

// Checks and reads one type at a time. The code after each fail call carries on as if the check
// had passed, so it relies on fail not returning.
std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> VIRSK_TIMING_NETLIST_MANAGER::read_description(
    const DEV_JSON_DOCUMENT& document)
{
    using pointer = DEV_JSON_DOCUMENT::pointer;
    const pointer root;
    document.check_members(root, {"part", "netlist_types"});
    const auto& list = document.get_array(root, "netlist_types");
    if (list.size() > VIRSK_MAX_NETLIST_TYPES) document.fail(root / "netlist_types", "too many netlist types");
    std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> types;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const pointer at = root / "netlist_types" / i;
        document.check_members(at,
                               {"name", "version", "traits", "instances", "ports", "arcs", "scale_factors", "corner_scale"});
        VIRSK_NETLIST_TYPE_DESCRIPTION type;
        type.name = document.get_string(at, "name");
        if (type.name.empty() || type.name.size() > 200) document.fail(at / "name", "a netlist type needs a name");
        // A repeated name within one description is an error, whereas add_types quietly skips a
        // name the manager already has.
        for (const auto& known : types)
            if (known.name == type.name) document.fail(at / "name", "netlist type given twice: " + type.name);
        type.version = static_cast<int>(document.get_int(at, "version", 0, 1000, 0));
        if (document.has_member(at, "traits")) {
            const auto& traits = document.get_array(at, "traits");
            if (traits.size() > VIRSK_MAX_TRAITS) document.fail(at / "traits", "too many traits");
            for (std::size_t t = 0; t < traits.size(); ++t)
                type.traits.push_back(static_cast<int>(document.as_int(at / "traits" / t, 0, 63)));
        }
        // Yields a function rather than finished modules: add_types runs it on the modules of its
        // own manager, so one parsed description can serve several managers.
        type.build = virsk_read_block_description(document, at);
        types.push_back(std::move(type));
    }
    return types;
}

void VIRSK_TIMING_NETLIST_MANAGER::register_part_description(const std::string& part_name,
                                                             std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> types)
{
    VIRSK_MANAGER_REGISTRY& registry = virsk_manager_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // An empty list removes the part, after which load_timing_db goes to its description file
    // again. Any other list replaces the earlier one as a whole.
    if (types.empty()) registry.parts.erase(part_name);
    else registry.parts[part_name] = std::move(types);
}

void VIRSK_TIMING_NETLIST_MANAGER::set_load_hook(std::function<void(const std::string&)> hook)
{
    VIRSK_MANAGER_REGISTRY& registry = virsk_manager_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.load_hook = std::move(hook);
}

// Builds modules for the names not yet known. The build functions run with m_mutex held, so they
// must not call manager methods that lock it too.
void VIRSK_TIMING_NETLIST_MANAGER::add_types(const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>& types)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const VIRSK_NETLIST_TYPE_DESCRIPTION& type : types) {
        // Keeping the existing entry matters on a repeated load: replacing its modules would leave
        // netlists and callers with dangling pointers.
        if (m_types.count(type.name) != 0) continue;
        auto modules = std::make_unique<VIRSK_TIMING_MODULES_INTERFACE>(type.version);
        for (int trait : type.traits) modules->set_bcm_trait(trait);
        if (type.build) type.build(*modules);
        m_types[type.name].modules = std::move(modules);
        // The map sorts by name, so the order of arrival is kept separately for
        // get_all_netlist_types.
        m_order.push_back(type.name);
    }
}

// False means no current device or no description for its part. A registered description wins, and
// the file is then not looked at.
bool VIRSK_TIMING_NETLIST_MANAGER::load_timing_db()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return false;
    const std::string& part = device->get_part_name();
    {
        VIRSK_MANAGER_REGISTRY& registry = virsk_manager_registry();
        std::unique_lock<std::mutex> lock(registry.mutex);
        const auto found = registry.parts.find(part);
        if (found != registry.parts.end()) {
            // A copy, because once the lock is released another thread may replace or erase the
            // registered list.
            const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> types = found->second;
            // Released first so that the registry is not blocked while modules are built, and its
            // mutex is not held while add_types takes m_mutex.
            lock.unlock();
            add_types(types);
            return true;
        }
    }
    const std::string path = molp_description_path(part, ".virsk.json");
    std::error_code error;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::exists(path, error)) return false;
    // The returned share lives until the end of this statement, which keeps the list alive
    // throughout add_types.
    add_types(*read_description_file(path));
    return true;
}

std::shared_ptr<const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>> VIRSK_TIMING_NETLIST_MANAGER::read_description_file(
    const std::string& path)
{
    // The file is read on each call, since comparing its text is how a change is noticed; only the
    // parsing is saved.
    std::string text = DEV_JSON_DOCUMENT::read_text(path);
    VIRSK_FILE_DESCRIPTIONS& store = virsk_file_descriptions();
    {
        std::lock_guard<std::mutex> lock(store.mutex);
        const auto found = store.files.find(path);
        if (found != store.files.end() && found->second.text == text) return found->second.types;
    }
    // Parsed without the lock, so a long parse does not hold up other files. Two threads may parse
    // the same text at once; each gets a valid list and the later one stays in the store.
    auto types = std::make_shared<const std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION>>(
        read_description(DEV_JSON_DOCUMENT::parse_text(text, path)));
    std::lock_guard<std::mutex> lock(store.mutex);
    // With 16 files kept, a 17th path clears them all and is then stored alone. A changed file
    // that is already kept just replaces its own entry.
    if (store.files.size() >= VIRSK_MAX_KEPT_FILES && store.files.count(path) == 0) store.files.clear();
    store.files[path] = VIRSK_FILE_DESCRIPTIONS::FILE{std::move(text), types};
    return types;
}

std::vector<std::string> VIRSK_TIMING_NETLIST_MANAGER::get_all_netlist_types() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_order;
}

// Runs the hook, then counts the load. The hook is called for unknown types too, but only a known
// type has a count to raise.
void VIRSK_TIMING_NETLIST_MANAGER::load_timing_corner(const std::string& netlist_type)
{
    std::function<void(const std::string&)> hook;
    {
        VIRSK_MANAGER_REGISTRY& registry = virsk_manager_registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        // Copied so that it runs with no lock held: the hook may then call back into the manager
        // or set another hook without deadlock.
        hook = registry.load_hook;
    }
    if (hook) hook(netlist_type);
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_types.find(netlist_type);
    if (found != m_types.end()) ++found->second.loads;
}

// Counts one load for each known type and does not run the hook.
void VIRSK_TIMING_NETLIST_MANAGER::load_timing_corner()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [name, type] : m_types) ++type.loads;
}

bool VIRSK_TIMING_NETLIST_MANAGER::is_timing_corner_loaded(const std::string& netlist_type) const
{
    return get_num_timing_corner_loads(netlist_type) != 0;
}

// An unknown type gives 0, the same as a known one that was never loaded.
int VIRSK_TIMING_NETLIST_MANAGER::get_num_timing_corner_loads(const std::string& netlist_type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_types.find(netlist_type);
    return found != m_types.end() ? found->second.loads : 0;
}

// The manager keeps ownership of the modules. The lock covers only the lookup, not what the caller
// later does through the pointer.
const VIRSK_TIMING_MODULES_INTERFACE* VIRSK_TIMING_NETLIST_MANAGER::get_timing_modules_interface(
    const std::string& netlist_type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_types.find(netlist_type);
    return found != m_types.end() ? found->second.modules.get() : nullptr;
}
