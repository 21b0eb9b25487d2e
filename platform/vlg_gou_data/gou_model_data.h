#pragma once
// The fast delay data of one part as read from <PART>.gou.json: its timing
// corners and the delays at the reference corner, in picoseconds, which each
// corner scales. Four-value delays are (max rise, max fall, min rise,
// min fall).
//
// Members of the file: "format" (1), "part", "corners" [{"timing_model",
// "kind", "name", "scale", "fully_sampled"}], "power_tile_settings" [scale],
// "elements" [{"element", "delay"}], "wire_classes" [{"element", "base",
// "per_tile"}], "switches" [{"from", "to" (one or a list), "delay"}],
// "cells" [{"kind", "variant", "min", "max"}] (edges rr, rf, fr, ff),
// "crossings" [{"kind", "variant", "delay", "extra"}], "fanouts" [{"from",
// "to" (one or a list), "delay"}] (the delay a fan-out of kind "to" adds to
// a driver of kind "from"), "references" [{"reference", "kind", "variant",
// "delay"}] (reference paths per delay kind, that compare two corners);
// wire classes and cells may give "unateness" ("positive", the default, or
// "negative"); "fake_model" (default false) marks data that only stands in
// for a part's real delays.
#include "vlg_molp/molp_types.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class DEV_JSON_DOCUMENT;

using GOU_PS4 = std::array<float, 4>;

struct GOU_CORNER {
    int timing_model = 0;   // the device's timing-model number
    int kind = 0;           // 0 slow, 1 fast
    std::string name;
    float scale = 1.0f;
    // Further factors of the four values (maximum rise, maximum fall,
    // minimum rise, minimum fall) of every element, switch and wire delay;
    // cell delays take the scale alone.
    std::array<float, 4> value_scales{1.0f, 1.0f, 1.0f, 1.0f};
    bool fully_sampled = true;
};

// Delay of a wire of some kind: base + per_tile × its length in tiles.
struct GOU_WIRE_DELAY {
    MOLP_ELEMENT element = 0;
    GOU_PS4 base{};
    GOU_PS4 per_tile{};
    int unateness = 0; // 0 positive, 1 negative
};

struct GOU_CROSSING {
    GOU_PS4 delay{};
    GOU_PS4 extra{};
};

struct GOU_MODEL_DATA {
    std::string file;
    std::string part;
    std::vector<GOU_CORNER> corners;
    std::map<MOLP_ELEMENT, GOU_PS4> elements;                       // full-length delays
    std::vector<GOU_WIRE_DELAY> wires;                              // wire classes
    std::map<std::pair<MOLP_ELEMENT, MOLP_ELEMENT>, GOU_PS4> switches;
    std::map<std::pair<int, int>, std::array<GOU_PS4, 2>> cells;    // (kind, variant) -> min, max edges
    std::map<std::pair<int, int>, GOU_CROSSING> crossings;          // (kind, variant)
    std::vector<float> power_tile_settings{1.0f};
    std::map<std::pair<MOLP_ELEMENT, MOLP_ELEMENT>, GOU_PS4> fanouts;
    std::map<std::tuple<int, int, int>, GOU_PS4> references;        // (reference, kind, variant)
    std::set<std::pair<int, int>> negative_cells;                  // (kind, variant) of inverting cells
    bool fake_model = false;

    // Reads and checks; throws DEV_DESCRIPTION_ERROR.
    static GOU_MODEL_DATA read(const DEV_JSON_DOCUMENT& document);

    // The corner of that kind and timing model; else the first of the kind
    // (exact false); null when the data has no corner of the kind.
    const GOU_CORNER* find_corner(int kind, int timing_model, bool* exact) const;
};
