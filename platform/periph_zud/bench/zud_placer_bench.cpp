// Periphery placement of 3000 and of 6000 I/O pins on a generated device
// of 100 banks (50 VCCIO groups of two banks, 64 pin clusters per bank,
// each cluster a pad, an input and an output buffer: 6400 clusters, so the
// larger design fills 94 % of them). Pins ask for one of three VCCIO
// voltages (the groups' multi-values narrow as pins land), one of two bank
// IP options, single-ended or differential clusters; one pin in twenty is
// constrained to a pad and one in ten to a box of the grid. The module
// puts the clusters of groups already at the pin's voltage first, as a
// real I/O module does.
// Prints the best of five processor times for each size, and the ratio of the
// larger to the smaller (aim: under one second for 3000 pins, at most 2.5
// for twice the pins). Pins whose region's groups are all bound to other
// voltages by then stay unplaced; the counts are printed by requirement.
#include "periph_zud/zud_placer.h"
#include "periph_zud/zud_resource.h"

#include "kfm_msg/msg.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <map>
#include <memory>

namespace {

ZUD_SYMBOL S(const std::string& text)
{
    return ZUD_SYMBOL::use(text);
}

// The calling thread's processor time: steadier than the wall clock on a
// shared machine.
double zud_bench_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const char* const k_zud_bench_voltages[] = {"1.2V", "1.8V", "3.3V"};

struct ZUD_BENCH_DEVICE {
    ZUD_DEVICE device;
    std::vector<ZUD_LOCATION*> pads;

    ZUD_BENCH_DEVICE()
    {
        std::vector<ZUD_SYMBOL> voltages{S("1.2V"), S("1.5V"), S("1.8V"), S("2.5V"), S("3.3V")};
        for (int g = 0; g < 50; ++g) {
            ZUD_LOCATION* group = device.create_location(S("VCCIO_GROUP"), "VCCIO_" + std::to_string(g));
            ZUD_RESOURCE* vccio = ZUD_RESOURCE::create_multivalue(S("VCCIO"), voltages, 128);
            group->add_resource(vccio, true);
            for (int b = 0; b < 2; ++b) {
                const int bank_index = 2 * g + b;
                ZUD_LOCATION* bank = device.create_location(S("IO_BANK"), "BANK_" + std::to_string(bank_index));
                group->add_child(bank);
                bank->add_resource(vccio, false);
                ZUD_RESOURCE* ip = ZUD_RESOURCE::create_option(S("IO_BANK_IP"), std::vector<ZUD_SYMBOL>{S("LVDS"), S("EMIF")}, 0);
                bank->add_resource(ip, true);
                for (int c = 0; c < 64; ++c) {
                    ZUD_LOCATION* cluster =
                        device.create_location(S("IO_CLUSTER"), bank->name() + "_IO" + std::to_string(c));
                    cluster->set_exact_coordinate(bank_index, c, 0);
                    bank->add_child(cluster);
                    cluster->add_resource(vccio, false);
                    cluster->add_resource(ip, false);
                    cluster->add_resource(ZUD_RESOURCE::create_constant(S(c % 2 ? "SE_IO" : "DIFF_IO_IN"), ZUD_VAL(), 1),
                                          true);
                    cluster->add_resource(ZUD_RESOURCE::create_constant(S("SE_IO"), ZUD_VAL(), 1), true);
                    ZUD_LOCATION* pad = device.create_location(S("IO_PAD"), cluster->name() + "_PAD");
                    pad->add_resource(ZUD_RESOURCE::create_simple(S("BONDED_IO_PAD"), ZUD_VAL(), 1, 1), true);
                    cluster->add_child(pad);
                    pads.push_back(pad);
                    for (const char* buffer : {"IO_INPUT_BUFFER", "IO_OUTPUT_BUFFER"})
                        cluster->add_child(device.create_location(S(buffer), cluster->name() + "_" + buffer));
                }
            }
        }
    }
};

class ZUD_BENCH_MODULE : public ZUD_MODULE {
public:
    const std::string& module_name() const override
    {
        static const std::string name = "ZUD_BENCH_MODULE";
        return name;
    }
    void sort_locations(ZUD_CELL* cell, std::vector<ZUD_LOCATION*>& locations) override
    {
        const ZUD_REQUIREMENT* r = cell->requirement(m_vccio);
        if (r == nullptr || cell->type() != m_cluster) return;
        // The VCCIO resource of each location, looked up once; whether it
        // is bound to the pin's voltage, once per resource.
        const std::vector<ZUD_LOCATION*>& all = m_zud_device->get_locations();
        if (m_vccio_of.size() != all.size()) {
            m_vccio_of.assign(all.size(), -1);
            for (ZUD_LOCATION* l : all) {
                const ZUD_RESOURCE* v = l->resource(m_vccio);
                if (v == nullptr) continue;
                auto it = std::find(m_resources.begin(), m_resources.end(), v);
                if (it == m_resources.end()) it = m_resources.insert(it, v);
                m_vccio_of[static_cast<std::size_t>(l->id())] = static_cast<int>(it - m_resources.begin());
            }
        }
        m_at_voltage.assign(m_resources.size(), 0);
        for (std::size_t i = 0; i < m_resources.size(); ++i)
            m_at_voltage[i] = m_resources[i]->bound().size() == 1 && m_resources[i]->bound().front() == r->value();
        std::stable_partition(locations.begin(), locations.end(), [&](ZUD_LOCATION* l) {
            const int v = m_vccio_of[static_cast<std::size_t>(l->id())];
            return v >= 0 && m_at_voltage[static_cast<std::size_t>(v)] != 0;
        });
    }

private:
    ZUD_SYMBOL m_vccio = S("VCCIO");
    std::vector<int> m_vccio_of; // by location id: index into m_resources, -1 for none
    std::vector<const ZUD_RESOURCE*> m_resources;
    std::vector<char> m_at_voltage;
    ZUD_SYMBOL m_cluster = S("IO_CLUSTER");
};

struct ZUD_BENCH_RESULT {
    double seconds;
    int placed;
    int cells;
    long checks;
    std::map<std::string, int> unplaced; // by the requirement they failed
};

std::string zud_bench_unplaced(const ZUD_BENCH_RESULT& r)
{
    std::string text;
    for (const auto& [what, n] : r.unplaced) text += (text.empty() ? "" : ", ") + what + " " + std::to_string(n);
    return text.empty() ? "none" : text;
}

ZUD_BENCH_RESULT zud_bench_run(int pins)
{
    ZUD_BENCH_DEVICE dev;
    ZUD_DESIGN design;
    ZUD_BENCH_MODULE module;
    module.set_device(&dev.device);
    std::unique_ptr<ZUD_PLACER> placer(new ZUD_PLACER(&dev.device, &design));
    unsigned state = 12345;
    auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7fff; };
    for (int i = 0; i < pins; ++i) {
        const std::string name = "top|io_" + std::to_string(i / 32) + "|pin[" + std::to_string(i % 32) + "]";
        ZUD_CELL* cluster = design.create_cell(S("IO_CLUSTER"), name);
        cluster->add_module(&module);
        cluster->add_requirement(ZUD_REQUIREMENT(S("VCCIO"), ZUD_VAL(S(k_zud_bench_voltages[i % 3])), 1, 0));
        cluster->add_requirement(ZUD_REQUIREMENT(S("SE_IO"), ZUD_VAL(), 1, 0));
        if (i % 7 == 0) cluster->add_requirement(ZUD_REQUIREMENT(S("IO_BANK_IP"), ZUD_VAL(S("EMIF")), 1, 0));
        ZUD_CELL* pad = design.create_cell(S("IO_PAD"), name + "~pad");
        pad->add_requirement(ZUD_REQUIREMENT(S("BONDED_IO_PAD"), ZUD_VAL(), 1, 0));
        cluster->add_child(pad);
        ZUD_CELL* ibuf = design.create_cell(S("IO_INPUT_BUFFER"), name + "~ibuf");
        cluster->add_child(ibuf);
        if (i % 2) cluster->add_child(design.create_cell(S("IO_OUTPUT_BUFFER"), name + "~obuf"));
        // Pins of a bus talk to the same core logic: links span the design.
        if (i > 0) ZUD_LINK::create(design.get_cells(S("IO_CLUSTER"))[static_cast<std::size_t>(i / 64 * 64)],
                                    S("O"), cluster, S("I"), 0);
        if (i % 20 == 0) {
            // A pin the user placed: a pad of a group of the pin's voltage.
            const std::size_t group = static_cast<std::size_t>((i / 20) % 48 / 3 * 3 + i % 3);
            placer->set_fixed_location(pad, dev.pads[group * 128 + (next() % 128)]);
        } else if (i % 10 == 5) {
            const int x0 = static_cast<int>(next() % 90);
            cluster->set_region(ZUD_REGION_CONSTRAINT({ZUD_BBOX(x0, 0, x0 + 9, 63)}));
        }
    }
    MSG_CAPTURE quiet;
    const double start = zud_bench_cpu_seconds();
    placer->place();
    const double seconds = zud_bench_cpu_seconds() - start;
    int placed = 0;
    for (ZUD_CELL* c : design.get_cells(S("IO_CLUSTER"))) placed += c->is_placed() ? 1 : 0;
    std::map<std::string, int> why;
    for (const ZUD_FAILED_CONSTRAINT& f : placer->get_failures())
        ++why[f.requirement() ? f.requirement()->to_string() : "kind " + std::to_string(f.kind())];
    return {seconds, placed, pins, placer->get_num_checks(), why};
}

ZUD_BENCH_RESULT zud_bench_best(int pins)
{
    ZUD_BENCH_RESULT best = zud_bench_run(pins);
    for (int i = 0; i < 4; ++i) {
        ZUD_BENCH_RESULT r = zud_bench_run(pins);
        if (r.seconds < best.seconds) best = r;
    }
    return best;
}

void BM_PeripheryPlacement(benchmark::State& state)
{
    for (auto _ : state) {
        const ZUD_BENCH_RESULT small = zud_bench_best(3000);
        const ZUD_BENCH_RESULT large = zud_bench_best(6000);
        const double ratio = large.seconds / small.seconds;
        std::printf("100 banks, 6400 pin clusters\n");
        std::printf("  3000 pins: %.3f s, %d placed, %ld candidate checks (aim: under 1 s); unplaced: %s\n",
                    small.seconds, small.placed, small.checks, zud_bench_unplaced(small).c_str());
        std::printf("  6000 pins: %.3f s, %d placed, %ld candidate checks; unplaced: %s\n", large.seconds,
                    large.placed, large.checks, zud_bench_unplaced(large).c_str());
        std::printf("  ratio 6000 / 3000 pins: %.2f (aim: at most 2.5)\n", ratio);
        std::fflush(stdout);
        state.counters["s_3000"] = small.seconds;
        state.counters["s_6000"] = large.seconds;
        state.counters["ratio"] = ratio;
        state.counters["placed_6000"] = large.placed;
    }
}
BENCHMARK(BM_PeripheryPlacement)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
