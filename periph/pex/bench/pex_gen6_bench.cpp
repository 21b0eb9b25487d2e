// Speed of the generation-6 module's device build (create_device) on
// generated parts of 3000 and 6000 pads: KVS10's place grid stretched to
// 375 and 750 rows, four pads per I/O block on every row of the two I/O
// columns, LVDS banks of twelve rows (64 and 126 banks) each with its own
// VCCIO and VREF supply pin, every pad bonded and paired with its
// neighbour. Every build makes the whole location tree with its clusters,
// differential pairs, supply groups and shared resources. The aim is under
// a second for each and at most 2.5x the time for twice the pads; the line
// after Google Benchmark's table prints both medians (processor time) and
// the ratio.
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/test/pex_gen6_generated_part.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_device.h"
#include "vlg_dev/dev_device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

class PEX_G6B_QUIET_SINK : public MSG_SINK {
public:
    void on_message(const MSG_RECORD&) override {}
    void on_debug(const char*, int, const std::string&) override {}
};

constexpr int PEX_G6B_ROWS_PER_BANK = 12;

// Rows of the generated part for the pad count (eight pads per row).
int pex_g6b_rows(int pads)
{
    return pads / 8;
}

// One device build on the part made current before; the pads found.
size_t pex_g6b_build(MOLP_DIE_INFO* die)
{
    const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    data.family = DEV_FAMILY_KORVEL;
    data.second_family = DEV_FAMILY_KORVEL;
    data.basic_info = dev->get_basic_info();
    data.pad_info = dev->get_pad_info();
    data.dev_die_info = dev->get_die_info();
    data.die_info = die;
    ZUD_DEVICE device;
    std::unique_ptr<JOV_MODULE> module(PEX::create_gen6_module());
    module->set_framework_data(data);
    module->set_device(&device);
    module->create_device();
    return device.get_locations().size();
}

double pex_g6b_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double pex_g6b_ms(int pads, int repeats)
{
    MOLP_DIE_INFO* die = pex_gen6_generated_part(pex_g6b_rows(pads), PEX_G6B_ROWS_PER_BANK);
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        const double start = pex_g6b_cpu_ms();
        benchmark::DoNotOptimize(pex_g6b_build(die));
        times.push_back(pex_g6b_cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_gen6_create_device(benchmark::State& state)
{
    MOLP_DIE_INFO* die = pex_gen6_generated_part(pex_g6b_rows(static_cast<int>(state.range(0))), PEX_G6B_ROWS_PER_BANK);
    for (auto _ : state) benchmark::DoNotOptimize(pex_g6b_build(die));
    state.counters["pads"] = static_cast<double>(YUST_UTILITY::get_current_device()->get_pad_info()->get_number_of_pads());
}
BENCHMARK(BM_gen6_create_device)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    PEX_G6B_QUIET_SINK sink;
    msg_set_sink(&sink);
    MARKU_ENV::create(nullptr)->set_family(DEV_FAMILY_KORVEL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double small = pex_g6b_ms(3000, 5);
    const double large = pex_g6b_ms(6000, 5);
    std::printf("\nGeneration-6 create_device, processor time, 3000 pads: %.2f ms; 6000 pads: %.2f ms; ratio %.2f "
                "(aim: each under 1000 ms, ratio at most 2.5)\n",
                small, large, large / small);
    MARKU_ENV::destroy();
    msg_set_sink(nullptr);
    YUST_UTILITY::reset_for_test();
    return 0;
}
