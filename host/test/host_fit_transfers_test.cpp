// Periphery-core transfers inside "veltrim fit" on both families: the
// example designs, changed to ask for one transfer each, fit and report
// what the transfer stage targeted.
#include "host/test/host_fit_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Keeps a design's assignments without a target (family, device) and
// appends EXTRA in place of the others.
void host_transfer_assignments(nlohmann::json& d, const std::vector<nlohmann::json>& extra)
{
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& a : d["assignments"])
        if (!a.contains("target")) kept.push_back(a);
    for (const nlohmann::json& a : extra) kept.push_back(a);
    d["assignments"] = kept;
}

// An MDS20 example moved to KVS10: atom types of family KORVEL, the part
// and io_split.json's chip settings.
void host_move_to_kvs10(nlohmann::json& d)
{
    d["part"] = "KVS10";
    d["chip"] = {{"programming_mode", 8}, {"init_done", true}, {"default_io_standard", 12}};
    for (nlohmann::json& n : d["netlists"])
        for (nlohmann::json& atom : n["atoms"]) {
            std::string type = atom["type"];
            if (type.rfind("MIRADONTE_", 0) == 0) atom["type"] = "KORVEL_" + type.substr(10);
        }
    for (nlohmann::json& a : d["assignments"]) {
        if (a.value("variable", "") == "FAMILY") a["value"] = "KORVEL";
        if (a.value("variable", "") == "DEVICE") a["value"] = "KVS10";
    }
}

nlohmann::json host_transfer(const std::string& target, const std::string& variable, const nlohmann::json& value)
{
    return {{"target", target}, {"variable", variable}, {"value", value}};
}

} // namespace

// On KVS10, whose I/O cells sit in banks, the transfer stage finds the
// ports of the placed periphery: a p2c transfer of io_split, a c2p and a
// UIB/ESRAM transfer of the transfer example and the wire-LUT example's
// LCELL periphery router all complete. A delay window, which only family 47's search times, is
// refused with the register and the value.
TEST(HostFitTransfers, TransfersOnKvs10)
{
    enum EDIT { APPEND, REPLACE_TRANSFERS, DROP_LOCATIONS };
    const struct {
        const char* name;
        const char* design;
        bool move;
        EDIT edit;
        std::vector<nlohmann::json> extra;
        int status;
        const char* expected;
    } cases[] = {
        {"p2c", "io_split", false, APPEND, {host_transfer("dq_reg", "PERIPHERY_TO_CORE_MAX_WIRES", 3)}, 0,
         "1 p2c and 0 c2p transfers targeted"},
        {"c2p", "p2c_transfers", true, REPLACE_TRANSFERS,
         {host_transfer("parity_reg", "CORE_TO_PERIPHERY_MAX_WIRES", 3)}, 0,
         "0 p2c and 1 c2p transfers targeted, 1 registers placed"},
        {"UIB", "p2c_transfers", true, REPLACE_TRANSFERS, {host_transfer("parity_reg", "UIB_TRANSFER", 2)}, 0,
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 1 of them routed"},
        {"wire LUTs", "wirelut_periphery", true, DROP_LOCATIONS, {}, 0, "2 marked wire LUTs placed at LAB outputs"},
        {"delay window", "p2c_transfers", true, REPLACE_TRANSFERS,
         {host_transfer("parity_reg", "CORE_TO_PERIPHERY_MIN_DELAY", "300 ps")}, 1,
         "Error (20296): Can't use the CORE_TO_PERIPHERY_MIN_DELAY assignment of 300 ps on register parity_reg for a "
         "periphery-core transfer: the transfer search of this device family takes wire counts only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HOST_FIT_RUN r = host_fit_edited(c.design, [&](nlohmann::json& d) {
            if (c.move) host_move_to_kvs10(d);
            if (c.edit == REPLACE_TRANSFERS) host_transfer_assignments(d, c.extra);
            if (c.edit == APPEND)
                for (const nlohmann::json& a : c.extra) d["assignments"].push_back(a);
            if (c.edit == DROP_LOCATIONS) {
                // Without its locations the router finds the LUTs' sites itself.
                nlohmann::json kept = nlohmann::json::array();
                for (const nlohmann::json& a : d["assignments"])
                    if (a.value("variable", "") != "LOCATION") kept.push_back(a);
                d["assignments"] = kept;
            }
        });
        EXPECT_EQ(r.status, c.status) << r.out << r.messages;
        EXPECT_NE((r.out + r.messages).find(c.expected), std::string::npos) << r.out << r.messages;
        EXPECT_EQ(r.messages.find("Internal Error"), std::string::npos) << r.messages;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("  shutdown: ok"), std::string::npos) << r.out;
        }
    }
}

// Core-to-periphery transfers on MDS20: a wire window on the register, or
// asked for on the periphery atom (the output buffer's maximum wires, with
// no assignment on the register), is placed but not routed (a wire window
// publishes no route); a delay window is placed and routed within it; a
// UIB/ESRAM transfer marked on the register, or on the periphery atom it
// drives, is solved, placed and routed by its own pass before the
// constrained transfers. None of the assignments is listed as ignored.
TEST(HostFitTransfers, CoreToPeripheryTransfersOnMds20)
{
    const struct {
        const char* name;
        nlohmann::json assignment;
        const char* summary;
        const char* status;
        // The constrained transfers' pass posts 16246 with its window.
        const char* window;
    } cases[] = {
        {"maximum wires on the register", host_transfer("parity_reg", "CORE_TO_PERIPHERY_MAX_WIRES", 3),
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 0 of them routed", "| Placed but Not Routed |",
         "Info (16240): Placed 1 of 1 core register(s) within 3 routing wire(s) from the periphery"},
        {"minimum delay on the register", host_transfer("parity_reg", "CORE_TO_PERIPHERY_MIN_DELAY", "300 ps"),
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 1 of them routed", "| Placed and Routed |",
         "Info (16240): Placed and routed 1 of 1 core register(s) within the delay between 300 ps and 800 ps"},
        {"maximum wires on the buffer", host_transfer("dout~obuf", "CORE_TO_PERIPHERY_MAX_WIRES", 3),
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 0 of them routed", "| Placed but Not Routed |",
         "Info (16240): Placed 1 of 1 core register(s) within 3 routing wire(s) from the periphery"},
        {"UIB transfer", host_transfer("parity_reg", "UIB_TRANSFER", 2),
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 1 of them routed", "| Placed and Routed |", nullptr},
        {"UIB transfer marked on the buffer", host_transfer("dout~obuf", "UIB_TRANSFER", 2),
         "0 p2c and 1 c2p transfers targeted, 1 registers placed, 1 of them routed", "| Placed and Routed |", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HOST_FIT_RUN r =
            host_fit_edited("p2c_transfers", [&](nlohmann::json& d) { host_transfer_assignments(d, {c.assignment}); });
        EXPECT_EQ(r.status, 0) << r.out << r.messages;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        EXPECT_EQ(r.messages.find("Info (16246)") != std::string::npos, c.window != nullptr) << r.messages;
        if (c.window != nullptr) {
            EXPECT_NE(r.messages.find(c.window), std::string::npos) << r.messages;
        }
        EXPECT_EQ(r.messages.find("(171167)"), std::string::npos) << r.messages;
        const std::size_t section = r.out.find("| Core to Periphery Transfer |");
        ASSERT_NE(section, std::string::npos) << r.out;
        const std::size_t row = r.out.find("| parity_reg ", section);
        ASSERT_NE(row, std::string::npos) << r.out;
        const std::string line = r.out.substr(row, r.out.find('\n', row) - row);
        EXPECT_NE(line.find("| dout~obuf "), std::string::npos) << line;
        EXPECT_NE(line.find(c.status), std::string::npos) << line;
        EXPECT_NE(r.out.find("  shutdown: ok"), std::string::npos) << r.out;
    }
}
