#pragma once
// Clock helpers.
#include <cstdint>
#include <string>

// Seconds since the epoch (wall clock).
int64_t gen_get_current_time_seconds();

// A steady high-resolution counter; ticks are nanoseconds.
constexpr int64_t GEN_HIRES_TICKS_PER_SECOND = 1000000000;
int64_t gen_get_hires_ticks();

// "HH:MM:SS" of a number of seconds, e.g. "00:00:05"; hours grow beyond two
// digits when needed; a negative count gives "00:00:00".
std::string gen_format_elapsed_time(int64_t seconds);

// The local date and time in the strftime format given.
std::string gen_format_current_date_and_time(const char* format);
