// The cost of the option handling of the "::veltrim::pak" commands: 10^5
// calls of `get_io_standard -pin 0` (option lookup, -pin read, pin lookup,
// one pin getter) against as many calls of `get_pin_count` (no options, the
// same binding, the same state check) in one interpreter, on part KVS10.
// Prints both times and their ratio.
#include "kfm_btcl/btcl.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_tcl_impl.h"

#include <benchmark/benchmark.h>
#include <tcl.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int k_calls = 100000;

Tcl_Interp* g_interp = nullptr;

// One command's words as Tcl objects, evaluated without reparsing.
class COMMAND {
public:
    explicit COMMAND(std::initializer_list<const char*> words)
    {
        for (const char* word : words) {
            m_words.push_back(Tcl_NewStringObj(word, -1));
            Tcl_IncrRefCount(m_words.back());
        }
    }
    ~COMMAND()
    {
        for (Tcl_Obj* word : m_words) Tcl_DecrRefCount(word);
    }
    int run() const
    {
        return Tcl_EvalObjv(g_interp, static_cast<int>(m_words.size()), m_words.data(), TCL_EVAL_GLOBAL);
    }

private:
    std::vector<Tcl_Obj*> m_words;
};

double seconds_of(const COMMAND& command)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < k_calls; ++i)
        if (command.run() != TCL_OK) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void set_up()
{
    YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10"));
    g_interp = Tcl_CreateInterp();
    btcl_set_interpreter(g_interp);
    if (Oracle_Init(g_interp) != TCL_OK ||
        Tcl_Eval(g_interp, "namespace import ::veltrim::pak::*; initialize_pak; create_pin_object -output") != TCL_OK) {
        std::fprintf(stderr, "set-up failed: %s\n", Tcl_GetStringResult(g_interp));
        std::exit(1);
    }
}

void BM_get_io_standard(benchmark::State& state)
{
    COMMAND command({"get_io_standard", "-pin", "0"});
    for (auto _ : state) benchmark::DoNotOptimize(command.run());
}
BENCHMARK(BM_get_io_standard);

void BM_get_pin_count(benchmark::State& state)
{
    COMMAND command({"get_pin_count"});
    for (auto _ : state) benchmark::DoNotOptimize(command.run());
}
BENCHMARK(BM_get_pin_count);

} // namespace

int main(int argc, char** argv)
{
    set_up();
    COMMAND with_options({"get_io_standard", "-pin", "0"});
    COMMAND without_options({"get_pin_count"});
    seconds_of(with_options); // warm both: command objects, option tables
    seconds_of(without_options);
    double ours = seconds_of(with_options);
    double peer = seconds_of(without_options);
    std::printf("%d calls on part KVS10, one pin object:\n", k_calls);
    std::printf("  get_io_standard -pin 0 : %.3f s (%.2f us a call)\n", ours, ours * 1e6 / k_calls);
    std::printf("  get_pin_count          : %.3f s (%.2f us a call)\n", peer, peer * 1e6 / k_calls);
    std::printf("  ratio                  : %.2f (aim: under 3)\n", ours / peer);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Tcl_Eval(g_interp, "uninitialize_pak");
    btcl_set_interpreter(nullptr);
    Tcl_DeleteInterp(g_interp);
    return 0;
}
