/*
 * Builds tables that give a block location its version symbol, from versions registered in memory
 * or from the current part's description file. create_util looks in the registered parts first,
 * then among files already read, and parses only when both miss. Parsing has two paths: an event
 * reader takes well-formed text quickly and gives up at anything doubtful, and a document reader
 * then goes through the same text and has the final say. The registry is shared by the whole
 * process and guarded by its mutex, which is not held during parsing.
 */
#include "db_j4h4_core/j4h4_hslp_util.h"

#include "h/json/json_events.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_yust/yust_utility.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace {

struct J4H4_HSLP_REGISTRY {
    // Guards the three members below; it is taken for lookups and updates only.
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
    // Counts finished parses, not calls answered from `files`.
    std::size_t reads = 0;
};

J4H4_HSLP_REGISTRY& j4h4_hslp_registry()
{
    static J4H4_HSLP_REGISTRY registry;
    return registry;
}

// 1,048,576 entries, a limit both readers apply.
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
        // A missing `sub` counts as 0, so an entry without it and one with `sub` 0 at the same x
        // and y are duplicates.
        const J4H4_HSLP_UTIL::LOCATION location{static_cast<std::uint16_t>(document.get_int(at, "x", 0, 65535)),
                                                static_cast<std::uint16_t>(document.get_int(at, "y", 0, 65535)),
                                                static_cast<std::uint16_t>(document.get_int(at, "sub", 0, 65535, 0))};
        const std::string version = document.get_string(at, "version");
        if (version.empty() || version.size() > 64) document.fail(at / "version", "a version needs a name");
        if (!versions.emplace(location, version).second) document.fail(at, "location given twice");
    }
    return versions;
}

// The versions of a well-formed file, read straight from the parser's
// events: a large part's file (21 MB on MDS200) took seconds as a document
// that keeps every value's place and line for its messages. Anything the
// checks above could refuse ends this reading, and the document reads the
// file again to say what is wrong.
class J4H4_HSLP_FAST_READER {
public:
    struct GIVE_UP {};
    std::map<J4H4_HSLP_UTIL::LOCATION, std::string> versions;
    bool listed = false; // the versions were there

    void null() { value(VALUE::OTHER); }
    void boolean(bool) { value(VALUE::OTHER); }
    void integer(std::int64_t number) { value(VALUE::NUMBER, number); }
    void unsigned_integer(std::uint64_t number)
    {
        if (number > 65535) give_up();
        value(VALUE::NUMBER, std::int64_t(number));
    }
    void floating(double) { value(VALUE::OTHER); }
    void string(std::string& text)
    {
        // Takes the text over from the parser; value() reads m_text only when the kind is TEXT.
        m_text = std::move(text);
        value(VALUE::TEXT);
    }
    void start_object()
    {
        // An object may open only as the root or as an element of the versions list. Each entry
        // starts blank, so no member carries over from the one before.
        if (m_depth == 0 || (m_depth == 2 && !m_in_key)) {
            m_entry = ENTRY{};
            ++m_depth;
            return;
        }
        give_up();
    }
    void end_object()
    {
        // Depth 3 closes an entry, depth 1 the root. value() refuses empty version text, so an
        // empty version here means the member was absent.
        if (m_depth == 3) {
            if (!m_entry.x || !m_entry.y || m_entry.version.empty()) give_up();
            // Tested before the insertion, so exactly the maximum number of entries still passes,
            // as in the document reader.
            if (versions.size() >= J4H4_HSLP_MAX_VERSIONS) give_up();
            const J4H4_HSLP_UTIL::LOCATION location{std::uint16_t(*m_entry.x), std::uint16_t(*m_entry.y),
                                                    std::uint16_t(m_entry.sub.value_or(0))};
            if (!versions.emplace(location, std::move(m_entry.version)).second) give_up();
        }
        --m_depth;
    }
    void start_array()
    {
        if (m_depth != 1 || m_key != "versions") give_up();
        // The list is the value its key was waiting for. Left set, the flag would make
        // start_object refuse the first entry.
        m_in_key = false;
        listed = true;
        ++m_depth;
    }
    void end_array() { --m_depth; }
    void key(std::string& name)
    {
        m_key = std::move(name);
        m_in_key = true;
    }
    // The parser's own complaints end this reading too, which leaves the message to the document
    // reader.
    [[noreturn]] void too_deep() { give_up(); }
    [[noreturn]] void duplicate_key(const std::string&) { give_up(); }
    [[noreturn]] void syntax_error(const ::json::SyntaxError&) { give_up(); }

private:
    // OTHER stands for null, booleans and floating numbers, which are accepted nowhere.
    enum class VALUE { NUMBER, TEXT, OTHER };
    struct ENTRY {
        std::optional<std::int64_t> x, y, sub;
        std::string version;
    };
    [[noreturn]] static void give_up() { throw GIVE_UP{}; }

    // Lets a scalar through only as the root's `part` or as a member of an entry. The part's text
    // is neither kept nor compared.
    void value(VALUE kind, std::int64_t number = 0)
    {
        if (m_depth == 1 && m_in_key && m_key == "part" && kind == VALUE::TEXT) {
            m_in_key = false;
            return;
        }
        if (m_depth != 3 || !m_in_key) give_up();
        m_in_key = false;
        if (m_key == "version") {
            if (kind != VALUE::TEXT || m_text.empty() || m_text.size() > 64) give_up();
            m_entry.version = std::move(m_text);
            return;
        }
        // This range keeps the later casts to 16 bits exact: 65535 passes, 65536 gives up.
        if (kind != VALUE::NUMBER || number < 0 || number > 65535) give_up();
        if (m_key == "x") m_entry.x = number;
        else if (m_key == "y") m_entry.y = number;
        else if (m_key == "sub") m_entry.sub = number;
        else give_up();
    }

    // 0 outside the root, 1 in it, 2 in the versions list, 3 in an entry.
    int m_depth = 0;
    std::string m_key;
    // Set by key() and cleared by the value that answers it.
    bool m_in_key = false;
    std::string m_text;
    ENTRY m_entry;
};

std::map<J4H4_HSLP_UTIL::LOCATION, std::string> j4h4_hslp_read_text(const std::string& text, const std::string& name)
{
    try {
        J4H4_HSLP_FAST_READER reader;
        ::json::EventReader events(text);
        events.read(reader);
        // A root without `versions` triggers no refusal while reading, so the absence is caught
        // here.
        if (!reader.listed) throw J4H4_HSLP_FAST_READER::GIVE_UP{};
        return std::move(reader.versions);
    } catch (const J4H4_HSLP_FAST_READER::GIVE_UP&) {
        // If the document finds nothing wrong, its versions are returned, so giving up needlessly
        // costs time but never loses a file.
        return j4h4_hslp_read(DEV_JSON_DOCUMENT::parse_text(text, name));
    }
}

} // namespace

std::map<J4H4_HSLP_UTIL::LOCATION, std::string> J4H4_HSLP_UTIL::parse_versions(const std::string& text,
                                                                               const std::string& file_name)
{
    return j4h4_hslp_read_text(text, file_name);
}

// Registered versions hide the part's description file from create_util until an empty map removes
// them. Utilities made earlier keep their own table.
void J4H4_HSLP_UTIL::register_versions(const std::string& part_name, std::map<LOCATION, std::string> versions)
{
    J4H4_HSLP_REGISTRY& registry = j4h4_hslp_registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (versions.empty()) registry.parts.erase(part_name);
    else registry.parts[part_name] = std::move(versions);
}

std::shared_ptr<const J4H4_HSLP_UTIL> J4H4_HSLP_UTIL::create_util(KRB_CHIP_DB_ENTRY* chip_entry)
{
    // The entry is tested for null and not otherwise used. A missing device or file gives an empty
    // utility instead of null.
    if (chip_entry == nullptr) return nullptr;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return std::make_shared<const J4H4_HSLP_UTIL>(std::map<LOCATION, std::string>{});
    const std::string& part = device->get_part_name();
    J4H4_HSLP_REGISTRY& registry = j4h4_hslp_registry();
    {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.parts.find(part);
        // Makes a new utility on each call, since the registered versions may be replaced at any
        // time.
        if (found != registry.parts.end()) return std::make_shared<const J4H4_HSLP_UTIL>(found->second);
    }
    const std::string path = molp_description_path(part, ".hslp.json");
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::make_shared<const J4H4_HSLP_UTIL>(std::map<LOCATION, std::string>{});
    // Size and time are taken before the content is read: if the file changes meanwhile, the older
    // stamp is stored and a later call sees the difference.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Saved now because the next call overwrites `error`.
    const bool sized = !error;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    // Without both values a change could not be noticed, so the file is then read on every call
    // and not remembered.
    const bool known = sized && !error;
    if (known) {
        std::lock_guard<std::mutex> lock(registry.mutex);
        const auto found = registry.files.find(path);
        if (found != registry.files.end() && found->second.size == size && found->second.time == time)
            return found->second.util;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // A file that cannot be read is the document's to say so.
    auto util = std::make_shared<const J4H4_HSLP_UTIL>(
        in && !in.bad() ? j4h4_hslp_read_text(text.str(), path) : j4h4_hslp_read(DEV_JSON_DOCUMENT::read_file(path)));
    std::lock_guard<std::mutex> lock(registry.mutex);
    ++registry.reads;
    // Replaces an outdated entry; callers that still hold the old utility keep it alive through
    // their own share.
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
    // Symbols are made once here, so a later query is only a map lookup.
    for (const auto& [location, name] : versions) m_versions.emplace(location, BLIX::use(name_space, name));
}

BLIX J4H4_HSLP_UTIL::get_version_symbol(std::uint16_t x, std::uint16_t y, std::uint16_t sub) const
{
    // All three parts must match: an entry written without `sub` is found with `sub` 0 only.
    const auto found = m_versions.find(LOCATION{x, y, sub});
    return found != m_versions.end() ? found->second : BLIX_NULL;
}
