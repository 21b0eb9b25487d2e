// Queued parallel simulations: the package's simulation job, its worker, and
// the commands queue_simulation and run_simulations.
#include "vrl/zeb/zeb_parallel_tcl.h"

#include "kfm_btcl/btcl.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_put/put_spmd_job_void_ptr.h"
#include "kfm_tst/tst_regtest.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_pin_checks.h"
#include "vrl/pak/pak_tcl_impl.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_tcl.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

void (*zeb_thread_start_callback)() = zeb_initialize_thread;
void (*zeb_thread_end_callback)() = zeb_destroy_thread;

namespace {

const char* const ZEB_PARALLEL_TCL_SOURCE = "vrl/zeb/zeb_parallel_tcl";
const char* const NO_JOB = "Function initialize_zeb was not called with the -parallel option";

// Made by the first initialize_zeb -parallel, kept until the process ends.
PUT_SPMD_JOB_VOID_PTR* s_job_queue = nullptr;

// The owner of the pin copies queued for a device. Not the script's pin
// oracle: uninitialize_pak may destroy that while copies wait in the queue.
// Kept until the process ends, like the job.
PAK_ORACLE* queue_oracle(DEV_DEVICE* device)
{
    static std::map<DEV_DEVICE*, PAK_ORACLE*>* oracles = new std::map<DEV_DEVICE*, PAK_ORACLE*>;
    PAK_ORACLE*& oracle = (*oracles)[device];
    if (oracle == nullptr) oracle = new PAK_ORACLE(device);
    return oracle;
}

// Pin copies made for queued instructions and not given back yet.
std::atomic<int> s_live_copies{0};

// Pins the worker could not simulate since the failures were last taken.
std::mutex s_failures_mutex;
std::vector<std::string> s_failures;

// Gives an instruction's pin back to the oracle that made it and frees the
// instruction, on every path out of the worker.
struct INSTRUCTION_RELEASE {
    void operator()(ZEB_SIMULATION_INSTRUCTION* instruction) const
    {
        if (instruction->pin != nullptr) {
            instruction->pin->get_oracle_object()->destroy_pak_pin(instruction->pin);
            if (instruction->queued_copy) --s_live_copies;
        }
        delete instruction;
    }
};
using INSTRUCTION_PTR = std::unique_ptr<ZEB_SIMULATION_INSTRUCTION, INSTRUCTION_RELEASE>;

// Both queue commands need a bound manager and the job.
bool check_queue_state()
{
    if (!zeb_tcl_check_manager()) return false;
    if (s_job_queue != nullptr) return true;
    zeb_tcl_fail(NO_JOB);
    return false;
}

} // namespace

int zeb_create_simulation_job_queue()
{
    zeb_debug_printf("Running parallel algorithm");
    PUT_PROCESSOR_MANAGER::initialize(4);
    // A second initialize_zeb -parallel keeps the job it made first.
    if (s_job_queue != nullptr) return 0;
    s_job_queue = PUT_SPMD_JOB_VOID_PTR::create_job(zeb_run_simulation_instruction, zeb_thread_start_callback,
                                                    zeb_thread_end_callback);
    if (s_job_queue == nullptr) ZEB_INTERNAL_ERROR("job_queue != NULL", ZEB_PARALLEL_TCL_SOURCE);
    return 0;
}

bool zeb_simulation_job_exists() { return s_job_queue != nullptr; }

int zeb_queued_pin_copies() { return s_live_copies.load(); }

void zeb_queue_simulation_instruction(ZEB_SIMULATION_INSTRUCTION* instruction)
{
    if (s_job_queue == nullptr) ZEB_INTERNAL_ERROR("job_queue != NULL", ZEB_PARALLEL_TCL_SOURCE);
    if (instruction == nullptr) ZEB_INTERNAL_ERROR("instruction != NULL", ZEB_PARALLEL_TCL_SOURCE);
    s_job_queue->add(instruction);
}

std::vector<std::string> zeb_run_simulation_job()
{
    if (s_job_queue == nullptr) ZEB_INTERNAL_ERROR("job_queue != NULL", ZEB_PARALLEL_TCL_SOURCE);
    zeb_take_simulation_failures();
    s_job_queue->run_and_wait();
    return zeb_take_simulation_failures();
}

std::vector<std::string> zeb_take_simulation_failures()
{
    std::lock_guard<std::mutex> guard(s_failures_mutex);
    std::vector<std::string> taken;
    taken.swap(s_failures);
    return taken;
}

int zeb_drop_queued_simulations()
{
    if (s_job_queue == nullptr) return 0;
    int dropped = 0;
    for (void* item : s_job_queue->take_queued()) {
        const INSTRUCTION_PTR released(static_cast<ZEB_SIMULATION_INSTRUCTION*>(item));
        ++dropped;
    }
    return dropped;
}

void zeb_run_simulation_instruction(void* item)
{
    if (item == nullptr) ZEB_INTERNAL_ERROR("instruction != NULL", ZEB_PARALLEL_TCL_SOURCE);
    const INSTRUCTION_PTR instruction(static_cast<ZEB_SIMULATION_INSTRUCTION*>(item));
    if (tst_is_regtest_mode()) {
        // The regression harness looks for this empty file.
        fio_write_file_atomically("zeb_regtest_mode.sem", "", nullptr);
    }
    if (instruction->manager == nullptr) ZEB_INTERNAL_ERROR("manager != NULL", ZEB_PARALLEL_TCL_SOURCE);
    if (instruction->pin == nullptr) ZEB_INTERNAL_ERROR("pin != NULL", ZEB_PARALLEL_TCL_SOURCE);
    // A pin the models can't simulate: its own failure, not the run's.
    const auto fail = [&instruction](const std::string& why) {
        const std::string label = instruction->pin_label.empty()
                                      ? pak_pin_label(instruction->pin, "with no name")
                                      : instruction->pin_label;
        const std::string line = "Simulation of pin " + label + " failed: " + why;
        zeb_debug_printf("%s", line.c_str());
        std::lock_guard<std::mutex> guard(s_failures_mutex);
        s_failures.push_back(line);
    };
    // A script's pin may carry settings the part or the models lack.
    if (instruction->queued_copy) {
        const std::string problem = pak_check_simulation_settings(instruction->pin);
        if (!problem.empty()) return fail(problem);
    }
    ZEB_SIMULATION_RESULTS* results = nullptr;
    try {
        results = instruction->manager->get_simulation_results(&instruction->setup, instruction->pin);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return fail(e.condition());
    }
    if (results == nullptr) ZEB_INTERNAL_ERROR("results != NULL", ZEB_PARALLEL_TCL_SOURCE);
    instruction->manager->destroy_results(results);
}

// ---- commands -------------------------------------------------------------------------------

int zeb_tcl_queue_simulation(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_QUEUE_SIMULATION);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    if (!check_queue_state()) return TCL_ERROR;
    const BTCL_ARGS& args = call.args;
    ZEB_SIMULATION_SETUP setup;
    if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_AIOT))
        setup = ZEB_FACTORY::get_aiot_setup(false);
    else if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_AIOP))
        setup = ZEB_FACTORY::get_aiop_setup(false);
    else if (args.get_no_arg_option(ZEB_AUTO_ARGUMENT_OE))
        setup = ZEB_FACTORY::get_output_enable_setup(false);
    else
        return zeb_tcl_fail("Must specify results type");
    const PAK_PIN* pin = zeb_tcl_lookup_pin(args);
    // What else the run needs of the pin, the run reports.
    if (pin == nullptr || !zeb_tcl_check_pin(call.command, pin)) return TCL_ERROR;
    if (!args.get_no_arg_option(ZEB_AUTO_ARGUMENT_AIOP) && !zeb_tcl_check_pin_model(pin)) return TCL_ERROR;
    PAK_ORACLE* oracle = pin->get_oracle_object();
    if (oracle == nullptr) ZEB_INTERNAL_ERROR("oracle != NULL", ZEB_PARALLEL_TCL_SOURCE);
    INSTRUCTION_PTR instruction(new ZEB_SIMULATION_INSTRUCTION);
    instruction->manager = zeb_tcl_current_manager();
    instruction->setup = setup;
    // The instruction simulates a copy: the script may change or destroy
    // its pin (or the pin oracle) before the job runs.
    instruction->pin = oracle->create_pak_pin(queue_oracle(oracle->get_device()), pin);
    if (instruction->pin == nullptr) ZEB_INTERNAL_ERROR("copy != NULL", ZEB_PARALLEL_TCL_SOURCE);
    instruction->queued_copy = true;
    instruction->pin_label = pak_tcl_pin_label(pin);
    ++s_live_copies;
    zeb_queue_simulation_instruction(instruction.release());
    return TCL_OK;
}

int zeb_tcl_run_simulations(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    ZEB_TCL_CALL call(ZEB_TCL_RUN_SIMULATIONS);
    if (!call.start(argc, argv, ZEB_TCL_NEEDS::ARGUMENTS)) return call.code;
    if (!check_queue_state()) return TCL_ERROR;
    const std::vector<std::string> failures = zeb_run_simulation_job();
    if (failures.empty()) return TCL_OK;
    std::string text;
    for (const std::string& line : failures) text += (text.empty() ? "" : "\n") + line;
    return zeb_tcl_fail(text.c_str());
}
