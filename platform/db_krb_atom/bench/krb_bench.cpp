// Loading and walking a generated design of 10^6 atoms (--atoms=N for
// another size): a top netlist with a clock input and four blackboxes in a
// chain, each holding a child netlist of logic-cell/register pairs. Prints
// the time of each step and the peak resident memory after it.
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_design_loader.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// The requested size; main may replace it before the design is written.
long g_atoms = 1000000;
constexpr int k_boxes = 4;
std::string g_path;
// Filled by BM_load, walked by BM_walk and released in main.
std::unique_ptr<KRB_DESIGN_DESCRIPTION> g_design;

// Linux gives ru_maxrss in kilobytes. It is a high-water mark, so it does not fall when memory is
// freed.
double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes the design file; the atom count is met to within a few atoms.
void write_design(const std::string& path, long atoms)
{
    std::ofstream out(path);
    // Fixed atoms are the pad and buffer at the top, plus a blackbox and three boundary ports per
    // box. For 1000000 atoms this gives 999982 / 8 = 124997 pairs, and 124997 * 8 + 18 = 999994
    // atoms in the file.
    const long pairs = (atoms - 2 - k_boxes * 4) / (2 * k_boxes);
    out << "{\"design\": \"bench\", \"part\": \"MDS20\", \"top\": \"top\", \"netlists\": [\n";
    out << "{\"name\": \"top\", \"atoms\": [\n"
           "{\"name\": \"clk\", \"type\": \"MIRADONTE_IO_PAD\", \"direction\": \"input\"},\n"
           "{\"name\": \"clk~ibuf\", \"type\": \"MIRADONTE_IO_IBUF\", \"inputs\": [{\"port\": \"DB_DATA\", \"from\": \"clk\"}]}";
    for (int b = 0; b < k_boxes; ++b) {
        out << ",\n{\"name\": \"u" << b << "\", \"type\": \"BLACKBOX\", \"child\": \"n" << b << "\", \"ports\": ["
            << "{\"name\": \"clk\", \"direction\": \"input\", \"from\": \"clk~ibuf\"}, "
            << "{\"name\": \"din\", \"direction\": \"input\"";
        // The first box has no driver on din; each later one takes dout of the box before it.
        if (b > 0) out << ", \"from\": \"u" << b - 1 << "\", \"from_box_port\": \"dout\"";
        out << "}, {\"name\": \"dout\", \"direction\": \"output\"}]}";
    }
    out << "]}";
    for (int b = 0; b < k_boxes; ++b) {
        // The box prefix keeps atom names distinct between the child netlists.
        const std::string p = "u" + std::to_string(b) + "|";
        out << ",\n{\"name\": \"n" << b << "\", \"atoms\": [\n"
            << "{\"name\": \"" << p << "clk\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"},\n"
            << "{\"name\": \"" << p << "din\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"input\"}";
        for (long i = 0; i < pairs; ++i) {
            // Each logic cell reads the two registers before it. Cell 0 reads din twice, and cell
            // 1 reads r0 and din.
            const std::string prev = i == 0 ? p + "din" : p + "r" + std::to_string(i - 1);
            const std::string prev2 = i < 2 ? p + "din" : p + "r" + std::to_string(i - 2);
            // Mask 2'h6 sets rows 1 and 2, the exclusive or of both inputs.
            out << ",\n{\"name\": \"" << p << "l" << i << "\", \"type\": \"LCELL_COMB\", \"lutmask\": \"2'h6\", "
                << "\"inputs\": [{\"port\": \"DB_DATA_A\", \"from\": \"" << prev << "\"}, "
                << "{\"port\": \"DB_DATA_B\", \"from\": \"" << prev2 << "\"}]},\n"
                << "{\"name\": \"" << p << "r" << i << "\", \"type\": \"FF\", \"mode\": 392, "
                << "\"inputs\": [{\"port\": \"DB_DATA_IN\", \"from\": \"" << p << "l" << i << "\"}, "
                << "{\"port\": \"DB_CLK\", \"from\": \"" << p << "clk\", \"global\": \"GCLK\"}]}";
        }
        // The output port reads the last register, so there must be at least one pair.
        out << ",\n{\"name\": \"" << p << "dout\", \"type\": \"BOUNDARY_PORT\", \"direction\": \"output\", \"from\": \""
            << p << "r" << pairs - 1 << "\"}]}";
    }
    out << "]}\n";
}

void BM_load(benchmark::State& state)
{
    for (auto _ : state) {
        // Frees an earlier design first, so that two are not in memory at once and the peak covers
        // one.
        g_design.reset();
        g_design = KRB_DESIGN_LOADER::load(g_path);
        if (!g_design) {
            state.SkipWithError("the generated design did not load");
            return;
        }
    }
    // Counting happens after the timed loop and does not add to the load time.
    const int atoms = g_design->get_top_netlist()->size(KRB_TRAVERSE::FULL_HIERARCHICAL);
    state.counters["atoms"] = atoms;
    state.counters["peak_rss_MB"] = peak_rss_mb();
    std::printf("load: %d atoms, peak resident memory %.1f MB\n", atoms, peak_rss_mb());
}

void BM_walk(benchmark::State& state)
{
    // The benchmark argument is the numeric value of the traversal mode.
    const auto traverse = static_cast<KRB_TRAVERSE>(state.range(0));
    // A failed or skipped BM_load leaves no design, and the walk then reports an error.
    const KRB_ATOM_NETLIST* top = g_design ? g_design->get_top_netlist() : nullptr;
    if (top == nullptr) {
        state.SkipWithError("no design loaded");
        return;
    }
    long atoms = 0, fanouts = 0;
    for (auto _ : state) {
        // Starting over in each iteration makes the counts those of one walk, not the sum of all.
        atoms = fanouts = 0;
        for (KRB_ATOM_NODE* atom : top->nodes(traverse)) {
            ++atoms;
            for (KRB_ATOM_OTERM* oterm : atom->oterms())
                for (KRB_ATOM_ITERM* iterm : oterm->fanout(traverse)) fanouts += iterm != nullptr;
        }
        // Marks the count as used, so the compiler cannot drop the walk.
        benchmark::DoNotOptimize(fanouts);
    }
    state.counters["atoms"] = static_cast<double>(atoms);
    state.counters["fanouts"] = static_cast<double>(fanouts);
    state.counters["peak_rss_MB"] = peak_rss_mb();
    std::printf("walk (traversal %d): %ld atoms, %ld fan-outs, peak resident memory %.1f MB\n",
                static_cast<int>(traverse), atoms, fanouts, peak_rss_mb());
}

// Adds user and system time of the calling process; the microsecond parts are divided by 1e6.
double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One load in a child process of its own, so that its peak resident memory
// is its own: processor seconds (steadier than wall time on a shared
// machine) and peak MB, or a negative time when it failed.
struct TRIAL {
    // Negative until a child reports success, so a failed pipe or fork also reads as a failure.
    double seconds = -1;
    double peak_mb = 0;
};

// Forks, runs load in the child and gets the measurements back through a pipe as the raw bytes of
// a TRIAL. That works because TRIAL holds just two doubles and both processes run the same
// program.
template <typename LOAD>
TRIAL run_in_child(LOAD load)
{
    int fds[2];
    TRIAL trial;
    if (pipe(fds) != 0) return trial;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const double start = cpu_seconds();
        const bool ok = load();
        TRIAL result;
        result.seconds = ok ? cpu_seconds() - start : -1;
        // Read after load has returned, which is soon enough because the peak is kept after memory
        // is freed.
        result.peak_mb = peak_rss_mb();
        ssize_t written = write(fds[1], &result, sizeof result);
        // _exit skips the exit handlers and the flushing of stdio buffers inherited from the
        // parent, which could otherwise print text twice.
        _exit(written == sizeof result ? 0 : 1);
    }
    // The parent must close its write end before reading; otherwise a child that dies without
    // writing would leave the read waiting forever.
    close(fds[1]);
    if (child > 0) {
        // A short read may have filled part of the trial, so it is reset to the failed state.
        if (read(fds[0], &trial, sizeof trial) != sizeof trial) trial = TRIAL();
        // Collects the child, so that no zombie process remains.
        waitpid(child, nullptr, 0);
    }
    close(fds[0]);
    return trial;
}

// Our loader against a DOM parse of the same file with the nlohmann library,
// interleaved, best of three each.
void BM_load_against_dom(benchmark::State& state)
{
    TRIAL ours, peer;
    // Larger than a real time, so the first round always replaces it.
    ours.seconds = peer.seconds = 1e30;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            // Both functions destroy what they built before they return, so the measured time
            // includes freeing it.
            const TRIAL o = run_in_child([] { return KRB_DESIGN_LOADER::load(g_path) != nullptr; });
            const TRIAL p = run_in_child([] {
                std::FILE* file = std::fopen(g_path.c_str(), "rb");
                if (file == nullptr) return false;
                const nlohmann::json document = nlohmann::json::parse(file);
                std::fclose(file);
                return document.is_object();
            });
            if (o.seconds < 0 || p.seconds < 0) {
                state.SkipWithError("a load failed");
                return;
            }
            // The peak is taken from the fastest round, not the smallest peak of the three.
            if (o.seconds < ours.seconds) ours = o;
            if (p.seconds < peer.seconds) peer = p;
        }
    }
    const double atoms = static_cast<double>(g_atoms);
    state.counters["ours_s"] = ours.seconds;
    state.counters["dom_s"] = peer.seconds;
    // Above 1 means our loader is faster: 3 s for the DOM against 1.5 s gives 2.
    state.counters["speed_ratio"] = peer.seconds / ours.seconds;
    // Divides by the requested atom count; a peak of 500 MB for 1000000 atoms gives about 524
    // bytes each.
    state.counters["ours_B_per_atom"] = ours.peak_mb * 1048576.0 / atoms;
    std::printf("design load of %ld atoms (processor time): ours %.2f s, peak %.0f MB (%.0f B per atom); nlohmann DOM parse %.2f s, "
                "peak %.0f MB (%.0f B per atom); speed ratio ours/DOM %.2f\n",
                g_atoms, ours.seconds, ours.peak_mb, ours.peak_mb * 1048576.0 / atoms, peer.seconds, peer.peak_mb,
                peer.peak_mb * 1048576.0 / atoms, peer.seconds / ours.seconds);
}

// First, while this process holds no design of its own.
BENCHMARK(BM_load_against_dom)->Iterations(1)->Unit(benchmark::kMillisecond);
// Benchmarks run in the order registered, and BM_walk needs the design that BM_load leaves behind.
BENCHMARK(BM_load)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_walk)->Arg(0)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--atoms=", 8) == 0) {
            // Text that is not a number gives 0 and fails the size check below.
            g_atoms = std::atol(argv[i] + 8);
            // Takes the option out of the list by moving the last argument into its place;
            // stepping i back then examines the moved argument too.
            argv[i] = argv[--argc];
            --i;
        }
    // At 100 atoms there are still (100 - 18) / 8 = 10 pairs per box.
    if (g_atoms < 100) {
        std::fprintf(stderr, "--atoms must be at least 100\n");
        return 1;
    }
    // The process id keeps runs at the same time from sharing a file.
    g_path = "/tmp/krb_bench_" + std::to_string(getpid()) + ".json";
    write_design(g_path, g_atoms);
    std::printf("generated %s (%ld atoms), peak resident memory %.1f MB\n", g_path.c_str(), g_atoms, peak_rss_mb());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_design.reset();
    std::remove(g_path.c_str());
    return 0;
}
