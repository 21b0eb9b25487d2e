#pragma once
// Queued parallel pin simulations: the instruction record, the worker that
// runs one, and the package's simulation job that queue_simulation fills
// and run_simulations runs. Each worker thread keeps its own circuit
// simulator in its per-thread data, given before its first instruction and
// taken after its last.
#include "vrl/zeb/zeb_export.h"
#include "vrl/zeb/zeb_simulation_setup.h"

#include <string>
#include <vector>

class PAK_PIN;
class ZEB_MANAGER;

struct ZEB_SIMULATION_INSTRUCTION {
    ZEB_MANAGER* manager = nullptr; // not owned
    PAK_PIN* pin = nullptr;         // owned; made by and given back to its own oracle
    ZEB_SIMULATION_SETUP setup;
    bool queued_copy = false; // a copy queue_simulation made (counted until given back)
    std::string pin_label = std::string(); // how failures name the pin; empty: by the pin's name
};

// The per-thread callbacks every simulation job gives its threads.
ZEB_EXPORT extern void (*zeb_thread_start_callback)();
ZEB_EXPORT extern void (*zeb_thread_end_callback)();

// Makes the package's simulation job (a job made earlier is kept); gives 0.
ZEB_EXPORT int zeb_create_simulation_job_queue();
ZEB_EXPORT bool zeb_simulation_job_exists();
// Pin copies that queue_simulation made and no run or drop gave back yet.
ZEB_EXPORT int zeb_queued_pin_copies();
// Queues an instruction on the package's job, which must exist.
ZEB_EXPORT void zeb_queue_simulation_instruction(ZEB_SIMULATION_INSTRUCTION* instruction);
// Runs every queued instruction; returns when all have run. Gives one line
// per pin that could not be simulated ("Simulation of pin P failed: WHY");
// the other pins ran all the same.
ZEB_EXPORT std::vector<std::string> zeb_run_simulation_job();
// Frees every queued instruction and its pin without running it; gives how
// many there were.
ZEB_EXPORT int zeb_drop_queued_simulations();

// The worker: simulates one instruction (a ZEB_SIMULATION_INSTRUCTION*) and
// frees it, its pin and the results; the simulation only fills the
// manager's cache. A pin the models can't simulate ends its own
// instruction, never the run: its failure is kept for the run's caller.
ZEB_EXPORT void zeb_run_simulation_instruction(void* instruction);
// The failures the worker kept since the last call, one line per pin.
ZEB_EXPORT std::vector<std::string> zeb_take_simulation_failures();
