#pragma once
// Progress lines of a long fit, as compilers print them: the host names the
// stream (none: quiet, the default) and each stage's start and end; the
// placer and router call tick() in their loops and a line is written when
// the interval has passed since the last one. Lines carry the time since
// the fit began:
//   [   12.4 s] place: temperature 14 (3.2e+02), cost 1.82e+06, window 12 tiles, about 41 % done
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

class BOXAL_PROGRESS {
public:
    // Starts a fit's progress on OUT (null: quiet); lines inside a stage come
    // at most every INTERVAL_SECONDS.
    static void start(std::ostream* out, double interval_seconds = 2.0);
    static void stop();
    static bool is_on();
    static void stage_begin(const std::string& stage);
    // The stage's end with its wall time, the state it ended in, the
    // processor time the stage took (every thread) and the process's peak
    // resident memory so far:
    //   [  301.2 s] place: done in 88.0 s (processor 95.1 s, peak memory 1480 MB)
    static void stage_end(const std::string& stage, bool ok);
    // A line from TEXT (asked for only when one is due) when the interval has
    // passed since the last line.
    static void tick(const char* phase, const std::function<std::string()>& text);
    // A line from TEXT now, whatever the interval (a step that ends, such as
    // a routing iteration).
    static void note(const char* phase, const std::function<std::string()>& text);

private:
    static double seconds_since(std::chrono::steady_clock::time_point from);
    static void line(const std::string& text);
};
