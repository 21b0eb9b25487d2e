#pragma once
// A driver's delay, output slew and output waveform tabulated over input
// slews and load capacitances for one switch model, transition and supply.
// A query between grid points interpolates; a query outside the grid is
// simulated with the engine the driver information names.
#include "vrl_vune/vune_types.h"
#include "vrl_vune/vune_waveform.h"

#include <cstddef>
#include <vector>

class VUNE_ENGINE;

struct VUNE_NLDM_DRIVER_INFO {
    const VUNE_ENGINE* engine = nullptr;
    short switch_model = -1;
    VUNE_TRANSITION transition = VUNE_TRANSITION_RISING;
    double supply = 0.0;
    int routing_corner_index = 0;
};

class VUNE_NLDM_TABLE {
public:
    // The grid (input slews and loads ascending, seconds and farads).
    static const std::vector<double>& get_slew_axis();
    static const std::vector<double>& get_load_axis();

    // Fills every grid point by simulating the driver into a lumped load.
    void build(const VUNE_ENGINE& engine, short switch_model, VUNE_TRANSITION transition, double supply);

    // The memory the table takes, roughly.
    std::size_t get_bytes() const;

    // The load is the pi model's total capacitance.
    VUNE_DELAY_SLEW interpolate(double input_slew, const VUNE_PI_MODEL& pi, const VUNE_NLDM_DRIVER_INFO& info) const;
    // Also the output waveform for an input ramp that starts at time 0: the
    // nearest grid point's waveform stretched to the interpolated slew and
    // moved to the interpolated delay.
    VUNE_DELAY_SLEW interpolate(double input_slew, const VUNE_PI_MODEL& pi, const VUNE_NLDM_DRIVER_INFO& info,
                                VUNE_WAVEFORM& output) const;
    // The same with the nearest grid point's waveform only moved, not
    // stretched.
    VUNE_DELAY_SLEW interpolate_quantized(double input_slew, const VUNE_PI_MODEL& pi,
                                          const VUNE_NLDM_DRIVER_INFO& info, VUNE_WAVEFORM& output) const;

private:
    struct ENTRY {
        VUNE_DELAY_SLEW value;
        VUNE_WAVEFORM shape; // normalised: time from the input's half-swing crossing, rising 0 .. 1
    };

    bool locate(double input_slew, double load, std::size_t& i, std::size_t& j, double& u, double& w) const;
    VUNE_DELAY_SLEW waveform_query(double input_slew, const VUNE_PI_MODEL& pi, const VUNE_NLDM_DRIVER_INFO& info,
                                   VUNE_WAVEFORM& output, bool stretch) const;
    const ENTRY& entry(std::size_t i, std::size_t j) const { return m_entries[i * get_load_axis().size() + j]; }

    VUNE_TRANSITION m_output_transition = VUNE_TRANSITION_RISING;
    double m_supply = 0.0;
    std::vector<ENTRY> m_entries;
};
