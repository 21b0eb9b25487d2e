/*
 * Turns a part's TRD JSON document into plain records and turns a record into a DSPF_DELAY.
 * Reading goes through corners, then tables, then the optional pairs; small helpers check each
 * value's range at its own JSON position, so an error names the exact place. The first fault ends
 * the read by an exception, and a caller never sees half-filled data. Element kinds stay numbers
 * and pair ends stay routing names, as no routing graph is consulted here.
 */
#include "vlg_dspf/dspf_trd_data.h"

#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_part_manager.h"

#include <cmath>
#include <set>
#include <tuple>

namespace {

using dspf_trd_pointer = nlohmann::json::json_pointer;

// Upper limits on what a file may hold, tested before the entries are read; the pair limit is
// 1048576. DSPF_TRD_MAX_PS bounds delays and crosstalk impacts on both sides of zero, but
// transitions only from above.
constexpr std::size_t DSPF_TRD_MAX_CORNERS = 256;
constexpr std::size_t DSPF_TRD_MAX_TABLES = 4096;
constexpr std::size_t DSPF_TRD_MAX_PAIRS = 1u << 20;
constexpr double DSPF_TRD_MAX_PS = 1.0e6;

// Reads exactly four numbers in the fixed order max rise, max fall, min rise, min fall, which the
// arrays of DSPF_TRD_RECORD and the corner scale share. Both bounds are inclusive.
std::array<float, 4> dspf_trd_four(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at, const char* name,
                                   double min, double max)
{
    const auto& array = doc.get_array(at, name);
    if (array.size() != 4) doc.fail(at / name, "four values are expected (max rise, max fall, min rise, min fall)");
    std::array<float, 4> values{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double v = doc.as_number(at / name / i);
        // Written as a negated range test so that a NaN, for which every comparison is false,
        // fails too.
        if (!(v >= min && v <= max))
            doc.fail(at / name / i, "a value from " + std::to_string(min) + " to " + std::to_string(max) + " is expected");
        values[i] = static_cast<float>(v);
    }
    return values;
}

int dspf_trd_unateness(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at)
{
    // A missing member counts as "positive", which is code 0 and also the default in
    // DSPF_TRD_RECORD.
    const std::string text = doc.get_string(at, "unateness", "positive");
    if (text == "positive") return 0;
    if (text == "negative") return 1;
    if (text == "non_unate") return 2;
    doc.fail(at / "unateness", "\"positive\", \"negative\" or \"non_unate\" is expected");
}

// The arc members of a table or a pair entry; a record with "no_data" has
// nothing else.
DSPF_TRD_RECORD dspf_trd_record(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at)
{
    DSPF_TRD_RECORD record;
    record.no_data = doc.get_bool(at, "no_data", false);
    if (record.no_data) {
        // An arc marked "no_data" must not carry values as well: they would be dropped silently,
        // since to_delay() looks at no_data first.
        for (const char* name : {"delay", "transition", "cap", "xtalk", "unateness", "autofilled"}) {
            if (doc.has_member(at, name)) doc.fail(at / name, "an arc without data has no \"" + std::string(name) + "\"");
        }
        return record;
    }
    // Only "delay" is required here. Transitions and caps left out stay at zero, and delays may be
    // negative while transitions and caps may not.
    record.delays = dspf_trd_four(doc, at, "delay", -DSPF_TRD_MAX_PS, DSPF_TRD_MAX_PS);
    if (doc.has_member(at, "transition")) record.transitions = dspf_trd_four(doc, at, "transition", 0.0, DSPF_TRD_MAX_PS);
    if (doc.has_member(at, "cap")) record.caps = dspf_trd_four(doc, at, "cap", 0.0, 1.0e6);
    record.unateness = dspf_trd_unateness(doc, at);
    record.autofilled = doc.get_bool(at, "autofilled", false);
    // Crosstalk needs both of its lists. has_xtalk is set only after both have been read, so an
    // arc without crosstalk differs from one whose crosstalk values are all zero.
    if (doc.has_member(at, "xtalk")) {
        const dspf_trd_pointer x = at / "xtalk";
        doc.get_object(at, "xtalk");
        doc.check_members(x, {"coupling_cap", "impact"});
        record.coupling = dspf_trd_four(doc, x, "coupling_cap", 0.0, 1.0e6);
        record.impacts = dspf_trd_four(doc, x, "impact", -DSPF_TRD_MAX_PS, DSPF_TRD_MAX_PS);
        record.has_xtalk = true;
    }
    return record;
}

int dspf_trd_mode(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at)
{
    // The upper bound is inclusive, hence the - 1.
    return static_cast<int>(doc.get_int(at, "mode", 0, DSPF_DATA_MODE_MAX - 1));
}

int dspf_trd_enum(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at, DEV_ENUM_KIND kind, const std::string& name,
                  const char* what)
{
    // A result of 0 or below is refused, so a found entry whose value is 0 cannot be named in the
    // file either.
    const int value = dev_enum_table(kind).find(name);
    if (value <= 0) doc.fail(at, "\"" + name + "\" is no " + what);
    return value;
}

// Reads one corner. Without "grade_revision" or "scale" the defaults of DSPF_TRD_CORNER stand:
// revision 1 and a scale of 1 for all four values.
DSPF_TRD_CORNER dspf_trd_corner(const DEV_JSON_DOCUMENT& doc, const dspf_trd_pointer& at)
{
    doc.check_members(at, {"timing_model", "speed_grades", "grade_revision", "scale", "factors"});
    DSPF_TRD_CORNER corner;
    corner.timing_model =
        dspf_trd_enum(doc, at / "timing_model", DEV_ENUM_TIMING_MODEL, doc.get_string(at, "timing_model"), "timing corner");
    const auto& grades = doc.get_array(at, "speed_grades");
    if (grades.empty() || grades.size() > 64) doc.fail(at / "speed_grades", "1 to 64 speed grades are expected");
    for (std::size_t i = 0; i < grades.size(); ++i) {
        const dspf_trd_pointer g = at / "speed_grades" / i;
        corner.speed_grades.push_back(dspf_trd_enum(doc, g, DEV_ENUM_SPEED, doc.as_string(g), "speed grade"));
    }
    if (doc.has_member(at, "grade_revision"))
        corner.grade_revision = dspf_trd_enum(doc, at / "grade_revision", DEV_ENUM_GRADE_REVISION,
                                              doc.get_string(at, "grade_revision"), "grade revision");
    if (doc.has_member(at, "scale")) corner.scale = dspf_trd_four(doc, at, "scale", 0.01, 100.0);
    if (doc.has_member(at, "factors")) {
        const auto& factors = doc.get_array(at, "factors");
        if (factors.size() > 256) doc.fail(at / "factors", "at most 256 factor lists");
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const dspf_trd_pointer f = at / "factors" / i;
            doc.check_members(f, {"mode", "class", "values"});
            const int mode = dspf_trd_mode(doc, f);
            const int cls = static_cast<int>(doc.get_int(f, "class", 0, 15));
            const auto& values = doc.get_array(f, "values");
            if (values.empty() || values.size() > 16) doc.fail(f / "values", "1 to 16 factors are expected");
            std::vector<float> list;
            for (std::size_t k = 0; k < values.size(); ++k) {
                const double v = doc.as_number(f / "values" / k);
                if (!(std::abs(v) <= 100.0)) doc.fail(f / "values" / k, "a factor from -100 to 100 is expected");
                list.push_back(static_cast<float>(v));
            }
            // emplace leaves an existing entry untouched and reports it, so a repeated (mode,
            // class) becomes an error instead of a silently ignored list.
            if (!corner.factors.emplace(std::make_pair(mode, cls), list).second)
                doc.fail(f, "the factors of this mode and class appear twice");
        }
    }
    return corner;
}

} // namespace

DSPF_DELAY DSPF_TRD_RECORD::to_delay() const
{
    // Nothing else of the record is used once no_data is set.
    if (no_data) return DSPF_DELAY::no_data();
    DSPF_DELAY delay;
    delay.set_delays(delays);
    delay.set_transitions(transitions);
    delay.set_caps(caps);
    delay.set_unateness(unateness);
    // Crosstalk is passed on only when the file gave it, so that zeros nobody wrote are not set as
    // data.
    if (has_xtalk) delay.set_xtalk(coupling, impacts);
    delay.set_autofilled(autofilled);
    return delay;
}

DSPF_TRD_DATA DSPF_TRD_DATA::read(const DEV_JSON_DOCUMENT& doc)
{
    const dspf_trd_pointer root;
    doc.check_members(root, {"format", "part", "corners", "tables", "pairs"});
    if (doc.get_int(root, "format", 1, 1) != 1) doc.fail(root / "format", "unsupported format");
    DSPF_TRD_DATA data;
    data.file = doc.get_file();
    data.part = doc.get_string(root, "part");

    const auto& corners = doc.get_array(root, "corners");
    if (corners.empty() || corners.size() > DSPF_TRD_MAX_CORNERS)
        doc.fail(root / "corners", "1 to " + std::to_string(DSPF_TRD_MAX_CORNERS) + " corners are expected");
    // Uniqueness is checked per speed grade, not per corner. A corner with grades 2 and 3 enters
    // two keys; a later corner with the same timing model and revision that lists 3 again is
    // refused, and so is one corner naming a grade twice. This leaves at most one corner for any
    // combination of the three.
    std::set<std::tuple<int, int, int>> corner_keys;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const dspf_trd_pointer at = root / "corners" / i;
        DSPF_TRD_CORNER corner = dspf_trd_corner(doc, at);
        for (int grade : corner.speed_grades) {
            if (!corner_keys.emplace(corner.timing_model, grade, corner.grade_revision).second)
                doc.fail(at / "speed_grades", "a corner of this timing model, speed grade and grade revision appears twice");
        }
        // The corner is moved from here, so its grades have to be checked before this line.
        data.corners.push_back(std::move(corner));
    }

    const auto& tables = doc.get_array(root, "tables");
    if (tables.size() > DSPF_TRD_MAX_TABLES)
        doc.fail(root / "tables", "at most " + std::to_string(DSPF_TRD_MAX_TABLES) + " tables");
    // One table per source kind, destination kind and mode. The same two kinds may appear again in
    // another mode, or with their direction reversed.
    std::set<std::tuple<int, int, int>> table_keys;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const dspf_trd_pointer at = root / "tables" / i;
        doc.check_members(at, {"mode", "from", "to", "delay", "transition", "cap", "unateness", "xtalk", "autofilled",
                               "no_data"});
        DSPF_TRD_TABLE table;
        table.mode = dspf_trd_mode(doc, at);
        // Element kinds start at 1 here; 0 is what an unset DSPF_TRD_TABLE holds.
        table.from = static_cast<MOLP_ELEMENT>(doc.get_int(at, "from", 1, 0xFFFF));
        table.to = static_cast<MOLP_ELEMENT>(doc.get_int(at, "to", 1, 0xFFFF));
        if (!table_keys.emplace(table.from, table.to, table.mode).second)
            doc.fail(at, "a table of these element kinds and this mode appears twice");
        table.record = dspf_trd_record(doc, at);
        data.tables.push_back(table);
    }

    // "pairs" may be missing, while "tables" must be present but may be empty. The ends are taken
    // as text without looking them up or comparing them with earlier pairs.
    if (doc.has_member(root, "pairs")) {
        const auto& pairs = doc.get_array(root, "pairs");
        if (pairs.size() > DSPF_TRD_MAX_PAIRS) doc.fail(root / "pairs", "too many pairs");
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const dspf_trd_pointer at = root / "pairs" / i;
            doc.check_members(at, {"mode", "from", "to", "delay", "transition", "cap", "unateness", "xtalk", "autofilled",
                                   "no_data"});
            DSPF_TRD_PAIR pair;
            pair.mode = dspf_trd_mode(doc, at);
            pair.from = doc.get_string(at, "from");
            pair.to = doc.get_string(at, "to");
            pair.record = dspf_trd_record(doc, at);
            // The line is stored with the pair because the names are not resolved here, and the
            // returned data keep no link to the document.
            pair.line = doc.line_of(at);
            data.pairs.push_back(std::move(pair));
        }
    }
    return data;
}

// Only joins the description directory and the part name; whether the file exists is not tested.
std::string DSPF_TRD_DATA::path_of(const std::string& part)
{
    return DEV_PART_MANAGER::get_description_dir() + "/" + part + ".trd.json";
}
