#pragma once
// What a pin's transient simulation measures, and the eye diagram derived
// from its simulated unit responses. The simulation interface calls these
// from its measurement and eye-diagram operations; they hold no state.
//
// Calling contract:
// - The generators build a new measurement set for one set-up (its type,
//   board type and edge) on the given netlist; the caller owns the set. The
//   caller passes the pin's VCCIO in volts (its family's answer), its buffer
//   netlist builder (asked for its own debug measurements only when
//   "zeb_dump_all_nodes" is on; may be null otherwise) and, when the
//   thresholds should be numbers, reference results holding the pin's VOL
//   and VOH at the pin and at the far end; without reference results the
//   thresholds are level names that the engine resolves from the run.
//   Nodes the measurements name are created in the netlist when absent.
// - "zeb_enable_forever_measurement" (default on) and "zeb_dump_all_nodes"
//   (default off) are read at each call.
// - The sequence reductions fold two equally long sequences (at least two
//   values each) in single precision.
// - zeb_analyse_eye_diagram samples the "far_end" (far-end flag) or "pin"
//   waveform of the rise and fall unit responses every 5 ps; without both
//   sets, or when either lacks that waveform, it gives no result and the
//   caller records nothing. Otherwise it gives the eye height and width in
//   volts and seconds and a new waveform set with the eight history series
//   that the caller then owns; the caller stores them in the results and
//   may dump the series with zeb_write_eye_diagram_dump.
#include "vrl/zeb/zeb_export.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

class PAK_PIN;
class WERBO_MEASUREMENT_SET;
class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_WAVEFORM_SET;
class ZEB_BUFFER_NETLIST_BUILDER;
class ZEB_SIMULATION_RESULTS_BODY;
class ZEB_SIMULATION_SETUP;

ZEB_EXPORT WERBO_MEASUREMENT_SET*
zeb_generate_single_ended_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                       WERBO_WAVSIM_NETLIST* netlist, ZEB_BUFFER_NETLIST_BUILDER* netlist_builder,
                                       double vccio, const ZEB_SIMULATION_RESULTS_BODY* reference_results);

ZEB_EXPORT WERBO_MEASUREMENT_SET*
zeb_generate_differential_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                       WERBO_WAVSIM_NETLIST* netlist, ZEB_BUFFER_NETLIST_BUILDER* netlist_builder,
                                       const ZEB_SIMULATION_RESULTS_BODY* reference_results);

// The eye diagram's history reductions over a = a0..a(n-1), b = b0..b(n-1).
ZEB_EXPORT float zeb_get_bit0_history_min(std::vector<float> a, std::vector<float> b);
ZEB_EXPORT float zeb_get_bit0_history_max(std::vector<float> a, std::vector<float> b);
ZEB_EXPORT float zeb_get_bit1_history_min(std::vector<float> a, std::vector<float> b);
ZEB_EXPORT float zeb_get_bit1_history_max(std::vector<float> a, std::vector<float> b);

struct ZEB_EYE_DIAGRAM {
    double height = 0.0;    // volts
    double width = 0.0;     // seconds
    double best_time = 0.0; // phase of the widest opening, seconds
    // Time axis 0, 5 ps, ... over the phases analysed; one waveform per
    // history series, named by the series.
    std::unique_ptr<WERBO_WAVSIM_WAVEFORM_SET> series;
};

// VOH and VOL are the pin's levels at the analysed node; PERIOD the
// eye-diagram period in seconds.
ZEB_EXPORT std::optional<ZEB_EYE_DIAGRAM> zeb_analyse_eye_diagram(const WERBO_WAVSIM_WAVEFORM_SET* rise,
                                                                  const WERBO_WAVSIM_WAVEFORM_SET* fall, bool far_end,
                                                                  double voh, double vol, double period);

// The series as CSDF text sampled every 10 ps up to their end.
ZEB_EXPORT void zeb_write_eye_diagram_dump(FILE* file, const WERBO_WAVSIM_WAVEFORM_SET& series);
