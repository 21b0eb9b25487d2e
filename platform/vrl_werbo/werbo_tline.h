#pragma once
// A lossless transmission line by the method of characteristics: each port
// is its characteristic impedance Z0 in series with a source that carries
// the wave launched at the other port one delay earlier,
//   e1(t) = w2(t - td),  e2(t) = w1(t - td),  w = v + Z0 * i,
// with v the port voltage against the reference and i the current into the
// line. The launched waves are kept for one delay and read back by monotone
// cubic (PCHIP) interpolation, which adds no kinks and no overshoot between
// samples; at samples taken on a corner of the circuit's sources the slope
// is one-sided on each side, so piecewise-linear waves stay exact. Time
// steps never exceed the delay, so the history always covers t - td.
#include <cstddef>
#include <vector>

class WERBO_TLINE_STATE {
public:
    WERBO_TLINE_STATE(double z0, double delay) : m_z0(z0), m_delay(delay) {}

    double z0() const { return m_z0; }
    double delay() const { return m_delay; }

    // Steady state before time 0 (the operating point).
    void start(double v1, double i1, double v2, double i2);
    void sources(double t, double& e1, double& e2) const;
    void accept(double t, double v1, double i1, double v2, double i2, bool corner);

private:
    struct SAMPLE {
        double t, w1, w2;
        bool corner;
    };
    // Wave values at t (channel 0: w1, 1: w2).
    void waves(double t, double& w1, double& w2) const;
    double secant(std::size_t i, int channel) const;
    double slope(std::size_t i, std::size_t interval, int channel) const;

    double m_z0;
    double m_delay;
    std::vector<SAMPLE> m_history;
    std::size_t m_first = 0;  // samples before it are older than needed
};
