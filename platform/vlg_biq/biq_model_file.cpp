/*
 * Turns a parsed JSON document into timing model records, checking each part as it is read. The
 * first fault ends the whole read, because doc.fail throws and no partial result is returned. For
 * each model the node entries are built into one tree, and then each listed speed grade gets a
 * record pointing at that tree. Duplicates are caught with sets of three scopes: values within a
 * node entry, paths within a model, and kind, corner and speed grade across the document.
 */
#include "vlg_biq/biq_model_file.h"

#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_part_manager.h"

#include <climits>
#include <set>
#include <tuple>

namespace {

using pointer = nlohmann::json::json_pointer;

// Bounds of what a model file may hold.
constexpr std::size_t MAX_MODELS = 64;
constexpr std::size_t MAX_NODES = 100000;
constexpr std::size_t MAX_PATH = 16;
// Matches the ten indices get_biq_point_enum_for_index accepts; an eleventh point would get point
// kind 0.
constexpr std::size_t MAX_POINTS = 10;
constexpr long long MAX_KIND = 1000000;

// A name's position is the number stored as model_kind, so "typical" gives 3. A new name also
// needs the loop bound in read_model_kind raised.
const char* const KIND_NAMES[] = {"slow", "fast", "fastest_slow", "typical"};

int read_model_kind(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    const std::string name = doc.get_string(at, "kind");
    for (int k = 0; k < 4; ++k)
        if (name == KIND_NAMES[k]) return k;
    doc.fail(at / "kind", "\"" + name + "\" is none of slow, fast, fastest_slow, typical");
}

int read_corner(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    const std::string name = doc.get_string(at, "corner");
    const int corner = dev_enum_table(DEV_ENUM_TIMING_MODEL).find(name);
    // Zero is refused along with negative results, so a record's corner is 1 or more.
    if (corner <= 0) doc.fail(at / "corner", "\"" + name + "\" is no timing corner");
    return corner;
}

// The range is checked before the cast, so 2147483648 is reported as a fault and not wrapped to a
// negative int.
int as_value(const DEV_JSON_DOCUMENT& doc, const pointer& at)
{
    return static_cast<int>(doc.as_int(at, INT_MIN, INT_MAX));
}

// One node entry: the node at its path below the root, with its values.
void read_node(const DEV_JSON_DOCUMENT& doc, const pointer& at, BIQ_NODE& root,
               std::set<std::vector<long long>>& paths)
{
    doc.check_members(at, {"path", "values", "series"});
    const auto& path = doc.get_array(at, "path");
    if (path.size() > MAX_PATH)
        doc.fail(at / "path", "a path is at most " + std::to_string(MAX_PATH) + " kinds long");
    std::vector<long long> kinds;
    BIQ_NODE* node = &root;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // add_child makes missing parents on the way, so [8, 61, 58] also creates 8 and 61. An
        // empty path leaves node at the root.
        kinds.push_back(doc.as_int(at / "path" / i, 0, MAX_KIND));
        node = node->add_child(static_cast<BIQ_NODE_ENUM>(kinds.back()));
    }
    // Only the full path is recorded, so a parent made on the way to a deeper node may still have
    // its own entry, before or after it.
    if (!paths.insert(kinds).second) doc.fail(at / "path", "the node appears twice");

    std::set<std::array<int, 4>> seen;
    // Without this check set_value would silently overwrite the earlier value. Plain values use
    // point 0 and series points use 600 to 609, so the two forms cannot collide, but two series
    // with the same buffer, index and code do so at their first point.
    auto set = [&](const pointer& where, int buffer, int index, int point, int code, int value) {
        if (!seen.insert({buffer, index, point, code}).second) doc.fail(where, "the value appears twice");
        node->set_value(buffer, index, point, code, value);
    };
    if (doc.has_member(at, "values")) {
        const auto& values = doc.get_array(at, "values");
        for (std::size_t i = 0; i < values.size(); ++i) {
            const pointer v = at / "values" / i;
            doc.check_members(v, {"code", "value"});
            set(v, 0, 0, 0, static_cast<int>(doc.get_int(v, "code", 0, MAX_KIND)),
                static_cast<int>(doc.get_int(v, "value", INT_MIN, INT_MAX)));
        }
    }
    if (doc.has_member(at, "series")) {
        const auto& series = doc.get_array(at, "series");
        for (std::size_t i = 0; i < series.size(); ++i) {
            const pointer s = at / "series" / i;
            doc.check_members(s, {"buffer", "index", "code", "points"});
            const int buffer = static_cast<int>(doc.get_int(s, "buffer", 0, MAX_KIND));
            // Unlike buffer and code, an index may be -1, and a query must then pass -1 too.
            const int index = static_cast<int>(doc.get_int(s, "index", -1, 1024));
            const int code = static_cast<int>(doc.get_int(s, "code", 0, MAX_KIND));
            const auto& points = doc.get_array(s, "points");
            if (points.empty() || points.size() > MAX_POINTS)
                doc.fail(s / "points", "a series has 1 to " + std::to_string(MAX_POINTS) + " points");
            // The position in the array selects the point kind: three points are stored under 600,
            // 601 and 602, and a query for 603 finds nothing.
            for (std::size_t p = 0; p < points.size(); ++p)
                set(s / "points" / p, buffer, index, BIQ_NODE::get_biq_point_enum_for_index(static_cast<int>(p)), code,
                    as_value(doc, s / "points" / p));
        }
    }
}

} // namespace

std::vector<BIQ_MODEL_RECORD> biq_read_model_file(const DEV_JSON_DOCUMENT& doc)
{
    const pointer root;
    doc.check_members(root, {"format", "part", "models"});
    doc.get_int(root, "format", 1, 1);
    const std::string part = doc.get_string(root, "part");
    const auto& models = doc.get_array(root, "models");
    if (models.size() > MAX_MODELS) doc.fail(root / "models", "at most " + std::to_string(MAX_MODELS) + " models");

    std::vector<BIQ_MODEL_RECORD> records;
    // Lives across all models, so two entries may repeat a kind and corner as long as their speed
    // grades differ.
    std::set<std::tuple<int, int, int>> keys;
    const int speed_count = dev_enum_table(DEV_ENUM_SPEED).size();
    for (std::size_t m = 0; m < models.size(); ++m) {
        const pointer at = root / "models" / m;
        doc.check_members(at, {"kind", "corner", "speed_grades", "nodes"});
        const int kind = read_model_kind(doc, at);
        const int corner = read_corner(doc, at);
        const auto& nodes = doc.get_array(at, "nodes");
        if (nodes.size() > MAX_NODES) doc.fail(at / "nodes", "at most " + std::to_string(MAX_NODES) + " nodes");
        // Made anew for each model, so the same path may appear in several models.
        auto tree = std::make_shared<BIQ_NODE>(0);
        std::set<std::vector<long long>> paths;
        for (std::size_t n = 0; n < nodes.size(); ++n) read_node(doc, at / "nodes" / n, *tree, paths);

        const auto& speeds = doc.get_array(at, "speed_grades");
        if (speeds.empty()) doc.fail(at / "speed_grades", "at least one speed grade is needed");
        for (std::size_t s = 0; s < speeds.size(); ++s) {
            const int speed = static_cast<int>(doc.as_int(at / "speed_grades" / s, 0, speed_count - 1));
            if (!keys.emplace(kind, corner, speed).second)
                doc.fail(at / "speed_grades" / s, "the model of this kind, corner and speed grade appears twice");
            // Copies the shared pointer, not the tree: grades [0, 3] give two records with one
            // root.
            records.push_back(BIQ_MODEL_RECORD{part, kind, corner, speed, tree});
        }
    }
    return records;
}

std::string biq_model_file_path(const std::string& part)
{
    return DEV_PART_MANAGER::get_description_dir() + "/" + part + ".biq.json";
}
