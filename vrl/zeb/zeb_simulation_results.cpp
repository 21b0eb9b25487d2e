// Results of one simulated pin: access, merge, debug output and the text
// dump. Persistence is in vrl_zeb__yem.cpp with the other classes.
#include "vrl/zeb/zeb_simulation_results.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

namespace {
// printf-style text of one value.
std::string format_value(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_value(const char* format, ...)
{
    // The result holds at most 63 characters; vsnprintf cuts off anything longer. The " %.6e"
    // formats used by dump_waveforms need about 14.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The shortest text that reads back as exactly VALUE ("inf" and "nan" for
// those).
std::string exact_value(double value)
{
    // The shortest form of a double fits easily in 64 characters, so the error code is not
    // examined. std::to_chars writes no terminating null, which is why the string is built from
    // the returned end pointer. 0.1 gives "0.1", not a 17-digit expansion.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::int32_t wrapped_sum(std::int32_t a, std::int32_t b)
{
    // Signed overflow is undefined in C++, so the addition is done unsigned, modulo 2^32, and
    // converted back: 2147483647 + 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
} // namespace

ZEB_SIMULATION_RESULTS::~ZEB_SIMULATION_RESULTS() = default;
ZEB_SIMULATION_RESULTS_DATA::~ZEB_SIMULATION_RESULTS_DATA() = default;
ZEB_SIMULATION_RESULTS_BODY::~ZEB_SIMULATION_RESULTS_BODY() = default;
ZEB_SIMULATION_RESULTS_WAVEFORM::~ZEB_SIMULATION_RESULTS_WAVEFORM() = default;

// An absent key reads as 0.0, just like a stored zero. Callers that must tell them apart ask
// has_double_data first, as merge and the output methods do.
double ZEB_SIMULATION_RESULTS_DATA::get_double_data(ZEB_DOUBLE_DATA_ENUM key) const
{
    auto found = m_double_data.find(key);
    return found != m_double_data.end() ? found->second : 0.0;
}

int ZEB_SIMULATION_RESULTS_DATA::get_integer_data(ZEB_INTEGER_DATA_ENUM key) const
{
    auto found = m_integer_data.find(key);
    return found != m_integer_data.end() ? found->second : 0;
}

// The pointer is borrowed from the entry, so the caller must not delete it. Null means either that
// the key is absent or that it was stored without a set.
WERBO_WAVSIM_WAVEFORM_SET* ZEB_SIMULATION_RESULTS_DATA::get_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const
{
    auto found = m_waveform_data.find(key);
    return found != m_waveform_data.end() ? found->second.get() : nullptr;
}

// Copies the smart pointer, not the set: both holders then refer to the same waveforms, which is
// how merge passes them on.
ZEB_WAVEFORM_SET_PTR ZEB_SIMULATION_RESULTS_DATA::get_shared_waveform_data(ZEB_WAVEFORM_DATA_ENUM key) const
{
    auto found = m_waveform_data.find(key);
    return found != m_waveform_data.end() ? found->second : nullptr;
}

void ZEB_SIMULATION_RESULTS_DATA::set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, WERBO_WAVSIM_WAVEFORM_SET* set)
{
    // The raw pointer gets a new owner here, so the caller gives up the set. A set that a smart
    // pointer already holds must go through the other overload, which keeps the existing owner. A
    // previous entry under the key is replaced.
    m_waveform_data[key] = ZEB_WAVEFORM_SET_PTR(set);
}

void ZEB_SIMULATION_RESULTS_DATA::set_waveform_data(ZEB_WAVEFORM_DATA_ENUM key, ZEB_WAVEFORM_SET_PTR set)
{
    m_waveform_data[key] = std::move(set);
}

// Sums and products wrap as 32-bit values do.
void ZEB_SIMULATION_RESULTS_DATA::add_integer_data(ZEB_INTEGER_DATA_ENUM key, int value)
{
    // The lookup creates a missing entry as 0, so adding to an absent key stores the value itself.
    std::int32_t& stored = m_integer_data[key];
    stored = wrapped_sum(stored, value);
}

void ZEB_SIMULATION_RESULTS_DATA::scale_integer_data(ZEB_INTEGER_DATA_ENUM key, int factor)
{
    // Scaling an absent key also creates it, and it stays 0 whatever the factor.
    std::int32_t& stored = m_integer_data[key];
    // The low 32 bits of an unsigned product are right for negative values too: -3 * 2 gives -6,
    // while 65536 * 65536 wraps to 0.
    stored = static_cast<std::int32_t>(static_cast<std::uint32_t>(stored) * static_cast<std::uint32_t>(factor));
}

// Reads the source through its has/get methods and writes straight into the maps. A false result
// does not undo anything: the loops go on after a conflict, so keys that could be merged, before
// or after it, have been.
bool ZEB_SIMULATION_RESULTS_DATA::merge(const ZEB_SIMULATION_RESULTS& other, int mode)
{
    bool retval = true;
    // THEIRS gives the source's value of a key or nothing; ADD accumulates.
    auto merge_kind = [&](auto& mine, int count, auto theirs, auto add) {
        for (int k = 0; k < count; ++k) {
            auto value = theirs(k);
            // This tests presence, not value: a stored 0 or a key holding a null waveform set
            // still takes part.
            if (!value) continue;
            auto found = mine.find(k);
            // An absent key is copied in whatever the mode. With 2.0 stored and 3.0 coming in,
            // overwrite leaves 3.0, accumulate 5.0, and strict keeps 2.0 and makes the result
            // false; any other mode keeps 2.0 and reports no conflict.
            if (found == mine.end() || mode == ZEB_MERGE_OVERWRITE)
                mine[k] = *value;
            else if (mode == ZEB_MERGE_ACCUMULATE)
                add(found->second, *value);
            else if (mode == ZEB_MERGE_STRICT)
                retval = false;
        }
    };
    merge_kind(
        m_double_data, ZEB_DOUBLE_DATA_COUNT,
        [&](int k) {
            const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(k);
            // Presence is asked first because a plain get returns 0.0 for an absent key and would
            // create entries the source does not have.
            return other.has_double_data(key) ? std::optional<double>(other.get_double_data(key)) : std::nullopt;
        },
        [](double& stored, double value) { stored += value; });
    merge_kind(
        m_integer_data, ZEB_INTEGER_DATA_COUNT,
        [&](int k) {
            const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(k);
            return other.has_integer_data(key) ? std::optional<std::int32_t>(other.get_integer_data(key))
                                               : std::nullopt;
        },
        [](std::int32_t& stored, std::int32_t value) { stored = wrapped_sum(stored, value); });
    // Waveform sets do not add up.
    merge_kind(
        m_waveform_data, ZEB_WAVEFORM_DATA_COUNT,
        [&](int k) {
            const auto key = static_cast<ZEB_WAVEFORM_DATA_ENUM>(k);
            return other.has_waveform_data(key) ? std::optional<ZEB_WAVEFORM_SET_PTR>(other.get_shared_waveform_data(key))
                                                : std::nullopt;
        },
        [&](ZEB_WAVEFORM_SET_PTR&, const ZEB_WAVEFORM_SET_PTR&) { retval = false; });
    return retval;
}

void ZEB_SIMULATION_RESULTS_DATA::print() const
{
    for (int k = 0; k < ZEB_DOUBLE_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(k);
        // Six significant digits, so 0.123456789 shows as 0.123457; dump_values gives the exact
        // value.
        if (has_double_data(key)) zeb_debug_printf("%s\t%.6g", zeb_get_user_string(key), get_double_data(key));
    }
    for (int k = 0; k < ZEB_INTEGER_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(k);
        if (has_integer_data(key)) zeb_debug_printf("%s\t%i", zeb_get_user_string(key), get_integer_data(key));
    }
    for (int k = 0; k < ZEB_WAVEFORM_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_WAVEFORM_DATA_ENUM>(k);
        // Only the presence of a waveform entry is shown; its samples come from dump_waveforms.
        if (has_waveform_data(key)) zeb_debug_printf("%s\tTrue", zeb_get_user_string(key));
    }
}

// Writes one "label,value" row for each stored number, without a header row, and leaves out
// waveform entries. A null file is ignored, and the file stays open for the caller.
void ZEB_SIMULATION_RESULTS_DATA::write_csv(FILE* file) const
{
    if (file == nullptr) return;
    for (int k = 0; k < ZEB_DOUBLE_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(k);
        if (has_double_data(key)) std::fprintf(file, "%s,%.6g\n", zeb_get_user_string(key), get_double_data(key));
    }
    for (int k = 0; k < ZEB_INTEGER_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(k);
        if (has_integer_data(key)) std::fprintf(file, "%s,%i\n", zeb_get_user_string(key), get_integer_data(key));
    }
}

// Entries are written as key number and value, such as "double_data 0:1.5 3:0.1", so renumbering
// the enums changes what an existing dump means. A kind without entries still gets its line,
// holding just the name.
void ZEB_SIMULATION_RESULTS_DATA::dump_values(std::ostream& out) const
{
    std::string line = "double_data";
    for (int k = 0; k < ZEB_DOUBLE_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(k);
        if (has_double_data(key)) line += " " + std::to_string(k) + ":" + exact_value(get_double_data(key));
    }
    out << line << '\n' << std::flush;
    line = "integer_data";
    for (int k = 0; k < ZEB_INTEGER_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(k);
        if (has_integer_data(key)) line += " " + std::to_string(k) + ":" + std::to_string(get_integer_data(key));
    }
    out << line << '\n' << std::flush;
}

void ZEB_SIMULATION_RESULTS_DATA::dump_waveforms(std::ostream& out) const
{
    out << "waveform_data\n" << std::flush;
    for (int k = 0; k < ZEB_WAVEFORM_DATA_COUNT; ++k) {
        const auto key = static_cast<ZEB_WAVEFORM_DATA_ENUM>(k);
        if (!has_waveform_data(key)) continue;
        out << "waveform_set:" << k << '\n' << std::flush;
        // A key without a set dumps as a set without time points or traces.
        const WERBO_WAVSIM_WAVEFORM_SET* set = get_waveform_data(key);
        // One time axis serves the whole set: the index line and each trace line below run over
        // it, so the nth value of a trace belongs to the nth time.
        const std::vector<float> times = set != nullptr ? set->get_time_array() : std::vector<float>();
        std::string line = "waveform_index";
        for (float t : times) line += format_value(" %.6e", t);
        out << line << '\n' << std::flush;
        const int traces = set != nullptr ? set->get_number_of_traced_waveforms() : 0;
        for (int id = 0; id < traces; ++id) {
            line = "waveform name:" + set->get_name_by_trace_id(id);
            // The lookup uses the unrounded time, not the printed one. Seven significant digits
            // are printed, so 5e-12 appears as 5.000000e-12, and nearby floats can print alike.
            for (float t : times) line += format_value(" %.6e", set->get_waveform_value_by_id(id, t));
            out << line << '\n' << std::flush;
        }
        out << "end_waveform_set\n" << std::flush;
    }
    // The closing line is written even when no set was dumped, so a reader can rely on finding
    // both markers.
    out << "end_waveform_data\n" << std::flush;
}
