/*
 * Writes saved wire-LUT locations as a JSON object with one list, and reads them back with every
 * field checked. The small helpers fetch a member and throw BAD_CONTENT with the offending line
 * when its kind or range is wrong; read turns that, and the parser's own errors, into a "line N:
 * ..." message.
 */
#include "db_r9w/r9w_saved_locations.h"

#include "h/json/json_lined_value.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_project.h"

#include <nlohmann/json.hpp>

namespace {

using VALUE = json::LinedValue;

// Far beyond the boundary terminals of any design, short of what would
// exhaust the memory.
constexpr std::size_t MAX_ENTRIES = 10'000'000;
// Longest atom or location name accepted, in bytes, as the size of a std::string counts them.
constexpr std::size_t MAX_TEXT = 65'536;

// Leaves the helpers by throw and is caught in read, so it never reaches a caller of this class.
struct BAD_CONTENT {
    int line;
    std::string what;
};

[[noreturn]] void bad(const VALUE& v, const std::string& what) { throw BAD_CONTENT{v.line, what}; }

const VALUE& member(const VALUE& v, const char* key, VALUE::KIND kind)
{
    const VALUE* found = v.find(key);
    if (found == nullptr || found->kind != kind)
        bad(v, std::string("\"") + key + "\" must be " + VALUE::kind_name(kind));
    return *found;
}

std::int64_t integer_in(const VALUE& v, const char* key, std::int64_t low, std::int64_t high)
{
    const VALUE* found = v.find(key);
    // A value of the wrong kind or range is reported at its own line, a missing one at the line of
    // the object that lacks it.
    if (found == nullptr || !found->is_integer() || found->integer < low || found->integer > high)
        bad(found != nullptr ? *found : v,
            std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                std::to_string(high));
    return found->integer;
}

const std::string& text_of(const VALUE& v, const char* key)
{
    const VALUE& text = member(v, key, VALUE::STRING);
    if (text.text.empty() || text.text.size() > MAX_TEXT)
        bad(text, std::string("\"") + key + "\" must be a name of 1 to " + std::to_string(MAX_TEXT) + " characters");
    return text.text;
}

} // namespace

std::string R9W_SAVED_WIRELUT_LOCATIONS::path(const std::string& revision)
{
    return gen_get_db_dir_path_string() + revision + ".wirelut";
}

std::string R9W_SAVED_WIRELUT_LOCATIONS::describe(const ENTRY& entry)
{
    // An output of atom "u1" with port type 3 and index 0 reads "u1 output 3[0]".
    return entry.atom + (entry.output ? " output " : " input ") + std::to_string(entry.port_type) + "[" +
           std::to_string(entry.index) + "]";
}

bool R9W_SAVED_WIRELUT_LOCATIONS::write(const std::string& path, std::string* error) const
{
    // Made an array explicitly: a default JSON value is null, and without entries read would then
    // refuse the file for not holding a list.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ENTRY& e : entries)
        list.push_back({{"atom", e.atom},
                        {"terminal", e.output ? "out" : "in"},
                        {"port_type", e.port_type},
                        {"index", e.index},
                        {"location", e.location}});
    const nlohmann::ordered_json root = {{"wirelut_locations", std::move(list)}};
    // The indent puts each field on its own line, which makes the line numbers in read's messages
    // precise. Invalid UTF-8 in a name is replaced; the default handling would throw.
    const std::string text = root.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return fio_write_file_atomically(path, text, error);
}

bool R9W_SAVED_WIRELUT_LOCATIONS::read(std::istream& in, std::string* error)
{
    // The previous entries go first, so a failed read leaves the list empty rather than as it was.
    entries.clear();
    try {
        const VALUE root = json::LinedReader::read(in);
        if (!root.is_object()) bad(root, "the file must hold an object");
        for (const VALUE& v : member(root, "wirelut_locations", VALUE::ARRAY).elements) {
            if (!v.is_object()) bad(v, "an entry must be an object");
            // Tested before the entry is added, so exactly MAX_ENTRIES entries pass and the next
            // one is refused.
            if (entries.size() >= MAX_ENTRIES) bad(v, "the file holds more than " + std::to_string(MAX_ENTRIES) + " entries");
            ENTRY e;
            e.line = v.line;
            e.atom = text_of(v, "atom");
            const std::string& terminal = member(v, "terminal", VALUE::STRING).text;
            if (terminal != "in" && terminal != "out") bad(v, "\"terminal\" must be \"in\" or \"out\"");
            e.output = terminal == "out";
            // The upper limits are those of the target types, so the casts from 64 bits lose
            // nothing.
            e.port_type = static_cast<int>(integer_in(v, "port_type", 0, INT32_MAX));
            e.index = static_cast<std::uint32_t>(integer_in(v, "index", 0, UINT32_MAX));
            e.location = text_of(v, "location");
            entries.push_back(std::move(e));
        }
    } catch (const json::LineError& e) {
        // Entries read before the bad line are dropped, so a caller never sees part of a file.
        entries.clear();
        if (error != nullptr) *error = "line " + std::to_string(e.line()) + ": " + e.what();
        return false;
    } catch (const BAD_CONTENT& e) {
        entries.clear();
        if (error != nullptr) *error = "line " + std::to_string(e.line) + ": " + e.what;
        return false;
    }
    return true;
}
