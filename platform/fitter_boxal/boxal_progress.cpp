/*
 * Writes timed status lines for a running fit to a stream the caller lends. One process-wide
 * record holds the stream, the fit and stage clocks and the time of the last line; start() fills
 * it, and a null stream there keeps the rest quiet. The calls that print check the stream, then
 * hand their text to line(). Stages share a single start mark, so they must follow one another,
 * not nest.
 */
#include "fitter_boxal/boxal_progress.h"

#include <cstdio>

#include <sys/resource.h>

namespace {

using CLOCK = std::chrono::steady_clock;

struct STATE {
    std::ostream* out = nullptr;
    double interval = 2.0;
    CLOCK::time_point fit_start, stage_start, last_line;
    double stage_processor = 0.0;
};

// Processor time of the process so far (user and system, every thread), and
// its peak resident memory in MB.
double processor_seconds()
{
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return 0.0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

double peak_megabytes()
{
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return 0.0;
    return double(use.ru_maxrss) / 1024.0; // kB on Linux
}

STATE& state()
{
    static STATE s;
    return s;
}

} // namespace

double BOXAL_PROGRESS::seconds_since(CLOCK::time_point from)
{
    return std::chrono::duration<double>(CLOCK::now() - from).count();
}

// Uses the stream without testing it, so callers check it first. The endl flushes, which shows
// each line at once even when the output goes to a file.
void BOXAL_PROGRESS::line(const std::string& text)
{
    STATE& s = state();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%9.1f s] ", seconds_since(s.fit_start));
    *s.out << stamp << text << std::endl;
    s.last_line = CLOCK::now();
}

void BOXAL_PROGRESS::start(std::ostream* out, double interval_seconds)
{
    STATE& s = state();
    s.out = out;
    // Zero, a negative value or NaN fails this test and gets the default.
    s.interval = interval_seconds > 0.0 ? interval_seconds : 2.0;
    s.fit_start = s.stage_start = s.last_line = CLOCK::now();
}

void BOXAL_PROGRESS::stop() { state().out = nullptr; }

bool BOXAL_PROGRESS::is_on() { return state().out != nullptr; }

void BOXAL_PROGRESS::stage_begin(const std::string& stage)
{
    STATE& s = state();
    s.stage_start = CLOCK::now();
    // getrusage counts from the start of the process, so a stage's share is the difference from
    // this mark.
    s.stage_processor = processor_seconds();
    if (s.out != nullptr) line(stage + ": start");
}

void BOXAL_PROGRESS::stage_end(const std::string& stage, bool ok)
{
    STATE& s = state();
    if (s.out == nullptr) return;
    char took[96];
    std::snprintf(took, sizeof took, " in %.1f s (processor %.1f s, peak memory %.0f MB)", seconds_since(s.stage_start),
                  processor_seconds() - s.stage_processor, peak_megabytes());
    line(stage + (ok ? ": done" : ": failed") + took);
}

void BOXAL_PROGRESS::tick(const char* phase, const std::function<std::string()>& text)
{
    STATE& s = state();
    // Any line restarts the wait, also one from a note or a stage. At 2.0 s, a tick 1.5 s after
    // the last line returns without calling text().
    if (s.out == nullptr || seconds_since(s.last_line) < s.interval) return;
    line(std::string(phase) + ": " + text());
}

void BOXAL_PROGRESS::note(const char* phase, const std::function<std::string()>& text)
{
    if (state().out == nullptr) return;
    line(std::string(phase) + ": " + text());
}
