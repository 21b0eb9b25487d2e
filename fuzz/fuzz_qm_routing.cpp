// The routing a fit saves for quickmend recompiles, over any bytes: read,
// and when it reads, written again and read back to the same trees; faults
// are error texts.
#include "fuzz_support.h"

#include "comp_quickmend/quickmend_saved_routing.h"
#include "db_krb_re/krb_re_routing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Compares by position, so the same trees, nodes or terms in another order count as different.
bool same(const QUICKMEND_SAVED_ROUTING& a, const QUICKMEND_SAVED_ROUTING& b)
{
    if (a.trees.size() != b.trees.size()) return false;
    for (std::size_t t = 0; t < a.trees.size(); ++t) {
        const auto& x = a.trees[t];
        const auto& y = b.trees[t];
        // Sizes must match before the loops below, which index y up to x's counts.
        if (x.nodes.size() != y.nodes.size() || x.terms.size() != y.terms.size()) return false;
        for (std::size_t i = 0; i < x.nodes.size(); ++i)
            if (x.nodes[i].parent != y.nodes[i].parent || x.nodes[i].route_graph_id != y.nodes[i].route_graph_id)
                return false;
        for (std::size_t i = 0; i < x.terms.size(); ++i)
            if (x.terms[i].node != y.terms[i].node || x.terms[i].port_type != y.terms[i].port_type ||
                x.terms[i].index != y.terms[i].index || x.terms[i].output != y.terms[i].output)
                return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    std::istringstream in(fuzz_text(data, size));
    QUICKMEND_SAVED_ROUTING read;
    std::string error;
    // A refused input must leave an error text and no trees, so a half-read result aborts here.
    if (!read.read(in, &error)) {
        if (error.empty() || !read.trees.empty()) std::abort();
        return 0;
    }
    // Without a netlist no tree keeps its ends.
    int dropped = 0;
    // Every tree must be counted as dropped: an input with 3 trees has to give an empty result and
    // dropped == 3, one with none gives 0.
    if (!read.rebuild(nullptr, &dropped)->empty() || dropped != static_cast<int>(read.trees.size())) std::abort();
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_qm_routing_" + std::to_string(::getpid()) + ".qmroute");
    if (!read.write(file.string(), &error)) std::abort();
    std::ifstream back(file);
    QUICKMEND_SAVED_ROUTING again;
    // The result is kept rather than tested at once, because abort() runs no cleanup and the file
    // has to be removed first.
    const bool ok = again.read(back, &error);
    std::filesystem::remove(file);
    if (!ok || !same(read, again)) std::abort();
    return 0;
}
