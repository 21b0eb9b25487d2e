#pragma once
// Turns one I/O pin and one simulation set-up into simulation results: the
// family's buffer-netlist builder places the pin's buffer, package and board
// into a netlist, the thread's own circuit simulator runs it, and the
// measurements land in a results object. Also builds the netlist key that
// the caches hash, calibrates on-chip termination codes, runs the IBIS DC
// sweeps, writes debug dumps and maps engine error codes.
//
// This base holds what every family shares; a family class (one per device
// family, made by ZEB_FACTORY::allocate_simulation_interface) supplies the
// netlists, the transient runs, the end times and its builder. Each cache
// owns one interface. Netlists, waveform sets and results handed to a caller
// are the caller's.
//
// Many threads may simulate on one interface at once. The interface mutex
// guards the counters; a family's calibration takes it inside simulate's
// calibration window and keeps it until the window closes, after the
// calibrated copy has run (the mutex is recursive), so that calibrated
// pins simulate one at a time. Uncalibrated pins do not wait for it except
// to count.
#include "kfm_thr/thr_mutex.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_export.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class PAK_PIN;
class WERBO_MEASUREMENT_SET;
class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_SIMULATOR;
class WERBO_WAVSIM_WAVEFORM_SET;
class ZEB_MICRO_TNODES_DAG;
class ZEB_SIMULATION_CACHE;
class ZEB_SIMULATION_RESULTS;
class ZEB_SIMULATION_SETUP;

class ZEB_EXPORT ZEB_SIMULATION_INTERFACE {
public:
    explicit ZEB_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache);
    ZEB_SIMULATION_INTERFACE(const ZEB_SIMULATION_INTERFACE&) = delete;
    ZEB_SIMULATION_INTERFACE& operator=(const ZEB_SIMULATION_INTERFACE&) = delete;

    // One simulation of PIN (a calibrated copy when its output termination
    // is calibrated); never null. Engine failures are in the results.
    virtual ZEB_SIMULATION_RESULTS* simulate(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    // Successive approximation of the two calibration codes against the
    // termination's target resistance; families replace it. Inside a
    // CALIBRATION_WINDOW of this interface on the calling thread the
    // families take the interface mutex, which the window releases.
    virtual void auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);

    // Scope of one calibrated simulation on the calling thread: whatever
    // calibration lock was taken on this interface inside it is released
    // when it ends, also when an error unwinds. Windows nest.
    class ZEB_EXPORT CALIBRATION_WINDOW {
    public:
        explicit CALIBRATION_WINDOW(ZEB_SIMULATION_INTERFACE* iface);
        ~CALIBRATION_WINDOW();
        CALIBRATION_WINDOW(const CALIBRATION_WINDOW&) = delete;
        CALIBRATION_WINDOW& operator=(const CALIBRATION_WINDOW&) = delete;

    private:
        friend class ZEB_SIMULATION_INTERFACE;
        ZEB_SIMULATION_INTERFACE* m_iface;
        CALIBRATION_WINDOW* m_outer;
        int m_locks = 0;
    };
    virtual WERBO_WAVSIM_NETLIST* build_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    // The netlist whose text and hash identify a simulation in the caches,
    // with the calibration resistors and (by switch) both edges'
    // measurements, rising first.
    virtual WERBO_WAVSIM_NETLIST* build_netlist_key(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    // Completes a successful results copy that a cache hands out.
    virtual void finalize_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                  ZEB_SIMULATION_RESULTS* results) = 0;
    virtual ZEB_SIMULATION_RESULTS* get_output_enable_results(const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port);
    virtual ZEB_SIMULATION_RESULTS* get_input_timing_results(const PAK_PIN* pin);
    virtual float get_input_cap(const PAK_PIN* pin);
    ZEB_SIMULATION_CACHE* get_simulation_cache() const { return m_simulation_cache; }
    virtual ZEB_MICRO_TNODES_DAG* get_simulation_models();
    // Made on first use, kept by the family.
    virtual ZEB_BUFFER_NETLIST_BUILDER* get_netlist_builder() = 0;
    virtual void load_simulation_models() = 0;
    virtual ~ZEB_SIMULATION_INTERFACE();
    // Traces of the set-up's nodes (or the pin current of an IBIS sweep);
    // print lines into the netlist's debugging dump.
    virtual void add_single_ended_traces(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist,
                                         WERBO_WAVSIM_WAVEFORM_SET* waveform_set);
    virtual void add_differential_traces(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist,
                                         WERBO_WAVSIM_WAVEFORM_SET* waveform_set);
    // What a transient run measures (the caller owns the set); REFERENCE,
    // when given, turns the level names into numbers.
    virtual WERBO_MEASUREMENT_SET* generate_single_ended_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                      const PAK_PIN* pin,
                                                                      WERBO_WAVSIM_NETLIST* netlist,
                                                                      const ZEB_SIMULATION_RESULTS* reference);
    virtual WERBO_MEASUREMENT_SET* generate_differential_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                      const PAK_PIN* pin,
                                                                      WERBO_WAVSIM_NETLIST* netlist,
                                                                      const ZEB_SIMULATION_RESULTS* reference);
    // The IBIS-flow flag of the cache's manager body.
    virtual bool is_ibis_flow() const;
    // Why the family's buffer models can't simulate the pin's output buffer;
    // empty when they can.
    virtual std::string why_buffer_is_not_simulated(const PAK_PIN*) const { return std::string(); }
    // Ohms of the pin's calibrated output termination: the series table, or
    // the parallel one for parallel-termination set-ups.
    virtual double get_calibrated_oct_resistance(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* simulate_single_ended(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* simulate_differential(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) = 0;
    virtual ZEB_SIMULATION_RESULTS* simulate_output_ibis_curves(const ZEB_SIMULATION_SETUP* setup,
                                                                const PAK_PIN* pin);
    virtual ZEB_SIMULATION_RESULTS* simulate_clamp_ibis_curve(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    virtual bool run_single_ended_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                            WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results) = 0;
    virtual bool run_differential_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                            WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results) = 0;
    virtual WERBO_WAVSIM_NETLIST* build_single_ended_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                             const PAK_PIN* pin) = 0;
    virtual WERBO_WAVSIM_NETLIST* build_true_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                  const PAK_PIN* pin) = 0;
    virtual WERBO_WAVSIM_NETLIST* build_pseudo_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                    const PAK_PIN* pin) = 0;
    // Seconds a transient run of NETLIST lasts.
    virtual double get_simulation_end_time(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                           WERBO_WAVSIM_NETLIST* netlist) = 0;
    // The supply scale handed to operating-point analyses.
    virtual double get_op_point_voltage(const PAK_PIN* pin);
    virtual double get_vccio_voltage(const PAK_PIN* pin, bool flag) = 0;
    // Eye width, height and waveform set from the results' eye waveforms.
    virtual void compute_eye_diagram(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                     ZEB_SIMULATION_RESULTS* results);
    // Reductions of two sampled sequences of one length (at least 2).
    virtual float get_bit0_history_min(std::vector<float> a, std::vector<float> b);
    virtual float get_bit0_history_max(std::vector<float> a, std::vector<float> b);
    virtual float get_bit1_history_min(std::vector<float> a, std::vector<float> b);
    virtual float get_bit1_history_max(std::vector<float> a, std::vector<float> b);

    // The calling thread's simulator, made on its first request.
    WERBO_WAVSIM_SIMULATOR* get_thread_simulator();
    // Ohms of the driver from a solved operating point of NETLIST.
    double estimate_output_impedance(WERBO_WAVSIM_NETLIST* netlist, const ZEB_SIMULATION_SETUP* setup,
                                     const PAK_PIN* pin, bool is_pulldown);
    // "<pin>_<board>_<edge or kind>.<type>.<process>" in lower case; path
    // separators of the pin name become "_", so dumps stay in the working
    // folder.
    std::string get_dump_file_base_name(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) const;
    // "<base>.tr0" and "<base>.mt" opened for writing (appending); the caller
    // closes them.
    FILE* open_waveform_dump_file(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) const;
    FILE* open_measurement_dump_file(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, bool append) const;
    // The library's error code for an engine code 0-4; others leave RESULTS
    // as they are and write a debug line.
    void set_error_code_from_engine(ZEB_SIMULATION_RESULTS* results, int code) const;

    std::uint32_t get_simulation_count() const;
    double get_simulation_seconds() const;
    // Ohms of a calibrated series (PARALLEL false) or parallel termination
    // setting; negative for a setting without an entry.
    static double get_oct_table_resistance(int oct_setting, bool parallel);

protected:
    // The families count their transient runs.
    void count_simulation();
    // Takes the interface mutex for the innermost calibration window of
    // this interface on the calling thread; nothing outside one.
    void take_calibration_lock();
    // The verbose line and the run by set-up type, of SIMULATED (PIN or its
    // calibrated copy).
    ZEB_SIMULATION_RESULTS* dispatch(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, const PAK_PIN* simulated);
    void add_simulation_seconds(double seconds);
    // Writes CODES into COPY (through the vbias setter when VBIAS), says
    // so in the debug output and keeps the copy's stored bits in force
    // while STORED_BITS holds them. Gives the copy.
    const PAK_PIN* adopt_calibrated_codes(PAK_PIN* copy, PAK_INT_PAIR codes, bool vbias,
                                          std::optional<ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS>& stored_bits);
    THR_MUTEX_HANDLE get_mutex() const { return m_mutex; }
    bool is_verbose() const { return m_verbose; }
    bool dump_waveforms() const { return m_dump_waveforms; }
    bool dump_netlists() const { return m_dump_netlists; }
    bool use_custom_board_trace_model() const { return m_use_custom_board_trace_model; }
    bool is_regtest_mode() const { return m_regtest_mode; }
    bool use_oct_auto_calibration() const { return m_use_oct_auto_calibration; }
    bool enable_forever_measurement() const { return m_enable_forever_measurement; }
    bool enable_measurement_serialization() const { return m_enable_measurement_serialization; }

    ZEB_BUFFER_NETLIST_BUILDER* m_netlist_builder = nullptr;

private:
    // Empty results of the flow's kind.
    ZEB_SIMULATION_RESULTS* new_results() const;
    // Builds without profiling or flushing, as build_netlist dispatches.
    WERBO_WAVSIM_NETLIST* build_netlist_by_kind(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin);
    // One IBIS DC sweep of "Vpin" on a netlist built for SETUP.
    bool run_ibis_sweep(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                        WERBO_WAVSIM_WAVEFORM_SET* set, double vccio, ZEB_SIMULATION_RESULTS* results);
    void dump_waveform_set(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                           const WERBO_WAVSIM_WAVEFORM_SET* set) const;

    THR_MUTEX_HANDLE m_mutex = nullptr;
    ZEB_SIMULATION_CACHE* m_simulation_cache = nullptr;
    std::uint32_t m_simulation_count = 0;
    double m_simulation_seconds = 0.0;
    bool m_verbose = false;
    bool m_dump_waveforms = false;
    bool m_dump_netlists = false;
    bool m_use_custom_board_trace_model = false;
    bool m_regtest_mode = false;
    bool m_use_oct_auto_calibration = true;
    bool m_enable_forever_measurement = true;
    bool m_enable_measurement_serialization = true;
};

// The "zeb_verbose" level read when the library loads; tests may set it.
ZEB_EXPORT int zeb_get_verbose_level();
ZEB_EXPORT void zeb_set_verbose_level_for_test(int level);
