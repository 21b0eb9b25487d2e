// Block-annotator lookups of the physical timing interface: 10^6 lookups of
// loaded annotators by netlist-type name (96 types, looked up in a shuffled
// order unlike their loading order), on one thread and then on every core
// (10^6 lookups per thread), beside the same lookups in a
// std::unordered_map<std::string, ...> under a std::shared_mutex read lock.
// Prints both times, the ratio on one thread (target: 2 or less) and each
// side's efficiency on all cores (time on one thread over time per thread
// on all cores; target 75 % or more).
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl_roz/roz_timing_model.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sched.h>
#include <time.h>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int NUM_TYPES = 96;
constexpr int NUM_LOOKUPS = 1000000;

double thread_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The fastest of five runs of `lookups` on `threads` threads: wall seconds,
// and the threads' mean CPU seconds (which leaves out the time a busy
// machine gives to other processes, but not the time lost to contention).
struct TIMES {
    double wall = 1e30;
    double cpu = 1e30;
};

TIMES best_of(unsigned threads, const std::function<std::uintptr_t(unsigned)>& lookups)
{
    TIMES best;
    for (int run = 0; run < 5; ++run) {
        std::atomic<std::uintptr_t> checksum{0};
        std::vector<double> cpu(threads, 0.0);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                const double begin = thread_cpu_seconds();
                checksum += lookups(t);
                cpu[t] = thread_cpu_seconds() - begin;
            });
        for (std::thread& w : workers) w.join();
        best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double sum = 0;
        for (double c : cpu) sum += c;
        best.cpu = std::min(best.cpu, sum / threads);
        if (checksum == 0) std::cerr << "no annotator found\n";
    }
    return best;
}

} // namespace

int main()
{
    CMP_FACADE* cmp = zof_create_fake_fitter_environment("MDS20", nullptr);
    if (cmp == nullptr) {
        std::cerr << "no compile of MDS20\n";
        return 1;
    }
    KRB_CHIP_DB_ENTRY* chip_entry = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(WAPL_DEVICE::get_device("MDS20"), 0);
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));

    std::vector<VIRSK_NETLIST_TYPE_DESCRIPTION> types;
    for (const char* name : {"rt_lab", "la_lab", "la_mlab", "ds_dsp", "mm_z20o", "hssi_tile", "io_48_lvds_tile"})
        types.push_back({name, 1, {}, {}});
    for (int i = static_cast<int>(types.size()); i < NUM_TYPES; ++i)
        types.push_back({"cw_block_type_" + std::to_string(i), 1, {}, {}});
    VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", types);

    const std::vector<ROZ_TIMING_MODEL> models{ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)};
    DAX_PHYSICAL_TIMING_API api(models, cmp, chip_entry, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DEFAULT);
    std::unordered_map<std::string, const DAX_PHYSICAL_TIMING_ANNOTATOR*> peer;
    std::shared_mutex peer_mutex;
    for (const VIRSK_NETLIST_TYPE_DESCRIPTION& type : types) {
        api.lazy_load_netlist_type(type.name);
        peer.emplace(type.name, api.get_block_annotator(type.name));
    }

    // Netlist types as the blocks of a design ask for them: mostly logic
    // blocks, the rest spread over every type, in no order of loading.
    std::mt19937 random(7);
    std::vector<std::string> keys;
    keys.reserve(NUM_LOOKUPS);
    for (int i = 0; i < NUM_LOOKUPS; ++i) {
        const int pick = static_cast<int>(random() % 100);
        keys.push_back(pick < 60 ? types[random() % 3].name : types[random() % types.size()].name);
    }

    const auto ours = [&](unsigned) {
        std::uintptr_t sum = 0;
        for (const std::string& key : keys) sum += reinterpret_cast<std::uintptr_t>(api.get_block_annotator(key)) & 0xff;
        return sum;
    };
    const auto theirs = [&](unsigned) {
        std::uintptr_t sum = 0;
        for (const std::string& key : keys) {
            std::shared_lock<std::shared_mutex> lock(peer_mutex);
            sum += reinterpret_cast<std::uintptr_t>(peer.find(key)->second) & 0xff;
        }
        return sum;
    };

    // Every core the process may run on.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const unsigned threads =
        sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? std::max(1, CPU_COUNT(&cpus)) : std::thread::hardware_concurrency();
    const TIMES ours_one = best_of(1, ours);
    const TIMES theirs_one = best_of(1, theirs);
    const TIMES ours_all = best_of(threads, ours);
    const TIMES theirs_all = best_of(threads, theirs);

    std::cout << NUM_LOOKUPS << " lookups of " << NUM_TYPES << " loaded netlist types\n"
              << "one thread:   ours " << ours_one.wall * 1e3
              << " ms, std::unordered_map::find under std::shared_mutex " << theirs_one.wall * 1e3 << " ms, ratio "
              << ours_one.wall / theirs_one.wall << " (target 2 or less)\n"
              << threads << " threads (" << NUM_LOOKUPS << " lookups each): ours " << ours_all.wall * 1e3
              << " ms, peer " << theirs_all.wall * 1e3 << " ms, ratio " << ours_all.wall / theirs_all.wall << "\n"
              << "efficiency by wall time: ours " << 100.0 * ours_one.wall / ours_all.wall << " %, peer "
              << 100.0 * theirs_one.wall / theirs_all.wall << " % (target 75 % or more)\n"
              << "efficiency by CPU time:  ours " << 100.0 * ours_one.cpu / ours_all.cpu << " %, peer "
              << 100.0 * theirs_one.cpu / theirs_all.cpu << " %\n";

    VIRSK_TIMING_NETLIST_MANAGER::register_part_description("MDS20", {});
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    zof_destroy_fake_fitter_environment();
    return 0;
}
