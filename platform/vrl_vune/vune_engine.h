#pragma once
// The fast circuit simulator of routing wires for one (speed grade, timing
// corner, model type). Its switch models come from the part's
// `<PART>.vune.json`. A switch is a voltage source behind a drive resistance
// (one per output transition) at the driver's circuit node: unloaded, its
// output follows the input, inverted when the model is negative unate, after
// the model's intrinsic delay. Loads add their switch model's input
// capacitance in their mode.
//
// The engine is shared by all threads of a corner: every operation is const
// except loading; the cache of driver tables has its own lock.
#include "vrl_vune/vune_circuit.h"
#include "vrl_vune/vune_model_data.h"
#include "vrl_vune/vune_nldm_table.h"
#include "vrl_vune/vune_simulation_cache.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <tbb/collaborative_call_once.h>

class DEV_JSON_DOCUMENT;

class VUNE_ENGINE {
public:
    VUNE_ENGINE();
    ~VUNE_ENGINE();
    VUNE_ENGINE(const VUNE_ENGINE&) = delete;
    VUNE_ENGINE& operator=(const VUNE_ENGINE&) = delete;

    // Reads platform/data/devices/<part>.vune.json and keeps the models of
    // the corner; false after posting the user error that names the file and
    // line (or the missing corner).
    bool alloc_and_load_data(const std::string& part, int speed_grade, int corner, int model_type);
    // The same from the file at `path`.
    bool load_file(const std::string& path, int speed_grade, int corner, int model_type);
    // The same from a read document; throws DEV_DESCRIPTION_ERROR.
    void load_document(const DEV_JSON_DOCUMENT& document, int speed_grade, int corner, int model_type);
    bool is_loaded() const { return m_loaded; }
    const std::string& get_part() const { return m_part; }
    double get_temperature() const { return m_corner.temperature; }

    int get_num_switch_models() const { return static_cast<int>(m_models.size()); }
    // -1 when the engine has no model of that name.
    short get_switch_model_id(const std::string& name) const;
    // An id outside the models is an internal error.
    const std::string& get_switch_model_name(short id) const;
    const VUNE_SWITCH_MODEL& get_switch_model(short id) const;
    double get_vdd_from_model() const { return m_corner.vdd; }
    // 0 positive, 1 negative; no model (-1) is positive.
    int get_driver_unateness(short model) const;
    // Max rise, min rise, max fall, min fall; no model (-1: a circuit without
    // a driver stage) has nothing to correlate and gives four ones.
    void get_correlation_cor_factor(short model, double& a, double& b, double& c, double& d) const;
    // Rise and fall input capacitance (farads) of the model in the mode.
    void get_input_capacitance_for_vune_driver(short model, VUNE_DRIVER_MODE mode, double& rise, double& fall) const;

    // Makes the circuit's network ready for an input transition: the tree
    // seen from the driver node at the circuit's temperature, with the net's
    // and the loads' capacitances. A damaged network is an internal error.
    void build_circuit_netlist(VUNE_CIRCUIT& circuit, VUNE_TRANSITION transition) const;
    // Runs the transient of the built circuit for the input waveform until
    // every measuring point has passed (1 - end_fraction) of its swing (or
    // max_time seconds, when positive). Fills the points' delays and slews
    // and their recorded waveforms. False when a point did not get there.
    bool simulate(double end_fraction, VUNE_CIRCUIT& circuit, const VUNE_WAVEFORM& input, VUNE_PROFILER_STATS* stats,
                  double max_time) const;
    // Two such runs, of circuits over one wire (its two input transitions):
    // the measurements, recordings and counts of each are those simulate
    // makes of it, while trees of one shape are stepped together, which
    // takes little more time than one of them. `finished` gets the two
    // answers simulate would give.
    void simulate_pair(double end_fraction, VUNE_CIRCUIT& a, const VUNE_WAVEFORM& input_a, VUNE_CIRCUIT& b,
                       const VUNE_WAVEFORM& input_b, VUNE_PROFILER_STATS* stats, double max_time,
                       bool finished[2]) const;
    // The pi model matching the first three moments of the admittance the
    // driver sees in the built circuit.
    void calculate_pi_model(const VUNE_CIRCUIT& circuit, VUNE_PI_MODEL& pi) const;
    // The circuit's driver into a pi load for an input ramp of `input_slew`
    // seconds starting at time 0; the output waveform at the driver node
    // when asked.
    void evaluate_driver_delay(const VUNE_CIRCUIT& circuit, const VUNE_PI_MODEL& pi, VUNE_TRANSITION transition,
                               double input_slew, VUNE_DELAY_SLEW& result, VUNE_WAVEFORM* output) const;
    void evaluate_driver_delay(short model, double supply, const VUNE_PI_MODEL& pi, VUNE_TRANSITION transition,
                               double input_slew, VUNE_DELAY_SLEW& result, VUNE_WAVEFORM* output) const;

    // The driver table of (model, transition, supply), built by the first
    // caller (only that caller gets built_now = true); safe from any thread.
    // A table is a function of the model's and the corner's values alone, so
    // engines loaded with the same values (a corner's engine reloaded for
    // the next fit, parts that share models) share what one of them built;
    // the first caller of each engine still counts as building it.
    const VUNE_NLDM_TABLE* get_cached_driver_model(short& model, VUNE_TRANSITION transition, double supply,
                                                   bool& built_now) const;
    void clear_cached_driver_models();

    // The results of earlier runs that simulate replays (see
    // vune_simulation_cache.h); loading empties it.
    VUNE_SIMULATION_CACHE& simulation_cache() const { return m_simulation_cache; }

private:
    // One transient run (vune_engine.cpp).
    struct RUN;
    void step_alone(RUN& run) const;

    struct CACHED_TABLE {
        // Threads waiting for the table help build it.
        tbb::collaborative_once_flag once;
        std::shared_ptr<const VUNE_NLDM_TABLE> table;
    };
    using CACHE_KEY = std::tuple<short, int, long long>;

    bool m_loaded = false;
    std::string m_part;
    VUNE_MODEL_CORNER m_corner;
    std::vector<VUNE_SWITCH_MODEL> m_models;
    std::map<std::string, short> m_ids;
    mutable std::mutex m_cache_mutex;
    mutable std::map<CACHE_KEY, std::shared_ptr<CACHED_TABLE>> m_cache;
    mutable VUNE_SIMULATION_CACHE m_simulation_cache;
};
