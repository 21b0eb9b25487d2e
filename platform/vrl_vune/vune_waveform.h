#pragma once
// Piecewise-linear waveforms of the delay engine: points of (time in
// seconds, voltage as a fraction of the supply) and the transition they
// describe.
#include <cstddef>
#include <utility>
#include <vector>

enum VUNE_TRANSITION : int {
    VUNE_TRANSITION_NONE = 0,
    VUNE_TRANSITION_FALLING = 24,
    VUNE_TRANSITION_RISING = 32,
};

class VUNE_WAVEFORM {
public:
    using POINT = std::pair<float, float>;

    void resize(std::size_t points) { m_points.resize(points); }
    std::size_t size() const { return m_points.size(); }
    // An index outside the waveform is an internal error.
    void set_point(std::size_t index, float time, float voltage);
    const POINT& get_point(std::size_t index) const;
    VUNE_TRANSITION get_transition() const { return m_transition; }
    void set_transition(VUNE_TRANSITION transition) { m_transition = transition; }

private:
    std::vector<POINT> m_points;
    VUNE_TRANSITION m_transition = VUNE_TRANSITION_NONE;
};
