#include "kfm_gen/gen_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

int64_t gen_get_current_time_seconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t gen_get_hires_ticks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string gen_format_elapsed_time(int64_t seconds)
{
    if (seconds < 0) seconds = 0;
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buffer;
}

std::string gen_format_current_date_and_time(const char* format)
{
    if (format == nullptr || *format == '\0') return std::string();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime gives 0 both for "too small" and for an empty result; grow a few times.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::string buffer(size, '\0');
        // The caller's format: a strftime format takes no arguments that could
        // mismatch it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        size_t n = std::strftime(buffer.data(), buffer.size(), format, &local);
#pragma GCC diagnostic pop
        if (n > 0) {
            buffer.resize(n);
            return buffer;
        }
    }
    return std::string();
}
