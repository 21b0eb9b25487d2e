// DSP blocks inside "veltrim fit": the widths and signedness a design file
// gives a block's ports, as parameters, drive the sign extension.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool host_has_line(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The block ids of the lines BEFORE + id + AFTER, in order.
std::vector<int> host_ids_in(const std::vector<std::string>& lines, const std::string& before, const std::string& after)
{
    std::vector<int> ids;
    for (const std::string& line : lines) {
        if (line.rfind(before, 0) != 0 || line.size() < before.size() + after.size() ||
            line.compare(line.size() - after.size(), after.size(), after) != 0)
            continue;
        const std::string id = line.substr(before.size(), line.size() - before.size() - after.size());
        if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) ids.push_back(std::stoi(id));
    }
    return ids;
}

} // namespace

// ram_dsp's `mult` with a signed input (port type 411) of one bit whose
// natural width is three, and its scan-chain output (223) feeding a second
// block `mult2`: the fit copies the sign bit's driver onto bits 1 and 2 and
// widens the chain into the second block to three bits.
TEST(HostFitDsp, ASignedPortNarrowerThanItsNaturalWidthIsExtendedAlongTheChain)
{
    const HOST_FIT_RUN r = host_fit_edited(
        "ram_dsp",
        [](nlohmann::json& d) {
            nlohmann::json& atoms = d["netlists"][0]["atoms"];
            for (nlohmann::json& atom : atoms) {
                if (atom["name"] != "mult") continue;
                atom["inputs"].push_back({{"port", "411"}, {"index", 0}, {"from", "sr[1]"}});
                atom["parameters"] = {
                    {"in_width_411", 1}, {"in_natural_width_411", 3}, {"in_signed_411", true}, {"out_width_223", 1}};
                atom["outputs"] = {{{"port", "DB_COMB_OUT"}}, {{"port", "223"}, {"index", 0}, {"name", "mult~chain"}}};
            }
            atoms.push_back({{"name", "mult2"},
                             {"type", "MAC"},
                             {"inputs",
                              {{{"port", "DB_DATA_A"}, {"from", "sr[0]"}},
                               {{"port", "244"}, {"index", 0}, {"from", "mult"}, {"from_port", "223"}}}}});
        },
        "msg_debug_HOLMA=on\nholma_mac_sign_ext_debug=on\n");
    ASSERT_EQ(r.status, 0) << r.out << r.messages;
    EXPECT_TRUE(host_has_line(r.debug_lines, "HOLMA: \t\t\tnumber of these sign extended: 1"));
    const std::vector<int> widened = host_ids_in(r.debug_lines, "HOLMA: HOLMA_MAC_SIGN: Set data width 3 on MAC ", " port 411");
    ASSERT_EQ(widened.size(), 1u);
    const int mult = widened.front();
    for (const int bit : {1, 2})
        EXPECT_TRUE(host_has_line(r.debug_lines, "HOLMA: HOLMA_MAC_SIGN: Copy iterm to MAC " + std::to_string(mult) +
                                                     ", Port 411, Iterm " + std::to_string(bit)))
            << bit;
    EXPECT_EQ(host_ids_in(r.debug_lines, "HOLMA: HOLMA_MAC_SIGN: Set output data width 3 on MAC ", " port 223"),
              std::vector<int>{mult});
    const std::vector<int> chained =
        host_ids_in(r.debug_lines, "HOLMA: HOLMA_MAC_SIGN: Set input data width 3 on MAC ", " port 244");
    ASSERT_EQ(chained.size(), 1u);
    EXPECT_NE(chained.front(), mult);
}
