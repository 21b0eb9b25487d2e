// Simulation managers: the body every family shares.
#include "vrl/zeb/zeb_manager.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_err/err_abnormal_exit.h"
#include "kfm_mem/mem_manager.h"
#include "vlg_kolv/kolv.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_simulation_interface.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"

#include <algorithm>
#include <cinttypes>
#include <memory>

namespace {
const char* const ZEB_MANAGER_SOURCE = "vrl/zeb/zeb_manager_body";
// Pads of this property belong to the dedicated configuration I/O.
constexpr int PAD_BOOL_DEDICATED_IO = 158;
constexpr auto TRAIT_REVISION_A = static_cast<DEV_DEVICE_TRAIT_ENUM>(34);

// Replaces a null name with an empty string, because the result is printed through %s, which must
// not receive null.
const char* family_text(DEV_FAMILY_ENUM family)
{
    const char* text = kolv_get_debug_string(family);
    return text != nullptr ? text : "";
}
// Counts the table's entries at compile time: each entry expands to +1, so three entries give 0 +1
// +1 +1 = 3. print_si_metrics uses the count as its loop bound, which needs enum values that run
// from 0 without gaps.
constexpr int DOUBLE_DATA_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_double_data.def"
#undef ZEB_ENUM_VALUE
    ;
constexpr int INTEGER_DATA_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_integer_data.def"
#undef ZEB_ENUM_VALUE
    ;

// Folds the letters A to Z alone and leaves other bytes unchanged, so the order of names does not
// depend on the locale.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

const char* corner_text(ZEB_CORNER_ENUM corner)
{
    switch (corner) {
    case ZEB_CORNER_SLOW: return "slow";
    case ZEB_CORNER_FAST: return "fast";
    case ZEB_CORNER_NOMINAL: return "nominal";
    default: ZEB_INTERNAL_ERROR("Corner not defined", ZEB_MANAGER_SOURCE);
    }
    return "";
}
} // namespace

// Orders names without regard to case: "PinA" and "pina" are equal, since neither is less than the
// other. When one name is the start of the other, the shorter comes first, so "io1" precedes
// "io10".
bool ZEB_PIN_NAME_LESS::operator()(const std::string& a, const std::string& b) const
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, bytes above 127 could count as negative and
        // sort before the letters.
        const auto x = static_cast<unsigned char>(fold(a[i]));
        const auto y = static_cast<unsigned char>(fold(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

ZEB_MANAGER::~ZEB_MANAGER() = default;

ZEB_MANAGER_BODY::ZEB_MANAGER_BODY()
    : m_family(ZEB_FACTORY::get_effective_family()),
      m_verbose_debug(cfg_is_on("zeb_verbose_debug_msgs", false)),
      m_regtest_mode(cfg_is_on("zeb_regtest_mode", false)),
      m_mutex(thr_mutex_create())
{
}

// Delegates to the default constructor, which sets the family, the switches and the mutex. Once
// that has finished, the object counts as constructed, so an exception in this body still runs the
// destructor and releases the mutex.
ZEB_MANAGER_BODY::ZEB_MANAGER_BODY(const ZEB_PROCESS_MODEL* model, bool ibis_flow, DEV_DEVICE_ENUM device)
    : ZEB_MANAGER_BODY()
{
    ZEB_ASSERT(model != nullptr, ZEB_MANAGER_SOURCE);
    m_process_model = ZEB_FACTORY::allocate_process_model(model);
    ZEB_ASSERT(m_process_model != nullptr, ZEB_MANAGER_SOURCE);
    m_device = device;
    m_ibis_flow = ibis_flow;
    // Comes last because the cache receives this manager, whose process model, device and flow
    // flag are set by then.
    m_simulation_cache = ZEB_FACTORY::allocate_simulation_cache(this, device);
}

void ZEB_MANAGER_BODY::report_statistics() const
{
    // The sum must not be zero, as it is the divisor below. With 3 simulated and 1 failed pin the
    // lines show 75.00% and 25.00%.
    if (zeb_get_verbose_level() != 0 && m_simulated_count + m_failed_count != 0) {
        const double simulated = 100.0 * m_simulated_count / (static_cast<double>(m_simulated_count) + m_failed_count);
        zeb_debug_printf("ZEB_MANAGER stats:");
        zeb_debug_printf("\t# I/Os with simulated results: %4u (%.2f%%)", m_simulated_count, simulated);
        zeb_debug_printf("\t# I/Os with failed results:    %4u (%.2f%%)", m_failed_count, 100.0 - simulated);
    }
    if (m_simulation_cache != nullptr)
        zeb_debug_printf("~ZEB_MANAGER_BODY is terminating with %u entries in its cache",
                         m_simulation_cache->get_number_of_cached_results());
}

// Releases what the manager owns and lets no exception out, since one leaving a destructor ends
// the program. Each factory call has its own try block, so a failure in one does not stop the
// releases after it. During an abnormal exit the debug output is left out.
ZEB_MANAGER_BODY::~ZEB_MANAGER_BODY()
{
    const bool quiet = err_is_in_abnormal_exit();
    const std::uint64_t memory_before = MEM_MANAGER::current_total_memory();
    if (!quiet) {
        try {
            report_statistics();
        } catch (...) {
        }
    }
    try {
        // The cache was created with a pointer to this manager, so it goes first, while the
        // process model, the helpers and the mutex still exist.
        ZEB_FACTORY::destroy(m_simulation_cache);
    } catch (...) {
    }
    m_simulation_cache = nullptr;
    try {
        ZEB_FACTORY::destroy(m_process_model);
    } catch (...) {
    }
    m_process_model = nullptr;
    delete m_oracle;
    m_oracle = nullptr;
    delete m_hep_io;
    m_hep_io = nullptr;
    if (!quiet) {
        try {
            // The unsigned difference is read as signed, so growth shows as a negative number: 100
            // bytes before and 150 after print as -50.
            const auto freed = static_cast<std::int64_t>(memory_before - MEM_MANAGER::current_total_memory());
            zeb_debug_printf("~ZEB_MANAGER_BODY freed %" PRId64 " bytes of memory", freed);
        } catch (...) {
        }
    }
    thr_mutex_destroy(m_mutex);
    m_mutex = nullptr;
    m_reverted_pins.clear();
}

std::uint8_t ZEB_MANAGER_BODY::add_reference()
{
    // The counter has eight bits; one more step from 255 would wrap to 0 and make a manager in use
    // look unreferenced.
    if (m_reference_count == UINT8_MAX) ZEB_INTERNAL_ERROR("m_reference_count < 255", ZEB_MANAGER_SOURCE);
    return ++m_reference_count;
}

// Returns the references that remain and deletes nothing itself. Going below zero is an internal
// error, because the counter would otherwise wrap to 255.
std::uint8_t ZEB_MANAGER_BODY::remove_reference()
{
    if (m_reference_count == 0) ZEB_INTERNAL_ERROR("m_reference_count > 0", ZEB_MANAGER_SOURCE);
    return --m_reference_count;
}

ZEB_PROCESS_ENUM ZEB_MANAGER_BODY::get_process() const
{
    ZEB_ASSERT(m_process_model != nullptr, ZEB_MANAGER_SOURCE);
    return m_process_model->get_process();
}

ZEB_TEMPERATURE_ENUM ZEB_MANAGER_BODY::get_temperature() const
{
    ZEB_ASSERT(m_process_model != nullptr, ZEB_MANAGER_SOURCE);
    return m_process_model->get_temperature();
}

// The increment reads and writes the counter, so the mutex keeps two threads from losing a count.
// report_statistics later uses this total and the one for simulated pins.
void ZEB_MANAGER_BODY::count_failed_pin()
{
    THR_SCOPED_MUTEX lock(m_mutex);
    ++m_failed_count;
}

void ZEB_MANAGER_BODY::count_simulated_pin()
{
    THR_SCOPED_MUTEX lock(m_mutex);
    ++m_simulated_count;
}

// Records a pin that post_messages is to report, together with its error code. The code is stored
// as a plain 32-bit number, so readers must cast the enum the same way before comparing.
void ZEB_MANAGER_BODY::add_reverted_pin(std::string pin_name, ZEB_ERROR_CODE_ENUM code)
{
    THR_SCOPED_MUTEX lock(m_mutex);
    m_reverted_pins.emplace(std::move(pin_name), static_cast<std::uint32_t>(code));
}

// Takes back an earlier entry, so that the pin is neither counted nor listed by post_messages.
void ZEB_MANAGER_BODY::remove_reverted_pin(const std::string& pin_name)
{
    THR_SCOPED_MUTEX lock(m_mutex);
    m_reverted_pins.erase(pin_name);
}

// Posts one parent message with the number of pins and the corner, and one child for each pin. The
// list is read without the mutex, so no thread may still be adding or removing pins. It is not
// cleared, so a second call reports the same pins again.
void ZEB_MANAGER_BODY::post_messages()
{
    if (m_reverted_pins.empty()) return;
    ZEB_ASSERT(m_process_model != nullptr, ZEB_MANAGER_SOURCE);
    const char* corner = corner_text(m_process_model->get_corner());
    std::unique_ptr<MSG_POST> parent(
        zeb_msg_unable_to_simulate_pins(static_cast<int>(m_reverted_pins.size()), corner));
    for (const auto& [pin, code] : m_reverted_pins) {
        // An incomplete measurement gets the message with an explanation; every other code gets
        // the plain one.
        parent->add_msg(code == static_cast<std::uint32_t>(ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE)
                            ? zeb_msg_reverting_to_default_board_trace_model_with_explanation(pin)
                            : zeb_msg_reverting_to_default_board_trace_model(pin));
    }
    parent->post();
}

void ZEB_MANAGER_BODY::print_si_metrics(const PAK_PIN* pin, const ZEB_SIMULATION_RESULTS* results) const
{
    if (!cfg_is_on("zeb_print_si_metrics", false)) return;
    ZEB_ASSERT(pin != nullptr, ZEB_MANAGER_SOURCE);
    ZEB_ASSERT(results != nullptr, ZEB_MANAGER_SOURCE);
    // Held until the method returns, so that another thread using the library mutex cannot print
    // in the middle of this pin's block.
    THR_SCOPED_MUTEX lock(zeb_get_library_mutex());
    const std::string name = pin->get_pin_name();
    // The rule grows with the name to match the heading, whose fixed text and quotes take 21
    // characters; a name of four letters makes a heading of 25.
    const std::string separator = "---------------------" + std::string(name.size(), '-');
    zeb_debug_printf("%s", separator.c_str());
    zeb_debug_printf("SI Metrics for pin \"%s\"", name.c_str());
    zeb_debug_printf("%s", separator.c_str());
    for (int key = 0; key < DOUBLE_DATA_COUNT; ++key) {
        const auto data = static_cast<ZEB_DOUBLE_DATA_ENUM>(key);
        print_double_metric(results, data, zeb_get_user_string(data));
    }
    for (int key = 0; key < INTEGER_DATA_COUNT; ++key) {
        const auto data = static_cast<ZEB_INTEGER_DATA_ENUM>(key);
        print_integer_metric(results, data, zeb_get_user_string(data));
    }
}

// A metric the simulation did not produce is left out of the list, not printed as zero.
void ZEB_MANAGER_BODY::print_double_metric(const ZEB_SIMULATION_RESULTS* results, ZEB_DOUBLE_DATA_ENUM key,
                                           const char* label) const
{
    if (results->has_double_data(key)) zeb_debug_printf("%-40s %e", label, results->get_double_data(key));
}

void ZEB_MANAGER_BODY::print_integer_metric(const ZEB_SIMULATION_RESULTS* results, ZEB_INTEGER_DATA_ENUM key,
                                            const char* label) const
{
    if (results->has_integer_data(key)) zeb_debug_printf("%-40s %d", label, results->get_integer_data(key));
}

void ZEB_MANAGER_BODY::destroy_results(ZEB_SIMULATION_RESULTS* results) const { delete results; }

// The single place where a missing cache is caught; the methods below go through it and can use
// the pointer at once. The manager keeps ownership.
ZEB_SIMULATION_CACHE* ZEB_MANAGER_BODY::cache_or_error() const
{
    if (m_simulation_cache == nullptr) ZEB_INTERNAL_ERROR("m_simulation_cache != NULL", ZEB_MANAGER_SOURCE);
    return m_simulation_cache;
}

bool ZEB_MANAGER_BODY::add_ibis_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist,
                                        ZEB_SIMULATION_RESULTS* results)
{
    return cache_or_error()->add_ibis_results(netlist, results);
}

bool ZEB_MANAGER_BODY::add_aiot_results(const WERBO_SERIALIZED_WAVSIM_NETLIST& netlist,
                                        ZEB_SIMULATION_RESULTS* results)
{
    return cache_or_error()->add_aiot_results(netlist, results);
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_cached_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    return cache_or_error()->get_cached_results(setup, pin);
}

ZEB_MICRO_TNODES_DAG* ZEB_MANAGER_BODY::get_micro_tnodes_dag() { return cache_or_error()->get_simulation_models(); }

// Made on first use for the family fixed at construction, then reused. The manager owns it, so
// callers must not delete it or keep it beyond the manager's life.
HEP_ATOM_IO* ZEB_MANAGER_BODY::get_hep_io()
{
    if (m_hep_io == nullptr) m_hep_io = HEP_ATOM_IO::create_util(MEM_MANAGER::get_default_segment(), m_family, false);
    if (m_hep_io == nullptr) ZEB_INTERNAL_ERROR("m_hep_io != NULL", ZEB_MANAGER_SOURCE);
    return m_hep_io;
}

// Also made on first use and deleted by the destructor, so a manager that needs no oracle does not
// build one.
PAK_ORACLE* ZEB_MANAGER_BODY::get_oracle()
{
    if (m_oracle == nullptr) m_oracle = new PAK_ORACLE();
    return m_oracle;
}

// This shared body names no device for any pin. has_revision_a_trait, for one, reads the same
// invalid value as a request for the factory's device.
DEV_DEVICE_ENUM ZEB_MANAGER_BODY::get_device_for_pin(const PAK_PIN*) const { return DEV_DEVICE_INVALID; }

// Copies the settings into the existing process model and does not replace it, so pointers to that
// object stay valid. The simulation cache is not touched here.
void ZEB_MANAGER_BODY::update_process_model(const ZEB_PROCESS_MODEL* model)
{
    ZEB_ASSERT(model != nullptr, ZEB_MANAGER_SOURCE);
    ZEB_ASSERT(m_process_model != nullptr, ZEB_MANAGER_SOURCE);
    m_process_model->set_process(model->get_process());
    m_process_model->set_micro_tnodes_process(model->get_micro_tnodes_process());
    m_process_model->set_voltage(model->get_voltage(ZEB_MICRO_TNODES_INVALID));
    m_process_model->set_temperature(model->get_temperature());
    m_process_model->set_corner(model->get_corner());
    m_process_model->set_pitch(model->get_pitch());
}

// Compares the family stored at construction with the one in effect now, so a manager can become
// invalid when the effective family changes. The debug lines name both.
bool ZEB_MANAGER_BODY::is_valid() const
{
    const DEV_FAMILY_ENUM current = ZEB_FACTORY::get_effective_family();
    if (m_family == current) return true;
    zeb_debug_printf("In memory: %s", family_text(current));
    zeb_debug_printf("On disk:   %s", family_text(m_family));
    zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because family_enum's are different");
    return false;
}

// Checks family, process model and device revision in that order and stops at the first mismatch.
// Process and temperature are the settings compared; a different voltage, corner or pitch does not
// make the manager invalid here.
bool ZEB_MANAGER_BODY::is_valid(const ZEB_PROCESS_MODEL* model) const
{
    if (!is_valid()) return false;
    // The null tests come first, so that the comparisons after them can use both models.
    if (model == nullptr || m_process_model == nullptr || model->get_process() != m_process_model->get_process() ||
        model->get_temperature() != m_process_model->get_temperature()) {
        zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because process_model's are different");
        return false;
    }
    // The cache's own device is preferred; the device given at construction serves when there is
    // no cache.
    const DEV_DEVICE_ENUM device = m_simulation_cache != nullptr ? m_simulation_cache->get_device() : m_device;
    if (check_device_revision(device)) return true;
    zeb_debug_printf("ZEB_MANAGER_BODY::is_valid: Manager is invalid because device revisions checks failed");
    return false;
}

bool ZEB_MANAGER_BODY::is_dedicated_io(const PAK_PIN* pin)
{
    const DEV_PAD* pad = pin->get_pad();
    // Either sign is enough: the cell name or the pad's property. A pin may have no pad, and the
    // property is read after the pad has confirmed that it carries it.
    return pin->get_ic_io_cell_name() == "IO_CONFIG" ||
           (pad != nullptr && pad->is_valid_bool_enum(PAD_BOOL_DEDICATED_IO) &&
            pad->get_bool_data(PAD_BOOL_DEDICATED_IO));
}

bool ZEB_MANAGER_BODY::has_revision_a_trait(DEV_DEVICE_ENUM device)
{
    // An invalid device means "not specified" here and is replaced by the factory's device before
    // the trait is looked up.
    const DEV_DEVICE_ENUM resolved = device != DEV_DEVICE_INVALID ? device : ZEB_FACTORY::get_device();
    return DEV_PART_MANAGER().test_device_trait_of(resolved, TRAIT_REVISION_A);
}
