#include "db_j4h4_core/j4h4_hslp_util.h"

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_yust/yust_utility.h"

#include <filesystem>
#include <mutex>

namespace {

struct J4H4_HSLP_REGISTRY {
    std::mutex mutex;
    std::map<std::string, std::map<J4H4_HSLP_UTIL::LOCATION, std::string>> parts;
    // The utility read from each description file, with the file's size and
    // time when it was read: a large part's file takes seconds to parse, and
    // every delay annotation asks for it.
    struct READ {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::shared_ptr<const J4H4_HSLP_UTIL> util;
    };
    std::map<std::string, READ> files;
    std::size_t reads = 0;
};

J4H4_HSLP_REGISTRY& j4h4_hslp_registry()
{
    static J4H4_HSLP_REGISTRY registry;
    return registry;
}

constexpr std::size_t J4H4_HSLP_MAX_VERSIONS = 1u << 20;

std::map<J4H4_HSLP_UTIL::LOCATION, std::string> j4h4_hslp_read(const DEV_JSON_DOCUMENT& document)
{
    using pointer = DEV_JSON_DOCUMENT::pointer;
    const pointer root;
    document.check_members(root, {"part", "versions"});
    const auto& list = document.get_array(root, "versions");
    if (list.size() > J4H4_HSLP_MAX_VERSIONS) document.fail(root / "versions", "too many versions");
    std::map<J4H4_HSLP_UTIL::LOCATION, std::string> versions;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const pointer at = root / "versions" / i;
        document.check_members(at, {"x", "y", "sub", "version"});
        const J4H4_HSLP_UTIL::LOCATION location{static_cast<std::uint16_t>(document.get_int(at, "x", 0, 65535)),
                                                static_cast<std::uint16_t>(document.get_int(at, "y", 0, 65535)),
                                                static_cast<std::uint16_t>(document.get_int(at, "sub", 0, 65535, 0))};
        const std::string version = document.get_string(at, "version");
        if (version.empty() || version.size() > 64) document.fail(at / "version", "a version needs a name");
        if (!versions.emplace(location, version).second) document.fail(at, "location given twice");
    }
    return versions;
}

} // namespace

std::map<J4H4_HSLP_UTIL::LOCATION, std::string> J4H4_HSLP_UTIL::parse_versions(const std::string& text,
                                                                               const std::string& file_name)
{
    return j4h4_hslp_read(DEV_JSON_DOCUMENT::parse_text(text, file_name));
}

void J4H4_HSLP_UTIL::register_versions(const std::string& part_name, std::map<LOCATION, std::string> versions)
{
    J4H4_HSLP_REGISTRY& registry = j4h4_hslp_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (versions.empty()) registry.parts.erase(part_name);
    else registry.parts[part_name] = std::move(versions);
}

std::shared_ptr<const J4H4_HSLP_UTIL> J4H4_HSLP_UTIL::create_util(KRB_CHIP_DB_ENTRY* chip_entry)
{
    if (chip_entry == nullptr) return nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return std::make_shared<const J4H4_HSLP_UTIL>(std::map<LOCATION, std::string>{});
    const std::string& part = device->get_part_name();
    J4H4_HSLP_REGISTRY& registry = j4h4_hslp_registry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.parts.find(part);
        if (found != registry.parts.end()) return std::make_shared<const J4H4_HSLP_UTIL>(found->second);
    }
    const std::string path = molp_description_path(part, ".hslp.json");
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::make_shared<const J4H4_HSLP_UTIL>(std::map<LOCATION, std::string>{});
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const bool sized = !error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    const bool known = sized && !error;
    if (known) {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.files.find(path);
        if (found != registry.files.end() && found->second.size == size && found->second.time == time)
            return found->second.util;
    }
    auto util = std::make_shared<const J4H4_HSLP_UTIL>(j4h4_hslp_read(DEV_JSON_DOCUMENT::read_file(path)));
    std::lock_guard<std::mutex> lock(registry.mutex);
    ++registry.reads;
    if (known) registry.files[path] = J4H4_HSLP_REGISTRY::READ{size, time, util};
    return util;
}

std::size_t J4H4_HSLP_UTIL::get_description_reads()
{
    J4H4_HSLP_REGISTRY& registry = j4h4_hslp_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return registry.reads;
}

J4H4_HSLP_UTIL::J4H4_HSLP_UTIL(const std::map<LOCATION, std::string>& versions)
{
    const BLIX name_space = BLIX::use_namespace("J4H");
    for (const auto& [location, name] : versions) m_versions.emplace(location, BLIX::use(name_space, name));
}

BLIX J4H4_HSLP_UTIL::get_version_symbol(std::uint16_t x, std::uint16_t y, std::uint16_t sub) const
{
    const auto found = m_versions.find(LOCATION{x, y, sub});
    return found != m_versions.end() ? found->second : BLIX_NULL;
}
