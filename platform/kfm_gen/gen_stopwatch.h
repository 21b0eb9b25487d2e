#pragma once
// A stopwatch over the steady clock. An accumulating stopwatch adds every
// start-stop run to its total; any other one starts from zero at each start.
// Times are seconds, rounded to the number of decimals asked for.
#include <chrono>
#include <string>

class GEN_STOPWATCH {
public:
    explicit GEN_STOPWATCH(bool accumulate = false, int precision = 3);

    void start();
    void stop();
    void reset();
    bool is_running() const { return m_running; }

    // Total time so far (including the current run), unrounded.
    double elapsed() const;
    // The same rounded to `precision` decimals; the default is the stopwatch's own.
    double lap_time(int precision) const;
    double lap_time() const { return lap_time(m_precision); }
    // The lap time as text with that many decimals, e.g. "1.2500000".
    std::string lap_text(int precision) const;
    std::string lap_text() const { return lap_text(m_precision); }

private:
    using CLOCK = std::chrono::steady_clock;
    bool m_accumulate;
    int m_precision;
    bool m_running = false;
    CLOCK::time_point m_started{};
    CLOCK::duration m_total{};
};
