#pragma once
// Shared fixture of the circuit-simulator tests: a small switch library and
// hand-made RC nets.
#include "vlg_dev/dev_json_document.h"
#include "vrl_vune/vune_engine.h"

#include <memory>
#include <string>
#include <vector>

// "buf" (positive) and "inv" (negative unate): 1 kOhm rising, 800 Ohm
// falling, 20 / 25 ps intrinsic, at 1 V and 25 C.
inline const char* vune_test_library()
{
    return R"({
  "format": 1,
  "part": "TEST",
  "corners": [{"timing_model": 1, "vdd": 1.0, "temperature": 25}],
  "speed_grades": [{"grade": 6, "drive_scale": 1.07}],
  "switch_models": [
    {"name": "buf", "drive": [1000, 800], "intrinsic": [20, 25],
     "caps": {"DRIVER": [2, 2], "OFF": [1, 1], "ON": [2, 2.5], "PARA": [1.5, 1.5]}, "correlation": [1.1, 1.0, 1.2, 1.0]},
    {"name": "inv", "unateness": "negative", "drive": [1000, 800], "intrinsic": [20, 25],
     "caps": {"DRIVER": [2, 2], "OFF": [1, 1], "ON": [2, 2], "PARA": [1.5, 1.5]}}
  ]
})";
}

inline std::unique_ptr<VUNE_ENGINE> vune_test_engine(int speed_grade = 0)
{
    auto engine = std::make_unique<VUNE_ENGINE>();
    engine->load_document(DEV_JSON_DOCUMENT::parse_text(vune_test_library(), "test.vune.json"), speed_grade, 1, 0);
    return engine;
}

// A net from resistors (node, node, ohms) and grounded capacitors (node,
// farads) over nodes 0 .. nodes - 1.
inline VUNE_PARASITIC_NET vune_test_net(int nodes, const std::vector<std::tuple<int, int, double>>& resistors,
                                        const std::vector<std::pair<int, double>>& caps, double tc = 0.0)
{
    auto network = std::make_shared<VUNE_RC_NETWORK>();
    network->num_nodes = nodes;
    for (const auto& [a, b, ohms] : resistors) {
        network->resistors.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<float>(ohms)});
    }
    for (const auto& [node, farads] : caps) {
        network->capacitors.push_back({static_cast<std::uint16_t>(node), 0, static_cast<float>(farads)});
    }
    network->temperature_coefficient = tc;
    return VUNE_PARASITIC_NET(network);
}

// Four 250 Ohm / 10 fF segments into 5 fF: Elmore delay 30 ps at node 5.
inline VUNE_PARASITIC_NET vune_test_ladder()
{
    return vune_test_net(6, {{1, 2, 250}, {2, 3, 250}, {3, 4, 250}, {4, 5, 250}},
                         {{2, 10e-15}, {3, 10e-15}, {4, 10e-15}, {5, 15e-15}});
}
