/*
 * Reads the fast delay data of a part from a JSON document into GOU_MODEL_DATA, and picks a corner
 * from the result. GOU_MODEL_DATA::read walks the sections in a fixed order, checks member names,
 * ranges and duplicates as it goes, and reports a problem through the document with a pointer to
 * the place. Delays stay in picoseconds, and corner and power-tile scales are stored beside them
 * without being applied. The sections are not checked against each other, so a switch may name an
 * element that has no entry under elements.
 */
#include "vlg_gou_data/gou_model_data.h"

#include "vlg_dev/dev_json_document.h"
#include "vlg_gou_data/gou_cell_delay.h"

namespace {

using pointer = nlohmann::json::json_pointer;

// Four non-negative picosecond values whose maxima are not below their minima.
GOU_PS4 read_ps4(const DEV_JSON_DOCUMENT& doc, const pointer& parent, const char* name)
{
    const auto& value = doc.get_array(parent, name);
    const pointer at = parent / name;
    if (value.size() != 4) {
        doc.fail(at, "four delays are expected: max rise, max fall, min rise, min fall");
    }
    // Filled in file order: index 0 is max rise, 1 max fall, 2 min rise and 3 min fall.
    GOU_PS4 result{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double ps = doc.as_number(at / i);
        // The range is tested on the double, before the value is narrowed to float.
        if (ps < 0.0 || ps > 1.0e9) doc.fail(at / i, "a delay is between 0 and 1e9 ps");
        result[i] = static_cast<float>(ps);
    }
    // Rise is compared with rise and fall with fall. The values 190, 180, 120, 115 pass because
    // 190 >= 120 and 180 >= 115; equal values pass too.
    if (result[0] < result[2] || result[1] < result[3]) doc.fail(at, "a maximum delay is below its minimum");
    return result;
}

// Element numbers start at MOLP_MAX_LEVEL and end at 0xFFFF; read_targets applies the same range
// to the members of a list.
MOLP_ELEMENT read_element(const DEV_JSON_DOCUMENT& doc, const pointer& at, const char* name)
{
    return static_cast<MOLP_ELEMENT>(doc.get_int(at, name, MOLP_MAX_LEVEL, 0xFFFF));
}

// `to` of a switch entry: one element or a list of them.
std::vector<MOLP_ELEMENT> read_targets(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    // Tested first because the lookup with at() below throws the JSON library's own exception for
    // a missing member, without the document's context.
    if (!doc.has_member(at, "to")) doc.fail(at, "the member \"to\" is missing");
    const pointer to = at / "to";
    std::vector<MOLP_ELEMENT> targets;
    if (doc.root().at(to).is_array()) {
        for (std::size_t i = 0; i < doc.root().at(to).size(); ++i) {
            targets.push_back(static_cast<MOLP_ELEMENT>(doc.as_int(to / i, MOLP_MAX_LEVEL, 0xFFFF)));
        }
    } else {
        targets.push_back(read_element(doc, at, "to"));
    }
    // Only an empty list can get here without targets, since the single form adds one element.
    if (targets.empty()) doc.fail(to, "at least one element is needed");
    return targets;
}

// The optional list `name` of {"from", "to", "delay"} entries into `pairs`.
void gou_read_element_pairs(const DEV_JSON_DOCUMENT& doc, const pointer& root, const char* name, const char* what,
                        std::map<std::pair<MOLP_ELEMENT, MOLP_ELEMENT>, GOU_PS4>& pairs)
{
    // The list is optional; without it `pairs` stays as the caller passed it.
    if (!doc.has_member(root, name)) return;
    const auto& entries = doc.get_array(root, name);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const pointer at = root / name / i;
        doc.check_members(at, {"from", "to", "delay"});
        const MOLP_ELEMENT from = read_element(doc, at, "from");
        const GOU_PS4 delay = read_ps4(doc, at, "delay");
        // One entry spreads its delay over all its targets: from 271 with to [273, 279] stores the
        // pairs 271 -> 273 and 271 -> 279 with the same delay.
        for (MOLP_ELEMENT to : read_targets(doc, at)) {
            // The emplace call does not overwrite an existing key, so its result reveals a
            // duplicate. This covers repeats across entries as well as the same target listed
            // twice in one entry.
            if (!pairs.emplace(std::make_pair(from, to), delay).second) {
                doc.fail(at, what + std::to_string(from) + " -> " + std::to_string(to) + " appears twice");
            }
        }
    }
}

} // namespace

// Prefers the corner with both the wanted kind and timing model, and otherwise falls back to the
// first corner of that kind. With corners 7 (kind 0) and 8 (kind 1), asking for kind 1 and model 7
// returns corner 8 with *exact false. The result is null when no corner has the kind. It points
// into `corners`, so it is valid only as long as that vector is unchanged.
const GOU_CORNER* GOU_MODEL_DATA::find_corner(int kind, int timing_model, bool* exact) const
{
    const GOU_CORNER* first = nullptr;
    for (const GOU_CORNER& corner : corners) {
        if (corner.kind != kind) continue;
        if (corner.timing_model == timing_model) {
            if (exact != nullptr) *exact = true;
            return &corner;
        }
        // File order decides the fallback, so reordering the corners in the data can change which
        // one is used.
        if (first == nullptr) first = &corner;
    }
    // Set to false for the fallback and for null alike; a caller tells them apart by the returned
    // pointer.
    if (exact != nullptr) *exact = false;
    return first;
}

GOU_MODEL_DATA GOU_MODEL_DATA::read(const DEV_JSON_DOCUMENT& doc)
{
    // A default-constructed JSON pointer refers to the whole document; the paths below are built
    // from it with the / operator.
    const pointer root;
    // Names the complete set of top-level members, so a new section has to be added here as well
    // as read below.
    doc.check_members(root, {"format", "part", "corners", "power_tile_settings", "elements", "wire_classes",
                             "switches", "cells", "crossings", "fanouts", "references", "fake_model"});
    GOU_MODEL_DATA data;
    data.file = doc.get_file();
    // The allowed range 1 to 1 leaves format 1 as the only accepted version.
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    data.part = doc.get_string(root, "part");
    data.fake_model = doc.get_bool(root, "fake_model", false);

    const auto& corners = doc.get_array(root, "corners");
    if (corners.empty()) doc.fail(root / "corners", "at least one corner is needed");
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const pointer at = root / "corners" / i;
        doc.check_members(at, {"timing_model", "kind", "name", "scale", "value_scales", "fully_sampled"});
        GOU_CORNER corner;
        corner.timing_model = static_cast<int>(doc.get_int(at, "timing_model", 1, 100000));
        corner.kind = static_cast<int>(doc.get_int(at, "kind", 0, 1));
        corner.name = doc.get_string(at, "name");
        corner.scale = static_cast<float>(doc.get_number(at, "scale", 1.0));
        if (corner.scale <= 0.0f || corner.scale > 100.0f) doc.fail(at / "scale", "a scale is above 0 and at most 100");
        // Without this member the corner keeps the value scales that a new GOU_CORNER starts with.
        if (doc.has_member(at, "value_scales")) {
            const auto& values = doc.get_array(at, "value_scales");
            if (values.size() != 4) doc.fail(at / "value_scales", "four value scales are needed");
            for (std::size_t v = 0; v < 4; ++v) {
                const double value = doc.as_number(at / "value_scales" / v);
                // Written as a negated range test, so a value that compares false with everything,
                // such as NaN, is refused too.
                if (!(value > 0.0 && value <= 100.0)) doc.fail(at / "value_scales" / v, "a scale is above 0 and at most 100");
                corner.value_scales[v] = static_cast<float>(value);
            }
        }
        corner.fully_sampled = doc.get_bool(at, "fully_sampled", true);
        // Timing model numbers are unique over all corners, whatever their kind, so find_corner
        // can have at most one exact match.
        for (const GOU_CORNER& other : data.corners) {
            if (other.timing_model == corner.timing_model) doc.fail(at, "timing model " + std::to_string(corner.timing_model) + " appears twice");
        }
        data.corners.push_back(corner);
    }

    if (doc.has_member(root, "power_tile_settings")) {
        const auto& settings = doc.get_array(root, "power_tile_settings");
        if (settings.empty()) doc.fail(root / "power_tile_settings", "at least one setting is needed");
        // The listed settings replace the default ones instead of being added to them.
        data.power_tile_settings.clear();
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const double scale = doc.as_number(root / "power_tile_settings" / i);
            if (scale <= 0.0 || scale > 100.0) doc.fail(root / "power_tile_settings" / i, "a scale is above 0 and at most 100");
            data.power_tile_settings.push_back(static_cast<float>(scale));
        }
    }

    // Read without a has_member test, unlike the optional sections. An empty list is accepted
    // here, while an empty corners list is not.
    const auto& elements = doc.get_array(root, "elements");
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const pointer at = root / "elements" / i;
        doc.check_members(at, {"element", "delay"});
        const MOLP_ELEMENT element = read_element(doc, at, "element");
        // A second entry for an element is reported instead of replacing the first, so the outcome
        // never depends on which came last.
        if (!data.elements.emplace(element, read_ps4(doc, at, "delay")).second) {
            doc.fail(at, "element " + std::to_string(element) + " appears twice");
        }
    }

    if (doc.has_member(root, "wire_classes")) {
        const auto& wires = doc.get_array(root, "wire_classes");
        for (std::size_t i = 0; i < wires.size(); ++i) {
            const pointer at = root / "wire_classes" / i;
            doc.check_members(at, {"element", "base", "per_tile", "unateness"});
            GOU_WIRE_DELAY wire;
            wire.element = read_element(doc, at, "element");
            wire.base = read_ps4(doc, at, "base");
            // A missing per_tile becomes four zeros, which adds no length-dependent part to the
            // base delay.
            wire.per_tile = doc.has_member(at, "per_tile") ? read_ps4(doc, at, "per_tile") : GOU_PS4{};
            const std::string unateness = doc.get_string(at, "unateness", "positive");
            if (unateness != "positive" && unateness != "negative")
                doc.fail(at / "unateness", "\"positive\" or \"negative\" is expected");
            // The same coding as in GOU_CELL_DELAY: 0 is positive, 1 is negative.
            wire.unateness = unateness == "negative" ? 1 : 0;
            // The wires are kept as a list in file order, not in a map, so duplicates have to be
            // found by scanning the entries read so far.
            for (const GOU_WIRE_DELAY& other : data.wires) {
                if (other.element == wire.element) doc.fail(at, "element " + std::to_string(wire.element) + " appears twice");
            }
            data.wires.push_back(wire);
        }
    }

    gou_read_element_pairs(doc, root, "switches", "the switch ", data.switches);

    if (doc.has_member(root, "cells")) {
        const auto& cells = doc.get_array(root, "cells");
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const pointer at = root / "cells" / i;
            doc.check_members(at, {"kind", "variant", "min", "max", "unateness"});
            // The upper limit is GOU_CELL_DELAY_MAX - 1, so kinds 0 to 205 are accepted.
            const int kind = static_cast<int>(doc.get_int(at, "kind", 0, GOU_CELL_DELAY_MAX - 1));
            // The last argument is the default: a cell without a variant is variant 0, whereas a
            // crossing below defaults to variant 1.
            const int variant = static_cast<int>(doc.get_int(at, "variant", 0, 1000, 0));
            // Edge order here is rr, rf, fr, ff at each point.
            std::array<GOU_PS4, 2> edges{};
            // Point 0 is the minimum and point 1 the maximum, the same indexing as GOU_CELL_DELAY
            // uses, though the values here are picoseconds and not seconds.
            for (int point = 0; point < 2; ++point) {
                const char* name = point == 0 ? "min" : "max";
                const auto& list = doc.get_array(at, name);
                if (list.size() != 4) doc.fail(at / name, "four edge delays are expected");
                for (std::size_t e = 0; e < 4; ++e) {
                    const double ps = doc.as_number(at / name / e);
                    if (ps < 0.0 || ps > 1.0e9) doc.fail(at / name / e, "a delay is between 0 and 1e9 ps");
                    edges[static_cast<std::size_t>(point)][e] = static_cast<float>(ps);
                }
            }
            // Runs after both points are read, since it compares them edge by edge. A min of 10
            // with a max of 9 on the same edge is refused even if the other three edges are in
            // order.
            for (std::size_t e = 0; e < 4; ++e) {
                if (edges[1][e] < edges[0][e]) doc.fail(at, "a maximum delay is below its minimum");
            }
            const std::string unateness = doc.get_string(at, "unateness", "positive");
            if (unateness != "positive" && unateness != "negative")
                doc.fail(at / "unateness", "\"positive\" or \"negative\" is expected");
            // Only negative cells are recorded, so a kind and variant absent from this set counts
            // as positive.
            if (unateness == "negative") data.negative_cells.insert(std::make_pair(kind, variant));
            if (!data.cells.emplace(std::make_pair(kind, variant), edges).second) {
                doc.fail(at, "cell " + std::to_string(kind) + " variant " + std::to_string(variant) + " appears twice");
            }
        }
    }

    if (doc.has_member(root, "crossings")) {
        const auto& crossings = doc.get_array(root, "crossings");
        for (std::size_t i = 0; i < crossings.size(); ++i) {
            const pointer at = root / "crossings" / i;
            doc.check_members(at, {"kind", "variant", "delay", "extra"});
            const int kind = static_cast<int>(doc.get_int(at, "kind", 0, 1000));
            const int variant = static_cast<int>(doc.get_int(at, "variant", 0, 1000, 1));
            GOU_CROSSING crossing;
            crossing.delay = read_ps4(doc, at, "delay");
            // A crossing without extra gets four zeros there, the same as if the data had listed
            // them.
            crossing.extra = doc.has_member(at, "extra") ? read_ps4(doc, at, "extra") : GOU_PS4{};
            if (!data.crossings.emplace(std::make_pair(kind, variant), crossing).second) {
                doc.fail(at, "crossing " + std::to_string(kind) + " variant " + std::to_string(variant) + " appears twice");
            }
        }
    }
    // Fan-outs share the entry layout and duplicate rule of the switches but fill a map of their
    // own, so one element pair may appear in both sections.
    gou_read_element_pairs(doc, root, "fanouts", "the fan-out ", data.fanouts);

    if (doc.has_member(root, "references")) {
        const auto& references = doc.get_array(root, "references");
        for (std::size_t i = 0; i < references.size(); ++i) {
            const pointer at = root / "references" / i;
            doc.check_members(at, {"reference", "kind", "variant", "delay"});
            const int reference = static_cast<int>(doc.get_int(at, "reference", 0, 1000));
            const int kind = static_cast<int>(doc.get_int(at, "kind", 0, 1000));
            const int variant = static_cast<int>(doc.get_int(at, "variant", 0, 1000, 0));
            // The key has three parts, so the same kind and variant may appear again under another
            // reference number.
            if (!data.references.emplace(std::make_tuple(reference, kind, variant), read_ps4(doc, at, "delay")).second) {
                doc.fail(at, "the reference delay appears twice");
            }
        }
    }
    return data;
}
