// The shared simulation flow of every family: calibration, netlist keys,
// single-ended rise and fall runs, IBIS sweeps, traces, dumps and engine
// error codes.
#include "vrl/zeb/zeb_simulation_interface.h"
#include "kfm_fio/fio_atomic_file.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_stopwatch.h"
#include "kfm_gen/gen_string.h"
#include "kfm_thr/thr_thread_var.h"
#include "vrl/pak/pak_oracle.h"
#include "vlg_kolv/kolv.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_package_model.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>

namespace {
const char* const ZEB_SIMULATION_INTERFACE_SOURCE = "vrl/zeb/zeb_simulation_interface";
const char* const ZEB_SIMULATION_INTERFACE_HEADER_SOURCE = "vrl/zeb/zeb_simulation_interface.h";

// Read in two ways below: auto_calibrate_oct gives it to the pin copy so that calibrated
// termination is off during the search, and build_netlist_key takes it as "no termination" and
// adds no resistor.
constexpr int OCT_UNCALIBRATED_OFF = 1;
const auto SUPPLY_VCCIO = static_cast<DEV_POWER_SUPPLY_ENUM>(1);
const auto TRAIT_BCM_VBIAS = static_cast<DEV_DEVICE_TRAIT_ENUM>(34);
// Pad property numbers for the width of the two calibration codes. auto_calibrate_oct subtracts
// one from each width to get the index of the top bit.
constexpr int PAD_INT_OCT_CODE1_BITS = 30;
constexpr int PAD_INT_OCT_CODE2_BITS = 31;

// The level lives inside a function so that it is constructed on first use. Code that runs during
// static initialization elsewhere can ask for it in any order and reads 0 until the configured
// value is stored.
std::atomic<int>& verbose_level()
{
    static std::atomic<int> level{0};
    return level;
}

// Read when the library loads.
const bool s_verbose_level_read = [] {
    verbose_level().store(cfg_get_int_value("zeb_verbose", 0));
    return true;
}();

// A pin copy made through the pin's oracle, handed back when done.
struct PIN_COPY_DELETER {
    // The oracle that made the copy must also destroy it, and must outlive it. An empty PIN_COPY
    // never calls this deleter, so holders may start with a null pin and fill it in later.
    PAK_ORACLE* oracle;
    void operator()(PAK_PIN* pin) const { oracle->destroy_pak_pin(pin); }
};
using PIN_COPY = std::unique_ptr<PAK_PIN, PIN_COPY_DELETER>;

// Never returns an empty copy: a null from the oracle ends in an internal error, so callers use
// the result without a test.
PIN_COPY copy_pin(PAK_ORACLE* oracle, const PAK_PIN* pin)
{
    PIN_COPY copy(oracle->create_pak_pin(pin), PIN_COPY_DELETER{oracle});
    if (copy == nullptr) ZEB_INTERNAL_ERROR("copy != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    return copy;
}

PAK_ORACLE* oracle_of(const PAK_PIN* pin)
{
    PAK_ORACLE* oracle = pin->get_oracle_object();
    if (oracle == nullptr) ZEB_INTERNAL_ERROR("oracle != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    return oracle;
}

// Text for error messages. A setting without a user string is shown as its number, so the message
// still tells which setting was refused.
std::string oct_text(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const char* text = kolv_get_user_string(oct);
    return text != nullptr ? text : std::to_string(static_cast<int>(oct));
}

[[noreturn]] void oct_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void oct_error(const char* format, ...)
{
    // Longer messages are cut to 255 characters plus the terminator; vsnprintf does not write past
    // the buffer.
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ZEB_INTERNAL_ERROR(text, ZEB_SIMULATION_INTERFACE_SOURCE);
    std::abort(); // not reached: internal errors do not return
}

// Returns a changed copy because the caller's setup is const and serves both edges. Everything but
// the edge direction stays as the caller set it.
ZEB_SIMULATION_SETUP with_rise(const ZEB_SIMULATION_SETUP* setup, bool rise)
{
    ZEB_SIMULATION_SETUP copy = *setup;
    copy.is_rise(rise);
    return copy;
}

// Ramp boards also trace the pin current.
bool is_ramp_board(const ZEB_SIMULATION_SETUP* setup)
{
    return setup->is_rise_ramp_voltage_sweep_initialize() || setup->is_fall_ramp_voltage_sweep_initialize();
}

// These are the types that dispatch sends to the DC sweep functions, where the result is the
// current through Vpin and not node voltages over time. A new sweep type has to be added here and
// in dispatch together, or it would be traced by node.
bool is_sweep_type(const ZEB_SIMULATION_SETUP* setup)
{
    const int type = setup->get_type();
    return type == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP || type == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP ||
           type == ZEB_SIMULATION_TYPE_PARALLEL_OCT;
}

void print_to_dump(WERBO_WAVSIM_NETLIST* netlist, const char* text)
{
    if (netlist->get_debugging_file() != nullptr) std::fputs(text, netlist->get_debugging_file());
}

// Traces NODES under their names, the pin current of sweeps and ramp
// boards, and writes the print lines into the netlist's dump.
void add_traces(const ZEB_SIMULATION_SETUP* setup, WERBO_WAVSIM_NETLIST* netlist, WERBO_WAVSIM_WAVEFORM_SET* set,
                std::initializer_list<const char*> nodes, bool ramp_current, const char* sweep_print,
                const char* node_print)
{
    // The netlist is required but the waveform set is optional: with a null set nothing is traced
    // and the print lines alone go to the dump.
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    const bool sweep = is_sweep_type(setup);
    const bool ramp = ramp_current && is_ramp_board(setup);
    if (set != nullptr) {
        if (sweep) {
            // A sweep records the source current and skips the named nodes. The source must
            // therefore be called "Vpin" in the netlist, the same name run_ibis_sweep steps.
            set->add_current_to_trace("Vpin", 0, "i(Vpin)");
        } else {
            for (const char* node : nodes) set->add_node_to_trace(netlist->get_node_by_name(node, true), node);
        }
        if (ramp) set->add_current_to_trace("Vpin", 0, "i(Vpin)");
        // Looked up again at each call, unlike the flags the constructor reads once, so a change
        // to this setting affects the next run.
        if (cfg_is_on("zeb_dump_all_nodes", false)) set->add_all_nodes_to_trace();
    }
    print_to_dump(netlist, "// Print\n");
    print_to_dump(netlist, sweep ? sweep_print : node_print);
    if (ramp) print_to_dump(netlist, ".print i@0(Vpin)\n\n");
}
} // namespace

int zeb_get_verbose_level() { return verbose_level().load(); }
void zeb_set_verbose_level_for_test(int level) { verbose_level().store(level); }

// The flags are read here once, and later configuration changes do not reach an existing object.
// The cache is kept as a plain pointer and is not deleted by the destructor; it may be null, which
// the users below check for.
ZEB_SIMULATION_INTERFACE::ZEB_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : m_mutex(thr_mutex_create()), m_simulation_cache(cache)
{
    (void)s_verbose_level_read;
    m_verbose = cfg_is_on("zeb_verbose_debug_msgs", false);
    m_dump_waveforms = cfg_is_on("zeb_dump_io_simulation_waveforms", false);
    m_dump_netlists = cfg_is_on("zeb_dump_io_simulation_netlists", false);
    m_use_custom_board_trace_model = cfg_is_on("zeb_use_custom_board_trace_model", false);
    m_regtest_mode = cfg_is_on("zeb_regtest_mode", false);
    // The three settings that default to on change results, cache keys or measurements, while the
    // debugging and dump settings above default to off.
    m_use_oct_auto_calibration = cfg_is_on("zeb_use_oct_auto_calibration", true);
    m_enable_forever_measurement = cfg_is_on("zeb_enable_forever_measurement", true);
    m_enable_measurement_serialization = cfg_is_on("zeb_enable_measurement_serialization", true);
}

// The closing message is wrapped in a catch-all because an exception that escapes a destructor
// ends the program. It is skipped during an abnormal exit, and the mutex is destroyed in both
// cases.
ZEB_SIMULATION_INTERFACE::~ZEB_SIMULATION_INTERFACE()
{
    try {
        if (!err_is_in_abnormal_exit())
            zeb_debug_printf("%u simulations performed in %f seconds.", m_simulation_count, m_simulation_seconds);
    } catch (...) {
    }
    thr_mutex_destroy(m_mutex);
}

namespace {
// The innermost calibration window of the calling thread.
thread_local ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW* t_calibration_window = nullptr;
} // namespace

// Windows form a per-thread stack: the new one remembers the window that was innermost and takes
// its place. Creating a window locks nothing; the mutex is taken when take_calibration_lock finds
// the window.
ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW::CALIBRATION_WINDOW(ZEB_SIMULATION_INTERFACE* iface)
    : m_iface(iface), m_outer(t_calibration_window)
{
    t_calibration_window = this;
}

// Undoes exactly the locks counted in this window, then makes the outer window current again.
// Windows must close on the thread that opened them and in reverse order, which holds as long as
// they are local variables.
ZEB_SIMULATION_INTERFACE::CALIBRATION_WINDOW::~CALIBRATION_WINDOW()
{
    try {
        for (; m_locks > 0; --m_locks) thr_mutex_unlock(m_iface->m_mutex);
    } catch (...) {
    }
    t_calibration_window = m_outer;
}

// Locks the mutex for longer than this call: the lock is charged to the innermost window of this
// interface and is released when that window closes. If the thread has no such window, nothing is
// locked, as there would be nobody to unlock it.
void ZEB_SIMULATION_INTERFACE::take_calibration_lock()
{
    for (CALIBRATION_WINDOW* window = t_calibration_window; window != nullptr; window = window->m_outer) {
        // Windows of different interfaces can be nested on one thread. Charging the lock to
        // another interface's window would make that window unlock the wrong mutex.
        if (window->m_iface != this) continue;
        thr_mutex_lock(m_mutex);
        // Counted after the lock has succeeded, so the window never unlocks more than was taken.
        // The same thread may lock again before the window closes, as add_simulation_seconds does
        // inside simulate, so the mutex has to allow repeated locking by its holder.
        ++window->m_locks;
        return;
    }
}

void ZEB_SIMULATION_INTERFACE::count_simulation()
{
    THR_SCOPED_MUTEX lock(m_mutex);
    ++m_simulation_count;
}

std::uint32_t ZEB_SIMULATION_INTERFACE::get_simulation_count() const
{
    THR_SCOPED_MUTEX lock(m_mutex);
    return m_simulation_count;
}

double ZEB_SIMULATION_INTERFACE::get_simulation_seconds() const
{
    THR_SCOPED_MUTEX lock(m_mutex);
    return m_simulation_seconds;
}

// ---- slots without a shared body ---------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::get_output_enable_results(const PAK_PIN*)
{
    // A call that ends up in this body is a programming error. The null after it just completes
    // the function, since internal errors do not return; the next three bodies follow the same
    // pattern.
    ZEB_INTERNAL_ERROR("Cannot get output enable results", ZEB_SIMULATION_INTERFACE_HEADER_SOURCE);
    return nullptr;
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::get_input_timing_results(const PAK_PIN*, ZEB_PORT_ENUM)
{
    ZEB_INTERNAL_ERROR("Cannot get input timing results", ZEB_SIMULATION_INTERFACE_HEADER_SOURCE);
    return nullptr;
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::get_input_timing_results(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Cannot get input timing results", ZEB_SIMULATION_INTERFACE_HEADER_SOURCE);
    return nullptr;
}

float ZEB_SIMULATION_INTERFACE::get_input_cap(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unsupported", ZEB_SIMULATION_INTERFACE_HEADER_SOURCE);
    return 0.0f;
}

ZEB_MICRO_TNODES_DAG* ZEB_SIMULATION_INTERFACE::get_simulation_models()
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // The models have to be loaded before the graph is fetched from the builder, so these two
    // calls must keep their order.
    builder->load_simulation_models();
    return builder->get_micro_tnodes_dag();
}

// Without a cache or a manager body the answer is false, and new_results then allocates the
// ordinary kind of results.
bool ZEB_SIMULATION_INTERFACE::is_ibis_flow() const
{
    const ZEB_MANAGER_BODY* body = m_simulation_cache != nullptr ? m_simulation_cache->get_manager_body() : nullptr;
    return body != nullptr && body->is_ibis_flow();
}

// The voltage simulate_single_ended passes to its operating point runs. The calibration search
// passes its own 3.3 and does not call this, so changing the value here leaves calibration as it
// was.
double ZEB_SIMULATION_INTERFACE::get_op_point_voltage(const PAK_PIN*) { return 3.3; }

// ---- per-thread simulators, dumps, error codes --------------------------------------------

WERBO_WAVSIM_SIMULATOR* ZEB_SIMULATION_INTERFACE::get_thread_simulator()
{
    // The simulator is created on a thread's first request and kept in the thread's local data, so
    // threads do not share one and callers must not delete it. A thread without local data gets
    // null, which the callers in this code treat as an internal error.
    ZEB_THREAD_LOCAL_DATA* tld = zeb_get_thread_local_data();
    if (tld == nullptr) return nullptr;
    if (tld->simulator == nullptr) {
        // The nothrow form returns null when memory runs out, which is what lets the check on the
        // next line report it in place of a bad_alloc.
        tld->simulator = new (std::nothrow) WERBO_WAVSIM_SIMULATOR();
        if (tld->simulator == nullptr) ZEB_INTERNAL_ERROR("tld->simulator != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
        if (zeb_get_verbose_level() != 0)
            zeb_debug_printf("Creating a simulator object (0x%p) for thread 0x%p", static_cast<void*>(tld->simulator),
                             thr_thread_self());
    }
    if (zeb_get_verbose_level() >= 1000)
        zeb_debug_printf("Thread 0x%p is using simulator object 0x%p", thr_thread_self(),
                         static_cast<void*>(tld->simulator));
    return tld->simulator;
}

// Builds pin, board, kind of run, simulation type and process model into one lower-case name
// without an extension. For a pin "A/1" in a plain rise run it gives "a_1_", the board text,
// "_rise.", the type text, a dot and the process model text. The cast to unsigned char keeps bytes
// above 0x7f, which would otherwise look negative and be replaced as control characters.
std::string ZEB_SIMULATION_INTERFACE::get_dump_file_base_name(const ZEB_SIMULATION_SETUP* setup,
                                                              const PAK_PIN* pin) const
{
    std::string name = pin->get_pin_name();
    // The pin name is the user's: it never leaves the working folder.
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    name += "_";
    // The order of the tests that follow matters. The eye diagram is asked first, so such a setup
    // is named by its end whatever its type, and the plain rise or fall suffix is left for setups
    // that match none of the special cases.
    name += zeb_get_debug_string(setup->get_board_type());
    if (setup->is_for_eye_diagram_waveform())
        name += setup->eye_diagram_far_end() ? "_far_end" : "_near_end";
    else if (setup->get_type() == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP)
        name += setup->is_rise() ? "_pulldown" : "_pullup";
    else if (setup->get_type() == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP)
        name += "_pwr_gnd_clamp";
    else if (setup->is_parallel_oct())
        name += "_parallel_oct";
    else
        name += setup->is_rise() ? "_rise" : "_fall";
    name += ".";
    name += zeb_get_debug_string(setup->get_type());
    name += ".";
    // The process model text keeps dumps of different process models apart. It stays empty when
    // the cache, the manager body or the process model is missing.
    const ZEB_MANAGER_BODY* body = m_simulation_cache != nullptr ? m_simulation_cache->get_manager_body() : nullptr;
    if (body != nullptr && body->get_process_model() != nullptr) name += body->get_process_model()->get_yem_string();
    return gen_tolower(name);
}

FILE* ZEB_SIMULATION_INTERFACE::open_waveform_dump_file(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) const
{
    // The waveform file is opened without appending, so a repeated run of the same setup and pin
    // replaces the earlier dump. The caller owns the handle and must close it.
    FILE* file_ptr = fio_fopen_atomically(get_dump_file_base_name(setup, pin) + ".tr0", false);
    if (file_ptr == nullptr) ZEB_INTERNAL_ERROR("file_ptr != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    return file_ptr;
}

// Works like the waveform dump, but the caller decides whether to append, so that measurements of
// several runs can be collected in one file. The caller closes the handle.
FILE* ZEB_SIMULATION_INTERFACE::open_measurement_dump_file(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                           bool append) const
{
    FILE* file_ptr = fio_fopen_atomically(get_dump_file_base_name(setup, pin) + ".mt", append);
    if (file_ptr == nullptr) ZEB_INTERNAL_ERROR("file_ptr != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    return file_ptr;
}

// Translates the engine's code into the results' own set of codes. It records the reason alone;
// the success flag is set separately by the simulation functions.
void ZEB_SIMULATION_INTERFACE::set_error_code_from_engine(ZEB_SIMULATION_RESULTS* results, int code) const
{
    if (results == nullptr) ZEB_INTERNAL_ERROR("sim_results != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    switch (code) {
    case WERBO_OK: results->set_error_code(ZEB_ERROR_CODE_OK); break;
    case WERBO_SINGULAR_MATRIX: results->set_error_code(ZEB_ERROR_CODE_SINGULAR_MATRIX); break;
    case WERBO_NODE_VOLTAGE_OUT_OF_RANGE: results->set_error_code(ZEB_ERROR_CODE_NODE_VOLTAGE_OUT_OF_RANGE); break;
    case WERBO_TIMESTEP_TOO_SMALL: results->set_error_code(ZEB_ERROR_CODE_TIMESTEP_TOO_SMALL); break;
    case WERBO_DC_FAILURE: results->set_error_code(ZEB_ERROR_CODE_DC_FAILURE); break;
    // An unknown code is logged and the results keep the error code they had, so callers must not
    // rely on this function to mark a failure.
    default: zeb_debug_printf("Could not convert t_werbo_error_code (%d) to ZEB type", code); break;
    }
}

// ---- on-chip termination ----------------------------------------------------------------

double ZEB_SIMULATION_INTERFACE::get_oct_table_resistance(int oct_setting, bool parallel)
{
    // The index is the setting minus the first setting of its table: series setting 16 reads entry
    // 2, 48 ohms, and parallel setting 40 reads entry 3, 34 ohms. Entries must stay in setting
    // order, and the range checks must change with the table's length.
    static const double series[] = {34, 40, 48, 60, 80, 120, 240, 25, 50}; // settings 14-22
    static const double parallel_high[] = {120, 20, 30, 34, 40, 48, 60, 80, 240}; // settings 37-45
    if (!parallel) return oct_setting >= 14 && oct_setting <= 22 ? series[oct_setting - 14] : -1.0;
    // Setting 23 is a parallel setting outside the 37-45 range and is handled before the table.
    // Asked as a series setting it gives -1, like other settings outside 14-22.
    if (oct_setting == 23) return 50;
    return oct_setting >= 37 && oct_setting <= 45 ? parallel_high[oct_setting - 37] : -1.0;
}

double ZEB_SIMULATION_INTERFACE::get_calibrated_oct_resistance(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("pin_setup != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin->get_output_oct_impedance();
    const double ohms = get_oct_table_resistance(oct, setup->is_parallel_oct());
    // The table marks an unsupported setting with -1. It is stopped here because a negative
    // resistance must not reach a caller as a result.
    if (ohms < 0) oct_error("Auto-calibration not supported for %s", oct_text(oct).c_str());
    return ohms;
}

// Finds the two codes by successive approximation. The buffer drives the pin against a resistor of
// the target value to the opposite rail; when both have the same impedance they divide the supply
// in half. The pin voltage thus tells whether a trial code is too strong. The caller's pin is not
// changed: the search works on its own copy and returns the result in codes.
void ZEB_SIMULATION_INTERFACE::auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup,
                                                  const PAK_PIN* pin)
{
    PIN_COPY copy = copy_pin(oracle_of(pin), pin);
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = copy->get_output_oct_impedance();
    // For series setting 19 the table gives 120, which the lines below raise to 240 for the
    // search. The other settings are used as the table gives them.
    double target = get_oct_table_resistance(oct, setup->is_parallel_oct());
    if (target < 0) oct_error("Auto-calibration not supported for %s", oct_text(oct).c_str());
    // The search drives the strongest series setting against twice its value.
    if (!setup->is_parallel_oct() && oct == 19) target = 240;
    // Done after the target has been looked up. Value 1 has no entry in the table, so switching
    // the copy off any earlier would make the lookup fail.
    copy->set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(OCT_UNCALIBRATED_OFF));
    // Index of the highest bit of each code. A width of 4 gives 3, so the search tries bits 3 down
    // to 0; a width of 0 gives -1, the loop does not run and the code stays 0.
    const int top1 = copy->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(PAD_INT_OCT_CODE1_BITS)) - 1;
    const int top2 = copy->get_pad_property(static_cast<DEV_PAD_INT_DATA_ENUM>(PAD_INT_OCT_CODE2_BITS)) - 1;
    int code1 = 0, code2 = 0;

    // The search has a fixed setup of its own: no board, nominal corner, no switching. From the
    // caller's setup it takes nothing but whether the termination is parallel, so the codes do not
    // depend on the caller's board, corner or eye period.
    ZEB_SIMULATION_SETUP search(ZEB_SIMULATION_TYPE_AIOT);
    search.set_board_type(ZEB_BOARD_MODEL_TYPE_NONE);
    search.set_package_type(ZEB_PACKAGE_MODEL_TYPE_5SEG);
    search.set_corner(ZEB_CORNER_NOMINAL);
    search.set_eye_diagram_period(-1.0);
    search.is_enable(true);
    search.track_measurements(true);
    search.eye_diagram_far_end(true);
    search.is_switching(false);

    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // Stays in force until the function returns and so covers each netlist built by the search. It
    // is declared after the copy it refers to, so it is destroyed before that copy.
    const ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS stored_bits(builder, copy.get());
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    if (simulator == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // Gives the decision levels for both searches, which are fractions of this supply.
    const double vccio = builder->get_supply_voltage(copy.get(), SUPPLY_VCCIO);

    // V(pin) with the copy at CODES against the target to TO.
    auto pin_voltage = [&](const char* to) {
        // The lambda captures the codes by reference, so each call applies the bits as they stand
        // now. A new netlist is built for each trial because the bits affect how the buffer is
        // built.
        copy->set_bit_settings({code1, code2});
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(build_netlist(&search, copy.get()));
        // This resistor is the other half of the divider. With a target of 50 ohms, a buffer of 50
        // ohms and a supply of 1.5 V the pin settles at 0.75 V; a stronger buffer moves it toward
        // the rail it drives.
        netlist->create_resistor(netlist->get_node_by_name("pin", true), netlist->get_node_by_name(to, true), target,
                                 "", 0);
        // There is no results object to carry an error code here, and a code found from a failed
        // analysis would be meaningless, so a failure is fatal. The transient and sweep runs
        // report theirs through the results instead.
        if (simulator->run_op_point_analysis(netlist.get(), 3.3, true) != WERBO_OK)
            ZEB_INTERNAL_ERROR("op_point_error == WERBO_OK", ZEB_SIMULATION_INTERFACE_SOURCE);
        return netlist->get_node_voltage_by_name("pin");
    };
    // The setup before a falling edge holds the output high, so the pull-up side is measured
    // against a resistor to ground. The second code is still 0 during this search.
    search.is_rise(false);
    // Sets each bit from the top and clears it again if the pin rises above the level, meaning the
    // drive is too strong. The last bit may overshoot to 0.525 of the supply, which lets the
    // result round up. With 3 bits and 2 V the levels are 1.0, 1.0 and 1.05: if 100 gives 1.2 it
    // is cleared, 010 at 0.9 is kept, 011 at 1.03 is kept, and the code is 3.
    for (int b = top1; b >= 0; --b) {
        code1 |= 1 << b;
        const double v = pin_voltage("gnd");
        if ((b > 0 && v > 0.5 * vccio) || (b == 0 && v > 0.525 * vccio)) code1 &= ~(1 << b);
    }
    // The mirror image for the pull-down side: the output is held low, the resistor goes to vccn,
    // and the first code keeps the value just found.
    search.is_rise(true);
    // Here too strong means too low a voltage, so a bit is cleared when the pin falls below half
    // the supply. The last bit is allowed down to 0.475 of it: with 2 V the levels are 1.0 for the
    // upper bits and 0.95 for bit 0.
    for (int b = top2; b >= 0; --b) {
        code2 |= 1 << b;
        const double v = pin_voltage("vccn");
        if ((b > 0 && v < 0.5 * vccio) || (b == 0 && v < 0.475 * vccio)) code2 &= ~(1 << b);
    }
    codes = {code1, code2};
}

// Starts from a rough value chosen by current strength, replaces it with one computed from the
// netlist's voltages where that is possible, then adjusts for slew rate and limits the result. The
// netlist needs a solved operating point, since its node voltages are read.
double ZEB_SIMULATION_INTERFACE::estimate_output_impedance(WERBO_WAVSIM_NETLIST* netlist,
                                                           const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                           bool is_pulldown)
{
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    const int strength = static_cast<int>(pin->get_current_strength());
    // Used for strengths outside the ranges below. It equals the upper limit in the last line, so
    // it passes through unchanged if nothing else applies.
    double z = 200;
    if (strength == 5)
        z = 150;
    else if (strength == 6)
        z = 130;
    else if (strength >= 7 && strength <= 9)
        z = 100;
    else if (strength >= 10 && strength <= 12)
        z = 75;
    else if (strength >= 13 && strength <= 16)
        z = 50;

    // The package model is allocated just to read its series resistance and is destroyed straight
    // after. The value has to be copied out first, because the cast pointer refers to the same
    // object.
    ZEB_PACKAGE_MODEL* package = ZEB_FACTORY::allocate_package_model(pin, setup);
    if (package == nullptr) ZEB_INTERNAL_ERROR("pkg_model != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    const auto* rlc = dynamic_cast<const ZEB_RLC_PACKAGE_MODEL*>(package);
    // A package that is not of the RLC kind, or that has no segments, gives 0, which skips the
    // computation from voltages and keeps the value chosen by strength.
    const double r_package = rlc != nullptr && rlc->get_num_segments() > 0 ? rlc->get_r() : 0.0;
    ZEB_FACTORY::destroy(package);

    if (r_package > 0) {
        const double v_vccn = netlist->get_node_voltage_by_name("vccn");
        const double v_pin = netlist->get_node_voltage_by_name("pin");
        const double v_pad = netlist->get_node_voltage_by_name("pad");
        // The package resistance serves as a current probe. With 0.5 ohms, 0.300 V at the pin and
        // 0.305 V at the pad the current is 10 mA, and a pull-down comes to 0.305 / 0.01 = 30.5
        // ohms.
        const double current = std::fabs((v_pin - v_pad) / r_package);
        // Currents of 0.5 mA or less are ignored: the quotient would be huge or a division by
        // zero. A pull-down is measured from the pad to ground, a pull-up from vccn to the pad.
        if (current > 0.0005) z = is_pulldown ? std::fabs(v_pad / current) : std::fabs((v_vccn - v_pad) / current);
    }
    // Slower settings raise low impedances. From 50 ohms, slew 1 or 2 gives 0.87 * 50 + 17 = 60.5
    // and slew 3 gives 0.8 * 50 + 28 = 68. The listed standards ignore the estimate and take a
    // constant; other slew values leave it alone.
    if (pin->has_split_io_atom()) {
        const int slew = static_cast<int>(pin->get_slew_rate());
        const int standard = static_cast<int>(pin->get_io_standard());
        const bool fixed = standard == 14 || standard == 50 || standard == 51 || standard == 52 || standard == 74 ||
                           standard == 75;
        if (slew == 1 || slew == 2)
            z = fixed ? 130 : 0.87 * z + 17;
        else if (slew == 3)
            z = fixed ? 150 : 0.8 * z + 28;
    }
    // The result lies between 15 and 200. A value above 200 is treated as unusable and becomes
    // 130, not 200, while one below 15 is raised to 15: 500 gives 130, 200 stays 200 and 10 gives
    // 15.
    return z > 200 ? 130 : std::max(z, 15.0);
}

// ---- netlists --------------------------------------------------------------------------

WERBO_WAVSIM_NETLIST* ZEB_SIMULATION_INTERFACE::build_netlist_by_kind(const ZEB_SIMULATION_SETUP* setup,
                                                                      const PAK_PIN* pin)
{
    // True and pseudo differential are told apart only once the pin is known to be differential.
    // The netlist is returned unflushed, so that build_netlist_key can add to it; the caller owns
    // it and checks for null.
    if (!pin->is_differential()) return build_single_ended_netlist(setup, pin);
    return pin->is_true_differential() ? build_true_differential_netlist(setup, pin)
                                       : build_pseudo_differential_netlist(setup, pin);
}

WERBO_WAVSIM_NETLIST* ZEB_SIMULATION_INTERFACE::build_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    GEN_PROFILER profiler("ZEB", "Build netlist");
    WERBO_WAVSIM_NETLIST* netlist = build_netlist_by_kind(setup, pin);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // The flush comes after the whole circuit is built. Ownership of the netlist passes to the
    // caller, and the callers here hold it in a unique_ptr.
    netlist->flush();
    return netlist;
}

// Builds a netlist that identifies a simulation without running it. For calibrated termination the
// real codes would need a full search, so all bits are set on a copy and resistors of the target
// value are added in their place. Pins that differ in their termination target then still get
// different keys. The caller owns the netlist.
WERBO_WAVSIM_NETLIST* ZEB_SIMULATION_INTERFACE::build_netlist_key(const ZEB_SIMULATION_SETUP* setup,
                                                                  const PAK_PIN* pin)
{
    GEN_PROFILER profiler("ZEB", "Build netlist key");
    PAK_ORACLE* oracle = oracle_of(pin);
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM output_oct = pin->get_output_oct_impedance();
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM input_oct = pin->get_input_oct_impedance();
    PIN_COPY copy(nullptr, PIN_COPY_DELETER{oracle});
    // With auto-calibration off, or with no calibrated or parallel termination, the copy stays
    // empty and the caller's own pin with its real bits goes into the key.
    if (m_use_oct_auto_calibration && (HEP_ATOM_IO::is_calibrated_oct(output_oct) || setup->is_parallel_oct())) {
        copy = copy_pin(oracle, pin);
        copy->set_all_bits();
    }
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(build_netlist_by_kind(setup, copy ? copy.get() : pin));
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    if (copy) {
        WERBO_NODE* pin_node = netlist->get_node_by_name("pin", true);
        WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
        WERBO_NODE* vccn = netlist->get_node_by_name("vccn", true);
        // Parallel termination is written as two resistors of the table value, one to each rail:
        // input setting 40 adds 34 ohms to vccn and 34 ohms to gnd. A pin whose input termination
        // is off gets neither.
        if (setup->is_parallel_oct() && input_oct != OCT_UNCALIBRATED_OFF) {
            const double ohms = get_oct_table_resistance(input_oct, true);
            if (ohms < 0) oct_error("Unknown calibrated OCT setting: '%s'", oct_text(input_oct).c_str());
            netlist->create_resistor(pin_node, vccn, ohms, "pullup", 0);
            netlist->create_resistor(pin_node, gnd, ohms, "pulldown", 0);
        } else if (!setup->is_parallel_oct() && output_oct != OCT_UNCALIBRATED_OFF) {
            // Series termination is written as one resistor to ground: output setting 16 adds 48
            // ohms under the name "calibration".
            const double ohms = get_oct_table_resistance(output_oct, false);
            if (ohms < 0) oct_error("Unknown calibrated OCT setting: '%s'", oct_text(output_oct).c_str());
            netlist->create_resistor(pin_node, gnd, ohms, "calibration", 0);
        }
        // The copy was needed to build the circuit. The measurements below are generated from the
        // caller's pin, so the copy can go back to its oracle now.
        copy.reset();
    }
    // An eye diagram's results depend on its period as much as on the
    // circuit: each period is its own entry.
    if (setup->is_eye_diagram()) {
        netlist->get_serialized_netlist().add_token("eye_period");
        netlist->get_serialized_netlist().add_value_token(setup->get_eye_diagram_period());
    }
    if (m_enable_measurement_serialization) {
        // What is measured is part of the key too, so a result stored for one set of measurements
        // is not taken for another. The order, rise and then fall, is fixed because the same
        // tokens in another order would form a different key. An edge without measurements adds
        // nothing.
        for (bool rise : {true, false}) {
            const ZEB_SIMULATION_SETUP edge = with_rise(setup, rise);
            std::unique_ptr<WERBO_MEASUREMENT_SET> measurements(
                pin->is_differential() ? generate_differential_measurements(&edge, pin, netlist.get(), nullptr)
                                       : generate_single_ended_measurements(&edge, pin, netlist.get(), nullptr));
            if (measurements != nullptr) measurements->serialize_measurements(netlist->get_serialized_netlist());
        }
    }
    netlist->flush();
    return netlist.release();
}

// ---- simulation ------------------------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::new_results() const
{
    // The IBIS flow has its own kind of results, so simulation functions get theirs here and do
    // not allocate them directly. The caller takes ownership.
    ZEB_SIMULATION_RESULTS* retval = ZEB_FACTORY::allocate_simulation_results(is_ibis_flow());
    if (retval == nullptr) ZEB_INTERNAL_ERROR("retval != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    return retval;
}

// Calibrates a copy of the pin if its output termination calls for it, then hands over to
// dispatch. The caller's pin is never modified. The caller owns the returned results, which are
// also returned when the simulation fails.
ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::simulate(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    GEN_PROFILER profiler("ZEB", "Simulate I/O buffer");
    GEN_STOPWATCH stopwatch;
    stopwatch.start();
    PAK_ORACLE* oracle = oracle_of(pin);
    // Closes after the copy is gone: releases what the calibration locked.
    CALIBRATION_WINDOW window(this);
    PIN_COPY copy(nullptr, PIN_COPY_DELETER{oracle});
    // Declared after the copy so that it is destroyed first, while the pin it refers to still
    // exists. It must last until dispatch returns, which is why it is not local to the block
    // below.
    std::optional<ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS> stored_bits;
    const PAK_PIN* simulated = pin;
    if (m_use_oct_auto_calibration && HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance())) {
        copy = copy_pin(oracle, pin);
        const bool vbias = copy->is_veltrim_bcm_pin() && copy->test_device_trait(TRAIT_BCM_VBIAS);
        PAK_INT_PAIR codes{0, 0};
        // Given the caller's pin, not the copy, because the search makes a working copy of its own
        // and needs the original termination setting to find the target.
        auto_calibrate_oct(codes, setup, pin);
        const bool pseudo_open_drain = setup->is_parallel_oct() && pin->is_pseudo_open_drain_io_std();
        // Parallel termination adapts the codes found. A pseudo open drain standard keeps the
        // first code whole and drops the second. Otherwise both are halved, (13,10) becoming
        // (6,5), unless the pin has the bias trait, where they stay whole and are stored as bias
        // bits by the call below.
        if (setup->is_parallel_oct()) {
            if (pseudo_open_drain) {
                codes.second = 0;
            } else if (!vbias) {
                codes.first >>= 1;
                codes.second >>= 1;
            }
        }
        simulated = adopt_calibrated_codes(copy.get(), codes, setup->is_parallel_oct() && !pseudo_open_drain && vbias,
                                           stored_bits);
    }
    // Both pins are passed on: the original names the run in the verbose message, and the
    // calibrated one, or the same pin if nothing was calibrated, is simulated.
    ZEB_SIMULATION_RESULTS* results = dispatch(setup, pin, simulated);
    stopwatch.stop();
    // The stopwatch has run since the start of simulate, so the total includes calibration as well
    // as the simulation itself.
    add_simulation_seconds(stopwatch.lap_time(6));
    return results;
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::dispatch(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                           const PAK_PIN* simulated)
{
    if (m_verbose) {
        const ZEB_MANAGER_BODY* body = m_simulation_cache != nullptr ? m_simulation_cache->get_manager_body() : nullptr;
        const std::string corner =
            body != nullptr && body->get_process_model() != nullptr ? body->get_process_model()->get_yem_string() : "";
        zeb_debug_printf("Simulating '%s' in corner '%s'...", pin->get_pin_name().c_str(), corner.c_str());
    }
    const int type = setup->get_type();
    // The sweep types are tested before the kind of pin, so a differential pin also takes the
    // sweep path for them. The sweep functions then choose the matching traces themselves.
    if (type == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP) return simulate_output_ibis_curves(setup, simulated);
    if (type == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP || type == ZEB_SIMULATION_TYPE_PARALLEL_OCT)
        return simulate_clamp_ibis_curve(setup, simulated);
    if (simulated->is_differential()) return simulate_differential(setup, simulated);
    return simulate_single_ended(setup, simulated);
}

const PAK_PIN* ZEB_SIMULATION_INTERFACE::adopt_calibrated_codes(
    PAK_PIN* copy, PAK_INT_PAIR codes, bool vbias, std::optional<ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS>& stored_bits)
{
    // The codes go to either the bias bits or the ordinary bits, never both; the caller decides
    // which.
    if (vbias)
        copy->set_vbias_bit_settings(codes);
    else
        copy->set_bit_settings(codes);
    zeb_debug_printf("Calibrated OCT bit settings for '%s' are (%u,%u)", copy->get_pin_name().c_str(),
                     static_cast<unsigned>(codes.first), static_cast<unsigned>(codes.second));
    // The codes hold for this copy only; other pins keep their bits.
    stored_bits.emplace(get_netlist_builder(), copy);
    return copy;
}

void ZEB_SIMULATION_INTERFACE::add_simulation_seconds(double seconds)
{
    THR_SCOPED_MUTEX lock(m_mutex);
    m_simulation_seconds += seconds;
}

// Builds a netlist for each edge, solves both operating points, then runs both transients. A
// failed step skips the steps after it in that chain, and the results are returned with success
// set to false. The unique_ptrs free the netlists and results if an exception passes through.
ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::simulate_single_ended(const ZEB_SIMULATION_SETUP* setup,
                                                                        const PAK_PIN* pin)
{
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(new_results());
    const ZEB_SIMULATION_SETUP rise = with_rise(setup, true), fall = with_rise(setup, false);
    std::unique_ptr<WERBO_WAVSIM_NETLIST> rise_netlist(build_netlist(&rise, pin));
    std::unique_ptr<WERBO_WAVSIM_NETLIST> fall_netlist(build_netlist(&fall, pin));
    get_netlist_builder();
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    if (simulator == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);

    bool success = true;
    for (WERBO_WAVSIM_NETLIST* netlist : {rise_netlist.get(), fall_netlist.get()}) {
        // The solved starting state supplies the output levels stored below. The loop stops at the
        // first failure so that its error code is not overwritten by the second netlist.
        const int code = simulator->run_op_point_analysis(netlist, get_op_point_voltage(pin), true);
        if (code != WERBO_OK) {
            set_error_code_from_engine(results.get(), code);
            success = false;
            break;
        }
    }
    if (success) {
        double rise_end = get_simulation_end_time(&rise, pin, rise_netlist.get());
        double fall_end = get_simulation_end_time(&fall, pin, fall_netlist.get());
        // An eye diagram needs both edges over the same time span of at least two periods. With a
        // period of 2 ns and end times of 3 and 3.5 ns both become 4 ns; with 5 ns for one edge
        // both become 5.
        if (setup->is_eye_diagram()) {
            const double end = std::max({2 * setup->get_eye_diagram_period(), rise_end, fall_end});
            rise_end = fall_end = end;
        }
        results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, rise_end);
        results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, fall_end);
        // A rising edge starts low and a falling edge starts high, so the low levels come from the
        // rise netlist and the high levels from the fall netlist. They are read before the
        // transients run on the same netlists.
        results->set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN, rise_netlist->get_node_voltage_by_name("pin"));
        results->set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN, fall_netlist->get_node_voltage_by_name("pin"));
        results->set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FAR_END, rise_netlist->get_node_voltage_by_name("far_end"));
        results->set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FAR_END, fall_netlist->get_node_voltage_by_name("far_end"));
        // The && skips the falling edge when the rising one has failed.
        success = run_single_ended_transient(&rise, pin, rise_netlist.get(), results.get()) &&
                  run_single_ended_transient(&fall, pin, fall_netlist.get(), results.get());
    }
    if (!success) zeb_debug_printf("%s", simulator->get_werbo_error_message());
    if (setup->is_eye_diagram()) {
        // The near end is computed first and then the far end, each from its own copy of the
        // setup, and both store into the same results.
        for (bool far_end : {false, true}) {
            ZEB_SIMULATION_SETUP eye = *setup;
            eye.is_for_eye_diagram_waveform(true);
            eye.eye_diagram_far_end(far_end);
            compute_eye_diagram(&eye, pin, results.get());
        }
    }
    results->set_success(success);
    return results.release();
}

void ZEB_SIMULATION_INTERFACE::dump_waveform_set(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                 const WERBO_WAVSIM_WAVEFORM_SET* set) const
{
    // The handle is opened and closed within this function. The file name comes from the setup, so
    // rise and fall setups have to be passed separately to get separate files.
    FILE* file = open_waveform_dump_file(setup, pin);
    set->write_waveform_to_csdf(file, 0.0f, 0.0f);
    std::fclose(file);
}

bool ZEB_SIMULATION_INTERFACE::run_ibis_sweep(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                              WERBO_WAVSIM_NETLIST* netlist, WERBO_WAVSIM_WAVEFORM_SET* set,
                                              double vccio, ZEB_SIMULATION_RESULTS* results)
{
    // Runs on the calling thread's simulator. Traces must already be in the waveform set, because
    // the sweep fills what has been registered there.
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    int code = WERBO_OK;
    {
        GEN_PROFILER profiler("ZEB", "simulator->run_dc_sweep_analysis");
        // Steps the source Vpin from -vccio to twice vccio, the range IBIS tables cover, so the
        // clamps beyond both rails are included. With 1.8 V that is -1.8 to 3.6 V in steps of 0.1.
        code = simulator->run_dc_sweep_analysis(netlist, "Vpin", -vccio, 2 * vccio, 0.1, set, nullptr);
    }
    (void)setup;
    (void)pin;
    // A failed sweep is reported through the error code and a false return, not as an internal
    // error, so the caller can still return results.
    if (code != WERBO_OK) set_error_code_from_engine(results, code);
    return code == WERBO_OK;
}

ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::simulate_output_ibis_curves(const ZEB_SIMULATION_SETUP* setup,
                                                                              const PAK_PIN* pin)
{
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(new_results());
    const ZEB_SIMULATION_SETUP rise = with_rise(setup, true), fall = with_rise(setup, false);
    std::unique_ptr<WERBO_WAVSIM_NETLIST> rise_netlist(build_netlist(&rise, pin));
    std::unique_ptr<WERBO_WAVSIM_NETLIST> fall_netlist(build_netlist(&fall, pin));
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // Uses the supply at the corner of this setup, since it sets the sweep range. The calibration
    // search calls the form without a corner.
    const double vccio = builder->get_supply_voltage(pin, setup->get_corner(), SUPPLY_VCCIO);
    if (get_thread_simulator() == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    // Shared ownership lets the results keep the waveforms after this function has returned, when
    // the setup asks for them to be saved.
    auto rise_set = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    auto fall_set = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    // Both sets get their traces before either sweep starts. The choice follows the pin, as the
    // sweep path serves differential pins too.
    for (auto [netlist, set] : {std::pair(rise_netlist.get(), rise_set.get()), std::pair(fall_netlist.get(), fall_set.get())}) {
        if (pin->is_differential())
            add_differential_traces(setup, netlist, set);
        else
            add_single_ended_traces(setup, netlist, set);
    }
    zeb_debug_printf("Simulating pullup IBIS curve of single-ended pin '%s'", pin->get_pin_name().c_str());
    bool success = run_ibis_sweep(&rise, pin, rise_netlist.get(), rise_set.get(), vccio, results.get());
    // The second sweep is skipped after a failure, so the error code of the first one is kept.
    if (success) {
        zeb_debug_printf("Simulating pulldown IBIS curve of single-ended pin '%s'", pin->get_pin_name().c_str());
        success = run_ibis_sweep(&fall, pin, fall_netlist.get(), fall_set.get(), vccio, results.get());
    }
    results->set_success(success);
    if (m_dump_waveforms) {
        dump_waveform_set(&rise, pin, rise_set.get());
        dump_waveform_set(&fall, pin, fall_set.get());
    }
    // Saved under the waveform kind of each edge's own setup, so the two curves do not replace
    // each other.
    if (setup->save_waveforms()) {
        results->set_waveform_data(rise.get_waveform_enum(), rise_set);
        results->set_waveform_data(fall.get_waveform_enum(), fall_set);
    }
    return results.release();
}

// The clamp curve takes one sweep of one netlist, built from the caller's setup as it is, with no
// rise and fall pair. Parallel termination runs also come through here.
ZEB_SIMULATION_RESULTS* ZEB_SIMULATION_INTERFACE::simulate_clamp_ibis_curve(const ZEB_SIMULATION_SETUP* setup,
                                                                            const PAK_PIN* pin)
{
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(new_results());
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(build_netlist(setup, pin));
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    const double vccio = builder->get_supply_voltage(pin, setup->get_corner(), SUPPLY_VCCIO);
    if (get_thread_simulator() == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", ZEB_SIMULATION_INTERFACE_SOURCE);
    auto set = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    if (pin->is_differential())
        add_differential_traces(setup, netlist.get(), set.get());
    else
        add_single_ended_traces(setup, netlist.get(), set.get());
    zeb_debug_printf("Simulating pwr/gnd clamp IBIS curve of single-ended pin '%s'", pin->get_pin_name().c_str());
    // The error code is stored by run_ibis_sweep and the success flag here, so both describe the
    // same run.
    results->set_success(run_ibis_sweep(setup, pin, netlist.get(), set.get(), vccio, results.get()));
    if (m_dump_waveforms) dump_waveform_set(setup, pin, set.get());
    if (setup->save_waveforms()) results->set_waveform_data(setup->get_waveform_enum(), set);
    return results.release();
}

void ZEB_SIMULATION_INTERFACE::add_single_ended_traces(const ZEB_SIMULATION_SETUP* setup,
                                                       WERBO_WAVSIM_NETLIST* netlist,
                                                       WERBO_WAVSIM_WAVEFORM_SET* waveform_set)
{
    // The true asks for the Vpin current on ramp boards in addition to the three nodes. The node
    // list and the print line name the same nodes and should be changed together.
    add_traces(setup, netlist, waveform_set, {"pad", "pin", "far_end"}, true, ".print_dc pin i@0(Vpin)\n\n",
               ".print pad pin far_end\n\n");
}

void ZEB_SIMULATION_INTERFACE::add_differential_traces(const ZEB_SIMULATION_SETUP* setup,
                                                       WERBO_WAVSIM_NETLIST* netlist,
                                                       WERBO_WAVSIM_WAVEFORM_SET* waveform_set)
{
    // Traces both legs of the pair, the second under names ending in "b". The false means that
    // ramp boards get no extra current trace here, unlike the single-ended case.
    add_traces(setup, netlist, waveform_set, {"pad", "padb", "pin", "pinb", "far_end", "far_endb"}, false,
               ".print_dc pin pinb i@0(Vpin)\n\n", ".print pad padb pin pinb far_end far_endb\n\n");
}
