// Reading circuit-library text of 1 MB and 10 MB: sub-circuits of thousands
// of devices, ports and instance parameters each, and library entries of
// thousands of parameters and tables, so that every name is looked up among
// many. Each size is read three times (best counts); the peer is a plain
// pass that splits the same text into lines and blank-separated tokens (the
// least any reader does), and the ratio is our time over the peer's. Time
// per megabyte at both sizes shows whether the read grows linearly.
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_library_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// About BYTES of library text.
std::string werbo_bench_library_text(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + 4096);
    const int per_sub = 5000;
    for (int s = 0; text.size() < bytes; ++s) {
        const std::string sub = "board_" + std::to_string(s);
        text += "subckt " + sub;
        for (int p = 0; p < 200; ++p) text += " port_" + std::to_string(p);
        text += "\n";
        for (int p = 0; p < 200; ++p) text += "  param w_" + std::to_string(p) + " 1.5\n";
        for (int d = 0; d < per_sub && text.size() < bytes; ++d) {
            const std::string a = "n_" + std::to_string(d), b = "n_" + std::to_string(d + 1);
            switch (d % 3) {
            case 0: text += "  R r_" + std::to_string(d) + " " + a + " " + b + " 0.25\n"; break;
            case 1: text += "  L l_" + std::to_string(d) + " " + a + " " + b + " 1.2n\n"; break;
            default: text += "  C c_" + std::to_string(d) + " " + b + " 0 w_" + std::to_string(d % 200) + "\n"; break;
            }
        }
        text += "ends\nentry " + sub + "_data " + sub + "\n";
        for (int p = 0; p < 2000; ++p) text += "  param e_" + std::to_string(p) + " 0.5\n";
        for (int t = 0; t < 200; ++t) text += "  table t_" + std::to_string(t) + " 0 0 1n 0.9 2n 1.8\n";
        text += "endentry\n";
    }
    return text;
}

double werbo_bench_seconds_of(const std::string& text, bool ours)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (ours) {
            WERBO_WAVSIM_LIBRARY library;
            std::string error;
            if (!werbo_read_library_text(text, "bench.wlb", library, false, false, error)) {
                std::fprintf(stderr, "the generated library does not read: %s\n", error.c_str());
                return -1.0;
            }
        } else {
            std::vector<std::string> tokens;
            std::size_t count = 0;
            std::size_t at = 0;
            while (at < text.size()) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                tokens.clear();
                std::size_t i = at;
                while (i < end) {
                    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
                    const std::size_t first = i;
                    while (i < end && text[i] != ' ' && text[i] != '\t') ++i;
                    if (i > first) tokens.emplace_back(text, first, i - first);
                }
                count += tokens.size();
                at = end + 1;
            }
            if (count == 0) return -1.0;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    std::printf("circuit-library text read (best of 3)\n");
    std::printf("%8s %12s %12s %8s %14s\n", "MB", "ours ms", "peer ms", "ratio", "ours ms per MB");
    double per_mb_small = 0.0, per_mb_large = 0.0;
    for (std::size_t mb : {1, 10}) {
        const std::string text = werbo_bench_library_text(mb << 20);
        const double ours = werbo_bench_seconds_of(text, true);
        const double peer = werbo_bench_seconds_of(text, false);
        if (ours < 0 || peer < 0) return 1;
        const double size = static_cast<double>(text.size()) / (1 << 20);
        const double per_mb = 1e3 * ours / size;
        (mb == 1 ? per_mb_small : per_mb_large) = per_mb;
        std::printf("%8.1f %12.1f %12.1f %8.2f %14.1f\n", size, 1e3 * ours, 1e3 * peer, ours / peer, per_mb);
    }
    std::printf("growth of the time per MB from 1 MB to 10 MB: %.2f (1.00 is linear)\n",
                per_mb_large / per_mb_small);
    return 0;
}
