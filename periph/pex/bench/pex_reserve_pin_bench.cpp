// Speed of the reserve-pin operation (initialisation and work) on a
// generated part of 10^4 pads (every tenth a configuration pad of some
// function) and generated designs of 5 * 10^5 and 10^6 atoms: a tenth of
// the atoms are pads with their buffers, the rest registers and LUTs wired
// in chains across the whole design, with a high-fan-out net every 1000
// atoms. The project reserves 2000 pins under new names (inputs, outputs
// and bidirectional pins) and 200 under names the design's pads already
// bear (same direction: the clash search walks the design). The aim is at
// most 2.5x the time for twice the atoms; the line after Google Benchmark's
// table prints both medians (processor time) and the ratio.
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_name_binder.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "periph/pex/pex_reserve_pin_op.h"
#include "periph_marku/marku_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <time.h>

namespace {

// Both handlers have empty bodies, so whatever the operation posts while main has this sink
// installed puts no lines between the benchmark's own output.
class PEX_RPB_QUIET_SINK : public MSG_SINK {
public:
    void on_message(const MSG_RECORD&) override {}
    void on_debug(const char*, int, const std::string&) override {}
};

// Builds the part once per process and makes it the current device. The raw desc and pad pointers
// stay owned by the pad info, which itself moves into the device at the end, so they must not be
// used after that.
void pex_rpb_make_part()
{
    auto basic = std::make_unique<DEV_BASIC_INFO>(DEV_FAMILY_MIRADONTE, DEV_DEVICE_INVALID, DEV_PART_INVALID);
    basic->add_element(DEV_ELEMENT_IO);
    auto pads = std::make_unique<DEV_PAD_INFO>();
    DEV_IO_STANDARD_DESC* desc = pads->add_io_standard_desc("lvcmos", DEV_IO_STANDARD_LVCMOS_1_8V);
    desc->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT, true);
    desc->set_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE, DEV_VOLTAGE_1_8V);
    const int functions[] = {DEV_PAD_BOOL_DATA7TO1, DEV_PAD_BOOL_DCLK, DEV_PAD_BOOL_NCEO, DEV_PAD_BOOL_SCE};
    for (int p = 0; p < 10000; ++p) {
        DEV_PAD* pad = pads->add_pad();
        pad->add_io_standard_desc(desc);
        pad->set_bool_data(DEV_PAD_BOOL_IS_BONDED, true);
        // The function cycles with the tens of p: pad 0 gets DATA7TO1, 10 DCLK, 20 NCEO, 30 SCE,
        // 40 DATA7TO1 again. That makes 1000 configuration pads, 250 for each function.
        if (p % 10 == 0) {
            pad->set_bool_data(functions[(p / 10) % 4], true);
            pad->set_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME, "DATA" + std::to_string(p));
        }
    }
    pads->finish();
    YUST_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>("PEX_RPB", std::move(basic), std::move(pads),
                                                                  std::make_unique<DEV_PKG_INFO>("PEX_RPB_PKG")));
}

// The members refer to each other by raw pointer, so their order matters: ns is declared first and
// thus destroyed last, after the netlist and facade that were given its address.
struct PEX_RPB_DESIGN {
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    KRB_ATOM_NETLIST netlist;
    KRB_CHIP_DB_ENTRY chip;
    CMP_FACADE facade{"pex_rpb", ".", "pex_rpb"};
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
    MARKU_ENV* env = nullptr;

    // The destructor body runs before the members go, so the environment and the TOV design are
    // dropped while the chip, facade, amu and namespace they were handed still exist. Both calls
    // act on process-wide state, so one design must be gone before the next is made.
    ~PEX_RPB_DESIGN()
    {
        MARKU_ENV::destroy();
        TOV_ROOT::get()->reset();
    }
};

// Builds a complete design for one run. The generator starts from a fixed seed, so repeats with
// the same atom count get the same netlist and assignments and differ in time alone.
std::unique_ptr<PEX_RPB_DESIGN> pex_rpb_make(int atoms)
{
    auto d = std::make_unique<PEX_RPB_DESIGN>();
    d->netlist.set_own_all_nodes(true);
    d->netlist.set_namespace(d->ns.get());
    std::mt19937 random(5);
    std::vector<KRB_ATOM_OTERM*> outputs;
    std::vector<std::string> pad_names;
    for (int a = 0; a < atoms; ++a) {
        KRB_ATOM_NODE* atom = nullptr;
        std::string name;
        if (a % 10 == 0) {
            name = "io[" + std::to_string(a / 10) + "]";
            atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, false);
            atom->set_bit(KRB_IO_TYPE_OUTPUT);
            pad_names.push_back(name);
        } else {
            name = "core|c" + std::to_string(a);
            atom = KRB_ATOM_FACTORY::create_node(a % 3 == 0 ? KRB_ATOM_LCELL_COMB_ENUM : KRB_ATOM_FF_ENUM, false);
        }
        ZAL_INSTANCE_NAME* iname = d->ns->create_instance_name_from_path(name);
        atom->set_instance_name(iname);
        // The tests must stand in the same order as those that chose the node type: atom 30 is
        // divisible by both 10 and 3 and is a pad, atom 21 is a cell, atom 22 a register.
        KRB_ATOM_OTERM* out = atom->create_oterm_by_type(a % 10 == 0 ? DB_PAD_OUT : a % 3 == 0 ? DB_COMB_OUT : DB_REG_OUT);
        out->set_instance_name(iname);
        d->netlist.add_node(atom, true);
        // Chains spanning the design, and a high-fan-out net every 1000
        // atoms.
        if (!outputs.empty() && a % 10 != 0) {
            // Each earlier atom has pushed one output, so the source is always an atom made before
            // this one and the wiring cannot form a loop. Atoms 1, 1001, 2001 and so on all hang
            // on the first output, which collects 500 fan-outs in a design of 500000 atoms.
            std::uniform_int_distribution<size_t> pick(0, outputs.size() - 1);
            KRB_ATOM_ITERM* in = atom->create_input_term(DB_DATA_IN);
            atom->insert_unordered_fanin_term(in);
            (a % 1000 == 1 ? outputs.front() : outputs[pick(random)])->insert_fanout(in);
        }
        outputs.push_back(out);
    }
    // Stores one reserve-pin assignment in the namespace, with the target's path as its name and
    // the pin code as decimal text.
    auto assign = [&](const std::string& target, int code) {
        ZAL_CREATE_ASGN_INFO info(1, PEX_RESERVE_PIN_OP::VARIABLE_RESERVE_PIN, std::to_string(code));
        info.section_name = "1";
        d->ns->create_assignment(info)->create_option(d->ns->create_instance_name_from_path(target), d->ns.get());
    };
    // The codes run 12, 13, 18, 12 and so on: r = 4 gives 12 + 1, r = 5 gives 12 + 6. The names
    // differ from the io[...] and core|c... names above, so these pins are new to the design.
    for (int r = 0; r < 2000; ++r) assign("reserved[" + std::to_string(r) + "]", 12 + (r % 3 == 2 ? 6 : r % 3));
    std::uniform_int_distribution<size_t> pick_pad(0, pad_names.size() - 1);
    // Pads are drawn with replacement, so the 200 assignments may name fewer than 200 different
    // pads.
    for (int r = 0; r < 200; ++r) assign(pad_names[pick_pad(random)], 13);

    DEV_PART_MANAGER parts;
    const DEV_PART_ENUM part = parts.find_part("MDS20"); // its location translator
    d->facade.set_device(DEV_FAMILY_MIRADONTE, DEV_FAMILY_MIRADONTE, part, "MDS20", DEV_DEVICE_INVALID);
    d->facade.set_cap_inst(d->ns.get());
    d->chip.set_atom_netlist(&d->netlist);
    d->chip.set_base_family_enum(DEV_FAMILY_MIRADONTE);
    d->env = MARKU_ENV::create(&d->facade);
    d->env->set_chip(&d->chip);
    d->env->set_family(DEV_FAMILY_MIRADONTE);
    d->env->set_amu(&d->amu);
    TOV_DESIGN* design = TOV_ROOT::get()->create_design("", d->ns.get());
    design->create_partition("top", d->ns->get_rooted_at(), nullptr);
    return d;
}

// The operation is a local, so its construction and destruction are timed along with initialize()
// and work(), which must run in this order.
bool pex_rpb_run(PEX_RPB_DESIGN& d)
{
    PEX_RESERVE_PIN_OP op(d.env);
    op.initialize();
    return op.work();
}

// Processor time of this thread in ms: the machine is shared, so wall time
// says little.
double pex_rpb_cpu_ms()
{
    // The clock counts the calling thread alone; work handed to another thread would not show. Two
    // seconds and 500000000 ns give 2000 + 500 = 2500 ms.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Returns the median over fresh designs; repeats must be at least 1, as an empty list has no
// middle. With 3 repeats the index is 1, the true median; an even count would give the upper of
// the two middle values.
double pex_rpb_ms(int atoms, int repeats)
{
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        auto design = pex_rpb_make(atoms);
        const double start = pex_rpb_cpu_ms();
        benchmark::DoNotOptimize(pex_rpb_run(*design));
        // The clock is read before the design leaves scope at the end of the loop body, so neither
        // building nor tearing down is counted.
        times.push_back(pex_rpb_cpu_ms() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_reserve_pin_op(benchmark::State& state)
{
    const int atoms = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto design = pex_rpb_make(atoms);
        state.ResumeTiming();
        benchmark::DoNotOptimize(pex_rpb_run(*design));
        state.PauseTiming();
        // Freed while the timer is paused; left to the end of the scope, the teardown of up to a
        // million atoms would count as operation time.
        design.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_reserve_pin_op)->Arg(500000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The sink lives on main's stack, so it is unset again before main returns. The name binder,
    // the translator and the part are set up before the first design is built.
    PEX_RPB_QUIET_SINK sink;
    msg_set_sink(&sink);
    ZOF_NAME_BINDER::install();
    lof_init_for(DEV_FAMILY_MIRADONTE);
    pex_rpb_make_part();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // These runs are separate from the table's: they use thread processor time and three fresh
    // designs for each size.
    const double small = pex_rpb_ms(500000, 3);
    const double large = pex_rpb_ms(1000000, 3);
    std::printf("\nReserve-pin operation on 10000 pads, processor time, 500000 atoms: %.2f ms; 1000000 atoms: %.2f ms; "
                "ratio %.2f (aim at most 2.5)\n",
                small, large, large / small);
    msg_set_sink(nullptr);
    return 0;
}
