#pragma once
// Fast delay data for a part made by molp_generate_lookahead_description:
// full-length, wire-class and switch delays of its element kinds, one slow
// corner (timing model 7) and one fast corner (timing model 8).
#include <nlohmann/json.hpp>

#include <string>

nlohmann::json gou_generate_lookahead_delays(const std::string& part_name);
