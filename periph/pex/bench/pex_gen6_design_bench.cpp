// Speed of the generation-6 module's design step (create_design) on
// generated designs of 2000 and 4000 pads over generated parts of as many
// pads: per eight pads, three single-ended inputs whose buffers all feed
// one core cell, two outputs driven by one core cell through one shared
// output enable (fan-out over the whole design), one bidirectional
// single-ended pin and one true-differential bidirectional pair. Every run
// scans the netlist, makes a cluster per positive pad with its buffer and
// pair cells and all requirements (standard, VCCIO, VCCPD, bonded pad,
// general-purpose function). The aim is at most 2.5x the time for twice
// the pads; the line after Google Benchmark's table prints both medians
// (processor time) and the ratio.
#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_gen6.h"
#include "periph/pex/test/pex_gen6_generated_part.h"
#include "periph_marku/marku_env.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "vlg_dev/dev_device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>

namespace {

class PEX_G6DB_QUIET_SINK : public MSG_SINK {
public:
    void on_message(const MSG_RECORD&) override {}
    void on_debug(const char*, int, const std::string&) override {}
};

constexpr int PEX_G6DB_ROWS_PER_BANK = 12;

// A design of `pads` pads (a multiple of eight) as described above.
void pex_g6db_design(KRB_ATOM_NETLIST& netlist, int pads)
{
    LOF_INTERFACE* lof = lof_current_interface();
    KRB_ATOM_NODE* sink = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "core_sink");
    KRB_ATOM_NODE* data = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "core_data");
    KRB_ATOM_NODE* oe = krb_test::add_atom(netlist, KRB_ATOM_LCELL_COMB_ENUM, "core_oe");
    unsigned sink_inputs = 0;
    auto pad = [&](const std::string& name, unsigned direction) {
        KRB_ATOM_NODE* p = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_PAD_ENUM, name);
        p->set_bit(direction);
        lof->set_enum_data(p, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_1_8V);
        return p;
    };
    auto ibuf = [&](KRB_ATOM_NODE* p, KRB_ATOM_NODE* n) {
        KRB_ATOM_NODE* b = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_IBUF_ENUM, p->get_string_hpath() + "~ibuf");
        krb_test::wire(p, b, DB_DATA);
        if (n != nullptr) krb_test::wire(n, b, DB_NDATA);
        krb_test::wire(b, sink, DB_DATA_A, sink_inputs++);
    };
    auto obuf = [&](KRB_ATOM_NODE* p, KRB_ATOM_NODE* n) {
        KRB_ATOM_NODE* b = krb_test::add_atom(netlist, KRB_ATOM_KORVEL_IO_OBUF_ENUM, p->get_string_hpath() + "~obuf");
        b->create_oterm_by_type(DB_BUFFER_OUT)->insert_fanout(p->create_iterm_by_type(DB_PAD_IN));
        if (n != nullptr) b->create_oterm_by_type(DB_BUFFER_OUT_BAR)->insert_fanout(n->create_iterm_by_type(DB_PAD_IN));
        krb_test::wire(data, b, DB_BUFFER_IN);
        krb_test::wire(oe, b, static_cast<DB_INPUT_PORT_TYPE>(22));
    };
    for (int g = 0; g < pads / 8; ++g) {
        const std::string s = std::to_string(g);
        for (int i = 0; i < 3; ++i) ibuf(pad("in" + s + "_" + std::to_string(i), KRB_IO_TYPE_INPUT), nullptr);
        for (int i = 0; i < 2; ++i) obuf(pad("out" + s + "_" + std::to_string(i), KRB_IO_TYPE_OUTPUT), nullptr);
        KRB_ATOM_NODE* bidir = pad("io" + s, KRB_IO_TYPE_BIDIR);
        ibuf(bidir, nullptr);
        obuf(bidir, nullptr);
        KRB_ATOM_NODE* p = pad("diff" + s, KRB_IO_TYPE_BIDIR);
        KRB_ATOM_NODE* n = pad("diff" + s + "(n)", KRB_IO_TYPE_BIDIR);
        ibuf(p, n);
        obuf(p, n);
    }
}

double pex_g6db_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct PEX_G6DB_WORLD {
    explicit PEX_G6DB_WORLD(int pads)
    {
        die = pex_gen6_generated_part(pads / 8, PEX_G6DB_ROWS_PER_BANK);
        lof_init_for(DEV_FAMILY_KORVEL);
        netlist.set_own_all_nodes(true);
        pex_g6db_design(netlist, pads);
        const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
        atom_io.reset(HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false));
        data.family = DEV_FAMILY_KORVEL;
        data.second_family = DEV_FAMILY_KORVEL;
        data.basic_info = dev->get_basic_info();
        data.pad_info = dev->get_pad_info();
        data.dev_die_info = dev->get_die_info();
        data.die_info = die;
        data.atom_netlist = &netlist;
        data.hep_atom_io = atom_io.get();
        data.marku_env = MARKU_ENV::get();
        module.reset(static_cast<PEX_GEN6*>(PEX::create_gen6_module()));
        module->set_framework_data(data);
        module->set_device(&device);
        module->create_device();
    }
    // One design step on a fresh placement design; its processor time in ms
    // (the design's clean-up and teardown are not counted) and the cells made.
    double run(size_t& cells)
    {
        auto design = std::make_unique<ZUD_DESIGN>();
        module->set_design(design.get());
        const double start = pex_g6db_cpu_ms();
        module->create_design();
        const double ms = pex_g6db_cpu_ms() - start;
        cells = design->get_cells().size();
        module->cleanup_design();
        module->set_design(nullptr);
        return ms;
    }
    MOLP_DIE_INFO* die = nullptr;
    KRB_ATOM_NETLIST netlist;
    std::unique_ptr<HEP_ATOM_IO> atom_io;
    JOV_PERIPH_MODULE::FRAMEWORK_DATA data;
    ZUD_DEVICE device;
    std::unique_ptr<PEX_GEN6> module;
};

double pex_g6db_ms(int pads, int repeats)
{
    PEX_G6DB_WORLD world(pads);
    std::vector<double> times;
    size_t cells = 0;
    for (int r = 0; r < repeats; ++r) times.push_back(world.run(cells));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_gen6_create_design(benchmark::State& state)
{
    PEX_G6DB_WORLD world(static_cast<int>(state.range(0)));
    size_t cells = 0;
    for (auto _ : state) state.SetIterationTime(world.run(cells) / 1e3);
    state.counters["pads"] = static_cast<double>(state.range(0));
    state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_gen6_create_design)->Arg(2000)->Arg(4000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    PEX_G6DB_QUIET_SINK sink;
    msg_set_sink(&sink);
    MARKU_ENV::create(nullptr)->set_family(DEV_FAMILY_KORVEL);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double small = pex_g6db_ms(2000, 15);
    const double large = pex_g6db_ms(4000, 15);
    std::printf("\nGeneration-6 create_design, processor time, 2000 pads: %.2f ms; 4000 pads: %.2f ms; ratio %.2f "
                "(aim: ratio at most 2.5)\n",
                small, large, large / small);
    MARKU_ENV::destroy();
    msg_set_sink(nullptr);
    YUST_UTILITY::reset_for_test();
    return 0;
}
