/*
 * Reads a part's crosstalk rules from JSON and answers coupling questions about single routing
 * elements. load_data_from_yem has read_rules parse and check the file, then publishes the rules
 * by setting m_loaded. Queries go through for_each_aggressor, which turns the rule for the
 * victim's kind into concrete elements of the routing graph; the arc list, the capacitance summary
 * and the rule lookup are callbacks on that walk. Without loaded rules or routing data the walk
 * visits nothing.
 */
#include "vlg_molp/molp_crosstalk_info.h"

#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <set>
#include <span>

namespace {

using molp_xtalk_pointer = nlohmann::json::json_pointer;

// The test is written as a negation so that a NaN, which satisfies neither bound, is refused too.
// It runs on the double, before the value is narrowed to float.
float molp_xtalk_number(const DEV_JSON_DOCUMENT& doc, const molp_xtalk_pointer& at, const char* name, double min,
                        double max)
{
    const double value = doc.get_number(at, name);
    if (!(value >= min && value <= max))
        doc.fail(at / name, "a value from " + std::to_string(min) + " to " + std::to_string(max) + " is expected");
    return static_cast<float>(value);
}

} // namespace

// Gives either the complete rule list or an exception, never a partial list. Victim kinds are
// unique in the file and aggressor kinds are unique within a victim, which lets rule_of stop at
// its first match.
std::vector<MOLP_XTALK_VICTIM_RULE> MOLP_CROSSTALK_INFO::read_rules(const DEV_JSON_DOCUMENT& doc)
{
    const molp_xtalk_pointer root;
    doc.check_members(root, {"format", "part", "victims"});
    doc.get_int(root, "format", 1, 1);
    // The name is read here only for its checks. Comparing it with the die's part is left to
    // load_data_from_yem, so rules can be read without a die.
    doc.get_string(root, "part");
    const auto& victims = doc.get_array(root, "victims");
    if (victims.size() > 1024) doc.fail(root / "victims", "at most 1024 victim kinds");
    std::vector<MOLP_XTALK_VICTIM_RULE> rules;
    std::set<MOLP_ELEMENT> seen;
    for (std::size_t v = 0; v < victims.size(); ++v) {
        const molp_xtalk_pointer at = root / "victims" / v;
        doc.check_members(at, {"element", "cap_per_tile", "aggressors"});
        MOLP_XTALK_VICTIM_RULE rule;
        rule.element = static_cast<MOLP_ELEMENT>(doc.get_int(at, "element", 1, 0xFFFF));
        if (!seen.insert(rule.element).second) doc.fail(at / "element", "the victim kind appears twice");
        // The lower bound is above zero because the victim capacitance computed from this value is
        // later a divisor in the scale factor.
        rule.cap_per_tile = molp_xtalk_number(doc, at, "cap_per_tile", 0.001, 1.0e4);
        const auto& aggressors = doc.get_array(at, "aggressors");
        if (aggressors.empty() || aggressors.size() > 64) doc.fail(at / "aggressors", "1 to 64 aggressor kinds are expected");
        std::set<MOLP_ELEMENT> kinds;
        for (std::size_t a = 0; a < aggressors.size(); ++a) {
            const molp_xtalk_pointer g = at / "aggressors" / a;
            doc.check_members(g, {"element", "coupling_per_tile", "max_factor", "min_factor", "arc"});
            MOLP_XTALK_AGGRESSOR_RULE aggressor;
            aggressor.element = static_cast<MOLP_ELEMENT>(doc.get_int(g, "element", 1, 0xFFFF));
            if (!kinds.insert(aggressor.element).second) doc.fail(g / "element", "the aggressor kind appears twice");
            aggressor.coupling_per_tile = molp_xtalk_number(doc, g, "coupling_per_tile", 0.0, 1.0e4);
            aggressor.max_factor = molp_xtalk_number(doc, g, "max_factor", 1.0, 10.0);
            aggressor.min_factor = molp_xtalk_number(doc, g, "min_factor", 1.0, 10.0);
            aggressor.arc = doc.get_bool(g, "arc", false);
            rule.aggressors.push_back(aggressor);
        }
        rules.push_back(rule);
    }
    return rules;
}

// Loads are serialised by the lock, and a caller that waited for another's successful load returns
// at the m_loaded test. After a failure m_loaded stays false, so a later call tries again.
bool MOLP_CROSSTALK_INFO::load_data_from_yem(const MOLP_DIE_INFO* die, const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_loaded.load(std::memory_order_acquire)) return true;
    if (die != nullptr) m_die = die;
    const std::string file = path.empty() ? molp_description_path(m_die->get_part_name(), ".xtalk.json") : path;
    try {
        const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::read_file(file);
        // Parsed into a local first: if parsing or the part comparison fails, m_rules keeps its
        // former content.
        std::vector<MOLP_XTALK_VICTIM_RULE> rules = read_rules(document);
        const molp_xtalk_pointer root;
        if (document.get_string(root, "part") != m_die->get_part_name())
            document.fail(root / "part", "the file holds the crosstalk of another part");
        m_rules = std::move(rules);
        // The flag must be set after m_rules is filled. This release store pairs with the acquire
        // loads in the queries, so a thread that sees true also sees the whole rule list.
        m_loaded.store(true, std::memory_order_release);
        return true;
    } catch (const DEV_DESCRIPTION_ERROR& error) {
        molp_post_description_error(error);
        return false;
    }
}

void MOLP_CROSSTALK_INFO::unload_for_test()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded.store(false, std::memory_order_release);
    m_rules.clear();
}

// A file with an empty victims list loads successfully but still counts as having no data.
bool MOLP_CROSSTALK_INFO::has_data() const
{
    return m_loaded.load(std::memory_order_acquire) && !m_rules.empty() && m_die->get_route_info() != nullptr;
}

const MOLP_XTALK_VICTIM_RULE* MOLP_CROSSTALK_INFO::rule_of(MOLP_ELEMENT victim) const
{
    for (const MOLP_XTALK_VICTIM_RULE& rule : m_rules) {
        if (rule.element == victim) return &rule;
    }
    return nullptr;
}

template <class F>
void MOLP_CROSSTALK_INFO::for_each_aggressor(MOLP_GID victim, F f) const
{
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    if (!m_loaded.load(std::memory_order_acquire) || route == nullptr) return;
    const MOLP_ROUTE_ELEMENT* v = route->get_route_element(victim);
    if (v == nullptr) return;
    const MOLP_XTALK_VICTIM_RULE* rule = rule_of(v->get_element_enum());
    if (rule == nullptr) return;
    for (const MOLP_XTALK_AGGRESSOR_RULE& aggressor : rule->aggressors) {
        // An aggressor of the victim's own kind runs beside it in the next
        // tiles; one of another kind shares its tile. Either has the
        // victim's index.
        const int x = v->get_x();
        const int y = v->get_y();
        const bool same_kind = aggressor.element == v->get_element_enum();
        // For a same-kind victim starting at (5, 3) these are (4, 3), (6, 3), (5, 2) and (5, 4). A
        // victim in column 0 or row 0 yields negative coordinates, which the loop skips.
        const std::pair<int, int> beside[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        const std::pair<int, int> own[] = {{x, y}};
        for (const auto& [ax, ay] : same_kind ? std::span<const std::pair<int, int>>(beside)
                                              : std::span<const std::pair<int, int>>(own)) {
            if (ax < 0 || ay < 0) continue;
            const MOLP_GID gid = route->get_gid_at(aggressor.element, ax, ay, v->get_index());
            if (gid == MOLP_ILLEGAL_GID || gid == victim) continue;
            const MOLP_ROUTE_ELEMENT* a = route->get_route_element(gid);
            // The overlap is the shorter length: a victim of length 4 beside an aggressor of
            // length 6 couples over 4 tiles.
            f(aggressor, gid, static_cast<float>(std::min(v->get_length(), a->get_length())), *rule);
        }
    }
}

std::vector<MOLP_AGGRESSOR_INFO> MOLP_CROSSTALK_INFO::get_aggressor_info_vector(MOLP_GID victim) const
{
    std::vector<MOLP_AGGRESSOR_INFO> result;
    for_each_aggressor(victim, [&](const MOLP_XTALK_AGGRESSOR_RULE& rule, MOLP_GID gid, float, const MOLP_XTALK_VICTIM_RULE&) {
        if (rule.arc) result.push_back(MOLP_AGGRESSOR_INFO{gid, rule.max_factor, rule.min_factor});
    });
    return result;
}

// Collects the aggressors that get_aggressor_info_vector leaves out, so the two split the walk by
// the arc flag. The total coupling starts at 0 and grows in add_aggressor. Without a rule for the
// victim both capacitances are 0 and the list is empty.
MOLP_VICTIM_INFO MOLP_CROSSTALK_INFO::get_victim_cap_info(MOLP_GID victim) const
{
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    const MOLP_ROUTE_ELEMENT* v = route ? route->get_route_element(victim) : nullptr;
    const MOLP_XTALK_VICTIM_RULE* rule = m_loaded.load(std::memory_order_acquire) && v ? rule_of(v->get_element_enum()) : nullptr;
    MOLP_VICTIM_INFO info(rule ? rule->cap_per_tile * static_cast<float>(v->get_length()) : 0.0f, 0.0f);
    for_each_aggressor(victim, [&](const MOLP_XTALK_AGGRESSOR_RULE& a, MOLP_GID gid, float overlap, const MOLP_XTALK_VICTIM_RULE&) {
        if (!a.arc) info.add_aggressor(MOLP_AGGRESSOR_CAP_INFO{gid, overlap, a.coupling_per_tile * overlap});
    });
    return info;
}

float MOLP_CROSSTALK_INFO::get_scale_factor_for_aggressor(const MOLP_DIE_INFO*, const MOLP_AGGRESSOR_INFO& aggressor) const
{
    return aggressor.max_factor;
}

// The walk has no early exit, so this visits all aggressors even after a match. The returned
// pointer refers into m_rules and dies with an unload.
const MOLP_XTALK_AGGRESSOR_RULE* MOLP_CROSSTALK_INFO::aggressor_rule(MOLP_GID victim, MOLP_GID aggressor) const
{
    const MOLP_XTALK_AGGRESSOR_RULE* found = nullptr;
    for_each_aggressor(victim, [&](const MOLP_XTALK_AGGRESSOR_RULE& rule, MOLP_GID gid, float, const MOLP_XTALK_VICTIM_RULE&) {
        if (gid == aggressor) found = &rule;
    });
    return found;
}

float MOLP_CROSSTALK_INFO::get_scale_factor_for_aggressor(const MOLP_DIE_INFO*, MOLP_GID victim,
                                                          const MOLP_VICTIM_INFO& victim_info,
                                                          const MOLP_AGGRESSOR_CAP_INFO& aggressor, int max_min) const
{
    const MOLP_XTALK_AGGRESSOR_RULE* rule = aggressor_rule(victim, aggressor.gid);
    if (rule == nullptr) return 1.0f;
    const float factor = max_min == MOLP_XTALK_MIN ? rule->min_factor : rule->max_factor;
    // With a factor of 1.5, a coupling of 2 fF and a victim capacitance of 8 fF, the ratio is 0.25
    // and the result 1 + 0.5 × 0.25 = 1.125.
    const float ratio = victim_info.get_victim_cap() > 0.0f ? aggressor.coupling_cap / victim_info.get_victim_cap() : 1.0f;
    return 1.0f + (factor - 1.0f) * ratio;
}
