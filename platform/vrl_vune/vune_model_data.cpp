/*
 * Turns a parsed switch-model document into checked values in the units the rest of the program
 * uses, and picks the timing corner for a simulation. Reading runs once from top to bottom: format
 * and part, then corners, speed grades and switch models, with the two helpers checking ranges and
 * scaling numbers. A failed check is reported at the JSON position it concerns and is expected to
 * throw, because the code after each check goes on as if it held. The lookup afterwards only reads
 * the stored corners.
 */
#include "vrl_vune/vune_model_data.h"

#include "vlg_dev/dev_json_document.h"

#include <set>

namespace {

using vune_pointer = nlohmann::json::json_pointer;

// A pair or four of non-negative values below `max`, times `scale`.
void vune_read_values(const DEV_JSON_DOCUMENT& doc, const vune_pointer& at, const char* name, double* out,
                      std::size_t count, double max, double scale)
{
    const auto& array = doc.get_array(at, name);
    // The size is checked before the loop because `out` has room for exactly `count` values.
    if (array.size() != count) doc.fail(at / name, std::to_string(count) + " values are expected");
    for (std::size_t i = 0; i < count; ++i) {
        const double value = doc.as_number(at / name / i);
        // Written as a negated range test so that a NaN, for which every comparison is false,
        // fails too. `max` is in the document's unit, since the scale is applied afterwards.
        if (!(value >= 0.0 && value <= max)) doc.fail(at / name / i, "a value is between 0 and " + std::to_string(max));
        out[i] = value * scale;
    }
}

double vune_read_scale(const DEV_JSON_DOCUMENT& doc, const vune_pointer& at, const char* name)
{
    const double scale = doc.get_number(at, name, 1.0);
    // Zero is refused along with negative values and NaN, while an absent member takes the default
    // 1.0, which changes nothing.
    if (!(scale > 0.0 && scale <= 100.0)) doc.fail(at / name, "a scale is above 0 and at most 100");
    return scale;
}

} // namespace

VUNE_MODEL_DATA VUNE_MODEL_DATA::read(const DEV_JSON_DOCUMENT& doc)
{
    // A default-constructed pointer means the whole document; each `/` makes a longer pointer and
    // leaves `root` as it is.
    const vune_pointer root;
    doc.check_members(root, {"format", "part", "corners", "speed_grades", "switch_models"});
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    VUNE_MODEL_DATA data;
    data.file = doc.get_file();
    data.part = doc.get_string(root, "part");

    const auto& corners = doc.get_array(root, "corners");
    if (corners.empty()) doc.fail(root / "corners", "at least one corner is needed");
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const vune_pointer at = root / "corners" / i;
        doc.check_members(at, {"timing_model", "model_type", "vdd", "temperature", "drive_scale", "delay_scale",
                               "cap_scale"});
        VUNE_MODEL_CORNER corner;
        corner.timing_model = static_cast<int>(doc.get_int(at, "timing_model", 0, 100000));
        // The default of -1 makes a corner without a model type serve every type that has no
        // corner of its own, see find_corner.
        corner.model_type = static_cast<int>(doc.get_int(at, "model_type", -1, 100, -1));
        corner.vdd = doc.get_number(at, "vdd");
        if (!(corner.vdd > 0.0 && corner.vdd <= 10.0)) doc.fail(at / "vdd", "a supply is above 0 and at most 10 V");
        corner.temperature = doc.get_number(at, "temperature", 25.0);
        if (!(corner.temperature >= -100.0 && corner.temperature <= 300.0))
            doc.fail(at / "temperature", "a temperature is between -100 and 300 C");
        corner.drive_scale = vune_read_scale(doc, at, "drive_scale");
        corner.delay_scale = vune_read_scale(doc, at, "delay_scale");
        corner.cap_scale = vune_read_scale(doc, at, "cap_scale");
        // The key is the pair of timing model and model type, so timing model 3 may have one
        // corner for type -1 and another for type 0. A repeated pair would be ambiguous, as
        // find_corner returns at the first exact match.
        for (const VUNE_MODEL_CORNER& other : data.corners) {
            if (other.timing_model == corner.timing_model && other.model_type == corner.model_type)
                doc.fail(at, "the corner of timing model " + std::to_string(corner.timing_model) + " appears twice");
        }
        data.corners.push_back(corner);
    }

    // Speed grades are optional; without them the list stays empty.
    if (doc.has_member(root, "speed_grades")) {
        const auto& grades = doc.get_array(root, "speed_grades");
        for (std::size_t i = 0; i < grades.size(); ++i) {
            const vune_pointer at = root / "speed_grades" / i;
            doc.check_members(at, {"grade", "drive_scale"});
            const int grade = static_cast<int>(doc.get_int(at, "grade", 0, 1000));
            for (const auto& other : data.speed_grade_drive_scales) {
                if (other.first == grade) doc.fail(at, "speed grade " + std::to_string(grade) + " appears twice");
            }
            data.speed_grade_drive_scales.emplace_back(grade, vune_read_scale(doc, at, "drive_scale"));
        }
    }

    const auto& models = doc.get_array(root, "switch_models");
    // 32767 is the largest 16-bit signed value, and the table code passes switch model numbers as
    // `short`.
    if (models.size() > 32767) doc.fail(root / "switch_models", "at most 32767 switch models");
    std::set<std::string> names;
    // The position in this array is the mode number that selects the row of `input_cap`, so the
    // order has to follow the driver modes' numbering.
    static const char* const mode_names[VUNE_NUM_DRIVER_MODES] = {"DRIVER", "OFF", "ON", "PARA"};
    for (std::size_t i = 0; i < models.size(); ++i) {
        const vune_pointer at = root / "switch_models" / i;
        doc.check_members(at, {"name", "unateness", "drive", "intrinsic", "caps", "correlation"});
        VUNE_SWITCH_MODEL model;
        model.name = doc.get_string(at, "name");
        // The insert does the duplicate test and the recording in one step: `second` is false when
        // the name was already in the set.
        if (model.name.empty() || !names.insert(model.name).second)
            doc.fail(at / "name", "switch model \"" + model.name + "\" is empty or appears twice");
        const std::string unateness = doc.get_string(at, "unateness", "positive");
        if (unateness != "positive" && unateness != "negative")
            doc.fail(at / "unateness", "unateness is \"positive\" or \"negative\"");
        model.unateness = unateness == "negative" ? 1 : 0;
        vune_read_values(doc, at, "drive", model.drive_ohms, 2, 1.0e6, 1.0);
        // vune_read_values lets zero through, so the stricter bound for resistances needs its own
        // test.
        if (model.drive_ohms[0] <= 0.0 || model.drive_ohms[1] <= 0.0) doc.fail(at / "drive", "a drive resistance is above 0");
        // Scaled to seconds: 35 in the document becomes 3.5e-11.
        vune_read_values(doc, at, "intrinsic", model.intrinsic_delay, 2, 1.0e6, 1.0e-12);
        const vune_pointer caps = at / "caps";
        doc.get_object(at, "caps");
        doc.check_members(caps, {"DRIVER", "OFF", "ON", "PARA"});
        // A mode left out of `caps` keeps the 0.0 farads the model starts with. Given values are
        // scaled by 1e-15, so 2 becomes 2e-15 F.
        for (int mode = 0; mode < VUNE_NUM_DRIVER_MODES; ++mode) {
            if (doc.has_member(caps, mode_names[mode]))
                vune_read_values(doc, caps, mode_names[mode], model.input_cap[mode], 2, 1.0e6, 1.0e-15);
        }
        if (doc.has_member(at, "correlation")) vune_read_values(doc, at, "correlation", model.correlation, 4, 100.0, 1.0);
        data.models.push_back(model);
    }
    return data;
}

// An exact match returns at once, while a corner for any type is only remembered, so the order of
// corners in the document does not matter. With corners (2, -1) and (2, 1), asking for (2, 1)
// gives the second, (2, 0) the first and (3, 0) null. The pointer leads into `corners` and is
// valid only as long as that vector is unchanged.
const VUNE_MODEL_CORNER* VUNE_MODEL_DATA::find_corner(int timing_model, int model_type) const
{
    const VUNE_MODEL_CORNER* any = nullptr;
    for (const VUNE_MODEL_CORNER& corner : corners) {
        if (corner.timing_model != timing_model) continue;
        if (corner.model_type == model_type) return &corner;
        if (corner.model_type == -1) any = &corner;
    }
    return any;
}
