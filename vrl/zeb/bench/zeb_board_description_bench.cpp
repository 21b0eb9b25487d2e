// Reading board descriptions of one path of 10^5 and 10^6 segments: lumped
// segments in a chain with a Fork/Endfork branch of two segments after every
// eighth one, so that one sub-circuit gathers hundreds of thousands of
// devices, nodes and ports. Each size is read three times (best counts).
// The peer is a plain pass that reads the same file and splits it into
// lines and blank-separated tokens (the least any reader does); the ratio is
// our time over the peer's, and the time per segment at both sizes shows
// whether the read grows linearly: the growth figure is the time per segment
// at 10^6 over that at 10^5, printed for the peer beside ours. The memory
// column is the peak resident memory our reads add, per segment.
#include "kfm_msg/msg_sink.h"
#include "vrl/zeb/zeb_ibis_parser.h"
#include "vrl_werbo/werbo_library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string zeb_bench_board_text(int segments)
{
    std::string text = "[IBIS Ver] 5.0\n[File Name] bench.ebd\n[Begin Board Description] bench_board\n"
                       "[Number Of Pins] 2\n[Pin List] signal_name\n1 DQ0\n2 DQ0_END\n"
                       "[Path Description] path_dq0\nPin 1\n";
    text.reserve(static_cast<std::size_t>(segments) * 24);
    for (int s = 0; s < segments;) {
        text += s % 3 == 0 ? "Len = 0 R = 0.5 /\n" : (s % 3 == 1 ? "Len = 0 C = 0.2p /\n" : "Len = 0.001 L = 3.3e-7 C = 1.3e-10 /\n");
        ++s;
        if (s % 8 == 0 && s + 2 <= segments) {
            text += "Fork\nLen = 0 R = 20 /\nLen = 0 C = 1p /\nNode U" + std::to_string(s) + ".1\nEndfork\n";
            s += 2;
        }
    }
    text += "Pin 2\n[End Board Description]\n[End]\n";
    return text;
}

double zeb_bench_read_seconds(const std::string& path, bool ours)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (ours) {
            WERBO_WAVSIM_LIBRARY library;
            int line = 0;
            std::string what;
            if (!zeb_read_board_description(path, library, line, what)) {
                std::fprintf(stderr, "the generated board does not read: line %d: %s\n", line, what.c_str());
                return -1.0;
            }
        } else {
            std::ifstream in(path, std::ios::binary);
            std::string line, token;
            std::vector<std::string> tokens;
            std::size_t count = 0;
            while (std::getline(in, line)) {
                tokens.clear();
                std::istringstream words(line);
                while (words >> token) tokens.push_back(token);
                count += tokens.size();
            }
            if (count == 0) return -1.0;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The process's "VmRSS" or "VmHWM" in bytes, 0 when unknown.
double zeb_bench_memory_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return 1024.0 * std::strtod(line.c_str() + key.size(), nullptr);
    return 0.0;
}

// Starts a new peak (VmHWM) at the current resident size.
void zeb_bench_reset_peak_memory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main()
{
    MSG_CAPTURE quiet;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zeb_board_bench_" + std::to_string(::getpid()) + ".ebd")).string();
    std::printf("board-description read, one path (best of 3)\n");
    std::printf("%10s %8s %10s %10s %8s %16s %16s %18s\n", "segments", "MB", "ours ms", "peer ms", "ratio",
                "ours ns/segment", "peer ns/segment", "ours peak B/segment");
    double small = 0.0, large = 0.0, peer_small = 0.0, peer_large = 0.0;
    for (int segments : {100000, 1000000}) {
        const std::string text = zeb_bench_board_text(segments);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        zeb_bench_reset_peak_memory();
        const double resident = zeb_bench_memory_bytes("VmRSS");
        const double ours = zeb_bench_read_seconds(path, true);
        const double peak = zeb_bench_memory_bytes("VmHWM") - resident;
        const double peer = zeb_bench_read_seconds(path, false);
        if (ours < 0 || peer < 0) {
            std::filesystem::remove(path);
            return 1;
        }
        const double per_segment = 1e9 * ours / segments;
        const double peer_per_segment = 1e9 * peer / segments;
        (segments == 100000 ? small : large) = per_segment;
        (segments == 100000 ? peer_small : peer_large) = peer_per_segment;
        std::printf("%10d %8.1f %10.1f %10.1f %8.2f %16.1f %16.1f %18.0f\n", segments,
                    static_cast<double>(text.size()) / (1 << 20), 1e3 * ours, 1e3 * peer, ours / peer, per_segment,
                    peer_per_segment, peak / segments);
    }
    std::filesystem::remove(path);
    std::printf("growth of the time per segment from 10^5 to 10^6 (1.00 is linear): ours %.2f, peer %.2f\n",
                large / small, peer_large / peer_small);
    return 0;
}
