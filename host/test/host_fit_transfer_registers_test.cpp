// The registers of periphery-core transfers inside "veltrim fit": a core
// register between a placed I/O buffer that asks for it and the core moves
// onto the pipelining site next to the buffer's port, and the fit's final
// check finds it there.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <string>
#include <vector>

namespace {

nlohmann::json host_pin(const std::string& target, const std::string& variable, const nlohmann::json& value)
{
    return {{"target", target}, {"variable", variable}, {"value", value}};
}

// counter_pipelined with an input `din` whose buffer feeds only the register
// `p_reg` (data and the global clock), which drives `q[3]` in place of
// `q_reg[3]`.
void host_add_p2c_register(nlohmann::json& d)
{
    nlohmann::json atoms = nlohmann::json::array();
    for (nlohmann::json& atom : d["netlists"][0]["atoms"]) {
        if (atom["name"] == "q_reg[3]") continue;
        if (atom["name"] == "q[3]~obuf") atom["inputs"][0]["from"] = "p_reg";
        atoms.push_back(atom);
    }
    atoms.push_back({{"name", "din"}, {"type", "KORVEL_IO_PAD"}, {"direction", "input"}, {"reserved", "NOT_RESERVED"}});
    atoms.push_back({{"name", "din~ibuf"}, {"type", "KORVEL_IO_IBUF"}, {"inputs", {{{"port", "DB_DATA"}, {"from", "din"}}}}});
    atoms.push_back({{"name", "p_reg"},
                     {"type", "KORVEL_FF"},
                     {"mode", 392},
                     {"inputs",
                      {{{"port", "DB_DATA_IN"}, {"from", "din~ibuf"}},
                       {{"port", "DB_CLK"}, {"from", "clk~ibuf"}, {"global", "GCLK"}}}}});
    d["netlists"][0]["atoms"] = atoms;
    d["assignments"].push_back(host_pin("din", "LOCATION", "PIN_A4"));
    d["assignments"].push_back(host_pin("din~ibuf", "P2C_REGISTER_DEPOPULATION", 2));
}

void host_add_c2p_register(nlohmann::json& d)
{
    d["assignments"].push_back(host_pin("q[0]", "LOCATION", "PIN_B1"));
    d["assignments"].push_back(host_pin("q[0]~obuf", "C2P_REGISTER_DEPOPULATION", 2));
}

// The id in the first debug line that matches PATTERN; -1 for none.
int host_first_id(const std::vector<std::string>& lines, const std::regex& pattern)
{
    std::smatch m;
    for (const std::string& line : lines)
        if (std::regex_search(line, m, pattern)) return std::stoi(m[1].str());
    return -1;
}

} // namespace

// Each register is taken out of the core and placed on the first free
// pipelining site its partner's port reaches (towards the loads for P2C,
// towards the driver for C2P); the final check walks the routing graph from
// the same port and finds the register on the nearest site.
TEST(HostFitTransferRegisters, EachRegisterEndsOnTheSiteNextToItsPeripheryPort)
{
    const struct {
        const char* kind;
        const char* reg;
        void (*edit)(nlohmann::json&);
        const char* accepted;
        const char* verified;
    } cases[] = {
        {"P2C", "p_reg", host_add_p2c_register,
         R"(^HOLMA: Depopulation on P2C from Periphery atom \d+ placed on \d+ to core ff (\d+)$)",
         R"(^HOLMA: Final check: verified p2c utpl (\d+) is placed in the closestutpl \d+$)"},
        {"C2P", "q_reg[0]", host_add_c2p_register,
         R"(^HOLMA: Depopulation on C2P from Periphery atom \d+ placed on \d+ to core ff (\d+)$)",
         R"(^HOLMA: Final check: verified c2p utpl (\d+) is placed in the closest utpl \d+$)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const HOST_FIT_RUN r = host_fit_edited("counter_pipelined", c.edit,
                                               "msg_debug_HOLMA=on\nholma_dedicated_repopulation_verbose_debug=on\n"
                                               "p2c_utpl_debug_verbose=on\n");
        ASSERT_EQ(r.status, 0) << r.out << r.messages;
        const int reg = host_first_id(r.debug_lines, std::regex(std::string(R"(^HOLMA: Dedicated Repopulation: working on core ff (\d+) - )") +
                                                                std::regex_replace(c.reg, std::regex(R"([\[\]])"), R"(\$&)") + "$"));
        ASSERT_GE(reg, 0);
        EXPECT_EQ(host_first_id(r.debug_lines, std::regex(c.accepted)), reg);
        EXPECT_EQ(host_first_id(r.debug_lines, std::regex(c.verified)), reg);
        EXPECT_NE(r.out.find("  route: ok, 1 register back on pipelining sites"), std::string::npos) << r.out;
    }
}
