#pragma once
// Reading the buffer builders' netlists back: an instance's sub-circuit,
// ports and parameters, and the source on a node, from the netlist's
// canonical text.
#include "vrl_werbo/werbo_netlist.h"

#include <sstream>
#include <string>
#include <vector>

struct INSTANCE {
    std::string sub_circuit;
    std::vector<std::string> ports;
    std::vector<double> parameters;
};

inline std::vector<std::string> tokens_of(const WERBO_WAVSIM_NETLIST& netlist)
{
    std::istringstream in(netlist.get_netlist_string());
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    return tokens;
}

// The instance NAME as the netlist's text lists it.
inline INSTANCE instance_of(const WERBO_WAVSIM_NETLIST& netlist, const std::string& name)
{
    const std::vector<std::string> t = tokens_of(netlist);
    INSTANCE found;
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (t[i] != "X" || t[i + 1] != name) continue;
        found.sub_circuit = t[i + 2];
        const size_t ports = std::stoul(t[i + 4]);
        found.ports.assign(t.begin() + static_cast<long>(i) + 5, t.begin() + static_cast<long>(i + 5 + ports));
        const size_t at = i + 5 + ports;
        const size_t count = std::stoul(t[at]);
        for (size_t k = 0; k < count; ++k) found.parameters.push_back(std::stod(t[at + 1 + k]));
    }
    return found;
}

// The kind and values of the source on NODE: "tanh a b c d", "dc v", or "".
inline std::string source_on(const WERBO_WAVSIM_NETLIST& netlist, const std::string& node)
{
    const std::vector<std::string> t = tokens_of(netlist);
    for (size_t i = 0; i + 4 < t.size(); ++i) {
        if (t[i] != "V" || t[i + 2] != node) continue;
        std::string text = t[i + 4];
        const size_t values = t[i + 4] == "tanh" ? 4 : 1;
        for (size_t k = 0; k < values; ++k) text += " " + t[i + 5 + k];
        return text;
    }
    return "";
}

