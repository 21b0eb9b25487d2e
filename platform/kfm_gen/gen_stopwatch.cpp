/*
 * Adds up steady-clock time in a total that excludes the current run until stop() folds it in;
 * elapsed() adds the running part without changing anything. A second start() or stop() in a row
 * does nothing.
 */
#include "kfm_gen/gen_stopwatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

int clamp_precision(int precision) { return std::clamp(precision, 0, 9); }

} // namespace

GEN_STOPWATCH::GEN_STOPWATCH(bool accumulate, int precision)
    : m_accumulate(accumulate), m_precision(clamp_precision(precision))
{
}

void GEN_STOPWATCH::start()
{
    if (m_running) return;
    if (!m_accumulate) m_total = CLOCK::duration::zero();
    m_started = CLOCK::now();
    m_running = true;
}

void GEN_STOPWATCH::stop()
{
    if (!m_running) return;
    m_total += CLOCK::now() - m_started;
    m_running = false;
}

void GEN_STOPWATCH::reset()
{
    // A running stopwatch keeps running, but its current run now counts from this moment.
    m_total = CLOCK::duration::zero();
    if (m_running) m_started = CLOCK::now();
}

double GEN_STOPWATCH::elapsed() const
{
    CLOCK::duration total = m_total;
    if (m_running) total += CLOCK::now() - m_started;
    return std::chrono::duration<double>(total).count();
}

double GEN_STOPWATCH::lap_time(int precision) const
{
    // With precision 2, 1.23456 is scaled to 123.456, rounded to 123 and returned as 1.23.
    double scale = std::pow(10.0, clamp_precision(precision));
    return std::round(elapsed() * scale) / scale;
}

std::string GEN_STOPWATCH::lap_text(int precision) const
{
    int p = clamp_precision(precision);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.*f", p, lap_time(p));
    return buffer;
}
