// The package state and the command procedures of "::veltrim::zeb" (the
// queue commands are in zeb_parallel_tcl.cpp).
#include "vrl/zeb/zeb_tcl.h"

#include "kfm_btcl/btcl.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_pin_checks.h"
#include "vrl/pak/pak_tcl_impl.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl/zeb/zeb_parallel_tcl.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_interface.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const ZEB_TCL_SOURCE = "vrl/zeb/zeb_tcl";
const char* const NOT_INITIALIZED = "ZEB is not initialized";

// ---- package state ---------------------------------------------------------------------
ZEB_MANAGER_BODY* s_manager = nullptr;
// Owns the loaded DAG. s_cursor points into it, so code that resets this pointer has to clear or
// replace the cursor in the same step.
std::unique_ptr<ZEB_MICRO_TNODES_DAG> s_dag;
// Borrowed pointer to the node where the next walk starts. Null while no DAG is loaded.
ZEB_DAG_NODE* s_cursor = nullptr;

// Process models come from ZEB_FACTORY's allocate functions, so they go back through its destroy
// and not through a plain delete.
struct PROCESS_MODEL_DELETER {
    void operator()(const ZEB_PROCESS_MODEL* model) const { ZEB_FACTORY::destroy(model); }
};
using PROCESS_MODEL_PTR = std::unique_ptr<ZEB_PROCESS_MODEL, PROCESS_MODEL_DELETER>;

// Results handed to a command, given back to the manager that made them.
class RESULTS_GUARD {
public:
    RESULTS_GUARD(ZEB_MANAGER* manager, ZEB_SIMULATION_RESULTS* results) : m_manager(manager), m_results(results)
    {
        // A null result counts as an internal error here, so the handlers can use get() without
        // testing it.
        if (m_results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", ZEB_TCL_SOURCE);
    }
    // Runs on every way out of the handler, including the early return for a failed simulation.
    ~RESULTS_GUARD() { m_manager->destroy_results(m_results); }
    // Not copyable: two guards on the same results would give them back to the manager twice.
    RESULTS_GUARD(const RESULTS_GUARD&) = delete;
    RESULTS_GUARD& operator=(const RESULTS_GUARD&) = delete;
    const ZEB_SIMULATION_RESULTS* get() const { return m_results; }

private:
    ZEB_MANAGER* m_manager;
    ZEB_SIMULATION_RESULTS* m_results;
};

int list_result(Tcl_Interp* interp, const ZEB_SIMULATION_RESULTS* results)
{
    Tcl_SetObjResult(interp, zeb_tcl_results_to_list(results));
    return TCL_OK;
}

int text_result(Tcl_Interp* interp, const std::string& text)
{
    // The size is passed explicitly, so Tcl need not look for the end of the text; the cast is
    // there because the size is handed over as an int.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_OK;
}

// ---- initialize_zeb ----------------------------------------------------------------------

// Whether the pin package has a part to simulate for; false with the error
// reported.
bool part_chosen()
{
    // process_model_of asks this after it has checked the option texts, so a misspelt option is
    // reported before a missing part. It must still come before the speed lookup and the
    // allocation of a model.
    if (YUST_UTILITY::get_current_device() != nullptr) return true;
    zeb_tcl_fail("No part is chosen: run initialize_pak -part <part> before initialize_zeb");
    return false;
}

// The process model a call names; null with the error reported.
PROCESS_MODEL_PTR process_model_of(const BTCL_ARGS& args, ZEB_CORNER_ENUM corner)
{
    const char* process_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_PROCESS);
    const char* temperature_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_TEMPERATURE);
    // There are two ways to name a model. With neither -process nor -temperature, the -corner
    // timing model decides and -voltage is not looked at. Giving either of the two selects the
    // explicit form below, which looks up both and needs -voltage as well.
    if (process_text[0] == '\0' && temperature_text[0] == '\0') {
        const char* timing_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_CORNER);
        if (timing_text[0] == '\0') {
            zeb_tcl_fail("Error");
            return nullptr;
        }
        // The exists test comes before the conversion here and for the options below, so an
        // unknown text is reported with its spelling and never reaches the get function.
        if (!kolv_exists_dev_timing_model_enum_by_string(timing_text)) {
            btcl_error_msg("Unknown timing corner: '%s'", timing_text);
            return nullptr;
        }
        const DEV_TIMING_MODEL_ENUM timing = kolv_get_dev_timing_model_enum_by_string(timing_text);
        // Slow and fast take the timing model as it stands, together with the speed of the chosen
        // part. The cast carries the number over unchanged, so it relies on slow and fast having
        // the same values in both enums.
        if (corner == ZEB_CORNER_SLOW || corner == ZEB_CORNER_FAST) {
            if (!part_chosen()) return nullptr;
            return PROCESS_MODEL_PTR(ZEB_FACTORY::allocate_process_model(static_cast<dat_timing_models>(corner), timing,
                                                                         ZEB_VALUE_UTILS::get_speed()));
        }
        // Any other corner is treated as nominal. Voltage and temperature are derived from the
        // timing model, and a temperature other than 85C or 100C is refused before anything is
        // allocated.
        const ZEB_TEMPERATURE_ENUM temperature = ZEB_PROCESS_MODEL_BODY::convert_dat_temperature(timing);
        if (temperature != ZEB_TEMPERATURE_85C && temperature != ZEB_TEMPERATURE_100C) {
            zeb_tcl_fail("Nominal temperature must be 85C or 100C");
            return nullptr;
        }
        if (!part_chosen()) return nullptr;
        // Process and corner are fixed to TT and nominal here; the corner argument served to
        // choose this branch.
        return PROCESS_MODEL_PTR(ZEB_FACTORY::allocate_process_model(
            ZEB_PROCESS_TT, ZEB_PROCESS_MODEL_BODY::convert_dat_voltage(timing), temperature, ZEB_CORNER_NOMINAL));
    }
    // The explicit form checks process, then temperature, then voltage, and reports the first one
    // that does not fit.
    if (!zeb_exists_zeb_process_enum_by_string(process_text)) {
        btcl_error_msg("Unknown process: '%s'", process_text);
        return nullptr;
    }
    if (!zeb_exists_zeb_temperature_enum_by_string(temperature_text)) {
        btcl_error_msg("Unknown temperature: '%s'", temperature_text);
        return nullptr;
    }
    const char* voltage_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_VOLTAGE);
    // Every process model of the shipped families names its supply voltage.
    if (voltage_text[0] == '\0') {
        zeb_tcl_fail("-process and -temperature need -voltage (for example -voltage 900mv)");
        return nullptr;
    }
    if (!zeb_exists_zeb_voltage_enum_by_string(voltage_text)) {
        btcl_error_msg("Unknown voltage: '%s'", voltage_text);
        return nullptr;
    }
    const ZEB_VOLTAGE_ENUM voltage = zeb_get_zeb_voltage_enum_by_string(voltage_text);
    if (!part_chosen()) return nullptr;
    // Unlike the nominal branch above, this one hands on the corner that -model named, whatever
    // process was chosen with it.
    return PROCESS_MODEL_PTR(ZEB_FACTORY::allocate_process_model(zeb_get_zeb_process_enum_by_string(process_text),
                                                                 voltage,
                                                                 zeb_get_zeb_temperature_enum_by_string(temperature_text),
                                                                 corner));
}

// ---- DAG walks ---------------------------------------------------------------------------------

bool check_dag()
{
    // Both are tested because the walks dereference the cursor, and a loaded DAG alone does not
    // prove that there is one: initialize_dag stores whatever get_root() gives.
    if (s_dag != nullptr && s_cursor != nullptr) return true;
    zeb_tcl_fail("No micro-tnode DAG is loaded; run initialize_dag first");
    return false;
}

// The -length of a walk: the text as a decimal integer (no number reads as
// 0); false, with the error reported, when it asks for more words than
// -path holds.
bool walk_length(const BTCL_ARGS& args, size_t words, long long* length)
{
    // Examples with two words in -path: " +2" gives 2, "2x" gives 2, "x" gives 0, "-1" gives -1,
    // and "3" is refused. Zero and negative lengths are accepted and make the walk take no step.
    const char* text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_LENGTH);
    const char* end = text + std::char_traits<char>::length(text);
    while (text != end && (*text == ' ' || *text == '\t')) ++text;
    // std::from_chars accepts a leading minus but neither blanks nor a plus, so those are stepped
    // over by hand.
    if (text != end && *text == '+') ++text;
    long long value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    // On overflow from_chars leaves value untouched, which would read a huge number as 0. Clamping
    // keeps its sign: a huge positive length is then refused by the comparison with words, and a
    // huge negative one walks nothing.
    if (error == std::errc::result_out_of_range)
        value = *text == '-' ? LLONG_MIN : LLONG_MAX;
    else if (error != std::errc())
        value = 0;
    // Where the digits ended is not used, so text that follows the number is ignored.
    static_cast<void>(stop);
    // The sign is tested first because a negative value cast to unsigned would look like an
    // enormous length. What passes is at most words, and walk relies on that when it indexes the
    // vector.
    if (value > 0 && static_cast<unsigned long long>(value) > words) {
        btcl_error_msg("-length %s asks for more than the %zu words of -path",
                       args.get_one_arg_option(ZEB_AUTO_ARGUMENT_LENGTH), words);
        return false;
    }
    *length = value;
    return true;
}

// LEFT_DAG means that walk has already set the Tcl error; INVALID_WORD means that nothing has been
// reported yet. walk_failure depends on this difference.
enum class WALK { DONE, INVALID_WORD, LEFT_DAG };

// Walks NODE over the first COUNT words: a word that names no micro-tnode
// is skipped (and the walk ends as INVALID_WORD); a key that is no branch of
// the node reached stops the walk at that node.
WALK walk(ZEB_DAG_NODE*& node, const std::vector<std::string>& words, long long count)
{
    // The caller's pointer is moved step by step and is not put back on failure. With the words a,
    // x and b, where x is no micro-tnode, the walk goes to a, skips x, goes on to b from there and
    // returns INVALID_WORD. COUNT must not exceed the number of words, which walk_length sees to.
    WALK result = WALK::DONE;
    for (long long i = 0; i < count; ++i) {
        const char* word = words[static_cast<size_t>(i)].c_str();
        if (!zeb_exists_zeb_micro_tnodes_enum_by_string(word)) {
            result = WALK::INVALID_WORD;
            // The result is remembered and the walk goes on, so a later word can still move the
            // node, or end the walk as LEFT_DAG, which then replaces this result.
            continue;
        }
        ZEB_DAG_NODE* next = node->find_child(zeb_get_zeb_micro_tnodes_enum_by_string(word));
        // A leaf counts as leaving the DAG as well: a walk stops on branch nodes, and the value
        // under a leaf key is read through its parent in zeb_tcl_dag_get_data.
        if (next == nullptr || next->leaf()) {
            btcl_error_msg("The path leaves the micro-tnode DAG at '%s'", word);
            return WALK::LEFT_DAG;
        }
        node = next;
    }
    return result;
}

// The commands that simulate the pin's output buffer (when it has one).
bool simulates_buffer(ZEB_TCL_COMMAND command)
{
    // zeb_tcl_check_pin uses this to choose between the check of the simulation settings and the
    // check of the I/O standard. The choice goes by command, not by option, so
    // get_simulation_results gets the same check for each results type.
    return command == ZEB_TCL_GET_SIMULATION_RESULTS || command == ZEB_TCL_GET_OUTPUT_ENABLE_RESULTS ||
           command == ZEB_TCL_GENERATE_WAVSIM_NETLIST;
}

int walk_failure(WALK result)
{
    // For a failed walk only: DONE would come out as TCL_ERROR too. After LEFT_DAG the message is
    // already set, and a second one here would hide which word was at fault.
    return result == WALK::INVALID_WORD ? zeb_tcl_fail("Invalid micro-tnode string") : TCL_ERROR;
}

} // namespace

// ---- state and shared steps ----------------------------------------------------------------------

ZEB_MANAGER_BODY* zeb_tcl_current_manager() { return s_manager; }

void zeb_tcl_unbind_after_unload()
{
    // The pointer is forgotten, not freed, because the managers go with the database manager. The
    // queue is emptied in the same step so that no queued simulation outlives the manager it
    // names.
    s_manager = nullptr;
    zeb_drop_queued_simulations();
}

bool ZEB_TCL_CALL::start(int argc, const char** argv, ZEB_TCL_NEEDS needs)
{
    // Handlers call this first and return code when it gives false. Parsing comes before the other
    // checks because the pin lookup reads the parsed arguments.
    bool help = false;
    code = zeb_tcl_process_arguments(command, &args, &help, argc, argv);
    // After a help request code is still TCL_OK, so the handler stops without doing its work and
    // the command succeeds.
    if (code != TCL_OK || help) return false;
    // Set ahead of the checks so that each early return below carries a failure; it goes back to
    // TCL_OK once they have passed.
    code = TCL_ERROR;
    if ((needs == ZEB_TCL_NEEDS::MANAGER || needs == ZEB_TCL_NEEDS::MANAGER_AND_PIN) && !zeb_tcl_check_manager())
        return false;
    if (needs == ZEB_TCL_NEEDS::PIN || needs == ZEB_TCL_NEEDS::MANAGER_AND_PIN) {
        // pin stays null for commands that ask for no pin, so a handler may use it only after
        // asking for PIN or MANAGER_AND_PIN.
        pin = zeb_tcl_lookup_pin(args);
        if (pin == nullptr || !zeb_tcl_check_pin(command, pin)) return false;
    }
    code = TCL_OK;
    return true;
}

bool zeb_tcl_check_manager()
{
    if (s_manager != nullptr) return true;
    zeb_tcl_fail(NOT_INITIALIZED);
    return false;
}

bool zeb_tcl_check_pin(ZEB_TCL_COMMAND command, const PAK_PIN* pin)
{
    // Both checks give their complaint as text, and an empty text means that the settings are
    // accepted.
    const std::string problem =
        simulates_buffer(command) ? pak_check_simulation_settings(pin) : pak_check_io_standard(pin);
    if (problem.empty()) return true;
    zeb_tcl_fail(pak_tcl_pin_error(pin, problem).c_str());
    return false;
}

bool zeb_tcl_check_pin_model(const PAK_PIN* pin)
{
    // The answer comes from the simulation interface, reached through the manager and its cache.
    // When one of these links is null there is nothing to raise an objection and the check passes,
    // so true means "no reason against it" and does not prove that a model was found.
    const ZEB_SIMULATION_CACHE* cache = s_manager != nullptr ? s_manager->get_simulation_cache() : nullptr;
    const ZEB_SIMULATION_INTERFACE* models = cache != nullptr ? cache->get_simulation_interface() : nullptr;
    const std::string problem = models != nullptr ? models->why_buffer_is_not_simulated(pin) : std::string();
    if (problem.empty()) return true;
    zeb_tcl_fail(pak_tcl_pin_error(pin, problem).c_str());
    return false;
}

PAK_PIN* zeb_tcl_lookup_pin(const BTCL_ARGS& args)
{
    bool user_specified = false;
    const unsigned id = args.get_uint_arg_option(ZEB_AUTO_ARGUMENT_PIN, &user_specified);
    // The option tables mark -pin as required, so a call that parsed without it points to a
    // command whose table has no -pin, not to a mistake in the script.
    if (!user_specified) ZEB_INTERNAL_ERROR("user_specified", ZEB_TCL_SOURCE);
    PAK_PIN* pin = pak_tcl_get_pin_by_id(id);
    if (pin == nullptr) btcl_error_msg("ERROR: Invalid pin ID (%u). Specify a valid pin ID.", id);
    return pin;
}

int zeb_tcl_fail(const char* message)
{
    // The message goes through "%s" and is not used as the format itself, since texts built from
    // pin errors may contain percent signs.
    btcl_error_msg("%s", message);
    return TCL_ERROR;
}

Tcl_Obj* zeb_tcl_results_to_list(const ZEB_SIMULATION_RESULTS* results)
{
    if (results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", ZEB_TCL_SOURCE);
    // The new list has no owner yet. The caller has to hand it to Tcl, as list_result does with
    // Tcl_SetObjResult, or manage its reference count itself.
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    if (list == nullptr) ZEB_INTERNAL_ERROR("retval != NULL", ZEB_TCL_SOURCE);
    // Appending needs an unshared list, which holds here because the list has just been made and
    // is not handed out before the end.
    const auto append = [list](const char* text) {
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text, -1));
    };
    // This pair appears for failed results only, so a script should test for the presence of the
    // key and not expect "Success" "True".
    if (!results->get_simulation_success()) {
        append("Success");
        append("False");
    }
    append("Cached");
    append(results->is_cached() ? "1" : "0");
    char number[64];
    // Counts through the enum, which relies on its values running from 0 without gaps. A key
    // without a value is still listed, so scripts find the same keys in all lists.
    for (int i = 0; i < ZEB_DOUBLE_DATA_COUNT; ++i) {
        const auto key = static_cast<ZEB_DOUBLE_DATA_ENUM>(i);
        append(zeb_get_user_string(key));
        if (!results->has_double_data(key)) {
            append("--");
            continue;
        }
        // Six significant digits: 0.00000000123456789 comes out as 1.23457e-09. The longest such
        // text, like -1.23457e-308, takes 13 characters, far below the size of the buffer.
        std::snprintf(number, sizeof number, "%.6g", results->get_double_data(key));
        append(number);
    }
    for (int i = 0; i < ZEB_INTEGER_DATA_COUNT; ++i) {
        const auto key = static_cast<ZEB_INTEGER_DATA_ENUM>(i);
        append(zeb_get_user_string(key));
        if (!results->has_integer_data(key)) {
            append("--");
            continue;
        }
        std::snprintf(number, sizeof number, "%d", results->get_integer_data(key));
        append(number);
    }
    return list;
}

// ---- binding to a manager ------------------------------------------------------------------------

int zeb_tcl_initialize_zeb(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_INITIALIZE_ZEB);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    // The option texts and the process model are checked before any package state is touched, so a
    // call refused for them leaves the earlier binding in place.
    const char* model_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_MODEL);
    if (!zeb_exists_zeb_corner_enum_by_string(model_text)) {
        btcl_error_msg("Unknown timing model: '%s'", model_text);
        return TCL_ERROR;
    }
    PROCESS_MODEL_PTR model = process_model_of(args, zeb_get_zeb_corner_enum_by_string(model_text));
    if (model == nullptr) return TCL_ERROR;
    ZEB_DB_MANAGER* db_manager = zeb_get_db_manager("oracle", false);
    if (db_manager == nullptr) ZEB_INTERNAL_ERROR("db_manager != NULL", ZEB_TCL_SOURCE);
    // The part is compared only when the object really is a ZEB_DB_MANAGER_BODY; for another type
    // the cast gives null and the managers are kept.
    const auto* db_body = dynamic_cast<const ZEB_DB_MANAGER_BODY*>(db_manager);
    if (db_body != nullptr && db_body->get_manager_device() != ZEB_FACTORY::get_device()) {
        // The pin package moved to another part since: what was simulated
        // for the old one goes, and the managers start again for this one.
        zeb_tcl_unbind_after_unload();
        // Unbinding comes first so that s_manager and the queue never refer to managers already
        // gone. The unload also ends the database manager held in db_manager, which is why it has
        // to be fetched again below.
        zeb_unload_all_managers_and_delete_db_manager();
        db_manager = zeb_get_db_manager("oracle", false);
        if (db_manager == nullptr) ZEB_INTERNAL_ERROR("db_manager != NULL", ZEB_TCL_SOURCE);
    }
    // The model is only lent: its unique_ptr destroys it when this handler returns. A null manager
    // and one of another type both end as null, and since the result is stored straight away, such
    // a failure leaves the package unbound even if it was bound before.
    s_manager = dynamic_cast<ZEB_MANAGER_BODY*>(db_manager->read_or_create_manager(model.get()));
    if (s_manager == nullptr) {
        btcl_error_msg("Could not retrieve ZEB manager for '%s'", model->get_yem_string().c_str());
        return TCL_ERROR;
    }
    if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_PARALLEL)) {
        zeb_create_simulation_job_queue();
        // Workers only read what every simulation shares: the translators,
        // the netlist builder and the simulation models are made here.
        zeb_initialize_enum_translators();
        ZEB_SIMULATION_CACHE* cache = s_manager->get_simulation_cache();
        if (cache != nullptr) {
            // Called for its effect of making the builder, so the value it returns is not used.
            cache->get_netlist_builder();
            cache->load_simulation_models();
        }
    }
    return TCL_OK;
}

int zeb_tcl_uninitialize_zeb(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_UNINITIALIZE_ZEB);
    // Asks for the arguments only, so an unbound package is not reported as an error here.
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    // Queued simulations name the managers about to go: they never run.
    zeb_tcl_unbind_after_unload();
    zeb_unload_all_managers_and_delete_db_manager();
    return TCL_OK;
}

int zeb_tcl_get_process_string(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GET_PROCESS_STRING);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER)) return call.code;
    return text_result(interp, s_manager->get_process_model()->get_yem_string());
}

// ---- per-pin commands ---------------------------------------------------------------------------------

int zeb_tcl_get_simulation_results(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GET_SIMULATION_RESULTS);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER_AND_PIN)) return call.code;
    const BTCL_ARGS& args = call.args;
    PAK_PIN* pin = call.pin;
    ZEB_SIMULATION_RESULTS* results = nullptr;
    // The options are tested in a fixed order: -aiot, -aiop, -oe, -ibis, -eye_diagram. The first
    // one found decides and the rest are ignored, so -oe given together with -aiop yields power
    // results.
    if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_AIOT)) {
        // This branch and -oe ask for a model of the pin's buffer before they simulate; the other
        // branches go straight to the manager.
        if (!zeb_tcl_check_pin_model(pin)) return TCL_ERROR;
        const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
        results = s_manager->get_simulation_results(&setup, pin);
    } else if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_AIOP)) {
        results = s_manager->get_power_results(pin, false);
    } else if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_OE)) {
        if (!zeb_tcl_check_pin_model(pin)) return TCL_ERROR;
        const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_output_enable_setup(false);
        results = s_manager->get_simulation_results(&setup, pin);
    } else if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_IBIS)) {
        // Any direction other than input takes the output setup.
        const ZEB_SIMULATION_SETUP setup = pin->get_io_direction() == PAK_IO_DIRECTION_INPUT
                                               ? ZEB_FACTORY::get_input_ibis_setup()
                                               : ZEB_FACTORY::get_output_ibis_setup();
        results = s_manager->get_simulation_results(&setup, pin);
    } else if (args.has_option(ZEB_AUTO_ARGUMENT_EYE_DIAGRAM)) {
        const char* period_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_EYE_DIAGRAM);
        const double period = PAK_UTILS::translate_to_double(period_text);
        // Written as a negated comparison so that a NaN period is refused along with zero and
        // negative ones.
        if (!(period > 0.0)) {
            btcl_error_msg("Invalid signal period '%s' specified for eye diagram analysis", period_text);
            return TCL_ERROR;
        }
        results = s_manager->get_eye_diagram_results(pin, period);
    } else {
        return zeb_tcl_fail("Must specify results type");
    }
    // Taken after the branches because those that return early have no results to give back. From
    // here on the guard returns them on both paths.
    const RESULTS_GUARD guard(s_manager, results);
    // A failed simulation is a Tcl error here, whereas get_output_enable_results and
    // get_input_timing_results hand the script a list that starts with "Success" "False".
    if (!guard.get()->get_simulation_success()) return zeb_tcl_fail("Simulation failed");
    return list_result(interp, guard.get());
}

int zeb_tcl_get_output_enable_results(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GET_OUTPUT_ENABLE_RESULTS);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER_AND_PIN)) return call.code;
    PAK_PIN* pin = call.pin;
    // Goes to the manager directly, without the buffer model check that the -oe option of
    // get_simulation_results makes first.
    const RESULTS_GUARD guard(s_manager, s_manager->get_output_enable_results(pin, false));
    return list_result(interp, guard.get());
}

int zeb_tcl_get_input_timing_results(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GET_INPUT_TIMING_RESULTS);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER_AND_PIN)) return call.code;
    PAK_PIN* pin = call.pin;
    const RESULTS_GUARD guard(s_manager, s_manager->get_input_timing_results(pin, false));
    return list_result(interp, guard.get());
}

namespace {

// The three capability commands: "1" or "0" for the pin.
int capability(ZEB_TCL_COMMAND command, bool (ZEB_MANAGER_BODY::*test)(const PAK_PIN*), Tcl_Interp* interp, int argc,
               const char** argv)
{
    // The member pointer selects the manager's test, so the three commands differ in that and in
    // their command code. A pin that fails the checks in start is a Tcl error and not a "0".
    ZEB_TCL_CALL call(command);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER_AND_PIN)) return call.code;
    PAK_PIN* pin = call.pin;
    return text_result(interp, (s_manager->*test)(pin) ? "1" : "0");
}

} // namespace

int zeb_tcl_report_advanced_io_timing_for_pin(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    return capability(ZEB_TCL_REPORT_ADVANCED_IO_TIMING_FOR_PIN, &ZEB_MANAGER_BODY::can_simulate_output_pin, interp,
                      argc, argv);
}

int zeb_tcl_report_advanced_io_power_for_pin(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    return capability(ZEB_TCL_REPORT_ADVANCED_IO_POWER_FOR_PIN, &ZEB_MANAGER_BODY::can_simulate_power_pin, interp,
                      argc, argv);
}

int zeb_tcl_report_ibis_for_pin(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    return capability(ZEB_TCL_REPORT_IBIS_FOR_PIN, &ZEB_MANAGER_BODY::can_simulate_ibis_pin, interp, argc, argv);
}

int zeb_tcl_generate_wavsim_netlist(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GENERATE_WAVSIM_NETLIST);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::MANAGER_AND_PIN)) return call.code;
    PAK_PIN* pin = call.pin;
    if (!zeb_tcl_check_pin_model(pin)) return TCL_ERROR;
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    // The same setup as get_simulation_results -aiot. The results are not read; the guard makes
    // sure that they exist and gives them back.
    const RESULTS_GUARD guard(s_manager, s_manager->get_simulation_results(&setup, pin));
    Tcl_SetObjResult(interp, Tcl_NewIntObj(1));
    return TCL_OK;
}

int zeb_tcl_get_output_load_for_pin(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_GET_OUTPUT_LOAD_FOR_PIN);
    // The load is worked out from the pin alone, so this command also works while no manager is
    // bound.
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::PIN)) return call.code;
    PAK_PIN* pin = call.pin;
    return text_result(interp, std::to_string(ZEB_VALUE_UTILS::get_io_output_load(pin)));
}

// ---- switches ---------------------------------------------------------------------------------------------

int zeb_tcl_zeb_get_ini(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_ZEB_GET_INI);
    // Neither switch command needs a bound manager, so a script can read and change switches
    // before initialize_zeb.
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    return text_result(interp, cfg_get_value(args.get_one_arg_option(ZEB_AUTO_ARGUMENT_NAME)));
}

int zeb_tcl_zeb_set_ini(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_ZEB_SET_INI);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    // The value is the first positional word, not a named option.
    cfg_set_value(args.get_one_arg_option(ZEB_AUTO_ARGUMENT_NAME), args.get_one_arg_pos_option(0));
    return TCL_OK;
}

// ---- the micro-tnode DAG ------------------------------------------------------------------------------------

int zeb_tcl_initialize_dag(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_INITIALIZE_DAG);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    const char* family_text = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_FAMILY);
    // Checked before the old DAG is dropped, so a misspelt family leaves the loaded DAG and the
    // cursor as they were.
    if (!kolv_exists_dev_family_enum_by_string(family_text)) {
        btcl_error_msg("%s is not a valid family", family_text);
        return TCL_ERROR;
    }
    const char* name = args.get_one_arg_option(ZEB_AUTO_ARGUMENT_INFILE);
    // The DAG read replaces the one loaded before, which goes.
    s_cursor = nullptr;
    // The new DAG is read before reset destroys the old one, so both exist for a moment. If the
    // read gives null, the old one still goes and no DAG is loaded afterwards.
    s_dag.reset(zeb_find_dag_in_database(name, kolv_get_dev_family_enum_by_string(family_text)));
    if (s_dag == nullptr) {
        btcl_error_msg("Problem encountered while reading the specified ZEB_MICRO_TNODES_DAG from disk [%s]", name);
        return TCL_ERROR;
    }
    s_cursor = s_dag->get_root();
    return TCL_OK;
}

int zeb_tcl_uninitialize_dag(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_UNINITIALIZE_DAG);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    // Cleared before the DAG it points into is destroyed.
    s_cursor = nullptr;
    s_dag.reset();
    return TCL_OK;
}

int zeb_tcl_dag_reset_to_root(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_DAG_RESET_TO_ROOT);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    if (!check_dag()) return TCL_ERROR;
    if (s_dag->get_root() == nullptr) return TCL_ERROR;
    s_cursor = s_dag->get_root();
    return TCL_OK;
}

int zeb_tcl_dag_move_to_node(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_DAG_MOVE_TO_NODE);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    if (!check_dag()) return TCL_ERROR;
    const std::list<std::string>& path = args.get_mult_arg_option(ZEB_AUTO_ARGUMENT_PATH);
    // Copied from the list into a vector because the walk picks its words by index.
    const std::vector<std::string> words(path.begin(), path.end());
    long long length = 0;
    if (!walk_length(args, words.size(), &length)) return TCL_ERROR;
    // The package cursor itself is passed, so steps made before a failure stay made: if the second
    // word leaves the DAG, the cursor remains on the node of the first. dag_reset_to_root brings
    // it back.
    const WALK result = walk(s_cursor, words, length);
    return result == WALK::DONE ? TCL_OK : walk_failure(result);
}

int zeb_tcl_dag_get_data(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_DAG_GET_DATA);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    BTCL_ARGS& args = call.args;
    if (!check_dag()) return TCL_ERROR;
    const std::list<std::string>& path = args.get_mult_arg_option(ZEB_AUTO_ARGUMENT_PATH);
    const std::vector<std::string> words(path.begin(), path.end());
    long long length = 0;
    if (!walk_length(args, words.size(), &length)) return TCL_ERROR;
    // A length of 0 passes walk_length even with an empty path, and the key lookup below would
    // then read past the end of the vector.
    if (words.empty()) return zeb_tcl_fail("-path names no data key");
    // The walk starts from a copy of the cursor: the cursor stays.
    ZEB_DAG_NODE* node = s_cursor;
    // The last word used is the data key and those before it are branches. With the words a, b, c
    // and -length 3, steps is 2: the walk goes through a and b, and c is the key. Lengths of 1 and
    // below take no step and use the first word as key. Since length is at most the number of
    // words, steps is a valid index.
    const long long steps = length > 1 ? length - 1 : 0;
    const WALK result = walk(node, words, steps);
    // Ends at once, as the error is set and the node asked for was not reached. An invalid word is
    // held back until after the key checks, so a bad key or a missing value is reported ahead of
    // it.
    if (result == WALK::LEFT_DAG) return TCL_ERROR;
    const std::string& key_text = words[static_cast<size_t>(steps)];
    if (!zeb_exists_zeb_micro_tnodes_enum_by_string(key_text.c_str())) return zeb_tcl_fail("Invalid micro-tnode string");
    const ZEB_MICRO_TNODES_ENUM key = zeb_get_zeb_micro_tnodes_enum_by_string(key_text.c_str());
    const ZEB_DAG_NODE* leaf = node->find_child(key);
    // The reverse of the test in walk: here the child has to be a leaf, because a branch node
    // holds no value of its own to return.
    if (leaf == nullptr || !leaf->leaf()) {
        btcl_error_msg("No value is stored under '%s' there", key_text.c_str());
        return TCL_ERROR;
    }
    if (result == WALK::INVALID_WORD) return walk_failure(result);
    // The value is read from the parent node under the key; the leaf was looked up only to prove
    // that there is one.
    Tcl_SetObjResult(interp, Tcl_NewDoubleObj(static_cast<double>(node->get_data(1, key))));
    return TCL_OK;
}
