/*
 * Keeps the run's named values and the mode decision in process-wide variables behind one mutex,
 * and moves the values to and from a text file. Loading parses into a local map and merges it
 * under the lock; saving copies the map under the lock and writes the copy. File access, warnings
 * and ini lookups thus happen with the mutex free.
 */
#include "kfm_tst/tst_regtest.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_msg/msg_sink.h"

#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using SECTIONS = std::map<std::string, std::map<std::string, std::string>>;

std::mutex s_mutex;
SECTIONS s_values;
// Empty means no decision yet, and the ini switch answers; a stored false is a decision and
// overrides it.
std::optional<bool> s_mode;

std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string escape(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Scans left to right and consumes the character after a backslash, so an escaped backslash
// followed by n gives a backslash and an n, not a newline. An unknown escape yields its second
// character, and a lone backslash at the end is kept.
std::string unescape(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += c;
        }
    }
    return out;
}

MSG_RECORD warning(const std::string& path, int line, const std::string& why)
{
    MSG_RECORD record;
    record.severity = 'W';
    record.text = path + ":" + std::to_string(line) + ": " + why;
    return record;
}

} // namespace

bool tst_is_regtest_mode()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_mode) return *s_mode;
    }
    return cfg_is_on("regtest_mode", false);
}

void tst_set_regtest_mode(bool on)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_mode = on;
}

bool tst_get_value(const std::string& section, const std::string& key, std::string& value)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    auto s = s_values.find(section);
    if (s == s_values.end()) return false;
    auto k = s->second.find(key);
    if (k == s->second.end()) return false;
    value = k->second;
    return true;
}

void tst_set_value(const std::string& section, const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_values[section][key] = value;
}

bool tst_load_values(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return false;
    SECTIONS read;
    std::vector<MSG_RECORD> warnings;
    std::string section;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Lets files with CRLF line ends load; a carriage return that belongs to a value is stored
        // escaped and is not touched here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string text = trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text.front() == '[') {
            // The size test rejects "[]", since an empty name would look like having no section
            // yet.
            if (text.back() != ']' || text.size() < 3) {
                warnings.push_back(warning(path, number, "line ignored, the section name is not closed by ']'"));
                continue;
            }
            section = text.substr(1, text.size() - 2);
            continue;
        }
        // Splits the raw line, not the trimmed text, because blanks around a value belong to it:
        // "K=ON " gives "ON ". Only the first '=' counts, so "a=b=c" is key a with value "b=c".
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : trim(line.substr(0, eq));
        if (eq == std::string::npos || key.empty()) {
            warnings.push_back(warning(path, number, "line ignored, it is no key=value"));
            continue;
        }
        if (section.empty()) {
            warnings.push_back(warning(path, number, "line ignored, it comes before the first [section]"));
            continue;
        }
        read[section][key] = unescape(line.substr(eq + 1));
    }
    {
        // Merging in one locked step means other threads see either none or all of the file's
        // values. Keys the file does not name keep their value.
        std::lock_guard<std::mutex> lock(s_mutex);
        for (auto& [name, keys] : read)
            for (auto& [key, value] : keys) s_values[name][key] = value;
    }
    // Delivered after the lock is released: the mutex is not recursive, so a message receiver that
    // called back into these functions would otherwise block.
    for (const MSG_RECORD& w : warnings) msg_deliver(w);
    return true;
}

bool tst_save_values(const std::string& path)
{
    SECTIONS copy;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        copy = s_values;
    }
    std::string text;
    for (const auto& [name, keys] : copy) {
        text += '[' + name + "]\n";
        for (const auto& [key, value] : keys) text += key + '=' + escape(value) + '\n';
    }
    return fio_write_file_atomically(path, text, nullptr);
}

void tst_reset_for_test()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_values.clear();
    s_mode.reset();
}
