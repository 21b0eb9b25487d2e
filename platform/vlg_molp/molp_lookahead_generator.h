#pragma once
// A synthetic part for the routing lookahead: an nx × ny grid of logic
// blocks (inputs on LAB_LINEs, outputs on LAB_REs) in spine regions of
// `region` × `region` tiles, with short H and V wires of length 4 (which
// turn onto the other axis anywhere along their span), long H and V wires of
// length 8 without a fixed direction, wire multiplexers into the longwires,
// and gap elements that cross into two H wires. The result is
// a description like any other, so a die expands it the usual way.
#include <nlohmann/json.hpp>

#include <string>

nlohmann::json molp_generate_lookahead_description(const std::string& part_name, int nx, int ny, int region = 4);
