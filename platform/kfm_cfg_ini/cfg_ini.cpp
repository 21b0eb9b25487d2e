#include "kfm_cfg_ini/cfg_ini.h"

#include "h/veltrim_name_limit.h"
#include "kfm_msg/msg_sink.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace {

const char* const DEFAULT_INI = "veltrim.ini";

using VALUES = std::unordered_map<std::string, std::string>;
// The line of the file each key was last set on.
using LINES = std::unordered_map<std::string, int>;

struct CFG_STORE {
    std::shared_mutex mutex;
    // Set under the lock; read without it once true, so that readers of
    // switches take the lock once.
    std::atomic<bool> loaded{false};
    std::string path = DEFAULT_INI;
    VALUES file_values;
    LINES file_lines;
    VALUES overrides;
    std::set<std::string> warned_keys;
    // Moved on under the lock after every change.
    std::atomic<unsigned long long> generation{1};

    void changed() { generation.fetch_add(1, std::memory_order_acq_rel); }
};

CFG_STORE& store()
{
    static CFG_STORE s;
    return s;
}

std::string lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

MSG_RECORD warning(const std::string& text)
{
    MSG_RECORD record;
    record.severity = 'W';
    record.id = 0;
    record.text = text;
    return record;
}

void deliver_all(const std::vector<MSG_RECORD>& records)
{
    for (const MSG_RECORD& r : records) msg_deliver(r);
}

// Parses one file. Returns false when it cannot be opened; bad lines become
// warnings and are skipped.
bool read_ini(const std::string& path, VALUES& values, LINES& lines, std::vector<MSG_RECORD>& warnings)
{
    // A folder, a pipe or a device is no configuration file (and /dev/zero
    // would never end).
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Editors may start a UTF-8 file with a byte-order mark.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::string text = trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        size_t eq = text.find('=');
        if (eq == std::string::npos) {
            warnings.push_back(warning(path + ":" + std::to_string(number) + ": line ignored, it has no '=': " + text));
            continue;
        }
        std::string key = trim(text.substr(0, eq));
        if (key.empty()) {
            warnings.push_back(warning(path + ":" + std::to_string(number) + ": line ignored, its key is empty: " + text));
            continue;
        }
        values[lower(key)] = trim(text.substr(eq + 1));
        lines[lower(key)] = number;
    }
    return true;
}

void ensure_loaded()
{
    CFG_STORE& s = store();
    if (s.loaded.load(std::memory_order_acquire)) return;
    std::vector<MSG_RECORD> warnings;
    {
        std::unique_lock<std::shared_mutex> lock(s.mutex);
        if (s.loaded.load(std::memory_order_relaxed)) return;
        VALUES values;
        LINES lines;
        read_ini(s.path, values, lines, warnings); // a missing default file simply sets nothing
        s.file_values = std::move(values);
        s.file_lines = std::move(lines);
        s.loaded.store(true, std::memory_order_release);
        s.changed();
    }
    deliver_all(warnings);
}

std::optional<std::string> lookup_locked(const std::string& key)
{
    CFG_STORE& s = store();
    std::string k = lower(key);
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    auto o = s.overrides.find(k);
    if (o != s.overrides.end()) return o->second;
    auto f = s.file_values.find(k);
    if (f != s.file_values.end()) return f->second;
    return std::nullopt;
}

// Switches are read on worker threads for every element they time: each
// thread keeps the answers it has looked up, by the key as spelt, until the
// store changes (its generation moves on), so a repeated look-up neither
// lower-cases the key nor takes the store's lock.
// Set when this thread's cache is gone (at thread or process exit); a switch
// read after that, by a destructor, goes to the store itself.
thread_local bool cfg_thread_cache_gone = false;

struct CFG_THREAD_CACHE {
    unsigned long long generation = 0;
    std::unordered_map<std::string, std::optional<std::string>> values;
    ~CFG_THREAD_CACHE() { cfg_thread_cache_gone = true; }
};

std::optional<std::string> lookup(const std::string& key)
{
    ensure_loaded();
    if (cfg_thread_cache_gone) return lookup_locked(key);
    thread_local CFG_THREAD_CACHE cache;
    const unsigned long long generation = store().generation.load(std::memory_order_acquire);
    if (cache.generation != generation) {
        cache.values.clear();
        cache.generation = generation;
    } else if (const auto hit = cache.values.find(key); hit != cache.values.end()) {
        return hit->second;
    }
    std::optional<std::string> value = lookup_locked(key);
    // Keys made from names (a switch per block type) stay few; a caller
    // asking for ever new keys only refills the cache.
    if (cache.values.size() >= 4096) cache.values.clear();
    cache.values.emplace(key, value);
    return value;
}

// Posts one warning per switch for a value its readers cannot use.
void warn_bad_value(const std::string& key, const std::string& value, const char* expected,
                    const std::string& default_text)
{
    CFG_STORE& s = store();
    {
        std::unique_lock<std::shared_mutex> lock(s.mutex);
        if (!s.warned_keys.insert(lower(key)).second) return;
    }
    msg_deliver(warning("Switch \"" + key + "\" has the value \"" + value + "\", which is not " + expected +
                        "; the default " + default_text + " is used"));
}

std::optional<long long> parse_integer(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    int base = 10;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end || *p == '+' || *p == '-') return std::nullopt;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(p, end, value, base);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> parse_float(const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (p != end && *p == '+' && end - p > 1 && p[1] != '-') ++p;
    double result = 0.0;
    auto [ptr, ec] = std::from_chars(p, end, result);
    if (p == end || ec != std::errc() || ptr != end) return std::nullopt;
    return result;
}

std::string bound_text(const CFG_RANGE& range, double bound)
{
    if (!range.is_float) return std::to_string(static_cast<long long>(bound));
    char text[32];
    std::snprintf(text, sizeof text, "%g", bound);
    return text;
}

// Whether the value is a number of the switch's kind inside its range.
bool in_range(const CFG_RANGE& range, const std::string& value)
{
    if (range.is_float) {
        const std::optional<double> x = parse_float(value);
        return x && std::isfinite(*x) && *x >= range.low && *x <= range.high;
    }
    const std::optional<long long> n = parse_integer(value);
    return n && static_cast<double>(*n) >= range.low && static_cast<double>(*n) <= range.high;
}

std::string range_error_text(const std::string& key, const std::string& value, const CFG_RANGE& range)
{
    std::string text = "switch " + veltrim_quoted(key) + " has the value " + veltrim_quoted(value) +
                       ", which is not " + (range.is_float ? "a finite number" : "a whole number");
    if (std::isfinite(range.low)) text += " from " + bound_text(range, range.low) + " to " + bound_text(range, range.high);
    return text;
}

// Where the value the readers see was set: "FILE:LINE: " for a file value,
// nothing for an override.
std::string origin_locked(const std::string& lower_key)
{
    CFG_STORE& s = store();
    if (s.overrides.count(lower_key) != 0) return std::string();
    const auto line = s.file_lines.find(lower_key);
    return s.path + ":" + std::to_string(line != s.file_lines.end() ? line->second : 0) + ": ";
}

// Posts one error per switch for a value outside its range; the reader then
// goes on with its default, and the error fails the command.
void report_out_of_range(const std::string& key, const std::string& value, const CFG_RANGE& range,
                         const std::string& default_text)
{
    CFG_STORE& s = store();
    std::string origin;
    {
        std::unique_lock<std::shared_mutex> lock(s.mutex);
        if (!s.warned_keys.insert(lower(key)).second) return;
        origin = origin_locked(lower(key));
    }
    MSG_RECORD record;
    record.severity = 'E';
    record.text = origin + range_error_text(key, value, range) + "; the default " + default_text + " is used";
    msg_deliver(record);
}

} // namespace

bool cfg_load_ini(const std::string& path)
{
    VALUES values;
    LINES lines;
    std::vector<MSG_RECORD> warnings;
    if (!read_ini(path, values, lines, warnings)) return false;
    {
        CFG_STORE& s = store();
        std::unique_lock<std::shared_mutex> lock(s.mutex);
        s.path = path;
        s.file_values = std::move(values);
        s.file_lines = std::move(lines);
        s.loaded.store(true, std::memory_order_release);
        s.warned_keys.clear();
        s.changed();
    }
    deliver_all(warnings);
    return true;
}

std::string cfg_get_ini_path()
{
    CFG_STORE& s = store();
    std::shared_lock<std::shared_mutex> lock(s.mutex);
    return s.path;
}

bool cfg_is_on(const std::string& key, bool default_value)
{
    std::optional<std::string> value = lookup(key);
    if (!value || value->empty()) return default_value;
    std::string v = lower(*value);
    if (v == "on" || v == "true" || v == "yes" || v == "1") return true;
    if (v == "off" || v == "false" || v == "no" || v == "0") return false;
    warn_bad_value(key, *value, "on or off", default_value ? "on" : "off");
    return default_value;
}

int cfg_get_int_value(const std::string& key, int default_value)
{
    std::optional<std::string> value = lookup(key);
    if (!value || value->empty()) return default_value;
    if (const CFG_RANGE* range = cfg_find_range(key); range != nullptr && !in_range(*range, *value)) {
        report_out_of_range(key, *value, *range, std::to_string(default_value));
        return default_value;
    }
    std::optional<long long> n = parse_integer(*value);
    if (!n || *n < INT_MIN || *n > INT_MAX) {
        warn_bad_value(key, *value, "a whole number", std::to_string(default_value));
        return default_value;
    }
    return static_cast<int>(*n);
}

double cfg_get_float_value(const std::string& key, double default_value)
{
    std::optional<std::string> value = lookup(key);
    if (!value || value->empty()) return default_value;
    const CFG_RANGE* range = cfg_find_range(key);
    if (range != nullptr && !in_range(*range, *value)) {
        report_out_of_range(key, *value, *range, std::to_string(default_value));
        return default_value;
    }
    const std::optional<double> result = parse_float(*value);
    if (!result) {
        warn_bad_value(key, *value, "a number", std::to_string(default_value));
        return default_value;
    }
    if (!std::isfinite(*result)) {
        // No switch means an endless or undefined quantity.
        static const CFG_RANGE any_finite{"", true, -HUGE_VAL, HUGE_VAL};
        report_out_of_range(key, *value, any_finite, std::to_string(default_value));
        return default_value;
    }
    return *result;
}

std::string cfg_get_value(const std::string& key, const std::string& default_value)
{
    std::optional<std::string> value = lookup(key);
    return value ? *value : default_value;
}

void cfg_set_value(const std::string& key, const std::string& value)
{
    CFG_STORE& s = store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.overrides[lower(key)] = value;
    s.warned_keys.erase(lower(key));
    s.changed();
}

void cfg_set_on(const std::string& key) { cfg_set_value(key, "on"); }
void cfg_set_off(const std::string& key) { cfg_set_value(key, "off"); }

void cfg_reset_for_test()
{
    CFG_STORE& s = store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    s.loaded.store(false, std::memory_order_release);
    s.path = DEFAULT_INI;
    s.file_values.clear();
    s.file_lines.clear();
    s.overrides.clear();
    s.warned_keys.clear();
    s.changed();
}

std::vector<std::string> cfg_check_ranges()
{
    ensure_loaded();
    CFG_STORE& s = store();
    std::unique_lock<std::shared_mutex> lock(s.mutex);
    std::vector<std::pair<std::string, std::string>> refused; // key, text
    auto check = [&](const std::string& key, const std::string& value) {
        if (value.empty()) return;
        const CFG_RANGE* range = cfg_find_range(key);
        if (range == nullptr || in_range(*range, value)) return;
        refused.emplace_back(key, origin_locked(key) + range_error_text(key, value, *range));
    };
    for (const auto& [key, value] : s.overrides) check(key, value);
    for (const auto& [key, value] : s.file_values)
        if (s.overrides.count(key) == 0) check(key, value);
    // In the order of the file, overrides first.
    std::sort(refused.begin(), refused.end(), [&](const auto& a, const auto& b) {
        const auto line = [&](const std::string& key) {
            const auto it = s.file_lines.find(key);
            return s.overrides.count(key) != 0 || it == s.file_lines.end() ? 0 : it->second;
        };
        return std::make_pair(line(a.first), a.first) < std::make_pair(line(b.first), b.first);
    });
    std::vector<std::string> texts;
    for (const auto& [key, text] : refused) {
        s.warned_keys.insert(key);
        texts.push_back(text);
    }
    return texts;
}

unsigned long long cfg_generation() { return store().generation.load(std::memory_order_acquire); }
