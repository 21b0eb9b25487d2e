// The user's duplication assignments through whole fits of lutram_dup.json:
// the pre-fit steps run once each, and a source that cannot be copied is
// refused on both duplication paths.
#include "host/test/host_fit_fixture.h"

#include "kfm_gen/gen_profile_bins.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// How many runs each named profiling bin has closed so far, over all depths.
std::map<std::string, long long> host_dup_bin_calls(const std::vector<std::string>& names)
{
    std::map<std::string, long long> calls;
    for (const std::string& name : names) calls[name] = 0;
    for (const GEN_PROFILE_BIN_INFO& bin : GEN_PROFILE_BINS::snapshot())
        if (calls.count(bin.name) != 0) calls[bin.name] += bin.calls;
    return calls;
}

// The rows of the rendered table below its title whose cells include every
// one of `cells`.
int host_dup_rows_with(const std::string& out, const std::string& title, const std::vector<std::string>& cells)
{
    const std::size_t at = out.find("\n" + title + "\n");
    if (at == std::string::npos) return 0;
    const std::size_t end = out.find("\n\n", at + 1);
    int rows = 0;
    std::size_t from = at + title.size() + 2;
    while (from < end && from < out.size()) {
        std::size_t eol = out.find('\n', from);
        if (eol == std::string::npos) eol = out.size();
        const std::string line = out.substr(from, eol - from);
        from = eol + 1;
        if (line.rfind("| ", 0) != 0) continue;
        if (std::all_of(cells.begin(), cells.end(), [&](const std::string& cell) {
                return line.find("| " + cell + " ") != std::string::npos;
            }))
            ++rows;
    }
    return rows;
}

} // namespace

// Post-plan operations insert the wire-LUTs, convert the LUTRAMs, duplicate
// the user's logic and translate the current strengths; no stage of the fit
// does any of them a second time.
TEST(HostFitDuplication, EachPreFitStepRunsOnceAFit)
{
    const std::vector<std::string> steps = {"holma_insert_wireluts", "Lutram Conversion",
                                            "HOLMA_EXPERT::perform_user_logic_duplication",
                                            "HOLMA_EXPERT::pex_translate_current_strengths"};
    const std::map<std::string, long long> before = host_dup_bin_calls(steps);
    const HOST_FIT_RUN r = host_fit_edited("lutram_dup", [](nlohmann::json&) {}, "msg_debug_GANDE=on\n");
    const std::map<std::string, long long> after = host_dup_bin_calls(steps);
    ASSERT_EQ(r.status, 0) << r.out << r.messages;
    for (const std::string& step : steps) EXPECT_EQ(after.at(step) - before.at(step), 1) << step;
    EXPECT_EQ(std::count_if(r.debug_lines.begin(), r.debug_lines.end(),
                            [](const std::string& line) {
                                return line.find("Constructing GANDE_USER_ATOM_DUP.") != std::string::npos;
                            }),
              1);
    for (const char* id : {"(171070)", "(171072)", "(171074)"})
        EXPECT_EQ(r.messages.find(id), std::string::npos) << r.messages;
    EXPECT_EQ(host_dup_rows_with(r.out, "Fitter Netlist Optimizations", {"src", "Duplicated", "src_dup"}), 1) << r.out;
}

// An assignment that would copy the pad "sel" or its input buffer is left
// unapplied on both duplication paths: the fit goes on without a copy, and
// the Ignored Assignments table lists the assignment.
TEST(HostFitDuplication, PadsAndInputBuffersAreNotCopied)
{
    const struct {
        const char* from;
        const char* to;
        const char* value;
    } cases[] = {{"sel", "sel~ibuf", "pad_dup"}, {"sel~ibuf", "src", "sel_dup"}};
    for (const char* ini : {"", "gande_use_atom_mod_utility_for_user_duplication=off\n"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.from) + (*ini != 0 ? ", design path" : ", utility path"));
            const HOST_FIT_RUN r = host_fit_edited(
                "lutram_dup",
                [&](nlohmann::json& d) {
                    nlohmann::json kept = nlohmann::json::array();
                    for (const nlohmann::json& a : d["assignments"])
                        if (a.value("variable", "") != "DUPLICATE_ATOM") kept.push_back(a);
                    kept.push_back(
                        {{"from", c.from}, {"target", c.to}, {"variable", "DUPLICATE_ATOM"}, {"value", c.value}});
                    d["assignments"] = kept;
                },
                ini);
            EXPECT_EQ(r.status, 0) << r.out << r.messages;
            EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
            EXPECT_EQ(r.messages.find("Error ("), std::string::npos) << r.messages;
            EXPECT_EQ(host_dup_rows_with(r.out, "Fitter Netlist Optimizations", {"Manual Logic Duplication"}), 0) << r.out;
            EXPECT_EQ(host_dup_rows_with(r.out, "Ignored Assignments", {"Duplicate Atom", c.from, c.to, c.value}), 1)
                << r.out;
        }
    }
}
