// Simulation managers: the per-pin queries the three families share. Each
// family body supplies its rules; the shared body has none and answers
// "Unsupported".
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_manager_with_pin.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_cdr_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <climits>
#include <memory>
#include <string>

namespace {
// Stands in as the error source when family_rules() is null and there is no family name to report.
const char* const ZEB_MANAGER_QUERIES_SOURCE = "vrl/zeb/zeb_manager_body";
constexpr unsigned KORVEL_DEDICATED_IO_REVISION = 435;
// The input port of an output buffer that carries its data.
constexpr int OBUF_DATA_PORT_TYPE = 9;

// Each table entry expands to "+1", so three entries would give 0 +1 +1 +1 = 3. The count follows
// the table by itself, but it bounds the valid codes only while they run from 0 without gaps.
constexpr int ERROR_CODE_COUNT = 0
#define ZEB_ENUM_VALUE(name, debug, user) +1
#include "vrl/h/zeb_tables/zeb_error_code.def"
#undef ZEB_ENUM_VALUE
    ;

// The user string of a simulation's error code; codes the enumeration
// does not know are named by number.
std::string error_text(int code)
{
    // The range test has to come before the cast, because the code arrives as a plain int. A code
    // of -1, or one equal to ERROR_CODE_COUNT, is printed as a number instead of being looked up.
    if (code >= 0 && code < ERROR_CODE_COUNT) return zeb_get_user_string(static_cast<ZEB_ERROR_CODE_ENUM>(code));
    return "error code " + std::to_string(code);
}

// Decides in get_simulation_results whether a failed run may be repeated with the default board.
// The three types listed here get a single attempt.
bool is_ibis_setup(const ZEB_SIMULATION_SETUP* setup)
{
    const ZEB_SIMULATION_TYPE_ENUM type = setup->get_type();
    return type == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP || type == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP ||
           type == ZEB_SIMULATION_TYPE_PARALLEL_OCT;
}

// A bidirectional pin counts as driving, so it passes wherever a pure output does.
bool drives(const PAK_PIN* pin) { return pin->is_output() || pin->is_bidir(); }

using RESULTS = std::unique_ptr<ZEB_SIMULATION_RESULTS>;
} // namespace

// Unlike rules(), this accepts a body without family rules, so with_pin and the unsupported query
// can still name a source in their errors.
const char* ZEB_MANAGER_BODY::error_source() const
{
    const ZEB_FAMILY_MANAGER_RULES* found = family_rules();
    return found != nullptr ? found->source : ZEB_MANAGER_QUERIES_SOURCE;
}

// Where a query calls this first, a body without rules reports "Unsupported" even for a null
// argument. The dereference at the end relies on the error call not returning.
const ZEB_FAMILY_MANAGER_RULES& ZEB_MANAGER_BODY::rules() const
{
    const ZEB_FAMILY_MANAGER_RULES* found = family_rules();
    if (found == nullptr) ZEB_INTERNAL_ERROR("Unsupported", ZEB_MANAGER_QUERIES_SOURCE);
    return *found;
}

// Checks the rules first and the pin second. Some callers ignore the result and call it for these
// two checks alone.
const ZEB_FAMILY_MANAGER_RULES& ZEB_MANAGER_BODY::rules_for(const PAK_PIN* pin) const
{
    const ZEB_FAMILY_MANAGER_RULES& found = rules();
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", found.source);
    return found;
}

// Neither a null atom nor an atom without a pad gets past this method, so callers use the result
// without testing it.
KRB_ATOM_NODE* ZEB_MANAGER_BODY::pad_of(KRB_ATOM_NODE* atom) const
{
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", rules().source);
    KRB_ATOM_NODE* pad = ZEB_VALUE_UTILS::get_io_pad(atom, true);
    if (pad == nullptr) ZEB_INTERNAL_ERROR("pad_node != NULL", rules().source);
    return pad;
}

// Applies the given can_simulate test to the pad, then looks the buffer up from the atom itself.
// Null means only that the test said no, which callers pass on as a null result; a missing buffer
// is an internal error.
KRB_ATOM_NODE* ZEB_MANAGER_BODY::simulated_buffer(KRB_ATOM_NODE* atom, bool (ZEB_MANAGER_BODY::*test)(KRB_ATOM_NODE*))
{
    KRB_ATOM_NODE* pad = pad_of(atom);
    if (!(this->*test)(pad)) return nullptr;
    KRB_ATOM_NODE* buffer = get_io_buffer(atom);
    if (buffer == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", rules().source);
    return buffer;
}

// The part shared by the output, power and IBIS pin tests. One HSSI-only property, or a location
// index of UINT_MAX, is enough to rule a pin out. The pin must not be null, which rules_for has
// checked by then.
bool ZEB_MANAGER_BODY::simulatable_configuration(const PAK_PIN* pin)
{
    return !HEP_ATOM_IO::is_hssi_only_io_standard(pin->get_io_standard()) &&
           !HEP_ATOM_IO::is_hssi_only_oct_impedance(pin->get_output_oct_impedance()) &&
           pin->get_location_index() != UINT_MAX;
}

// Must run before the cache is asked, since it ends the query for a pin of the dedicated I/O
// revision.
void ZEB_MANAGER_BODY::refuse_dedicated_io(const PAK_PIN* pin) const
{
    if (get_device_revision(pin) == KORVEL_DEDICATED_IO_REVISION)
        ZEB_INTERNAL_ERROR("get_device_revision(pin_config) != KORVEL_DEDICATED_IO_REVISION", rules().source);
}

// Tests the family of the pin itself, while refuse_lorma_family tests the current family and so
// can run before a pin exists.
void ZEB_MANAGER_BODY::refuse_lorma_pin(const PAK_PIN* pin) const
{
    if (pin->get_family() == DEV_FAMILY_LORMA)
        ZEB_INTERNAL_ERROR("pin_config->get_family() != DEV_FAMILY_LORMA", rules().source);
}

// Lets the atom overloads of the input timing query stop before a pin is made. The pin overloads
// they call then test the pin's own family as well.
void ZEB_MANAGER_BODY::refuse_lorma_family() const
{
    if (ZEB_VALUE_UTILS::get_family() == DEV_FAMILY_LORMA)
        ZEB_INTERNAL_ERROR("ZEB_VALUE_UTILS::get_family() != DEV_FAMILY_LORMA", rules().source);
}

// rules_for is called for its checks only: a null pin ends there, before drives() dereferences it.
bool ZEB_MANAGER_BODY::can_simulate_output_pin(const PAK_PIN* pin)
{
    rules_for(pin);
    return drives(pin) && simulatable_configuration(pin);
}

bool ZEB_MANAGER_BODY::can_simulate_power_pin(const PAK_PIN* pin)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules_for(pin);
    // Direction matters only for a Lorma pin under rules that set this flag. In the other cases an
    // input pin can qualify for power simulation too.
    if (family.lorma_power_needs_output && pin->get_family() == DEV_FAMILY_LORMA && !drives(pin)) return false;
    return simulatable_configuration(pin);
}

// Has no drives() condition, so an input pin can pass.
bool ZEB_MANAGER_BODY::can_simulate_ibis_pin(const PAK_PIN* pin)
{
    rules_for(pin);
    return simulatable_configuration(pin);
}

// The atom must be known to be a pin, and not an HSSI differential one, before with_pin runs,
// because with_pin treats a pin it cannot make as an error and not as a "no". The buffer is looked
// up last, once the pin's configuration has passed.
bool ZEB_MANAGER_BODY::can_simulate_output_atom(KRB_ATOM_NODE* atom)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules();
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", family.source);
    if (!atom->is_pin() || HEP_CDR_UTIL::is_hssi_differential_pin(atom)) return false;
    if (family.requires_regular_io_buffer && !PAK_UTILS::is_regular_io_buffer(atom)) return false;
    if (!with_pin(atom, [this](const PAK_PIN* pin) { return can_simulate_output_pin(pin); })) return false;
    KRB_ATOM_NODE* obuf = get_io_buffer(atom);
    if (obuf == nullptr) ZEB_INTERNAL_ERROR("obuf != NULL", family.source);
    // A missing data terminal and an unconnected one both give false: an output buffer without a
    // data connection is not simulated.
    const KRB_ATOM_ITERM* data = obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(OBUF_DATA_PORT_TYPE));
    return data != nullptr && data->is_connected();
}

// Asks nothing about the buffer or its data port, so an atom that the output test refuses for
// unconnected data can still pass here.
bool ZEB_MANAGER_BODY::can_simulate_power_atom(KRB_ATOM_NODE* atom)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules();
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", family.source);
    if (!atom->is_pin() || HEP_CDR_UTIL::is_hssi_differential_pin(atom)) return false;
    return with_pin(atom, [this](const PAK_PIN* pin) { return can_simulate_power_pin(pin); });
}

bool ZEB_MANAGER_BODY::can_simulate_ibis_atom(KRB_ATOM_NODE* atom)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules();
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", family.source);
    if (!atom->is_pin() || HEP_CDR_UTIL::is_hssi_differential_pin(atom)) return false;
    return with_pin(atom, [this](const PAK_PIN* pin) { return can_simulate_output_pin(pin); });
}

// Works through the pad, whose is_output() chooses between output and input buffer. A null atom
// and a missing pad share one error, but a null from the buffer lookup is returned, and the
// callers here test for it.
KRB_ATOM_NODE* ZEB_MANAGER_BODY::get_io_buffer(KRB_ATOM_NODE* atom)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules();
    KRB_ATOM_NODE* pad = atom != nullptr ? ZEB_VALUE_UTILS::get_io_pad(atom, true) : nullptr;
    if (pad == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", family.source);
    return pad->is_output() ? ZEB_VALUE_UTILS::get_obuf(pad) : ZEB_VALUE_UTILS::get_ibuf(pad);
}

// Runs the setup through the cache and, when that fails, once more with the default board model
// unless the setup is one of the IBIS types. The first run alone decides the counters and the
// reverted list, so a pin rescued by the second run still counts as failed and stays listed. The
// caller owns the returned object.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_simulation_results(const ZEB_SIMULATION_SETUP* setup,
                                                                 const PAK_PIN* pin)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules_for(pin);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", family.source);
    const std::string name = pin->get_pin_name();
    refuse_dedicated_io(pin);
    ZEB_SIMULATION_CACHE* cache = cache_or_error();
    // Ownership is taken here, so the cache must hand out an object that it neither frees nor
    // gives out again.
    RESULTS results(cache->get_simulation_results(setup, pin));
    if (results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", family.source);
    if (results->get_simulation_success()) {
        count_simulated_pin();
        // A pin listed by an earlier failed query leaves the reverted list as soon as a first run
        // succeeds.
        remove_reverted_pin(name);
    } else {
        count_failed_pin();
        const int code = results->get_error_code();
        zeb_debug_printf("Warning: Could not simulate pin '%s' (%s)", name.c_str(), error_text(code).c_str());
        add_reverted_pin(name, static_cast<ZEB_ERROR_CODE_ENUM>(code));
        // The repeat uses a copy of the setup that differs only in its board type, so the caller's
        // setup stays unchanged. The failed results are freed before the second run starts.
        if (!is_ibis_setup(setup)) {
            results.reset();
            ZEB_SIMULATION_SETUP default_board(*setup);
            default_board.set_board_type(ZEB_BOARD_MODEL_TYPE_DEFAULT);
            results.reset(cache->get_simulation_results(&default_board, pin));
            if (results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", family.source);
        }
        // For an IBIS type these are still the first results, for the others the second. A run
        // that fails and then succeeds on the default board skips this block and gets its metrics
        // printed.
        if (!results->get_simulation_success()) {
            pin->debug_dump();
            const std::string last = error_text(results->get_error_code());
            if (family.error_line_with_code)
                zeb_debug_printf("Error: Could not simulate pin '%s' with the default board trace model (%s)",
                                 name.c_str(), last.c_str());
            else
                zeb_debug_printf("Error: Could not simulate pin '%s' with the default board trace model",
                                 name.c_str());
            // In regression test mode the failed results go back to the caller without metrics, so
            // such a caller has to check get_simulation_success(). Otherwise the failure is an
            // internal error.
            if (!m_regtest_mode)
                ZEB_INTERNAL_ERROR("Could not simulate pin '" + name + "' with the default board trace model (" +
                                       last + ")",
                                   family.source);
            return results.release();
        }
    }
    print_si_metrics(pin, results.get());
    return results.release();
}

// Fails with or without family rules, hence error_source(), which works in both cases.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_output_timing_results(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unsupported", error_source());
}

// Returns null when the atom fails the output test. The pin is made from the buffer, not from the
// atom passed in, and lives only as long as the simulation call.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_output_timing_results(KRB_ATOM_NODE* atom, bool use_default_board)
{
    KRB_ATOM_NODE* buffer = simulated_buffer(atom, &ZEB_MANAGER_BODY::can_simulate_output_atom);
    if (buffer == nullptr) return nullptr;
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(use_default_board);
    return with_pin(buffer, [&](const PAK_PIN* pin) { return get_simulation_results(&setup, pin); });
}

// Answers straight from the cache, without the retry, counters and metrics of
// get_simulation_results. The board flag has no effect in this overload.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_output_enable_results(const PAK_PIN* pin, bool)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules_for(pin);
    if (family.checks_family_conditions && ZEB_VALUE_UTILS::get_family() != DEV_FAMILY_LORMA)
        ZEB_INTERNAL_ERROR("ZEB_VALUE_UTILS::get_family() == DEV_FAMILY_LORMA", family.source);
    return cache_or_error()->get_output_enable_results(pin);
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_output_enable_results(KRB_ATOM_NODE* atom, bool use_default_board)
{
    KRB_ATOM_NODE* buffer = simulated_buffer(atom, &ZEB_MANAGER_BODY::can_simulate_output_atom);
    if (buffer == nullptr) return nullptr;
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_output_enable_setup(use_default_board);
    return with_pin(buffer, [&](const PAK_PIN* pin) {
        // Under family conditions a Lorma pin takes the cache's own output enable query and the
        // setup stays unused. Other pins are simulated with the setup, including the retry on the
        // default board.
        if (rules().checks_family_conditions && pin->get_family() == DEV_FAMILY_LORMA)
            return cache_or_error()->get_output_enable_results(pin);
        return get_simulation_results(&setup, pin);
    });
}

// A null from the cache is passed on and only skips the metrics; it is not an error as in
// get_simulation_results. The board flag is ignored.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_input_timing_results(const PAK_PIN* pin, bool)
{
    if (rules_for(pin).checks_family_conditions) {
        refuse_lorma_pin(pin);
        refuse_dedicated_io(pin);
    }
    ZEB_SIMULATION_RESULTS* results = cache_or_error()->get_input_timing_results(pin);
    if (results != nullptr) print_si_metrics(pin, results);
    return results;
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_input_timing_results(const PAK_PIN* pin, ZEB_PORT_ENUM port)
{
    if (rules_for(pin).checks_family_conditions) {
        refuse_lorma_pin(pin);
        refuse_dedicated_io(pin);
    }
    ZEB_SIMULATION_RESULTS* results = cache_or_error()->get_input_timing_results(pin, port);
    if (results != nullptr) print_si_metrics(pin, results);
    return results;
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_input_timing_results(KRB_ATOM_NODE* atom, ZEB_PORT_ENUM port, bool)
{
    if (rules().checks_family_conditions) refuse_lorma_family();
    return with_pin(pad_of(atom), [&](const PAK_PIN* pin) { return get_input_timing_results(pin, port); });
}

ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_input_timing_results(KRB_ATOM_NODE* atom, bool use_default_board)
{
    if (rules().checks_family_conditions) refuse_lorma_family();
    return with_pin(pad_of(atom),
                    [&](const PAK_PIN* pin) { return get_input_timing_results(pin, use_default_board); });
}

// A body without rules answers 0 here instead of failing, even for a null atom. Once there are
// rules, a null atom is an error.
unsigned ZEB_MANAGER_BODY::get_device_revision(KRB_ATOM_NODE* atom)
{
    if (family_rules() == nullptr) return 0;
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", rules().source);
    return with_pin(atom, [this](const PAK_PIN* pin) { return get_device_revision(pin); });
}

// The shared answer of 0 differs from KORVEL_DEDICATED_IO_REVISION, so with it refuse_dedicated_io
// lets the pin through.
unsigned ZEB_MANAGER_BODY::get_device_revision(const PAK_PIN*) const { return 0; }

bool ZEB_MANAGER_BODY::check_device_revision(DEV_DEVICE_ENUM) const { return true; }

// A pin that does not drive gives null, which callers must expect. Past that test, null results
// are an internal error.
ZEB_SIMULATION_RESULTS* ZEB_MANAGER_BODY::get_eye_diagram_results(const PAK_PIN* pin, double period)
{
    const ZEB_FAMILY_MANAGER_RULES& family = rules_for(pin);
    if (family.checks_family_conditions) refuse_lorma_pin(pin);
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_eye_diagram_setup(period);
    if (!drives(pin)) return nullptr;
    ZEB_SIMULATION_RESULTS* results = get_simulation_results(&setup, pin);
    if (results == nullptr) ZEB_INTERNAL_ERROR("user_sim_results != NULL", family.source);
    return results;
}

namespace {
// Restricts input capacitance to two families, but only under rules that check family conditions;
// otherwise the family is not looked at.
void require_input_capacitance_family(const ZEB_FAMILY_MANAGER_RULES& family)
{
    if (!family.checks_family_conditions) return;
    const DEV_FAMILY_ENUM current = ZEB_VALUE_UTILS::get_family();
    if (current != DEV_FAMILY_RMQ && current != DEV_FAMILY_RMQIV)
        ZEB_INTERNAL_ERROR("family == DEV_FAMILY_RMQ || family == DEV_FAMILY_RMQIV", family.source);
}
} // namespace

float ZEB_MANAGER_BODY::get_input_capacitance(const PAK_PIN* pin)
{
    require_input_capacitance_family(rules_for(pin));
    return cache_or_error()->get_input_cap(pin);
}

// Asks the cache directly instead of using the pin overload, as the rules and the family have been
// checked before the pad is looked up.
float ZEB_MANAGER_BODY::get_input_capacitance(KRB_ATOM_NODE* atom)
{
    require_input_capacitance_family(rules());
    return with_pin(pad_of(atom), [this](const PAK_PIN* pin) { return cache_or_error()->get_input_cap(pin); });
}

// A null atom gives DEV_DEVICE_INVALID rather than an error. The const_cast is there because
// with_pin takes a mutable atom.
DEV_DEVICE_ENUM ZEB_MANAGER_BODY::get_device_for_atom(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) return DEV_DEVICE_INVALID;
    return with_pin(const_cast<KRB_ATOM_NODE*>(atom), [this](const PAK_PIN* pin) { return get_device_for_pin(pin); });
}
