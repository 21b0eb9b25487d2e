#pragma once
// A Korvel manager body whose simulations cost a fixed amount of processor
// time (busy work on the calling thread),
// for runs of the database manager's parallel pre-simulation. It simulates
// every I/O pad but those it is told to refuse, records each simulation by
// pin name and thread, and notes how many pins of its oracle live whenever
// it looks up an atom's buffer.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "db_krb_atom/krb_atom_node.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

class ZEB_FIXED_COST_BODY : public ZEB_KORVEL_MANAGER_BODY {
public:
    ZEB_FIXED_COST_BODY(const ZEB_PROCESS_MODEL* model, DEV_DEVICE_ENUM device, std::chrono::microseconds cost)
        : ZEB_KORVEL_MANAGER_BODY(model, false, device), m_cost(cost)
    {
    }

    bool can_simulate_output_atom(KRB_ATOM_NODE* atom) override
    {
        return refused.count(atom->get_string_hpath()) == 0;
    }
    KRB_ATOM_NODE* get_io_buffer(KRB_ATOM_NODE* atom) override
    {
        live_pins_seen.push_back(get_oracle()->get_live_pin_count());
        return ZEB_KORVEL_MANAGER_BODY::get_io_buffer(atom);
    }
    ZEB_SIMULATION_RESULTS* get_simulation_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override
    {
        const auto start = std::chrono::steady_clock::now();
        const auto cpu_start = thread_cpu_time();
        while (thread_cpu_time() - cpu_start < m_cost) {
        }
        const bool fault = setup->use_default_board() || zeb_get_thread_local_data() == nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        ++runs[pin->get_pin_name()];
        if (fault) ++faults;
        threads.insert(std::this_thread::get_id());
        busy += std::chrono::steady_clock::now() - start;
        return ZEB_FACTORY::allocate_simulation_results(false);
    }

    // Set before a run; read after it.
    std::set<std::string> refused;
    std::vector<std::uint32_t> live_pins_seen;
    std::map<std::string, int> runs;
    std::set<std::thread::id> threads;
    int faults = 0; // simulations on the default board or without thread data
    std::chrono::steady_clock::duration busy{0}; // wall time inside the simulations, all threads summed

private:
    static std::chrono::nanoseconds thread_cpu_time()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    std::chrono::microseconds m_cost;
    std::mutex m_mutex;
};
