/*
 * Reads a part's wire parasitics from JSON into DSPF_WIRE_DATA and answers lookups in them. The
 * reader checks ranges, switch model names and duplicates as it goes, and stops with an exception
 * at the first fault. The lookups by element and by corner name serve it too: each new entry is
 * searched for among those already stored before it is added. Choosing a switch model relies on
 * rule lists that the reader has checked to hold exactly one default.
 */
#include "vlg_dspf/dspf_wire_data.h"

#include "vlg_dev/dev_json_document.h"

#include <algorithm>
#include <set>

namespace {

using dspf_pointer = nlohmann::json::json_pointer;

// Reads the rule list `name`, where elements_name is the member that lists the elements: "from"
// for drivers, "to" for loads. Rules keep their file order, which matters because pick() takes the
// first match.
std::vector<DSPF_MODEL_RULE> dspf_read_rules(const DEV_JSON_DOCUMENT& doc, const dspf_pointer& at, const char* name,
                                             const char* elements_name, const std::set<std::string>& models)
{
    const auto& array = doc.get_array(at, name);
    std::vector<DSPF_MODEL_RULE> rules;
    bool has_default = false;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const dspf_pointer rule_at = at / name / i;
        doc.check_members(rule_at, {elements_name, "model"});
        DSPF_MODEL_RULE rule;
        rule.model = doc.get_string(rule_at, "model");
        if (models.count(rule.model) == 0) doc.fail(rule_at / "model", "no switch model \"" + rule.model + "\"");
        if (doc.has_member(rule_at, elements_name)) {
            const auto& elements = doc.get_array(rule_at, elements_name);
            // An empty list is refused because an empty elements vector means the default rule to
            // pick(); accepting it would turn this rule into a second default.
            if (elements.empty()) doc.fail(rule_at / elements_name, "at least one element is needed");
            for (std::size_t k = 0; k < elements.size(); ++k) {
                rule.elements.push_back(static_cast<MOLP_ELEMENT>(doc.as_int(rule_at / elements_name / k, 0, 0xFFFF)));
            }
        } else {
            if (has_default) doc.fail(rule_at, "a second rule without \"" + std::string(elements_name) + "\"");
            has_default = true;
        }
        rules.push_back(rule);
    }
    // This also rejects an empty rule list, so every list that is returned has a model for any
    // element.
    if (!has_default) doc.fail(at / name, "a rule without \"" + std::string(elements_name) + "\" is needed");
    return rules;
}

double dspf_read_positive(const DEV_JSON_DOCUMENT& doc, const dspf_pointer& at, const char* name, double max)
{
    const double value = doc.get_number(at, name);
    // Zero, negative values and NaN all fail this negated test. Callers rely on the result never
    // being 0, which marks a missing MCF or RPI variant.
    if (!(value > 0.0 && value <= max)) doc.fail(at / name, "a value above 0 and at most " + std::to_string(max) + " is expected");
    return value;
}

} // namespace

// The default rule may stand anywhere in the list. With a default A first and then a rule giving B
// for element 5, element 5 gets B and element 7 gets A. The returned reference points into `rules`
// and lives no longer than that list.
const std::string& DSPF_WIRE_KIND::pick(const std::vector<DSPF_MODEL_RULE>& rules, MOLP_ELEMENT element)
{
    const DSPF_MODEL_RULE* fallback = nullptr;
    for (const DSPF_MODEL_RULE& rule : rules) {
        if (rule.elements.empty()) {
            if (fallback == nullptr) fallback = &rule;
        } else if (std::find(rule.elements.begin(), rule.elements.end(), element) != rule.elements.end()) {
            return rule.model;
        }
    }
    // Static, so that the reference stays valid after the return when there is neither a match nor
    // a default.
    static const std::string none;
    return fallback ? fallback->model : none;
}

DSPF_WIRE_DATA DSPF_WIRE_DATA::read(const DEV_JSON_DOCUMENT& doc, const std::vector<std::string>& model_names)
{
    const dspf_pointer root;
    const std::set<std::string> models(model_names.begin(), model_names.end());
    doc.check_members(root, {"format", "part", "temperature_coefficient", "reference_temperature", "routing_corners",
                             "wires"});
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    DSPF_WIRE_DATA data;
    data.file = doc.get_file();
    data.part = doc.get_string(root, "part");
    data.temperature_coefficient = doc.get_number(root, "temperature_coefficient", 0.0);
    // Without the member the coefficient is 0. The negated test refuses NaN as well.
    if (!(std::abs(data.temperature_coefficient) <= 0.1))
        doc.fail(root / "temperature_coefficient", "a coefficient is between -0.1 and 0.1 per degree");
    data.reference_temperature = doc.get_number(root, "reference_temperature", 25.0);
    if (!(data.reference_temperature >= -100.0 && data.reference_temperature <= 300.0))
        doc.fail(root / "reference_temperature", "a temperature is between -100 and 300 C");

    const auto& corners = doc.get_array(root, "routing_corners");
    if (corners.empty()) doc.fail(root / "routing_corners", "at least one routing corner is needed");
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const dspf_pointer at = root / "routing_corners" / i;
        doc.check_members(at, {"name", "r_scale", "c_scale"});
        DSPF_ROUTING_CORNER corner;
        corner.name = doc.get_string(at, "name");
        // The corner must not be in data.corners yet, or it would find itself and be reported as a
        // duplicate.
        if (data.find_corner(corner.name)) doc.fail(at / "name", "routing corner \"" + corner.name + "\" appears twice");
        corner.r_scale = dspf_read_positive(doc, at, "r_scale", 100.0);
        corner.c_scale = dspf_read_positive(doc, at, "c_scale", 100.0);
        data.corners.push_back(corner);
    }

    const auto& wires = doc.get_array(root, "wires");
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const dspf_pointer at = root / "wires" / i;
        doc.check_members(at, {"element", "r_per_tile", "c_per_tile", "segments_per_tile", "drivers", "loads", "buffer",
                               "mcf", "rpi"});
        DSPF_WIRE_KIND kind;
        kind.element = static_cast<MOLP_ELEMENT>(doc.get_int(at, "element", 0, 0xFFFF));
        if (data.find_kind(kind.element)) doc.fail(at / "element", "element " + std::to_string(kind.element) + " appears twice");
        kind.r_per_tile = dspf_read_positive(doc, at, "r_per_tile", 1.0e6);
        // The file gives femtofarads and the limit of 1.0e4 applies to that number; the factor
        // turns it into farads, so 2.5 is stored as 2.5e-15.
        kind.c_per_tile = dspf_read_positive(doc, at, "c_per_tile", 1.0e4) * 1.0e-15;
        kind.segments_per_tile = static_cast<int>(doc.get_int(at, "segments_per_tile", 1, 16, 1));
        kind.drivers = dspf_read_rules(doc, at, "drivers", "from", models);
        kind.loads = dspf_read_rules(doc, at, "loads", "to", models);
        if (doc.has_member(at, "buffer")) {
            const dspf_pointer buffer = at / "buffer";
            doc.get_object(at, "buffer");
            doc.check_members(buffer, {"min_length", "model", "load_model"});
            // The smallest length accepted is 2, which keeps 0 free to mean that the wire has no
            // internal buffer.
            kind.buffer_min_length = static_cast<int>(doc.get_int(buffer, "min_length", 2, 10000));
            kind.buffer_model = doc.get_string(buffer, "model");
            kind.buffer_load_model = doc.get_string(buffer, "load_model");
            // Both buffer models must be known switch models, just like those of the driver and
            // load rules.
            for (const std::string* name : {&kind.buffer_model, &kind.buffer_load_model}) {
                if (models.count(*name) == 0) doc.fail(buffer, "no switch model \"" + *name + "\"");
            }
        }
        // The MCF and RPI variants are optional, and their scale doubles as the flag: it stays 0
        // when the member is missing and is above 0 when it is given.
        if (doc.has_member(at, "mcf")) {
            doc.get_object(at, "mcf");
            doc.check_members(at / "mcf", {"c_scale"});
            kind.mcf_c_scale = dspf_read_positive(doc, at / "mcf", "c_scale", 100.0);
        }
        if (doc.has_member(at, "rpi")) {
            doc.get_object(at, "rpi");
            doc.check_members(at / "rpi", {"r_scale"});
            kind.rpi_r_scale = dspf_read_positive(doc, at / "rpi", "r_scale", 100.0);
        }
        data.kinds.push_back(kind);
    }
    return data;
}

// Returns null for an element without wire data. The pointer refers into `kinds` and does not
// survive adding to that vector.
const DSPF_WIRE_KIND* DSPF_WIRE_DATA::find_kind(MOLP_ELEMENT element) const
{
    for (const DSPF_WIRE_KIND& kind : kinds) {
        if (kind.element == element) return &kind;
    }
    return nullptr;
}

// The name must match exactly, case included; null when no corner has it. As with find_kind(), the
// pointer is lost once the vector grows.
const DSPF_ROUTING_CORNER* DSPF_WIRE_DATA::find_corner(const std::string& name) const
{
    for (const DSPF_ROUTING_CORNER& corner : corners) {
        if (corner.name == name) return &corner;
    }
    return nullptr;
}
