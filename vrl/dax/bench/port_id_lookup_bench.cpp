// Port-id lookups of the port-map data: 10^6 lookups of 1000 ports of one
// block, spread over all cores, each thread with its own cache map as the
// annotators have. Runs with the cache answering and with verification on
// (every lookup asks the delay-calculation modules by name again) and prints
// both times and the ratio; the target is a cached run 5 times faster or
// more.
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_port_map_data.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// NUM_LOOKUPS must stay a multiple of NUM_PORTS, since the checksum in run() counts on each port
// being looked up equally often.
constexpr int NUM_PORTS = 1000;
constexpr int NUM_LOOKUPS = 1000000;

const char* const DESCRIPTION = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [{"name": "lab", "children": [{"name": "xale", "type": "ale", "count": 10}]}, {"name": "ale"}]})json";

// The chip is built on a raw pointer to the device, so the device is declared first and destroyed
// after it.
struct SETUP {
    std::unique_ptr<WAPL_DEVICE> device;
    std::unique_ptr<WAPL_CHIP> chip;
    VIRSK_TIMING_MODULES_INTERFACE modules{1};
    DAX_BLOCK_NAMING naming{30, "lab", false};
    int top = -1;
    std::vector<std::uint64_t> keys;
};

// Fills the setup that both timed runs share; a failed load ends the process, as there is nothing
// to measure without placement data.
void build(SETUP& s)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    if (!die->is_data_loaded(MOLP_DIE_DATA_PLACE) && !die->load(MOLP_DIE_DATA_PLACE, "")) {
        std::cerr << "cannot load the placement data of KVS10\n";
        std::exit(1);
    }
    s.device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DESCRIPTION, "bench.wapl.json"), *die);
    s.chip = std::make_unique<WAPL_CHIP>(s.device.get(), 0, true);
    s.top = s.device->get_top_level_instance_ids().at(0);
    s.modules.set_top_level_instance(s.modules.add_instance("p"));
    const std::vector<int>& ales = s.device->get_tree().get_children(s.top);
    for (int i = 0; i < NUM_PORTS; ++i) {
        // Ports are dealt out in turn over the children: with 10 of them, port 123 lands on index
        // 3.
        const int ale = ales[static_cast<std::size_t>(i) % ales.size()];
        const std::string port = "xlut:port_" + std::to_string(i);
        s.keys.push_back(WAPL_DEVICE::make_port_key(ale, port));
        // The path has to name the same child and port as the key above. Adding in index order
        // matters too, as run() expects the ids to be 0 to NUM_PORTS - 1.
        s.modules.add_port("p/" + std::string(s.device->get_tree().get_name(ale).cname()) + "/" + port);
    }
}

double run(const SETUP& s, bool verify, unsigned threads)
{
    DAX_PORT_MAP_SWITCHES switches;
    switches.verify_wapl_virsk_port_id_cache = verify;
    // Set before the workers start, so that each map is made and used under the chosen mode.
    DAX_PORT_MAP_DATA::set_switches(switches);
    std::atomic<std::int64_t> checksum{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            // Made anew in each worker, so a run inherits no entries from an earlier one and its
            // time includes the first, uncached lookups.
            DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
            DAX_PORT_MAP_DATA map(&s.modules, &s.naming, s.device.get(), s.chip->get_instance(s.top), caches);
            std::int64_t sum = 0;
            // Striding by the thread count gives each index to exactly one worker. With 8 threads,
            // worker 0 takes 0, 8, 16 and so on, and meets 125 different ports.
            for (int i = static_cast<int>(t); i < NUM_LOOKUPS; i += static_cast<int>(threads))
                sum += map.get_virsk_port_id(s.keys[static_cast<std::size_t>(i % NUM_PORTS)]);
            // Added once per worker, which keeps contention on the atomic out of the lookup loop.
            checksum += sum;
        });
    for (std::thread& w : workers) w.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ids 0 to 999 sum to 499500, and 1000 rounds make 499500000. The 64-bit cast comes first so
    // that the product is not computed in int.
    const std::int64_t expected = std::int64_t(NUM_LOOKUPS / NUM_PORTS) * NUM_PORTS * (NUM_PORTS - 1) / 2;
    if (checksum != expected) {
        std::cerr << "wrong ids: checksum " << checksum << ", expected " << expected << "\n";
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main()
{
    SETUP s;
    build(s);
    // hardware_concurrency() may return 0, which would start no worker and leave the checksum at
    // 0.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const double cached = run(s, false, threads);
    const double verified = run(s, true, threads);
    std::cout << NUM_LOOKUPS << " port-id lookups of " << NUM_PORTS << " ports on " << threads << " threads\n"
              << "cached:            " << cached * 1e3 << " ms\n"
              << "verification on:  " << verified * 1e3 << " ms\n"
              << "ratio:             " << verified / cached << " (target 5 or more)\n";
    return 0;
}
