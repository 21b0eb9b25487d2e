/*
 * Answers questions about parts and devices from one catalog shared by the whole process. The
 * first query or registration scans the description folder, and further descriptions can be
 * registered later; both ways lead to add_locked, which turns down a description that contradicts
 * the catalog. Queries run under a shared lock, additions and resets under an exclusive one.
 * load_device goes back to the description itself, builds the device from it and checks it against
 * the record. Pointers to records and names stay good until the catalog is forgotten.
 */
#include "vlg_dev/dev_part_manager.h"

#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include "h/veltrim_source_dir.h"

void dev_family_table_forget(); // dev_family_manager.cpp

namespace {

// What the parts of one device have in common. It is stored once per device number and compared
// with each further part that names the device.
struct DEVICE_RECORD {
    std::string name;
    DEV_DEVICE_ENUM base = DEV_DEVICE_INVALID;
    std::vector<int> traits;
    std::string source; // the description that defined it first
};

// The catalog behind DEV_PART_MANAGER, which keeps no state of its own here. Records are added or
// all dropped together, never changed in place, so lookups can hand out plain pointers.
class CATALOG {
public:
    static CATALOG& get()
    {
        static CATALOG s_catalog;
        return s_catalog;
    }

    // Runs f on the catalog, scanning the folder first when needed.
    template <typename F>
    auto read(F f)
    {
        // Must come before the shared lock: scanning takes the same mutex exclusively, and a
        // thread that already held it would block itself. For the same reason f must not call read
        // or add again.
        ensure_scanned();
        std::shared_lock lock(m_mutex);
        return f(*this);
    }

    // A description read from a file (located) or held in memory (keep).
    DEV_PART_ENUM add(const DEV_JSON_DOCUMENT* located, std::shared_ptr<const nlohmann::json> keep,
                      const std::string& source)
    {
        // The folder is scanned first, so its parts take precedence over a registered description
        // with the same name or number.
        ensure_scanned();
        std::unique_lock lock(m_mutex);
        // The empty name switches off the comparison with a file name, which applies just to files
        // found by the scan.
        return add_locked(located, std::move(keep), source, "");
    }

    void forget()
    {
        std::unique_lock lock(m_mutex);
        m_parts.clear();
        m_by_enum.clear();
        m_by_name.clear();
        m_devices.clear();
        // The next query or registration scans the folder again.
        m_scanned = false;
    }

    std::string dir()
    {
        std::shared_lock lock(m_mutex);
        return m_dir;
    }

    void set_dir(const std::string& dir)
    {
        forget();
        std::unique_lock lock(m_mutex);
        m_dir = dir;
    }

    const DEV_PART_RECORD* part(DEV_PART_ENUM p) const
    {
        auto it = m_by_enum.find(p);
        // Null for an unknown key, as in the two lookups below.
        return it != m_by_enum.end() ? it->second : nullptr;
    }
    const DEV_PART_RECORD* part(const std::string& name) const
    {
        auto it = m_by_name.find(name);
        return it != m_by_name.end() ? it->second : nullptr;
    }
    const DEVICE_RECORD* device(DEV_DEVICE_ENUM d) const
    {
        auto it = m_devices.find(d);
        return it != m_devices.end() ? &it->second : nullptr;
    }
    const std::map<DEV_DEVICE_ENUM, DEVICE_RECORD>& devices() const { return m_devices; }
    // Ordered by name.
    const std::map<std::string, const DEV_PART_RECORD*>& parts_by_name() const { return m_by_name; }

private:
    CATALOG() : m_dir(veltrim_source_dir() + "/platform/data/devices") {}

    void ensure_scanned()
    {
        // Once the scan is done, this check alone is enough and takes no lock. The acquire pairs
        // with the release store below, so a thread that sees true also sees the filled maps.
        if (m_scanned.load(std::memory_order_acquire)) return;
        std::unique_lock lock(m_mutex);
        // Another thread may have scanned while this one waited for the lock; without the second
        // look the folder would be read twice.
        if (m_scanned.load(std::memory_order_relaxed)) return;
        scan();
        m_scanned.store(true, std::memory_order_release);
    }

    // Every "<PART>.json" of the folder: a stem without dots, not the
    // family table.
    void scan()
    {
        namespace fs = std::filesystem;
        std::vector<fs::path> files;
        std::error_code ec;
        // The error code overloads do not throw: a folder that is missing or cannot be opened ends
        // the loop at once and leaves an empty catalog, which still counts as scanned.
        for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            // The stem loses only the last extension: "A.json" gives "A" and is taken, while
            // "A.x.json" gives "A.x" and is passed over.
            std::string stem = p.stem().string();
            if (p.extension() == ".json" && stem.find('.') == std::string::npos && stem != "families" &&
                it->is_regular_file())
                files.push_back(p);
        }
        // Directory order is unspecified. Sorting makes the outcome repeatable when two files
        // conflict, since the first one added wins.
        std::sort(files.begin(), files.end());
        for (const fs::path& p : files) {
            DEV_JSON_DOCUMENT document;
            // A file that cannot be read is skipped, and the others still load.
            if (!DEV_DESCRIPTION_READER::read_document(p.string(), document)) continue;
            // Calls add_locked and not add, because ensure_scanned already holds the exclusive
            // lock.
            add_locked(&document, nullptr, p.string(), p.stem().string());
        }
    }

    DEV_PART_ENUM add_locked(const DEV_JSON_DOCUMENT* located, std::shared_ptr<const nlohmann::json> keep,
                             const std::string& source, const std::string& expected_name)
    {
        // The record is filled on the side and enters the catalog after every check has passed, so
        // a refused description leaves the maps as they were. Exactly one of located and keep is
        // set.
        auto record = std::make_unique<DEV_PART_RECORD>();
        bool read = located != nullptr ? DEV_DESCRIPTION_READER::read_part_record(*located, *record)
                                       : DEV_DESCRIPTION_READER::read_part_record(*keep, source, *record);
        if (!read) return DEV_PART_INVALID;
        // Moved only now, since the reader above still needed *keep. For a file the document stays
        // null, which tells load_device to read the file again.
        record->document = std::move(keep);
        if (!expected_name.empty() && record->name != expected_name) {
            dev_post_description_error(source, 0,
                                       "the part is named " + record->name + ", but its file is named for " +
                                           expected_name);
            return DEV_PART_INVALID;
        }
        if (const DEV_PART_RECORD* same = part(record->name)) {
            // Registering the same source again is no error: the number is returned and the new
            // record dropped, so the facts read the first time stay in force.
            if (same->source == source && same->part == record->part) return same->part;
            dev_post_description_error(source, 0,
                                       "part " + record->name + " is already described by " + same->source);
            return DEV_PART_INVALID;
        }
        // Names and numbers must both be unique, as each is the key of its own map.
        if (const DEV_PART_RECORD* same = part(record->part)) {
            dev_post_description_error(source, 0,
                                       "part number " + std::to_string(record->part) + " of " + record->name +
                                           " is already used by part " + same->name + " (" + same->source + ")");
            return DEV_PART_INVALID;
        }
        // Several parts may share a device, but they must agree on its name, base device and
        // traits. The traits are compared as lists, so their order matters too.
        const DEVICE_RECORD* known = device(record->device);
        if (known != nullptr &&
            (known->name != record->device_name || known->base != record->base_device ||
             known->traits != record->device_traits)) {
            dev_post_description_error(source, 0,
                                       "device " + std::to_string(record->device) + " is described differently by " +
                                           known->source);
            return DEV_PART_INVALID;
        }
        // The first part of a device defines it, and its source is the one named when a later part
        // disagrees.
        if (known == nullptr)
            m_devices[record->device] = {record->device_name, record->base_device, record->device_traits, source};
        // Taken before the move, which leaves record null. The object itself stays where it is, so
        // the pointer is good for both maps.
        const DEV_PART_RECORD* r = record.get();
        m_parts.push_back(std::move(record));
        m_by_enum[r->part] = r;
        m_by_name[r->name] = r;
        return r->part;
    }

    // Guards all the members below except m_scanned, which is atomic because ensure_scanned reads
    // it before locking.
    std::shared_mutex m_mutex;
    std::atomic<bool> m_scanned{false};
    std::string m_dir;
    // The owner of the records; the two maps after it just borrow them and must be cleared along
    // with it.
    std::vector<std::unique_ptr<DEV_PART_RECORD>> m_parts;
    std::map<DEV_PART_ENUM, const DEV_PART_RECORD*> m_by_enum;
    std::map<std::string, const DEV_PART_RECORD*> m_by_name;
    std::map<DEV_DEVICE_ENUM, DEVICE_RECORD> m_devices;
};

template <typename T, typename F>
T part_fact(DEV_PART_ENUM part, T none, F f)
{
    // Reads one fact of a part under the shared lock. The result is a copy of type T, and none
    // stands in for an unknown part, such as 0 for the pin count.
    return CATALOG::get().read([&](CATALOG& c) {
        const DEV_PART_RECORD* r = c.part(part);
        return r != nullptr ? static_cast<T>(f(*r)) : none;
    });
}

} // namespace

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_device_of(DEV_PART_ENUM part) const
{
    return part_fact(part, DEV_DEVICE_INVALID, [](const DEV_PART_RECORD& r) { return r.device; });
}

std::string DEV_PART_MANAGER::find_part_of_device(DEV_DEVICE_ENUM device) const
{
    // get_parts goes by name, so of several parts with this device the first in name order is
    // returned. It hands back a copy, and each call in the loop takes the lock for itself.
    for (DEV_PART_ENUM part : get_parts()) {
        if (get_device_of(part) == device) return get_part_name(part);
    }
    return std::string();
}

DEV_FAMILY_ENUM DEV_PART_MANAGER::get_family_of(DEV_PART_ENUM part) const
{
    return part_fact(part, DEV_FAMILY_INVALID, [](const DEV_PART_RECORD& r) { return r.family; });
}

DEV_SPEED_ENUM DEV_PART_MANAGER::get_speed_of(DEV_PART_ENUM part) const
{
    return part_fact(part, DEV_SPEED_INVALID, [](const DEV_PART_RECORD& r) { return r.speed; });
}

DEV_SPEED_ENUM DEV_PART_MANAGER::get_marketing_speed_of(DEV_PART_ENUM part, bool) const
{
    return part_fact(part, DEV_SPEED_INVALID, [](const DEV_PART_RECORD& r) { return r.marketing_speed; });
}

DEV_TEMPERATURE_ENUM DEV_PART_MANAGER::get_temperature_grade_of(DEV_PART_ENUM part) const
{
    return part_fact(part, DEV_TEMPERATURE_INVALID, [](const DEV_PART_RECORD& r) { return r.temperature_grade; });
}

DEV_GRADE_REVISION_ENUM DEV_PART_MANAGER::get_grade_revision_of(DEV_PART_ENUM part) const
{
    return part_fact(part, DEV_GRADE_REVISION_INVALID, [](const DEV_PART_RECORD& r) { return r.grade_revision; });
}

int DEV_PART_MANAGER::get_pin_count_of(DEV_PART_ENUM part) const
{
    return part_fact(part, 0, [](const DEV_PART_RECORD& r) { return r.pin_count; });
}

DEV_DEVICE_ENUM DEV_PART_MANAGER::get_base_device_of(DEV_DEVICE_ENUM device) const
{
    return CATALOG::get().read([&](CATALOG& c) {
        const DEVICE_RECORD* d = c.device(device);
        // An unknown device gives the same answer as a known one whose base is DEV_DEVICE_INVALID.
        return d != nullptr ? d->base : DEV_DEVICE_INVALID;
    });
}

bool DEV_PART_MANAGER::test_device_trait_of(DEV_DEVICE_ENUM device, DEV_DEVICE_TRAIT_ENUM trait) const
{
    return CATALOG::get().read([&](CATALOG& c) {
        const DEVICE_RECORD* d = c.device(device);
        // The search halves the list and therefore needs the traits in ascending order; the part
        // traits below have the same need.
        return d != nullptr && std::binary_search(d->traits.begin(), d->traits.end(), static_cast<int>(trait));
    });
}

bool DEV_PART_MANAGER::test_part_trait_of(DEV_PART_ENUM part, DEV_PART_TRAIT_ENUM trait) const
{
    return part_fact(part, false, [&](const DEV_PART_RECORD& r) {
        return std::binary_search(r.part_traits.begin(), r.part_traits.end(), static_cast<int>(trait));
    });
}

const DEV_PART_RECORD* DEV_PART_MANAGER::get_part_record(DEV_PART_ENUM part) const
{
    // The pointer outlives the lock. It stays valid while parts are added, and ends with
    // set_description_dir or reset_for_test.
    return CATALOG::get().read([&](CATALOG& c) { return c.part(part); });
}

DEV_PART_ENUM DEV_PART_MANAGER::find_part(const std::string& name) const
{
    return CATALOG::get().read([&](CATALOG& c) {
        const DEV_PART_RECORD* r = c.part(name);
        return r != nullptr ? r->part : DEV_PART_INVALID;
    });
}

DEV_DEVICE_ENUM DEV_PART_MANAGER::find_device(const std::string& name) const
{
    return CATALOG::get().read([&](CATALOG& c) {
        // Runs in order of device number, so the lowest one is found if two devices share a name.
        for (const auto& [device, record] : c.devices())
            if (record.name == name) return device;
        return DEV_DEVICE_INVALID;
    });
}

const char* DEV_PART_MANAGER::get_part_name(DEV_PART_ENUM part) const
{
    const DEV_PART_RECORD* r = get_part_record(part);
    // The characters belong to the record; a caller that keeps the name across a reset must copy
    // it.
    return r != nullptr ? r->name.c_str() : nullptr;
}

const char* DEV_PART_MANAGER::get_device_name(DEV_DEVICE_ENUM device) const
{
    return CATALOG::get().read([&](CATALOG& c) -> const char* {
        const DEVICE_RECORD* d = c.device(device);
        return d != nullptr ? d->name.c_str() : nullptr;
    });
}

std::vector<DEV_PART_ENUM> DEV_PART_MANAGER::get_parts() const
{
    return CATALOG::get().read([&](CATALOG& c) {
        std::vector<DEV_PART_ENUM> out;
        for (const auto& [name, r] : c.parts_by_name()) out.push_back(r->part);
        return out;
    });
}

std::vector<DEV_PART_ENUM> DEV_PART_MANAGER::get_parts_of_family(DEV_FAMILY_ENUM family) const
{
    return CATALOG::get().read([&](CATALOG& c) {
        std::vector<DEV_PART_ENUM> out;
        for (const auto& [name, r] : c.parts_by_name())
            if (r->family == family) out.push_back(r->part);
        return out;
    });
}

std::string DEV_PART_MANAGER::get_part_names_text() const
{
    return CATALOG::get().read([&](CATALOG& c) {
        std::string out;
        // The separator goes before each name but the first: parts A and B give "A, B".
        for (const auto& [name, r] : c.parts_by_name()) out += (out.empty() ? "" : ", ") + name;
        return out.empty() ? std::string("(none)") : out;
    });
}

DEV_PART_ENUM DEV_PART_MANAGER::register_part_file(const std::string& path) const
{
    DEV_JSON_DOCUMENT document;
    // Read before the catalog is locked, so queries are not held up by the file.
    if (!DEV_DESCRIPTION_READER::read_document(path, document)) return DEV_PART_INVALID;
    return CATALOG::get().add(&document, nullptr, path);
}

DEV_PART_ENUM DEV_PART_MANAGER::register_description(const nlohmann::json& document, const std::string& source) const
{
    // The document is copied, so the caller may change or destroy its own. The record keeps the
    // copy because there is no file for load_device to return to.
    return CATALOG::get().add(nullptr, std::make_shared<const nlohmann::json>(document), source);
}

std::unique_ptr<DEV_DEVICE> DEV_PART_MANAGER::load_device(DEV_PART_ENUM part) const
{
    const DEV_PART_RECORD* record = get_part_record(part);
    if (record == nullptr) return nullptr;
    std::unique_ptr<DEV_DEVICE> device;
    // Declared outside the branch because the migration check below still asks it for line
    // numbers.
    DEV_JSON_DOCUMENT document;
    if (record->document != nullptr) {
        device = DEV_DESCRIPTION_READER::read_device(*record->document, record->source);
    } else {
        if (!DEV_DESCRIPTION_READER::read_document(record->source, document)) return nullptr;
        device = DEV_DESCRIPTION_READER::read_device(document);
    }
    // The file is read anew here and may differ from what the catalog holds. A device with another
    // number or name would not be the part that was asked for.
    if (device != nullptr && (device->get_part_enum() != record->part || device->get_part_name() != record->name)) {
        dev_post_description_error(record->source, 0,
                                   "the description no longer describes part " + record->name +
                                       "; it changed after it was read");
        return nullptr;
    }
    // Every part the package migrates to must be one the catalog knows.
    if (const DEV_MIGRATION_INFO* migration = device != nullptr ? device->get_migration_info() : nullptr) {
        const std::vector<std::string>& names = migration->get_migratable_part_names();
        for (size_t i = 0; i < names.size(); ++i) {
            if (find_part(names[i]) != DEV_PART_INVALID) continue;
            // For the third name the pointer is "/migration/parts/2". A description held in memory
            // has no text to point into, so its line is 0, which leaves the line out of the
            // message.
            int line = record->document == nullptr ? document.line_of("/migration/parts/" + std::to_string(i)) : 0;
            dev_post_description_error(record->source, line,
                                       "the package migrates to part " + names[i] + ", which no description defines");
            return nullptr;
        }
    }
    return device;
}

// Does not start a scan, so the folder can be asked for without reading it.
std::string DEV_PART_MANAGER::get_description_dir() { return CATALOG::get().dir(); }

void DEV_PART_MANAGER::set_description_dir(const std::string& dir)
{
    CATALOG::get().set_dir(dir);
    // The family table is dropped as well, so it does not outlast the catalog of the former
    // folder.
    dev_family_table_forget();
}

void DEV_PART_MANAGER::reset_for_test()
{
    // Keeps the folder setting, so the next query scans the same folder again. Parts that were
    // registered by hand are gone.
    CATALOG::get().forget();
    dev_family_table_forget();
}
