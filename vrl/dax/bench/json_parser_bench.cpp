// JSON_PARSER throughput on a generated snapshot-like file of about 200 MB
// (about 200 000 atom objects with terminals), mapped from a temporary folder:
// skipping the whole document, and reading every atom key by key as the
// snapshot loader does. Reports MB/s.
#include "vrl/dax/dax_json_parser.h"
#include "vrl/dax/dax_json_writer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Writes one large JSON document to disk, loads it back and times three walks over the same bytes:
// a skip, a key-by-key read and a DOM parse. The benchmarks share g_file, so main has to generate
// and open the file before it runs them. The read and the DOM parse also leave their fastest pass
// in two globals, from which main prints a ratio at the end.
const std::uint64_t TARGET_BYTES = 200ull * 1000 * 1000;

std::filesystem::path g_folder;
// The fastest pass of each walk, for the comparison printed at the end.
double g_read_seconds = 0;
double g_dom_seconds = 0;

// A best of 0 means no pass has been timed yet, so the first pass is taken as it is.
void keep_fastest(double& best, std::chrono::steady_clock::time_point start)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || seconds < best) best = seconds;
}
std::unique_ptr<JSON_MAPPED_FILE> g_file;

void number(JSON_WRITER& w, long long value)
{
    w.prepare_value();
    w.get_stream() << value;
}

void member(JSON_WRITER& w, const char* key, const std::string& text)
{
    w.keyword(key);
    w.value(text);
}

// A literal 0 lands here and not in the string overload: an integer conversion ranks above
// building a std::string from a null pointer.
void member(JSON_WRITER& w, const char* key, long long value)
{
    w.keyword(key);
    number(w, value);
}

void write_terminal(JSON_WRITER& w, int atom, int t)
{
    w.begin_object(JSON_WRITER::ONE_LINE);
    member(w, "type", "DATA" + std::to_string(t));
    member(w, "usage", "DATA" + std::to_string(t));
    member(w, "index", t);
    // The names are plain text that nothing here resolves: atom 130 with t = 2 gives
    // block2|lut128, and atom 0 with t = 3 gives lut-3.
    member(w, "source_atom", "top|core|block" + std::to_string(atom / 64) + "|lut" + std::to_string(atom - t));
    member(w, "source_type", "COMBOUT");
    member(w, "source_usage", "COMBOUT");
    member(w, "source_index", 0);
    w.end_scope();
}

// Writes atoms until the file holds about TARGET_BYTES; returns their number.
int generate(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    JSON_WRITER w(out);
    w.begin_object(JSON_WRITER::MULTI_LINE);
    member(w, "part", "BENCH_PART_A");
    member(w, "invoke_mode", "post_fitting");
    w.keyword("atoms");
    w.begin_array(JSON_WRITER::MULTI_LINE);
    int atoms = 0;
    // The size is checked between atoms, so the last atom may run past the target. On a failed
    // stream tellp gives -1, which becomes the largest unsigned value and ends the loop.
    while (static_cast<std::uint64_t>(out.tellp()) < TARGET_BYTES) {
        w.begin_object(JSON_WRITER::MULTI_LINE);
        member(w, "name", "top|core|block" + std::to_string(atoms / 64) + "|lut" + std::to_string(atoms));
        member(w, "original_atom_id", atoms);
        member(w, "type", "LCELL_COMB");
        // Positions wrap around: atom 30250 gets x = 50, y = 151 % 150 = 1 and z = 10.
        member(w, "x", atoms % 200);
        member(w, "y", atoms / 200 % 150);
        member(w, "z", atoms % 20);
        member(w, "develem", "LABCELL");
        w.keyword("iterms");
        w.begin_array(JSON_WRITER::MULTI_LINE);
        for (int t = 0; t < 4; ++t) write_terminal(w, atoms, t);
        w.end_scope();
        w.keyword("oterms");
        w.begin_array(JSON_WRITER::MULTI_LINE);
        w.begin_object(JSON_WRITER::ONE_LINE);
        member(w, "type", "COMBOUT");
        member(w, "usage", "COMBOUT");
        member(w, "index", 0);
        w.end_scope();
        w.end_scope();
        w.end_scope();
        ++atoms;
    }
    w.end_scope();
    w.end_scope();
    return atoms;
}

void set_throughput(benchmark::State& state)
{
    double megabytes = static_cast<double>(g_file->get_size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(g_file->get_size()));
    // The invariant rate multiplies the size by the iterations and divides by the time, so the
    // counter reads as MB per second, with a megabyte of 10^6 bytes.
    state.counters["MB"] = benchmark::Counter(megabytes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SkipDocument(benchmark::State& state)
{
    for (auto _ : state) {
        JSON_PARSER parser(g_file->begin(), g_file->end());
        parser.skip_value();
        benchmark::DoNotOptimize(parser.get_line());
        // A skip that stopped early would report a rate for bytes it had not walked. SkipWithError
        // does not leave the loop by itself, hence the break.
        if (parser.get_position() != g_file->end()) {
            state.SkipWithError("the document was not skipped whole");
            break;
        }
    }
    set_throughput(state);
}

// Returns true with the parser at the first element, ready for a JSON_ARRAY_READER. An empty array
// is consumed up to and including its ']' and gives false, so the caller can go straight on to the
// next key.
bool open_array(JSON_PARSER& p)
{
    p.skip_whitespace();
    p.expect('[');
    p.skip_whitespace();
    if (p.peek() != ']') return true;
    p.get();
    return false;
}

// Reads every key of every atom: strings into one buffer, numbers converted.
void BM_ReadAtoms(benchmark::State& state)
{
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        JSON_PARSER parser(g_file->begin(), g_file->end());
        std::string text;
        for (JSON_OBJECT_READER top(parser); !top.done(); top.next()) {
            if (top.keyword() != "atoms") {
                parser.skip_value();
                // The continue still runs top.next(), which is why the value has to be consumed
                // first.
                continue;
            }
            if (!open_array(parser)) continue;
            for (JSON_ARRAY_READER atoms(parser); !atoms.done(); atoms.next()) {
                for (JSON_OBJECT_READER atom(parser); !atom.done(); atom.next()) {
                    const std::string& key = atom.keyword();
                    if (key == "iterms" || key == "oterms") {
                        if (!open_array(parser)) continue;
                        for (JSON_ARRAY_READER terms(parser); !terms.done(); terms.next()) {
                            for (JSON_OBJECT_READER term(parser); !term.done(); term.next()) {
                                if (parser.peek() == '"') {
                                    parser.read_string(text);
                                    checksum += text.size();
                                } else {
                                    // The numbers in a terminal are indices from 0 to 3 and fit 16
                                    // bits; an atom's own numbers include original_atom_id, which
                                    // grows past 65535, so they go through read_int.
                                    checksum += parser.read_uint16();
                                }
                            }
                        }
                    } else if (parser.peek() == '"') {
                        parser.read_string(text);
                        checksum += text.size();
                    } else {
                        checksum += static_cast<std::uint32_t>(parser.read_int());
                    }
                }
            }
        }
        benchmark::DoNotOptimize(checksum);
        keep_fastest(g_read_seconds, start);
    }
    set_throughput(state);
}

// The peer: a DOM parse of the same bytes with the nlohmann library.
void BM_NlohmannDom(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const nlohmann::json document = nlohmann::json::parse(g_file->begin(), g_file->end());
        benchmark::DoNotOptimize(document.size());
        // The clock is read before document is destroyed, so g_dom_seconds leaves out freeing the
        // tree, while the library's own loop time includes it.
        keep_fastest(g_dom_seconds, start);
    }
    set_throughput(state);
}

BENCHMARK(BM_SkipDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAtoms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDom)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "json_parser_bench_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data())) {
        std::cerr << "cannot create a temporary folder\n";
        return 1;
    }
    g_folder = pattern;
    std::string path = (g_folder / "snapshot.json").string();
    int atoms = generate(path);
    g_file = std::make_unique<JSON_MAPPED_FILE>(path);
    std::cout << "snapshot: " << atoms << " atoms, " << g_file->get_size() / 1000000 << " MB\n";
    int status = 0;
    if (g_file->get_size() == 0) {
        std::cerr << "cannot map " << path << "\n";
        // Falls through instead of returning, so that the folder is still removed below.
        status = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        // A time stays 0 when a benchmark filter leaves that walk out; the comparison is then
        // dropped, which also avoids dividing by zero.
        if (g_read_seconds > 0 && g_dom_seconds > 0) {
            const double gigabytes = static_cast<double>(g_file->get_size()) / 1e9;
            // For 0.2 GB read in 0.1 s and parsed in 0.4 s this prints 2.00, 0.50 and a ratio of
            // 4.00; above 1 the key-by-key read is the faster.
            std::printf("key-by-key read %.2f GB/s; nlohmann DOM parse %.2f GB/s; ratio %.2f\n",
                        gigabytes / g_read_seconds, gigabytes / g_dom_seconds, g_dom_seconds / g_read_seconds);
        }
    }
    benchmark::Shutdown();
    // g_file is a global and would otherwise live until after main returns, past the removal of
    // the file it was opened on.
    g_file.reset();
    std::filesystem::remove_all(g_folder);
    return status;
}
