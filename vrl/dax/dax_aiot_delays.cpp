/*
 * Simulates the timing of input and output buffers through the ZEB managers and answers the delays
 * as eight integer picosecond slots. A compute call gets a process model and a manager for the
 * atom, reads the simulation results into the members, and hands results and model back through
 * two scope holders. A later get_delays call only reads those members, so compute or one of the
 * setters has to come first. Until then the members hold the illegal marker, which an input buffer
 * reports as an internal error and an output buffer passes on as an absent transition.
 */
#include "vrl/dax/dax_aiot_delays.h"

#include "db_krb_atom/krb_atom_node.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/h/zeb_enums.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* DAX_AIOT_SOURCE = "vrl/dax/dax_aiot_delays";
// Equals -2147483647, one above the int32 minimum. The member initializers in the header spell out
// the same value, so the two have to change together.
constexpr std::int32_t DAX_AIOT_ILLEGAL = static_cast<std::int32_t>(0x80000001u);
// The output endpoint that reads at the far end of the board trace.
constexpr int DAX_AIOT_FAR_END_ENDPOINT = 513;

// Without a current device the answer is family 0.
DEV_FAMILY_ENUM dax_aiot_family()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr ? device->get_family_enum() : static_cast<DEV_FAMILY_ENUM>(0);
}

// The family has to support the analysis and the analysis has to be switched on; the second
// question is asked only if the first is answered with yes.
bool dax_aiot_enabled()
{
    const DEV_FAMILY_ENUM family = dax_aiot_family();
    return ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(family) &&
           ZEB_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, false, static_cast<DEV_FAMILY_ENUM>(0));
}

// The process model of a pass's timing model, deleted with this object.
struct DAX_AIOT_PROCESS {
    // Either pointer may be null after construction, so callers check both before use.
    explicit DAX_AIOT_PROCESS(const DAX_AIOT_MODEL& model)
        : m_db(zeb_get_db_manager(nullptr, false)),
          m_model(zeb_allocate_process_model(model.m_kind, model.m_corner, model.m_speed))
    {
    }
    ~DAX_AIOT_PROCESS()
    {
        if (m_db != nullptr && m_model != nullptr) m_db->delete_process_model(m_model);
    }
    // A copy would delete the same process model twice.
    DAX_AIOT_PROCESS(const DAX_AIOT_PROCESS&) = delete;
    DAX_AIOT_PROCESS& operator=(const DAX_AIOT_PROCESS&) = delete;
    ZEB_DB_MANAGER* m_db;
    ZEB_PROCESS_MODEL* m_model;
};

// Results handed back to their manager when the holder goes.
struct DAX_AIOT_RESULTS {
    // The results may be null, which the destructor accepts. Holders are declared after the
    // process holder in compute, so the results go back before the process model is deleted.
    DAX_AIOT_RESULTS(ZEB_MANAGER* manager, ZEB_SIMULATION_RESULTS* results) : m_manager(manager), m_results(results) {}
    ~DAX_AIOT_RESULTS()
    {
        if (m_manager != nullptr && m_results != nullptr) m_manager->destroy_results(m_results);
    }
    DAX_AIOT_RESULTS(const DAX_AIOT_RESULTS&) = delete;
    DAX_AIOT_RESULTS& operator=(const DAX_AIOT_RESULTS&) = delete;
    ZEB_MANAGER* m_manager;
    ZEB_SIMULATION_RESULTS* m_results;
};

} // namespace

std::int32_t DAX_AIOT_DELAYS::seconds_to_ps(double seconds)
{
    // A simulation that gave no number (NaN) gave no delay.
    if (std::isnan(seconds)) return DAX_AIOT_ILLEGAL;
    // Adding one half before truncating rounds positive values to the nearest: 12.6 ps becomes
    // 13.1 and then 13. A negative value moves toward zero: -12.6 becomes -12.1 and then -12.
    const double ps = std::trunc(seconds * 1e12 + 0.5);
    // Out-of-range values stay one short of the illegal marker.
    if (!(ps > static_cast<double>(std::numeric_limits<std::int32_t>::min() + 1)))
        return std::numeric_limits<std::int32_t>::min() + 2;
    // Casting a double outside the int32 range is undefined in C++, so large values and positive
    // infinity are clamped before the cast.
    if (ps > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ps);
}

// ---- input buffers ---------------------------------------------------------------

void DAX_IO_IBUF_AIOT_DELAYS::set_from_results(const ZEB_SIMULATION_RESULTS& results)
{
    // These are integer data and are stored as they come, unlike the output buffer's double data,
    // which pass through seconds_to_ps.
    m_input_rise_delay = results.get_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY);
    m_input_fall_delay = results.get_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY);
}

void DAX_IO_IBUF_AIOT_DELAYS::compute(KRB_ATOM_NODE* atom, const DAX_AIOT_MODEL& model)
{
    GEN_PROFILER profiler("DAX", "Getting Input Timing", "DAT - AIOT");
    // Checked before anything is allocated, so the fixed delays need neither a process model nor a
    // manager.
    if (!dax_aiot_enabled()) {
        set_input_delays(100, 100);
        return;
    }
    DAX_AIOT_PROCESS process(model);
    if (process.m_db == nullptr) DAX_INTERNAL_ERROR("zeb_db_manager != NULL", DAX_AIOT_SOURCE);
    if (process.m_model == nullptr) DAX_INTERNAL_ERROR("process_model != NULL", DAX_AIOT_SOURCE);
    ZEB_MANAGER* manager = process.m_db->get_manager(process.m_model, atom);
    if (manager == nullptr) DAX_INTERNAL_ERROR("zeb_manager != NULL", DAX_AIOT_SOURCE);
    gen_hack_warning(DAX_AIOT_SOURCE, 398, "timing team", 183362,
                     "Pass the out_port of input buffer based on the the current timing path");
    const DAX_AIOT_RESULTS results(manager, manager->get_input_timing_results(atom, false));
    // Missing results are an error for an input buffer, whereas an output buffer falls back to
    // zero delays.
    if (results.m_results == nullptr) DAX_INTERNAL_ERROR("results != NULL", DAX_AIOT_SOURCE);
    set_from_results(*results.m_results);
}

void DAX_IO_IBUF_AIOT_DELAYS::get_delays(std::int32_t out[8], std::uint32_t, const std::string&) const
{
    std::int32_t rise = 0;
    std::int32_t fall = 0;
    // A skipped pin does not read the simulated delays, so compute need not have run for it. The
    // pin delay is still required below.
    if (m_skip) {
        const DEV_FAMILY_ENUM family = dax_aiot_family();
        rise = fall = (family == 15 || family == 47) ? 0 : 1000;
    } else {
        if (m_input_rise_delay == DAX_AIOT_ILLEGAL || m_input_fall_delay == DAX_AIOT_ILLEGAL)
            DAX_INTERNAL_ERROR("m_input_rise_delay != BIQ_ILLEGAL_DELAY && m_input_fall_delay != BIQ_ILLEGAL_DELAY",
                               DAX_AIOT_SOURCE);
        rise = m_input_rise_delay;
        fall = m_input_fall_delay;
    }
    if (m_pin_delay == DAX_AIOT_ILLEGAL) DAX_INTERNAL_ERROR("m_pin_delay != BIQ_ILLEGAL_DELAY", DAX_AIOT_SOURCE);
    // With a pin delay of 250, a rise of 120 and a fall of -5, r is 370 and f is 250, so each half
    // reads 370, 370, 250, 250.
    const std::int32_t r = m_pin_delay + (rise >= 0 ? rise : 0);
    const std::int32_t f = m_pin_delay + (fall >= 0 ? fall : 0);
    // Min then max of RR, RF, FR, FF.
    for (int half = 0; half < 2; ++half) {
        out[half * 4 + 0] = r;
        out[half * 4 + 1] = r;
        out[half * 4 + 2] = f;
        out[half * 4 + 3] = f;
    }
}

// ---- output buffers --------------------------------------------------------------

std::int32_t DAX_IO_OBUF_AIOT_DELAYS::adjust(std::int32_t value, std::int32_t code)
{
    // A code of 39 changes nothing, as the shift is code - 39. A value of 100 with code 45 gives
    // 106, while 10 with code 20 sums to 30, below 39, and stays 10.
    if (code != 0 && static_cast<std::int64_t>(value) + code >= 39) return value + code - 39;
    return value;
}

void DAX_IO_OBUF_AIOT_DELAYS::set_zero()
{
    m_data_rise_delay = m_data_fall_delay = 0;
    // With the enable unused its delays keep the marker, so a query for port 22 still answers
    // absent rather than 0.
    if (m_output_enable_used != 0)
        for (std::int32_t& e : m_enable_delays) e = 0;
}

void DAX_IO_OBUF_AIOT_DELAYS::set_from_results(const ZEB_SIMULATION_RESULTS& data, const ZEB_SIMULATION_RESULTS* enable,
                                               int endpoint)
{
    const bool far = endpoint == DAX_AIOT_FAR_END_ENDPOINT;
    // The fall measurement follows the rise directly, and the four enable measurements are
    // consecutive, so a start index is enough for each group.
    const int rise = far ? 2 : 0;
    const int first_enable = far ? 8 : 4;
    m_data_rise_delay = seconds_to_ps(data.get_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(rise)));
    m_data_fall_delay = seconds_to_ps(data.get_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(rise + 1)));
    // The enable delays are left as they were, not reset.
    if (m_output_enable_used == 0 || enable == nullptr) return;
    for (int i = 0; i < 4; ++i)
        m_enable_delays[i] = seconds_to_ps(enable->get_double_data(static_cast<ZEB_DOUBLE_DATA_ENUM>(first_enable + i)));
}

// The atom, process model and manager are checked before the analysis switch, so a missing one is
// an error even when the analysis is off and only zero delays would be stored.
void DAX_IO_OBUF_AIOT_DELAYS::compute(KRB_ATOM_NODE* atom, const DAX_AIOT_MODEL& model)
{
    GEN_PROFILER profiler("DAX", "Running Output AIOT Simulations", "DAT - AIOT");
    if (atom == nullptr) DAX_INTERNAL_ERROR("obuf_node != NULL", DAX_AIOT_SOURCE);
    DAX_AIOT_PROCESS process(model);
    if (process.m_db == nullptr) DAX_INTERNAL_ERROR("zeb_db_manager != NULL", DAX_AIOT_SOURCE);
    if (process.m_model == nullptr) DAX_INTERNAL_ERROR("process_model != NULL", DAX_AIOT_SOURCE);
    ZEB_MANAGER* manager = process.m_db->get_manager(process.m_model, atom);
    if (manager == nullptr) DAX_INTERNAL_ERROR("zeb_manager != NULL", DAX_AIOT_SOURCE);
    if (!dax_aiot_enabled()) {
        set_zero();
        return;
    }
    const DAX_AIOT_RESULTS data(manager, manager->get_output_timing_results(atom, false));
    if (data.m_results == nullptr) {
        set_zero();
        return;
    }
    // Absent results mean zero delays, but results of a failed simulation are an error, so a
    // failure is not taken for a zero delay.
    if (!data.m_results->get_simulation_success())
        DAX_INTERNAL_ERROR("sim_results->get_simulation_success()", DAX_AIOT_SOURCE);
    const int endpoint = static_cast<int>(ZEB_VALUE_UTILS::get_output_io_timing_endpoint(atom));
    // Read once, on the first call that gets here; later changes of the setting have no effect in
    // this process.
    static const bool use_for_enable = cfg_is_on("dax_use_aiot_for_output_enable", true);
    if (m_output_enable_used != 0 && use_for_enable) {
        // Null enable results are accepted: set_from_results then stores only the data delays. The
        // holder lives until that call has returned.
        const DAX_AIOT_RESULTS enable(manager, manager->get_output_enable_results(atom, false));
        set_from_results(*data.m_results, enable.m_results, endpoint);
    } else {
        set_from_results(*data.m_results, nullptr, endpoint);
    }
}

void DAX_IO_OBUF_AIOT_DELAYS::get_delays(std::int32_t out[8], std::uint32_t port_type, const std::string&) const
{
    for (int i = 0; i < 8; ++i) out[i] = DAX_AIOT_ILLEGAL;
    const std::int32_t code = m_adjustment;
    // An absent transition keeps its marker and is not shifted by the pad's code.
    const auto adjusted = [code](std::int32_t v) { return v == DAX_AIOT_ILLEGAL ? v : adjust(v, code); };
    for (int half = 0; half < 2; ++half) {
        std::int32_t* slots = out + half * 4;
        if (port_type == 22) {
            // The stored order is that of the measurements, not of the slots. With code 0, stored
            // delays of 10, 20, 30 and 40 come out as 40, 30, 10, 20 in both halves.
            slots[0] = adjusted(m_enable_delays[3]);
            slots[1] = adjusted(m_enable_delays[2]);
            slots[2] = adjusted(m_enable_delays[0]);
            slots[3] = adjusted(m_enable_delays[1]);
        } else {
            slots[0] = slots[1] = adjusted(m_data_rise_delay);
            slots[2] = slots[3] = adjusted(m_data_fall_delay);
        }
    }
}
